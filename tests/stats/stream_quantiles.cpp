// Streaming quantiles: validation, exact answers while the data fit one
// block, rank error against exact ranks, the tracked set, and the summary's
// life with its task.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "cvn_core.h"
#include "stats_test.h"

namespace cvn::test::stats {
namespace {

template <class T>
constexpr auto stream = std::is_same_v<T, double> ? _qstdSSStreamQuantiles : _qstsSSStreamQuantiles;

const CvnThreadServices *host() { return cvn_core_thread_services(); }
constexpr int64_t kBoth = QST_SS_ALG_STREAM_QUANTILES;
constexpr int64_t kUpdate = QST_SS_ALG_STREAM_QUANTILES_UPDATE;

// A task set up for streaming over `data` (p x n by variable).
template <class T>
struct Stream {
  std::vector<T> orders, out;
  T eps;
  Task<T> task;
  Stream(int64_t p, int64_t n, const T *data, std::vector<T> o, T e, const void *mask = nullptr)
      : orders(std::move(o)), out(p * orders.size(), (T)-99), eps(e),
        task(p, n, QST_SS_LAYOUT_BY_VARIABLE, data, nullptr, mask) {
    task.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, (int64_t)orders.size());
    task.edit(QST_SS_PARAM_STREAM_ORDERS, orders.data());
    task.edit(QST_SS_PARAM_STREAM_QUANTILES, out.data());
    task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
    task.edit(QST_SS_PARAM_STREAM_PARAMS, &eps);
  }
  int32_t run(int64_t method = kBoth) { return stream<T>(task, 0, method, host()); }
};

template <class T>
void validation() {
  const T nan = std::numeric_limits<T>::quiet_NaN();
  T x[6] = {1, 2, 3, 4, 5, 6};
  struct Row {
    const char *what;
    std::function<void(Stream<T> &)> spoil;
    int64_t method;
    int32_t status;
  } rows[] = {
      {"negative count", [](Stream<T> &s) { s.task.set_n(-1); }, kBoth, QST_SS_ERR_NOBS},
      {"layout", [](Stream<T> &s) { s.task.edit_int(QST_SS_PARAM_DATA_LAYOUT, 0); }, kBoth, QST_SS_ERR_LAYOUT},
      {"NaN order", [nan](Stream<T> &s) { s.orders[1] = nan; }, kBoth, QST_SS_ERR_STREAM_ORDERS},
      {"order above 1", [](Stream<T> &s) { s.orders[0] = (T)1.5; }, kUpdate, QST_SS_ERR_STREAM_ORDERS},
      {"two parameters", [](Stream<T> &s) { s.task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 2); }, kBoth, QST_SS_ERR_STREAM_PARAM_COUNT},
      {"method before accuracy", [](Stream<T> &s) { s.eps = 0; }, QST_SS_ALG_DIRECT, QST_SS_ERR_UNSUPPORTED},
      {"zero accuracy", [](Stream<T> &s) { s.eps = 0; }, kBoth, QST_SS_ERR_STREAM_ACCURACY},
      {"accuracy above 1", [](Stream<T> &s) { s.eps = (T)1.01; }, kBoth, QST_SS_ERR_STREAM_ACCURACY},
      {"NaN accuracy", [nan](Stream<T> &s) { s.eps = nan; }, kBoth, QST_SS_ERR_STREAM_ACCURACY},
      {"no dimension", [](Stream<T> &s) { s.task.set_p(0); }, kBoth, QST_SS_ERR_DIMENSION},
  };
  for (const auto &r : rows) {
    Stream<T> s(1, 6, x, {(T)0.5, (T)0.25}, (T)0.1);
    r.spoil(s);
    const int64_t live = cvn_core_test_live_allocations();
    EXPECT_EQ(s.run(r.method), r.status) << r.what;
    EXPECT_EQ(s.out[0], (T)-99) << r.what;
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << r.what;  // no summary made
  }
  // Missing pointers, in order: output, orders, order count, parameter
  // count, parameters.
  {
    T orders[1] = {(T)0.5}, out[1], eps = (T)0.1;
    Task<T> task(1, 6, QST_SS_LAYOUT_BY_VARIABLE, x);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_NULL_STREAM_QUANTILES);
    task.edit(QST_SS_PARAM_STREAM_QUANTILES, out);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_NULL_STREAM_ORDERS);
    task.edit(QST_SS_PARAM_STREAM_ORDERS, orders);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_STREAM_ORDERS);
    task.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, 1);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_NULL_STREAM_PARAM_COUNT);
    task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_NULL_STREAM_PARAMS);
    task.edit(QST_SS_PARAM_STREAM_PARAMS, &eps);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), 0);
  }
}

TEST(StreamQuantiles, ValidationOrder) {
  validation<double>();
  validation<float>();
}

