// Construction of default cubic and linear splines: coefficients against
// exact rationals and SciPy's CubicSpline, the statuses and their order,
// layouts, periodic ends, and the linear spline's blocks on the host's
// threads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "spline_support.h"
#include "support/host_hooks.h"

namespace cvn::test::df {
namespace {

constexpr bool kAvx2 = CVN_XEL_AVX2;
const int64_t kBcTypes[7] = {1, 2, 12, 36, 24, 48, 64};

template <typename T>
class DefaultCubic : public testing::Test {};
template <typename T>
class LinearSpline : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(DefaultCubic, Precisions);
TYPED_TEST_SUITE(LinearSpline, Precisions);

// ---------------------------------------------------------------------------
// Default cubic: values
// ---------------------------------------------------------------------------

// The worked case x = 0 ... 3, y = (0, 1, 0, 0), s = (1, -1), bc = (1/2, -1/2).
TYPED_TEST(DefaultCubic, WorkedCaseOfEveryCode) {
  using T = TypeParam;
  // Cells 0 and 2 (cell 1 is (1, -7/6, 1/2, -1/3) under every code), in
  // twelfths.
  const double table[7][8] = {
      {0, -2, 18, -4, 0, 10, -6, -4}, {0, 10, 0, 2, 0, 4, -6, 2},  {0, 6, 6, 0, 0, 6, -6, 0},
      {0, 6, 6, 0, 0, 5, -6, 1},      {0, 8, 3, 1, 0, 6, -6, 0},   {0, 8, 3, 1, 0, 5, -6, 1},
      {0, 8, 3, 1, 0, 3, -6, 3}};
  for (int code = 0; code < 7; ++code) {
    Spline<T> s({0, 1, 2, 3}, 4, {0, 1, 0, 0}, 1);
    ASSERT_EQ(s.set(DF_ORDER_CUBIC, DF_TYPE_DEFAULT, kBcTypes[code], {0.5, -0.5}, DF_IC_SECOND_DER, {1, -1}, 12), 0);
    ASSERT_EQ(SplineApi<T>::DefaultCubic(s.task, 0, 0, host_threads()), 0) << code;
    std::vector<double> want(12);
    for (int k = 0; k < 4; ++k) {
      want[k] = table[code][k] / 12;
      want[8 + k] = table[code][4 + k] / 12;
    }
    const double middle[4] = {1, -7.0 / 6, 0.5, -1.0 / 3};
    std::copy(middle, middle + 4, want.begin() + 4);
    expect_cells(s.coeffs.data(), want, {0, 1, 2, 3}, 8, "code " + std::to_string(code));
  }
}

// Every code, small partitions (three points included: code 0 then gives
// both cells the constant second derivative s_1), general and uniform, both
// layouts and several functions, against the cells' conditions solved in
// exact rationals.
TYPED_TEST(DefaultCubic, ExactRationals) {
  using T = TypeParam;
  std::mt19937_64 rng(2024);
  struct Case {
    int64_t n, ny, yHint, xHint;
    int code;
  };
  std::vector<Case> cases;
  for (int code = 0; code < 7; ++code)
    for (int64_t n : {3, 4, 5, 9})
      cases.push_back({n, n == 5 ? 3 : 1, n == 4 || n == 9 ? DF_STORAGE_COLS : DF_STORAGE_ROWS,
                       n == 5 ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE, code});
  std::vector<Job> jobs;
  std::vector<std::unique_ptr<Spline<T>>> splines;
  std::vector<std::vector<double>> points;
  for (const Case &c : cases) {
    const bool uniform = c.xHint == DF_PARTITION_HINT_UNIFORM;
    std::vector<T> x = uniform ? std::vector<T>{(T)-0.75, (T)2.25} : partition<T>(c.n, rng);
    std::vector<T> y = randoms<T>((size_t)(c.n * c.ny), rng);
    const auto value = [&](int64_t j, int64_t i) -> T & {
      return c.yHint == DF_STORAGE_COLS ? y[i * c.ny + j] : y[j * c.n + i];
    };
    if (c.code == 6)
      for (int64_t j = 0; j < c.ny; ++j) value(j, c.n - 1) = value(j, 0);
    auto sp = std::make_unique<Spline<T>>(x, c.n, y, c.ny, c.xHint, c.yHint);
    ASSERT_EQ(sp->set(4, 0, kBcTypes[c.code], randoms<T>(2, rng), 1, randoms<T>(c.n - 2, rng, -5, 5),
                      4 * (c.n - 1)),
              0);
    const std::vector<double> px = uniform ? expanded(x[0], x[1], c.n) : widen(x);
    for (int64_t j = 0; j < c.ny; ++j) {
      std::vector<double> yj(c.n);
      for (int64_t i = 0; i < c.n; ++i) yj[i] = value(j, i);
      jobs.push_back(Job{"exact", {}}("x", px)("y", yj)("ic", widen(sp->ic))("bc", widen(sp->bc))(
          "code", {(double)c.code}));
    }
    points.push_back(px);
    splines.push_back(std::move(sp));
  }
  const auto answers = reference(jobs);
  ASSERT_EQ(answers.size(), jobs.size()) << "the SciPy reference did not run";
  size_t job = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    Spline<T> &sp = *splines[k];
    ASSERT_EQ(SplineApi<T>::DefaultCubic(sp.task, 0, 12345, host_threads()), 0);
    for (int64_t j = 0; j < cases[k].ny; ++j)
      expect_cells(sp.function(j, 4 * (cases[k].n - 1)), answers[job++].at("coeffs"), points[k], 64,
                   "code " + std::to_string(cases[k].code) + " n " + std::to_string(cases[k].n));
  }
}

// SciPy's CubicSpline for each boundary condition, its interior second
// derivatives given as the conditions: the construction rebuilds it.
TYPED_TEST(DefaultCubic, RebuildsSciPyCubicSpline) {
  using T = TypeParam;
  std::mt19937_64 rng(77);
  const int64_t n = 300;
  std::vector<Job> jobs;
  std::vector<std::vector<T>> xs, ys;
  for (int code = 0; code < 7; ++code) {
    xs.push_back(partition<T>(n, rng, -3, 40));
    ys.push_back(randoms<T>(n, rng, -3, 3));
    if (code == 6) ys.back()[n - 1] = ys.back()[0];
    jobs.push_back(Job{"spline", {}}("x", widen(xs.back()))("y", widen(ys.back()))("code", {(double)code})(
        "bc", {0.75, -1.25}));
  }
  const auto answers = reference(jobs);
  ASSERT_EQ(answers.size(), jobs.size()) << "the SciPy reference did not run";
  for (int code = 0; code < 7; ++code) {
    const Answer &a = answers[code];
    Spline<T> s(xs[code], n, ys[code], 1);
    std::vector<T> ic(a.at("ic").begin(), a.at("ic").end()), bc(a.at("bc").begin(), a.at("bc").end());
    ASSERT_EQ(s.set(DF_ORDER_CUBIC, DF_TYPE_DEFAULT, kBcTypes[code], bc, DF_IC_SECOND_DER, ic, 4 * (n - 1)), 0);
    ASSERT_EQ(SplineApi<T>::DefaultCubic(s.task, 0, 0, host_threads()), 0);
    // SciPy solves a system; its cells satisfy the conditions to its own
    // rounding, ours to the rounding of the given derivatives.
    expect_cells(s.coeffs.data(), a.at("coeffs"), widen(xs[code]), sizeof(T) == 4 ? 256 : 1e5,
                 "code " + std::to_string(code));
  }
}

// Rows, separate arrays and one point-major matrix give the same cells; a
// uniform partition gives (to rounding) the cells of its expanded points;
// each function's cells depend on its own values only.
TYPED_TEST(DefaultCubic, LayoutsAndPartitionsAgree) {
  using T = TypeParam;
  std::mt19937_64 rng(5);
  const int64_t n = 37, ny = 3;
  const std::vector<T> y = randoms<T>(n * ny, rng), ic = randoms<T>(n - 2, rng, -4, 4);
  std::vector<T> x;
  for (double v : expanded(0.5, 4.0, n)) x.push_back((T)v);
  for (int code = 0; code < 7; ++code) {
    std::vector<T> yr = y;
    for (int64_t j = 0; j < ny; ++j) yr[j * n + n - 1] = yr[j * n];
    std::vector<T> yc(n * ny);
    for (int64_t j = 0; j < ny; ++j)
      for (int64_t i = 0; i < n; ++i) yc[i * ny + j] = yr[j * n + i];
    Spline<T> rows(x, n, yr, ny), cols(x, n, yc, ny, DF_PARTITION_HINT_NONE, DF_STORAGE_COLS);
    Spline<T> sep(x, n, yr, ny, DF_PARTITION_HINT_NONE, DF_STORAGE_SEPARATE);
    Spline<T> uni({x[0], x[n - 1]}, n, yr, ny, DF_PARTITION_HINT_UNIFORM);
    Spline<T> alone(x, n, std::vector<T>(yr.begin() + n, yr.begin() + 2 * n), 1);
    for (Spline<T> *s : {&rows, &cols, &sep, &uni, &alone})
      ASSERT_EQ(s->set(4, 3, kBcTypes[code], {(T)0.25, (T)-2}, 1, ic, 4 * (n - 1)), 0);
    for (int64_t j = 1; j < ny; ++j)
      ASSERT_EQ(SplineApi<T>::EditIdxPtr(sep.task, DF_PARAM_FUNCTIONS, j, sep.y.data() + j * n), 0);
    for (Spline<T> *s : {&rows, &cols, &sep, &uni, &alone})
      ASSERT_EQ(SplineApi<T>::DefaultCubic(s->task, 0, -1, host_threads()), 0);
    EXPECT_EQ(rows.coeffs, cols.coeffs) << code;
    EXPECT_EQ(rows.coeffs, sep.coeffs) << code;
    EXPECT_TRUE(std::equal(alone.coeffs.begin(), alone.coeffs.end(), rows.coeffs.begin() + 4 * (n - 1))) << code;
    expect_cells(uni.coeffs.data(), widen(rows.coeffs), expanded(0.5, 4.0, n), 512,
                 "uniform code " + std::to_string(code));
  }
}

// A partition longer than the construction's chunks of cells: every cell
// against its closed form in long double (free ends: the end cells' c3 =
// s/(6h) and -s/(6h)), one function alone and the same function beside
// another (whose widths are made once for both) to the bit.
TYPED_TEST(DefaultCubic, CellsAcrossLongPartitions) {
  using T = TypeParam;
  using LD = long double;
  std::mt19937_64 rng(1300);
  const int64_t n = 1300, cells = n - 1;
  const std::vector<T> x = partition<T>(n, rng, -2, 50), y = randoms<T>(2 * n, rng);
  const std::vector<T> ic = randoms<T>(n - 2, rng, -4, 4);
  Spline<T> pair(x, n, y, 2), alone(x, n, std::vector<T>(y.begin() + n, y.end()), 1);
  for (Spline<T> *s : {&pair, &alone}) {
    ASSERT_EQ(s->set(4, 0, DF_BC_ZERO_SECOND_DER, {}, 1, ic, 4 * cells), 0);
    ASSERT_EQ(SplineApi<T>::DefaultCubic(s->task, 0, 0, host_threads()), 0);
  }
  EXPECT_TRUE(std::equal(alone.coeffs.begin(), alone.coeffs.end(), pair.coeffs.begin() + 4 * cells));
  const LD eps = std::numeric_limits<T>::epsilon();
  for (int64_t j = 0; j < 2; ++j) {
    const T *c = pair.function(j, 4 * cells);
    for (int64_t i = 0; i < cells; ++i) {
      const LD h = (LD)x[i + 1] - x[i], m = ((LD)y[j * n + i + 1] - y[j * n + i]) / h;
      const LD a = i > 0 ? ic[i - 1] : 0, b = i < cells - 1 ? ic[i] : 0;
      const LD want[4] = {y[j * n + i], m - h * (a / 3 + b / 6), a / 2, (b - a) / (6 * h)};
      const LD scale[4] = {std::fabs(want[0]), std::fabs(m) + h * (std::fabs(a) / 3 + std::fabs(b) / 6),
                           std::fabs(want[2]), std::fabs(want[3])};
      for (int k = 0; k < 4; ++k)
        ASSERT_LE(std::fabs((LD)c[4 * i + k] - want[k]), 16 * eps * scale[k])
            << "function " << j << " cell " << i << " coefficient " << k;
    }
  }
}

// ---------------------------------------------------------------------------
// Default cubic: statuses
// ---------------------------------------------------------------------------

TYPED_TEST(DefaultCubic, Statuses) {
  using T = TypeParam;
  struct Case {
    int64_t nx, yHint, bcType, type;
    bool bc, ic, functions, coeffs;
    DFStatus want;
  } cases[] = {
      {2, 64, 99, 0, true, true, true, true, DF_ERR_PARTITION_SIZE},  // size first
      {4, 64, 99, 0, true, true, true, true, DF_ERR_FUNCTION_HINT},   // then the hint
      {4, 16, 0, 0, true, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 4, 0, true, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 20, 0, true, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 40, 0, true, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 65, 0, true, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 128, 0, true, true, true, true, DF_ERR_BC_TYPE},
      {4, 16, 12, 0, false, true, true, true, DF_ERR_NULL_BC},
      {4, 16, 64, 0, false, true, true, true, DF_ERR_NULL_BC},
      {4, 16, 64, 3, false, true, true, true, DF_ERR_NULL_BC},
      {4, 16, 64, 5, false, true, true, true, DF_ERR_NULL_BC},  // reads bc[0] whatever the type
      {4, 16, 1, 0, false, true, true, true, 0},                // codes 0 and 1 need no values
      {4, 0, 2, 0, false, true, true, true, 0},
      {4, 128, 2, 0, true, false, true, true, DF_ERR_NULL_IC},
      {4, 32, 2, 0, true, true, false, true, DF_ERR_FUNCTION_COUNT},  // no functions, no arrays
      {4, 16, 2, 0, true, true, true, false, DF_ERR_NULL_COEFFS},
  };
  for (const Case &c : cases) {
    StatusTask<T> t(4, {c.nx, c.yHint, c.bcType, c.type, c.bc, c.ic, c.functions, c.coeffs});
    EXPECT_EQ(SplineApi<T>::DefaultCubic(t.task, 0, 0, host_threads()), c.want)
        << "nx " << c.nx << " hint " << c.yHint << " bc " << c.bcType;
    if (c.want != 0) {
      EXPECT_TRUE(t.untouched());
    }
  }
}

TYPED_TEST(DefaultCubic, FailedAllocationWritesNothing) {
  using T = TypeParam;
  Spline<T> s({0, 1, 2, 3, 4}, 5, {1, 2, 0, 2, 1}, 1);
  ASSERT_EQ(s.set(DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_THIRD_DER_CONT, {}, DF_IC_SECOND_DER, {1, 2, 3}, 16), 0);
  const std::vector<T> before = s.coeffs;
  FailAllocation fail(1);
  EXPECT_EQ(SplineApi<T>::DefaultCubic(s.task, 0, 0, host_threads()), DF_ERR_MEM_ALLOC);
  EXPECT_EQ(s.coeffs, before);
}

// Periodic ends: compared as values (+0 = -0, NaN never equal), function by
// function after its interior cells; bc[1] is never read.
TYPED_TEST(DefaultCubic, PeriodicEnds) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  struct Case {
    T first, last;
    bool equal;
  } cases[] = {{(T)0, (T)-0.0, true},
               {(T)1.5, std::nextafter((T)1.5, (T)2), false},
               {nan, nan, false},
               {(T)2, (T)2, true}};
  for (const Case &c : cases) {
    // Three functions: the second has the ends of the case.
    const int64_t n = 6;
    std::vector<T> y = {1, 2, 0, 3, 2, 1, c.first, 0, 1, 2, 3, c.last, 4, 3, 1, 0, 2, 4};
    Spline<T> s({0, 1, 2, 3, 4, 5}, n, y, 3), first({0, 1, 2, 3, 4, 5}, n, {1, 2, 0, 3, 2, 1}, 1);
    ASSERT_EQ(s.set(DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_PERIODIC_ENDS, {(T)0.5, nan}, DF_IC_SECOND_DER,
                    {1, -1, 2, 0}, 20),
              0);
    ASSERT_EQ(first.set(DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_PERIODIC_ENDS, {(T)0.5, (T)99}, DF_IC_SECOND_DER,
                        {1, -1, 2, 0}, 20),
              0);
    ASSERT_EQ(SplineApi<T>::DefaultCubic(first.task, 0, 0, host_threads()), 0);
    const DFStatus st = SplineApi<T>::DefaultCubic(s.task, 0, 0, host_threads());
    EXPECT_EQ(st, c.equal ? 0 : DF_ERR_PERIODIC_VALUES);
    EXPECT_TRUE(std::equal(first.coeffs.begin(), first.coeffs.end(), s.coeffs.begin()));
    if (c.equal) continue;
    const T *failed = s.function(1, 20), *after = s.function(2, 20);
    EXPECT_EQ(std::memcmp(&failed[0], &c.first, sizeof(T)), 0);  // written before the test
    EXPECT_EQ(failed[4], (T)0);                    // an interior cell
    for (int k : {1, 2, 3, 17, 19}) EXPECT_EQ(failed[k], (T)-777) << k;  // the end cells
    EXPECT_TRUE(std::all_of(after, after + 20, [](T v) { return v == (T)-777; }));
  }
}

