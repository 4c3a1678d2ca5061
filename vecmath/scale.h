// x 2^k rounded once, in plain arithmetic: the C library's ldexp sets errno
// where the result underflows to zero or overflows, and a kernel changes
// errno only through a report that the error mode asks for.
#pragma once

#include <bit>
#include <cstdint>

namespace cvn::xel {

// Steps of 2^1023, or of 2^-969 (2^-1022 2^53), bring k into the range of
// a normal power of two for one last product.  Below 2^-1022 that product
// is by 2^-54 or less: a first product that fell into the subnormal range
// (and was rounded) gives a result below 2^-1075, zero as the exact one.
inline double times_two_to(double x, int k) {
  if (k > 1023) {
    x *= 0x1p1023, k -= 1023;
    if (k > 1023) x *= 0x1p1023, k = k - 1023 > 1023 ? 1023 : k - 1023;
  } else if (k < -1022) {
    x *= 0x1p-969, k += 969;
    if (k < -1022) x *= 0x1p-969, k = k + 969 < -1022 ? -1022 : k + 969;
  }
  return x * std::bit_cast<double>((uint64_t)(k + 1023) << 52);
}

}  // namespace cvn::xel
