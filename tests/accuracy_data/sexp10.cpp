// Base-10 exponential, single precision (one kernel in all slots): the bound
// per slot (ulp), the maximum of the sweep of every 97th float
// (tools/ulp_sweep), 0.520 (AVX2) and 0.551 (compatible build).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "sExp10", Elem::f32, mpfr_exp10, {compat ? 0.56 : 0.53, compat ? 0.56 : 0.53, compat ? 0.56 : 0.53},
    {{-45.1545f, 38.5318375f},     // every finite, non-zero result
     {-1.0, 1.0},                  // around 0
     {37.92978f, 38.5318375f},     // the rare-case routine, normal results
     {-45.1545f, -37.92978f}},     // subnormal results
});
}  // namespace
