// Special values, statuses and flags of the element-wise kernels of real
// arguments (the harness is edge_cases.h): each case alone, in a full pass
// and in a tail, unit-stride and strided, every slot.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// Runs tables of hand-written bit patterns through the real element-wise kernels and compares
// results, statuses and exception flags. A row gives the kernel name, the argument bits, the
// wanted result bits, the status and the flags; trailing fields, where present, narrow it to a
// mode, slots, a build or a form, or give a further flag mask. The first letter of the name fixes
// the width, so 32-bit and 64-bit patterns sit side by side in one table. Each table goes to
// run_edge_cases in a TEST of its own at the end, and the rows need no particular order among
// themselves.
constexpr int DOMAIN = XEL_ERRSTATUS_DOMAIN, SING = XEL_ERRSTATUS_DIVBYZERO;
// In these tables both statuses belong to NextAfter alone: OVER where the step from the largest
// finite value reaches infinity, UNDER where it lands on a subnormal or steps down to zero. An
// overflow in sMul or sFdim is expected to raise the OE flag with status 0, so a row for those
// kernels must not borrow OVER.
constexpr int OVER = XEL_ERRSTATUS_OVERFLOW, UNDER = XEL_ERRSTATUS_UNDERFLOW;
// The NaN an x86 operation makes by itself when no argument is a NaN: quiet, sign bit set, payload
// zero. It is wanted for inf + -inf, 0 * inf and a remainder by zero. A NaN argument keeps its own
// sign and payload instead and only gains the quiet bit, as in 0x7F812345 giving 0x7FC12345. Both
// constants are 64 bits wide so that they fit the same result field as the other patterns.
constexpr uint64_t kFloatNan = 0xFFC00000, kDoubleNan = 0xFFF8000000000000;

// clang-format off
const PairCase kArithmetic[] = {
  {"sAdd", {0x7F800000, 0xFF800000}, Expect::bits, {kFloatNan}, 0, IE},
  {"dMul", {0x0000000000000000, 0x7FF0000000000000}, Expect::bits, {kDoubleNan}, 0, IE},
  // A NaN a wins over a NaN b, whichever way the compiler orders a sum.
  {"sSub", {0x7FC00001, 0xFFC00002}, Expect::bits, {0x7FC00001}, 0, 0},
  {"sAdd", {0xFFC00003, 0x7FC00004}, Expect::bits, {0xFFC00003}, 0, 0},
  {"dAdd", {0x7FF8000000000005, 0x7FF8000000000006}, Expect::bits, {0x7FF8000000000005}, 0, 0},
  {"dMul", {0xFFF8000000000007, 0x7FF0000000000008}, Expect::bits, {0xFFF8000000000007}, 0, IE},
  {"sAdd", {0x3F800000, 0xBF800000}, Expect::bits, {0x00000000}, 0, 0},
  {"dAdd", {0x8000000000000000, 0x8000000000000000}, Expect::bits, {0x8000000000000000}, 0, 0},
  {"sMul", {0x7F000000, 0x40800000}, Expect::bits, {0x7F800000}, 0, OE},  // no report, whatever the mode
  // 2^-1000 2^-60 and the smallest subnormal plus zero: flushed only under flushing.
  {"dMul", {0x0170000000000000, 0x3C30000000000000}, Expect::bits, {0x0000000000004000}, 0, 0},
  {"dMul", {0x0170000000000000, 0x3C30000000000000}, Expect::bits, {0}, 0, 0, FLUSH, ALL, BOTH, UE},
  {"sAdd", {0x00000001, 0x00000000}, Expect::bits, {0x00000001}, 0, 0},
  {"sAdd", {0x00000001, 0x00000000}, Expect::bits, {0}, 0, 0, FLUSH},
};

