// The covariance rank test and inverse against long double Gauss-Jordan, in
// both precisions, with the cases at the edges of their rules as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "stats_test.h"
#include "support/host_hooks.h"

namespace cvn::test::stats {
namespace {

template <class T>
struct Rank;
template <>
struct Rank<double> {
  static constexpr auto test = __qstdTestCovRank;
  static constexpr auto invert = __qstdInvCov;
  static constexpr double tiny = 4.940656458412465e-321, threshold = 1e-15;
};
template <>
struct Rank<float> {
  static constexpr auto test = __qstsTestCovRank;
  static constexpr auto invert = __qstsInvCov;
  static constexpr float tiny = 1.401298464324817e-42f, threshold = 1e-6f;
};

// A symmetric positive definite p x p matrix B B^T + diag, column-major.
template <class T>
std::vector<T> spd(int64_t p, uint64_t seed) {
  Random r(seed);
  std::vector<long double> b(p * p);
  for (auto &v : b) v = (long double)r.uniform() - 0.5L;
  std::vector<T> c(p * p);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j <= i; ++j) {
      long double s = i == j ? 0.3L : 0;
      for (int64_t k = 0; k < p; ++k) s += b[i * p + k] * b[j * p + k];
      c[i + j * p] = c[j + i * p] = (T)s;
    }
  return c;
}

// The inverse of the matrix as given (its T values), in long double.
template <class T>
std::vector<long double> inverse(const std::vector<T> &c, int64_t p) {
  std::vector<long double> a(p * 2 * p);
  for (int64_t i = 0; i < p; ++i) {
    for (int64_t j = 0; j < p; ++j) a[i * 2 * p + j] = c[i + j * p];
    a[i * 2 * p + p + i] = 1;
  }
  for (int64_t k = 0; k < p; ++k) {
    const long double piv = a[k * 2 * p + k];
    for (int64_t j = 0; j < 2 * p; ++j) a[k * 2 * p + j] /= piv;
    for (int64_t i = 0; i < p; ++i)
      if (i != k) {
        const long double f = a[i * 2 * p + k];
        for (int64_t j = 0; j < 2 * p; ++j) a[i * 2 * p + j] -= f * a[k * 2 * p + j];
      }
  }
  std::vector<long double> inv(p * p);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) inv[i + j * p] = a[i * 2 * p + p + j];
  return inv;
}

template <class T>
void inverses() {
  const double tolerance = sizeof(T) == 8 ? 1e-12 : 2e-4;
  for (int64_t p : {1, 2, 3, 4, 7, 40}) {
    std::vector<T> c = spd<T>(p, 100 + p);
    const auto want = inverse(c, p);
    // Junk above the diagonal is neither read nor written.
    for (int64_t j = 1; j < p; ++j)
      for (int64_t i = 0; i < j; ++i) c[i + j * p] = (T)-777;
    ASSERT_EQ(Rank<T>::invert(p, c.data()), 0) << p;
    long double scale = 0;
    for (auto v : want) scale = std::max(scale, std::fabs(v));
    for (int64_t j = 0; j < p; ++j)
      for (int64_t i = 0; i < p; ++i) {
        if (i >= j)
          EXPECT_NEAR(c[i + j * p], (double)want[i + j * p], tolerance * (double)scale) << p << " " << i << j;
        else
          EXPECT_EQ(c[i + j * p], (T)-777);
      }
  }
}

TEST(CovarianceInverse, AgreesWithLongDouble) {
  inverses<double>();
  inverses<float>();
}

// A matrix that is not positive definite is refused at every order, and the
// closed forms (orders 1 to 3) leave it as it was instead of writing
// infinities or NaNs with status 0.
template <class T>
void refusals() {
  const T nan = std::numeric_limits<T>::quiet_NaN();
  const std::vector<std::vector<T>> cases = {
      {0},
      {-1},
      {nan},
      {1, 1, 1, 1},                  // singular
      {1, 2, 2, 1},                  // indefinite
      {0, 0, 0, 0, 0, 0, 0, 0, 0},   // zero
      {1, 1, 0, 1, 1, 0, 0, 0, 1},   // singular
      {1, 0, 0, 0, -1, 0, 0, 0, 1},  // indefinite
      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2},
  };
  for (const auto &in : cases) {
    const int64_t p = (int64_t)std::lround(std::sqrt((double)in.size()));
    std::vector<T> c = in;
    EXPECT_EQ(Rank<T>::invert(p, c.data()), QST_SS_ERR_INVCOV_FACTOR) << p;
    if (p <= 3) {
      for (size_t k = 0; k < c.size(); ++k)
        EXPECT_TRUE(c[k] == in[k] || (std::isnan(c[k]) && std::isnan(in[k]))) << p << " " << k;
    }
  }
}

