// Special values of the two-argument arctangent and hypotenuse kernels
// (the harness is edge_cases.h).  Where a value is not exact, the accuracy
// tests hold the kernels to their bounds.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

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
TEST(HypotSpecial, DoublePrecision) { run_edge_cases(kDoubleHypot); }

}  // namespace
}  // namespace cvn::test
