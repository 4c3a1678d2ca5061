// Mahalanobis distances sqrt((x - c)^T A (x - c)) of a range of
// observations, A given by its lower triangle (column-major).  With a lent
// work buffer a block takes one symmetric multiply and a dot product per
// observation; without one each quadratic form is taken from the triangle.
#include <cmath>

#include "frame/export.h"
#include "stats/order/common.h"

namespace cvn::stats {
namespace {

template <class T>
using MahKernel = void (*)(int64_t p, int64_t n, int64_t first, int64_t end, int32_t useWork,
                           T *work, int64_t workSize, const T *data, const T *center,
                           const T *inverse, T *distances);

template <class T>
T root(T s) {
  return (T)__qstdSqrt((double)s);
}

template <class T>
void symm(int64_t p, int64_t cols, const T *a, const T *b, T *c) {
  const T one = 1, zero = 0;
  if constexpr (sizeof(T) == 8)
    cvn_blas64_xdsymm("L", "L", &p, &cols, &one, a, &p, b, &p, &zero, c, &p);
  else
    cvn_blas64_xssymm("L", "L", &p, &cols, &one, a, &p, b, &p, &zero, c, &p);
}

template <class T, bool ByVariable>
void distances(int64_t p, int64_t n, int64_t first, int64_t end, int32_t useWork, T *work,
               int64_t workSize, const T *data, const T *c, const T *a, T *out) {
  auto x = [&](int64_t i, int64_t k) { return ByVariable ? data[k * n + i] : data[i * p + k]; };
  if (p == 1) {
    for (int64_t i = first; i < end; ++i) {
      const T t = x(i, 0) - c[0];
      out[i - first] = root((t * a[0]) * t);
    }
    return;
  }
  if (useWork) {
    T *V = work, *Y = work + workSize / 2;
    const int64_t cols = end - first;
    for (int64_t j = 0; j < cols; ++j)
      for (int64_t k = 0; k < p; ++k) V[j * p + k] = x(first + j, k) - c[k];
    if (cols > 0) symm(p, cols, a, V, Y);
    for (int64_t j = 0; j < cols; ++j) {
      T s = 0;
      for (int64_t k = 0; k < p; ++k) s += Y[j * p + k] * V[j * p + k];
      out[j] = root(s);
    }
    return;
  }
  T *v = work;
  for (int64_t i = first; i < end; ++i) {
    for (int64_t k = 0; k < p; ++k) v[k] = x(i, k) - c[k];
    // One triangle: v(k)^2 a(k,k) + 2 v(k) sum_{j>k} a(j,k) v(j).
    T s = 0;
    for (int64_t k = 0; k < p; ++k) {
      const T *col = a + k * p;
      T g = (v[k] * (T)0.5) * col[k];
      for (int64_t j = k + 1; j < p; ++j) {
#if CVN_XEL_AVX2
        g = std::fma(col[j], v[j], g);
#else
        g += col[j] * v[j];
#endif
      }
      const T gv = g * v[k];
#if CVN_XEL_AVX2
      s += 2 * gv;  // doubling is exact
#else
      s += gv;
      s += gv;
#endif
    }
    out[i - first] = root(s);
  }
}

}  // namespace
}  // namespace cvn::stats

extern "C" {
const cvn::stats::MahKernel<double> __qstdSSMahDistanceKernels[2] = {
    cvn::stats::distances<double, true>, cvn::stats::distances<double, false>};
const cvn::stats::MahKernel<float> __qstsSSMahDistanceKernels[2] = {
    cvn::stats::distances<float, true>, cvn::stats::distances<float, false>};
}

namespace cvn::stats {
namespace {

template <class T>
int32_t mahalanobis(QstSSTask *task, const MahKernel<T> *table) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  // The routine serves the task records that outlier detection and robust
  // covariance build for their workers: only those carry the range, centre,
  // matrix and output fields, which no editor sets.  A task without them
  // (one built through the editors) asks for something this routine does
  // not offer, and is refused as such rather than read through null
  // pointers.
  if (!task->mahFirst || !task->mahEnd || !task->mahCenter || !task->mahInverse ||
      !task->mahDistances)
    return QST_SS_ERR_UNSUPPORTED;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  const bool byVariable = read_int(iw, task->dataLayout) == QST_SS_LAYOUT_BY_VARIABLE;
  if (byVariable && !task->nObservations) return QST_SS_ERR_NOBS;
  const int64_t first = read_int(iw, task->mahFirst), end = read_int(iw, task->mahEnd);
  const int64_t n = task->nObservations ? read_int(iw, task->nObservations) : 0;
  if (first < 0 || end < first || (byVariable && end > n)) return QST_SS_ERR_NOBS;
  if (data_too_large(task, p, byVariable ? n : end)) return QST_SS_ERR_NOBS;
  if (!task->data) return QST_SS_ERR_NULL_DATA;
  T *work = static_cast<T *>(task->mahWork);
  int64_t workSize = 0;
  const bool block = task->mahWorkSize && work && (workSize = read_int(iw, task->mahWorkSize)) > 0;
  T stackRoom[1024];
  T *scratch = nullptr;
  if (!block) {
    if (p > 1024) {
      const int64_t bytes = checked_bytes(p, sizeof(T));
      scratch = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
      if (!scratch) return QST_SS_ERR_NO_MEMORY;
      work = scratch;
    } else {
      work = stackRoom;
    }
  }
  table[byVariable ? 0 : 1](p, n, first, end, block ? 1 : 0, work, workSize,
                            static_cast<const T *>(task->data), static_cast<const T *>(task->mahCenter),
                            static_cast<const T *>(task->mahInverse), static_cast<T *>(task->mahDistances));
  cvn_serv_deallocate(scratch);
  return 0;
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstdSSMahDistance(QstSSTask *task, uint64_t, int64_t, const CvnThreadServices *) {
  return cvn::stats::mahalanobis<double>(task, __qstdSSMahDistanceKernels);
}
CVN_EXPORT int32_t _qstsSSMahDistance(QstSSTask *task, uint64_t, int64_t, const CvnThreadServices *) {
  return cvn::stats::mahalanobis<float>(task, __qstsSSMahDistanceKernels);
}
