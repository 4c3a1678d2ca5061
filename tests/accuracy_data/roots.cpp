// Reciprocal, square root, inverse square root, cube root, inverse cube root
// and the powers 3/2 and 2/3, both precisions: the largest error allowed per
// slot LA, HA, EP (ulp).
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

// x^(-1/3) as 1/cbrt(x), x^(2/3) as cbrt(x)^2 and x^(3/2) as x sqrt(x),
// each from a root 64 bits wider than the result (as exact as MPFR's
// power, and some seven times faster than it).
int inv_cbrt(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t c;
  mpfr_init2(c, mpfr_get_prec(r) + 64);
  mpfr_cbrt(c, x, MPFR_RNDN);
  const int t = mpfr_ui_div(r, 1, c, rnd);
  mpfr_clear(c);
  return t;
}
int pow2o3(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t c;
  mpfr_init2(c, mpfr_get_prec(r) + 64);
  mpfr_cbrt(c, x, MPFR_RNDN);
  const int t = mpfr_sqr(r, c, rnd);
  mpfr_clear(c);
  return t;
}
int pow3o2(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t s;
  mpfr_init2(s, mpfr_get_prec(r) + 64);
  mpfr_sqrt(s, x, MPFR_RNDN);  // NaN for x < 0
  const int t = mpfr_mul(r, s, x, rnd);
  mpfr_clear(s);
  return t;
}

void declare(const char *name, Elem elem, MpfrUnary reference, const BuildBounds &b,
             std::vector<Range> ranges, std::vector<double> hard = {}) {
  register_unary({name, elem, reference, {}, std::move(ranges), 0, nullptr, std::move(hard)}, b);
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
  // LA within 3 ulps, HA 0.53 (0.529 under the estimates at the ends of
  // the allowed band), EP within 2^-33.
  declare("dSqrt", Elem::f64, mpfr_sqrt, {3, 0.54, 0x1p20, 0.53},
          {{0x1p-1074, 0x1p-1022},
           {0x1p-1022, 0x1p1021},
           {0x1p1021, kMaxD},               // the top two binades: the routine
           {1.0, 4.0}});
  // LA and EP within 4 ulps on this processor, 5.14 under the estimates
  // the architecture allows (tools/ulp_sweep_avx2_check --estimates): the
  // one Newton step squares the estimate's error; HA measured (0.515).
  declare("sInvSqrt", Elem::f32, mpfr_rec_sqrt, {5.7, 0.53, 5.7, 0.75},
          {{0x1p-149, 0x1p-126}, {0x1p-126, kMaxF}, {1.0, 4.0}});
  // LA and HA within one ulp; EP within 2^-32.
  declare("dInvSqrt", Elem::f64, mpfr_rec_sqrt, {1, 1, 0x1p21, 0.53},
          {{0x1p-1074, 0x1p-1022},
           {0x1p-1022, 0x1p-970},           // LA/HA: the routine
           {0x1p-970, 0x1p1021},
           {0x1p1021, kMaxD},
           {1.0, 4.0}});
  // The bounds of the algorithms: HA 0.511, LA 2.86, EP 355 ulp; the
  // strided HA kernel's one-element tail rounds its last product and sums
  // apart, which the HA bound covers too.
  declare("sCbrt", Elem::f32, mpfr_cbrt, {2.86, 0.52, 355, 0.52},
          {{0x1p-149, 0x1p-126},  // subnormals: the rare-case routine
           {0x1p-126, kMaxF},
           {-kMaxF, -0x1p-126},
           {1.0, 8.0}});
  // LA: the table's root (rounded toward zero, within one ulp) and the last
  // rounding; HA measured (0.519 on the strided kernel's one-element tail,
  // which rounds its last product and sums apart); EP the series' 2.34e-9.
  declare("dCbrt", Elem::f64, mpfr_cbrt, {1.55, 0.53, 2.11e7, 0.53},
          {{0x1p-1074, 0x1p-1022}, {0x1p-1022, kMaxD}, {-kMaxD, -0x1p-1022}, {1.0, 8.0}},
          {0x1.200404cd0cc76p+2, -0x1.0ffbe7a0f2db8p+1022, 0x1.1000b99920567p+2});
  // HA 0.513, LA 1.61, EP 890 ulp.
  declare("sInvCbrt", Elem::f32, inv_cbrt, {1.61, 0.513, 890, 0.52},
          {{0x1p-149, 0x1p-126}, {0x1p-126, kMaxF}, {-kMaxF, -0x1p-126}, {1.0, 8.0}});
  // LA and HA measured; EP the polynomial's 1.09e-10.
  declare("dInvCbrt", Elem::f64, inv_cbrt, {3.6, 0.55, 981800, 0.55},
          {{0x1p-1074, 0x1p-1022}, {0x1p-1022, kMaxD}, {-kMaxD, -0x1p-1022}, {1.0, 8.0}},
          {-0x1.000002c959ce4p-588, 0x1.000007c271239p+1, 0x1.07fe171c5815bp+0});
  // HA below one ulp, LA below 6, EP within 1.5 2^-12 and two roundings;
  // below 2^-68 and above 2^84 the rare-case routine, within one ulp (of
  // the smallest subnormal for subnormal results).  In the compatible build
  // the strided kernels of the powers have algorithms of their own: the
  // bounds cover both forms.  EP reaches 6145.1 under estimates at the ends
  // of the band the architecture allows (the third rounding of the product).
  declare("sPow3o2", Elem::f32, pow3o2, {6, 1, 6146, 1},
          {{0x1p-149, 0x1p-68}, {0x1p-68, 0x1p84}, {0x1p84, kMaxF}, {1.0, 4.0}});
  // HA below one ulp, EP within 2^-32; LA within 2.5 ulp: the roundings of
  // h1 and of the refined root, 2^-53 each relative to the root, weigh up
  // to twice as much at the product near the top of a binade, and the
  // product's own rounding adds half an ulp.
  declare("dPow3o2", Elem::f64, pow3o2, {2.5, 1, 0x1p21, 1},
          {{0x1p-1074, 0x1p-646}, {0x1p-646, 0x1p681}, {0x1p681, kMaxD}, {1.0, 4.0}});
  // LA and HA measured; EP the cubic's 5.2e-5 and the roundings.
  // The compatible strided kernel (rounded steps) reaches 0.530016 ulp.
  declare("sPow2o3", Elem::f32, pow2o3, {2.1, 0.53, 873, 0.531},
          {{0x1p-149, 0x1p-126}, {0x1p-126, kMaxF}, {-kMaxF, -0x1p-126}, {1.0, 8.0}}, {-0x1.101f42p+127});
  // LA and HA measured; EP the polynomial's 1.7e-9.
  // The compatible strided kernel (rounded steps) reaches 0.528 ulp on a
  // subnormal argument.
  declare("dPow2o3", Elem::f64, pow2o3, {1.6, 0.53, 1.54e7, 0.53},
          {{0x1p-1074, 0x1p-1022}, {0x1p-1022, kMaxD}, {-kMaxD, -0x1p-1022}, {1.0, 8.0}},
          {0x0.28fb6a8271654p-1022});
  return 0;
}();

}  // namespace
