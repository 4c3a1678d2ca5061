// Quadratic construction: knots at the points against exact rationals and
// the midpoint recurrence, knots between the points against SciPy's
// make_interp_spline, the export's statuses and their order, the knot tests,
// layouts agreeing, the solver calls and injected failures.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "cvn_xel.h"
#include "spline_support.h"
#include "support/host_hooks.h"

namespace cvn::test::df {
namespace {

const int64_t kBcTypes[7] = {1, 2, 12, 36, 24, 48, 64};

// Knot k of those spread evenly from `first` by `step`, as the linked build
// forms it: one fused operation in the AVX2 build, two roundings in the
// compatible one.
template <typename T>
T spread_knot(int64_t k, T step, T first) {
  static const bool fused = dll_cpu_version() == 7;
  return fused ? std::fma((T)k, step, first) : (T)k * step + first;
}

template <typename T>
class QuadraticSpline : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(QuadraticSpline, Precisions);

// A quadratic task of `type`: n points (the two ends when uniform), ny
// functions, coefficient arrays of `perFunction` values marked.
template <typename T>
std::unique_ptr<Spline<T>> quadratic(int64_t type, const std::vector<T> &x, int64_t n, const std::vector<T> &y,
                                     int64_t ny, int64_t bcType, std::vector<T> bc, int64_t icType = 0,
                                     std::vector<T> ic = {}, int64_t xHint = 0, int64_t yHint = DF_STORAGE_ROWS) {
  auto s = std::make_unique<Spline<T>>(x, n, y, ny, xHint, yHint);
  // The spline edit takes no conditions type without conditions: the type
  // of midpoint knots is set on its own.
  const int64_t givenType = ic.empty() ? 0 : icType;
  EXPECT_EQ(s->set(DF_ORDER_QUADRATIC, type, bcType, std::move(bc), givenType, std::move(ic), 3 * (type == 1 ? n : n - 1)),
            0);
  if (givenType != icType) {
    EXPECT_EQ(cvn_df_kernel_iEditVal(s->task, DF_PARAM_IC_TYPE, icType), 0);
  }
  return s;
}

template <typename T>
bool marked(const T *c, int64_t count) {
  return std::all_of(c, c + count, [](T v) { return v == (T)-777; });
}

// Values stored one row per function, in the layout yHint.
template <typename T>
std::vector<T> laid_out(const std::vector<T> &rows, int64_t n, int64_t ny, int64_t yHint) {
  if (yHint != DF_STORAGE_COLS) return rows;
  std::vector<T> cols(rows.size());
  for (int64_t j = 0; j < ny; ++j)
    for (int64_t i = 0; i < n; ++i) cols[i * ny + j] = rows[j * n + i];
  return cols;
}

// ---------------------------------------------------------------------------
// Knots at the points
// ---------------------------------------------------------------------------

// y = t^2 with the first midpoint's value gives m_1 = 2.25 exactly and the
// parabola in every cell; a straight line with the first midpoint on it
// stays straight.
TYPED_TEST(QuadraticSpline, PointKnotsWorked) {
  using T = TypeParam;
  for (bool uniform : {false, true}) {
    const int64_t xHint = uniform ? DF_PARTITION_HINT_UNIFORM : 0;
    auto square = quadratic<T>(0, uniform ? std::vector<T>{0, 2} : std::vector<T>{0, 1, 2}, 3, {0, 1, 4}, 1, 128,
                               {(T)0.25}, 0, {}, xHint);
    ASSERT_EQ(SplineApi<T>::Quadratic(square->task, 0, 0, host_threads()), 0);
    EXPECT_EQ(square->coeffs, (std::vector<T>{0, 0, 1, 1, 2, 1})) << uniform;
    // y = 1 + 2 t on the points, the first midpoint's value on the line.
    const std::vector<double> px = uniform ? expanded(-1, 3, 4) : std::vector<double>{-1, 0, 0.5, 3};
    std::vector<T> y;
    for (double t : px) y.push_back((T)(1 + 2 * t));
    auto line = quadratic<T>(0, uniform ? std::vector<T>{-1, 3} : std::vector<T>{-1, 0, 0.5, 3}, 4, y, 1, 128,
                             {(T)(1 + (px[0] + px[1]))}, 0, {}, xHint);
    ASSERT_EQ(SplineApi<T>::Quadratic(line->task, 0, 0, host_threads()), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(line->coeffs[3 * i + 1], 2, 16 * kEps<T>) << uniform << " cell " << i;
      EXPECT_NEAR(line->coeffs[3 * i + 2], 0, 16 * kEps<T>) << uniform << " cell " << i;
    }
  }
}

// Random data on two to 24 points, both partitions, both layouts and several
// functions, against the cells' conditions in exact rationals.
TYPED_TEST(QuadraticSpline, PointKnotsExactRationals) {
  using T = TypeParam;
  std::mt19937_64 rng(41);
  struct Case {
    int64_t n, ny, yHint;
    bool uniform;
  } cases[] = {{2, 1, DF_STORAGE_ROWS, false}, {3, 2, DF_STORAGE_COLS, true}, {9, 3, DF_STORAGE_COLS, false},
               {24, 1, DF_STORAGE_ROWS, true}, {24, 2, DF_STORAGE_ROWS, false}};
  std::vector<Job> jobs;
  std::vector<std::unique_ptr<Spline<T>>> splines;
  std::vector<std::vector<double>> points;
  for (const Case &c : cases) {
    const std::vector<T> x = c.uniform ? std::vector<T>{(T)-1, (T)(-1 + 0.5 * (c.n - 1))} : partition<T>(c.n, rng);
    const std::vector<T> rows = randoms<T>((size_t)(c.n * c.ny), rng, -2, 2);
    const T start = randoms<T>(1, rng, -2, 2)[0];
    splines.push_back(quadratic<T>(0, x, c.n, laid_out(rows, c.n, c.ny, c.yHint), c.ny, 128, {start}, 0, {},
                                   c.uniform ? DF_PARTITION_HINT_UNIFORM : 0, c.yHint));
    points.push_back(c.uniform ? expanded(x[0], x[1], c.n) : widen(x));
    for (int64_t j = 0; j < c.ny; ++j)
      jobs.push_back(Job{"quadratic", {}}("x", points.back())(
          "y", std::vector<double>(rows.begin() + j * c.n, rows.begin() + (j + 1) * c.n))("bc", {(double)start}));
  }
  const auto answers = reference(jobs);
  ASSERT_EQ(answers.size(), jobs.size()) << "the reference did not run";
  size_t job = 0;
  for (size_t k = 0; k < splines.size(); ++k) {
    Spline<T> &s = *splines[k];
    ASSERT_EQ(SplineApi<T>::Quadratic(s.task, 0, 7, host_threads()), 0);
    for (int64_t j = 0; j < s.ny; ++j)
      expect_cells(s.function(j, 3 * (s.nx - 1)), answers[job++].at("coeffs"), points[k], 16 * (double)s.nx,
                   "n " + std::to_string(s.nx), 3);
  }
}

// The midpoint values live on the stack up to 4094 points and come from the
// host from 4095 on; a failed allocation writes nothing.
TYPED_TEST(QuadraticSpline, PointKnotsWorkVector) {
  using T = TypeParam;
  std::mt19937_64 rng(43);
  for (int64_t n : {4094, 4095}) {
    auto s = quadratic<T>(0, partition<T>(n, rng), n, randoms<T>(n, rng), 1, 128, {0});
    const int64_t live = cvn_core_test_live_allocations();
    {
      FailAllocation fail(1);
      EXPECT_EQ(SplineApi<T>::Quadratic(s->task, 0, 0, host_threads()), n > 4094 ? DF_ERR_MEM_ALLOC : 0) << n;
    }
    EXPECT_EQ(marked(s->coeffs.data(), (int64_t)s->coeffs.size()), n > 4094) << n;
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
  }
}

// ---------------------------------------------------------------------------
// Knots between the points
// ---------------------------------------------------------------------------

// Every code, knots listed, at the midpoints or spread evenly, on both
// partitions, against SciPy's quadratic B-spline on the same knots: the
// value, slope and half the second derivative at every point, within 16
// (double) or 64 (single, against the double spline of the same data)
// units of the last place of each piece's terms.
TYPED_TEST(QuadraticSpline, MidKnotsMatchSciPy) {
  using T = TypeParam;
  std::mt19937_64 rng(47);
  struct Case {
    int64_t n;
    bool uniform;
    int mode;  // 0 listed, 1 midpoints, 2 spread evenly
  };
  std::vector<Case> cases;
  for (int mode = 0; mode < 3; ++mode)
    for (int64_t n : {3, 9, 17}) cases.push_back({n, n != 9, mode});
  std::vector<Job> jobs;
  std::vector<std::unique_ptr<Spline<T>>> splines;
  std::vector<std::vector<double>> points;
  for (const Case &c : cases)
    for (int code = 2; code <= 5; ++code) {
      // Uniform steps of 1/8 or 1 keep the formed points exact; a general
      // partition near the integers keeps evenly spread knots inside their
      // intervals.
      std::vector<T> x = c.uniform ? std::vector<T>{(T)-1, (T)1} : randoms<T>(c.n, rng, -0.1, 0.1);
      if (!c.uniform)
        for (int64_t i = 0; i < c.n; ++i) x[i] += (T)i;
      const std::vector<double> px = c.uniform ? expanded(-1, 1, c.n) : widen(x);
      std::vector<double> knots(c.n - 1);
      std::vector<T> ic;
      if (c.mode == 0) {
        ic.push_back(x[0]);
        std::uniform_real_distribution<double> u(0.2, 0.8);
        for (int64_t i = 1; i < c.n; ++i) ic.push_back((T)(px[i - 1] + u(rng) * (px[i] - px[i - 1])));
        ic.push_back(x[c.uniform ? 1 : c.n - 1]);
        for (int64_t i = 1; i < c.n; ++i) knots[i - 1] = ic[i];
      } else if (c.mode == 1) {
        for (int64_t i = 1; i < c.n; ++i) knots[i - 1] = (T)(0.5 * (px[i - 1] + px[i]));
      } else {  // the knots as the driver spreads them
        ic = {(T)(0.6 * px[0] + 0.4 * px[1]), (T)(0.3 * px[c.n - 2] + 0.7 * px[c.n - 1])};
        const T g = (ic[1] - ic[0]) / (T)(c.n - 2);
        for (int64_t i = 1; i < c.n; ++i)
          knots[i - 1] = spread_knot(i - 1, g, ic[0]);
      }
      const std::vector<T> y = randoms<T>((size_t)c.n, rng, -2, 2), bc = randoms<T>(2, rng, -3, 3);
      splines.push_back(quadratic<T>(1, x, c.n, y, 1, kBcTypes[code], bc,
                                     DF_IC_QUAD_KNOTS | (c.mode == 2 ? DF_IC_QUAD_UNIFORM_KNOTS : 0), ic,
                                     c.uniform ? DF_PARTITION_HINT_UNIFORM : 0));
      points.push_back(px);
      jobs.push_back(Job{"bspline2", {}}("x", px)("y", widen(y))("knots", knots)("code", {(double)code})(
          "bc", widen(bc)));
    }
  const auto answers = reference(jobs);
  ASSERT_EQ(answers.size(), jobs.size()) << "SciPy did not run";
  for (size_t k = 0; k < splines.size(); ++k) {
    Spline<T> &s = *splines[k];
    const Case &c = cases[k / 4];
    ASSERT_EQ(SplineApi<T>::Quadratic(s.task, 0, 0, host_threads()), 0) << k;
    // Each piece against its reference, the terms seen over its point's
    // wider neighbouring interval.
    const std::vector<double> &px = points[k], &want = answers[k].at("coeffs");
    for (int64_t i = 0; i < s.nx; ++i) {
      const double h = std::max(i > 0 ? px[i] - px[i - 1] : 0, i + 1 < s.nx ? px[i + 1] - px[i] : 0);
      for (int q = 0; q < 3; ++q) {
        double scale = 0;
        for (int r = 0; r < 3; ++r) scale = std::max(scale, std::fabs(want[3 * i + r]) * std::pow(h, r - q));
        EXPECT_TRUE(close_to(s.coeffs[3 * i + q], want[3 * i + q], scale, sizeof(T) == 8 ? 16 : 64, kEps<T>))
            << "n " << c.n << " mode " << c.mode << " uniform " << c.uniform << " code " << 2 + k % 4 << " piece "
            << i << " c" << q;
      }
    }
  }
}

// Rows, separate arrays and a point-major matrix give the same bits; knots
// spread evenly give the bits of the same knots listed; no knots give the
// midpoints in both knot modes.
TYPED_TEST(QuadraticSpline, MidKnotsLayoutsAgree) {
  using T = TypeParam;
  std::mt19937_64 rng(53);
  const int64_t n = 11, ny = 3;
  for (bool uniform : {false, true})
    for (int code = 2; code <= 5; ++code) {
      // Points within 0.1 of the integers, so that evenly spread knots stay
      // inside their intervals.
      std::vector<T> x = uniform ? std::vector<T>{(T)0.5, (T)3} : randoms<T>(n, rng, -0.1, 0.1);
      if (!uniform)
        for (int64_t i = 0; i < n; ++i) x[i] += (T)i;
      const std::vector<T> rows = randoms<T>(n * ny, rng), bc = randoms<T>(2, rng);
      const int64_t xHint = uniform ? DF_PARTITION_HINT_UNIFORM : 0, icType = DF_IC_QUAD_KNOTS;
      auto make = [&](int64_t yHint, int64_t ic_type, std::vector<T> ic) {
        return quadratic<T>(1, x, n, laid_out(rows, n, ny, yHint), ny, kBcTypes[code], bc, ic_type, std::move(ic),
                            xHint, yHint);
      };
      auto r = make(DF_STORAGE_ROWS, icType, {}), c = make(DF_STORAGE_COLS, icType, {});
      auto sep = make(DF_STORAGE_SEPARATE, icType, {});
      auto spread = make(DF_STORAGE_ROWS, icType | DF_IC_QUAD_UNIFORM_KNOTS, {});
      for (int64_t j = 1; j < ny; ++j)
        ASSERT_EQ(SplineApi<T>::EditIdxPtr(sep->task, DF_PARAM_FUNCTIONS, j, sep->y.data() + j * n), 0);
      for (auto *s : {r.get(), c.get(), sep.get(), spread.get()})
        ASSERT_EQ(SplineApi<T>::Quadratic(s->task, 0, 0, host_threads()), 0);
      EXPECT_EQ(r->coeffs, c->coeffs) << code;
      EXPECT_EQ(r->coeffs, sep->coeffs) << code;
      EXPECT_EQ(r->coeffs, spread->coeffs) << code;
      if (uniform) continue;  // listed end knots are compared within a tolerance there
      // The knots of the spread mode, formed as the driver forms them, listed.
      const T first = (T)(0.7 * x[0] + 0.3 * x[1]), last = (T)(0.5 * x[n - 2] + 0.5 * x[n - 1]);
      const T g = (last - first) / (T)(n - 2);
      std::vector<T> list = {x[0]};
      for (int64_t i = 1; i < n; ++i) {
        list.push_back(spread_knot(i - 1, g, first));
      }
      list.push_back(x[n - 1]);
      auto even = make(DF_STORAGE_ROWS, icType | DF_IC_QUAD_UNIFORM_KNOTS, {first, last});
      auto listed = make(DF_STORAGE_ROWS, icType, list);
      ASSERT_EQ(SplineApi<T>::Quadratic(even->task, 0, 0, host_threads()), 0);
      ASSERT_EQ(SplineApi<T>::Quadratic(listed->task, 0, 0, host_threads()), 0);
      EXPECT_EQ(even->coeffs, listed->coeffs) << code;
    }
}

// The knot tests: listed ends equal to the partition's (within 2^-40, single
// precision 2^-12, on a uniform partition); the first and last of spread
// knots strictly inside it; every interior knot, the last one included,
// strictly between its points; a NaN knot refused.  A refusal writes
// nothing and leaves nothing allocated.
TYPED_TEST(QuadraticSpline, Knots) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN(), tol = sizeof(T) == 8 ? (T)0x1p-40 : (T)0x1p-12;
  const int64_t n = 5;
  const std::vector<T> x = {0, 1, 2, 3, 4}, ends = {0, 4};  // uniform: the same points
  const std::vector<T> good = {0, 0.5, 1.5, 2.5, 3.5, 4};
  auto with = [&](std::vector<T> k, int at, T v) {
    k[at] = v;
    return k;
  };
  struct Case {
    bool uniform, spread;
    std::vector<T> ic;
    bool ok;
  } cases[] = {
      {false, false, good, true},
      {false, false, with(good, 0, std::nextafter((T)0, (T)1)), false},
      {false, false, with(good, 5, std::nextafter((T)4, (T)5)), false},
      {false, false, with(good, 0, nan), false},
      {false, false, with(good, 1, 0), false},
      {false, false, with(good, 1, 1), false},
      {false, false, with(good, 4, 3), false},   // the last interior knot: its left point
      {false, false, with(good, 4, 4), false},   // and its right one
      {false, false, with(good, 2, nan), false},
      {false, false, with(good, 4, nan), false},
      {true, false, with(good, 0, tol), true},
      {true, false, with(good, 5, 4 + tol), true},
      {true, false, with(good, 0, sizeof(T) == 8 ? (T)0x1p-41 : (T)0x1p-13), true},
      {true, false, with(good, 0, sizeof(T) == 8 ? (T)0x1p-39 : (T)0x1p-11), false},
      {true, false, with(good, 5, sizeof(T) == 8 ? 4 - (T)0x1p-39 : 4 - (T)0x1p-11), false},
      {true, false, with(good, 0, nan), false},
      {true, false, with(good, 5, nan), false},
      {true, false, with(good, 4, 4), false},
      {false, true, {0.5, 3.5}, true},
      {false, true, {std::nextafter((T)0, (T)1), 3.5}, true},
      {false, true, {0.8, 2.9}, false},  // the last knot below its interval
      {false, true, {0, 3.5}, false},
      {false, true, {0.5, 4}, false},
      {false, true, {nan, 3.5}, false},
      {false, true, {0.5, nan}, false},
      {false, true, {2, 2}, false},
      {false, true, {3.5, 0.5}, false},
      {true, true, {0.5, 3.5}, true},
      {true, true, {0.5, 4}, false},
  };
  for (const Case &c : cases) {
    const int64_t icType = DF_IC_QUAD_KNOTS | (c.spread ? DF_IC_QUAD_UNIFORM_KNOTS : 0);
    auto s = quadratic<T>(1, c.uniform ? ends : x, n, {1, 2, 0, 2, 1, 3, 1, 0, 1, 2}, 2, 48, {0, 0}, icType, c.ic,
                          c.uniform ? DF_PARTITION_HINT_UNIFORM : 0);
    const int64_t live = cvn_core_test_live_allocations();
    const DFStatus st = SplineApi<T>::Quadratic(s->task, 0, 0, host_threads());
    std::string knots;
    for (T v : c.ic) knots += std::to_string(v) + " ";
    EXPECT_EQ(st, c.ok ? 0 : DF_ERR_NULL_IC) << "uniform " << c.uniform << " spread " << c.spread << " " << knots;
    EXPECT_EQ(marked(s->coeffs.data(), (int64_t)s->coeffs.size()), !c.ok) << knots;
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
  }
}

// Knots listed as a program writes them for a uniform partition given by its
// ends: x[0], the midpoints of its own points x[0] + i ((x[1] - x[0]) /
// (nx - 1)), and x[1] itself.  On partitions with price-like ends (-U(0,
// 1000) rounded to 0.001, and 1234.567 k), 3 to 40 points, scaled by powers
// of two and shifted far from zero, they construct as the same knots on the
// same points given one by one do, with coefficients alike to the rounding
// of the points.  End knots within the rounding bound of the partition's
// points, min(max(t, r |x|), h / 4), pass on either side, the bound
// included; the next value past it is refused.
TYPED_TEST(QuadraticSpline, ListedKnotsOnUniformPartitions) {
  using T = TypeParam;
  constexpr bool single = sizeof(T) == 4;
  const double t = single ? 0x1p-12 : 0x1p-40, r = single ? 0x1p-20 : 0x1p-49;
  const std::vector<double> scales = single ? std::vector<double>{0x1p-60, 1, 0x1p40}
                                            : std::vector<double>{0x1p-500, 0x1p-20, 1, 0x1p30, 0x1p600};
  const std::vector<double> offsets =
      single ? std::vector<double>{0, 1e3, -4e4, 1e6} : std::vector<double>{0, 1e6, -3e9, 1e12};
  std::mt19937_64 rng(97);
  std::uniform_real_distribution<double> lower(0, 1000);
  std::uniform_int_distribution<int64_t> multiple(1, 60), size(3, 40);
  const auto build = [](const std::vector<T> &x, int64_t n, const std::vector<T> &y, const std::vector<T> &bc,
                        const std::vector<T> &knots, int64_t xHint) {
    auto s = quadratic<T>(1, x, n, y, 1, DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER, bc, DF_IC_QUAD_KNOTS, knots,
                          xHint);
    s->status = SplineApi<T>::Quadratic(s->task, 0, 0, host_threads());
    return s;
  };
  int checkedEnds = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const double a = -std::round(lower(rng) * 1000) / 1000, b = 1234.567 * (double)multiple(rng);
    const int64_t n = size(rng);
    const std::vector<T> y = randoms<T>((size_t)n, rng);
    for (double scale : scales)
      for (double offset : offsets) {
        if (scale != 1 && offset != 0) continue;  // scaled, or shifted
        const T x0 = (T)(a * scale + offset), x1 = (T)(b * scale + offset);
        const double h = ((double)x1 - (double)x0) / (double)(n - 1);
        const double magnitude = std::max(std::fabs((double)x0), std::fabs((double)x1));
        const T step = (x1 - x0) / (T)(n - 1);
        std::vector<T> points(n), knots(n + 1);
        for (int64_t i = 0; i < n; ++i) points[i] = i == n - 1 ? x1 : x0 + (T)i * step;
        knots[0] = x0, knots[n] = x1;
        for (int64_t i = 1; i < n; ++i) knots[i] = (points[i - 1] + points[i]) / 2;
        const std::vector<T> bc = {(T)(0.5 / h), (T)(-0.25 / h)};
        char what[96];
        std::snprintf(what, sizeof what, "%d points of [%.17g, %.17g]", (int)n, (double)x0, (double)x1);
        auto uniform = build({x0, x1}, n, y, bc, knots, DF_PARTITION_HINT_UNIFORM);
        auto given = build(points, n, y, bc, knots, 0);
        ASSERT_EQ(given->status, 0) << what;
        ASSERT_EQ(uniform->status, given->status) << what;
        // Coefficient k of the pieces is of the size of y / h^k; the two
        // sets of points differ by a few units of rounding of |x|, a
        // relative change of u |x| / h in the widths.
        const double change = kEps<T> * (magnitude / h + 1);
        for (int k = 0; k < 3; ++k) {
          double size = 0;
          for (int64_t i = 0; i < n; ++i) size = std::max(size, std::fabs((double)given->coeffs[3 * i + k]));
          for (int64_t i = 0; i < n; ++i) {
            const double d = std::fabs((double)uniform->coeffs[3 * i + k] - (double)given->coeffs[3 * i + k]);
            EXPECT_LE(d, 64 * change * size) << what << " piece " << i << " c" << k;
          }
        }
        // The end knots at and just past the bound, where it is the
        // rounding term (the quarter cell far beyond it).
        const double bound = std::max(t, r * magnitude);
        if (trial % 30 != 0 || !(bound < h / 64)) continue;
        for (int end : {0, 1})
          for (int side : {-1, 1}) {
            const T at = end ? x1 : x0, dir = side * std::numeric_limits<T>::infinity();
            // The last value within the bound on this side: v - at is
            // exact, the two being so close.
            const auto distance = [at](T v) { return std::fabs((long double)v - (long double)at); };
            T v = (T)((double)at + side * bound);
            while (distance(v) > bound) v = std::nextafter(v, at);
            while (distance(std::nextafter(v, dir)) <= bound) v = std::nextafter(v, dir);
            // At the bound, just past it, and clearly outside.
            const T tried[3] = {v, std::nextafter(v, dir), (T)((double)at + side * 4 * bound)};
            for (int i = 0; i < 3; ++i) {
              std::vector<T> k = knots;
              k[end ? n : 0] = tried[i];
              EXPECT_EQ(build({x0, x1}, n, y, bc, k, DF_PARTITION_HINT_UNIFORM)->status, i ? DF_ERR_NULL_IC : 0)
                  << what << (end ? ", ic[nx] " : ", ic[0] ") << (i ? "past" : "at") << " the bound "
                  << (side > 0 ? "right" : "left");
            }
            ++checkedEnds;
          }
      }
  }
  EXPECT_GT(checkedEnds, 0);
}

