// Pooled and group means and covariances from a group number per
// observation.  One parallel item per group number: the item accumulates its
// group into its thread's buffers, writes the group's outputs (slot k of a
// selected group is the number of selected groups below it) and merges its
// sums into the pooled totals under the host's lock.  The pooled outputs are
// written once every group has been merged.
//
// Group g: W = sum w, V = sum w^2, s = sum w x, S = scatter about s / W,
// D = W - V / W.  Group covariance S / D; pooled mean sum s / sum W; pooled
// covariance sum S / sum D.  A group whose total weight is 0 (no member, or
// no usable one) has no mean: it is left out of the pooled totals instead of
// turning every pooled element into NaN.
//
// Variables whose data lie far from 1, and weights far from it, are taken
// at a scale near 1 (power_of_two.h): one power of two per variable, one
// for the weights, applied to each value as it is read.  Every sum, product
// and ratio of the accumulation then rounds as at that scale without
// overflowing or sinking into the subnormal range; the weights' power
// cancels in every estimate, and the estimates are scaled back with one
// rounding, mean i by 2^-e(i) and covariance (i, j) by 2^-(e(i) + e(j)).
// The accumulation notes the largest magnitudes as it reads the data, so
// data near 1 are read once; only where those magnitudes lie far from 1 is
// every group taken again at its scale, its outputs written over.
//
// A divisor of 0 gives NaN, written as such rather than left to 1/0 times a
// numerator that should be 0 and may hold a rounding residue (the raw-sum
// form's scatter of a single member is x x - x x rounded, and 0 times 1/0 is
// NaN but a residue times it infinite): the mean of a group of weight 0, the
// covariance of a group with D = 0, and the pooled mean or covariance when
// all of the weight or all of the denominator is 0.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "frame/export.h"
#include "stats/order/common.h"
#include "stats/pooled/accumulate.h"
#include "stats/power_of_two.h"

// The item and merge functions handed to the host, one per precision.
int64_t __qstdSSPooledWorker(int64_t g, int64_t t, void *handle, void *context);
int64_t __qstsSSPooledWorker(int64_t g, int64_t t, void *handle, void *context);
int64_t __qstdSSPooledMerge(int64_t g, int64_t t, void *handle, void *context);
int64_t __qstsSSPooledMerge(int64_t g, int64_t t, void *handle, void *context);

