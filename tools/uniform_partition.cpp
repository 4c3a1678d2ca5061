// What a uniform partition's rounded cells do to derivatives and integrals:
// splines of |x|^1.5 on n evenly spaced points of [-1, 1], built once with
// DF_PARTITION_HINT_UNIFORM (the two ends) and once with the same points
// given one by one (x_j = -1 + j step, step = 2 / (n - 1), as
// numpy.linspace makes them).
//
//   uniform_partition_<build> [--points=N] [--intervals=M] [--length=L] [--samples=S]
//
// Derivatives: at every given point x_j whose uniform cell is not its own
// (the formula puts it in the cell to its left), the first derivative of
// the linear spline and the second of the Akima, Bessel, Hyman and natural
// cubic splines (DF_BC_THIRD_DER_CONT), against the same spline on the given
// points there, relative to the latter's value (the largest case in full),
// and the largest such difference at the other points.
// Integrals, in double and in float: S samples (default 1) of M random
// intervals of length L (default 1.2e-5, 0.6 of a cell), sample s drawn
// from seed s, of the linear and the natural cubic spline, both ways,
// against the exact integral in __float128 of the spline on the given
// points (the linear one from its points and values, the cubic from the
// coefficients its construction on the given points wrote): the median,
// 99th percentile and largest relative error over all S M intervals.  Then the same
// for 20,000 random intervals of 0.3 cells on 27,257 points of [-500,
// -227.44] (step 0.01) with y = 20, where the integral is 20 times the
// length, and the interval [-243.09500122, -243.09199524] there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"

namespace {

using Quad = __float128;

struct Kind {
  const char *name;
  int64_t type;
  int derivative;  // reported order
  DFStatus (*build)(DFTask1D *, int64_t, int64_t, const CvnThreadServices *);
};

DFStatus linear(DFTask1D *t, int64_t a, int64_t b, const CvnThreadServices *thr) {
  return cvn_df_kernel_dDFLinearSpline1D(t, a, b, thr);
}

const Kind kKinds[] = {
    {"linear", DF_TYPE_DEFAULT, 1, &linear},
    {"Akima", DF_TYPE_AKIMA_CUBIC, 2, &cvn_df_kernel_dDFAkimaCubicSpline1D},
    {"Bessel", DF_TYPE_BESSEL_CUBIC, 2, &cvn_df_kernel_dDFBesselCubicSpline1D},
    {"Hyman", DF_TYPE_HYMAN_CUBIC, 2, &cvn_df_kernel_dDFHymanCubicSpline1D},
    {"natural cubic", DF_TYPE_NATURAL_CUBIC, 2, &cvn_df_kernel_dDFNaturalCubicSpline1D},
};

// The exports of one precision.
template <typename T>
struct Api;
template <>
struct Api<double> {
  static constexpr auto New = cvn_df_kernel_dNewTask1D;
  static constexpr auto Edit = cvn_df_kernel_dEditPPSpline1D;
  static constexpr auto Integrate = cvn_df_kernel_dDFIntegrate1D;
  static DFStatus build(const Kind &k, DFTask1D *t) { return k.build(t, 0, 0, cvn_core_thread_services()); }
};
template <>
struct Api<float> {
  static constexpr auto New = cvn_df_kernel_sNewTask1D;
  static constexpr auto Edit = cvn_df_kernel_sEditPPSpline1D;
  static constexpr auto Integrate = cvn_df_kernel_sDFIntegrate1D;
  static DFStatus build(const Kind &k, DFTask1D *t) {
    const CvnThreadServices *thr = cvn_core_thread_services();
    return k.type == DF_TYPE_DEFAULT ? cvn_df_kernel_sDFLinearSpline1D(t, 0, 0, thr)
                                     : cvn_df_kernel_sDFNaturalCubicSpline1D(t, 0, 0, thr);
  }
};

// One spline of a kind on the given points or on the uniform partition.
template <typename T = double>
struct Spline {
  std::vector<T> coeffs;
  T ends[2];  // the task reads them from here
  DFTask1D *task = nullptr;
  int order;
  Spline(const Kind &k, const std::vector<T> &points, const std::vector<T> &y, bool uniform)
      : ends{points.front(), points.back()} {
    const int64_t n = (int64_t)y.size();
    order = k.type == DF_TYPE_DEFAULT ? DF_ORDER_LINEAR : DF_ORDER_CUBIC;
    coeffs.assign((size_t)(order * (n - 1)), 0);
    Api<T>::New(&task, n, uniform ? ends : points.data(), uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE,
                1, y.data(), DF_STORAGE_ROWS, 0);
    Api<T>::Edit(task, order, k.type, order == DF_ORDER_LINEAR ? DF_BC_NONE : DF_BC_THIRD_DER_CONT, nullptr,
                 DF_IC_NONE, nullptr, coeffs.data(), DF_STORAGE_ROWS);
    if (Api<T>::build(k, task) != 0) {
      std::fprintf(stderr, "%s: construction failed\n", k.name);
      std::exit(1);
    }
  }
  ~Spline() { cvn_df_kernel_DeleteTask(&task); }

