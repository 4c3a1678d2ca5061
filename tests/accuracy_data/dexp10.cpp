// Base-10 exponential, double precision (one kernel in all slots): the bound
// per slot (ulp), the maximum of the sampled sweep (tools/ulp_sweep), 0.52
// (AVX2) and 0.53 (compatible build).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "dExp10", Elem::f64, mpfr_exp10, {0.53, 0.53, 0.53},
    {{-323.60724533877976, 308.2547155599167},  // every finite, non-zero result
     {-1.0, 1.0},                               // around 0
     {307.652587890625, 308.2547155599167},     // the rare-case routine, normal results
     {-307.6526555685887, -307.652587890625},   // the rare-case routine, normal results
     {-323.60724533877976, -307.6526555685887}},  // subnormal results
});
}  // namespace
