// The summary-statistics task record and the helpers every statistics
// routine uses to read it.
//
// Every parameter field holds the caller's address as given; the compute
// routines read and write through it.  Integers behind the fields are 32-bit
// when intWidth is 0 and 64-bit otherwise.  Routines of the library that need
// another estimate may build a record of their own on the stack (every field
// they do not set null) and call the public compute routine with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cvn_stats.h"

struct QstSSTask;
using QstSSCleanup = void (*)(QstSSTask *task);

struct alignas(128) QstSSTask {
  int32_t intWidth;  // 0: 32-bit integers behind the fields; else 64-bit
  uint8_t kindTag;   // CVN_KIND_SS_TASK
  int32_t precision; // 1 when made by the d creator, 0 by the s creator

  const void *dimension;
  const void *nObservations;
  const void *variableMask;
  const void *data;
  const void *weights;
  void *sumOfWeights;
  const void *dataLayout;
  void *repairedCorrelation;
  const void *repairedCorrelationLayout;
  void *mean;
  void *rawMoment2, *rawMoment3, *rawMoment4;
  void *centralMoment2, *centralMoment3, *centralMoment4;
  void *sum;
  void *rawSum2, *rawSum3, *rawSum4;
  void *centralSum2, *centralSum3, *centralSum4;
  void *kurtosis, *skewness, *variation;
  void *minimum, *maximum;
  const void *covarianceLayout;
  void *covariance;
  const void *correlationLayout;
  void *correlation;
  const void *crossProductLayout;
  void *crossProduct;
  const void *groupIndex;
  const void *groupSelect;
  void *groupMeans;
  void *groupCovariances;
  const void *groupCovarianceLayout;
  void *pooledMean;
  void *pooledCovariance;
  const void *pooledCovarianceLayout;
  const void *nQuantileOrders;
  const void *quantileOrders;
  void *quantiles;
  void *orderStatistics;
  const void *orderStatisticsLayout;
  const void *nStreamOrders;
  const void *streamOrders;
  void *streamQuantiles;
  void *streamSummary;  // owned; released through the cleanup list
  const void *nStreamParams;
  const void *streamParams;
  void *meanAbsDeviation;
  void *medianAbsDeviation;
  const void *nRobustParams;
  const void *robustParams;
  void *robustCovariance;
  void *robustMean;
  const void *robustCovarianceLayout;
  const void *nOutlierParams;
  const void *outlierParams;
  void *outlierWeights;
  const void *partialIndex;
  void *partialCovariance;
  const void *partialCovarianceLayout;
  void *partialCorrelation;
  const void *partialCorrelationLayout;
  const void *nMissingParams;
  const void *missingParams;
  const void *nMissingInit;
  const void *missingInit;
  const void *nMissingAux;
  void *missingAux;
  const void *nImputed;
  void *imputed;
  const void *nMissingEstimates;
  void *missingEstimates;
  // Set only on records that statistics routines build for their workers.
  const void *mahFirst, *mahEnd;
  const void *mahCenter, *mahInverse;
  void *mahDistances;
  void *mahWork;
  const void *mahWorkSize;
  int32_t cleanupCount;
  QstSSCleanup cleanup;  // room for exactly one routine
  void *sortedData;
  const void *sortedDataLayout;
  // The mean of the last given-mean basic-estimate call, kept for the next
  // one (owned), and its length in reals.
  void *basicWork;
  int64_t basicWorkSize;
};

inline constexpr uint8_t CVN_KIND_SS_TASK = 2;

namespace cvn::stats {

// An integer behind a task field, read with the task's width.
inline int64_t read_int(int32_t intWidth, const void *p) {
  return intWidth ? *static_cast<const int64_t *>(p) : *static_cast<const int32_t *>(p);
}

// A layout code: only its low 32 bits count.
inline uint32_t read_code(int32_t intWidth, const void *p) {
  return (uint32_t)read_int(intWidth, p);
}

// a * b * c bytes, or -1 when the product leaves the signed 64-bit range.
inline int64_t checked_bytes(int64_t a, int64_t b, int64_t c = 1) {
  int64_t ab, abc;
  if (a < 0 || b < 0 || c < 0) return -1;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return -1;
  return abc;
}

// Whether p >= 1 variables of n >= 1 observations in the task's precision
// are more bytes than a signed 64-bit count holds: no such array exists,
// and the call is refused (QST_SS_ERR_NOBS) before anything is read.
inline bool data_too_large(const QstSSTask *task, int64_t p, int64_t n) {
  return p >= 1 && n >= 1 && checked_bytes(p, n, task->precision ? 8 : 4) < 0;
}

// Variable i takes part: no mask, or the low 32 bits of its entry are not 0.
inline bool selected(const void *mask, int32_t intWidth, int64_t i) {
  if (!mask) return true;
  return intWidth ? (uint32_t)static_cast<const uint64_t *>(mask)[i] != 0
                  : static_cast<const int32_t *>(mask)[i] != 0;
}

}  // namespace cvn::stats
