// Test helpers over the host's hooks: message capture, allocation-failure
// injection, exit interception.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cvn_core.h"

namespace cvn::test {

struct Message {
  int number;
  int count;
  std::string text;
};

// Captures the host's messages while alive.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;
  std::vector<Message> take();  // the messages so far, cleared
  std::vector<int> numbers();   // their numbers, not cleared

 private:
  static void hook(int number, int count, const char *text, void *self);
  std::vector<Message> messages_;
};

// Makes the n-th allocation from now fail while alive.
class FailAllocation {
 public:
  explicit FailAllocation(int64_t n) { cvn_core_test_fail_allocation(n); }
  ~FailAllocation() { cvn_core_test_fail_allocation(0); }
};

// Refuses the host's BLAS and LAPACK calls an OpenBLAS buffer while alive,
// as when OpenBLAS has none and the address space no room for one.
class RefuseBlasBuffers {
 public:
  RefuseBlasBuffers() { cvn_core_test_refuse_blas_buffers(1); }
  ~RefuseBlasBuffers() { cvn_core_test_refuse_blas_buffers(0); }
  RefuseBlasBuffers(const RefuseBlasBuffers &) = delete;
  RefuseBlasBuffers &operator=(const RefuseBlasBuffers &) = delete;
};

// Runs `step` with the k-th allocation failing for k = 1, 2, ... until a run
// makes no allocation fail (the run that succeeds).  Before each run
// `setup()` prepares, without failures, what the run gets: `step(context)`
// returns true when the run succeeded; the count of failing runs is
// returned.
template <typename Setup, typename Step>
int for_each_allocation_failure_after(Setup setup, Step step, int limit = 1000) {
  for (int k = 1; k <= limit; ++k) {
    auto context = setup();
    bool ok;
    {
      FailAllocation fail(k);
      ok = step(context);
    }
    if (ok) return k - 1;
  }
  return -1;
}

// The same without a set-up: `step(k)` for the run in which the k-th
// allocation fails.
template <typename Step>
int for_each_allocation_failure(Step step, int limit = 1000) {
  int k = 0;
  return for_each_allocation_failure_after([&k] { return ++k; }, step, limit);
}

// The host's thread limit is n while alive, the default again after.
class ThreadLimit {
 public:
  explicit ThreadLimit(int64_t n) { cvn_core_set_max_threads(n); }
  ~ThreadLimit() { cvn_core_set_max_threads(0); }
};

// cvn_serv_load_thread_fun finds nothing while alive for the names of mask
// (cvn_core_test_fail_thread_lookup).
class FailThreadLookup {
 public:
  static constexpr int kLimit = 1, kThreaderFor = 2;
  explicit FailThreadLookup(int mask) { cvn_core_test_fail_thread_lookup(mask); }
  ~FailThreadLookup() { cvn_core_test_fail_thread_lookup(0); }
};

// Records every call of the host's tridiagonal solvers while alive; the calls
// whose 1-based number is listed in `failing` report the info `failure`.
class SolverRecorder {
 public:
  struct Call {
    char routine;  // 'f' factor, 's' solve with the factors, 'b' both
    int64_t n, nrhs;
    bool operator==(const Call &) const = default;
  };
  explicit SolverRecorder(std::vector<int64_t> failing = {}, int64_t failure = 3);
  ~SolverRecorder();
  SolverRecorder(const SolverRecorder &) = delete;
  SolverRecorder &operator=(const SolverRecorder &) = delete;
  std::vector<Call> calls();

 private:
  static int64_t watch(const CvnTridiagonalCall *call, void *self);
  std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<int64_t> failing_;
  int64_t failure_;
};

// Records every call of the host's BLAS and LAPACK routines while alive: the
// routine's name and the thread count OpenBLAS gave it.
class BlasRecorder {
 public:
  struct Call {
    std::string routine;
    int blas_threads;
    bool operator==(const Call &) const = default;
  };
  BlasRecorder();
  ~BlasRecorder();
  BlasRecorder(const BlasRecorder &) = delete;
  BlasRecorder &operator=(const BlasRecorder &) = delete;
  std::vector<Call> calls();

 private:
  static void watch(const char *routine, int blas_threads, void *self);
  std::mutex mutex_;
  std::vector<Call> calls_;
};

// CPUID leaf 1 ECX bits of the features the random-number service tests for.
constexpr uint32_t kCpuAesNi = 1u << 25;
constexpr uint32_t kCpuRdrand = 1u << 30;

// The kernel library sees the processor without the given features while
// alive.
class HideCpuFeatures {
 public:
  explicit HideCpuFeatures(uint32_t ecx_bits) { cvn_core_test_hide_cpu_features(ecx_bits); }
  ~HideCpuFeatures() { cvn_core_test_hide_cpu_features(0); }
};

// The next `attempts` RDRAND attempts fail while alive.
class FailRdrand {
 public:
  explicit FailRdrand(int64_t attempts) { cvn_core_test_fail_rdrand(attempts); }
  ~FailRdrand() { cvn_core_test_fail_rdrand(0); }
};

// Successful RDRAND attempts deliver these values, in order, while alive.
class InjectRdrand {
 public:
  explicit InjectRdrand(const std::vector<uint64_t> &values) {
    cvn_core_test_inject_rdrand(values.data(), int64_t(values.size()));
  }
  ~InjectRdrand() { cvn_core_test_inject_rdrand(nullptr, 0); }
};

// cvn_serv_exit records instead of exiting while alive.
class InterceptExit {
 public:
  InterceptExit() { cvn_core_test_intercept_exit(1); }
  ~InterceptExit() { cvn_core_test_intercept_exit(0); }
  int last_code() const { return cvn_core_test_last_exit_code(); }
};

}  // namespace cvn::test
