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

// e^a 2^-64 (E_hi + E_lo) times the polynomial (P_hi + P_lo): a = k ln 2 + r
// (ln 2 in two parts), e^r = 1 + r Y(r) with Y of degree 6 (single) or 10
// (double), 2^(k - 64) built in the exponent field; single precision adds
// the rest of ln 2 times 2^(k - 64) to the low part.
template <typename T>
T times_exp(T a, Pair<T> P) {
  constexpr bool single = sizeof(T) == 4;
  using B = std::conditional_t<single, uint32_t, uint64_t>;
  const BesselIExp<B> &X = []() -> const BesselIExp<B> & {
    if constexpr (single)
      return cvn_xel_kernel_sBesselI_exp;
    else
      return cvn_xel_kernel_dBesselI_exp;
  }();
  const auto c = [](B bits) { return std::bit_cast<T>(bits); };
  const T shifter = c(X.shifter);
  const T n = fma(a, c(X.log2e), shifter);
  const T j = -(n - shifter);
  const T r = fma(j, c(X.ln2_hi), a) + fma(j, c(X.ln2_lo), T(0));
  T Y = c(X.poly[0]);
  for (int i = 1; i < (single ? 7 : 11); ++i) Y = fma(Y, r, c(X.poly[i]));
  const T Z = c(std::bit_cast<B>(n) << (single ? 23 : 52));
  const T R = r * Z;
  const T E_hi = fma(Y, R, Z);
  T E_lo = fma(Y, R, -(E_hi - Z));
  if constexpr (single) E_lo = fma(c(X.tail), Z, E_lo);
  return fma(E_hi, P.hi, fma(E_lo, P.hi, fma(E_hi, P.lo, T(0))));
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

// Large |x|: e^a times the polynomial P of a's zone while `within` the
// range, +Inf beyond it; the sign of x for I1 (`negative`).
template <typename T>
int32_t large(T a, bool negative, bool within, Pair<T> P, T *out) {
  T y;
  int32_t status;
  if (within) {
    y = times_exp(a, P);
    status = status_of(y);
  } else {
    status = beyond(a, y);
  }
  *out = flip(y, negative);
  return status;
}
// Single precision: up to 92, the polynomial of rows[0] up to `split`, of
// rows[1] above it (the split compared only within the range, so that a NaN
// raises nothing).
template <int count>
int32_t large(float a, bool negative, const uint32_t (&rows)[2][count][2], float split, int compared,
              float *out) {
  const bool within = __builtin_islessequal(a, 92.0f);
  Pair<float> P{};
  if (within)
    P = large_poly(reinterpret_cast<const float (*)[2]>(rows[a <= split ? 0 : 1]), count, a, compared, false);
  return large(a, negative, within, P, out);
}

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
  return large(a, false, K.i0_large, 36.0f, 12, out);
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
  return large(a, negative, K.i1_large, 40.0f, 0, out);
}

namespace {

// The zones of a double-precision function beyond the plain polynomial:
// pairs in t = x^2 up to `small_upper`, then two polynomials in |x| split at
// `near_split` up to 150, then two in |x| 2^-8 split at 325 up to 714.
struct DZones {
  double plain_upper;
  const uint64_t *plain;
  int plain_count;
  double small_upper;
  const uint64_t (*small)[2];
  int small_count;
  double near_split;
  const uint64_t (*near[2])[2];
  int near_count, near_compared;
  const uint64_t (*far[2])[2];
  int far_compared;
};

// I0 (`odd` false) or I1 (`odd`: odd in x, the series of I1(x)/x times x).
template <bool odd>
int32_t d_bessel_i(const double *in, double *out, const DZones &Z) {
  const double x = *in, a = from_bits(bits_of(x) & 0x7FFFFFFFFFFFFFFF);
  const bool negative = odd && (bits_of(x) >> 63);
  // +-0 as it is for I1: the sum x S' + x(...) would give +0 for -0.
  if (odd && (bits_of(x) & 0x7FFFFFFFFFFFFFFF) == 0) {
    *out = x;
    return XEL_ERRSTATUS_NONE;
  }
  if (__builtin_islessequal(a, Z.small_upper)) {  // quiet: a NaN goes to the last zone
    const double t = fma(x, x, 0.0);
    if (a <= Z.plain_upper) {
      const double *q = doubles(Z.plain);  // highest power first
      double y = q[0];
      for (int i = 1; i < Z.plain_count; ++i) y = fma(y, t, q[i]);
      *out = odd ? y * x : y;
      return XEL_ERRSTATUS_NONE;
    }
    // The last five sums compare magnitudes; the constant term (1 or 1/2)
    // is added as the larger.
    const double tau = fma(x, x, -t);
    const auto *Q = reinterpret_cast<const double (*)[2]>(Z.small);
    const int last = Z.small_count - 1;
    Pair<double> p{Q[0][0], Q[0][1]};
    for (int i = 1; i < last; ++i) p = dw::plus(dw::times(p, t, tau, false), Q[i], i >= last - 4);
    p = dw::times(p, t, tau, false);
    const dw::Sum<double> s = dw::fast_two_sum(Q[last][0], p.hi);
    const double low = p.lo + (s.e + Q[last][1]);
    *out = odd ? fma(x, s.S, fma(x, low, 0.0)) : s.S + low;
    return XEL_ERRSTATUS_NONE;
  }
  const bool near = __builtin_islessequal(a, 150.0);
  Pair<double> P;
  if (near)
    P = large_poly(reinterpret_cast<const double (*)[2]>(Z.near[a <= Z.near_split ? 0 : 1]), Z.near_count, a,
                   Z.near_compared, true);
  else if (__builtin_islessequal(a, 714.0))
    P = large_poly(reinterpret_cast<const double (*)[2]>(Z.far[a <= 325.0 ? 0 : 1]), 22, a * 0x1p-8,
                   Z.far_compared, true);
  return large(a, negative, near || __builtin_islessequal(a, 714.0), P, out);
}

constexpr const DBesselIConstants &KI = cvn_xel_kernel_dBesselI_constants;
constexpr DZones kI0 = {2.0,  KI.i0_plain, 9,  12.0, KI.i0_small, 18, 42.0, {KI.i0_large[0], KI.i0_large[1]},
                        31,   5,           {KI.i0_far[0], KI.i0_far[1]}, 3};
constexpr DZones kI1 = {3.0,  KI.i1_plain, 10, 14.0, KI.i1_small, 19, 45.0, {KI.i1_large[0], KI.i1_large[1]},
                        29,   5,           {KI.i1_far[0], KI.i1_far[1]}, 4};

}  // namespace

int32_t cvn_xel_kernel_dI0_callout(const double *in, double *out) { return d_bessel_i<false>(in, out, kI0); }
int32_t cvn_xel_kernel_dI1_callout(const double *in, double *out) { return d_bessel_i<true>(in, out, kI1); }

namespace {

constexpr const char *kI0s = "vsI0", *kI1s = "vsI1", *kI0d = "vdI0", *kI1d = "vdI1";
using SI0 = ScalarPolicy<float, cvn_xel_kernel_sI0_callout, &kI0s>;
using SI1 = ScalarPolicy<float, cvn_xel_kernel_sI1_callout, &kI1s>;
using DI0 = ScalarPolicy<double, cvn_xel_kernel_dI0_callout, &kI0d>;
using DI1 = ScalarPolicy<double, cvn_xel_kernel_dI1_callout, &kI1d>;

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS(cvn_xel_kernel_sI0, , SI0, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sI1, , SI1, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dI0, , DI0, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dI1, , DI1, XEL_SLOT_HA)
