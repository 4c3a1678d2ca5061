// Exponential, double precision: bounds per slot LA, HA, EP (ulp), the maxima
// of the sampled sweep (tools/ulp_sweep): LA 3.17 (near 0.689, the worst
// argument kept below), HA 0.52, EP 2.97e7 (EP's degree-2 polynomial keeps
// about 28 bits); the compatible build 0.52.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "dExp", Elem::f64, mpfr_exp, {3.2, 0.53, 3.0e7},
    {{-745.1332191019411, 709.782712893384},  // every finite, non-zero result
     {-1.0, 1.0},                             // around 0
     {708.39599609375, 709.782712893384},     // the rare-case routine, normal results
     {-708.3964185322641, -708.39599609375},  // the rare-case routine, normal results
     {-745.1332191019411, -708.3964185322641}},  // subnormal results
    0, nullptr, {0x1.60fc285b0d4afp-1},
});
}  // namespace
