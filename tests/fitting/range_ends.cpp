// Where the range of the spline routines ends (docs/fitting.md, "Where the
// range ends"): copies of random data whose points and values are scaled by
// powers of two give the scaled coefficients, values and integrals bit for
// bit wherever the page says so; and every row of the page's table, read
// from the page, holds: just inside its magnitude the results are right,
// beyond it the routines give what the row says.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "spline_support.h"
#include "support/page_text.h"

namespace cvn::test::df {
namespace {

using Kind = SplineKind;
constexpr int kKinds = 9;
const char *name_of(Kind k) {
  static const char *const names[kKinds] = {"linear",
                                            "quadratic (knots at the points)",
                                            "quadratic (knots between)",
                                            "default cubic",
                                            "natural cubic",
                                            "Akima",
                                            "Bessel",
                                            "Hermite",
                                            "Hyman"};
  return names[(int)k];
}

int order_of(Kind k) { return k == Kind::Linear ? 2 : k == Kind::QuadraticPoints || k == Kind::QuadraticMid ? 3 : 4; }
bool cubic(Kind k) { return order_of(k) == 4; }
int64_t type_of(Kind k) {
  switch (k) {
    case Kind::Natural: return DF_TYPE_NATURAL_CUBIC;
    case Kind::QuadraticMid: return DF_TYPE_QUADRATIC_MID_KNOTS;
    case Kind::Akima: return DF_TYPE_AKIMA_CUBIC;
    case Kind::Bessel: return DF_TYPE_BESSEL_CUBIC;
    case Kind::Hermite: return DF_TYPE_HERMITE_CUBIC;
    case Kind::Hyman: return DF_TYPE_HYMAN_CUBIC;
    default: return DF_TYPE_DEFAULT;  // linear, default cubic, quadratic with knots at the points
  }
}
int64_t ic_type_of(Kind k) {
  return k == Kind::DefaultCubic ? DF_IC_SECOND_DER : k == Kind::Hermite ? DF_IC_FIRST_DER : DF_IC_NONE;
}

// A spline's set-up: kind, boundary condition, partition, size and layout.
struct Setup {
  Kind kind;
  int64_t bcType;
  bool uniform;
  int64_t nx, ny, yHint;
};

// Its data: the points (the two ends of a uniform partition), the values
// one function after another (point-major with DF_STORAGE_COLS), the
// internal and the boundary conditions.
template <typename T>
struct Data {
  std::vector<T> x, y, ic, bc;
};

// What a spline gives: the construction's status, every coefficient, the
// values and derivatives of orders 0 ... 3 at the sites and the integrals
// between the limits, every function.
template <typename T>
struct Results {
  DFStatus status = 0;
  std::vector<T> coeffs, values, integrals;
};

template <typename T>
Results<T> run(const Setup &s, const Data<T> &d, const std::vector<T> &sites, const std::vector<T> &lower,
               const std::vector<T> &upper) {
  Results<T> r;
  const int order = order_of(s.kind);
  const int64_t pieces = s.kind == Kind::QuadraticMid ? s.nx : s.nx - 1;
  Spline<T> sp(d.x, s.nx, d.y, s.ny, s.uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE, s.yHint);
  if ((r.status = sp.status)) return r;
  if ((r.status = sp.set(order, type_of(s.kind), s.bcType, d.bc, ic_type_of(s.kind), d.ic, order * pieces))) return r;
  // Knots between the points: the midpoints.
  if (s.kind == Kind::QuadraticMid && (r.status = cvn_df_kernel_iEditVal(sp.task, DF_PARAM_IC_TYPE, DF_IC_QUAD_KNOTS)))
    return r;
  if ((r.status = construct<T>(s.kind, sp.task))) return r;
  r.coeffs = sp.coeffs;
  const int32_t orders[4] = {1, 1, 1, 1};
  r.values.assign(sites.size() * 4 * s.ny, T(0));
  r.status = SplineApi<T>::Interpolate(sp.task, DF_CALC_VALUES, 0, (int64_t)sites.size(), sites.data(), 0, 4, orders,
                                       nullptr, r.values.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, host_threads());
  if (r.status) return r;
  r.integrals.assign(lower.size() * s.ny, T(0));
  r.status = SplineApi<T>::Integrate(sp.task, 0, (int64_t)lower.size(), lower.data(), 0, upper.data(), 0, nullptr,
                                     nullptr, r.integrals.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, host_threads());
  return r;
}

// The partition's points, every one (those of a uniform partition as
// x[0] + i h, exact for the data below).
template <typename T>
std::vector<T> points_of(const Setup &s, const Data<T> &d) {
  if (!s.uniform) return d.x;
  std::vector<T> p(s.nx);
  const T h = (d.x[1] - d.x[0]) / (T)(s.nx - 1);
  for (int64_t i = 0; i < s.nx; ++i) p[i] = d.x[0] + (T)i * h;
  return p;
}

// Random data of `s` whose every number has few significant bits: points
// 1/64 apart at least, cells of 1/2 to 3/2, values k/64 in [-2, 2], so that
// every site and limit below is exact and every copy scaled by a power of
// two is the exact copy.
template <typename T>
Data<T> random_data(const Setup &s, std::mt19937_64 &rng) {
  Data<T> d;
  double at = -3;
  for (int64_t i = 0; i < s.nx; ++i, at += 0.5 + (double)(rng() % 64) / 64) d.x.push_back((T)at);
  if (s.uniform) d.x = {(T)-3, (T)(-3 + 0.75 * (double)(s.nx - 1))};
  const auto value = [&] { return (T)((double)(int64_t)(rng() % 257) / 64 - 2); };
  d.y.resize(s.nx * s.ny);
  for (T &v : d.y) v = value();
  if (s.bcType == DF_BC_PERIODIC_ENDS)
    for (int64_t j = 0; j < s.ny; ++j) {
      if (s.yHint == DF_STORAGE_COLS)
        d.y[(s.nx - 1) * s.ny + j] = d.y[j];
      else
        d.y[j * s.nx + s.nx - 1] = d.y[j * s.nx];
    }
  if (ic_type_of(s.kind) != DF_IC_NONE) {
    d.ic.resize(s.nx - 2);
    for (T &v : d.ic) v = value();
  }
  if (s.kind == Kind::QuadraticPoints) {
    d.bc = {value()};
  } else if (s.bcType & (DF_BC_LEFT_FIRST_DER | DF_BC_LEFT_SECOND_DER) || s.bcType == DF_BC_PERIODIC_ENDS) {
    d.bc = {value(), value()};
  }
  return d;
}

// The sites (3/8 and 13/16 into every cell, half a cell left of the
// partition and a quarter right of it) and the limits (pairs of sites,
// some reversed, within a cell and across many).
template <typename T>
void sites_of(const std::vector<T> &p, std::vector<T> &sites, std::vector<T> &lower, std::vector<T> &upper) {
  sites.clear();
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const T h = p[i + 1] - p[i];
    sites.push_back(p[i] + (T)0.375 * h);
    sites.push_back(p[i] + (T)0.8125 * h);
  }
  sites.push_back(p[0] - (T)0.5 * (p[1] - p[0]));
  sites.push_back(p.back() + (T)0.25 * (p[1] - p[0]));
  const size_t n = sites.size();
  lower = {sites[n - 2], sites[0], sites[1], sites[n - 1], sites[2], sites[n / 2]};
  upper = {sites[n - 1], sites[1], sites[n - 3], sites[3], sites[n - 4], sites[n / 2 + 1]};
}

// A copy of the data with the points times 2^a and the values times 2^b,
// the conditions as their units ask.
template <typename T>
Data<T> scaled(const Setup &s, const Data<T> &d, int a, int b) {
  Data<T> c = d;
  for (T &v : c.x) v = std::ldexp(v, a);
  for (T &v : c.y) v = std::ldexp(v, b);
  const int icPower = s.kind == Kind::DefaultCubic ? b - 2 * a : b - a;
  for (T &v : c.ic) v = std::ldexp(v, icPower);
  if (s.kind == Kind::QuadraticPoints) {
    c.bc[0] = std::ldexp(c.bc[0], b);  // the value at the first midpoint
  } else if (!c.bc.empty()) {
    // The default cubic's periodic ends read a second derivative, Hermite's
    // a slope.
    const bool periodicSecond = s.kind == Kind::DefaultCubic && s.bcType == DF_BC_PERIODIC_ENDS;
    const bool secondLeft = s.bcType & DF_BC_LEFT_SECOND_DER || periodicSecond,
               secondRight = s.bcType & DF_BC_RIGHT_SECOND_DER;
    c.bc[0] = std::ldexp(c.bc[0], secondLeft ? b - 2 * a : b - a);
    c.bc[1] = std::ldexp(c.bc[1], secondRight ? b - 2 * a : b - a);
  }
  return c;
}

// How far inside the normal range every number of a copy must lie (a
// factor 2^kMargin from either end) for the page's promise to hold.
constexpr int kMargin = 8;

template <typename T>
bool well_inside(long double v) {
  if (v == 0) return true;
  const long double a = std::fabs(v);
  return a >= std::ldexp((long double)std::numeric_limits<T>::min(), kMargin) &&
         a <= std::ldexp((long double)std::numeric_limits<T>::max(), -kMargin);
}

// Whether the page promises the copy (a, b) of data d, whose spline gave
// `ref`: every coefficient, value and integral of the copy, every point and
// value, every cell width and every difference of neighbouring values well
// inside the range; Akima's weight sums on the same side of the tolerance;
// and for the routines that form a product of two widths (the default and
// natural cubic splines, the third-derivative ends of a general
// partition), those products well inside too.
template <typename T>
bool promised(const Setup &s, const Data<T> &d, const Results<T> &ref, int a, int b) {
  const int order = order_of(s.kind);
  for (size_t i = 0; i < ref.coeffs.size(); ++i)
    if (!well_inside<T>(std::ldexp((long double)ref.coeffs[i], b - (int)(i % order) * a))) return false;
  for (size_t i = 0; i < ref.values.size(); ++i)
    if (!well_inside<T>(std::ldexp((long double)ref.values[i], b - (int)(i % 4) * a))) return false;
  for (T v : ref.integrals)
    if (!well_inside<T>(std::ldexp((long double)v, a + b))) return false;
  const std::vector<T> p = points_of(s, d);
  long double hMin = INFINITY, hMax = 0, mMax = 0;
  std::vector<long double> m;
  for (T v : p)
    if (!well_inside<T>(std::ldexp((long double)v, a))) return false;
  for (int64_t j = 0; j < s.ny; ++j)
    for (int64_t i = 0; i + 1 < s.nx; ++i) {
      const auto at = [&](int64_t k) {
        return (long double)d.y[s.yHint == DF_STORAGE_COLS ? k * s.ny + j : j * s.nx + k];
      };
      const long double h = (long double)p[i + 1] - p[i], dy = at(i + 1) - at(i);
      if (!well_inside<T>(std::ldexp(at(i), b)) || !well_inside<T>(std::ldexp(dy, b))) return false;
      hMin = std::min(hMin, h), hMax = std::max(hMax, h);
      m.push_back(dy / h);
      mMax = std::max(mMax, std::fabs(dy / h));
    }
  if (!well_inside<T>(std::ldexp(hMin, a)) || !well_inside<T>(std::ldexp(hMax, a))) return false;
  if (s.kind == Kind::Akima) {
    // Every weight |m_(i+1) - m_i| that is not 0 at least twice the
    // tolerance in both copies (so every sum of two is on the same side).
    const long double tol = sizeof(T) == 8 ? 1e-10L : 1e-6L;
    for (size_t i = 0; i + 1 < m.size(); ++i) {
      const long double w = std::fabs(m[i + 1] - m[i]);
      if (w != 0 && (w < 2 * tol || std::ldexp(w, b - a) < 2 * tol)) return false;
    }
  }
  const bool thirdDerEnds = cubic(s.kind) && s.bcType == DF_BC_THIRD_DER_CONT && !s.uniform;
  if (s.kind == Kind::DefaultCubic || s.kind == Kind::Natural || thirdDerEnds) {
    if (!well_inside<T>(std::ldexp(hMax * hMax, 2 * a)) || !well_inside<T>(std::ldexp(hMin * hMin, 2 * a)))
      return false;
    if (thirdDerEnds && !well_inside<T>(std::ldexp(hMax * hMax * mMax, a + b))) return false;
  }
  return true;
}

// |got - want| within `ulps` units of the last place of `scale`.
template <typename T>
bool near(T got, long double want, long double scale, double ulps = 16) {
  return std::fabs((long double)got - want) <= ulps * (long double)std::numeric_limits<T>::epsilon() * scale;
}

template <typename T>
bool same_bits(T a, T b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The copies of one set-up: b = a (values in the units of the points), b =
// 0, a = 0, b = 1.5 a and b = a / 2, for a (or b) across the exponent
// range.
template <typename T>
void scaled_copies(const Setup &s, unsigned seed, int step) {
  std::mt19937_64 rng(seed);
  const Data<T> d = random_data<T>(s, rng);
  std::vector<T> sites, lower, upper;
  sites_of(points_of(s, d), sites, lower, upper);
  const Results<T> ref = run(s, d, sites, lower, upper);
  const std::string what = std::string(name_of(s.kind)) + " bc " + std::to_string(s.bcType) +
                           (s.uniform ? " uniform" : " general") + " nx " + std::to_string(s.nx) + " ny " +
                           std::to_string(s.ny) + (s.yHint == DF_STORAGE_COLS ? " cols" : " rows");
  ASSERT_EQ(ref.status, 0) << what;
  const bool estimated = sizeof(T) == 4 && s.kind == Kind::Linear && !s.uniform;
  const int e = std::numeric_limits<T>::max_exponent;
  int checked = 0, copies = 0;
  for (int mode = 0; mode < 5; ++mode)
    for (int k = -e; k <= e; k += step) {
      ++copies;
      const int a = mode == 2 ? 0 : mode == 3 ? k * 2 / 3 : k, b = mode == 1 ? 0 : mode == 4 ? k / 2 : k;
      if (!promised(s, d, ref, a, b)) continue;
      ++checked;
      const Data<T> c = scaled(s, d, a, b);
      std::vector<T> cs = sites, cl = lower, cu = upper;
      for (std::vector<T> *v : {&cs, &cl, &cu})
        for (T &w : *v) w = std::ldexp(w, a);
      const Results<T> got = run(s, c, cs, cl, cu);
      const std::string where = what + " a " + std::to_string(a) + " b " + std::to_string(b);
      ASSERT_EQ(got.status, 0) << where;
      const int order = order_of(s.kind);
      // The same bits; for the single-precision linear spline on a general
      // partition, whose slopes come from the reciprocal estimate, slopes
      // within 8 units of 2^-23 of each other and what follows from them
      // within 16 units of their group's largest.
      const auto agree = [&](const std::vector<T> &g, const std::vector<T> &r, size_t i, int power, size_t groups,
                             double ulps) {
        const T want = std::ldexp(r[i], power);
        if (!estimated) return same_bits(g[i], want);
        long double scale = 0;
        for (size_t q = i % groups; q < r.size(); q += groups) scale = std::max(scale, std::fabs((long double)r[q]));
        return near(g[i], want, std::ldexp(scale, power), ulps);
      };
      for (size_t i = 0; i < ref.coeffs.size(); ++i) {
        const int k = (int)(i % order);
        ASSERT_TRUE(agree(got.coeffs, ref.coeffs, i, b - k * a, order, 8))
            << where << " coefficient " << i << ": " << got.coeffs[i] << " for " << std::ldexp(ref.coeffs[i], b - k * a);
      }
      for (size_t i = 0; i < ref.values.size(); ++i) {
        const int d = (int)(i % 4);
        ASSERT_TRUE(agree(got.values, ref.values, i, b - d * a, 4, 16))
            << where << " site " << i / 4 << " order " << d << ": " << got.values[i] << " for "
            << std::ldexp(ref.values[i], b - d * a);
      }
      for (size_t i = 0; i < ref.integrals.size(); ++i)
        ASSERT_TRUE(agree(got.integrals, ref.integrals, i, a + b, 1, 16))
            << where << " integral " << i << ": " << got.integrals[i] << " for "
            << std::ldexp(ref.integrals[i], a + b);
    }
  // The promise covers a good part of the range in every set-up.
  EXPECT_GE(checked, copies / 4) << what;
}

template <typename T>
class RangeEnds : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(RangeEnds, Precisions);

// Every kind and boundary condition on both partitions, on the calling
// thread (12 points, 2 functions) and on the host's threads by the vector
// steps (150 points, 4 functions, both layouts).
TYPED_TEST(RangeEnds, ScaledCopies) {
  using T = TypeParam;
  EXPECT_NE(file_text(CVN_SOURCE_DIR "/docs/fitting.md")
                .find("at least a factor " + std::to_string(1 << kMargin) + " inside the normal range"),
            std::string::npos)
      << "docs/fitting.md states another margin than the test's";
  const int step = sizeof(T) == 8 ? 23 : 3;
  unsigned seed = 84;
  for (int k = 0; k < kKinds; ++k) {
    const Kind kind = Kind(k);
    std::vector<int64_t> bcs;
    if (kind == Kind::Linear)
      bcs = {DF_BC_NONE};
    else if (kind == Kind::QuadraticPoints)
      bcs = {DF_BC_QUADRATIC_START};
    else if (kind == Kind::QuadraticMid)
      bcs = {DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_SECOND_DER, DF_BC_LEFT_SECOND_DER | DF_BC_RIGHT_FIRST_DER};
    else
      bcs = {DF_BC_ZERO_SECOND_DER, DF_BC_THIRD_DER_CONT, DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_SECOND_DER,
             DF_BC_PERIODIC_ENDS};
    if (kind == Kind::Akima) bcs.push_back(DF_BC_NONE);
    for (int64_t bc : bcs)
      for (bool uniform : {false, true}) {
        scaled_copies<T>({kind, bc, uniform, 12, 2, DF_STORAGE_ROWS}, seed++, step);
        if (cubic(kind) && kind != Kind::DefaultCubic)
          for (int64_t yHint : {DF_STORAGE_ROWS, DF_STORAGE_COLS})
            scaled_copies<T>({kind, bc, uniform, 150, 4, yHint}, seed++, 4 * step);
      }
  }
}

// ---------------------------------------------------------------------------
// The table of limits
// ---------------------------------------------------------------------------

// Page text with its minus signs as ASCII, for matching numbers.
std::string ascii_minus(std::string t) {
  for (size_t at; (at = t.find("\u2212")) != std::string::npos;) t.replace(at, std::strlen("\u2212"), "-");
  return t;
}

struct Row {
  std::string limit, dbl, flt, beyond;
};

// The rows of the marked table of docs/fitting.md.
std::vector<Row> page_rows() {
  const std::string path = CVN_SOURCE_DIR "/docs/fitting.md";
  const std::optional<std::string> section = marked_section(file_text(path), "fitting range ends");
  std::vector<Row> rows;
  if (!section) {
    ADD_FAILURE() << path << ": the markers of the table of limits are missing";
    return rows;
  }
  std::istringstream lines(*section);
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("|", 0) != 0 || n++ < 2) continue;  // the header and its rule
    const std::vector<std::string> cells = table_cells(line);
    if (cells.size() != 4) {
      ADD_FAILURE() << "not four cells: " << line;
      continue;
    }
    rows.push_back({cells[0], cells[1], cells[2], ascii_minus(cells[3])});
  }
  return rows;
}

