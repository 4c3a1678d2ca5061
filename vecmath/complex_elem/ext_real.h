// Real functions in x87 extended precision under the complex elementary
// functions, by value (the exported-style routines of routines.h wrap them).
// Each assumes the x87 unit at 64-bit precision, rounding to nearest, all
// exceptions masked; special arguments give IEEE results, and the flags
// raised are the only trace of invalid operations, poles and tiny results.
#pragma once

#include <cstdint>

namespace cvn::xel::complex_elem {

// Sine and cosine; the single-output forms compute what sin_cos_ext gives
// (cos_ext raises no underflow for a denormal argument).
struct SinCos {
  long double sin, cos;
};
SinCos sin_cos_ext(long double x);
long double sin_ext(long double x);
long double cos_ext(long double x);
// tan x.
long double tan_ext(long double x);

// v = |x| >= 2^30, finite: |x| 4/pi = I + F with I an integer (q = I mod
// 2^32) and F in [-1, 1) + tiny after making I even; F pi/4 = hi + lo, hi a
// multiple of 2^-51.
struct Reduced {
  uint32_t q;
  double hi, lo;
};
Reduced trig_reduce_ext(long double v);

// Hyperbolic sine and cosine; sinh_ext and cosh_ext as sinh_cosh_ext except
// where noted there.
struct SinhCosh {
  long double sinh, cosh;
};
SinhCosh sinh_cosh_ext(long double x);
long double sinh_ext(long double x);
long double cosh_ext(long double x);

// e^x with the extended range.
long double exp_ext(long double x);

long double fabs_ext(long double x);
// The argument of an extended square root: zeros, infinities, NaNs and
// negative numbers settled (their root in `value`); otherwise x = m 2^(E - p)
// with p = E mod 2 and m in [1, 4) (the significand, doubled for odd E), so
// that sqrt(x) = sqrt(m) 2^((E - p)/2).
struct RootArgument {
  bool settled;
  long double value;
  int E = 0, p = 0;
  uint64_t sig = 0;  // the significand bits
  long double m = 0;
};
RootArgument root_argument(long double x);
long double sqrt_ext(long double x);
// atan2(y, x), the angle of (x, y) in (-pi, pi].
long double atan2_ext(long double y, long double x);
long double log1p_ext(long double x);
// ln x through cvn_xel_kernel_LnExt.
long double ln_ext(long double x);
long double acos_ext(long double x);
long double asin_ext(long double x);
long double acosh_ext(long double x);
long double asinh_ext(long double x);
long double atanh_ext(long double x);
long double atan_ext(long double x);

// ln(2^extra (hi + lo)) for a positive normal value given in two parts (lo
// small), by the reciprocal and logarithm tables (the table-logarithm core);
// `order` picks the table and the order of the final sum (see real_ext.cpp).
enum class LogSum { ordinary, asinh_table, atanh };
long double table_log(long double hi, long double lo, LogSum order = LogSum::ordinary,
                      int extra = 0);

}  // namespace cvn::xel::complex_elem
