// Sine-cosine pairs, both precisions: the largest error allowed per slot
// LA, HA, EP (ulp), for the sine and the cosine alike.  SinCospi is one
// kernel in every slot of both builds: single precision rounds a double
// polynomial of relative error below 2^-27 once (within
// half an ulp plus 2^-27 relative, 1/8 ulp below 1), double precision
// stays within one ulp.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

int sin_cos_pi(mpfr_ptr s, mpfr_ptr c, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_sinpi(s, x, rnd);
  return mpfr_cospi(c, x, rnd);
}

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

const int registered = [] {
  const bool compat = dll_cpu_version() == 1;
  register_two_result({"sSinCos", Elem::f32, mpfr_sin_cos,
                       {compat ? 0.61 : 2.19, 0.61, compat ? 0.61 : 2.19},
                       {{-kMaxF, kMaxF},            // every float
                        // the largest errors over every float: LA and EP
                        // 2.182 ulp, the compatible build 0.605
                        {0x1.17f124p+119, 0x1.17f124p+119},
                        {0x1.d044bep+12, 0x1.d044bep+12},
                        {-524288.0, 524288.0},      // the main reduction
                        {-1e4, 1e4},                // the compatible build's reduction by pi
                        {524288.0, kMaxF},          // the large reduction
                        {0x1p-149, 0x1p-100}}});
  // dSinCos: HA and the compatible build within 0.503 ulp on 4,000,000
  // doubles per range, LA 3.40 (the degree-15 polynomial near |sin r| = 1);
  // EP keeps a relative error below 7e-9 (2^27 ulp) on its vector path.
  register_two_result({"dSinCos", Elem::f64, mpfr_sin_cos,
                       {compat ? 0.51 : 3.45, 0.51, compat ? 0.51 : 0x1p27},
                       {{-kMaxD, kMaxD},                    // every double
                        // LA's worst arguments found, 3.352, 3.389 and
                        // 3.404 ulp (the last zCIS's: one kernel)
                        {-0x1.acb0aa4fc82c5p+22, -0x1.acb0aa4fc82c3p+22, 8},
                        {0x1.08514d2a1240ap+16, 0x1.08514d2a1240cp+16, 8},
                        {0x1.e68d52660bbb7p-4, 0x1.e68d52660bbb9p-4, 8},
                        {-65536.0035, 65536.0035},          // the HA main path
                        {-0x1p23, 0x1p23},                  // the LA and EP main paths
                        {65536.0035, 0x1p23},               // the large path below 2^23
                        {0x1p23, kMaxD},                    // the large paths
                        {0x1p-1074, 0x1p-1000}},
                       false,
                       // EP's largest errors samplings found, 6.14e7 ulp
                       // of the cosine
                       {0x1.c12bb13829a22p-5, 0x1.c11d2db7d9577p-5}});
  register_two_result({"sSinCospi", Elem::f32, sin_cos_pi, {0.625, 0.625, 0.625},
                       {{-kMaxF, kMaxF},          // every float
                        {-2.0, 2.0},              // the reduction's whole range, twice
                        {0x1p-149, 0x1p-120}}});  // subnormal and tiny arguments
  register_two_result({"dSinCospi", Elem::f64, sin_cos_pi, {1, 1, 1},
                       {{-kMaxD, kMaxD},
                        {-2.0, 2.0},
                        {0.49, 0.51},              // cosines near zero
                        {0x1p51, 0x1p54},          // the last fractions and parities
                        {0x1p-1074, 0x1p-1000}}});
  return 0;
}();

}  // namespace
