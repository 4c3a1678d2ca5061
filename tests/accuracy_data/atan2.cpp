// Two-argument arctangents, both precisions, in radians and in half-turns:
// the largest error allowed per slot LA, HA, EP (ulp).  The single EP
// polynomials are about 2.25e-4 off at q = 0 (so up to 3775 ulp), the LA
// ones reach about 3.3 ulp with the rounding of q = N/M.  The ranges cover
// every direction and ratio of magnitudes, the ratios at the interval
// breakpoints of the HA paths (single 0.375, 0.72, 1.75, 2.6875; double
// 7/16, 11/16, 19/16, 39/16), equal magnitudes, the bounds of the vector
// paths and the exponent differences where the rare-case routine changes
// its method.  The compatible build computes every slot as HA.
#include "support/ulp.h"

namespace {

using namespace cvn::test;

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

void declare(const char *name, Elem elem, MpfrBinary reference, const double (&avx2)[3],
             double compat, std::vector<PairRange> ranges, std::vector<std::array<double, 2>> hard = {}) {
  const bool cmpt = dll_cpu_version() == 1;
  register_binary({name, elem, reference,
                   {cmpt ? compat : avx2[0], cmpt ? compat : avx2[1], cmpt ? compat : avx2[2]},
                   std::move(ranges), false, std::move(hard)});
}

// Pairs around the ratio r = a/b (both signs of b), and the general ones.
std::vector<PairRange> ratios(std::initializer_list<double> breakpoints, double max) {
  std::vector<PairRange> out = {{{-max, max}, {-max, max}},            // everything
                                {{-16.0, 16.0}, {-16.0, 16.0}},        // every direction
                                {{0.99, 1.01}, {-1.01, -0.99}},        // equal magnitudes
                                {{0.99, 1.01}, {0.99, 1.01}}};
  for (double r : breakpoints) {
    out.push_back({{r * 0.98, r * 1.02}, {0.999, 1.001}});
    out.push_back({{-r * 1.02, -r * 0.98}, {-1.001, -0.999}});
  }
  return out;
}

const int registered = [] {
  struct Row {
    const char *name;
    MpfrBinary reference;
    double avx2[3], compat;
    std::vector<std::array<double, 2>> hard;  // the largest LA and HA errors a sampling found
  };
  for (const Row &row : {Row{"sAtan2", mpfr_atan2, {4, 0.9, 3800}, 0.9,
                             {{0x1.01fc0cp+0, 0x1.00385ep+0}, {-0x1.a8c95ap-124, 0x1.e8e634p+0},
                              {0x1.4adedep-124, 0x1.b27ff6p-123}, {-0x1.0e38a8p-30, 0x1.0e405cp-4}}},
                         Row{"sAtan2pi", mpfr_atan2pi, {4, 0.9, 3800}, 0.9,
                             {{0x1.fe8394p-1, 0x1.010578p+0}, {-0x1.5bc172p-98, -0x1.9ac048p-99},
                              {0x1.b47a72p-125, 0x1.15e038p-25}}}}) {
    std::vector<PairRange> r = ratios({0.375, 0.72, 1.75, 2.6875}, kMaxF);
    // Bounds of the vector paths (2^-124, 2^-125, 2^-103, 2^123) and the
    // routine's zones (exponent differences near -54 and 74).
    r.push_back({{0x1.ffp-126, 0x1.01p-124}, {-1.0, 1.0}});
    r.push_back({{0x1.ffp-104, 0x1.01p-103}, {0.5, 1.0}});
    r.push_back({{0x1.ffp122, 0x1.01p123}, {-0x1p124, 0x1p124}});
    r.push_back({{0x1p-60, 0x1p-50}, {-1.0, 1.0}});
    r.push_back({{0x1p70, 0x1p78}, {-1.0, 1.0}});
    r.push_back({{-0x1p-126, 0x1p-126}, {-0x1p-126, 0x1p-126}});  // subnormal inputs
    declare(row.name, Elem::f32, row.reference, row.avx2, row.compat, std::move(r), row.hard);
  }
  {
    std::vector<PairRange> r = ratios({0.4375, 0.6875, 1.1875, 2.4375}, kMaxD);
    // Bounds of the vector paths (2^-1020, 2^993) and the routine's zones.
    r.push_back({{0x1.fp-1021, 0x1.1p-1020}, {-1.0, 1.0}});
    r.push_back({{0x1.fp992, 0x1.1p993}, {-0x1p994, 0x1p994}});
    r.push_back({{0x1p-60, 0x1p-50}, {-1.0, 1.0}});
    r.push_back({{0x1p70, 0x1p78}, {-1.0, 1.0}});
    r.push_back({{-0x1p-1022, 0x1p-1022}, {-0x1p-1022, 0x1p-1022}});  // subnormal inputs
    // LA reaches 3.47 ulp at nearly equal magnitudes (under every estimate
    // model alike); subnormal results and parts below 2^-960, where the
    // compatible kernel's split products would lose bits.
    declare("dAtan2", Elem::f64, mpfr_atan2, {3.5, 1, 2.4e7}, 1, r,
            {{{0x1.fdec133223888p-1, 0x1.fd60bf32e79ep-1}},
             {{-0x1.82f71b98ef6aep-48, 0x1.5c03ada5624ffp+991}},
             {{-0x1.82e2c832cf497p-48, 0x1.5be6946c809fdp+991}},
             {{0x1.1c735e8951512p-1020, 0x1.1d5fa5234a086p-999}},
             {{0x1.a83f842ef3f73p-633, 0x1.a799d8a6677e0p-633}}});
    declare("dAtan2pi", Elem::f64, mpfr_atan2pi, {4, 1, 2.4e7}, 1, std::move(r),
            {{0x1.fccc69c6dbc6dp-1, 0x1.fdf54bbf6b9cep-1},
             {0x1.a400d9e66542dp-1, 0x1.fe7cf18f79feep+0},
             {-0x1.9b766e8c71f65p-827, 0x1.06000a38e9335p-542}});
  }
  return 0;
}();

}  // namespace
