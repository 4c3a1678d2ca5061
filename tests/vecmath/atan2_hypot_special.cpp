// Zeros, infinities and NaNs of the two-argument arctangent and hypotenuse kernels
// (the harness is edge_cases.h).  Where a value is not exact, the accuracy
// tests hold the kernels to their bounds.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// Feeds tables of bit patterns for the two-argument arctangent and hypotenuse kernels to
// run_edge_cases, one table for each function and precision. A row gives the kernel, its two
// arguments (y before x for the arctangents), the kind of expectation and the result bits, then
// the number of reports, the required flags, the mode, the accuracies, the builds and the
// tolerated flags. A row that requires a flag takes it out of the tolerated mask, so that the flag
// is not demanded and excused at once. The accuracies are bit masks: LAHA serves rows whose exact
// result is asked of LA and HA but not of EP.
constexpr unsigned LAHA = LA | HA;

// The vector arithmetic of a flagged lane may raise any flag before the
// lane's result is replaced (a zero over a zero, infinity minus infinity,
// the square of a tiny quotient), and so may an ordinary lane's polynomial
// on a tiny quotient; the flags the routine raises are checked where they
// are part of the result (invalid for a signalling NaN, underflow for a
// result below the normal range).
constexpr uint32_t ON_THE_WAY = IE | ZE | OE | UE;

