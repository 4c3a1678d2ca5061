/*
 * Summary statistics: a task record describes one data set (dimension,
 * observations, storage layout, weights, variable mask) and holds the
 * addresses of the caller's parameter and result arrays; compute routines
 * read and write through those addresses.
 *
 *   QstSSTask *task;
 *   __qstdSSNewTask(&task, &p, &n, &layout, data, NULL, NULL, 0);
 *   __qstdSSEditMoments(task, mean, NULL, NULL, NULL, variance, NULL, NULL);
 *   _qstdSSBasic(task, QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2,
 *                QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
 *   __qstSSDeleteTask(&task);
 *
 * Every integer a task points to (dimension, counts, layout codes, mask
 * entries) is a 32-bit signed integer when the task was created with
 * intWidth 0 and a 64-bit one otherwise; the integer parameters below are
 * therefore passed as untyped addresses.  Reals are float for the routines
 * with the letter s and double for those with the letter d.  The task never
 * copies the caller's arrays: keep them alive and in place while the task
 * points to them.
 *
 * Continuing accumulations: when QST_SS_PARAM_SUM_OF_WEIGHTS points to two
 * reals (total weight, total of squared weights), every basic-estimate call
 * continues from the totals and the result arrays the previous call left, so
 * a data set can be fed in portions, split anywhere: after a first portion
 * of one observation the stored variance and covariance are 0/0 (of one
 * weighted observation, whose divisor w - w^2/w can round to a few units in
 * the last place of w instead of 0, they can be 0, or the central sums
 * about a given mean over that divisor), and the next call takes them back
 * as the sums they came from (about a given mean the sums are not zero: the
 * task keeps them between the calls).  A call that fails leaves both as
 * they were.
 */
#ifndef CVN_STATS_H
#define CVN_STATS_H

#include <stdint.h>

#include "cvn_core.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QstSSTask QstSSTask;

/* ------------------------------------------------------------------------
 * Parameter ids (the field each names; "int" ids take integer addresses and
 * belong to __qstiSSEditTask, the others to __qstsSSEditTask/__qstdSSEditTask)
 * ------------------------------------------------------------------------ */
#define QST_SS_PARAM_DIMENSION 1                   /* int */
#define QST_SS_PARAM_NOBS 2                        /* int */
#define QST_SS_PARAM_DATA 3
#define QST_SS_PARAM_DATA_LAYOUT 4                 /* int */
#define QST_SS_PARAM_VARIABLE_MASK 5               /* int */
#define QST_SS_PARAM_WEIGHTS 6
#define QST_SS_PARAM_MEAN 7
#define QST_SS_PARAM_RAW_MOMENT_2 8
#define QST_SS_PARAM_RAW_MOMENT_3 9
#define QST_SS_PARAM_RAW_MOMENT_4 10
#define QST_SS_PARAM_CENTRAL_MOMENT_2 11
#define QST_SS_PARAM_CENTRAL_MOMENT_3 12
#define QST_SS_PARAM_CENTRAL_MOMENT_4 13
#define QST_SS_PARAM_KURTOSIS 14
#define QST_SS_PARAM_SKEWNESS 15
#define QST_SS_PARAM_MINIMUM 16
#define QST_SS_PARAM_MAXIMUM 17
#define QST_SS_PARAM_VARIATION 18
#define QST_SS_PARAM_COVARIANCE 19
#define QST_SS_PARAM_COVARIANCE_LAYOUT 20          /* int */
#define QST_SS_PARAM_CORRELATION 21
#define QST_SS_PARAM_CORRELATION_LAYOUT 22         /* int */
#define QST_SS_PARAM_SUM_OF_WEIGHTS 23
#define QST_SS_PARAM_N_QUANTILE_ORDERS 24          /* int */
#define QST_SS_PARAM_QUANTILE_ORDERS 25
#define QST_SS_PARAM_QUANTILES 26
#define QST_SS_PARAM_ORDER_STATISTICS 27
#define QST_SS_PARAM_GROUP_INDEX 28                /* int */
#define QST_SS_PARAM_POOLED_COVARIANCE_LAYOUT 29   /* int */
#define QST_SS_PARAM_POOLED_MEAN 30
#define QST_SS_PARAM_POOLED_COVARIANCE 31
#define QST_SS_PARAM_GROUP_SELECT 32               /* int */
#define QST_SS_PARAM_GROUP_MEANS 33
#define QST_SS_PARAM_GROUP_COVARIANCE_LAYOUT 34    /* int */
#define QST_SS_PARAM_GROUP_COVARIANCES 35
#define QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT 36   /* int */
#define QST_SS_PARAM_N_ROBUST_PARAMS 37            /* int */
#define QST_SS_PARAM_ROBUST_PARAMS 38
#define QST_SS_PARAM_ROBUST_COVARIANCE 39
#define QST_SS_PARAM_ROBUST_MEAN 40
#define QST_SS_PARAM_N_OUTLIER_PARAMS 41           /* int */
#define QST_SS_PARAM_OUTLIER_PARAMS 42
#define QST_SS_PARAM_OUTLIER_WEIGHTS 43
#define QST_SS_PARAM_ORDER_STATISTICS_LAYOUT 44    /* int */
#define QST_SS_PARAM_PARTIAL_INDEX 45              /* int */
#define QST_SS_PARAM_PARTIAL_COVARIANCE 46
#define QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT 47  /* int */
#define QST_SS_PARAM_PARTIAL_CORRELATION 48
#define QST_SS_PARAM_PARTIAL_CORRELATION_LAYOUT 49 /* int */
#define QST_SS_PARAM_N_MISSING_PARAMS 50           /* int */
#define QST_SS_PARAM_MISSING_PARAMS 51
#define QST_SS_PARAM_N_MISSING_INIT 52             /* int */
#define QST_SS_PARAM_MISSING_INIT 53
#define QST_SS_PARAM_N_IMPUTED 54                  /* int */
#define QST_SS_PARAM_IMPUTED 55
#define QST_SS_PARAM_N_MISSING_ESTIMATES 56        /* int */
#define QST_SS_PARAM_MISSING_ESTIMATES 57
#define QST_SS_PARAM_N_MISSING_AUX 58              /* int */
#define QST_SS_PARAM_MISSING_AUX 59
#define QST_SS_PARAM_REPAIRED_CORRELATION 60
#define QST_SS_PARAM_REPAIRED_CORRELATION_LAYOUT 61 /* int */
#define QST_SS_PARAM_N_STREAM_PARAMS 62            /* int */
#define QST_SS_PARAM_STREAM_PARAMS 63
#define QST_SS_PARAM_N_STREAM_ORDERS 64            /* int */
#define QST_SS_PARAM_STREAM_ORDERS 65
#define QST_SS_PARAM_STREAM_QUANTILES 66
#define QST_SS_PARAM_SUM 67
#define QST_SS_PARAM_RAW_SUM_2 68
#define QST_SS_PARAM_RAW_SUM_3 69
#define QST_SS_PARAM_RAW_SUM_4 70
#define QST_SS_PARAM_CENTRAL_SUM_2 71
#define QST_SS_PARAM_CENTRAL_SUM_3 72
#define QST_SS_PARAM_CENTRAL_SUM_4 73
#define QST_SS_PARAM_CROSS_PRODUCT 74
#define QST_SS_PARAM_CROSS_PRODUCT_LAYOUT 75       /* int */
#define QST_SS_PARAM_MEDIAN_ABS_DEVIATION 76
#define QST_SS_PARAM_MEAN_ABS_DEVIATION 77
#define QST_SS_PARAM_SORTED_DATA 78
#define QST_SS_PARAM_SORTED_DATA_LAYOUT 79         /* int */

