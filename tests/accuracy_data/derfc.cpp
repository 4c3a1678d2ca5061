// Complementary error function, double precision: the largest error allowed
// per slot LA, HA, EP (ulp).  No bound is promised for it: the figures are
// the measured maxima (tools/ulp_sweep, README), rounded up: LA 1.650, HA
// 0.814, EP 6.47e6 (about 30 correct bits), the compatible build 0.815.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dErfc", Elem::f64, mpfr_erfc,
    {compat ? 0.82 : 1.66, 0.82, compat ? 0.82 : 6.5e6},
    {{-6.0, 27.226017111108362, 4000},          // every result above 2 - 2^-53 and not 0
     {0.0078125, 27.226017111108362, 4000},     // the tables' range
     {26.5, 27.226017111108362, 1000},          // subnormal results
     {-6.0, -0.0078125, 4000},                  // the reflection
     {-0.0078125, 0.0078125, 2000},             // row 0, the floor 2^-128
     {-5.8636, -5.8635, 500},                   // where the reflection reaches 2
     {27.2260171111, 27.226017111108362, 500}},  // below the underflow threshold
});

}  // namespace
