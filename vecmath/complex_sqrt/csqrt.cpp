// Single-precision complex square root kernels:
//
//   sqrt(x + iy) = t + i |y|/(2t), t = sqrt((|x| + |z|)/2), for x >= +0,
//                  |y|/(2t) + i t                          for x <= -0,
//
// the imaginary part then given the sign bit of y.
//
// HA: in double (both squares exact), t and q = |y|/(2t) rounded once to
// float.  Flagged: y infinite or NaN, and x = y = 0 (where q is 0/0).
//
// LA/EP: in single precision, the parts scaled by 2^-2k (k half the real
// or, beyond an exponent gap of 17, the larger part's exponent) so that
// |z|^2 stays in range; t and q from one square root and one reciprocal of
// it.  Flagged: a zero, subnormal, infinite or NaN part.
//
// The rare-case routine finishes flagged elements in double with a
// square root of its own (table seed, three coupled steps and a residual
// correction), giving the results for zeros, infinities and NaNs; it never
// reports.
#include <bit>
#include <cmath>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/roots/sqrt_scalar.h"
#include "vecmath/simd.h"

CVN_XEL_CHAIN_CALLOUTS(cvn_xel_kernel_cSqrt, float)

namespace cvn::xel::complex_sqrt {
namespace {

using namespace cvn::simd;

inline uint32_t fbits(float x) { return std::bit_cast<uint32_t>(x); }
inline float ffrom(uint32_t b) { return std::bit_cast<float>(b); }

// The double square root of the rare-case routine.
double sqrt_d(double v) {
  const uint64_t b = std::bit_cast<uint64_t>(v);
  if ((b & 0x7FF0000000000000) == 0x7FF0000000000000) {
    if (b == 0xFFF0000000000000) return opaque(0.0) / 0.0;
    return v + v;
  }
  if ((b << 1) == 0) return v;
  if (b >> 63) return opaque(0.0) / 0.0;
  return cvn::xel::roots::sqrt_scalar_rounded_middle(v);
}

enum Kind { zero, finite, infinite, nan };
inline Kind kind(float v) {
  const uint32_t b = fbits(v) & 0x7FFFFFFF;
  return b == 0 ? zero : b < 0x7F800000 ? finite : b == 0x7F800000 ? infinite : nan;
}
// v with the sign bit of y.
inline float signed_as(float v, float y) {
  return ffrom((fbits(v) & 0x7FFFFFFF) | (fbits(y) & 0x80000000));
}

cvn_xel_complex8 scalar(float x, float y) {
  const Kind kx = kind(x), ky = kind(y);
  const bool negative = fbits(x) >> 31;
  if (ky == infinite) {
    const float v = opaque(y) * y;
    return {v, signed_as(v, y)};
  }
  if (ky == nan) {
    if (kx == infinite) {
      const float xx = opaque(x) * x, yy = opaque(y) * y;
      return negative ? cvn_xel_complex8{yy, xx} : cvn_xel_complex8{xx, yy};
    }
    const float xy = opaque(x) * y;
    return {x * xy, xy * y};
  }
  if (kx == nan) {
    const float xx = opaque(x) * x;
    return {xx, xx};
  }
  if (kx == infinite) {
    const float u = __builtin_inff();
    return negative ? cvn_xel_complex8{0.0f, signed_as(u, y)} : cvn_xel_complex8{u, signed_as(0, y)};
  }
  if (ky == zero) {
    const float u = (float)sqrt_d(std::bit_cast<double>(std::bit_cast<uint64_t>((double)x) &
                                                        0x7FFFFFFFFFFFFFFF));
    return negative ? cvn_xel_complex8{0.0f, signed_as(u, y)} : cvn_xel_complex8{u, signed_as(0, y)};
  }
  if (kx == zero) {
    const float s = (float)sqrt_d(0.5 * std::fabs((double)y));
    return {s, signed_as(s, y)};
  }
  const double X = x, Y = y;
  const double h = sqrt_d(mul_add(X, X, Y * Y));
  const double t = sqrt_d(0.5 * (h + std::fabs(X)));
  const double q = (0.5 * std::fabs(Y)) / t;
  const float tf = (float)t, qf = (float)q;
  return negative ? cvn_xel_complex8{qf, signed_as(tf, y)} : cvn_xel_complex8{tf, signed_as(qf, y)};
}

int32_t callout(const float in[2], float out[2]) {
  // Signalling NaNs quieted, and subnormals flushed in the flushing mode.
  const float one = opaque(1.0f);
  const cvn_xel_complex8 r = scalar(in[0] * one, in[1] * one);
  out[0] = r.real, out[1] = r.imag;
  return XEL_ERRSTATUS_NONE;
}

// (t, q) or (q, t) by the sign bit of x, the imaginary part given the sign
// bit of y.
template <class L>
[[gnu::always_inline]] inline Cx<L> arrange(Cx<L> z, L t, L q) {
  const typename L::I sign(static_cast<int32_t>(0x80000000u));
  const typename L::I x_sign = sra(as_int(z.re), 31);  // all ones for a set sign bit
  const typename L::I x_clear = x_sign ^ typename L::I(-1);
  const L re = as_float((as_int(q) & x_sign) | (as_int(t) & x_clear));
  const L im = as_float((as_int(t) & x_sign) | (as_int(q) & x_clear));
  return {re, as_float(as_int(im) | (as_int(z.im) & sign))};
}

struct SqrtHA : ComplexDefaults<float, cvn_xel_kernel_cSqrt_HA_callout, 16, 8> {
  static constexpr const char *name = "vcSqrt";

  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    using I = typename L::I;
    const I magnitude(0x7FFFFFFF), exponent(0x7F800000);
    rare = ((as_int(z.im) & exponent) == exponent) | ((z.re == L(0.0f)) & (z.im == L(0.0f)));
    D t[DL::count], q[DL::count];
    const typename D::I dmagnitude(int64_t(0x7FFFFFFFFFFFFFFF));
#pragma GCC unroll 2
    for (int h = 0; h < DL::count; ++h) {
      const D X = DL::part(z.re, h), Y = DL::part(z.im, h);
      const D ax = as_float(as_int(X) & dmagnitude), ay = as_float(as_int(Y) & dmagnitude);
      const D m = sqrt(mul_add(Y, Y, X * X));
      t[h] = sqrt(D(0.5) * (m + ax));
      q[h] = (D(0.5) * ay) / t[h];
    }
    L tf = DL::join(t), qf = DL::join(q);
    // A NaN real part comes back quieted in both parts.
    const typename L::M x_nan = (as_int(z.re) & magnitude) > exponent;
    tf = select(x_nan, z.re + z.re, tf);
    qf = select(x_nan, z.re + z.re, qf);
    return arrange(z, tf, qf);
  }
};

#if CVN_XEL_AVX2
struct SqrtLAEP : ComplexDefaults<float, cvn_xel_kernel_cSqrt_LA_EP_callout, 16, 32> {
  static constexpr const char *name = "vcSqrt";

  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using I = typename L::I;
    const I magnitude(0x7FFFFFFF), exponent(0x7F800000), one(0x3F800000);
    const I bx = as_int(z.re) & magnitude, by = as_int(z.im) & magnitude;
    // Zero, subnormal, infinite or NaN: the biased exponent 0 or 255.
    const I limit(static_cast<int32_t>(0xFEFFFFFFu));
    rare = ((bx + exponent) > limit) | ((by + exponent) > limit);
    const I kx = sra((bx & exponent) - one, 24), ky = sra((by & exponent) - one, 24);
    const I d = kx - ky;
    const typename L::M x_only = d > I(17), y_only = d < I(-17);
    const L ax = as_float(bx), ay = as_float(by);
    const L a0 = select(y_only, L(0.0f), ax), b0 = select(x_only, L(0.0f), ay);
    const I k = select(y_only, ky, kx);
    const L down2 = as_float(one - sll(k, 24)), up = as_float(one + sll(k, 23)),
            down = as_float(one - sll(k, 23));
    const L A = a0 * down2, B = b0 * down2;
    const L H = sqrt(fma(B, B, A * A));
    const L S = L(0.5f) * (H + A);
    const L RT = L(1.0f) / sqrt(S);
    const L R = up * (RT * S), Q = ay * (down * (L(0.5f) * RT));
    return arrange(z, R, Q);
  }
};
#endif

}  // namespace
}  // namespace cvn::xel::complex_sqrt

