// ln|Gamma(x)|, double precision ("vdLGamma"): every element through one
// scalar routine in x87 extended arithmetic at 64-bit precision (the
// caller's control word comes back on every return), rounded once to
// double; one kernel per stride form in all three slots.
//
//   [0.875, 2.25)   polynomials about 1, the minimum x0 of Gamma and 2
//                   (exact zeros at 1 and 2);
//   [2.25, 4)       (x - 2) s prod (x^2 + p_i x + q_i), eleven quadratics;
//   [4, 512)        one product of eleven quadratics per binade, in the
//                   binade's variable t in [0, 1);
//   x >= 512        Stirling's series with two correction terms;
//   0 < x < 0.875   R(x + 1) - ln x;
//   -15 < x < 0     the upward recurrence into [1, 2), except in the
//                   windows around the 26 zeros of ln|Gamma| between -15 and
//                   -2, where a polynomial in x - zero keeps full relative
//                   accuracy; from -15 to -17 the product in double length;
//   x <= -17        the reflection formula with a series for
//                   ln(sin(pi f)/(pi f)), Stirling's series beyond -512.
#include "vecmath/kernel_frame.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

const DLGammaConstants &K = cvn_xel_kernel_dLGamma_constants;

ext X(const uint64_t (&slot)[2]) { return extendeds(slot)[0]; }

// c_0 + c_1 t + ... + c_(n-1) t^(n-1) as two interleaved Horner chains in
// t^2 (coefficients from the constant term up).
ext even_odd(const uint64_t (*c)[2], int n, ext t) {
  const Extendeds e = extendeds(&c[0][0]);
  const ext t2 = t * t;
  const int top_even = (n - 1) & ~1, top_odd = ((n - 2) | 1);
  ext even = e[top_even], odd = e[top_odd];
  for (int k = top_even - 2, j = top_odd - 2; k >= 0; k -= 2, j -= 2) {
    even = even * t2 + e[k];
    if (j >= 1) odd = odd * t2 + e[j];
  }
  return even + t * odd;
}

// s prod (v^2 + p_i v + q_i), v^2 formed once.
ext factored(const DLGammaFactored &f, ext v) {
  const ext v2 = v * v;
  ext p = X(f.scale);
  for (int i = 0; i < 11; ++i) p = p * (v2 + X(f.p[i]) * v + X(f.q[i]));
  return p;
}

// R(y), ln Gamma(y) on [0.875, 512).
ext R(ext y) {
  if (y < 0.875L) return 0;
  if (y < 1.25L) return even_odd(K.about_one, 18, y - 1);
  if (y < 1.75L) return even_odd(K.about_minimum, 18, y - X(K.minimum));
  if (y < 2.25L) return even_odd(K.about_two, 18, y - 2);
  if (y < 4.0L) return (y - 2) * factored(K.interval, y);
  const int d = (int)(ext_bits(y).sign_exponent & 0x7FFF) - 16383 - 2;
  const ext t = (y - (ext)from_bits(K.centre[d])) * (ext)from_bits(K.scale[d]);
  return factored(K.binade[d], t);
}

ext ln(ext v) { return ext_log(v); }

// Stirling's series: (x - 1/2) ln a - ... for a = |x| through the caller.
ext correction(ext x) { return (X(K.twelfth) + X(K.minus_360th) / (x * x)) / x; }

ext reflection_series(ext w) {
  const Extendeds s = extendeds(&K.reflection[0][0]);  // s1 .. s14
  ext p = s[13];
  for (int k = 12; k >= 0; --k) p = p * w + s[k];
  return p * w;
}

// The double-length product of (a_hi, a_lo) and (b_hi, b_lo): each split
// into a 31-bit head and the rest (the heads' product exact in 64 bits).
void mul2(const ext a[2], const ext b[2], ext p[2]) {
  const ext K33 = (ext)from_bits(0x4200000000200000);  // 2^33 + 1
  const ext ka = K33 * a[0], kb = K33 * b[0];
  const ext ha = (a[0] + ka) - ka, hb = (b[0] + kb) - kb;
  const ext ta = (a[0] - ha) + a[1], tb = (b[0] - hb) + b[1];
  p[0] = ha * hb;
  p[1] = ha * tb + ta * (hb + tb);
}

