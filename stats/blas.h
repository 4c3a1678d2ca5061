// The host's BLAS routines by element type: plain forms for the caller's
// thread, x forms for calls from inside parallel workers.  Matrices are
// column-major with 32-bit sizes, every argument by reference.
#pragma once

#include "cvn_core.h"

namespace cvn::stats {

template <class T>
struct Blas;

#define CVN_STATS_BLAS(T, t)                                                                   \
  template <>                                                                                  \
  struct Blas<T> {                                                                             \
    static void syr(char uplo, int n, T alpha, const T *x, T *a, int lda) {                    \
      const int one = 1;                                                                       \
      cvn_blas_##t##syr(&uplo, &n, &alpha, x, &one, a, &lda);                                  \
    }                                                                                          \
    static void syrk(char uplo, char trans, int n, int k, T alpha, const T *a, int lda, T beta, \
                     T *c, int ldc) {                                                          \
      cvn_blas_##t##syrk(&uplo, &trans, &n, &k, &alpha, a, &lda, &beta, c, &ldc);              \
    }                                                                                          \
    static void xsyr(char uplo, int n, T alpha, const T *x, T *a, int lda) {                   \
      const int one = 1;                                                                       \
      cvn_blas_x##t##syr(&uplo, &n, &alpha, x, &one, a, &lda);                                 \
    }                                                                                          \
  };
CVN_STATS_BLAS(double, d)
CVN_STATS_BLAS(float, s)
#undef CVN_STATS_BLAS

}  // namespace cvn::stats
