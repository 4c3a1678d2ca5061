// What the double-complex scalar routines share: the class of a double part
// read from its bits (so that a caller's denormals-are-zero cannot turn a
// subnormal into a zero), the single rounding of an extended value to
// double, sign handling that never touches a NaN's sign by accident, and
// the operations that exist only to raise a flag.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {

inline uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

inline bool is_zero(double x) { return (bits_of(x) << 1) == 0; }
inline bool is_nan(double x) { return (bits_of(x) & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000; }
inline bool is_inf(double x) { return (bits_of(x) & 0x7FFFFFFFFFFFFFFF) == 0x7FF0000000000000; }
inline bool is_special(double x) { return (bits_of(x) & 0x7FF0000000000000) == 0x7FF0000000000000; }
// Finite and non-zero (subnormals included).
inline bool is_finite_nonzero(double x) { return !is_zero(x) && !is_special(x); }
// The status of a complex exponential: overflow where both input parts are
// finite and non-zero and a part of the result is infinite.
inline int32_t exp_status(const cvn_xel_complex16 &in, const cvn_xel_complex16 &r) {
  const bool finite_nonzero = is_finite_nonzero(in.real) && is_finite_nonzero(in.imag);
  return finite_nonzero && (is_inf(r.real) || is_inf(r.imag)) ? XEL_ERRSTATUS_OVERFLOW
                                                              : XEL_ERRSTATUS_NONE;
}
inline bool is_subnormal(double x) { return (bits_of(x) & 0x7FF0000000000000) == 0 && !is_zero(x); }
inline bool sign_of(double x) { return (bits_of(x) >> 63) != 0; }
// The biased exponent field.
inline int exponent_of(double x) { return (int)((bits_of(x) >> 52) & 0x7FF); }

// |x| and x with its sign bit inverted or set from another value.
inline double magnitude(double x) { return from_bits(bits_of(x) & 0x7FFFFFFFFFFFFFFF); }
inline double flip(double x) { return from_bits(bits_of(x) ^ 0x8000000000000000); }
inline double with_sign_of(double x, bool negative) {
  return from_bits((bits_of(x) & 0x7FFFFFFFFFFFFFFF) | (negative ? 0x8000000000000000 : 0));
}
// The sign bit inverted, except for the NaNs a rule lets pass unchanged:
// every NaN, or (for cos and sin) only a NaN whose sign bit is clear, one
// above +Inf as a signed 64-bit integer.
enum class KeepNan { any, positive };
inline double negated(double x, KeepNan keep) {
  const bool pass = keep == KeepNan::any ? is_nan(x) : (int64_t)bits_of(x) > 0x7FF0000000000000;
  return pass ? x : flip(x);
}

// The single rounding of an extended value to double (x87, round to nearest).
inline double rounded(long double v) { return (double)v; }

// The product of the smallest normal double with itself, discarded: raises
// the underflow and inexact flags of MXCSR.
inline void underflow_signal() {
  const double m = cvn::simd::opaque(DBL_MIN) * DBL_MIN;
  __asm__ volatile("" : : "x"(m));
}
inline void underflow_if_subnormal(const cvn_xel_complex16 &r) {
  if (is_subnormal(r.real) || is_subnormal(r.imag)) underflow_signal();
}
// The difference of the largest double and the smallest normal one,
// discarded: raises inexact.
inline void inexact_signal() {
  const double d = cvn::simd::opaque(DBL_MAX) - DBL_MIN;
  __asm__ volatile("" : : "x"(d));
}
// A special result equal to a constant like pi/2: the constant plus the
// smallest normal double in a scratch location raises inexact.
inline double inexact_constant(double c) {
  const double d = cvn::simd::opaque(c) + DBL_MIN;
  __asm__ volatile("" : : "x"(d));
  return c;
}
// +Inf made at run time by the largest double squared: overflow and inexact.
inline double huge_product() { return cvn::simd::opaque(DBL_MAX) * DBL_MAX; }

// The argument turned by a quarter, w = (-y, x) (the identities cos z =
// cosh(iz), sin z = -i sinh(iz), ...), y negated under a NaN rule.
inline cvn_xel_complex16 times_i(const cvn_xel_complex16 &a, KeepNan keep) {
  return {negated(a.imag, keep), a.real};
}
// And back: -i (u + iv) = (v, -u).
inline cvn_xel_complex16 times_minus_i(const cvn_xel_complex16 &t, KeepNan keep) {
  return {t.imag, negated(t.real, keep)};
}

}  // namespace cvn::xel::complex_elem
