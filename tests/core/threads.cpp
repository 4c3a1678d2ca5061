// The host's threading services: every item once, thread indexes unique among
// running workers and below the thread count, nested calls, locked regions.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cvn_core.h"
#include "support/child.h"
#include "support/host_hooks.h"

namespace {

struct ForContext {
  int64_t threads;
  std::vector<std::atomic<int>> hits;
  std::vector<std::atomic<int>> busy;  // per thread index: workers running now
  std::atomic<int> bad_index{0};
  std::atomic<int> overlap{0};
  explicit ForContext(int64_t count, int64_t t) : threads(t), hits(count), busy(t + 1) {}
};

int64_t for_worker(int64_t item, int64_t thread, int64_t threads, void *ctx) {
  auto *c = static_cast<ForContext *>(ctx);
  if (thread < 0 || thread >= c->threads || threads != c->threads) {
    c->bad_index++;
    return 0;
  }
  if (c->busy[thread].fetch_add(1) != 0) c->overlap++;
  c->hits[item]++;
  for (int spin = 0; spin < 200; ++spin) __builtin_ia32_pause();
  c->busy[thread].fetch_sub(1);
  return 0;
}

class ThreadServices : public testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override { cvn_core_set_max_threads(GetParam()); }
  void TearDown() override { cvn_core_set_max_threads(0); }
  const CvnThreadServices &ts = *cvn_core_thread_services();
};

TEST_P(ThreadServices, ParallelForRunsEveryItemOnceWithUniqueThreadIndexes) {
  const int64_t count = 5000, threads = ts.maxThreads();
  EXPECT_EQ(threads, GetParam());
  ForContext c(count, threads);
  ts.parallelFor(count, threads, &c, for_worker);
  for (int64_t i = 0; i < count; ++i) ASSERT_EQ(c.hits[i].load(), 1) << i;
  EXPECT_EQ(c.bad_index.load(), 0);
  EXPECT_EQ(c.overlap.load(), 0);
}

TEST_P(ThreadServices, ConcurrentCallersEachGetTheirOwnIndexes) {
  const int64_t threads = ts.maxThreads();
  std::vector<std::thread> callers;
  std::vector<std::unique_ptr<ForContext>> contexts;
  for (int k = 0; k < 4; ++k) contexts.push_back(std::make_unique<ForContext>(2000, threads));
  for (int k = 0; k < 4; ++k)
    callers.emplace_back([&, k] { ts.parallelFor(2000, threads, contexts[k].get(), for_worker); });
  for (auto &t : callers) t.join();
  for (auto &c : contexts) {
    for (auto &h : c->hits) ASSERT_EQ(h.load(), 1);
    EXPECT_EQ(c->bad_index.load(), 0);
    EXPECT_EQ(c->overlap.load(), 0);
  }
}

struct RunContext {
  int64_t threads;
  std::vector<std::atomic<int>> seen;
  std::atomic<int> bad{0};
  explicit RunContext(int64_t t) : threads(t), seen(t) {}
};

TEST_P(ThreadServices, ParallelRunCallsEachThreadIndexOnceWithItTwice) {
  const int64_t threads = 7;
  RunContext c(threads);
  ts.parallelRun(
      threads, &c,
      [](int64_t t, int64_t t2, int64_t n, void *ctx) -> int64_t {
        auto *c = static_cast<RunContext *>(ctx);
        if (t != t2 || n != c->threads || t < 0 || t >= n) c->bad++;
        else c->seen[t]++;
        return 0;
      },
      0);
  for (auto &s : c.seen) EXPECT_EQ(s.load(), 1);
  EXPECT_EQ(c.bad.load(), 0);
}

struct NestedContext {
  std::atomic<int64_t> total{0};
};

TEST_P(ThreadServices, NestedCallsComplete) {
  NestedContext c;
  ts.parallelFor(16, ts.maxThreads(), &c, [](int64_t, int64_t, int64_t, void *ctx) -> int64_t {
    const CvnThreadServices &inner = *cvn_core_thread_services();
    inner.parallelFor(10, inner.maxThreads(), ctx,
                      [](int64_t, int64_t thread, int64_t threads, void *ctx) -> int64_t {
                        if (thread >= 0 && thread < threads)
                          static_cast<NestedContext *>(ctx)->total++;
                        return 0;
                      });
    return 0;
  });
  EXPECT_EQ(c.total.load(), 160);
}

struct LockedContext {
  int64_t sum = 0;  // guarded by runLocked only
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
  std::atomic<int> bad_handle{0};
  const CvnThreadServices *ts;
};

TEST_P(ThreadServices, RunLockedIsExclusive) {
  LockedContext c;
  c.ts = &ts;
  ts.parallelForLocked(3000, ts.maxThreads(), &c,
                       [](int64_t item, int64_t thread, void *handle, void *ctx) -> int64_t {
                         auto *c = static_cast<LockedContext *>(ctx);
                         if (!handle) c->bad_handle++;
                         c->ts->runLocked(item, thread, handle, ctx,
                                          [](int64_t item, int64_t, void *, void *ctx) -> int64_t {
                                            auto *c = static_cast<LockedContext *>(ctx);
                                            if (c->inside.fetch_add(1) != 0) c->overlap++;
                                            c->sum += item;
                                            c->inside.fetch_sub(1);
                                            return 0;
                                          });
                         return 0;
                       });
  EXPECT_EQ(c.sum, 3000 * 2999 / 2);
  EXPECT_EQ(c.overlap.load(), 0);
  EXPECT_EQ(c.bad_handle.load(), 0);
}

