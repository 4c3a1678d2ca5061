// The basic estimates at rare values: constant streams fed in portions,
// infinite observations, weights of one common scale, and one weight far
// above the others; by every method, in both layouts and both precisions.
#include "exact_estimates.h"

namespace cvn::test::stats {
namespace {

constexpr int64_t kMethods[] = {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT,
                                QST_SS_ALG_DIRECT_GIVEN_MEAN};
constexpr uint64_t kPerVariable = kAllBasic & ~kMatrixEstimates;

template <class T>
bool same_value(T a, T b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// Every per-variable output array of a run, by name.
template <class T>
std::vector<std::pair<std::string, const std::vector<T> *>> arrays(const Outputs<T> &o) {
  std::vector<std::pair<std::string, const std::vector<T> *>> out;
  for (int k = 0; k < 7; ++k) {
    out.push_back({"moment " + std::to_string(k), &o.moment[k]});
    out.push_back({"sum " + std::to_string(k), &o.sum[k]});
  }
  out.push_back({"kurtosis", &o.kurtosis});
  out.push_back({"skewness", &o.skewness});
  out.push_back({"variation", &o.variation});
  return out;
}

// One variable of these observations and weights (none: unweighted).
DataSet one_variable(const std::vector<double> &x, const std::vector<double> &w) {
  DataSet d;
  d.p = 1;
  d.n = (int64_t)x.size();
  d.x = x;
  d.w = w;
  return d;
}

// p variables of n observations, variable i holding values[i] throughout.
DataSet constant_set(const std::vector<double> &values, int64_t n, bool weighted) {
  DataSet d;
  d.p = (int64_t)values.size();
  d.n = n;
  for (double v : values) d.x.insert(d.x.end(), n, v);
  if (weighted)
    for (int64_t j = 0; j < n; ++j) d.w.push_back(0.5 + 0.37 * (double)j);
  return d;
}

// A constant stream in any portions: central moments and central sums of
// exactly 0, and the moments, skewness, kurtosis and variation that one
// call gives, whatever else is requested: a later
// portion continues from the state, not from what the requested outputs
// round it to (a sum W m, a variance S2 / (W - W2/W)).
template <class T>
void constant_streams() {
  static const DataSet unweighted = constant_set({0.3, 0.1, 7.77, 1e8}, 12, false);
  static const DataSet withWeights = constant_set({0.3, 0.1, 7.77, 1e8}, 12, true);
  const uint64_t masks[] = {
      QST_SS_EST_MEAN | QST_SS_EST_SUM | QST_SS_EST_CENTRAL_SUM_2,
      QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_3 |
          QST_SS_EST_CENTRAL_MOMENT_4 | QST_SS_EST_SKEWNESS | QST_SS_EST_KURTOSIS | QST_SS_EST_SUM |
          QST_SS_EST_CENTRAL_SUM_2 | QST_SS_EST_CENTRAL_SUM_3 | QST_SS_EST_CENTRAL_SUM_4,
      QST_SS_EST_SUM | QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_KURTOSIS | QST_SS_EST_SKEWNESS,
      QST_SS_EST_SUM | QST_SS_EST_RAW_SUM_2 | QST_SS_EST_RAW_MOMENT_3 | QST_SS_EST_CENTRAL_MOMENT_2 |
          QST_SS_EST_VARIATION,
      kPerVariable};
  const std::vector<int64_t> splits[] = {{3, 3, 3, 3}, {2, 3, 1, 6}, {1, 1, 10}, {11, 1}};
  for (bool weighted : {false, true})
    for (int64_t method : kMethods)
      for (bool byObs : {false, true})
        for (uint64_t mask : masks) {
          const DataSet &d = weighted ? withWeights : unweighted;
          Case c = case_of({method, byObs, weighted}, 1);
          c.totals = true;
          c.givenOffset = 0;  // the given mean is the constant itself
          const Run<T> once = run_calls<T>(exported<T>(), c, mask, d, {d.n});
          ASSERT_EQ(once.status, 0) << once.what;
          for (const std::vector<int64_t> &portions : splits) {
            const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
            ASSERT_EQ(run.status, 0) << run.what;
            const std::string what = run.what + ", estimates " + std::to_string(mask);
            for (int64_t i = 0; i < d.p; ++i)
              for (int k = 4; k < 7; ++k) {
                if (mask & (QST_SS_EST_CENTRAL_MOMENT_2 << (k - 4))) {
                  EXPECT_EQ(run.out.moment[k][i], 0) << what << ", variable " << i << ", central moment " << k - 2;
                }
                if (mask & (QST_SS_EST_CENTRAL_SUM_2 << (k - 4))) {
                  EXPECT_EQ(run.out.sum[k][i], 0) << what << ", variable " << i << ", central sum " << k - 2;
                }
              }
            // The moments and the shape estimates to the bit (the sums are
            // W times a moment, and W is summed in another order).
            const auto a = arrays(run.out), b = arrays(once.out);
            for (size_t e = 0; e < a.size(); ++e)
              for (int64_t i = 0; i < d.p; ++i)
                if (a[e].first.rfind("sum", 0) != 0) {
                  EXPECT_TRUE(same_value((*a[e].second)[i], (*b[e].second)[i]))
                    << what << ": " << a[e].first << "[" << i << "] " << (*a[e].second)[i] << ", one call "
                    << (*b[e].second)[i];
                }
          }
        }
}

TEST(RareValues, ConstantStreamInPortionsStaysExact) {
  constant_streams<double>();
  constant_streams<float>();
}

// Infinite observations: the sum, the mean, the raw moments and the raw sums
// are the plain weighted sums of the powers (an infinity of one sign stays
// that infinity; both signs give NaN), in one call and in any portions
// alike; about their own mean the central moments and sums are NaN, about
// a given (finite) mean they are the plain sums of the powers of the
// deviations.  The oracle sums in long double; weight 0 leaves a value out.
template <class T>
void infinite_observations() {
  const double inf = std::numeric_limits<double>::infinity();
  static const DataSet finite = constant_set({2}, 2, false);  // given mean 2.125
  // 40011 observations on eight threads (two blocks): the infinity in the
  // later thread's block, whose means the merge folds into those before it.
  auto many = [](std::vector<std::pair<int64_t, double>> at) {
    std::vector<double> x(40011);
    for (size_t j = 0; j < x.size(); ++j) x[j] = (double)(j % 7) - 2.5;
    for (const auto &[j, v] : at) x[j] = v;
    return x;
  };
  struct Row {
    std::vector<double> x, w;
    std::vector<std::vector<int64_t>> splits;
    int64_t threads = 1;
  } rows[] = {
      {{inf, 1, 2, 3}, {}, {{4}, {1, 3}, {2, 2}}},
      {{1, 2, inf, 4, 5}, {}, {{5}, {1, 1, 1, 1, 1}, {3, 2}, {2, 3}}},
      {{1, -inf, 3, -inf}, {}, {{4}, {1, 3}, {1, 1, 2}}},
      {{inf, 1, -inf, 2}, {}, {{4}, {1, 3}, {3, 1}}},
      {{1, 2, inf, 4, 5}, {2, 0.5, 1, 3, 1}, {{5}, {3, 2}, {1, 4}}},
      {{inf, 1, 2, -inf}, {0, 1, 1, 0}, {{4}, {1, 3}, {2, 2}}},  // weight 0: finite estimates
      {many({{35000, inf}}), {}, {{40011}, {7001, 33010}}, 8},
      {many({{3, -inf}, {39000, -inf}}), {}, {{40011}, {32000, 8011}}, 8},
      {many({{3, -inf}, {39000, inf}}), {}, {{40011}}, 8},
  };
  const ld nan = std::numeric_limits<ld>::quiet_NaN();
  for (const Row &row : rows) {
    const DataSet d = one_variable(row.x, row.w);
    for (int64_t method : kMethods) {
      const bool given = method == QST_SS_ALG_DIRECT_GIVEN_MEAN;
      const ld g = given ? (ld)(T)2.125 : 0;  // finite's mean plus the offset
      ld W = 0, raw[5] = {}, central[5] = {};
      bool infinite = false;
      for (int64_t j = 0; j < d.n; ++j) {
        const ld w = (ld)(T)d.weight(j), x = (ld)(T)d.x[j];
        if (w == 0) continue;
        W += w;
        infinite |= std::isinf(x);
        ld power = w, deviation = w;
        for (int k = 1; k <= 4; ++k) {
          raw[k] += (power *= x);
          central[k] += (deviation *= x - g);
        }
      }
      for (bool byObs : {false, true}) {
        Case c = case_of({method, byObs, !row.w.empty()}, row.threads);
        c.totals = true;
        c.meanOf = &finite;
        for (const std::vector<int64_t> &portions : row.splits) {
          const Run<T> run = run_calls<T>(exported<T>(), c, kPerVariable, d, portions);
          ASSERT_EQ(run.status, 0) << run.what;
          if (given) {
            ASSERT_EQ((ld)run.center[0], g);
          }
          auto expect = [&](const char *name, T got, ld want) {
            EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : (ld)got == want ||
                                                                  std::fabs((ld)got - want) <= 1e-5L * std::fabs(want))
                << run.what << ": " << name << " " << got << ", expected " << (double)want;
          };
          if (!given) expect("mean", run.out.moment[0][0], raw[1] / W);
          expect("sum", run.out.sum[0][0], given ? W * g : raw[1]);
          for (int k = 2; k <= 4; ++k) {
            expect("raw moment", run.out.moment[k - 1][0], raw[k] / W);
            expect("raw sum", run.out.sum[k - 1][0], raw[k]);
            if (!infinite) continue;
            expect("central sum", run.out.sum[k + 2][0], given ? central[k] : nan);
            if (!given) expect("central moment", run.out.moment[k + 2][0], nan);
          }
        }
      }
    }
  }
}

TEST(RareValues, InfiniteObservationsInOneCallAndInPortions) {
  infinite_observations<double>();
  infinite_observations<float>();
}

// A variable with an infinity has NaN covariances with every variable, by
// the one-pass and the direct method, with and without weights, in one call
// and in portions: the direct method's difference of raw products would be
// an infinity where the other variable's mean has the other sign.  The
// finite variable's variance is its own.
template <class T>
void covariances_of_an_infinite_variable() {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> others = {{1, -2, -3, -4}, {1, 2, 3, 4}, {-1, 2, -3, 4}};
  for (const std::vector<double> &y : others)
    for (bool weighted : {false, true}) {
      DataSet d;
      d.p = 2;
      d.n = 4;
      d.x = {inf, 1, 2, 3};
      d.x.insert(d.x.end(), y.begin(), y.end());
      if (weighted) d.w = {1, 0.5, 2, 1.5};
      ld W = 0, s1 = 0, s2 = 0, W2 = 0;
      for (int64_t j = 0; j < d.n; ++j) {
        const ld w = (ld)(T)d.weight(j), v = (ld)(T)y[j];
        W += w, W2 += w * w, s1 += w * v;
      }
      for (int64_t j = 0; j < d.n; ++j) {
        const ld w = (ld)(T)d.weight(j), v = (ld)(T)y[j] - s1 / W;
        s2 += w * v * v;
      }
      const ld variance = s2 / (W - W2 / W);
      for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
        for (bool byObs : {false, true})
          for (const std::vector<int64_t> &portions : {std::vector<int64_t>{4}, std::vector<int64_t>{2, 2}}) {
            Case c = case_of({method, byObs, weighted}, 1);
            c.totals = true;
            const Run<T> run = run_calls<T>(exported<T>(), c, QST_SS_EST_COVARIANCE, d, portions);
            ASSERT_EQ(run.status, 0) << run.what;
            for (int64_t a = 0; a < 2; ++a)
              for (int64_t b = 0; b < 2; ++b) {
                const int64_t at = matrix_position(2, c.layouts.covariance, a, b);
                if (at < 0) continue;
                const T got = run.out.covariance[at];
                if (a == 1 && b == 1)
                  EXPECT_LE(std::fabs((ld)got - variance), 1e-5L * variance) << run.what;
                else
                  EXPECT_TRUE(std::isnan(got)) << run.what << ": covariance (" << a << ", " << b << ") " << got;
              }
          }
    }
}

TEST(RareValues, CovariancesOfAnInfiniteVariableAreNaN) {
  covariances_of_an_infinite_variable<double>();
  covariances_of_an_infinite_variable<float>();
}

// Weights of one common scale c: every estimate that is a ratio of
// weighted sums is what unit weights give (the sums are c times theirs), or
// the call is refused with QST_SS_ERR_SUM_OF_WEIGHTS and writes nothing,
// where the caller carries the totals between calls and they (W2 = 5 c^2
// here) cannot be represented in the element type.  In a single call every
// finite scale is accepted, subnormal weights and the largest finite ones
// included.  Never a status of 0 with an infinity, a NaN or
// another divisor.
template <class T>
void weights_of_a_common_scale() {
  struct Row {
    double scale;
    bool accepted, acceptedWithTotals;  // what must be accepted
  };
  const std::vector<Row> rows =
      sizeof(T) == 8 ? std::vector<Row>{{1e-300, true, false}, {1e-200, true, false}, {0x1p-600, true, false},
                                        {1e-100, true, true},  {1e100, true, true},   {1e160, true, false},
                                        {1e300, true, false},  {0x1p-500, true, true},  {0x1p-1060, true, false},
                                        {0x1p-1074, true, false}, {0x1.fffffffffffffp1023, true, false}}
                     : std::vector<Row>{{1e-30, true, false}, {1e-20, true, false}, {1e20, true, false},
                                        {1e30, true, false},  {1e-10, true, true},  {1e10, true, true},
                                        {0x1p-140, true, false}, {0x1p-149, true, false},
                                        {0x1.fffffep127, true, false}};
  DataSet unit;
  unit.p = 2;
  unit.n = 5;
  unit.x = {1, 2, 3, 4, 6, 2000, 1000, 3000, 5000, 9000};  // w (x - m)^4 beyond float at w = 1e30
  unit.w = {1, 1, 1, 1, 1};
  const uint64_t mask = kAllBasic;
  for (const Row &row : rows)
    for (int64_t method : kMethods)
      for (bool totals : {false, true}) {
        DataSet scaled = unit;
        for (double &w : scaled.w) w = (double)(T)row.scale;
        Case c = case_of({method, false, true}, 1);
        c.totals = totals;
        c.meanOf = &unit;
        const std::vector<int64_t> portions = totals ? std::vector<int64_t>{2, 3} : std::vector<int64_t>{5};
        const Run<T> base = run_calls<T>(exported<T>(), c, mask, unit, portions);
        const Run<T> run = run_calls<T>(exported<T>(), c, mask, scaled, portions);
        ASSERT_EQ(base.status, 0) << base.what;
        char scale[32];
        std::snprintf(scale, sizeof scale, "%g", row.scale);
        const std::string what = run.what + ", weights " + scale;
        if (run.status == QST_SS_ERR_SUM_OF_WEIGHTS) {
          EXPECT_FALSE(totals ? row.acceptedWithTotals : row.accepted) << what << " refused";
          // The first call is the one refused: nothing is written.
          for (const auto &[name, a] : arrays(run.out))
            if (name != "moment 0" || method != QST_SS_ALG_DIRECT_GIVEN_MEAN) {  // the given mean
              for (T v : *a) EXPECT_EQ(v, (T)kUntouched) << what << ": " << name;
            }
          continue;
        }
        ASSERT_EQ(run.status, 0) << what;
        const double tol = sizeof(T) == 8 ? 1e-12 : 2e-5;
        // A sum beyond the element type's range is that infinity.
        auto near = [&](const std::string &name, T got, T want, double factor) {
          const ld w = (ld)want * factor;
          const bool beyond = std::fabs(w) > (ld)std::numeric_limits<T>::max();
          // A sum of subnormal size keeps the absolute rounding of its last
          // multiplication by the scale.
          const ld allowed = tol * std::fabs(w) + (ld)std::numeric_limits<T>::denorm_min();
          EXPECT_TRUE(beyond ? got == (T)w : std::isfinite(got) && std::fabs((ld)got - w) <= allowed)
              << what << ": " << name << " " << got << ", with unit weights " << want << " times " << factor;
        };
        for (int64_t i = 0; i < unit.p; ++i) {
          for (int k = 0; k < 7; ++k) {
            if (!(k == 0 && method == QST_SS_ALG_DIRECT_GIVEN_MEAN))
              near("moment " + std::to_string(k), run.out.moment[k][i], base.out.moment[k][i], 1);
            near("sum " + std::to_string(k), run.out.sum[k][i], base.out.sum[k][i], (double)(T)row.scale);
          }
          near("skewness", run.out.skewness[i], base.out.skewness[i], 1);
          near("kurtosis", run.out.kurtosis[i], base.out.kurtosis[i], 1);
          near("variation", run.out.variation[i], base.out.variation[i], 1);
        }
        for (size_t e = 0; e < base.out.covariance.size(); ++e) {
          near("covariance", run.out.covariance[e], base.out.covariance[e], 1);
          near("correlation", run.out.correlation[e], base.out.correlation[e], 1);
          near("cross-product", run.out.crossProduct[e], base.out.crossProduct[e], (double)(T)row.scale);
        }
      }
}

TEST(RareValues, WeightsOfACommonScaleGiveTheSameEstimatesOrAreRefused) {
  weights_of_a_common_scale<double>();
  weights_of_a_common_scale<float>();
}

// One weight far above the others: central moment 2 and the covariance of
// the same call are one quantity, S2 / (W - W2/W), and agree to rounding
// (weights 1e10, 1, 1, 1, 1 once set them apart in the seventh digit); both
// hold it against long double to the rounding of the weight totals, whose
// difference W^2 - W2 the divisor is (the direct method's variance, a
// difference of raw moments, to the rounding of those).
template <class T>
void uneven_weights() {
  // Long-lived: the oracle remembers its references by data set.
  static const std::vector<DataSet> sets = [] {
    std::vector<DataSet> out;
    for (double big : {1e10, 1e6, 3e12}) {
      DataSet d;
      d.p = 2;
      d.n = 5;
      d.x = {1, 2, 3, 4, 6, 2, 1, 3, 5, 9};
      d.w = {big, 1, 1, 1, 1};
      out.push_back(d);
    }
    return out;
  }();
  for (const DataSet &d : sets) {
    const double big = d.w[0];
    for (int64_t method : kMethods)
      for (bool byObs : {false, true}) {
        Case c = case_of({method, byObs, true}, 1);
        c.meanOf = &d;
        const uint64_t mask = QST_SS_EST_COVARIANCE | QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_MEAN;
        const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, {5});
        ASSERT_EQ(run.status, 0) << run.what;
        const Reference &r = reference<T>(d, 0, d.n, run.center);
        const ld eps = std::numeric_limits<T>::epsilon();
        const ld condition = r.W * r.W / (r.W * r.W - r.W2);
        for (int64_t i = 0; i < d.p; ++i) {
          const ld want = r.moment(2, i);
          const ld size = method == QST_SS_ALG_DIRECT ? r.W * r.raw[2][i] / r.divisor() : want;
          const ld tol = 8 * eps * (method == QST_SS_ALG_DIRECT ? size : condition * want);
          const T c2 = run.out.moment[4][i], cov = run.out.covariance[i * (d.p + 1)];
          const std::string what = run.what + ", weight " + std::to_string(big) + ", variable " + std::to_string(i);
          EXPECT_LE(std::fabs((ld)c2 - want), tol) << what << ": central moment 2 " << c2;
          // About a given mean the covariance is that of the data's own
          // mean corrected by the given one (nothing to compare with).
          if (method == QST_SS_ALG_DIRECT_GIVEN_MEAN) continue;
          EXPECT_LE(std::fabs((ld)cov - want), tol) << what << ": covariance " << cov;
          if (method == QST_SS_ALG_ONE_PASS) {
            EXPECT_LE(std::fabs((ld)c2 - (ld)cov), 4 * eps * want) << what << ": " << c2 << " and " << cov;
          }
        }
      }
  }
}

TEST(RareValues, OneHeavyWeightGivesOneVarianceToRounding) {
  uneven_weights<double>();
  uneven_weights<float>();
}

// Totals carried from weights of 1 into a portion of far smaller weights
// (their squares underflow): the portion adds nearly nothing and the call is
// made, the estimates those of the first portion.
template <class T>
void small_weights_after_large_ones() {
  const T tiny = sizeof(T) == 8 ? (T)1e-200 : (T)1e-30;
  DataSet d;
  d.p = 1;
  d.n = 10;
  d.x = {1, 2, 3, 4, 6, 5, 5, 7, 1, 9};
  d.w = {1, 1, 1, 1, 1, tiny, tiny, tiny, tiny, tiny};
  DataSet first = d;
  first.n = 5;
  first.x.resize(5);
  first.w.resize(5);
  for (int64_t method : kMethods) {
    Case c = case_of({method, false, true}, 1);
    c.totals = true;
    c.meanOf = &first;
    const uint64_t mask = QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_COVARIANCE;
    const Run<T> base = run_calls<T>(exported<T>(), c, mask, first, {5});
    const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, {5, 5});
    ASSERT_EQ(base.status, 0) << base.what;
    ASSERT_EQ(run.status, 0) << run.what;
    const T tol = 16 * std::numeric_limits<T>::epsilon();
    EXPECT_NEAR(run.out.moment[4][0], base.out.moment[4][0], tol * base.out.moment[4][0]) << run.what;
    EXPECT_NEAR(run.out.covariance[0], base.out.covariance[0], tol * base.out.covariance[0]) << run.what;
  }
}

