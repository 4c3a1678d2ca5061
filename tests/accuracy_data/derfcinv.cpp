// Inverse complementary error function, double precision: the largest error
// allowed per slot LA, HA, EP (ulp).  EP a relative 2^-26 (read as 2^-26
// 2^53 ulps) as stated; LA 2.76: its rows aim at 2.5 ulp, but the sampled
// sweep finds 2.758 near x = 0.2547 (the worst argument kept below), where
// the rounding of the row's constant term weighs double; HA, and the compatible build's kernel
// (HA without fused operations), 0.51 ulp for the stated "about 0.5": the
// last step is not a correct rounding (0.502 seen in both builds).  The far
// tail below 2^-53 + 2^-73 is the double-double routine's: correctly rounded
// but near midpoints in the AVX2 build, within one ulp in the compatible
// build, whose own tests measure it there.
#include "support/erf_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

constexpr double rel(double r) { return r * 0x1p53; }
constexpr double kLowest = 0x1.0000100000000p-53;  // 2^-53 + 2^-73

const int registered = [] {
  const bool compat = dll_cpu_version() == 1;
  std::vector<Range> ranges = {{kLowest, 2.0},
                               {0.5, 1.5},
                               {kLowest, 0.5},
                               {1.5, 2.0},
                               {2 - 0x1p-40, 2.0},   // the binades of 2 - x
                               {kLowest, 1e-10}};    // the least arguments of the vector path
  if (!compat) ranges.push_back({0x1p-1074, kLowest});  // the far tail
  register_unary({"dErfcInv", Elem::f64, erfcinv,
                  {compat ? 0.51 : 2.76, 0.51, compat ? 0.51 : rel(0x1p-26)},
                  std::move(ranges), 1000, nullptr, {0x1.04d423c9522a7p-2}});
  return 0;
}();

}  // namespace
