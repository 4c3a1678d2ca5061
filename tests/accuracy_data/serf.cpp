// Error function family, single precision: the largest error allowed per
// slot LA, HA, EP (ulp).  No bound is promised for these functions: the
// figures are the measured maxima (tools/ulp_sweep, README), rounded up.
#include "support/erf_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

struct Bounds {
  double la, ha, ep, compat;
};

void declare(const char *name, MpfrUnary reference, const Bounds &b, std::vector<Range> ranges) {
  const bool compat = dll_cpu_version() == 1;
  register_unary({name, Elem::f32, reference,
                  {compat ? b.compat : b.la, compat ? b.compat : b.ha, compat ? b.compat : b.ep},
                  std::move(ranges)});
}

const double kMaxF = 0x1.fffffep127;

const int registered = [] {
  // Sample counts for the test: MPFR's erfc slows down as its result
  // shrinks, and the inverses take a few steps of Newton's method each.
  declare("sErf", mpfr_erf, {1.92, 0.74, 4100, 0.75},
          {{-4.0, 4.0, 4000},        // every argument below the saturation
           {0.0078125, 4.0, 4000},   // the tables' range
           {-4.0, -0.0078125, 4000},
           {0x1p-149, 0x1p-100, 1000}});  // subnormal and tiny
  declare("sErfc", mpfr_erfc, {1.57, 0.82, 402, 0.82},
          {{-4.0, 10.06, 4000},      // every result above 2 - 2^-24 and below 2^-150
           {0.0078125, 10.06, 1500},
           {9.0, 10.06, 300},        // subnormal results
           {-4.0, -0.0078125, 4000}});
  declare("sCdfNorm", normal_cdf, {1.46, 0.82, 135, 0.76},
          {{-14.2, 5.6, 4000},
           {0.0078125, 5.6, 4000},
           {-14.2, -0.0078125, 1500},
           {-14.2, -12.9, 300}});    // subnormal results
  declare("sErfcx", erfcx, {0.97, 0.97, 0.97, 0.97},
          {{-9.4, kMaxF, 4000},      // every finite result
           {-9.4, -0.0078125, 4000},
           {0.0078125, 64.0, 1500},
           {64.0, kMaxF, 2000}});
  declare("sErfInv", erfinv, {3.03, 0.51, 1064, 0.51},
          {{-1.0, 1.0, 1500},
           {0.5, 1.0, 1500},         // the binades of 1 - |x| down to 2^-24
           {0.999, 1.0, 500},
           {-1.0, -0.5, 1500}});
  declare("sErfcInv", erfcinv, {2.87, 0.51, 1064, 0.51},
          {{0.0, 2.0, 500},
           {0.5, 1.5, 1500},
           {1.5, 2.0, 1000},
           {0x1p-149, 0x1p-20, 200}});  // the tail, the rare-case routine below 2^-24
  declare("sCdfNormInv", normal_cdf_inverse, {2.63, 0.51, 812, 0.51},
          {{0.0, 1.0, 500},
           {0.25, 0.75, 1500},
           {0.5, 1.0, 1000},
           {0x1p-149, 0x1p-20, 200}});
  return 0;
}();

}  // namespace
