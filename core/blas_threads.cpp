// OpenBLAS on one thread while the host spreads work over its own threads.
//
// OpenBLAS starts its own threads in every call big enough by its measure, so
// a call made from each of T host workers would put up to T x T threads on T
// cores.  The installed OpenBLAS (0.3.21) keeps one thread count for the whole
// process and has no per-call or per-thread setting, so the count itself is
// held at 1 while any hold is taken.  Holds are counted under one mutex, so
// the count is only ever written by the first and the last hold, one at a
// time.  Debian builds OpenBLAS without affinity handling (NO_AFFINITY), so
// the setter only stores the count; putting back a count the program had set
// starts no thread that OpenBLAS did not already have.
#include "blas_threads.h"

#include <cstdint>
#include <mutex>

extern "C" {
int openblas_get_num_threads(void);
void openblas_set_num_threads(int);
}

namespace cvn::core {
namespace {

std::mutex hold_mutex;
int64_t holders = 0;     // threads holding now, under hold_mutex
int saved_count = 1;     // the program's count while holders > 0
// A child of fork whose parent had holds on other threads: OpenBLAS's count
// is still 1 and saved_count is the program's (under hold_mutex).
bool count_held_over = false;
thread_local int depth = 0;  // holds taken by this thread

}  // namespace

OneBlasThread::OneBlasThread() {
  if (depth++ > 0) return;
  std::lock_guard<std::mutex> lock(hold_mutex);
  if (holders++ == 0) {
    if (!count_held_over) saved_count = openblas_get_num_threads();
    count_held_over = false;
    if (saved_count != 1) openblas_set_num_threads(1);
  }
}

OneBlasThread::~OneBlasThread() {
  if (--depth > 0) return;
  std::lock_guard<std::mutex> lock(hold_mutex);
  if (--holders == 0 && saved_count != 1) openblas_set_num_threads(saved_count);
}

void OneBlasThread::before_fork() { hold_mutex.lock(); }

void OneBlasThread::after_fork(bool child) {
  if (child && holders != depth) {
    holders = depth;
    // Put back at the end of the child's next hold, as OpenBLAS is not to be
    // called from here.
    count_held_over = holders == 0 && saved_count != 1;
  }
  hold_mutex.unlock();
}

}  // namespace cvn::core