/* ------------------------------------------------------------------------
 * Estimate-mask bits (64-bit mask of a compute routine)
 * ------------------------------------------------------------------------ */
#define QST_SS_EST_MEAN 0x1ULL
#define QST_SS_EST_RAW_MOMENT_2 0x2ULL
#define QST_SS_EST_RAW_MOMENT_3 0x4ULL
#define QST_SS_EST_RAW_MOMENT_4 0x8ULL
#define QST_SS_EST_CENTRAL_MOMENT_2 0x10ULL
#define QST_SS_EST_CENTRAL_MOMENT_3 0x20ULL
#define QST_SS_EST_CENTRAL_MOMENT_4 0x40ULL
#define QST_SS_EST_KURTOSIS 0x80ULL
#define QST_SS_EST_SKEWNESS 0x100ULL
#define QST_SS_EST_VARIATION 0x200ULL
#define QST_SS_EST_MINIMUM 0x400ULL
#define QST_SS_EST_MAXIMUM 0x800ULL
#define QST_SS_EST_COVARIANCE 0x1000ULL
#define QST_SS_EST_CORRELATION 0x2000ULL
#define QST_SS_EST_POOLED_COVARIANCE 0x4000ULL
#define QST_SS_EST_GROUP_COVARIANCE 0x8000ULL
#define QST_SS_EST_QUANTILES 0x10000ULL
#define QST_SS_EST_ORDER_STATISTICS 0x20000ULL
#define QST_SS_EST_PARTIAL_COVARIANCE 0x100000ULL
#define QST_SS_EST_PARTIAL_CORRELATION 0x200000ULL
#define QST_SS_EST_SUM 0x2000000ULL
#define QST_SS_EST_RAW_SUM_2 0x4000000ULL
#define QST_SS_EST_RAW_SUM_3 0x8000000ULL
#define QST_SS_EST_RAW_SUM_4 0x10000000ULL
#define QST_SS_EST_CENTRAL_SUM_2 0x20000000ULL
#define QST_SS_EST_CENTRAL_SUM_3 0x40000000ULL
#define QST_SS_EST_CENTRAL_SUM_4 0x80000000ULL
#define QST_SS_EST_CROSS_PRODUCT 0x100000000ULL
#define QST_SS_EST_MEDIAN_ABS_DEVIATION 0x200000000ULL
#define QST_SS_EST_MEAN_ABS_DEVIATION 0x400000000ULL
#define QST_SS_EST_POOLED_MEAN 0x800000000ULL
#define QST_SS_EST_GROUP_MEAN 0x1000000000ULL

/* ------------------------------------------------------------------------
 * Method codes
 * ------------------------------------------------------------------------ */
#define QST_SS_ALG_DIRECT 0x1
#define QST_SS_ALG_ONE_PASS 0x2
#define QST_SS_ALG_EIGEN_REPAIR 0x4
#define QST_SS_ALG_TRANSLATED_BIWEIGHT 0x8
#define QST_SS_ALG_MULTIPLE_IMPUTATION 0x10
#define QST_SS_ALG_BACON 0x20
/* Initial subset of outlier detection: parameter 0 truncated to 1 takes the
   mean, anything else the median. */
#define QST_SS_BACON_INIT_MEAN 1
#define QST_SS_BACON_INIT_MEDIAN 2
#define QST_SS_ALG_STREAM_QUANTILES 0x40
#define QST_SS_ALG_STREAM_QUANTILES_UPDATE 0x80
#define QST_SS_ALG_DIRECT_GIVEN_MEAN 0x100
#define QST_SS_ALG_FROM_SUMS 0x200
#define QST_SS_ALG_FROM_SUMS_ALT 0x400
#define QST_SS_ALG_SORT 0x100000

/* Data layouts (variable i, observation j of p variables and n observations):
   by variable at i*n + j, by observation at j*p + i. */
#define QST_SS_LAYOUT_BY_VARIABLE 0x10000
#define QST_SS_LAYOUT_BY_OBSERVATION 0x20000

/* Matrix layouts: all p*p entries row after row; the lower triangle packed
   row by row ((i,0) .. (i,i)); the upper triangle packed row by row
   ((i,i) .. (i,p-1)). */
#define QST_SS_MATRIX_FULL 0
#define QST_SS_MATRIX_LOWER_ROWS 1
#define QST_SS_MATRIX_UPPER_ROWS 2

