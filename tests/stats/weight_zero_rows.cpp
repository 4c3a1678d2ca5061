// Rows of weight 0 among the data of every routine that reads the weights
// (the basic estimates, the weighted median, the mean absolute deviation and
// the pooled and group covariance; outlier detection has its own test in
// outliers.cpp): whatever such a row holds (a typical value, 0, NaN, an
// infinity, a fill value) and wherever it stands, it adds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "stats_test.h"

namespace cvn::test::stats {
namespace {

constexpr int64_t kVars = 3;

struct Routine {
  const char *name;
  int kind;  // 0 basic, 1 weighted median, 2 mean absolute deviation, 3 pooled and group
  int64_t method;
  // Bit for bit the results without the rows; otherwise (the sums of the
  // basic estimates, which the mean absolute deviation also takes, are
  // split where the rows stand) bit for bit the same whatever the rows
  // hold, and within rounding of the results without them.
  bool exact;
};

// Every output of one call, in one array (outputs set to -7 beforehand).
template <class T>
std::vector<T> outputs(const Routine &r, int64_t n, int64_t layout, const std::vector<T> &x,
                       const std::vector<T> &w, const std::vector<int64_t> &groups, int32_t &status) {
  Task<T> task(kVars, n, layout, x.data(), w.data(), nullptr, true);
  std::vector<std::vector<T>> arrays(20, std::vector<T>(kVars * kVars, (T)-7));
  const int64_t full = QST_SS_MATRIX_FULL;
  const CvnThreadServices *threads = cvn_core_thread_services();
  size_t used = 0;
  if (r.kind == 0) {
    const int64_t ids[] = {QST_SS_PARAM_MEAN, QST_SS_PARAM_RAW_MOMENT_2, QST_SS_PARAM_RAW_MOMENT_3,
                           QST_SS_PARAM_RAW_MOMENT_4, QST_SS_PARAM_CENTRAL_MOMENT_2, QST_SS_PARAM_CENTRAL_MOMENT_3,
                           QST_SS_PARAM_CENTRAL_MOMENT_4, QST_SS_PARAM_KURTOSIS, QST_SS_PARAM_SKEWNESS,
                           QST_SS_PARAM_VARIATION, QST_SS_PARAM_SUM, QST_SS_PARAM_RAW_SUM_2, QST_SS_PARAM_RAW_SUM_3,
                           QST_SS_PARAM_RAW_SUM_4, QST_SS_PARAM_CENTRAL_SUM_2, QST_SS_PARAM_CENTRAL_SUM_3,
                           QST_SS_PARAM_CENTRAL_SUM_4, QST_SS_PARAM_COVARIANCE, QST_SS_PARAM_CORRELATION,
                           QST_SS_PARAM_CROSS_PRODUCT};
    for (int64_t id : ids) task.edit(id, arrays[used++].data());
    task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, full);
    task.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, full);
    task.edit_int(QST_SS_PARAM_CROSS_PRODUCT_LAYOUT, full);
    if (r.method == QST_SS_ALG_DIRECT_GIVEN_MEAN)
      for (int64_t v = 0; v < kVars; ++v) arrays[0][v] = (T)(11 + v);
    const uint64_t mask = QST_SS_EST_MEAN | QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_RAW_MOMENT_3 | QST_SS_EST_RAW_MOMENT_4 |
                          QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_3 | QST_SS_EST_CENTRAL_MOMENT_4 |
                          QST_SS_EST_KURTOSIS | QST_SS_EST_SKEWNESS | QST_SS_EST_VARIATION | QST_SS_EST_SUM |
                          QST_SS_EST_RAW_SUM_2 | QST_SS_EST_RAW_SUM_3 | QST_SS_EST_RAW_SUM_4 |
                          QST_SS_EST_CENTRAL_SUM_2 | QST_SS_EST_CENTRAL_SUM_3 | QST_SS_EST_CENTRAL_SUM_4 |
                          QST_SS_EST_COVARIANCE | QST_SS_EST_CORRELATION | QST_SS_EST_CROSS_PRODUCT;
    status = Routines<T>::basic(task, mask, r.method, threads);
  } else if (r.kind == 1) {
    static T half = (T)0.5;
    task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, 1);
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, &half);
    task.edit(QST_SS_PARAM_QUANTILES, arrays[used++].data());
    status = Routines<T>::wmedian(task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, threads);
  } else if (r.kind == 2) {
    task.edit(QST_SS_PARAM_MEAN_ABS_DEVIATION, arrays[used++].data());
    task.edit(QST_SS_PARAM_MEAN, arrays[used++].data());
    if (r.method == QST_SS_ALG_DIRECT_GIVEN_MEAN)
      for (int64_t v = 0; v < kVars; ++v) arrays[1][v] = (T)(11 + v);
    status = Routines<T>::mad(task, QST_SS_EST_MEAN_ABS_DEVIATION, r.method, threads);
  } else {
    std::vector<int64_t> select = {1, 1, 1};
    __qstiSSEditTask(task, QST_SS_PARAM_GROUP_INDEX, groups.data());
    __qstiSSEditTask(task, QST_SS_PARAM_GROUP_SELECT, select.data());
    for (int64_t id : {QST_SS_PARAM_POOLED_MEAN, QST_SS_PARAM_POOLED_COVARIANCE, QST_SS_PARAM_GROUP_MEANS,
                       QST_SS_PARAM_GROUP_COVARIANCES}) {
      arrays[used].assign(3 * kVars * kVars, (T)-7);
      task.edit(id, arrays[used++].data());
    }
    task.edit_int(QST_SS_PARAM_POOLED_COVARIANCE_LAYOUT, full);
    task.edit_int(QST_SS_PARAM_GROUP_COVARIANCE_LAYOUT, full);
    status = Routines<T>::pooled(task,
                                 QST_SS_EST_POOLED_COVARIANCE | QST_SS_EST_GROUP_COVARIANCE | QST_SS_EST_POOLED_MEAN |
                                     QST_SS_EST_GROUP_MEAN,
                                 QST_SS_ALG_ONE_PASS, threads);
  }
  std::vector<T> out;
  for (size_t k = 0; k < used; ++k) out.insert(out.end(), arrays[k].begin(), arrays[k].end());
  return out;
}

