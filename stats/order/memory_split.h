// The element copy over any pair of byte copies, so that its splitting can
// be watched without gigabytes of memory.
#pragma once

#include <cstdint>

namespace cvn::stats {

using SmallCopy = void *(*)(const void *src, void *dst, int32_t len);
using LargeCopy = void (*)(const void *src, void *dst, int32_t len);

// Copies n 32-bit elements: pieces of 0x1FFFFFF8 elements (0x7FFFFFE0 bytes)
// while more than 0x1FFFFFFF remain, so no byte count leaves the signed
// 32-bit range; the rest through the small copy below 32768 bytes.
inline int32_t copy_int32_split(const int32_t *src, int32_t *dst, int32_t n, SmallCopy small,
                                LargeCopy large) {
  if (!src || !dst) return -8;
  if (n < 1) return -6;
  int64_t left = n;
  while (left > 0x1FFFFFFF) {
    large(src, dst, 0x7FFFFFE0);
    src += 0x1FFFFFF8;
    dst += 0x1FFFFFF8;
    left -= 0x1FFFFFF8;
  }
  const int32_t bytes = (int32_t)(4 * left);
  if (bytes < 0x8000)
    small(src, dst, bytes);
  else
    large(src, dst, bytes);
  return 0;
}

}  // namespace cvn::stats
