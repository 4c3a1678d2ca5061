// Special values, thresholds and statuses of the reciprocal, square-root and
// inverse-square-root kernels (the harness is edge_cases.h).  Where the
// value is not exact, the accuracy tests hold the kernels to their bounds.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// Drives the reciprocal, square-root and inverse-square-root kernels through one table of bit
// patterns, which the single test hands whole to the harness. A row gives a kernel, its input bits
// and the outcome wanted: exact bits, or just a normal result where the last bits may vary, then
// the status and the exception flags. The trailing fields narrow a row to a mode, to accuracy
// slots, to a build or to a call form, and rows that leave them out take the defaults. One input
// may therefore stand in several rows with different outcomes, so those rows must not overlap in
// what they select.
constexpr unsigned LAHA = LA | HA;

// clang-format off
const Case kCases[] = {
  // Reciprocal, single precision.
  {"sInv", 0x00000000, Expect::bits, 0x7F800000, 2, ZE},
  {"sInv", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sInv", 0x00000000, Expect::bits, 0x7F800000, 0, ZE, NOERR},
  {"sInv", 0x40400000, Expect::bits, 0x3EAAAAAB, 0, 0, 0, HA},
  {"sInv", 0x40400000, Expect::normal, 0, 0, 0, 0, LA | EP},
  {"sInv", 0x7E800000, Expect::bits, 0x00800000, 0, 0},        // 2^126: the routine in LA, EP
  {"sInv", 0xFE800000, Expect::bits, 0x80800000, 0, 0},
  {"sInv", 0x7E7FE800, Expect::normal, 0, 0, 0},               // the last estimate left to LA, EP
  {"sInv", 0x7F7FFFFF, Expect::bits, 0x00200000, 0, UE},
  {"sInv", 0x7F7FFFFF, Expect::bits, 0x00000000, 0, UE, FLUSH, ALL, AVX2},
  {"sInv", 0x7F7FFFFF, Expect::bits, 0x00000000, 0, UE, FLUSH, ALL, CMPT, 0, STRIDED},
  {"sInv", 0x7F7FFFFF, Expect::bits, 0x00200000, 0, UE, FLUSH, ALL, CMPT, 0, UNIT},  // keeps the caller's
  {"sInv", 0x000116C2, Expect::bits, 0x7F800000, 0, OE},        // 1e-40: the quotient overflows
  {"sInv", 0x000116C2, Expect::bits, 0x7F800000, 2, ZE, FLUSH, ALL, AVX2},
  {"sInv", 0x000116C2, Expect::bits, 0x7F800000, 2, ZE, FLUSH, ALL, CMPT, 0, STRIDED},
  {"sInv", 0x000116C2, Expect::bits, 0x7F800000, 0, OE, FLUSH, ALL, CMPT, 0, UNIT},
  {"sInv", 0x7F800000, Expect::bits, 0x00000000, 0, 0},
  {"sInv", 0xFF800000, Expect::bits, 0x80000000, 0, 0},
  {"sInv", 0x7FC00123, Expect::bits, 0x7FC00123, 0, 0},
  {"sInv", 0xFF800001, Expect::bits, 0xFFC00001, 0, IE},

  // Reciprocal, double precision.
  {"dInv", 0x0000000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE},
  {"dInv", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dInv", 0x4008000000000000, Expect::bits, 0x3FD5555555555555, 0, 0, 0, HA},
  {"dInv", 0x7FD0000000000000, Expect::bits, 0x0010000000000000, 0, 0},  // 2^1022: the routine in LA, EP
  // The last left to LA and EP: 1/x lies just above 2^-1022, and an
  // estimate at the low end of the band the architecture allows makes EP's
  // result subnormal and LA's refinement step underflow on the way.
  {"dInv", 0x7FCFFFFFFFFFFFFF, Expect::normal, 0, 0, 0, 0, HA},
  {"dInv", 0x7FCFFFFFFFFFFFFF, Expect::normal, 0, 0, 0, 0, LA, BOTH, UE},
  {"dInv", 0x0010000000000000, Expect::bits, 0x7FD0000000000000, 0, 0},  // 2^-1022
  {"dInv", 0x801FFFFFFFFFFFFF, Expect::normal, 0, 0, 0},                 // the lowest binade
  {"dInv", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x0004000000000000, 0, UE},
  {"dInv", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x0000000000000000, 0, UE, FLUSH, ALL, AVX2},
  {"dInv", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x0000000000000000, 0, UE, FLUSH, ALL, CMPT, 0, STRIDED},
  {"dInv", 0x000012688B70E62B, Expect::bits, 0x7FF0000000000000, 0, OE},  // 1e-310
  {"dInv", 0x000012688B70E62B, Expect::bits, 0x7FF0000000000000, 2, ZE, FLUSH, ALL, AVX2},
  {"dInv", 0x000012688B70E62B, Expect::bits, 0x7FF0000000000000, 2, ZE, FLUSH, ALL, CMPT, 0, STRIDED},
  {"dInv", 0x000012688B70E62B, Expect::bits, 0x7FF0000000000000, 0, OE, FLUSH, ALL, CMPT, 0, UNIT},
  {"dInv", 0xFFF0000000000000, Expect::bits, 0x8000000000000000, 0, 0},
  {"dInv", 0x7FF8000000000123, Expect::bits, 0x7FF8000000000123, 0, 0},
  {"dInv", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},

  // Square root, single precision.
  {"sSqrt", 0x00000000, Expect::bits, 0x00000000, 0, 0},
  {"sSqrt", 0x80000000, Expect::bits, 0x80000000, 0, 0},
  {"sSqrt", 0x40800000, Expect::bits, 0x40000000, 0, 0, 0, HA},
  {"sSqrt", 0x41100000, Expect::bits, 0x40400000, 0, 0, 0, HA},
  {"sSqrt", 0x40000000, Expect::bits, 0x3FB504F3, 0, 0, 0, HA},
  {"sSqrt", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sSqrt", 0xBF800000, Expect::bits, 0xFFC00000, 0, IE, NOERR},
  {"sSqrt", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sSqrt", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sSqrt", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sSqrt", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sSqrt", 0x00000001, Expect::bits, 0x1A3504F3, 0, 0},
  {"sSqrt", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},  // read as +0
  {"sSqrt", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  {"sSqrt", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH},  // read as -0
  {"sSqrt", 0x00800000, Expect::bits, 0x20000000, 0, 0, 0, LAHA},  // 2^-126: the routine below 2^-86
  {"sSqrt", 0x00800000, Expect::normal, 0, 0, 0, 0, EP},
  {"sSqrt", 0x7F7FFFFF, Expect::bits, 0x5F7FFFFF, 0, 0, 0, HA},
  {"sSqrt", 0x7F7FFFFF, Expect::normal, 0, 0, 0, 0, LA | EP},

  // Square root, double precision.
  {"dSqrt", 0x0000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dSqrt", 0x8000000000000000, Expect::bits, 0x8000000000000000, 0, 0},
  {"dSqrt", 0x4010000000000000, Expect::bits, 0x4000000000000000, 0, 0, 0, HA},
  {"dSqrt", 0x4022000000000000, Expect::bits, 0x4008000000000000, 0, 0, 0, HA},
  {"dSqrt", 0x4000000000000000, Expect::bits, 0x3FF6A09E667F3BCD, 0, 0, 0, HA},
  {"dSqrt", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dSqrt", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dSqrt", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dSqrt", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dSqrt", 0x0000000000000001, Expect::bits, 0x1E60000000000000, 0, 0},  // 2^-537
  {"dSqrt", 0x0000000000000001, Expect::bits, 0x0000000000000000, 0, 0, FLUSH},
  {"dSqrt", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dSqrt", 0x8000000000000001, Expect::bits, 0x8000000000000000, 0, 0, FLUSH},
  {"dSqrt", 0x0010000000000000, Expect::bits, 0x2000000000000000, 0, 0, 0, HA},  // 2^-1022
  {"dSqrt", 0x7FD0000000000000, Expect::bits, 0x5FE0000000000000, 0, 0},   // 2^1022: the routine
  {"dSqrt", 0x7FBFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},                  // the last left to the vector
  {"dSqrt", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x5FEFFFFFFFFFFFFF, 0, 0},

  // Inverse square root, single precision.
  {"sInvSqrt", 0x40800000, Expect::bits, 0x3F000000, 0, 0, 0, HA},
  {"sInvSqrt", 0x3E800000, Expect::bits, 0x40000000, 0, 0, 0, HA},
  {"sInvSqrt", 0x3F800000, Expect::bits, 0x3F800000, 0, 0, 0, HA},
  {"sInvSqrt", 0x40000000, Expect::bits, 0x3F3504F3, 0, 0, 0, HA},
  {"sInvSqrt", 0x00000000, Expect::bits, 0x7F800000, 2, ZE},
  {"sInvSqrt", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sInvSqrt", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sInvSqrt", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sInvSqrt", 0x00000001, Expect::bits, 0x64B504F3, 0, 0},
  {"sInvSqrt", 0x00000001, Expect::bits, 0x7F800000, 2, ZE, FLUSH},
  {"sInvSqrt", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  {"sInvSqrt", 0x80000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sInvSqrt", 0x00800000, Expect::bits, 0x5F000000, 0, 0, 0, HA},  // 2^-126
  {"sInvSqrt", 0x7F7FFFFF, Expect::normal, 0, 0, 0},
  {"sInvSqrt", 0x7F800000, Expect::bits, 0x00000000, 0, 0},
  {"sInvSqrt", 0x7FC00123, Expect::bits, 0x7FC00123, 0, 0},
  {"sInvSqrt", 0xFF800001, Expect::bits, 0xFFC00001, 0, IE},

  // Inverse square root, double precision.
  {"dInvSqrt", 0x4010000000000000, Expect::bits, 0x3FE0000000000000, 0, 0, 0, LAHA},
  {"dInvSqrt", 0x3FD0000000000000, Expect::bits, 0x4000000000000000, 0, 0, 0, LAHA},
  {"dInvSqrt", 0x0000000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE},
  {"dInvSqrt", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dInvSqrt", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dInvSqrt", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dInvSqrt", 0x0000000000000001, Expect::bits, 0x6180000000000000, 0, 0},  // 2^537
  {"dInvSqrt", 0x0000000000000001, Expect::bits, 0x7FF0000000000000, 2, ZE, FLUSH},
  {"dInvSqrt", 0x8000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dInvSqrt", 0x0170000000000000, Expect::bits, 0x5F30000000000000, 0, 0, 0, LAHA},  // 2^-1000: the routine
  {"dInvSqrt", 0x0170000000000000, Expect::normal, 0, 0, 0, 0, EP},
  {"dInvSqrt", 0x0020000000000000, Expect::normal, 0, 0, 0},                // 2^-1021: the routine
  {"dInvSqrt", 0x7FD0000000000000, Expect::bits, 0x2000000000000000, 0, 0},  // 2^1022: 2^-511
  {"dInvSqrt", 0x7FEFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
  {"dInvSqrt", 0x7FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dInvSqrt", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dInvSqrt", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
};
// clang-format on

TEST(RootsSpecial, EveryCaseInEverySlotAndForm) { run_edge_cases(kCases); }

}  // namespace
}  // namespace cvn::test