// CopySign moves only the sign bit, so a signalling NaN stays signalling and a subnormal survives
// FLUSH. NextAfter steps the pattern by one unit: 0x3F800000 (1.0) goes to 0x3F800001 towards 2
// and to 0x3F7FFFFF towards 0. For a negative value the magnitude grows when stepping down, so
// 0xBF800000 towards -2 gives 0xBF800001. Zero has no neighbour by that rule, because its sign may
// have to change; the result is the smallest subnormal with the sign of the target, as in
// 0x80000000 towards -5 giving 0x80000001.
const PairCase kSign[] = {
  {"sCopySign", {0x40400000, 0x80000000}, Expect::bits, {0xC0400000}, 0, 0},
  {"sCopySign", {0xC0400000, 0x00000000}, Expect::bits, {0x40400000}, 0, 0},
  {"sCopySign", {0xFFC01234, 0x3F800000}, Expect::bits, {0x7FC01234}, 0, 0},
  {"sCopySign", {0xFF812345, 0x3F800000}, Expect::bits, {0x7F812345}, 0, 0},  // a bit operation
  {"sCopySign", {0x40000000, 0xFFC00000}, Expect::bits, {0xC0000000}, 0, 0},
  {"sCopySign", {0x00000001, 0xBF800000}, Expect::bits, {0x80000001}, 0, 0, FLUSH},
  {"dCopySign", {0x4008000000000000, 0x8000000000000000}, Expect::bits, {0xC008000000000000}, 0, 0},
  {"dCopySign", {0x7FF0000000000001, 0xBFF0000000000000}, Expect::bits, {0xFFF0000000000001}, 0, 0},

  {"sNextAfter", {0x3F800000, 0x40000000}, Expect::bits, {0x3F800001}, 0, 0},
  {"sNextAfter", {0x3F800000, 0x00000000}, Expect::bits, {0x3F7FFFFF}, 0, 0},
  {"sNextAfter", {0xBF800000, 0xC0000000}, Expect::bits, {0xBF800001}, 0, 0},
  {"sNextAfter", {0x3F800000, 0xBF800000}, Expect::bits, {0x3F7FFFFF}, 0, 0},
  {"sNextAfter", {0x00000000, 0x3F800000}, Expect::bits, {0x00000001}, UNDER, UE},
  {"sNextAfter", {0x80000000, 0xC0A00000}, Expect::bits, {0x80000001}, UNDER, UE},
  {"sNextAfter", {0x00000000, 0x80000000}, Expect::bits, {0x80000000}, 0, 0},
  {"sNextAfter", {0x80000000, 0x00000000}, Expect::bits, {0x00000000}, 0, 0},
  {"sNextAfter", {0x00800000, 0x00000000}, Expect::bits, {0x007FFFFF}, UNDER, UE},
  {"sNextAfter", {0x00000001, 0x00000000}, Expect::bits, {0x00000000}, UNDER, UE},
  {"sNextAfter", {0x007FFFFF, 0x7F800000}, Expect::bits, {0x00800000}, 0, 0},
  {"sNextAfter", {0x7F7FFFFF, 0x7F800000}, Expect::bits, {0x7F800000}, OVER, OE},
  {"sNextAfter", {0x7F800000, 0x00000000}, Expect::bits, {0x7F7FFFFF}, 0, 0},
  {"sNextAfter", {0x7F800000, 0xFF800000}, Expect::bits, {0x7F7FFFFF}, 0, 0},
  {"sNextAfter", {0x7F800000, 0x7F800000}, Expect::bits, {0x7F800000}, 0, 0},
  {"sNextAfter", {0x7FC01234, 0x3F800000}, Expect::bits, {0x7FC01234}, 0, 0},
  {"sNextAfter", {0x3F800000, 0xFFC00005}, Expect::bits, {0xFFC00005}, 0, 0},
  {"sNextAfter", {0x7F812345, 0x3F800000}, Expect::bits, {0x7FC12345}, 0, IE},
  // Under flushing only the equality sees a subnormal as a zero.
  {"sNextAfter", {0x00000001, 0x00000000}, Expect::bits, {0x00000000}, 0, 0, FLUSH},
  {"sNextAfter", {0x00000000, 0x3F800000}, Expect::bits, {0x00000001}, UNDER, UE, FLUSH},
  {"dNextAfter", {0x3FF0000000000000, 0x4000000000000000}, Expect::bits, {0x3FF0000000000001}, 0, 0},
  {"dNextAfter", {0x7FE0000000000000, 0x0000000000000000}, Expect::bits, {0x7FDFFFFFFFFFFFFF}, 0, 0},
  {"dNextAfter", {0x0000000000000000, 0x3FF0000000000000}, Expect::bits, {0x0000000000000001}, UNDER, UE},
  {"dNextAfter", {0x0010000000000000, 0x0000000000000000}, Expect::bits, {0x000FFFFFFFFFFFFF}, UNDER, UE},
  {"dNextAfter", {0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000}, Expect::bits, {0x7FF0000000000000}, OVER, OE},
  {"dNextAfter", {0xFFF0000000000000, 0x0000000000000000}, Expect::bits, {0xFFEFFFFFFFFFFFFF}, 0, 0},
};