TEST_P(ThreadServices, QuasiRandomThreaderByName) {
  auto limit = reinterpret_cast<int32_t (*)(void)>(
      cvn_serv_load_thread_fun("cvn_qst_serv_threader_get_num_threads_limit"));
  auto threader = reinterpret_cast<int64_t (*)(int32_t, int64_t, void *, CvnQstThreaderBody)>(
      cvn_serv_load_thread_fun("cvn_qst_serv_threader_for"));
  ASSERT_TRUE(limit && threader);
  EXPECT_EQ(limit(), GetParam());
  EXPECT_EQ(cvn_serv_load_thread_fun("something_else"), nullptr);
  std::vector<std::atomic<int>> hits(100);
  threader(100, 0, &hits, [](int64_t task, int64_t, int64_t, void *ctx) {
    (*static_cast<std::vector<std::atomic<int>> *>(ctx))[task]++;
  });
  for (auto &h : hits) EXPECT_EQ(h.load(), 1);
}

// The test seam: each name can be made to find nothing, and every look-up
// is counted.
TEST(ThreadLookupSeam, FailsTheNamesAskedAndCountsLookUps) {
  const char *const names[2] = {"cvn_qst_serv_threader_get_num_threads_limit", "cvn_qst_serv_threader_for"};
  for (int mask = 0; mask < 4; ++mask) {
    cvn_core_test_fail_thread_lookup(mask);
    const int64_t before = cvn_core_test_thread_lookups();
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(cvn_serv_load_thread_fun(names[i]) == nullptr, (mask >> i & 1) != 0) << mask << " " << i;
    EXPECT_EQ(cvn_core_test_thread_lookups() - before, 2);
  }
  cvn_core_test_fail_thread_lookup(0);
}

// The threads that ran a call's items.
struct ThreadsSeen {
  std::mutex mutex;
  std::set<std::thread::id> ids;
  std::vector<std::atomic<int>> hits;
  explicit ThreadsSeen(int64_t count) : hits(count) {}
};

int64_t note_thread(int64_t item, int64_t, int64_t, void *ctx) {
  auto *c = static_cast<ThreadsSeen *>(ctx);
  c->hits[item]++;
  for (int spin = 0; spin < 2000; ++spin) __builtin_ia32_pause();
  std::lock_guard<std::mutex> lock(c->mutex);
  c->ids.insert(std::this_thread::get_id());
  return 0;
}

// A child of fork, which has none of the parent's pool threads, runs every
// item of a parallel call, on the threads it can start (on its own thread
// alone when it can start none) and without waiting for any other.
TEST(ThreadServicesAfterFork, ChildRunsEveryItemOnTheThreadsItCanStart) {
  const cvn::test::ThreadLimit eight(8);
  const CvnThreadServices &ts = *cvn_core_thread_services();
  ThreadsSeen parent(4000);
  ts.parallelFor(4000, 8, &parent, note_thread);  // the parent's pool has threads now
  struct Starts {
    int64_t failFrom;  // cvn_core_test_fail_thread_start
    size_t most;       // threads that may run the items
  } const starts[] = {{0, 8}, {1, 1}, {3, 3}};
  for (const Starts &s : starts)
    cvn::test::in_child(
        [&] {
          cvn_core_test_fail_thread_start(s.failFrom);
          for (int call = 0; call < 2; ++call) {
            ThreadsSeen c(4000);
            ts.parallelFor(4000, 8, &c, note_thread);
            for (auto &h : c.hits) ASSERT_EQ(h.load(), 1) << s.failFrom;
            EXPECT_LE(c.ids.size(), s.most) << s.failFrom;
            if (s.most == 1) EXPECT_EQ(*c.ids.begin(), std::this_thread::get_id());
          }
        },
        60);
}

// Items that hold their threads until released, once all of them run.
struct HeldItems {
  int64_t count;
  std::atomic<int64_t> running{0};
  std::atomic<bool> released{false};
};

int64_t hold_until_released(int64_t, int64_t, int64_t, void *ctx) {
  auto *c = static_cast<HeldItems *>(ctx);
  c->running++;
  while (!c->released.load()) std::this_thread::yield();
  return 0;
}

// A call whose helpers are all running another caller's job runs its items
// on its own thread and returns while they are still busy: it waits for no
// helper that has not joined it.  In a child, whose pool is its own: one
// pool thread, held by the first job until the second call has returned.
TEST(ThreadServicesBusyPool, ACallDoesNotWaitForHelpersThatHaveNotJoined) {
  cvn::test::in_child(
      [&] {
        const cvn::test::ThreadLimit two(2);
        const CvnThreadServices &ts = *cvn_core_thread_services();
        HeldItems held{2};
        std::thread first([&] { ts.parallelFor(held.count, 2, &held, hold_until_released); });
        while (held.running.load() < held.count) std::this_thread::yield();
        ThreadsSeen c(1000);
        ts.parallelFor(1000, 2, &c, note_thread);
        held.released.store(true);
        first.join();
        for (auto &h : c.hits) ASSERT_EQ(h.load(), 1);
        ASSERT_EQ(c.ids.size(), 1u);
        EXPECT_EQ(*c.ids.begin(), std::this_thread::get_id());
      },
      60);
}

INSTANTIATE_TEST_SUITE_P(OneAndMany, ThreadServices, testing::Values(1, 8));

}  // namespace
