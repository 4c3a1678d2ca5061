// Scalar pieces of the rare-case routines of the single-precision
// error-function kernels, in double precision: the far tail of erfc, and
// the tail and central evaluations that the inverse complementary error
// function and the inverse normal distribution function share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "vecmath/erf/tables.h"
#include "vecmath/explog/exp_rare.h"
#include "vecmath/simd.h"

namespace cvn::xel::erf {

inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

// +0 with the underflow and inexact flags raised: the square of the
// smallest normal double but one.
inline float underflowed_zero() {
  const double tiny = simd::opaque(from_bits(0x0010000000000001));
  return (float)(tiny * tiny);
}

// The default NaN (0xFFC00000) of an invalid operation, with the invalid
// flag raised.
inline float invalid() {
  const float zero = simd::opaque(0.0f);
  return zero / zero;
}

// erfc(y) for y >= 10 with a relative error below 1e-9:
//   erfc(y) = e^(-y^2) / (y sqrt(pi)) (1 - q + 3 q^2 - 15 q^3 + 105 q^4 - 945 q^5),
// q = 1/(2 y^2), whose next term is below 2e-10.  y^2 carries a relative
// error of 2^-53, which e^(-y^2) turns into about 1e-14.
inline double erfc_far_tail(double y) {
  const double y2 = y * y, q = 0.5 / y2;
  const double series = 1.0 - q * (1.0 - 3.0 * q * (1.0 - 5.0 * q * (1.0 - 7.0 * q * (1.0 - 9.0 * q))));
  const double e = explog::exp_normal(explog::exp_reduce(-y2));
  return e * series / (y * from_bits(0x3FFC5BF891B4EF6B));  // sqrt(pi)
}

// ---------------------------------------------------------------------------
// The inverse functions' tail: s = sqrt(-ln z) for 0 < z <= 1/8, and the
// rational function N(s)/D(s); erfcinv(z) = N(s) s / D(s).
// ---------------------------------------------------------------------------

struct InverseConstants {
  uint64_t ln2;
  uint64_t log[5];   // l5 .. l1 of ln(1 + r) = r + r^2 (l1 + l2 r + ...)
  uint64_t root[5];  // q5 .. q1 of sqrt(1 + r) = 1 + r (q1 + q2 r + ...)
  uint64_t num[7];   // p6 .. p0
  uint64_t den[7];   // d6 .. d0
  uint64_t central[2][16];  // rows C0 (tau < 1/8) and C1: c0 .. c15
};
inline constexpr InverseConstants kInverse = {
    0x3FE62E42FEFA39EF,
    {0xBFC55B1E471DAADD, 0x3FC99F951AAC2647, 0xBFCFFFFF815EEF03, 0x3FD555551DBFC1DD,
     0xBFE0000000000000},
    {0x3F9C07909E448B69, 0xBFA4036CAD71ED67, 0x3FAFFFFF941190D0, 0xBFBFFFFFE05C4FFB,
     0x3FE0000000000000},
    {0x3FF00030858A3E1F, 0x4038E4D27C5EA7C2, 0x405FC271651A35CD, 0x40648ACB938984EF,
     0x40573B9FA8902AAC, 0x4046587C5F919F2C, 0xBFE4A4387D25DBBA},
    {0x3FF0000000000000, 0x4038E6F1DE947E93, 0x40602DF4FF643849, 0x40691BC57A32A049,
     0x40685A49E4B657D3, 0x405D1E6A5778B0D8, 0x4046F5A7FFFC17FB},
    {{0x3FEC5BF891B4F2DA, 0x3FF0000000000000, 0x3FCDB29FB2537066, 0, 0x3FC053C416C1708E, 0,
      0x3FB6266AA6EB3C65, 0, 0x3FB12885A83A1F16, 0, 0, 0, 0, 0, 0, 0x8000000000000000},
     {0x3FF3D60B08DF7CDC, 0x3FF0000000000000, 0xC027C83385D06BE7, 0xC024E7C78D63FFA1,
      0x404427831E786FF2, 0x4043D4A28193E342, 0xC04D21F51F0BE243, 0xC050BBE7645434D3,
      0x404132F01E77675B, 0x4048D186D5BBFB91, 0xC01A2A295CC269B1, 0xC02B9410B0B3C252,
      0x3FC6FD9BB64DD69D, 0x3FED28EF24D12A8C, 0x3FEC000000000000, 0xBFEC000000000000}},
};

// p(x) by Horner's rule from the highest coefficient, each step a
// multiply-add (fused in the AVX2 build).
template <size_t N>
inline double horner(double x, const uint64_t (&c)[N]) {
  double p = from_bits(c[0]);
  for (size_t i = 1; i < N; ++i) p = simd::mul_add(p, x, from_bits(c[i]));
  return p;
}

// The logarithm and square-root tables of one function: -ln R_j or ln m_j
// (16 entries), sqrt(1/R_j) or sqrt(m_j) (32 entries).
struct TailTables {
  const double *log;
  const double *root;
};
inline TailTables erfcinv_tail_tables() {
  return {doubles(inverse_log_bits), doubles(inverse_sqrt_bits)};
}
inline TailTables cdfnorminv_tail_tables() {
  return {doubles(inverse_log_bits) + 16, doubles(inverse_sqrt_bits) + 32};
}

struct TailValue {
  double numerator, s, denominator;
};

// z = 2^E m, ln z = E ln 2 - ln R_j + ln(1 + rho) with rho = m R_j - 1 small;
// L = -ln z = 2^F m', sqrt(L) = 2^h sqrt(M) with M = L 2^-2h in [1, 4) and
// sqrt(M) = sqrt(1/R_i) sqrt(1 + sigma), sigma = M R_i - 1.
inline TailValue inverse_tail(double z, const TailTables &tables) {
  const InverseConstants &K = kInverse;
  const double *recip = doubles(inverse_recip_bits);
  const uint64_t zb = std::bit_cast<uint64_t>(z);
  const int E = (int)(zb >> 52) - 1023;
  const int j = (int)(zb >> 48) & 15;
  const double m = std::bit_cast<double>((zb & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double rho = simd::mul_add(m, recip[j], -1.0);
  const double lambda = simd::mul_add(horner(rho, K.log) * rho, rho, rho);
  const double L = -(lambda + simd::mul_add((double)E, from_bits(K.ln2), tables.log[j]));
  const uint64_t lb = std::bit_cast<uint64_t>(L);
  const int F = (int)(lb >> 52) - 1023;  // at least 1: L > ln 8
  const int h = F >> 1, p = F - 2 * h;
  const int i = 16 * p + ((int)(lb >> 48) & 15);
  const double M = L * explog::pow2(-2 * h);
  const double sigma = simd::mul_add(M, recip[i], -1.0);
  const double kappa = simd::mul_add(sigma, horner(sigma, K.root), 1.0);
  const double s = kappa * (explog::pow2(h) * tables.root[i]);
  return {horner(s, K.num), s, horner(s, K.den)};
}

struct CentralValue {
  double numerator, denominator;
};

// For tau = |1 - x| < 7/8: erfcinv(x) = (1 - x) N(w)/D(w), with w = tau^2
// (tau < 1/8) or tau^2 - 0.765625.
inline CentralValue inverse_central(double tau) {
  const uint64_t(&c)[16] = kInverse.central[tau >= 0.125 ? 1 : 0];
  const double w = (tau + from_bits(c[14])) * (tau + from_bits(c[15]));
  double n = from_bits(c[12]), d = from_bits(c[13]);
  for (int k = 10; k >= 0; k -= 2) {
    n = simd::mul_add(n, w, from_bits(c[k]));
    d = simd::mul_add(d, w, from_bits(c[k + 1]));
  }
  return {n, d};
}

}  // namespace cvn::xel::erf
