// Bessel function of the second kind of integer order, Y_n(x), single and
// double precision ("vsYn", "vdYn"): one order for the whole call, every
// element through the scalar routine, one kernel per stride form in all
// three slots, the same bits in both builds.
//
// With m = |n| and Y_-n = (-1)^n Y_n (no rule for x < 0, where Y_n is +0):
//   x below the order's overflow bound   -Inf (with the overflow flag);
//   m < 6 and x <= 0.6 (single)          the power series;
//   otherwise up to 20m + 1000 (double), for every x when m < 80 or up to
//   5m + 5000 (single), and in both up to m^2/2
//                                        the forward recurrence from Y0 and
//                                        Y1 in double, stable for Y, stopped
//                                        at -Inf;
//   beyond                               the Hankel asymptotic expansion.
// An order that does not fit 32 bits gives -Inf below its bound and a quiet
// NaN with the domain status above it.
#include <bit>
#include <cmath>

#include "vecmath/kernel_frame.h"
#include "vecmath/special/bessel_sincos.h"
#include "vecmath/special/fma_soft.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

float syn_overflow_bound(uint32_t m) {
  const uint32_t i = m >> 3;
  if (i <= 320) return cvn_xel_kernel_sYn_overflow_bound[i];
  return (float)(int32_t)(7 * i - 2240) + 2278.0f;
}
double dyn_overflow_bound(uint32_t m) {
  const uint32_t i = m >> 5;
  if (i <= 160) return cvn_xel_kernel_dYn_overflow_bound[i];
  return (double)(int32_t)(28 * i - 4480) + 3808.0;
}

namespace {

double d_forward(uint32_t m, double x);

float sfma(float a, float b, float c) { return cvn_xel_kernel_sFmaSoft(a, b, c); }

// -big big: -Inf with the overflow flag.
float minus_infinity(uint32_t big) {
  const float b = simd::opaque(from_bits32(big));
  return -b * b;
}
double minus_infinity(uint64_t big) {
  const double b = simd::opaque(from_bits(big));
  return b * -b;
}

float sy1(float x) {
  float r;
  cvn_xel_kernel_sY1_scalar(&x, &r);
  return r;
}

}  // namespace

// ln x in single precision on the software fused multiply-add, for the
// series of Yn: x = 2^E y, y in [2/3, 4/3), ln 2 in two parts.
int32_t cvn_xel_kernel_sYn_logf(float x, float *result) {
  uint32_t b = bits_of(x);
  if ((b & 0x7FFFFFFF) == 0) {
    *result = -1.0f / simd::opaque(0.0f);
    return -1;
  }
  if (b >> 31) {
    *result = from_bits32(0xFFFFFFFF);
    return -2;
  }
  if (b >= 0x7F800000) {
    *result = x;
    return 0;
  }
  int correction = 0;
  if (b < 0x00800000) {
    b = bits_of(x * 8388608.0f);
    correction = -23;
  }
  const uint32_t shifted = b + 0xC0D55555;
  const float E = (float)(((int32_t)shifted >> 23) + correction);
  const float y = from_bits32((shifted & 0x7FFFFF) + 0x3F2AAAAB);
  const float f = y - 1.0f;
  const float *c = floats(cvn_xel_kernel_sYn_logf_coefficients);  // highest first
  float p = c[0];
  for (int i = 1; i < 9; ++i) p = sfma(p, f, c[i]);
  const float r = sfma(sfma(p, f, 0.0f), f, f);
  *result = sfma(E, from_bits32(0x3F317200), sfma(E, from_bits32(0x35BFBE8E), r));
  return 0;
}

