// Arc cosine, single precision ("vsAcos").
//
// With g = -|x| and the reduction of arcsine.h:
//   |x| < 1/2:   acos(x) = pi/2 - (x + x z P(z)),        z = x^2
//   x >= 1/2:    acos(x) = T (1 + z P(z)),                z = y = (1 - x)/2
//   x <= -1/2:   acos(x) = pi - T (1 + z P(z))
// with T = 2 sqrt(y).  EP uses the quadratic q(z) for z P(z) and T to first
// order; LA the quartic P and T to second order; HA adds the low parts of
// pi/2 and pi and carries T as sh - corr into a compensated sum.  Lanes with
// |x| > 1 and NaNs go to the rare-case routine (NaN quietly, the others with
// a domain error).
#include "vecmath/invtrig/arcsine.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

// x / x quiets a NaN without a report; an infinity or a finite |x| > 1 gives
// the default NaN and a domain error.
int32_t acos_rare(const float *in, float *out) {
  const float x = *in;
  const uint32_t b = bits(x);
  if ((b & kInfinity) == kInfinity) {
    *out = quotient_nan(x);
    return nan_bits(b) ? XEL_ERRSTATUS_NONE : XEL_ERRSTATUS_DOMAIN;
  }
  *out = zero_over_zero(x);
  return XEL_ERRSTATUS_DOMAIN;
}

struct AcosBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAcos";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const float *x, float *y) { return acos_rare(x, y); }
};

// The reduction of every accuracy: flags |x| > 1 and NaN.
template <class L>
struct AcosReduced {
  L x, g, y, z;
  typename L::I sign;
  typename L::M big, neg;
};
template <class L>
[[gnu::always_inline]] inline AcosReduced<L> acos_reduce(L x, typename L::M &rare) {
  rare = magnitude_above(x, kArc.one);
  AcosReduced<L> a;
  a.x = parked(x, rare, 0.75f);
  a.sign = sign_of(a.x);
  a.g = with_sign(a.x, splat<L>(kSign));
  a.y = mul_add(a.g, k<L>(kArc.half), k<L>(kArc.half));
  a.z = min(a.g * a.g, a.y);
  a.big = a.z == a.y;  // not z < y
  a.neg = a.big & (a.sign == splat<L>(kSign));
  return a;
}

#if CVN_XEL_AVX2

struct AcosEP : AcosBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AcosReduced<L> a = acos_reduce(x, rare);
    const ArcRoot<L> root = arc_root(a.y);
    const L e = fma(root.r, root.s, -k<L>(kArc.two));
    const L T = fma(-(root.s * e), k<L>(kArc.first), root.s);
    const L u = flip(select(a.big, T, a.g), a.sign);
    const L high = select(a.big, select(a.neg, k<L>(kArc.pi_hi), L(0.0f)), k<L>(kArc.pi2_hi));
    return high + fma(arc_quadratic(a.z), u, u);
  }
};

struct AcosLA : AcosBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AcosReduced<L> a = acos_reduce(x, rare);
    const ArcRoot<L> root = arc_root(a.y);
    const ArcSecondOrder<L> so = arc_second_order(root);
    const L T = fma(-so.c, root.s * so.e, root.s);
    const L u = flip(select(a.big, T, a.g), a.sign);
    const L Pz = arc_polynomial(a.z) * a.z;
    const L high = select(a.big, select(a.neg, k<L>(kArc.pi_hi), L(0.0f)), k<L>(kArc.pi2_hi));
    return high + fma(Pz, u, u);
  }
};

#endif

// HA, and the compatible build's kernel without fused operations.
struct AcosHA : AcosBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AcosReduced<L> a = acos_reduce(x, rare);
    const ArcRootHA<L> h = arc_root_ha(arc_root(a.y));
    const L Pz = arc_polynomial(a.z) * a.z;
    const L v = select(a.big, h.sh, a.g), w = select(a.big, h.sh - h.corr, a.g);
    const L low = select(a.big, select(a.neg, k<L>(kArc.pi_lo), L(0.0f)), k<L>(kArc.pi2_lo));
    const L low2 = flip(low, a.sign) - select(a.big, h.corr, L(0.0f));
    const L high = select(a.big, select(a.neg, k<L>(kArc.pi_hi), L(0.0f)), k<L>(kArc.pi2_hi));
    const L R = flip(mul_add(Pz, w, low2) + v, a.sign);
    return R + high;
  }
};

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sAcos, AcosLA, AcosHA, AcosEP, AcosHA)
