// The logarithm steps of the inverse hyperbolic kernels (Acosh, Atanh and
// Asinh): ln(v + l) + c ln 2 for a positive normal float v, a small
// correction l and an offset c of 0 or 31.
//
// EP, LA:  v = 2^k f with f in [2/3, 4/3) about 0x3F2AAAAB, u = (f - 1) +
//          l 2^-k, ln(v + l) = k ln 2 + u + u^2 P(u), P of degree 3 (EP) or
//          7 (LA).
// HA:      R = round(256 / significand of v) from the processor's reciprocal
//          estimate, rho = R 2^(-8 - e) so that u = rho v - 1 is exact and
//          small, and
//            ln(v + l1 + l2) = e ln 2 + ln(256/R) + ln(1 + u + rho (l1 + l2)),
//          e ln 2 + ln(256/R) from the biased exponent E and the 129-row
//          table with the bias folded in (E ln2_hi + T_hi exact), the
//          logarithm of 1 + u of degree 3, and a compensated sum.
#pragma once

#include "vecmath/explog/tables.h"
#include "vecmath/invtrig/lanes.h"
#include "vecmath/polynomial.h"

namespace cvn::xel::invtrig {

struct LogConstants {
  uint32_t split;      // 0x3F2AAAAB: 2/3 rounded up
  uint32_t fraction;
  uint32_t one;
  uint32_t ln2;        // RN(ln 2)
  uint32_t ep[4];      // C5 .. C2
  uint32_t la[8];      // C9 .. C2
  uint32_t ha[2];      // C3, C2
  uint32_t ln2_hi;     // ln 2 to 16 significant bits
  uint32_t ln2_lo;
  uint32_t scaled;     // exponent field of 2^-8
  uint32_t scale_base; // 2^119
  uint32_t exponent;
  uint32_t cut;        // the HA head of 1 + w: 16 significant bits
  uint32_t uncut;      // 2^-12: below it 1 + w is not cut
};
inline constexpr LogConstants kLog = {
    0x3F2AAAAB, 0x007FFFFF, 0x3F800000, 0x3F317218,
    {0x3E612933, 0xBE88E8FE, 0x3EAA7160, 0xBF000000},
    {0x3E0D84ED, 0xBE1AD9E3, 0x3E0FCB12, 0xBE28AD37, 0x3E4CE190, 0xBE80058E, 0x3EAAAA94,
     0xBF000000},
    {0x3EAAAB39, 0xBF000036},
    0x3F317200, 0x35BFBE00, 0x3B800000, 0x7B000000, 0x7F800000, 0xFFFFFF00, 0x39800000,
};

#if CVN_XEL_AVX2

// EP and LA: the coefficients C_n .. C2 of P, highest first.
template <const auto &coefficients, class L>
[[gnu::always_inline]] inline L log_step(L v, L l, L c) {
  using I = typename L::I;
  const I m = as_int(v) - splat<L>(kLog.split);
  const I e = sra(m, 23);
  const L f = as_float((m & splat<L>(kLog.fraction)) + splat<L>(kLog.split));
  const L two_minus_e = as_float(splat<L>(kLog.one) - sll(e, 23));
  const L u = l * two_minus_e + (f - k<L>(kLog.one));
  const L P = horner_fused(u, coefficients);
  const L q = fma(u, u * P, u);
  return fma(k<L>(kLog.ln2), to_float(e) + c, q);
}
template <class L>
[[gnu::always_inline]] inline L log_step_ep(L v, L l, L c) {
  return log_step<kLog.ep>(v, l, c);
}
template <class L>
[[gnu::always_inline]] inline L log_step_la(L v, L l, L c) {
  return log_step<kLog.la>(v, l, c);
}

// R lies in [128, 256] for any estimate within 1.5 2^-12 of 256/significand,
// so the row R - 128 always exists.
template <class L>
[[gnu::always_inline]] inline L log_step_ha(L v, L l1, L l2, L c) {
  using I = typename L::I;
  const I b = as_int(v);
  const L R = round_even(rcp_estimate(as_float((b & splat<L>(kLog.fraction)) | splat<L>(kLog.scaled))));
  const L rho = R * as_float(splat<L>(kLog.scale_base) - (b & splat<L>(kLog.exponent)));
  const L E = to_float(srl(b, 23)) + c;
  const L u0 = fma(rho, v, -k<L>(kLog.one));  // exact
  const L a1 = rho * l1;
  const L u = u0 + a1;
  const L ue = a1 - (u - u0);
  const L ul = fma(rho, l2, ue);
  // Row R - 128 from the bits of R: pair 2 (R - 128) of the table.
  L T_hi, T_lo;
  lookup_pair(explog::floats(explog::slog1p_ha_bits), srl(as_int(R), 15) - I(0x8600), T_hi, T_lo);
  const L Hp = fma(k<L>(kLog.ln2_hi), E, T_hi);
  const L Lp = fma(k<L>(kLog.ln2_lo), E, T_lo);
  const L z = fma(u * u, fma(k<L>(kLog.ha[0]), u, k<L>(kLog.ha[1])), ul);
  const L S = u + Hp;
  const L err = u - (S - Hp);
  return (z + (err + Lp)) + S;
}

// The square roots of Acosh and Asinh: with r0 the estimate of 1/sqrt(y) and
// e = 1 - r0^2 y, sqrt(y) = y r0 (1 - e)^(-1/2), and (1 - e)^(-1/2) - 1 =
// e/2 + 3e^2/8 + 5e^3/16 to third order.
template <class L>
[[gnu::always_inline]] inline L root_series(L e) {
  return e * fma(e, fma(L(0.3125f), e, L(0.375f)), L(0.5f));
}

// The HA head of 1 + w from a = max(1, w) and b = min(1, w): the sum cut to
// 16 significant bits unless |w| < 2^-12, and the part the cut removed.
template <class L>
struct HeadOfSum {
  L hi, lo;
};
template <class L>
[[gnu::always_inline]] inline HeadOfSum<L> head_of_one_plus(L w) {
  const L one = k<L>(kLog.one), a = max(one, w), b = min(one, w);
  const typename L::M uncut = magnitude(w) < k<L>(kLog.uncut);
  const L hi = as_float(as_int(a + b) & select(uncut, splat<L>(0xFFFFFFFF), splat<L>(kLog.cut)));
  return {hi, b + (a - hi)};
}

// The EP and LA sum 1 + w in two parts.
template <class L>
[[gnu::always_inline]] inline HeadOfSum<L> one_plus(L w) {
  const L one = k<L>(kLog.one), a = max(one, w), b = min(one, w);
  const L hi = a + b;
  return {hi, b + (a - hi)};
}

#endif

}  // namespace cvn::xel::invtrig
