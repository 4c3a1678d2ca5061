// Complex polar functions, both precisions: the largest error allowed per
// slot LA, HA, EP (ulp).  CIS is measured on both parts of (cos x, sin x);
// Abs and Arg on pairs (re, im) drawn over the whole range, near |re| = |im|,
// around the fast paths' limits on the sum of squares and with parts far
// apart in size.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

// (cos x, sin x): the real part first.
int cos_sin(mpfr_ptr c, mpfr_ptr s, mpfr_srcptr x, mpfr_rnd_t rnd) {
  return mpfr_sin_cos(s, c, x, rnd);
}
// The argument of re + i im.
int arg(mpfr_ptr r, mpfr_srcptr re, mpfr_srcptr im, mpfr_rnd_t rnd) {
  return mpfr_atan2(r, im, re, rnd);
}

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

std::vector<PairRange> pairs(double max, double min, double low_s, double high_s) {
  // low_s and high_s: the square roots of the fast paths' limits on re^2 + im^2.
  return {
      {{-max, max}, {-max, max}},                          // every pair
      {{-4.0, 4.0}, {-4.0, 4.0}},                          // moderate parts
      {{1.0, 2.0}, {1.0, 2.0}},                            // |re| near |im|
      {{-2.0, -1.0}, {1.0, 2.0}},
      {{low_s / 2, low_s * 2}, {-low_s * 2, low_s * 2}},   // the lower limit of the sum
      {{-high_s * 2, -high_s / 2}, {high_s / 2, high_s * 2}},  // the upper limit
      {{-max, max}, {-min * 0x1p30, min * 0x1p30}},        // parts far apart in size
      {{-min * 0x1p30, min * 0x1p30}, {-max, max}},
  };
}

void declare(const char *name, Elem elem, MpfrBinary reference, const double (&avx2)[3],
             double compat, std::vector<PairRange> ranges,
             std::vector<std::array<double, 2>> hard = {}) {
  const bool c = dll_cpu_version() == 1;
  BinaryFunction f{name, elem, reference,
                   {c ? compat : avx2[0], c ? compat : avx2[1], c ? compat : avx2[2]},
                   std::move(ranges)};
  f.complex_argument = true;
  f.hard = std::move(hard);
  register_binary(f);
}

const int registered = [] {
  const bool compat = dll_cpu_version() == 1;
  TwoResultFunction ccis{"cCIS", Elem::f32, cos_sin,
                         {compat ? 0.61 : 2.19, 0.61, compat ? 0.61 : 2.19},
                         {{-kMaxF, kMaxF},          // every float
                          {-0x1.17f124p+119, -0x1.17f124p+119},  // LA and EP's largest, 2.182 ulp
                          {-524288.0, 524288.0},    // the main reduction
                          {-1e4, 1e4},              // the compatible build's short path
                          {524288.0, kMaxF},        // the large reduction
                          {0x1p-149, 0x1p-100}}};
  ccis.complex_result = true;
  register_two_result(ccis);
  TwoResultFunction zcis{"zCIS", Elem::f64, cos_sin,
                         {compat ? 0.54 : 3.45, compat ? 0.54 : 0.51, compat ? 0.54 : 0x1p27},
                         {{-kMaxD, kMaxD},
                          // the largest errors found: LA 3.40, compatible 0.531
                          {0x1.e68d52660bbb8p-4, 0x1.e68d52660bbbap-4, 8},
                          {0x1.fcc2872451b07p+16, 0x1.fcc2872451b09p+16, 8},
                          {-65536.0035, 65536.0035},  // the HA inline path
                          {-0x1p23, 0x1p23},          // the LA and EP inline paths
                          {65536.0035, 0x1p23},
                          {0x1p23, kMaxD},            // the large paths
                          {0x1p-1074, 0x1p-1000}}};
  zcis.complex_result = true;
  register_two_result(zcis);

  const auto single = pairs(kMaxF, 0x1p-126, 0x1.6a09e6p-34, 0x1p33);
  const auto twofold = pairs(kMaxD, 0x1p-1022, 0x1.6a09e6p-34, 0x1p33);
  // The EP bounds hold for any estimate the architecture allows (relative
  // error up to 1.5 2^-12), not only this processor's: cAbs EP is S times
  // the estimate of 1/sqrt(S), 1.5 2^-12 relative, up to 12288 ulp of a
  // float; zAbs EP leaves the cubic term of (1 + e)^-1/2 with e up to
  // 3 2^-12, about 1.2e-10 relative (2^21 ulp); cArg EP refines its
  // reciprocal once (2^-22) under a polynomial of 2.2e-4 relative error, and
  // zArg EP refines its reciprocal to about 2^-34 under one of 2.4e-9.
  // LA and HA refine their estimates past these bounds' reach.  cArg LA
  // (its division and degree-17 polynomial) reaches 2.97 ulp and zArg LA
  // 2.36 at |re| near |im|, where pi/2 less the polynomial is rounded twice
  // and pi/2 itself lies 0.55 ulp below its value.
  // Largest errors under any allowed estimate (ends of the band, spreads,
  // this processor's), with this processor's (an AMD EPYC) in brackets,
  // LA / HA / EP: cAbs 1.14 (1.14) / 0.61 (0.60) / 6144 (4155); zAbs
  // 1.43 (1.02) / 0.85 (0.85) / 1.11e6 (3.66e5); cArg 2.97 (2.97) /
  // 0.80 (0.80) / 3775 (3773); zArg 2.36 (2.36) / 0.76 (0.76) /
  // 2.18e7 (2.14e7).  The compatible build uses no estimate; its strided
  // Abs kernels, the vector method without fused operations, reach 0.646
  // (cAbs) and 0.926 (zAbs, on subnormal parts) where the unit-stride ones
  // keep half an ulp.
  declare("cAbs", Elem::f32, mpfr_hypot, {2.0, 1.0, 12800}, 1.0, single,
          {{0x1.69dc2p-30, 0x1.6a86a8p-23}, {0x1.1ef81ep-33, 0x1.f670fap-37},
           {0x1.2b7d5ap+0, 0x1.3faba6p+0}, {0x1.69dc8cp-30, 0x1.6a869p-23}});
  declare("zAbs", Elem::f64, mpfr_hypot, {2.0, 1.0, 0x1p22}, 1.0, twofold,
          {{0x0.ac3a9a61ae464p-1022, -0x0.3a3418e5846cdp-1022},
           {0x0.ac02647fb84bfp-1022, -0x0.39f9082291eddp-1022},
           {-0x1.312949b2c4f77p+23, 0x1.6ae57a2d97019p+27},
           {-0x1.a163a0d579d31p+17, -0x1.750206796975cp+26},
           {0x1.7130fea58873fp-494, 0x1.6d08100aa7726p-6}});
  declare("cArg", Elem::f32, arg, {3.5, 1.0, 8192}, 1.0, single,
          {{0x1.7a4328p-85, 0x1.9156a6p-86}, {0x1.f1114ap-123, 0x1.83f32p-124}});
  declare("zArg", Elem::f64, arg, {2.6, 1.0, 4.5e7}, 1.0, twofold,
          {{0x1.d76774a4af9fep+0, 0x1.d815209d024a6p+0}, {1.0, 1.0}, {-1.0, 1.0},
           {0x1.1d5fa5234a086p-999, 0x1.1c735e8951512p-1020},
           {0x1.70fee7fe15e12p+0, 0x1.70ef28265821bp+0}, {0x1.8674797c03fdp+0, -0x1.439bb35b06e2cp-1020}});
  return 0;
}();

}  // namespace
