// Special values, thresholds and statuses of the exponential and logarithm
// kernels (the harness is edge_cases.h), and the results that are exact.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel_calls.h"
#include "edge_cases.h"

namespace cvn::test {
namespace {

// clang-format off
const Case kCases[] = {
  // Natural logarithm, single precision.
  {"sLn", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
  {"sLn", 0x40000000, Expect::bits, 0x3F317218, 0, 0},
  {"sLn", 0x7F7FFFFF, Expect::bits, 0x42B17218, 0, 0},
  {"sLn", 0x00800000, Expect::bits, 0xC2AEAC50, 0, 0},
  {"sLn", 0x3F2AAAAB, Expect::bits, 0xBECF991E, 0, 0, 0, HA},
  {"sLn", 0x3F2AAAAA, Expect::bits, 0xBECF9921, 0, 0, 0, HA, AVX2},
  {"sLn", 0x00000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLn", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLn", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLn", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sLn", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sLn", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sLn", 0x00000001, Expect::bits, 0xC2CE8ED0, 0, 0},
  {"sLn", 0x00000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLn", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0x80000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLn", 0x00000000, Expect::bits, 0xFF800000, 0, ZE, NOERR},

  // Exponential, single precision.
  {"sExp", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
  {"sExp", 0x80000000, Expect::bits, 0x3F800000, 0, 0},
  {"sExp", 0x00000001, Expect::bits, 0x3F800000, 0, 0, 0, ALL, BOTH, UE},
  {"sExp", 0x42B17217, Expect::normal, 0, 0, 0},      // the largest argument below overflow
  {"sExp", 0x42B17218, Expect::bits, 0x7F800000, 3, OE},
  {"sExp", 0x42AEAC4F, Expect::normal, 0, 0, 0},      // the largest not flagged
  {"sExp", 0xC2AEAC4F, Expect::normal, 0, 0, 0},      // the smallest not flagged
  {"sExp", 0xC2AEAC50, Expect::subnormal, 0, 4, 0, 0, ALL, BOTH, UE},  // may be exact
  {"sExp", 0xC2CFF1B4, Expect::bits, 0x00000001, 4, UE},
  {"sExp", 0xC2CFF1B5, Expect::bits, 0x00000000, 4, UE},
  {"sExp", 0xFF800000, Expect::bits, 0x00000000, 0, 0},
  {"sExp", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sExp", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sExp", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sExp", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sExp", 0xC2B40000, Expect::bits, 0x00000000, 4, UE, FLUSH},     // -90
  {"sExp", 0x42C80000, Expect::bits, 0x7F800000, 0, 0, NOERR},      // 100: no rare-case routine
  {"sExp", 0xC3480000, Expect::bits, 0x00000000, 0, 0, NOERR},      // -200
  {"sExp", 0x7F800000, Expect::bits, 0x7F800000, 0, 0, NOERR},
  {"sExp", 0xFF800000, Expect::bits, 0x00000000, 0, 0, NOERR},
  {"sExp", 0xC2B40000, Expect::subnormal, 0, 0, UE, NOERR},         // -90: still the routine
  {"sExp", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE, NOERR},

  // Natural logarithm, double precision.
  {"dLn", 0x3FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dLn", 0x4000000000000000, Expect::bits, 0x3FE62E42FEFA39EF, 0, 0},
  {"dLn", 0x3FE0000000000000, Expect::bits, 0xBFE62E42FEFA39EF, 0, 0},
  {"dLn", 0x0010000000000000, Expect::bits, 0xC086232BDD7ABCD2, 0, 0},
  {"dLn", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x40862E42FEFA39EF, 0, 0},
  {"dLn", 0x3FF0000000000001, Expect::bits, 0x3CAFFFFFFFFFFFFF, 0, 0},
  {"dLn", 0x3FEFFFFFFFFFFFFF, Expect::bits, 0xBCA0000000000000, 0, 0},
  {"dLn", 0x0000000000000001, Expect::bits, 0xC0874385446D71C3, 0, 0},
  {"dLn", 0x0000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLn", 0x0000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLn", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLn", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0x8000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLn", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLn", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dLn", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dLn", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dLn", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 0, ZE, NOERR},

  // Exponential, double precision.
  {"dExp", 0x0000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp", 0x8000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp", 0x0000000000000001, Expect::bits, 0x3FF0000000000000, 0, 0, 0, ALL, BOTH, UE},
  {"dExp", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dExp", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dExp", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dExp", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dExp", 0xFFF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dExp", 0x40862E42FEFA39EF, Expect::normal, 0, 0, 0},   // the largest below overflow
  {"dExp", 0x40862E42FEFA39F0, Expect::bits, 0x7FF0000000000000, 3, OE},
  {"dExp", 0x4086232AFFFFFFFF, Expect::normal, 0, 0, 0},   // the largest not flagged
  {"dExp", 0x4086232B00000000, Expect::normal, 0, 0, 0},   // the smallest flagged
  {"dExp", 0x4086240000000000, Expect::normal, 0, 0, 0},   // 708.5
  {"dExp", 0xC086232AFFFFFFFF, Expect::normal, 0, 0, 0},
  {"dExp", 0xC086232BDD7ABCD2, Expect::normal, 0, 0, 0},   // ln 2^-1022
  {"dExp", 0xC086233333333333, Expect::subnormal, 0, 4, UE},  // -708.4
  {"dExp", 0xC0874910D52D3051, Expect::bits, 0x0000000000000001, 4, UE},
  {"dExp", 0xC0874910D52D3052, Expect::bits, 0x0000000000000000, 4, UE},
  {"dExp", 0xC086233333333333, Expect::bits, 0x0000000000000000, 4, UE, FLUSH},
  {"dExp", 0x4086300000000000, Expect::bits, 0x7FF0000000000000, 0, 0, NOERR},  // 710
  {"dExp", 0xC087700000000000, Expect::bits, 0x0000000000000000, 0, 0, NOERR},  // -750
  {"dExp", 0x4086280000000000, Expect::normal, 0, 0, 0, NOERR},                 // 709
  {"dExp", 0xC086233333333333, Expect::subnormal, 0, 0, UE, NOERR},
  // Base-2 exponential, single precision (one kernel).
  {"sExp2", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
  {"sExp2", 0x3F800000, Expect::bits, 0x40000000, 0, 0},
  {"sExp2", 0xBF800000, Expect::bits, 0x3F000000, 0, 0},
  {"sExp2", 0x41200000, Expect::bits, 0x44800000, 0, 0},              // 10
  {"sExp2", 0xC2FC0000, Expect::bits, 0x00800000, 0, 0},              // -126: not flagged
  {"sExp2", 0xC2FE0000, Expect::bits, 0x00400000, 4, 0},              // -127: exact, reported
  {"sExp2", 0xC3150000, Expect::bits, 0x00000001, 4, 0},              // -149
  {"sExp2", 0xC3158000, Expect::bits, 0x00000001, 4, UE},             // -149.5
  {"sExp2", 0xC3160000, Expect::bits, 0x00000000, 4, UE},             // -150
  {"sExp2", 0x42FFFFFF, Expect::normal, 0, 0, 0},                     // below 128
  {"sExp2", 0x43000000, Expect::bits, 0x7F800000, 3, OE},             // 128
  {"sExp2", 0xC2FE0000, Expect::bits, 0x00000000, 4, UE, FLUSH},
  {"sExp2", 0xC2FC0000, Expect::bits, 0x00800000, 0, 0, FLUSH},
  {"sExp2", 0x43480000, Expect::bits, 0x7F800000, 0, OE, NOERR},      // 200: still the routine
  {"sExp2", 0xFF800000, Expect::bits, 0x00000000, 0, 0},
  {"sExp2", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sExp2", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sExp2", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},

  // Base-10 exponential, single precision (one kernel).
  {"sExp10", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
  {"sExp10", 0x3F800000, Expect::bits, 0x41200000, 0, 0},
  {"sExp10", 0x40000000, Expect::bits, 0x42C80000, 0, 0},
  {"sExp10", 0x421A209A, Expect::normal, 0, 0, 0},                    // the largest finite
  {"sExp10", 0x421A209B, Expect::bits, 0x7F800000, 3, OE},
  {"sExp10", 0xC217B818, Expect::normal, 0, 0, 0},                    // not flagged
  {"sExp10", 0xC217B819, Expect::subnormal, 0, 4, UE},
  {"sExp10", 0xC2349E35, Expect::bits, 0x00000001, 4, UE},            // -45.154499
  {"sExp10", 0xC2349E36, Expect::bits, 0x00000000, 4, 0},             // +0 stored as it is
  {"sExp10", 0xC2200000, Expect::bits, 0x00000000, 4, UE, FLUSH},     // -40
  {"sExp10", 0x42C80000, Expect::bits, 0x7F800000, 0, OE, NOERR},
  {"sExp10", 0xFF800000, Expect::bits, 0x00000000, 0, 0},
  {"sExp10", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sExp10", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sExp10", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},

  // Base-2 exponential, double precision (one kernel).
  {"dExp2", 0x0000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp2", 0x8000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp2", 0x0000000000000001, Expect::bits, 0x3FF0000000000000, 0, 0, 0, ALL, BOTH, UE},
  {"dExp2", 0x3FE0000000000000, Expect::bits, 0x3FF6A09E667F3BCD, 0, 0},      // 0.5
  {"dExp2", 0x408FF00000000000, Expect::bits, 0x7FD0000000000000, 0, 0},      // 1022
  {"dExp2", 0x408FF80000000000, Expect::bits, 0x7FE0000000000000, 0, 0},      // 1023
  {"dExp2", 0x408FFFF000000000, Expect::normal, 0, 0, 0},                     // 1023.9921875
  {"dExp2", 0x408FFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
  {"dExp2", 0x4090000000000000, Expect::bits, 0x7FF0000000000000, 3, OE},     // 1024
  {"dExp2", 0xC08FF00000000000, Expect::bits, 0x0010000000000000, 0, 0},      // -1022
  {"dExp2", 0xC08FF80000000000, Expect::bits, 0x0008000000000000, 4, 0},      // -1023: exact
  {"dExp2", 0xC090C80000000000, Expect::bits, 0x0000000000000001, 4, 0},      // -1074
  {"dExp2", 0xC090CA0000000000, Expect::bits, 0x0000000000000001, 4, UE},     // -1074.5
  {"dExp2", 0xC090CC0000000000, Expect::bits, 0x0000000000000000, 4, UE},     // -1075
  {"dExp2", 0xC08FF80000000000, Expect::bits, 0x0000000000000000, 4, UE, FLUSH},
  {"dExp2", 0x4091300000000000, Expect::bits, 0x7FF0000000000000, 0, OE, NOERR},  // 1100
  {"dExp2", 0xFFF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dExp2", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dExp2", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dExp2", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},

  // Base-10 exponential, double precision (one kernel).
  {"dExp10", 0x0000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp10", 0x3FF0000000000000, Expect::bits, 0x4024000000000000, 0, 0},
  {"dExp10", 0x4000000000000000, Expect::bits, 0x4059000000000000, 0, 0},
  {"dExp10", 0x4008000000000000, Expect::bits, 0x408F400000000000, 0, 0},
  {"dExp10", 0xBFF0000000000000, Expect::bits, 0x3FB999999999999A, 0, 0},
  {"dExp10", 0x40733B3333333333, Expect::normal, 0, 0, 0},                    // 307.7: the routine
  {"dExp10", 0x40734413509F79FE, Expect::normal, 0, 0, 0},                    // the largest finite
  {"dExp10", 0x40734413509F79FF, Expect::bits, 0x7FF0000000000000, 3, OE},
  {"dExp10", 0xC0733A7146F72A41, Expect::normal, 0, 0, 0},
  {"dExp10", 0xC073400000000000, Expect::subnormal, 0, 4, UE},                // -308
  {"dExp10", 0xC07439B746E36B52, Expect::bits, 0x0000000000000001, 4, UE},
  {"dExp10", 0xC07439B746E36B53, Expect::bits, 0x0000000000000000, 4, UE},
  {"dExp10", 0xC073400000000000, Expect::bits, 0x0000000000000000, 4, UE, FLUSH},
  {"dExp10", 0x4079000000000000, Expect::bits, 0x7FF0000000000000, 0, OE, NOERR},  // 400
  {"dExp10", 0xFFF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dExp10", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dExp10", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},

  // Exponential minus one, single precision.  The compatible unit-stride
  // kernel keeps the caller's flushing: under FLUSH a subnormal stays.
  {"sExpm1", 0x00000000, Expect::bits, 0x00000000, 0, 0},
  {"sExpm1", 0x80000000, Expect::bits, 0x80000000, 0, 0},
  {"sExpm1", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
  {"sExpm1", 0x80000001, Expect::bits, 0x80000001, 0, 0, 0, ALL, BOTH, UE},
  {"sExpm1", 0x00000001, Expect::bits, 0x00000000, 0, 0, FLUSH, ALL, AVX2},
  {"sExpm1", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH, ALL, AVX2},
  {"sExpm1", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
  {"sExpm1", 0x80000001, Expect::bits, 0x80000001, 0, 0, FLUSH, ALL, CMPT, UE, UNIT},
  {"sExpm1", 0x33000000, Expect::bits, 0x33000000, 0, 0},             // 2^-25
  {"sExpm1", 0x42AD496B, Expect::normal, 0, 0, 0},                    // the largest not flagged
  {"sExpm1", 0x42AD496C, Expect::normal, 0, 0, 0},
  {"sExpm1", 0x42B17217, Expect::normal, 0, 0, 0},                    // the largest finite
  {"sExpm1", 0x42B17218, Expect::bits, 0x7F800000, 3, OE},
  {"sExpm1", 0x42C80000, Expect::bits, 0x7F800000, 3, OE},            // 100
  {"sExpm1", 0x42C80000, Expect::bits, 0x7F800000, 0, OE, NOERR},
  {"sExpm1", 0xC2AE0000, Expect::bits, 0xBF800000, 0, 0},             // -87
  {"sExpm1", 0xFF800000, Expect::bits, 0xBF800000, 0, 0},
  {"sExpm1", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sExpm1", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sExpm1", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},

  // Exponential minus one, double precision.
  {"dExpm1", 0x0000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dExpm1", 0x8000000000000000, Expect::bits, 0x8000000000000000, 0, 0},
  {"dExpm1", 0x01A56E1FC2F8F359, Expect::bits, 0x01A56E1FC2F8F359, 0, 0, 0, ALL, BOTH, UE},  // 1e-300
  {"dExpm1", 0x8000000000000001, Expect::bits, 0x8000000000000000, 0, 0, FLUSH, ALL, AVX2},
  {"dExpm1", 0x0000000000000001, Expect::bits, 0x0000000000000000, 0, 0, FLUSH, ALL, AVX2},
  {"dExpm1", 0x8000000000000001, Expect::bits, 0x8000000000000000, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
  {"dExpm1", 0x8000000000000001, Expect::bits, 0x8000000000000001, 0, 0, FLUSH, ALL, CMPT, UE, UNIT},
  {"dExpm1", 0x40861DA04CBAFE43, Expect::normal, 0, 0, 0},            // the largest not flagged
  {"dExpm1", 0x40861DA04CBAFE44, Expect::normal, 0, 0, 0},
  {"dExpm1", 0x40862E42FEFA39EF, Expect::normal, 0, 0, 0},            // the largest finite
  {"dExpm1", 0x40862E42FEFA39F0, Expect::bits, 0x7FF0000000000000, 3, OE},
  {"dExpm1", 0x40862E42FEFA39F0, Expect::bits, 0x7FF0000000000000, 0, OE, NOERR},
  {"dExpm1", 0xC0861DA04CBAFE43, Expect::bits, 0xBFF0000000000000, 0, 0, 0, ALL, BOTH, UE},  // HA: 2^m L_j underflows
  {"dExpm1", 0xC0861DA04CBAFE44, Expect::bits, 0xBFF0000000000000, 0, 0},
  {"dExpm1", 0xC08F400000000000, Expect::bits, 0xBFF0000000000000, 0, 0},  // -1000
  {"dExpm1", 0xFFF0000000000000, Expect::bits, 0xBFF0000000000000, 0, 0},
  {"dExpm1", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dExpm1", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dExpm1", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},

  // Logarithm of one plus x, single precision.
  {"sLog1p", 0x00000000, Expect::bits, 0x00000000, 0, 0},
  {"sLog1p", 0x80000000, Expect::bits, 0x80000000, 0, 0},
  {"sLog1p", 0x00000001, Expect::bits, 0x00000001, 0, 0, 0, ALL, BOTH, UE},
  {"sLog1p", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH, ALL, AVX2},
  {"sLog1p", 0x80000001, Expect::bits, 0x80000000, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
  {"sLog1p", 0x80000001, Expect::bits, 0x80000001, 0, 0, FLUSH, ALL, CMPT, UE, UNIT},
  {"sLog1p", 0x33000000, Expect::bits, 0x33000000, 0, 0},             // 2^-25
  {"sLog1p", 0xBF7FFFFF, Expect::bits, 0xC1851592, 0, 0},             // ln 2^-24
  {"sLog1p", 0xBF800000, Expect::bits, 0xFF800000, 2, ZE},            // -1
  {"sLog1p", 0xBF800001, Expect::bits, 0xFFC00000, 1, IE},
  {"sLog1p", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLog1p", 0xBF800000, Expect::bits, 0xFF800000, 0, ZE, NOERR},
  {"sLog1p", 0x7F000000, Expect::bits, 0x42B00F34, 0, 0},             // 2^127
  {"sLog1p", 0x7F7FFFFF, Expect::bits, 0x42B17218, 0, 0},
  {"sLog1p", 0x7A800001, Expect::bits, 0x42A3952E, 0, 0},             // above 2^118
  {"sLog1p", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLog1p", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sLog1p", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},

  // Logarithm of one plus x, double precision.
  {"dLog1p", 0x0000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dLog1p", 0x8000000000000000, Expect::bits, 0x8000000000000000, 0, 0},
  {"dLog1p", 0x01A56E1FC2F8F359, Expect::bits, 0x01A56E1FC2F8F359, 0, 0, 0, ALL, BOTH, UE},  // 1e-300
  {"dLog1p", 0x81A56E1FC2F8F359, Expect::bits, 0x81A56E1FC2F8F359, 0, 0, 0, ALL, BOTH, UE},
  {"dLog1p", 0x8000000000000001, Expect::bits, 0x8000000000000000, 0, 0, FLUSH, ALL, AVX2},
  {"dLog1p", 0x8000000000000001, Expect::bits, 0x8000000000000000, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
  {"dLog1p", 0x8000000000000001, Expect::bits, 0x8000000000000001, 0, 0, FLUSH, ALL, CMPT, UE, UNIT},
  {"dLog1p", 0xBFEFFFFFFFFFFFFF, Expect::bits, 0xC0425E4F7B2737FA, 0, 0},  // ln 2^-53
  {"dLog1p", 0xBFF0000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLog1p", 0xBFF8000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLog1p", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLog1p", 0xBFF0000000000000, Expect::bits, 0xFFF0000000000000, 0, ZE, NOERR},
  {"dLog1p", 0x7F3FFFFFFFFFF000, Expect::normal, 0, 0, 0},            // the largest not flagged
  {"dLog1p", 0x7F423A516E82D9BA, Expect::normal, 0, 0, 0},            // 1e305
  {"dLog1p", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x40862E42FEFA39EF, 0, 0},
  {"dLog1p", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLog1p", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dLog1p", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},

  // Base-10 logarithm, single precision.
  {"sLog10", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
  {"sLog10", 0x40000000, Expect::bits, 0x3E9A209B, 0, 0},
  {"sLog10", 0x41200000, Expect::bits, 0x3F800000, 0, 0, 0, LA | HA},  // 10
  {"sLog10", 0x41200000, Expect::bits, 0x3F7FFFA7, 0, 0, 0, EP, AVX2},
  {"sLog10", 0x42C80000, Expect::bits, 0x40000000, 0, 0, 0, LA | HA},  // 100
  {"sLog10", 0x447A0000, Expect::bits, 0x40400000, 0, 0, 0, LA | HA},  // 1000
  {"sLog10", 0x3DCCCCCD, Expect::bits, 0xBF800000, 0, 0, 0, LA | HA},  // 0.1
  {"sLog10", 0x00800000, Expect::bits, 0xC217B818, 0, 0, 0, LA | HA},
  {"sLog10", 0x00800000, Expect::bits, 0xC217B819, 0, 0, 0, EP, AVX2},
  {"sLog10", 0x7F7FFFFF, Expect::bits, 0x421A209B, 0, 0},
  {"sLog10", 0x00000001, Expect::bits, 0xC23369F4, 0, 0},
  {"sLog10", 0x00000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLog10", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  {"sLog10", 0x80000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLog10", 0x00000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLog10", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLog10", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLog10", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLog10", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLog10", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sLog10", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sLog10", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},

  // Base-2 logarithm, single precision (powers of two: ExpLogExact).
  {"sLog2", 0x00800000, Expect::bits, 0xC2FC0000, 0, 0},
  {"sLog2", 0x7F7FFFFF, Expect::bits, 0x43000000, 0, 0},
  {"sLog2", 0x00000001, Expect::bits, 0xC3150000, 0, 0},
  {"sLog2", 0x00000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLog2", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  {"sLog2", 0x80000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLog2", 0x00000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLog2", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLog2", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLog2", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLog2", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLog2", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sLog2", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},

  // Base-10 logarithm, double precision.
  {"dLog10", 0x3FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dLog10", 0x4000000000000000, Expect::bits, 0x3FD34413509F79FF, 0, 0},
  {"dLog10", 0x0010000000000000, Expect::bits, 0xC0733A7146F72A42, 0, 0},
  {"dLog10", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x40734413509F79FF, 0, 0},
  {"dLog10", 0x7FE0000000000000, Expect::bits, 0x40733F424BCB5220, 0, 0, 0, HA},
  {"dLog10", 0x7FE0000000000000, Expect::bits, 0x40733F424BCB5221, 0, 0, 0, LA | EP, AVX2},
  {"dLog10", 0x3FF0000000000001, Expect::bits, 0x3C9BCB7B1526E50D, 0, 0},
  {"dLog10", 0x3FEFFFFFFFFFFFFF, Expect::bits, 0xBC8BCB7B1526E50F, 0, 0, 0, HA},
  {"dLog10", 0x3FEFFFFFFFFFFFFF, Expect::bits, 0xBC8BCB7B1526E50E, 0, 0, 0, LA | EP, AVX2},
  {"dLog10", 0x4024000000000000, Expect::bits, 0x3FF0000000000000, 0, 0, 0, HA},  // 10
  {"dLog10", 0x3FB999999999999A, Expect::bits, 0xBFF0000000000000, 0, 0, 0, HA},  // 0.1
  {"dLog10", 0x4480F0CF064DD592, Expect::bits, 0x4036000000000000, 0, 0, 0, HA},  // 1e22
  {"dLog10", 0x01A56E1FC2F8F359, Expect::bits, 0xC072C00000000000, 0, 0, 0, HA},  // 1e-300
  {"dLog10", 0x0000000000000001, Expect::bits, 0xC07434E6420F4374, 0, 0},
  {"dLog10", 0x0000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLog10", 0x0000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLog10", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLog10", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLog10", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLog10", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLog10", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLog10", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dLog10", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},

  // Base-2 logarithm, double precision (powers of two: ExpLogExact).
  {"dLog2", 0x0010000000000000, Expect::bits, 0xC08FF00000000000, 0, 0},
  {"dLog2", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x4090000000000000, 0, 0},
  {"dLog2", 0x0000000000000001, Expect::bits, 0xC090C80000000000, 0, 0},
  {"dLog2", 0x0000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLog2", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLog2", 0x8000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLog2", 0x0000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLog2", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLog2", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLog2", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLog2", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLog2", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dLog2", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},

  // Binary exponents.
  {"sLogb", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
  {"sLogb", 0xBF800000, Expect::bits, 0x00000000, 0, 0},
  {"sLogb", 0x3F400000, Expect::bits, 0xBF800000, 0, 0},              // 0.75
  {"sLogb", 0xC1000000, Expect::bits, 0x40400000, 0, 0},              // -8
  {"sLogb", 0x7F7FFFFF, Expect::bits, 0x42FE0000, 0, 0},
  {"sLogb", 0x00800000, Expect::bits, 0xC2FC0000, 0, 0},
  {"sLogb", 0x00000000, Expect::bits, 0xFF800000, 1, ZE},
  {"sLogb", 0x80000000, Expect::bits, 0xFF800000, 1, ZE},
  {"sLogb", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLogb", 0xFF800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLogb", 0xFFC00123, Expect::bits, 0x7FC00123, 0, 0},
  {"sLogb", 0xFF800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sLogb", 0x00000001, Expect::bits, 0xC3150000, 0, 0},
  {"sLogb", 0x007FFFFF, Expect::bits, 0xC2FE0000, 0, 0},
  {"sLogb", 0x80400000, Expect::bits, 0xC2FE0000, 0, 0},
  {"sLogb", 0x00000001, Expect::bits, 0xFF800000, 1, ZE, FLUSH},
  {"sLogb", 0x80400000, Expect::bits, 0xFF800000, 1, ZE, FLUSH},
  {"sLogb", 0x00000000, Expect::bits, 0xFF800000, 0, ZE, NOERR},
  {"dLogb", 0x3FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dLogb", 0x4000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dLogb", 0x3FE8000000000000, Expect::bits, 0xBFF0000000000000, 0, 0},  // 0.75
  {"dLogb", 0xC020000000000000, Expect::bits, 0x4008000000000000, 0, 0},  // -8
  {"dLogb", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x408FF80000000000, 0, 0},
  {"dLogb", 0x0010000000000000, Expect::bits, 0xC08FF00000000000, 0, 0},
  {"dLogb", 0x0000000000000001, Expect::bits, 0xC090C80000000000, 0, 0},
  {"dLogb", 0x0008000000000000, Expect::bits, 0xC08FF80000000000, 0, 0},  // 2^-1023
  {"dLogb", 0x8008000000000000, Expect::bits, 0xC08FF80000000000, 0, 0},
  {"dLogb", 0x0000000000000001, Expect::bits, 0xFFF0000000000000, 1, ZE, FLUSH},
  {"dLogb", 0x0008000000000000, Expect::bits, 0xFFF0000000000000, 1, ZE, FLUSH},
  {"dLogb", 0x0000000000000000, Expect::bits, 0xFFF0000000000000, 1, ZE},
  {"dLogb", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 1, ZE},
  {"dLogb", 0xFFF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLogb", 0xFFF8000000000123, Expect::bits, 0x7FF8000000000123, 0, 0},
  {"dLogb", 0xFFF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
};
// clang-format on

TEST(ExpLogSpecial, EveryCaseInEverySlotAndForm) { run_edge_cases(kCases); }

// log2 2^k = k exactly for every power of two, normal and subnormal (+0 for
// k = 0), in every slot and both forms, with no report.
template <typename T>
void powers_of_two(const char *name, int lowest, int highest) {
  // The position in this vector carries the exponent: a[i] is 2^(lowest + i). The loops below
  // derive the expected value from i alone and never look at the argument again, so nothing may be
  // skipped, sorted or inserted here without changing them as well.
  std::vector<T> a;
  // Both ends are included. T(1) selects the ldexp overload of the tested type, so each power is
  // made directly in that type and is exact as long as k stays in its range. For float, k = -126
  // gives 0x00800000, the smallest normal number, and k = -127 gives the subnormal 0x00400000.
  // Below -149 the value would round to zero and above 127 it would be infinite, and in neither
  // case would the expected logarithm be k.
  for (int k = lowest; k <= highest; ++k) a.push_back(std::ldexp(T(1), k));
  // The signed type matters beyond the kernel calls. It lets i be an int, so lowest + i is signed
  // arithmetic. With a size_t index, -149 + 0 would be converted to a huge unsigned number, and
  // both the expected value and the failure text would be wrong. The counts are small enough for
  // the cast: 277 powers for float and 2098 for double.
  const int n = (int)a.size();
  // Created before the first kernel call and read after the last one, so a single object spans all
  // six calls, three slots in two stride forms. Moving it below the loop would leave the final
  // check with nothing to observe, and creating it inside the loop would require the check to move
  // inside too.
  Reports reports;
  // The slot number chooses the kernel and also its printed name, so both have to use the same
  // order. In the models of explog_models.cpp, 0 is LA, 1 is HA and 2 is EP. Every slot gets the
  // same expectation, because an integer result leaves no room for a difference in accuracy
  // between them.
  for (int slot = 0; slot < 3; ++slot) {
    // The result vectors are new for each slot and start as zeros, so the output of one slot
    // cannot stand in for a missing store of the next. The strided buffer has twice the length
    // because results are two elements apart: with 277 arguments the last one goes to index 552 of
    // 554. The odd elements are gaps, which the comparisons below do not read.
    std::vector<T> r(a.size()), rs(2 * a.size());
    // The lookup returns something callable, which is used at once with the count, the input and
    // the output. The same input array serves this call and the strided one in all slots, so the
    // expected values rely on the kernels leaving it unchanged.
    unit_kernel<T>(name, slot)(n, a.data(), r.data());
    // The strides differ on purpose in effect: the input is dense and the output is spread out, so
    // a kernel that used one stride for both would be noticed. With float and an output stride of
    // 1, rs[2] would hold the logarithm of 2^-147 instead of that of 2^-148, and the check at i =
    // 1 would fail.
    strided_kernel<T>(name, slot)(n, a.data(), 1, rs.data(), 2);
    // Both stride forms are checked at the same i, so a fault common to them shows as two
    // neighbouring messages for one exponent, while a fault in one form shows only there.
    for (int i = 0; i < n; ++i) {
      // The conversion is exact for both types, since the largest magnitude, 1074, needs only 11
      // bits. The integer 0 converts to +0, never to -0. For float that is i = 149, where the
      // argument is 2^0 = 1. At the other end, i = 0 gives -149, the bits 0xC3150000, which the
      // case table above also lists for the smallest subnormal.
      const T want = T(lowest + i);
      // Bit patterns are compared instead of values because == treats -0 and +0 as equal and would
      // accept the wrong sign of zero for an argument of 1. An error of one unit in the last place
      // fails as well: no tolerance applies. EXPECT_EQ, unlike ASSERT_EQ, lets the loop go on, so
      // one run lists every exponent that fails. In the message the addition binds tighter than
      // <<, so the exponent is printed as one number, such as 2^-149.
      EXPECT_EQ(bits(r[i]), bits(want)) << name << " " << kSlotNames[slot] << " 2^" << lowest + i;
      // Result i is at element 2 * i, matching the output stride passed above; the factor, that
      // stride and the buffer length must be changed together. The word "strided" in the message
      // is what separates these failures from those of the unit form, since the name, slot and
      // exponent are the same.
      EXPECT_EQ(bits(rs[2 * i]), bits(want)) << name << " " << kSlotNames[slot] << " strided 2^" << lowest + i;
    }
  }
  // All arguments are positive, finite and nonzero, so neither the pole nor the domain status
  // applies, and the subnormal ones must be silent too. This depends on subnormals being read as
  // they are: under FLUSH, the case table expects -Inf and status 2 for the smallest one. The
  // function sets no such mode itself, so it has to run without flushing. The check comes after
  // the loop and therefore covers the calls of every slot and form together.
  EXPECT_TRUE(reports.list().empty());
}

// These results need no reference library: the logarithm is an integer that both types represent
// exactly, so there is one right bit pattern for each argument. The case table holds only a few
// powers of two for these functions, and the sweep fills in all the others, including the change
// from subnormal to normal arguments.
TEST(ExpLogExact, Log2OfPowersOfTwo) {
  // The limits are the smallest subnormal and the largest power of two of a float. The 23
  // exponents from -149 to -127 are subnormal arguments, and the other 254 are normal. The kernel
  // is named by a string, so the compiler cannot check it against the template argument; the two
  // have to be kept in agreement by hand.
  powers_of_two<float>("sLog2", -149, 127);
  // The same sweep over the whole range of a double: 52 subnormal powers, from -1074 to -1023, and
  // 2046 normal ones. The bounds belong to the type. With the float limits the test would still
  // pass but would no longer reach any subnormal double, and with these limits the float version
  // would meet zeros and infinities.
  powers_of_two<double>("dLog2", -1074, 1023);
}

}  // namespace
}  // namespace cvn::test
