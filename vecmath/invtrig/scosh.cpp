// Hyperbolic cosine, single precision ("vsCosh").
//
// cosh(-x) = cosh(x): every accuracy works on |x| (hyp.h).
// EP:  S + r (D Q(r^2) + r S E(r^2)), Q and E of degree 1 in r^2.
// LA:  S + (D Podd(r) + S Peven(r)), Podd of degree 5, Peven of degree 6.
// HA:  2 A2 + (A0 + A1 r + A2 r^2 + A3 r^3) from the row of N, its exponent
//      raised by (N - row)/16.
// |x| from 87.33654 (EP, LA) or above 88.70117 (HA), infinities and NaNs go
// to the rare-case routine: e^|x|/2 in double, +Inf with an overflow from
// 89.41599 on, +Inf for the infinities, NaN quietly.  The compatible build's
// unit-stride kernel works in x87 extended precision; its strided kernel is
// the HA method without fused operations, reporting as "vsCoshI".
#include "vecmath/invtrig/hyp.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

int32_t cosh_rare(const float *x, float *y) {
  return hyp_rare(*x, 0, y, [](float v) { return v * v; });
}

struct CoshBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsCosh";
  static int32_t callout(const float *x, float *y) { return cosh_rare(x, y); }
};

#if CVN_XEL_AVX2

template <bool la>
struct CoshLow : CoshBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = magnitude_at_least(x, kHyp.la_bound);
    const PowerSplit<L> s = power_split(magnitude(parked(x, rare, 0.75f)));
    if constexpr (la) {
      const EvenOdd<L> p = la_parts(s.r);
      return s.S + fma(s.D, p.odd, s.S * p.even);
    } else {
      const EvenOdd<L> p = ep_parts(s.r * s.r);
      return fma(fma(s.r, s.S * p.even, s.D * p.odd), s.r, s.S);
    }
  }
};
using CoshEP = CoshLow<false>;
using CoshLA = CoshLow<true>;

#endif

// HA, and the compatible build's strided kernel without fused operations.
struct CoshHA : CoshBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = magnitude_above(x, kHyp.ha_bound);
    const SixteenthSplit<L> s = sixteenth_split(magnitude(parked(x, rare, 0.75f)));
    L A[4];
    gather_rows<4>(floats(cosh_ha_bits), s.row, A);
    const L v = (A[2] + A[2]) + row_cubic(A, s.r);
    return as_float(as_int(v) + s.scale);
  }
};

#if !CVN_XEL_AVX2

struct CoshCompatI : CoshHA {
  static constexpr const char *name = "vsCoshI";
};

// One element at a time in x87 extended precision: exactly 1 below 2^-126,
// (e^|x| + e^-|x|)/2 rounded once to float above; the overflows and the
// infinities and NaNs through the rare-case routine.
struct CoshCompatUnit : CoshBase {
  using V = f32x1;
  static constexpr int unit_block = 4;
  static constexpr cvn::xel::Env env = cvn::xel::Env::thread_mode_x87_64;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = magnitude_at_least(x, kHyp.overflow);
    const uint32_t m = bits(x.v) & kMagnitude;
    if (rare.v || m < 0x00800000) return L(1.0f);
    const ExtendedExp e = extended_exp(from_bits(m));
    return L((float)((e.e + e.inverse) * 0.5L));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_sCosh, CoshLA, CoshHA, CoshEP, CoshCompatUnit, CoshCompatI)
