// Base-2 exponential, double precision (one kernel in all slots): the bound
// per slot (ulp), the maximum of the sampled sweep (tools/ulp_sweep) in both
// builds, 0.76 on subnormal results (2^x in double rounded again at the
// subnormal's ulp); 0.52 elsewhere.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "dExp2", Elem::f64, mpfr_exp2, {0.76, 0.76, 0.76},
    {{-1074.9999999999998, 1023.9999999999999},  // every finite, non-zero result
     {-1.0, 1.0},                                // around 0
     {1022.0, 1023.9999999999999},               // the rare-case routine, normal results
     {-1022.0, -1021.0},                         // the lowest normal results
     {-1074.9999999999998, -1022.0}},            // subnormal results
});
}  // namespace
