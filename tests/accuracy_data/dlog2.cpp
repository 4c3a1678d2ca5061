// Base-2 logarithm, double precision: bounds per slot LA, HA, EP (ulp).
// The AVX2 build's reduction starts from the reciprocal estimate: under any
// estimate the architecture allows (tools/ulp_sweep_avx2_check --estimates)
// the maxima are LA 10.9, HA 0.502, EP 1.08e7 (this processor's own
// estimates: 2.06, 0.501, 2.43e6; EP's degree-3 polynomial keeps about 32
// bits near 1); the bounds hold those with a margin.  The compatible build
// 0.50.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dLog2", Elem::f64, mpfr_log2, {compat ? 0.51 : 12, compat ? 0.51 : 0.52, compat ? 0.51 : 1.3e7},
    {{0x1p-1074, 0x1p-1022},                 // subnormals: the rare-case routine
     {0x1p-1022, 0x1.fffffffffffffp1023},    // every positive normal
     {0.5, 2.0},                             // around 1
     {0x1.fdp-1, 0x1.01p0},                  // closer to 1
     {0x1.69p0, 0x1.6bp0}},                  // n near 724, where the LA and EP tables switch
});
}  // namespace
