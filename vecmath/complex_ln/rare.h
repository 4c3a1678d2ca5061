// What the rare-case routines of the single and double complex logarithms
// share: the entry, the results for an infinite or NaN part, and the
// underflow signal of a subnormal result part.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "cvn_xel.h"
#include "vecmath/complex_elem/parts.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_ln {

// For x or y infinite or NaN: true, with the real part +Inf when a part is
// infinite (NaN or not) and otherwise NaN, the imaginary part NaN when a
// part is a NaN and otherwise angle(y, x); a NaN comes back quiet, x's
// before y's.  False for finite parts.
template <typename T, typename Angle>
bool infinite_or_nan(T x, T y, T &re, T &im, Angle angle) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  constexpr U inf = sizeof(T) == 4 ? 0x7F800000 : 0x7FF0000000000000;
  constexpr U magnitude = inf | (inf - 1);
  const U bx = std::bit_cast<U>(x) & magnitude, by = std::bit_cast<U>(y) & magnitude;
  if (bx < inf && by < inf) return false;
  const T nan = bx > inf ? simd::opaque(x) * x : simd::opaque(y) * y;
  re = (bx == inf || by == inf) ? std::bit_cast<T>(inf) : nan;
  im = (bx > inf || by > inf) ? nan : angle(y, x);
  return true;
}

// The underflow and inexact flags for a part that is a subnormal of T.
template <typename T>
void underflow_if_subnormal(T re, T im) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  constexpr U magnitude = sizeof(T) == 4 ? 0x7FFFFFFF : 0x7FFFFFFFFFFFFFFF;
  constexpr U normal = sizeof(T) == 4 ? 0x00800000 : 0x0010000000000000;
  const auto subnormal = [](T v) {
    const U b = std::bit_cast<U>(v) & magnitude;
    return b != 0 && b < normal;
  };
  if (subnormal(re) || subnormal(im)) complex_elem::underflow_signal();
}

// The rare-case routine's entry: the parts times 1 (a signalling NaN comes
// out quiet, a subnormal a zero of its sign under denormals-are-zero), the
// element's logarithm by `scalar`, status 0.
template <typename T, typename Scalar>
int32_t callout(const T in[2], T out[2], Scalar scalar) {
  const T one = simd::opaque(T(1));
  const auto r = scalar(in[0] * one, in[1] * one);
  out[0] = r.real, out[1] = r.imag;
  return XEL_ERRSTATUS_NONE;
}

}  // namespace cvn::xel::complex_ln
