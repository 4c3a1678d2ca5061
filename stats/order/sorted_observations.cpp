// Sorted observations: each selected variable's values in ascending order,
// NaNs last (ascending.h), in either layout, optionally in place over the
// data.
#include "frame/export.h"
#include "stats/order/ascending.h"
#include "stats/order/common.h"

namespace cvn::stats {
namespace {

// Shared read-only by the workers of one call. Output is indexed by k, the place in list, and
// buffers by thread, so no two workers write the same elements.
template <class T>
struct SortContext {
  int64_t p, n, count;
  const int64_t *list;
  const T *data;
  T *sorted;
  T *buffers;       // one per thread: n (output by variable) or 2n reals
  // Also the step between buffers: thread t owns [t * perThread, (t + 1) * perThread).
  int64_t perThread;  // reals per thread buffer
  bool dataByVariable, outByVariable, inPlace;
};

// Sorts variable list[k] into output place k, so selected variables are packed together at the
// front.
template <class T>
int64_t sort_worker(int64_t k, int64_t t, int64_t, void *context) {
  const auto &c = *static_cast<const SortContext<T> *>(context);
  const int64_t v = c.list[k], n = c.n, p = c.p;
  T *buf = c.buffers + t * c.perThread;
  const T *column = c.dataByVariable ? c.data + v * n : c.data + v;
  const int64_t from = c.dataByVariable ? 1 : p;
  if (c.outByVariable) {
    T *area = c.sorted + k * n;
    // In place, the row already holds the data. This needs k == v and equal layouts, which
    // sort_observations secures by its in-place checks.
    if (!c.inPlace) gather(column, from, area, 1, n);
    sort_ascending(area, 1, buf, n);
  } else {
    // The first n reals of the buffer are the sort's scratch, the next n the contiguous copy of
    // the column.
    T *area = buf + n;
    gather(column, from, area, 1, n);
    sort_ascending(area, 1, buf, n);
    // The step stays p even when fewer variables are selected: with p = 3 and variables 0 and 2
    // chosen, variable 2 has k = 1 and goes to sorted[1], sorted[4], and so on; column 2 is not
    // written.
    gather(area, 1, c.sorted + k, p, n);
  }
  return 0;
}

// Nothing is written to sortedData until every check and both allocations have succeeded. The
// order of the checks decides which error a task with several faults gets.
template <class T>
int32_t sort_observations(QstSSTask *task, int64_t method, const CvnThreadServices *threads) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  if (!task->sortedData) return QST_SS_ERR_NULL_SORTED_DATA;
  if (!task->sortedDataLayout || !task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  const int32_t iw = task->intWidth;
  const uint32_t dataCode = read_code(iw, task->dataLayout);
  const uint32_t outCode = read_code(iw, task->sortedDataLayout);
  const bool inPlace = task->sortedData == task->data;
  if (inPlace) {
    if ((dataCode ^ outCode) & QST_SS_LAYOUT_BY_VARIABLE) return QST_SS_ERR_NULL_LAYOUT;
    // A mask can make list[k] differ from k, and the result of one variable would then overwrite
    // the data of another.
    if (task->variableMask) return QST_SS_ERR_IN_PLACE_WITH_MASK;
  }
  constexpr uint32_t kBoth = QST_SS_LAYOUT_BY_VARIABLE | QST_SS_LAYOUT_BY_OBSERVATION;
  if (!(dataCode & kBoth) || !(outCode & kBoth)) return QST_SS_ERR_LAYOUT;
  if (!(method & QST_SS_ALG_SORT)) return QST_SS_ERR_UNSUPPORTED;
  int64_t p = 0, n = 0;
  if (const int32_t st = check_shape(task, p, n)) return st;

  // If both layout bits are set, by variable wins.
  const bool outByVariable = (outCode & QST_SS_LAYOUT_BY_VARIABLE) != 0;
  const int64_t perThread = outByVariable ? n : 2 * n;
  const int64_t bufferBytes = checked_bytes(perThread, sizeof(T));
  const int64_t listBytes = checked_bytes(p, 8);
  if (bufferBytes < 0 || listBytes < 0) return QST_SS_ERR_NO_MEMORY;
  // The buffers together stay within M GiB while there is room for one.
  const int64_t M = thread_limit(threads);
  // The 128-bit shift cannot overflow. With M = 1 and n = 2^20 doubles by observation, a buffer
  // takes 2^24 bytes, so 64 fit.
  const uint64_t fit = ((unsigned __int128)M << 30) / (uint64_t)bufferBytes;
  const int64_t T_ = std::min<int64_t>(
      order_threads(threads, n, p), fit >= 1 ? (int64_t)std::min<uint64_t>(fit, INT64_MAX) : 1);
  const int64_t allBytes = checked_bytes(T_, bufferBytes);
  void *buffers = allBytes < 0 ? nullptr : cvn_serv_allocate((size_t)allBytes, 128);
  if (!buffers) return QST_SS_ERR_NO_MEMORY;
  auto *list = static_cast<int64_t *>(cvn_serv_allocate((size_t)listBytes, 128));
  if (!list) {
    cvn_serv_deallocate(buffers);
    return QST_SS_ERR_NO_MEMORY;
  }
  SortContext<T> c;
  c.p = p;
  c.n = n;
  c.list = list;
  // At most p variables can be selected, hence the list's size.
  c.count = selected_list(task, p, list);
  c.data = static_cast<const T *>(task->data);
  c.sorted = static_cast<T *>(task->sortedData);
  c.buffers = static_cast<T *>(buffers);
  c.perThread = perThread;
  c.dataByVariable = (dataCode & QST_SS_LAYOUT_BY_VARIABLE) != 0;
  c.outByVariable = outByVariable;
  c.inPlace = inPlace;
  // T_ is also the number of buffers, so a worker's thread index must stay below it.
  thread_table(threads).parallelFor(c.count, T_, &c, sort_worker<T>);
  cvn_serv_deallocate(list);
  cvn_serv_deallocate(buffers);
  return 0;
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstsSSSort(QstSSTask *task, uint64_t, int64_t method,
                               const CvnThreadServices *threads) {
  return cvn::stats::sort_observations<float>(task, method, threads);
}
CVN_EXPORT int32_t _qstdSSSort(QstSSTask *task, uint64_t, int64_t method,
                               const CvnThreadServices *threads) {
  return cvn::stats::sort_observations<double>(task, method, threads);
}
