// The host's small services: memory with its failure hook, messages with
// their capture, locks, environment, checked copy, exit interception.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "cvn_core.h"
#include "support/child.h"
#include "support/host_hooks.h"

namespace {

using cvn::test::FailAllocation;
using cvn::test::MessageCapture;

const size_t mb = size_t(1) << 20;

// Small blocks and mapped ones (from 1 MiB), at the alignment the library
// asks for and at others, each usable to its last byte.
TEST(Memory, BlocksAreAlignedUsableAndCounted) {
  const int64_t live = cvn_core_test_live_allocations();
  std::vector<void *> blocks;
  for (int alignment : {128, 8, 64, 8192})
    for (size_t bytes : {size_t(0), size_t(1), size_t(7), size_t(128), size_t(1000), size_t(65536), mb - 1, mb,
                         3 * mb + 5}) {
      void *p = cvn_serv_allocate(bytes, alignment);
      ASSERT_NE(p, nullptr) << bytes << " " << alignment;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << bytes << " " << alignment;
      std::memset(p, 0xA5, bytes);
      blocks.push_back(p);
    }
  EXPECT_EQ(cvn_core_test_live_allocations(), live + (int64_t)blocks.size());
  EXPECT_EQ(cvn_serv_allocate(16, 96), nullptr);  // not a power of two
  for (void *p : blocks) cvn_serv_deallocate(p);
  cvn_serv_deallocate(nullptr);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

// Blocks taken on one thread and released on another, by threads that come
// and go: the count is exact while they are out and after.
TEST(Memory, TheCountIsExactAcrossThreads) {
  const int64_t live = cvn_core_test_live_allocations();
  constexpr int kThreads = 8, kBlocks = 500;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::vector<void *>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kBlocks; ++i)
          made[t].push_back(cvn_serv_allocate(i % 100 == 0 ? 2 * mb : size_t(16 + 8 * i), 128));
      });
    for (auto &th : threads) th.join();
    int64_t out = 0;
    for (auto &m : made)
      for (void *p : m) out += p != nullptr;
    EXPECT_EQ(out, kThreads * kBlocks);
    EXPECT_EQ(cvn_core_test_live_allocations(), live + out);
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (void *p : made[(t + 1) % kThreads]) cvn_serv_deallocate(p);
      });
    for (auto &th : threads) th.join();
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << round;
  }
}

bool mapped(const void *p) {
  const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  unsigned char resident;
  return mincore(reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(p) & ~(page - 1)), page, &resident) == 0;
}

// A large block goes back to the system when it is released, on whichever
// thread: of two released one after the other, the first is unmapped and
// the second kept.  (The C library, once a block of 3 MiB has gone back
// through it, serves blocks of that size and below from the arena of the
// thread that takes them and keeps them there when they are released.)
TEST(Memory, LargeBlocksGoBackToTheSystemFromAnyThread) {
  void *a = nullptr, *b = nullptr;
  std::thread([&] {
    cvn_serv_deallocate(cvn_serv_allocate(3 * mb, 128));
    a = cvn_serv_allocate(2 * mb, 128);
    b = cvn_serv_allocate(2 * mb, 128);
  }).join();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::memset(a, 1, 2 * mb), std::memset(b, 2, 2 * mb);
  std::thread([&] {
    cvn_serv_deallocate(a);
    cvn_serv_deallocate(b);
  }).join();
  EXPECT_FALSE(mapped(a));
  EXPECT_TRUE(mapped(b));
  void *c = cvn_serv_allocate(2 * mb, 128);  // the kept block
  EXPECT_EQ(c, b);
  cvn_serv_deallocate(c);
}

// Only a block of up to 64 MiB is kept: a larger one goes back to the system
// even when it is the last released.
TEST(Memory, OnlyBlocksUpTo64MiBAreKept) {
  for (const size_t bytes : {64 * mb, 64 * mb + 1, 300 * mb}) {
    void *block = cvn_serv_allocate(bytes, 128);
    ASSERT_NE(block, nullptr);
    cvn_serv_deallocate(block);
    EXPECT_EQ(mapped(block), bytes <= 64 * mb) << bytes;
  }
  cvn_serv_deallocate(cvn_serv_allocate(2 * mb, 128));  // keeps a small block again
}

