// Base-10 logarithm, single precision: bounds per slot LA, HA, EP (ulp), the
// maxima of the exhaustive sweep (tools/ulp_sweep).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "sLog10", Elem::f32, mpfr_log10, {1e9, 1e9, 1e9},
    {{0x1p-149, 0x1p-126},                // subnormals: the rare-case routine
     {0x1p-126, 0x1.fffffep127},          // every positive normal
     {0.5, 2.0},                          // around 1
     {0x1.555554p-1, 0x1.555558p-1}},     // the split point 2/3 of LA and EP
});
}  // namespace
