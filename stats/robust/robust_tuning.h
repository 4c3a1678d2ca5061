// The first stage of the robust covariance: parameters, thread count, work
// area and the constants of the translated biweight.
#pragma once

#include <cstdint>

#include "cvn_core.h"

namespace cvn::stats {

inline constexpr int64_t kRobustScratchBytes = 10000000;

template <class T>
struct RobustTuning {
  T r, alpha, epsilon;  // breakdown point, rejection probability, accuracy
  int64_t limit;        // iteration limit L
  int64_t threads;      // T of the distance passes
  void *area;           // the one allocation, freed by the driver
  T *scratch, *distances, *sorted, *previous, *weights;
  T *S;                 // working full covariance: the caller's array or the area's
  T M, c;               // translation and width
};

// Fills `out` and allocates its area; QST_SS_ERR_NO_MEMORY (nothing held)
// when the area cannot be had.
template <class T>
int32_t robust_tuning(int64_t p, int64_t n, int64_t covarianceCode, T *covariance, int64_t nParams,
                      const T *params, const CvnThreadServices *threads, RobustTuning<T> &out);

// E[rho(D)] for the translated biweight (M, c), D^2 chi-square with p
// degrees of freedom.
template <class T>
T robust_expectation(T p, T M, T c);

// M and c from the breakdown point r and the rejection probability alpha.
template <class T>
void robust_constants(int64_t p, T r, T alpha, T &M, T &c);

}  // namespace cvn::stats
