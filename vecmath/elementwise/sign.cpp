// Sign copy and next representable value ("vsCopySign", "vsNextAfter",
// "vdCopySign", "vdNextAfter"), both exact and computed on the bit patterns.
//
// CopySign: the magnitude bits of a with the sign bit of b; a pure bit
// operation (NaN payloads kept, the sign of a NaN or zero b taken,
// subnormals kept in every mode, no flag), strided two elements at a time.
//
// NextAfter steps the pattern of a by one toward b: down when the signs
// differ or, with equal signs, when a's pattern is the larger (the signed
// order of patterns of one sign is the order of magnitudes), up otherwise,
// not at all when the patterns are equal.  A lane whose a, b or stepped
// value is not a normal finite number (in double precision also a magnitude
// of 2^1022 or more) goes to the rare-case routine, which reports stepping
// off or onto zero or into the subnormal range as underflow and onto an
// infinity as overflow.
#include "vecmath/elementwise/elementwise.h"

namespace {

using namespace cvn::xel::elementwise;

template <typename T>
struct CopySign : Pairwise<T, 32, 2> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsCopySign" : "vdCopySign";
  static constexpr bool strided_by_element = true;  // pair form
  static constexpr bool flags_lanes = false;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = typename L::M{};
    const typename L::I sign = splat<L>(Layout<T>::sign);
    return as_float((as_int(a) & splat<L>(magnitude_mask<T>)) | (as_int(b) & sign));
  }
  static int32_t callout(const T *, const T *, T *) { return XEL_ERRSTATUS_NONE; }
};

// The patterns that are not those of normal numbers (double: below 2^1022):
// magnitude - offset > limit as signed integers.
template <typename T>
struct NormalRange;
template <>
struct NormalRange<float> {
  static constexpr uint32_t offset = 0x80800000;
  static constexpr int32_t limit = (int32_t)0xFEFFFFFF;
};
template <>
struct NormalRange<double> {
  static constexpr uint64_t offset = 0x8010000000000000;  // high word 0x80100000
  static constexpr int64_t limit = (int64_t)0xFFBFFFFFFFFFFFFF;
};

template <class L>
[[gnu::always_inline]] inline typename L::M outside_normal(typename L::I b) {
  using R = NormalRange<typename L::elem>;
  using I = typename L::I;
  return (b & splat<L>(magnitude_mask<typename L::elem>)) - splat<L>(R::offset) > I(R::limit);
}

template <typename T>
int32_t next_after_rare(const T *pa, const T *pb, T *r) {
  using U = Bits<T>;
  const T a = *pa, b = *pb;
  if (is_nan(a) || is_nan(b)) {
    *r = first_nan(a, b);
    return XEL_ERRSTATUS_NONE;
  }
  if (a == b) {  // +0 and -0 alike; under flushing a subnormal and a zero too
    *r = b;
    return XEL_ERRSTATUS_NONE;
  }
  const U ua = bits_of(a), ub = bits_of(b);
  U c;
  if (is_zero(a)) {
    c = (ub & Layout<T>::sign) | 1;
  } else {
    const bool down = ((ua ^ ub) & Layout<T>::sign) != 0 ||
                      (ua & magnitude_mask<T>) > (ub & magnitude_mask<T>);
    c = down ? ua - 1 : ua + 1;
  }
  *r = of_bits<T>(c);
  const U m = c & magnitude_mask<T>;
  if (m >= Layout<T>::exponent) {
    const T huge = opaque(sizeof(T) == 4 ? T(0x1p100) : T(0x1p1000));
    (void)opaque(huge * huge);  // overflow and inexact
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (m < (Layout<T>::exponent & (U(0) - Layout<T>::exponent))) {  // below the smallest normal
    const T tiny = opaque(sizeof(T) == 4 ? T(0x1p-100) : T(0x1p-1000));
    (void)opaque(tiny * tiny);  // underflow and inexact
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  return XEL_ERRSTATUS_NONE;
}

template <typename T, int W>
struct NextAfter : Pairwise<T, W, 8> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsNextAfter" : "vdNextAfter";
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    const I ia = as_int(a), ib = as_int(b);
    const auto down = ((ia ^ ib) < I(0)) | (ia > ib);
    const I step = select(ia == ib, I(0), select(down, I(-1), I(1)));
    const I c = ia + step;
    rare = outside_normal<L>(ia) | outside_normal<L>(ib) | outside_normal<L>(c);
    return as_float(c);
  }
  static int32_t callout(const T *a, const T *b, T *r) { return next_after_rare(a, b, r); }
};

using SNextAfter = NextAfter<float, 32>;
using DNextAfter = NextAfter<double, 8>;

}  // namespace

extern "C" int32_t cvn_xel_kernel_sNextAfter_callout(const float *a, const float *b, float *r) {
  return next_after_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dNextAfter_callout(const double *a, const double *b, double *r) {
  return next_after_rare(a, b, r);
}

CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sCopySign, CopySign<float>, CopySign<float>)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dCopySign, CopySign<double>, CopySign<double>)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sNextAfter, SNextAfter, SNextAfter)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dNextAfter, DNextAfter, DNextAfter)
