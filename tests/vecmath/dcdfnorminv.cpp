// Edge values, quoted values and statuses of the double-precision inverse
// normal distribution function (the harness is edge_cases.h), among
// ordinary arguments 0.375: every slot, both stride forms, both builds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "edge_cases.h"
#include "support/ulp.h"

namespace cvn::test {
namespace {

constexpr uint64_t b(double x) { return std::bit_cast<uint64_t>(x); }

constexpr unsigned LAHA = LA | HA;
constexpr uint64_t kNaN = 0xFFF8000000000000;  // the default NaN of 0/0
constexpr uint64_t kInf = 0x7FF0000000000000, kMinusInf = 0xFFF0000000000000;

TEST(CdfNormInvEdgeCases, ValuesStatusesAndFlags) {
  // clang-format off
  Case cases[] = {
    // The vector path: 0.5 gives +0; p and 1 - p exact negatives; its ends.
    {"dCdfNormInv", b(0.5), Expect::bits, 0, 0, 0},
    {"dCdfNormInv", b(0.25), Expect::bits, b(-0.67448975019608171), 0, 0, 0, LAHA},
    {"dCdfNormInv", b(0.75), Expect::bits, b(0.67448975019608171), 0, 0, 0, LAHA},
    {"dCdfNormInv", 0x3FE0000000000001, Expect::bits, b(2.7829164246717671e-16), 0, 0, 0, HA},
    {"dCdfNormInv", 0x3CA0000100000000, Expect::bits, b(-8.2095360370868669), 0, 0, 0, LAHA},
    {"dCdfNormInv", 0x3FEFFFFFFFFFFFFF, Expect::bits, b(8.2095361516013874), 0, 0, 0, LAHA},
    // The far tail through the double-double routine, without a report.
    {"dCdfNormInv", 0x3CA0000000000000, Expect::bits, b(-8.2095361516013874), 0, 0},
    {"dCdfNormInv", 0x3CA00000FFFFFFFF, Expect::normal, 0, 0, 0},
    {"dCdfNormInv", b(0x1p-54), Expect::bits, b(-8.292361075813595), 0, 0},
    {"dCdfNormInv", b(1e-300), Expect::bits, b(-37.0470962993612), 0, 0},
    {"dCdfNormInv", 0x0000000000000001, Expect::bits, b(-38.467405617144344), 0, 0},
    {"dCdfNormInv", 0x0000000000000001, Expect::bits, kMinusInf, 2, ZE, FLUSH},
    // The ends of the domain and beyond.
    {"dCdfNormInv", 0x0000000000000000, Expect::bits, kMinusInf, 2, ZE},
    {"dCdfNormInv", 0x8000000000000000, Expect::bits, kMinusInf, 2, ZE},
    {"dCdfNormInv", b(1.0), Expect::bits, kInf, 2, ZE},
    {"dCdfNormInv", b(1.0000000000000002), Expect::bits, kNaN, 1, IE},
    {"dCdfNormInv", b(-0.5), Expect::bits, kNaN, 1, IE},
    {"dCdfNormInv", 0x8000000000000001, Expect::bits, kNaN, 1, IE},
    {"dCdfNormInv", 0x7FEFFFFFFFFFFFFF, Expect::bits, kNaN, 1, IE},
    {"dCdfNormInv", kInf, Expect::bits, kNaN, 1, IE},
    {"dCdfNormInv", kMinusInf, Expect::bits, kNaN, 1, IE},
    {"dCdfNormInv", 0x7FF8000000000123, Expect::bits, 0x7FF8000000000123, 0, 0},
    {"dCdfNormInv", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
    {"dCdfNormInv", 0x7FF0000000000123, Expect::bits, 0x7FF8000000000123, 0, IE},
  };
  // clang-format on
  for (Case &c : cases) c.ordinary = b(0.375);
  run_edge_cases(cases);
}

// EP's values quoted as known carry the last bits of the fit they came from:
// ours agree to 2^-40 relative (the fits' own error is near 2^-27), and p
// and 1 - p give exact negatives.
TEST(CdfNormInvEdgeCases, QuotedEPValues) {
  if (!CVN_XEL_AVX2) GTEST_SKIP() << "one HA kernel in every slot";
  const auto ep = reinterpret_cast<void (*)(int, const double *, double *)>(
      record("dCdfNormInv", false)->ttab[XEL_SLOT_EP]);
  const double p[] = {0.25, 0.75, 0x1.00001p-53, 0x1.fffffffffffffp-1};
  const double quoted[] = {-0.67448974527994798, 0.67448974527994798, -8.20953603399896,
                           8.2095361485119547};
  double r[4];
  ep(4, p, r);
  for (int i = 0; i < 4; ++i) EXPECT_LE(std::fabs(r[i] / quoted[i] - 1), 0x1p-40) << p[i];
  EXPECT_EQ(b(r[0]), b(-r[1]));
}

}  // namespace
}  // namespace cvn::test
