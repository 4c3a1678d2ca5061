// Hyperbolic sine, single precision ("vsSinh").
//
// sinh(-x) = -sinh(x): every accuracy works on |x| (hyp.h) and ORs the sign
// of x into the result.
// EP:  D + r (S Q(r^2) + r D E(r^2)), with the Q and E of Cosh.
// LA:  D + (S Podd(r) + D Peven(r)).
// HA:  lead + (A0 + A1 r + A2 r^2 + A3 r^3) from the row of N, the lead |x|
//      below row 32 and 2 A2 from there, the exponent raised by (N - row)/16.
// |x| above 87.33654 (EP, LA) or 88.70117 (HA), infinities and NaNs go to the
// rare-case routine: e^|x|/2 in double with the sign of x, an infinity with
// an overflow from 89.41599 on, the infinities themselves, NaN quietly.  The
// compatible build's unit-stride kernel works in x87 extended precision; its
// strided kernel is the HA method without fused operations, reporting as
// "vsSinhI".
#include "vecmath/invtrig/hyp.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

int32_t sinh_rare(const float *x, float *y) {
  return hyp_rare(*x, (uint64_t)(bits(*x) >> 31) << 63, y, [](float v) { return v + v; });
}

struct SinhBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsSinh";
  static int32_t callout(const float *x, float *y) { return sinh_rare(x, y); }
};

#if CVN_XEL_AVX2

template <bool la>
struct SinhLow : SinhBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = magnitude_above(x, kHyp.la_bound);
    const L xs = parked(x, rare, 0.75f);
    const PowerSplit<L> s = power_split(magnitude(xs));
    L y;
    if constexpr (la) {
      const EvenOdd<L> p = la_parts(s.r);
      y = s.D + fma(s.S, p.odd, s.D * p.even);
    } else {
      const EvenOdd<L> p = ep_parts(s.r * s.r);
      y = fma(fma(s.r, s.D * p.even, s.S * p.odd), s.r, s.D);
    }
    return or_sign(y, xs);
  }
};
using SinhEP = SinhLow<false>;
using SinhLA = SinhLow<true>;

#endif

// HA, and the compatible build's strided kernel without fused operations.
struct SinhHA : SinhBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = magnitude_above(x, kHyp.ha_bound);
    const L xs = parked(x, rare, 0.75f), ax = magnitude(xs);
    const SixteenthSplit<L> s = sixteenth_split(ax);
    L A[4];
    gather_rows<4>(floats(sinh_ha_bits), s.row, A);
    const L lead = select(s.row < typename L::I(32), ax, A[2] + A[2]);
    const L v = lead + row_cubic(A, s.r);
    return or_sign(as_float(as_int(v) + s.scale), xs);
  }
};

#if !CVN_XEL_AVX2

struct SinhCompatI : SinhHA {
  static constexpr const char *name = "vsSinhI";
};

// One element at a time in x87 extended precision: x itself below 2^-126
// (through a single-precision product, so that the flushing mode reads a
// subnormal as zero), the series below 1/2, (e^|x| - e^-|x|)/2 above, each
// rounded once to float with the sign of x; the overflows and the
// infinities and NaNs through the rare-case routine.
struct SinhCompatUnit : SinhBase {
  using V = f32x1;
  static constexpr int unit_block = 4;
  static constexpr cvn::xel::Env env = cvn::xel::Env::thread_mode_x87_64;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = magnitude_at_least(x, kHyp.overflow);
    const uint32_t m = bits(x.v) & kMagnitude;
    if (rare.v) return L(0.0f);
    if (m < 0x00800000) return x * L(opaque(1.0f));
    const long double a = (long double)from_bits(m);
    long double y;
    if (m < 0x3F000000) {
      y = extended_sinh_series(a);
    } else {
      const ExtendedExp e = extended_exp(from_bits(m));
      y = (e.e - e.inverse) * 0.5L;
    }
    return or_sign(L((float)y), x);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_sSinh, SinhLA, SinhHA, SinhEP, SinhCompatUnit, SinhCompatI)
