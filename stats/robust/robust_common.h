// What the robust covariance and the outlier detection share: the library's
// own estimators by precision, the internal task records they call them on,
// the data at unit scale they work on, and the robust location and scale of
// a sample.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

// The data to estimate on, at unit scale: variable k of the copy is the
// caller's less shift[k] (0 for a variable whose median lies near 0 beside
// its MAD, both of a sample, see unit_powers) times 2^power[k]; without a
// shift or a power other than 0, the caller's data themselves.  Both steps
// are exact but for the rounding of the difference, which a power of two
// does not change, so that data times 2^j (variable k times 2^j(k), where
// each variable has its own power) give the same copy bit for bit wherever
// those data are exact.

template <class T>
struct UnitData {
  const T *data = nullptr;
  const T *shift = nullptr;   // null: nothing taken
  const int *power = nullptr;  // null: every power 0
  // Not null: `data` are the caller's, and the powers are the caller's to
  // apply to the covariance matrices instead (see unit_data).
  const int *matrixPower = nullptr;
  void *area = nullptr, *powers = nullptr, *copy = nullptr;
  UnitData() = default;
  UnitData(const UnitData &) = delete;
  UnitData &operator=(const UnitData &) = delete;
  ~UnitData() {
    cvn_serv_deallocate(area);
    cvn_serv_deallocate(powers);
    cvn_serv_deallocate(copy);
  }
};

inline constexpr int64_t kUnitSample = 127;

// The largest finite |x[i stride]| (of non-zero weight w[i] when Weighted),
// in four runs of observations that keep the comparisons apart.
template <bool Weighted, class T>
T largest_taken(const T *x, int64_t stride, const T *w, int64_t n) {
  const auto size = [&](int64_t i) {
    const T a = std::fabs(x[i * stride]);
    const T finite = a <= std::numeric_limits<T>::max() ? a : (T)0;
    if constexpr (Weighted) return w[i] != 0 ? finite : (T)0;
    return finite;
  };
  T part[4] = {0, 0, 0, 0};
  int64_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (int q = 0; q < 4; ++q) part[q] = std::max(part[q], size(i + q));
  for (; i < n; ++i) part[0] = std::max(part[0], size(i));
  return std::max(std::max(part[0], part[1]), std::max(part[2], part[3]));
}

// largest_taken of every variable into largest (p reals), one variable an
// item on the host's threads: the one pass over all the data that finding
// the powers takes.
template <class T>
struct LargestOfVariables {
  int64_t p, n;
  bool byVariable;
  const T *data, *weights;
  T *largest;
};

template <class T>
int64_t largest_worker(int64_t k, int64_t, int64_t, void *context) {
  const auto &c = *static_cast<const LargestOfVariables<T> *>(context);
  const T *x = c.byVariable ? c.data + k * c.n : c.data + k;
  const int64_t stride = c.byVariable ? 1 : c.p;
  c.largest[k] = c.weights ? largest_taken<true>(x, stride, c.weights, c.n) : largest_taken<false>(x, stride, c.weights, c.n);
  return 0;
}

template <class T>
void largest_of_variables(int64_t p, int64_t n, int64_t layout, const T *data, const T *weights, T *largest,
                          const CvnThreadServices *threads) {
  LargestOfVariables<T> c{p, n, layout == QST_SS_LAYOUT_BY_VARIABLE, data, weights, largest};
  thread_table(threads).parallelFor(p, threads_for_work(threads, (double)p * (double)n, p), &c, largest_worker<T>);
}

