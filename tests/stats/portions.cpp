// Data fed in portions: a split changes no more than the last bits of one
// call, however far from zero the data lie and whatever the portion sizes;
// a portion of weight 0 leaves every estimate as it was; a call that asks
// for an estimate the earlier portions did not accumulate is refused.
#include "exact_estimates.h"

namespace cvn::test::stats {
namespace {

using q = __float128;
q magnitude(q v) { return v < 0 ? -v : v; }

// The mean, variance (divisor W - W2/W) and kurtosis of one variable,
// two-pass in __float128.
struct Moments {
  q mean, variance, kurtosis;
};
template <class T>
Moments moments_of(const std::vector<T> &x, const std::vector<T> &w) {
  q W = 0, W2 = 0, S = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    const q v = w.empty() ? 1 : (q)w[j];
    W += v;
    W2 += v * v;
    S += v * (q)x[j];
  }
  const q m = S / W;
  q S2 = 0, S4 = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    const q v = w.empty() ? 1 : (q)w[j], d = (q)x[j] - m;
    S2 += v * d * d;
    S4 += v * d * d * d * d;
  }
  const q variance = S2 / (W - W2 / W), m4 = S4 / W;
  return {m, variance, m4 / (variance * variance) - 3};
}

// One variable fed in portions whose sizes repeat `sizes` (the last one
// what is left), the totals carried in sumOfWeights; the mean, variance
// and kurtosis it ends with.
template <class T>
Moments fed(const std::vector<T> &x, const std::vector<T> &w, const std::vector<int64_t> &sizes, bool byObs,
            int32_t &status) {
  T mean = 0, raw[3] = {}, central[3] = {}, kurtosis = 0, totals[2] = {0, 0};
  Task<T> task(1, sizes[0], byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE, x.data(),
               w.empty() ? nullptr : w.data());
  task.edit(QST_SS_PARAM_MEAN, &mean);
  for (int k = 0; k < 3; ++k) {
    task.edit(QST_SS_PARAM_RAW_MOMENT_2 + k, &raw[k]);
    task.edit(QST_SS_PARAM_CENTRAL_MOMENT_2 + k, &central[k]);
  }
  task.edit(QST_SS_PARAM_KURTOSIS, &kurtosis);
  task.edit(QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
  const uint64_t mask = QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_KURTOSIS;
  status = 0;
  cvn_core_set_max_threads(1);  // many small calls: no thread count to look up each time
  for (size_t first = 0, k = 0; first < x.size() && status == 0; ++k) {
    const int64_t n = std::min<int64_t>(sizes[k % sizes.size()], (int64_t)(x.size() - first));
    task.set_n(n);
    task.edit(QST_SS_PARAM_DATA, const_cast<T *>(x.data()) + first);
    if (!w.empty()) task.edit(QST_SS_PARAM_WEIGHTS, const_cast<T *>(w.data()) + first);
    status = Routines<T>::basic(task, mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
    first += (size_t)n;
  }
  cvn_core_set_max_threads(0);
  return {mean, central[0], kurtosis};
}

// Readings far from zero fed in portions: each run's mean, variance and
// kurtosis against two-pass values in __float128, within 1e-13 of the
// value in double and four units of float's rounding in float (the
// kurtosis m4 / variance^2 - 3 twice that of m4 / variance^2 + 3), in both
// layouts.  Before the task carried the low parts of the means and its
// totals in double, each portion added a rounding of the mean to the
// central sums: the variances came out 2.9e-8 off (ten readings near 1e9
// fed 3, 3, 3, 1; 3e-5 near 1e12), 2.3e-9 (10^6 readings of 1e9 + N(0, 1)
// in portions of 1000), 2.6e-6 (four readings near 1e8 fed 2 and 2),
// 1.3e-6 and 1.1e-3 in float, the mean and variance of trades weighed by
// their volumes 2.7e-4 and 4.9e-3 off once the float total weight passed
// 2^24, and a float portion of weight 0 moved a variance by 2e-3, or made
// it infinite.
template <class T>
struct FarRow {
  const char *name;
  std::vector<T> x, w;
  std::vector<int64_t> sizes;
};

template <class T>
void check_far_rows(const std::vector<FarRow<T>> &rows) {
  const double tolerance = sizeof(T) == 8 ? 1e-13 : 4 * 0x1p-24;
  for (const FarRow<T> &row : rows) {
    const Moments want = moments_of(row.x, row.w);
    for (bool byObs : {false, true}) {
      int32_t status;
      const Moments got = fed(row.x, row.w, row.sizes, byObs, status);
      const std::string what = std::string(row.name) + (byObs ? ", by observation" : ", by variable");
      ASSERT_EQ(status, 0) << what;
      EXPECT_LE((double)magnitude(got.mean - want.mean), tolerance * (double)magnitude(want.mean)) << what << ": mean";
      EXPECT_LE((double)magnitude(got.variance - want.variance), tolerance * (double)want.variance)
          << what << ": variance " << (double)got.variance << ", exact " << (double)want.variance;
      EXPECT_LE((double)magnitude(got.kurtosis - want.kurtosis), 2 * tolerance * (double)(want.kurtosis + 6))
          << what << ": kurtosis " << (double)got.kurtosis << ", exact " << (double)want.kurtosis;
    }
  }
}

TEST(Portions, ReadingsFarFromZeroKeepTheirDigits) {
  Random r(98);
  std::vector<double> ten9, ten12, million(1000000);
  for (int j = 0; j < 10; ++j) ten9.push_back(1e9 + (j % 10) / 10.0), ten12.push_back(1e12 + (j % 10) / 10.0);
  for (double &v : million) v = 1e9 + r.normal();
  check_far_rows<double>({
      {"ten readings of 1e9 + (j mod 10)/10 fed 3, 3, 3, 1", ten9, {}, {3, 3, 3, 1}},
      {"the same at 1e12", ten12, {}, {3, 3, 3, 1}},
      {"10^6 readings of 1e9 + N(0, 1) in portions of 1000", million, {}, {1000}},
      {"the same in portions of 1, 2, 7, 100 and 5000 in turn", million, {}, {1, 2, 7, 100, 5000}},
      {"four readings 1e8 + {0.001, -0.002, 0.0005, 0.003} fed 2 and 2",
       {1e8 + 0.001, 1e8 - 0.002, 1e8 + 0.0005, 1e8 + 0.003}, {}, {2, 2}},
  });
  std::vector<float> pressures(1000000), prices(2000), volumes(2000), trades(40000), sizes(40000);
  for (float &v : pressures) v = (float)(101325 + r.normal());
  for (size_t j = 0; j < prices.size(); ++j)
    prices[j] = (float)(4500 + 10 * r.normal()), volumes[j] = (float)std::floor(1 + 1000 * r.uniform());
  for (size_t j = 0; j < trades.size(); ++j)
    trades[j] = (float)(100 + r.normal()), sizes[j] = (float)std::floor(1 + 1000 * r.uniform());
  check_far_rows<float>({
      {"10^6 pressures of 101325 + N(0, 1) in 10 portions", pressures, {}, {100000}},
      {"{100001.234375, 99997.1328125, 100000.453125, 100003.3203125} fed 2 and 2",
       {100001.234375f, 99997.1328125f, 100000.453125f, 100003.3203125f}, {}, {2, 2}},
      {"2,000 trades weighed by their volumes, in portions of up to 7", prices, volumes, {7, 3, 5, 1, 6, 2, 4}},
      {"40,000 trades weighed by their sizes (2e7 in all), one a call", trades, sizes, {1}},
      {"{0, -8.1} weighing {1, 1e6}, then {7} weighing 0", {0, -8.1f, 7}, {1, 1e6f, 0}, {2, 1}},
      {"{0, -8.1} weighing {1, 1e7}, then {7} weighing 0", {0, -8.1f, 7}, {1, 1e7f, 0}, {2, 1}},
      {"{0, -8.1} weighing {1e-7, 20}, then {7} weighing 0", {0, -8.1f, 7}, {1e-7f, 20, 0}, {2, 1}},
  });
}

// n in portions of `size` (the last one what is left).
std::vector<int64_t> portions_of(int64_t n, int64_t size) {
  std::vector<int64_t> out;
  for (int64_t first = 0; first < n; first += size) out.push_back(std::min(size, n - first));
  return out;
}

// Two variables of eleven readings far from zero (each its own spread,
// correlated), with weights and without, in portions of every size from 1
// to the whole: every estimate alone and all of them together, by both
// methods in both layouts, against their exact values (MPFR).
template <class T>
void every_size_far_from_zero(const std::vector<double> &offsets) {
  std::vector<Row> rows;
  for (double offset : offsets)
    for (bool weighted : {false, true}) {
      Random r((uint64_t)offset + weighted);
      std::vector<double> a, b, w;
      for (int j = 0; j < 11; ++j) {
        const double u = r.uniform() - 0.5, v = r.uniform() - 0.5;
        a.push_back((double)(T)(offset + u));
        b.push_back((double)(T)(-offset / 3 + 0.25 * u + v * v * v));
        w.push_back((double)(T)(0.5 + r.uniform()));
      }
      Row row{weighted ? "weighted readings far from zero" : "readings far from zero",
              weighted ? data_of({a, b}, w) : data_of({a, b}),
              {}};
      for (int64_t size = 1; size <= 11; ++size) row.splits.push_back(portions_of(11, size));
      rows.push_back(row);
    }
  every_row<T>(rows);
}

TEST(Portions, EverySizeFarFromZeroAgainstExactValues) {
  every_size_far_from_zero<double>({1e6, 1e9, 1e12});
  every_size_far_from_zero<float>({1e3, 3e4, 1e6});
}

// A last portion whose every weight is 0 (its values anything, an infinity
// among them): every estimate and the totals stay as the call before it
// left them, bit for bit, whatever is requested, by every method, in both
// layouts, on one thread and on eight.  Float data ({0, -8.1}
// weighing {1, 1e6} or {1, 1e7}, then {7} weighing 0) once moved the
// variance by 2e-3 and 1.9e-2.
template <class T>
void portion_of_weight_zero() {
  static const std::vector<DataSet> sets = [] {
    std::vector<DataSet> out = {data_of({{0, -8.1, 7}}, {1, 1e6, 0}), data_of({{0, -8.1, 7}}, {1, 1e7, 0}),
                                data_of({{1e6 + 0.5, 1e6 - 0.25, 1e6 + 2, 5, -1}, {3, 1, 4, 1, 5}}, {1, 2, 0.5, 0, 0})};
    DataSet big = make_data(3, 20011, 99, 1e3, true);
    for (int64_t j = 20000; j < big.n; ++j) big.w[j] = 0;
    big.x[big.n - 1] = std::numeric_limits<double>::infinity();
    out.push_back(big);
    return out;
  }();
  std::vector<uint64_t> masks = single_estimates();
  masks.push_back(kAllBasic);
  for (const DataSet &d : sets) {
    int64_t zeros = 0;
    while (d.w[d.n - 1 - zeros] == 0) ++zeros;
    for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT_GIVEN_MEAN})
      for (bool byObs : {false, true})
        for (int64_t threads : {1, 8})
          for (uint64_t mask : masks) {
            Case c = case_of({method, byObs, true}, threads);
            Outputs<T> before(d.p);
            const LastCall<T> last = [&](const Outputs<T> &out, const std::function<int32_t()> &once) {
              before = out;
              return once();
            };
            const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, {d.n - zeros, zeros}, last);
            const std::string what = run.what + ", estimates " + std::to_string(mask);
            ASSERT_EQ(run.status, 0) << what;
            EXPECT_TRUE(same_arrays(before, run.out)) << what << ": a portion of weight 0 moved the estimates";
          }
  }
}

