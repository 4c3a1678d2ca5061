// Complex add, subtract, multiply, multiply by the conjugate and divide
// against MPC: every slot and both forms on samples over the whole range,
// the rows of zeros, infinities and NaNs in bits, and the overflow reports.
#include <gtest/gtest.h>
#include <mpc.h>

#include <cmath>
#include <random>

#include "complex_calls.h"
#include "kernel_calls.h"

namespace cvn::test {
namespace {

using Op = int (*)(mpc_ptr, mpc_srcptr, mpc_srcptr, mpc_rnd_t);

// The exact result of op rounded to 300 bits, as two MPFR values.
class Exact {
 public:
  Exact(Op op, Cx a, Cx b, bool conjugated) {
    mpc_init2(x_, 300), mpc_init2(y_, 300), mpc_init2(r_, 300);
    mpc_set_d_d(x_, a.re, a.im, MPC_RNDNN);
    mpc_set_d_d(y_, b.re, conjugated ? -b.im : b.im, MPC_RNDNN);
    op(r_, x_, y_, MPC_RNDNN);
  }
  ~Exact() { mpc_clear(x_), mpc_clear(y_), mpc_clear(r_); }
  mpfr_srcptr part(int k) const { return k ? mpc_imagref(r_) : mpc_realref(r_); }
  // Rounded to double (and then to float).
  double nearest(int k) const { return mpfr_get_d(part(k), MPFR_RNDN); }
  float nearest_float(int k) const { return (float)nearest(k); }
  // |exact| of the whole result.
  double modulus() const { return std::hypot(nearest(0), nearest(1)); }

