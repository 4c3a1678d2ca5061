// BLAS and LAPACK under the host's names: thin wrappers over the Fortran
// interface of OpenBLAS (which carries LAPACK), plus the packed triangular
// multiply that BLAS does not have.
//
// Every routine runs OpenBLAS on the calling thread (blas_threads.h).  The
// library calls them from inside parallel workers (the host's or those of a
// table of the program's own) or on matrices of the order of the number of
// variables, and OpenBLAS 0.3.21 starts its threads even for some routines
// of order 10 (dsyev through its level-2 steps), after which they spin for a
// while: threads of its own only take cores from the workers.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "blas_threads.h"
#include "cvn_core.h"

using len_t = size_t;  // hidden Fortran length of a character argument

extern "C" {
#define F_GEMM(f, T)                                                                              \
  void f(const char *, const char *, const int *, const int *, const int *, const T *, const T *, \
         const int *, const T *, const int *, const T *, T *, const int *, len_t, len_t)
#define F_GEMV(f, T)                                                                             \
  void f(const char *, const int *, const int *, const T *, const T *, const int *, const T *, \
         const int *, const T *, T *, const int *, len_t)
#define F_SYR(f, T) \
  void f(const char *, const int *, const T *, const T *, const int *, T *, const int *, len_t)
#define F_SYRK(f, T)                                                                              \
  void f(const char *, const char *, const int *, const int *, const T *, const T *, const int *, \
         const T *, T *, const int *, len_t, len_t)
#define F_SYMM(f, T)                                                                            \
  void f(const char *, const char *, const int *, const int *, const T *, const T *,          \
         const int *, const T *, const int *, const T *, T *, const int *, len_t, len_t)
#define F_TRMM(f, T)                                                                       \
  void f(const char *, const char *, const char *, const char *, const int *, const int *, \
         const T *, const T *, const int *, T *, const int *, len_t, len_t, len_t, len_t)
F_GEMM(dgemm_, double);
F_GEMM(sgemm_, float);
F_GEMV(dgemv_, double);
F_GEMV(sgemv_, float);
F_SYR(dsyr_, double);
F_SYR(ssyr_, float);
F_SYRK(dsyrk_, double);
F_SYRK(ssyrk_, float);
F_SYMM(dsymm_, double);
F_SYMM(ssymm_, float);
F_TRMM(dtrmm_, double);
F_TRMM(strmm_, float);
void dpotrf_(const char *, const int *, double *, const int *, int *, len_t);
void spotrf_(const char *, const int *, float *, const int *, int *, len_t);
void dpotri_(const char *, const int *, double *, const int *, int *, len_t);
void spotri_(const char *, const int *, float *, const int *, int *, len_t);
void dtrtri_(const char *, const char *, const int *, double *, const int *, int *, len_t, len_t);
void strtri_(const char *, const char *, const int *, float *, const int *, int *, len_t, len_t);
void dsyev_(const char *, const char *, const int *, double *, const int *, double *, double *,
            const int *, int *, len_t, len_t);
void ssyev_(const char *, const char *, const int *, float *, const int *, float *, float *,
            const int *, int *, len_t, len_t);
void dspevd_(const char *, const char *, const int *, double *, double *, double *, const int *,
             double *, const int *, int *, const int *, int *, len_t, len_t);
void sspevd_(const char *, const char *, const int *, float *, float *, float *, const int *,
             float *, const int *, int *, const int *, int *, len_t, len_t);
int openblas_get_num_threads(void);
}

