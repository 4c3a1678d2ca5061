// Logarithm of one plus x, double precision: bounds per slot LA, HA, EP
// (ulp).  The AVX2 build's reduction starts from the reciprocal estimate:
// under any estimate the architecture allows (tools/ulp_sweep_avx2_check
// --estimates) the maxima are LA 6.18, HA 2.19, EP 7.47e6 (this processor's
// own estimates: 1.58, 0.74, 2.08e6; EP's degree-3 polynomial keeps about 32
// bits near 0), the LA and HA ones at hard arguments below.  The compatible build
// 0.50 (unit stride, in double) and 0.74 (strided, HA rounded step by step).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dLog1p", Elem::f64, mpfr_log1p, {compat ? 0.75 : 6.3, compat ? 0.75 : 2.2, compat ? 0.75 : 8.9e6},
    {{-0x1.fffffffffffffp-1, 0x1.fffffffffffffp1023},  // every x above -1
     {-0.5, 0.5},                                      // around 0
     {-0.08, 0.08},                                    // the compatible build's series
     {-0x1p-12, 0x1p-12},                              // closer to 0
     {8.77779851006591e+304, 0x1.fffffffffffffp1023},  // the rare-case routine
     {-0x1p-1000, 0x1p-1000}},                         // tiny and subnormal
    0, nullptr, {0x1.01243dbe47808p-13, -0x1.4001797dbbe24p-11}});
}  // namespace
