// Complex inverse cosine, sine and tangent and their hyperbolic twins of one
// double-complex element.
//
// acos and acosh (and asin, asinh) by the two distances of z from +-1 (Hull,
// Fairgrieve and Tang): with a the magnitude of the part along the branch
// points and b the other,
//   r = |z + 1|, s = |z - 1|, A = (r + s)/2 >= 1,
// the angle part is acos(a/A) (or asin), or an arctangent of forms free of
// cancellation near the branch points, and the logarithm part is
// ln(A + sqrt(A^2 - 1)), or log1p(Am1 + sqrt(Am1 (A + 1))) with Am1 = A - 1
// formed without cancellation.  Squares of any finite double stay finite in
// the extended range, so nothing is rescaled.
//   atanh z = (ln((1 + x)^2 + y^2) - ln((1 - x)^2 + y^2))/4
//           + i atan2(2y, (1 - x^2) - y^2)/2,
// each part switching to a cancellation-free form where it would lose digits.
//   asin z = -i asinh(iz), atan z = -i atanh(iz).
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

constexpr long double kPi = make(0x4000, 0xC90FDAA22168C235);
// The crossovers of the angle part: 0.6417 (acos) and 0.9 (asin), extended.
constexpr long double kAcosCross = make(0x3FFE, 0xA4467381D7DBF488);
constexpr long double kAsinCross = make(0x3FFE, 0xE666666666666666);
constexpr long double kThreshold = make(0x3FF9, 0xF5C28F5C28F5C000);  // 0.03 as a double
constexpr double kPiOver2 = 1.5707963267948966, kPiD = 3.141592653589793;
constexpr double kPiOver4 = 0.7853981633974483, kThreePiOver4 = 2.356194490192345;

long double labs(long double v) { return v < 0 ? -v : v; }

// The angle part theta in [0, pi/2] and the logarithm part lambda >= 0 of
// the core, a the magnitude along the branch points, b the other, both
// finite and non-zero.
struct Core {
  long double theta, lambda;
};
enum class Angle { acos, asin };

Core inverse_core(double a_d, double b_d, Angle angle) {
  const long double a = cvn_xel_kernel_FabsD(a_d), b = cvn_xel_kernel_FabsD(b_d);
  const long double b2 = b * b;
  const long double r = sqrt_ext((1.0L + a) * (1.0L + a) + b2);
  const long double am1 = a - 1.0L;  // exact
  const long double s = sqrt_ext(am1 * am1 + b2);
  const long double A = 0.5L * (r + s);
  const long double rpa = r + 1.0L + a;
  long double theta;
  if (angle == Angle::acos && a < kAcosCross * A) {
    theta = acos_ext(a / A);
  } else if (angle == Angle::asin && a <= kAsinCross * A) {
    theta = asin_ext(a / A);
  } else {
    const long double other = a <= 1.0L
                                  ? sqrt_ext(0.5L * (A + a) * (b2 / rpa + (s - am1)))
                                  : b * sqrt_ext(0.5L * ((A + a) / rpa + (A + a) / (s + am1)));
    theta = angle == Angle::acos ? atan2_ext(other, a) : atan2_ext(a, other);
  }
  long double lambda;
  if (A > 1.5L) {
    lambda = ln_ext(A + sqrt_ext(A * A - 1.0L));
  } else {
    const long double Am1 = 0.5L * (b2 / rpa + (a >= 1.0L ? s + am1 : b2 / (s - am1)));
    lambda = log1p_ext(Am1 + sqrt_ext(Am1 * (A + 1.0L)));
  }
  return {theta, lambda};
}

// A special result part equal to +-c (pi/2, pi, pi/4, 3pi/4), with the inexact
// flag of such constants.
double signed_constant(double c, bool negative) {
  return with_sign_of(inexact_constant(c), negative);
}
// A NaN made from the NaN parts of the argument (x x, or y y).
double nan_of(double x, double y) { return is_nan(x) ? x * opaque(x) : y * opaque(y); }

