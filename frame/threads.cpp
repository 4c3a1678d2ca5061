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

}  // namespace cvn
