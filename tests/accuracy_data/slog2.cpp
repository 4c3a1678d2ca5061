// Base-2 logarithm, single precision: bounds per slot LA, HA, EP (ulp), the
// maxima of the sweep of every float (tools/ulp_sweep): LA 2.08 (the worst
// argument kept below), HA 0.68, EP 894; HA and EP start from the reciprocal estimate, and under any
// estimate the architecture allows (tools/ulp_sweep_avx2_check --estimates)
// reach 0.72 and 892, so their bounds keep a margin above those.  The
// compatible build 2.94, on subnormal arguments (its rare-case routine).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "sLog2", Elem::f32, mpfr_log2, {compat ? 2.94 : 2.09, compat ? 2.94 : 0.8, compat ? 2.94 : 1000},
    {{0x1p-149, 0x1p-126},                // subnormals: the rare-case routine
     {0x1p-126, 0x1.fffffep127},          // every positive normal
     {0.5, 2.0},                          // around 1
     {0x1.555554p-1, 0x1.555558p-1}},     // the split point 2/3 of LA and EP
    0, nullptr, {0x1.2bdc3cp+0, 0x1.522168p-127}});
}  // namespace
