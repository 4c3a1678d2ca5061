// Bessel function of the first kind of integer order, J_n(x), single and
// double precision ("vsJn", "vdJn"): one order for the whole call (nu,
// truncated toward zero), every element through the scalar routine, one
// kernel per stride form in all three slots, the same bits in both builds.
//
// With m = |n| and a = |x|, and J_-n(x) = J_n(-x) = (-1)^n J_n(x):
//   a below the order's zero bound   0;
//   a small against m                the power series;
//   a < m                            J_m/J_(m-1) by its continued fraction,
//                                    the downward recurrence to J0 (or J1)
//                                    and normalisation (single precision in
//                                    software double arithmetic);
//   a < 20m + 1000, or a < m^2/2     the forward recurrence from J0 and J1
//                                    (double precision in both routines);
//   beyond                           the Hankel asymptotic expansion.
// The recurrences take m - 1 steps, without a cap.  An order that does not
// fit 32 bits (NaN, +-Inf, |nu| >= 2^31) gives 0 below its zero bound and a
// quiet NaN with the domain status above it.
#include <bit>
#include <cmath>

#include "vecmath/kernel_frame.h"
#include "vecmath/scale.h"
#include "vecmath/special/bessel_sincos.h"
#include "vecmath/special/fma_soft.h"
#include "vecmath/special/soft_double.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

// The order: nu truncated toward zero to 32 bits; NaN, the infinities and
// every |nu| >= 2^31 are `wide` (they stand for n = -2^31).
Order order_of(double nu) {
  if (!__builtin_isless(std::fabs(nu), 2147483648.0)) return {INT32_MIN, 0x80000000u, true};
  const int32_t n = (int32_t)nu;
  return {n, n < 0 ? 0u - (uint32_t)n : (uint32_t)n, false};
}

// The zero bounds, by groups of 8 (single) and 32 (double) orders.
float sjn_zero_bound(uint32_t m) {
  const uint32_t i = m >> 3;
  if (i <= 320) return cvn_xel_kernel_sJn_zero_bound[i];
  return (float)(int32_t)(7 * i - 2240) + 2282.0f;
}
double djn_zero_bound(uint32_t m) {
  const uint32_t i = m >> 5;
  if (i <= 160) return cvn_xel_kernel_dJn_zero_bound[i];
  return (double)(int32_t)(28 * i - 4480) + 3819.0;
}

