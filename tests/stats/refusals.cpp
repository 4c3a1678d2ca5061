// What a refused call has written, for the routines that can refuse after
// they have begun writing: the partial covariance (the square it builds in
// an output), the absolute deviations (the median part before the mean
// part), outlier detection (the weights of the interrupted pass) and the
// streaming quantiles (rows before a failed allocation); and the robust
// covariance, refused before it writes, for data without spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "cvn_core.h"
#include "stats_test.h"
#include "support/host_hooks.h"

namespace cvn::test::stats {
namespace {

template <class T>
constexpr auto partial = std::is_same_v<T, double> ? _qstdSSPartialCovariance : _qstsSSPartialCovariance;
constexpr double kSentinel = -7;

// Variables 0 and 1 of interest, 2 and 3 conditioning and identical: the
// conditioning block is singular (QST_SS_ERR_PARTIAL_FACTOR).  An output in
// the full layout that holds the square the routine works in keeps C11
// (the covariance output when it is requested, else the correlation
// output); a packed output is never that square and stays as it was.  So
// does the same matrix in units far from 1 (times 2^600, float 2^40), which
// the routine works on at unit scale.
template <class T>
void partial_refusals() {
  const T c[16] = {2, (T)0.3, (T)0.5, (T)0.5, (T)0.3, (T)1.5, (T)0.2, (T)0.2,
                   (T)0.5, (T)0.2, 1, 1, (T)0.5, (T)0.2, 1, 1};
  const std::vector<T> c11 = {2, (T)0.3, (T)0.3, (T)1.5};
  struct Row {
    const char *what;
    uint64_t estimates;
    int64_t covLayout, corLayout;
    bool covHoldsC11, corHoldsC11;
  } rows[] = {
      {"both, covariance full", QST_SS_EST_PARTIAL_COVARIANCE | QST_SS_EST_PARTIAL_CORRELATION, QST_SS_MATRIX_FULL,
       QST_SS_MATRIX_UPPER_ROWS, true, false},
      {"correlation alone, full", QST_SS_EST_PARTIAL_CORRELATION, QST_SS_MATRIX_FULL, QST_SS_MATRIX_FULL, false,
       true},
      {"both, covariance packed", QST_SS_EST_PARTIAL_COVARIANCE | QST_SS_EST_PARTIAL_CORRELATION,
       QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_FULL, false, false},
  };
  for (int k : {0, sizeof(T) == 8 ? 600 : 40}) {
    for (const Row &r : rows) {
      Task<T> task(4, 1, QST_SS_LAYOUT_BY_VARIABLE, nullptr);
      std::vector<T> input(c, c + 16), cov(4, (T)kSentinel), cor(4, (T)kSentinel), held(c11);
      for (T &v : input) v = std::ldexp(v, k);
      for (T &v : held) v = std::ldexp(v, k);
      task.edit(QST_SS_PARAM_COVARIANCE, input.data());
      task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
      const int32_t marks[4] = {1, 1, -1, -1};
      ASSERT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_PARTIAL_INDEX, marks), 0);
      task.edit(QST_SS_PARAM_PARTIAL_COVARIANCE, cov.data());
      task.edit_int(QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT, r.covLayout);
      task.edit(QST_SS_PARAM_PARTIAL_CORRELATION, cor.data());
      task.edit_int(QST_SS_PARAM_PARTIAL_CORRELATION_LAYOUT, r.corLayout);
      EXPECT_EQ(partial<T>(task, r.estimates, QST_SS_ALG_DIRECT, nullptr), QST_SS_ERR_PARTIAL_FACTOR)
          << r.what << ", 2^" << k;
      const std::vector<T> untouched(4, (T)kSentinel);
      EXPECT_EQ(cov, r.covHoldsC11 ? held : untouched) << r.what << ", 2^" << k;
      EXPECT_EQ(cor, r.corHoldsC11 ? held : untouched) << r.what << ", 2^" << k;
    }
  }
}

