// Argument of double-precision complex numbers ("vzArg"): r = atan2(y, x)
// in [-pi, pi] with the sign of y.
//
// v = atan of the magnitudes' ratio in [0, pi/2], then the quadrant: v with
// the sign of x, plus pi for negative x, with the sign of y.
//   LA:  t = min/max by one division (|t| <= 1, the offset pi/2 above the
//        diagonal), an odd polynomial of degree 39 in four interleaved parts;
//   EP:  t from the single-precision reciprocal estimate refined once
//        (about 34 bits), degree 19 (relative error about 2.4e-9);
//   HA:  ay/ax reduced against 7/16, 11/16, 19/16 and 39/16 with the
//        breakpoints 1/2, 1, 3/2 and infinity, t = (ay - c ax)/(ax + c ay)
//        (|t| <= 7/16) from a twice-refined reciprocal with its remainder,
//        degree 25, atan(c) and pi in two parts.
// Lanes with a part below 2^-1020 (compatible build: 2^-960) or from 2^993
// on (zeros, subnormals, infinities, NaNs) are special: those with a zero part and no NaN take the
// zero rule inline, the rest go to the rare-case routine (double-double,
// atan/arg.h).  No input is an error.
// Compatible build, all slots: HA without fused operations, num and den
// and the quotient's remainder from exact split products.
#include <cmath>

#include "vecmath/atan/tables.h"
#include "vecmath/atan2_hypot/dangle.h"
#include "vecmath/polar/arg.h"
#include "vecmath/roots/inv.h"
#include "vecmath/trig/dreduce.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::polar;
namespace atan = cvn::xel::atan;

struct Constants {
  uint64_t ha_pi_lo;             // the low part of pi of the HA kernels (14 bits)
  uint64_t ha_c[4];              // 7/16, 11/16, 19/16, 39/16
  uint64_t row_c[5], row_hi[5], row_lo[5];  // breakpoint rows 0..4
};
constexpr Constants C = {
    0x3CA1A64000000000,
    {0x3FDC000000000000, 0x3FE6000000000000, 0x3FF3000000000000, 0x4003800000000000},
    {0x3FF0000000000000, 0x3FF8000000000000, 0x3FF0000000000000, 0x3FE0000000000000, 0},
    {0x3FF921FB54442D18, 0x3FEF730BD281F69B, 0x3FE921FB54442D18, 0x3FDDAC670561BB4F, 0},
    {0x3C91A62633145C07, 0x3C7007887AF0CBBD, 0x3C81A62633145C07, 0x3C7A2B7F222F65E2, 0}};
using B = ArgBits<double>;

}  // namespace

#if CVN_XEL_AVX2
extern "C" int32_t cvn_xel_kernel_zArg_LA_callout(const double *z, double *r) { return arg_rare(z, r); }
extern "C" int32_t cvn_xel_kernel_zArg_HA_callout(const double *z, double *r) { return arg_rare(z, r); }
extern "C" int32_t cvn_xel_kernel_zArg_EP_callout(const double *z, double *r) { return arg_rare(z, r); }
#else
extern "C" int32_t cvn_xel_kernel_zArg_callout(const double *z, double *r) { return arg_rare(z, r); }
#endif