// ---------------------------------------------------------------------------
// Linear spline
// ---------------------------------------------------------------------------

// Values copied, slopes within a few ulps of the exact quotient, in every
// layout and on both partition kinds.  Double precision divides (two
// roundings with the difference of values); single precision's reciprocal
// estimate (relative error up to 1.5 2^-12 on any processor) refined once
// leaves up to 2.25 2^-24, and the difference, the refinement's two steps
// and the product each round once more: under 4 units of 2^-23.  The block
// path's products round twice.
TYPED_TEST(LinearSpline, Slopes) {
  using T = TypeParam;
  std::mt19937_64 rng(31);
  for (int64_t n : {2, 3, 21, 127, 128, 1100})
    for (int64_t ny : {1, 2, 5})
      for (int64_t yHint : {DF_STORAGE_ROWS, DF_STORAGE_COLS})
        for (bool uniform : {false, true}) {
          std::vector<T> x = uniform ? std::vector<T>{(T)-2, (T)3} : partition<T>(n, rng);
          const std::vector<T> y = randoms<T>(n * ny, rng);
          Spline<T> s(x, n, y, ny, uniform ? DF_PARTITION_HINT_UNIFORM : 0, yHint);
          ASSERT_EQ(s.set(DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, 2 * (n - 1)), 0);
          ASSERT_EQ(SplineApi<T>::Linear(s.task, 0, 0, host_threads()), 0);
          const long double width = uniform ? ((long double)x[1] - x[0]) / (n - 1) : 0;
          for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i + 1 < n; ++i) {
              const auto v = [&](int64_t k) { return yHint == DF_STORAGE_COLS ? y[k * ny + j] : y[j * n + k]; };
              const T *c = s.function(j, 2 * (n - 1)) + 2 * i;
              ASSERT_EQ(c[0], v(i));
              const long double h = uniform ? width : (long double)x[i + 1] - x[i];
              const long double want = ((long double)v(i + 1) - v(i)) / h;
              ASSERT_TRUE(close_to(c[1], (double)want, (double)want, uniform || sizeof(T) == 4 ? 4 : 2, kEps<T>))
                  << "n " << n << " ny " << ny << " cell " << i;
            }
        }
}

