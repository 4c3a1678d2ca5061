// Base-10 logarithm, double precision: bounds per slot LA, HA, EP (ulp).
// The AVX2 build's reduction starts from the reciprocal estimate: under any
// estimate the architecture allows (tools/ulp_sweep_avx2_check --estimates)
// the maxima are LA 10.5, HA 0.552, EP 8.54e6 (this processor's own
// estimates: 2.01, 0.508, 2.92e6; EP's degree-3 polynomial keeps about 32
// bits near 1); the bounds hold those with a margin.  The compatible build
// 1.48, from its rare-case routine on subnormal arguments, whose sum rounds
// at the result's scale four times (0.51 elsewhere).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dLog10", Elem::f64, mpfr_log10, {compat ? 1.49 : 11.5, compat ? 1.49 : 0.6, compat ? 1.49 : 1.03e7},
    {{0x1p-1074, 0x1p-1022},                 // subnormals: the rare-case routine
     {0x1p-1022, 0x1.fffffffffffffp1023},    // every positive normal
     {0.5, 2.0},                             // around 1
     {0x1.fdp-1, 0x1.01p0},                  // closer to 1
     {0x1.69p0, 0x1.6bp0}},                  // r near 724, where the LA and EP tables switch
});
}  // namespace
