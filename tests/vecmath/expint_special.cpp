// Special values, thresholds and statuses of the exponential-integral
// kernels, both precisions, every slot, stride form and build (the table
// harness of edge_cases.h); finite results are the correctly rounded values
// (mpmath at 60 digits).  LA and HA share one kernel; the compatible build
// has that kernel in all three slots.  The double-precision LA/HA routine
// works on the x87 unit, whose flags the MXCSR does not show; EP takes its
// special results from SSE operations.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

constexpr unsigned LAHA = LA | HA;

// clang-format off
const Case kCases[] = {
  // Zeros (and, flushed, subnormals) give +Inf with the pole status.
  {"sExpInt1", 0x00000000, Expect::bits, 0x7F800000, 2, ZE},
  {"sExpInt1", 0x80000000, Expect::bits, 0x7F800000, 2, ZE},
  {"sExpInt1", 0x00000001, Expect::bits, 0x7F800000, 2, ZE, FLUSH},
  {"sExpInt1", 0x807FFFFF, Expect::bits, 0x7F800000, 2, ZE, FLUSH},
  // Negative arguments: the default NaN, a domain error.
  {"sExpInt1", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sExpInt1", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sExpInt1", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  // NaNs come back quiet; +Inf gives +0.
  {"sExpInt1", 0x7FC12345, Expect::bits, 0x7FC12345, 0, 0},
  {"sExpInt1", 0x7F812345, Expect::bits, 0x7FC12345, 0, IE},
  {"sExpInt1", 0x7F800000, Expect::bits, 0x00000000, 0, 0},
  // The series at the smallest subnormal and at 1, the far form just above.
  {"sExpInt1", 0x00000001, Expect::bits, 0x42CD6747, 0, 0},
  {"sExpInt1", 0x3F800000, Expect::bits, 0x3E60A62F, 0, 0, 0, LAHA},
  {"sExpInt1", 0x3F800001, Expect::bits, 0x3E60A62C, 0, 0, 0, LAHA},
  {"sExpInt1", 0x3F000000, Expect::bits, 0x3F0F4D53, 0, 0, 0, LAHA},
  // Subnormal results from 82.9, +0 from 99.4, without a status.
  {"sExpInt1", 0x42B40000, Expect::bits, 0x0000191B, 0, UE},          // 90
  {"sExpInt1", 0x42C80000, Expect::bits, 0x00000000, 0, UE},          // 100
  {"sExpInt1", 0x42B40000, Expect::bits, 0x00000000, 0, UE, FLUSH},

  {"dExpInt1", 0x0000000000000000, Expect::bits, 0x7FF0000000000000, 2, 0, 0, LAHA},
  {"dExpInt1", 0x8000000000000000, Expect::bits, 0x7FF0000000000000, 2, 0, 0, LAHA},
  {"dExpInt1", 0x0000000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE, 0, EP, AVX2},
  {"dExpInt1", 0x8000000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE, 0, EP, AVX2},
  {"dExpInt1", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, 0, 0, LAHA},
  {"dExpInt1", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, 0, 0, LAHA},
  {"dExpInt1", 0x8010000000000000, Expect::bits, 0xFFF8000000000000, 1, 0, 0, LAHA},
  {"dExpInt1", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE, 0, EP, AVX2},
  {"dExpInt1", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE, 0, EP, AVX2},
  {"dExpInt1", 0x8010000000000000, Expect::bits, 0xFFF8000000000000, 1, IE, 0, EP, AVX2},
  {"dExpInt1", 0x7FF8000000012345, Expect::bits, 0x7FF8000000012345, 0, 0},
  {"dExpInt1", 0x7FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  // The smallest subnormal: the series in every denormal mode in LA and
  // HA (the x87 unit does not flush); EP reads it as zero when flushing.
  {"dExpInt1", 0x0000000000000001, Expect::bits, 0x40873EE7212E55D6, 0, 0},
  {"dExpInt1", 0x0000000000000001, Expect::bits, 0x40873EE7212E55D6, 0, 0, FLUSH, LAHA},
  {"dExpInt1", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, 0, 0, LAHA},
  {"dExpInt1", 0x0000000000000001, Expect::bits, 0x7FF0000000000000, 2, ZE, FLUSH, EP, AVX2},
  {"dExpInt1", 0x8000000000000001, Expect::bits, 0x7FF0000000000000, 2, ZE, FLUSH, EP, AVX2},
  {"dExpInt1", 0x3FF0000000000001, Expect::bits, 0x3FCC14C5D3BF8F91, 0, 0, 0, LAHA},
  {"dExpInt1", 0x3FE0000000000000, Expect::bits, 0x3FE1E9AA50574B82, 0, 0, 0, LAHA},
  // Subnormal results from 701.8, rounded once by the x87 store, in every
  // mode; +0 from 738.5.
  {"dExpInt1", 0x4086800000000000, Expect::bits, 0x00000000036682B0, 0, 0},           // 720
  {"dExpInt1", 0x4086800000000000, Expect::bits, 0x00000000036682B0, 0, 0, FLUSH},
  {"dExpInt1", 0x4087200000000000, Expect::bits, 0x0000000000000000, 0, 0},           // 740
};
// clang-format on

TEST(ExpInt1EdgeValues, EverySlotFormAndBuild) { run_edge_cases(kCases); }

}  // namespace
}  // namespace cvn::test
