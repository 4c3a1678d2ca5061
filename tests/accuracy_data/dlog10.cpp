// Base-10 logarithm, double precision: bounds per slot LA, HA, EP (ulp), the
// maxima of the sampled sweep (tools/ulp_sweep): LA 2.09, HA 0.51, EP 1.82e6
// (EP's degree-3 polynomial keeps about 32 bits near 1); the compatible
// build 1.48, from its rare-case routine on subnormal arguments, whose sum
// rounds at the result's scale four times (0.51 elsewhere).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dLog10", Elem::f64, mpfr_log10, {compat ? 1.49 : 2.15, compat ? 1.49 : 0.52, compat ? 1.49 : 1.83e6},
    {{0x1p-1074, 0x1p-1022},                 // subnormals: the rare-case routine
     {0x1p-1022, 0x1.fffffffffffffp1023},    // every positive normal
     {0.5, 2.0},                             // around 1
     {0x1.fdp-1, 0x1.01p0},                  // closer to 1
     {0x1.69p0, 0x1.6bp0}},                  // r near 724, where the LA and EP tables switch
});
}  // namespace