// Fdim's comparison is quiet in the AVX2 build's passes and signalling in
// its one-element strided steps and in the compatible build; the flag of a
// quiet NaN is checked on its own below.
const PairCase kDifferences[] = {
  {"sFdim", {0x7F800000, 0x7F800000}, Expect::bits, {0x00000000}, 0, 0},
  {"sFdim", {0xFF800000, 0xFF800000}, Expect::bits, {0x00000000}, 0, 0},
  {"sFdim", {0x7F800000, 0xFF800000}, Expect::bits, {0x7F800000}, 0, 0},
  {"sFdim", {0x3F800000, 0xFF800000}, Expect::bits, {0x7F800000}, 0, 0},
  {"sFdim", {0x3F800000, 0x7F800000}, Expect::bits, {0x00000000}, 0, 0},
  {"sFdim", {0x80000000, 0x00000000}, Expect::bits, {0x00000000}, 0, 0},
  {"sFdim", {0x00000000, 0x80000000}, Expect::bits, {0x00000000}, 0, 0},
  {"sFdim", {0x7F7FFFFF, 0xFF7FFFFF}, Expect::bits, {0x7F800000}, 0, OE},
  {"sFdim", {0x7FC00001, 0x3F800000}, Expect::bits, {0x7FC00001}, 0, 0, 0, ALL, BOTH, IE},
  {"sFdim", {0x3F800000, 0xFFC00002}, Expect::bits, {0xFFC00002}, 0, 0, 0, ALL, BOTH, IE},
  {"sFdim", {0x7FC00001, 0xFFC00002}, Expect::bits, {0xFFC00002}, 0, 0, 0, ALL, BOTH, IE},
  {"sFdim", {0x7F800001, 0x3F800000}, Expect::bits, {0x7FC00001}, 0, IE},
  {"sFdim", {0x00000003, 0x00000001}, Expect::bits, {0x00000002}, 0, 0},
  {"sFdim", {0x00000003, 0x00000001}, Expect::bits, {0x00000000}, 0, 0, FLUSH},
  {"dFdim", {0x7FF0000000000000, 0xFFF0000000000000}, Expect::bits, {0x7FF0000000000000}, 0, 0},
  {"dFdim", {0xFFF8000000000001, 0x3FF0000000000000}, Expect::bits, {0xFFF8000000000001}, 0, 0, 0, ALL, BOTH, IE},

  {"sFmax", {0x00000000, 0x80000000}, Expect::bits, {0x80000000}, 0, 0},
  {"sFmax", {0x80000000, 0x00000000}, Expect::bits, {0x00000000}, 0, 0},
  {"sFmin", {0x00000000, 0x80000000}, Expect::bits, {0x80000000}, 0, 0},
  {"sFmin", {0x80000000, 0x00000000}, Expect::bits, {0x00000000}, 0, 0},
  {"sFmax", {0x7FC00001, 0x40400000}, Expect::bits, {0x40400000}, 0, IE},
  {"sFmax", {0x40400000, 0x7FC00001}, Expect::bits, {0x40400000}, 0, IE},
  {"sFmin", {0xFF800000, 0x7FC00001}, Expect::bits, {0xFF800000}, 0, IE},
  {"sFmax", {0x7FC00001, 0xFF800002}, Expect::bits, {0xFFC00002}, 0, IE},
  {"sFmax", {0xFF800000, 0x7FC00001}, Expect::bits, {0xFF800000}, 0, IE},
  {"dFmax", {0x8000000000000000, 0x0000000000000000}, Expect::bits, {0x0000000000000000}, 0, 0},
  {"dFmin", {0x7FF8000000000001, 0x7FF0000000000002}, Expect::bits, {0x7FF8000000000002}, 0, IE},

  {"sMaxMag", {0x40400000, 0xC0400000}, Expect::bits, {0x40400000}, 0, 0},
  {"sMaxMag", {0xC0400000, 0x40400000}, Expect::bits, {0x40400000}, 0, 0},
  {"sMinMag", {0x40400000, 0xC0400000}, Expect::bits, {0xC0400000}, 0, 0},
  {"sMinMag", {0xC0400000, 0x40400000}, Expect::bits, {0xC0400000}, 0, 0},
  {"sMaxMag", {0x00000000, 0x80000000}, Expect::bits, {0x00000000}, 0, 0},
  {"sMaxMag", {0x80000000, 0x00000000}, Expect::bits, {0x80000000}, 0, 0},
  {"sMinMag", {0x00000000, 0x80000000}, Expect::bits, {0x00000000}, 0, 0},
  {"sMinMag", {0x80000000, 0x00000000}, Expect::bits, {0x80000000}, 0, 0},
  {"sMaxMag", {0xC0A00000, 0x40000000}, Expect::bits, {0xC0A00000}, 0, 0},
  {"sMinMag", {0xC0A00000, 0x40000000}, Expect::bits, {0x40000000}, 0, 0},
  {"sMaxMag", {0xFF800000, 0x7F800000}, Expect::bits, {0x7F800000}, 0, 0},
  {"sMinMag", {0x7F800000, 0xFF800000}, Expect::bits, {0xFF800000}, 0, 0},
  {"sMaxMag", {0xFF800000, 0x40E00000}, Expect::bits, {0xFF800000}, 0, 0},
  {"sMinMag", {0xFF800000, 0x40E00000}, Expect::bits, {0x40E00000}, 0, 0},
  {"sMaxMag", {0x7FC00001, 0x40E00000}, Expect::bits, {0x40E00000}, 0, IE},
  {"sMinMag", {0x7FC00001, 0xFF800000}, Expect::bits, {0xFF800000}, 0, IE},
  {"sMaxMag", {0x7FC00001, 0xFFC00002}, Expect::bits, {0xFFC00002}, 0, IE},
  {"dMaxMag", {0xC014000000000000, 0x4000000000000000}, Expect::bits, {0xC014000000000000}, 0, 0},
  {"dMinMag", {0x4008000000000000, 0xC008000000000000}, Expect::bits, {0xC008000000000000}, 0, 0},
};

