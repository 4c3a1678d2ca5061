/*
 * cvn_core: the host library.  It picks the build of the kernel library that
 * suits the processor, loads it, and supplies the services the kernel library
 * takes from its host: memory, messages, locks, environment, exit, BLAS and
 * LAPACK, tridiagonal solvers and threading.
 *
 * Applications call the functions of cvn_xel.h, cvn_rng.h, cvn_stats.h and
 * cvn_df.h by their names, linked with libcvn and libcvn_core (pkg-config
 * --libs cvn, or CMake's cvn::core): each name in libcvn jumps to the same
 * name in the loaded build.  Of this header they normally use only the
 * loader and cvn_core_thread_services(); the cvn_serv_* services are what the
 * kernel library calls.  The cvn_core_test_* hooks exist for tests.
 */
#ifndef CVN_CORE_H
#define CVN_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Loading the kernel library
 * ------------------------------------------------------------------------ */

/* Loads the kernel library once per process: cvn_xel_avx2 when the processor
   and the operating system support AVX2 and FMA, cvn_xel_cmpt otherwise.  The
   environment variable CVN_CORE_BUILD set to "avx2" or "cmpt" forces a build.
   The library is taken by full path from the folder that holds cvn_core.
   Returns 0 on success, -1 when the library cannot be loaded (the reason is
   printed to stderr).
   A program need not call it: the first call of a kernel-library function by
   its name loads the library in the same way, and ends the process with the
   reason on stderr when it cannot.  Calling it first lets the program see
   the failure instead. */
int cvn_core_load(void);

/* "cvn_xel_avx2" or "cvn_xel_cmpt" once loaded, NULL before. */
const char *cvn_core_build_name(void);

/* The address of an export of the loaded kernel library, NULL when it has no
   such name or nothing is loaded.  The exported tables (data, which libcvn
   cannot forward) are read at the address it gives. */
void *cvn_core_symbol(const char *name);

/* Non-zero when this processor and OS can run the AVX2 build. */
int cvn_core_cpu_has_avx2_fma(void);

/* ------------------------------------------------------------------------
 * Threading
 * ------------------------------------------------------------------------ */

/* A worker of parallelFor and parallelRun.  parallelFor calls it with
   (item, thread, thread count, context); parallelRun with (thread, thread,
   thread count, context).  The thread index is below the thread count of the
   call and unique among the workers of that call running at the same moment.
   The return value carries nothing. */
typedef int64_t (*CvnThreadWorker)(int64_t item, int64_t thread, int64_t threads, void *context);

/* A worker of parallelForLocked and the function of runLocked:
   (item, thread, lock handle, context). */
typedef int64_t (*CvnLockedWorker)(int64_t item, int64_t thread, void *handle, void *context);

typedef struct CvnThreadServices {
  /* Calls worker for every item below count on at most `threads` threads and
     returns when all calls have returned. */
  int64_t (*parallelFor)(int64_t count, int64_t threads, void *context, CvnThreadWorker worker);
  /* As parallelFor; the worker receives a handle for runLocked. */
  int64_t (*parallelForLocked)(int64_t count, int64_t threads, void *context, CvnLockedWorker worker);
  /* Runs fn(item, thread, handle, context) while no other runLocked of the same
     parallelForLocked call runs. */
  int64_t (*runLocked)(int64_t item, int64_t thread, void *handle, void *context, CvnLockedWorker fn);
  /* Calls worker(t, t, threads, context) once for every t below threads and
     returns when all have returned.  The fourth argument is 0. */
  int64_t (*parallelRun)(int64_t threads, void *context, CvnThreadWorker worker, int64_t zero);
  /* The number of threads a routine may use (at least 1).  Callers may pass
     arguments; they are ignored. */
  int64_t (*maxThreads)(void);
} CvnThreadServices;

/* The host's threading table.  Calls made from inside a worker run on the
   calling thread.  A call runs with the pool threads that could be started
   (on the calling thread alone when none could), and a child of fork starts
   a pool of its own at its first parallel call. */
const CvnThreadServices *cvn_core_thread_services(void);

/* Sets the thread limit that maxThreads returns (n >= 1); 0 restores the
   default (CVN_CORE_NUM_THREADS from the environment, or the processor count). */
