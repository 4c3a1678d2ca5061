// Double-precision complex square root kernels besides the HA unit-stride
// one (zsqrt_element.cpp):
//
// LA/EP: in double, as the single-precision LA/EP method: the parts scaled
// by 2^-2k (beyond an exponent gap of 31 the smaller part dropped), t and
// q = |y|/(2t) from one square root and one reciprocal; zero, subnormal,
// infinite and NaN parts go to the rare-case routine.
//
// HA strided: every element through the rare-case routine, whose extended
// square root runs the table seed through a degree-6 series of
// (1 + e)^(-1/2) on the exactly split mantissa.
#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/parts.h"
#include "vecmath/complex_elem/tables.h"
#include "vecmath/extended.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/simd.h"

extern "C" {
int32_t cvn_xel_kernel_zSqrt_LA_EP_callout(const double in[2], double out[2]);
int32_t cvn_xel_kernel_zSqrtI_HA_callout(const double in[2], double out[2]);
}

namespace cvn::xel::complex_sqrt {
namespace {

using cvn::simd::opaque;
using namespace cvn::xel::complex_elem;

// The extended square root of the chains; `strided_ha` selects the strided
// HA chain's way of forming the residual and the result.
template <bool strided_ha>
long double chain_sqrt(long double v) {
  const RootArgument a = root_argument(v);
  if (a.settled) return a.value;
  const long double M = a.m, S = cvn::ext::pow2((a.E - a.p) / 2);
  // j = 256 (m - 1) to nearest, ties to even.
  const uint64_t frac = a.sig << 1;  // the fraction bits of the significand
  int j = (int)(frac >> 56);
  const uint64_t rest = frac << 8;
  if (rest > 0x8000000000000000 || (rest == 0x8000000000000000 && (j & 1))) ++j;
  const double *seed = root_seeds(), *series = root_series();
  const long double r0 = seed[j + 256 * a.p];
  const long double c = 4194305.0L * M;
  const long double Mhi = c - (c - M), Mlo = M - Mhi;
  const long double r2 = r0 * r0;
  const long double eps = strided_ha ? (0.0L - 1.0L) + r2 * (Mhi + Mlo)
                                     : (r2 * Mhi - 1.0L) + r2 * Mlo;
  long double P = series[6];
  for (int i = 5; i >= 0; --i) P = P * eps + series[i];
  if (strided_ha) return S * (r0 * (Mhi + (Mlo + (eps * P) * M)));
  return S * (Mhi * r0) + S * (r0 * Mlo + ((eps * P) * r0) * M);
}

inline double signed_as(double v, double y) {
  return std::bit_cast<double>((std::bit_cast<uint64_t>(v) & 0x7FFFFFFFFFFFFFFF) |
                               (std::bit_cast<uint64_t>(y) & 0x8000000000000000));
}

template <bool strided_ha>
cvn_xel_complex16 scalar(double x, double y) {
  constexpr double kInf = __builtin_inf();
  const bool negative = sign_of(x);
  if (is_inf(y)) {
    const double v = opaque(y) * y;
    return {v, signed_as(v, y)};
  }
  if (is_nan(y)) {
    if (is_inf(x)) {
      const double xx = opaque(x) * x, yy = opaque(y) * y;
      return negative ? cvn_xel_complex16{yy, xx} : cvn_xel_complex16{xx, yy};
    }
    const double xy = opaque(x) * y;
    return {x * xy, xy * y};
  }
  if (is_nan(x)) {
    const double xx = opaque(x) * x;
    return {xx, xx};
  }
  if (is_inf(x)) return negative ? cvn_xel_complex16{0.0, signed_as(kInf, y)}
                                 : cvn_xel_complex16{kInf, signed_as(0.0, y)};
  // Extended arithmetic from here, at 64-bit precision.
  const uint16_t cw = cvn::xel::read_x87_control();
  const bool raise = (cw & 0x300) != 0x300;
  if (raise) cvn::xel::write_x87_control(cw | 0x300);
  cvn_xel_complex16 r;
  if (is_zero(y)) {
    const double u = (double)chain_sqrt<strided_ha>((long double)magnitude(x));
    r = negative ? cvn_xel_complex16{0.0, signed_as(u, y)} : cvn_xel_complex16{u, signed_as(0, y)};
  } else if (is_zero(x)) {
    const double s = (double)chain_sqrt<strided_ha>(0.5L * (long double)magnitude(y));
    r = {s, signed_as(s, y)};
  } else {
    const long double X = x, Y = y;
    const long double h = chain_sqrt<strided_ha>(X * X + Y * Y);
    const long double t = chain_sqrt<strided_ha>((h + (long double)magnitude(x)) * 0.5L);
    const long double q = (0.5L * (long double)magnitude(y)) / t;
    const double td = (double)t, qd = (double)q;
    r = negative ? cvn_xel_complex16{qd, signed_as(td, y)} : cvn_xel_complex16{td, signed_as(qd, y)};
  }
  if (raise) cvn::xel::write_x87_control(cw);
  return r;
}

template <bool strided_ha>
int32_t callout(const double in[2], double out[2]) {
  // Signalling NaNs quieted, and subnormals flushed in the flushing mode.
  const double one = opaque(1.0);
  const cvn_xel_complex16 r = scalar<strided_ha>(in[0] * one, in[1] * one);
  out[0] = r.real, out[1] = r.imag;
  return XEL_ERRSTATUS_NONE;
}

// Every element to the strided HA chain.
struct SqrtStridedHA : ComplexEveryElement<double> {
  static constexpr const char *name = "vzSqrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = unit_block;
  static int32_t callout(const double *a, double *r) {
    return cvn_xel_kernel_zSqrtI_HA_callout(a, r);
  }
};

#if CVN_XEL_AVX2
struct SqrtLAEP : ComplexDefaults<double, cvn_xel_kernel_zSqrt_LA_EP_callout, 8> {
  static constexpr const char *name = "vzSqrt";

  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using I = typename L::I;
    const I magnitude(int64_t(0x7FFFFFFFFFFFFFFF)), sign(static_cast<int64_t>(0x8000000000000000));
    const I bx = as_int(z.re) & magnitude, by = as_int(z.im) & magnitude;
    const I ex = srl(bx, 52), ey = srl(by, 52);
    // Zero, subnormal, infinite or NaN: the biased exponent 0 or 0x7FF.
    rare = (ex == I(int64_t(0))) | (ex == I(int64_t(0x7FF))) | (ey == I(int64_t(0))) |
           (ey == I(int64_t(0x7FF)));
    // floor((e - 1023)/2) = floor((e + 1)/2) - 512 for e >= 0.
    const I kx = srl(ex + I(int64_t(1)), 1) - I(int64_t(512));
    const I ky = srl(ey + I(int64_t(1)), 1) - I(int64_t(512));
    const I d = kx - ky;
    const typename L::M x_only = d > I(int64_t(31)), y_only = d < I(int64_t(-31));
    const L ax = as_float(bx), ay = as_float(by);
    const L a0 = select(y_only, L(0.0), ax), b0 = select(x_only, L(0.0), ay);
    const I k = select(y_only, ky, kx);
    const I bias(int64_t(1023));
    const L down2 = as_float(sll(bias - k - k, 52)), up = as_float(sll(bias + k, 52)),
            down = as_float(sll(bias - k, 52));
    const L A = a0 * down2, B = b0 * down2;
    const L H = sqrt(fma(B, B, A * A));
    const L S = L(0.5) * (H + A);
    const L RT = L(1.0) / sqrt(S);
    const L R = up * (RT * S), Q = ay * (down * (L(0.5) * RT));
    const typename L::M x_negative = (as_int(z.re) & sign) == sign;
    const L re = select(x_negative, Q, R), im = select(x_negative, R, Q);
    return {re, as_float(as_int(im) | (as_int(z.im) & sign))};
  }
};
#endif

}  // namespace
}  // namespace cvn::xel::complex_sqrt

