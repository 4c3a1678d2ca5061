// Data fed in portions split anywhere, every weight negated, no weight at
// all, and a weight that outweighs the earlier ones, by every method, in
// both layouts and both precisions.
#include "exact_estimates.h"

namespace cvn::test::stats {
namespace {

// 1, 2, 3, 4, 10 (variance 12.5) beside a second variable; weights that
// vary.
const DataSet &five(bool weighted) {
  static const auto make = [](bool w) {
    DataSet d;
    d.p = 2;
    d.n = 5;
    d.x = {1, 2, 3, 4, 10, 2, 1, 3, 5, 4};
    if (w) d.w = {0.5, 1, 2, 1, 1.5};
    return d;
  };
  static const DataSet unweighted = make(false), withWeights = make(true);
  return weighted ? withWeights : unweighted;
}

const DataSet &thousand(bool weighted) {
  static const DataSet unweighted = make_data(3, 1001, 31, 3.0, false);
  static const DataSet withWeights = make_data(3, 1001, 31, 3.0, true, 2);
  return weighted ? withWeights : unweighted;
}

template <class T>
void any_split() {
  struct Row {
    const DataSet &(*data)(bool);
    std::vector<int64_t> portions;
    int64_t threads;
    bool masked;
  } rows[] = {{five, {1, 4}, 1, false},
              {five, {1, 1, 1, 1, 1}, 1, false},
              {five, {4, 1}, 1, true},
              {thousand, {1, 1, 1, 1, 997}, 1, false},
              {thousand, {1, 1000}, 1, true},
              {thousand, {2, 998, 1}, 1, false},
              {oracle_data, {1, 20010}, 8, false},
              {oracle_data, {1, 1, 20009}, 8, true}};
  // With the sums, the calls carry the sums themselves; without, they carry
  // the estimates, from which the sums are taken back (the variance and the
  // covariance of a single observation are 0/0).
  const uint64_t estimatesOnly = kAllBasic & ~(0xffull << 25);
  for (const OracleParam &q : oracle_params())
    for (const Row &row : rows)
      for (uint64_t mask : {kAllBasic, estimatesOnly, uint64_t{estimatesOnly & ~QST_SS_EST_COVARIANCE}}) {
        const DataSet &d = row.data(q.weighted);
        Case c = case_of(q, row.threads);
        c.masked = c.wide = row.masked;
        EXPECT_EQ(run_case<T>(exported<T>(), c, mask, d, row.portions, tolerance_for<T>(q.method)), 0)
            << d.p << " x " << d.n << " in " << row.portions.size() << " portions, estimates " << std::hex
            << mask;
      }
}

TEST(Portions, AnySplitGivesTheEstimatesOfAllTheData) {
  any_split<double>();
  any_split<float>();
}

// Every estimate is a ratio of weighted sums: negating every weight changes
// none of them, and negates the sums (raw and central), the cross-products
// and the total weight.
template <class T>
void negated_weights() {
  static const DataSet small = [] {
    DataSet d;
    d.p = 2;
    d.n = 4;
    d.x = {1, 2, 4, 7, 2, 1, 3, 5};
    d.w = {1, 1, 2, 1};
    return d;
  }();
  static const DataSet wide = make_data(2, 1001, 41, 3.0, true);
  struct Row {
    const DataSet &d;
    std::vector<int64_t> portions;
    int64_t threads;
  } rows[] = {{small, {4}, 1},
              {wide, {1001}, 1},
              {wide, {1, 500, 500}, 1},
              {oracle_data(true), {20011}, 8},
              {oracle_data(true), oracle_portions(), 8}};
  for (const OracleParam &q : oracle_params(true))
    for (const Row &row : rows) {
      DataSet negated = row.d;
      for (double &w : negated.w) w = -w;
      Case c = case_of(q, row.threads);
      c.totals = true;
      c.meanOf = &row.d;  // the same given mean for both
      const Run<T> plus = run_calls<T>(exported<T>(), c, kAllBasic, row.d, row.portions);
      const Run<T> minus = run_calls<T>(exported<T>(), c, kAllBasic, negated, row.portions);
      ASSERT_EQ(plus.status, 0);
      ASSERT_EQ(minus.status, 0);
      const std::string what = minus.what + ", " + std::to_string(row.d.n) + " observations";
      const double tol = sizeof(T) == 8 ? 1e-13 : 1e-5;
      int bad = 0;
      auto same = [&](const char *name, const std::vector<T> &a, const std::vector<T> &b, double sign) {
        for (size_t i = 0; i < a.size() && bad < 5; ++i)
          if (!(std::fabs(b[i] - sign * a[i]) <= tol * std::fabs(a[i]))) {
            ++bad;
            ADD_FAILURE() << what << ": " << name << "[" << i << "] " << b[i] << " with the weights negated, "
                          << a[i] << " without";
          }
      };
      for (int k = 0; k < 7; ++k) {
        same("moment", plus.out.moment[k], minus.out.moment[k], 1);
        same("sum", plus.out.sum[k], minus.out.sum[k], -1);
      }
      same("kurtosis", plus.out.kurtosis, minus.out.kurtosis, 1);
      same("skewness", plus.out.skewness, minus.out.skewness, 1);
      same("variation", plus.out.variation, minus.out.variation, 1);
      same("covariance", plus.out.covariance, minus.out.covariance, 1);
      same("correlation", plus.out.correlation, minus.out.correlation, 1);
      same("cross-product", plus.out.crossProduct, minus.out.crossProduct, -1);
      EXPECT_EQ(minus.out.sumOfWeights[0], -plus.out.sumOfWeights[0]) << what;
      EXPECT_EQ(minus.out.sumOfWeights[1], plus.out.sumOfWeights[1]) << what;
    }
}

TEST(Weights, NegatedWeightsGiveTheSameEstimates) {
  negated_weights<double>();
  negated_weights<float>();
}

// Forty observations of weight zero: every estimate that divides by the
// total weight is NaN, the sums are 0; a later portion with weight gives the
// estimates of all the data.
template <class T>
void nothing_with_weight() {
  static const DataSet d = make_data(5, 20011, 43, 3.0, true, 40);
  for (const OracleParam &q : oracle_params(true))
    for (int64_t threads : {1, 8}) {
      Case c = case_of(q, threads);
      c.totals = true;
      c.meanOf = &d;
      const bool givenMean = q.method == QST_SS_ALG_DIRECT_GIVEN_MEAN;
      auto check = [&](const Outputs<T> &out, const std::string &what) {
        auto all = [&](const char *name, const std::vector<T> &a, bool nan) {
          for (size_t i = 0; i < a.size(); ++i)
            if (nan ? !std::isnan(a[i]) : a[i] != 0) {
              ADD_FAILURE() << what << ": " << name << "[" << i << "] = " << a[i];
              return;
            }
        };
        for (int k = givenMean ? 1 : 0; k < 7; ++k) all("moment", out.moment[k], true);
        for (int k = 0; k < 7; ++k) all("sum", out.sum[k], false);
        all("kurtosis", out.kurtosis, true);
        all("skewness", out.skewness, true);
        all("variation", out.variation, true);
        all("covariance", out.covariance, true);
        all("correlation", out.correlation, true);
        all("cross-product", out.crossProduct, false);
        EXPECT_EQ(out.sumOfWeights[0], 0) << what;
        EXPECT_EQ(out.sumOfWeights[1], 0) << what;
      };
      const Run<T> alone = run_calls<T>(exported<T>(), c, kAllBasic, d, {40});
      ASSERT_EQ(alone.status, 0);
      check(alone.out, alone.what);
      // Then the rest: the outputs of the first call are checked as they
      // stand before the second.
      const LastCall<T> then = [&](const Outputs<T> &before, const std::function<int32_t()> &once) {
        check(before, alone.what + ", before the portion with weight");
        return once();
      };
      const Run<T> run = run_calls<T>(exported<T>(), c, kAllBasic, d, {40, d.n - 40}, then);
      ASSERT_EQ(run.status, 0);
      EXPECT_EQ(compare(run.out, reference<T>(d, 0, d.n, run.center), kAllBasic, q.method, run.selected,
                        tolerance_for<T>(q.method), run.what),
                0);
    }
}

TEST(Weights, NothingWithWeightGivesNaNAndALaterPortionStartsAfresh) {
  nothing_with_weight<double>();
  nothing_with_weight<float>();
}

// A portion of no observations: the basic estimates refuse it
// (QST_SS_ERR_NOBS) and leave the results and the totals as they were, so
// that the portions around it give the bits they give without it; the
// minimum and maximum take it and change nothing.
template <class T>
void empty_portion() {
  const T x[2 * 8] = {2, 3.5, 1, 7.25, 4, 5.5, 0.5, 3, 1, 2, 2, 9, 4, 4, 8, 0.25};
  const T w[8] = {1, 2, 0.5, 1, 3, 1.5, 1, 2};
  const uint64_t mask = QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_COVARIANCE |
                        QST_SS_EST_SUM | QST_SS_EST_CENTRAL_SUM_2;
  struct Results {
    T mean[2], raw2[2], central2[2], covariance[4], sum[2], centralSum2[2], totals[2];
    bool operator==(const Results &o) const { return std::memcmp(this, &o, sizeof o) == 0; }
  };
  for (bool wide : {false, true}) {
    Results plain{};
    for (bool withEmpty : {false, true}) {
      Results r{};
      const int64_t p = 2, n = 8;
      // By observation, so that a portion is a run of rows.
      std::vector<T> rows(p * n);
      for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < p; ++i) rows[j * p + i] = x[i * n + j];
      Task<T> task(p, 3, QST_SS_LAYOUT_BY_OBSERVATION, rows.data(), w, nullptr, wide);
      task.edit(QST_SS_PARAM_MEAN, r.mean);
      task.edit(QST_SS_PARAM_RAW_MOMENT_2, r.raw2);
      task.edit(QST_SS_PARAM_CENTRAL_MOMENT_2, r.central2);
      task.edit(QST_SS_PARAM_COVARIANCE, r.covariance);
      task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
      task.edit(QST_SS_PARAM_SUM, r.sum);
      task.edit(QST_SS_PARAM_CENTRAL_SUM_2, r.centralSum2);
      task.edit(QST_SS_PARAM_SUM_OF_WEIGHTS, r.totals);
      ASSERT_EQ(Routines<T>::basic(task, mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()), 0);
      if (withEmpty) {
        const Results before = r;
        task.set_n(0);
        EXPECT_EQ(Routines<T>::basic(task, mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()), QST_SS_ERR_NOBS);
        EXPECT_TRUE(r == before) << "a refused empty portion changed the results";
        T lo[2] = {7, 7}, hi[2] = {-7, -7};
        task.edit(QST_SS_PARAM_MINIMUM, lo);
        task.edit(QST_SS_PARAM_MAXIMUM, hi);
        EXPECT_EQ(Routines<T>::minmax(task, QST_SS_EST_MINIMUM | QST_SS_EST_MAXIMUM, QST_SS_ALG_DIRECT), 0);
        EXPECT_TRUE(lo[0] == 7 && lo[1] == 7 && hi[0] == -7 && hi[1] == -7);
      }
      task.set_n(5);
      task.edit(QST_SS_PARAM_DATA, rows.data() + 3 * p);
      task.edit(QST_SS_PARAM_WEIGHTS, const_cast<T *>(w + 3));
      ASSERT_EQ(Routines<T>::basic(task, mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()), 0);
      if (!withEmpty) {
        plain = r;
        continue;
      }
      EXPECT_TRUE(r == plain) << "an empty portion between two moved the estimates";
    }
  }
}

TEST(Portions, AnEmptyPortionIsRefusedAndChangesNothing) {
  empty_portion<double>();
  empty_portion<float>();
}

// A weighted mean after a weight that outweighs the earlier ones, where the
// mean ends near zero: within a few units in the last place of the weighted
// mean of the magnitudes, sum |w x| / W (the rounding of a plain weighted
// sum), of the exact weighted mean.  {3, 0} weighing {1, 3e4} and {1, 9999}
// (the mean once kept the rounding of 3 in 1e-4: 11,000 and 3,500 units),
// {3, 0.7} with the second weight from 2 to 2^24 (8 units), twelve values in
// [-5, 5] with one weight 10 to 10^7 times the others (16 units); by both
// methods, in both layouts, in one call and one call per observation.
template <class T>
void mean_after_a_weight_that_outweighs() {
  struct Row {
    std::string name;
    DataSet data;
    double units;
  };
  std::vector<Row> rows = {{"{3, 0} weighing {1, 3e4}", data_of({{3, 0}}, {1, 3e4}), 8},
                           {"{3, 0} weighing {1, 9999}", data_of({{3, 0}}, {1, 9999}), 8}};
  for (int k = 1; k <= 24; ++k)
    rows.push_back({"{3, 0.7} weighing {1, 2^" + std::to_string(k) + "}", data_of({{3, 0.7}}, {1, std::ldexp(1.0, k)}), 8});
  Random r(1789);
  for (int k = 1; k <= 7; ++k) {
    std::vector<double> x(12), w(12);
    for (int j = 0; j < 12; ++j) x[j] = (double)(T)(10 * r.uniform() - 5), w[j] = (double)(T)(0.5 + r.uniform());
    w[1 + k] = (double)(T)(w[1 + k] * std::pow(10.0, k));
    rows.push_back({"twelve values, one weight 10^" + std::to_string(k) + " times the others", data_of({x}, w), 16});
  }
  for (const Row &row : rows) {
    const Reference exact = exact_reference<T>(row.data);
    ld magnitude = 0;
    for (int64_t j = 0; j < row.data.n; ++j) magnitude += std::fabs((ld)(T)row.data.w[j] * (ld)(T)row.data.x[j]);
    const ld unit = std::ldexp(magnitude / exact.W, 1 - std::numeric_limits<T>::digits);
    for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
      for (bool byObs : {false, true})
        for (const std::vector<int64_t> &portions :
             {std::vector<int64_t>{row.data.n}, std::vector<int64_t>(row.data.n, 1)}) {
          const Run<T> run = run_calls<T>(exported<T>(), case_of({method, byObs, true}, 1), QST_SS_EST_MEAN, row.data, portions);
          ASSERT_EQ(run.status, 0) << row.name << ", " << run.what;
          EXPECT_LE(std::fabs((ld)run.out.moment[0][0] - exact.raw[1][0]), row.units * unit)
              << row.name << ", " << run.what << ": mean " << run.out.moment[0][0] << ", exact " << (double)exact.raw[1][0];
        }
  }
}

TEST(Weights, AMeanAfterAWeightThatOutweighsTheEarlierOnes) {
  mean_after_a_weight_that_outweighs<double>();
  mean_after_a_weight_that_outweighs<float>();
}

}  // namespace
}  // namespace cvn::test::stats
