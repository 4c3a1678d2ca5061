// What the reciprocal kernels of both precisions share: the rare-case
// routine, the settings of the policies, and the compatible build's
// unit-stride kernel.
#pragma once

#include "vecmath/kernel_frame.h"
#include "vecmath/roots/lanes.h"

namespace cvn::xel::roots {

// 1 / x; a zero divisor (a subnormal under denormals-are-zero) reports.
template <typename T>
int32_t inv_rare(const T *x, T *y) {
  *y = opaque(T(1)) / *x;
  return *x == T(0) ? XEL_ERRSTATUS_DIVBYZERO : XEL_ERRSTATUS_NONE;
}

template <typename T>
struct InvBase : Defaults<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsInv" : "vdInv";
  static constexpr T fill = 1;  // exact: a partial pass raises nothing more
  static int32_t callout(const T *x, T *y) { return inv_rare(x, y); }
};

// The compatible build's unit-stride kernel: the division in the caller's
// rounding and flushing, with the x87 unit at 53 bits; only the zero
// patterns go to the routine.
template <typename HA>
struct InvCaller : HA {
  static constexpr Env env = Env::caller_rounding_x87_53;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = ~((as_int(x) & splat<L>(~Layout<typename HA::T>::sign)) > I(0));
    return L(typename HA::T(1)) / x;
  }
};

}  // namespace cvn::xel::roots

// The kernels of Inv: one per slot in the AVX2 build; in the compatible
// build the HA policy in all slots, its unit-stride kernel in the caller's
// environment.
#define CVN_INV_KERNELS(base, LA, HA, EP) \
  CVN_XEL_SLOT_KERNELS2(base, LA, HA, EP, cvn::xel::roots::InvCaller<HA>, HA)
