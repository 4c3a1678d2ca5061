// The host BLAS and LAPACK routines of multiple imputation by element type.
// Every order and leading dimension here is at most p + 1 or one block of
// 262144 reals, and p + 1 is checked to fit 32 bits before anything runs.
#pragma once

#include "cvn_core.h"
#include "stats/blas.h"
#include "stats/fused.h"

namespace cvn::stats::missing {

// Lets code templated on the element type reach the double or float host routine through one name,
// chosen at compile time. The primary template is only declared, so any element type without a
// specialisation fails to compile. The wrappers take sizes and scalars by value and hand their
// addresses to the host, while matrices are worked on in place in the caller's storage. The
// factorisation wrappers return the host's info, which the caller has to test before using the
// result, as impute_step does after potrf.
template <class T>
struct HostBlas;

// T fills the signatures and t is pasted into the routine names. Matrices are column-major: in
// impute_step a block of b observations has leading dimension b, so observation j of column i
// stands at i * b + j. A symmetric matrix filled by rows reads the same either way, but a triangle
// named "U" here is the lower one when indexed by rows. gemv fixes both strides at 1, so x and y
// must be contiguous.
#define CVN_MISSING_BLAS(T, t)                                                                         \
  template <>                                                                                          \
  struct HostBlas<T> {                                                                                 \
    static void gemm(const char *ta, const char *tb, int m, int n, int k, T alpha, const T *a, int lda, \
                     const T *b, int ldb, T beta, T *c, int ldc) {                                      \
      cvn_blas_##t##gemm(ta, tb, &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc);               \
    }                                                                                                  \
    static void syrk(const char *uplo, const char *trans, int n, int k, T alpha, const T *a, int lda,  \
                     T beta, T *c, int ldc) {                                                          \
      cvn_blas_##t##syrk(uplo, trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc);                      \
    }                                                                                                  \
    static void trmm(const char *side, const char *uplo, const char *ta, const char *diag, int m, int n, \
                     T alpha, const T *a, int lda, T *b, int ldb) {                                    \
      cvn_blas_##t##trmm(side, uplo, ta, diag, &m, &n, &alpha, a, &lda, b, &ldb);                     \
    }                                                                                                  \
    static void gemv(const char *trans, int m, int n, T alpha, const T *a, int lda, const T *x, T beta, \
                     T *y) {                                                                           \
      const int one = 1;                                                                               \
      cvn_blas_##t##gemv(trans, &m, &n, &alpha, a, &lda, x, &one, &beta, y, &one);                     \
    }                                                                                                  \
    static int potrf(const char *uplo, int n, T *a, int lda) {                                         \
      int info = 0;                                                                                    \
      cvn_lapack_##t##potrf(uplo, &n, a, &lda, &info);                                                 \
      return info;                                                                                     \
    }                                                                                                  \
    static int trtri(const char *uplo, const char *diag, int n, T *a, int lda) {                       \
      int info = 0;                                                                                    \
      cvn_lapack_##t##trtri(uplo, diag, &n, a, &lda, &info);                                           \
      return info;                                                                                     \
    }                                                                                                  \
  };
// The letter picks the host's precision: d makes gemm call cvn_blas_dgemm, s makes it call
// cvn_blas_sgemm.
CVN_MISSING_BLAS(double, d)
CVN_MISSING_BLAS(float, s)
#undef CVN_MISSING_BLAS

// c - a b in one rounding in the AVX2 build, two in the compatible build.
template <class T>
[[gnu::always_inline]] inline T fused_minus(T a, T b, T c) {
  // Negating a is exact, so the sign change adds no rounding of its own: a = 2, b = 3, c = 10
  // gives -6 + 10 = 4. Note that c, the value subtracted from, comes last.
  return fused(-a, b, c);
}

}  // namespace cvn::stats::missing
