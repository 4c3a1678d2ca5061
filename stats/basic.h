// Internal interfaces of the basic estimates: the request the entry hands to
// the driver, the driver itself, the matrix stores and the finishing step.
//
// Slots: the seven per-variable accumulators of the observation road.
//   slot | accumulates                      | sum array   | moment array
//   0    | weighted mean of x (given mean)  | sum         | mean
//   1-3  | weighted means of x^2, x^3, x^4  | rawSum2-4   | rawMoment2-4
//   4-6  | weighted central sums S2, S3, S4 | centralSum2-4 | centralMoment2-4
// Work matrix: p x p reals, element (a, b), b <= a, at a * p + b (the upper
// triangle of the column-major view), holding weighted sums of products of
// deviations from the mean.
#pragma once

#include <cstdint>

#include "cvn_core.h"
#include "stats/basic_kernels.h"
#include "stats/task.h"

namespace cvn::stats {

// The needed fields of a validated request, as flags 0 or 1.
struct BasicRequest {
  int32_t sumFlags[7];     // slot k's sum array is needed
  int32_t momentFlags[7];  // slot k's moment array is needed
  int32_t wantCovariance, wantCorrelation, wantCrossProduct;
  int32_t byVariable;
  int32_t wantKurtosis, wantSkewness, wantVariation;
  int32_t methodDirect, methodGivenMean, methodFromSums;
};

// _qstdSSBasic / _qstsSSBasic over the kernels of `table`: validates the
// request and runs the driver.
template <class T>
int32_t basic_request(QstSSTask *task, uint64_t estimateMask, int64_t method,
                      const CvnThreadServices *threads, const QstSSBasicKernel<T> *table);

// Runs a validated request over the kernels of `table` (the library's own
// table outside of tests).  On failure (QST_SS_ERR_NO_MEMORY) nothing of the
// task or the caller's arrays has changed.
template <class T>
int32_t basic_driver(QstSSTask *task, const BasicRequest &request,
                     const CvnThreadServices *threads, const QstSSBasicKernel<T> *table);

inline void *sum_field(QstSSTask *task, int k) {
  void *const fields[7] = {task->sum,         task->rawSum2,     task->rawSum3,    task->rawSum4,
                           task->centralSum2, task->centralSum3, task->centralSum4};
  return fields[k];
}
inline void *moment_field(QstSSTask *task, int k) {
  void *const fields[7] = {task->mean,           task->rawMoment2,     task->rawMoment3,
                           task->rawMoment4,     task->centralMoment2, task->centralMoment3,
                           task->centralMoment4};
  return fields[k];
}

// A matrix layout code, read as 32 bits: bit 1 upper rows, else bit 0 lower
// rows, else full.
struct MatrixLayout {
  bool full, upperRows;
};
inline MatrixLayout matrix_layout(int32_t intWidth, const void *code) {
  const uint32_t c = read_code(intWidth, code);
  return MatrixLayout{(c & 3u) == 0, (c & 2u) != 0};
}

// Fills the maintained triangle of the work matrix (and its mirror) from a
// matrix in a packed layout.
template <class T>
void unpack_matrix(const T *packed, MatrixLayout layout, int64_t p, T *work);

// The matrix stores: each writes the positions of `out` that the layout and
// the mask let through, from the work matrix `acc` (which may be `out` in
// the full layout without mask).  W and W2 are the weight totals; the
// correlation store needs a work vector of p reals.
template <class T>
void store_cross_product(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc,
                         MatrixLayout layout);
template <class T>
void store_covariance(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc, double W,
                      double W2, MatrixLayout layout);
template <class T>
void store_correlation(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc, double W,
                       double W2, MatrixLayout layout, T *work);

// W - W2 / W, the divisor of the variance (central moment 2) and of the
// covariance: one quantity for both, taken one way.  (W / (W W - W2), with
// W W rounded on its own, loses seven digits when one weight far outweighs
// the others, as with weights 1e10, 1, 1, 1, 1.)  Unweighted it is n - 1
// exactly.  It keeps its meaning under negative weights (negating every
// weight negates both the divisor and the sums of products) and is NaN
// when nothing has weight (W = 0).
inline double unbiased_divisor(double W, double W2) { return W - W2 / W; }

// 1 / (W - W2 / W), the reciprocal divisor of the covariance.
inline double covariance_factor(double W, double W2) { return 1 / unbiased_divisor(W, W2); }

// The finishing step: on the observation road (home != null) copies the
// slots into the caller's sum and moment arrays and writes the weight totals
// back; on both roads turns them into sums, central moments, kurtosis,
// skewness and variation.  W, W2 are the final weight totals; the sums are
// multiplied by sumScale (the inverse of the scale of the weights).
template <class T>
void basic_finish(QstSSTask *task, const BasicRequest &request, int64_t p, T *const *home,
                  double W, double W2, double sumScale = 1);

}  // namespace cvn::stats
