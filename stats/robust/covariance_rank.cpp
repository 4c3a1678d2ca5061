// A covariance matrix made ready for Mahalanobis distances: the rank test
// lifts the diagonal of a nearly singular matrix by a hundredth of its
// smallest eigenvalue that is clearly above 0, and the inverse replaces the
// lower triangle (column-major, leading dimension p) by that of the inverse,
// by closed forms up to order 3 and by Cholesky factor and inverse above.
#include <cmath>
#include <cstdint>
#include <limits>

#include "cvn_core.h"
#include "frame/export.h"
#include "stats/blas.h"
#include "stats/order/common.h"
#include "stats/robust/single_call.h"

namespace cvn::stats {
namespace {

// Works in place on the lower triangle of a p by p covariance matrix, in double or float, with a
// per-type struct supplying the tolerances and LAPACK calls. The rank test gives up the upper
// triangle to an eigenvalue computation and then puts the diagonal back, so the inversion can
// still read all it needs afterwards. The inversion takes a closed form from a table indexed by p,
// or runs potrf and then potri. Both report through a status code, and the rank test also returns
// 0 when it has changed the diagonal.
template <class T>
struct RankConstants;
template <>
struct RankConstants<double> {
  static constexpr double threshold = 1e-15;  // smallest acceptable eigenvalue
  static constexpr double tiny = 0x1.f4p-1065;  // 1000 x 2^-1074
  static constexpr double lift = 0.01;
  // "N" asks for eigenvalues alone, which LAPACK returns in ascending order. With "U" it destroys
  // the upper triangle and the diagonal but leaves the strictly lower part intact.
  static void syev(const int64_t *n, double *a, double *w, double *work, const int64_t *lwork,
                   int64_t *info) {
    cvn_lapack64_dsyev("N", "U", n, a, n, w, work, lwork, info);
  }
  static void potrf(const int64_t *n, double *a, int64_t *info) {
    cvn_lapack64_dpotrf("L", n, a, n, info);
  }
  // Expects the Cholesky factor that potrf left in the lower triangle, not the covariance itself.
  static void potri(const int64_t *n, double *a, int64_t *info) {
    cvn_lapack64_dpotri("L", n, a, n, info);
  }
};
template <>
struct RankConstants<float> {
  static constexpr float threshold = 1e-6f;
  static constexpr float tiny = 0x1.f4p-140f;  // 1000 x 2^-149
  static constexpr float lift = 0.01f;
  static void syev(const int64_t *n, float *a, float *w, float *work, const int64_t *lwork,
                   int64_t *info) {
    cvn_lapack64_ssyev("N", "U", n, a, n, w, work, lwork, info);
  }
  static void potrf(const int64_t *n, float *a, int64_t *info) {
    cvn_lapack64_spotrf("L", n, a, n, info);
  }
  static void potri(const int64_t *n, float *a, int64_t *info) {
    cvn_lapack64_spotri("L", n, a, n, info);
  }
};

template <class T>
int32_t test_rank(int64_t p, T *c) {
  using K = RankConstants<T>;
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!c) return QST_SS_ERR_NULL_COVARIANCE;
  // A single element is its own eigenvalue. Values from -tiny to 0 become tiny; lower ones are
  // rejected, as is NaN, which fails both comparisons.
  if (p == 1) {
    if (c[0] > 0) return 0;
    if (c[0] >= -K::tiny) {
      c[0] = K::tiny;
      return 0;
    }
    return QST_SS_ERR_COV_NOT_POSITIVE;
  }
  // One block holds p eigenvalues, p saved diagonal entries and 3p of workspace, enough for the 3p
  // - 1 that syev requires.
  const int64_t bytes = checked_bytes(5, p, sizeof(T));
  T *w = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!w) return QST_SS_ERR_NO_MEMORY;
  T *diagonal = w + p, *work = w + 2 * p;
  for (int64_t k = 0; k < p; ++k) diagonal[k] = c[k + k * p];
  const int64_t lwork = 3 * p;
  int64_t info = 0;
  K::syev(&p, c, w, work, &lwork, &info);
  if (info != 0) {
    cvn_serv_deallocate(w);
    return lapack_status(info, QST_SS_ERR_RANK_EIGEN);
  }
  // Without this restore the inversion would read what syev left on the diagonal instead of the
  // variances.
  for (int64_t k = 0; k < p; ++k) c[k + k * p] = diagonal[k];
  int32_t status = 0;
  // The smallest eigenvalue comes first, so w[0] decides alone; the negated test also lets a NaN
  // in here.
  if (!(w[0] > K::threshold)) {
    int64_t k = 1;
    while (k < p && !(w[k] >= K::tiny)) ++k;
    if (k == p) {
      status = QST_SS_ERR_COV_NOT_POSITIVE;
    } else {
      // An equal addition along the diagonal shifts every eigenvalue by that amount: 0, 0.5 and 2
      // give k = 1 and add = 0.005, hence 0.005, 0.505 and 2.005.
      const T add = K::lift * w[k];
      for (int64_t j = 0; j < p; ++j) c[j + j * p] += add;
    }
  }
  cvn_serv_deallocate(w);
  return status;
}

