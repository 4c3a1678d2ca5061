// Scaling by powers of two, which is exact while nothing leaves the normal
// range: weights (or data) far from 1 are brought near 1 before the sums and
// products that would overflow or sink into the subnormal range are formed,
// and only what scales with them is scaled back.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace cvn::stats {

// Multiplies by 2^e as ldexp does, in two exact steps: f1 = 2^min(e, 1023)
// and f2 = 2^(e - 1023) beyond (2^e itself overflows for subnormal values
// brought near 1; a factor that scales up never rounds, and 2^e down to
// 2^-1023 is itself a double, so the one product that can round is rounded
// once).
struct PowerOfTwo {
  double f1 = 1, f2 = 1;
  PowerOfTwo() = default;
  explicit PowerOfTwo(int e) : f1(std::ldexp(1.0, std::min(e, 1023))), f2(std::ldexp(1.0, e - std::min(e, 1023))) {}
  double of(double x) const { return x * f1 * f2; }
};

// 2^e for a normal power of two, -1022 <= e <= 1023, by its bit pattern:
// ldexp(1, e), without the call.
inline double normal_power_of_two(int e) { return std::bit_cast<double>((uint64_t)(e + 1023) << 52); }

// Magnitudes within 2^+-kPlainScale of 1 are taken as they are: a product
// of three such values and a sum of 2^63 of them (in float 2^24) stay
// finite, and the square of a difference of two of them (at least 2^-52 of
// the larger unless 0, in float 2^-23) times a third stays normal.
template <class T>
inline constexpr int kPlainScale = sizeof(T) == 8 ? 256 : 16;
// 2^kPlainScale<T>.
template <class T>
inline constexpr double kPlainMagnitude = [] {
  double v = 1;
  for (int k = 0; k < kPlainScale<T>; ++k) v *= 2;
  return v;
}();
// Whether |v| lies within 2^+-kPlainScale<T> (NaN does).
template <class T>
inline bool plain_magnitude(double v) {
  return !(std::fabs(v) > kPlainMagnitude<T> || std::fabs(v) < 1 / kPlainMagnitude<T>);
}

// ilogb(v) of a finite v other than 0: from the bit pattern of a normal
// number, by the call for a subnormal one.
inline int binary_exponent(double v) {
  const int biased = (int)(std::bit_cast<uint64_t>(v) >> 52 & 0x7ff);
  return biased != 0 ? biased - 1023 : std::ilogb(v);
}

// The exponent e for which 2^e brings the magnitude `largest` to [1, 2):
// -ilogb(largest), subnormal values included; 0 when `largest` is 0 or is
// not finite (such values are left as they are).
inline int exponent_to_one(double largest) {
  return largest > 0 && std::isfinite(largest) ? -binary_exponent(largest) : 0;
}

// exponent_to_one, but 0 too where `largest` lies within 2^+-kPlainScale<T>
// (in [2^-kPlainScale, 2^kPlainScale), at once).
template <class T>
inline int unit_exponent(double largest) {
  if (largest >= 1 / kPlainMagnitude<T> && largest < kPlainMagnitude<T>) return 0;
  const int e = exponent_to_one(largest);
  return e > kPlainScale<T> || e <= -kPlainScale<T> ? e : 0;
}

// The j for which 4^-j brings the magnitude of a variance (or any value of
// degree 2) v into [1/4, 1): v = u 4^j exactly, with u a normal number, so
// that powers of u, their roots and quotients by them stay in the range
// where those of v may not, and round as those of v do where v's stay in
// it.  0 for 0 and values that are not finite.
inline int quarter_exponent(double v) {
  return v != 0 && std::isfinite(v) ? (std::ilogb(v) + 2) >> 1 : 0;
}

// The largest magnitude among a[0], a[stride], ..., a[(n - 1) stride]; NaN
// when one of them is NaN.
template <class T>
inline double largest_magnitude(const T *a, int64_t n, int64_t stride = 1) {
  double m = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double v = std::fabs((double)a[i * stride]);
    if (v > m || v != v) m = v;
  }
  return m;
}

}  // namespace cvn::stats
