// The reduction shared by the arc sine and arc cosine over pi kernels:
//
//   y = (1 - |x|)/2,  z = min(x^2, y),  big: |x| >= 1/2
//   asin(|x|)/pi = |x| P(z)                  (small, z = x^2)
//   asin(|x|)/pi = 1/2 - s P(z)               (big, z = y, s = 2 sqrt(y))
// with P(z) ~ asin(sqrt z) / (pi sqrt z), its constant term near 1/pi: EP a
// fitted quadratic, LA 1/pi rounded + z Q(z), HA the short head hs of 1/pi
// (8 significant bits, so that its products are exact) + R(z), R = z Q(z) +
// k0 with a fitted k0.  The compatible build evaluates s P(z) and |x| P(z)
// of the HA polynomial in double, with the true square root.
#pragma once

#include "vecmath/invtrig/lanes.h"

namespace cvn::xel::invtrig {

struct ArcPiConstants {
  uint32_t half, one, two;
  uint32_t ep[3];    // e2, e1, e0
  uint32_t q[5];     // q5 .. q1
  uint32_t inv_pi;   // RN(1/pi)
  uint32_t c1, c2;   // the square-root corrections 0.25000003 and -0.09375003
  uint32_t split;    // 2y to 11 significant bits
  uint32_t hs;       // 1/pi to 8 significant bits
  uint32_t k0;       // the constant term of R
};
inline constexpr ArcPiConstants kArcPi = {
    0x3F000000, 0x3F800000, 0x40000000,
    {0x3CFA8B09, 0x3D567E9D, 0x3EA2FAD7},
    {0x3C5EA355, 0x3BF87E20, 0x3C6D978C, 0x3CC36C37, 0x3D594D1B},
    0x3EA2F983, 0x3E800001, 0xBDC00004, 0xFFFFE000, 0x3EA30000, 0xB84F93C2,
};

// The rare-case routine of both kernels: NaN and +-Inf give x/x (the NaN
// quieted, the default NaN), |x| > 1 the default NaN, both with a domain
// error; x = 1 and x = -1 give at_one and at_minus_one without a status.
inline int32_t arcpi_rare(float x, float *out, float at_one, float at_minus_one) {
  const uint32_t m = bits(x) & kMagnitude;
  if (m >= kInfinity) {
    *out = quotient_nan(x);
    return XEL_ERRSTATUS_DOMAIN;
  }
  if (m > kArcPi.one) {
    *out = zero_over_zero(x);
    return XEL_ERRSTATUS_DOMAIN;
  }
  *out = x > 0.0f ? at_one : at_minus_one;
  return XEL_ERRSTATUS_NONE;
}

// The lanes: t = |x|, y, z, big; NaNs are parked on 0.75 (and passed back
// by the kernels), the flagged lanes |x| >= 1 likewise.
template <class L>
struct ArcPiReduced {
  L t, y, z;
  typename L::I sign;
  typename L::M big, nan;
};
template <class L>
[[gnu::always_inline]] inline ArcPiReduced<L> arcpi_reduce(L x, typename L::M &rare) {
  ArcPiReduced<L> a;
  a.nan = is_nan(x);
  rare = magnitude_at_least(x, kArcPi.one) & ~a.nan;
  const L xs = parked(x, rare | a.nan, 0.75f);
  a.sign = sign_of(xs);
  a.t = magnitude(xs);
  a.y = mul_add(-a.t, k<L>(kArcPi.half), k<L>(kArcPi.half));
  a.z = min(a.t * a.t, a.y);
  a.big = as_int(a.t) > splat<L>(kArcPi.half - 1);
  return a;
}

// EP: e0 + e1 z + e2 z^2.
template <class L>
[[gnu::always_inline]] inline L arcpi_quadratic(L z) {
  return mul_add(mul_add(k<L>(kArcPi.ep[0]), z, k<L>(kArcPi.ep[1])), z, k<L>(kArcPi.ep[2]));
}
// Q(z) = q1 + q2 z + q3 z^2 + q4 z^3 + q5 z^4 as ((q5 z + q4) z^2 + (q3 z + q2)) z + q1.
template <class L>
[[gnu::always_inline]] inline L arcpi_quartic(L z) {
  const auto q = [](int i) { return k<L>(kArcPi.q[5 - i]); };
  return mul_add(mul_add(mul_add(q(5), z, q(4)), z * z, mul_add(q(3), z, q(2))), z, q(1));
}

// The compatible build: y, z, s and P in double; `value` gets (t P(z), s
// P(z)) per lane pair, their choice and sum are the caller's.  The choices
// arrive as factors 0 or 1 in float lanes, so that every product with them
// is exact.
template <class L, typename Combine>
[[gnu::always_inline]] inline L arcpi_in_double(const ArcPiReduced<L> &a, Combine combine) {
  using DL = DoubleLanes<L>;
  using D = typename DL::D;
  const L big = select(a.big, L(1.0f), L(0.0f));
  D out[DL::count];
  for (int h = 0; h < DL::count; ++h) {
    const D t = DL::part(a.t, h), b = DL::part(big, h);
    const D y = (D(1.0) - t) * D(0.5);  // exact
    const D z = b * y + (D(1.0) - b) * (t * t);
    D p = D((double)from_bits(kArcPi.q[0]));
    for (int i = 1; i < 5; ++i) p = p * z + D((double)from_bits(kArcPi.q[i]));
    const D P = (p * z + D((double)from_bits(kArcPi.k0))) + D((double)from_bits(kArcPi.hs));
    out[h] = combine(t * P, (D(2.0) * sqrt(y)) * P, h);
  }
  return DL::join(out);
}

}  // namespace cvn::xel::invtrig