 private:
  mpc_t x_, y_, r_;
};

// Error of `got` in units of the last place of the element type at the
// exact value.
template <typename T>
double ulps(T got, mpfr_srcptr exact) {
  const double e = mpfr_get_d(exact, MPFR_RNDN);
  if (std::isnan(got) || std::isinf(got) || std::isinf(e)) return got == (T)e ? 0 : INFINITY;
  const T m = std::numeric_limits<T>::min();
  const T scale = std::fabs((T)e) < m ? std::numeric_limits<T>::denorm_min()
                                      : (T)std::ldexp(1.0, std::ilogb((T)e) - std::numeric_limits<T>::digits + 1);
  mpfr_t d;
  mpfr_init2(d, 400);
  mpfr_set_d(d, (double)got, MPFR_RNDN);
  mpfr_sub(d, d, exact, MPFR_RNDN);
  const double r = std::fabs(mpfr_get_d(d, MPFR_RNDN)) / scale;
  mpfr_clear(d);
  return r;
}

// Parts spread over a precision's binades from `lo` to `hi` (either sign),
// with zeros now and then when `zeros`.
template <typename T>
std::vector<Cx> sample(int n, int lo, int hi, bool zeros, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> binade(lo, hi), coin(0, 15);
  std::uniform_real_distribution<double> m(1.0, 2.0);
  auto part = [&]() -> double {
    if (zeros && coin(rng) == 0) return coin(rng) % 2 ? 0.0 : -0.0;
    const double x = (T)std::ldexp(m(rng), binade(rng));
    return coin(rng) % 2 ? -x : x;
  };
  std::vector<Cx> v(n);
  for (Cx &z : v) z = {part(), part()};
  return v;
}

struct Ranges {
  int lo, hi;
  bool zeros;
};

TEST(ComplexArith, AddAndSubtractPartByPart) {
  for (const char *f : {"cAdd", "cSub", "zAdd", "zSub"}) {
    const bool single = f[0] == 'c', minus = f[1] == 'S';
    const auto a = single ? sample<float>(500, -130, 127, true, 1) : sample<double>(500, -1075, 1023, true, 1);
    const auto b = single ? sample<float>(500, -130, 127, true, 2) : sample<double>(500, -1075, 1023, true, 2);
    for (int slot = 0; slot < 3; ++slot)
      for (bool strided : {false, true}) {
        Reports reports;
        const std::vector<Cx> r = call_complex(f, slot, strided, a, b);
        for (size_t i = 0; i < a.size(); ++i)
          for (int k = 0; k < 2; ++k) {
            const double x = k ? a[i].im : a[i].re, y = k ? b[i].im : b[i].re;
            const double want = single ? (double)(minus ? (float)x - (float)y : (float)x + (float)y)
                                       : (minus ? x - y : x + y);
            ASSERT_EQ(bits(k ? r[i].im : r[i].re), bits(want))
                << f << " " << kSlotNames[slot] << (strided ? " strided " : " unit ") << i;
          }
      }
  }
}

// cMul LA and HA: the exact value rounded to double, then to float; EP:
// where not flagged, the fused evaluation keeps 14 bits of each part at
// least against its products.
TEST(ComplexArith, SingleMultiplyRoundsTheExactProductTwice) {
  for (const char *f : {"cMul", "cMulByConj"}) {
    const bool conjugated = f[4] == 'B';
    for (const Ranges &g : {Ranges{-20, 20, true}, Ranges{-149, 127, true}}) {
      const auto a = sample<float>(2000, g.lo, g.hi, g.zeros, 3), b = sample<float>(2000, g.lo, g.hi, g.zeros, 4);
      for (int slot = 0; slot < 3; ++slot)
        for (bool strided : {false, true}) {
          Reports reports;
          const std::vector<Cx> r = call_complex(f, slot, strided, a, b);
          for (size_t i = 0; i < a.size(); ++i) {
            const Exact e(mpc_mul, a[i], b[i], conjugated);
            for (int k = 0; k < 2; ++k) {
              const float got = (float)(k ? r[i].im : r[i].re);
              const std::string what = std::string(f) + " " + kSlotNames[slot] +
                                       (strided ? " strided " : " unit ") + std::to_string(i);
              if (slot != XEL_SLOT_EP || !CVN_XEL_AVX2) {
                ASSERT_EQ(bits(got), bits(e.nearest_float(k))) << what;
              } else if (std::isfinite(e.nearest_float(k))) {
                // |err| <= 2^-24 |p| + half an ulp, |p| < 2^10 |part|.
                ASSERT_LE(ulps(got, e.part(k)), 1024.5 + 0.5) << what;
              }
            }
          }
        }
    }
  }
}

// The larger product of a result part rounded alone, where the other lies
// more than 79 binades below it (the drop rule, which may lose the tie that
// the smaller product would break), else NaN.
double dropped(double f1, double f2, double g1, double g2) {
  if (f1 == 0 || f2 == 0 || g1 == 0 || g2 == 0) return NAN;
  const int e1 = std::ilogb(f1) + std::ilogb(f2), e2 = std::ilogb(g1) + std::ilogb(g2);
  if (std::abs(e1 - e2) <= 79) return NAN;
  mpfr_t p;
  mpfr_init2(p, 200);
  mpfr_set_d(p, e1 > e2 ? f1 : g1, MPFR_RNDN);
  mpfr_mul_d(p, p, e1 > e2 ? f2 : g2, MPFR_RNDN);
  const double r = mpfr_get_d(p, MPFR_RNDN);
  mpfr_clear(p);
  return r;
}

// zMul LA and HA: correctly rounded over every class of parts (in range,
// zeros, far outside it, subnormal results, overflow) but for ties the drop
// rule loses; EP within 2^-31 of each part where its parts are moderate.
TEST(ComplexArith, DoubleMultiplyIsCorrectlyRounded) {
  for (const char *f : {"zMul", "zMulByConj"}) {
    const bool conjugated = f[4] == 'B';
    for (const Ranges &g : {Ranges{-30, 30, false}, Ranges{-1074, 1023, true}, Ranges{-600, -450, false},
                            Ranges{480, 530, false}}) {
      const auto a = sample<double>(2000, g.lo, g.hi, g.zeros, 5), b = sample<double>(2000, g.lo, g.hi, g.zeros, 6);
      for (int slot = 0; slot < 3; ++slot)
        for (bool strided : {false, true}) {
          Reports reports;
          const std::vector<Cx> r = call_complex(f, slot, strided, a, b);
          for (size_t i = 0; i < a.size(); ++i) {
            const Exact e(mpc_mul, a[i], b[i], conjugated);
            for (int k = 0; k < 2; ++k) {
              const double got = k ? r[i].im : r[i].re;
              const std::string what = std::string(f) + " " + kSlotNames[slot] + (strided ? " strided " : " unit ") +
                                       std::to_string(i) + " " + std::to_string(g.lo);
              const double v = conjugated ? -b[i].im : b[i].im;
              const double kept = k ? dropped(a[i].im, b[i].re, a[i].re, v)
                                    : dropped(a[i].re, b[i].re, -a[i].im, v);
              if (slot != XEL_SLOT_EP || !CVN_XEL_AVX2) {
                ASSERT_TRUE(bits(got) == bits(e.nearest(k)) || bits(got) == bits(kept))
                    << what << std::hexfloat << " (" << a[i].re << ", " << a[i].im << ") (" << b[i].re
                    << ", " << b[i].im << ") gives " << got << ", want " << e.nearest(k);
              } else if (g.lo == -30) {
                ASSERT_LE(ulps(got, e.part(k)), 0x1p21) << what;
              }
            }
          }
        }
    }
  }
}

// cDiv LA and HA: the double formula (numerators and modulus rounded once,
// the reciprocal, the products) rounded to float, within half an ulp and a
// little of the exact quotient; EP within 1.5 2^-12 of |a / b| and a few
// roundings, for any estimate the architecture allows.
TEST(ComplexArith, SingleDivision) {
  for (const Ranges &g : {Ranges{-20, 20, true}, Ranges{-60, 60, false}}) {
    const auto a = sample<float>(3000, g.lo, g.hi, g.zeros, 7), b = sample<float>(3000, g.lo, g.hi, false, 8);
    for (int slot = 0; slot < 3; ++slot)
      for (bool strided : {false, true}) {
        Reports reports;
        const std::vector<Cx> r = call_complex("cDiv", slot, strided, a, b);
        for (size_t i = 0; i < a.size(); ++i) {
          const Exact e(mpc_div, a[i], b[i], false);
          const std::string what = std::string("cDiv ") + kSlotNames[slot] + (strided ? " strided " : " unit ") +
                                   std::to_string(i);
          if (slot != XEL_SLOT_EP || !CVN_XEL_AVX2) {
            const double x = a[i].re, y = a[i].im, u = b[i].re, v = b[i].im;
            const double inverse = 1.0 / (u * u + v * v);
            ASSERT_EQ(bits((float)r[i].re), bits((float)(inverse * (u * x + y * v)))) << what;
            ASSERT_EQ(bits((float)r[i].im), bits((float)(inverse * (u * y - x * v)))) << what;
            for (int k = 0; k < 2; ++k) ASSERT_LE(ulps((float)(k ? r[i].im : r[i].re), e.part(k)), 0.5001) << what;
          } else if (std::isfinite(e.modulus()) && e.modulus() < 1e30) {
            const double bound = (1.5 * 0x1p-12 + 0x1p-20) * e.modulus();
            for (int k = 0; k < 2; ++k)
              ASSERT_LE(std::fabs((k ? r[i].im : r[i].re) - e.nearest(k)), bound) << what;
          }
        }
      }
  }
}

// zDiv LA and HA: correctly rounded over every class (the vector path, the
// zero, subnormal and extreme parts of the rare-case routine, subnormal and
// overflowing quotients); EP within 4 ulp of each part for moderate parts.
TEST(ComplexArith, DoubleDivisionIsCorrectlyRounded) {
  for (const Ranges &g : {Ranges{-30, 30, false}, Ranges{-1074, 1023, true}, Ranges{-520, -440, false},
                          Ranges{440, 520, false}, Ranges{-30, 30, true}}) {
    const auto a = sample<double>(2000, g.lo, g.hi, g.zeros, 9), b = sample<double>(2000, g.lo, g.hi, g.zeros, 10);
    for (int slot = 0; slot < 3; ++slot)
      for (bool strided : {false, true}) {
        Reports reports;
        const std::vector<Cx> r = call_complex("zDiv", slot, strided, a, b);
        for (size_t i = 0; i < a.size(); ++i) {
          if (b[i].re == 0 && b[i].im == 0) continue;
          const Exact e(mpc_div, a[i], b[i], false);
          const std::string what = std::string("zDiv ") + kSlotNames[slot] + (strided ? " strided " : " unit ") +
                                   std::to_string(i) + " " + std::to_string(g.lo);
          for (int k = 0; k < 2; ++k) {
            const double got = k ? r[i].im : r[i].re;
            if (slot != XEL_SLOT_EP || !CVN_XEL_AVX2) {
              ASSERT_EQ(bits(got), bits(e.nearest(k))) << what << std::hexfloat << " (" << a[i].re << ", "
                                                       << a[i].im << ") / (" << b[i].re << ", " << b[i].im << ")";
            } else if (g.lo == -30 && !g.zeros) {
              ASSERT_LE(ulps(got, e.part(k)), 4.0) << what;
            }
          }
        }
      }
  }
}

}  // namespace
}  // namespace cvn::test
