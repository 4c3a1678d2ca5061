// The basic-estimate driver over a kernel table in which every entry that is
// still a placeholder is replaced by a plain reference kernel: the driver's
// roads for every method, data layout, weighting and matrix are checked
// against long-double computations now, and against the library's own
// kernels as they land.
#include "../stats/basic_oracle.h"
#include "reference_kernels.h"
#include "stats/basic.h"

#include <unistd.h>

#define DECLARE_PLACEHOLDER(suffix)                                  \
  extern "C" void cvn_missing___qstdSSBasicKernel_##suffix();        \
  extern "C" void cvn_missing___qstsSSBasicKernel_##suffix();
QST_SS_BASIC_KERNEL_LIST(DECLARE_PLACEHOLDER)
#undef DECLARE_PLACEHOLDER

namespace cvn::test::stats {
namespace {

#define D_PLACEHOLDER(suffix) reinterpret_cast<void *>(&cvn_missing___qstdSSBasicKernel_##suffix),
#define S_PLACEHOLDER(suffix) reinterpret_cast<void *>(&cvn_missing___qstsSSBasicKernel_##suffix),
void *const kPlaceholders[2][64] = {{QST_SS_BASIC_KERNEL_LIST(D_PLACEHOLDER)},
                                    {QST_SS_BASIC_KERNEL_LIST(S_PLACEHOLDER)}};

// The library's table with its placeholders replaced.
template <class T>
const QstSSBasicKernel<T> *test_table() {
  static const auto table = [] {
    constexpr auto reference = reference_table<T>(std::make_index_sequence<64>());
    const QstSSBasicKernel<T> *library =
        sizeof(T) == 8 ? reinterpret_cast<const QstSSBasicKernel<T> *>(__qstdSSBasicKernels)
                       : reinterpret_cast<const QstSSBasicKernel<T> *>(__qstsSSBasicKernels);
    std::array<QstSSBasicKernel<T>, 64> t{};
    for (int e = 0; e < 64; ++e)
      t[e] = reinterpret_cast<void *>(library[e]) == kPlaceholders[sizeof(T) == 8 ? 0 : 1][e]
                 ? reference[e]
                 : library[e];
    return t;
  }();
  return table.data();
}

template <class T>
BasicCall<T> with_test_table() {
  return [](QstSSTask *t, uint64_t mask, int64_t method, const CvnThreadServices *threads) {
    return cvn::stats::basic_request<T>(t, mask, method, threads, test_table<T>());
  };
}

const std::set<std::string> &own_placeholders() {
  char self[4096] = {};
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  static const std::set<std::string> names = placeholders_in(len > 0 ? self : "");
  return names;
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
  for (bool dbl : {true, false})
    for (const std::string &name : {inv_sqrt_kernel(dbl), std::string("_xelSetMode")})
      if (own_placeholders().count(name)) GTEST_SKIP() << name << " is not part of this build yet";
  EXPECT_EQ(matrices_in_every_layout<double>(with_test_table<double>(), GetParam(), true), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(with_test_table<float>(), GetParam(), true), 0);
}

TEST_P(DriverOracle, ManyVariables) {
  EXPECT_EQ(many_variables<double>(with_test_table<double>(), GetParam()), 0);
  EXPECT_EQ(many_variables<float>(with_test_table<float>(), GetParam()), 0);
}

TEST_P(DriverOracle, ZeroWeightBlocks) {
  if (!GetParam().weighted) GTEST_SKIP() << "weighted configurations only";
  EXPECT_EQ(zero_weight_blocks<double>(with_test_table<double>(), GetParam(), true), 0);
  EXPECT_EQ(zero_weight_blocks<float>(with_test_table<float>(), GetParam(), true), 0);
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

}  // namespace
}  // namespace cvn::test::stats
