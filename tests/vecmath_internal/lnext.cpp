// The extended-precision natural logarithm: the values and flags of its
// special arguments and path limits, and its accuracy against MPFR on every
// path, under the x87 control word it expects (64-bit precision, round to
// nearest, all exceptions masked).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "support/fpenv.h"
#include "vecmath/explog/lnext.h"
#include "vecmath_internal/extended.h"

namespace cvn::test {
namespace {

using namespace cvn::test::extended;

long double ln_ext(long double x) {
  long double out = 0, arg = x;
  cvn_xel_kernel_LnExt(&out, &arg);
  return out;
}

constexpr uint16_t kInvalid = 0x01, kZeroDivide = 0x04;

TEST(LnExt, SpecialArgumentsAndPathLimits) {
  struct Case {
    Ext arg, result;
    uint16_t flags;  // invalid and zero-divide expected
  };
  const Case cases[] = {
      {{0x3FFF, 0x8000000000000000}, {0x0000, 0}, 0},                       // 1
      {{0x4000, 0x8000000000000000}, {0x3FFE, 0xB17217F7D1CF79AC}, 0},      // 2
      {{0x4002, 0xA000000000000000}, {0x4000, 0x935D8DDDAAA8AC17}, 0},      // 10
      {{0x3FFE, 0xF800000000000000}, {0xBFFA, 0x820AEC4F3A222381}, 0},      // 0.96875
      {{0x3FFF, 0x8800000000000000}, {0x3FFA, 0xF85186008B15330C}, 0},      // 1.0625
      {{0x3FFF, 0x8000000000000002}, {0x3FC0, 0xFFFFFFFFFFFFFFFE}, 0},      // 1 + 2^-62
      {{0x3FFE, 0xFFFFFFFFFFFFFFFF}, {0xBFBF, 0x8000000000000000}, 0},      // 1 - 2^-64
      {{0x0000, 0x0000000000000001}, {0xC00C, 0xB21B38B6AA03736C}, 0},      // 2^-16445
      {{0x7FFE, 0xFFFFFFFFFFFFFFFF}, {0x400C, 0xB17217F7D1CF79AC}, 0},      // largest
      {{0x0000, 0}, {0xFFFF, 0x8000000000000000}, kZeroDivide},             // +0
      {{0x8000, 0}, {0xFFFF, 0x8000000000000000}, kZeroDivide},             // -0
      {{0xBFFF, 0x8000000000000000}, {0xFFFF, 0xC000000000000000}, kInvalid},  // -1
      {{0xFFFF, 0x8000000000000000}, {0xFFFF, 0xC000000000000000}, kInvalid},  // -Inf
      {{0x8000, 0x0000000000000001}, {0xFFFF, 0xC000000000000000}, kInvalid},  // negative denormal
      {{0x7FFF, 0x8000000000000000}, {0x7FFF, 0x8000000000000000}, 0},      // +Inf
      {{0x7FFF, 0xC000000000001234}, {0x7FFF, 0xC000000000001234}, 0},      // quiet NaN
      {{0xFFFF, 0xC000000000001234}, {0xFFFF, 0xC000000000001234}, 0},      // negative quiet NaN
      {{0x7FFF, 0x8000000000001234}, {0x7FFF, 0xC000000000001234}, kInvalid},  // signalling NaN
  };
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  for (const Case &c : cases) {
    clear_x87_flags();
    const Ext got = split(ln_ext(make(c.arg)));
    const uint16_t raised = read_x87_status() & (kInvalid | kZeroDivide);
    EXPECT_EQ(got, c.result) << std::hex << "argument " << c.arg.se << " " << c.arg.sig << " gives "
                             << got.se << " " << got.sig;
    EXPECT_EQ(raised, c.flags) << std::hex << "argument " << c.arg.se << " " << c.arg.sig;
  }
  EXPECT_EQ(read_x87_control(), kX87Default);
}

// Bounds measured over these ranges.  The general path loses bits to
// cancellation where k ln 2 and -ln R_j nearly cancel, just outside the
// near-1 path (0.5 <= x < 0.96875 and 1.0625 <= x < 2): that is the
// algorithm's, as GeneralPathIsItsAlgorithm shows.
TEST(LnExt, AccuracyOnEveryPath) {
  struct Range {
    const char *path;
    Ext lo, hi;
    double bound;
  };
  const Range ranges[] = {
      {"very near 1", {0x3FFE, 0xFFFF000000000000}, {0x3FFF, 0x80007FFFFFFFFFFF}, 0.51},
      {"near 1", {0x3FFE, 0xF800000000000000}, {0x3FFF, 0x88007FFFFFFFFFFF}, 0.53},
      {"general, 0.5 to 4", {0x3FFE, 0x8000000000000000}, {0x4000, 0xFFFFFFFFFFFFFFFF}, 24},
      {"general, whole range", {0x0001, 0x8000000000000000}, {0x7FFE, 0xFFFFFFFFFFFFFFFF}, 1.4},
      {"denormals", {0x0000, 0x0000000000000001}, {0x0000, 0x7FFFFFFFFFFFFFFF}, 1.3},
  };
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  std::mt19937_64 rng(3);
  for (const Range &r : ranges) {
    const Worst worst =
        sweep(mpfr_log, ln_ext, 200000, [&](int) { return sample(rng, make(r.lo), make(r.hi)); });
    EXPECT_LE(worst.ulps, r.bound) << r.path << ": worst argument " << std::hexfloat << worst.arg;
    std::printf("LnExt %s: %.3f ulp\n", r.path, worst.ulps);
  }
}

// The general path emulated with MPFR, each operation rounded to 64 bits as
// the x87 unit does, from the algorithm's own definition of its tables: the
// routine must give the same bits for normal arguments.
class X87 {
 public:
  X87() { mpfr_inits2(64, a_, b_, (mpfr_ptr)0); }
  ~X87() { mpfr_clears(a_, b_, (mpfr_ptr)0); }
  long double add(long double x, long double y) { return op(mpfr_add, x, y); }
  long double sub(long double x, long double y) { return op(mpfr_sub, x, y); }
  long double mul(long double x, long double y) { return op(mpfr_mul, x, y); }