namespace {

// m = 2 .. 5, 0 < x <= 0.6.
float s_series(uint32_t m, float x) {
  const float h = 0.5f * x, v = 2.0f / x;
  const float inv_pi = from_bits32(0x3EA2F983), two_over_pi = from_bits32(0x3F22F983);
  float A = 1.0f, B = inv_pi;
  for (uint32_t k = 0; k < m; ++k) {
    A = A * h;
    B = B * v;
  }
  float F = 1, G = 1, H = 0;
  for (uint32_t k = 1; k <= m; ++k) {
    F = F * (float)k;
    if (k < m) G = G * (float)k;
    H = H + 1.0f / (float)k;
  }
  const float z = -(h * h);
  float t = 1, J = 1, S = H;
  for (uint32_t k = 1; k <= 101; ++k) {
    const float q = 1.0f / (float)((m + k) * k);
    H = H + (float)(m + 2 * k) * q;
    t = t * (q * z);
    J = J + t;
    const float next = S + H * t;
    const bool same = next == S;
    S = next;
    if (same) break;
  }
  A = A / F;
  float L;
  cvn_xel_kernel_sYn_logf(x * from_bits32(0x3F63FA2E), &L);  // ln(x/2) + gamma
  const float first = ((two_over_pi * L) * J) * A - (inv_pi * S) * A;
  const float w = h * h;
  float phi = G, U = G;
  for (uint32_t k = 1; k < m; ++k) {
    phi = phi * w / (float)((m - k) * k);
    U = U + phi;
  }
  return first - B * U;
}

float s_asymptotic(uint32_t m, float x) {
  float P, Q;
  // P settled when it repeats rounded to about 14 bits.
  float previous = 1.0f;
  const float c768 = from_bits32(0x44400000);
  hankel_pq<false>(m, x, 101, P, Q, [&previous, c768](float p) {
    const float coarse = (p + c768 * p) - c768 * p;
    const bool same = coarse == previous;
    previous = coarse;
    return same;
  });
  float sine[2], cosine[2];
  cvn_xel_kernel_sJn_phase_sincos(x, (int32_t)(0u - (2 * m + 1)), sine, cosine);
  // P sin + Q cos in double-float arithmetic.
  const float e = sfma(sine[0], P, 0.0f), sine_low = sfma(sine[1], P, sfma(sine[0], P, -e));
  const float f = sfma(cosine[0], Q, 0.0f), cosine_low = sfma(cosine[1], Q, sfma(cosine[0], Q, -f));
  const bool f_larger = !(std::fabs(e) > std::fabs(f));
  const float big = f_larger ? f : e, small = f_larger ? e : f;
  const float g = sfma(small, 1.0f, big);
  const float g_err = sfma(small, 1.0f, -sfma(g, 1.0f, -big));
  return std::sqrt(from_bits32(0x3F22F983) / x) * (g + ((sine_low + cosine_low) + g_err));
}

double dy0(double x) {
  double r;
  cvn_xel_kernel_dY0_scalar(&x, &r);
  return r;
}
double dy1(double x) {
  double r;
  cvn_xel_kernel_dY1_scalar(&x, &r);
  return r;
}

double d_forward(uint32_t m, double x) {
  double below = dy0(x), Y = dy1(x), twice = 2.0;
  for (uint32_t k = 1; k < m; ++k) {
    if ((bits_of(Y) & 0x7FFFFFFFFFFFFFFF) >= 0x7FF0000000000000) return Y;
    const double next = (twice / x) * Y - below;
    below = Y;
    Y = next;
    twice += 2.0;
  }
  return Y;
}

}  // namespace

