// The constants of the translated biweight of the robust covariance: M
// (translation) and c (width) such that, for distances D with D^2
// chi-square with p degrees of freedom, E[rho(D)] = r rho(inf) (breakdown
// point r) and rho rejects beyond M + c = sqrt of the chi-square quantile of
// 1 - alpha.  The moments of D over an interval come from the chi-square
// distribution functions of p + k degrees of freedom:
//   E[D^k; a < D <= b] = 2^(k/2) G(k) (F_(p+k)(b^2) - F_(p+k)(a^2)),
//   G(k) = Gamma((p + k)/2) / Gamma(p/2).
#include <cmath>
#include <cstdint>

#include "cvn_xel.h"
#include "stats/robust/robust_common.h"
#include "stats/robust/robust_tuning.h"
#include "stats/robust/single_call.h"

namespace cvn::stats {
namespace {

template <class T>
T chi2_cdf(T df, T x) {
  return (T)__qstdChi2CDF((double)df, (double)x);
}
template <class T>
T chi2_pdf(T df, T x) {
  return (T)__qstdChi2PDF((double)df, (double)x);
}

// G(k), k > 0: exp(ln Gamma((p + k)/2) - ln Gamma(p/2)) through the HA
// exponential kernel; in single precision both log-gammas rounded to float
// and their difference formed in float.
template <class T>
T G(T p, int k) {
  T v = (T)__qstdLGamma((double)((p + (T)k) / 2)) - (T)__qstdLGamma((double)(p / 2));
  if constexpr (sizeof(T) == 8)
    single_call(cvn_xel_kernel_dExp_ttab, XEL_SLOT_HA, &v, &v);
  else
    single_call(cvn_xel_kernel_sExp_ttab, XEL_SLOT_HA, &v, &v);
  return v;
}

// E[D^k; a < D <= b] for k = 0, 2, 3, 4, 5, 6 (G(0) = 1).
template <class T>
T truncated_moment(T p, int k, T a2, T b2) {
  static constexpr T root2k[7] = {1, 0, 2, (T)2.8284271247461903, 4, (T)5.656854249492381, 8};
  const T g = k == 0 ? (T)1 : G(p, k);
  return root2k[k] * g * (chi2_cdf(p + (T)k, b2) - chi2_cdf(p + (T)k, a2));
}

// c0, the radius of hard rejection with E[min(X, c^2)] = r c^2: Newton from
// c = 2p, halving where a step would go negative; at most 100 steps.
template <class T>
T rejection_radius(T p, T r) {
  T c = 2 * p;
  for (int step = 0; step < 100; ++step) {
    const T c2 = c * c, g2 = G(p, 2), tail = 1 - chi2_cdf(p, c2);
    const T f = 2 * g2 * chi2_cdf(p + 2, c2) + c * (c * (tail - r));
    const T d = 2 * (2 * c * g2 * chi2_pdf(p + 2, c2) + c * (tail - r)) - 2 * c * c2 * chi2_pdf(p, c2);
    const T next = c - f / d;
    c = d != 0 && next >= 0 ? next : c / 2;
    if (std::fabs(f) <= (T)0.0001) break;
  }
  return c;
}

// sqrt of the chi-square quantile of probability q with p degrees of
// freedom; in single precision the quantile and the root rounded to float.
template <class T>
T root_quantile(T p, double q) {
  const T x = (T)__qstdChi2ICDF((double)p, q);
  return (T)__qstdSqrt((double)x);
}

}  // namespace

template <class T>
T robust_expectation(T p, T M, T c) {
  const T M2 = M * M;
  const T g2 = G(p, 2);
  if (!(c > 0)) return g2 * chi2_cdf(p + 2, M2) - (M2 / 2) * (chi2_cdf(p, M2) - 1);
  const T c2 = c * c, c4 = c2 * c2, b2 = (M + c) * (M + c);
  const T a0 = M2 / 2 - M2 * (M2 * M2 - 5 * M2 * c2 + 15 * c4) / (30 * c4);
  const T a2 = (T)0.5 + M2 * M2 / (2 * c4) - M2 / c2;
  const T a3 = 4 * M / (3 * c2) - 4 * M * M2 / (3 * c4);
  const T a4 = 3 * M2 / (2 * c4) - 1 / (2 * c2);
  const T a5 = -4 * M / (5 * c4);
  const T a6 = 1 / (6 * c4);
  const T rhoInf = M2 / 2 + c * (5 * c + 16 * M) / 30;
  return g2 * chi2_cdf(p + 2, M2) + a0 * truncated_moment(p, 0, M2, b2) +
         a2 * truncated_moment(p, 2, M2, b2) + a3 * truncated_moment(p, 3, M2, b2) +
         a4 * truncated_moment(p, 4, M2, b2) + a5 * truncated_moment(p, 5, M2, b2) +
         a6 * truncated_moment(p, 6, M2, b2) + rhoInf * (1 - chi2_cdf(p, b2));
}

template <class T>
T robust_start_constant(int64_t p, T r) {
  const T c0 = rejection_radius((T)p, r);
  return chi2_cdf((T)p, c0 * c0);
}

template <class T>
void robust_constants(int64_t p, T r, T alpha, T &M, T &c) {
  const T P0 = robust_start_constant(p, r);
  const T pr = (T)p;
  if ((double)alpha >= 1 - (double)P0) {
    M = root_quantile(pr, 1 - (double)alpha);
    c = 0;
    return;
  }
  const T U = root_quantile(pr, 1 - (double)alpha);
  const T h = (T)0.0001;
  M = (T)__qstdSqrt((double)pr);
  c = U - M;
  for (int step = 1;; ++step) {
    const T E0 = robust_expectation(pr, M, c), E1 = robust_expectation(pr, M + h, c),
            E2 = robust_expectation(pr, M, c + h);
    const T R = E0 - r * (M * M / 2 + c * (c * (T)0.16666666666666666 + M * (T)0.5333333333333333));
    const T dR = (E1 - E0) / h - (E2 - E0) / h - r * (M * (T)0.4666666666666667 + c * (T)0.2);
    T next = M - R / dR;
    if (next >= U || next <= 0) next = (U + M) / 2;
    M = next;
    c = U - next;
    if (std::fabs(R) <= (T)0.0001) return;
    if (step == 100) {
      M = U;
      c = 0;
      return;
    }
  }
}

template <class T>
int32_t robust_tuning(int64_t p, int64_t n, int64_t covarianceCode, T *covariance, int64_t nParams,
                      const T *params, const CvnThreadServices *threads, RobustTuning<T> &out) {
  out.r = (T)0.5 * (T)(n - p) / (T)n;
  out.alpha = (T)0.001;
  out.epsilon = (T)0.001;
  out.limit = 100;
  if (params && nParams == 4) {
    if (params[0] < out.r) out.r = params[0];
    if (params[1] > 0 && params[1] < 1) out.alpha = params[1];
    if (params[2] > 0) out.epsilon = params[2];
    // Truncated toward zero; a negative (or NaN) limit is the default, one
    // beyond the 64-bit range the largest.
    const double L = std::trunc((double)params[3]);
    out.limit = L >= 0x1p63 ? INT64_MAX : L >= 0 ? (int64_t)L : 100;
  }
  out.threads = p * n >= 10000 ? distance_threads(threads, n, p) : 1;
  // 10,000,000 bytes of distance scratch, then distances, sorted distances,
  // previous weights, weights (n reals each) and, for a packed covariance
  // output, the full working matrix.
  const int64_t q = covarianceCode == QST_SS_MATRIX_FULL ? 0 : checked_bytes(p, p);
  const int64_t reals = checked_bytes(4, n);
  int64_t bytes = -1;
  if (q >= 0 && reals >= 0 && !__builtin_add_overflow(reals, q, &bytes)) {
    bytes = checked_bytes(bytes, sizeof(T));
    if (bytes >= 0 && __builtin_add_overflow(bytes, kRobustScratchBytes, &bytes)) bytes = -1;
  }
  out.area = bytes < 0 ? nullptr : cvn_serv_allocate((size_t)bytes, 128);
  if (!out.area) return QST_SS_ERR_NO_MEMORY;
  out.scratch = static_cast<T *>(out.area);
  out.distances = reinterpret_cast<T *>(static_cast<char *>(out.area) + kRobustScratchBytes);
  out.sorted = out.distances + n;
  out.previous = out.sorted + n;
  out.weights = out.previous + n;
  out.S = covarianceCode == QST_SS_MATRIX_FULL ? covariance : out.weights + n;
  robust_constants(p, out.r, out.alpha, out.M, out.c);
  return 0;
}

template double robust_expectation<double>(double, double, double);
template float robust_expectation<float>(float, float, float);
template int32_t robust_tuning<double>(int64_t, int64_t, int64_t, double *, int64_t, const double *,
                                       const CvnThreadServices *, RobustTuning<double> &);
template int32_t robust_tuning<float>(int64_t, int64_t, int64_t, float *, int64_t, const float *,
                                      const CvnThreadServices *, RobustTuning<float> &);
template float robust_start_constant<float>(int64_t, float);
template void robust_constants<double>(int64_t, double, double, double &, double &);
template void robust_constants<float>(int64_t, float, float, float &, float &);

}  // namespace cvn::stats

extern "C" {
double __qstdSSRobustExpectation(double p, double M, double c) {
  return cvn::stats::robust_expectation(p, M, c);
}
float __qstsSSRobustExpectation(float p, float M, float c) {
  return cvn::stats::robust_expectation(p, M, c);
}
float __qstsSSRobustStartConstants(int64_t p, float r) { return cvn::stats::robust_start_constant(p, r); }
}