// A child of fork allocates and releases at once, though the parent's
// threads were allocating and releasing when it forked.
TEST(Memory, ChildOfForkAllocatesWhileParentThreadsDid) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int t = 0; t < 4; ++t)
    busy.emplace_back([&, t] {
      while (!stop.load(std::memory_order_relaxed)) {
        void *small = cvn_serv_allocate(size_t(64 + t), 128);
        void *large = cvn_serv_allocate((4 + t) * mb, 128);
        cvn_serv_deallocate(large);
        cvn_serv_deallocate(small);
      }
    });
  for (int k = 0; k < 20; ++k)
    cvn::test::in_child(
        [] {
          const int64_t live = cvn_core_test_live_allocations();
          void *small = cvn_serv_allocate(100, 128), *large = cvn_serv_allocate(5 * mb, 128);
          ASSERT_NE(small, nullptr);
          ASSERT_NE(large, nullptr);
          EXPECT_EQ(cvn_core_test_live_allocations(), live + 2);
          cvn_serv_deallocate(large);
          cvn_serv_deallocate(small);
          EXPECT_EQ(cvn_core_test_live_allocations(), live);
        },
        60);
  stop.store(true);
  for (auto &th : busy) th.join();
}

TEST(Memory, TheNthAllocationFails) {
  FailAllocation fail(3);
  void *a = cvn_serv_allocate(16, 128);
  void *b = cvn_serv_allocate(16, 128);
  void *c = cvn_serv_allocate(16, 128);
  void *d = cvn_serv_allocate(16, 128);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  for (void *p : {a, b, d}) cvn_serv_deallocate(p);
}

// The large block released last serves the next request of at least half
// its size, once; an injected failure comes first; every block is counted
// while it is out.
TEST(Memory, TheLastLargeBlockIsKept) {
  const int64_t live = cvn_core_test_live_allocations();
  void *a = cvn_serv_allocate(8 * mb, 128);
  ASSERT_NE(a, nullptr);
  cvn_serv_deallocate(a);
  void *b = cvn_serv_allocate(6 * mb, 128);  // the kept block
  void *c = cvn_serv_allocate(6 * mb, 128);  // nothing kept while b is out
  EXPECT_EQ(b, a);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, b);
  EXPECT_EQ(cvn_core_test_live_allocations(), live + 2);
  std::memset(b, 1, 6 * mb), std::memset(c, 2, 6 * mb);
  cvn_serv_deallocate(b);
  cvn_serv_deallocate(c);  // kept, b released
  void *big = cvn_serv_allocate(13 * mb, 128);  // more than c holds
  EXPECT_NE(big, c);
  {
    FailAllocation fail(1);
    EXPECT_EQ(cvn_serv_allocate(6 * mb, 128), nullptr);
  }
  void *d = cvn_serv_allocate(4 * mb, 128);
  EXPECT_EQ(d, c);
  cvn_serv_deallocate(d);
  cvn_serv_deallocate(big);  // kept, d released
  void *e = cvn_serv_allocate(5 * mb, 128);  // less than half of it
  EXPECT_NE(e, big);
  cvn_serv_deallocate(e);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

// The byte count takes the sizes asked for (a kept block serves a smaller
// request), only of blocks handed out while it runs, and its peak restarts
// at the bytes in use.
TEST(Memory, TheByteCountFollowsTheBlocksItSaw) {
  void *before = cvn_serv_allocate(100, 128);
  cvn_core_test_count_bytes(1);
  void *a = cvn_serv_allocate(1000, 128);
  void *big = cvn_serv_allocate(8 * mb, 128);
  EXPECT_EQ(cvn_core_test_bytes_in_use(), (int64_t)(1000 + 8 * mb));
  cvn_serv_deallocate(big);  // kept
  cvn_serv_deallocate(before);
  void *reused = cvn_serv_allocate(5 * mb, 128);
  EXPECT_EQ(reused, big);
  EXPECT_EQ(cvn_core_test_bytes_in_use(), (int64_t)(1000 + 5 * mb));
  EXPECT_EQ(cvn_core_test_peak_bytes(), (int64_t)(1000 + 8 * mb));
  cvn_core_test_count_bytes(1);
  EXPECT_EQ(cvn_core_test_peak_bytes(), (int64_t)(1000 + 5 * mb));
  cvn_serv_deallocate(reused);
  cvn_serv_deallocate(a);
  EXPECT_EQ(cvn_core_test_bytes_in_use(), 0);
  cvn_core_test_count_bytes(0);
  void *after = cvn_serv_allocate(64, 128);
  EXPECT_EQ(cvn_core_test_bytes_in_use(), 0);
  EXPECT_EQ(cvn_core_test_peak_bytes(), 0);
  cvn_serv_deallocate(after);
}

