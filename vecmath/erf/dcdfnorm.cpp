// Normal distribution function, double precision ("vdCdfNorm").
//
// Phi(x) = Q(-x) with the upper tail Q(y) = erfc(y/sqrt(2))/2 and the
// density phi(y).  y = min(|x|, clamp) = x0 + d, x0 = i h on a grid of step
// h (1/64 EP, 1/128 LA and HA), found by adding a shifter whose last place
// is h:
//   Q(x0 + d) = Q(x0) - phi(x0) d (1 + R),
//   1 + R = int_0^1 exp(-t v - d^2 v^2/2) dv,  t = x0 d,
// with Q(x0) and phi(x0) from row i, both scaled by 2^128 so that they stay
// normal doubles where Phi is subnormal, and R a short series in t and d^2.
// HA carries Q(x0) to about 62 bits (T0 rounded toward zero plus k 2^-61
// T1, k packed into the top of the density's word) and keeps the rounding
// error of T0 - T1 d.  The last step scales back and gives Q(|x|) for
// negative x or 1 - Q(x) for positive x with one rounding: fma(V, -+2^-128,
// 0 or 1), subnormal results included.  At the clamp the last row gives 0
// (EP, LA) or 2^-1022 (HA), both 0 or 1 once scaled back.
//
// Lanes with x <= -38.485408335567335 (the smallest x whose Phi rounds to
// 2^-1074) and NaN go to the rare-case routine: NaN stays NaN, -Inf gives
// +0, -38.485408335567335 gives 2^-1074 and anything below it +0 with the
// underflow status.
//
// Compatible build, all slots: HA without fused operations, the product
// T1 d split at a 10-bit head of T1.
#include "vecmath/erf/dcdfnorm_tables.h"
#include "vecmath/erf/lanes.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint64_t threshold;        // 38.485408335567335: negative x this large are flagged
  uint64_t infinity;
  uint64_t clamp_la_ha;      // 38.4921875 = 4927/128
  uint64_t clamp_ep;         // 38.5 = 2464/64
  uint64_t shifter_la_ha;    // 2^45: its last place is 1/128
  uint64_t shifter_ep;       // 2^46: its last place is 1/64
  uint64_t floor;            // 2^-128, also the scale back
  uint64_t half;
  uint64_t one;
  uint64_t two_m9;           // 2^-9, whose pattern holds k in its last bits
  uint64_t exponent;         // exponent field
  uint64_t lowest_exponent;  // exponent field of 2^-1022
  uint64_t packed;           // exponent difference and fraction of T1
  uint64_t head10;           // sign, exponent and 9 fraction bits
  uint64_t two_128;
};
constexpr Constants C = {
    0x40433E21DC3F3BD7, 0x7FF0000000000000, 0x40433F0000000000, 0x4043400000000000,
    0x42C0000000000000, 0x42D0000000000000, 0x37F0000000000000, 0x3FE0000000000000,
    0x3FF0000000000000, 0x3F60000000000000, 0x7FF0000000000000, 0x0010000000000000,
    0x007FFFFFFFFFFFFF, 0xFFFFF80000000000, 0x47F0000000000000,
};

template <class L>
using M = typename L::M;

// The ordered comparison -38.485408335567335 < x fails: x at or below it,
// -Inf, or a NaN of either sign.
template <class L>
M<L> flagged(L x) {
#if CVN_XEL_AVX2
  return ~(negative(constant<L>(C.threshold)) < x);
#else  // the same on the patterns: SSE2's ordered compares signal on quiet NaNs
  const IntOf<L> a = as_int(magnitude(x));
  return ((as_int(x) < pattern<L>(0)) & (a > pattern<L>(C.threshold - 1))) |
         (a > pattern<L>(C.infinity));
#endif
}

// p(t) by Horner's rule from the highest coefficient, a multiply-add a step
// (fused in the AVX2 build).
template <size_t N, class L>
[[gnu::always_inline]] inline L horner(const uint64_t (&c)[N], L t) {
  L p = constant<L>(c[0]);
  for (size_t j = 1; j < N; ++j) p = mul_add(p, t, constant<L>(c[j]));
  return p;
}

// y = min(|x|, clamp) as x0 + d: the row i = y/h rounded to nearest (ties
// to even) from the low bits of y + shifter, x0 = i h exactly, and d =
// max(y, 2^-128) - x0 (exact, |d| <= h/2; the floor keeps t and d^2 away
// from zero for tiny y, harmlessly: T1 d is then far below T0's last place).
template <class L>
struct Reduced {
  IntOf<L> offset;  // of row i, in doubles
  L d, t, d2;
  Reduced(L x, uint64_t clamp, uint64_t shifter) {
    const L y = smaller(magnitude(x), constant<L>(clamp));  // a NaN gives the clamp
    const L g = y + constant<L>(shifter);
    offset = sll(as_int(g) - pattern<L>(shifter), 1);
    const L x0 = g - constant<L>(shifter);
    d = max(y, constant<L>(C.floor)) - x0;  // y is not a NaN
    t = x0 * d;
    d2 = d * d;
  }
};

// Phi(x) from V = 2^128 Q(|x|): V 2^-128 for x with the sign bit set (-0
// among them), 1 - V 2^-128 otherwise, rounded once.  Without a fused
// operation the positive side is (V - 2^128) (-2^-128): the sum is rounded
// once and the product, at least 1/2, is exact.
template <class L>
[[gnu::always_inline]] inline L from_upper_tail(L V, L x) {
  const M<L> negative_x = as_int(x) < pattern<L>(0);
  const L s = flip_sign(constant<L>(C.floor | sign_mask<L>), sign_bit(x));
#if CVN_XEL_AVX2
  return fma(V, s, select(negative_x, L(0.0), constant<L>(C.one)));
#else
  return s * (select(negative_x, L(0.0), negative(constant<L>(C.two_128))) + V);
#endif
}

