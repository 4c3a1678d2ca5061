// Cell search: 10^7 random or sorted sites on partitions of 10, 1,000 and
// 10^6 points, by each method of the search export, beside std::upper_bound
// and GSL's bisection and accelerated look-up.  Items per second are sites.
// The library runs on one thread ("serial") unless the name says "threads".
// Spline construction and interpolation: below.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "fitting_construction.h"
#include "harness.h"

#if CVN_HAVE_GSL
#include <gsl/gsl_interp.h>
#include <gsl/gsl_spline.h>
#endif

namespace {

constexpr int64_t kSites = 10000000;

// A nearly even partition of nx points on [0, 1].
const std::vector<double> &partition(int64_t nx) {
  static std::map<int64_t, std::vector<double>> cache;
  std::vector<double> &x = cache[nx];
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

// ---------------------------------------------------------------------------
// Splines: construction and interpolation
// ---------------------------------------------------------------------------
//
// Construction of the default cubic spline (second derivatives given) and
// of the linear spline on 10^3, 10^5 and 10^6 points for 1 and 16 functions
// (items: points times functions), beside GSL's natural cubic spline
// (gsl_spline_init, once per function) and SciPy's CubicSpline.  Evaluation
// of a cubic spline on 1,000 points at 10^6 random or sorted sites, the
// values alone or with two derivatives (items: sites), beside GSL
// (gsl_spline_eval and its derivatives with an accelerator), SciPy's
// CubicSpline and PPoly, and, for the linear spline, numpy.interp.  The
// library runs on one thread.  SciPy's and NumPy's times come from
// bench/fitting_scipy.py, run once by /usr/bin/python3.

namespace {

constexpr int64_t kEvalSites = 1000000;
constexpr int64_t kEvalPoints = 1000;

using cvn::bench::construction_loop;
using cvn::bench::SplineData;

void scipy(benchmark::State &state, const std::string &name, int64_t items) {
  static const auto times = cvn::bench::python_times(
      "fitting_scipy.py", std::to_string(kEvalSites) + " " + std::to_string(kEvalPoints) + " 3");
  cvn::bench::peer_time(state, times, name, items, "SciPy");
}

enum class Build { DefaultCubic, Linear };

void construct(benchmark::State &state, Build kind) {
  if (kind == Build::Linear)
    cvn::bench::construct(state, cvn_df_kernel_dDFLinearSpline1D, DF_ORDER_LINEAR);
  else
    cvn::bench::construct(state, cvn_df_kernel_dDFDefaultCubicSpline1D, DF_ORDER_CUBIC);
}

const std::vector<double> &eval_sites(bool sorted) {
  static std::vector<double> cache[2];
  std::vector<double> &s = cache[sorted];
  if (s.empty()) {
    s = cvn::bench::uniform_inputs<double>(kEvalSites, 0.0, 1.0, 13);
    if (sorted) std::sort(s.begin(), s.end());
  }
  return s;
}

void interpolate(benchmark::State &state, Build kind, bool sorted, bool derivatives) {
  const SplineData d(kEvalPoints, 1);
  const auto &s = eval_sites(sorted);
  const int64_t nx = kEvalPoints;
  std::vector<double> coeffs((size_t)((kind == Build::Linear ? 2 : 4) * (nx - 1)));
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, nx, d.x.data(), DF_PARTITION_HINT_NONE, 1, d.y.data(), DF_STORAGE_ROWS, 0);
  cvn_df_kernel_dEditPPSpline1D(task, kind == Build::Linear ? DF_ORDER_LINEAR : DF_ORDER_CUBIC, DF_TYPE_DEFAULT,
                                DF_BC_ZERO_SECOND_DER, nullptr,
                                kind == Build::Linear ? DF_IC_NONE : DF_IC_SECOND_DER,
                                kind == Build::Linear ? nullptr : d.ic.data(), coeffs.data(), DF_STORAGE_ROWS);
  kind == Build::Linear ? cvn_df_kernel_dDFLinearSpline1D(task, 0, 0, cvn_core_thread_services())
                        : cvn_df_kernel_dDFDefaultCubicSpline1D(task, 0, 0, cvn_core_thread_services());
  const int32_t orders[3] = {1, 1, 1};
  const int64_t nder = derivatives ? 3 : 1;
  std::vector<double> r((size_t)(kEvalSites * nder));
  cvn_core_set_max_threads(1);
  for (auto _ : state) {
    const DFStatus st = cvn_df_kernel_dDFInterpolate1D(
        task, DF_CALC_VALUES, 0, kEvalSites, s.data(), sorted ? DF_SITE_HINT_SORTED : DF_SITE_HINT_NONE, nder, orders,
        nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, cvn_core_thread_services());
    if (st != 0) {
      state.SkipWithError("interpolation failed");
      break;
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
  cvn_df_kernel_DeleteTask(&task);
  cvn::bench::per_element(state, kEvalSites);
}

#if CVN_HAVE_GSL
void gsl_construct(benchmark::State &state) { cvn::bench::gsl_construction(state, gsl_interp_cspline); }

void gsl_interpolate(benchmark::State &state, bool linear, bool sorted, bool derivatives) {
  const SplineData d(kEvalPoints, 1);
  const auto &s = eval_sites(sorted);
  gsl_spline *g = gsl_spline_alloc(linear ? gsl_interp_linear : gsl_interp_cspline, kEvalPoints);
  gsl_spline_init(g, d.x.data(), d.y.data(), kEvalPoints);
  gsl_interp_accel *acc = gsl_interp_accel_alloc();
  std::vector<double> r((size_t)(kEvalSites * (derivatives ? 3 : 1)));
  for (auto _ : state) {
    if (derivatives) {
      for (int64_t i = 0; i < kEvalSites; ++i) {
        r[3 * i] = gsl_spline_eval(g, s[i], acc);
        r[3 * i + 1] = gsl_spline_eval_deriv(g, s[i], acc);
        r[3 * i + 2] = gsl_spline_eval_deriv2(g, s[i], acc);
      }
    } else {
      for (int64_t i = 0; i < kEvalSites; ++i) r[i] = gsl_spline_eval(g, s[i], acc);
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  gsl_interp_accel_free(acc);
  gsl_spline_free(g);
  cvn::bench::per_element(state, kEvalSites);
}
#endif

// The linear spline on every layout and partition kind in both precisions
// (fitting/construct_linear/<precision>/<layout>/<partition>/nx/ny; double
// by rows on a general partition is fitting/construct/cvn_linear/serial).
template <typename T>
void linear_layouts(benchmark::State &state, bool rows, bool uniform) {
  const int64_t nx = state.range(0), ny = state.range(1);
  const SplineData d(nx, ny);
  const std::vector<T> x(d.x.begin(), d.x.end());
  const std::vector<T> y = rows ? std::vector<T>(d.y.begin(), d.y.end()) : std::vector<T>(d.cols.begin(), d.cols.end());
  const T ends[2] = {0, 1};
  std::vector<T> coeffs((size_t)(2 * (nx - 1) * ny));
  const int64_t xHint = uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE;
  const int64_t yHint = rows ? DF_STORAGE_ROWS : DF_STORAGE_COLS;
  DFTask1D *task = nullptr;
  if constexpr (sizeof(T) == 4) {
    cvn_df_kernel_sNewTask1D(&task, nx, uniform ? ends : x.data(), xHint, ny, y.data(), yHint, 0);
    cvn_df_kernel_sEditPPSpline1D(task, DF_ORDER_LINEAR, 0, 0, nullptr, 0, nullptr, coeffs.data(), DF_STORAGE_ROWS);
    construction_loop(state, task, coeffs, nx * ny, 1, [](DFTask1D *t) {
      return cvn_df_kernel_sDFLinearSpline1D(t, 0, 0, cvn_core_thread_services());
    });
  } else {
    cvn_df_kernel_dNewTask1D(&task, nx, uniform ? ends : x.data(), xHint, ny, y.data(), yHint, 0);
    cvn_df_kernel_dEditPPSpline1D(task, DF_ORDER_LINEAR, 0, 0, nullptr, 0, nullptr, coeffs.data(), DF_STORAGE_ROWS);
    construction_loop(state, task, coeffs, nx * ny, 1, [](DFTask1D *t) {
      return cvn_df_kernel_dDFLinearSpline1D(t, 0, 0, cvn_core_thread_services());
    });
  }
}

void register_splines() {
  auto sizes = [](benchmark::internal::Benchmark *b) {
    for (int64_t nx : {1000, 100000, 1000000})
      for (int64_t ny : {1, 16})
        if (nx < 1000000 || ny == 1) b->Args({nx, ny});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  sizes(benchmark::RegisterBenchmark("fitting/construct/cvn_default_cubic/serial",
                                     [](benchmark::State &st) { construct(st, Build::DefaultCubic); }));
  sizes(benchmark::RegisterBenchmark("fitting/construct/cvn_linear/serial",
                                     [](benchmark::State &st) { construct(st, Build::Linear); }));
  for (bool single : {false, true})
    for (bool rows : {true, false})
      for (bool uniform : {false, true}) {
        if (!single && rows && !uniform) continue;
        const std::string name = std::string("fitting/construct_linear/") + (single ? "float/" : "double/") +
                                 (rows ? "rows/" : "cols/") + (uniform ? "uniform" : "general");
        sizes(benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &st) {
          single ? linear_layouts<float>(st, rows, uniform) : linear_layouts<double>(st, rows, uniform);
        }));
      }
#if CVN_HAVE_GSL
  sizes(benchmark::RegisterBenchmark("fitting/construct/gsl_spline_init_cspline", gsl_construct));
#endif
  for (int64_t nx : {1000, 100000, 1000000})
    for (int64_t ny : {1, 16}) {
      if (nx == 1000000 && ny == 16) continue;
      const std::string size = std::to_string(nx) + "/" + std::to_string(ny);
      benchmark::RegisterBenchmark(("fitting/construct/scipy_cubicspline/" + size).c_str(),
                                   [=](benchmark::State &st) { scipy(st, "construct/" + size, nx * ny); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }

  for (bool sorted : {false, true})
    for (bool derivatives : {false, true}) {
      const std::string order = sorted ? "sorted" : "random";
      const std::string what = derivatives ? "values_d1_d2" : "values";
      const std::string base = "fitting/interpolate/" + order + "/" + what + "/";
      auto add = [&](const std::string &name, auto fn) {
        benchmark::RegisterBenchmark((base + name).c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
      };
      add("cvn_cubic/serial", [=](benchmark::State &st) { interpolate(st, Build::DefaultCubic, sorted, derivatives); });
#if CVN_HAVE_GSL
      add("gsl_spline_eval_cspline", [=](benchmark::State &st) { gsl_interpolate(st, false, sorted, derivatives); });
#endif
      auto manual = [&](const std::string &name, const std::string &key) {
        benchmark::RegisterBenchmark((base + name).c_str(), [=](benchmark::State &st) { scipy(st, key, kEvalSites); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      };
      manual("scipy_cubicspline", "cubicspline/" + order + "/" + what);
      if (derivatives) continue;
      manual("scipy_ppoly", "ppoly/" + order + "/values");
      add("cvn_linear/serial", [=](benchmark::State &st) { interpolate(st, Build::Linear, sorted, false); });
#if CVN_HAVE_GSL
      add("gsl_spline_eval_linear", [=](benchmark::State &st) { gsl_interpolate(st, true, sorted, false); });
#endif
      manual("numpy_interp", "numpy_interp/" + order + "/values");
    }
}

const bool splines_registered = (register_splines(), true);

// ---------------------------------------------------------------------------
// Natural cubic and quadratic construction
// ---------------------------------------------------------------------------
//
// Natural cubic splines (every boundary condition on one function, the zero
// second derivatives on 1, 16 and 256 functions) on 10^3, 10^5 and 10^6
// points, on one thread ("serial") and on all of the host's ("threads"),
// beside SciPy's CubicSpline under the same condition and GSL's natural
// spline; the quadratic spline with knots at the midpoints and first
// derivatives at the ends beside SciPy's make_interp_spline of degree 2 on
// the same knots, and with knots listed on a uniform partition of 16, 10^3
// and 10^5 points.  Items: points times functions.  The 256 functions of
// 10^6 points (10 GB of values and coefficients) are left out.

const char *const kNaturalCodes[7] = {"third_der_cont", "zero_second_der", "first_first", "first_second",
                                      "second_first", "second_second", "periodic"};
const int64_t kNaturalBcTypes[7] = {1, 2, 12, 36, 24, 48, 64};

void natural(benchmark::State &state, int code, bool threads) {
  const int64_t nx = state.range(0), ny = state.range(1);
  SplineData d(nx, ny);
  if (code == 6)
    for (int64_t j = 0; j < ny; ++j) d.y[j * nx + nx - 1] = d.y[j * nx];
  std::vector<double> coeffs((size_t)(4 * (nx - 1) * ny));
  const double bc[2] = {0.5, -0.5};
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, nx, d.x.data(), DF_PARTITION_HINT_NONE, ny, d.y.data(), DF_STORAGE_ROWS, 0);
  cvn_df_kernel_dEditPPSpline1D(task, DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, kNaturalBcTypes[code], bc, DF_IC_NONE,
                                nullptr, coeffs.data(), DF_STORAGE_ROWS);
  construction_loop(state, task, coeffs, nx * ny, threads ? 0 : 1, [](DFTask1D *t) {
    return cvn_df_kernel_dDFNaturalCubicSpline1D(t, 0, 0, cvn_core_thread_services());
  });
}

void quadratic(benchmark::State &state) {
  const int64_t nx = state.range(0), ny = state.range(1);
  const SplineData d(nx, ny);
  std::vector<double> coeffs((size_t)(3 * nx * ny));
  const double bc[2] = {0.5, -0.5};
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, nx, d.x.data(), DF_PARTITION_HINT_NONE, ny, d.y.data(), DF_STORAGE_ROWS, 0);
  cvn_df_kernel_dEditPPSpline1D(task, DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS,
                                DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER, bc, DF_IC_NONE, nullptr,
                                coeffs.data(), DF_STORAGE_ROWS);
  cvn_df_kernel_iEditVal(task, DF_PARAM_IC_TYPE, DF_IC_QUAD_KNOTS);
  construction_loop(state, task, coeffs, nx * ny, 1, [](DFTask1D *t) {
    return cvn_df_kernel_dDFQuadraticSpline1D(t, 0, 0, cvn_core_thread_services());
  });
}

// Knots listed as a program writes them for a uniform partition of [0, 1]:
// x[0], the midpoints of its own points, x[1].
void quadratic_listed_uniform(benchmark::State &state) {
  const int64_t nx = state.range(0), ny = state.range(1);
  const SplineData d(nx, ny);
  const double ends[2] = {0, 1}, step = 1.0 / (double)(nx - 1);
  std::vector<double> knots((size_t)(nx + 1));
  knots[0] = 0, knots[nx] = 1;
  for (int64_t i = 1; i < nx; ++i) knots[i] = ((double)(i - 1) * step + (double)i * step) / 2;
  std::vector<double> coeffs((size_t)(3 * nx * ny));
  const double bc[2] = {0.5, -0.5};
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, nx, ends, DF_PARTITION_HINT_UNIFORM, ny, d.y.data(), DF_STORAGE_ROWS, 0);
  cvn_df_kernel_dEditPPSpline1D(task, DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS,
                                DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER, bc, DF_IC_QUAD_KNOTS, knots.data(),
                                coeffs.data(), DF_STORAGE_ROWS);
  construction_loop(state, task, coeffs, nx * ny, 1, [](DFTask1D *t) {
    return cvn_df_kernel_dDFQuadraticSpline1D(t, 0, 0, cvn_core_thread_services());
  });
}

// Knots at the points, in float: a uniform partition of [0, 1] given by its
// ends, the value at the first cell's midpoint given.
void quadratic_point_knots_float(benchmark::State &state) {
  const int64_t nx = state.range(0), ny = state.range(1);
  const SplineData d(nx, ny);
  const std::vector<float> y(d.y.begin(), d.y.end());
  const float ends[2] = {0, 1}, bc[1] = {0.5f};
  std::vector<float> coeffs((size_t)(3 * (nx - 1) * ny));
  DFTask1D *task = nullptr;
  cvn_df_kernel_sNewTask1D(&task, nx, ends, DF_PARTITION_HINT_UNIFORM, ny, y.data(), DF_STORAGE_ROWS, 0);
  cvn_df_kernel_sEditPPSpline1D(task, DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_POINT_KNOTS, DF_BC_QUADRATIC_START, bc,
                                DF_IC_NONE, nullptr, coeffs.data(), DF_STORAGE_ROWS);
  construction_loop(state, task, coeffs, nx * ny, 1, [](DFTask1D *t) {
    return cvn_df_kernel_sDFQuadraticSpline1D(t, 0, 0, cvn_core_thread_services());
  });
}

void register_natural() {
  const auto sizes = [](benchmark::internal::Benchmark *b, const std::vector<int64_t> &functions) {
    for (int64_t nx : {1000, 100000, 1000000})
      for (int64_t ny : functions)
        if (nx < 1000000 || ny < 256) b->Args({nx, ny});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  const auto manual = [](const std::string &name, const std::string &key, int64_t nx, int64_t ny) {
    benchmark::RegisterBenchmark((name + "/" + std::to_string(nx) + "/" + std::to_string(ny)).c_str(),
                                 [=](benchmark::State &st) {
                                   scipy(st, key + "/" + std::to_string(nx) + "/" + std::to_string(ny), nx * ny);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  for (int code = 0; code < 7; ++code) {
    const std::string base = std::string("fitting/construct_natural/") + kNaturalCodes[code] + "/";
    const std::vector<int64_t> functions = code == 1 ? std::vector<int64_t>{1, 16, 256} : std::vector<int64_t>{1};
    sizes(benchmark::RegisterBenchmark((base + "cvn/serial").c_str(),
                                       [=](benchmark::State &st) { natural(st, code, false); }),
          functions);
    if (code == 1)
      sizes(benchmark::RegisterBenchmark((base + "cvn/threads").c_str(),
                                         [=](benchmark::State &st) { natural(st, code, true); }),
            functions);
    for (int64_t nx : {1000, 100000, 1000000})
      for (int64_t ny : functions) {
        if (nx == 1000000 && ny == 256) continue;
        if (code == 1) manual(base + "scipy_cubicspline", "construct", nx, ny);
        else manual(base + "scipy_cubicspline", std::string("construct_") + kNaturalCodes[code], nx, ny);
      }
#if CVN_HAVE_GSL
    if (code == 1) sizes(benchmark::RegisterBenchmark((base + "gsl_spline_init_cspline").c_str(), gsl_construct), functions);
#endif
  }
  sizes(benchmark::RegisterBenchmark("fitting/construct_quadratic/midpoint_knots/cvn/serial", quadratic), {1, 16});
  benchmark::RegisterBenchmark("fitting/construct_quadratic/listed_knots_uniform/cvn/serial", quadratic_listed_uniform)
      ->Args({16, 1})
      ->Args({1000, 1})
      ->Args({100000, 1})
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("fitting/construct_quadratic/point_knots_uniform/cvn/serial/float",
                               quadratic_point_knots_float)
      ->Args({16, 1})
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  for (int64_t nx : {1000, 100000, 1000000})
    for (int64_t ny : {1, 16})
      if (nx < 1000000 || ny == 1)
        manual("fitting/construct_quadratic/midpoint_knots/scipy_make_interp_spline", "quadratic", nx, ny);
}

const bool natural_registered = (register_natural(), true);

}  // namespace

// ---------------------------------------------------------------------------
// Sorted sites on several threads, and the costs of hints
// ---------------------------------------------------------------------------
//
// Milliseconds per call (no items), the last part of a name its setting.
// fitting/sorted_sites: 10^7 ascending sites on 10^6 points (the search
// export, and the values of a default cubic spline), and 10^6 sorted pairs
// of a cubic spline a few cells long, on 1 and on 4 threads: every thread's
// share of the sites begins far into the partition.
// fitting/costs, on one thread unless the setting says threads:
// - likely_cell_search: 10^5 sites on 10^6 points, 90% within a cell of the
//   likely cell (the middle one), 10% anywhere, with the likely-cell hint
//   and without a hint (the default search);
// - likely_cell_integrate: 10^4 pairs a cell long on a cubic spline of 10^6
//   points, placed as those sites, with both likely-cell hints and without;
// - callback_zero_guesses: 10^4 random sites on 10^5 points through a search
//   callback that settles no cell and leaves every guess at 0, and without
//   a callback;
// - many_cells_integrate: 1,000 pairs of a cubic spline of 10^6 points, each
//   spanning 98% of the partition, on 1 and on 4 threads.

namespace {

// A default cubic spline of one function on nx points, kept for the run.
struct CubicTask {
  cvn::bench::SplineData d;
  std::vector<double> coeffs;
  DFTask1D *task = nullptr;
  explicit CubicTask(int64_t nx) : d(nx, 1), coeffs((size_t)(4 * (nx - 1))) {
    cvn_df_kernel_dNewTask1D(&task, nx, d.x.data(), DF_PARTITION_HINT_NONE, 1, d.y.data(), DF_STORAGE_ROWS, 0);
    cvn_df_kernel_dEditPPSpline1D(task, DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_ZERO_SECOND_DER, nullptr,
                                  DF_IC_SECOND_DER, d.ic.data(), coeffs.data(), DF_STORAGE_ROWS);
    cvn_df_kernel_dDFDefaultCubicSpline1D(task, 0, 0, cvn_core_thread_services());
  }
  ~CubicTask() { cvn_df_kernel_DeleteTask(&task); }
  static CubicTask &of(int64_t nx) {
    static std::map<int64_t, std::unique_ptr<CubicTask>> cache;
    auto &t = cache[nx];
    if (!t) t = std::make_unique<CubicTask>(nx);
    return *t;
  }
};

// Times one call, `call` returning its status, on `threads` of the host's
// threads (0: all of them).
template <class Call>
void per_call(benchmark::State &state, int64_t threads, Call call) {
  cvn_core_set_max_threads(threads);
  for (auto _ : state) {
    if (call() != 0) {
      state.SkipWithError("the call failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
}

constexpr int64_t kPoints6 = 1000000;

const std::vector<double> &ascending_sites() {
  static std::vector<double> s;
  if (s.empty()) {
    s = cvn::bench::uniform_inputs<double>(kSites, 0.0, 1.0, 17);
    std::sort(s.begin(), s.end());
  }
  return s;
}

void sorted_search(benchmark::State &state, int64_t threads) {
  const auto &x = partition(kPoints6);
  const auto &s = ascending_sites();
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, kPoints6, x.data(), DF_PARTITION_HINT_NONE, 0, nullptr, 0, 0);
  std::vector<int32_t> cells(kSites);
  per_call(state, threads, [&] {
    return cvn_df_kernel_dDFSearch1D(task, 0, kSites, s.data(), DF_SITE_HINT_SORTED, nullptr, cells.data(), nullptr,
                                     nullptr, cvn_core_thread_services());
  });
  cvn_df_kernel_DeleteTask(&task);
}

void sorted_interpolation(benchmark::State &state, int64_t threads) {
  CubicTask &t = CubicTask::of(kPoints6);
  const auto &s = ascending_sites();
  std::vector<double> r(kSites);
  const int32_t value[1] = {1};
  per_call(state, threads, [&] {
    return cvn_df_kernel_dDFInterpolate1D(t.task, DF_CALC_VALUES, 0, kSites, s.data(), DF_SITE_HINT_SORTED, 1, value,
                                          nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, cvn_core_thread_services());
  });
}

// Integrals of a cubic spline on nx points over n pairs (lower[i], upper[i])
// with the limit hints and data hints given.
DFStatus integrals(int64_t nx, const std::vector<double> &lower, const std::vector<double> &upper, int64_t limHint,
                   const double *ldatahint, const double *rdatahint, std::vector<double> &r) {
  CubicTask &t = CubicTask::of(nx);
  return cvn_df_kernel_dDFIntegrate1D(t.task, 0, (int64_t)lower.size(), lower.data(), limHint, upper.data(), limHint,
                                      ldatahint, rdatahint, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, cvn_core_thread_services());
}

void sorted_integration(benchmark::State &state, int64_t threads) {
  static std::vector<double> lower, upper;
  if (lower.empty()) {
    lower = cvn::bench::uniform_inputs<double>(1000000, 0.0, 0.999, 19);
    std::sort(lower.begin(), lower.end());
    for (double a : lower) upper.push_back(a + 2.5e-6);
  }
  std::vector<double> r(lower.size());
  per_call(state, threads, [&] { return integrals(kPoints6, lower, upper, DF_SITE_HINT_SORTED, nullptr, nullptr, r); });
}

// n values of which 90% lie within a cell of x[likely] and 10% anywhere on
// the partition (in random order).
std::vector<double> near_likely_cell(const std::vector<double> &x, int64_t likely, int64_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> near(x[likely - 1], x[likely + 1]), anywhere(x.front(), x.back());
  std::vector<double> v((size_t)n);
  for (int64_t i = 0; i < n; ++i) v[i] = i % 10 == 9 ? anywhere(rng) : near(rng);
  return v;
}

void likely_cell_search(benchmark::State &state, bool hint) {
  const auto &x = partition(kPoints6);
  static const auto s = near_likely_cell(x, kPoints6 / 2, 100000, 23);
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, kPoints6, x.data(), DF_PARTITION_HINT_NONE, 0, nullptr, 0, 0);
  const double likely[5] = {0, DF_DATAHINT_PEAK_CELL, 0, 0, (double)(kPoints6 / 2)};
  std::vector<int32_t> cells(s.size());
  per_call(state, 1, [&] {
    return cvn_df_kernel_dDFSearch1D(task, 0, (int64_t)s.size(), s.data(), DF_SITE_HINT_NONE, hint ? likely : nullptr,
                                     cells.data(), nullptr, nullptr, cvn_core_thread_services());
  });
  cvn_df_kernel_DeleteTask(&task);
}

void likely_cell_integration(benchmark::State &state, bool hint) {
  const auto &x = CubicTask::of(kPoints6).d.x;
  static std::vector<double> lower, upper;
  if (lower.empty()) {
    lower = near_likely_cell(x, kPoints6 / 2, 10000, 29);
    for (double a : lower) upper.push_back(a + 1e-6);
  }
  const double likely[5] = {0, DF_DATAHINT_PEAK_CELL, 0, 0, (double)(kPoints6 / 2)};
  std::vector<double> r(lower.size());
  per_call(state, 1, [&] {
    return integrals(kPoints6, lower, upper, DF_SITE_HINT_NONE, hint ? likely : nullptr, hint ? likely : nullptr, r);
  });
}

// A search callback that settles nothing: every cell stays a guess of 0.
int settle_nothing(int64_t *, const double *, int64_t *, int32_t *, void *, void *) { return 0; }

void callback_zero_guesses(benchmark::State &state, bool callback) {
  const auto &x = partition(100000);
  static const auto s = cvn::bench::uniform_inputs<double>(10000, 0.0, 1.0, 31);
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, (int64_t)x.size(), x.data(), DF_PARTITION_HINT_NONE, 0, nullptr, 0, 0);
  std::vector<int32_t> cells(s.size());
  per_call(state, 1, [&] {
    return cvn_df_kernel_dDFSearch1D(task, 0, (int64_t)s.size(), s.data(), DF_SITE_HINT_NONE, nullptr, cells.data(),
                                     callback ? &settle_nothing : nullptr, nullptr, cvn_core_thread_services());
  });
  cvn_df_kernel_DeleteTask(&task);
}

void many_cells_integration(benchmark::State &state, int64_t threads) {
  static std::vector<double> lower, upper;
  if (lower.empty()) {
    lower = cvn::bench::uniform_inputs<double>(1000, 0.0, 0.02, 37);
    for (double a : lower) upper.push_back(a + 0.98);
  }
  std::vector<double> r(lower.size());
  per_call(state, threads, [&] { return integrals(kPoints6, lower, upper, DF_SITE_HINT_NONE, nullptr, nullptr, r); });
}

void register_costs() {
  const auto add = [](const std::string &name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  for (int64_t threads : {1, 4}) {
    const std::string setting = threads == 1 ? "1_thread" : "4_threads";
    add("fitting/sorted_sites/search/" + setting, [=](benchmark::State &st) { sorted_search(st, threads); });
    add("fitting/sorted_sites/interpolate_cubic/" + setting,
        [=](benchmark::State &st) { sorted_interpolation(st, threads); });
    add("fitting/sorted_sites/integrate_cubic/" + setting,
        [=](benchmark::State &st) { sorted_integration(st, threads); });
  }
  for (bool hint : {true, false}) {
    const std::string setting = hint ? "hint" : "no_hint";
    add("fitting/costs/likely_cell_search/" + setting, [=](benchmark::State &st) { likely_cell_search(st, hint); });
    add("fitting/costs/likely_cell_integrate/" + setting,
        [=](benchmark::State &st) { likely_cell_integration(st, hint); });
  }
  for (bool callback : {true, false})
    add(std::string("fitting/costs/callback_zero_guesses/") + (callback ? "callback" : "no_callback"),
        [=](benchmark::State &st) { callback_zero_guesses(st, callback); });
  for (int64_t threads : {1, 4})
    add("fitting/costs/many_cells_integrate/" + std::string(threads == 1 ? "1_thread" : "4_threads"),
        [=](benchmark::State &st) { many_cells_integration(st, threads); });
}

const bool costs_registered = (register_costs(), true);

}  // namespace

// ---------------------------------------------------------------------------
// Look-up on a uniform partition
// ---------------------------------------------------------------------------
//
// fitting/lookup/<precision>/<sites per call>: 10^6 sites that are points
// of a uniform partition of 1,000 points on [0, 1], as a program computes
// them (x[0] + j h, j at random), looked up in calls of 16 sites (the small
// batches) or in one call, on one thread (items: sites).
// fitting/lookup_about_zero/...: the same on [-1000, 1000], where in double
// the rounding of the partition's magnitude is the bound and the distances
// of sites from points are estimated with their rounding errors carried.

namespace {

template <typename T>
void uniform_lookup(benchmark::State &state, T first, T last) {
  constexpr int64_t nx = 1000, n = 1000000;
  const int64_t perCall = state.range(0);
  const T ends[2] = {first, last}, h = (ends[1] - ends[0]) / (T)(nx - 1);
  std::vector<T> y((size_t)nx), sites((size_t)n), r((size_t)n);
  for (int64_t j = 0; j < nx; ++j) y[j] = (T)j;
  std::mt19937_64 rng(41);
  for (T &s : sites) s = ends[0] + (T)(rng() % nx) * h;
  DFTask1D *task = nullptr;
  const int32_t value[1] = {1};
  if constexpr (sizeof(T) == 4) {
    cvn_df_kernel_sNewTask1D(&task, nx, ends, DF_PARTITION_HINT_UNIFORM, 1, y.data(), DF_STORAGE_ROWS, 0);
    cvn_df_kernel_sEditPPSpline1D(task, DF_ORDER_NO_POLYNOMIAL, DF_TYPE_LOOKUP, 0, nullptr, 0, nullptr, nullptr, 0);
  } else {
    cvn_df_kernel_dNewTask1D(&task, nx, ends, DF_PARTITION_HINT_UNIFORM, 1, y.data(), DF_STORAGE_ROWS, 0);
    cvn_df_kernel_dEditPPSpline1D(task, DF_ORDER_NO_POLYNOMIAL, DF_TYPE_LOOKUP, 0, nullptr, 0, nullptr, nullptr, 0);
  }
  cvn_core_set_max_threads(1);
  for (auto _ : state) {
    DFStatus st = 0;
    for (int64_t i = 0; i < n && st == 0; i += perCall) {
      if constexpr (sizeof(T) == 4)
        st = cvn_df_kernel_sDFInterpolate1D(task, DF_CALC_VALUES, 0, perCall, sites.data() + i, 0, 1, value, nullptr,
                                            r.data() + i, DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, cvn_core_thread_services());
      else
        st = cvn_df_kernel_dDFInterpolate1D(task, DF_CALC_VALUES, 0, perCall, sites.data() + i, 0, 1, value, nullptr,
                                            r.data() + i, DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, cvn_core_thread_services());
    }
    if (st != 0) {
      state.SkipWithError("the look-up failed");
      break;
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
  cvn_df_kernel_DeleteTask(&task);
  cvn::bench::per_element(state, n);
}

void register_lookup() {
  for (bool aboutZero : {false, true})
    for (const char *precision : {"float", "double"}) {
      const bool single = precision[0] == 'f';
      const double first = aboutZero ? -1000 : 0, last = aboutZero ? 1000 : 1;
      benchmark::RegisterBenchmark(
          (std::string(aboutZero ? "fitting/lookup_about_zero/" : "fitting/lookup/") + precision).c_str(),
          [=](benchmark::State &st) {
            if (single)
              uniform_lookup<float>(st, (float)first, (float)last);
            else
              uniform_lookup<double>(st, first, last);
          })
          ->Arg(16)
          ->Arg(1000000)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
}

const bool lookup_registered = (register_lookup(), true);

}  // namespace
