// Scalar cube roots in double length for the rare-case routines of the cube
// root and inverse cube root and for the compatible build's two-thirds
// power: internal routines of the library (cube_scalar.cpp).
#pragma once

#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/roots/lanes.h"

namespace cvn::xel::roots {

// The cube root of a positive finite a (normal or subnormal) in two parts:
// cbrt(a) = (hi + lo) 2^exponent, hi + lo in [1, 2) within about 2^-66 of
// the root, hi with at most 52 significant bits.
struct CubeRootParts {
  double hi, lo;
  int exponent;
};
CubeRootParts cube_root_parts(double a);

// |a|^(2/3) for a positive finite a: the square of the two-part root,
// scaled, rounded once to double.
double two_thirds_power(double a);

// a^(-1/3) 2^-shift with the sign bit `sign` (0 or the double's sign bit),
// for a positive normal a.
double inverse_cube_root(double a, int shift, uint64_t sign);

// The rare-case routine of sInvCbrt and dInvCbrt, in double precision:
// NaNs give x / x, infinities zeros of their sign (0 / x), zeros (and
// subnormals under denormals-are-zero, which the widening or the scaling
// reads as zeros) infinities of their sign with a division by zero; the
// others the inverse cube root, a double subnormal scaled by 2^90 first.
template <typename T>
int32_t inv_cbrt_rare(const T *in, T *out) {
  using B = Layout<T>;
  const T x = *in;
  const typename B::U b = std::bit_cast<typename B::U>(x);
  if ((b & B::exponent) == B::exponent) {
    *out = x != x ? x / x : (T)(opaque(0.0) / x);
    return XEL_ERRSTATUS_NONE;
  }
  const double xd = x;
  double a = __builtin_fabs(xd);
  int shift = 0;
  if (sizeof(T) == 8 && (b & B::exponent) == 0) {
    a *= 0x1p90;
    shift = -30;
  }
  if (!(a > 0.0)) {
    *out = (T)(opaque(1.0) / xd);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *out = (T)inverse_cube_root(a, shift, std::bit_cast<uint64_t>(xd) & Layout<double>::sign);
  return XEL_ERRSTATUS_NONE;
}

}  // namespace cvn::xel::roots
