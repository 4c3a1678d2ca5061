// The routines that take a threading table, each as a case to run with a
// given table (or none) on a small or a large problem.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cvn_core.h"

namespace cvn::test {

// What one call gave: its status and every array it wrote, byte for byte.
struct Outcome {
  int64_t status = 0;
  std::vector<unsigned char> bytes;
  template <class V>
  void keep(const V &v) {
    const auto *p = reinterpret_cast<const unsigned char *>(v.data());
    bytes.insert(bytes.end(), p, p + v.size() * sizeof(v[0]));
  }
};

struct Case {
  std::string name;
  bool anyThreadCount;  // the same bits whatever the host's thread limit
  std::function<Outcome(const CvnThreadServices *, bool large)> run;
  // The same bits in every run at one thread limit; not so where partial
  // results are merged in the order in which the threads finish.
  bool sameBitsEachRun = true;
};

// Every case, in both precisions.
std::vector<Case> all_cases();

// The cases' callbacks count the calls they get on a thread other than
// `caller`.
extern std::thread::id caller;
extern std::atomic<int64_t> callsElsewhere;

}  // namespace cvn::test
