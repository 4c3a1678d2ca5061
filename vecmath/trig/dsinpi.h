// What the sine and cosine of pi x share, double precision: the split x = k +
// r at the nearest integer (ties to even), the parity of k as a sign bit,
// and the sine polynomials of LA and EP, sin(pi r) = r S(r^2).
#pragma once

#include "vecmath/trig/dparts.h"

namespace cvn::xel::trig {

constexpr uint64_t kTwo52 = 0x4330000000000000, kTwo53 = 0x4340000000000000;

template <class L>
struct PiSplit {
  L r;                     // x - k, |r| <= 1/2, +0 for integers
  typename L::I parity;    // the sign bit where k is odd and |k| < 2^53
};

template <class L>
inline PiSplit<L> split_at_integer(L x) {
  const L two52 = L::from_bits(kTwo52);
#if CVN_XEL_AVX2
  const L k = round_even(x);
#else
  // Below 2^52 the sum with 2^52 rounds to the integer (the kernels round to
  // nearest); from 2^52 on, and for infinities and NaNs, x is its own k.
  const L ax = abs(x);
  const L k = select(above(ax, kTwo52 - 1), x, flip((ax + two52) - two52, sign_of(x)));
#endif
  // |k| + 2^52 puts k mod 2 in the last bit; 2^53 and above (and NaN) count
  // as even: the minimum with 2^53, taken on the bits so that a quiet NaN
  // raises nothing.
  using I = typename L::I;
  const L a = abs(k);
  const I p = as_int(select(above(a, kTwo52 - 1), a, a + two52));
  return {x - k, sll(select(p > I(int64_t(kTwo53)), I(0), p), 63)};
}

inline constexpr uint64_t kSinpiEP[6] = {0xBF7CC9E2457440BA, 0x3FB501422DFC7159,
                                         0xBFE32D12F805BE40, 0x400466BC06D54F0B,
                                         0xC014ABBCE51D46FF, 0x400921FB54442D18};  // c5 .. c0
// c8 .. c0; the compatible build's c2 is one unit lower.
inline constexpr uint64_t kSinpiLA[9] = {
    0x3EA9D46B06CE620E, 0xBEF6F7AD23B5CD51, 0x3F3E8F3677C334D3,
    0xBF7E3074DFB5BB14, 0x3FB50783485523F4, 0xBFE32D2CCE627C9E,
    CVN_XEL_AVX2 ? 0x400466BC6775AA7D : 0x400466BC6775AA7C, 0xC014ABBCE625BE52,
    0x400921FB54442D18};

// r S(r^2) with the sign bit s applied to r first.
template <class L, size_t N>
inline L pi_sine_poly(L r, typename L::I s, const uint64_t (&c)[N]) {
  const L z = r * r;
#if CVN_XEL_AVX2
  const L q = horner_fused(z, c);
#else
  const L q = horner_rounded(z, c);
#endif
  return flip(r, s) * q;
}

#if !CVN_XEL_AVX2
// The compatible build's HA sine of pi r, |r| <= 1/2: r = N/256 + t exactly
// (|t| <= 1/512), pi t as an exact product and a tail, and the sine rebuilt
// from row N mod 512 (+ quarter) of the 512-row table; exact at the
// multiples of 1/256.
template <class L>
inline L sin_pi_by_table(L r, int quarter) {
  using I = typename L::I;
  const L S = L::from_bits(kShifter);
  const L t0 = r * L(256.0) + S, N = t0 - S;
  const L t = r - N * L(1.0 / 256);
  const L pi_hi = L::from_bits(0x400921FB54442D18), pi_lo = L::from_bits(0x3CA1A62633145C07);
  const L hi = t * pi_hi;
  const L lo = product_error(t, pi_hi, hi) + t * pi_lo;
  return sin_from_row((as_int(t0) + I(128 * quarter)) & I(511), hi, lo);
}
#endif

// pi x for |x| < 2^-53 (zeros and subnormals included) with one rounding
// in effect: x scaled by 2^82 and split in 26 bits, pi in 27 bits and a tail,
// the products summed smallest first, scaled back.  1 + |x| rounds to 1 and
// raises the inexact flag for a non-zero x.
double pi_times_tiny(double x);

}  // namespace cvn::xel::trig
