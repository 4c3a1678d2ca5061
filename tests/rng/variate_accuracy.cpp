// The double variates of the inversion and Box-Muller distributions against
// the exact transform of the same uniforms: a copy of the stream gives the
// uniforms the distribution draws, MPFR transforms them (with the products
// that the method rounds, 2 pi u2 and sqrt(2) sigma, rounded as it rounds
// them), and the worst relative error of each row is held to the bound of
// docs/rng.md's table ("How close the doubles come to their transform").
// The AVX2 build's bounds follow from its kernels' largest errors under any
// estimate the architecture allows, so they hold on every processor.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "support/page_text.h"

namespace cvn::test {
namespace {

constexpr mpfr_prec_t kBits = 100;
constexpr int kVariates = 20000;  // even: the two-per-pair rows keep no pair
const double kTwoPi = 0x1.921fb54442d18p+2, kSqrt2 = 0x1.6a09e667f3bcdp+0, kHalfPi = 0x1.921fb54442d18p+0;

// MPFR numbers that clean up after themselves.
struct Real {
  mpfr_t v;
  Real() { mpfr_init2(v, kBits); }
  explicit Real(double x) : Real() { mpfr_set_d(v, x, MPFR_RNDN); }
  ~Real() { mpfr_clear(v); }
  Real(const Real &) = delete;
  Real &operator=(const Real &) = delete;
};

// -ln u, u in (0, 1).
void neg_ln(Real &out, double u) {
  Real x(u);
  mpfr_log(out.v, x.v, MPFR_RNDN);
  mpfr_neg(out.v, out.v, MPFR_RNDN);
}

// erfinv(u) for u in (-1, 1): Newton's method on erf from the double
// solution that std::erf gives, each step doubling the correct digits.
void erfinv(Real &out, double u) {
  double x = 0;
  for (int i = 0; i < 100; ++i) {
    const double step = (std::erf(x) - u) / (M_2_SQRTPI * std::exp(-x * x));
    x -= step;
    if (std::fabs(step) <= 0x1p-50 * std::fabs(x)) break;
  }
  Real target(u), e, d;
  mpfr_set_d(out.v, x, MPFR_RNDN);
  for (int i = 0; i < 3; ++i) {
    mpfr_erf(e.v, out.v, MPFR_RNDN);
    mpfr_sub(e.v, e.v, target.v, MPFR_RNDN);
    mpfr_sqr(d.v, out.v, MPFR_RNDN);
    mpfr_neg(d.v, d.v, MPFR_RNDN);
    mpfr_exp(d.v, d.v, MPFR_RNDN);
    mpfr_mul_d(d.v, d.v, M_2_SQRTPI, MPFR_RNDN);
    mpfr_div(e.v, e.v, d.v, MPFR_RNDN);
    mpfr_sub(out.v, out.v, e.v, MPFR_RNDN);
  }
}

// Which uniforms variate i is made from: uniform i, pair i (one per pair),
// or pair i / 2 (two per pair: the sine of a pair, then its cosine).
enum class Uses { kOne, kPair, kHalfPair };

// A row: the distribution's call (through the exports of a build), the
// uniforms' interval, and the exact transform of variate i.
struct Case {
  std::string routine, method;
  std::function<int(const RngBuild &, QstStreamState *, int, double *)> draw;
  Uses uses;
  double a, b;
  std::function<void(Real &, double u1, double u2, bool cosine)> exact;
};

template <class F, class... P>
std::function<int(const RngBuild &, QstStreamState *, int, double *)> call(const char *name, int method, P... params) {
  return [=](const RngBuild &b, QstStreamState *s, int n, double *r) {
    const F f = b.symbol<F>(name);
    return f ? f(method, s, n, r, params...) : -1;
  };
}
using Gaussian = decltype(&_qstdRngGaussian);
using Lognormal = decltype(&_qstdRngLognormal);
using Weibull = decltype(&_qstdRngWeibull);
using TwoParameters = decltype(&_qstdRngExponential);

// R sin or R cos of the rounded angle 2 pi u2, R = sqrt(-2 ln u1).
void box_muller(Real &out, double u1, double u2, bool cosine) {
  neg_ln(out, u1);
  mpfr_mul_2ui(out.v, out.v, 1, MPFR_RNDN);
  mpfr_sqrt(out.v, out.v, MPFR_RNDN);
  Real angle(kTwoPi * u2), t;
  if (cosine)
    mpfr_cos(t.v, angle.v, MPFR_RNDN);
  else
    mpfr_sin(t.v, angle.v, MPFR_RNDN);
  mpfr_mul(out.v, out.v, t.v, MPFR_RNDN);
}

// sqrt(2) erfinv(u), with sqrt(2) rounded to double as the method takes it.
void inverse(Real &out, double u) {
  erfinv(out, u);
  mpfr_mul_d(out.v, out.v, kSqrt2, MPFR_RNDN);
}

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {"`_qstdRngGaussian`", "`QST_GAUSSIAN_ONE_PER_PAIR`",
       call<Gaussian>("_qstdRngGaussian", QST_GAUSSIAN_ONE_PER_PAIR, 0.0, 1.0), Uses::kPair, 0, 1, box_muller},
      {"`_qstdRngGaussian`", "`QST_GAUSSIAN_TWO_PER_PAIR`",
       call<Gaussian>("_qstdRngGaussian", QST_GAUSSIAN_TWO_PER_PAIR, 0.0, 1.0), Uses::kHalfPair, 0, 1, box_muller},
      {"`_qstdRngGaussian`", "`QST_GAUSSIAN_INVERSE`",
       call<Gaussian>("_qstdRngGaussian", QST_GAUSSIAN_INVERSE, 0.0, 1.0), Uses::kOne, -1, 1,
       [](Real &out, double u, double, bool) { inverse(out, u); }},
      {"`_qstdRngLognormal`", "0", call<Lognormal>("_qstdRngLognormal", 0, 0.0, 1.0, 0.0, 1.0), Uses::kHalfPair, 0, 1,
       [](Real &out, double u1, double u2, bool cosine) {
         box_muller(out, u1, u2, cosine);
         mpfr_exp(out.v, out.v, MPFR_RNDN);
       }},
      {"`_qstdRngLognormal`", "other", call<Lognormal>("_qstdRngLognormal", 2, 0.0, 1.0, 0.0, 1.0), Uses::kOne, -1, 1,
       [](Real &out, double u, double, bool) {
         inverse(out, u);
         mpfr_exp(out.v, out.v, MPFR_RNDN);
       }},
      {"`_qstdRngExponential`", "0", call<TwoParameters>("_qstdRngExponential", 0, 0.0, 1.0), Uses::kOne, 0, 1,
       [](Real &out, double u, double, bool) { neg_ln(out, u); }},
      {"`_qstdRngWeibull`", "0", call<Weibull>("_qstdRngWeibull", 0, 2.5, 0.0, 1.0), Uses::kOne, 0, 1,
       [](Real &out, double u, double, bool) {
         neg_ln(out, u);
         Real e(1 / 2.5);  // the exponent as the method rounds it
         mpfr_pow(out.v, out.v, e.v, MPFR_RNDN);
       }},
      {"`_qstdRngRayleigh`", "0", call<TwoParameters>("_qstdRngRayleigh", 0, 0.0, 1.0), Uses::kOne, 0, 1,
       [](Real &out, double u, double, bool) {
         neg_ln(out, u);
         mpfr_sqrt(out.v, out.v, MPFR_RNDN);
       }},
      {"`_qstdRngCauchy`", "0", call<TwoParameters>("_qstdRngCauchy", 0, 0.0, 1.0), Uses::kOne, -kHalfPi, kHalfPi,
       [](Real &out, double u, double, bool) {
         Real x(u);
         mpfr_tan(out.v, x.v, MPFR_RNDN);
       }},
  };
  return all;
}