/* ------------------------------------------------------------------------
 * Status codes
 * ------------------------------------------------------------------------ */
#define QST_SS_ERR_BAD_PARAM_ID (-3)
#define QST_SS_ERR_NO_MEMORY (-4000)
#define QST_SS_ERR_DIMENSION (-4001)
#define QST_SS_ERR_NOBS (-4002)
#define QST_SS_ERR_LAYOUT (-4003)
#define QST_SS_ERR_VARIABLE_MASK (-4004)
#define QST_SS_ERR_NULL_WEIGHTS (-4005)
#define QST_SS_ERR_NULL_MEAN (-4006)
#define QST_SS_ERR_NULL_RAW_MOMENT_2 (-4007)
#define QST_SS_ERR_NULL_RAW_MOMENT_3 (-4008)
#define QST_SS_ERR_NULL_RAW_MOMENT_4 (-4009)
#define QST_SS_ERR_NULL_CENTRAL_MOMENT_2 (-4010)
#define QST_SS_ERR_NULL_CENTRAL_MOMENT_3 (-4011)
#define QST_SS_ERR_NULL_CENTRAL_MOMENT_4 (-4012)
#define QST_SS_ERR_NULL_KURTOSIS (-4013)
#define QST_SS_ERR_NULL_SKEWNESS (-4014)
#define QST_SS_ERR_NULL_MINIMUM (-4015)
#define QST_SS_ERR_NULL_MAXIMUM (-4016)
#define QST_SS_ERR_NULL_VARIATION (-4017)
#define QST_SS_ERR_NULL_COVARIANCE (-4018)
#define QST_SS_ERR_NULL_CORRELATION (-4019)
#define QST_SS_ERR_SUM_OF_WEIGHTS (-4020)
#define QST_SS_ERR_NULL_QUANTILE_ORDERS (-4021)
#define QST_SS_ERR_QUANTILE_ORDERS (-4022)
#define QST_SS_ERR_NULL_QUANTILES (-4023)
#define QST_SS_ERR_NULL_ORDER_STATISTICS (-4024)
#define QST_SS_ERR_TOO_FEW_GOOD_OBS (-4026)
#define QST_SS_ERR_NULL_ROBUST_MEAN (-4027)
#define QST_SS_ERR_NULL_ROBUST_COVARIANCE (-4028)
#define QST_SS_ERR_UNSUPPORTED (-4029)
#define QST_SS_ERR_NULL_GROUPS (-4030)
#define QST_SS_ERR_NULL_TASK (-4031)
#define QST_SS_ERR_NULL_DATA (-4032)
#define QST_SS_ERR_COV_NOT_POSITIVE (-4033)
#define QST_SS_ERR_NULL_POOLED_COVARIANCE (-4034)
#define QST_SS_ERR_NULL_POOLED_MEAN (-4035)
#define QST_SS_ERR_NULL_GROUP_COVARIANCES (-4036)
#define QST_SS_ERR_NULL_GROUP_MEANS (-4037)
#define QST_SS_ERR_GROUPS (-4038)
#define QST_SS_ERR_NULL_OUTLIER_PARAMS (-4039)
#define QST_SS_ERR_NULL_OUTLIER_PARAM_COUNT (-4040)
#define QST_SS_ERR_NULL_OUTLIER_WEIGHTS (-4041)
#define QST_SS_ERR_NULL_ROBUST_PARAMS (-4042)
#define QST_SS_ERR_NULL_ROBUST_PARAM_COUNT (-4043)
#define QST_SS_ERR_NULL_LAYOUT (-4044)
#define QST_SS_ERR_NULL_PARTIAL_INDEX (-4045)
#define QST_SS_ERR_NULL_PARTIAL_COVARIANCE (-4046)
#define QST_SS_ERR_NULL_PARTIAL_CORRELATION (-4047)
#define QST_SS_ERR_NULL_MISSING_PARAMS (-4048)
#define QST_SS_ERR_NULL_MISSING_PARAM_COUNT (-4049)
#define QST_SS_ERR_MISSING_PARAM_COUNT (-4050)
#define QST_SS_ERR_MISSING_PARAMS (-4051)
#define QST_SS_ERR_NULL_MISSING_INIT_COUNT (-4052)
#define QST_SS_ERR_NULL_MISSING_INIT (-4053)
#define QST_SS_ERR_NULL_IMPUTED (-4054)
#define QST_SS_ERR_NULL_IMPUTED_COUNT (-4055)
#define QST_SS_ERR_NULL_MISSING_ESTIMATES_COUNT (-4056)
#define QST_SS_ERR_NULL_MISSING_ESTIMATES (-4057)
#define QST_SS_ERR_IMPUTED_COUNT (-4058)
#define QST_SS_ERR_MISSING_ESTIMATES_COUNT (-4059)
#define QST_SS_ERR_NO_MISSING_OUTPUT (-4060)
#define QST_SS_ERR_NULL_MISSING_AUX_COUNT (-4061)
#define QST_SS_ERR_NULL_MISSING_AUX (-4062)
#define QST_SS_ERR_MISSING_COUNT_MISMATCH (-4063)
#define QST_SS_ERR_NULL_STREAM_PARAM_COUNT (-4064)
#define QST_SS_ERR_NULL_STREAM_PARAMS (-4065)
#define QST_SS_ERR_STREAM_PARAM_COUNT (-4066)
#define QST_SS_ERR_STREAM_ACCURACY (-4067)
#define QST_SS_ERR_NULL_STREAM_ORDERS (-4068)
#define QST_SS_ERR_STREAM_ORDERS (-4069)
#define QST_SS_ERR_NULL_STREAM_QUANTILES (-4070)
#define QST_SS_ERR_NULL_REPAIRED_CORRELATION (-4071)
#define QST_SS_ERR_CORRELATION_NOT_REPAIRABLE (-4072)
#define QST_SS_ERR_PARTIAL_INDEX (-4073)
#define QST_SS_ERR_NULL_SUM (-4074)
#define QST_SS_ERR_NULL_RAW_SUM_2 (-4075)
#define QST_SS_ERR_NULL_RAW_SUM_3 (-4076)
#define QST_SS_ERR_NULL_RAW_SUM_4 (-4077)
#define QST_SS_ERR_NULL_CENTRAL_SUM_2 (-4078)
#define QST_SS_ERR_NULL_CENTRAL_SUM_3 (-4079)
#define QST_SS_ERR_NULL_CENTRAL_SUM_4 (-4080)
#define QST_SS_ERR_NULL_CROSS_PRODUCT (-4081)
#define QST_SS_ERR_NULL_MEDIAN_ABS_DEVIATION (-4082)
#define QST_SS_ERR_NULL_MEAN_ABS_DEVIATION (-4083)
#define QST_SS_ERR_NULL_SORTED_DATA (-4084)
#define QST_SS_ERR_IN_PLACE_WITH_MASK (-4085)
#define QST_SS_ERR_ROBUST_EIGEN (-5000)
#define QST_SS_ERR_PARTIAL_FACTOR (-5010)
#define QST_SS_ERR_PARTIAL_INVERT (-5011)
#define QST_SS_ERR_ISTEP_FACTOR (-5021)
#define QST_SS_ERR_ISTEP_DRAW (-5022)
#define QST_SS_ERR_PSTEP_DRAW (-5023)
#define QST_SS_ERR_PSTEP_FACTOR (-5024)
#define QST_SS_ERR_PSTEP_INVERT (-5025)
#define QST_SS_ERR_REPAIR_EIGEN (-5030)
#define QST_SS_ERR_RANK_EIGEN (-5040)
#define QST_SS_ERR_INVCOV_FACTOR (-5041)
#define QST_SS_ERR_INVCOV_INVERT (-5042)
#define QST_SS_WARN_ALREADY_POSITIVE 4029

