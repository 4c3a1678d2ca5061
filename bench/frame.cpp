// Per-call costs of the vector-math service that every kernel call or every
// internal user pays: the mode read at a kernel's entry, the slot the host
// looks up, and the save and restore of the mode around internal calls.
#include <benchmark/benchmark.h>

#include "cvn_xel.h"

namespace {

void BM_GetMode(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(_xelGetMode());
}
BENCHMARK(BM_GetMode);

void BM_GetTTableIndex(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(cvn_xel_kernel_GetTTableIndex());
}
BENCHMARK(BM_GetTTableIndex);

void BM_SaveAndRestoreMode(benchmark::State &state) {
  for (auto _ : state) {
    const uint32_t saved = _xelSetMode(XEL_DENORMAL_KEEP);
    benchmark::DoNotOptimize(_xelSetMode(saved));
  }
}
BENCHMARK(BM_SaveAndRestoreMode);

}  // namespace
