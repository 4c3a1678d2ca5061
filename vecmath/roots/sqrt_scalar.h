// The scalar square root of the rare-case routines of sSqrt and dSqrt, for
// positive finite x, normal or subnormal: an internal routine of the
// library.
#pragma once

extern "C" {
// The form of the single-precision routines: the middle term 2 hi lo of the
// residual is one fused operation.
double cvn_xel_kernel_dSqrtScalar(double x);
}

namespace cvn::xel::roots {
// The form of the double-precision routines: hi lo is rounded first, then
// subtracted twice over in one fused operation.
double sqrt_scalar_rounded_middle(double x);

// The same before its last step: x = y 4^K with y in [1, 4), and
// sqrt(y) = S + H rho within about 2^-100 relative, H rho a correction of
// about 2^-60 S.
struct SqrtParts {
  double y, S, H, rho;
  int K;
};
SqrtParts sqrt_parts_rounded_middle(double x);
}  // namespace cvn::xel::roots
