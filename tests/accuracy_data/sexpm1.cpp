// Exponential minus one, single precision: bounds per slot LA, HA, EP (ulp),
// the maxima of the exhaustive sweep (tools/ulp_sweep).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "sExpm1", Elem::f32, mpfr_expm1, {1e9, 1e9, 1e9},
    {{-104.0f, 88.7228317f},           // every finite result
     {-1.0, 1.0},                      // around 0
     {-0x1p-7, 0x1p-7},                // closer to 0
     {86.6434f, 88.7228317f},          // the rare-case routine, finite results
     {-0x1p-140, 0x1p-140}},           // subnormals
});
}  // namespace
