// Shared helpers of the statistics tests (also used by tests/stats_internal).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "cvn_stats.h"
#include "routines.h"

namespace cvn::test::stats {

// A task that deletes itself.  Integers (p, n, layout) live in the object, at
// the width the task was made with.
template <class T>
class Task {
 public:
  Task(int64_t p, int64_t n, int64_t layout, const T *data, const T *weights = nullptr,
       const void *mask = nullptr, bool wide = false)
      : wide_(wide) {
    set_int(p_, p);
    set_int(n_, n);
    set_int(layout_, layout);
    const int32_t status =
        Routines<T>::newTask(&task_, p_, n_, layout_, data, weights, mask, wide ? 1 : 0);
    EXPECT_EQ(status, 0);
  }
  ~Task() {
    if (task_) __qstSSDeleteTask(&task_);
  }
  Task(const Task &) = delete;
  Task &operator=(const Task &) = delete;

  QstSSTask *get() const { return task_; }
  operator QstSSTask *() const { return task_; }
  void edit(int64_t id, T *value) { ASSERT_EQ(Routines<T>::edit(task_, id, value), 0) << id; }
  // Points an integer parameter at an integer held by this object.
  void edit_int(int64_t id, int64_t value) {
    ints_.emplace_back();
    set_int(ints_.back().data(), value);
    ASSERT_EQ(__qstiSSEditTask(task_, id, ints_.back().data()), 0) << id;
  }
  void set_n(int64_t n) { set_int(n_, n); }
  void set_p(int64_t p) { set_int(p_, p); }
  bool wide() const { return wide_; }

 private:
  void set_int(void *cell, int64_t v) {
    if (wide_)
      std::memcpy(cell, &v, 8);
    else {
      const int32_t v32 = (int32_t)v;
      std::memcpy(cell, &v32, 4);
    }
  }
  bool wide_;
  alignas(8) unsigned char p_[8] = {}, n_[8] = {}, layout_[8] = {};
  std::deque<std::array<unsigned char, 8>> ints_;  // stable addresses
  QstSSTask *task_ = nullptr;
};

// splitmix64: deterministic test data.
struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double uniform() { return (double)(next() >> 11) * 0x1p-53; }  // [0, 1)
  // A standard normal value by the Box-Muller transform.
  double normal() {
    const double u = uniform() + 1e-300, v = uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
};

// Data moved far from zero exactly: values on a grid of `quantum` and below
// 128 in magnitude stay on it when moved by any of the offsets (up to 1e8 in
// double, 3000 in float), so that a routine sees the same data translated.
template <class T>
struct FarOffsets {
  static constexpr double quantum = sizeof(T) == 8 ? 0x1p-26 : 0x1p-12;
  static std::vector<double> offsets() {
    if constexpr (sizeof(T) == 8) return {1e3, -1e6, 1e7, -1e8, 1e8};
    else return {100, -1000, 3000};
  }
  static double on_grid(double x) { return std::round(x / quantum) * quantum; }
};

}  // namespace cvn::test::stats
