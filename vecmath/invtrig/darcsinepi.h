// The pieces shared by the double-precision arc sine and arc cosine over pi
// kernels:
//
//   y = (1 - |x|)/2,  z = min(x^2, y) in [0, 0.25],  big: |x| >= 1/2
//   asin(|x|)/pi = |x| P(z)          (small, z = x^2)
//   asin(|x|)/pi = 1/2 - s P(z)      (big, z = y, s = 2 sqrt(y))
// with P(z) ~ asin(sqrt z) / (pi sqrt z), its constant term 1/pi: EP of
// degree 6, LA 1/pi rounded + z Q(z), HA a head of 1/pi + R(z) with R of
// degree 12 whose constant term is the rest of 1/pi.  The reduction and the
// square roots are those of the arc sine (darcsine.h): the refined estimate
// in the AVX2 build, the square-root instruction with its exact remainder
// in the compatible one.
#pragma once

#include "vecmath/invtrig/darcsine.h"

namespace cvn::xel::invtrig {

struct DArcPiConstants {
  uint64_t half, one, inv_pi, inv_pi_lo;
  uint64_t scale, unscale;  // 2^64, 2^-64
  uint64_t ep[7];  // p0 .. p6 of EP's polynomial
};
inline constexpr DArcPiConstants kDArcPi = {
    0x3FE0000000000000,
    0x3FF0000000000000,
    0x3FD45F306DC9C883,
    0xBC76B01EC5417056,
    0x43F0000000000000,
    0x3BF0000000000000,
    {0x3FD45F306DC9C883, 0x3FAB2994D916CB05, 0x3F9872BCE76EFA44, 0x3F8D02B66C2AD236,
     0x3F84CD955BDDED9F, 0x3F7262B57524FB3B, 0x3F88BAFFDA4549F0},
};

// The rare-case routine of both functions: the infinities give x/x, |x| > 1
// the default NaN (0/0), both with a domain error; x = 1 and x = -1 give
// at_one and at_minus_one without a status.
inline int32_t darcpi_rare(const double *x, double *y, double at_one, double at_minus_one) {
  const double v = opaque(*x);
  const uint64_t m = bits(v) & 0x7FFFFFFFFFFFFFFF;
  if (m >= 0x7FF0000000000000) {
    *y = v / v;
    return XEL_ERRSTATUS_DOMAIN;
  }
  if (m > kDArcPi.one) {
    *y = (v - v) / (v - v);
    return XEL_ERRSTATUS_DOMAIN;
  }
  *y = v > 0.0 ? at_one : at_minus_one;
  return XEL_ERRSTATUS_NONE;
}

// EP: P = ((g5 z^2 + g3) z^2 + g1) z + p0, g5 = p5 + p6 z, g3 = p3 + p4 z,
// g1 = p1 + p2 z.
template <class L>
[[gnu::always_inline]] inline L darcpi_poly_ep(L z) {
  const auto p = [](int i) { return k<L>(kDArcPi.ep[i]); };
  const L z2 = z * z;
  const L g = mul_add(mul_add(mul_add(p(6), z, p(5)), z2, mul_add(p(4), z, p(3))), z2, mul_add(p(2), z, p(1)));
  return mul_add(g, z, p(0));
}

// The pairs w_i = q_i + q_{i+1} z, i = 11, 9, ..., 3, joined as
// ((w11 z^2 + w9) z^4 + (w7 z^2 + w5)) z^2 + w3: the terms of degree 2 and
// more of Q(z) = q1 + q2 z + ... + q12 z^11.
template <class L>
[[gnu::always_inline]] inline L darcpi_upper(L z, L z2) {
  const auto q = [](int i) { return k<L>(dasinpi_poly_bits[i - 1]); };
  const auto w = [&](int i) { return mul_add(q(i + 1), z, q(i)); };
  const L z4 = z2 * z2;
  return mul_add(mul_add(mul_add(w(11), z2, w(9)), z4, mul_add(w(7), z2, w(5))), z2, w(3));
}
// LA: Q = upper z^2 + w1.
template <class L>
[[gnu::always_inline]] inline L darcpi_q(L z) {
  const L z2 = z * z;
  return mul_add(darcpi_upper(z, z2), z2, mul_add(k<L>(dasinpi_poly_bits[1]), z, k<L>(dasinpi_poly_bits[0])));
}
// HA: R = ((upper z + q2) z + q1) z + r0, r0 the part of 1/pi the head
// leaves.
template <class L>
[[gnu::always_inline]] inline L darcpi_r(L z, L r0) {
  const L u = mul_add(darcpi_upper(z, z * z), z, k<L>(dasinpi_poly_bits[1]));
  return mul_add(mul_add(u, z, k<L>(dasinpi_poly_bits[0])), z, r0);
}

}  // namespace cvn::xel::invtrig