void cvn_core_set_max_threads(int64_t n);

/* The threading functions that cvn_serv_load_thread_fun hands out by name. */
typedef void (*CvnQstThreaderBody)(int64_t task, int64_t unused1, int64_t unused2, void *context);
int32_t cvn_qst_serv_threader_get_num_threads_limit(void);
int64_t cvn_qst_serv_threader_for(int32_t count, int64_t zero, void *context, CvnQstThreaderBody body);

/* ------------------------------------------------------------------------
 * Services the kernel library calls
 * ------------------------------------------------------------------------ */

/* A block of at least `bytes` bytes aligned to `alignment` (a power of two;
   the library always asks for 128), or NULL.  Neither takes a lock: threads
   that allocate on their own do not wait for one another.  Blocks of 1 MiB
   and more are mapped from the system and go back to it when released, on
   whichever thread, apart from the one released last when it is of 64 MiB
   or less, which is kept for the next request of at least half its size:
   once its calls have ended, a process holds at most 64 MiB of the host's
   blocks beyond its own data. */
void *cvn_serv_allocate(size_t bytes, int alignment);
/* Releases a block of cvn_serv_allocate; NULL is accepted. */
void cvn_serv_deallocate(void *block);

/* Prints host message `number` to stderr.  `kind` is 1 for the kernel library's
   messages; `count` arguments follow, of the types the message expects
   (function names as const char *, indexes as int, values as double). */
void cvn_serv_print(int kind, int number, int count, ...);

/* Spin lock on a 32-bit word owned by the caller (0 free). */
void cvn_serv_lock(volatile int32_t *word);
void cvn_serv_unlock(volatile int32_t *word);

/* Copies the value of environment variable `name` into buf (NUL-terminated,
   cut to size - 1 characters) and returns its length; 0 when it is absent. */
int cvn_serv_getenv(const char *name, char *buf, int size);

/* Ends the process with `code`. */
void cvn_serv_exit(int code);

/* Copies count bytes when they fit in dest_size; otherwise clears dest and
   returns ERANGE.  NULL pointers give EINVAL.  0 on success. */
int cvn_serv_memcpy_s(void *dest, size_t dest_size, const void *src, size_t count);

/* Non-zero when the processor has the vector AES instructions (VAES) and the
   OS saves the AVX state. */
int cvn_serv_cpuisqvz(void);

/* Bits of CPUID leaf 1 ECX that the kernel library's processor tests must
   report as absent (AES-NI is bit 25, RDRAND bit 30): 0 unless a test hid
   them with cvn_core_test_hide_cpu_features. */
uint32_t cvn_serv_cpu_hidden_features(void);

/* Asked by the kernel library before each CPUID query of its cache-size
   test: 1 with out[0..3] = EAX, EBX, ECX, EDX when a test has replaced the
   processor's answers (cvn_core_test_inject_cpuid; a leaf and subleaf it did
   not give answer all zeros), 0 to run the instruction. */
int cvn_serv_cpuid_test(uint32_t leaf, uint32_t subleaf, uint32_t out[4]);

/* Asked by the kernel library after each RDRAND attempt with the value the
   instruction gave: -1 when a test has made this attempt count as failed
   (cvn_core_test_fail_rdrand), 1 when a test replaced *value by a value of
   its own (cvn_core_test_inject_rdrand), 0 otherwise. */
int cvn_serv_rdrand_test(uint64_t *value);

/* The address of the host threading function of that name:
   "cvn_qst_serv_threader_for" or "cvn_qst_serv_threader_get_num_threads_limit";
   NULL for any other name. */
void *cvn_serv_load_thread_fun(const char *name);

