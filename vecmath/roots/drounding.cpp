// Rounding, fractional-part, absolute-value and square kernels, double
// precision (the algorithms are in rounding.h).
#include "vecmath/roots/rounding.h"

namespace {
using namespace cvn::xel::roots;
using Ceil_ = Ceil<double>;
using Floor_ = Floor<double>;
using Trunc_ = Trunc<double>;
using Rint_ = Rint<double>;
using NearbyInt_ = NearbyInt<double>;
using Round_ = Round<double>;
using Frac_ = Frac<double>;
using Abs_ = Abs<double>;
using Sqr_ = Sqr<double>;
}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_dFrac, , Frac_, XEL_SLOT_HA)
#if CVN_XEL_AVX2
CVN_XEL_KERNELS(cvn_xel_kernel_dCeil, _LA_HA, Ceil_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dCeil, _EP, Ceil_, XEL_SLOT_EP)
CVN_XEL_KERNELS(cvn_xel_kernel_dFloor, , Floor_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dTrunc, _HA, Trunc_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dTrunc, _LA_EP, Trunc_, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_dRint, , Rint_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dNearbyInt, , NearbyInt_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dRound, _HA, Round_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dRound, _LA_EP, Round_, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_dAbs, , Abs_, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dSqr, , Sqr_, XEL_SLOT_HA)
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_dCeil, _LA_HA, CallerRounding<Ceil_>, Ceil_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_dFloor, , CallerRounding<Floor_>, Floor_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_dTrunc, _HA, CallerRounding<Trunc_>, Trunc_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_dRint, , CallerRounding<Rint_>, Rint_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_dNearbyInt, , CallerRounding<NearbyInt_>, NearbyInt_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_dRound, _HA, CallerRounding<Round_>, Round_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_dAbs, , AbsBits<double>, Abs_, XEL_SLOT_HA)
CVN_XEL_KERNELS2(cvn_xel_kernel_dSqr, , CallerRounding<Sqr_>, Sqr_, XEL_SLOT_HA)
#endif