TEST(RareValues, SmallWeightsAfterLargeOnesAreTaken) {
  small_weights_after_large_ones<double>();
  small_weights_after_large_ones<float>();
}

// A weighted set fed as a first portion of one observation and the rest:
// the first portion's divisor w - w^2/w is 0 but for its rounding, which is
// no dominant weight; the second call gives the estimates of one call.
template <class T>
void one_weighted_observation_first() {
  for (double w0 : {0x1.ae81e4a292c05p+0, 1.7, 0.3, 3.1, 1.0}) {
    DataSet d;
    d.p = 1;
    d.n = 6;
    d.x = {1000.2, 999.6, 1000.1, 999.7, 1000.4, 999.5};
    d.w = {w0, 1.8, 0.54, 1.79, 0.2, 0.52};
    for (int64_t method : kMethods) {
      Case c = case_of({method, false, true}, 1);
      c.meanOf = &d;
      const uint64_t mask = QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_COVARIANCE;
      const Run<T> base = run_calls<T>(exported<T>(), c, mask, d, {6});
      c.totals = true;
      const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, {1, 5});
      const std::string what = run.what + ", first weight " + std::to_string(w0);
      ASSERT_EQ(base.status, 0) << base.what;
      ASSERT_EQ(run.status, 0) << what;
      const T tol = 64 * std::numeric_limits<T>::epsilon() * 1000 * 1000;
      EXPECT_NEAR(run.out.moment[4][0], base.out.moment[4][0], tol) << what;
      EXPECT_NEAR(run.out.covariance[0], base.out.covariance[0], tol) << what;
      EXPECT_GT(run.out.covariance[0], 0) << what;
    }
  }
}

