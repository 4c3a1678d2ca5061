// Modified Bessel functions I0 and I1, single and double precision ("vsI0",
// "vsI1", "vdI0", "vdI1"): every element through the function's scalar
// routine, one kernel per stride form in all three slots, the same bits in
// both builds (every multiply-add is the software one).
//
// Small |x|: a polynomial in t = x^2 close to the series of I0 (of I1(x)/x
// for I1), in plain steps near zero and in double-word steps (t = x^2 in two
// parts) further out.  Large |x|: P(|x|) ~ 2^64 e^-|x| I(|x|) in double-word
// steps (|x| 2^-8 beyond 150 in double precision), times
// e^|x| = 2^(k - 64) (1 + r Y(r)), r = |x| - k ln 2, built in the same
// arithmetic; the 2^64 keeps 2^(k - 64) normal.  Beyond the range the
// result is +Inf (signed for I1) with the overflow status.
#include <bit>

#include "vecmath/kernel_frame.h"
#include "vecmath/special/double_word.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

using dw::fma;
using dw::Pair;

template <typename T>
const T (&row(const void *table, int i))[2] {
  return reinterpret_cast<const T (*)[2]>(table)[i];
}

template <typename T>
T flip(T v, bool negative) {
  using B = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  return std::bit_cast<T>(std::bit_cast<B>(v) ^ (negative ? (B)1 << (sizeof(T) * 8 - 1) : 0));
}

// e^a 2^-64 (E_hi + E_lo) times the polynomial (P_hi + P_lo).
float times_exp(float a, Pair<float> P) {
  const BesselIExp<uint32_t> &X = cvn_xel_kernel_sBesselI_exp;
  const float shifter = from_bits32(X.shifter);
  const float n = fma(a, from_bits32(X.log2e), shifter);
  const float j = -(n - shifter);
  const float r = fma(j, from_bits32(X.ln2_hi), a) + fma(j, from_bits32(X.ln2_lo), 0.0f);
  float Y = from_bits32(X.poly[0]);
  for (int i = 1; i < 7; ++i) Y = fma(Y, r, from_bits32(X.poly[i]));
  const float Z = from_bits32(bits_of(n) << 23);
  const float R = r * Z;
  const float E_hi = fma(Y, R, Z);
  const float E_lo = fma(from_bits32(X.tail), Z, fma(Y, R, -(E_hi - Z)));
  return fma(E_hi, P.hi, fma(E_lo, P.hi, fma(E_hi, P.lo, 0.0f)));
}

double times_exp(double a, Pair<double> F) {
  const BesselIExp<uint64_t> &X = cvn_xel_kernel_dBesselI_exp;
  const double shifter = from_bits(X.shifter);
  const double n = fma(a, from_bits(X.log2e), shifter);
  const double j = -(n - shifter);
  const double r = fma(j, from_bits(X.ln2_hi), a) + fma(j, from_bits(X.ln2_lo), 0.0);
  double H = from_bits(X.poly[0]);
  for (int i = 1; i < 11; ++i) H = fma(H, r, from_bits(X.poly[i]));
  const double Z = from_bits(bits_of(n) << 52);
  const double R = r * Z;
  const double E_hi = fma(H, R, Z);
  const double E_lo = fma(H, R, -(E_hi - Z));
  return fma(E_hi, F.hi, fma(E_lo, F.hi, fma(E_hi, F.lo, 0.0)));
}

// P(v) over `count` pairs, highest power first, v exact: the first
// `count - 1 - compared` sums take the coefficient as the larger addend,
// the last `compared` compare magnitudes (renormalised in double
// precision).
template <typename T>
Pair<T> large_poly(const T (*c)[2], int count, T v, int compared, bool renormalise) {
  Pair<T> p{c[0][0], c[0][1]};
  for (int i = 1; i < count; ++i) {
    p = dw::times(p, v, T(0), true);
    const bool compare = i >= count - compared;
    p = compare && renormalise ? dw::plus_renormalised(p, c[i]) : dw::plus(p, c[i], compare);
  }
  return p;
}

// +Inf + a: +Inf for finite a (the overflow status), +Inf for +Inf, a
// quiet NaN for a NaN.
template <typename T>
int32_t beyond(T a, T &y) {
  y = simd::opaque(T(__builtin_inf())) + a;
  const bool finite = sizeof(T) == 4 ? (bits_of((float)a) & 0x7F800000) != 0x7F800000
                                     : (bits_of((double)a) & 0x7FF0000000000000) != 0x7FF0000000000000;
  return finite ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
}

int32_t status_of(float y) { return y == __builtin_inff() ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE; }
int32_t status_of(double y) { return y == __builtin_inf() ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE; }

}  // namespace

