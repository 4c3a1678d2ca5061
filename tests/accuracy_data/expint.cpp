// Exponential integral, both precisions: LA and HA one computation; EP a
// vector rational function on [2^-126, 10] (single) and [2^-1022, 10]
// (double), the rest through the scalar routine.  EP's bounds follow from
// its relative errors (1.1e-5 and 2.6e-10, the reciprocal estimate moving
// the last bits); the others are the maxima of tools/ulp_sweep rounded up.
// AVX2 EP's bounds hold under any estimate the architecture allows
// (ulp_sweep_avx2_check --estimates): double 1.61e6 ulps at its worst
// argument found under every estimate model, the same as under this
// processor's own; the single
// results do not move with the estimate on the sampled arguments (the
// estimate only picks the table row of a log that is rounded from double).
// The compatible build has one kernel in every slot.
#include "support/special_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const bool compat = dll_cpu_version() == 1;

const int registered[] = {
    register_unary({
        "sExpInt1", Elem::f32, expint1, {0.7, 0.7, compat ? 0.7 : 200.0},
        {{0x1p-149, 100.0},
         {0x1p-126, 10.0},              // EP's vector path
         {0x1p-149, 1.0},               // the series
         {1.0, 100.0}},                 // e^-x/x (1 + P/Q)
        5000,
    }),
    register_unary({
        "dExpInt1", Elem::f64, expint1, {0.7, 0.7, compat ? 0.7 : 1.61e6},
        {{0x1p-1074, 745.0},
         {0x1p-1022, 10.0},
         {0x1p-1074, 1.0},
         {1.0, 745.0}},
        3000, nullptr,
        // EP's largest error found, 1.61e6 ulp here; LA and HA's just above 1.
        {0x1.38ea70ef75646p+3, 0x1.041b3d4f69b0ep+0},
    }),
};

}  // namespace
