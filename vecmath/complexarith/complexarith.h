// What the complex arithmetic kernels share: the settings of a complex
// policy and classes of complex elements for the rare-case routines (exact
// sums and products of lanes: vecmath/exact.h).
#pragma once

// GCC 12's straight-line vectorizer pairs the real and imaginary parts of
// scalar complex arithmetic into add-subtract instructions and then fuses a
// product into them (vfmaddsub), whatever -ffp-contract says: an error term
// computed as RN(x u) - RN(y v) comes out as one fused operation, and the
// compensated sums lose their exactness.  The complex kernels are compiled
// without it.
#pragma GCC optimize("no-tree-slp-vectorize")

#include <cstdint>

#include "vecmath/elementwise/elementwise.h"
#include "vecmath/exact.h"
#include "vecmath/kernel_frame.h"

namespace cvn::xel::complexarith {

using namespace cvn::xel::elementwise;
using xel::Cx;
using xel::Exact, xel::two_sum, xel::split27, xel::two_product, xel::fused;

// A complex function of two arguments, `W` elements a unit-stride pass and
// `V` a strided one.
template <typename T, int W, int V>
struct ComplexBase : Defaults<T> {
  static constexpr int arguments = 2;
  static constexpr bool complex = true;
  static constexpr int unit_block = W;
  static constexpr int strided_block = V;
};

// The compatible build's unit-stride kernels that work element by element:
// one element a pass on the one-lane type.
template <class F, Env E>
struct ElementByElement : F {
  static constexpr Env env = E;
  using V = typename simd::lanes_of<typename F::T>::one;
  static constexpr int unit_block = 1;
};

// A policy under another public name (the compatible build's strided
// kernels report as "vcMulI" and the like).
template <class F, const char *const &N>
struct Named : F {
  static constexpr const char *name = N;
};

#if CVN_XEL_AVX2
// The AVX2 build's EP multiply of either precision: p = RN(y v), q = RN(x v),
// real = RN(x u - p) and imag = RN(y u + q), each with one fused operation
// (v negated for the conjugate).  An element goes to `rare_routine` unless
// |real| > RN(s |p|) and |imag| > RN(s |q|), s = 2^-10 for floats and 2^-20
// for doubles: where a part cancelled by more than about that many bits, is
// zero, or meets an infinite product or a NaN.  Its one-element steps
// compare signalling.
template <typename T, bool conjugated, const char *const &N, int32_t (*rare_routine)(const T *, const T *, T *)>
struct FusedMultiply : ComplexBase<T, 8, 8> {
  static constexpr const char *name = N;
  template <class L, bool signalling>
  static Cx<L> evaluate(Cx<L> a, Cx<L> b, typename L::M &rare) {
    const L v = conjugated ? -b.im : b.im;
    const L p = a.im * v, q = a.re * v;
    const Cx<L> r = {fma(a.re, b.re, -p), fma(a.im, b.re, q)};
    const typename L::I mag = splat<L>(magnitude_mask<T>);
    const auto abs = [mag](L x) { return as_float(as_int(x) & mag); };
    const L scale(sizeof(T) == 4 ? T(0x1p-10) : T(0x1p-20));
    if constexpr (signalling)
      rare = ~(gt_signalling(abs(r.re), scale * abs(p)) & gt_signalling(abs(r.im), scale * abs(q)));
    else
      rare = ~((abs(r.re) > scale * abs(p)) & (abs(r.im) > scale * abs(q)));
    return r;
  }
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    return evaluate<L, false>(a, b, rare);
  }
  template <class L>
  static Cx<L> compute_strided_tail(Cx<L> a, Cx<L> b, typename L::M &rare) {
    return evaluate<L, true>(a, b, rare);
  }
  static int32_t callout(const T *a, const T *b, T *out) { return rare_routine(a, b, out); }
};
#endif

// ---------------------------------------------------------------------------
// Elements in the rare-case routines: z = (re, im)
// ---------------------------------------------------------------------------

template <typename T>
struct Complex {
  T re, im;
};
template <typename T>
inline Complex<T> read(const T *p) {
  return {p[0], p[1]};
}
template <typename T>
inline void write(T *p, Complex<T> z) {
  p[0] = z.re, p[1] = z.im;
}
template <typename T>
inline Complex<T> conjugate(Complex<T> z) {
  return {z.re, -z.im};
}
template <typename T>
inline bool is_zero(Complex<T> z) {
  return z.re == T(0) && z.im == T(0);
}
template <typename T>
inline bool has_infinity(Complex<T> z) {
  return is_infinite(z.re) || is_infinite(z.im);
}
template <typename T>
inline bool has_nan(Complex<T> z) {
  return is_nan(z.re) || is_nan(z.im);
}
template <typename T>
inline bool is_finite(Complex<T> z) {
  return !has_infinity(z) && !has_nan(z);
}
// The box of an element: each infinite part 1, every other part (finite or
// NaN) 0, each with its own sign.
template <typename T>
inline T box(T x) {
  return with_sign_of(is_infinite(x) ? T(1) : T(0), x);
}
template <typename T>
inline Complex<T> box(Complex<T> z) {
  return {box(z.re), box(z.im)};
}
template <typename T>
constexpr T kInfinity = __builtin_inf();

// ---------------------------------------------------------------------------
// Double precision beyond its range: significands and exponents
// ---------------------------------------------------------------------------

// x = m 2^e with m in [1, 2) carrying the sign of x; x finite and non-zero,
// a subnormal x scaled by 2^53 first.
struct Scaled {
  double m;
  int e;
};
Scaled scaled(double x);

// 2^k for -1022 <= k <= 1023, exactly.
inline double power_of_two(int k) { return of_bits<double>(uint64_t(k + 1023) << 52); }

// (hi + lo) 2^e rounded once to the nearest double, ties to even, for
// hi non-zero and |lo| small beside it (hi + lo accurate to about 2^-100):
// an infinity of the sign from 2^1024 up (with the overflow flag), a
// subnormal or zero below 2^-1022 (flushed under flush-to-zero).
double round_scaled(double hi, double lo, int e);

}  // namespace cvn::xel::complexarith
