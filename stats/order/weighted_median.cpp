// Weighted quantile (0.5: the weighted median) of every variable, found by
// cumulative weight over the (value, weight) pairs sorted by value.  Pairs
// of weight 0 are set aside first: they take no part in the walk, the
// parity or the averaging, whatever their value.  NaN for a variable with a
// NaN value of non-zero weight or with no pair of non-zero weight, and for
// all of them with a NaN weight.
#include <cmath>

#include "frame/export.h"
#include "stats/order/ascending.h"
#include "stats/order/common.h"
#include "stats/order/quantiles.h"
#include "stats/power_of_two.h"

namespace cvn::stats {
namespace {

// The weighted quantile of n sorted pairs at target f = W q.
template <class T>
T weighted_quantile(const T *x, const T *w, int64_t n, T W, T q) {
  // The ends are the extreme values of positive weight: the walk's running
  // sums, formed in sorted order, can fall short of W (or pass it) by
  // rounding, where order 1 would interpolate below the largest value.
  if (q <= 0 || q >= 1) {
    int64_t j = q <= 0 ? 0 : n - 1;
    const int64_t step = q <= 0 ? 1 : -1;
    while (j >= 0 && j < n && !(w[j] > 0)) j += step;
    if (j >= 0 && j < n) return x[j];
  }
  const T f = W * q;
  T S = 0;
  int64_t j = 0;
  for (;; ++j) {
    S += w[j];
    if (S >= f || j == n - 1) break;
  }
  const bool odd = (n & 1) != 0;
  if (S > f) {
    const T before = S - w[j];
    if (before <= 0) return x[j];
    int64_t jp = j - 1;
    while (jp >= 0 && !(w[jp] > 0)) --jp;
    // Negative weights lie outside the definition: with no earlier positive
    // weight there is nothing to interpolate from.
    if (jp < 0) return x[j];
    if (odd && before == q * (W - w[j])) return x[j];
    if (T settled; settled_between(x[jp], x[j], settled)) return settled;
    return between(x[jp], x[j], (f - before) / (S - before));
  }
  if (odd || j == n - 1) return x[j];
  int64_t jn = j + 1;
  while (jn < n && !(w[jn] > 0)) ++jn;
  if (jn == n) jn = n - 1;
  return half_sum(x[j], x[jn]);
}

template <class T>
int32_t weighted_median(QstSSTask *task) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  int64_t p = 0, n = 0;
  if (const int32_t st = check_shape(task, p, n)) return st;
  if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  if (!task->weights) return QST_SS_ERR_NULL_WEIGHTS;
  if (!task->quantileOrders) return QST_SS_ERR_NULL_QUANTILE_ORDERS;
  if (!task->quantiles) return QST_SS_ERR_NULL_QUANTILES;
  const int32_t iw = task->intWidth;
  const bool byVariable = read_int(iw, task->dataLayout) == QST_SS_LAYOUT_BY_VARIABLE;
  const T q = *static_cast<const T *>(task->quantileOrders);
  const T *data = static_cast<const T *>(task->data);
  const T *weights = static_cast<const T *>(task->weights);
  T *out = static_cast<T *>(task->quantiles);
  const int64_t bytes = checked_bytes(2, n, sizeof(T));
  T *area = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!area) return QST_SS_ERR_NO_MEMORY;
  // Weights far from 1 are brought near it by a power of two: the walk
  // forms only sums, differences and ratios of weights, which then round as
  // they would at unit scale, without overflowing or sinking into the
  // subnormal range.
  const double largest = largest_magnitude(weights, n);
  const int e = unit_exponent<T>(largest);
  const PowerOfTwo scale(e);
  const auto weight = [&](int64_t i) { return e ? (T)scale.of((double)weights[i]) : weights[i]; };
  T W = 0;
  for (int64_t i = 0; i < n; ++i) W += weight(i);
  // A NaN weight leaves no target to walk to: every variable's result is
  // NaN, as is that of a variable with a NaN value.
  const bool nanWeight = __builtin_isnan(W) || largest != largest;
  T *x = area, *w = area + n;
  for (int64_t v = 0; v < p; ++v) {
    const T *column = byVariable ? data + v * n : data + v;
    const int64_t step = byVariable ? 1 : p;
    int64_t kept = 0;
    for (int64_t i = 0; i < n; ++i)
      if (weights[i] != 0) x[kept] = column[i * step], w[kept++] = weight(i);
    if (nanWeight || kept == 0 || any_nan(x, kept)) {
      out[v] = kSelectionNaN<T>;
      continue;
    }
    quicksort(PairKeys<T>{x, w}, kept);
    out[v] = weighted_quantile(x, w, kept, W, q);
  }
  cvn_serv_deallocate(area);
  return 0;
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstsSSWMedian(QstSSTask *task, uint64_t, int64_t, const CvnThreadServices *) {
  return cvn::stats::weighted_median<float>(task);
}
CVN_EXPORT int32_t _qstdSSWMedian(QstSSTask *task, uint64_t, int64_t, const CvnThreadServices *) {
  return cvn::stats::weighted_median<double>(task);
}