// The closed forms write the inverse only when the determinant is positive
// and finite: a singular or indefinite matrix keeps its values and is
// reported as the factorisation above order 3 would report it.
template <class T>
bool usable(T det) {
  // NaN fails the first comparison, infinity the second.
  return det > 0 && det <= std::numeric_limits<T>::max();
}

template <class T>
int32_t inverse1(T *c) {
  if (!usable(c[0])) return QST_SS_ERR_INVCOV_FACTOR;
  c[0] = 1 / c[0];
  return 0;
}

template <class T>
int32_t inverse2(T *c) {
  // The upper element c[2] is neither read nor written. For a00 = 4, a10 = 2, a11 = 3 the
  // determinant is 8 and the results are 0.375, -0.25 and 0.5.
  const T a00 = c[0], a10 = c[1], a11 = c[3];
  const T det = mul_sub(a11, a00, a10, a10);
  if (!usable(det)) return QST_SS_ERR_INVCOV_FACTOR;
  c[0] = a11 / det;
  c[1] = -a10 / det;
  c[3] = a00 / det;
  return 0;
}

template <class T>
int32_t inverse3(T *c) {
  const T a00 = c[0], a10 = c[1], a20 = c[2], a11 = c[4], a21 = c[5], a22 = c[8];
  const T g = mul_sub(a22, a11, a21, a21);
  // t gathers the a20 squared and a00 terms of the determinant with their sign reversed, which is
  // why it is subtracted below.
  const T t = mul_sub(a20 * a20, a11, a00, g);
  const T det = mul_add(a10, mul_sub(2 * a21, a20, a22, a10), -t);
  if (!usable(det)) return QST_SS_ERR_INVCOV_FACTOR;
  c[0] = g / det;
  c[1] = mul_sub(a20, a21, a22, a10) / det;
  c[2] = mul_sub(a10, a21, a11, a20) / det;
  c[4] = mul_sub(a00, a22, a20, a20) / det;
  c[5] = mul_sub(a20, a10, a21, a00) / det;
  c[8] = mul_sub(a00, a11, a10, a10) / det;
  return 0;
}

template <class T>
using ClosedForm = int32_t (*)(T *);

template <class T>
int32_t invert(int64_t p, T *c, const ClosedForm<T> *closed) {
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!c) return QST_SS_ERR_NULL_COVARIANCE;
  // The p < 1 check above keeps the null entry 0 of the table from being called.
  if (p <= 3) return closed[p](c);
  int64_t info = 0;
  RankConstants<T>::potrf(&p, c, &info);
  if (info != 0) return lapack_status(info, QST_SS_ERR_INVCOV_FACTOR);
  RankConstants<T>::potri(&p, c, &info);
  return lapack_status(info, QST_SS_ERR_INVCOV_INVERT);
}

}  // namespace
}  // namespace cvn::stats

using namespace cvn::stats;

extern "C" {
const ClosedForm<double> __qstdInvCovClosedForms[4] = {nullptr, inverse1<double>, inverse2<double>,
                                                       inverse3<double>};
const ClosedForm<float> __qstsInvCovClosedForms[4] = {nullptr, inverse1<float>, inverse2<float>,
                                                      inverse3<float>};
}

CVN_EXPORT int32_t __qstdTestCovRank(int64_t p, double *c) { return test_rank(p, c); }
CVN_EXPORT int32_t __qstsTestCovRank(int64_t p, float *c) { return test_rank(p, c); }
CVN_EXPORT int32_t __qstdInvCov(int64_t p, double *c) { return invert(p, c, __qstdInvCovClosedForms); }
CVN_EXPORT int32_t __qstsInvCov(int64_t p, float *c) { return invert(p, c, __qstsInvCovClosedForms); }