/* Message numbers of the kernel library (texts are the host's). */
enum {
  CVN_MSG_STATUS_INVALID = 748,
  CVN_MSG_STATUS_ACCESS = 749,
  CVN_MSG_STATUS_DOMAIN = 750,
  CVN_MSG_STATUS_DIVBYZERO = 751,
  CVN_MSG_STATUS_OVERFLOW = 752,
  CVN_MSG_STATUS_UNDERFLOW = 753,
  CVN_MSG_STATUS_OTHER = 754,
  CVN_MSG_1IN1OUT_ARG = 755,
  CVN_MSG_1IN1OUT_RES = 756,
  CVN_MSG_1IN2OUT_ARG = 757,
  CVN_MSG_1IN2OUT_RES1 = 758,
  CVN_MSG_1IN2OUT_RES2 = 759,
  CVN_MSG_2IN1OUT_ARG1 = 760,
  CVN_MSG_2IN1OUT_ARG2 = 761,
  CVN_MSG_2IN1OUT_RES = 762,
  CVN_MSG_2IN2OUT_ARG1 = 763,
  CVN_MSG_2IN2OUT_ARG2 = 764,
  CVN_MSG_2IN2OUT_RES1 = 765,
  CVN_MSG_2IN2OUT_RES2 = 766,
  CVN_MSG_NO_THREAD_STATE = 773,
  /* A kernel-table slot whose kernel is not part of this build yet
     (argument: the kernel's name). */
  CVN_MSG_KERNEL_MISSING = 900
};

/* ------------------------------------------------------------------------
 * BLAS and LAPACK (standard meaning, every argument by reference, 32-bit
 * integers).  Every routine here runs OpenBLAS on the calling thread: while
 * one runs, or while the host's threads work on a parallel call, OpenBLAS's
 * process-wide thread count is 1, and the program's count is put back when
 * the last of them returns.
 *
 * The products of level 3 and the LAPACK routines work in a buffer that
 * OpenBLAS maps on its first such call.  Where the address space has no room
 * for it then, a LAPACK routine returns at once with info set to
 * CVN_LAPACK_INFO_NO_MEMORY, its arrays as they were, and a product is
 * taken by plain loops (the same product to rounding).
 * ------------------------------------------------------------------------ */

#define CVN_LAPACK_INFO_NO_MEMORY (-1000000)

#define CVN_BLAS_GEMM(p, T) \
  void p(const char *transa, const char *transb, const int *m, const int *n, const int *k, \
         const T *alpha, const T *a, const int *lda, const T *b, const int *ldb, \
         const T *beta, T *c, const int *ldc)
#define CVN_BLAS_GEMV(p, T) \
  void p(const char *trans, const int *m, const int *n, const T *alpha, const T *a, \
         const int *lda, const T *x, const int *incx, const T *beta, T *y, const int *incy)
#define CVN_BLAS_SYR(p, T) \
  void p(const char *uplo, const int *n, const T *alpha, const T *x, const int *incx, T *a, \
         const int *lda)
#define CVN_BLAS_SYRK(p, T) \
  void p(const char *uplo, const char *trans, const int *n, const int *k, const T *alpha, \
         const T *a, const int *lda, const T *beta, T *c, const int *ldc)
#define CVN_BLAS_SYMM(p, T) \
  void p(const char *side, const char *uplo, const int *m, const int *n, const T *alpha, \
         const T *a, const int *lda, const T *b, const int *ldb, const T *beta, T *c, \
         const int *ldc)
#define CVN_BLAS_TRMM(p, T) \
  void p(const char *side, const char *uplo, const char *transa, const char *diag, const int *m, \
         const int *n, const T *alpha, const T *a, const int *lda, T *b, const int *ldb)
/* Triangular multiply by a packed triangle (column-major packed storage of the
   uplo triangle): b <- alpha op(A) b or b <- alpha b op(A). */
#define CVN_BLAS_PTRMM(p, T) \
  void p(const char *side, const char *uplo, const char *transa, const char *diag, const int *m, \
         const int *n, const T *alpha, const T *ap, T *b, const int *ldb)

