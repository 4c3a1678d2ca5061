// Single-precision complex division ("vcDiv"): a / b with a = (x, y) and
// b = (u, v).
//
// LA and HA widen the parts to double, where products of floats are exact:
// the numerators u x + y v and u y - x v and the squared modulus u u + v v
// each rounded once, the reciprocal of the modulus, the two products, and
// each part rounded to float.  Double precision neither overflows nor
// underflows on the way, so an element whose result has an infinite or NaN
// part comes from an overflow of the quotient or from zero, infinite or NaN
// inputs; it goes to the rare-case routine, first matching row:
//   1 finite parts, b != 0: the same, dividing the numerators by the
//     modulus; the overflow status when a part is infinite;
//   2 b = 0 and a = 0: NaN, NaN;
//   3 b = 0 and a NaN part beside a part that is not infinite: NaN, NaN;
//   4 b = 0: x s, y s with s = +Inf carrying the sign of u;
//   5 an infinite part in a, b finite: +Inf (x'u + y'v), +Inf (y'u - x'v)
//     from the box (x', y') of a (an infinite part 1, any other 0, signs
//     kept);
//   6 a finite, an infinite part in b: 0 (x u' + y v'), 0 (y u' - x v')
//     with the box of b, x and y first scaled by 2^-48 when both parts of b
//     are infinite and both of a at least 2^81;
//   7 NaN, NaN.
// Only row 1 reports.
//
// EP never tests nor reports.  Unit stride, in single precision: the
// modulus RN(RN(u u) + RN(v v)), the numerators RN(u x + RN(y v)) and
// RN(-v x + RN(y u)) with one fused operation each, both times the
// processor's estimate of the modulus' reciprocal.  Strided: numerators
// and modulus in double, the modulus rounded to float for the estimate,
// the products in double rounded to float.
//
// The compatible build has one kernel per stride form with LA and HA's
// arithmetic: its unit-stride kernel works element by element in the
// caller's rounding and flushing (x87 at 53 bits) and takes every element
// with a zero, infinite or NaN part through the rare-case routine; its
// strided kernel follows the thread's mode and reports as "vcDivI".
#include "vecmath/complexarith/complexarith.h"

namespace {

using namespace cvn::xel::complexarith;

int32_t divide_rare(const float *a, const float *b, float *out) {
  const float x = a[0], y = a[1], u = b[0], v = b[1];
  const float infinity = opaque(kInfinity<float>);
  const float nan = infinity * 0.0f;
  const bool b_zero = u == 0 && v == 0;
  const bool a_finite = is_finite(Complex<float>{x, y}), b_finite = is_finite(Complex<float>{u, v});
  Complex<float> r;
  if (a_finite && b_finite && !b_zero) {
    const double p = x, q = y, s = u, t = v;
    const double modulus = s * s + t * t;
    r = {(float)((s * p + q * t) / modulus), (float)((s * q - p * t) / modulus)};
    write(out, r);
    return has_infinity(r) ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
  }
  if (b_zero && x == 0 && y == 0) {
    r = {nan, nan};
  } else if (b_zero && ((is_nan(x) && !is_infinite(y)) || (is_nan(y) && !is_infinite(x)))) {
    r = {nan, nan};
  } else if (b_zero) {
    const float s = with_sign_of(infinity, u);
    r = {x * s, y * s};
  } else if ((is_infinite(x) || is_infinite(y)) && b_finite) {
    const float xb = box(x), yb = box(y);  // every product exact
    r = {infinity * (xb * u + yb * v), infinity * (yb * u - xb * v)};
  } else if (a_finite && (is_infinite(u) || is_infinite(v))) {
    float p = x, q = y;
    const auto field = [](float f) { return magnitude_bits(f) >> 23; };
    if (is_infinite(u) && is_infinite(v) && field(x) > 207 && field(y) > 207)
      p *= 0x1p-48f, q *= 0x1p-48f;
    const float ub = box(u), vb = box(v);
    r = {0.0f * (p * ub + q * vb), 0.0f * (q * ub - p * vb)};
  } else {
    r = {nan, nan};
  }
  write(out, r);
  return XEL_ERRSTATUS_NONE;
}

// LA and HA; `flag_zero_parts` (the compatible unit-stride kernel) sends
// every element with a zero part to the routine as well.
template <int W, int V, bool flag_zero_parts = false>
struct Widened : ComplexBase<float, W, V> {
  static constexpr const char *name = "vcDiv";
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    D re[DL::count], im[DL::count];
#pragma GCC unroll 2
    for (int k = 0; k < DL::count; ++k) {
      const D x = DL::part(a.re, k), y = DL::part(a.im, k);
      const D u = DL::part(b.re, k), v = DL::part(b.im, k);
      const D inverse = D(1.0) / mul_add(u, u, v * v);
      re[k] = inverse * mul_add(u, x, y * v);
      im[k] = inverse * mul_add(u, y, -(x * v));
    }
    const Cx<L> r = {DL::join(re), DL::join(im)};
    rare = not_finite(r.re) | not_finite(r.im);
    if constexpr (flag_zero_parts)
      rare = rare | (a.re == L(0.0f)) | (a.im == L(0.0f)) | (b.re == L(0.0f)) | (b.im == L(0.0f));
    return r;
  }
  static int32_t callout(const float *a, const float *b, float *out) {
    return divide_rare(a, b, out);
  }
};

