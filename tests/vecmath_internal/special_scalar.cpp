// The shared scalar arithmetic of the gamma, exponential-integral and Bessel
// functions, against
// independent oracles: the software fused multiply-add against the C
// library's fma under each x87 rounding direction, the software double
// arithmetic against the hardware's (round to nearest, no flushing), the
// extended logarithm and exponential and the phase-shifted sine-cosine
// routines against MPFR.
#include <fenv.h>
#include <fpu_control.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <random>

#include "support/fpenv.h"
#include "vecmath/special/bessel_sincos.h"
#include "vecmath/special/fma_soft.h"
#include "vecmath/special/soft_double.h"
#include "vecmath/special/special.h"

namespace cvn::test {
namespace {

using namespace cvn::xel::special;

uint64_t b64(double x) { return std::bit_cast<uint64_t>(x); }
uint32_t b32(float x) { return std::bit_cast<uint32_t>(x); }
double d64(uint64_t b) { return std::bit_cast<double>(b); }

// The x87 rounding field and the C library's (fesetround sets both units).
class Rounding {
 public:
  explicit Rounding(int mode) : saved_(fegetround()) { fesetround(mode); }
  ~Rounding() { fesetround(saved_); }

 private:
  int saved_;
};

constexpr int kModes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

// Random doubles of every exponent range that matters to a fused
// operation: products near the addend, far from it, subnormal results.
struct Triples {
  std::mt19937_64 rng{17};
  double any(int lo, int hi) {
    const int e = std::uniform_int_distribution<int>(lo, hi)(rng);
    const double m = std::uniform_real_distribution<double>(1.0, 2.0)(rng);
    return (rng() & 1 ? -1 : 1) * std::ldexp(m, e);
  }
};

TEST(SoftwareFma, DoubleAgainstTheLibraryInEveryRoundingDirection) {
  Triples t;
  for (int mode : kModes) {
    Rounding r(mode);
    for (int i = 0; i < 200000; ++i) {
      double a, b, c;
      switch (i % 5) {
        case 0: a = t.any(-60, 60), b = t.any(-60, 60), c = t.any(-120, 120); break;
        case 1: a = t.any(-10, 10), b = t.any(-10, 10); c = -a * b * (1 + t.any(-60, -40)); break;  // cancellation
        case 2: a = t.any(-540, -500), b = t.any(-540, -500), c = t.any(-1074, -1000); break;  // subnormal
        case 3: a = t.any(500, 523), b = t.any(500, 523), c = t.any(900, 1023); break;  // overflow
        default: a = t.any(-1000, 1000), b = t.any(-1000, 1000), c = t.any(-1074, 1023); break;
      }
      const double want = std::fma(a, b, c), got = cvn_xel_kernel_dFmaSoft(a, b, c);
      ASSERT_EQ(b64(got), b64(want)) << std::hexfloat << a << " " << b << " " << c << " mode " << mode;
    }
  }
}

TEST(SoftwareFma, FloatAgainstTheLibraryInEveryRoundingDirection) {
  Triples t;
  for (int mode : kModes) {
    Rounding r(mode);
    for (int i = 0; i < 200000; ++i) {
      float a, b, c;
      switch (i % 4) {
        case 0: a = (float)t.any(-30, 30), b = (float)t.any(-30, 30), c = (float)t.any(-60, 60); break;
        case 1: a = (float)t.any(-10, 10), b = (float)t.any(-10, 10); c = -a * b; break;
        case 2: a = (float)t.any(-80, -60), b = (float)t.any(-80, -60), c = (float)t.any(-149, -126); break;
        default: a = (float)t.any(-126, 127), b = (float)t.any(-126, 127), c = (float)t.any(-149, 127); break;
      }
      const float want = std::fmaf(a, b, c), got = cvn_xel_kernel_sFmaSoft(a, b, c);
      ASSERT_EQ(b32(got), b32(want)) << std::hexfloat << a << " " << b << " " << c << " mode " << mode;
    }
  }
}

TEST(SoftwareFma, ListedCasesAndFlags) {
  const double e52 = 0x1p-52;
  EXPECT_EQ(cvn_xel_kernel_dFmaSoft(1 + e52, 1 - e52, -1), -0x1p-104);
  EXPECT_EQ(b64(cvn_xel_kernel_dFmaSoft(2, 3, -6)), b64(0.0));
  EXPECT_EQ(cvn_xel_kernel_dFmaSoft(1.5 * 0x1p-1000, 0x1p-74, 0x1p-1074), 0x1p-1073);
  EXPECT_EQ(cvn_xel_kernel_dFmaSoft(0x1p1000, 0x1p100, -INFINITY), -INFINITY);
  EXPECT_EQ(cvn_xel_kernel_dFmaSoft(1 + e52, 1 + e52, 1), 2 + 0x1p-51);
  {
    Rounding r(FE_UPWARD);
    EXPECT_EQ(cvn_xel_kernel_dFmaSoft(1 + e52, 1 + e52, 1), 2 + 0x1p-50);
  }
  {
    Rounding r(FE_DOWNWARD);
    EXPECT_EQ(b64(cvn_xel_kernel_dFmaSoft(2, 3, -6)), b64(-0.0));
  }
  // Flags: overflow from the hardware product, invalid for Inf 0, none
  // from the exact path (a rounded subnormal result included).
  const uint32_t saved = read_mxcsr();
  write_mxcsr(kMxcsrDefault);
  EXPECT_EQ(cvn_xel_kernel_dFmaSoft(0x1p1000, 0x1p100, 1), INFINITY);
  EXPECT_EQ(read_mxcsr() & 0x3F & ~0x20u, 0x08u);
  write_mxcsr(kMxcsrDefault);
  EXPECT_TRUE(std::isnan(cvn_xel_kernel_dFmaSoft(INFINITY, 0, 1)));
  EXPECT_EQ(read_mxcsr() & 0x01u, 0x01u);
  EXPECT_EQ(b64(cvn_xel_kernel_dFmaSoft(INFINITY, 0, d64(0x7FF8000000012345))), 0x7FF8000000012345u);
  write_mxcsr(kMxcsrDefault);
  const double subnormal = cvn_xel_kernel_dFmaSoft(1.5 * 0x1p-1000, 0x1p-74, 0x1p-1074);
  EXPECT_EQ(read_mxcsr() & 0x3F, 0u);
  write_mxcsr(saved);
  EXPECT_EQ(subnormal, 0x1p-1073);
}

// ---------------------------------------------------------------------------
// Software double arithmetic
// ---------------------------------------------------------------------------

uint64_t random_pattern(std::mt19937_64 &rng) {
  // Every class: zeros, subnormals, normals of all sizes, infinities, NaNs.
  const uint64_t b = rng();
  switch (rng() % 8) {
    case 0: return b & 0x800FFFFFFFFFFFFF;                  // subnormal or zero
    case 1: return (b & 0x800FFFFFFFFFFFFF) | 0x7FF0000000000000;  // Inf, NaN
    case 2: return (b & 0x8000000000000000) | (b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000;
    default: return b;
  }
}

TEST(SoftwareDouble, AgainstTheHardwareRoundToNearest) {
  const uint32_t saved = read_mxcsr();
  std::mt19937_64 rng(23);
  for (int i = 0; i < 400000; ++i) {
    uint64_t a = random_pattern(rng), b = random_pattern(rng);
    if (i % 3 == 0) b = (b & 0x800FFFFFFFFFFFFF) | (a & 0x7FF0000000000000);  // equal exponents
    write_mxcsr(kMxcsrDefault);
    const double x = d64(a), y = d64(b);
    const double sum = x + y, difference = x - y, product = x * y, quotient = x / y;
    struct {
      uint64_t got;
      double want;
      const char *op;
    } checks[] = {{cvn_xel_kernel_sJn_soft_dadd(a, b), sum, "+"},
                  {cvn_xel_kernel_sJn_soft_dsub(a, b), difference, "-"},
                  {cvn_xel_kernel_sJn_soft_dmul(a, b), product, "*"},
                  {cvn_xel_kernel_sJn_soft_ddiv(a, b), quotient, "/"}};
    for (const auto &c : checks) {
      if (std::isnan(c.want)) {
        // The first NaN operand quieted, else the default NaN.
        const uint64_t expected = std::isnan(x) ? a | 0x0008000000000000
                                  : std::isnan(y) ? (c.op[0] == '-' ? b : b) | 0x0008000000000000
                                                  : 0xFFF8000000000000;
        ASSERT_EQ(c.got, expected) << std::hex << a << " " << c.op << " " << b;
      } else {
        ASSERT_EQ(c.got, b64(c.want)) << std::hex << a << " " << c.op << " " << b;
      }
    }
  }
  write_mxcsr(saved);
}

TEST(SoftwareDouble, ConversionsAndListedCasesRaiseNoFlag) {
  const uint32_t saved = read_mxcsr();
  write_mxcsr(kMxcsrDefault | 0x8040);  // flushing: the integer routines do not care
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_ddiv(b64(1.0), b64(3.0)), 0x3FD5555555555555u);
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_dadd(0x3FF0000000000000, 0x3CA0000000000000), 0x3FF0000000000000u);
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_dadd(0x3FF0000000000000, b64(3 * 0x1p-53)), 0x3FF0000000000002u);
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_dmul(1, b64(0.5)), 0u);
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_dmul(0x0010000000000000, b64(0.5)), 0x0008000000000000u);
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_dadd(b64(INFINITY), b64(-INFINITY)), 0xFFF8000000000000u);
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_dadd(0x7FF0000000000001, 0), 0x7FF8000000000001u);
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_ftod(std::bit_cast<float>(1u)), b64(0x1p-149));
  EXPECT_EQ(b32(cvn_xel_kernel_sJn_soft_dtof(b64(0x1p-150))), 0u);
  EXPECT_EQ(b32(cvn_xel_kernel_sJn_soft_dtof(b64(0x1.fffffffffffffp127))), 0x7F800000u);
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_u64tod((uint64_t(1) << 53) + 1), b64(0x1p53));
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_u64tod((uint64_t(1) << 53) + 3), b64(0x1p53 + 4));
  EXPECT_EQ(cvn_xel_kernel_sJn_soft_u32tod(0), 0u);
  EXPECT_EQ(read_mxcsr() & 0x3F, 0u);
  write_mxcsr(kMxcsrDefault);
  // Every float converts exactly, and back.
  std::mt19937 rng(3);
  for (int i = 0; i < 100000; ++i) {
    const float f = std::bit_cast<float>((uint32_t)rng());
    const uint64_t d = cvn_xel_kernel_sJn_soft_ftod(f);
    if (std::isnan(f)) {
      EXPECT_TRUE(std::isnan(d64(d)));
      continue;
    }
    ASSERT_EQ(d64(d), (double)f);
    ASSERT_EQ(b32(cvn_xel_kernel_sJn_soft_dtof(d)), b32(f));
  }
  write_mxcsr(saved);
}