TEST(RareValues, OneWeightedObservationFirstIsNoDominantWeight) {
  one_weighted_observation_first<double>();
  one_weighted_observation_first<float>();
}

// One weight w beside four weights of 1, in double.  The divisor W - W2/W
// from the totals keeps what the rounding of W2 and W2/W leaves of it (about
// 8 here); a call that needs it is refused when it is off by more than 2^-12
// of the divisor taken without cancellation, 2 sum_{i<j} w_i w_j / W.  Every
// w below 2^43.5 is accepted and every w from 2^56 on refused; between them
// the rounding decides (1e15 is taken, 2.7e13 and 9e14 are not).  A taken
// call's variance is within 2^-11 of the exact one (long double, with the
// divisor 2 (4 w + 6) / W) by the one-pass method, and so is the covariance
// about the data's own mean given; a refused call writes nothing, and the
// mean is still made by a call that asks for it alone.
TEST(RareValues, OneWeightFarAboveTheOthersIsTakenOrRefusedByTheDivisor) {
  struct Row {
    double w;
    bool accepted;
  };
  const Row rows[] = {{1e12, true},  {0x1.6a09e6p43, true}, {2.7e13, false},  {9e14, false},
                      {1e15, true},  {1e16, false},         {0x1p56, false},  {1e20, false},
                      {-1e300, false}};
  const double x[5] = {1, 2, 3, 4, 6};
  // Long-lived: the oracle remembers its references (the given mean) by data
  // set.
  static const std::vector<DataSet> sets = [&] {
    std::vector<DataSet> out;
    for (const Row &row : rows) {
      DataSet d;
      d.p = 1;
      d.n = 5;
      d.x.assign(x, x + 5);
      d.w = {row.w, 1, 1, 1, 1};
      if (row.w < 0)
        for (double &w : d.w) w = -std::fabs(w);  // every weight of one sign
      out.push_back(d);
    }
    return out;
  }();
  for (size_t k = 0; k < std::size(rows); ++k)
    for (int64_t method : kMethods)
      for (bool byObs : {false, true}) {
        const Row &row = rows[k];
        const DataSet &d = sets[k];
        Case c = case_of({method, byObs, true}, 1);
        c.meanOf = &d;
        char what[64];
        std::snprintf(what, sizeof what, ", weight %.17g", row.w);
        for (uint64_t mask : {QST_SS_EST_COVARIANCE, QST_SS_EST_CENTRAL_MOMENT_2}) {
          const auto run = run_calls<double>(exported<double>(), c, mask, d, {5});
          if (!row.accepted) {
            EXPECT_EQ(run.status, QST_SS_ERR_SUM_OF_WEIGHTS) << run.what << what;
            EXPECT_EQ(run.out.moment[4][0], kUntouched) << run.what << what;
            EXPECT_EQ(run.out.covariance[0], kUntouched) << run.what << what;
            continue;
          }
          ASSERT_EQ(run.status, 0) << run.what << what;
          // The direct method loses digits of its own to such weights (a
          // difference of raw moments), and the moment about a given mean
          // is about that mean plus an offset.
          if (method != QST_SS_ALG_ONE_PASS && mask != QST_SS_EST_COVARIANCE) continue;
          if (method == QST_SS_ALG_DIRECT) continue;
          ld W = 0, S1 = 0, D = 0;
          for (int j = 0; j < 5; ++j) {
            D += (ld)d.w[j] * W;
            W += d.w[j];
            S1 += (ld)d.w[j] * x[j];
          }
          const ld m = S1 / W;
          ld S2 = 0;
          for (int j = 0; j < 5; ++j) S2 += (ld)d.w[j] * (x[j] - m) * (x[j] - m);
          const ld want = S2 / (2 * D / W);
          const double got = mask == QST_SS_EST_COVARIANCE ? run.out.covariance[0] : run.out.moment[4][0];
          EXPECT_LE(std::fabs((ld)got - want), 0x1p-11L * want) << run.what << what << ": " << got;
        }
        const auto mean = run_calls<double>(exported<double>(), c, QST_SS_EST_MEAN, d, {5});
        EXPECT_EQ(mean.status, 0) << mean.what << what;
      }
}

