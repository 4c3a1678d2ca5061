// Trigonometric functions, single precision: the largest error allowed per
// slot LA, HA, EP (ulp) in each build, and the ranges to sweep: the whole
// line (most floats lie on the large-argument paths) and the ranges of the
// main paths.  The bounds are the maxima of tools/ulp_sweep rounded up, with room in the slots that start from the processor's
// reciprocal estimate (Tan, Tanpi HA, Tand).  EP keeps about 12 bits in Sin,
// Cos, Sind and Cosd (relative error 1.6e-4, hence absolute 1.6e-4 in Cos)
// and about 15 in Tanpi; Tan EP loses bits next to the poles.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

int sind(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_sinu(r, x, 360, rnd); }
int cosd(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_cosu(r, x, 360, rnd); }
int tand(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_tanu(r, x, 360, rnd); }

struct Bounds {
  double la, ha, ep;
};

void declare(const char *name, MpfrUnary reference, Bounds avx2, Bounds cmpt,
             std::vector<Range> main_paths, std::vector<double> hard = {}) {
  const Bounds &b = dll_cpu_version() == 1 ? cmpt : avx2;
  std::vector<Range> ranges = {{-0x1.fffffep127, 0x1.fffffep127}};
  ranges.insert(ranges.end(), main_paths.begin(), main_paths.end());
  register_unary({name, Elem::f32, reference, {b.la, b.ha, b.ep}, std::move(ranges), 0, nullptr,
                  std::move(hard)});
}

const int registered = [] {
  const Range radians = {-10000.0, 10000.0}, circle = {-4.0, 4.0};
  declare("sSin", mpfr_sin, {2.4, 0.62, 2530}, {0.62, 0.62, 0.62}, {radians, circle});
  declare("sCos", mpfr_cos, {2.45, 0.62, 2540}, {0.62, 0.62, 0.62}, {radians, circle});
  // Every float: LA 3.65, and EP 984 next to the pole near -252.9 (its
  // remainder is a single float).
  declare("sTan", mpfr_tan, {3.66, 0.55, 1000}, {0.95, 0.95, 0.95}, {radians, circle},
          {-0x1.5149dp+0, -0x1.f9cbe2p+7});
  // Every float: the largest errors and their arguments, in both builds.
  declare("sSinpi", mpfr_sinpi, {2.46, 0.62, 2.46}, {3.01, 0.62, 3.01}, {circle},
          {-0x1.bff44ep+1, -0x1.01a33cp-1});
  declare("sCospi", mpfr_cospi, {2.5, 0.62, 2.5}, {3.1, 0.62, 3.1}, {circle});
  declare("sTanpi", mpfr_tanpi, {3.18, 1.05, 645}, {3.5, 1.05, 645},
          {circle, {-70000.0, 70000.0}}, {-0x1.ffaefap-3, -0x1.fa6b02p-3});
  const Range degrees = {-720.0, 720.0};
  declare("sSind", sind, {2.0, 0.51, 2700}, {2.11, 0.51, 2690}, {degrees},
          {-0x1.71418ep+6, -0x1.4ba3b4p+6});
  declare("sCosd", cosd, {2.05, 0.51, 2700}, {2.3, 0.51, 2700}, {degrees});
  // Tand divides by a refined reciprocal estimate: under every estimate
  // model LA keeps 3.913 (its worst argument, every float here) and EP
  // reaches 13.27 (the high end of the band, every 1009th float).
  declare("sTand", tand, {3.92, 0.95, 14}, {1.59, 2.3, 3.13}, {degrees},
          {-0x1.c8432cp+1, -0x1.663556p+6, -0x1.626902p+5, -0x1.6ba44cp+6});
  return 0;
}();

}  // namespace
