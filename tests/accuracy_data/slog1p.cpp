// Logarithm of one plus x, single precision: bounds per slot LA, HA, EP
// (ulp), the maxima of the exhaustive sweep (tools/ulp_sweep).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "sLog1p", Elem::f32, mpfr_log1p, {1e9, 1e9, 1e9},
    {{-0x1.fffffep-1, 0x1.fffffep127},   // every x above -1
     {-0.5, 0.5},                        // around 0
     {-0x1p-5, 0x1p-5},                  // closer to 0 (the compatible build's series)
     {0x1p118, 0x1.fffffep127},          // the rare-case routine of HA
     {-0x1p-140, 0x1p-140}},             // subnormals
});
}  // namespace
