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

int32_t asin_rare(const double *x, double *y) {
  const double v = opaque(*x);
  *y = (bits(v) & 0x7FF0000000000000) == 0x7FF0000000000000 ? v / v : (v - v) / (v - v);
  return XEL_ERRSTATUS_DOMAIN;
}

struct AsinBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAsin";
  static int32_t callout(const double *x, double *y) { return asin_rare(x, y); }
  // |x| > 1, the infinities among them; not the NaNs.
  template <class L>
  static typename L::M flagged(L x) {
    return magnitude_above(x, C.one) & ~magnitude_above(x, 0x7FF0000000000000);
  }
};

// The common steps: a, y = 0.5 - 0.5 a (exact from 0.5 on), the region and z.
template <class L>
struct Reduced {
  L a, y, z;
  typename L::M large;  // a >= 0.5, and the NaNs
};
template <class L>
[[gnu::always_inline]] inline Reduced<L> reduce(L xs) {
  Reduced<L> r;
  r.a = magnitude(xs);
  r.y = mul_add(-k<L>(C.half), r.a, k<L>(C.half));
  r.large = magnitude_at_least(xs, C.half);
  r.z = nonnegative_min(r.a * r.a, r.y);
  return r;
}

// HA, and the compatible build's kernel (its square root from the
// instruction).
struct AsinHA : AsinBase {
#if CVN_XEL_AVX2
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 16;
#else
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
#endif
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = flagged(x);
    const L xs = parked(x, rare, 0.75);
    const Reduced<L> q = reduce(xs);
    const L y2 = q.y + q.y;
#if CVN_XEL_AVX2
    const Root<L> t = root_ha(root_estimate(q.y), y2);
#else
    const Root<L> t = root_ha(q.y, y2);
#endif
    const L Q = arcsine_series<true>(q.z);
    // pi/2 - (S0 - c)(1 + Q): H = pi/2 - S0 and the part g of S0 it lost.
    const L pi2 = k<L>(C.pi2_hi);
    const L H = pi2 - t.S0;
    const L g = t.S0 - (pi2 - H);
    const L Lo = (k<L>(C.pi2_lo) + t.c) - g;
    const L large = H + mul_add(Q, t.c - t.S0, Lo);
    const L small = q.a + Q * q.a;
    return nan_through(x, flip(select(q.large, large, small), sign_of(xs)));
  }
};
using AsinCompat = AsinHA;

#if CVN_XEL_AVX2

// LA and EP: B + M (1 + Q), M = -T and B = pi/2 in the large region, M = a
// and B = 0 in the small one.
template <int terms, class L>
[[gnu::always_inline]] inline L asin_plain(L x, typename L::M &rare) {
  rare = AsinBase::flagged(x);
  const L xs = parked(x, rare, 0.75);
  const Reduced<L> q = reduce(xs);
  const L m = -root_plain<terms>(root_estimate(q.y), q.y + q.y);
  const L Q = terms == 4 ? arcsine_series<false>(q.z) : arcsine_series_ep(q.z);
  const L M = select(q.large, m, q.a), B = select(q.large, k<L>(C.pi2_hi), L(0.0));
  return nan_through(x, flip(B + fma(Q, M, M), sign_of(xs)));
}

struct AsinLA : AsinBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return asin_plain<4>(x, rare);
  }
};

struct AsinEP : AsinBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return asin_plain<2>(x, rare);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAsin, AsinLA, AsinHA, AsinEP, AsinCompat)
