// Reciprocal, single precision ("vsInv").
//
// EP: the processor's estimate y0 = RCPPS(x), relative error below
// 1.5 2^-12.  LA: one Newton step, y = y0 + (1 - x y0) y0.  HA: the division
// 1 / x.  LA and EP send to the rare-case routine every argument whose
// estimate is not a normal number (zeros, subnormals, |x| above
// 2^126 (1 - 1.5 2^-12), infinities, NaNs), HA only the zeros; the routine
// divides.  The compatible build divides in all slots.
#include "vecmath/kernel_frame.h"
#include "vecmath/roots/lanes.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

struct Constants {
  uint32_t one;
  uint32_t smallest_normal;  // 2^-126, subtracted from the pattern in the lane test
  uint32_t magnitude;        // 0x7FFFFFFF
  uint32_t limit;            // 0x7DFFE800: the pattern of 2^126 (1 - 1.5 2^-12), less 2^-126
};
const Constants C = {0x3F800000, 0x00800000, 0x7FFFFFFF, 0x7DFFE800};

// 1 / x; a zero divisor (a subnormal under denormals-are-zero) reports.
int32_t inv_rare(const float *x, float *y) {
  *y = opaque(1.0f) / *x;
  return *x == 0.0f ? XEL_ERRSTATUS_DIVBYZERO : XEL_ERRSTATUS_NONE;
}

template <class L>
[[gnu::always_inline]] inline typename L::M outside_estimate_range(L x) {
  using I = typename L::I;
  return ((as_int(x) - I(C.smallest_normal)) & I(C.magnitude)) > I(C.limit);
}

struct InvBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsInv";
  static constexpr float fill = 1;  // exact: a partial pass raises nothing more
  static int32_t callout(const float *x, float *y) { return inv_rare(x, y); }
};

struct InvHA : InvBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 4 : 8;  // quad loop; compatible: gathered
  static constexpr bool strided_by_element = CVN_XEL_AVX2;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = x == L(0.0f);
    return L::from_bits(C.one) / x;
  }
};

#if CVN_XEL_AVX2

struct InvEP : InvBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 4;
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = outside_estimate_range(x);
    return rcp_estimate(x);
  }
};

struct InvLA : InvEP {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = outside_estimate_range(x);
    const L one = L::from_bits(C.one);
    const L xs = select(rare, one, x);  // no flags from the lanes the routine settles
    const L y0 = rcp_estimate(xs);
    return fma(fnma(xs, y0, one), y0, y0);
  }
};

#else

// The unit-stride kernel divides in the caller's rounding and flushing and
// sends only the zero patterns to the routine.
struct InvCaller : InvHA {
  static constexpr cvn::xel::Env env = cvn::xel::Env::caller_rounding_x87_53;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = ~((as_int(x) & I(C.magnitude)) > I(0));
    return L::from_bits(C.one) / x;
  }
};

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_KERNELS(cvn_xel_kernel_sInv, _LA, InvLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_sInv, _HA, InvHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sInv, _EP, InvEP, XEL_SLOT_EP)
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_sInv, _HA, InvCaller, InvHA, XEL_SLOT_HA)
#endif
