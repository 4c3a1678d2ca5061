// Arc cosine, double precision ("vdAcos").
//
// The reduction of darcsine.h on -|x|:
//   arccos(x) = pi/2 - x (1 + Q)               |x| < 0.5
//   arccos(x) = T (1 + Q)  or  pi - T (1 + Q)  x >= 0.5 or x <= -0.5
// with T = 2 sqrt(y), y = (1 - |x|)/2.
// HA:  the sums with the low parts of pi/2, pi and T carried to the end.
// LA:  T in plain double, the same twelve coefficients.
// EP:  T from two correction terms, six coefficients.
// |x| > 1, the infinities and the NaNs go to the rare-case routine: the
// default NaN with status 1 (domain), or the NaN quieted with status 0.
#include "vecmath/invtrig/darcsine.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

const DArcsineConstants &C = kDArcsine;

int32_t acos_rare(const double *x, double *y) {
  const double v = opaque(*x);
  if ((bits(v) & 0x7FF0000000000000) == 0x7FF0000000000000) {
    *y = v / v;
    return (bits(v) & 0x000FFFFFFFFFFFFF) != 0 ? XEL_ERRSTATUS_NONE : XEL_ERRSTATUS_DOMAIN;
  }
  *y = (v - v) / (v - v);
  return XEL_ERRSTATUS_DOMAIN;
}

struct AcosBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAcos";
  static int32_t callout(const double *x, double *y) { return acos_rare(x, y); }
};

// The common steps on nx = -|x|: y = 0.5 + 0.5 nx (exact from 0.5 on), z,
// the region, and the sign of x (which, in the large region, tells x <=
// -0.5 from x >= 0.5).
template <class L>
struct Reduced {
  L nx, y, z;
  typename L::M large;
  typename L::I sg;
};
template <class L>
[[gnu::always_inline]] inline Reduced<L> reduce(L x, typename L::M &rare) {
  rare = magnitude_above(x, C.one);  // |x| > 1, infinities, NaNs
  const L xs = parked(x, rare, 0.75);
  Reduced<L> r;
  r.sg = sign_of(xs);
  r.nx = with_sign(xs, splat<L>(0x8000000000000000));
  r.y = mul_add(k<L>(C.half), r.nx, k<L>(C.half));
  r.z = nonnegative_min(r.nx * r.nx, r.y);
  r.large = ~(as_int(r.z) < as_int(r.y));
  return r;
}

// HA, and the compatible build's kernel (its square root from the
// instruction).
struct AcosHA : AcosBase {
#if CVN_XEL_AVX2
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
#else
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
#endif
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Reduced<L> q = reduce(x, rare);
    const L Y2 = select(q.large, q.y + q.y, L(0.0));
#if CVN_XEL_AVX2
    const Root<L> t = root_ha(root_estimate(q.y), Y2);
#else
    const Root<L> t = root_ha(q.y, Y2);
#endif
    const L Q = arcsine_series<true>(q.z);
    const L M0 = select(q.large, t.S0, q.nx);
    const L M = M0 - t.c;
    // (pi/2) in the small region, pi where x <= -0.5, 0 where x >= 0.5.
    const typename L::M neg = q.large & (q.sg == splat<L>(0x8000000000000000));
    const L Hc = select(q.large, select(neg, k<L>(C.pi_hi), L(0.0)), k<L>(C.pi2_hi));
    const L Lc = select(q.large, select(neg, k<L>(C.pi_lo), L(0.0)), k<L>(C.pi2_lo));
    const L t1 = M0 + mul_add(Q, M, flip(Lc, q.sg) - t.c);
    return Hc + flip(t1, q.sg);
  }
};
using AcosCompat = AcosHA;

#if CVN_XEL_AVX2

// LA and EP: B + M (1 + Q), M = T or -x (its sign flipped for x < 0).
template <int terms, class L>
[[gnu::always_inline]] inline L acos_plain(L x, typename L::M &rare) {
  const Reduced<L> q = reduce(x, rare);
  const L T = root_plain<terms>(root_estimate(q.y), q.y + q.y);
  const L Q = terms == 4 ? arcsine_series<false>(q.z) : arcsine_series_ep(q.z);
  const typename L::M neg = q.large & (q.sg == splat<L>(0x8000000000000000));
  const L M = flip(select(q.large, T, q.nx), q.sg);
  const L B = select(neg, k<L>(C.pi_hi), L(0.0)) + select(q.large, L(0.0), k<L>(C.pi2_hi));
  return B + fma(Q, M, M);
}

struct AcosLA : AcosBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return acos_plain<4>(x, rare);
  }
};

struct AcosEP : AcosBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return acos_plain<2>(x, rare);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAcos, AcosLA, AcosHA, AcosEP, AcosCompat)
