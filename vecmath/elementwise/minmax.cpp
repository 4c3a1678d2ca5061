// Positive difference, maximum and minimum, maximum and minimum magnitude
// ("vsFdim", "vsFmax", "vsFmin", "vsMaxMag", "vsMinMag" and the "vd"
// functions), exact but for Fdim's one rounded subtraction; nothing is ever
// reported.
//
//   Fdim(a, b)   = a - b when a > b, otherwise +0
//   Fmax(a, b)   = the processor's maximum, a first: a when a > b, else b
//   Fmin(a, b)   = the processor's minimum, a first: a when a < b, else b
//   MaxMag(a, b) = a when |a| > |b|, b when |a| < |b|, and on equal
//                  magnitudes the processor's maximum with b first
//   MinMag(a, b) = likewise with < and the minimum
//
// So equal arguments (+0 against -0 too) give b from Fmax and Fmin and a
// from MaxMag and MinMag.  A lane with an infinite or NaN argument goes to
// the rare-case routine, which returns the other argument for one NaN and
// b quieted for two (Fdim: a NaN argument, b's for two), multiplied by 1.
// The maximum and minimum run on every lane, so any NaN raises invalid;
// Fdim's comparison is quiet in the AVX2 build's passes and signalling in
// its one-element strided steps and everywhere in the compatible build.
#include "vecmath/elementwise/elementwise.h"

namespace {

using namespace cvn::xel::elementwise;

// Fdim: a NaN a, then a NaN b (which wins), each multiplied by 1.
template <typename T>
int32_t fdim_rare(const T *a, const T *b, T *r) {
  if (is_nan(*a)) *r = times_one(*a);
  if (is_nan(*b)) *r = times_one(*b);
  return XEL_ERRSTATUS_NONE;
}
// The maxima and minima: a NaN b gives a, then a NaN a gives b (which wins).
template <typename T>
int32_t choice_rare(const T *a, const T *b, T *r) {
  if (is_nan(*b)) *r = times_one(*a);
  if (is_nan(*a)) *r = times_one(*b);
  return XEL_ERRSTATUS_NONE;
}

template <class L>
[[gnu::always_inline]] inline typename L::M special_argument(L a, L b) {
  return not_finite(a) | not_finite(b);
}

// The difference where a > b; where not, both operands are zero, so that
// such lanes (infinities of one sign among them) raise nothing.
template <class L>
[[gnu::always_inline]] inline L positive_difference(L a, L b, typename L::M greater) {
  return select(greater, a, L(0)) - select(greater, b, L(0));
}

template <typename T, int W, int V>
struct Fdim : Pairwise<T, W, V> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsFdim" : "vdFdim";
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = special_argument(a, b);
    if constexpr (CVN_XEL_AVX2)
      return positive_difference(a, b, a > b);
    else
      return positive_difference(a, b, gt_signalling(a, b));
  }
  template <class L>
  static L compute_strided_tail(L a, L b, typename L::M &rare) {
    rare = special_argument(a, b);
    return positive_difference(a, b, gt_signalling(a, b));
  }
  static int32_t callout(const T *a, const T *b, T *r) { return fdim_rare(a, b, r); }
};

template <typename T, int W, int V, bool maximum>
struct Extremum : Pairwise<T, W, V> {
  static constexpr const char *name = sizeof(T) == 4 ? (maximum ? "vsFmax" : "vsFmin")
                                                     : (maximum ? "vdFmax" : "vdFmin");
  static constexpr bool strided_by_element = true;  // four or two elements a pass
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = special_argument(a, b);
    return maximum ? max(a, b) : min(a, b);
  }
  static int32_t callout(const T *a, const T *b, T *r) { return choice_rare(a, b, r); }
};

template <typename T, bool maximum>
struct Magnitude : Pairwise<T, 8, 8> {
  static constexpr const char *name = sizeof(T) == 4 ? (maximum ? "vsMaxMag" : "vsMinMag")
                                                     : (maximum ? "vdMaxMag" : "vdMinMag");
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = special_argument(a, b);
    const typename L::I mask = splat<L>(magnitude_mask<T>);
    const L ma = as_float(as_int(a) & mask), mb = as_float(as_int(b) & mask);
    // Any NaN takes the last choice, b, and raises invalid in the
    // maximum or minimum; the ordered comparisons may signal as well.
    const auto wins = maximum ? gt_signalling(ma, mb) : lt_signalling(ma, mb);
    const L tie = maximum ? max(b, a) : min(b, a);
    return select(wins, a, select(ma == mb, tie, b));
  }
  static int32_t callout(const T *a, const T *b, T *r) { return choice_rare(a, b, r); }
};

using SFdim = Fdim<float, 32, 16>;
using DFdim = Fdim<double, 16, 8>;
using SFmax = Extremum<float, 32, 4, true>;
using SFmin = Extremum<float, 32, 4, false>;
using DFmax = Extremum<double, 16, 2, true>;
using DFmin = Extremum<double, 16, 2, false>;
using SMaxMag = Magnitude<float, true>;
using SMinMag = Magnitude<float, false>;
using DMaxMag = Magnitude<double, true>;
using DMinMag = Magnitude<double, false>;

}  // namespace

#define CVN_ROUTINE(name, T, routine)                                  \
  extern "C" int32_t name(const T *a, const T *b, T *r) { return routine(a, b, r); }
CVN_ROUTINE(cvn_xel_kernel_sFdim_callout, float, fdim_rare)
CVN_ROUTINE(cvn_xel_kernel_dFdim_callout, double, fdim_rare)
CVN_ROUTINE(cvn_xel_kernel_sFmax_callout, float, choice_rare)
CVN_ROUTINE(cvn_xel_kernel_sFmin_callout, float, choice_rare)
CVN_ROUTINE(cvn_xel_kernel_dFmax_callout, double, choice_rare)
CVN_ROUTINE(cvn_xel_kernel_dFmin_callout, double, choice_rare)
CVN_ROUTINE(cvn_xel_kernel_sMaxMag_callout, float, choice_rare)
CVN_ROUTINE(cvn_xel_kernel_sMinMag_callout, float, choice_rare)
CVN_ROUTINE(cvn_xel_kernel_dMaxMag_callout, double, choice_rare)
CVN_ROUTINE(cvn_xel_kernel_dMinMag_callout, double, choice_rare)
#undef CVN_ROUTINE

CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sFdim, SFdim, SFdim)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dFdim, DFdim, DFdim)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sFmax, SFmax, SFmax)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sFmin, SFmin, SFmin)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dFmax, DFmax, DFmax)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dFmin, DFmin, DFmin)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sMaxMag, SMaxMag, SMaxMag)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sMinMag, SMinMag, SMinMag)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dMaxMag, DMaxMag, DMaxMag)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dMinMag, DMinMag, DMinMag)
