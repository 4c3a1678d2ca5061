// The start every fuzz target shares: the build check and the command line
// "[seconds [seed]]".
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cvn_core.h"

struct FuzzRun {
  double seconds;
  uint64_t seed;
};

// False, after saying why, when this processor cannot run the build under
// test (the target then exits with 77, CTest's skip).
inline bool build_can_run() {
  if (std::strcmp(CVN_FUZZ_BUILD, "avx2") == 0 && !cvn_core_cpu_has_avx2_fma()) {
    std::printf("skipped: this processor cannot run the AVX2 build\n");
    return false;
  }
  return true;
}

inline FuzzRun fuzz_run(int argc, char **argv, uint64_t default_seed) {
  return {argc > 1 ? std::atof(argv[1]) : 20, argc > 2 ? std::strtoull(argv[2], nullptr, 0) : default_seed};
}
