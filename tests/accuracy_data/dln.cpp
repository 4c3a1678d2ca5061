// Natural logarithm, double precision: bounds per slot LA, HA, EP (ulp), the
// maxima of the sampled sweep (tools/ulp_sweep): LA 1.59, HA 0.74, EP 2.09e6
// (EP's degree-3 polynomial: about 32 bits near 1); the compatible build 1.49,
// from its rare-case routine on subnormal arguments, which sums in an order
// that rounds four times at the result's scale, and bounds HA here.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "dLn", Elem::f64, mpfr_log, {1.65, 1.55, 2.15e6},
    {{0x1p-1074, 0x1p-1022},                 // subnormals: the rare-case routine
     {0x1p-1022, 0x1.fffffffffffffp1023},    // every positive normal
     {0.5, 2.0},                             // around 1
     {0x1.fdp-1, 0x1.01p0},                  // closer to 1
     {0x1.69p0, 0x1.6bp0}},                  // r near 724, where the LA and EP tables switch
});
}  // namespace