  // Derivative `order` at the sites, and their cells.
  std::vector<double> at(const std::vector<double> &s, int d, std::vector<int32_t> &cells) const {
    std::vector<double> r(s.size());
    cells.assign(s.size(), 0);
    int32_t orders[3] = {0, 0, 0};
    orders[d] = 1;
    cvn_df_kernel_dDFInterpolate1D(task, DF_CALC_VALUES | DF_CALC_CELLS, 0, (int64_t)s.size(), s.data(),
                                   DF_SITE_HINT_NONE, 3, orders, nullptr, r.data(), DF_STORAGE_ROWS,
                                   cells.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, cvn_core_thread_services());
    return r;
  }
  std::vector<T> integrals(const std::vector<T> &a, const std::vector<T> &b) const {
    std::vector<T> r(a.size());
    Api<T>::Integrate(task, 0, (int64_t)a.size(), a.data(), DF_SITE_HINT_NONE, b.data(), DF_SITE_HINT_NONE, nullptr,
                      nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, cvn_core_thread_services());
    return r;
  }
};

// The exact integral over [a, b] of pieces `coeffs` (order per piece, piece
// k measured from X[k]) on the points X, a and b inside X[0] ... X[n-1].
template <typename T>
Quad exact_integral(const std::vector<T> &coeffs, int order, const std::vector<Quad> &X, double a, double b) {
  const int64_t n = (int64_t)X.size();
  int64_t k = std::upper_bound(X.begin(), X.end(), (Quad)a) - X.begin() - 1;
  k = std::clamp<int64_t>(k, 0, n - 2);
  Quad sum = 0, lo = a;
  for (; k < n - 1; ++k) {
    const Quad hi = std::min((Quad)b, X[k + 1]);
    for (int j = 0; j < order; ++j) {
      Quad ph = 1, pl = 1;
      for (int e = 0; e <= j; ++e) ph *= hi - X[k], pl *= lo - X[k];
      sum += (Quad)coeffs[order * k + j] * (ph - pl) / (j + 1);
    }
    if ((Quad)b <= X[k + 1]) break;
    lo = X[k + 1];
  }
  return sum;
}

// The linear spline's slopes from its points and values, and its exact
// integral over [a, b].
template <typename T>
void linear_slopes(const std::vector<Quad> &X, const std::vector<T> &y, std::vector<Quad> &slopes) {
  slopes.resize(X.size() - 1);
  for (size_t k = 0; k + 1 < X.size(); ++k) slopes[k] = ((Quad)y[k + 1] - y[k]) / (X[k + 1] - X[k]);
}
template <typename T>
Quad exact_linear(const std::vector<Quad> &X, const std::vector<T> &y, const std::vector<Quad> &slopes, double a,
                  double b) {
  const int64_t n = (int64_t)X.size();
  int64_t k = std::clamp<int64_t>(std::upper_bound(X.begin(), X.end(), (Quad)a) - X.begin() - 1, 0, n - 2);
  Quad sum = 0, lo = a;
  for (; k < n - 1; ++k) {
    const Quad hi = std::min((Quad)b, X[k + 1]);
    const Quad tl = lo - X[k], th = hi - X[k];
    sum += (Quad)y[k] * (th - tl) + slopes[k] * (th * th - tl * tl) / 2;
    if ((Quad)b <= X[k + 1]) break;
    lo = X[k + 1];
  }
  return sum;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[(size_t)std::min<double>((double)v.size() - 1, q * (double)(v.size() - 1))];
}

// The integrals over [a_i, b_i] of the linear and natural cubic splines on
// the points x (given one by one, or as the uniform partition of their
// ends) against the exact integrals of the spline on the given points: one
// line per spline and way.
template <typename T>
void integral_errors(const char *precision, const std::vector<T> &x, const std::vector<T> &y, const std::vector<T> &a,
                     const std::vector<T> &b, const char *what) {
  const std::vector<Quad> X(x.begin(), x.end());
  std::vector<Quad> slopes;
  linear_slopes(X, y, slopes);
  const size_t m = a.size();
  for (const Kind &k : {kKinds[0], kKinds[4]}) {
    const Spline<T> uniform(k, x, y, true), given(k, x, y, false);
    std::vector<Quad> want(m);
    for (size_t i = 0; i < m; ++i)
      want[i] = k.type == DF_TYPE_DEFAULT ? exact_linear(X, y, slopes, a[i], b[i])
                                          : exact_integral(given.coeffs, given.order, X, a[i], b[i]);
    for (const Spline<T> *s : {&uniform, &given}) {
      const auto r = s->integrals(a, b);
      std::vector<double> rel(m);
      for (size_t i = 0; i < m; ++i) rel[i] = std::fabs((double)(((Quad)r[i] - want[i]) / want[i]));
      std::printf("%s, %s integrals over %s, %s: relative error median %.3g, 99th percentile %.3g, largest %.3g\n",
                  precision, k.name, what, s == &uniform ? "uniform partition" : "given points", quantile(rel, 0.5),
                  quantile(rel, 0.99), quantile(rel, 1.0));
    }
  }
}

// 20,000 random intervals of 0.3 cells on 27,257 points of [-500, -227.44]
// with y = 20, and the one interval of that length at -243.095.
template <typename T>
void constant_twenty(const char *precision) {
  constexpr int64_t n = 27257;
  const double x0 = -500, x1 = -227.44, h = (x1 - x0) / (double)(n - 1);
  std::vector<T> x(n), y(n, (T)20);
  for (int64_t j = 0; j < n; ++j) x[j] = j == n - 1 ? (T)x1 : (T)(x0 + (double)j * h);
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> u(x0, x1 - 0.3 * h);
  std::vector<T> a{(T)-243.09500122}, b{(T)-243.09199524};
  while (a.size() < 20000) {
    const double s = u(rng);
    a.push_back((T)s), b.push_back((T)(s + 0.3 * h));
  }
  integral_errors(precision, x, y, a, b, "20000 intervals of 0.3 cells, 27257 points of [-500, -227.44], y = 20");
  const Spline<T> uniform(kKinds[0], x, y, true), given(kKinds[0], x, y, false);
  const std::vector<T> one{a[0]}, other{b[0]};
  std::printf("%s, linear integral over [%.11g, %.11g]: %.9g uniform partition, %.9g given points, %.9g exactly\n",
              precision, (double)a[0], (double)b[0], (double)uniform.integrals(one, other)[0],
              (double)given.integrals(one, other)[0], 20 * ((double)b[0] - (double)a[0]));
}

}  // namespace

