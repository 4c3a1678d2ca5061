// Gamma(x), double precision ("vdTGamma"): every element through the scalar
// routine in x87 extended arithmetic at 64-bit precision (the caller's
// control word comes back on every return), rounded once to double.  HA has
// its own kernels, LA and EP share a second pair over the same routine, so
// the three slots give the same bits.
//
//   |x| >= 2     Gamma(A) = (A - 1) ... (A - r) G_m(t), A = fl + t, G_m a
//                product of eleven quadratics approximating
//                Gamma(base_m + t) on [0, 1), base 2, 16, 32, ..., 176 (the
//                last row scaled by c ~ 2^-1042.458); at most 15 factors;
//   |x| < 2      a degree-15 polynomial of Gamma on [1, 2) at |x| + 1 or |x|,
//                divided by x below 1;
//   x < 0        the reflection Gamma(x) = -pi/(|x| sin(pi|x|) Gamma(|x|)),
//                sin(pi f)/pi by its series in f^2.
#include "vecmath/kernel_frame.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

const DTGammaConstants &K = cvn_xel_kernel_dTGamma_constants;

ext X(const uint64_t (&slot)[2]) { return extendeds(slot)[0]; }

double out_of_range(uint64_t v, bool negative) {
  const double big = simd::opaque(from_bits(v));
  return (negative ? -big : big) * big;
}

int32_t tgamma(const double *in, double *out) {
  const Extended64 precision;
  const double x = *in;
  const uint64_t bx = bits_of(x);
  const int e = (int)((bx >> 52) & 0x7FF);
  const uint32_t hx = (uint32_t)(bx >> 32) & 0x7FFFFFFF, lx = (uint32_t)bx;
  const bool negative = bx >> 63;
  if (e == 0x7FF) {
    if (bx == 0xFFF0000000000000) {
      *out = -simd::opaque(0.0) / 0.0;
      return XEL_ERRSTATUS_DOMAIN;
    }
    *out = x + x;
    return XEL_ERRSTATUS_NONE;
  }
  if ((bx & 0x7FFFFFFFFFFFFFFF) == 0) {
    *out = (negative ? -1.0 : 1.0) / simd::opaque(0.0);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (hx < 0x00040000 || (hx == 0x00040000 && lx == 0)) {
    *out = out_of_range(0x7E70000000000000, negative);
    return XEL_ERRSTATUS_OVERFLOW;
  }
  // A = |x|; n its nearest integer, fl = floor(A) and its parity.
  const double A = from_bits(bx & 0x7FFFFFFFFFFFFFFF);
  const double shifter = from_bits(0x4330000000000000);
  const double u = simd::opaque(shifter + A);
  const double n = u - shifter;
  const bool below = n > A;
  const double fl = below ? n - 1.0 : n;
  const uint64_t parity = (bits_of(u) + (below ? 1 : 0)) & 1;
  if (negative) {
    if (e >= 0x433 || A == fl) {
      *out = simd::opaque(0.0) / 0.0;
      return XEL_ERRSTATUS_DOMAIN;
    }
    if (x < -185.0) {
      *out = out_of_range(0x0170000000000000, parity == 0);
      return XEL_ERRSTATUS_NONE;
    }
  } else if (x >= from_bits(K.overflow)) {
    *out = out_of_range(0x7E70000000000000, false);
    return XEL_ERRSTATUS_OVERFLOW;
  }
  ext S = 0;
  if (negative) {
    // sin(pi f)/pi = |f| + |f| w (c1 + c2 w + ...), w = f^2.
    const ext f = A - n, af = f < 0 ? -f : f, w = f * f;
    const Extendeds c = extendeds(&K.sine[0][0]);
    ext p = c[9];
    for (int k = 8; k >= 0; --k) p = p * w + c[k];
    S = af + af * w * p;
  }
  const ext Ae = A;
  ext result;
  if (A < 2.0) {
    const ext y = A < 1.0 ? Ae + 1 : Ae;
    const int row = y >= 1.5L ? 2 : y >= 1.25L ? 1 : 0;
    const ext t = row == 1 ? y - X(K.minimum) : y - 1;
    const Extendeds c = extendeds(&K.unit_interval[row][0][0]);  // c0 .. c15
    ext G = c[15];
    for (int k = 14; k >= 0; --k) G = G * t + c[k];
    if (e == 0) G = c[0];
    if (!negative)
      result = A < 1.0 ? G / Ae : G;
    else
      result = A < 1.0 ? -1 / (S * G) : 1 / ((S * Ae) * G);
  } else {
    const double t = A - fl;
    const int ifl = (int)fl;
    const int m = ifl >> 4, r = ifl < 16 ? ifl - 2 : ifl & 15;
    const DTGammaRow &row = K.rows[m];
    const ext te = t, t2 = te * te;
    ext G = X(row.scale);
    for (int i = 0; i < 11; ++i) G = G * (t2 + X(row.p[i]) * te + X(row.q[i]));
    ext P = 1;
    for (int j = 1; j <= r; ++j) P = P * (ext)(A - (double)j);
    if (!negative) {
      result = G * P;
    } else {
      const ext D = ((S * Ae) * G) * P;
      result = 1 / D;
      if (x < -176.0) result = result * X(K.row11_factor);
      if (parity == 0) result = -result;
    }
  }
  *out = (double)result;
  return XEL_ERRSTATUS_NONE;
}

}  // namespace

int32_t cvn_xel_kernel_dTGamma_HA_callout(const double *in, double *out) { return tgamma(in, out); }

namespace {

struct TGammaPolicy : PerElement<double> {
  static constexpr const char *name = "vdTGamma";
#if CVN_XEL_AVX2
  static constexpr int unit_block = 16;  // tail passes of 4
  static constexpr int strided_block = 16;
#else
  using V = simd::f64x2;
  using StridedV = simd::f64x2;
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
#endif
  static int32_t callout(const double *x, double *y) { return cvn_xel_kernel_dTGamma_HA_callout(x, y); }
};
using TGammaHA = TGammaPolicy;
using TGammaLAEP = TGammaPolicy;
using TGammaCompat = TGammaPolicy;

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS_LAEP_HA(cvn_xel_kernel_dTGamma, TGammaLAEP, TGammaHA, TGammaCompat)
