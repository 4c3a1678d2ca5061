// Expected complete-data statistics of one missing-data pattern (the E step).
//
// With theta swept on the pattern's observed variables, row m + 1 of theta
// holds, for a missing m, the regression of m on the observed variables
// (intercept at column 0) and the residual covariances with the other missing
// variables.  For the pattern's observations the conditional expectation
// y(t, m) = theta(m+1, 0) + sum_o theta(m+1, o+1) x(t, o) replaces each missing
// value, and each product of two missing values gains their residual
// covariance: T(0, m+1) += sum y, T(o+1, m+1) += sum x y,
// T(m+1, m'+1) += sum y y' + nObs theta(m+1, m'+1).  Elements of observed
// variables only are left alone: the driver keeps them in T0.
#include <algorithm>
#include <cstdlib>

#include "stats/missing/host_blas.h"
#include "stats/missing/missing.h"

namespace cvn::stats::missing {

template <class T>
int32_t stats_worker(int64_t p, int64_t n, int32_t byVariable, const T *data, int64_t nObs,
                     const QstSSMissingObs *first, T *Tm, const T *theta, const uint8_t *flags, T *X, T *Y,
                     int64_t *indices, int64_t *second, const T *shift) {
  split_indices(p, flags, indices, second);
  int64_t nObserved = 0;
  for (int64_t v = 0; v < p; ++v) nObserved += flags[v] == 1;
  const int64_t nMis = p - nObserved;
  if (nMis == 0) return 0;
  const int64_t q = p + 1;
  const int64_t *mis = indices, *obs = second;
  const T count = (T)nObs;
  for (int64_t a = 0; a < nMis; ++a)
    for (int64_t b = 0; b < nMis; ++b) {
      const int64_t at = (mis[a] + 1) * q + mis[b] + 1;
      Tm[at] = fused(count, theta[at], Tm[at]);
    }
  const int64_t B = q > kStatsBlock ? 1 : kStatsBlock / q;
  std::fill(X, X + B, T(1));
  const bool blasCross = p > 10 && std::llabs(nMis - p / 2) < p / 4;
  const bool blasSquare = p > 10 && nMis > p / 2;
  const QstSSMissingObs *rec = first;
  for (int64_t done = 0; done < nObs;) {
    const int64_t L = std::min(B, nObs - done);
    done += L;
    for (int64_t r = 0; r < L; ++r, rec = rec->next) {
      const int64_t t = rec->index;
      for (int64_t a = 0; a < nMis; ++a) X[(mis[a] + 1) * L + r] = 0;
      for (int64_t k = 0; k < nObserved; ++k) {
        const T x = byVariable ? data[obs[k] * n + t] : data[t * p + obs[k]];
        X[(obs[k] + 1) * L + r] = shift ? x - shift[obs[k]] : x;
      }
    }
    std::fill(Y, Y + L * q, T(0));
    for (int64_t a = 0; a < nMis; ++a) {
      T *y = Y + (mis[a] + 1) * L;
      const T *coef = theta + (mis[a] + 1) * q;
      for (int64_t c = 0; c < q; ++c) {
        const T *x = X + c * L;
        for (int64_t r = 0; r < L; ++r) y[r] = fused(coef[c], x[r], y[r]);
      }
    }
    if (blasCross) {
      HostBlas<T>::gemm("T", "N", (int)q, (int)q, (int)L, T(1), X, (int)L, Y, (int)L, T(1), Tm, (int)q);
    } else {
      for (int64_t a = 0; a < nMis; ++a) {
        const T *y = Y + (mis[a] + 1) * L;
        T *row = Tm + (mis[a] + 1) * q;
        T s = 0;
        for (int64_t r = 0; r < L; ++r) s += y[r];
        row[0] += s;
        for (int64_t k = 0; k < nObserved; ++k) {
          const T *x = X + (obs[k] + 1) * L;
          T d = 0;
          for (int64_t r = 0; r < L; ++r) d = fused(x[r], y[r], d);
          row[obs[k] + 1] += d;
        }
      }
    }
    if (blasSquare) {
      HostBlas<T>::syrk("L", "T", (int)q, (int)L, T(1), Y, (int)L, T(1), Tm, (int)q);
    } else {
      for (int64_t a = 0; a < nMis; ++a) {
        const T *y = Y + (mis[a] + 1) * L;
        for (int64_t b = a; b < nMis; ++b) {
          const T *z = Y + (mis[b] + 1) * L;
          T d = 0;
          for (int64_t r = 0; r < L; ++r) d = fused(z[r], y[r], d);
          Tm[(mis[a] + 1) * q + mis[b] + 1] += d;
        }
      }
    }
  }
  for (int64_t a = 0; a < nMis; ++a) {
    const int64_t m1 = mis[a] + 1;
    Tm[m1] = Tm[m1 * q];
    for (int64_t k = 0; k < nObserved; ++k) Tm[(obs[k] + 1) * q + m1] = Tm[m1 * q + obs[k] + 1];
    for (int64_t b = a + 1; b < nMis; ++b) Tm[(mis[b] + 1) * q + m1] = Tm[m1 * q + mis[b] + 1];
  }
  return 0;
}

template int32_t stats_worker<double>(int64_t, int64_t, int32_t, const double *, int64_t, const QstSSMissingObs *,
                                      double *, const double *, const uint8_t *, double *, double *, int64_t *,
                                      int64_t *, const double *);
template int32_t stats_worker<float>(int64_t, int64_t, int32_t, const float *, int64_t, const QstSSMissingObs *,
                                     float *, const float *, const uint8_t *, float *, float *, int64_t *,
                                     int64_t *, const float *);

}  // namespace cvn::stats::missing