cvn_xel_complex16 acos_special(double X, double Y) {
  const bool sy = sign_of(Y);
  if (is_zero(X)) return {inexact_constant(kPiOver2), rounded(-asinh_ext(Y))};
  if (is_nan(X)) return {X * opaque(X), is_inf(Y) ? flip(Y) : nan_of(X, Y)};
  if (is_inf(X)) {
    if (is_nan(Y)) return {Y * opaque(Y), __builtin_inf()};
    const double im = with_sign_of(__builtin_inf(), !sy);
    if (is_inf(Y)) return {inexact_constant(sign_of(X) ? kThreePiOver4 : kPiOver4), im};
    return {sign_of(X) ? inexact_constant(kPiD) : 0.0, im};
  }
  if (is_nan(Y)) return {Y * opaque(Y), Y * opaque(Y)};
  if (is_inf(Y)) return {inexact_constant(kPiOver2), flip(Y)};
  // Y = +-0.
  if (magnitude(X) < 1.0) return {rounded(acos_ext(X)), with_sign_of(0.0, !sy)};
  const double im = with_sign_of(rounded(acosh_ext(magnitude(X))), !sy);
  return {sign_of(X) ? inexact_constant(kPiD) : 0.0, im};
}

cvn_xel_complex16 acosh_special(double X, double Y) {
  const bool sy = sign_of(Y);
  if (is_nan(X)) {
    if (is_inf(Y)) return {__builtin_inf(), X * opaque(X)};
    return {X * opaque(X), nan_of(Y, X)};
  }
  if (is_inf(X)) {
    if (is_nan(Y)) return {__builtin_inf(), Y * opaque(Y)};
    if (is_inf(Y))
      return {__builtin_inf(), signed_constant(sign_of(X) ? kThreePiOver4 : kPiOver4, sy)};
    return {__builtin_inf(), sign_of(X) ? signed_constant(kPiD, sy) : with_sign_of(0.0, sy)};
  }
  if (is_zero(Y)) {
    if (magnitude(X) < 1.0) return {0.0, with_sign_of(rounded(acos_ext(X)), sy)};
    const double re = rounded(acosh_ext(magnitude(X)));
    return {re, sign_of(X) ? signed_constant(kPiD, sy) : with_sign_of(0.0, sy)};
  }
  if (is_nan(Y)) return {Y * opaque(Y), Y * opaque(Y)};
  if (is_zero(X)) return {rounded(asinh_ext(magnitude(Y))), rounded(atan2_ext(Y, X))};
  return {__builtin_inf(), signed_constant(kPiOver2, sy)};  // Y infinite
}

cvn_xel_complex16 asinh_special(double X, double Y) {
  const bool sx = sign_of(X), sy = sign_of(Y);
  if (is_zero(Y)) return {rounded(asinh_ext(X)), Y};
  if (is_zero(X)) {
    if (is_nan(Y)) return {Y * opaque(Y), Y * opaque(Y)};
    if (!is_inf(Y) && magnitude(Y) < 1.0) return {X, rounded(asin_ext(Y))};
    return {with_sign_of(rounded(acosh_ext(magnitude(Y))), sx), signed_constant(kPiOver2, sy)};
  }
  if (is_finite_nonzero(X)) {
    if (is_nan(Y)) return {Y * opaque(Y), Y * opaque(Y)};
    return {with_sign_of(__builtin_inf(), sx), signed_constant(kPiOver2, sy)};  // Y infinite
  }
  if (is_inf(X)) {
    if (is_finite_nonzero(Y)) return {X, with_sign_of(0.0, sy)};
    if (is_inf(Y)) return {X, signed_constant(kPiOver4, sy)};
    return {X, Y * opaque(Y)};
  }
  // X NaN.
  if (is_inf(Y)) return {Y * opaque(Y), X * opaque(X)};
  return {X * opaque(X), nan_of(Y, X)};
}

// The core of acos and acosh, theta in [0, pi] by the sign of x.
Core acos_core(double X, double Y) {
  Core c = inverse_core(X, Y, Angle::acos);
  if (sign_of(X)) c.theta = kPi - c.theta;
  return c;
}

