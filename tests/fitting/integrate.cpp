// Integration in both precisions: kind, search and layout selection and the
// order of the statuses; integrals of every kind against exact rationals,
// SciPy's PPoly.integrate, numpy.trapz and GSL; the threading plans through
// a recording host and the host's own threads; the callback protocol; the
// likely-cell span; and the faults the driver mends.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "cvn_xel.h"
#include "spline_support.h"
#include "support/host_hooks.h"

namespace cvn::test::df {
namespace {

// The build the test runs against (its paths and plans differ).
const bool kAvx2 = dll_cpu_version() != 1;

template <typename T>
struct IntegApi;
template <>
struct IntegApi<double> {
  using Callback = DFIntegrCallback;
  using Search = DFSearchCallbackD;
  static constexpr auto Integrate = cvn_df_kernel_dDFIntegrate1D;
  static constexpr double kEps = 0x1p-52;
};
template <>
struct IntegApi<float> {
  using Callback = DFIntegrCallbackS;
  using Search = DFSearchCallbackS;
  static constexpr auto Integrate = cvn_df_kernel_sDFIntegrate1D;
  static constexpr double kEps = 0x1p-23;
};

// One call of the export with everything but the task defaulted.
template <typename T>
struct Call {
  using Callback = typename IntegApi<T>::Callback;
  DFTask1D *task;
  int64_t nlim = 0;
  const T *llim = nullptr;
  int64_t llimHint = DF_SITE_HINT_NONE;
  const T *rlim = nullptr;
  int64_t rlimHint = DF_SITE_HINT_NONE;
  const T *lhint = nullptr, *rhint = nullptr;
  T *r = nullptr;
  int64_t rHint = DF_STORAGE_ROWS;
  Callback le = nullptr, re = nullptr, in = nullptr;
  void *leParams = nullptr, *reParams = nullptr, *inParams = nullptr;
  typename IntegApi<T>::Search search = nullptr;
  void *searchParams = nullptr;
  const CvnThreadServices *thr = host_threads();

  DFStatus run() const {
    return IntegApi<T>::Integrate(task, 0, nlim, llim, llimHint, rlim, rlimHint, lhint, rhint, r, rHint, le,
                                  leParams, re, reParams, in, inParams, search, searchParams, thr);
  }
  void pairs(const std::vector<T> &lower, const std::vector<T> &upper) {
    nlim = (int64_t)lower.size(), llim = lower.data(), rlim = upper.data();
  }
};

// The kinds by order and type.
struct Kind {
  int64_t order, type;
  const char *name;
};
const Kind kLinear{DF_ORDER_LINEAR, DF_TYPE_DEFAULT, "linear"},
    kQuadratic{DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_POINT_KNOTS, "quadratic"},
    kCubic{DF_ORDER_CUBIC, DF_TYPE_DEFAULT, "cubic"},
    kQuadraticIC{DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS, "quadratic-ic"},
    kGeneral{5, DF_TYPE_DEFAULT, "order 5"}, kGeneral7{7, DF_TYPE_DEFAULT, "order 7"},
    kStepRight{0, DF_TYPE_STEP_RIGHT, "step right"}, kStepLeft{0, DF_TYPE_STEP_LEFT, "step left"};

bool steps(const Kind &k) { return k.order == 0; }

// A task of one kind on nx points (all of them exact in float) with ny
// functions: random values and coefficients, knots strictly inside the
// cells for the quadratic with knots between the points.
template <typename T>
struct Fixture {
  std::unique_ptr<Spline<T>> s;
  std::vector<T> points, knots;  // every point (also when uniform); knots 0 ... nx
  int64_t nx, ny, perPiece;
  Kind kind;