TEST(CovarianceInverse, RefusesMatricesThatAreNotPositiveDefinite) {
  refusals<double>();
  refusals<float>();
}

template <class T>
void rank_tests() {
  using R = Rank<T>;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  // Order 1: (entry, status, value after).
  const struct {
    T in;
    int32_t status;
    T out;
  } ones[] = {{2, 0, 2}, {0, 0, R::tiny}, {-R::tiny, 0, R::tiny}, {-2 * R::tiny, QST_SS_ERR_COV_NOT_POSITIVE, -2 * R::tiny},
              {-1, QST_SS_ERR_COV_NOT_POSITIVE, -1}, {nan, QST_SS_ERR_COV_NOT_POSITIVE, nan}};
  for (const auto &c : ones) {
    T v = c.in;
    EXPECT_EQ(R::test(1, &v), c.status) << c.in;
    EXPECT_TRUE(v == c.out || (std::isnan(v) && std::isnan(c.out))) << c.in << " " << v;
  }
  // [[1, 1], [1, 1]]: eigenvalues 0 and 2, the diagonal becomes 1.02, and
  // the inverse is that of [[1.02, 1], [1, 1.02]].
  std::vector<T> c = {1, 1, 1, 1};
  EXPECT_EQ(R::test(2, c.data()), 0);
  EXPECT_EQ(c[0], (T)1 + (T)0.01 * (T)2);
  EXPECT_EQ(c[3], c[0]);
  EXPECT_EQ(R::invert(2, c.data()), 0);
  const long double d = 1.02L * 1.02L - 1;
  EXPECT_NEAR(c[0], (double)(1.02L / d), sizeof(T) == 8 ? 1e-12 : 2e-3);
  EXPECT_NEAR(c[1], (double)(-1 / d), sizeof(T) == 8 ? 1e-12 : 2e-3);
  // A zero matrix cannot be lifted.
  std::vector<T> z(9, 0);
  EXPECT_EQ(R::test(3, z.data()), QST_SS_ERR_COV_NOT_POSITIVE);
  // Smallest eigenvalue at the threshold: lifted by 0.01 x the next one (3);
  // twice the threshold: accepted unchanged.
  for (T smallest : {R::threshold, 2 * R::threshold}) {
    std::vector<T> m = {3, 0, 0, 0, smallest, 0, 0, 0, 5};
    EXPECT_EQ(R::test(3, m.data()), 0);
    const T lift = smallest == R::threshold ? (T)0.01 * (T)3 : 0;
    EXPECT_EQ(m[0], 3 + lift);
    EXPECT_EQ(m[4], smallest + lift);
    EXPECT_EQ(m[8], 5 + lift);
  }
  // No workspace, or no room for the eigenvalues' or the factor's buffer:
  // refused, nothing kept, the matrix as it was.
  const int64_t live = cvn_core_test_live_allocations();
  cvn_core_test_fail_allocation(1);
  std::vector<T> s = spd<T>(4, 9);
  EXPECT_EQ(R::test(4, s.data()), QST_SS_ERR_NO_MEMORY);
  cvn_core_test_fail_allocation(0);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
  {
    const cvn::test::RefuseBlasBuffers refuse;
    EXPECT_EQ(R::test(4, s.data()), QST_SS_ERR_NO_MEMORY);
    EXPECT_EQ(R::invert(4, s.data()), QST_SS_ERR_NO_MEMORY);
  }
  EXPECT_EQ(s, spd<T>(4, 9));
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

TEST(CovarianceRank, LiftsNearlySingularMatrices) {
  rank_tests<double>();
  rank_tests<float>();
}

}  // namespace
}  // namespace cvn::test::stats
