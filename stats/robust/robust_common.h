// What the robust covariance and the outlier detection share: the library's
// own estimators by precision, the internal task records they call them on,
// and the robust location and scale of a sample.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "stats/far_from_zero.h"
#include "stats/order/common.h"
#include "stats/task.h"

namespace cvn::stats {

template <class T>
struct Estimators;
template <>
struct Estimators<double> {
  static constexpr auto quantiles = _qstdSSQuantiles;
  static constexpr auto wmedian = _qstdSSWMedian;
  static constexpr auto basic = _qstdSSBasic;
  static constexpr auto distances = _qstdSSMahDistance;
  static constexpr auto testRank = __qstdTestCovRank;
  static constexpr auto invert = __qstdInvCov;
};
template <>
struct Estimators<float> {
  static constexpr auto quantiles = _qstsSSQuantiles;
  static constexpr auto wmedian = _qstsSSWMedian;
  static constexpr auto basic = _qstsSSBasic;
  static constexpr auto distances = _qstsSSMahDistance;
  static constexpr auto testRank = __qstsTestCovRank;
  static constexpr auto invert = __qstsInvCov;
};

// The threads for the distances of n observations of p variables, a block
// of observations a thread: p^2 terms an observation.
inline int64_t distance_threads(const CvnThreadServices *threads, int64_t n, int64_t p) {
  return threads_for_work(threads, (double)n * (double)p * (double)p, n);
}

// A task record of the library's own, every field null but the shape, whose
// integers live in 64-bit cells (read as 32-bit integers, their low halves
// hold the same values).
struct InternalTask {
  QstSSTask task;
  int64_t p, n, layout, count = 1, matrixLayout = QST_SS_MATRIX_FULL, first = 0, end = 0, workSize = 0;

  InternalTask(int32_t intWidth, int64_t p_, int64_t n_, int64_t layout_, const void *data) {
    std::memset(static_cast<void *>(&task), 0, sizeof task);
    p = p_, n = n_, layout = layout_;
    task.intWidth = intWidth;
    task.dimension = &p;
    task.nObservations = &n;
    task.dataLayout = &layout;
    task.data = data;
  }
  InternalTask(const InternalTask &) = delete;
  InternalTask &operator=(const InternalTask &) = delete;
};

// The median (order 0.5) of every variable of a record into `out`.
template <class T>
int32_t medians(InternalTask &t, T *out, const CvnThreadServices *threads) {
  static const T half = (T)0.5;
  t.task.nQuantileOrders = &t.count;
  t.task.quantileOrders = &half;
  t.task.quantiles = out;
  return Estimators<T>::quantiles(&t.task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, threads);
}

// The median of n contiguous values.
template <class T>
int32_t median_of(int32_t intWidth, const T *y, int64_t n, T *out, const CvnThreadServices *threads) {
  InternalTask t(intWidth, 1, n, QST_SS_LAYOUT_BY_VARIABLE, y);
  return medians(t, out, threads);
}

// Weighted mean and full covariance of a record's data (weight 0 excludes
// an observation); W and W2 come back in sums[0] and sums[1].
template <class T>
int32_t mean_and_covariance(InternalTask &t, const T *weights, T *sums, T *mean, T *covariance,
                            int64_t method, const CvnThreadServices *threads) {
  t.task.weights = weights;
  if (sums) {
    sums[0] = sums[1] = 0;
    t.task.sumOfWeights = sums;
  }
  t.task.mean = mean;
  t.task.covariance = covariance;
  t.task.covarianceLayout = &t.matrixLayout;
  return Estimators<T>::basic(&t.task, QST_SS_EST_COVARIANCE, method, threads);
}

// The data to estimate on: where some variable's median lies far from 0
// beside its MAD (see far_from_zero.h), a copy less each such median, with
// shift[k] what was taken from variable k (0 for the others); otherwise the
// caller's data, and shift null.

template <class T>
struct Centred {
  const T *data = nullptr;
  const T *shift = nullptr;
  void *area = nullptr, *copy = nullptr;
  Centred() = default;
  Centred(const Centred &) = delete;
  Centred &operator=(const Centred &) = delete;
  ~Centred() {
    cvn_serv_deallocate(area);
    cvn_serv_deallocate(copy);
  }
};

template <class T>
int32_t centre_far_data(int32_t intWidth, int64_t p, int64_t n, int64_t layout, const T *data,
                        const CvnThreadServices *threads, Centred<T> &out) {
  out.data = data;
  const bool byVariable = layout == QST_SS_LAYOUT_BY_VARIABLE;
  const auto at = [&](int64_t k, int64_t i) { return byVariable ? k * n + i : i * p + k; };
  int64_t reals;
  const int64_t bytes = __builtin_add_overflow(p, n, &reals) ? -1 : checked_bytes(reals, sizeof(T));
  T *shift = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!(out.area = shift)) return QST_SS_ERR_NO_MEMORY;
  T *dev = shift + p;
  int32_t s;
  {
    InternalTask all(intWidth, p, n, layout, data);
    s = medians(all, shift, threads);
  }
  bool any = false;
  for (int64_t k = 0; k < p && s >= 0; ++k) {
    const T med = shift[k];
    for (int64_t i = 0; i < n; ++i) dev[i] = std::fabs(data[at(k, i)] - med);
    T mad;
    s = median_of(intWidth, dev, n, &mad, threads);
    shift[k] = far_shift(med, mad);
    any |= shift[k] != 0;
  }
  if (s < 0 || !any) return s < 0 ? s : 0;
  const int64_t copyBytes = checked_bytes(p, n, sizeof(T));
  T *copy = copyBytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)copyBytes, 128));
  if (!(out.copy = copy)) return QST_SS_ERR_NO_MEMORY;
  for (int64_t k = 0; k < p; ++k)
    for (int64_t i = 0; i < n; ++i) copy[at(k, i)] = data[at(k, i)] - shift[k];
  out.data = copy;
  out.shift = shift;
  return 0;
}

// The biweight location and the scale of n values y given their median and
// MAD s: mu = sum b y / sum b, b = (1 - u^2)^2 for u = |(y - med)/(4.5 s)|
// <= 1; sigma^2 = s^2 Q/n with Q the sum of min(((y - mu)/s)^2, 9).  With
// s = 0, mu is the plain mean and Q and sigma are 0.  Returns Q; sigma in
// *sigma and mu in *mu when asked.
template <class T>
T location_scale(const T *y, int64_t n, T med, T s, T *mu, T *sigma) {
  const T c1 = (T)4.5, c2 = (T)3;
  const T a = s > 0 ? 1 / s : 0;
  T sb = 0, sby = 0;
  for (int64_t i = 0; i < n; ++i) {
    const T u = std::fabs(a * (y[i] - med) / c1);
    const T b = u <= 1 ? (1 - u * u) * (1 - u * u) : 0;
    sb += b;
    sby += b * y[i];
  }
  const T m = sby / sb;
  T q = 0;
  for (int64_t i = 0; i < n; ++i) {
    const T z = a * (y[i] - m);
    q += std::fabs(z / c2) <= 1 ? z * z : c2 * c2;
  }
  if (mu) *mu = m;
  if (sigma) *sigma = s * (T)__qstdSqrt((double)(q / (T)n));
  return q;
}

}  // namespace cvn::stats
