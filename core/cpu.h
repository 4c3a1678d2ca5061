// Processor and OS feature tests of the host.
#pragma once

#include <cpuid.h>
#include <cstdint>

namespace cvn::core {

inline uint64_t xgetbv0() {
  uint32_t lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return ((uint64_t)hi << 32) | lo;
}

// AVX state (XMM and YMM) enabled by the OS.
inline bool os_saves_avx() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const unsigned osxsave = 1u << 27, avx = 1u << 28;
  if ((c & osxsave) == 0 || (c & avx) == 0) return false;
  return (xgetbv0() & 6) == 6;
}

inline bool cpu_has_avx2_fma() {
  unsigned a, b, c, d;
  if (!os_saves_avx()) return false;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool fma = c & (1u << 12);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool avx2 = b & (1u << 5);
  return fma && avx2;
}

inline bool cpu_has_vaes() {
  unsigned a, b, c, d;
  if (!os_saves_avx()) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return c & (1u << 9);
}

}  // namespace cvn::core
