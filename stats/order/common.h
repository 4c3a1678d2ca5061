// What the order-statistics exports share: the thread limit, the checks of
// the task's shape and the list of selected variables.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cvn_core.h"
#include "frame/threads.h"
#include "stats/task.h"

namespace cvn::stats {

// The host's thread limit, at least 1 (a limit below 1 would size no buffer).
inline int64_t thread_limit(const CvnThreadServices *threads) {
  const int64_t m = thread_table(threads).maxThreads();
  return m >= 1 ? m : 1;
}

// The threads for sorting, or selecting from, n values of each of p
// variables, a variable a thread: the work of a sort, n log2 n a variable.
inline int64_t order_threads(const CvnThreadServices *threads, int64_t n, int64_t p) {
  return threads_for_work(threads, (double)p * (double)n * std::log2((double)n + 1), p);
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
  if (n < 1 || data_too_large(task, p, n)) return QST_SS_ERR_NOBS;
  if (!task->data) return QST_SS_ERR_NULL_DATA;
  return 0;
}

}  // namespace cvn::stats
