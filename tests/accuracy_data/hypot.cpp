// Hypotenuse, both precisions: the largest error allowed per slot LA, HA, EP
// (ulp).  Single EP is the reciprocal-square-root estimate (1.5 2^-12
// relative) and one rounding.  Double: the series of (1 + e)^(-1/2) leaves
// 5/16 e^3 in EP (|e| <= 3 2^-12 under any allowed estimate: 1.11e6 ulp at
// the ends of the band, 3.6e5 with this processor's) and 63/256 e^5 in LA
// (1.5 ulp at the band's ends); HA and the rare-case routine reach 0.91 ulp
// only on subnormal results, rounded twice.  The compatible build computes
// every slot as HA.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

void declare(const char *name, Elem elem, const double (&avx2)[3], const double compat,
             std::vector<PairRange> ranges, std::vector<std::array<double, 2>> hard = {}) {
  const bool cmpt = dll_cpu_version() == 1;
  register_binary({name, elem, mpfr_hypot,
                   {cmpt ? compat : avx2[0], cmpt ? compat : avx2[1], cmpt ? compat : avx2[2]},
                   std::move(ranges), false, std::move(hard)});
}

const int registered = [] {
  // The compatible build's strided kernel (the HA method without fused
  // operations) reaches 0.644 near |a| = |b|.
  declare("sHypot", Elem::f32, {2, 0.75, 6145}, 0.7,
          {{{-kMaxF, kMaxF}, {-kMaxF, kMaxF}},            // every magnitude and ratio
           {{-0x1p40, 0x1p40}, {-0x1p40, 0x1p40}},        // the vector path's sums
           {{0.5, 2.0}, {0.5, 2.0}},                      // near-equal magnitudes
           {{0x1p-34, 0x1p-33}, {0x1p-36, 0x1p-33}},      // sums near 1.375 2^-67
           {{0x1p32, 0x1.2p33}, {0x1p30, 0x1.2p33}},      // sums near 1.25 2^66
           {{-0x1p-120, 0x1p-120}, {-0x1p-120, 0x1p-120}},  // subnormal inputs
           {{0x1p120, kMaxF}, {0x1p100, kMaxF}}},         // sums beyond the float range
          // The largest LA and HA errors a sampling found, and the
          // compatible unit-stride kernel's (just above 0.5 ulp).
          {{-0x1.6b2d6ep+24, 0x1.e03becp+18}, {0x1.0fa01ep+0, 0x1.1fd308p+0},
           {0x1.4f2b6ep+0, 0x1.2cb4cap+0}, {0x1.000342p+28, 0x1.21d6b2p+23}});
  declare("dHypot", Elem::f64, {1.75, 1.0, 1.2e6}, 1.0,
          {{{-kMaxD, kMaxD}, {-kMaxD, kMaxD}},
           {{-0x1p30, 0x1p30}, {-0x1p30, 0x1p30}},
           {{0.5, 2.0}, {0.5, 2.0}},
           {{0x1p-34, 0x1p-33}, {0x1p-36, 0x1p-33}},        // sums near 2^-67
           {{0x1p32, 0x1.01p33}, {0x1p30, 0x1.01p33}},      // sums near 2^66
           {{-0x1p-1000, 0x1p-1000}, {-0x1p-1000, 0x1p-1000}},
           {{0x1p1000, kMaxD}, {0x1p900, kMaxD}}},
          {{-0x0.7e5d786ea0da4p-1022, 0x0.849f8938dacdap-1022},
           {-0x1.6f80348af7d93p+1, 0x1.43d3fdd1dd30fp-4},
           {0x1.02957b6be5c2ap+0, 0x1.01a5d17354ce7p+0}});
  return 0;
}();

}  // namespace