int32_t cvn_xel_kernel_sI0_callout(const float *in, float *out) {
  const SBesselIConstants &K = cvn_xel_kernel_sBesselI_constants;
  const float x = *in, a = from_bits32(bits_of(x) & 0x7FFFFFFF);
  const auto *Q = reinterpret_cast<const float (*)[2]>(K.i0);  // powers 13 .. 0
  if (__builtin_islessequal(a, 14.0f)) {  // quiet: a NaN goes to the last zone
    const float t = fma(x, x, 0.0f);
    float y = Q[0][0];
    if (a <= 1.25f) {
      for (int i = 1; i < 14; ++i) y = fma(y, t, Q[i][0]);
      *out = y;
      return XEL_ERRSTATUS_NONE;
    }
    const float tau = fma(x, x, -t);
    for (int i = 1; i < 6; ++i) y = fma(y, t, Q[i][0]);
    Pair<float> p{y, 0.0f};
    for (int i = 6; i < 13; ++i) p = dw::plus(dw::times(p, t, tau, false), Q[i], true);
    p = dw::times(p, t, tau, false);
    const dw::Sum<float> s = dw::fast_two_sum(Q[13][0], p.hi);  // the constant 1 as larger
    *out = s.S + (p.lo + (s.e + Q[13][1]));
    return XEL_ERRSTATUS_NONE;
  }
  if (__builtin_islessequal(a, 92.0f)) {
    const Pair<float> P = large_poly(reinterpret_cast<const float (*)[2]>(K.i0_large[a <= 36.0f ? 0 : 1]),
                                     13, a, 12, false);
    *out = times_exp(a, P);
    return status_of(*out);
  }
  return beyond(a, *out);
}

int32_t cvn_xel_kernel_sI1_callout(const float *in, float *out) {
  const SBesselIConstants &K = cvn_xel_kernel_sBesselI_constants;
  const float x = *in, a = from_bits32(bits_of(x) & 0x7FFFFFFF);
  const bool negative = bits_of(x) >> 31;
  const auto *Q = reinterpret_cast<const float (*)[2]>(K.i1);  // powers 13 .. 0
  // +-0 as it is: the sum x S' + x(...) would give +0 for -0.
  if ((bits_of(x) & 0x7FFFFFFF) == 0) {
    *out = x;
    return XEL_ERRSTATUS_NONE;
  }
  if (__builtin_islessequal(a, 16.0f)) {
    const float t = fma(x, x, 0.0f), tau = fma(x, x, -t);
    Pair<float> p{Q[0][0], 0.0f};
    if (a <= 8.0f) {
      for (int i = 1; i < 9; ++i) p.hi = fma(p.hi, t, Q[i][0]);
    } else {
      p.lo = Q[0][1];
      for (int i = 1; i < 9; ++i) p = dw::plus(dw::times(p, t, tau, false), Q[i], true);
    }
    for (int i = 9; i < 13; ++i) p = dw::plus(dw::times(p, t, tau, false), Q[i], true);
    p = dw::times(p, t, tau, false);
    const dw::Sum<float> s = dw::sum_with(p.hi, Q[13][0], true);
    *out = fma(x, s.S, fma(x, (Q[13][1] + s.e) + p.lo, 0.0f));
    return XEL_ERRSTATUS_NONE;
  }
  if (__builtin_islessequal(a, 92.0f)) {
    const Pair<float> P = large_poly(reinterpret_cast<const float (*)[2]>(K.i1_large[a <= 40.0f ? 0 : 1]),
                                     12, a, 0, false);
    const float y = times_exp(a, P);
    *out = flip(y, negative);
    return status_of(y);
  }
  float y;
  const int32_t status = beyond(a, y);
  *out = flip(y, negative);
  return status;
}

