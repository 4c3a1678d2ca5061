// Radix sorts: one counting pass fused with the key mapping, then one
// scatter pass per digit.  Counters are 32-bit and live in the frame, so a
// sort allocates nothing and threads may sort different arrays at once.
#include "stats/order/radix.h"

#include <cstring>

#include "stats/order/memory.h"

namespace {

// A key orders like the value: sign clear, flip the sign bit; sign set,
// flip every bit.
template <class U>
inline U to_key(U bits) {
  constexpr U sign = U(1) << (sizeof(U) * 8 - 1);
  return (bits & sign) ? ~bits : (bits | sign);
}
template <class U>
inline U from_key(U key) {
  constexpr U sign = U(1) << (sizeof(U) * 8 - 1);
  return (key & sign) ? (key & ~sign) : ~key;
}

// Digit d of a key: widths 11, 11, 10 per 32-bit half.
constexpr int kShift[6] = {0, 11, 22, 32, 43, 54};
constexpr int kWidth[6] = {11, 11, 10, 11, 11, 10};
constexpr int kOffset[6] = {0, 2048, 4096, 5120, 7168, 9216};  // within the counters

template <class U>
inline uint32_t digit(U key, int d) {
  return (uint32_t)(key >> kShift[d]) & ((1u << kWidth[d]) - 1);
}

template <class U, int Digits, int Counters>
int32_t radix_sort(U *data, U *work, int32_t n) {
  if (!data || !work) return -8;
  if (n < 1) return -6;
  uint32_t counts[Counters];
  cvn_ZeroInt32(reinterpret_cast<int32_t *>(counts), Counters);
  for (int32_t i = 0; i < n; ++i) {
    const U k = to_key(data[i]);
    data[i] = k;
    for (int d = 0; d < Digits; ++d) ++counts[kOffset[d] + digit(k, d)];
  }
  for (int d = 0; d < Digits; ++d) {
    uint32_t *c = counts + kOffset[d];
    uint32_t start = 0;
    for (int b = 0; b < (1 << kWidth[d]); ++b) {
      const uint32_t here = c[b];
      c[b] = start;
      start += here;
    }
  }
  U *from = data, *to = work;
  for (int d = 0; d < Digits; ++d) {
    uint32_t *c = counts + kOffset[d];
    if (d + 1 < Digits) {
      for (int32_t i = 0; i < n; ++i) to[c[digit(from[i], d)]++] = from[i];
    } else {
      for (int32_t i = 0; i < n; ++i) to[c[digit(from[i], d)]++] = from_key(from[i]);
    }
    U *t = from;
    from = to;
    to = t;
  }
  return 0;
}

}  // namespace

extern "C" int32_t __qstsRadixSort(float *data, float *work, int32_t n) {
  // Three digits: the result lands in work and is copied back.
  const int32_t st = radix_sort<uint32_t, 3, 6144>(reinterpret_cast<uint32_t *>(data),
                                                   reinterpret_cast<uint32_t *>(work), n);
  if (st != 0) return st;
  cvn_CopyInt32(reinterpret_cast<const int32_t *>(work), reinterpret_cast<int32_t *>(data), n);
  return 0;
}

extern "C" int32_t __qstdRadixSort(double *data, double *work, int32_t n) {
  // Six digits: after an even number of passes the result is in data.
  return radix_sort<uint64_t, 6, 10240>(reinterpret_cast<uint64_t *>(data),
                                        reinterpret_cast<uint64_t *>(work), n);
}
