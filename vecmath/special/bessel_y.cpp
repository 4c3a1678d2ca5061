// Bessel functions of the second kind Y0 and Y1, single and double
// precision ("vsY0", "vsY1", "vdY0", "vdY1"): every element through the
// function's scalar routine, in double precision with every operation
// rounded (the same bits in both builds), one kernel per stride form in all
// three slots.  Nothing is reported: Y(+-0) = -Inf (raising divide-by-zero)
// and Y(x < 0) = +0.
//
//   small x        (2/pi) ln(x) J(x) plus a power series (and -(2/pi)/x for
//                  Y1), the logarithm in software fused operations;
//   middle range   one polynomial per zone about a zero of the function (in
//                  double precision also about 1.2, 3 and 3.875), and near
//                  the first zeros of the double-precision functions a
//                  rational function (in double-double arithmetic for Y0);
//   large x        the Hankel asymptotic form (bessel_asymptotic.h).
#include <bit>
#include <limits>

#include "vecmath/kernel_frame.h"
#include "vecmath/special/bessel_asymptotic.h"
#include "vecmath/special/double_word.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

double horner(const uint64_t *c, int n, double v) {
  const double *d = doubles(c);
  double p = d[0];
  for (int i = 1; i < n; ++i) p = p * v + d[i];
  return p;
}

double two_over_pi() { return from_bits(cvn_xel_kernel_BesselAsymptotic.two_over_pi); }

// The special arguments of every Y routine: NaN itself, -Inf for +-0
// (divide-by-zero), +0 for +Inf and every negative argument.
template <typename T>
T special_value(T x) {
  if (x != x) return x;
  if (x == 0) return T(-1) / simd::opaque(T(0));
  return T(0);
}

// t = (x - hi) - lo about a centre held in two parts.
double about(double x, const uint64_t (&centre)[2]) {
  return (x - from_bits(centre[0])) - from_bits(centre[1]);
}

// Every Y routine: arguments at or below zero, infinities and NaNs; else the asymptotic form of
// order 0 or 1 where `far` holds, or the routine's own zones; in double
// precision, the single-precision result rounded once at the end.
template <typename T, class Far, class Zones>
int32_t y_routine(const T *in, T *out, int order, Far far, Zones zones) {
  constexpr bool single = sizeof(T) == 4;
  using B = std::conditional_t<single, uint32_t, uint64_t>;
  const T x = *in;
  const B u = std::bit_cast<B>(x);
  // Not a positive finite x: +-0, the negatives, +Inf and NaN.
  if ((B)(u - 1) >= std::bit_cast<B>(std::numeric_limits<T>::max())) {
    *out = special_value(x);
    return XEL_ERRSTATUS_NONE;
  }
  const double X = x;
  double r;
  if (far(u, X)) {
    const Asymptotic f = asymptotic<Form::plain, single>(X, order);
    r = single ? f.A * ((f.Pw * f.s) + ((f.z * f.Qw) * f.c)) : f.A * ((f.Pw * f.s) + ((f.Qw * f.c) * f.z));
  } else {
    r = zones(u, X);
  }
  *out = (T)r;
  return XEL_ERRSTATUS_NONE;
}

}  // namespace

int32_t y_log(double x, double *out) {
  using dw::fma;
  const uint64_t b = bits_of(x);
  if ((b & 0x7FFFFFFFFFFFFFFF) == 0) {
    *out = -1.0 / simd::opaque(0.0);
    return -1;
  }
  if (b >> 63) {
    *out = from_bits(b | 0xfff8000000000000);
    return -2;
  }
  if (b >= 0x7FF0000000000000) {
    *out = b > 0x7FF0000000000000 ? x + x : x;
    return 0;
  }
  const YLogConstants &K = cvn_xel_kernel_BesselY_log;
  uint64_t v = b;
  int bias = 1023;
  if (v < 0x0010000000000000) {
    v = bits_of(x * from_bits(0x43b0000000000000));  // 2^60
    bias = 1083;
  }
  const int64_t E = (int64_t)((v + 0x000aaaaaaaaaaaaa) >> 52);
  const double m = from_bits(v + (0x3ff0000000000000 - ((uint64_t)E << 52)));  // [2/3, 4/3)
  const double f = m - 1.0;
  const double *d = doubles(K.d);  // d20 .. d2
  double p = d[0];
  for (int i = 1; i < 19; ++i) p = fma(p, f, d[i]);
  p = fma(p, f, from_bits(K.e));
  p = fma(p, f, f);
  *out = fma((double)(E - bias), from_bits(K.ln2), p);
  return 0;
}

