// Arc sine, double precision ("vdAsin").
//
// The reduction of darcsine.h: a = |x| directly below 0.5, pi/2 - 2
// arcsin(sqrt((1 - a)/2)) from 0.5 on, the sign of x XORed in at the end.
// HA:  the large region's sum in two parts (pi/2 and T = S0 - c).
// LA:  T in plain double, the same twelve coefficients.
// EP:  T from two correction terms, six coefficients.
// |x| > 1 and the infinities go to the rare-case routine: the default NaN,
// status 1 (domain).  A NaN is not flagged: it comes back quieted.
#include "vecmath/invtrig/darcsine.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

const DArcsineConstants &C = kDArcsine;

struct AsinBase : ArcsineBase {
  static constexpr const char *name = "vdAsin";
};

// HA, and the compatible build's kernel (its square root from the
// instruction).
struct AsinHA : AsinBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcsineReduced<L> q = darcsine_reduce<NanArguments::through, false>(x, rare);
    const Root<L> t = arcsine_root(q.y, q.y + q.y);
    const L Q = arcsine_series<true>(q.z);
    // pi/2 - (S0 - c)(1 + Q): H = pi/2 - S0 and the part g of S0 it lost.
    const L pi2 = k<L>(C.pi2_hi);
    const L H = pi2 - t.S0;
    const L g = t.S0 - (pi2 - H);
    const L Lo = (k<L>(C.pi2_lo) + t.c) - g;
    const L large = H + mul_add(Q, t.c - t.S0, Lo);
    const L small = q.m + Q * q.m;
    return nan_through(x, flip(select(q.big, large, small), q.sign));
  }
};
using AsinCompat = AsinHA;

#if CVN_XEL_AVX2

// LA and EP: B + M (1 + Q), M = -T and B = pi/2 in the large region, M = a
// and B = 0 in the small one.
struct AsinPlain : AsinBase {
  template <int terms, class L>
  static L lanes(L x, typename L::M &rare) {
    const ArcsineReduced<L> q = darcsine_reduce<NanArguments::through, false>(x, rare);
    const PlainParts<L> p = arcsine_plain<terms>(q);
    const L M = select(q.big, -p.T, q.m), B = select(q.big, k<L>(C.pi2_hi), L(0.0));
    return nan_through(x, flip(B + fma(p.Q, M, M), q.sign));
  }
};
using AsinLA = KernelOf<AsinPlain, 4, 8>;
using AsinEP = KernelOf<AsinPlain, 2, 16>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAsin, AsinLA, AsinHA, AsinEP, AsinCompat)
