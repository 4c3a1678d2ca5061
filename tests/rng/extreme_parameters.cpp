// Discrete distributions at the ends of their parameter ranges: geometric
// success probabilities down to the least subnormal, hypergeometric
// populations up to 2^31 - 1, and multinomial trials few or many beside
// their outcomes.  The oracles are long double arithmetic: the inversion
// formula of the geometric distribution applied to the uniforms a copy of
// the stream gives, the hypergeometric probabilities from their exact
// ratios, and the multinomial means ntrial p[i].
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"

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
      if (q[i] == 0) EXPECT_EQ(counts[i], 0) << what << ": outcome " << i << " has probability 0";
    }
    for (const auto &[e, o] : cells.list())
      EXPECT_LE(std::fabs(double(o - e)), 6 * std::sqrt(double(e * (1 - e / trials))) + 1e-9) << what;
    const double df = cells.degrees();
    if (df > 0) {
      EXPECT_LE(cells.pearson(), df + 6 * std::sqrt(2 * df)) << what << ": " << cells.size() << " cells";
    }
  }
}

}  // namespace
}  // namespace cvn::test
