// Distributions at the ends of their parameter ranges: geometric success
// probabilities down to the least subnormal, hypergeometric populations up
// to 2^31 - 1, multinomial trials few or many beside their outcomes, and
// laws whose variates reach the ends of the type (Weibull and lognormal
// variates that pass its range before their scale, gamma and beta variates
// below the normal range before a scale above 1, beta variates of shapes
// down to the least subnormal, the integer uniform with a >= b).  The
// oracles are long double arithmetic (the inversion formula of the
// geometric distribution applied to the uniforms a copy of the stream gives,
// the hypergeometric probabilities from their exact ratios, the multinomial
// means ntrial p[i]), and SciPy and mpmath for the laws at the ends of the
// type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "scipy_fit.h"
#include "support/scratch.h"

namespace cvn::test {
namespace {

// ---------------------------------------------------------------------------
// Geometric: the count for the uniform u is floor(ln u / ln(1 - p)) (ln 0
// taken as the logarithm of the least float, as the routine does), at most
// 2^31 - 1.  The routine works in float with a low-accuracy logarithm: a
// relative error of a few 2^-23, a bound of 4e-6 here.  1 - p rounded to
// double is off by 2^-53 / p relative, 1e-4 for p = 1e-12, and gives 1 from
// about 1e-16 down.

int64_t geometric_oracle(float u, double p) {
  if (u == 1.0f) return 0;
  const long double ln_u = u == 0 ? -103.2789306640625L : std::log(static_cast<long double>(u));
  const long double x = std::floor(ln_u / std::log1p(-static_cast<long double>(p)));
  return x >= INT32_MAX ? INT32_MAX : int64_t(x);
}

TEST(ExtremeParameters, GeometricCountsAtEveryProbability) {
  const double ps[] = {0x1p-1074, 1e-300, 1e-40, 2e-38, 1e-20, 1e-17, 1e-16, 1e-12,
                       1e-9,      0x1p-24, 1e-3,  0.3,   0.5,   1 - 0x1p-53, 1.0};
  constexpr int kN = 5000;
  for (double p : ps) {
    StreamPtr s = new_stream(QST_BRNG_MT19937, {31}), copy = new_stream(QST_BRNG_MT19937, {31});
    std::vector<int> k(kN, -7);
    std::vector<float> u(kN);
    ASSERT_EQ(_qstiRngGeometric(0, s.get(), kN, k.data(), p), 0) << p;
    ASSERT_EQ(_qstsRngUniform(0, copy.get(), kN, u.data(), 0, 1), 0);
    int differ = 0;
    for (int i = 0; i < kN && differ < 5; ++i) {
      const int64_t want = geometric_oracle(u[i], p);
      const double tolerance = 4e-6 * double(want) + 1;
      if (!(k[i] >= 0 && std::fabs(double(k[i]) - double(want)) <= tolerance)) {
        ADD_FAILURE() << "p " << p << ", u " << u[i] << ": " << k[i] << ", not " << want;
        ++differ;
      }
    }
  }
}

// Parameters with no distribution are refused before anything is drawn or
// written: probabilities outside their ranges and NaN, means that are
// negative or NaN (both Poisson methods, and any one of varying means).
// Means beyond every count give 2^31 - 1, an infinite one included.
TEST(ExtremeParameters, RefusedAndSaturatedParameters) {
  struct Case {
    std::string what;
    int expected;  // status; with 0 every value is 2^31 - 1
    std::function<int(QstStreamState *, int *)> call;
  };
  constexpr int kN = 64;
  std::vector<Case> cases;
  for (double p : {0.0, -0.0, -0.5, 1 + 0x1p-52, 1.5, double(INFINITY), double(NAN)})
    cases.push_back({"geometric p " + std::to_string(p), QST_RC_BAD_ARGUMENT,
                     [p](auto s, int *k) { return _qstiRngGeometric(0, s, kN, k, p); }});
  for (double p : {-0.5, 1 + 0x1p-52, double(NAN)})
    cases.push_back({"Bernoulli p " + std::to_string(p), QST_RC_BAD_ARGUMENT,
                     [p](auto s, int *k) { return _qstiRngBernoulli(0, s, kN, k, p); }});
  for (int method : {QST_POISSON_REJECTION, QST_POISSON_NORMAL}) {
    for (double lambda : {-1.0, -1e-300, double(NAN)})
      cases.push_back({"Poisson method " + std::to_string(method) + " mean " + std::to_string(lambda),
                       QST_RC_BAD_ARGUMENT,
                       [=](auto s, int *k) { return _qstiRngPoisson(method, s, kN, k, lambda); }});
    for (double lambda : {0x1p32, 1e300, double(INFINITY)})
      cases.push_back({"Poisson method " + std::to_string(method) + " mean " + std::to_string(lambda), 0,
                       [=](auto s, int *k) { return _qstiRngPoisson(method, s, kN, k, lambda); }});
  }
  for (double lambda : {-1.0, double(NAN), 1e300, double(INFINITY)})
    cases.push_back({"PoissonV with a mean " + std::to_string(lambda), lambda > 0 ? 0 : QST_RC_BAD_ARGUMENT,
                     [=](auto s, int *k) {
                       std::vector<double> means(kN, lambda);
                       if (!(lambda > 0)) means.assign(kN, 3.5), means[kN - 1] = lambda;  // the last one
                       return _qstiRngPoissonV(0, s, kN, k, means.data());
                     }});
  for (const Case &c : cases) {
    StreamPtr s = new_stream(QST_BRNG_MT19937, {5}), copy = new_stream(QST_BRNG_MT19937, {5});
    std::vector<int> k(kN, -7);
    EXPECT_EQ(c.call(s.get(), k.data()), c.expected) << c.what;
    for (int v : k) EXPECT_EQ(v, c.expected ? -7 : INT32_MAX) << c.what;
    if (c.expected) {
      EXPECT_EQ(draw_words(s.get(), 4), draw_words(copy.get(), 4)) << c.what << ": the stream moved";
    }
  }
}

// Counts of consecutive values merged into cells that each expect at least
// `least` of them (the rest joins the last cell), and Pearson's statistic
// over the cells.
class Cells {
 public:
  explicit Cells(long double least) : least_(least) {}
  void add(long double expected, long double observed) {
    expected_ += expected, observed_ += observed;
    if (expected_ >= least_) cells_.push_back({expected_, observed_}), expected_ = observed_ = 0;
  }
  // (expected, observed) of every cell.
  const std::vector<std::pair<long double, long double>> &list() {
    if (expected_ > 0 || observed_ > 0 || cells_.empty()) {
      if (cells_.empty()) cells_.push_back({0, 0});
      cells_.back().first += expected_, cells_.back().second += observed_;
      expected_ = observed_ = 0;
    }
    return cells_;
  }
  size_t size() { return list().size(); }
  double degrees() { return double(size()) - 1; }
  double pearson() {
    long double chi2 = 0;
    for (const auto &[e, o] : list()) chi2 += (o - e) * (o - e) / e;
    return double(chi2);
  }

