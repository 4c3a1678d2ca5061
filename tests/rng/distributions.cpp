// The distributions: statuses and refusals, the entry protocols (environment,
// mode, callback), replacement values for a generator output of 0, exact
// replays of the transforms from a copy of the stream, chunks that come back
// from saved images, crafted chunk payloads, and goodness of fit against
// SciPy (tests/rng/scipy_check.py) for every distribution and regime.
#include <gtest/gtest.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cvn_rng.h"
#include "cvn_stats.h"
#include "cvn_xel.h"
#include "rng_support.h"
#include "scipy_fit.h"
#include "support/child.h"
#include "support/scratch.h"

namespace cvn::test {
namespace {

// ---------------------------------------------------------------------------
// A generator registered by the tests whose every output is one value, set
// per test: the float and double outputs map v onto [a, b) as a + (b - a) v.
double g_constant = 0;

int constant_init(int, QstStreamState *, int, const void *) { return 0; }
int constant_s(QstStreamState *, int n, float *r, float a, float b) {
  for (int i = 0; i < n; ++i) r[i] = float(a + (b - a) * g_constant);
  return 0;
}
int constant_d(QstStreamState *, int n, double *r, double a, double b) {
  for (int i = 0; i < n; ++i) r[i] = a + (b - a) * g_constant;
  return 0;
}
int constant_i(QstStreamState *, int n, unsigned *r) {
  for (int i = 0; i < n; ++i) r[i] = 0;
  return 0;
}

int constant_generator() {
  static const int id = [] {
    QstBrngProperties row{16, 1, 1, 4, 32, constant_init, constant_s, constant_d, constant_i};
    return __qstRegisterBrng(&row);
  }();
  return id;
}

StreamPtr constant_stream(double v) {
  g_constant = v;
  return new_stream(constant_generator());
}

StreamPtr mt(unsigned seed = 2024) { return new_stream(QST_BRNG_MT19937, {seed}); }

// A generator registered by the tests that passes on the uniforms of another
// stream and fails, as an exhausted quasi-random counter does, from its
// (g_draws_left + 1)-th draw on.
QstStreamState *g_source = nullptr;
int g_draws_left = 0;

template <class T>
int forwarding(QstStreamState *, int n, T *r, T a, T b) {
  if (g_draws_left-- <= 0) return QST_RC_QRNG_COUNTER_EXHAUSTED;
  if constexpr (sizeof(T) == 8)
    return _qstdRngUniform(0, g_source, n, r, a, b);
  else
    return _qstsRngUniform(0, g_source, n, r, a, b);
}

int failing_generator() {
  static const int id = [] {
    QstBrngProperties row{16, 1, 1, 4, 32, constant_init, forwarding<float>, forwarding<double>, constant_i};
    return __qstRegisterBrng(&row);
  }();
  return id;
}

// ---------------------------------------------------------------------------
// Refusals: nothing is drawn and the status names the fault.

TEST(Distributions, RefusedCallsDrawNothing) {
  struct Case {
    const char *what;
    int expected;
    std::function<int(QstStreamState *)> call;
  };
  double d[8];
  float f[8];
  int k[8];
  unsigned long long w64[8];
  const double t[4] = {1, 0, 0, 1}, a2[2] = {0, 0};
  const Case cases[] = {
      {"Gaussian method 3", QST_RC_BAD_METHOD_CODE, [&](auto s) { return _qstdRngGaussian(3, s, 8, d, 0, 1); }},
      {"Gaussian method -1", QST_RC_BAD_METHOD_CODE, [&](auto s) { return _qstsRngGaussian(-1, s, 8, f, 0, 1); }},
      {"Gaussian method 0x40000003", QST_RC_BAD_METHOD_CODE,
       [&](auto s) { return _qstdRngGaussian(QST_METHOD_ACCURATE | 3, s, 8, d, 0, 1); }},
      {"Poisson method 2", QST_RC_BAD_METHOD_CODE, [&](auto s) { return _qstiRngPoisson(2, s, 8, k, 3.0); }},
      {"Poisson accurate bit", QST_RC_BAD_METHOD_CODE,
       [&](auto s) { return _qstiRngPoisson(QST_METHOD_ACCURATE, s, 8, k, 3.0); }},
      {"Poisson NaN mean", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngPoisson(0, s, 8, k, NAN); }},
      {"Poisson negative mean", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngPoisson(0, s, 8, k, -50.0); }},
      {"gamma NaN shape", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstdRngGamma(0, s, 8, d, NAN, 0, 1); }},
      {"gamma negative shape", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstsRngGamma(0, s, 8, f, -0.5f, 0, 1); }},
      {"beta negative shape", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstdRngBeta(0, s, 8, d, -0.5, 0.5, 0, 1); }},
      {"beta zero shape", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstdRngBeta(0, s, 8, d, 1e38, 0, 0, 1); }},
      {"beta negative zero shape", QST_RC_BAD_ARGUMENT,
       [&](auto s) { return _qstsRngBeta(0, s, 8, f, -0.0f, 0.5f, 0, 1); }},
      {"binomial p above 1", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngBinomial(0, s, 8, k, 10, 1.5); }},
      {"binomial p NaN", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngBinomial(0, s, 8, k, 10, NAN); }},
      {"binomial negative ntrial", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngBinomial(0, s, 8, k, -5, 0.3); }},
      {"MV storage 3", QST_RC_BAD_ARGUMENT,
       [&](auto s) { return _qstdRngGaussianMV(0, s, 4, d, 2, 3, a2, t); }},
      {"MV dimension 0", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstdRngGaussianMV(0, s, 4, d, 0, 0, a2, t); }},
      {"multinomial k 0", QST_RC_BAD_PROBABILITIES,
       [&](auto s) { return _qstiRngMultinomial(0, s, 1, k, 5, 0, a2); }},
      // n vectors of k counts: more bytes than a 64-bit size holds.
      {"multinomial n k past 2^63 bytes", QST_RC_BAD_ARGUMENT,
       [&](auto s) { return _qstiRngMultinomial(0, s, INT32_MAX, k, 5, INT32_MAX, d); }},
      {"multinomial n k past 2^63 bytes, no trials", QST_RC_BAD_ARGUMENT,
       [&](auto s) { return _qstiRngMultinomial(0, s, INT32_MAX, k, 0, INT32_MAX, nullptr); }},
      {"hypergeometric s > l", QST_RC_BAD_ARGUMENT,
       [&](auto s) { return _qstiRngHypergeometric(0, s, 8, k, 10, 11, 3); }},
      {"negative binomial p 0", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngNegbinomial(0, s, 8, k, 2, 0); }},
      {"bits64 of MCG31M1", QST_RC_BITS_UNSUPPORTED, [&](auto s) { return _qstiRngUniformBits64(0, s, 4, w64); }},
  };
  for (const Case &c : cases) {
    StreamPtr s = mt(), copy = mt();
    if (std::string(c.what) == "bits64 of MCG31M1") s = new_stream(QST_BRNG_MCG31M1, {5}), copy = new_stream(QST_BRNG_MCG31M1, {5});
    const int chunks = __qstGetNumChunks(s.get());
    EXPECT_EQ(c.call(s.get()), c.expected) << c.what;
    EXPECT_EQ(__qstGetNumChunks(s.get()), chunks) << c.what;
    EXPECT_EQ(draw_words(s.get(), 4), draw_words(copy.get(), 4)) << c.what << ": the stream moved";
  }
  // Uniform bits of a generator registered at run time and of the older
  // table's quasi-random rows.
  in_child([] {
  unsigned w32[8];
  unsigned long long w64[8];
  for (int id : {constant_generator(), 277, 278}) {
    QstStreamState *s = nullptr;
    __qstNewStreamEx(&s, id, 1, (const unsigned[]){1});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(_qstiRngUniformBits32(0, s, 4, w32), QST_RC_BITS_UNSUPPORTED) << id;
    EXPECT_EQ(_qstiRngUniformBits64(0, s, 4, w64), QST_RC_BITS_UNSUPPORTED) << id;
    __qstDeleteStream(&s);
  }
  });
}

// The accuracy bit is no method of the Gaussian: the code picks the same
// routine without it.
TEST(Distributions, GaussianIgnoresTheAccuracyBit) {
  for (int m = 0; m < 3; ++m) {
    StreamPtr a = mt(), b = mt();
    std::vector<double> x(101), y(101);
    EXPECT_EQ(_qstdRngGaussian(m, a.get(), 101, x.data(), 1, 2), 0);
    EXPECT_EQ(_qstdRngGaussian(m | QST_METHOD_ACCURATE, b.get(), 101, y.data(), 1, 2), 0);
    EXPECT_EQ(x, y) << m;
  }
}

// At dimension 1 the vectors are the Gaussian's of mean a[0] and deviation
// t[0] whatever the storage code, one that names no storage included, with
// the Gaussian's status, and the two-per-pair method keeps its pair across
// the calls as the Gaussian does.
template <class T, class MV, class Gaussian>
void expect_gaussian_at_dimension_one(MV mv, Gaussian gaussian) {
  const T a[1] = {T(3)}, t[1] = {T(0.5)};
  for (int storage : {QST_MV_FACTOR_FULL, QST_MV_FACTOR_PACKED, QST_MV_FACTOR_DIAGONAL, 3, -1})
    for (int method = 0; method < 3; ++method) {
      SCOPED_TRACE("storage " + std::to_string(storage) + ", method " + std::to_string(method));
      StreamPtr s = mt(), c = mt();
      std::vector<T> x(12), y(12);
      EXPECT_EQ(mv(method, s.get(), 5, x.data(), 1, storage, a, t), 0);
      EXPECT_EQ(mv(method, s.get(), 7, x.data() + 5, 1, storage, a, t), 0);
      EXPECT_EQ(gaussian(method, c.get(), 5, y.data(), a[0], t[0]), 0);
      EXPECT_EQ(gaussian(method, c.get(), 7, y.data() + 5, a[0], t[0]), 0);
      EXPECT_EQ(x, y);
    }
}

TEST(Distributions, GaussianMVOfDimensionOneIsTheGaussian) {
  expect_gaussian_at_dimension_one<double>(_qstdRngGaussianMV, _qstdRngGaussian);
  expect_gaussian_at_dimension_one<float>(_qstsRngGaussianMV, _qstsRngGaussian);
}

// ---------------------------------------------------------------------------
// The entry protocols: after every call the caller's x87 control word, MXCSR
// control bits and flags, mode word and callback are as before.

int32_t caller_callback(cvn_xel_error_context *) { return 0; }

TEST(Distributions, EntriesRestoreTheCallersEnvironment) {
  std::vector<double> d(600);
  std::vector<float> f(600);
  std::vector<int> k(600);
  const double lam[4] = {0.01, 2, 50, 3000}, p4[4] = {0.25, 0.25, 0.25, 0.25}, t[4] = {1, 0, 0.5, 1};
  const std::vector<std::pair<const char *, std::function<int(QstStreamState *)>>> calls = {
      {"sUniform", [&](auto s) { return _qstsRngUniform(0, s, 600, f.data(), 0, 1); }},
      {"dGaussian", [&](auto s) { return _qstdRngGaussian(1, s, 599, d.data(), 0, 1); }},
      {"sGaussian", [&](auto s) { return _qstsRngGaussian(0, s, 599, f.data(), 0, 1); }},
      {"dGaussianMV", [&](auto s) { return _qstdRngGaussianMV(2, s, 300, d.data(), 2, 0, lam, t); }},
      {"dLognormal", [&](auto s) { return _qstdRngLognormal(0, s, 599, d.data(), 0, 1, 0, 1); }},
      {"dExponential", [&](auto s) { return _qstdRngExponential(0, s, 600, d.data(), 0, 1); }},
      {"sLaplace", [&](auto s) { return _qstsRngLaplace(0, s, 600, f.data(), 0, 1); }},
      {"dWeibull", [&](auto s) { return _qstdRngWeibull(0, s, 600, d.data(), 1.5, 0, 1); }},
      {"sRayleigh", [&](auto s) { return _qstsRngRayleigh(0, s, 600, f.data(), 0, 1); }},
      {"dCauchy", [&](auto s) { return _qstdRngCauchy(0, s, 600, d.data(), 0, 1); }},
      {"sGumbel", [&](auto s) { return _qstsRngGumbel(0, s, 600, f.data(), 0, 1); }},
      {"dGamma", [&](auto s) { return _qstdRngGamma(0, s, 600, d.data(), 3.5, 0, 1); }},
      {"sGamma", [&](auto s) { return _qstsRngGamma(0, s, 600, f.data(), 0.3f, 0, 1); }},
      {"dChiSquare", [&](auto s) { return _qstdRngChiSquare(0, s, 600, d.data(), 4); }},
      {"sBeta", [&](auto s) { return _qstsRngBeta(0, s, 600, f.data(), 0.5f, 2.0f, 0, 1); }},
      {"dBeta", [&](auto s) { return _qstdRngBeta(0, s, 600, d.data(), 3, 4, 0, 1); }},
      {"iUniform", [&](auto s) { return _qstiRngUniform(0, s, 600, k.data(), -5, 5); }},
      {"Bernoulli", [&](auto s) { return _qstiRngBernoulli(0, s, 600, k.data(), 0.3); }},
      {"Geometric", [&](auto s) { return _qstiRngGeometric(0, s, 600, k.data(), 0.3); }},
      {"Binomial", [&](auto s) { return _qstiRngBinomial(0, s, 600, k.data(), 1000, 0.4); }},
      {"Poisson", [&](auto s) { return _qstiRngPoisson(0, s, 600, k.data(), 150); }},
      {"PoissonNormal", [&](auto s) { return _qstiRngPoisson(1, s, 600, k.data(), 15); }},
      {"PoissonV", [&](auto s) { return _qstiRngPoissonV(0, s, 4, k.data(), lam); }},
      {"Multinomial", [&](auto s) { return _qstiRngMultinomial(0, s, 100, k.data(), 30, 4, p4); }},
      {"Hypergeometric", [&](auto s) { return _qstiRngHypergeometric(0, s, 600, k.data(), 1000, 300, 400); }},
      {"Negbinomial", [&](auto s) { return _qstiRngNegbinomial(0, s, 600, k.data(), 200, 0.5); }},
  };
  const uint32_t mode = XEL_LA | XEL_ERRMODE_ERRNO | XEL_DENORMAL_FLUSH | XEL_TRAP_OVERFLOW;
  // On a thread of its own: _xelSetMode cannot take a trap field back to 0,
  // and the mode word is the thread's.
  std::thread([&] {
    for (const auto &[name, call] : calls) {
      StreamPtr s = mt();
      _xelSetMode(XEL_MODE_INITIAL);
      _xelSetMode(mode);
      _xelSetErrorCallBack(caller_callback);
      const uint32_t before = _xelGetMode();
      uint16_t cw = 0x027F, cw_after;  // 53-bit precision
      __asm__ volatile("fldcw %0" : : "m"(cw));
      const unsigned mxcsr = 0x1F80u | 0x6000u | 0x8000u | 0x0001u;  // toward 0, flush, a flag
      _mm_setcsr(mxcsr);
      const int status = call(s.get());
      const unsigned mxcsr_after = _mm_getcsr();
      __asm__ volatile("fnstcw %0" : "=m"(cw_after));
      cw = 0x037F;
      __asm__ volatile("fldcw %0" : : "m"(cw));
      _mm_setcsr(0x1F80);
      EXPECT_EQ(status, 0) << name;
      EXPECT_EQ(cw_after, 0x027F) << name;
      EXPECT_EQ(mxcsr_after & ~0x3Fu, mxcsr & ~0x3Fu) << name;
      EXPECT_EQ(_xelGetMode(), before) << name;
      EXPECT_EQ(_xelGetErrorCallBack(), caller_callback) << name;
      _xelSetErrorCallBack(nullptr);
      _xelSetMode(XEL_MODE_INITIAL);
    }
  }).join();
}

// ---------------------------------------------------------------------------
// A generator output of 0 meets a logarithm: the entry's callback makes it
// finite, the call succeeds, and the kernel status stays behind.

