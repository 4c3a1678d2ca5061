// Rounding an exact value, held as an integer times a power of two, once
// onto the grid of a float or double (normal or subnormal), in integer
// arithmetic: the common last step of the software fused multiply-add and
// of the software double arithmetic.  No floating-point flag is raised.
#pragma once

#include <cstdint>

namespace cvn::xel::special::rounding {

using u128 = unsigned __int128;

template <typename T>
struct Format;
template <>
struct Format<double> {
  using Bits = uint64_t;
  static constexpr int mantissa = 52, bias = 1023, max_exponent = 2047;
  static constexpr Bits exponent_mask = 0x7FF0000000000000, sign = 0x8000000000000000;
  static constexpr Bits quiet = 0x0008000000000000;
  static constexpr uint64_t overflow_half = 0x7E70000000000000;  // 2^1000
};
template <>
struct Format<float> {
  using Bits = uint32_t;
  static constexpr int mantissa = 23, bias = 127, max_exponent = 255;
  static constexpr Bits exponent_mask = 0x7F800000, sign = 0x80000000;
  static constexpr Bits quiet = 0x00400000;
  static constexpr uint32_t overflow_half = 0x71800000;  // 2^100
};

inline int top_bit(u128 v) {
  const uint64_t hi = (uint64_t)(v >> 64);
  return hi ? 127 - __builtin_clzll(hi) : 63 - __builtin_clzll((uint64_t)v);
}

// v >> s with the bits shifted out kept as bit 0 (sticky).
inline u128 shift_sticky(u128 v, int s) {
  if (s <= 0) return v;
  if (s >= 128) return v != 0;
  const u128 lost = v & ((u128(1) << s) - 1);
  return (v >> s) | (u128)(lost != 0);
}

template <typename T>
struct Rounded {
  typename Format<T>::Bits bits;  // sign, exponent and significand
  bool overflow;                  // beyond the largest finite value: bits not set
};

// (-1)^negative sum 2^e, sum != 0, whose bit 0 may be a sticky bit standing
// for anything non-zero below it, rounded by `direction` (the x87 encoding:
// 0 nearest even, 1 toward -Inf, 2 toward +Inf, 3 toward zero).  The
// exponent field and significand are packed as one integer before the
// rounding increment, so that a carry moves into the exponent (the largest
// subnormal rounds up to the smallest normal).
template <typename T>
Rounded<T> round_pack(bool negative, u128 sum, int e, int direction) {
  using F = Format<T>;
  const int top = top_bit(sum);
  const int field = top + e + F::bias;  // of the leading bit
  if (field >= F::max_exponent) return {0, true};
  const int lowest = F::bias - 1 + F::mantissa;  // 2^-lowest is the smallest subnormal
  const int cut = field >= 1 ? top - F::mantissa : -lowest - e;
  uint64_t q;
  bool half = false, rest = false;
  if (cut >= 128) {
    q = 0;
    rest = true;
  } else if (cut <= 0) {
    q = (uint64_t)(sum << -cut);
  } else {
    q = (uint64_t)(sum >> cut);
    const u128 below = sum & ((u128(1) << cut) - 1);
    half = ((below >> (cut - 1)) & 1) != 0;
    rest = (below & ((u128(1) << (cut - 1)) - 1)) != 0;
  }
  uint64_t packed = field >= 1 ? ((uint64_t)(field - 1) << F::mantissa) + q : q;
  bool up = false;
  if (half || rest) {
    switch (direction) {
      case 0: up = half && (rest || (q & 1)); break;
      case 1: up = negative; break;
      case 2: up = !negative; break;
      default: break;
    }
  }
  packed += up;
  if (packed >= (uint64_t)F::exponent_mask) return {0, true};
  return {(typename F::Bits)(packed | (negative ? (uint64_t)F::sign : 0)), false};
}

}  // namespace cvn::xel::special::rounding
