// Rounding, fractional-part, absolute-value and square kernels, single
// precision (the algorithms are in rounding.h).
#include "vecmath/roots/rounding.h"

namespace {
using namespace cvn::xel::roots;
using Ceil_ = Ceil<float>;
using Floor_ = Floor<float>;
using Trunc_ = Trunc<float>;
using Rint_ = Rint<float>;
using NearbyInt_ = NearbyInt<float>;
using Round_ = Round<float>;
using Frac_ = Frac<float>;
using Abs_ = Abs<float>;
using Sqr_ = Sqr<float>;
}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sFrac, , Frac_, XEL_SLOT_HA)
#if CVN_XEL_AVX2
CVN_XEL_KERNELS(cvn_xel_kernel_sCeil, , Ceil_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sFloor, , Floor_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sTrunc, , Trunc_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sRint, _HA, Rint_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sRint, _LA_EP, Rint_, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_sNearbyInt, , NearbyInt_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sRound, , Round_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sAbs, , Abs_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sSqr, , Sqr_, XEL_SLOT_HA)
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_sCeil, , CallerRounding<Ceil_>, Ceil_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_sFloor, , CallerRounding<Floor_>, Floor_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_sTrunc, , CallerRounding<Trunc_>, Trunc_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_sRint, _HA, CallerRounding<Rint_>, Rint_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_sNearbyInt, , CallerRounding<NearbyInt_>, NearbyInt_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_sRound, , CallerRounding<Round_>, Round_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_sAbs, , AbsBits<float>, Abs_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_sSqr, , CallerRounding<Sqr_>, Sqr_, XEL_SLOT_HA)
#endif