// clang-format off
const PairCase kSingleHypot[] = {
  // Zeros of either sign give +0.
  {"sHypot", {0x00000000, 0x00000000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x80000000, 0x80000000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x80000000, 0x00000000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  // An infinity beats a NaN in either place.
  {"sHypot", {0x7F800000, 0x7FC00456}, Expect::bits, {0x7F800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x7FC00123, 0xFF800000}, Expect::bits, {0x7F800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0xFF800000, 0x3F800000}, Expect::bits, {0x7F800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x3F800000, 0xFF800000}, Expect::bits, {0x7F800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  // A NaN comes back quiet, a's before b's.
  {"sHypot", {0x7FC00123, 0x3F800000}, Expect::bits, {0x7FC00123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x3F800000, 0xFFC00456}, Expect::bits, {0xFFC00456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x7FC00123, 0x7FC00456}, Expect::bits, {0x7FC00123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x7F800123, 0x3F800000}, Expect::bits, {0x7FC00123}, 0, IE, 0, ALL, BOTH, (ON_THE_WAY & ~IE)},
  // Overflow: +Inf with the flag and no report.
  {"sHypot", {0x7F61B1E6, 0x7F61B1E6}, Expect::bits, {0x7F800000}, 0, OE, 0, ALL, BOTH, (ON_THE_WAY & ~OE)},
  {"sHypot", {0x7F7FFFFF, 0xFF7FFFFF}, Expect::bits, {0x7F800000}, 0, OE, 0, ALL, BOTH, (ON_THE_WAY & ~OE)},
  // Finite pairs that the routine finishes exactly.
  {"sHypot", {0x501502F9, 0x00000000}, Expect::bits, {0x501502F9}, 0, 0, 0, LAHA, BOTH, ON_THE_WAY},  // 1e10
  {"sHypot", {0x80000000, 0xDF8AC723}, Expect::bits, {0x5F8AC723}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},           // 2e19
  {"sHypot", {0x5F8AC723, 0x5F8AC723}, Expect::normal, {}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x0DA24260, 0x8DA24260}, Expect::bits, {0x0DE57822}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},  // 1e-30: sqrt(2) 1e-30
  {"sHypot", {0x00000003, 0x80000004}, Expect::bits, {0x00000005}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},  // 3, 4 times 2^-149
  {"sHypot", {0x00000001, 0x00000000}, Expect::bits, {0x00000001}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  // Flushing: subnormal inputs count as zeros (the compatible build's
  // unit-stride kernel keeps the caller's MXCSR, which does not flush).
  {"sHypot", {0x00000001, 0x00000000}, Expect::bits, {0x00000000}, 0, 0, FLUSH, ALL, AVX2, ON_THE_WAY},
  {"sHypot", {0x00000001, 0x00000000}, Expect::bits, {0x00000000}, 0, 0, FLUSH, ALL, CMPT, ON_THE_WAY, STRIDED},
  {"sHypot", {0x00000003, 0x80000004}, Expect::bits, {0x00000000}, 0, 0, FLUSH, ALL, AVX2, ON_THE_WAY},
  // The bounds of the vector path: 1e9 stays in it, 1e10 and 2e19 (EP) do not.
  {"sHypot", {0x4E6E6B28, 0x00000000}, Expect::normal, {}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sHypot", {0x5F0AC723, 0x00000000}, Expect::normal, {}, 0, 0, 0, EP, BOTH, ON_THE_WAY},
};
// clang-format on


// clang-format off
const PairCase kSingleAtan2[] = {
  // Zero pairs, settled in the vector path: by the signs.
  {"sAtan2", {0x00000000, 0x00000000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x80000000, 0x00000000}, Expect::bits, {0x80000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x00000000, 0x80000000}, Expect::bits, {0x40490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x80000000, 0x80000000}, Expect::bits, {0xC0490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x00000000, 0x40A00000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x80000000, 0xC0A00000}, Expect::bits, {0xC0490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x00000000, 0x7F800000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x80000000, 0xFF800000}, Expect::bits, {0xC0490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x40400000, 0x00000000}, Expect::bits, {0x3FC90FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0xC0400000, 0x80000000}, Expect::bits, {0xBFC90FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0xFF800000, 0x80000000}, Expect::bits, {0xBFC90FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  // Infinities.
  {"sAtan2", {0x7F800000, 0x7F800000}, Expect::bits, {0x3F490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0xFF800000, 0x7F800000}, Expect::bits, {0xBF490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x7F800000, 0xFF800000}, Expect::bits, {0x4016CBE4}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0xFF800000, 0xFF800000}, Expect::bits, {0xC016CBE4}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x7F800000, 0x40E00000}, Expect::bits, {0x3FC90FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x40E00000, 0x7F800000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0xC0E00000, 0x7F800000}, Expect::bits, {0x80000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x40E00000, 0xFF800000}, Expect::bits, {0x40490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0xC0E00000, 0xFF800000}, Expect::bits, {0xC0490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  // NaNs come back quiet, y's before x's; a zero beside a NaN is no pair.
  {"sAtan2", {0x7FC00123, 0x3F800000}, Expect::bits, {0x7FC00123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x3F800000, 0xFFC00456}, Expect::bits, {0xFFC00456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x7FC00123, 0xFFC00456}, Expect::bits, {0x7FC00123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0xFFC00456, 0x7FC00123}, Expect::bits, {0xFFC00456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x00000000, 0x7FC00456}, Expect::bits, {0x7FC00456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x7F800123, 0x00000000}, Expect::bits, {0x7FC00123}, 0, IE, 0, ALL, BOTH, (ON_THE_WAY & ~IE)},
  // The exponent-difference zones of the routine.
  {"sAtan2", {0x00080000, 0x3F800000}, Expect::bits, {0x00080000}, 0, UE, 0, ALL, BOTH, (ON_THE_WAY & ~UE)},        // 2^-130
  {"sAtan2", {0x00080000, 0xBF800000}, Expect::bits, {0x40490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x80080000, 0xBF800000}, Expect::bits, {0xC0490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x7E000000, 0x3F800000}, Expect::bits, {0x3FC90FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},        // 2^125
  {"sAtan2", {0x7D800000, 0xDD800000}, Expect::bits, {0x3FC90FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},        // 2^124, -2^60
  {"sAtan2", {0x3F800000, 0x00000001}, Expect::bits, {0x3FC90FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x000116C2, 0x3F800000}, Expect::bits, {0x000116C2}, 0, UE, 0, ALL, BOTH, (ON_THE_WAY & ~UE)},        // 1e-40
  // Equal magnitudes: the main zone of the routine, and HA's middle interval.
  {"sAtan2", {0x00000001, 0x00000001}, Expect::bits, {0x3F490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x00000001, 0x80000001}, Expect::bits, {0x4016CBE4}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x7F61B1E6, 0x7F61B1E6}, Expect::bits, {0x3F490FDB}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x3FC00000, 0x3FC00000}, Expect::bits, {0x3F490FDB}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  {"sAtan2", {0xBFC00000, 0xBFC00000}, Expect::bits, {0xC016CBE4}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  // Flushing: a subnormal beside a normal number reads as zero; two
  // subnormals, or a zero and a subnormal, are a pair of zeros.
  {"sAtan2", {0x00000003, 0x3F800000}, Expect::bits, {0x00000000}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x80000003, 0xBF800000}, Expect::bits, {0xC0490FDB}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x3F800000, 0x00000003}, Expect::bits, {0x3FC90FDB}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x00000000, 0x80000003}, Expect::bits, {0x40490FDB}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x80000003, 0x00000000}, Expect::bits, {0x80000000}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x00000003, 0x80000005}, Expect::bits, {0x40490FDB}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2", {0x80000003, 0x00000005}, Expect::bits, {0x80000000}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
};

// Results are fractions of a half turn, so the angles that sAtan2 rounds are exact here:
// 0x3F800000 is 1 (pi), 0x3F000000 is 1/2, 0x3F400000 is 3/4 and 0x3E800000 is 1/4. The number
// after the result bits is the count of reports. It is 1 only where both arguments are zeros, or
// both subnormal under FLUSH: (3, 5) times 2^-149 reports, while 3 times 2^-149 over 1 does not,
// since just one argument then reads as zero. With NOERR the pair (-0, -0) still gives -1 but
// expects no report, so result and report are checked apart.
const PairCase kSingleAtan2pi[] = {
  // Pairs of zeros report, once each, in every slot and form.
  {"sAtan2pi", {0x00000000, 0x00000000}, Expect::bits, {0x00000000}, 1, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x80000000, 0x00000000}, Expect::bits, {0x80000000}, 1, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x00000000, 0x80000000}, Expect::bits, {0x3F800000}, 1, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x80000000, 0x80000000}, Expect::bits, {0xBF800000}, 1, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x80000000, 0x80000000}, Expect::bits, {0xBF800000}, 0, 0, NOERR, ALL, BOTH, ON_THE_WAY},
  // Other zeros and infinities report nothing.
  {"sAtan2pi", {0x00000000, 0x40A00000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x80000000, 0xC0A00000}, Expect::bits, {0xBF800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x40400000, 0x00000000}, Expect::bits, {0x3F000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x40400000, 0x80000000}, Expect::bits, {0x3F000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0xC0400000, 0x00000000}, Expect::bits, {0xBF000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x7F800000, 0x7F800000}, Expect::bits, {0x3E800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0xFF800000, 0xFF800000}, Expect::bits, {0xBF400000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x7F800000, 0x40E00000}, Expect::bits, {0x3F000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x40E00000, 0x7F800000}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0xC0E00000, 0x7F800000}, Expect::bits, {0x80000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x40E00000, 0xFF800000}, Expect::bits, {0x3F800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0xC0E00000, 0xFF800000}, Expect::bits, {0xBF800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x7FC00123, 0x00000000}, Expect::bits, {0x7FC00123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x00000000, 0xFFC00456}, Expect::bits, {0xFFC00456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  // Equal magnitudes: exact in HA.
  {"sAtan2pi", {0x3F800000, 0x3F800000}, Expect::bits, {0x3E800000}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x3F800000, 0xBF800000}, Expect::bits, {0x3F400000}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0xC0400000, 0x40400000}, Expect::bits, {0xBE800000}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0xC0000000, 0xC0000000}, Expect::bits, {0xBF400000}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x3F800000, 0x3F800000}, Expect::bits, {0x3E7FFFFF}, 0, 0, 0, LA, AVX2, ON_THE_WAY},
  {"sAtan2pi", {0x3F800000, 0xBF800000}, Expect::bits, {0x3F400000}, 0, 0, 0, LA, AVX2, ON_THE_WAY},
  {"sAtan2pi", {0x7F61B1E6, 0x7F61B1E6}, Expect::bits, {0x3E800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x00000001, 0x00000001}, Expect::bits, {0x3E800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x00000001, 0x80000001}, Expect::bits, {0x3F400000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  // Large and small ratios.
  {"sAtan2pi", {0x000116C2, 0x3F800000}, Expect::bits, {0x000058BB}, 0, UE, 0, ALL, BOTH, (ON_THE_WAY & ~UE)},  // 1e-40
  {"sAtan2pi", {0x7E967699, 0x3F800000}, Expect::bits, {0x3F000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},  // 1e38
  {"sAtan2pi", {0x3F800000, 0x7E967699}, Expect::bits, {0x0022A92F}, 0, UE, 0, ALL, BOTH, (ON_THE_WAY & ~UE)},
  {"sAtan2pi", {0x0DA24260, 0xBF800000}, Expect::bits, {0x3F800000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},  // 1e-30, -1
  // Flushing: subnormal pairs are pairs of zeros and report.
  {"sAtan2pi", {0x00000003, 0x00000005}, Expect::bits, {0x00000000}, 1, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x80000003, 0x80000005}, Expect::bits, {0xBF800000}, 1, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x00000003, 0x3F800000}, Expect::bits, {0x00000000}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"sAtan2pi", {0x3F800000, 0x80000003}, Expect::bits, {0x3F000000}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
};
// clang-format on

// clang-format off
const PairCase kDoubleAtan2[] = {
  {"dAtan2", {0x0000000000000000, 0x0000000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x8000000000000000, 0x0000000000000000}, Expect::bits, {0x8000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x0000000000000000, 0x8000000000000000}, Expect::bits, {0x400921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x8000000000000000, 0x8000000000000000}, Expect::bits, {0xC00921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x0000000000000000, 0x4000000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x8000000000000000, 0xC000000000000000}, Expect::bits, {0xC00921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x4008000000000000, 0x0000000000000000}, Expect::bits, {0x3FF921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0xC008000000000000, 0x8000000000000000}, Expect::bits, {0xBFF921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7FF0000000000000, 0x0000000000000000}, Expect::bits, {0x3FF921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x0000000000000000, 0x7FF0000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x8000000000000000, 0xFFF0000000000000}, Expect::bits, {0xC00921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7FF0000000000000, 0x4014000000000000}, Expect::bits, {0x3FF921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7FF0000000000000, 0x7FF0000000000000}, Expect::bits, {0x3FE921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0xFFF0000000000000, 0x7FF0000000000000}, Expect::bits, {0xBFE921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7FF0000000000000, 0xFFF0000000000000}, Expect::bits, {0x4002D97C7F3321D2}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0xFFF0000000000000, 0xFFF0000000000000}, Expect::bits, {0xC002D97C7F3321D2}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x4014000000000000, 0x7FF0000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0xC014000000000000, 0x7FF0000000000000}, Expect::bits, {0x8000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x4014000000000000, 0xFFF0000000000000}, Expect::bits, {0x400921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0xC014000000000000, 0xFFF0000000000000}, Expect::bits, {0xC00921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7FF8000000000123, 0x3FF0000000000000}, Expect::bits, {0x7FF8000000000123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x3FF0000000000000, 0xFFF8000000000456}, Expect::bits, {0xFFF8000000000456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7FF8000000000123, 0xFFF8000000000456}, Expect::bits, {0x7FF8000000000123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x0000000000000000, 0x7FF8000000000456}, Expect::bits, {0x7FF8000000000456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x3FF0000000000000, 0x7E70000000000000}, Expect::bits, {0x0170000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x3FF0000000000000, 0xFE70000000000000}, Expect::bits, {0x400921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7E70000000000000, 0x3FF0000000000000}, Expect::bits, {0x3FF921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF}, Expect::bits, {0x3FE921FB54442D18}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x0000000000000001, 0x8000000000000001}, Expect::bits, {0x4002D97C7F3321D2}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x7FF0000000000123, 0x3FF0000000000000}, Expect::bits, {0x7FF8000000000123}, 0, IE, 0, ALL, BOTH, (ON_THE_WAY & ~IE)},
  {"dAtan2", {0x0000000000000001, 0x3FF0000000000000}, Expect::bits, {0x0000000000000001}, 0, UE, 0, ALL, BOTH, (ON_THE_WAY & ~UE)},
  // Equal magnitudes in range: exactly pi/4 and 3pi/4 in HA and LA.
  {"dAtan2", {0x3FF8000000000000, 0x3FF8000000000000}, Expect::bits, {0x3FE921FB54442D18}, 0, 0, 0, LAHA},
  {"dAtan2", {0xBFF8000000000000, 0xBFF8000000000000}, Expect::bits, {0xC002D97C7F3321D2}, 0, 0, 0, LAHA},
  // Flushing: subnormals compare equal to zero in the zero rule and read
  // as zeros in the routine.
  {"dAtan2", {0x0000000000000001, 0x3FF0000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x0000000000000003, 0x8000000000000005}, Expect::bits, {0x400921FB54442D18}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x8000000000000003, 0x0000000000000005}, Expect::bits, {0x8000000000000000}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"dAtan2", {0x3FF0000000000000, 0x8000000000000005}, Expect::bits, {0x3FF921FB54442D18}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
};
// clang-format on

