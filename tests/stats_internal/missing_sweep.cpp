// The sweep operator against its definition on matrices whose every result
// is a dyadic rational (pivots powers of two, small integers), so that both
// precisions and both builds must give it exactly; the pattern helpers.
#include <gtest/gtest.h>

#include <vector>

#include "stats/missing/missing.h"

namespace cvn::test::stats {
namespace {

// The operator of each precision by its own name.
template <class T>
int32_t sweep(int64_t n, T *a, int64_t k, int32_t sign) {
  if constexpr (std::is_same_v<T, double>) return __qstdSSMissingSweep(n, a, k, sign);
  else return __qstsSSMissingSweep(n, a, k, sign);
}

// The swept matrix by definition, in long double (exact here).
std::vector<long double> swept(const std::vector<long double> &a, int64_t n, int64_t k, int sign) {
  std::vector<long double> b(a);
  const long double d = a[k * n + k];
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < n; ++j) {
      if (i == k && j == k) b[i * n + j] = -1 / d;
      else if (i == k || j == k) b[i * n + j] = -sign * a[i * n + j] / d;
      else b[i * n + j] = a[i * n + j] - a[i * n + k] * a[k * n + j] / d;
    }
  return b;
}

template <class T>
void exact_cases() {
  const int64_t n = 4;
  // Symmetric, diagonal 2, 4, -8, 1; off-diagonal small integers.
  const std::vector<long double> a = {2, 3, -1, 5,  //
                                      3, 4, 6, -2,  //
                                      -1, 6, -8, 7,  //
                                      5, -2, 7, 1};
  for (int64_t k = 0; k < n; ++k)
    for (int sign : {-1, 1}) {
      std::vector<T> m(a.begin(), a.end());
      // What stands above the diagonal outside row k is never read.
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = i + 1; j < n; ++j)
          if (i != k && j != k) m[i * n + j] = (T)1e3;
      EXPECT_EQ(sweep<T>(n, m.data(), k, sign), 0);
      const std::vector<long double> want = swept(a, n, k, sign);
      for (int64_t e = 0; e < n * n; ++e) EXPECT_EQ(m[e], (T)want[e]) << k << " " << sign << " " << e;
    }
  // A sweep and its reverse, and two pivots in either order.
  std::vector<T> m(a.begin(), a.end()), back = m;
  sweep<T>(n, back.data(), 1, -1);
  sweep<T>(n, back.data(), 1, +1);
  EXPECT_EQ(back, m);
  std::vector<T> kl = m, lk = m;
  sweep<T>(n, kl.data(), 0, -1), sweep<T>(n, kl.data(), 1, -1);
  sweep<T>(n, lk.data(), 1, -1), sweep<T>(n, lk.data(), 0, -1);
  EXPECT_EQ(kl, lk);
  // [[1, mu^T], [mu, S]] on the constant: [[-1, mu^T], [mu, S - mu mu^T]].
  std::vector<T> aug = {1, 2, -3, 2, 9, 1, -3, 1, 10};
  sweep<T>(3, aug.data(), 0, -1);
  EXPECT_EQ(aug, (std::vector<T>{-1, 2, -3, 2, 5, 7, -3, 7, 1}));
  T one = 4;
  sweep<T>(1, &one, 0, +1);
  EXPECT_EQ(one, (T)-0.25);
}

TEST(MissingSweep, ExactOnDyadicMatrices) {
  exact_cases<double>();
  exact_cases<float>();
}

TEST(MissingSweep, BitsAndIndexLists) {
  const uint64_t words[2] = {0x8000000000000005ull, 0x1};
  uint8_t flags[65];
  __qstSSMissingUnpackBits(65, words, flags);
  for (int i = 0; i < 65; ++i) EXPECT_EQ(flags[i], i == 0 || i == 2 || i == 63 || i == 64) << i;
  int64_t block[130];
  __qstSSMissingSplitIndices(65, flags, block, block + 65);
  const int64_t observed[4] = {0, 2, 63, 64};
  for (int i = 0; i < 65; ++i) EXPECT_EQ(block[65 + i], i < 4 ? observed[i] : 0) << i;
  for (int i = 0, v = 0; v < 65; ++v)
    if (!flags[v]) {
      EXPECT_EQ(block[i++], v);
    }
  EXPECT_EQ(block[61], 0);
}

}  // namespace
}  // namespace cvn::test::stats
