// Gamma variates by one of four methods chosen by the shape, and chi-square
// variates as sums of squared normals, logarithms of products of uniforms or
// gamma variates.
#include <cmath>
#include <cstring>
#include <limits>

#include "cvn_stats.h"
#include "frame/export.h"
#include "rng/distributions/exact.h"
#include "rng/distributions/frame.h"

namespace cvn::rng::dist {
namespace {

template <class T>
T scalar_ln(T x) {
  if constexpr (sizeof(T) == 8)
    return __qstdLn(x);
  else
    return __qstsLn(x);
}

template <class T>
int exponential_entry(QstStreamState *stream, int n, T *r) {
  if constexpr (sizeof(T) == 8)
    return _qstdRngExponential(0, stream, n, r, 0.0, 1.0);
  else
    return _qstsRngExponential(0, stream, n, r, 0.0f, 1.0f);
}

constexpr int kBatch = 512;

// The carried candidate: its acceptance uniform (negative when none is
// carried) and its normal value.
template <class T>
constexpr uint32_t kGammaChunk = sizeof(T) == 8 ? QST_CHUNK_GAMMA_D_SETUP : QST_CHUNK_GAMMA_S_SETUP;

// The acceptance of one candidate of the large-shape method in the working
// precision W: x = d v, v = (1 + c z)^3 for the normal value z, accepted by
// the squeeze 1 - 0.0331 z^4 > u or by the test
// d (1 - v + ln v) + z^2 / 2 > ln u.  Apart, the test is formed as
// d (ln v - (v - 1)) + z^2 / 2: v - 1 is exact and the scalar logarithm
// keeps its relative precision near 1 (0.53 ulp in either build), so nothing
// cancels but the two small terms.  Otherwise it is formed as
// d - d (v - ln v) + z^2 / 2, with v - ln v rounded near 1.
template <class W, bool Apart>
struct LargeShapeTest {
  W d, c, q;
  explicit LargeShapeTest(W alpha)
      : d(alpha - W(1) / W(3)),
        c(W(1.0 / __qstdSqrt(__builtin_fma(9.0, double(alpha), -3.0)))),
        q(constant<W>(0x3FA0F27BB2FEC56Dull, 0x3D0793DEu)) {}  // 0.0331

  // Whether the candidate (z, u) is accepted, and then its variate in *x.
  bool accept(W z, W u, W *x) const {
    const W t = fma(z, c, W(1));
    const W v = (t * t) * t;
    if (!(v > 0)) return false;
    const W z2 = z * z;
    const W squeeze = fma(-(q * z2), z2, W(1));
    if (!(squeeze > u) && !(log_ratio(v, z2) > scalar_ln(u))) return false;
    *x = d * v;
    return true;
  }