// Midpoint knots (ic NULL) on six points 1e6 + j w units of rounding apart,
// given one by one and as the two ends of a uniform partition, through
// y = 100 + 0.25 j with zero slopes at both ends.  Cells one unit wide have
// no value between their points, their midpoints round onto a point: the
// construction refuses them and writes nothing.  Two units wide, the
// midpoints are exact and the spline is finite: it takes y at every point
// and its integral lies between the length times the least and the
// largest value of the pieces.
TYPED_TEST(QuadraticSpline, MidpointsOnCellsOneUnitWide) {
  using T = TypeParam;
  const T base = (T)1e6, unit = std::nextafter(base, (T)2e6) - base;  // 2^-33, float 0.0625
  for (const int w : {1, 2}) {
    for (const bool uniform : {false, true}) {
      std::vector<T> x(6), y(6);
      for (int j = 0; j < 6; ++j) x[j] = base + (T)(j * w) * unit, y[j] = (T)(100 + 0.25 * j);
      Spline<T> s(uniform ? std::vector<T>{x[0], x[5]} : x, 6, y, 1,
                  uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE);
      ASSERT_EQ(s.set(DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS, DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER,
                      {0, 0}, DF_IC_NONE, {}, 18),
                0);
      ASSERT_EQ(cvn_df_kernel_iEditVal(s.task, DF_PARAM_IC_TYPE, DF_IC_QUAD_KNOTS), 0);
      const std::string what = std::to_string(w) + (uniform ? " units, uniform" : " units, given points");
      const DFStatus st = construct<T>(SplineKind::QuadraticMid, s.task);
      if (w == 1) {
        EXPECT_EQ(st, DF_ERR_NULL_IC) << what;
        EXPECT_TRUE(std::all_of(s.coeffs.begin(), s.coeffs.end(), [](T v) { return v == (T)-777; })) << what;
        continue;
      }
      ASSERT_EQ(st, 0) << what;
      EXPECT_TRUE(std::all_of(s.coeffs.begin(), s.coeffs.end(), [](T v) { return std::isfinite(v); })) << what;
      std::vector<T> r(6);
      ASSERT_EQ(SplineApi<T>::Interpolate(s.task, DF_CALC_VALUES, 0, 6, x.data(), 0, 0, nullptr, nullptr, r.data(),
                                          DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, host_threads()),
                0);
      for (int j = 0; j < 6; ++j) EXPECT_EQ(r[j], y[j]) << what << ", point " << j;
      T v;
      ASSERT_EQ(SplineApi<T>::Integrate(s.task, 0, 1, &x[0], 0, &x[5], 0, nullptr, nullptr, &v, DF_STORAGE_ROWS,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        host_threads()),
                0);
      const double length = (double)x[5] - (double)x[0];
      EXPECT_TRUE(v >= 99 * length && v <= 102 * length) << what << ": " << v;
    }
  }
}