namespace cvn::stats {
namespace {

template <class T>
constexpr CvnLockedWorker kWorker = std::is_same_v<T, double> ? __qstdSSPooledWorker : __qstsSSPooledWorker;
template <class T>
constexpr CvnLockedWorker kMerge = std::is_same_v<T, double> ? __qstdSSPooledMerge : __qstsSSPooledMerge;

template <class T>
struct QstSSPooledContext {
  int64_t nObservations, dimension;
  const void *data, *weights;
  int32_t byVariable;
  const void *variableMask;
  const void *groupIndex;
  T *groupMeans, *groupCovariances;
  T *threadSums, *threadScatters, *threadScratch;
  T *threadLargest;  // p + 1 largest magnitudes a thread, null where the data are read scaled
  T *pooledSum, *pooledScatter;
  double *groupWeight, *groupDenominator;  // totals are counted in double
  const int64_t *groupSlot;                // output slot of each selected group
  const int32_t *exponent;                 // variable i's data times 2^exponent[i], or null
  const PowerOfTwo *scale, *weightScale;   // the factors of the exponents, or null
  double totalWeight, totalDenominator;
  int32_t intWidth;
  int32_t wantGroupMean, wantPooledMean, wantGroupCovariance, wantPooledCovariance;
  const void *groupSelect;
  int32_t groupCovarianceFull, groupCovarianceUpper, pooledCovarianceFull, pooledCovarianceUpper;
  int64_t groupCovarianceStride;
  int64_t (*runLocked)(int64_t, int64_t, void *, void *, CvnLockedWorker);
  PooledForm form;
};

// Writes the means sum[i] / W of the selected variables at mean[i] and, when
// `matrix` is set, the elements scatter(max(i,j), min(i,j)) / D of the
// selected rows and columns in the layout (full: both (i,j) and (j,i); lower
// or upper rows: packed over the selected variables from the block start).
// Each quotient is the element times the reciprocal of its divisor, formed
// once, and taken back to the data's scale; a divisor of 0 writes NaN.
template <class T>
void write_estimates(const QstSSPooledContext<T> &c, double W, const T *sum, T *mean, double D,
                     const T *scatter, T *matrix, bool full, bool upper) {
  const int64_t p = c.dimension;
  constexpr T nan = std::numeric_limits<T>::quiet_NaN();
  const double a = 1 / W, b = 1 / D;
  // A quotient q at the scale 2^e of the data, rounded once to the
  // element type at theirs.
  const auto exponent = [&](int64_t i) { return c.exponent ? c.exponent[i] : 0; };
  const auto unscaled = [](double q, int e) { return e ? (T)std::ldexp(q, -e) : (T)q; };
  int64_t at = 0;
  for (int64_t i = 0; i < p; ++i) {
    if (!selected(c.variableMask, c.intWidth, i)) continue;
    mean[i] = W == 0 ? nan : unscaled(a * sum[i], exponent(i));
    if (!matrix) continue;
    auto value = [&](int64_t r, int64_t k) {
      return D == 0 ? nan : unscaled(b * scatter[std::max(r, k) * p + std::min(r, k)], exponent(r) + exponent(k));
    };
    for (int64_t j = full || upper ? i : 0; j < (full || upper ? p : i + 1); ++j) {
      if (!selected(c.variableMask, c.intWidth, j)) continue;
      const T v = value(i, j);
      if (full) {
        matrix[i * p + j] = v;
        matrix[j * p + i] = v;
      } else {
        matrix[at++] = v;
      }
    }
  }
}

template <class T>
int64_t pooled_merge(int64_t g, int64_t t, void *, void *context) {
  auto &c = *static_cast<QstSSPooledContext<T> *>(context);
  if (c.groupWeight[g] == 0) return 0;
  const int64_t p = c.dimension;
  const T *sum = c.threadSums + t * p;
  for (int64_t i = 0; i < p; ++i) c.pooledSum[i] += sum[i];
  if (c.pooledScatter) {
    const T *scatter = c.threadScatters + t * p * p;
    for (int64_t i = 0; i < p * p; ++i) c.pooledScatter[i] += scatter[i];
  }
  c.totalWeight += c.groupWeight[g];
  c.totalDenominator += c.groupDenominator[g];
  return 0;
}

template <class T>
int64_t pooled_worker(int64_t g, int64_t t, void *handle, void *context) {
  auto &c = *static_cast<QstSSPooledContext<T> *>(context);
  const int64_t p = c.dimension;
  T *sum = c.threadSums + t * p;
  T *scatter = c.threadScatters ? c.threadScatters + t * p * p : nullptr;
  const PooledInputs in = {c.nObservations, p, c.data, c.weights, c.groupIndex, c.byVariable != 0,
                           c.intWidth != 0, c.scale, c.weightScale};
  PooledTotals totals;
  pooled_accumulate<T>(c.form, in, g, sum, scatter, c.threadScratch + t * 3 * p,
                       c.threadLargest ? c.threadLargest + t * (p + 1) : nullptr, totals);
  // With fewer than two members of non-zero weight there is no spread: D is
  // 0 exactly, which W - V / W can miss by an ulp of W (fl(fl(w w) / w) is
  // not always w).
  const double W = totals.weight, D = totals.weighted < 2 ? 0 : W - totals.squares / W;
  c.groupWeight[g] = W;
  c.groupDenominator[g] = D;
  if ((c.wantGroupMean || c.wantGroupCovariance) && selected(c.groupSelect, c.intWidth, g)) {
    const int64_t k = c.groupSlot[g];
    T *matrix = c.wantGroupCovariance ? c.groupCovariances + k * c.groupCovarianceStride : nullptr;
    write_estimates(c, W, sum, c.groupMeans + k * p, D, scatter, matrix, c.groupCovarianceFull,
                    c.groupCovarianceUpper);
  }
  if (c.wantPooledMean || c.wantPooledCovariance) c.runLocked(g, t, handle, context, kMerge<T>);
  return 0;
}

}  // namespace
}  // namespace cvn::stats

