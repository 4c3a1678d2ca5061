// Complex natural and decimal logarithms and the complex power of one
// double-complex element.
//
//   ln z = ln|z| + i atan2(y, x),  ln|z| = ln(x^2 + y^2)/2,
// the sum of squares in the extended range (no rescaling); where it is
// within 0.03 of 1 the logarithm is log1p of x^2 + y^2 - 1 formed exactly
// from the rounding errors of the squares and of their sum.
//   log10 z = log10(e) ln z, each part one extended product.
//   a^b = exp(b ln a), the product b ln a in double precision (no special
// exponents).
#include <cstdint>

#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/parts.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/extended.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {
namespace {

using cvn::ext::make;
using cvn::simd::opaque;

constexpr long double kThreshold = make(0x3FF9, 0xF5C28F5C28F5C000);  // 0.03 as a double
constexpr long double kSplit = make(0x4020, 0x8000000040000000);      // 2^33 + 1
constexpr long double kLog10e = make(0x3FFD, 0xDE5BD8A937287195);
constexpr long double kQuarterTurn = make(0x3FFE, 0xAEA3E26597DD0587);  // (pi/2) log10(e)

// The rounding error of v^2 (v = hi + lo split by 2^33 + 1).
long double square_error(long double v, long double sq) {
  const long double kv = kSplit * v;
  const long double hi = kv - (kv - v), lo = v - hi;
  return lo * lo + ((hi * hi - sq) + 2.0L * hi * lo);
}

// ln|z| for finite x, y.
long double log_modulus(double x, double y) {
  const long double ax = cvn_xel_kernel_FabsD(x), ay = cvn_xel_kernel_FabsD(y);
  const long double M = ax > ay ? ax : ay, m = ax > ay ? ay : ax;
  const long double M2 = M * M, m2 = m * m, S = M2 + m2;
  if (fabs_ext(S - 1.0L) > kThreshold) return 0.5L * ln_ext(S);
  const long double t = S - M2;
  const long double e = (square_error(M, M2) + square_error(m, m2)) + ((m2 - t) + (M2 - (S - t)));
  return 0.5L * log1p_ext((S - 1.0L) + e);
}

cvn_xel_complex16 ln_special(double X, double Y) {
  if (is_nan(X)) {
    if (is_inf(Y)) return {Y * opaque(Y), X * opaque(X)};
    return {X * opaque(X), is_nan(Y) ? Y * opaque(Y) : X * opaque(X)};
  }
  if (is_inf(X)) {
    if (is_nan(Y)) return {X * opaque(X), Y * opaque(Y)};
    return {X * opaque(X), rounded(atan2_ext(Y, X))};
  }
  if (is_nan(Y)) return {Y * opaque(Y), Y * opaque(Y)};
  return {Y * opaque(Y), rounded(atan2_ext(Y, X))};  // Y infinite
}

cvn_xel_complex16 ln_complex(const cvn_xel_complex16 &z) {
  const double X = z.real, Y = z.imag;
  cvn_xel_complex16 r;
  if (is_special(X) || is_special(Y))
    r = ln_special(X, Y);
  else
    r = {rounded(log_modulus(X, Y)), rounded(atan2_ext(Y, X))};
  underflow_if_subnormal(r);
  return r;
}

// c, 0.5 c, 1.5 c or 2 c with the sign bit of y, rounded.
double quarter_turns(long double turns, double y) {
  return rounded((turns * kQuarterTurn) * (sign_of(y) ? -1.0L : 1.0L));
}

cvn_xel_complex16 log10_special(double X, double Y) {
  if (is_nan(X)) {
    if (is_inf(Y)) return {Y * opaque(Y), X * opaque(X)};
    return {X * opaque(X), is_nan(Y) ? Y * opaque(Y) : X * opaque(X)};
  }
  if (is_nan(Y)) {
    if (is_inf(X)) return {X * opaque(X), Y * opaque(Y)};
    return {Y * opaque(Y), Y * opaque(Y)};
  }
  if (is_inf(Y)) {
    // +Inf as y y + (+-1 with the sign of x) x.
    const double re = Y * opaque(Y) + (sign_of(X) ? -1.0 : 1.0) * X;
    if (!is_inf(X)) return {re, quarter_turns(1.0L, Y)};
    return {re, quarter_turns(sign_of(X) ? 1.5L : 0.5L, Y)};
  }
  if (is_inf(X)) {
    const double re = X * opaque(X) + Y;
    return {re, sign_of(X) ? quarter_turns(2.0L, Y) : with_sign_of(0.0, sign_of(Y))};
  }
  // Both zero: -1/0.
  const double re = -1.0 / opaque(0.0);
  return {re, sign_of(X) ? quarter_turns(2.0L, Y) : Y};
}

cvn_xel_complex16 log10_complex(const cvn_xel_complex16 &z) {
  const double X = z.real, Y = z.imag;
  cvn_xel_complex16 r;
  if (is_special(X) || is_special(Y) || (is_zero(X) && is_zero(Y)))
    r = log10_special(X, Y);
  else
    r = {rounded(kLog10e * log_modulus(X, Y)), rounded(kLog10e * atan2_ext(Y, X))};
  underflow_if_subnormal(r);
  return r;
}

}  // namespace

}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" {

cvn_xel_complex16 *cvn_xel_kernel_zLnScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<ln_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zLog10Scalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<log10_complex>(r, a);
}

// a^b = exp(b ln a): the product b ln a is formed in double precision, each
// product and sum rounded once in the caller's rounding.  Each product goes
// through a register the compiler cannot see into: GCC 12 recognises the
// complex product and fuses it (vfmaddsub) even where contraction is off.
cvn_xel_complex16 *cvn_xel_kernel_zPowScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a,
                                             const cvn_xel_complex16 *b) {
  const cvn_xel_complex16 base = *a, e = *b;
  cvn_xel_complex16 L;
  cvn_xel_kernel_zLnScalar(&L, &base);
  auto product = [](double x, double y) {
    double p = x * y;
    __asm__("" : "+x"(p));
    return p;
  };
  const cvn_xel_complex16 w = {product(e.real, L.real) - product(e.imag, L.imag),
                               product(e.real, L.imag) + product(e.imag, L.real)};
  return cvn_xel_kernel_zExpScalar(r, &w);
}

}  // extern "C"
