// a b + c rounded once, in integer arithmetic, in both builds: the scalar
// routines of the Bessel functions use it for every multiply-add of their
// double-word arithmetic, so that they give the same bits on every
// processor.  The rounding direction is the x87 rounding-control field.
#pragma once

namespace cvn::xel::special {

double cvn_xel_kernel_dFmaSoft(double a, double b, double c);
float cvn_xel_kernel_sFmaSoft(float a, float b, float c);

}  // namespace cvn::xel::special
