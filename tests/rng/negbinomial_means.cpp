// Negative binomial variates at every size of mean: the sample moments over a
// grid of shapes 0.1 .. 10^6 and probabilities 10^-2 .. 10^-15 against
// SciPy's moments of the count saturated at 2^31 - 1
// (tests/rng/negbinomial_moments.py), goodness of fit where the regimes for
// large means serve, counts beyond 2^24 in every residue and single counts at
// large spreads, a stream that refuses every candidate, and the set-up block that those regimes leave
// alone or rebuild.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "scipy_fit.h"
#include "support/scratch.h"

namespace cvn::test {
namespace {

struct Saturated {
  double below, mean, var, mu4;  // P(X < 2^31 - 1); moments of min(X, 2^31 - 1)
};

// SciPy's moments for each (a, p), one run of the script for all.
std::vector<Saturated> saturated_moments(const std::vector<std::pair<double, double>> &cases) {
  const std::string in = scratch_path("negbinomial_cases").string();
  {
    std::ofstream f(in);
    char line[64];
    for (auto [a, p] : cases) {
      std::snprintf(line, sizeof line, "%.17g %.17g\n", a, p);
      f << line;
    }
  }
  const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/tests/rng/negbinomial_moments.py < " + in;
  FILE *pipe = popen(command.c_str(), "r");
  std::vector<Saturated> out;
  if (!pipe) return out;
  Saturated m;
  while (std::fscanf(pipe, "%lf %lf %lf %lf", &m.below, &m.mean, &m.var, &m.mu4) == 4) out.push_back(m);
  pclose(pipe);
  return out;
}

// The parameters once timed slow and the grid over both axes: each regime
// (the cached table, the narrow and wide patchworks, the mixture), the
// narrow variant's large shapes and small p that the wide one now serves,
// means whose tail reaches the wide variant's cap, and means far beyond 2^31.
std::vector<std::pair<double, double>> grid() {
  std::vector<std::pair<double, double>> g = {{0.5, 1e-10}, {0.1, 1e-10}, {0.9, 1e-6},  {1e6, 0.1},
                                              {1e5, 0.5},   {30, 1e-5},   {1, 1e-8},    {1.5, 1e-9},
                                              {1e4, 1e-5},  {1e6, 5e-4},  {3.5, 0.25},  {300, 0.6}};
  for (double a : {0.1, 0.5, 1.0, 1.0001, 1.5, 10.0, 1000.0, 1e6})
    for (double p : {1e-2, 1e-4, 1e-6, 1e-9, 1e-12, 1e-15}) g.push_back({a, p});
  return g;
}

TEST(NegbinomialMeans, SampleMomentsMatchAtEveryMean) {
  const auto cases = grid();
  const std::vector<Saturated> want = saturated_moments(cases);
  ASSERT_EQ(want.size(), cases.size()) << "SciPy answered for fewer cases than were asked";
  constexpr int n = 200000;
  std::vector<int> r(n);
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto [a, p] = cases[c];
    const Saturated &m = want[c];
    const std::string name = "a " + std::to_string(a) + " p " + std::to_string(p);
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {unsigned(500 + c)});
    ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), n, r.data(), a, p), 0) << name;
    long double sum = 0, squares = 0;
    int negative = 0, saturated = 0;
    for (int x : r) {
      negative += x < 0;
      saturated += x == INT32_MAX;
      const long double d = (long double)x - m.mean;
      sum += d;
      squares += d * d;
    }
    EXPECT_EQ(negative, 0) << name;
    if (m.below < 1e-12) {
      EXPECT_EQ(saturated, n) << name << ": every count lies beyond 2^31 - 1";
      continue;
    }
    const double mean = m.mean + double(sum / n), var = double(squares / n - (sum / n) * (sum / n));
    EXPECT_LE(std::fabs(mean - m.mean), 6 * std::sqrt(m.var / n)) << name << ": mean " << mean << ", want " << m.mean;
    if (m.mu4 > m.var * m.var) {
      EXPECT_LE(std::fabs(var - m.var), 6 * std::sqrt((m.mu4 - m.var * m.var) / n))
          << name << ": variance " << var << ", want " << m.var;
    }
  }
}

