// e^x - 1 and ln(1 + x) of the compatible build's unit-stride Expm1 and
// Log1p kernels, one element at a time in double, in the caller's rounding
// (scalar_1p.cpp).  The float kernels widen the argument and round the
// result once.
#pragma once

#include "vecmath/kernel_frame.h"

namespace cvn::xel::explog {

// e^x - 1 for every x except the finite ones above the overflow bound (the
// kernels report those).  `one_part` reduces with ln 2/128 in one constant,
// as the float kernel does.
double expm1_scalar(double x, bool one_part);

// ln(1 + x) for every x except -Inf and x <= -1 (the kernels report those).
double log1p_scalar(double x);

// The unit-stride kernel of the compatible build: no mode read, the caller's
// rounding and flushing, the x87 unit at 53 bits, one element a pass.  Only
// the elements that are reported go to the callout, which forms their
// special result.
template <typename T_>
struct ScalarCaller : Defaults<T_> {
  using V = typename simd::lanes_of<T_>::one;
  static constexpr Env env = Env::caller_rounding_x87_53;
  static constexpr int unit_block = 1;
};

}  // namespace cvn::xel::explog
