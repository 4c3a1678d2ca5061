// Special values, thresholds and statuses of the division and power kernels
// (the harness is special_cases.h).  Where a value is not exact, the
// accuracy tests hold the kernels to their bounds.
#include <gtest/gtest.h>

#include "special_cases.h"

namespace cvn::test {
namespace {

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
  {"sDiv", {0x3F800000, 0x7E7FFFFF}, Expect::normal, {}, 0, 0},           // the last left to the estimate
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
  {"dDiv", {0x3FF0000000000000, 0x7FCFFFFFFFFFFFFF}, Expect::normal, {}, 0, 0},
  {"dDiv", {0x7E37E43C8800759C, 0x01A56E1FC2F8F359}, Expect::bits, {0x7FF0000000000000}, 0, OE},  // 1e300 / 1e-300
};
// clang-format on

TEST(DivSpecial, EveryCaseInEverySlotAndForm) { run_special_cases(kDiv); }

}  // namespace
}  // namespace cvn::test