// clang-format off
const PairCase kDoubleAtan2pi[] = {
  {"dAtan2pi", {0x0000000000000000, 0x0000000000000000}, Expect::bits, {0x0000000000000000}, 1, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x8000000000000000, 0x0000000000000000}, Expect::bits, {0x8000000000000000}, 1, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x0000000000000000, 0x8000000000000000}, Expect::bits, {0x3FF0000000000000}, 1, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x8000000000000000, 0x8000000000000000}, Expect::bits, {0xBFF0000000000000}, 1, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x0000000000000000, 0x4000000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x8000000000000000, 0x4000000000000000}, Expect::bits, {0x8000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x0000000000000000, 0xC000000000000000}, Expect::bits, {0x3FF0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x8000000000000000, 0xC000000000000000}, Expect::bits, {0xBFF0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x4008000000000000, 0x0000000000000000}, Expect::bits, {0x3FE0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x4008000000000000, 0x8000000000000000}, Expect::bits, {0x3FE0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0xC008000000000000, 0x0000000000000000}, Expect::bits, {0xBFE0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x7FF0000000000000, 0x7FF0000000000000}, Expect::bits, {0x3FD0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0xFFF0000000000000, 0x7FF0000000000000}, Expect::bits, {0xBFD0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x7FF0000000000000, 0xFFF0000000000000}, Expect::bits, {0x3FE8000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0xFFF0000000000000, 0xFFF0000000000000}, Expect::bits, {0xBFE8000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x7FF0000000000000, 0x4014000000000000}, Expect::bits, {0x3FE0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x4014000000000000, 0x7FF0000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0xC014000000000000, 0x7FF0000000000000}, Expect::bits, {0x8000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x4014000000000000, 0xFFF0000000000000}, Expect::bits, {0x3FF0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0xC014000000000000, 0xFFF0000000000000}, Expect::bits, {0xBFF0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x7FF8000000000123, 0x0000000000000000}, Expect::bits, {0x7FF8000000000123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x0000000000000000, 0xFFF8000000000456}, Expect::bits, {0xFFF8000000000456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x7FF8000000000123, 0xFFF8000000000456}, Expect::bits, {0x7FF8000000000123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x44F0000000000000, 0x3FF0000000000000}, Expect::bits, {0x3FE0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x3C30000000000000, 0xBFF0000000000000}, Expect::bits, {0x3FF0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x3FF0000000000000, 0x3FF0000000000000}, Expect::bits, {0x3FD0000000000000}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x3FF0000000000000, 0xBFF0000000000000}, Expect::bits, {0x3FE8000000000000}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0xBFF0000000000000, 0xBFF0000000000000}, Expect::bits, {0xBFE8000000000000}, 0, 0, 0, HA, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF}, Expect::bits, {0x3FD0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x0000000000000001, 0x0000000000000001}, Expect::bits, {0x3FD0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x8000000000000000, 0x8000000000000000}, Expect::bits, {0xBFF0000000000000}, 0, 0, NOERR, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x7FF0000000000123, 0x3FF0000000000000}, Expect::bits, {0x7FF8000000000123}, 0, IE, 0, ALL, BOTH, (ON_THE_WAY & ~IE)},
  // 2^-1060: the subnormal nearest 2^-1060/pi; +0 under flushing.
  {"dAtan2pi", {0x0000000000004000, 0x3FF0000000000000}, Expect::bits, {0x000000000000145F}, 0, UE, 0, ALL, BOTH, (ON_THE_WAY & ~UE)},
  {"dAtan2pi", {0x0000000000004000, 0x3FF0000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  // Flushing: subnormal pairs are pairs of zeros and report.
  {"dAtan2pi", {0x0000000000000003, 0x8000000000000005}, Expect::bits, {0x3FF0000000000000}, 1, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
  {"dAtan2pi", {0x8000000000000003, 0x0000000000000005}, Expect::bits, {0x8000000000000000}, 1, 0, FLUSH, ALL, BOTH, ON_THE_WAY},
};
// clang-format on

TEST(Atan2Special, SinglePrecision) { run_edge_cases(kSingleAtan2); }
// Zero pairs expect no report here, unlike the same pairs in dAtan2pi. The far ratios show where
// the quotient decides and where it vanishes: 1 over 2^1000 (0x7E70000000000000) gives 2^-1000
// (0x0170000000000000), still a normal number, so no underflow is required; with x = -2^1000 the
// same tiny angle is lost in pi. The smallest subnormal over 1 comes back as itself and must raise
// underflow, but under FLUSH it becomes +0 with no flag required. The two rows at 1.5 stop after
// LAHA, so their build and tolerated flags are the defaults of PairCase, not BOTH and ON_THE_WAY
// written out.
TEST(Atan2Special, DoublePrecision) { run_edge_cases(kDoubleAtan2); }
// The rows for equal magnitudes are split by accuracy because the expected bits differ. For (1, 1)
// HA must give exactly 1/4, while LA in the AVX2 build is pinned to 0x3E7FFFFF, which is 1/4 -
// 2^-26, one step below. For (1, -1) both give 3/4, since an error of 2^-26 is lost where
// neighbouring floats lie 2^-24 apart. The LA rows thus fix the kernel's present bits, and a
// change to its arithmetic can fail them while staying within an ulp. The subnormal results are
// rounded quotients: 1e-40 is 71362 steps of 2^-149, and 71362 / pi = 22715.2 gives 22715, or
// 0x58BB.
TEST(Atan2piSpecial, SinglePrecision) { run_edge_cases(kSingleAtan2pi); }
// The subnormal row can be traced by hand: 0x4000 is 16384 steps of 2^-1074, or 2^-1060, and 16384
// / pi = 5215.2 rounds to 5215, or 0x145F. That division by pi is why a tiny y over 1 does not
// come back unchanged as it does from dAtan2. At the other extremes the quotient drops out: 2^80
// over 1 gives exactly 1/2, and 2^-60 over -1 gives exactly 1, because the distance to 1 is far
// below the 2^-53 spacing of doubles there. Equal magnitudes of 1 are held to exact bits in HA
// only, but the largest finite and smallest subnormal pairs in every accuracy.
TEST(Atan2piSpecial, DoublePrecision) { run_edge_cases(kDoubleAtan2pi); }

// clang-format off
const PairCase kDoubleHypot[] = {
  {"dHypot", {0x0000000000000000, 0x8000000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x8000000000000000, 0x8000000000000000}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x7FF0000000000000, 0x7FF8000000000456}, Expect::bits, {0x7FF0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x7FF8000000000123, 0xFFF0000000000000}, Expect::bits, {0x7FF0000000000000}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x7FF8000000000123, 0x3FF0000000000000}, Expect::bits, {0x7FF8000000000123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x3FF0000000000000, 0xFFF8000000000456}, Expect::bits, {0xFFF8000000000456}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x7FF8000000000123, 0xFFF8000000000456}, Expect::bits, {0x7FF8000000000123}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x7FF0000000000123, 0x3FF0000000000000}, Expect::bits, {0x7FF8000000000123}, 0, IE, 0, ALL, BOTH, (ON_THE_WAY & ~IE)},
  {"dHypot", {0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF}, Expect::bits, {0x7FF0000000000000}, 0, OE, 0, ALL, BOTH, (ON_THE_WAY & ~OE)},
  {"dHypot", {0x7E37E43C8800759C, 0xFE37E43C8800759C}, Expect::bits, {0x7E40E4D50F99B211}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},  // 1e300
  {"dHypot", {0x01A56E1FC2F8F359, 0x01A56E1FC2F8F359}, Expect::bits, {0x01AE4E8D12762225}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},  // 1e-300
  {"dHypot", {0x0000000000000003, 0x8000000000000004}, Expect::bits, {0x0000000000000005}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x0000000000000001, 0x0000000000000000}, Expect::bits, {0x0000000000000001}, 0, 0, 0, ALL, BOTH, ON_THE_WAY},
  {"dHypot", {0x0000000000000003, 0x8000000000000004}, Expect::bits, {0x0000000000000000}, 0, 0, FLUSH, ALL, AVX2, ON_THE_WAY},
  {"dHypot", {0x0000000000000003, 0x8000000000000004}, Expect::bits, {0x0000000000000000}, 0, 0, FLUSH, ALL, CMPT, ON_THE_WAY, STRIDED},
};
// clang-format on

TEST(HypotSpecial, SinglePrecision) { run_edge_cases(kSingleHypot); }
// The large and small rows fail if the squares are formed without scaling: 1e300 squared overflows
// and 1e-300 squared vanishes, though both results, sqrt(2) times the argument, are normal
// numbers. Only the pair of largest finite values truly overflows, to +Inf with the overflow flag
// required and no report. The subnormal pair (3, 4) must give exactly 5 times 2^-1074, and +0
// under FLUSH. That flushed case takes two rows: the AVX2 one leaves the forms at their default,
// while the CMPT one is limited to STRIDED. A single row for BOTH would demand +0 from the
// compatible build's unit-stride kernel too, which does not flush.
TEST(HypotSpecial, DoublePrecision) { run_edge_cases(kDoubleHypot); }

}  // namespace
}  // namespace cvn::test
