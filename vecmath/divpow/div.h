// What the division kernels of both precisions share: the rare-case
// routine, the settings of the policies, and the compatible build's kernels.
#pragma once

#include "vecmath/kernel_frame.h"
#include "vecmath/roots/inv.h"

namespace cvn::xel::divpow {

using namespace cvn::simd;

// a / b under the kernel's MXCSR; a divisor that compares equal to zero (a
// subnormal one under denormals-are-zero) reports, whatever a is.
template <typename T>
int32_t div_rare(const T *a, const T *b, T *r) {
  *r = *a / *b;
  return *b == T(0) ? XEL_ERRSTATUS_DIVBYZERO : XEL_ERRSTATUS_NONE;
}

template <typename T>
struct DivBase : Defaults<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsDiv" : "vdDiv";
  static constexpr int arguments = 2;
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  static int32_t callout(const T *a, const T *b, T *r) { return div_rare(a, b, r); }
};

// The correctly rounded quotient.  Single precision sends the divisors that
// compare equal to zero to the routine; double precision every divisor whose
// exponent field is zero, whatever the MXCSR.
template <typename T>
struct DivDivide : DivBase<T> {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    if constexpr (sizeof(T) == 4)
      rare = b == L(0.0f);
    else
      rare = ~((as_int(b) & I((int64_t)0x7FF0000000000000)) > I(0));
    return a / b;
  }
};

// Compatible build.  The unit-stride kernel reads no mode: it divides in the
// caller's rounding and flushing with the x87 unit at 53 bits, and reports
// only a finite dividend over a zero divisor (single precision: a zero
// pattern; double precision: a divisor equal to zero under the caller's
// MXCSR).  The strided kernel is the AVX2 build's HA under its own names.
template <typename T>
struct DivCaller : DivBase<T> {
  static constexpr Env env = Env::caller_rounding_x87_53;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    using U = std::conditional_t<sizeof(T) == 4, int32_t, int64_t>;
    constexpr U magnitude = sizeof(T) == 4 ? (U)0x7FFFFFFF : (U)0x7FFFFFFFFFFFFFFF;
    constexpr U infinity = sizeof(T) == 4 ? (U)0x7F800000 : (U)0x7FF0000000000000;
    const typename L::M finite = I(infinity) > (as_int(a) & I(magnitude));
    if constexpr (sizeof(T) == 4)
      rare = finite & ~((as_int(b) & I(magnitude)) > I(0));
    else
      rare = finite & (b == L(0.0));
    return a / b;
  }
};

template <typename T>
struct DivStridedCompat : DivDivide<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsDivI" : "vdDivI";
};

}  // namespace cvn::xel::divpow
