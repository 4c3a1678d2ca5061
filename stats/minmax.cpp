// Running minimum and maximum of every selected variable.
//
// An observation x replaces the running value only when x < minimum (or
// x > maximum): a NaN observation never replaces anything, a NaN already in
// an output stays, and equal values leave it unchanged.  Because the rule is
// strict, a scan split into lanes and combined at the end by the same rule
// gives the same value as the scan in order (up to the sign of a zero).
#include "frame/export.h"
#include "stats/task.h"

namespace cvn::stats {
namespace {

#if CVN_XEL_AVX2
constexpr int kVectorBytes = 32;
#else
constexpr int kVectorBytes = 16;
#endif

template <class T>
struct Extremes {
  bool wantMin, wantMax;

  // Scans n contiguous values into lo and hi, lanes first.
  void scan(const T *x, int64_t n, T &lo, T &hi) const {
    typedef T V __attribute__((vector_size(kVectorBytes)));
    constexpr int64_t W = kVectorBytes / sizeof(T);
    V vlo, vhi;
    for (int64_t l = 0; l < W; ++l) {
      vlo[l] = lo;
      vhi[l] = hi;
    }
    int64_t j = 0;
    for (; j + W <= n; j += W) {
      V v;
      __builtin_memcpy(&v, x + j, sizeof v);
      if (wantMin) vlo = v < vlo ? v : vlo;
      if (wantMax) vhi = v > vhi ? v : vhi;
    }
    for (int64_t l = 0; l < W; ++l) update(vlo[l], vhi[l], lo, hi);
    for (; j < n; ++j) update(x[j], x[j], lo, hi);
  }

  void update(T forMin, T forMax, T &lo, T &hi) const {
    if (wantMin && forMin < lo) lo = forMin;
    if (wantMax && forMax > hi) hi = forMax;
  }
};

template <class T>
int32_t minmax(QstSSTask *task, uint64_t estimateMask, int64_t method) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  const int32_t iw = task->intWidth;
  const uint32_t layout = read_code(iw, task->dataLayout);
  if (!(layout & (QST_SS_LAYOUT_BY_VARIABLE | QST_SS_LAYOUT_BY_OBSERVATION))) return QST_SS_ERR_LAYOUT;
  const bool byVariable = (layout & QST_SS_LAYOUT_BY_VARIABLE) != 0;
  const Extremes<T> ex{(estimateMask & QST_SS_EST_MINIMUM) != 0,
                       (estimateMask & QST_SS_EST_MAXIMUM) != 0};
  if (ex.wantMin && !task->minimum) return QST_SS_ERR_NULL_MINIMUM;
  if (ex.wantMax && !task->maximum) return QST_SS_ERR_NULL_MAXIMUM;
  if (!(method & (QST_SS_ALG_DIRECT | QST_SS_ALG_ONE_PASS))) return QST_SS_ERR_UNSUPPORTED;
  if (!task->nObservations) return QST_SS_ERR_NOBS;
  if (!task->data) return QST_SS_ERR_NULL_DATA;
  if (!ex.wantMin && !ex.wantMax) return 0;

  const int64_t p = read_int(iw, task->dimension), n = read_int(iw, task->nObservations);
  if (p < 1 || n < 1) return 0;
  if (data_too_large(task, p, n)) return QST_SS_ERR_NOBS;
  const T *data = static_cast<const T *>(task->data);
  const void *mask = task->variableMask;
  // An output that is not requested is neither read nor written; a dummy
  // running value stands in for it.
  T dummy = 0;
  T *lo = ex.wantMin ? static_cast<T *>(task->minimum) : nullptr;
  T *hi = ex.wantMax ? static_cast<T *>(task->maximum) : nullptr;
  auto loAt = [&](int64_t i) -> T & { return lo ? lo[i] : dummy; };
  auto hiAt = [&](int64_t i) -> T & { return hi ? hi[i] : dummy; };
  if (byVariable) {
    for (int64_t i = 0; i < p; ++i) {
      if (!selected(mask, iw, i)) continue;
      T l = loAt(i), h = hiAt(i);
      ex.scan(data + i * n, n, l, h);
      if (lo) lo[i] = l;
      if (hi) hi[i] = h;
    }
  } else {
    for (int64_t j = 0; j < n; ++j) {
      const T *row = data + j * p;
      for (int64_t i = 0; i < p; ++i)
        if (selected(mask, iw, i)) ex.update(row[i], row[i], loAt(i), hiAt(i));
    }
  }
  return 0;
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstsSSMinmax(QstSSTask *task, uint64_t estimateMask, int64_t method) {
  return cvn::stats::minmax<float>(task, estimateMask, method);
}
CVN_EXPORT int32_t _qstdSSMinmax(QstSSTask *task, uint64_t estimateMask, int64_t method) {
  return cvn::stats::minmax<double>(task, estimateMask, method);
}