// ---------------------------------------------------------------------------
// Extended logarithm and exponential (64-bit precision)
// ---------------------------------------------------------------------------

// The error of v against f(x) in units of 2^-63 of the exact value.
template <typename F>
double ext_error(ext v, ext x, F f) {
  mpfr_t a, y, z;
  mpfr_inits2(200, a, y, z, (mpfr_ptr)0);
  mpfr_set_ld(a, x, MPFR_RNDN);
  f(y, a, MPFR_RNDN);
  mpfr_set_ld(z, v, MPFR_RNDN);
  mpfr_sub(z, z, y, MPFR_RNDN);
  mpfr_div(z, z, y, MPFR_RNDN);
  const double e = std::fabs(mpfr_get_d(z, MPFR_RNDN)) * 0x1p63;
  mpfr_clears(a, y, z, (mpfr_ptr)0);
  return e;
}

TEST(ExtendedLogExp, AgainstMpfrAt64Bits) {
  const Extended64 precision;
  std::mt19937_64 rng(5);
  double worst_log[2] = {0, 0}, worst_exp[2] = {0, 0};
  for (int i = 0; i < 60000; ++i) {
    ext x;
    switch (i % 4) {
      case 0: x = 1 + std::ldexp((ext)(rng() >> 11), -53 - (int)(rng() % 20)) * ((rng() & 1) ? 1 : -1); break;
      case 1: x = 0.96875L + (ext)(rng() >> 11) * 0x1p-53L * 0.1L; break;
      default: x = std::ldexp(1 + (ext)(rng() >> 11) * 0x1p-53L, (int)(rng() % 2000) - 1000); break;
    }
    if (x == 1) continue;
    worst_log[0] = std::max(worst_log[0], ext_error(ext_log(x), x, mpfr_log));
    worst_log[1] = std::max(worst_log[1], ext_error(ext_log_ep(x), x, mpfr_log));
    // Around 0, and down to the extended range's last normal results.
    const ext e = (i % 3) ? ((ext)(rng() >> 11) * 0x1p-53L - 0.5L) * 1400 : -(ext)(rng() >> 11) * 0x1p-53L * 11350;
    worst_exp[0] = std::max(worst_exp[0], ext_error(ext_exp(e), e, mpfr_exp));
    worst_exp[1] = std::max(worst_exp[1], ext_error(ext_exp_ep(e), e, mpfr_exp));
  }
  // Up to 8 units of the 64th bit just below 31/32, where e ln 2 and the
  // table's -ln r_j cancel to about 1/21 of their size.
  EXPECT_LE(worst_log[0], 16.0);
  EXPECT_LE(worst_log[1], 16.0);
  EXPECT_LE(worst_exp[0], 2.0);
  EXPECT_LE(worst_exp[1], 2.0);
  EXPECT_EQ(ext_log(1.0L), 0.0L);
  EXPECT_EQ(ext_log(-0.0L), -INFINITY);
  EXPECT_TRUE(std::isnan(ext_log(-1.0L)));
  EXPECT_TRUE(std::isnan(ext_log(-(ext)INFINITY)));
  EXPECT_EQ(ext_log((ext)INFINITY), (ext)INFINITY);
  EXPECT_NEAR((double)ext_log(std::ldexp(1.0L, -16445)), -11398.805384, 1e-6);
  EXPECT_EQ(ext_exp(0.0L), 1.0L);
  EXPECT_EQ(ext_exp(-(ext)INFINITY), 0.0L);
  EXPECT_EQ(ext_exp((ext)INFINITY), (ext)INFINITY);
  EXPECT_EQ(ext_exp(-11400.2L), 0.0L);
  EXPECT_EQ(ext_exp(11357.0L), (ext)INFINITY);
  const ext denormal = ext_exp(-11380.0L);  // below 2^-16382: denormal, rounded once
  EXPECT_GT(denormal, 0.0L);
  EXPECT_LT(denormal, std::ldexp(1.0L, -16382));
  EXPECT_LE(ext_error(denormal, -11380.0L, mpfr_exp), std::ldexp(1.0, 63 - 27));  // 28 bits left
}

