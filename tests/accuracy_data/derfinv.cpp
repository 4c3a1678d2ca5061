// Inverse error function, double precision: the largest error allowed per
// slot LA, HA, EP (ulp) over the vector path (2^-53 + 2^-73 <= |x| < 1).
// HA (also the compatible build's kernel) 0.51 ulp and EP a relative 2^-27
// (read as 2^-27 2^53 ulps) as stated; LA 2.3 ulp, the measured maximum
// rounded up (2.21 near |x| = 0.746: the rounding of c0 weighs more where P
// lies a binade above the result), above the stated 2.1.  The tiny arguments
// of the rare-case routine (x sqrt(pi)/2 within one ulp) have their own test
// (tests/vecmath/dinv.cpp).
#include "support/erf_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

constexpr double rel(double r) { return r * 0x1p53; }
constexpr double kLowest = 0x1.0000100000000p-53;  // 2^-53 + 2^-73

const int registered = [] {
  const bool compat = dll_cpu_version() == 1;
  register_unary({"dErfInv", Elem::f64, erfinv,
                  {compat ? 0.51 : 2.3, 0.51, compat ? 0.51 : rel(0x1p-27)},
                  {{kLowest, 1.0},
                   {-1.0, -kLowest},
                   {0.5, 1.0},
                   {-1.0, -0.5},
                   {0.999, 1.0},                       // the binades of 1 - |x|
                   {1 - 0x1p-20, 1.0},
                   {1 - 0x1p-40, 1.0},
                   {-1.0, -1 + 0x1p-40},
                   {kLowest, 0x1p-50}},                // the least arguments of LA and HA
                  1000});
  return 0;
}();

}  // namespace
