// e^a and the series of sinh a in x87 extended precision, for the compatible
// build's unit-stride hyperbolic kernels (hyp.h), which run with the x87 unit
// at 64-bit precision and round to nearest.
//
//   a log2(e) = n + f, |f| <= 1/2 + 2^-40,  e^a = 2^n e^(f ln 2)
// with f exact (a log2(e) is rounded once, an error of 2^-57 at most for
// a < 90), e^g, g = f ln 2, by its Taylor series to g^13 (|g| <= 0.3466: the
// rest is below 2^-52 relative), and 2^n a double power of two.
#include "vecmath/invtrig/hyp.h"

#if !CVN_XEL_AVX2

namespace cvn::xel::invtrig {
namespace {

// An extended value by its sign-and-exponent word and 64-bit significand.
struct ExtendedBits {
  uint64_t significand;
  uint16_t sign_exponent;
  uint16_t pad[3];
};
constexpr long double ext(uint16_t sign_exponent, uint64_t significand) {
  return std::bit_cast<long double>(ExtendedBits{significand, sign_exponent, {0, 0, 0}});
}

constexpr long double kLog2e = ext(0x3FFF, 0xB8AA3B295C17F0BC);
constexpr long double kLn2 = ext(0x3FFE, 0xB17217F7D1CF79AC);

// 1/k!, k = 0 .. 15, each rounded once to the extended format.
struct InverseFactorials {
  long double c[16];
  constexpr InverseFactorials() : c() {
    long double f = 1.0L;
    for (int i = 0; i < 16; ++i) {
      if (i > 0) f *= i;
      c[i] = 1.0L / f;
    }
  }
};
constexpr InverseFactorials kInverseFactorials;

}  // namespace

ExtendedExp extended_exp(float a) {
  // n, the integer nearest to a log2(e) (give or take one, which the series
  // absorbs), and 2^n in the SSE unit: no x87 conversion to an integer, which
  // would switch the rounding control for it.
  const double shifter = 0x1.8p52;
  const double nd = ((double)a * 1.4426950408889634 + shifter) - shifter;
  const int n = (int)nd;
  const long double g = ((long double)a * kLog2e - (long double)nd) * kLn2;
  // The even and the odd terms as two independent chains in g^2.
  const long double g2 = g * g;
  long double even = kInverseFactorials.c[12], odd = kInverseFactorials.c[13];
  for (int i = 10; i >= 0; i -= 2) {
    even = even * g2 + kInverseFactorials.c[i];
    odd = odd * g2 + kInverseFactorials.c[i + 1];
  }
  const long double s = even + g * odd;
  const long double e = s * (long double)std::bit_cast<double>((uint64_t)(n + 1023) << 52);
  return {e, 1.0L / e};
}

long double extended_sinh_series(long double a) {
  const long double a2 = a * a;
  long double s = kInverseFactorials.c[15];
  for (int i = 13; i >= 3; i -= 2) s = s * a2 + kInverseFactorials.c[i];
  return a + a * a2 * s;
}

}  // namespace cvn::xel::invtrig

#endif
