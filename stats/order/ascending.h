// The one order that the sorting routines hand out and the one answer that
// the selecting routines give for NaN data.
//
// Sorted data: the values that are not NaN ascending, -0 before +0 (radix
// sort where it applies, else the quicksort, which orders the zeros the
// same way), then the variable's NaNs in their input order.  Estimates that
// select (quantiles, medians, deviations about a median, streaming and
// weighted quantiles): a quiet NaN for a variable with a NaN among its
// values (of non-zero weight, for the weighted quantiles).  Data without
// NaN keep the order and the estimates they had.
#pragma once

#include <cstdint>
#include <limits>

#include "stats/order/quicksort.h"
#include "stats/order/radix.h"

namespace cvn::stats {

template <class T>
constexpr T kSelectionNaN = std::numeric_limits<T>::quiet_NaN();

template <class T>
inline bool any_nan(const T *a, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (__builtin_isnan(a[i])) return true;
  return false;
}

// Sorts a[0], a[step], ... a[(n - 1) step] in that order; work (n reals)
// serves the radix sort, which takes contiguous runs of fewer than 2^31.
// Returns the number of values that are not NaN.
template <class T>
inline int64_t sort_ascending(T *a, int64_t step, T *work, int64_t n) {
  const StridedKeys<T> keys{a, step};
  const int64_t m = nans_last(keys, n);
  if (step == 1 && m <= 0x7fffffff) {
    if (m < 2) return m;
    if constexpr (sizeof(T) == 4)
      __qstsRadixSort(a, work, (int32_t)m);
    else
      __qstdRadixSort(a, work, (int32_t)m);
  } else {
    quicksort(keys, m);
  }
  return m;
}

}  // namespace cvn::stats