CVN_BLAS_GEMM(cvn_blas_dgemm, double);
CVN_BLAS_GEMM(cvn_blas_sgemm, float);
CVN_BLAS_GEMV(cvn_blas_dgemv, double);
CVN_BLAS_GEMV(cvn_blas_sgemv, float);
CVN_BLAS_SYR(cvn_blas_dsyr, double);
CVN_BLAS_SYR(cvn_blas_ssyr, float);
CVN_BLAS_SYRK(cvn_blas_dsyrk, double);
CVN_BLAS_SYRK(cvn_blas_ssyrk, float);
CVN_BLAS_TRMM(cvn_blas_dtrmm, double);
CVN_BLAS_TRMM(cvn_blas_strmm, float);
/* Second forms, safe to call from inside the host's parallel workers. */
CVN_BLAS_GEMM(cvn_blas_xdgemm, double);
CVN_BLAS_GEMM(cvn_blas_xsgemm, float);
CVN_BLAS_SYMM(cvn_blas_xdsymm, double);
CVN_BLAS_SYMM(cvn_blas_xssymm, float);
CVN_BLAS_SYR(cvn_blas_xdsyr, double);
CVN_BLAS_SYR(cvn_blas_xssyr, float);
CVN_BLAS_SYRK(cvn_blas_xdsyrk, double);
CVN_BLAS_SYRK(cvn_blas_xssyrk, float);
/* Triangular multiplies of the multivariate Gaussian. */
CVN_BLAS_TRMM(cvn_blas_xdtrmm_4xel, double);
CVN_BLAS_TRMM(cvn_blas_xstrmm_4xel, float);
CVN_BLAS_TRMM(cvn_blas4xel_dtrmm, double);
CVN_BLAS_TRMM(cvn_blas4xel_strmm, float);
CVN_BLAS_PTRMM(cvn_blas4xel_dptrmm, double);
CVN_BLAS_PTRMM(cvn_blas4xel_sptrmm, float);

/* symm (second form, for calls from inside parallel workers) with 64-bit
   integers by reference.  Column counts beyond the 32-bit range are taken in
   pieces; an order or leading dimension beyond it is not a matrix that fits
   in memory and ends the process with a message. */
void cvn_blas64_xdsymm(const char *side, const char *uplo, const int64_t *m, const int64_t *n,
                       const double *alpha, const double *a, const int64_t *lda, const double *b,
                       const int64_t *ldb, const double *beta, double *c, const int64_t *ldc);
void cvn_blas64_xssymm(const char *side, const char *uplo, const int64_t *m, const int64_t *n,
                       const float *alpha, const float *a, const int64_t *lda, const float *b,
                       const int64_t *ldb, const float *beta, float *c, const int64_t *ldc);

/* gemm, potrf and potri with 64-bit integers by reference, in the same way
   onto the 32-bit interface. */
void cvn_blas64_dgemm(const char *transa, const char *transb, const int64_t *m, const int64_t *n,
                      const int64_t *k, const double *alpha, const double *a, const int64_t *lda,
                      const double *b, const int64_t *ldb, const double *beta, double *c,
                      const int64_t *ldc);
void cvn_blas64_sgemm(const char *transa, const char *transb, const int64_t *m, const int64_t *n,
                      const int64_t *k, const float *alpha, const float *a, const int64_t *lda,
                      const float *b, const int64_t *ldb, const float *beta, float *c,
                      const int64_t *ldc);
void cvn_lapack64_dpotrf(const char *uplo, const int64_t *n, double *a, const int64_t *lda,
                         int64_t *info);
void cvn_lapack64_spotrf(const char *uplo, const int64_t *n, float *a, const int64_t *lda,
                         int64_t *info);
void cvn_lapack64_dpotri(const char *uplo, const int64_t *n, double *a, const int64_t *lda,
                         int64_t *info);
void cvn_lapack64_spotri(const char *uplo, const int64_t *n, float *a, const int64_t *lda,
                         int64_t *info);

/* syev, spevd (its integer workspace of 64-bit elements) and syrk with
   64-bit integers by reference, in the same way. */
void cvn_lapack64_dsyev(const char *jobz, const char *uplo, const int64_t *n, double *a,
                        const int64_t *lda, double *w, double *work, const int64_t *lwork,
                        int64_t *info);
void cvn_lapack64_ssyev(const char *jobz, const char *uplo, const int64_t *n, float *a,
                        const int64_t *lda, float *w, float *work, const int64_t *lwork,
                        int64_t *info);
void cvn_lapack64_dspevd(const char *jobz, const char *uplo, const int64_t *n, double *ap,
                         double *w, double *z, const int64_t *ldz, double *work,
                         const int64_t *lwork, int64_t *iwork, const int64_t *liwork,
                         int64_t *info);