TEST(Portions, APortionOfWeightZeroLeavesEveryEstimateAsItWas) {
  portion_of_weight_zero<double>();
  portion_of_weight_zero<float>();
}

// Estimates that change from call to call, by both methods in both
// layouts.  A call that asks for an estimate the earlier portions did not
// accumulate (one whose running sums the last call did not carry) is
// refused with QST_SS_ERR_UNSUPPORTED and writes nothing, totals included.
// One that asks for what was accumulated, through other arrays (a central
// sum after the variance, the correlation or the cross-products after the
// covariance) or fewer of them, is right against the exact values of all
// the data.  ({1, 2} asking the mean, then {3, 4} asking the mean, raw
// moment 2 and the variance once gave 6.25 and 1.5, for 7.5 and
// 1.6666666666666667.)
template <class T>
void masks_that_change() {
  constexpr uint64_t mean = QST_SS_EST_MEAN, variance = QST_SS_EST_CENTRAL_MOMENT_2;
  struct Row {
    std::vector<uint64_t> masks;  // call by call
    bool refused;                 // the last call
  };
  const std::vector<Row> rows = {
      {{mean, mean | QST_SS_EST_RAW_MOMENT_2 | variance}, true},
      {{kAllBasic, mean, kAllBasic}, true},
      {{mean, QST_SS_EST_COVARIANCE}, true},
      {{QST_SS_EST_COVARIANCE, QST_SS_EST_COVARIANCE, QST_SS_EST_CORRELATION | variance}, true},
      {{variance, variance | QST_SS_EST_CENTRAL_SUM_2}, false},
      {{QST_SS_EST_COVARIANCE, QST_SS_EST_CORRELATION}, false},
      {{QST_SS_EST_COVARIANCE | variance, QST_SS_EST_CROSS_PRODUCT | QST_SS_EST_CENTRAL_SUM_2}, false},
      {{kAllBasic, QST_SS_EST_KURTOSIS | QST_SS_EST_SKEWNESS}, false},
      {{kAllBasic, mean, mean}, false},
      {{kAllBasic, kAllBasic, QST_SS_EST_MEAN | QST_SS_EST_RAW_MOMENT_4}, false},
  };
  static const DataSet d = make_data(3, 50, 17, 1e3, true);
  for (const Row &row : rows)
    for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
      for (bool byObs : {false, true}) {
        size_t call = 0;
        const BasicCall<T> each = [&](QstSSTask *t, uint64_t, int64_t m, const CvnThreadServices *threads) {
          return Routines<T>::basic(t, row.masks[call++], m, threads);
        };
        std::vector<int64_t> portions(row.masks.size(), 7);
        portions.back() = d.n - 7 * (int64_t)(row.masks.size() - 1);
        Outputs<T> before(d.p);
        const LastCall<T> last = [&](const Outputs<T> &out, const std::function<int32_t()> &once) {
          before = out;
          return once();
        };
        const Case c = case_of({method, byObs, true}, 1);
        const Run<T> run = run_calls<T>(each, c, 0, d, portions, last);
        std::string what = run.what;
        for (uint64_t m : row.masks) what += ", " + std::to_string(m);
        ASSERT_EQ(run.calls, row.masks.size()) << what << ": an earlier call refused";
        if (row.refused) {
          EXPECT_EQ(run.status, QST_SS_ERR_UNSUPPORTED) << what;
          EXPECT_TRUE(same_arrays(before, run.out)) << what << ": written";
          continue;
        }
        ASSERT_EQ(run.status, 0) << what;
        EXPECT_EQ(check_all(run, d, row.masks.back(), method, what), 0);
      }
}

