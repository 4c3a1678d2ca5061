// Special values and statuses of the sine-cosine kernels, both results
// (the harness is edge_cases.h).  SinCospi never reports: its exact
// zeros and ones at integers and half-integers, its signs, and the ends of
// its reduction are checked here, its accuracy elsewhere.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// clang-format off
// The values of the AVX2 build's kernels; the compatible build's are held
// to their accuracy elsewhere.  r^2 may underflow on the way.
const PairCase kSinCos[] = {
  {"sSinCos", {0x00000000}, Expect::bits, {0x00000000, 0x3F800000}, 0, 0},
  {"sSinCos", {0x80000000}, Expect::bits, {0x80000000, 0x3F800000}, 0, 0},
  {"sSinCos", {0x3F800000}, Expect::bits, {0x3F576AA4, 0x3F0A5140}, 0, 0, 0, HA, AVX2},   // 1: the nearest floats
  {"sSinCos", {0x3F800000}, Expect::bits, {0x3F576AA5, 0x3F0A5140}, 0, 0, 0, LA | EP, AVX2},
  {"sSinCos", {0xBF800000}, Expect::bits, {0xBF576AA4, 0x3F0A5140}, 0, 0, 0, HA, AVX2},
  {"sSinCos", {0x3FC90FDB}, Expect::bits, {0x3F800000, 0xB33BBD2E}, 0, 0, 0, ALL, AVX2},           // the float nearest pi/2
  {"sSinCos", {0x40490FDB}, Expect::bits, {0xB3BBBD2E, 0xBF800000}, 0, 0, 0, ALL, AVX2},           // the float nearest pi
  {"sSinCos", {0x49000000}, Expect::bits, {0x3E2BA40F, 0x3F7C60CC}, 0, 0, 0, HA, AVX2},   // 2^19: the large reduction
  {"sSinCos", {0x49000000}, Expect::bits, {0x3E2BA40F, 0x3F7C60CD}, 0, 0, 0, LA | EP, AVX2},
  {"sSinCos", {0x7F7FFFFF}, Expect::bits, {0xBF0599B3, 0x3F5A5F96}, 0, 0, 0, HA, AVX2},   // the largest float
  {"sSinCos", {0xFF7FFFFF}, Expect::bits, {0x3F0599B3, 0x3F5A5F96}, 0, 0, 0, HA, AVX2},
  {"sSinCos", {0x7F800000}, Expect::bits, {0xFFC00000, 0xFFC00000}, 1, IE},
  {"sSinCos", {0xFF800000}, Expect::bits, {0xFFC00000, 0xFFC00000}, 1, IE},
  {"sSinCos", {0x7F800000}, Expect::bits, {0xFFC00000, 0xFFC00000}, 0, IE, NOERR},
  {"sSinCos", {0x7FC00123}, Expect::bits, {0x7FC00123, 0x7FC00123}, 0, 0},
  {"sSinCos", {0xFF800123}, Expect::bits, {0xFFC00123, 0xFFC00123}, 0, IE},          // signalling: quieted
  // Subnormals: x itself, or a zero of its sign under flushing.
  {"sSinCos", {0x00000001}, Expect::bits, {0x00000001, 0x3F800000}, 0, 0, 0, ALL, BOTH, UE},
  {"sSinCos", {0x80000001}, Expect::bits, {0x80000001, 0x3F800000}, 0, 0, 0, ALL, BOTH, UE},
  {"sSinCos", {0x00000001}, Expect::bits, {0x00000000, 0x3F800000}, 0, 0, FLUSH, ALL, BOTH, UE},
  {"sSinCos", {0x80000001}, Expect::bits, {0x80000000, 0x3F800000}, 0, 0, FLUSH, ALL, BOTH, UE},
};

