// Power, both precisions: the largest error allowed per slot LA, HA, EP
// (ulp), for pow and powr alike.  The pairs: the whole range of each
// argument, bases near 1 with large exponents, the products b ln a at each
// slot's thresholds and at the ends of the range of results, and negative
// bases with integer exponents up to the ends of the integer classes.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

std::vector<PairRange> pairs(double max, double integers, std::initializer_list<double> targets) {
  std::vector<PairRange> r = {
      {{0x1p-1074, max}, {-64.0, 64.0}},                          // every base, moderate exponents
      {{0.5, 2.0}, {-1e6, 1e6}},                                  // bases near 1
      {{1 - 0x1p-20, 1 + 0x1p-20}, {-1e12, 1e12}},                // very near 1, huge exponents
      {{-max, -0x1p-1074}, {-integers, integers}, Pairing::integer},  // negative bases
      {{-4.0, -0.25}, {-200.0, 200.0}, Pairing::integer},
  };
  for (double target : targets)
    r.push_back({{0x1p-1074, max}, {-0x1p-12, 0x1p-12}, Pairing::product, target});
  // Bases whose reduced argument is near the ends of the single LA grid,
  // with b log2 a near its limit 125.5.
  r.push_back({{0.93, 0.97}, {-0x1p-8, 0}, Pairing::product, 86.9});
  r.push_back({{1.03, 1.07}, {-0x1p-8, 0}, Pairing::product, -86.9});
  return r;
}

void declare(const char *name, Elem elem, MpfrBinary reference, const double (&avx2)[3],
             double compat, std::vector<PairRange> ranges,
             std::vector<std::array<double, 2>> hard = {}) {
  const bool c = dll_cpu_version() == 1;
  BinaryFunction f{name, elem, reference,
                   {c ? compat : avx2[0], c ? compat : avx2[1], c ? compat : avx2[2]},
                   std::move(ranges)};
  f.hard = std::move(hard);
  register_binary(f);
}

const int registered = [] {
  // b ln a at the thresholds: the overflow and underflow limits, and the
  // flag limits of the slots (single: LA 125.5 ln 2, EP 87.30, HA the
  // overflow and 2^-136; double: LA 1021.5 ln 2, EP 708.396, HA 1000 ln 2).
  const auto single = pairs(kMaxF, 0x1p25, {88.72, 87.30, 86.99, -87.30, -94.25, -103.28, -103.97});
  auto twofold = pairs(kMaxD, 0x1p54, {709.78, 708.396, 708.0, 693.15, -708.396, -744.44, -713.0});
  // Bases within 2^-8 of 1 under exponents that take b ln a anywhere in
  // (-700, 700): where the logarithm's low part times b is large.
  twofold.push_back({{1 - 0x1p-8, 1 + 0x1p-8}, {-1.0, 1.0}, Pairing::product, 350.0});
  twofold.push_back({{1 - 0x1p-8, 1 + 0x1p-8}, {-1.0, 1.0}, Pairing::product, -350.0});
  // Known hard pairs of the single precision: Powr's results near the top
  // of the range, once rounded from the leading product alone (1.35 ulp in
  // every slot and both builds), and a base near 1 where an estimate at the
  // low end of the band picks the row next to 1 in HA (once 1.62 ulp).
  const std::vector<std::array<double, 2>> hard_single = {
      {0x1.03118cp-110, -0x1.29efeap+0},
      {0x1.031162p-110, -0x1.29effap+0},
      {0x1.3a923p+116, 0x1.19b058p+0},
      {0x1.00084ap+0, -0x1.13ba6cp+19},
      {0x1.e35446p-1, -0x1.77a386p+10},   // Pow LA, 1.41 ulp here
      {0x1.000cdp+0, -0x1.b5aa22p+18},    // Pow HA, 0.76 ulp here
  };
  // sPow LA reaches 1.30 ulp under the estimates at the ends of the band
  // the architecture allows (tools/ulp_sweep_avx2_check --estimates).
  declare("sPow", Elem::f32, mpfr_pow, {1.5, 0.9, 4096}, 1.0, single, hard_single);
  declare("sPowr", Elem::f32, mpfr_powr, {1.5, 0.9, 4096}, 1.0, single, hard_single);
  // dPow LA reaches 1.016 ulp on 200,000 pairs per range (1.018 under the
  // estimates at the ends of the band).
  // Known hard pairs of dPow LA, bases near 1 under large exponents: the
  // error of the logarithm's low part times b (once 1.835 ulp on this
  // processor, near 2^1021), and rows next to 1 that estimates at the ends
  // of the band pick, where the logarithm's high part cancels (once 2890
  // ulp under the low end, 766 under the high end, and 3.96 under the low
  // end with b log2 a near -2.4); and two where HA's vector path once
  // reached 1.03 ulp (compatible build) and 1.035 ulp (AVX2 build).
  const std::vector<std::array<double, 2>> hard = {
      {0x1.ff89b1cc21297p-1, -0x1.7f0a7b1e7373ep+19},
      {0x1.0008088d2ba7ep+0, -0x1.4d31f7e447862p+22},
      {0x1.ffafce775f8d5p-1, 0x1.16b8e460b0ff2p+20},
      {0x1.000f5487af624p+0, -0x1.c35c71035d899p+12},
      {0x1.0020a546a334bp+0, 0x1.37f08e5873d5cp+20},
      {0x1.001dc622d34dp+0, -0x1.69c666bb666b6p+20},
  };
  declare("dPow", Elem::f64, mpfr_pow, {1.1, 1.0, 0x1.0p27}, 1.0, twofold, hard);
  declare("dPowr", Elem::f64, mpfr_powr, {1.1, 1.0, 0x1.0p27}, 1.0, twofold, hard);
  return 0;
}();

}  // namespace
