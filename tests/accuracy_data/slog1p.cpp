// Logarithm of one plus x, single precision: bounds per slot LA, HA, EP
// (ulp), the maxima of the sweep of every float (tools/ulp_sweep): LA
// 1.96 (the worst argument kept below), HA 0.62, EP 1568; HA and EP start from the reciprocal estimate, and
// under any estimate the architecture allows (tools/ulp_sweep_avx2_check
// --estimates) reach 0.65 and 1570, so their bounds keep a margin above
// those.  The compatible build 0.50 (unit stride, in double) and 0.60
// (strided).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "sLog1p", Elem::f32, mpfr_log1p, {compat ? 0.61 : 1.96, compat ? 0.61 : 0.7, compat ? 0.61 : 1700},
    {{-0x1.fffffep-1, 0x1.fffffep127},   // every x above -1
     {-0.5, 0.5},                        // around 0
     {-0x1p-5, 0x1p-5},                  // closer to 0 (the compatible build's series)
     {0x1p118, 0x1.fffffep127},          // the rare-case routine of HA
     {-0x1p-140, 0x1p-140}},             // subnormals
    0, nullptr, {0x1.559efep-2}});
}  // namespace
