// Arc tangent, double precision ("vdAtan").
//
// EP:  y = x for |x| <= 1, -1/x above (the reciprocal estimate refined to
//      third order), atan(x) = y E(y^2) + (0 or +-pi/2), E of degree 9 with
//      a constant term just below 1.  Only the infinities are flagged.
// HA:  atan(|x|) = atan(c) + atan(t), t = (|x| - c)/(1 + c |x|) with c = 0,
//      0.5, 1, 1.5 below 0.4375, 0.6875, 1.1875, 2.4375 (high words, the
//      breakpoint itself below), and pi/2 + atan(-1/|x|) above; the quotient
//      from the estimate refined twice, its exact remainder carried into the
//      low part: atan(|x|) = Ahi + (t + (t^3 H(t^2) + (Alo + r2 rem))), H of
//      degree 11.  |x| < 2^-1020, |x| >= 2^993, infinities and NaNs go to the
//      rare-case routine.
// LA:  atan(|x|) = atan(N/4) + atan(t), N/4 the multiple of 1/4 nearest |x|,
//      t = (|x| - N/4)/(1 + |x| N/4) by a true division, atan(t) = t + t^3
//      P(t^2), P of degree 5; pi/2 + atan(-1/|x|) from 7.875 on.  Nothing is
//      flagged.
// The compatible build's kernel is the HA reduction with true divisions and
// exact products in halves.  No argument is an error: nothing is reported.
#include "vecmath/invtrig/dtables.h"
#include "vecmath/invtrig/lanes.h"
#include "vecmath/trig/dreduce.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint64_t one, minus_one, pi2_hi, pi2_lo, fill;
  uint64_t estimate_cap;  // 2^127: any larger operand has a flushed estimate
  uint64_t ep[10];        // e0 .. e9
  uint64_t ha_flag_offset, ha_flag_limit;
  uint64_t ha_breaks[4];  // 0.4375, 0.6875, 1.1875, 2.4375: the high words' last patterns
  uint64_t ha_rows[5][4];  // c, (mask), atan(c) high, atan(c) low; row 0 stands for infinity
  uint64_t ha[12];         // h0 .. h11
  uint64_t la_shifter, la_big, la_clamp;
  uint64_t la[6];          // p0 .. p5
  uint64_t tiny, huge;     // 2^-53, 2^54 of the rare-case routine
};
constexpr Constants C = {
    0x3FF0000000000000, 0xBFF0000000000000, 0x3FF921FB54442D18, 0x3C91A62633145C07,
    0x3FE8000000000000, 0x47E0000000000000,
    {0x3FEFFFFFFEB5A845, 0xBFD55553391CE4C9, 0x3FC999069C08617C, 0xBFC2414862594647,
     0x3FBC0236E7018BA7, 0xBFB56FCD7489159A, 0x3FAD6EE2DACE07AF, 0xBF9F791909CB44C4,
     0x3F85E36A8CED7474, 0xBF5C95B5AB286A02},
    0x8030000000000000, 0xFDD0000000000000,
    {0x3FDC0000FFFFFFFF, 0x3FE60000FFFFFFFF, 0x3FF30000FFFFFFFF, 0x40038000FFFFFFFF},
    {{0x3FF0000000000000, 0, 0x3FF921FB54442D18, 0x3C91A62633145C07},
     {0x3FF8000000000000, ~0ull, 0x3FEF730BD281F69B, 0x3C7007887AF0CBBD},
     {0x3FF0000000000000, ~0ull, 0x3FE921FB54442D18, 0x3C81A62633145C07},
     {0x3FE0000000000000, ~0ull, 0x3FDDAC670561BB4F, 0x3C7A2B7F222F65E2},
     {0x0000000000000000, ~0ull, 0x0000000000000000, 0x0000000000000000}},
    {0xBFD5555555555552, 0x3FC9999999998F43, 0xBFC2492492441A21, 0x3FBC71C719F99F96,
     0xBFB745D119677A4F, 0x3FB3B132B731E73A, 0xBFB1108D326C68ED, 0x3FAE12F1EDF7C393,
     0xBFAA9E755CA13D23, 0x3FA6AD5558FE19C9, 0xBFA04CD71F92185E, 0x3F8BE4FBE6733718},
    0x4318000000000000, 0x401F800000000000, 0x47F0000000000000,
    {0xBFD555555555554D, 0x3FC999999998741E, 0xBFC249248EEF04DA, 0x3FBC71BFEFF916A0,
     0xBFB74257C46790CC, 0x3FB2E9B9F5C4FE97},
    0x3CA0000000000000, 0x4350000000000000,
};