TEST(Distributions, ZeroUniformsGetTheStatedReplacements) {
  in_child([] {
  StreamPtr s = constant_stream(0);
  double d[3];
  float f[3];
  int k[3];
  _xelSetErrStatus(0);
  ASSERT_EQ(_qstdRngExponential(0, s.get(), 3, d, 1, 2), 0);
  EXPECT_EQ(d[0], std::fma(-2.0, -744.4400719213812, 1.0));
  EXPECT_EQ(_xelGetErrStatus(), XEL_ERRSTATUS_DIVBYZERO);
  ASSERT_EQ(_qstsRngExponential(0, s.get(), 3, f, 0, 1), 0);
  EXPECT_EQ(f[0], 103.2789306640625f);
  // The two-per-pair Gaussian: R = sqrt(2 x 744.44...) for u1 = 0, delivered
  // as R cos 0 by the call after the one that kept the pair.
  ASSERT_EQ(_qstdRngGaussian(1, s.get(), 1, d, 0, 1), 0);
  EXPECT_EQ(d[0], 0.0);
  ASSERT_EQ(_qstdRngGaussian(1, s.get(), 1, d, 0, 1), 0);
  EXPECT_NEAR(d[0], 38.58600969059592, 4e-8);  // the EP slots' accuracy
  ASSERT_EQ(_qstsRngGaussian(1, s.get(), 2, f, 0, 1), 0);
  EXPECT_NEAR(f[1], 14.372121f, 2e-6f);
  // The inverse method at u = -1.
  ASSERT_EQ(_qstdRngGaussian(2, s.get(), 1, d, 3, 2), 0);
  EXPECT_EQ(d[0], std::fma(1.4142135623730951 * 2, -5.8635847487551676, 3.0));
  ASSERT_EQ(_qstsRngGaussian(2, s.get(), 1, f, 0, 1), 0);
  EXPECT_EQ(f[0], 1.4142135381698608f * -3.8325068950653076f);
  ASSERT_EQ(_qstiRngGeometric(0, s.get(), 1, k, 0.5), 0);
  EXPECT_EQ(k[0], 149);
  ASSERT_EQ(_qstdRngChiSquare(0, s.get(), 1, d, 2), 0);
  EXPECT_EQ(d[0], 2 * 744.4400719213812);
  ASSERT_EQ(_qstdRngRayleigh(0, s.get(), 1, d, 0, 1), 0);
  EXPECT_NEAR(d[0], 27.284429111150214, 3e-8);
  ASSERT_EQ(_qstdRngGumbel(0, s.get(), 1, d, 0, 1), 0);
  EXPECT_NEAR(d[0], 6.612632354487146, 1e-8);
  });
}

// ---------------------------------------------------------------------------
// Faults of the text, each mended.

TEST(Distributions, TwoPerPairWithNoCountWritesNothing) {
  StreamPtr s = mt();
  double d[2] = {7, 7};
  float f[2] = {7, 7};
  ASSERT_EQ(_qstdRngGaussian(1, s.get(), 1, d + 1, 0, 1), 0);  // keeps a pair
  EXPECT_EQ(_qstdRngGaussian(1, s.get(), 0, d, 0, 1), 0);
  EXPECT_EQ(_qstsRngGaussian(1, s.get(), -3, f, 0, 1), 0);
  EXPECT_EQ(d[0], 7);
  EXPECT_EQ(f[0], 7);
}

// Without trials the vectors are zeros, and a count that is not positive
// asks for none: a negative n and k make no positive n k.
TEST(Distributions, MultinomialWithoutTrialsWritesOnlyItsVectors) {
  const struct {
    int n, k, written;
  } cases[] = {{-1, -1, 0}, {-3, -2, 0}, {-2, 3, 0}, {2, -3, 0}, {0, 5, 0}, {3, 0, 0}, {2, 3, 6}};
  for (const auto &c : cases) {
    StreamPtr s = mt();
    int r[8];
    std::fill(r, r + 8, 7);
    EXPECT_EQ(_qstiRngMultinomial(0, s.get(), c.n, r, 0, c.k, nullptr), 0) << c.n << " x " << c.k;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], i < c.written ? 0 : 7) << c.n << " x " << c.k << ", element " << i;
  }
}

TEST(Distributions, IntegerUniformStaysBelowB) {
  in_child([] {
  // The double generator reaches b itself: the integer stays at b - 1.
  StreamPtr s = constant_stream(1.0);
  int k[4];
  ASSERT_EQ(_qstiRngUniform(0, s.get(), 4, k, -3, 2), 0);
  for (int x : k) EXPECT_EQ(x, 1);
  });
}

// With a >= b the interval goes to the double uniform as it is: each integer
// is floor(a + (b - a) u), so [5, 5) gives 5, and for a > b the values lie
// in b .. a, a only for u = 0 and b for a u of 1 or above (held there).
TEST(Distributions, IntegerUniformTakesAAtLeastBAsGiven) {
  const std::pair<int, int> intervals[] = {{5, 5}, {5, 3}, {1, -1000}, {INT_MAX, INT_MIN}, {-7, -7}};
  constexpr int n = 3000;
  for (auto [a, b] : intervals) {
    SCOPED_TRACE("[" + std::to_string(a) + ", " + std::to_string(b) + ")");
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {9}), c = new_stream(QST_BRNG_PHILOX4X32X10, {9});
    std::vector<int> k(n);
    std::vector<double> u(n);
    ASSERT_EQ(_qstiRngUniform(0, s.get(), n, k.data(), a, b), 0);
    ASSERT_EQ(_qstdRngUniform(0, c.get(), n, u.data(), a, b), 0);
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(k[i], int(std::floor(u[i]))) << i;
      ASSERT_TRUE(k[i] >= b && k[i] <= a) << k[i];
    }
    EXPECT_EQ(draw_words(s.get(), 3), draw_words(c.get(), 3));
  }
  in_child([] {
    const struct {
      double u;
      int a, b, want;
    } cases[] = {{0, 5, 3, 5}, {0.5, 5, 3, 4}, {0.75, 5, 3, 3}, {1, 5, 3, 3}, {1 + 0x1p-52, 5, 3, 3},
                 {1 + 0x1p-52, 5, 0, 0}, {0.25, 5, 5, 5}, {1 + 0x1p-52, 5, 5, 5}};
    for (const auto &c : cases) {
      StreamPtr s = constant_stream(c.u);
      int k[3];
      ASSERT_EQ(_qstiRngUniform(0, s.get(), 3, k, c.a, c.b), 0);
      for (int x : k) EXPECT_EQ(x, c.want) << "u " << c.u << " on [" << c.a << ", " << c.b << ")";
    }
  });
}

TEST(Distributions, MultinomialCountsEveryTrial) {
  in_child([] {
  // 32 outcomes, one trial: every trial by inversion; the probabilities sum
  // to 0.9995, over all 32 outcomes or over outcomes 1 to 30 (0 and 31 have
  // probability 0).
  std::vector<double> all(32, 0.9995 / 32), inner(32, 0.9995 / 30);
  inner[0] = inner[31] = 0;
  int r[32];
  // A uniform of 0 goes to the first outcome of positive probability, one
  // above the sum of the probabilities to the last.
  const struct {
    const std::vector<double> &p;
    double u;
    int outcome;
  } cases[] = {{all, 0.0, 0}, {all, 0.9999, 31}, {inner, 0.0, 1}, {inner, 0.9999, 30}};
  for (const auto &c : cases) {
    StreamPtr s = constant_stream(c.u);
    ASSERT_EQ(_qstiRngMultinomial(0, s.get(), 1, r, 1, 32, c.p.data()), 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(r[i], i == c.outcome ? 1 : 0) << c.u << " " << i;
  }
  });
}

TEST(Distributions, SearchesEndWhenTheirSumsStopGrowing) {
  in_child([] {
  // Uniforms at the top of [0, 1): the continuations past the tables end
  // (at ntrial for the binomial) instead of running on.
  const double top = 1 - 0x1p-53;
  int k[2];
  StreamPtr s = constant_stream(top);
  ASSERT_EQ(_qstiRngBinomial(0, s.get(), 2, k, 5, 0.01), 0);
  EXPECT_LE(k[0], 5);
  ASSERT_EQ(_qstiRngPoisson(0, s.get(), 2, k, 3.0), 0);
  EXPECT_GT(k[0], 10);
  ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), 2, k, 1.0, 0.5), 0);
  EXPECT_GT(k[0], 30);
  });
}

// Every rejection sampler on a stream that cycles: MCG31M1 leapfrogged by
// (2^31 - 2)/2 has multiplier -1, so its uniforms alternate x/m and 1 - x/m
// (x/m near 6e-6), and in one phase or the other the candidates of each
// sampler are refused for good (BTPE's pairs all land in the far right tail,
// for one).  Each call must still end, with status 0 and values in the
// support; a hang is ended by the alarm and counts as a failure.
TEST(Distributions, RejectionEndsOnACyclingStream) {
  struct Case {
    const char *name;
    std::function<int(QstStreamState *, int, double *)> draw;  // values as doubles
    double lo, hi;                                              // the support
  };
  auto ints = [](auto f) {
    return [f](QstStreamState *s, int n, double *x) {
      std::vector<int> k(size_t(n) * 5);
      const int status = f(s, n, k.data());
      for (int i = 0; i < n; ++i) x[i] = k[i];
      return status;
    };
  };
  auto floats = [](auto f) {
    return [f](QstStreamState *s, int n, double *x) {
      std::vector<float> y(n);
      const int status = f(s, n, y.data());
      for (int i = 0; i < n; ++i) x[i] = y[i];
      return status;
    };
  };
  const double inf = HUGE_VAL;
  const std::vector<Case> cases = {
      {"dGamma 7.5", [](auto s, int n, double *x) { return _qstdRngGamma(0, s, n, x, 7.5, 0, 1); }, 0, inf},
      {"sGamma 7.5", floats([](auto s, int n, float *x) { return _qstsRngGamma(0, s, n, x, 7.5f, 0, 1); }), 0, inf},
      {"dGamma 0.8", [](auto s, int n, double *x) { return _qstdRngGamma(0, s, n, x, 0.8, 0, 1); }, 0, inf},
      {"sGamma 0.3", floats([](auto s, int n, float *x) { return _qstsRngGamma(0, s, n, x, 0.3f, 0, 1); }), 0, inf},
      {"dBeta 0.5 0.5", [](auto s, int n, double *x) { return _qstdRngBeta(0, s, n, x, 0.5, 0.5, 0, 1); }, 0, 1},
      {"sBeta 0.9 0.9", floats([](auto s, int n, float *x) { return _qstsRngBeta(0, s, n, x, 0.9f, 0.9f, 0, 1); }), 0, 1},
      {"dBeta 0.5 3", [](auto s, int n, double *x) { return _qstdRngBeta(0, s, n, x, 0.5, 3, 0, 1); }, 0, 1},
      {"dBeta 3 0.5", [](auto s, int n, double *x) { return _qstdRngBeta(0, s, n, x, 3, 0.5, 0, 1); }, 0, 1},
      {"sBeta 2 5", floats([](auto s, int n, float *x) { return _qstsRngBeta(0, s, n, x, 2, 5, 0, 1); }), 0, 1},
      {"Binomial 500 0.25", ints([](auto s, int n, int *k) { return _qstiRngBinomial(0, s, n, k, 500, 0.25); }), 0, 500},
      {"Binomial 500 0.75", ints([](auto s, int n, int *k) { return _qstiRngBinomial(0, s, n, k, 500, 0.75); }), 0, 500},
      {"Poisson 27", ints([](auto s, int n, int *k) { return _qstiRngPoisson(0, s, n, k, 27.0); }), 0, INT32_MAX},
      {"Poisson 150.5", ints([](auto s, int n, int *k) { return _qstiRngPoisson(0, s, n, k, 150.5); }), 0, INT32_MAX},
      {"Hypergeometric 1000 300 400",
       ints([](auto s, int n, int *k) { return _qstiRngHypergeometric(0, s, n, k, 1000, 300, 400); }), 0, 300},
      {"Hypergeometric 60000 20000 25000",
       ints([](auto s, int n, int *k) { return _qstiRngHypergeometric(0, s, n, k, 60000, 20000, 25000); }), 0,
       20000},
      {"Negbinomial 300 0.6", ints([](auto s, int n, int *k) { return _qstiRngNegbinomial(0, s, n, k, 300, 0.6); }),
       0, INT32_MAX},
      {"Negbinomial 40 2e-6", ints([](auto s, int n, int *k) { return _qstiRngNegbinomial(0, s, n, k, 40, 2e-6); }),
       0, INT32_MAX},
      {"Negbinomial 1e4 0.95", ints([](auto s, int n, int *k) { return _qstiRngNegbinomial(0, s, n, k, 1e4, 0.95); }),
       0, INT32_MAX},
      {"Multinomial 100", ints([](auto s, int n, int *k) {
         const double p[5] = {0.1, 0.2, 0.3, 0.25, 0.15};
         return _qstiRngMultinomial(0, s, n / 5, k, 100, 5, p);
       }), 0, 100},
  };
  in_child([&] {
    alarm(300);
    for (const Case &c : cases)
      for (int phase = 0; phase < 2; ++phase) {
        QstStreamState *raw = nullptr;
        const unsigned seed = 12345;
        ASSERT_EQ(__qstNewStreamEx(&raw, QST_BRNG_MCG31M1, 1, &seed), 0);
        StreamPtr s(raw);
        ASSERT_EQ(__qstLeapfrogStream(s.get(), 0, 1073741823), 0);
        double u;
        if (phase) {
          ASSERT_EQ(__qstdBRngMCG31M1(s.get(), 1, &u, 0, 1), 0);
        }
        std::vector<double> x(40);
        ASSERT_EQ(c.draw(s.get(), 40, x.data()), 0) << c.name << " phase " << phase;
        for (double v : x) ASSERT_TRUE(v >= c.lo && v <= c.hi) << c.name << " phase " << phase << ": " << v;
      }
  });
}

