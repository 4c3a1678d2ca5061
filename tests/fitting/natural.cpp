// Natural cubic construction: worked slopes, cells against exact rationals,
// SciPy, GSL and LAPACK, the export's statuses and their order, the solver
// calls and thread passes of every path, injected failures, periodic ends,
// and the layouts and paths agreeing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>

#include "cvn_xel.h"
#include "spline_support.h"
#include "support/host_hooks.h"

extern "C" void dgtsv_(const int *n, const int *nrhs, double *dl, double *d, double *du, double *b,
                       const int *ldb, int *info);

namespace cvn::test::df {
namespace {

// The build linked in: the AVX2 build threads and solves one function in one
// call; the compatible build does neither.
const bool kAvx2 = dll_cpu_version() == 7;
const int64_t kBcTypes[7] = {1, 2, 12, 36, 24, 48, 64};
using Call = SolverRecorder::Call;

template <typename T>
class NaturalCubic : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(NaturalCubic, Precisions);

// A natural cubic task: n points (the two ends when uniform), ny functions
// in the layout yHint, boundary type of `code`, coefficient arrays marked.
template <typename T>
std::unique_ptr<Spline<T>> natural(const std::vector<T> &x, int64_t n, const std::vector<T> &y, int64_t ny, int code,
                                   std::vector<T> bc = {(T)0.75, (T)-1.25}, int64_t xHint = DF_PARTITION_HINT_NONE,
                                   int64_t yHint = DF_STORAGE_ROWS) {
  auto s = std::make_unique<Spline<T>>(x, n, y, ny, xHint, yHint);
  EXPECT_EQ(s->set(DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, kBcTypes[code], std::move(bc), DF_IC_NONE, {}, 4 * (n - 1)),
            0);
  return s;
}

// The points of a task's partition (expanded when uniform).
template <typename T>
std::vector<double> points_of(const Spline<T> &s, bool uniform) {
  return uniform ? expanded(s.x[0], s.x[1], s.nx) : widen(s.x);
}

bool all_marked(const std::vector<float> &c) {
  return std::all_of(c.begin(), c.end(), [](float v) { return v == -777.0f; });
}
bool all_marked(const std::vector<double> &c) {
  return std::all_of(c.begin(), c.end(), [](double v) { return v == -777.0; });
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

// Slopes worked by hand: every cell holds y_i and m_i, and reaches y_(i+1)
// with the slope m_(i+1) at its right end.
TYPED_TEST(NaturalCubic, WorkedSlopes) {
  using T = TypeParam;
  struct Case {
    std::vector<double> x;
    bool uniform;
    std::vector<double> y;
    int code;
    std::vector<double> bc, slopes;
  } cases[] = {
      // Third derivative continuous: the one cubic through four points; with
      // three points the middle slope 0, collinear points included.
      {{0, 0.5, 2, 3}, false, {1, -2, 5, 0}, 0, {}, {-176.0 / 15, -31.0 / 30, 52.0 / 15, -248.0 / 15}},
      {{0, 1, 3}, false, {0, 1, 3}, 0, {}, {2.5, 0, 4}},
      {{0, 1, 3}, false, {1, 2, 0}, 0, {}, {13.0 / 6, 0, -4.0 / 3}},
      {{0, 1, 2}, false, {0, 1, 2}, 0, {}, {3, 0, 3}},
      {{0, 2}, true, {0, 1, 2}, 0, {}, {3, 0, 3}},
      // Zero second derivatives.
      {{0, 1}, false, {2, -1}, 1, {}, {-3, -3}},
      {{0, 1, 2}, false, {0, 1, 0}, 1, {}, {1.5, 0, -1.5}},
      {{0, 1, 3}, false, {0, 1, 3}, 1, {}, {1, 1, 1}},
      // First derivatives at both ends.
      {{0, 1, 3}, false, {0, 1, 5}, 2, {0, 0}, {0, 2, 0}},
      {{0, 1, 3}, false, {0, 1, 5}, 2, {1, 2}, {1, 4.0 / 3, 2}},
      {{0, 2}, true, {0, 1, 0}, 2, {1, -1}, {1, 0, -1}},
      {{0, 1, 2, 3}, false, {0, 1, 3, 4}, 2, {0, 0}, {0, 1.8, 1.8, 0}},
      {{0, 3}, true, {0, 1, 3, 4}, 2, {0, 0}, {0, 1.8, 1.8, 0}},
      // First derivative left, second right.
      {{0, 1}, false, {0, 1}, 3, {0, 2}, {0, 2}},
      {{0, 2, 3}, false, {0, 2, 4}, 3, {0, 0}, {0, 1.8, 2.1}},
      {{0, 2}, true, {0, 1, 4}, 3, {0, 2}, {0, 2, 4}},
      // Second derivative left, first right.
      {{0, 1}, false, {0, 1}, 4, {2, 2}, {0, 2}},
      {{0, 1, 3}, false, {0, 1, 5}, 4, {0, 0}, {0.6, 1.8, 0}},
      // Second derivatives at both ends; x^3 - 2x reproduced.
      {{0, 2}, false, {0, 2}, 5, {3, 0}, {-1, 2}},
      {{0, 1, 3}, false, {0, 1, 9}, 5, {2, 2}, {0, 2, 6}},
      {{0, 1, 3}, false, {0, 1, 5}, 5, {0, 0}, {5.0 / 6, 4.0 / 3, 7.0 / 3}},
      {{0, 2}, true, {0, 1, 4}, 5, {2, 2}, {0, 2, 4}},
      {{0, 1, 3, 4, 7}, false, {0, -1, 21, 56, 329}, 5, {0, 42}, {-2, 1, 25, 46, 145}},
      // Periodic.
      {{0, 1}, false, {2, 2}, 6, {}, {0, 0}},
      {{0, 1, 3}, false, {0, 1, 0}, 6, {}, {0.5, 0.5, 0.5}},
      {{0, 1, 3, 4}, false, {0, 2, 1, 0}, 6, {}, {0.75, 1.8, -1.8, 0.75}},
      {{0, 3}, true, {0, 1, -1, 0}, 6, {}, {2, -1, -1, 2}},
  };
  for (const Case &c : cases) {
    const int64_t n = (int64_t)c.y.size();
    std::vector<T> x(c.x.begin(), c.x.end()), y(c.y.begin(), c.y.end()), bc = {0, 0};
    if (!c.bc.empty()) bc.assign(c.bc.begin(), c.bc.end());
    auto s = natural<T>(x, n, y, 1, c.code, bc,
                        c.uniform ? DF_PARTITION_HINT_UNIFORM : 0);
    ASSERT_EQ(SplineApi<T>::Natural(s->task, 0, 0, host_threads()), 0) << c.code << " n " << n;
    const std::vector<double> px = points_of(*s, c.uniform);
    double scale = 1;
    for (double v : c.slopes) scale = std::max(scale, std::fabs(v));
    for (int64_t i = 0; i + 1 < n; ++i) {
      const T *cell = s->coeffs.data() + 4 * i;
      const double h = px[i + 1] - px[i];
      const std::string what = "code " + std::to_string(c.code) + " n " + std::to_string(n) + " cell " + std::to_string(i);
      EXPECT_EQ(cell[0], y[i]) << what;
      EXPECT_TRUE(close_to(cell[1], c.slopes[i], scale, 8, kEps<T>)) << what;
      EXPECT_TRUE(close_to(cell[0] + h * (cell[1] + h * (cell[2] + h * cell[3])), c.y[i + 1], scale * h, 32, kEps<T>))
          << what;
      EXPECT_TRUE(close_to(cell[1] + h * (2 * cell[2] + 3 * h * cell[3]), c.slopes[i + 1], scale, 32, kEps<T>)) << what;
    }
  }
}

// Every code on two to nine points, general and uniform partitions, both
// layouts and several functions, against the cells' conditions solved in
// exact rationals (SciPy's script).
TYPED_TEST(NaturalCubic, ExactRationals) {
  using T = TypeParam;
  std::mt19937_64 rng(37);
  struct Case {
    int64_t n, ny, yHint;
    bool uniform;
    int code;
  };
  std::vector<Case> cases;
  for (int code = 0; code < 7; ++code)
    for (int64_t n : {2, 3, 4, 5, 9}) {
      if (code == 0 && n == 2) continue;
      cases.push_back({n, n == 5 ? 3 : 1, n == 4 || n == 9 ? DF_STORAGE_COLS : DF_STORAGE_ROWS, n == 3 || n == 5, code});
    }
  std::vector<Job> jobs;
  std::vector<std::unique_ptr<Spline<T>>> splines;
  for (const Case &c : cases) {
    const std::vector<T> x = c.uniform ? std::vector<T>{(T)-0.75, (T)2.25} : partition<T>(c.n, rng);
    const std::vector<T> rows = values<T>(c.n, c.ny, rng, c.code == 6);
    std::vector<T> y = rows;
    if (c.yHint == DF_STORAGE_COLS)
      for (int64_t j = 0; j < c.ny; ++j)
        for (int64_t i = 0; i < c.n; ++i) y[i * c.ny + j] = rows[j * c.n + i];
    splines.push_back(natural<T>(x, c.n, y, c.ny, c.code, randoms<T>(2, rng, -3, 3),
                                 c.uniform ? DF_PARTITION_HINT_UNIFORM : 0, c.yHint));
    for (int64_t j = 0; j < c.ny; ++j)
      jobs.push_back(Job{"natural", {}}("x", points_of(*splines.back(), c.uniform))(
          "y", std::vector<double>(rows.begin() + j * c.n, rows.begin() + (j + 1) * c.n))(
          "code", {(double)c.code})("bc", widen(splines.back()->bc)));
  }
  const auto answers = reference(jobs);
  ASSERT_EQ(answers.size(), jobs.size()) << "the reference did not run";
  size_t job = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    Spline<T> &s = *splines[k];
    ASSERT_EQ(SplineApi<T>::Natural(s.task, 0, 0, host_threads()), 0);
    for (int64_t j = 0; j < cases[k].ny; ++j)
      expect_cells(s.function(j, 4 * (s.nx - 1)), answers[job++].at("coeffs"), points_of(s, cases[k].uniform), 64,
                   "code " + std::to_string(cases[k].code) + " n " + std::to_string(s.nx));
  }
}

// 300 points, every code, against SciPy's CubicSpline (double within 16
// units of the last place of each cell's terms; single against the double
// spline of the same data within 128), GSL's natural and periodic splines,
// and LAPACK's dgtsv on the frame's rows.
TYPED_TEST(NaturalCubic, SciPyGslAndLapack) {
  using T = TypeParam;
  gsl_set_error_handler_off();
  std::mt19937_64 rng(71);
  const int64_t n = 300;
  const double ulps = sizeof(T) == 8 ? 16 : 128;
  std::vector<Job> jobs;
  std::vector<std::unique_ptr<Spline<T>>> splines;
  for (bool uniform : {false, true})
    for (int code = 0; code < 7; ++code) {
      // A uniform step of 1/8, so that the references' points are exact.
      const std::vector<T> x = uniform ? std::vector<T>{(T)-2, (T)(-2 + 0.125 * (n - 1))} : partition<T>(n, rng, -2, 39);
      splines.push_back(natural<T>(x, n, values<T>(n, 1, rng, code == 6), 1, code, {(T)0.75, (T)-1.25},
                                   uniform ? DF_PARTITION_HINT_UNIFORM : 0));
      jobs.push_back(Job{"spline", {}}("x", points_of(*splines.back(), uniform))("y", widen(splines.back()->y))(
          "code", {(double)code})("bc", {0.75, -1.25}));
    }
  const auto answers = reference(jobs);
  ASSERT_EQ(answers.size(), jobs.size()) << "SciPy did not run";
  for (size_t k = 0; k < splines.size(); ++k) {
    Spline<T> &s = *splines[k];
    const bool uniform = k >= 7;
    const int code = (int)(k % 7);
    const std::vector<double> px = points_of(s, uniform);
    ASSERT_EQ(SplineApi<T>::Natural(s.task, 0, 0, host_threads()), 0);
    const std::string what = std::string(uniform ? "uniform" : "general") + " code " + std::to_string(code);
    expect_cells(s.coeffs.data(), answers[k].at("coeffs"), px, ulps, "SciPy " + what);

    if (code == 1 || code == 6) {  // GSL: the slope and half the curvature at every point
      gsl_interp *g = gsl_interp_alloc(code == 1 ? gsl_interp_cspline : gsl_interp_cspline_periodic, n);
      const std::vector<double> y = widen(s.y);
      ASSERT_EQ(gsl_interp_init(g, px.data(), y.data(), n), GSL_SUCCESS);
      std::vector<double> want = answers[k].at("coeffs");  // the cubic terms from SciPy
      for (int64_t i = 0; i + 1 < n; ++i) {
        want[4 * i + 1] = gsl_interp_eval_deriv(g, px.data(), y.data(), px[i], nullptr);
        want[4 * i + 2] = 0.5 * gsl_interp_eval_deriv2(g, px.data(), y.data(), px[i], nullptr);
      }
      gsl_interp_free(g);
      expect_cells(s.coeffs.data(), want, px, ulps, "GSL " + what);
    }

    if (code <= 5 && sizeof(T) == 8) {  // LAPACK: the frame's system by partial pivoting
      std::vector<double> dl(n - 1), d(n), du(n - 1), b(n), h(n - 1), dv(n - 1);
      for (int64_t i = 0; i + 1 < n; ++i) h[i] = px[i + 1] - px[i], dv[i] = ((double)s.y[i + 1] - s.y[i]) / h[i];
      for (int64_t i = 1; i + 1 < n; ++i) {
        dl[i - 1] = h[i], d[i] = 2 * (h[i - 1] + h[i]), du[i] = h[i - 1];
        b[i] = 3 * (h[i] * dv[i - 1] + h[i - 1] * dv[i]);
      }
      const double a = 0.75, z = -1.25, s02 = px[2] - px[0], sL = px[n - 1] - px[n - 3];
      switch (code) {
        case 0:  // third derivative continuous at x_1 and x_(n-2)
          d[0] = h[1], du[0] = s02, b[0] = ((h[0] + 2 * s02) * h[1] * dv[0] + h[0] * h[0] * dv[1]) / s02;
          dl[n - 2] = sL, d[n - 1] = h[n - 3];
          b[n - 1] = ((h[n - 2] + 2 * sL) * h[n - 3] * dv[n - 2] + h[n - 2] * h[n - 2] * dv[n - 3]) / sL;
          break;
        case 1: d[0] = 2, du[0] = 1, b[0] = 3 * dv[0], dl[n - 2] = 1, d[n - 1] = 2, b[n - 1] = 3 * dv[n - 2]; break;
        case 2: d[0] = 1, du[0] = 0, b[0] = a, dl[n - 2] = 0, d[n - 1] = 1, b[n - 1] = z; break;
        case 3: d[0] = 1, du[0] = 0, b[0] = a, dl[n - 2] = 1, d[n - 1] = 2, b[n - 1] = 3 * dv[n - 2] + 0.5 * h[n - 2] * z; break;
        case 4: d[0] = 2, du[0] = 1, b[0] = 3 * dv[0] - 0.5 * h[0] * a, dl[n - 2] = 0, d[n - 1] = 1, b[n - 1] = z; break;
        default:
          d[0] = 2, du[0] = 1, b[0] = 3 * dv[0] - 0.5 * h[0] * a;
          dl[n - 2] = 1, d[n - 1] = 2, b[n - 1] = 3 * dv[n - 2] + 0.5 * h[n - 2] * z;
      }
      const int nn = (int)n, one = 1;
      int info = 0;
      dgtsv_(&nn, &one, dl.data(), d.data(), du.data(), b.data(), &nn, &info);
      ASSERT_EQ(info, 0);
      double scale = 0;
      for (double v : b) scale = std::max(scale, std::fabs(v));
      for (int64_t i = 0; i + 1 < n; ++i)
        EXPECT_TRUE(close_to(s.coeffs[4 * i + 1], b[i], scale, 64)) << "dgtsv " << what << " point " << i;
    }
  }
}

// Rows, separate arrays and one point-major matrix give the same bits, and
// so does each function built alone; a uniform partition gives (to
// rounding) the cells of its expanded points.
TYPED_TEST(NaturalCubic, LayoutsAgree) {
  using T = TypeParam;
  std::mt19937_64 rng(5);
  const int64_t n = 41, ny = 3;
  std::vector<T> x;
  for (double v : expanded(0.5, 4.0, n)) x.push_back((T)v);
  for (int code = 0; code < 7; ++code) {
    const std::vector<T> yr = values<T>(n, ny, rng, code == 6);
    std::vector<T> yc(n * ny);
    for (int64_t j = 0; j < ny; ++j)
      for (int64_t i = 0; i < n; ++i) yc[i * ny + j] = yr[j * n + i];
    auto rows = natural<T>(x, n, yr, ny, code), cols = natural<T>(x, n, yc, ny, code, {(T)0.75, (T)-1.25}, 0,
                                                                    DF_STORAGE_COLS);
    auto sep = natural<T>(x, n, yr, ny, code, {(T)0.75, (T)-1.25}, 0, DF_STORAGE_SEPARATE);
    auto uni = natural<T>({x[0], x[n - 1]}, n, yr, ny, code, {(T)0.75, (T)-1.25}, DF_PARTITION_HINT_UNIFORM);
    auto alone = natural<T>(x, n, std::vector<T>(yr.begin() + n, yr.begin() + 2 * n), 1, code);
    for (int64_t j = 1; j < ny; ++j)
      ASSERT_EQ(SplineApi<T>::EditIdxPtr(sep->task, DF_PARAM_FUNCTIONS, j, sep->y.data() + j * n), 0);
    for (auto *s : {rows.get(), cols.get(), sep.get(), uni.get(), alone.get()})
      ASSERT_EQ(SplineApi<T>::Natural(s->task, 0, 0, host_threads()), 0) << code;
    EXPECT_EQ(rows->coeffs, cols->coeffs) << code;
    EXPECT_EQ(rows->coeffs, sep->coeffs) << code;
    // One function factors and solves in one call, three factor first.
    for (size_t k = 0; k < alone->coeffs.size(); ++k)
      ASSERT_TRUE(close_to(alone->coeffs[k], rows->coeffs[4 * (n - 1) + k], 1, 4, kEps<T>)) << code;
    expect_cells(uni->coeffs.data(), widen(rows->coeffs), expanded(0.5, 4.0, n), 256,
                 "uniform code " + std::to_string(code));
  }
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

// The export's checks in their order, and what it refuses beyond them (no
// functions, no coefficient storage); nothing is written on a refusal.
TYPED_TEST(NaturalCubic, Statuses) {
  using T = TypeParam;
  struct Case {
    int64_t method, nx, yHint, bcType, type, xHint;
    bool bc, functions, coeffs;
    DFStatus want;
  } cases[] = {
      {1, 1, 99, 99, 0, 0, false, true, true, DF_ERR_METHOD},        // method first
      {-1, 4, 16, 2, 0, 0, true, true, true, DF_ERR_METHOD},
      {0, 1, 99, 99, 0, 0, true, true, true, DF_ERR_PARTITION_SIZE},  // then the size
      {0, 0, 16, 2, 0, 0, true, true, true, DF_ERR_PARTITION_SIZE},
      {0, 2, 7, 1, 0, 0, true, true, true, DF_ERR_PARTITION_SIZE},    // before the hint
      {0, 2, 16, 2, 0, 0, false, true, true, 0},
      {0, 2, 64, 2, 0, 0, true, true, true, DF_ERR_FUNCTION_HINT},
      {0, 4, 64, 99, 0, 0, true, true, true, DF_ERR_FUNCTION_HINT},
      {0, 4, 0, 2, 0, 0, false, true, true, 0},
      {0, 4, 128, 2, 0, 2, false, true, true, 0},
      {0, 4, 16, 0, 0, 0, true, true, true, DF_ERR_BC_TYPE},
      {0, 4, 16, 4, 0, 0, true, true, true, DF_ERR_BC_TYPE},
      {0, 4, 16, 20, 0, 0, true, true, true, DF_ERR_BC_TYPE},
      {0, 4, 16, 40, 0, 0, true, true, true, DF_ERR_BC_TYPE},
      {0, 4, 16, 66, 0, 0, true, true, true, DF_ERR_BC_TYPE},
      {0, 4, 16, 128, 0, 0, true, true, true, DF_ERR_BC_TYPE},
      {0, 4, 16, -2, 0, 0, true, true, true, DF_ERR_BC_TYPE},
      {0, 4, 16, 12, 1, 0, false, true, true, DF_ERR_NULL_BC},
      {0, 4, 16, 24, 0, 0, false, true, true, DF_ERR_NULL_BC},
      {0, 4, 16, 36, 0, 0, false, true, true, DF_ERR_NULL_BC},
      {0, 4, 16, 48, 0, 0, false, true, true, DF_ERR_NULL_BC},
      {0, 4, 16, 64, 0, 0, false, true, true, DF_ERR_NULL_BC},
      {0, 4, 16, 64, 3, 0, false, true, true, DF_ERR_NULL_BC},
      {0, 4, 16, 64, 1, 0, false, true, true, 0},  // periodic values need no bc then
      {0, 4, 16, 64, 5, 4, false, true, true, 0},
      {0, 4, 16, 1, 0, 0, false, true, true, 0},
      {0, 4, 32, 2, 0, 0, true, false, true, DF_ERR_FUNCTION_COUNT},  // no functions: not read
      {0, 4, 16, 2, 0, 0, true, true, false, DF_ERR_NULL_COEFFS},
  };
  for (const Case &c : cases) {
    std::vector<T> x = {0, 1, 2, 3}, y = {1, 2, 3, 1}, bc = {0, 0}, coeffs(12, (T)-5);
    DFTask1D *task = nullptr;
    ASSERT_EQ(SplineApi<T>::New(&task, 4, x.data(), 0, c.functions ? 1 : 0, c.functions ? y.data() : nullptr,
                                c.yHint == DF_STORAGE_COLS || c.yHint == DF_STORAGE_SEPARATE ? c.yHint : 0, 0),
              0);
    task->order = DF_ORDER_CUBIC;
    if (c.functions && c.coeffs) {
      ASSERT_EQ(SplineApi<T>::EditPtr(task, DF_PARAM_COEFFS, coeffs.data()), 0);
    }
    task->type = c.type;
    task->bcType = c.bcType;
    task->bc = c.bc ? bc.data() : nullptr;
    task->nx = c.nx;
    task->yHint = c.yHint;
    task->xHint = c.xHint;
    const int64_t live = cvn_core_test_live_allocations();
    EXPECT_EQ(SplineApi<T>::Natural(task, 0, c.method, host_threads()), c.want)
        << "method " << c.method << " nx " << c.nx << " hint " << c.yHint << " bc " << c.bcType;
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
    if (c.want != 0) {
      EXPECT_TRUE(std::all_of(coeffs.begin(), coeffs.end(), [](T v) { return v == (T)-5; }));
    }
    cvn_df_kernel_DeleteTask(&task);
  }
}

// ---------------------------------------------------------------------------
// Solver calls and threads
// ---------------------------------------------------------------------------

// The host's solvers and threads as each path calls them: nothing below four
// points; one function factors and solves in one call; several factor once
// and solve together; periodic ends always factor and add their column;
// from 300 points, with several functions and 8 threads (from 600 points
// with 2) one function per item on the host's threads, each item one solve.
// A thread limit below 1 counts as 1.  The compatible build stays on the
// calling thread and always factors first.
TYPED_TEST(NaturalCubic, SolverCallsAndThreads) {
  using T = TypeParam;
  struct Case {
    int64_t n, ny;
    int code;
    int64_t limit, threads;  // threads: the parallel pass's, 0 for none
  } cases[] = {
      {2, 5, 1, 8, 0},     {3, 10000, 6, 64, 0}, {4, 1, 1, 8, 0},    {4, 2, 2, 8, 0},   {4, 1, 6, 8, 0},
      {5, 3, 6, 8, 0},     {299, 8, 1, 8, 0},    {300, 8, 1, 8, 8},  {300, 16, 0, 8, 8}, {300, 7, 1, 8, 0},
      {599, 4, 5, 8, 0},   {600, 4, 3, 8, 4},    {599, 4, 1, 16, 0}, {600, 2, 4, 16, 2}, {599, 8, 2, 7, 0},
      {600, 8, 2, 7, 7},   {600, 8, 6, 8, 8},    {1000, 5, 5, 5, 5}, {400, 5, 5, 5, 0}, {700, 4, 1, 1, 0},
      {700, 4, 1, 0, 0},   {700, 4, 6, -3, 0},   {700, 1, 2, 8, 0},
  };
  std::mt19937_64 rng(13);
  for (const Case &c : cases) {
    const bool periodic = c.code == 6;
    const std::vector<T> x = partition<T>(c.n, rng, 0, (double)c.n);
    auto s = natural<T>(x, c.n, values<T>(c.n, c.ny, rng, periodic), c.ny, c.code);
    std::vector<Call> want;
    std::vector<RecordingThreads::Pass> passes;
    const int64_t n = c.n, F = c.ny;
    if (n >= 4) {
      if (!kAvx2) {
        want = {{'f', n, 0}, {'s', n, periodic ? F + 1 : F}};
      } else if (c.threads) {
        want = {{'f', n, 0}};
        if (periodic) want.push_back({'s', n, 1});
        for (int64_t j = 0; j < F; ++j) want.push_back({'s', n, 1});
        passes = {{F, c.threads}};
      } else if (F == 1 && !periodic) {
        want = {{'b', n, 1}};
      } else {
        want = {{'f', n, 0}, {'s', n, periodic ? F + 1 : F}};
      }
    }
    SolverRecorder recorder;
    EXPECT_EQ(SplineApi<T>::Natural(s->task, 0, 0, RecordingThreads::table(c.limit)), 0);
    EXPECT_EQ(recorder.calls(), want) << "n " << c.n << " ny " << c.ny << " code " << c.code << " limit " << c.limit;
    EXPECT_EQ(RecordingThreads::passes, passes) << "n " << c.n << " ny " << c.ny << " limit " << c.limit;
  }
}

// The same task on the calling thread and on the host's threads (both
// sides of the 300 and 600 point rules): the same cells to the last bits.
TYPED_TEST(NaturalCubic, SerialAndParallelAgree) {
  using T = TypeParam;
  std::mt19937_64 rng(17);
  struct Case {
    int64_t n, ny, limit;
  } cases[] = {{300, 8, 8}, {600, 2, 2}, {650, 5, 3}};
  for (const Case &c : cases)
    for (bool uniform : {false, true})
      for (int code = 0; code < 7; ++code) {
        const std::vector<T> x = uniform ? std::vector<T>{(T)1, (T)9} : partition<T>(c.n, rng, 1, 8);
        const std::vector<T> y = values<T>(c.n, c.ny, rng, code == 6);
        const int64_t xHint = uniform ? DF_PARTITION_HINT_UNIFORM : 0;
        auto serial = natural<T>(x, c.n, y, c.ny, code, {(T)0.5, (T)2}, xHint);
        auto parallel = natural<T>(x, c.n, y, c.ny, code, {(T)0.5, (T)2}, xHint);
        ASSERT_EQ(SplineApi<T>::Natural(serial->task, 0, 0, RecordingThreads::table(1)), 0);
        ASSERT_EQ(SplineApi<T>::Natural(parallel->task, 0, 0, RecordingThreads::table(c.limit)), 0);
        EXPECT_EQ(RecordingThreads::passes.size(), kAvx2 ? 1u : 0u);
        for (int64_t j = 0; j < c.ny; ++j)
          expect_cells(parallel->function(j, 4 * (c.n - 1)), widen(std::vector<T>(
                           serial->function(j, 4 * (c.n - 1)), serial->function(j + 1, 4 * (c.n - 1)))),
                       points_of(*serial, uniform), 4, "code " + std::to_string(code));
      }
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

// Every allocation of a call failing in turn (the work area, and on the
// host's threads the status array): out of memory, nothing written, nothing
// left allocated.
TYPED_TEST(NaturalCubic, FailedAllocations) {
  using T = TypeParam;
  std::mt19937_64 rng(19);
  struct Case {
    int64_t n, ny, limit;
    int code;
    int failing;  // allocations that can fail
  } cases[] = {{3, 2, 8, 1, 1}, {10, 1, 8, 6, 1}, {10, 3, 8, 2, 1}, {600, 3, 8, 0, kAvx2 ? 2 : 1},
               {600, 3, 8, 6, kAvx2 ? 2 : 1}};
  for (const Case &c : cases) {
    const std::vector<T> x = partition<T>(c.n, rng), y = values<T>(c.n, c.ny, rng, c.code == 6);
    const int64_t live = cvn_core_test_live_allocations();
    const int failures = for_each_allocation_failure_after(
        [&] { return natural<T>(x, c.n, y, c.ny, c.code); },
        [&](std::unique_ptr<Spline<T>> &s) {
          const DFStatus st = SplineApi<T>::Natural(s->task, 0, 0, RecordingThreads::table(c.limit));
          if (st == 0) return true;
          EXPECT_EQ(st, DF_ERR_MEM_ALLOC);
          EXPECT_TRUE(all_marked(s->coeffs));
          return false;
        });
    EXPECT_EQ(failures, c.failing) << "n " << c.n << " ny " << c.ny << " code " << c.code;
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
  }
}

// A solver reporting failure: on the calling thread nothing is written; on
// the host's threads the functions whose own solve failed keep their
// arrays and every other function is written; the lowest failing status
// is returned.  Calls are numbered from 1; the recording host runs the
// items from the last function down.
TYPED_TEST(NaturalCubic, FailedSolves) {
  using T = TypeParam;
  struct Case {
    int64_t n, ny, limit;
    int code;
    std::vector<int64_t> failing;  // solver calls that fail
    std::vector<int64_t> spared;   // functions not written (all when empty)
    bool parallel;
  } cases[] = {
      {10, 1, 8, 1, {1}, {}, false},  {10, 3, 8, 2, {1}, {}, false}, {10, 3, 8, 3, {2}, {}, false},
      {10, 1, 8, 6, {2}, {}, false},  {3, 3, 8, 0, {1}, {}, false},  // no solver below four points
      {600, 8, 4, 4, {1}, {}, true},  {600, 8, 4, 5, {6}, {3}, true}, {600, 8, 4, 0, {7, 4}, {2, 5}, true},
      {600, 8, 4, 6, {2}, {}, true},  {600, 8, 4, 6, {4}, {6}, true},
  };
  std::mt19937_64 rng(23);
  for (const Case &c : cases) {
    if (c.parallel && !kAvx2) continue;
    const std::vector<T> x = partition<T>(c.n, rng), y = values<T>(c.n, c.ny, rng, c.code == 6);
    auto clean = natural<T>(x, c.n, y, c.ny, c.code), s = natural<T>(x, c.n, y, c.ny, c.code);
    ASSERT_EQ(SplineApi<T>::Natural(clean->task, 0, 0, RecordingThreads::table(c.limit)), 0);
    DFStatus st;
    {
      SolverRecorder recorder(c.failing);
      st = SplineApi<T>::Natural(s->task, 0, 0, RecordingThreads::table(c.limit));
    }
    const std::string what = "n " + std::to_string(c.n) + " code " + std::to_string(c.code);
    if (c.n < 4) {
      EXPECT_EQ(st, 0) << what;
      continue;
    }
    EXPECT_EQ(st, DF_ERR_TRIDIAG_SOLVE) << what;
    const int64_t per = 4 * (c.n - 1);
    for (int64_t j = 0; j < c.ny; ++j) {
      const bool spared = c.spared.empty() || std::count(c.spared.begin(), c.spared.end(), j);
      const T *got = s->function(j, per), *want = clean->function(j, per);
      EXPECT_EQ(std::all_of(got, got + per, [](T v) { return v == (T)-777; }), spared) << what << " function " << j;
      if (!spared) {
        EXPECT_TRUE(std::equal(got, got + per, want)) << what << " function " << j;
      }
    }
  }
}

// Periodic ends: every function's ends are compared (+0 = -0; a NaN never
// equal), on every partition size, before anything is written on any path
// of either build; a factorisation failure is reported first.
TYPED_TEST(NaturalCubic, PeriodicEnds) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  struct Case {
    int64_t n, limit;
    T first, last;
    bool equal;
  } cases[] = {
      {2, 8, 1, 2, false},   {3, 8, 1, 2, false},   {3, 8, 1, 1, true},        {5, 8, 0, (T)-0.0, true},
      {5, 1, 1, 2, false},   {5, 8, nan, 1, false}, {5, 8, 1, nan, false},     {5, 8, nan, nan, false},
      {600, 8, 1, 2, false}, {600, 8, 1, 1, true},  {600, 1, 3, std::nextafter((T)3, (T)4), false},
  };
  std::mt19937_64 rng(29);
  for (const Case &c : cases) {
    // Five functions; the fourth has the ends of the case.
    const int64_t ny = 5;
    const std::vector<T> x = partition<T>(c.n, rng);
    std::vector<T> y = values<T>(c.n, ny, rng, true);
    y[3 * c.n] = c.first;
    y[3 * c.n + c.n - 1] = c.last;
    auto s = natural<T>(x, c.n, y, ny, 6);
    const std::string what = "n " + std::to_string(c.n) + " limit " + std::to_string(c.limit);
    EXPECT_EQ(SplineApi<T>::Natural(s->task, 0, 0, RecordingThreads::table(c.limit)),
              c.equal ? 0 : DF_ERR_PERIODIC_VALUES)
        << what;
    EXPECT_EQ(all_marked(s->coeffs), !c.equal) << what;
    if (c.n >= 4 && !c.equal) {
      SolverRecorder failing({1});
      EXPECT_EQ(SplineApi<T>::Natural(s->task, 0, 0, RecordingThreads::table(c.limit)), DF_ERR_TRIDIAG_SOLVE) << what;
    }
  }
}

}  // namespace
}  // namespace cvn::test::df
