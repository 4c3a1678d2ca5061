// The host's BLAS routines by element type: plain forms for the caller's
// thread, x forms for calls from inside parallel workers.  Matrices are
// column-major with 32-bit sizes, every argument by reference.
#pragma once

#include <cstdint>

#include "cvn_core.h"
#include "cvn_stats.h"

namespace cvn::stats {

// The status of a host LAPACK call by its info: 0 when it succeeded, no
// memory when it found no room for its work buffer, `failure` otherwise.
inline int32_t lapack_status(int64_t info, int32_t failure) {
  return info == 0 ? 0 : info == CVN_LAPACK_INFO_NO_MEMORY ? QST_SS_ERR_NO_MEMORY : failure;
}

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
