// Running minimum and maximum.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stats_test.h"

namespace cvn::test::stats {
namespace {

template <class T>
class Minmax : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(Minmax, Precisions);

TYPED_TEST(Minmax, ChecksInOrder) {
  using T = TypeParam;
  const int32_t p = 2, n = 3, byVar = QST_SS_LAYOUT_BY_VARIABLE, zero = 0;
  const T data[6] = {1, 2, 3, 4, 5, 6};
  T lo[2] = {7, 7}, hi[2] = {-7, -7};
  auto make = [&](const void *layout, bool withData, bool withCount) {
    QstSSTask *task = nullptr;
    EXPECT_EQ(Routines<T>::newTask(&task, &p, withCount ? &n : nullptr, layout, nullptr, nullptr,
                                   nullptr, 0),
              0);
    if (withData) Routines<T>::edit(task, QST_SS_PARAM_DATA, data);
    return task;
  };
  const uint64_t both = QST_SS_EST_MINIMUM | QST_SS_EST_MAXIMUM;
  EXPECT_EQ(Routines<T>::minmax(nullptr, both, 1), QST_SS_ERR_NULL_TASK);
  struct Case {
    const char *what;
    const void *layout;
    bool data, count, minimum, maximum;
    uint64_t mask;
    int64_t method;
    int32_t status;
  } cases[] = {
      {"no layout", nullptr, true, true, true, true, both, 1, QST_SS_ERR_NULL_LAYOUT},
      {"layout 0", &zero, true, true, true, true, both, 1, QST_SS_ERR_LAYOUT},
      {"no minimum", &byVar, true, true, false, true, both, 1, QST_SS_ERR_NULL_MINIMUM},
      {"no maximum", &byVar, true, true, true, false, both, 1, QST_SS_ERR_NULL_MAXIMUM},
      {"maximum only", &byVar, true, true, false, true, QST_SS_EST_MAXIMUM, 2, 0},
      {"method", &byVar, true, true, true, true, both, 4, QST_SS_ERR_UNSUPPORTED},
      {"no count", &byVar, true, false, true, true, both, 3, QST_SS_ERR_NOBS},
      {"no data", &byVar, false, true, true, true, both, 1, QST_SS_ERR_NULL_DATA},
      {"nothing asked, nothing needed", &byVar, true, true, false, false, 0, 1, 0},
      {"layout before outputs", nullptr, true, true, false, false, both, 1,
       QST_SS_ERR_NULL_LAYOUT},
      {"outputs before method", &byVar, true, true, false, true, both, 0,
       QST_SS_ERR_NULL_MINIMUM},
  };
  for (const Case &c : cases) {
    QstSSTask *task = make(c.layout, c.data, c.count);
    lo[0] = lo[1] = 7;
    hi[0] = hi[1] = -7;
    if (c.minimum) Routines<T>::edit(task, QST_SS_PARAM_MINIMUM, lo);
    if (c.maximum) Routines<T>::edit(task, QST_SS_PARAM_MAXIMUM, hi);
    EXPECT_EQ(Routines<T>::minmax(task, c.mask, c.method), c.status) << c.what;
    if (c.status != 0 || !c.mask) {
      EXPECT_EQ(lo[0], 7) << c.what;
      EXPECT_EQ(hi[1], -7) << c.what;
    } else {
      EXPECT_EQ(hi[0], 3) << c.what;
      EXPECT_EQ(hi[1], 6) << c.what;
      EXPECT_EQ(lo[0], 7) << c.what;
    }
    __qstSSDeleteTask(&task);
  }
}

// Extremes of random data (with NaNs) in both layouts, every count from 1 to
// 40 (so that every lane tail occurs), fed whole and in two halves.
TYPED_TEST(Minmax, ExtremesOfEveryLayoutIgnoringNaN) {
  using T = TypeParam;
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  Random r(3);
  for (int64_t n = 1; n <= 40; ++n)
    for (bool byObs : {false, true})
      for (bool halves : {false, true}) {
        const int64_t p = 3;
        std::vector<T> x(p * n);
        for (T &v : x) v = r.uniform() < 0.1 ? nan : (T)(r.uniform() * 200 - 100);
        auto at = [&](int64_t i, int64_t j) { return byObs ? x[j * p + i] : x[i * n + j]; };
        std::vector<T> lo(p, inf), hi(p, -inf), elo(p, inf), ehi(p, -inf);
        for (int64_t i = 0; i < p; ++i)
          for (int64_t j = 0; j < n; ++j) {
            if (at(i, j) < elo[i]) elo[i] = at(i, j);
            if (at(i, j) > ehi[i]) ehi[i] = at(i, j);
          }
        const int64_t layout = byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
        // The halves are separate data sets of their own layout.
        const int64_t n1 = halves ? n / 2 : n;
        for (int part = 0; part < (halves ? 2 : 1); ++part) {
          const int64_t first = part ? n1 : 0, count = part ? n - n1 : n1;
          if (count == 0) continue;
          std::vector<T> y(p * count);
          for (int64_t i = 0; i < p; ++i)
            for (int64_t j = 0; j < count; ++j)
              y[byObs ? j * p + i : i * count + j] = at(i, first + j);
          Task<T> task(p, count, layout, y.data());
          task.edit(QST_SS_PARAM_MINIMUM, lo.data());
          task.edit(QST_SS_PARAM_MAXIMUM, hi.data());
          ASSERT_EQ(Routines<T>::minmax(task, QST_SS_EST_MINIMUM | QST_SS_EST_MAXIMUM, 3), 0);
        }
        for (int64_t i = 0; i < p; ++i) {
          EXPECT_EQ(lo[i], elo[i]) << n << " " << byObs << " " << halves;
          EXPECT_EQ(hi[i], ehi[i]) << n << " " << byObs << " " << halves;
        }
      }
}

// The cases docs/stats.md gives: a NaN observation is passed over wherever
// it stands; a value equal to the running one does not replace it, so where
// the scan runs in order (by observation) the first of zeros of both signs
// stays.  By variable the lanes are merged at the end: of zeros of both
// signs in longer data either can come out, but a zero it is.
TYPED_TEST(Minmax, NaNsPassedOverAndZerosOfBothSigns) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
  const T mz = (T)-0.0;
  std::vector<T> zeros;  // -1, -0, 0, -1, -0, 0, ...
  for (int i = 0; i < 40; ++i) zeros.push_back(i % 3 == 0 ? (T)-1 : i % 3 == 1 ? mz : (T)0);
  struct Row {
    std::vector<T> x;
    T lo, hi;           // by observation, bit for bit
    bool signByVariable;  // by variable too
  } rows[] = {{{1, nan, 3, 2}, 1, 3, true},
              {{nan, 1, 3, 2}, 1, 3, true},
              {{mz, 0, mz}, mz, mz, true},
              {zeros, -1, mz, false}};
  for (const Row &r : rows)
    for (bool byObs : {false, true}) {
      const int64_t n = (int64_t)r.x.size();
      T lo = inf, hi = -inf;
      Task<T> task(1, n, byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE, r.x.data());
      task.edit(QST_SS_PARAM_MINIMUM, &lo);
      task.edit(QST_SS_PARAM_MAXIMUM, &hi);
      ASSERT_EQ(Routines<T>::minmax(task, QST_SS_EST_MINIMUM | QST_SS_EST_MAXIMUM, QST_SS_ALG_DIRECT), 0);
      EXPECT_EQ(lo, r.lo) << n << " values, by observation " << byObs;
      EXPECT_EQ(hi, r.hi) << n << " values, by observation " << byObs;
      if (byObs || r.signByVariable) {
        EXPECT_EQ(std::signbit(lo), std::signbit(r.lo)) << n << " values, by observation " << byObs;
        EXPECT_EQ(std::signbit(hi), std::signbit(r.hi)) << n << " values, by observation " << byObs;
      }
    }
}

TYPED_TEST(Minmax, OutputsAreRunningValues) {
  // Zeros in the outputs give min(0, data) and max(0, data); a NaN in an
  // output stays; a mask (1, 0, 1) leaves the middle variable alone, also
  // as a 64-bit entry whose low 32 bits are 0; 0x30000 reads by variable.
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  const int64_t p = 3, n = 4;
  const T data[12] = {1, 2, 3, 4, -1, -2, -3, -4, 5, -5, 6, -6};
  for (bool wide : {false, true}) {
    const int32_t mask32[3] = {1, 0, 1};
    const int64_t mask64[3] = {1, (int64_t)1 << 32, 1};
    Task<T> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, data, nullptr,
                 wide ? (const void *)mask64 : (const void *)mask32, wide);
    task.edit_int(QST_SS_PARAM_DATA_LAYOUT, 0x30000);
    T lo[3] = {0, 9, nan}, hi[3] = {0, 9, 0};
    task.edit(QST_SS_PARAM_MINIMUM, lo);
    task.edit(QST_SS_PARAM_MAXIMUM, hi);
    ASSERT_EQ(Routines<T>::minmax(task, QST_SS_EST_MINIMUM | QST_SS_EST_MAXIMUM, 1), 0);
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(hi[0], 4);
    EXPECT_EQ(lo[1], 9);
    EXPECT_EQ(hi[1], 9);
    EXPECT_TRUE(std::isnan(lo[2]));
    EXPECT_EQ(hi[2], 6);
  }
}

}  // namespace
}  // namespace cvn::test::stats