/* ------------------------------------------------------------------------
 * Task life cycle
 * ------------------------------------------------------------------------ */

/* Creates a task over p variables and n observations.  p, n and layout are
   addresses of integers (32- or 64-bit by intWidth: 0 selects 32-bit, any
   other value 64-bit); data, weights and variableMask may be null.  The
   handle is written on success, and set to null when the record cannot be
   allocated (QST_SS_ERR_NO_MEMORY); an argument failure leaves it alone.  A
   null handle address gives QST_SS_ERR_NULL_TASK. */
int32_t __qstdSSNewTask(QstSSTask **task, const void *p, const void *n, const void *layout,
                        const double *data, const double *weights, const void *variableMask,
                        int32_t intWidth);
int32_t __qstsSSNewTask(QstSSTask **task, const void *p, const void *n, const void *layout,
                        const float *data, const float *weights, const void *variableMask,
                        int32_t intWidth);

/* Points one parameter at an address: integer ids through __qstiSSEditTask,
   real ids through __qstsSSEditTask / __qstdSSEditTask (identical).  A null
   value is refused with the id's own status; an id of the other kind, or
   outside 1..79, gives QST_SS_ERR_BAD_PARAM_ID. */
int32_t __qstiSSEditTask(QstSSTask *task, int64_t id, const void *value);
int32_t __qstsSSEditTask(QstSSTask *task, int64_t id, const float *value);
int32_t __qstdSSEditTask(QstSSTask *task, int64_t id, const double *value);

/* Grouped editors: each non-null address is stored in its field, null ones
   are skipped.  Integer fields (layouts, counts, indices) take untyped
   addresses. */
int32_t __qstdSSEditMoments(QstSSTask *task, double *mean, double *rawMoment2, double *rawMoment3,
                            double *rawMoment4, double *centralMoment2, double *centralMoment3,
                            double *centralMoment4);
int32_t __qstsSSEditMoments(QstSSTask *task, float *mean, float *rawMoment2, float *rawMoment3,
                            float *rawMoment4, float *centralMoment2, float *centralMoment3,
                            float *centralMoment4);
int32_t __qstdSSEditSums(QstSSTask *task, double *sum, double *rawSum2, double *rawSum3,
                         double *rawSum4, double *centralSum2, double *centralSum3,
                         double *centralSum4);
int32_t __qstsSSEditSums(QstSSTask *task, float *sum, float *rawSum2, float *rawSum3,
                         float *rawSum4, float *centralSum2, float *centralSum3,
                         float *centralSum4);
int32_t __qstdSSEditCovCor(QstSSTask *task, double *mean, double *covariance,
                           const void *covarianceLayout, double *correlation,
                           const void *correlationLayout);
int32_t __qstsSSEditCovCor(QstSSTask *task, float *mean, float *covariance,
                           const void *covarianceLayout, float *correlation,
                           const void *correlationLayout);
int32_t __qstdSSEditCP(QstSSTask *task, double *mean, double *sum, double *crossProduct,
                       const void *crossProductLayout);
int32_t __qstsSSEditCP(QstSSTask *task, float *mean, float *sum, float *crossProduct,
                       const void *crossProductLayout);
int32_t __qstdSSEditPartialCovCor(QstSSTask *task, const void *partialIndex, double *covariance,
                                  const void *covarianceLayout, double *correlation,
                                  const void *correlationLayout, double *partialCovariance,
                                  const void *partialCovarianceLayout, double *partialCorrelation,
                                  const void *partialCorrelationLayout);
int32_t __qstsSSEditPartialCovCor(QstSSTask *task, const void *partialIndex, float *covariance,
                                  const void *covarianceLayout, float *correlation,
                                  const void *correlationLayout, float *partialCovariance,
                                  const void *partialCovarianceLayout, float *partialCorrelation,
                                  const void *partialCorrelationLayout);
int32_t __qstdSSEditQuantiles(QstSSTask *task, const void *nQuantileOrders,
                              const double *quantileOrders, double *quantiles,
                              double *orderStatistics, const void *orderStatisticsLayout);