  Fixture(const Kind &k, int64_t n, int64_t functions, unsigned seed, bool uniform = false, uint32_t width = 0,
          int64_t yHint = DF_STORAGE_ROWS)
      : nx(n), ny(functions), kind(k) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> w(2, 8);
    double at = -2;
    for (int64_t i = 0; i < n; ++i) points.push_back((T)(uniform ? -2 + 0.75 * (double)i : at)), at += 0.125 * w(rng);
    const std::vector<T> x = uniform ? std::vector<T>{points.front(), points.back()} : points;
    std::vector<T> y((size_t)(n * ny));
    for (auto &v : y) v = (T)u(rng);
    s = std::make_unique<Spline<T>>(x, n, y, ny, uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE, yHint,
                                    width);
    const bool ic = k.order == DF_ORDER_QUADRATIC && k.type == DF_TYPE_QUADRATIC_MID_KNOTS;
    perPiece = steps(k) ? 0 : k.order * (ic ? n : n - 1);
    if (ic) {
      knots.push_back(points.front());
      for (int64_t i = 1; i < n; ++i) knots.push_back(points[i - 1] + (T)0.25 * (points[i] - points[i - 1]) * (T)(1 + i % 3));
      knots.push_back(points.back());
    }
    if (steps(k)) {
      EXPECT_EQ(SplineApi<T>::EditPPSpline(s->task, 0, k.type, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    } else {
      EXPECT_EQ(s->set(k.order, k.type, 0, {}, ic ? DF_IC_QUAD_KNOTS : DF_IC_NONE, knots, perPiece), 0);
      for (auto &v : s->coeffs) v = (T)u(rng);
    }
  }
  DFTask1D *task() const { return s->task; }
  T value(int64_t j, int64_t k) const {
    return s->task->yHint == DF_STORAGE_COLS ? s->y[k * ny + j] : s->y[j * nx + k];
  }

  // The pieces of function j for the exact reference (see "pieces" in
  // scipy_reference.py).
  Job pieces(int64_t j, const std::vector<T> &lower, const std::vector<T> &upper) const {
    std::vector<double> breaks, centers, coeffs;
    int64_t m = kind.order;
    if (steps(kind)) {
      m = 1;
      const bool right = kind.type == DF_TYPE_STEP_RIGHT;
      for (int64_t i = right ? 0 : 1; i < nx; ++i) breaks.push_back(points[i]);
      for (int64_t i = 0; i < nx; ++i) coeffs.push_back(value(j, i));
      if (right) coeffs.push_back(value(j, nx - 1));
      centers.assign(coeffs.size(), 0.0);
    } else if (!knots.empty()) {
      breaks.assign(knots.begin() + 1, knots.end() - 1);
      centers.assign(points.begin(), points.end());
    } else {
      breaks.assign(points.begin() + 1, points.end() - 1);
      centers.assign(points.begin(), points.end() - 1);
    }
    if (!steps(kind)) coeffs.assign(s->coeffs.begin() + j * perPiece, s->coeffs.begin() + (j + 1) * perPiece);
    Job job = Job{"pieces", {}}("breaks", breaks)("centers", centers)("coeffs", coeffs)("order", {(double)m})(
        "lower", std::vector<double>(lower.begin(), lower.end()))("upper", std::vector<double>(upper.begin(), upper.end()));
    if (s->task->xHint == DF_PARTITION_HINT_UNIFORM) job("origin", {(double)points.front()});
    return job;
  }

  // Limits of every kind: random inside and outside, points, knots, the
  // ends, equal and reversed pairs, pairs wholly outside.
  void limits(size_t random, unsigned seed, std::vector<T> &lower, std::vector<T> &upper) const {
    std::mt19937_64 rng(seed);
    const double a = points.front(), b = points.back();
    std::uniform_real_distribution<double> u(a - 1.5, b + 1.5);
    lower.clear(), upper.clear();
    for (size_t i = 0; i < random; ++i) lower.push_back((T)u(rng)), upper.push_back((T)u(rng));
    std::vector<T> special(points);
    special.insert(special.end(), knots.begin(), knots.end());
    for (T p : std::vector<T>(special))
      special.insert(special.end(), {std::nextafter(p, (T)-INFINITY), std::nextafter(p, (T)INFINITY)});
    for (size_t i = 0; i < special.size(); ++i) {
      lower.push_back(special[i]);
      upper.push_back(special[(i * 7 + 3) % special.size()]);
    }
    const T left = (T)(a - 1), right = (T)(b + 1), mid = points[nx / 2];
    const T extra[][2] = {{left, right}, {right, left}, {left, (T)(a - 0.25)}, {right, (T)(b + 2)}, {mid, mid},
                          {(T)a, (T)b},  {(T)b, (T)a}, {left, (T)a},         {(T)b, right}};
    for (const auto &e : extra) lower.push_back(e[0]), upper.push_back(e[1]);
  }
};

template <typename T>
::testing::AssertionResult within(T got, double want, double scale, double pieces) {
  const double bound = (16 + 4 * pieces) * IntegApi<T>::kEps * scale;
  if (std::fabs((double)got - want) <= bound || (std::isnan((double)got) && std::isnan(want)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " vs " << want << " (bound " << bound << ")";
}

template <typename T>
bool same_bits(const std::vector<T> &a, const std::vector<T> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <typename T>
class Integrate : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Integrate, Precisions);

// ---------------------------------------------------------------------------
// Selection and statuses
// ---------------------------------------------------------------------------

template <typename T>
int zero_callback(const int64_t *, const int64_t *, const T *, const int64_t *, const T *, T *, const void *,
                  const void *) {
  return 0;
}

TYPED_TEST(Integrate, SelectionAndStatuses) {
  using T = TypeParam;
  const T bad[5] = {0, (T)0.5, 0, 0, 0}, noInfo[5] = {0, 0, 0, 0, 0}, five[5] = {0, 5, 0, 0, 0};
  const T likely[5] = {0, 1, 0, 0, 10}, beyond[5] = {0, 1, 0, 0, (T)10.5}, nan[5] = {0, 1, 0, 0, (T)NAN};
  struct Case {
    int64_t order, type;
    int callbacks;  // bits: 1 left, 2 inside, 4 right
    int64_t xHint, llimHint;
    const T *lhint, *rhint;
    int64_t rHint;
    bool search;
    DFStatus want;
  } cases[] = {
      {1, 0, 0, 0, 0, bad, bad, 64, false, DF_ERR_SPLINE_TYPE},  // the kind first
      {3, 2, 0, 0, 0, nullptr, nullptr, 16, false, DF_ERR_SPLINE_TYPE},
      {4, 1, 0, 0, 0, nullptr, nullptr, 16, false, DF_ERR_SPLINE_TYPE},
      {4, -3, 0, 0, 0, nullptr, nullptr, 16, false, DF_ERR_SPLINE_TYPE},
      {0, DF_TYPE_LOOKUP, 7, 0, 0, nullptr, nullptr, 16, false, DF_ERR_SPLINE_TYPE},  // no look-up kind
      {0, 5, 3, 0, 0, nullptr, nullptr, 16, false, DF_ERR_SPLINE_TYPE},              // two callbacks of three
      {0, 5, 7, 0, 0, nullptr, nullptr, 16, false, 0},
      {2, 77, 0, 0, 0, nullptr, nullptr, 16, false, 0},
      {9, 3, 0, 0, 0, nullptr, nullptr, 16, false, 0},
      {4, 9, 0, 0, 0, nullptr, nullptr, 16, false, 0},
      {4, 0, 0, 0, 0, bad, nullptr, 64, false, DF_ERR_DATAHINT},  // then the data hints, left first
      {4, 0, 0, 0, 0, nullptr, bad, 64, false, DF_ERR_DATAHINT},
      {4, 0, 0, 0, 0, five, five, 16, true, 0},  // not examined with a search callback
      {4, 0, 0, 0, 0, five, five, 16, false, DF_ERR_DATAHINT},
      {4, 0, 0, 4, 0, bad, bad, 16, false, 0},  // the partition hint before the data hint
      {4, 0, 0, 2, 0, bad, bad, 16, false, 0},
      {4, 0, 0, 0, 64, bad, noInfo, 16, false, 0},  // sorted limits
      {4, 0, 0, 0, 68, bad, noInfo, 16, false, DF_ERR_DATAHINT},
      {4, 0, 0, 0, 0, likely, likely, 16, false, 0},
      {4, 0, 0, 0, 0, beyond, likely, 16, false, DF_ERR_DATAHINT},
      {4, 0, 0, 0, 0, nan, likely, 16, false, DF_ERR_DATAHINT},
      {4, 0, 0, 0, 0, nullptr, nullptr, 64, false, DF_ERR_INTEG_RESULT_HINT},  // then the result hint
      {4, 0, 0, 0, 0, nullptr, nullptr, 0, false, 0},
      {4, 0, 0, 0, 0, nullptr, nullptr, 32, false, 0},
      {4, 0, 0, 0, 0, nullptr, nullptr, 128, false, 0},
  };
  for (const Case &c : cases) {
    // Coefficients of the case's order (the kinds that read them need as
    // many), then the case's order, type and partition hint.
    Fixture<T> f(Kind{std::max<int64_t>(c.order, 2), 0, "case"}, 10, 1, 3, c.xHint == DF_PARTITION_HINT_UNIFORM);
    f.task()->order = c.order, f.task()->type = c.type, f.task()->xHint = c.xHint;
    const std::vector<T> lower = {f.points[2], f.points[1]}, upper = {f.points[5], f.points[8]};
    std::vector<T> r(4, (T)-1);
    Call<T> call{f.task()};
    call.pairs(lower, upper);
    call.llimHint = c.llimHint, call.lhint = c.lhint, call.rhint = c.rhint, call.r = r.data(), call.rHint = c.rHint;
    if (c.callbacks & 1) call.le = zero_callback<T>;
    if (c.callbacks & 2) call.in = zero_callback<T>;
    if (c.callbacks & 4) call.re = zero_callback<T>;
    if (c.search) call.search = [](int64_t *, const T *, int64_t *, int32_t *, void *, void *) { return 0; };
    EXPECT_EQ(call.run(), c.want) << "order " << c.order << " type " << c.type << " rHint " << c.rHint;
    if (c.want < 0) {
      EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](T v) { return v == (T)-1; }));
    }
  }
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

// Every kind on general and uniform partitions, plain and through the
// callback kernel (a left callback that sees no pair): the exact integral
// of the pieces, rounded, within a few roundings of the largest partial
// sum per piece; kinds 0 to 4 also against PPoly.integrate.
TYPED_TEST(Integrate, KindsAgainstExactRationalsAndPPoly) {
  using T = TypeParam;
  const Kind kinds[] = {kLinear, kQuadratic, kCubic, kQuadraticIC, kGeneral, kGeneral7, kStepRight, kStepLeft};
  struct Run {
    Kind kind;
    bool uniform;
    std::vector<T> lower, upper;
    std::vector<T> plain, user;
    size_t exact, ppoly;
  };
  std::vector<Run> runs;
  std::vector<Job> jobs;
  std::vector<std::unique_ptr<Fixture<T>>> fixtures;
  for (const Kind &k : kinds)
    for (bool uniform : {false, true}) {
      auto f = std::make_unique<Fixture<T>>(k, 21, 2, 5 + (unsigned)k.order, uniform);
      Run run{k, uniform, {}, {}, {}, {}, 0, 0};
      f->limits(100, 9, run.lower, run.upper);
      const int64_t n = (int64_t)run.lower.size();
      run.plain.assign((size_t)(2 * n), (T)NAN), run.user = run.plain;
      Call<T> call{f->task()};
      call.pairs(run.lower, run.upper);
      call.r = run.plain.data();
      EXPECT_EQ(call.run(), 0) << k.name;
      call.r = run.user.data(), call.le = [](const int64_t *, const int64_t *, const T *, const int64_t *, const T *,
                                             T *res, const void *, const void *) {
        res[0] = res[1] = 1e6;  // a pair that reaches this fails the comparison
        return 0;
      };
      // Pairs left of the partition would reach the callback: keep them
      // out of the callback run.
      std::vector<T> lower = run.lower, upper = run.upper;
      for (size_t i = 0; i < lower.size(); ++i)
        if (std::min(lower[i], upper[i]) < f->points.front()) lower[i] = upper[i] = f->points.front();
      call.pairs(lower, upper);
      EXPECT_EQ(call.run(), 0) << k.name;
      for (int64_t j = 0; j < 2; ++j) jobs.push_back(f->pieces(j, run.lower, run.upper));
      run.exact = jobs.size() - 2;
      for (int64_t j = 0; j < 2; ++j) jobs.push_back(f->pieces(j, lower, upper));
      if (!steps(k) && k.type != DF_TYPE_QUADRATIC_MID_KNOTS) {
        run.ppoly = jobs.size();
        for (int64_t j = 0; j < 2; ++j)
          jobs.push_back(Job{"integrate", {}}("x", std::vector<double>(f->points.begin(), f->points.end()))(
              "coeffs", std::vector<double>(f->s->coeffs.begin() + j * f->perPiece,
                                            f->s->coeffs.begin() + (j + 1) * f->perPiece))(
              "order", {(double)k.order})("lower", std::vector<double>(run.lower.begin(), run.lower.end()))(
              "upper", std::vector<double>(run.upper.begin(), run.upper.end())));
      }
      runs.push_back(std::move(run));
      fixtures.push_back(std::move(f));
    }
  const auto answers = reference(jobs);
  ASSERT_EQ(answers.size(), jobs.size()) << "the SciPy reference did not run";
  for (const Run &run : runs) {
    const int64_t n = (int64_t)run.lower.size();
    for (int64_t j = 0; j < 2; ++j) {
      const auto &exact = answers[run.exact + j], &inside = answers[run.exact + 2 + j];
      for (int64_t i = 0; i < n; ++i) {
        const std::string where = std::string(run.kind.name) + (run.uniform ? " uniform" : "") + " [" +
                                  std::to_string(run.lower[i]) + ", " + std::to_string(run.upper[i]) + "]";
        ASSERT_TRUE(within(run.plain[j * n + i], exact.at("values")[i], exact.at("scale")[i], 21)) << where;
        ASSERT_TRUE(within(run.user[j * n + i], inside.at("values")[i], inside.at("scale")[i], 21)) << where;
        if (run.ppoly) {
          ASSERT_TRUE(within(run.plain[j * n + i], answers[run.ppoly + j].at("values")[i], exact.at("scale")[i], 21))
              << where << " (PPoly)";
        }
        // Reversed pairs are the exact negation of the pair in order.
        if (i > 0 && run.lower[i] == run.upper[i - 1] && run.upper[i] == run.lower[i - 1]) {
          EXPECT_EQ(run.plain[j * n + i], -run.plain[j * n + i - 1]) << where;
        }
      }
    }
  }
}

// The linear spline over the whole partition is the trapezoid sum; the
// natural cubic spline inside the partition is GSL's.
TYPED_TEST(Integrate, TrapezoidsAndGsl) {
  using T = TypeParam;
  gsl_set_error_handler_off();
  std::mt19937_64 rng(31);
  const int64_t n = 40;
  std::vector<double> xd(n), yd(n);
  double at = 0;
  for (int64_t i = 0; i < n; ++i) xd[i] = at, at += 0.25 + 0.125 * (double)(rng() % 6), yd[i] = (double)(T)((int)(rng() % 2001) - 1000) / 256;
  const std::vector<T> x(xd.begin(), xd.end()), y(yd.begin(), yd.end());
  // Linear over [x0, x_{n-1}].
  Spline<T> lin(x, n, y, 1);
  ASSERT_EQ(lin.set(DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, 2 * (n - 1)), 0);
  ASSERT_EQ(SplineApi<T>::Linear(lin.task, 0, 0, host_threads()), 0);
  const auto trapz = reference({Job{"trapz", {}}("x", xd)("y", yd)});
  ASSERT_EQ(trapz.size(), 1u) << "the SciPy reference did not run";
  T whole[1];
  Call<T> call{lin.task};
  const T a = x.front(), b = x.back();
  call.nlim = 1, call.llim = &a, call.rlim = &b, call.r = whole;
  ASSERT_EQ(call.run(), 0);
  double size = 0;
  for (int64_t i = 0; i + 1 < n; ++i) size += (xd[i + 1] - xd[i]) * (std::fabs(yd[i]) + std::fabs(yd[i + 1])) / 2;
  EXPECT_TRUE(within(whole[0], trapz[0].at("values")[0], size, (double)n));

  // The natural cubic through the same points, from GSL's second
  // derivatives, integrated between random limits inside.
  gsl_interp_accel *acc = gsl_interp_accel_alloc();
  gsl_spline *g = gsl_spline_alloc(gsl_interp_cspline, n);
  gsl_spline_init(g, xd.data(), yd.data(), n);
  std::vector<T> ic(n - 2);
  for (int64_t k = 1; k < n - 1; ++k) ic[k - 1] = (T)gsl_spline_eval_deriv2(g, xd[k], acc);
  Spline<T> cubic(x, n, y, 1);
  ASSERT_EQ(cubic.set(DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_ZERO_SECOND_DER, {}, DF_IC_SECOND_DER, ic, 4 * (n - 1)),
            0);
  ASSERT_EQ(SplineApi<T>::DefaultCubic(cubic.task, 0, 0, host_threads()), 0);
  std::vector<T> lower = randoms<T>(200, rng, xd.front(), xd.back()), upper = randoms<T>(200, rng, xd.front(), xd.back());
  std::vector<T> r(200);
  Call<T> c2{cubic.task};
  c2.pairs(lower, upper), c2.r = r.data();
  ASSERT_EQ(c2.run(), 0);
  const double spread = 1 + (sizeof(T) == 4 ? 4096.0 : 1.0);  // second derivatives rounded to float
  for (size_t i = 0; i < r.size(); ++i) {
    const double want = gsl_spline_eval_integ(g, std::min<double>(lower[i], upper[i]), std::max<double>(lower[i], upper[i]), acc) *
                        (lower[i] <= upper[i] ? 1 : -1);
    EXPECT_TRUE(within(r[i], want, spread * size, (double)n)) << lower[i] << " " << upper[i];
  }
  gsl_spline_free(g);
  gsl_interp_accel_free(acc);
}

// Worked examples in exact rationals: order 5 with p0(t) = 1 + t^4 and
// p1(t) = 1 + (1 + t)^4 on (0, 1, 2), and the steps on (0, 1, 3, 6).
TYPED_TEST(Integrate, WorkedExamples) {
  using T = TypeParam;
  {
    Spline<T> s(std::vector<T>{0, 1, 2}, 3, std::vector<T>(3), 1);
    ASSERT_EQ(s.set(5, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, 10), 0);
    const std::vector<T> c = {1, 0, 0, 0, 1, 2, 4, 6, 4, 1};
    std::copy(c.begin(), c.end(), s.coeffs.begin());
    const std::vector<T> lower = {0, 2, -1, 2, (T)0.5}, upper = {2, 0, 0, 3, (T)0.5};
    const std::vector<double> want = {8.4, -8.4, 1.2, 43.2, 0};
    std::vector<T> r(5);
    Call<T> call{s.task};
    call.pairs(lower, upper), call.r = r.data();
    ASSERT_EQ(call.run(), 0);
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(within(r[i], want[i], 50, 2)) << i;
    EXPECT_EQ(r[4], (T)0);
  }
  for (int64_t type : {DF_TYPE_STEP_RIGHT, DF_TYPE_STEP_LEFT}) {
    const std::vector<T> v = {3, 5, 7, 11};
    Spline<T> s(std::vector<T>{0, 1, 3, 6}, 4, v, 1);
    ASSERT_EQ(SplineApi<T>::EditPPSpline(s.task, 0, type, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    const std::vector<T> lower = {(T)0.5, 5, 0, 1, -1, 1}, upper = {5, (T)0.5, 6, 3, 7, 1};
    const bool right = type == DF_TYPE_STEP_RIGHT;
    const double a = right ? 0.5 * 5 + 2 * 7 + 2 * 11 : 0.5 * 3 + 2 * 5 + 2 * 7;
    const double whole = right ? 1 * 5 + 2 * 7 + 3 * 11 : 1 * 3 + 2 * 5 + 3 * 7;
    const double outside = whole + 3 + 11;  // one unit beyond each end at the end values
    const std::vector<double> want = {a, -a, whole, right ? 14.0 : 10.0, outside, 0};
    for (bool callback : {false, true}) {
      std::vector<T> r(6);
      Call<T> call{s.task};
      call.pairs(lower, upper), call.r = r.data();
      if (callback) call.in = [](const int64_t *, const int64_t *, const T *a, const int64_t *, const T *b, T *res,
                                 const void *, const void *) {
        res[0] = 100 * (*b - *a);
        return 0;
      };
      ASSERT_EQ(call.run(), 0);
      for (size_t i = 0; i < 6; ++i) {
        // With the inside callback only the parts outside come from the
        // values, the first and the last value.
        double w = want[i];
        if (callback) {
          const double lo = std::min<double>(lower[i], upper[i]), hi = std::max<double>(lower[i], upper[i]);
          const double in = std::max(0.0, std::min(hi, 6.0) - std::max(lo, 0.0));
          w = (100 * in + 3 * std::max(0.0, std::min(hi, 0.0) - lo) + 11 * std::max(0.0, hi - std::max(lo, 6.0))) *
              (lower[i] <= upper[i] ? 1 : -1);
        }
        EXPECT_EQ((double)r[i], w) << (right ? "right " : "left ") << i << (callback ? " callback" : "");
      }
    }
  }
}

// Whole cells of a step kind go into a float running sum one by one, each
// term formed in double (float products are exact there): the result is
// that sum, not a sum rounded once, nor float products.
TEST(IntegrateSingle, StepCellsRoundedCellByCell) {
  const int64_t n = 40;
  std::vector<float> x(n), v(n);
  for (int64_t i = 0; i < n; ++i) x[i] = (float)i * 0.75f, v[i] = i % 2 ? 1.0f / 3.0f : 0x1.8p20f;
  Spline<float> s(x, n, v, 1);
  ASSERT_EQ(cvn_df_kernel_sEditPPSpline1D(s.task, 0, DF_TYPE_STEP_LEFT, 0, nullptr, 0, nullptr, nullptr, 0), 0);
  const float a = x.front(), b = x.back();
  float r = 0;
  Call<float> call{s.task};
  call.nlim = 1, call.llim = &a, call.rlim = &b, call.r = &r;
  ASSERT_EQ(call.run(), 0);
  // From x[0]: the first cell (a float product), whole cells 1 ... n - 3,
  // the last cell (a float multiply-add onto the sum, fused in AVX2).
  float sum = (x[1] - x[0]) * v[0];
  for (int64_t i = 1; i < n - 2; ++i) sum = (float)((double)sum + (double)(x[i + 1] - x[i]) * (double)v[i]);
  const float last = (b - x[n - 2]) * v[n - 2];
  const float want = kAvx2 ? std::fma(b - x[n - 2], v[n - 2], sum) : sum + last;
  EXPECT_EQ(r, want);
}

// ---------------------------------------------------------------------------
// Layouts and threads
// ---------------------------------------------------------------------------

// Pairs layout (hints 0 and 32): pair i's integrals together; functions
// layout (16 and 128): function j's together.  Both hold the same values.
TYPED_TEST(Integrate, Layouts) {
  using T = TypeParam;
  Fixture<T> f(kCubic, 12, 3, 4);
  std::vector<T> lower, upper;
  f.limits(150, 2, lower, upper);
  const int64_t n = (int64_t)lower.size();
  for (bool callbacks : {false, true}) {
    std::vector<T> rows((size_t)(3 * n + 5), (T)-7);
    Call<T> call{f.task()};
    call.pairs(lower, upper), call.r = rows.data(), call.rHint = DF_STORAGE_ROWS;
    if (callbacks) call.re = zero_callback<T>;
    ASSERT_EQ(call.run(), 0);
    for (int64_t hint : {0, 16, 32, 128}) {
      std::vector<T> r((size_t)(3 * n + 5), (T)-7);
      call.r = r.data(), call.rHint = hint;
      ASSERT_EQ(call.run(), 0);
      const bool byFunction = hint == 16 || hint == 128;
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < 3; ++j) ASSERT_EQ(r[byFunction ? j * n + i : i * 3 + j], rows[j * n + i]) << hint;
      EXPECT_TRUE(std::all_of(r.end() - 5, r.end(), [](T v) { return v == (T)-7; }));
    }
  }
}

// The plans: serially below the threshold (256 pairs, or by kind with a
// sorted side; 4096 in the compatible build), then tasks of 512 pairs (640)
// while there are as many as threads, tasks of 128, a pass of none
// included, and the rest on the calling thread.  Every plan gives the bits
// of the serial run.
TYPED_TEST(Integrate, ThreadingPlans) {
  using T = TypeParam;
  using Pass = RecordingThreads::Pass;
  struct Case {
    Kind kind;
    int64_t nlim, threads, llimHint;
    std::vector<Pass> avx2, cmpt;
  } cases[] = {
      {kCubic, 255, 8, 0, {}, {}},
      {kCubic, 256, 4, 0, {{2, 2}}, {}},
      {kCubic, 300, 8, 0, {{2, 2}}, {}},
      {kCubic, 1050, 2, 0, {{2, 2}, {0, 0}}, {}},
      {kCubic, 1050, 1, 0, {}, {}},
      {kLinear, 639, 4, DF_SITE_HINT_SORTED, {}, {}},
      {kLinear, 640, 4, DF_SITE_HINT_SORTED, {{5, 4}}, {}},
      {kQuadraticIC, 256, 4, DF_SITE_HINT_SORTED, {{2, 2}}, {}},
      {kQuadratic, 511, 4, DF_SITE_HINT_SORTED, {}, {}},
      {kStepLeft, 4100, 4, 0, {{8, 4}, {0, 0}}, {{6, 4}, {2, 2}}},
  };
  for (const Case &c : cases)
    for (bool callbacks : {false, true})
      for (int64_t hint : {(int64_t)DF_STORAGE_ROWS, (int64_t)DF_STORAGE_COLS}) {
        Fixture<T> f(c.kind, 30, 2, 6);
        std::vector<T> lower, upper;
        f.limits((size_t)c.nlim, 3, lower, upper);
        lower.resize(c.nlim), upper.resize(c.nlim);
        if (c.llimHint == DF_SITE_HINT_SORTED) std::sort(lower.begin(), lower.end());
        std::vector<T> serial((size_t)(2 * c.nlim)), threaded(serial.size());
        Call<T> call{f.task()};
        call.pairs(lower, upper), call.llimHint = c.llimHint, call.rHint = hint;
        if (callbacks) call.le = zero_callback<T>;
        call.r = serial.data(), call.thr = RecordingThreads::table(1);
        ASSERT_EQ(call.run(), 0);
        EXPECT_TRUE(RecordingThreads::passes.empty());
        call.r = threaded.data(), call.thr = RecordingThreads::table(c.threads);
        ASSERT_EQ(call.run(), 0);
        EXPECT_EQ(RecordingThreads::passes, kAvx2 ? c.avx2 : c.cmpt) << c.kind.name << " " << c.nlim;
        EXPECT_TRUE(same_bits(serial, threaded)) << c.kind.name << " " << c.nlim;
      }
}

// The host's own threads: 1 and 8 give the same integrals, the uniform
// limits included.
TYPED_TEST(Integrate, HostThreadsGiveTheSameBits) {
  using T = TypeParam;
  Fixture<T> f(kQuadratic, 200, 3, 12);
  std::vector<T> lower, upper;
  f.limits(20000, 5, lower, upper);
  for (int64_t limHint : {(int64_t)DF_SITE_HINT_NONE, (int64_t)DF_SITE_HINT_UNIFORM})
    for (bool callbacks : {false, true}) {
      std::vector<T> r[2];
      for (int t = 0; t < 2; ++t) {
        cvn_core_set_max_threads(t ? 8 : 1);
        r[t].resize(lower.size() * 3);
        Call<T> call{f.task()};
        call.pairs(lower, upper), call.llimHint = limHint, call.r = r[t].data(), call.rHint = DF_STORAGE_COLS;
        if (callbacks) call.re = zero_callback<T>;
        ASSERT_EQ(call.run(), 0);
      }
      cvn_core_set_max_threads(0);
      EXPECT_TRUE(same_bits(r[0], r[1])) << limHint;
    }
}

// Sorted limits on the host's threads, where every task starts its search
// far into the partition: the integrals of the default search, on any
// number of threads.
TYPED_TEST(Integrate, SortedLimitsOnThreads) {
  using T = TypeParam;
  Fixture<T> f(kCubic, 3000, 1, 17);
  std::vector<T> lower, upper;
  f.limits(20000, 19, lower, upper);
  std::sort(lower.begin(), lower.end());
  std::sort(upper.begin(), upper.end());
  std::vector<T> want(lower.size()), got(lower.size());
  Call<T> call{f.task()};
  call.pairs(lower, upper), call.r = want.data();
  ASSERT_EQ(call.run(), 0);
  call.llimHint = call.rlimHint = DF_SITE_HINT_SORTED, call.r = got.data();
  for (int64_t threads : {1, 2, 4, 8}) {
    cvn_core_set_max_threads(threads);
    ASSERT_EQ(call.run(), 0);
    EXPECT_TRUE(same_bits(got, want)) << "threads " << threads;
  }
  cvn_core_set_max_threads(0);
}

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// A callback that records its calls and stores 1000 which + 10 f + the
// interval's length, returning `status`.
template <typename T>
struct Recorder {
  struct Entry {
    int which;
    int64_t lcell, rcell;
    T lbound, rbound;
    bool operator==(const Entry &) const = default;
  };
  std::vector<Entry> calls;
  std::mutex mutex;
  int64_t ny = 1;
  int64_t writes = -1;  // values the callback stores (all ny when negative)
  int status = 0;
  template <int Which>
  static int callback(const int64_t *n, const int64_t *lcell, const T *lbound, const int64_t *rcell, const T *rbound,
                      T *res, const void *params, const void *library) {
    auto &self = *const_cast<Recorder *>(static_cast<const Recorder *>(params));
    EXPECT_EQ(*n, 1);
    EXPECT_EQ(library, nullptr);
    std::lock_guard<std::mutex> lock(self.mutex);
    self.calls.push_back({Which, *lcell, *rcell, *lbound, *rbound});
    const int64_t w = self.writes < 0 ? self.ny : self.writes;
    for (int64_t f = 0; f < w; ++f) res[f] = (T)(1000 * Which + 10 * f) + (*rbound - *lbound);
    return self.status;
  }
  void attach(Call<T> &c, bool left, bool inside, bool right) {
    c.le = left ? &callback<1> : nullptr, c.in = inside ? &callback<2> : nullptr, c.re = right ? &callback<3> : nullptr;
    c.leParams = c.inParams = c.reParams = this;
  }
};

// The parts of a pair in the order left, right, inside, each with its
// interval and cells; the sum of the parts, signed.
TYPED_TEST(Integrate, CallbackProtocol) {
  using T = TypeParam;
  using E = typename Recorder<T>::Entry;
  for (bool uniform : {false, true}) {
    Fixture<T> f(kCubic, 9, 2, 7, uniform);
    const T x0 = f.points.front(), xl = f.points.back(), in = f.points[4];
    const int64_t nx = f.nx;
    struct Case {
      T a, b;
      std::vector<E> want;
    } cases[] = {
        {x0 - 1, xl + 1, {{1, 0, 0, x0 - 1, x0}, {3, nx, nx, xl, xl + 1}, {2, 0, nx, x0, xl}}},
        {xl + 1, x0 - 1, {{1, 0, 0, x0 - 1, x0}, {3, nx, nx, xl, xl + 1}, {2, 0, nx, x0, xl}}},
        {xl, xl + 1, {{3, nx, nx, xl, xl + 1}, {2, nx - 1, nx, xl, xl}}},
        {x0 - 1, x0, {{1, 0, 0, x0 - 1, x0}, {2, 0, 1, x0, x0}}},
        {x0 - 2, x0 - 1, {{1, 0, 0, x0 - 2, x0 - 1}}},
        {xl + 2, xl + 1, {{3, nx, nx, xl + 1, xl + 2}}},
        {in, in, {{2, 5, 5, in, in}}},
        {x0, in, {{2, 1, 5, x0, in}}},
    };
    for (const Case &c : cases) {
      Recorder<T> rec;
      rec.ny = 2;
      T r[2];
      Call<T> call{f.task()};
      call.nlim = 1, call.llim = &c.a, call.rlim = &c.b, call.r = r;
      rec.attach(call, true, true, true);
      ASSERT_EQ(call.run(), 0);
      EXPECT_EQ(rec.calls, c.want) << c.a << " " << c.b << (uniform ? " uniform" : "");
      for (int64_t j = 0; j < 2; ++j) {
        T sum = 0;
        for (const E &e : rec.calls) sum = sum + ((T)(1000 * e.which + 10 * j) + (e.rbound - e.lbound));
        EXPECT_EQ(r[j], c.a <= c.b ? sum : -sum);
      }
    }
  }
}

// Each callback replaces the spline in its own part only; the other parts
// come from the end pieces and the spline.
TYPED_TEST(Integrate, CallbacksReplaceTheirPartsOnly) {
  using T = TypeParam;
  for (const Kind &k : {kLinear, kCubic, kQuadraticIC, kGeneral, kStepRight, kStepLeft}) {
    Fixture<T> f(k, 14, 2, 11);
    std::vector<T> lower, upper;
    f.limits(100, 4, lower, upper);
    const int64_t n = (int64_t)lower.size();
    const T x0 = f.points.front(), xl = f.points.back();
    // The plain integrals of the three parts of each pair.
    std::vector<T> lo(n), hi(n), parts[3];
    for (int p = 0; p < 3; ++p) {
      std::vector<T> a(n), b(n);
      for (int64_t i = 0; i < n; ++i) {
        const T l = std::min(lower[i], upper[i]), u = std::max(lower[i], upper[i]);
        const T ends[3][2] = {{l, std::min(u, x0)}, {std::max(l, x0), std::min(u, xl)}, {std::max(l, xl), u}};
        const bool present[3] = {l < x0, !(l > xl) && !(u < x0), u > xl};
        a[i] = b[i] = 0;
        if (present[p]) a[i] = ends[p][0], b[i] = ends[p][1];
      }
      parts[p].resize(2 * n);
      Call<T> call{f.task()};
      call.pairs(a, b), call.r = parts[p].data();
      ASSERT_EQ(call.run(), 0);
    }
    for (int mask = 1; mask < 8; ++mask) {
      Recorder<T> rec;
      rec.ny = 2;
      std::vector<T> r(2 * n);
      Call<T> call{f.task()};
      call.pairs(lower, upper), call.r = r.data();
      rec.attach(call, mask & 1, mask & 2, mask & 4);
      ASSERT_EQ(call.run(), 0);
      size_t next = 0;
      for (int64_t i = 0; i < n; ++i) {
        const T l = std::min(lower[i], upper[i]), u = std::max(lower[i], upper[i]);
        const bool present[3] = {l < x0, !(l > xl) && !(u < x0), u > xl};
        const int which[3] = {1, 2, 3}, bit[3] = {1, 2, 4};
        double want[2] = {0, 0};
        for (int p : {0, 2, 1}) {
          if (!present[p]) continue;
          for (int64_t j = 0; j < 2; ++j) {
            if (mask & bit[p]) {
              want[j] += (double)((T)(1000 * which[p] + 10 * j) + (rec.calls[next].rbound - rec.calls[next].lbound));
            } else {
              want[j] += (double)parts[p][j * n + i];
            }
          }
          if (mask & bit[p]) ++next;
        }
        for (int64_t j = 0; j < 2; ++j) {
          const double signed_want = lower[i] <= upper[i] ? want[j] : -want[j];
          const double scale = std::fabs(want[j]) + std::fabs((double)parts[0][j * n + i]) +
                               std::fabs((double)parts[1][j * n + i]) + std::fabs((double)parts[2][j * n + i]) + 1;
          EXPECT_NEAR((double)r[j * n + i], signed_want, 8 * IntegApi<T>::kEps * scale)
              << k.name << " mask " << mask << " pair " << lower[i] << " " << upper[i];
        }
      }
      EXPECT_EQ(next, rec.calls.size());
    }
  }
}

// Statuses: a negative one ends the call with it; a positive one of the
// last callback on the calling thread is the call's status.  Order 0 with
// the three callbacks needs no coefficients.
TYPED_TEST(Integrate, CallbackStatusesAndTheCallersInterpolant) {
  using T = TypeParam;
  Fixture<T> f(kCubic, 10, 1, 2);
  const T x0 = f.points.front(), xl = f.points.back();
  const std::vector<T> lower = {x0 - 1, x0, f.points[3]}, upper = {x0, xl, xl + 1};
  for (int status : {-5, 7}) {
    Recorder<T> rec;
    rec.status = status;
    std::vector<T> r(3);
    Call<T> call{f.task()};
    call.pairs(lower, upper), call.r = r.data();
    call.re = &Recorder<T>::template callback<3>, call.reParams = &rec;
    EXPECT_EQ(call.run(), status);
  }
  // A refused call on the calling thread: the chunks of 128 pairs before the
  // refused one are written, the refused chunk and those after it untouched
  // (here the pair 200, the only one that reaches right of the partition).
  {
    std::vector<T> lo(300, x0), hi(300, (x0 + xl) / 2);
    hi[200] = xl + 1;
    std::vector<T> refused(300, (T)-7), accepted(300, (T)-7);
    for (int status : {-5, 0}) {
      Recorder<T> rec;
      rec.status = status;
      Call<T> call{f.task()};
      call.pairs(lo, hi), call.r = status < 0 ? refused.data() : accepted.data(), call.thr = nullptr;
      call.re = &Recorder<T>::template callback<3>, call.reParams = &rec;
      EXPECT_EQ(call.run(), status);
    }
    EXPECT_TRUE(same_bits(std::vector<T>(refused.begin(), refused.begin() + 128),
                          std::vector<T>(accepted.begin(), accepted.begin() + 128)));
    EXPECT_TRUE(std::all_of(refused.begin() + 128, refused.end(), [](T v) { return v == (T)-7; }));
    EXPECT_NE(accepted[200], (T)-7);
  }
  f.task()->order = 0;
  f.task()->type = 0;
  void **coeffs = f.task()->coeffs;
  f.task()->coeffs = nullptr;
  Recorder<T> rec;
  std::vector<T> r(3);
  Call<T> call{f.task()};
  call.pairs(lower, upper), call.r = r.data();
  rec.attach(call, true, true, true);
  EXPECT_EQ(call.run(), 0);
  EXPECT_EQ(rec.calls.size(), 5u);  // left; inside (empty), inside; right, inside
  f.task()->coeffs = coeffs;
}

// ---------------------------------------------------------------------------
// The likely-cell span
// ---------------------------------------------------------------------------

// With both data hints on likely cells more than three apart the driver
// integrates the pieces between them once; every pair, enclosing the span,
// inside it, overlapping it or far from it, gives the integral without
// the span to rounding.
TYPED_TEST(Integrate, LikelyCellSpan) {
  using T = TypeParam;
  for (const Kind &k : {kLinear, kQuadratic, kCubic, kGeneral})
    for (const std::pair<T, T> &cells : std::vector<std::pair<T, T>>{{2, 9}, {(T)1.5, 15}, {12, 4}, {0, 40}}) {
      Fixture<T> f(k, 40, 2, 13);
      std::vector<T> lower, upper;
      f.limits(400, 6, lower, upper);
      const T lh[5] = {0, 1, 0, 0, cells.first}, rh[5] = {0, 1, 0, 0, cells.second};
      const int64_t n = (int64_t)lower.size();
      std::vector<T> with(2 * n), without(2 * n);
      Call<T> call{f.task()};
      call.pairs(lower, upper), call.r = without.data();
      ASSERT_EQ(call.run(), 0);
      call.lhint = lh, call.rhint = rh, call.r = with.data();
      ASSERT_EQ(call.run(), 0);
      double size = 0;
      for (T v : without) size = std::max(size, std::fabs((double)v));
      for (int64_t i = 0; i < 2 * n; ++i)
        ASSERT_NEAR((double)with[i], (double)without[i], 256 * IntegApi<T>::kEps * (size + 1))
            << k.name << " " << cells.first << "/" << cells.second << " pair " << lower[i % n] << " " << upper[i % n];
    }
}

// ---------------------------------------------------------------------------
// Mended faults
// ---------------------------------------------------------------------------

// A task whose integer-width word is neither 0 nor 1 gives the integrals
// of a task with 0 or 1 (the searches always write 64-bit cells).
TYPED_TEST(Integrate, IntegerWidthNormalised) {
  using T = TypeParam;
  Fixture<T> f(kCubic, 50, 1, 3);
  std::vector<T> lower, upper;
  f.limits(300, 8, lower, upper);
  std::vector<T> want(lower.size()), got(lower.size());
  Call<T> call{f.task()};
  call.pairs(lower, upper), call.r = want.data();
  ASSERT_EQ(call.run(), 0);
  for (uint32_t width : {1u, 2u, 3u, 6u}) {
    f.task()->intWidth = width;
    std::fill(got.begin(), got.end(), (T)0);
    call.r = got.data();
    ASSERT_EQ(call.run(), 0);
    EXPECT_TRUE(same_bits(want, got)) << width;
  }
}

// The quadratic with knots between the points: evenly spaced knots without
// a knot array are the midpoints, as with no knots at all; with nx = 2 the
// one knot is ic[1].
TYPED_TEST(Integrate, QuadraticKnotForms) {
  using T = TypeParam;
  Fixture<T> f(kQuadraticIC, 12, 1, 5);
  std::vector<T> lower, upper;
  f.limits(200, 1, lower, upper);
  const auto integrate = [&](DFTask1D *task, int64_t icType, const T *ic) {
    task->icType = icType, task->ic = ic;
    std::vector<T> r(lower.size());
    Call<T> call{task};
    call.pairs(lower, upper), call.r = r.data();
    EXPECT_EQ(call.run(), 0);
    return r;
  };
  std::vector<T> mid(f.nx + 1);
  mid[0] = f.points.front(), mid[f.nx] = f.points.back();
  for (int64_t c = 1; c < f.nx; ++c) mid[c] = (f.points[c] + f.points[c - 1]) * (T)0.5;
  const std::vector<T> listed = integrate(f.task(), DF_IC_QUAD_KNOTS, mid.data());
  EXPECT_TRUE(same_bits(integrate(f.task(), DF_IC_QUAD_KNOTS | DF_IC_QUAD_UNIFORM_KNOTS, nullptr), listed));
  EXPECT_TRUE(same_bits(integrate(f.task(), 0, nullptr), listed));

  Fixture<T> two(kQuadraticIC, 2, 1, 6);
  const T ends[2] = {(T)-1.9, (T)-1.875}, knots[3] = {two.points[0], ends[1], two.points[1]};
  EXPECT_TRUE(same_bits(integrate(two.task(), DF_IC_QUAD_KNOTS | DF_IC_QUAD_UNIFORM_KNOTS, ends),
                        integrate(two.task(), DF_IC_QUAD_KNOTS, knots)));
}

// The left steps continue the last value right of the partition in the
// callback kernel as in the plain one.
TYPED_TEST(Integrate, StepLeftRightOfThePartition) {
  using T = TypeParam;
  Fixture<T> f(kStepLeft, 6, 2, 3);
  const T xl = f.points.back();
  const std::vector<T> lower = {xl, xl + 1}, upper = {xl + 2, xl + 3};
  std::vector<T> plain(4), user(4);
  Call<T> call{f.task()};
  call.pairs(lower, upper), call.r = plain.data();
  ASSERT_EQ(call.run(), 0);
  call.r = user.data(), call.le = zero_callback<T>;
  ASSERT_EQ(call.run(), 0);
  EXPECT_TRUE(same_bits(plain, user));
  EXPECT_EQ(plain[1], 2 * f.value(0, f.nx - 1));
}

// Arrays every function needs are checked before anything: function values
// of the step kinds (each separate array), coefficients of the polynomial
// kinds (each function's).
TYPED_TEST(Integrate, MissingArrays) {
  using T = TypeParam;
  const T a = 0, b = 1;
  T r[3] = {-1, -1, -1};
  {
    Fixture<T> f(kStepRight, 8, 3, 1, false, 0, DF_STORAGE_SEPARATE);
    Call<T> call{f.task()};
    call.nlim = 1, call.llim = &a, call.rlim = &b, call.r = r;
    EXPECT_EQ(call.run(), DF_ERR_NULL_FUNCTIONS);  // entries 1 and 2 never set
    ASSERT_EQ(SplineApi<T>::EditIdxPtr(f.task(), DF_PARAM_FUNCTIONS, 1, f.s->y.data()), 0);
    EXPECT_EQ(call.run(), DF_ERR_NULL_FUNCTIONS);
    ASSERT_EQ(SplineApi<T>::EditIdxPtr(f.task(), DF_PARAM_FUNCTIONS, 2, f.s->y.data()), 0);
    EXPECT_EQ(call.run(), 0);
  }
  for (const Kind &k : {kGeneral, kCubic}) {
    Fixture<T> f(k, 8, 3, 1);
    f.task()->coeffs[2] = nullptr;
    std::fill(r, r + 3, (T)-1);
    Call<T> call{f.task()};
    call.nlim = 1, call.llim = &a, call.rlim = &b, call.r = r;
    EXPECT_EQ(call.run(), DF_ERR_NULL_COEFFS);
    EXPECT_EQ(r[0], (T)-1);
  }
}

// No threading table, or one whose limit is below 1: the calling thread.
TYPED_TEST(Integrate, ThreadTables) {
  using T = TypeParam;
  Fixture<T> f(kLinear, 30, 2, 9);
  std::vector<T> lower, upper;
  f.limits(5000, 2, lower, upper);
  std::vector<T> want(2 * lower.size()), got(want.size());
  Call<T> call{f.task()};
  call.pairs(lower, upper), call.r = want.data(), call.rHint = DF_STORAGE_COLS;
  ASSERT_EQ(call.run(), 0);
  for (bool table : {false, true}) {
    std::fill(got.begin(), got.end(), (T)0);
    call.thr = table ? RecordingThreads::table(0) : nullptr, call.r = got.data();
    ASSERT_EQ(call.run(), 0);
    if (table) {
      EXPECT_TRUE(RecordingThreads::passes.empty());
    }
    EXPECT_TRUE(same_bits(want, got)) << table;
  }
}

// A search callback that sets nothing has every limit searched; one that
// marks a cell outside 0 ... nx final is refused; it sees the left limits
// (side 0) before the right ones (side 1).  Integration callbacks that
// store fewer values than functions add 0 for the rest.
TYPED_TEST(Integrate, CallerSearchAndShortWrites) {
  using T = TypeParam;
  Fixture<T> f(kCubic, 20, 3, 4);
  std::vector<T> lower, upper;
  f.limits(200, 3, lower, upper);
  const int64_t n = (int64_t)lower.size();
  std::vector<T> want(3 * n), got(3 * n);
  Call<T> call{f.task()};
  call.pairs(lower, upper), call.r = want.data(), call.thr = nullptr;  // the callbacks in order
  ASSERT_EQ(call.run(), 0);
  static std::vector<int32_t> sides;
  sides.clear();
  call.search = [](int64_t *, const T *, int64_t *, int32_t *, void *, void *side) {
    sides.push_back(*static_cast<int32_t *>(side));
    return 0;
  };
  call.r = got.data();
  ASSERT_EQ(call.run(), 0);
  EXPECT_TRUE(same_bits(want, got));
  std::vector<int32_t> alternating;
  for (int64_t p = 0; p < n; p += 128) alternating.insert(alternating.end(), {0, 1});
  EXPECT_EQ(sides, alternating);
  call.search = [](int64_t *count, const T *, int64_t *cell, int32_t *flag, void *, void *) {
    for (int64_t i = 0; i < *count; ++i) cell[i] = -1, flag[i] = 1;
    return 0;
  };
  EXPECT_EQ(call.run(), DF_ERR_SEARCH_CELL);
  call.search = nullptr;

  // Short writes: each callback stores function 0 only.
  Recorder<T> rec;
  rec.ny = 3, rec.writes = 1;
  call.r = got.data();
  rec.attach(call, true, true, true);
  ASSERT_EQ(call.run(), 0);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 1; j < 3; ++j) EXPECT_EQ(got[j * n + i], (T)0) << i;
}

// Limits that are no number, sorted hints on unsorted limits, limits far
// outside: every piece stays in the partition (the sanitizer build checks
// the reads); a NaN limit gives NaN where the kind integrates it.
TYPED_TEST(Integrate, WildLimits) {
  using T = TypeParam;
  for (const Kind &k : {kLinear, kQuadratic, kCubic, kQuadraticIC, kGeneral, kStepRight, kStepLeft})
    for (bool callbacks : {false, true}) {
      Fixture<T> f(k, 16, 1, 8);
      std::vector<T> lower = {(T)NAN, 0, (T)INFINITY, f.points[3], (T)-1e30, f.points[9], (T)1e30, (T)NAN};
      std::vector<T> upper = {0, (T)NAN, f.points[2], (T)-INFINITY, (T)1e30, f.points[1], f.points[0], (T)NAN};
      for (int rep = 0; rep < 40; ++rep)
        for (size_t i = 0; i < 8; ++i) lower.push_back(lower[i]), upper.push_back(upper[i]);
      std::vector<T> r(lower.size());
      Call<T> call{f.task()};
      call.pairs(lower, upper), call.r = r.data();
      call.llimHint = call.rlimHint = DF_SITE_HINT_SORTED;
      if (callbacks) call.re = zero_callback<T>;
      ASSERT_EQ(call.run(), 0) << k.name;
      if (!callbacks) {
        EXPECT_TRUE(std::isnan(r[0]) && std::isnan(r[1]) && std::isnan(r[7])) << k.name;
      }
    }
}

// The driver's own allocations fail cleanly: the work area of 8 threads
// and the span sums of more than 16 functions.
TYPED_TEST(Integrate, AllocationFailures) {
  using T = TypeParam;
  Fixture<T> f(kCubic, 30, 20, 6);
  std::vector<T> lower, upper;
  f.limits(600, 1, lower, upper);
  const T lh[5] = {0, 1, 0, 0, 3}, rh[5] = {0, 1, 0, 0, 20};
  std::vector<T> want(20 * lower.size()), got(want.size());
  Call<T> call{f.task()};
  call.pairs(lower, upper), call.lhint = lh, call.rhint = rh, call.rHint = DF_STORAGE_COLS, call.r = want.data();
  call.thr = RecordingThreads::table(8);
  ASSERT_EQ(call.run(), 0);
  const int failing = for_each_allocation_failure([&](int) {
    std::fill(got.begin(), got.end(), (T)0);
    call.r = got.data();
    const DFStatus st = call.run();
    EXPECT_TRUE(st == 0 || st == DF_ERR_MEM_ALLOC) << st;
    if (st != 0) {
      EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](T v) { return v == (T)0; }));
    }
    return st == 0;
  });
  EXPECT_EQ(failing, kAvx2 ? 2 : 1);
  EXPECT_TRUE(same_bits(want, got));
}

}  // namespace
}  // namespace cvn::test::df