// NaN (x x, quieted) and -Inf (+0) with status 0; -38.485408335567335
// gives Phi rounded once, 2^-1074, raising underflow and inexact (+0 where
// subnormal results are flushed); below it Phi rounds to +0, reported as
// underflow.
int32_t cdfnorm_rare(const double *in, double *out) {
  const double x = *in;
  if (x != x) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (x == -__builtin_inf()) {
    *out = 0.0;
    return XEL_ERRSTATUS_NONE;
  }
  const double tiny = opaque(std::bit_cast<double>(uint64_t(0x0010000000000001)));
  if (x < -std::bit_cast<double>(C.threshold)) {
    *out = tiny * tiny;
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  *out = tiny * opaque(0x1p-52);  // 2^-1074 (1 + 2^-52), rounded
  return XEL_ERRSTATUS_NONE;
}

struct CdfNormBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdCdfNorm";
  static int32_t callout(const double *x, double *y) { return cdfnorm_rare(x, y); }
};

// V = T0 + k 2^-61 T1 - T1 d (1 + a + d^2 b), a = S0 t^2 - t/2, b = S1 t +
// (S3 d^2 + S2) d^2 - 1/6, with the rounding error of T0 - T1 d kept: fused,
// hi - e = T0 - T1 d exactly; unfused, T1 = head + rest with a 10-bit head,
// whose product with d is exact wherever T1 d comes close to T0 (there d
// has at most 43 significant bits).
struct CdfNormHA : CdfNormBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = unit_block;
  template <class L>
  static L compute(L x, M<L> &rare) {
    rare = flagged(x);
    const DCdfNormSeries &S = dcdfnorm_series();
    const Reduced<L> r(x, C.clamp_la_ha, C.shifter_la_ha);
    const L d = r.d, t = r.t, d2 = r.d2;
    L T0, T1w;
    gather_pair(doubles(cvn_xel_kernel_dCdfNorm_HA_gridtab), r.offset, T0, T1w);
    const IntOf<L> w1 = as_int(T1w);
    const L T1 = as_float((w1 & pattern<L>(C.packed)) + (as_int(T0) & pattern<L>(C.exponent)) -
                          pattern<L>(C.lowest_exponent));
    const L k = as_float(srl(w1, 55) | pattern<L>(C.two_m9)) - constant<L>(C.two_m9);
    const L a = mul_add(horner(S.ha_s0, t), t * t, negative(constant<L>(C.half) * t));
    const L c = mul_add(mul_add(horner(S.ha_s3, t), d2, horner(S.ha_s2, t)), d2,
                        constant<L>(S.ha_sixth));
    const L b = mul_add(horner(S.ha_s1, t), t, c);
    const L w = mul_add(a, d, mul_add(b, d * d2, negative(k)));
#if CVN_XEL_AVX2
    const L hi = fma(negative(T1), d, T0);
    const L e = fma(T1, d, negative(T0 - hi));
    const L V = hi - fma(w, T1, e);
#else
    const L head = as_float(as_int(T1) & pattern<L>(C.head10));
    const L p = head * d;
    const L hi = T0 - p;
    const L V = hi - (((p - (T0 - hi)) + (T1 - head) * d) + T1 * w);
#endif
    return from_upper_tail(V, x);
  }
};

#if CVN_XEL_AVX2

// V = T0 - fma(R, u, u), u = d T1, from the rounded row (T0, T1).
template <class L>
[[gnu::always_inline]] inline L less_slope(const uint64_t *table, IntOf<L> offset, L d, L R) {
  L T0, T1;
  gather_pair(doubles(table), offset, T0, T1);
  const L u = d * T1;
  return T0 - fma(R, u, u);
}

// EP: R = S0 t^2 - t/2 + S1 d^2, grid 1/64.
struct CdfNormEP : CdfNormBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, M<L> &rare) {
    rare = flagged(x);
    const DCdfNormSeries &S = dcdfnorm_series();
    const Reduced<L> r(x, C.clamp_ep, C.shifter_ep);
    const L R = fma(horner(S.ep_s0, r.t), r.t * r.t,
                    fma(r.t, constant<L>(S.ep_half), r.d2 * horner(S.ep_s1, r.t)));
    return from_upper_tail(less_slope(cvn_xel_kernel_dCdfNorm_EP_gridtab, r.offset, r.d, R), x);
  }
};

// LA: R = S0 t^2 - t/2 + (S1 t + S2 d^2 - 1/6) d^2, grid 1/128.
struct CdfNormLA : CdfNormBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, M<L> &rare) {
    rare = flagged(x);
    const DCdfNormSeries &S = dcdfnorm_series();
    const Reduced<L> r(x, C.clamp_la_ha, C.shifter_la_ha);
    const L t = r.t, d2 = r.d2;
    const L c = fma(horner(S.la_s2, t), d2, constant<L>(S.la_sixth));
    const L b = fma(fma(horner(S.la_s1, t), t, c), d2, negative(constant<L>(C.half) * t));
    const L R = fma(horner(S.la_s0, t), t * t, b);
    return from_upper_tail(less_slope(cvn_xel_kernel_dCdfNorm_LA_gridtab, r.offset, r.d, R), x);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dCdfNorm, CdfNormLA, CdfNormHA, CdfNormEP, CdfNormHA)
