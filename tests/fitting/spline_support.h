// Helpers of the spline construction and interpolation tests: the SciPy and
// exact-rational references (tests/fitting/scipy_reference.py, files through
// the test's scratch folder), a task that owns its arrays, and a host
// threading table that records the parallel passes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "support/scratch.h"

namespace cvn::test::df {

// ---------------------------------------------------------------------------
// References
// ---------------------------------------------------------------------------

// One job of the reference script: a name and named lists of numbers.
struct Job {
  std::string name;
  std::vector<std::pair<std::string, std::vector<double>>> fields;
  Job &operator()(const std::string &field, std::vector<double> values) {
    fields.emplace_back(field, std::move(values));
    return *this;
  }
};
using Answer = std::map<std::string, std::vector<double>>;

// Runs the jobs through a reference script of tests/fitting (one process
// for all of them); an empty list when the script fails.
inline std::vector<Answer> reference(const std::vector<Job> &jobs,
                                     const std::string &script = "scipy_reference.py") {
  static int calls = 0;
  const auto path = scratch_path("fitting_reference_" + std::to_string(++calls) + ".txt");
  {
    std::ofstream out(path);
    char buf[64];
    for (const Job &j : jobs) {
      out << j.name << "\n";
      for (const auto &[name, values] : j.fields) {
        out << name;
        for (double v : values) {
          std::snprintf(buf, sizeof buf, " %a", v);
          out << buf;
        }
        out << "\n";
      }
      out << "\n";
    }
  }
  const std::string command =
      std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/tests/fitting/" + script + " " + path.string();
  std::vector<Answer> answers;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string line;
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, pipe)) {
    line += chunk;
    if (line.empty() || line.back() != '\n') continue;
    std::istringstream in(line);
    line.clear();
    std::string name;
    in >> name;
    if (name == "job") {
      answers.emplace_back();
      continue;
    }
    std::string v;
    std::vector<double> values;
    while (in >> v) values.push_back(std::strtod(v.c_str(), nullptr));
    if (!answers.empty()) answers.back()[name] = values;
  }
  if (pclose(pipe) != 0) return {};
  return answers;
}

template <typename T = double>
std::vector<T> randoms(size_t n, std::mt19937_64 &rng, double lo = -1, double hi = 1) {
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<T> v(n);
  for (auto &e : v) e = (T)u(rng);
  return v;
}

