// Shared helpers of the statistics tests (also used by tests/stats_internal).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cvn_stats.h"

namespace cvn::test::stats {

// Real type of a precision: the d routines and the s routines.
template <class T>
struct Routines;
template <>
struct Routines<double> {
  static constexpr auto newTask = __qstdSSNewTask;
  static constexpr auto edit = __qstdSSEditTask;
  static constexpr auto basic = _qstdSSBasic;
  static constexpr auto minmax = _qstdSSMinmax;
  static constexpr const char *letter = "d";
};
template <>
struct Routines<float> {
  static constexpr auto newTask = __qstsSSNewTask;
  static constexpr auto edit = __qstsSSEditTask;
  static constexpr auto basic = _qstsSSBasic;
  static constexpr auto minmax = _qstsSSMinmax;
  static constexpr const char *letter = "s";
};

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

// The names whose definition in `binary` is still a placeholder
// (cvn_missing_<name> at the same address), read from its symbol table.
inline std::set<std::string> placeholders_in(const std::string &binary) {
  std::map<std::string, std::string> address;
  const std::string command = "nm --defined-only " + binary + " 2>/dev/null";
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
      char a[64], kind[8], name[900];
      if (std::sscanf(line, "%63s %7s %899s", a, kind, name) == 3) address[name] = a;
    }
    pclose(pipe);
  }
  std::set<std::string> out;
  for (const auto &[name, a] : address)
    if (name.rfind("cvn_missing_", 0) == 0) {
      const std::string real = name.substr(12);
      auto it = address.find(real);
      if (it != address.end() && it->second == a) out.insert(real);
    }
  return out;
}

// Placeholders of the kernel library this executable is linked with.
inline const std::set<std::string> &library_placeholders() {
#ifdef CVN_TEST_BUILD
  static const std::set<std::string> names =
      placeholders_in(std::string(CVN_LIB_DIR) + "/libcvn_xel_" + CVN_TEST_BUILD + ".so");
#else
  static const std::set<std::string> names;
#endif
  return names;
}

// The kernel behind the LA slot of InvSqrt, which the correlation store calls,
// as this build names it.
inline std::string inv_sqrt_kernel(bool dbl) {
  if (CVN_XEL_AVX2) return dbl ? "cvn_xel_kernel_dInvSqrt_LA_HA" : "cvn_xel_kernel_sInvSqrt_LA_EP";
  return dbl ? "cvn_xel_kernel_dInvSqrt_LA_HA" : "cvn_xel_kernel_sInvSqrt_HA";
}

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
};

}  // namespace cvn::test::stats
