// Complex elementary functions (the element-loop kernels, one kernel in all
// three slots of both builds): the MPC reference, the largest error per part
// (ulps; normwise below one ulp of the modulus, see support/complex_ulp.h)
// and the arguments to measure: the plane by modulus and angle over many
// scales, the branch cuts, the crossovers of the inverse functions' methods
// (|Re| near 0.6417 |z| for acos, |Im| near 0.9 for asinh, the 1.5 of their
// logarithm part, |z| near 1 for atanh and log10), |x| = 512 and 2048 where
// tanh and cosh change method, and arguments of 2^30 and more for the
// reduction of sine and cosine, and the worst arguments tools/ulp_sweep
// found at 100,000 and 1,000,000 a case (the vector kernels' also at
// 4,000,000, and under every estimate model).  The bounds are its maxima
// rounded up: half an ulp and a little, except the double powers, whose
// product b ln a in double precision costs about |b ln a| ulps of the
// modulus, many more in a part small against it (the float Powx keeps a
// little of that after rounding to float).
#include <cfloat>
#include <cmath>

#include "support/complex_ulp.h"

namespace {

using namespace cvn::test;

constexpr double kPi = 3.141592653589793;
// Cases whose MPC references are slow (tiny parts, huge exponentials): fewer
// arguments in the test; the measuring tool takes as many as it is asked for.
constexpr uint64_t kSlow = 40;

struct Scales {
  double tiny, small, big, huge, overflow;  // the element type's landmarks
};
constexpr Scales kFloat = {1e-40, 0x1p-20, 0x1p20, 1e38, 88.0};
constexpr Scales kDouble = {1e-310, 0x1p-30, 0x1p30, 1e307, 709.0};

// The plane over every scale, and the parts of trigonometric and hyperbolic
// arguments where they overflow, change method or are reduced.  `along` the
// axis of the hyperbolic argument (real part for cosh, imaginary for cos).
std::vector<ComplexCase> direct(const Scales &s, bool imaginary_axis, double switch_at) {
  auto at = [imaginary_axis](double lo, double hi, double lo2, double hi2) {
    return imaginary_axis ? box(lo2, hi2, lo, hi) : box(lo, hi, lo2, hi2);
  };
  return {{polar(0x1p-10, 0x1p6)},
          {polar(s.tiny, s.small), {}, kSlow},
          {at(-s.overflow - 12, s.overflow + 12, -4, 4), {}, kSlow},
          {at(s.overflow - 4, s.overflow + 4, -kPi, kPi), {}, kSlow},
          {at(switch_at - 8, switch_at + 8, -4, 4), {}, kSlow},
          {at(-2, 2, s.big, s.big * 1024)},
          {at(-1, 1, s.huge / 16, s.huge)},
          {at(0.5, 3, -0x1p-10, 0x1p-10)},
          {at(-0x1p-10, 0x1p-10, 0.5, 8)}};
}

// The inverse functions: the plane, both axes and their branch cuts, and
// the crossovers.  `cut_imaginary`: the cuts lie on the imaginary axis
// (asinh, atan), otherwise on the real one.
std::vector<ComplexCase> inverse(const Scales &s, bool cut_imaginary) {
  auto at = [cut_imaginary](double lo, double hi, double lo2, double hi2) {
    return cut_imaginary ? box(lo2, hi2, lo, hi) : box(lo, hi, lo2, hi2);
  };
  return {{polar(0x1p-6, 0x1p6)},
          {polar(s.tiny, s.small), {}, kSlow},
          {polar(s.big, s.huge)},
          {polar(0.97, 1.03)},
          {polar(1.3, 1.8)},
          {at(1, s.big, -s.small, s.small)},
          {at(-s.big, -1, -s.small, s.small)},
          {at(0.995, 1.005, 0x1p-40, 0x1p-8)},
          {at(-1, 1, -0x1p-8, 0x1p-8), {}, kSlow},
          {at(0.62, 0.66, 0x1p-30, 0.05)},
          {at(0.85, 0.95, 0x1p-30, 0.05)},
          {at(0x1p-30, 0x1p-6, 0.62, 0.66)},
          {at(0x1p-30, 0x1p-6, 0.85, 0.95)}};
}

std::vector<ComplexCase> logarithm(const Scales &s) {
  return {{polar(0x1p-6, 0x1p6)}, {polar(s.tiny, s.small)}, {polar(s.big, s.huge)},
          {polar(0.97, 1.03)},    {polar(0.999, 1.001)},    {box(-2, -0.5, -s.small, s.small)}};
}

// The logarithms' vector kernels: the plane, both sides of the flag bounds
// (2^-125 and 2^123 single, 2^-500 and 2^500 double), and where the real
// part changes method (|z|^2 - 1 = +-0.03 single; double: |z| near the
// window's ends sqrt(15/32) and sqrt(17/16)).
std::vector<ComplexCase> vector_logarithm(const Scales &s) {
  std::vector<ComplexCase> cases = logarithm(s);
  const bool single = s.overflow < 100;
  cases.insert(cases.end(), {{polar(single ? 0x1p-126 : 0x1p-501, single ? 0x1p-124 : 0x1p-499)},
                             {polar(single ? 0x1p122 : 0x1p499, single ? 0x1p124 : 0x1p501)},
                             {polar(0.983, 0.987)},
                             {polar(1.013, 1.017)},
                             {polar(0.68, 0.69)},
                             {polar(1.025, 1.035)}});
  return cases;
}

// Powers: moderate bases and exponents, integer-like exponents, and the
// edge of the range.
std::vector<ComplexCase> power(const Scales &s) {
  return {{polar(0x1p-4, 0x1p4), box(-4, 4, -4, 4)},
          {polar(0.5, 2), box(-30, 30, -2, 2)},
          {box(-3, 3, -3, 3), box(-3, 3, -0x1p-20, 0x1p-20)},
          {polar(8, 32), box(s.overflow / 5, s.overflow / 2, -1, 1)}};
}

// The exponential: the plane, the real parts where the vector paths hand
// over (87.33654 in LA/EP, 88.72 where float overflows) and the results
// become subnormal, the imaginary parts about 10000 (the last the vector
// paths take) and beyond it through every reduction, and tiny ones.
std::vector<ComplexCase> exponential(const Scales &s) {
  return {{box(-10, 10, -10, 10)},
          {box(-s.overflow - 16, s.overflow + 1, -4, 4), {}, kSlow},
          {box(-2, 2, 9990, 10010)},
          {box(-2, 2, 10010, 0x1p30)},
          {box(-1, 1, 0x1p30, s.huge)},
          {box(-4, 4, -s.small, s.small)}};
}

// The double exponential: the plane, the real parts about 512 (where the HA
// vector path hands over), up to the overflow and down through the
// subnormal results, the imaginary parts about 512 and about 65536.0035
// (where the LA/EP reduction by pi/256 gives way to the bits of 1/(2 pi)),
// beyond it to the largest, and tiny ones.
std::vector<ComplexCase> double_exponential() {
  return {{box(-10, 10, -10, 10)},
          {box(-746, 711, -4, 4), {}, kSlow},
          {box(500, 524, -4, 4)},
          {box(-2, 2, 500, 524)},
          {box(-2, 2, 65530, 65540)},
          {box(-1, 1, 65540, 0x1p40)},
          {box(-1, 1, 0x1p40, 1e307)},
          {box(-4, 4, -0x1p-30, 0x1p-30)}};
}

// The square root: the plane over every scale, both sides of the cut along
// the negative real axis, the axes, parts far apart in size (the scaled
// formula's exponent gap) and subnormal parts.
std::vector<ComplexCase> square_root(const Scales &s) {
  return {{polar(0x1p-6, 0x1p6)},
          {polar(s.tiny, s.small)},
          {polar(s.big, s.huge)},
          {box(-s.big, -1, -s.small, s.small)},
          {box(-4, 4, -0x1p-20, 0x1p-20)},
          {box(-0x1p-20, 0x1p-20, -4, 4)},
          {box(s.tiny, s.small, s.big, s.huge)},
          {box(-s.huge, -s.big, -s.small, -s.tiny)}};
}

struct Bounds {
  double c, z;
};
// Hard arguments (a, b) of the float and the double function.
using HardList = std::vector<std::array<Complex, 2>>;
struct Hard {
  HardList c, z;
};

// The worst arguments the sweeps found, of the float and the double
// function; at(): of a function of one argument.
Hard worst(Complex c, Complex z) { return {{{c, {}}}, {{z, {}}}}; }
HardList at(std::initializer_list<Complex> arguments) {
  HardList out;
  for (const Complex &a : arguments) out.push_back({a, {}});
  return out;
}

void declare(const char *name, ComplexForm form, MpcUnary reference, MpcBinary reference2,
             Bounds bound, std::vector<ComplexCase> (*cases)(const Scales &), Hard hard = {}) {
  register_complex({std::string("c") + name, Elem::f32, form, reference, reference2, bound.c,
                    cases(kFloat), {}, hard.c});
  register_complex({std::string("z") + name, Elem::f64, form, reference, reference2, bound.z,
                    cases(kDouble), {}, hard.z});
}

const int registered = [] {
  const ComplexForm one = ComplexForm::one;
  declare("Cos", one, mpc_cos, nullptr, {0.501, 0.51},
          [](const Scales &s) { return direct(s, true, 2048); },
          {at({{0x1.fd23d6p-107, 0x1.12a5fep+0}, {0x1.94141p-9, -0x1.bd1468p-9}}),
           at({{0x1.9bc55208617c4p-4, 0x1.0fec7256b5925p-4},
               {0x1.72c838602ced9p+0, -0x1.b00d57dbb5a7ap-21}})});
  declare("Sin", one, mpc_sin, nullptr, {0.501, 0.51},
          [](const Scales &s) { return direct(s, true, 2048); },
          {at({{0x1.b25b1ap+124, -0x1.682bb2p-105}, {0x1.a72d8ep-49, 0x1.344d88p+0}}),
           at({{0x1.7c615b422aa4bp-11, 0x1.cd10703721f2bp-9},
               {0x1.fdad573817704p-7, 0x1.e92229e318eb3p-9}})});
  declare("Tan", one, mpc_tan, nullptr, {0.501, 0.51},
          [](const Scales &s) { return direct(s, true, 512); },
          worst({0x1.cdb188p-51, 0x1.a94a74p+0}, {-0x1.923ea1ec3c498p-922, 0x1.769432698e0e8p+1}));
  declare("Cosh", one, mpc_cosh, nullptr, {0.501, 0.51},
          [](const Scales &s) { return direct(s, false, 2048); },
          {at({{0x1.1828bcp-35, 0x1.6eb4eep+2}, {0x1.1fe048p+5, 0x1.5bb368p+5}}),
           at({{0x1.396a2075c588bp+1, -0x1.127c5f41db679p-17},
               {-0x1.fbd669d102489p-10, -0x1.6d04998d828b3p-8}})});
  declare("Sinh", one, mpc_sinh, nullptr, {0.501, 0.51},
          [](const Scales &s) { return direct(s, false, 2048); },
          {at({{0x1.ae6f46p-12, 0x1.b23dacp+0}, {0x1.1fe048p+5, 0x1.5bb368p+5}}),
           at({{-0x1.c72924002fa4ap-19, 0x1.1f640fee308e7p+32},
               {0x1.7705048d8cdeep-8, -0x1.af9e7a093d4aap-8}})});
  declare("Tanh", one, mpc_tanh, nullptr, {0.501, 0.51},
          [](const Scales &s) { return direct(s, false, 512); },
          worst({0x1.a3a8ap-42, 0x1.1c572ap-1}, {-0x1.72a2acff9de96p-773, 0x1.99c4d59e51512p+32}));
  declare("Acos", one, mpc_acos, nullptr, {0.501, 0.51},
          [](const Scales &s) { return inverse(s, false); },
          {at({{0x1.b32bf4p-10, 0x1.c3251ep-1}, {0x1.110b46p-26, -0x1.ef7efep-26}}),
           at({{0x1.467815d049f2p-1, 0x1.54ef22fc739aep-12},
               {0x1.5679fcd5e4917p-2, 0x1.21c54a2947674p+0}})});
  declare("Asin", one, mpc_asin, nullptr, {0.501, 0.51},
          [](const Scales &s) { return inverse(s, false); },
          {at({{0x1.feae04p-1, 0x1.81a6f4p-25},
               {0x1.3ae194p-69, -0x1.a6a59p-11},
               {0x1.3ae1bp-69, -0x1.a6a59p-11}}),
           at({{-0x1.dca34406f10d6p-1, 0x1.37f99ad57146ep-2}})});
  declare("Atan", one, mpc_atan, nullptr, {0.501, 0.55},
          [](const Scales &s) { return inverse(s, true); },
          {at({{0x1.ff3038p+1, 0x1.aec2b2p+4}, {-0x1.8f93aep+25, -0x1.669d5ap+24}}),
           at({{-0x1.675cc05c6359dp-5, 0x1.fa00449710a8bp-8},
               {-0x1.6741a1ab20261p-5, 0x1.fa1b213ea4f13p-8}})});
  declare("Acosh", one, mpc_acosh, nullptr, {0.501, 0.51},
          [](const Scales &s) { return inverse(s, false); },
          {at({{0x1.b32bf4p-10, 0x1.c3251ep-1}, {0x1.110b46p-26, -0x1.ef7efep-26}}),
           at({{0x1.467815d049f2p-1, 0x1.54ef22fc739aep-12},
               {0x1.5679fcd5e4917p-2, 0x1.21c54a2947674p+0}})});
  declare("Asinh", one, mpc_asinh, nullptr, {0.501, 0.51},
          [](const Scales &s) { return inverse(s, true); },
          {at({{0x1.915354p+0, 0x1.884356p-1}, {0x1.753d3ep-9, -0x1.ae13c6p-12}}),
           at({{0x1.e710c9bba8f46p-14, 0x1.b8146fbd6be7p-1},
               {-0x1.35ed05c0d5b2p-1, -0x1.4351009bf75b7p+0}})});
  declare("Atanh", one, mpc_atanh, nullptr, {0.501, 0.56},
          [](const Scales &s) { return inverse(s, false); },
          {at({{0x1.bae67ap-1, 0x1.4dc136p-9}, {-0x1.a4cf8ep+24, 0x1.6383d8p+25}}),
           at({{-0x1.757de32515cbbp-7, -0x1.ac6ffa70c055p-5},
               {0x1.ed5487294c83ap-7, -0x1.f9298b50d23aap-1}})});
  declare("Log10", one, mpc_log10, nullptr, {0.501, 0.53}, logarithm,
          {at({{0x1.278954p-3, 0x1.f1cdd2p-1}, {-0x1.5dd426p+5, -0x1.cabd1cp+3}}),
           at({{-0x1.3762422530a9bp-1, -0x1.8be2790810ecp-1},
               {-0x1.199401f7f7051p-4, 0x1.036f4c98cf03ep+0}})});
  // The vector kernels (LA, HA, EP): their largest errors in 1,000,000 to
  // 4,000,000 arguments a case and second passes around each case's worst
  // (tools/ulp_sweep), with room for what that may miss.
  register_complex({"cExp", Elem::f32, one, mpc_exp, nullptr, 0, exponential(kFloat),
                    {2.4, 0.65, 2.4},
                    at({{0x1.9c50f2p-10, -0x1.07326ep-4},
                        {0x1.357e92p-15, -0x1.0bd94ap-1},
                        {-0x1.340098p-25, -0x1.3dd122p-42},
                        {-0x1.34009ap-25, -0x1.3dbac4p-42},
                        {-0x1.34009ap-25, -0x1.3df7bp-42}})});
  register_complex({"zExp", Elem::f64, one, mpc_exp, nullptr, 0, double_exponential(),
                    {2.3, 0.53, 2.3},
                    at({{0x1.26fff75ceddeep-45, -0x1.de7bc1e50939ap-5},
                        {0x1.26ff5778bd11ap-45, -0x1.de9ab0a82c6f2p-5},
                        {-0x1.bf142683f33cdp+1, 0x1.4056885d3d7fbp-306},
                        {0x1.6a557667fee9ap-626, 0x1.fc7e6224831a6p+8},
                        {0x1.fe137b57defc8p+8, 0x1.26cbf0594af7bp-986},
                        {0x1.f5b5b8e85847p+8, -0x1.1e1675f22fff4p-29},
                        {0x1.f997693ed8bc7p+8, -0x1.4ed1a964f7aacp-17}})});
  register_complex({"cSqrt", Elem::f32, one, mpc_sqrt, nullptr, 0, square_root(kFloat),
                    {3.3, 0.501, 3.3},
                    at({{-0x1.56f3cp+79, -0x1.038e7ep+85},
                        {-0x1.56f34p+79, -0x1.038e8p+85},
                        {-0x1.fffffep+127, -0x1.e9fe36p+103},
                        {-0x1.fffffep+127, -0x1.e312e2p+103},
                        {0x1.fffffep+127, -0x1.e34304p+103}})});
  register_complex({"zSqrt", Elem::f64, one, mpc_sqrt, nullptr, 0, square_root(kDouble),
                    {3.3, 0.51, 3.3},
                    at({{-0x1.e27077b58036ep-842, 0x1.069fa20f336c2p-837},
                        {-0x1.03c1adcdac877p+815, -0x1.0f00d1c8ca72fp+819},
                        {0x1.5117317dd65b5p+108, -0x1.3df5eb0c96233p+108},
                        {-0x1.acb217ec2671ap-3, 0x1.f1ef4e3ab1463p-3},
                        {-0x1.d011d19efb31cp-965, 0x1.00d73bb08ecc1p-961},
                        {-0x1.accf9d1d3214cp-3, 0x1.f1d3fecae0f61p-3}})});
  // Both powers also at a = e, b = 2 pi i in the element type, where ln a
  // rounds to 1 and b ln a to 2 pi's double, and at the neighbours of those
  // that a sweep of the nine around them found worst: the imaginary part,
  // a few ulps of the modulus from the exact one, is small against it
  // (zPow 3.39e15 of its own ulps, the neighbour 1.40e16).
  declare("Pow", ComplexForm::pow, nullptr, mpc_pow, {0.501, 1.5e16}, power,
          Hard{HardList{{{{0x1.60741p-5, -0x1.95220cp-5}, {0x1.6512dp-13, -0x1.20ec04p-45}}},
                        {{{0x1.5bf0a8p+1, 0}, {0, 0x1.921fb6p+2}}},
                        {{{0x1.5bf0a6p+1, 0}, {0, 0x1.921fb4p+2}}}},
               HardList{{{{0x1.16fcfaeee8301p+4, 0x1.210b8d57d69f8p+3},
                          {0x1.2e5a489fc4208p+7, 0x1.b46ad4d224fc3p-783}}},
                        {{{0x1.00befec2644ecp+2, 0x1.e274409205b07p+3},
                          {0x1.c299b92997ac8p+7, 0x1.d436e9fc81c4ep-63}}},
                        {{{0x1.5bf0a8b145769p+1, 0}, {0, 0x1.921fb54442d18p+2}}},
                        {{{0x1.5bf0a8b14576ap+1, 0}, {0, 0x1.921fb54442d17p+2}}}}});
  declare("Powx", ComplexForm::powx, nullptr, mpc_pow, {0.63, 1.5e16}, power,
          Hard{HardList{{{{0x1.9e0b32p-71, -0x1.ed5804p+0}, {-0x1.8p+1, -0x1p-20}}},
                        {{{-0x1.c485cp-1, -0x1.3e568ep-59}, {-0x1.8p+1, -0x1p-20}}},
                        {{{0x1.5bf0a8p+1, 0}, {0, 0x1.921fb6p+2}}},
                        {{{0x1.5bf0a6p+1, 0}, {0, 0x1.921fb4p+2}}}},
               HardList{{{{-0x1.004f25aae0136p+0, 0x1.3f95533f5383ep-795}, {-0x1.8p+1, -0x1p-20}}},
                        {{{0x1.0c87af63fbdc3p+3, -0x1.c0f2bd8f22fp+4},
                          {0x1.8d8bf22fe9332p+7, -0x1.9ff7e8069895p-346}}},
                        {{{0x1.5bf0a8b145769p+1, 0}, {0, 0x1.921fb54442d18p+2}}},
                        {{{0x1.5bf0a8b14576ap+1, 0}, {0, 0x1.921fb54442d17p+2}}}}});
  // The AVX2 logarithms start from the reciprocal estimate: their bounds
  // hold the largest errors under every estimate model too; the compatible
  // build's strided kernels reach 0.865 (cLn) and 0.881 (zLn).
  register_complex({"cLn", Elem::f32, one, mpc_log, nullptr, 0, vector_logarithm(kFloat),
                    {3.8, 0.95, 3900},
                    at({{0x1.042d3ap+0, 0x1.042834p-10},
                        {0x1.f95dfcp-1, -0x1.f95ba4p-10},
                        {0x1.e49114p-4, 0x1.e490c2p-14},
                        {0x1.459dbep-125, -0x1.47dbc2p-125},
                        {0x1.bbcc0ap-102, 0x1.c77d6ap-103},
                        {0x1.c85ce6p-1, -0x1.dfb97ap-2},
                        {0x1.9c09ep-103, 0x1.40125ep-102},
                        {0x1.9c28ccp-103, 0x1.401b2p-102},
                        {0x1.9a3224p-36, 0x1.3a9c44p-35},
                        {0x1.96c34p-36, 0x1.3647eep-35},
                        {0x1.a09c9p-6, 0x1.42aee6p-5},
                        {0x1.69bf88p-127, 0x1.d0722cp-127},
                        {-0x1.8b3fa2p-1, 0x1.453d7p-1}})});
  register_complex({"zLn", Elem::f64, one, mpc_log, nullptr, 0, vector_logarithm(kDouble),
                    {3.8, 0.95, 2.4e7},
                    at({{0x1.043a50032b4bcp+0, 0x1.0439d15d112bap-10},
                        {0x1.0000100a7e148p+0, -0x1.ffff617b5a16ep-13},
                        {0x1.0000058262279p+0, -0x1.ff9f3dcb243dcp-10},
                        {0x1.eb27771a8992ap-1, 0x1.823a936171a5ep-2},
                        {0x1.eb27d8f1b7596p-1, 0x1.823b341e98e9cp-2},
                        {0x1.8d8b75fa38f86p-2, 0x1.e8e451b4c4cd2p-1},
                        {0x1.d81904420b5b5p-1, -0x1.9a82b1b2dc97dp-2},
                        {0x1.d7dcaeb18dd52p-1, -0x1.9c7f44449e10ap-2},
                        {0x1.e1f6d8429731dp-1, 0x1.a10dc2befc44ep-2},
                        {0x1.d69435ec4ab26p-1, 0x1.926218f4e5408p-2},
                        {0x1.408a4f7c1410dp-3, 0x1.c1e9f4363cb1p-4},
                        {-0x1.276c127cf8c1fp-3, -0x1.013a9de3b3f62p+0},
                        {-0x1.6ead155e79ad1p-6, 0x1.03f4ac6fdd6f7p+0}})});
  return 0;
}();

}  // namespace
