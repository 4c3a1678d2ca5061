// The scalar exponential shared by the rare-case routines of sExp (HA and the
// compatible build) and dExp, in double.
//
//   x = (64 M + j) ln2/64 + r,  e^x = 2^M 2^(j/64) e^r = 2^M (hi + v)
//
// with N = 64 M + j the integer nearest to 64 x / ln 2, ln 2/64 in two parts,
// e^r - 1 = q = r + r^2 P(r) of degree 6, (hi, lo) row j of the table of
// 2^(j/64) with a relative correction, and v = (q + lo) hi.  The callers
// check the arguments first: |x| < 746, so N fits 32 bits.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "vecmath/explog/tables.h"
#include "vecmath/polynomial.h"
#include "vecmath/simd.h"

namespace cvn::xel::explog {

struct ExpRareConstants {
  uint64_t k64;        // 64 / ln 2
  uint64_t ln2_64_hi;  // ln 2 / 64, low 17 significand bits zero
  uint64_t ln2_64_lo;  // RN(ln 2 / 64 - ln2_64_hi)
  uint64_t a[5];       // A5 .. A1 of P
  uint64_t split;      // 1.5 2^32: (s + s split) - s split keeps the leading bits of s
  uint64_t two_m60;    // 2^-60
};
inline constexpr ExpRareConstants kExpRare = {
    0x40571547652B82FE, 0x3F862E42FEFA0000, 0x3D1CF79ABC9E3B3A,
    {0x3F56C16A1C2A3FFD, 0x3F8111123AAF20D3, 0x3FA5555555558FCC, 0x3FC55555555548F8,
     0x3FE0000000000000},
    0x41F8000000000000, 0x3C30000000000000};

struct ExpReduced {
  int32_t M;  // floor(N / 64)
  double hi;  // RN(2^(j/64))
  double v;   // 2^(j/64) (1 + q) - hi
};

inline double exp_rare_constant(uint64_t bits) { return std::bit_cast<double>(bits); }

// +Inf and NaN give x x (a NaN comes back quiet), -Inf gives +0; false for
// a finite x.
template <typename T>
inline bool exp_infinite_or_nan(const T *x, T *y) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  constexpr U exponent = sizeof(T) == 4 ? 0x7F800000 : 0x7FF0000000000000;
  constexpr U minus_infinity = sizeof(T) == 4 ? 0xFF800000 : 0xFFF0000000000000;
  const U b = std::bit_cast<U>(*x);
  if ((b & exponent) != exponent) return false;
  *y = b == minus_infinity ? T(0) : *x * *x;
  return true;
}

// +Inf and +0 formed as products, raising overflow or underflow (and inexact).
inline double overflowing() {
  const double big = simd::opaque(std::bit_cast<double>(0x7FEFFFFFFFFFFFFFull));
  return big * big;
}
inline double underflowing() {
  const double tiny = simd::opaque(std::bit_cast<double>(0x0010000000000001ull));
  return tiny * tiny;
}

// 2^e for -1022 <= e <= 1023.
inline double pow2(int32_t e) { return std::bit_cast<double>((uint64_t)(e + 1023) << 52); }

// x = k c/64 + r with k the integer nearest to 64 x / c (in the low 32 bits
// of the sum with the shifter 1.5 2^52, the product rounded first) and c/64
// = hi + lo, hi short enough that k hi is exact.
struct Reduced64 {
  int32_t k;
  double r;
};
inline Reduced64 reduce64(double x, uint64_t k64, uint64_t hi, uint64_t lo) {
  const double shifter = 0x1.8p52;
  const double t = x * std::bit_cast<double>(k64) + shifter;  // two roundings
  const double k = t - shifter;
  const double L1 = std::bit_cast<double>(hi), L2 = std::bit_cast<double>(lo);
#if CVN_XEL_AVX2
  const double r = __builtin_fma(-k, L2, __builtin_fma(-k, L1, x));
#else
  // The high part first: k L1 is exact and close to x, so x - k L1 is exact
  // and the low part corrects it.  (Subtracting the low part first rounds at
  // the scale of x: near the ends of the range that loses the low bits of r
  // or all of it.)
  const double r = (x - k * L1) - k * L2;
#endif
  return {(int32_t)std::bit_cast<uint64_t>(t), r};
}

inline ExpReduced exp_reduce(double x) {
  const ExpRareConstants &K = kExpRare;
  const auto [N, r] = reduce64(x, K.k64, K.ln2_64_hi, K.ln2_64_lo);
  const double P = simd::horner(simd::f64x1(r), K.a).v;
  const double q = simd::mul_add(P * r, r, r);
  const Exp2Row &row = exp_callout_row(N & 63);
  return {N >> 6, row.hi, (q + row.lo) * row.hi};
}

// w 2^M for results in the normal range (M <= 1024).
inline double scale_normal(double w, int32_t M) {
  if (M <= 1023) return w * pow2(M);
  return (w * pow2(1023)) * 2.0;
}

// e^x for results in the normal range (M <= 1024).
inline double exp_normal(const ExpReduced &e) { return scale_normal(e.v + e.hi, e.M); }

