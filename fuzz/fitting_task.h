// What the data-fitting fuzz targets share: a random task of one of the
// given kinds (refused ones included), random sites and limits, the task
// made in either precision over coefficient storage of exactly the header's
// size between guard zones, and a host table whose thread limit is below 1.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

#include "cvn_core.h"
#include "cvn_df.h"

// `count` values of T between two guard zones of kGuard marked values.
// intact() says whether anything wrote a zone; under AddressSanitizer the
// zones are also poisoned, so a read of them is reported where it happens.
template <typename T>
class Guarded {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr T kMark = (T)-77.25;

  Guarded(int64_t count, T fill)
      : n_((size_t)std::max<int64_t>(count, 0)), v_(n_ + 2 * kGuard, kMark) {
    std::fill(v_.begin() + kGuard, v_.begin() + kGuard + n_, fill);
    poison(true);
  }
  template <typename U>
  explicit Guarded(const std::vector<U> &values) : Guarded((int64_t)values.size(), (T)0) {
    std::copy(values.begin(), values.end(), data());
  }
  ~Guarded() { poison(false); }
  Guarded(const Guarded &) = delete;
  Guarded &operator=(const Guarded &) = delete;

  T *data() { return v_.data() + kGuard; }
  size_t size() const { return n_; }
  bool intact() {
    poison(false);
    bool ok = true;
    for (size_t i = 0; i < kGuard; ++i) ok = ok && v_[i] == kMark && v_[kGuard + n_ + i] == kMark;
    poison(true);
    return ok;
  }
  // The values between the zones.
  std::vector<T> inside() const { return std::vector<T>(v_.begin() + kGuard, v_.begin() + kGuard + n_); }

 private:
  void poison(bool on) {
#ifdef __SANITIZE_ADDRESS__
    if (on) {
      ASAN_POISON_MEMORY_REGION(v_.data(), kGuard * sizeof(T));
      ASAN_POISON_MEMORY_REGION(v_.data() + kGuard + n_, kGuard * sizeof(T));
    } else {
      ASAN_UNPOISON_MEMORY_REGION(v_.data(), v_.size() * sizeof(T));
    }
#else
    (void)on;
#endif
  }
  size_t n_;
  std::vector<T> v_;
};

// The coefficient values of each function that the header asks for: order
// times the pieces, one per point for DF_TYPE_QUADRATIC_MID_KNOTS (whatever
// the order) and one per cell otherwise.
inline int64_t coefficients_per_function(int64_t nx, int64_t order, int64_t type) {
  return std::max<int64_t>(order, 0) * (type == DF_TYPE_QUADRATIC_MID_KNOTS ? nx : nx - 1);
}

// A width word: 0 and 1 mostly, any 32-bit value now and then.
inline uint32_t random_width(std::mt19937_64 &rng) {
  switch (rng() % 8) {
    case 0: return (uint32_t)rng();
    case 1: return rng() & 1 ? 2u : 0xffffffffu;
    default: return (uint32_t)(rng() & 1);
  }
}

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
  t.coeffs.resize((size_t)(coefficients_per_function(t.nx, t.order, t.type) * functions));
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
// functions, just its order and type) and the header's coefficient storage
// between guard zones; `task` is null when a valid task was refused.
template <typename T>
struct FuzzTask {
  std::vector<T> x, y, ic;
  Guarded<T> coeffs;
  DFTask1D *task = nullptr;

  explicit FuzzTask(const RandomTask &t)
      : x(t.x.begin(), t.x.end()), y(t.y.begin(), t.y.end()), ic(t.ic.begin(), t.ic.end()), coeffs(t.coeffs) {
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
