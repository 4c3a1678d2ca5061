// What the power kernels share: the Pow and Powr kernels of one accuracy
// run one vector path (its policy) and differ only in the rare-case routine
// and the name they report.  Every pair on which pow and powr can differ is
// a flagged lane of every path.
#pragma once

#include "vecmath/divpow/pow_rare.h"
#include "vecmath/kernel_frame.h"

namespace cvn::xel::divpow {

template <typename T>
struct PowBase : Defaults<T> {
  static constexpr int arguments = 2;
};

template <class Path, bool powr>
struct Power : Path {
  using T = typename Path::T;
  static constexpr const char *name = sizeof(T) == 4 ? (powr ? "vsPowr" : "vsPow")
                                                     : (powr ? "vdPowr" : "vdPow");
  static int32_t callout(const T *a, const T *b, T *r) {
    if constexpr (sizeof(T) == 4)
      return powr ? spowr_rare(a, b, r) : spow_rare(a, b, r);
    else
      return powr ? dpowr_rare(a, b, r) : dpow_rare(a, b, r);
  }
};

// The lanes in `rare` computed on a = b = 1, so that their vector
// arithmetic, whose results the rare-case routine replaces, raises nothing.
template <class L>
[[gnu::always_inline]] inline void hold_at_one(typename L::M rare, L &a, L &b) {
  const L one(typename L::elem(1));
  a = select(rare, one, a);
  b = select(rare, one, b);
}

}  // namespace cvn::xel::divpow

// The Pow and Powr kernels of every slot from the vector paths of the
// slots: PathLA, PathHA and PathEP in the AVX2 build, PathCompat in the
// compatible one.
#if CVN_XEL_AVX2
#define CVN_POW_KERNELS(t)                                                            \
  namespace {                                                                         \
  using t##PowLA = cvn::xel::divpow::Power<PathLA, false>;                            \
  using t##PowHA = cvn::xel::divpow::Power<PathHA, false>;                            \
  using t##PowEP = cvn::xel::divpow::Power<PathEP, false>;                            \
  using t##PowrLA = cvn::xel::divpow::Power<PathLA, true>;                            \
  using t##PowrHA = cvn::xel::divpow::Power<PathHA, true>;                            \
  using t##PowrEP = cvn::xel::divpow::Power<PathEP, true>;                            \
  }                                                                                   \
  CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_##t##Pow, t##PowLA, t##PowHA, t##PowEP, ) \
  CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_##t##Powr, t##PowrLA, t##PowrHA, t##PowrEP, )
#else
#define CVN_POW_KERNELS(t)                                                           \
  namespace {                                                                        \
  using t##PowCompat = cvn::xel::divpow::Power<PathCompat, false>;                   \
  using t##PowrCompat = cvn::xel::divpow::Power<PathCompat, true>;                   \
  }                                                                                  \
  CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_##t##Pow, , , , t##PowCompat)           \
  CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_##t##Powr, , , , t##PowrCompat)
#endif
