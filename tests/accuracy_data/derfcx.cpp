// Scaled complementary error function, double precision: one kernel in all
// three slots, within 1 ulp of erfcx(x) = e^(x^2) erfc(x) over every finite
// result (the largest errors, about 0.86 ulp, just below 1 for tiny
// positive x).
#include "support/erf_reference.h"
#include "support/ulp.h"

namespace {
using namespace cvn::test;
const double kMax = 0x1.fffffffffffffp1023;
const int registered = register_unary({
    "dErfcx", Elem::f64, erfcx, {1.0, 1.0, 1.0},
    {{-26.628735713751489, kMax, 3000},  // every finite result
     {-26.628735713751489, -0.0078125, 3000},  // 2 e^(x^2) - erfcx(-x)
     {-1.0, 1.0, 3000},                   // interval 0, both signs
     {1.0, 4.0, 3000},                    // intervals 1 and 2
     {4.0, 0x1p512, 1500},                // interval 3
     {0x1p512, kMax, 1500},               // (1/sqrt(pi))/x, subnormal from 2.5e307
     {0x1p-1074, 0x1p-20, 1000},          // tiny, results just below 1
     // The neighbours of the seams: the intervals, the reciprocal range,
     // the overflow bound and the first subnormal results.
     {0.999, 1.001, 500},
     {3.999, 4.001, 500},
     {0x1.fffp511, 0x1.001p512, 500},
     {-26.628735713751489, -26.62, 500},
     {2.5e307, 2.6e307, 500}},
});
}  // namespace