int32_t cvn_xel_kernel_dI0_callout(const double *in, double *out) {
  const DBesselIConstants &K = cvn_xel_kernel_dBesselI_constants;
  const double x = *in, a = from_bits(bits_of(x) & 0x7FFFFFFFFFFFFFFF);
  if (__builtin_islessequal(a, 12.0)) {
    const double t = fma(x, x, 0.0);
    if (a <= 2.0) {
      const double *q = doubles(K.i0_plain);  // powers 8 .. 0
      double y = q[0];
      for (int i = 1; i < 9; ++i) y = fma(y, t, q[i]);
      *out = y;
      return XEL_ERRSTATUS_NONE;
    }
    const double tau = fma(x, x, -t);
    const auto *Q = reinterpret_cast<const double (*)[2]>(K.i0_small);  // 18 pairs, powers 17 .. 0
    Pair<double> p{Q[0][0], Q[0][1]};
    for (int i = 1; i < 17; ++i) p = dw::plus(dw::times(p, t, tau, false), Q[i], i >= 13);
    p = dw::times(p, t, tau, false);
    const dw::Sum<double> s = dw::fast_two_sum(Q[17][0], p.hi);  // the constant 1 as larger
    *out = s.S + (p.lo + (s.e + Q[17][1]));
    return XEL_ERRSTATUS_NONE;
  }
  Pair<double> P;
  if (__builtin_islessequal(a, 150.0))
    P = large_poly(reinterpret_cast<const double (*)[2]>(K.i0_large[a <= 42.0 ? 0 : 1]), 31, a, 5, true);
  else if (__builtin_islessequal(a, 714.0))
    P = large_poly(reinterpret_cast<const double (*)[2]>(K.i0_far[a <= 325.0 ? 0 : 1]), 22,
                   a * 0x1p-8, 3, true);
  else
    return beyond(a, *out);
  *out = times_exp(a, P);
  return status_of(*out);
}

int32_t cvn_xel_kernel_dI1_callout(const double *in, double *out) {
  const DBesselIConstants &K = cvn_xel_kernel_dBesselI_constants;
  const double x = *in, a = from_bits(bits_of(x) & 0x7FFFFFFFFFFFFFFF);
  const bool negative = bits_of(x) >> 63;
  if ((bits_of(x) & 0x7FFFFFFFFFFFFFFF) == 0) {
    *out = x;
    return XEL_ERRSTATUS_NONE;
  }
  if (__builtin_islessequal(a, 14.0)) {
    const double t = fma(x, x, 0.0);
    if (a <= 3.0) {
      const double *q = doubles(K.i1_plain);  // powers 9 .. 0
      double y = q[0];
      for (int i = 1; i < 10; ++i) y = fma(y, t, q[i]);
      *out = y * x;
      return XEL_ERRSTATUS_NONE;
    }
    const double tau = fma(x, x, -t);
    const auto *Q = reinterpret_cast<const double (*)[2]>(K.i1_small);  // 19 pairs, powers 18 .. 0
    Pair<double> p{Q[0][0], Q[0][1]};
    for (int i = 1; i < 18; ++i) p = dw::plus(dw::times(p, t, tau, false), Q[i], i >= 14);
    p = dw::times(p, t, tau, false);
    const dw::Sum<double> s = dw::fast_two_sum(Q[18][0], p.hi);  // the constant 1/2 as larger
    *out = fma(x, s.S, fma(x, (Q[18][1] + s.e) + p.lo, 0.0));
    return XEL_ERRSTATUS_NONE;
  }
  Pair<double> P;
  double y;
  int32_t status;
  if (__builtin_islessequal(a, 150.0)) {
    P = large_poly(reinterpret_cast<const double (*)[2]>(K.i1_large[a <= 45.0 ? 0 : 1]), 29, a, 5, true);
  } else if (__builtin_islessequal(a, 714.0)) {
    P = large_poly(reinterpret_cast<const double (*)[2]>(K.i1_far[a <= 325.0 ? 0 : 1]), 22,
                   a * 0x1p-8, 4, true);
  } else {
    status = beyond(a, y);
    *out = flip(y, negative);
    return status;
  }
  y = times_exp(a, P);
  *out = flip(y, negative);
  return status_of(y);
}

namespace {

template <typename T, int32_t (*routine)(const T *, T *), const char *const *name_>
struct BesselIPolicy : PerElement<T> {
  static constexpr const char *name = *name_;
  using V = std::conditional_t<sizeof(T) == 4, simd::f32x4, simd::f64x2>;
  using StridedV = V;
  static constexpr int unit_block = V::lanes;
  static constexpr int strided_block = V::lanes;
  static int32_t callout(const T *x, T *y) { return routine(x, y); }
};

constexpr const char *kI0s = "vsI0", *kI1s = "vsI1", *kI0d = "vdI0", *kI1d = "vdI1";
using SI0 = BesselIPolicy<float, cvn_xel_kernel_sI0_callout, &kI0s>;
using SI1 = BesselIPolicy<float, cvn_xel_kernel_sI1_callout, &kI1s>;
using DI0 = BesselIPolicy<double, cvn_xel_kernel_dI0_callout, &kI0d>;
using DI1 = BesselIPolicy<double, cvn_xel_kernel_dI1_callout, &kI1d>;

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS(cvn_xel_kernel_sI0, , SI0, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sI1, , SI1, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dI0, , DI0, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dI1, , DI1, XEL_SLOT_HA)