// Remainder takes the quotient to the nearest integer, ties to even, and Fmod truncates it. So 5
// rem 2 has quotient 2.5, taken as 2, and leaves 1, while 7 rem 2 has 3.5, taken as 4, and leaves
// -1. The tie rule holds among subnormals too: 3 rem 2 units gives -1 unit, 0x80000001, with no
// flag because the result is exact. A zero result keeps the sign of a, so -6 by 3 gives 0x80000000
// in both functions. 2^100 leaves 1 by 3, since 2^100 is 4^50 and 4 leaves 1.
const PairCase kRemainders[] = {
  {"sRemainder", {0x40A00000, 0x40400000}, Expect::bits, {0xBF800000}, 0, 0},  // 5 rem 3 = -1
  {"sRemainder", {0x40E00000, 0x40000000}, Expect::bits, {0xBF800000}, 0, 0},  // 7 rem 2 = -1
  {"sRemainder", {0x40A00000, 0x40000000}, Expect::bits, {0x3F800000}, 0, 0},
  {"sRemainder", {0xC0A00000, 0x40000000}, Expect::bits, {0xBF800000}, 0, 0},
  {"sRemainder", {0xC0E00000, 0x40000000}, Expect::bits, {0x3F800000}, 0, 0},
  {"sRemainder", {0x40C00000, 0x40400000}, Expect::bits, {0x00000000}, 0, 0},
  {"sRemainder", {0xC0C00000, 0x40400000}, Expect::bits, {0x80000000}, 0, 0},
  {"sRemainder", {0x71800000, 0x40400000}, Expect::bits, {0x3F800000}, 0, 0},  // 2^100 rem 3
  {"dRemainder", {0x4630000000000000, 0x4008000000000000}, Expect::bits, {0x3FF0000000000000}, 0, 0},
  {"sRemainder", {0x3F800000, 0x00000000}, Expect::bits, {kFloatNan}, DOMAIN, IE},
  {"sRemainder", {0x3F800000, 0x80000000}, Expect::bits, {kFloatNan}, DOMAIN, IE},
  {"dRemainder", {0x3FF0000000000000, 0x0000000000000000}, Expect::bits, {kDoubleNan}, DOMAIN, IE},
  {"sRemainder", {0x7F800000, 0x3F800000}, Expect::bits, {kFloatNan}, 0, IE},
  {"sRemainder", {0xFF800000, 0x3F800000}, Expect::bits, {kFloatNan}, 0, IE},
  {"sRemainder", {0x3F800000, 0x7F800000}, Expect::bits, {0x3F800000}, 0, 0},
  {"sRemainder", {0x80000000, 0x40A00000}, Expect::bits, {0x80000000}, 0, 0},
  {"sRemainder", {0x7FC00001, 0x7FC00002}, Expect::bits, {0x7FC00001}, 0, 0},
  {"sRemainder", {0x00000003, 0x00000002}, Expect::bits, {0x80000001}, 0, 0},
  {"sRemainder", {0x7F7FFFFF, 0x7F800000}, Expect::bits, {0x7F7FFFFF}, 0, 0},
  {"sRemainder", {0x7F7FFFFF, 0xFF7FFFFE}, Expect::bits, {0x73800000}, 0, 0},  // the top binade, 2|a| not formed

  {"sFmod", {0x40A00000, 0x40400000}, Expect::bits, {0x40000000}, 0, 0},  // 5 mod 3 = 2
  {"sFmod", {0xC0A00000, 0x40400000}, Expect::bits, {0xC0000000}, 0, 0},
  {"sFmod", {0x40A00000, 0xC0400000}, Expect::bits, {0x40000000}, 0, 0},
  {"sFmod", {0xC0C00000, 0x40400000}, Expect::bits, {0x80000000}, 0, 0},
  {"sFmod", {0x40200000, 0x3F800000}, Expect::bits, {0x3F000000}, 0, 0},
  {"sFmod", {0xC0200000, 0x3F800000}, Expect::bits, {0xBF000000}, 0, 0},
  {"sFmod", {0x71800000, 0x40400000}, Expect::bits, {0x3F800000}, 0, 0},
  {"dFmod", {0x4630000000000000, 0x4008000000000000}, Expect::bits, {0x3FF0000000000000}, 0, 0},
  {"sFmod", {0x3F800000, 0x00000000}, Expect::bits, {kFloatNan}, SING, IE},
  {"sFmod", {0x7F800000, 0x3F800000}, Expect::bits, {kFloatNan}, SING, IE},
  // Every infinite a is flagged and reported, also beside divisors the
  // vector path would take (2^120, 2^1000).
  {"sFmod", {0x7F800000, 0x7B800000}, Expect::bits, {kFloatNan}, SING, IE},
  {"sFmod", {0xFF800000, 0x7E7FFFFF}, Expect::bits, {kFloatNan}, SING, IE},
  {"dFmod", {0x7FF0000000000000, 0x7E70000000000000}, Expect::bits, {kDoubleNan}, SING, IE},
  {"dFmod", {0xFFF0000000000000, 0x7FEFFFFFFFFFFFFF}, Expect::bits, {kDoubleNan}, SING, IE},
  {"sFmod", {0x3F800000, 0xFF800000}, Expect::bits, {0x3F800000}, 0, 0},
  {"sFmod", {0x80000000, 0x40A00000}, Expect::bits, {0x80000000}, 0, 0},
  {"sFmod", {0x3F800000, 0x00000001}, Expect::bits, {0x00000000}, 0, 0},
  {"sFmod", {0x7FC00001, 0x00000000}, Expect::bits, {0x7FC00001}, 0, 0},
};