namespace {

std::atomic<cvn_core_blas_watcher> watcher{nullptr};
std::atomic<void *> watcher_user{nullptr};
std::atomic<bool> refuse_all{false};  // cvn_core_test_refuse_blas_buffers

// OpenBLAS 0.3.21 works its level-3 and LAPACK routines in a buffer of
// 128 MiB taken from a table of buffers that it maps when a call finds none
// free and keeps for later calls; when the system refuses the mapping it
// tries again without end.  A call that would make more such calls run at
// once than ever ran before (OpenBLAS may have to map a buffer for it) goes
// in only while no other such call is on its way in and the address space
// has room for two buffers (one, and as much again for what other threads
// map meanwhile); otherwise it waits until a running call hands its buffer
// back.  The first call has none to wait for: it goes in where the address
// space has room for one buffer, and is refused otherwise.
class BufferGate {
 public:
  // Returns the number of calls running with this one, or 0 when the call
  // may not go in.
  int enter() {
    if (refuse_all.load(std::memory_order_relaxed)) return 0;
    std::unique_lock<std::mutex> lock(mutex_);
    int level = 0;
    bool room = true;
    returned_.wait(lock, [&] {
      level = running_ + 1;
      if (level <= peak_) return true;
      if (growing_) return false;
      if (running_ == 0) {
        room = room_for(1);
        return true;
      }
      return room_for(2);
    });
    if (!room) return 0;
    if (level > peak_) growing_ = true;
    ++running_;
    return level;
  }
  void leave(int level) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
      if (level > peak_) {
        peak_ = level;  // OpenBLAS has mapped as many buffers as calls ran at once
        growing_ = false;
      }
    }
    returned_.notify_all();
  }

  // Around fork: a child has none of the calls that ran in the parent's
  // other threads, and starts counting afresh.
  void before_fork() { mutex_.lock(); }
  void after_fork(bool child) {
    if (child) {
      running_ = 0, peak_ = 0, growing_ = false;
      new (&returned_) std::condition_variable;  // the parent's may count waiters the child has not
    }
    mutex_.unlock();
  }

 private:
  // Whether the address space has room for this many buffers (and what
  // OpenBLAS maps beside one).
  static bool room_for(int buffers) {
    const size_t kBytes = buffers * (size_t(129) << 20);
    void *p = mmap(nullptr, kBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, kBytes);
    return true;
  }

  std::mutex mutex_;
  std::condition_variable returned_;
  int running_ = 0, peak_ = 0;  // under mutex_
  bool growing_ = false;
};

BufferGate &gate = *new BufferGate;  // the OpenBLAS buffers of the host's calls; lives as long as the process

}  // namespace

namespace cvn::core {
void buffer_gate_before_fork() { gate.before_fork(); }
void buffer_gate_after_fork(bool child) { gate.after_fork(child); }
}  // namespace cvn::core

namespace {

// Taken on entry to every export, for the whole call: holds OpenBLAS on one
// thread, lets a routine that works in an OpenBLAS buffer in through the
// gate, and a test's watcher sees the call with the thread count OpenBLAS
// has at that moment.
class Entry {
 public:
  explicit Entry(const char *routine, bool buffered = true) : buffered_(buffered) {
    if (const cvn_core_blas_watcher w = watcher.load(std::memory_order_acquire))
      w(routine, openblas_get_num_threads(), watcher_user.load(std::memory_order_acquire));
    if (buffered_) level_ = gate.enter();
  }
  ~Entry() {
    if (granted() && buffered_) gate.leave(level_);
  }
  Entry(const Entry &) = delete;
  Entry &operator=(const Entry &) = delete;

  // Whether OpenBLAS may run the call.
  bool granted() const { return !buffered_ || level_ > 0; }
  // A LAPACK call, or where it was refused the info that says so.
  template <typename I, typename Call>
  void run(I *info, Call call) const {
    if (granted())
      call();
    else
      *info = CVN_LAPACK_INFO_NO_MEMORY;
  }

 private:
  const cvn::core::OneBlasThread hold_;
  const bool buffered_;
  int level_ = 0;
};

}  // namespace

extern "C" void cvn_core_test_watch_blas(cvn_core_blas_watcher w, void *user) {
  watcher_user.store(user, std::memory_order_release);
  watcher.store(w, std::memory_order_release);
}
extern "C" void cvn_core_test_refuse_blas_buffers(int enable) {
  refuse_all.store(enable != 0, std::memory_order_relaxed);
}

