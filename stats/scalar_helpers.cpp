// Scalar floor, logarithm and square root for the library's random-number and
// statistics code (one value at a time).  None reads or changes the
// vector-math mode or reports anything.
//
// The AVX2 build and the compatible build each have their own floor, log and
// square root; the two agree except in the last bit of the log and the root.
#include <cstdint>
#include <cstring>

#include "frame/export.h"
#include "stats/scalar_tables.h"

namespace cvn::stats {
namespace {

using namespace scalar_tables;

uint64_t bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}
double from_bits(uint64_t u) {
  double x;
  std::memcpy(&x, &u, 8);
  return x;
}
#if CVN_XEL_AVX2

constexpr double kTwo52 = 0x1p52;

double fma2(double a, double b, double c) { return __builtin_fma(a, b, c); }

// floor(x) by rounding at 1.5 * 2^52 and stepping down where that rounded up.
double floor_impl(double x) {
  if (x != x) return x + x;  // quiets a signalling NaN
  const double ax = __builtin_fabs(x);
  if (ax >= kTwo52) return x;  // already an integer, or infinite
  if (ax < 1) return x < 0 ? -1.0 : (x == 0 ? x : 0.0);
  if (ax >= 0x1p51) return (bits(x) & 1) ? x - 0.5 : x;  // multiples of 1/2
  const double shifter = 0x1.8p52;
  const double r = (x + shifter) - shifter;
  return x < r ? r - 1 : r;
}

// ln x = k ln2 + ln(1/c_j) + ln(1 + r), x = 2^k m, r = m c_j - 1, with c_j a
// 12-bit reciprocal of 1 + j/64 (j the nearest 64th of m - 1); the tables
// keep k ln2 + ln(1/c_j) exact in hi and the rest in lo.  Within 0.52 ulp.
double ln_impl(double x) {
  uint64_t u = bits(x);
  if (x != x || x < 0) return __builtin_nan("");
  if (u >= 0x7ff0000000000000ull) return x;  // +inf
  int64_t k = -1023;
  if ((u >> 52) == 0) {
    if (u == 0) return -744.4400719213812;  // ln of 2^-1074, the smallest subnormal
    u = bits(x * 0x1p52);
    k -= 52;
  }
  k += (int64_t)(u >> 52);
  const double m = from_bits((u & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  // N = 1024 (m - 1) + 7.5 rounded to nearest, read from the low bits of
  // m + (2^42 - 2033/2048); j = N div 16.
  const int64_t j = (int64_t)((bits(m + 0x1.ffffffffff80fp+41) >> 4) & 127);
  const LogRow65 &row = kLog65[j];
  const double mHi = from_bits(bits(m) & ~((1ull << 21) - 1)), mLo = m - mHi;
  const double rHi = mHi * row.c - 1, rLo = mLo * row.c, r = rLo + rHi;
  const double r2 = r * r;
  const double a = (r2 * r2 * r) *
                   fma2(fma2(0.1428709072311373, r, -0.1666800146149218), r, 0.1999999994995557);
  const double b =
      r2 * fma2(fma2(-0.24999999959276006, r, 0.33333333333333787), r, -0.5000000000000031);
  double s1 = (row.hi + rHi) + (double)k * kLn2Hi43;
  double s2 = row.lo + (double)k * kLn2Lo43;
  if (16 * j + 1024 * k == 0)
    s1 += rLo;  // x within about 1/128 of 1: keep the small terms together
  else
    s2 += rLo;
  return ((a + b) + s2) + s1;
}

double sqrt_impl(double x) { return __builtin_sqrt(x); }

#else  // compatible build

// floor(x) on the bit pattern: clear the fraction bits, one down for a
// negative number that had any.
double floor_impl(double x) {
  const uint64_t u = bits(x);
  const int e = (int)((u >> 52) & 0x7ff) - 1023;
  if (e >= 52) return x;  // huge, infinite or NaN
  if (e < 0) return (int64_t)u < 0 ? (x == 0 ? x : -1.0) : 0.0;
  const uint64_t fraction = 0x000fffffffffffffull >> e;
  if (!(u & fraction)) return x;
  const double t = from_bits(u & ~fraction);
  return (int64_t)u < 0 ? t - 1 : t;
}

// ln x = k ln2 + ln(1/c_i) + ln(1 + r), x = 2^k m, r = m c_i - 1, with c_i a
// float reciprocal of the middle of the 256th of [1, 2) that holds m; near 1
// the series of ln(1 + f), f = x - 1, instead.
double ln_impl(double x) {
  if (x != x) return x;
  if (x < 0) return __builtin_nan("");
  if (x == 0) return -__builtin_inf();
  if (x == __builtin_inf()) return x;
  if (x >= 0.984375 && x < 1.015625) {
    // ln(1 + f) = f - f^2/2 + f^3 (1/3 - f/4 + ... ), |f| < 2^-6.
    const double f = x - 1;
    double q = -1.0 / 12;
    for (int n = 11; n >= 3; --n) q = (n % 2 ? 1.0 : -1.0) / n + f * q;
    return f + (-0.5 * f * f + f * f * f * q);
  }
  uint64_t u = bits(x);
  int64_t k = -1023;
  if ((u >> 52) == 0) {
    u = bits(x * 0x1p55);
    k -= 55;
  }
  k += (int64_t)(u >> 52);
  const double m = from_bits((u & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  const LogRow256 &row = kLog256[(u >> 44) & 255];
  const double c = row.c;
  // m c - 1 in two pieces: the top 29 bits of m times the 24-bit c is exact.
  const double mHi = from_bits(bits(m) & ~((1ull << 24) - 1)), mLo = m - mHi;
  const double rHi = mHi * c - 1, rLo = mLo * c, r = rHi + rLo;
  const double r2 = r * r;
  const double poly =
      r2 * (-0.5 + r * (0.33333333333145093 +
                        r * (-0.2499999999965227 + r * (0.20000103714740713 - r * 0.1666678766814359))));
  // k ln2 with ln2 = 0x1.62e42feep-1 (32 bits, so k times it is exact) plus
  // lo; k ln2_hi + ln(1/c_i)_hi is exact too, and adding r_hi is done as an
  // exact sum whose rounding error joins the small terms.
  const double K = (double)k * 0x1.62e42fee00000p-1 + row.hi;
  const double hi = K + rHi;
  const double back = hi - K;
  const double error = (K - (hi - back)) + (rHi - back);
  const double lo = (double)k * 0x1.a39ef35793c76p-33 + row.lo + rLo + poly + error;
  return hi + lo;
}

// sqrt(x) = x y, y = 1/sqrt(x) from a quadratic in the mantissa and one
// Newton step; no division or square-root instruction.  Within 3 ulp.
double sqrt_impl(double x) {
  if (x == 0) return x;
  if (x != x || x < 0) return __builtin_nan("");
  if (x == __builtin_inf()) return x;
  uint64_t u = bits(x);
  if ((u >> 52) == 0) return sqrt_impl(x * 0x1p54) * 0x1p-27;  // subnormal
  const int e = (int)(u >> 52);
  const double m = from_bits((u & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  const SqrtRow &row = kInvSqrt128[(u >> 45) & 127];
  double y = (row.a * m + row.b) * m + row.d;
  y *= from_bits((uint64_t)(511 - e / 2 + 1023) << 52);
  if (e % 2 == 0) y *= 1.4142135623730951;
  const double t = ((-0.5 * x) * y) * y + 1.5;
  return x * (t * y);
}

#endif

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT double __qstdFloor(double x) { return cvn::stats::floor_impl(x); }
CVN_EXPORT double __qstdLn(double x) { return cvn::stats::ln_impl(x); }
CVN_EXPORT float __qstsLn(float x) { return (float)cvn::stats::ln_impl(x); }
CVN_EXPORT double __qstdSqrt(double x) { return cvn::stats::sqrt_impl(x); }
