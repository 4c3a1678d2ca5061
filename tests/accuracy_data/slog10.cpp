// Base-10 logarithm, single precision: bounds per slot LA, HA, EP (ulp).  With
// this processor's estimates, every float (tools/ulp_sweep): LA 2.785 (near
// 4/3), HA 0.628, EP 995.2; under the estimate band's ends (every 61st float,
// tools/ulp_sweep_avx2_check --estimates) HA reaches 0.776 near 1.002 with
// the low end.  The bounds leave room for what that sampling may miss.  The
// compatible build: 1.506, on subnormal arguments (its rare-case routine).
// The ranges add each slot's worst neighbourhood.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "sLog10", Elem::f32, mpfr_log10, {compat ? 1.51 : 2.85, compat ? 1.51 : 0.80, compat ? 1.51 : 1000},
    {{0x1p-149, 0x1p-126},                // subnormals: the rare-case routine
     {0x1p-126, 0x1.fffffep127},          // every positive normal
     {0.5, 2.0},                          // around 1
     {0x1.555554p-1, 0x1.555558p-1},      // the split point 2/3 of LA and EP
     {0x1.555e00p+0, 0x1.555f00p+0},      // LA's worst
     {0x1.008000p+0, 0x1.008100p+0},      // HA's worst, low-end estimates
     {0x1.c20p-140, 0x1.c30p-140}},       // the compatible build's worst
});
}  // namespace
