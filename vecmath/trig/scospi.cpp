// cos(pi x), single precision ("vsCospi"; no rare-case routine, no report).
//
// cos(pi x) = (-1)^N sin(pi (1/2 - |r|)),  x = N + r exactly (spi.h).  LA and
// EP evaluate the float polynomial at s = 1/2 - |r| (exact for |r| >= 1/4),
// HA the double one at 1/2 - |r| formed in double.  Where s = 0 (x an odd
// multiple of 1/2) the result is +0; the sign is never x's, so Inf gives
// 0x7FC00000 and a NaN comes back quieted with its sign cleared.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/spi.h"

namespace {

using namespace cvn::xel::strig;

template <int unit, int strided>
struct CospiBase : HalfTurnKernel<unit, strided> {
  static constexpr const char *name = "vsCospi";  // never reported
};

template <int unit, int strided>
struct CospiFloat : CospiBase<unit, strided> {
  template <class L>
  static L compute(L x, typename L::M &) {
    const HalfTurns<L> h = half_turns(x);
    const L s = L(0.5f) - magnitude(h.r);
    return flip(sin_pi_float(s), select(s == L(0.0f), typename L::I(0), h.parity));
  }
};

template <int unit, int strided>
struct CospiDouble : CospiBase<unit, strided> {
  template <class L>
  static L compute(L x, typename L::M &) {
    const HalfTurns<L> h = half_turns(x);
    const L ar = magnitude(h.r);
    const L y = sin_pi_double(ar, true);
    return flip(y, select(ar == L(0.5f), typename L::I(0), h.parity));
  }
};

#if CVN_XEL_AVX2
using CospiLA = CospiFloat<32, 8>;
using CospiHA = CospiDouble<32, 32>;
using CospiEP = CospiFloat<32, 8>;
#else
using CospiLA = CospiFloat<4, 4>;
using CospiHA = CospiDouble<4, 4>;
using CospiEP = CospiFloat<4, 4>;
#endif

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sCospi, _LA, CospiLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_sCospi, _HA, CospiHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sCospi, _EP, CospiEP, XEL_SLOT_EP)
