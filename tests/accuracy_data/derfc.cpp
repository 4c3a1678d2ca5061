// Complementary error function, double precision: the largest error allowed
// per slot LA, HA, EP (ulp).  No bound is promised for it: the figures are
// the measured maxima (tools/ulp_sweep), rounded up: LA 2.008 near 24.3,
// HA 0.821 and the compatible build 0.830 on subnormal results near 26.55,
// EP 6.81e6 (about 30 correct bits).  The worst arguments found are
// measured every time.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dErfc", Elem::f64, mpfr_erfc,
    {compat ? 0.83 : 2.01, 0.83, compat ? 0.83 : 6.9e6},
    {{-6.0, 27.226017111108362, 4000},          // every result above 2 - 2^-53 and not 0
     {0.0078125, 27.226017111108362, 4000},     // the tables' range
     {26.5, 27.226017111108362, 1000},          // subnormal results
     {-6.0, -0.0078125, 4000},                  // the reflection
     {-0.0078125, 0.0078125, 2000},             // row 0, the floor 2^-128
     {-5.8636, -5.8635, 500},                   // where the reflection reaches 2
     {27.2260171111, 27.226017111108362, 500}},  // below the underflow threshold
    0, nullptr,
    {0x1.852fed5b04295p+4, 0x1.852ffacdde249p+4, 0x1.a8ce836e049afp+4, 0x1.47dffff2081c6p+4,
     0x1.a8ceef6a5efd1p+4},
});

}  // namespace
