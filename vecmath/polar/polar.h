// Shared pieces of the complex polar kernels (CIS, Abs, Arg): the adapters
// between the frame's policies, which see the real and imaginary parts as
// two vectors, and the rare-case routines, which take one (re, im) pair.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "vecmath/kernel_frame.h"
#include "vecmath/simd.h"

namespace cvn::xel::polar {

// A rare-case routine of a complex argument: (pair, result) -> status.
template <typename T, typename R>
using PairRoutine = int32_t (*)(const T *z, R *r);

// The frame's callout for a function of a pair: the parts (from the pass's
// scratch) rejoined for the routine.
template <typename T, PairRoutine<T, T> routine>
inline int32_t pair_callout(const T *re, const T *im, T *r) {
  const T z[2] = {*re, *im};
  return routine(z, r);
}

// Policies of functions of complex arguments stored as pairs.
template <typename T>
struct PairDefaults : Defaults<T> {
  static constexpr bool pairs = true;
  static constexpr int arguments = 2;
};
// ... and of complex results stored as pairs.
template <typename T>
struct PairResultDefaults : Defaults<T> {
  static constexpr bool pairs = true;
  static constexpr int results = 2;
};

// Patterns of a float and a double.
inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
inline float float_of(uint32_t b) { return std::bit_cast<float>(b); }
inline double double_of(uint64_t b) { return std::bit_cast<double>(b); }

// The modulus of pairs with a zero, infinite or NaN part: an infinite part gives +Inf even beside a
// NaN, a NaN part its own NaN quieted (the real part's when both are NaN),
// two zeros +0.  True when *r is set.
template <typename T>
inline bool abs_special(const T *z, T *r) {
  using U = decltype(bits(T()));
  constexpr U mag = ~U(0) >> 1, exp = sizeof(T) == 4 ? U(0x7F800000) : U(0x7FF0000000000000);
  const U a = bits(z[0]) & mag, b = bits(z[1]) & mag;
  if (a >= exp || b >= exp) {
    if (a == exp || b == exp) *r = T(INFINITY);
    else if (a > exp) *r = simd::opaque(z[0]) * z[0];  // a NaN times itself: quieted
    else *r = simd::opaque(z[1]) * z[1];
    return true;
  }
  if (a == 0 && b == 0) {
    *r = T(0);
    return true;
  }
  return false;
}

}  // namespace cvn::xel::polar
