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

#include <cmath>
#include <cstdint>
#include <limits>

#include "cvn_core.h"
#include "stats/basic/kernels.h"
#include "stats/task.h"

namespace cvn::stats {

// The degree in the data of what slot k accumulates (and of its sum and
// moment arrays).
constexpr int kSlotDegree[7] = {1, 2, 3, 4, 2, 3, 4};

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

// (Through a table of members: an array of the seven fields built on the
// stack for each look-up cost a call's loops over the slots a store and a
// reload every time.)
inline void *sum_field(QstSSTask *task, int k) {
  static constexpr void *QstSSTask::*kFields[7] = {
      &QstSSTask::sum,         &QstSSTask::rawSum2,     &QstSSTask::rawSum3,    &QstSSTask::rawSum4,
      &QstSSTask::centralSum2, &QstSSTask::centralSum3, &QstSSTask::centralSum4};
  return task->*kFields[k];
}
inline void *moment_field(QstSSTask *task, int k) {
  static constexpr void *QstSSTask::*kFields[7] = {
      &QstSSTask::mean,           &QstSSTask::rawMoment2,     &QstSSTask::rawMoment3,
      &QstSSTask::rawMoment4,     &QstSSTask::centralMoment2, &QstSSTask::centralMoment3,
      &QstSSTask::centralMoment4};
  return task->*kFields[k];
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

// The scale in which the observation road formed a call's outputs.  It may
// take variable i's data times 2^-e[i] and the weights times 2^weightExp
// (both exact), so that the sums, powers and products it forms stay among
// the normal numbers; an output of degree d in the data then comes back
// times 2^(d e[i]), a sum (of degree 1 in the weights) also times
// 2^-weightExp, a matrix entry of variables a and b times 2^(e[a] + e[b]).
// rms[2 i], rms[2 i + 1]: variable i's root mean square about zero and
// about its mean in that scale, the size of the rounding of its quantities
// (null: not known).
struct OutputScale {
  const int32_t *e = nullptr;  // null: every exponent 0
  int32_t weightExp = 0;
  const double *rms = nullptr;
  double W = 0, W2 = 0;  // the call's weight totals, which size its sums and variances
  bool weighted = false;  // by weights: the correlations are formed free of their scale
  int32_t of(int64_t i, int degree, bool sum) const {
    return (e ? degree * e[i] : 0) - (sum ? weightExp : 0);
  }
  // The size of the terms of a matrix entry of variables a and b: a sum of
  // products (sum), or one over the divisor W - W2/W.
  long double terms(int64_t a, int64_t b, bool sum) const;
};

// An output v formed in the call's scale (`wide`: the same value unrounded,
// as long double holds it) times 2^k, rounded once: v scaled where it and
// the result are normal numbers (a power of two then changes no bit), else
// `wide` scaled and rounded to T.  A difference of large terms keeps a
// rounding of about 2^-53 of them (`terms`: their size in the call's scale,
// 0 when not known), which (scaled back, or divided by a small divisor)
// can leave the type where the exact value is far within it: an odd
// moment of symmetric data cut into portions, the covariance of a constant
// variable by the direct method.  A value that leaves the type while it
// lies within 2^-40 (float 2^-19) of its terms is no more than that
// rounding, and is 0.
template <class T>
T scaled_back(T v, long double wide, int32_t k, long double terms) {
  if (v == 0) return v;
  if (std::isnormal(v)) {
    if (k == 0) return v;
    const T r = std::ldexp(v, k);
    if (std::isnormal(r)) return r;
  }
  constexpr long double kRounding = sizeof(T) == 8 ? 0x1p-40L : 0x1p-19L;
  const long double x = std::ldexp(wide, k);
  if (std::isfinite(wide) && std::isfinite(terms) && std::fabs(x) > (long double)std::numeric_limits<T>::max() &&
      std::fabs(wide) <= kRounding * terms)
    return T(0);
  return (T)x;
}

// Fills the maintained triangle of the work matrix (and its mirror) from a
// matrix in a packed layout.
template <class T>
void unpack_matrix(const T *packed, MatrixLayout layout, int64_t p, T *work);

// The matrix stores: each writes the positions of `out` that the layout and
// the mask let through, from the work matrix `acc` (which may be `out` in
// the full layout without mask).  W and W2 are the weight totals; the
// correlation store needs a work vector of p reals.
// Entries of the cross-product, the covariance and the diagonal of the
// correlation are scaled back by `scale` (the cross-product as a sum of the
// weights); the off-diagonal correlations are free of every scale.
template <class T>
void store_cross_product(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc,
                         MatrixLayout layout, const OutputScale &scale = {});
template <class T>
void store_covariance(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc, double W,
                      double W2, MatrixLayout layout, const OutputScale &scale = {});
template <class T>
void store_correlation(int64_t p, const void *mask, int32_t intWidth, T *out, T *acc, double W,
                       double W2, MatrixLayout layout, T *work, const OutputScale &scale = {});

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

inline long double OutputScale::terms(int64_t a, int64_t b, bool sum) const {
  if (!rms) return 0;
  const long double factor = sum ? std::fabs(W) : std::fabs(W / unbiased_divisor(W, W2));
  return factor * rms[2 * a + 1] * rms[2 * b + 1];
}

// The finishing step: on the observation road (home != null) copies the
// slots into the caller's sum and moment arrays and writes the weight totals
// back; on both roads turns them into sums, central moments, kurtosis,
// skewness and variation, each scaled back from the scale of the call and
// rounded once.  W, W2 are the final weight totals (of the weights as the
// call took them).
template <class T>
void basic_finish(QstSSTask *task, const BasicRequest &request, int64_t p, T *const *home,
                  double W, double W2, const OutputScale &scale = {});

}  // namespace cvn::stats
