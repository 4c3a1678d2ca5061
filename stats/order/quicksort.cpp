// Exported quicksort, selection and strided sort; the pair sort of the
// weighted median.
#include "frame/export.h"
#include "stats/order/quicksort.h"

using cvn::stats::PairKeys;
using cvn::stats::StridedKeys;

CVN_EXPORT float __qstsQSortSelect(int64_t n, float *a, int64_t k) {
  return cvn::stats::quickselect(StridedKeys<float>{a, 1}, n, k);
}
CVN_EXPORT double __qstdQSortSelect(int64_t n, double *a, int64_t k) {
  return cvn::stats::quickselect(StridedKeys<double>{a, 1}, n, k);
}
CVN_EXPORT int32_t __qstsQSort(int64_t n, float *a) {
  cvn::stats::quicksort(StridedKeys<float>{a, 1}, n);
  return 0;
}
CVN_EXPORT int32_t __qstdQSort(int64_t n, double *a) {
  cvn::stats::quicksort(StridedKeys<double>{a, 1}, n);
  return 0;
}
CVN_EXPORT int32_t __qstsQSortStep(int64_t n, float *a, int64_t stride) {
  cvn::stats::quicksort(StridedKeys<float>{a, stride}, n);
  return 0;
}
CVN_EXPORT int32_t __qstdQSortStep(int64_t n, double *a, int64_t stride) {
  cvn::stats::quicksort(StridedKeys<double>{a, stride}, n);
  return 0;
}

extern "C" int32_t __qstsSSWMedianSort(int64_t n, float *values, float *weights) {
  cvn::stats::quicksort(PairKeys<float>{values, weights}, n);
  return 0;
}
extern "C" int32_t __qstdSSWMedianSort(int64_t n, double *values, double *weights) {
  cvn::stats::quicksort(PairKeys<double>{values, weights}, n);
  return 0;
}
