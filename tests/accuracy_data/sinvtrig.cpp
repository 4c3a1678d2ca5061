// Inverse trigonometric and hyperbolic functions, single precision: the
// largest error allowed per slot LA, HA, EP (ulp), and in the compatible
// build (one kernel in every slot).  No bound is promised for these
// functions: the figures are the measured maxima (tools/ulp_sweep, README),
// rounded up.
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
// The largest float whose hyperbolic cosine and sine are finite.
const double kHypMax = 89.41598510742188;

const int registered = [] {
  const Range unit = {-1.0, 1.0}, half = {-0.5, 0.5};
  declare("sAcos", mpfr_acos, {100, 100, 100000, 100}, {unit, {0.5, 1.0}, {-1.0, -0.5}});
  declare("sAsin", mpfr_asin, {100, 100, 100000, 100}, {unit, {0.5, 1.0}, half});
  declare("sAcosh", mpfr_acosh, {100, 100, 100000, 100},
          {{1.0, kMaxF}, {1.0, 4.0}, {1.0, 1.0009765625}, {0x1p29, 0x1p31}});
  declare("sAsinh", mpfr_asinh, {100, 100, 100000, 100},
          {{-kMaxF, kMaxF}, {-4.0, 4.0}, {-0.125, 0.125}, {0x1p29, 0x1p31}});
  declare("sAtanh", mpfr_atanh, {100, 100, 100000, 100}, {unit, {0.9, 1.0}, {-0.01, 0.01}});
  declare("sAtan", mpfr_atan, {100, 100, 100000, 100}, {{-kMaxF, kMaxF}, {-4.0, 4.0}});
  declare("sCosh", mpfr_cosh, {100, 100, 100000, 100},
          {{-kHypMax, kHypMax}, {-12.0, 12.0}, {85.0, kHypMax}});
  declare("sSinh", mpfr_sinh, {100, 100, 100000, 100},
          {{-kHypMax, kHypMax}, {-12.0, 12.0}, {85.0, kHypMax}});
  declare("sTanh", mpfr_tanh, {100, 100, 100000, 100}, {{-kMaxF, kMaxF}, {-12.0, 12.0}});
  declare("sAtanpi", mpfr_atanpi, {100, 100, 100000, 100}, {{-kMaxF, kMaxF}, {-4.0, 4.0}});
  declare("sAsinpi", mpfr_asinpi, {100, 100, 100000, 100}, {unit, {0.5, 1.0}, half});
  declare("sAcospi", mpfr_acospi, {100, 100, 100000, 100}, {unit, {0.5, 1.0}, {-1.0, -0.5}});
  return 0;
}();

}  // namespace
