// Complex add and subtract ("vcAdd", "vcSub", "vzAdd", "vzSub"): each part
// with one IEEE addition or subtraction in the element's precision (a NaN
// of a wins over one of b).
//
// EP computes on the values as they lie in memory and tests nothing.  LA
// and HA split each pass into real and imaginary vectors and flag the
// elements with a result part that is infinite (single precision), not
// finite (vzAdd), or whose high word is that of an infinity (vzSub: an
// infinity, or a NaN whose 20 top fraction bits are zero); the rare-case
// routine computes the element again and returns the overflow status when
// a result part is infinite and no part of a or b is, which the kernel
// reports.  A NaN part does not prevent the status.
//
// The compatible build has one kernel per stride form, built like LA and HA
// with four elements a pass, so that an EP request reports overflow too.
#include "vecmath/complexarith/complexarith.h"

namespace {

using namespace cvn::xel::complexarith;

enum class Test { infinite, not_finite, infinite_high_word };

template <bool minus, class L>
[[gnu::always_inline]] inline L apply(L a, L b) {
  return nan_of_first(minus ? a - b : a + b, a);
}

template <typename T, bool minus>
int32_t add_rare(const T *pa, const T *pb, T *out) {
  const Complex<T> a = read(pa), b = read(pb);
  const auto part = [](T x, T y) {
    return is_nan(x) || is_nan(y) ? first_nan(x, y) : minus ? x - y : x + y;
  };
  const Complex<T> r = {part(a.re, b.re), part(a.im, b.im)};
  write(out, r);
  return has_infinity(r) && !has_infinity(a) && !has_infinity(b) ? XEL_ERRSTATUS_OVERFLOW
                                                                 : XEL_ERRSTATUS_NONE;
}

template <typename T, bool minus>
constexpr const char *kName = sizeof(T) == 4 ? (minus ? "vcSub" : "vcAdd")
                                             : (minus ? "vzSub" : "vzAdd");

template <typename T, bool minus, int W, int V, Test test>
struct Checked : ComplexBase<T, W, V> {
  static constexpr const char *name = kName<T, minus>;
  template <class L>
  static typename L::M flagged(L x) {
    using I = typename L::I;
    if constexpr (test == Test::infinite)
      return (as_int(x) & splat<L>(magnitude_mask<T>)) == splat<L>(Layout<T>::exponent);
    else if constexpr (test == Test::not_finite)
      return not_finite(x);
    else
      return (as_int(x) & I((int64_t)0x7FFFFFFF00000000)) == I((int64_t)0x7FF0000000000000);
  }
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    const Cx<L> r = {apply<minus>(a.re, b.re), apply<minus>(a.im, b.im)};
    rare = flagged(r.re) | flagged(r.im);
    return r;
  }
  static int32_t callout(const T *a, const T *b, T *out) { return add_rare<T, minus>(a, b, out); }
};

template <typename T, bool minus, int W>
struct Plain : ComplexBase<T, W, 2> {
  static constexpr const char *name = kName<T, minus>;
  static constexpr bool interleaved = true;
  static constexpr bool flags_lanes = false;
  static constexpr bool strided_by_element = true;  // pair form
  template <class L>
  static L compute_parts(L a, L b) {
    return apply<minus>(a, b);
  }
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    rare = typename L::M{};
    return {apply<minus>(a.re, b.re), apply<minus>(a.im, b.im)};
  }
  static int32_t callout(const T *, const T *, T *) { return XEL_ERRSTATUS_NONE; }
};

#if CVN_XEL_AVX2
using CAdd = Checked<float, false, 16, 8, Test::infinite>;
using CSub = Checked<float, true, 16, 8, Test::infinite>;
// Four elements a strided pass, as the subtraction: with eight, forming
// the pass's spaced addresses cost a call of nine elements a fifth of its
// time.
using ZAdd = Checked<double, false, 8, 4, Test::not_finite>;
using ZSub = Checked<double, true, 4, 4, Test::infinite_high_word>;
#else
using CAdd = Checked<float, false, 4, 4, Test::infinite>;
using CSub = Checked<float, true, 4, 4, Test::infinite>;
using ZAdd = Checked<double, false, 4, 4, Test::not_finite>;
using ZSub = Checked<double, true, 4, 4, Test::infinite_high_word>;
#endif
using CAddEP = Plain<float, false, 32>;
using CSubEP = Plain<float, true, 32>;
using ZAddEP = Plain<double, false, 8>;
using ZSubEP = Plain<double, true, 8>;

}  // namespace

extern "C" {
int32_t cvn_xel_kernel_cAdd_LA_HA_callout(const float *a, const float *b, float *r) {
  return add_rare<float, false>(a, b, r);
}
int32_t cvn_xel_kernel_cSub_LA_HA_callout(const float *a, const float *b, float *r) {
  return add_rare<float, true>(a, b, r);
}
int32_t cvn_xel_kernel_zAdd_LA_HA_callout(const double *a, const double *b, double *r) {
  return add_rare<double, false>(a, b, r);
}
int32_t cvn_xel_kernel_zSub_LA_HA_callout(const double *a, const double *b, double *r) {
  return add_rare<double, true>(a, b, r);
}
}

CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_cAdd, CAdd, CAdd, CAddEP, CAdd)
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_cSub, CSub, CSub, CSubEP, CSub)
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_zAdd, ZAdd, ZAdd, ZAddEP, ZAdd)
CVN_XEL_KERNELS_LAHA_EP_OF(TWO, cvn_xel_kernel_zSub, ZSub, ZSubEP, ZSub)