// The same judgement over 65541 observations, on one thread and on eight,
// with the weight far above the others first, in a lane of the vectors, at
// the start of another thread's block and last (2^30 is taken; beside 2^80
// the totals keep nothing of the divisor), and weights of one common scale
// beyond the range of their squares and subnormal, which are taken: every
// weight counts, wherever it stands.  A taken call's one-pass variance is
// within 1e-9 of the exact one (long double, divisor 2 D / W).
TEST(RareValues, EveryWeightCountsWhereverItStands) {
  const int64_t n = 65541;
  struct Row {
    double others, far;
    bool accepted;
  };
  const Row rows[] = {{1, 0x1p30, true}, {1, 0x1p80, false}, {1e300, 1e300, true}, {0x1p-1060, 0x1p-1060, true}};
  DataSet d;
  d.p = 1;
  d.n = n;
  for (int64_t j = 0; j < n; ++j) d.x.push_back((double)(1 + j % 7));
  for (const Row &row : rows)
    for (int64_t at : {int64_t(0), int64_t(5), n / 2 + 1, n - 1})
      for (int64_t threads : {1, 8}) {
        d.w.assign(n, row.others);
        d.w[at] = row.far;
        const Case c = case_of({QST_SS_ALG_ONE_PASS, false, true}, threads);
        char what[96];
        std::snprintf(what, sizeof what, ", weight %g at %lld beside %g", row.far, (long long)at, row.others);
        const auto run = run_calls<double>(exported<double>(), c, QST_SS_EST_CENTRAL_MOMENT_2, d, {n});
        if (!row.accepted) {
          EXPECT_EQ(run.status, QST_SS_ERR_SUM_OF_WEIGHTS) << run.what << what;
          EXPECT_EQ(run.out.moment[4][0], kUntouched) << run.what << what;
          continue;
        }
        ASSERT_EQ(run.status, 0) << run.what << what;
        ld W = 0, S1 = 0, D = 0;
        for (int64_t j = 0; j < n; ++j) {
          D += (ld)d.w[j] * W;
          W += d.w[j];
          S1 += (ld)d.w[j] * d.x[j];
        }
        const ld m = S1 / W;
        ld S2 = 0;
        for (int64_t j = 0; j < n; ++j) S2 += (ld)d.w[j] * (d.x[j] - m) * (d.x[j] - m);
        const ld want = S2 / (2 * D / W);
        const double got = run.out.moment[4][0];
        EXPECT_LE(std::fabs((ld)got - want), 1e-9L * want) << run.what << what << ": " << got;
      }
}

