// Exported quicksort, selection and strided sort; the pair sort of the
// weighted median.  The exported three put NaNs last, in their input order,
// and order the rest.  A null array of one element or more is refused: the
// sorts return QST_SS_ERR_NULL_DATA, the selection a quiet NaN.
#include <limits>

#include "cvn_stats.h"
#include "frame/export.h"
#include "stats/order/quicksort.h"

using cvn::stats::PairKeys;
using cvn::stats::StridedKeys;

namespace {

template <class T>
int32_t sort_nans_last(int64_t n, T *a, int64_t stride) {
  if (!a && n > 0) return QST_SS_ERR_NULL_DATA;
  const StridedKeys<T> keys{a, stride};
  cvn::stats::quicksort(keys, cvn::stats::nans_last(keys, n));
  return 0;
}

// Rank k in the same order: a NaN when k falls among the NaNs.
template <class T>
T select_nans_last(int64_t n, T *a, int64_t k) {
  if (!a) return std::numeric_limits<T>::quiet_NaN();
  const StridedKeys<T> keys{a, 1};
  const int64_t m = cvn::stats::nans_last(keys, n);
  return k < m ? cvn::stats::quickselect(keys, m, k) : a[k];
}

}  // namespace

CVN_EXPORT float __qstsQSortSelect(int64_t n, float *a, int64_t k) { return select_nans_last(n, a, k); }
CVN_EXPORT double __qstdQSortSelect(int64_t n, double *a, int64_t k) { return select_nans_last(n, a, k); }
CVN_EXPORT int32_t __qstsQSort(int64_t n, float *a) { return sort_nans_last(n, a, 1); }
CVN_EXPORT int32_t __qstdQSort(int64_t n, double *a) { return sort_nans_last(n, a, 1); }
CVN_EXPORT int32_t __qstsQSortStep(int64_t n, float *a, int64_t stride) { return sort_nans_last(n, a, stride); }
CVN_EXPORT int32_t __qstdQSortStep(int64_t n, double *a, int64_t stride) { return sort_nans_last(n, a, stride); }

extern "C" int32_t __qstsSSWMedianSort(int64_t n, float *values, float *weights) {
  cvn::stats::quicksort(PairKeys<float>{values, weights}, n);
  return 0;
}
extern "C" int32_t __qstdSSWMedianSort(int64_t n, double *values, double *weights) {
  cvn::stats::quicksort(PairKeys<double>{values, weights}, n);
  return 0;
}
