// Log-gamma and gamma, both precisions: one computation in every slot of
// both builds.  The bounds are the maxima of tools/ulp_sweep rounded up;
// dLGamma's lies next to -11, on both sides, where the window polynomials
// about the zeros leave 1.13 ulp.  The hard arguments of LGamma: the worst
// around each of its negative zeros (lgamma_zeros.h, from tools/lgamma_zeros).
#include "accuracy_data/lgamma_zeros.h"
#include "support/special_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const double kFloatMax = 0x1.fffffep127, kMax = 0x1.fffffffffffffp1023;

const int registered[] = {
    register_unary({
        "sLGamma", Elem::f32, log_abs_gamma, {0.6, 0.6, 0.6},
        {{-kFloatMax, kFloatMax},
         {0x1p-149, 1.0},               // R(x + 1) - ln x
         {1.0, 4.0},                    // the interval polynomials
         {4.0, 8192.0},                 // the binades
         {8192.0, 4.0850034e36},        // Stirling's formula
         {-2.0, -0x1p-149},             // the recurrence
         {-4.0, -2.0},                  // the zero windows
         {-9.0, -4.0},
         {-8192.0, -9.0},               // the reflection
         {-0x1p23, -8192.0}},
        3000,
        nullptr,
        ksLGammaZeroWorst,
    }),
    register_unary({
        "sTGamma", Elem::f32, mpfr_gamma, {0.6, 0.6, 0.6},
        {{-43.0, 35.0401},
         {0x1p-128, 2.0},
         {2.0, 35.0401},
         {-2.0, -0x1p-128},
         {-43.0, -2.0}},
        3000,
    }),
    register_unary({
        "dLGamma", Elem::f64, log_abs_gamma, {1.2, 1.2, 1.2},
        {{-kMax, kMax},
         {0x1p-1074, 0.875},
         {0.875, 4.0},
         {4.0, 512.0},
         {512.0, 2.5599833278516383e305},
         {-2.0, -0x1p-1074},
         {-15.0, -2.0},                 // the 26 windows and the recurrence
         {-17.0, -15.0},                // the product in double length
         {-512.0, -17.0},
         {-0x1p52, -512.0}},
        3000,
        nullptr,
        [] {
          // and two by the zeros next to -11 that a sampling found first.
          std::vector<double> hard = kdLGammaZeroWorst;
          hard.insert(hard.end(), {-0x1.5ffffff28cdd3p+3, -0x1.6000000d7322bp+3});
          return hard;
        }(),
    }),
    register_unary({
        "dTGamma", Elem::f64, mpfr_gamma, {0.6, 0.6, 0.6},
        {{-185.0, 171.62437695630274},
         {0x1p-1022, 2.0},
         {2.0, 171.62437695630274},
         {-2.0, -0x1p-1022},
         {-185.0, -2.0}},
        3000,
    }),
};

}  // namespace
