// Continuous distributions made by transforming uniform numbers with vector
// kernels: Gaussian (two Box-Muller variants and the inverse of the
// distribution function), lognormal, multivariate Gaussian, and the
// exponential, Laplace, Weibull, Rayleigh, Cauchy and Gumbel distributions by
// inversion.  Products and sums that are written fma(...) are fused; every
// other step rounds on its own.
#include <cmath>
#include <cstring>
#include <limits>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/distributions/frame.h"

namespace cvn::rng::dist {
namespace {

constexpr Bits kSqrt2 = {0x3FF6A09E667F3BCDull, 0x3FB504F3u};
// The Cauchy bound: the value of the precision nearest to pi/2 (below it in
// double, above it in float).
constexpr Bits kHalfPi = {0x3FF921FB54442D18ull, 0x3FC90FDBu};

constexpr int kBlock = 1024;

template <class T>
cvn_xel_error_callback gaussian_callback() {
  return sizeof(T) == 8 ? _qstdRngGaussianErrorCallBack : _qstsRngGaussianErrorCallBack;
}

// R = sqrt(-2 ln u) in place over m values.
template <class T>
void radii(int m, T *u) {
  vm<T>(Fn::Ln, m, u, u);
  each_lane(m, u, [](auto x) { return -(x + x); });
  vm<T>(Fn::Sqrt, m, u, u);
}

// ---------------------------------------------------------------------------
// Gaussian methods

// One normal number per pair of uniforms: R sin(2 pi u2), scaled.
template <class T>
int one_per_pair(QstStreamState *stream, int n, T *r, T a, T sigma) {
  if (n < 1) return 0;
  alignas(32) T w[2 * kBlock], u1[kBlock], u2[kBlock];
  int status = 0;
  for (int next = 0; next < n;) {
    const int h = n - next < kBlock ? n - next : kBlock;
    status = uniform<T>(stream, 2 * h, w, 0, 1);
    if (status < 0) return status;
    for (int i = 0; i < h; ++i) {
      u1[i] = w[2 * i];
      u2[i] = value<T>(kTwoPi) * w[2 * i + 1];
    }
    vm<T>(Fn::Sin, h, u2, u2);
    radii(h, u1);
    for (int i = 0; i < h; ++i) r[next + i] = fma(u2[i], sigma * u1[i], a);
    next += h;
  }
  return status;
}

// The kept pair of the two-per-pair method: u1 then u2, u1 = -1 when empty.
template <class T>
constexpr uint32_t kPairChunk = sizeof(T) == 8 ? QST_CHUNK_GAUSS_D_PAIR : QST_CHUNK_GAUSS_S_PAIR;

// R sin and R cos of m/2 pairs w[2i], w[2i + 1] into out[2i], out[2i + 1]
// (unscaled).  Every pair goes through here, the lone pair that ends a call
// and the kept one that starts the next included: the sine and cosine
// kernels alone round otherwise than the pair kernel in some slots, and a
// variate must not hang on where the calls split the sequence.
template <class T>
void sine_cosine_pairs(int m, const T *w, T *out) {
  alignas(32) T u1[kBlock / 2], theta[kBlock / 2], s[kBlock / 2], c[kBlock / 2];
  const int pairs = m / 2;
  for (int i = 0; i < pairs; ++i) {
    u1[i] = w[2 * i];
    theta[i] = value<T>(kTwoPi) * w[2 * i + 1];
  }
  vm_sincos<T>(kLoopSlot<T>, pairs, theta, s, c);
  radii(pairs, u1);
  for (int i = 0; i < pairs; ++i) {
    out[2 * i] = u1[i] * s[i];
    out[2 * i + 1] = u1[i] * c[i];
  }
}

template <class T>
int two_per_pair(QstStreamState *stream, int n, T *r, T a, T sigma) {
  constexpr int32_t size = 2 * sizeof(T);
  int status = 0;
  T *pair = static_cast<T *>(chunk_of_size(stream, kPairChunk<T>, size));
  if (!pair) {
    void *block;
    status = attach_chunk(stream, kPairChunk<T>, size, &block);
    if (status < 0) return status;
    pair = static_cast<T *>(block);
    pair[0] = pair[1] = T(-1);
  }
  if (n < 1) return status;  // nothing is written, the kept pair stays

  int next = 0;
  // A kept pair is two uniforms of [0, 1]; anything else (an image's damaged
  // bytes) is dropped as if nothing were kept.
  alignas(32) T lone[2];
  if (pair[0] >= 0 && pair[0] <= 1 && pair[1] >= 0 && pair[1] <= 1) {
    // The cosine half of the kept pair comes first.
    sine_cosine_pairs(2, pair, lone);
    r[0] = lone[1];
    next = 1;
  }
  pair[0] = pair[1] = T(-1);
  const int remaining = n - next;
  alignas(32) T w[kBlock];
  for (int b = 0; b < remaining / kBlock; ++b) {
    status = uniform<T>(stream, kBlock, w, 0, 1);
    if (status < 0) return status;
    sine_cosine_pairs(kBlock, w, r + next);
    next += kBlock;
  }
  const int d = n - next;
  if (d > 1) {
    const int m = d & ~1;
    status = uniform<T>(stream, m, w, 0, 1);
    if (status < 0) return status;
    sine_cosine_pairs(m, w, r + next);
    next += m;
  }
  if (remaining & 1) {
    status = uniform<T>(stream, 2, w, 0, 1);
    if (status < 0) return status;
    pair[0] = w[0];
    pair[1] = w[1];
    sine_cosine_pairs(2, w, lone);
    r[next] = lone[0];
  }
  affine(n, r, sigma, a, false);
  return status;
}

// a + sqrt 2 sigma erfinv(u), u uniform on [-1, 1).
template <class T>
int inverse(QstStreamState *stream, int n, T *r, T a, T sigma) {
  const int status = uniform<T>(stream, n, r, -1, 1);
  if (status < 0) return status;
  vm<T>(Fn::ErfInv, n, r, r);
  if (n > 0) affine(n, r, value<T>(kSqrt2) * sigma, a, false);
  return status;
}

template <class T>
int gaussian(int method, QstStreamState *stream, int n, T *r, T a, T sigma) {
  using Method = int (*)(QstStreamState *, int, T *, T, T);
  static constexpr Method kMethods[] = {one_per_pair<T>, two_per_pair<T>, inverse<T>};
  // The accuracy bit plays no part in the choice; any other code names no
  // method of the table.
  const int index = method & ~QST_METHOD_ACCURATE;
  if (index < 0 || index > 2) return QST_RC_BAD_METHOD_CODE;
  CallbackMode callback(gaussian_callback<T>());
  return kMethods[index](stream, n, r, a, sigma);
}

template <class T>
int gaussian_entry(int method, QstStreamState *stream, int n, T *r, T a, T sigma) {
  if constexpr (sizeof(T) == 8)
    return _qstdRngGaussian(method, stream, n, r, a, sigma);
  else
    return _qstsRngGaussian(method, stream, n, r, a, sigma);
}

// The largest |g - a| of a Gaussian value g = a + sigma z of one call, over
// every uniform a generator can give: |z| is at most the largest radius
// sqrt(-2 ln u) (u the least subnormal value, or 0 through the stand-in for
// ln 0: 38.586, float 14.372) in the two-per-pair method, and erfinv_max in
// the inverse method (the stand-in for erfinv(-1), and erfinv of the value
// below 1), there with sigma times sqrt 2 rounded as the method rounds it.
// 2^-10 of it covers the loops' roundings of z and of its product.
template <class T>
double gaussian_reach(int method, T sigma) {
  const bool inverse = method == QST_GAUSSIAN_INVERSE;
  const double z = inverse ? (sizeof(T) == 8 ? kErfInvMaxD : kErfInvMaxS)
                           : (sizeof(T) == 8 ? 38.58600969059592 : 14.37212097528145);
  const double s = inverse ? double(value<T>(kSqrt2) * sigma) : double(sigma);
  return std::fabs(s) * (z * (1 + 0x1p-10));
}

// b + beta e^g over the Gaussian values g of r[0 .. n), each lane looked at:
// out of line, as the Weibull's.
template <class T>
[[gnu::noinline]] void lognormal_lanes(int n, T *r, T b, T beta, bool clamp) {
  const Scale s = scale_of(beta);
  const T high = value<T>(kExpFiniteMax), low = value<T>(kExpNormalMin);
  map_with_logs(
      n, r, s, true, b, clamp, std::numeric_limits<T>::infinity(),
      [&](T g) { return g > high || (s.lifts && g < low); },
      [&](int m, T *x) {
        vm<T>(Fn::Exp, m, x, x);
        affine(m, x, beta, b, clamp);
      });
}

// b + beta exp(N(a, sigma^2)); the accuracy bit selects the inverse method
// and clamps at b.  Gaussian values g beyond kExpFiniteMax, or below
// kExpNormalMin with |beta| > 1, take the scale inside as e^(g + ln|beta|);
// the plain exponential never sees them, so it reports no overflow for a
// variate that is finite.  Where the parameters keep every g of the call
// between the two, the variates are mapped plainly.
template <class T>
int lognormal(int method, QstStreamState *stream, int n, T *r, T a, T sigma, T b, T beta) {
  const int g = method == 0 ? QST_GAUSSIAN_TWO_PER_PAIR : QST_GAUSSIAN_INVERSE;
  const int status = gaussian_entry<T>(g, stream, n, r, a, sigma);
  if (status < 0) return status;
  const bool clamp = method & QST_METHOD_ACCURATE;
  const double reach = gaussian_reach(g, sigma);
  const bool may_leave = scale_reaches(double(a) - reach, double(a) + reach, beta);
  if (may_leave) {
    lognormal_lanes(n, r, b, beta, clamp);
  } else if (n > 0) {
    vm<T>(Fn::Exp, n, r, r);
    affine(n, r, beta, b, clamp);
  }
  return status;
}

// ---------------------------------------------------------------------------
// Multivariate Gaussian

void trmm_full(int dimen, int n, const double *t, double *r) {
  const char side = 'L', uplo = 'U', trans = 'T', diag = 'N';
  const double one = 1.0;
  (dimen <= 10 ? cvn_blas_xdtrmm_4xel : cvn_blas4xel_dtrmm)(&side, &uplo, &trans, &diag, &dimen, &n, &one,
                                                             t, &dimen, r, &dimen);
}
void trmm_full(int dimen, int n, const float *t, float *r) {
  const char side = 'L', uplo = 'U', trans = 'T', diag = 'N';
  const float one = 1.0f;
  (dimen <= 10 ? cvn_blas_xstrmm_4xel : cvn_blas4xel_strmm)(&side, &uplo, &trans, &diag, &dimen, &n, &one,
                                                             t, &dimen, r, &dimen);
}
void trmm_packed(int dimen, int n, const double *t, double *r) {
  const char side = 'L', uplo = 'L', trans = 'N', diag = 'N';
  const double one = 1.0;
  cvn_blas4xel_dptrmm(&side, &uplo, &trans, &diag, &dimen, &n, &one, t, r, &dimen);
}
void trmm_packed(int dimen, int n, const float *t, float *r) {
  const char side = 'L', uplo = 'L', trans = 'N', diag = 'N';
  const float one = 1.0f;
  cvn_blas4xel_sptrmm(&side, &uplo, &trans, &diag, &dimen, &n, &one, t, r, &dimen);
}

template <class T>
int gaussian_mv(int method, QstStreamState *stream, int n, T *r, int dimen, int mstorage, const T *a,
                const T *t) {
  if (dimen == 1) return gaussian_entry<T>(method, stream, n, r, a[0], t[0]);
  // Refused before anything is drawn: no dimension, a vector count whose
  // element count leaves the 32-bit range, a storage code with no factor.
  if (dimen < 1 || (n > 0 && (int64_t)n * dimen > INT32_MAX)) return QST_RC_BAD_ARGUMENT;
  if (mstorage != QST_MV_FACTOR_FULL && mstorage != QST_MV_FACTOR_PACKED &&
      mstorage != QST_MV_FACTOR_DIAGONAL)
    return QST_RC_BAD_ARGUMENT;
  const int count = n > 0 ? n * dimen : n;
  const int status = gaussian_entry<T>(method, stream, count, r, 0, 1);
  if (status < 0 || n <= 0) return status;
  if (mstorage == QST_MV_FACTOR_DIAGONAL) {
    for (int j = 0; j < n; ++j) {
      T *x = r + (size_t)j * dimen;
      for (int i = 0; i < dimen; ++i) x[i] = fma(x[i], t[i], a[i]);
    }
    return status;
  }
  if (mstorage == QST_MV_FACTOR_FULL)
    trmm_full(dimen, n, t, r);
  else
    trmm_packed(dimen, n, t, r);
  for (int j = 0; j < n; ++j) {
    T *x = r + (size_t)j * dimen;
    for (int i = 0; i < dimen; ++i) x[i] += a[i];
  }
  return status;
}

// ---------------------------------------------------------------------------
// Inversion of one uniform per variate

template <class T>
cvn_xel_error_callback callback(cvn_xel_error_callback d, cvn_xel_error_callback s) {
  return sizeof(T) == 8 ? d : s;
}

template <class T>
int exponential(int method, QstStreamState *stream, int n, T *r, T a, T beta) {
  CallbackMode cb(callback<T>(_qstdRngExponentialErrorCallBack, _qstsRngExponentialErrorCallBack));
  const int status = uniform<T>(stream, n, r, 0, 1);
  if (status < 0) return status;
  vm<T>(Fn::Ln, n, r, r);
  affine(n, r, -beta, a, method & QST_METHOD_ACCURATE);
  return status;
}

template <class T>
int laplace(QstStreamState *stream, int n, T *r, T a, T beta) {
  CallbackMode cb(callback<T>(_qstdRngLaplaceErrorCallBack, _qstsRngLaplaceErrorCallBack));
  if (n < 0) return 0;
  alignas(32) T w[2 * kBlock];
  // One block of m variates: u1 to r for the magnitude, u2 for the sign.
  auto block = [&](int m, T *out) {
    const int status = uniform<T>(stream, 2 * m, w, 0, 1);
    if (status < 0) return status;
    for (int i = 0; i < m; ++i) out[i] = w[2 * i];
    vm<T>(Fn::Ln, m, out, out);
    for (int i = 0; i < m; ++i) out[i] = fma(out[i], w[2 * i + 1] <= T(0.5) ? -beta : beta, a);
    return status;
  };
  const int full = n / kBlock;
  int status = 0;
  for (int b = 0; b < full; ++b) {
    status = block(kBlock, r + (size_t)b * kBlock);
    if (status < 0) return status;
  }
  return block(n - full * kBlock, r + (size_t)full * kBlock);
}

// Bounds on ln E, E = -ln u, over every uniform u a generator can give:
// E is at most -ln of the least subnormal value (744.44, float 103.28),
// which is also the stand-in for ln 0, and at least -ln of the value below
// 1 (2^-53, float 2^-24).  The bounds, ln 745 and ln 2^-54 (float ln 104 and
// ln 2^-25), leave room for the loops' logarithm and power: up to the
// exponent where they let E^e reach the type's largest value (e = 107,
// float 19) every x stays 8% below it, and up to the one where they let it
// reach the least normal value (e = 19, float 5) every x stays 2^e above it.
template <class T>
constexpr double kLnLargestE = sizeof(T) == 8 ? 6.61338421837956 : 4.6443908991413725;
template <class T>
constexpr double kLnLeastE = sizeof(T) == 8 ? -37.42994775023705 : -17.328679513998633;

// The lanes of a Weibull call whose x = E^e can leave the range: block by
// block, every x through the loops' power and the plain form, then those
// that came out infinite, or below the normal range with |beta| > 1, again
// as e^(e ln E + ln|beta|), for a positive E (E = 0 gives x = 0, which is
// exact).  Out of line, so that the plain calls keep a frame of their own
// size.
template <class T>
[[gnu::noinline]] void weibull_lanes(int n, T *r, T e, T a, T beta, bool clamp) {
  const Scale s = scale_of(beta);
  alignas(32) T E[kScaleBlock];
  alignas(32) double w[kScaleBlock];
  int at[kScaleBlock];
  for (int done = 0; done < n; done += kScaleBlock) {
    const int m = n - done < kScaleBlock ? n - done : kScaleBlock;
    T *x = r + done;
    std::memcpy(E, x, m * sizeof(T));
    vm_powx<T>(kLoopSlot<T>, m, x, e, x);
    int k = 0;
    for (int i = 0; i < m; ++i)
      if (E[i] > 0 && (x[i] > std::numeric_limits<T>::max() || (s.lifts && x[i] < std::numeric_limits<T>::min()))) {
        at[k] = i;
        w[k++] = E[i];
      }
    affine(m, x, beta, a, clamp);
    if (k == 0) continue;
    vm<double>(Fn::Ln, XEL_SLOT_HA, k, w, w);
    for (int j = 0; j < k; ++j) w[j] = fma(double(e), w[j], s.ln_abs);
    scaled_lanes(k, at, w, s, a, clamp, x);
  }
}

template <class T>
int weibull(int method, QstStreamState *stream, int n, T *r, T alpha, T a, T beta) {
  CallbackMode cb(callback<T>(_qstdRngWeibullErrorCallBack, _qstsRngRayleighErrorCallBack));
  const int status = uniform<T>(stream, n, r, 0, 1);
  if (status < 0) return status;
  vm<T>(Fn::Ln, n, r, r);
  for (int i = 0; i < n; ++i) r[i] = -r[i];
  const bool clamp = method & QST_METHOD_ACCURATE;
  if (alpha == T(1)) {
    affine(n, r, beta, a, clamp);
    return status;
  }
  // x = E^e, E = -ln u.  beta x is taken inside where x leaves the range,
  // for a positive finite exponent; where no E of any uniform can give
  // such an x, the whole array takes the plain form.
  const T e = T(1) / alpha;
  const bool exponent = e > 0 && e <= std::numeric_limits<T>::max();
  if (exponent && scale_reaches(double(e) * kLnLeastE<T>, double(e) * kLnLargestE<T>, beta)) {
    weibull_lanes(n, r, e, a, beta, clamp);
    return status;
  }
  vm_powx<T>(kLoopSlot<T>, n, r, e, r);
  affine(n, r, beta, a, clamp);
  return status;
}

template <class T>
int rayleigh(int method, QstStreamState *stream, int n, T *r, T a, T beta) {
  CallbackMode cb(callback<T>(_qstdRngRayleighErrorCallBack, _qstsRngRayleighErrorCallBack));
  const int status = uniform<T>(stream, n, r, 0, 1);
  if (status < 0) return status;
  vm<T>(Fn::Ln, n, r, r);
  for (int i = 0; i < n; ++i) r[i] = -r[i];
  vm<T>(Fn::Sqrt, n, r, r);
  affine(n, r, beta, a, method & QST_METHOD_ACCURATE);
  return status;
}

// No environment or callback of its own: a failing tangent goes through the
// caller's error mode.
template <class T>
int cauchy(QstStreamState *stream, int n, T *r, T a, T beta) {
  const int status = uniform<T>(stream, n, r, -value<T>(kHalfPi), value<T>(kHalfPi));
  if (status < 0) return status;
  vm<T>(Fn::Tan, n, r, r);
  affine(n, r, beta, a, false);
  return status;
}

template <class T>
int gumbel(QstStreamState *stream, int n, T *r, T a, T beta) {
  CallbackMode cb(callback<T>(_qstdRngGumbelErrorCallBack, _qstsRngExponentialErrorCallBack));
  int status;
  if constexpr (sizeof(T) == 8)
    status = _qstdRngExponential(0, stream, n, r, 0.0, 1.0);
  else
    status = _qstsRngExponential(0, stream, n, r, 0.0f, 1.0f);
  if (status < 0) return status;
  vm<T>(Fn::Ln, n, r, r);
  affine(n, r, beta, a, false);
  return status;
}

}  // namespace
}  // namespace cvn::rng::dist

