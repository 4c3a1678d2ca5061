// Pooled and group means and covariances from a group number per
// observation.  One parallel item per batch of group numbers (a group each
// on more than one thread): the item accumulates its groups into its
// thread's buffers and, group by group in increasing order, writes the
// group's outputs (slot k of a selected group is the number of selected
// groups below it) and merges its sums into the pooled totals under the
// host's lock.  The pooled outputs are
// written once every group has been merged.
//
// Group g: W = sum w, V = sum w^2, m its exact mean, S its scatter about m,
// D = W - V / W.  Group covariance S / D; pooled mean sum W m / sum W;
// pooled covariance sum S / sum D.  A group whose total weight is 0 (no
// member, or no usable one) has no mean: it is left out of the pooled
// totals instead of turning every pooled element into NaN.  Each group is
// accumulated on its own (accumulate.h), so that nothing of another group,
// its magnitudes included, enters its estimates.
//
// Scale.  Float data are folded in double, where no sum or product of them
// leaves the normal numbers.  Double data are folded as they are; where a
// group's results say that something may have left the normal numbers (a
// mean or a scatter not finite, a mean near the subnormal numbers, a spread
// beyond 2^+-256, a spread of 0 that its data may not have, weights whose
// squares do), the group is taken again with each such variable, and the
// weights, times the power of two that brings its largest magnitude among
// the members to [1, 2): every sum and product then rounds as at that scale,
// and the group's estimates are scaled back with one rounding, mean i by
// 2^-e(i) and covariance (i, j) by 2^-(e(i) + e(j)); the weights' power
// cancels.  The pooled totals are kept at the least power any merged group
// took, each group's sums scaled down to it (what that takes below the
// normal numbers is negligible beside the group that set the power).
//
// A divisor of 0 gives NaN, written as such rather than left to 1/0 times a
// numerator that should be 0: the mean of a group of weight 0, the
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

// A pooled power not yet set by any group.
constexpr int32_t kUnset = INT32_MAX;

// What a thread keeps while it takes a batch of groups.
struct ThreadArea {
  PooledScratch scratch;
  PooledGroup batch[kPooledBatch];  // the batch's groups as accumulated
  PooledGroup group;                // the group being finished, one of them
  double *largest;     // p + 1, see pooled_survey
  bool *constant;      // p
  int32_t *exponent;   // p + 1: variable j read times 2^exponent[j], the weights times 2^exponent[p]
  PowerOfTwo *factor;  // p + 1, the same as factors
};

template <class T>
struct QstSSPooledContext {
  int64_t nObservations, dimension;
  const void *data, *weights;
  int32_t byVariable;
  const void *variableMask;
  const void *groupIndex;
  T *groupMeans, *groupCovariances;
  ThreadArea *area;
  // The pooled totals, at 2^pooledExponent[j] for variable j and
  // 2^pooledExponent[p] for the weights.
  double *pooledSum, *pooledScatter;
  int32_t *pooledExponent;
  double *groupWeight, *groupDenominator;
  const int64_t *groupSlot;  // output slot of each selected group
  double totalWeight, totalDenominator;
  int32_t intWidth;
  int32_t wantGroupMean, wantPooledMean, wantGroupCovariance, wantPooledCovariance;
  const void *groupSelect;
  int32_t groupCovarianceFull, groupCovarianceUpper, pooledCovarianceFull, pooledCovarianceUpper;
  int64_t groupCovarianceStride;
  int64_t groupCount, batch;  // groups, and groups an item (item b: groups b batch ...)
  int64_t (*runLocked)(int64_t, int64_t, void *, void *, CvnLockedWorker);
};

inline double times_power(double x, int e) { return e ? std::ldexp(x, e) : x; }

