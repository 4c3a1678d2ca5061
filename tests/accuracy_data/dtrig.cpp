// Trigonometric functions, double precision: the largest error allowed per
// slot LA, HA, EP (ulp) and the ranges to sweep, around every threshold.
// The bounds are the methods' stated accuracies where they hold (HA 0.52 ulp,
// Tanpi HA 1 ulp; EP relative 7e-9 for Sin, 6.83e-9 for Cos, 2.21e-11 for
// Tan, 3e-10 for Tanpi, read as r 2^53 ulps) and otherwise the maxima of the
// sweep (tools/ulp_sweep, README) rounded up: LA about 3.3 ulp for Sin, Cos
// and Tan (3.36 in Tan's large-argument path, whose table leaves a constant
// bias of up to 0.94 ulp in two rows), 2.8 for Sind and Cosd, 3.6 for Tand.
#include <cfloat>

#include "support/ulp.h"

namespace {

using namespace cvn::test;

// The compatible build has one kernel in all slots of Sin, Cos and Tan
// (bound `compat`) and three kernels for the others: its HA (`compat`), and
// LA (`compat_la`) and EP (`ep`) without fused multiply-adds.
struct Bounds {
  double la, ha, ep, compat, compat_la = 0;
};

// The sampled test takes 2,000 arguments per range (the references of huge
// arguments are costly); the measuring tool as many as it is asked for.
void declare(const char *name, MpfrUnary reference, const Bounds &b, std::vector<Range> ranges,
             std::vector<double> hard = {}) {
  const bool compat = dll_cpu_version() == 1, three = b.compat_la != 0;
  const double la = compat ? (three ? b.compat_la : b.compat) : b.la;
  const double ep = compat && !three ? b.compat : b.ep;
  register_unary({name, Elem::f64, reference, {la, compat ? b.compat : b.ha, ep},
                  std::move(ranges), 2000, nullptr, std::move(hard)});
}

// A relative error r as ulps: at most r 2^53.
constexpr double rel(double r) { return r * 0x1p53; }

// Degrees: MPFR's functions of a period of 360.
int sind(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_sinu(r, x, 360, rnd); }
int cosd(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_cosu(r, x, 360, rnd); }
int tand(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_tanu(r, x, 360, rnd); }

const double kHuge = DBL_MAX;
const double kTH = 65536.00349206588;  // the HA threshold of Sin, Cos and Tan
// Next to multiples of pi/2: pi itself, and the double nearest a multiple of
// pi/2 below 2^1024 (6381956970095103 2^797), where the remainder is smallest.
const Range kNearPi = {0x1.921fb54442d17p+1, 0x1.921fb54442d19p+1};
const Range kHardest = {0x1.6ac5b262ca1fdp+849, 0x1.6ac5b262ca201p+849};
// A subnormal argument where the compatible HA kernels of Sinpi and Tanpi
// reach 0.75 ulp (their result pi x is subnormal too).
const double kSubnormalPi = 0x0.4ec97dbd411f2p-1022;

const int registered = [] {
  declare("dSin", mpfr_sin, {3.5, 0.52, rel(7e-9), 0.52},
          {{-8.0, 8.0},
           {0x1p-1074, 0x1p-20},           // tiny
           {-kTH, kTH},                    // the HA table path
           {65535.0, 65537.0},             // the HA threshold
           {0x1.ffffffp23, 0x1.000001p24}, // the LA and EP threshold
           {kTH, 0x1p24},                  // LA and EP in line, HA large
           {0x1p24, kHuge},                // large in every slot
           {-kHuge, -0x1p24},
           {0x1.fffffp29, 0x1.00001p30},   // the EP routine's two methods
           {1e22, 1.0000001e22},
           kNearPi, kHardest},
          // The largest errors samplings found: EP 6.14e7 ulp, LA 3.33, the
          // compatible kernel's 0.503.
          {0x1.84172c3f0d1c2p+0, 0x1.edae5f74c761bp+17, 0x1.2a94c70db2915p+23,
           0x1.59546ba14dfa2p+16});
  declare("dCos", mpfr_cos, {3.5, 0.52, rel(6.83e-9), 0.52},
          {{-8.0, 8.0},
           {0x1p-1074, 0x1p-20},
           {-kTH, kTH},
           {65535.0, 65537.0},
           {0x1.fffffp22, 0x1.00001p23},   // |pi/2 - |x|| at 2^23
           {kTH, 0x1p23},
           {0x1p23, kHuge},
           {-kHuge, -0x1p23},
           {0x1.fffffp29, 0x1.00001p30},   // the EP routine's two methods
           kNearPi, kHardest},
          // EP's largest errors samplings found, 6.14e7 ulp
          {0x1.c14c1e3e0cf1ep-5, 0x1.fffff50094ab4p+22});
  // HA reaches 0.5202 ulp near 0.102, the compatible kernel 0.5228 near 64000.
  declare("dTan", mpfr_tan, {3.5, 0.53, rel(2.21e-11), 0.53},
          {{-1.5707963267948966, 1.5707963267948966},  // the Cauchy generator's range
           {-8.0, 8.0},
           {0x1p-1074, 0x1p-20},
           {-kTH, kTH},
           {65535.0, 65537.0},
           {127999.0, 128001.0},           // the LA and EP threshold
           {128000.0, kHuge},              // the large path of LA and EP
           {-kHuge, -kTH},
           kNearPi, kHardest},
          {0x1.a2a97a9404b48p-4, 0x1.f400f3ee69e3p+16});
  // Multiples of pi: the largest doubles are integers.
  declare("dSinpi", mpfr_sinpi, {3, 1, rel(1e-10), 1, 3.5},
          {{-1.0, 1.0},
           {-0.5, 0.5},
           {0x1p-1074, 0x1p-20},           // tiny: pi x
           {0x1p-972, 0x1p-968},           // the compatible HA's routine below 2^-970
           {-1000.0, 1000.0},
           {1000.0, 0x1p52},
           {0x1p51, 0x1p53},
           {-kHuge, kHuge}},
          {kSubnormalPi, -0x1.23fff987bd78ap-5});  // and HA's 0.888 ulp
  declare("dCospi", mpfr_cospi, {3, 1, rel(1e-10), 1, 3.5},
          {{-1.0, 1.0},
           {0.49, 0.51},                   // around the zero at 1/2
           {0x1p-1074, 0x1p-20},
           {-1000.0, 1000.0},
           {1000.0, 0x1p52},
           {0x1p51, 0x1p53},
           {-kHuge, kHuge}});
  declare("dTanpi", mpfr_tanpi, {4, 1, rel(3e-10), 1, 4},
          {{-1.0, 1.0},
           {0.24, 0.26},
           {0.49, 0.51},                   // the pole
           {0x1p-1074, 0x1p-20},
           {0x1p-972, 0x1p-968},
           {-1000.0, 1000.0},
           {0x1p45, 0x1p47},               // the HA slow branch at 2^46
           {0x1p48, 0x1p50},               // the LA and EP slow branch at 2^49
           {0x1p58, 0x1p60},               // even integers from 2^59
           {-kHuge, kHuge}},
          // and HA's 0.9998 ulp, the compatible LA kernel's 3.89
          {kSubnormalPi, 0x0.e7e715abaf1cp-1022, 0x1.fe807efd3cd12p-3});
  // Degrees: exact reductions, so huge arguments are as accurate as small ones.
  // Ranges of one sign (bit patterns between -a and a would put half the
  // samples near zero): sind(-x) = -sind(x) and the like hold bit for bit.
  const std::vector<Range> degrees = {
      {0x1p-1000, 360.0},
      {89.99, 90.01},                  // peaks and poles
      {0x1p-1000, 0x1p-20},            // tiny: pi/180 x (nearer the subnormal
                                       // range the tail of the product is lost;
                                       // the edge-value tests hold those values)
      {0x1p-966, 0x1p-962},            // the compatible routine's limit 2^-964
      {1.0, 1e5},
      {0x1p26 - 1000, 0x1p26 + 1000},  // the LA and EP limit of Sind
      {0x1p26, 0x1p53},
      {0x1p52 - 1000, 0x1p52 + 1000},  // the LA and EP limit of Cosd
      {0x1p66, 0x1p68},                // the fold from 2^67
      {1.0, kHuge},
      {-kHuge, -0x1p-1000}};
  declare("dSind", sind, {3, 0.52, 7e7, 0.52, 3}, degrees);
  declare("dCosd", cosd, {3, 0.52, 7e7, 0.52, 3}, degrees);
  declare("dTand", tand, {4, 0.52, 6000, 0.66, 4}, degrees);
  return 0;
}();

}  // namespace