#if CVN_XEL_AVX2
using cvn::xel::roots::rcp_estimate;

struct EstimateUnit : ComplexBase<float, 16, 16> {
  static constexpr const char *name = "vcDiv";
  static constexpr bool flags_lanes = false;
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    rare = typename L::M{};
    const L modulus = b.re * b.re + b.im * b.im;
    const L q = rcp_estimate(modulus);
    return {fma(b.re, a.re, a.im * b.im) * q, fma(-b.im, a.re, a.im * b.re) * q};
  }
  static int32_t callout(const float *, const float *, float *) { return XEL_ERRSTATUS_NONE; }
};

struct EstimateStrided : EstimateUnit {
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    rare = typename L::M{};
    D re[DL::count], im[DL::count], modulus[DL::count];
#pragma GCC unroll 2
    for (int k = 0; k < DL::count; ++k) {
      const D u = DL::part(b.re, k), v = DL::part(b.im, k);
      modulus[k] = fma(u, u, v * v);
    }
    const L q = rcp_estimate(DL::join(modulus));
#pragma GCC unroll 2
    for (int k = 0; k < DL::count; ++k) {
      const D x = DL::part(a.re, k), y = DL::part(a.im, k);
      const D u = DL::part(b.re, k), v = DL::part(b.im, k), qk = DL::part(q, k);
      re[k] = fma(u, x, y * v) * qk;
      im[k] = fma(u, y, -(x * v)) * qk;
    }
    return {DL::join(re), DL::join(im)};
  }
};

using Div = Widened<8, 16>;
#else
using Div = Widened<4, 4>;
using EstimateUnit = void;
using EstimateStrided = void;
#endif

constexpr const char *kDivI = "vcDivI";
using DivCaller = ElementByElement<Widened<4, 4, true>, Env::caller_rounding_x87_53>;
using DivStrided = Named<Widened<8, 8>, kDivI>;

}  // namespace

extern "C" int32_t cvn_xel_kernel_cDiv_LA_HA_callout(const float *a, const float *b, float *r) {
  return divide_rare(a, b, r);
}

#if CVN_XEL_AVX2
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_cDiv, _LA_HA, Div, Div, XEL_SLOT_HA)
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_cDiv, _EP, EstimateUnit, EstimateStrided, XEL_SLOT_EP)
#else
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_cDiv, _LA_HA, DivCaller, DivStrided, XEL_SLOT_HA)
#endif
