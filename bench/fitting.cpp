// Cell search: 10^7 random or sorted sites on partitions of 10, 1,000 and
// 10^6 points, by each method of the search export, beside std::upper_bound
// and GSL's bisection and accelerated look-up.  Items per second are sites.
// The library runs on one thread ("serial") unless the name says "threads".
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "harness.h"

#if CVN_HAVE_GSL
#include <gsl/gsl_interp.h>
#endif

namespace {

constexpr int64_t kSites = 10000000;

// A nearly even partition of nx points on [0, 1].
const std::vector<double> &partition(int64_t nx) {
  static std::vector<double> cache[3];
  std::vector<double> &x = cache[nx == 10 ? 0 : nx == 1000 ? 1 : 2];
  if (x.empty()) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    x.resize(nx);
    for (int64_t i = 0; i < nx; ++i) x[i] = ((double)i + (i > 0 && i < nx - 1 ? u(rng) : 0)) / (double)(nx - 1);
  }
  return x;
}

const std::vector<double> &sites(bool sorted) {
  static std::vector<double> cache[2];
  std::vector<double> &s = cache[sorted];
  if (s.empty()) {
    s = cvn::bench::uniform_inputs<double>(kSites, 0.0, 1.0, 9);
    if (sorted) std::sort(s.begin(), s.end());
  }
  return s;
}

enum class Method { Default, Uniform, QuasiUniform, Sorted, Likely };

void library_search(benchmark::State &state, Method method, bool sorted_sites, int64_t threads) {
  const int64_t nx = state.range(0);
  const auto &x = partition(nx);
  const auto &s = sites(sorted_sites);
  const double ends[2] = {x.front(), x.back()};
  const int64_t xHint = method == Method::Uniform        ? DF_PARTITION_HINT_UNIFORM
                        : method == Method::QuasiUniform ? DF_PARTITION_HINT_QUASI_UNIFORM
                                                         : DF_PARTITION_HINT_NONE;
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, nx, method == Method::Uniform ? ends : x.data(), xHint, 0, nullptr,
                           0, 0);
  const double likely[5] = {0, DF_DATAHINT_PEAK_CELL, 0, 0, (double)nx / 2};
  std::vector<int32_t> cells(kSites);
  cvn_core_set_max_threads(threads);
  for (auto _ : state) {
    cvn_df_kernel_dDFSearch1D(task, 0, kSites, s.data(),
                              method == Method::Sorted ? DF_SITE_HINT_SORTED : DF_SITE_HINT_NONE,
                              method == Method::Likely ? likely : nullptr, cells.data(), nullptr,
                              nullptr, cvn_core_thread_services());
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
  cvn_df_kernel_DeleteTask(&task);
  cvn::bench::per_element(state, kSites);
}

void upper_bound_search(benchmark::State &state, bool sorted_sites) {
  const auto &x = partition(state.range(0));
  const auto &s = sites(sorted_sites);
  std::vector<int32_t> cells(kSites);
  for (auto _ : state) {
    for (int64_t i = 0; i < kSites; ++i)
      cells[i] = (int32_t)(std::upper_bound(x.begin(), x.end(), s[i]) - x.begin());
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  cvn::bench::per_element(state, kSites);
}

#if CVN_HAVE_GSL
void gsl_search(benchmark::State &state, bool sorted_sites, bool accelerated) {
  const auto &x = partition(state.range(0));
  const size_t nx = x.size();
  const auto &s = sites(sorted_sites);
  std::vector<int32_t> cells(kSites);
  gsl_interp_accel *acc = gsl_interp_accel_alloc();
  for (auto _ : state) {
    if (accelerated) {
      for (int64_t i = 0; i < kSites; ++i) cells[i] = (int32_t)gsl_interp_accel_find(acc, x.data(), nx, s[i]);
    } else {
      for (int64_t i = 0; i < kSites; ++i) cells[i] = (int32_t)gsl_interp_bsearch(x.data(), s[i], 0, nx - 1);
    }
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  gsl_interp_accel_free(acc);
  cvn::bench::per_element(state, kSites);
}
#endif

void register_all() {
  const struct {
    const char *name;
    Method method;
  } methods[] = {{"default", Method::Default},
                 {"uniform", Method::Uniform},
                 {"quasi_uniform", Method::QuasiUniform},
                 {"sorted", Method::Sorted},
                 {"likely_cell", Method::Likely}};
  for (bool sorted : {false, true}) {
    const std::string order = sorted ? "sorted_sites" : "random_sites";
    // The likely-cell search walks from one cell to every site: on 10^6
    // points that is a quarter of the partition per site, so it stops at
    // 1,000 points.
    auto add = [&](const std::string &name, auto fn, bool largest = true) {
      auto *b = benchmark::RegisterBenchmark(("fitting/search/" + order + "/" + name).c_str(), fn);
      b->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
      if (largest) b->Arg(1000000);
    };
    for (const auto &m : methods) {
      if (m.method == Method::Sorted && !sorted) continue;
      add(std::string("cvn_") + m.name + "/serial",
          [=](benchmark::State &st) { library_search(st, m.method, sorted, 1); },
          m.method != Method::Likely);
    }
    add("cvn_default/threads", [=](benchmark::State &st) { library_search(st, Method::Default, sorted, 0); });
    add("std_upper_bound", [=](benchmark::State &st) { upper_bound_search(st, sorted); });
#if CVN_HAVE_GSL
    add("gsl_interp_bsearch", [=](benchmark::State &st) { gsl_search(st, sorted, false); });
    add("gsl_interp_accel_find", [=](benchmark::State &st) { gsl_search(st, sorted, true); });
#endif
  }
}

const bool registered = (register_all(), true);

}  // namespace
