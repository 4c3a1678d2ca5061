// The sweep operator on one pivot and the pattern helpers.
//
// Sweep on pivot k (sign -1): a(k,k) -> -1/a(k,k), a(k,j) -> a(k,j)/a(k,k),
// a(i,j) -> a(i,j) - a(i,k) a(k,j)/a(k,k).  The reverse sweep (sign +1) negates
// row and column k instead, and undoes a sweep up to rounding.  Both run as:
// e = -1/a(k,k); row k scaled by f = sign e (giving r); g = -sign/f (a(k,k) up
// to rounding); every other row left of its diagonal less (g r_i) r_j; the
// diagonal less r_i (g r_i); column k from r; the upper part mirrored from the
// lower; the pivot e.
#include "stats/missing/host_blas.h"
#include "stats/missing/missing.h"

namespace cvn::stats::missing {

template <class T>
int32_t sweep(int64_t n, T *a, int64_t k, int32_t sign) {
  T *r = a + k * n;
  const T e = T(-1) / r[k];
  r[k] = e;
  const T f = (T)sign * e;
  for (int64_t j = 0; j < n; ++j) r[j] *= f;
  const T g = (T)-sign / f;
  for (int64_t i = 1; i < n; ++i) {
    if (i == k) continue;
    const T m = g * r[i];
    T *row = a + i * n;
    for (int64_t j = 0; j < i; ++j) row[j] = fused_minus(m, r[j], row[j]);
  }
  for (int64_t i = 0; i < n; ++i) a[i * n + i] = fused_minus(r[i], g * r[i], a[i * n + i]);
  for (int64_t i = 0; i < n; ++i) a[i * n + k] = r[i];
  for (int64_t i = 1; i < n; ++i)
    for (int64_t j = 0; j < i; ++j) a[j * n + i] = a[i * n + j];
  a[k * n + k] = e;
  return 0;
}

template int32_t sweep<double>(int64_t, double *, int64_t, int32_t);
template int32_t sweep<float>(int64_t, float *, int64_t, int32_t);

int32_t unpack_bits(int64_t n, const uint64_t *words, uint8_t *flags) {
  for (int64_t i = 0; i < n; ++i) flags[i] = (uint8_t)((words[i >> 6] >> (i & 63)) & 1);
  return 0;
}

int32_t split_indices(int64_t n, const uint8_t *flags, int64_t *missing, int64_t *observed) {
  for (int64_t i = 0; i < n; ++i) missing[i] = observed[i] = 0;
  int64_t c0 = 0, c1 = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (flags[i])
      observed[c1++] = i;
    else
      missing[c0++] = i;
  }
  return 0;
}

template <class T>
void sweep_to_pattern(int64_t p, T *theta, const uint8_t *flags) {
  const int64_t q = p + 1;
  for (int64_t v = 1; v <= p; ++v) {
    const T d = theta[v * q + v];
    if (flags[v - 1] == 1 && d > 0)
      sweep(q, theta, v, -1);
    else if (flags[v - 1] == 0 && d < 0)
      sweep(q, theta, v, +1);
  }
}

template void sweep_to_pattern<double>(int64_t, double *, const uint8_t *);
template void sweep_to_pattern<float>(int64_t, float *, const uint8_t *);

}  // namespace cvn::stats::missing

int32_t __qstdSSMissingSweep(int64_t n, double *a, int64_t k, int32_t sign) {
  return cvn::stats::missing::sweep(n, a, k, sign);
}
int32_t __qstsSSMissingSweep(int64_t n, float *a, int64_t k, int32_t sign) {
  return cvn::stats::missing::sweep(n, a, k, sign);
}
int32_t __qstSSMissingUnpackBits(int64_t n, const uint64_t *words, uint8_t *flags) {
  return cvn::stats::missing::unpack_bits(n, words, flags);
}
int32_t __qstSSMissingSplitIndices(int64_t n, const uint8_t *flags, int64_t *missing, int64_t *observed) {
  return cvn::stats::missing::split_indices(n, flags, missing, observed);
}