namespace {

template <class L>
L k(uint64_t b) {
  return L::from_bits(b);
}
template <class L>
typename L::I ki(uint64_t b) {
  return typename L::I(int64_t(b));
}

// The parts and the high word of ay's magnitude.
template <class L>
struct Parts : ArgParts<L> {
  typename L::I hy;
};
// Special: a magnitude's high word below 0x00300000 or from 0x7E000000 on
// (below 2^-1020 or from 2^993 on).  The compatible build's split products
// lose bits below about 2^-968: it sends parts below 2^-960 (high word
// 0x03F00000) and the pairs whose parts lie about 2^959 or more apart.
template <class L>
Parts<L> parts(L x, L y) {
  using I = typename L::I;
  const I a = as_int(x) & ki<L>(B::magnitude), b = as_int(y) & ki<L>(B::magnitude);
  const I hx = srl(a, 32), hy = srl(b, 32);
  const I lo = ki<L>(CVN_XEL_AVX2 ? 0x00300000 : 0x03F00000), hi = ki<L>(0x7E000000);
  typename L::M special = (hx < lo) | ~(hx < hi) | (hy < lo) | ~(hy < hi);
#if !CVN_XEL_AVX2
  special = special | cvn::xel::atan2_hypot::far_below(y, x);
#endif
  return {{as_float(a), as_float(b), as_int(x) & ki<L>(B::sign), as_int(y) & ki<L>(B::sign), special}, hy};
}

// Horner by fused (or, compatible, rounded) steps over coefficients
// c[first], c[first + step], ... up to c[last], highest first.
template <class L>
L horner_of(L x, const uint64_t *c, int first, int last, int step) {
  L p = k<L>(c[last]);
  for (int i = last - step; i >= first; i -= step) p = mul_add(p, x, k<L>(c[i]));
  return p;
}

// The HA breakpoint row of each lane: k = 4 minus the number of products
// c ax whose high word lies below hy.
template <class L>
struct Row {
  L c, hi, lo, m;  // m: 1 where ay enters num and ax enters den, else 0
};
template <class L>
Row<L> ha_row(const Parts<L> &p) {
  using I = typename L::I;
  I j = ki<L>(4);
  for (int i = 0; i < 4; ++i)
    j = j - select(srl(as_int(k<L>(C.ha_c[i]) * p.ax), 32) < p.hy, ki<L>(1), ki<L>(0));
  Row<L> r{k<L>(C.row_c[4]), L(0.0), L(0.0), k<L>(B::one)};
  for (int i = 0; i < 4; ++i) {
    const typename L::M m = j == ki<L>(uint64_t(i));
    r.c = select(m, k<L>(C.row_c[i]), r.c);
    r.hi = select(m, k<L>(C.row_hi[i]), r.hi);
    r.lo = select(m, k<L>(C.row_lo[i]), r.lo);
    if (i == 0) r.m = select(m, L(0.0), r.m);
  }
  return r;
}

// HA from t_hi and w0 = t_lo + atan(c)_lo: the polynomial in t_hi, pi's low
// part for negative x, and the sum v = (t_hi + w) + atan(c)_hi.
template <class L>
L ha_finish(const Parts<L> &p0, const Parts<L> &p, L t_hi, L w0, L hi, typename L::M &rare) {
  const L s = t_hi * t_hi, s2 = s * s;
  const uint64_t *c = atan::atan_poly_ha;  // c[i - 1] is c_i
  const L even = horner_of(s2, c, 1, 11, 2), odd = horner_of(s2, c, 0, 10, 2);
  const L Ps = mul_add(even, s, odd) * s;
  const typename L::M neg = p.re_sign == ki<L>(B::sign);
  L w = w0 + select(neg, -k<L>(C.ha_pi_lo), L(0.0));
  w = mul_add(Ps, t_hi, w);
  const L v = (t_hi + w) + hi;
  const L signed_v = as_float(as_int(v) ^ p.re_sign);
  const L r = as_float(as_int(signed_v + select(neg, k<L>(B::pi), L(0.0))) | p.im_sign);
  return zero_rule(r, p0, rare);
}

#if CVN_XEL_AVX2
using cvn::xel::roots::reciprocal_seed;

struct ArgBase : PairDefaults<double> {
  static constexpr const char *name = "vzArg";
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
};

struct ArgLA : ArgBase {
  static constexpr int strided_block = 8;
  static int32_t callout(const double *x, const double *y, double *r) {
    return pair_callout<double, cvn_xel_kernel_zArg_LA_callout>(x, y, r);
  }
  template <class L>
  static L compute(L x, L y, typename L::M &rare) {
    const Parts<L> p0 = parts(x, y), p = regular(p0);
    L num, den, off;
    octant(p, num, den, off);
    const L t = num / den;
    const L s = t * t, s2 = s * s, s4 = s2 * s2;
    const uint64_t *c = atan::atan_poly_la;  // c[i - 1] is c_i
    const L K1 = horner_of(s4, c, 0, 16, 4), K2 = horner_of(s4, c, 1, 17, 4);
    const L K3 = horner_of(s4, c, 2, 18, 4), K4 = horner_of(s4, c, 3, 15, 4);
    const L E = fma(K3, s, K2), F = fma(K1, s, K4 * s4), G = fma(E, s2, F);
    return zero_rule(quadrant(fma(G, t, t) + off, p), p0, rare);
  }
};

struct ArgEP : ArgBase {
  static int32_t callout(const double *x, const double *y, double *r) {
    return pair_callout<double, cvn_xel_kernel_zArg_EP_callout>(x, y, r);
  }
  template <class L>
  static L compute(L x, L y, typename L::M &rare) {
    const Parts<L> p0 = parts(x, y), p = regular(p0);
    L num, den, off;
    octant(p, num, den, off);
    typename L::M unused;
    const L r0 = reciprocal_seed(den, unused).y0;
    const L e = fma(den, r0, -k<L>(B::one)), f = fma(e, e, -e), r1 = fma(f, r0, r0);
    const L t = num * r1;
    const L s = t * t, s2 = s * s;
    const uint64_t *c = atan::atan_poly_ep;  // c[i] is c_i
    const L P = fma(horner_of(s2, c, 1, 9, 2), s, horner_of(s2, c, 0, 8, 2));
    return zero_rule(quadrant(fma(P, t, off), p), p0, rare);
  }
};

struct ArgHA : ArgBase {
  static int32_t callout(const double *x, const double *y, double *r) {
    return pair_callout<double, cvn_xel_kernel_zArg_HA_callout>(x, y, r);
  }
  template <class L>
  static L compute(L x, L y, typename L::M &rare) {
    const Parts<L> p0 = parts(x, y), p = regular(p0);
    const Row<L> row = ha_row(p);
    const L num = fnma(row.c, p.ax, row.m * p.ay), den = fma(row.c, p.ay, row.m * p.ax);
    typename L::M unused;
    const L r0 = reciprocal_seed(den, unused).y0, one = k<L>(B::one);
    const L e = fnma(den, r0, one), f = fma(e, e, e), r1 = fma(r0, f, r0);
    const L r2 = fma(r1, fnma(den, r1, one), r1);
    const L t_hi = num * r2;
    const L w0 = fma(fnma(den, t_hi, num), r2, row.lo);
    return ha_finish(p0, p, t_hi, w0, row.hi, rare);
  }
};

#else

// HA without fused operations: num and den as head and tail from exact
// products (c has at most 6 bits, ay and c ax lie within a factor 2 where
// they meet), t = num/den by division, its remainder from exact products.
struct ArgCompat : PairDefaults<double> {
  static constexpr const char *name = "vzArg";
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  static int32_t callout(const double *x, const double *y, double *r) {
    return pair_callout<double, cvn_xel_kernel_zArg_callout>(x, y, r);
  }
  template <class L>
  static L compute(L x, L y, typename L::M &rare) {
    using cvn::xel::trig::product_error;
    const Parts<L> p0 = parts(x, y), p = regular(p0);
    const Row<L> row = ha_row(p);
    const L cx = row.c * p.ax, cy = row.c * p.ay;
    const L my = row.m * p.ay, mx = row.m * p.ax;
    const L n_hi = my - cx, n_lo = -product_error(row.c, p.ax, cx);
    const L d_hi = cy + mx;
    const L d_lo = ((cy - d_hi) + mx) + product_error(row.c, p.ay, cy);  // |cy| >= |mx| or mx = 0
    const L t_hi = n_hi / d_hi;
    const L pr = t_hi * d_hi;
    const L rem = (((n_hi - pr) - product_error(t_hi, d_hi, pr)) + n_lo) - t_hi * d_lo;
    return ha_finish(p0, p, t_hi, rem / d_hi + row.lo, row.hi, rare);
  }
};

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_zArg, _LA, ArgLA, ArgLA, XEL_SLOT_LA)
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_zArg, _HA, ArgHA, ArgHA, XEL_SLOT_HA)
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_zArg, _EP, ArgEP, ArgEP, XEL_SLOT_EP)
#else
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_zArg, _HA, ArgCompat, ArgCompat, XEL_SLOT_HA)
#endif