TEST(Refusals, PartialCovarianceLeavesItsSquare) {
  partial_refusals<double>();
  partial_refusals<float>();
}

// Both absolute deviations requested: a refusal of the mean part (no output
// for it; no given mean) comes after the median part has written its
// results, which are those of a call for the median absolute deviation
// alone.
template <class T>
void deviation_refusals() {
  const T x[12] = {1, 4, 2, 8, 5, 7, 10, 30, 20, 40, 60, 50};  // two variables, by variable
  std::vector<T> alone(2, (T)kSentinel);
  {
    Task<T> task(2, 6, QST_SS_LAYOUT_BY_VARIABLE, x);
    task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, alone.data());
    ASSERT_EQ(Routines<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, nullptr), 0);
  }
  struct Row {
    const char *what;
    bool meanOutput;
    int64_t method;
    int32_t status;
  } rows[] = {
      {"no mean output", false, QST_SS_ALG_DIRECT, QST_SS_ERR_NULL_MEAN_ABS_DEVIATION},
      {"no given mean", true, QST_SS_ALG_DIRECT | QST_SS_ALG_DIRECT_GIVEN_MEAN, QST_SS_ERR_NULL_MEAN},
  };
  for (const Row &r : rows) {
    Task<T> task(2, 6, QST_SS_LAYOUT_BY_VARIABLE, x);
    std::vector<T> median(2, (T)kSentinel), mean(2, (T)kSentinel);
    task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, median.data());
    if (r.meanOutput) task.edit(QST_SS_PARAM_MEAN_ABS_DEVIATION, mean.data());
    EXPECT_EQ(Routines<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION | QST_SS_EST_MEAN_ABS_DEVIATION, r.method,
                               nullptr),
              r.status)
        << r.what;
    EXPECT_EQ(median, alone) << r.what;
    EXPECT_EQ(mean, std::vector<T>(2, (T)kSentinel)) << r.what;
  }
  // A failed allocation within one variable's median leaves its element as
  // it was; the other variable's is written.
  int oneWritten = 0;
  struct Run {
    std::unique_ptr<Task<T>> task;
    std::vector<T> median;
  };
  auto setup = [&] {
    Run r{std::make_unique<Task<T>>(2, 6, QST_SS_LAYOUT_BY_VARIABLE, x), std::vector<T>(2, (T)kSentinel)};
    r.task->edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, r.median.data());
    return r;
  };
  const int failures = for_each_allocation_failure_after(setup, [&](Run &r) {
    const int32_t status = Routines<T>::mad(*r.task, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, nullptr);
    if (status == 0) return true;
    EXPECT_EQ(status, QST_SS_ERR_NO_MEMORY);
    for (int v = 0; v < 2; ++v) EXPECT_TRUE(r.median[v] == (T)kSentinel || r.median[v] == alone[v]) << v;
    oneWritten += (r.median[0] == (T)kSentinel) != (r.median[1] == (T)kSentinel);
    return false;
  });
  EXPECT_GE(failures, 2);
  EXPECT_GE(oneWritten, 1);
}

TEST(Refusals, AbsoluteDeviationsKeepTheMedianPart) {
  deviation_refusals<double>();
  deviation_refusals<float>();
}

