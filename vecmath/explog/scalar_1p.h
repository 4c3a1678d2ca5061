// e^x - 1 and ln(1 + x) of the compatible build's unit-stride Expm1 and
// Log1p kernels, one element at a time in double, in the caller's rounding
// (scalar_1p.cpp).  The float kernels widen the argument and round the
// result once.
#pragma once

#include "vecmath/kernel_frame.h"

namespace cvn::xel::explog {

// e^x - 1 for every x except the finite ones above the overflow bound (the
// kernels report those).  `one_part` reduces with ln 2/128 in one constant,
// as the float kernel does.
double expm1_scalar(double x, bool one_part);

// ln(1 + x) for every x except -Inf and x <= -1 (the kernels report those).
double log1p_scalar(double x);
// ln(1 + x + x_lo) for x > -1 and a tail |x_lo| of at most an ulp of x: the
// tail joins the low-order terms before the one rounding of the result.
double log1p_scalar(double x, double x_lo);

// The unit-stride kernels of the compatible build: no mode read, the
// caller's rounding and flushing, the x87 unit at 53 bits, one element a
// pass.  Only the elements that are reported go to the callout, which forms
// their special result.
template <typename T_>
struct ScalarCaller : Defaults<T_> {
  using V = typename simd::lanes_of<T_>::one;
  static constexpr Env env = Env::caller_rounding_x87_53;
  static constexpr int unit_block = 1;
};

// Expm1: a finite x above the overflow bound gets +Inf and a report.
template <typename T>
struct Expm1Scalar : ScalarCaller<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsExpm1" : "vdExpm1";
  static constexpr T overflow = sizeof(T) == 4 ? T(88.72283172607422) : T(709.782712893384);
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = {__builtin_isgreater(x.v, overflow) && __builtin_isless(x.v, T(__builtin_inf()))};
    return rare.v ? T(0) : (T)expm1_scalar(x.v, sizeof(T) == 4);
  }
  static int32_t callout(const T *, T *y) {
    const double big = simd::opaque(0x1p1000);
    *y = (T)(big * big);
    return XEL_ERRSTATUS_OVERFLOW;
  }
};

// Log1p: x = -1 gets -Inf (division by zero), x < -1 and -Inf the default
// NaN (domain error), each reported.
template <typename T>
struct Log1pScalar : ScalarCaller<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsLog1p" : "vdLog1p";
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = {__builtin_islessequal(x.v, T(-1)) != 0};
    return rare.v ? T(0) : (T)log1p_scalar(x.v);
  }
  static int32_t callout(const T *x, T *y) {
    if (*x == T(-1)) {
      *y = (T)(simd::opaque(-1.0) / simd::opaque(0.0));
      return XEL_ERRSTATUS_DIVBYZERO;
    }
    *y = (T)(simd::opaque(__builtin_inf()) * simd::opaque(0.0));
    return XEL_ERRSTATUS_DOMAIN;
  }
};

}  // namespace cvn::xel::explog
