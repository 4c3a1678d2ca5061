// Integral and fractional parts ("vsModf", "vdModf"): r1 = trunc(x) and
// r2 = x - trunc(x), both with the sign of x and both exact.
//
// The truncation is the round-to-integral instruction toward zero (the SSE2
// construction in the compatible build), which raises inexact for every
// finite non-integer; the difference gets the sign bit of x OR'ed in, so
// that a zero fractional part carries it.  Infinities and NaNs go to the
// rare-case routine (their lanes compute on +0 meanwhile): (x, +-0) for an
// infinity, x + x in both results for a NaN.  Every pass stores r1 before
// r2, so with r1 and r2 the same vector the fractional parts remain.
//
// The compatible build's unit-stride kernels keep the caller's rounding and
// flushing and work on the bit patterns: a magnitude below 1 gives (+-0, x),
// one of 2^p and more (p = 23 or 52, the infinities included) (x, +-0), and
// a NaN x + x twice; no subnormal is flushed and no inexact flag raised.
#include "vecmath/elementwise/elementwise.h"

namespace {

using namespace cvn::xel::elementwise;
using cvn::xel::roots::integral;
using cvn::xel::roots::Toward;

template <typename T>
int32_t modf_rare(const T *x, T *r1, T *r2) {
  if (is_nan(*x)) {
    *r1 = *r2 = *x + *x;
  } else {
    static constexpr T zeros[2] = {T(0), -T(0)};  // by the sign bit
    *r1 = *x;
    *r2 = zeros[bits_of(*x) >> (8 * sizeof(T) - 1)];
  }
  return XEL_ERRSTATUS_NONE;
}

template <typename T, int W>
struct Modf : Defaults<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsModf" : "vdModf";
  static constexpr int results = 2;
  static constexpr int unit_block = W;
  // Floats four to a pass, doubles two, element by element.
  static constexpr int strided_block = sizeof(T) == 4 ? 4 : 2;
  static constexpr bool strided_by_element = true;
  template <class L>
  static Two<L> compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = not_finite(x);
    const I b = select(rare, I(0), as_int(x));
    const L xs = as_float(b);
    const L ip = integral<Toward::zero>(xs);
    return {{ip, as_float(as_int(xs - ip) | (b & splat<L>(Layout<T>::sign)))}};
  }
  static int32_t callout(const T *x, T *r1, T *r2) { return modf_rare(x, r1, r2); }
};

template <typename T, int W>
struct ModfCaller : Modf<T, W> {
  static constexpr Env env = Env::caller_rounding;
  static constexpr uint32_t silent_flags = 0x20;  // the construction's inexact
  static constexpr bool flags_lanes = false;
  template <class L>
  static Two<L> compute(L x, typename L::M &rare) {
    using I = typename L::I;
    using B = Layout<T>;
    rare = typename L::M{};
    const I b = as_int(x);
    const I sign = b & splat<L>(B::sign);
    const I mag = b ^ sign;
    const auto small = mag < splat<L>(B::one);
    const auto large = ~(mag < splat<L>(B::integral));
    const auto nan = mag > splat<L>(B::exponent);
    const L zero = as_float(sign);
    // Magnitudes in [1, 2^p): the integral part is that of a normal number,
    // and the difference, where not zero, exact and of the sign of x.
    const L xm = as_float(select(small | large, I(0), b));
    const L t = integral<Toward::zero>(xm);
    const L d = xm - t;
    const L xn = as_float(select(nan, b, I(0)));
    const L twice = xn + xn;
    const L r1 = select(small, zero, select(large, x, t));
    const L r2 = select(small, x, select(large | (d == L(0)), zero, d));
    return {{select(nan, twice, r1), select(nan, twice, r2)}};
  }
};

}  // namespace

extern "C" int32_t cvn_xel_kernel_sModf_callout(const float *x, float *r1, float *r2) {
  return modf_rare(x, r1, r2);
}
extern "C" int32_t cvn_xel_kernel_dModf_HA_callout(const double *x, double *r1, double *r2) {
  return modf_rare(x, r1, r2);
}
extern "C" int32_t cvn_xel_kernel_dModf_LA_EP_callout(const double *x, double *r1, double *r2) {
  return modf_rare(x, r1, r2);
}

namespace {
using SModf = Modf<float, 32>;
using DModf = Modf<double, 16>;
using SModfCaller = ModfCaller<float, 32>;
using DModfCaller = ModfCaller<double, 16>;
}  // namespace

CVN_XEL_KERNELS_K1_OF2(TWORES, cvn_xel_kernel_sModf, SModf, SModfCaller, SModf)
CVN_XEL_KERNELS_LAEP_HA_OF2(TWORES, cvn_xel_kernel_dModf, DModf, DModf, DModfCaller, DModf)