using namespace cvn::xel::complex_sqrt;

extern "C" {

// The entry points of the two chains over the routines above.
#define CVN_XEL_ZSQRT_CHAIN(base, strided_ha)                                           \
  int32_t base##_callout(const double in[2], double out[2]) {                           \
    return callout<strided_ha>(in, out);                                                \
  }                                                                                     \
  cvn_xel_complex16 *base##_scalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {  \
    *r = scalar<strided_ha>(a->real, a->imag);                                          \
    return r;                                                                           \
  }                                                                                     \
  long double *base##_sqrt(long double *r, const long double *x) {                      \
    *r = chain_sqrt<strided_ha>(*x);                                                    \
    return r;                                                                           \
  }
CVN_XEL_ZSQRT_CHAIN(cvn_xel_kernel_zSqrt_LA_EP, false)
CVN_XEL_ZSQRT_CHAIN(cvn_xel_kernel_zSqrtI_HA, true)
#undef CVN_XEL_ZSQRT_CHAIN

// The strided HA kernel (both builds): every element through its chain.
void cvn_xel_kernel_zSqrtI_HA(int n, const double *a, int inca, double *r, int incr) {
  cvn::xel::strided<SqrtStridedHA>(n, a, inca, r, incr, cvn_xel_kernel_zSqrt_ttab, XEL_SLOT_HA);
}

}  // extern "C"

#if CVN_XEL_AVX2
CVN_XEL_KERNELS_ONE(cvn_xel_kernel_zSqrt, _LA_EP, SqrtLAEP, SqrtLAEP, XEL_SLOT_LA)
#endif