using namespace cvn::xel::complex_sqrt;

extern "C" {

// The HA and LA/EP kernels' chain: one set of routines.
CVN_XEL_CHAIN_ROUTINE(int32_t, cvn_xel_kernel_cSqrt, callout, (const float in[2], float out[2]),
                      { return callout(in, out); })
CVN_XEL_CHAIN_ROUTINE(cvn_xel_complex8, cvn_xel_kernel_cSqrt, scalar, (cvn_xel_complex8 z),
                      { return scalar(z.real, z.imag); })
CVN_XEL_CHAIN_ROUTINE(double, cvn_xel_kernel_cSqrt, sqrt, (double v), { return sqrt_d(v); })

}  // extern "C"

#if CVN_XEL_AVX2
CVN_XEL_KERNELS_LAEP_HA(cvn_xel_kernel_cSqrt, SqrtLAEP, SqrtHA, SqrtHA)
#else
// The compatible build: the unit-stride kernel is the element loop over the
// double-complex routine (zsqrt_element.cpp); the strided one the HA method
// without fused operations, eight elements a pass.
extern "C" void cvn_xel_kernel_cSqrtI_HA(int n, const float *a, int inca, float *r, int incr) {
  cvn::xel::strided<SqrtHA>(n, a, inca, r, incr, cvn_xel_kernel_cSqrt_ttab, XEL_SLOT_HA);
}
#endif
