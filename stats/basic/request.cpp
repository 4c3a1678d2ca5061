// _qstdSSBasic and _qstsSSBasic: method choice, translation of the estimate
// mask into the basic-output numbering, the arrays each request needs, and
// the checks that refuse a request before anything is written.
//
// Basic-output numbering (also the bit of every field set below):
//   0 mean, 1-3 raw moments 2-4, 4-6 central moments 2-4, 7 covariance,
//   8 correlation, 9 kurtosis, 10 skewness, 11 variation, 12 sum,
//   13-15 raw sums 2-4, 16-18 central sums 2-4, 19 cross-product,
//   20 "cannot be produced" (never present).
#include "frame/export.h"
#include "stats/basic/basic.h"

namespace cvn::stats {
namespace {

// The estimate-mask bit of each basic output.
constexpr int kMaskBit[20] = {0, 1, 2, 3, 4, 5, 6, 12, 13, 7, 8, 9, 25, 26, 27, 28, 29, 30, 31, 32};

// The status when a needed output array is missing.
constexpr int32_t __qstSSBasicFieldCodes[21] = {
    QST_SS_ERR_NULL_MEAN,           QST_SS_ERR_NULL_RAW_MOMENT_2,   QST_SS_ERR_NULL_RAW_MOMENT_3,
    QST_SS_ERR_NULL_RAW_MOMENT_4,   QST_SS_ERR_NULL_CENTRAL_MOMENT_2,
    QST_SS_ERR_NULL_CENTRAL_MOMENT_3, QST_SS_ERR_NULL_CENTRAL_MOMENT_4,
    QST_SS_ERR_NULL_COVARIANCE,     QST_SS_ERR_NULL_CORRELATION,    QST_SS_ERR_NULL_KURTOSIS,
    QST_SS_ERR_NULL_SKEWNESS,       QST_SS_ERR_NULL_VARIATION,      QST_SS_ERR_NULL_SUM,
    QST_SS_ERR_NULL_RAW_SUM_2,      QST_SS_ERR_NULL_RAW_SUM_3,      QST_SS_ERR_NULL_RAW_SUM_4,
    QST_SS_ERR_NULL_CENTRAL_SUM_2,  QST_SS_ERR_NULL_CENTRAL_SUM_3,  QST_SS_ERR_NULL_CENTRAL_SUM_4,
    QST_SS_ERR_NULL_CROSS_PRODUCT,  QST_SS_ERR_UNSUPPORTED};

// The outputs each estimate needs, by method: a central moment is made with
// the mean and the raw moments it comes from, and so on.
constexpr uint32_t __qstSSBasicNeedsOnePass[20] = {
    0x1,    0x2,    0x4,    0x8,    0x13,   0x27,   0x4f,    0x81,    0x101,   0x25f,
    0x437,  0x813,  0x1000, 0x2000, 0x4000, 0x8000, 0x10001, 0x20001, 0x40001, 0x80001};
constexpr uint32_t __qstSSBasicNeedsDirect[20] = {
    0x1,    0x2,    0x4,    0x8,    0x13,   0x27,   0x4f,    0x81,    0x101,   0x25f,
    0x437,  0x813,  0x1000, 0x2000, 0x4000, 0x8000, 0x10003, 0x20007, 0x4000f, 0x80001};
constexpr uint32_t __qstSSBasicNeedsFromSums[20] = {
    0x1001,   0x2002,   0x4004,   0x8008,   0x10010,  0x20020,  0x40040,
    0x80080,  0x80100,  0x50251,  0x30431,  0x10811,  0x100000, 0x100000,
    0x100000, 0x100000, 0x100000, 0x100000, 0x100000, 0x100000};

// The basic output of each estimate-mask bit (-1: none), and the bits
// that name one.
constexpr struct OutputOfBit {
  int8_t output[64];
  uint64_t known;
  constexpr OutputOfBit() : output{}, known(0) {
    for (int8_t &o : output) o = -1;
    for (int i = 0; i < 20; ++i) {
      output[kMaskBit[i]] = (int8_t)i;
      known |= 1ull << kMaskBit[i];
    }
  }
} kOutputOfBit;

// Whether basic output i has its array (20, which cannot be produced,
// never does).  Only the outputs a request needs are looked at: a call
// asks for a few of the twenty.
bool present(const QstSSTask *t, int i) {
  static constexpr void *QstSSTask::*kFields[20] = {
      &QstSSTask::mean,           &QstSSTask::rawMoment2,     &QstSSTask::rawMoment3,  &QstSSTask::rawMoment4,
      &QstSSTask::centralMoment2, &QstSSTask::centralMoment3, &QstSSTask::centralMoment4,
      &QstSSTask::covariance,     &QstSSTask::correlation,    &QstSSTask::kurtosis,    &QstSSTask::skewness,
      &QstSSTask::variation,      &QstSSTask::sum,            &QstSSTask::rawSum2,     &QstSSTask::rawSum3,
      &QstSSTask::rawSum4,        &QstSSTask::centralSum2,    &QstSSTask::centralSum3, &QstSSTask::centralSum4,
      &QstSSTask::crossProduct};
  return i < 20 && t->*kFields[i] != nullptr;
}

}  // namespace

template <class T>
int32_t basic_request(QstSSTask *task, uint64_t estimateMask, int64_t method,
              const CvnThreadServices *threads, const QstSSBasicKernel<T> *table) {
  if (!task) return QST_SS_ERR_NULL_TASK;

  const int observationBits = ((method & QST_SS_ALG_DIRECT) != 0) +
                              ((method & QST_SS_ALG_ONE_PASS) != 0) +
                              ((method & QST_SS_ALG_DIRECT_GIVEN_MEAN) != 0);
  const bool fromSums =
      observationBits == 0 && (method & (QST_SS_ALG_FROM_SUMS | QST_SS_ALG_FROM_SUMS_ALT)) != 0;
  if (observationBits != 1 && !fromSums) return QST_SS_ERR_UNSUPPORTED;
  const bool direct = (method & QST_SS_ALG_DIRECT) != 0;
  const bool givenMean = (method & QST_SS_ALG_DIRECT_GIVEN_MEAN) != 0;

  // (Bit by bit of what is asked, not over all twenty outputs.)
  uint32_t request = 0;
  for (uint64_t asked = estimateMask & kOutputOfBit.known; asked; asked &= asked - 1)
    request |= 1u << kOutputOfBit.output[__builtin_ctzll(asked)];

  const uint32_t *needsTable = direct      ? __qstSSBasicNeedsDirect
                               : !fromSums ? __qstSSBasicNeedsOnePass
                                           : __qstSSBasicNeedsFromSums;
  uint32_t needs = 0;
  for (uint32_t asked = request; asked; asked &= asked - 1) needs |= needsTable[__builtin_ctz(asked)];
  if (givenMean) needs |= 1;  // the given mean is an input

  // The first needed output without its array.
  for (uint32_t needed = needs; needed; needed &= needed - 1)
    if (!present(task, __builtin_ctz(needed))) return __qstSSBasicFieldCodes[__builtin_ctz(needed)];

  if ((needs >> 7 & 1) && !task->covarianceLayout) return QST_SS_ERR_NULL_LAYOUT;
  if ((needs >> 8 & 1) && !task->correlationLayout) return QST_SS_ERR_NULL_LAYOUT;
  if ((needs >> 19 & 1) && !task->crossProductLayout) return QST_SS_ERR_NULL_LAYOUT;

  const int32_t iw = task->intWidth;
  bool byVariable = false;
  if (!fromSums) {
    if (!task->nObservations || read_int(iw, task->nObservations) < 1) return QST_SS_ERR_NOBS;
    if (task->dimension && data_too_large(task, read_int(iw, task->dimension), read_int(iw, task->nObservations)))
      return QST_SS_ERR_NOBS;
    if (!task->data) return QST_SS_ERR_NULL_DATA;
    if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
    const uint32_t layout = read_code(iw, task->dataLayout);
    if (!(layout & (QST_SS_LAYOUT_BY_VARIABLE | QST_SS_LAYOUT_BY_OBSERVATION)))
      return QST_SS_ERR_LAYOUT;
    byVariable = (layout & QST_SS_LAYOUT_BY_VARIABLE) != 0;
  } else if (!task->sumOfWeights && (!task->nObservations || task->weights)) {
    return QST_SS_ERR_SUM_OF_WEIGHTS;
  }

  BasicRequest rq{};
  #pragma GCC unroll 7
  for (int k = 0; k < 7; ++k) {
    rq.sumFlags[k] = needs >> (12 + k) & 1;
    rq.momentFlags[k] = needs >> k & 1;
  }
  rq.wantCovariance = needs >> 7 & 1;
  rq.wantCorrelation = needs >> 8 & 1;
  rq.wantCrossProduct = needs >> 19 & 1;
  rq.byVariable = byVariable;
  rq.wantKurtosis = needs >> 9 & 1;
  rq.wantSkewness = needs >> 10 & 1;
  rq.wantVariation = needs >> 11 & 1;
  rq.methodDirect = direct;
  rq.methodGivenMean = givenMean;
  rq.methodFromSums = fromSums;
  return basic_driver<T>(task, rq, threads, table);
}

template int32_t basic_request<double>(QstSSTask *, uint64_t, int64_t, const CvnThreadServices *,
                                       const QstSSBasicKernel<double> *);
template int32_t basic_request<float>(QstSSTask *, uint64_t, int64_t, const CvnThreadServices *,
                                      const QstSSBasicKernel<float> *);

}  // namespace cvn::stats

CVN_EXPORT int32_t _qstdSSBasic(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                const CvnThreadServices *threads) {
  return cvn::stats::basic_request<double>(task, estimateMask, method, threads, __qstdSSBasicKernels);
}

CVN_EXPORT int32_t _qstsSSBasic(QstSSTask *task, uint64_t estimateMask, int64_t method,
                                const CvnThreadServices *threads) {
  return cvn::stats::basic_request<float>(task, estimateMask, method, threads, __qstsSSBasicKernels);
}
