// Normal distribution function, double precision: Phi(x) = erfc(-x/sqrt(2))/2
// against MPFR.  Bounds per slot LA, HA, EP (ulp): the promised 2 and 1 ulp,
// and for EP the 2^23 ulp that a relative error of 2^-30 allows (the
// relative bound itself is checked in tests/vecmath/dcdfnorm.cpp).  The
// compatible build computes HA in every slot.
#include "support/erf_reference.h"
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const int registered = register_unary({
    "dCdfNorm", Elem::f64, normal_cdf, {2.0, 1.0, 0x1p23},
    {{-38.485408335567335, 8.3, 20000},  // every result neither 0 nor 1
     {-1.0, 1.0, 10000},                  // around 0.5, |x| down to the smallest
     {-8.3, -0.0078125, 10000},          // the first rows
     {0.0078125, 8.3, 10000},             // 1 - Q(x)
     {-38.485408335567335, -37.5, 4000},  // subnormal results
     {-37.5, -30.0, 4000}},               // the last rows
});
}  // namespace
