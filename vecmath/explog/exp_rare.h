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

#include "vecmath/explog/tables.h"
#include "vecmath/polynomial.h"
#include "vecmath/simd.h"

namespace cvn::xel::explog {

struct ExpRareConstants {
  uint64_t k64;        // 64 / ln 2
  uint64_t shifter;    // 1.5 2^52
  uint64_t ln2_64_hi;  // ln 2 / 64, low 17 significand bits zero
  uint64_t ln2_64_lo;  // RN(ln 2 / 64 - ln2_64_hi)
  uint64_t a[5];       // A5 .. A1 of P
  uint64_t split;      // 1.5 2^32: (s + s split) - s split keeps the leading bits of s
  uint64_t two_m60;    // 2^-60
};
inline constexpr ExpRareConstants kExpRare = {
    0x40571547652B82FE, 0x4338000000000000, 0x3F862E42FEFA0000, 0x3D1CF79ABC9E3B3A,
    {0x3F56C16A1C2A3FFD, 0x3F8111123AAF20D3, 0x3FA5555555558FCC, 0x3FC55555555548F8,
     0x3FE0000000000000},
    0x41F8000000000000, 0x3C30000000000000};

struct ExpReduced {
  int32_t M;  // floor(N / 64)
  double hi;  // RN(2^(j/64))
  double v;   // 2^(j/64) (1 + q) - hi
};

inline double exp_rare_constant(uint64_t bits) { return std::bit_cast<double>(bits); }

// 2^e for -1022 <= e <= 1023.
inline double pow2(int32_t e) { return std::bit_cast<double>((uint64_t)(e + 1023) << 52); }

inline ExpReduced exp_reduce(double x) {
  const ExpRareConstants &K = kExpRare;
  const double shifter = exp_rare_constant(K.shifter);
  const double t = x * exp_rare_constant(K.k64) + shifter;  // two roundings
  const int32_t N = (int32_t)std::bit_cast<uint64_t>(t);
  const double k = t - shifter;
  const double L1 = exp_rare_constant(K.ln2_64_hi), L2 = exp_rare_constant(K.ln2_64_lo);
  const Exp2Row &row = exp_callout_row(N & 63);
#if CVN_XEL_AVX2
  const double r = __builtin_fma(-k, L2, __builtin_fma(-k, L1, x));
  const double P = simd::horner_fused(simd::f64x1(r), K.a).v;
  const double q = __builtin_fma(P * r, r, r);
#else
  // The high part first: k L1 is exact and close to x, so x - k L1 is exact
  // and the low part corrects it.  (Subtracting the low part first rounds at
  // the scale of x: near the overflow bound that loses all of r.)
  const double r = (x - k * L1) - k * L2;
  const double P = simd::horner_rounded(simd::f64x1(r), K.a).v;
  const double q = (P * r) * r + r;
#endif
  return {N >> 6, row.hi, (q + row.lo) * row.hi};
}

// e^x for results in the normal range (M <= 1024).
inline double exp_normal(const ExpReduced &e) {
  const double w = e.v + e.hi;
  if (e.M <= 1023) return w * pow2(e.M);
  return (w * pow2(1023)) * 2.0;
}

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

}  // namespace cvn::xel::explog
