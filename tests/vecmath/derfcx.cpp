// Edge values of the double-precision erfcx kernels, run by the shared
// table harness: one kernel per stride form in all three slots, the same
// bits in both builds, nothing reported.  Counts, strides, in-place calls
// and the environment are the kernel-frame test's (tests/vecmath/kernel_frame.cpp);
// ordinary arguments are held to the scalar model bit for bit
// (tests/vecmath_internal/derfcx_models.cpp) and to MPFR within 1 ulp.
#include <gtest/gtest.h>

#include "edge_cases.h"

namespace cvn::test {
namespace {

// clang-format off
const Case kCases[] = {
  // Zeros and subnormals give 1; 1/0 raises its flag, and a subnormal's
  // reciprocal overflows and its square underflows on the way.
  {"dErfcx", 0x0000000000000000, Expect::bits, 0x3FF0000000000000, 0, ZE},
  {"dErfcx", 0x8000000000000000, Expect::bits, 0x3FF0000000000000, 0, ZE},
  {"dErfcx", 0x0000000000000001, Expect::bits, 0x3FF0000000000000, 0, 0, 0, ALL, BOTH, OE | UE},
  {"dErfcx", 0x800FFFFFFFFFFFFF, Expect::bits, 0x3FF0000000000000, 0, 0, 0, ALL, BOTH, OE | UE},
  {"dErfcx", 0x0000000000000001, Expect::bits, 0x3FF0000000000000, 0, ZE, FLUSH},
  {"dErfcx", 0x8000000000000001, Expect::bits, 0x3FF0000000000000, 0, ZE, FLUSH},
  // Infinities; NaNs keep their payload, lose their sign and become quiet.
  {"dErfcx", 0x7FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dErfcx", 0xFFF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dErfcx", 0xFFF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dErfcx", 0x7FF8000000012345, Expect::bits, 0x7FF8000000012345, 0, 0},
  {"dErfcx", 0x7FF4000000000000, Expect::bits, 0x7FFC000000000000, 0, IE},
  {"dErfcx", 0xFFF0000000012345, Expect::bits, 0x7FF8000000012345, 0, IE},
  // Quoted values, the seams of the intervals and of the reciprocal range.
  {"dErfcx", 0x3FE0000000000000, Expect::bits, 0x3FE3B3BC3C98B0F3, 0, 0},  // 0.5
  {"dErfcx", 0x3FEFFFFFFFFFFFFF, Expect::bits, 0x3FDB5D8780F956B2, 0, 0},
  {"dErfcx", 0x3FF0000000000000, Expect::bits, 0x3FDB5D8780F956B2, 0, 0},  // 1
  {"dErfcx", 0x4000000000000000, Expect::bits, 0x3FD058671B52C776, 0, 0},  // 2
  {"dErfcx", 0x400FFFFFFFFFFFFF, Expect::bits, 0x3FC18932BF08E155, 0, 0},
  {"dErfcx", 0x4010000000000000, Expect::bits, 0x3FC18932BF08E154, 0, 0},  // 4
  {"dErfcx", 0x4024000000000000, Expect::bits, 0x3FACBE831F997124, 0, 0},  // 10
  {"dErfcx", 0x5FEFFFFFFFFFFFFF, Expect::bits, 0x1FE20DD750429B6E, 0, 0, 0, ALL, BOTH, UE},
  {"dErfcx", 0x5FF0000000000000, Expect::bits, 0x1FE20DD750429B6D, 0, 0, 0, ALL, BOTH, UE},  // 2^512
  {"dErfcx", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x000241BAEA08536E, 0, UE},
  {"dErfcx", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x0000000000000000, 0, UE, FLUSH},
  // Negative arguments: 2 e^(x^2) - erfcx(-x), +Inf below the overflow bound.
  {"dErfcx", 0xBFE0000000000000, Expect::bits, 0x3FFF3CDE5A30AA93, 0, 0},  // -0.5
  {"dErfcx", 0xBFF0000000000000, Expect::bits, 0x401409321304C1FE, 0, 0},  // -1
  {"dErfcx", 0xC010000000000000, Expect::bits, 0x4170F2EBCE76D9C8, 0, 0},  // -4
  {"dErfcx", 0xC03AA0F4D2E063CE, Expect::bits, 0x7FEFFFFFFFFFFEAE, 0, 0},  // -26.628735713751489
  {"dErfcx", 0xC03AA0F4D2E063CF, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dErfcx", 0xFFEFFFFFFFFFFFFF, Expect::bits, 0x7FF0000000000000, 0, 0, 0, ALL, BOTH, UE},  // (1/sqrt(pi))/a on the way
};
// clang-format on

TEST(ErfcxEdgeValues, EverySlotFormAndBuild) { run_edge_cases(kCases); }

}  // namespace
}  // namespace cvn::test
