// Exact reduction of degree arguments, double precision.
//
// Every double of 2^53 or more is an integer, and from 2^55 on its remainder
// modulo 360 depends only on the significand and the exponent modulo 12
// (360 = 8 x 45 and 2^12 = 1 mod 45):
//   cvn_xel_kernel_dDeg_fold: magnitudes above 2^67 (and infinities and NaNs,
//     which come out finite) get the biased exponent 1078 + (e - 1078) mod 12,
//     below 2^67 and the same modulo 360;
//   cvn_xel_kernel_dDeg_reduce360: a - 360 k1 for a <= 2^67, k1 the multiple of
//     4096 nearest a/360, exact, between -742912 and 737280.
// Both work on magnitudes; the families apply the sign afterwards.
#pragma once

#include "vecmath/trig/dparts.h"

namespace cvn::xel::trig {

constexpr uint64_t kDegPlainLimit = 0x4420000000000000;  // 2^67

template <class L>
struct DegFolded {
  L a;                  // the folded magnitudes in the lanes of the mask
  typename L::M special; // infinities and NaNs, for the rare-case routine
};

template <class L>
inline DegFolded<L> cvn_xel_kernel_dDeg_fold(L a, typename L::M fold) {
  using I = typename L::I;
  const I b = as_int(a);
  // (e - 1078) mod 12 = 4 (q mod 3) + (t & 3) for t = e - 1078, q = t >> 2;
  // ((q 0xAAAC) >> 15) & 3 is q mod 3 for every t of a folded lane (0..969).
  const I t = (srl(b, 52) & I(0x7FF)) - I(1078);
  const I q = srl(t, 2);
  const I m = sll(srl(mul_u32(q, I(0xAAAC)), 15) & I(3), 2) + (t & I(3));
  const L folded = as_float((b & I(int64_t(0x800FFFFFFFFFFFFF))) | sll(m + I(1078), 52));
  return {select(fold, folded, a), inf_or_nan(a)};
}

template <class L>
inline L cvn_xel_kernel_dDeg_reduce360(L a) {
  const L S64 = L::from_bits(0x43F8000000000000);  // 1.5 2^64: multiples of 4096
  const L inv360 = L::from_bits(0x3F66C16C16C16C17), d360(360.0);
  // 360 k1 is a multiple of 2^15 with at most 53 bits and a a multiple of its
  // own ulp, so the difference, below 2^20, is exact.
  const L k1 = mul_add(a, inv360, S64) - S64;
  return neg_mul_add(k1, d360, a);
}

// |x| reduced modulo 360 to r1 (-742912 .. 737280), the fold applied only
// where needed; `rare` gets the infinities and NaNs.
template <class L>
inline L degree_reduce(L x, typename L::M &rare) {
  L a = abs(x);
  const typename L::M fold = above(a, kDegPlainLimit);
  if (movemask(fold)) {
    const DegFolded<L> f = cvn_xel_kernel_dDeg_fold(a, fold);
    a = f.a;
    rare = f.special;
  } else {
    rare = fold;
  }
  return cvn_xel_kernel_dDeg_reduce360(a);
}

// The HA sine of r1 + 90 quarter degrees, r1 from degree_reduce: r1 = k
// 45/64 + r, exact because 45/64 has six bits, then pi/180 r as an exact
// product and a tail, and the sine rebuilt from row k + 128 quarter of the
// 512-row table (steps of 45/64 degrees).
template <class L>
inline L sin_of_degrees(L r1, int quarter) {
  using I = typename L::I;
  const L S = L::from_bits(kShifter), P = L::from_bits(0x3F91DF46A2529D39),
          Pt = L::from_bits(0x3C15C1D8BECDD291);
  const L w = mul_add(r1, L::from_bits(0x3FF6C16C16C16C17), S), k = w - S;  // 64/45
  const L r = neg_mul_add(k, L(0.703125), r1);
  const L t = r * P;
#if CVN_XEL_AVX2
  const L tl = fma(r, Pt, fma(P, r, neg(t)));
#else
  const L tl = r * Pt + product_error(P, r, t);
#endif
  return sin_from_row((as_int(w) + I(128 * quarter)) & I(511), t, tl);
}

// The scalar fold of the rare-case routines, for biased exponents from 1078.
inline uint64_t fold_bits(uint64_t magnitude) {
  const int e = (int)(magnitude >> 52);
  if (e < 1078) return magnitude;
  return (magnitude & 0x000FFFFFFFFFFFFF) | (uint64_t(1078 + (e - 1078) % 12) << 52);
}

}  // namespace cvn::xel::trig