// A magnitude of the table: DBL_MAX or FLT_MAX, a power 2^k, or a number.
template <typename T>
T magnitude(const Row &r) {
  const std::string m = ascii_minus(sizeof(T) == 8 ? r.dbl : r.flt);
  if (m == "DBL_MAX" || m == "FLT_MAX") return std::numeric_limits<T>::max();
  if (m.rfind("2^", 0) == 0) return std::ldexp(T(1), std::stoi(m.substr(2)));
  return (T)std::strtod(m.c_str(), nullptr);
}

// The text says `what` (a number as the test formats it).
::testing::AssertionResult says(const Row &r, const std::string &what) {
  if (r.beyond.find(what) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the row \"" << r.limit << "\" does not say " << what;
}

std::string format(const char *f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// One spline on its own arrays, built: its coefficients, values at sites,
// integrals.
template <typename T>
struct Built {
  std::unique_ptr<Spline<T>> s;
  DFStatus status;
  Built(Kind k, const std::vector<T> &x, const std::vector<T> &y, int64_t bcType, std::vector<T> bc = {},
        std::vector<T> ic = {}, bool uniform = false) {
    const int64_t nx = uniform ? (int64_t)y.size() : (int64_t)x.size();
    s = std::make_unique<Spline<T>>(x, nx, y, 1, uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE);
    const int order = order_of(k);
    status = s->set(order, type_of(k), bcType, std::move(bc), ic_type_of(k), std::move(ic),
                    order * (k == Kind::QuadraticMid ? nx : nx - 1));
    if (!status && k == Kind::QuadraticMid)
      status = cvn_df_kernel_iEditVal(s->task, DF_PARAM_IC_TYPE, DF_IC_QUAD_KNOTS);
    if (!status) status = construct<T>(k, s->task);
  }
  const std::vector<T> &c() const { return s->coeffs; }
  std::vector<T> at(const std::vector<T> &sites) const {
    std::vector<T> r(sites.size());
    const int32_t value[1] = {1};
    EXPECT_EQ(SplineApi<T>::Interpolate(s->task, DF_CALC_VALUES, 0, (int64_t)sites.size(), sites.data(), 0, 1, value,
                                        nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, host_threads()),
              0);
    return r;
  }
  T integral(T a, T b) const {
    T r = 0;
    EXPECT_EQ(SplineApi<T>::Integrate(s->task, 0, 1, &a, 0, &b, 0, nullptr, nullptr, &r, 0, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, host_threads()),
              0);
    return r;
  }
};

// The example of the table: Akima's row's points and values.
const double kX[6] = {0, 1, 2.5, 3, 4.25, 5}, kY[6] = {0.25, 0.5, 0.625, 0.5, -0.75, 0.25};
template <typename T>
std::vector<T> example(const double *v, int k) {
  std::vector<T> out(6);
  for (int i = 0; i < 6; ++i) out[i] = std::ldexp((T)v[i], k);
  return out;
}


// Products that once overflowed or underflowed at the ends of the range,
// against exact results: Akima's weighted means of secants near 1e162
// (float 1e20) in the interior and at periodic ends, on the calling thread
// and on the host's threads; Hyman's slopes for secants of 2^-600 (float
// 2^-100), whose products underflow; the quadratic splines on cells of
// 2^±600 (float 2^±70); the integral of a cubic on a uniform partition of
// cells 2^300 (float 2^40), whose h^4 overflows.
TYPED_TEST(RangeEnds, ProductsAtTheEnds) {
  using T = TypeParam;
  const bool dbl = sizeof(T) == 8;
  const T M = dbl ? (T)1e162 : (T)1e20, c = std::ldexp(T(1), dbl ? -600 : -100);
  for (int64_t nx : {7, 601}) {
    std::vector<T> x(nx), alternating(nx), line(nx);
    for (int64_t i = 0; i < nx; ++i) x[i] = (T)i, alternating[i] = i % 2 ? M : T(0), line[i] = c * (T)i;
    for (int64_t bc : {DF_BC_NONE, DF_BC_PERIODIC_ENDS}) {
      const Built<T> b(Kind::Akima, x, alternating, bc);
      ASSERT_EQ(b.status, 0);
      // Equal weights beside every node: the mean of M and -M, 0 but for
      // the rounding of a product in the fused steps.
      for (int64_t n = bc == DF_BC_NONE ? 1 : 0; n < nx - 1; ++n)
        EXPECT_TRUE(near(b.c()[4 * n + 1], 0, M, 2))
            << "nx " << nx << " bc " << bc << " node " << n << ": " << b.c()[4 * n + 1];
    }
    const Built<T> h(Kind::Hyman, x, line, DF_BC_ZERO_SECOND_DER);
    ASSERT_EQ(h.status, 0);
    for (int64_t n = 0; n < nx - 1; ++n) EXPECT_EQ(h.c()[4 * n + 1], c) << "nx " << nx << " node " << n;
  }
  // Values of size 2^(a/2) on the cells of 2^a, so that c2 and the
  // integrals are in range too.
  for (const int a : {dbl ? 600 : 70, dbl ? -600 : -70})
    for (const Kind k : {Kind::QuadraticPoints, Kind::QuadraticMid}) {
      const int b = a / 2;
      const int64_t bc =
          k == Kind::QuadraticPoints ? DF_BC_QUADRATIC_START : DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_SECOND_DER;
      const std::vector<T> bc0 = k == Kind::QuadraticPoints ? std::vector<T>{(T)0.375} : std::vector<T>{(T)0.5, (T)-1};
      const std::vector<T> bcA = k == Kind::QuadraticPoints
                                     ? std::vector<T>{std::ldexp(bc0[0], b)}
                                     : std::vector<T>{std::ldexp(bc0[0], b - a), std::ldexp(bc0[1], b - 2 * a)};
      const Built<T> unit(k, example<T>(kX, 0), example<T>(kY, 0), bc, bc0),
          far(k, example<T>(kX, a), example<T>(kY, b), bc, bcA);
      ASSERT_EQ(far.status, 0);
      for (size_t i = 0; i < unit.c().size(); ++i)
        EXPECT_TRUE(same_bits(far.c()[i], std::ldexp(unit.c()[i], b - (int)(i % 3) * a)))
            << name_of(k) << " at 2^" << a << " coefficient " << i;
      const T lo = std::ldexp((T)-0.5, a), hi = std::ldexp((T)5.25, a);
      EXPECT_TRUE(same_bits(far.integral(lo, hi), std::ldexp(unit.integral((T)-0.5, (T)5.25), a + b)))
          << name_of(k) << " at 2^" << a;
    }
  const int a = dbl ? 300 : 40;
  const std::vector<T> y = {0.25, 0.5, 0.625, 0.5, -0.75, 0.25};
  std::vector<T> ya;
  for (T v : y) ya.push_back(std::ldexp(v, a));
  const Built<T> unit(Kind::Natural, {0, 5}, y, DF_BC_ZERO_SECOND_DER, {}, {}, true);
  const Built<T> far(Kind::Natural, {0, std::ldexp((T)5, a)}, ya, DF_BC_ZERO_SECOND_DER, {}, {}, true);
  ASSERT_EQ(far.status, 0);
  EXPECT_TRUE(same_bits(far.integral(0, std::ldexp((T)5, a)), std::ldexp(unit.integral(0, 5), 2 * a)));
  EXPECT_TRUE(same_bits(far.integral(std::ldexp((T)0.5, a), std::ldexp((T)4.5, a)),
                        std::ldexp(unit.integral((T)0.5, (T)4.5), 2 * a)));
}

// Akima's tolerance on the example: every node's slope the weighted mean
// while its sum is above the tolerance and the plain mean below, against
// long double; where the mean begins and the slopes the row quotes.
template <typename T>
void akima_tolerance(const Row &r) {
  const long double tol = magnitude<T>(r);
  long double m[5];
  for (int i = 0; i < 5; ++i) m[i] = ((long double)kY[i + 1] - kY[i]) / ((long double)kX[i + 1] - kX[i]);
  long double w[6];  // w[1 ... 4], with w_1 for w_0 and w_4 for w_5
  for (int i = 1; i < 5; ++i) w[i] = std::fabs(m[i] - m[i - 1]);
  w[0] = w[1], w[5] = w[4];
  long double sum[5], weighted[5], mean[5];
  for (int n = 1; n <= 4; ++n) {
    sum[n] = w[n + 1] + w[n - 1];
    weighted[n] = (w[n + 1] * m[n - 1] + w[n - 1] * m[n]) / sum[n];
    mean[n] = (m[n - 1] + m[n]) / 2;
  }
  int firstMean = 1, allMean = 1;  // the largest k at which node 1, every node, takes the mean
  const int lowest = sizeof(T) == 8 ? -45 : -30;
  for (int k = 0; k >= lowest; --k) {
    const Built<T> b(Kind::Akima, example<T>(kX, 0), example<T>(kY, k), DF_BC_NONE);
    ASSERT_EQ(b.status, 0);
    bool all = true;
    for (int n = 1; n <= 4; ++n) {
      const long double s = std::ldexp(sum[n], k);
      const bool takesMean = s < tol;
      all = all && takesMean;
      if (takesMean && n == 1 && firstMean == 1) firstMean = k;
      if (std::fabs(s / tol - 1) < 1e-3) continue;  // within rounding of the tolerance
      const long double want = std::ldexp(takesMean ? mean[n] : weighted[n], k);
      EXPECT_TRUE(near(b.c()[4 * n + 1], want, std::ldexp(std::max(std::fabs(m[n - 1]), std::fabs(m[n])), k)))
          << "node " << n << " at 2^" << k << ": " << b.c()[4 * n + 1] << " for " << (double)want;
    }
    if (all && allMean == 1) allMean = k;
    if (sizeof(T) == 8 && k == -40) {
      for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(says(r, format("%.5g", (double)std::ldexp(b.c()[4 * n + 1], 40))));
        EXPECT_TRUE(says(r, format("%.5g", (double)weighted[n])));
      }
    }
  }
  EXPECT_TRUE(says(r, format("%.3g", (double)*std::min_element(sum + 1, sum + 5)) + " to " +
                          format("%.3g", (double)*std::max_element(sum + 1, sum + 5))));
  EXPECT_TRUE(says(r, (sizeof(T) == 8 ? "from y\u00b72^" : "float y\u00b72^") + std::to_string(firstMean)));
  EXPECT_TRUE(says(r, "y\u00b72^" + std::to_string(allMean) + (sizeof(T) == 8 ? " (" : ")")));
}

// Points and values whose neighbours' difference is beyond the largest
// number, and half as far apart.
template <typename T>
void differences(const Row &r) {
  const T M = magnitude<T>(r), B = sizeof(T) == 8 ? (T)1.5e308 : (T)3e38, Y = sizeof(T) == 8 ? (T)1e300 : (T)1e30;
  const T V = sizeof(T) == 8 ? (T)1e308 : (T)3e38;
  ASSERT_GT(2 * (long double)B, (long double)M);
  ASSERT_GT(2 * (long double)V, (long double)M);
  for (const T span : {B, B / 2}) {
    const bool beyond = span == B;
    const Built<T> line(Kind::Linear, {-span, span}, {-Y, Y}, DF_BC_NONE);
    const Built<T> uniform(Kind::Linear, {-span, span}, {-Y, 0, Y}, DF_BC_NONE, {}, {}, true);
    ASSERT_EQ(line.status, 0);
    ASSERT_EQ(uniform.status, 0);
    const std::vector<T> v = line.at({-span, span}), u = uniform.at({-span, -span / 2, 0, span / 2, span});
    if (beyond) {
      EXPECT_EQ(line.c()[1], T(0));
      EXPECT_TRUE(std::isnan(v[1]));
      for (T e : u) EXPECT_TRUE(std::isnan(e));
    } else {
      EXPECT_TRUE(near(line.c()[1], (long double)Y / span, (long double)Y / span, 4));
      EXPECT_TRUE(near(v[1], Y, Y));
      for (int i = 0; i < 5; ++i) EXPECT_TRUE(near(u[i], Y * (i - 2) / 2.0L, Y)) << i;
    }
    const T height = beyond ? V : V / 2;
    const Built<T> steep(Kind::Linear, {0, 4}, {-height, height}, DF_BC_NONE);
    if (beyond)
      EXPECT_TRUE(std::isinf(steep.c()[1]));
    else
      EXPECT_TRUE(near(steep.c()[1], (long double)height / 2, (long double)height / 2, 2));
  }
  EXPECT_TRUE(says(r, "y = \u00b11e300 at x = \u00b11.5e308"));
  EXPECT_TRUE(says(r, "from -1.5e308 to 1.5e308"));
  EXPECT_TRUE(says(r, "y = \u00b11e308 at x = {0, 4}"));
}

// Points two apart beyond the largest number: y = 2^-600 x (float 2^-60 x)
// at four points from -B to B.
template <typename T>
void two_apart(const Row &r) {
  const T M = magnitude<T>(r), B = sizeof(T) == 8 ? (T)1.5e308 : (T)3e38, B2 = sizeof(T) == 8 ? (T)0.8e308 : (T)1.6e38;
  const int p = sizeof(T) == 8 ? -600 : -60;
  const T s = std::ldexp(T(1), p);
  ASSERT_GT(4 * (long double)B / 3, (long double)M);   // two apart, beyond
  ASSERT_LT(2 * (long double)B / 3, (long double)M);   // neighbours, inside
  ASSERT_GT(8 * (long double)B2 / 3, (long double)M);  // twice two apart, beyond
  ASSERT_LT(4 * (long double)B2 / 3, (long double)M);  // two apart, inside
  for (const T span : {B, B2, B / 4}) {
    const std::vector<T> x = {-span, -span / 3, span / 3, span};
    std::vector<T> y;
    for (T v : x) y.push_back(v * s);
    const Built<T> bessel(Kind::Bessel, x, y, DF_BC_ZERO_SECOND_DER), hyman(Kind::Hyman, x, y, DF_BC_ZERO_SECOND_DER);
    const Built<T> natural(Kind::Natural, x, y, DF_BC_ZERO_SECOND_DER);
    const Built<T> knots(Kind::QuadraticMid, x, y, DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER, {s, s});
    for (const Built<T> *b : {&bessel, &hyman, &natural, &knots}) ASSERT_EQ(b->status, 0);
    for (int n = 1; n <= 2; ++n) {
      const T bs = bessel.c()[4 * n + 1], hs = hyman.c()[4 * n + 1], ns = natural.c()[4 * n + 1],
              ks = knots.c()[3 * n + 1];
      const std::string where = "node " + std::to_string(n) + " span " + format("%g", span);
      if (span == B) {
        EXPECT_EQ(bs, T(0)) << where;
        EXPECT_EQ(hs, T(0)) << where;
        EXPECT_EQ(ns, T(0)) << where;
        EXPECT_TRUE(std::isnan(ks)) << where;
      } else {
        EXPECT_TRUE(near(bs, s, s)) << where;
        EXPECT_TRUE(near(hs, s, s)) << where;
        EXPECT_TRUE(near(ks, s, s)) << where;
        if (span == B2)
          EXPECT_EQ(ns, T(0)) << where;
        else
          EXPECT_TRUE(near(ns, s, s)) << where;
      }
    }
  }
  EXPECT_TRUE(says(r, "y = 2^-600\u00b7x at x = {-1.5e308, -0.5e308, 0.5e308, 1.5e308}"));
  EXPECT_TRUE(says(r, "x = \u00b10.8e308"));
}

// The example with x 2^a, y 2^(3a/2), a even: every coefficient of the
// spline of `kind` against those of the example, scaled.
template <typename T>
struct Spread {
  Kind kind;
  int64_t bcType;
  std::vector<T> c0;  // the example's own coefficients
  // The internal conditions, scaled: second derivatives by 2^(-a/2),
  // slopes by 2^(a/2).
  static std::vector<T> ic(Kind k, int a) {
    const double second[4] = {0.5, -1, 0.25, 1}, slope[4] = {0.125, -0.25, 0.375, 0.0625};
    std::vector<T> v;
    if (k == Kind::DefaultCubic)
      for (double e : second) v.push_back(std::ldexp((T)e, -a / 2));
    if (k == Kind::Hermite)
      for (double e : slope) v.push_back(std::ldexp((T)e, a / 2));
    return v;
  }
  Built<T> at(int a) const {
    return Built<T>(kind, example<T>(kX, a), example<T>(kY, 3 * a / 2), bcType, {}, ic(kind, a));
  }
  Spread(Kind k, int64_t bc) : kind(k), bcType(bc) {
    const Built<T> b = at(0);
    EXPECT_EQ(b.status, 0);
    c0 = b.c();
  }
  T want(int a, size_t i) const { return std::ldexp(c0[i], 3 * a / 2 - (int)(i % 4) * a); }
  bool scaled_exactly(const Built<T> &b, int a) const {
    for (size_t i = 0; i < c0.size(); ++i)
      if (!same_bits(b.c()[i], want(a, i))) return false;
    return true;
  }
};

// Products of two widths: cells wider than the row's magnitude.
template <typename T>
void wide_products(const Row &r) {
  const int e = std::ilogb(magnitude<T>(r)), out = e + 9 + (e + 9) % 2, in = e - 11 - (e - 11) % 2;
  const Spread<T> natural(Kind::Natural, DF_BC_ZERO_SECOND_DER), deflt(Kind::DefaultCubic, DF_BC_ZERO_SECOND_DER);
  for (const Spread<T> *s : {&natural, &deflt}) {
    const Built<T> b = s->at(in);
    ASSERT_EQ(b.status, 0);
    EXPECT_TRUE(s->scaled_exactly(b, in)) << name_of(s->kind) << " at 2^" << in;
  }
  const Built<T> d = deflt.at(out), n = natural.at(out);
  EXPECT_TRUE(std::isinf(d.c()[1])) << d.c()[1];
  bool fewer = false;
  for (size_t i = 3; i < n.c().size(); i += 4) {
    EXPECT_TRUE(std::isfinite(n.c()[i]));
    fewer = fewer || !same_bits(n.c()[i], natural.want(out, i));
  }
  EXPECT_TRUE(fewer);
  if (sizeof(T) == 8) {
    EXPECT_TRUE(says(r, "x\u00b72^" + std::to_string(out) + " and y\u00b72^" + std::to_string(3 * out / 2)));
  }
}

// The same for cells narrower than the row's magnitude.
template <typename T>
void narrow_products(const Row &r) {
  const int e = std::ilogb(magnitude<T>(r)), out = e - 9 - (e - 9) % 2, in = e + 11 + (e + 11) % 2;
  const Spread<T> natural(Kind::Natural, DF_BC_ZERO_SECOND_DER);
  const Built<T> b = natural.at(in);
  ASSERT_EQ(b.status, 0);
  EXPECT_TRUE(natural.scaled_exactly(b, in)) << "at 2^" << in;
  const Built<T> n = natural.at(out);
  bool infinite = false;
  for (size_t i = 3; i < n.c().size(); i += 4) infinite = infinite || std::isinf(n.c()[i]);
  EXPECT_TRUE(infinite);
  if (sizeof(T) == 8) {
    EXPECT_TRUE(says(r, "x\u00b72^" + std::to_string(out) + " and y\u00b72^" + std::to_string(3 * out / 2)));
  }
}

// The third-derivative ends: the largest product of an end width, a width
// and a secant in their formulas, from the example at scale a.
template <typename T>
void third_derivative_ends(const Row &r) {
  const long double M = magnitude<T>(r);
  long double h[5], m[5], P = 0;
  for (int i = 0; i < 5; ++i) h[i] = (long double)kX[i + 1] - kX[i], m[i] = ((long double)kY[i + 1] - kY[i]) / h[i];
  const long double S0 = kX[2] - kX[0], S1 = kX[5] - kX[3];
  for (long double v : {h[0] * h[0] * m[1], (h[0] + 2 * S0) * h[1] * m[0], h[1] * m[0] * 2 * S0, h[4] * h[4] * m[3],
                        (h[4] + 2 * S1) * h[3] * m[4], h[3] * m[4] * 2 * S1})
    P = std::max(P, std::fabs(v));
  // The product at scale a is P 2^(5a/2): the smallest even a beyond 4 M,
  // plus 10; inside, 2^-16 M.
  int out = 0, in = 0;
  while (std::ldexp(P, 5 * out / 2) < 4 * M) out += 2;
  out += 10;
  while (std::ldexp(P, 5 * (in + 2) / 2) < std::ldexp(M, -16)) in += 2;
  for (Kind k : {Kind::Akima, Kind::Bessel, Kind::Hermite, Kind::Hyman, Kind::Natural}) {
    const Spread<T> s(k, DF_BC_THIRD_DER_CONT);
    const Built<T> inside = s.at(in), beyond = s.at(out);
    ASSERT_EQ(inside.status, 0);
    EXPECT_TRUE(s.scaled_exactly(inside, in)) << name_of(k) << " at 2^" << in;
    const std::vector<T> &c = beyond.c();
    const size_t last = c.size() - 4;
    bool endCell = false;
    for (int j = 0; j < 4; ++j) endCell = endCell || !std::isfinite(c[j]) || !std::isfinite(c[last + j]);
    EXPECT_TRUE(endCell) << name_of(k) << " at 2^" << out;
  }
  if (sizeof(T) == 8) {
    EXPECT_TRUE(says(r, "x\u00b72^" + std::to_string(out) + " and y\u00b72^" + std::to_string(3 * out / 2)));
  }
}

// The natural cubic spline through the example's values on its points
// times 2^a, with its values 3/8 into every cell.
template <typename T>
struct PowerForm {
  Built<T> b;
  std::vector<T> sites;
  explicit PowerForm(int a) : b(Kind::Natural, example<T>(kX, a), example<T>(kY, 0), DF_BC_ZERO_SECOND_DER) {
    for (int i = 0; i < 5; ++i) sites.push_back(std::ldexp((T)(kX[i] + 0.375 * (kX[i + 1] - kX[i])), a));
  }
};

template <typename T>
void coefficient_above(const Row &r) {
  const long double M = magnitude<T>(r);
  const PowerForm<T> unit(0);
  const std::vector<T> v0 = unit.b.at(unit.sites);
  long double c3 = 0;
  for (size_t i = 3; i < unit.b.c().size(); i += 4) c3 = std::max(c3, std::fabs((long double)unit.b.c()[i]));
  const int out = sizeof(T) == 8 ? -350 : -46, in = out + 20;
  ASSERT_GT(std::ldexp(c3, -3 * out), M);
  ASSERT_LT(std::ldexp(c3, -3 * in), std::ldexp(M, -8));
  const PowerForm<T> inside(in), beyond(out);
  const std::vector<T> vi = inside.b.at(inside.sites), vb = beyond.b.at(beyond.sites);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(near(vi[i], v0[i], 1)) << i;
  int infinite = 0;
  for (int i = 0; i < 5; ++i)
    if (std::isinf(beyond.b.c()[4 * i + 3])) {
      ++infinite;
      EXPECT_FALSE(std::isfinite(vb[i])) << "cell " << i;
    }
  EXPECT_GT(infinite, 0);
  if (sizeof(T) == 8) {
    EXPECT_TRUE(says(r, "times 2^" + std::to_string(out)));
  }
}

template <typename T>
void coefficient_below(const Row &r) {
  const long double m = magnitude<T>(r);
  const PowerForm<T> unit(0);
  const std::vector<T> v0 = unit.b.at(unit.sites);
  const int out = sizeof(T) == 8 ? 350 : 46, in = out - 20;
  const PowerForm<T> inside(in), beyond(out);
  const std::vector<T> vi = inside.b.at(inside.sites), vb = beyond.b.at(beyond.sites);
  ASSERT_LT(std::fabs((long double)beyond.b.c()[3]), m);
  long double err = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(near(vi[i], v0[i], 1)) << i;
    err = std::max(err, std::fabs(((long double)vb[i] - v0[i]) / v0[i]));
  }
  EXPECT_GT(err, 64 * (long double)std::numeric_limits<T>::epsilon());
  if (sizeof(T) == 8) {
    EXPECT_TRUE(says(r, "times 2^" + std::to_string(out)));
    EXPECT_TRUE(says(r, "c3 of " + format("%.2g", beyond.b.c()[3])));
    EXPECT_TRUE(says(r, "off by up to " + format("%.2g", (double)err)));
  }
}

