// The basic estimates through the exported _qstdSSBasic/_qstsSSBasic,
// checked against long-double two-pass computations for every method, data
// layout and weighting.  A configuration whose kernels are not part of this
// build yet is skipped, naming the kernel.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

class BasicOracle : public testing::TestWithParam<OracleParam> {
 protected:
  // Skips the test when a kernel or service the configuration needs is
  // still a placeholder.
  bool unavailable(uint64_t mask) {
    const Case c = case_of(GetParam(), 1);
    for (bool dbl : {true, false}) {
      const std::string missing = missing_for(library_placeholders(), c, dbl, mask, 5);
      if (!missing.empty()) {
        reason_ = missing + " is not part of this build yet";
        return true;
      }
    }
    return false;
  }
  std::string reason_;
};

TEST_P(BasicOracle, EachEstimateAlone) {
  if (unavailable(QST_SS_EST_MEAN)) GTEST_SKIP() << reason_;
  EXPECT_EQ(estimates_one_by_one<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(estimates_one_by_one<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, AllEstimatesFedInPortions) {
  if (unavailable(QST_SS_EST_MEAN)) GTEST_SKIP() << reason_;
  EXPECT_EQ(estimates_in_portions<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(estimates_in_portions<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, CovarianceAndCrossProductInEveryLayout) {
  if (unavailable(QST_SS_EST_COVARIANCE)) GTEST_SKIP() << reason_;
  EXPECT_EQ(matrices_in_every_layout<double>(exported<double>(), GetParam(), false), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(exported<float>(), GetParam(), false), 0);
}

TEST_P(BasicOracle, CorrelationInEveryLayout) {
  if (unavailable(QST_SS_EST_CORRELATION)) GTEST_SKIP() << reason_;
  EXPECT_EQ(matrices_in_every_layout<double>(exported<double>(), GetParam(), true), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(exported<float>(), GetParam(), true), 0);
}

TEST_P(BasicOracle, ManyVariables) {
  if (unavailable(QST_SS_EST_COVARIANCE)) GTEST_SKIP() << reason_;
  EXPECT_EQ(many_variables<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(many_variables<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, ZeroWeightBlocks) {
  if (!GetParam().weighted) GTEST_SKIP() << "weighted configurations only";
  if (unavailable(QST_SS_EST_MEAN)) GTEST_SKIP() << reason_;
  const bool matrices = !unavailable(QST_SS_EST_COVARIANCE);
  EXPECT_EQ(zero_weight_blocks<double>(exported<double>(), GetParam(), matrices), 0);
  EXPECT_EQ(zero_weight_blocks<float>(exported<float>(), GetParam(), matrices), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, BasicOracle, testing::ValuesIn(oracle_params()),
                         oracle_param_name);

}  // namespace
}  // namespace cvn::test::stats