// Writes the means a sum[i] of the selected variables at mean[i] and, when
// `matrix` is set, the elements scatter(max(i,j), min(i,j)) / D of the
// selected rows and columns in the layout (full: both (i,j) and (j,i); lower
// or upper rows: packed over the selected variables from the block start).
// Each quotient is the element times the reciprocal of its divisor, formed
// once, and taken back from variable i's power 2^e[i] to the data's scale,
// rounded once to the element type; a divisor of 0 writes NaN.
template <class T>
void write_estimates(const QstSSPooledContext<T> &c, double W, double a, const double *sum, T *mean, double D,
                     const double *scatter, T *matrix, bool full, bool upper, const int32_t *e) {
  const int64_t p = c.dimension;
  constexpr T nan = std::numeric_limits<T>::quiet_NaN();
  const double b = 1 / D;
  const auto power = [&](int64_t i) { return e[i] == kUnset ? 0 : e[i]; };
  int64_t at = 0;
  for (int64_t i = 0; i < p; ++i) {
    if (!selected(c.variableMask, c.intWidth, i)) continue;
    mean[i] = W == 0 ? nan : (T)times_power(a * sum[i], -power(i));
    if (!matrix) continue;
    auto value = [&](int64_t r, int64_t k) {
      return D == 0 ? nan : (T)times_power(b * scatter[std::max(r, k) * p + std::min(r, k)], -power(r) - power(k));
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

// The pooled totals of variable i (i = p: of the weights, and so of
// everything) times 2^d.
template <class T>
void rescale_pooled(QstSSPooledContext<T> &c, int64_t i, int d) {
  const int64_t p = c.dimension;
  double *S = c.pooledScatter;
  if (i == p) {
    for (int64_t k = 0; k < p; ++k) c.pooledSum[k] = std::ldexp(c.pooledSum[k], d);
    for (int64_t k = 0; S && k < p; ++k)
      for (int64_t l = 0; l <= k; ++l) S[k * p + l] = std::ldexp(S[k * p + l], d);
    c.totalWeight = std::ldexp(c.totalWeight, d);
    c.totalDenominator = std::ldexp(c.totalDenominator, d);
    return;
  }
  c.pooledSum[i] = std::ldexp(c.pooledSum[i], d);
  for (int64_t l = 0; S && l <= i; ++l) S[i * p + l] = std::ldexp(S[i * p + l], d);
  for (int64_t k = i; S && k < p; ++k) S[k * p + i] = std::ldexp(S[k * p + i], d);
}

template <class T>
int64_t pooled_merge(int64_t g, int64_t t, void *, void *context) {
  auto &c = *static_cast<QstSSPooledContext<T> *>(context);
  const double W = c.groupWeight[g];
  if (W == 0) return 0;
  const int64_t p = c.dimension;
  const ThreadArea &a = c.area[t];
  const int32_t *e = a.exponent;
  int32_t *E = c.pooledExponent;
  // The pooled powers at the least any group took, so that every group's
  // sums are scaled down to them.
  for (int64_t i = 0; i <= p; ++i) {
    if (e[i] >= E[i]) continue;
    if (E[i] != kUnset) rescale_pooled(c, i, e[i] - E[i]);
    E[i] = e[i];
  }
  const auto down = [&](int64_t i) { return E[i] - e[i]; };
  const int dw = down(p);
  for (int64_t i = 0; i < p; ++i) c.pooledSum[i] += times_power(W * a.group.mean[i], down(i) + dw);
  if (c.pooledScatter)
    for (int64_t k = 0; k < p; ++k)
      for (int64_t i = 0; i <= k; ++i)
        c.pooledScatter[k * p + i] += times_power(a.group.scatter[k * p + i], down(k) + down(i) + dw);
  c.totalWeight += times_power(W, dw);
  c.totalDenominator += times_power(c.groupDenominator[g], dw);
  return 0;
}

// What a double group's results say of variable i (see the top of the
// file).
enum Doubt { kSound, kScale, kMaybeConstant };

inline Doubt doubt_of(const PooledGroup &r, int64_t i, int64_t p) {
  const double m = r.mean[i];
  if (!std::isfinite(m) || (m != 0 && std::fabs(m) < 0x1p-894)) return kScale;
  if (!r.scatter) return kSound;
  const double q = r.scatter[i * p + i];
  if (q == 0) {
    // A deviation from a mean of 2^-256 or more is at least 2^-309, and its
    // square times a weight of 2^-256 or more a normal number: a 0 then
    // comes from a constant.
    const bool surely = r.members < 2 || (std::fabs(m) >= 0x1p-256 && r.leastWeight >= 0x1p-256);
    return surely ? kSound : kMaybeConstant;
  }
  const double spread = std::sqrt(q / std::fabs(r.cell[0]));
  return spread >= 0x1p-256 && spread <= 0x1p256 ? kSound : kScale;
}

// A double group whose results are in doubt taken again in scale: the
// exponents of its variables and weights into a.exponent (all 0 where it
// is not taken again).
void take_again_in_scale(const PooledInputs &in, int64_t g, ThreadArea &a) {
  const int64_t p = in.p;
  const PooledGroup &r = a.group;
  int32_t *e = a.exponent;
  if (r.members == 0) return;
  bool doubtful = false, constancy = false;
  for (int64_t i = 0; i < p; ++i) {
    const Doubt d = doubt_of(r, i, p);
    e[i] = d;
    doubtful |= d != kSound;
    constancy |= d == kMaybeConstant;
  }
  if (in.weights) {
    const double rms = std::sqrt(r.cell[1] / (double)r.members);
    e[p] = rms >= 0x1p-256 && rms <= 0x1p256 ? kSound : kScale;
    doubtful |= e[p] != kSound;
  }
  if (!doubtful) return;
  pooled_survey<double>(in, g, a.scratch, a.largest, constancy ? a.constant : nullptr);
  bool again = false;
  for (int64_t i = 0; i <= p; ++i) {
    const bool scale = e[i] == kScale || (e[i] == kMaybeConstant && !a.constant[i]);
    e[i] = scale ? exponent_to_one(a.largest[i]) : 0;
    a.factor[i] = PowerOfTwo(e[i]);
    again |= e[i] != 0;
  }
  if (!again) return;
  bool data = false;
  for (int64_t i = 0; i < p; ++i) data |= e[i] != 0;
  const PooledScale scale = {data ? a.factor : nullptr, e[p] ? a.factor + p : nullptr};
  pooled_accumulate<double>(in, g, scale, a.scratch, a.group);
}

// Group g, accumulated in a.group: taken again in scale where in doubt, its
// estimates written and its sums merged.
template <class T>
void finish_group(QstSSPooledContext<T> &c, const PooledInputs &in, int64_t g, int64_t t, void *handle,
                  ThreadArea &a) {
  const int64_t p = c.dimension;
  std::fill(a.exponent, a.exponent + p + 1, 0);
  if constexpr (std::is_same_v<T, double>) take_again_in_scale(in, g, a);
  PooledGroup &r = a.group;
  // With fewer than two members there is no spread: D is 0 exactly, which
  // W - V / W can miss by an ulp of W (fl(fl(w w) / w) is not always w).
  const double W = r.cell[0], D = r.members < 2 ? 0 : W - r.cell[1] / W;
  c.groupWeight[g] = W;
  c.groupDenominator[g] = D;
  for (int64_t i = 0; i < p; ++i) r.mean[i] += r.low[i];
  if ((c.wantGroupMean || c.wantGroupCovariance) && selected(c.groupSelect, c.intWidth, g)) {
    const int64_t k = c.groupSlot[g];
    T *matrix = c.wantGroupCovariance ? c.groupCovariances + k * c.groupCovarianceStride : nullptr;
    write_estimates(c, W, 1.0, r.mean, c.groupMeans + k * p, D, r.scatter, matrix, c.groupCovarianceFull,
                    c.groupCovarianceUpper, a.exponent);
  }
  if (c.wantPooledMean || c.wantPooledCovariance) c.runLocked(g, t, handle, &c, kMerge<T>);
}

// Item b: the groups of batch b, accumulated together and finished in
// increasing order.
template <class T>
int64_t pooled_worker(int64_t b, int64_t t, void *handle, void *context) {
  auto &c = *static_cast<QstSSPooledContext<T> *>(context);
  ThreadArea &a = c.area[t];
  const PooledInputs in = {c.nObservations, c.dimension, c.data, c.weights, c.groupIndex, c.byVariable != 0,
                           c.intWidth != 0};
  const int64_t g = b * c.batch, count = std::min(c.batch, c.groupCount - g);
  pooled_accumulate_batch<T>(in, g, count, a.scratch, a.batch);
  for (int64_t k = 0; k < count; ++k) {
    a.group = a.batch[k];
    finish_group(c, in, g + k, t, handle, a);
  }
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

// Bytes laid out one array after another, each on a 64-byte boundary.
struct Layout {
  int64_t bytes = 0;
  bool overflow = false;
  int64_t take(int64_t count, int64_t size) {
    const int64_t at = bytes, b = checked_bytes(count, size);
    overflow |= b < 0 || b > INT64_MAX / 2 - bytes;
    if (!overflow) bytes += (b + 63) / 64 * 64;
    return at;
  }
};

// A count of doubles rounded up to whole 64-byte lines.
constexpr int64_t lined(int64_t count) { return (count + 7) / 8 * 8; }

// A thread's arrays in its part of the work block (the batch's groups' one
// after another, each on a line of its own).
struct ThreadLayout {
  int64_t members, values, weights, mean, low, scatter, largest, factor, exponent, constant;
  ThreadLayout(Layout &l, int64_t p, int64_t chunk, bool scatters, int64_t batch) {
    members = l.take(batch * chunk, sizeof(int64_t));
    values = l.take(checked_bytes(p, chunk + 1), sizeof(double));
    weights = l.take(chunk, sizeof(double));
    mean = l.take(batch * lined(p), sizeof(double));
    low = l.take(batch * lined(p), sizeof(double));
    scatter = scatters ? l.take(batch, checked_bytes(lined(p * p), sizeof(double))) : -1;
    largest = l.take(p + 1, sizeof(double));
    factor = l.take(p + 1, sizeof(PowerOfTwo));
    exponent = l.take(p + 1, sizeof(int32_t));
    constant = l.take(p, sizeof(bool));
  }
};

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
  // The least group number of the rows of non-zero weight (every row
  // without weights) and the largest of those of positive weight.  A row
  // of weight 0 is no member of any group, and its number is not taken; a
  // group above every row of positive weight could have no member (a group
  // starts at its first), so G stops at them.  The plain range of all rows
  // in one pass without a branch first: it is the answer where it has no
  // number below 0 and a row of positive weight carries its largest (the
  // first such row ends the search); else a pass that reads the weights.
  const T *weights = static_cast<const T *>(task->weights);
  const auto range = [n, weights](const auto *g) {
    using G = std::remove_cv_t<std::remove_pointer_t<decltype(g)>>;
    G least = std::numeric_limits<G>::max(), most = -1;
    for (int64_t j = 0; j < n; ++j) {
      least = std::min(least, g[j]);
      most = std::max(most, g[j]);
    }
    bool plain = !weights;
    for (int64_t j = 0; !plain && least >= 0 && j < n; ++j) plain = g[j] == most && weights[j] > 0;
    if (!plain) {
      least = std::numeric_limits<G>::max(), most = -1;
      for (int64_t j = 0; j < n; ++j) {
        least = std::min(least, weights[j] != 0 ? g[j] : std::numeric_limits<G>::max());
        most = std::max(most, weights[j] > 0 ? g[j] : (G)-1);
      }
    }
    return std::pair<int64_t, int64_t>(least, most);
  };
  const auto [least, largest] = iw ? range(static_cast<const int64_t *>(task->groupIndex))
                                   : range(static_cast<const int32_t *>(task->groupIndex));
  if (least < 0) return QST_SS_ERR_GROUPS;
  if (largest == INT64_MAX) return QST_SS_ERR_NO_MEMORY;
  const int64_t G = largest + 1;
  if (task->groupSelect)
    for (int64_t g = 0; g < G; ++g) {
      const int64_t flag = groupAt(task->groupSelect, g);
      if (flag != 0 && flag != 1) return QST_SS_ERR_GROUPS;
    }

  // The work block: the threads' areas, then the pooled sum, scatter and
  // powers.
  const bool scatters = pooledCov || groupCov;
  const int64_t chunk = pooled_chunk(p);
  // On one thread the groups go in batches (up to 512 KB of scatter
  // matrices a batch), so that the data are read from memory about once
  // rather than once a group; on more, a group an item.
  const int64_t batch =
      nThreads > 1 ? 1 : std::clamp<int64_t>(524288 / std::max<int64_t>(1, 8 * p * p), 1, kPooledBatch);
  Layout thread, block;
  const ThreadLayout one(thread, p, chunk, scatters, batch);
  const int64_t areas = block.take(nThreads, sizeof(ThreadArea));
  const int64_t threadAreas = block.take(nThreads, thread.bytes);
  const int64_t pooledSum = pooledAny ? block.take(p, sizeof(double)) : -1;
  const int64_t pooledScatter = pooledCov ? block.take(p, checked_bytes(p, sizeof(double))) : -1;
  const int64_t pooledExponent = pooledAny ? block.take(p + 1, sizeof(int32_t)) : -1;
  const int64_t perGroup = groupAny ? 3 : 2;
  if (thread.overflow || block.overflow || checked_bytes(G, perGroup, 8) < 0) return QST_SS_ERR_NO_MEMORY;
  char *work = static_cast<char *>(cvn_serv_allocate((size_t)block.bytes, 128));
  if (!work) return QST_SS_ERR_NO_MEMORY;
  double *slots = static_cast<double *>(cvn_serv_allocate((size_t)(std::max<int64_t>(G, 1) * perGroup * 8), 128));
  if (!slots) {
    cvn_serv_deallocate(work);
    return QST_SS_ERR_NO_MEMORY;
  }

  c.area = reinterpret_cast<ThreadArea *>(work + areas);
  for (int64_t t = 0; t < nThreads; ++t) {
    char *base = work + threadAreas + t * thread.bytes;
    const auto at = [&](int64_t offset) { return base + offset; };
    ThreadArea &a = c.area[t];
    a.scratch = {chunk, reinterpret_cast<int64_t *>(at(one.members)), reinterpret_cast<double *>(at(one.values)),
                 reinterpret_cast<double *>(at(one.weights))};
    for (int64_t k = 0; k < batch; ++k) {
      a.batch[k].mean = reinterpret_cast<double *>(at(one.mean)) + k * lined(p);
      a.batch[k].low = reinterpret_cast<double *>(at(one.low)) + k * lined(p);
      a.batch[k].scatter = scatters ? reinterpret_cast<double *>(at(one.scatter)) + k * lined(p * p) : nullptr;
    }
    a.largest = reinterpret_cast<double *>(at(one.largest));
    a.factor = reinterpret_cast<PowerOfTwo *>(at(one.factor));
    a.exponent = reinterpret_cast<int32_t *>(at(one.exponent));
    a.constant = reinterpret_cast<bool *>(at(one.constant));
  }
  if (pooledAny) {
    c.pooledSum = reinterpret_cast<double *>(work + pooledSum);
    std::fill(c.pooledSum, c.pooledSum + p, 0.0);
    c.pooledScatter = pooledCov ? reinterpret_cast<double *>(work + pooledScatter) : nullptr;
    if (pooledCov) std::fill(c.pooledScatter, c.pooledScatter + p * p, 0.0);
    c.pooledExponent = reinterpret_cast<int32_t *>(work + pooledExponent);
    std::fill(c.pooledExponent, c.pooledExponent + p + 1, kUnset);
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
  c.totalWeight = c.totalDenominator = 0;
  c.groupCount = G;
  c.batch = batch;
  if (G > 0) thread_table(threads).parallelForLocked((G - 1) / batch + 1, nThreads, &c, kWorker<T>);
  if (pooledAny)
    write_estimates(c, c.totalWeight, 1 / c.totalWeight, c.pooledSum, static_cast<T *>(task->pooledMean),
                    c.totalDenominator, c.pooledScatter,
                    pooledCov ? static_cast<T *>(task->pooledCovariance) : nullptr, c.pooledCovarianceFull,
                    c.pooledCovarianceUpper, c.pooledExponent);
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
