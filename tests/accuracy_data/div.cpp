// Division, both precisions: the largest error allowed per slot LA, HA, EP
// (ulp).  HA, and double LA, are correctly rounded; single LA keeps
// (1.5 2^-12)^2 relative before its last rounding, and reaches 3.72 ulp
// under the estimates at the ends of the band the architecture allows; the
// EP slots are the estimate (single, 1.5 2^-12 relative) and its
// third-order correction (double: 3.4e6 ulp under any allowed estimate,
// 2.4e5 under this processor's; tools/ulp_sweep_avx2_check --estimates).
// The compatible build divides in every slot.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

void declare(const char *name, Elem elem, const double (&avx2)[3],
             std::vector<PairRange> ranges, std::vector<std::array<double, 2>> hard = {}) {
  const bool compat = dll_cpu_version() == 1;
  BinaryFunction f{name, elem, mpfr_div,
                   {compat ? 0.5 : avx2[0], compat ? 0.5 : avx2[1], compat ? 0.5 : avx2[2]},
                   std::move(ranges)};
  f.hard = std::move(hard);
  register_binary(f);
}

// Pairs whose quotients stay below half the largest finite value: near it
// a R(b) of the estimates may round past the overflow threshold where a / b
// does not, as the arithmetic of those slots gives it.
const int registered = [] {
  // EP's largest, under the low end of the band: a quotient just past the
  // largest float, rounded below it.
  declare("sDiv", Elem::f32, {4, 0.5, 6146},
          {{{-0x1p63, 0x1p63}, {0x1p-63, kMaxF}},          // every quotient below 2^126
           {{-0x1p63, 0x1p63}, {-kMaxF, -0x1p-63}},
           {{-kMaxF, kMaxF}, {2.0, kMaxF}},                 // every dividend
           {{0.5, 2.0}, {0.5, 2.0}},                        // quotients near 1
           {{-1e6, 1e6}, {0x1.ff0p125, 0x1.008p126}},       // the estimate's upper limit
           {{-0x1p-30, 0x1p-30}, {0x1p-149, 0x1p-120}}},    // subnormal and lowest divisors
          {{-0x1.fffffep+127, 0x1.ffdcaap-1}});
  declare("dDiv", Elem::f64, {0.5, 0.5, 0x1p22},
          {{{-0x1p511, 0x1p511}, {0x1p-511, kMaxD}},
           {{-0x1p511, 0x1p511}, {-kMaxD, -0x1p-511}},
           {{-kMaxD, kMaxD}, {2.0, kMaxD}},
           {{0.5, 2.0}, {0.5, 2.0}},
           {{-1e6, 1e6}, {0x1.ffp1021, 0x1.01p1022}},
           {{-0x1p-60, 0x1p-60}, {0x1p-1074, 0x1p-1019}}});
  return 0;
}();

}  // namespace
