// Robust mean and covariance by the translated biweight: from the start
// estimate, each iteration takes the Mahalanobis distances under the
// current estimate, scales them so that the h-th smallest (h about n/2)
// matches the chi-square quantile of h/(n + 1), weights them by the
// biweight of the tuning constants, and recomputes the weighted mean and
// the covariance p sum w (x - m)(x - m)^T / sum w d^2, until the weights
// change by less than the accuracy or the iteration limit is reached.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "frame/export.h"
#include "stats/robust/robust_common.h"
#include "stats/robust/robust_start.h"
#include "stats/robust/robust_tuning.h"

namespace cvn::stats {
namespace {

template <class T>
struct DistanceContext {
  int64_t p, n;
  const T *data;
  int64_t layout;
  const T *centre, *inverse;
  T *scratch, *distances;
  const CvnThreadServices *threads;
  int32_t intWidth;
  std::atomic<int32_t> status{0};
};

// Thread t's share of the rows, in blocks that fit its share of the
// scratch (2 p reals per observation for the block form of the distances).
template <class T>
int64_t distance_worker(int64_t, int64_t t, int64_t T_, void *context) {
  auto &c = *static_cast<DistanceContext<T> *>(context);
  const int64_t n = c.n, p = c.p;
  int64_t rows, busy;
  if (n % T_ == 0) {
    rows = n / T_, busy = T_;
  } else {
    rows = n / T_ + 1, busy = n / rows + 1;
  }
  const int64_t first = t * rows, last = std::min(first + rows, n);
  if (t >= busy || first >= last) return 0;
  int64_t w = kRobustScratchBytes / busy / (int64_t)sizeof(T);
  int64_t b = w / p / 2;
  const bool lend = b >= 1;
  if (!lend) b = 2048;
  InternalTask task(c.intWidth, p, n, c.layout, c.data);
  task.workSize = w;
  task.task.mahFirst = &task.first;
  task.task.mahEnd = &task.end;
  task.task.mahCenter = c.centre;
  task.task.mahInverse = c.inverse;
  if (lend) {
    task.task.mahWork = c.scratch + t * w;
    task.task.mahWorkSize = &task.workSize;
  }
  for (int64_t f = first; f < last; f += b) {
    task.first = f;
    task.end = std::min(f + b, last);
    task.task.mahDistances = c.distances + f;
    const int32_t s = Estimators<T>::distances(&task.task, 0x4000000, 1, c.threads);
    if (s < 0) {
      c.status.store(s, std::memory_order_relaxed);
      return 0;
    }
  }
  return 0;
}

// The reweighting iteration on the mean and S (full); `tune` holds the
// constants and the work arrays.
template <class T>
int32_t iterate(int64_t p, int64_t n, int64_t layout, const T *data, int32_t intWidth, T *mean,
                const RobustTuning<T> &tune, const CvnThreadServices *threads) {
  T *S = tune.S, *d = tune.distances, *w = tune.weights, *prev = tune.previous;
  // h = floor((n + p + 1)/2); q = sqrt(chi2 quantile of h/(n + 1)).
  const int64_t h = (int64_t)((T)(n + p + 1) * (T)0.5);
  const T q = (T)__qstdSqrt((double)(T)__qstdChi2ICDF((double)p, (double)((T)h / (T)(n + 1))));
  for (int64_t i = 0; i < n; ++i) w[i] = 1;
  const T eps2 = tune.epsilon * tune.epsilon;
  T D = 2 * eps2;
  for (int64_t iteration = 0; D > eps2 && iteration < tune.limit; ++iteration) {
    for (int64_t i = 0; i < n; ++i) prev[i] = w[i];
    int32_t s = Estimators<T>::testRank(p, S);
    if (s >= 0) s = Estimators<T>::invert(p, S);
    if (s < 0) return s;
    DistanceContext<T> c;
    c.p = p, c.n = n, c.data = data, c.layout = layout, c.centre = mean, c.inverse = S;
    c.scratch = tune.scratch, c.distances = d, c.threads = threads, c.intWidth = intWidth;
    thread_table(threads).parallelRun(tune.threads, &c, distance_worker<T>, 0);
    if (c.status.load() < 0) return c.status.load();
    {
      InternalTask sorted(intWidth, 1, n, layout, d);
      sorted.matrixLayout = QST_SS_LAYOUT_BY_VARIABLE;
      sorted.task.orderStatistics = tune.sorted;
      sorted.task.orderStatisticsLayout = &sorted.matrixLayout;
      s = Estimators<T>::quantiles(&sorted.task, QST_SS_EST_ORDER_STATISTICS, 1, threads);
      if (s < 0) return s;
    }
    const T scale = q / tune.sorted[h - 1];
    T A = 0, B = 0;
    for (int64_t i = 0; i < n; ++i) {
      const T di = d[i] * scale;
      d[i] = di;
      T wi;
      if (tune.c > 0) {
        const T u = (di - tune.M) / tune.c;
        wi = di < tune.M ? (T)1 : di <= tune.M + tune.c ? (1 - u * u) * (1 - u * u) : (T)0;
      } else {
        wi = di < tune.M ? (T)1 : (T)0;
      }
      w[i] = wi;
      A += wi;
      B += wi * di * di;
    }
    if (!(A > 0)) return QST_SS_ERR_TOO_FEW_GOOD_OBS;
    // One pass: the covariance about the exact weighted mean, where the
    // raw products of data within the shift's reach of zero would cancel.
    InternalTask t(intWidth, p, n, layout, data);
    T sums[2];
    s = mean_and_covariance(t, w, sums, mean, S, QST_SS_ALG_ONE_PASS, threads);
    if (s < 0) return s;
    const T W = sums[0], W2 = sums[1], factor = (T)p * (W - W2 / W) / B;
    for (int64_t k = 0; k < p * p; ++k) S[k] *= factor;
    D = 0;
    for (int64_t i = 0; i < n; ++i) D += (w[i] - prev[i]) * (w[i] - prev[i]);
  }
  return 0;
}

template <class T>
int32_t robust_driver(int64_t p, int64_t n, int64_t layout, const T *data, int64_t covCode, T *cov,
                      T *mean, int64_t nParams, const T *params, int32_t intWidth,
                      const CvnThreadServices *threads) {
  RobustTuning<T> tune;
  int32_t s = robust_tuning(p, n, covCode, cov, nParams, params, threads, tune);
  if (s < 0) return s;
  // Location and scatter are estimated on the data less their shift at
  // unit scale, a power of two for each variable: every step is equivariant
  // under such a scale (the start standardises each variable by its own
  // robust scale, the distances are Mahalanobis ones), but for the rank
  // test's absolute floor, which the unit scale makes one relative to the
  // spread of the data.  The results are scaled back, and the location gets
  // the shift back.
  UnitData<T> unit;
  s = unit_data(p, n, layout, data, (const T *)nullptr, true, true, false, threads, unit);
  if (s >= 0) s = robust_start(p, n, layout, unit.data, intWidth, mean, tune.S, threads);
  if (s >= 0 && tune.limit > 0) s = iterate(p, n, layout, unit.data, intWidth, mean, tune, threads);
  if (s >= 0 && unit.power)
    for (int64_t i = 0; i < p; ++i) {
      mean[i] = std::ldexp(mean[i], -unit.power[i]);
      for (int64_t j = 0; j < p; ++j) {
        T &v = tune.S[i * p + j];
        v = std::ldexp(v, -unit.power[i] - unit.power[j]);
      }
    }
  if (s >= 0 && unit.shift)
    for (int64_t k = 0; k < p; ++k) mean[k] += unit.shift[k];
  if (s >= 0 && covCode != QST_SS_MATRIX_FULL) {
    T *out = cov;
    for (int64_t i = 0; i < p; ++i) {
      const int64_t from = covCode == QST_SS_MATRIX_LOWER_ROWS ? 0 : i,
                    to = covCode == QST_SS_MATRIX_LOWER_ROWS ? i + 1 : p;
      for (int64_t j = from; j < to; ++j) *out++ = tune.S[i * p + j];
    }
  }
  cvn_serv_deallocate(tune.area);
  return s < 0 ? s : 0;
}

template <class T>
int32_t robust_covariance(QstSSTask *task, int64_t method, const CvnThreadServices *threads) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!task->nObservations) return QST_SS_ERR_NOBS;
  const int64_t n = read_int(iw, task->nObservations);
  if (p > INT64_MAX / 2 || n <= 2 * p || data_too_large(task, p, n)) return QST_SS_ERR_NOBS;
  if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  const int64_t layout = read_code(iw, task->dataLayout);
  if (layout != QST_SS_LAYOUT_BY_VARIABLE && layout != QST_SS_LAYOUT_BY_OBSERVATION)
    return QST_SS_ERR_LAYOUT;
  if (!task->robustMean) return QST_SS_ERR_NULL_ROBUST_MEAN;
  if (!task->robustCovariance) return QST_SS_ERR_NULL_ROBUST_COVARIANCE;
  if (!task->robustCovarianceLayout) return QST_SS_ERR_NULL_LAYOUT;
  const int64_t covCode = read_code(iw, task->robustCovarianceLayout);
  if (covCode > 2) return QST_SS_ERR_LAYOUT;
  const int64_t nParams = task->nRobustParams ? read_int(iw, task->nRobustParams) : 0;
  if (!(method & QST_SS_ALG_TRANSLATED_BIWEIGHT)) return QST_SS_ERR_UNSUPPORTED;
  if (!task->data) return QST_SS_ERR_NULL_DATA;
  return robust_driver<T>(p, n, layout, static_cast<const T *>(task->data), covCode,
                          static_cast<T *>(task->robustCovariance), static_cast<T *>(task->robustMean),
                          nParams, static_cast<const T *>(task->robustParams), iw, threads);
}

}  // namespace
}  // namespace cvn::stats

using namespace cvn::stats;

extern "C" {
int32_t __qstdSSRobustDriver(int64_t p, int64_t n, int64_t layout, const double *data, int64_t covCode,
                             double *cov, double *mean, int64_t nParams, const double *params,
                             int32_t intWidth, const CvnThreadServices *threads) {
  return robust_driver(p, n, layout, data, covCode, cov, mean, nParams, params, intWidth, threads);
}
int32_t __qstsSSRobustDriver(int64_t p, int64_t n, int64_t layout, const float *data, int64_t covCode,
                             float *cov, float *mean, int64_t nParams, const float *params,
                             int32_t intWidth, const CvnThreadServices *threads) {
  return robust_driver(p, n, layout, data, covCode, cov, mean, nParams, params, intWidth, threads);
}
}

CVN_EXPORT int32_t _qstdSSRobustCovariance(QstSSTask *task, uint64_t, int64_t method,
                                           const CvnThreadServices *threads) {
  return robust_covariance<double>(task, method, threads);
}
CVN_EXPORT int32_t _qstsSSRobustCovariance(QstSSTask *task, uint64_t, int64_t method,
                                           const CvnThreadServices *threads) {
  return robust_covariance<float>(task, method, threads);
}
