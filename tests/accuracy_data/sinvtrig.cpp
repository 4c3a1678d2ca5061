// Inverse trigonometric and hyperbolic functions, single precision: the
// largest error allowed per slot LA, HA, EP (ulp), and in the compatible
// build (one kernel in every slot).  No bound is promised for these
// functions: the figures are the measured maxima (tools/ulp_sweep, README),
// rounded up.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

void declare(const char *name, MpfrUnary reference, const BuildBounds &b, std::vector<Range> ranges,
             std::vector<double> hard = {}) {
  register_unary({name, Elem::f32, reference, {}, std::move(ranges), 0, nullptr, std::move(hard)}, b);
}

const double kMaxF = 0x1.fffffep127;
// The largest float whose hyperbolic cosine and sine are finite.
const double kHypMax = 89.41598510742188;

const int registered = [] {
  const Range unit = {-1.0, 1.0}, half = {-0.5, 0.5};
  // The slots that start from the reciprocal or reciprocal-square-root
  // estimate (Acos, Asin, Acosh, Asinh, Atanh, Atan, Atanpi, Asinpi, Acospi)
  // hold these bounds for any estimate the architecture allows: the largest
  // error under both ends of its band and values spread over it
  // (tools/ulp_sweep_avx2_check --estimates, and the kernels' scalar models
  // driven the same way), with this processor's figure beside it in the
  // README.  Acos HA reaches 0.96 ulp in the sweep and 0.98 through the
  // scalar models with estimates of full precision (0.78 here), Asin HA 1.09
  // and LA 3.34 just above 0.5 under estimates at the ends of the band and
  // spread over it (0.75 and 2.69 here), Asinh LA 2.10 (1.99 here), Atanpi
  // LA 4.48 with an estimate of 1 at either end of the band (3.27 here).
  declare("sAcos", mpfr_acos, {2.2, 1.0, 540, 0.8}, {unit, {0.5, 1.0}, {-1.0, -0.5}});
  declare("sAsin", mpfr_asin, {3.35, 1.1, 545, 0.78},
          {unit, {0.5, 1.0}, half, {-0x1.10e400p-1, -0x1.10e300p-1}},
          {0x1.000f3ep-1, -0x1.001feap-1});
  // Acosh LA starts from the reciprocal-square-root estimate: 2.806 over
  // every float with this processor's estimates (at 0x1.01cf7ep+0), 2.864
  // with the low end of the band (every 61st float, at 0x1.01cb9ap+0); the
  // bound leaves room for what that sampling may miss.
  declare("sAcosh", mpfr_acosh, {3.0, 0.92, 2550, 0.51},
          {{1.0, kMaxF}, {1.0, 4.0}, {1.0, 1.0009765625}, {0x1p29, 0x1p31},
           {0x1.01cb00p+0, 0x1.01d000p+0}});
  declare("sAsinh", mpfr_asinh, {2.2, 0.72, 1475, 0.51},
          {{-kMaxF, kMaxF}, {-4.0, 4.0}, {-0.125, 0.125}, {0x1p29, 0x1p31}});
  // Atanh LA: 2.064 under the low end of the band (2.044 here).
  declare("sAtanh", mpfr_atanh, {2.07, 0.65, 1475, 0.51}, {unit, {0.9, 1.0}, {-0.01, 0.01}},
          {-0x1.fd63f8p-5});
  // LA (no estimate) reaches 2.466 ulp just above 1.
  declare("sAtan", mpfr_atan, {2.47, 0.85, 3772, 0.64}, {{-kMaxF, kMaxF}, {-4.0, 4.0}}, {0x1.0175acp+0});
  declare("sCosh", mpfr_cosh, {2.09, 0.6, 385, 0.58},
          {{-kHypMax, kHypMax}, {-12.0, 12.0}, {85.0, kHypMax}}, {0x1.006244p+3});
  declare("sSinh", mpfr_sinh, {1.55, 0.75, 1085, 0.73},
          {{-kHypMax, kHypMax}, {-12.0, 12.0}, {85.0, kHypMax}});
  declare("sTanh", mpfr_tanh, {1.05, 0.52, 1.05, 0.52}, {{-kMaxF, kMaxF}, {-12.0, 12.0}});
  // Atanpi HA: up to one ulp on subnormal results (|x| from 2^-125 to about
  // 2^-123.3), where the head of x/pi is rounded to float before the sum.
  declare("sAtanpi", mpfr_atanpi, {4.6, 1.01, 3780, 0.66}, {{-kMaxF, kMaxF}, {-4.0, 4.0}},
          {-0x1.9124c2p-7});  // LA's worst under estimates (4.479)
  // Asinpi LA (no estimate) reaches 2.676 ulp near |x| = 0.703.
  declare("sAsinpi", mpfr_asinpi, {2.68, 0.8, 685, 0.63}, {unit, {0.5, 1.0}, half}, {-0x1.67d6cep-1});
  // Acospi LA and EP (no estimate) reach 2.457 and 531.6 ulp.
  declare("sAcospi", mpfr_acospi, {2.46, 0.95, 532, 0.6}, {unit, {0.5, 1.0}, {-1.0, -0.5}},
          {0x1.db1ca8p-1, 0x1.fff63p-1});
  return 0;
}();

}  // namespace
