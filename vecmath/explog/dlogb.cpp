// Binary exponent, double precision ("vdLogb"), one kernel in all slots.
//
// logb x = floor(log2 |x|): for a normal x its biased exponent field less
// 1023, converted exactly; zeros, subnormals, infinities and NaNs go to the
// rare-case routine.
#include "vecmath/explog/lanes.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::simd;
using cvn::xel::explog::splat;

// y = x 1 quiets a signalling NaN and, under denormals-are-zero, turns a
// subnormal into a zero of its sign.
int32_t logb_rare(const double *x, double *y) {
  const double v = *x * opaque(1.0);
  const uint64_t b = std::bit_cast<uint64_t>(v);
  if ((b & 0x7FFFFFFFFFFFFFFF) == 0) {
    *y = 0.0;
    *y = opaque(-1.0) / *y;
    return XEL_ERRSTATUS_DOMAIN;
  }
  if ((b & 0x7FF0000000000000) == 0x7FF0000000000000) {
    *y = std::bit_cast<double>(b & 0x7FFFFFFFFFFFFFFF);
    return XEL_ERRSTATUS_NONE;
  }
  // A subnormal: 2^55 makes it normal; its exponent field less 1023 + 55.
  const uint64_t z = std::bit_cast<uint64_t>(v * 0x1p55);
  *y = (double)((int32_t)((z >> 52) & 0x7FF) - 1078);
  return XEL_ERRSTATUS_NONE;
}

struct Logb : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdLogb";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  static int32_t callout(const double *x, double *y) { return logb_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    const I e = as_int(x) & splat<L>(0x7FF0000000000000);
    rare = ~(e > I(0)) | (e > splat<L>(0x7FEFFFFFFFFFFFFF));
    return to_double(srl(e, 52)) - L(1023.0);
  }
};

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_dLogb, , Logb, XEL_SLOT_HA)
