// e^x - 1 and ln(1 + x) in double, one element at a time, for the compatible
// build's unit-stride Expm1 and Log1p kernels.  The caller's rounding stays
// in force; every bound below is on the high word of x.
//
// e^x - 1, by |x|:
//   >= 86.64  -1 (x negative, inexact) or e^x formed at 2^-512 and scaled
//   >= 40.20  e^x (x positive: the 1 lies below the last place)
//   >= 2^-8   x = k ln2/128 + r, j = k mod 128 in [-64, 63], m = (k - j)/128,
//             e^x = 2^m 2^(j/128) (1 + r + r^2 q(r)) with 2^(j/128) = high
//             (32 bits) + low, less 1 by exact sums
//   >= 2^-57  x + x^2 q(x)
//   else      x (inexact and underflow raised for x != 0)
// ln(1 + x), by |x|:
//   >= 0.0713 1 + x = y (two parts, or x alone from 2^55), y = 2^e m, F ~
//             1/m from the top 8 fraction bits, u = F m - 1 (two parts) and
//               ln(1 + x) = e ln 2 - ln F + ln(1 + u),
//             the large terms added exactly
//   >= 2^-6   x - x^2/2 + x^3/3 - ... of degree 14
//   >= 2^-13  x - x^2/2 + ... of degree 10
//   >= 2^-57  x - x^2/2 + c3 x^3 + c4 x^4 + c5 x^5
//   else      x (inexact and underflow raised for x != 0)
// In the series x^2/2 is formed exactly from a head of x (21 bits) and the
// rest, and x - x^2/2 carried in two parts.
#if !CVN_XEL_AVX2

#include "vecmath/explog/scalar_1p.h"

#include <bit>

#include "vecmath/explog/exp_rare.h"
#include "vecmath/explog/tables.h"
#include "vecmath/polynomial.h"

