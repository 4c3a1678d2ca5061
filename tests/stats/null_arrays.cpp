// The service routines that take an array directly (no task): a null array
// that the call would read is refused with the routine's status, before
// anything is allocated; a size that needs no array is answered as before.
#include <gtest/gtest.h>

#include <cmath>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "stats_test.h"

namespace cvn::test::stats {
namespace {

template <class T>
void null_arrays() {
  using S = Routines<T>;
  // The size covers each path of a routine: the order-1 rank test and the
  // eigenvalue one, the closed-form inverses and the factorisation, the
  // insertion sort and the partitioning one.
  const struct {
    const char *name;
    int32_t (*call)(int64_t size);
    int64_t size;
    int32_t status;
  } cases[] = {
      {"TestCovRank", [](int64_t p) { return S::testRank(p, nullptr); }, 1, QST_SS_ERR_NULL_COVARIANCE},
      {"TestCovRank", [](int64_t p) { return S::testRank(p, nullptr); }, 5, QST_SS_ERR_NULL_COVARIANCE},
      {"TestCovRank", [](int64_t p) { return S::testRank(p, nullptr); }, 0, QST_SS_ERR_DIMENSION},
      {"InvCov", [](int64_t p) { return S::invert(p, nullptr); }, 1, QST_SS_ERR_NULL_COVARIANCE},
      {"InvCov", [](int64_t p) { return S::invert(p, nullptr); }, 2, QST_SS_ERR_NULL_COVARIANCE},
      {"InvCov", [](int64_t p) { return S::invert(p, nullptr); }, 3, QST_SS_ERR_NULL_COVARIANCE},
      {"InvCov", [](int64_t p) { return S::invert(p, nullptr); }, 6, QST_SS_ERR_NULL_COVARIANCE},
      {"InvCov", [](int64_t p) { return S::invert(p, nullptr); }, -1, QST_SS_ERR_DIMENSION},
      {"QSort", [](int64_t n) { return S::qsort(n, nullptr); }, 1, QST_SS_ERR_NULL_DATA},
      {"QSort", [](int64_t n) { return S::qsort(n, nullptr); }, 40, QST_SS_ERR_NULL_DATA},
      {"QSort", [](int64_t n) { return S::qsort(n, nullptr); }, 0, 0},
      {"QSortStep", [](int64_t n) { return S::qsortStep(n, nullptr, 3); }, 2, QST_SS_ERR_NULL_DATA},
      {"QSortStep", [](int64_t n) { return S::qsortStep(n, nullptr, 3); }, 40, QST_SS_ERR_NULL_DATA},
      {"QSortStep", [](int64_t n) { return S::qsortStep(n, nullptr, 3); }, 0, 0},
      {"QSortSelect", [](int64_t n) { return std::isnan(S::select(n, nullptr, n / 2)) ? 0 : 1; }, 1, 0},
      {"QSortSelect", [](int64_t n) { return std::isnan(S::select(n, nullptr, n / 2)) ? 0 : 1; }, 40, 0},
  };
  const int64_t live = cvn_core_test_live_allocations();
  for (const auto &c : cases) EXPECT_EQ(c.call(c.size), c.status) << c.name << " of size " << c.size;
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

TEST(ServiceRoutines, NullArraysAreRefused) {
  null_arrays<double>();
  null_arrays<float>();
}

}  // namespace
}  // namespace cvn::test::stats
