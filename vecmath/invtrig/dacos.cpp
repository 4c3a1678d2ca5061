// Arc cosine, double precision ("vdAcos").
//
// The reduction of darcsine.h, in terms of nx = -|x|:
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

struct AcosBase : ArcsineBase {
  static constexpr const char *name = "vdAcos";
};

// nx = -|x|.
template <class L>
[[gnu::always_inline]] inline L negative_magnitude(const ArcsineReduced<L> &q) {
  return with_sign(q.m, splat<L>(0x8000000000000000));
}

// HA, and the compatible build's kernel (its square root from the
// instruction).
struct AcosHA : AcosBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcsineReduced<L> q = darcsine_reduce<NanArguments::flagged, false>(x, rare);
    const Root<L> t = arcsine_root(q.y, select(q.big, q.y + q.y, L(0.0)));
    const L Q = arcsine_series<true>(q.z);
    const L M0 = select(q.big, t.S0, negative_magnitude(q));
    const L M = M0 - t.c;
    // (pi/2) in the small region, pi where x <= -0.5, 0 where x >= 0.5.
    const typename L::M neg = at_most_minus_half(q);
    const L Hc = select(q.big, select(neg, k<L>(C.pi_hi), L(0.0)), k<L>(C.pi2_hi));
    const L Lc = select(q.big, select(neg, k<L>(C.pi_lo), L(0.0)), k<L>(C.pi2_lo));
    const L t1 = M0 + mul_add(Q, M, flip(Lc, q.sign) - t.c);
    return Hc + flip(t1, q.sign);
  }
};
using AcosCompat = AcosHA;

#if CVN_XEL_AVX2

// LA and EP: B + M (1 + Q), M = T or -x (its sign flipped for x < 0).
struct AcosPlain : AcosBase {
  template <int terms, class L>
  static L lanes(L x, typename L::M &rare) {
    const ArcsineReduced<L> q = darcsine_reduce<NanArguments::flagged, false>(x, rare);
    const PlainParts<L> p = arcsine_plain<terms>(q);
    const L M = flip(select(q.big, p.T, negative_magnitude(q)), q.sign);
    const L B = select(at_most_minus_half(q), k<L>(C.pi_hi), L(0.0)) + select(q.big, L(0.0), k<L>(C.pi2_hi));
    return B + fma(p.Q, M, M);
  }
};
using AcosLA = KernelOf<AcosPlain, 4, 16>;
using AcosEP = KernelOf<AcosPlain, 2, 16>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAcos, AcosLA, AcosHA, AcosEP, AcosCompat)
