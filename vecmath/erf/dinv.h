// The lane arithmetic that the three double-precision inverse functions
// share (ErfInv, ErfcInv, CdfNormInv).  Each reads one row of its table per
// lane, picked by the exponent and leading fraction bits of a variable w in
// (0, 1], and evaluates the row's polynomial in t, the offset of w from the
// centre of the row's interval:
//   EP  c0 + c1 t + c2 t^2 + c3 t^3, one row per sixteenth of a binade;
//   LA  c0 + ... + c11 t^11, one row per quarter of a binade;
//   HA  (A + q0) + (B + q1) t + q2 t^2 + ... + q14 t^14 over the same
//       quarters, A and B of 26 significant bits, so that A + B t can be
//       carried beyond double precision.
// Each lane's row is read in 32-byte pieces, transposed into one vector per
// field.
#pragma once

#include "vecmath/erf/dinv_tables.h"
#include "vecmath/erf/lanes.h"

namespace cvn::xel::erf {

// v with the low 27 bits of its pattern cleared: a head of 26 significant
// bits, so that the product of two heads is exact.
template <class L>
[[gnu::always_inline]] inline L head26(L v) {
  return as_float(as_int(v) & pattern<L>(0xFFFFFFFFF8000000));
}

// The upper 14 bits of w (sign, exponent, two leading fraction bits)
// subtracted from `base`: the row of a quarter-binade table.
template <class L>
[[gnu::always_inline]] inline IntOf<L> quarter_row(L w, int64_t base) {
  return IntOf<L>(base) - srl(as_int(w), 50);
}

// The significand of w with its two leading fraction bits cleared, less
// 1.125: the offset of w from the centre of its quarter in units of its
// binade, in [-1/8, 1/8); exact.
template <class L>
[[gnu::always_inline]] inline L quarter_offset(L w) {
  const L m = as_float((as_int(w) & pattern<L>(0x0003FFFFFFFFFFFF)) | pattern<L>(0x3FF0000000000000));
  return m - constant<L>(0x3FF2000000000000);
}

// The offset of w from the centre of its sixteenth of a binade, relative to
// the binade: the significand without its four leading fraction bits, less
// 1 + 1/32; exact.
template <class L>
[[gnu::always_inline]] inline L sixteenth_offset(L w) {
  const L m = as_float((as_int(w) & pattern<L>(0x0000FFFFFFFFFFFF)) | pattern<L>(0x3FF0000000000000));
  return m - constant<L>(0x3FF0800000000000);
}

// Fields 0 to N-1 of the rows that start at `start`, per lane: four
// adjacent fields at a time as 32-byte loads (far cheaper than a hardware
// gather per field), the last one of 17 on its own, by element loads.
template <int N, class L>
[[gnu::always_inline]] inline void fields(const uint64_t *table, IntOf<L> start, L (&c)[N]) {
  static_assert(N % 4 == 0 || N % 4 == 1);
#pragma GCC unroll 4
  for (int g = 0; g + 4 <= N; g += 4)
    gather_row4(doubles(table) + g, start, c[g], c[g + 1], c[g + 2], c[g + 3]);
  if constexpr (N % 4 == 1) c[N - 1] = lookup(doubles(table) + (N - 1), start);
}

// The first element of row k of a table of 12- or 17-double rows.
template <class L>
[[gnu::always_inline]] inline IntOf<L> row_start(IntOf<L> k, int width) {
  if (width == 12) return sll(k, 3) + sll(k, 2);
  return sll(k, 4) + k;  // 17
}

// LA: c0 + c1 t + ... + c11 t^11 by Horner's rule, fused.
template <class L>
[[gnu::always_inline]] inline L degree11(const uint64_t *table, IntOf<L> k, L t) {
  L c[12];
  fields(table, row_start<L>(k, 12), c);
  L p = mul_add(c[11], t, c[10]);
#pragma GCC unroll 10
  for (int i = 9; i >= 0; --i) p = mul_add(p, t, c[i]);
  return p;
}

// HA row k: its heads A and B and the tail polynomial
// Q = q0 + q1 t + ... + q14 t^14 by Horner's rule (fused in the AVX2 build,
// product and sum in the compatible build).
template <class L>
struct HaRow {
  L A, B, Q;
  HaRow(const uint64_t *table, IntOf<L> k, L t) {
    L c[17];
    fields(table, row_start<L>(k, 17), c);
    A = c[15];
    B = c[16];
    Q = mul_add(c[14], t, c[13]);
#pragma GCC unroll 13
    for (int i = 12; i >= 0; --i) Q = mul_add(Q, t, c[i]);
  }
};

// A + B t as s_hi + s_lo without fused operations (the compatible build),
// from t = t_hi + t_lo with t_hi of 26 bits: t_hi B is exact, s_hi is the
// 26-bit head of A + t_hi B and s_lo the rest with t_lo B.
template <class L>
struct SplitHead {
  L hi, lo;
  SplitHead(L A, L B, L t_hi, L t_lo) {
    const L p = t_hi * B;
    hi = head26(A + p);
    lo = t_lo * B + (p + (A - hi));
  }
};

// EP: the cubic of row k of a table of 4-double rows, stored highest
// coefficient first (`descending`) or lowest first.
template <bool descending, class L>
[[gnu::always_inline]] inline L cubic(const uint64_t *table, IntOf<L> k, L t) {
  L c[4];
  gather_row4(doubles(table), sll(k, 2), c[0], c[1], c[2], c[3]);
  if constexpr (descending)
    return mul_add(mul_add(mul_add(c[0], t, c[1]), t, c[2]), t, c[3]);
  else
    return mul_add(mul_add(mul_add(c[3], t, c[2]), t, c[1]), t, c[0]);
}

// (x - 1) (A + B t + Q) from an HA row, d = x - 1 rounded: x - 1 as
// d_hi + d_lo (d_hi of 26 bits, d_hi + 1 and x - (d_hi + 1) exact, so that
// the pair is x - 1 also where d rounds) and A + B t as s_hi + s_lo; s_hi d_hi
// is exact, the rest of the product below 2^-25 of it.
template <class L>
[[gnu::always_inline]] inline L times_less_one(const HaRow<L> &row, L t, L x, L d) {
  const L d_hi = head26(d);
  const L d_lo = x - (d_hi + L(1.0));
#if CVN_XEL_AVX2
  const L s_hi = head26(fma(row.B, t, row.A));
  const L s_lo = fma(row.B, t, row.A - s_hi);
  return fma(s_hi, d_hi, fma(s_lo + row.Q, d, s_hi * d_lo));
#else
  const L t_hi = head26(t);
  const SplitHead<L> s(row.A, row.B, t_hi, t - t_hi);
  return (d_lo * s.hi + d * (s.lo + row.Q)) + d_hi * s.hi;
#endif
}

}  // namespace cvn::xel::erf
