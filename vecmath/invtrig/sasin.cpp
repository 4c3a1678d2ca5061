// Arc sine, single precision ("vsAsin").
//
// With m = |x| and the reduction of arcsine.h:
//   m < 1/2:   asin(m) = m + m z P(z),              z = m^2
//   m >= 1/2:  asin(m) = pi/2 - T (1 + z P(z)),      z = y = (1 - m)/2
// and the sign of x put on last, so asin(-x) is -asin(x) bit for bit.  EP uses
// the quadratic q(z) for z P(z) and T to first order, LA the quartic and T
// to second order, HA forms pi/2 - sh exactly as h0 - h2 and gathers the low
// parts (pi/2 low, corr, h2) before the last sum.  Lanes with |x| > 1 go to
// the rare-case routine with a domain error; a NaN is not flagged and comes
// back quieted.
#include "vecmath/invtrig/arcsine.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

// The kernels send only |x| > 1: an infinity gives x / x, a finite argument
// (x - x) / (x - x), both the default NaN with a domain error.
int32_t asin_rare(const float *in, float *out) {
  const float x = *in;
  *out = (bits(x) & kMagnitude) == kInfinity ? quotient_nan(x) : zero_over_zero(x);
  return XEL_ERRSTATUS_DOMAIN;
}

struct AsinBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAsin";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const float *x, float *y) { return asin_rare(x, y); }
};

template <class L>
struct AsinReduced {
  L x, m, y, z;
  typename L::I sign;
  typename L::M big, nan;
};
template <class L>
[[gnu::always_inline]] inline AsinReduced<L> asin_reduce(L x, typename L::M &rare) {
  AsinReduced<L> a;
  a.nan = is_nan(x);
  rare = magnitude_above(x, kArc.one) & ~a.nan;
  a.x = parked(x, rare | a.nan, 0.75f);
  a.sign = sign_of(a.x);
  a.m = magnitude(a.x);
  a.y = mul_add(-a.m, k<L>(kArc.half), k<L>(kArc.half));
  a.z = min(a.m * a.m, a.y);
  a.big = as_int(a.m) > splat<L>(kArc.half - 1);  // not m < 1/2
  return a;
}

template <class L>
[[gnu::always_inline]] inline L asin_finish(const AsinReduced<L> &a, L value, L x) {
  return nan_passed(flip(value, a.sign), x, a.nan);
}

#if CVN_XEL_AVX2

struct AsinEP : AsinBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AsinReduced<L> a = asin_reduce(x, rare);
    const ArcRoot<L> root = arc_root(a.y);
    const L e = fma(root.s, root.r, -k<L>(kArc.two));
    const L nT = fma(k<L>(kArc.first), root.s * e, -root.s);
    const L w = select(a.big, nT, a.m);
    const L q = arc_quadratic(a.z);
    return asin_finish(a, fma(q, w, w) + select(a.big, k<L>(kArc.pi2_hi), L(0.0f)), x);
  }
};

struct AsinLA : AsinBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AsinReduced<L> a = asin_reduce(x, rare);
    const ArcRoot<L> root = arc_root(a.y);
    const ArcSecondOrder<L> so = arc_second_order(root);
    const L nT = fma(so.c, root.s * so.e, -root.s);
    const L w = select(a.big, nT, a.m);
    const L Pz = arc_polynomial(a.z) * a.z;
    return asin_finish(a, fma(Pz, w, w) + select(a.big, k<L>(kArc.pi2_hi), L(0.0f)), x);
  }
};

#endif

// HA, and the compatible build's kernel without fused operations.
struct AsinHA : AsinBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AsinReduced<L> a = asin_reduce(x, rare);
    const ArcRootHA<L> h = arc_root_ha(arc_root(a.y));
    const L Pz = arc_polynomial(a.z) * a.z;
    // pi/2 high - sh = h0 - h2 exactly.
    const L pi2 = k<L>(kArc.pi2_hi);
    const L h0 = pi2 - h.sh, h1 = pi2 - h0, h2 = h.sh - h1;
    const L D = select(a.big, h0, a.m);
    const L w = select(a.big, h.corr - h.sh, a.m);
    const L M = select(a.big, (k<L>(kArc.pi2_lo) + h.corr) - h2, L(0.0f));
    return asin_finish(a, D + mul_add(Pz, w, M), x);
  }
};

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sAsin, AsinLA, AsinHA, AsinEP, AsinHA)
