// Rounding, fractional-part, absolute-value and square kernels, written once
// for both precisions ("vsCeil" ... "vdSqr"; srounding.cpp and drounding.cpp
// define the kernels).
//
// Every result but Sqr's is exact.  The rounding functions are one
// round-to-integral per element: the instruction in the AVX2 build, the
// SSE2 construction of lanes.h in the compatible one.  Ceil, Floor, Trunc,
// Rint, Round and Frac raise inexact exactly for finite arguments that are
// not integers, NearbyInt never; none raises anything else but invalid for a
// signalling NaN.  Only Frac has a rare-case routine, for infinities and
// NaNs, and it never reports.
//
// The dead lanes of a partial pass hold 1.0, which every function maps
// exactly, so the flags a call raises do not depend on the count.
#pragma once

#include "vecmath/kernel_frame.h"
#include "vecmath/roots/lanes.h"

namespace cvn::xel::roots {

template <typename T>
struct Exact : Defaults<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsFrac" : "vdFrac";
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 2;  // pair loop
  static constexpr bool strided_by_element = true;
  static constexpr T fill = 1;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const T *, T *) { return XEL_ERRSTATUS_NONE; }
};

// Compatible build: the unit-stride kernel of a function runs in the
// caller's rounding and flushing, without the thread's mode.
template <typename F>
struct CallerRounding : F {
  static constexpr Env env = Env::caller_rounding;
};

template <typename T, Toward D, bool quiet = false>
struct Integral : Exact<T> {
  // The compatible build's construction cannot suppress inexact itself.
  static constexpr uint32_t silent_flags = quiet && !CVN_XEL_AVX2 ? 0x20 : 0;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    return integral<D, quiet>(x);
  }
};
template <typename T>
using Ceil = Integral<T, Toward::up>;
template <typename T>
using Floor = Integral<T, Toward::down>;
template <typename T>
using Trunc = Integral<T, Toward::zero>;
// In the kernel's rounding: to nearest under the thread's mode, the caller's
// direction in the compatible unit-stride kernels.
template <typename T>
using Rint = Integral<T, Toward::current>;
template <typename T>
using NearbyInt = Integral<T, Toward::current, true>;

// Round half away from zero: trunc |x|, plus one where |x| - trunc |x| >= 1/2
// (|x| >= t + 1/2, exact below 2^p), the sign of x put back.  Larger
// magnitudes, infinities and NaNs are trunc's (a NaN quieted, its sign kept)
// and raise nothing more.
template <typename T>
struct Round : Exact<T> {
  static constexpr int strided_block = sizeof(T) == 4 ? 8 : 2;
  static constexpr bool strided_by_element = sizeof(T) == 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    using B = Layout<T>;
    rare = typename L::M{};
    const I b = as_int(x);
    const I sign = b & splat<L>(B::sign);
    const I mag = b ^ sign;
    const auto small = mag < splat<L>(B::integral);
    const I t = as_int(integral<Toward::zero>(x)) ^ sign;
    const L t_half = as_float(select(small, t, I(0))) + L::from_bits(B::half);
    const auto up = small & ~(as_int(t_half) > mag);
    // t >= 0 and the addend is +0 or 1: exact, and no -0 in any direction.
    const L r = as_float(t) + as_float(select(up, splat<L>(B::one), I(0)));
    return as_float(as_int(r) | sign);
  }
};

// Frac: x - trunc(x) with the sign of x.  Infinities and NaNs go to the
// rare-case routine; their lanes compute on +0 meanwhile.
template <typename T>
struct Frac : Exact<T> {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;  // gathered
  static constexpr bool strided_by_element = false;
  static constexpr bool flags_lanes = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    using B = Layout<T>;
    const I b = as_int(x);
    rare = all_set<L>(b, B::exponent);
    const I bs = select(rare, I(0), b);
    const L xs = as_float(bs);
    return as_float(as_int(xs - integral<Toward::zero>(xs)) | (bs & splat<L>(B::sign)));
  }
  // Called for infinities (a zero of their sign) and NaNs (quieted).
  static int32_t callout(const T *x, T *y) {
    using U = typename Layout<T>::U;
    *y = *x != *x ? *x + *x : std::bit_cast<T>(std::bit_cast<U>(*x) & Layout<T>::sign);
    return XEL_ERRSTATUS_NONE;
  }
};

// |x| + 0: a signalling NaN is quieted, and under flushing a subnormal
// magnitude becomes +0.
template <typename T>
struct Abs : Exact<T> {
  static constexpr int unit_block = sizeof(T) == 4 ? 16 : 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    return as_float(as_int(x) & splat<L>(~Layout<T>::sign)) + L(0);
  }
};
// The compatible unit-stride Abs only clears the sign bit.
template <typename T>
struct CallerRounding<Abs<T>> : Abs<T> {
  static constexpr Env env = Env::caller_rounding;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    return as_float(as_int(x) & splat<L>(~Layout<T>::sign));
  }
};

template <typename T>
struct Sqr : Exact<T> {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    return x * x;
  }
};

}  // namespace cvn::xel::roots

// The kernels of function F of precision t (s or d, element type T).  In
// the AVX2 build one kernel pair serves all slots (K1), or two pairs with
// the same code serve the HA slot (names ending in `ha`) and the others
// (ending in `other`, handing over to slot `other_slot`).  The compatible
// build has one pair, named as the AVX2 build's HA pair, whose unit-stride
// kernel keeps the caller's rounding (Frac's excepted).
#if CVN_XEL_AVX2
#define CVN_ROUNDING_K1(t, F, T) CVN_XEL_KERNELS(cvn_xel_kernel_##t##F, , F<T>, XEL_SLOT_HA)
#define CVN_ROUNDING_PAIRS(t, F, T, ha, other, other_slot)      \
  CVN_XEL_KERNELS(cvn_xel_kernel_##t##F, ha, F<T>, XEL_SLOT_HA) \
  CVN_XEL_KERNELS(cvn_xel_kernel_##t##F, other, F<T>, other_slot)
#else
#define CVN_ROUNDING_K1(t, F, T) CVN_ROUNDING_PAIRS(t, F, T, , , )
#define CVN_ROUNDING_PAIRS(t, F, T, ha, other, other_slot) \
  CVN_XEL_KERNELS2(cvn_xel_kernel_##t##F, ha, CallerRounding<F<T>>, F<T>, XEL_SLOT_HA)
#endif
// The functions whose kernels both precisions name alike.
#define CVN_ROUNDING_COMMON(t, T)                                   \
  CVN_XEL_KERNELS(cvn_xel_kernel_##t##Frac, , Frac<T>, XEL_SLOT_HA) \
  CVN_ROUNDING_K1(t, Floor, T)                                      \
  CVN_ROUNDING_K1(t, NearbyInt, T)                                  \
  CVN_ROUNDING_K1(t, Abs, T)                                        \
  CVN_ROUNDING_K1(t, Sqr, T)
