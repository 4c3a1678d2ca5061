// Scalar helpers of the double-precision complex kernels' rare-case
// routines: significands and exponents, and the one rounding of a scaled
// double-double value.
#include "vecmath/complexarith/complexarith.h"

#include <cmath>

namespace cvn::xel::complexarith {

Scaled scaled(double x) {
  int shift = 0;
  if (magnitude_bits(x) < (uint64_t(1) << 52)) {  // subnormal
    x *= 0x1p53;
    shift = 53;
  }
  const uint64_t b = bits_of(x);
  const int field = (int)((b >> 52) & 0x7FF);
  return {of_bits<double>((b & 0x800FFFFFFFFFFFFF) | 0x3FF0000000000000), field - 1023 - shift};
}

double round_scaled(double hi, double lo, int e) {
  // hi into [1, 2), its exponent joining e; lo by the same power.
  const Scaled s = scaled(hi);
  e += s.e;
  double h = s.m;
  double l = lo * power_of_two(-s.e);
  // h + l rounded, and what the rounding left (exact: |l| < |h|).
  const double r = h + l;
  l -= r - h;
  h = r;
  if (std::fabs(h) >= 2) {
    h *= 0.5, l *= 0.5, ++e;
  } else if (std::fabs(h) < 1) {
    h *= 2, l *= 2, --e;
  }
  if (e > 1023) return h * opaque(0x1p1023) * 0x1p1023;
  if (e >= -1022) return h * power_of_two(e);
  if (e < -1075) return h * opaque(0x1p-1022) * 0x1p-1022;
  // The subnormal grid: |h + l| 2^(e + 1074) rounded to an integer n, ties
  // to even (t < 2^52 is exact, as are the steps below), then n 2^-1074
  // with the sign of h.
  const double t = std::fabs(h) * power_of_two(e + 1074);
  const double lt = (h < 0 ? -l : l) * power_of_two(e + 1074);
  double n = opaque(t + 0x1p52) - 0x1p52;
  const double d = t - n;
  if (d == 0.5 && lt > 0)
    n += 1;
  else if (d == -0.5 && lt < 0)
    n -= 1;
  return with_sign_of(n * opaque(0x1p-1022) * 0x1p-52, h);
}

}  // namespace cvn::xel::complexarith