TEST(Distributions, HugeCountsAreServedAndSaturate) {
  in_child([] {
  // Geometric with a tiny p and Poisson with a mean beyond 2^31 saturate at
  // 2^31 - 1 instead of wrapping negative.
  int k[64];
  StreamPtr s = constant_stream(1e-30);
  ASSERT_EQ(_qstiRngGeometric(0, s.get(), 4, k, 1e-12), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(k[i], INT32_MAX);
  StreamPtr m = mt();
  ASSERT_EQ(_qstiRngPoisson(1, m.get(), 64, k, 1e12), 0);
  for (int x : k) EXPECT_EQ(x, INT32_MAX);
  });
}

// ---------------------------------------------------------------------------
// Exact replays: the transform applied in the test to the uniforms drawn
// from a copy of the stream, transcendental steps through the same slots.

template <class T>
void slot(const cvn_xel_kernel *table, int index, int n, T *x) {
  const uint32_t saved = _xelSetMode(XEL_DENORMAL_KEEP);
  reinterpret_cast<void (*)(int, const T *, T *)>(table[index])(n, x, x);
  _xelSetMode(saved);
}

#define CVN_TABLE(T, name) (sizeof(T) == 8 ? cvn_xel_kernel_d##name##_ttab : cvn_xel_kernel_s##name##_ttab)
template <class T>
constexpr int kLoop = sizeof(T) == 8 ? XEL_SLOT_EP : XEL_SLOT_LA;

template <class T>
std::vector<T> uniforms(QstStreamState *s, int n) {
  std::vector<T> u(n);
  if constexpr (sizeof(T) == 8)
    EXPECT_EQ(_qstdRngUniform(0, s, n, u.data(), 0, 1), 0);
  else
    EXPECT_EQ(_qstsRngUniform(0, s, n, u.data(), 0, 1), 0);
  return u;
}

TEST(Distributions, ExactReplays) {
  constexpr int n = 1500;
  {
    StreamPtr s = mt(), c = mt();
    std::vector<double> r(n), u(n);
    ASSERT_EQ(_qstdRngExponential(0, s.get(), n, r.data(), 0.5, 3), 0);
    _qstdRngUniform(0, c.get(), n, u.data(), 0, 1);
    slot(cvn_xel_kernel_dLn_ttab, XEL_SLOT_EP, n, u.data());
    for (int i = 0; i < n; ++i) ASSERT_EQ(r[i], std::fma(-3.0, u[i], 0.5)) << i;
    EXPECT_EQ(draw_words(s.get(), 3), draw_words(c.get(), 3));
  }
  {
    StreamPtr s = mt(), c = mt();
    std::vector<float> r(n), u(n);
    ASSERT_EQ(_qstsRngGaussian(2, s.get(), n, r.data(), 1, 2), 0);
    _qstsRngUniform(0, c.get(), n, u.data(), -1, 1);
    slot(cvn_xel_kernel_sErfInv_ttab, XEL_SLOT_LA, n, u.data());
    for (int i = 0; i < n; ++i) ASSERT_EQ(r[i], std::fma(1.4142135381698608f * 2.0f, u[i], 1.0f)) << i;
  }
  {
    // Laplace: two uniforms a variate, magnitude first.
    StreamPtr s = mt(), c = mt();
    std::vector<double> r(2100), u(4200);
    ASSERT_EQ(_qstdRngLaplace(0, s.get(), 2100, r.data(), 1, 2), 0);
    _qstdRngUniform(0, c.get(), 4200, u.data(), 0, 1);
    std::vector<double> l(2100);
    for (int i = 0; i < 2100; ++i) l[i] = u[2 * i];
    slot(cvn_xel_kernel_dLn_ttab, XEL_SLOT_EP, 2100, l.data());
    for (int i = 0; i < 2100; ++i) ASSERT_EQ(r[i], std::fma(l[i], u[2 * i + 1] <= 0.5 ? -2.0 : 2.0, 1.0)) << i;
  }
  {
    // Integer uniform: floor of the double uniform.
    StreamPtr s = mt(), c = mt();
    std::vector<int> r(n);
    std::vector<double> u(n);
    ASSERT_EQ(_qstiRngUniform(0, s.get(), n, r.data(), -7, 9), 0);
    _qstdRngUniform(0, c.get(), n, u.data(), -7, 9);
    for (int i = 0; i < n; ++i) ASSERT_EQ(r[i], int(std::floor(u[i]))) << i;
  }
  {
    // Binomial and Poisson inversion against a scalar double search.
    StreamPtr s = mt(), c = mt();
    std::vector<int> r(n);
    std::vector<double> u(n);
    ASSERT_EQ(_qstiRngBinomial(0, s.get(), n, r.data(), 40, 0.3), 0);
    _qstdRngUniform(0, c.get(), n, u.data(), 0, 1);
    for (int i = 0; i < n; ++i) {
      double cdf = 0, f = std::pow(0.7, 40);
      int x = 0;
      for (; x < 40; ++x) {
        cdf += f;
        if (u[i] < cdf - 1e-12) break;
        if (u[i] < cdf + 1e-12) goto skip_binomial;
        f *= (40.0 - x) / (x + 1) * (0.3 / 0.7);
      }
      EXPECT_EQ(r[i], x) << i;
    skip_binomial:;
    }
  }
  {
    StreamPtr s = mt(), c = mt();
    std::vector<int> r(n);
    std::vector<double> u(n);
    ASSERT_EQ(_qstiRngPoisson(0, s.get(), n, r.data(), 7.5), 0);
    _qstdRngUniform(0, c.get(), n, u.data(), 0, 1);
    for (int i = 0; i < n; ++i) {
      double cdf = 0, f = std::exp(-7.5);
      int x = 0;
      for (;; ++x) {
        cdf += f;
        if (u[i] < cdf - 1e-12) break;
        if (u[i] < cdf + 1e-12) goto skip_poisson;
        f *= 7.5 / (x + 1);
      }
      EXPECT_EQ(r[i], x) << i;
    skip_poisson:;
    }
  }
}

// ---------------------------------------------------------------------------
// Weibull and lognormal variates whose power or exponential leaves the
// type's range before the scale: replayed from a copy of the stream through
// the same slots, every lane whose plain value x = (-ln u)^(1/alpha) or
// e^g is finite and normal (or not lifted by a |beta| above 1) keeps the bits
// of fma(beta, x, a); every other lane is a + beta x against long double
// (e^(e ln E + ln|beta|), e^(g + ln|beta|) from the replay's E or g), within
// 2^-40 of beta x and the rounding of the result, and infinite exactly where
// the long double value is beyond the type (a margin of 2^-40 either side).

template <class T>
void powx_slot(int slot, int n, T *x, T e) {
  const cvn_xel_kernel *t = sizeof(T) == 8 ? cvn_xel_kernel_dPowx_ttab : cvn_xel_kernel_sPowx_ttab;
  const uint32_t saved = _xelSetMode(XEL_DENORMAL_KEEP);
  reinterpret_cast<void (*)(int, const T *, T, T *)>(t[slot])(n, x, e, x);
  _xelSetMode(saved);
}

// The lanes of one call: r from the library, x the replay's unscaled
// values.  A lane where inside(i) holds is a + beta e^(ln_x(i)) in long
// double, any other fma(beta, x[i], a) bit for bit (held at a when
// clamped).  Returns the count of lanes inside.
template <class T, class Inside, class LnX>
int expect_scaled_lanes(const std::vector<T> &r, const std::vector<T> &x, T a, T beta, bool clamp, Inside inside,
                        LnX ln_x) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  const long double top = std::numeric_limits<T>::max();
  int count = 0, wrong = 0;
  for (int i = 0; i < int(r.size()) && wrong < 5; ++i) {
    if (!inside(i)) {
      const T v = std::fma(beta, x[i], a), plain = clamp && a > v ? a : v;
      if (std::bit_cast<Bits>(r[i]) != std::bit_cast<Bits>(plain))
        ++wrong, ADD_FAILURE() << i << ": " << r[i] << ", the plain form " << plain;
      continue;
    }
    ++count;
    long double w = a + beta * std::exp(ln_x(i));
    if (clamp && w < a) w = a;
    const long double ulp = std::ldexp(1.0L, std::ilogb(std::max<long double>(std::fabs(w), std::numeric_limits<T>::min())) -
                                                  std::numeric_limits<T>::digits + 1);
    const bool right = std::fabs(w) > top * (1 + 0x1p-40L)   ? std::isinf(r[i]) && (r[i] > 0) == (w > 0)
                       : std::fabs(w) < top * (1 - 0x1p-40L) ? std::fabs(r[i] - w) <= 0x1p-40L * std::fabs(w - a) + ulp
                                                              : true;
    if (!right) ++wrong, ADD_FAILURE() << i << ": " << r[i] << ", want " << double(w);
  }
  return count;
}

template <class T>
void weibull_replay(int method, T alpha, T a, T beta) {
  constexpr int n = 5000;
  StreamPtr s = mt(41), c = mt(41);
  std::vector<T> r(n), x(n);
  if constexpr (sizeof(T) == 8)
    ASSERT_EQ(_qstdRngWeibull(method, s.get(), n, r.data(), alpha, a, beta), 0);
  else
    ASSERT_EQ(_qstsRngWeibull(method, s.get(), n, r.data(), alpha, a, beta), 0);
  x = uniforms<T>(c.get(), n);
  slot(CVN_TABLE(T, Ln), kLoop<T>, n, x.data());
  for (T &v : x) v = -v;
  const std::vector<T> E = x;
  const T e = T(1) / alpha;
  powx_slot(kLoop<T>, n, x.data(), e);
  const bool clamp = method & QST_METHOD_ACCURATE;
  const int inside = expect_scaled_lanes(
      r, x, a, beta, clamp,
      [&](int i) { return E[i] > 0 && (std::isinf(x[i]) || (std::fabs(beta) > 1 && x[i] < std::numeric_limits<T>::min())); },
      [&](int i) { return (long double)e * std::log((long double)E[i]); });
  EXPECT_GT(inside, 0);
  EXPECT_LT(inside, n);
}

// The inverse Gaussian method (the lognormal's for every non-zero code);
// `status` is the thread's vector-math status the call leaves.
template <class T>
void lognormal_replay(int method, T mu, T sigma, T b, T beta, int status) {
  constexpr int n = 5000;
  StreamPtr s = mt(43), c = mt(43);
  std::vector<T> r(n), g(n);
  _xelClearErrStatus();
  if constexpr (sizeof(T) == 8)
    ASSERT_EQ(_qstdRngLognormal(method, s.get(), n, r.data(), mu, sigma, b, beta), 0);
  else
    ASSERT_EQ(_qstsRngLognormal(method, s.get(), n, r.data(), mu, sigma, b, beta), 0);
  EXPECT_EQ(_xelGetErrStatus(), status);
  if constexpr (sizeof(T) == 8)
    _qstdRngUniform(0, c.get(), n, g.data(), -1, 1);
  else
    _qstsRngUniform(0, c.get(), n, g.data(), -1, 1);
  slot(CVN_TABLE(T, ErfInv), kLoop<T>, n, g.data());
  const T root2 = sizeof(T) == 8 ? T(1.4142135623730951) : T(1.4142135381698608f);
  for (T &v : g) v = std::fma(root2 * sigma, v, mu);
  std::vector<T> x = g;
  slot(CVN_TABLE(T, Exp), kLoop<T>, n, x.data());
  const bool clamp = method & QST_METHOD_ACCURATE;
  // The largest argument of a finite exponential and the least of a normal
  // one, by the format alone.
  const long double high = std::log((long double)std::numeric_limits<T>::max()),
                    low = std::log((long double)std::numeric_limits<T>::min());
  const int inside = expect_scaled_lanes(
      r, x, b, beta, clamp, [&](int i) { return g[i] > high || (std::fabs(beta) > 1 && g[i] < low); },
      [&](int i) { return (long double)g[i]; });
  EXPECT_GT(inside, 0);
}

TEST(Distributions, ScaleTakenInsideWherePlainFormsLeaveTheRange) {
  for (int method : {0, QST_METHOD_ACCURATE}) {
    SCOPED_TRACE(method);
    weibull_replay<double>(method, 1e-3, 0.5, 1e-200);
    weibull_replay<double>(method, 1e-3, -DBL_MAX, 1e-200);
    weibull_replay<double>(method, 1e-3, 0, -1e-200);
    weibull_replay<double>(method, 1e-3, 0, 1e200);
    weibull_replay<double>(method, 2e-3, 0, 1e-300);
    weibull_replay<float>(method, 0.01f, 0, 1e-30f);
    weibull_replay<float>(method, 0.01f, 2, -1e-30f);
    weibull_replay<float>(method, 0.01f, 0, 1e30f);
    const int inverse = method ? method : QST_GAUSSIAN_INVERSE;
    // No exponential overflows for a finite variate.  A double one beyond
    // the range overflows in the exponential of g + ln|beta| (b of beta's
    // sign or 0; with b of the other sign, in that of g + ln|beta| - ln 2,
    // of the variates far beyond), a float one in its rounding to float,
    // unreported.
    lognormal_replay<double>(inverse, 709, 1, 0.5, 1e-10, 0);
    lognormal_replay<double>(inverse, 731, 1, 0, 1e-10, XEL_ERRSTATUS_OVERFLOW);
    lognormal_replay<double>(inverse, -709, 1, 0, 1e10, 0);
    lognormal_replay<double>(inverse, 709, 1, 0, -1e-10, 0);
    lognormal_replay<double>(inverse, 731, 1, 3e300, -1e-10, XEL_ERRSTATUS_OVERFLOW);
    lognormal_replay<float>(inverse, 88, 1, 0, 1e-10f, 0);
    lognormal_replay<float>(inverse, 111, 1, 0, 1e-10f, 0);
    lognormal_replay<float>(inverse, -88, 1, 0, 1e10f, 0);
  }
}

// The ends of the exponential's range decide alone, with no plain
// exponential that overflows for a finite variate: Gaussian values of
// exactly its largest finite argument keep the plain form, the next one up
// takes the scale inside (finite with beta = 0.5, infinite with beta = 1,
// the only case that leaves an overflow in the thread's status).  A Weibull
// E of 0 (u = 1) gives a, lifted or not.
TEST(Distributions, ScaleTakenInsideFromTheFirstArgumentBeyondTheRange) {
  const double high = 709.782712893384;  // 0x40862E42FEFA39EF
  ASSERT_EQ(std::bit_cast<uint64_t>(high), 0x40862E42FEFA39EFull);
  const struct {
    double g, beta;
    long double want;  // beta e^g
    int status;
  } cases[] = {{high, 0.5, 0.5L * std::exp((long double)high), 0},
               {std::nextafter(high, 1000.0), 0.5, 0.5L * std::exp((long double)std::nextafter(high, 1000.0)), 0},
               {std::nextafter(high, 1000.0), 1.0, INFINITY, XEL_ERRSTATUS_OVERFLOW},
               {std::nextafter(high, 1000.0), 0.0, 0.0L, 0}};
  for (const auto &c : cases) {
    StreamPtr s = mt();
    double r[5];
    _xelClearErrStatus();
    // sigma = 0: every Gaussian value is the mean itself.
    ASSERT_EQ(_qstdRngLognormal(QST_GAUSSIAN_INVERSE, s.get(), 5, r, c.g, 0, 0, c.beta), 0);
    for (double v : r) {
      if (std::isinf(double(c.want)))
        EXPECT_EQ(v, INFINITY) << c.g;
      else
        EXPECT_LE(std::fabs(v - c.want), 0x1p-40L * c.want) << c.g << " " << c.beta << ": " << v;
    }
    EXPECT_EQ(_xelGetErrStatus(), c.status) << c.g << " " << c.beta;
  }
  in_child([] {
    StreamPtr s = constant_stream(1.0);
    double r[4];
    ASSERT_EQ(_qstdRngWeibull(0, s.get(), 4, r, 1e-3, 7, 1e200), 0);
    for (double v : r) EXPECT_EQ(v, 7.0);
  });
}

// A call whose parameters keep every variate's x within the range maps
// them plainly, one whose parameters let some x leave it looks at each lane:
// around where the one turns into the other, the uniforms at the ends of
// [0, 1) (0, through the stand-in for ln 0 or erfinv(-1), the least
// subnormal value and the value below 1) give beta x to within the loops'
// errors (2^-20, float 2^-16: an x of the plain form deep among the
// subnormal numbers has fewer digits), finite and normal.  Weibull: E = -ln u at its largest and at its
// least, x = E^e up to and beyond the largest value or, with a beta above 1,
// below the least normal one; lognormal (the inverse method): a Gaussian
// value a -/+ sqrt 2 sigma erfinv_max either side of the exponential's ends.
// A Weibull call of exponent 1/alpha = e (rounded to T), 0 and beta, on
// uniforms u.
template <class T>
void expect_weibull_at_the_ends(double exponent, double scale, double uniform) {
  const T alpha = T(1 / exponent), beta = T(scale), e = T(1) / alpha, u = T(uniform);
  StreamPtr s = constant_stream(uniform);
  T r[3];
  if constexpr (sizeof(T) == 8)
    ASSERT_EQ(_qstdRngWeibull(0, s.get(), 3, r, alpha, 0, beta), 0);
  else
    ASSERT_EQ(_qstsRngWeibull(0, s.get(), 3, r, alpha, 0, beta), 0);
  // ln 0 stands in as ln of the least subnormal value.
  const long double E = u == 0 ? (sizeof(T) == 8 ? 744.4400719213812L : 103.2789306640625L) : -std::log((long double)u);
  const long double want = beta * std::pow(E, (long double)e);
  ASSERT_TRUE(want > std::numeric_limits<T>::min() && want < std::numeric_limits<T>::max());
  const long double within = sizeof(T) == 8 ? 0x1p-20L : 0x1p-16L;
  for (T v : r)
    EXPECT_LE(std::fabs(v - want), within * want)
        << "e " << e << ", beta " << beta << ", u " << u << ": " << v << ", want " << double(want);
}