// The results that the algorithms give are the correctly rounded ones at
// these arguments (HA; LA and EP beyond 2^23, where they take HA's large
// path or the accurate rare-case routine).  r^2 may underflow on the way.
const PairCase kDSinCos[] = {
  {"dSinCos", {0x0000000000000000}, Expect::bits, {0x0000000000000000, 0x3FF0000000000000}, 0, 0},
  {"dSinCos", {0x8000000000000000}, Expect::bits, {0x8000000000000000, 0x3FF0000000000000}, 0, 0},
  {"dSinCos", {0x400921FB54442D18}, Expect::bits, {0x3CA1A62633145C07, 0xBFF0000000000000}, 0, 0, 0, HA, AVX2},  // pi
  {"dSinCos", {0x3FF0000000000000}, Expect::bits, {0x3FEAED548F090CEE, 0x3FE14A280FB5068C}, 0, 0, 0, HA, AVX2},  // 1
  {"dSinCos", {0xBFF0000000000000}, Expect::bits, {0xBFEAED548F090CEE, 0x3FE14A280FB5068C}, 0, 0, 0, HA, AVX2},
  // The end of the HA main path and the first argument of its large path.
  {"dSinCos", {0x40F000000E4DB24C}, Expect::bits, {0x3FE610B7551DB8B5, 0xBFE72D0837EF7A74}, 0, 0, 0, HA, AVX2},
  {"dSinCos", {0x40F000000E4DB24D}, Expect::bits, {0x3FE610B7551C45E4, 0xBFE72D0837F0DB7F}, 0, 0, 0, HA, AVX2},
  // 2^23 + 1, 1e22, 1e300, the largest double: every accuracy.
  {"dSinCos", {0x4160000020000000}, Expect::bits, {0xBFE0CEE506EE9BA3, 0xBFEB3AEFDAEDF0D7}, 0, 0, 0, ALL, AVX2},
  {"dSinCos", {0x4480F0CF064DD592}, Expect::bits, {0xBFEB453AB76BF397, 0x3FE0BE2CEF01C8F4}, 0, 0, 0, ALL, AVX2},
  {"dSinCos", {0xC480F0CF064DD592}, Expect::bits, {0x3FEB453AB76BF397, 0x3FE0BE2CEF01C8F4}, 0, 0, 0, ALL, AVX2},
  {"dSinCos", {0x7E37E43C8800759C}, Expect::bits, {0xBFEA2C16B010E385, 0xBFE2699022ADC4C1}, 0, 0, 0, ALL, AVX2},
  {"dSinCos", {0x7FEFFFFFFFFFFFFF}, Expect::bits, {0x3F7452FC98B34E97, 0xBFEFFFE62ECFAB75}, 0, 0, 0, ALL, AVX2},
  {"dSinCos", {0xFFEFFFFFFFFFFFFF}, Expect::bits, {0xBF7452FC98B34E97, 0xBFEFFFE62ECFAB75}, 0, 0, 0, ALL, AVX2},
  {"dSinCos", {0x7FF0000000000000}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 1, IE},
  {"dSinCos", {0xFFF0000000000000}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 1, IE},
  {"dSinCos", {0x7FF0000000000000}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 0, IE, NOERR},
  {"dSinCos", {0x7FF8000000000123}, Expect::bits, {0x7FF8000000000123, 0x7FF8000000000123}, 0, 0},
  {"dSinCos", {0xFFF0000000000123}, Expect::bits, {0xFFF8000000000123, 0xFFF8000000000123}, 0, IE},  // signalling: quieted
  // Subnormals: x itself, or a zero of its sign under flushing.
  {"dSinCos", {0x0000000000000001}, Expect::bits, {0x0000000000000001, 0x3FF0000000000000}, 0, 0, 0, HA, BOTH, UE},
  {"dSinCos", {0x8000000000000001}, Expect::bits, {0x8000000000000001, 0x3FF0000000000000}, 0, 0, 0, HA, BOTH, UE},
  {"dSinCos", {0x0000000000000001}, Expect::bits, {0x0000000000000000, 0x3FF0000000000000}, 0, 0, FLUSH, ALL, BOTH, UE},
  {"dSinCos", {0x8000000000000001}, Expect::bits, {0x8000000000000000, 0x3FF0000000000000}, 0, 0, FLUSH, ALL, BOTH, UE},
  // Nothing but zeros, infinities or NaNs in the strided EP kernel: the flags
  // of C's sin and cos, inexact not among them.
  {"dSinCos", {0x0000000000000000}, Expect::bits, {0x0000000000000000, 0x3FF0000000000000}, 0, 0, 0, EP, AVX2, 0, ALONE},
  {"dSinCos", {0x8000000000000000}, Expect::bits, {0x8000000000000000, 0x3FF0000000000000}, 0, 0, 0, EP, AVX2, 0, ALONE},
  {"dSinCos", {0x7FF0000000000000}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 1, IE, 0, EP, AVX2, 0, ALONE},
  {"dSinCos", {0xFFF0000000000000}, Expect::bits, {0xFFF8000000000000, 0xFFF8000000000000}, 1, IE, 0, EP, AVX2, 0, ALONE},
  {"dSinCos", {0x7FF8000000000123}, Expect::bits, {0x7FF8000000000123, 0x7FF8000000000123}, 0, 0, 0, EP, AVX2, 0, ALONE},
  {"dSinCos", {0xFFF0000000000123}, Expect::bits, {0xFFF8000000000123, 0xFFF8000000000123}, 0, IE, 0, EP, AVX2, 0, ALONE},
};

