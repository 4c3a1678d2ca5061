// Argument of single-precision complex numbers ("vcArg"): r = atan2(im, re)
// in [-pi, pi] with the sign of im.
//
// v = atan(min/max) of the magnitudes (ax, ay) in [0, pi/2], then the
// quadrant: v with the sign of re, plus pi for negative re, with the sign
// of im.
//   EP:  t = num/den in [-1, 1] from the reciprocal estimate and one Newton
//        step, v = off + t P(t^2), P of degree 3 (relative error ~2.2e-4);
//   LA:  t by a true division, P of degree 8 (~4.7e-8);
//   HA:  ay/ax reduced against the breakpoints 0, 1/2, 1, 2 and infinity,
//        t = (ay - b ax)/(ax + b ay) with its remainder, and atan(b) and pi
//        in two parts.
// Lanes with a part below 2^-125 (2^-124 for HA) or from 2^123 on are
// special: those with a zero part (and no NaN) take the zero rule inline
// (0 or pi/2 by the larger part, then the quadrant), the rest go to the
// rare-case routine, which works in double and double-double.  No input is
// an error.
// Compatible build, all slots: HA without fused operations, the quotient
// and its remainder from a double division.
#include <cmath>

#include "vecmath/atan/arg.h"
#include "vecmath/polar/polar.h"
#include "vecmath/roots/lanes.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::polar;

struct Constants {
  uint32_t magnitude, sign;
  uint32_t pi, pi_2;          // RN(pi), RN(pi/2)
  uint32_t two, one;
  uint32_t ep[4];             // c3, c1, c2, c0
  uint32_t la[8];             // d1 .. d8
  uint32_t ha_bound[4];       // 0.375, 0.72, 1.75, 2.6875
  uint32_t ha_atan_hi[5], ha_atan_lo[5];
  uint32_t ha_b[5];           // 0, 0.5, 1, 2, (unused)
  uint32_t ha[4];             // h1 .. h4
  uint32_t ha_pi_hi, ha_pi_lo_neg;  // pi in two parts, the low part negated
};
constexpr Constants C = {
    0x7FFFFFFF, 0x80000000, 0x40490FDB, 0x3FC90FDB, 0x40000000, 0x3F800000,
    {0xBD324820, 0xBEA6A8A3, 0x3E1E481B, 0x3F7FF145},
    {0xBEAAAA49, 0x3E4CB79F, 0xBE1161F8, 0x3DD96474, 0xBD987629, 0x3D2BC384, 0xBC7F2631,
     0x3B322CC0},
    {0x3EC00000, 0x3F3851EC, 0x3FE00000, 0x402C0000},
    {0x00000000, 0x3EED6338, 0x3F490FD8, 0x3F8DB710, 0x3FC90FD8},
    {0x00000000, 0x31AC3768, 0x34288858, 0xB4DA2880, 0x34A88858},
    {0x00000000, 0x3F000000, 0x3F800000, 0x40000000, 0x00000000},
    {0xBEAAAA6C, 0x3E4CAA3B, 0xBE0F4E4E, 0x3DAE1329},
    0x40490FE0, 0x35ABBBD3};

// Double constants of the rare-case routine: pi and pi/2 as head and tail.
constexpr double kPiHi = 3.141592653589793, kPiLo = 1.2246467991473532e-16;
constexpr double kPi2Hi = 1.5707963267948966, kPi2Lo = 6.123233995736766e-17;
constexpr double kPi4Hi = 0.7853981633974483, kPi4Lo = 3.061616997868383e-17;
constexpr double k3Pi4Hi = 2.356194490192345, k3Pi4Lo = 9.184850993605148e-17;