// Calls whose divisor W - W2/W the weights or the totals cannot give, by
// every method, in both layouts: weights whose ratio is beyond the type
// (at any common scale the product of the two, the divisor's part of
// them, underflows), and totals carried between portions after a dominant
// weight, whose square the total holds only to half a unit in its last
// place (in double, in which the task carries them in both precisions),
// which moves a later portion's divisor by far more than 2^-12 of it.  The
// call that needs the divisor is refused with QST_SS_ERR_SUM_OF_WEIGHTS
// and writes nothing, neither estimates nor totals; a request for the mean
// alone is made and right (against long double), and so is the same data
// in one call where its totals, summed in double, hold the divisor (1e13
// beside 1 in double; not 6.2e7 beside 1.7e-14 in float).
template <class T>
void divisors_the_totals_cannot_give() {
  struct Row {
    const char *name;
    std::vector<double> x, w;
    std::vector<int64_t> portions;  // the last call is the one refused
    bool inOneCall = true;          // made in one call (its totals in double hold the divisor)
  };
  const std::vector<Row> rows =
      sizeof(T) == 8
          ? std::vector<Row>{{"a ratio beyond the type", {1, 2}, {1e-200, 1e200}, {2}},
                             {"its neighbour", {1, 2}, {1e-10, 1e200}, {2}},
                             {"the other way round", {2, 1}, {1e250, 1e-250}, {2}},
                             {"a dominant weight first", {1, 2}, {4e12, 1}, {1, 1}},
                             {"in a longer first portion", {1, 2, 3, 4}, {1e13, 1, 1, 1}, {2, 2}}}
          : std::vector<Row>{{"a ratio beyond the type", {1, 2}, {1e-30, 1e30}, {2}},
                             {"beside data far from zero",
                              {-2.683e36, -2.498e36, 1.650e36},
                              {61841272, 0, 1.678e-14},
                              {2, 1},
                              false}};
  const uint64_t divisorEstimates[] = {QST_SS_EST_CENTRAL_MOMENT_2, QST_SS_EST_COVARIANCE, QST_SS_EST_CORRELATION,
                                       QST_SS_EST_VARIATION, QST_SS_EST_SKEWNESS | QST_SS_EST_MEAN};
  for (const Row &row : rows) {
    const DataSet d = one_variable(row.x, row.w);
    for (int64_t method : kMethods)
      for (bool byObs : {false, true}) {
        Case c = case_of({method, byObs, true}, 1);
        c.totals = row.portions.size() > 1;
        c.givenOffset = 0;
        for (uint64_t mask : divisorEstimates) {
          Outputs<T> before(1);
          const LastCall<T> last = [&](const Outputs<T> &out, const std::function<int32_t()> &once) {
            before = out;
            return once();
          };
          const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, row.portions, last);
          const std::string what = std::string(row.name) + ", " + run.what + ", estimates " + std::to_string(mask);
          EXPECT_EQ(run.status, QST_SS_ERR_SUM_OF_WEIGHTS) << what;
          EXPECT_EQ(run.calls, row.portions.size()) << what << ": an earlier call refused";
          EXPECT_EQ(std::memcmp(before.sumOfWeights, run.out.sumOfWeights, sizeof before.sumOfWeights), 0) << what;
          for (size_t k = 0; k < arrays(run.out).size(); ++k) {
            const auto got = arrays(run.out)[k], had = arrays(before)[k];
            for (size_t i = 0; i < got.second->size(); ++i)
              EXPECT_TRUE(same_value((*got.second)[i], (*had.second)[i])) << what << ": " << got.first << " written";
          }
          EXPECT_TRUE(same_value(run.out.covariance[0], before.covariance[0])) << what << ": covariance written";
          EXPECT_TRUE(same_value(run.out.correlation[0], before.correlation[0])) << what << ": correlation written";
        }
        // The same data in one call, by the one-pass method (the direct one
        // loses digits of its own to a dominant weight).
        if (row.portions.size() > 1 && row.inOneCall && method == QST_SS_ALG_ONE_PASS) {
          Case whole = c;
          whole.totals = false;
          const Run<T> run = run_calls<T>(exported<T>(), whole, QST_SS_EST_CENTRAL_MOMENT_2, d, {d.n});
          ASSERT_EQ(run.status, 0) << row.name << ", " << run.what;
          const ld want = reference<T>(d, 0, d.n).moment(2, 0);
          const T got = run.out.moment[4][0];
          if (std::fabs(want) > (ld)std::numeric_limits<T>::max())
            EXPECT_EQ(got, std::numeric_limits<T>::infinity()) << row.name << ", " << run.what;
          else
            EXPECT_NEAR((double)got, (double)want, 64 * std::numeric_limits<T>::epsilon() * (double)want)
                << row.name << ", " << run.what;
        }
        // The mean alone needs no divisor.
        const Run<T> mean = run_calls<T>(exported<T>(), c, QST_SS_EST_MEAN, d, row.portions);
        ASSERT_EQ(mean.status, 0) << row.name << ", " << mean.what;
        if (method != QST_SS_ALG_DIRECT_GIVEN_MEAN) {
          const ld want = reference<T>(d, 0, d.n).raw[1][0];
          EXPECT_NEAR((double)mean.out.moment[0][0], (double)want, 4 * std::numeric_limits<T>::epsilon() * std::fabs((double)want))
              << row.name << ", " << mean.what;
        }
      }
  }
}

