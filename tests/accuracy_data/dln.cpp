// Natural logarithm, double precision: bounds per slot LA, HA, EP (ulp).
// The AVX2 build's reduction starts from the reciprocal estimate: under any
// estimate the architecture allows (tools/ulp_sweep_avx2_check --estimates)
// the sweep's maxima are LA 4.20, HA 2.20, EP 7.47e6 (this processor's own
// estimates: 1.57, 0.73, 2.09e6; EP's degree-3 polynomial keeps about 32
// bits near 1); the bounds hold those with a margin.  The compatible build
// 1.49, from its rare-case routine on subnormal arguments, which sums in an
// order that rounds four times at the result's scale.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dLn", Elem::f64, mpfr_log, {compat ? 1.5 : 4.6, compat ? 1.5 : 2.4, compat ? 1.5 : 9e6},
    {{0x1p-1074, 0x1p-1022},                 // subnormals: the rare-case routine
     {0x1p-1022, 0x1.fffffffffffffp1023},    // every positive normal
     {0.5, 2.0},                             // around 1
     {0x1.fdp-1, 0x1.01p0},                  // closer to 1
     {0x1.69p0, 0x1.6bp0}},                  // r near 724, where the LA and EP tables switch
});
}  // namespace
