// The arc tangent in half-turns, double precision: the lane arithmetic that
// the one-argument kernels (vdAtanpi, the ratio |x|/1) and the two-argument
// ones (vdAtan2pi, the ratio |a|/|b|) share.  Both return w = atan(A/B)/pi
// in [0, 1/2] for positive A, B in the lane tests' ranges, and put the sign
// (and quadrant) back themselves.
//
// EP and LA: the octant, N/D = A/B up to the diagonal, -B/A with 1/2 added
// above it; the quotient from the reciprocal seed refined to third (EP) or
// fifth (LA) order, and an odd polynomial t P(t^2) of degree 19 (EP,
// relative error 2.4e-9) or 43 (LA, 1.2e-16) whose coefficients carry 1/pi.
// HA: five intervals of the ratio with bases atan(H)/pi as head and tail;
// the denominator times pi as a double-double, M + q = s/pi from a
// twice-refined seed and the exact remainder, atan(s)/pi = M + M z P(z)
// with z = (pi M)^2.
#pragma once

#include "vecmath/atan2_hypot/dangle.h"

namespace cvn::xel::atan2_hypot {

// EP c0 .. c9 and LA c0 .. c21 of P, in increasing degree.
inline constexpr uint64_t kHalfTurnEP[10] = {
    0x3FD45F306CF77B05, 0xBFBB299337E33714, 0x3FB04BC92A8107F5, 0xBFA73E3559D3A6F6,
    0x3FA1D4B346C946CD, 0xBF9B4B49880FA760, 0x3F92BCDB8589EE51, 0xBF84094ECA14A044,
    0x3F6BDE7DB93E8B55, 0xBF42329940F01541};
inline constexpr uint64_t kHalfTurnLA[22] = {
    0x3FD45F306DC9C883, 0xBFBB2995E7B7B5ED, 0x3FB04C26BE3AF8D5, 0xBFA7483758DF91CF,
    0x3FA21BB94433ED0A, 0xBF9DA1BAA68634EC, 0x3F9912AF904B4DD1, 0xBF95BAC83A460E3E,
    0x3F932BC4F824F7C6, 0xBF9124120821BA9D, 0x3F8EEA5306D0465F, 0xBF8BE48C140DF0C8,
    0x3F88CA8EE19B9723, 0xBF85278CBEF8B02E, 0x3F80BAD5CF20A9ED, 0xBF778AC56B6FECF2,
    0x3F6C3A72776AC84D, 0xBF5B8DDB0F1CD2C5, 0x3F44C3C0C907686F, 0xBF26798A20DC9977,
    0x3EFEE969B7DB1149, 0xBEC435D571D7FB69};

// HA rows by k = 0..4 breakpoints passed: H, atan(H)/pi as head and tail;
// the last row takes -B/A (A and B left out of the reduction).
inline constexpr uint64_t kHalfTurnRows[5][3] = {
    {0x0000000000000000, 0x0000000000000000, 0x0000000000000000},
    {0x3FE0000000000000, 0x3FC2E4051D9DF308, 0x3C6995A23DB6B8D4},  // H = 1/2
    {0x3FF0000000000000, 0x3FD0000000000000, 0x0000000000000000},  // H = 1
    {0x3FF8000000000000, 0x3FD40574872217AF, 0xBC703AC36994C04E},  // H = 3/2
    {0x3FF0000000000000, 0x3FE0000000000000, 0x0000000000000000},  // above 39/16
};
constexpr uint64_t kPiLoBits = 0x3CA1A62633145C07;

// a b + c: fused in the AVX2 build; in the compatible build the product
// split exactly and added in two steps.
template <class L>
[[gnu::always_inline]] inline L fused(L a, L b, L c) {
#if CVN_XEL_AVX2
  return fma(a, b, c);
#else
  const Pair<L> p = exact_product(a, b);
  return (p.hi + c) + p.lo;
#endif
}

// step(j) for the groups j = 0 .. N-1 of a pass computed side by side.
template <int N, class Step>
[[gnu::always_inline]] inline void each(Step step) {
#pragma GCC unroll 8
  for (int j = 0; j < N; ++j) step(j);
}

// EP and LA: N/D = A/B with offset 0 up to the diagonal (by the patterns),
// -B/A with offset 1/2 above it.
template <class L>
struct HalfTurnOctant {
  L N, D, off;
};
template <class L>
[[gnu::always_inline]] inline HalfTurnOctant<L> halfturn_octant(L A, L B) {
  const auto below = ~(as_int(A) > as_int(B));
  return {select(below, A, -B), select(below, B, A), select(below, L(0.0), L(0.5))};
}

#if CVN_XEL_AVX2

// y0 ~ 1/d (12 bits) for d from 2^-1021: the estimate of 1.f (the leading
// 20 fraction bits of d) under exponent 0, the exponent of d taken off in
// the high word, modulo 2^32.  From 2^1022 on the pattern falls below the
// normal range; there the one-argument kernels' quotient is below 2^-1022
// and their result 1/2 whatever it is.
template <class L>
[[gnu::always_inline]] inline L halfturn_seed(L d) {
  using I = typename L::I;
  const I h = srl(as_int(d), 32);
  const I g = cvn::xel::roots::rcp_estimate_low((sll(h, 3) & I((int64_t)0x007FFFFF)) |
                                                I((int64_t)0x3F800000));
  return as_float(sll(srl(g, 3) + I((int64_t)0x77F00000) - (h & I((int64_t)0xFFF00000)), 32));
}

// EP: y1 = y0 (1 - e + e^2) from e = D y0 - 1, nothing fused; P by two
// chains in t^4, w = P t + off (fused, or rounded apart where `fused_end`
// is false).  N octants at once.
template <bool fused_end, class L, int N>
[[gnu::always_inline]] inline void halfturn_ep(const HalfTurnOctant<L> (&o)[N], L (&w)[N]) {
  const auto c = [](int i) { return L::from_bits(kHalfTurnEP[i]); };
  L t[N], z[N], u[N], Po[N], Pe[N];
  each<N>([&](int j) {
    const L y0 = halfturn_seed(o[j].D);
    const L e = o[j].D * y0 - L(1.0);
    const L y1 = y0 + y0 * (e * (e - L(1.0)));
    t[j] = o[j].N * y1, z[j] = t[j] * t[j], u[j] = z[j] * z[j];
    Po[j] = c(9), Pe[j] = c(8);
  });
#pragma GCC unroll 8
  for (int i = 7; i >= 1; i -= 2)
    each<N>([&](int j) {
      Po[j] = fma(Po[j], u[j], c(i));
      Pe[j] = fma(Pe[j], u[j], c(i - 1));
    });
  each<N>([&](int j) {
    const L P = fma(z[j], Po[j], Pe[j]);
    w[j] = fused_end ? fma(P, t[j], o[j].off) : P * t[j] + o[j].off;
  });
}
template <bool fused_end, class L>
[[gnu::always_inline]] inline L halfturn_ep(const HalfTurnOctant<L> &o) {
  const HalfTurnOctant<L> one[1] = {o};
  L w[1];
  halfturn_ep<fused_end>(one, w);
  return w[0];
}

// LA: y1 = y0 (1 - e + e^2 - e^3 + e^4), e from the exact product of y0
// with the high half of D; the two middle steps of the correction fused
// where `fused_c`, y1 = y0 + y0 v in one step where `fused_y`, and w = t P
// + off in one step where `fused_end`.  N octants at once, each step of
// the N side by side (the 22 steps of P are one chain per octant).
template <bool fused_c, bool fused_y, bool fused_end, class L, int N>
[[gnu::always_inline]] inline void halfturn_la(const HalfTurnOctant<L> (&o)[N], L (&w)[N]) {
  using I = typename L::I;
  L y1[N], t[N], z[N], P[N];
  each<N>([&](int j) {
    const L y0 = halfturn_seed(o[j].D);
    const L Dh = as_float(as_int(o[j].D) & I((int64_t)0xFFFFFFFF00000000)), Dl = o[j].D - Dh;
    const L e = y0 * Dl + (Dh * y0 - L(1.0));
    L v = e - L(1.0);
    v = fused_c ? fma(e, v, L(1.0)) : e * v + L(1.0);
    v = fused_c ? fma(e, v, L(-1.0)) : e * v - L(1.0);
    v = e * v;
    y1[j] = fused_y ? fma(y0, v, y0) : y0 + y0 * v;
    t[j] = o[j].N * y1[j];
    z[j] = t[j] * t[j];
    P[j] = L::from_bits(kHalfTurnLA[21]);
  });
#pragma GCC unroll 32
  for (int i = 20; i >= 0; --i) each<N>([&](int j) { P[j] = fma(P[j], z[j], L::from_bits(kHalfTurnLA[i])); });
  each<N>([&](int j) { w[j] = fused_end ? fma(t[j], P[j], o[j].off) : t[j] * P[j] + o[j].off; });
}
template <bool fused_c, bool fused_y, bool fused_end, class L>
[[gnu::always_inline]] inline L halfturn_la(const HalfTurnOctant<L> &o) {
  const HalfTurnOctant<L> one[1] = {o};
  L w[1];
  halfturn_la<fused_c, fused_y, fused_end>(one, w);
  return w[0];
}

#endif

// HA: the row of k breakpoints passed: Nm = (A AND m) - H B and Dn = H A +
// (B AND m), m all ones but on the last row, and the base as head and tail.
template <class L>
struct HalfTurnRow {
  L Nm, Dn, Thi, Tlo;
};
template <class L>
[[gnu::always_inline]] inline HalfTurnRow<L> halfturn_row(typename L::I k, L A, L B) {
  using I = typename L::I;
  L H(0.0), Thi(0.0), Tlo(0.0);
  for (int j = 1; j < 5; ++j) {
    const auto at = k == I(j);
    H = select(at, L::from_bits(kHalfTurnRows[j][0]), H);
    Thi = select(at, L::from_bits(kHalfTurnRows[j][1]), Thi);
    Tlo = select(at, L::from_bits(kHalfTurnRows[j][2]), Tlo);
  }
  const auto last = k == I(4);
  const L Ak = select(last, L(0.0), A), Bk = select(last, L(0.0), B);
  return {fused(-H, B, Ak), fused(H, A, Bk), Thi, Tlo};
}

// w and M, the head of s/pi (the two-argument kernels flag on it).  Where
// `fused_tail` is false, Z = u Pe + z Po and Z M are rounded products
// before their sums.  The compatible build starts from the quotient 1/Dh
// and forms from exact products the fused steps whose rounding would show:
// the error of pi Dn and the remainders 1 - y Dh and Nm - M Dh; the other
// steps (mul_add) only refine parts far below the result's last place.
template <class L>
struct HalfTurn {
  L w, M;
};
template <bool fused_tail, class L, int N>
[[gnu::always_inline]] inline void halfturn_ha(const HalfTurnRow<L> (&r)[N], HalfTurn<L> (&h)[N]) {
  const L pih = L::from_bits(kPiBits), pil = L::from_bits(kPiLoBits);
  const auto c = [](int i) { return L::from_bits(kAtanHA[i - 1]); };
  L Dh[N], Dl[N], y[N], M[N], q[N], z[N], u[N], Po[N], Pe[N];
  // Dn pi = Dh + Dl.
  each<N>([&](int j) {
    Dh[j] = pih * r[j].Dn;
    Dl[j] = mul_add(r[j].Dn, pil, fused(pih, r[j].Dn, -Dh[j]));
#if CVN_XEL_AVX2
    y[j] = halfturn_seed(Dh[j]);
#else
    y[j] = L(1.0) / Dh[j];
#endif
  });
  each<N>([&](int j) {
    const L e = fused(-y[j], Dh[j], L(1.0));
    y[j] = mul_add(y[j], mul_add(e, e, e), y[j]);
  });
  each<N>([&](int j) {
    const L e2 = mul_add(-y[j], Dl[j], fused(-y[j], Dh[j], L(1.0)));
    y[j] = mul_add(y[j], e2, y[j]);
    M[j] = r[j].Nm * y[j];
  });
  each<N>([&](int j) {
    q[j] = y[j] * mul_add(-M[j], Dl[j], fused(-M[j], Dh[j], r[j].Nm));
    const L sigma = pih * M[j];
    z[j] = sigma * sigma, u[j] = z[j] * z[j];
    Po[j] = c(11), Pe[j] = c(12);
  });
#pragma GCC unroll 8
  for (int i = 9; i >= 1; i -= 2)
    each<N>([&](int j) {
      Po[j] = mul_add(Po[j], u[j], c(i));
      Pe[j] = mul_add(Pe[j], u[j], c(i + 1));
    });
  each<N>([&](int j) {
    const L Z = fused_tail ? mul_add(u[j], Pe[j], z[j] * Po[j]) : u[j] * Pe[j] + z[j] * Po[j];
    const L low = r[j].Tlo + q[j];
    h[j] = {r[j].Thi + (M[j] + (fused_tail ? mul_add(Z, M[j], low) : Z * M[j] + low)), M[j]};
  });
}
template <bool fused_tail, class L>
[[gnu::always_inline]] inline HalfTurn<L> halfturn_ha(const HalfTurnRow<L> &r) {
  const HalfTurnRow<L> one[1] = {r};
  HalfTurn<L> h[1];
  halfturn_ha<fused_tail>(one, h);
  return h[0];
}

}  // namespace cvn::xel::atan2_hypot