namespace {

double d_forward(uint32_t m, double ax);

// ---------------------------------------------------------------------------
// Single precision
// ---------------------------------------------------------------------------

float sj0(float a) {
  float r;
  sj0_scalar<Form::plain>(&a, &r);
  return r;
}
float sj1(float a) {
  float r;
  cvn_xel_kernel_sJ1_scalar(&a, &r);
  return r;
}

float s_series(uint32_t m, float ax) {
  const float h = 0.5f * ax;
  // P = h^m and F = m!: the first 8 floor(m/8) factors in four interleaved
  // partial products, the rest one by one.
  float p[4] = {1, 1, 1, 1}, f[4] = {1, 1, 1, 1};
  const uint32_t whole = m & ~7u;
  for (uint32_t k = 0; k < whole; ++k) {
    p[k & 3] *= h;
    f[k & 3] *= (float)(k + 1);
  }
  float P = (p[0] * p[2]) * (p[1] * p[3]), F = (f[0] * f[2]) * (f[1] * f[3]);
  for (uint32_t k = whole; k < m; ++k) {
    P *= h;
    F *= (float)(k + 1);
  }
  const float z = -(h * h);
  float S = 1, t = 1;
  uint32_t previous = bits_of(1.0f) & 0xFFFFFFC0;
  for (uint32_t k = 1; k <= 25; ++k) {
    t = t * z;
    const float d = (float)((m + k) * k);
    const float r = 1.0f / d;
    t = (t * r) * (2.0f - d * r);
    S = S + t;
    const uint32_t now = bits_of(S) & 0xFFFFFFC0;
    if (now == previous) break;
    previous = now;
  }
  return (S * P) / F;
}

// The backward recurrence in software double arithmetic; `zero` for the
// orders whose J0 test ends it early.  Near a = m the continued fraction
// converges slowly (J_3000(2999.4) was 13 % off after 24 steps), so it
// takes up to the double routine's 201, its terms scaled by 2^-600 as they
// grow; and the
// result is normalised by J1 where phi_1 is the larger, since near a zero
// of J0 the float J0 keeps few relative bits (J_150(146.87) was 80 ulps
// off).
float s_backward(uint32_t m, float ax, bool &zero) {
  const uint64_t X = cvn_xel_kernel_sJn_soft_ftod(ax);
  const uint64_t X2 = cvn_xel_kernel_sJn_soft_dmul(X, X);
  const uint64_t IX = cvn_xel_kernel_sJn_soft_ddiv(cvn_xel_kernel_sJn_soft_u32tod(1), X);
  // J_m/J_(m-1) = x/(2m - x^2/(2m + 2 - x^2/(2m + 4 - ...))).
  uint64_t P2 = 0, Q2 = cvn_xel_kernel_sJn_soft_u32tod(1);
  uint64_t P1 = X, Q1 = cvn_xel_kernel_sJn_soft_u64tod(2 * (uint64_t)m);
  uint64_t g = 0, previous = 0x3FF0000000000000;
  for (uint64_t j = 1; j <= 201; ++j) {
    const uint64_t t = cvn_xel_kernel_sJn_soft_u64tod(2 * (uint64_t)m + 2 * j);
    const uint64_t P = cvn_xel_kernel_sJn_soft_dsub(cvn_xel_kernel_sJn_soft_dmul(P1, t),
                                                    cvn_xel_kernel_sJn_soft_dmul(P2, X2));
    const uint64_t Q = cvn_xel_kernel_sJn_soft_dsub(cvn_xel_kernel_sJn_soft_dmul(Q1, t),
                                                    cvn_xel_kernel_sJn_soft_dmul(Q2, X2));
    g = cvn_xel_kernel_sJn_soft_ddiv(P, Q);
    P2 = P1;
    P1 = P;
    Q2 = Q1;
    Q1 = Q;
    const uint64_t big = (uint64_t)(1023 + 600) << 52;
    if ((P1 & 0x7FF0000000000000) > big || (Q1 & 0x7FF0000000000000) > big) {
      const uint64_t scale = 0x1A70000000000000;  // 2^-600
      P1 = cvn_xel_kernel_sJn_soft_dmul(P1, scale);
      P2 = cvn_xel_kernel_sJn_soft_dmul(P2, scale);
      Q1 = cvn_xel_kernel_sJn_soft_dmul(Q1, scale);
      Q2 = cvn_xel_kernel_sJn_soft_dmul(Q2, scale);
    }
    const bool same = (g & 0xFFFFFFFFFFFE0000) == (previous & 0xFFFFFFFFFFFE0000);
    previous = g;
    if (same) break;
  }
  const float j0 = sj0(ax);
  if (!(j0 <= from_bits32(0x3F7E353F))) {
    zero = true;
    return 0;
  }
  zero = false;
  // phi_m = 1, phi_(m-1) = 1/g; phi_(k-1) = phi_k (2k/x) - phi_(k+1).
  uint64_t above = cvn_xel_kernel_sJn_soft_u32tod(1);
  uint64_t phi = cvn_xel_kernel_sJn_soft_ddiv(above, g);
  for (uint32_t k = m - 1; k >= 1; --k) {
    const uint64_t next = cvn_xel_kernel_sJn_soft_dsub(
        cvn_xel_kernel_sJn_soft_dmul(cvn_xel_kernel_sJn_soft_dmul(phi, IX),
                                     cvn_xel_kernel_sJn_soft_u64tod(2 * (uint64_t)k)),
        above);
    above = phi;
    phi = next;
  }
  // phi = phi_0, above = phi_1.
  const uint64_t magnitude = 0x7FFFFFFFFFFFFFFF;
  if ((above & magnitude) > (phi & magnitude))
    return cvn_xel_kernel_sJn_soft_dtof(cvn_xel_kernel_sJn_soft_ddiv(cvn_xel_kernel_sJn_soft_ftod(sj1(ax)), above));
  return cvn_xel_kernel_sJn_soft_dtof(cvn_xel_kernel_sJn_soft_ddiv(cvn_xel_kernel_sJn_soft_ftod(j0), phi));
}

float s_asymptotic(uint32_t m, float ax) {
  float P, Q;
  // P settled when it repeats but for its last three bits.
  uint32_t previous = bits_of(1.0f) & 0xFFFFFFF8;
  hankel_pq<true>(m, ax, 25, P, Q, [&previous](float p) {
    const uint32_t now = bits_of(p) & 0xFFFFFFF8;
    const bool same = now == previous;
    previous = now;
    return same;
  });
  float sine[2], cosine[2];
  cvn_xel_kernel_sJn_phase_sincos(ax, (int32_t)(0u - (2 * m + 1)), sine, cosine);
  return std::sqrt(from_bits32(0x3F22F983) / ax) *
         ((cosine[0] + cosine[1]) * P + ((-sine[0]) - sine[1]) * Q);
}

// ---------------------------------------------------------------------------
// Double precision
// ---------------------------------------------------------------------------

double dj0(double a) {
  double r;
  cvn_xel_kernel_dJ0_scalar(&a, &r);
  return r;
}
double dj1(double a) {
  double r;
  cvn_xel_kernel_dJ1_scalar(&a, &r);
  return r;
}

double d_series(uint32_t m, double ax) {
  const double h = ax * 0.5;
  const double z = -(h * h);
  double prefactor = 1, P = 1, F = 1;
  int scale = 0;  // prefactor 2^scale for m >= 171
  if (m <= 170) {
    // Two lanes of four factors per group of eight, then pairs, then one.
    double p[2] = {1, 1}, f[2] = {1, 1};
    uint32_t k = 0;
    for (; k + 8 <= m; k += 8)
      for (uint32_t i = 0; i < 8; ++i) {
        p[i >> 2] *= h;
        f[i >> 2] *= (double)(k + i + 1);
      }
    P = p[0] * p[1];
    F = f[0] * f[1];
    for (; k + 2 <= m; k += 2) {
      P *= h * h;
      F *= (double)(k + 1) * (double)(k + 2);
    }
    if (k < m) {
      P *= h;
      F *= (double)(k + 1);
    }
  } else {
    // The running product of h/k, kept in range by powers of two.
    for (uint32_t k = 1; k <= m; ++k) {
      prefactor *= h / (double)k;
      if (prefactor < 0x1p-500) {
        prefactor *= 0x1p500;
        scale -= 500;
      }
    }
  }
  double t = z / (double)(m + 1);
  double S = 1 + t;
  if (S != 1) {
    for (uint32_t k = 2; k <= 1001; ++k) {
      t = (t * z) / (double)((m + k) * k);
      const double next = S + t;
      if (next == S) break;
      S = next;
    }
  }
  if (m <= 170) return (P * S) / F;
  // One rounding at the end, also in the subnormal range.
  return times_two_to(prefactor * S, scale);
}

double d_backward(uint32_t m, double ax) {
  const double mx2 = -(ax * ax);
  double P2 = 0, Q2 = 1, P1 = ax, Q1 = 2.0 * m;
  double t = 2.0 * m, g = 0, previous = 1.0;
  for (int j = 1; j <= 201; ++j) {
    t += 2.0;
    const double P = P1 * t + P2 * mx2, Q = Q1 * t + Q2 * mx2;
    g = P / Q;
    P2 = P1;
    P1 = P;
    Q2 = Q1;
    Q1 = Q;
    // Near a = m the fraction takes its 201 steps, and P and Q grow by
    // about 2m + 2j a step, past the largest double for m of some hundreds:
    // both pairs scaled by a power of two, which leaves every quotient's
    // bits as they are.
    if (std::fabs(Q1) > 0x1p600 || std::fabs(P1) > 0x1p600) {
      P1 *= 0x1p-600;
      P2 *= 0x1p-600;
      Q1 *= 0x1p-600;
      Q2 *= 0x1p-600;
    }
    const bool same = g == previous;
    previous = g;
    if (same) break;
  }
  // phi_k ~ J_k/J_m grows toward k = 0 and can pass the largest double
  // near the zero bound (J_m just above the smallest subnormal): the three
  // values in use are then scaled by 2^-600 together, the scale undone
  // once at the end, so that no infinity meets another in a difference.
  const double c = 1.0 / ax;
  double above = 1.0, phi = 1.0 / g;  // phi_m, phi_(m-1)
  double lower = (2.0 * (m - 1) * phi - ax) * c;  // phi_(m-2)
  int scale = 0;
  for (uint32_t k = m - 2; k >= 1; --k) {
    above = phi;
    phi = lower;
    lower = (2.0 * k * phi - ax * above) * c;
    if (std::fabs(lower) > 0x1p600) {
      above *= 0x1p-600;
      phi *= 0x1p-600;
      lower *= 0x1p-600;
      scale += 600;
    }
  }
  // phi = phi_1, lower = phi_0.
  const double r = std::fabs(phi) > std::fabs(lower) ? dj1(ax) / phi : dj0(ax) / lower;
  return scale ? times_two_to(r, -scale) : r;
}

double d_forward(uint32_t m, double ax) {
  double below = dj0(ax), J = dj1(ax), twice = 2.0;
  for (uint32_t k = 1; k < m; ++k) {
    const double next = (twice / ax) * J - below;
    below = J;
    J = next;
    twice += 2.0;
  }
  return J;
}

}  // namespace

