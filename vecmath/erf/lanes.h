// Lane operations shared by the error-function kernels: bit patterns of
// either precision, and for single precision the 12-bit splits of products
// formed without a fused multiply-add and the rows of its tables.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "vecmath/erf/tables.h"
#include "vecmath/simd.h"

namespace cvn::xel::erf {

using namespace cvn::simd;

template <class L>
using IntOf = typename L::I;

// The bit pattern type of L's elements (uint32_t or uint64_t) and its masks.
template <class L>
using PatternOf = std::conditional_t<sizeof(typename L::elem) == 4, uint32_t, uint64_t>;
template <class L>
inline constexpr PatternOf<L> sign_mask = PatternOf<L>(1) << (8 * sizeof(PatternOf<L>) - 1);
template <class L>
inline constexpr PatternOf<L> infinity_bits = sizeof(PatternOf<L>) == 4
    ? PatternOf<L>(0x7F800000) : PatternOf<L>(0x7FF0000000000000);

// The integer lanes of L holding the pattern b.
template <class L>
[[gnu::always_inline]] inline IntOf<L> pattern(PatternOf<L> b) {
  return IntOf<L>(std::make_signed_t<PatternOf<L>>(b));
}
template <class L>
[[gnu::always_inline]] inline L constant(PatternOf<L> b) {
  return L::from_bits(b);
}

template <class L>
[[gnu::always_inline]] inline L magnitude(L x) {
  return as_float(as_int(x) & pattern<L>(~sign_mask<L>));
}

template <class L>
[[gnu::always_inline]] inline IntOf<L> sign_bit(L x) {
  return as_int(x) & pattern<L>(sign_mask<L>);
}
template <class L>
[[gnu::always_inline]] inline L with_sign(L x, IntOf<L> sign) {
  return as_float(as_int(x) | sign);
}
template <class L>
[[gnu::always_inline]] inline L negative(L x) {
  return as_float(as_int(x) ^ pattern<L>(sign_mask<L>));
}
template <class L>
[[gnu::always_inline]] inline L flip_sign(L x, IntOf<L> sign) {
  return as_float(as_int(x) ^ sign);
}

// Lanes holding a non-negative number at least the one with pattern b
// (an integer comparison: NaNs count as large).
template <class L>
[[gnu::always_inline]] inline typename L::M at_least(L a, PatternOf<L> b) {
  return as_int(a) > pattern<L>(b - 1);
}

// The smaller and the larger of a and b as the processor's minimum and
// maximum give them (b where either is a NaN), for a non-NaN or
// non-negative a and a non-negative b, from integer comparisons of the
// patterns: unlike the processor's, quiet on quiet NaNs.
template <class L>
[[gnu::always_inline]] inline L smaller(L a, L b) {
  const IntOf<L> ia = as_int(a), ib = as_int(b);
  return select((ia < ib) & (ib < pattern<L>(infinity_bits<L> + 1)), a, b);
}
template <class L>
[[gnu::always_inline]] inline L larger(L a, L b) {
  const IntOf<L> ia = as_int(a), ib = as_int(b);
  return select((ia > ib) & (ia < pattern<L>(infinity_bits<L> + 1)), a, b);
}

// The argument a flagged lane computes on where the rare-case routine writes
// every result: 0.5, so that the lane raises no flag of its own.
template <class L>
[[gnu::always_inline]] inline L stand_in(L x, typename L::M rare) {
  return select(rare, L(typename L::elem(0.5)), x);
}

// compute() of a policy that gives its lane test, flags(x), apart from the
// result of the lanes it does not flag, unflagged(x): the flagged lanes
// compute on the stand-in.
template <class Self>
struct OnStandIn {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = Self::flags(x);
    return Self::unflagged(stand_in(x, rare));
  }
};

// v with the low 12 bits of its pattern cleared: 12 significant bits, so
// that the product of two heads is exact.
template <class L>
[[gnu::always_inline]] inline L head12(L v) {
  return as_float(as_int(v) & pattern<L>(0xFFFFF000));
}

// The rounding error of p = fl(a b), from the 12-bit heads and the tails of
// a and b: fl(fl(fl(fl(ah bh - p) + ah bl) + bh al) + al bl).  Exact when no
// partial product under- or overflows.
template <class L>
[[gnu::always_inline]] inline L product_error(L a, L b, L p) {
  const L ah = head12(a), bh = head12(b);
  const L al = a - ah, bl = b - bh;
  return (((ah * bh - p) + ah * bl) + bh * al) + al * bl;
}

// t = min(|x|, clamp) on a grid of step h, found by adding a shifter whose
// last place is h: row k = t/h rounded to nearest (ties to even), x0 = k h
// and d = max(t, floor) - x0 (exact; the floor keeps d normal for tiny t).
template <class L>
struct GridPoint {
  IntOf<L> k;
  L x0, d;
  GridPoint(L x, uint32_t clamp, uint32_t shifter, uint32_t floor) {
    const L t = smaller(magnitude(x), constant<L>(clamp));  // a NaN gives the clamp
    const L u = t + constant<L>(shifter);
    k = as_int(u) - pattern<L>(shifter);
    x0 = u - constant<L>(shifter);
    d = larger(t, constant<L>(floor)) - x0;
  }
};

// W0 - D d - D v for a value W0 at the grid point, its slope D and the
// offset d, keeping the rounding error of h = W0 - D d (|D d| < W0/2, so
// W0 - h is exact).  The compatible build forms D d from a 9-bit head of D,
// exact against a d of at most 15 significant bits (the large x0, where
// D d comes close to W0), and the tail's product.
template <class L>
[[gnu::always_inline]] inline L less_product(L W0, L D, L d, L v) {
#if CVN_XEL_AVX2
  const L h = fma(negative(D), d, W0);
  const L e = fma(D, d, h - W0);  // W0 - D d = h - e
  return h - fma(D, v, e);
#else
  const L D_head = as_float(as_int(D) & pattern<L>(0xFFFF8000));
  const L p = D_head * d;
  const L h = W0 - p;
  const L e = (p - (W0 - h)) + (D - D_head) * d;
  return h - (D * v + e);
#endif
}

// s scale + c in one rounding: fused, or (s + c/scale) scale where
// c/scale is a power of two at the scale of s and the product exact.
template <class L>
[[gnu::always_inline]] inline L scale_back(L s, L scale, L c, L c_over_scale) {
#if CVN_XEL_AVX2
  (void)c_over_scale;
  return fma(s, scale, c);
#else
  (void)c;
  return (s + c_over_scale) * scale;
#endif
}

// Columns 0 to N-1 of row k of a table of N-float rows.
template <int N, class L>
[[gnu::always_inline]] inline void table_row(const uint32_t *table, IntOf<L> k, L (&out)[N]) {
  gather_rows<N>(floats(table), k, out);
}

#if CVN_XEL_AVX2
// W0 - d W1 (1 + m) from row k of a table of (W0, W1): the value at a grid
// point less the offset d times the slope there and a series 1 + m.
template <class L>
[[gnu::always_inline]] inline L less_slope(const uint32_t *table, IntOf<L> k, L d, L m) {
  L row[2];
  table_row<2>(table, k, row);
  return fma(negative(d), fma(m, row[1], row[1]), row[0]);
}
#endif

}  // namespace cvn::xel::erf
