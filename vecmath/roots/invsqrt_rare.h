// The rare-case routine of sInvSqrt and dInvSqrt: every argument that is not
// a positive normal number of the kernel's range.
//
// For xd = z 4^K, z in [1, 4), T ~ 1/sqrt(z) from the 65-row table (13
// significant bits, so T^2 and z_hi T^2 are exact) and d = 1 - z T^2:
//   1/sqrt(xd) = T (1 - d)^(-1/2) 2^-K = (T + T d/2 + T d^2 P(d)) 2^-K,
// with d/2 T carried as an exact product of its leading part and the rest
// folded into P.
#pragma once

#include <bit>

#include "cvn_xel.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/roots/tables.h"

namespace cvn::xel::roots {

struct InvSqrtRareConstants {
  uint64_t index_shifter;  // 2^47 + 1: the low 6 bits of m + it are round(32 m) - 32
  uint64_t split;          // 2^27
  uint64_t half;
  uint64_t c[7];             // c7 .. c1, near the series terms 6435/32768 .. 3/8
  uint64_t subnormal_scale;  // 2^60 (double arguments); K then drops by 30
};
inline constexpr InvSqrtRareConstants kInvSqrtRare = {
    0x42E0000000000020, 0x41A0000000000000, 0x3FE0000000000000,
    {0x3FC91A80BFBF8B2A, 0x3FCAD28A9E3226DF, 0x3FCCE000C07A3B3E, 0x3FCF7FFFEC1426E4,
     0x3FD17FFFFFFE2A26, 0x3FD400000000138B, 0x3FD8000000000001},
    0x43B0000000000000,
};

// 1/sqrt(xd 2^(2 drop)) for a positive normal double xd.
inline double invsqrt_table_path(double xd, int drop) {
  const InvSqrtRareConstants &C = kInvSqrtRare;
  const uint64_t b = std::bit_cast<uint64_t>(xd);
  const int E = (int)(b >> 52) - 1023, o = E & 1, K = (E - o) / 2 - drop;
  const double m = from_bits((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double z = o ? m * 2.0 : m;
  const int j = (int)(std::bit_cast<uint64_t>(m + from_bits(C.index_shifter)) & 63) + 32 * o;
  const double T = doubles(rsqrt_table_bits)[j];
  const double split = from_bits(C.split), half = from_bits(C.half);
  const double h = z * split, z_hi = h - (h - z), z_lo = z - z_hi;
  const double T2 = T * T;
  const double d_hi = mul_add(-z_hi, T2, 1.0);
  const double w = z_lo * T2, d = d_hi - w;
  double P = from_bits(C.c[0]);
  for (int i = 1; i < 7; ++i) P = mul_add(P, d, from_bits(C.c[i]));
  P = P * d * d;
  const double g = d_hi * split, dh = g - (g - d_hi), dl = d_hi - dh;
  P = mul_add(-half, w - dl, P);
  const double q = (half * T) * dh, s = T + q, err = (T - s) + q;
  return (mul_add(P, T, err) + s) * from_bits((uint64_t)(1023 - K) << 52);
}

// NaNs give x / x (quieted), -Inf and negative numbers the NaN of 0/0
// (domain error), +Inf +0, zeros (and subnormals under denormals-are-zero)
// 1/x, an infinity of their sign (division by zero); the others the table
// path, in double.
template <typename T>
int32_t invsqrt_rare(const T *in, T *out) {
  using B = Layout<T>;
  const T x = *in;
  const typename B::U b = std::bit_cast<typename B::U>(x);
  if ((b & B::exponent) == B::exponent) {
    if (x != x || b == (B::sign | B::exponent)) {
      *out = x / opaque(x);
      return x != x ? XEL_ERRSTATUS_NONE : XEL_ERRSTATUS_DOMAIN;
    }
    *out = 0;
    return XEL_ERRSTATUS_NONE;
  }
  double xd = x;  // exact; under denormals-are-zero a subnormal reads as zero
  int drop = 0;
  if (sizeof(T) == 8 && (b & B::exponent) == 0) {
    xd = x * from_bits(kInvSqrtRare.subnormal_scale);
    drop = 30;
  }
  if (xd < 0) {
    *out = (T)(opaque(0.0) / opaque(0.0));
    return XEL_ERRSTATUS_DOMAIN;
  }
  if (xd == 0) {
    *out = opaque(T(1)) / x;
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *out = (T)invsqrt_table_path(xd, drop);
  return XEL_ERRSTATUS_NONE;
}

}  // namespace cvn::xel::roots