// The lanes of the HA reduction: |x| < 2^-1020 (zeros and subnormals among
// them), |x| >= 2^993, infinities and NaNs, in one signed comparison of
// |x|'s pattern less 0x8030... (which wraps below 2^-1020).
template <class L>
[[gnu::always_inline]] inline typename L::M ha_flagged(L x) {
  const typename L::I d = (as_int(x) & splat<L>(0x7FFFFFFFFFFFFFFF)) - splat<L>(C.ha_flag_offset);
  return d > splat<L>(C.ha_flag_limit - 1);
}

// v, or `cap` where v is above it: a quiet comparison, so that a NaN lane
// (kept as it is) raises nothing, as the minimum instruction would.
template <class L>
[[gnu::always_inline]] inline L capped(L v, uint64_t cap) {
  return select(v > k<L>(cap), k<L>(cap), v);
}

// The interval of a = |x| (by its pattern) and its row: num = a - c and den
// = 1 + c a, or -1 and a on the last, with atan(c) in two parts.
template <class L>
struct Reduced {
  L num, den, hi, lo;
};
template <class L>
[[gnu::always_inline]] inline Reduced<L> ha_reduce(L a) {
  const typename L::I b = as_int(a);
  typename L::M above[4];
  for (int i = 0; i < 4; ++i) above[i] = b > splat<L>(C.ha_breaks[i]);
  const auto pick = [&](int col) {
    L v = k<L>(C.ha_rows[4][col]);
    for (int i = 0; i < 4; ++i) v = select(above[i], k<L>(C.ha_rows[3 - i][col]), v);
    return v;
  };
  const L c = pick(0), one = k<L>(C.one);
  // On the last interval (c = 1, mask 0) the masked forms give -1 and a.
  return {select(above[3], -one, a - c), select(above[3], a, mul_add(c, a, one)), pick(2),
          pick(3)};
}

// t^2 H(t^2) from s = t^2: the even and odd coefficients in s^2, then
// joined.
template <class L>
[[gnu::always_inline]] inline L ha_series(L s) {
  const L s2 = s * s;
  const auto h = [](int i) { return k<L>(C.ha[i]); };
  const L E = mul_add(s2, mul_add(s2, mul_add(s2, mul_add(s2, mul_add(s2, h(11), h(9)), h(7)), h(5)), h(3)), h(1));
  const L O = mul_add(s2, mul_add(s2, mul_add(s2, mul_add(s2, mul_add(s2, h(10), h(8)), h(6)), h(4)), h(2)), h(0));
  return s * mul_add(E, s, O);
}

// The rare cases: +-pi/2 (high plus low part) for the infinities and |x| >=
// 2^54, x itself below 2^-53 (times 1 + |x| for a normal x, raising inexact;
// plus x x for a zero or subnormal, which the flushing mode reads as zero),
// the NaN quieted.  The kernels send nothing between; `between` is the
// arithmetic of the vector path on one lane.
template <class Between>
double atan_rare_value(double x, Between between) {
  const uint64_t b = bits(x);
  const double a = __builtin_fabs(x);
  if ((b & 0x7FF0000000000000) == 0x7FF0000000000000 && (b & 0x000FFFFFFFFFFFFF) != 0) return x + x;
  double y;
  if (a >= from_bits64(C.huge))
    y = from_bits64(C.pi2_hi) + from_bits64(C.pi2_lo);
  else if (a < from_bits64(C.tiny))
    y = (b & 0x7FF0000000000000) != 0 ? (a + 1.0) * a : a * a + a;
  else
    return between(x);
  return __builtin_copysign(y, x);
}

struct AtanBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAtan";
  // One routine for every kernel that flags (LA flags nothing).
  static int32_t callout(const double *x, double *y);
};

#if CVN_XEL_AVX2

