/*
 * Turns the command line into a SweepOptions that starts from defaults and is changed by one pass
 * over the arguments. A repeated option overrides its earlier value, except --only, whose names
 * add up; wanted() matches function names against that list exactly. An argument that fits no
 * option prints the usage and ends the process with status 2.
 */
#include "support/sweep_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace cvn::test {

bool SweepOptions::wanted(const std::string &name) const {
  return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
}

SweepOptions parse_sweep_options(int argc, char **argv, int64_t default_double_samples) {
  SweepOptions o;
  o.double_samples = default_double_samples;
  // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into one
  // thread.
  o.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char *prefix) { return a.substr(std::strlen(prefix)); };
    if (a.rfind("--only=", 0) == 0) {
      const std::string list = value("--only=");
      // Running while pos <= size keeps the last name: for "sLn,dExp" the names end at 3 and at 8,
      // the length, and pos 9 ends the loop.
      for (size_t pos = 0; pos <= list.size();) {
        const size_t comma = std::min(list.find(',', pos), list.size());
        o.only.push_back(list.substr(pos, comma - pos));
        pos = comma + 1;
      }
    } else if (a.rfind("--float-step=", 0) == 0) {
      o.float_step = std::max<int64_t>(1, std::stoll(value("--float-step=")));
    } else if (a.rfind("--double-samples=", 0) == 0) {
      o.double_samples = std::max<int64_t>(2, std::stoll(value("--double-samples=")));
    } else if (a.rfind("--pair-samples=", 0) == 0) {
      o.pair_samples = std::max<int64_t>(2, std::stoll(value("--pair-samples=")));
    } else if (a.rfind("--complex-samples=", 0) == 0) {
      o.complex_samples = std::max<int64_t>(2, std::stoll(value("--complex-samples=")));
    } else if (a.rfind("--dense-samples=", 0) == 0) {
      // A negative N becomes 0, no second pass, so the -1 default remains only when the option is
      // left out.
      o.dense_samples = std::max<int64_t>(0, std::stoll(value("--dense-samples=")));
    } else if (a.rfind("--threads=", 0) == 0) {
      o.threads = (unsigned)std::max(1ll, std::stoll(value("--threads=")));
    } else if (a.rfind("--data=", 0) == 0) {
      o.data = value("--data=");
    } else if (a.rfind("--worst-from=", 0) == 0) {
      o.worst_from = value("--worst-from=");
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--estimates") {
      o.estimates = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--only=F,G] [--float-step=N] [--double-samples=N] "
                   "[--pair-samples=N] [--complex-samples=N] [--dense-samples=N] [--estimates] "
                   "[--threads=N] [--data=FILE] [--list] [--worst-from=FILE]\n",
                   argv[0]);
      std::exit(2);
    }
  }
  return o;
}

}  // namespace cvn::test