// One factor-and-solve call per function, of order n - 2, n - 1 or n by the
// code; a solver reporting failure ends the call with that function and the
// ones after it unwritten; no work area, nothing written.  Knots at the
// points solve nothing.
TYPED_TEST(QuadraticSpline, SolverCallsAndFailures) {
  using T = TypeParam;
  std::mt19937_64 rng(59);
  const int64_t n = 8, ny = 4;
  const std::vector<T> x = partition<T>(n, rng), y = randoms<T>(n * ny, rng);
  for (int code = 2; code <= 5; ++code) {
    const int64_t m = code == 2 ? n - 2 : code == 5 ? n : n - 1;
    auto s = quadratic<T>(1, x, n, y, ny, kBcTypes[code], {1, -1}, DF_IC_QUAD_KNOTS);
    {
      SolverRecorder recorder;
      ASSERT_EQ(SplineApi<T>::Quadratic(s->task, 0, 0, host_threads()), 0);
      EXPECT_EQ(recorder.calls(), std::vector<SolverRecorder::Call>(ny, {'b', m, 1})) << code;
    }
    const std::vector<T> clean = s->coeffs;
    s->coeffs.assign(s->coeffs.size(), (T)-777);
    {
      SolverRecorder failing({3});
      EXPECT_EQ(SplineApi<T>::Quadratic(s->task, 0, 0, host_threads()), DF_ERR_TRIDIAG_SOLVE) << code;
    }
    EXPECT_TRUE(std::equal(s->coeffs.begin(), s->coeffs.begin() + 6 * n, clean.begin())) << code;
    EXPECT_TRUE(marked(s->coeffs.data() + 6 * n, 6 * n)) << code;
    s->coeffs.assign(s->coeffs.size(), (T)-777);
    const int64_t live = cvn_core_test_live_allocations();
    {
      FailAllocation fail(1);
      EXPECT_EQ(SplineApi<T>::Quadratic(s->task, 0, 0, host_threads()), DF_ERR_MEM_ALLOC) << code;
    }
    EXPECT_TRUE(marked(s->coeffs.data(), (int64_t)s->coeffs.size())) << code;
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
  }
  auto point = quadratic<T>(0, x, n, y, ny, 128, {0});
  SolverRecorder recorder;
  ASSERT_EQ(SplineApi<T>::Quadratic(point->task, 0, 0, host_threads()), 0);
  EXPECT_TRUE(recorder.calls().empty());
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

// The export's checks in their order, and what it refuses beyond them (two
// points with knots between them, no functions, no coefficient storage);
// nothing is written on a refusal.
TYPED_TEST(QuadraticSpline, Statuses) {
  using T = TypeParam;
  struct Case {
    int64_t nx, yHint, type, icType, bcType;
    bool bc, functions, coeffs;
    DFStatus want;
  } cases[] = {
      {4, 64, 7, 0, 0, false, true, true, DF_ERR_FUNCTION_HINT},  // the hint first
      {4, 16, 0, 0, 0, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 0, 0, 136, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 0, 8, 128, false, true, true, DF_ERR_NULL_BC},
      {4, 16, 0, 99, 128, true, true, true, 0},                   // the ic type is not read
      {2, 16, 0, 0, 128, true, true, true, 0},
      {4, 16, 1, 0, 99, true, true, true, DF_ERR_IC_TYPE},        // before the bc type
      {4, 16, 1, 4, 12, true, true, true, DF_ERR_IC_TYPE},
      {4, 16, 1, 8, 1, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 1, 8, 2, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 1, 8, 64, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 1, 8, 128, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 1, 8, 12, false, true, true, DF_ERR_NULL_BC},
      {4, 32, 1, 12, 48, true, true, true, 0},
      {2, 16, 1, 8, 12, true, true, true, DF_ERR_PARTITION_SIZE},
      {2, 16, 1, 12, 48, true, true, true, DF_ERR_PARTITION_SIZE},
      {4, 16, 2, 8, 12, true, true, true, DF_ERR_METHOD},
      {4, 16, -1, 8, 12, true, true, true, DF_ERR_METHOD},
      {4, 32, 1, 8, 12, true, false, true, DF_ERR_FUNCTION_COUNT},
      {4, 32, 0, 8, 128, true, false, true, DF_ERR_FUNCTION_COUNT},
      {4, 16, 1, 8, 12, true, true, false, DF_ERR_NULL_COEFFS},
  };
  for (const Case &c : cases) {
    std::vector<T> x = {0, 1, 2, 3}, y = {1, 2, 3, 1}, bc = {0, 0}, coeffs(12, (T)-777);
    DFTask1D *task = nullptr;
    ASSERT_EQ(SplineApi<T>::New(&task, c.nx, x.data(), 0, c.functions ? 1 : 0, c.functions ? y.data() : nullptr,
                                c.yHint == DF_STORAGE_COLS ? c.yHint : 0, 0),
              0);
    task->order = DF_ORDER_QUADRATIC;
    task->type = c.type;
    if (c.functions && c.coeffs) {
      ASSERT_EQ(SplineApi<T>::EditPtr(task, DF_PARAM_COEFFS, coeffs.data()), 0);
    }
    task->icType = c.icType;
    task->bcType = c.bcType;
    task->bc = c.bc ? bc.data() : nullptr;
    task->yHint = c.yHint;
    const int64_t live = cvn_core_test_live_allocations();
    EXPECT_EQ(SplineApi<T>::Quadratic(task, 0, 5, host_threads()), c.want)
        << "nx " << c.nx << " hint " << c.yHint << " type " << c.type << " ic " << c.icType << " bc " << c.bcType;
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
    if (c.want != 0) {
      EXPECT_TRUE(marked(coeffs.data(), 12));
    }
    cvn_df_kernel_DeleteTask(&task);
  }
}

}  // namespace
}  // namespace cvn::test::df
