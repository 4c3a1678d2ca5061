// sin(pi x), single precision ("vsSinpi"; no rare-case routine, no report).
//
// sin(pi x) = (-1)^N sin(pi r),  x = N + r exactly (spi.h).  LA and EP evaluate
// the float polynomial, HA the double one at |r| with the sign put back after
// the one rounding.  Where r = 0 (x an integer, any size) the result is a zero
// with the sign of x; Inf gives the default NaN, a NaN comes back quieted.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/spi.h"

namespace {

using namespace cvn::xel::strig;

template <int unit, int strided>
struct SinpiBase : HalfTurnKernel<unit, strided> {
  static constexpr const char *name = "vsSinpi";  // never reported
};

template <int unit, int strided>
struct SinpiFloat : SinpiBase<unit, strided> {
  template <class L>
  static L compute(L x, typename L::M &) {
    const HalfTurns<L> h = half_turns(x);
    return flip(sin_pi_float(h.r), select(h.r == L(0.0f), sign_of(x), h.parity));
  }
};

template <int unit, int strided>
struct SinpiDouble : SinpiBase<unit, strided> {
  template <class L>
  static L compute(L x, typename L::M &) {
    const HalfTurns<L> h = half_turns(x);
    const L ar = magnitude(h.r);
    const L y = sin_pi_double(ar, false);
    return flip(y, select(ar == L(0.0f), sign_of(x), sign_of(h.r) ^ h.parity));
  }
};

#if CVN_XEL_AVX2
using SinpiLA = SinpiFloat<32, 8>;
using SinpiHA = SinpiDouble<32, 32>;
using SinpiEP = SinpiFloat<16, 16>;
#else
using SinpiLA = SinpiFloat<4, 4>;
using SinpiHA = SinpiDouble<4, 4>;
using SinpiEP = SinpiFloat<4, 4>;
#endif

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sSinpi, _LA, SinpiLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_sSinpi, _HA, SinpiHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sSinpi, _EP, SinpiEP, XEL_SLOT_EP)
