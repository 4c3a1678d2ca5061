// Cube root, single precision ("vsCbrt").
//
// cbrt(x) = g (2^i c_j)^(1/3) (1 + r)^(1/3) with the reduction of cube.h,
// g = ±2^(q - 42), and (1 + r)^(1/3) = 1 + r P(r):
//   EP  P = 1/3;
//   LA  P of degree 1 (adjusted coefficients);
//   HA  P of degree 3 (the series 1/3, -1/9, 5/81, -10/243), and the low
//       part of the table's root added in the fused step.
// The table's roots are rounded toward zero.  Scaling x by 8 scales the
// result by 2 exactly.  Zeros, subnormals, infinities and NaNs go to the
// rare-case routine, which scales a subnormal by 2^126 and runs HA.  The
// compatible build computes HA in all slots with rounded products and sums.
#include "vecmath/roots/cube.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

struct Cbrt : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsCbrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 8;  // gathered
  static constexpr bool unfused_strided_tail = true;
  static const float *table() { return floats(cbrt_f32); }
  template <class L>
  static L scale(const Reduced<L> &v) {
    return root_scale<L, false>(v, 85);
  }
  static constexpr uint32_t ep[] = {0x3EAAAAAB};  // 0.333333343
  static constexpr uint32_t la[] = {0xBDE3A962, 0x3EAAAC91};
  static constexpr uint32_t ha[] = {0xBD288F47, 0x3D7CD6EA, 0xBDE38E39, 0x3EAAAAAB};
  static int32_t callout(const float *x, float *y);
};

using HA = CubeHA<Cbrt>;

// Infinities and NaNs give x + x, zeros (and subnormals under
// denormals-are-zero) themselves; a subnormal is scaled by 2^126, so that
// its root, times 2^-42, is exact to scale.
int32_t Cbrt::callout(const float *in, float *out) {
  const float x = *in, b = x * opaque(1.0f);
  const uint32_t field = std::bit_cast<uint32_t>(b) & 0x7F800000;
  if (field == 0x7F800000) {
    *out = x + x;
  } else if (b == 0) {
    *out = b;
  } else {
    const bool subnormal = field == 0;
    f32x1::M rare;
    const float y = HA::compute(f32x1(subnormal ? b * 0x1p126f : b), rare).v;
    *out = subnormal ? y * 0x1p-42f : y;
  }
  return XEL_ERRSTATUS_NONE;
}

#if CVN_XEL_AVX2
using EP = CubeShort<Cbrt, Cbrt::ep>;
using LA = CubeShort<Cbrt, Cbrt::la>;
#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sCbrt, LA, HA, EP, HA)
