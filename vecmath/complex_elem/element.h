// The element-loop kernels of the complex elementary functions: one
// double-complex scalar routine per element under the kernel frame's
// element loop, for complex float (c) and complex double (z) vectors.
//
// The environment (Env::caller_rounding_x87_64): the x87 unit at 64-bit
// precision, rounding to nearest, all exceptions masked, for the extended
// routines; the SIMD exceptions masked, the caller's rounding and flushing
// kept.  An element's input parts are tested on their stored bits, c parts
// are widened exactly (a subnormal part too, under the caller's
// denormals-are-zero) and the result is narrowed in the caller's rounding;
// a subnormal narrowed part raises underflow by 2^-126 squared.  Functions
// that report pass status 3 when every tested input part is finite and
// non-zero and a stored result part is infinite.
#pragma once

#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/complex_elem/parts.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {

using Scalar = cvn_xel_complex16 *(*)(cvn_xel_complex16 *, const cvn_xel_complex16 *);
using Scalar2 = cvn_xel_complex16 *(*)(cvn_xel_complex16 *, const cvn_xel_complex16 *,
                                       const cvn_xel_complex16 *);

// Finite and non-zero by the stored bits.
inline bool part_ok(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  return (b & 0x7F800000) != 0x7F800000 && (b & 0x7FFFFFFF) != 0;
}
inline bool part_ok(double x) { return is_finite_nonzero(x); }
template <typename C>
bool parts_ok(const C &a) {
  return part_ok(a.real) && part_ok(a.imag);
}

// A float part widened to double exactly whatever the MXCSR: a subnormal
// part's significand is converted from the integer and scaled.
inline double widen(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  if ((b & 0x7F800000) != 0 || (b & 0x7FFFFF) == 0) return x;
  const double m = (double)(int32_t)(b & 0x7FFFFF) * 0x1p-149;
  return (b >> 31) ? -m : m;
}
inline cvn_xel_complex16 widen(const cvn_xel_complex8 &a) { return {widen(a.real), widen(a.imag)}; }
inline cvn_xel_complex16 widen(const cvn_xel_complex16 &a) { return a; }

// The stored result: z unchanged; c narrowed in the caller's rounding, a
// subnormal part signalled by 2^-126 squared.
inline void store(const cvn_xel_complex16 &v, cvn_xel_complex16 *r) { *r = v; }
inline void store(const cvn_xel_complex16 &v, cvn_xel_complex8 *r) {
  const float re = (float)v.real, im = (float)v.imag;
  auto subnormal = [](float f) {
    const uint32_t b = std::bit_cast<uint32_t>(f);
    return (b & 0x7F800000) == 0 && (b & 0x7FFFFF) != 0;
  };
  if (subnormal(re) || subnormal(im)) {
    const float t = cvn::simd::opaque(0x1p-126f) * 0x1p-126f;
    __asm__ volatile("" : : "x"(t));
  }
  *r = {re, im};
}

inline bool infinite(float x) { return (std::bit_cast<uint32_t>(x) & 0x7FFFFFFF) == 0x7F800000; }
inline bool infinite(double x) { return is_inf(x); }
template <typename C>
bool has_infinite_part(const C &r) {
  return infinite(r.real) || infinite(r.imag);
}

// A function of one vector: `reports` says whether it passes status 3.
template <typename C, Scalar routine, bool reports>
struct OneArgument : ElementDefaults<C> {
  static constexpr Env env = Env::caller_rounding_x87_64;
  static constexpr bool strided_handover = false;
  static int32_t callout(const C *a, C *r) {
    const bool ok = parts_ok(*a);
    const cvn_xel_complex16 in = widen(*a);
    cvn_xel_complex16 out;
    routine(&out, &in);
    store(out, r);
    return reports && ok && has_infinite_part(*r) ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
  }
};

// The policies c<Name> and z<Name> of a function of one vector over the
// double-complex routine `routine`, for c and z, reporting status 3 under
// "vc<Name>" and "vz<Name>" where `reports`.
#define CVN_COMPLEX_ELEMENTS(Name, routine, reports)                                               \
  struct c##Name : cvn::xel::complex_elem::OneArgument<cvn_xel_complex8, routine, reports> {       \
    static constexpr const char *name = "vc" #Name;                                                \
  };                                                                                               \
  struct z##Name : cvn::xel::complex_elem::OneArgument<cvn_xel_complex16, routine, reports> {      \
    static constexpr const char *name = "vz" #Name;                                                \
  };

// A unit-stride kernel `symbol` of one of those policies alone, where the
// strided kernel of the same slot computes otherwise (a vector method
// beside it).
#define CVN_COMPLEX_UNIT_KERNEL(symbol, Policy)                                                    \
  extern "C" void symbol(int n, const Policy::T *a, Policy::T *r) {                                \
    cvn::xel::unit<Policy>(n, a, r);                                                               \
  }

// The power of two vectors.
template <typename C, Scalar2 routine>
struct TwoArguments : ElementDefaults<C> {
  static constexpr Env env = Env::caller_rounding_x87_64;
  static constexpr bool strided_handover = false;
  static constexpr int arguments = 2;
  static int32_t callout(const C *a, const C *b, C *r) {
    const bool ok = parts_ok(*a) && parts_ok(*b);
    const cvn_xel_complex16 x = widen(*a), y = widen(*b);
    cvn_xel_complex16 out;
    routine(&out, &x, &y);
    store(out, r);
    return ok && has_infinite_part(*r) ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
  }
};

// The power of a vector and one exponent, carried by the policy object and
// widened again for every element.
template <typename C, Scalar2 routine>
struct ScalarExponent : ElementDefaults<C> {
  static constexpr Env env = Env::caller_rounding_x87_64;
  static constexpr bool strided_handover = false;
  explicit ScalarExponent(C exponent) : b(exponent) {}
  C b;
  int32_t callout(const C *a, C *r) const {
    const bool ok = parts_ok(*a) && parts_ok(b);
    const cvn_xel_complex16 x = widen(*a), y = widen(b);
    cvn_xel_complex16 out;
    routine(&out, &x, &y);
    store(out, r);
    return ok && has_infinite_part(*r) ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
  }
};

}  // namespace cvn::xel::complex_elem
