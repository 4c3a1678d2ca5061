// The host's threading services: a pool of worker threads behind the
// CvnThreadServices table.
//
// A parallel call is a job of `count` items shared by up to T participants:
// the calling thread (participant 0) and T - 1 pool threads, each of which
// takes the next participant index when it joins.  Items are handed out one
// at a time from an atomic counter, so the job finishes even when the pool
// is busy with another caller's job and no helper arrives: the caller then
// takes back the joins no helper has taken and waits only for the helpers
// that are running items of its job.  Pool threads look for the next job
// for a short while before they sleep, so that a short call hands over in
// much less than a wake-up of a sleeping thread.  A call made from
// inside a worker runs on that worker's thread.  OpenBLAS is held on one
// thread from the start of a job to its end (blas_threads.h): the job's
// items are the parallel work, and BLAS calls inside them take no threads of
// their own.
//
// Nothing here ends the process or waits for a thread that is not there: a
// pool thread that cannot be started leaves the job to the threads there
// are, and a child of fork, which has none of its parent's threads, starts
// its own pool.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <immintrin.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>
#include <vector>

#include "blas_threads.h"
#include "cvn_core.h"

namespace {

thread_local bool inside_worker = false;
std::atomic<int64_t> configured_max{0};

int64_t default_max_threads() {
  if (const char *env = std::getenv("CVN_CORE_NUM_THREADS")) {
    long v = std::strtol(env, nullptr, 10);
    if (v >= 1) return v;
  }
  // The processors online, asked once: the system answers by reading a file,
  // which would cost a short call many times its work.
  static std::atomic<int64_t> online{0};
  int64_t hw = online.load(std::memory_order_relaxed);
  if (hw == 0) {
    const unsigned count = std::thread::hardware_concurrency();
    hw = count ? (int64_t)count : 1;
    online.store(hw, std::memory_order_relaxed);
  }
  return hw;
}

int64_t max_threads() {
  int64_t n = configured_max.load(std::memory_order_relaxed);
  return n >= 1 ? n : default_max_threads();
}

struct Job {
  int64_t count = 0;
  int64_t threads = 0;  // participants allowed, index 0 is the caller
  std::atomic<int64_t> next_item{0};
  std::atomic<int64_t> next_participant{1};
  // The call to make for one item: (item, participant).
  void (*run)(Job &, int64_t item, int64_t participant) = nullptr;
  void *context = nullptr;
  void *worker = nullptr;
  void *handle = nullptr;
  // Helpers that have joined or may still join and have not finished.
  std::atomic<int64_t> helpers_pending{0};
  // In the pool's queue (under the pool's queue lock): the next job, and the
  // joins still open to helpers; a job is in the queue while joins are open.
  Job *next = nullptr;
  int64_t joins_left = 0;

  void work(int64_t participant) {
    for (;;) {
      int64_t item = next_item.fetch_add(1, std::memory_order_relaxed);
      if (item >= count) return;
      run(*this, item, participant);
    }
  }
};

// How long a pool thread looks for its next job before it sleeps, and a
// caller for the helpers of its job: short calls made one after another
// then hand over in a fraction of a microsecond instead of a wake-up of the
// system's, and an idle pool stops taking processor time this soon after
// its last job.
constexpr std::chrono::microseconds kSpin{50};

// Waits with the pause instruction until ready() or `end`; returns ready().
template <class Ready>
bool spin_until(Ready ready, std::chrono::steady_clock::time_point end) {
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      _mm_pause();
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
  }
}

