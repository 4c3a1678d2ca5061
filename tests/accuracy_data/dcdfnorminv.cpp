// Inverse normal distribution function, double precision: the largest error
// allowed per slot LA, HA, EP (ulp): HA 0.51 ulp, EP 7.3e-9 relative, the
// compatible build HA's 0.51; LA 3.04, the sweep's 3.03 near p = 0.0288
// (where 2p - 1 is rounded) rather than the 2.8 its rows aim for.  Below 2^-53 + 2^-73 every slot runs the double-double routine,
// correctly rounded but near midpoints.
#include "support/erf_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

// A relative error r as ulps: at most r 2^53.
constexpr double rel(double r) { return r * 0x1p53; }

const int registered = [] {
  const bool compat = dll_cpu_version() == 1;
  const double la = compat ? 0.51 : 3.04, ep = compat ? 0.51 : rel(7.3e-9);
  // The inverse takes a few steps of Newton's method on MPFR's erfc per
  // argument: the test draws 1000 per range.
  register_unary({"dCdfNormInv", Elem::f64, normal_cdf_inverse, {la, 0.51, ep},
                  {{0x1.00001p-53, 0x1.fffffffffffffp-1},    // the vector path
                   {0.25, 0.75},                             // d = 2p - 1 exact
                   {0.5, 0x1.fffffffffffffp-1},
                   {0.02, 0.04},                             // LA's largest errors
                   {0x1p-1074, 0x1.00000fffffffffp-53, 100}, // the far tail (MPFR is slow there)
                   {0x1p-54, 0x1.00002p-53, 100}},           // both sides of its end
                  1000, nullptr, {0x1.d7d207302d3e8p-6}});  // LA's worst found, 3.03 ulp
  return 0;
}();

}  // namespace
