#include "frame/threads.h"

namespace cvn {
namespace {

int64_t serial_for(int64_t count, int64_t, void *context, CvnThreadWorker worker) {
  for (int64_t i = 0; i < count; ++i) worker(i, 0, 1, context);
  return 0;
}

int64_t serial_for_locked(int64_t count, int64_t, void *context, CvnLockedWorker worker) {
  for (int64_t i = 0; i < count; ++i) worker(i, 0, nullptr, context);
  return 0;
}

int64_t run_here(int64_t item, int64_t thread, void *handle, void *context, CvnLockedWorker fn) {
  fn(item, thread, handle, context);
  return 0;
}

// Each call still gets the full `threads` count, so a worker that takes share t of `threads`
// leaves no share undone.
int64_t serial_run(int64_t threads, void *context, CvnThreadWorker worker, int64_t) {
  for (int64_t t = 0; t < threads; ++t) worker(t, t, threads, context);
  return 0;
}

int64_t one_thread() { return 1; }

const CvnThreadServices kCallingThread = {serial_for, serial_for_locked, run_here, serial_run,
                                          one_thread};

}  // namespace

const CvnThreadServices &thread_table(const CvnThreadServices *caller) {
  return caller ? *caller : kCallingThread;
}

int64_t threads_for_work(const CvnThreadServices *caller, double work, int64_t parts) {
  constexpr double kWorkPerThread = 16384;
  const int64_t limit = thread_table(caller).maxThreads();
  const double byWork = work / kWorkPerThread;
  int64_t t = limit < parts ? limit : parts;
  // Comparing as doubles first means the cast only sees a value below t: work 40000 with limit 8
  // and 6 parts gives 2.44, hence 2.
  if (byWork < (double)t) t = (int64_t)byWork;
  return t >= 1 ? t : 1;
}

}  // namespace cvn
