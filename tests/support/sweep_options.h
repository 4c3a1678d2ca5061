// Command line of the measuring tools (tools/ulp_sweep, tools/exact_sweep):
//   [--only=sLn,dExp] [--float-step=N] [--double-samples=N] [--pair-samples=N]
//   [--complex-samples=N] [--dense-samples=N] [--estimates] [--threads=N]
//   [--data=FILE] [--list] [--worst-from=FILE]
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace cvn::test {

struct SweepOptions {
  std::vector<std::string> only;  // the functions to sweep; empty: all
  int64_t float_step = 1;         // every N-th float
  int64_t double_samples;         // doubles per range
  int64_t pair_samples = 2000000;  // argument pairs per range (two-argument functions)
  int64_t complex_samples = 200000;  // arguments per case (complex functions)
  // The second pass of the sampled sweeps: arguments around each worst
  // argument of a range's first pass (-1: an eighth of the first pass's
  // samples; 0: no second pass).
  int64_t dense_samples = -1;
  // Doubles per range of the ranges that every double function gets
  // besides its own (tools/ulp_sweep): a quarter of double_samples.
  int64_t wider_samples() const { return std::max<int64_t>(2, double_samples / 4); }
  int64_t dense(int64_t first_pass) const { return dense_samples >= 0 ? dense_samples : first_pass / 8; }
  // Every estimate model of the check build in turn (support/estimates.h),
  // only for the functions whose bits depend on the estimates.
  bool estimates = false;
  unsigned threads;         // worker threads (default: the hardware's, at most 8)
  std::string data;         // where to write the figures as data (empty: nowhere)
  bool list = false;        // print the functions' names, one a line, and stop
  // The data file whose rows' worst arguments are measured again
  // (tools/ulp_sweep: each figure no lower than the error there).
  std::string worst_from;
  bool wanted(const std::string &name) const;
};

// Parses the options; prints the usage and exits on anything else.
SweepOptions parse_sweep_options(int argc, char **argv, int64_t default_double_samples);

}  // namespace cvn::test
