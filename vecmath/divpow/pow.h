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

}  // namespace cvn::xel::divpow
