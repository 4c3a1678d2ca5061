// Rounding, fractional-part, absolute-value and square kernels, double
// precision (the algorithms are in rounding.h).
#include "vecmath/roots/rounding.h"

using namespace cvn::xel::roots;

CVN_ROUNDING_COMMON(d, double)
CVN_ROUNDING_K1(d, Rint, double)
CVN_ROUNDING_PAIRS(d, Ceil, double, _LA_HA, _EP, XEL_SLOT_EP)
CVN_ROUNDING_PAIRS(d, Trunc, double, _HA, _LA_EP, XEL_SLOT_LA)
CVN_ROUNDING_PAIRS(d, Round, double, _HA, _LA_EP, XEL_SLOT_LA)
