// Base-10 exponential, single precision (one kernel in all slots): bounds per
// slot LA, HA, EP (ulp), the maxima of the exhaustive sweep (tools/ulp_sweep).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "sExp10", Elem::f32, mpfr_exp10, {1e9, 1e9, 1e9},
    {{-45.1545f, 38.5318375f},     // every finite, non-zero result
     {-1.0, 1.0},                  // around 0
     {37.92978f, 38.5318375f},     // the rare-case routine, normal results
     {-45.1545f, -37.92978f}},     // subnormal results
});
}  // namespace
