// Bessel functions, both precisions: one computation in every slot of both
// builds.  Near their zeros (from the first one on) J and Y are measured
// against half their envelope sqrt(2/(pi x)), that is as an absolute error:
// the routines' zone polynomials are fitted to about 5e-12 (single) and
// 1e-16 (double) absolute, and the asymptotic form takes its sine and
// cosine from polynomials good to about 2.3e-13 absolute.  The bounds are
// the maxima of tools/ulp_sweep rounded up; single-precision J0 of the
// compatible build rounds every product and sum separately.
#include <cmath>

#include "support/special_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

// Half the envelope from `start` (tenths) on, 0 below it.
template <int start>
double envelope(double x) {
  const double a = std::fabs(x);
  return a < start / 10.0 ? 0.0 : 0.5 * std::min(1.0, std::sqrt(2.0 / (M_PI * a)));
}

const double kFloatMax = 0x1.fffffep127, kMax = 0x1.fffffffffffffp1023;

UnaryFunction oscillating(const char *name, Elem elem, MpfrUnary reference, double bound,
                          std::vector<Range> ranges, Magnitude magnitude) {
  UnaryFunction f{name, elem, reference, {bound, bound, bound}, std::move(ranges), 2000};
  f.absolute_below = magnitude;
  return f;
}

const int registered[] = {
    // Every float: sI0 reaches 1.0023 ulp near 91.85 and sI1 1.0084 near
    // 81.44, in the zones that multiply the polynomial by the exponential.
    register_unary({"sI0", Elem::f32, bessel_i0, {1.01, 1.01, 1.01},
                    {{-92.0, 92.0}, {0.0, 1.25}, {1.25, 14.0}, {14.0, 36.0}, {36.0, 92.0}}, 2000, nullptr,
                    {-0x1.6f66dp+6}}),
    register_unary({"sI1", Elem::f32, bessel_i1, {1.01, 1.01, 1.01},
                    {{-92.0, 92.0}, {0.0, 8.0}, {8.0, 16.0}, {16.0, 40.0}, {40.0, 92.0}}, 2000, nullptr,
                    {0x1.45c5dap+6}}),
    // dI0 reaches 1.54 ulp near 342, in the zone that multiplies by the
    // exponential.
    register_unary({"dI0", Elem::f64, bessel_i0, {2.0, 2.0, 2.0},
                    {{-714.0, 714.0}, {0.0, 2.0}, {2.0, 12.0}, {12.0, 42.0}, {42.0, 150.0},
                     {150.0, 325.0}, {325.0, 714.0}}, 1000, nullptr, {0x1.56136db04ca71p+8}}),
    // dI1's zone up to 3 sums its series coefficients by plain steps, each
    // rounded, and rounds the product by x: 2.39 ulp near 2.9, where the
    // terms of the sum are largest against it.
    register_unary({"dI1", Elem::f64, bessel_i1, {2.5, 2.5, 2.5},
                    {{-714.0, 714.0}, {0.0, 3.0}, {3.0, 14.0}, {14.0, 45.0}, {45.0, 150.0},
                     {150.0, 325.0}, {325.0, 714.0}}, 1000, nullptr,
                    {0x1.78549dda05dp+1, 0x1.72e1f9eed8697p+1}}),
    register_unary(oscillating("sJ0", Elem::f32, mpfr_j0, dll_cpu_version() == 1 ? 1.6 : 0.6,
                               {{-kFloatMax, kFloatMax}, {0.0, 0.25}, {0.25, 3.8317060470581055},
                                {3.8317060470581055, 16.470630645751953}, {16.470630645751953, 1e4},
                                {1e4, kFloatMax}},
                               envelope<20>)),
    register_unary(oscillating("sJ1", Elem::f32, mpfr_j1, 0.6,
                               {{-kFloatMax, kFloatMax}, {0.0, 0.25}, {0.25, 2.404825448989868},
                                {2.404825448989868, 18.071063995361328}, {18.071063995361328, 1e4},
                                {1e4, kFloatMax}},
                               envelope<30>)),
    register_unary(oscillating("sY0", Elem::f32, mpfr_y0, 0.6,
                               {{0x1p-149, kFloatMax}, {0x1p-149, 0.6}, {0.6, 2.197141408920288},
                                {2.197141408920288, 18.04340171813965}, {18.04340171813965, 1e4},
                                {1e4, kFloatMax}},
                               envelope<6>)),
    register_unary(oscillating("sY1", Elem::f32, mpfr_y1, 0.6,
                               {{0x1p-149, kFloatMax}, {0x1p-126, 1.77}, {1.77, 19.64130973815918},
                                {19.64130973815918, 1e4}, {1e4, kFloatMax}},
                               envelope<15>)),
    register_unary(oscillating("dJ0", Elem::f64, mpfr_j0, 3000,
                               {{-kMax, kMax}, {0.0, 3.8317059702075125},
                                {3.8317059702075125, 38.474766234771614}, {38.474766234771614, 1e6},
                                {1e6, 0x1p29}, {0x1p29, kMax}},
                               envelope<20>)),
    register_unary(oscillating("dJ1", Elem::f64, mpfr_j1, 3000,
                               {{-kMax, kMax}, {0.0, 2.404825557695773},
                                {2.404825557695773, 36.917098353664045}, {36.917098353664045, 1e6},
                                {1e6, 0x1p29}, {0x1p29, kMax}},
                               envelope<30>)),
    register_unary(oscillating("dY0", Elem::f64, mpfr_y0, 3000,
                               {{0x1p-1074, kMax}, {0x1p-1074, 0.6}, {0.6, 1.2}, {1.2, 8.596005868331169},
                                {8.596005868331169, 36.90355531614295}, {36.90355531614295, 1e6},
                                {1e6, kMax}},
                               envelope<6>)),
    register_unary(oscillating("dY1", Elem::f64, mpfr_y1, 3000,
                               {{0x1p-1022, kMax}, {0x1p-1022, 1.77}, {1.77, 7.086051060301773},
                                {7.086051060301773, 38.48775665308154}, {38.48775665308154, 1e6},
                                {1e6, kMax}},
                               envelope<15>)),
};

}  // namespace
