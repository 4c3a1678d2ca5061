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

#if CVN_XEL_AVX2

// Lanes of floats outside the range of the processor's estimate of 1/x that
// a kernel trusts: zeros and subnormals (the pattern less 2^-126 wraps
// round), and those whose pattern less 2^-126 exceeds `limit` (large
// magnitudes, infinities, NaNs); either sign.
template <class L>
[[gnu::always_inline]] inline typename L::M outside_estimate_range(L x, uint32_t limit) {
  using I = typename L::I;
  return ((as_int(x) - I(0x00800000)) & I(0x7FFFFFFF)) > I((int32_t)limit);
}

// y0 + (1 - x y0) y0: one Newton step on the processor's estimate y0 of 1/x.
template <class L>
[[gnu::always_inline]] inline L newton_reciprocal(L x) {
  const L one = L::from_bits(0x3F800000);
  const L y0 = rcp_estimate(x);
  return fma(fnma(x, y0, one), y0, y0);
}

// An estimate y0 ~ 1/x of a double x with 2^-1021 <= |x| < 2^1022, built on
// the high word: the single-precision estimate of the float 1.f that holds
// the leading 20 fraction bits of x, with the exponent and sign of x taken
// off its own.  The lanes outside that range are flagged, and held as x = 1
// with y0 = 1, so that their arithmetic raises nothing.
template <class L>
struct ReciprocalSeed {
  L x, y0;
};
template <class L>
[[gnu::always_inline]] inline ReciprocalSeed<L> reciprocal_seed(L x, typename L::M &rare) {
  using I = typename L::I;
  // |x| - 0x8020000000000000 > 0xFFAFFFFFFFFFFFFF (signed) outside the range.
  rare = (as_int(x) & I((int64_t)0x7FFFFFFFFFFFFFFF)) - I((int64_t)0x8020000000000000) >
         I((int64_t)0xFFAFFFFFFFFFFFFF);
  const L xs = select(rare, L::from_bits(0x3FF0000000000000), x);
  const I h = srl(as_int(xs), 32);
  const I f = (sll(h, 3) & I((int64_t)0x007FFFFF)) | I((int64_t)0x3F800000);  // 1.f as a float
  const I g = rcp_estimate_low(f);
  // The high word of y0, modulo 2^32: the estimate's exponent rebased
  // (0x77F00000) less the sign and exponent of x; subtracting the sign bit
  // sets it.
  const I hy = srl(g, 3) + I((int64_t)0x77F00000) - (h & I((int64_t)0xFFF00000));
  return {xs, as_float(sll(hy, 32))};
}

#endif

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
