// Quantiles and order statistics of every selected variable; a variable
// with a NaN has NaN quantiles and its NaNs last among its order statistics
// (ascending.h).
#include <algorithm>
#include <cmath>

#include "frame/export.h"
#include "stats/order/ascending.h"
#include "stats/order/common.h"
#include "stats/order/quantiles.h"

namespace cvn::stats {
namespace {

// Read-only to the workers, which share one instance. `list` holds the selected variables and
// `orders` the m quantile orders. Pointers for an output that was not requested may be null, so
// they are used only behind their want flag.
template <class T>
struct QuantilesContext {
  int64_t p, n;
  const int64_t *list;
  bool wantOrderStats, wantQuantiles, dataByVariable, orderStatsByVariable;
  const T *data;
  T *orderStats;
  T *quantiles;
  const T *orders;
  int64_t m;
  T *buffers;  // n reals per thread
};

// Handles the j-th selected variable on thread t. Input is found by the variable's own number v,
// output by j, so results are packed: with variables 1 and 3 selected, j = 1 reads variable 3 and
// writes quantile row 1. Rows are disjoint per j and buffers per t, so no locking is needed.
template <class T>
int64_t quantiles_worker(int64_t j, int64_t t, int64_t, void *context) {
  const auto &c = *static_cast<const QuantilesContext<T> *>(context);
  const int64_t v = c.list[j], n = c.n, p = c.p;
  const T *column = c.dataByVariable ? c.data + v * n : c.data + v;
  const int64_t from = c.dataByVariable ? 1 : p;
  T *buf = c.buffers + t * n;
  T *row = c.quantiles + j * c.m;
  if (c.wantOrderStats) {
    // Stored by observation, the order statistics of j fill column j with stride p, the full
    // dimension, not the number of selected variables.
    T *dst = c.orderStats + (c.orderStatsByVariable ? j * n : j);
    const int64_t step = c.orderStatsByVariable || p == 1 ? 1 : p;
    gather(column, from, dst, step, n);
    // The sort runs in place in the caller's output; buf is only its scratch space. The quantiles
    // below then read the sorted values from there.
    const int64_t numbers = sort_ascending(dst, step, buf, n);
    if (!c.wantQuantiles) return 0;
    if (numbers < n) {
      std::fill(row, row + c.m, kSelectionNaN<T>);
      return 0;
    }
    for (int64_t i = 0; i < c.m; ++i) {
      int64_t r;
      double f;
      quantile_position(n, (double)c.orders[i], r, f);
      // At order 1 the rank is n - 1 and has no successor, so the clamp keeps the read inside the
      // column. For n = 5 and order 0.3 the position is 1.2: r = 1, f about 0.2, between dst[1]
      // and dst[2].
      const int64_t r1 = std::min(r + 1, n - 1);
      row[i] = quantile_value(f, dst[r * step], dst[r1 * step]);
    }
    return 0;
  }
  if (!c.wantQuantiles) return 0;
  // Selection reorders its input, so it works on a copy and the caller's data stay as they were.
  gather(column, from, buf, 1, n);
  if (any_nan(buf, n)) {
    std::fill(row, row + c.m, kSelectionNaN<T>);
    return 0;
  }
  const StridedKeys<T> keys{buf, 1};
  for (int64_t i = 0; i < c.m; ++i) {
    int64_t r;
    double f;
    quantile_position(n, (double)c.orders[i], r, f);
    const T lo = quickselect(keys, n, r);
    // The selection leaves nothing below x(r) after position r, so x(r + 1)
    // is the least element there: one scan instead of a second selection
    // (and a count for the sign of a zero).
    T hi = lo;
    if (r + 1 < n) {
      hi = buf[r + 1];
      for (int64_t k = r + 2; k < n; ++k) hi = buf[k] < hi ? buf[k] : hi;
      // -0 and +0 compare equal, so the scan may hold either one; the sign has to come from the
      // rank.
      if (hi == 0) hi = zero_of_rank(keys, n, r + 1);
    }
    if (f == 0) hi = lo;
    row[i] = quantile_value(f, lo, hi);
  }
  return 0;
}

template <class T>
int32_t quantiles(QstSSTask *task, uint64_t estimates, int64_t method,
                  const CvnThreadServices *threads) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  const int32_t iw = task->intWidth;
  constexpr uint32_t kBoth = QST_SS_LAYOUT_BY_VARIABLE | QST_SS_LAYOUT_BY_OBSERVATION;
  const uint32_t dataCode = read_code(iw, task->dataLayout);
  if (!(dataCode & kBoth)) return QST_SS_ERR_LAYOUT;
  const bool wantQuantiles = (estimates & QST_SS_EST_QUANTILES) != 0;
  const bool wantOrderStats = (estimates & QST_SS_EST_ORDER_STATISTICS) != 0;
  int64_t m = 0;
  const T *orders = static_cast<const T *>(task->quantileOrders);
  if (wantQuantiles) {
    if (!task->quantiles) return QST_SS_ERR_NULL_QUANTILES;
    if (!orders) return QST_SS_ERR_NULL_QUANTILE_ORDERS;
    if (!task->nQuantileOrders) return QST_SS_ERR_QUANTILE_ORDERS;
    m = read_int(iw, task->nQuantileOrders);
    if (m < 0) return QST_SS_ERR_QUANTILE_ORDERS;
    // A NaN order is refused like one outside [0, 1].
    for (int64_t i = 0; i < m; ++i)
      if (!(orders[i] >= 0 && orders[i] <= 1)) return QST_SS_ERR_QUANTILE_ORDERS;
  }
  uint32_t osCode = 0;
  if (wantOrderStats) {
    if (!task->orderStatistics) return QST_SS_ERR_NULL_ORDER_STATISTICS;
    if (!task->orderStatisticsLayout) return QST_SS_ERR_NULL_LAYOUT;
    osCode = read_code(iw, task->orderStatisticsLayout);
    if (!(osCode & kBoth)) return QST_SS_ERR_LAYOUT;
  }
  if (!(method & QST_SS_ALG_DIRECT)) return QST_SS_ERR_UNSUPPORTED;
  // With nothing requested the call succeeds before dimension, count or data are looked at.
  if (!wantQuantiles && !wantOrderStats) return 0;
  int64_t p = 0, n = 0;
  if (const int32_t st = check_shape(task, p, n)) return st;
  if (wantQuantiles && checked_bytes(p, m, sizeof(T)) < 0) return QST_SS_ERR_NO_MEMORY;

