// ln|Gamma(x)|, single precision ("vsLGamma"): every element through one
// scalar routine in x87 extended arithmetic, at the caller's x87 precision
// and rounding, rounded once to float.  The three slots give the same bits.
//
//   1 <= y < 8192   R(y): polynomials on [1, 1.25), [1.25, 1.5) (about the
//                   minimum of Gamma), [1.5, 1.75), [1.75, 2), (y - 2) Q(y) on
//                   (2, 4), and one degree-10 polynomial per binade from 4;
//   0 < x < 1       R(x + 1) - ln x;
//   x >= 8192       Stirling's formula without correction terms;
//   -9 < x < 0      the upward recurrence Gamma(y + 1) = y Gamma(y) into
//                   [1, 2), except in the windows around the four zeros of
//                   ln|Gamma| in (-4, -2), where a cubic in x - zero avoids
//                   the cancelling difference;
//   x <= -9         the reflection formula, ln(sin(pi f)/(pi f)) by a series
//                   in f^2.
// The logarithms are the double-precision scalar_log of the rounded value.
#include "vecmath/kernel_frame.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

const SLGammaConstants &K = cvn_xel_kernel_sLGamma_constants;

// c[0] + c[1] v + ... + c[n-1] v^(n-1) as two Horner chains in v^2.
template <size_t N>
ext even_odd(const uint64_t (&c)[N], ext v) {
  const double *d = doubles(c);
  const ext v2 = v * v;
  ext even = d[(N - 1) & ~size_t(1)], odd = d[(N - 2) | 1];
  for (int k = (int)((N - 1) & ~size_t(1)) - 2; k >= 0; k -= 2) even = even * v2 + d[k];
  for (int k = (int)((N - 2) | 1) - 2; k >= 1; k -= 2) odd = odd * v2 + d[k];
  return even + v * odd;
}

ext ln(ext v) { return scalar_log((double)v); }

// R(y), ln Gamma(y) for 1 <= y < 8192.
ext R(ext y) {
  if (y < 1.25L) return even_odd(K.interval[0], y);
  if (y < 1.5L) return even_odd(K.interval[1], y - (ext)from_bits(K.minimum));
  if (y < 1.75L) return even_odd(K.interval[2], y);
  if (y < 2.0L) return even_odd(K.interval[3], y);
  if (y == 2.0L) return 0;
  if (y < 4.0L) return (y - (ext)2.0L) * even_odd(K.q, y);
  // Binade k = [2^(k+2), 2^(k+3)): t = (y - 2^(k+2)) 2^-(k+2) in [0, 1).
  const int k = (int)(ext_bits(y).sign_exponent & 0x7FFF) - 16383 - 2;
  const ext t = (y - (ext)from_bits32(K.centre[k])) * (ext)from_bits32(K.scale[k]);
  return even_odd(K.binade[k], t);
}

// x rounded to the nearest integer, ties to even, sign kept.
float rint_float(float x) {
  const uint32_t ax = bits_of(x) & 0x7FFFFFFF;
  if (ax >= 0x4B000000) return x;  // |x| >= 2^23, Inf, NaN
  const float shifter = from_bits32(0x4B000000);
  const float r = (ax < 0x3F000000) ? 0.0f : (simd::opaque(x < 0 ? -x : x) + shifter) - shifter;
  return x < 0 ? -r : r;
}

// The recurrence from x in (-9, 1): P = x (x + 1) ... into [1, 2).
ext upward(ext y) {
  ext P = 1;
  while (y < 1) {
    P = P * y;
    y = y + 1;
  }
  return R(y) - ln(P < 0 ? -P : P);
}

ext reflection_series(ext w) {
  const double *s = doubles(K.reflection);  // s1 .. s8
  ext p = s[7];
  for (int k = 6; k >= 0; --k) p = p * w + s[k];
  return p * w;
}

}  // namespace

int32_t cvn_xel_kernel_sLGamma_HA_callout(const float *in, float *out) {
  const float x = *in;
  const uint32_t ax = bits_of(x) & 0x7FFFFFFF;
  if ((ax & 0x7F800000) == 0x7F800000) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (ax == 0) {
    *out = 1.0f / simd::opaque(0.0f);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  ext result;
  if (x < 0) {
    if (x == rint_float(x)) {
      *out = 1.0f / simd::opaque(0.0f);
      return XEL_ERRSTATUS_DIVBYZERO;
    }
    if (ax < 0x40000000) {
      result = upward(x);
    } else if (ax < 0x40800000) {
      // (-4, -2]: the interval's two windows around the zeros of ln|Gamma|.
      const float shifter = from_bits32(0x4B400000);
      const float u = ((simd::opaque(-2.5f - x) + shifter) - shifter);
      const int p = (int)u & 1;
      const double xd = x;
      result = 0;
      bool inside = false;
      for (const SLGammaWindow &w : K.windows[p]) {
        if (from_bits(w.lo) < xd && xd < from_bits(w.hi)) {
          const ext t = (ext)x - (ext)from_bits(w.c);
          const double *c = doubles(w.cubic);  // a, b, d1, d0
          result = ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
          inside = true;
          break;
        }
      }
      if (!inside) result = upward(x);
    } else if (ax < 0x41100000) {
      result = upward(x);
    } else {
      // ln|Gamma(-a)| = -ln a - ln Gamma(a) - ln|sin(pi f)/(pi f)| - ln|f|.
      const float shifter = from_bits32(0x4B400000);
      const float a = -x;
      const float n = (shifter - x) - shifter;
      const ext f = (ext)a - (ext)n;
      const ext w = f * f;
      const ext lf = ln(f < 0 ? -f : f);
      if (ax < 0x46000000) {
        result = -ln(a) - R(a) - reflection_series(w) - lf;
      } else {
        result = ((ext)x - 0.5L) * ln(a) - (ext)x - extendeds(&K.ln_sqrt_2pi[0])[0] -
                 reflection_series(w) - lf;
      }
    }
  } else {
    if (ax >= 0x7C44AF8E) {
      const double big = simd::opaque(from_bits(0x7F7FFFFF7F7FFFFF));
      *out = (float)(big * big);
      return XEL_ERRSTATUS_OVERFLOW;
    }
    if (x == 1.0f) {
      result = 0;
    } else if (ax >= 0x46000000) {
      result = ((ext)x - 0.5L) * ln(x) - (ext)x + extendeds(&K.ln_sqrt_2pi[0])[0];
    } else if (ax >= 0x3F800000) {
      result = R(x);
    } else {
      result = R((ext)x + 1.0L) - ln(x);
    }
  }
  *out = (float)result;
  return XEL_ERRSTATUS_NONE;
}

namespace {

#if CVN_XEL_AVX2
struct LGammaPolicy : PerElement<float> {
  static constexpr const char *name = "vsLGamma";
  static constexpr int unit_block = 32;  // tail passes of 8
  using StridedV = simd::f32x4;
  static constexpr int strided_block = 4;
  static int32_t callout(const float *x, float *y) { return cvn_xel_kernel_sLGamma_HA_callout(x, y); }
};
using LGammaLA = LGammaPolicy;
using LGammaHA = LGammaPolicy;
using LGammaEP = LGammaPolicy;
#else
struct LGammaCompat : PerElement<float> {
  static constexpr const char *name = "vsLGamma";
  using V = simd::f32x4;
  using StridedV = simd::f32x4;
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  static int32_t callout(const float *x, float *y) { return cvn_xel_kernel_sLGamma_HA_callout(x, y); }
};
#endif

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sLGamma, LGammaLA, LGammaHA, LGammaEP, LGammaCompat)
