// Eigenvalue repair of a symmetric matrix offered as a correlation matrix:
// R = V diag(l) V^T, every eigenvalue below a floor raised to it, the matrix
// rebuilt as B B^T with B = diag(1/sqrt(d)) V diag(sqrt(l')), d the
// diagonal of V diag(l') V^T, so that it is positive definite with unit
// diagonal (the writer sets the diagonal to exactly 1).  A matrix with no
// eigenvalue below the floor comes back unchanged, converted to the output
// layout, with a positive warning.
#include <climits>
#include <cmath>
#include <cstdint>

#include "cvn_core.h"
#include "cvn_xel.h"
#include "frame/export.h"
#include "stats/blas.h"
#include "stats/order/common.h"
#include "stats/robust/single_call.h"

namespace cvn::stats {
namespace {

// Element (r, c), r > c, of a symmetric matrix from the half its layout
// stores: the strictly lower triangle of a full matrix, the rows of a lower
// packed one, or entry (c, r) of an upper packed one.
template <class T, int Layout>
T below(const T *m, int64_t p, int64_t r, int64_t c) {
  if constexpr (Layout == QST_SS_MATRIX_FULL)
    return m[r * p + c];
  else if constexpr (Layout == QST_SS_MATRIX_LOWER_ROWS)
    return m[r * (r + 1) / 2 + c];
  else
    return m[c * p - c * (c - 1) / 2 + (r - c)];
}

// The output (layout `code`) from the source, with unit diagonal.
template <class T, int Layout>
int32_t convert(int64_t p, const T *source, int64_t code, T *out) {
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      const T v = i == j ? (T)1 : below<T, Layout>(source, p, std::max(i, j), std::min(i, j));
      if (code == QST_SS_MATRIX_FULL)
        out[i * p + j] = v;
      else if (code == QST_SS_MATRIX_LOWER_ROWS && j <= i)
        out[i * (i + 1) / 2 + j] = v;
      else if (code == QST_SS_MATRIX_UPPER_ROWS && j >= i)
        out[i * p - i * (i - 1) / 2 + (j - i)] = v;
    }
  return 0;
}

template <class T>
using Converter = int32_t (*)(int64_t, const T *, int64_t, T *);

template <class T>
struct Repair;
template <>
struct Repair<double> {
  static constexpr double floor = 1e-14;
  static void syev(const int64_t *n, double *a, double *w, double *work, const int64_t *lwork,
                   int64_t *info) {
    cvn_lapack64_dsyev("V", "U", n, a, n, w, work, lwork, info);
  }
  static void syrk(const int64_t *n, const double *b, double *m) {
    const double one = 1, zero = 0;
    cvn_blas64_dsyrk("U", "N", n, n, &one, b, n, &zero, m, n);
  }
  static const cvn_xel_kernel *sqrt() { return cvn_xel_kernel_dSqrt_ttab; }
  static const cvn_xel_kernel *inv() { return cvn_xel_kernel_dInv_ttab; }
};
template <>
struct Repair<float> {
  static constexpr float floor = 1e-6f;
  static void syev(const int64_t *n, float *a, float *w, float *work, const int64_t *lwork,
                   int64_t *info) {
    cvn_lapack64_ssyev("V", "U", n, a, n, w, work, lwork, info);
  }
  static void syrk(const int64_t *n, const float *b, float *m) {
    const float one = 1, zero = 0;
    cvn_blas64_ssyrk("U", "N", n, n, &one, b, n, &zero, m, n);
  }
  static const cvn_xel_kernel *sqrt() { return cvn_xel_kernel_sSqrt_ttab; }
  static const cvn_xel_kernel *inv() { return cvn_xel_kernel_sInv_ttab; }
};

// r = f(a) over n elements by the LA slot of `table`, in pieces of 32-bit
// counts, with denormals kept for the calls.
template <class T>
void kernel_la(const cvn_xel_kernel *table, int64_t n, const T *a, T *r) {
  using Kernel = void (*)(int, const T *, T *);
  const uint32_t saved = _xelSetMode(XEL_DENORMAL_KEEP);
  const Kernel kernel = reinterpret_cast<Kernel>(table[XEL_SLOT_LA]);
  for (int64_t i = 0; i < n; i += INT_MAX) kernel((int)std::min<int64_t>(INT_MAX, n - i), a + i, r + i);
  _xelSetMode(saved);
}

template <class T>
int64_t stored(int64_t p, uint32_t code) {
  return code == QST_SS_MATRIX_FULL ? p * p : p * (p + 1) / 2;
}

template <class T>
int32_t parametrize(QstSSTask *task, int64_t method, const Converter<T> *converters) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!task->correlation) return QST_SS_ERR_NULL_CORRELATION;
  if (!task->correlationLayout) return QST_SS_ERR_NULL_LAYOUT;
  const uint32_t inCode = read_code(iw, task->correlationLayout);
  if (inCode > 2) return QST_SS_ERR_LAYOUT;
  if (!task->repairedCorrelation) return QST_SS_ERR_NULL_REPAIRED_CORRELATION;
  if (!task->repairedCorrelationLayout) return QST_SS_ERR_NULL_LAYOUT;
  const uint32_t outCode = read_code(iw, task->repairedCorrelationLayout);
  if (outCode > 2) return QST_SS_ERR_LAYOUT;
  const T *input = static_cast<const T *>(task->correlation);
  T *output = static_cast<T *>(task->repairedCorrelation);
  const bool inPlace = (const void *)input == (const void *)output;
  if (outCode == QST_SS_MATRIX_FULL && inPlace && inCode != QST_SS_MATRIX_FULL)
    return QST_SS_ERR_LAYOUT;
  if (!(method & QST_SS_ALG_EIGEN_REPAIR)) return QST_SS_ERR_UNSUPPORTED;

  // Decomposition workspace 50p (its last 4p reused as f, g, h, d), the
  // eigenvalues, the matrix A (then eigenvectors, then B) and M.
  int64_t pp, reals, bytes = -1;
  if (!__builtin_mul_overflow(p, p, &pp) && !__builtin_mul_overflow(pp, 2, &reals) &&
      !__builtin_add_overflow(reals, 51 * p, &reals))
    bytes = checked_bytes(reals, sizeof(T));
  T *work = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!work) return QST_SS_ERR_NO_MEMORY;
  T *f = work + 46 * p, *g = f + p, *h = g + p, *d = h + p;
  T *lambda = work + 50 * p, *A = lambda + p, *M = A + pp;

  // The symmetric matrix into the upper triangle of column-major A: R(i, j),
  // i >= j, at A[i p + j]; unit diagonal except from upper rows.
  for (int64_t i = 0; i < p; ++i) {
    for (int64_t j = 0; j < i; ++j)
      A[i * p + j] = inCode == QST_SS_MATRIX_FULL        ? below<T, 0>(input, p, i, j)
                     : inCode == QST_SS_MATRIX_LOWER_ROWS ? below<T, 1>(input, p, i, j)
                                                          : below<T, 2>(input, p, i, j);
    A[i * p + i] = inCode == QST_SS_MATRIX_UPPER_ROWS ? input[i * p - i * (i - 1) / 2] : (T)1;
  }
  const int64_t lwork = 50 * p;
  int64_t info = 0;
  Repair<T>::syev(&p, A, lambda, work, &lwork, &info);
  // A NaN eigenvalue is a failed decomposition too: nothing below could be
  // trusted.
  bool nan = false;
  for (int64_t k = 0; k < p; ++k) nan |= lambda[k] != lambda[k];
  if (info != 0 || nan) {
    cvn_serv_deallocate(work);
    return info != 0 ? lapack_status(info, QST_SS_ERR_REPAIR_EIGEN) : QST_SS_ERR_REPAIR_EIGEN;
  }
  int64_t raised = 0;
  for (int64_t k = 0; k < p; ++k)
    if (lambda[k] < Repair<T>::floor) {
      lambda[k] = Repair<T>::floor;
      ++raised;
    }
  if (raised == p) {
    cvn_serv_deallocate(work);
    return QST_SS_ERR_CORRELATION_NOT_REPAIRABLE;
  }
  int32_t status = 0;
  const T *source = M;
  uint32_t sourceCode = QST_SS_MATRIX_FULL;
  if (raised == 0) {
    status = QST_SS_WARN_ALREADY_POSITIVE;
    source = input;
    sourceCode = inCode;
  } else {
    // d(c) = sum_k V(c, k) (l(k) V(c, k)), the diagonal of V diag(l') V^T.
    for (int64_t c = 0; c < p; ++c) {
      T s = 0;
      for (int64_t k = 0; k < p; ++k) s = mul_add(A[k * p + c], lambda[k] * A[k * p + c], s);
      d[c] = s;
    }
    kernel_la(Repair<T>::sqrt(), 2 * p, d, g);  // g = sqrt(d), h = sqrt(l')
    kernel_la(Repair<T>::inv(), p, g, f);
    for (int64_t k = 0; k < p; ++k)
      for (int64_t c = 0; c < p; ++c) A[k * p + c] = (h[k] * f[c]) * A[k * p + c];
    Repair<T>::syrk(&p, A, M);
  }
  if (source == output && sourceCode != outCode) {
    const int64_t count = stored<T>(p, sourceCode);
    for (int64_t k = 0; k < count; ++k) A[k] = source[k];
    source = A;
  }
  if (source != output) converters[sourceCode](p, source, outCode, output);
  cvn_serv_deallocate(work);
  return status;
}

}  // namespace
}  // namespace cvn::stats