int32_t __qstsSSEditQuantiles(QstSSTask *task, const void *nQuantileOrders,
                              const float *quantileOrders, float *quantiles,
                              float *orderStatistics, const void *orderStatisticsLayout);
int32_t __qstdSSEditStreamQuantiles(QstSSTask *task, const void *nStreamOrders,
                                    const double *streamOrders, double *streamQuantiles,
                                    const void *nStreamParams, const double *streamParams);
int32_t __qstsSSEditStreamQuantiles(QstSSTask *task, const void *nStreamOrders,
                                    const float *streamOrders, float *streamQuantiles,
                                    const void *nStreamParams, const float *streamParams);
int32_t __qstdSSEditPooledCovariance(QstSSTask *task, const void *groupIndex, double *pooledMean,
                                     double *pooledCovariance, const void *groupSelect,
                                     double *groupMeans, double *groupCovariances);
int32_t __qstsSSEditPooledCovariance(QstSSTask *task, const void *groupIndex, float *pooledMean,
                                     float *pooledCovariance, const void *groupSelect,
                                     float *groupMeans, float *groupCovariances);
int32_t __qstdSSEditRCov(QstSSTask *task, const void *robustCovarianceLayout,
                         const void *nRobustParams, const double *robustParams,
                         double *robustCovariance, double *robustMean);
int32_t __qstsSSEditRCov(QstSSTask *task, const void *robustCovarianceLayout,
                         const void *nRobustParams, const float *robustParams,
                         float *robustCovariance, float *robustMean);
int32_t __qstdSSEditOutDetect(QstSSTask *task, const void *nOutlierParams,
                              const double *outlierParams, double *outlierWeights);
int32_t __qstsSSEditOutDetect(QstSSTask *task, const void *nOutlierParams,
                              const float *outlierParams, float *outlierWeights);
int32_t __qstdSSEditMtxParametrz(QstSSTask *task, double *correlation,
                                 const void *correlationLayout, double *repairedCorrelation,
                                 const void *repairedCorrelationLayout);
int32_t __qstsSSEditMtxParametrz(QstSSTask *task, float *correlation,
                                 const void *correlationLayout, float *repairedCorrelation,
                                 const void *repairedCorrelationLayout);
int32_t __qstdSSEditMissingVals(QstSSTask *task, const void *nMissingParams,
                                const double *missingParams, const void *nMissingInit,
                                const double *missingInit, const void *nMissingAux,
                                double *missingAux, const void *nImputed, double *imputed,
                                const void *nMissingEstimates, double *missingEstimates);
int32_t __qstsSSEditMissingVals(QstSSTask *task, const void *nMissingParams,
                                const float *missingParams, const void *nMissingInit,
                                const float *missingInit, const void *nMissingAux,
                                float *missingAux, const void *nImputed, float *imputed,
                                const void *nMissingEstimates, float *missingEstimates);

/* Releases the task and whatever it keeps (its cleanup routines run first)
   and sets the handle to null; the caller's arrays are not touched. */
int32_t __qstSSDeleteTask(QstSSTask **task);

/* Releases the streaming-quantile summary a task keeps and clears it; the
   task calls it at deletion.  A null task is left alone. */
void __qstSQuantilesFreeBuffers(QstSSTask *task);

/* ------------------------------------------------------------------------
 * Compute routines
 * ------------------------------------------------------------------------ */

/* Basic estimates: means, raw and central moments of order 2 to 4, sums of
   every order, kurtosis, skewness, coefficient of variation, covariance,
   correlation and the cross-product matrix.  method: exactly one of
   QST_SS_ALG_DIRECT, QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT_GIVEN_MEAN, or
   QST_SS_ALG_FROM_SUMS (or _ALT) alone.  The covariance divides by
   W - W2/W (n - 1 without weights), as do the second central moment and the
   diagonal of the correlation output, which holds the variances.

   Weights: every estimate is a ratio of weighted sums, so negating every
   weight changes no estimate of this routine (the sums, central sums and
   cross-products change sign with the weights; the weighted median, whose
   walk is not a ratio, is another matter: see _qstdSSWMedian).  When
   nothing has weight (every weight 0), the estimates that divide by the
   total weight (means, raw and central moments, kurtosis, skewness,
   variation, covariance, correlation) are NaN and the sums 0; a later
   portion with weight starts afresh.  Weights of
   any common positive finite scale, subnormal ones included, give the same
   estimates in one call; when QST_SS_PARAM_SUM_OF_WEIGHTS carries the
   totals between calls and the total of squared weights W2 would not be a
   normal number of the element type, the call is refused with
   QST_SS_ERR_SUM_OF_WEIGHTS and writes nothing.  So is a call that needs
   the divisor W - W2/W when one weight so outweighs the others that the
   divisor from the totals is off by more than 2^-12, whose weights have a
   ratio beyond the type, or whose carried totals (which the task keeps
   in double) can move it by more than 2^-12 (docs/stats.md gives the
   rules).  Fed in portions, a call that asks for an estimate whose running
   sums the call before it did not carry (the variance after a call that
   asked only the mean) returns QST_SS_ERR_UNSUPPORTED and writes nothing.
   Data near either end of the range are scaled by powers of two
   inside the call: the estimates the type can hold come back right.  Weights are read by this routine, the weighted median,
   the mean absolute deviation, outlier detection and the pooled covariance
   only: minimum, maximum, quantiles and the other routines take every
   observation.

   QST_SS_ALG_DIRECT_GIVEN_MEAN reads the mean g from the QST_SS_PARAM_MEAN
   array and never writes it; g is any point, not necessarily the data's
   mean.  The central sums and moments are those of the deviations from g
   (the sum is W g).  The cross-product matrix is the sum of the products of
   the deviations from g, S = sum w (x - g)(x - g)^T, the covariance S over
   the divisor W - W2/W and the correlation S_ab / sqrt(S_aa S_bb), for every
   g and however far from zero the data lie; with g the data's weighted
   mean it is the matrix about the mean.  In portions each call gives the
   matrix, and with a matrix the central sums and moments, about its own g
   of every observation so far; without a matrix a call's central sums about
   its g are added to those the earlier calls made.  A given-mean call after
   one-pass portions continues what they carried (a matrix kept
   about their running mean included), and is refused with
   QST_SS_ERR_UNSUPPORTED where it asks for a sum they did not carry or
   where they kept their state in a scale (data near either end of the
   range).  docs/stats.md gives the bounds measured. */
