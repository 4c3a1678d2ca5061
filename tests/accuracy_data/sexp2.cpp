// Base-2 exponential, single precision (one kernel in all slots): the bound
// per slot (ulp), the maximum of the sweep of every 97th float
// (tools/ulp_sweep), 0.615 in both builds.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "sExp2", Elem::f32, mpfr_exp2, {0.62, 0.62, 0.62},
    {{-149.99999f, 127.99999f},   // every finite, non-zero result
     {-1.0, 1.0},                 // around 0
     {126.0f, 127.99999f},        // the rare-case routine, normal results
     {-149.99999f, -126.0f}},     // subnormal results
});
}  // namespace