// Fewer observations than one block: exact ranks, k = max(1, floor(N phi)).
template <class T>
void exact_while_in_one_block() {
  T x[10] = {9, 3, 7, 1, 10, 4, 2, 8, 6, 5};
  Stream<T> s(1, 4, x, {(T)0.5, (T)0.25, 0, 1}, (T)0.01);
  ASSERT_EQ(s.run(kUpdate), 0);  // 9 3 7 1
  s.task.edit(QST_SS_PARAM_DATA, x + 4);
  s.task.set_n(6);
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(s.out, (std::vector<T>{5, 2, 1, 10}));
}

TEST(StreamQuantiles, ExactWhileTheDataFitOneBlock) {
  exact_while_in_one_block<double>();
  exact_while_in_one_block<float>();
}

// Rank error against exact ranks, over pieces and levels, fed in uneven
// blocks, by observation, on many threads.
template <class T>
void rank_error(T eps, double allowed) {
  const int64_t p = 2, N = 60000;
  Random rnd(21);
  std::vector<T> all(p * N);
  for (auto &v : all) v = (T)std::floor(rnd.uniform() * 40000);  // with ties
  std::vector<T> orders;
  for (int k = 1; k < 20; ++k) orders.push_back((T)(k / 20.0));
  orders.push_back((T)0.001);
  orders.push_back((T)0.999);
  const int64_t m = (int64_t)orders.size();
  std::vector<T> out(p * m), eps1{eps};
  T e = eps;
  Task<T> task(p, 1, QST_SS_LAYOUT_BY_OBSERVATION, all.data());
  task.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, m);
  task.edit(QST_SS_PARAM_STREAM_ORDERS, orders.data());
  task.edit(QST_SS_PARAM_STREAM_QUANTILES, out.data());
  task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
  task.edit(QST_SS_PARAM_STREAM_PARAMS, &e);
  int64_t at = 0;
  for (int64_t len : {1, 150, 7777, 2, 30000}) {
    task.edit(QST_SS_PARAM_DATA, all.data() + at * p);
    task.set_n(len);
    ASSERT_EQ(stream<T>(task, 0, kUpdate, host()), 0);
    at += len;
  }
  task.edit(QST_SS_PARAM_DATA, all.data() + at * p);
  task.set_n(N - at);
  ASSERT_EQ(stream<T>(task, 0, kBoth, host()), 0);
  for (int64_t v = 0; v < p; ++v) {
    std::vector<T> col(N);
    for (int64_t i = 0; i < N; ++i) col[i] = all[i * p + v];
    std::sort(col.begin(), col.end());
    for (int64_t i = 0; i < m; ++i) {
      const T q = out[v * m + i];
      // The estimate's ranks: every position that holds its value.
      const double lo = (double)(std::lower_bound(col.begin(), col.end(), q) - col.begin()) + 1;
      const double hi = (double)(std::upper_bound(col.begin(), col.end(), q) - col.begin());
      ASSERT_LE(lo, hi) << "the estimate is not an observation";
      const double want = orders[i] * N;
      const double err = want < lo ? lo - want : want > hi ? want - hi : 0;
      EXPECT_LE(err, allowed * N) << "order " << orders[i] << " variable " << v;
    }
  }
}

TEST(StreamQuantiles, RankErrorWithinEpsilonN) {
  rank_error<double>(0.01, 0.01);
  rank_error<float>(0.01f, 0.01);
  rank_error<double>(0.05, 0.05);
}

// Accuracies whose formula gives blocks of 0 or 1 still summarise the
// stream, with blocks of 2.
template <class T>
void coarse_accuracy() {
  std::vector<T> x(1000);
  for (int i = 0; i < 1000; ++i) x[i] = (T)((i * 37) % 1000);
  for (T eps : {(T)0.75, (T)0.8, (T)0.9, (T)1}) {
    Stream<T> s(1, 1000, x.data(), {(T)0.5}, eps);
    ASSERT_EQ(s.run(), 0) << eps;
    EXPECT_TRUE(s.out[0] >= 0 && s.out[0] < 1000) << eps;
    EXPECT_LE(std::fabs((double)s.out[0] - 500), 1000.0 * eps) << eps;
  }
}

TEST(StreamQuantiles, CoarseAccuracyStillMakesProgress) {
  coarse_accuracy<double>();
  coarse_accuracy<float>();
}

