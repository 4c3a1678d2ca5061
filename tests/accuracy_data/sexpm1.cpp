// Exponential minus one, single precision: bounds per slot LA, HA, EP (ulp),
// the maxima of the sweep of every 97th float (tools/ulp_sweep): LA 2.47, HA
// 0.56, EP 284 (EP keeps about 13 bits); the compatible build 0.50 (unit
// stride, in double) and 0.56 (strided).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "sExpm1", Elem::f32, mpfr_expm1, {compat ? 0.57 : 2.5, 0.57, compat ? 0.57 : 290},
    {{-104.0f, 88.7228317f},           // every finite result
     {-1.0, 1.0},                      // around 0
     {-0x1p-7, 0x1p-7},                // closer to 0
     {86.6434f, 88.7228317f},          // the rare-case routine, finite results
     {-0x1p-140, 0x1p-140}},           // subnormals
});
}  // namespace
