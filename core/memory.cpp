// Host memory: aligned blocks, with a failure-injection hook and a live-block
// count so that tests can drive every out-of-memory path and check for leaks,
// and a byte count that benchmarks switch on to measure what a routine holds.
//
// The last released large block is kept for the next request it can serve:
// a construction that allocates tens of megabytes per call would otherwise
// have the system map, fault in and zero every page of its work area on
// every call (the C library maps such blocks afresh each time).  At most one
// block is kept, the one released last, and it serves a request of at least
// half its size.
#include "cvn_core.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {
std::atomic<int64_t> fail_countdown{0};  // 0: no injection
std::atomic<int64_t> live_blocks{0};

constexpr size_t kKeptMin = size_t(1) << 22;  // 4 MiB
constexpr size_t kKeptMax = size_t(1) << 30;  // 1 GiB

// The kept block: its address, size and alignment (under kept_mutex).
struct Kept {
  void *block = nullptr;
  size_t bytes = 0, align = 0;
};
std::mutex kept_mutex;
Kept kept;
// Sizes and alignments of the large blocks handed out, by address.
struct Large {
  void *block;
  size_t bytes, align;
};
constexpr int kLargeSlots = 64;
Large large[kLargeSlots];  // under kept_mutex

// The byte count: the size asked for of every block handed out while it runs,
// by address (under counted_mutex).
std::atomic<bool> counting{false};
std::mutex counted_mutex;
std::unordered_map<void *, size_t> counted;
int64_t counted_bytes = 0, counted_peak = 0;

void count_allocation(void *p, size_t bytes) {
  if (!counting.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(counted_mutex);
  if (!counting.load(std::memory_order_relaxed)) return;
  counted[p] = bytes;
  counted_bytes += (int64_t)bytes;
  counted_peak = std::max(counted_peak, counted_bytes);
}

void count_release(void *p) {
  if (!counting.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(counted_mutex);
  const auto it = counted.find(p);
  if (it == counted.end()) return;
  counted_bytes -= (int64_t)it->second;
  counted.erase(it);
}

bool injected_failure() {
  int64_t n = fail_countdown.load(std::memory_order_relaxed);
  while (n > 0) {
    if (fail_countdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 1;
  }
  return false;
}

// Remembers a large block handed out; false when no slot is free (the block
// is then released normally).
bool remember(void *p, size_t bytes, size_t align) {
  for (Large &l : large)
    if (!l.block) {
      l = {p, bytes, align};
      return true;
    }
  return false;
}
}  // namespace

extern "C" void *cvn_serv_allocate(size_t bytes, int alignment) {
  if (injected_failure()) return nullptr;
  size_t align = alignment < (int)sizeof(void *) ? sizeof(void *) : (size_t)alignment;
  if (align & (align - 1)) return nullptr;
  const bool big = bytes >= kKeptMin && bytes <= kKeptMax;
  if (big) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    if (kept.block && kept.bytes >= bytes && kept.bytes / 2 <= bytes && kept.align % align == 0 &&
        remember(kept.block, kept.bytes, kept.align)) {
      void *p = kept.block;
      kept = {};
      live_blocks.fetch_add(1, std::memory_order_relaxed);
      count_allocation(p, bytes);
      return p;
    }
  }
  void *p = nullptr;
  if (posix_memalign(&p, align, bytes ? bytes : 1) != 0) return nullptr;
  if (big) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    remember(p, bytes, align);
  }
  live_blocks.fetch_add(1, std::memory_order_relaxed);
  count_allocation(p, bytes);
  return p;
}

extern "C" void cvn_serv_deallocate(void *block) {
  if (!block) return;
  live_blocks.fetch_sub(1, std::memory_order_relaxed);
  count_release(block);
  void *release = block;
  {
    std::lock_guard<std::mutex> lock(kept_mutex);
    for (Large &l : large)
      if (l.block == block) {
        // Keep this block, release the one kept before.
        release = kept.block;
        kept = {l.block, l.bytes, l.align};
        l = {};
        break;
      }
  }
  free(release);
}

extern "C" void cvn_core_test_fail_allocation(int64_t n) {
  fail_countdown.store(n < 0 ? 0 : n, std::memory_order_relaxed);
}

extern "C" int64_t cvn_core_test_live_allocations(void) {
  return live_blocks.load(std::memory_order_relaxed);
}

extern "C" void cvn_core_test_count_bytes(int enable) {
  std::lock_guard<std::mutex> lock(counted_mutex);
  if (!enable) {
    counting.store(false, std::memory_order_relaxed);
    counted.clear();
    counted_bytes = counted_peak = 0;
    return;
  }
  counting.store(true, std::memory_order_relaxed);
  counted_peak = counted_bytes;
}

extern "C" int64_t cvn_core_test_bytes_in_use(void) {
  std::lock_guard<std::mutex> lock(counted_mutex);
  return counted_bytes;
}

extern "C" int64_t cvn_core_test_peak_bytes(void) {
  std::lock_guard<std::mutex> lock(counted_mutex);
  return counted_peak;
}