struct AtanEP : AtanBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = (as_int(x) & splat<L>(0x7FFFFFFFFFFFFFFF)) == splat<L>(0x7FF0000000000000);
    const L xs = parked(x, rare, 0.75);
    const L a = magnitude(xs), one = k<L>(C.one);
    const typename L::M le = a <= one;
    // -1/x from |x|, with the sign of -x: atan(-x) is -atan(x) whatever the
    // estimate.  The kept lanes take the estimate of 1 and the largest ones
    // that of 2^127, which is flushed to zero as theirs is, so neither a zero
    // nor a huge argument raises a flag on the way.
    const L r0 = reciprocal_estimate(select(le, one, capped(a, C.estimate_cap)));
    const L e = fnma(a, r0, one);
    const L r = fma(r0, fma(e, e, e), r0);
    const L y = select(le, xs, flip(r, sign_of(xs) ^ splat<L>(0x8000000000000000)));
    const L o = with_sign(select(le, L(0.0), k<L>(C.pi2_hi)), sign_of(xs));
    const L s = y * y, s2 = s * s;
    const auto c = [](int i) { return k<L>(C.ep[i]); };
    const L B = fma(s2, fma(s2, fma(s2, fma(s2, c(8), c(6)), c(4)), c(2)), c(0));
    const L A = fma(s2, fma(s2, fma(s2, fma(s2, c(9), c(7)), c(5)), c(3)), c(1));
    return nan_passed(fma(fma(A, s, B), y, o), x, is_nan(x));
  }
};

struct AtanHA : AtanBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  // The remainder's correction r2 rem + Alo: one fused step in the vector
  // lanes, a rounded product and a sum in the strided kernel's one-element
  // tail.
  template <bool fused, class L>
  static L atan_ha(L x, typename L::M &rare) {
    rare = ha_flagged(x);
    const L xs = parked(x, rare, 0.75);
    const L a = magnitude(xs), one = k<L>(C.one);
    const Reduced<L> q = ha_reduce(a);
    // Above 2^127 the estimate is zero: t = -0 and the result Ahi + Alo.
    const L r0 = reciprocal_estimate(capped(q.den, C.estimate_cap));
    const L e = fnma(r0, q.den, one);
    const L r1 = fma(r0, fma(e, e, e), r0);
    const L r2 = fma(r1, fnma(r1, q.den, one), r1);
    const L t = q.num * r2;
    const L rem = fnma(q.den, t, q.num);
    const L u = fused ? fma(r2, rem, q.lo) : r2 * rem + q.lo;
    const L v = fma(ha_series(t * t), t, u);
    return with_sign(q.hi + (t + v), sign_of(xs));
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return atan_ha<true>(x, rare);
  }
  template <class L>
  static L compute_strided_tail(L x, typename L::M &rare) {
    return atan_ha<false>(x, rare);
  }
};

struct AtanLA : AtanBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  static constexpr bool flags_lanes = false;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const L a = magnitude(x), one = k<L>(C.one);
    const typename L::M big = a >= k<L>(C.la_big);
    // The large lanes take their reduction from zero, so that an infinity
    // raises no flag in the branch they discard.
    const L ar = select(big, L(0.0), a);
    const L w = ar + k<L>(C.la_shifter);  // N = 4 |x| rounded, in the low bits
    const L c = w - k<L>(C.la_shifter);
    const L num = select(big, -one, ar - c);
    const L den = select(big, capped(a, C.la_clamp), fma(c, ar, one));
    const L t = num / den;
    const L A = select(big, k<L>(C.pi2_hi),
                       lookup(doubles(datan_la_bits), as_int(w) & typename L::I(31)));
    const L s = t * t, s2 = s * s;
    const auto p = [](int i) { return k<L>(C.la[i]); };
    const L P = fma(fma(fma(s, p(5), p(4)), s2, fma(s, p(3), p(2))), s2, fma(s, p(1), p(0)));
    return nan_through(x, flip(A + fma(P, t * s, t), sign_of(x)));
  }
};

int32_t AtanBase::callout(const double *x, double *y) {
  *y = atan_rare_value(*x, [](double v) {
    f64x1::M rare;
    return AtanHA::compute(f64x1(v), rare).v;
  });
  return XEL_ERRSTATUS_NONE;
}

#else

struct AtanCompat : AtanBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = ha_flagged(x);
    const L xs = parked(x, rare, 0.75);
    const L a = magnitude(xs);
    const Reduced<L> q = ha_reduce(a);
    // t correctly rounded; num - den t exactly: num - RN(den t) is exact (the
    // two are within a factor 2), and so is the rest, the product's error.
    const L t = q.num / q.den;
    const L p = q.den * t;
    const L rem = (q.num - p) - cvn::xel::trig::product_error(q.den, t, p);
    const L v = ha_series(t * t) * t + (rem / q.den + q.lo);
    return with_sign(q.hi + (t + v), sign_of(xs));
  }
};

int32_t AtanBase::callout(const double *x, double *y) {
  *y = atan_rare_value(*x, [](double v) {
    f64x1::M rare;
    return AtanCompat::compute(f64x1(v), rare).v;
  });
  return XEL_ERRSTATUS_NONE;
}

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAtan, AtanLA, AtanHA, AtanEP, AtanCompat)