// The lock of the pool's queue, held for a few instructions at a time: a
// thread that finds it taken spins, and yields after a while, instead of
// sleeping in the system, whose wake-up on a busy machine would cost a short
// call many times its work.
class QueueLock {
 public:
  void lock() {
    for (int spins = 0; taken_.exchange(true, std::memory_order_acquire);)
      while (taken_.load(std::memory_order_relaxed))
        if (++spins < 1024)
          _mm_pause();
        else
          std::this_thread::yield();
  }
  void unlock() { taken_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
};

// Thread starts a test makes fail (cvn_core_test_fail_thread_start): 0 none,
// 1 every start from now, n > 1 every start after the next n - 1.
std::atomic<int64_t> failing_starts{0};

bool start_allowed() {
  int64_t n = failing_starts.load(std::memory_order_relaxed);
  while (n > 1)
    if (failing_starts.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
  return n == 0;
}

// The queue is a list through the jobs themselves and a thread that cannot
// be started leaves the pool smaller, so that a call never fails for want
// of memory or threads: it runs with the threads there are, on its own
// thread at the least.  A caller that has run out of items withdraws the
// joins no helper has taken and waits only for the helpers that joined, so
// a busy pool costs it nothing but its own share of the work.
class Pool {
 public:
  // Runs the job with up to job.threads participants and returns when every
  // item has run.
  void execute(Job &job) {
    int64_t helpers = std::min(job.threads, job.count) - 1;
    int64_t wakeups = 0;
    if (helpers > 0) {
      std::lock_guard<QueueLock> lock(queue_lock_);
      helpers = std::min(helpers, ensure_threads(helpers));
      if (helpers > 0) {
        job.helpers_pending.store(helpers, std::memory_order_relaxed);
        job.joins_left = helpers;
        job.next = nullptr;
        (head_ ? tail_->next : head_) = &job;
        tail_ = &job;
        // Sleeping threads are woken only for the joins that the spinning
        // ones leave: every thread counted as spinning looks at the queue
        // under its lock before it can sleep.  (Waking them all at every
        // call would have them contend for the lock with this caller and
        // its helpers for nothing.)
        const int64_t open = open_joins_.fetch_add(helpers, std::memory_order_relaxed) + helpers;
        wakeups = std::clamp<int64_t>(open - spinning_.load(std::memory_order_relaxed), 0, sleeping_);
      }
    }
    for (int64_t i = 0; i < wakeups; ++i) wake_.notify_one();
    inside_worker = true;
    job.work(0);
    inside_worker = false;
    if (helpers > 0) {
      const int64_t withdrawn = withdraw(job);
      if (job.helpers_pending.fetch_sub(withdrawn, std::memory_order_acq_rel) != withdrawn) wait_for_helpers(job);
    }
  }

  // Held across fork (see below), so that the child copies a queue that no
  // thread is changing.
  void lock() { queue_lock_.lock(); }
  void unlock() { queue_lock_.unlock(); }

 private:
  // Starts threads up to `wanted` and returns how many there are (under
  // the queue's lock).
  int64_t ensure_threads(int64_t wanted) {
    while (threads_ < wanted) {
      if (!start_allowed()) break;
      try {
        std::thread([this] { loop(); }).detach();
      } catch (...) {  // std::system_error when the system has no thread to give
        break;
      }
      ++threads_;
    }
    return threads_;
  }

  // Takes the job's open joins out of the queue; returns how many there were.
  int64_t withdraw(Job &job) {
    std::lock_guard<QueueLock> lock(queue_lock_);
    const int64_t left = job.joins_left;
    if (left == 0) return 0;
    Job *before = nullptr;
    for (Job *j = head_; j != &job; j = j->next) before = j;
    (before ? before->next : head_) = job.next;
    if (tail_ == &job) tail_ = before;
    job.joins_left = 0;
    open_joins_.fetch_sub(left, std::memory_order_relaxed);
    return left;
  }

  void wait_for_helpers(Job &job) {
    auto done = [&] { return job.helpers_pending.load() == 0; };
    if (spin_until(done, std::chrono::steady_clock::now() + kSpin)) return;
    std::unique_lock<std::mutex> lock(done_mutex_);
    waiting_callers_.fetch_add(1);
    finished_.wait(lock, done);
    waiting_callers_.fetch_sub(1);
  }

  // The next job's join, taken under the queue's lock: spinning first, then
  // asleep.
  Job *next_job() {
    const auto end = std::chrono::steady_clock::now() + kSpin;
    spinning_.fetch_add(1, std::memory_order_relaxed);
    for (;;) {
      const bool seen = spin_until([&] { return open_joins_.load(std::memory_order_relaxed) > 0; }, end);
      std::unique_lock<QueueLock> lock(queue_lock_);
      if (!head_ && seen) continue;  // another thread took the last join
      spinning_.fetch_sub(1, std::memory_order_relaxed);
      if (!head_) {
        ++sleeping_;
        wake_.wait(lock, [&] { return head_ != nullptr; });
        --sleeping_;
      }
      Job *job = head_;
      open_joins_.fetch_sub(1, std::memory_order_relaxed);
      if (--job->joins_left == 0) {
        head_ = job->next;
        if (!head_) tail_ = nullptr;
      }
      return job;
    }
  }

  // The caller holds OpenBLAS on one thread (run_job) until every helper
  // that joined has finished, so a helper holds nothing of its own.
  void loop() {
    inside_worker = true;
    for (;;) {
      Job *job = next_job();
      job->work(job->next_participant.fetch_add(1, std::memory_order_relaxed));
      // The job lives in the caller's frame: this is the last access to it.
      // The sequentially consistent pair (this count and the caller's count
      // of waiting callers) lets a caller that sleeps be woken and lets a
      // caller that spins go without a lock.
      job->helpers_pending.fetch_sub(1);
      if (waiting_callers_.load() > 0) {
        { const std::lock_guard<std::mutex> lock(done_mutex_); }
        finished_.notify_all();
      }
    }
  }

  QueueLock queue_lock_;
  std::condition_variable_any wake_;
  Job *head_ = nullptr, *tail_ = nullptr;
  int64_t threads_ = 0;
  int64_t sleeping_ = 0;                // pool threads asleep on wake_, under queue_lock_
  // Pool threads looking for a job before they sleep (changed under
  // queue_lock_ but when a thread starts looking).
  std::atomic<int64_t> spinning_{0};
  std::atomic<int64_t> open_joins_{0};  // the queue's joins_left in total
  // Callers asleep until their helpers have finished.
  std::mutex done_mutex_;
  std::condition_variable finished_;
  std::atomic<int64_t> waiting_callers_{0};
};

// The pool of this process, made at its first parallel call.  A child of
// fork has none of the parent's threads: it drops the parent's pool (whose
// locks and condition may be left as the parent's threads had them) and
// makes its own at its first parallel call, as the parent did.
std::atomic<Pool *> current_pool{nullptr};

Pool *pool() {
  Pool *p = current_pool.load(std::memory_order_acquire);
  if (p) return p;
  Pool *fresh = new (std::nothrow) Pool;
  if (!fresh) return nullptr;
  if (current_pool.compare_exchange_strong(p, fresh, std::memory_order_acq_rel)) return fresh;
  delete fresh;
  return p;
}

void before_fork() {
  if (Pool *p = current_pool.load(std::memory_order_acquire)) p->lock();
  cvn::core::OneBlasThread::before_fork();
  cvn::core::buffer_gate_before_fork();
}

void after_fork_in_parent() {
  cvn::core::buffer_gate_after_fork(false);
  cvn::core::OneBlasThread::after_fork(false);
  if (Pool *p = current_pool.load(std::memory_order_acquire)) p->unlock();
}

void after_fork_in_child() {
  cvn::core::buffer_gate_after_fork(true);
  cvn::core::OneBlasThread::after_fork(true);
  current_pool.store(nullptr, std::memory_order_release);  // the parent's is left as it is
}

[[maybe_unused]] const int fork_handlers = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);

void run_job(Job &job) {
  if (job.count <= 0) return;
  const cvn::core::OneBlasThread hold;
  Pool *p = inside_worker || job.threads <= 1 ? nullptr : pool();
  if (!p) {
    // Nested, single-threaded or without a pool: every item on this thread
    // as participant 0.
    for (int64_t i = 0; i < job.count; ++i) job.run(job, i, 0);
    return;
  }
  p->execute(job);
}

int64_t thread_count(int64_t requested) {
  return std::max<int64_t>(1, std::min(requested, max_threads()));
}

// Runs `count` items on up to `threads` threads; `run` makes the call of one
// item, given the item and the participant that runs it.
int64_t run_items(int64_t count, int64_t threads, void *context, void *worker, void *handle,
                  void (*run)(Job &, int64_t item, int64_t participant)) {
  Job job;
  job.count = count;
  job.threads = thread_count(threads);
  job.context = context;
  job.worker = worker;
  job.handle = handle;
  job.run = run;
  run_job(job);
  return 0;
}

int64_t parallel_for(int64_t count, int64_t threads, void *context, CvnThreadWorker worker) {
  return run_items(count, threads, context, reinterpret_cast<void *>(worker), nullptr,
                   [](Job &j, int64_t item, int64_t participant) {
                     reinterpret_cast<CvnThreadWorker>(j.worker)(item, participant, j.threads,
                                                                 j.context);
                   });
}

int64_t parallel_for_locked(int64_t count, int64_t threads, void *context, CvnLockedWorker worker) {
  std::mutex lock;
  return run_items(count, threads, context, reinterpret_cast<void *>(worker), &lock,
                   [](Job &j, int64_t item, int64_t participant) {
                     reinterpret_cast<CvnLockedWorker>(j.worker)(item, participant, j.handle,
                                                                 j.context);
                   });
}

int64_t run_locked(int64_t item, int64_t thread, void *handle, void *context, CvnLockedWorker fn) {
  std::lock_guard<std::mutex> guard(*static_cast<std::mutex *>(handle));
  fn(item, thread, handle, context);
  return 0;
}

// Every thread index runs exactly once; the worker sees its index as both
// first and second argument and the requested thread count as the third.
int64_t parallel_run(int64_t threads, void *context, CvnThreadWorker worker, int64_t) {
  return run_items(threads, threads, context, reinterpret_cast<void *>(worker), nullptr,
                   [](Job &j, int64_t item, int64_t) {
                     reinterpret_cast<CvnThreadWorker>(j.worker)(item, item, j.count, j.context);
                   });
}

const CvnThreadServices kServices = {parallel_for, parallel_for_locked, run_locked, parallel_run,
                                     max_threads};

}  // namespace

extern "C" const CvnThreadServices *cvn_core_thread_services(void) { return &kServices; }

extern "C" void cvn_core_set_max_threads(int64_t n) {
  configured_max.store(n >= 1 ? n : 0, std::memory_order_relaxed);
}

extern "C" void cvn_core_test_fail_thread_start(int64_t n) {
  failing_starts.store(n < 0 ? 0 : n, std::memory_order_relaxed);
}

extern "C" int32_t cvn_qst_serv_threader_get_num_threads_limit(void) {
  return (int32_t)std::min<int64_t>(max_threads(), INT32_MAX);
}

extern "C" int64_t cvn_qst_serv_threader_for(int32_t count, int64_t, void *context,
                                             CvnQstThreaderBody body) {
  return run_items(count, count, context, reinterpret_cast<void *>(body), nullptr,
                   [](Job &j, int64_t item, int64_t participant) {
                     reinterpret_cast<CvnQstThreaderBody>(j.worker)(item, participant, j.threads,
                                                                    j.context);
                   });
}