// e^x for results below the normal range (M >= -1080): the sum is formed at
// 2^60 times its size, split into a head of about 21 bits and the rest, and
// scaled down, so that the one rounding into the subnormal range happens in
// the last sum.
inline double exp_below_normal(const ExpReduced &e) {
  const double g = pow2(e.M + 60), two_m60 = exp_rare_constant(kExpRare.two_m60);
  const double p1 = e.v * g, p2 = g * e.hi, s = p1 + p2;
  if (e.M <= -1033) return s * two_m60;
  const double d = (p2 - s) + p1;
  const double c = s * exp_rare_constant(kExpRare.split);
  const double h = (s + c) - c;
  const double l = (s - h) + d;
  return h * two_m60 + l * two_m60;
}

// ---- 2^x and 10^x -----------------------------------------------------------

// The rare cases of sExp2 and dExp2:
//   x = M + j/64 + r,  2^x = 2^M hi (1 + lo + r p(r))
// with x + 1.5 2^46 rounding x to a multiple of 1/64 (its low bits hold
// 64 M + j), r = x - that multiple exact, |r| <= 1/128, and p of degree 4
// with 2^r - 1 = r p(r).  (hi, lo) is row j of the table of 2^(j/64) with a
// relative correction.  |x| < 2^14, so 64 M + j fits 32 bits.
struct Exp2Reduced {
  int32_t M;
  double w;  // 2^(x - M)
};
inline constexpr uint64_t kExp2Poly[5] = {0x3F55D870C4D8440A, 0x3F83B2AD33F8B48B,
                                          0x3FAC6B08D7076268, 0x3FCEBFBDFF82A23A,
                                          0x3FE62E42FEFA39EF};

inline Exp2Reduced exp2_reduce(double x) {
  const double shifter = 0x1.8p46;
  const double u = x + shifter;
  const int32_t N = (int32_t)std::bit_cast<uint64_t>(u);
  const double r = x - (u - shifter);
  const double p = simd::horner(simd::f64x1(r), kExp2Poly).v;
  const Exp2Row &row = exp_callout_row(N & 63);
  return {N >> 6, simd::mul_add(simd::mul_add(p, r, row.lo), row.hi, row.hi)};
}

// The rare cases of sExp10 and dExp10:
//   x = N log10(2)/64 + r,  10^x = 2^M hi (1 + q),  q = lo + r P(r)
// with N = 64 M + j the integer nearest to 64 x log2(10), log10(2)/64 in two
// parts (the high part with 16 low zero bits, so N times it is exact),
// 10^r - 1 = r P(r) of degree 5 and (hi, lo) row j of the table of 2^(j/64)
// with a relative correction.  |x| < 2^10.
struct Exp10Reduced {
  int32_t M;
  double hi;
  double q;
};
struct Exp10RareConstants {
  uint64_t k64;       // 64 log2(10)
  uint64_t lg2_hi;    // log10(2) / 64, low 16 significand bits zero
  uint64_t lg2_lo;    // RN(log10(2) / 64 - lg2_hi)
  uint64_t d[5];      // D5 .. D1
};
inline constexpr Exp10RareConstants kExp10Rare = {
    0x406A934F0979A371, 0x3F734413509F0000, 0x3D1E7FBCC47C4ACD,
    {0x3FE1427C87C70A85, 0x3FF2BD77B840F0BF, 0x4000470591E2BC10, 0x40053524C73CD20A,
     0x40026BB1BBB55515}};

inline Exp10Reduced exp10_reduce(double x) {
  const Exp10RareConstants &K = kExp10Rare;
  const auto [N, r] = reduce64(x, K.k64, K.lg2_hi, K.lg2_lo);
  const double P = simd::horner(simd::f64x1(r), K.d).v;
  const Exp2Row &row = exp_callout_row(N & 63);
  return {N >> 6, row.hi, simd::mul_add(P, r, row.lo)};
}

// ---- e^x in single precision -----------------------------------------------

// The rare cases of sExp LA and EP and of sExpm1 LA and EP:
//   x = N ln 2 + r,  e^x = 2^N p(r)
// N the integer nearest to x / ln 2 (low bits of the sum with 1.5 2^23),
// ln 2 in two parts, p of degree 5.  For |x| < 104.
struct ExpSingle {
  int32_t N;
  float p;
};
struct ExpSingleConstants {
  uint32_t shifter;  // 1.5 2^23
  uint32_t inv_ln2;  // RN(1/ln 2)
  uint32_t ln2_hi;   // ln 2, low 9 significand bits zero
  uint32_t ln2_lo;   // RN(ln 2 - ln2_hi)
  uint32_t c[6];     // c5 .. c0
};
inline constexpr ExpSingleConstants kExpSingle = {
    0x4B400000, 0x3FB8AA3B, 0x3F317200, 0x35BFBE8E,
    {0x3C0950EF, 0x3D2BB1B6, 0x3E2AA9C6, 0x3EFFFE85, 0x3F800001, 0x3F800001}};

inline ExpSingle exp_single(float x) {
  const ExpSingleConstants &K = kExpSingle;
  const float shifter = std::bit_cast<float>(K.shifter);
  const float u = x * std::bit_cast<float>(K.inv_ln2) + shifter;  // two roundings
  const int32_t N = (int16_t)std::bit_cast<uint32_t>(u);
  const simd::f32x1 n = u - shifter;
  const simd::f32x1 ln2_hi = std::bit_cast<float>(K.ln2_hi), ln2_lo = std::bit_cast<float>(K.ln2_lo);
  const simd::f32x1 r = simd::neg_mul_add(n, ln2_lo, simd::neg_mul_add(n, ln2_hi, simd::f32x1(x)));
  return {N, simd::horner(r, K.c).v};
}

}  // namespace cvn::xel::explog
