// The basic estimates through the exported _qstdSSBasic/_qstsSSBasic,
// checked against long-double two-pass computations for every method, data
// layout and weighting.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

class BasicOracle : public testing::TestWithParam<OracleParam> {};

TEST_P(BasicOracle, EachEstimateAlone) {
  EXPECT_EQ(estimates_one_by_one<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(estimates_one_by_one<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, AllEstimatesFedInPortions) {
  EXPECT_EQ(estimates_in_portions<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(estimates_in_portions<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, CovarianceAndCrossProductInEveryLayout) {
  EXPECT_EQ(matrices_in_every_layout<double>(exported<double>(), GetParam(), false), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(exported<float>(), GetParam(), false), 0);
}

TEST_P(BasicOracle, CorrelationInEveryLayout) {
  EXPECT_EQ(matrices_in_every_layout<double>(exported<double>(), GetParam(), true), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(exported<float>(), GetParam(), true), 0);
}

TEST_P(BasicOracle, ManyVariables) {
  EXPECT_EQ(many_variables<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(many_variables<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, FewVariables) {
  EXPECT_EQ(few_variables<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(few_variables<float>(exported<float>(), GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, BasicOracle, testing::ValuesIn(oracle_params()),
                         oracle_param_name);

// The kernels with cross-products are the one-pass method's.
TEST(BasicOracleOnePass, MoreVariablesThanTheKernelsKeepInDouble) {
  for (const OracleParam &q : oracle_params())
    if (q.method == QST_SS_ALG_ONE_PASS) {
      EXPECT_EQ(very_many_variables<double>(exported<double>(), q), 0) << to_string(q);
      EXPECT_EQ(very_many_variables<float>(exported<float>(), q), 0) << to_string(q);
    }
}

// Weighted configurations only.
class ZeroWeights : public testing::TestWithParam<OracleParam> {};

TEST_P(ZeroWeights, BlocksOfZeroWeightAddNothing) {
  EXPECT_EQ(zero_weight_blocks<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(zero_weight_blocks<float>(exported<float>(), GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, ZeroWeights, testing::ValuesIn(oracle_params(true)),
                         oracle_param_name);

}  // namespace
}  // namespace cvn::test::stats
