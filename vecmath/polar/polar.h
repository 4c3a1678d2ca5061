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

// The sum of squares of a pair as an exact head and a tail (the HA kernels
// of the modulus and the compatible build's strided ones).  x is the larger
// magnitude and y the smaller, chosen on the patterns, so that a NaN part
// (whose pattern lies above every number's) becomes x and makes the sum a
// NaN, which sends the lane to the rare-case routine whichever part it is.
// F and G are their heads (`head` keeps the leading bits), G = 0 where
// far(x, y) says y lies too far below x for its square to matter; then
//   S_hi = G^2 + F^2 exactly,  S_lo = G (y - G) + y (y - G) + (x + F)(x - F).
template <class L, class Far>
void squares_head_tail(L re, L im, typename L::I head, Far far, L &S_hi, L &S_lo) {
  using I = typename L::I;
  const I magnitude = srl(I(-1), 1);
  const L ax = as_float(as_int(re) & magnitude), ay = as_float(as_int(im) & magnitude);
  const typename L::M swap = as_int(ay) > as_int(ax);
  const L x = select(swap, ay, ax), y = select(swap, ax, ay);
  const L F = as_float(as_int(x) & head);
  const L G = select(far(x, y), L(0), as_float(as_int(y) & head));
  S_hi = simd::mul_add(G, G, F * F);
  S_lo = simd::mul_add(G, y - G, simd::mul_add(y, y - G, (x + F) * (x - F)));
}

// The compatible build's unit-stride kernel of a modulus: element(re, im)
// one element at a time under the environment `kEnv`, no lane left for a
// rare-case routine.
template <class Base, Env kEnv, auto element>
struct PairElements : Base {
  using T = typename Base::T;
  using V = typename simd::lanes_of<T>::one;
  using StridedV = V;
  static constexpr int unit_block = 1;
  static constexpr int strided_block = 1;
  static constexpr Env env = kEnv;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const T *, const T *, T *) { return XEL_ERRSTATUS_NONE; }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    rare = typename L::M{false};
    return L(element(re.v, im.v));
  }
};

}  // namespace cvn::xel::polar
