// The double-length cube roots behind the rare-case routines of the cube
// root and inverse cube root and the compatible build's two-thirds power:
// they serve every finite non-zero argument, not only the ones the kernels
// flag, normal and subnormal alike, against MPFR.
#include "vecmath/roots/cube_scalar.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <random>

#include "support/ulp.h"

namespace cvn::test {
namespace {

using cvn::xel::roots::cube_root_parts;
using cvn::xel::roots::inverse_cube_root;
using cvn::xel::roots::two_thirds_power;

// Arguments spread over the bit patterns of every positive finite double.
std::vector<double> arguments() {
  return sample({0x1p-1074, 0x1.fffffffffffffp1023}, Elem::f64, 100000, 23);
}

// The largest error of `f` in ulps against x^(num/3), computed by MPFR.
template <typename F>
double worst(F f, int num) {
  mpfr_t x, y;
  mpfr_init2(x, 64);
  mpfr_init2(y, 256);
  double most = 0;
  for (double a : arguments()) {
    mpfr_set_d(x, a, MPFR_RNDN);
    mpfr_cbrt(y, x, MPFR_RNDN);
    if (num == -1) mpfr_ui_div(y, 1, y, MPFR_RNDN);
    if (num == 2) mpfr_sqr(y, y, MPFR_RNDN);
    most = std::max(most, ulp_error(f(a), y, Elem::f64));
  }
  mpfr_clear(x);
  mpfr_clear(y);
  return most;
}

TEST(CubeScalar, EveryPositiveFiniteArgument) {
  // The root in two parts, rounded once: correctly rounded but close to a
  // tie (within 2^-64 relative); its square within 2^-62.
  EXPECT_LE(worst(
                [](double a) {
                  const auto c = cube_root_parts(a);
                  return (c.hi + c.lo) * std::ldexp(1.0, c.exponent);
                },
                1),
            0.5 + 0x1p-10);
  EXPECT_LE(worst([](double a) { return two_thirds_power(a); }, 2), 0.5 + 0x1p-8);
  // The inverse cube root (within 2^-60), subnormals scaled by 2^90 as the
  // routine does.
  EXPECT_LE(worst(
                [](double a) {
                  return a < 0x1p-1022 ? inverse_cube_root(a * 0x1p90, -30, 0)
                                       : inverse_cube_root(a, 0, 0);
                },
                -1),
            0.5 + 0x1p-7);
}

}  // namespace
}  // namespace cvn::test
