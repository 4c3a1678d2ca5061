// Lane helpers shared by the inverse trigonometric and hyperbolic kernels of
// both precisions: constants and masks by bit pattern, signs, and the
// processor's reciprocal and reciprocal-square-root estimates.
#pragma once

#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/explog/lanes.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/roots/lanes.h"

namespace cvn::xel::invtrig {

using namespace cvn::simd;
using explog::BitsOf;
using explog::or_sign;
using explog::splat;

constexpr uint32_t kSign = 0x80000000, kMagnitude = 0x7FFFFFFF, kInfinity = 0x7F800000;

// The number with pattern b, in every lane.
template <class L>
[[gnu::always_inline]] inline L k(typename BitsOf<L>::U b) {
  return L::from_bits(b);
}
template <class L>
[[gnu::always_inline]] inline typename L::I sign_of(L x) {
  return as_int(x) & splat<L>(BitsOf<L>::sign);
}
template <class L>
[[gnu::always_inline]] inline L magnitude(L x) {
  return as_float(as_int(x) & splat<L>(BitsOf<L>::magnitude));
}
// x with its pattern ANDed with `mask`.
template <class L>
[[gnu::always_inline]] inline L masked(L x, typename BitsOf<L>::U mask) {
  return as_float(as_int(x) & splat<L>(mask));
}
// x with the sign pattern s (0 or the sign bit) XORed or ORed in.
template <class L>
[[gnu::always_inline]] inline L flip(L x, typename L::I s) {
  return as_float(as_int(x) ^ s);
}
template <class L>
[[gnu::always_inline]] inline L with_sign(L x, typename L::I s) {
  return as_float(as_int(x) | s);
}
// The lanes holding a NaN, by their patterns (quiet in both builds).
template <class L>
[[gnu::always_inline]] inline typename L::M is_nan(L x) {
  return (as_int(x) & splat<L>(BitsOf<L>::magnitude)) > splat<L>(BitsOf<L>::exponent);
}
// The lanes whose magnitude's pattern is at least, or above, `bound`.
template <class L>
[[gnu::always_inline]] inline typename L::M magnitude_at_least(L x, typename BitsOf<L>::U bound) {
  return (as_int(x) & splat<L>(BitsOf<L>::magnitude)) > splat<L>(bound - 1);
}
template <class L>
[[gnu::always_inline]] inline typename L::M magnitude_above(L x, typename BitsOf<L>::U bound) {
  return (as_int(x) & splat<L>(BitsOf<L>::magnitude)) > splat<L>(bound);
}

// The argument of a lane that the rare-case routine settles is replaced by
// an ordinary one, so that the lane's discarded arithmetic raises no flag.
template <class L>
[[gnu::always_inline]] inline L parked(L x, typename L::M rare, typename L::elem ordinary) {
  return select(rare, L(ordinary), x);
}

// A NaN argument comes back as itself, quieted, whatever the arithmetic
// made of it (x + x quiets it, and raises invalid only for a signalling one;
// the other lanes add zeros, which raises nothing).
template <class L>
[[gnu::always_inline]] inline L nan_passed(L y, L x, typename L::M nan) {
  const L n = select(nan, x, L(0.0f));
  return select(nan, n + n, y);
}

// A kernel of F whose arithmetic F::lanes<level>() takes a parameter (an
// accuracy, a number of terms); F names the function and its rare-case
// routine.
template <class F, auto level, int unit = 16, int strided = 16>
struct KernelOf : F {
  static constexpr int unit_block = unit;
  static constexpr int strided_block = strided;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return F::template lanes<level>(x, rare);
  }
};

#if CVN_XEL_AVX2
using roots::rcp_estimate;
using roots::rsqrt_estimate;
// The reciprocal-square-root estimate of y rounded to float, widened back.
inline f64x4 rsqrt_estimate_double(f64x4 y) {
  return _mm256_cvtps_pd(estimate::rsqrt_ps(_mm256_cvtpd_ps(y.v)));
}
inline f64x1 rsqrt_estimate_double(f64x1 y) { return (double)estimate::rsqrt_ss((float)y.v); }
#endif

// Special results formed at run time, so that they raise their flags.
inline float default_nan() { return opaque(__builtin_inff()) * 0.0f; }
inline float quotient_nan(float x) { return opaque(x) / opaque(x); }
inline float zero_over_zero(float x) {
  const float d = opaque(x) - opaque(x);
  return d / d;
}

// Bit patterns of floats and doubles.
inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
inline float from_bits(uint32_t b) { return std::bit_cast<float>(b); }
inline double from_bits64(uint64_t b) { return std::bit_cast<double>(b); }
inline bool nan_bits(uint32_t b) { return (b & kMagnitude) > kInfinity; }

}  // namespace cvn::xel::invtrig
