// Rounding, fractional-part, absolute-value and square kernels, single
// precision (the algorithms are in rounding.h).
#include "vecmath/roots/rounding.h"

using namespace cvn::xel::roots;

CVN_ROUNDING_COMMON(s, float)
CVN_ROUNDING_K1(s, Ceil, float)
CVN_ROUNDING_K1(s, Trunc, float)
CVN_ROUNDING_K1(s, Round, float)
CVN_ROUNDING_PAIRS(s, Rint, float, _HA, _LA_EP, XEL_SLOT_LA)
