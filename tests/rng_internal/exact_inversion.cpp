// The exact inversions that starved rejection samplers hand their missing
// variates to, against SciPy's distributions (10^6 samples of each discrete
// case, 10^5 of each continuous one and of the counts spread too widely to
// list; alarm below p = 1e-6).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "rng/distributions/exact.h"
#include "rng/rng_support.h"
#include "rng/scipy_fit.h"

namespace cvn::test {
namespace {

using namespace cvn::rng::dist;

TEST(ExactInversion, FollowsTheDistributions) {
  ScipyFits scipy;
  unsigned seed = 700;
  auto counts = [&](const std::string &name, const std::string &dist, const std::function<int(QstStreamState *, int, int *)> &f) {
    constexpr int n = 1000000;
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {seed++});
    std::vector<int> k(n);
    ASSERT_EQ(f(s.get(), n, k.data()), 0) << name;
    scipy.add(name, std::vector<double>(k.begin(), k.end()), 'd', dist);
  };
  auto values = [&](const std::string &name, const std::string &dist, const std::function<int(QstStreamState *, int, double *)> &f) {
    constexpr int n = 100000;
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {seed++});
    std::vector<double> x(n);
    ASSERT_EQ(f(s.get(), n, x.data()), 0) << name;
    scipy.add(name, x, 'c', dist);
  };
  // Counts spread too widely to list: chi-square over quantile cells.
  auto spread = [&](const std::string &name, const std::string &dist, const std::function<int(QstStreamState *, int, int *)> &f) {
    constexpr int n = 100000;
    StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {seed++});
    std::vector<int> k(n);
    ASSERT_EQ(f(s.get(), n, k.data()), 0) << name;
    scipy.add(name, std::vector<double>(k.begin(), k.end()), 'w', dist);
  };
  auto floats = [](auto f) {
    return [f](QstStreamState *s, int n, double *x) {
      std::vector<float> y(n);
      const int status = f(s, n, y.data());
      std::copy(y.begin(), y.end(), x);
      return status;
    };
  };

  counts("binomial 500 0.25", "binom 500 0.25", [](auto s, int n, int *k) { return binomial_by_inversion(s, n, k, 500, 0.25); });
  counts("binomial 100000 0.01", "binom 100000 0.01", [](auto s, int n, int *k) { return binomial_by_inversion(s, n, k, 100000, 0.01); });
  counts("Poisson 27.5", "poisson 27.5", [](auto s, int n, int *k) { return poisson_by_inversion(s, n, k, 27.5); });
  counts("Poisson 5000", "poisson 5000", [](auto s, int n, int *k) { return poisson_by_inversion(s, n, k, 5000); });
  // Marked items among 400 drawn from 300 marked and 700 others, and a
  // larger set.
  counts("hypergeometric 1000 300 400", "hypergeom 1000 300 400",
         [](auto s, int n, int *k) { return hypergeometric_by_inversion(s, n, k, 300, 700, 400); });
  counts("hypergeometric 60000 20000 25000", "hypergeom 60000 20000 25000",
         [](auto s, int n, int *k) { return hypergeometric_by_inversion(s, n, k, 20000, 40000, 25000); });
  // Shapes below one (mode 0), small and large modes.
  counts("negbinomial 0.5 0.3", "nbinom 0.5 0.3", [](auto s, int n, int *k) { return negbinomial_by_inversion(s, n, k, 0.5, 0.3); });
  counts("negbinomial 3.5 0.2", "nbinom 3.5 0.2", [](auto s, int n, int *k) { return negbinomial_by_inversion(s, n, k, 3.5, 0.2); });
  counts("negbinomial 300 0.6", "nbinom 300 0.6", [](auto s, int n, int *k) { return negbinomial_by_inversion(s, n, k, 300, 0.6); });
  counts("negbinomial 1.5 0.003", "nbinom 1.5 0.003", [](auto s, int n, int *k) { return negbinomial_by_inversion(s, n, k, 1.5, 0.003); });
  // Spreads too wide to walk: a gamma variate and a Poisson count, each by
  // inversion, below shape 1 and above.
  spread("negbinomial 0.5 1e-6", "nbinom 0.5 1e-6", [](auto s, int n, int *k) { return negbinomial_by_inversion(s, n, k, 0.5, 1e-6); });
  spread("negbinomial 30 1e-4", "nbinom 30 1e-4", [](auto s, int n, int *k) { return negbinomial_by_inversion(s, n, k, 30, 1e-4); });

  values("dGamma 7.5", "gamma 7.5", [](auto s, int n, double *x) { return gamma_by_inversion(s, n, x, 7.5); });
  values("dGamma 0.8", "gamma 0.8", [](auto s, int n, double *x) { return gamma_by_inversion(s, n, x, 0.8); });
  values("sGamma 0.3", "gamma 0.3", floats([](auto s, int n, float *x) { return gamma_by_inversion(s, n, x, 0.3); }));
  values("dGamma 250", "gamma 250", [](auto s, int n, double *x) { return gamma_by_inversion(s, n, x, 250.0); });
  values("dBeta 0.5 0.5", "beta 0.5 0.5", [](auto s, int n, double *x) { return beta_by_inversion(s, n, x, 0.5, 0.5); });
  values("sBeta 2 5", "beta 2 5", floats([](auto s, int n, float *x) { return beta_by_inversion(s, n, x, 2.0, 5.0); }));
  values("dBeta 0.2 3", "beta 0.2 3", [](auto s, int n, double *x) { return beta_by_inversion(s, n, x, 0.2, 3.0); });
  scipy.expect_fits();
}

// Counts beyond 2^31 - 1 saturate: a mean and spread far beyond it give
// nothing else, and below shape 1 the share beyond it is P(X >= 2^31 - 1)
// (0.715 at a = 0.1, p = 1e-15, by SciPy's nbinom.sf).
TEST(ExactInversion, NegativeBinomialCountsSaturate) {
  constexpr int n = 20000;
  std::vector<int> k(n);
  StreamPtr s = new_stream(QST_BRNG_PHILOX4X32X10, {31});
  ASSERT_EQ(negbinomial_by_inversion(s.get(), n, k.data(), 1000, 1e-15), 0);
  EXPECT_EQ(std::count(k.begin(), k.end(), INT32_MAX), n);
  ASSERT_EQ(negbinomial_by_inversion(s.get(), n, k.data(), 0.1, 1e-15), 0);
  const double share = double(std::count(k.begin(), k.end(), INT32_MAX)) / n, sf = 0.71499516495539840;
  EXPECT_NEAR(share, sf, 6 * std::sqrt(sf * (1 - sf) / n));
  EXPECT_EQ(std::count_if(k.begin(), k.end(), [](int x) { return x < 0; }), 0);
}

}  // namespace
}  // namespace cvn::test
