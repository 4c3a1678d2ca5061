// Special values, exact points, thresholds and statuses of the
// single-precision trigonometric kernels (the harness is edge_cases.h).
// Status 1 comes from an infinite argument only; Sinpi and Cospi never
// report.  The values are those the functions take exactly (zeros, +-1,
// signed infinities at the poles, NaNs) and those the kernels' algorithms
// fix to the bit.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// Single-precision bit patterns, held in 64-bit constants. kNaN and kNegNaN are quiet, and kNegNaN
// also carries a sign and the payload 0x123, so a row using it shows whether a kernel keeps both:
// sSin returns 0xFFC00123 unchanged, while sCospi returns 0x7FC00123, payload kept and sign
// cleared. kSNaN has its quiet bit (0x00400000) clear; the rows expect it back with that bit set,
// 0x7F800001 becoming 0x7FC00001, together with IE but with status 0, since a NaN argument is not
// reported.
constexpr uint64_t kNaN = 0x7FC00000, kNegNaN = 0xFFC00123, kSNaN = 0x7F800001;
// kDefaultNaN is the NaN that x86 SSE and AVX arithmetic itself produces for an invalid operation,
// with the sign bit set. It differs from kNaN in that bit alone, so the two must not be
// interchanged in a row that compares bits. The infinity rows expect it, except those of sCospi,
// which clears the sign and therefore spells out 0x7FC00000.
constexpr uint64_t kInf = 0x7F800000, kNegInf = 0xFF800000, kDefaultNaN = 0xFFC00000;
// The two zeros compare equal as floats but are different patterns here, so a row with
// Expect::bits also fixes the sign of a zero result. The same strictness separates 1 from its
// neighbours: 0x3F7FFFFF is one ulp below kOne and 0x3F800001 one ulp above, and both appear as
// expected results of LA rows.
constexpr uint64_t kOne = 0x3F800000, kMinusOne = 0xBF800000, kZero = 0, kNegZero = 0x80000000;
// The largest finite float is (2^24 - 1) 2^104. It is an even integer, so sine and tangent of pi
// times it are zero. It is also a multiple of 360, because 2^24 - 1 = 45 * 372827 and 2^104
// supplies the factor 8. That is why the half-turn and degree tables can demand exact results for
// it, while the radian rows ask only for Expect::normal.
constexpr uint64_t kMax = 0x7F7FFFFF, kNegMax = 0xFF7FFFFF;
constexpr uint32_t AVX2_LA_HA = LA | HA;

