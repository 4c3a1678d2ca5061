// Binomial and Poisson variates of large means, where single-precision
// candidates lose the fraction of a count (from 2^23 on) and then fall on a
// lattice (from 2^24 on: every second count, every 64th near 2^29), and
// where single-precision acceptance tests lose the digits that tell two
// neighbouring probabilities apart.  Each case draws its variates and holds
// them against the exact probabilities (long double, from the ratios of
// neighbouring probabilities): the counts in cells of at least 20 expected,
// the counts of the residues mod 64 (which a lattice empties), and the mean
// and variance.  Counts beyond 2^31 - 1 saturate, in the probabilities as in
// the variates.  Binomial variates of many trials and moderate means are held
// against the law's mean and variance and against SciPy's probabilities.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "scipy_fit.h"

namespace cvn::test {
namespace {

// The probabilities of lo + i, i = 0, 1, ..., as far as they are not
// negligible, from f(k + 1)/f(k) = up(k) walked out of the mode; values
// above 2^31 - 1 are gathered at 2^31 - 1.
struct Pmf {
  int64_t lo = 0;
  std::vector<long double> f;
};

Pmf from_mode(int64_t mode, int64_t lo, int64_t hi, const std::function<long double(int64_t)> &up) {
  std::vector<long double> below, above;  // f(mode - 1 - i), f(mode + 1 + i), relative to f(mode)
  long double g = 1;
  for (int64_t k = mode; k > lo && g > 1e-22L; --k) below.push_back(g /= up(k - 1));
  g = 1;
  for (int64_t k = mode; k < hi && g > 1e-22L; ++k) above.push_back(g *= up(k));
  Pmf p;
  p.lo = mode - int64_t(below.size());
  long double total = 1;
  for (auto it = below.rbegin(); it != below.rend(); ++it) p.f.push_back(*it), total += *it;
  p.f.push_back(1);
  for (long double v : above) {
    total += v;
    if (p.lo + int64_t(p.f.size()) <= INT32_MAX)
      p.f.push_back(v);
    else
      p.f.back() += v;  // saturated
  }
  for (long double &v : p.f) v /= total;
  return p;
}

Pmf binomial(int ntrial, double p) {
  const long double s = (long double)p / (1 - (long double)p);
  const int64_t mode = int64_t((ntrial + 1.0L) * p);
  return from_mode(mode, 0, ntrial, [=](int64_t k) { return (long double)(ntrial - k) / (k + 1) * s; });
}

Pmf poisson(double lambda) {
  return from_mode(int64_t(lambda), 0, INT64_MAX, [=](int64_t k) { return (long double)lambda / (k + 1); });
}

// Failures of the sample x against p, empty when it fits.
std::string misfits(const std::vector<int> &x, const Pmf &p) {
  const long double N = x.size();
  const int64_t hi = p.lo + int64_t(p.f.size()) - 1;
  std::vector<int64_t> seen(p.f.size());
  long double sum = 0;
  for (int v : x) {
    if (v < p.lo || v > hi) return "the value " + std::to_string(v) + ", which has no probability to speak of";
    ++seen[v - p.lo];
    sum += v;
  }
  std::string out;
  auto bound = [](long double chi2, double df) { return double(chi2) <= df + 6 * std::sqrt(2 * df); };
  // Cells of at least 20 expected, the tail joining the last.
  long double chi2 = 0, e = 0, o = 0;
  int cells = 0;
  for (size_t i = 0; i < p.f.size(); ++i) {
    e += p.f[i] * N;
    o += seen[i];
    if (e >= 20 || i + 1 == p.f.size()) {
      chi2 += (o - e) * (o - e) / e;
      e = o = 0;
      ++cells;
    }
  }
  if (!bound(chi2, cells - 1))
    out += " counts: chi-square " + std::to_string(double(chi2)) + " over " + std::to_string(cells) + " cells;";
  // Residues mod 64.
  long double re[64] = {}, ro[64] = {};
  for (size_t i = 0; i < p.f.size(); ++i) re[(p.lo + int64_t(i)) & 63] += p.f[i] * N, ro[(p.lo + int64_t(i)) & 63] += seen[i];
  long double chi2r = 0;
  for (int r = 0; r < 64; ++r) chi2r += (ro[r] - re[r]) * (ro[r] - re[r]) / re[r];
  if (!bound(chi2r, 63)) out += " residues mod 64: chi-square " + std::to_string(double(chi2r)) + ";";
  // Mean and variance against the exact moments.
  long double mu = 0, m2 = 0, m4 = 0;
  for (size_t i = 0; i < p.f.size(); ++i) mu += p.f[i] * (p.lo + int64_t(i));
  for (size_t i = 0; i < p.f.size(); ++i) {
    const long double d = p.lo + int64_t(i) - mu;
    m2 += p.f[i] * d * d;
    m4 += p.f[i] * d * d * d * d;
  }
  const long double mean = sum / N;
  long double ss = 0;
  for (int v : x) ss += (v - mean) * (v - mean);
  const long double var = ss / (N - 1);
  if (std::fabs(mean - mu) > 6 * std::sqrt(m2 / N))
    out += " mean " + std::to_string(double(mean)) + ", not " + std::to_string(double(mu)) + ";";
  if (std::fabs(var - m2) > 6 * std::sqrt((m4 - m2 * m2) / N))
    out += " variance " + std::to_string(double(var)) + ", not " + std::to_string(double(m2)) + ";";
  return out;
}

TEST(LargeMeans, VariatesFollowTheExactProbabilities) {
  struct Case {
    std::string what;
    int n;
    std::function<int(QstStreamState *, int, int *)> draw;
    std::function<Pmf()> pmf;
  };
  auto binomial_case = [](int ntrial, double p) {
    return Case{"binomial " + std::to_string(ntrial) + " " + std::to_string(p), 100000,
                [=](QstStreamState *s, int n, int *r) { return _qstiRngBinomial(0, s, n, r, ntrial, p); },
                [=] { return binomial(ntrial, p); }};
  };
  auto poisson_case = [](int method, double lambda) {
    return Case{"Poisson method " + std::to_string(method) + " mean " + std::to_string(lambda), 100000,
                [=](QstStreamState *s, int n, int *r) { return _qstiRngPoisson(method, s, n, r, lambda); },
                [=] { return poisson(lambda); }};
  };
  auto poisson_v_case = [](double lambda) {
    return Case{"PoissonV mean " + std::to_string(lambda), 100000,
                [=](QstStreamState *s, int n, int *r) {
                  const std::vector<double> means(n, lambda);
                  return _qstiRngPoissonV(0, s, n, r, means.data());
                },
                [=] { return poisson(lambda); }};
  };
  const std::vector<Case> cases = {
      // Modes on both sides of 2^23, the mode 2^30, and reflected ones.
      binomial_case(27000000, 0.3), binomial_case(28000000, 0.3), binomial_case(100000000, 0.3),
      binomial_case(INT_MAX, 0.5), binomial_case(INT_MAX - 12345, 0.8),
      // The rejection method's single-precision tests hold below 2^16.
      poisson_case(QST_POISSON_REJECTION, 65535.5), poisson_case(QST_POISSON_REJECTION, 1e6),
      poisson_case(QST_POISSON_REJECTION, 1e7), poisson_case(QST_POISSON_REJECTION, 3.3e8),
      poisson_case(QST_POISSON_REJECTION, 2147400000.0),  // about 3% saturate
      poisson_case(QST_POISSON_NORMAL, 8000000.5), poisson_case(QST_POISSON_NORMAL, 4e7),
      poisson_case(QST_POISSON_NORMAL, 1.5e9), poisson_case(QST_POISSON_NORMAL, 2147400000.0),
      poisson_v_case(4e7), poisson_v_case(2147400000.0),
      // The multinomial's first count (a binomial one) through its Poisson
      // draws and the trials it adds to them.
      Case{"multinomial 30000000 trials, 3 outcomes", 10000,
           [](QstStreamState *s, int n, int *r) {
             const double p[3] = {0.3, 0.45, 0.25};
             std::vector<int> v(3 * size_t(n));
             const int st = _qstiRngMultinomial(0, s, n, v.data(), 30000000, 3, p);
             for (int i = 0; i < n; ++i) r[i] = v[3 * size_t(i)];
             return st;
           },
           [] { return binomial(30000000, 0.3); }},
  };
  unsigned seed = 101;
  for (const Case &c : cases) {
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {seed++});
    std::vector<int> x(c.n);
    ASSERT_EQ(c.draw(s.get(), c.n, x.data()), 0) << c.what;
    const std::string bad = misfits(x, c.pmf());
    EXPECT_TRUE(bad.empty()) << c.what << ":" << bad;
  }
}

// Binomial variates of 2^22 to 2^31 - 1 trials with means of about 30 to
// 1000 (and a mode of 5 10^6), where float holds neither n + 1 - y from 2^24
// trials on nor, below that, the quotient of two such counts that the
// acceptance bound's logarithm multiplies by n (n 2^-24 off in the bound).
// Each row's mean and variance lie within 5 standard errors of the law's
// (long double; the variance's error from the fourth central moment npq(1 +
// 3(n - 2)pq)), and its counts fit SciPy's binomial (chi-square, p above
// 1e-6), in both builds.
TEST(LargeMeans, BinomialOfManyTrialsFollowsTheLaw) {
  struct Row {
    int ntrial;
    double p;
  };
  const Row rows[] = {
      {1 << 24, 100 / 0x1p24},
      {1 << 27, 100 / 0x1p27},
      {1 << 27, 300 / 0x1p27},
      {INT_MAX, 0x1p-24},
      {INT_MAX, 1000.0 / INT_MAX},
      {1 << 27, 1 - 100 / 0x1p27},  // reflected: n minus a variate of mean 100
      {100000000, 1e-6},            // mutations at 10^8 sites, at a rate of 10^-6 each
      {1 << 22, 100 / 0x1p22},
      {5000001, 2e-5},
      {9999999, 3e-5},
      {(1 << 24) - 1, 1000.0 / ((1 << 24) - 1)},
      {(1 << 24) - 1, 0.3},
      {(1 << 24) - 1, 30.0 / ((1 << 24) - 1)},
  };
  constexpr int kN = 1000000;
  ScipyFits scipy;
  for (const Row &row : rows) {
    char what[80];
    std::snprintf(what, sizeof what, "%d %.17g", row.ntrial, row.p);
    StreamPtr s = new_stream(QST_BRNG_MT19937, {12345});
    std::vector<int> x(kN);
    ASSERT_EQ(_qstiRngBinomial(0, s.get(), kN, x.data(), row.ntrial, row.p), 0) << what;
    const long double n = row.ntrial, p = row.p, q = 1 - p, mu = n * p, var = n * p * q,
                      mu4 = var * (1 + 3 * (n - 2) * p * q);
    long double sum = 0, ss = 0;
    for (int v : x) sum += v;
    const long double mean = sum / kN;
    for (int v : x) ss += (v - mean) * (v - mean);
    const long double z_mean = (mean - mu) / std::sqrt(var / kN),
                      z_var = (ss / (kN - 1) - var) / std::sqrt((mu4 - var * var) / kN);
    EXPECT_LT(std::fabs(double(z_mean)), 5) << what << ": mean " << double(mean) << ", law " << double(mu);
    EXPECT_LT(std::fabs(double(z_var)), 5) << what << ": variance " << double(ss / (kN - 1)) << ", law "
                                           << double(var);
    scipy.add(what, std::vector<double>(x.begin(), x.end()), 'd', std::string("binom ") + what);
  }
  scipy.expect_fits();
}

}  // namespace
}  // namespace cvn::test