 private:
  long double least_, expected_ = 0, observed_ = 0;
  std::vector<std::pair<long double, long double>> cells_;
};

// ---------------------------------------------------------------------------
// Hypergeometric: l items, m of them marked, a sample of s.

struct Hyper {
  int l, s, m;
  std::string name() const { return std::to_string(l) + " " + std::to_string(s) + " " + std::to_string(m); }
};

// The probabilities of the values lo..hi (where they are not negligible),
// from f(k + 1) / f(k) = (m - k)(s - k) / ((k + 1)(l - m - s + k + 1)),
// scaled to sum to 1 over the support's values kept.
std::map<int64_t, long double> probabilities(const Hyper &h) {
  const int64_t l = h.l, s = h.s, m = h.m;
  const int64_t lo = std::max<int64_t>(0, s + m - l), hi = std::min(s, m);
  const int64_t mode = std::clamp<int64_t>(int64_t((long double)(s + 1) * (m + 1) / (l + 2)), lo, hi);
  auto up = [&](int64_t k) { return (long double)(m - k) * (s - k) / ((long double)(k + 1) * (l - m - s + k + 1)); };
  std::map<int64_t, long double> f;
  long double total = f[mode] = 1;
  long double g = 1;
  for (int64_t k = mode; k < hi && g > 1e-22L; ++k) total += f[k + 1] = g *= up(k);
  g = 1;
  for (int64_t k = mode; k > lo && g > 1e-22L; --k) total += f[k - 1] = g /= up(k - 1);
  for (auto &e : f) e.second /= total;
  return f;
}

// f(0) of the set-up's reduced parameters (the smaller class marked, the
// smaller of the sample and its complement drawn) as a product of ratios.
long double first_probability(const Hyper &h) {
  const int64_t l = h.l, m1 = std::min<int64_t>(h.m, l - h.m), ns = 2 * int64_t(h.s) < l ? h.s : l - h.s;
  long double f = 1;
  for (int64_t i = 0; i < ns; ++i) f *= (long double)(l - m1 - i) / (l - i);
  return f;
}

// The populations beyond 2^31 - 3 are served, and the inversion table's
// first entry is P(0) of the reduced parameters: also as 1 - P(0), which
// the difference of four log factorials of size l ln l cannot give near
// 2^31 (nor at 2^24, where P(1) came out half its value).
TEST(ExtremeParameters, HypergeometricTablesOfHugePopulations) {
  const Hyper cases[] = {{1 << 24, 1, 1},         {INT_MAX, 1, 1},           {INT_MAX - 1, 1, 1},
                         {INT_MAX, 10, 10},       {INT_MAX, 46341, 46341},   {INT_MAX, INT_MAX - 3, 2},
                         {INT_MAX - 1, 700, INT_MAX - 9}};
  for (const Hyper &h : cases) {
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {3});
    int none[1];
    ASSERT_EQ(_qstiRngHypergeometric(0, s.get(), 0, none, h.l, h.s, h.m), 0) << h.name();
    const auto *block = static_cast<const double *>(__qstSearchChunk(s.get(), QST_CHUNK_HYPERGEOMETRIC_SETUP));
    ASSERT_NE(block, nullptr) << h.name();
    const long double f0 = first_probability(h), F0 = block[5];  // F[0] at byte 40
    EXPECT_LE(std::fabs(F0 - f0), 1e-9L * std::min(f0, 1 - f0) + 0x1p-52L) << h.name() << ": F[0] " << double(F0) << ", P(0) "
                                                                << double(f0);
  }
}

// Samples of huge populations: both regimes, the complement branches of the
// reduction, and a support of about 2^30 values; their mean against s m / l
// and their counts against the exact probabilities (cells of at least 20
// expected, the statistic within 6 deviations of its degrees of freedom).
TEST(ExtremeParameters, HypergeometricSamplesOfHugePopulations) {
  const Hyper cases[] = {{INT_MAX, 46341, 46341},         {INT_MAX - 1, 1000000, 3000000},
                         {INT_MAX, INT_MAX - 647, 5},     {INT_MAX, 1073741823, 1073741824},
                         {INT_MAX - 1, 20000, INT_MAX - 90000}};
  constexpr int kN = 400000;
  for (const Hyper &h : cases) {
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {unsigned(h.s)});
    std::vector<int> x(kN);
    ASSERT_EQ(_qstiRngHypergeometric(0, s.get(), kN, x.data(), h.l, h.s, h.m), 0) << h.name();
    const long double l = h.l, mean = (long double)h.s * h.m / l,
                      variance = mean * (l - h.m) / l * (l - h.s) / (l - 1);
    long double sum = 0;
    std::map<int64_t, int64_t> seen;
    for (int v : x) sum += v, ++seen[v];
    EXPECT_LE(std::fabs(sum / kN - mean), 6 * std::sqrt(variance / kN)) << h.name();

    const std::map<int64_t, long double> f = probabilities(h);
    ASSERT_GE(seen.begin()->first, f.begin()->first) << h.name() << ": a value the support has not";
    ASSERT_LE(seen.rbegin()->first, f.rbegin()->first) << h.name() << ": a value the support has not";
    Cells cells(20);
    for (const auto &[k, p] : f) {
      const auto o = seen.find(k);
      cells.add(p * kN, o == seen.end() ? 0 : o->second);
    }
    const double df = cells.degrees();
    EXPECT_LE(cells.pearson(), df + 6 * std::sqrt(2 * df)) << h.name() << ": " << cells.size() << " cells";
  }
}

