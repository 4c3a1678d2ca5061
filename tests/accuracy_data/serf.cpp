// Error function family, single precision: the largest error allowed per
// slot LA, HA, EP (ulp).  No bound is promised for these functions: the
// figures are the measured maxima (tools/ulp_sweep over every float),
// rounded up, and the worst arguments found are measured every time.
#include "support/erf_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

void declare(const char *name, MpfrUnary reference, const BuildBounds &b, std::vector<Range> ranges,
             std::vector<double> hard = {}) {
  register_unary({name, Elem::f32, reference, {}, std::move(ranges), 0, nullptr, std::move(hard)}, b);
}

const double kMaxF = 0x1.fffffep127;

const int registered = [] {
  // Sample counts for the test: MPFR's erfc slows down as its result
  // shrinks, and the inverses take a few steps of Newton's method each.
  declare("sErf", mpfr_erf, {1.93, 0.78, 4100, 0.79},
          {{-4.0, 4.0, 4000},        // every argument below the saturation
           {0.0078125, 4.0, 4000},   // the tables' range
           {-4.0, -0.0078125, 4000},
           {0x1p-149, 0x1p-100, 1000}},  // subnormal and tiny
          {-0x1.c373e6p-9, -0x1.c0edf6p-7, 0x1.c02de4p-7});
  declare("sErfc", mpfr_erfc, {1.62, 0.94, 405, 0.94},
          {{-4.0, 10.06, 4000},      // every result above 2 - 2^-24 and below 2^-150
           {0.0078125, 10.06, 1500},
           {9.0, 10.06, 300},        // subnormal results
           {-4.0, -0.0078125, 4000}},
          {0x1.287f3ap+2, 0x1.263d8ep+3, 0x1.0e7ffep+3});
  declare("sCdfNorm", normal_cdf, {1.54, 0.84, 136, 0.84},
          {{-14.2, 5.6, 4000},
           {0.0078125, 5.6, 4000},
           {-14.2, -0.0078125, 1500},
           {-14.2, -12.9, 300}},     // subnormal results
          {-0x1.1b3feap+3, -0x1.9e7dd8p+3, -0x1.897ffep+3});
  declare("sErfcx", erfcx, {0.97, 0.97, 0.97, 0.97},
          {{-9.4, kMaxF, 4000},      // every finite result
           {-9.4, -0.0078125, 4000},
           {0.0078125, 64.0, 1500},
           {64.0, kMaxF, 2000}});
  declare("sErfInv", erfinv, {3.19, 0.51, 1065, 0.51},
          {{-1.0, 1.0, 1500},
           {0.5, 1.0, 1500},         // the binades of 1 - |x| down to 2^-24
           {0.999, 1.0, 500},
           {-1.0, -0.5, 1500}},
          {-0x1.fff672p-2, -0x1.ffffc2p-2});
  declare("sErfcInv", erfcinv, {3.08, 0.51, 1065, 0.51},
          {{0.0, 2.0, 500},
           {0.5, 1.5, 1500},
           {1.5, 2.0, 1000},
           {0x1p-149, 0x1p-20, 200}},  // the tail, the rare-case routine below 2^-24
          {0x1.0004c8p-1, 0x1.00002p-1});
  declare("sCdfNormInv", normal_cdf_inverse, {2.9, 0.51, 839, 0.51},
          {{0.0, 1.0, 500},
           {0.25, 0.75, 1500},
           {0.5, 1.0, 1000},
           {0x1p-149, 0x1p-20, 200}},
          {0x1.af683p-6, 0x1.3ffffap-2});
  return 0;
}();

}  // namespace
