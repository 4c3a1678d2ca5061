// The rare-case routine of sPow2o3 and dPow2o3, and the compatible build's
// unit-stride kernel of both.
//
// |x|^(2/3) = e (2^i c_j)^(2/3) (1 + f)^(2/3) with E - bias = 3 q + i and
// f = (m - c_j)/c_j as in the vector path (cube.h), e = 2^(2 q - 2 bias/3),
// and (1 + f)^(2/3) = 1 + f P(f), P the binomial series of the exponent
// 2/3 (2/3, -1/9, 4/81, -7/243, ...) rounded to nearest: 4 terms for
// floats, 8 for doubles.  A subnormal is scaled by 2^99 first, and e by
// 2^-66.
#pragma once

#include "vecmath/roots/cube.h"
#include "vecmath/roots/cube_scalar.h"

namespace cvn::xel::roots {

template <typename T>
struct Pow2o3Rare;
template <>
struct Pow2o3Rare<float> {
  static constexpr uint32_t interval5 = 0x007C0000, midpoint = 0x3F820000;  // c_j
  static constexpr uint32_t base = 0x15800000;  // 2^-84: e = 2^(2q) times it
  static constexpr uint32_t p[4] = {0xBCEBFBC9, 0x3D4A4588, 0xBDE38E39, 0x3F2AAAAB};
  static const float *pairs() { return floats(pow2o3_f32); }
};
template <>
struct Pow2o3Rare<double> {
  static constexpr uint64_t interval5 = 0x000F800000000000, midpoint = 0x3FF0400000000000;
  static constexpr uint64_t base = 0x1550000000000000;  // 2^-682
  static constexpr uint64_t p[8] = {0xBF812228920CE4B8, 0x3F85A46924462E61, 0xBF8C67C9FF9C1CE0,
                                    0x3F93AA50C4A727AF, 0xBF9D7F7926FABB86, 0x3FA948B0FCD6E9E0,
                                    0xBFBC71C71C71C71C, 0x3FE5555555555555};
  static const double *pairs() { return doubles(pow2o3_f64); }
};

// Zeros, infinities and NaNs give x x; the others the series.
template <typename T>
int32_t pow2o3_rare(const T *in, T *out) {
  using B = Layout<T>;
  using M = MidpointBits<T>;
  using R = Pow2o3Rare<T>;
  using U = typename B::U;
  using One = typename simd::lanes_of<T>::one;
  const T x = *in;
  U c = std::bit_cast<U>(x) & ~B::sign;
  int drop = 0;
  if (c < (U(1) << M::fraction_bits) && c != 0) {
    c = std::bit_cast<U>(x * T(0x1p99)) & ~B::sign;  // zero under denormals-are-zero
    drop = 33;
  }
  if (c >= B::exponent || c == 0) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  // Floats divide E - 1 by 3, doubles E.
  const int d = (int)(c >> M::fraction_bits) - (sizeof(T) == 4 ? 1 : 0);
  const int i = d % 3, q = d / 3 - drop, j = (int)((c >> (M::fraction_bits - 5)) & 31);
  T f;
  if constexpr (sizeof(T) == 4) {
    // +1/c_j toward zero.
    f = (std::bit_cast<T>((c & M::fraction) | B::one) -
         std::bit_cast<T>((c & R::interval5) + R::midpoint)) *
        floats(pow2o3_rcp_f32)[j];
  } else {
    f = midpoint_offset<One>(typename One::I((int64_t)c), typename One::I(j)).v;
  }
  const T P = horner(One(f), R::p).v;
  const T e = std::bit_cast<T>((U)((int64_t)q << (M::fraction_bits + 1)) + R::base);
  const T eH = e * R::pairs()[64 * i + 2 * j], eL = e * R::pairs()[64 * i + 2 * j + 1];
  *out = eH + mul_add(One(f * P), One(eH), One(eL)).v;
  return XEL_ERRSTATUS_NONE;
}

// The compatible build's unit-stride kernel: x x for zeros (subnormals
// under the caller's denormals-are-zero included), infinities and NaNs, the
// others the square of the double-length cube root, rounded to double and,
// for floats, to float.
template <class Base>
struct Pow2o3Callers : CallersElementwise<Base> {
  static constexpr bool flags_lanes = false;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using T = typename L::elem;
    rare = {false};
    const T v = x.v;
    if ((std::bit_cast<typename Layout<T>::U>(v) & Layout<T>::exponent) == Layout<T>::exponent ||
        v == 0)
      return v * v;
    return (T)two_thirds_power(__builtin_fabs((double)v));
  }
};

}  // namespace cvn::xel::roots