// |got - want| within `ulps` units of `scale`'s last place.
inline ::testing::AssertionResult close_to(double got, double want, double scale, double ulps,
                                           double eps = 0x1p-52) {
  const double bound = ulps * eps * std::max(std::fabs(scale), std::fabs(want));
  if (std::fabs(got - want) <= bound || (std::isnan(got) && std::isnan(want))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " vs " << want << " (bound " << bound << ")";
}

// Values of ny functions on n points in [-2, 2], one function per row, with
// equal ends when `periodic`.
template <typename T>
std::vector<T> values(int64_t n, int64_t ny, std::mt19937_64 &rng, bool periodic) {
  std::vector<T> y = randoms<T>((size_t)(n * ny), rng, -2, 2);
  if (periodic)
    for (int64_t j = 0; j < ny; ++j) y[j * n + n - 1] = y[j * n];
  return y;
}

template <typename T>
constexpr double kEps = sizeof(T) == 4 ? 0x1p-23 : 0x1p-52;

template <typename T>
std::vector<double> widen(const std::vector<T> &v) {
  return std::vector<double>(v.begin(), v.end());
}

// Coefficient k of a cell of `order` coefficients against its reference:
// within `ulps` of the size of the cell's terms seen at order k,
// max_j |c_j| h^(j-k).
template <typename T>
void expect_cells(const T *got, const std::vector<double> &want, const std::vector<double> &x, double ulps,
                  const std::string &what, int order = 4) {
  for (size_t i = 0; i + 1 < x.size(); ++i) {
    const double h = x[i + 1] - x[i];
    for (int k = 0; k < order; ++k) {
      double scale = 0;
      for (int j = 0; j < order; ++j)
        scale = std::max(scale, std::fabs(want[order * i + j]) * std::pow(h, j - k));
      EXPECT_TRUE(close_to(got[order * i + k], want[order * i + k], scale, ulps, kEps<T>))
          << what << " cell " << i << " c" << k;
    }
  }
}

// Random ascending partition of n points in [a, a + span], kept well apart.
template <typename T>
std::vector<T> partition(int64_t n, std::mt19937_64 &rng, double a = -1.5, double span = 6) {
  std::uniform_real_distribution<double> u(0.3, 1.0);
  std::vector<double> w(n - 1);
  double total = 0;
  for (auto &v : w) total += (v = u(rng));
  std::vector<T> x(n);
  double at = a;
  x[0] = (T)a;
  for (int64_t i = 1; i < n; ++i) x[i] = (T)(at += w[i - 1] * span / total);
  return x;
}

// The uniform partition's points as the exact references see them.
inline std::vector<double> expanded(double a, double b, int64_t n) {
  std::vector<double> x(n);
  for (int64_t i = 0; i < n; ++i) x[i] = a + (b - a) * (double)i / (double)(n - 1);
  return x;
}

// ---------------------------------------------------------------------------
// Tasks
// ---------------------------------------------------------------------------

template <typename T>
struct SplineApi;
template <>
struct SplineApi<double> {
  static constexpr auto New = cvn_df_kernel_dNewTask1D;
  static constexpr auto EditPtr = cvn_df_kernel_dEditPtr;
  static constexpr auto EditIdxPtr = cvn_df_kernel_dEditIdxPtr;
  static constexpr auto EditPPSpline = cvn_df_kernel_dEditPPSpline1D;
  static constexpr auto DefaultCubic = cvn_df_kernel_dDFDefaultCubicSpline1D;
  static constexpr auto Linear = cvn_df_kernel_dDFLinearSpline1D;
  static constexpr auto Natural = cvn_df_kernel_dDFNaturalCubicSpline1D;
  static constexpr auto Quadratic = cvn_df_kernel_dDFQuadraticSpline1D;
  static constexpr auto Akima = cvn_df_kernel_dDFAkimaCubicSpline1D;
  static constexpr auto Bessel = cvn_df_kernel_dDFBesselCubicSpline1D;
  static constexpr auto Hermite = cvn_df_kernel_dDFHermiteCubicSpline1D;
  static constexpr auto Hyman = cvn_df_kernel_dDFHymanCubicSpline1D;
  static constexpr auto Interpolate = cvn_df_kernel_dDFInterpolate1D;
  static constexpr auto Integrate = cvn_df_kernel_dDFIntegrate1D;
  static constexpr auto Search = cvn_df_kernel_dDFSearch1D;
  // Per-method searches of one form each.
  static constexpr auto HybridSearch32 = cvn_df_kernel_dDFHybridSearch1D32;
  static constexpr auto SortedSearch64 = cvn_df_kernel_dDFSortedSearch1D64;
  static constexpr auto UniformSearch = cvn_df_kernel_dDFUniformSearch1D;
  static constexpr auto UserDefSearch32 = cvn_df_kernel_dDFUserDefSearch1D32;
  static constexpr auto UserDefSearch64 = cvn_df_kernel_dDFUserDefSearch1D64;
};
template <>
struct SplineApi<float> {
  static constexpr auto New = cvn_df_kernel_sNewTask1D;
  static constexpr auto EditPtr = cvn_df_kernel_sEditPtr;
  static constexpr auto EditIdxPtr = cvn_df_kernel_sEditIdxPtr;
  static constexpr auto EditPPSpline = cvn_df_kernel_sEditPPSpline1D;
  static constexpr auto DefaultCubic = cvn_df_kernel_sDFDefaultCubicSpline1D;
  static constexpr auto Linear = cvn_df_kernel_sDFLinearSpline1D;
  static constexpr auto Natural = cvn_df_kernel_sDFNaturalCubicSpline1D;
  static constexpr auto Quadratic = cvn_df_kernel_sDFQuadraticSpline1D;
  static constexpr auto Akima = cvn_df_kernel_sDFAkimaCubicSpline1D;
  static constexpr auto Bessel = cvn_df_kernel_sDFBesselCubicSpline1D;
  static constexpr auto Hermite = cvn_df_kernel_sDFHermiteCubicSpline1D;
  static constexpr auto Hyman = cvn_df_kernel_sDFHymanCubicSpline1D;
  static constexpr auto Interpolate = cvn_df_kernel_sDFInterpolate1D;
  static constexpr auto Integrate = cvn_df_kernel_sDFIntegrate1D;
  static constexpr auto Search = cvn_df_kernel_sDFSearch1D;
  // Per-method searches of one form each.
  static constexpr auto HybridSearch32 = cvn_df_kernel_sDFHybridSearch1D32;
  static constexpr auto SortedSearch64 = cvn_df_kernel_sDFSortedSearch1D64;
  static constexpr auto UniformSearch = cvn_df_kernel_sDFUniformSearch1D;
  static constexpr auto UserDefSearch32 = cvn_df_kernel_sDFUserDefSearch1D32;
  static constexpr auto UserDefSearch64 = cvn_df_kernel_sDFUserDefSearch1D64;
};

// A task over arrays it owns: partition x (both ends only when uniform), ny
// functions stored by yHint, coefficients of `perCell` values per cell for
// each function (one block, function after function).
template <typename T>
struct Spline {
  std::vector<T> x, y, ic, bc, coeffs;
  DFTask1D *task = nullptr;
  int64_t nx, ny;
  DFStatus status = 0;

  Spline(std::vector<T> partition, int64_t points, std::vector<T> values, int64_t functions,
         int64_t xHint = DF_PARTITION_HINT_NONE, int64_t yHint = DF_STORAGE_ROWS, uint32_t width = 0)
      : x(std::move(partition)), y(std::move(values)), nx(points), ny(functions) {
    status = SplineApi<T>::New(&task, nx, x.data(), xHint, ny, y.empty() ? nullptr : y.data(), yHint, width);
  }
  ~Spline() {
    if (task) cvn_df_kernel_DeleteTask(&task);
  }
  Spline(const Spline &) = delete;
  Spline &operator=(const Spline &) = delete;

  // Order, type, conditions and coefficient storage of `cells x perCell`
  // values per function, filled with a marker.
  DFStatus set(int64_t order, int64_t type, int64_t bcType, std::vector<T> boundary, int64_t icType,
               std::vector<T> conditions, int64_t perCellValues) {
    bc = std::move(boundary);
    ic = std::move(conditions);
    coeffs.assign((size_t)(perCellValues * ny), (T)-777);
    return SplineApi<T>::EditPPSpline(task, order, type, bcType, bc.empty() ? nullptr : bc.data(), icType,
                                ic.empty() ? nullptr : ic.data(), coeffs.data(), DF_STORAGE_ROWS);
  }
  const T *function(int64_t j, int64_t perFunction) const { return coeffs.data() + j * perFunction; }
};

// One function on the points 0, 1, ..., points - 1 in a task of the cubic
// order whose fields a status test then sets as a case asks: the partition
// size, the function hint, the boundary-condition type, the spline type, and
// whether bc, ic, the functions themselves and the coefficient storage
// (marked -5, a cubic's size) are set.
template <typename T>
struct StatusCase {
  int64_t nx, yHint, bcType, type;
  bool bc, ic, functions, coeffs;
};
template <typename T>
struct StatusTask {
  std::vector<T> x, y, ic, bc, coeffs;
  DFTask1D *task = nullptr;
  StatusTask(int64_t points, const StatusCase<T> &c)
      : x(points), y(points), ic(points - 2, T(0)), bc(2, T(0)), coeffs(4 * (points - 1), (T)-5) {
    for (int64_t i = 0; i < points; ++i) x[i] = (T)i, y[i] = (T)(1 + std::min(i, points - 1 - i));
    const int64_t hint = c.yHint == DF_STORAGE_COLS || c.yHint == DF_STORAGE_SEPARATE ? c.yHint : 0;
    EXPECT_EQ(SplineApi<T>::New(&task, points, x.data(), 0, c.functions ? 1 : 0, c.functions ? y.data() : nullptr,
                                hint, 0),
              0);
    task->order = DF_ORDER_CUBIC;
    if (c.coeffs && c.functions) {
      EXPECT_EQ(SplineApi<T>::EditPtr(task, DF_PARAM_COEFFS, coeffs.data()), 0);
    }
    task->type = c.type;
    task->bcType = c.bcType;
    task->bc = c.bc ? bc.data() : nullptr;
    task->ic = c.ic ? ic.data() : nullptr;
    task->nx = c.nx;
    task->yHint = c.yHint;
  }
  ~StatusTask() { cvn_df_kernel_DeleteTask(&task); }
  StatusTask(const StatusTask &) = delete;
  StatusTask &operator=(const StatusTask &) = delete;
  bool untouched() const {
    return std::all_of(coeffs.begin(), coeffs.end(), [](T v) { return v == (T)-5; });
  }
};

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// A host table reporting `threads` as the limit and recording every
// parallelFor call (count, threads); the items run on the calling thread, in
// reverse order, each with the thread index item % threads, so that a
// worker that used another thread's slice or depended on the order of items
// would show.
struct RecordingThreads {
  struct Pass {
    int64_t count, threads;
    bool operator==(const Pass &) const = default;
  };
  static inline int64_t limit = 8;
  static inline std::vector<Pass> passes;
  static int64_t max_threads() { return limit; }
  static int64_t parallel_for(int64_t count, int64_t threads, void *context, CvnThreadWorker worker) {
    passes.push_back({count, threads});
    const int64_t t = threads > 0 ? threads : 1;
    for (int64_t i = count - 1; i >= 0; --i) worker(i, i % t, t, context);
    return 0;
  }
  static const CvnThreadServices *table(int64_t threads) {
    static const CvnThreadServices t = {&parallel_for, nullptr, nullptr, nullptr, &max_threads};
    limit = threads;
    passes.clear();
    return &t;
  }
};

inline const CvnThreadServices *host_threads() { return cvn_core_thread_services(); }

// The spline kinds by the export that builds them.
enum class SplineKind { Linear, QuadraticPoints, QuadraticMid, DefaultCubic, Natural, Akima, Bessel, Hermite, Hyman };

// Builds the task's spline by the export of `kind`, on the host's threads.
template <typename T>
DFStatus construct(SplineKind kind, DFTask1D *task) {
  using A = SplineApi<T>;
  const CvnThreadServices *thr = host_threads();
  switch (kind) {
    case SplineKind::Linear: return A::Linear(task, 0, 0, thr);
    case SplineKind::QuadraticPoints:
    case SplineKind::QuadraticMid: return A::Quadratic(task, 0, 0, thr);
    case SplineKind::DefaultCubic: return A::DefaultCubic(task, 0, 0, thr);
    case SplineKind::Natural: return A::Natural(task, 0, 0, thr);
    case SplineKind::Akima: return A::Akima(task, 0, 0, thr);
    case SplineKind::Bessel: return A::Bessel(task, 0, 0, thr);
    case SplineKind::Hermite: return A::Hermite(task, 0, 0, thr);
    default: return A::Hyman(task, 0, 0, thr);
  }
}

}  // namespace cvn::test::df
