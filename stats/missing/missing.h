// Multiple imputation of missing values under a multivariate normal model:
// the routines the driver is built from.
//
// Augmented matrices are of order p + 1, held in full row after row (element
// (i, j) at i (p + 1) + j), both triangles stored; position 0 is the constant
// term and position v + 1 variable v.  In parameter form the matrix is
// [[-1, mu^T], [mu, Sigma]], swept on the constant; a variable position whose
// diagonal element is negative counts as swept.
#pragma once

#include <cmath>
#include <cstdint>

#include "cvn_core.h"
#include "cvn_rng.h"

// One missing-data pattern: the variables it observes (bit v of word v / 64
// set) and its observations in ascending order.
struct QstSSMissingObs {
  int64_t index;         // observation number
  int64_t firstMissing;  // position of its first missing value among all of them
  QstSSMissingObs *next;
};
struct QstSSMissingPattern {
  uint64_t *bitWords;
  int64_t nObserved;
  QstSSMissingObs *firstObs, *lastObs;
  int64_t nObs;
  QstSSMissingPattern *next;
};

namespace cvn::stats::missing {

// Observation blocks: 131072 reals per block of the observed-data and EM
// statistics, 262144 per buffer of the imputation step.
inline constexpr int64_t kStatsBlock = 131072;
inline constexpr int64_t kImputeBlock = 262144;

// Sweep (sign -1) or reverse sweep (sign +1) of the n x n symmetric matrix a
// on pivot k; reads row k, the diagonal and the part left of the diagonal,
// rebuilds the upper part from the lower.
template <class T>
int32_t sweep(int64_t n, T *a, int64_t k, int32_t sign);

// Flag i = bit i of the pattern's words (1 observed, 0 missing).
int32_t unpack_bits(int64_t n, const uint64_t *words, uint8_t *flags);
// Positions with flag 0 ascending in missing[0..], with flag 1 in
// observed[0..] (observed == missing + n); the rest of both halves 0.
int32_t split_indices(int64_t n, const uint8_t *flags, int64_t *missing, int64_t *observed);

// Brings theta into the swept state of a pattern: observed positions with a
// positive diagonal swept, missing ones with a negative diagonal swept back.
template <class T>
void sweep_to_pattern(int64_t p, T *theta, const uint8_t *flags);

// Adds to T the expected statistics of a pattern's observations that involve
// a missing variable, theta swept on the pattern's observed variables.  The
// statistics and theta are of the data less `shift` (null: of the data).
template <class T>
int32_t stats_worker(int64_t p, int64_t n, int32_t byVariable, const T *data, int64_t nObs,
                     const QstSSMissingObs *first, T *Tm, const T *theta, const uint8_t *flags, T *X, T *Y,
                     int64_t *indices, int64_t *second, const T *shift);

// Draws every missing value given theta, writes it to the data and the
// imputed values, and leaves in Tm the complete-data means and covariance
// (divided by n) swept on the constant.  theta, T0 and Tm are of the data
// less `shift` (null: of the data); the values written get the shift back.
template <class T>
int32_t impute_step(int64_t p, int64_t n, int64_t layout, T *data, T *theta, int64_t nPatterns,
                    const QstSSMissingPattern *patterns, const T *T0, T *Tm, T *imputed, T *condCov, T *draws,
                    T *block, T *rows, T *coefficients, uint8_t *flags, int64_t *missingList,
                    int64_t *observedList, QstStreamState *stream, int32_t method, const T *shift);

// Whether all count values from `values` on are finite numbers.
template <class T>
bool all_finite(const T *values, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// Draws new parameters into theta from the normal-inverse-Wishart posterior
// given the prior (nu, kappa, mu, lambda: replaced by the posterior) and the
// complete-data estimates.
template <class T>
int32_t param_step(int64_t p, int64_t n, int64_t *nu, T *kappa, T *mu, T *lambda, const T *estimates, T *theta,
                   QstStreamState *stream, int32_t method);

}  // namespace cvn::stats::missing

// The routines above under their own names, for each precision.  Not exported.
int32_t __qstdSSMissingSweep(int64_t n, double *a, int64_t k, int32_t sign);
int32_t __qstsSSMissingSweep(int64_t n, float *a, int64_t k, int32_t sign);
int32_t __qstSSMissingUnpackBits(int64_t n, const uint64_t *words, uint8_t *flags);
int32_t __qstSSMissingSplitIndices(int64_t n, const uint8_t *flags, int64_t *missing, int64_t *observed);
