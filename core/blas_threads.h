// OpenBLAS on one thread while the host spreads work over its own threads.
#pragma once

namespace cvn::core {

// While any thread holds one of these, OpenBLAS runs every routine on the
// thread that calls it.  Holds nest on a thread and may be taken by many
// threads at once; the first one in the process saves the program's OpenBLAS
// thread count and sets it to 1, the last one out puts the saved count back.
class OneBlasThread {
 public:
  OneBlasThread();
  ~OneBlasThread();
  OneBlasThread(const OneBlasThread &) = delete;
  OneBlasThread &operator=(const OneBlasThread &) = delete;

  // Around fork (the host's fork handlers): the count of holds is held
  // still while the process forks, and a child keeps only the holds of the
  // thread that forked, the one thread it has.
  static void before_fork();
  static void after_fork(bool child);
};

// The same around fork for the gate through which the host's BLAS and LAPACK
// calls take OpenBLAS's buffers (blas.cpp).
void buffer_gate_before_fork();
void buffer_gate_after_fork(bool child);

}  // namespace cvn::core