template <class T>
void expect_lognormal_at_the_ends(T a, T sigma, T beta) {
  StreamPtr s = constant_stream(0);
  T r[3];
  if constexpr (sizeof(T) == 8)
    ASSERT_EQ(_qstdRngLognormal(QST_GAUSSIAN_INVERSE, s.get(), 3, r, a, sigma, 0, beta), 0);
  else
    ASSERT_EQ(_qstsRngLognormal(QST_GAUSSIAN_INVERSE, s.get(), 3, r, a, sigma, 0, beta), 0);
  const T root2 = sizeof(T) == 8 ? T(1.4142135623730951) : T(1.4142135381698608f);
  const T z = sizeof(T) == 8 ? T(-5.8635847487551676) : T(-3.8325068950653076f);  // erfinv(-1) stands in
  const long double want = beta * std::exp((long double)std::fma(root2 * sigma, z, a));
  ASSERT_TRUE(want > std::numeric_limits<T>::min() && want < std::numeric_limits<T>::max());
  const long double within = sizeof(T) == 8 ? 0x1p-20L : 0x1p-16L;
  for (T v : r)
    EXPECT_LE(std::fabs(v - want), within * want)
        << "a " << a << ", sigma " << sigma << ", beta " << beta << ": " << v << ", want " << double(want);
}

TEST(Distributions, PlainMappingUpToWhereAVariateCanLeaveTheRange) {
  in_child([] {
    const double top = 1 - 0x1p-53, top_f = 1 - 0x1p-24;
    for (double e : {100.0, 106.0, 107.0, 107.3, 107.4, 108.0, 110.0})
      for (double u : {0.0, 0x1p-1074}) expect_weibull_at_the_ends<double>(e, 1e-100, u);
    for (double e : {15.0, 18.5, 18.9, 19.0, 19.5, 20.0, 20.5, 22.0}) expect_weibull_at_the_ends<double>(e, 1e100, top);
    for (double e : {15.0, 18.5, 19.0, 19.1, 19.2, 20.0, 22.0})
      for (double u : {0.0, 0x1p-149}) expect_weibull_at_the_ends<float>(e, 1e-20, u);
    for (double e : {4.0, 4.9, 5.0, 5.1, 5.5, 5.8, 6.0}) expect_weibull_at_the_ends<float>(e, 1e30, top_f);
    for (double a : {-699.9, -700.0, -700.1, -700.2, -700.3}) expect_lognormal_at_the_ends<double>(a, 1, 1e10);
    for (double a : {701.3, 701.4, 701.5, 701.6}) expect_lognormal_at_the_ends<double>(a, -1, 1e-10);
    for (float a : {-81.7f, -81.8f, -81.9f, -82.0f, -82.2f}) expect_lognormal_at_the_ends<float>(a, 1, 1e10f);
    for (float a : {83.0f, 83.2f, 83.3f, 83.4f, 83.6f}) expect_lognormal_at_the_ends<float>(a, -1, 1e-10f);
  });
}

// ---------------------------------------------------------------------------
// Exact replays of the rejection regimes.  Each case makes its set-up with a
// first call and draws again; the replay draws the same uniforms from a copy
// of the stream, applies the method with the set-up read from the stream's
// chunk (its layout is the saved-stream format) and calls the kernels through
// the same slots.  Values and the uniforms consumed must agree exactly.

template <class T>
T one(const cvn_xel_kernel *table, int index, T x) {
  slot(table, index, 1, &x);
  return x;
}

template <class T>
void sincos_slot(int index, int n, const T *a, T *s, T *c) {
  const uint32_t saved = _xelSetMode(XEL_DENORMAL_KEEP);
  const cvn_xel_kernel *t = sizeof(T) == 8 ? cvn_xel_kernel_dSinCos_ttab : cvn_xel_kernel_sSinCos_ttab;
  reinterpret_cast<void (*)(int, const T *, T *, T *)>(t[index])(n, a, s, c);
  _xelSetMode(saved);
}

template <class T>
T scalar_ln(T x) {
  if constexpr (sizeof(T) == 8)
    return __qstdLn(x);
  else
    return __qstsLn(x);
}

template <class T>
T at(const void *block, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const char *>(block) + offset, sizeof v);
  return v;
}

// --- Gamma: the three rejection regimes, with the candidate carried between
// calls of the large-shape regime.
template <class T>
struct GammaReplay {
  T alpha;
  bool held = false;  // a carried candidate
  T held_u = 0, held_z = 0;
  // When given, the small-shape regime appends the exponent of each variate
  // (its logarithm before the exponential).
  std::vector<T> *exponents = nullptr;

  std::vector<T> operator()(QstStreamState *c, int n) {
    return alpha > 1 ? large(c, n) : alpha >= T(0.6) ? weibull(c, n) : small(c, n);
  }

  // The candidates' test in the working precision W: from a shape of 1024
  // on both entries test in double, by d (ln v - (v - 1)) + z^2 / 2, and
  // only the variate is rounded to the entry's precision.
  template <class W>
  void test(const std::vector<T> &z, const std::vector<T> &u, int F, std::vector<T> &out) const {
    const bool apart = alpha >= 1024;
    const W d = W(alpha) - W(1) / W(3);
    const W cc = W(1.0 / __qstdSqrt(std::fma(9.0, double(alpha), -3.0)));
    const W q = sizeof(W) == 8 ? W(std::bit_cast<double>(0x3FA0F27BB2FEC56Dull)) : W(std::bit_cast<float>(0x3D0793DEu));
    for (int j = 0; j < F; ++j) {
      const W x = z[j], t = std::fma(x, cc, W(1)), v = (t * t) * t;
      if (!(v > 0)) continue;
      const W x2 = x * x;
      const W log_ratio = apart ? std::fma(d, scalar_ln(v) - (v - W(1)), x2 * W(0.5))
                                : std::fma(-d, v - scalar_ln(v), std::fma(x2, W(0.5), d));
      if (std::fma(-(q * x2), x2, W(1)) > W(u[j]) || log_ratio > scalar_ln(W(u[j]))) out.push_back(T(d * v));
    }
  }

  std::vector<T> large(QstStreamState *c, int n) {
    const T two_pi = sizeof(T) == 8 ? T(2 * M_PI) : T(float(2 * M_PI));
    std::vector<T> out, u, z;
    if (held) u = {held_u}, z = {held_z}, held = false;
    while (int(out.size()) < n) {
      const int K = int(u.size()), rem = n - int(out.size()), need = rem - K;
      int F = rem;
      if (need > 0) {
        const int m = std::min(need, 512), fresh = (m + 1) & ~1, pairs = fresh / 2;
        F = need >= 512 ? 512 : rem;
        const std::vector<T> U = uniforms<T>(c, 2 * fresh);
        std::vector<T> R(pairs), th(pairs), sn(pairs), cs(pairs);
        for (int p = 0; p < pairs; ++p) R[p] = U[4 * p], th[p] = two_pi * U[4 * p + 2];
        slot(CVN_TABLE(T, Ln), kLoop<T>, pairs, R.data());
        for (T &x : R) x = -(x + x);
        sincos_slot(kLoop<T>, pairs, th.data(), sn.data(), cs.data());
        slot(CVN_TABLE(T, Sqrt), kLoop<T>, pairs, R.data());
        for (int j = 0; j < fresh; ++j) {
          z.push_back(R[j / 2] * (j % 2 ? cs[j / 2] : sn[j / 2]));
          u.push_back(U[2 * j + 1]);
        }
      }
      const bool aside = F < int(u.size());
      const T au = u.back(), az = z.back();
      if (alpha >= 1024)
        test<double>(z, u, F, out);
      else
        test<T>(z, u, F, out);
      u.clear(), z.clear();
      if (aside) u = {au}, z = {az};
    }
    if (!u.empty()) held = true, held_u = u[0], held_z = z[0];
    return out;
  }

  std::vector<T> weibull(QstStreamState *c, int n) {
    const T cc = T(1) / alpha, L = one(CVN_TABLE(T, Ln), XEL_SLOT_HA, alpha);
    const T e = one(CVN_TABLE(T, Exp), XEL_SLOT_HA, (alpha / (T(1) - alpha)) * L), dW = std::fma(-alpha, e, e);
    std::vector<T> out;
    while (int(out.size()) < n) {
      const int m = std::min(n - int(out.size()), 512);
      std::vector<T> U = uniforms<T>(c, 2 * m), X(m);
      slot(CVN_TABLE(T, Ln), kLoop<T>, 2 * m, U.data());
      for (int j = 0; j < m; ++j) X[j] = -U[2 * j];
      slot(CVN_TABLE(T, Ln), kLoop<T>, m, X.data());
      for (T &x : X) x = cc * x;
      slot(CVN_TABLE(T, Exp), kLoop<T>, m, X.data());
      for (int j = 0; j < m; ++j)
        if (X[j] <= -((dW + U[2 * j]) + U[2 * j + 1])) out.push_back(X[j]);
    }
    return out;
  }

  std::vector<T> small(QstStreamState *c, int n) {
    const T cc = T(1) / alpha, w = T(1) - alpha;
    std::vector<T> out;
    while (int(out.size()) < n) {
      const int m = std::min(n - int(out.size()), 512);
      const std::vector<T> U = uniforms<T>(c, 2 * m);
      std::vector<T> xa, ya, xb, yb;
      std::vector<bool> b(m);
      for (int l = 0; l < m; ++l) {
        b[l] = !(U[2 * l] < w);
        (b[l] ? xb : xa).push_back(b[l] ? std::fma(-U[2 * l], cc, cc) : U[2 * l]);
        (b[l] ? yb : ya).push_back(U[2 * l + 1]);
      }
      const int na = int(xa.size()), nb = int(xb.size());
      slot(CVN_TABLE(T, Ln), kLoop<T>, na, ya.data());
      slot(CVN_TABLE(T, Ln), kLoop<T>, na, xa.data());
      for (T &x : xa) x = cc * x;
      const std::vector<T> la = xa;
      slot(CVN_TABLE(T, Exp), kLoop<T>, na, xa.data());
      for (int i = 0; i < na; ++i) ya[i] = ya[i] + xa[i];
      std::vector<T> tb = xb;
      slot(CVN_TABLE(T, Ln), kLoop<T>, nb, yb.data());
      slot(CVN_TABLE(T, Ln), kLoop<T>, nb, tb.data());
      for (int i = 0; i < nb; ++i) xb[i] = std::fma(-tb[i], alpha, w);
      slot(CVN_TABLE(T, Ln), kLoop<T>, nb, xb.data());
      for (T &x : xb) x = cc * x;
      const std::vector<T> lb = xb;
      slot(CVN_TABLE(T, Exp), kLoop<T>, nb, xb.data());
      for (int i = 0; i < nb; ++i) yb[i] = (xb[i] + tb[i]) + yb[i];
      for (int l = 0, ia = 0, ib = 0; l < m; ++l) {
        const T e = b[l] ? lb[ib] : la[ia];
        const T x = b[l] ? xb[ib] : xa[ia], y = b[l] ? yb[ib++] : ya[ia++];
        if (y <= 0) {
          out.push_back(x);
          if (exponents) exponents->push_back(e);
        }
      }
    }
    return out;
  }
};

// --- Binomial BTPE: float set-up and float pairs by blocks in the AVX2 build,
// double set-up and double pairs one at a time in the compatible build; the
// logarithmic bound in double in both, from r/q in double.
double bound_ln(double x) { return CVN_XEL_AVX2 ? __qstdLn(x) : one(cvn_xel_kernel_dLn_ttab, XEL_SLOT_HA, x); }
#if CVN_XEL_AVX2
using BtpeReal = float;
constexpr size_t kBtpeLeft = 104, kBtpeRight = 232;
BtpeReal btpe_ln(BtpeReal x) { return __qstsLn(x); }
#else
using BtpeReal = double;
constexpr size_t kBtpeLeft = 168, kBtpeRight = 424;
BtpeReal btpe_ln(BtpeReal x) { return bound_ln(x); }
#endif

std::vector<int> btpe_replay(QstStreamState *c, const void *block, int count, int ntrial, double p) {
  using S = BtpeReal;
  auto f = [block](int i) { return at<S>(block, 16 + i * sizeof(S)); };
  const int o = CVN_XEL_AVX2 ? 3 : 0;  // the AVX2 block keeps p1/p4, p2/p4, p3/p4 after p4
  const S npq = f(0), M = f(2), p1 = f(3), p2 = f(4), p3 = f(5), p4 = f(6), xm = f(7 + o), xl = f(8 + o),
          xr = f(9 + o), ll = f(10 + o), lr = f(11 + o), ill = f(12 + o), ilr = f(13 + o), cc = f(14 + o),
          ic = f(15 + o), ip1 = f(16 + o), inpq = f(17 + o), s = f(18 + o);
  S left[32], right[32];
  std::memcpy(left, static_cast<const char *>(block) + kBtpeLeft, sizeof left);
  std::memcpy(right, static_cast<const char *>(block) + kBtpeRight, sizeof right);
  auto stirling = [](double t) {
    const double t2 = 1 / (t * t);
    return 1.0 / 12 - t2 * (1.0 / 360 - t2 * (1.0 / 1260 - t2 * (1.0 / 1680 - t2 * (1.0 / 1188))));
  };
  const S n = S(ntrial), N1 = (n + 1) * s;
  const double r = p < 0.5 ? p : 1 - p, sd = r / (p < 0.5 ? 1 - p : p), nd = ntrial, f1 = double(M) + 1,
               z = nd + 1 - double(M), E = stirling(f1) / f1 + stirling(z) / z;
  auto accept = [&](S y, S v) {
    const S k = std::fabs(y - M);
    if (k > 20 && k < S(0.5) * npq - 1) {
      const S kn = k * inpq, amaxp = kn * (kn * (k / 3 + S(0.625)) + S(1.0 / 6) * inpq + S(0.5));
      const S ynorm = -(S(0.5) * k * k) * inpq, alv = btpe_ln(v);
      if (ynorm - amaxp > alv) return true;
      if (alv > ynorm + amaxp) return false;
      const double yd = y, x1 = yd + 1, w = nd + 1 - yd, Md = M;
      const double t = (yd - Md) * bound_ln(w * sd / x1) + double(xm) * bound_ln(f1 / x1) +
                       (nd + 0.5 - Md) * bound_ln(z / w) + E + stirling(x1) / x1 + stirling(w) / w;
      return !(double(alv) > t);
    }
    if (y == M) return true;
    const int kk = int(k);
    const S *table = y < M ? left : right;
    S g = table[std::min(kk, 32) - 1];
    if (v > g) return false;
    if (y < M)
      for (S j = M - 32; kk >= 33 && j >= y + 1; j -= 1)
        if (v > (g = g * (j / (N1 - j * s)))) return false;
    if (y > M)
      for (S i = M + 33; kk >= 33 && i <= y; i += 1)
        if (v > (g = g * (N1 / i - s))) return false;
    return true;
  };
  std::vector<int> out;
  while (int(out.size()) < count) {
    const int missing = count - int(out.size());
    const std::vector<S> U = uniforms<S>(c, std::min(2 * missing, CVN_XEL_AVX2 ? 1024 : 512));
    std::vector<S> lnv(U.size() / 2);
    std::vector<int> region(U.size() / 2);
    std::vector<S> tails;
    for (size_t i = 0; i < region.size(); ++i) {
      const S up = U[2 * i] * p4;
      region[i] = up <= p1 ? 1 : up <= p2 ? 2 : up <= p3 ? 3 : 4;
      if (region[i] >= 3) tails.push_back(U[2 * i + 1]);
    }
#if CVN_XEL_AVX2
    // One logarithm call over the tail pairs of the block.
    slot(cvn_xel_kernel_sLn_ttab, XEL_SLOT_LA, int(tails.size()), tails.data());
    for (size_t i = 0, t = 0; i < region.size(); ++i)
      if (region[i] >= 3) lnv[i] = tails[t++];
#else
    for (size_t i = 0; i < region.size(); ++i)
      if (region[i] >= 3) lnv[i] = btpe_ln(U[2 * i + 1]);
#endif
    for (size_t i = 0; i < region.size(); ++i) {
      const S u = U[2 * i], v = U[2 * i + 1], up = u * p4;
      S y, h;
      if (region[i] == 1) {
        out.push_back(int(std::trunc(xm - p1 * v + up)));
        continue;
      }
      if (region[i] == 2) {
        const S x = xl + (up - p1) * ic;
        h = cc * v + 1 - std::fabs(xm - x) * ip1;
        if (h > 1) continue;
        y = std::trunc(x);
      } else if (region[i] == 3) {
        y = std::trunc(xl + lnv[i] * ill);
        h = ll * ((up - p2) * v);
      } else {
        y = std::trunc(xr - lnv[i] * ilr);
        h = lr * ((up - p3) * v);
      }
      if (y >= 0 && y <= n && accept(y, h)) out.push_back(int(y));
    }
  }
  return out;
}

