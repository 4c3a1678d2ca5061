// Exponential minus one, double precision: bounds per slot LA, HA, EP (ulp),
// the maxima of the sampled sweep (tools/ulp_sweep): LA 2.91, HA 0.60, EP
// 5.19e6 (EP's degree-3 polynomial keeps about 31 bits); the compatible
// build 0.50 (unit stride, in double) and 0.60 (strided, HA rounded step by
// step).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dExpm1", Elem::f64, mpfr_expm1, {compat ? 0.61 : 3.0, 0.61, compat ? 0.61 : 5.2e6},
    {{-745.0, 709.782712893384},               // every finite result
     {-1.0, 1.0},                              // around 0
     {-0x1p-7, 0x1p-7},                        // closer to 0 (the compatible build's series)
     {-50.0, 50.0},                            // where the compatible build subtracts 1
     {707.7032713517041, 709.782712893384},    // the rare-case routine, finite results
     {-0x1p-1000, 0x1p-1000}},                 // tiny and subnormal
});
}  // namespace
