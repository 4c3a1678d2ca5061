// e^a and the series of sinh a in x87 extended precision, for the compatible
// build's unit-stride hyperbolic kernels (hyp.h), which run with the x87 unit
// at 64-bit precision and round to nearest.
//
//   a log2(e) = n + f, |f| <= 1/2,  e^a = 2^n e^(f ln 2)
// with f exact (a log2(e) is rounded once, an error of 2^-57 at most for
// a < 90), e^g, g = f ln 2, by its Taylor series to g^15 (|g| <= 0.347: the
// rest is below 2^-60 relative), and 2^n put into the exponent.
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

ExtendedExp extended_exp(long double a) {
  const long double shifter = ext(0x403E, 0xC000000000000000);  // 1.5 2^63
  const long double t = a * kLog2e;
  const long double n = (t + shifter) - shifter;
  const long double g = (t - n) * kLn2;
  long double s = kInverseFactorials.c[15];
  for (int i = 14; i >= 0; --i) s = s * g + kInverseFactorials.c[i];
  const long double e = s * ext((uint16_t)(0x3FFF + (int)n), 0x8000000000000000);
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
