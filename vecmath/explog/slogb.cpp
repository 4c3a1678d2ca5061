// Binary exponent, single precision ("vsLogb"), one kernel in all slots.
//
// logb x = floor(log2 |x|): for a normal x its biased exponent field less
// 127, converted exactly; zeros, subnormals, infinities and NaNs go to the
// rare-case routine.  The strided kernel reads and writes each element on
// its own, four to a 128-bit pass.
#include "vecmath/explog/lanes.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::simd;
using cvn::xel::explog::splat;

// y = x 1 quiets a signalling NaN and, under denormals-are-zero, turns a
// subnormal into a zero of its sign.
int32_t logb_rare(const float *x, float *y) {
  const float v = *x * opaque(1.0f);
  const uint32_t b = std::bit_cast<uint32_t>(v);
  if ((b & 0x7FFFFFFF) == 0) {
    *y = opaque(-1.0f) / opaque(0.0f);
    return XEL_ERRSTATUS_DOMAIN;
  }
  if ((b & 0x7F800000) == 0x7F800000) {
    *y = std::bit_cast<float>(b & 0x7FFFFFFF);
    return XEL_ERRSTATUS_NONE;
  }
  // A subnormal: 2^25 makes it normal; its exponent field less 127 + 25.
  const uint32_t z = std::bit_cast<uint32_t>(v * 0x1p25f);
  *y = (float)((int32_t)((z >> 23) & 0xFF) - 152);
  return XEL_ERRSTATUS_NONE;
}

struct Logb : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsLogb";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  using StridedV = f32x4;
  static constexpr int strided_block = 4;
  static constexpr bool strided_by_element = true;
  static int32_t callout(const float *x, float *y) { return logb_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    const I e = as_int(x) & splat<L>(0x7F800000);
    rare = ~(e > I(0)) | (e > splat<L>(0x7F7FFFFF));
    return to_float(srl(e, 23) - I(127));
  }
};

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sLogb, , Logb, XEL_SLOT_HA)