// The products of level 3 by plain loops, for the calls that OpenBLAS could
// not take (no buffer and no room for one).  Column-major, with the
// standard meaning; beta = 0 does not read C, and in gemm, syrk and symm
// alpha = 0 reads neither A nor B.
namespace {

// Whether a character argument is `letter` (upper case) in either case.
bool is(const char *flag, char letter) { return *flag == letter || *flag == letter - 'A' + 'a'; }

template <typename T>
T &at(T *a, int lda, int i, int j) {
  return a[i + (size_t)j * lda];
}
template <typename T>
T at(const T *a, int lda, int i, int j) {
  return a[i + (size_t)j * lda];
}

template <typename T>
void update(T &c, T alpha, T sum, T beta) {
  c = (alpha == 0 ? T(0) : alpha * sum) + (beta == 0 ? T(0) : beta * c);
}

template <typename T>
void loop_gemm(const char *transa, const char *transb, const int *m, const int *n, const int *k, const T *alpha,
               const T *a, const int *lda, const T *b, const int *ldb, const T *beta, T *c, const int *ldc, len_t,
               len_t) {
  const bool na = is(transa, 'N'), nb = is(transb, 'N');
  for (int j = 0; j < *n; ++j)
    for (int i = 0; i < *m; ++i) {
      T sum = 0;
      if (*alpha != 0)
        for (int l = 0; l < *k; ++l)
          sum += (na ? at(a, *lda, i, l) : at(a, *lda, l, i)) * (nb ? at(b, *ldb, l, j) : at(b, *ldb, j, l));
      update(at(c, *ldc, i, j), *alpha, sum, *beta);
    }
}

template <typename T>
void loop_syrk(const char *uplo, const char *trans, const int *n, const int *k, const T *alpha, const T *a,
               const int *lda, const T *beta, T *c, const int *ldc, len_t, len_t) {
  const bool nt = is(trans, 'N'), up = is(uplo, 'U');
  for (int j = 0; j < *n; ++j)
    for (int i = up ? 0 : j; i <= (up ? j : *n - 1); ++i) {
      T sum = 0;
      if (*alpha != 0)
        for (int l = 0; l < *k; ++l)
          sum += nt ? at(a, *lda, i, l) * at(a, *lda, j, l) : at(a, *lda, l, i) * at(a, *lda, l, j);
      update(at(c, *ldc, i, j), *alpha, sum, *beta);
    }
}

template <typename T>
void loop_symm(const char *side, const char *uplo, const int *m, const int *n, const T *alpha, const T *a,
               const int *lda, const T *b, const int *ldb, const T *beta, T *c, const int *ldc, len_t, len_t) {
  const bool left = is(side, 'L'), up = is(uplo, 'U');
  const auto sym = [&](int i, int j) { return (i <= j) == up ? at(a, *lda, i, j) : at(a, *lda, j, i); };
  const int k = left ? *m : *n;
  for (int j = 0; j < *n; ++j)
    for (int i = 0; i < *m; ++i) {
      T sum = 0;
      if (*alpha != 0)
        for (int l = 0; l < k; ++l) sum += left ? sym(i, l) * at(b, *ldb, l, j) : at(b, *ldb, i, l) * sym(l, j);
      update(at(c, *ldc, i, j), *alpha, sum, *beta);
    }
}

// b <- alpha op(A) b (side L) or alpha b op(A) (side R), each column (side
// L) or row (side R) of b in place, A(i, j) of the stored triangle (i <= j
// upper, i >= j lower) read through `stored`: the way without the room to
// unpack a packed triangle, or without an OpenBLAS buffer.  op(A) is
// triangular, so its element i of the product reads only the elements on
// one side of i, which the order of the loop has not yet overwritten.
template <typename T, typename Stored>
void trmm_in_place(bool left, bool upper, bool trans, bool unit, int m, int n, T alpha, Stored stored,
                   T *b, int ldb) {
  const int k = left ? m : n;
  // op(A)(i, j) on or beside the diagonal of op(A)'s triangle.
  const auto op = [&](int i, int j) {
    if (i == j && unit) return T(1);
    return trans ? stored(j, i) : stored(i, j);
  };
  const bool lower = upper == trans;  // op(A) is lower triangular
  const int lines = left ? n : m;
  for (int line = 0; line < lines; ++line) {
    // x(l) is element l of this column (left) or row (right) of b.
    T *x = left ? b + (size_t)line * ldb : b + line;
    const size_t step = left ? 1 : (size_t)ldb;
    const auto element = [&](int l) -> T & { return x[(size_t)l * step]; };
    // Left: y(i) = sum of op(i, l) x(l), l <= i when lower; right: y(j) =
    // sum of x(l) op(l, j), l >= j when lower.
    const bool downward = left == lower;
    for (int s = 0; s < k; ++s) {
      const int i = downward ? k - 1 - s : s;
      T sum = 0;
      const int from = left ? (lower ? 0 : i) : (lower ? i : 0), to = left ? (lower ? i : k - 1) : (lower ? k - 1 : i);
      for (int l = from; l <= to; ++l) sum += left ? op(i, l) * element(l) : element(l) * op(l, i);
      element(i) = alpha * sum;
    }
  }
}

template <typename T>
void loop_trmm(const char *side, const char *uplo, const char *transa, const char *diag, const int *m,
               const int *n, const T *alpha, const T *a, const int *lda, T *b, const int *ldb, len_t, len_t,
               len_t, len_t) {
  trmm_in_place<T>(is(side, 'L'), is(uplo, 'U'), !is(transa, 'N'), is(diag, 'U'), *m, *n, *alpha,
                   [&](int i, int j) { return at(a, *lda, i, j); }, b, *ldb);
}

}  // namespace

