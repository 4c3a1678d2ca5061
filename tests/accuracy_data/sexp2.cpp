// Base-2 exponential, single precision (one kernel in all slots): bounds per
// slot LA, HA, EP (ulp), the maxima of the exhaustive sweep (tools/ulp_sweep).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "sExp2", Elem::f32, mpfr_exp2, {1e9, 1e9, 1e9},
    {{-149.99999f, 127.99999f},   // every finite, non-zero result
     {-1.0, 1.0},                 // around 0
     {126.0f, 127.99999f},        // the rare-case routine, normal results
     {-149.99999f, -126.0f}},     // subnormal results
});
}  // namespace
