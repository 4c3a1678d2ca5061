// Special values, exact points, thresholds and quoted values of the
// double-precision trigonometric kernels, with their statuses and flags (the
// harness is edge_cases.h): each case runs alone, in a full pass and in
// the tail, through both stride forms.  Where a value is not exact, the
// accuracy tests hold the kernels to their bounds.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// The code checks the trigonometric kernels bit for bit: a table row names a kernel, gives the
// argument's bits and the expected result, status and flags, and may narrow the row to one mode,
// accuracy or build. Two tests hand the tables whole to run_edge_cases, the second leaving early
// in the AVX2 build. D turns a readable literal into bits, so that -0 differs from +0 and a NaN
// can match itself, which comparing doubles would not give. D(x) + 1 is the next double away from
// zero, while D(x + 1) adds first and may round the 1 away.
constexpr uint64_t D(double x) { return std::bit_cast<uint64_t>(x); }

// Both are quiet NaNs, bit 51 being set, so the rows expect them back without IE. The second
// carries a sign and the payload 0x123, which tells a NaN passed through from one made afresh:
// without the payload it would equal kDefaultNaN, and a kernel that replaced its argument would
// still match. The LA and EP rows of dCospi expect the sign cleared and the payload kept,
// 0x7FF8000000000123, where the HA rows expect the sign as well.
constexpr uint64_t kNaN = 0x7FF8000000000000, kNegNaN = 0xFFF8000000000123;
// A signalling NaN has bit 51 clear and needs some other fraction bit set, here the lowest, since
// an all-zero fraction would make it infinity. Quieting sets bit 51 and leaves the rest, so
// 0x7FF0000000000001 becomes 0x7FF8000000000001 and the payload 1 survives. The rows expect that
// value with IE raised but status 0: a NaN argument is not reported, unlike an infinity in most
// kernels. Both stay integers because arithmetic on a signalling NaN held as a double would quiet
// it.
constexpr uint64_t kSNaN = 0x7FF0000000000001, kQuietedSNaN = 0x7FF8000000000001;
// This is the NaN that x86 SSE and AVX instructions produce for an invalid operation with no NaN
// operand, such as infinity minus infinity: sign set, quiet bit set, payload zero. The rows
// therefore expect it for both infinities, whatever the sign of the argument, together with IE.
// The LA and EP rows of dCospi are the exception: they expect kNaN, the same pattern with its sign
// bit cleared. Comparing bits keeps the two apart, though both are simply NaN to isnan.
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000;
// The infinities serve as arguments, where they give a NaN and IE, and as results at the poles of
// dTanpi and dTand. There the sign alternates from pole to pole and flips with the argument:
// dTanpi gives +infinity at 0.5, -infinity at 1.5, +infinity at 2.5 and -infinity at -0.5. The
// flags depend on how the kernel gets there: for dTanpi the LA and EP rows expect ZE and the HA
// rows OE, while the dTand rows expect neither.
constexpr uint64_t kInf = 0x7FF0000000000000, kNegInf = 0xFFF0000000000000;
// Only the sign bit is set, so the constant is both the value -0 and a mask. ORed into a pattern
// it negates a positive value: kTiny | kNegZero is -5e-324, and 3 | kNegZero is minus three times
// that. kNegNaN & ~kNegZero clears a sign instead. As a result it pins the sign of exact zeros:
// dSinpi gives -0 at -3 and +0 at 3, following its argument, but dTanpi gives -0 at 1 and +0 at
// -1, and back to +0 at 2.
constexpr uint64_t kNegZero = 0x8000000000000000;
// The smallest subnormal, so its bit pattern counts units of 5e-324 and expected results can be
// written as small integers. Pi times one unit is 3.14 units and rounds to 3, the result of dSinpi
// and dTanpi; pi/180 of a unit is about 0.017 and rounds to 0 in dSind and dTand. Without FLUSH
// the rows name UE last, since these results may underflow on the way and that flag is left
// unchecked. Under FLUSH the argument counts as a zero of the same sign, so sines give that zero
// and cosines 1.
constexpr uint64_t kTiny = 0x0000000000000001;  // 5e-324
// The rows test this double and its successor, D(kTH) + 1, so that both sides of the switch are
// held to exact values. At this size neighbouring doubles lie 2^-36 apart, about 1.46e-11. The
// expected sines accordingly differ by about 1.05e-11, which is that step times the slope, near
// -0.724, and the tangents by about 2.77e-11. If the threshold moves, the constant and the four HA
// results of dSin and dTan that depend on it have to move together.
constexpr double kTH = 65536.00349206588;      // HA threshold of Sin, Cos and Tan