const PairCase kSinCospi[] = {
  // sin(pi x) and cos(pi x) at integers and half-integers: exact, signed.
  {"sSinCospi", {0x00000000}, Expect::bits, {0x00000000, 0x3F800000}, 0, 0},
  {"sSinCospi", {0x80000000}, Expect::bits, {0x80000000, 0x3F800000}, 0, 0},
  {"sSinCospi", {0x3F000000}, Expect::bits, {0x3F800000, 0x00000000}, 0, 0},   // 0.5
  {"sSinCospi", {0x3F800000}, Expect::bits, {0x00000000, 0xBF800000}, 0, 0},   // 1
  {"sSinCospi", {0x3FC00000}, Expect::bits, {0xBF800000, 0x00000000}, 0, 0},   // 1.5
  {"sSinCospi", {0x40000000}, Expect::bits, {0x00000000, 0x3F800000}, 0, 0},   // 2
  {"sSinCospi", {0xBF000000}, Expect::bits, {0xBF800000, 0x00000000}, 0, 0},   // -0.5
  {"sSinCospi", {0xBF800000}, Expect::bits, {0x80000000, 0xBF800000}, 0, 0},   // -1
  {"sSinCospi", {0x3E800000}, Expect::bits, {0x3F3504F3, 0x3F3504F3}, 0, 0},   // 0.25
  {"sSinCospi", {0x4B000001}, Expect::bits, {0x00000000, 0xBF800000}, 0, 0},   // 2^23 + 1, odd
  {"sSinCospi", {0x4B800000}, Expect::bits, {0x00000000, 0x3F800000}, 0, 0},   // 2^24
  {"sSinCospi", {0xCF32D05E}, Expect::bits, {0x80000000, 0x3F800000}, 0, 0},   // -3e9
  {"sSinCospi", {0x7F7FFFFF}, Expect::bits, {0x00000000, 0x3F800000}, 0, 0},
  {"sSinCospi", {0x7F800000}, Expect::nan, {}, 0, IE},
  {"sSinCospi", {0xFF800000}, Expect::nan, {}, 0, IE},
  {"sSinCospi", {0x7FC00123}, Expect::nan, {}, 0, IE},
  {"sSinCospi", {0x7FC00123}, Expect::nan, {}, 0, IE, NOERR},
  // Subnormals: pi x rounded once, or a zero of the sign of x under flushing.
  {"sSinCospi", {0x00000001}, Expect::bits, {0x00000003, 0x3F800000}, 0, UE},
  {"sSinCospi", {0x80000001}, Expect::bits, {0x80000003, 0x3F800000}, 0, UE},
  {"sSinCospi", {0x00000001}, Expect::bits, {0x00000000, 0x3F800000}, 0, 0, FLUSH},
  {"sSinCospi", {0x80000001}, Expect::bits, {0x80000000, 0x3F800000}, 0, 0, FLUSH},

  {"dSinCospi", {0x0000000000000000}, Expect::bits, {0x0000000000000000, 0x3FF0000000000000}, 0, 0},
  {"dSinCospi", {0x8000000000000000}, Expect::bits, {0x8000000000000000, 0x3FF0000000000000}, 0, 0},
  {"dSinCospi", {0x3FE0000000000000}, Expect::bits, {0x3FF0000000000000, 0x0000000000000000}, 0, 0},
  {"dSinCospi", {0x3FF0000000000000}, Expect::bits, {0x0000000000000000, 0xBFF0000000000000}, 0, 0},
  {"dSinCospi", {0x3FF8000000000000}, Expect::bits, {0xBFF0000000000000, 0x0000000000000000}, 0, 0},
  {"dSinCospi", {0x4000000000000000}, Expect::bits, {0x0000000000000000, 0x3FF0000000000000}, 0, 0},
  {"dSinCospi", {0xBFE0000000000000}, Expect::bits, {0xBFF0000000000000, 0x0000000000000000}, 0, 0},
  {"dSinCospi", {0xBFF0000000000000}, Expect::bits, {0x8000000000000000, 0xBFF0000000000000}, 0, 0},
  {"dSinCospi", {0x3FD0000000000000}, Expect::bits, {0x3FE6A09E667F3BCC, 0x3FE6A09E667F3BCC}, 0, 0},
  {"dSinCospi", {0x4330000000000001}, Expect::bits, {0x0000000000000000, 0xBFF0000000000000}, 0, 0},
  {"dSinCospi", {0x4340000000000000}, Expect::bits, {0x0000000000000000, 0x3FF0000000000000}, 0, 0},
  {"dSinCospi", {0x7E37E43C8800759C}, Expect::bits, {0x0000000000000000, 0x3FF0000000000000}, 0, 0},  // 1e300
  {"dSinCospi", {0xFE37E43C8800759C}, Expect::bits, {0x8000000000000000, 0x3FF0000000000000}, 0, 0},
  {"dSinCospi", {0x7FF0000000000000}, Expect::nan, {}, 0, IE},
  {"dSinCospi", {0xFFF0000000000000}, Expect::nan, {}, 0, IE},
  {"dSinCospi", {0x7FF8000000000123}, Expect::nan, {}, 0, IE},
  {"dSinCospi", {0x0000000000000001}, Expect::bits, {0x0000000000000003, 0x3FF0000000000000}, 0, UE},
  {"dSinCospi", {0x0000000000000001}, Expect::bits, {0x0000000000000000, 0x3FF0000000000000}, 0, 0, FLUSH},
  {"dSinCospi", {0x8000000000000001}, Expect::bits, {0x8000000000000000, 0x3FF0000000000000}, 0, 0, FLUSH},
  {"dSinCospi", {0x01A56E1FC2F8F359}, Expect::bits, {0x01C0D4CAB14B6BC0, 0x3FF0000000000000}, 0, 0, 0, ALL, BOTH, UE},  // 1e-300: r^2 underflows
};
// clang-format on

TEST(SinCosSpecial, SinCosInEverySlotAndForm) { run_edge_cases(kSinCos); }
TEST(SinCosSpecial, DoubleSinCosInEverySlotAndForm) { run_edge_cases(kDSinCos); }
TEST(SinCosSpecial, SinCospiInEverySlotAndForm) { run_edge_cases(kSinCospi); }

}  // namespace
}  // namespace cvn::test