void cvn_lapack64_sspevd(const char *jobz, const char *uplo, const int64_t *n, float *ap, float *w,
                         float *z, const int64_t *ldz, float *work, const int64_t *lwork,
                         int64_t *iwork, const int64_t *liwork, int64_t *info);
void cvn_blas64_dsyrk(const char *uplo, const char *trans, const int64_t *n, const int64_t *k,
                      const double *alpha, const double *a, const int64_t *lda, const double *beta,
                      double *c, const int64_t *ldc);
void cvn_blas64_ssyrk(const char *uplo, const char *trans, const int64_t *n, const int64_t *k,
                      const float *alpha, const float *a, const int64_t *lda, const float *beta,
                      float *c, const int64_t *ldc);

void cvn_lapack_dpotrf(const char *uplo, const int *n, double *a, const int *lda, int *info);
void cvn_lapack_spotrf(const char *uplo, const int *n, float *a, const int *lda, int *info);
void cvn_lapack_dpotri(const char *uplo, const int *n, double *a, const int *lda, int *info);
void cvn_lapack_spotri(const char *uplo, const int *n, float *a, const int *lda, int *info);
void cvn_lapack_dtrtri(const char *uplo, const char *diag, const int *n, double *a, const int *lda,
                       int *info);
void cvn_lapack_strtri(const char *uplo, const char *diag, const int *n, float *a, const int *lda,
                       int *info);
void cvn_lapack_dsyev(const char *jobz, const char *uplo, const int *n, double *a, const int *lda,
                      double *w, double *work, const int *lwork, int *info);
void cvn_lapack_ssyev(const char *jobz, const char *uplo, const int *n, float *a, const int *lda,
                      float *w, float *work, const int *lwork, int *info);
void cvn_lapack_dspevd(const char *jobz, const char *uplo, const int *n, double *ap, double *w,
                       double *z, const int *ldz, double *work, const int *lwork, int *iwork,
                       const int *liwork, int *info);
void cvn_lapack_sspevd(const char *jobz, const char *uplo, const int *n, float *ap, float *w,
                       float *z, const int *ldz, float *work, const int *lwork, int *iwork,
                       const int *liwork, int *info);

/* ------------------------------------------------------------------------
 * Tridiagonal solvers without pivoting, for diagonally dominant systems.
 * dl, d, du: sub-, main and super-diagonal (n-1, n, n-1 elements), replaced
 * by the factors.  Any number of solves may share one factorisation at the
 * same time.  info = 0 on success, -i for a bad argument i, i > 0 when the
 * i-th pivot is zero.  Sizes are 64-bit.
 * ------------------------------------------------------------------------ */
#define CVN_DTTRF(p, T) \
  void p(const int64_t *n, T *dl, T *d, T *du, int64_t *info)
#define CVN_DTTRS(p, T) \
  void p(const char *trans, const int64_t *n, const int64_t *nrhs, const T *dl, const T *d, \
         const T *du, T *b, const int64_t *ldb, int64_t *info)
#define CVN_DTSV(p, T) \
  void p(const int64_t *n, const int64_t *nrhs, T *dl, T *d, T *du, T *b, const int64_t *ldb, \
         int64_t *info)
CVN_DTTRF(ddttrfb_4dfl, double);
CVN_DTTRF(sdttrfb_4dfl, float);
CVN_DTTRS(ddttrsb_4dfl, double);
CVN_DTTRS(sdttrsb_4dfl, float);
CVN_DTSV(ddtsvb_4dfl, double);
CVN_DTSV(sdtsvb_4dfl, float);

/* ------------------------------------------------------------------------
 * Test hooks
 * ------------------------------------------------------------------------ */

/* Makes the n-th cvn_serv_allocate from now fail (1: the next one); 0 turns
   the injection off.  Counting is process-wide. */
void cvn_core_test_fail_allocation(int64_t n);
/* Number of blocks handed out by cvn_serv_allocate and not yet released. */
int64_t cvn_core_test_live_allocations(void);
/* Counts the bytes of the blocks cvn_serv_allocate hands out from now on
   (the sizes asked for), for benchmarks that measure what a routine holds:
   1 starts the count, or, while it runs, restarts its peak at the bytes now
   in use; 0 stops it and forgets it.  Blocks handed out before the count
   started do not enter it. */
