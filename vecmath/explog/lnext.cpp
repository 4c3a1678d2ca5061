// Natural logarithm in x87 extended precision.
//
// Near 1 (0.96875 <= x < 1.0625), with d = x - 1 exact:
//   ln x = d + d^2 (a2 + a3 d + a4 d^2 + a5 d^3)   for 1 - 2^-16 <= x < 1 + 2^-15,
//   ln x = d + F d, F = ln(1 + d)/d - 1 as a degree-14 series otherwise, its
//          leading terms carried in a head dh of about 11 bits and a tail dl.
// Elsewhere, x = 2^k m, m in [1, 2), j the first 8 fraction bits of m and
// R_j ~ 1 / (1 + (j + 1/2)/256) from a table:
//   ln x = k ln 2 - ln R_j + ln(1 + t),  t = R_j m - 1 (|t| <= 0.00212),
//   ln(1 + t) = t + t^2 P(t), P of degree 5,
// with t in two exact parts u + v and -ln R_j in two parts Thi + Tlo.
#include "vecmath/explog/lnext.h"

#include <bit>
#include <cstdint>

#include "vecmath/explog/tables.h"
#include "vecmath/extended.h"
#include "vecmath/simd.h"

namespace {

using ExtBits = cvn::ext::Bits;
constexpr long double ext(uint16_t sign_exponent, uint64_t significand) {
  return cvn::ext::make(sign_exponent, significand);
}
ExtBits bits_of(long double x) { return cvn::ext::bits(x); }

struct Constants {
  long double a2, a3, a4, a5;           // very near 1
  long double b2c, b3hi, b3lo, b[12];   // near 1: b2c, b3hi + b3lo, then b4 .. b15
  long double p[6];                     // p0 .. p5
  long double ln2;                      // ln 2 rounded to 64 bits
};
constexpr Constants C = {
    ext(0xBFFE, 0x8000000000000000), ext(0x3FFD, 0xAAAAAAAAAAAC1552),
    ext(0xBFFC, 0xFFFFFFFFC004AE8A), ext(0x3FFC, 0xCCCACCD25F7EF9AA),
    ext(0xBFB4, 0x9F28EA2D2DF7E646), ext(0x3FFD, 0xAAA0000000000000),
    ext(0x3FF1, 0xAAAAAAAAAAAAADC6),
    {ext(0xBFFC, 0xFFFFFFFFFFFFFFEA), ext(0x3FFC, 0xCCCCCCCCCCCCC236),
     ext(0xBFFC, 0xAAAAAAAAAAAB8F55), ext(0x3FFC, 0x9249249249A4A0C4),
     ext(0xBFFB, 0xFFFFFFFFFF0A3715), ext(0x3FFB, 0xE38E38DDBC1754F0),
     ext(0xBFFB, 0xCCCCCC8103D7E06E), ext(0x3FFB, 0xBA2E9A1CE811D305),
     ext(0xBFFB, 0xAAAC2BCE12338B18), ext(0x3FFB, 0x9D86222D7A648AC4),
     ext(0xBFFB, 0x9033450A5189D630), ext(0x3FFA, 0xDA3EB73F2509BDB7)},
    {ext(0xBFFE, 0x8000000000000041), ext(0x3FFD, 0xAAAAAAAAAAAAABEA),
     ext(0xBFFC, 0xFFFFFFFFEFE6E52E), ext(0x3FFC, 0xCCCCCCCCB4796149),
     ext(0xBFFC, 0xAAAAFBDE6BC3DEDD), ext(0x3FFC, 0x92497ECBBF12A224)},
    ext(0x3FFE, 0xB17217F7D1CF79AC),
};

using cvn::ext::invalid;
long double divide_by_zero() { return cvn::ext::divide_by_zero(true); }

long double very_near_one(long double d) {
  const long double D = d * d;
  return D * ((C.a3 + C.a5 * D) * d + (C.a2 + C.a4 * D)) + d;
}

long double near_one(long double d) {
  const long double s = 6755399441055744.0L * d;  // 1.5 2^52 d
  const long double dh = (d + s) - s, dl = d - dh;
  const long double tau = (dh + d) * dl;  // d^2 - dh^2
  const long double D = tau + dh * dh;
  // b15, b13, ..., b5, then b3lo; b14, b12, ..., b4, then b2c.
  long double odd = C.b[11], even = C.b[10];
  for (int i = 9; i >= 1; i -= 2) odd = odd * D + C.b[i];
  for (int i = 8; i >= 0; i -= 2) even = even * D + C.b[i];
  odd = (odd * D + C.b3lo) * D;
  even = (even * D + C.b2c) * d;
  const long double alpha = C.a2 * dh + C.b3hi * (dh * dh);
  const long double beta = C.a2 * dl + ((odd + even) + C.b3hi * tau);
  const long double F = alpha + beta;  // ln(1 + d)/d - 1
  const long double h = dh + alpha * dh;
  const long double lambda = (((F * dl + beta * dh) + dl) + alpha * dh) + (dh - h);
  return lambda + h;
}

long double general(long double x, int bias) {
  const ExtBits b = bits_of(x);
  const int k = (b.sign_exponent & 0x7FFF) - bias;
  const long double m = std::bit_cast<long double>(ExtBits{b.significand, 0x3FFF, {0, 0, 0}});
  const int j = (int)((b.significand >> 55) & 0xFF);
  const long double split = 6442450944.0L;  // 1.5 2^32
  const long double m_hi = (m + split) - split, m_lo = m - m_hi;
  const long double R = cvn::xel::explog::floats(cvn::xel::explog::lnext_rcp_bits)[j];
  const double *T = cvn::xel::explog::doubles(cvn::xel::explog::lnext_log_bits) + 2 * j;
  const long double u = R * m_hi - 1.0L, v = R * m_lo;  // both exact
  const long double t = u + v, t2 = t * t;
  const long double P = (C.p[0] + (C.p[2] + C.p[4] * t2) * t2) +
                        t * (C.p[1] + (C.p[3] + C.p[5] * t2) * t2);
  const long double W = (v + (long double)T[1]) + (u + (long double)T[0]);
  return (P * t2 + W) + (long double)k * C.ln2;
}

long double ln_ext(long double x) {
  const ExtBits b = bits_of(x);
  const uint32_t key = ((uint32_t)b.sign_exponent << 16) | (uint32_t)(b.significand >> 48);
  if (key >= 0x7FFF8000) {
    const long double one = cvn::simd::opaque(1.0L);  // x 1 makes a NaN quiet
    if (!(b.sign_exponent & 0x8000)) return x * one;  // +Inf, or a NaN
    if (b.sign_exponent == 0xFFFF)
      return b.significand == 0x8000000000000000 ? invalid() : x * one;  // -Inf; NaN
    if (b.sign_exponent == 0x8000 && b.significand == 0) return divide_by_zero();  // -0
    return invalid();
  }
  if (key >= 0x3FFEF800 && key <= 0x3FFF8800) {
    if (key >= 0x3FFEFFFF && key <= 0x3FFF8000) {
      if (x == 1.0L) return 0.0L;
      return very_near_one(x - 1.0L);
    }
    return near_one(x - 1.0L);
  }
  if ((b.sign_exponent & 0x7FFF) == 0) {  // +0 or a denormal
    const long double scaled = x * 0x1p75L;
    if (scaled == 0) return divide_by_zero();
    return general(scaled, 16383 + 75);
  }
  return general(x, 16383);
}

}  // namespace

extern "C" void cvn_xel_kernel_LnExt(long double *out, long double *x) { *out = ln_ext(*x); }
