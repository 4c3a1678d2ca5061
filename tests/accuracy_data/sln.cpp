// Natural logarithm, single precision: bounds per slot LA, HA, EP (ulp), the
// maxima of the exhaustive sweep (tools/ulp_sweep): LA 3.94, HA 0.93, EP 1568
// (EP's degree-3 polynomial keeps about 13 bits); the compatible build, HA in
// every slot, 0.97.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "sLn", Elem::f32, mpfr_log, {3.95, 0.98, 1568.0},
    {{0x1p-149, 0x1p-126},                // subnormals: the rare-case routine
     {0x1p-126, 0x1.fffffep127},          // every positive normal
     {0.5, 2.0},                          // around 1
     {0x1.555554p-1, 0x1.555558p-1}},     // the split point 2/3
});
}  // namespace
