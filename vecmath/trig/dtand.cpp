// Tangent of degrees, double precision ("vdTand").  Odd: every method works
// on |x| and gives the result the sign of x.
//
// |x| is reduced exactly (ddegree.h) to r1 and r1 = 11.25 j + r2 with |r2| <=
// 5.625 degrees, row i = j mod 16 of the table of tan(i pi/16).  Then:
// HA:  r2 in radians as a head and a tail, tan r2 as a head and a tail, and
//      (T + t) / (1 - T t) in head-and-tail arithmetic (dparts.h);
// LA:  tan r2 = r + r^3 P(r^2), P of degree 4, one division;
// EP:  the same with P of degree 3.
// Multiples of 90 degrees are exact: 0, 90, 180 and 270 modulo 360 give +0,
// +Inf, -0 and -Inf without a status.  Every finite argument stays on the
// vector path; only infinities are reported.  The compatible build runs the
// three methods without fused multiply-adds, and hands |x| < 2^-964 to the
// rare-case routine, which gives pi/180 x.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/ddegree.h"

namespace cvn::xel::trig {

namespace {

struct Constants {
  uint64_t q;       // 4/45: steps of 11.25 degrees per degree
  uint64_t w;       // 11.25
  uint64_t rh, rl;  // pi/180 in two parts
};
constexpr Constants C = {0x3FB6C16C16C16C17, 0x4026800000000000, 0x3F91DF46A2529D39,
                         0x3C15C1D8BECDD291};
// c5 .. c1 of tan r = r + r^3 (c1 + c2 r^2 + ...), the tangent series of
// dparts.h; EP stops at c4.
inline constexpr uint64_t kTandEP[4] = {kTanSeries[1], kTanSeries[2], kTanSeries[3],
                                        kTanSeries[4]};

// Infinities: the default NaN and a domain error; NaNs come back quiet; any
// finite argument (the compatible kernels hand over |x| < 2^-964) gives
// pi/180 x.
int32_t tand_rare(const double *x, double *y) {
  const uint64_t b = std::bit_cast<uint64_t>(*x);
  if ((b & 0x7FF0000000000000) == 0x7FF0000000000000) return inf_nan_rare(x, y);
  *y = *x * std::bit_cast<double>(C.rh);
  return XEL_ERRSTATUS_NONE;
}

template <int Slot>
struct Tand : Defaults<double> {
  static constexpr const char *name = "vdTand";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  static int32_t callout(const double *x, double *y) { return tand_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    const L r1 = degree_reduce(x, rare);
#if !CVN_XEL_AVX2
    rare = rare | ~above(x, 0x03B0000000000000 - 1);  // |x| < 2^-964
#endif
    const L S = L::from_bits(kShifter), Rh = L::from_bits(C.rh);
    const L u = mul_add(r1, L::from_bits(C.q), S), j = u - S;
    const L r2 = neg_mul_add(j, L::from_bits(C.w), r1);  // exact: 11.25 has 6 bits
    L T, Tl;
    gather_pair(doubles(cvn_xel_kernel_dTand_table), sll(as_int(u) & I(15), 1), T, Tl);
    L v, rem;
    if constexpr (Slot == XEL_SLOT_HA) {
      const L rh = r2 * Rh;
#if CVN_XEL_AVX2
      const L rl = fma(r2, L::from_bits(C.rl), fma(r2, Rh, neg(rh)));
#else
      const L rl = r2 * L::from_bits(C.rl) + product_error(r2, Rh, rh);
#endif
      L t, tl;
      tan_series(rh, rl, t, tl);
      v = tan_join(T, Tl, t, tl);
      rem = rh;
    } else {
      const L r = r2 * Rh, s = r * r;
#if CVN_XEL_AVX2
      const L P = Slot == XEL_SLOT_LA ? horner_fused(s, kTanSeries) : horner_fused(s, kTandEP);
      const L t = fma(r * P, s, r);
      v = (T + t) / fnma(T, t, L(1.0));
#else
      const L P = Slot == XEL_SLOT_LA ? horner_rounded(s, kTanSeries) : horner_rounded(s, kTandEP);
      const L t = (r * P) * s + r;
      v = (T + t) / (L(1.0) - T * t);
#endif
      rem = r;
    }
    // Multiples of 90 degrees (j mod 8 = 0, a zero remainder): 0 or infinity
    // (the pole row holds the largest double), bit 4 of j as the sign.
    const typename L::M exact = ~((as_int(u) & I(7)) > I(0)) & (rem == L(0.0));
    if (movemask(exact)) {
      const L special = as_float(as_int(select(abs(T) == L::from_bits(kMaxFinite),
                                               L::from_bits(0x7FF0000000000000), L(0.0))) |
                                 (sll(as_int(u), 59) & I(int64_t(kSignBit))));
      v = select(exact, special, v);
    }
    return flip(v, sign_of(x));
  }
};

}  // namespace

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
using TandLA = Tand<XEL_SLOT_LA>;
using TandHA = Tand<XEL_SLOT_HA>;
using TandEP = Tand<XEL_SLOT_EP>;
CVN_XEL_KERNELS(cvn_xel_kernel_dTand, _LA, TandLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_dTand, _HA, TandHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dTand, _EP, TandEP, XEL_SLOT_EP)
