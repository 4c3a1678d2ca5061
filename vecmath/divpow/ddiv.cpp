// Division, double precision ("vdDiv").
//
// EP: a y with y = y0 (1 + e + e^2), e = 1 - b y0, from a seed y0 built on
// the high word of b out of the single-precision estimate of its leading 20
// fraction bits (relative error of y about 2^-34).  LA and HA share one
// kernel: a / b.  EP sends every divisor outside 2^-1021 <= |b| < 2^1022 to
// the rare-case routine, LA and HA those with a zero exponent field; the
// routine divides and reports a zero divisor.
#include "vecmath/divpow/div.h"

namespace {

using namespace cvn::xel::divpow;

#if CVN_XEL_AVX2

struct DivEP : DivBase<double> {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    const auto [bs, y0] = cvn::xel::roots::reciprocal_seed(b, rare);
    const L e = fnma(bs, y0, L::from_bits(0x3FF0000000000000));
    return a * fma(y0, fma(e, e, e), y0);
  }
};

using DivLAHA = DivDivide<double>;

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_KERNELS_LAHA_EP_OF(TWO, cvn_xel_kernel_dDiv, DivLAHA, DivEP, )
#else
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_dDiv, _LA_HA, DivCaller<double>, DivStridedCompat<double>,
                    XEL_SLOT_HA)
#endif