#define WRAP_GEMM(name, f, T)                                              \
  extern "C" CVN_BLAS_GEMM(name, T) {                                      \
    const Entry entry(#name);                                              \
    const auto run = entry.granted() ? f : loop_gemm<T>;                   \
    run(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1); \
  }
#define WRAP_GEMV(name, f, T)                                          \
  extern "C" CVN_BLAS_GEMV(name, T) {                                  \
    const Entry entry(#name, false);                                   \
    f(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);          \
  }
#define WRAP_SYR(name, f, T)                                           \
  extern "C" CVN_BLAS_SYR(name, T) {                                   \
    const Entry entry(#name, false);                                   \
    f(uplo, n, alpha, x, incx, a, lda, 1);                             \
  }
#define WRAP_SYRK(name, f, T)                                          \
  extern "C" CVN_BLAS_SYRK(name, T) {                                  \
    const Entry entry(#name);                                          \
    const auto run = entry.granted() ? f : loop_syrk<T>;               \
    run(uplo, trans, n, k, alpha, a, lda, beta, c, ldc, 1, 1);         \
  }
#define WRAP_SYMM(name, f, T)                                          \
  extern "C" CVN_BLAS_SYMM(name, T) {                                  \
    const Entry entry(#name);                                          \
    const auto run = entry.granted() ? f : loop_symm<T>;               \
    run(side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1);  \
  }
#define WRAP_TRMM(name, f, T)                                             \
  extern "C" CVN_BLAS_TRMM(name, T) {                                     \
    const Entry entry(#name);                                             \
    const auto run = entry.granted() ? f : loop_trmm<T>;                  \
    run(side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, 1, 1, 1, 1); \
  }

WRAP_GEMM(cvn_blas_dgemm, dgemm_, double)
WRAP_GEMM(cvn_blas_sgemm, sgemm_, float)
WRAP_GEMM(cvn_blas_xdgemm, dgemm_, double)
WRAP_GEMM(cvn_blas_xsgemm, sgemm_, float)
WRAP_GEMV(cvn_blas_dgemv, dgemv_, double)
WRAP_GEMV(cvn_blas_sgemv, sgemv_, float)
WRAP_SYR(cvn_blas_dsyr, dsyr_, double)
WRAP_SYR(cvn_blas_ssyr, ssyr_, float)
WRAP_SYR(cvn_blas_xdsyr, dsyr_, double)
WRAP_SYR(cvn_blas_xssyr, ssyr_, float)
WRAP_SYRK(cvn_blas_dsyrk, dsyrk_, double)
WRAP_SYRK(cvn_blas_ssyrk, ssyrk_, float)
WRAP_SYRK(cvn_blas_xdsyrk, dsyrk_, double)
WRAP_SYRK(cvn_blas_xssyrk, ssyrk_, float)
WRAP_SYMM(cvn_blas_xdsymm, dsymm_, double)
WRAP_SYMM(cvn_blas_xssymm, ssymm_, float)

namespace {

// A 64-bit order or leading dimension onto the 32-bit interface.
int narrow(int64_t v, const char *routine) {
  if (v < 0 || v > INT32_MAX) {
    std::fprintf(stderr, "cvn_core: %s: integer argument %lld beyond the 32-bit BLAS\n", routine,
                 (long long)v);
    std::abort();
  }
  return (int)v;
}

// Left-side symm: the columns of B and C are independent, so they are taken
// in pieces that fit.
template <typename T, typename F>
void symm64(F f, const char *routine, const char *side, const char *uplo, const int64_t *m,
            const int64_t *n, const T *alpha, const T *a, const int64_t *lda, const T *b,
            const int64_t *ldb, const T *beta, T *c, const int64_t *ldc) {
  const int mm = narrow(*m, routine), la = narrow(*lda, routine), lb = narrow(*ldb, routine),
            lc = narrow(*ldc, routine);
  if (!is(side, 'L')) {
    const int nn = narrow(*n, routine);
    f(side, uplo, &mm, &nn, alpha, a, &la, b, &lb, beta, c, &lc, 1, 1);
    return;
  }
  for (int64_t done = 0; done < *n;) {
    const int piece = (int)std::min<int64_t>(*n - done, INT32_MAX);
    f(side, uplo, &mm, &piece, alpha, a, &la, b + done * *ldb, &lb, beta, c + done * *ldc, &lc,
      1, 1);
    done += piece;
  }
}

}  // namespace

template <typename T, typename F>
void gemm64(F f, const char *routine, const char *ta, const char *tb, const int64_t *m,
            const int64_t *n, const int64_t *k, const T *alpha, const T *a, const int64_t *lda,
            const T *b, const int64_t *ldb, const T *beta, T *c, const int64_t *ldc) {
  const int mm = narrow(*m, routine), nn = narrow(*n, routine), kk = narrow(*k, routine),
            la = narrow(*lda, routine), lb = narrow(*ldb, routine), lc = narrow(*ldc, routine);
  f(ta, tb, &mm, &nn, &kk, alpha, a, &la, b, &lb, beta, c, &lc, 1, 1);
}

template <typename T, typename F>
void factor64(F f, const char *routine, const char *uplo, const int64_t *n, T *a,
              const int64_t *lda, int64_t *info) {
  const int nn = narrow(*n, routine), la = narrow(*lda, routine);
  int i = 0;
  f(uplo, &nn, a, &la, &i, 1);
  *info = i;
}

extern "C" void cvn_blas64_dgemm(const char *ta, const char *tb, const int64_t *m, const int64_t *n,
                                 const int64_t *k, const double *alpha, const double *a,
                                 const int64_t *lda, const double *b, const int64_t *ldb,
                                 const double *beta, double *c, const int64_t *ldc) {
  const Entry entry(__func__);
  gemm64(entry.granted() ? dgemm_ : loop_gemm<double>, "dgemm",
         ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
extern "C" void cvn_blas64_sgemm(const char *ta, const char *tb, const int64_t *m, const int64_t *n,
                                 const int64_t *k, const float *alpha, const float *a,
                                 const int64_t *lda, const float *b, const int64_t *ldb,
                                 const float *beta, float *c, const int64_t *ldc) {
  const Entry entry(__func__);
  gemm64(entry.granted() ? sgemm_ : loop_gemm<float>, "sgemm",
         ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
extern "C" void cvn_lapack64_dpotrf(const char *uplo, const int64_t *n, double *a,
                                    const int64_t *lda, int64_t *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { factor64(dpotrf_, "dpotrf", uplo, n, a, lda, info); });
}
extern "C" void cvn_lapack64_spotrf(const char *uplo, const int64_t *n, float *a,
                                    const int64_t *lda, int64_t *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { factor64(spotrf_, "spotrf", uplo, n, a, lda, info); });
}
extern "C" void cvn_lapack64_dpotri(const char *uplo, const int64_t *n, double *a,
                                    const int64_t *lda, int64_t *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { factor64(dpotri_, "dpotri", uplo, n, a, lda, info); });
}
extern "C" void cvn_lapack64_spotri(const char *uplo, const int64_t *n, float *a,
                                    const int64_t *lda, int64_t *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { factor64(spotri_, "spotri", uplo, n, a, lda, info); });
}

extern "C" void cvn_blas64_xdsymm(const char *side, const char *uplo, const int64_t *m,
                                  const int64_t *n, const double *alpha, const double *a,
                                  const int64_t *lda, const double *b, const int64_t *ldb,
                                  const double *beta, double *c, const int64_t *ldc) {
  const Entry entry(__func__);
  symm64(entry.granted() ? dsymm_ : loop_symm<double>, "dsymm",
         side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc);
}
extern "C" void cvn_blas64_xssymm(const char *side, const char *uplo, const int64_t *m,
                                  const int64_t *n, const float *alpha, const float *a,
                                  const int64_t *lda, const float *b, const int64_t *ldb,
                                  const float *beta, float *c, const int64_t *ldc) {
  const Entry entry(__func__);
  symm64(entry.granted() ? ssymm_ : loop_symm<float>, "ssymm",
         side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc);
}
WRAP_TRMM(cvn_blas_dtrmm, dtrmm_, double)
WRAP_TRMM(cvn_blas_strmm, strmm_, float)
WRAP_TRMM(cvn_blas_xdtrmm_4xel, dtrmm_, double)
WRAP_TRMM(cvn_blas_xstrmm_4xel, strmm_, float)
WRAP_TRMM(cvn_blas4xel_dtrmm, dtrmm_, double)
WRAP_TRMM(cvn_blas4xel_strmm, strmm_, float)

namespace {

// op(A) b with A given as a packed triangle: unpack A (order k, column-major
// packed storage of the uplo triangle) into a full matrix and call trmm, or
// without room for it multiply from the triangle itself.
template <typename T>
void packed_trmm(const char *side, const char *uplo, const char *transa, const char *diag,
                 const int *m, const int *n, const T *alpha, const T *ap, T *b, const int *ldb,
                 F_TRMM((*trmm), T)) {
  const bool left = is(side, 'L');
  const int k = left ? *m : *n;
  if (k <= 0 || *m <= 0 || *n <= 0) return;
  const bool upper = is(uplo, 'U');
  const size_t bytes = (size_t)k * (size_t)k * sizeof(T);
  T *a = static_cast<T *>(cvn_serv_allocate(bytes, 64));
  if (!a) {
    // A(i, j) of the stored triangle from its packed columns.
    const auto stored = [&](int i, int j) {
      return upper ? ap[(size_t)j * (j + 1) / 2 + i] : ap[(size_t)j * (2 * (size_t)k - j + 1) / 2 + (i - j)];
    };
    trmm_in_place<T>(left, upper, !is(transa, 'N'), is(diag, 'U'), *m, *n, *alpha, stored, b, *ldb);
    return;
  }
  std::memset(a, 0, bytes);
  size_t p = 0;
  for (int j = 0; j < k; ++j) {
    const int first = upper ? 0 : j, last = upper ? j : k - 1;
    for (int i = first; i <= last; ++i) a[(size_t)j * k + i] = ap[p++];
  }
  trmm(side, uplo, transa, diag, m, n, alpha, a, &k, b, ldb, 1, 1, 1, 1);
  cvn_serv_deallocate(a);
}

}  // namespace

extern "C" CVN_BLAS_PTRMM(cvn_blas4xel_dptrmm, double) {
  const Entry entry(__func__);
  packed_trmm<double>(side, uplo, transa, diag, m, n, alpha, ap, b, ldb,
                      entry.granted() ? dtrmm_ : loop_trmm<double>);
}
extern "C" CVN_BLAS_PTRMM(cvn_blas4xel_sptrmm, float) {
  const Entry entry(__func__);
  packed_trmm<float>(side, uplo, transa, diag, m, n, alpha, ap, b, ldb,
                     entry.granted() ? strmm_ : loop_trmm<float>);
}

extern "C" void cvn_lapack_dpotrf(const char *uplo, const int *n, double *a, const int *lda,
                                  int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { dpotrf_(uplo, n, a, lda, info, 1); });
}
extern "C" void cvn_lapack_spotrf(const char *uplo, const int *n, float *a, const int *lda,
                                  int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { spotrf_(uplo, n, a, lda, info, 1); });
}
extern "C" void cvn_lapack_dpotri(const char *uplo, const int *n, double *a, const int *lda,
                                  int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { dpotri_(uplo, n, a, lda, info, 1); });
}
extern "C" void cvn_lapack_spotri(const char *uplo, const int *n, float *a, const int *lda,
                                  int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { spotri_(uplo, n, a, lda, info, 1); });
}
extern "C" void cvn_lapack_dtrtri(const char *uplo, const char *diag, const int *n, double *a,
                                  const int *lda, int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { dtrtri_(uplo, diag, n, a, lda, info, 1, 1); });
}
extern "C" void cvn_lapack_strtri(const char *uplo, const char *diag, const int *n, float *a,
                                  const int *lda, int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { strtri_(uplo, diag, n, a, lda, info, 1, 1); });
}
extern "C" void cvn_lapack_dsyev(const char *jobz, const char *uplo, const int *n, double *a,
                                 const int *lda, double *w, double *work, const int *lwork,
                                 int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { dsyev_(jobz, uplo, n, a, lda, w, work, lwork, info, 1, 1); });
}
extern "C" void cvn_lapack_ssyev(const char *jobz, const char *uplo, const int *n, float *a,
                                 const int *lda, float *w, float *work, const int *lwork,
                                 int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { ssyev_(jobz, uplo, n, a, lda, w, work, lwork, info, 1, 1); });
}
extern "C" void cvn_lapack_dspevd(const char *jobz, const char *uplo, const int *n, double *ap,
                                  double *w, double *z, const int *ldz, double *work,
                                  const int *lwork, int *iwork, const int *liwork, int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] {
    dspevd_(jobz, uplo, n, ap, w, z, ldz, work, lwork, iwork, liwork, info, 1, 1);
  });
}
extern "C" void cvn_lapack_sspevd(const char *jobz, const char *uplo, const int *n, float *ap,
                                  float *w, float *z, const int *ldz, float *work,
                                  const int *lwork, int *iwork, const int *liwork, int *info) {
  const Entry entry(__func__);
  entry.run(info, [&] {
    sspevd_(jobz, uplo, n, ap, w, z, ldz, work, lwork, iwork, liwork, info, 1, 1);
  });
}

