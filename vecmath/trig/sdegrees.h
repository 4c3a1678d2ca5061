// What Sind and Cosd share: the sine of a remainder in radians (one odd
// polynomial per accuracy level) and the rare-case routine, a complete scalar
// algorithm in double for every float.
//
// The routine reduces exactly by 90 degrees below 2^52 (one fused operation
// gives x - 90 k) and evaluates degree polynomials of the remainder; from
// 2^52 on every float is an integer, whose residue modulo 360 comes from its
// significand with 32-bit integers (sDegReduce360) and the result from the
// table of whole degrees.
#pragma once

#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/trig/slanes.h"
#include "vecmath/trig/stables.h"

namespace cvn::xel::strig {

// sin t ~ t + t t^2 P(t^2), |t| up to a little over pi/2; coefficients from
// the highest degree down.
struct DegreeSine {
  uint32_t ep[2];   // c5, c3
  uint32_t la[4];   // c9, c7, c5, c3
  uint64_t ha[5];   // c11 .. c3
};
#if CVN_XEL_AVX2
inline constexpr DegreeSine kDegreeSine = {
    {0x3BF831A5, 0xBE29F1BE},
    {0x362EC33B, 0xB94FB6C5, 0x3C088767, 0xBE2AAAA6},
#else
inline constexpr DegreeSine kDegreeSine = {
    {0x3BF831A5, 0xBE29F1BE},
    {0x362EDE96, 0xB94FB7EB, 0x3C088769, 0xBE2AAAA6},
#endif
    {0xBE59A6887E356DF0, 0x3EC717080264D47C, 0xBF2A017D9A0553B1, 0x3F811110C4A013B4,
     0xBFC555555476967C}};

inline constexpr uint32_t kDegree = 0x3C8EFA35;          // RN(pi/180)
inline constexpr uint64_t kDegreeDouble = 0x3F91DF46A2529D39;
inline constexpr uint32_t kDegreeLimit = 0x4B80002D;     // 2^24 + 90: beyond, the routine

// sin(r degrees) in float for |r| <= about 90: t = r pi/180, the sign word
// applied to t before the polynomial (it is odd).
template <class L, class B, size_t N>
[[gnu::always_inline]] inline L sin_degrees(L r, typename L::I sign, const B (&c)[N]) {
  const L t = r * constant<L>(kDegree);
  const L t2 = t * t;
  const L ts = flip(t, sign);
  return mul_add(t2 * horner(t2, c), ts, ts);
}

// The same in double from the exact remainder R in double (HA), the sign
// (+-1) applied to t before the polynomial.
template <class D>
[[gnu::always_inline]] inline D sin_degrees_double(D R, D sign) {
  const D T = R * D::from_bits(kDegreeDouble);
  const D T2 = T * T;
  const D Ts = T * sign;
  return mul_add(T2 * horner(T2, kDegreeSine.ha), Ts, Ts);
}

// ---------------------------------------------------------------------------
// The rare-case routine
// ---------------------------------------------------------------------------

struct DegreeRare {
  uint64_t one_over_90, shifter, ninety;
  uint64_t s[8];  // S15 .. S1: sin r deg = r (S1 + S3 f + ... + S15 f^7), f = r^2
  uint64_t c[7];  // C14 .. C2: cos r deg = 1 + f (C2 + C4 f + ... + C14 f^6)
};
inline constexpr DegreeRare kDegreeRare = {
    0x3F86C16C16C16C17, 0x4338000000000000, 0x4056800000000000,
    {0xB7F1861295BBE575, 0x392740FF6EFEFEB5, 0xBA56B7117A52694E, 0x3B7F4A604C824865,
     0xBC9C368D9FA93508, 0x3DADAD94EAE10D63, 0xBEADBB820D942F78, 0x3F91DF46A2529D39},
    {0xB88D64B9D4313FF0, 0x39C0EA1B29153C39, 0xBAEBF623B640D0A9, 0x3C0F83AB5C225F89,
     0xBD2619B85BBC8FE0, 0x3E309B116A83DC85, 0xBF23F6A1DB141FBA}};

// |X| mod 360 for a float X of magnitude 2^52 or more (X = M 2^s, M the
// 53-bit significand): 2^s mod 360 repeats with period 12 from s = 3 on
// (2^12 = 1 mod 45, 2^s = 0 mod 8), and 2^32 = 256 mod 360.
inline uint32_t sDegReduce360(double X) {
  const uint64_t b = std::bit_cast<uint64_t>(X);
  const uint64_t M = (b & 0x000FFFFFFFFFFFFF) | 0x0010000000000000;
  uint32_t s = (uint32_t)((b >> 52) & 0x7FF) - 1075;
  if (s > 14) s = (s - 3) % 12 + 3;
  const uint32_t Mh = (uint32_t)(M >> 32), Ml = (uint32_t)M;
  const uint32_t m = (Mh * 256) % 360 + Ml % 360;
  return (m << s) % 360;
}

inline double degree_rare_constant(uint64_t bits) { return std::bit_cast<double>(bits); }

template <bool cosine>
int32_t degree_rare(const float *in, float *out) {
  const DegreeRare &K = kDegreeRare;
  const float x = *in;
  const double X = x;
  const uint64_t b = std::bit_cast<uint64_t>(X);
  const uint32_t E = (uint32_t)(b >> 52) & 0x7FF, sx = (uint32_t)(b >> 63);
  const float sign[2] = {1.0f, -1.0f};
  if (E == 0x7FF) {  // Inf: the default NaN; NaN: quieted
    *out = (float)(0.0 * X);
    return (b & 0x000FFFFFFFFFFFFF) == 0 ? XEL_ERRSTATUS_DOMAIN : XEL_ERRSTATUS_NONE;
  }
  if (E >= 1075) {  // whole degrees
    uint32_t n = sDegReduce360(X), q = cosine ? 1 : 0;
    if (n >= 180) q += 2, n -= 180;
    if (n >= 90) q += 1, n -= 90;
    if (n == 0 && q % 2 == 0) {
      *out = cosine ? 0.0f : (float)(0.0 * X);
      return XEL_ERRSTATUS_NONE;
    }
    const uint32_t i = cosine ? (q >> 1) & 1 : sx ^ ((q >> 1) & 1);
    const double *row = doubles(sDegSinCosTable90) + 4 * n + (q % 2 == 0 ? 0 : 2);
    *out = (float)((double)sign[i] * (row[0] + row[1]));
    return XEL_ERRSTATUS_NONE;
  }
  if (E < 959) {  // |x| < 2^-64
    *out = cosine ? (float)(1.0 - X) : (float)(X * degree_rare_constant(K.s[7]));
    return XEL_ERRSTATUS_NONE;
  }
  // x = 90 k + r exactly, |r| <= 45; the low byte of K holds k mod 256.
  const double ax = X < 0 ? -X : X;
  const double shifter = degree_rare_constant(K.shifter);
  const double Kq = simd::mul_add(ax, degree_rare_constant(K.one_over_90), shifter);
  const double k = Kq - shifter;
  const double r = simd::mul_add(-degree_rare_constant(K.ninety), k, ax);
  const uint32_t j = (uint32_t)std::bit_cast<uint64_t>(Kq) + (cosine ? 1 : 0);
  const uint32_t i = cosine ? (j >> 1) & 1 : sx ^ ((j >> 1) & 1);
  const bool cosine_case = (j & 1) != 0;
  if (r == 0) {
    if (cosine_case)
      *out = sign[i];
    else
      *out = cosine ? 0.0f : std::bit_cast<float>(sx << 31);
    return XEL_ERRSTATUS_NONE;
  }
  const double f = r * r, f2 = f * f, g = f2 * f2;
  auto c = [](uint64_t bits) { return degree_rare_constant(bits); };
  auto horner = [&](const uint64_t *p, int n) {  // p[0] the highest degree
    double v = c(p[0]);
    for (int k = 1; k < n; ++k) v = simd::mul_add(v, f, c(p[k]));
    return v;
  };
  const double s = sign[i];
  if (cosine_case) {
    const double P = simd::mul_add(horner(K.c, 3), g, horner(K.c + 3, 4));
    *out = (float)simd::mul_add(P, f * s, s);
  } else {
    const double rs = r * s;
    const double Q = simd::mul_add(horner(K.s, 4), g, horner(K.s + 4, 3) * f);
    *out = (float)simd::mul_add(rs, Q, rs * c(K.s[7]));
  }
  return XEL_ERRSTATUS_NONE;
}

}  // namespace cvn::xel::strig
