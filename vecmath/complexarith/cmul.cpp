// Single-precision complex multiply and multiply by the conjugate ("vcMul",
// "vcMulByConj"): z w with z = a[k] = (x, y) and w = b[k] = (u, v), or
// w = conj(b[k]); (x u - y v, y u + x v).
//
// LA and HA widen the parts to double, where the products of floats are
// exact, so each result part is the exact value rounded once to double and
// then to float; a result part that is infinite or NaN sends the element to
// the rare-case routine, which reports an overflow from finite parts.
//
// EP stays in single precision: p = RN(y v), q = RN(x v), real =
// RN(x u - p) and imag = RN(y u + q), each with one fused operation; an
// element goes to the rare-case routine (which gives it the widened result,
// without a status) unless |real| > RN(2^-10 |p|) and |imag| > RN(2^-10 |q|):
// where a part cancelled by more than about ten bits, is zero, or meets an
// infinite product or a NaN.  Its one-element steps compare signalling.
//
// Infinite and NaN parts follow fixed rules: an operand with an infinity
// times a non-zero operand with an infinity or finite parts is formed from
// the boxes (an infinite part 1, any other part 0, signs kept) as
// +Inf (x'u' - y'v') and +Inf (y'u' + x'v'), a zero bracket giving NaN;
// every other element with an infinite or NaN part is NaN in both parts.
//
// The compatible build has one kernel per stride form (the LA/HA kernel):
// its unit-stride kernels work element by element in the caller's rounding
// and flushing with the x87 unit at 53 bits; its strided kernels follow the
// thread's mode and report as "vcMulI" and "vcMulByConjI".
#include "vecmath/complexarith/complexarith.h"

namespace {

using namespace cvn::xel::complexarith;

// The widened result: each part rounded once to double, then to float.
inline Complex<float> widened(Complex<float> z, Complex<float> w) {
  const double x = z.re, y = z.im, u = w.re, v = w.im;
  return {(float)(x * u - y * v), (float)(y * u + x * v)};
}

// Infinite and NaN parts, for z and w not both finite.  The brackets are
// exact products of a box part and a value, rounded once when added.
template <typename T>
Complex<T> multiply_special(Complex<T> z, Complex<T> w) {
  bool boxed = false;
  if (!is_zero(z) && !is_zero(w)) {
    if (has_infinity(z) && (has_infinity(w) || is_finite(w))) {
      z = box(z);
      if (has_infinity(w)) w = box(w);
      boxed = true;
    } else if (has_infinity(w) && is_finite(z)) {
      w = box(w);
      boxed = true;
    }
  }
  const T infinity = opaque(kInfinity<T>);
  if (!boxed) return {infinity * T(0), infinity * T(0)};  // invalid, the default NaN
  return {infinity * (z.re * w.re - z.im * w.im), infinity * (z.im * w.re + z.re * w.im)};
}

// The rare-case routine: finite parts by the widened evaluation, an
// overflow reported unless `quiet` (EP); the others by the rules above.
template <bool conjugated, bool quiet>
int32_t multiply_rare(const float *a, const float *b, float *out) {
  const Complex<float> z = read(a);
  const Complex<float> w = conjugated ? conjugate(read(b)) : read(b);
  if (is_finite(z) && is_finite(w)) {
    const Complex<float> r = widened(z, w);
    write(out, r);
    return !quiet && has_infinity(r) ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
  }
  write(out, multiply_special(z, w));
  return XEL_ERRSTATUS_NONE;
}

template <bool conjugated>
constexpr const char *kName = conjugated ? "vcMulByConj" : "vcMul";

template <bool conjugated, int W, int V>
struct Widened : ComplexBase<float, W, V> {
  static constexpr const char *name = kName<conjugated>;
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    D re[DL::count], im[DL::count];
#pragma GCC unroll 2
    for (int k = 0; k < DL::count; ++k) {
      const D x = DL::part(a.re, k), y = DL::part(a.im, k), u = DL::part(b.re, k);
      const D v = conjugated ? -DL::part(b.im, k) : DL::part(b.im, k);
      re[k] = mul_add(x, u, -(y * v));  // the products of floats are exact
      im[k] = mul_add(y, u, x * v);
    }
    const Cx<L> r = {DL::join(re), DL::join(im)};
    rare = not_finite(r.re) | not_finite(r.im);
    return r;
  }
  static int32_t callout(const float *a, const float *b, float *out) {
    return multiply_rare<conjugated, false>(a, b, out);
  }
};


using Mul = Widened<false, 8, 16>;
using MulByConj = Widened<true, 8, 16>;
#if CVN_XEL_AVX2
template <bool conjugated>
using Fused = FusedMultiply<float, conjugated, kName<conjugated>, multiply_rare<conjugated, true>>;
using MulEP = Fused<false>;
using MulByConjEP = Fused<true>;
#else
using MulEP = void;
using MulByConjEP = void;
#endif

constexpr const char *kMulI = "vcMulI";
constexpr const char *kMulByConjI = "vcMulByConjI";
using MulCaller = ElementByElement<Widened<false, 4, 4>, Env::caller_rounding_x87_53>;
using MulByConjCaller = ElementByElement<Widened<true, 4, 4>, Env::caller_rounding_x87_53>;
using MulStrided = Named<Widened<false, 4, 4>, kMulI>;
using MulByConjStrided = Named<Widened<true, 4, 4>, kMulByConjI>;

}  // namespace

extern "C" {
int32_t cvn_xel_kernel_cMul_LA_HA_callout(const float *a, const float *b, float *r) {
  return multiply_rare<false, false>(a, b, r);
}
int32_t cvn_xel_kernel_cMul_EP_callout(const float *a, const float *b, float *r) {
  return multiply_rare<false, true>(a, b, r);
}
int32_t cvn_xel_kernel_cMulByConj_LA_callout(const float *a, const float *b, float *r) {
  return multiply_rare<true, false>(a, b, r);
}
int32_t cvn_xel_kernel_cMulByConj_HA_callout(const float *a, const float *b, float *r) {
  return multiply_rare<true, false>(a, b, r);
}
int32_t cvn_xel_kernel_cMulByConj_EP_callout(const float *a, const float *b, float *r) {
  return multiply_rare<true, true>(a, b, r);
}
}

CVN_XEL_KERNELS_LAHA_EP_OF2(TWO, cvn_xel_kernel_cMul, Mul, MulEP, MulCaller, MulStrided)
CVN_XEL_SLOT_KERNELS_OF2(TWO, cvn_xel_kernel_cMulByConj, MulByConj, MulByConj, MulByConjEP,
                         MulByConjCaller, MulByConjStrided)
