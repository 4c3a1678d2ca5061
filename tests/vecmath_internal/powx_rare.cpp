// The rare-case routines of Powx: the exceptional pairs by rule and status, the
// ordinary pairs against MPFR, and the exponent patterns of the front.
#include "vecmath/scalar_power/powx_rare.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <random>

#include "support/fpenv.h"
#include "support/ulp.h"
#include "vecmath/divpow/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/scalar_power/powx.h"

namespace cvn::test {
namespace {

// Widens the pattern to 64 bits so that one expected type serves both precisions. Comparing
// patterns tells -0 from +0 and one NaN from another, which == on the values can't do.
template <typename T>
uint64_t bits_of(T x) {
  if constexpr (sizeof(T) == 4)
    return std::bit_cast<uint32_t>(x);
  else
    return std::bit_cast<uint64_t>(x);
}

// Runs a callout under the environment a kernel would set for `mode`.
template <typename T>
int32_t call(T a, T b, T *r, bool flushing = false, int slot = XEL_SLOT_HA) {
  // The mode is put back before the caller looks at the result. Otherwise a flushing run would
  // also change the test's own comparisons, where a subnormal operand could be read as zero.
  const uint32_t saved = xel::read_mxcsr();
  xel::write_mxcsr(flushing ? xel::kMxcsrFlushing : xel::kMxcsrStandard);
  int32_t st;
  using F = int32_t (*)(const T *, const T *, T *);
  F f;
  // The choice must be made at compile time: F takes T pointers, so the branch for the other
  // precision would not convert.
  if constexpr (sizeof(T) == 4) {
    // The slot indexes this array unchecked, so it must be 0 to 2, in the order LA, HA, EP.
    const F fs[3] = {cvn_xel_kernel_sPowx_LA_callout, cvn_xel_kernel_sPowx_HA_callout,
                     cvn_xel_kernel_sPowx_EP_callout};
    f = fs[slot];
  } else {
    const F fd[3] = {cvn_xel_kernel_dPowx_LA_callout, cvn_xel_kernel_dPowx_HA_callout,
                     cvn_xel_kernel_dPowx_EP_callout};
    f = fd[slot];
  }
  st = f(&a, &b, r);
  xel::write_mxcsr(saved);
  return st;
}

// One row drives both precisions: the arguments and the expected result are narrowed for the
// single-precision run.
struct RuleCase {
  double a, b;
  uint64_t result;  // double bits; the single-precision routine its float
  int status;
  bool flushing;
};

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t kInf = 0x7FF0000000000000, kNegInf = 0xFFF0000000000000,
                   kOne = 0x3FF0000000000000, kDefaultNaN = 0xFFF8000000000000;

TEST(PowxRare, SpecialPairsByRule) {
  // Trailing numbers group the rows by rule. Status 1 goes with a zero base under a negative
  // exponent and with a finite negative base under a fractional one; plain overflow and underflow
  // keep status 0. Parity decides the sign: 9007199254740994 is 2^53 + 2, an even integer, so -2
  // raised to it gives +Inf.
  const RuleCase cases[] = {
      {nan, 0.0, kOne, 0, false},       {inf, -0.0, kOne, 0, false},       // 1
      {1.0, nan, kOne, 0, false},       {1.0, -inf, kOne, 0, false},       // 2
      {2.0, nan, 0x7FF8000000000000, 0, false},                            // 3
      {nan, 3.0, 0x7FF8000000000000, 0, false},
      {-0.0, -3.0, kNegInf, 1, false},  {-0.0, -2.0, kInf, 1, false},      // 4
      {-0.0, -3.5, kInf, 1, false},     {0.0, -inf, kInf, 1, false},
      {-0.0, 3.0, 0x8000000000000000, 0, false}, {-0.0, 2.5, 0, 0, false},  // 5
      {-1.0, 3.0, 0xBFF0000000000000, 0, false}, {-1.0, inf, kOne, 0, false},  // 6
      {-1.0, 1e300, kOne, 0, false},
      {0.5, -inf, kInf, 0, false},      {-0.5, inf, 0, 0, false},          // 7, 8
      {3.0, -inf, 0, 0, false},         {-inf, -3.0, 0x8000000000000000, 0, false},  // 9
      {-inf, 3.0, kNegInf, 0, false},   {2.0, inf, kInf, 0, false},        // 10
      {-2.0, 0.5, kDefaultNaN, 1, false}, {-1.0, 0.5, kDefaultNaN, 1, false},  // 11
      {-2.0, 3.0, 0xC020000000000000, 0, false},                           // 12
      {-2.0, 9007199254740994.0, kInf, 0, false},
      {0.75, 5000.0, 0, 0, false},      {1.0000001, 1e15, kInf, 0, false},
  };
  for (const RuleCase &c : cases) {
    double r;
    EXPECT_EQ(call(c.a, c.b, &r, c.flushing), c.status) << c.a << " ^ " << c.b;
    // An expected 0x7FF8000000000000 accepts a NaN of any sign or payload, while kDefaultNaN
    // demands the exact pattern, sign bit included.
    if (std::isnan(std::bit_cast<double>(c.result)))
      EXPECT_TRUE(std::isnan(r) && (c.result != kDefaultNaN || bits_of(r) == kDefaultNaN))
          << c.a << " ^ " << c.b;
    else
      EXPECT_EQ(bits_of(r), c.result) << c.a << " ^ " << c.b << " got " << r;
    float f;
    EXPECT_EQ(call((float)c.a, (float)c.b, &f, c.flushing), c.status) << c.a << " ^ " << c.b;
    const double fr = std::bit_cast<double>(c.result);
    // The value is compared only if both arguments survive narrowing. 1.0000001 changes as a
    // float, so that row checks just the status in single precision.
    if (std::isnan(fr)) {
      EXPECT_TRUE(std::isnan(f) && (c.result != kDefaultNaN || bits_of(f) == 0xFFC00000u));
    } else if ((float)c.b == c.b && (float)c.a == c.a) {
      EXPECT_EQ(bits_of(f), bits_of((float)fr)) << c.a << " ^ " << c.b << " got " << f;
    }
  }
}

TEST(PowxRare, RangeEdgesAndFlushing) {
  double r;
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(call(2.0, 1022.0, &r, false, slot), 0);
    EXPECT_EQ(r, 0x1p1022);
    // The largest double lies just below 2^1024, so this is the first power of two to overflow.
    EXPECT_EQ(call(2.0, 1024.0, &r), 0);
    EXPECT_EQ(r, inf);
    EXPECT_EQ(call(2.0, -1022.0, &r), 0);
    EXPECT_EQ(r, 0x1p-1022);
    // 2^-1074 is the smallest subnormal: kept in standard mode, zero under flushing, with status 0
    // both times.
    EXPECT_EQ(call(2.0, -1074.0, &r), 0);
    EXPECT_EQ(r, 0x1p-1074);
    EXPECT_EQ(call(2.0, -1074.0, &r, true), 0);
    EXPECT_EQ(r, 0.0);
    // The logarithm of the result is about 2^-122, far below half an ulp of 1, so the result
    // rounds to exactly 1.
    EXPECT_EQ(call(1.0 + 0x1p-52, 0x1p-70, &r), 0);
    EXPECT_EQ(r, 1.0);
  }
  // A subnormal base is a zero under flushing, in both precisions.
  EXPECT_EQ(call(1e-310, -0.75, &r, true), 1);
  EXPECT_EQ(r, inf);
  // Without flushing the base keeps its value and the result is about 10^232.5, hence the limit of
  // 1e232.
  EXPECT_EQ(call(1e-310, -0.75, &r, false), 0);
  EXPECT_TRUE(std::isfinite(r) && r > 1e232);
  float f;
  EXPECT_EQ(call(1e-40f, -0.75f, &f, true), 1);
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
  EXPECT_EQ(call(1e-40f, -0.75f, &f, false), 0);
  EXPECT_TRUE(std::isfinite(f) && f > 1e29f);
  // 10^50 would fit a double but exceeds the float maximum of about 3.4e38, so the single routine
  // must apply its own range.
  EXPECT_EQ(call(10.0f, 50.0f, &f), 0);
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
}

// Ordinary pairs against MPFR, including results far into the subnormals.
TEST(PowxRare, OrdinaryPairsAgainstMpfr) {
  std::mt19937_64 rng(19);
  mpfr_t x, y, z;
  mpfr_inits2(200, x, y, z, (mpfr_ptr)nullptr);
  double worst = 0, worst_float = 0;
  for (int i = 0; i < 20000; ++i) {
    // The magnitude lies between 2^-100 and 2^100, inside the normal float range, so the narrowed
    // base below stays finite and nonzero. Every fifth base is negative.
    const double a = std::ldexp(1.0 + (rng() >> 12) * 0x1p-52, (int)(rng() % 200) - 100) *
                     (i % 5 == 0 ? -1 : 1);
    // The exponent's magnitude stays below 2048, and every third one, from i = 0, is negated.
    double b = std::ldexp((double)(rng() >> 11) * 0x1p-53, (int)(rng() % 12)) * (i % 3 ? 1 : -1);
    // A negative base needs an integer exponent; a fractional one would give a NaN and status 1,
    // failing the assertion below.
    if (a < 0) b = std::round(b);
    double r;
    ASSERT_EQ(call(a, b, &r), 0);
    // 200 bits hold both arguments exactly, so the reference is rounded only in mpfr_pow.
    mpfr_set_d(x, a, MPFR_RNDN);
    mpfr_set_d(y, b, MPFR_RNDN);
    mpfr_pow(z, x, y, MPFR_RNDN);
    worst = std::max(worst, ulp_error(r, z, Elem::f64));
    float f;
    const float af = (float)a, bf = a < 0 ? std::round((float)b) : (float)b;
    ASSERT_EQ(call(af, bf, &f), 0);
    mpfr_set_d(x, af, MPFR_RNDN);
    mpfr_set_d(y, bf, MPFR_RNDN);
    mpfr_pow(z, x, y, MPFR_RNDN);
    worst_float = std::max(worst_float, ulp_error(f, z, Elem::f32));
  }
  mpfr_clears(x, y, z, (mpfr_ptr)nullptr);
  // Correct rounding alone allows 0.5 ulp, so these bounds leave 0.02 and 0.01 ulp for error made
  // before the final rounding.
  EXPECT_LT(worst, 0.52);
  EXPECT_LT(worst_float, 0.51);
}

// The shared tables hold the rows the reduction stages are defined by.
TEST(PowxRare, ReductionTableRows) {
  // Rows are three 64-bit words long and g reads the first: row 16 starts at word 48.
  const auto g = [](const uint64_t *table, int i) { return table[3 * i]; };
  using namespace cvn::xel::divpow;
  EXPECT_EQ(g(dpow_stage1_bits, 0), 0x3FF0000000000000u);
  EXPECT_EQ(g(dpow_stage1_bits, 1), 0x3FEF07C000000000u);
  EXPECT_EQ(g(dpow_stage1_bits, 16), 0x3FE5554000000000u);
  EXPECT_EQ(g(dpow_stage1_bits, 32), 0x3FE0000000000000u);
  EXPECT_EQ(g(dpow_stage2_bits, 1), 0x3FEFF00000000000u);
  EXPECT_EQ(g(dpow_stage2_bits, 16), 0x3FF0410000000000u);
  EXPECT_EQ(g(dpow_stage2_bits, 32), 0x3FF0000000000000u);
  EXPECT_EQ(g(dpow_stage3_bits, 0), 0x3FF7154740000000u);
  EXPECT_EQ(g(dpow_stage3_bits, 1), 0x3FF7151900000000u);
  EXPECT_EQ(g(dpow_stage3_bits, 64), 0x3FF71B0E00000000u);
  EXPECT_EQ(g(dpow_stage3_bits, 128), 0x3FF7154740000000u);
}

// Only the exact patterns are special: their neighbours, NaNs and
// infinities take the general path.
TEST(PowxRoute, ExactPatternsOnly) {
  using namespace cvn::xel::powx;
  for (const Row &row : kRows)
    for (int slot = 0; slot < 3; ++slot) {
      const float s = std::bit_cast<float>(row.single);
      const double d = std::bit_cast<double>(row.dbl);
      // Bit number slot of the mask enables the row: with slots equal to 6, slot 0 expects the
      // general road and slots 1 and 2 the row's own.
      const Road want = row.slots & (1u << slot) ? row.road : Road::general;
      EXPECT_EQ(route(s, slot).road, want) << s;
      EXPECT_EQ(route(d, slot).road, want) << d;
      // The large second argument only gives the direction of the one-step move. Two rows must
      // therefore not hold adjacent values, or one would be tested as the other's general
      // neighbour.
      for (float n : {std::nextafter(s, 1e30f), std::nextafter(s, -1e30f)})
        if (n != 0) {
          EXPECT_EQ(route(n, slot).road, Road::general) << n;
        }
      for (double n : {std::nextafter(d, 1e300), std::nextafter(d, -1e300)})
        if (n != 0) {
          EXPECT_EQ(route(n, slot).road, Road::general) << n;
        }
    }
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(route(std::numeric_limits<float>::quiet_NaN(), slot).road, Road::general);
    EXPECT_EQ(route(-std::numeric_limits<double>::infinity(), slot).road, Road::general);
  }
}

}  // namespace
}  // namespace cvn::test
