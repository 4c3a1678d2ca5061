// Integrals over intervals shorter than a cell on uniform partitions: the
// spline on the two ends (DF_PARTITION_HINT_UNIFORM) against the same
// spline on the same points given one by one, and both against the exact
// integral (__float128) of the latter, for every polynomial kind, in both
// precisions.  The part of a cell a short interval covers is a small
// difference of two limits far from x[0]; it must keep the digits it has
// when the points are given.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "spline_support.h"

namespace cvn::test::df {
namespace {

using Quad = __float128;
Quad magnitude_of(Quad v) { return v < 0 ? -v : v; }

// The function sampled: c + sin(x / p) (p 0: the constant c), with the
// bounds of its size and slope that make the scale of an integral.
struct Function {
  double c, p;
  long double at(long double x, int derivative) const {
    if (p == 0) return derivative == 0 ? c : 0;
    // The derivatives of sin(x / p): sin, cos, -sin, -cos, ... over p^k.
    const long double u = x / p, s = std::sin(u), co = std::cos(u);
    const long double d[4] = {s, co, -s, -co};
    return (derivative == 0 ? c : 0) + d[derivative % 4] / std::pow((long double)p, derivative);
  }
  double size() const { return std::fabs(c) + (p == 0 ? 0 : 1); }
  double slope() const { return p == 0 ? 0 : 1 / p; }
};

struct Partition {
  double x0, x1;
  int64_t nx;
  Function f;
};

// The kinds: built by an export on each partition, or (Taylor) given the
// same coefficients on both, f's Taylor polynomial about each point.
struct Kind {
  const char *name;
  int64_t order, type;
  bool taylor;
};
const Kind kKinds[] = {
    {"linear", DF_ORDER_LINEAR, DF_TYPE_DEFAULT, false},
    {"natural cubic", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, false},
    {"quadratic, knots between the points", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS, false},
    {"quadratic", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_POINT_KNOTS, true},
    {"order 5", 5, DF_TYPE_DEFAULT, true},
};

// One spline of a kind on the uniform partition or on its points.
template <typename T>
struct Built {
  std::unique_ptr<Spline<T>> s;
  int64_t pieces;
  Built(const Kind &k, const Partition &p, const std::vector<T> &points, const std::vector<T> &y, bool uniform) {
    const int64_t nx = p.nx;
    const std::vector<T> x = uniform ? std::vector<T>{(T)p.x0, (T)p.x1} : points;
    s = std::make_unique<Spline<T>>(x, nx, y, 1, uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE);
    const bool mid = k.type == DF_TYPE_QUADRATIC_MID_KNOTS && k.order == DF_ORDER_QUADRATIC;
    pieces = mid ? nx : nx - 1;
    const int64_t bcType = k.taylor || k.order == DF_ORDER_LINEAR ? DF_BC_NONE
                           : mid ? DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER
                                 : DF_BC_ZERO_SECOND_DER;
    const std::vector<T> bc = mid ? std::vector<T>{(T)p.f.at(p.x0, 1), (T)p.f.at(p.x1, 1)} : std::vector<T>{};
    EXPECT_EQ(s->set(k.order, k.type, bcType, bc, DF_IC_NONE, {}, k.order * pieces), 0) << k.name;
    if (k.taylor) {
      for (int64_t i = 0; i < pieces; ++i) {
        long double factorial = 1;
        for (int j = 0; j < k.order; ++j, factorial *= j)
          s->coeffs[k.order * i + j] = (T)(p.f.at(points[i], j) / factorial);
      }
      return;
    }
    // Midpoint knots: the type alone, without a list.
    if (mid) {
      EXPECT_EQ(cvn_df_kernel_iEditVal(s->task, DF_PARAM_IC_TYPE, DF_IC_QUAD_KNOTS), 0);
    }
    const SplineKind by = k.order == DF_ORDER_LINEAR ? SplineKind::Linear
                          : mid                      ? SplineKind::QuadraticMid
                                                     : SplineKind::Natural;
    EXPECT_EQ(construct<T>(by, s->task), 0) << k.name;
  }
  std::vector<T> integrals(const std::vector<T> &a, const std::vector<T> &b) const {
    std::vector<T> r(a.size());
    EXPECT_EQ(SplineApi<T>::Integrate(s->task, 0, (int64_t)a.size(), a.data(), DF_SITE_HINT_NONE, b.data(),
                                      DF_SITE_HINT_NONE, nullptr, nullptr, r.data(), DF_STORAGE_ROWS, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, host_threads()),
              0);
    return r;
  }
};

// The exact integral over [a, b] of the pieces of a spline on the given
// points: piece k about centre[k] from bound[k] to bound[k + 1].
Quad exact(const std::vector<Quad> &bound, const std::vector<Quad> &centre, const std::vector<Quad> &coef,
           int64_t order, double a, double b) {
  const int64_t pieces = (int64_t)centre.size();
  int64_t k = std::clamp<int64_t>(std::upper_bound(bound.begin(), bound.end(), (Quad)a) - bound.begin() - 1, 0,
                                  pieces - 1);
  Quad sum = 0, lo = a;
  for (; k < pieces; ++k) {
    const Quad hi = k == pieces - 1 ? (Quad)b : std::min((Quad)b, bound[k + 1]);
    Quad ph = hi - centre[k], pl = lo - centre[k];
    const Quad th = ph, tl = pl;
    for (int64_t j = 0; j < order; ++j, ph *= th, pl *= tl) sum += coef[order * k + j] * (ph - pl) / (Quad)(j + 1);
    if (hi == (Quad)b) break;
    lo = hi;
  }
  return sum;
}

template <typename T>
class ShortIntervals : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(ShortIntervals, Precisions);

// 20,000 random intervals of 0.3 cells (one or two pieces each) on each
// partition; the first of them the report's, 0.0601196 on 20 s (float).
// An integral's scale is its length times |f| + |x| |f'|: what rounding f
// and the points to the precision gives (the points given one by one and
// those the library forms on the uniform partition lie within an ulp of
// |x| of each other).  Every difference stays within a few units of it.
TYPED_TEST(ShortIntervals, UniformPartitionsKeepTheDigitsOfTheirPoints) {
  using T = TypeParam;
  const Partition partitions[] = {
      {-500, -227.44, 27257, {20, 0}},
      {0, 100, 10001, {2, 3}},
      {-1000, 1000, 16001, {2, 50}},
  };
  constexpr size_t kIntervals = 20000;
  constexpr double kUnits = 4;
  for (const Partition &p : partitions) {
    const double h = (p.x1 - p.x0) / (double)(p.nx - 1);
    std::vector<T> points((size_t)p.nx), y((size_t)p.nx);
    for (int64_t j = 0; j < p.nx; ++j) {
      points[j] = j == p.nx - 1 ? (T)p.x1 : (T)((long double)p.x0 + (long double)j * ((long double)p.x1 - p.x0) / (p.nx - 1));
      y[j] = (T)p.f.at(points[j], 0);
    }
    std::mt19937_64 rng((uint64_t)p.nx);
    std::uniform_real_distribution<double> u(p.x0, p.x1 - 0.3 * h);
    std::vector<T> a, b;
    if (p.x0 == -500) a.push_back((T)-243.09500122), b.push_back((T)-243.09199524);
    while (a.size() < kIntervals) {
      const double s = u(rng);
      a.push_back((T)s), b.push_back((T)(s + 0.3 * h));
    }
    const double magnitude = std::max(std::fabs(p.x0), std::fabs(p.x1));
    for (const Kind &k : kKinds) {
      const Built<T> uniform(k, p, points, y, true), given(k, p, points, y, false);
      const std::vector<T> ru = uniform.integrals(a, b), rg = given.integrals(a, b);
      // The given spline's pieces, exactly.
      std::vector<Quad> bound, centre(points.begin(), points.end()), coef(given.s->coeffs.begin(), given.s->coeffs.end());
      if (given.pieces == p.nx) {
        bound.push_back(points.front());
        for (int64_t i = 1; i < p.nx; ++i) bound.push_back((T)(((long double)points[i - 1] + points[i]) / 2));
        bound.push_back(points.back());
      } else {
        bound.assign(points.begin(), points.end());
        centre.pop_back();
      }
      double worst[3] = {0, 0, 0};
      size_t at[3] = {0, 0, 0};
      for (size_t i = 0; i < a.size(); ++i) {
        const double scale = ((double)b[i] - (double)a[i]) * (p.f.size() + magnitude * p.f.slope());
        const Quad want = exact(bound, centre, coef, k.order, a[i], b[i]);
        const double d[3] = {std::fabs((double)ru[i] - (double)rg[i]) / scale,
                             (double)magnitude_of((Quad)ru[i] - want) / scale,
                             (double)magnitude_of((Quad)rg[i] - want) / scale};
        for (int m = 0; m < 3; ++m)
          if (d[m] > worst[m]) worst[m] = d[m], at[m] = i;
      }
      const char *const compared[3] = {"uniform against given points", "uniform against exact",
                                       "given points against exact"};
      for (int m = 0; m < 3; ++m)
        EXPECT_LE(worst[m], kUnits * kEps<T>)
            << k.name << " on " << p.nx << " points of [" << p.x0 << ", " << p.x1 << "], " << compared[m]
            << ": worst over [" << a[at[m]] << ", " << b[at[m]] << "] (" << ru[at[m]] << " uniform, " << rg[at[m]]
            << " given), " << worst[m] / kEps<T> << " units of the scale";
    }
  }
}

}  // namespace
}  // namespace cvn::test::df
