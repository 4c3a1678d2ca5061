// Bessel functions of the first kind J0 and J1, single and double precision
// ("vsJ0", "vsJ1", "vdJ0", "vdJ1"): every element through the function's
// scalar routine, in double precision, one kernel per stride form in all
// three slots.  Nothing is reported.
//
//   small |x|      a short series in float (single precision), or a
//                  polynomial in x (J0 about its first zero, J1 odd in x);
//   middle range   one polynomial per zone, in t = |x| - z about a zero z of
//                  the function (held in two parts in double precision), the
//                  zones bounded by the zeros of the derivative;
//   large |x|      the Hankel asymptotic form (bessel_asymptotic.h).
// The single-precision J0 of the AVX2 build fuses its products and sums;
// every other routine rounds each operation, so that both builds give the
// same bits.
#include "vecmath/kernel_frame.h"
#include "vecmath/special/bessel_asymptotic.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

template <Form form, typename T>
T step(T p, T v, T c) {
  if constexpr (form == Form::fused)
    return simd::mul_add(p, v, c);
  else
    return p * v + c;
}

// Horner from the highest power down.
template <Form form>
double horner(const uint64_t *c, int n, double v) {
  const double *d = doubles(c);
  double p = d[0];
  for (int i = 1; i < n; ++i) p = step<form>(p, v, d[i]);
  return p;
}

// The zone k of a double routine: the first whose upper bound exceeds a
// (the last takes everything above its lower bound).
int zone_of(const uint64_t *upper, int count, double a) {
  int k = 0;
  while (k < count - 1 && !(a < from_bits(upper[k]))) ++k;
  return k;
}

// E(t^2) + t O(t^2), every operation rounded.
double even_odd(const BesselZone &z, double t) {
  const double t2 = t * t;
  return horner<Form::plain>(z.even, 10, t2) + t * horner<Form::plain>(z.odd, 10, t2);
}

}  // namespace

template <Form form>
int32_t sj0_scalar(const float *in, float *out) {
  const SBesselJConstants &K = cvn_xel_kernel_sBesselJ_constants;
  const float x = *in;
  const uint32_t b = bits_of(x) & 0x7FFFFFFF;
  const float a = from_bits32(b);
  if (b >= 0x7f800000) {
    *out = b > 0x7f800000 ? x : 0.0f;
    return XEL_ERRSTATUS_NONE;
  }
  double r;
  if (b >= 0x4183c3da) {
    const Asymptotic f = asymptotic<form, true>(a, 0);
    if constexpr (form == Form::fused)
      r = simd::mul_add(f.Pw, f.c, -((f.z * f.Qw) * f.s)) * f.A;
    else
      r = f.A * ((f.Pw * f.c) - ((f.z * f.Qw) * f.s));
  } else if (b >= 0x40753aac) {
    const int k = b >= 0x41552dd8 ? 3 : b >= 0x4122c687 ? 2 : b >= 0x40e07fb0 ? 1 : 0;
    r = horner<form>(K.j0_zone[k], 13, (double)a - from_bits(K.j0_centre[k]));
  } else if (b >= 0x3e800000) {
    r = horner<form>(K.j0_first, 14, (double)a - from_bits(K.j0_first_centre));
  } else if (b >= 0x3b800000) {
    const float x2 = x * x, x4 = x2 * x2;
    const float *c = floats(K.j0_series4);  // -0.00043402746, -0.25, 6.773212e-06, 0.015625
    const float A = step<form>(c[0], x4, c[1]), B = step<form>(c[2], x4, c[3]);
    if constexpr (form == Form::fused)
      *out = simd::mul_add(B, x4, A * x2) + 1.0f;
    else
      *out = (B * x4 + 1.0f) + A * x2;
    return XEL_ERRSTATUS_NONE;
  } else if (b >= 0x38800000) {
    const float x2 = x * x;
    const float *c = floats(K.j0_series2);  // 0.015624993, -0.25
    *out = step<form>(step<form>(c[0], x2, c[1]), x2, 1.0f);
    return XEL_ERRSTATUS_NONE;
  } else if (b >= 0x32000000) {
    if constexpr (form == Form::fused)
      *out = simd::mul_add(-x, x, 1.0f);
    else
      *out = 1.0f - x * x;
    return XEL_ERRSTATUS_NONE;
  } else {
    *out = 1.0f - a;
    return XEL_ERRSTATUS_NONE;
  }
  *out = (float)r;
  return XEL_ERRSTATUS_NONE;
}
template int32_t sj0_scalar<Form::plain>(const float *, float *);

