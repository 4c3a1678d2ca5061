// The scalar floor, logarithm and square root, against the C library and
// MPFR.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "stats_test.h"
#include "support/ulp.h"

namespace cvn::test::stats {
namespace {

// Checks three scalar routines in fixed edge cases and in seeded sweeps that repeat from run to
// run. Floor has to match std::floor bit for bit, while logarithm and square root are measured in
// ulps against 200-bit MPFR values, and only the worst error is held to a bound. CVN_XEL_AVX2
// selects the bound and some of the edge expectations.
double from_bits(uint64_t u) {
  double x;
  std::memcpy(&x, &u, 8);
  return x;
}

// Unlike ==, this tells -0.0 from 0.0, so a lost sign of zero fails.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

TEST(Scalar, FloorEdgesAndSweep) {
  // At 2^51 doubles are 0.5 apart, so big + 0.5 is exact and still has a fraction to drop; from
  // 2^52 on every double is an integer.
  const double big = 0x1p51;
  const struct {
    double x, floor;
  } edges[] = {{-0.5, -1},          {-0.0, -0.0},        {0.5, 0.0},
               {-2.5, -3},          {big + 0.5, big},    {-(big + 0.5), -(big + 1)},
               {0x1p52 + 1, 0x1p52 + 1}, {-0x1p52 - 1, -0x1p52 - 1}, {3, 3},
               {-3, -3},            {0x1p-1074, 0},      {-0x1p-1074, -1},
               {1e300, 1e300},      {-INFINITY, -INFINITY}, {0.0, 0.0}};
  for (const auto &e : edges)
    EXPECT_TRUE(same_bits(__qstdFloor(e.x), e.floor)) << e.x << " -> " << __qstdFloor(e.x);
  EXPECT_TRUE(std::isnan(__qstdFloor(NAN)));
  Random r(5);
  for (int k = 0; k < 200000; ++k) {
    // Any finite double: random bits with the exponent kept below 2^60.
    uint64_t u = r.next();
    // Keeps sign and mantissa and reduces the exponent field to 0 ... 1083. A field of 2047
    // becomes 963, so no infinity or NaN arises, while 0 still gives subnormals.
    u = (u & 0x800fffffffffffffull) | ((u >> 52 & 0x7ff) % 1084) << 52;
    const double x = from_bits(u);
    ASSERT_TRUE(same_bits(__qstdFloor(x), std::floor(x))) << x;
  }
}

// The 200-bit variable takes x exactly, and the logarithm then overwrites it in place.
double ln_ulp(double x, double got) {
  mpfr_t e;
  mpfr_init2(e, 200);
  mpfr_set_d(e, x, MPFR_RNDN);
  mpfr_log(e, e, MPFR_RNDN);
  const double u = ulp_error(got, e, Elem::f64);
  mpfr_clear(e);
  return u;
}

TEST(Scalar, LogarithmEdges) {
  EXPECT_TRUE(same_bits(__qstdLn(1.0), 0.0));
  EXPECT_EQ(__qstdLn(2.0), 0x1.62e42fefa39efp-1);  // ln 2 correctly rounded
  EXPECT_EQ(__qstdLn(0.5), -0x1.62e42fefa39efp-1);
  EXPECT_EQ(__qstdLn(0x1p-1074), -744.4400719213812);
  // The AVX2 build answers zero with the logarithm of the smallest subnormal, 2^-1074.
  EXPECT_EQ(__qstdLn(0.0), CVN_XEL_AVX2 ? -744.4400719213812 : -INFINITY);
  EXPECT_TRUE(same_bits(__qstsLn(1.0f), 0.0));
  const float e = (float)M_E;
  EXPECT_EQ(__qstsLn(e), (float)std::log((long double)e));
}

TEST(Scalar, LogarithmAccuracy) {
  // About half an ulp in both builds.
  const double bound = CVN_XEL_AVX2 ? 0.53 : 0.6;
  // The ranges crowd around 1, where the logarithm passes through zero and a small absolute error
  // is many ulps.
  const Range ranges[] = {{0x1p-1074, 0x1p-1022}, {0x1p-1022, 0.5},       {0.5, 0.984375},
                          {0.984375, 1.015625},   {1.015625, 2},          {2, 1e308},
                          {0.999, 1.001},         {0.992, 0.9921875}};
  double worst = 0, worstArg = 0;
  for (const Range &range : ranges)
    for (double x : sample(range, Elem::f64, 40000, 17)) {
      const double u = ln_ulp(x, __qstdLn(x));
      if (u > worst) {
        worst = u;
        worstArg = x;
      }
    }
  EXPECT_LE(worst, bound) << "at " << worstArg;
  // The float logarithm rounds the double one.
  for (double x : sample({1e-38, 1e38}, Elem::f32, 20000, 19)) {
    const float f = (float)x;
    ASSERT_EQ(__qstsLn(f), (float)__qstdLn(f)) << f;
  }
}

TEST(Scalar, SquareRoot) {
  EXPECT_EQ(__qstdSqrt(4), 2);
  EXPECT_EQ(__qstdSqrt(0.25), 0.5);
  EXPECT_TRUE(same_bits(__qstdSqrt(0.0), 0.0));
  EXPECT_TRUE(same_bits(__qstdSqrt(-0.0), -0.0));
  EXPECT_EQ(__qstdSqrt(INFINITY), INFINITY);
  if (CVN_XEL_AVX2) {
    EXPECT_EQ(__qstdSqrt(9), 3);
  }
  // Correctly rounded in the AVX2 build, within 3 ulp in the compatible one.
  const double bound = CVN_XEL_AVX2 ? 0.5 : 3;
  double worst = 0, worstArg = 0;
  // [1, 4) spans an odd and an even exponent, the two cases a square root distinguishes.
  const Range ranges[] = {{0x1p-1074, 0x1p-1022}, {0x1p-1022, 1}, {1, 4}, {4, 1.7e308}};
  mpfr_t e;
  mpfr_init2(e, 200);
  for (const Range &range : ranges)
    for (double x : sample(range, Elem::f64, 50000, 23)) {
      mpfr_set_d(e, x, MPFR_RNDN);
      mpfr_sqrt(e, e, MPFR_RNDN);
      const double u = ulp_error(__qstdSqrt(x), e, Elem::f64);
      if (u > worst) {
        worst = u;
        worstArg = x;
      }
    }
  mpfr_clear(e);
  EXPECT_LE(worst, bound) << "at " << worstArg;
}

}  // namespace
}  // namespace cvn::test::stats
