// Special values, thresholds and statuses of the division and power kernels
// (the harness is special_cases.h).  Where a value is not exact, the
// accuracy tests hold the kernels to their bounds.
#include <gtest/gtest.h>

#include "special_cases.h"

namespace cvn::test {
namespace {

constexpr unsigned LAEP = LA | EP;

// clang-format off
const PairCase kDiv[] = {
  // Single precision.
  {"sDiv", {0x40C00000, 0x40400000}, Expect::bits, {0x40000000}, 0, 0, 0, HA},  // 6 / 3
  {"sDiv", {0x3F800000, 0x00000000}, Expect::bits, {0x7F800000}, 2, ZE},
  {"sDiv", {0xC0400000, 0x00000000}, Expect::bits, {0xFF800000}, 2, ZE},
  {"sDiv", {0x3F800000, 0x80000000}, Expect::bits, {0xFF800000}, 2, ZE},
  {"sDiv", {0x3F800000, 0x00000000}, Expect::bits, {0x7F800000}, 0, ZE, NOERR},
  {"sDiv", {0x00000000, 0x00000000}, Expect::bits, {0xFFC00000}, 2, IE},
  {"sDiv", {0x7FC00123, 0x00000000}, Expect::bits, {0x7FC00123}, 2, 0, 0, ALL, AVX2},
  {"sDiv", {0x7FC00123, 0x00000000}, Expect::bits, {0x7FC00123}, 2, 0, 0, ALL, CMPT, 0, STRIDED},
  {"sDiv", {0x7FC00123, 0x00000000}, Expect::bits, {0x7FC00123}, 0, 0, 0, ALL, CMPT, 0, UNIT},
  {"sDiv", {0xFF800000, 0x00000000}, Expect::bits, {0xFF800000}, 2, 0, 0, ALL, AVX2},
  {"sDiv", {0xFF800000, 0x00000000}, Expect::bits, {0xFF800000}, 2, 0, 0, ALL, CMPT, 0, STRIDED},
  {"sDiv", {0xFF800000, 0x00000000}, Expect::bits, {0xFF800000}, 0, 0, 0, ALL, CMPT, 0, UNIT},
  // A subnormal divisor: zero under flushing (but not for the compatible
  // build's unit-stride kernel, which keeps the caller's MXCSR).
  {"sDiv", {0x3F800000, 0x000116C2}, Expect::bits, {0x7F800000}, 0, OE},
  {"sDiv", {0x3F800000, 0x000116C2}, Expect::bits, {0x7F800000}, 2, ZE, FLUSH, ALL, AVX2},
  {"sDiv", {0x3F800000, 0x000116C2}, Expect::bits, {0x7F800000}, 2, ZE, FLUSH, ALL, CMPT, 0, STRIDED},
  {"sDiv", {0x3F800000, 0x000116C2}, Expect::bits, {0x7F800000}, 0, OE, FLUSH, ALL, CMPT, 0, UNIT},
  {"sDiv", {0x00000000, 0x000116C2}, Expect::bits, {0xFFC00000}, 2, IE, FLUSH, ALL, AVX2},
  {"sDiv", {0x3F800000, 0x7F800000}, Expect::bits, {0x00000000}, 0, 0},
  {"sDiv", {0xC0000000, 0x7F800000}, Expect::bits, {0x80000000}, 0, 0},
  {"sDiv", {0x7F800000, 0xFF800000}, Expect::bits, {0xFFC00000}, 0, IE},
  {"sDiv", {0x3F800000, 0x7FC00456}, Expect::bits, {0x7FC00456}, 0, 0},
  {"sDiv", {0x7F800000, 0x40000000}, Expect::bits, {0x7F800000}, 0, 0},
  {"sDiv", {0x7FC00123, 0x40000000}, Expect::bits, {0x7FC00123}, 0, 0},
  {"sDiv", {0x3F800000, 0x7E800000}, Expect::bits, {0x00800000}, 0, 0},   // 2^126: the routine in LA, EP
  {"sDiv", {0x3F800000, 0x7E7FFFFF}, Expect::normal, {}, 0, 0},           // the last left to the estimate
  {"sDiv", {0x7149F2CA, 0x0DA24260}, Expect::bits, {0x7F800000}, 0, OE},   // 1e30 / 1e-30
  {"sDiv", {0x0DA24260, 0x7149F2CA}, Expect::bits, {0x00000000}, 0, UE, 0, HA},
  {"sDiv", {0x0DA24260, 0x7149F2CA}, Expect::bits, {0x00000000}, 0, UE, FLUSH, LAEP},

  // Double precision.
  {"dDiv", {0x4018000000000000, 0x4008000000000000}, Expect::bits, {0x4000000000000000}, 0, 0, 0, LA | HA},
  {"dDiv", {0x3FF0000000000000, 0x0000000000000000}, Expect::bits, {0x7FF0000000000000}, 2, ZE},
  {"dDiv", {0xC008000000000000, 0x0000000000000000}, Expect::bits, {0xFFF0000000000000}, 2, ZE},
  {"dDiv", {0x3FF0000000000000, 0x8000000000000000}, Expect::bits, {0xFFF0000000000000}, 2, ZE},
  {"dDiv", {0x0000000000000000, 0x0000000000000000}, Expect::bits, {0xFFF8000000000000}, 2, IE},
  {"dDiv", {0x7FF8000000000123, 0x0000000000000000}, Expect::bits, {0x7FF8000000000123}, 2, 0, 0, ALL, AVX2},
  {"dDiv", {0x7FF8000000000123, 0x0000000000000000}, Expect::bits, {0x7FF8000000000123}, 2, 0, 0, ALL, CMPT, 0, STRIDED},
  {"dDiv", {0x7FF8000000000123, 0x0000000000000000}, Expect::bits, {0x7FF8000000000123}, 0, 0, 0, ALL, CMPT, 0, UNIT},
  {"dDiv", {0x7FF0000000000000, 0x8000000000000000}, Expect::bits, {0xFFF0000000000000}, 2, 0, 0, ALL, AVX2},
  {"dDiv", {0x7FF0000000000000, 0x8000000000000000}, Expect::bits, {0xFFF0000000000000}, 0, 0, 0, ALL, CMPT, 0, UNIT},
  {"dDiv", {0x3FF0000000000000, 0x000012688B70E62B}, Expect::bits, {0x7FF0000000000000}, 0, OE},  // 1e-310
  {"dDiv", {0x3FF0000000000000, 0x000012688B70E62B}, Expect::bits, {0x7FF0000000000000}, 2, ZE, FLUSH, ALL, AVX2},
  {"dDiv", {0x3FF0000000000000, 0x000012688B70E62B}, Expect::bits, {0x7FF0000000000000}, 2, ZE, FLUSH, ALL, CMPT, 0, STRIDED},
  {"dDiv", {0x3FF0000000000000, 0x000012688B70E62B}, Expect::bits, {0x7FF0000000000000}, 0, OE, FLUSH, ALL, CMPT, 0, UNIT},
  {"dDiv", {0x3FF0000000000000, 0x7FF0000000000000}, Expect::bits, {0x0000000000000000}, 0, 0},
  {"dDiv", {0xFFF0000000000000, 0x7FF0000000000000}, Expect::bits, {0xFFF8000000000000}, 0, IE},
  {"dDiv", {0x3FF0000000000000, 0xFFF8000000000456}, Expect::bits, {0xFFF8000000000456}, 0, 0},
  {"dDiv", {0x3FF0000000000000, 0x0010000000000000}, Expect::bits, {0x7FD0000000000000}, 0, 0},  // 2^-1022: the routine in EP
  {"dDiv", {0x3FF0000000000000, 0x001FFFFFFFFFFFFF}, Expect::normal, {}, 0, 0},
  {"dDiv", {0x3FF0000000000000, 0x7FD0000000000000}, Expect::bits, {0x0010000000000000}, 0, 0},  // 2^1022
  {"dDiv", {0x3FF0000000000000, 0x7FCFFFFFFFFFFFFF}, Expect::normal, {}, 0, 0},
  {"dDiv", {0x7E37E43C8800759C, 0x01A56E1FC2F8F359}, Expect::bits, {0x7FF0000000000000}, 0, OE},  // 1e300 / 1e-300
};

// Every row of the rules of pow and powr goes to the rare-case routine in
// every slot; the thresholds of each slot's lane test are checked by the
// results on either side.
constexpr uint64_t kD1 = 0x3FF0000000000000, kDm1 = 0xBFF0000000000000, kD2 = 0x4000000000000000,
                   kDm2 = 0xC000000000000000, kD3 = 0x4008000000000000, kDm3 = 0xC008000000000000,
                   kDHalf = 0x3FE0000000000000, kDmHalf = 0xBFE0000000000000,
                   kDInf = 0x7FF0000000000000, kDmInf = 0xFFF0000000000000,
                   kDNaN = 0x7FF8000000000123, kDZero = 0, kDmZero = 0x8000000000000000,
                   kDDefaultNaN = 0xFFF8000000000000, kDMin = 0x0000000000000001;
constexpr unsigned LAHA = LA | HA;

const PairCase kDoublePow[] = {
  {"dPow", {0xC020000000000000, kD3}, Expect::bits, {0xC080000000000000}, 0, 0},          // (-8)^3
  {"dPow", {0xC020000000000000, 0x3FD5555555555555}, Expect::bits, {kDDefaultNaN}, 1, IE},
  {"dPowr", {0xC020000000000000, kD3}, Expect::bits, {kDDefaultNaN}, 1, IE},
  {"dPowr", {0x4020000000000000, kD3}, Expect::bits, {0x4080000000000000}, 0, 0, 0, LAHA},
  {"dPow", {kDZero, kDm1}, Expect::bits, {kDInf}, 1, ZE},
  {"dPow", {kDmZero, kDm3}, Expect::bits, {kDmInf}, 1, ZE},
  {"dPow", {kDmZero, kDm2}, Expect::bits, {kDInf}, 1, ZE},
  {"dPow", {kDmZero, kDmInf}, Expect::bits, {kDInf}, 1, ZE},
  {"dPowr", {kDZero, kDm1}, Expect::bits, {kDInf}, 0, ZE},
  {"dPowr", {kDmZero, kDm3}, Expect::bits, {kDInf}, 0, ZE},
  {"dPow", {kDmZero, kD3}, Expect::bits, {kDmZero}, 0, 0},
  {"dPow", {kDmZero, kD2}, Expect::bits, {kDZero}, 0, 0},
  {"dPow", {kDmZero, kDInf}, Expect::bits, {kDZero}, 0, 0},
  {"dPowr", {kDmZero, kD3}, Expect::bits, {kDZero}, 0, 0},
  {"dPow", {kDNaN, kDZero}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kDNaN, kDmZero}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kD1, kDNaN}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kD1, kDInf}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kD1, kDmInf}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kDNaN, kD2}, Expect::bits, {kDNaN}, 0, 0},
  {"dPow", {kD2, kDNaN}, Expect::bits, {kDNaN}, 0, 0},
  {"dPow", {0x7FF0000000000001, kD2}, Expect::bits, {0x7FF8000000000001}, 0, IE},        // signalling
  {"dPowr", {kDNaN, kDZero}, Expect::bits, {kDDefaultNaN}, 0, IE},
  {"dPowr", {kD1, kDNaN}, Expect::bits, {kDDefaultNaN}, 0, IE},
  {"dPowr", {kD1, kDInf}, Expect::bits, {kDDefaultNaN}, 0, IE},
  {"dPowr", {kD1, kDmInf}, Expect::bits, {kDDefaultNaN}, 0, IE},
  {"dPowr", {kDZero, kDZero}, Expect::bits, {kDDefaultNaN}, 0, IE},
  {"dPowr", {kDInf, kDZero}, Expect::bits, {kDDefaultNaN}, 0, IE},
  {"dPowr", {kDmInf, kDZero}, Expect::bits, {kDDefaultNaN}, 1, IE},
  {"dPowr", {kDm1, kD2}, Expect::bits, {kDDefaultNaN}, 1, IE},
  {"dPowr", {kDmZero, kDNaN}, Expect::bits, {kDDefaultNaN}, 1, IE},
  {"dPowr", {kDZero, kDNaN}, Expect::bits, {kDNaN}, 0, 0},
  {"dPowr", {kD2, kDZero}, Expect::bits, {kD1}, 0, 0},
  {"dPowr", {kDInf, kD2}, Expect::bits, {kDInf}, 0, 0},
  {"dPowr", {kDInf, kDm2}, Expect::bits, {kDZero}, 0, 0},
  {"dPowr", {kDHalf, kDmInf}, Expect::bits, {kDInf}, 0, 0},
  {"dPowr", {kDHalf, kDInf}, Expect::bits, {kDZero}, 0, 0},
  {"dPowr", {kD2, kDInf}, Expect::bits, {kDInf}, 0, 0},
  {"dPowr", {kD2, kDmInf}, Expect::bits, {kDZero}, 0, 0},
  {"dPow", {kDm1, kDInf}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kDm1, kDmInf}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kDm1, kD3}, Expect::bits, {kDm1}, 0, 0},
  {"dPow", {kDm1, 0x4340000000000000}, Expect::bits, {kD1}, 0, 0},                       // even from 2^53
  {"dPow", {kDmHalf, kDInf}, Expect::bits, {kDZero}, 0, 0},
  {"dPow", {kDmHalf, kDmInf}, Expect::bits, {kDInf}, 0, 0},
  {"dPow", {kDm2, kDmInf}, Expect::bits, {kDZero}, 0, 0},
  {"dPow", {kDm2, kDInf}, Expect::bits, {kDInf}, 0, 0},
  {"dPow", {kDmInf, kDm3}, Expect::bits, {kDmZero}, 0, 0},
  {"dPow", {kDmInf, kD3}, Expect::bits, {kDmInf}, 0, 0},
  {"dPow", {kDmInf, kDHalf}, Expect::bits, {kDInf}, 0, 0},
  {"dPow", {kDInf, kDmHalf}, Expect::bits, {kDZero}, 0, 0},
  {"dPow", {kDm2, kDHalf}, Expect::bits, {kDDefaultNaN}, 1, IE},
  // The integer classes at 2^53; overflow and underflow.
  {"dPow", {kDm2, 0x433FFFFFFFFFFFFF}, Expect::bits, {kDmInf}, 3, OE},
  {"dPow", {kDm2, 0x4340000000000000}, Expect::bits, {kDInf}, 3, OE},
  {"dPow", {kDmHalf, 0x433FFFFFFFFFFFFF}, Expect::bits, {kDmZero}, 0, UE},
  {"dPow", {kD2, 0x409F400000000000}, Expect::bits, {kDInf}, 3, OE},                     // 2^2000
  {"dPowr", {kD2, 0x409F400000000000}, Expect::bits, {kDInf}, 3, OE},
  {"dPow", {kD2, 0xC09F400000000000}, Expect::bits, {kDZero}, 0, UE},
  {"dPowr", {kD2, 0xC09F400000000000}, Expect::bits, {kDZero}, 4, UE},
  {"dPow", {kD2, 0xC090C80000000000}, Expect::bits, {kDMin}, 0, UE},                     // 2^-1074
  {"dPowr", {kD2, 0xC090C80000000000}, Expect::bits, {kDMin}, 4, UE},
  {"dPow", {kD2, 0xC090180000000000}, Expect::bits, {0x0000100000000000}, 0, UE},        // 2^-1030
  {"dPowr", {kD2, 0xC090180000000000}, Expect::bits, {0x0000100000000000}, 0, UE},
  {"dPowr", {kD2, 0xC090400000000000}, Expect::bits, {0x0000000400000000}, 4, UE},       // 2^-1040
  // Subnormal bases: computed, or zeros of their sign under flushing.
  {"dPow", {kDMin, kDHalf}, Expect::bits, {0x1E60000000000000}, 0, 0},                   // 2^-537
  {"dPow", {kDMin, kDm1}, Expect::bits, {kDInf}, 3, OE},
  {"dPow", {0x8000000000000001, kDm1}, Expect::bits, {kDmInf}, 1, ZE, FLUSH},
  {"dPow", {kDMin, kD1}, Expect::bits, {kDZero}, 0, 0, FLUSH},
  {"dPow", {kDMin, kD1}, Expect::bits, {kDMin}, 0, UE},
  {"dPow", {kD2, kDMin}, Expect::bits, {kD1}, 0, 0, FLUSH},
  {"dPow", {kDInf, kDMin}, Expect::bits, {kD1}, 0, 0, FLUSH},
  {"dPowr", {kDMin, kDm1}, Expect::bits, {kDInf}, 1, ZE, FLUSH},
  {"dPowr", {kDMin, kD2}, Expect::bits, {kDZero}, 0, 0, FLUSH},
  {"dPowr", {kDInf, kDMin}, Expect::bits, {kDDefaultNaN}, 0, IE, FLUSH},
  {"dPow", {kD2, 0x3B90000000000000}, Expect::bits, {kD1}, 0, 0},                        // 2^(2^-70)
  {"dPowr", {kD2, 0xBB90000000000000}, Expect::bits, {kD1}, 0, 0},
  // Exact powers and the thresholds of the lane tests.
  {"dPow", {kD2, 0x4024000000000000}, Expect::bits, {0x4090000000000000}, 0, 0, 0, LAHA},   // 2^10
  {"dPow", {0x4010000000000000, kDmHalf}, Expect::bits, {kDHalf}, 0, 0, 0, LAHA},
  {"dPow", {kDHalf, kD3}, Expect::bits, {0x3FC0000000000000}, 0, 0, 0, LAHA},
  {"dPow", {kD2, kDHalf}, Expect::bits, {0x3FF6A09E667F3BCD}, 0, 0, 0, LAHA},
  {"dPow", {kD2, 0x408F400000000000}, Expect::bits, {0x7E70000000000000}, 0, 0, 0, LAHA},  // 2^1000
  {"dPow", {kD2, 0x408F3FFEF9DB22D1}, Expect::normal, {}, 0, 0},                            // 2^999.9995
  {"dPow", {kD2, 0xC08FE80000000000}, Expect::bits, {0x0020000000000000}, 0, 0, 0, LAHA},  // 2^-1021
  {"dPow", {kD2, 0x408FF00000000000}, Expect::bits, {0x7FD0000000000000}, 0, 0},           // 2^1022
  {"dPow", {kD2, 0xC08FF00000000000}, Expect::bits, {0x0010000000000000}, 0, 0},           // 2^-1022
  {"dPow", {kD2, 0x408FEC0000000000}, Expect::normal, {}, 0, 0},                            // 2^1021.5
  {"dPow", {kD2, 0x408FEC0000000001}, Expect::normal, {}, 0, 0},
  {"dPow", {kD2, 0xC08FEC0000000000}, Expect::normal, {}, 0, 0},
  {"dPow", {kD2, 0x408FEFD70A3D70A4}, Expect::normal, {}, 0, 0},                            // 2^1021.99
  {"dPow", {kD2, 0xC08FEFD70A3D70A4}, Expect::normal, {}, 0, 0},
  {"dPow", {0x0010000000000000, kDHalf}, Expect::bits, {0x2000000000000000}, 0, 0, 0, LAHA},  // 2^-511
  {"dPow", {0x000FFFFFFFFFFFFF, kDHalf}, Expect::normal, {}, 0, 0},
  {"dPow", {0x7FEFFFFFFFFFFFFF, kD1}, Expect::bits, {0x7FEFFFFFFFFFFFFF}, 0, 0},
  {"dPow", {kD1, 0x7F80000000000000}, Expect::bits, {kD1}, 0, 0},                        // b = 2^1017
  {"dPow", {kD1, 0x7E37E43C8800759C}, Expect::bits, {kD1}, 0, 0},
  {"dPowr", {kD1, 0xFE37E43C8800759C}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kD3, kDZero}, Expect::bits, {kD1}, 0, 0},
  {"dPowr", {kD3, kDmZero}, Expect::bits, {kD1}, 0, 0},
};
// clang-format on

TEST(DivSpecial, EveryCaseInEverySlotAndForm) { run_special_cases(kDiv); }
TEST(PowSpecial, DoublePrecision) { run_special_cases(kDoublePow); }

}  // namespace
}  // namespace cvn::test
