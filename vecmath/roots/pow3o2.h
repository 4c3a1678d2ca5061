// The rare-case routine of sPow3o2 and dPow3o2, its table path, and the
// compatible build's unit-stride kernel of both.
//
// Table path, for a positive normal x = 4^(k - k0) 2^p f, f in [1, 2):
// x^(3/2) = 2^(3(k - k0)) (2^p c_j)^(3/2) (1 + t)^(3/2) with
// t = (f - c_j)/c_j as in cube.h and (1 + t)^(3/2) = 1 + t P(t), P of
// degree 4 (floats; its last coefficient is adjusted far from the series,
// its term below 2^-29) or 7 (doubles).  The factor below 8 comes from the
// table pair and P, and the exact power of two is applied last, so nothing
// overflows or underflows before the last multiplication.
#pragma once

#include "vecmath/roots/cube.h"
#include "vecmath/roots/sqrt_scalar.h"

namespace cvn::xel::roots {

template <typename T>
struct Pow3o2Bits;
template <>
struct Pow3o2Bits<float> {
  static constexpr uint32_t overflow = 0x6A214517;  // the largest x with a finite x^(3/2)
  static constexpr uint32_t prescale = 0x16000000;  // 2^-83: below, x is scaled by 2^60
  static constexpr uint32_t zero = 0x0D000000;      // 2^-101: below, x^(3/2) rounds to +0
  static constexpr int field_offset = 62;           // 2^(3(k - 63)) has the field 3k - 62
  static constexpr uint32_t p[5] = {0xBFC00465, 0x3CC00366, 0xBD800000, 0x3EC00000, 0x3FC00000};
  static const float *pairs() { return floats(pow3o2_f32); }
};
template <>
struct Pow3o2Bits<double> {
  static constexpr uint64_t overflow = 0x6A9965FEA53D6E3C;
  static constexpr uint64_t prescale = 0x1570000000000000;  // 2^-680
  static constexpr uint64_t zero = 0x132FF00000000000;      // about 2^-716.003
  static constexpr int field_offset = 510;                  // 2^(3(k - 511))
  static constexpr uint64_t p[8] = {0x3F68C275DDE58DDE, 0xBF720126FDB2336D, 0x3F7BFFFFED69DBFD,
                                    0xBF87FFFFFA12D892, 0x3F980000000016F2, 0xBFB000000000024E,
                                    0x3FD8000000000000, 0x3FF8000000000000};
  static const double *pairs() { return doubles(pow3o2_f64); }
};

template <class L>
[[gnu::always_inline]] inline L pow3o2_table(L x) {
  using T = typename L::elem;
  using B = Pow3o2Bits<T>;
  using I = typename L::I;
  constexpr int fb = MidpointBits<T>::fraction_bits;
  const I b = as_int(x);
  const I e1 = srl(b, fb) - I(1);
  const I p = e1 & I(1), k = srl(e1, 1), j = interval_of<L>(b);
  const L t = midpoint_offset<L>(b, j);
  L hi, lo;
  lookup_pair(B::pairs(), sll(sll(p, 5) + j, 1), hi, lo);
  const L w = hi + mul_add(t * horner(t, B::p), hi, lo);
  return w * as_float(sll(k + k + k - I(B::field_offset), fb));
}

// NaNs give x + 0 (quieted; `keep_nan`: x unchanged), +Inf itself, zeros
// +0, negative numbers and -Inf the NaN of 0/0 (domain error), x beyond
// the overflow limit or below the zero limit x x (+Inf or +0, the
// processor's flags recording it); the others the table path, below 2^-83
// (2^-680) on x 2^60 with the result scaled by 2^-90, its one rounding
// that may reach the subnormal range.
template <typename T, bool keep_nan = false>
int32_t pow3o2_rare(const T *in, T *out) {
  using B = Layout<T>;
  using P = Pow3o2Bits<T>;
  using One = typename simd::lanes_of<T>::one;
  const T x = *in;
  const typename B::U b = std::bit_cast<typename B::U>(x), m = b & ~B::sign;
  if (m > B::exponent) {
    *out = keep_nan ? x : x + opaque(T(0));
    return XEL_ERRSTATUS_NONE;
  }
  if (m == 0 || b == B::exponent) {
    *out = m == 0 ? T(0) : x;
    return XEL_ERRSTATUS_NONE;
  }
  if (b & B::sign) {
    *out = (T)(opaque(0.0) / opaque(0.0));
    return XEL_ERRSTATUS_DOMAIN;
  }
  if (m > P::overflow || m < P::zero) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (m < P::prescale) {
    *out = pow3o2_table(One(x * T(0x1p60))).v * T(0x1p-90);
  } else {
    *out = pow3o2_table(One(x)).v;
  }
  return XEL_ERRSTATUS_NONE;
}

// The compatible build's unit-stride kernel: ±0 give +0 (C's pow(-0, y)
// for y > 0 not an odd integer, as the other kernels give), NaNs and +Inf
// x + x, negative numbers and -Inf to the routine (the NaN of 0/0, reported);
// the others x sqrt(x) from the scalar square root, before its last step
// for doubles: x^(3/2) = y (S + H rho) 2^(3K), y S as an exact sum of two
// (Dekker's product), scaled by 2^K three times so that no product but the
// last may overflow.
template <class Base>
struct Pow3o2Callers : CallersElementwise<Base> {
  using T = typename Base::T;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using B = Layout<T>;
    const T v = x.v;
    const typename B::U b = std::bit_cast<typename B::U>(v), m = b & ~B::sign;
    rare = {(b & B::sign) != 0 && m != 0 && m <= B::exponent};
    if (rare.v) return v;
    if (m == 0) return T(0);
    if (m >= B::exponent) return v + v;
    if (v == 0) return T(0);  // a subnormal under the caller's denormals-are-zero
    if constexpr (sizeof(T) == 4) {
      const double xd = v;
      return (T)(xd * cvn_xel_kernel_dSqrtScalar(xd));
    } else {
      const SqrtParts s = sqrt_parts_rounded_middle(v);
      const double split = 0x1p27 + 1;
      const double yh = s.y * split - (s.y * split - s.y), yl = s.y - yh;
      const double Sh = s.S * split - (s.S * split - s.S), Sl = s.S - Sh;
      const double P = s.y * s.S, e = ((yh * Sh - P) + yh * Sl + yl * Sh) + yl * Sl;
      const double scale = std::bit_cast<double>((uint64_t)(s.K + 1023) << 52);
      return ((P + (e + s.y * (s.H * s.rho))) * scale * scale) * scale;
    }
  }
  static int32_t callout(const T *, T *out) {
    *out = (T)(opaque(0.0) / opaque(0.0));
    return XEL_ERRSTATUS_DOMAIN;
  }
};

}  // namespace cvn::xel::roots
