// Gamma(x), single precision ("vsTGamma"): every element through one scalar
// routine in double precision (fused where the build has it), rounded once
// to float.  One kernel per stride form serves all three slots.
//
//   |x| >= 2       Gamma(A) = (A - 1) ... (A - r) G_m(t): A = fl + t, and
//                  G_m a product of six quadratics approximating
//                  Gamma(base_m + t) on [0, 1), base 2, 8, 16, ..., 40 (the
//                  last row scaled by c ~ 2^-150.34, so that it stays
//                  finite); at most 7 factors;
//   |x| < 2        a degree-7 polynomial of Gamma on [1, 2) at y = |x| + 1
//                  or |x|, divided by x below 1;
//   x < 0          the reflection Gamma(x) = -pi/(|x| sin(pi|x|) Gamma(|x|))
//                  with sin(pi f)/pi = S(f) in product form.
#include "vecmath/kernel_frame.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

const STGammaConstants &K = cvn_xel_kernel_sTGamma_constants;

// +-v v in float for v = 2^100 or 2^-100, with the overflow or underflow
// flag: the signed infinity or zero by the sign of `negative`.
float out_of_range(uint32_t v, bool negative) {
  const float big = simd::opaque(from_bits32(v));
  return (negative ? -big : big) * big;
}

double sine_over_pi(double f) {
  using simd::mul_add;
  const double *p = doubles(K.sine);  // a, b, p1, q1, p2, q2, p3, q3
  const double af = f < 0 ? -f : f, w = f * f;
  const double product = (mul_add(p[0], w, p[1])) * (mul_add(w + p[2], w, p[3])) *
                         (mul_add(w + p[4], w, p[5])) * (mul_add(w + p[6], w, p[7]));
  return af * mul_add(w, product, 1.0);
}

}  // namespace

int32_t cvn_xel_kernel_sTGamma_callout(const float *in, float *out) {
  using simd::mul_add;
  const float x = *in;
  const uint32_t bx = bits_of(x);
  const int ex = (int)((bx >> 23) & 0xFF);
  const int32_t ax = (int32_t)(bx & 0x7FFFFFFF);
  const bool negative = (bx >> 31) != 0;
  if (ex == 0xFF) {
    if (bx == 0xFF800000) {
      *out = -simd::opaque(0.0f) / 0.0f;
      return XEL_ERRSTATUS_DOMAIN;
    }
    *out = x + x;
    return XEL_ERRSTATUS_NONE;
  }
  if (ax == 0) {
    *out = (negative ? -1.0f : 1.0f) / simd::opaque(0.0f);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (ax <= 0x00200000) {
    *out = out_of_range(0x71800000, negative);
    return XEL_ERRSTATUS_OVERFLOW;
  }
  // A = |x|; n its nearest integer, fl = floor(A) and its parity.
  const float A = from_bits32((uint32_t)ax);
  const float shifter = from_bits32(0x4B000000);
  const float u = simd::opaque(shifter + A);
  const float n = u - shifter;
  const bool below = n > A;
  const float fl = below ? n - 1.0f : n;
  const uint32_t parity = (bits_of(u) + (below ? 1 : 0)) & 1;  // of fl
  if (negative) {
    if (ex >= 150 || A == fl) {
      *out = simd::opaque(0.0f) / 0.0f;
      return XEL_ERRSTATUS_DOMAIN;
    }
    if (x < -43.0f) {
      *out = out_of_range(0x0D800000, parity == 0);
      return XEL_ERRSTATUS_UNDERFLOW;
    }
  } else if ((double)x >= from_bits(K.overflow)) {
    *out = out_of_range(0x71800000, false);
    return XEL_ERRSTATUS_OVERFLOW;
  }
  const double S = negative ? sine_over_pi((double)(A - n)) : 0.0;
  const double X = A;
  double result;
  if (A < 2.0f) {
    const double y = A < 1.0f ? X + 1.0 : X;
    const int row = y >= 1.75 ? 3 : y >= 1.5 ? 2 : y >= 1.25 ? 1 : 0;
    const double *c = doubles(K.unit_interval[row]);
    const double t = row == 1 ? y - (1.0 + from_bits(K.minimum_offset)) : y - 1.0;
    double G = c[7];
    for (int k = 6; k >= 0; --k) G = mul_add(G, t, c[k]);
    if (ex == 0) G = c[0];
    if (!negative)
      result = A < 1.0f ? G / X : G;
    else
      result = A < 1.0f ? -1.0 / (S * G) : 1.0 / ((S * X) * G);
  } else {
    const double t = (double)(A - fl);
    const int ifl = (int)fl;
    const int m = ifl >> 3, r = ifl < 8 ? ifl - 2 : ifl & 7;
    const double *row = doubles(K.rows[m]);  // a0..a5, b0..b5, s
    const double t2 = t * t;
    double G = row[12];
    for (int i = 0; i < 6; ++i) G = G * (mul_add(row[i], t, t2) + row[6 + i]);
    double P = 1.0;
    for (int j = 1; j <= r; ++j) P = P * (double)(A - (float)j);
    if (!negative) {
      result = G * P;
    } else {
      const double D = ((X * S) * G) * P;
      result = 1.0 / D;
      if (x < -40.0f) result = result * from_bits(K.row5_factor);
      if (parity == 0) result = -result;
    }
  }
  *out = (float)result;
  return XEL_ERRSTATUS_NONE;
}

namespace {

struct TGammaPolicy : PerElement<float> {
  static constexpr const char *name = "vsTGamma";
#if CVN_XEL_AVX2
  static constexpr int unit_block = 16;  // tail passes of 8
#else
  using V = simd::f32x4;
  static constexpr int unit_block = 4;
#endif
  using StridedV = simd::f32x4;
  static constexpr int strided_block = 4;
  static int32_t callout(const float *x, float *y) { return cvn_xel_kernel_sTGamma_callout(x, y); }
};

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS(cvn_xel_kernel_sTGamma, , TGammaPolicy, XEL_SLOT_HA)
