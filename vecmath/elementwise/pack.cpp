// Pack and unpack ("vsPackI" ... "vzUnpackV"): elements gathered into a
// contiguous vector by increment, mask or index vector, or scattered from
// one.  Elements move as bit patterns; nothing is computed, the
// floating-point environment and the thread's mode are left alone, nothing
// is reported.
//
// The fifth argument w gives the width of the count, the increment, the
// mask entries and the indices: 32 bits when it is 1 (what the exported
// entry points pass), 64 bits otherwise.  A count of 0 or less moves
// nothing.  Offsets are formed in 64 bits, so negative increments and
// indices address elements before the base.  Elements are visited in
// increasing order, so where two writes meet the later one stays.  The
// double-precision PackM and UnpackM kernels serve the single-precision
// complex tables too (elements of 8 bytes).
#include <cstdint>

namespace {

// An element as its bits.
template <int bytes>
struct Element;
template <>
struct Element<4> {
  uint32_t v;
};
template <>
struct Element<8> {
  uint64_t v;
};
template <>
struct Element<16> {
  uint64_t v[2];
};

// The count and the integers of a call, of width 32 when w is 1.
template <typename N>
struct Width {
  static int64_t count(int64_t n) { return (N)n; }
  static int64_t integer(int64_t x) { return (N)x; }
};

template <int B, typename N>
void pack_i(int64_t n, const void *a, int64_t inc, void *y) {
  using E = Element<B>;
  const E *x = static_cast<const E *>(a);
  E *out = static_cast<E *>(y);
  const int64_t count = Width<N>::count(n), step = Width<N>::integer(inc);
  for (int64_t k = 0; k < count; ++k) out[k] = x[k * step];
}
template <int B, typename N>
void pack_m(int64_t n, const void *a, const void *mask, void *y) {
  using E = Element<B>;
  const E *x = static_cast<const E *>(a);
  const N *m = static_cast<const N *>(mask);
  E *out = static_cast<E *>(y);
  const int64_t count = Width<N>::count(n);
  int64_t k = 0;
  for (int64_t j = 0; j < count; ++j)
    if (m[j] != 0) out[k++] = x[j];
}
template <int B, typename N>
void pack_v(int64_t n, const void *a, const void *index, void *y) {
  using E = Element<B>;
  const E *x = static_cast<const E *>(a);
  const N *ia = static_cast<const N *>(index);
  E *out = static_cast<E *>(y);
  const int64_t count = Width<N>::count(n);
  for (int64_t k = 0; k < count; ++k) out[k] = x[(int64_t)ia[k]];
}
template <int B, typename N>
void unpack_i(int64_t n, const void *a, void *y, int64_t inc) {
  using E = Element<B>;
  const E *x = static_cast<const E *>(a);
  E *out = static_cast<E *>(y);
  const int64_t count = Width<N>::count(n), step = Width<N>::integer(inc);
  for (int64_t k = 0; k < count; ++k) out[k * step] = x[k];
}
template <int B, typename N>
void unpack_m(int64_t n, const void *a, void *y, const void *mask) {
  using E = Element<B>;
  const E *x = static_cast<const E *>(a);
  const N *m = static_cast<const N *>(mask);
  E *out = static_cast<E *>(y);
  const int64_t count = Width<N>::count(n);
  int64_t k = 0;
  for (int64_t j = 0; j < count; ++j)
    if (m[j] != 0) out[j] = x[k++];
}
template <int B, typename N>
void unpack_v(int64_t n, const void *a, void *y, const void *index) {
  using E = Element<B>;
  const E *x = static_cast<const E *>(a);
  const N *iy = static_cast<const N *>(index);
  E *out = static_cast<E *>(y);
  const int64_t count = Width<N>::count(n);
  for (int64_t k = 0; k < count; ++k) out[(int64_t)iy[k]] = x[k];
}

}  // namespace

// One kernel of each function and element size: the integers of width 32
// under w = 1, of width 64 otherwise.
#define CVN_PACK_KERNELS(t, B)                                                                     \
  extern "C" void cvn_xel_kernel_##t##PackI(int64_t n, const void *a, int64_t inc, void *y,       \
                                            int w) {                                             \
    if (w == 1)                                                                                  \
      pack_i<B, int32_t>(n, a, inc, y);                                                          \
    else                                                                                         \
      pack_i<B, int64_t>(n, a, inc, y);                                                          \
  }                                                                                              \
  extern "C" void cvn_xel_kernel_##t##PackV(int64_t n, const void *a, const void *ia, void *y,    \
                                            int w) {                                             \
    if (w == 1)                                                                                  \
      pack_v<B, int32_t>(n, a, ia, y);                                                           \
    else                                                                                         \
      pack_v<B, int64_t>(n, a, ia, y);                                                           \
  }                                                                                              \
  extern "C" void cvn_xel_kernel_##t##UnpackI(int64_t n, const void *a, void *y, int64_t inc,     \
                                              int w) {                                           \
    if (w == 1)                                                                                  \
      unpack_i<B, int32_t>(n, a, y, inc);                                                        \
    else                                                                                         \
      unpack_i<B, int64_t>(n, a, y, inc);                                                        \
  }                                                                                              \
  extern "C" void cvn_xel_kernel_##t##UnpackV(int64_t n, const void *a, void *y, const void *iy,  \
                                              int w) {                                           \
    if (w == 1)                                                                                  \
      unpack_v<B, int32_t>(n, a, y, iy);                                                         \
    else                                                                                         \
      unpack_v<B, int64_t>(n, a, y, iy);                                                         \
  }
#define CVN_MASK_KERNELS(t, B)                                                                    \
  extern "C" void cvn_xel_kernel_##t##PackM(int64_t n, const void *a, const void *mask, void *y, \
                                            int w) {                                            \
    if (w == 1)                                                                                 \
      pack_m<B, int32_t>(n, a, mask, y);                                                        \
    else                                                                                        \
      pack_m<B, int64_t>(n, a, mask, y);                                                        \
  }                                                                                             \
  extern "C" void cvn_xel_kernel_##t##UnpackM(int64_t n, const void *a, void *y,                 \
                                              const void *mask, int w) {                        \
    if (w == 1)                                                                                 \
      unpack_m<B, int32_t>(n, a, y, mask);                                                      \
    else                                                                                        \
      unpack_m<B, int64_t>(n, a, y, mask);                                                      \
  }

CVN_PACK_KERNELS(s, 4)
CVN_PACK_KERNELS(d, 8)
CVN_PACK_KERNELS(c, 8)
CVN_PACK_KERNELS(z, 16)
CVN_MASK_KERNELS(s, 4)
CVN_MASK_KERNELS(d, 8)
CVN_MASK_KERNELS(z, 16)
