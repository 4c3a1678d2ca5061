// What the complex argument kernels of both precisions share: the parts'
// magnitudes and signs, the octant of their ratio, the quadrant of the
// result, the zero rule of the lanes kept from the rare-case routine, and
// that routine itself.  The lane test and the arithmetic of each slot stay
// with the function.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "vecmath/atan/arg.h"
#include "vecmath/polar/polar.h"

namespace cvn::xel::polar {

// Patterns of each precision.  A zero part is one whose pattern is zero in
// single precision (the lane test sends subnormal parts to the routine),
// one that compares equal to zero in double precision (a subnormal under
// denormals-are-zero too).
template <typename T>
struct ArgBits;
template <>
struct ArgBits<float> {
  using U = uint32_t;
  static constexpr U magnitude = 0x7FFFFFFF, sign = 0x80000000, inf = 0x7F800000;
  static constexpr U pi = 0x40490FDB, pi_2 = 0x3FC90FDB, one = 0x3F800000;  // RN(pi), RN(pi/2), 1
  template <class L>
  static typename L::M zero(L x) {
    return as_int(x) == typename L::I(0);
  }
};
template <>
struct ArgBits<double> {
  using U = uint64_t;
  static constexpr U magnitude = 0x7FFFFFFFFFFFFFFF, sign = 0x8000000000000000, inf = 0x7FF0000000000000;
  static constexpr U pi = 0x400921FB54442D18, pi_2 = 0x3FF921FB54442D18, one = 0x3FF0000000000000;
  template <class L>
  static typename L::M zero(L x) {
    return x == L(0.0);
  }
};

template <class L>
using ArgBitsOf = ArgBits<typename L::elem>;

template <class L>
L arg_k(typename ArgBitsOf<L>::U b) {
  return L::from_bits(b);
}
template <class L>
typename L::I arg_ki(typename ArgBitsOf<L>::U b) {
  return typename L::I(std::make_signed_t<typename ArgBitsOf<L>::U>(b));
}

// The parts' magnitudes and sign bits, and the lanes outside the kernel's
// range (`special`, set by the function's own test).
template <class L>
struct ArgParts {
  L ax, ay;
  typename L::I re_sign, im_sign;
  typename L::M special;
};

// v in [0, pi/2] placed by the signs: v with re's sign, plus pi when re is
// negative (pi - v), with im's sign.
template <class L>
L quadrant(L v, const ArgParts<L> &p) {
  using B = ArgBitsOf<L>;
  const typename L::M neg = p.re_sign == arg_ki<L>(B::sign);
  const L signed_v = as_float(as_int(v) | p.re_sign);
  return as_float(as_int(signed_v + select(neg, arg_k<L>(B::pi), L(0))) | p.im_sign);
}

// The zero rule: a special lane with a zero part and no NaN gets 0 or pi/2
// (pi/2 when ay is not zero and not below ax), placed by the signs.  Those
// lanes leave the routine's set; the rest stay for the routine.
template <class L>
L zero_rule(L computed, const ArgParts<L> &p, typename L::M &rare) {
  using B = ArgBitsOf<L>;
  const typename L::I a = as_int(p.ax), b = as_int(p.ay), inf = arg_ki<L>(B::inf);
  const typename L::M zero_a = B::zero(p.ax), zero_b = B::zero(p.ay);
  const typename L::M rule = p.special & (zero_a | zero_b) & ~((a > inf) | (b > inf));
  const typename L::M upright = ~zero_b & ~(b < a);
  rare = p.special & ~rule;
  return select(rule, quadrant(select(upright, arg_k<L>(B::pi_2), L(0)), p), computed);
}

// Special lanes compute on (1, 1), which raises nothing.
template <class P>
P regular(P p) {
  using L = decltype(p.ax);
  p.ax = select(p.special, arg_k<L>(ArgBitsOf<L>::one), p.ax);
  p.ay = select(p.special, arg_k<L>(ArgBitsOf<L>::one), p.ay);
  return p;
}

// num/den in [-1, 1] and the offset: ay/ax below the diagonal, -ax/ay plus
// pi/2 on and above it.
template <class L>
void octant(const ArgParts<L> &p, L &num, L &den, L &off) {
  const typename L::M below = p.ay < p.ax;
  num = select(below, p.ay, -p.ax);
  den = select(below, p.ax, p.ay);
  off = select(below, L(0), arg_k<L>(ArgBitsOf<L>::pi_2));
}

// The rare-case routine: NaNs, infinities, zeros and finite parts far apart
// or at the ends of the range, in double (float parts widened exactly) and
// double-double.  Double parts are read through a product by 1, which
// quiets a signalling NaN and reads a subnormal as zero under
// denormals-are-zero; float parts are tested as stored and read as zero
// under denormals-are-zero by their widening.  So two parts that read as
// zero take the zero pair's result, never 0/0.
template <typename T>
int32_t arg_rare(const T *z, T *r) {
  using B = ArgBits<T>;
  constexpr double kPiHi = 3.141592653589793, kPiLo = 1.2246467991473532e-16;
  constexpr double kPi2Hi = 1.5707963267948966, kPi2Lo = 6.123233995736766e-17;
  constexpr double kPi4Hi = 0.7853981633974483, kPi4Lo = 3.061616997868383e-17;
  constexpr double k3Pi4Hi = 2.356194490192345, k3Pi4Lo = 9.184850993605148e-17;
  T x = z[0], y = z[1];
  if constexpr (sizeof(T) == 8) x = simd::opaque(x) * 1.0, y = simd::opaque(y) * 1.0;
  const typename B::U xb = bits(x), yb = bits(y), ax = xb & B::magnitude, ay = yb & B::magnitude;
  const typename B::U im_sign = yb & B::sign;
  const bool re_negative = xb & B::sign;
  // The result's magnitude, rounded to T, gets the sign of im.
  const auto with_sign = [&](double v) {
    *r = std::bit_cast<T>(bits(T(v)) | im_sign);
    return XEL_ERRSTATUS_NONE;
  };
  if (ay > B::inf || ax > B::inf) {
    // im's NaN when im is a NaN, otherwise re's, quieted.
    if constexpr (sizeof(T) == 4)
      *r = ay > B::inf ? simd::opaque(y) + 0.0f : simd::opaque(x) + 0.0f;
    else
      *r = ay > B::inf ? y : x;
    return XEL_ERRSTATUS_NONE;
  }
  if (ay == B::inf) {
    if (ax == B::inf) return with_sign(re_negative ? k3Pi4Hi + k3Pi4Lo : kPi4Hi + kPi4Lo);
    return with_sign(kPi2Hi + kPi2Lo);
  }
  if (ax == B::inf) return with_sign(re_negative ? kPiHi + kPiLo : 0.0);
  const double X = std::fabs(double(x)), Y = std::fabs(double(y));
  if (Y == 0.0) return with_sign(re_negative ? kPiHi + kPiLo : 0.0);
  if (X == 0.0) return with_sign(kPi2Hi + kPi2Lo);
  const int D = int(bits(Y) >> 52) - int(bits(X) >> 52);
  if (D <= -54) {
    if (re_negative) return with_sign(kPiHi + kPiLo);
    // Y/X raising inexact, and underflow below the normal numbers of T.
    const double q = Y / X;
    if constexpr (sizeof(T) == 4) {
      const float qs = (float)q;
      if (std::fabs(qs) >= 0x1p-126f) return with_sign(q * (1.0 + q));
      return with_sign(q + double(qs * qs));
    } else {
      return with_sign(q >= 0x1p-1022 ? q * (1.0 + q) : q * q + q);
    }
  }
  if (D >= 74) return with_sign(kPi2Hi + kPi2Lo);
  if (D >= 54) return with_sign((kPi2Lo - double(x) / Y) + kPi2Hi);
  return with_sign(atan::arg_positive(X, Y, re_negative));
}

}  // namespace cvn::xel::polar
