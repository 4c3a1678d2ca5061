// The distributions: statuses and refusals, the entry protocols (environment,
// mode, callback), replacement values for a generator output of 0, exact
// replays of the transforms from a copy of the stream, chunks that come back
// from saved images, crafted chunk payloads, and goodness of fit against
// SciPy (tests/rng/scipy_check.py) for every distribution and regime.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cvn_rng.h"
#include "cvn_xel.h"
#include "rng_support.h"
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

// Tests of the registered generator run in a child process, so that the
// registry of the test program stays as other tests expect it.
void in_child(const std::function<void()> &body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    std::fflush(nullptr);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks in the child process failed";
}

StreamPtr mt(unsigned seed = 2024) { return new_stream(QST_BRNG_MT19937, {seed}); }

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
  unsigned w32[8];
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
      {"binomial p above 1", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngBinomial(0, s, 8, k, 10, 1.5); }},
      {"binomial p NaN", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngBinomial(0, s, 8, k, 10, NAN); }},
      {"binomial negative ntrial", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstiRngBinomial(0, s, 8, k, -5, 0.3); }},
      {"MV storage 3", QST_RC_BAD_ARGUMENT,
       [&](auto s) { return _qstdRngGaussianMV(0, s, 4, d, 2, 3, a2, t); }},
      {"MV dimension 0", QST_RC_BAD_ARGUMENT, [&](auto s) { return _qstdRngGaussianMV(0, s, 4, d, 0, 0, a2, t); }},
      {"multinomial k 0", QST_RC_BAD_PROBABILITIES,
       [&](auto s) { return _qstiRngMultinomial(0, s, 1, k, 5, 0, a2); }},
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

TEST(Distributions, IntegerUniformStaysBelowB) {
  in_child([] {
  // The double generator reaches b itself: the integer stays at b - 1.
  StreamPtr s = constant_stream(1.0);
  int k[4];
  ASSERT_EQ(_qstiRngUniform(0, s.get(), 4, k, -3, 2), 0);
  for (int x : k) EXPECT_EQ(x, 1);
  });
}

TEST(Distributions, MultinomialCountsEveryTrial) {
  in_child([] {
  // 32 outcomes, one trial: every trial by inversion; the probabilities sum
  // to 0.9995.
  std::vector<double> p(32, 0.9995 / 32);
  int r[32];
  // A uniform of 0 goes to the first outcome, one above the sum of the
  // probabilities to the last.
  for (auto [u, outcome] : {std::pair{0.0, 0}, std::pair{0.9999, 31}}) {
    StreamPtr s = constant_stream(u);
    ASSERT_EQ(_qstiRngMultinomial(0, s.get(), 1, r, 1, 32, p.data()), 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(r[i], i == outcome ? 1 : 0) << u << " " << i;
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

// The two-per-pair Gaussian continues one sequence however calls split it.
TEST(Distributions, TwoPerPairSplitsDeliverOneSequence) {
  for (int first : {1, 3, 1024, 1025, 2047}) {
    StreamPtr s = mt(), c = mt();
    std::vector<double> whole(3000), split(3000);
    ASSERT_EQ(_qstdRngGaussian(1, c.get(), 3000, whole.data(), 0, 1), 0);
    ASSERT_EQ(_qstdRngGaussian(1, s.get(), first, split.data(), 0, 1), 0);
    ASSERT_EQ(_qstdRngGaussian(1, s.get(), 3000 - first, split.data() + first, 0, 1), 0);
    // The kept pair's cosine comes from the one-element Cos kernel, the
    // others from SinCos: the same values within the EP slots' accuracy.
    for (int i = 0; i < 3000; ++i) ASSERT_NEAR(whole[i], split[i], 1e-8 * (1 + std::fabs(whole[i]))) << first << " " << i;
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
      {"negbinomial wide", ints([](auto s, int *k) { return _qstiRngNegbinomial(0, s, 777, k, 40, 2e-6); })},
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
  // Inversion, narrow and wide patchwork, and both with the left regions
  // empty (a <= 2 with the left chord, a little above 2 without).
  for (auto [a, p] : std::vector<std::pair<double, double>>{
           {1, 0.5}, {3.5, 0.2}, {50, 0.3}, {300, 0.6}, {40, 2e-6}, {1.5, 0.003}, {2.243, 0.012}, {1.5, 1e-7}}) {
    char par[64];
    std::snprintf(par, sizeof par, "%.17g %.17g", a, p);
    const char kind = a * (1 - p) / p >= 10737418.24 ? 'w' : 'd';
    fits.push_back({std::string("Negbinomial ") + par, kind, std::string("nbinom ") + par,
                    integer([a, p](auto s, int n, int *r) { return _qstiRngNegbinomial(0, s, n, r, a, p); })});
  }

  constexpr int kSamples = 1000000;
  std::ofstream jobs(scratch_path("fits.jobs"));
  for (size_t i = 0; i < fits.size(); ++i) {
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {unsigned(1000 + i)});
    const std::vector<double> x = fits[i].draw(s.get(), kSamples);
    const std::string file = scratch_path("fit" + std::to_string(i)).string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(x.data()), x.size() * 8);
    jobs << file << " " << fits[i].kind << " " << fits[i].scipy << "\n";
  }
  jobs.close();
  const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/tests/rng/scipy_check.py " +
                              scratch_path("fits.jobs").string();
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  size_t i = 0;
  while (std::fgets(line, sizeof line, pipe) && i < fits.size()) {
    EXPECT_GT(std::atof(line), 1e-6) << fits[i].name;
    ++i;
  }
  pclose(pipe);
  EXPECT_EQ(i, fits.size()) << "SciPy answered for fewer samples than were drawn";
}

}  // namespace
}  // namespace cvn::test