// --- Poisson PTPE, from the float set-up of chunk 3.
std::vector<int> ptpe_replay(QstStreamState *c, const void *block, int count) {
  auto f = [block](int i) { return at<float>(block, 4 * i); };
  const float lf = f(0), M = f(1), p1 = f(5), p2 = f(6), p3 = f(7), p4 = f(8), cc = f(9), ic = f(10), ip1 = f(11),
              xm = f(12), xl = f(13), xr = f(14), ll = f(15), lr = f(16), ill = f(17), ilr = f(18), g0 = f(19);
  float left[32], right[32];
  std::memcpy(left, static_cast<const char *>(block) + 80, sizeof left);
  std::memcpy(right, static_cast<const char *>(block) + 208, sizeof right);
  std::vector<int> out;
  while (int(out.size()) < count) {
    const int pairs = std::min(count - int(out.size()), 1024);
    const std::vector<float> U = uniforms<float>(c, 2 * pairs);
    std::vector<int> region(pairs);
    std::vector<float> y(pairs), h(pairs), tails;
    for (int i = 0; i < pairs; ++i) {
      const float up = U[2 * i] * p4;
      region[i] = up <= p1 ? 1 : up <= p2 ? 2 : up <= p3 ? 3 : 4;
      if (region[i] >= 3) tails.push_back(U[2 * i + 1]);
    }
    slot(cvn_xel_kernel_sLn_ttab, XEL_SLOT_LA, int(tails.size()), tails.data());
    std::vector<bool> ok(pairs, true);
    for (int i = 0, t = 0; i < pairs; ++i) {
      const float up = U[2 * i] * p4, v = U[2 * i + 1];
      if (region[i] == 1) {
        y[i] = std::trunc(xm - p1 * v + up);
      } else if (region[i] == 2) {
        const float x = xl + (up - p1) * ic;
        h[i] = cc * v + 1 - std::fabs(xm - x) * ip1;
        y[i] = std::trunc(x);
        ok[i] = !(h[i] > 1);
      } else {
        y[i] = std::trunc(region[i] == 3 ? xl + tails[t] * ill : xr - tails[t] * ilr);
        h[i] = region[i] == 3 ? ll * ((up - p2) * v) : lr * ((up - p3) * v);
        ++t;
      }
      ok[i] = ok[i] && y[i] > 0;
    }
    for (int i = 0; i < pairs; ++i) {
      if (!ok[i]) continue;
      if (region[i] != 1 && y[i] != M) {
        const float v = h[i];
        if (lf > 100.0f) {
          const float x = one(cvn_xel_kernel_sInv_ttab, XEL_SLOT_LA, y[i]);
          const float lam = one(cvn_xel_kernel_sLn_ttab, XEL_SLOT_LA, lf * x);
          const float lv = one(cvn_xel_kernel_sLn_ttab, XEL_SLOT_LA, v);
          if (g0 + y[i] + (y[i] + 0.5f) * lam - (x / 12 + x * x * x / 360) < lv) continue;
        } else {
          const bool above = y[i] > M;
          const float k = std::fabs(y[i] - M);
          const float *table = above ? right : left;
          float g = table[k <= 32 ? int(k) - 1 : 31];
          bool accepted = !(v > g);
          if (above)
            for (float j = M + 33; accepted && k >= 33 && j <= y[i]; j += 1) accepted = !(v > (g = g * (lf / j)));
          else
            for (float j = M - 32; accepted && k >= 33 && j >= y[i] + 1; j -= 1) accepted = !(v > (g = g * (j / lf)));
          if (!accepted) continue;
        }
      }
      out.push_back(int(y[i]));
    }
  }
  return out;
}

// --- Hypergeometric H2PE, from the set-up of chunk 6, with the back
// transformation.
double lnfact(int64_t k) {
  if (k < 16) return double(lgammal((long double)k + 1));
  const double z = double(k), w = 1 / z, L = __qstdLn(z);
  return std::fma(w, std::fma(-w * (1.0 / 360), w, 1.0 / 12), std::fma(z + 0.5, L, 0.9189385332 - z));
}

double lnfact_sum(const int64_t (&k)[4], double N) {
  if (k[0] >= 16 && k[1] >= 16 && k[2] >= 16 && k[3] >= 16) {
    double z[4], w[8];
    for (int i = 0; i < 4; ++i) z[i] = w[i] = double(k[i]);
    slot(cvn_xel_kernel_dLn_ttab, XEL_SLOT_HA, 4, z);
    for (int i = 0; i < 4; ++i) w[4 + i] = w[i] * w[i] * w[i];
    slot(cvn_xel_kernel_dInv_ttab, XEL_SLOT_HA, 8, w);
    double s = 3.6757541328;
    for (int i = 0; i < 4; ++i) s = std::fma(double(k[i]) + 0.5, z[i], s);
    return ((s - N) + ((w[0] + w[1]) + (w[2] + w[3])) / 12) - ((w[4] + w[5]) + (w[6] + w[7])) / 360;
  }
  double s = 0;
  for (int64_t v : k) s += lnfact(v);
  return s;
}

std::vector<int> h2pe_replay(QstStreamState *c, const void *block, int count, int l, int s, int m) {
  const int m1 = std::min(m, l - m), m2 = l - m1, ns = 2 * int64_t(s) < l ? s : l - s, upper = std::min(m1, ns);
  const int M = int(float(m1 + 1) * float(ns + 1) / float(l + 2));
  auto f = [block](int i) { return at<float>(block, 24 + 4 * i); };
  const float p1 = f(0), p2 = f(1), p3 = f(2), xL = f(3), xR = f(4), xm = f(5), xn = f(6), xk = f(7), nm = f(8),
              lL = f(9), lR = f(10), ilL = f(11), ilR = f(12);
  const double A = at<double>(block, 80);
  float down[64], up[64];
  std::memcpy(down, static_cast<const char *>(block) + 88, sizeof down);
  std::memcpy(up, static_cast<const char *>(block) + 344, sizeof up);
  const float fm1 = float(m1), fm2 = float(m2), fns = float(ns);
  auto up_step = [&](float x) {
    const float a = x + (fm2 + 1 - fns);
    return ((fm1 - x) * (fns - x)) / std::fma(x, a, a);
  };
  auto down_step = [&](float x) { return (x * (fm2 - fns + x)) / ((fm1 + 1 - x) * (fns + 1 - x)); };
  auto h = [](float z) { return z * (1 + z * (-0.5f + z / 3)); };
  auto fourth = [](float q) { return (q * q) * (q * q); };
  auto accept = [&](int y, float v) {
    if (upper <= 16000) {
      if (y == M) return true;
      const int k = std::abs(y - M);
      const float *table = y < M ? down : up;
      if (k <= 64) return !(v > table[k - 1]);
      float x = float(y < M ? M - 64 : M + 64), g = y < M ? down[63] : up[63];
      for (; x != float(y); x += y < M ? -1 : 1)
        if (v > (g = g * (y < M ? down_step(x) : up_step(x)))) return false;
      return true;
    }
    const float alv = __qstsLn(v), yf = float(y), Mf = float(M);
    const float y1 = yf + 1, ym = yf - Mf, yn = fm1 + 1 - yf, yk = fns + 1 - yf, nk = fm2 - fns + yf + 1;
    const float q1 = -ym / y1, q2 = ym / yn, q3 = ym / yk, q4 = -ym / nk;
    const float gm = yn * yk / (y1 * nk) - 1, dg = gm < 0 ? 1 + gm : 1.0f;
    const float gu = gm * (1 + gm * (-0.5f + gm / 3)), gl = gu - 0.25f * fourth(gm) / dg;
    const float ub = ((nm * h(q4) + 0.0034f) + xk * h(q3)) + (xn * h(q2) + xm * h(q1)) + (yf * gu - Mf * gl);
    if (alv > ub) return false;
    auto w = [&](float scale, float q) { return q < 0 ? scale * fourth(q) / (1 + q) : scale * fourth(q); };
    if (alv < ub - 0.25f * ((w(xm, q1) + w(xn, q2)) + (w(xk, q3) + w(nm, q4))) + (yf + Mf) * (gl - gu) - 0.0078f)
      return true;
    return double(alv) <= A - lnfact_sum({y, m1 - y, ns - y, int64_t(y) + m2 - ns}, l);
  };
  std::vector<int> out;
  while (int(out.size()) < count) {
    const int pairs = std::min(count - int(out.size()), 1024);
    const std::vector<float> U = uniforms<float>(c, 2 * pairs);
    std::vector<float> lnv(pairs);
    for (int i = 0; i < pairs; ++i) lnv[i] = U[2 * i] * p3 <= p1 ? 0 : U[2 * i + 1];
    slot(cvn_xel_kernel_sLn_ttab, XEL_SLOT_LA, pairs, lnv.data());
    for (int i = 0; i < pairs; ++i) {
      const float u = U[2 * i] * p3;
      float v = U[2 * i + 1];
      int y = -1;
      if (u <= p1) {
        y = int(xL + u);
      } else if (u <= p2) {
        const float yp = std::fma(lnv[i], ilL, xL);
        if (yp >= 0) y = int(yp), v = (lL * v) * (u - p1);
      } else {
        const float yp = std::fma(-lnv[i], ilR, xR);
        if (yp <= float(upper)) y = int(yp), v = (lR * v) * (u - p2);
      }
      if (y >= 0 && y <= upper && accept(y, v)) out.push_back(y);
    }
  }
  for (int &x : out) x = 2 * int64_t(s) < l ? (m <= l - m ? x : s - x) : (m <= l - m ? m - x : x + s - (l - m));
  return out;
}

// --- Negative binomial patchwork, narrow (F = float) or wide (F = double),
// from the set-up of chunk 4.
double nb_lw(double k, double rm, double q) {
  if (k < 16) return (std::lgamma(k + rm + 1) - std::lgamma(k + 1) + rm) + (k + 0.5) * __qstdLn(q);
  const double y = rm + k, ik = 1 / k, iy = 1 / y;
  return (k + 0.5) * __qstdLn(std::fma(ik, rm * q, q)) + ik * (1.0 / 12 - (ik * ik) * (1.0 / 360 - 1 / (1260 * k * k))) -
         iy * (1.0 / 12 + (iy * iy) * (1.0 / 360 + 1 / (1260 * y * y))) + rm * __qstdLn(y);
}

template <class F>
std::vector<int> patchwork_replay(QstStreamState *c, const void *block, int count, double a, double p) {
  constexpr bool wide = sizeof(F) == 8;
  constexpr size_t P0 = wide ? 24 : 20, kDown = wide ? 64 : 40, kUp = wide ? 576 : 296, kLw = wide ? 1088 : 552,
                   kPar = wide ? 1096 : 556;
  const double m = at<F>(block, 16), lwm = at<F>(block, kLw);
  F P[5], v[26], down[64], up[64];
  for (int i = 0; i < 5; ++i) P[i] = at<F>(block, P0 + i * sizeof(F));
  for (int i = 0; i < 26; ++i) v[i] = at<F>(block, kPar + i * sizeof(F));
  for (int j = 0; j < 64; ++j) down[j] = at<F>(block, kDown + j * sizeof(F)), up[j] = at<F>(block, kUp + j * sizeof(F));
  const double rm = wide ? a - 1 : double(float(a - 1)), q = wide ? 1 - p : double(float(1 - p));
  // x y + z: one double rounding then float (wide), or fused in float.
  auto mad = [](F x, F y, F z) -> float {
    if constexpr (wide)
      return float(x * y + z);
    else
      return std::fma(x, y, z);
  };
  std::vector<int> out;
  while (int(out.size()) < count) {
    const int pairs = std::min(count - int(out.size()), 1024);
    const std::vector<float> U = uniforms<float>(c, 2 * pairs);
    std::vector<int> region(pairs);
    std::vector<float> roots, logs;
    for (int i = 0; i < pairs; ++i) {
      const F u = U[2 * i];
      region[i] = u <= P[0] ? 0 : u <= P[1] ? 1 : u <= P[2] ? 2 : u <= P[3] ? 3 : 4;
      if (region[i] == 1 || region[i] == 2) roots.push_back(region[i] == 1 ? mad(u, v[6], v[7]) : mad(u, v[13], v[14]));
      if (region[i] >= 3) logs.push_back(U[2 * i + 1]);
    }
    slot(cvn_xel_kernel_sSqrt_ttab, XEL_SLOT_LA, int(roots.size()), roots.data());
    slot(cvn_xel_kernel_sLn_ttab, XEL_SLOT_LA, int(logs.size()), logs.data());
    for (int i = 0, r = 0, t = 0; i < pairs; ++i) {
      const F u = U[2 * i], vv = U[2 * i + 1];
      float x, vp, chord = -1;
      switch (region[i]) {
        case 0:
          x = mad(u, v[0], v[1]);
          vp = float(vv);
          chord = x > m + 0.5 ? mad(x, v[2], v[3]) : mad(x, v[4], v[5]);
          break;
        case 1: {
          const F s = roots[r++];
          x = mad(-s, v[9], v[8]);
          vp = float(F(v[10] * s) * vv);
          chord = mad(x, v[11], v[12]);
          break;
        }
        case 2: {
          const F s = roots[r++];
          x = mad(-s, v[16], v[15]);
          vp = float(F(v[17] * s) * vv);
          chord = mad(x, v[18], v[19]);
          break;
        }
        case 3:
          x = mad(logs[t++], v[20], v[21]);
          vp = float(F(v[22] * F(u - P[2])) * vv);
          break;
        default:
          x = mad(logs[t++], v[23], v[24]);
          vp = float(F(v[25] * F(u - P[3])) * vv);
          break;
      }
      if (wide && x > 2147483520.0f) x = 2147483520.0f;
      const float X = std::trunc(x);
      bool accepted = region[i] <= 2 && vp <= chord;
      if (!accepted) {
        if (region[i] == 4 && (wide ? X < 0 : x < 0)) continue;
        if (X == float(m))
          accepted = true;
        else if (X > m && X <= m + 64)
          accepted = vp <= float(up[int64_t(X - m) - 1]);
        else if (X < m && X >= m - 64)
          accepted = vp <= float(down[int64_t(m - X) - 1]);
        else
          accepted = double(__qstsLn(vp)) <= nb_lw(X, rm, q) - lwm;
      }
      if (accepted && X >= 0 && X < 2147483648.0f) out.push_back(int(X));
    }
  }
  return out;
}

// Ratio tables against the probabilities themselves: f(M + 1 + k)/f(M) and
// f(M - 1 - k)/f(M), each within `tol` relatively (tables of rounded running
// products); lnf is ln f up to a constant.
template <class R>
void expect_ratio_tables(const char *what, const void *block, size_t left, size_t right, int entries, double M,
                         const std::function<long double(double)> &lnf, double tol) {
  for (int k = 0; k < entries; ++k) {
    const double l = double(expl(lnf(M - 1 - k) - lnf(M))), r = double(expl(lnf(M + 1 + k) - lnf(M)));
    EXPECT_NEAR(at<R>(block, left + k * sizeof(R)), l, tol * l) << what << " left " << k;
    EXPECT_NEAR(at<R>(block, right + k * sizeof(R)), r, tol * r) << what << " right " << k;
  }
}

