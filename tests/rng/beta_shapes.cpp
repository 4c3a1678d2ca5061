// Beta variates at shapes far from the ordinary ones, float and double: the
// sample mean and standard deviation of the variate nearer 0 (x when
// p <= q, 1 - x otherwise) against the distribution's, in long double; and
// at small shapes, the shares of the values next to 0 against SciPy's law.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "scipy_fit.h"

namespace cvn::test {
namespace {

struct Shapes {
  char type;  // 's' or 'd'
  double p, q;
};

// Large shapes of each kind of pair (a shape of one, one below one, both
// above one), up to the top of each precision's range; each row takes 20,000
// variates from its own stream.  The bounds are 6 standard errors, widened by
// the output's resolution near the variate's values; the spread is checked
// where that resolution is far finer than the spread itself (two shapes near
// the top of the range leave a spread far below it, and then only the mean
// is checked).
TEST(BetaShapes, VariateNearerZeroHasTheDistributionsMeanAndSpread) {
  const Shapes rows[] = {
      // One shape of 1: 1 - u^(1/q).
      {'s', 1, 1e10},
      {'s', 1, 1e8},
      {'s', 1, 3e38},
      {'d', 1, 1e16},
      {'d', 1, 1e300},
      // One shape below 1, the other large.
      {'s', 0.5, 1e10},
      {'s', 0.5, 3e38},
      {'d', 0.5, 1e16},
      {'d', 1e10, 0.5},
      // Both above 1, with a large sum.
      {'s', 2, 1e10},
      {'s', 2, 1e7},
      {'s', 2, 1e6},
      {'s', 1e6, 1e6},
      {'s', 2, 3e38},
      {'s', 3e38, 3e38},
      {'d', 1e10, 2},
      {'d', 1e12, 2},
      {'d', 1e10, 1e6},
      {'d', 2.5, 1e16},
      {'d', 1e15, 1e15},
      {'d', 1e15, 3e15},
      {'d', 2, 1e300},
      {'d', 1.5, 1.7e308},
      {'d', 1.7e308, 1.7e308},
  };
  constexpr int kCount = 20000;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Shapes &row = rows[i];
    char what[64];
    std::snprintf(what, sizeof what, "%cBeta %.17g %.17g", row.type, row.p, row.q);
    SCOPED_TRACE(what);
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {unsigned(500 + i)});
    std::vector<long double> x(kCount);
    long double p = row.p, q = row.q, eps, least;
    if (row.type == 's') {
      std::vector<float> r(kCount);
      ASSERT_EQ(_qstsRngBeta(0, s.get(), kCount, r.data(), float(row.p), float(row.q), 0, 1), 0);
      std::copy(r.begin(), r.end(), x.begin());
      p = float(row.p), q = float(row.q), eps = FLT_EPSILON, least = FLT_TRUE_MIN;
    } else {
      std::vector<double> r(kCount);
      ASSERT_EQ(_qstdRngBeta(0, s.get(), kCount, r.data(), row.p, row.q, 0, 1), 0);
      std::copy(r.begin(), r.end(), x.begin());
      eps = DBL_EPSILON, least = DBL_TRUE_MIN;
    }
    const bool low = p <= q;
    long double sum = 0;
    for (long double &v : x) sum += v = low ? v : 1 - v;
    const long double mean = sum / kCount;
    long double squares = 0;
    for (long double v : x) squares += (v - mean) * (v - mean);
    const long double sd = std::sqrt(squares / (kCount - 1));

    const long double A = p + q, mu = (low ? p : q) / A, sigma = std::sqrt(p * q / (A * A * (A + 1)));
    const long double excess = 6 * ((p - q) * (p - q) * (A + 1) - p * q * (A + 2)) / (p * q * (A + 2) * (A + 3));
    const long double resolution = std::max(eps * (low ? mu : 1 - mu), least);
    EXPECT_NEAR(double(mean), double(mu), double(6 * sigma / std::sqrt((long double)kCount) + resolution));
    if (sigma > 64 * resolution) {
      EXPECT_NEAR(double(sd), double(sigma), double(6 * sigma * std::sqrt((excess + 2) / (4 * kCount))));
    }
  }
}

// Shapes that Johnk's method serves with much of the law next to 0: the
// cells [0, u/2), [u/2, 3u/2), ... up to 7u/2 (u = 2^-53, float 2^-24) must
// hold the law's shares (tests/rng/scipy_check.py, kind 'n').
TEST(BetaShapes, ValuesNextToZeroHaveTheLawsShares) {
  const Shapes rows[] = {
      {'d', 0.05, 0.05}, {'d', 0.05, 0.5}, {'d', 0.01, 0.9},
      {'s', 0.2, 0.2},   {'s', 0.05, 0.05}, {'s', 0.1, 0.5},
  };
  constexpr int kCount = 1000000;
  ScipyFits scipy;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Shapes &row = rows[i];
    char what[64], law[96];
    std::snprintf(what, sizeof what, "%cBeta %g %g next to 0", row.type, row.p, row.q);
    SCOPED_TRACE(what);
    StreamPtr s = new_stream(QST_BRNG_MT19937, {unsigned(4242 + i)});
    std::vector<double> x(kCount);
    if (row.type == 's') {
      std::vector<float> r(kCount);
      ASSERT_EQ(_qstsRngBeta(0, s.get(), kCount, r.data(), float(row.p), float(row.q), 0, 1), 0);
      std::copy(r.begin(), r.end(), x.begin());
      std::snprintf(law, sizeof law, "f beta %.9g %.9g", double(float(row.p)), double(float(row.q)));
    } else {
      ASSERT_EQ(_qstdRngBeta(0, s.get(), kCount, x.data(), row.p, row.q, 0, 1), 0);
      std::snprintf(law, sizeof law, "d beta %.17g %.17g", row.p, row.q);
    }
    scipy.add(what, x, 'n', law);
  }
  scipy.expect_fits();
}

}  // namespace
}  // namespace cvn::test
