// The double-complex exponential in x87 extended precision, and its real
// exponential with the extended range.
//
//   exp(x + iy) = e^x cos y + i e^x sin y, each part one extended product
// rounded once to double; e^x in the extended range, so that a part stays
// finite where e^x alone would not.
//   e^x = 2^m 2^(j/256) e^r, N = round(x 256/ln 2) = 256 m + j, r = x - N
// ln2/256 split into rh (a multiple of 2^-31) and rl; with 2^(j/256) = Thi +
// Tlo (Thi of 32 bits), Thi + Thi rh is exact and the rest is a correction.
// Beyond |x| >= 64 the scaling goes through 2^+-8192 so that the extended
// denormals come out rounded once.
//
// The rare-case chains of the vector exponential kernels are this routine
// under their own names, with the x87 precision set for the call.
#include <cstdint>

#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/parts.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/complex_elem/tables.h"
#include "vecmath/extended.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {
namespace {

using cvn::ext::make;
using cvn::ext::Sum;
using cvn::ext::two_sum;
using cvn::simd::opaque;

struct Constants {
  long double K;          // 256/ln 2
  long double L1, L2;     // ln2/256 = L1 + L2, n L1 exact
  long double c[5];       // table path: c1 .. c5
  long double e[8];       // 2^-11 <= |x| < 2^-5: e1 .. e8 (1/2!, 1/3!, ..., 1/9!)
  long double d[4];       // 2^-18 <= |x| < 2^-11: d1 .. d4
  long double b1, b2, a;  // below
  long double t_plus, t_minus, denormal_limit;
};
constexpr Constants C = {
    make(0x4007, 0xB8AA3B295C17F000),
    make(0x3FF6, 0xB17217F800000000),
    make(0xBFD4, 0xB8C21950D8713000),
    {make(0x3FFE, 0x8000000000000000), make(0x3FFC, 0xAAAAAAAAAAA0293E),
     make(0x3FFA, 0xAAAAAAAAAAA0E910), make(0x3FF8, 0x88888B443E6BDC82),
     make(0x3FF5, 0xB60B6439B9331BC1)},
    {make(0x3FFE, 0x8000000000000000), make(0x3FFC, 0xAAAAAAAAAAAAAAAB),
     make(0x3FFA, 0xAAAAAAAAAAAAF4A4), make(0x3FF8, 0x888888888888D282),
     make(0x3FF5, 0xB60B60B55270F231), make(0x3FF2, 0xD00D00CF285A5521),
     make(0x3FEF, 0xD00E28B5D143466B), make(0x3FEC, 0xB8F02A2A5CBBD47A)},
    {make(0x3FFD, 0xFFFFFFFFFFFFFE94), make(0x3FFC, 0xAAAAAAAAAAAAA90B),
     make(0x3FFA, 0xAAAAAAC16C16C2EE), make(0x3FF8, 0x8888889C09C09C28)},
    make(0x3FFE, 0x8000000000555555),
    make(0x3FFC, 0xAAAAAAAAAB333333),
    make(0x3FFE, 0x8000000000000001),
    make(0x400C, 0xB17217F7D1CF79AC),
    make(0x400C, 0xB220C44769C201E8),
    make(0xC00C, 0xB16C8C671210EB2F),
};
constexpr long double kShift63 = 0x1.8p63L, kShift32 = 0x1.8p32L;

// The table path's pieces: e^x = 2^m (S + L), S = Thi + Thi rh exact.
struct TablePath {
  int64_t N;
  int m;
  long double S, L;
};
TablePath table_path(long double x) {
  const long double t = x * C.K + kShift63;
  const int64_t N = (int32_t)(uint32_t)cvn::ext::bits(t).significand;
  const long double n = t - kShift63;
  const int j = (int8_t)(N & 0xFF);
  const int m = (int)((N - j) / 256);
  const long double r1 = x - n * C.L1, c = n * C.L2;  // r1 exact
  const long double r = r1 - c;
  const long double rh = (r + kShift32) - kShift32, rl = (r1 - rh) - c;
  const long double rho = rl + rh, z = rho * rho;
  const long double P = (rho * (C.c[1] + C.c[3] * z) + (C.c[2] + C.c[4] * z) * z) + C.c[0];
  const long double q = rl + z * P;  // e^rho - 1 = rh + q
  const Pair &T = pow2_256(j);
  const long double Thi = T.hi, Tlo = T.lo;
  const long double S = Thi + Thi * rh;
  return {N, m, S, Tlo + ((rh + q) * Tlo + q * Thi)};
}

// e^x for |x| < 2^-5, 1 + x carried with its rounding error.
long double small_exp(long double x, int e) {
  const long double s = 1.0L + x, err = x - (s - 1.0L);
  const long double z = x * x;
  if (e >= 0x3FF4) {
    const long double A = C.e[0] + z * (C.e[2] + z * (C.e[4] + z * C.e[6]));
    const long double B = C.e[1] + z * (C.e[3] + z * (C.e[5] + z * C.e[7]));
    return s + (err + ((B * z) * x + A * z));
  }
  if (e >= 0x3FED) return s + (err + x * ((C.d[0] + C.d[2] * z) * x + (C.d[1] + C.d[3] * z) * z));
  if (e >= 0x3FE5) return 1.0L + (x + z * (C.b1 + C.b2 * x));
  if (e >= 0x3FBC) return 1.0L + (x + C.a * z);
  return 1.0L + x;
}

long double wide_exp(long double x) {
  const bool negative = cvn::ext::sign(x);
  const long double ax = negative ? -x : x;
  if (cvn::ext::exponent(x) == 0x7FFF) {
    if ((cvn::ext::bits(x).significand << 1) != 0) return x;
    return negative ? 0.0L : x;
  }
  if (ax >= (negative ? C.t_minus : C.t_plus)) {
    if (!negative) return cvn::ext::overflow();
    const long double t = opaque(cvn::ext::kTiny);
    return t * t;
  }
  const TablePath p = table_path(x);
  // W = 2^(m -+ 8192), F = 2^(+-8192): both factors in range.
  const long double W = cvn::ext::pow2(negative ? p.m + 8192 : p.m - 8192);
  const long double F = negative ? 0x1p-8192L : 0x1p8192L;
  long double result;
  if ((uint32_t)(p.N + 0x40097F) <= 0xBFE && x < C.denormal_limit) {
    // Among the extended denormals: round the sum to the grid it will land
    // on before scaling, so that it is rounded once.
    const long double y = p.L + p.S, ky = 6144.0L * y;
    const long double y1 = (y + ky) - ky;
    result = ((y1 + (p.L + (p.S - y1))) * F) * W;
  } else {
    result = F * ((p.L + p.S) * W);
  }
  if (cvn::ext::exponent(result) == 0) cvn::ext::raise_underflow();
  return result;
}

cvn_xel_complex16 exp_complex(const cvn_xel_complex16 &a) {
  const double x = a.real, y = a.imag;
  cvn_xel_complex16 r;
  if (is_zero(y)) {
    r = {rounded(exp_ext(x)), y};
  } else if (is_special(y)) {
    if (!is_special(x)) {
      const double nan = opaque(-0.0) * y;
      r = {nan, nan};
    } else if (is_nan(x)) {
      const double nan = x * opaque(x);
      r = {nan, nan};
    } else if (sign_of(x)) {  // -Inf
      const double yy = opaque(y) * y;
      __asm__ volatile("" : : "x"(yy));
      r = {0.0, is_inf(y) ? with_sign_of(0.0, sign_of(y)) : 0.0};
    } else {
      r = {x, rounded(sin_ext(y))};
    }
  } else if (is_finite_nonzero(x)) {
    if (exponent_of(x) >= 0x40A) {
      const long double V = sign_of(x) ? cvn::ext::pow2(-16382) : make(0x7FFE, 0x8000000000000000);
      const long double W = opaque(V) * V;
      const long double im = is_subnormal(y) ? (long double)y * W : sin_ext(y) * W;
      r = {rounded(cos_ext(y) * W), rounded(im)};
    } else {
      const long double E = exp_ext(x);
      const SinCos sc = sin_cos_ext(y);
      r = {rounded(sc.cos * E), rounded(sc.sin * E)};
    }
  } else {  // x zero, infinite or NaN; y finite non-zero
    const long double E = exp_ext(x);
    const long double im = is_subnormal(y) && !is_zero(x) ? (long double)y * E : sin_ext(y) * E;
    r = {rounded(cos_ext(y) * E), rounded(im)};
  }
  underflow_if_subnormal(r);
  return r;
}

}  // namespace