double rint_double(double x) {
  const uint64_t ax = bits_of(x) & 0x7FFFFFFFFFFFFFFF;
  if (ax >= 0x4330000000000000) return x;  // |x| >= 2^52, Inf, NaN
  const double shifter = from_bits(0x4330000000000000);
  const double r = ax < 0x3FE0000000000000 ? 0.0 : (simd::opaque(from_bits(ax)) + shifter) - shifter;
  return x < 0 ? -r : r;
}

ext upward(ext y) {
  ext P = 1;
  while (y < 1) {
    P = P * y;
    y = y + 1;
  }
  return R(y) - ln(P < 0 ? -P : P);
}

}  // namespace

ext cvn_xel_kernel_dLGamma_positive(ext y) { return R(y); }

int32_t cvn_xel_kernel_dLGamma_callout(const double *in, double *out) {
  const Extended64 precision;
  const double x = *in;
  const uint64_t bx = bits_of(x);
  const int e = (int)((bx >> 52) & 0x7FF);
  const uint32_t hx = (uint32_t)(bx >> 32) & 0x7FFFFFFF;
  if (e == 0x7FF) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if ((bx & 0x7FFFFFFFFFFFFFFF) == 0) {
    *out = 1.0 / simd::opaque(0.0);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  ext result;
  if (x > 0) {
    if (e > 0x7F5 || (e == 0x7F5 && bx > 0x7F5754D9278B51A7)) {
      const double big = simd::opaque(from_bits(0x7FEFFFFFFFFFFFFF));
      *out = big * big;
      return XEL_ERRSTATUS_OVERFLOW;
    }
    if (x == 1.0) {
      result = 0;
    } else if (e >= 0x408) {
      const ext xe = x;
      result = (xe - 0.5L) * ln(xe) - xe + X(K.ln_sqrt_2pi) + correction(xe);
    } else if (hx >= 0x3FEC0000) {
      result = R(x);
    } else {
      result = R((ext)x + 1) - ln(x);
    }
  } else {
    if (x == rint_double(x)) {
      *out = 1.0 / simd::opaque(0.0);
      return XEL_ERRSTATUS_DIVBYZERO;
    }
    if (hx < 0x40000000) {
      result = upward(x);
    } else if (hx < 0x402E0000) {
      // x in (-(n + 3), -(n + 2)): the windows of row n.
      const double shifter = from_bits(0x4338000000000000);
      const double d = x + 3.0;
      double m = (shifter - d) - shifter;  // the integer nearest -d
      if (-d > m) m = m + 1;
      const DLGammaWindows &row = K.windows[(int)m];
      bool inside = false;
      for (const DLGammaWindow &w : row.window) {
        if (from_bits(w.lo) < x && x < from_bits(w.hi)) {
          result = even_odd(w.c, 17, (ext)x - (ext)from_bits(w.centre));
          inside = true;
          break;
        }
      }
      if (!inside) result = upward(x);
    } else if (hx < 0x40310000) {
      // The recurrence with its product in double length.
      ext P[2] = {1, 0}, y = x;
      while (y < 1) {
        const ext Y[2] = {y, 0};
        ext p[2];
        mul2(Y, P, p);
        const ext s = p[0] + p[1];
        P[1] = p[1] - (s - p[0]);
        P[0] = s;
        y = y + 1;
      }
      result = R(y) - ln(P[0] < 0 ? -P[0] : P[0]);
    } else {
      const double shifter = from_bits(0x4338000000000000);
      const double a = -x;
      const double n = (shifter + a) - shifter;
      const ext f = (ext)a - (ext)n, w = f * f;
      const ext lf = ln(f < 0 ? -f : f);
      if (hx < 0x40800000) {
        result = -(ln(a) + R(a)) - lf - reflection_series(w);
      } else {
        const ext xe = x;
        const ext B = (xe - 0.5L) * ln(a) - xe - X(K.ln_sqrt_2pi) + correction(xe);
        result = B - lf - reflection_series(w);
      }
    }
  }
  *out = (double)result;
  return XEL_ERRSTATUS_NONE;
}

namespace {

struct LGammaPolicy : PerElement<double> {
  static constexpr const char *name = "vdLGamma";
  using V = simd::f64x2;
  using StridedV = simd::f64x2;
#if CVN_XEL_AVX2
  static constexpr int unit_block = 8;  // tail passes of 2
  static constexpr int strided_block = 8;
#else
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
#endif
  static int32_t callout(const double *x, double *y) { return cvn_xel_kernel_dLGamma_callout(x, y); }
};

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS(cvn_xel_kernel_dLGamma, , LGammaPolicy, XEL_SLOT_HA)