// An integral whose parts are beyond the largest number though it is 0.
template <typename T>
void integral_parts(const Row &r) {
  const long double M = magnitude<T>(r);
  const T B = sizeof(T) == 8 ? (T)0.8e308 : (T)1.6e38, Y = sizeof(T) == 8 ? (T)1e300 : (T)1e30;
  ASSERT_GT((long double)B * Y / 2, M);
  for (const T height : {Y, T(1)}) {
    const Built<T> b(Kind::Linear, {-B, 0, B}, {-height, 0, height}, DF_BC_NONE);
    ASSERT_EQ(b.status, 0);
    const T v = b.integral(-B, B);
    if (height == Y)
      EXPECT_FALSE(std::isfinite(v)) << v;
    else
      EXPECT_TRUE(near(v, 0, (long double)B * height, 4)) << v;
  }
  EXPECT_TRUE(says(r, "y = {-1e300, 0, 1e300} at x = {-0.8e308, 0, 0.8e308}"));
}

// Every row of the page's table against its case, in both precisions.
TEST(RangeEndsTable, TableRows) {
  struct Case {
    const char *limit;  // how the row's first cell begins
    void (*d)(const Row &);
    void (*f)(const Row &);
  };
#define CASE(limit, fn) \
  { limit, &fn<double>, &fn<float> }
  const Case cases[] = {
      CASE("Akima's slope", akima_tolerance),
      CASE("a difference of neighbouring points", differences),
      CASE("the distance of points two apart", two_apart),
      CASE("a product of two widths", wide_products),
      CASE("the same, cells narrower", narrow_products),
      CASE("the third-derivative ends", third_derivative_ends),
      CASE("a coefficient above", coefficient_above),
      CASE("a coefficient below", coefficient_below),
      CASE("an integral over a piece", integral_parts),
  };
#undef CASE
  const std::vector<Row> rows = page_rows();
  EXPECT_EQ(rows.size(), std::size(cases));
  for (const Case &c : cases) {
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return r.limit.rfind(c.limit, 0) == 0; });
    if (row == rows.end()) {
      ADD_FAILURE() << "no row begins with \"" << c.limit << "\"";
      continue;
    }
    SCOPED_TRACE(c.limit);
    c.d(*row);
    c.f(*row);
  }
}

}  // namespace
}  // namespace cvn::test::df