int32_t _qstdSSBasic(QstSSTask *task, uint64_t estimateMask, int64_t method,
                     const CvnThreadServices *threads);
int32_t _qstsSSBasic(QstSSTask *task, uint64_t estimateMask, int64_t method,
                     const CvnThreadServices *threads);

/* Lowers QST_SS_PARAM_MINIMUM and raises QST_SS_PARAM_MAXIMUM with the
   task's observations (fill them with +inf and -inf first for the plain
   extremes).  method: QST_SS_ALG_DIRECT or QST_SS_ALG_ONE_PASS.  An
   observation replaces the running value only when it is below the minimum
   (above the maximum), so a NaN observation is passed over wherever it
   stands ({1, NaN, 3, 2} and {NaN, 1, 3, 2} give 1 and 3), a NaN already in
   an output stays, and a value equal to the running one leaves it:
   {-0, 0, -0} gives -0 for both, and data by observation keep the first
   zero met.  Of zeros of both signs in longer data by variable either can
   come out (that scan runs in vector lanes, which the builds size
   differently).  n = 0 changes nothing (status 0). */
int32_t _qstsSSMinmax(QstSSTask *task, uint64_t estimateMask, int64_t method);
int32_t _qstdSSMinmax(QstSSTask *task, uint64_t estimateMask, int64_t method);

/* NaN in the order statistics: one rule for every routine below that sorts
   or selects.
   - Sorted output (_qstdSSSort, the order statistics of _qstdSSQuantiles,
     __qstdQSort, __qstdQSortStep, and their s twins): a variable's NaNs come
     after all its other values, in their input order, payloads and signs
     kept; the other values ascend, -0 before +0, whichever sort runs.
     __qstdQSortSelect gives the value of rank k in that order.
   - Selected estimates (quantiles, median absolute deviation, weighted
     quantile, streaming quantiles): a variable with a NaN among its
     observations gets a quiet NaN for each of these estimates; for the
     streaming quantiles, a NaN anywhere in the stream so far; for the
     weighted quantile, a NaN of non-zero weight (a pair of weight 0 takes
     no part).  A NaN weight gives a NaN weighted quantile for every
     variable.
   Other variables of the same call are unaffected, and the results do not
   depend on the build, the number of threads or which sort runs.  Estimates
   made of sums (the mean absolute deviation, the basic estimates) take NaNs
   through the arithmetic instead, and the minimum and maximum pass NaN
   observations over (_qstdSSMinmax). */

/* Order statistics.  Sorted observations: every selected variable's values
   ascending into QST_SS_PARAM_SORTED_DATA (packed by position among the
   selected variables), in place when that array is the data; method must
   hold QST_SS_ALG_SORT.  NaNs by the rule above (last). */
int32_t _qstsSSSort(QstSSTask *task, uint64_t estimateMask, int64_t method,
                    const CvnThreadServices *threads);
int32_t _qstdSSSort(QstSSTask *task, uint64_t estimateMask, int64_t method,
                    const CvnThreadServices *threads);

/* Quantiles (QST_SS_EST_QUANTILES: linear interpolation between the two
   order statistics around the exact position (n - 1) t, a k x m row per
   selected variable) and order statistics (QST_SS_EST_ORDER_STATISTICS);
   method QST_SS_ALG_DIRECT.  With x(0) <= ... <= x(n - 1), r = floor((n - 1) t)
   and f = (n - 1) t - r, the product exact and f rounded once to double (for
   float data too, in both builds): x(r) when f = 0, else
   x(r) + f (x(r + 1) - x(r)) in the element type, never outside
   [x(r), x(r + 1)] (formed from the halves of both neighbours where their
   difference overflows); between neighbours that are not both finite, the
   limit (the infinity; NaN between -inf and +inf).  Orders outside [0, 1] or NaN
   are refused with QST_SS_ERR_QUANTILE_ORDERS.  NaN data by the rule above:
   NaN quantiles, NaNs last among the order statistics. */
int32_t _qstsSSQuantiles(QstSSTask *task, uint64_t estimateMask, int64_t method,
                         const CvnThreadServices *threads);
int32_t _qstdSSQuantiles(QstSSTask *task, uint64_t estimateMask, int64_t method,
                         const CvnThreadServices *threads);

/* Weighted quantile at the first quantile order (0.5: weighted median) of
   every variable into the quantiles array; weights required.  Pairs of
   weight 0 take no part: the result is that of the same data without them
   (NaN when no weight is non-zero).  Weights of any common scale give the
   same result: they are brought near 1 by a power of two.  The walk by
   cumulative weight is made for weights of 0 and above: a negative weight
   enters the running sums with its sign, so negating every weight, which
   changes no basic estimate, gives another result here ({1, 2, 3} at 0.5
   with every weight -1 gives 1, with every weight 1 gives 2).  The mask,
   method and threading table are not read.  NaNs by the rule above. */
int32_t _qstsSSWMedian(QstSSTask *task, uint64_t estimateMask, int64_t method,
                       const CvnThreadServices *threads);
int32_t _qstdSSWMedian(QstSSTask *task, uint64_t estimateMask, int64_t method,
                       const CvnThreadServices *threads);

/* Median absolute deviation (QST_SS_EST_MEDIAN_ABS_DEVIATION, method
   QST_SS_ALG_DIRECT) and weighted mean absolute deviation
   (QST_SS_EST_MEAN_ABS_DEVIATION, about the weighted mean with
   QST_SS_ALG_DIRECT or about QST_SS_PARAM_MEAN with
   QST_SS_ALG_DIRECT_GIVEN_MEAN), by variable number.  A method without the
   bit the estimate needs returns QST_SS_ERR_UNSUPPORTED.  NaNs: the median
   absolute deviation by the rule above, the mean one through the sums. */