// Blocks of 1024 cells by 4 functions from 128 values on; the host's threads
// from five blocks on, never more than there are blocks; the compatible
// build builds on the calling thread only.  Any thread count gives the same
// bits.
TYPED_TEST(LinearSpline, BlocksOnTheHostThreads) {
  using T = TypeParam;
  struct Case {
    int64_t nx, ny, passCount;  // 0: no parallel pass
  } cases[] = {{127, 1, 0}, {128, 1, 0}, {2, 64, 16}, {4097, 1, 0}, {4098, 1, 5}, {8, 17, 5}, {1026, 1, 0}};
  std::mt19937_64 rng(3);
  for (const Case &c : cases) {
    const std::vector<T> x = partition<T>(c.nx, rng), y = randoms<T>(c.nx * c.ny, rng);
    std::vector<T> bits[2];
    for (int64_t threads : {8, 3}) {
      Spline<T> s(x, c.nx, y, c.ny);
      ASSERT_EQ(s.set(DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, 2 * (c.nx - 1)), 0);
      ASSERT_EQ(SplineApi<T>::Linear(s.task, 0, 0, RecordingThreads::table(threads)), 0);
      std::vector<RecordingThreads::Pass> want;
      if (c.passCount && kAvx2) want.push_back({c.passCount, std::min(c.passCount, threads)});
      EXPECT_EQ(RecordingThreads::passes, want) << c.nx << " x " << c.ny;
      bits[threads == 3] = s.coeffs;
    }
    EXPECT_EQ(bits[0], bits[1]);
  }
}

