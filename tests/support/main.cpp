// Test main: skips the whole executable (exit code 77) when it is linked with
// the AVX2 build and this processor cannot run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "cvn_core.h"

int main(int argc, char **argv) {
#ifdef CVN_TEST_BUILD
  if (std::strcmp(CVN_TEST_BUILD, "avx2") == 0 && !cvn_core_cpu_has_avx2_fma()) {
    std::printf("skipped: this processor cannot run the AVX2 build\n");
    return 77;
  }
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
