// The rare-case routine of sSqrt and dSqrt: every argument that is not a
// positive normal number of the kernel's range.
#pragma once

#include <bit>

#include "cvn_xel.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/roots/sqrt_scalar.h"

namespace cvn::xel::roots {

// -Inf and negative numbers give the NaN of 0/0 (domain error); +Inf and
// NaNs x + x; zeros, and under denormals-are-zero the subnormals, a zero of
// their sign; the others the scalar root.
template <typename T>
int32_t sqrt_rare(const T *in, T *out) {
  using B = Layout<T>;
  const typename B::U b = std::bit_cast<typename B::U>(*in);
  if ((b & B::exponent) == B::exponent) {
    if (b == (B::sign | B::exponent)) {
      *out = (T)(opaque(0.0) / opaque(0.0));
      return XEL_ERRSTATUS_DOMAIN;
    }
    *out = *in + *in;
    return XEL_ERRSTATUS_NONE;
  }
  const double x = *in;  // exact
  if (x == 0) {
    *out = std::bit_cast<T>(b & B::sign);
    return XEL_ERRSTATUS_NONE;
  }
  if (b & B::sign) {
    *out = (T)(opaque(0.0) / opaque(0.0));
    return XEL_ERRSTATUS_DOMAIN;
  }
  if constexpr (sizeof(T) == 4)
    *out = (T)cvn_xel_kernel_dSqrtScalar(x);
  else
    *out = sqrt_scalar_rounded_middle(x);
  return XEL_ERRSTATUS_NONE;
}

}  // namespace cvn::xel::roots