// Lets one row serve LA and HA where they round to the same double and EP does not. For dSin at
// 3.141592653589793 both give 1.2246467991473532e-16, while a separate EP row expects
// 1.224646799147353e-16. Where LA and HA differ even in the last bit the row must be split, as for
// dTan at 1.0: 1.5574077246549023 for HA, 1.557407724654902 for LA. The check is on bits, so there
// is no tolerance to absorb such a difference.
constexpr unsigned LAHA = LA | HA;

// clang-format off
const Case kCases[] = {
  // Sine.
  {"dSin", 0, Expect::bits, 0, 0, 0},
  {"dSin", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"dSin", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
  {"dSin", kTiny | kNegZero, Expect::bits, kTiny | kNegZero, 0, 0, 0, ALL, BOTH, UE},
  {"dSin", kTiny, Expect::bits, 0, 0, 0, FLUSH},
  {"dSin", kTiny | kNegZero, Expect::bits, kNegZero, 0, 0, FLUSH},
  {"dSin", D(1e-300), Expect::bits, D(1e-300), 0, 0, 0, ALL, BOTH, UE},
  {"dSin", D(-2.5), Expect::bits, D(-0.5984721441039564), 0, 0, 0, LA, AVX2},
  {"dSin", D(-2.5), Expect::bits, D(-0.5984721458215945), 0, 0, 0, EP, AVX2},
  {"dSin", D(kTH), Expect::bits, D(0.6895405447410413), 0, 0, 0, HA},
  {"dSin", D(kTH) + 1, Expect::bits, D(0.6895405447305021), 0, 0, 0, HA},
  {"dSin", D(1e6), Expect::bits, D(-0.34999350217129294), 0, 0, 0, HA},
  {"dSin", D(1e6), Expect::bits, D(-0.349993502171293), 0, 0, 0, LA, AVX2},
  {"dSin", D(3.141592653589793), Expect::bits, D(1.2246467991473532e-16), 0, 0, 0, LAHA},
  {"dSin", D(3.141592653589793), Expect::bits, D(1.224646799147353e-16), 0, 0, 0, EP, AVX2},
  {"dSin", D(0x1p24), Expect::bits, D(-0.7795636732177779), 0, 0, 0, LA, AVX2},
  {"dSin", D(0x1p24), Expect::bits, D(-0.7795636681736432), 0, 0, 0, EP, AVX2},
  {"dSin", D(0x1p24), Expect::bits, D(-0.7795636732177778), 0, 0, 0, HA},
  {"dSin", D(0x1p24 + 2), Expect::bits, D(0.8939268335654238), 0, 0},
  {"dSin", D(1e22), Expect::bits, D(-0.8522008497671888), 0, 0},
  {"dSin", D(-1e22), Expect::bits, D(0.8522008497671888), 0, 0},
  {"dSin", D(DBL_MAX), Expect::bits, D(0.004961954789184062), 0, 0},
  {"dSin", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dSin", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dSin", kNaN, Expect::bits, kNaN, 0, 0},
  {"dSin", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dSin", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},

  // Cosine.
  {"dCos", 0, Expect::bits, D(1.0), 0, 0},
  {"dCos", kNegZero, Expect::bits, D(1.0), 0, 0},
  {"dCos", kTiny, Expect::bits, D(1.0), 0, 0, 0, ALL, BOTH, UE},
  {"dCos", D(0x1p-53), Expect::bits, D(1.0), 0, 0, 0, ALL, BOTH, UE},
  {"dCos", D(-0x1p-53), Expect::bits, D(1.0), 0, 0, 0, ALL, BOTH, UE},
  {"dCos", D(1e22), Expect::bits, D(0.523214785395139), 0, 0},
  {"dCos", D(1e300), Expect::bits, D(-0.5753861119575491), 0, 0},
  {"dCos", D(DBL_MAX), Expect::bits, D(-0.9999876894265599), 0, 0},
  {"dCos", D(-DBL_MAX), Expect::bits, D(-0.9999876894265599), 0, 0},
  {"dCos", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dCos", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dCos", kNaN, Expect::bits, kNaN, 0, 0},
  {"dCos", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dCos", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},

  // Tangent.
  {"dTan", 0, Expect::bits, 0, 0, 0},
  {"dTan", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"dTan", D(1.5707963267948966), Expect::bits, D(1.633123935319537e16), 0, 0, 0, LAHA},
  {"dTan", D(-1.5707963267948966), Expect::bits, D(-1.633123935319537e16), 0, 0, 0, LAHA},
  {"dTan", D(1.5707963267948966), Expect::bits, D(1.633123935283466e16), 0, 0, 0, EP, AVX2},
  {"dTan", D(-1.5707963267948966), Expect::bits, D(-1.633123935283466e16), 0, 0, 0, EP, AVX2},
  {"dTan", D(0.7853981633974483), Expect::bits, D(0.9999999999999999), 0, 0, 0, HA},
  {"dTan", D(0.7853981633974483), Expect::bits, D(1.0), 0, 0, 0, LA, AVX2},
  {"dTan", D(0.7853981633974483), Expect::bits, D(1.000000000022087), 0, 0, 0, EP, AVX2},
  {"dTan", D(1.0), Expect::bits, D(1.5574077246549023), 0, 0, 0, HA},
  {"dTan", D(1.0), Expect::bits, D(1.557407724654902), 0, 0, 0, LA, AVX2},
  {"dTan", D(1.0), Expect::bits, D(1.5574077246578348), 0, 0, 0, EP, AVX2},
  {"dTan", D(3.0), Expect::bits, D(-0.1425465430742778), 0, 0, 0, HA},
  {"dTan", D(3.0), Expect::bits, D(-0.14254654307427778), 0, 0, 0, LA, AVX2},
  {"dTan", D(3.0), Expect::bits, D(-0.14254654307372763), 0, 0, 0, EP, AVX2},
  {"dTan", D(1e-300), Expect::bits, D(1e-300), 0, 0, 0, LAHA, BOTH, UE},
  {"dTan", D(1e-300), Expect::bits, D(1.0000000000220872e-300), 0, 0, 0, EP, AVX2, UE},
  {"dTan", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
  {"dTan", kTiny, Expect::bits, 0, 0, 0, FLUSH},
  {"dTan", D(kTH), Expect::bits, D(-0.9520791467113872), 0, 0, 0, HA},
  {"dTan", D(kTH) + 1, Expect::bits, D(-0.9520791466836446), 0, 0, 0, HA},
  {"dTan", D(128000.0), Expect::bits, D(-1.7476771544111316), 0, 0, 0, HA},
  {"dTan", D(128000.0), Expect::bits, D(-1.7476771544111318), 0, 0, 0, LA, AVX2},
  {"dTan", D(128000.0), Expect::bits, D(-1.7476771543830079), 0, 0, 0, EP, AVX2},
  {"dTan", D(1e22), Expect::bits, D(-1.6287782256068988), 0, 0, 0, HA},
  {"dTan", D(-1e22), Expect::bits, D(1.6287782256068988), 0, 0, 0, HA},
  {"dTan", D(DBL_MAX), Expect::bits, D(-0.004962015874444895), 0, 0, 0, HA},
  {"dTan", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dTan", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dTan", kNaN, Expect::bits, kNaN, 0, 0},
  {"dTan", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dTan", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},

  // Sine of pi x: exact at integers and half-integers, never reported but by
  // the compatible build's HA.
  {"dSinpi", 0, Expect::bits, 0, 0, 0},
  {"dSinpi", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"dSinpi", D(3.0), Expect::bits, 0, 0, 0},
  {"dSinpi", D(-3.0), Expect::bits, kNegZero, 0, 0},
  {"dSinpi", D(0x1p52 + 1), Expect::bits, 0, 0, 0},
  {"dSinpi", D(-0x1p52 - 1), Expect::bits, kNegZero, 0, 0},
  {"dSinpi", D(DBL_MAX), Expect::bits, 0, 0, 0},
  {"dSinpi", D(0.5), Expect::bits, D(1.0), 0, 0},
  {"dSinpi", D(1.5), Expect::bits, D(-1.0), 0, 0},
  {"dSinpi", D(2.5), Expect::bits, D(1.0), 0, 0},
  {"dSinpi", D(-0.5), Expect::bits, D(-1.0), 0, 0},
  {"dSinpi", D(-1.5), Expect::bits, D(1.0), 0, 0},
  {"dSinpi", D(0x1p51 + 0.5), Expect::bits, D(1.0), 0, 0},
  {"dSinpi", D(0x1p52 - 0.5), Expect::bits, D(-1.0), 0, 0},
  {"dSinpi", kTiny, Expect::bits, 3, 0, 0, 0, ALL, BOTH, UE},           // pi x, rounded
  {"dSinpi", kTiny | kNegZero, Expect::bits, 3 | kNegZero, 0, 0, 0, ALL, BOTH, UE},
  {"dSinpi", kTiny, Expect::bits, 0, 0, 0, FLUSH},
  {"dSinpi", kTiny | kNegZero, Expect::bits, kNegZero, 0, 0, FLUSH, LA | EP},
  {"dSinpi", kTiny | kNegZero, Expect::bits, kNegZero, 0, 0, FLUSH, HA, AVX2},
  {"dSinpi", kInf, Expect::bits, kDefaultNaN, 0, IE, 0, ALL, AVX2},
  {"dSinpi", kNegInf, Expect::bits, kDefaultNaN, 0, IE, 0, ALL, AVX2},
  {"dSinpi", kNaN, Expect::bits, kNaN, 0, 0},
  {"dSinpi", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dSinpi", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},

  // Cosine of pi x.
  {"dCospi", 0, Expect::bits, D(1.0), 0, 0},
  {"dCospi", kNegZero, Expect::bits, D(1.0), 0, 0},
  {"dCospi", D(1.0), Expect::bits, D(-1.0), 0, 0},
  {"dCospi", D(-1.0), Expect::bits, D(-1.0), 0, 0},
  {"dCospi", D(2.0), Expect::bits, D(1.0), 0, 0},
  {"dCospi", D(0x1p52 + 1), Expect::bits, D(-1.0), 0, 0},
  {"dCospi", D(0x1p53), Expect::bits, D(1.0), 0, 0},
  {"dCospi", D(0x1p53 + 2), Expect::bits, D(1.0), 0, 0},
  {"dCospi", D(-DBL_MAX), Expect::bits, D(1.0), 0, 0},
  {"dCospi", D(0.5), Expect::bits, 0, 0, 0},
  {"dCospi", D(-0.5), Expect::bits, 0, 0, 0},
  {"dCospi", D(1.5), Expect::bits, 0, 0, 0},
  {"dCospi", D(-2.5), Expect::bits, 0, 0, 0},
  {"dCospi", D(0x1p52 - 0.5), Expect::bits, 0, 0, 0},
  {"dCospi", kTiny, Expect::bits, D(1.0), 0, 0, 0, ALL, BOTH, UE},
  {"dCospi", kTiny, Expect::bits, D(1.0), 0, 0, FLUSH},
  {"dCospi", kInf, Expect::bits, kDefaultNaN, 0, IE, 0, HA, AVX2},
  {"dCospi", kNegInf, Expect::bits, kDefaultNaN, 0, IE, 0, HA, AVX2},
  {"dCospi", kInf, Expect::bits, kNaN, 0, IE, 0, LA | EP},
  {"dCospi", kNegInf, Expect::bits, kNaN, 0, IE, 0, LA | EP},
  {"dCospi", kNegNaN, Expect::bits, kNegNaN, 0, 0, 0, HA, AVX2},
  {"dCospi", kNegNaN, Expect::bits, kNegNaN & ~kNegZero, 0, 0, 0, LA | EP},
  {"dCospi", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},

  // Tangent of pi x: signed zeros at the integers, signed infinities at the
  // half-integers, none reported.
  {"dTanpi", 0, Expect::bits, 0, 0, 0},
  {"dTanpi", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"dTanpi", D(1.0), Expect::bits, kNegZero, 0, 0},
  {"dTanpi", D(-1.0), Expect::bits, 0, 0, 0},
  {"dTanpi", D(2.0), Expect::bits, 0, 0, 0},
  {"dTanpi", D(-2.0), Expect::bits, kNegZero, 0, 0},
  {"dTanpi", D(0.5), Expect::bits, kInf, 0, ZE, 0, LA | EP},
  {"dTanpi", D(0.5), Expect::bits, kInf, 0, OE, 0, HA},
  {"dTanpi", D(1.5), Expect::bits, kNegInf, 0, ZE, 0, LA | EP},
  {"dTanpi", D(1.5), Expect::bits, kNegInf, 0, OE, 0, HA},
  {"dTanpi", D(2.5), Expect::bits, kInf, 0, OE, 0, HA},
  {"dTanpi", D(-0.5), Expect::bits, kNegInf, 0, ZE, 0, LA | EP},
  {"dTanpi", D(-0.5), Expect::bits, kNegInf, 0, OE, 0, HA},
  {"dTanpi", D(-1.5), Expect::bits, kInf, 0, OE, 0, HA},
  {"dTanpi", D(0.25), Expect::bits, D(1.0), 0, 0, 0, HA},
  {"dTanpi", D(1.25), Expect::bits, D(1.0), 0, 0, 0, HA},
  {"dTanpi", D(0.75), Expect::bits, D(-1.0), 0, 0, 0, HA},
  {"dTanpi", D(-0.25), Expect::bits, D(-1.0), 0, 0, 0, HA},
  {"dTanpi", D(0x1p46 - 0.75), Expect::bits, D(1.0), 0, 0, 0, HA},
  {"dTanpi", D(0x1p46 + 0.25), Expect::bits, D(1.0), 0, 0, 0, HA},
  {"dTanpi", D(0x1p49 + 0.5), Expect::bits, kInf, 0, ZE, 0, LA | EP},
  {"dTanpi", D(0x1p49 + 0.5), Expect::bits, kInf, 0, OE, 0, HA},
  {"dTanpi", D(0x1p60), Expect::bits, 0, 0, 0},
  {"dTanpi", D(-0x1p60), Expect::bits, kNegZero, 0, 0},
  {"dTanpi", D(DBL_MAX), Expect::bits, 0, 0, 0},
  {"dTanpi", D(0x1p50 + 1), Expect::bits, kNegZero, 0, 0},
  {"dTanpi", D(0x1p50 + 1.5), Expect::bits, kNegInf, 0, ZE, 0, LA | EP},
  {"dTanpi", D(0x1p50 + 1.5), Expect::bits, kNegInf, 0, OE, 0, HA},
  {"dTanpi", kTiny, Expect::bits, 3, 0, 0, 0, ALL, BOTH, UE},
  {"dTanpi", kTiny, Expect::bits, 0, 0, 0, FLUSH, LA | EP},
  {"dTanpi", kTiny, Expect::bits, 0, 0, 0, FLUSH, HA, AVX2},
  {"dTanpi", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dTanpi", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dTanpi", kNaN, Expect::bits, kNaN, 0, 0},
  {"dTanpi", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dTanpi", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},

  // Sine of degrees.
  {"dSind", 0, Expect::bits, 0, 0, 0},
  {"dSind", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"dSind", D(90.0), Expect::bits, D(1.0), 0, 0},
  {"dSind", D(-90.0), Expect::bits, D(-1.0), 0, 0},
  {"dSind", D(270.0), Expect::bits, D(-1.0), 0, 0},
  {"dSind", D(-270.0), Expect::bits, D(1.0), 0, 0},
  {"dSind", D(180.0), Expect::bits, 0, 0, 0},
  {"dSind", D(-180.0), Expect::bits, kNegZero, 0, 0},
  {"dSind", D(360.0), Expect::bits, 0, 0, 0},
  {"dSind", D(-360.0), Expect::bits, kNegZero, 0, 0},
  {"dSind", D(540.0), Expect::bits, 0, 0, 0},
  {"dSind", D(-540.0), Expect::bits, kNegZero, 0, 0},
  {"dSind", D(737280.0), Expect::bits, 0, 0, 0},
  {"dSind", D(-737280.0), Expect::bits, kNegZero, 0, 0},
  {"dSind", D(30.0), Expect::bits, D(0.5), 0, 0, 0, HA},
  {"dSind", D(150.0), Expect::bits, D(0.5), 0, 0, 0, HA},
  {"dSind", D(210.0), Expect::bits, D(-0.5), 0, 0, 0, HA},
  {"dSind", D(330.0), Expect::bits, D(-0.5), 0, 0, 0, HA},
  {"dSind", D(30.0), Expect::bits, D(0.49999999999999994), 0, 0, 0, LA},
  {"dSind", D(150.0), Expect::bits, D(0.49999999999999994), 0, 0, 0, LA},
  {"dSind", D(210.0), Expect::bits, D(-0.49999999999999994), 0, 0, 0, LA},
  {"dSind", D(30.0), Expect::bits, D(0.5000000031000726), 0, 0, 0, EP},
  {"dSind", D(330.0), Expect::bits, D(-0.5000000031000726), 0, 0, 0, EP},
  {"dSind", D(45.0), Expect::bits, D(0.7071067811865476), 0, 0, 0, HA},
  {"dSind", D(45.0), Expect::bits, D(0.7071067811865475), 0, 0, 0, LA},
  {"dSind", D(45.0), Expect::bits, D(0.707106778905053), 0, 0, 0, EP, AVX2},
  {"dSind", D(1e-300), Expect::bits, D(1.7453292519943295e-302), 0, 0, 0, ALL, BOTH, UE},
  {"dSind", D(2.2250738585072014e-308), Expect::bits, D(3.8834864931005e-310), 0, 0, 0, ALL, BOTH, UE},
  {"dSind", kTiny, Expect::bits, 0, 0, 0, 0, ALL, BOTH, UE},
  {"dSind", kTiny | kNegZero, Expect::bits, kNegZero, 0, 0, 0, ALL, BOTH, UE},
  {"dSind", D(1e-310), Expect::bits, 0, 0, 0, FLUSH},
  {"dSind", D(0x1p26), Expect::bits, D(-0.0697564737441253), 0, 0, 0, LAHA},
  {"dSind", D(0x1p26), Expect::bits, D(-0.06975647377028554), 0, 0, 0, EP},
  {"dSind", D(0x1p26 + 180), Expect::bits, D(0.0697564737441253), 0, 0},
  {"dSind", D(0x1p67), Expect::bits, D(0.7880107536067219), 0, 0},
  {"dSind", D(DBL_MAX), Expect::bits, D(0.7880107536067219), 0, 0},
  {"dSind", D(0x1p67) + 1, Expect::bits, D(0.6946583704589973), 0, 0},
  {"dSind", D(0x1p70), Expect::bits, D(-0.8290375725550417), 0, 0},
  {"dSind", D(1e22), Expect::bits, D(-0.984807753012208), 0, 0},
  {"dSind", D(1e300), Expect::bits, 0, 0, 0},
  {"dSind", D(-1e300), Expect::bits, kNegZero, 0, 0},
  {"dSind", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dSind", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dSind", kNaN, Expect::bits, kNaN, 0, 0},
  {"dSind", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dSind", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},

  // Cosine of degrees: +0 at the odd multiples of 90, never -0.
  {"dCosd", 0, Expect::bits, D(1.0), 0, 0},
  {"dCosd", kNegZero, Expect::bits, D(1.0), 0, 0},
  {"dCosd", kTiny, Expect::bits, D(1.0), 0, 0, 0, ALL, BOTH, UE},
  {"dCosd", kTiny, Expect::bits, D(1.0), 0, 0, FLUSH},
  {"dCosd", D(90.0), Expect::bits, 0, 0, 0},
  {"dCosd", D(270.0), Expect::bits, 0, 0, 0},
  {"dCosd", D(-90.0), Expect::bits, 0, 0, 0},
  {"dCosd", D(0x1p53 + 58), Expect::bits, 0, 0, 0},
  {"dCosd", D(180.0), Expect::bits, D(-1.0), 0, 0},
  {"dCosd", D(-360.0), Expect::bits, D(1.0), 0, 0},
  {"dCosd", D(60.0), Expect::bits, D(0.5), 0, 0, 0, HA},
  {"dCosd", D(-300.0), Expect::bits, D(0.5), 0, 0, 0, HA},
  {"dCosd", D(120.0), Expect::bits, D(-0.5), 0, 0, 0, HA},
  {"dCosd", D(60.0), Expect::bits, D(0.49999999999999994), 0, 0, 0, LA},
  {"dCosd", D(-300.0), Expect::bits, D(0.49999999999999994), 0, 0, 0, LA},
  {"dCosd", D(120.0), Expect::bits, D(-0.49999999999999994), 0, 0, 0, LA},
  {"dCosd", D(60.0), Expect::bits, D(0.5000000031000726), 0, 0, 0, EP},
  {"dCosd", D(-300.0), Expect::bits, D(0.5000000031000726), 0, 0, 0, EP},
  {"dCosd", D(120.0), Expect::bits, D(-0.5000000031000726), 0, 0, 0, EP},
  {"dCosd", D(8.537736462515938e-07), Expect::bits, D(1.0), 0, 0, 0, LA},
  {"dCosd", D(8.537736462515939e-07), Expect::bits, D(0.9999999999999998), 0, 0, 0, LA},
  {"dCosd", D(8.537736462515938e-07), Expect::bits, D(0.9999999999999999), 0, 0, 0, HA},
  {"dCosd", D(8.537736462515939e-07), Expect::bits, D(0.9999999999999999), 0, 0, 0, HA},
  {"dCosd", D(1e300), Expect::bits, D(1.0), 0, 0},
  {"dCosd", D(DBL_MAX), Expect::bits, D(-0.6156614753256583), 0, 0},
  {"dCosd", D(-DBL_MAX), Expect::bits, D(-0.6156614753256583), 0, 0},
  {"dCosd", D(0x1p52), Expect::normal, 0, 0, 0},
  {"dCosd", D(0x1p52 + 1), Expect::bits, D(0.9563047559630354), 0, 0},  // cos 17 degrees
  {"dCosd", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dCosd", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dCosd", kNaN, Expect::bits, kNaN, 0, 0},
  {"dCosd", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dCosd", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},

  // Tangent of degrees: signed zeros and infinities at the multiples of 90,
  // none reported.  HA's quotient in the pole row may overflow before the
  // exact result replaces it, depending on how the compiler schedules the
  // one-lane tail, so its overflow flag is left unchecked.
  {"dTand", 0, Expect::bits, 0, 0, 0},
  {"dTand", kNegZero, Expect::bits, kNegZero, 0, 0},
  {"dTand", D(45.0), Expect::bits, D(1.0), 0, 0},
  {"dTand", D(135.0), Expect::bits, D(-1.0), 0, 0},
  {"dTand", D(-45.0), Expect::bits, D(-1.0), 0, 0},
  {"dTand", D(22.5), Expect::bits, 0x3FDA827999FCEF32, 0, 0},
  {"dTand", D(-22.5), Expect::bits, 0xBFDA827999FCEF32, 0, 0},
  {"dTand", D(90.0), Expect::bits, kInf, 0, 0, 0, LA | EP},
  {"dTand", D(90.0), Expect::bits, kInf, 0, 0, 0, HA, BOTH, OE},
  {"dTand", D(270.0), Expect::bits, kNegInf, 0, 0, 0, LA | EP},
  {"dTand", D(450.0), Expect::bits, kInf, 0, 0, 0, LA | EP},
  {"dTand", D(-90.0), Expect::bits, kNegInf, 0, 0, 0, LA | EP},
  {"dTand", D(-270.0), Expect::bits, kInf, 0, 0, 0, LA | EP},
  {"dTand", D(-270.0), Expect::bits, kInf, 0, 0, 0, HA, BOTH, OE},
  {"dTand", D(180.0), Expect::bits, kNegZero, 0, 0},
  {"dTand", D(-180.0), Expect::bits, 0, 0, 0},
  {"dTand", D(360.0), Expect::bits, 0, 0, 0},
  {"dTand", D(-360.0), Expect::bits, kNegZero, 0, 0},
  {"dTand", D(540.0), Expect::bits, kNegZero, 0, 0},
  {"dTand", D(1e300), Expect::bits, 0, 0, 0},
  {"dTand", kTiny, Expect::bits, 0, 0, 0, 0, ALL, BOTH, UE},  // pi/180 x rounds to 0
  {"dTand", D(1e-310), Expect::bits, D(1e-310 * 0.017453292519943295), 0, 0, 0, ALL, BOTH, UE},
  {"dTand", D(-1e-310), Expect::bits, D(-1e-310 * 0.017453292519943295), 0, 0, 0, ALL, BOTH, UE},
  {"dTand", D(1e-310), Expect::bits, 0, 0, 0, FLUSH, ALL, AVX2},
  {"dTand", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dTand", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dTand", kNaN, Expect::bits, kNaN, 0, 0},
  {"dTand", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dTand", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
};
// clang-format on

// The compatible build's HA kernels of Sinpi and Cospi report infinities,
// its HA Sinpi and Tanpi form pi x of the tiniest arguments in their
// rare-case routine, whatever the denormal mode.
// clang-format off
const Case kCompatCases[] = {
  {"dSinpi", kInf, Expect::bits, kDefaultNaN, 1, IE, 0, HA, CMPT},
  {"dSinpi", kNegInf, Expect::bits, kDefaultNaN, 1, IE, 0, HA, CMPT},
  {"dCospi", kInf, Expect::bits, kDefaultNaN, 1, IE, 0, HA, CMPT},
  {"dCospi", kNegInf, Expect::bits, kDefaultNaN, 1, IE, 0, HA, CMPT},
  {"dCospi", kNegNaN, Expect::bits, kNegNaN, 0, 0, 0, HA, CMPT},
};
// clang-format on

TEST(DTrigSpecial, EveryCaseInEverySlotAndForm) { run_edge_cases(kCases); }

// In the compatible build a case of one slot runs in all three: these run
// only there, through the HA slot's kernel alone.
TEST(DTrigSpecial, CompatibleHAOfSinpiAndCospi) {
  // GTEST_SKIP returns from the test body at once, so it has to come before the run, and the test
  // is listed as skipped rather than passed. The condition is an ordinary if, not a preprocessor
  // one, so the call below is compiled in both builds and CVN_XEL_AVX2 must be a valid expression
  // in both. In the AVX2 build the same arguments are covered by the rows of kCases marked AVX2,
  // which expect status 0 for the infinities.
  if (CVN_XEL_AVX2) GTEST_SKIP() << "the AVX2 build's kernels report nothing";
  // For the infinities these rows expect the same NaN and the same IE as the AVX2 rows for HA in
  // kCases; the difference is the status, 1 here and 0 there, which is why one row cannot serve
  // both builds. The last row checks that HA dCospi keeps the sign of a negative NaN, which LA and
  // EP clear. A change to how HA dSinpi or dCospi treats these arguments thus touches both tables.
  // The table is passed without a count, so a new row needs no other edit.
  run_edge_cases(kCompatCases);
}

}  // namespace
}  // namespace cvn::test