// syev, spevd and syrk with 64-bit integers by reference, onto the 32-bit
// interface in the same way.  A workspace length beyond it is cut to the
// largest 32-bit value (the routines need far less); spevd's 64-bit integer
// workspace holds twice as many 32-bit integers as it is long.
namespace {

int narrow_length(int64_t v) { return (int)std::min<int64_t>(std::max<int64_t>(v, -1), INT32_MAX); }

template <typename T, typename F>
void syev64(F f, const char *routine, const char *jobz, const char *uplo, const int64_t *n, T *a,
            const int64_t *lda, T *w, T *work, const int64_t *lwork, int64_t *info) {
  const int nn = narrow(*n, routine), la = narrow(*lda, routine), lw = narrow_length(*lwork);
  int i = 0;
  f(jobz, uplo, &nn, a, &la, w, work, &lw, &i, 1, 1);
  *info = i;
}

template <typename T, typename F>
void spevd64(F f, const char *routine, const char *jobz, const char *uplo, const int64_t *n, T *ap,
             T *w, T *z, const int64_t *ldz, T *work, const int64_t *lwork, int64_t *iwork,
             const int64_t *liwork, int64_t *info) {
  const int nn = narrow(*n, routine), lz = narrow(*ldz, routine), lw = narrow_length(*lwork),
            li = narrow_length(*liwork);
  int i = 0;
  f(jobz, uplo, &nn, ap, w, z, &lz, work, &lw, reinterpret_cast<int *>(iwork), &li, &i, 1, 1);
  *info = i;
}

template <typename T, typename F>
void syrk64(F f, const char *routine, const char *uplo, const char *trans, const int64_t *n,
            const int64_t *k, const T *alpha, const T *a, const int64_t *lda, const T *beta, T *c,
            const int64_t *ldc) {
  const int nn = narrow(*n, routine), kk = narrow(*k, routine), la = narrow(*lda, routine),
            lc = narrow(*ldc, routine);
  f(uplo, trans, &nn, &kk, alpha, a, &la, beta, c, &lc, 1, 1);
}

}  // namespace

