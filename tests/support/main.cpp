// Test main: skips the whole executable (exit code 77) when it is linked with
// the AVX2 build and this processor cannot run it.  Programs linked with the
// check build of the kernel library start on the estimate model and NaN
// order of their environment (support/estimates.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cvn_core.h"
#include "support/estimates.h"

namespace {

// Each repetition of a --gtest_repeat run under CVN_TEST_NANS=sites orders
// the NaN operands by the next seed.
class NanOrders : public testing::EmptyTestEventListener {
  void OnTestIterationStart(const testing::UnitTest &, int iteration) override {
    cvn::test::NanOrder order = cvn::test::environment_nan_order();
    if (order.kind == cvn::test::NanOrder::sites) order.seed += (uint64_t)iteration;
    cvn::test::use_nan_order(order);
  }
};

}  // namespace

int main(int argc, char **argv) {
#ifdef CVN_TEST_BUILD
  if (std::strcmp(CVN_TEST_BUILD, "avx2") == 0 && !cvn_core_cpu_has_avx2_fma()) {
    std::printf("skipped: this processor cannot run the AVX2 build\n");
    return 77;
  }
#endif
  testing::InitGoogleTest(&argc, argv);
  cvn::test::use_estimates(cvn::test::environment_estimates());
  testing::UnitTest::GetInstance()->listeners().Append(new NanOrders);
  return RUN_ALL_TESTS();
}
