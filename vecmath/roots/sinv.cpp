// Reciprocal, single precision ("vsInv").
//
// EP: the processor's estimate y0 = RCPPS(x), relative error below
// 1.5 2^-12.  LA: one Newton step, y = y0 + (1 - x y0) y0.  HA: the division
// 1 / x.  LA and EP send to the rare-case routine every argument whose
// estimate is not a normal number (zeros, subnormals, |x| above
// 2^126 (1 - 1.5 2^-12), infinities, NaNs), HA only the zeros; the routine
// divides.  The compatible build divides in all slots.
#include "vecmath/roots/inv.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

constexpr uint32_t kOne = 0x3F800000;
// The pattern of 2^126 (1 - 1.5 2^-12) less 2^-126: above it the estimate
// may be subnormal.
constexpr uint32_t kLimit = 0x7DFFE800;

using InvBase = cvn::xel::roots::InvBase<float>;

struct InvHA : InvBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 4 : 8;  // quad loop; compatible: gathered
  static constexpr bool strided_by_element = CVN_XEL_AVX2;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = x == L(0.0f);
    return L::from_bits(kOne) / x;
  }
};

#if CVN_XEL_AVX2

struct InvEP : InvBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 4;
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = outside_estimate_range(x, kLimit);
    return rcp_estimate(x);
  }
};

struct InvLA : InvEP {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = outside_estimate_range(x, kLimit);
    // No flags from the lanes the routine settles.
    return newton_reciprocal(select(rare, L::from_bits(kOne), x));
  }
};

#endif

}  // namespace

CVN_INV_KERNELS(cvn_xel_kernel_sInv, InvLA, InvHA, InvEP)
