// Small host services: locks, environment, exit, checked copy, processor
// test and the look-up of the threading functions.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <sched.h>

#include "cpu.h"
#include "cvn_core.h"

namespace {
std::atomic<bool> exit_intercepted{false};
std::atomic<int> last_exit_code{-1};
// Bit mask read by cvn_serv_load_thread_fun: 1 hides the thread limit function, 2 the parallel
// loop, 3 both.
std::atomic<int> failing_thread_lookups{0};
std::atomic<int64_t> thread_lookups{0};
std::atomic<uint32_t> hidden_cpu_features{0};
std::atomic<int64_t> rdrand_failures{0};
std::atomic<bool> rdrand_injecting{false};
std::mutex rdrand_mutex;
std::deque<uint64_t> rdrand_values;  // under rdrand_mutex
std::atomic<bool> cpuid_injecting{false};
std::mutex cpuid_mutex;
// Each row holds the leaf, the subleaf and the four words to answer with.
std::deque<std::array<uint32_t, 6>> cpuid_rows;  // under cpuid_mutex
}  // namespace

// The word is 0 when free and 1 when held. A thread that locks it twice waits for itself.
extern "C" void cvn_serv_lock(volatile int32_t *word) {
  for (unsigned spins = 0;; ++spins) {
    // Reset on every pass, because a failed exchange writes the value it found into it.
    int32_t expected = 0;
    if (__atomic_compare_exchange_n(word, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
      return;
    if (spins < 64)
      __builtin_ia32_pause();
    else
      sched_yield();
  }
}

extern "C" void cvn_serv_unlock(volatile int32_t *word) { __atomic_store_n(word, 0, __ATOMIC_RELEASE); }

// Returns the length copied, without the terminator. A longer value is cut: "12345" with size 4
// leaves "123" and returns 3. An unset variable returns 0 with buf untouched, an empty one returns
// 0 with buf set to an empty string.
extern "C" int cvn_serv_getenv(const char *name, char *buf, int size) {
  const char *value = name ? std::getenv(name) : nullptr;
  if (!value || !buf || size <= 0) return 0;
  size_t len = std::strlen(value);
  size_t copy = len < (size_t)size - 1 ? len : (size_t)size - 1;
  std::memcpy(buf, value, copy);
  buf[copy] = '\0';
  return (int)copy;
}

extern "C" void cvn_serv_exit(int code) {
  // While intercepted, the call returns, so code after it runs on.
  if (exit_intercepted.load()) {
    last_exit_code.store(code);
    return;
  }
  std::exit(code);
}

// Enabling clears the recorded code to -1; disabling keeps it readable.
extern "C" void cvn_core_test_intercept_exit(int enable) {
  exit_intercepted.store(enable != 0);
  if (enable) last_exit_code.store(-1);
}

extern "C" int cvn_core_test_last_exit_code(void) { return last_exit_code.load(); }

extern "C" int cvn_serv_memcpy_s(void *dest, size_t dest_size, const void *src, size_t count) {
  // Tested before the pointers, so a zero count succeeds even with null ones and leaves dest
  // unchanged.
  if (count == 0) return 0;
  if (!dest) return EINVAL;
  if (!src) {
    std::memset(dest, 0, dest_size);
    return EINVAL;
  }
  // Nothing is copied in part: 12 bytes into a dest of 8 clear all 8 and return ERANGE.
  if (count > dest_size) {
    std::memset(dest, 0, dest_size);
    return ERANGE;
  }
  // memmove, so the two ranges may overlap.
  std::memmove(dest, src, count);
  return 0;
}

extern "C" uint32_t cvn_serv_cpu_hidden_features(void) {
  return hidden_cpu_features.load(std::memory_order_relaxed);
}

extern "C" void cvn_core_test_hide_cpu_features(uint32_t ecx_bits) {
  hidden_cpu_features.store(ecx_bits, std::memory_order_relaxed);
}

// Returns -1 for an injected failure, 1 with an injected value, and 0 when nothing is injected and
// value is untouched. Failures are used up before values: after a count of 2, two calls return -1
// and the third looks at the queue.
extern "C" int cvn_serv_rdrand_test(uint64_t *value) {
  int64_t n = rdrand_failures.load(std::memory_order_relaxed);
  while (n > 0)
    if (rdrand_failures.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return -1;
  if (!rdrand_injecting.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> lock(rdrand_mutex);
  // Another thread may have taken the last value between the flag test and the lock.
  if (rdrand_values.empty()) return 0;
  *value = rdrand_values.front();
  rdrand_values.pop_front();
  if (rdrand_values.empty()) rdrand_injecting.store(false, std::memory_order_release);
  return 1;
}

extern "C" int cvn_serv_cpuid_test(uint32_t leaf, uint32_t subleaf, uint32_t out[4]) {
  if (!cpuid_injecting.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> lock(cpuid_mutex);
  if (cpuid_rows.empty()) return 0;
  // While rows are injected, a leaf without a row still returns 1, with four zeros. The first
  // matching row wins, and rows stay for later calls, unlike the random values, which are used
  // once.
  out[0] = out[1] = out[2] = out[3] = 0;
  for (const auto &row : cpuid_rows)
    if (row[0] == leaf && row[1] == subleaf) {
      std::memcpy(out, row.data() + 2, 4 * sizeof(uint32_t));
      break;
    }
  return 1;
}

// Expects 6 words per row, one row after another. The new rows replace the old, and a count of 0
// ends the injection.
extern "C" void cvn_core_test_inject_cpuid(const uint32_t *rows, int64_t count) {
  std::lock_guard<std::mutex> lock(cpuid_mutex);
  cpuid_rows.clear();
  for (int64_t i = 0; i < count; ++i) {
    std::array<uint32_t, 6> row;
    std::memcpy(row.data(), rows + 6 * i, sizeof row);
    cpuid_rows.push_back(row);
  }
  cpuid_injecting.store(!cpuid_rows.empty(), std::memory_order_release);
}

extern "C" void cvn_core_test_fail_rdrand(int64_t attempts) {
  rdrand_failures.store(attempts < 0 ? 0 : attempts, std::memory_order_relaxed);
}

extern "C" void cvn_core_test_inject_rdrand(const uint64_t *values, int64_t count) {
  std::lock_guard<std::mutex> lock(rdrand_mutex);
  rdrand_values.clear();
  for (int64_t i = 0; i < count; ++i) rdrand_values.push_back(values[i]);
  // Set under the mutex, so the flag agrees with the queue whenever the lock is free.
  rdrand_injecting.store(!rdrand_values.empty(), std::memory_order_release);
}

extern "C" int cvn_serv_cpuisqvz(void) { return cvn::core::cpu_has_vaes() ? 1 : 0; }

extern "C" int cvn_core_cpu_has_avx2_fma(void) { return cvn::core::cpu_has_avx2_fma() ? 1 : 0; }

extern "C" void *cvn_serv_load_thread_fun(const char *name) {
  // Counted before any test, so null and unknown names count as look-ups too.
  thread_lookups.fetch_add(1, std::memory_order_relaxed);
  if (!name) return nullptr;
  const int failing = failing_thread_lookups.load(std::memory_order_relaxed);
  if (std::strcmp(name, "cvn_qst_serv_threader_for") == 0)
    return failing & 2 ? nullptr : reinterpret_cast<void *>(&cvn_qst_serv_threader_for);
  if (std::strcmp(name, "cvn_qst_serv_threader_get_num_threads_limit") == 0)
    return failing & 1 ? nullptr : reinterpret_cast<void *>(&cvn_qst_serv_threader_get_num_threads_limit);
  return nullptr;
}

extern "C" void cvn_core_test_fail_thread_lookup(int mask) {
  failing_thread_lookups.store(mask, std::memory_order_relaxed);
}

extern "C" int64_t cvn_core_test_thread_lookups(void) {
  return thread_lookups.load(std::memory_order_relaxed);
}