TEST(Portions, AnEstimateTheEarlierPortionsDidNotAccumulateIsRefused) {
  masks_that_change<double>();
  masks_that_change<float>();
}

// Methods that change from call to call: the one-pass method continues the
// variance that the direct method wrote (which it forms from the raw
// moments and does not accumulate), and the direct method the raw moments
// the one-pass method accumulates; a variance that no earlier call wrote
// is refused.  Both right against the exact values of all the data.
template <class T>
void methods_that_change() {
  constexpr uint64_t variance = QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2;
  struct Row {
    int64_t first, second;
    uint64_t firstMask;
    bool refused;
  };
  const Row rows[] = {{QST_SS_ALG_DIRECT, QST_SS_ALG_ONE_PASS, variance, false},
                      {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT, variance, false},
                      {QST_SS_ALG_DIRECT, QST_SS_ALG_ONE_PASS, QST_SS_EST_MEAN, true}};
  static const DataSet d = make_data(3, 50, 23, 3.0, true);
  for (const Row &row : rows)
    for (bool byObs : {false, true}) {
      size_t call = 0;
      const BasicCall<T> each = [&](QstSSTask *t, uint64_t, int64_t, const CvnThreadServices *threads) {
        const bool second = call++ > 0;
        return Routines<T>::basic(t, second ? variance : row.firstMask, second ? row.second : row.first, threads);
      };
      const Run<T> run = run_calls<T>(each, case_of({row.second, byObs, true}, 1), 0, d, {20, 30});
      const std::string what = run.what + ", methods " + std::to_string(row.first) + ", " + std::to_string(row.second);
      ASSERT_EQ(run.calls, 2u) << what;
      if (row.refused) {
        EXPECT_EQ(run.status, QST_SS_ERR_UNSUPPORTED) << what;
        continue;
      }
      ASSERT_EQ(run.status, 0) << what;
      EXPECT_EQ(check_all(run, d, variance, QST_SS_ALG_DIRECT, what), 0);
    }
}

TEST(Portions, AMethodThatChangesContinuesWhatTheCallBeforeWrote) {
  methods_that_change<double>();
  methods_that_change<float>();
}

}  // namespace
}  // namespace cvn::test::stats