// Modf: r1 and r2.
const PairCase kModf[] = {
  {"sModf", {0x40200000}, Expect::bits, {0x40000000, 0x3F000000}, 0, 0},
  {"sModf", {0xC0200000}, Expect::bits, {0xC0000000, 0xBF000000}, 0, 0},
  {"sModf", {0x40400000}, Expect::bits, {0x40400000, 0x00000000}, 0, 0},
  {"sModf", {0xC0400000}, Expect::bits, {0xC0400000, 0x80000000}, 0, 0},
  {"sModf", {0x3F000000}, Expect::bits, {0x00000000, 0x3F000000}, 0, 0},
  {"sModf", {0xBF000000}, Expect::bits, {0x80000000, 0xBF000000}, 0, 0},
  {"sModf", {0x80000000}, Expect::bits, {0x80000000, 0x80000000}, 0, 0},
  {"sModf", {0x7F800000}, Expect::bits, {0x7F800000, 0x00000000}, 0, 0},
  {"sModf", {0xFF800000}, Expect::bits, {0xFF800000, 0x80000000}, 0, 0},
  {"sModf", {0x7F812345}, Expect::bits, {0x7FC12345, 0x7FC12345}, 0, IE},
  {"sModf", {0xCB800001}, Expect::bits, {0xCB800001, 0x80000000}, 0, 0},
  {"sModf", {0x80000005}, Expect::bits, {0x80000000, 0x80000005}, 0, 0},
  // Flushed under the mode, except by the compatible unit-stride kernel.
  {"sModf", {0x80000005}, Expect::bits, {0x80000000, 0x80000000}, 0, 0, FLUSH, ALL, AVX2},
  {"sModf", {0x80000005}, Expect::bits, {0x80000000, 0x80000000}, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
  {"sModf", {0x80000005}, Expect::bits, {0x80000000, 0x80000005}, 0, 0, FLUSH, ALL, CMPT, 0, UNIT},
  {"dModf", {0xC004000000000000}, Expect::bits, {0xC000000000000000, 0xBFE0000000000000}, 0, 0},
  {"dModf", {0x4340000000000001}, Expect::bits, {0x4340000000000001, 0x0000000000000000}, 0, 0},
  {"dModf", {0xFFF0000000000000}, Expect::bits, {0xFFF0000000000000, 0x8000000000000000}, 0, 0},
  {"dModf", {0x7FF8000000000001}, Expect::bits, {0x7FF8000000000001, 0x7FF8000000000001}, 0, 0},
  {"dModf", {0x000000000000000F}, Expect::bits, {0x0000000000000000, 0x000000000000000F}, 0, 0},
};
// clang-format on

TEST(ElementwiseSpecial, Arithmetic) { run_edge_cases(kArithmetic); }
// For NextAfter the status follows the result, not the argument: 0x00800000 towards 0 gives the
// subnormal 0x007FFFFF and reports UNDER, but 0x007FFFFF going up reaches the normal 0x00800000
// and reports nothing. Equal arguments return b, so (+0, -0) gives -0. That is also why 0x00000001
// towards 0 loses its UNDER under FLUSH: the two compare equal and b comes back without a step.
TEST(ElementwiseSpecial, SignCopyAndNextValue) { run_edge_cases(kSign); }
// The ties are what tell these kernels apart. Fmax and Fmin return b for two zeros, so (+0, -0)
// gives -0 from both, while MaxMag and MinMag return a. For 3 and -3, of equal magnitude, MaxMag
// gives 3 and MinMag gives -3 in either order. Fdim of two equal infinities is +0 rather than a
// NaN, because a > b is false and no difference is formed. Of two NaNs these kernels return b's,
// where the arithmetic ones return a's.
TEST(ElementwiseSpecial, DifferencesMaximaAndMinima) { run_edge_cases(kDifferences); }
// The two functions share the NaN result and the IE flag for a zero divisor but not the status:
// Remainder reports DOMAIN and Fmod reports SING. They also differ for an infinite a, which
// Remainder flags with status 0 and Fmod reports as SING. A NaN argument is decided before the
// divisor is looked at, so sFmod of a NaN and 0 returns that NaN with neither status nor flag.
TEST(ElementwiseSpecial, RemaindersAndStatuses) { run_edge_cases(kRemainders); }
// These rows have one argument and two results, the integral part and then the fraction. Both
// parts take the sign of the argument, even when one is zero: -3 gives -3 and -0, and -0.5 gives
// -0 and -0.5. An infinity gives itself and a signed zero, not a NaN, and a NaN appears in both
// results. 0xCB800001 lies beyond 2^24, where floats are 2 apart, so its fraction must be -0.
TEST(ElementwiseSpecial, IntegralAndFractionalParts) { run_edge_cases(kModf); }

}  // namespace
}  // namespace cvn::test