extern "C" void cvn_lapack64_dsyev(const char *jobz, const char *uplo, const int64_t *n, double *a,
                                   const int64_t *lda, double *w, double *work,
                                   const int64_t *lwork, int64_t *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { syev64(dsyev_, "dsyev", jobz, uplo, n, a, lda, w, work, lwork, info); });
}
extern "C" void cvn_lapack64_ssyev(const char *jobz, const char *uplo, const int64_t *n, float *a,
                                   const int64_t *lda, float *w, float *work,
                                   const int64_t *lwork, int64_t *info) {
  const Entry entry(__func__);
  entry.run(info, [&] { syev64(ssyev_, "ssyev", jobz, uplo, n, a, lda, w, work, lwork, info); });
}
extern "C" void cvn_lapack64_dspevd(const char *jobz, const char *uplo, const int64_t *n,
                                    double *ap, double *w, double *z, const int64_t *ldz,
                                    double *work, const int64_t *lwork, int64_t *iwork,
                                    const int64_t *liwork, int64_t *info) {
  const Entry entry(__func__);
  entry.run(info, [&] {
    spevd64(dspevd_, "dspevd", jobz, uplo, n, ap, w, z, ldz, work, lwork, iwork, liwork, info);
  });
}
extern "C" void cvn_lapack64_sspevd(const char *jobz, const char *uplo, const int64_t *n,
                                    float *ap, float *w, float *z, const int64_t *ldz, float *work,
                                    const int64_t *lwork, int64_t *iwork, const int64_t *liwork,
                                    int64_t *info) {
  const Entry entry(__func__);
  entry.run(info, [&] {
    spevd64(sspevd_, "sspevd", jobz, uplo, n, ap, w, z, ldz, work, lwork, iwork, liwork, info);
  });
}
extern "C" void cvn_blas64_dsyrk(const char *uplo, const char *trans, const int64_t *n,
                                 const int64_t *k, const double *alpha, const double *a,
                                 const int64_t *lda, const double *beta, double *c,
                                 const int64_t *ldc) {
  const Entry entry(__func__);
  syrk64(entry.granted() ? dsyrk_ : loop_syrk<double>, "dsyrk",
         uplo, trans, n, k, alpha, a, lda, beta, c, ldc);
}
extern "C" void cvn_blas64_ssyrk(const char *uplo, const char *trans, const int64_t *n,
                                 const int64_t *k, const float *alpha, const float *a,
                                 const int64_t *lda, const float *beta, float *c,
                                 const int64_t *ldc) {
  const Entry entry(__func__);
  syrk64(entry.granted() ? ssyrk_ : loop_syrk<float>, "ssyrk",
         uplo, trans, n, k, alpha, a, lda, beta, c, ldc);
}