// The rare-case routine: NaNs, infinities, zeros (also the parts that read
// as zero under denormals-are-zero) and finite parts far apart or at the
// ends of the range, in double.
int32_t arg_rare(const float *z, float *r) {
  const uint32_t rb = bits(z[0]), ib = bits(z[1]);
  const uint32_t ra = rb & C.magnitude, ia = ib & C.magnitude;
  const uint32_t im_sign = ib & C.sign;
  const bool re_negative = rb & C.sign;
  // The result's magnitude, rounded to float, gets the sign of im.
  const auto with_sign = [&](double v) {
    *r = float_of(bits((float)v) | im_sign);
    return XEL_ERRSTATUS_NONE;
  };
  if (ia > 0x7F800000 || ra > 0x7F800000) {
    // im's NaN when im is a NaN, otherwise re's, quieted.
    *r = ia > 0x7F800000 ? opaque(z[1]) + 0.0f : opaque(z[0]) + 0.0f;
    return XEL_ERRSTATUS_NONE;
  }
  if (ia == 0x7F800000) {
    if (ra == 0x7F800000) return with_sign(re_negative ? k3Pi4Hi + k3Pi4Lo : kPi4Hi + kPi4Lo);
    return with_sign(kPi2Hi + kPi2Lo);
  }
  if (ra == 0x7F800000) return with_sign(re_negative ? kPiHi + kPiLo : 0.0);
  // Both finite: the parts as read by the arithmetic (a subnormal is zero
  // under denormals-are-zero, so two subnormal parts give the zero pair's
  // result, never 0/0).
  const double X = std::fabs((double)z[0]), Y = std::fabs((double)z[1]);
  if (Y == 0.0) return with_sign(re_negative ? kPiHi + kPiLo : 0.0);
  if (X == 0.0) return with_sign(kPi2Hi + kPi2Lo);
  const int D = int(bits(Y) >> 52) - int(bits(X) >> 52);
  if (D <= -54) {
    if (re_negative) return with_sign(kPiHi + kPiLo);
    // Y/X raising inexact; below the normal floats, rounded to float first.
    const double q = Y / X;
    const float qs = (float)q;
    if (std::fabs(qs) >= 0x1p-126f) return with_sign(q * (1.0 + q));
    return with_sign(q + double(qs * qs));
  }
  if (D >= 74) return with_sign(kPi2Hi + kPi2Lo);
  if (D >= 54) return with_sign((kPi2Lo - (double)z[0] / Y) + kPi2Hi);
  return with_sign(cvn::xel::atan::arg_positive(X, Y, re_negative));
}

}  // namespace

extern "C" int32_t cvn_xel_kernel_cArg_LA_callout(const float *z, float *r) { return arg_rare(z, r); }
extern "C" int32_t cvn_xel_kernel_cArg_HA_callout(const float *z, float *r) { return arg_rare(z, r); }
extern "C" int32_t cvn_xel_kernel_cArg_EP_callout(const float *z, float *r) { return arg_rare(z, r); }

