// What the element-wise kernels of two real arguments share: the policy
// settings of a two-argument kernel, and scalar tests on bit patterns for
// their rare-case routines.
#pragma once

#include <bit>
#include <cstdint>

#include "vecmath/kernel_frame.h"
#include "vecmath/roots/lanes.h"

namespace cvn::xel::elementwise {

using namespace cvn::simd;
using xel::Defaults;
using xel::Env;
using xel::Two;
using roots::Layout;
using roots::splat;

// A kernel of two arguments named `N` in the reports ("vsFmax", "vdFmax");
// `W` elements a unit-stride pass, `V` a strided one (gather form unless a
// policy reads its strided elements one by one).
template <typename T, int W, int V>
struct Pairwise : Defaults<T> {
  static constexpr int arguments = 2;
  static constexpr int unit_block = W;
  static constexpr int strided_block = V;
};

template <typename T>
using Bits = typename Layout<T>::U;
template <typename T>
inline Bits<T> bits_of(T x) {
  return std::bit_cast<Bits<T>>(x);
}
template <typename T>
inline T of_bits(Bits<T> b) {
  return std::bit_cast<T>(b);
}
template <typename T>
constexpr Bits<T> magnitude_mask = ~Layout<T>::sign;
template <typename T>
inline Bits<T> magnitude_bits(T x) {
  return bits_of(x) & magnitude_mask<T>;
}
template <typename T>
inline bool is_nan(T x) {
  return magnitude_bits(x) > Layout<T>::exponent;
}
template <typename T>
inline bool is_infinite(T x) {
  return magnitude_bits(x) == Layout<T>::exponent;
}
// A zero of either sign, by its pattern (a subnormal is not one, whatever
// the MXCSR).
template <typename T>
inline bool is_zero(T x) {
  return magnitude_bits(x) == 0;
}
// x with the sign bit of s (which may be a NaN's).
template <typename T>
inline T with_sign_of(T x, T s) {
  return of_bits<T>((bits_of(x) & magnitude_mask<T>) | (bits_of(s) & Layout<T>::sign));
}

// The quiet form of a NaN: the top fraction bit set.
template <typename T>
constexpr Bits<T> quiet_bit = (Layout<T>::exponent & (Bits<T>(0) - Layout<T>::exponent)) >> 1;
template <typename T>
inline T quieted(T x) {
  return of_bits<T>(bits_of(x) | quiet_bit<T>);
}
// What a + b gives when either is a NaN: a's made quiet, else b's, as the
// processor's operation with a first gives it.  The operation itself runs
// too, for its flags (invalid for a signalling NaN).
template <typename T>
inline T first_nan(T a, T b) {
  (void)opaque(opaque(a) + opaque(b));
  return quieted(is_nan(a) ? a : b);
}
// x times 1 at run time: a NaN comes back quiet (invalid for a signalling
// one), a subnormal as zero under flushing, anything else unchanged.
template <typename T>
inline T times_one(T x) {
  return opaque(x * opaque(T(1)));
}

// r, but where a is a NaN, a made quiet: what an operation with a as its
// first operand gives, settled here so that it does not depend on the
// order in which the compiler puts the operands of a commutative one.
template <class L>
[[gnu::always_inline]] inline L nan_of_first(L r, L a) {
  return select(a == a, computed(r), as_float(as_int(a) | splat<L>(quiet_bit<typename L::elem>)));
}

// Lanes in which x is infinite or NaN.
template <class L>
[[gnu::always_inline]] inline typename L::M not_finite(L x) {
  using B = roots::LayoutOf<L>;
  return roots::all_set<L>(as_int(x), B::exponent);
}

}  // namespace cvn::xel::elementwise
