// Interpolated values and derivatives against independent evaluators:
// SciPy's PPoly (extrapolating, the right piece at a breakpoint) for
// polynomial pieces of every order, interp1d 'previous' and 'next' for the
// steps, GSL's natural cubic and linear splines inside the partition, and
// the look-up rules by their tables.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "spline_support.h"

namespace cvn::test::df {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> ascending(int64_t n, std::mt19937_64 &rng, double a = -2) {
  std::uniform_real_distribution<double> w(0.3, 1.0);
  std::vector<double> x(n);
  for (auto &v : x) v = a, a += w(rng);
  return x;
}


// Sites: random inside and outside, every point and (unless the partition
// is uniform, whose cells are what the rounded formula gives) its
// neighbours.
std::vector<double> probe(const std::vector<double> &x, size_t random, std::mt19937_64 &rng, bool uniform = false) {
  std::vector<double> s = randoms(random, rng, x.front() - 1.5, x.back() + 1.5);
  for (double p : x) {
    s.push_back(p);
    if (!uniform) s.insert(s.end(), {std::nextafter(p, -INFINITY), std::nextafter(p, INFINITY)});
  }
  return s;
}

template <typename T>
DFStatus interpolate(DFTask1D *task, const std::vector<T> &sites, int64_t ndorder, const int32_t *dorder,
                     std::vector<T> &r, int64_t nder) {
  r.assign(sites.size() * nder * std::max<int64_t>(task->ny, 1), (T)kNaN);
  if constexpr (sizeof(T) == 4)
    return cvn_df_kernel_sDFInterpolate1D(task, DF_CALC_VALUES, 0, (int64_t)sites.size(), sites.data(), 0, ndorder,
                                          dorder, nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, host_threads());
  else
    return cvn_df_kernel_dDFInterpolate1D(task, DF_CALC_VALUES, 0, (int64_t)sites.size(), sites.data(), 0, ndorder,
                                          dorder, nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, host_threads());
}

template <typename T>
std::vector<T> as(const std::vector<double> &v) {
  return std::vector<T>(v.begin(), v.end());
}
std::vector<double> widened(const auto &v) { return std::vector<double>(v.begin(), v.end()); }

template <typename T>
class Evaluation : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Evaluation, Precisions);

// Pieces of order 2 to 7 with random coefficients, values and derivatives
// 1 to 3, on general and uniform partitions, against PPoly (in double on
// the same data for single precision, within a float bound).
TYPED_TEST(Evaluation, PiecewisePolynomialsAgainstPPoly) {
  using T = TypeParam;
  constexpr double eps = sizeof(T) == 4 ? 0x1p-23 : 0x1p-52;
  std::mt19937_64 rng(41);
  struct Case {
    int64_t order;
    bool uniform;
    std::vector<T> x, coeffs, sites;
  };
  std::vector<Case> cases;
  std::vector<Job> jobs;
  for (int64_t order : {2, 3, 4, 5, 7})
    for (bool uniform : {false, true}) {
      Case c{order, uniform, as<T>(ascending(23, rng)), {}, {}};
      if (uniform)
        for (size_t i = 0; i < c.x.size(); ++i) c.x[i] = (T)(-1 + 0.5 * (double)i);  // exact points
      c.coeffs = randoms<T>((size_t)(order * 22), rng);
      c.sites = as<T>(probe(widened(c.x), 300, rng, uniform));
      if constexpr (sizeof(T) == 4)  // the float neighbours of the points
        for (T p : c.x)
          if (!uniform) c.sites.insert(c.sites.end(), {std::nextafter(p, -INFINITY), std::nextafter(p, INFINITY)});
      for (int nu = 0; nu < 4; ++nu)
        jobs.push_back(Job{"ppoly", {}}("x", widened(c.x))("coeffs", widened(c.coeffs))("order", {(double)order})(
            "sites", widened(c.sites))("nu", {(double)nu}));
      cases.push_back(std::move(c));
    }
  const auto answers = reference(jobs);
  ASSERT_EQ(answers.size(), jobs.size()) << "the SciPy reference did not run";
  const int32_t all[4] = {1, 1, 1, 1};
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case &c = cases[k];
    const int64_t nx = (int64_t)c.x.size();
    Spline<T> s(c.uniform ? std::vector<T>{c.x.front(), c.x.back()} : c.x, nx, std::vector<T>(nx), 1,
                c.uniform ? DF_PARTITION_HINT_UNIFORM : 0);
    ASSERT_EQ(s.set(c.order, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, c.order * (nx - 1)), 0);
    s.coeffs = c.coeffs;
    ASSERT_EQ(SplineApi<T>::EditPtr(s.task, DF_PARAM_COEFFS, s.coeffs.data()), 0);
    std::vector<T> r;
    ASSERT_EQ(interpolate(s.task, c.sites, 4, all, r, 4), 0);
    for (int nu = 0; nu < 4; ++nu) {
      const std::vector<double> &want = answers[4 * k + nu].at("values");
      for (size_t i = 0; i < c.sites.size(); ++i) {
        // The terms of the derivative at the site's distance from its piece,
        // at most 2.5 + 1.5 away: a few roundings of their size.
        const double size = std::pow(4.0, (double)(c.order - 1)) * std::tgamma((double)c.order + 1);
        ASSERT_TRUE(close_to(r[4 * i + nu], want[i], size, 16, eps))
            << "order " << c.order << " nu " << nu << " site " << c.sites[i] << (c.uniform ? " uniform" : "");
      }
    }
  }
}

