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
};

}  // namespace cvn::core