 private:
  using Op = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
  long double op(Op f, long double x, long double y) {
    mpfr_set_ld(a_, x, MPFR_RNDN);
    mpfr_set_ld(b_, y, MPFR_RNDN);
    f(a_, a_, b_, MPFR_RNDN);
    return mpfr_get_ld(a_, MPFR_RNDN);
  }
  mpfr_t a_, b_;
};

long double general_model(long double x) {
  static const struct Tables {
    long double R[256], Thi[256], Tlo[256];
    Tables() {
      mpfr_t v, h;
      mpfr_inits2(300, v, h, (mpfr_ptr)0);
      for (int j = 0; j < 256; ++j) {
        R[j] = std::nearbyint(2048.0 / (1.0 + (2 * j + 1) / 512.0)) / 2048;
        mpfr_set_ld(v, R[j], MPFR_RNDN);
        mpfr_log(v, v, MPFR_RNDN);
        mpfr_neg(v, v, MPFR_RNDN);
        // At most 40 significant bits, a multiple of 2^-48.
        const long e = std::max<long>(mpfr_get_exp(v) - 40, -48);
        mpfr_mul_2si(h, v, -e, MPFR_RNDN);
        mpfr_rint(h, h, MPFR_RNDN);
        mpfr_mul_2si(h, h, e, MPFR_RNDN);
        Thi[j] = mpfr_get_d(h, MPFR_RNDN);
        mpfr_sub(v, v, h, MPFR_RNDN);
        Tlo[j] = mpfr_get_d(v, MPFR_RNDN);
      }
      mpfr_clears(v, h, (mpfr_ptr)0);
    }
  } T;
  const long double p[6] = {make({0xBFFE, 0x8000000000000041}), make({0x3FFD, 0xAAAAAAAAAAAAABEA}),
                            make({0xBFFC, 0xFFFFFFFFEFE6E52E}), make({0x3FFC, 0xCCCCCCCCB4796149}),
                            make({0xBFFC, 0xAAAAFBDE6BC3DEDD}), make({0x3FFC, 0x92497ECBBF12A224})};
  const long double ln2 = make({0x3FFE, 0xB17217F7D1CF79AC});
  X87 f;
  const Ext e = split(x);
  const int k = e.se - 16383, j = (int)((e.sig >> 55) & 0xFF);
  const long double m = make({0x3FFF, e.sig}), s = 6442450944.0L;
  const long double m_hi = f.sub(f.add(m, s), s), m_lo = f.sub(m, m_hi);
  const long double u = f.sub(f.mul(T.R[j], m_hi), 1.0L), v = f.mul(T.R[j], m_lo);
  const long double t = f.add(u, v), t2 = f.mul(t, t);
  const long double even = f.add(p[0], f.mul(f.add(p[2], f.mul(p[4], t2)), t2));
  const long double odd = f.add(p[1], f.mul(f.add(p[3], f.mul(p[5], t2)), t2));
  const long double P = f.add(even, f.mul(t, odd));
  const long double W = f.add(f.add(v, T.Tlo[j]), f.add(u, T.Thi[j]));
  return f.add(f.add(f.mul(P, t2), W), f.mul((long double)k, ln2));
}

TEST(LnExt, GeneralPathIsItsAlgorithm) {
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  // Just outside the near-1 path on either side.
  for (Ext e : {Ext{0x3FFE, 0xF7FFFFFFFFFFFFFF}, Ext{0x3FFF, 0x8801000000000000}})
    EXPECT_EQ(split(ln_ext(make(e))), split(general_model(make(e)))) << std::hex << e.se << " " << e.sig;
  std::mt19937_64 rng(5);
  for (int i = 0; i < 100000; ++i) {
    // Exponents around 1 (where the cancellation is) and across the range.
    const uint16_t se = i % 2 ? (uint16_t)(0x3FFD + rng() % 4) : (uint16_t)(1 + rng() % 0x7FFD);
    const long double x = make({se, rng() | (1ull << 63)});
    const uint32_t key = ((uint32_t)se << 16) | (uint32_t)(split(x).sig >> 48);
    if (key >= 0x3FFEF800 && key <= 0x3FFF8800) continue;  // the near-1 paths
    ASSERT_EQ(split(ln_ext(x)), split(general_model(x))) << std::hexfloat << x;
  }
}

}  // namespace
}  // namespace cvn::test
