// Reciprocal, square root and inverse square root, both precisions: the
// largest error allowed per slot LA, HA, EP (ulp).
//
// AVX2 build: the bounds the algorithms promise for an estimate anywhere
// within 1.5 2^-12 (the estimates differ between processors), a relative
// bound r read as r 2^24 (float) or r 2^53 (double) ulps; where no bound is
// promised, the measured maximum rounded up.  Compatible build (all slots
// alike, no estimate instruction): the measured maximum rounded up.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

int inv(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_ui_div(r, 1, x, rnd); }

struct Bounds {
  double la, ha, ep, compat;
};

void declare(const char *name, Elem elem, MpfrUnary reference, const Bounds &b,
             std::vector<Range> ranges) {
  const bool compat = dll_cpu_version() == 1;
  register_unary({name, elem, reference,
                  {compat ? b.compat : b.la, compat ? b.compat : b.ha, compat ? b.compat : b.ep},
                  std::move(ranges)});
}

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

const int registered = [] {
  // LA: (1.5 2^-12)^2 relative before the last rounding (within 2^-22);
  // HA correctly rounded; EP the estimate.
  declare("sInv", Elem::f32, inv, {4, 0.5, 6144, 0.5},
          {{0x1p-149, 0x1p-126},            // subnormals: the rare-case routine
           {0x1p-126, kMaxF},               // every positive normal
           {-kMaxF, -0x1p-126},             // every negative normal
           {0x1.ffd0p125, 0x1.002p126}});   // the estimate's upper limit
  // LA within one ulp; EP within 2^-34.
  declare("dInv", Elem::f64, inv, {1, 0.5, 0x1p19, 0.5},
          {{0x1p-1074, 0x1p-1022},
           {0x1p-1022, 0x1p-1020},          // the lowest binade: the routine in LA, EP
           {0x1p-1020, kMaxD},
           {-kMaxD, -0x1p-1022},
           {0.5, 2.0}});
  // LA within 4 ulps; HA within 2^-18 ulp of correct rounding; EP the
  // estimate plus half an ulp.
  declare("sSqrt", Elem::f32, mpfr_sqrt, {4, 0.5 + 0x1p-18, 6144.5, 0.76},
          {{0x1p-149, 0x1p-126}, {0x1p-126, kMaxF}, {0x1p-126, 0x1p-80}, {1.0, 4.0}});
  // LA within 3 ulps, HA 0.53, EP within 2^-33.
  declare("dSqrt", Elem::f64, mpfr_sqrt, {3, 0.53, 0x1p20, 0.53},
          {{0x1p-1074, 0x1p-1022},
           {0x1p-1022, 0x1p1021},
           {0x1p1021, kMaxD},               // the top two binades: the routine
           {1.0, 4.0}});
  // LA and EP within 4 ulps; HA measured.
  declare("sInvSqrt", Elem::f32, mpfr_rec_sqrt, {4, 0.52, 4, 0.75},
          {{0x1p-149, 0x1p-126}, {0x1p-126, kMaxF}, {1.0, 4.0}});
  // LA and HA within one ulp; EP within 2^-32.
  declare("dInvSqrt", Elem::f64, mpfr_rec_sqrt, {1, 1, 0x1p21, 0.53},
          {{0x1p-1074, 0x1p-1022},
           {0x1p-1022, 0x1p-970},           // LA/HA: the routine
           {0x1p-970, 0x1p1021},
           {0x1p1021, kMaxD},
           {1.0, 4.0}});
  return 0;
}();

}  // namespace
