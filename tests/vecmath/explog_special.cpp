// Special values, thresholds and statuses of the exponential and logarithm
// kernels (the harness is special_cases.h).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "special_cases.h"

namespace cvn::test {
namespace {

// clang-format off
const Case kCases[] = {
  // Natural logarithm, single precision.
  {"sLn", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
  {"sLn", 0x40000000, Expect::bits, 0x3F317218, 0, 0},
  {"sLn", 0x7F7FFFFF, Expect::bits, 0x42B17218, 0, 0},
  {"sLn", 0x00800000, Expect::bits, 0xC2AEAC50, 0, 0},
  {"sLn", 0x3F2AAAAB, Expect::bits, 0xBECF991E, 0, 0, 0, HA},
  {"sLn", 0x3F2AAAAA, Expect::bits, 0xBECF9921, 0, 0, 0, HA, AVX2},
  {"sLn", 0x00000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLn", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLn", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLn", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sLn", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sLn", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sLn", 0x00000001, Expect::bits, 0xC2CE8ED0, 0, 0},
  {"sLn", 0x00000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLn", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0x80000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLn", 0x00000000, Expect::bits, 0xFF800000, 0, ZE, NOERR},

  // Exponential, single precision.
  {"sExp", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
  {"sExp", 0x80000000, Expect::bits, 0x3F800000, 0, 0},
  {"sExp", 0x00000001, Expect::bits, 0x3F800000, 0, 0, 0, ALL, BOTH, UE},
  {"sExp", 0x42B17217, Expect::normal, 0, 0, 0},      // the largest argument below overflow
  {"sExp", 0x42B17218, Expect::bits, 0x7F800000, 3, OE},
  {"sExp", 0x42AEAC4F, Expect::normal, 0, 0, 0},      // the largest not flagged
  {"sExp", 0xC2AEAC4F, Expect::normal, 0, 0, 0},      // the smallest not flagged
  {"sExp", 0xC2AEAC50, Expect::subnormal, 0, 4, 0, 0, ALL, BOTH, UE},  // may be exact
  {"sExp", 0xC2CFF1B4, Expect::bits, 0x00000001, 4, UE},
  {"sExp", 0xC2CFF1B5, Expect::bits, 0x00000000, 4, UE},
  {"sExp", 0xFF800000, Expect::bits, 0x00000000, 0, 0},
  {"sExp", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sExp", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sExp", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sExp", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sExp", 0xC2B40000, Expect::bits, 0x00000000, 4, UE, FLUSH},     // -90
  {"sExp", 0x42C80000, Expect::bits, 0x7F800000, 0, 0, NOERR},      // 100: no rare-case routine
  {"sExp", 0xC3480000, Expect::bits, 0x00000000, 0, 0, NOERR},      // -200
  {"sExp", 0x7F800000, Expect::bits, 0x7F800000, 0, 0, NOERR},
  {"sExp", 0xFF800000, Expect::bits, 0x00000000, 0, 0, NOERR},
  {"sExp", 0xC2B40000, Expect::subnormal, 0, 0, UE, NOERR},         // -90: still the routine
  {"sExp", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE, NOERR},

  // Natural logarithm, double precision.
  {"dLn", 0x3FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dLn", 0x4000000000000000, Expect::bits, 0x3FE62E42FEFA39EF, 0, 0},
  {"dLn", 0x3FE0000000000000, Expect::bits, 0xBFE62E42FEFA39EF, 0, 0},
  {"dLn", 0x0010000000000000, Expect::bits, 0xC086232BDD7ABCD2, 0, 0},
  {"dLn", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x40862E42FEFA39EF, 0, 0},
  {"dLn", 0x3FF0000000000001, Expect::bits, 0x3CAFFFFFFFFFFFFF, 0, 0},
  {"dLn", 0x3FEFFFFFFFFFFFFF, Expect::bits, 0xBCA0000000000000, 0, 0},
  {"dLn", 0x0000000000000001, Expect::bits, 0xC0874385446D71C3, 0, 0},
  {"dLn", 0x0000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLn", 0x0000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLn", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLn", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0x8000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLn", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLn", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dLn", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dLn", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dLn", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 0, ZE, NOERR},

  // Exponential, double precision.
  {"dExp", 0x0000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp", 0x8000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp", 0x0000000000000001, Expect::bits, 0x3FF0000000000000, 0, 0, 0, ALL, BOTH, UE},
  {"dExp", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dExp", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dExp", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dExp", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dExp", 0xFFF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dExp", 0x40862E42FEFA39EF, Expect::normal, 0, 0, 0},   // the largest below overflow
  {"dExp", 0x40862E42FEFA39F0, Expect::bits, 0x7FF0000000000000, 3, OE},
  {"dExp", 0x4086232AFFFFFFFF, Expect::normal, 0, 0, 0},   // the largest not flagged
  {"dExp", 0x4086232B00000000, Expect::normal, 0, 0, 0},   // the smallest flagged
  {"dExp", 0x4086240000000000, Expect::normal, 0, 0, 0},   // 708.5
  {"dExp", 0xC086232AFFFFFFFF, Expect::normal, 0, 0, 0},
  {"dExp", 0xC086232BDD7ABCD2, Expect::normal, 0, 0, 0},   // ln 2^-1022
  {"dExp", 0xC086233333333333, Expect::subnormal, 0, 4, UE},  // -708.4
  {"dExp", 0xC0874910D52D3051, Expect::bits, 0x0000000000000001, 4, UE},
  {"dExp", 0xC0874910D52D3052, Expect::bits, 0x0000000000000000, 4, UE},
  {"dExp", 0xC086233333333333, Expect::bits, 0x0000000000000000, 4, UE, FLUSH},
  {"dExp", 0x4086300000000000, Expect::bits, 0x7FF0000000000000, 0, 0, NOERR},  // 710
  {"dExp", 0xC087700000000000, Expect::bits, 0x0000000000000000, 0, 0, NOERR},  // -750
  {"dExp", 0x4086280000000000, Expect::normal, 0, 0, 0, NOERR},                 // 709
  {"dExp", 0xC086233333333333, Expect::subnormal, 0, 0, UE, NOERR},
};
// clang-format on

TEST(ExpLogSpecial, EveryCaseInEverySlotAndForm) { run_special_cases(kCases); }

}  // namespace
}  // namespace cvn::test