int32_t cvn_xel_kernel_sJ0_callout(const float *in, float *out) {
#if CVN_XEL_AVX2
  return sj0_scalar<Form::fused>(in, out);
#else
  return sj0_scalar<Form::plain>(in, out);
#endif
}

int32_t cvn_xel_kernel_sJ1_scalar(const float *in, float *out) {
  const SBesselJConstants &K = cvn_xel_kernel_sBesselJ_constants;
  const float x = *in;
  const uint32_t b = bits_of(x) & 0x7FFFFFFF;
  const bool negative = bits_of(x) >> 31;
  const float a = from_bits32(b);
  if (b >= 0x7f800000) {
    *out = b > 0x7f800000 ? x : (negative ? -0.0f : 0.0f);
    return XEL_ERRSTATUS_NONE;
  }
  double r;
  if (b >= 0x4190918a) {
    const Asymptotic f = asymptotic<Form::plain, true>(a, 1);
    r = ((f.Pw * f.c) - ((f.z * f.Qw) * f.s)) * f.A;
  } else if (b >= 0x4019e8a9) {
    const int k = b >= 0x416ee50a ? 4 : b >= 0x413caa20 ? 3 : b >= 0x410a75ab ? 2 : b >= 0x40b0a47b ? 1 : 0;
    r = horner<Form::plain>(K.j1_zone[k], 13, (double)a - from_bits(K.j1_centre[k]));
  } else if (b >= 0x3e800000) {
    r = (double)a * horner<Form::plain>(K.j1_small, 12, a);
  } else if (b >= 0x3b800000) {
    const float *c = floats(K.j1_series4);  // 0.00034577856, 0.083333336, -0.006944388, -0.5
    const float h = 0.5f * x, v = h * h, w = v * v;
    *out = h + h * ((c[0] * w + c[1]) * w + (c[2] * w + c[3]) * v);
    return XEL_ERRSTATUS_NONE;
  } else if (b >= 0x32000000) {
    const float *c = floats(K.j1_series4);
    const float h = 0.5f * x, v = h * h;
    *out = h + ((c[1] * v + c[3]) * v) * h;
    return XEL_ERRSTATUS_NONE;
  } else if (b == 0) {
    *out = x;
    return XEL_ERRSTATUS_NONE;
  } else {
    // J1(x) lies just inside x/2, so a tie of x/2 on the subnormal grid
    // goes toward zero (-2^-149 to -0): x (1/2 - 2^-40) in double rounds
    // as J1(x) does.  The product underflows to a zero of x's sign, which
    // keeps a -0, and raises the flags.
    const float tiny = simd::opaque(from_bits32(0x0d800000));
    *out = (float)((double)x * (0.5 - 0x1p-40)) + (negative ? -tiny : tiny) * tiny;
    return XEL_ERRSTATUS_NONE;
  }
  *out = (float)(negative ? -r : r);
  return XEL_ERRSTATUS_NONE;
}

int32_t cvn_xel_kernel_dJ0_scalar(const double *in, double *out) {
  const DBesselJConstants &K = cvn_xel_kernel_dBesselJ_constants;
  const double x = *in;
  const uint64_t b = bits_of(x) & 0x7FFFFFFFFFFFFFFF;
  const double a = from_bits(b);
  const uint32_t hi = (uint32_t)(b >> 32);
  if (hi < 0x3c600000) {
    *out = 1.0 - a;
  } else if (hi >= 0x7ff00000) {
    *out = b > 0x7ff0000000000000 ? a : 0.0;
  } else if (a > from_bits(K.j0_asymptotic_from)) {
    const Asymptotic f = asymptotic<Form::plain, false>(a, 0);
    *out = f.A * ((f.Pw * f.c) - ((f.z * f.Qw) * f.s));
  } else if (a < from_bits(K.j0_first_upper)) {
    const double t = (a - from_bits(K.j0_first_centre[0])) - from_bits(K.j0_first_centre[1]);
    const double t2 = t * t;
    *out = horner<Form::plain>(K.j0_first_even, 11, t2) + t * horner<Form::plain>(K.j0_first_odd, 10, t2);
  } else {
    const int k = zone_of(K.j0_upper, 11, a);
    const BesselZone &z = K.j0_zone[k];
    *out = even_odd(z, (a - from_bits(z.centre[0])) - from_bits(z.centre[1]));
  }
  return XEL_ERRSTATUS_NONE;
}

