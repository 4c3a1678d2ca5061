// Base-2 exponential, double precision (one kernel in all slots): bounds per
// slot LA, HA, EP (ulp), the maxima of the sampled sweep (tools/ulp_sweep).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "dExp2", Elem::f64, mpfr_exp2, {1e9, 1e9, 1e9},
    {{-1074.9999999999998, 1023.9999999999999},  // every finite, non-zero result
     {-1.0, 1.0},                                // around 0
     {1022.0, 1023.9999999999999},               // the rare-case routine, normal results
     {-1022.0, -1021.0},                         // the lowest normal results
     {-1074.9999999999998, -1022.0}},            // subnormal results
});
}  // namespace