int main(int argc, char **argv) {
  int64_t n = 100000, m = 100000, samples = 1;
  double length = 1.2e-5;
  for (int i = 1; i < argc; ++i) {
    if (!std::strncmp(argv[i], "--points=", 9)) n = std::atoll(argv[i] + 9);
    else if (!std::strncmp(argv[i], "--intervals=", 12)) m = std::atoll(argv[i] + 12);
    else if (!std::strncmp(argv[i], "--length=", 9)) length = std::atof(argv[i] + 9);
    else if (!std::strncmp(argv[i], "--samples=", 10)) samples = std::atoll(argv[i] + 10);
    else {
      std::fprintf(stderr, "usage: %s [--points=N] [--intervals=M] [--length=L] [--samples=S]\n", argv[0]);
      return 2;
    }
  }
  const double step = 2.0 / (double)(n - 1);
  std::vector<double> x(n), y(n);
  for (int64_t j = 0; j < n; ++j) {
    x[j] = j == n - 1 ? 1.0 : (double)j * step + -1.0;
    y[j] = std::pow(std::fabs(x[j]), 1.5);
  }
  std::printf("build %s: %lld points on [-1, 1], y = |x|^1.5\n", CVN_TOOL_BUILD, (long long)n);
  const std::vector<double> interior(x.begin() + 1, x.end() - 1);

  for (const Kind &k : kKinds) {
    const Spline uniform(k, x, y, true), given(k, x, y, false);
    std::vector<int32_t> cu, cg;
    const auto du = uniform.at(interior, k.derivative, cu), dg = given.at(interior, k.derivative, cg);
    std::vector<double> rel;
    size_t worst = 0;
    double worstRel = -1, same = 0;
    for (size_t i = 0; i < interior.size(); ++i) {
      const double r = std::fabs(du[i] - dg[i]) / std::fabs(dg[i]);
      if (cu[i] == cg[i]) {
        same = std::max(same, r);
        continue;
      }
      rel.push_back(r);
      if (r > worstRel) worstRel = r, worst = i;
    }
    std::printf("%s, derivative %d: %zu of %zu points in the cell to their left", k.name, k.derivative, rel.size(),
                interior.size());
    if (!rel.empty())
      std::printf("; relative difference median %.3g, largest %.3g (x = %.6g: %.6g, on the given points %.6g)",
                  quantile(rel, 0.5), worstRel, interior[worst], du[worst], dg[worst]);
    std::printf("; at the other points at most %.3g\n", same);
  }

  std::uniform_real_distribution<double> u(-1.0, 1.0 - length);
  std::vector<double> a, b;
  for (int64_t s = 1; s <= samples; ++s) {
    std::mt19937_64 rng((uint64_t)s);
    for (int64_t i = 0; i < m; ++i) a.push_back(u(rng)), b.push_back(a.back() + length);
  }
  char what[128];
  std::snprintf(what, sizeof what, "%lld samples of %lld intervals of length %.3g", (long long)samples, (long long)m,
                length);
  integral_errors("double", x, y, a, b, what);
  // The same points, values and intervals rounded to float.
  const auto to_float = [](const std::vector<double> &v) { return std::vector<float>(v.begin(), v.end()); };
  std::vector<float> xf = to_float(x), yf(n);
  for (int64_t j = 0; j < n; ++j) yf[j] = std::pow(std::fabs(xf[j]), 1.5f);
  integral_errors("float", xf, yf, to_float(a), to_float(b), what);
  constant_twenty<double>("double");
  constant_twenty<float>("float");
  return 0;
}