  W log_ratio(W v, W z2) const {
    if constexpr (Apart)
      return fma(d, scalar_ln(v) - (v - W(1)), z2 * W(0.5));
    else
      return fma(-d, v - scalar_ln(v), fma(z2, W(0.5), d));
  }
};

// From this shape on both entries test their candidates in double, apart.
// Rounded near 1 in precision p (24 or 53 bits), v - ln v moves the test by
// up to d 2^-p and the accepted law by about 0.03 alpha 2^-p in Kolmogorov
// distance: in float -0.37% in the standard deviation at 10^6 and -4.2% at
// 10^7, in double -0.7% at 10^15 and -4.4% at 10^16.  Rounding the variate
// moves the law by about 0.2 ulp(alpha) / sqrt(alpha), 0.2 to 0.4
// sqrt(alpha) 2^-p, in any case.  The test's share is then 0.07 to 0.15
// sqrt(alpha) of the rounding's in either precision: 2.4 times at 2^10, 140
// times at 10^6, so from about 2^10 on the test is what moves the law, at
// the same shape in both.  In float, t = 1 + c z is held to 2^-24 as well,
// so the variate d t^3 would move in steps of 1.5 to 6 floats.  Apart, the
// test moves by about d |v - 1| 2^-53, sqrt(alpha) |z| 2^-53, which stays
// below the variate's own rounding at every shape.  Below this shape the
// variates stay as they were.
constexpr double kWideShape = 1024.0;

// Shapes above one by the test above.  Normal values come in pairs (R sin,
// R cos) from two uniforms; the odd candidate a call does not need is
// carried to the next call in the chunk.  The float entry's candidates
// (uniforms and normal values) are floats in either working precision, and
// only the variate is rounded to float.
template <class T>
int large_shape(QstStreamState *stream, int n, T *r, T alpha) {
  const LargeShapeTest<T, false> narrow(alpha);
  const LargeShapeTest<double, true> wide(alpha);
  const bool wide_test = alpha >= T(kWideShape);

  int status = 0;
  T *carried = static_cast<T *>(chunk_of_size(stream, kGammaChunk<T>, 2 * sizeof(T)));
  if (!carried) {
    void *block;
    status = attach_chunk(stream, kGammaChunk<T>, 2 * sizeof(T), &block);
    if (status < 0) return status;
    carried = static_cast<T *>(block);
    carried[0] = T(-1);
  }

  alignas(32) T u[2 * kBatch + 1], z[kBatch + 1], lnr[kBatch / 2], theta[kBatch / 2], s[kBatch / 2],
      co[kBatch / 2];
  int k = 0;  // candidates carried into the batch (at the front of u and z)
  // A carried candidate is a uniform of [0, 1] and a finite normal value;
  // anything else (an image's damaged bytes) is dropped.
  if (carried[0] >= 0 && carried[0] <= 1 && std::isfinite(carried[1])) {
    u[0] = carried[0];
    z[0] = carried[1];
    k = 1;
  }
  carried[0] = T(-1);
  int written = 0;
  RejectionRun run;
  while (written < n) {
    const int rem = n - written, need = rem - k;
    int fresh = 0, tested = rem;
    if (need > 0) {
      const int m = need < kBatch ? need : kBatch;
      tested = need >= kBatch ? kBatch : rem;
      fresh = (m + 1) & ~1;
      status = uniform<T>(stream, 2 * fresh, u + k, 0, 1);
      if (status < 0) return status;
      const int pairs = fresh / 2;
      for (int p = 0; p < pairs; ++p) {
        lnr[p] = u[k + 4 * p];
        theta[p] = value<T>(kTwoPi) * u[k + 4 * p + 2];
      }
      vm<T>(Fn::Ln, pairs, lnr, lnr);
      for (int p = 0; p < pairs; ++p) lnr[p] = -(lnr[p] + lnr[p]);
      vm_sincos<T>(kLoopSlot<T>, pairs, theta, s, co);
      vm<T>(Fn::Sqrt, pairs, lnr, lnr);
      for (int p = 0; p < pairs; ++p) {
        z[k + 2 * p] = lnr[p] * s[p];
        z[k + 2 * p + 1] = lnr[p] * co[p];
      }
      // Candidate k + j takes uniform k + 2j + 1; move them to u[k + j].
      for (int j = 0; j < fresh; ++j) u[k + j] = u[k + 2 * j + 1];
    }
    const int total = k + fresh, before = written;
    int j = 0;
    if (wide_test) {
      for (double x; j < tested && written < n; ++j)
        if (wide.accept(z[j], u[j], &x)) r[written++] = T(x);
    } else {
      for (T x; j < tested && written < n; ++j)
        if (narrow.accept(z[j], u[j], &x)) r[written++] = x;
    }
    // Starved: the rest by inversion, and no candidate is carried.
    if (run.starved(j, written - before)) return gamma_by_inversion(stream, n - written, r + written, double(alpha));
    k = 0;
    if (tested < total) {
      u[0] = u[total - 1];
      z[0] = z[total - 1];
      k = 1;
    }
  }
  if (k) {
    carried[0] = u[0];
    carried[1] = z[0];
  }
  return status;
}

// Shapes in [0.6, 1): rejection from the Weibull density.
template <class T>
int weibull_shape(QstStreamState *stream, int n, T *r, T alpha) {
  const T c = T(1) / alpha;
  const T lnAlpha = vm1<T>(Fn::Ln, XEL_SLOT_HA, alpha);
  const T e = vm1<T>(Fn::Exp, XEL_SLOT_HA, (alpha / (T(1) - alpha)) * lnAlpha);
  const T dW = fma(-alpha, e, e);
  alignas(32) T u[2 * kBatch], x[kBatch];
  int status = 0;
  RejectionRun run;
  for (int written = 0; written < n;) {
    const int m = n - written < kBatch ? n - written : kBatch;
    status = uniform<T>(stream, 2 * m, u, 0, 1);
    if (status < 0) return status;
    vm<T>(Fn::Ln, 2 * m, u, u);
    for (int j = 0; j < m; ++j) x[j] = -u[2 * j];
    vm<T>(Fn::Ln, m, x, x);
    for (int j = 0; j < m; ++j) x[j] = c * x[j];
    vm<T>(Fn::Exp, m, x, x);
    const int before = written;
    for (int j = 0; j < m && written < n; ++j) {
      const T t = -((dW + u[2 * j]) + u[2 * j + 1]);
      if (x[j] <= t) r[written++] = x[j];
    }
    if (run.starved(m, written - before)) return gamma_by_inversion(stream, n - written, r + written, double(alpha));
  }
  return status;
}

// Shapes below 0.6: a power piece below (1 - alpha)^(1/alpha) and an
// exponential tail above, each class transformed with whole-array kernels.
// Only the power piece's X = u1^(1/alpha) can lie below the normal range
// (the tail's is at least (1 - alpha)^(1/alpha), above 0.2); with
// hold_logs such a variate is written as its exponent ln u1 / alpha.
template <class T>
int small_shape(QstStreamState *stream, int n, T *r, T alpha, bool hold_logs) {
  const T c = T(1) / alpha, w = T(1) - alpha;
  alignas(32) T u[2 * kBatch], xa[kBatch], la[kBatch], ya[kBatch], xb[kBatch], yb[kBatch], tb[kBatch];
  bool classB[kBatch];
  int status = 0;
  RejectionRun run;
  for (int written = 0; written < n;) {
    const int m = n - written < kBatch ? n - written : kBatch;
    status = uniform<T>(stream, 2 * m, u, 0, 1);
    if (status < 0) return unmapped_on_failure(status, written, r);
    int na = 0, nb = 0;
    for (int l = 0; l < m; ++l) {
      const T u1 = u[2 * l], u2 = u[2 * l + 1];
      classB[l] = !(u1 < w);
      if (!classB[l]) {
        xa[na] = u1;
        ya[na++] = u2;
      } else {
        xb[nb] = fma(-u1, c, c);
        yb[nb++] = u2;
      }
    }
    if (na) {
      vm<T>(Fn::Ln, na, ya, ya);
      vm<T>(Fn::Ln, na, xa, xa);
      for (int i = 0; i < na; ++i) xa[i] = c * xa[i];
      if (hold_logs) std::memcpy(la, xa, na * sizeof(T));
      vm<T>(Fn::Exp, na, xa, xa);
      for (int i = 0; i < na; ++i) ya[i] = ya[i] + xa[i];
    }
    if (nb) {
      vm<T>(Fn::Ln, nb, yb, yb);
      vm<T>(Fn::Ln, nb, xb, tb);
      for (int i = 0; i < nb; ++i) xb[i] = fma(-tb[i], alpha, w);
      vm<T>(Fn::Ln, nb, xb, xb);
      for (int i = 0; i < nb; ++i) xb[i] = c * xb[i];
      vm<T>(Fn::Exp, nb, xb, xb);
      for (int i = 0; i < nb; ++i) yb[i] = (xb[i] + tb[i]) + yb[i];
    }
    int ia = 0, ib = 0;
    const int before = written;
    for (int l = 0; l < m && written < n; ++l) {
      if (classB[l]) {
        const T x = xb[ib], y = yb[ib++];
        if (y <= 0) r[written++] = x;
      } else {
        const T x = xa[ia], y = ya[ia++];
        if (y <= 0) r[written++] = held_as_log(hold_logs, x) ? la[ia - 1] : x;
      }
    }
    if (run.starved(m, written - before))
      return unmapped_on_failure(
          gamma_by_inversion(stream, n - written, r + written, double(alpha), hold_logs), written, r);
  }
  return status;
}

template <class T>
int gamma(int method, QstStreamState *stream, int n, T *r, T alpha, T a, T beta) {
  // A shape that is not a number, or a negative one, has no method that
  // ever accepts a candidate: refused before anything is drawn.
  if (!(alpha >= 0)) return QST_RC_BAD_ARGUMENT;
  CallbackMode cb(sizeof(T) == 8 ? _qstdRngBetaErrorCallBack : _qstsRngBetaErrorCallBack);
  // Only the small shapes' variates fall below the normal range.  The
  // Weibull density's e^(ln(-ln u) / alpha) is at least 2^-89 (float 2^-40)
  // or, from a u of 1, 0 (exact for -ln u = 0); the large shapes'
  // d (1 + c z)^3 is 0 or at least 2^-318 in double, 1 + c z being 1 plus the
  // product of two doubles, and in float below the normal range only where
  // 1 + c z is within 2^-42 of 0 and the candidate's u is 0.
  const Scale s = scale_of(beta, true);
  int status;
  if (alpha > 1)
    status = large_shape(stream, n, r, alpha);
  else if (alpha == 1)
    status = exponential_entry<T>(stream, n, r);
  else if (alpha >= T(0.6))
    status = weibull_shape(stream, n, r, alpha);
  else
    status = small_shape(stream, n, r, alpha, s.lifts);
  if (status < 0) return status;
  const bool clamp = method & QST_METHOD_ACCURATE;
  map_with_logs(
      n, r, s, s.lifts, a, clamp, std::numeric_limits<T>::infinity(), [](T x) { return x < 0; },
      [&](int m, T *x) { affine(m, x, beta, a, clamp); });
  return status;
}

template <class T>
int gamma_entry(QstStreamState *stream, int n, T *r, T alpha) {
  if constexpr (sizeof(T) == 8)
    return _qstdRngGamma(0, stream, n, r, alpha, 0.0, 2.0);
  else
    return _qstsRngGamma(0, stream, n, r, alpha, 0.0f, 2.0f);
}

// Outputs of one batch: all that remain when their k values each fit in the
// buffer, else as many as fit.
int batch_outputs(int remaining, int k) {
  return (int64_t)k * remaining < 1024 ? remaining : 1024 / k;
}

template <class T>
int chi_square(QstStreamState *stream, int n, T *r, int v) {
  if (v < 0) return QST_RC_BAD_ARGUMENT;  // no distribution has negative degrees of freedom
  CallbackMode cb(sizeof(T) == 8 ? _qstdRngChiSquareErrorCallBack : _qstsRngRayleighErrorCallBack);
  alignas(32) T buffer[1024];
  int status = 0;
  if (v == 1 || v == 3) {
    for (int i = 0; i < n; ++i) r[i] = 0;
    const int k = v;
    for (int t = 0; t < n;) {
      const int u = batch_outputs(n - t, k);
      if constexpr (sizeof(T) == 8)
        status = _qstdRngGaussian(QST_GAUSSIAN_INVERSE, stream, k * u, buffer, 0.0, 1.0);
      else
        status = _qstsRngGaussian(QST_GAUSSIAN_INVERSE, stream, k * u, buffer, 0.0f, 1.0f);
      if (status < 0) return status;
      for (int j = 0; j < u; ++j)
        for (int i = 0; i < k; ++i) r[t + j] = fma(buffer[k * j + i], buffer[k * j + i], r[t + j]);
      t += u;
    }
    return status;
  }
  if (v > 16 || v % 2 != 0) return gamma_entry<T>(stream, n, r, T(v) * T(0.5));
  for (int i = 0; i < n; ++i) r[i] = 1;
  const int k = v / 2;
  for (int t = 0; t < n;) {
    const int u = batch_outputs(n - t, k);
    status = uniform<T>(stream, k * u, buffer, 0, 1);
    if (status < 0) return status;
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < u; ++j) r[t + j] = r[t + j] * buffer[k * j + i];
    t += u;
  }
  vm<T>(Fn::Ln, XEL_SLOT_EP, n, r, r);
  for (int i = 0; i < n; ++i) r[i] = T(-2) * r[i];
  return status;
}

}  // namespace
}  // namespace cvn::rng::dist

using namespace cvn::rng::dist;

CVN_EXPORT int _qstsRngGamma(int method, QstStreamState *stream, int n, float *r, float alpha, float a,
                             float beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return gamma(method, stream, n, r, alpha, a, beta);
}
CVN_EXPORT int _qstdRngGamma(int method, QstStreamState *stream, int n, double *r, double alpha, double a,
                             double beta) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return gamma(method, stream, n, r, alpha, a, beta);
}
CVN_EXPORT int _qstsRngChiSquare(int, QstStreamState *stream, int n, float *r, int v) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return chi_square(stream, n, r, v);
}
CVN_EXPORT int _qstdRngChiSquare(int, QstStreamState *stream, int n, double *r, int v) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return chi_square(stream, n, r, v);
}
