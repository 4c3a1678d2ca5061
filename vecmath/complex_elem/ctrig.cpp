// Complex hyperbolic cosine, sine and tangent, and through them cosine, sine
// and tangent, of one double-complex element.
//
//   cosh(x + iy) = cosh x cos y + i sinh x sin y
//   sinh(x + iy) = sinh x cos y + i cosh x sin y
//   tanh(x + iy) = (sinh x cosh x + i sin y cos y) / (sinh^2 x + cos^2 y)
//   cos z = cosh(iz), sin z = -i sinh(iz), tan z = -i tanh(iz)
// The real factors come from the extended routines and each result part is
// one extended product (or quotient) rounded once to double.  Every special
// argument has a fixed result, settled before the general case.
#include <cstdint>

#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/parts.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {
namespace {

using cvn::simd::opaque;

// |x| >= 2048 (cosh, sinh) and |x| >= 512 (tanh) by the biased exponent.
constexpr int kHuge = 0x40A, kLarge = 0x408;

bool at_least_one(double y) { return exponent_of(y) >= 0x3FF; }

cvn_xel_complex16 cosh_special(double x, double y) {
  if (is_zero(y))
    return {rounded(cosh_ext(x)), is_nan(x) ? y : with_sign_of(0.0, sign_of(x) != sign_of(y))};
  if (is_zero(x)) {
    if (is_finite_nonzero(y)) {
      const double im = is_subnormal(y) ? x * opaque(y) : rounded((long double)x * sin_ext(y));
      const cvn_xel_complex16 r = {rounded(cos_ext(y)), im};
      inexact_signal();
      return r;
    }
    if (is_inf(y)) return {rounded(cos_ext(y)), with_sign_of(0.0, sign_of(x) != sign_of(y))};
    return {rounded(cos_ext(y)), flip(x)};  // y NaN
  }
  if (is_finite_nonzero(y)) {
    if (is_nan(x)) {
      const double n = x * opaque(x);
      return {n, n};
    }
    if (at_least_one(y)) {  // x infinite
      const SinCos sc = sin_cos_ext(y);
      return {rounded(sc.cos * (long double)__builtin_inf()), rounded(sc.sin * (long double)x)};
    }
    return {x * opaque(x), x * opaque(y)};
  }
  if (is_finite_nonzero(x)) return {rounded(cos_ext(y)), rounded(sin_ext(y))};
  return {rounded(cosh_ext(x)), rounded(sin_ext(y))};  // both infinite or NaN
}

cvn_xel_complex16 sinh_special(double x, double y) {
  if (is_zero(y)) return {rounded(sinh_ext(x)), y};
  if (is_zero(x) && is_finite_nonzero(y)) {
    const cvn_xel_complex16 r = {rounded((long double)x * cos_ext(y)),
                                 is_subnormal(y) ? y : rounded(sin_ext(y))};
    inexact_signal();
    return r;
  }
  if (is_finite_nonzero(y)) {
    if (is_nan(x)) {
      const double n = x * opaque(x);
      return {n, n};
    }
    if (at_least_one(y)) {  // x infinite
      const SinCos sc = sin_cos_ext(y);
      return {rounded(sc.cos * (long double)x), rounded(sc.sin * (long double)__builtin_inf())};
    }
    return {x, opaque(__builtin_inf()) * y};
  }
  // y infinite or NaN.
  const double im = rounded(sin_ext(y));
  if (is_finite_nonzero(x)) return {x * opaque(im), im};
  return {rounded(sinh_ext(x)), im};
}

cvn_xel_complex16 cosh_complex(const cvn_xel_complex16 &a) {
  return by_parts(a, cosh_special, [](double x, double y) -> cvn_xel_complex16 {
    if (exponent_of(x) < kHuge) {
      const SinCos sc = sin_cos_ext(y);
      const SinhCosh h = sinh_cosh_ext(x);
      return {rounded(h.cosh * sc.cos), rounded(h.sinh * sc.sin)};
    }
    const double H = huge_product();
    const double im =
        is_subnormal(y) ? (H * x) * opaque(y) : rounded(sin_ext(y) * (long double)(H * x));
    return {rounded(cos_ext(y) * (long double)H), im};
  });
}

cvn_xel_complex16 sinh_complex(const cvn_xel_complex16 &a) {
  return by_parts(a, sinh_special, [](double x, double y) -> cvn_xel_complex16 {
    if (exponent_of(x) < kHuge) {
      const SinCos sc = sin_cos_ext(y);
      const SinhCosh h = sinh_cosh_ext(x);
      return {rounded(h.sinh * sc.cos), rounded(h.cosh * sc.sin)};
    }
    const double H = huge_product();
    const double im = is_subnormal(y) ? H * opaque(y) : rounded(sin_ext(y) * (long double)H);
    return {rounded(cos_ext(y) * (long double)H * (long double)x), im};
  });
}

// The zero with the sign of sin y cos y rounded to double.
double zero_signed_by_sin_cos(double y) {
  const SinCos sc = sin_cos_ext(y);
  return with_sign_of(0.0, sign_of(rounded(sc.sin * sc.cos)));
}

cvn_xel_complex16 tanh_special(double x, double y) {
  if (is_zero(x) && is_zero(y)) return {x, y};
  if (is_zero(x) && is_finite_nonzero(y)) return {x, rounded(tan_ext(y))};
  if (!is_special(x)) {  // finite
    if (is_inf(y)) {
      const double n = rounded(tan_ext(y));
      return {n, n};
    }
    const double n = y * opaque(y);  // y NaN
    return {n, n};
  }
  if (is_inf(x)) {
    const double one = sign_of(x) ? -1.0 : 1.0;
    if (is_zero(y) || is_subnormal(y) || (is_finite_nonzero(y) && !at_least_one(y)))
      return {one, with_sign_of(0.0, sign_of(y))};
    if (is_finite_nonzero(y)) return {one, zero_signed_by_sin_cos(y)};
    if (is_inf(y)) return {one, with_sign_of(0.0, sign_of(y))};
    const double yy = y * opaque(y);  // y NaN: formed and discarded
    __asm__ volatile("" : : "x"(yy));
    return {one, 0.0};
  }
  const double xx = x * opaque(x);  // x NaN
  if (is_zero(y)) return {xx, y};
  if (!is_nan(y)) return {xx, xx};
  return {xx, y * opaque(y)};
}

cvn_xel_complex16 tanh_complex(const cvn_xel_complex16 &a) {
  const double x = a.real, y = a.imag;
  cvn_xel_complex16 r;
  if (!is_finite_nonzero(x) || is_special(y)) {
    r = tanh_special(x, y);
  } else if (exponent_of(x) < kLarge) {
    const SinhCosh h = sinh_cosh_ext(x);
    const SinCos sc = sin_cos_ext(y);
    const long double D = h.sinh * h.sinh + sc.cos * sc.cos;
    r = {rounded(h.sinh * h.cosh / D), rounded(sc.sin * sc.cos / D)};
  } else {
    // +-1 with the inexact flag, and a zero signed as sin y cos y.
    const double re = (sign_of(x) ? -1.0 : 1.0) - opaque(DBL_MIN);
    if (is_zero(y)) {
      r = {re, y};
    } else {
      r = {re, is_subnormal(y) ? with_sign_of(0.0, sign_of(y)) : zero_signed_by_sin_cos(y)};
      underflow_signal();
    }
  }
  underflow_if_subnormal(r);
  return r;
}

cvn_xel_complex16 cos_complex(const cvn_xel_complex16 &a) { return cosh_complex(times_i(a, KeepNan::positive)); }

}  // namespace

}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" {

cvn_xel_complex16 *cvn_xel_kernel_zCoshScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<cosh_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zSinhScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<sinh_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zTanhScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<tanh_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zCosScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<cos_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zSinScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<turned<sinh_complex, KeepNan::positive>>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zTanScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<turned<tanh_complex, KeepNan::any>>(r, a);
}

}  // extern "C"