TEST(Distributions, ExactReplaysOfTheRejectionRegimes) {
  const void *block = nullptr;
  // One case: `call` draws with the distribution; `replay` applies the
  // method to the copy's uniforms with the set-up in `block`.
  struct Case {
    std::string name;
    int chunk;  // the set-up's chunk id, or 0
    std::function<std::vector<double>(QstStreamState *, int)> call;
    std::function<std::vector<double>(QstStreamState *, int)> replay;
  };
  auto ints = [](std::vector<int> v) { return std::vector<double>(v.begin(), v.end()); };
  std::vector<Case> cases;
  // Gamma: the small-shape, Weibull and large-shape regimes in both
  // precisions, the large-shape test on either side of the shape where it
  // turns to double and is formed apart, and at 10^16, where the other form
  // would decide differently within a few thousand candidates.
  for (double alpha : {0.3, 0.8, 4.5, 1023.75, 1024.0, 1e6, 1e16}) {
    auto gamma_case = [&](auto zero) {
      using T = decltype(zero);
      auto replay = std::make_shared<GammaReplay<T>>(GammaReplay<T>{T(alpha)});
      cases.push_back({std::string(sizeof(T) == 8 ? "dGamma " : "sGamma ") + std::to_string(alpha), 0,
                       [alpha](QstStreamState *s, int n) {
                         std::vector<T> r(n);
                         if constexpr (sizeof(T) == 8)
                           EXPECT_EQ(_qstdRngGamma(0, s, n, r.data(), alpha, 0, 1), 0);
                         else
                           EXPECT_EQ(_qstsRngGamma(0, s, n, r.data(), float(alpha), 0, 1), 0);
                         return std::vector<double>(r.begin(), r.end());
                       },
                       [replay](QstStreamState *c, int n) {
                         const std::vector<T> r = (*replay)(c, n);
                         return std::vector<double>(r.begin(), r.end());
                       }});
    };
    gamma_case(0.0);
    gamma_case(0.0f);
  }
  // BTPE: with the explicit test and its recursion (npq below 42), with the
  // squeeze, reflected, and of 5 10^6 trials, where the logarithmic bound
  // formed in float would decide some candidates otherwise.
  for (auto [t, p] : std::vector<std::pair<int, double>>{{100, 0.375}, {2000, 0.25}, {400, 0.75}, {5000001, 2e-5}}) {
    cases.push_back({"Binomial " + std::to_string(t) + " " + std::to_string(p), QST_CHUNK_BINOMIAL_SETUP,
                     [t, p](QstStreamState *s, int n) {
                       std::vector<int> r(n);
                       EXPECT_EQ(_qstiRngBinomial(0, s, n, r.data(), t, p), 0);
                       return std::vector<double>(r.begin(), r.end());
                     },
                     [&block, ints, t, p](QstStreamState *c, int n) {
                       std::vector<int> x = btpe_replay(c, block, n, t, p);
                       if (p >= 0.5)
                         for (int &v : x) v = t - v;
                       return ints(x);
                     }});
  }
  // PTPE: the explicit test (also 33 and more away from the mode) and the
  // logarithmic one.
  for (double lambda : {27.0, 60.5, 150.25}) {
    cases.push_back({"Poisson " + std::to_string(lambda), QST_CHUNK_POISSON_SETUP,
                     [lambda](QstStreamState *s, int n) {
                       std::vector<int> r(n);
                       EXPECT_EQ(_qstiRngPoisson(0, s, n, r.data(), lambda), 0);
                       return std::vector<double>(r.begin(), r.end());
                     },
                     [&block, ints](QstStreamState *c, int n) { return ints(ptpe_replay(c, block, n)); }});
  }
  // H2PE: the exact ratio test (also beyond the tables) and the squeeze of
  // supports wider than 16000, with each back transformation.
  for (auto [l, ss, m] : std::vector<std::tuple<int, int, int>>{
           {3000, 1000, 900}, {500, 300, 150}, {60000, 20000, 25000}, {70000, 45000, 40000}}) {
    cases.push_back({"Hypergeometric " + std::to_string(l) + " " + std::to_string(ss) + " " + std::to_string(m),
                     QST_CHUNK_HYPERGEOMETRIC_SETUP,
                     [l, ss, m](QstStreamState *s, int n) {
                       std::vector<int> r(n);
                       EXPECT_EQ(_qstiRngHypergeometric(0, s, n, r.data(), l, ss, m), 0);
                       return std::vector<double>(r.begin(), r.end());
                     },
                     [&block, ints, l, ss, m](QstStreamState *c, int n) {
                       return ints(h2pe_replay(c, block, n, l, ss, m));
                     }});
  }
  // Patchwork: narrow, also with the left regions empty (a <= 2 with the
  // left chord, a little above 2 without), and wide (a large shape, where
  // the narrow one's float log weights fall short).
  for (auto [a, p, wide] : std::vector<std::tuple<double, double, bool>>{
           {300, 0.6, false}, {50, 0.3, false}, {2, 0.009, false}, {2.243, 0.012, false}, {1e4, 0.95, true}}) {
    cases.push_back({"Negbinomial " + std::to_string(a) + " " + std::to_string(p), QST_CHUNK_NEGBINOMIAL_SETUP,
                     [a, p](QstStreamState *s, int n) {
                       std::vector<int> r(n);
                       EXPECT_EQ(_qstiRngNegbinomial(0, s, n, r.data(), a, p), 0);
                       return std::vector<double>(r.begin(), r.end());
                     },
                     [&block, ints, a, p, wide](QstStreamState *c, int n) {
                       return ints(wide ? patchwork_replay<double>(c, block, n, a, p)
                                        : patchwork_replay<float>(c, block, n, a, p));
                     }});
  }

  for (const Case &k : cases) {
    StreamPtr s = mt(31), c = mt(31);
    // Calls of several lengths: a first one makes the set-up (both streams
    // then hold the same), the others run over batch boundaries and, for
    // gamma, carry candidates between calls.
    bool first = true;
    for (int n : {3, 1, 1, 700, 2600}) {
      const std::vector<double> got = k.call(s.get(), n);
      if (first && k.chunk) {
        ASSERT_EQ(k.call(c.get(), n), got) << k.name;  // the copy's set-up
        first = false;
        continue;
      }
      first = false;
      block = k.chunk ? __qstSearchChunk(s.get(), k.chunk) : nullptr;
      const std::vector<double> want = k.replay(c.get(), n);
      ASSERT_EQ(got.size(), want.size()) << k.name;
      for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], want[i]) << k.name << " call of " << n << ", value " << i;
      ASSERT_EQ(draw_words(s.get(), 2), draw_words(c.get(), 2)) << k.name << ": the uniforms consumed differ";
    }
  }

  // The cached ratio tables against the probabilities (lgamma in long
  // double): BTPE in its build's precision, PTPE, H2PE and both patchwork
  // layouts.
  int k4[4];
  {
    StreamPtr s = mt();
    ASSERT_EQ(_qstiRngBinomial(0, s.get(), 4, k4, 2000, 0.25), 0);
    const double M = std::trunc(float(2000 * 0.25 + 0.25));
    expect_ratio_tables<BtpeReal>(
        "BTPE", __qstSearchChunk(s.get(), QST_CHUNK_BINOMIAL_SETUP), kBtpeLeft, kBtpeRight, 32, M,
        [](double x) { return -lgammal(x + 1) - lgammal(2001 - x) + x * logl(0.25L) + (2000 - x) * logl(0.75L); },
        CVN_XEL_AVX2 ? 2e-5 : 1e-12);
    ASSERT_EQ(_qstiRngPoisson(0, s.get(), 4, k4, 60.5), 0);
    expect_ratio_tables<float>("PTPE", __qstSearchChunk(s.get(), QST_CHUNK_POISSON_SETUP), 80, 208, 32, 60,
                               [](double x) { return x * logl(60.5L) - lgammal(x + 1); }, 1e-6);
    ASSERT_EQ(_qstiRngHypergeometric(0, s.get(), 4, k4, 3000, 1000, 900), 0);
    expect_ratio_tables<float>("H2PE", __qstSearchChunk(s.get(), QST_CHUNK_HYPERGEOMETRIC_SETUP), 88, 344, 64, 300,
                               [](double x) { return -lgammal(x + 1) - lgammal(901 - x) - lgammal(1001 - x) - lgammal(1101 + x); },
                               1e-5);
  }
  for (auto [a, p, wide] : std::vector<std::tuple<double, double, bool>>{{300, 0.6, false}, {1e4, 0.95, true}}) {
    StreamPtr s = mt();
    ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), 4, k4, a, p), 0);
    const void *b = __qstSearchChunk(s.get(), QST_CHUNK_NEGBINOMIAL_SETUP);
    auto lnf = [a, p](double x) { return lgammal(x + a) - lgammal(x + 1) + x * log1pl(-(long double)p); };
    if (!wide)
      expect_ratio_tables<float>("narrow", b, 40, 296, 64, at<float>(b, 16), lnf, 1e-5);
    else
      expect_ratio_tables<double>("wide", b, 64, 576, 64, at<double>(b, 16), lnf, 1e-9);
  }
}

// ---------------------------------------------------------------------------
// Gamma and beta variates below the normal range before a scale above 1.
// Replayed from a copy of the stream (the gamma small-shape regime, the beta
// powers of q = 1 and Johnk's candidates in logarithms), every variate keeps
// the bits of fma(beta, x, a) where the plain x is normal (or |beta| <= 1),
// and the others are a + beta e^e against long double, e the exponent of
// the method's exponential, within 2^-40 and the result's rounding.  The
// two-piece methods and the exact inversions (on a cycling stream) against
// the same stream's variates at a = 0, beta = 1: the same bits where those
// are normal, and below the normal range the same value to within the plain
// variate's own error: 64 of its units, and 2^-24 (the double loops' EP
// exponential) or 2^-15 (in float the exponent's rounding, half a unit of
// ln x or of ln cA + ln x, which the value held for the scale keeps).

template <class T>
int gamma_call(int method, QstStreamState *s, int n, T *r, T alpha, T a, T beta) {
  if constexpr (sizeof(T) == 8)
    return _qstdRngGamma(method, s, n, r, alpha, a, beta);
  else
    return _qstsRngGamma(method, s, n, r, alpha, a, beta);
}
template <class T>
int beta_call(int method, QstStreamState *s, int n, T *r, T p, T q, T a, T beta) {
  if constexpr (sizeof(T) == 8)
    return _qstdRngBeta(method, s, n, r, p, q, a, beta);
  else
    return _qstsRngBeta(method, s, n, r, p, q, a, beta);
}

template <class T>
bool lifted(T x, T beta) {
  return std::fabs(beta) > 1 && x < std::numeric_limits<T>::min();
}

// Beta variates of q = 1: u^(1/p), with the exponents ln u / p.
template <class T>
std::vector<T> beta_power_replay(QstStreamState *c, int n, T p, std::vector<T> &exponents) {
  std::vector<T> x = uniforms<T>(c, n);
  slot(CVN_TABLE(T, Ln), kLoop<T>, n, x.data());
  for (T &v : x) v = v * (T(1) / p);
  exponents = x;
  slot(CVN_TABLE(T, Exp), kLoop<T>, n, x.data());
  return x;
}

// Johnk's candidates at a shape below 2^-4 (float 2^-2): a candidate whose
// ln X and ln Y both reach ln of the least normal value is X / (X + Y), any
// other is taken in logarithms, the variate s = t / (1 + t), t = e^-|d|, or
// 1 - s, with the exponent ln s = -|d| - log1p(t).
template <class T>
std::vector<T> johnk_replay(QstStreamState *c, int n, T p, T q, std::vector<T> &exponents) {
  const long double normal = std::log((long double)std::numeric_limits<T>::min());
  std::vector<T> out;
  while (int(out.size()) < n) {
    const int count = std::min(2 * (n - int(out.size())), 1024), m = count / 2;
    std::vector<T> u = uniforms<T>(c, count), t(m), l(m);
    std::vector<bool> plain(m);
    slot(CVN_TABLE(T, Ln), kLoop<T>, count, u.data());
    for (int j = 0; j < m; ++j) {
      u[2 * j] = u[2 * j] * (T(1) / p);
      u[2 * j + 1] = u[2 * j + 1] * (T(1) / q);
      plain[j] = u[2 * j] >= normal && u[2 * j + 1] >= normal;
      const T d = u[2 * j + 1] - u[2 * j];
      t[j] = plain[j] ? T(0) : d < 0 ? d : -d;
    }
    std::vector<T> e(count);
    for (int j = 0; j < m; ++j)
      if (plain[j]) e[2 * j] = u[2 * j], e[2 * j + 1] = u[2 * j + 1];
    slot(CVN_TABLE(T, Exp), kLoop<T>, count, e.data());
    slot(CVN_TABLE(T, Exp), kLoop<T>, m, t.data());
    l = t;
    slot(CVN_TABLE(T, Log1p), kLoop<T>, m, l.data());
    for (int j = 0; j < m && int(out.size()) < n; ++j) {
      if (plain[j]) {
        const T sum = e[2 * j] + e[2 * j + 1];
        if (sum > 0 && sum <= 1) {
          out.push_back(e[2 * j] / sum);
          exponents.push_back(std::log(out.back()));
        }
        continue;
      }
      const T lx = u[2 * j], ly = u[2 * j + 1];
      if (std::max(lx, ly) + l[j] <= 0) {
        const T small = t[j] / (T(1) + t[j]);
        out.push_back(ly <= lx ? T(1) - small : small);
        exponents.push_back((lx - ly) - l[j]);
      }
    }
  }
  return out;
}

// The variates of one call, r, against the replay's x and exponents.
template <class T>
void expect_lifted_lanes(const std::vector<T> &r, const std::vector<T> &x, const std::vector<T> &exponents, T a,
                         T beta, bool clamp) {
  const int inside = expect_scaled_lanes(
      r, x, a, beta, clamp, [&](int i) { return lifted(x[i], beta); },
      [&](int i) { return (long double)exponents[i]; });
  if (std::fabs(beta) > 1) {
    EXPECT_GT(inside, 0);
  }
  EXPECT_LT(inside, int(r.size()));
}

// r (a = 0) against x of the same stream at a = 0, beta = 1.
template <class T>
void expect_unscaled_agree(const std::vector<T> &r, const std::vector<T> &x, T beta) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  int lanes = 0, wrong = 0;
  for (size_t i = 0; i < r.size() && wrong < 5; ++i) {
    if (!lifted(x[i], beta)) {
      if (std::bit_cast<Bits>(r[i]) != std::bit_cast<Bits>(T(x[i] * beta)))
        ++wrong, ADD_FAILURE() << i << ": " << r[i] << ", the plain form " << x[i] * beta;
      continue;
    }
    ++lanes;
    const long double y = (long double)r[i] / beta, unit = std::numeric_limits<T>::denorm_min();
    const long double ulp = std::ldexp(1.0L, std::ilogb(std::max<long double>(std::fabs(r[i]), std::numeric_limits<T>::min())) -
                                                 std::numeric_limits<T>::digits + 1);
    const long double relative = sizeof(T) == 8 ? 0x1p-24L : 0x1p-15L;
    if (!(std::isfinite(r[i]) && std::fabs(y - x[i]) <= relative * y + 64 * unit + ulp / std::fabs(beta)))
      ++wrong, ADD_FAILURE() << i << ": " << r[i] << " scales back to " << double(y) << ", the plain variate " << x[i];
  }
  EXPECT_GT(lanes, 0);
}