// ---------------------------------------------------------------------------
// Phase-shifted sine and cosine
// ---------------------------------------------------------------------------

// |got - sin(x + k pi/4)| and the same for the cosine, absolute.
void against_mpfr(double x, int k, double s, double c, double &es, double &ec) {
  mpfr_t a, p, ms, mc;
  mpfr_inits2(2200, a, p, ms, mc, (mpfr_ptr)0);
  mpfr_const_pi(p, MPFR_RNDN);
  mpfr_mul_si(p, p, k, MPFR_RNDN);
  mpfr_div_2ui(p, p, 2, MPFR_RNDN);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_add(a, a, p, MPFR_RNDN);
  mpfr_sin_cos(ms, mc, a, MPFR_RNDN);
  es = std::fabs(s - mpfr_get_d(ms, MPFR_RNDN));
  ec = std::fabs(c - mpfr_get_d(mc, MPFR_RNDN));
  mpfr_clears(a, p, ms, mc, (mpfr_ptr)0);
}

// The plain form reduces with pi/4 in four pieces whose products with n are
// exact below 2^29: at 1e6, 3e8 and just below 2^29 the pair is as good as
// the polynomials (2.3e-13 absolute), where one rounded n (pi/4) lost up to
// 1.5e-8.  From 2^29 on the reduction is exact for every double, the
// argument where partial sums would take the wrong integer part included.
TEST(BesselSinCos, EveryArgumentSizeBothForms) {
  std::vector<double> xs = {17.0, 1e6, 1e6 + 0.5, 3e8, 3e8 + 0.25, 0x1p29 - 0x1p-24, 0x1p29, 0x1p17,
                            0x1p17 - 0x1p-36, 1.6638658999790882e+271, 1.7976931348623157e308};
  std::mt19937_64 rng(31);
  for (int i = 0; i < 3000; ++i)
    xs.push_back(std::ldexp(1 + (rng() >> 11) * 0x1p-53, 4 + (int)(rng() % 1020)));  // 16 .. 2^1024
  for (double x : xs)
    for (int phase : {-1, -3, -5, -2000001}) {
      double s, c, es, ec;
      bessel_sincos<Form::plain>(x, phase, &s, &c);
      against_mpfr(x, phase, s, c, es, ec);
      EXPECT_LE(std::max(es, ec), 3e-13) << std::hexfloat << x << " phase " << std::dec << phase;
      bessel_sincos<Form::plain>(-x, phase, &s, &c);
      against_mpfr(-x, phase, s, c, es, ec);
      EXPECT_LE(std::max(es, ec), 3e-13) << std::hexfloat << -x << " phase " << std::dec << phase;
#if CVN_XEL_AVX2
      bessel_sincos<Form::fused>(x, phase, &s, &c);
      against_mpfr(x, phase, s, c, es, ec);
      EXPECT_LE(std::max(es, ec), 3e-13) << "fused " << std::hexfloat << x;
#endif
    }
}