namespace {

double ln(double x) {
  double r;
  y_log(x, &r);
  return r;
}

}  // namespace

int32_t cvn_xel_kernel_sY0_scalar(const float *in, float *out) {
  const SBesselYConstants &K = cvn_xel_kernel_sBesselY_constants;
  return y_routine(in, out, 0, [](uint32_t u, double) { return u >= 0x419058e3; },
                   [&K](uint32_t u, double X) {
                     if (u >= 0x413bfc8a) {
                       const int k = u >= 0x416e5bec ? 1 : 0;
                       return horner(K.y0_far[k], 13, X - from_bits(K.y0_far_centre[k]));
                     }
                     if (u >= 0x40adbff2) {
                       const int k = u >= 0x4109893d ? 1 : 0;
                       return horner(K.y0_mid[k], 14, X - from_bits(K.y0_mid_centre[k]));
                     }
                     if (u >= 0x400c9df7) return horner(K.y0_second, 18, X - from_bits(K.y0_second_centre));
                     if (u >= 0x3f19999a) return horner(K.y0_first, 21, X - from_bits(K.y0_first_centre));
                     const double x2 = X * X, L = two_over_pi() * ln(X);
                     return ((horner(K.y0_b, 4, x2) + horner(K.y0_a, 4, x2) * L) * x2) + (from_bits(K.y0_c0) + L);
                   });
}

int32_t cvn_xel_kernel_sY1_scalar(const float *in, float *out) {
  const SBesselYConstants &K = cvn_xel_kernel_sBesselY_constants;
  return y_routine(in, out, 1, [](uint32_t u, double) { return u >= 0x419d2167; },
                   [&K](uint32_t u, double X) {
                     if (u >= 0x3fe28f5c) {
                       // Zones from the top: bounds and centres of the table rows.
                       int k = 0;
                       while (u < K.y1_lower[k]) ++k;
                       return horner(K.y1_zone[k], K.y1_count[k], X - from_bits(K.y1_centre[k]));
                     }
                     const double x2 = X * X, l = ln(X);
                     return ((horner(K.y1_a, 6, x2) + (l * two_over_pi()) * horner(K.y1_b, 6, x2)) * X) +
                            (-(two_over_pi() / X));
                   });
}

namespace {

// Y0 about its first zero, 0.6 <= x < 1.2: N(t)/D(t) with t from the zero
// in two parts, both polynomials in double-double Horner steps.
double y0_first_zero(double x) {
  using dw::fma;
  const DBesselYConstants &K = cvn_xel_kernel_dBesselY_constants;
  const double hi = from_bits(K.y0_zero[0]);
  const double t_hi = fma(-hi, 1.0, x);  // exact
  const double e = fma(-hi, 1.0, x - t_hi);
  const double t_lo = e - from_bits(K.y0_zero[1]);
  auto evaluate = [&](const uint64_t *c, int n) {
    const double *d = doubles(c);
    dw::Pair<double> p{d[0], 0.0};
    for (int i = 1; i < n; ++i) {
      p = dw::times(p, t_hi, t_lo, false);
      const double s = p.hi + d[i];
      const double z = s - p.hi;
      const double err = (p.hi - (s - z)) + (d[i] - z);  // the exact error of the sum
      p = {s, p.lo + err};
    }
    return p.hi + p.lo;
  };
  return evaluate(K.y0_first_num, 18) / evaluate(K.y0_first_den, 4);
}

double even_odd(const uint64_t *even, int ne, const uint64_t *odd, int no, double t) {
  const double t2 = t * t;
  return horner(even, ne, t2) + t * horner(odd, no, t2);
}

}  // namespace