// Data without spread: outlier detection refuses the subset's covariance
// (QST_SS_ERR_COV_NOT_POSITIVE) after it has begun its passes, and every
// output weight holds what the interrupted pass wrote (0 or 1 here, no
// caller's value left); the robust covariance refuses such data
// (QST_SS_ERR_TOO_FEW_GOOD_OBS) before it writes its mean or covariance.
template <class T>
void spreadless_refusals() {
  const std::vector<T> x(20, (T)3);  // two variables, ten observations
  {
    Task<T> task(2, 10, QST_SS_LAYOUT_BY_OBSERVATION, x.data());
    std::vector<T> weights(10, (T)kSentinel);
    task.edit(QST_SS_PARAM_OUTLIER_WEIGHTS, weights.data());
    EXPECT_EQ(Routines<T>::outliers(task, 0, QST_SS_ALG_BACON, cvn_core_thread_services()),
              QST_SS_ERR_COV_NOT_POSITIVE);
    for (T w : weights) EXPECT_TRUE(w == 0 || w == 1) << w;
  }
  {
    Task<T> task(2, 10, QST_SS_LAYOUT_BY_OBSERVATION, x.data());
    std::vector<T> mean(2, (T)kSentinel), cov(4, (T)kSentinel);
    task.edit(QST_SS_PARAM_ROBUST_MEAN, mean.data());
    task.edit(QST_SS_PARAM_ROBUST_COVARIANCE, cov.data());
    task.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
    EXPECT_EQ(Routines<T>::robust(task, 0, QST_SS_ALG_TRANSLATED_BIWEIGHT, cvn_core_thread_services()),
              QST_SS_ERR_TOO_FEW_GOOD_OBS);
    EXPECT_EQ(mean, std::vector<T>(2, (T)kSentinel));
    EXPECT_EQ(cov, std::vector<T>(4, (T)kSentinel));
  }
}

TEST(Refusals, SpreadlessDataInOutliersAndRobustCovariance) {
  spreadless_refusals<double>();
  spreadless_refusals<float>();
}

// Streaming quantiles with every allocation failing in turn: a failure while
// the data are taken in writes no estimate; one while the estimates are
// written leaves the rows of the variables before the failing one written
// (the estimates of a successful call) and the others as they were.
template <class T>
void stream_refusals() {
  const int64_t p = 3, n = 40;
  std::vector<T> x(p * n);
  Random rng(7);
  for (T &v : x) v = (T)rng.uniform();
  std::vector<T> orders = {(T)0.25, (T)0.5}, eps = {(T)0.1};
  struct Run {
    std::unique_ptr<Task<T>> task;
    std::vector<T> out;
  };
  auto setup = [&] {
    Run r{std::make_unique<Task<T>>(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data()), std::vector<T>(p * 2, (T)kSentinel)};
    r.task->edit_int(QST_SS_PARAM_N_STREAM_ORDERS, 2);
    r.task->edit(QST_SS_PARAM_STREAM_ORDERS, orders.data());
    r.task->edit(QST_SS_PARAM_STREAM_QUANTILES, r.out.data());
    r.task->edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
    r.task->edit(QST_SS_PARAM_STREAM_PARAMS, eps.data());
    return r;
  };
  Run whole = setup();
  ASSERT_EQ(Routines<T>::stream(*whole.task, 0, QST_SS_ALG_STREAM_QUANTILES, nullptr), 0);
  int partlyWritten = 0;
  const int failures = for_each_allocation_failure_after(setup, [&](Run &r) {
    const int32_t status = Routines<T>::stream(*r.task, 0, QST_SS_ALG_STREAM_QUANTILES, nullptr);
    if (status == 0) return true;
    EXPECT_EQ(status, QST_SS_ERR_NO_MEMORY);
    int64_t written = 0;
    while (written < p && r.out[written * 2] != (T)kSentinel) ++written;
    for (int64_t v = 0; v < p; ++v)
      for (int k = 0; k < 2; ++k)
        EXPECT_EQ(r.out[v * 2 + k], v < written ? whole.out[v * 2 + k] : (T)kSentinel) << v;
    partlyWritten += written > 0;
    return false;
  });
  EXPECT_GE(failures, 2);
  EXPECT_GE(partlyWritten, 1);
}

TEST(Refusals, StreamQuantilesWriteTheRowsBeforeAFailedAllocation) {
  stream_refusals<double>();
  stream_refusals<float>();
}

}  // namespace
}  // namespace cvn::test::stats
