// The unexported pieces under the chi-square functions: the sign cell of
// the log-gamma, its extended-precision entry and Q(a, x) at the edges of
// its domain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stats/robust/robust.h"

namespace {

TEST(LogGammaCore, SignOfGamma) {
  const struct {
    double x;
    int32_t sign;
  } cases[] = {{0.5, 1},  {3, 1},   {0.0, 1},   {-0.0, -1}, {-0.5, -1}, {-1.5, 1},
               {-2.5, -1}, {-3.25, 1}, {-1e-300, -1}, {-20.5, -1}, {-21.5, 1}, {-1000.5, -1},
               {-2, 1},   {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const auto &c : cases) {
    int32_t sign = 7;
    __qstdLGammaCore(c.x, &sign);
    EXPECT_EQ(sign, c.sign) << c.x;
  }
}

// The extended entry against the C library's long double lgammal.
TEST(LogGammaCore, ExtendedEntry) {
  for (long double y : {0.875L, 0.9L, 1.0L, 1.3L, 1.4616321449683623L, 1.9L, 2.0L, 2.6L, 3.99L, 4.0L,
                        7.5L, 33.3L, 100.25L, 511.9L}) {
    long double r;
    __qstdLGammaHelper(&r, &y);
    EXPECT_LE(std::fabs(r - lgammal(y)), 4e-18L * std::max(1.0L, std::fabs(lgammal(y)))) << (double)y;
  }
  long double y = 0.5L, r = 1;
  __qstdLGammaHelper(&r, &y);
  EXPECT_EQ(r, 0.0L);
}

TEST(IncompleteGamma, EdgesOfTheDomain) {
  EXPECT_EQ(__qstdGammaQ(2, 0), 1);
  EXPECT_EQ(__qstdGammaQ(2, -1), 1);
  EXPECT_EQ(__qstdGammaQ(0, 2), 1);
  EXPECT_EQ(__qstdGammaQ(-1, 2), 1);
  EXPECT_EQ(__qstdGammaQ(1, 1000), 0);   // exp(-1000) counts as 0
  EXPECT_EQ(__qstdGammaQ(300, 1e-3), 1);  // P below the underflow cut-off
  EXPECT_NEAR(__qstdGammaQ(1, 3), std::exp(-3.0), 1e-16);
}

}  // namespace
