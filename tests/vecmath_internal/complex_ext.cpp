// The extended-precision real routines under the complex elementary
// functions: accuracy against MPFR at 64 bits on every path of each, and
// their special arguments and flags.
#include <gtest/gtest.h>
#include <mpc.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/fpenv.h"
#include "support/ulp.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/complex_elem/tables.h"
#include "vecmath_internal/extended.h"

namespace cvn::test {
namespace {

using namespace cvn::test::extended;

// The routines by value, each on a private copy of its argument.
using Routine = long double *(*)(long double *, long double *);
template <Routine R>
long double call(long double x) {
  long double r, a = x;
  R(&r, &a);
  return r;
}
// One result of a routine of two (sine and cosine, their hyperbolic twins).
using PairRoutine = void (*)(long double *, long double *, long double *);
template <PairRoutine R, int k>
long double one_of(long double x) {
  long double v[2], a = x;
  R(&a, &v[0], &v[1]);
  return v[k];
}
constexpr auto sin_of = one_of<cvn_xel_kernel_SinCosExt, 0>;
constexpr auto cos_of = one_of<cvn_xel_kernel_SinCosExt, 1>;
constexpr auto sinh_of = one_of<cvn_xel_kernel_SinhCoshExt, 0>;
constexpr auto cosh_of = one_of<cvn_xel_kernel_SinhCoshExt, 1>;
constexpr auto tan_of = call<cvn_xel_kernel_zTanhScalar_trig>;
constexpr auto sqrt_of = call<cvn_xel_kernel_SqrtExt>;
constexpr auto log1p_of = call<cvn_xel_kernel_Log1pExt>;
constexpr auto atan_of = call<cvn_xel_kernel_zAtanhScalar_aux2>;
constexpr auto atanh_of = call<cvn_xel_kernel_zAtanhScalar_aux1>;
constexpr auto asin_of = call<cvn_xel_kernel_AsinExt>;
constexpr auto acos_of = call<cvn_xel_kernel_AcosExt>;
constexpr auto acosh_of = call<cvn_xel_kernel_AcoshExt>;
constexpr auto asinh_of = call<cvn_xel_kernel_AsinhExt>;
constexpr auto exp_of = call<cvn_xel_kernel_zExpScalar_exp>;

using Mpfr1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct Range {
  long double lo, hi;  // sampled uniformly over the values in order
  double bound;        // ulps
};
struct RealFunction {
  const char *name;
  long double (*f)(long double);
  Mpfr1 reference;
  bool odd_or_even;  // every range is measured on -hi .. -lo too
  std::vector<Range> ranges;
};

int mpfr_atanh_ref(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_atanh(r, x, m); }

TEST(ComplexExtended, RealRoutinesWithinAboutOneUlp) {
  const long double big = 0x1p16000L;
  const std::vector<Range> hyperbolic = {{0x1p-16440L, 0x1p-5L, 0.51},
                                         {0x1p-5L, 0.5L, 0.6},
                                         {0.5L, 26.166015625L, 0.6},
                                         {26.166015625L, 11357.2L, 0.6}};
  const std::vector<Range> inverse_sine = {
      {0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 0.5L, 0.6}, {0.5L, 0.999999L, 0.6}};
  const RealFunction functions[] = {
      {"sin", sin_of, mpfr_sin, true,
       {{0x1p-16440L, 0x1p-20L, 0.51}, {0x1p-20L, 0x1p-5L, 0.51}, {0x1p-5L, 1.0L, 0.6},
        {0.75L, 0.8L, 0.6}, {0x1p17L - 1, 0x1p17L, 0.6}, {1.0L, 0x1p17L, 0.6},
        {0x1p17L, 0x1p30L, 0.6}, {0x1p30L, big, 0.6}}},
      {"cos", cos_of, mpfr_cos, true,
       {{0x1p-16440L, 0x1p-5L, 0.51}, {0x1p-5L, 1.0L, 0.6}, {0.75L, 0.8L, 0.6},
        {1.0L, 0x1p17L, 0.6}, {0x1p17L, 0x1p30L, 0.6}, {0x1p30L, big, 0.6}}},
      {"tan", tan_of, mpfr_tan, true,
       {{0x1p-16440L, 0x1p-10L, 0.51}, {0x1p-10L, 0.05L, 0.6}, {0.05L, 1.0L, 0.6},
        {1.0L, 0x1p17L, 0.6}, {0x1p17L, 0x1p30L, 0.6}, {0x1p30L, big, 0.6}}},
      {"sinh", sinh_of, mpfr_sinh, true, hyperbolic},
      {"cosh", cosh_of, mpfr_cosh, true, hyperbolic},
      {"sqrt", sqrt_of, mpfr_sqrt, false,
       {{0x1p-16445L, 0x1p-16382L, 1.0}, {0x1p-16382L, 0x1p16383L, 1.0}}},
      {"log1p", log1p_of, mpfr_log1p, false,
       {{0x1p-16440L, 0x1p-25L, 0.51}, {0x1p-25L, 0x1p-4L, 0.6}, {0x1p-4L, 0x1p74L, 0.6},
        {0x1p74L, big, 0.6}, {-0x1p-25L, -0x1p-16440L, 0.51}, {-0x1p-4L, -0x1p-25L, 0.6},
        {-0.5L, -0x1p-4L, 0.6}, {-(1.0L - 0x1p-64L), -0.5L, 0.6}}},
      {"atan", atan_of, mpfr_atan, true,
       {{0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 1.0L, 0.6}, {1.0L, 0x1p11L, 0.6},
        {0x1p11L, big, 0.6}}},
      {"atanh", atanh_of, mpfr_atanh_ref, true,
       {{0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 0.25L, 0.6}, {0.25L, 0.999999L, 1.0}}},
      {"asin", asin_of, mpfr_asin, true, inverse_sine},
      {"acos", acos_of, mpfr_acos, true, inverse_sine},
      {"acosh", acosh_of, mpfr_acosh, false,
       {{1.0L, 1.0L + 0x1p-9L, 0.6}, {1.0L + 0x1p-9L, 1.25L, 0.6}, {1.25L, 32.0L, 1.0},
        {32.0L, 0x1p34L, 1.0}, {0x1p34L, big, 1.0}}},
      {"asinh", asinh_of, mpfr_asinh, true,
       {{0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 0.5L, 0.6}, {0.5L, 32.0L, 1.0},
        {32.0L, 0x1p38L, 1.0}, {0x1p38L, big, 1.0}}},
      {"exp", exp_of, mpfr_exp, false,
       {{-0x1p-5L, 0x1p-5L, 0.51}, {0x1p-5L, 64.0L, 0.6}, {-64.0L, -0x1p-5L, 0.6},
        {64.0L, 11356.5L, 0.6}, {-11355.0L, -64.0L, 0.6},
        {-11400.0L, -11355.0L, 1.0}}},  // extended denormals: rounded twice
  };
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  std::mt19937_64 rng(7);
  for (const RealFunction &f : functions) {
    for (const Range &r : f.ranges) {
      const Worst worst = sweep(f.reference, f.f, 5000, [&](int i) {
        const long double a = i == 0 ? r.lo : i == 2 ? r.hi : sample(rng, r.lo, r.hi);  // the ends too
        return f.odd_or_even && (i & 1) ? -a : a;
      });
      EXPECT_LE(worst.ulps, r.bound) << f.name << " on [" << (double)r.lo << ", " << (double)r.hi
                                     << "]: worst argument " << std::hexfloat << worst.arg;
      std::printf("%-6s [%.3Lg, %.3Lg]: %.3f ulp\n", f.name, r.lo, r.hi, worst.ulps);
    }
  }
}

// Special arguments: the result bits (or any NaN) and the x87 flags among
// invalid, divide-by-zero, overflow and underflow, and MXCSR invalid where a
// routine makes its NaN in double precision.
constexpr uint16_t kIE = 0x01, kZE = 0x04, kOE = 0x08, kUE = 0x10;
constexpr Ext kPiExt = {0x4000, 0xC90FDAA22168C235}, kPi2Ext = {0x3FFF, 0xC90FDAA22168C235};
constexpr Ext kNaNExt = {0x7FFF, 0xC000000000000000}, kDefaultNaN = {0xFFFF, 0xC000000000000000};
constexpr Ext kInfExt = {0x7FFF, 0x8000000000000000}, kOne = {0x3FFF, 0x8000000000000000};
constexpr Ext kNegInf = {0xFFFF, 0x8000000000000000}, kNegOne = {0xBFFF, 0x8000000000000000};
constexpr Ext kZero = {0, 0}, kNegZero = {0x8000, 0};

struct Special {
  const char *routine;
  long double (*f)(long double);
  Ext arg, result;
  bool any_nan;    // result: any NaN
  uint16_t flags;  // x87 IE ZE OE UE
  bool mxcsr_invalid = false;
};

TEST(ComplexExtended, SpecialArgumentsAndFlags) {
  const Ext tiny30 = split(1e-30L), one_up = {0x3FFF, 0x8000000000000001};
  const Special cases[] = {
      // Sine, cosine, tangent.
      {"sin", sin_of, kZero, kZero, false, 0},
      {"sin", sin_of, kNegZero, kNegZero, false, 0},
      {"cos", cos_of, kNegZero, kOne, false, 0},
      {"sin", sin_of, tiny30, tiny30, false, 0},
      {"sin", sin_of, {0, 1}, {0, 1}, false, kUE},
      {"cos", cos_of, {0, 1}, kOne, false, kUE},  // sin_cos raises it for the pair
      {"CosExt", call<cvn_xel_kernel_CosExt>, {0, 1}, kOne, false, 0},
      {"SinExt", call<cvn_xel_kernel_SinExt>, {0, 1}, {0, 1}, false, kUE},
      {"sin", sin_of, kInfExt, kDefaultNaN, false, 0, true},
      {"cos", cos_of, kInfExt, kDefaultNaN, false, 0, true},
      {"sin", sin_of, kNaNExt, kNaNExt, false, 0},
      {"tan", tan_of, kInfExt, kDefaultNaN, false, kIE},
      {"tan", tan_of, kNegZero, kNegZero, false, 0},
      // Hyperbolic sine and cosine.
      {"sinh", sinh_of, kNegZero, kNegZero, false, 0},
      {"cosh", cosh_of, kNegZero, kOne, false, 0},
      {"sinh", sinh_of, kNaNExt, kNaNExt, true, 0},
      {"cosh", cosh_of, kNaNExt, kNaNExt, true, 0},
      {"cosh", cosh_of, split(11357.3L), kInfExt, false, kOE},
      {"sinh", sinh_of, split(-11357.3L), kNegInf, false, kOE},
      // Square root.
      {"sqrt", sqrt_of, kNegZero, kNegZero, false, 0},
      {"sqrt", sqrt_of, kNegInf, kDefaultNaN, true, kIE},
      {"sqrt", sqrt_of, kInfExt, kInfExt, false, 0},
      {"sqrt", sqrt_of, {0x8000, 1}, kDefaultNaN, true, kIE},
      {"sqrt", sqrt_of, {0x4001, 0x8000000000000000}, {0x4000, 0x8000000000000000}, false, 0},
      // ln(1 + x).
      {"log1p", log1p_of, kNegOne, kNegInf, false, kZE},
      {"log1p", log1p_of, {0xBFFF, 0x8000000000000001}, kDefaultNaN, true, kIE},
      {"log1p", log1p_of, kNegInf, kDefaultNaN, true, kIE},
      {"log1p", log1p_of, kNegZero, kNegZero, false, 0},
      {"log1p", log1p_of, {0x3FFF - 80, 0x8000000000000000}, {0x3FFF - 80, 0x8000000000000000},
       false, 0},
      // Arccosine, arcsine, inverse hyperbolic cosine and sine.
      {"acos", acos_of, kOne, kZero, false, 0},
      {"acos", acos_of, kNegOne, kPiExt, false, 0},
      {"acos", acos_of, one_up, kDefaultNaN, true, kIE},
      {"acos", acos_of, kNegZero, kPi2Ext, false, 0},
      {"asin", asin_of, kNegOne, {0xBFFF, 0xC90FDAA22168C235}, false, 0},
      {"acosh", acosh_of, kOne, kZero, false, 0},
      {"acosh", acosh_of, {0x3FFE, 0xFFFFFFFFFFFFFFFF}, kDefaultNaN, true, kIE},
      {"acosh", acosh_of, kInfExt, kInfExt, false, 0},
      {"acosh", acosh_of, kNegInf, kDefaultNaN, true, kIE},
      {"asinh", asinh_of, kNegInf, kNegInf, false, 0},
      {"asinh", asinh_of, {0x7FFF, 0x8000000000000123}, {0x7FFF, 0x8000000000000123}, false, 0},
      {"asinh", asinh_of, kNegZero, kNegZero, false, 0},
      // atanh and atan of a real argument.
      {"atanh", atanh_of, kOne, kInfExt, false, kZE},
      {"atanh", atanh_of, kNegOne, kNegInf, false, kZE},
      {"atanh", atanh_of, {0x3FFF, 0xC000000000000000}, kDefaultNaN, true, kIE},
      {"atan", atan_of, kOne, {0x3FFE, 0xC90FDAA22168C235}, false, 0},
      {"atan", atan_of, kNegInf, {0xBFFF, 0xC90FDAA22168C235}, false, 0},
      // The real exponential's wide path.
      {"exp", exp_of, split(11356.523406294143950L), kInfExt, false, kOE},
      {"exp", exp_of, split(-11400.2L), kZero, false, kUE},
      {"exp", exp_of, kNegInf, kZero, false, 0},
      {"exp", exp_of, kInfExt, kInfExt, false, 0},
  };
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  for (const Special &c : cases) {
    clear_x87_flags();
    write_mxcsr(kMxcsrDefault);
    const Ext got = split(c.f(make(c.arg)));
    const uint16_t flags = read_x87_status() & (kIE | kZE | kOE | kUE);
    const std::string what = std::string(c.routine) + " of " + std::to_string(c.arg.se) + ":" +
                             std::to_string(c.arg.sig);
    if (c.any_nan)
      EXPECT_TRUE(std::isnan(make(got))) << what;
    else
      EXPECT_EQ(got, c.result) << what << " gives " << std::hex << got.se << ":" << got.sig;
    EXPECT_EQ(flags, c.flags) << what;
    EXPECT_EQ((read_mxcsr() & 1) != 0, c.mxcsr_invalid) << what;
  }
  // A denormal of the extended exponential: underflow, and the value rounded once.
  clear_x87_flags();
  const long double e = exp_of(-11360.0L);
  EXPECT_EQ(split(e).se, 0) << "a denormal";
  EXPECT_NE(split(e).sig, 0u);
  EXPECT_TRUE(read_x87_status() & kUE);
}

// Atan2Ext's special pairs and its scalings.
TEST(ComplexExtended, TwoArgumentArctangent) {
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  auto atan2 = [](long double y, long double x) {
    long double r, a = y, b = x;
    cvn_xel_kernel_Atan2Ext(&r, &a, &b);
    return r;
  };
  const long double inf = INFINITY;
  const struct {
    long double y, x;
    Ext angle;
  } pairs[] = {
      {0.0L, -0.0L, kPiExt},
      {-0.0L, -0.0L, {0xC000, 0xC90FDAA22168C235}},
      {-0.0L, 0.0L, kNegZero},
      {1.0L, 0.0L, kPi2Ext},
      {inf, -inf, {0x4000, 0x96CBE3F9990E91A8}},
      {-inf, inf, {0xBFFE, 0xC90FDAA22168C235}},
      {3.0L, -inf, kPiExt},
  };
  for (const auto &p : pairs)
    EXPECT_EQ(split(atan2(p.y, p.x)), p.angle) << (double)p.y << ", " << (double)p.x;
  EXPECT_TRUE(std::isnan(atan2(NAN, 1.0L)));
  // x more than 75 binades above y: the quotient.
  const long double y = 0x1.23456789abcdefp-90L, x = 3.0L;
  EXPECT_EQ(split(atan2(y, x)), split(y / x));
  // Two denormals: the angle of the pair scaled up by 2^8192.
  const long double dy = make({0, 0x3000000000000000}), dx = make({0, 0x5000000000000000});
  EXPECT_EQ(split(atan2(dy, dx)), split(atan2(dy * 0x1p8192L, dx * 0x1p8192L)));
  // Accuracy over the four quadrants and every ratio of the parts.
  std::mt19937_64 rng(13);
  mpfr_t my, mx, mr;
  mpfr_inits2(64, my, mx, (mpfr_ptr)0);
  mpfr_init2(mr, 256);
  Worst worst;
  for (int i = 0; i < 40000; ++i) {
    long double a = sample(rng, 0x1p-200L, 0x1p200L), b = sample(rng, 0x1p-200L, 0x1p200L);
    if (i % 8 == 0) b = a * (1.0L + (long double)(int)(rng() % 256 - 128) * 0x1p-9L);
    if (i & 1) a = -a;
    if (i & 2) b = -b;
    mpfr_set_ld(my, a, MPFR_RNDN);
    mpfr_set_ld(mx, b, MPFR_RNDN);
    mpfr_atan2(mr, my, mx, MPFR_RNDN);
    worst.take(ulps(atan2(a, b), mr), a, b);
  }
  EXPECT_LE(worst.ulps, 0.6) << std::hexfloat << worst.arg << ", " << worst.arg2;
  mpfr_clears(my, mx, mr, (mpfr_ptr)0);
}

// The huge-argument reduction against the exact remainder: |v| = j pi/4 + r
// with j the even neighbour of the octant q returned (q + (q AND 1)), r the
// two doubles, |r| at most pi/4 and a little, r within the accuracy of pi/4 in
// two doubles (the worst case of the doubles, 6381956970095103 2^797, among
// others).
TEST(ComplexExtended, HugeReductionIsExact) {
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  mpfr_t t, pi4, d;
  mpfr_inits2(17000, t, pi4, d, (mpfr_ptr)0);
  mpfr_const_pi(pi4, MPFR_RNDN);
  mpfr_div_2ui(pi4, pi4, 2, MPFR_RNDN);
  std::mt19937_64 rng(17);
  const long double largest = make({0x7FFE, 0xFFFFFFFFFFFFFFFF});
  std::vector<long double> args = {
      0x1p30L, 0x1.8p30L, 6381956970095103.0L * 0x1p797L, 1e22L, (long double)DBL_MAX, largest};
  for (int i = 0; i < 300; ++i) args.push_back(sample(rng, 0x1p30L, largest));
  for (long double x : args) {
    long double copy = x;
    double r[2];
    const uint32_t q = cvn_xel_kernel_TrigReduceExt(&copy, 0, r);
    const uint32_t j = (q + (q & 1)) % 8;
    // d = |v| 4/pi - j modulo 8, into (-4, 4]: the reduced argument over pi/4.
    mpfr_set_ld(t, x, MPFR_RNDN);
    mpfr_div(t, t, pi4, MPFR_RNDN);
    mpfr_sub_ui(t, t, j, MPFR_RNDN);
    mpfr_fmod_ui(d, t, 8, MPFR_RNDN);
    if (mpfr_cmp_ui(d, 4) > 0) mpfr_sub_ui(d, d, 8, MPFR_RNDN);
    EXPECT_LE(std::abs(mpfr_get_d(d, MPFR_RNDN)), 1.0 + 0x1p-8) << std::hexfloat << (double)x;
    // Within the 2^-88 (relative) of pi/4's two pieces, or the last place
    // of the trailing double where the argument is tiny (its leading double,
    // a multiple of 2^-51, is then zero).
    mpfr_mul(d, d, pi4, MPFR_RNDN);
    const long scale = mpfr_get_exp(d);
    mpfr_sub_d(d, d, r[0], MPFR_RNDN);
    mpfr_sub_d(d, d, r[1], MPFR_RNDN);
    EXPECT_TRUE(mpfr_zero_p(d) ||
                mpfr_get_exp(d) < std::max(scale - 86, std::min(scale - 52, -105L)))
        << std::hexfloat << (double)x << ": error 2^" << mpfr_get_exp(d) << " at 2^" << scale;
  }
  mpfr_clears(t, pi4, d, (mpfr_ptr)0);
}

// The tables against their rules, value by value, from MPFR.
TEST(ComplexExtended, TablesFollowTheirRules) {
  using namespace cvn::xel::complex_elem;
  mpfr_t a, b;
  mpfr_inits2(400, a, b, (mpfr_ptr)0);
  auto close = [&](double hi, double lo, mpfr_srcptr exact, long bits) {
    mpfr_set_d(b, hi, MPFR_RNDN);
    mpfr_add_d(b, b, lo, MPFR_RNDN);
    mpfr_sub(b, b, exact, MPFR_RNDN);
    return mpfr_zero_p(b) || mpfr_get_exp(b) < mpfr_get_exp(exact) - bits;
  };
  auto significant = [](double v) {
    return 53 - std::countr_zero(std::bit_cast<uint64_t>(v) | (1ull << 52));
  };
  // 2^(k/256): a head on the grid 2^-31 within 1.05 2^-31, the pair within 2.9e-26.
  for (int k = -128; k < 128; ++k) {
    mpfr_set_si(a, k, MPFR_RNDN);
    mpfr_div_2ui(a, a, 8, MPFR_RNDN);
    mpfr_exp2(a, a, MPFR_RNDN);
    const Pair &p = pow2_256(k);
    EXPECT_EQ(std::fmod(p.hi * 0x1p31, 1.0), 0.0) << k;
    EXPECT_TRUE(close(p.hi, p.lo, a, 84)) << k;
  }
  // The angles: atan(j/128) turned by quarters, 32-bit heads.
  for (int j = 1; j <= 512; ++j) {
    const int q = j <= 128 ? j : j <= 256 ? 256 - j : j <= 384 ? j - 256 : 512 - j;
    mpfr_set_si(a, q, MPFR_RNDN);
    mpfr_div_2ui(a, a, 7, MPFR_RNDN);
    mpfr_atan(a, a, MPFR_RNDN);
    mpfr_const_pi(b, MPFR_RNDN);
    if (j > 128 && j <= 256)
      mpfr_div_2ui(b, b, 1, MPFR_RNDN), mpfr_sub(a, b, a, MPFR_RNDN);
    else if (j > 256 && j <= 384)
      mpfr_div_2ui(b, b, 1, MPFR_RNDN), mpfr_add(a, b, a, MPFR_RNDN);
    else if (j > 384)
      mpfr_sub(a, b, a, MPFR_RNDN);
    const Pair &p = angle_row(j);
    EXPECT_LE(significant(p.hi), 32) << j;
    EXPECT_TRUE(close(p.hi, p.lo, a, 84)) << j;
  }
  // Root seeds: round(2^11 / sqrt(y_k)) / 2^11 exactly.
  for (int k = 0; k <= 512; ++k) {
    const double y = k <= 256 ? 1 + k / 256.0 : 2 + (k - 256) / 128.0;
    EXPECT_EQ(root_seeds()[k], std::nearbyint(2048 / std::sqrt(y)) / 2048) << k;
  }
  // tan, -cot and tan + cot of k pi/64.
  for (int k = -17; k <= 17; ++k) {
    if (k == 0) continue;
    mpfr_const_pi(a, MPFR_RNDN);
    mpfr_mul_si(a, a, k, MPFR_RNDN);
    mpfr_div_2ui(a, a, 6, MPFR_RNDN);
    mpfr_t t, c, s;
    mpfr_inits2(400, t, c, s, (mpfr_ptr)0);
    mpfr_tan(t, a, MPFR_RNDN);
    mpfr_cot(c, a, MPFR_RNDN);
    mpfr_add(s, t, c, MPFR_RNDN);
    mpfr_neg(c, c, MPFR_RNDN);
    EXPECT_TRUE(close(tan_row(k).hi, tan_row(k).lo, t, 84)) << k;
    EXPECT_TRUE(close(neg_cot_row(k).hi, neg_cot_row(k).lo, c, 84)) << k;
    EXPECT_TRUE(close(tan_plus_cot_row(k).hi, tan_plus_cot_row(k).lo, s, 84)) << k;
    mpfr_clears(t, c, s, (mpfr_ptr)0);
  }
  // The pieces of 4/pi: their sum times 2^-217.
  mpfr_set_zero(b, 1);
  mpfr_t sum;
  mpfr_init2(sum, 4000);
  mpfr_set_zero(sum, 1);
  for (int i = 1; i <= 100; ++i) {
    mpfr_set_ld(a, pi4_piece(i), MPFR_RNDN);
    mpfr_add(sum, sum, a, MPFR_RNDN);
  }
  mpfr_mul_2si(sum, sum, -217, MPFR_RNDN);
  mpfr_t fp;
  mpfr_init2(fp, 4000);
  mpfr_const_pi(fp, MPFR_RNDN);
  mpfr_ui_div(fp, 4, fp, MPFR_RNDN);
  mpfr_sub(fp, fp, sum, MPFR_RNDN);
  EXPECT_LT(mpfr_get_exp(fp), -3000);
  EXPECT_EQ(pi4_piece(0), 0.0L);
  mpfr_clears(sum, fp, (mpfr_ptr)0);
  // The inverse hyperbolic sine's logarithms: 21-bit heads, the pair -ln R_j.
  for (int j = 0; j < 256; ++j) {
    const double R = std::nearbyint(2048.0 / (1.0 + (2 * j + 1) / 512.0)) / 2048;
    mpfr_set_d(a, R, MPFR_RNDN);
    mpfr_log(a, a, MPFR_RNDN);
    mpfr_neg(a, a, MPFR_RNDN);
    const LoHi &p = asinh_log_row(j);
    EXPECT_LE(significant(p.hi), 21) << j;
    EXPECT_TRUE(close(p.hi, p.lo, a, 72)) << j;
  }
  mpfr_clears(a, b, (mpfr_ptr)0);
}

// A part as a case gives it: its bits, or any NaN where the case has a NaN.
bool part_is(double got, double want) {
  return std::isnan(want) ? std::isnan(got)
                          : std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want);
}
bool same_bits(const cvn_xel_complex16 &a, const cvn_xel_complex16 &b) {
  return std::bit_cast<uint64_t>(a.real) == std::bit_cast<uint64_t>(b.real) &&
         std::bit_cast<uint64_t>(a.imag) == std::bit_cast<uint64_t>(b.imag);
}

// The complex exponential and its chains: special values, statuses, and the
// chain's own x87 precision.
TEST(ComplexExtended, ComplexExponential) {
  struct Case {
    double x, y, re, im;  // NAN: any NaN
    int status;
    bool underflow = false;
  };
  const double inf = INFINITY, nan = NAN;
  const Case cases[] = {
      {0, 0, 1, 0, 0},
      {0, -0.0, 1, -0.0, 0},
      {-inf, -0.0, 0, -0.0, 0},
      {inf, 0, inf, 0, 0},
      {nan, -0.0, nan, -0.0, 0},
      {1000, 0, inf, 0, 0},
      {1000, -0.0, inf, -0.0, 0},
      {720, 1, inf, inf, 3},
      {3000, 1, inf, inf, 3},
      {3000, 2, -inf, inf, 3},
      {-3000, 2, -0.0, 0, 0, true},
      {1, inf, nan, nan, 0},
      {0, nan, nan, nan, 0},
      {inf, -inf, inf, nan, 0},
      {-inf, -inf, 0, -0.0, 0},
      {-inf, nan, 0, 0, 0},
      {nan, 1, nan, nan, 0},
      {inf, 1, inf, inf, 0},
      {inf, -2, -inf, -inf, 0},
  };
  using Callout = int32_t (*)(const cvn_xel_complex16 *, cvn_xel_complex16 *);
  for (Callout callout : {cvn_xel_kernel_zExp_LA_EP_callout, cvn_xel_kernel_zExpI_HA_callout}) {
    for (const Case &c : cases) {
      ScopedFpEnv env(kMxcsrDefault, 0x027F);  // the chains raise the precision themselves
      const cvn_xel_complex16 a = {c.x, c.y};
      cvn_xel_complex16 r;
      const int32_t status = callout(&a, &r);
      EXPECT_EQ(read_x87_control(), 0x027F);
      const std::string what = std::to_string(c.x) + ", " + std::to_string(c.y);
      EXPECT_TRUE(part_is(r.real, c.re) && part_is(r.imag, c.im))
          << what << " gives " << std::hexfloat << r.real << ", " << r.imag;
      EXPECT_EQ(status, c.status) << what;
      if (c.underflow) {  // in extended precision (x87) or on a subnormal double part (MXCSR)
        EXPECT_TRUE((read_x87_status() & kUE) || (read_mxcsr() & 0x10)) << what;
      }
      // The plain routine gives the same bits under the kernels' 64-bit word.
      write_x87_control(kX87Default);
      cvn_xel_complex16 s;
      cvn_xel_kernel_zExpScalar(&s, &a);
      EXPECT_TRUE(same_bits(s, r)) << what;
    }
  }
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  // Finite where e^x alone is not: (710, 1) and (710, 1.5), reported for the
  // infinite imaginary part.
  for (const auto &[y, re] :
       {std::pair{1.0, 1.2070325234545281e308}, {1.5, 1.5802653829857376e307}}) {
    const cvn_xel_complex16 a = {710, y};
    cvn_xel_complex16 r;
    EXPECT_EQ(cvn_xel_kernel_zExp_LA_EP_callout(&a, &r), 3);
    EXPECT_NEAR(r.real / re, 1.0, 1e-15);
    EXPECT_TRUE(std::isinf(r.imag));
  }
  // Subnormal parts: underflow, status 0.
  for (const cvn_xel_complex16 a : {cvn_xel_complex16{-745, 1}, {5, 0x1p-1060}}) {
    write_mxcsr(kMxcsrDefault);
    clear_x87_flags();
    cvn_xel_complex16 r;
    EXPECT_EQ(cvn_xel_kernel_zExpI_HA_callout(&a, &r), 0);
    EXPECT_TRUE((read_x87_status() & kUE) || (read_mxcsr() & 0x10)) << a.real;
  }
  // e^5 2^-1060 is a subnormal double: MXCSR's underflow by 2^-1022 squared.
  write_mxcsr(kMxcsrDefault);
  const cvn_xel_complex16 a = {5, 0x1p-1060};
  cvn_xel_complex16 r;
  cvn_xel_kernel_zExpScalar(&r, &a);
  EXPECT_TRUE(read_mxcsr() & 0x10);
  EXPECT_GT(r.imag, 0.0);
  EXPECT_LT(r.imag, DBL_MIN);
}

// The complex logarithm that the power and the compatible logarithm kernels
// build on: special values and accuracy against MPC.
TEST(ComplexExtended, ComplexLogarithm) {
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  auto ln = [](double x, double y) {
    const cvn_xel_complex16 a = {x, y};
    cvn_xel_complex16 r;
    cvn_xel_kernel_zLnScalar(&r, &a);
    return r;
  };
  const double pi = 3.141592653589793, pi2 = 1.5707963267948966, inf = INFINITY;
  const struct {
    double x, y, re, im;  // NAN: any NaN
  } cases[] = {
      {1, 0, 0, 0},         {-1, 0, 0, pi},         {-1, -0.0, 0, -pi},      {-inf, 2, inf, pi},
      {2, -inf, inf, -pi2}, {NAN, inf, inf, NAN},   {0, -0.0, -inf, -0.0},   {-0.0, 0, -inf, pi},
  };
  for (const auto &c : cases) {
    const cvn_xel_complex16 r = ln(c.x, c.y);
    EXPECT_TRUE(part_is(r.real, c.re) && part_is(r.imag, c.im))
        << c.x << ", " << c.y << " gives " << std::hexfloat << r.real << ", " << r.imag;
  }
  // Accuracy, next to |z| = 1 (where x^2 + y^2 - 1 is formed exactly) and
  // across the range.
  std::mt19937_64 rng(19);
  mpc_t z, w;
  mpc_init2(z, 53);
  mpc_init2(w, 256);
  double worst = 0;
  for (int i = 0; i < 8000; ++i) {
    const double r =
        i % 2 ? std::ldexp(1.0 + (double)(rng() % 1000000) * 1e-6, (int)(rng() % 2000) - 1000)
              : 1.0 + ((double)(rng() % 2000000) - 1e6) * 3e-8;
    const double t = (double)(rng() % 1000000) * 6.283185307179586e-6 - 3.141592653589793;
    const double x = r * std::cos(t), y = r * std::sin(t);
    mpc_set_d_d(z, x, y, MPC_RNDNN);
    mpc_log(w, z, MPC_RNDNN);
    const cvn_xel_complex16 got = ln(x, y);
    worst = std::max({worst, ulp_error(got.real, mpc_realref(w), Elem::f64),
                      ulp_error(got.imag, mpc_imagref(w), Elem::f64)});
  }
  EXPECT_LE(worst, 0.52);  // ln|z| = ln(x^2 + y^2)/2 carries the extended logarithm's error
  mpc_clear(z);
  mpc_clear(w);
}

// The power is exp(b ln a) with each product of b ln a rounded on its own
// (no fused multiply-add, whatever the build): the same bits as the
// exponential of that product formed step by step.
TEST(ComplexExtended, PowerIsTheExponentialOfTheRoundedProduct) {
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  auto product = [](double x, double y) {
    double p = x * y;
    __asm__("" : "+x"(p));
    return p;
  };
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int i = 0; i < 2000; ++i) {
    const cvn_xel_complex16 a = {u(rng), u(rng)}, b = {u(rng) * 20, u(rng)};
    cvn_xel_complex16 L, want, got;
    cvn_xel_kernel_zLnScalar(&L, &a);
    const cvn_xel_complex16 w = {product(b.real, L.real) - product(b.imag, L.imag),
                                 product(b.real, L.imag) + product(b.imag, L.real)};
    cvn_xel_kernel_zExpScalar(&want, &w);
    cvn_xel_kernel_zPowScalar(&got, &a, &b);
    ASSERT_TRUE(same_bits(got, want)) << i;
  }
}

}  // namespace
}  // namespace cvn::test