using namespace cvn::rng::dist;

CVN_EXPORT int _qstsRngGaussian(int method, QstStreamState *stream, int n, float *r, float a, float sigma) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return gaussian(method, stream, n, r, a, sigma);
}
CVN_EXPORT int _qstdRngGaussian(int method, QstStreamState *stream, int n, double *r, double a,
                                double sigma) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return gaussian(method, stream, n, r, a, sigma);
}
CVN_EXPORT int _qstsRngLognormal(int method, QstStreamState *stream, int n, float *r, float a, float sigma,
                                 float b, float beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return lognormal(method, stream, n, r, a, sigma, b, beta);
}
CVN_EXPORT int _qstdRngLognormal(int method, QstStreamState *stream, int n, double *r, double a,
                                 double sigma, double b, double beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return lognormal(method, stream, n, r, a, sigma, b, beta);
}
CVN_EXPORT int _qstsRngGaussianMV(int method, QstStreamState *stream, int n, float *r, int dimen,
                                  int mstorage, const float *a, const float *t) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  if (!a || !t) return QST_RC_NULL_POINTER;  // read even for no vectors
  return gaussian_mv(method, stream, n, r, dimen, mstorage, a, t);
}
CVN_EXPORT int _qstdRngGaussianMV(int method, QstStreamState *stream, int n, double *r, int dimen,
                                  int mstorage, const double *a, const double *t) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  if (!a || !t) return QST_RC_NULL_POINTER;  // read even for no vectors
  return gaussian_mv(method, stream, n, r, dimen, mstorage, a, t);
}
CVN_EXPORT int _qstsRngExponential(int method, QstStreamState *stream, int n, float *r, float a, float beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return exponential(method, stream, n, r, a, beta);
}
CVN_EXPORT int _qstdRngExponential(int method, QstStreamState *stream, int n, double *r, double a,
                                   double beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return exponential(method, stream, n, r, a, beta);
}
CVN_EXPORT int _qstsRngLaplace(int, QstStreamState *stream, int n, float *r, float a, float beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return laplace(stream, n, r, a, beta);
}
CVN_EXPORT int _qstdRngLaplace(int, QstStreamState *stream, int n, double *r, double a, double beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return laplace(stream, n, r, a, beta);
}
CVN_EXPORT int _qstsRngWeibull(int method, QstStreamState *stream, int n, float *r, float alpha, float a,
                               float beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return weibull(method, stream, n, r, alpha, a, beta);
}
CVN_EXPORT int _qstdRngWeibull(int method, QstStreamState *stream, int n, double *r, double alpha, double a,
                               double beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return weibull(method, stream, n, r, alpha, a, beta);
}
CVN_EXPORT int _qstsRngRayleigh(int method, QstStreamState *stream, int n, float *r, float a, float beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return rayleigh(method, stream, n, r, a, beta);
}
CVN_EXPORT int _qstdRngRayleigh(int method, QstStreamState *stream, int n, double *r, double a,
                                double beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return rayleigh(method, stream, n, r, a, beta);
}
CVN_EXPORT int _qstsRngCauchy(int, QstStreamState *stream, int n, float *r, float a, float beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return cauchy(stream, n, r, a, beta);
}
CVN_EXPORT int _qstdRngCauchy(int, QstStreamState *stream, int n, double *r, double a, double beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return cauchy(stream, n, r, a, beta);
}
CVN_EXPORT int _qstsRngGumbel(int, QstStreamState *stream, int n, float *r, float a, float beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return gumbel(stream, n, r, a, beta);
}
CVN_EXPORT int _qstdRngGumbel(int, QstStreamState *stream, int n, double *r, double a, double beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return gumbel(stream, n, r, a, beta);
}