// clang-format off
const Case kRadians[] = {
  // Cosine: even, 1 at 0 and for the tiny arguments, exactly -1 at pi in HA.
  {"sCos", kZero, Expect::bits, kOne, 0, 0},
  {"sCos", kNegZero, Expect::bits, kOne, 0, 0},
  {"sCos", 0x00000001, Expect::bits, kOne, 0, 0},
  {"sCos", 0x33000000, Expect::bits, kOne, 0, 0},                        // 2^-25
  {"sCos", 0x00000001, Expect::bits, kOne, 0, 0, FLUSH},
  {"sCos", 0x3FC90FDB, Expect::bits, 0xB33BBD2E, 0, 0, 0, LA | HA},      // pi/2 as float
  {"sCos", 0x40490FDB, Expect::bits, kMinusOne, 0, 0, 0, HA},            // pi as float
  {"sCos", 0x40490FDB, Expect::bits, 0xBF7FFFFF, 0, 0, 0, LA, AVX2},
  {"sCos", 0x40C90FDB, Expect::bits, kOne, 0, 0, 0, HA},                 // 2 pi as float
  {"sCos", 0x461C4000, Expect::normal, 0, 0, 0},                         // 10000: main path
  {"sCos", 0x461C4001, Expect::normal, 0, 0, 0},                         // large path
  {"sCos", kMax, Expect::normal, 0, 0, 0},
  {"sCos", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sCos", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sCos", kNaN, Expect::bits, kNaN, 0, 0},
  {"sCos", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"sCos", kSNaN, Expect::bits, 0x7FC00001, 0, IE},
  {"sCos", kInf, Expect::bits, kDefaultNaN, 0, IE, NOERR},

  // Sine: odd, x itself for the tiny arguments in HA and LA.
  {"sSin", kZero, Expect::bits, kZero, 0, 0},
  {"sSin", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"sSin", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
  {"sSin", 0x80000001, Expect::bits, 0x80000001, 0, 0, 0, ALL, BOTH, UE},
  {"sSin", 0x39800000, Expect::bits, 0x39800000, 0, 0, 0, LA | HA},      // 2^-12
  {"sSin", 0x00000001, Expect::bits, kZero, 0, 0, FLUSH},
  {"sSin", 0x80000001, Expect::bits, kNegZero, 0, 0, FLUSH},
  {"sSin", 0x40490FDB, Expect::bits, 0xB3BBBD2E, 0, 0, 0, LA | HA},      // pi as float
  {"sSin", 0x3FC90FDB, Expect::bits, kOne, 0, 0, 0, HA},                 // pi/2 as float
  {"sSin", 0x3FC90FDB, Expect::bits, 0x3F7FFFFF, 0, 0, 0, LA, AVX2},
  {"sSin", 0x461C4000, Expect::normal, 0, 0, 0},
  {"sSin", 0x461C4001, Expect::normal, 0, 0, 0},
  {"sSin", kNegMax, Expect::normal, 0, 0, 0},
  {"sSin", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sSin", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sSin", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"sSin", kSNaN, Expect::bits, 0x7FC00001, 0, IE},

  // Tangent: odd; 1 at pi/4 in HA, one ulp above in LA.
  {"sTan", kZero, Expect::bits, kZero, 0, 0},
  {"sTan", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"sTan", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, LA | HA, BOTH, UE},
  {"sTan", 0x80000001, Expect::bits, kNegZero, 0, 0, FLUSH},
  {"sTan", 0x3F490FDB, Expect::bits, kOne, 0, 0, 0, HA, AVX2},           // pi/4 as float
  {"sTan", 0x3F490FDB, Expect::bits, 0x3F800001, 0, 0, 0, LA, AVX2},
  {"sTan", 0x3FC90FDB, Expect::normal, 0, 0, 0},                         // beside the pole
  {"sTan", 0x46010000, Expect::normal, 0, 0, 0},                         // 8256: main path
  {"sTan", 0x46010001, Expect::normal, 0, 0, 0},                         // large path
  {"sTan", kMax, Expect::normal, 0, 0, 0},
  {"sTan", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sTan", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sTan", kNaN, Expect::bits, kNaN, 0, 0},
  {"sTan", kSNaN, Expect::bits, 0x7FC00001, 0, IE},
};

// Arguments count half turns, so the result depends on x mod 2. For example 8388607.5 is 1.5 mod
// 2, giving sine -1 and cosine +0. From 2^24 upwards each finite float is an even integer, so sine
// is zero and cosine 1. A zero of sSinpi takes the sign of x and not of the parity: 3 gives +0 and
// -3 gives -0. The smallest denormal gives 3 units in the last place, as pi * 2^-149 rounds to 3 *
// 2^-149, and that row expects UE because the result is both inexact and denormal.
const Case kHalfTurns[] = {
  // Sinpi: exact at integers and half-integers of any size, never a report.
  {"sSinpi", kZero, Expect::bits, kZero, 0, 0},
  {"sSinpi", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"sSinpi", 0x3F000000, Expect::bits, kOne, 0, 0},        // 0.5
  {"sSinpi", 0x40200000, Expect::bits, kOne, 0, 0},        // 2.5
  {"sSinpi", 0x3FC00000, Expect::bits, kMinusOne, 0, 0},   // 1.5
  {"sSinpi", 0xBF000000, Expect::bits, kMinusOne, 0, 0},   // -0.5
  {"sSinpi", 0x40600000, Expect::bits, kMinusOne, 0, 0},   // 3.5
  {"sSinpi", 0x40400000, Expect::bits, kZero, 0, 0},       // 3
  {"sSinpi", 0xC0400000, Expect::bits, kNegZero, 0, 0},    // -3
  {"sSinpi", 0x4B800000, Expect::bits, kZero, 0, 0},       // 2^24
  {"sSinpi", 0xCB000001, Expect::bits, kNegZero, 0, 0},    // -8388609
  {"sSinpi", 0x4AFFFFFF, Expect::bits, kMinusOne, 0, 0},   // 8388607.5
  {"sSinpi", 0x4F32D05E, Expect::bits, kZero, 0, 0},       // 3e9
  {"sSinpi", kMax, Expect::bits, kZero, 0, 0},
  {"sSinpi", 0x00000001, Expect::bits, 0x00000003, 0, UE},  // pi x rounded
  {"sSinpi", 0x80000001, Expect::bits, kNegZero, 0, 0, FLUSH},
  {"sSinpi", kInf, Expect::bits, kDefaultNaN, 0, IE},
  {"sSinpi", kNegInf, Expect::bits, kDefaultNaN, 0, IE},
  {"sSinpi", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"sSinpi", kSNaN, Expect::bits, 0x7FC00001, 0, IE},

  // Cospi: even, +0 at the odd multiples of 1/2; the sign of a NaN cleared.
  {"sCospi", kZero, Expect::bits, kOne, 0, 0},
  {"sCospi", kNegZero, Expect::bits, kOne, 0, 0},
  {"sCospi", 0x3F800000, Expect::bits, kMinusOne, 0, 0},   // 1
  {"sCospi", 0x4B000001, Expect::bits, kMinusOne, 0, 0},   // 8388609
  {"sCospi", 0x4B800000, Expect::bits, kOne, 0, 0},        // 2^24
  {"sCospi", 0x4F32D05E, Expect::bits, kOne, 0, 0},        // 3e9
  {"sCospi", 0xC0200000, Expect::bits, kZero, 0, 0},       // -2.5
  {"sCospi", 0x4AFFFFFF, Expect::bits, kZero, 0, 0},       // 8388607.5
  {"sCospi", 0x3F000000, Expect::bits, kZero, 0, 0},       // 0.5
  {"sCospi", 0x00000001, Expect::bits, kOne, 0, 0},
  {"sCospi", 0x80000001, Expect::bits, kOne, 0, 0, FLUSH},
  {"sCospi", kInf, Expect::bits, 0x7FC00000, 0, IE},
  {"sCospi", kNegInf, Expect::bits, 0x7FC00000, 0, IE},
  {"sCospi", kNegNaN, Expect::bits, 0x7FC00123, 0, 0},
  {"sCospi", kSNaN, Expect::bits, 0x7FC00001, 0, IE},
};

// The signs follow the quotient of the Sinpi and Cospi values, so they repeat with period 2
// although the tangent itself has period 1. At 1 the quotient is +0/-1 = -0, at -1 it is -0/-1 =
// +0, and at 2 it is +0/+1 = +0. At 0.5 it is 1/+0 = +infinity and at 1.5 it is -1/+0 = -infinity;
// 1048577.5 is 1.5 mod 2 and so gives -infinity too. The poles are listed once per group of slots
// and builds because the infinity is the same but the flag is not: ZE in LA and EP, OE in HA for
// AVX2, none in HA for CMPT.
const Case kTanpi[] = {
  {"sTanpi", kZero, Expect::bits, kZero, 0, 0},
  {"sTanpi", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"sTanpi", 0x3F800000, Expect::bits, kNegZero, 0, 0},    // 1
  {"sTanpi", 0xBF800000, Expect::bits, kZero, 0, 0},       // -1
  {"sTanpi", 0x40000000, Expect::bits, kZero, 0, 0},       // 2
  {"sTanpi", 0xC0000000, Expect::bits, kNegZero, 0, 0},    // -2
  {"sTanpi", 0x4B000001, Expect::bits, kNegZero, 0, 0},    // 8388609
  {"sTanpi", 0x4F32D05E, Expect::bits, kZero, 0, 0},       // 3e9
  {"sTanpi", 0xCF32D05E, Expect::bits, kNegZero, 0, 0},    // -3e9
  {"sTanpi", 0x49800000, Expect::bits, kZero, 0, 0},       // 2^20
  {"sTanpi", 0x47800000, Expect::bits, kZero, 0, 0},       // 2^16
  {"sTanpi", kMax, Expect::bits, kZero, 0, 0},
  // The poles: signed infinities without a status.
  {"sTanpi", 0x3F000000, Expect::bits, kInf, 0, ZE, 0, LA | EP},         // 0.5
  {"sTanpi", 0x40200000, Expect::bits, kInf, 0, ZE, 0, LA | EP},         // 2.5
  {"sTanpi", 0xBFC00000, Expect::bits, kInf, 0, ZE, 0, LA | EP},         // -1.5
  {"sTanpi", 0x4A800001, Expect::bits, kInf, 0, ZE, 0, LA | EP},         // 4194304.5
  {"sTanpi", 0x3FC00000, Expect::bits, kNegInf, 0, ZE, 0, LA | EP},      // 1.5
  {"sTanpi", 0xBF000000, Expect::bits, kNegInf, 0, ZE, 0, LA | EP},      // -0.5
  {"sTanpi", 0x4980000C, Expect::bits, kNegInf, 0, ZE, 0, LA | EP},      // 1048577.5
  {"sTanpi", 0x3F000000, Expect::bits, kInf, 0, OE, 0, HA, AVX2},
  {"sTanpi", 0xBFC00000, Expect::bits, kInf, 0, OE, 0, HA, AVX2},
  {"sTanpi", 0x4A800001, Expect::bits, kInf, 0, OE, 0, HA, AVX2},
  {"sTanpi", 0x3FC00000, Expect::bits, kNegInf, 0, OE, 0, HA, AVX2},
  {"sTanpi", 0xBF000000, Expect::bits, kNegInf, 0, OE, 0, HA, AVX2},
  {"sTanpi", 0x4980000C, Expect::bits, kNegInf, 0, OE, 0, HA, AVX2},
  {"sTanpi", 0x3F000000, Expect::bits, kInf, 0, 0, 0, HA, CMPT},
  {"sTanpi", 0xBF000000, Expect::bits, kNegInf, 0, 0, 0, HA, CMPT},
  {"sTanpi", 0x4980000C, Expect::bits, kNegInf, 0, 0, 0, HA, CMPT},
  // Exact quarters: +-1 in LA and HA, also through the large reduction.
  {"sTanpi", 0x3E800000, Expect::bits, kOne, 0, 0, 0, LA | HA, AVX2},    // 0.25
  {"sTanpi", 0xBE800000, Expect::bits, kMinusOne, 0, 0, 0, LA | HA, AVX2},
  {"sTanpi", 0x3F400000, Expect::bits, kMinusOne, 0, 0, 0, LA | HA, AVX2},  // 0.75
  {"sTanpi", 0xBF400000, Expect::bits, kOne, 0, 0, 0, LA | HA, AVX2},
  {"sTanpi", 0x478000A0, Expect::bits, kOne, 0, 0, 0, LA | HA, AVX2},    // 65537.25
  {"sTanpi", 0x3E000000, Expect::bits, 0x3ED413CD, 0, 0, 0, LA | HA, AVX2},  // 0.125: tan(pi/8)
  {"sTanpi", 0x49800001, Expect::bits, 0x3ED413CD, 0, 0, 0, LA | HA, AVX2},  // 1048576.125
  {"sTanpi", 0x3EFFFFFF, Expect::normal, 0, 0, 0},                       // beside the pole
  {"sTanpi", 0x3F000001, Expect::normal, 0, 0, 0},
  {"sTanpi", 0x00000001, Expect::bits, kZero, 0, 0, FLUSH},
  {"sTanpi", 0x80000001, Expect::bits, kNegZero, 0, 0, FLUSH},
  {"sTanpi", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sTanpi", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sTanpi", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"sTanpi", kSNaN, Expect::bits, 0x7FC00001, 0, IE},
};

// The expected values come from the argument mod 360, even where neighbouring floats are 2 or more
// apart. 16777350 = 46603 * 360 + 270, so sine is -1 and cosine +0; 737190 = 2047 * 360 + 270, so
// the tangent is -infinity. Zeros of sSind take the sign of x, those of sCosd are +0, and those of
// sTand alternate: 180 gives -0 and 360 gives +0. At 90 the EP slot of sSind depends on the build,
// with 1 for AVX2 and 0x3F7FFFC0, which is 1 - 2^-18, for CMPT. sTand takes the smallest denormal
// to a signed zero even without FLUSH, as pi/180 of it is far below half a denormal step.
const Case kDegrees[] = {
  // Sind: exact at every multiple of 90, odd, any size.
  {"sSind", kZero, Expect::bits, kZero, 0, 0},
  {"sSind", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"sSind", 0x43340000, Expect::bits, kZero, 0, 0},        // 180
  {"sSind", 0xC3340000, Expect::bits, kNegZero, 0, 0},     // -180
  {"sSind", 0x43B40000, Expect::bits, kZero, 0, 0},        // 360
  {"sSind", 0x42B40000, Expect::bits, kOne, 0, 0, 0, LA | HA},           // 90
  {"sSind", 0xC2B40000, Expect::bits, kMinusOne, 0, 0, 0, LA | HA},      // -90
  {"sSind", 0x43870000, Expect::bits, kMinusOne, 0, 0, 0, LA | HA},      // 270
  {"sSind", 0x43E10000, Expect::bits, kOne, 0, 0, 0, LA | HA},           // 450
  {"sSind", 0x42B40000, Expect::bits, kOne, 0, 0, 0, EP, AVX2},
  {"sSind", 0xC2B40000, Expect::bits, kMinusOne, 0, 0, 0, EP, AVX2},
  {"sSind", 0x42B40000, Expect::bits, 0x3F7FFFC0, 0, 0, 0, EP, CMPT},    // just below 1
  {"sSind", 0xC2B40000, Expect::bits, 0xBF7FFFC0, 0, 0, 0, EP, CMPT},
  {"sSind", 0x41F00000, Expect::bits, 0x3F000000, 0, 0, 0, LA | HA, AVX2},  // 30: 0.5
  {"sSind", 0x4B80002D, Expect::normal, 0, 0, 0},          // 16777306: vector path
  {"sSind", 0x4B800043, Expect::bits, kMinusOne, 0, 0},    // 16777350 = 90 (odd) beyond
  {"sSind", 0x4B800070, Expect::bits, kZero, 0, 0},        // 16777440 = 360 k
  {"sSind", 0xCB800070, Expect::bits, kNegZero, 0, 0},
  {"sSind", kMax, Expect::bits, kZero, 0, 0},              // a multiple of 360
  {"sSind", kNegMax, Expect::bits, kNegZero, 0, 0},
  {"sSind", 0x00000001, Expect::bits, kZero, 0, 0, FLUSH},
  {"sSind", 0x80000001, Expect::bits, kNegZero, 0, 0, FLUSH},
  {"sSind", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sSind", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sSind", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"sSind", kSNaN, Expect::bits, 0x7FC00001, 0, IE},

  // Cosd: even, exact at every multiple of 90.
  {"sCosd", kZero, Expect::bits, kOne, 0, 0},
  {"sCosd", kNegZero, Expect::bits, kOne, 0, 0},
  {"sCosd", 0x43340000, Expect::bits, kMinusOne, 0, 0},    // 180
  {"sCosd", 0x42B40000, Expect::bits, kZero, 0, 0},        // 90
  {"sCosd", 0xC2B40000, Expect::bits, kZero, 0, 0},
  {"sCosd", 0x43870000, Expect::bits, kZero, 0, 0},        // 270
  {"sCosd", 0xC3870000, Expect::bits, kZero, 0, 0},
  {"sCosd", 0x4B800043, Expect::bits, kZero, 0, 0},        // 16777350
  {"sCosd", 0x4B800070, Expect::bits, kOne, 0, 0},         // 16777440
  {"sCosd", kMax, Expect::bits, kOne, 0, 0},
  {"sCosd", kNegMax, Expect::bits, kOne, 0, 0},
  {"sCosd", 0x00000001, Expect::bits, kOne, 0, 0},
  {"sCosd", 0x00000001, Expect::bits, kOne, 0, 0, FLUSH},
  {"sCosd", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sCosd", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sCosd", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"sCosd", kSNaN, Expect::bits, 0x7FC00001, 0, IE},

  // Tand: signed zeros and infinities at the multiples of 90, no status.
  {"sTand", kZero, Expect::bits, kZero, 0, 0},
  {"sTand", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"sTand", 0x42B40000, Expect::bits, kInf, 0, 0, 0, ALL, BOTH, OE | ZE},     // 90
  {"sTand", 0xC2B40000, Expect::bits, kNegInf, 0, 0, 0, ALL, BOTH, OE | ZE},  // -90
  {"sTand", 0x43870000, Expect::bits, kNegInf, 0, 0, 0, ALL, BOTH, OE | ZE},  // 270
  {"sTand", 0xC3870000, Expect::bits, kInf, 0, 0, 0, ALL, BOTH, OE | ZE},     // -270
  {"sTand", 0x43E10000, Expect::bits, kInf, 0, 0, 0, ALL, BOTH, OE | ZE},     // 450
  {"sTand", 0x4933FA60, Expect::bits, kNegInf, 0, 0, 0, ALL, BOTH, OE | ZE},  // 737190
  {"sTand", 0x43340000, Expect::bits, kNegZero, 0, 0},     // 180
  {"sTand", 0xC3340000, Expect::bits, kZero, 0, 0},        // -180
  {"sTand", 0x43B40000, Expect::bits, kZero, 0, 0},        // 360
  {"sTand", 0x44070000, Expect::bits, kNegZero, 0, 0},     // 540
  {"sTand", 0x42340000, Expect::bits, kOne, 0, 0, 0, LA | HA, AVX2},      // 45
  {"sTand", 0x43070000, Expect::bits, kMinusOne, 0, 0, 0, LA | HA, AVX2}, // 135
  {"sTand", kMax, Expect::bits, kZero, 0, 0},              // a multiple of 360
  {"sTand", kNegMax, Expect::bits, kNegZero, 0, 0},
  {"sTand", 0x52800000, Expect::normal, 0, 0, 0},          // 2^38: not folded
  {"sTand", 0x52800001, Expect::normal, 0, 0, 0},
  {"sTand", 0x42B3FFFF, Expect::normal, 0, 0, 0},          // beside the pole
  {"sTand", 0x00000001, Expect::bits, kZero, 0, 0, 0, ALL, BOTH, UE},
  {"sTand", 0x80000001, Expect::bits, kNegZero, 0, 0, 0, ALL, BOTH, UE},
  {"sTand", 0x80000001, Expect::bits, kNegZero, 0, 0, FLUSH},
  {"sTand", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sTand", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"sTand", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"sTand", kSNaN, Expect::bits, 0x7FC00001, 0, IE},
};
// clang-format on

TEST(STrigSpecial, RadianFunctions) { run_edge_cases(kRadians); }
// Both tables here take their arguments in units of pi, but they disagree on how an infinite
// argument is reported, so rows cannot be copied from one to the other without checking the status
// column.
TEST(STrigSpecial, HalfTurnFunctions) {
  // Infinity in this table gives a NaN and raises IE with status 0. A row expecting status 1 for
  // sSinpi or sCospi would contradict the rule that these two do not report.
  run_edge_cases(kHalfTurns);
  // Infinity in this table gives status 1 as well as IE. The poles, in contrast, return their
  // infinities with status 0, whichever flag the slot raises, so an infinite result and a reported
  // error are separate things here.
  run_edge_cases(kTanpi);
}
// One table serves three functions because each row names its kernel. Status 1 is expected here
// for infinite arguments alone; the poles of sTand keep status 0, as do the huge finite arguments
// up to kMax.
TEST(STrigSpecial, DegreeFunctions) { run_edge_cases(kDegrees); }

}  // namespace
}  // namespace cvn::test