// The page's bounds of this build, by (routine, method): the cells are
// routine, method, parameters, AVX2 worst and bound, compatible worst and
// bound, and how far the builds lie apart.
std::map<std::pair<std::string, std::string>, double> page_bounds() {
  std::map<std::pair<std::string, std::string>, double> out;
  const std::string path = CVN_SOURCE_DIR "/docs/rng.md";
  const auto rows = marked_table(file_text(path), "variate accuracy");
  EXPECT_TRUE(rows) << path << " has no marked table of the variates' errors";
  const bool avx2 = std::string(CVN_TEST_BUILD) == "avx2";
  for (const std::vector<std::string> &cells : rows.value_or(std::vector<std::vector<std::string>>{})) {
    EXPECT_EQ(cells.size(), 8u) << cells[0];
    if (cells.size() == 8) out[{cells[0], cells[1]}] = std::stod(avx2 ? cells[4] : cells[6]);
  }
  return out;
}

// Worst |v - x| / |x| of the variates v against their exact transforms x;
// a variate whose uniforms include the interval's lower end (0, or -1 on
// [-1, 1)), for which the distributions take a stand-in, is left out.
double worst_error(const Case &c, const std::vector<double> &v, const std::vector<double> &w) {
  double worst = 0;
  Real x, diff;
  for (int i = 0; i < int(v.size()); ++i) {
    const int first = c.uses == Uses::kOne ? i : c.uses == Uses::kPair ? 2 * i : i & ~1;
    const double u1 = w[first], u2 = c.uses == Uses::kOne ? c.b : w[first + 1];
    if (u1 == c.a || u2 == c.a) continue;
    c.exact(x, u1, u2, c.uses == Uses::kHalfPair && (i & 1));
    if (mpfr_zero_p(x.v)) {
      EXPECT_EQ(v[i], 0) << "variate " << i;
      continue;
    }
    mpfr_sub_d(diff.v, x.v, v[i], MPFR_RNDN);
    mpfr_div(diff.v, diff.v, x.v, MPFR_RNDN);
    worst = std::max(worst, std::fabs(mpfr_get_d(diff.v, MPFR_RNDN)));
  }
  return worst;
}

