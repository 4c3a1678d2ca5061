// The start of the robust covariance: coordinate-wise medians and MADs, the
// biweight scale of every variable, a robust covariance of every pair of
// standardised variables from the scales of their sum and difference, the
// eigenvectors of that matrix scaled back, and for each observation the sum
// over the eigenvectors of its squared standardised projection.  The
// observations whose sum is below a chi-square cutoff scaled by the median
// sum give the start mean and covariance.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "cvn_core.h"
#include "frame/threads.h"
#include "stats/blas.h"
#include "stats/robust/robust_common.h"
#include "stats/robust/robust_start.h"

namespace cvn::stats {
namespace {

template <class T>
struct StartContext {
  int64_t p, n;
  const T *data;
  bool byVariable;
  const T *mad, *median;
  T *inverseScale;
  T *blocks;        // T0 blocks of 3n
  T *vectors;       // scaled eigenvectors, column-major
  int64_t column;   // the pair matrix's current column i
  T *packed;
  const CvnThreadServices *threads;
  int32_t intWidth;
  std::atomic<int32_t> status{0};

  T x(int64_t k, int64_t i) const { return byVariable ? data[k * n + i] : data[i * p + k]; }
  void fail(int32_t s) { status.store(s, std::memory_order_relaxed); }
};

// The median and MAD of n contiguous values y, the MAD's deviations formed
// in `deviations`.
template <class T>
int32_t median_mad(const StartContext<T> &c, const T *y, T *deviations, T &med, T &mad) {
  int32_t s = median_of(c.intWidth, y, c.n, &med, c.threads);
  if (s < 0) return s;
  for (int64_t i = 0; i < c.n; ++i) deviations[i] = std::fabs(y[i] - med);
  return median_of(c.intWidth, deviations, c.n, &mad, c.threads);
}

// Variable k: its inverse robust scale (0 without a positive scale).
template <class T>
int64_t pass1(int64_t k, int64_t thread, int64_t, void *context) {
  auto &c = *static_cast<StartContext<T> *>(context);
  T *y = c.blocks + thread * 3 * c.n;
  for (int64_t i = 0; i < c.n; ++i) y[i] = c.x(k, i);
  T sigma;
  location_scale(y, c.n, c.median[k], c.mad[k], (T *)nullptr, &sigma);
  c.inverseScale[k] = sigma > 0 ? 1 / sigma : 0;
  return 0;
}

// The pair (i, j = i + a + 1): (sigma^2(sum) - sigma^2(difference)) / 4 of
// the two standardised variables.
template <class T>
int64_t pass3(int64_t a, int64_t thread, int64_t, void *context) {
  auto &c = *static_cast<StartContext<T> *>(context);
  const int64_t i = c.column, j = i + a + 1, n = c.n;
  T *block = c.blocks + thread * 3 * n;
  const T si = c.inverseScale[i], sj = c.inverseScale[j];
  for (int64_t o = 0; o < n; ++o) {
    block[o] = si * c.x(i, o) + sj * c.x(j, o);
    block[n + o] = si * c.x(i, o) - sj * c.x(j, o);
  }
  T med[2], mad[2], Q[2];
  InternalTask both(c.intWidth, 2, n, QST_SS_LAYOUT_BY_VARIABLE, block);
  int32_t s = medians(both, med, c.threads);
  for (int h = 0; h < 2 && s >= 0; ++h) {
    const T *y = block + h * n;
    for (int64_t o = 0; o < n; ++o) block[2 * n + o] = std::fabs(y[o] - med[h]);
    s = median_of(c.intWidth, block + 2 * n, n, &mad[h], c.threads);
    if (s >= 0) Q[h] = location_scale(y, n, med[h], mad[h], (T *)nullptr, (T *)nullptr);
  }
  if (s < 0) {
    c.fail(s);
    return 0;
  }
  c.packed[i * c.p - i * (i - 1) / 2 + (j - i)] =
      (mad[0] * mad[0] * Q[0] - mad[1] * mad[1] * Q[1]) / (T)n * (T)0.25;
  return 0;
}

// Thread t's eigenvector columns: the squared standardised projections
// added into its accumulator.
template <class T>
int64_t pass2(int64_t, int64_t t, int64_t T0, void *context) {
  auto &c = *static_cast<StartContext<T> *>(context);
  const int64_t p = c.p, n = c.n, share = p / T0;
  const int64_t first = t * share, end = t == T0 - 1 ? p : (t + 1) * share;
  T *z = c.blocks + t * 3 * n, *acc = z + n, *dev = z + 2 * n;
  for (int64_t col = first; col < end; ++col) {
    const T *e = c.vectors + col * p;
    for (int64_t o = 0; o < n; ++o) {
      T s = 0;
      for (int64_t k = 0; k < p; ++k) s += c.x(k, o) * e[k];
      z[o] = s;
    }
    T med, mad, mu, sigma;
    const int32_t s = median_mad(c, z, dev, med, mad);
    if (s < 0) {
      c.fail(s);
      return 0;
    }
    location_scale(z, n, med, mad, &mu, &sigma);
    const T g = sigma > 0 ? 1 / sigma : 0;
    for (int64_t o = 0; o < n; ++o) {
      const T v = g * (z[o] - mu);
      acc[o] += v * v;
    }
  }
  return 0;
}

template <class T>
void spevd(int64_t p, T *packed, T *values, T *vectors, T *work, int64_t *iwork, int64_t &info) {
  const int64_t lwork = p * p + 6 * p + 1, liwork = 5 * p + 3;
  if constexpr (sizeof(T) == 8)
    cvn_lapack64_dspevd("V", "L", &p, packed, values, vectors, &p, work, &lwork, iwork, &liwork, &info);
  else
    cvn_lapack64_sspevd("V", "L", &p, packed, values, vectors, &p, work, &lwork, iwork, &liwork, &info);
}

// The spectral step (scales, pair matrix, eigenvectors, projections); the
// sums D(o) end in the accumulator of block 0.
template <class T>
int32_t spectral(StartContext<T> &c, int64_t T0, T *eigenWork, T *eigenvalues) {
  const int64_t p = c.p, n = c.n;
  thread_table(c.threads).parallelFor(p, T0, &c, pass1<T>);
  for (int64_t i = 0; i + 1 < p; ++i) {
    c.packed[i * p - i * (i - 1) / 2] = 1;
    c.column = i;
    thread_table(c.threads).parallelFor(p - i - 1, T0, &c, pass3<T>);
    if (c.status.load() != 0) return c.status.load();
  }
  c.packed[(p - 1) * p - (p - 1) * (p - 2) / 2] = 1;
  const int64_t ibytes = checked_bytes(5 * p + 3, 8);
  int64_t *iwork = ibytes < 0 ? nullptr : static_cast<int64_t *>(cvn_serv_allocate((size_t)ibytes, 128));
  if (!iwork) return QST_SS_ERR_NO_MEMORY;
  int64_t info = 0;
  spevd(p, c.packed, eigenvalues, c.vectors, eigenWork, iwork, info);
  cvn_serv_deallocate(iwork);
  if (info != 0) return lapack_status(info, QST_SS_ERR_ROBUST_EIGEN);
  for (int64_t t = 0; t < T0; ++t)
    for (int64_t o = 0; o < n; ++o) c.blocks[t * 3 * n + n + o] = 0;
  for (int64_t col = 0; col < p; ++col)
    for (int64_t k = 0; k < p; ++k) c.vectors[col * p + k] *= c.inverseScale[k];
  thread_table(c.threads).parallelRun(T0, &c, pass2<T>, 0);
  if (c.status.load() < 0) return c.status.load();
  T *acc = c.blocks + n;
  for (int64_t t = 1; t < T0; ++t)
    for (int64_t o = 0; o < n; ++o) acc[o] += c.blocks[t * 3 * n + n + o];
  return 0;
}

}  // namespace

template <class T>
int32_t robust_start(int64_t p, int64_t n, int64_t layout, const T *data, int32_t intWidth, T *mean,
                     T *S, const CvnThreadServices *threads) {
  // T0: the 3n-element blocks that fit in 10,000,000 bytes, 1 to the
  // threads that the medians of n values of every variable and pair earn
  // (counted as p^2 variables), at most one a variable.
  const int64_t fit = (10000000 / (int64_t)sizeof(T)) / (3 * n);
  const int64_t T0 = std::min<int64_t>({order_threads(threads, n, p * p), p, std::max<int64_t>(1, fit)});
  const int64_t packedSize = p * (p + 1) / 2;
  int64_t reals = -1;
  {
    const int64_t pp = checked_bytes(p, p), blocks = checked_bytes(3, n, T0);
    if (pp >= 0 && blocks >= 0 && pp <= INT64_MAX / 4) {
      reals = 2 * pp + 10 * p + packedSize + 1;
      if (__builtin_add_overflow(reals, blocks, &reals)) reals = -1;
    }
  }
  const int64_t bytes = reals < 0 ? -1 : checked_bytes(reals, sizeof(T));
  T *area = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!area) return QST_SS_ERR_NO_MEMORY;
  T *packed = area, *mad = packed + packedSize, *median = mad + p, *inverseScale = median + p;
  T *eigenWork = inverseScale + p, *eigenvalues = eigenWork + p * p + 6 * p + 1;
  T *vectors = eigenvalues + p, *blocks = vectors + p * p;