int32_t cvn_xel_kernel_dY0_scalar(const double *in, double *out) {
  const DBesselYConstants &K = cvn_xel_kernel_dBesselY_constants;
  return y_routine(in, out, 0, [&K](uint64_t, double x) { return x > from_bits(K.y0_asymptotic_from); },
                   [&K](uint64_t, double x) {
                     if (x < 0.6) {
                       const double x2 = x * x, x4 = x2 * x2, l = ln(x), J = dj0_first_zone(x);
                       return (((x2 * horner(K.y0_ae, 4, x4)) + from_bits(K.y0_c0)) + x4 * horner(K.y0_bo, 3, x4)) +
                              (two_over_pi() * l) * J;
                     }
                     if (x < 1.2) return y0_first_zero(x);
                     if (x < from_bits(K.y0_zone12_upper))
                       return even_odd(K.y0_zone12_even, 14, K.y0_zone12_odd, 13, x - 1.2);
                     if (x < 3.0) return even_odd(K.y0_zone3_even, 9, K.y0_zone3_odd, 9, x - 3.0);
                     if (x < 3.875) return even_odd(K.y0_zone3875_even, 9, K.y0_zone3875_odd, 8, x - 3.875);
                     if (x <= from_bits(K.y0_zone_second_upper))
                       return even_odd(K.y0_second_even, 10, K.y0_second_odd, 9, about(x, K.y0_second_centre));
                     if (x < from_bits(K.y0_zone_third_upper))
                       return even_odd(K.y0_third_even, 11, K.y0_third_odd, 11, about(x, K.y0_third_centre));
                     int k = 0;
                     while (k < 8 && !(x < from_bits(K.y0_upper[k]))) ++k;
                     const BesselZone &z = K.y0_zone[k];
                     return even_odd(z.even, 10, z.odd, 10, about(x, z.centre));
                   });
}

int32_t cvn_xel_kernel_dY1_scalar(const double *in, double *out) {
  const DBesselYConstants &K = cvn_xel_kernel_dBesselY_constants;
  return y_routine(in, out, 1, [&K](uint64_t, double x) { return x > from_bits(K.y1_asymptotic_from); },
                   [&K](uint64_t, double x) {
                     if (x < 1.77) {
                       const double x2 = x * x, l = ln(x), J = dj1_first_zone(x);
                       return ((x * horner(K.y1_r, 10, x2)) + ((l * two_over_pi()) * J)) - (two_over_pi() / x);
                     }
                     if (x < from_bits(K.y1_rational_upper[1])) {
                       const int k = x < from_bits(K.y1_rational_upper[0]) ? 0 : 1;
                       const double t = about(x, K.y1_rational_centre[k]);
                       return horner(K.y1_num[k], 16, t) / horner(K.y1_den[k], 6, t);
                     }
                     int k = 0;
                     while (k < 9 && !(x < from_bits(K.y1_upper[k]))) ++k;
                     return horner(K.y1_zone[k], 20, about(x, K.y1_centre[k]));
                   });
}

namespace {

constexpr const char *kY0s = "vsY0", *kY1s = "vsY1", *kY0d = "vdY0", *kY1d = "vdY1";
using SY0 = ScalarPolicy<float, cvn_xel_kernel_sY0_scalar, &kY0s>;
using SY1 = ScalarPolicy<float, cvn_xel_kernel_sY1_scalar, &kY1s>;
using DY0 = ScalarPolicy<double, cvn_xel_kernel_dY0_scalar, &kY0d>;
using DY1 = ScalarPolicy<double, cvn_xel_kernel_dY1_scalar, &kY1d>;

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS(cvn_xel_kernel_sY0, , SY0, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sY1, , SY1, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dY0, , DY0, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dY1, , DY1, XEL_SLOT_HA)