TEST(Messages, CapturedWithTheirArguments) {
  MessageCapture capture;
  cvn_serv_print(1, 750, 1, "vsAcos");
  cvn_serv_print(1, 755, 2, 3, 1.5);
  cvn_serv_print(1, 748, 2, "vdLn", -7);
  cvn_serv_print(1, 773, 0);
  auto m = capture.take();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].number, 750);
  EXPECT_NE(m[0].text.find("vsAcos"), std::string::npos);
  EXPECT_EQ(m[1].number, 755);
  EXPECT_NE(m[1].text.find("element 3"), std::string::npos);
  EXPECT_NE(m[1].text.find("1.5"), std::string::npos);
  EXPECT_NE(m[2].text.find("vdLn"), std::string::npos);
  EXPECT_NE(m[2].text.find("-7"), std::string::npos);
  EXPECT_EQ(m[3].number, 773);
  EXPECT_EQ(m[3].count, 0);
}

TEST(Messages, EveryCatalogueNumberHasItsOwnText) {
  MessageCapture capture;
  for (int n = 748; n <= 754; ++n) cvn_serv_print(1, n, n == 748 ? 2 : 1, "f", 0);
  for (int n = 755; n <= 766; ++n) cvn_serv_print(1, n, 2, 1, 2.0);
  for (const auto &m : capture.take())
    EXPECT_EQ(m.text.find("cvn_core: message"), std::string::npos) << m.number;
}

TEST(Locks, MutualExclusionUnderContention) {
  volatile int32_t word = 0;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        cvn_serv_lock(&word);
        counter = counter + 1;
        cvn_serv_unlock(&word);
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(counter, 160000);
  EXPECT_EQ(word, 0);
}

TEST(Environment, CopiesWithTerminatorAndLength) {
  setenv("CVN_TEST_VALUE", "XEL_EP,XEL_ERRMODE_ERRNO", 1);
  char buf[256];
  EXPECT_EQ(cvn_serv_getenv("CVN_TEST_VALUE", buf, 256), 24);
  EXPECT_STREQ(buf, "XEL_EP,XEL_ERRMODE_ERRNO");
  char small[8];
  EXPECT_EQ(cvn_serv_getenv("CVN_TEST_VALUE", small, 8), 7);
  EXPECT_STREQ(small, "XEL_EP,");
  unsetenv("CVN_TEST_VALUE");
  EXPECT_EQ(cvn_serv_getenv("CVN_TEST_VALUE", buf, 256), 0);
}

TEST(CheckedCopy, RefusesWhatDoesNotFit) {
  char dest[4] = {1, 2, 3, 4};
  const char src[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(cvn_serv_memcpy_s(dest, 4, src, 3), 0);
  EXPECT_EQ(dest[2], 9);
  EXPECT_EQ(cvn_serv_memcpy_s(dest, 4, src, 6), ERANGE);
  EXPECT_EQ(dest[0], 0);
  EXPECT_EQ(cvn_serv_memcpy_s(nullptr, 4, src, 2), EINVAL);
}

TEST(Exit, InterceptedForTests) {
  cvn::test::InterceptExit intercept;
  cvn_serv_exit(3);
  EXPECT_EQ(intercept.last_code(), 3);
}

TEST(Loader, ForcedBuildIsLoadedAndResolved) {
  // The build chosen here is whatever CVN_CORE_BUILD says or the processor
  // supports; the loader test with both builds forced is tests/core/loader.cpp.
  ASSERT_EQ(cvn_core_load(), 0);
  const char *name = cvn_core_build_name();
  ASSERT_NE(name, nullptr);
  auto version = reinterpret_cast<int (*)(void)>(cvn_core_symbol("dll_cpu_version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), std::string(name) == "cvn_xel_avx2" ? 7 : 1);
  EXPECT_EQ(cvn_core_symbol("no_such_export"), nullptr);
}

}  // namespace