// The distribution itself where the mixture and the wide patchwork now serve
// (below shape 1, a mode below 100 with a large mean, the narrow variant's
// small p and large shapes).
TEST(NegbinomialMeans, LargeMeanRegimesFollowTheDistribution) {
  const std::vector<std::pair<double, double>> cases = {
      {0.5, 1e-6}, {0.5, 0.005}, {1.0001, 1e-6}, {1.5, 1e-8}, {10, 1e-6}, {1e6, 0.1}};
  ScipyFits scipy;
  constexpr int n = 1000000;
  std::vector<int> r(n);
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto [a, p] = cases[c];
    char par[64];
    std::snprintf(par, sizeof par, "%.17g %.17g", a, p);
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {unsigned(900 + c)});
    ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), n, r.data(), a, p), 0) << par;
    scipy.add(std::string("Negbinomial ") + par, std::vector<double>(r.begin(), r.end()), a * (1 - p) / p < 1000 ? 'd' : 'w',
              std::string("nbinom ") + par);
  }
  scipy.expect_fits();
}

// Beyond 2^24 a float holds only every second count (every 64th near 2^30),
// so candidates rounded to float leave odd counts out.  At means between 2^24
// and 2^31, shapes below 1 and above (both tails of the mean's range), each
// residue mod 8 holds its eighth of the counts: the distribution spreads over
// far more than 8 counts, so the eighths are exact to many digits.
TEST(NegbinomialMeans, CountsBeyond2To24TakeEveryResidue) {
  const std::vector<std::pair<double, double>> cases = {
      {40, 2e-6}, {1000, 5e-5}, {1e6, 1e-3}, {0.5, 1e-8}, {1.5, 1e-8}};
  constexpr int n = 200000;
  std::vector<int> r(n);
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto [a, p] = cases[c];
    char name[64];
    std::snprintf(name, sizeof name, "a %g p %g", a, p);
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {unsigned(1300 + c)});
    ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), n, r.data(), a, p), 0) << name;
    int residue[8] = {};
    for (int x : r) ++residue[x & 7];
    const double want = n / 8.0, sigma = std::sqrt(n * (1.0 / 8) * (7.0 / 8));
    std::string seen;
    double worst = 0;
    for (int k = 0; k < 8; ++k) {
      seen += " " + std::to_string(residue[k]);
      worst = std::fmax(worst, std::fabs(residue[k] - want));
    }
    EXPECT_LE(worst, 6 * sigma) << name << ": counts by residue mod 8" << seen << ", want " << want << " each";
  }
}

// Below 2^24 every count is a float, yet float candidates placed by float
// uniforms (steps of 2^-24) over a hat millions of counts wide still fall
// unevenly on single counts.  Chi-square over the single counts near the
// mode at a standard deviation of 10^6, against the probabilities in long
// double; cells of fewer than one expected count are left out.
TEST(NegbinomialMeans, SingleCountsKeepTheirShareAtLargeSpreads) {
  const double a = 100, p = 1e-5, q = 1 - p, mean = a * q / p, sd = std::sqrt(a * q) / p;
  constexpr int n = 10000000, block = 100000;
  const long lo = long(mean - 2 * sd), hi = long(mean + 2 * sd);
  std::vector<int> count(hi - lo + 1), r(block);
  StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {1400});
  for (int done = 0; done < n; done += block) {
    ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), block, r.data(), a, p), 0);
    for (int x : r)
      if (x >= lo && x <= hi) ++count[x - lo];
  }
  // f(lo) by the log-gamma function, then f(k + 1) = f(k) q (a + k) / (k + 1).
  long double f = expl(lgammal(lo + (long double)a) - lgammal((long double)a) - lgammal(lo + 1.0L) +
                       a * logl((long double)p) + lo * log1pl(-(long double)p));
  double chi = 0, var = 0;
  long cells = 0;
  for (long k = lo; k <= hi; ++k) {
    const double e = double(n * f);
    if (e >= 1) {
      const double d = count[k - lo] - e;
      chi += d * d / e;
      var += 2 + 1 / e;  // of (o - e)^2 / e for a Poisson count o
      ++cells;
    }
    f *= (1 - (long double)p) * (a + k) / (k + 1);
  }
  ASSERT_GT(cells, 100000);
  EXPECT_LE(chi - cells, 6 * std::sqrt(var)) << "chi-square " << chi << " over " << cells << " counts, sd " << std::sqrt(var);
}

