// Scalar square root for the rare cases of Sqrt (positive subnormals, and in
// double precision the numbers from 2^1022 up).
//
// x = y 4^K with y in [1, 4); a seed r0 ~ 1/sqrt(y) from the 512-row table,
// three coupled Goldschmidt steps take S ~ sqrt(y) and H ~ 1/(2 sqrt(y)) to
// about 2^-60, and one correction with the exact residual y - S^2 (S split
// into halves of 26 bits) finishes:  sqrt(x) = (S + H (y - S^2)) 2^K.
#include "vecmath/roots/sqrt_scalar.h"

#include <bit>
#include <cstdint>

#include "vecmath/roots/lanes.h"
#include "vecmath/roots/tables.h"

namespace cvn::xel::roots {
namespace {

struct Constants {
  uint64_t subnormal_scale;  // 2^200; the root's exponent then drops by 100
  uint64_t half;
  uint64_t parity[2];  // 1.0, 2.0: y = m 2^(exponent parity)
  uint64_t splitter;   // 2^27 + 1: Dekker's split into 26-bit halves
};
constexpr Constants C = {0x4C70000000000000, 0x3FE0000000000000,
                         {0x3FF0000000000000, 0x4000000000000000}, 0x41A0000002000000};

template <bool fused_middle>
SqrtParts sqrt_parts(double x) {
  uint64_t b = std::bit_cast<uint64_t>(x);
  int k = 0;
  if ((b >> 52) == 0) {
    x *= from_bits(C.subnormal_scale);
    b = std::bit_cast<uint64_t>(x);
    k = 100;
  }
  const int E = (int)(b >> 52) - 1023, p = E & 1;
  const double m = from_bits((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double y = m * from_bits(C.parity[p]);
  const double r0 = doubles(sqrt_seed_bits)[256 * p + (int)((b >> 44) & 0xFF)];
  const double half = from_bits(C.half);
  double S = y * r0, H = half * r0;
  for (int i = 0; i < 3; ++i) {
    const double e = mul_add(-H, S, half);
    S = mul_add(S, e, S);
    H = mul_add(H, e, H);
  }
  const double t = S * from_bits(C.splitter);
  const double hi = t - (t - S), lo = S - hi;
  double rho = mul_add(-hi, hi, y);
  if constexpr (fused_middle)
    rho = mul_add(-(2 * hi), lo, rho);
  else
    rho = mul_add(-2.0, hi * lo, rho);
  rho = mul_add(-lo, lo, rho);
  return {y, S, H, rho, (E - p) / 2 - k};
}

template <bool fused_middle>
double sqrt_scalar(double x) {
  const SqrtParts s = sqrt_parts<fused_middle>(x);
  return mul_add(s.H, s.rho, s.S) * from_bits((uint64_t)((s.K + 1023) & 0x7FF) << 52);
}

}  // namespace

double sqrt_scalar_rounded_middle(double x) { return sqrt_scalar<false>(x); }
SqrtParts sqrt_parts_rounded_middle(double x) { return sqrt_parts<false>(x); }

}  // namespace cvn::xel::roots

extern "C" double cvn_xel_kernel_dSqrtScalar(double x) {
  return cvn::xel::roots::sqrt_scalar<true>(x);
}
