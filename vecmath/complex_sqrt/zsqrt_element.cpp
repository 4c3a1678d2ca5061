// The double-complex square root element by element in x87 extended
// precision, for the HA unit-stride zSqrt kernel (and the compatible
// build's unit-stride cSqrt kernel):
//
//   sqrt(x + iy) = s + i y/(2s), s = sqrt((|x| + |z|)/2), for x > 0,
//                  |y|/(2s) + i sign(y) s                  for x < 0,
//
// |z| = sqrt(x^2 + y^2) with the squares and the sum in extended precision
// (every double squared fits the extended range), each part rounded once to
// double.  The caller runs it at 64-bit precision.
#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/complex_elem/element.h"
#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/parts.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/kernel_frame.h"

extern "C" cvn_xel_complex16 *cvn_xel_kernel_zSqrt_HA_callout(cvn_xel_complex16 *r,
                                                             const cvn_xel_complex16 *a);

namespace cvn::xel::complex_elem {
namespace {

constexpr double kInf = __builtin_inf();

cvn_xel_complex16 sqrt_element(const cvn_xel_complex16 &a) {
  const double x = a.real, y = a.imag;
  cvn_xel_complex16 r;
  if (is_nan(x)) {
    if (is_inf(y)) return {kInf, y};
    const double v = x * y;
    return {v, v};
  }
  if (is_nan(y)) {
    if (is_inf(x)) return sign_of(x) ? cvn_xel_complex16{y * y, kInf} : cvn_xel_complex16{kInf, y * y};
    const double v = x * y;
    return {v, v};
  }
  if (is_inf(y)) return {kInf, y};
  if (is_inf(x)) {
    const bool below = sign_of(y);  // y < 0 or y = -0
    return sign_of(x) ? cvn_xel_complex16{0.0, below ? -kInf : kInf}
                      : cvn_xel_complex16{kInf, below ? -0.0 : 0.0};
  }
  const long double X = x, Y = y;
  if (is_zero(y) && !is_zero(x)) {
    if (sign_of(x)) {
      const double s = (double)sqrt_ext(-X);
      r = {0.0, sign_of(y) ? -s : s};
    } else {
      r = {(double)sqrt_ext(X), y};
    }
  } else if (is_zero(x)) {
    const double s = (double)sqrt_ext(0.5L * (long double)cvn_xel_kernel_FabsD(y));
    r = {s, with_sign_of(s, sign_of(y))};
  } else {
    const long double m = sqrt_ext(X * X + Y * Y);
    double re, im;
    if (!sign_of(x)) {
      const long double s = sqrt_ext(0.5L * (X + m));
      re = (double)s;
      im = (double)((0.5L * Y) / s);
    } else {
      // The real part from |y|: one that rounds to zero is +0.
      const long double s = sqrt_ext(0.5L * (m - X));
      re = (double)((0.5L * (Y < 0 ? -Y : Y)) / s);
      im = (double)s;
    }
    if (sign_of(im) != sign_of(y)) im = -im;
    r = {re, im};
  }
  underflow_if_subnormal(r);
  return r;
}

// The kernels: one element at a time in the element-loop environment (no
// mode read); they never report.
CVN_COMPLEX_ELEMENTS(Sqrt, cvn_xel_kernel_zSqrt_HA_callout, false)

}  // namespace
}  // namespace cvn::xel::complex_elem

extern "C" cvn_xel_complex16 *cvn_xel_kernel_zSqrt_HA_callout(cvn_xel_complex16 *r,
                                                             const cvn_xel_complex16 *a) {
  *r = cvn::xel::complex_elem::sqrt_element(*a);
  return r;
}

CVN_COMPLEX_UNIT_KERNEL(cvn_xel_kernel_zSqrt_HA, cvn::xel::complex_elem::zSqrt)

#if !CVN_XEL_AVX2
// The compatible build's unit-stride cSqrt: the same routine on the widened
// element, each part narrowed in the caller's rounding.
CVN_COMPLEX_UNIT_KERNEL(cvn_xel_kernel_cSqrt_HA, cvn::xel::complex_elem::cSqrt)
#endif