// J1 on the first zone, [0, first zero of J0): odd in a; 0.5 a below 2^-57.
double dj1_first_zone(double x) {
  const DBesselJConstants &K = cvn_xel_kernel_dBesselJ_constants;
  const double a = from_bits(bits_of(x) & 0x7FFFFFFFFFFFFFFF);
  if (a < 0x1p-57) return 0.5 * x;
  const double a2 = a * a;
  const double r = a * horner<Form::plain>(K.j1_first_e, 10, a2) + a2 * horner<Form::plain>(K.j1_first_f, 9, a2);
  return x < 0 ? -r : r;
}

int32_t cvn_xel_kernel_dJ1_scalar(const double *in, double *out) {
  const DBesselJConstants &K = cvn_xel_kernel_dBesselJ_constants;
  const double x = *in;
  const uint64_t b = bits_of(x) & 0x7FFFFFFFFFFFFFFF;
  const bool negative = bits_of(x) >> 63;
  const double a = from_bits(b);
  const uint32_t hi = (uint32_t)(b >> 32);
  double r;
  if (hi >= 0x7ff00000) {
    *out = b > 0x7ff0000000000000 ? x : (negative ? -0.0 : 0.0);
    return XEL_ERRSTATUS_NONE;
  }
  if (b != 0 && b < 0x0020000000000000) {
    // Below 2^-1021 x/2 meets the subnormal grid, and J1(x), just inside
    // x/2, rounds a tie toward zero: the magnitude's bits halved, the last
    // one dropped.  The product underflows to a zero of x's sign, which
    // keeps a -0, and raises the flags.
    const double tiny = simd::opaque(from_bits(0x1A70000000000000));
    *out = from_bits((b >> 1) | (bits_of(x) & 0x8000000000000000)) + (negative ? -tiny : tiny) * tiny;
    return XEL_ERRSTATUS_NONE;
  }
  if (hi < 0x3c600000) {
    *out = 0.5 * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (a >= from_bits(K.j1_asymptotic_from)) {
    const Asymptotic f = asymptotic<Form::plain, false>(a, 1);
    r = f.A * ((f.Pw * f.c) - ((f.z * f.Qw) * f.s));
  } else if (a < from_bits(K.j1_first_upper)) {
    r = dj1_first_zone(a);
  } else {
    const int k = zone_of(K.j1_upper, 11, a);
    const BesselZone &z = K.j1_zone[k];
    r = even_odd(z, (a - from_bits(z.centre[0])) - from_bits(z.centre[1]));
  }
  *out = negative ? -r : r;
  return XEL_ERRSTATUS_NONE;
}

// J0 on its first zone, [0, first zero of J1), without the other steps
// (the small-argument part of the double-precision Y0).
double dj0_first_zone(double a) {
  const DBesselJConstants &K = cvn_xel_kernel_dBesselJ_constants;
  const double t = (a - from_bits(K.j0_first_centre[0])) - from_bits(K.j0_first_centre[1]);
  const double t2 = t * t;
  return horner<Form::plain>(K.j0_first_even, 11, t2) + t * horner<Form::plain>(K.j0_first_odd, 10, t2);
}

namespace {

constexpr const char *kJ0s = "vsJ0", *kJ1s = "vsJ1", *kJ0d = "vdJ0", *kJ1d = "vdJ1";
using SJ0 = ScalarPolicy<float, cvn_xel_kernel_sJ0_callout, &kJ0s, CVN_XEL_AVX2 ? 8 : 4>;
using SJ1 = ScalarPolicy<float, cvn_xel_kernel_sJ1_scalar, &kJ1s>;
using DJ0 = ScalarPolicy<double, cvn_xel_kernel_dJ0_scalar, &kJ0d>;
using DJ1 = ScalarPolicy<double, cvn_xel_kernel_dJ1_scalar, &kJ1d>;

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS(cvn_xel_kernel_sJ0, , SJ0, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sJ1, , SJ1, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dJ0, , DJ0, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dJ1, , DJ1, XEL_SLOT_HA)
