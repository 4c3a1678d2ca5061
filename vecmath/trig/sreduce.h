// The large-argument path of the single-precision radian kernels: the exact
// reduction of a float modulo 2 pi with 64 bits of x/(2 pi), and the cosine
// or sine table evaluated at the reduced point.  The kernels run it for the
// whole vector when one of its lanes lies beyond their main path's limit (or
// is Inf or NaN) and keep its results in those lanes only.
//
//   x = 2 pi (m + j/256) + R_hi + R_lo,  |R_hi + R_lo| <= about pi/256
//   f(x) = f(a_j) + R f'(a_j) + (cos R - 1) f(a_j) + (sin R - R) f'(a_j)
//
// Also the rare-case routine of Cos, Sin and Tan.
#pragma once

#include "cvn_xel.h"
#include "vecmath/trig/slanes.h"
#include "vecmath/trig/stables.h"

namespace cvn::xel::strig {

struct ReduceConstants {
  uint32_t significand, implicit, half_mask;
  uint32_t one;            // exponent word of the first piece
  uint32_t second, second_bits;   // 2^-23: exponent word of the second piece; its bits of hi32
  uint32_t third, third_bits;     // 2^-46: the same for the third piece, bits of lo32
  uint32_t index_shifter;  // 1.5 2^15: adding it rounds to a multiple of 1/256
  uint32_t index_mask;
  uint32_t two_pi_hi, two_pi_lo;   // 2 pi as a float pair
  uint32_t small;          // 2^-20: at or below it, R = x
  uint32_t two_pi_head, two_pi_tail;  // 2 pi cut to 12 bits and the rest (no fma)
  uint32_t head_mask;
  uint32_t s1, s2;         // sin R - R = R^3 (S1 + S2 R^2)
  uint32_t c1, c2;         // cos R - 1 = R^2 (C1 + C2 R^2)
};
inline constexpr ReduceConstants kReduce = {
    0x007FFFFF, 0x00800000, 0x0000FFFF, 0x3F800000, 0x34000000, 0x000001FF,
    0x28800000, 0x0003FFFF, 0x47400000, 0x000000FF, 0x40C90FDB, 0xB43BBD2E,
    0x35800000, 0x40C91000, 0xB795777A, 0xFFFFF000, 0xBE2AAAAB, 0x3C08885C,
    0xBF000000, 0x3D2AAA7C,
};

template <class L>
struct Reduced {
  typename L::I j;  // 0 to 255, the sign of x carried
  L hi, lo;
};

// x modulo 2 pi for every lane (Inf and NaN give meaningless values).  The
// row of 2/pi bits at x's exponent times the 24-bit significand gives the
// 64-bit fraction F = frac(|x|/(2 pi)) (short by at most 2 2^-64: the
// partial products below 2^-64 are not formed), in 16-bit columns so that
// every product fits 32 bits.  F is cut into a float of its first 23 bits,
// one of the next 23 and one of the last 18 (each piece exact, built on the
// bits under a known exponent and then the exponent's unit subtracted), the
// first rounded to a multiple of 1/256 for j, and the rest scaled by 2 pi as
// a float pair.
template <class L>
[[gnu::always_inline]] inline Reduced<L> sTrigReduceLarge(L x) {
  using I = typename L::I;
  const ReduceConstants &K = kReduce;
  const I b = as_int(x);
  const I e = srl(b & splat<L>(kExponent), 23);
  L w[4];
  lookup4(floats(sTrigTwoOverPiBits), sll(e, 1) + e, w);
  const I mask = splat<L>(K.half_mask);
  const I m = (b & splat<L>(K.significand)) + splat<L>(K.implicit);
  const I mh = srl(m, 16), ml = m & mask;
  const I w0h = srl(as_int(w[0]), 16), w0l = as_int(w[0]) & mask;
  const I w1h = srl(as_int(w[1]), 16), w1l = as_int(w[1]) & mask;
  const I w2h = srl(as_int(w[2]), 16), w2l = as_int(w[2]) & mask;
  const I ml_w1l = mul_lo(ml, w1l), ml_w1h = mul_lo(ml, w1h), ml_w0l = mul_lo(ml, w0l);
  const I k0 = srl(mul_lo(mh, w2l), 16) + (ml_w1l & mask) + mul_lo(mh, w2h) +
               srl(mul_lo(ml, w2h), 16);
  const I k1 = srl(k0, 16) + (ml_w1h & mask) + mul_lo(mh, w1l) + srl(ml_w1l, 16);
  const I k2 = srl(k1, 16) + (ml_w0l & mask) + mul_lo(mh, w1h) + srl(ml_w1h, 16);
  const I k3 = srl(k2, 16) + (mul_lo(ml, w0h) & mask) + mul_lo(mh, w0l) + srl(ml_w0l, 16);
  const I lo32 = sll(k1, 16) + (k0 & mask), hi32 = sll(k3, 16) + (k2 & mask);

  const I s = b & splat<L>(kSign);
  const L p1 = as_float(srl(hi32, 9) | (s ^ splat<L>(K.one)));
  const I e2 = s ^ splat<L>(K.second), e3 = s ^ splat<L>(K.third);
  const L r2 =
      as_float(sll(hi32 & splat<L>(K.second_bits), 14) | srl(lo32, 18) | e2) - as_float(e2);
  const L r3 = as_float(sll(lo32 & splat<L>(K.third_bits), 5) | e3) - as_float(e3);
  const L shifter = constant<L>(K.index_shifter);
  const L t = p1 + shifter;
  const I j = as_int(t) & splat<L>(K.index_mask);
  const L r1 = p1 - (t - shifter);  // in [-1/512, 1/512]
  const L r_hi = r1 + r2;
  const L r_lo = r3 + (r2 + (r1 - r_hi));
#if CVN_XEL_AVX2
  const L two_pi = constant<L>(K.two_pi_hi);
  const L R_hi = r_hi * two_pi;
  const L ep = fma(two_pi, r_hi, neg(R_hi));  // the product's rounding error
  const L R_lo = fma(r_lo, two_pi, fma(r_hi, constant<L>(K.two_pi_lo), ep));
#else
  // r_hi = h + t with h of 12 bits, so that h times the 12-bit head of 2 pi
  // is exact; the other products are small beside it.
  const L h = as_float(as_int(r_hi) & splat<L>(K.head_mask));
  const L tl = r_hi - h;
  const L head = constant<L>(K.two_pi_head), tail = constant<L>(K.two_pi_tail);
  const L ph = head * h;
  const L M = (head * tl + h * tail) + (r_lo * constant<L>(K.two_pi_hi) + tl * tail);
  const L R_hi = M + ph;
  const L R_lo = M + (ph - R_hi);
#endif
  const auto small = ~above(x, K.small);
  return {j, select(small, x, R_hi), select(small, L(0.0f), R_lo)};
}

// f at 2 pi j/256 + R_hi + R_lo from row j = (T0, T1, T2, T3) of the
// function's table: T1 + T2 = f(a_j) and T0 + T3 = f'(a_j), T3 a power of
// two.  H = T1 + R (T3 + T0) is formed with the rounding errors of both
// steps kept (L); the low-order terms, small beside H, are summed first.
// The cosine reads row j of sCosTable256 (rows = kCosRows), the sine row
// j - 64 (kSinRows).
template <class L>
[[gnu::always_inline]] inline L sTrigTableEvaluate(const Reduced<L> &r, int rows) {
  const ReduceConstants &K = kReduce;
  using I = typename L::I;
  L T[4];
  lookup4(floats(sCosTable256), sll((r.j + I(rows)) & I(255), 2), T);
  const L R = r.hi;
  const L R2 = R * R;
  const L sp = R * (R2 * mul_add(constant<L>(K.s2), R2, constant<L>(K.s1)));
  const L cp = R2 * mul_add(constant<L>(K.c2), R2, constant<L>(K.c1));
  const L A1 = mul_add(R, T[3], T[1]);
  const L H = mul_add(T[0], R, A1);
  const L low = mul_add(T[3], R, T[1] - A1) + mul_add(R, T[0], A1 - H);
  const L G = neg_mul_add(R, T[1], T[0] + T[3]);
  const L P2 = mul_add(r.lo, G, T[2]);
  const L P3 = mul_add(cp, T[1], P2);
  const L P1 = mul_add(sp, G, low);
  return H + (P3 + P1);
}

// The lanes of x beyond `limit` (or Inf, NaN) take `large`, the others
// `main` (both functions of the lanes).  When the vector holds both kinds,
// the main path runs on 0 in the large lanes, so that it raises no flag for
// them; when every lane is beyond, it does not run.  Inf and NaN are left to
// the rare-case routine.
template <class L, class Large, class Main>
[[gnu::always_inline]] inline L split_at_limit(L x, typename L::M &rare, uint32_t limit,
                                               Large large, Main main) {
  const auto beyond = above(x, limit);
  if (__builtin_expect(!any(beyond), 1)) {
    rare = typename L::M{};
    return main(x);
  }
  rare = inf_or_nan(x);
  const L y = large(x);
  if (every<L>(beyond)) return y;
  return select(beyond, y, main(select(beyond, L(0.0f), x)));
}

// What the kernel frame sees of a kernel whose lanes beyond `limit` (or Inf,
// NaN) take a large-argument path: `Self` gives main_path(x) and large(x),
// both functions of the lanes.  The frame tests a pass's lanes first and
// runs the main path alone when none lies beyond.
template <class Self, uint32_t limit>
struct BeyondLimit {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return split_at_limit(
        x, rare, limit, [](L v) { return Self::large(v); }, [](L v) { return Self::main_path(v); });
  }
  template <class L>
  static typename L::M flags(L x) {
    return above(x, limit);
  }
  template <class L>
  static L unflagged(L x) {
    return Self::main_path(x);
  }
};

// Cos and Sin: the large lanes evaluate the function's table (`rows`) at
// their reduced argument.
template <class Self, uint32_t limit, int rows>
struct RadianLanes : BeyondLimit<Self, limit> {
  template <class L>
  static L large(L x) {
    return sTrigTableEvaluate(sTrigReduceLarge(x), rows);
  }
};

// The rare-case routine of Cos, Sin and Tan: Inf gives the default NaN
// (Inf times 0, raising invalid) and a domain error; a NaN comes back
// quieted.  The kernels call it for those lanes only.
inline int32_t radian_callout(const float *in, float *out) {
  const float x = *in;
  const uint32_t b = std::bit_cast<uint32_t>(x);
  if ((b & kExponent) != kExponent) return XEL_ERRSTATUS_NONE;
  if ((b & 0x007FFFFF) == 0) {
    *out = x * opaque(0.0f);
    return XEL_ERRSTATUS_DOMAIN;
  }
  *out = x * x;
  return XEL_ERRSTATUS_NONE;
}

}  // namespace cvn::xel::strig