namespace cvn::xel::explog {

using simd::opaque;

namespace {

double f64(uint64_t b) { return std::bit_cast<double>(b); }
uint32_t high_word(double x) { return (uint32_t)(std::bit_cast<uint64_t>(x) >> 32); }
double head21(double x) { return f64(std::bit_cast<uint64_t>(x) & 0xFFFFFFFF00000000); }

// The rounding error of s = a + b (Knuth's two-sum).
double sum_error(double a, double b, double s) {
  const double bb = s - a;
  return (a - (s - bb)) + (b - bb);
}

// x itself, with inexact and underflow raised unless x is a zero.
double tiny_step(double x) {
  if (x == 0) return x;
  const double tiny = opaque(0x1p-1000);
  return x - tiny * tiny;
}

// ---- e^x - 1 -----------------------------------------------------------------

struct ExpConstants {
  uint64_t k;        // RN(128 / ln 2)
  uint64_t rounder;  // 1.5 2^52
  uint64_t ln2_hi;   // ln 2/128, 20 significant bits: k ln2_hi is exact
  uint64_t ln2_lo;   // RN(ln 2/128 - ln2_hi)
  uint64_t minus_ln2;  // -RN(ln 2/128), the float kernel's one constant
  uint64_t e[5];     // e6 .. e3 and 1/2: e^r - 1 = r + r^2 q(r)
};
constexpr ExpConstants kE = {
    0x40671547652B82FE, 0x4338000000000000, 0x3F762E4200000000, 0x3E2FDF473DE6AF28,
    0xBF762E42FEFA39EF,
    {0x3F56C16C87372663, 0x3F8111116887CD7C, 0x3FA555555555541D, 0x3FC5555555555405,
     0x3FE0000000000000}};

double q_expm1(double r) { return simd::horner_rounded(simd::f64x1(r), kE.e).v; }

// e^x 2^-shift = a + b + c with a = 2^(m-shift) high and b = a r_h exact
// (r_h the head of r), c the rest.
struct ExpParts {
  double a, b, c;
};
ExpParts exp_parts(double x, bool one_part, int shift) {
  const double rounder = f64(kE.rounder);
  const double t = x * f64(kE.k) + rounder;
  const double k = t - rounder;
  const int32_t ki = (int32_t)std::bit_cast<uint64_t>(t);
  const int32_t j = ((ki + 64) & 127) - 64;
  const int32_t m = (ki - j) >> 7;
  double r, r_lo = 0;
  if (one_part) {
    r = x + k * f64(kE.minus_ln2);
  } else {
    const double r_hi = x - k * f64(kE.ln2_hi);  // exact
    const double kl = k * f64(kE.ln2_lo);
    r = r_hi - kl;
    r_lo = (r_hi - r) - kl;
  }
  const double *row = doubles(expm1_scalar_bits) + 2 * (j + 64);  // (low, high)
  const double low = row[0], high = row[1], scale = pow2(m - shift);
  const double p_lo = r_lo + (r * r) * q_expm1(r);  // e^r - 1 = r + p_lo
  const double r_h = head21(r), r_t = r - r_h;
  const double rest = high * (r_t + p_lo) + (low + low * (r + p_lo));
  return {high * scale, (high * r_h) * scale, rest * scale};
}

// ---- ln(1 + x) ---------------------------------------------------------------

struct LogConstants {
  uint64_t ln2_hi;   // ln 2, 32 significant bits: e ln2_hi is exact
  uint64_t ln2_lo;   // RN(ln 2 - ln2_hi)
  uint64_t u[5];     // c6 .. c3 and -1/2: ln(1 + u) = u + u^2 q(u)
  uint64_t third_hi, third_lo;  // the x^3 coefficient of degree 14 in two parts
  uint64_t s14[11];  // x^14 .. x^4
  uint64_t s10[8];   // x^10 .. x^3
  uint64_t s5[3];    // x^5 .. x^3
};
constexpr LogConstants kL = {
    0x3FE62E42FEE00000, 0x3DEA39EF35793C76,
    {0xBFC5555F7BD1FCD4, 0x3FC999A24CDB6ABC, 0xBFCFFFFFFFFE169D, 0x3FD555555554D0DF,
     0xBFE0000000000000},
    0x3FD5555500000000, 0x3E75555555453A31,
    {0xBFB29D524F0060E0, 0x3FB3FFB2AC7A39A4, 0xBFB554A46FBCEC87, 0x3FB74544A220006F,
     0xBFB9999A57DF52CC, 0x3FBC71C7998FE202, 0xBFBFFFFFFF91931E, 0x3FC24924922CA0F5,
     0xBFC55555555565F1, 0x3FC9999999999FC9, 0xBFCFFFFFFFFFFFFE},
    {0xBFB99D9A03A0403E, 0x3FBC756A566CE20D, 0xBFBFFFFFB94B8A57, 0x3FC2492478D1D116,
     0xBFC5555555566AD6, 0x3FC99999999A2B21, 0xBFCFFFFFFFFFFFFC, 0x3FD5555555555555},
    {0x3FC99999A199B4B4, 0xBFD0000003555556, 0x3FD5555555555555}};

// x - x^2/2 + x^3 (third_hi + third_lo + x P(x)), or with P empty (third_lo 0):
// x - x^2/2 as S + S_err exactly, the rest rounded; `tail` adds t/(1 + x),
// the logarithm's change for a tail t of its argument, beside the rest.
template <bool tail, size_t N>
double log1p_series(double x, double t, double third_hi, double third_lo, const uint64_t (&p)[N]) {
  const double x_hi = head21(x), x_lo = x - x_hi;
  const double h = 0.5 * (x_hi * x_hi);                  // exact
  const double l = x_lo * (x_hi + 0.5 * x_lo);           // x^2/2 - h
  const double S = x - h, S_err = (x - S) - h;            // |x| > h
  const double x3 = (x * x) * x;
  const double rest = x3 * third_hi + x3 * (third_lo + x * simd::horner_rounded(simd::f64x1(x), p).v);
  if constexpr (tail) return S + (((S_err - l) + rest) + t / (1.0 + x));
  return S + ((S_err - l) + rest);
}

// y = 1 + x + t as a head and a tail (t 0 without `tail`).
template <bool tail>
double log1p_table(double x, double t, uint32_t ax) {
  double y = x, y_lo = tail ? t : 0.0;
  if (ax < 0x43600000) {  // below 2^55 the 1 counts
    y = 1.0 + x;
    y_lo = tail ? sum_error(1.0, x, y) + t : sum_error(1.0, x, y);
  }
  const uint64_t yb = std::bit_cast<uint64_t>(y);
  const int e = (int)(yb >> 52) - 1023;
  const int i = (int)((yb >> 44) & 0xFF);
  const double F = floats(lnext_rcp_bits)[i];
  const double *T = doubles(lnext_log_bits) + 2 * i;  // -ln F = T[0] + T[1]
  const double m = f64((yb & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double m_lo = y_lo == 0 ? 0.0 : y_lo * pow2(-e);
  // u = F (m + m_lo) - 1: F m_hi is exact (12 and 41 significant bits) and
  // within 2^-8 of 1, so F m_hi - 1 is exact too.
  const double m_hi = f64(std::bit_cast<uint64_t>(m) & 0xFFFFFFFFFFFFF000);
  const double u_hi = F * m_hi - 1.0;
  const double u_lo = F * ((m - m_hi) + m_lo);
  const double u = u_hi + u_lo;
  const double p = (u * u) * simd::horner_rounded(simd::f64x1(u), kL.u).v;
  const double E = e;
  const double A0 = E * f64(kL.ln2_hi);  // exact
  const double A = A0 + T[0], A_err = sum_error(A0, T[0], A);
  const double S = A + u_hi, S_err = sum_error(A, u_hi, S);
  return S + ((S_err + A_err) + ((E * f64(kL.ln2_lo) + T[1]) + (u_lo + p)));
}

}  // namespace

double expm1_scalar(double x, bool one_part) {
  const int32_t hx = (int32_t)high_word(x);
  const uint32_t ax = (uint32_t)hx & 0x7FFFFFFF;
  if (ax >= 0x4055A92D) {  // |x| >= 86.64337158203125, infinities, NaNs
    if (ax >= 0x7FF00000) {
      if (x != x) return x * opaque(1.0);
      return x > 0 ? x : -1.0;
    }
    if (x < 0) return -1.0 + opaque(0x1p-1000);
    const ExpParts e = exp_parts(x, one_part, 512);
    return (e.a + (e.b + e.c)) * 0x1p512;
  }
  if (hx > 0x404419EC) {  // x >= 40.2025: e^x
    const ExpParts e = exp_parts(x, one_part, 0);
    return e.a + (e.b + e.c);
  }
  if (ax >= 0x3F700000) {  // |x| >= 2^-8: e^x - 1 with the 1 taken off exactly
    const ExpParts e = exp_parts(x, one_part, 0);
    const double A = e.a - 1.0, A_err = sum_error(e.a, -1.0, A);
    const double S = A + e.b, S_err = sum_error(A, e.b, S);
    return S + ((A_err + S_err) + e.c);
  }
  if (ax >= 0x3C600000) return x + (x * x) * q_expm1(x);  // |x| >= 2^-57
  return tiny_step(x);
}

namespace {

// ln(1 + x + t), t 0 without `tail`.
template <bool tail>
double log1p_parts(double x, double t) {
  const uint32_t ax = high_word(x) & 0x7FFFFFFF;
  if (ax >= 0x7FF00000) return x * opaque(1.0);  // +Inf, NaN
  if (ax >= 0x3FB24000) return log1p_table<tail>(x, t, ax);
  if (ax >= 0x3F900000) return log1p_series<tail>(x, t, f64(kL.third_hi), f64(kL.third_lo), kL.s14);
  if (ax >= 0x3F200000) {
    const uint64_t (&s)[8] = kL.s10;
    const uint64_t p[7] = {s[0], s[1], s[2], s[3], s[4], s[5], s[6]};
    return log1p_series<tail>(x, t, f64(s[7]), 0.0, p);
  }
  if (ax >= 0x3C600000) {
    const double rest = (x * x) * (-0.5 + x * simd::horner_rounded(simd::f64x1(x), kL.s5).v);
    if constexpr (tail) return x + (rest + t / (1.0 + x));
    return x + rest;
  }
  return tiny_step(tail ? x + t : x);
}

}  // namespace

double log1p_scalar(double x) { return log1p_parts<false>(x, 0.0); }

double log1p_scalar(double x, double x_lo) { return log1p_parts<true>(x, x_lo); }

}  // namespace cvn::xel::explog

#endif
