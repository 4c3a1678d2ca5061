// A Basic call whose allocation fails leaves the task, the caller's arrays
// and the weight totals as they were and keeps no memory, so that the next
// continuing call is still right.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

// Forty variables: a call's buffers too large for its own frame, so that
// they come from the allocator.
const DataSet &wide_data() {
  static const DataSet d = make_data(40, 20011, 7, 3.0, true, 3);
  return d;
}

template <class T>
void one_pass_failures() {
  const DataSet &d = wide_data();
  // Eight threads and a mask (buffers for every slot), then a kurtosis alone
  // continuing (a slot kept in the task), then the first call of a task
  // that keeps.
  struct {
    bool masked;
    uint64_t mask;
    std::vector<int64_t> portions;
    bool totals;
  } cases[] = {
      {true, kAllBasic & ~kMatrixEstimates, oracle_portions(), false},
      {false, QST_SS_EST_KURTOSIS, {10000, 10011}, false},
      {false, QST_SS_EST_KURTOSIS, {d.n}, true},
  };
  for (const auto &k : cases) {
    Case c;
    c.weighted = true;
    c.threads = 8;
    c.masked = k.masked;
    c.totals = k.totals;
    int failures = 0;
    EXPECT_EQ(allocation_failures<T>(exported<T>(), c, k.mask, d, k.portions,
                                     tolerance_for<T>(c.method), failures),
              0);
    EXPECT_GE(failures, 1);
  }
}

TEST(AllocationFailure, OnePassLeavesEverythingAsItWas) {
  one_pass_failures<double>();
  one_pass_failures<float>();
}

// The power-sum methods with matrices on eight threads (per-thread
// matrices, chunk buffers, scratch rows), continuing, masked, in packed
// layouts.
template <class T>
void power_sum_failures() {
  for (int64_t method : {QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT_GIVEN_MEAN})
    for (bool byObs : {false, true})
      for (bool weighted : {false, true}) {
        const DataSet &d = oracle_data(weighted);
        Case c = case_of({method, byObs, weighted}, 8);
        c.masked = true;
        c.totals = true;
        c.layouts = {QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS, QST_SS_MATRIX_FULL};
        const uint64_t mask = QST_SS_EST_COVARIANCE | QST_SS_EST_CROSS_PRODUCT | QST_SS_EST_KURTOSIS | QST_SS_EST_SUM;
        int failures = 0;
        EXPECT_EQ(allocation_failures<T>(exported<T>(), c, mask, d, oracle_portions(),
                                         tolerance_for<T>(method), failures),
                  0);
        EXPECT_GE(failures, 1);
      }
}

TEST(AllocationFailure, PowerSumMethodsLeaveEverythingAsItWas) {
  power_sum_failures<double>();
  power_sum_failures<float>();
}

TEST(AllocationFailure, FromSumsLeavesEverythingAsItWas) {
  // A packed cross-product matrix is unpacked into a buffer.
  const int32_t p = 2, lower = QST_SS_MATRIX_LOWER_ROWS, full = QST_SS_MATRIX_FULL;
  double cp[3] = {4, 1, 9}, cov[4] = {-1, -1, -1, -1}, totals[2] = {5, 5};
  QstSSTask *task = nullptr;
  ASSERT_EQ(__qstdSSNewTask(&task, &p, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  __qstdSSEditCP(task, nullptr, nullptr, cp, &lower);
  __qstdSSEditCovCor(task, nullptr, cov, &full, nullptr, nullptr);
  __qstdSSEditTask(task, QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
  const int64_t live = cvn_core_test_live_allocations();
  const int failures = cvn::test::for_each_allocation_failure([&](int) {
    const int32_t status = _qstdSSBasic(task, QST_SS_EST_COVARIANCE, QST_SS_ALG_FROM_SUMS, nullptr);
    if (status == 0) return true;
    EXPECT_EQ(status, QST_SS_ERR_NO_MEMORY);
    EXPECT_EQ(cov[0], -1);
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
    return false;
  });
  EXPECT_EQ(failures, 1);
  // W - W2/W = 4.
  EXPECT_EQ(cov[0], 1);
  EXPECT_EQ(cov[1], 0.25);
  EXPECT_EQ(cov[2], 0.25);
  EXPECT_EQ(cov[3], 2.25);
  __qstSSDeleteTask(&task);
}

}  // namespace
}  // namespace cvn::test::stats
