// Special values, thresholds and statuses of the double-precision inverse
// trigonometric and hyperbolic kernels (the harness is edge_cases.h), among
// ordinary arguments 0.75 (2.5 for Acosh); and their symmetries bit for bit.
// Where a value is not exact, the accuracy tests hold the kernels to their
// bounds.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <string>
#include <vector>

#include "edge_cases.h"
#include "symmetry.h"

namespace cvn::test {
namespace {

// Turns a decimal literal into its bit pattern at compile time, so the table can mix readable
// values with raw hex words: D(1.0) is 0x3FF0000000000000. Expected results are kept as words
// because a floating comparison would take -0.0 for +0.0 and could never match a NaN.
constexpr uint64_t D(double x) { return std::bit_cast<uint64_t>(x); }

// Slot mask for rows whose exact bits hold in LA and HA but not in EP. atan(1) shows the pattern:
// one row demands kPi4 under LAHA, and a second one for EP asks only for a normal result.
constexpr unsigned LAHA = LA | HA;
// On its own this is the pattern of -0.0. Or-ed into a positive pattern it gives the negative
// value, as kInf | kSign = 0xFFF0000000000000; the or sets the bit and does not toggle it, so it
// cannot turn a negative pattern positive.
constexpr uint64_t kSign = 0x8000000000000000;
// Exponent field all ones and fraction zero. The rows use it as an argument and also as the
// expected result of an overflow (status 3) or of a pole such as atanh(1) (status 2).
constexpr uint64_t kInf = 0x7FF0000000000000;
// Two NaNs with the same payload, 0x12345, and opposite signs. The first has the quiet bit, bit
// 51, set; the second has it clear and so signals. A nonzero payload lets a row tell a propagated
// argument from a newly made NaN.
constexpr uint64_t kQNaN = 0x7FF8000000012345, kSNaN = 0xFFF0000000012345;
// kSNaN with bit 51 set and nothing else changed: 0xFFF0000000012345 | 0x0008000000000000. Rows
// expecting it require the sign and payload of the argument to survive the quieting, together with
// the IE flag.
constexpr uint64_t kQuietedSNaN = 0xFFF8000000012345;
// The least subnormal, 2^-1074. It separates the two treatments of subnormals: in the sinh rows it
// comes back unchanged by default and as a zero of the same sign under FLUSH, where the argument
// counts as zero.
constexpr uint64_t kTiny = 0x0000000000000001;
// The NaN that x86 arithmetic itself produces for an invalid operation: sign and quiet bit set,
// payload zero. Domain errors expect this pattern, which differs from kQuietedSNaN only in the
// payload, so returning a changed argument instead would fail the row.
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000;
// The largest double whose hyperbolic sine and cosine are finite, the values
// there, and the overflow threshold just above.
constexpr double kBelowOverflow = 710.4758600739439, kOverflow = 710.475860073944;
// Serves both sinh and cosh, since at 710.47 the two differ by e^-x, far less than half an ulp of
// the result. It lies below DBL_MAX because neighbouring arguments here are 2^-43 apart, about
// 1.1e-13, and a step in x changes the result by that same relative amount; the next argument
// already overflows.
constexpr double kLargestSinh = 1.7976931348621744e+308;
// pi/2 and pi/4 rounded to double. Halving changes only the exponent, so both share the fraction
// 921FB54442D18 and differ as 0x3FF and 0x3FE; the acos(-1) row has the same fraction under 0x400
// for pi.
constexpr uint64_t kPi2 = 0x3FF921FB54442D18, kPi4 = 0x3FE921FB54442D18;

// Builds the whole table in three steps: literal rows, then a split of the rows whose reported
// name depends on build and form, then a default for the ordinary arguments. A row reads function,
// argument bits, kind of check, expected bits, status and flags, optionally followed by mode,
// slots, builds, a second set of flags and forms. One argument may have several rows when slots,
// builds or modes expect different results, so a new row must not overlap another's masks with a
// conflicting value.
std::vector<Case> cases() {
  // clang-format off
  std::vector<Case> out = {
    // atan: nothing reported; +-Inf and |x| >= 2^54 give +-pi/2 rounded; x
    // itself below 2^-53 except in EP, whose constant term is below 1.
    {"dAtan", 0, Expect::bits, 0, 0, 0},
    {"dAtan", kSign, Expect::bits, kSign, 0, 0},
    {"dAtan", kInf, Expect::bits, kPi2, 0, 0},
    {"dAtan", kInf | kSign, Expect::bits, kPi2 | kSign, 0, 0},
    {"dAtan", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAtan", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAtan", D(1.0), Expect::bits, kPi4, 0, 0, 0, LAHA},
    {"dAtan", D(-1.0), Expect::bits, kPi4 | kSign, 0, 0, 0, LAHA},
    {"dAtan", D(1.0), Expect::normal, 0, 0, 0, 0, EP, AVX2},
    {"dAtan", D(0.5), Expect::bits, 0x3FDDAC670561BB4F, 0, 0, 0, LAHA},  // the tables' values
    {"dAtan", D(2.0), Expect::bits, 0x3FF1B6E192EBBE44, 0, 0, 0, LA, AVX2},
    {"dAtan", D(1.5), Expect::bits, 0x3FEF730BD281F69B, 0, 0, 0, HA},
    // (The vector paths square -1/|x|, which underflows for huge arguments.)
    {"dAtan", 0x4350000000000000, Expect::bits, kPi2, 0, 0, 0, ALL, BOTH, UE},  // 2^54
    {"dAtan", D(-1e300), Expect::bits, kPi2 | kSign, 0, 0, 0, ALL, BOTH, UE},
    {"dAtan", D(DBL_MAX), Expect::bits, kPi2, 0, 0, 0, ALL, BOTH, UE},
    {"dAtan", 0x7E00000000000000, Expect::bits, kPi2, 0, 0, 0, ALL, BOTH, UE},  // 2^993: rare in HA
    {"dAtan", 0x7DFFFFFFFFFFFFFF, Expect::bits, kPi2, 0, 0, 0, ALL, BOTH, UE},  // the HA vector path
    {"dAtan", D(1e-300), Expect::bits, D(1e-300), 0, 0, 0, LAHA, BOTH, UE},
    {"dAtan", D(-1e-300), Expect::bits, D(-1e-300), 0, 0, 0, LAHA, BOTH, UE},
    {"dAtan", D(1e-300), Expect::bits, 0x01A56E1FC21BB8F1, 0, 0, 0, EP, AVX2, UE},  // x e0
    {"dAtan", 0x0030000000000000, Expect::bits, 0x0030000000000000, 0, 0, 0, LAHA, BOTH, UE},  // 2^-1020
    {"dAtan", 0x002FFFFFFFFFFFFF, Expect::bits, 0x002FFFFFFFFFFFFF, 0, 0, 0, LAHA, BOTH, UE},
    {"dAtan", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
    {"dAtan", kTiny | kSign, Expect::bits, kTiny | kSign, 0, 0, 0, ALL, BOTH, UE},
    {"dAtan", kTiny, Expect::bits, 0, 0, 0, FLUSH},
    {"dAtan", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH},
    {"dAtan", D(0.4375), Expect::normal, 0, 0, 0},        // the HA breakpoints, by high word
    {"dAtan", 0x3FDC000100000000, Expect::normal, 0, 0, 0},
    {"dAtan", D(2.4375), Expect::normal, 0, 0, 0},
    {"dAtan", 0x4003800100000000, Expect::normal, 0, 0, 0},
    {"dAtan", D(7.875), Expect::normal, 0, 0, 0},         // LA's -1/|x| from here
    {"dAtan", 0x401F7FFFFFFFFFFF, Expect::normal, 0, 0, 0},

    // sinh and cosh: an overflow reported from 710.475860073944 on; the
    // rare-case routine from 707.7001953125 (LA, EP) or 669.775390625 (HA,
    // and the compatible build) on, status 0 below the overflow.
    {"dSinh", 0, Expect::bits, 0, 0, 0},
    {"dSinh", kSign, Expect::bits, kSign, 0, 0},
    {"dSinh", kInf, Expect::bits, kInf, 0, 0},
    {"dSinh", kInf | kSign, Expect::bits, kInf | kSign, 0, 0},
    {"dSinh", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dSinh", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dSinh", D(kBelowOverflow), Expect::bits, D(kLargestSinh), 0, 0},
    {"dSinh", D(-kBelowOverflow), Expect::bits, D(-kLargestSinh), 0, 0},
    {"dSinh", D(kOverflow), Expect::bits, kInf, 3, OE},
    {"dSinh", D(-kOverflow), Expect::bits, kInf | kSign, 3, OE},
    {"dSinh", D(DBL_MAX), Expect::bits, kInf, 3, OE},
    {"dSinh", D(kOverflow), Expect::bits, kInf, 0, OE, NOERR},
    {"dSinh", 0x40861D9A00000000, Expect::normal, 0, 0, 0},  // 707.7001953125
    {"dSinh", 0x40861D99FFFFFFFF, Expect::normal, 0, 0, 0},
    {"dSinh", 0x4084EE3400000000, Expect::normal, 0, 0, 0},  // 669.775390625
    {"dSinh", 0x4084EE33FFFFFFFF, Expect::normal, 0, 0, 0},
    {"dSinh", D(1e-300), Expect::bits, D(1e-300), 0, 0, 0, ALL, BOTH, UE},
    {"dSinh", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
    {"dSinh", kTiny | kSign, Expect::bits, kTiny | kSign, 0, 0, 0, ALL, BOTH, UE},
    {"dSinh", kTiny, Expect::bits, 0, 0, 0, FLUSH},
    {"dSinh", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH},
    {"dCosh", 0, Expect::bits, D(1.0), 0, 0},
    {"dCosh", kSign, Expect::bits, D(1.0), 0, 0},
    {"dCosh", kInf, Expect::bits, kInf, 0, 0},
    {"dCosh", kInf | kSign, Expect::bits, kInf, 0, 0},
    {"dCosh", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dCosh", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dCosh", D(kBelowOverflow), Expect::bits, D(kLargestSinh), 0, 0},
    {"dCosh", D(-kBelowOverflow), Expect::bits, D(kLargestSinh), 0, 0},
    {"dCosh", D(kOverflow), Expect::bits, kInf, 3, OE},
    {"dCosh", D(-kOverflow), Expect::bits, kInf, 3, OE},
    {"dCosh", D(-DBL_MAX), Expect::bits, kInf, 3, OE},
    {"dCosh", D(kOverflow), Expect::bits, kInf, 0, OE, NOERR},
    {"dCosh", D(708.0), Expect::bits, D(1.5116915721380276e+307), 0, 0},
    {"dCosh", 0x40861D9A00000000, Expect::normal, 0, 0, 0},
    {"dCosh", 0x40861D99FFFFFFFF, Expect::normal, 0, 0, 0},
    {"dCosh", 0x4084EE3400000000, Expect::normal, 0, 0, 0},
    {"dCosh", D(1e-300), Expect::bits, D(1.0), 0, 0, 0, ALL, BOTH, UE},
    {"dCosh", kTiny, Expect::bits, D(1.0), 0, 0, 0, ALL, BOTH, UE},
    {"dCosh", kTiny, Expect::bits, D(1.0), 0, 0, FLUSH},

    // tanh: nothing reported; +-1 from 20 on (the rare-case routine from
    // 1.125 2^1023 on), x itself below 2^-27.
    {"dTanh", 0, Expect::bits, 0, 0, 0},
    {"dTanh", kSign, Expect::bits, kSign, 0, 0},
    {"dTanh", kInf, Expect::bits, D(1.0), 0, 0},
    {"dTanh", kInf | kSign, Expect::bits, D(-1.0), 0, 0},
    {"dTanh", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dTanh", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dTanh", D(DBL_MAX), Expect::bits, D(1.0), 0, 0},
    {"dTanh", 0x7FE0000000000000, Expect::bits, D(1.0), 0, 0},  // 2^1023: the constant row
    {"dTanh", D(-20.0), Expect::bits, D(-1.0), 0, 0},
    {"dTanh", 0x4033FFFFFFFFFFFF, Expect::normal, 0, 0, 0},     // below 20
    {"dTanh", D(0.125), Expect::normal, 0, 0, 0},
    {"dTanh", 0x3FBFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
    {"dTanh", 0x3E40000000000000, Expect::bits, 0x3E40000000000000, 0, 0},  // 2^-27
    {"dTanh", 0x3E50000000000000, Expect::bits, 0x3E4FFFFFFFFFFFFF, 0, 0},  // 2^-26
    {"dTanh", D(-1e-300), Expect::bits, D(-1e-300), 0, 0, 0, ALL, BOTH, UE},
    {"dTanh", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
    {"dTanh", kTiny, Expect::bits, 0, 0, 0, FLUSH},
    {"dTanh", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH},

    // asin: odd; |x| > 1 and +-Inf the default NaN, status 1; a NaN is not
    // flagged.  acos: NaNs flagged (status 0), the domain as asin's.
    {"dAsin", 0, Expect::bits, 0, 0, 0},
    {"dAsin", kSign, Expect::bits, kSign, 0, 0},
    {"dAsin", D(1.0), Expect::bits, kPi2, 0, 0},
    {"dAsin", D(-1.0), Expect::bits, kPi2 | kSign, 0, 0},
    {"dAsin", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAsin", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAsin", kInf, Expect::bits, kDefaultNaN, 1, IE},
    {"dAsin", kInf | kSign, Expect::bits, kDefaultNaN, 1, IE},
    {"dAsin", 0x3FF0000000000001, Expect::bits, kDefaultNaN, 1, IE},
    {"dAsin", 0xBFF0000000000001, Expect::bits, kDefaultNaN, 1, IE},
    {"dAsin", D(0.5), Expect::normal, 0, 0, 0},                 // the large region
    {"dAsin", 0x3FDFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},     // the small one
    {"dAsin", D(1e-20), Expect::bits, D(1e-20), 0, 0},
    {"dAsin", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
    {"dAsin", kTiny, Expect::bits, 0, 0, 0, FLUSH},
    {"dAsin", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH},
    {"dAcos", 0, Expect::bits, kPi2, 0, 0},
    {"dAcos", kSign, Expect::bits, kPi2, 0, 0},
    {"dAcos", D(1.0), Expect::bits, 0, 0, 0},
    {"dAcos", D(-1.0), Expect::bits, 0x400921FB54442D18, 0, 0},
    {"dAcos", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAcos", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAcos", kInf, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcos", kInf | kSign, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcos", 0x3FF0000000000001, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcos", 0xBFF0000000000001, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcos", D(0.5), Expect::normal, 0, 0, 0},
    {"dAcos", D(-0.5), Expect::normal, 0, 0, 0},
    {"dAcos", 0x3FDFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
    {"dAcos", 0xBFDFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},

    // atanpi: nothing reported; +-Inf and huge arguments give +-1/2, +-1
    // gives +-1/4 in HA; tiny ones |x|/pi, rounded once into the subnormal
    // range (the least subnormal to +0).  The vector paths square -1/|x|,
    // which underflows for huge arguments; HA's takes |x| up to 2^1021, the
    // compatible build's up to 2^993.
    {"dAtanpi", 0, Expect::bits, 0, 0, 0},
    {"dAtanpi", kSign, Expect::bits, kSign, 0, 0},
    {"dAtanpi", kInf, Expect::bits, D(0.5), 0, 0},
    {"dAtanpi", kInf | kSign, Expect::bits, D(-0.5), 0, 0},
    {"dAtanpi", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAtanpi", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAtanpi", D(1.0), Expect::bits, D(0.25), 0, 0, 0, HA},
    {"dAtanpi", D(-1.0), Expect::bits, D(-0.25), 0, 0, 0, HA},
    {"dAtanpi", D(0.4375), Expect::normal, 0, 0, 0},  // the HA breakpoints, by high word
    {"dAtanpi", 0x3FDC000100000000, Expect::normal, 0, 0, 0},
    {"dAtanpi", D(2.4375), Expect::normal, 0, 0, 0},
    {"dAtanpi", 0x4003800100000000, Expect::normal, 0, 0, 0},
    {"dAtanpi", 0x4350000000000000, Expect::bits, D(0.5), 0, 0},  // 2^54
    {"dAtanpi", 0xC350000000000000, Expect::bits, D(-0.5), 0, 0},
    {"dAtanpi", D(DBL_MAX), Expect::bits, D(0.5), 0, 0},
    {"dAtanpi", 0x7DFFFFFFFFFFFFFF, Expect::bits, D(0.5), 0, UE},  // below 2^993
    {"dAtanpi", 0x7E00000000000000, Expect::bits, D(0.5), 0, 0, 0, LA | EP, AVX2},
    {"dAtanpi", 0x7E00000000000000, Expect::bits, D(0.5), 0, UE, 0, HA, AVX2},
    {"dAtanpi", 0x7E00000000000000, Expect::bits, D(0.5), 0, 0, 0, ALL, CMPT},
    {"dAtanpi", 0xFFBFFFFFFFFFFFFF, Expect::bits, D(-0.5), 0, UE, 0, HA, AVX2},  // below 2^1021
    {"dAtanpi", 0xFFC0000000000000, Expect::bits, D(-0.5), 0, 0},
    {"dAtanpi", D(1e-300), Expect::bits, D(3.183098861837907e-301), 0, 0, 0, HA},
    {"dAtanpi", 0x0030000000000000, Expect::normal, 0, 0, 0, 0, ALL, BOTH, UE},  // 2^-1020
    {"dAtanpi", 0x002FFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
    {"dAtanpi", 0x0010000000000000, Expect::subnormal, 0, 0, UE},  // 2^-1022
    {"dAtanpi", kTiny, Expect::bits, 0, 0, UE},
    {"dAtanpi", kTiny | kSign, Expect::bits, kSign, 0, UE},
    {"dAtanpi", kTiny, Expect::bits, 0, 0, 0, FLUSH},
    {"dAtanpi", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH},
    {"dAtanpi", 0x8010000000000000, Expect::bits, kSign, 0, UE, FLUSH},

    // asinpi and acospi: +-1 settled without a report (+-1/2; 0 and 1),
    // |x| > 1 and +-Inf the default NaN with status 1; 0.5 in the big
    // region, the double below it in the small one; tiny arguments.
    {"dAsinpi", 0, Expect::bits, 0, 0, 0},
    {"dAsinpi", kSign, Expect::bits, kSign, 0, 0},
    {"dAsinpi", D(1.0), Expect::bits, D(0.5), 0, 0},
    {"dAsinpi", D(-1.0), Expect::bits, D(-0.5), 0, 0},
    {"dAsinpi", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAsinpi", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAsinpi", kInf, Expect::bits, kDefaultNaN, 1, IE},
    {"dAsinpi", kInf | kSign, Expect::bits, kDefaultNaN, 1, IE},
    {"dAsinpi", 0x3FF0000000000001, Expect::bits, kDefaultNaN, 1, IE},
    {"dAsinpi", D(-2.0), Expect::bits, kDefaultNaN, 1, IE},
    {"dAsinpi", D(0.5), Expect::normal, 0, 0, 0},
    {"dAsinpi", 0x3FDFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
    {"dAsinpi", D(1e-300), Expect::normal, 0, 0, 0, 0, ALL, BOTH, UE},  // x^2 underflows
    {"dAsinpi", kTiny, Expect::bits, 0, 0, 0, 0, ALL, BOTH, UE},  // below half the least subnormal
    {"dAsinpi", kTiny | kSign, Expect::bits, kSign, 0, 0, 0, ALL, BOTH, UE},
    {"dAsinpi", 0x000FFFFFFFFFFFFF, Expect::subnormal, 0, 0, 0, 0, ALL, BOTH, UE},
    {"dAsinpi", 0x800FFFFFFFFFFFFF, Expect::bits, kSign, 0, 0, FLUSH},
    {"dAcospi", 0, Expect::bits, D(0.5), 0, 0},
    {"dAcospi", kSign, Expect::bits, D(0.5), 0, 0},
    {"dAcospi", D(1.0), Expect::bits, 0, 0, 0},
    {"dAcospi", D(-1.0), Expect::bits, D(1.0), 0, 0},
    {"dAcospi", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAcospi", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAcospi", kInf, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcospi", kInf | kSign, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcospi", 0x3FF0000000000001, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcospi", D(-1.5), Expect::bits, kDefaultNaN, 1, IE},
    {"dAcospi", D(0.5), Expect::normal, 0, 0, 0},
    {"dAcospi", D(-0.5), Expect::normal, 0, 0, 0},
    {"dAcospi", 0x3FDFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
    {"dAcospi", 0xBFDFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
    {"dAcospi", 0x3FEFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},   // about 4.7e-9
    {"dAcospi", D(0x1p-61), Expect::bits, D(0.5), 0, 0, 0, ALL, BOTH, UE},
    {"dAcospi", kTiny | kSign, Expect::bits, D(0.5), 0, 0, 0, ALL, BOTH, UE},
    {"dAcospi", kTiny, Expect::bits, D(0.5), 0, 0, FLUSH},
    {"dAcos", kTiny, Expect::bits, kPi2, 0, 0, 0, ALL, BOTH, UE},
    {"dAcos", kTiny | kSign, Expect::bits, kPi2, 0, 0, FLUSH},

    // asinh: odd; nothing reported.  The compatible build's unit-stride
    // kernel keeps the caller's flushing (the mode does not reach it).
    {"dAsinh", 0, Expect::bits, 0, 0, 0},
    {"dAsinh", kSign, Expect::bits, kSign, 0, 0},
    {"dAsinh", kInf, Expect::bits, kInf, 0, 0},
    {"dAsinh", kInf | kSign, Expect::bits, kInf | kSign, 0, 0},
    {"dAsinh", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAsinh", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAsinh", D(1e-20), Expect::bits, D(1e-20), 0, 0},
    {"dAsinh", D(-1e-300), Expect::bits, D(-1e-300), 0, 0, 0, ALL, BOTH, UE},
    {"dAsinh", 0x3F60000000000000, Expect::bits, D(0.0019531237582386988), 0, 0},  // 2^-9: the series
    {"dAsinh", 0x3F60000000000001, Expect::bits, D(0.0019531237582386992), 0, 0},  // the square root
    {"dAsinh", D(0x1p30), Expect::bits, D(21.487562597358306), 0, 0},
    {"dAsinh", 0x41CFFFFFFFFFFFFF, Expect::bits, D(21.487562597358306), 0, 0},
    {"dAsinh", D(DBL_MAX), Expect::bits, 0x408633CE8FB9F87E, 0, 0, 0, HA},
    {"dAsinh", D(-DBL_MAX), Expect::bits, 0xC08633CE8FB9F87D, 0, 0, 0, LA | EP, AVX2},
    {"dAsinh", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
    {"dAsinh", kTiny, Expect::bits, 0, 0, 0, FLUSH, ALL, AVX2},
    {"dAsinh", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
    {"dAsinh", kTiny | kSign, Expect::bits, kTiny | kSign, 0, 0, FLUSH, ALL, CMPT, UE, UNIT},

    // acosh: x < 1 (zeros, -Inf) the default NaN with status 1; 1 gives +0,
    // +Inf itself, a NaN quieted.
    {"dAcosh", D(1.0), Expect::bits, 0, 0, 0},
    {"dAcosh", kInf, Expect::bits, kInf, 0, 0},
    {"dAcosh", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAcosh", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAcosh", 0, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcosh", kSign, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcosh", D(0.5), Expect::bits, kDefaultNaN, 1, IE},
    {"dAcosh", D(-1.0), Expect::bits, kDefaultNaN, 1, IE},
    {"dAcosh", kInf | kSign, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcosh", 0x3FEFFFFFFFFFFFFF, Expect::bits, kDefaultNaN, 1, IE},
    {"dAcosh", 0x3FF0000000000001, Expect::normal, 0, 0, 0},   // 2.1073424255447014e-08
    {"dAcosh", D(0x1p30), Expect::bits, D(21.487562597358306), 0, 0},
    {"dAcosh", 0x41CFFFFFFFFFFFFF, Expect::normal, 0, 0, 0},
    {"dAcosh", D(DBL_MAX), Expect::bits, 0x408633CE8FB9F87E, 0, 0, 0, HA},
    {"dAcosh", D(DBL_MAX), Expect::bits, 0x408633CE8FB9F87D, 0, 0, 0, LA | EP, AVX2},

    // atanh: +-1 give +-Inf (status 2), |x| > 1 and +-Inf the default NaN
    // (status 1); x itself below 2^-970.
    {"dAtanh", 0, Expect::bits, 0, 0, 0},
    {"dAtanh", kSign, Expect::bits, kSign, 0, 0},
    {"dAtanh", D(1.0), Expect::bits, kInf, 2, ZE},
    {"dAtanh", D(-1.0), Expect::bits, kInf | kSign, 2, ZE},
    {"dAtanh", 0x3FF0000000000001, Expect::bits, kDefaultNaN, 1, IE},
    {"dAtanh", D(-2.0), Expect::bits, kDefaultNaN, 1, IE},
    {"dAtanh", kInf, Expect::bits, kDefaultNaN, 1, IE},
    {"dAtanh", kInf | kSign, Expect::bits, kDefaultNaN, 1, IE},
    {"dAtanh", kQNaN, Expect::bits, kQNaN, 0, 0},
    {"dAtanh", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
    {"dAtanh", D(0.9999999999999999), Expect::bits, D(18.714973875118524), 0, 0, 0, HA},
    {"dAtanh", D(-0.9999999999999999), Expect::normal, 0, 0, 0},
    {"dAtanh", 0x0350000000000000, Expect::normal, 0, 0, 0, 0, ALL, BOTH, UE},  // 2^-970
    {"dAtanh", 0x034FFFFFFFFFFFFF, Expect::bits, 0x034FFFFFFFFFFFFF, 0, 0, 0, ALL, BOTH, UE},
    {"dAtanh", D(-1e-300), Expect::bits, D(-1e-300), 0, 0, 0, ALL, BOTH, UE},
    {"dAtanh", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
    {"dAtanh", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH, ALL, AVX2},
    {"dAtanh", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH, ALL, CMPT, 0, STRIDED},
    {"dAtanh", kTiny | kSign, Expect::bits, kTiny | kSign, 0, 0, FLUSH, ALL, CMPT, UE, UNIT},
  };
  // clang-format on
  // The compatible build's strided Acosh and Atanh report under names of
  // their own.
  std::vector<Case> split;
  // The results go to a second vector because inserting into the one being walked could reallocate
  // it and leave c dangling. Rows keep their relative order, and the copies of a split row stay
  // next to each other.
  for (const Case &c : out) {
    const std::string f = c.function;
    // A row passes through unchanged if it does not cover the compatible build, if it expects
    // status 0 and so has no report whose name could matter, or if it is for another function.
    // Thus acosh(1), status 0, stays one row, while atanh(1), status 2, goes on to the split.
    if (!(c.builds & CMPT) || !c.status || (f != "dAcosh" && f != "dAtanh")) {
      split.push_back(c);
      continue;
    }
    // All three start as full copies, so argument, expected bits, status, flags, mode and slots
    // remain those of the original row. Only builds, forms and the reported name are changed
    // below.
    Case avx2 = c, unit = c, strided = c;
    // Keeps the AVX2 bit alone, giving zero for a row that was limited to CMPT. The forms are left
    // as they were, since in this build one name serves both.
    avx2.builds = c.builds & AVX2;
    // Together these two rows replace the CMPT part of the original, which the mask above removed
    // from the first copy. The compatible build is therefore neither dropped nor tested twice
    // under different names.
    unit.builds = strided.builds = CMPT;
    // The form is assigned and not intersected with the row's own, so a reporting Acosh or Atanh
    // row must not be limited to one form: it would come out covering both. The Atanh rows in the
    // table that do name a form have status 0 and never get here.
    unit.forms = UNIT;
    strided.forms = STRIDED;
    // Only the name expected in the report changes. The function field still says dAcosh or
    // dAtanh, which the default for ordinary arguments below relies on to recognise Acosh.
    strided.name = f == "dAcosh" ? "vdAcoshI" : "vdAtanhI";
    // Without this test a row for CMPT alone would leave behind a copy whose build mask is empty.
    if (avx2.builds) split.push_back(avx2);
    // Needs no condition, as a row reaching this point is known to cover CMPT. A row for both
    // builds therefore becomes three and a row for CMPT alone becomes two.
    split.insert(split.end(), {unit, strided});
  }
  out = split;
  // Zero stands for "not set", so a row cannot ask for +0.0 as its ordinary argument. 0.75 lies
  // inside the domain of every other function here, including asin and atanh with their limit at
  // 1, but acosh is undefined below 1 and would report status 1 for the neighbours too, hence 2.5.
  for (Case &c : out)
    if (!c.ordinary) c.ordinary = D(std::string(c.function) == "dAcosh" ? 2.5 : 0.75);
  return out;
}

TEST(InverseTrigDoubleEdgeCases, ValuesStatusesAndFlags) {
  // The harness call takes a pointer range, so the table needs a named owner that outlives the
  // call.
  const std::vector<Case> all = cases();
  run_edge_cases(all.data(), all.data() + all.size());
}

// An odd function must give f(-x) with just the sign bit changed, an even one identical bits.
// acos, acospi and acosh are absent because they are neither: acos(-x) is pi - acos(x), and acosh
// has no values at negative arguments.
TEST(InverseTrigDoubleEdgeCases, SymmetriesBitForBit) {
  // Each entry gives the function, the largest magnitude to try and whether the function is even,
  // which is true for cosh alone. 720 lies past the overflow threshold of 710.48, so overflowed
  // results are compared as well; 1.0 is the end of the domain for asin, asinpi and atanh.
  const Symmetric functions[] = {
      {"dAtan", 1e308, false}, {"dSinh", 720.0, false}, {"dCosh", 720.0, true},
      {"dTanh", 1e308, false}, {"dAsin", 1.0, false}, {"dAsinpi", 1.0, false},
      {"dAtanpi", 1e308, false},
      {"dAsinh", 1e308, false}, {"dAtanh", 1.0, false},
  };
  // The magnitudes start at the least subnormal. The listed points are mostly places where a
  // kernel changes method, such as 0.4375 and 2.4375 for HA's atan, 2^-9 for asinh's series and
  // 707.7001953125 for sinh's rare-case routine; a sign handled differently on one side of such a
  // seam would show up there. When a kernel's breakpoint moves, its new value belongs in this
  // list.
  check_symmetries<double>(functions, 0x1p-1074,
                           {0.0, 0.4375, 0.6875, 1.1875, 2.4375, 7.875, 0x1p-1020, 0x1p54, 0x1p993,
                            0.0649, 0.065, 0.125, 0.5, 1.0, 0x1p-9, 0x1p30, 16.0, 18.0, 20.0, 669.775390625, 707.7001953125, 708.0, 710.4758600739439});
}

// Sinh's LA and EP kernels are two kernels of one arithmetic: the same bits
// for every argument, unit-stride and strided.
TEST(InverseTrigDoubleEdgeCases, SinhLAAndEPAgreeBitForBit) {
  // The range stops just short of the overflow threshold, 710.475860073944, so the samples have
  // finite results and no overflow is reported during the bulk comparison.
  std::vector<double> args = sample({-710.47, 710.47}, Elem::f64, 4000, 3);
  // Values that random samples would hardly hit: both zeros, a tiny argument, the starts of the
  // rare-case routine (669.775390625 and 707.7001953125), the last argument with a finite result,
  // the infinities and a NaN.
  const double points[] = {0.0,       -0.0,      1e-300, 0.0649, 669.775390625, 707.7001953125,
                           710.4758600739439, INFINITY, -INFINITY, NAN};
  args.insert(args.end(), std::begin(points), std::end(points));
  // Taken after the fixed points have been appended, so that the buffers and the kernel calls
  // cover them as well.
  const int n = (int)args.size();
  // The strided results are written with step 2, the last one at index 2(n - 1), so 2n elements
  // are enough. The odd elements are gaps that this test does not look at.
  std::vector<double> la(n), ep(n), las(2 * n), eps(2 * n);
  // Slot 0 is LA and slot 2 is EP; HA, slot 1, is left out because its arithmetic is not claimed
  // to match.
  unit_kernel<double>("dSinh", 0)(n, args.data(), la.data());
  unit_kernel<double>("dSinh", 2)(n, args.data(), ep.data());
  // The input is dense (step 1) and only the output is spread out (step 2), so both forms read the
  // same arguments in the same order and index i means the same argument in all four result
  // buffers.
  strided_kernel<double>("dSinh", 0)(n, args.data(), 1, las.data(), 2);
  strided_kernel<double>("dSinh", 2)(n, args.data(), 1, eps.data(), 2);
  // LA is compared with EP within each form; unit-stride and strided results are not compared with
  // each other.
  for (int i = 0; i < n; ++i) {
    // Comparing bits lets the NaN argument pass when both results are the same NaN, and it tells
    // -0.0 from +0.0. ASSERT ends the test at the first difference and prints the argument, which
    // avoids thousands of messages if the kernels diverge.
    ASSERT_EQ(bits(la[i]), bits(ep[i])) << args[i];
    ASSERT_EQ(bits(las[2 * i]), bits(eps[2 * i])) << args[i];
  }
}

}  // namespace
}  // namespace cvn::test
