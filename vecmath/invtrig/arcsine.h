// The reduction shared by the arc sine and arc cosine kernels.
//
//   y = (1 - |x|)/2,  z = min(x^2, y),  big: |x| >= 1/2
//   asin(|x|) = |x| + |x| z P(z)                        (|x| < 1/2, z = x^2)
//   asin(|x|) = pi/2 - 2 asin(sqrt(y)) = pi/2 - T (1 + z P(z))   (z = y)
//
// with T = 2 sqrt(y) refined from the processor's reciprocal-square-root
// estimate r of y: s = 2y r, e = 2y r^2 - 2 ~ -2 (relative error of r^2)
// and T = s (1 - e/4 + 3e^2/32 ...).  EP stops after the first-order term,
// LA takes the second, HA also carries 2y in two parts (th of 11 significant
// bits, so th r is exact) and keeps the correction apart: T = sh - corr.
// The compatible build takes r as 1/sqrt(y) cut to 12 significant bits and
// forms the same HA steps without fused operations.
#pragma once

#include "vecmath/invtrig/lanes.h"

namespace cvn::xel::invtrig {

struct ArcConstants {
  uint32_t half, one;
  uint32_t tiny_y;      // 2^-32: below it r is 0 (|x| = 1 gives y = 0)
  uint32_t two;
  uint32_t first;       // 0.25000003: first-order square-root correction
  uint32_t second;      // -0.09375003: second order
  uint32_t split;       // 2y to 11 significant bits
  uint32_t ep[3];       // d2, d1, d0
  uint32_t c[5];        // c5 .. c1
  uint32_t pi2_hi, pi2_lo, pi_hi, pi_lo;
  uint32_t cut;         // the compatible build's estimate: 12 significant bits
};
inline constexpr ArcConstants kArc = {
    0x3F000000, 0x3F800000, 0x2F800000, 0x40000000, 0x3E800001, 0xBDC00004, 0xFFFFE000,
    {0x3DC4C6AE, 0x3E2876B2, 0x380561A3},
    {0x3D2EDC07, 0x3CC32A6B, 0x3D3A9AB4, 0x3D997C12, 0x3E2AAAFF},
    0x3FC90FDB, 0xB33BBD2E, 0x40490FDB, 0xB3BBBD2E, 0xFFFFF000,
};

template <class L>
struct ArcRoot {
  L r;  // the estimate of 1/sqrt(y), 0 for y < 2^-32
  L t;  // 2y
  L s;  // t r, about 2 sqrt(y)
};

template <class L>
[[gnu::always_inline]] inline ArcRoot<L> arc_root(L y) {
  const typename L::M tiny = as_int(y) < splat<L>(kArc.tiny_y);
#if CVN_XEL_AVX2
  const L estimate = rsqrt_estimate(y);
#else
  // 1/sqrt(y) from the square root and the division, cut to sign, exponent
  // and the 11 leading fraction bits (a y of 0 is kept off the division).
  const L one = k<L>(kArc.one);
  const L estimate = masked(one / sqrt(select(tiny, one, y)), kArc.cut);
#endif
  ArcRoot<L> a;
  a.r = select(tiny, L(0.0f), estimate);
  a.t = y + y;
  a.s = a.t * a.r;
  return a;
}

// P(z) = c1 + c2 z + c3 z^2 + c4 z^3 + c5 z^4 in the order of the LA and HA
// kernels: ((c5 z + c4) z^2 + (c3 z + c2)) z + c1.
template <class L>
[[gnu::always_inline]] inline L arc_polynomial(L z) {
  const auto c = [](int i) { return k<L>(kArc.c[5 - i]); };
  return mul_add(mul_add(mul_add(c(5), z, c(4)), z * z, mul_add(c(3), z, c(2))), z, c(1));
}

// The EP quadratic d0 + d1 z + d2 z^2.
template <class L>
[[gnu::always_inline]] inline L arc_quadratic(L z) {
  return mul_add(mul_add(k<L>(kArc.ep[0]), z, k<L>(kArc.ep[1])), z, k<L>(kArc.ep[2]));
}

#if CVN_XEL_AVX2
// LA: e = 2y r^2 - 2 and the factor c = 1/4 - 3e/32 of the second-order
// correction, T = s - c s e.
template <class L>
struct ArcSecondOrder {
  L e, c;
};
template <class L>
[[gnu::always_inline]] inline ArcSecondOrder<L> arc_second_order(const ArcRoot<L> &a) {
  const L e = fma(a.t, a.r * a.r, -k<L>(kArc.two));
  return {e, fma(k<L>(kArc.second), e, k<L>(kArc.first))};
}
#endif

// HA: 2 sqrt(y) = sh - corr, sh = th r exact and sl = tl r the part of the
// low half of 2y.
template <class L>
struct ArcRootHA {
  L sh, sl, corr;
};
template <class L>
[[gnu::always_inline]] inline ArcRootHA<L> arc_root_ha(const ArcRoot<L> &a) {
  const L th = masked(a.t, kArc.split), tl = a.t - th;
  const L sh = th * a.r, sl = tl * a.r;
#if CVN_XEL_AVX2
  const L e = fma(sh, a.r, -k<L>(kArc.two)) + sl * a.r;
#else
  // sh r - 2 rounded once: sh has at most 23 significant bits, r 12; with
  // sh in a head of 12 bits and the rest both products are exact, and the
  // head's product lies so close to 2 that the difference is exact too.
  const L sh_head = masked(sh, kArc.cut);
  const L e = ((sh_head * a.r - k<L>(kArc.two)) + (sh - sh_head) * a.r) + sl * a.r;
#endif
  const L s = sh + sl;
  const L c = mul_add(k<L>(kArc.second), e, k<L>(kArc.first));
  return {sh, sl, mul_add(c, s * e, -sl)};
}

}  // namespace cvn::xel::invtrig