int32_t _qstdSSMAD(QstSSTask *task, uint64_t estimateMask, int64_t method,
                   const CvnThreadServices *threads);
int32_t _qstsSSMAD(QstSSTask *task, uint64_t estimateMask, int64_t method,
                   const CvnThreadServices *threads);

/* Streaming quantiles: approximate quantiles of data that arrive in blocks,
   without keeping the data.  Each call reads one block, what the task points
   at when it is made: n observations (the integer at QST_SS_PARAM_NOBS,
   read at every call; 0 is allowed) of the p variables at QST_SS_PARAM_DATA,
   in the task's layout.  Point the task at the rest with
     __qstdSSEditStreamQuantiles(task, &m, orders, quantiles, &nparams, &eps)
   (__qstsSSEditStreamQuantiles with floats):
   m          the number of orders (an integer of the task's width);
   orders     m orders in [0, 1];
   quantiles  the output, m reals per tracked variable: the estimates of the
              r-th tracked variable at quantiles[r m] to quantiles[r m + m - 1];
   nparams    1 (an integer of the task's width);
   eps        the accuracy, in (0, 1]: after N observations the estimate of
              order t is one of them.  While fewer than 1 / eps - 2 have
              arrived it is exact, the k-th smallest with
              k = max(1, floor(N t)), N t rounded to the element type.  Later
              its rank lies, for eps up to 0.1, within 3 eps N + 1 of N t
              from N = 1 / eps, within 1.4 eps N from 10 / eps and within
              0.9 eps N from 100 / eps (docs/stats.md).
   method: QST_SS_ALG_STREAM_QUANTILES_UPDATE folds the block into a summary
   the task keeps; QST_SS_ALG_STREAM_QUANTILES folds it in and then writes
   the estimates; neither bit gives QST_SS_ERR_UNSUPPORTED.  Both check the
   orders, the output and the accuracy.  estimateMask is not read; threads
   may be NULL (the calling thread).  The first call fixes p, eps and the
   tracked variables (those the mask selects, or all); a later call with
   another p or eps is refused (QST_SS_ERR_DIMENSION,
   QST_SS_ERR_STREAM_ACCURACY), and so is a mask that selects an untracked
   variable (QST_SS_ERR_VARIABLE_MASK).  Every tracked variable takes every
   block.  The summary is freed with the task; it grows with the cube of
   log2(eps N), from about 96 / eps bytes a variable of doubles (80 / eps of
   floats), and holds more bytes than the values themselves until eps N is
   about 2,100 (doubles; 4,400 floats): below that, with the data in memory,
   the exact quantiles are the cheaper call (docs/performance.md).  NaNs by the
   rule above: a NaN in a variable's stream makes its estimates NaN for the
   rest of the summary's life. */
int32_t _qstsSSStreamQuantiles(QstSSTask *task, uint64_t estimateMask, int64_t method,
                               const CvnThreadServices *threads);
int32_t _qstdSSStreamQuantiles(QstSSTask *task, uint64_t estimateMask, int64_t method,
                               const CvnThreadServices *threads);

/* Mahalanobis distances of a range of observations under the centre and
   matrix that the library's own task records carry: the routine serves
   outlier detection and robust covariance.  A task built through the
   editors has none of these fields and is refused with
   QST_SS_ERR_UNSUPPORTED.  The mask, method and
   threading table are not read. */
int32_t _qstsSSMahDistance(QstSSTask *task, uint64_t estimateMask, int64_t method,
                           const CvnThreadServices *threads);
int32_t _qstdSSMahDistance(QstSSTask *task, uint64_t estimateMask, int64_t method,
                           const CvnThreadServices *threads);

/* Partial covariance C11 - C12 C22^-1 C21 of the variables marked 1 in the
   partial index given those marked -1 (QST_SS_EST_PARTIAL_COVARIANCE), and
   the partial correlation with the partial variances on its diagonal
   (QST_SS_EST_PARTIAL_CORRELATION), from the task's covariance or, without
   one, its correlation (variances on the diagonal).  method: a value with
   QST_SS_ALG_DIRECT (else QST_SS_ERR_UNSUPPORTED). */
int32_t _qstsSSPartialCovariance(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                 const CvnThreadServices *threads);
int32_t _qstdSSPartialCovariance(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                 const CvnThreadServices *threads);

/* Eigenvalue repair (QST_SS_ALG_EIGEN_REPAIR) of the task's correlation
   matrix into QST_SS_PARAM_REPAIRED_CORRELATION: eigenvalues below 1e-14
   (float 1e-6) raised to it and the diagonal rescaled to 1; returns
   QST_SS_WARN_ALREADY_POSITIVE with the matrix converted when none was. */
int32_t _qstsSSCorParametrization(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                  const CvnThreadServices *threads);
int32_t _qstdSSCorParametrization(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                  const CvnThreadServices *threads);

/* Robust mean and covariance (QST_SS_ALG_TRANSLATED_BIWEIGHT) of all
   variables and observations into QST_SS_PARAM_ROBUST_MEAN and
   QST_SS_PARAM_ROBUST_COVARIANCE (layout QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT);
   needs n > 2p.  Parameters (four, else the defaults): breakdown point
   (at most (n - p)/(2n)), rejection probability (0.001), accuracy (0.001)
   and iteration limit (100).  A method without the
   QST_SS_ALG_TRANSLATED_BIWEIGHT bit returns QST_SS_ERR_UNSUPPORTED, as do
   the other routines below without their method's bit. */
int32_t _qstsSSRobustCovariance(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                const CvnThreadServices *threads);
int32_t _qstdSSRobustCovariance(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                const CvnThreadServices *threads);

