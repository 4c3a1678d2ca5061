// Integrals over intervals that hold whole cells of a uniform partition: a
// constant and a line, which every kind reproduces (the steps: the
// constant), built on the partition's two ends (DF_PARTITION_HINT_UNIFORM)
// and on the same points given one by one, against the exact integral
// (__float128) of the line.  The whole cells between an interval's first
// and last part must join those parts at their points, so that the parts'
// lengths add up to the interval's, however far the grid lies from zero.
#include <cmath>
#include <string>
#include <vector>

#include "spline_support.h"

namespace cvn::test::df {
namespace {

using Quad = __float128;

// nx points from x0 to x1 (before the power-of-two scaling); `coarse`: the
// cells are narrower than two units of rounding of |x|, so that some
// midpoint rounds onto a point and the quadratic with knots between the
// points is refused.
struct Grid {
  double x0, x1;
  int64_t nx;
  bool coarse;
};
const Grid kDoubleGrids[] = {
    {0, 10, 101, false},         {-10.5, -3, 31, false},       {-1, 1, 64, false},
    {1000, 1010, 101, false},    {1e6, 1e6 + 1, 5001, false},  {1e9, 1e9 + 100, 1001, false},
    {1.7e9, 1.7e9 + 3600, 8, false},
};
const Grid kFloatGrids[] = {
    {0, 10, 101, false},     {-10.5, -3, 31, false},        {-1, 1, 64, false},
    {1000, 1010, 101, false}, {10000, 10100, 1001, false},  {0x1p30, 0x1p30 + 1024, 8, true},
};

enum class Conditions { None, Slopes, FirstEnds, SecondEnds, FirstSecond, SecondFirst };

// Every kind: its order, type, boundary conditions (values from the line:
// its slope, or 0 for a second derivative), internal conditions (the
// interior slopes or second derivatives of the line), how it is built (or
// the Taylor coefficients of the line at each point, for a general order),
// and whether it reproduces the constant alone.
struct Kind {
  const char *name;
  int64_t order, type, bcType, icType;
  Conditions bc;
  SplineKind build;
  bool taylor, constantOnly;
};
constexpr int64_t kFirst = DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER;
const Kind kKinds[] = {
    {"linear", DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, DF_IC_NONE, Conditions::None, SplineKind::Linear, false,
     false},
    {"quadratic, knots at the points", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_POINT_KNOTS, DF_BC_QUADRATIC_START,
     DF_IC_NONE, Conditions::None, SplineKind::QuadraticPoints, false, false},
    {"quadratic, knots between the points", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS, kFirst, DF_IC_QUAD_KNOTS,
     Conditions::FirstEnds, SplineKind::QuadraticMid, false, false},
    {"default cubic", DF_ORDER_CUBIC, DF_TYPE_DEFAULT, kFirst, DF_IC_SECOND_DER, Conditions::FirstEnds,
     SplineKind::DefaultCubic, false, false},
    {"natural, third derivative continuous", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, DF_BC_THIRD_DER_CONT, DF_IC_NONE,
     Conditions::None, SplineKind::Natural, false, false},
    {"natural, zero second derivatives", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, DF_BC_ZERO_SECOND_DER, DF_IC_NONE,
     Conditions::None, SplineKind::Natural, false, false},
    {"natural, first derivatives", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, kFirst, DF_IC_NONE, Conditions::FirstEnds,
     SplineKind::Natural, false, false},
    {"natural, first and second", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC,
     DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_SECOND_DER, DF_IC_NONE, Conditions::FirstSecond, SplineKind::Natural, false,
     false},
    {"natural, second and first", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC,
     DF_BC_LEFT_SECOND_DER | DF_BC_RIGHT_FIRST_DER, DF_IC_NONE, Conditions::SecondFirst, SplineKind::Natural, false,
     false},
    {"natural, second derivatives", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC,
     DF_BC_LEFT_SECOND_DER | DF_BC_RIGHT_SECOND_DER, DF_IC_NONE, Conditions::SecondEnds, SplineKind::Natural, false,
     false},
    {"natural, periodic", DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, DF_BC_PERIODIC_ENDS, DF_IC_NONE,
     Conditions::SecondEnds, SplineKind::Natural, false, true},
    {"Hermite", DF_ORDER_CUBIC, DF_TYPE_HERMITE_CUBIC, kFirst, DF_IC_FIRST_DER, Conditions::FirstEnds,
     SplineKind::Hermite, false, false},
    {"Bessel", DF_ORDER_CUBIC, DF_TYPE_BESSEL_CUBIC, kFirst, DF_IC_NONE, Conditions::FirstEnds, SplineKind::Bessel,
     false, false},
    {"Akima", DF_ORDER_CUBIC, DF_TYPE_AKIMA_CUBIC, kFirst, DF_IC_NONE, Conditions::FirstEnds, SplineKind::Akima, false,
     false},
    {"Hyman", DF_ORDER_CUBIC, DF_TYPE_HYMAN_CUBIC, kFirst, DF_IC_NONE, Conditions::FirstEnds, SplineKind::Hyman, false,
     false},
    {"order 5", 5, DF_TYPE_DEFAULT, DF_BC_NONE, DF_IC_NONE, Conditions::None, SplineKind::Linear, true, false},
    {"order 6", 6, DF_TYPE_DEFAULT, DF_BC_NONE, DF_IC_NONE, Conditions::None, SplineKind::Linear, true, false},
    {"step right", 0, DF_TYPE_STEP_RIGHT, DF_BC_NONE, DF_IC_NONE, Conditions::None, SplineKind::Linear, false, true},
    {"step left", 0, DF_TYPE_STEP_LEFT, DF_BC_NONE, DF_IC_NONE, Conditions::None, SplineKind::Linear, false, true},
};

// y = c + d j at point j, the line c + d (x - x0) / H of the exact step H.
struct Line {
  double c, d;
};

// The spline of a kind through the line's values at `points`, built on
// them (uniform: on their two ends); its integrals over [a[i], b[i]].
template <typename T>
DFStatus integrals(const Kind &k, const std::vector<T> &points, const Line &line, double step, bool uniform,
                   const std::vector<T> &a, const std::vector<T> &b, std::vector<T> &r) {
  const int64_t nx = (int64_t)points.size();
  std::vector<T> y((size_t)nx);
  for (int64_t j = 0; j < nx; ++j) y[j] = (T)(line.c + line.d * (double)j);
  const T slope = (T)(line.d / step);
  Spline<T> s(uniform ? std::vector<T>{points.front(), points.back()} : points, nx, y, 1,
              uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE);
  const bool mid = k.build == SplineKind::QuadraticMid;
  const int64_t pieces = mid ? nx : nx - 1, perPiece = k.order > 0 ? k.order : 0;
  std::vector<T> bc;
  switch (k.bc) {
    case Conditions::FirstEnds: bc = {slope, slope}; break;
    case Conditions::SecondEnds: bc = {0, 0}; break;
    case Conditions::FirstSecond: bc = {slope, 0}; break;
    case Conditions::SecondFirst: bc = {0, slope}; break;
    default: break;
  }
  if (k.build == SplineKind::QuadraticPoints) bc = {(T)(line.c + 0.5 * line.d)};
  std::vector<T> ic;
  if (k.icType == DF_IC_SECOND_DER) ic.assign((size_t)(nx - 2), T(0));
  if (k.icType == DF_IC_FIRST_DER) ic.assign((size_t)(nx - 2), slope);
  // Midpoint knots: the spline set without conditions, then the type alone.
  EXPECT_EQ(s.set(k.order, k.type, k.bcType, bc, mid ? DF_IC_NONE : k.icType, ic, perPiece * pieces), 0);
  if (mid) EXPECT_EQ(cvn_df_kernel_iEditVal(s.task, DF_PARAM_IC_TYPE, DF_IC_QUAD_KNOTS), 0);
  if (k.taylor) {
    for (int64_t i = 0; i < pieces; ++i) {
      s.coeffs[perPiece * i] = y[i];
      s.coeffs[perPiece * i + 1] = slope;
      for (int64_t m = 2; m < perPiece; ++m) s.coeffs[perPiece * i + m] = 0;
    }
  } else if (k.order > 0) {
    if (const DFStatus st = construct<T>(k.build, s.task)) return st;
  }
  r.assign(a.size(), T(0));
  return SplineApi<T>::Integrate(s.task, 0, (int64_t)a.size(), a.data(), DF_SITE_HINT_NONE, b.data(),
                                 DF_SITE_HINT_NONE, nullptr, nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, host_threads());
}

template <typename T>
class UniformRuns : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(UniformRuns, Precisions);

// Intervals holding no whole cell (inside one, across a point), one, two,
// many and all cells, and all of them and a part beyond each end, on grids
// near zero, negative and far from it, each scaled by 2^-20, 1 and 2^20.
// An integral's scale is its length times max |f| + |x| |f'|: the points
// given one by one and those the library forms lie within a rounding of
// |x| of each other, which moves a line's integral by |x| |f'| times its
// length and a constant's not at all.  Runs of whole cells add their terms
// in partial sums; beyond 16 cells each further 16 may cost a rounding
// more.
TYPED_TEST(UniformRuns, ConstantsAndLinesIntegrateToTheirExactValues) {
  using T = TypeParam;
  const Grid *grids = sizeof(T) == 8 ? kDoubleGrids : kFloatGrids;
  const size_t gridCount = sizeof(T) == 8 ? std::size(kDoubleGrids) : std::size(kFloatGrids);
  const Line lines[] = {{20, 0}, {100, 0.25}};
  const double kUnits = 4;
  for (size_t gi = 0; gi < gridCount; ++gi) {
    for (const double scale : {0x1p-20, 1.0, 0x1p20}) {
      const Grid &grid = grids[gi];
      const Quad x0 = (Quad)(T)(grid.x0 * scale), x1 = (Quad)(T)(grid.x1 * scale);
      const int64_t nx = grid.nx, cells = nx - 1;
      const Quad H = (x1 - x0) / cells;
      std::vector<T> points((size_t)nx);
      for (int64_t j = 0; j < nx; ++j) points[j] = j == cells ? (T)x1 : (T)(x0 + H * j);
      // The intervals in cells from x0 (the last two end at the partition's
      // ends or beyond them), and the whole cells each holds.
      const double at[][2] = {{2.3, 2.8}, {1.6, 2.4},   {0.5, 2.25},           {1.5, 4.25},
                              {0.5, cells - 0.75}, {0, (double)cells}, {-0.5, cells + 0.25}};
      std::vector<T> a, b;
      std::vector<double> whole;
      for (const auto &e : at) {
        a.push_back(e[0] == 0 ? (T)x0 : (T)(x0 + H * (Quad)e[0]));
        b.push_back(e[1] == cells ? (T)x1 : (T)(x0 + H * (Quad)e[1]));
        whole.push_back(std::max(0.0, std::ceil(e[1]) - std::floor(e[0]) - 2));
      }
      if (grid.x0 == 1.7e9 && scale == 1) a.push_back((T)(1.7e9 + 100.5)), b.push_back((T)(1.7e9 + 2000.25)), whole.push_back(4);
      const double magnitude = (double)std::max(std::fabs((double)x0), std::fabs((double)x1));
      for (const Line &line : lines) {
        for (const Kind &k : kKinds) {
          if (k.constantOnly && line.d != 0) continue;
          const std::string what = std::string(k.name) + " through " + std::to_string(line.c) + " + " +
                                   std::to_string(line.d) + " j on " + std::to_string(nx) + " points of [" +
                                   std::to_string((double)x0) + ", " + std::to_string((double)x1) + "]";
          std::vector<T> ru, rg;
          const DFStatus su = integrals<T>(k, points, line, (double)H, true, a, b, ru);
          const DFStatus sg = integrals<T>(k, points, line, (double)H, false, a, b, rg);
          if (grid.coarse && k.build == SplineKind::QuadraticMid) {
            EXPECT_EQ(su, DF_ERR_NULL_IC) << what;
            EXPECT_EQ(sg, DF_ERR_NULL_IC) << what;
            continue;
          }
          ASSERT_EQ(su, 0) << what;
          ASSERT_EQ(sg, 0) << what;
          const Quad d = (Quad)line.d / H;
          for (size_t i = 0; i < a.size(); ++i) {
            const Quad lo = (Quad)a[i] - x0, hi = (Quad)b[i] - x0;
            const Quad want = (Quad)line.c * (hi - lo) + d * (hi * hi - lo * lo) / 2;
            const double size = std::fabs(line.c) + std::fabs(line.d) * (double)(hi / H) + std::fabs(line.d);
            const double bound = kUnits * (1 + whole[i] / 16) * kEps<T> * (double)(hi - lo) *
                                 (size + magnitude * (double)(d < 0 ? -d : d));
            const double eu = (double)((Quad)ru[i] - want), eg = (double)((Quad)rg[i] - want);
            EXPECT_LE(std::fabs(eu), bound) << what << ", uniform, over [" << a[i] << ", " << b[i] << "]: " << ru[i]
                                            << " for " << (double)want;
            EXPECT_LE(std::fabs(eg), bound) << what << ", given points, over [" << a[i] << ", " << b[i]
                                            << "]: " << rg[i] << " for " << (double)want;
            EXPECT_LE(std::fabs((double)ru[i] - (double)rg[i]), bound)
                << what << ", uniform against given points, over [" << a[i] << ", " << b[i] << "]";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace cvn::test::df
