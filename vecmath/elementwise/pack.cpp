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

// Moves `count` elements: out[k] = x[at(k)] (a pack), or out[at(k)] = x[k]
// (an unpack).
template <int B, bool unpack, class At>
void move(int64_t count, const void *a, void *y, At at) {
  using E = Element<B>;
  const E *x = static_cast<const E *>(a);
  E *out = static_cast<E *>(y);
  for (int64_t k = 0; k < count; ++k) {
    if (unpack)
      out[at(k)] = x[k];
    else
      out[k] = x[at(k)];
  }
}

// By increment, index vector or mask; N the width of the count, the
// increment and the entries (32 bits when w is 1).
template <int B, bool unpack, typename N>
void by_increment(int64_t n, const void *a, void *y, int64_t inc) {
  const int64_t step = (N)inc;
  move<B, unpack>((N)n, a, y, [step](int64_t k) { return k * step; });
}
template <int B, bool unpack, typename N>
void by_index(int64_t n, const void *a, void *y, const void *index) {
  const N *i = static_cast<const N *>(index);
  move<B, unpack>((N)n, a, y, [i](int64_t k) { return (int64_t)i[k]; });
}
template <int B, bool unpack, typename N>
void by_mask(int64_t n, const void *a, void *y, const void *mask) {
  using E = Element<B>;
  const E *x = static_cast<const E *>(a);
  const N *m = static_cast<const N *>(mask);
  E *out = static_cast<E *>(y);
  const int64_t count = (N)n;
  int64_t k = 0;
  for (int64_t j = 0; j < count; ++j) {
    if (m[j] == 0) continue;
    if (unpack)
      out[j] = x[k++];
    else
      out[k++] = x[j];
  }
}

// One kernel of each function and element size: the integers of width 32
// under w = 1, of width 64 otherwise.
template <int B, bool unpack>
void increment_kernel(int64_t n, const void *a, void *y, int64_t inc, int w) {
  w == 1 ? by_increment<B, unpack, int32_t>(n, a, y, inc) : by_increment<B, unpack, int64_t>(n, a, y, inc);
}
template <int B, bool unpack>
void index_kernel(int64_t n, const void *a, void *y, const void *index, int w) {
  w == 1 ? by_index<B, unpack, int32_t>(n, a, y, index) : by_index<B, unpack, int64_t>(n, a, y, index);
}
template <int B, bool unpack>
void mask_kernel(int64_t n, const void *a, void *y, const void *mask, int w) {
  w == 1 ? by_mask<B, unpack, int32_t>(n, a, y, mask) : by_mask<B, unpack, int64_t>(n, a, y, mask);
}

}  // namespace

#define CVN_PACK_KERNELS(t, B)                                                                        \
  extern "C" void cvn_xel_kernel_##t##PackI(int64_t n, const void *a, int64_t inc, void *y, int w) {   \
    increment_kernel<B, false>(n, a, y, inc, w);                                                     \
  }                                                                                                  \
  extern "C" void cvn_xel_kernel_##t##PackV(int64_t n, const void *a, const void *ia, void *y, int w) { \
    index_kernel<B, false>(n, a, y, ia, w);                                                          \
  }                                                                                                  \
  extern "C" void cvn_xel_kernel_##t##UnpackI(int64_t n, const void *a, void *y, int64_t inc, int w) { \
    increment_kernel<B, true>(n, a, y, inc, w);                                                      \
  }                                                                                                  \
  extern "C" void cvn_xel_kernel_##t##UnpackV(int64_t n, const void *a, void *y, const void *iy,      \
                                              int w) {                                               \
    index_kernel<B, true>(n, a, y, iy, w);                                                           \
  }
#define CVN_MASK_KERNELS(t, B)                                                                        \
  extern "C" void cvn_xel_kernel_##t##PackM(int64_t n, const void *a, const void *mask, void *y,     \
                                            int w) {                                                 \
    mask_kernel<B, false>(n, a, y, mask, w);                                                         \
  }                                                                                                  \
  extern "C" void cvn_xel_kernel_##t##UnpackM(int64_t n, const void *a, void *y, const void *mask,   \
                                              int w) {                                               \
    mask_kernel<B, true>(n, a, y, mask, w);                                                          \
  }

CVN_PACK_KERNELS(s, 4)
CVN_PACK_KERNELS(d, 8)
CVN_PACK_KERNELS(c, 8)
CVN_PACK_KERNELS(z, 16)
CVN_MASK_KERNELS(s, 4)
CVN_MASK_KERNELS(d, 8)
CVN_MASK_KERNELS(z, 16)