double hankel_asymptotic(uint32_t m, double a, int cap, bool second_kind) {
  double P, Q, s, c, previous = 1.0;
  // P settled when it repeats exactly.
  hankel_pq<true>(m, a, cap, P, Q, [&previous](double p) {
    const bool same = p == previous;
    previous = p;
    return same;
  });
  bessel_sincos<Form::plain>(a, (int32_t)(0u - (2 * m + 1)), &s, &c);
  return std::sqrt(from_bits(0x3FE45F306DC9C883) / a) * (second_kind ? Q * c + P * s : P * c - Q * s);
}

int32_t cvn_xel_kernel_sJn_callout(const float *in, const float *nu, float *out) {
  const float x = *in;
  const Order n = order_of(*nu);
  const bool flip = (n.m & 1) && ((bits_of(x) ^ bits_of(*nu)) >> 31);
  if (n.n == 0 && !n.wide) return sj0_scalar<Form::plain>(in, out);
  const uint32_t bx = bits_of(x) & 0x7FFFFFFF;
  const float ax = from_bits32(bx);
  if (bx == 0 || bx == 0x7F800000) {
    *out = flipped(0.0f, flip);
    return XEL_ERRSTATUS_NONE;
  }
  if (bx > 0x7F800000) {
    *out = x;
    return XEL_ERRSTATUS_NONE;
  }
  if (n.m == 1) {
    *out = flipped(sj1(ax), flip);
    return XEL_ERRSTATUS_NONE;
  }
  if (ax < sjn_zero_bound(n.m)) {
    *out = flipped(0.0f, flip);
    return XEL_ERRSTATUS_NONE;
  }
  if (n.wide) {
    *out = invalid<float>();
    return XEL_ERRSTATUS_DOMAIN;
  }
  const uint32_t m = n.m;
  float r;
  // The series' terms reach about e^(2h^2/(m+1)) times its sum; the
  // downward recurrence, in software double from J0 and J1 good to about
  // half a float ulp, takes over from h^2 = m + 1.
  const float h = 0.5f * ax;
  if (m <= 32 && ax <= from_bits32(0x3F19999A) * (float)m && h * h < (float)(m + 1)) {
    r = s_series(m, ax);
  } else if (ax < (float)m) {
    bool zero;
    r = s_backward(m, ax, zero);
  } else if (ax < (float)(20 * (uint64_t)m + 1000) || !hankel_converges(m, ax)) {
    // In double from the double J0 and J1: in float the recurrence erred by
    // about 1.2 m ulps of the envelope just above x = m.
    r = (float)d_forward(m, ax);
  } else {
    r = s_asymptotic(m, ax);
  }
  *out = flipped(r, flip);
  return XEL_ERRSTATUS_NONE;
}