// ---------------------------------------------------------------------------
// Multinomial: every call with probabilities that sum to 1 draws vectors of
// ntrial counts whose means are ntrial p[i], for any count of outcomes
// beside any count of trials.  Few trials over many outcomes make the
// Poisson means of the first draw zero or negative (4 trials over 6
// outcomes, 2 over 3); k >= 16 ntrial with ntrial <= 16 hands every trial
// out by inversion; probabilities summing to 1.001 with 2^30 trials make
// every Poisson draw exceed the trials, and the vectors then come from one
// binomial count per outcome (shares 0 and 1 among them), whose shares stop
// at a running sum of 1.  Probabilities summing below 1 leave the rest to
// the last outcome of positive probability; outcomes of probability 0 are
// never counted.  The counts of consecutive outcomes are merged into
// cells of at least 200 expected; each cell lies within 6 deviations of its
// mean and the statistic within 6 deviations of its degrees of freedom.
TEST(ExtremeParameters, MultinomialTrialsBesideAnyOutcomes) {
  struct Case {
    int ntrial, vectors;
    std::vector<double> p, shares;  // shares: the means' fractions when they are not p
  };
  auto equal = [](int k) { return std::vector<double>(size_t(k), 1.0 / k); };
  std::vector<double> falling(20);  // 2^-1, 2^-2, ..., 2^-19, 2^-19
  for (int i = 0; i < 20; ++i) falling[i] = std::ldexp(1.0, -std::min(i + 1, 19));
  const Case cases[] = {
      {4, 20000, equal(6), {}},
      {4, 20000, equal(8), {}},
      {4, 20000, equal(63), {}},
      {4, 20000, equal(64), {}},
      {2, 20000, {1.0 / 6, 1.0 / 3, 1.0 / 2}, {}},
      {3, 20000, equal(40), {}},
      {16, 5000, equal(255), {}},
      {5, 20000, falling, {}},
      {4, 20000, {0.0, 0.5, 0.4995, 0.0}, {0.0, 0.5, 0.5, 0.0}},  // the rest to the last positive outcome
      {1, 20000, equal(1000), {}},
      {17, 200, equal(10000), {}},
      {100, 2000, equal(1000), {}},
      {1000, 2000, equal(10), {}},
      {1 << 30, 50, {0.2, 0.3, 0.501}, {0.2, 0.3, 0.5}},
      {1 << 30, 50, {0.0, 0.7, 0.301, 0.0}, {0.0, 0.7, 0.3, 0.0}},
      // A first binomial count of 2^30 trials and a mean of 128.
      {1 << 30, 40000, {0x1p-23, 0.5, 0.5009}, {0x1p-23, 0.5, 0.5 - 0x1p-23}},
  };
  for (const Case &c : cases) {
    const int k = int(c.p.size());
    const std::string what = std::to_string(c.ntrial) + " trials over " + std::to_string(k) + " outcomes";
    StreamPtr s = new_stream(QST_BRNG_MT19937, {unsigned(c.ntrial + k)});
    std::vector<int> r(size_t(c.vectors) * k, -7);
    ASSERT_EQ(_qstiRngMultinomial(0, s.get(), c.vectors, r.data(), c.ntrial, k, c.p.data()), 0) << what;
    std::vector<long double> counts(k);
    int short_or_negative = 0;  // vectors
    for (int j = 0; j < c.vectors; ++j) {
      int64_t total = 0;
      bool negative = false;
      for (int i = 0; i < k; ++i) {
        const int x = r[size_t(j) * k + i];
        negative |= x < 0;
        total += x;
        counts[i] += x;
      }
      short_or_negative += negative || total != c.ntrial;
    }
    ASSERT_EQ(short_or_negative, 0) << what << ": vectors with a negative count or not of ntrial trials";
    const std::vector<double> &q = c.shares.empty() ? c.p : c.shares;
    const long double trials = (long double)c.ntrial * c.vectors;
    Cells cells(200);
    for (int i = 0; i < k; ++i) {
      cells.add(q[i] * trials, counts[i]);
      if (q[i] == 0) {
        EXPECT_EQ(counts[i], 0) << what << ": outcome " << i << " has probability 0";
      }
    }
    for (const auto &[e, o] : cells.list())
      EXPECT_LE(std::fabs(double(o - e)), 6 * std::sqrt(double(e * (1 - e / trials))) + 1e-9) << what;
    const double df = cells.degrees();
    if (df > 0) {
      EXPECT_LE(cells.pearson(), df + 6 * std::sqrt(2 * df)) << what << ": " << cells.size() << " cells";
    }
  }
}