int64_t __qstdSSPooledWorker(int64_t g, int64_t t, void *handle, void *context) {
  return cvn::stats::pooled_worker<double>(g, t, handle, context);
}
int64_t __qstsSSPooledWorker(int64_t g, int64_t t, void *handle, void *context) {
  return cvn::stats::pooled_worker<float>(g, t, handle, context);
}
int64_t __qstdSSPooledMerge(int64_t g, int64_t t, void *handle, void *context) {
  return cvn::stats::pooled_merge<double>(g, t, handle, context);
}
int64_t __qstsSSPooledMerge(int64_t g, int64_t t, void *handle, void *context) {
  return cvn::stats::pooled_merge<float>(g, t, handle, context);
}

namespace cvn::stats {
namespace {

// The powers of two that bring each variable and the weights near 1 (see
// the top of the file), in an area of the call's: per variable its largest
// magnitude, its factor and its exponent.
struct UnitScales {
  double *largest;
  PowerOfTwo *factor;
  int32_t *exponent;
  PowerOfTwo weights;
  bool dataMove = false, weightsMove = false;
};

// Finds the scales from the largest magnitudes that the accumulation noted
// (p + 1 a thread); false where every variable and the weights lie near 1
// already.  Those magnitudes leave NaN aside: where they ask for a scale,
// the exact ones are taken from the data, and a variable, or the weights,
// with a NaN or an infinity is left as it is.
template <class T>
bool find_unit_scales(const T *data, const T *weights, int64_t n, int64_t p, bool byVariable, const T *noted,
                      int64_t nThreads, UnitScales &s) {
  const auto largest_noted = [&](int64_t j) {
    T m = 0;
    for (int64_t t = 0; t < nThreads; ++t) m = std::max(m, noted[t * (p + 1) + j]);
    return (double)m;
  };
  bool far = weights && unit_exponent<T>(largest_noted(p)) != 0;
  for (int64_t j = 0; j < p; ++j) far |= unit_exponent<T>(largest_noted(j)) != 0;
  if (!far) return false;
  double *largest = s.largest;
  if (byVariable) {
    for (int64_t j = 0; j < p; ++j) largest[j] = largest_magnitude(data + j * n, n);
  } else {
    std::fill(largest, largest + p, 0.0);
    for (int64_t i = 0; i < n * p; i += p)
      for (int64_t j = 0; j < p; ++j) {
        const double v = std::fabs((double)data[i + j]);
        if (v > largest[j] || v != v) largest[j] = v;
      }
  }
  for (int64_t j = 0; j < p; ++j) {
    s.exponent[j] = unit_exponent<T>(largest[j]);
    s.factor[j] = PowerOfTwo(s.exponent[j]);
    s.dataMove |= s.exponent[j] != 0;
  }
  const int weightExponent = weights ? unit_exponent<T>(largest_magnitude(weights, n)) : 0;
  s.weights = PowerOfTwo(weightExponent);
  s.weightsMove = weightExponent != 0;
  return s.dataMove || s.weightsMove;
}

template <class T>
int32_t pooled_covariance(QstSSTask *task, uint64_t estimates, int64_t method, const CvnThreadServices *threads) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  const uint32_t layout = (uint32_t)*static_cast<const int32_t *>(task->dataLayout);
  if (!(layout & (QST_SS_LAYOUT_BY_VARIABLE | QST_SS_LAYOUT_BY_OBSERVATION))) return QST_SS_ERR_LAYOUT;
  int64_t p = 0, n = 0;
  if (const int32_t status = check_shape(task, p, n)) return status;
  const bool pooledCov = estimates & QST_SS_EST_POOLED_COVARIANCE, groupCov = estimates & QST_SS_EST_GROUP_COVARIANCE;
  const bool pooledAny = pooledCov || (estimates & QST_SS_EST_POOLED_MEAN);
  const bool groupAny = groupCov || (estimates & QST_SS_EST_GROUP_MEAN);
  if (!task->groupIndex) return QST_SS_ERR_NULL_GROUPS;
  if (pooledAny && !task->pooledMean) return QST_SS_ERR_NULL_POOLED_MEAN;
  if (pooledCov && !task->pooledCovarianceLayout) return QST_SS_ERR_NULL_LAYOUT;
  if (pooledCov && !task->pooledCovariance) return QST_SS_ERR_NULL_POOLED_COVARIANCE;
  if (groupAny && !task->groupSelect) return QST_SS_ERR_NULL_GROUPS;
  if (groupAny && !task->groupMeans) return QST_SS_ERR_NULL_GROUP_MEANS;
  if (groupCov && !task->groupCovarianceLayout) return QST_SS_ERR_NULL_LAYOUT;
  if (groupCov && !task->groupCovariances) return QST_SS_ERR_NULL_GROUP_COVARIANCES;
  if (!(method & QST_SS_ALG_ONE_PASS)) return QST_SS_ERR_UNSUPPORTED;

