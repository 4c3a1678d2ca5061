// The x87 unit for the scalar routines of the gamma and Bessel functions: extended
// values (GCC's long double, the 80-bit format in a 16-byte slot) read from
// tables by bit pattern, the rounding field of the control word, and the
// scope that runs a routine at 64-bit precision.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vecmath/kernel_frame.h"

namespace cvn::xel::special {

using ext = long double;

// A table of extended values, two 64-bit words per value: the significand
// (with its explicit integer bit), then the sign and exponent in the low 16
// bits of the second word.
// A table's words are only 8-byte aligned where they sit in a record, so each
// value is copied out rather than read in place as a long double.
class Extendeds {
 public:
  explicit Extendeds(const uint64_t *slots) : slots_(slots) {}
  ext operator[](size_t i) const {
    ext v;
    std::memcpy(&v, slots_ + 2 * i, sizeof v);
    return v;
  }

 private:
  const uint64_t *slots_;
};
inline Extendeds extendeds(const uint64_t *slots) { return Extendeds(slots); }

// The x87 rounding-control field (bits 10-11): 0 to nearest, 1 toward -Inf,
// 2 toward +Inf, 3 toward zero.
inline int x87_rounding() { return (read_x87_control() >> 10) & 3; }

// Runs the enclosing scope with the x87 precision-control field at 64 bits;
// the caller's control word is loaded again when the scope ends, on every
// return path.  A caller already at 64 bits sees no load at all.
class Extended64 {
 public:
  Extended64() : saved_(read_x87_control()), changed_((saved_ & 0x300) != 0x300) {
    if (changed_) write_x87_control(saved_ | 0x300);
  }
  ~Extended64() {
    if (changed_) write_x87_control(saved_);
  }
  Extended64(const Extended64 &) = delete;
  Extended64 &operator=(const Extended64 &) = delete;

 private:
  uint16_t saved_;
  bool changed_;
};

// The bit pattern of an extended value: significand, sign and exponent.
struct ExtBits {
  uint64_t significand;
  uint16_t sign_exponent;
};
inline ExtBits ext_bits(ext x) {
  struct {
    uint64_t m;
    uint16_t se;
    uint16_t pad[3];
  } b;
  static_assert(sizeof(b) == sizeof(ext));
  __builtin_memcpy(&b, &x, 10);
  return {b.m, b.se};
}
inline ext ext_from(uint64_t significand, uint16_t sign_exponent) {
  ext x = 0;
  __builtin_memcpy(&x, &significand, 8);
  __builtin_memcpy(reinterpret_cast<char *>(&x) + 8, &sign_exponent, 2);
  return x;
}

// Keeps an extended value out of the compiler's sight (see simd::opaque):
// the operations that must happen at run time, under the caller's precision
// and rounding fields, are not folded at compile time.
inline ext opaque(ext x) {
  __asm__("" : "+m"(x));
  return x;
}

inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }
inline float from_bits32(uint32_t b) { return std::bit_cast<float>(b); }
inline uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
inline uint32_t bits_of(float x) { return std::bit_cast<uint32_t>(x); }

}  // namespace cvn::xel::special
