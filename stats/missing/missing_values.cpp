// Multiple imputation of marked (missing) values: the export's checks and the
// driver.
//
// A value is missing when its bits carry every bit of the mark (a negative
// quiet NaN, whatever its payload).  The driver groups the observations by
// missing-data pattern, computes the observed-data statistics T0 once, runs EM
// (per pattern: theta swept on the observed variables, expected statistics
// added; then theta = T / n swept on the constant) until the largest change
// is below the accuracy, and starts one data-augmentation chain from the EM
// estimate: m imputations of DA iterations, each an imputation step and a
// parameter step.  Every random number comes from one MCG59 stream in the
// chain's order, so equal inputs give equal outputs.
//
// The prior of the parameter step is set up once and restored before every
// parameter step: each parameter set is drawn from the posterior given the
// prior and the current completed data, not from a prior that has absorbed
// every earlier iteration's data.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/export.h"
#include "stats/missing/host_blas.h"
#include "stats/missing/missing.h"
#include "stats/order/common.h"
#include "stats/task.h"

namespace cvn::stats::missing {
namespace {

template <class T>
struct Mark;
template <>
struct Mark<double> {
  using Bits = uint64_t;
  static constexpr Bits value = 0xfff8000000000000ull;
};
template <>
struct Mark<float> {
  using Bits = uint32_t;
  static constexpr Bits value = 0xffc00000u;
};

template <class T>
bool marked(T x) {
  typename Mark<T>::Bits bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & Mark<T>::value) == Mark<T>::value;
}

// A real parameter truncated toward zero; NaN and values outside the 64-bit
// range give the most negative integer.
template <class T>
int64_t to_integer(T x) {
  if (!(x > (T)-0x1p63 && x < (T)0x1p63)) return INT64_MIN;
  return (int64_t)x;
}

// Means, then the covariance packed by upper rows, from a parameter matrix;
// and back (theta(0,0) = -1).  The parameter matrix holds the means of the
// data less `shift` (when there is one).
template <class T>
void write_block(int64_t p, const T *theta, T *out, const T *shift) {
  const int64_t q = p + 1;
  for (int64_t v = 0; v < p; ++v) *out++ = shift ? theta[v + 1] + shift[v] : theta[v + 1];
  for (int64_t r = 0; r < p; ++r)
    for (int64_t c = r; c < p; ++c) *out++ = theta[(r + 1) * q + c + 1];
}
template <class T>
void read_block(int64_t p, const T *in, T *theta, const T *shift) {
  const int64_t q = p + 1;
  theta[0] = T(-1);
  for (int64_t v = 0; v < p; ++v) theta[v + 1] = theta[(v + 1) * q] = shift ? in[v] - shift[v] : in[v];
  in += p;
  for (int64_t r = 0; r < p; ++r)
    for (int64_t c = r; c < p; ++c) theta[(r + 1) * q + c + 1] = theta[(c + 1) * q + r + 1] = *in++;
}

// Everything the driver holds; released in one place on every exit.
template <class T>
struct Holdings {
  QstStreamState *stream = nullptr;
  T *T0 = nullptr, *area = nullptr, *privateEstimates = nullptr, *shift = nullptr;
  uint64_t *scratch = nullptr;
  QstSSMissingObs *records = nullptr;
  QstSSMissingPattern *patterns = nullptr;
  int64_t *indices = nullptr;
  uint8_t *flagsA = nullptr, *flagsB = nullptr;  // allocated only for p > 1024
  ~Holdings() {
    for (QstSSMissingPattern *pattern = patterns; pattern;) {
      QstSSMissingPattern *next = pattern->next;
      cvn_serv_deallocate(pattern);  // its bit words live in the same block
      pattern = next;
    }
    cvn_serv_deallocate(records);
    cvn_serv_deallocate(scratch);
    cvn_serv_deallocate(T0);
    cvn_serv_deallocate(area);
    cvn_serv_deallocate(indices);
    cvn_serv_deallocate(flagsA);
    cvn_serv_deallocate(flagsB);
    cvn_serv_deallocate(privateEstimates);
    cvn_serv_deallocate(shift);
    if (stream) __qstDeleteStream(&stream);
  }
};

template <class T>
T *allocate_reals(int64_t count) {
  const int64_t bytes = checked_bytes(count, sizeof(T));
  return bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
}

struct Settings {
  int64_t p, n, layout;
  int64_t emLimit, daCount, m, count;
  const void *init;
  void *imputed;
  void *estimates;  // the caller's array, or null when estimates are not written
  const void *aux;
  int64_t auxLength;
};

template <class T>
int32_t driver(const Settings &s, T *data, T accuracy, T *privateBlock) {
  const int64_t p = s.p, n = s.n, q = p + 1, Q = q * q, words = (p + 63) / 64;
  Holdings<T> h;
  h.privateEstimates = privateBlock;
  T *estimatesTarget = s.estimates ? static_cast<T *>(s.estimates) : privateBlock;
  // The seed words make the odd state 0x063779b97f4a7c15 (the golden ratio's
  // bits, reduced modulo 2^59): a multiplier modulo 2^59 repeats after 2^57
  // values only from an odd state, and after 2^(57 - v) from a multiple of
  // 2^v, as few as 128 from 2^50, which a single iteration can use up.
  const unsigned seed[2] = {0x7f4a7c15, 0x9e3779b9};
  if (const int status = __qstNewStreamEx(&h.stream, QST_BRNG_MCG59, 2, seed); status < 0) return status;
  auto element = [&](int64_t t, int64_t v) -> T & {
    return s.layout == QST_SS_LAYOUT_BY_VARIABLE ? data[v * n + t] : data[t * p + v];
  };

  // Patterns in the order of their first observation; records one per
  // observation, in one block.
  if (!(h.T0 = allocate_reals<T>(Q))) return QST_SS_ERR_NO_MEMORY;
  if (!(h.scratch = static_cast<uint64_t *>(cvn_serv_allocate((size_t)words * 8, 128)))) return QST_SS_ERR_NO_MEMORY;
  const int64_t recordBytes = checked_bytes(std::max<int64_t>(n, 1), sizeof(QstSSMissingObs));
  if (recordBytes < 0 || !(h.records = static_cast<QstSSMissingObs *>(cvn_serv_allocate((size_t)recordBytes, 128))))
    return QST_SS_ERR_NO_MEMORY;
  int64_t nPatterns = 0, running = 0;
  QstSSMissingPattern *tail = nullptr, *recent = nullptr;
  for (int64_t t = 0; t < n; ++t) {
    std::fill(h.scratch, h.scratch + words, 0);
    int64_t k = 0;
    for (int64_t v = 0; v < p; ++v)
      if (!marked(element(t, v))) h.scratch[v >> 6] |= 1ull << (v & 63), ++k;
    auto same = [&](const QstSSMissingPattern *pattern) {
      return std::memcmp(pattern->bitWords, h.scratch, (size_t)words * 8) == 0;
    };
    QstSSMissingPattern *pattern = recent && same(recent) ? recent : nullptr;
    for (QstSSMissingPattern *at = h.patterns; !pattern && at; at = at->next)
      if (same(at)) pattern = at;
    QstSSMissingObs *rec = h.records + t;
    *rec = {t, running, nullptr};
    if (pattern) {
      pattern->lastObs->next = rec;
      pattern->lastObs = rec;
      ++pattern->nObs;
    } else {
      pattern = static_cast<QstSSMissingPattern *>(
          cvn_serv_allocate(sizeof(QstSSMissingPattern) + (size_t)words * 8, 128));
      if (!pattern) return QST_SS_ERR_NO_MEMORY;
      pattern->bitWords = reinterpret_cast<uint64_t *>(pattern + 1);
      std::memcpy(pattern->bitWords, h.scratch, (size_t)words * 8);
      pattern->nObserved = k;
      pattern->firstObs = pattern->lastObs = rec;
      pattern->nObs = 1;
      pattern->next = nullptr;
      (tail ? tail->next : h.patterns) = pattern;
      tail = pattern;
      ++nPatterns;
    }
    recent = pattern;
    running += p - k;
  }
  cvn_serv_deallocate(h.scratch);
  h.scratch = nullptr;

  // Every variable is worked on less the mean of its observed values: the
  // statistics below are raw sums of products, which for data far from zero
  // beside their spread would cancel in the sweep (see far_from_zero.h),
  // and about the mean nothing large is left to cancel at any distance from
  // zero.  Every statistic and parameter is then of the shifted variable,
  // and the shift goes back into each mean and imputed value written out.
  // The mean is the first observed value and the mean of the differences
  // from it, summed in double: the rounding of a plain sum of values far
  // from zero (n units of the last place of each) would leave the shifted
  // data far from zero still.
  if (!(h.shift = allocate_reals<T>(p))) return QST_SS_ERR_NO_MEMORY;
  bool shifted = false;
  for (int64_t v = 0; v < p; ++v) {
    double first = 0, sum = 0;
    int64_t k = 0;
    for (int64_t t = 0; t < n; ++t) {
      if (marked(element(t, v))) continue;
      if (k++ == 0) first = (double)element(t, v);
      sum += (double)element(t, v) - first;
    }
    const T mean = k ? (T)(first + sum / (double)k) : T(0);
    h.shift[v] = std::isfinite(mean) ? mean : T(0);
    shifted |= h.shift[v] != 0;
  }
  if (!shifted) {
    cvn_serv_deallocate(h.shift);
    h.shift = nullptr;
  }
  const T *shift = h.shift;

  // EM work area: T, theta, previous theta, block buffers X and Y.
  const int64_t xSize = q <= kStatsBlock ? kStatsBlock : q;
  const int64_t ySize = q <= kStatsBlock ? kStatsBlock + p : 2 * p + 1;
  if (!(h.area = allocate_reals<T>(3 * Q + xSize + ySize))) return QST_SS_ERR_NO_MEMORY;
  if (!(h.indices = static_cast<int64_t *>(cvn_serv_allocate((size_t)(2 * p * 8), 128)))) return QST_SS_ERR_NO_MEMORY;
  T *Tm = h.area, *theta = Tm + Q, *previous = theta + Q, *X = previous + Q, *Y = X + xSize;
  if (s.init) {
    read_block(p, static_cast<const T *>(s.init), theta, shift);
  } else {
    // Means 0 and unit covariance, of the data as given.
    std::fill(theta, theta + Q, T(0));
    for (int64_t v = 1; v <= p; ++v) theta[v * q + v] = T(1);
    if (shift)
      for (int64_t v = 0; v < p; ++v) theta[v + 1] = theta[(v + 1) * q] = -shift[v];
    theta[0] = T(-1);
  }
  uint8_t frameA[1024], frameB[1024];
  uint8_t *flagsA = frameA, *flagsB = frameB;
  if (p > 1024) {
    if (!(h.flagsA = flagsA = static_cast<uint8_t *>(cvn_serv_allocate((size_t)p, 128)))) return QST_SS_ERR_NO_MEMORY;
    if (!(h.flagsB = flagsB = static_cast<uint8_t *>(cvn_serv_allocate((size_t)p, 128)))) return QST_SS_ERR_NO_MEMORY;
  }

  // Observed-data statistics: counts, sums and products of observed values.
  const int64_t B0 = p <= kStatsBlock ? kStatsBlock / p : 1;
  T *T0 = h.T0;
  std::fill(T0, T0 + Q, T(0));
  for (const QstSSMissingPattern *pattern = h.patterns; pattern; pattern = pattern->next) {
    unpack_bits(p, pattern->bitWords, flagsA);
    split_indices(p, flagsA, h.indices, h.indices + p);
    const int64_t *obs = h.indices + p, k = pattern->nObserved;
    T0[0] += (T)pattern->nObs;
    const QstSSMissingObs *rec = pattern->firstObs;
    for (int64_t done = 0; done < pattern->nObs;) {
      const int64_t L = std::min(B0, pattern->nObs - done);
      done += L;
      for (int64_t r = 0; r < L; ++r, rec = rec->next)
        for (int64_t j = 0; j < k; ++j)
          X[j * L + r] = shift ? element(rec->index, obs[j]) - shift[obs[j]] : element(rec->index, obs[j]);
      for (int64_t j = 0; j < k; ++j) {
        const T *xj = X + j * L;
        T sum = 0;
        for (int64_t r = 0; r < L; ++r) sum += xj[r];
        T0[(obs[j] + 1) * q] += sum;
        for (int64_t i = 0; i <= j; ++i) {
          const T *xi = X + i * L;
          T d = 0;
          for (int64_t r = 0; r < L; ++r) d = fused(xj[r], xi[r], d);
          T0[(obs[j] + 1) * q + obs[i] + 1] += d;
        }
      }
    }
  }
  for (int64_t r = 1; r <= p; ++r)
    for (int64_t c = 0; c < r; ++c) T0[c * q + r] = T0[r * q + c];
  cvn_serv_deallocate(h.flagsA);
  h.flagsA = nullptr;

  // EM.
  const T reciprocal = T(1) / (T)n;
  for (int64_t i = 0;;) {
    std::copy(theta, theta + Q, previous);
    std::copy(T0, T0 + Q, Tm);
    for (const QstSSMissingPattern *pattern = h.patterns; pattern; pattern = pattern->next) {
      unpack_bits(p, pattern->bitWords, flagsB);
      sweep_to_pattern(p, theta, flagsB);
      const int32_t status = stats_worker(p, n, s.layout == QST_SS_LAYOUT_BY_VARIABLE, data, pattern->nObs,
                                          pattern->firstObs, Tm, theta, flagsB, X, Y, h.indices, h.indices + p,
                                          shift);
      if (status < 0) return status;
    }
    for (int64_t e = 0; e < Q; ++e) theta[e] = reciprocal * Tm[e];
    sweep(q, theta, 0, -1);
    T change = 0;
    for (int64_t e = 1; e < Q; ++e) {
      const T d = std::fabs(theta[e] - previous[e]);
      if (d > change) change = d;
    }
    if (accuracy > change) break;
    if (++i >= s.emLimit) break;
  }
  write_block(p, theta, estimatesTarget, shift);
  cvn_serv_deallocate(h.area);
  h.area = nullptr;

  // Data augmentation: T, theta, coefficients, conditional covariance,
  // prior means and matrix (as set up and as handed to the step), three
  // buffers of the imputation step, private imputed values.
  const int64_t buffer = std::max(kImputeBlock, p);
  const int64_t privateImputed = s.imputed ? 0 : s.count;
  if (checked_bytes(p, p) < 0 || checked_bytes(p, p) > INT64_MAX / 16) return QST_SS_ERR_NO_MEMORY;
  const int64_t daReals = 3 * Q + 3 * p * p + 2 * p + 3 * buffer;
  if (privateImputed > INT64_MAX / 8 - daReals || !(h.area = allocate_reals<T>(daReals + privateImputed)))
    return QST_SS_ERR_NO_MEMORY;
  Tm = h.area, theta = Tm + Q;
  T *coefficients = theta + Q, *condCov = coefficients + Q, *priorMeans = condCov + p * p;
  T *priorMatrix = priorMeans + p, *stepMeans = priorMatrix + p * p, *stepMatrix = stepMeans + p;
  T *block = stepMatrix + p * p, *rows = block + buffer, *draws = rows + buffer, *ownImputed = draws + buffer;
  std::fill(priorMeans, priorMeans + p + p * p, T(0));
  T priorWeight = 0;
  int64_t priorDof = p;
  if (s.aux && s.auxLength >= (p * (p + 3) + 4) / 2) {
    const T *aux = static_cast<const T *>(s.aux);
    for (int64_t v = 0; v < p; ++v) priorMeans[v] = shift ? aux[v] - shift[v] : aux[v];
    priorWeight = aux[p] < 0 ? T(0) : aux[p];
    priorDof = std::max(to_integer(aux[p + 1]), p);
    const T *packed = aux + p + 2;
    for (int64_t r = 0; r < p; ++r)
      for (int64_t c = r; c < p; ++c) priorMatrix[r * p + c] = priorMatrix[c * p + r] = *packed++;
  }
  read_block(p, estimatesTarget, theta, shift);
  T *imputed = s.imputed ? static_cast<T *>(s.imputed) : ownImputed;
  int32_t status = 0;
  for (int64_t l = 0; l < s.m; ++l) {
    for (int64_t t = 0; t < s.daCount; ++t) {
      status = impute_step(p, n, s.layout, data, theta, nPatterns, h.patterns, T0, Tm, imputed, condCov, draws,
                           block, rows, coefficients, flagsB, h.indices, h.indices + p, h.stream,
                           QST_GAUSSIAN_INVERSE, shift);
      if (status < 0) return status;
      int64_t dof = priorDof;
      T weight = priorWeight;
      std::copy(priorMeans, priorMeans + p, stepMeans);
      std::copy(priorMatrix, priorMatrix + p * p, stepMatrix);
      status = param_step(p, n, &dof, &weight, stepMeans, stepMatrix, Tm, theta, h.stream, QST_GAUSSIAN_INVERSE);
      if (status < 0) return status;
      if (s.estimates)
        write_block(p, theta, static_cast<T *>(s.estimates) + (l * s.daCount + t) * (p * (p + 3) / 2), shift);
    }
    if (s.imputed) imputed += s.count;
  }
  return status;
}

template <class T>
int32_t missing_values(QstSSTask *task, int64_t method) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!task->nObservations) return QST_SS_ERR_NOBS;
  const int64_t n = read_int(iw, task->nObservations);
  if (data_too_large(task, p, n)) return QST_SS_ERR_NOBS;
  if (!task->data) return QST_SS_ERR_NULL_DATA;
  if (!task->dataLayout) return QST_SS_ERR_LAYOUT;
  const int64_t layout = read_int(iw, task->dataLayout);
  if (layout != QST_SS_LAYOUT_BY_VARIABLE && layout != QST_SS_LAYOUT_BY_OBSERVATION) return QST_SS_ERR_LAYOUT;
  if (!task->missingParams) return QST_SS_ERR_NULL_MISSING_PARAMS;
  if (!task->nMissingParams) return QST_SS_ERR_NULL_MISSING_PARAM_COUNT;
  if (read_int(iw, task->nMissingParams) != 5) return QST_SS_ERR_MISSING_PARAM_COUNT;
  // p (p + 3) / 2 reals per parameter set, p < 2^31 so that every order the
  // host's BLAS sees fits 32 bits.
  if (p >= INT32_MAX) return QST_SS_ERR_NO_MEMORY;
  const int64_t blockLength = p * (p + 3) / 2;
  const bool initUsed = task->missingInit && task->nMissingInit && read_int(iw, task->nMissingInit) == blockLength;
  const bool I = task->imputed, NI = task->nImputed, E = task->missingEstimates, NE = task->nMissingEstimates;
  bool wantImputed = false, wantEstimates = false;
  int64_t imputedLength = 0, estimatesLength = 0;
  if (I && !NI) return QST_SS_ERR_NULL_IMPUTED_COUNT;
  if (I) {
    wantImputed = true;
    imputedLength = read_int(iw, task->nImputed);
    if (E && NE) {
      wantEstimates = true;
      estimatesLength = read_int(iw, task->nMissingEstimates);
    } else if (imputedLength == 0) {
      return QST_SS_ERR_NO_MISSING_OUTPUT;
    }
  } else if (NI) {
    return QST_SS_ERR_NULL_IMPUTED;
  } else {
    if (!E || !NE) return QST_SS_ERR_NO_MISSING_OUTPUT;
    wantEstimates = true;
    estimatesLength = read_int(iw, task->nMissingEstimates);
  }
  const int64_t auxLength = task->nMissingAux ? read_int(iw, task->nMissingAux) : 0;
  if (!(method & QST_SS_ALG_MULTIPLE_IMPUTATION)) return QST_SS_ERR_UNSUPPORTED;

  const T *params = static_cast<const T *>(task->missingParams);
  int64_t emLimit = to_integer(params[0]), daCount = to_integer(params[1]);
  T accuracy = params[2];
  const int64_t m = to_integer(params[3]), count = to_integer(params[4]);
  const int64_t elements = checked_bytes(p, std::max<int64_t>(n, 0));
  if (elements < 0) return QST_SS_ERR_NO_MEMORY;
  const T *data = static_cast<const T *>(task->data);
  int64_t marks = 0;
  for (int64_t e = 0; e < elements; ++e) marks += marked(data[e]);
  if (count != marks) return QST_SS_ERR_MISSING_COUNT_MISMATCH;
  if (m < 1 || count < 1) return QST_SS_ERR_MISSING_PARAMS;
  if (emLimit < 1) emLimit = 50;
  if (daCount < 1) daCount = 30;
  if (accuracy <= 0) accuracy = (T)0.001;
  // A product beyond 64 bits matches no length the caller can give.
  int64_t product;
  if (wantImputed && (__builtin_mul_overflow(m, count, &product) || imputedLength != product))
    return QST_SS_ERR_IMPUTED_COUNT;
  T *privateBlock = nullptr;
  if (wantEstimates && estimatesLength != 0) {
    const int64_t expected = checked_bytes(p * (p + 3), m, daCount);
    if (expected < 0 || estimatesLength != expected / 2) return QST_SS_ERR_MISSING_ESTIMATES_COUNT;
  } else {
    if (!wantImputed) return QST_SS_ERR_NO_MISSING_OUTPUT;
    wantEstimates = false;
    if (!(privateBlock = allocate_reals<T>(blockLength))) return QST_SS_ERR_NO_MEMORY;
  }
  const Settings s = {p, n, layout, emLimit, daCount, m, count, initUsed ? task->missingInit : nullptr,
                      wantImputed ? task->imputed : nullptr, wantEstimates ? task->missingEstimates : nullptr,
                      task->missingAux, auxLength};
  return driver<T>(s, static_cast<T *>(const_cast<void *>(task->data)), accuracy, privateBlock);
}

}  // namespace
}  // namespace cvn::stats::missing

CVN_EXPORT int32_t _qstdSSMissingValues(QstSSTask *task, uint64_t, int64_t method, const CvnThreadServices *) {
  return cvn::stats::missing::missing_values<double>(task, method);
}
CVN_EXPORT int32_t _qstsSSMissingValues(QstSSTask *task, uint64_t, int64_t method, const CvnThreadServices *) {
  return cvn::stats::missing::missing_values<float>(task, method);
}