// kVariates variates of a case from a fresh MT19937 stream of the build,
// and, when `uniforms` is given, the uniforms they are made from, drawn from
// a copy of the stream.
std::vector<double> draw_case(const Case &c, const RngBuild &b, std::vector<double> *uniforms = nullptr) {
  std::vector<double> v(kVariates);
  const unsigned seed = 1;
  QstStreamState *s = nullptr, *copy = nullptr;
  EXPECT_EQ(b.new_stream(&s, QST_BRNG_MT19937, 1, &seed), 0);
  if (uniforms) {
    uniforms->assign(size_t(c.uses == Uses::kPair ? 2 : 1) * kVariates, 0);
    EXPECT_EQ(b.symbol<decltype(&__qstCopyStream)>("__qstCopyStream")(&copy, s), 0);
    EXPECT_EQ(b.symbol<decltype(&_qstdRngUniform)>("_qstdRngUniform")(0, copy, int(uniforms->size()),
                                                                    uniforms->data(), c.a, c.b),
              0);
    b.delete_stream(&copy);
  }
  EXPECT_EQ(c.draw(b, s, kVariates, v.data()), 0);
  b.delete_stream(&s);
  return v;
}

TEST(VariateAccuracy, DoublesAgainstTheExactTransformOfTheirUniforms) {
  const auto bounds = page_bounds();
  const RngBuild *other = other_build();
  std::printf("%s build, %d variates a row from MT19937 seeded with 1:\n", CVN_TEST_BUILD, kVariates);
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.routine + " " + c.method);
    std::vector<double> w;
    const std::vector<double> v = draw_case(c, linked_build(), &w);
    const double worst = worst_error(c, v, w);
    // How far the other build's variates lie from this build's.
    double apart = NAN;
    if (other) {
      const std::vector<double> theirs = draw_case(c, *other);
      apart = 0;
      for (int i = 0; i < kVariates; ++i)
        if (v[i] != 0) apart = std::max(apart, std::fabs(theirs[i] - v[i]) / std::fabs(v[i]));
    }
    std::printf("| %s | %s | worst relative error %.2g | the builds apart by up to %.2g (2^%.1f) |\n",
                c.routine.c_str(), c.method.c_str(), worst, apart, std::log2(apart));
    const auto it = bounds.find({c.routine, c.method});
    if (it == bounds.end()) {
      ADD_FAILURE() << "no row on the page";
      continue;
    }
    EXPECT_LE(worst, it->second) << "the page's bound";
  }
  EXPECT_EQ(bounds.size(), cases().size()) << "the page's table and the test's rows";
}

}  // namespace
}  // namespace cvn::test