  StartContext<T> c;
  c.p = p, c.n = n, c.data = data, c.byVariable = layout == QST_SS_LAYOUT_BY_VARIABLE;
  c.mad = mad, c.median = median, c.inverseScale = inverseScale, c.blocks = blocks;
  c.vectors = vectors, c.column = 0, c.packed = packed, c.threads = threads, c.intWidth = intWidth;

  int32_t status;
  {
    InternalTask all(intWidth, p, n, layout, data);
    status = medians(all, median, threads);
  }
  T *dev = blocks + 2 * n;
  for (int64_t k = 0; k < p && status >= 0; ++k) {
    for (int64_t i = 0; i < n; ++i) dev[i] = std::fabs(c.x(k, i) - median[k]);
    status = median_of(intWidth, dev, n, &mad[k], threads);
  }
  if (status >= 0) status = spectral(c, T0, eigenWork, eigenvalues);
  T *D = blocks + n;
  if (status >= 0) status = median_of(intWidth, D, n, &median[0], threads);
  if (status >= 0) {
    // kappa = chi2(p, 0.9) medD / chi2(p, 0.5); weight 1 below it.
    const double q90 = __qstdChi2ICDF((double)p, sizeof(T) == 8 ? 0.9 : (double)0.9f);
    const double q50 = __qstdChi2ICDF((double)p, 0.5);
    const T kappa = (T)q90 * median[0] / (T)q50;
    T total = 0;
    for (int64_t o = 0; o < n; ++o) {
      D[o] = kappa > D[o] ? (T)1 : (T)0;
      total += D[o];
    }
    // No observation kept (more than half the sums 0 make the cutoff 0):
    // there is nothing to estimate from.
    if (!(total > 0)) status = QST_SS_ERR_TOO_FEW_GOOD_OBS;
  }
  if (status >= 0) {
    InternalTask t(intWidth, p, n, layout, data);
    T sums[2];
    // One pass, as in the iteration: nothing cancels near zero.
    status = mean_and_covariance(t, D, sums, mean, S, QST_SS_ALG_ONE_PASS, threads);
    if (status >= 0) {
      const T W = sums[0], W2 = sums[1], scale = (W - W2 / W) / W;
      for (int64_t k = 0; k < p * p; ++k) S[k] *= scale;
    }
  }
  cvn_serv_deallocate(area);
  return status < 0 ? status : 0;
}

template int32_t robust_start<double>(int64_t, int64_t, int64_t, const double *, int32_t, double *,
                                      double *, const CvnThreadServices *);
template int32_t robust_start<float>(int64_t, int64_t, int64_t, const float *, int32_t, float *, float *,
                                     const CvnThreadServices *);

}  // namespace cvn::stats