// Right and left steps are interp1d's 'next' and 'previous', the end values
// outside.
TYPED_TEST(Evaluation, StepsAgainstInterp1d) {
  using T = TypeParam;
  std::mt19937_64 rng(8);
  const std::vector<T> x = as<T>(ascending(30, rng)), y = randoms<T>(30, rng);
  std::vector<T> sites = as<T>(probe(widened(x), 200, rng));
  for (T p : x) sites.insert(sites.end(), {std::nextafter(p, (T)-INFINITY), std::nextafter(p, (T)INFINITY)});
  const auto answers = reference({Job{"steps", {}}("x", widened(x))("y", widened(y))("sites", widened(sites))});
  ASSERT_EQ(answers.size(), 1u) << "the SciPy reference did not run";
  const int32_t value[1] = {1};
  for (int64_t type : {DF_TYPE_STEP_RIGHT, DF_TYPE_STEP_LEFT}) {
    Spline<T> s(x, 30, y, 1);
    ASSERT_EQ(SplineApi<T>::EditPPSpline(s.task, 0, type, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    std::vector<T> r;
    ASSERT_EQ(interpolate(s.task, sites, 1, value, r, 1), 0);
    const auto &want = answers[0].at(type == DF_TYPE_STEP_RIGHT ? "next" : "previous");
    for (size_t i = 0; i < sites.size(); ++i) EXPECT_EQ((double)r[i], want[i]) << "site " << sites[i] << " type " << type;
  }
}

// GSL's natural cubic spline rebuilt from its second derivatives (boundary
// type 2), and GSL's linear interpolation, inside the partition.
TEST(Evaluation, NaturalAndLinearSplinesAgainstGsl) {
  gsl_set_error_handler_off();
  std::mt19937_64 rng(12);
  const int64_t n = 60;
  const std::vector<double> x = ascending(n, rng), y = randoms(n, rng, -3, 3);
  std::vector<double> sites = randoms(500, rng, x.front(), x.back());
  sites.insert(sites.end(), x.begin(), x.end());
  const int32_t orders[3] = {1, 1, 1};

  gsl_interp_accel *acc = gsl_interp_accel_alloc();
  gsl_spline *cubic = gsl_spline_alloc(gsl_interp_cspline, n);
  gsl_spline_init(cubic, x.data(), y.data(), n);
  std::vector<double> ic(n - 2);
  for (int64_t k = 1; k < n - 1; ++k) ic[k - 1] = gsl_spline_eval_deriv2(cubic, x[k], acc);
  Spline<double> s(x, n, y, 1);
  ASSERT_EQ(s.set(DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_ZERO_SECOND_DER, {}, DF_IC_SECOND_DER, ic, 4 * (n - 1)), 0);
  ASSERT_EQ(cvn_df_kernel_dDFDefaultCubicSpline1D(s.task, 0, 0, host_threads()), 0);
  // Each order against GSL within a few roundings of its largest size.
  const auto compare = [&](const std::vector<double> &r, int64_t nder, gsl_spline *g, const char *what,
                           bool skipPoints) {
    for (int64_t k = 0; k < nder; ++k) {
      std::vector<double> want(sites.size());
      double size = 0;
      for (size_t i = 0; i < sites.size(); ++i) {
        want[i] = k == 0 ? gsl_spline_eval(g, sites[i], acc)
                  : k == 1 ? gsl_spline_eval_deriv(g, sites[i], acc)
                           : gsl_spline_eval_deriv2(g, sites[i], acc);
        size = std::max(size, std::fabs(want[i]));
      }
      for (size_t i = 0; i < sites.size(); ++i) {
        // At a point GSL takes the linear spline's slope from the cell on
        // the left, the spline the one on the right.
        if (skipPoints && k == 1 && std::find(x.begin(), x.end(), sites[i]) != x.end()) continue;
        EXPECT_TRUE(close_to(r[nder * i + k], want[i], size, 256)) << what << " order " << k << " at " << sites[i];
      }
    }
  };
  std::vector<double> r;
  ASSERT_EQ(interpolate(s.task, sites, 3, orders, r, 3), 0);
  compare(r, 3, cubic, "natural cubic", false);

  gsl_spline *linear = gsl_spline_alloc(gsl_interp_linear, n);
  gsl_spline_init(linear, x.data(), y.data(), n);
  Spline<double> l(x, n, y, 1);
  ASSERT_EQ(l.set(DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, 2 * (n - 1)), 0);
  ASSERT_EQ(cvn_df_kernel_dDFLinearSpline1D(l.task, 0, 0, host_threads()), 0);
  ASSERT_EQ(interpolate(l.task, sites, 2, orders, r, 2), 0);
  compare(r, 2, linear, "linear", true);
  gsl_spline_free(cubic);
  gsl_spline_free(linear);
  gsl_interp_accel_free(acc);
}

// The look-up interpolant: exact points of a general partition; points of a
// uniform one within 2^-40 (the left bound included); statuses in their
// order.
TEST(Evaluation, LookupTables) {
  const int32_t value[1] = {1}, two[2] = {1, 1}, slope[2] = {0, 1};
  struct Case {
    bool uniform;
    std::vector<double> sites;
    const int32_t *dorder;
    int64_t ndorder;
    DFStatus want;
    std::vector<double> values;
  } cases[] = {
      {false, {2.5, 0, 4}, value, 1, 0, {12, 10, 13}},
      {false, {1.5}, value, 1, DF_ERR_LOOKUP_SITE, {}},
      {false, {-1}, value, 1, DF_ERR_LOOKUP_SITE, {}},
      {false, {4.5}, value, 1, DF_ERR_LOOKUP_SITE, {}},
      {false, {0, 1}, two, 2, DF_ERR_LOOKUP_ORDERS, {}},
      {false, {0, 1.5}, two, 2, DF_ERR_LOOKUP_SITE, {}},  // the site first
      {false, {0}, slope, 2, DF_ERR_LOOKUP_NO_VALUE, {}},
      {true, {0.3 + 0x1p-41, 1, 0.7 - 0x1p-42}, value, 1, 0, {3, 10, 7}},
      {true, {0.3 + 0x1p-39}, value, 1, DF_ERR_LOOKUP_SITE, {}},
      {true, {-0x1p-50}, value, 1, DF_ERR_LOOKUP_SITE, {}},
  };
  for (const Case &c : cases)
    for (int64_t path : {0, 1}) {  // small batch (AVX2), general path
      const std::vector<double> x = c.uniform ? std::vector<double>{0, 1} : std::vector<double>{0, 1, 2.5, 4};
      const int64_t nx = c.uniform ? 11 : 4;
      std::vector<double> y(nx);
      for (int64_t i = 0; i < nx; ++i) y[i] = c.uniform ? (double)i : 10 + (double)i;
      Spline<double> s(x, nx, y, 1, c.uniform ? DF_PARTITION_HINT_UNIFORM : 0);
      ASSERT_EQ(cvn_df_kernel_dEditPPSpline1D(s.task, 0, DF_TYPE_LOOKUP, 0, nullptr, 0, nullptr, nullptr, 0), 0);
      std::vector<double> r(c.sites.size() * 2, -1);
      std::vector<int32_t> cells(c.sites.size());
      const DFStatus st = cvn_df_kernel_dDFInterpolate1D(
          s.task, path ? DF_CALC_CELLS : DF_CALC_VALUES, 0, (int64_t)c.sites.size(), c.sites.data(), 0, c.ndorder,
          c.dorder, nullptr, r.data(), DF_STORAGE_ROWS, cells.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, host_threads());
      EXPECT_EQ(st, c.want) << c.sites[0];
      for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(r[i], c.values[i]) << c.sites[i];
    }
}

// The single-precision look-up on a uniform partition (0, 1, five points):
// a site matches a point within 2^-12, the left point's bound included.
TEST(EvaluationSingle, LookupOnAUniformPartition) {
  const int32_t value[1] = {1};
  struct Case {
    float site;
    DFStatus want;
    float value;
  } cases[] = {{0.25f, 0, 11}, {0.25f + 0x1p-13f, 0, 11}, {0.5f - 0x1p-13f, 0, 12}, {0.4f, DF_ERR_LOOKUP_SITE, 0},
               {1.0f, 0, 14},  {1.25f, DF_ERR_LOOKUP_SITE, 0}, {0.25f + 0x1p-12f, 0, 11},
               {0.5f - 0x1p-12f, DF_ERR_LOOKUP_SITE, 0}, {-0x1p-20f, DF_ERR_LOOKUP_SITE, 0}};
  // With a right callback the sites go the callback path, where the look-up
  // gets the partition and the searched cells as on the plain path (and a
  // site right of the partition is refused before the callback).
  const DFInterpCallbackS right = [](int64_t *n, const int64_t *, const float *, float *r, void *, void *) {
    std::fill(r, r + *n, -1.0f);
    return 0;
  };
  for (const Case &c : cases)
    for (int64_t nsite : {1, 40})  // small batch (AVX2), general path
      for (bool callback : {false, true}) {
        Spline<float> s(std::vector<float>{0, 1}, 5, std::vector<float>{10, 11, 12, 13, 14}, 1,
                        DF_PARTITION_HINT_UNIFORM);
        ASSERT_EQ(cvn_df_kernel_sEditPPSpline1D(s.task, 0, DF_TYPE_LOOKUP, 0, nullptr, 0, nullptr, nullptr, 0), 0);
        std::vector<float> sites((size_t)nsite, c.site), r((size_t)nsite, -2.0f);
        const DFStatus st = cvn_df_kernel_sDFInterpolate1D(
            s.task, DF_CALC_VALUES, 0, nsite, sites.data(), 0, 1, value, nullptr, r.data(), DF_STORAGE_ROWS, nullptr,
            nullptr, nullptr, callback ? right : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, host_threads());
        EXPECT_EQ(st, c.want) << c.site;
        if (c.want == 0) {
          EXPECT_EQ(r[nsite - 1], c.value) << c.site;
        }
      }
}

}  // namespace
}  // namespace cvn::test::df
