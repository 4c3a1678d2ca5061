// Inverse cube root, single precision ("vsInvCbrt").
//
// x^(-1/3) = g (2^i c_j)^(-1/3) (1 + r)^(-1/3) with the reduction of cube.h,
// g = ±2^(42 - q), and (1 + r)^(-1/3) = 1 + r P(r), P from the series
// -1/3, 2/9, -14/81, 35/243:
//   EP  P = -1/3;
//   LA  P of degree 2;
//   HA  P of degree 3, and the low part of the table's root added in the
//       fused step.
// The table's roots are rounded toward zero.  Zeros, subnormals,
// infinities and NaNs go to the rare-case routine, which takes x in double
// precision through the double inverse cube root (correctly rounded for
// every subnormal).  The compatible build computes HA in all slots with
// rounded products and sums.
#include "vecmath/roots/cube.h"
#include "vecmath/roots/cube_scalar.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

struct InvCbrt : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsInvCbrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 8;  // gathered
  static constexpr bool unfused_strided_tail = false;
  static const float *table() { return floats(invcbrt_f32); }
  template <class L>
  static L scale(const Reduced<L> &v) {
    return root_scale<L, true>(v, 169);
  }
  static constexpr uint32_t ep[] = {0xBEAAAAAB};  // -0.333333343
  static constexpr uint32_t la[] = {0xBE30FCD7, 0x3E638E39, 0xBEAAAAAB};
  static constexpr uint32_t ha[] = {0x3E137D5E, 0xBE30FCD7, 0x3E638E39, 0xBEAAAAAB};

  static int32_t callout(const float *x, float *y) { return inv_cbrt_rare(x, y); }
};

using HA = CubeHA<InvCbrt>;
#if CVN_XEL_AVX2
using EP = CubeShort<InvCbrt, InvCbrt::ep>;
using LA = CubeShort<InvCbrt, InvCbrt::la>;
#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sInvCbrt, LA, HA, EP, HA)
