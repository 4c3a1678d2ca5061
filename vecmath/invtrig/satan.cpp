// Arc tangent, single precision ("vsAtan").
//
// EP:  t = x for |x| <= 1, -1/x above (the reciprocal estimate of |x| and one
//      Newton step), atan(x) = t p(t^2) + (0 or +-pi/2), p of degree 3 with a
//      leading coefficient below 1.  Only the infinities are flagged.
// LA:  the same with a true division and p of degree 8 in t^2; nothing is
//      flagged (the infinities give t = -+0 and the result +-pi/2).
// HA:  the interval reduction of atan.h with q = N/D from the reciprocal
//      estimate of D refined to second order and the exact remainder of the
//      quotient carried into the low part: atan(|x|) = (q + v) + atan(b)
//      high, v = q^3 p(q^2) + atan(b) low + c1 rem.  |x| < 2^-125, |x| >=
//      2^123, infinities and NaNs go to the rare-case routine.
// The compatible build's kernels evaluate the HA reduction in double.  No
// argument is an error: nothing is ever reported.
#include "vecmath/invtrig/atan.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint32_t one, two, pi2;
  uint32_t ep[4];   // C7, C5, C3, C1
  uint32_t la[9];   // C17, C15, ..., C1
};
constexpr Constants C = {
    0x3F800000, 0x40000000, 0x3FC90FDB,
    {0xBD324820, 0x3E1E481B, 0xBEA6A8A3, 0x3F7FF145},
    {0x3B322CC0, 0xBC7F2631, 0x3D2BC384, 0xBD987629, 0x3DD96474, 0xBE1161F8, 0x3E4CB79F,
     0xBEAAAA49, 0x3F800000},
};

// NaN quietly (x + x in single precision); the rest in double, rounded once.
float atan_rare_value(float x) {
  return nan_bits(bits(x)) ? x + x : (float)atan_rare_double(x, 0x1p-52);
}

int32_t atan_rare(const float *x, float *y) {
  *y = atan_rare_value(*x);
  return XEL_ERRSTATUS_NONE;
}

struct AtanBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAtan";
  static int32_t callout(const float *x, float *y) { return atan_rare(x, y); }
};

#if CVN_XEL_AVX2

// The EP and LA reduction: t = x (|x| <= 1) or -1/x, s0 = 0 or pi/2 with the
// sign of x.  The reciprocal is taken of |x| and given the sign of -x, so
// that atan(-x) is -atan(x) whatever the estimate, and of 1 in the lanes
// that keep x, so that a zero raises no flag.
template <class L>
struct Octant {
  typename L::M le, nan;
  L den, s0;
  typename L::I minus_sign;  // the sign bit of -x
};
template <class L>
[[gnu::always_inline]] inline Octant<L> octant(L x) {
  Octant<L> o;
  o.nan = is_nan(x);
  const L a = magnitude(x);
  o.le = a <= k<L>(C.one);
  o.den = select(o.le, k<L>(C.one), a);
  o.minus_sign = sign_of(x) ^ splat<L>(kSign);
  o.s0 = flip(select(o.le, L(0.0f), k<L>(C.pi2)), sign_of(x));
  return o;
}

struct AtanEP : AtanBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = (as_int(x) & splat<L>(kMagnitude)) == splat<L>(kInfinity);
    const L xs = parked(x, rare, 0.75f);
    const Octant<L> o = octant(xs);
    const L c = rcp_estimate(o.den);
    const L c1 = c * fma(-o.den, c, k<L>(C.two));
    const L t = select(o.le, xs, flip(c1, o.minus_sign));
    const L t2 = t * t, t4 = t2 * t2;
    const auto e = [](int i) { return k<L>(C.ep[i]); };
    const L p = fma(t2, fma(e(0), t4, e(2)), fma(e(1), t4, e(3)));
    return nan_passed(fma(t, p, o.s0), x, o.nan);
  }
};

struct AtanLA : AtanBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static constexpr bool flags_lanes = false;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const Octant<L> o = octant(x);
    const L t = select(o.le, x, flip(k<L>(C.one) / o.den, o.minus_sign));
    const L t2 = t * t, t4 = t2 * t2;
    const auto c = [](int i) { return k<L>(C.la[8 - i]); };  // c(n): the coefficient of t^(2n+1)
    const L A = fma(t4, fma(t4, fma(c(8), t4, c(6)), c(4)), c(2));
    const L B = fma(t4, fma(t4, fma(c(7), t4, c(5)), c(3)), c(1));
    const L p = fma(t2, fma(t2, A, B), k<L>(C.one));
    return nan_passed(fma(t, p, o.s0), x, o.nan);
  }
};

struct AtanHA : AtanBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = atan_flagged(x);
    const L xs = parked(x, rare, 0.75f);
    const L a = magnitude(xs), one = k<L>(C.one);
    const AtanInterval<L> iv = atan_interval(a, kAtanParts);
    const L N = select(iv.last, -one, a - iv.b);
    const L D = select(iv.last, a, fma(iv.b, a, one));
    const L c = rcp_estimate(D);
    const L e = fma(-D, c, one);
    const L c1 = fma(fma(e, e, e), c, c);
    const L q = N * c1;
    const L rem = fma(-q, D, N);
    const L low = fma(c1, rem, iv.lo);
    const L t2 = q * q;
    const L v = fma(q, t2 * atan_series(t2), low);
    return with_sign((q + v) + iv.hi, sign_of(xs));
  }
};

#else

struct AtanCompat : AtanBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = atan_flagged(x);
    const L xs = parked(x, rare, 0.75f);
    const L a = magnitude(xs);
    return with_sign(atan_in_double(a, atan_interval(a, kAtanParts), 1.0), sign_of(xs));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sAtan, AtanLA, AtanHA, AtanEP, AtanCompat)
