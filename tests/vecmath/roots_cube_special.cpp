// Special values, thresholds and statuses of the cube-root, inverse
// cube-root, three-halves and two-thirds power kernels (the harness is
// edge_cases.h), and the symmetries their reductions promise bit for
// bit.  Where a value is not exact, the accuracy tests hold the kernels to
// their bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "kernel_calls.h"
#include "edge_cases.h"

namespace cvn::test {
namespace {

constexpr unsigned LAHA = LA | HA;

// clang-format off
const Case kCases[] = {
  // Cube root, single precision.
  {"sCbrt", 0x00000000, Expect::bits, 0x00000000, 0, 0},
  {"sCbrt", 0x80000000, Expect::bits, 0x80000000, 0, 0},
  {"sCbrt", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sCbrt", 0xFF800000, Expect::bits, 0xFF800000, 0, 0},
  {"sCbrt", 0x7FC00123, Expect::bits, 0x7FC00123, 0, 0},
  {"sCbrt", 0xFF800001, Expect::bits, 0xFFC00001, 0, IE},
  {"sCbrt", 0x3F800000, Expect::bits, 0x3F800000, 0, 0, 0, LAHA},          // 1
  {"sCbrt", 0x41000000, Expect::bits, 0x40000000, 0, 0, 0, LAHA},          // 8
  {"sCbrt", 0xC1000000, Expect::bits, 0xC0000000, 0, 0, 0, LAHA},          // -8
  {"sCbrt", 0x3E000000, Expect::bits, 0x3F000000, 0, 0, 0, LAHA},          // 0.125
  {"sCbrt", 0x447A0000, Expect::bits, 0x41200000, 0, 0},                   // 1000
  {"sCbrt", 0x41D80000, Expect::bits, 0x40400000, 0, 0, 0, HA},            // 27
  {"sCbrt", 0x41D80000, Expect::bits, 0x403FFFFE, 0, 0, 0, LA, AVX2},
  {"sCbrt", 0x3F800000, Expect::bits, 0x3F8000E0, 0, 0, 0, EP, AVX2},
  {"sCbrt", 0x41000000, Expect::bits, 0x400000E0, 0, 0, 0, EP, AVX2},
  {"sCbrt", 0x40000000, Expect::bits, 0x3FA14518, 0, 0, 0, HA},            // 2
  {"sCbrt", 0x7F7FFFFF, Expect::bits, 0x54CB2FF5, 0, 0, 0, HA},
  {"sCbrt", 0x00800000, Expect::bits, 0x2A800000, 0, 0, 0, HA},            // 2^-126
  {"sCbrt", 0x00000001, Expect::bits, 0x26A14518, 0, 0},                   // 2^-149: the routine
  {"sCbrt", 0x80000001, Expect::bits, 0xA6A14518, 0, 0},
  {"sCbrt", 0x00400000, Expect::bits, 0x2A4B2FF5, 0, 0},
  {"sCbrt", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH},
  {"sCbrt", 0x80400000, Expect::bits, 0x80000000, 0, 0, FLUSH},

  // Inverse cube root, single precision.
  {"sInvCbrt", 0x00000000, Expect::bits, 0x7F800000, 2, ZE},
  {"sInvCbrt", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sInvCbrt", 0x7F800000, Expect::bits, 0x00000000, 0, 0},
  {"sInvCbrt", 0xFF800000, Expect::bits, 0x80000000, 0, 0},
  {"sInvCbrt", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sInvCbrt", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sInvCbrt", 0x3F800000, Expect::bits, 0x3F800000, 0, 0, 0, HA},         // 1
  {"sInvCbrt", 0x41000000, Expect::bits, 0x3F000000, 0, 0, 0, HA},         // 8
  {"sInvCbrt", 0xC1000000, Expect::bits, 0xBF000000, 0, 0, 0, HA},
  {"sInvCbrt", 0x3E000000, Expect::bits, 0x40000000, 0, 0, 0, HA},         // 0.125
  {"sInvCbrt", 0x41D80000, Expect::bits, 0x3EAAAAAB, 0, 0, 0, HA},         // 27
  {"sInvCbrt", 0x447A0000, Expect::bits, 0x3DCCCCCD, 0, 0, 0, HA},         // 1000
  {"sInvCbrt", 0x7F7FFFFF, Expect::bits, 0x2A214518, 0, 0, 0, HA},
  {"sInvCbrt", 0x00800000, Expect::bits, 0x54800000, 0, 0, 0, HA},
  {"sInvCbrt", 0x3F800000, Expect::bits, 0x3F7FFFFF, 0, 0, 0, LA, AVX2},
  {"sInvCbrt", 0x41000000, Expect::bits, 0x3EFFFFFF, 0, 0, 0, LA, AVX2},
  {"sInvCbrt", 0x41D80000, Expect::bits, 0x3EAAAAAA, 0, 0, 0, LA, AVX2},
  {"sInvCbrt", 0x3F800000, Expect::bits, 0x3F7FFC87, 0, 0, 0, EP, AVX2},
  {"sInvCbrt", 0x41000000, Expect::bits, 0x3EFFFC87, 0, 0, 0, EP, AVX2},
  {"sInvCbrt", 0x00000001, Expect::bits, 0x584B2FF5, 0, 0},                // 2^-149
  {"sInvCbrt", 0x80000001, Expect::bits, 0xD84B2FF5, 0, 0},
  {"sInvCbrt", 0x00400000, Expect::bits, 0x54A14518, 0, 0},
  {"sInvCbrt", 0x007FFFFF, Expect::bits, 0x54800000, 0, 0},
  {"sInvCbrt", 0x00000001, Expect::bits, 0x7F800000, 2, ZE, FLUSH},
  {"sInvCbrt", 0x807FFFFF, Expect::bits, 0xFF800000, 2, ZE, FLUSH},

  // Three-halves power, single precision.  The compatible build's
  // unit-stride kernel keeps -0 and the caller's (here keeping) denormals;
  // its strided kernel returns a NaN unchanged.
  {"sPow3o2", 0x40800000, Expect::bits, 0x41000000, 0, 0, 0, HA},          // 4
  {"sPow3o2", 0x41100000, Expect::bits, 0x41D80000, 0, 0, 0, HA},          // 9
  {"sPow3o2", 0x3E800000, Expect::bits, 0x3E000000, 0, 0, 0, HA},          // 0.25
  {"sPow3o2", 0x40800000, Expect::normal, 0, 0, 0, 0, LA | EP},
  {"sPow3o2", 0x00000000, Expect::bits, 0x00000000, 0, 0},
  {"sPow3o2", 0x80000000, Expect::bits, 0x00000000, 0, 0},                 // pow(-0, 1.5) is +0
  {"sPow3o2", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sPow3o2", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sPow3o2", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  {"sPow3o2", 0x80000001, Expect::bits, 0xFFC00000, 1, IE, FLUSH},
  {"sPow3o2", 0x7FC00123, Expect::bits, 0x7FC00123, 0, 0},
  {"sPow3o2", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE, 0, ALL, AVX2},
  {"sPow3o2", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE, 0, ALL, CMPT, 0, UNIT},
  {"sPow3o2", 0x7F800001, Expect::bits, 0x7F800001, 0, 0, 0, ALL, CMPT, 0, STRIDED},
  {"sPow3o2", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sPow3o2", 0x6A214517, Expect::bits, 0x7F7FFFFE, 0, 0},                 // the overflow limit
  {"sPow3o2", 0x6A214518, Expect::bits, 0x7F800000, 0, OE},
  {"sPow3o2", 0x6A000000, Expect::bits, 0x7F3504F3, 0, 0},                 // 2^85
  {"sPow3o2", 0x1C800000, Expect::bits, 0x0B000000, 0, 0},                 // 2^-70
  {"sPow3o2", 0x0E000000, Expect::bits, 0x00000001, 0, UE},                // 2^-99
  {"sPow3o2", 0x0E000000, Expect::bits, 0x00000000, 0, UE, FLUSH, ALL, AVX2},
  {"sPow3o2", 0x0E000000, Expect::bits, 0x00000000, 0, UE, FLUSH, ALL, CMPT, 0, STRIDED},
  {"sPow3o2", 0x0E000000, Expect::bits, 0x00000001, 0, UE, FLUSH, ALL, CMPT, 0, UNIT},
  {"sPow3o2", 0x0D800000, Expect::bits, 0x00000000, 0, UE},                // 2^-100: a tie
  {"sPow3o2", 0x000116C2, Expect::bits, 0x00000000, 0, UE},                // 1e-40
  {"sPow3o2", 0x000116C2, Expect::bits, 0x00000000, 0, 0, FLUSH, ALL, AVX2},
  {"sPow3o2", 0x000116C2, Expect::bits, 0x00000000, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
  // 2^-68: the vector path, whose correction term may be subnormal here.
  {"sPow3o2", 0x1D800000, Expect::bits, 0x0C800000, 0, 0, 0, HA, BOTH, UE},
  {"sPow3o2", 0x69800000, Expect::bits, 0x7E800000, 0, 0, 0, HA},          // 2^84
  {"sPow3o2", 0x1D7FFFFF, Expect::normal, 0, 0, 0},                        // the routine
  {"sPow3o2", 0x69800001, Expect::normal, 0, 0, 0},

  // Two-thirds power, single precision.
  {"sPow2o3", 0x00000000, Expect::bits, 0x00000000, 0, 0},
  {"sPow2o3", 0x80000000, Expect::bits, 0x00000000, 0, 0},
  {"sPow2o3", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sPow2o3", 0xFF800000, Expect::bits, 0x7F800000, 0, 0},
  {"sPow2o3", 0x7FC00123, Expect::bits, 0x7FC00123, 0, 0},
  {"sPow2o3", 0xFF800001, Expect::bits, 0xFFC00001, 0, IE},
  {"sPow2o3", 0x41000000, Expect::bits, 0x40800000, 0, 0, 0, LAHA},        // 8
  {"sPow2o3", 0xC1000000, Expect::bits, 0x40800000, 0, 0, 0, LAHA},        // -8
  {"sPow2o3", 0x41000000, Expect::bits, 0x408001B0, 0, 0, 0, EP, AVX2},
  {"sPow2o3", 0x3F800000, Expect::bits, 0x3F800000, 0, 0, 0, LAHA},        // 1
  {"sPow2o3", 0x3F800000, Expect::bits, 0x3F8001B0, 0, 0, 0, EP, AVX2},
  {"sPow2o3", 0x41D80000, Expect::bits, 0x41100000, 0, 0, 0, HA},          // 27
  {"sPow2o3", 0x41D80000, Expect::bits, 0x410FFFFF, 0, 0, 0, LA, AVX2},
  {"sPow2o3", 0x41D80000, Expect::bits, 0x410FFF57, 0, 0, 0, EP, AVX2},
  {"sPow2o3", 0x40000000, Expect::bits, 0x3FCB2FF5, 0, 0, 0, LAHA},        // 2
  {"sPow2o3", 0x00800000, Expect::bits, 0x15800000, 0, 0, 0, LAHA},        // 2^-126
  {"sPow2o3", 0x7F7FFFFF, Expect::bits, 0x6A214517, 0, 0, 0, LAHA},
  {"sPow2o3", 0x00000001, Expect::bits, 0x0DCB2FF5, 0, 0},                 // 2^-149
  {"sPow2o3", 0x80000001, Expect::bits, 0x0DCB2FF5, 0, 0},
  {"sPow2o3", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH, ALL, AVX2},
  {"sPow2o3", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
  {"sPow2o3", 0x00000001, Expect::bits, 0x0DCB2FF5, 0, 0, FLUSH, ALL, CMPT, 0, UNIT},

  // Cube root, double precision.
  {"dCbrt", 0x0000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dCbrt", 0x8000000000000000, Expect::bits, 0x8000000000000000, 0, 0},
  {"dCbrt", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dCbrt", 0xFFF0000000000000, Expect::bits, 0xFFF0000000000000, 0, 0},
  {"dCbrt", 0x7FF8000000000123, Expect::bits, 0x7FF8000000000123, 0, 0},
  {"dCbrt", 0xFFF0000000000001, Expect::bits, 0xFFF8000000000001, 0, IE},
  {"dCbrt", 0x3FF0000000000000, Expect::bits, 0x3FF0000000000000, 0, 0, 0, LAHA},  // 1
  {"dCbrt", 0x3FF0000000000000, Expect::bits, 0x3FF0000000A1101C, 0, 0, 0, EP, AVX2},
  {"dCbrt", 0xC020000000000000, Expect::bits, 0xC000000000000000, 0, 0, 0, LAHA},  // -8
  {"dCbrt", 0xC020000000000000, Expect::bits, 0xC000000000A1101C, 0, 0, 0, EP, AVX2},
  {"dCbrt", 0x403B000000000000, Expect::bits, 0x4008000000000000, 0, 0, 0, HA},    // 27
  {"dCbrt", 0x403B000000000000, Expect::bits, 0x4007FFFFFFFFFFFF, 0, 0, 0, LA, AVX2},
  {"dCbrt", 0x403B000000000000, Expect::bits, 0x40080000001E5903, 0, 0, 0, EP, AVX2},
  {"dCbrt", 0x3F50624DD2F1A9FC, Expect::bits, 0x3FB999999999999A, 0, 0, 0, LAHA},  // 0.001
  {"dCbrt", 0x0010000000000000, Expect::bits, 0x2AA428A2F98D728B, 0, 0, 0, LAHA},  // 2^-1022
  {"dCbrt", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x554428A2F98D728B, 0, 0, 0, LAHA},
  {"dCbrt", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x554428A2F99B078F, 0, 0, 0, EP, AVX2},
  {"dCbrt", 0x000FFFFFFFFFFFFF, Expect::bits, 0x2AA428A2F98D728A, 0, 0},   // the routine
  {"dCbrt", 0x0000000000000001, Expect::bits, 0x2990000000000000, 0, 0},   // 2^-1074: 2^-358
  {"dCbrt", 0x8000000000000001, Expect::bits, 0xA990000000000000, 0, 0},
  {"dCbrt", 0x0000000000000001, Expect::bits, 0x0000000000000000, 0, 0, FLUSH},
  {"dCbrt", 0x8000000000000001, Expect::bits, 0x8000000000000000, 0, 0, FLUSH},

  // Inverse cube root, double precision.
  {"dInvCbrt", 0x0000000000000000, Expect::bits, 0x7FF0000000000000, 2, ZE},
  {"dInvCbrt", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dInvCbrt", 0x7FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dInvCbrt", 0xFFF0000000000000, Expect::bits, 0x8000000000000000, 0, 0},
  {"dInvCbrt", 0x7FF8000000000123, Expect::bits, 0x7FF8000000000123, 0, 0},
  {"dInvCbrt", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dInvCbrt", 0x3FF0000000000000, Expect::bits, 0x3FF0000000000000, 0, 0, 0, HA},  // 1
  {"dInvCbrt", 0x3FF0000000000000, Expect::bits, 0x3FEFFFFFFFFFFFFD, 0, 0, 0, LA, AVX2},
  {"dInvCbrt", 0x3FF0000000000000, Expect::bits, 0x3FEFFFFFFFF11604, 0, 0, 0, EP, AVX2},
  {"dInvCbrt", 0x4020000000000000, Expect::bits, 0x3FE0000000000000, 0, 0, 0, HA},  // 8
  {"dInvCbrt", 0xC020000000000000, Expect::bits, 0xBFE0000000000000, 0, 0, 0, HA},
  {"dInvCbrt", 0x4020000000000000, Expect::bits, 0x3FDFFFFFFFFFFFFD, 0, 0, 0, LA, AVX2},
  {"dInvCbrt", 0x4020000000000000, Expect::bits, 0x3FDFFFFFFFF11604, 0, 0, 0, EP, AVX2},
  {"dInvCbrt", 0x403B000000000000, Expect::bits, 0x3FD5555555555555, 0, 0, 0, LAHA},  // 27
  {"dInvCbrt", 0x403B000000000000, Expect::bits, 0x3FD555555554960E, 0, 0, 0, EP, AVX2},
  {"dInvCbrt", 0x0010000000000000, Expect::bits, 0x553965FEA53D6E3C, 0, 0, 0, HA},  // 2^-1022
  {"dInvCbrt", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x2A9965FEA53D6E3D, 0, 0, 0, LAHA},
  {"dInvCbrt", 0x0000000000000001, Expect::bits, 0x5650000000000000, 0, 0},  // 2^-1074: 2^358
  {"dInvCbrt", 0x8000000000000001, Expect::bits, 0xD650000000000000, 0, 0},
  {"dInvCbrt", 0x0000000000000001, Expect::bits, 0x7FF0000000000000, 2, ZE, FLUSH},
  {"dInvCbrt", 0x800FFFFFFFFFFFFF, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},

  // Three-halves power, double precision.
  {"dPow3o2", 0x4010000000000000, Expect::bits, 0x4020000000000000, 0, 0, 0, HA},  // 4
  {"dPow3o2", 0x4022000000000000, Expect::bits, 0x403B000000000000, 0, 0, 0, HA},  // 9
  {"dPow3o2", 0x3FD0000000000000, Expect::bits, 0x3FC0000000000000, 0, 0, 0, HA},  // 0.25
  {"dPow3o2", 0x4010000000000000, Expect::normal, 0, 0, 0, 0, LA | EP},
  {"dPow3o2", 0x0000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dPow3o2", 0x8000000000000000, Expect::bits, 0x0000000000000000, 0, 0},  // pow(-0, 1.5) is +0
  {"dPow3o2", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dPow3o2", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dPow3o2", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dPow3o2", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, IE, FLUSH},
  {"dPow3o2", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dPow3o2", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE, 0, ALL, AVX2},
  {"dPow3o2", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE, 0, ALL, CMPT, 0, UNIT},
  {"dPow3o2", 0x7FF0000000000001, Expect::bits, 0x7FF0000000000001, 0, 0, 0, ALL, CMPT, 0, STRIDED},
  {"dPow3o2", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dPow3o2", 0x6A9965FEA53D6E3C, Expect::bits, 0x7FEFFFFFFFFFFFFF, 0, 0},  // the overflow limit
  {"dPow3o2", 0x6A9965FEA53D6E3D, Expect::bits, 0x7FF0000000000000, 0, OE},
  {"dPow3o2", 0x6A90000000000000, Expect::bits, 0x7FE0000000000000, 0, 0},  // 2^682
  {"dPow3o2", 0x1750000000000000, Expect::bits, 0x0300000000000000, 0, 0},  // 2^-650
  {"dPow3o2", 0x1430000000000000, Expect::bits, 0x0000000001000000, 0, 0, 0, ALL, BOTH, UE},  // 2^-700
  {"dPow3o2", 0x1430000000000000, Expect::bits, 0x0000000000000000, 0, UE, FLUSH, ALL, AVX2},
  {"dPow3o2", 0x1430000000000000, Expect::bits, 0x0000000000000000, 0, UE, FLUSH, ALL, CMPT, 0, STRIDED},
  {"dPow3o2", 0x1330000000000000, Expect::bits, 0x0000000000000001, 0, 0, 0, ALL, BOTH, UE},  // 2^-716
  {"dPow3o2", 0x132FF00000000000, Expect::bits, 0x0000000000000001, 0, UE},  // the zero limit
  {"dPow3o2", 0x132FEFFFFFFFFFFF, Expect::bits, 0x0000000000000000, 0, UE, 0, ALL, AVX2},
  {"dPow3o2", 0x132FEFFFFFFFFFFF, Expect::bits, 0x0000000000000000, 0, UE, 0, ALL, CMPT, 0, STRIDED},
  {"dPow3o2", 0x1790000000000000, Expect::bits, 0x0360000000000000, 0, 0, 0, HA},  // 2^-646: the vector path
  {"dPow3o2", 0x178FFFFFFFFFFFFF, Expect::normal, 0, 0, 0},                 // the routine
  {"dPow3o2", 0x6A800000FFFFFFFF, Expect::normal, 0, 0, 0},                 // the vector path
  {"dPow3o2", 0x6A80000100000000, Expect::normal, 0, 0, 0},                 // the routine

  // Two-thirds power, double precision.
  {"dPow2o3", 0x0000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dPow2o3", 0x8000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dPow2o3", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dPow2o3", 0xFFF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dPow2o3", 0x7FF8000000000123, Expect::bits, 0x7FF8000000000123, 0, 0},
  {"dPow2o3", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dPow2o3", 0x4020000000000000, Expect::bits, 0x4010000000000000, 0, 0, 0, LAHA},  // 8
  {"dPow2o3", 0xC020000000000000, Expect::bits, 0x4010000000000000, 0, 0, 0, LAHA},  // -8
  {"dPow2o3", 0x4020000000000000, Expect::bits, 0x40100000007135FF, 0, 0, 0, EP, AVX2},
  {"dPow2o3", 0x3FF0000000000000, Expect::bits, 0x3FF0000000000000, 0, 0, 0, LAHA},  // 1
  {"dPow2o3", 0x3FF0000000000000, Expect::bits, 0x3FF00000007135FF, 0, 0, 0, EP, AVX2},
  {"dPow2o3", 0x403B000000000000, Expect::bits, 0x4022000000000000, 0, 0, 0, LAHA},  // 27
  {"dPow2o3", 0x4000000000000000, Expect::bits, 0x3FF965FEA53D6E3D, 0, 0, 0, HA},    // 2
  {"dPow2o3", 0x4000000000000000, Expect::bits, 0x3FF965FEA53D6E3C, 0, 0, 0, LA, AVX2},
  {"dPow2o3", 0x0010000000000000, Expect::bits, 0x155965FEA53D6E3D, 0, 0, 0, HA},    // 2^-1022
  {"dPow2o3", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x6A9965FEA53D6E3C, 0, 0, 0, HA},
  {"dPow2o3", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x6A9965FEA53D6E3B, 0, 0, 0, LA, AVX2},
  {"dPow2o3", 0x0000000000000001, Expect::bits, 0x1330000000000000, 0, 0},           // 2^-1074
  {"dPow2o3", 0x8000000000000001, Expect::bits, 0x1330000000000000, 0, 0},
  {"dPow2o3", 0x0000000000000001, Expect::bits, 0x0000000000000000, 0, 0, FLUSH, ALL, AVX2},
  {"dPow2o3", 0x0000000000000001, Expect::bits, 0x0000000000000000, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
  {"dPow2o3", 0x0000000000000001, Expect::bits, 0x1330000000000000, 0, 0, FLUSH, ALL, CMPT, 0, UNIT},
};
// clang-format on

TEST(RootsCubeSpecial, EveryCaseInEverySlotAndForm) { run_edge_cases(kCases); }

// The odd roots give -f(x) for -x and, for 8x, 2 f(x) (cube root) or f(x)/2
// (inverse cube root); the two-thirds power gives f(x) for -x and 4 f(x)
// for 8x: the reductions only move the exponent, in every slot and form.
template <typename T>
void symmetries(const char *name, T sign_factor, T scale_factor) {
  std::mt19937_64 rng(11);
  // Normal arguments whose multiples by 8 stay normal.
  std::uniform_real_distribution<double> log2(sizeof(T) == 4 ? -120.0 : -1015.0,
                                              sizeof(T) == 4 ? 120.0 : 1015.0);
  const int n = 4000;
  std::vector<T> x(n), neg(n), times8(n);
  for (int i = 0; i < n; ++i) {
    x[i] = (T)std::exp2(log2(rng));
    neg[i] = -x[i];
    times8[i] = 8 * x[i];
  }
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      std::vector<T> r(n), rn(n), r8(n);
      const auto run = [&](const std::vector<T> &a, std::vector<T> &out) {
        if (!strided) return unit_kernel<T>(name, slot)(n, a.data(), out.data());
        std::vector<T> spaced(2 * n);
        strided_kernel<T>(name, slot)(n, a.data(), 1, spaced.data(), 2);
        for (int i = 0; i < n; ++i) out[i] = spaced[2 * i];
      };
      run(x, r);
      run(neg, rn);
      run(times8, r8);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(bits(rn[i]), bits(T(sign_factor * r[i])))
            << name << " " << kSlotNames[slot] << std::hexfloat << " at " << x[i];
        ASSERT_EQ(bits(r8[i]), bits(T(scale_factor * r[i])))
            << name << " " << kSlotNames[slot] << std::hexfloat << " at " << x[i];
      }
    }
}

TEST(RootsCubeSpecial, SignAndScalingByEight) {
  symmetries<float>("sCbrt", -1, 2);
  symmetries<double>("dCbrt", -1, 2);
  symmetries<float>("sInvCbrt", -1, 0.5f);
  symmetries<double>("dInvCbrt", -1, 0.5);
  symmetries<float>("sPow2o3", 1, 4);
  symmetries<double>("dPow2o3", 1, 4);
}

// Negative arguments of Pow3o2 (an infinity and a subnormal among them) are
// reported in element order, also under the flushing mode, and give the
// NaN of 0/0; the ordinary element after them keeps its power.
template <typename T>
void negative_powers(const char *name) {
  const T args[4] = {-1, -INFINITY, -std::numeric_limits<T>::denorm_min(), 4};
  for (uint32_t denormals : {(uint32_t)XEL_DENORMAL_KEEP, (uint32_t)XEL_DENORMAL_FLUSH})
    for (int slot = 0; slot < 3; ++slot)
      for (bool strided : {false, true}) {
        Reports reports;
        ModeScope mode(denormals);
        T r[8];
        if (strided)
          strided_kernel<T>(name, slot)(4, args, 1, r, 2);
        else
          unit_kernel<T>(name, slot)(4, args, r);
        const int step = strided ? 2 : 1;
        ASSERT_EQ(reports.list().size(), 3u) << name;
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(reports.list()[i].index, i) << name;
          EXPECT_EQ(reports.list()[i].status, XEL_ERRSTATUS_DOMAIN) << name;
          EXPECT_EQ(bits(r[i * step]), bits(-std::numeric_limits<T>::quiet_NaN())) << name;
        }
        EXPECT_NEAR(r[3 * step], 8, 8 * 0x1.8p-12) << name << " " << kSlotNames[slot];
      }
}

TEST(RootsCubeSpecial, NegativePowersReportedInOrder) {
  negative_powers<float>("sPow3o2");
  negative_powers<double>("dPow3o2");
}

// Two rare-case routines round correctly: sInvCbrt's for every subnormal,
// and dCbrt's (double length, within about 2^-66 of the root) except that
// close to a tie.
TEST(RootsCubeSpecial, RareCaseRoutinesRoundCorrectly) {
  struct Routine {
    const char *name;
    Range subnormals;
    double bound;
  };
  const Routine routines[] = {{"sInvCbrt", {0x1p-149, 0x1.fffffcp-127}, 0.5},
                              {"dCbrt", {0x1p-1074, 0x1.ffffffffffffep-1023}, 0.5 + 0x1p-10}};
  for (const UnaryFunction &f : registered_unary())
    for (const Routine &r : routines) {
      if (f.name != r.name) continue;
      for (int slot = 0; slot < 3; ++slot) {
        const SweepStats s = measure(f, slot, false, sample(r.subnormals, f.elem, 20000, 3));
        EXPECT_LE(s.max_ulp, r.bound) << f.name << " " << kSlotNames[slot] << std::hexfloat
                                      << ": worst argument " << s.worst_arg;
      }
    }
}

}  // namespace
}  // namespace cvn::test
