// How many threads Basic asks for, and that the threading table it is given
// is the one it uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

// A threading table that allows 8 threads, records the count of every
// parallel run and runs the workers one after the other.
int64_t lastRun = 0;
int64_t runs = 0;
const CvnThreadServices kRecording = {
    nullptr,
    nullptr,
    nullptr,
    [](int64_t threads, void *context, CvnThreadWorker worker, int64_t) -> int64_t {
      lastRun = threads;
      ++runs;
      for (int64_t t = 0; t < threads; ++t) worker(t, t, threads, context);
      return 0;
    },
    []() -> int64_t { return 8; },
};

TEST(BasicThreads, OnePerBlockOfWorkAndOfObservations) {
  // min(M, n p >> 14, n >> 4), at least 1.
  const struct {
    int64_t p, n, threads;
  } cases[] = {{3, 100, 1}, {10, 100000, 8}, {1000, 20, 1}, {32, 10000, 8}, {10000, 32, 2}, {1, 16384 * 3 - 1, 2},
               {1, 16384 * 3, 3}};
  for (const auto &c : cases) {
    std::vector<double> x(c.p * c.n);
    for (size_t k = 0; k < x.size(); ++k) x[k] = (double)(k % 13);
    Task<double> task(c.p, c.n, QST_SS_LAYOUT_BY_VARIABLE, x.data());
    std::vector<double> mean(c.p), serial(c.p);
    task.edit(QST_SS_PARAM_MEAN, serial.data());
    ASSERT_EQ(_qstdSSBasic(task, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, nullptr), 0);
    task.edit(QST_SS_PARAM_MEAN, mean.data());
    runs = 0;
    ASSERT_EQ(_qstdSSBasic(task, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, &kRecording), 0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(lastRun, c.threads) << c.p << " x " << c.n;
    for (int64_t i = 0; i < c.p; ++i) EXPECT_NEAR(mean[i], serial[i], 1e-14 * 13) << i;
  }
}


// Two runs that differ only in rounding agree to a tenth of the tolerance
// against the reference in double, a quarter in float (where every call
// rounds what the caller's arrays carry to the next).
template <class T>
double agreement(int64_t method) {
  return tolerance_for<T>(method) / (sizeof(T) == 8 ? 10 : 4);
}

// Run a agrees with run b of the data set d (whose reference gives the
// natural sizes).
template <class T>
void expect_agreement(const Run<T> &a, const Run<T> &b, const DataSet &d, uint64_t mask,
                      int64_t method, const std::string &what) {
  ASSERT_EQ(a.status, 0) << a.what;
  ASSERT_EQ(b.status, 0) << b.what;
  const Reference &r = reference<T>(d, 0, d.n, b.center);
  EXPECT_EQ(compare(a.out, r, mask, method, a.selected, agreement<T>(method), a.what + what, &b.out), 0);
  EXPECT_NEAR(a.out.sumOfWeights[0], b.out.sumOfWeights[0], 1e-6 * r.W);
}

// One thread and eight give the same estimates up to rounding, for every
// method, data layout and weighting, in one call and in portions.
template <class T>
void one_and_many_threads(const OracleParam &q) {
  const DataSet &d = oracle_data(q.weighted);
  const uint64_t mask = kAllBasic & ~QST_SS_EST_CORRELATION;
  for (const std::vector<int64_t> &portions : {std::vector<int64_t>{d.n}, oracle_portions()}) {
    Case one = case_of(q, 1), many = case_of(q, 8);
    one.totals = many.totals = true;
    expect_agreement(run_calls<T>(exported<T>(), one, mask, d, portions),
                     run_calls<T>(exported<T>(), many, mask, d, portions), d, mask, q.method,
                     " against 8 threads");
  }
}

class Threads : public testing::TestWithParam<OracleParam> {};

TEST_P(Threads, OneAndManyAgree) {
  one_and_many_threads<double>(GetParam());
  one_and_many_threads<float>(GetParam());
}

// Observations of weight zero holding infinities and NaN, at the start of
// the data, at the start of a thread's block and inside blocks: they add
// nothing, on any number of threads, so the estimates are those of the
// data without them.
template <class T>
void zero_weights_with_infinities(const OracleParam &q) {
  const DataSet &clean = oracle_data(true);
  DataSet dirty = clean;
  const int64_t n = clean.n, blocks = 8, at[] = {0, n / blocks, 2 * (n / blocks), 1001, 15003};
  const double bad[3] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()};
  for (int64_t j : at) {
    dirty.w[j] = 0;
    for (int64_t i = 0; i < dirty.p; ++i) dirty.x[i * n + j] = bad[(i + j) % 3];
  }
  auto dropped = [&](int64_t j) { return std::find(std::begin(at), std::end(at), j) != std::end(at); };
  DataSet without = clean;
  without.n = n - (int64_t)std::size(at);
  without.x.assign(clean.p * without.n, 0);
  without.w.clear();
  for (int64_t j = 0, k = 0; j < n; ++j) {
    if (dropped(j)) continue;
    for (int64_t i = 0; i < clean.p; ++i) without.x[i * without.n + k] = clean.x[i * n + j];
    without.w.push_back(clean.w[j]);
    ++k;
  }
  const uint64_t mask = kAllBasic & ~QST_SS_EST_CORRELATION;
  for (int64_t threads : {1, 8}) {
    Case c = case_of(q, threads);
    c.weighted = true;
    // The given mean: the mean of the data without them, in both runs.
    c.meanOf = &without;
    c.totals = true;
    expect_agreement(run_calls<T>(exported<T>(), c, mask, dirty, {n}),
                     run_calls<T>(exported<T>(), c, mask, without, {without.n}), without, mask,
                     q.method, " with infinities of weight 0");
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, Threads, testing::ValuesIn(oracle_params()), oracle_param_name);

// Weighted configurations only.
class ThreadsZeroWeights : public testing::TestWithParam<OracleParam> {};

TEST_P(ThreadsZeroWeights, AddNothingOnAnyThreadCount) {
  zero_weights_with_infinities<double>(GetParam());
  zero_weights_with_infinities<float>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Methods, ThreadsZeroWeights, testing::ValuesIn(oracle_params(true)),
                         oracle_param_name);

}  // namespace
}  // namespace cvn::test::stats
