// Special values, thresholds and statuses of the log-gamma and gamma
// kernels, both precisions, in every slot, stride form and build (the table
// harness of edge_cases.h); finite results are the correctly rounded values
// (mpmath at 60 digits).  The factorials against MPFR; the x87 control word
// of the double routines in special_frame.cpp.
#include <gtest/gtest.h>
#include <mpfr.h>

#include "edge_cases.h"
#include "kernel_calls.h"

namespace cvn::test {
namespace {

// clang-format off
const Case kLGamma[] = {
  // NaN: x x (quieted, invalid for a signalling one); infinities give +Inf.
  {"sLGamma", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
  {"sLGamma", 0x7F812345, Expect::bits, 0x7FC12345, 0, IE},
  {"sLGamma", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLGamma", 0xFF800000, Expect::bits, 0x7F800000, 0, 0},
  // Poles: zeros and negative integers, every negative float from 2^23 on.
  {"sLGamma", 0x00000000, Expect::bits, 0x7F800000, 2, ZE},
  {"sLGamma", 0x80000000, Expect::bits, 0x7F800000, 2, ZE},
  {"sLGamma", 0xBF800000, Expect::bits, 0x7F800000, 2, ZE},   // -1
  {"sLGamma", 0xC1100000, Expect::bits, 0x7F800000, 2, ZE},   // -9
  {"sLGamma", 0xCB000000, Expect::bits, 0x7F800000, 2, ZE},   // -2^23
  {"sLGamma", 0xFF7FFFFF, Expect::bits, 0x7F800000, 2, ZE},
  // Overflow from 4.0850034e36; the float below gives the largest finite.
  {"sLGamma", 0x7C44AF8E, Expect::bits, 0x7F800000, 3, OE},
  {"sLGamma", 0x7F7FFFFF, Expect::bits, 0x7F800000, 3, OE},
  {"sLGamma", 0x7C44AF8D, Expect::bits, 0x7F7FFFFE, 0, 0},
  // Exact zeros at 1 and 2; ln 2 at 3.
  {"sLGamma", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
  {"sLGamma", 0x40000000, Expect::bits, 0x00000000, 0, 0},
  {"sLGamma", 0x40400000, Expect::bits, 0x3F317218, 0, 0},
  // R(x + 1) - ln x, the recurrence, the window of the zero near -2.7477,
  // Stirling's branches on both sides.
  {"sLGamma", 0x00000001, Expect::bits, 0x42CE8ED0, 0, 0},    // 103.27893
  {"sLGamma", 0x3F000000, Expect::bits, 0x3F128682, 0, 0},    // 0.5
  {"sLGamma", 0xBF000000, Expect::bits, 0x3FA1FC4D, 0, 0},    // -0.5: ln(2 sqrt(pi))
  {"sLGamma", 0xC0200000, Expect::bits, 0xBD665FD0, 0, 0},    // -2.5
  {"sLGamma", 0xC02FDA08, Expect::bits, 0xB41AD05C, 0, 0},    // -2.7476826
  {"sLGamma", 0x45FFFFFF, Expect::bits, 0x47802AE8, 0, 0},    // 8191.9995
  {"sLGamma", 0x46000000, Expect::bits, 0x47802AE8, 0, 0},    // 8192
  {"sLGamma", 0xCAFFFFFF, Expect::bits, 0xCCEF1402, 0, 0},    // -8388607.5

  {"dLGamma", 0x7FF8000000012345, Expect::bits, 0x7FF8000000012345, 0, 0},
  {"dLGamma", 0x7FF0000000012345, Expect::bits, 0x7FF8000000012345, 0, IE},
  {"dLGamma", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLGamma", 0xFFF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLGamma", 0x0000000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE},
  {"dLGamma", 0x8000000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE},
  {"dLGamma", 0xBFF0000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE},  // -1
  {"dLGamma", 0xC330000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE},  // -2^52
  {"dLGamma", 0xFFEFFFFFFFFFFFFF, Expect::bits, 0x7FF0000000000000, 2, ZE},
  {"dLGamma", 0x7F5754D9278B51A8, Expect::bits, 0x7FF0000000000000, 3, OE},
  {"dLGamma", 0x7F5754D9278B51A7, Expect::bits, 0x7FEFFFFFFFFFFFFF, 0, 0},
  {"dLGamma", 0x3FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dLGamma", 0x4000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dLGamma", 0x4000000000000001, Expect::bits, 0x3CAB0EE6072093D1, 0, 0},  // 2 + 2^-51
  {"dLGamma", 0xC003A7FC9600F86C, Expect::bits, 0x3C90323B6D1FE86D, 0, 0},  // the zero's window
  {"dLGamma", 0xC004000000000000, Expect::bits, 0xBFACCBF9F5ED0F16, 0, 0},  // -2.5, inside it
  {"dLGamma", 0xC004CCCCCCCCCCCD, Expect::bits, 0xBFBE3602A7725DBE, 0, 0},  // -2.6, recurrence
  {"dLGamma", 0xC02F000000000000, Expect::bits, 0xC03C220DE6EFF08D, 0, 0},  // -15.5
  {"dLGamma", 0xC030800000000000, Expect::bits, 0xC03EEFB6ED92D5D8, 0, 0},  // -16.5
  {"dLGamma", 0xC031800000000000, Expect::bits, 0xC040E6380FFE8140, 0, 0},  // -17.5
  {"dLGamma", 0xC32FFFFFFFFFFFFF, Expect::bits, 0xC38185966F2B4F12, 0, 0},  // -(2^52 - 0.5)
  {"dLGamma", 0x0000000000000001, Expect::bits, 0x40874385446D71C3, 0, 0},  // 744.44
};

const Case kGamma[] = {
  {"sTGamma", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
  {"sTGamma", 0xFFC12345, Expect::bits, 0xFFC12345, 0, 0},
  {"sTGamma", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sTGamma", 0xFF800000, Expect::nan, 0, 1, IE},
  {"sTGamma", 0x00000000, Expect::bits, 0x7F800000, 2, ZE},
  {"sTGamma", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  // Up to 2^-128 the result overflows (with the sign of x); above it not.
  {"sTGamma", 0x00000001, Expect::bits, 0x7F800000, 3, OE},
  {"sTGamma", 0x80200000, Expect::bits, 0xFF800000, 3, OE},
  {"sTGamma", 0x00200001, Expect::bits, 0x7F7FFFF8, 0, 0},
  {"sTGamma", 0x420C2910, Expect::bits, 0x7F800000, 3, OE},   // 35.0401
  {"sTGamma", 0x420C290F, Expect::bits, 0x7F7FFF81, 0, 0},
  // Negative integers and everything from -2^23 down: the default NaN.
  {"sTGamma", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sTGamma", 0xC22C0000, Expect::bits, 0xFFC00000, 1, IE},   // -43
  {"sTGamma", 0xCB000000, Expect::bits, 0xFFC00000, 1, IE},
  {"sTGamma", 0xFF7FFFFF, Expect::bits, 0xFFC00000, 1, IE},
  // Below -43 the signed zero by the parity of the integer part, reported.
  {"sTGamma", 0xC22E0000, Expect::bits, 0x00000000, 4, UE},   // -43.5
  {"sTGamma", 0xC2320000, Expect::bits, 0x80000000, 4, UE},   // -44.5
  {"sTGamma", 0xC22A0000, Expect::bits, 0x80000000, 0, UE},   // -42.5, below the float range
  {"sTGamma", 0x3F000000, Expect::bits, 0x3FE2DFC5, 0, 0},    // 0.5
  {"sTGamma", 0xBF000000, Expect::bits, 0xC062DFC5, 0, 0},    // -0.5
  {"sTGamma", 0xBFC00000, Expect::bits, 0x40173FD8, 0, 0},    // -1.5
  {"sTGamma", 0xC0200000, Expect::bits, 0xBF71FFC1, 0, 0},    // -2.5

  {"dTGamma", 0x7FF8000000012345, Expect::bits, 0x7FF8000000012345, 0, 0},
  {"dTGamma", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dTGamma", 0xFFF0000000000000, Expect::nan, 0, 1, IE},
  {"dTGamma", 0x0000000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE},
  {"dTGamma", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dTGamma", 0x0004000000000000, Expect::bits, 0x7FF0000000000000, 3, OE},  // 2^-1024
  {"dTGamma", 0x8000000000000001, Expect::bits, 0xFFF0000000000000, 3, OE},
  {"dTGamma", 0x0004000000000001, Expect::bits, 0x7FEFFFFFFFFFFFF8, 0, 0},
  {"dTGamma", 0x406573FAE561F648, Expect::bits, 0x7FF0000000000000, 3, OE},  // 171.62437695630274
  {"dTGamma", 0x406573FAE561F647, Expect::bits, 0x7FEFFFFFFFFFFE51, 0, 0},  // 0.99999999999995225 DBL_MAX
  {"dTGamma", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dTGamma", 0xC330000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},  // -2^52
  {"dTGamma", 0xC067300000000000, Expect::bits, 0x0000000000000000, 0, UE},  // -185.5
  {"dTGamma", 0xC067500000000000, Expect::bits, 0x8000000000000000, 0, UE},  // -186.5
  {"dTGamma", 0xC066900000000000, Expect::bits, 0x8000000000000000, 0, 0},   // -180.5, below the range
  {"dTGamma", 0x3FE0000000000000, Expect::bits, 0x3FFC5BF891B4EF6B, 0, 0},  // 0.5
  {"dTGamma", 0xBFE0000000000000, Expect::bits, 0xC00C5BF891B4EF6B, 0, 0},  // -0.5
  {"dTGamma", 0xBFF8000000000000, Expect::bits, 0x4002E7FB0BCDF4F2, 0, 0},  // -1.5
  {"dTGamma", 0xC025000000000000, Expect::bits, 0xBE91B7B1DB2E47F1, 0, 0},  // -10.5
};
// clang-format on

TEST(GammaEdgeValues, LogGammaEverySlotFormAndBuild) { run_edge_cases(kLGamma); }
TEST(GammaEdgeValues, GammaEverySlotFormAndBuild) { run_edge_cases(kGamma); }

// Gamma(n) = (n - 1)! rounded, every integer whose factorial is finite, in
// every slot; MPFR's factorial is the oracle.
template <typename T>
void factorials(const char *name, int last) {
  const int n = last;
  std::vector<T> x(n), r(n);
  for (int i = 0; i < n; ++i) x[i] = (T)(i + 1);
  mpfr_t f;
  mpfr_init2(f, 2048);
  for (int slot = 0; slot < 3; ++slot) {
    unit_kernel<T>(name, slot)(n, x.data(), r.data());
    for (int i = 0; i < n; ++i) {
      mpfr_fac_ui(f, (unsigned long)i, MPFR_RNDN);
      const T want = sizeof(T) == 4 ? (T)mpfr_get_flt(f, MPFR_RNDN) : (T)mpfr_get_d(f, MPFR_RNDN);
      EXPECT_EQ(r[i], want) << name << " " << kSlotNames[slot] << " of " << i + 1;
    }
  }
  mpfr_clear(f);
}

TEST(GammaEdgeValues, FactorialsExactlyRounded) {
  factorials<float>("sTGamma", 35);
  factorials<double>("dTGamma", 171);
}

}  // namespace
}  // namespace cvn::test