int32_t cvn_xel_kernel_dJn_callout(const double *in, const double *nu, double *out) {
  const double x = *in;
  const Order n = order_of(*nu);
  const uint64_t bx = bits_of(x) & 0x7FFFFFFFFFFFFFFF;
  const bool flip = (n.m & 1) && ((bits_of(x) ^ bits_of(*nu)) >> 63);
  if (bx > 0x7FF0000000000000) {
    *out = x;
    return XEL_ERRSTATUS_NONE;
  }
  if (bx == 0x7FF0000000000000) {
    *out = flipped(0.0, flip);
    return XEL_ERRSTATUS_NONE;
  }
  if (n.n == 0 && !n.wide) return cvn_xel_kernel_dJ0_scalar(in, out);
  if (bx == 0) {
    *out = flipped(0.0, flip);
    return XEL_ERRSTATUS_NONE;
  }
  const double ax = from_bits(bx), sign = flip ? -1.0 : 1.0;
  if (n.m == 1) {
    *out = dj1(ax) * sign;
    return XEL_ERRSTATUS_NONE;
  }
  if (ax < djn_zero_bound(n.m)) {
    *out = 0.0;
    return XEL_ERRSTATUS_NONE;
  }
  if (n.wide) {
    *out = invalid<double>();
    return XEL_ERRSTATUS_DOMAIN;
  }
  const uint32_t m = n.m;
  const double dm = (double)m;
  double r;
  // The series alternates, its terms up to about e^(2h^2/(m+1)) times the
  // sum: it serves while h^2 < 4(m + 1), where that stays below the error
  // the downward recurrence carries from J0 and J1 (some 2,500 ulps beyond
  // x = 25).  Orders up to 100 keep the whole zone below 0.4 m.
  const double h = ax * 0.5;
  if (m <= 1753 && ax < from_bits(0x3FD999999999999A) * dm && h * h < 4.0 * (dm + 1.0)) {
    r = d_series(m, ax);
  } else if (ax < dm) {
    r = d_backward(m, ax);
  } else if (ax < dm * 20.0 + 1000.0 || !hankel_converges(m, ax)) {
    r = d_forward(m, ax);
  } else {
    r = hankel_asymptotic(m, ax, 1001, false);
  }
  *out = r * sign;
  return XEL_ERRSTATUS_NONE;
}

namespace {

constexpr const char *kJns = "vsJn", *kJnd = "vdJn";
using SJn = OrderPolicy<float, cvn_xel_kernel_sJn_callout, &kJns>;
using DJn = OrderPolicy<double, cvn_xel_kernel_dJn_callout, &kJnd>;

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS_ORDER(cvn_xel_kernel_sJn, , SJn, SJn, XEL_SLOT_HA)
CVN_XEL_KERNELS_ORDER(cvn_xel_kernel_dJn, , DJn, DJn, XEL_SLOT_HA)