// The powers of two that bring each variable to unit scale, from a sample
// of its finite values (of non-zero weight, with weights): the values at
// kUnitSample positions, one in each of as many equal runs of observations
// at an offset mixed from the run's number (so that no period of the data
// meets them), or all of them when there are no more (the first ones where
// none lies at those positions), a choice that no power of two changes.
// 2^-power is the binade of the sample's median absolute deviation, or,
// where more than half of it equals the median, of its largest deviation
// from it; a variable whose sample is constant takes the binade of its
// largest value, and one all 0 or without a value taken the power 0.  The
// median and the MAD are the lower middle values, which no rounding
// enters, and a deviation rounds as the values do, relative to its size (a
// subnormal difference is exact), so that they scale with the data; a
// deviation that overflows lies in the binade above the type's largest.
// One power for all variables (`each` false) is that of the widest spread,
// or of the largest constant where no variable varies.  A power is lowered
// where it would bring a variable's largest value (of all of them) within
// 2^-3 of the type's largest, so that differences of scaled values stay
// finite.  With `shift`, shift[k] is the sample's median where that lies
// far from zero beside the sample's MAD (see far_from_zero.h), else 0: a
// value of the data near their centre, which data moved by c move by c.
// Returns the binade of the largest value of non-zero weight at unit scale
// (INT_MIN: none).
template <class T>
int unit_powers(int64_t p, int64_t n, int64_t layout, const T *data, const T *weights, bool each,
                const T *largestOf, int *power, T *shift) {
  using L = std::numeric_limits<T>;
  constexpr int top = L::max_exponent - 1 - 3;
  const bool byVariable = layout == QST_SS_LAYOUT_BY_VARIABLE;
  const int64_t run = n / kUnitSample;
  // Over the variables: the widest binade of a spread and of a constant
  // (INT_MIN: none yet), and the lowest cap.
  int widest[2] = {INT_MIN, INT_MIN}, lowest = INT_MAX;
  // The largest binade of a value, as it is and at unit scale.
  int largestBinade = INT_MIN, unitTop = INT_MIN;
  for (int64_t k = 0; k < p; ++k) {
    const T *x = byVariable ? data + k * n : data + k;
    const int64_t stride = byVariable ? 1 : p;
    const auto taken = [&](int64_t i) {
      return std::fabs(x[i * stride]) <= L::max() && !(weights && weights[i] == 0);
    };
    const T largest = largestOf[k];
    power[k] = 0;
    if (shift) shift[k] = 0;
    if (!(largest > 0)) continue;
    T y[kUnitSample];
    int64_t m = 0;
    if (n > kUnitSample)
      for (int64_t j = 0; j < kUnitSample; ++j) {
        const int64_t i = j * run + (int64_t)(((uint64_t)j * 0x9e3779b97f4a7c15ull >> 32) % (uint64_t)run);
        if (taken(i)) y[m++] = x[i * stride];
      }
    if (m == 0)
      for (int64_t i = 0; i < n && m < kUnitSample; ++i)
        if (taken(i)) y[m++] = x[i * stride];
    if (m == 0) continue;
    T *middle = y + (m - 1) / 2;
    std::nth_element(y, middle, y + m);
    const T med = *middle;
    T farthest = 0;
    for (int64_t i = 0; i < m; ++i) farthest = std::max(farthest, y[i] = std::fabs(y[i] - med));
    std::nth_element(y, middle, y + m);
    if (shift) shift[k] = far_shift(med, *middle);
    const auto exponent = [](T d) { return d <= L::max() ? std::ilogb(d) : L::max_exponent; };
    const bool varies = farthest > 0;
    const int e = varies ? exponent(*middle > 0 ? *middle : farthest) : std::ilogb(largest);
    const int cap = top - std::ilogb(largest);
    power[k] = std::min(-e, cap);
    widest[varies] = std::max(widest[varies], e);
    lowest = std::min(lowest, cap);
    largestBinade = std::max(largestBinade, std::ilogb(largest));
    unitTop = std::max(unitTop, std::ilogb(largest) + power[k]);
  }
  if (each) return unitTop;
  const int e = widest[1] != INT_MIN ? widest[1] : widest[0];
  for (int64_t k = 0; k < p; ++k) power[k] = e != INT_MIN ? std::min(-e, lowest) : 0;
  return largestBinade == INT_MIN ? INT_MIN : largestBinade + power[0];
}

// ldexp(x, e) for one e and many x: the product by 2^e itself where that is
// a normal number (rounded once, as ldexp rounds), ldexp beyond.
template <class T>
struct FixedLdexp {
  int e;
  T factor;
  bool normal;
  explicit FixedLdexp(int e_)
      : e(e_),
        factor(std::ldexp((T)1, e_)),
        normal(e_ >= std::numeric_limits<T>::min_exponent - 1 && e_ < std::numeric_limits<T>::max_exponent) {}
  T of(T x) const { return normal ? x * factor : std::ldexp(x, e); }
};

// x less s times 2^e: scaled first where the scale is down, so that the
// difference of values near the type's largest does not overflow.
template <class T>
T to_unit(T x, T s, const FixedLdexp<T> &f) {
  return f.e < 0 ? f.of(x) - f.of(s) : f.of(x - s);
}