// ---------------------------------------------------------------------------
// Laws at the ends of the type.  Each row draws 200,000 variates from its own
// stream and maps each to a variable y whose law SciPy knows: Weibull
// variates x to alpha ln((x - a) / beta), whose law is the Gumbel law of
// minima (P(y < t) = 1 - exp(-e^t)); lognormal variates to ln((x - b) / beta),
// normal (a, sigma); gamma variates to ln(x / beta), the law of the logarithm
// of a gamma variate (SciPy's loggamma); beta variates to (x - a) / beta, or
// under a scale above 1 to ln(x / beta), the logarithm of a beta variate;
// integers to themselves.  [lo, hi] is where the type holds y as more than
// an end of its range: a Weibull, lognormal or gamma variate below half the
// least subnormal value is 0 and one from the largest value plus half an ulp
// on is infinite; a beta variate is 0 below half the least subnormal and 1
// (or beta) within half an ulp of it.  The
// row's shares below lo and above hi, and the mean and variance of y held to
// [lo, hi], are held to the law's (tests/rng/law_moments.py) within 6
// standard errors; the values inside (lo, hi) fit the law held there
// (Kolmogorov-Smirnov), and beta variates fit it over binades with 0 and 1
// as cells of their own (tests/rng/scipy_check.py).

template <class T>
struct Ends {
  static constexpr int digits = std::numeric_limits<T>::digits;
  // Half the least subnormal value, the least value that rounds to
  // infinity, and the least value below 1 that rounds to 1.
  static long double zero() { return std::ldexp(1.0L, std::numeric_limits<T>::min_exponent - digits - 1); }
  static long double infinite() { return std::ldexp(2 - std::ldexp(1.0L, -digits), std::numeric_limits<T>::max_exponent - 1); }
  static long double one() { return 1 - std::ldexp(1.0L, -digits - 1); }
  // ln(x / beta) of the least x that rounds to infinity.
  static long double beyond(T beta) { return std::log(infinite() / std::fabs((long double)beta)); }
  static constexpr char name = sizeof(T) == 8 ? 'd' : 'f';
};