using namespace cvn::stats;

extern "C" {
int32_t __qstdSSCorConvertFromFull(int64_t p, const double *s, int64_t code, double *out) {
  return convert<double, QST_SS_MATRIX_FULL>(p, s, code, out);
}
int32_t __qstdSSCorConvertFromLowerRows(int64_t p, const double *s, int64_t code, double *out) {
  return convert<double, QST_SS_MATRIX_LOWER_ROWS>(p, s, code, out);
}
int32_t __qstdSSCorConvertFromUpperRows(int64_t p, const double *s, int64_t code, double *out) {
  return convert<double, QST_SS_MATRIX_UPPER_ROWS>(p, s, code, out);
}
int32_t __qstsSSCorConvertFromFull(int64_t p, const float *s, int64_t code, float *out) {
  return convert<float, QST_SS_MATRIX_FULL>(p, s, code, out);
}
int32_t __qstsSSCorConvertFromLowerRows(int64_t p, const float *s, int64_t code, float *out) {
  return convert<float, QST_SS_MATRIX_LOWER_ROWS>(p, s, code, out);
}
int32_t __qstsSSCorConvertFromUpperRows(int64_t p, const float *s, int64_t code, float *out) {
  return convert<float, QST_SS_MATRIX_UPPER_ROWS>(p, s, code, out);
}
const Converter<double> __qstdSSCorConverters[3] = {
    __qstdSSCorConvertFromFull, __qstdSSCorConvertFromLowerRows, __qstdSSCorConvertFromUpperRows};
const Converter<float> __qstsSSCorConverters[3] = {
    __qstsSSCorConvertFromFull, __qstsSSCorConvertFromLowerRows, __qstsSSCorConvertFromUpperRows};
}

CVN_EXPORT int32_t _qstdSSCorParametrization(QstSSTask *task, uint64_t, int64_t method,
                                             const CvnThreadServices *) {
  return parametrize<double>(task, method, __qstdSSCorConverters);
}
CVN_EXPORT int32_t _qstsSSCorParametrization(QstSSTask *task, uint64_t, int64_t method,
                                             const CvnThreadServices *) {
  return parametrize<float>(task, method, __qstsSSCorConverters);
}
