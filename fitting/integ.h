// Integration kernels: the two argument lists every kernel takes, the
// tables the integration drivers call through, and the record a driver
// shares with its thread workers.
//
// A kernel integrates a chunk of at most kIntegChunk limit pairs whose cells
// are known (0 left of x[0], nx right of the last point).  The plain forms
// (no caller callback) integrate one function, `funcIndex`, into
// results[0 .. pairCount-1]; the User forms integrate every function of a
// pair in three parts (left of the partition, inside, right of it), each
// from the caller's callback when given, into the row buffer: ny values of
// callback scratch, then the ny integrals of pair k at (k + 1) ny.  A pair
// is integrated from its smaller to its larger limit and negated when it is
// reversed, so a reversed pair gives exactly the negated value.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cvn_df.h"
#include "fitting/interp.h"
#include "fitting/search.h"

namespace cvn::df {

// The caller's integration callback of one precision.
template <typename T>
using IntegrCallback = std::conditional_t<sizeof(T) == 4, DFIntegrCallbackS, DFIntegrCallback>;

// Where the integrals of pair i and function j go: r[i ny + j], or
// r[j nlim + i].
enum DFIntegLayout : int64_t { DF_INTEG_LAYOUT_PAIRS = 0, DF_INTEG_LAYOUT_FUNCTIONS = 1 };

// Limit pairs per chunk, and the kinds that integrate (all but look-up).
constexpr int64_t kIntegChunk = 128;
constexpr int kIntegKinds = 7;

#define DF_INTEG_KERNEL_PARAMS(T)                                                                      \
  int64_t nx, const T *x, int64_t xHint, T partitionStep, void *const *coeffs, int64_t pairCount,      \
      const T *leftLimits, const int64_t *leftCells, const T *rightLimits, const int64_t *rightCells,  \
      const T *ic, int64_t icType, void *const *values, int64_t ny, int64_t funcIndex, int64_t yHint,  \
      int64_t order, int64_t llimHint, int64_t rlimHint, const T *lDataHint, const T *rDataHint,       \
      T *results, IntegrCallback<T> leCallback, const void *leParams, IntegrCallback<T> reCallback,    \
      const void *reParams, IntegrCallback<T> iCallback, const void *iParams, int64_t peakSumsValid,  \
      int64_t peakCellA, int64_t peakCellB, int64_t peakCellC, int64_t peakCellD, const T *peakSums
#define DF_INTEG_KERNEL_ARGS                                                                          \
  nx, x, xHint, partitionStep, coeffs, pairCount, leftLimits, leftCells, rightLimits, rightCells, ic, \
      icType, values, ny, funcIndex, yHint, order, llimHint, rlimHint, lDataHint, rDataHint, results,  \
      leCallback, leParams, reCallback, reParams, iCallback, iParams, peakSumsValid, peakCellA,        \
      peakCellB, peakCellC, peakCellD, peakSums

#define DF_INTEG_USER_KERNEL_PARAMS(T)                                                                 \
  int64_t nx, const T *x, int64_t xHint, T partitionStep, void *const *coeffs, int64_t pairCount,      \
      const T *leftLimits, const int64_t *leftCells, const T *rightLimits, const int64_t *rightCells,  \
      const T *ic, int64_t icType, void *const *values, int64_t ny, int64_t yHint, int64_t order,      \
      const T *lDataHint, const T *rDataHint, T *rowBuffer, IntegrCallback<T> leCallback,              \
      const void *leParams, IntegrCallback<T> reCallback, const void *reParams,                        \
      IntegrCallback<T> iCallback, const void *iParams, int64_t intWidth
#define DF_INTEG_USER_KERNEL_ARGS                                                                     \
  nx, x, xHint, partitionStep, coeffs, pairCount, leftLimits, leftCells, rightLimits, rightCells, ic, \
      icType, values, ny, yHint, order, lDataHint, rDataHint, rowBuffer, leCallback, leParams,         \
      reCallback, reParams, iCallback, iParams, intWidth

template <typename T>
using DFIntegKernel = int (*)(DF_INTEG_KERNEL_PARAMS(T));
template <typename T>
using DFIntegUserKernel = int (*)(DF_INTEG_USER_KERNEL_PARAMS(T));

// The four tables, indexed by DFInterpKind 0 ... 6.
extern const DFIntegKernel<float> sDFIntegKernels[kIntegKinds];
extern const DFIntegUserKernel<float> sDFIntegUserKernels[kIntegKinds];
extern const DFIntegKernel<double> dDFIntegKernels[kIntegKinds];
extern const DFIntegUserKernel<double> dDFIntegUserKernels[kIntegKinds];

template <typename T>
inline const DFIntegKernel<T> *integ_kernels() {
  if constexpr (sizeof(T) == 4)
    return sDFIntegKernels;
  else
    return dDFIntegKernels;
}
template <typename T>
inline const DFIntegUserKernel<T> *integ_user_kernels() {
  if constexpr (sizeof(T) == 4)
    return sDFIntegUserKernels;
  else
    return dDFIntegUserKernels;
}

// The span of the whole pieces between the likely cells of the two data
// hints, which the driver integrates once per function: with lo and hi the
// smaller and the larger likely cell, cells a = trunc(lo) (2 when lo is at
// most 1), b = a + 1, c = trunc(min(hi, nx - 2)), d = c + 1, when b and c
// are more than two cells apart.  Only in cvn_xel_avx2, for a general
// partition of at least six points, no callback, both hints on a likely
// cell in 0 ... nx and more than three cells apart, and a kind whose pieces
// are the nx - 1 cells.  Then 1 <= a and a + 4 <= c <= nx - 2.
template <typename T>
bool likely_span_cells(int64_t nx, int64_t xHint, int64_t kind, bool callbacks, const T *lHint, const T *rHint,
                       int64_t cells[4]) {
  if (kCompat || callbacks || nx < 6 || (xHint & DF_PARTITION_HINT_UNIFORM)) return false;
  if (kind == DF_KIND_QUADRATIC_IC || kind == DF_KIND_STEP_RIGHT || kind == DF_KIND_STEP_LEFT) return false;
  if (!lHint || !rHint || !(lHint[1] == (T)DF_DATAHINT_PEAK_CELL) || !(rHint[1] == (T)DF_DATAHINT_PEAK_CELL))
    return false;
  const T n = (T)nx;
  const auto inside = [n](T v) { return v >= (T)0 && v <= n; };
  if (!inside(lHint[4]) || !inside(rHint[4])) return false;
  const T lo = lHint[4] < rHint[4] ? lHint[4] : rHint[4], hi = lHint[4] < rHint[4] ? rHint[4] : lHint[4];
  if (!(hi - lo > (T)3)) return false;
  const T top = (T)(nx - 2);
  cells[0] = lo > (T)1 ? (int64_t)lo : 2;
  cells[1] = cells[0] + 1;
  cells[2] = (int64_t)(hi < top ? hi : top);
  cells[3] = cells[2] + 1;
  const int64_t apart = cells[1] - cells[2];
  return (apart < 0 ? -apart : apart) > 2;
}

// The record an integration driver fills on its stack and hands to its
// workers; during a parallel pass the workers write only `status`.
template <typename T>
struct DFIntegrContext {
  int64_t chunksPerTask;  // chunks of kIntegChunk pairs of one task
  int64_t chunkSize;
  int64_t nx;
  int64_t xHint;
  int64_t ny;
  int64_t yHint;  // for the step kinds, else 0
  int64_t nlim;
  int64_t llimHint;
  int64_t rlimHint;
  int64_t firstPair;  // first pair of task 0 of the pass
  int64_t order;
  int64_t kind;
  int64_t icType;
  int64_t resultLayout;
  int64_t leftMethod;
  int64_t rightMethod;
  int64_t leftSearchState;
  int64_t rightSearchState;
  T partitionStep;
  T leftLimitStep;
  T rightLimitStep;
  T leftSearchParam;
  T rightSearchParam;
  int64_t bucketCount;
  const DFSearchBuckets *buckets;
  T bucketScale;
  int32_t intWidth;  // 0 or 1: the searches write 64-bit cells either way
  const T *x;
  void *const *values;  // the function values of the step kinds, else null
  const T *ic;
  void *const *coeffs;
  const T *llim;
  const T *rlim;
  const T *lDataHint;
  const T *rDataHint;
  T *r;
  T *resultArea;  // r, or one block per thread index
  IntegrCallback<T> leCallback;
  IntegrCallback<T> reCallback;
  IntegrCallback<T> iCallback;
  std::conditional_t<sizeof(T) == 4, DFSearchCallbackS, DFSearchCallbackD> searchCallback;
  void *leParams;
  void *reParams;
  void *iParams;
  void *searchParams;
  int64_t peakSumsValid;
  int64_t peakCellA;
  int64_t peakCellB;
  int64_t peakCellC;
  int64_t peakCellD;
  const T *peakSums;
  int32_t status;
};

}  // namespace cvn::df
