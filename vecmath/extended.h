// The x87 80-bit extended format, for the scalar routines that carry their
// intermediate results in it (GCC's long double: a 64-bit significand with an
// explicit integer bit, a 15-bit exponent biased by 16383 and a sign, in a
// 16-byte slot).  Values by bit pattern, their fields, and the few exact
// operations the routines build their compensated arithmetic from.
//
// Every routine that uses these runs with the x87 unit at 64-bit precision,
// rounding to nearest, all exceptions masked (its kernel sets that up).
#pragma once

#include <bit>
#include <cstdint>

#include "vecmath/simd.h"

namespace cvn::ext {

// An extended value by its fields; the padding is zero.
struct Bits {
  uint64_t significand;
  uint16_t sign_exponent;
  uint16_t pad[3];
};
static_assert(sizeof(Bits) == sizeof(long double));

constexpr long double make(uint16_t sign_exponent, uint64_t significand) {
  return std::bit_cast<long double>(Bits{significand, sign_exponent, {0, 0, 0}});
}
inline Bits bits(long double x) {
  Bits b = std::bit_cast<Bits>(x);
  b.pad[0] = b.pad[1] = b.pad[2] = 0;
  return b;
}
// The biased exponent (0 for zeros and denormals, 0x7FFF for Inf and NaN).
inline int exponent(long double x) { return bits(x).sign_exponent & 0x7FFF; }
inline bool sign(long double x) { return (bits(x).sign_exponent & 0x8000) != 0; }
// The 32-bit key of range tests: biased exponent, then the top 16 bits of the
// significand (the integer bit first).
inline uint32_t key(long double x) {
  const Bits b = bits(x);
  return ((uint32_t)(b.sign_exponent & 0x7FFF) << 16) | (uint32_t)(b.significand >> 48);
}
// 2^n as an extended value, for -16382 <= n <= 16383.
inline long double pow2(int n) { return make((uint16_t)(n + 16383), 0x8000000000000000); }
// x 2^n for any n that keeps the result in range: two exact factors.
inline long double scale(long double x, int n) {
  const int h = n / 2;
  return x * pow2(h) * pow2(n - h);
}

// The head of x: its low `dropped` significand bits cleared (x itself for a
// zero); exact, and x minus it is exact too.
inline long double clear_low(long double x, int dropped) {
  Bits b = bits(x);
  b.significand &= ~uint64_t(0) << dropped;
  return std::bit_cast<long double>(b);
}

// s + e = a + b exactly, s the rounded sum (any order of magnitudes).
struct Sum {
  long double s, e;
};
inline Sum two_sum(long double a, long double b) {
  const long double s = a + b;
  const long double bb = s - a;
  const long double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}
// The same when |a| >= |b| (or a is zero).
inline Sum fast_two_sum(long double a, long double b) {
  const long double s = a + b;
  return {s, b - (s - a)};
}
// p + e = a b exactly (Dekker's product; the factors split in halves of 32
// bits by 2^32 + 1), for products that neither overflow nor underflow.
inline Sum two_product(long double a, long double b) {
  const long double k = 4294967297.0L;
  const long double ka = k * a, kb = k * b;
  const long double ah = ka - (ka - a), al = a - ah;
  const long double bh = kb - (kb - b), bl = b - bh;
  const long double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// Operations whose only purpose is the flag they raise or the infinity or NaN
// they make at run time; the compiler sees neither operand.
inline long double invalid() { return cvn::simd::opaque((long double)__builtin_inf()) * 0.0L; }
inline long double divide_by_zero(bool negative) {
  return (negative ? -1.0L : 1.0L) / cvn::simd::opaque(0.0L);
}
// 2^-10000 (18EF:8000000000000000): raises underflow and inexact when squared,
// inexact when subtracted from a number of ordinary size.
constexpr long double kTiny = make(0x18EF, 0x8000000000000000);
constexpr long double kHuge = make(0x670F, 0x8000000000000000);  // 2^10000
inline void raise_underflow() {
  const long double t = cvn::simd::opaque(kTiny) * kTiny;
  __asm__ volatile("" : : "m"(t));
}
inline long double overflow() { return cvn::simd::opaque(kHuge) * kHuge; }

}  // namespace cvn::ext