/* Outlier detection (QST_SS_ALG_BACON) over all variables: the output
   weight of an observation is its task weight (or 1) when it belongs to
   the final basic subset and 0 for an outlier.  Parameters (three, else
   the defaults): initial subset (QST_SS_BACON_INIT_MEDIAN), alpha of the
   chi-square threshold (0.05; taken when in (0, 1]) and the stopping
   criterion (0.005; taken when positive).  At most 100 passes.  An
   observation of weight 0 takes no part and reads 0: n counts the others,
   of which there must be at least 5p (QST_SS_ERR_NOBS). */
int32_t _qstsSSOutliersDetection(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                 const CvnThreadServices *threads);
int32_t _qstdSSOutliersDetection(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                 const CvnThreadServices *threads);

/* Missing values (QST_SS_ALG_MULTIPLE_IMPUTATION): the values marked with a
   negative quiet NaN are imputed by EM and a data-augmentation chain, drawing
   from the routine's own stream; the parameters come from
   __qstdSSEditMissingVals: five reals (EM iteration limit, 50 below 1;
   DA iterations per imputation, 30 below 1; EM accuracy, 0.001 when not
   above 0; the number m of imputations; the number of marked values, which
   must match the data), the optional initial means and packed covariance
   (p(p+3)/2 reals), the optional prior (p(p+3)/2 + 2 reals) and the outputs
   (m blocks of imputed values, m x DA blocks of estimates).  The mask and
   the threading table
   are not read; a method without QST_SS_ALG_MULTIPLE_IMPUTATION returns
   QST_SS_ERR_UNSUPPORTED.  Each covariance draw takes the chi-squares of its
   Bartlett factor as sums of squared normals up to n + p + 65536 degrees of
   freedom and as one gamma draw beyond, so a prior of any number of degrees
   of freedom costs no more than that.  A chain whose parameters stop being
   finite or positive definite returns QST_SS_ERR_ISTEP_FACTOR or
   QST_SS_ERR_PSTEP_FACTOR. */
int32_t _qstsSSMissingValues(QstSSTask *task, uint64_t estimateMask, int64_t method,
                             const CvnThreadServices *threads);
int32_t _qstdSSMissingValues(QstSSTask *task, uint64_t estimateMask, int64_t method,
                             const CvnThreadServices *threads);

/* Pooled and group means and covariances (QST_SS_EST_POOLED_MEAN,
   QST_SS_EST_POOLED_COVARIANCE, QST_SS_EST_GROUP_MEAN,
   QST_SS_EST_GROUP_COVARIANCE) from a group number per observation
   (QST_SS_PARAM_GROUP_INDEX), method QST_SS_ALG_ONE_PASS (anything without
   it returns QST_SS_ERR_UNSUPPORTED).  Group g: W the total weight, V the
   total of squared weights, S the scatter about the group's mean; its
   covariance is S / (W - V/W).  The pooled mean is the weighted mean of all
   observations and the pooled covariance sum S / sum (W - V/W).  A group of
   total weight 0 has NaN estimates and is left out of the pooled ones.  A
   divisor of 0 gives NaN in both builds: the covariance of a group with at
   most one member of non-zero weight (W - V/W is then 0 exactly), and the
   pooled covariance when sum (W - V/W) is 0, as when every group is such a
   group.  A member of weight 0 adds nothing, whatever its values.  Weights
   and data far from 1 are taken at a scale near 1 by powers of two (one per
   variable, each value scaled as it is read) and the estimates scaled
   back. */
int32_t _qstsSSPooledCovariance(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                const CvnThreadServices *threads);
int32_t _qstdSSPooledCovariance(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                const CvnThreadServices *threads);

/* Service sorts: ascending in place (the strided form over a[0], a[stride],
   ...), and the value of 0-based rank k with the array partly reordered.  A
   null array is refused: the sorts return QST_SS_ERR_NULL_DATA when n is at
   least 1 (below 1 there is nothing to sort, and they return 0), the
   selection returns a quiet NaN.  Nothing else is checked: the caller passes
   n elements, 0 <= k < n and a stride of at least 1.  NaNs by the rule of
   the order statistics above: last, in their input order. */
float __qstsQSortSelect(int64_t n, float *a, int64_t k);
double __qstdQSortSelect(int64_t n, double *a, int64_t k);
int32_t __qstsQSort(int64_t n, float *a);
int32_t __qstdQSort(int64_t n, double *a);
int32_t __qstsQSortStep(int64_t n, float *a, int64_t stride);
int32_t __qstdQSortStep(int64_t n, double *a, int64_t stride);

/* Scalar helpers shared with the distributions. */
double __qstdFloor(double x);
double __qstdLn(double x);
float __qstsLn(float x);
double __qstdSqrt(double x);

/* Chi-square distribution with df degrees of freedom: P(X <= x), the
   density at x and the quantile of probability p (+Inf at p = 1; NaN for p
   outside [0, 1] or df not positive), and ln|Gamma(x)|.  No status. */
double __qstdChi2CDF(double df, double x);
double __qstdChi2PDF(double df, double x);
double __qstdChi2ICDF(double df, double p);
double __qstdLGamma(double x);

/* A p x p covariance matrix (column-major, leading dimension p) made ready
   for Mahalanobis distances.  TestCovRank: when the smallest eigenvalue is
   not above 1e-15 (float 1e-6), the diagonal is raised by 0.01 times the
   next eigenvalue that is clearly positive (QST_SS_ERR_COV_NOT_POSITIVE
   when there is none); the strict upper triangle is left undefined.  InvCov:
   the lower triangle and diagonal replaced by those of the inverse
   (QST_SS_ERR_INVCOV_FACTOR when the matrix is not positive definite).
   Both return QST_SS_ERR_DIMENSION for p < 1 and, for a null matrix,
   QST_SS_ERR_NULL_COVARIANCE (the code of a missing covariance array; the
   matrix is one), with nothing allocated. */
int32_t __qstdTestCovRank(int64_t p, double *c);
int32_t __qstsTestCovRank(int64_t p, float *c);
int32_t __qstdInvCov(int64_t p, double *c);
int32_t __qstsInvCov(int64_t p, float *c);

#ifdef __cplusplus
}
#endif

#endif /* CVN_STATS_H */
