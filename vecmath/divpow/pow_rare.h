// The scalar routines of the power functions: every result and status of
// pow(a, b) and powr(a, b) for any pair, the ordinary ones computed to the
// accuracy of the HA kernels.  Every kernel of both builds sends its flagged
// lanes to these, so all slots give the same value and status for them.
#pragma once

#include <cstdint>

namespace cvn::xel::divpow {

int32_t spow_rare(const float *a, const float *b, float *r);
int32_t spowr_rare(const float *a, const float *b, float *r);
int32_t dpow_rare(const double *a, const double *b, double *r);
int32_t dpowr_rare(const double *a, const double *b, double *r);

}  // namespace cvn::xel::divpow