// The large reduction itself: the octant and the reduced angle, rounded
// once, against MPFR.
TEST(BesselSinCos, LargeReductionExactForHugeArguments) {
  std::vector<double> xs = {0x1p29, 1.6638658999790882e+271, 1.7976931348623157e308, 1e300, 1e22};
  std::mt19937_64 rng(37);
  for (int i = 0; i < 5000; ++i) xs.push_back(std::ldexp(1 + (rng() >> 11) * 0x1p-53, 29 + (int)(rng() % 995)));
  mpfr_t a, p, t, q;
  mpfr_inits2(2300, a, p, t, q, (mpfr_ptr)0);
  mpfr_const_pi(p, MPFR_RNDN);
  mpfr_div_2ui(p, p, 2, MPFR_RNDN);  // pi/4
  for (double x : xs) {
    double r;
    const int u = bessel_reduce_large(x, -1, &r);
    // x - pi/4 = (u + 8j) pi/4 + r, u even, |r| <= pi/4.
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_div(t, a, p, MPFR_RNDN);
    mpfr_sub_ui(t, t, 1, MPFR_RNDN);
    mpfr_div_2ui(q, t, 1, MPFR_RNDN);
    mpfr_rint(q, q, MPFR_RNDN);
    mpfr_mul_2ui(q, q, 1, MPFR_RNDN);
    mpfr_sub(t, t, q, MPFR_RNDN);
    mpfr_mul(t, t, p, MPFR_RNDN);
    mpfr_fmod_ui(q, q, 8, MPFR_RNDN);
    long want_u = mpfr_get_si(q, MPFR_RNDN);
    if (want_u < 0) want_u += 8;
    EXPECT_EQ(u, want_u) << std::hexfloat << x;
    EXPECT_EQ(r, mpfr_get_d(t, MPFR_RNDN)) << std::hexfloat << x;
  }
  mpfr_clears(a, p, t, q, (mpfr_ptr)0);
}

