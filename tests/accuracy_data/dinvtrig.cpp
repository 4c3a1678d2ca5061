// Inverse trigonometric and hyperbolic functions, double precision: the
// largest error allowed per slot LA, HA, EP (ulp), and in the compatible
// build (one kernel in every slot), with the ranges to sweep around every
// breakpoint.  The figures are the measured maxima (tools/ulp_sweep, README,
// and the sampled test's own) with room for what a sample may miss; EP's
// are relative errors, read as r 2^53 ulps.
#include <cfloat>

#include "support/ulp.h"

namespace {

using namespace cvn::test;

void declare(const char *name, MpfrUnary reference, const BuildBounds &b, std::vector<Range> ranges,
             std::vector<double> hard = {}) {
  register_unary({name, Elem::f64, reference, {}, std::move(ranges), 0, nullptr, std::move(hard)}, b);
}

// A relative error r as ulps: at most r 2^53.
constexpr double rel(double r) { return r * 0x1p53; }

const double kHuge = DBL_MAX;

const int registered = [] {
  // Atan EP and HA start from the reciprocal estimate: their bounds hold for
  // any estimate the architecture allows (ulp_sweep_avx2_check --estimates:
  // the largest errors are this processor's, 0.733 HA).
  // Atan LA adds atan(N/4) rounded, without a low part: where the result
  // lies just below a power of two and the table value above it (0.1252,
  // atan(1/4)), that rounding is two of the result's last places (2.45).
  // Atan: the reduction's breakpoints (HA 0.4375, 0.6875, 1.1875, 2.4375 by
  // their high words; LA's multiples of 1/4 and 7.875) and the ends of HA's
  // vector path (2^-1020, 2^993).
  declare("dAtan", mpfr_atan, {3.0, 0.8, rel(2.5e-9), 0.8},
          {{-kHuge, kHuge}, {-4.0, 4.0}, {0.12, 0.13}, {0.4375, 0.4375000003}, {0.6874999999, 0.6875000003},
           {1.1874999999, 1.1875000003}, {2.4374999999, 2.4375000003}, {7.87, 7.88},
           {0x1p-1022, 0x1p-1018}, {0x1p992, 0x1p994}, {0x1.fffffffffffffp-2, 0x1.0000000000001p0}},
          // the largest LA and HA errors, the compatible kernel's and EP's
          // (2.16e7 ulp), seen
          {0x1.001a6fcdae5dp-3, 0x1.00aa2e06578dp-3, 0x1.60ed195c79113p-1, 0x1.6147168f145e7p-1,
           0x1.6065cd558044fp-1, 0x1p-18});
  // Sinh and Cosh: the thresholds of the rare-case routine (669.775390625,
  // 707.7001953125), HA's folding of k = 1 below 3 ln2/32, the overflow, and
  // the binades from 1 to 16, where Cosh LA's largest errors lie.
  const double kHyp = 710.4758600739439;
  const std::vector<Range> hyp = {{-kHyp, kHyp},   {-8.0, 8.0},    {0.0, 0.1},
                                   {669.0, 670.0}, {707.0, 708.0}, {710.0, kHyp},
                                   {-0x1p-20, 0x1p-20}, {1.0, 16.0}};
  // Sinh HA reaches 0.866 ulp near 0.111 (sinh r, sinh r cosh a0 and the
  // sum each rounded once); the compatible build forms that product
  // exactly and reaches 0.872 near 0.109 (it rounded it, 0.905 at -0.1080).
  declare("dSinh", mpfr_sinh, {2.0, 0.88, 2.0, 0.88}, hyp,
          {-0x1.bc869cb3314f3p-4, -0x1.b95596d130d98p-4, 0x1.c5df12fd0cea2p-4, 0x1.bf558a492ee4ap-4,
           -0x1.bd926cc5ecccap-4, 0x1.bd8b63dd6be88p-4, 0x1.c9363d286d1a3p-9});
  // Cosh LA/EP: the table's P, the sum Sm = P + Q and the last sum are each
  // rounded once, and the odd cubic leaves up to 0.059 ulp of the result:
  // about 1.56 in all; 1.534 seen near 8.99 (40,000,000 doubles a range).
  declare("dCosh", mpfr_cosh, {1.6, 0.85, 1.6, 0.65}, hyp,
          {0x1.0808a54fdbe8p+2, 0x1.1fc939c49a27ap+3, 0x1.1f9f55e0a5d6cp+3});
  // Tanh: the rows' edges (eighths of the binades from 0.125 to 16, 18, 20).
  declare("dTanh", mpfr_tanh, {2.15, 0.85, 2.15, 0.85},
          {{-kHuge, kHuge}, {-22.0, 22.0}, {-0.25, 0.25}, {0.12, 0.13}, {1.99, 2.01},
           {15.9, 16.1}, {17.9, 18.1}, {19.9, 20.1}},
          {0x1.0023767c65c42p-2, 0x1.f3511e2cae55ap-4, 0x1.0039a2bd25a5dp-2});  // LA's and HA's worst seen
  // Asin and Acos: the regions' edge at 0.5, the square root near 1.
  const std::vector<Range> unit = {{-1.0, 1.0},       {0.5, 1.0},       {-1.0, -0.5},
                                   {-0.5, 0.5},       {0.4999, 0.5001}, {-0.5001, -0.4999},
                                   {0.999999, 1.0},   {-1.0, -0.999999}};
  // Their AVX2 kernels start from the reciprocal-square-root estimate; the
  // bounds are the largest errors under any estimate the architecture allows
  // (ulp_sweep_avx2_check --estimates: Asin LA 3.08, HA 0.895, EP 6.5e-10;
  // Acos LA 2.11 just below 1, HA 0.899, EP 6.3e-10), this processor's below
  // them.
  declare("dAsin", mpfr_asin, {3.2, 0.95, rel(7.5e-10), 0.85}, unit);
  declare("dAcos", mpfr_acos, {2.15, 0.95, rel(7.5e-10), 0.9}, unit, {0x1.fffff0005c9f2p-1});
  // Asinh: the series up to 2^-9, the cut of 1 + W from 2^-31, the large
  // form from 2^30.  Its logarithm rounds the reciprocal estimate to a row:
  // an estimate at an end of the band can choose the neighbouring row, and
  // for small arguments the row's value and the polynomial then cancel
  // (--estimates: LA 6.67, HA 1.92 just above 2^-9, EP 5.4e-10, at the low
  // end and spread over the band; 1.90, 0.70
  // and 2.9e-11 under this processor's).  The compatible build carries the
  // square, the root and the quotient with their errors into a log1p of an
  // argument in two parts, rounded once: 0.52 (1.32 at -0.7980 and 1.01
  // just above its series' 1/16 when the tails were dropped or added after
  // the rounding).
  declare("dAsinh", mpfr_asinh, {6.8, 2.0, rel(6e-10), 0.6},
          {{-kHuge, kHuge}, {-4.0, 4.0}, {-0.01, 0.01}, {0x1p-32, 0x1p-30}, {0x1.fp-10, 0x1.1p-9},
           {0x1.fp29, 0x1.1p30}, {0.05, 0.07}},
          {-0x1.9893f13cfae3p-1, 0x1.001465164720bp-4, 0x1.0507f438e05c2p-13,
           0x1.0a805cf9a1903p-9, 0x1.000005d5d14c6p-9, -0x1.ffff2b9ba7c5ep-12,
           0x1.00000824492aep-9, 0x1.0000069b0ad8ap-9, 0x1.06160db012dc8p-13});
  // Acosh: just above 1, the cut of 1 + u, the large form from 2^30, and 4
  // to 64, where the compatible kernel's largest errors lie.  Its
  // logarithm's row, as Asinh's, under estimates at the low end of the band
  // (--estimates: LA 5.35, HA 1.10, EP 1.55e-9 just above 1; 2.79, 0.90 and
  // 2.6e-10 under this processor's).  The compatible build, its log1p
  // rounded once: 0.53 (0.999 just above 1 with the tail added after it).
  declare("dAcosh", mpfr_acosh, {5.4, 1.15, rel(1.6e-9), 0.6},
          {{1.0, kHuge}, {1.0, 4.0}, {1.0, 1.0000001}, {1.0, 1.01}, {0x1.fp29, 0x1.1p30},
           {1.5, 1.6}, {4.0, 64.0}},
          {0x1.000000825e521p+0, 0x1.0000002036f8fp+0, 0x1.000000203688bp+0, 0x1.101b426cc08ccp+4,
           0x1.7a1126e337ad8p+4, 0x1.002000306f5ecp+0, 0x1.00000007a7p+0});
  // Atanh: near 1, the cut of 1 + q from 2^-31, the tiny arguments.  Its
  // logarithm's row, as Asinh's (--estimates: LA 6.67, HA 1.10, EP 5.5e-10
  // on small arguments at the low end of the band; 1.99, 0.70 and 2.9e-11
  // under this processor's).  The compatible build, its log1p rounded
  // once: 0.50 (0.923 at 0.4027 with the tail added after it).
  declare("dAtanh", mpfr_atanh, {6.7, 1.15, rel(5.6e-10), 0.6},
          {{-1.0, 1.0}, {0.9, 1.0}, {-0.01, 0.01}, {0x1p-33, 0x1p-31}, {0x1p-972, 0x1p-968},
           {0.4, 0.6}},
          {0x1.9c6195e1d6df5p-2, 0x1.06106eaa9829ap-14, 0x1.0155fd198febfp-14, 0x1.fff3e5cee81e9p-13,
           0x1.00e0a6f3fcc9dp-14});
  // Asinpi and Acospi: the regions' edge at 0.5, the root near 1, the tiny
  // arguments (Asinpi's results subnormal below 2^-1021).  HA and EP start
  // from the reciprocal-square-root estimate (--estimates: Asinpi HA 0.941,
  // EP 8.3e-10; Acospi HA 0.880, EP 6.2e-10; this processor's 0.76, 0.83).
  std::vector<Range> unit_pi = unit;
  unit_pi.push_back({0x1p-1030, 0x1p-1010});
  unit_pi.push_back({-0x1p-30, 0x1p-30});
  // Atanpi: the HA intervals' breakpoints by high word (0.4375, 0.6875,
  // 1.1875, 2.4375), +-1, the EP and LA reciprocal past 1, the ends of the
  // vector paths (2^-1020 and 2^993; HA 2^-994 and 2^1021) and subnormal
  // quotients.
  // HA reaches 0.863 ulp near 0.407, the strided HA kernel's one-element
  // tail 0.878 and the compatible kernel 0.886 near 0.404.
  declare("dAtanpi", mpfr_atanpi, {3.2, 0.95, rel(2.6e-9), 0.95},
          {{-kHuge, kHuge}, {-4.0, 4.0}, {0.4375, 0.4375000003}, {0.6874999999, 0.6875000003},
           {1.1874999999, 1.1875000003}, {2.4374999999, 2.4375000003}, {0.999999, 1.000001},
           {0x1p-1074, 0x1p-1018}, {0x1p-996, 0x1p-992}, {0x1p992, 0x1p994}, {0x1p1020, 0x1p1022},
           {0x1p53, 0x1p55}, {-0x1p-30, 0x1p-30}},
          {0x1.960e97c45a7aep-2, 0x1.95f33927896c7p-2, 0x1.a0d8de9b45b8fp-2, 0x1.9df9db080679dp-2,
           0x1.9df9d8e7fc7e3p-2, 0x1.ffffecbf6a0ddp-1});
  declare("dAsinpi", mpfr_asinpi, {3.2, 1.0, rel(1e-9), 0.85}, unit_pi);
  declare("dAcospi", mpfr_acospi, {3.0, 0.95, rel(8e-10), 0.9}, unit_pi);
  return 0;
}();

}  // namespace