int32_t cvn_xel_kernel_sYn_callout(const float *in, const float *nu, float *out) {
  const float x = *in;
  const Order n = order_of(*nu);
  const uint32_t u = bits_of(x);
  if (u - 1 >= 0x7F7FFFFFu) {
    if ((u & 0x7FFFFFFF) > 0x7F800000)
      *out = x;
    else if ((u & 0x7FFFFFFF) == 0)
      *out = -1.0f / simd::opaque(0.0f);
    else if (u >> 31)
      *out = 0.0f;
    else
      *out = (n.n < 0 && (n.m & 1)) ? -0.0f : 0.0f;
    return XEL_ERRSTATUS_NONE;
  }
  if (n.n == 0 && !n.wide) return cvn_xel_kernel_sY0_scalar(in, out);
  const bool flip = n.n < 0 && (n.m & 1);
  if (n.m == 1) {
    *out = flipped(sy1(x), flip);
    return XEL_ERRSTATUS_NONE;
  }
  if (x < syn_overflow_bound(n.m)) {
    *out = flipped(minus_infinity(0x71800000u), flip);
    return XEL_ERRSTATUS_NONE;
  }
  if (n.wide) {
    *out = invalid<float>();
    return XEL_ERRSTATUS_DOMAIN;
  }
  const uint32_t m = n.m;
  float r;
  if (m < 6 && x <= from_bits32(0x3F19999A))
    r = s_series(m, x);
  else if (m < 80 || x < (float)(5 * (uint64_t)m + 5000) || !hankel_converges(m, x))
    // In double from the double Y0 and Y1, rounded once (to -Inf past the
    // largest float, with the overflow flag): in float the recurrence's
    // error grew with the order (74 ulps of the envelope at Y_200(205.8)).
    r = (float)d_forward(m, x);
  else
    r = s_asymptotic(m, x);
  *out = flipped(r, flip);
  return XEL_ERRSTATUS_NONE;
}

int32_t cvn_xel_kernel_dYn_callout(const double *in, const double *nu, double *out) {
  const double x = *in;
  const Order n = order_of(*nu);
  const uint64_t b = bits_of(x), ax = b & 0x7FFFFFFFFFFFFFFF;
  const bool negative_odd = n.n < 0 && (n.m & 1);
  if (ax > 0x7FF0000000000000) {
    *out = x;
    return XEL_ERRSTATUS_NONE;
  }
  if (ax == 0x7FF0000000000000) {
    *out = (b >> 63) ? 0.0 : (negative_odd ? -0.0 : 0.0);
    return XEL_ERRSTATUS_NONE;
  }
  if (ax == 0) {
    *out = -1.0 / simd::opaque(0.0);
    return XEL_ERRSTATUS_NONE;
  }
  if (b >> 63) {
    *out = 0.0;
    return XEL_ERRSTATUS_NONE;
  }
  if (n.n == 0 && !n.wide) {
    cvn_xel_kernel_dY0_scalar(in, out);
    return XEL_ERRSTATUS_NONE;
  }
  const bool flip = negative_odd;
  if (n.m == 1) {
    if (b == 1) {
      const double big = simd::opaque(from_bits(0x7E70000000000000));
      *out = flip ? big * big : -big * big;
      return XEL_ERRSTATUS_NONE;
    }
    *out = flipped(dy1(x), flip);
    return XEL_ERRSTATUS_NONE;
  }
  if (x < dyn_overflow_bound(n.m)) {
    *out = flipped(minus_infinity(uint64_t(0x7E70000000000000)), flip);
    return XEL_ERRSTATUS_NONE;
  }
  if (n.wide) {
    *out = invalid<double>();
    return XEL_ERRSTATUS_DOMAIN;
  }
  const uint32_t m = n.m;
  const double dm = (double)m;
  double r;
  if (x < dm * 20.0 + 1000.0 || !hankel_converges(m, x)) {
    r = d_forward(m, x);
  } else {
    r = hankel_asymptotic(m, x, 101, true);
  }
  *out = flipped(r, flip);
  return XEL_ERRSTATUS_NONE;
}

namespace {

constexpr const char *kYns = "vsYn", *kYnd = "vdYn";
using SYn = OrderPolicy<float, cvn_xel_kernel_sYn_callout, &kYns>;
using DYn = OrderPolicy<double, cvn_xel_kernel_dYn_callout, &kYnd>;

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS_ORDER(cvn_xel_kernel_sYn, , SYn, SYn, XEL_SLOT_HA)
CVN_XEL_KERNELS_ORDER(cvn_xel_kernel_dYn, , DYn, DYn, XEL_SLOT_HA)
