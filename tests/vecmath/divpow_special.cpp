// Special values, thresholds and statuses of the division and power kernels
// (the harness is edge_cases.h).  Where a value is not exact, the
// accuracy tests hold the kernels to their bounds.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// Slot mask for a row that holds in LA and EP but is not asked of HA. Its one user is the sDiv
// pair 1e-30 / 1e30, whose quotient 1e-60 lies far below the smallest subnormal, 2^-149 or about
// 1.4e-45. The result is zero with UE in both of that pair's rows, but the HA row runs in the
// default mode and the LA and EP row under FLUSH, so one row with all the slots could not state
// both.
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
  {"sDiv", {0x3F800000, 0x7E7FE800}, Expect::normal, {}, 0, 0},           // the last left to the estimate
  {"sDiv", {0x3F800000, 0x7E7FFFFF}, Expect::normal, {}, 0, 0},           // the routine in LA, EP: an estimate may flush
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
  // 1/b just above 2^-1022: an estimate at the low end of the band the
  // architecture allows makes EP's quotient subnormal.
  {"dDiv", {0x3FF0000000000000, 0x7FCFFFFFFFFFFFFF}, Expect::normal, {}, 0, 0, 0, LA | HA},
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
// Slot mask for rows that demand exact bits of LA and HA and ask nothing of EP. It suits powers
// that stay on the vector path, such as 2^10 = 0x4090000000000000 or the nearest double to 2^0.5,
// where an EP result may differ in its low bits. The 2^1000 row carries it, while 2^1022 has no
// mask and so must be exact in EP too. The single table shares the mask and narrows further to HA
// alone for rows such as 3^80. Dropping the mask from a row tightens what EP must deliver.
constexpr unsigned LAHA = LA | HA;

// After the expected bits come the status and the exception flags, and Pow and Powr often differ
// there alone. Zero to the -1 gives infinity with ZE in both, yet status 1 for Pow and 0 for Powr.
// Underflow has status 0 for Pow; for Powr it is 4 at 2^-1040 but 0 at 2^-1030, so keep both rows.
// A subnormal result expects UE even when exact: 2^-1030 is bit 44, since 44 - 1074 = -1030. FLUSH
// changes the case itself: the smallest subnormal to the -1 overflows with status 3 by default and
// is a division by zero under flushing.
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
  // b log2 a beyond the double range: an underflow and no overflow flag.
  {"dPow", {0x3FD0000000000000, 0x7FE0000000000000}, Expect::bits, {kDZero}, 0, UE},  // 0.25^(2^1023)
  {"dPowr", {0x4010000000000000, 0xFFE0000000000000}, Expect::bits, {kDZero}, 4, UE},  // 4^(-2^1023)
  {"dPow", {kD1, 0x7E37E43C8800759C}, Expect::bits, {kD1}, 0, 0},
  {"dPowr", {kD1, 0xFE37E43C8800759C}, Expect::bits, {kD1}, 0, 0},
  {"dPow", {kD3, kDZero}, Expect::bits, {kD1}, 0, 0},
  {"dPowr", {kD3, kDmZero}, Expect::bits, {kD1}, 0, 0},
};

// Single-precision bit patterns, kept in 64-bit constants because one row type serves both
// precisions; only the low 32 bits are used. Single rows need this set, as the double patterns of
// the same numbers differ: 1 is 0x3F800000 here and 0x3FF0000000000000 above. kSNaN has a payload
// and a clear sign so that a propagated NaN can be told from a generated one, kSDefaultNaN: Pow of
// kSNaN and 2 must return 0x7FC00123 without a flag, Powr of kSNaN and 0 must return 0xFFC00000
// with IE. kSMin is 2^-149, a subnormal, so it counts as zero under FLUSH.
constexpr uint64_t kS1 = 0x3F800000, kSm1 = 0xBF800000, kS2 = 0x40000000, kSm2 = 0xC0000000,
                   kS3 = 0x40400000, kSm3 = 0xC0400000, kSHalf = 0x3F000000, kSmHalf = 0xBF000000,
                   kSInf = 0x7F800000, kSmInf = 0xFF800000, kSNaN = 0x7FC00123, kSZero = 0,
                   kSmZero = 0x80000000, kSDefaultNaN = 0xFFC00000, kSMin = 0x00000001,
                   kSMax = 0x7F7FFFFF;

