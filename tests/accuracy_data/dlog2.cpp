// Base-2 logarithm, double precision: bounds per slot LA, HA, EP (ulp), the
// maxima of the sampled sweep (tools/ulp_sweep): LA 2.07, HA 0.50, EP 1.78e6
// (EP's degree-3 polynomial keeps about 32 bits near 1); the compatible
// build 0.50.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dLog2", Elem::f64, mpfr_log2, {compat ? 0.51 : 2.15, 0.51, compat ? 0.51 : 1.79e6},
    {{0x1p-1074, 0x1p-1022},                 // subnormals: the rare-case routine
     {0x1p-1022, 0x1.fffffffffffffp1023},    // every positive normal
     {0.5, 2.0},                             // around 1
     {0x1.fdp-1, 0x1.01p0},                  // closer to 1
     {0x1.69p0, 0x1.6bp0}},                  // n near 724, where the LA and EP tables switch
});
}  // namespace
