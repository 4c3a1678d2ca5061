// Host memory: aligned blocks, with a failure-injection hook and a live-block
// count so that tests can drive every out-of-memory path and check for leaks.
#include "cvn_core.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int64_t> fail_countdown{0};  // 0: no injection
std::atomic<int64_t> live_blocks{0};

bool injected_failure() {
  int64_t n = fail_countdown.load(std::memory_order_relaxed);
  while (n > 0) {
    if (fail_countdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 1;
  }
  return false;
}
}  // namespace

extern "C" void *cvn_serv_allocate(size_t bytes, int alignment) {
  if (injected_failure()) return nullptr;
  size_t align = alignment < (int)sizeof(void *) ? sizeof(void *) : (size_t)alignment;
  if (align & (align - 1)) return nullptr;
  void *p = nullptr;
  if (posix_memalign(&p, align, bytes ? bytes : 1) != 0) return nullptr;
  live_blocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

extern "C" void cvn_serv_deallocate(void *block) {
  if (!block) return;
  live_blocks.fetch_sub(1, std::memory_order_relaxed);
  free(block);
}

extern "C" void cvn_core_test_fail_allocation(int64_t n) {
  fail_countdown.store(n < 0 ? 0 : n, std::memory_order_relaxed);
}

extern "C" int64_t cvn_core_test_live_allocations(void) {
  return live_blocks.load(std::memory_order_relaxed);
}