namespace {

template <class L>
L k(uint32_t b) {
  return L::from_bits(b);
}
template <class L>
typename L::I ki(uint32_t b) {
  return typename L::I(int32_t(b));
}

// The parts' magnitudes and sign bits, and the lanes for the routine: a magnitude
// pattern below `lower` or from 2^123 (0x7D000000) on.  Both ends in one
// signed comparison: b - (2^31 + lower) > 0x7D000000 - lower - 1 - 2^31,
// wrapping.
template <class L>
struct Parts {
  L ax, ay;
  typename L::I re_sign, im_sign;
  typename L::M special;
};
template <uint32_t lower, class L>
Parts<L> parts(L re, L im) {
  using I = typename L::I;
  const I mag = ki<L>(C.magnitude), sgn = ki<L>(C.sign);
  const I a = as_int(re) & mag, b = as_int(im) & mag;
  const I offset = ki<L>(0x80000000u + lower), limit = ki<L>(0x7D000000u - lower - 1 - 0x80000000u);
  const typename L::M special = ((a - offset) > limit) | ((b - offset) > limit);
  return {as_float(a), as_float(b), as_int(re) & sgn, as_int(im) & sgn, special};
}

// v in [0, pi/2] placed by the signs: v with re's sign, plus pi when re is
// negative (pi - v), with im's sign.
template <class L>
L quadrant(L v, const Parts<L> &p) {
  const typename L::M neg = p.re_sign == ki<L>(C.sign);
  const L signed_v = as_float(as_int(v) | p.re_sign);
  return as_float(as_int(signed_v + select(neg, k<L>(C.pi), L(0.0f))) | p.im_sign);
}

// The zero rule: a special lane with a zero part and no NaN gets 0 or pi/2
// (pi/2 when ay is not below ax and not zero), placed by the signs.  Those
// lanes leave the routine's set; the rest stay for the routine.
template <class L>
L zero_rule(L computed, const Parts<L> &p, typename L::M &rare) {
  const typename L::I a = as_int(p.ax), b = as_int(p.ay);
  const typename L::I zero = ki<L>(0), inf = ki<L>(0x7F800000);
  const typename L::M rule = p.special & ((a == zero) | (b == zero)) & ~((a > inf) | (b > inf));
  const typename L::M upright = ~(b < a) & ~(b == zero);
  rare = p.special & ~rule;
  return select(rule, quadrant(select(upright, k<L>(C.pi_2), L(0.0f)), p), computed);
}

// Special lanes compute on (1, 1), which raises nothing.
template <class L>
Parts<L> regular(Parts<L> p) {
  p.ax = select(p.special, k<L>(C.one), p.ax);
  p.ay = select(p.special, k<L>(C.one), p.ay);
  return p;
}

// num/den in [-1, 1] and the offset: ay/ax below the diagonal, -ax/ay plus
// pi/2 on and above it.
template <class L>
void octant(const Parts<L> &p, L &num, L &den, L &off) {
  const typename L::M below = p.ay < p.ax;
  num = select(below, p.ay, -p.ax);
  den = select(below, p.ax, p.ay);
  off = select(below, L(0.0f), k<L>(C.pi_2));
}

// HA: the interval of ay/ax by the products of ax with 0.375, 0.72, 1.75 and
// 2.6875 (compared as patterns: ay at or above the first three, strictly
// above the last), t = (ay - b ax)/(ax + b ay) within about +-0.375 with its
// remainder lo (plus atan(b)_lo) from `quotient`, and
// v = atan(b)_hi + (t + (t w + lo)), w = s P(s).  For negative re the low
// part of pi is folded into lo and its high part added last.
template <class L, class Quotient>
L arg_ha(L re, L im, typename L::M &rare, Quotient quotient) {
  using I = typename L::I;
  const Parts<L> p0 = parts<0x01800000>(re, im), p = regular(p0);
  const I by = as_int(p.ay);
  I j = ki<L>(0);
  for (int i = 0; i < 4; ++i) {
    const I c = as_int(k<L>(C.ha_bound[i]) * p.ax);
    j = j + select(i < 3 ? ~(by < c) : c < by, ki<L>(1), ki<L>(0));
  }
  L b = L(0.0f), hi = L(0.0f), lo_b = L(0.0f);
  for (int i = 1; i < 5; ++i) {
    const typename L::M m = j == ki<L>(uint32_t(i));
    b = select(m, k<L>(C.ha_b[i]), b);
    hi = select(m, k<L>(C.ha_atan_hi[i]), hi);
    lo_b = select(m, k<L>(C.ha_atan_lo[i]), lo_b);
  }
  const typename L::M last = j == ki<L>(4);
  const L num = select(last, -p.ax, mul_add(-b, p.ax, p.ay));
  const L den = select(last, p.ay, mul_add(b, p.ay, p.ax));
  L t, lo;
  quotient(num, den, lo_b, t, lo);
  const L s = t * t, u = s * s;
  const L P = mul_add(mul_add(k<L>(C.ha[3]), u, k<L>(C.ha[1])), s,
                      mul_add(k<L>(C.ha[2]), u, k<L>(C.ha[0])));
  const L w = s * P;
  const typename L::M neg = p.re_sign == ki<L>(C.sign);
  const L A = hi + (t + mul_add(t, w, lo + select(neg, k<L>(C.ha_pi_lo_neg), L(0.0f))));
  const L signed_A = as_float(as_int(A) | p.re_sign);
  const L v = as_float(as_int(signed_A + select(neg, k<L>(C.ha_pi_hi), L(0.0f))) | p.im_sign);
  return zero_rule(v, p0, rare);
}

#if CVN_XEL_AVX2
using cvn::xel::roots::rcp_estimate;

struct ArgEP : PairDefaults<float> {
  static constexpr const char *name = "vcArg";
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  static int32_t callout(const float *re, const float *im, float *r) {
    return pair_callout<float, cvn_xel_kernel_cArg_EP_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    const Parts<L> p0 = parts<0x01000000>(re, im), p = regular(p0);
    L num, den, off;
    octant(p, num, den, off);
    const L r0 = rcp_estimate(den);
    const L t = num * (r0 * fnma(r0, den, k<L>(C.two)));
    const L s = t * t, u = s * s;
    const L P = fma(fma(k<L>(C.ep[0]), u, k<L>(C.ep[1])), s, fma(k<L>(C.ep[2]), u, k<L>(C.ep[3])));
    return zero_rule(quadrant(fma(t, P, off), p), p0, rare);
  }
};

struct ArgLA : PairDefaults<float> {
  static constexpr const char *name = "vcArg";
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  static int32_t callout(const float *re, const float *im, float *r) {
    return pair_callout<float, cvn_xel_kernel_cArg_LA_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    const Parts<L> p0 = parts<0x01000000>(re, im), p = regular(p0);
    L num, den, off;
    octant(p, num, den, off);
    const L t = num / den;
    const L s = t * t, u = s * s;
    const auto d = [](int i) { return k<L>(C.la[i - 1]); };
    const L E = fma(fma(fma(fma(d(8), u, d(6)), u, d(4)), u, d(2)), u, k<L>(C.one));
    const L O = fma(fma(fma(d(7), u, d(5)), u, d(3)), u, d(1));
    return zero_rule(quadrant(fma(t, fma(O, s, E), off), p), p0, rare);
  }
};

// HA's quotient: the reciprocal estimate refined once (cubically), t and
// its remainder by fused steps.
struct ArgHA : PairDefaults<float> {
  static constexpr const char *name = "vcArg";
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  static int32_t callout(const float *re, const float *im, float *r) {
    return pair_callout<float, cvn_xel_kernel_cArg_HA_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    return arg_ha(re, im, rare, [](L num, L den, L lo_b, L &t, L &lo) {
      const L r0 = rcp_estimate(den);
      const L e = fnma(den, r0, k<L>(C.one));
      const L r = fma(r0, fma(e, e, e), r0);
      const L q0 = num * r;
      t = fma(r, fnma(den, q0, num), q0);
      lo = fma(r, fnma(den, t, num), lo_b);
    });
  }
};

#else

// The compatible build: HA's steps without fused operations; num/den in
// double, t its rounding to float and lo the rest.
struct ArgCompat : PairDefaults<float> {
  static constexpr const char *name = "vcArg";
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  static int32_t callout(const float *re, const float *im, float *r) {
    return pair_callout<float, cvn_xel_kernel_cArg_HA_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    return arg_ha(re, im, rare, [](L num, L den, L lo_b, L &t, L &lo) {
      using W = DoubleLanes<L>;
      typename W::D th[W::count], tl[W::count];
      for (int i = 0; i < W::count; ++i) {
        const typename W::D q = W::part(num, i) / W::part(den, i);
        th[i] = q;
      }
      t = W::join(th);
      for (int i = 0; i < W::count; ++i) tl[i] = th[i] - W::part(t, i);
      lo = W::join(tl) + lo_b;
    });
  }
};

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_cArg, _LA, ArgLA, ArgLA, XEL_SLOT_LA)
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_cArg, _HA, ArgHA, ArgHA, XEL_SLOT_HA)
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_cArg, _EP, ArgEP, ArgEP, XEL_SLOT_EP)
#else
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_cArg, _HA, ArgCompat, ArgCompat, XEL_SLOT_HA)
#endif