  QstSSPooledContext<T> c{};
  if (groupCov) {
    const uint32_t code = (uint32_t)*static_cast<const int32_t *>(task->groupCovarianceLayout);
    c.groupCovarianceUpper = (code & 2) != 0;
    c.groupCovarianceFull = !(code & 3);
    c.groupCovarianceStride = c.groupCovarianceFull ? p * p : p * (p + 1) / 2;
  }
  if (pooledCov) {
    const uint32_t code = (uint32_t)*static_cast<const int32_t *>(task->pooledCovarianceLayout);
    c.pooledCovarianceUpper = (code & 2) != 0;
    c.pooledCovarianceFull = !(code & 3);
  }
  const int64_t nThreads = p > 10 ? thread_limit(threads) : 1;
  const auto groupAt = [&](const void *array, int64_t j) {
    return iw ? static_cast<const int64_t *>(array)[j] : (int64_t) static_cast<const int32_t *>(array)[j];
  };
  int64_t largest = 0;
  for (int64_t j = 0; j < n; ++j) {
    const int64_t g = groupAt(task->groupIndex, j);
    if (g < 0) return QST_SS_ERR_GROUPS;
    largest = std::max(largest, g);
  }
  if (largest == INT64_MAX) return QST_SS_ERR_NO_MEMORY;
  const int64_t G = largest + 1;
  if (task->groupSelect)
    for (int64_t g = 0; g < G; ++g) {
      const int64_t flag = groupAt(task->groupSelect, g);
      if (flag != 0 && flag != 1) return QST_SS_ERR_GROUPS;
    }

  // Per thread: sums (p), scatter (p p when a covariance is asked for),
  // scratch (3p), largest magnitudes (p + 1); then the pooled sum and
  // scatter.
  const bool scatters = pooledCov || groupCov;
  const int64_t pp = checked_bytes(p, p);
  if (pp < 0 || pp > INT64_MAX / 4 - 5 * p - 1) return QST_SS_ERR_NO_MEMORY;
  const int64_t perThread = (scatters ? pp : 0) + 5 * p + 1;
  const int64_t pooled = pooledAny ? p + (pooledCov ? pp : 0) : 0;
  const int64_t threadReals = checked_bytes(perThread, nThreads);
  if (threadReals < 0 || threadReals > INT64_MAX / 8 - pooled) return QST_SS_ERR_NO_MEMORY;
  const int64_t perGroup = groupAny ? 3 : 2;
  if (checked_bytes(G, perGroup, 8) < 0) return QST_SS_ERR_NO_MEMORY;
  // The area of the UnitScales.
  const int64_t scaleBytes = checked_bytes(p, sizeof(double) + sizeof(PowerOfTwo) + sizeof(int32_t));
  if (scaleBytes < 0) return QST_SS_ERR_NO_MEMORY;
  T *work = static_cast<T *>(cvn_serv_allocate((size_t)((threadReals + pooled) * (int64_t)sizeof(T)), 128));
  if (!work) return QST_SS_ERR_NO_MEMORY;
  double *slots = static_cast<double *>(cvn_serv_allocate((size_t)(G * perGroup * 8), 128));
  void *scales = slots ? cvn_serv_allocate((size_t)scaleBytes, 128) : nullptr;
  if (!scales) {
    cvn_serv_deallocate(slots);
    cvn_serv_deallocate(work);
    return QST_SS_ERR_NO_MEMORY;
  }