  const int64_t bufferBytes = checked_bytes(n, sizeof(T));
  const int64_t listBytes = checked_bytes(p, 8);
  if (bufferBytes < 0 || listBytes < 0) return QST_SS_ERR_NO_MEMORY;
  // Caps the buffers at 2^30 bytes in total: 128 MiB per thread allows 8 threads, and a buffer
  // above the cap gives 0, raised to one thread below.
  const int64_t fit = (int64_t)(0x40000000ull / (uint64_t)bufferBytes);
  const int64_t nThreads = std::min(order_threads(threads, n, p), std::max<int64_t>(1, fit));
  void *buffers = cvn_serv_allocate((size_t)(nThreads * bufferBytes), 128);
  if (!buffers) return QST_SS_ERR_NO_MEMORY;
  auto *list = static_cast<int64_t *>(cvn_serv_allocate((size_t)listBytes, 128));
  if (!list) {
    cvn_serv_deallocate(buffers);
    return QST_SS_ERR_NO_MEMORY;
  }
  QuantilesContext<T> c;
  c.p = p;
  c.n = n;
  c.list = list;
  c.wantOrderStats = wantOrderStats;
  c.wantQuantiles = wantQuantiles;
  // A layout code with both bits set is taken as by variable.
  c.dataByVariable = (dataCode & QST_SS_LAYOUT_BY_VARIABLE) != 0;
  c.orderStatsByVariable = (osCode & QST_SS_LAYOUT_BY_VARIABLE) != 0;
  c.data = static_cast<const T *>(task->data);
  c.orderStats = static_cast<T *>(task->orderStatistics);
  c.quantiles = static_cast<T *>(task->quantiles);
  c.orders = orders;
  c.m = m;
  c.buffers = static_cast<T *>(buffers);
  const int64_t k = selected_list(task, p, list);
  // The context is on this stack and both blocks are freed next, so this relies on every worker
  // having finished when the call returns.
  thread_table(threads).parallelFor(k, nThreads, &c, quantiles_worker<T>);
  cvn_serv_deallocate(list);
  cvn_serv_deallocate(buffers);
  return 0;
}

}  // namespace
}  // namespace cvn::stats

// The entry point alone fixes the element type: the task's arrays are cast to it, so they must
// hold floats here.
CVN_EXPORT int32_t _qstsSSQuantiles(QstSSTask *task, uint64_t estimates, int64_t method,
                                    const CvnThreadServices *threads) {
  return cvn::stats::quantiles<float>(task, estimates, method, threads);
}
CVN_EXPORT int32_t _qstdSSQuantiles(QstSSTask *task, uint64_t estimates, int64_t method,
                                    const CvnThreadServices *threads) {
  return cvn::stats::quantiles<double>(task, estimates, method, threads);
}