template <class T>
void rows_of_weight_zero() {
  const double inf = std::numeric_limits<double>::infinity();
  const double fills[] = {2.59, 0, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 9.96921e36};
  const Routine routines[] = {
      {"one-pass", 0, QST_SS_ALG_ONE_PASS, false},
      {"direct", 0, QST_SS_ALG_DIRECT, false},
      {"given mean", 0, QST_SS_ALG_DIRECT_GIVEN_MEAN, false},
      {"weighted median", 1, 0, true},
      {"mean absolute deviation", 2, QST_SS_ALG_DIRECT, false},
      {"mean absolute deviation about a given mean", 2, QST_SS_ALG_DIRECT_GIVEN_MEAN, false},
      {"pooled and group", 3, 0, true},
  };
  // Rounding of the differently split sums (the direct method's central
  // moments cancel: a few hundred roundings of them).
  const double close = sizeof(T) == 8 ? 1e-9 : 1e-3;
  for (int64_t n : {40, 2100}) {
    Random random(n);
    std::vector<double> base(kVars * n), weights(n);
    for (int64_t i = 0; i < n; ++i) {
      weights[i] = 0.5 + random.uniform();
      for (int64_t k = 0; k < kVars; ++k) base[k * n + i] = 10 + k + 3 * random.uniform();
    }
    for (const Routine &r : routines)
      for (int64_t layout : {QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION}) {
        const auto at = [&](int64_t count, int64_t i, int64_t k) {
          return layout == QST_SS_LAYOUT_BY_VARIABLE ? k * count + i : i * kVars + k;
        };
        std::vector<T> x(kVars * n), w(weights.begin(), weights.end());
        std::vector<int64_t> groups(n);
        for (int64_t i = 0; i < n; ++i) {
          groups[i] = i % 3;
          for (int64_t k = 0; k < kVars; ++k) x[at(n, i, k)] = (T)base[k * n + i];
        }
        int32_t status = 1;
        const std::vector<T> alone = outputs(r, n, layout, x, w, groups, status);
        ASSERT_EQ(status, 0) << r.name << " layout " << layout;
        std::vector<T> typical;  // with the rows holding the first fill
        for (double fill : fills) {
          // 7 rows: the first, the last and five between, in every group.
          const int64_t rows = 7, m = n + rows;
          std::vector<T> xm(kVars * m), wm(m);
          std::vector<int64_t> gm(m);
          for (int64_t j = 0, i = 0; j < m; ++j) {
            const bool idle = j == 0 || j == m - 1 || (j % (m / 6) == 3 && j / (m / 6) < 5);
            gm[j] = idle ? j % 3 : groups[i];
            wm[j] = idle ? 0 : w[i];
            for (int64_t k = 0; k < kVars; ++k) xm[at(m, j, k)] = idle ? (T)(fill + k) : x[at(n, i, k)];
            i += !idle;
          }
          const std::vector<T> out = outputs(r, m, layout, xm, wm, gm, status);
          const std::string what = std::string(r.name) + (sizeof(T) == 8 ? " double" : " float") + ", n " +
                                   std::to_string(n) + ", layout " + std::to_string(layout) + ", rows of " +
                                   std::to_string(fill);
          EXPECT_EQ(status, 0) << what;
          if (typical.empty()) typical = out;
          const std::vector<T> &same = r.exact ? alone : typical;
          EXPECT_EQ(std::memcmp(out.data(), same.data(), out.size() * sizeof(T)), 0) << what;
          for (size_t k = 0; k < out.size(); ++k) {
            ASSERT_EQ(std::isfinite(out[k]), std::isfinite(alone[k])) << what << ", output " << k;
            if (std::isfinite(alone[k]))
              EXPECT_LE(std::fabs((double)out[k] - alone[k]), close * std::fabs((double)alone[k]) + 1e-300)
                  << what << ", output " << k;
          }
        }
      }
  }
}

TEST(WeightZeroRows, AddNothingWhateverTheyHold) {
  rows_of_weight_zero<double>();
  rows_of_weight_zero<float>();
}

}  // namespace
}  // namespace cvn::test::stats
