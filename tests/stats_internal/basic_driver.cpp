// The basic-estimate driver over a table of plain long-double reference
// kernels that follow the kernel contract: the driver's roads for every
// method, data layout, weighting and matrix are checked against long-double
// computations on their own, whatever the library's kernels do (those are
// checked through the exports in tests/stats).
#include "../stats/basic_oracle.h"
#include "reference_kernels.h"
#include "stats/basic/basic.h"


namespace cvn::test::stats {
namespace {

template <class T>
const QstSSBasicKernel<T> *test_table() {
  static constexpr auto table = reference_table<T>(std::make_index_sequence<64>());
  return table.data();
}

template <class T>
BasicCall<T> with_test_table() {
  return [](QstSSTask *t, uint64_t mask, int64_t method, const CvnThreadServices *threads) {
    return cvn::stats::basic_request<T>(t, mask, method, threads, test_table<T>());
  };
}

class DriverOracle : public testing::TestWithParam<OracleParam> {};

TEST_P(DriverOracle, EachEstimateAlone) {
  EXPECT_EQ(estimates_one_by_one<double>(with_test_table<double>(), GetParam()), 0);
  EXPECT_EQ(estimates_one_by_one<float>(with_test_table<float>(), GetParam()), 0);
}

TEST_P(DriverOracle, AllEstimatesFedInPortions) {
  EXPECT_EQ(estimates_in_portions<double>(with_test_table<double>(), GetParam()), 0);
  EXPECT_EQ(estimates_in_portions<float>(with_test_table<float>(), GetParam()), 0);
}

TEST_P(DriverOracle, CovarianceAndCrossProductInEveryLayout) {
  EXPECT_EQ(matrices_in_every_layout<double>(with_test_table<double>(), GetParam(), false), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(with_test_table<float>(), GetParam(), false), 0);
}

TEST_P(DriverOracle, CorrelationInEveryLayout) {
  EXPECT_EQ(matrices_in_every_layout<double>(with_test_table<double>(), GetParam(), true), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(with_test_table<float>(), GetParam(), true), 0);
}

TEST_P(DriverOracle, ManyVariables) {
  EXPECT_EQ(many_variables<double>(with_test_table<double>(), GetParam()), 0);
  EXPECT_EQ(many_variables<float>(with_test_table<float>(), GetParam()), 0);
}

TEST_P(DriverOracle, AllocationFailuresLeaveEverythingAsItWas) {
  // Matrices on eight threads (per-thread matrices, scratch of the weighted
  // products), continuing, in a masked packed layout, and a first call that
  // keeps state.
  const DataSet &d = oracle_data(GetParam().weighted);
  for (bool first : {false, true}) {
    Case c = case_of(GetParam(), 8);
    c.masked = !first;
    c.totals = true;
    c.layouts = {QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS, QST_SS_MATRIX_FULL};
    const uint64_t mask = QST_SS_EST_COVARIANCE | QST_SS_EST_KURTOSIS | QST_SS_EST_SUM;
    const std::vector<int64_t> portions = first ? std::vector<int64_t>{d.n} : oracle_portions();
    int failures = 0;
    EXPECT_EQ(allocation_failures<double>(with_test_table<double>(), c, mask, d, portions,
                                          tolerance_for<double>(c.method), failures),
              0);
    EXPECT_GE(failures, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, DriverOracle, testing::ValuesIn(oracle_params()),
                         oracle_param_name);

// Weighted configurations only.
class DriverZeroWeights : public testing::TestWithParam<OracleParam> {};

TEST_P(DriverZeroWeights, BlocksOfZeroWeightAddNothing) {
  EXPECT_EQ(zero_weight_blocks<double>(with_test_table<double>(), GetParam()), 0);
  EXPECT_EQ(zero_weight_blocks<float>(with_test_table<float>(), GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, DriverZeroWeights, testing::ValuesIn(oracle_params(true)),
                         oracle_param_name);

}  // namespace
}  // namespace cvn::test::stats
