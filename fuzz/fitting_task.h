// What the data-fitting fuzz targets share: a random task of one of the
// given kinds (refused ones included), random sites and limits, the task
// made in either precision, and a host table whose thread limit is below 1.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"

struct RandomTask {
  int64_t nx, ny, xHint, yHint, order, type, icType;
  uint32_t width;
  std::vector<double> points, x, y, ic, coeffs;  // points: every point, also when uniform
  bool knots;
};

// Partitions of 2 to 100 points with a point repeated now and then, 0 to 3
// functions (0: a task without any), every partition hint and both value
// layouts; for the quadratic with knots between the points the knots listed,
// evenly spaced or (none given) the midpoints.  Single-precision tasks get
// points that are floats.
template <size_t N>
RandomTask random_task(std::mt19937_64 &rng, const int64_t (&kinds)[N][2], uint32_t width, bool single) {
  RandomTask t{};
  const int64_t sizes[] = {2, 3, 4, 5, 6, 9, 17, 40, 100};
  t.nx = sizes[rng() % 9];
  t.ny = (int64_t)(rng() % 4);
  const int64_t xHints[] = {0, 1, 2, 4};
  t.xHint = xHints[rng() % 4];
  t.yHint = (rng() & 1) ? DF_STORAGE_COLS : DF_STORAGE_ROWS;
  t.width = width;
  const auto &k = kinds[rng() % N];
  t.order = k[0], t.type = k[1];
  std::uniform_real_distribution<double> u(-2, 2), w(0.1, 1);
  t.points.resize(t.nx);
  double at = u(rng);
  for (auto &p : t.points) {
    p = single ? (double)(float)at : at;
    at += rng() % 10 == 0 ? 0.0 : w(rng);
  }
  t.x = t.xHint == DF_PARTITION_HINT_UNIFORM ? std::vector<double>{t.points.front(), t.points.back()} : t.points;
  if (t.xHint == DF_PARTITION_HINT_UNIFORM && t.x[1] == t.x[0]) t.x[1] += 1;
  const int64_t functions = t.ny > 0 ? t.ny : 1;
  t.y.resize((size_t)(t.nx * functions));
  for (auto &v : t.y) v = u(rng);
  const int64_t pieces = t.type == DF_TYPE_QUADRATIC_MID_KNOTS && t.order == 3 ? t.nx : t.nx - 1;
  t.coeffs.resize((size_t)(std::max<int64_t>(t.order, 1) * pieces * functions));
  for (auto &v : t.coeffs) v = u(rng);
  t.knots = t.order == DF_ORDER_QUADRATIC && t.type == DF_TYPE_QUADRATIC_MID_KNOTS && rng() % 3 != 0;
  if (t.knots) {
    if (rng() & 1) {
      t.icType = DF_IC_QUAD_KNOTS;
      t.ic.push_back(t.points.front());
      for (int64_t l = 1; l < t.nx; ++l) t.ic.push_back(0.5 * (t.points[l - 1] + t.points[l]));
      t.ic.push_back(t.points.back());
    } else {
      t.icType = DF_IC_QUAD_KNOTS | DF_IC_QUAD_UNIFORM_KNOTS;
      t.ic = {t.points.front() + 0.1, t.points.back() - 0.1};
    }
  }
  return t;
}

// A site or limit: a point, a neighbour of one, NaN or an infinity, a power
// of two up to 2^maxExponent in magnitude, or a value near the partition.
inline double pick(std::mt19937_64 &rng, const std::vector<double> &points, int maxExponent) {
  switch (rng() % 8) {
    case 0: return points[rng() % points.size()];
    case 1: return std::nextafter(points[rng() % points.size()], (rng() & 1) ? INFINITY : -INFINITY);
    case 2: return (rng() & 1) ? std::numeric_limits<double>::quiet_NaN() : ((rng() & 1) ? INFINITY : -INFINITY);
    case 3: return (rng() & 1 ? 1 : -1) * std::ldexp(1.0, (int)(rng() % (uint64_t)maxExponent));
    default: {
      std::uniform_real_distribution<double> u(points.front() - 2, points.back() + 2);
      return u(rng);
    }
  }
}

// The task in T over arrays it owns, with its spline (or, without
// functions, just its order and type); `task` is null when a valid task was
// refused.
template <typename T>
struct FuzzTask {
  std::vector<T> x, y, ic, coeffs;
  DFTask1D *task = nullptr;

  explicit FuzzTask(const RandomTask &t)
      : x(t.x.begin(), t.x.end()), y(t.y.begin(), t.y.end()), ic(t.ic.begin(), t.ic.end()),
        coeffs(t.coeffs.begin(), t.coeffs.end()) {
    DFStatus st;
    if constexpr (sizeof(T) == 4)
      st = cvn_df_kernel_sNewTask1D(&task, t.nx, x.data(), t.xHint, t.ny, t.ny ? y.data() : nullptr,
                                    t.ny ? t.yHint : 0, t.width);
    else
      st = cvn_df_kernel_dNewTask1D(&task, t.nx, x.data(), t.xHint, t.ny, t.ny ? y.data() : nullptr,
                                    t.ny ? t.yHint : 0, t.width);
    if (st != 0) {
      task = nullptr;
      return;
    }
    if (t.ny == 0) {
      task->order = t.order, task->type = t.type;
      return;
    }
    if constexpr (sizeof(T) == 4)
      st = cvn_df_kernel_sEditPPSpline1D(task, t.order, t.type, 0, nullptr, t.icType, t.knots ? ic.data() : nullptr,
                                         coeffs.data(), DF_STORAGE_ROWS);
    else
      st = cvn_df_kernel_dEditPPSpline1D(task, t.order, t.type, 0, nullptr, t.icType, t.knots ? ic.data() : nullptr,
                                         coeffs.data(), DF_STORAGE_ROWS);
    if (st != 0) cvn_df_kernel_DeleteTask(&task);
  }
  ~FuzzTask() {
    if (task) cvn_df_kernel_DeleteTask(&task);
  }
  FuzzTask(const FuzzTask &) = delete;
  FuzzTask &operator=(const FuzzTask &) = delete;
};

// A host table whose thread limit is below 1; its items run in order.
inline int64_t fuzz_no_threads() { return 0; }
inline int64_t fuzz_run_items(int64_t count, int64_t, void *context, CvnThreadWorker worker) {
  for (int64_t i = 0; i < count; ++i) worker(i, 0, 1, context);
  return 0;
}
inline const CvnThreadServices kNoThreads = {&fuzz_run_items, nullptr, nullptr, nullptr, &fuzz_no_threads};
