// The reductions of radian arguments against MPFR at a precision that holds
// every bit of the largest double's quotient by pi: the index and the
// remainder of the vector reduction by 2 pi/512 and the quadrant and the
// remainder of the scalar reduction by pi/2, over every binade, with the
// arguments the kernels' thresholds and methods meet.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "support/fpenv.h"
#include "vecmath/trig/ddegree.h"
#include "vecmath/trig/dreduce.h"

namespace cvn::test {
namespace {

using namespace cvn::simd;
namespace trig = cvn::xel::trig;

constexpr mpfr_prec_t kPrec = 2400;

// x = K (pi / parts) + rem with K the integer nearest x / (pi / parts)
// (halves away from zero); returns K mod 2^20 and sets rem.
struct Exact {
  long K;
  double rem;   // rounded
  double err;   // |computed - rem| for the computed head and tail, relative to |rem|
};

Exact exact_reduction(double x, long parts, double hi, double lo) {
  mpfr_t pi, q, k, r, c;
  mpfr_inits2(kPrec, pi, q, k, r, c, (mpfr_ptr)0);
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_div_si(pi, pi, parts, MPFR_RNDN);  // the unit
  mpfr_set_d(q, x, MPFR_RNDN);
  mpfr_div(q, q, pi, MPFR_RNDN);
  mpfr_round(k, q);  // halves away from zero
  mpfr_sub(r, q, k, MPFR_RNDN);
  mpfr_mul(r, r, pi, MPFR_RNDN);
  mpfr_fmod_ui(k, k, 1u << 20, MPFR_RNDN);
  Exact e{mpfr_get_si(k, MPFR_RNDN), mpfr_get_d(r, MPFR_RNDN), 0};
  mpfr_set_d(c, hi, MPFR_RNDN);
  mpfr_add_d(c, c, lo, MPFR_RNDN);
  mpfr_sub(c, c, r, MPFR_RNDN);
  mpfr_div(c, c, r, MPFR_RNDN);
  e.err = std::fabs(mpfr_get_d(c, MPFR_RNDN));
  mpfr_clears(pi, q, k, r, c, (mpfr_ptr)0);
  return e;
}

struct Large {
  int j;
  double hi, lo;
};

template <class L>
std::vector<Large> reduce_large(const std::vector<double> &xs) {
  std::vector<Large> out;
  for (size_t i = 0; i < xs.size(); i += L::lanes) {
    alignas(32) double in[L::lanes], hi[L::lanes], lo[L::lanes];
    alignas(32) uint64_t j[L::lanes];
    for (int l = 0; l < L::lanes; ++l) in[l] = xs[(i + l) % xs.size()];
    const trig::TrigReduced<L> r = trig::cvn_xel_kernel_dTrigReduceLarge(L::load(in));
    r.hi.store(hi);
    r.lo.store(lo);
    as_float(r.j).store(reinterpret_cast<double *>(j));
    for (int l = 0; l < L::lanes && i + l < xs.size(); ++l) out.push_back({(int)j[l], hi[l], lo[l]});
  }
  return out;
}

std::vector<double> every_binade(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<double> xs;
  for (int e = -30; e <= 1023; ++e)
    for (int k = 0; k < 6; ++k) {
      const double x = std::ldexp(1.0 + (double)(rng() >> 11) * 0x1p-53, e);
      xs.push_back(k % 2 ? -x : x);
    }
  xs.push_back(DBL_MAX);
  xs.push_back(0x1.fffffffffffffp+1022);
  return xs;
}

TEST(DTrigReduceLarge, QuotedIndicesAndRemainders) {
  struct Case {
    double x;
    int j;
    double hi;
  };
  const Case cases[] = {
      {1e6, 483, -0.0016806242962662786},
      {1e22, 429, -0.0016141494030211965},
      {DBL_MAX, 256, -0.004961975150787273},
  };
  for (const Case &c : cases) {
    for (double s : {1.0, -1.0}) {
      const Large r = reduce_large<f64x1>({s * c.x})[0];
      EXPECT_EQ(r.j, s > 0 ? c.j : (512 - c.j) % 512) << c.x;
      EXPECT_EQ(r.hi, s * c.hi) << c.x;
    }
  }
  const Large r = reduce_large<f64x1>({65536.00349206588})[0];
  EXPECT_EQ(r.j, 194);
  EXPECT_LT(r.hi, -5e-12);
  EXPECT_GT(r.hi, -6e-12);
}

// Every binade from 2^-30 to the largest double, both signs, every width:
// the index exactly, the remainder to the bits the product keeps, the
// negation mirrored bit for bit.
TEST(DTrigReduceLarge, EveryBinadeAgainstMpfr) {
  const std::vector<double> xs = every_binade(5);
  const std::vector<Large> one = reduce_large<f64x1>(xs);
  const std::vector<Large> wide = reduce_large<wide_f64>(xs);
  std::vector<double> negated(xs);
  for (double &x : negated) x = -x;
  const std::vector<Large> mirror = reduce_large<f64x1>(negated);
  for (size_t i = 0; i < xs.size(); ++i) {
    const double x = xs[i];
    const Large &r = one[i];
    ASSERT_EQ(r.j, wide[i].j) << x;
    ASSERT_EQ(std::bit_cast<uint64_t>(r.hi), std::bit_cast<uint64_t>(wide[i].hi)) << x;
    ASSERT_EQ(std::bit_cast<uint64_t>(r.lo), std::bit_cast<uint64_t>(wide[i].lo)) << x;
    EXPECT_EQ(mirror[i].j, (512 - r.j) % 512) << x;
    EXPECT_EQ(std::bit_cast<uint64_t>(mirror[i].hi), std::bit_cast<uint64_t>(-r.hi)) << x;
    EXPECT_EQ(mirror[i].lo, -r.lo) << x;  // +0 for both signs below 2^-20
    if (std::fabs(x) <= 0x1p-20) {
      EXPECT_EQ(r.j, 0);
      EXPECT_EQ(r.hi, x);
      EXPECT_EQ(r.lo, 0.0);
      continue;
    }
    const Exact e = exact_reduction(x, 256, r.hi, r.lo);
    EXPECT_EQ(r.j, (int)(((e.K % 512) + 512) % 512)) << std::hexfloat << x;
    EXPECT_LE(std::fabs(r.hi), M_PI / 512 * (1 + 0x1p-40)) << x;
    // F is good to a few units of 2^-128 (2^-123 of the remainder in
    // absolute terms) and 2 pi to 2^-106.
    EXPECT_LE(e.err * std::fabs(e.rem), 0x1p-119 + 0x1p-104 * std::fabs(e.rem))
        << std::hexfloat << x;
  }
}

TEST(DTrigReduceLarge, TinyGuard) {
  const std::vector<Large> r = reduce_large<f64x1>({0x1p-20, -0x1p-20, 0x1p-19, 0.0, -0.0, 5e-324});
  for (int i : {0, 1, 3, 4, 5}) {
    EXPECT_EQ(r[i].j, 0);
    EXPECT_EQ(r[i].lo, 0.0);
  }
  EXPECT_EQ(r[0].hi, 0x1p-20);
  EXPECT_EQ(r[1].hi, -0x1p-20);
  EXPECT_EQ(std::bit_cast<uint64_t>(r[4].hi), 0x8000000000000000u);
  EXPECT_EQ(r[5].hi, 5e-324);
  EXPECT_EQ(r[2].j, 0);  // computed: the product gives x back
  EXPECT_EQ(r[2].hi, 0x1p-19);
}

// The scalar reduction by pi/2 over (2^23, the largest double], both methods,
// with the arguments at its boundary and where its piece index is one less
// than the quotient by 25.
TEST(DSinEPReduce, AgainstMpfr) {
  std::mt19937_64 rng(9);
  std::vector<double> xs = {0x1p30 - 0x1p-22, 0x1p30, 0x1.0000000000001p30, 1e22, -1e22, DBL_MAX,
                            -DBL_MAX, 0x1.8p54, 0x1.fffffffffffffp54, 0x1.0000000000001p23,
                            1e300, 8388609.0, 1073741823.5};
  for (int e = 24; e <= 1023; ++e)
    for (int k = 0; k < 8; ++k) {
      const double x = std::ldexp(1.0 + (double)(rng() >> 11) * 0x1p-53, e);
      xs.push_back(k % 2 ? -x : x);
    }
  for (double x : xs) {
    double out[2];
    const int q = trig::cvn_xel_kernel_dSin_EP_reduce(x, out);
    const Exact e = exact_reduction(x, 2, out[0], out[1]);
    EXPECT_EQ(q, (int)(((e.K % 4) + 4) % 4)) << std::hexfloat << x;
    EXPECT_LE(std::fabs(out[0]), M_PI / 4 * (1 + 0x1p-40)) << x;
    EXPECT_EQ(out[0] + out[1], out[0]) << "tail below half an ulp of the head: " << x;
    EXPECT_LE(e.err, 0x1p-72) << std::hexfloat << x;
    double neg[2];
    const int qn = trig::cvn_xel_kernel_dSin_EP_reduce(-x, neg);
    EXPECT_EQ(qn, (4 - q) % 4) << x;
    EXPECT_EQ(std::bit_cast<uint64_t>(neg[0]), std::bit_cast<uint64_t>(-out[0])) << x;
    EXPECT_EQ(std::bit_cast<uint64_t>(neg[1]), std::bit_cast<uint64_t>(-out[1])) << x;
  }
}

// The degree steps on one lane: the fold where the lane test fails, then the
// reduction modulo 360.
struct Degrees {
  double folded, r1;
  bool special;
};
Degrees degree_steps(double a) {
  const f64x1 x(a);
  const m1 fold = trig::above(x, trig::kDegPlainLimit);
  const trig::DegFolded<f64x1> f = trig::cvn_xel_kernel_dDeg_fold(x, fold);
  return {f.a.v, trig::cvn_xel_kernel_dDeg_reduce360(f.a).v, f.special.v};
}

// a mod 360 in integers, for a = m 2^k.
int64_t exact_mod360(double a) {
  int k;
  const double m = std::frexp(a, &k);
  unsigned __int128 v = (unsigned __int128)std::ldexp(m, 53);
  for (k -= 53; k > 0; --k) v = (v * 2) % 360;
  return (int64_t)(v % 360);
}

TEST(DDegreeReduction, FoldAndRemainderModulo360) {
  struct Case {
    double a, folded, r1;
  };
  const Case cases[] = {
      {0x1p67, 0x1p67, 524288.0},                        // not folded
      {0x1.0000000000001p67, 0x1.0000000000001p55, NAN},  // exponent 1090 becomes 1078
      {DBL_MAX, 0x1.fffffffffffffp63, 63488.0},          // exponent 2046 becomes 1086
      {737279.0, 737279.0, 737279.0},
      // The product with 1/360 (just above 1/360) lies above 2048: the fused
      // step rounds it up to 4096; rounded separately it is 2048, a tie
      // that goes to 0.
      {737280.0, 737280.0, CVN_XEL_AVX2 ? -737280.0 : 737280.0},
      {1474560.0, 1474560.0, 0.0},
  };
  for (const Case &c : cases) {
    const Degrees d = degree_steps(c.a);
    EXPECT_EQ(d.folded, c.folded) << c.a;
    if (!std::isnan(c.r1)) {
      EXPECT_EQ(d.r1, c.r1) << c.a;
    }
    EXPECT_FALSE(d.special);
  }
  EXPECT_EQ(degree_steps(0x1.0000000000001p67).r1, degree_steps(0x1.0000000000001p55).r1);
  EXPECT_EQ(degree_steps(1e300).r1, 138240.0);  // 384 x 360
  // Every binade of huge magnitudes: the remainder is exact and in range.
  std::mt19937_64 rng(23);
  for (int e = 53; e <= 1023; ++e) {
    const double a = std::ldexp(1.0 + (double)(rng() >> 11) * 0x1p-53, e);
    const Degrees d = degree_steps(a);
    EXPECT_TRUE(d.r1 >= -742912.0 && d.r1 <= 737280.0) << a;
    EXPECT_EQ(((int64_t)d.r1 % 360 + 360) % 360, exact_mod360(a)) << std::hexfloat << a;
  }
  // Infinities and NaNs fold to finite values without a flag and are marked.
  for (double a : {INFINITY, NAN}) {
    write_mxcsr(read_mxcsr() & ~0x3Fu);
    const Degrees d = degree_steps(a);
    EXPECT_TRUE(std::isfinite(d.folded));
    EXPECT_EQ(std::bit_cast<uint64_t>(d.folded) >> 52, 1087u) << a;
    EXPECT_TRUE(d.special);
    EXPECT_EQ(read_mxcsr() & 0x1F, 0u) << a;  // inexact aside
  }
}

}  // namespace
}  // namespace cvn::test