long double exp_ext(long double x) {
  const int e = cvn::ext::exponent(x);
  if (e >= 0x4005) return wide_exp(x);
  if (e >= 0x3FFA) {
    const TablePath p = table_path(x);
    return (p.S + p.L) * cvn::ext::pow2(p.m);
  }
  return small_exp(x, e);
}

}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" {

long double *cvn_xel_kernel_zExpScalar_exp(long double *r, long double *x) {
  *r = exp_ext(*x);
  return r;
}

cvn_xel_complex16 *cvn_xel_kernel_zExpScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a) {
  *r = exp_complex(*a);
  return r;
}

// The chains: the same routine with the x87 precision raised to 64 bits for
// the call where the caller's word has less.
cvn_xel_complex16 *cvn_xel_kernel_zExp_LA_EP_scalar(cvn_xel_complex16 *r,
                                                    const cvn_xel_complex16 *a) {
  const uint16_t cw = cvn::xel::read_x87_control();
  const bool raise = (cw & 0x300) != 0x300;
  if (raise) cvn::xel::write_x87_control(cw | 0x300);
  const cvn_xel_complex16 v = exp_complex(*a);
  if (raise) cvn::xel::write_x87_control(cw);
  *r = v;
  return r;
}

int32_t cvn_xel_kernel_zExp_LA_EP_callout(const cvn_xel_complex16 *a, cvn_xel_complex16 *r) {
  const cvn_xel_complex16 in = *a;
  cvn_xel_kernel_zExp_LA_EP_scalar(r, &in);
  return exp_status(in, *r);
}

long double *cvn_xel_kernel_zExp_LA_EP_exp(long double *r, long double *x)
    __attribute__((alias("cvn_xel_kernel_zExpScalar_exp")));
int32_t cvn_xel_kernel_zExpI_HA_callout(const cvn_xel_complex16 *a, cvn_xel_complex16 *r)
    __attribute__((alias("cvn_xel_kernel_zExp_LA_EP_callout")));
cvn_xel_complex16 *cvn_xel_kernel_zExpI_HA_scalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a)
    __attribute__((alias("cvn_xel_kernel_zExp_LA_EP_scalar")));
long double *cvn_xel_kernel_zExpI_HA_exp(long double *r, long double *x)
    __attribute__((alias("cvn_xel_kernel_zExpScalar_exp")));

}  // extern "C"
