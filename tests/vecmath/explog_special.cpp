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

};
// clang-format on

TEST(ExpLogSpecial, EveryCaseInEverySlotAndForm) { run_special_cases(kCases); }

}  // namespace
}  // namespace cvn::test