TEST(RareValues, DivisorsTheWeightsOrTheTotalsCannotGiveAreRefused) {
  divisors_the_totals_cannot_give<double>();
  divisors_the_totals_cannot_give<float>();
}

// Float portions after a dominant weight, whose square a float total holds
// to 2^-24 of it, which moves a later portion's divisor W - W2/W by far more
// than the divisor itself ({1e8, 1} or {1e6, 1} one at a time: W2 = 1e12 to
// half a unit, 32768, beside a divisor of about 2), and portions whose
// float totals keep nothing of the first call's divisor (a weight of 1e-3
// or 1e-5 beside 1e3 or 6e5: the float W2, 1e6 or 3.6e11, holds nothing of
// the small weight's part of it): the task carries the totals in double,
// so every estimate that divides by the divisor (variance, covariance,
// correlation, variation), alone and with the others, is right by both
// methods in both layouts.  (Once the first were refused, and the
// covariance of {1, 0, 0} weighing {1e-3, 1e3, 1e3} came out 2.3% off, that
// of {1, -1, -1} weighing {1e-5, 6e5, 3e6} 340 times too large.)  A call
// that finds the caller's variance or covariance changed since the last
// one continues from the caller's value: doubling the stored variance of
// the first portion adds that portion's sum of squares once more.
void float_portions_after_a_dominant_weight() {
  const std::vector<Row> rows = {
      {"{1, 2} weighing {1e8, 1}", data_of({{1, 2}}, {1e8, 1}), {{1, 1}}},
      {"{1, 2} weighing {1e6, 1}", data_of({{1, 2}}, {1e6, 1}), {{1, 1}}},
      {"{1, 2, 3, 4} weighing {1e6, 2, 1, 1}", data_of({{1, 2, 3, 4}}, {1e6, 2, 1, 1}), {{2, 2}}},
      {"{1, 0, 0} weighing {1e-3, 1e3, 1e3}", data_of({{1, 0, 0}}, {1e-3, 1e3, 1e3}), {{2, 1}}},
      {"{1, -1, -1} weighing {1e-5, 6e5, 3e6}", data_of({{1, -1, -1}}, {1e-5, 6e5, 3e6}), {{2, 1}}},
      {"two variables", data_of({{1, -1, -1, 2}, {0.5, 3, 1, -2}}, {1e-5, 6e5, 3e6, 2}), {{2, 2}, {2, 1, 1}}},
  };
  every_row<float>(rows);
  const DataSet &d = rows[4].data;
  DataSet first = d;
  first.n = 2;
  first.x.resize(2);
  first.w.resize(2);
  const Reference whole = exact_reference<float>(d), part = exact_reference<float>(first);
  const ld want = (whole.central[2][0] + part.central[2][0]) / whole.divisor();
  for (uint64_t mask : {QST_SS_EST_COVARIANCE, QST_SS_EST_CENTRAL_MOMENT_2}) {
    Case c = case_of({QST_SS_ALG_ONE_PASS, false, true}, 1);
    const LastCall<float> edited = [&](const Outputs<float> &out, const std::function<int32_t()> &once) {
      float &v = const_cast<float &>(mask == QST_SS_EST_COVARIANCE ? out.covariance[0] : out.moment[4][0]);
      v *= 2;
      return once();
    };
    const Run<float> run = run_calls<float>(exported<float>(), c, mask, d, {2, 1}, edited);
    ASSERT_EQ(run.status, 0) << run.what << ", estimates " << mask;
    const float got = mask == QST_SS_EST_COVARIANCE ? run.out.covariance[0] : run.out.moment[4][0];
    EXPECT_LE(std::fabs((ld)got - want), 1e-6L * want) << run.what << ", estimates " << mask << ": " << got;
  }
}

TEST(RareValues, FloatPortionsCarryTheirTotalsInDouble) { float_portions_after_a_dominant_weight(); }

}  // namespace
}  // namespace cvn::test::stats