template <class T>
void small_shapes_lifted() {
  constexpr int n = 5000;
  const T big = sizeof(T) == 8 ? T(1e200) : T(1e30f);
  for (int method : {0, QST_METHOD_ACCURATE}) {
    const bool clamp = method & QST_METHOD_ACCURATE;
    for (auto [alpha, a, beta] : std::vector<std::tuple<T, T, T>>{
             {T(1e-3), 0, big}, {T(0.01), T(0.5), big}, {T(1e-3), 0, -big}, {T(0.3), T(-1), big}, {T(1e-3), 0, T(0.5)}}) {
      SCOPED_TRACE(testing::Message() << "gamma " << alpha << " " << a << " " << beta << " " << method);
      StreamPtr s = mt(47), c = mt(47);
      std::vector<T> r(n), exponents;
      ASSERT_EQ(gamma_call<T>(method, s.get(), n, r.data(), alpha, a, beta), 0);
      GammaReplay<T> replay{alpha};
      replay.exponents = &exponents;
      const std::vector<T> x = replay(c.get(), n);
      if (alpha < T(0.1)) expect_lifted_lanes(r, x, exponents, a, beta, clamp);
      else expect_scaled_lanes(r, x, a, beta, clamp, [&](int i) { return lifted(x[i], beta); }, [&](int i) { return (long double)exponents[i]; });
    }
    // (With a negative beta the accurate method holds every beta variate to
    // a + beta.)
    for (auto [p, q, beta] : std::vector<std::tuple<T, T, T>>{
             {T(1e-3), 1, big}, {T(0.01), 1, -big}, {T(1e-3), T(1e-3), big}, {T(3e-3), T(0.05), big}}) {
      if (clamp && beta < 0) continue;
      SCOPED_TRACE(testing::Message() << "beta " << p << " " << q << " " << beta << " " << method);
      StreamPtr s = mt(51), c = mt(51);
      std::vector<T> r(n), exponents;
      ASSERT_EQ(beta_call<T>(method, s.get(), n, r.data(), p, q, 0, beta), 0);
      const std::vector<T> x = q == 1 ? beta_power_replay(c.get(), n, p, exponents) : johnk_replay(c.get(), n, p, q, exponents);
      expect_lifted_lanes(r, x, exponents, T(0), beta, clamp);
    }
  }
  // The two-piece methods (unmirrored), and the exact inversions, which an
  // MCG31M1 stream leapfrogged to a multiplier of small order sends the
  // rejection methods to.
  // Its two values (the second first in phase 1) make one candidate, which
  // these two methods refuse.
  auto cycling = [](int phase) {
    QstStreamState *raw = nullptr;
    const unsigned seed = 12345;
    EXPECT_EQ(__qstNewStreamEx(&raw, QST_BRNG_MCG31M1, 1, &seed), 0);
    EXPECT_EQ(__qstLeapfrogStream(raw, 0, 1073741823), 0);
    StreamPtr s(raw);
    if (phase) uniforms<double>(raw, 1);
    return s;
  };
  // q = 0 for gamma variates of shape p; stream 0 is MT19937.
  for (auto [p, q, stream] : std::vector<std::tuple<T, T, int>>{
           {T(1e-3), T(0.99), 0}, {T(1e-3), 2, 0}, {T(1e-3), 0, 0}, {T(1e-3), T(0.99), 1}, {T(1e-3), 0, 2}}) {
    SCOPED_TRACE(testing::Message() << p << " " << q << " " << (stream ? "cycling" : "MT19937"));
    StreamPtr s = stream ? cycling(stream - 1) : mt(53), c = stream ? cycling(stream - 1) : mt(53);
    std::vector<T> r(n), x(n);
    if (q > 0) {
      ASSERT_EQ(beta_call<T>(0, s.get(), n, r.data(), p, q, 0, big), 0);
      ASSERT_EQ(beta_call<T>(0, c.get(), n, x.data(), p, q, 0, 1), 0);
    } else {
      ASSERT_EQ(gamma_call<T>(0, s.get(), n, r.data(), p, 0, big), 0);
      ASSERT_EQ(gamma_call<T>(0, c.get(), n, x.data(), p, 0, 1), 0);
    }
    expect_unscaled_agree(r, x, big);
  }
}

TEST(Distributions, ScaleTakenInsideOfSmallShapeVariates) {
  small_shapes_lifted<double>();
  small_shapes_lifted<float>();
}

// A draw that fails ends the call with the variates written so far
// unmapped, as the plain method gives them at a = 0, beta = 1, and the rest
// of r keeps what it held.  Those held as logarithms for a lifting scale
// come back as the exponential of their logarithm: the plain variate's bits
// where that is the method's own exponential (`exact`: the gamma power
// piece), else within 2^-24 (the double loops' EP exponential) and 8 units.
template <class T, class Call>
void expect_unmapped_after_failure(const char *name, bool exact, Call call) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  SCOPED_TRACE(name);
  constexpr int n = 3000;
  const T big = sizeof(T) == 8 ? T(1e200) : T(1e30f), kept = -7;
  StreamPtr source = mt(61), copy = mt(61);
  g_source = source.get();
  g_draws_left = 1;
  StreamPtr s = new_stream(failing_generator());
  std::vector<T> r(n, kept), x(n);
  ASSERT_EQ(call(s.get(), r.data(), big), QST_RC_QRNG_COUNTER_EXHAUSTED);
  ASSERT_EQ(call(copy.get(), x.data(), T(1)), 0);
  int written = 0, low = 0;
  while (written < n && r[written] != kept) ++written;
  for (int i = 0; i < written; ++i) {
    if (exact || !(x[i] < std::numeric_limits<T>::min()))
      ASSERT_EQ(std::bit_cast<Bits>(r[i]), std::bit_cast<Bits>(x[i])) << i << ": " << r[i] << ", unmapped " << x[i];
    else
      ASSERT_LE(std::fabs(r[i] - x[i]), 0x1p-24 * x[i] + 8 * std::numeric_limits<T>::denorm_min()) << i;
    low += x[i] < std::numeric_limits<T>::min();
  }
  for (int i = written; i < n; ++i) ASSERT_EQ(r[i], kept) << i;
  EXPECT_GT(written, 0);
  EXPECT_GT(low, 0);
}

TEST(Distributions, FailedDrawsLeaveVariatesUnmapped) {
  in_child([] {
    expect_unmapped_after_failure<double>("dGamma 1e-3", true, [](QstStreamState *s, double *r, double beta) {
      return _qstdRngGamma(0, s, 3000, r, 1e-3, 0, beta);
    });
    expect_unmapped_after_failure<float>("sGamma 0.01", true, [](QstStreamState *s, float *r, float beta) {
      return _qstsRngGamma(0, s, 3000, r, 0.01f, 0, beta);
    });
    expect_unmapped_after_failure<double>("dBeta 1e-3 1e-3", false, [](QstStreamState *s, double *r, double beta) {
      return _qstdRngBeta(0, s, 3000, r, 1e-3, 1e-3, 0, beta);
    });
    expect_unmapped_after_failure<double>("dBeta 1e-3 0.99", false, [](QstStreamState *s, double *r, double beta) {
      return _qstdRngBeta(0, s, 3000, r, 1e-3, 0.99, 0, beta);
    });
  });
}

// The two-per-pair Gaussian continues one sequence however calls split it,
// bit for bit: the kept pair's second value is the one a longer call gives.
TEST(Distributions, TwoPerPairSplitsDeliverOneSequence) {
  for (int first : {1, 3, 1024, 1025, 2047}) {
    StreamPtr s = mt(), c = mt();
    std::vector<double> whole(3000), split(3000);
    ASSERT_EQ(_qstdRngGaussian(1, c.get(), 3000, whole.data(), 0, 1), 0);
    ASSERT_EQ(_qstdRngGaussian(1, s.get(), first, split.data(), 0, 1), 0);
    ASSERT_EQ(_qstdRngGaussian(1, s.get(), 3000 - first, split.data() + first, 0, 1), 0);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(whole[i], split[i]) << first << " " << i;
  }
}

// ---------------------------------------------------------------------------
// Chunks: saved and loaded with the stream, and checked at use.

using Draw = std::function<std::vector<double>(QstStreamState *)>;

std::vector<std::pair<const char *, Draw>> chunk_users() {
  auto ints = [](std::function<int(QstStreamState *, int *)> f) {
    return [f](QstStreamState *s) {
      std::vector<int> k(777);
      EXPECT_EQ(f(s, k.data()), 0);
      return std::vector<double>(k.begin(), k.end());
    };
  };
  return {
      {"Gaussian pair d", [](QstStreamState *s) { std::vector<double> d(333); EXPECT_EQ(_qstdRngGaussian(1, s, 333, d.data(), 0, 1), 0); return d; }},
      {"Gaussian pair s", [](QstStreamState *s) { std::vector<float> f(333); EXPECT_EQ(_qstsRngGaussian(1, s, 333, f.data(), 0, 1), 0); return std::vector<double>(f.begin(), f.end()); }},
      {"gamma d", [](QstStreamState *s) { std::vector<double> d(333); EXPECT_EQ(_qstdRngGamma(0, s, 333, d.data(), 4.5, 0, 1), 0); return d; }},
      {"gamma s", [](QstStreamState *s) { std::vector<float> f(333); EXPECT_EQ(_qstsRngGamma(0, s, 333, f.data(), 1.5f, 0, 1), 0); return std::vector<double>(f.begin(), f.end()); }},
      {"binomial inversion", ints([](auto s, int *k) { return _qstiRngBinomial(0, s, 777, k, 50, 0.2); })},
      {"binomial BTPE", ints([](auto s, int *k) { return _qstiRngBinomial(0, s, 777, k, 500, 0.25); })},
      {"Poisson inversion", ints([](auto s, int *k) { return _qstiRngPoisson(0, s, 777, k, 12.25); })},
      {"Poisson PTPE", ints([](auto s, int *k) { return _qstiRngPoisson(0, s, 777, k, 60.5); })},
      {"hypergeometric inversion", ints([](auto s, int *k) { return _qstiRngHypergeometric(0, s, 777, k, 200, 50, 60); })},
      {"hypergeometric H2PE", ints([](auto s, int *k) { return _qstiRngHypergeometric(0, s, 777, k, 3000, 900, 1000); })},
      {"negbinomial inversion", ints([](auto s, int *k) { return _qstiRngNegbinomial(0, s, 777, k, 3.5, 0.25); })},
      {"negbinomial narrow", ints([](auto s, int *k) { return _qstiRngNegbinomial(0, s, 777, k, 300, 0.6); })},
      {"negbinomial wide", ints([](auto s, int *k) { return _qstiRngNegbinomial(0, s, 777, k, 1e4, 0.95); })},
  };
}

TEST(Distributions, ChunksTravelWithSavedStreams) {
  for (const auto &[name, draw] : chunk_users()) {
    StreamPtr s = mt();
    draw(s.get());  // leaves its set-up (and a kept pair or candidate)
    std::vector<char> image(__qstGetStreamSize(s.get()));
    ASSERT_EQ(__qstSaveStreamM(s.get(), image.data()), 0) << name;
    QstStreamState *loaded = nullptr;
    ASSERT_EQ(__qstLoadStreamM(&loaded, image.data()), 0) << name;
    StreamPtr l(loaded);
    EXPECT_EQ(draw(s.get()), draw(l.get())) << name;
  }
}

// The binomial set-up kept on a stream serves the parameters it was made for
// alone.  A run of calls on one stream, alternating parameters whose float
// roundings agree (p and the next double, 2^24 and 2^24 + 1 trials), trial
// counts on either side of 2^24 (from which the AVX2 build keeps no set-up)
// and both regimes (a mean just below 30 and one of 30), gives each call
// the variates of the same call on a copy of the stream without its set-up.
TEST(Distributions, BinomialSetUpServesItsOwnParameters) {
  const double p = 0.3, next = std::nextafter(p, 1.0), m = 1e-5, m_next = std::nextafter(m, 1.0);
  const std::pair<int, double> calls[] = {
      {1000, p},         {1000, next},           {1000, p},         {400, 1 - p},
      {400, 1 - next},   {(1 << 24) - 1, m},     {(1 << 24) - 1, m_next},
      {1 << 24, m},      {(1 << 24) + 1, m},     {(1 << 24) - 1, m},
      {1000, 0.03},      {1000, double(0.03f)},  {1000, 0.03},
  };
  StreamPtr s = mt(85);
  for (const auto &[ntrial, q] : calls) {
    QstStreamState *c = nullptr;
    ASSERT_EQ(__qstCopyStream(&c, s.get()), 0);
    StreamPtr copy(c);
    __qstDeleteChunksById(copy.get(), QST_CHUNK_BINOMIAL_SETUP);
    std::vector<int> a(2000), b(2000);
    ASSERT_EQ(_qstiRngBinomial(0, s.get(), 2000, a.data(), ntrial, q), 0);
    ASSERT_EQ(_qstiRngBinomial(0, copy.get(), 2000, b.data(), ntrial, q), 0);
    EXPECT_EQ(a, b) << ntrial << " " << q;
  }
}

// Chunks in images saved by the other build.  Its binomial set-up (another
// size and layout) is never read, whatever regime either build ran; the
// other set-ups have one layout in both builds and give the variates this
// build's own set-up gives; a carried Gaussian pair or gamma candidate is
// taken over and used first.
TEST(Distributions, ChunksFromTheOtherBuildsImages) {
  const RngBuild *other = other_build();
  if (!other) GTEST_SKIP() << "this processor cannot run the other build";
  using Ints = std::function<int(const RngBuild &, QstStreamState *, int, int *)>;
  auto call = [](const char *name, auto... args) {
    return [name, args...](const RngBuild &b, QstStreamState *s, int n, int *r) {
      using Fn = int (*)(int, QstStreamState *, int, int *, decltype(args)...);
      return b.symbol<Fn>(name)(0, s, n, r, args...);
    };
  };
  struct Image {
    std::vector<unsigned char> bytes;
    QstStreamState *load(uint32_t dropped = 0) const {
      std::vector<unsigned char> copy = bytes;
      QstStreamState *s = nullptr;
      EXPECT_EQ(__qstLoadStreamM(&s, reinterpret_cast<char *>(copy.data())), 0);
      if (s && dropped) __qstDeleteChunksById(s, dropped);
      return s;
    }
  };
  // The other build draws with `made`, then saves its stream.
  auto image_after = [other](const std::function<void(QstStreamState *)> &made) {
    QstStreamState *o = nullptr;
    const unsigned seed = 4242;
    EXPECT_EQ(other->new_stream(&o, QST_BRNG_MT19937, 1, &seed), 0);
    made(o);
    Image image{std::vector<unsigned char>(size_t(other->stream_size(o)))};
    EXPECT_EQ(other->save_m(o, reinterpret_cast<char *>(image.bytes.data())), 0);
    other->delete_stream(&o);
    return image;
  };

  // Set-ups: drawn after the image's own set-up, the same values as drawn
  // with the chunk removed (this build's set-up made anew).
  struct SetupCase {
    const char *name;
    uint32_t chunk;
    Ints made, drawn;
  };
  const float p03 = 0.03f;  // a mean just below 30 at a float p beside 0.03
  const SetupCase setups[] = {
      {"binomial inversion", 5, call("_qstiRngBinomial", 50, 0.2), call("_qstiRngBinomial", 50, 0.2)},
      {"binomial BTPE", 5, call("_qstiRngBinomial", 500, 0.25), call("_qstiRngBinomial", 500, 0.25)},
      {"binomial BTPE key, inversion call", 5, call("_qstiRngBinomial", 1000, 0.03),
       call("_qstiRngBinomial", 1000, double(p03))},
      {"binomial inversion key, BTPE call", 5, call("_qstiRngBinomial", 1000, double(p03)),
       call("_qstiRngBinomial", 1000, 0.03)},
      {"Poisson inversion", 3, call("_qstiRngPoisson", 12.25), call("_qstiRngPoisson", 12.25)},
      {"Poisson PTPE", 3, call("_qstiRngPoisson", 60.5), call("_qstiRngPoisson", 60.5)},
      {"hypergeometric inversion", 6, call("_qstiRngHypergeometric", 200, 50, 60),
       call("_qstiRngHypergeometric", 200, 50, 60)},
      {"hypergeometric H2PE", 6, call("_qstiRngHypergeometric", 3000, 900, 1000),
       call("_qstiRngHypergeometric", 3000, 900, 1000)},
      {"negbinomial inversion", 4, call("_qstiRngNegbinomial", 3.5, 0.25), call("_qstiRngNegbinomial", 3.5, 0.25)},
      {"negbinomial narrow", 4, call("_qstiRngNegbinomial", 300.0, 0.6), call("_qstiRngNegbinomial", 300.0, 0.6)},
      {"negbinomial wide", 4, call("_qstiRngNegbinomial", 1e4, 0.95), call("_qstiRngNegbinomial", 1e4, 0.95)},
  };
  for (const SetupCase &c : setups) {
    const Image image = image_after([&](QstStreamState *o) {
      std::vector<int> r(777);
      EXPECT_EQ(c.made(*other, o, 777, r.data()), 0) << c.name;
    });
    StreamPtr with(image.load()), without(image.load(c.chunk));
    ASSERT_NE(__qstSearchChunk(with.get(), c.chunk), nullptr) << c.name;
    std::vector<int> a(1500), b(1500);
    ASSERT_EQ(c.drawn(linked_build(), with.get(), 1500, a.data()), 0) << c.name;
    ASSERT_EQ(c.drawn(linked_build(), without.get(), 1500, b.data()), 0) << c.name;
    EXPECT_EQ(a, b) << c.name;
  }

  // A kept Gaussian pair: this build's next value is the pair's R cos(2 pi
  // u2), then the values that follow the generator's next uniforms.
  {
    const Image image = image_after([&](QstStreamState *o) {
      std::vector<double> d(777);
      EXPECT_EQ(other->symbol<decltype(&_qstdRngGaussian)>("_qstdRngGaussian")(1, o, 777, d.data(), 0, 1), 0);
    });
    StreamPtr with(image.load()), without(image.load(QST_CHUNK_GAUSS_D_PAIR));
    const double *pair = static_cast<const double *>(__qstSearchChunk(with.get(), QST_CHUNK_GAUSS_D_PAIR));
    ASSERT_NE(pair, nullptr);
    const double R = std::sqrt(-2 * std::log(pair[0])), kept = R * std::cos(2 * M_PI * pair[1]);
    std::vector<double> a(600), b(600);
    ASSERT_EQ(_qstdRngGaussian(1, with.get(), 600, a.data(), 0, 1), 0);
    ASSERT_EQ(_qstdRngGaussian(1, without.get(), 600, b.data(), 0, 1), 0);
    EXPECT_NEAR(a[0], kept, 1e-7 * (1 + std::fabs(kept)));
    EXPECT_EQ(std::vector<double>(a.begin() + 1, a.end()), std::vector<double>(b.begin(), b.end() - 1));
  }
  // A carried gamma candidate, tested first: the replay of the call from
  // the same uniforms with the candidate held.
  {
    const Image image = image_after([&](QstStreamState *o) {
      std::vector<float> f(1);
      EXPECT_EQ(other->symbol<decltype(&_qstsRngGamma)>("_qstsRngGamma")(0, o, 1, f.data(), 2.5f, 0, 1), 0);
    });
    StreamPtr with(image.load()), without(image.load(QST_CHUNK_GAMMA_S_SETUP));
    const float *held = static_cast<const float *>(__qstSearchChunk(with.get(), QST_CHUNK_GAMMA_S_SETUP));
    ASSERT_NE(held, nullptr);
    ASSERT_GE(held[0], 0) << "the other build's call of one value carries the second candidate";
    GammaReplay<float> replay{2.5f, true, held[0], held[1]};
    std::vector<float> a(900);
    ASSERT_EQ(_qstsRngGamma(0, with.get(), 900, a.data(), 2.5f, 0, 1), 0);
    EXPECT_EQ(a, replay(without.get(), 900));
  }
}