// Whether the data with these powers are tame: each power within
// 2^+-kTameBand, and the largest value of non-zero weight below 2^(E/4)
// at unit scale (unitTop its binade, E the type's largest exponent).  Then
// no sum, product or Mahalanobis distance of the method leaves the normal
// numbers at either scale, so that each one formed from the data as they
// are is the one at unit scale times a power of two: a covariance matrix
// times 2^(power a + power b) is bit for bit the one of the data at unit
// scale, and the inverse of the latter times the same powers the inverse
// for the data as they are.  (An observation of weight 0 is never a
// member, whatever its distance at either scale.)
template <class T>
inline constexpr int kTameBand = sizeof(T) == 8 ? 128 : 16;

template <class T>
bool tame(int64_t p, const int *power, int unitTop) {
  if (unitTop >= std::numeric_limits<T>::max_exponent / 4) return false;
  for (int64_t k = 0; k < p; ++k)
    if (std::abs(power[k]) > kTameBand<T>) return false;
  return true;
}

// c (p x p) times 2^(power a + power b) in entry (a, b): a covariance to
// unit scale and its inverse back, both exact for tame data.
template <class T>
void scale_matrix(int64_t p, T *c, const int *power) {
  for (int64_t b = 0; b < p; ++b)
    for (int64_t a = 0; a < p; ++a) c[b * p + a] = std::ldexp(c[b * p + a], power[a] + power[b]);
}

// The unit-scale data of the caller's: shifted where `centre` asks and far
// from zero, with powers per variable (`each`) or one for all.  With
// `matrixInstead`, data that need no shift and are tame are not copied: the
// caller takes them as they are and brings its covariance matrices to unit
// scale instead (out.matrixPower, with scale_matrix), which gives the same
// results bit for bit without the pass over a copy of the data.
template <class T>
int32_t unit_data(int64_t p, int64_t n, int64_t layout, const T *data, const T *weights,
                  bool centre, bool each, bool matrixInstead, const CvnThreadServices *threads,
                  UnitData<T> &out) {
  out.data = data;
  // p shifts.
  const int64_t bytes = checked_bytes(p, sizeof(T));
  T *shift = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!(out.area = shift)) return QST_SS_ERR_NO_MEMORY;
  // p largest magnitudes, then p powers.
  const int64_t powerBytes = checked_bytes(p, sizeof(T) + sizeof(int));
  T *largest = powerBytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)powerBytes, 128));
  if (!(out.powers = largest)) return QST_SS_ERR_NO_MEMORY;
  int *power = reinterpret_cast<int *>(largest + p);
  for (int64_t k = 0; k < p; ++k) shift[k] = 0;
  largest_of_variables(p, n, layout, data, weights, largest, threads);
  const int unitTop = unit_powers(p, n, layout, data, weights, each, largest, power, centre ? shift : nullptr);
  bool shifted = false, scaled = false;
  for (int64_t k = 0; k < p; ++k) shifted |= shift[k] != 0, scaled |= power[k] != 0;
  if (!shifted && !scaled) return 0;
  if (matrixInstead && !shifted && tame<T>(p, power, unitTop)) {
    out.matrixPower = power;
    return 0;
  }
  const int64_t copyBytes = checked_bytes(p, n, sizeof(T));
  T *copy = copyBytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)copyBytes, 128));
  if (!(out.copy = copy)) return QST_SS_ERR_NO_MEMORY;
  // By observation, in blocks of observations that stay in cache while each
  // variable of them is taken.
  const bool byVariable = layout == QST_SS_LAYOUT_BY_VARIABLE;
  const int64_t block = byVariable ? n : 256;
  for (int64_t first = 0; first < n; first += block)
    for (int64_t k = 0; k < p; ++k) {
      const FixedLdexp<T> f(power[k]);
      const int64_t end = std::min(n, first + block);
      if (byVariable)
        for (int64_t i = first; i < end; ++i) copy[k * n + i] = to_unit(data[k * n + i], shift[k], f);
      else
        for (int64_t i = first; i < end; ++i) copy[i * p + k] = to_unit(data[i * p + k], shift[k], f);
    }
  out.data = copy;
  if (shifted) out.shift = shift;
  if (scaled) out.power = power;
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
