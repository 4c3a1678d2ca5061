// The table path shared by the rare-case routines of sLn and dLn.
//
// For m in [1, 2) and the exponent E of the argument: j = round(64 (m - 1)),
// c0 ~ 1 / (1 + j/64) from row j, and
//   ln(2^E m) = E ln 2 - ln c0 + ln(1 + w),  w = c0 m - 1,
// with E ln 2 - ln c0 carried in two parts A + B and w in two parts u + v
// (u exact: m_hi has at most 32 significant bits and c0 at most 12).
// Q is the polynomial of ln(1 + w) = w + w^2 Q(w).  The callers finish the
// sum each in its own order.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "cvn_xel.h"

#include "vecmath/explog/tables.h"
#include "vecmath/polynomial.h"
#include "vecmath/simd.h"

namespace cvn::xel::explog {

struct LnRareConstants {
  uint64_t ln2_hi;         // ln 2 to a multiple of 2^-42
  uint64_t ln2_lo;         // RN(ln 2 - ln2_hi)
  uint64_t index_shifter;  // 2^46 + 1: the low 7 bits of m + it are round(64 (m - 1))
  uint64_t split_shifter;  // 2^21: (m + it) - it is m to a multiple of 2^-31
  uint64_t q[7];           // q8 .. q2
};
inline constexpr LnRareConstants kLnRare = {
    0x3FE62E42FEFA3800, 0x3D2EF35793C76730, 0x42D0000000000040, 0x4140000000000000,
    {0xBFC000B405A2836D, 0x3FC249C02481059D, 0xBFC555555228B38F, 0x3FC9999997B36C81,
     0xBFD0000000000262, 0x3FD5555555555613, 0xBFE0000000000000}};

struct LnTablePath {
  double A, B;  // E ln2_hi + c1 and E ln2_lo + c2
  double u, v;  // c0 m_hi - 1 (exact) and c0 m_lo
  double w;     // u + v
  double Q;
};

inline LnTablePath ln_table_path(double m, double E) {
  const LnRareConstants &K = kLnRare;
  const double index_shifter = std::bit_cast<double>(K.index_shifter);
  const double split = std::bit_cast<double>(K.split_shifter);
  const int j = (int)(std::bit_cast<uint64_t>(m + index_shifter) & 0x7F);
  const LnRow &row = ln_callout_row(j);
  const double m_hi = (m + split) - split, m_lo = m - m_hi;
  const double ln2_hi = std::bit_cast<double>(K.ln2_hi), ln2_lo = std::bit_cast<double>(K.ln2_lo);
  LnTablePath p;
#if CVN_XEL_AVX2
  p.A = __builtin_fma(ln2_hi, E, row.c1);
  p.B = __builtin_fma(E, ln2_lo, row.c2);
  p.u = __builtin_fma(m_hi, row.c0, -1.0);
  p.v = row.c0 * m_lo;
  p.w = p.u + p.v;
  p.Q = simd::horner_fused(simd::f64x1(p.w), K.q).v;
#else
  p.A = ln2_hi * E + row.c1;
  p.B = ln2_lo * E + row.c2;
  p.u = row.c0 * m_hi - 1.0;
  p.v = row.c0 * m_lo;
  p.w = p.u + p.v;
  p.Q = simd::horner_rounded(simd::f64x1(p.w), K.q).v;
#endif
  return p;
}

// The start shared by the rare cases of dLn, dLog10 and sLog10, for an x
// that is not a positive normal number: -Inf gives the default NaN (domain
// error), +Inf and NaN x x; a zero or subnormal is scaled by 2^scale (a
// subnormal under denormals-are-zero reads as a zero of its sign), then a
// zero gives -Inf (division by zero) and a negative x the default NaN
// (domain error).  Returns true with *y and `status` set when done;
// otherwise X = x 2^-adjust is a positive normal number.
template <int scale, typename T>
bool log_special(const T *x, T *y, int32_t &status, T &X, int &adjust) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  constexpr U exponent = sizeof(T) == 4 ? 0x7F800000 : 0x7FF0000000000000;
  constexpr U minus_infinity = sizeof(T) == 4 ? 0xFF800000 : 0xFFF0000000000000;
  const U b = std::bit_cast<U>(*x);
  status = XEL_ERRSTATUS_NONE;
  if ((b & exponent) == exponent) {
    if (b == minus_infinity) {
      *y = simd::opaque(T(0)) / simd::opaque(T(0));
      status = XEL_ERRSTATUS_DOMAIN;
    } else {
      *y = *x * *x;  // +Inf stays, a NaN comes back quiet
    }
    return true;
  }
  X = *x;
  adjust = 0;
  if ((b & exponent) == 0) {
    X = *x * T(uint64_t(1) << scale);
    adjust = -scale;
  }
  if (X == 0) {
    *y = simd::opaque(T(-1)) / simd::opaque(T(0));
    status = XEL_ERRSTATUS_DIVBYZERO;
    return true;
  }
  if (!(X > 0)) {
    *y = simd::opaque(T(0)) / simd::opaque(T(0));
    status = XEL_ERRSTATUS_DOMAIN;
    return true;
  }
  return false;
}

// ln(2^E m) = (A + u) + ((w Q) w + (v + B)), fused in the AVX2 build: the sum
// of the dLn and dLog1p rare cases (and of the compatible dLog1p).
inline double ln_table_sum(const LnTablePath &p) {
  return (p.A + p.u) + simd::mul_add(p.w * p.Q, p.w, p.v + p.B);
}

}  // namespace cvn::xel::explog
