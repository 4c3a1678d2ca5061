// Exponential, single precision: bounds per slot LA, HA, EP (ulp), the maxima
// of the exhaustive sweep (tools/ulp_sweep): LA 2.64, HA 0.75, EP 1776 (EP's
// degree-3 polynomial keeps about 13 bits); the compatible build 0.57.
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "sExp", Elem::f32, mpfr_exp, {2.65, 0.76, 1776.0},
    {{-103.972076f, 88.7228317f},      // every finite, non-zero result
     {-1.0, 1.0},                       // around 0
     {87.3365f, 88.7228317f},          // the rare-case routine, normal results
     {-103.972076f, -87.3365f}},       // subnormal results
});
}  // namespace
