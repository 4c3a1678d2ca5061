// What the double-precision two-argument arctangents (radians, half-turns)
// share: the lane test on the high words, the reciprocal seed, the zero
// rule and the polynomial of the HA paths.
#pragma once

#include "vecmath/atan2_hypot/atan2_hypot.h"
#if CVN_XEL_AVX2
#include "vecmath/roots/inv.h"
#endif

namespace cvn::xel::atan2_hypot {

using namespace cvn::simd;

constexpr uint64_t kSignD = 0x8000000000000000;
constexpr uint64_t kMagnitudeD = 0x7FFFFFFFFFFFFFFF;
constexpr uint64_t kPiBits = 0x400921FB54442D18, kHalfPiBits = 0x3FF921FB54442D18;

// atan(t) = t + t (k1 s + ... + k12 s^12), s = t^2, |t| <= 0.4375 (the HA
// reductions of both functions).
inline constexpr uint64_t kAtanHA[12] = {
    0xBFD5555555555552, 0x3FC9999999998F43, 0xBFC2492492441A21, 0x3FBC71C719F99F96,
    0xBFB745D119677A4F, 0x3FB3B132B731E73A, 0xBFB1108D326C68ED, 0x3FAE12F1EDF7C393,
    0xBFAA9E755CA13D23, 0x3FA6AD5558FE19C9, 0xBFA04CD71F92185E, 0x3F8BE4FBE6733718};

template <class L>
[[gnu::always_inline]] inline typename L::I high_word(L v);

// The interval of A/B of the HA reductions: how many of the breakpoints
// 7/16, 11/16, 19/16 and 39/16 A passes, by its high word against that of
// the rounded product with B (a ratio on a breakpoint, or sharing its high
// word, takes the lower interval).
template <class L>
[[gnu::always_inline]] inline typename L::I breakpoints_passed(L A, L B) {
  using I = typename L::I;
  constexpr uint64_t kBreaks[4] = {0x3FDC000000000000, 0x3FE6000000000000, 0x3FF3000000000000,
                                   0x4003800000000000};
  const I ha = high_word(A);
  I k(0);
  for (uint64_t beta : kBreaks) k = k + select(ha > high_word(L::from_bits(beta) * B), I(1), I(0));
  return k;
}

template <class L>
[[gnu::always_inline]] inline typename L::I sign_bits(L v) {
  return as_int(v) & typename L::I((int64_t)kSignD);
}
template <class L>
[[gnu::always_inline]] inline L abs_of(L v) {
  return as_float(as_int(v) & typename L::I((int64_t)kMagnitudeD));
}
template <class L>
[[gnu::always_inline]] inline L with_sign_bits(L v, typename L::I sign) {
  return as_float(as_int(v) | sign);
}
template <class L>
[[gnu::always_inline]] inline typename L::I high_word(L v) {
  return srl(as_int(v), 32);
}

// Lanes whose magnitude's biased exponent lies below `low` or at `high` and
// above (zeros, subnormals, infinities and NaNs included).
template <class L>
[[gnu::always_inline]] inline typename L::M outside_exponents(L v, int64_t low, int64_t high) {
  using I = typename L::I;
  const I h = high_word(abs_of(v));
  return (I(low << 20) > h) | (h > I((high << 20) - 1));
}

// Lanes whose b lies 2^959 or more above a in magnitude: quotients a/b
// below about 2^-959, whose angles lie near or in the subnormal range.
template <class L>
[[gnu::always_inline]] inline typename L::M far_below(L a, L b) {
  using I = typename L::I;
  return high_word(abs_of(b)) - high_word(abs_of(a)) > I(((int64_t)959 << 20) - 1);
}

// v, with the zero rule in the flagged lanes it settles (taken out of rare): no NaN, a or b equal to zero (a
// subnormal too under denormals-are-zero): 0 or pi/2 by |a| >= |b| (0 where
// both are zero), b's sign, pi added when it is set, a's sign.  Quiet
// comparisons only.
template <class L>
[[gnu::always_inline]] inline L with_zero_rule(L v, L a, L b, typename L::M &rare) {
  using I = typename L::I;
  const L A = abs_of(a), B = abs_of(b), zero(0.0);
  const auto a0 = A == zero, b0 = B == zero;
  const auto pair = rare & (a == a) & (b == b) & (a0 | b0);
  L w = select(as_int(B) > as_int(A), zero, L::from_bits(kHalfPiBits));
  w = select(a0 & b0, zero, w);
  const I sb = sign_bits(b);
  w = with_sign_bits(w, sb) + select(sb == I(0), zero, L::from_bits(kPiBits));
  rare = rare & ~pair;
  return select(pair, with_sign_bits(w, sign_bits(a)), v);
}

// The exact product a b = hi + lo of lanes, by Dekker's halves (no
// overflow or underflow here): the compatible build's stand-in for a fused
// remainder.
template <class L>
struct Pair {
  L hi, lo;
};
template <class L>
[[gnu::always_inline]] inline Pair<L> exact_product(L a, L b) {
  const L K(134217729.0);  // 2^27 + 1
  const L ca = a * K, cb = b * K;
  const L ah = ca - (ca - a), bh = cb - (cb - b);
  const L al = a - ah, bl = b - bh;
  const L p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// The rare-case routine of the radian kernels (and the angle of the
// half-turn kernels' routine): atan2(a, b) with a's sign, for any input.
double double_angle(double a, double b);

#if CVN_XEL_AVX2
// y0 ~ 1/d for a positive d in the lane test's range: the single-precision
// estimate of the leading 20 fraction bits under exponent 0, the exponent
// of d taken off.
template <class L>
[[gnu::always_inline]] inline L seed_of(L d) {
  typename L::M ignored;
  return cvn::xel::roots::reciprocal_seed(d, ignored).y0;
}
#endif

}  // namespace cvn::xel::atan2_hypot