// Blocks of another size or layout (another build's, a damaged image's) are
// rebuilt, and crafted payloads of the right size neither fault nor hang:
// each call finishes with values in range.
TEST(Distributions, CraftedChunksAreCheckedAtUse) {
  std::mt19937_64 bytes(99);
  for (const auto &[name, draw] : chunk_users()) {
    StreamPtr fresh = mt();
    const std::vector<double> expected = draw(fresh.get());
    // A chunk of every id in a size no build writes.
    StreamPtr s = mt();
    for (uint32_t id = 1; id <= 8; ++id) {
      void *b = cvn_serv_allocate(4, 128);
      std::memset(b, 0xFF, 4);
      ASSERT_EQ(__qstAddChunk(s.get(), id, nullptr, b, 4), 0);
    }
    EXPECT_EQ(draw(s.get()), expected) << name;
  }
  // A kept Gaussian pair or gamma candidate of the right size whose values no
  // draw leaves (no uniform, no finite normal) is dropped, not used.  A
  // candidate's normal value may be any finite number: the finite bad values
  // go into its uniform, the others into its normal value.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {nan, 2.0, -0.5, std::numeric_limits<double>::infinity()}) {
    const bool finite = std::isfinite(bad);
    const double gamma_u = finite ? bad : 0.5, gamma_z = finite ? 0.5 : bad;
    for (const auto &[name, draw] : chunk_users()) {
      StreamPtr fresh = mt(), s = mt();
      for (uint32_t id = QST_CHUNK_GAUSS_S_PAIR; id <= QST_CHUNK_GAMMA_S_SETUP; ++id) {
        if (id == QST_CHUNK_GAUSS_D_PAIR || id == QST_CHUNK_GAMMA_D_SETUP) {
          void *b = cvn_serv_allocate(16, 128);
          const bool gamma = id == QST_CHUNK_GAMMA_D_SETUP;
          const double v[2] = {gamma ? gamma_u : bad, gamma ? gamma_z : bad};
          std::memcpy(b, v, 16);
          ASSERT_EQ(__qstAddChunk(s.get(), id, nullptr, b, 16), 0);
        } else if (id == QST_CHUNK_GAUSS_S_PAIR || id == QST_CHUNK_GAMMA_S_SETUP) {
          void *b = cvn_serv_allocate(8, 128);
          const bool gamma = id == QST_CHUNK_GAMMA_S_SETUP;
          const float v[2] = {float(gamma ? gamma_u : bad), float(gamma ? gamma_z : bad)};
          std::memcpy(b, v, 8);
          ASSERT_EQ(__qstAddChunk(s.get(), id, nullptr, b, 8), 0);
        }
      }
      EXPECT_EQ(draw(s.get()), draw(fresh.get())) << name << " " << bad;
    }
  }
  // The other build's binomial block (544 and 680 bytes) is never read.
  for (int32_t size : {544, 680}) {
    StreamPtr fresh = mt(), s = mt();
    std::vector<int> a(500), b(500);
    void *block = cvn_serv_allocate(size, 128);
    std::vector<double> fill(size / 8, 0.5);
    fill[0] = 500, fill[1] = 0.25;
    std::memcpy(block, fill.data(), size);
    ASSERT_EQ(__qstAddChunk(s.get(), QST_CHUNK_BINOMIAL_SETUP, nullptr, block, size), 0);
    ASSERT_EQ(_qstiRngBinomial(0, fresh.get(), 500, a.data(), 500, 0.25), 0);
    ASSERT_EQ(_qstiRngBinomial(0, s.get(), 500, b.data(), 500, 0.25), 0);
    EXPECT_EQ(a, b) << size;
  }
  // Fuzz: random payloads of each set-up's own size under the right key.
  for (int round = 0; round < 40; ++round) {
    for (const auto &[name, draw] : chunk_users()) {
      StreamPtr s = mt(round);
      draw(s.get());
      for (QstStreamChunk *c = s->chunks; c; c = c->next) {
        unsigned char *p = static_cast<unsigned char *>(c->data);
        for (int32_t i = 24; i < c->size; ++i)
          if (bytes() % 3 == 0) p[i] = (unsigned char)bytes();
      }
      const std::vector<double> v = draw(s.get());
      for (double x : v) ASSERT_FALSE(std::isinf(x)) << name;
    }
  }
}

// ---------------------------------------------------------------------------
// Goodness of fit against SciPy: 10^6 samples from a fixed seed for every
// distribution and every regime boundary; alarm below p = 1e-6.

struct Fit {
  std::string name;  // what the test reports
  char kind;         // 'c' Kolmogorov-Smirnov, 'd' chi-square
  std::string scipy; // SciPy distribution and parameters
  std::function<std::vector<double>(QstStreamState *, int)> draw;
};

template <class T, class F>
std::function<std::vector<double>(QstStreamState *, int)> real(F f) {
  return [f](QstStreamState *s, int n) {
    std::vector<T> x(n);
    EXPECT_EQ(f(s, n, x.data()), 0);
    return std::vector<double>(x.begin(), x.end());
  };
}
template <class F>
std::function<std::vector<double>(QstStreamState *, int)> integer(F f) {
  return [f](QstStreamState *s, int n) {
    std::vector<int> x(n);
    EXPECT_EQ(f(s, n, x.data()), 0);
    return std::vector<double>(x.begin(), x.end());
  };
}

TEST(Distributions, SamplesFollowTheirDistributions) {
  std::vector<Fit> fits;
  for (int m = 0; m < 3; ++m) {
    fits.push_back({"dGaussian " + std::to_string(m), 'c', "norm 1 2",
                    real<double>([m](auto s, int n, double *r) { return _qstdRngGaussian(m, s, n, r, 1, 2); })});
    fits.push_back({"sGaussian " + std::to_string(m), 'c', "norm 0 1",
                    real<float>([m](auto s, int n, float *r) { return _qstsRngGaussian(m, s, n, r, 0, 1); })});
  }
  fits.push_back({"dLognormal", 'c', "lognorm 0.5 1 1", real<double>([](auto s, int n, double *r) { return _qstdRngLognormal(0, s, n, r, 0, 0.5, 1, 1); })});
  fits.push_back({"dExponential", 'c', "expon 1 2", real<double>([](auto s, int n, double *r) { return _qstdRngExponential(0, s, n, r, 1, 2); })});
  fits.push_back({"sLaplace", 'c', "laplace 1 2", real<float>([](auto s, int n, float *r) { return _qstsRngLaplace(0, s, n, r, 1, 2); })});
  fits.push_back({"dWeibull", 'c', "weibull_min 1.7 0 2", real<double>([](auto s, int n, double *r) { return _qstdRngWeibull(0, s, n, r, 1.7, 0, 2); })});
  fits.push_back({"dRayleigh", 'c', "rayleigh 0 0.7071067811865476", real<double>([](auto s, int n, double *r) { return _qstdRngRayleigh(0, s, n, r, 0, 1); })});
  fits.push_back({"sCauchy", 'c', "cauchy 0 1", real<float>([](auto s, int n, float *r) { return _qstsRngCauchy(0, s, n, r, 0, 1); })});
  fits.push_back({"dGumbel", 'c', "gumbel_l 1 2", real<double>([](auto s, int n, double *r) { return _qstdRngGumbel(0, s, n, r, 1, 2); })});
  for (double a : {0.3, 0.5999, 0.6, 0.8, 1.0, 1.0001, 7.5}) {
    fits.push_back({"dGamma " + std::to_string(a), 'c', "gamma " + std::to_string(a),
                    real<double>([a](auto s, int n, double *r) { return _qstdRngGamma(0, s, n, r, a, 0, 1); })});
    fits.push_back({"sGamma " + std::to_string(a), 'c', "gamma " + std::to_string(a),
                    real<float>([a](auto s, int n, float *r) { return _qstsRngGamma(0, s, n, r, float(a), 0, 1); })});
  }
  for (int v : {1, 2, 3, 8, 16, 17}) {
    fits.push_back({"dChiSquare " + std::to_string(v), 'c', "chi2 " + std::to_string(v),
                    real<double>([v](auto s, int n, double *r) { return _qstdRngChiSquare(0, s, n, r, v); })});
  }
  for (auto [p, q] : std::vector<std::pair<double, double>>{{0.5, 0.5}, {0.9, 0.9}, {0.1, 0.9}, {0.5, 3}, {3, 0.5}, {2, 5}, {1, 3}, {3, 1}}) {
    const std::string par = std::to_string(p) + " " + std::to_string(q);
    fits.push_back({"dBeta " + par, 'c', "beta " + par, real<double>([p, q](auto s, int n, double *r) { return _qstdRngBeta(0, s, n, r, p, q, 0, 1); })});
    fits.push_back({"sBeta " + par, 'c', "beta " + par, real<float>([p, q](auto s, int n, float *r) { return _qstsRngBeta(0, s, n, r, float(p), float(q), 0, 1); })});
  }
  fits.push_back({"iUniform", 'd', "randint -3 2", integer([](auto s, int n, int *r) { return _qstiRngUniform(0, s, n, r, -3, 2); })});
  fits.push_back({"Bernoulli", 'd', "bernoulli 0.3", integer([](auto s, int n, int *r) { return _qstiRngBernoulli(0, s, n, r, 0.3); })});
  fits.push_back({"Geometric", 'd', "geom 0.3 -1", integer([](auto s, int n, int *r) { return _qstiRngGeometric(0, s, n, r, 0.3); })});
  for (auto [t, p] : std::vector<std::pair<int, double>>{{100, 0.299}, {100, 0.3}, {60, 0.5}, {10, 0.9}, {3000, 0.3}, {100000, 0.01}}) {
    const std::string par = std::to_string(t) + " " + std::to_string(p);
    fits.push_back({"Binomial " + par, 'd', "binom " + par, integer([t, p](auto s, int n, int *r) { return _qstiRngBinomial(0, s, n, r, t, p); })});
  }
  for (double l : {0.5, 26.999, 27.0, 100.0, 100.5, 5000.0}) {
    const std::string par = std::to_string(l);
    fits.push_back({"Poisson " + par, 'd', "poisson " + par, integer([l](auto s, int n, int *r) { return _qstiRngPoisson(0, s, n, r, l); })});
  }
  for (double l : {0.5, 3.0, 30.0, 99.9, 300.0}) {
    const std::string par = std::to_string(l);
    fits.push_back({"PoissonNormal " + par, 'd', "poisson " + par, integer([l](auto s, int n, int *r) { return _qstiRngPoisson(1, s, n, r, l); })});
  }
  for (double l : {0.05, 2.0, 40.0, 9000.0}) {
    const std::string par = std::to_string(l);
    fits.push_back({"PoissonV " + par, 'd', "poisson " + par, integer([l](auto s, int n, int *r) {
                      std::vector<double> lam(n, l);
                      return _qstiRngPoissonV(0, s, n, r, lam.data());
                    })});
  }
  for (auto [l, ss, m] : std::vector<std::tuple<int, int, int>>{{100, 20, 30}, {400, 180, 90}, {1000, 300, 400}, {60000, 20000, 25000}}) {
    const std::string par = std::to_string(l) + " " + std::to_string(m) + " " + std::to_string(ss);
    fits.push_back({"Hypergeometric " + par, 'd', "hypergeom " + par,
                    integer([l, ss, m](auto s, int n, int *r) { return _qstiRngHypergeometric(0, s, n, r, l, ss, m); })});
  }
  // Inversion, narrow and wide patchwork, the narrow one with the left
  // regions empty (a <= 2 with the left chord, a little above 2 without),
  // and the mixture where the patchworks once served.
  for (auto [a, p] : std::vector<std::pair<double, double>>{{1, 0.5}, {3.5, 0.2}, {50, 0.3}, {300, 0.6}, {1e4, 0.95},
                                                            {2, 0.009}, {2.243, 0.012}, {40, 2e-6}, {1.5, 0.003},
                                                            {1.5, 1e-7}}) {
    char par[64];
    std::snprintf(par, sizeof par, "%.17g %.17g", a, p);
    const char kind = a * (1 - p) / p >= 10737418.24 ? 'w' : 'd';
    fits.push_back({std::string("Negbinomial ") + par, kind, std::string("nbinom ") + par,
                    integer([a, p](auto s, int n, int *r) { return _qstiRngNegbinomial(0, s, n, r, a, p); })});
  }

  constexpr int kSamples = 1000000;
  ScipyFits scipy;
  for (size_t i = 0; i < fits.size(); ++i) {
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {unsigned(1000 + i)});
    scipy.add(fits[i].name, fits[i].draw(s.get(), kSamples), fits[i].kind, fits[i].scipy);
  }
  scipy.expect_fits();
}

}  // namespace
}  // namespace cvn::test