cvn_xel_complex16 acos_complex(const cvn_xel_complex16 &z) {
  return by_parts(z, acos_special, [](double X, double Y) -> cvn_xel_complex16 {
    const Core c = acos_core(X, Y);
    return {rounded(c.theta), rounded(sign_of(Y) ? c.lambda : -c.lambda)};
  });
}

cvn_xel_complex16 acosh_complex(const cvn_xel_complex16 &z) {
  return by_parts(z, acosh_special, [](double X, double Y) -> cvn_xel_complex16 {
    const Core c = acos_core(X, Y);
    return {rounded(c.lambda), with_sign_of(rounded(c.theta), sign_of(Y))};
  });
}

cvn_xel_complex16 asinh_complex(const cvn_xel_complex16 &z) {
  return by_parts(z, asinh_special, [](double X, double Y) -> cvn_xel_complex16 {
    const Core c = inverse_core(Y, X, Angle::asin);
    const double re = rounded(c.lambda), im = rounded(c.theta);
    return {sign_of(X) ? flip(re) : re, sign_of(Y) ? flip(im) : im};
  });
}

// atanh: the real part 0.25 ln(P/Q), or its aux1 form where P and Q are
// close; y2 = Y^2 (0 on the real axis).
long double atanh_real(long double X, long double x2, long double y2) {
  const long double P = (1.0L + X) * (1.0L + X) + y2;
  const long double Q = (X - 1.0L) * (X - 1.0L) + y2;
  if (!(labs(P - Q) > kThreshold * Q)) return 0.5L * atanh_ext(2.0L * X / ((1.0L + x2) + y2));
  return 0.25L * ln_ext(P / Q);
}

cvn_xel_complex16 atanh_special(double X, double Y) {
  const bool sx = sign_of(X), sy = sign_of(Y);
  if (is_nan(X)) {
    if (is_inf(Y)) return {0.0, signed_constant(kPiOver2, sy)};
    if (is_nan(Y)) return {X * opaque(X), Y * opaque(Y)};
    const double xx = X * opaque(X), n = xx * opaque(xx);
    return {n, n};
  }
  if (is_inf(X)) {
    if (is_nan(Y)) return {with_sign_of(0.0, sx), Y * opaque(Y)};
    if (is_inf(Y)) return {with_sign_of(0.0, sx), rounded(atan_ext(Y))};
    return {with_sign_of(0.0, sx), signed_constant(kPiOver2, sy)};
  }
  if (is_zero(X)) {
    if (is_inf(Y)) return {with_sign_of(0.0, sx), rounded(atan_ext(Y))};
    return {X, rounded(atan_ext(Y))};
  }
  // X finite non-zero.
  if (is_nan(Y)) return {Y * opaque(Y), Y * opaque(Y)};
  if (is_inf(Y)) return {with_sign_of(0.0, sx), rounded(atan_ext(Y))};
  // Y = +-0.
  if (magnitude(X) <= 1.0) return {rounded(atanh_ext(X)), Y};  // +-Inf at +-1
  const long double x = X;
  return {rounded(atanh_real(x, x * x, 0.0L)), signed_constant(kPiOver2, sy)};
}

cvn_xel_complex16 atanh_complex(const cvn_xel_complex16 &z) {
  return by_parts(z, atanh_special, [](double X, double Y) -> cvn_xel_complex16 {
    const long double x = X, y = Y;
    const long double x2 = x * x, y2 = y * y, D = (1.0L - x2) - y2;
    long double im;
    if (fabs_ext(D) < kThreshold)
      im = 0.5L * (atan2_ext(y, 1.0L + x) - atan2_ext(-y, 1.0L - x));
    else
      im = 0.5L * atan2_ext(2.0L * y, D);
    return {rounded(atanh_real(x, x2, y2)), rounded(im)};
  });
}

}  // namespace

}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" {

cvn_xel_complex16 *cvn_xel_kernel_zAcosScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<acos_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zAcoshScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<acosh_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zAsinhScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<asinh_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zAsinScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<turned<asinh_complex, KeepNan::any>>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zAtanhScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<atanh_complex>(r, a);
}
cvn_xel_complex16 *cvn_xel_kernel_zAtanScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  return entry<turned<atanh_complex, KeepNan::any>>(r, a);
}

}  // extern "C"
