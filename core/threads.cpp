// The host's threading services: a pool of worker threads behind the
// CvnThreadServices table.
//
// A parallel call is a job of `count` items shared by up to T participants:
// the calling thread (participant 0) and T - 1 pool threads, each of which
// takes the next participant index when it joins.  Items are handed out one
// at a time from an atomic counter, so the job finishes even when the pool
// is busy with another caller's job and no helper arrives.  A call made from
// inside a worker runs on that worker's thread.  OpenBLAS is held on one
// thread from the start of a job to its end (blas_threads.h): the job's
// items are the parallel work, and BLAS calls inside them take no threads of
// their own.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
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
  unsigned hw = std::thread::hardware_concurrency();
  return hw ? (int64_t)hw : 1;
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
  std::mutex mutex;
  std::condition_variable finished;
  int64_t helpers_pending = 0;

  void work(int64_t participant) {
    for (;;) {
      int64_t item = next_item.fetch_add(1, std::memory_order_relaxed);
      if (item >= count) return;
      run(*this, item, participant);
    }
  }
};

class Pool {
 public:
  // Runs the job with up to job.threads participants and returns when every
  // item has run.
  void execute(Job &job) {
    int64_t helpers = std::min(job.threads, job.count) - 1;
    if (helpers > 0) {
      ensure_threads(helpers);
      job.helpers_pending = helpers;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int64_t i = 0; i < helpers; ++i) queue_.push_back(&job);
      }
      wake_.notify_all();
    }
    inside_worker = true;
    job.work(0);
    inside_worker = false;
    if (helpers > 0) {
      std::unique_lock<std::mutex> lock(job.mutex);
      job.finished.wait(lock, [&] { return job.helpers_pending == 0; });
    }
  }

 private:
  void ensure_threads(int64_t wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    while ((int64_t)threads_ < wanted) {
      std::thread([this] { loop(); }).detach();
      ++threads_;
    }
  }

  void loop() {
    inside_worker = true;
    for (;;) {
      Job *job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty(); });
        job = queue_.front();
        queue_.pop_front();
      }
      int64_t participant = job->next_participant.fetch_add(1, std::memory_order_relaxed);
      {
        const cvn::core::OneBlasThread hold;
        job->work(participant);
      }
      // The job lives in the caller's frame: this is the last access to it.
      std::lock_guard<std::mutex> lock(job->mutex);
      if (--job->helpers_pending == 0) job->finished.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job *> queue_;
  size_t threads_ = 0;
};

Pool &pool() {
  static Pool *p = new Pool;  // lives as long as the process
  return *p;
}

void run_job(Job &job) {
  if (job.count <= 0) return;
  const cvn::core::OneBlasThread hold;
  if (inside_worker || job.threads <= 1) {
    // Nested or single-threaded: every item on this thread as participant 0.
    for (int64_t i = 0; i < job.count; ++i) job.run(job, i, 0);
    return;
  }
  pool().execute(job);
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
