// The lane arithmetic that the three inverse functions share (ErfInv,
// ErfcInv, CdfNormInv).  Each indexes a table by the exponent and leading
// fraction bits of a variable z in (0, 1] (t = 1 - |x|, z = min(x, 2 - x),
// w = min(2p, 2 - 2p)), one row per sixteenth (EP) or eighth (LA, HA) of a
// binade, and evaluates the row's polynomial in the offset of z from the
// centre of the row's interval in units of the binade.
#pragma once

#include "vecmath/erf/lanes.h"
#include "vecmath/kernel_frame.h"

namespace cvn::xel::erf {

// Row index base - (bits(z) >> shift), 0 for the lanes in `zero`.
template <class L>
[[gnu::always_inline]] inline IntOf<L> row_index(L z, int32_t base, int shift, typename L::M zero) {
  return select(zero, IntOf<L>(0), IntOf<L>(base) - srl(as_int(z), shift));
}

// The offset of z from the centre of its row's interval: the fraction bits
// below the index, as 1 + f, less the centre 1 + 1/32 (EP) or 1 + 1/16.
template <class L>
[[gnu::always_inline]] inline L row_offset(L z, uint32_t fraction_mask, uint32_t centre) {
  return as_float((as_int(z) & pattern<L>(fraction_mask)) | pattern<L>(0x3F800000)) -
         constant<L>(centre);
}

// EP: A + B u, one fused multiply-add.
template <class L>
[[gnu::always_inline]] inline L line(const uint32_t *table, IntOf<L> k, L u) {
  L c[2];
  table_row<2>(table, k, c);
  return fma(c[1], u, c[0]);
}

// LA: c0 + c1 v + c2 v^2 + c3 v^3 by Horner's rule.
template <class L>
[[gnu::always_inline]] inline L cubic(const uint32_t *table, IntOf<L> k, L v) {
  L c[4];
  table_row<4>(table, k, c);
  return fma(fma(fma(c[3], v, c[2]), v, c[1]), v, c[0]);
}

// EP and LA: the value of the short row of z, a straight line per sixteenth
// of a binade or a cubic per eighth; the row is base - (bits(z) >> 19 or
// 20), 0 for the lanes in `zero`.
enum class Rows { sixteenths, eighths };
template <Rows R, class L>
[[gnu::always_inline]] inline L short_row(const uint32_t *table, int32_t base, L z,
                                          typename L::M zero) {
  if constexpr (R == Rows::sixteenths)
    return line(table, row_index(z, base, 19, zero), row_offset(z, 0x0007FFFF, 0x3F840000));
  else
    return cubic(table, row_index(z, base, 20, zero), row_offset(z, 0x000FFFFF, 0x3F880000));
}

// HA: the row's quintic as hi + sum, hi = c6 + c7 v rounded and sum the rest
// (c0 + c1 v + ... + c5 v^5 plus the rounding error of hi).  c7 has 12
// significant bits, so the error of hi is exact: fused, or formed from the
// exact product c7 v and a two-sum with c6 (|c6| > |c7 v|).
template <class L>
struct Quintic {
  L hi, sum;
  Quintic(const uint32_t *table, IntOf<L> k, L v) {
    L c[8];
    table_row<8>(table, k, c);
    L P = mul_add(c[5], v, c[4]);
    for (int i = 3; i >= 0; --i) P = mul_add(P, v, c[i]);
#if CVN_XEL_AVX2
    hi = fma(c[7], v, c[6]);
    sum = P + fma(c[7], v, c[6] - hi);
#else
    const L p = c[7] * v;
    hi = c[6] + p;
    sum = P + (((c[6] - hi) + p) + product_error(c[7], v, p));
#endif
  }
};

// hi w + sum w with w = w_hi + w_lo, w_hi of 12 significant bits: the
// leading product hi w_hi carried beyond single precision to the one last
// rounding.
template <class L>
[[gnu::always_inline]] inline L split_product(const Quintic<L> &q, L w, L w_hi, L w_lo) {
#if CVN_XEL_AVX2
  return fma(q.hi, w_hi, fma(q.sum, w, q.hi * w_lo));
#else
  const L p = q.hi * w_hi;
  return p + (product_error(q.hi, w_hi, p) + (q.sum * w + q.hi * w_lo));
#endif
}

// The compatible build's unit-stride kernels of ErfcInv and CdfNormInv: every
// element through the rare-case routine, one at a time, in the caller's
// rounding and flushing with the x87 unit at 53 bits.
template <class Base>
struct EveryElementByTheRoutine : Base {
  using V = f32x1;
  static constexpr int unit_block = 1;
  static constexpr Env env = Env::caller_rounding_x87_53;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{true};
    return x;
  }
};

}  // namespace cvn::xel::erf