struct LawRow {
  std::string name;
  std::function<int(QstStreamState *, int, std::vector<long double> &)> draw;  // y of each variate
  long double lo, hi;
  std::string law;   // law_moments.py's name and parameters
  char kind;         // ScipyFits kind ('t', 'b', 'd', 'w'), 0 for none
  std::string scipy; // ScipyFits words
};

template <class T, class F>
std::function<int(QstStreamState *, int, std::vector<long double> &)> mapped(F draw_and_map) {
  return [draw_and_map](QstStreamState *s, int n, std::vector<long double> &y) {
    std::vector<T> x(n);
    const int status = draw_and_map.first(s, n, x.data());
    for (int i = 0; i < n; ++i) y[i] = draw_and_map.second(x[i]);
    return status;
  };
}

std::string text(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char *format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string method_name(int method) { return method ? "accurate" : "plain"; }

// The entry of T's precision, d or s, called with `args`.
template <class T, class D, class S, class... Args>
int by_type(D d, S s, Args... args) {
  if constexpr (sizeof(T) == 8)
    return d(args...);
  else
    return s(args...);
}

template <class T>
LawRow weibull_row(int method, double alpha, double beta) {
  const T al = T(alpha), be = T(beta);
  const long double la = al, lb = be;
  auto draw = [=](QstStreamState *s, int n, T *x) {
    return by_type<T>(_qstdRngWeibull, _qstsRngWeibull, method, s, n, x, al, T(0), be);
  };
  auto map = [=](T x) { return la * std::log(x / lb); };
  const long double lo = la * std::log(Ends<T>::zero() / std::fabs(lb)), hi = la * std::log(Ends<T>::infinite() / std::fabs(lb));
  return {text("%cWeibull %g, 0, %g, %s", Ends<T>::name, alpha, beta, method_name(method).c_str()),
          mapped<T>(std::make_pair(draw, map)), lo, hi, "gumbel_l 0 1", 't',
          text("%.17g %.17g gumbel_l 0 1", double(lo), double(hi))};
}

// Variates x of a scale beta (displacement 0) mapped to ln(x / beta), whose
// law is `law`, up to hi: lo from half the least subnormal value.
template <class T, class Draw>
LawRow log_row(const std::string &name, Draw draw, T beta, const std::string &law, long double hi) {
  const long double lb = beta, lo = std::log(Ends<T>::zero() / std::fabs(lb));
  auto map = [=](T x) { return std::log(x / lb); };
  return {name, mapped<T>(std::make_pair(draw, map)), lo, hi, law, 't', text("%.17g %.17g ", double(lo), double(hi)) + law};
}

template <class T>
LawRow lognormal_row(int method, double a, double sigma, double beta) {
  const T la_ = T(a), ls = T(sigma), lb_ = T(beta);
  auto draw = [=](QstStreamState *s, int n, T *x) {
    return by_type<T>(_qstdRngLognormal, _qstsRngLognormal, method, s, n, x, la_, ls, T(0), lb_);
  };
  return log_row<T>(text("%cLognormal %g, %g, 0, %g, %s", Ends<T>::name, a, sigma, beta, method_name(method).c_str()),
                    draw, lb_, text("norm %.17g %.17g", double(la_), double(ls)), Ends<T>::beyond(lb_));
}

template <class T>
LawRow beta_row(int method, double p, double q, double a = 0, double beta = 1) {
  const T tp = T(p), tq = T(q), ta = T(a), tb = T(beta);
  auto draw = [=](QstStreamState *s, int n, T *x) {
    return by_type<T>(_qstdRngBeta, _qstsRngBeta, method, s, n, x, tp, tq, ta, tb);
  };
  auto map = [=](T x) { return ((long double)x - ta) / tb; };
  const std::string law = text("beta %.17g %.17g", double(tp), double(tq));
  return {text("%cBeta %g, %g, %g, %g, %s", Ends<T>::name, p, q, a, beta, method_name(method).c_str()),
          mapped<T>(std::make_pair(draw, map)), Ends<T>::zero(), Ends<T>::one(), law, 'b',
          std::string(1, Ends<T>::name) + " " + law};
}

// Gamma variates of a small shape and a scale above 1 (which lifts values
// below the normal range into it), x to ln(x / beta): the law of the
// logarithm of a gamma variate.
template <class T>
LawRow gamma_row(int method, double alpha, double beta) {
  const T al = T(alpha), be = T(beta);
  auto draw = [=](QstStreamState *s, int n, T *x) {
    return by_type<T>(_qstdRngGamma, _qstsRngGamma, method, s, n, x, al, T(0), be);
  };
  return log_row<T>(text("%cGamma %g, 0, %g, %s", Ends<T>::name, alpha, beta, method_name(method).c_str()), draw, be,
                    text("loggamma %.17g", double(al)), Ends<T>::beyond(be));
}

// Beta variates on [0, beta] the same way, x to ln(x / beta): the law of the
// logarithm of a beta variate.  The type holds x as beta from
// beta (1 - h), h = (|beta| - the value below |beta|) / 2|beta|, on.
template <class T>
LawRow log_beta_row(int method, double p, double q, double beta) {
  const T tp = T(p), tq = T(q), tb = T(beta);
  auto draw = [=](QstStreamState *s, int n, T *x) {
    return by_type<T>(_qstdRngBeta, _qstsRngBeta, method, s, n, x, tp, tq, T(0), tb);
  };
  const long double top = std::fabs(tb), h = (top - std::nextafter(std::fabs(tb), T(0))) / (2 * top);
  return log_row<T>(text("%cBeta %g, %g, 0, %g, %s", Ends<T>::name, p, q, beta, method_name(method).c_str()), draw, tb,
                    text("logbeta %.17g %.17g", double(tp), double(tq)), std::log1p(-h));
}

LawRow integer_row(int a, int b) {
  auto draw = [=](QstStreamState *s, int n, std::vector<long double> &y) {
    std::vector<int> k(n);
    const int status = _qstiRngUniform(0, s, n, k.data(), a, b);
    for (int i = 0; i < n; ++i) y[i] = k[i];
    return status;
  };
  const long double inf = INFINITY;
  if (a == b) return {text("iUniform [%d, %d)", a, b), draw, -inf, inf, text("point %d", a), 0, ""};
  const std::string law = text("randint %d %d", std::min(a, b), std::max(a, b));
  return {text("iUniform [%d, %d)", a, b), draw, -inf, inf, law, int64_t(a) - b > 100000 ? 'w' : 'd', law};
}

struct HeldMoments {
  double below, above, mean, var, mu4;
};

// law_moments.py's answer for each row, one run for all.
std::vector<HeldMoments> held_moments(const std::vector<LawRow> &rows) {
  const std::string in = scratch_path("law_rows").string();
  {
    std::ofstream f(in);
    for (const LawRow &row : rows) f << text("%.25Lg %.25Lg ", row.lo, row.hi) << row.law << "\n";
  }
  const std::string command = std::string(CVN_PYTHON3) + " -W ignore " + CVN_SOURCE_DIR + "/tests/rng/law_moments.py < " + in;
  FILE *pipe = popen(command.c_str(), "r");
  std::vector<HeldMoments> out;
  if (!pipe) return out;
  HeldMoments m;
  while (std::fscanf(pipe, "%lf %lf %lf %lf %lf", &m.below, &m.above, &m.mean, &m.var, &m.mu4) == 5) out.push_back(m);
  pclose(pipe);
  return out;
}

TEST(ExtremeParameters, LawsAtTheEndsOfTheType) {
  std::vector<LawRow> rows;
  for (int method : {0, QST_METHOD_ACCURATE}) {
    // Powers and exponentials beyond the range before the scale brings them
    // back (the law's share beyond it 4.0%, 0.79%, about 1e-125, 0 and 3.6%),
    // and below the normal range before a scale above 1 lifts them.
    rows.push_back(weibull_row<double>(method, 1e-3, 1e-200));
    rows.push_back(weibull_row<float>(method, 0.01, 1e-30));
    rows.push_back(lognormal_row<double>(method, 709, 1, 1e-10));
    rows.push_back(lognormal_row<float>(method, 88, 1, 1e-10));
    rows.push_back(lognormal_row<double>(method, 731, 1, 1e-10));
    rows.push_back(weibull_row<double>(method, 1e-3, 1e200));
    rows.push_back(weibull_row<float>(method, 0.01, 1e30));
    rows.push_back(lognormal_row<double>(method, -709, 1, 1e10));
    rows.push_back(lognormal_row<float>(method, -88, 1, 1e10));
  }
  rows.push_back(weibull_row<double>(0, 1e-3, -1e-200));
  // Gamma and beta variates of small shapes, below the normal range before a
  // scale above 1 lifts them (the law's share below half the least
  // subnormal value: gamma 30.0% and, in float, 17.8%, where 47.4% and 35.5%
  // were 0), by the small-shape regime and by Johnk's, the two-piece and the
  // power methods.
  for (int method : {0, QST_METHOD_ACCURATE}) {
    rows.push_back(gamma_row<double>(method, 1e-3, 1e200));
    rows.push_back(gamma_row<float>(method, 0.01, 1e30));
    for (auto [p, q] : std::vector<std::pair<double, double>>{{1e-3, 1e-3}, {1e-3, 0.99}, {1e-3, 2}, {1e-3, 1}})
      rows.push_back(log_beta_row<double>(method, p, q, 1e200));
    for (auto [p, q] : std::vector<std::pair<double, double>>{{0.01, 0.01}, {0.01, 0.99}, {0.01, 2}, {0.01, 1}})
      rows.push_back(log_beta_row<float>(method, p, q, 1e30));
  }
  rows.push_back(gamma_row<double>(0, 0.3, 1e300));
  rows.push_back(gamma_row<double>(0, 1e-3, -1e200));
  rows.push_back(gamma_row<float>(0, 1e-3, -1e38));
  rows.push_back(log_beta_row<double>(0, 1e-3, 1, -1e200));
  // Beta: the limit law (both shapes at most 2^-65, float 2^-34), Johnk's
  // candidates in logarithms (a shape below 2^-4, float 2^-2) and plain, on
  // [0, 1] and mapped.
  for (auto [p, q] : std::vector<std::pair<double, double>>{
           {1e-301, 1e-301}, {1e-302, 1e-302}, {1e-306, 1e-306}, {DBL_TRUE_MIN, DBL_TRUE_MIN}, {1e-320, 3e-320},
           {0x1p-65, 0x1p-65}, {0x1p-64, 0x1p-64}, {1e-10, 3e-10}, {1e-6, 1e-6}, {1e-4, 1e-4}, {5e-4, 9e-4},
           {2e-3, 1e-3}, {0.01, 0.05}, {1e-300, 0.5}, {0.07, 0.1}, {1e-3, 2}, {2, 1e-3}})
    rows.push_back(beta_row<double>(0, p, q));
  for (auto [p, q] : std::vector<std::pair<double, double>>{
           {FLT_TRUE_MIN, FLT_TRUE_MIN}, {1e-40, 3e-40}, {0x1p-34, 0x1p-34}, {0x1p-33, 0x1p-33}, {1e-6, 1e-6},
           {1e-3, 1e-3}, {5e-3, 7e-3}, {0.01, 0.005}, {0.1, 0.2}, {0.3, 0.26}, {1e-3, 2}, {2, 1e-3}})
    rows.push_back(beta_row<float>(0, p, q));
  rows.push_back(beta_row<double>(QST_METHOD_ACCURATE, 1e-300, 3e-300, -3, 8));
  rows.push_back(beta_row<float>(QST_METHOD_ACCURATE, 1e-20, 1e-20, -3, 8));
  // The integer uniform takes a >= b as it comes.
  rows.push_back(integer_row(5, 5));
  rows.push_back(integer_row(5, 3));
  rows.push_back(integer_row(1, -1000));
  rows.push_back(integer_row(INT_MAX, INT_MIN));

  const std::vector<HeldMoments> want = held_moments(rows);
  ASSERT_EQ(want.size(), rows.size()) << "law_moments.py answered for fewer rows than were asked";
  constexpr int n = 200000;
  ScipyFits scipy;
  std::vector<long double> y(n);
  for (size_t i = 0; i < rows.size(); ++i) {
    const LawRow &row = rows[i];
    const HeldMoments &m = want[i];
    SCOPED_TRACE(row.name);
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {unsigned(700 + i)});
    ASSERT_EQ(row.draw(s.get(), n, y), 0);
    if (row.kind == 't') {
      std::vector<double> inside;
      for (long double v : y)
        if (v > row.lo && v < row.hi) inside.push_back(double(v));
      scipy.add(row.name, inside, row.kind, row.scipy);
    } else if (row.kind) {
      scipy.add(row.name, std::vector<double>(y.begin(), y.end()), row.kind, row.scipy);
    }
    long double below = 0, above = 0, sum = 0;
    for (long double &v : y) {
      below += v < row.lo;
      above += v > row.hi;
      v = std::clamp(v, row.lo, row.hi);
      sum += v;
    }
    for (auto [count, share, what] : {std::tuple{below, m.below, "below lo"}, std::tuple{above, m.above, "above hi"}})
      EXPECT_LE(std::fabs(double(count) - n * share), 6 * std::sqrt(n * share * (1 - share)) + 0.5)
          << what << ": " << double(count) << " of " << n << ", the law's share " << share;
    const long double mean = sum / n;
    long double squares = 0;
    for (long double v : y) squares += (v - mean) * (v - mean);
    const double var = double(squares / n);
    const double slack = 1e-9 * (std::fabs(m.mean) + std::sqrt(m.var));
    EXPECT_LE(std::fabs(double(mean) - m.mean), 6 * std::sqrt(m.var / n) + slack) << "mean " << double(mean) << ", the law's " << m.mean;
    EXPECT_LE(std::fabs(var - m.var), 6 * std::sqrt(std::max(m.mu4 - m.var * m.var, 0.0) / n) + 36 * m.var / n + slack)
        << "variance " << var << ", the law's " << m.var;
  }
  scipy.expect_fits();
}

}  // namespace
}  // namespace cvn::test
