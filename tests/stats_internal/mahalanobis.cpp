// Mahalanobis distances on the library's own task records, against the
// quadratic forms in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "stats/task.h"

namespace cvn::test::stats {
namespace {

template <class T>
constexpr auto mah = std::is_same_v<T, double> ? _qstdSSMahDistance : _qstsSSMahDistance;

struct Lcg {
  uint64_t s;
  double next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (double)(s >> 11) * 0x1p-53 - 0.5;
  }
};

template <class T>
void against_long_double(int64_t p, bool byVariable, bool block) {
  const int64_t n = 40, first = 5, end = 33;
  Lcg g{(uint64_t)p * 7 + byVariable};
  std::vector<T> x(p * n), c(p), a(p * p), out(n, (T)-1);
  for (auto &v : x) v = (T)(g.next() * 8);
  for (auto &v : c) v = (T)g.next();
  // A: p on the diagonal, off-diagonal entries below 1/2 in size, so
  // positive definite by diagonal dominance; the strictly upper part
  // (column-major) holds junk that must not be read.
  for (int64_t k = 0; k < p; ++k)
    for (int64_t j = 0; j < p; ++j) a[k * p + j] = j == k ? (T)p : j > k ? (T)g.next() : (T)1e6;
  std::vector<T> work(block ? 2 * p * (end - first) : 0);
  int64_t ints[5] = {p, n, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, first,
                     end};
  int64_t workSize = (int64_t)work.size();
  QstSSTask task;
  std::memset(static_cast<void *>(&task), 0, sizeof task);
  task.intWidth = 1;
  task.dimension = &ints[0];
  task.nObservations = &ints[1];
  task.dataLayout = &ints[2];
  task.data = x.data();
  task.mahFirst = &ints[3];
  task.mahEnd = &ints[4];
  task.mahCenter = c.data();
  task.mahInverse = a.data();
  task.mahDistances = out.data();
  if (block) {
    task.mahWork = work.data();
    task.mahWorkSize = &workSize;
  }
  ASSERT_EQ(mah<T>(&task, QST_SS_EST_RAW_SUM_2, 1, nullptr), 0);
  for (int64_t i = first; i < end; ++i) {
    long double q = 0;
    for (int64_t j = 0; j < p; ++j)
      for (int64_t k = 0; k < p; ++k) {
        const long double ajk = a[std::min(j, k) * p + std::max(j, k)];
        const long double vj = (long double)(byVariable ? x[j * n + i] : x[i * p + j]) - c[j];
        const long double vk = (long double)(byVariable ? x[k * n + i] : x[i * p + k]) - c[k];
        q += vj * ajk * vk;
      }
    const double want = (double)std::sqrt(q);
    const double tol = (std::is_same_v<T, float> ? 1e-5 : 1e-13) * (1 + p / 16.0);
    EXPECT_NEAR(out[i - first], want, tol * want) << "p " << p << " i " << i;
  }
  for (int64_t i = end - first; i < n; ++i) ASSERT_EQ(out[i], (T)-1);
}

TEST(Mahalanobis, QuadraticFormsInEveryModeAndLayout) {
  for (int64_t p : {1, 2, 7, 1030})
    for (bool byVariable : {true, false})
      for (bool block : {false, true}) {
        if (p == 1030 && block) continue;
        against_long_double<double>(p, byVariable, block);
        against_long_double<float>(p, byVariable, block);
      }
}

// A record without the internal fields (a task built through the editors)
// is refused as a request the routine does not serve; a scratch vector that
// cannot be had is reported before anything is written.
TEST(Mahalanobis, RefusesUnsetFieldsAndReportsMemory) {
  int64_t ints[5] = {3, 4, QST_SS_LAYOUT_BY_OBSERVATION, 0, 4};
  double x[12] = {}, c[3] = {}, a[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, out[4] = {-1, -1, -1, -1};
  QstSSTask task;
  std::memset(static_cast<void *>(&task), 0, sizeof task);
  task.intWidth = 1;
  task.dimension = &ints[0];
  task.nObservations = &ints[1];
  task.dataLayout = &ints[2];
  task.data = x;
  EXPECT_EQ(_qstdSSMahDistance(&task, 0, 0, nullptr), QST_SS_ERR_UNSUPPORTED);
  task.mahFirst = &ints[3];
  task.mahEnd = &ints[4];
  EXPECT_EQ(_qstdSSMahDistance(&task, 0, 0, nullptr), QST_SS_ERR_UNSUPPORTED);
  task.mahCenter = c;
  task.mahInverse = a;
  task.mahDistances = out;
  task.data = nullptr;
  EXPECT_EQ(_qstdSSMahDistance(&task, 0, 0, nullptr), QST_SS_ERR_NULL_DATA);
  task.data = x;
  ints[3] = 3;
  ints[4] = 2;
  EXPECT_EQ(_qstdSSMahDistance(&task, 0, 0, nullptr), QST_SS_ERR_NOBS);
  ints[3] = 0;
  ints[4] = 4;
  ASSERT_EQ(_qstdSSMahDistance(&task, 0, 0, nullptr), 0);
  EXPECT_EQ(out[3], 0);
  ints[0] = 2000;
  ints[4] = 0;  // an empty range still needs its scratch
  cvn_core_test_fail_allocation(1);
  EXPECT_EQ(_qstdSSMahDistance(&task, 0, 0, nullptr), QST_SS_ERR_NO_MEMORY);
  cvn_core_test_fail_allocation(0);
}

}  // namespace
}  // namespace cvn::test::stats
