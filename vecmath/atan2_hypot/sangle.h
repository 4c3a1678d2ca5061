// What the single-precision two-argument arctangents (radians, half-turns)
// share: the lane test, the five-interval reduction of the HA paths, the
// quadrant assembly and the scalar angle of their rare-case routines.
#pragma once

#include "vecmath/atan2_hypot/atan2_hypot.h"

namespace cvn::xel::atan2_hypot {

using namespace cvn::simd;

constexpr uint32_t kSign = 0x80000000;
constexpr uint32_t kMagnitudeBits = 0x7FFFFFFF;

template <class L>
[[gnu::always_inline]] inline typename L::I sign_of(L v) {
  return as_int(v) & typename L::I((int32_t)kSign);
}
template <class L>
[[gnu::always_inline]] inline L magnitude(L v) {
  return as_float(as_int(v) & typename L::I((int32_t)kMagnitudeBits));
}
template <class L>
[[gnu::always_inline]] inline L or_sign(L v, typename L::I sign) {
  return as_float(as_int(v) | sign);
}

// Lanes whose magnitude pattern m lies outside [lowest, 0x7CFFFFFF] (2^123
// and up, infinities and NaNs; zeros, subnormals and small normals below
// `lowest`): one signed comparison of m - (lowest + 2^31), which runs from
// -2^31 up over the range, with its value at the top of the range.
template <class L>
[[gnu::always_inline]] inline typename L::M outside(L v, uint32_t lowest) {
  using I = typename L::I;
  const I d = (as_int(v) & I((int32_t)kMagnitudeBits)) - I((int32_t)(lowest + 0x80000000u));
  return d > I((int32_t)(0x7CFFFFFFu - lowest + 0x80000000u));
}

// The reduction atan(Y/X) = base + atan(U/V), |U/V| <= 0.375, of the HA
// paths: Y against the rounded products 0.375 X, 0.72 X, 1.75 X and
// 2.6875 X; U = Y - k X and V = X + k Y (k = 0, 1/2, 1, 2, each product
// exact), or U = -X and V = Y above 2.6875 X.  base[i] is {hi, lo} of
// interval i.
template <class L>
struct Reduced {
  L U, V, hi, lo;
};
template <class L>
[[gnu::always_inline]] inline Reduced<L> reduce(L Y, L X, const uint32_t (&base)[5][2]) {
  // Comparisons of magnitudes on their patterns (the compatible build's
  // float lanes have only ==); a flagged lane's choice does not matter.
  const auto at_least = [Y](L p) { return ~(as_int(p) > as_int(Y)); };
  const auto i1 = at_least(X * L(0.375f));
  const auto i2 = at_least(X * L::from_bits(0x3F3851EC));  // 0.72
  const auto i3 = at_least(X * L(1.75f));
  const auto i4 = as_int(Y) > as_int(X * L(2.6875f));
  L k = select(i1, L(0.5f), L(0.0f));
  k = select(i2, L(1.0f), k);
  k = select(i3, L(2.0f), k);
  L hi = select(i1, L::from_bits(base[1][0]), L::from_bits(base[0][0]));
  L lo = select(i1, L::from_bits(base[1][1]), L::from_bits(base[0][1]));
  hi = select(i2, L::from_bits(base[2][0]), hi);
  lo = select(i2, L::from_bits(base[2][1]), lo);
  hi = select(i3, L::from_bits(base[3][0]), hi);
  lo = select(i3, L::from_bits(base[3][1]), lo);
  hi = select(i4, L::from_bits(base[4][0]), hi);
  lo = select(i4, L::from_bits(base[4][1]), lo);
  const L U = select(i4, -X, mul_add(-k, X, Y));
  const L V = select(i4, Y, mul_add(k, Y, X));
  return {U, V, hi, lo};
}

// The angle of (x, y) in radians for the rare-case routines, in double
// precision with the sign of y, to be rounded once by the caller (directly,
// or after the product with 1/pi).  Zeros are tested on the patterns, and
// a pair whose widened values are both zero (two subnormals under
// denormals-are-zero) is a pair of zeros too; `zeros` tells whether y and
// x were both zero.  A NaN gives the float sum y + x, widened.
double single_angle(float y, float x, bool &zeros);

}  // namespace cvn::xel::atan2_hypot
