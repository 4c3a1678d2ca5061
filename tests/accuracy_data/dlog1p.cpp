// Logarithm of one plus x, double precision: bounds per slot LA, HA, EP
// (ulp), the maxima of the sampled sweep (tools/ulp_sweep): LA 1.50, HA 0.74,
// EP 2.09e6 (EP's degree-3 polynomial keeps about 32 bits near 0); the
// compatible build 0.50 (unit stride, in double) and 0.74 (strided, HA
// rounded step by step).
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const bool compat = dll_cpu_version() == 1;
const int registered = register_unary({
    "dLog1p", Elem::f64, mpfr_log1p, {compat ? 0.75 : 1.55, 0.75, compat ? 0.75 : 2.1e6},
    {{-0x1.fffffffffffffp-1, 0x1.fffffffffffffp1023},  // every x above -1
     {-0.5, 0.5},                                      // around 0
     {-0.08, 0.08},                                    // the compatible build's series
     {-0x1p-12, 0x1p-12},                              // closer to 0
     {8.77779851006591e+304, 0x1.fffffffffffffp1023},  // the rare-case routine
     {-0x1p-1000, 0x1p-1000}},                         // tiny and subnormal
});
}  // namespace
