// The imputation step of the data-augmentation chain: every missing value
// drawn from its conditional normal distribution given the observed values of
// its observation and the current parameters.
//
// Per pattern, theta swept on the observed variables gives the regression of
// the missing variables on the observed ones (intercepts theta(m+1, 0),
// coefficients theta(m+1, o+1)) and the conditional covariance
// theta(m+1, m'+1), factored once as U^T U.  The observations go in blocks of
// at most 262144 / p: conditional means, one multivariate draw U^T z per
// observation (b M normals per block, observation after observation), the
// completed values written back, their sums and products added to T.
//
// The host's Cholesky factorisation may pass a NaN pivot as positive, so a
// factor or a completed value that is not a finite number fails the pattern
// as a factor that does not exist would: parameters that have stopped being
// finite never reach the data or the imputed values.
#include <algorithm>
#include <cstdlib>

#include "stats/missing/host_blas.h"
#include "stats/missing/missing.h"
#include "cvn_stats.h"

namespace cvn::stats::missing {
namespace {

int gaussian_mv(int method, QstStreamState *stream, int n, double *r, int dimen, const double *a,
                const double *t) {
  return _qstdRngGaussianMV(method, stream, n, r, dimen, QST_MV_FACTOR_FULL, a, t);
}
int gaussian_mv(int method, QstStreamState *stream, int n, float *r, int dimen, const float *a, const float *t) {
  return _qstsRngGaussianMV(method, stream, n, r, dimen, QST_MV_FACTOR_FULL, a, t);
}

}  // namespace

template <class T>
int32_t impute_step(int64_t p, int64_t n, int64_t layout, T *data, T *theta, int64_t nPatterns,
                    const QstSSMissingPattern *patterns, const T *T0, T *Tm, T *imputed, T *condCov, T *draws,
                    T *block, T *rows, T *coefficients, uint8_t *flags, int64_t *missingList,
                    int64_t *observedList, QstStreamState *stream, int32_t method, const T *shift) {
  const int64_t q = p + 1;
  std::copy(T0, T0 + q * q, Tm);
  T automatic[1024];
  T *zeros = automatic;
  if (p > 1024) {
    zeros = static_cast<T *>(cvn_serv_allocate((size_t)p * sizeof(T), 128));
    if (!zeros) return QST_SS_ERR_NO_MEMORY;
  }
  std::fill(zeros, zeros + p, T(0));
  const bool byVariable = layout == QST_SS_LAYOUT_BY_VARIABLE;
  auto element = [&](int64_t t, int64_t v) -> T & { return byVariable ? data[v * n + t] : data[t * p + v]; };
  auto observed = [&](int64_t t, int64_t v) { return shift ? element(t, v) - shift[v] : element(t, v); };
  int32_t status = 0;
  const QstSSMissingPattern *pattern = patterns;
  for (int64_t pi = 0; pi < nPatterns && status == 0; ++pi, pattern = pattern->next) {
    unpack_bits(p, pattern->bitWords, flags);
    sweep_to_pattern(p, theta, flags);
    const int64_t K = pattern->nObserved, M = p - K;
    if (M == 0) continue;
    const int64_t L = p <= kImputeBlock ? kImputeBlock / p : 1;
    split_indices(p, flags, missingList, observedList);
    const int64_t *mis = missingList, *obs = observedList;
    for (int64_t i = 0; i < M; ++i)
      for (int64_t j = 0; j < M; ++j) condCov[i * M + j] = theta[(mis[i] + 1) * q + mis[j] + 1];
    const int info = HostBlas<T>::potrf("U", (int)M, condCov, (int)M);
    if (info != 0 || !all_finite(condCov, M * M)) {
      status = info != 0 ? lapack_status(info, QST_SS_ERR_ISTEP_FACTOR) : QST_SS_ERR_ISTEP_FACTOR;
      break;
    }
    const bool blasMeans = K > 20 && M > 20;
    const bool blasCross = p > 20 && std::llabs(M - p / 2) < p / 4;
    const bool blasSquare = p > 20 && M > p / 2;
    const QstSSMissingObs *rec = pattern->firstObs;
    for (int64_t done = 0; done < pattern->nObs && status == 0;) {
      const int64_t b = std::min(L, pattern->nObs - done);
      done += b;
      for (int64_t i = 0; i < M; ++i)
        for (int64_t k = 0; k < K; ++k) coefficients[i * K + k] = theta[(mis[i] + 1) * q + obs[k] + 1];
      // Conditional means in rows 0..M-1 of the block, observed values below.
      const QstSSMissingObs *r0 = rec;
      if (blasMeans) {
        const QstSSMissingObs *r = r0;
        for (int64_t j = 0; j < b; ++j, r = r->next) {
          for (int64_t i = 0; i < M; ++i) block[i * b + j] = theta[mis[i] + 1];
          for (int64_t k = 0; k < K; ++k) block[(M + k) * b + j] = observed(r->index, obs[k]);
        }
        HostBlas<T>::gemm("N", "N", (int)b, (int)M, (int)K, T(1), block + M * b, (int)b, coefficients, (int)K, T(1),
                          block, (int)b);
      } else {
        const QstSSMissingObs *r = r0;
        for (int64_t j = 0; j < b; ++j, r = r->next) {
          T *row = rows + j * p;
          for (int64_t k = 0; k < K; ++k) row[M + k] = observed(r->index, obs[k]);
          for (int64_t i = 0; i < M; ++i) {
            const T *c = coefficients + i * K;
            T s = 0;
            for (int64_t k = 0; k < K; ++k) s = fused(c[k], row[M + k], s);
            row[i] = s + theta[mis[i] + 1];
          }
        }
        for (int64_t j = 0; j < b; ++j)
          for (int64_t v = 0; v < p; ++v) block[v * b + j] = rows[j * p + v];
      }
      if (gaussian_mv(method, stream, (int)b, draws, (int)M, zeros, condCov) < 0) {
        status = QST_SS_ERR_ISTEP_DRAW;
        break;
      }
      for (int64_t j = 0; j < b; ++j)
        for (int64_t i = 0; i < M; ++i) block[i * b + j] += draws[j * M + i];
      if (!all_finite(block, M * b)) {
        status = QST_SS_ERR_ISTEP_FACTOR;
        break;
      }
      for (int64_t j = 0; j < b; ++j, rec = rec->next)
        for (int64_t i = 0; i < M; ++i) {
          const T y = shift ? block[i * b + j] + shift[mis[i]] : block[i * b + j];
          imputed[rec->firstMissing + i] = y;
          element(rec->index, mis[i]) = y;
        }
      // Sums and products of the completed values.
      for (int64_t i = 0; i < M; ++i) {
        const T *x = block + i * b;
        T s = 0;
        for (int64_t j = 0; j < b; ++j) s += x[j];
        Tm[(mis[i] + 1) * q] += s;
      }
      if (blasCross) {
        HostBlas<T>::gemm("T", "N", (int)M, (int)K, (int)b, T(1), block, (int)b, block + M * b, (int)b, T(0),
                          coefficients, (int)M);
        for (int64_t i = 0; i < M; ++i)
          for (int64_t k = 0; k < K; ++k) Tm[(mis[i] + 1) * q + obs[k] + 1] += coefficients[i + k * M];
      } else {
        for (int64_t i = 0; i < M; ++i)
          for (int64_t k = 0; k < K; ++k) {
            const T *x = block + i * b, *y = block + (M + k) * b;
            T d = 0;
            for (int64_t j = 0; j < b; ++j) d = fused(x[j], y[j], d);
            Tm[(mis[i] + 1) * q + obs[k] + 1] += d;
          }
      }
      if (blasSquare) {
        HostBlas<T>::syrk("U", "T", (int)M, (int)b, T(1), block, (int)b, T(0), coefficients, (int)M);
        for (int64_t j = 0; j < M; ++j)
          for (int64_t i = 0; i <= j; ++i) Tm[(mis[j] + 1) * q + mis[i] + 1] += coefficients[i + j * M];
      } else {
        for (int64_t j = 0; j < M; ++j)
          for (int64_t i = 0; i <= j; ++i) {
            const T *x = block + i * b, *y = block + j * b;
            T d = 0;
            for (int64_t t = 0; t < b; ++t) d = fused(x[t], y[t], d);
            Tm[(mis[j] + 1) * q + mis[i] + 1] += d;
          }
      }
    }
    if (status != 0) break;
    for (int64_t i = 0; i < M; ++i) {
      const int64_t m1 = mis[i] + 1;
      Tm[m1] = Tm[m1 * q];
      for (int64_t k = 0; k < K; ++k) Tm[(obs[k] + 1) * q + m1] = Tm[m1 * q + obs[k] + 1];
      for (int64_t j = i + 1; j < M; ++j) Tm[m1 * q + mis[j] + 1] = Tm[(mis[j] + 1) * q + m1];
    }
  }
  if (status == 0) {
    const T scale = T(1) / (T)n;
    for (int64_t i = 0; i < q * q; ++i) Tm[i] *= scale;
    sweep(q, Tm, 0, -1);
  }
  if (zeros != automatic) cvn_serv_deallocate(zeros);
  return status;
}

template int32_t impute_step<double>(int64_t, int64_t, int64_t, double *, double *, int64_t,
                                     const QstSSMissingPattern *, const double *, double *, double *, double *,
                                     double *, double *, double *, double *, uint8_t *, int64_t *, int64_t *,
                                     QstStreamState *, int32_t, const double *);
template int32_t impute_step<float>(int64_t, int64_t, int64_t, float *, float *, int64_t,
                                    const QstSSMissingPattern *, const float *, float *, float *, float *, float *,
                                    float *, float *, float *, uint8_t *, int64_t *, int64_t *, QstStreamState *,
                                    int32_t, const float *);

}  // namespace cvn::stats::missing