// A stream that cycles through values no candidate survives (MCG31M1
// leapfrogged to the multiplier -1: its uniforms alternate near 6e-6 and
// near 1) ends each call with counts in range; a hang ends in the alarm.
TEST(NegbinomialMeans, MixtureEndsOnACyclingStream) {
  struct Alarm {
    Alarm() { alarm(300); }
    ~Alarm() { alarm(0); }
  } alarm_;
  for (auto [a, p] : std::vector<std::pair<double, double>>{{0.5, 1e-6}, {3, 1e-9}, {0.1, 1e-15}})
    for (int phase = 0; phase < 2; ++phase) {
      StreamPtr s = new_stream(QST_BRNG_MCG31M1, {12345});
      ASSERT_EQ(__qstLeapfrogStream(s.get(), 0, 1073741823), 0);
      double u;
      if (phase) {
        ASSERT_EQ(__qstdBRngMCG31M1(s.get(), 1, &u, 0, 1), 0);
      }
      std::vector<int> r(40, -1);
      ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), 40, r.data(), a, p), 0) << a << " " << p << " phase " << phase;
      for (int x : r) EXPECT_GE(x, 0) << a << " " << p << " phase " << phase;
    }
}

// The mixture keeps no set-up: the block of the last regime that keeps one
// stays as it was.  Where the wide variant serves parameters the narrow one
// had (here a large shape), a block in the narrow layout under their key is
// rebuilt, not read.
TEST(NegbinomialMeans, SetUpBlocksSurviveTheNewRegimes) {
  int k[1000];
  {
    StreamPtr s = new_stream(QST_BRNG_MT19937, {7});
    ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), 4, k, 3.5, 0.25), 0);
    const auto *block = static_cast<const unsigned char *>(__qstSearchChunk(s.get(), QST_CHUNK_NEGBINOMIAL_SETUP));
    ASSERT_NE(block, nullptr);
    const std::vector<unsigned char> before(block, block + 1328);
    ASSERT_EQ(_qstiRngNegbinomial(0, s.get(), 100, k, 0.5, 1e-6), 0);
    EXPECT_EQ(std::vector<unsigned char>(block, block + 1328), before);
  }
  StreamPtr crafted = new_stream(QST_BRNG_MT19937, {8}), plain = new_stream(QST_BRNG_MT19937, {8});
  std::vector<int> got(1000), want(1000);
  ASSERT_EQ(_qstiRngNegbinomial(0, crafted.get(), 4, k, 300, 0.6), 0);
  ASSERT_EQ(_qstiRngNegbinomial(0, plain.get(), 4, k, 300, 0.6), 0);
  void *block = __qstSearchChunk(crafted.get(), QST_CHUNK_NEGBINOMIAL_SETUP);
  const double key[2] = {1e4, 0.95};
  std::memcpy(block, key, sizeof key);
  ASSERT_EQ(_qstiRngNegbinomial(0, crafted.get(), 1000, got.data(), 1e4, 0.95), 0);
  ASSERT_EQ(_qstiRngNegbinomial(0, plain.get(), 1000, want.data(), 1e4, 0.95), 0);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace cvn::test