// The first call's mask fixes the tracked set; the dimension and accuracy
// cannot change while a summary exists.
template <class T>
void tracked_set() {
  std::vector<T> x(3 * 5);
  for (int i = 0; i < 15; ++i) x[i] = (T)i;
  const int32_t first[3] = {1, 0, 1}, only0[3] = {1, 0, 0}, with1[3] = {0, 1, 0};
  Stream<T> s(3, 5, x.data(), {1}, (T)0.1, first);
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(s.out, (std::vector<T>{4, 14, -99}));
  __qstiSSEditTask(s.task, QST_SS_PARAM_VARIABLE_MASK, with1);
  EXPECT_EQ(s.run(), QST_SS_ERR_VARIABLE_MASK);
  __qstiSSEditTask(s.task, QST_SS_PARAM_VARIABLE_MASK, only0);
  s.task.set_n(0);  // no observations: answers from the summary
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(s.out, (std::vector<T>{4, 14, -99}));
  T other = (T)0.2;
  s.task.edit(QST_SS_PARAM_STREAM_PARAMS, &other);
  EXPECT_EQ(s.run(), QST_SS_ERR_STREAM_ACCURACY);
  s.task.edit(QST_SS_PARAM_STREAM_PARAMS, &s.eps);
  s.task.set_p(4);
  EXPECT_EQ(s.run(), QST_SS_ERR_DIMENSION);
  s.task.set_p(3);
  EXPECT_EQ(s.run(), 0);
}

TEST(StreamQuantiles, FirstMaskFixesTheTrackedSet) {
  tracked_set<double>();
  tracked_set<float>();
}

// A NaN makes its variable's estimates NaN for the rest of the summary's
// life, and the other variables go on exactly as they would alone, also
// past the end of the first piece (200 observations at 0.01): the variable
// that saw the NaN is the first one, whose piece gives the room left.
template <class T>
void nan_stays_with_its_variable() {
  const int64_t n1 = 150, n2 = 100;
  std::vector<T> x(2 * (n1 + n2));
  Random rnd(23);
  for (auto &v : x) v = (T)rnd.uniform();
  x[20] = std::numeric_limits<T>::quiet_NaN();  // variable 0, first block
  auto block = [&](int64_t from, int64_t len, int64_t vars) {
    std::vector<T> b;
    for (int64_t v = 2 - vars; v < 2; ++v) b.insert(b.end(), x.begin() + v * (n1 + n2) + from, x.begin() + v * (n1 + n2) + from + len);
    return b;
  };
  const std::vector<T> orders = {(T)0.1, (T)0.5, (T)0.9};
  std::vector<T> both1 = block(0, n1, 2), both2 = block(n1, n2, 2), solo1 = block(0, n1, 1), solo2 = block(n1, n2, 1);
  Stream<T> both(2, n1, both1.data(), orders, (T)0.01), solo(1, n1, solo1.data(), orders, (T)0.01);
  ASSERT_EQ(both.run(kUpdate), 0);
  ASSERT_EQ(solo.run(kUpdate), 0);
  both.task.edit(QST_SS_PARAM_DATA, both2.data());
  both.task.set_n(n2);
  solo.task.edit(QST_SS_PARAM_DATA, solo2.data());
  solo.task.set_n(n2);
  ASSERT_EQ(both.run(), 0);
  ASSERT_EQ(solo.run(), 0);
  for (size_t i = 0; i < orders.size(); ++i) {
    EXPECT_TRUE(std::isnan(both.out[i])) << orders[i];
    EXPECT_EQ(both.out[orders.size() + i], solo.out[i]) << orders[i];
  }
  both.task.set_n(0);
  std::fill(both.out.begin(), both.out.end(), (T)-99);
  ASSERT_EQ(both.run(), 0);
  EXPECT_TRUE(std::isnan(both.out[0]));
  EXPECT_EQ(both.out[orders.size()], solo.out[0]);
}

TEST(StreamQuantiles, NaNStaysWithItsVariable) {
  nan_stays_with_its_variable<double>();
  nan_stays_with_its_variable<float>();
}

// A first call without observations makes the summary and writes nothing;
// every allocation may fail without leaking; deleting the task frees all.
template <class T>
void lifecycle() {
  const int64_t live = cvn_core_test_live_allocations();
  std::vector<T> x(2 * 3000);
  Random rnd(22);
  for (auto &v : x) v = (T)rnd.uniform();
  {
    Stream<T> s(2, 3000, x.data(), {(T)0.5}, (T)0.01);
    s.task.set_n(0);
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.out, (std::vector<T>{-99, -99}));
    EXPECT_GT(cvn_core_test_live_allocations(), live);  // the summary, released with the task
    s.task.set_n(3000);
    ASSERT_EQ(s.run(), 0);
  }
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
  for (int64_t k = 1;; ++k) {
    int32_t st;
    {
      Stream<T> s(2, 3000, x.data(), {(T)0.5}, (T)0.01);
      cvn_core_test_fail_allocation(k);
      st = s.run();
      cvn_core_test_fail_allocation(0);
      EXPECT_TRUE(st == 0 || st == QST_SS_ERR_NO_MEMORY) << k;
    }
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << k;
    if (st == 0) break;
    ASSERT_LT(k, 200);
  }
}

TEST(StreamQuantiles, SummaryLivesAndDiesWithItsTask) {
  lifecycle<double>();
  lifecycle<float>();
}

}  // namespace
}  // namespace cvn::test::stats
