// Division, single precision ("vsDiv").
//
// EP: a R(b), R the processor's estimate of 1/b (relative error below
// 1.5 2^-12).  LA: a y1 with one Newton step y1 = y0 + (1 - b y0) y0 on
// y0 = R(b).  HA: a / b.  LA and EP send every divisor outside
// 2^-126 <= |b| <= 2^126 (1 - 1.5 2^-12) to the rare-case routine (zeros,
// subnormals, the top of the binade below 2^126, where an estimate of 1/b
// that the architecture allows may be subnormal and flushed to zero, the
// top binade, infinities, NaNs), HA only those equal to zero; the routine
// divides and reports a zero divisor.  Nothing of a is tested: quotients
// that overflow or underflow are stored as the arithmetic gives them.
#include "vecmath/divpow/div.h"

namespace {

using namespace cvn::xel::divpow;

#if CVN_XEL_AVX2

// The pattern of 2^126 (1 - 1.5 2^-12) less 2^-126: the last divisor left
// to the estimate, as in the reciprocal's kernels.
constexpr uint32_t kLimit = 0x7DFFE800;
constexpr uint32_t kOne = 0x3F800000;

struct DivEP : DivBase<float> {
  static constexpr int unit_block = 16;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = cvn::xel::roots::outside_estimate_range(b, kLimit);
    // The flagged divisors are held at 1, so that their lanes raise nothing.
    return a * cvn::xel::roots::rcp_estimate(select(rare, L::from_bits(kOne), b));
  }
};

struct DivLA : DivBase<float> {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = cvn::xel::roots::outside_estimate_range(b, kLimit);
    return a * cvn::xel::roots::newton_reciprocal(select(rare, L::from_bits(kOne), b));
  }
};

using DivHA = DivDivide<float>;

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_sDiv, DivLA, DivHA, DivEP, )
#else
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_sDiv, _HA, DivCaller<float>, DivStridedCompat<float>,
                    XEL_SLOT_HA)
#endif