void cvn_core_test_count_bytes(int enable);
/* The bytes counted as handed out and not yet released. */
int64_t cvn_core_test_bytes_in_use(void);
/* The largest figure of cvn_core_test_bytes_in_use since the count or its
   peak last started. */
int64_t cvn_core_test_peak_bytes(void);

/* Receives every message instead of stderr while installed (NULL restores
   stderr): the number, the count of arguments and the formatted text. */
typedef void (*cvn_core_message_hook)(int number, int count, const char *text, void *user);
void cvn_core_test_capture_messages(cvn_core_message_hook hook, void *user);

/* Makes the kernel library's processor tests report the CPUID leaf 1 ECX
   bits in ecx_bits as absent; 0 shows the processor as it is. */
void cvn_core_test_hide_cpu_features(uint32_t ecx_bits);
/* Makes the next `attempts` RDRAND attempts of the kernel library count as
   failed, whatever the instruction reports; 0 ends the injection. */
void cvn_core_test_fail_rdrand(int64_t attempts);
/* The next `count` successful RDRAND attempts deliver values[0 .. count - 1]
   in order (a 32-bit attempt the low half) instead of the instruction's; a
   count of 0 ends the injection.  The values are copied. */
void cvn_core_test_inject_rdrand(const uint64_t *values, int64_t count);

/* Replaces the processor's CPUID answers to the kernel library's cache-size
   test by `count` rows of six words (leaf, subleaf, EAX, EBX, ECX, EDX); the
   rows are copied.  A count of 0 shows the processor as it is. */
void cvn_core_test_inject_cpuid(const uint32_t *rows, int64_t count);

/* While enabled, cvn_serv_exit records its code and returns instead of
   ending the process. */
void cvn_core_test_intercept_exit(int enable);
/* The code of the last intercepted exit, -1 when there was none. */
int cvn_core_test_last_exit_code(void);

/* Makes cvn_serv_load_thread_fun find nothing for the names whose bit is set
   in mask: 1 "cvn_qst_serv_threader_get_num_threads_limit", 2
   "cvn_qst_serv_threader_for"; 0 turns this off. */
void cvn_core_test_fail_thread_lookup(int mask);
/* Calls of cvn_serv_load_thread_fun so far, process-wide. */
int64_t cvn_core_test_thread_lookups(void);

/* Makes the host's pool start no more threads, as when the system has none
   to give: with n = 1 no start from now succeeds, with n > 1 the next n - 1
   do and none after; 0 turns this off. */
void cvn_core_test_fail_thread_start(int64_t n);

/* One call of a tridiagonal solver as a watcher sees it, after the work:
   routine 'f' (dttrf), 's' (dttrs) or 'b' (dtsv); precision 'd' or 's'; n,
   nrhs and ldb as passed (0 for dttrf); the info about to be returned. */
typedef struct CvnTridiagonalCall {
  char routine;
  char precision;
  int64_t n, nrhs, ldb;
  int64_t info;
} CvnTridiagonalCall;
/* Returns the info the routine reports instead: call->info to change
   nothing, any other value to inject a failure. */
typedef int64_t (*cvn_core_tridiagonal_watcher)(const CvnTridiagonalCall *call, void *user);
/* Sees every call of the six tridiagonal solvers while installed (NULL
   removes it); it may be called from several threads at once. */
void cvn_core_test_watch_tridiagonal(cvn_core_tridiagonal_watcher watcher, void *user);

/* Sees every call of the host's BLAS and LAPACK routines while installed
   (NULL removes it), before the work: the routine's name as exported
   ("cvn_blas_xdgemm") and the thread count OpenBLAS reports at that moment,
   that is the number of threads the routine may use.  It may be called from
   several threads at once. */
typedef void (*cvn_core_blas_watcher)(const char *routine, int blas_threads, void *user);
void cvn_core_test_watch_blas(cvn_core_blas_watcher watcher, void *user);

/* While enabled, the host's BLAS and LAPACK routines that work in an
   OpenBLAS buffer find none, as when OpenBLAS has none yet and the address
   space has no room for one. */
void cvn_core_test_refuse_blas_buffers(int enable);

#ifdef __cplusplus
}
#endif

#endif /* CVN_CORE_H */
