// Error function, double precision: the largest error allowed per slot LA,
// HA, EP (ulp).  No bound is promised: the figures are the measured maxima
// of the sampled sweep (tools/ulp_sweep), rounded up: LA 2.54 just above
// 1/256 (the d^4 and d^6 terms of the first row), HA 0.772 just below 7/256
// (the end of the series at 0), EP 314668 (about 34 bits); the compatible
// build 0.772 (at the AVX2 HA worst argument).  The worst arguments found
// are measured every time.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const bool compat = dll_cpu_version() == 1;

const int registered = register_unary({
    "dErf", Elem::f64, mpfr_erf,
    {compat ? 0.78 : 2.55, 0.78, compat ? 0.78 : 3.15e5},
    {{-6.0, 6.0},                           // every argument below the saturation
     {0.0078125, 5.9921875},                // the rows of the table
     {-5.9921875, -0.0078125},
     {0x1p-256, 0.02734375},                // HA: the series at 0
     {0.0268, 0.0279},                      // around HA's first row, 7/256
     {5.98, 5.9921875},                     // the last rows, rounding to 1
     {0x1p-1074, 0x1p-256}},                // tiny and subnormal: x 2/sqrt(pi)
    0, nullptr,
    {0x1.00224ee1a624fp-8, 0x1.c582cc90921b4p-9, 0x1.c5bfff93669d3p-9, 0x1.bfd44afc76a52p-6},
});

}  // namespace
