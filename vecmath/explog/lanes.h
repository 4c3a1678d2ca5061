// Lane helpers shared by the exponential and logarithm kernels.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vecmath/simd.h"

namespace cvn::xel::explog {

using namespace cvn::simd;

// Bit patterns of a precision.
template <typename T>
struct Bits;
template <>
struct Bits<float> {
  using U = uint32_t;
  static constexpr U sign = 0x80000000, magnitude = 0x7FFFFFFF, exponent = 0x7F800000;
  static constexpr U fraction = 0x007FFFFF, one = 0x3F800000;
  static constexpr U smallest_normal = 0x00800000;
  static constexpr int fraction_bits = 23;
};
template <>
struct Bits<double> {
  using U = uint64_t;
  static constexpr U sign = 0x8000000000000000, magnitude = 0x7FFFFFFFFFFFFFFF;
  static constexpr U exponent = 0x7FF0000000000000, fraction = 0x000FFFFFFFFFFFFF;
  static constexpr U one = 0x3FF0000000000000, smallest_normal = 0x0010000000000000;
  static constexpr int fraction_bits = 52;
};
template <class L>
using BitsOf = Bits<typename L::elem>;

// The integer lanes of L, each holding the pattern u.
template <class L>
[[gnu::always_inline]] inline typename L::I splat(typename BitsOf<L>::U u) {
  return typename L::I(std::make_signed_t<typename BitsOf<L>::U>(u));
}

// The integer nearest to v, ties to even, for |v| below 2^22 (floats) or
// 2^51 (doubles): the rounding instruction, or, in the compatible build,
// the shifter 1.5 2^23 or 1.5 2^52 added and subtracted in the frame's
// rounding to nearest.
template <class L>
[[gnu::always_inline]] inline L nearest_integer(L v) {
#if CVN_XEL_AVX2
  return round_even(v);
#else
  const L shifter = sizeof(typename L::elem) == 4 ? L(0x1.8p23f) : L(0x1.8p52);
  return (v + shifter) - shifter;
#endif
}

// Lanes whose pattern b is not that of a positive normal number (zeros,
// subnormals, negatives, infinities, NaNs): b + 2^p wraps or stays below
// 2^(p+1), p the width of the fraction field, in one signed comparison.
template <class L>
[[gnu::always_inline]] inline typename L::M not_positive_normal(typename L::I b) {
  using B = BitsOf<L>;
  return b + splat<L>(B::smallest_normal) < splat<L>(2 * B::smallest_normal);
}

// Lanes whose pattern b is that of a number above -1 and not above the
// positive bound `limit` (a pattern): the arguments that the Log1p kernels
// finish themselves.  Negative patterns read as signed integers grow towards
// -1 as the magnitude grows, so -1 < x <= -0 is b < pattern(-1).
template <class L>
[[gnu::always_inline]] inline typename L::M above_minus_one_up_to(typename L::I b,
                                                                  typename BitsOf<L>::U limit) {
  using I = typename L::I;
  const typename BitsOf<L>::U minus_one = BitsOf<L>::sign | BitsOf<L>::one;
  return (b < splat<L>(minus_one)) | ((b > I(-1)) & (b < splat<L>(limit + 1)));
}

// Lanes whose |x| lies above the pattern `bound`, and NaNs.
template <class L>
[[gnu::always_inline]] inline typename L::M magnitude_above(L x, typename BitsOf<L>::U bound) {
  return (as_int(x) & splat<L>(BitsOf<L>::magnitude)) > splat<L>(bound);
}

// The same, with x set to 0 in those lanes, so that the arithmetic of the
// lanes the rare-case routine settles raises no flag.
template <class L>
[[gnu::always_inline]] inline typename L::M flag_magnitude_above(L &x, typename BitsOf<L>::U bound) {
  const typename L::M rare = magnitude_above(x, bound);
  x = select(rare, L(typename L::elem(0)), x);
  return rare;
}

// hi (1 + q) + lo, as hi + (hi q + lo), with (hi, lo) the row at pair index
// j2 of a table of two-part values.
template <class L>
[[gnu::always_inline]] inline L row_times_one_plus(const typename L::elem *table, typename L::I j2, L q) {
  L hi, lo;
  lookup_pair(table, j2, hi, lo);
  return mul_add(hi, q, lo) + hi;
}

// The same with the pair index 2 ((b >> shift) & mask) taken from the bits b.
template <int shift, uint64_t mask, class L>
[[gnu::always_inline]] inline L row_field_times_one_plus(const double *table, typename L::I b, L q) {
  L hi, lo;
  lookup_pair_field<shift, mask>(table, b, hi, lo);
  return mul_add(hi, q, lo) + hi;
}

// y with the sign bit of x ORed in.
template <class L>
[[gnu::always_inline]] inline L or_sign(L y, L x) {
  return as_float(as_int(y) | (as_int(x) & splat<L>(BitsOf<L>::sign)));
}

}  // namespace cvn::xel::explog