  c.byVariable = (layout & QST_SS_LAYOUT_BY_VARIABLE) != 0;
  c.nObservations = n;
  c.dimension = p;
  c.data = task->data;
  c.weights = task->weights;
  c.variableMask = task->variableMask;
  c.groupIndex = task->groupIndex;
  c.groupMeans = static_cast<T *>(task->groupMeans);
  c.groupCovariances = static_cast<T *>(task->groupCovariances);
  c.threadSums = work;
  c.threadScatters = scatters ? work + nThreads * p : nullptr;
  c.threadScratch = work + nThreads * (p + (scatters ? pp : 0));
  c.threadLargest = c.threadScratch + nThreads * 3 * p;
  std::fill(c.threadLargest, c.threadLargest + nThreads * (p + 1), T(0));
  if (pooledAny) {
    c.pooledSum = work + threadReals;
    c.pooledScatter = pooledCov ? c.pooledSum + p : nullptr;
  }
  c.groupWeight = slots;
  c.groupDenominator = slots + G;
  if (groupAny) {
    int64_t *slot = reinterpret_cast<int64_t *>(slots + 2 * G);
    for (int64_t g = 0, k = 0; g < G; ++g) {
      slot[g] = k;
      k += groupAt(task->groupSelect, g) != 0;
    }
    c.groupSlot = slot;
  }
  c.intWidth = iw;
  c.wantGroupMean = (estimates & QST_SS_EST_GROUP_MEAN) != 0;
  c.wantPooledMean = (estimates & QST_SS_EST_POOLED_MEAN) != 0;
  c.wantGroupCovariance = groupCov;
  c.wantPooledCovariance = pooledCov;
  c.groupSelect = task->groupSelect;
  c.runLocked = thread_table(threads).runLocked;
  c.form = pooled_form<T>(n);

  const auto accumulate_all = [&] {
    if (pooledAny) std::fill(c.pooledSum, c.pooledSum + pooled, T(0));
    c.totalWeight = c.totalDenominator = 0;
    thread_table(threads).parallelForLocked(G, nThreads, &c, kWorker<T>);
  };
  accumulate_all();
  UnitScales unit;
  unit.largest = static_cast<double *>(scales);
  unit.factor = reinterpret_cast<PowerOfTwo *>(unit.largest + p);
  unit.exponent = reinterpret_cast<int32_t *>(unit.factor + p);
  if (find_unit_scales(static_cast<const T *>(task->data), static_cast<const T *>(task->weights), n, p,
                       c.byVariable, c.threadLargest, nThreads, unit)) {
    c.threadLargest = nullptr;
    c.scale = unit.dataMove ? unit.factor : nullptr;
    c.exponent = unit.dataMove ? unit.exponent : nullptr;
    c.weightScale = unit.weightsMove ? &unit.weights : nullptr;
    accumulate_all();
  }
  if (pooledAny)
    write_estimates(c, c.totalWeight, c.pooledSum, static_cast<T *>(task->pooledMean), c.totalDenominator,
                    c.pooledScatter, pooledCov ? static_cast<T *>(task->pooledCovariance) : nullptr,
                    c.pooledCovarianceFull, c.pooledCovarianceUpper);
  cvn_serv_deallocate(scales);
  cvn_serv_deallocate(slots);
  cvn_serv_deallocate(work);
  return 0;
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstdSSPooledCovariance(QstSSTask *task, uint64_t estimates, int64_t method,
                                           const CvnThreadServices *threads) {
  return cvn::stats::pooled_covariance<double>(task, estimates, method, threads);
}
CVN_EXPORT int32_t _qstsSSPooledCovariance(QstSSTask *task, uint64_t estimates, int64_t method,
                                           const CvnThreadServices *threads) {
  return cvn::stats::pooled_covariance<float>(task, estimates, method, threads);
}