// The float pairs: k and k + 8 give the same bits, k + 4 both negated;
// within 1e-13 of MPFR from 1000 to the largest float, across the seam of
// the reduction at 65536.
TEST(PhaseSinCos, FloatPairsAgainstMpfr) {
  std::vector<float> xs = {1000.0f, 65536.0f, std::nextafter(65536.0f, 0.0f), 0x1.fffffep127f, 1e6f};
  std::mt19937 rng(41);
  for (int i = 0; i < 4000; ++i) xs.push_back(std::ldexp(1 + (rng() >> 9) * 0x1p-23f, 10 + (int)(rng() % 118)));
  for (float x : xs)
    for (int k : {-1, -3, -7, -81, -2000001}) {
      float s[2], c[2], s8[2], c8[2], s4[2], c4[2];
      cvn_xel_kernel_sJn_phase_sincos(x, k, s, c);
      cvn_xel_kernel_sJn_phase_sincos(x, k + 8, s8, c8);
      cvn_xel_kernel_sJn_phase_sincos(x, k + 4, s4, c4);
      for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(b32(s8[j]), b32(s[j]));
        EXPECT_EQ(b32(c8[j]), b32(c[j]));
        EXPECT_EQ(b32(s4[j]), b32(-s[j]));
        EXPECT_EQ(b32(c4[j]), b32(-c[j]));
      }
      double es, ec;
      against_mpfr(x, k, (double)s[0] + s[1], (double)c[0] + c[1], es, ec);
      EXPECT_LE(std::max(es, ec), 1e-13) << std::hexfloat << x << " k " << std::dec << k;
    }
  float s[2], c[2];
  cvn_xel_kernel_sJn_phase_sincos(std::bit_cast<float>(0x7F812345u), -1, s, c);
  for (float v : {s[0], s[1], c[0], c[1]}) EXPECT_EQ(b32(v), 0x7FC12345u);
  cvn_xel_kernel_sJn_phase_sincos(INFINITY, -1, s, c);
  for (float v : {s[0], s[1], c[0], c[1]}) EXPECT_EQ(b32(v), 0x7FC00000u);
}

}  // namespace
}  // namespace cvn::test
