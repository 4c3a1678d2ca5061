// Median absolute deviation (median of |x - median x|) and mean absolute
// deviation (weighted mean of |x - m|) of every selected variable, each
// computed with the library's own quantile and mean estimators on a
// one-variable task per worker.
#include <atomic>
#include <cmath>
#include <cstring>

#include "frame/export.h"
#include "stats/order/common.h"

namespace cvn::stats {
namespace {

template <class T>
struct Estimators;
template <>
struct Estimators<double> {
  static constexpr auto quantiles = _qstdSSQuantiles;
  static constexpr auto basic = _qstdSSBasic;
};
template <>
struct Estimators<float> {
  static constexpr auto quantiles = _qstsSSQuantiles;
  static constexpr auto basic = _qstsSSBasic;
};

template <class T>
struct MadContext {
  int64_t p, n;
  bool byVariable;
  const T *data;
  const T *weights;
  const void *mask;
  const T *givenMean;
  T *out;
  int32_t intWidth;
  const CvnThreadServices *threads;
  std::atomic<int32_t> status;
  T *buffers;  // n reals per thread
};

// The integers an internal task points to, held in 64-bit cells so that they
// read the same under either integer width.
struct InternalInts {
  int64_t one = 1, n, layout = QST_SS_LAYOUT_BY_VARIABLE;
};

template <class T>
void init_internal(QstSSTask &t, InternalInts &ints, const MadContext<T> &c, const T *column) {
  std::memset(static_cast<void *>(&t), 0, sizeof t);
  ints.n = c.n;
  t.intWidth = c.intWidth;
  t.dimension = &ints.one;
  t.nObservations = &ints.n;
  t.dataLayout = &ints.layout;
  t.data = column;
}

// The variable's n values contiguous: in place when stored by variable, else
// gathered into the thread's buffer.
template <class T>
const T *column_of(const MadContext<T> &c, int64_t j, T *buf) {
  if (c.byVariable) return c.data + j * c.n;
  gather(c.data + j, c.p, buf, 1, c.n);
  return buf;
}

// d(i) = |x(i) - centre|; true when the difference of a finite x(i) from
// the finite centre overflows.
template <class T>
bool absolute_deviations(const T *x, T centre, T *d, int64_t n) {
  bool overflow = false;
  for (int64_t i = 0; i < n; ++i) {
    d[i] = std::fabs(x[i] - centre);
    overflow |= std::isinf(d[i]) && std::isfinite(x[i]);
  }
  return overflow && std::isfinite(centre);
}

// The deviations of variable j's values x from the centre into buf, whose
// estimate the caller doubles when this returns true: where a difference
// overflows, every deviation is taken in halves, |x(i)/2 - centre/2|.  The
// centre then lies beyond 2^969 in magnitude (2^103 in float), so that
// each half difference rounds as the difference would at half the scale
// (halving a subnormal x(i) moves it by less than can reach the rounding
// of a difference with the centre): the deviations are those of exact
// arithmetic, halved, and their median or mean doubled is the estimate
// that the type holds.  The values are taken again from the data when the
// first pass overwrote them.
template <class T>
bool deviations_of(const MadContext<T> &c, int64_t j, const T *x, T centre, T *buf) {
  if (!absolute_deviations(x, centre, buf, c.n)) return false;
  if (x == buf) x = column_of(c, j, buf);
  const T h = (T)0.5, hc = centre * h;
  for (int64_t i = 0; i < c.n; ++i) buf[i] = std::fabs(x[i] * h - hc);
  return true;
}

template <class T>
int64_t median_worker(int64_t j, int64_t t, int64_t, void *context) {
  auto &c = *static_cast<MadContext<T> *>(context);
  if (!selected(c.mask, c.intWidth, j)) return 0;
  T *buf = c.buffers + t * c.n;
  const T *x = column_of(c, j, buf);
  QstSSTask task;
  InternalInts ints;
  init_internal(task, ints, c, x);
  const T half = (T)0.5;
  T result = 0;
  task.nQuantileOrders = &ints.one;
  task.quantileOrders = &half;
  task.quantiles = &result;
  int32_t st = Estimators<T>::quantiles(&task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, c.threads);
  if (st < 0) {
    c.status.store(st);
    return 0;
  }
  // A NaN among the values makes the median NaN (the quantiles' rule), and
  // the deviation about it too.
  if (__builtin_isnan(result)) {
    c.out[j] = result;
    return 0;
  }
  const bool halves = deviations_of(c, j, x, result, buf);
  task.data = buf;
  st = Estimators<T>::quantiles(&task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, c.threads);
  if (st < 0) {
    c.status.store(st);
    return 0;
  }
  c.out[j] = halves ? result * 2 : result;
  return 0;
}

template <class T>
int64_t mean_worker(int64_t j, int64_t t, int64_t, void *context) {
  auto &c = *static_cast<MadContext<T> *>(context);
  if (!selected(c.mask, c.intWidth, j)) return 0;
  T *buf = c.buffers + t * c.n;
  const T *x = column_of(c, j, buf);
  QstSSTask task;
  InternalInts ints;
  init_internal(task, ints, c, x);
  task.weights = c.weights;
  T centre = 0;
  task.mean = &centre;
  if (c.givenMean) {
    centre = c.givenMean[j];
  } else {
    const int32_t st = Estimators<T>::basic(&task, QST_SS_EST_MEAN, QST_SS_ALG_DIRECT, c.threads);
    if (st < 0) {
      c.status.store(st);
      return 0;
    }
  }
  const bool halves = deviations_of(c, j, x, centre, buf);
  task.data = buf;
  const int32_t st = Estimators<T>::basic(&task, QST_SS_EST_MEAN, QST_SS_ALG_DIRECT, c.threads);
  if (st < 0) {
    c.status.store(st);
    return 0;
  }
  c.out[j] = halves ? centre * 2 : centre;
  return 0;
}

template <class T>
int32_t run_part(MadContext<T> &c, CvnThreadWorker worker) {
  const int64_t nThreads = order_threads(c.threads, c.n, c.p);
  const int64_t bytes = checked_bytes(nThreads, c.n, sizeof(T));
  c.buffers = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!c.buffers) return QST_SS_ERR_NO_MEMORY;
  c.status.store(0);
  thread_table(c.threads).parallelFor(c.p, nThreads, &c, worker);
  cvn_serv_deallocate(c.buffers);
  c.buffers = nullptr;
  return c.status.load();
}

template <class T>
int32_t absolute_deviation(QstSSTask *task, uint64_t estimates, int64_t method,
                           const CvnThreadServices *threads) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!task->nObservations) return QST_SS_ERR_NOBS;
  const int64_t n = read_int(iw, task->nObservations);
  if (n < 1 || data_too_large(task, p, n)) return QST_SS_ERR_NOBS;
  if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  const int64_t code = read_code(iw, task->dataLayout);
  if (code != QST_SS_LAYOUT_BY_VARIABLE && code != QST_SS_LAYOUT_BY_OBSERVATION)
    return QST_SS_ERR_LAYOUT;
  const bool wantMedian = (estimates & QST_SS_EST_MEDIAN_ABS_DEVIATION) != 0;
  const bool wantMean = (estimates & QST_SS_EST_MEAN_ABS_DEVIATION) != 0;
  if (!wantMedian && !wantMean) return 0;
  if (!task->data) return QST_SS_ERR_NULL_DATA;

  MadContext<T> c;
  c.p = p;
  c.n = n;
  c.byVariable = code == QST_SS_LAYOUT_BY_VARIABLE || p == 1;
  c.data = static_cast<const T *>(task->data);
  c.weights = static_cast<const T *>(task->weights);
  c.mask = task->variableMask;
  c.givenMean = nullptr;
  c.intWidth = iw;
  c.threads = threads;
  c.buffers = nullptr;
  if (wantMedian) {
    if (!task->medianAbsDeviation) return QST_SS_ERR_NULL_MEDIAN_ABS_DEVIATION;
    if (!(method & QST_SS_ALG_DIRECT)) return QST_SS_ERR_UNSUPPORTED;
    c.out = static_cast<T *>(task->medianAbsDeviation);
    if (const int32_t st = run_part(c, median_worker<T>)) return st;
  }
  if (!wantMean) return 0;
  if (!task->meanAbsDeviation) return QST_SS_ERR_NULL_MEAN_ABS_DEVIATION;
  if (!(method & (QST_SS_ALG_DIRECT | QST_SS_ALG_DIRECT_GIVEN_MEAN))) return QST_SS_ERR_UNSUPPORTED;
  if (method & QST_SS_ALG_DIRECT_GIVEN_MEAN) {
    if (!task->mean) return QST_SS_ERR_NULL_MEAN;
    c.givenMean = static_cast<const T *>(task->mean);
  }
  c.out = static_cast<T *>(task->meanAbsDeviation);
  return run_part(c, mean_worker<T>);
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstdSSMAD(QstSSTask *task, uint64_t estimates, int64_t method,
                              const CvnThreadServices *threads) {
  return cvn::stats::absolute_deviation<double>(task, estimates, method, threads);
}
CVN_EXPORT int32_t _qstsSSMAD(QstSSTask *task, uint64_t estimates, int64_t method,
                              const CvnThreadServices *threads) {
  return cvn::stats::absolute_deviation<float>(task, estimates, method, threads);
}
