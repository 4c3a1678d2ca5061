// How many threads Basic asks for, and that the threading table it is given
// is the one it uses.
#include <gtest/gtest.h>

#include <vector>

#include "stats_test.h"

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
  // min(M, n p >> 13, n >> 4), at least 1.
  const struct {
    int64_t p, n, threads;
  } cases[] = {{3, 100, 1}, {10, 100000, 8}, {1000, 20, 1}, {1000, 64, 4}, {1, 8192 * 3, 3}};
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

}  // namespace
}  // namespace cvn::test::stats
