// The basic-estimate kernels: one function type for all 64 entries of the
// two kernel tables, the weight cell they advance, and the table rule.
//
// A kernel folds observations obsFirst .. obsEnd - 1 of variables
// varFirst .. varEnd - 1 into the accumulators of its thread: the weight
// cell and the slot arrays s0 .. s6 (element i belongs to variable i) and,
// for the cross-product kernels, the matrix (entry (k, i), i <= k, at
// k * obsStride + i).  Data stored by variable: observation j of variable i
// at data[i * varStride + j]; by observation: data[j * obsStride + i].
// Weight j is weights[j] (null for the unweighted kernels).  Kernels allocate
// nothing, call nothing and return 0.
//
// The reserved argument: the address of a SlotLows record, or 0 for none.
// Its arrays hold, on entry and on return, what the slots leave of the
// accumulators the kernels keep in double (slot k of variable i stands for
// s_k[i] + low[k][i]: a running mean or a central sum and its part below
// the last place, or in float a sum and what its rounding to float left;
// likewise a float matrix entry and its part below), so that a caller
// merging partial accumulations, or continuing one in a later call,
// carries them whole.  A null array is a slot (or the matrix) taken as it
// stands; the given mean of the given-mean kernels has none.
//
// The weight cell holds doubles in both precisions, so that counts stay
// exact far beyond 2^24 and weight totals carry double accuracy in the float
// kernels too: [0] the total weight W, [1] the total of squared weights,
// [2] and [3] reserved (zero, never touched by a kernel).
//
// One-pass kernels (entries 0..31) keep, over everything accumulated so far:
//   s0 = weighted mean of x; s1, s2, s3 = weighted means of x^2, x^3, x^4;
//   s4, s5, s6 = weighted sums of (x - m)^2, ^3, ^4 about the mean m (s0,
//   or s0 + lows); matrix = weighted sums of (x_i - m_i)(x_k - m_k).
// by order:  1: s0   2: s0, s4   3: s0, s1, s4   4: s0 .. s6.
// A fresh accumulation starts from W = 0 with every kept array at 0.
// Entries 32..63 (direct and given-mean power sums) follow their own rules.
#pragma once

#include <cstdint>

template <class T>
using QstSSBasicKernel = int32_t (*)(int64_t obsFirst, int64_t obsEnd, int64_t varStride,
                                     int64_t varFirst, int64_t varEnd, int64_t obsStride,
                                     const T *data, const T *weights, int64_t reserved,
                                     double *weightCell, T *s0, T *s1, T *s2, T *s3, T *s4,
                                     T *s5, T *s6, T *matrix);

extern "C" const QstSSBasicKernel<double> __qstdSSBasicKernels[64];
extern "C" const QstSSBasicKernel<float> __qstsSSBasicKernels[64];

namespace cvn::stats {

// What the reserved argument points to: p doubles per slot, or null; and
// for the float kernels with cross-products of more than kMatrixVars
// variables, the part of each matrix entry below its rounding to float
// (entry (k, i) at k * obsStride + i, as in the matrix), or null: the
// matrix taken as it stands.
struct SlotLows {
  double *low[7];
  double *matrix;
};

// The float kernels with cross-products sum the matrix of up to this many
// variables in double on their stack; beyond it in the caller's
// SlotLows::matrix.
constexpr int64_t kMatrixVars = 64;

// Table entries.  level is 0..3 (the kernel's order minus 1).
constexpr int onepass_entry(bool byObs, bool weighted, int level, bool crossProducts) {
  return 16 * byObs + 8 * weighted + 2 * level + crossProducts;
}
constexpr int direct_entry(bool byObs, bool weighted, int level) {
  return 32 + 8 * byObs + 4 * weighted + level;
}
constexpr int given_mean_entry(bool byObs, bool weighted, int level) {
  return 48 + 8 * byObs + 4 * weighted + level;
}

}  // namespace cvn::stats

// X(suffix) for the 64 kernels in table order; the d and s kernels are
// __qstdSSBasicKernel_<suffix> and __qstsSSBasicKernel_<suffix>.
#define QST_SS_BASIC_KERNEL_LIST(X)                                                       \
  QST_SS_ONEPASS_(X, ByVar, Unw) QST_SS_ONEPASS_(X, ByVar, Wtd)                           \
  QST_SS_ONEPASS_(X, ByObs, Unw) QST_SS_ONEPASS_(X, ByObs, Wtd)                           \
  QST_SS_POWER_(X, Direct, ByVar, Unw) QST_SS_POWER_(X, Direct, ByVar, Wtd)               \
  QST_SS_POWER_(X, Direct, ByObs, Unw) QST_SS_POWER_(X, Direct, ByObs, Wtd)               \
  QST_SS_POWER_(X, GivenMean, ByVar, Unw) QST_SS_POWER_(X, GivenMean, ByVar, Wtd)         \
  QST_SS_POWER_(X, GivenMean, ByObs, Unw) QST_SS_POWER_(X, GivenMean, ByObs, Wtd)
#define QST_SS_ONEPASS_(X, L, W)                                                          \
  X(OnePass_##L##_##W##_M1) X(OnePass_##L##_##W##_M1_CP) X(OnePass_##L##_##W##_M2)        \
  X(OnePass_##L##_##W##_M2_CP) X(OnePass_##L##_##W##_M3) X(OnePass_##L##_##W##_M3_CP)     \
  X(OnePass_##L##_##W##_M4) X(OnePass_##L##_##W##_M4_CP)
#define QST_SS_POWER_(X, M, L, W) \
  X(M##_##L##_##W##_M1) X(M##_##L##_##W##_M2) X(M##_##L##_##W##_M3) X(M##_##L##_##W##_M4)
