// Base-10 logarithm, single precision: bounds per slot LA, HA, EP (ulp), the
// maxima of the sweep of every 97th float (tools/ulp_sweep): LA 2.13, HA
// 0.61, EP 995; the compatible build 1.37, on subnormal arguments (its
// rare-case routine).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "sLog10", Elem::f32, mpfr_log10, {compat ? 1.37 : 2.13, compat ? 1.37 : 0.61, compat ? 1.37 : 1000},
    {{0x1p-149, 0x1p-126},                // subnormals: the rare-case routine
     {0x1p-126, 0x1.fffffep127},          // every positive normal
     {0.5, 2.0},                          // around 1
     {0x1.555554p-1, 0x1.555558p-1}},     // the split point 2/3 of LA and EP
});
}  // namespace