// Several rows work as neighbours on the two sides of a limit and lose their point if one goes.
// The exponent 0x4B7FFFFF is 2^24 - 1, odd, so -2 overflows to minus infinity; the next float,
// 2^24, is even and gives plus infinity. For Powr, 0.5^136 is 0x00002000 with status 0 and 0.5^137
// is 0x00001000 with status 4. 0.5^149 is the smallest subnormal, and 0.5^150 lies halfway between
// it and zero, so round to even gives zero. The pair 0x42FB0000 and 0x42FB0001, 125.5 and the next
// float, asks only for a normal result.
const PairCase kSinglePow[] = {
  {"sPow", {0xC1000000, kS3}, Expect::bits, {0xC4000000}, 0, 0},                          // (-8)^3
  {"sPow", {0xC1000000, 0x3EAAAAAB}, Expect::bits, {kSDefaultNaN}, 1, IE},
  {"sPowr", {0xC1000000, kS3}, Expect::bits, {kSDefaultNaN}, 1, IE},
  {"sPowr", {0x41000000, kS3}, Expect::bits, {0x44000000}, 0, 0, 0, LAHA},
  {"sPow", {kSZero, kSm1}, Expect::bits, {kSInf}, 1, ZE},
  {"sPow", {kSmZero, kSm3}, Expect::bits, {kSmInf}, 1, ZE},
  {"sPow", {kSmZero, kSmInf}, Expect::bits, {kSInf}, 1, ZE},
  {"sPowr", {kSZero, kSm1}, Expect::bits, {kSInf}, 0, ZE},
  {"sPowr", {kSmZero, kSm3}, Expect::bits, {kSInf}, 0, ZE},
  {"sPow", {kSmZero, kS3}, Expect::bits, {kSmZero}, 0, 0},
  {"sPow", {kSmZero, kS2}, Expect::bits, {kSZero}, 0, 0},
  {"sPowr", {kSmZero, kS3}, Expect::bits, {kSZero}, 0, 0},
  {"sPow", {kSNaN, kSZero}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kS1, kSNaN}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kS1, kSInf}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kS1, kSmInf}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kS1, 0x7F800001}, Expect::bits, {kS1}, 0, IE},                                // signalling
  {"sPow", {kSNaN, kS2}, Expect::bits, {kSNaN}, 0, 0},
  {"sPowr", {kSNaN, kSZero}, Expect::bits, {kSDefaultNaN}, 0, IE},
  {"sPowr", {kS1, kSNaN}, Expect::bits, {kSDefaultNaN}, 0, IE},
  {"sPowr", {kS1, kSInf}, Expect::bits, {kSDefaultNaN}, 0, IE},
  {"sPowr", {kS1, kSmInf}, Expect::bits, {kSDefaultNaN}, 0, IE},
  {"sPowr", {kSZero, kSZero}, Expect::bits, {kSDefaultNaN}, 0, IE},
  {"sPowr", {kSInf, kSZero}, Expect::bits, {kSDefaultNaN}, 0, IE},
  {"sPowr", {kSmInf, kSZero}, Expect::bits, {kSDefaultNaN}, 1, IE},
  {"sPowr", {kSm1, kS2}, Expect::bits, {kSDefaultNaN}, 1, IE},
  {"sPowr", {kSmZero, kSNaN}, Expect::bits, {kSDefaultNaN}, 1, IE},
  {"sPowr", {kSZero, kSNaN}, Expect::bits, {kSNaN}, 0, 0},
  {"sPowr", {kSInf, kSHalf}, Expect::bits, {kSInf}, 0, 0},
  {"sPowr", {kSInf, kSmHalf}, Expect::bits, {kSZero}, 0, 0},
  {"sPowr", {kSHalf, kSmInf}, Expect::bits, {kSInf}, 0, 0},
  {"sPowr", {kS2, kSmInf}, Expect::bits, {kSZero}, 0, 0},
  {"sPow", {kSm1, kSInf}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kSm1, kSmInf}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kSm1, kS3}, Expect::bits, {kSm1}, 0, 0},
  {"sPow", {kSmHalf, kSInf}, Expect::bits, {kSZero}, 0, 0},
  {"sPow", {kSmHalf, kSmInf}, Expect::bits, {kSInf}, 0, 0},
  {"sPow", {kSm2, kSmInf}, Expect::bits, {kSZero}, 0, 0},
  {"sPow", {kSmInf, kSm3}, Expect::bits, {kSmZero}, 0, 0},
  {"sPow", {kSmInf, kS3}, Expect::bits, {kSmInf}, 0, 0},
  {"sPow", {kSmInf, kSHalf}, Expect::bits, {kSInf}, 0, 0},
  {"sPow", {kSm2, kSHalf}, Expect::bits, {kSDefaultNaN}, 1, IE},
  {"sPow", {kSm2, kS3}, Expect::bits, {0xC1000000}, 0, 0},
  // The integer classes at 2^24; overflow and underflow in every slot (the
  // HA lane test sends every lane that may overflow or fall below 2^-136 to
  // the routine).
  {"sPow", {kSm2, 0x4B7FFFFF}, Expect::bits, {kSmInf}, 3, OE},
  {"sPow", {kSm2, 0x4B800000}, Expect::bits, {kSInf}, 3, OE},
  {"sPow", {kSmHalf, 0x4B7FFFFF}, Expect::bits, {kSmZero}, 0, UE},
  {"sPow", {kS2, 0x43000000}, Expect::bits, {kSInf}, 3, OE},                              // 2^128
  {"sPowr", {kS2, 0x43000000}, Expect::bits, {kSInf}, 3, OE},
  {"sPow", {0x41200000, 0x421C0000}, Expect::bits, {kSInf}, 3, OE},                       // 10^39
  {"sPow", {0x41200000, 0x42180000}, Expect::bits, {0x7E967699}, 0, 0},                   // 10^38
  {"sPow", {kS2, 0x43160000}, Expect::bits, {kSInf}, 3, OE},                              // 2^150
  {"sPow", {kS2, 0xC5001000}, Expect::bits, {kSZero}, 0, UE},
  {"sPowr", {kS2, 0xC5001000}, Expect::bits, {kSZero}, 4, UE},
  {"sPow", {kSHalf, 0x43150000}, Expect::bits, {kSMin}, 0, UE},                           // 2^-149
  {"sPowr", {kSHalf, 0x43150000}, Expect::bits, {kSMin}, 4, UE},
  {"sPowr", {kSHalf, 0x43080000}, Expect::bits, {0x00002000}, 0, UE},                     // 2^-136
  {"sPowr", {kSHalf, 0x43090000}, Expect::bits, {0x00001000}, 4, UE},                     // 2^-137
  {"sPow", {kSHalf, 0x43160000}, Expect::bits, {kSZero}, 0, UE},                          // 2^-150
  {"sPowr", {kSHalf, 0x43160000}, Expect::bits, {kSZero}, 4, UE},
  {"sPowr", {kSHalf, 0x43170000}, Expect::bits, {kSZero}, 4, UE},
  // Subnormal bases: computed, or zeros of their sign under flushing.
  {"sPow", {kSMin, kSHalf}, Expect::bits, {0x1A3504F3}, 0, 0},
  {"sPow", {kSMin, kSm1}, Expect::bits, {kSInf}, 3, OE},
  {"sPow", {0x80000001, kSm1}, Expect::bits, {kSmInf}, 1, ZE, FLUSH},
  {"sPow", {kSMin, kS1}, Expect::bits, {kSZero}, 0, 0, FLUSH},
  {"sPow", {kSMin, kS1}, Expect::bits, {kSMin}, 0, UE},
  {"sPow", {kS2, kSMin}, Expect::bits, {kS1}, 0, 0, FLUSH},
  {"sPow", {kSInf, kSMin}, Expect::bits, {kS1}, 0, 0, FLUSH},
  {"sPowr", {kSMin, kSm1}, Expect::bits, {kSInf}, 1, ZE, FLUSH},
  {"sPowr", {kSMin, kS2}, Expect::bits, {kSZero}, 0, 0, FLUSH},
  {"sPowr", {kSInf, kSMin}, Expect::bits, {kSDefaultNaN}, 0, IE, FLUSH},
  {"sPow", {kS2, 0x1C800000}, Expect::bits, {kS1}, 0, 0},                                 // 2^(2^-70)
  {"sPowr", {kS2, 0x9C800000}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kSMax, kS1}, Expect::bits, {kSMax}, 0, 0},
  {"sPow", {kSMax, kSHalf}, Expect::bits, {0x5F7FFFFF}, 0, 0},
  {"sPow", {0x7F7FFFFE, kSHalf}, Expect::normal, {}, 0, 0},
  {"sPow", {0x7F7FFFFE, kS1}, Expect::normal, {}, 0, 0},
  // Exact and nearest powers, and the thresholds of the lane tests.
  {"sPow", {kS2, kS3}, Expect::bits, {0x41000000}, 0, 0, 0, LAHA},
  {"sPow", {0x41200000, 0xC0400000}, Expect::bits, {0x3A83126F}, 0, 0, 0, HA},           // 10^-3
  {"sPow", {kS3, 0x42A00000}, Expect::bits, {0x7EDE65E4}, 0, 0, 0, HA},                   // 3^80
  {"sPow", {0x00800000, kS1}, Expect::bits, {0x00800000}, 0, 0, 0, HA},
  {"sPow", {0x00400000, kS1}, Expect::bits, {0x00400000}, 0, UE},                         // 2^-127
  {"sPow", {kS2, 0x42FC0000}, Expect::bits, {0x7E800000}, 0, 0},                          // 2^126
  {"sPow", {kS2, 0x42FBCCCD}, Expect::normal, {}, 0, 0},                                  // 2^125.9
  {"sPow", {kS2, 0x42FB0000}, Expect::normal, {}, 0, 0},                                  // 2^125.5
  {"sPow", {kS2, 0x42FB0001}, Expect::normal, {}, 0, 0},
  {"sPow", {kS2, 0xC2FB0000}, Expect::normal, {}, 0, 0},
  {"sPow", {0x7E400000, kSHalf}, Expect::normal, {}, 0, 0},                               // 1.5 2^125
  {"sPow", {0x7E400001, kSHalf}, Expect::normal, {}, 0, 0},
  {"sPow", {0x00800000, kSHalf}, Expect::normal, {}, 0, 0},
  {"sPow", {0x007FFFFF, kSHalf}, Expect::normal, {}, 0, 0},
  {"sPow", {kS1, 0x7F7FFFFF}, Expect::bits, {kS1}, 0, 0},
  {"sPowr", {kS1, 0xFF7FFFFF}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kS1, kSMin}, Expect::bits, {kS1}, 0, 0},
  {"sPow", {kS3, kSZero}, Expect::bits, {kS1}, 0, 0},
  {"sPowr", {kS3, kSmZero}, Expect::bits, {kS1}, 0, 0},
};
// clang-format on

TEST(DivSpecial, EveryCaseInEverySlotAndForm) { run_edge_cases(kDiv); }
// Takes the whole table, so a row added to kSinglePow runs with no change here. The rows pick
// their own kernel by name, which lets sPow and sPowr share one run, and each row's own mode,
// slots, build and form limit where it applies. A row that leaves these out makes the widest
// claim, so a result that holds in one slot only needs its mask. The two precisions are separate
// tests here, unlike division, and a test filter can select either.
TEST(PowSpecial, SinglePrecision) { run_edge_cases(kSinglePow); }
// Runs the same rules as the single table on 64-bit patterns, with the limits moved: integers are
// all even from 2^53 instead of 2^24, overflow starts at 2^1024 instead of 2^128, and Powr's
// change of underflow status falls between 2^-1030 and 2^-1040 instead of between 2^-136 and
// 2^-137. A change to a rule of Pow or Powr therefore needs its rows changed in both tables. The
// tables are not copies of each other: the signalling NaN is the base here and the exponent in the
// single table.
TEST(PowSpecial, DoublePrecision) { run_edge_cases(kDoublePow); }

}  // namespace
}  // namespace cvn::test
