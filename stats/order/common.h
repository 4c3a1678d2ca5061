// What the order-statistics exports share: the thread limit, a parallel
// loop that also runs without a threading table, size products checked for
// overflow and the list of selected variables.
#pragma once

#include <algorithm>
#include <cstdint>

#include "cvn_core.h"
#include "stats/task.h"

namespace cvn::stats {

// The host's thread limit, at least 1 (a limit below 1 would size no buffer).
inline int64_t thread_limit(const CvnThreadServices *threads) {
  const int64_t m = threads ? threads->maxThreads() : 1;
  return m >= 1 ? m : 1;
}

// worker(item, thread, T, context) for every item below count; on the
// calling thread when there is no threading table.
inline void parallel_for(const CvnThreadServices *threads, int64_t count, int64_t nThreads,
                         void *context, CvnThreadWorker worker) {
  if (count <= 0) return;
  if (threads)
    threads->parallelFor(count, nThreads, context, worker);
  else
    for (int64_t i = 0; i < count; ++i) worker(i, 0, 1, context);
}

// a * b * c bytes, or -1 when the product leaves the signed 64-bit range.
inline int64_t checked_bytes(int64_t a, int64_t b, int64_t c = 1) {
  int64_t ab, abc;
  if (a < 0 || b < 0 || c < 0) return -1;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return -1;
  return abc;
}

// The selected variables in ascending order; returns their number.
inline int64_t selected_list(const QstSSTask *task, int64_t p, int64_t *list) {
  int64_t k = 0;
  for (int64_t v = 0; v < p; ++v)
    if (selected(task->variableMask, task->intWidth, v)) list[k++] = v;
  return k;
}

// Copies n values spaced `from` apart into `to` spaced `step` apart.
template <class T>
inline void gather(const T *src, int64_t from, T *dst, int64_t step, int64_t n) {
  if (from == 1 && step == 1) {
    __builtin_memcpy(dst, src, (size_t)n * sizeof(T));
    return;
  }
  for (int64_t i = 0; i < n; ++i) dst[i * step] = src[i * from];
}

// The checks that the order exports add for the fields their own steps do
// not test: dimension, count and data.
inline int32_t check_shape(const QstSSTask *task, int64_t &p, int64_t &n) {
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  p = read_int(task->intWidth, task->dimension);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!task->nObservations) return QST_SS_ERR_NOBS;
  n = read_int(task->intWidth, task->nObservations);
  if (n < 1) return QST_SS_ERR_NOBS;
  if (!task->data) return QST_SS_ERR_NULL_DATA;
  return 0;
}

}  // namespace cvn::stats
