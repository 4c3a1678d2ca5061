// What the spline benchmarks share: an uneven partition with values and
// interior conditions, and the construction of a task's splines in a loop.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "harness.h"

#if CVN_HAVE_GSL
#include <gsl/gsl_interp.h>
#include <gsl/gsl_spline.h>
#endif

namespace cvn::bench {

// An uneven partition of nx points on [0, 1], values of ny functions in
// [-2, 2] stored by rows (function after function) and by columns (one
// point-major matrix), and nx - 2 interior conditions.
struct SplineData {
  std::vector<double> x, y, cols, ic;
  SplineData(int64_t nx, int64_t ny) : x(nx), y(nx * ny), cols(nx * ny), ic(nx - 2) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-0.3, 0.3), v(-2, 2);
    for (int64_t i = 0; i < nx; ++i) x[i] = ((double)i + (i > 0 && i < nx - 1 ? u(rng) : 0)) / (double)(nx - 1);
    for (auto &e : y) e = v(rng);
    for (auto &e : ic) e = v(rng);
    for (int64_t j = 0; j < ny; ++j)
      for (int64_t i = 0; i < nx; ++i) cols[i * ny + j] = y[j * nx + i];
  }
};

// Times build(task), a construction returning its status, on `threads` of
// the host's threads (0: all of them), then deletes the task.
template <class Construction, typename T>
void construction_loop(benchmark::State &state, DFTask1D *task, const std::vector<T> &coeffs, int64_t items,
                       int64_t threads, Construction build) {
  cvn_core_set_max_threads(threads);
  for (auto _ : state) {
    if (build(task) != 0) {
      state.SkipWithError("construction failed");
      break;
    }
    benchmark::DoNotOptimize(coeffs.data());
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
  cvn_df_kernel_DeleteTask(&task);
  per_element(state, (size_t)items);
}

using SplineExport = DFStatus (*)(DFTask1D *, int64_t, int64_t, const CvnThreadServices *);

// Builds ny splines of `order` on nx points (state.range(0) and (1)),
// stored by rows or as one point-major matrix, with zero second derivatives
// at the ends, the interior conditions given to cubic ones, on `threads` of
// the host's threads (0: all); items are points times functions.
inline void construct(benchmark::State &state, SplineExport build, int64_t order, bool rows = true,
                      int64_t threads = 1) {
  const int64_t nx = state.range(0), ny = state.range(1);
  const SplineData d(nx, ny);
  const bool cubic = order == DF_ORDER_CUBIC;
  std::vector<double> coeffs((size_t)(order * (nx - 1) * ny));
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, nx, d.x.data(), DF_PARTITION_HINT_NONE, ny, rows ? d.y.data() : d.cols.data(),
                           rows ? DF_STORAGE_ROWS : DF_STORAGE_COLS, 0);
  cvn_df_kernel_dEditPPSpline1D(task, order, 0, DF_BC_ZERO_SECOND_DER, nullptr, cubic ? 1 : 0,
                                cubic ? d.ic.data() : nullptr, coeffs.data(), DF_STORAGE_ROWS);
  construction_loop(state, task, coeffs, nx * ny, threads,
                    [build](DFTask1D *t) { return build(t, 0, 0, cvn_core_thread_services()); });
}

#if CVN_HAVE_GSL
// GSL's spline of `type` through each of the ny functions on nx points
// (gsl_spline_init once per function); items are points times functions.
inline void gsl_construction(benchmark::State &state, const gsl_interp_type *type) {
  const int64_t nx = state.range(0), ny = state.range(1);
  const SplineData d(nx, ny);
  std::vector<gsl_spline *> splines(ny);
  for (auto &g : splines) g = gsl_spline_alloc(type, nx);
  for (auto _ : state) {
    for (int64_t j = 0; j < ny; ++j) gsl_spline_init(splines[j], d.x.data(), d.y.data() + j * nx, nx);
    benchmark::ClobberMemory();
  }
  for (auto *g : splines) gsl_spline_free(g);
  per_element(state, (size_t)(nx * ny));
}
#endif

}  // namespace cvn::bench