TYPED_TEST(LinearSpline, Statuses) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  struct Case {
    int64_t method, nx, yHint, bcType;
    T last;
    bool functions, coeffs;
    DFStatus want;
  } cases[] = {
      {1, 1, 99, 0, 1, true, true, DF_ERR_METHOD},
      {0, 1, 99, 0, 1, true, true, DF_ERR_PARTITION_SIZE},
      {0, 3, 99, 0, 1, true, true, DF_ERR_FUNCTION_HINT},
      {0, 3, 16, 64, 2, true, true, DF_ERR_PERIODIC_VALUES},  // both builds
      {0, 3, 32, 64, nan, true, true, DF_ERR_PERIODIC_VALUES},
      {0, 3, 16, 64, 1, true, true, 0},
      {0, 3, 16, 65, 2, true, true, 0},  // only the exact type compares
      {0, 3, 16, 128, 2, true, true, 0},
      {0, 3, 16, 0, 2, false, true, DF_ERR_FUNCTION_COUNT},
      {0, 3, 16, 0, 2, true, false, DF_ERR_NULL_COEFFS},
  };
  for (const Case &c : cases) {
    std::vector<T> x = {0, 1, 2}, y = {1, 3, c.last}, coeffs(4, (T)-5);
    DFTask1D *task = nullptr;
    ASSERT_EQ(SplineApi<T>::New(&task, 3, x.data(), 0, c.functions ? 1 : 0, c.functions ? y.data() : nullptr,
                                c.functions ? 16 : 0, 0),
              0);
    task->order = DF_ORDER_LINEAR;
    if (c.functions && c.coeffs) {
      ASSERT_EQ(SplineApi<T>::EditPtr(task, DF_PARAM_COEFFS, coeffs.data()), 0);
    }
    task->nx = c.nx;
    task->yHint = c.yHint;
    task->bcType = c.bcType;
    EXPECT_EQ(SplineApi<T>::Linear(task, 0, c.method, host_threads()), c.want) << c.method << " " << c.nx;
    if (c.want != 0) {
      EXPECT_TRUE(std::all_of(coeffs.begin(), coeffs.end(), [](T v) { return v == (T)-5; }));
    }
    cvn_df_kernel_DeleteTask(&task);
  }
}

}  // namespace
}  // namespace cvn::test::df
