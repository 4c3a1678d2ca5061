// Goodness of fit against SciPy through tests/rng/scipy_check.py: samples are
// written one by one into the test's scratch folder (so that only one is held
// at a time), and one run of the script answers with a p-value for each.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace cvn::test {

class ScipyFits {
 public:
  // A sample x to test against the SciPy distribution `scipy` ("name params
  // ..."): kind 'c' Kolmogorov-Smirnov, 'd' chi-square with pooled tails,
  // 'w' chi-square over quantile cells.
  void add(const std::string &name, const std::vector<double> &x, char kind, const std::string &scipy) {
    const std::string file = scratch_path(prefix_ + std::to_string(names_.size())).string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(x.data()), x.size() * 8);
    jobs_ += file + " " + kind + " " + scipy + "\n";
    names_.push_back(name);
  }

  // Runs SciPy over every sample added and expects each p-value above 1e-6.
  void expect_fits() {
    const std::string list = scratch_path(prefix_ + "jobs").string();
    std::ofstream(list) << jobs_;
    std::string command = CVN_PYTHON3;
    command.append(" ").append(CVN_SOURCE_DIR).append("/tests/rng/scipy_check.py ").append(list);
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    size_t i = 0;
    while (std::fgets(line, sizeof line, pipe) && i < names_.size()) {
      EXPECT_GT(std::atof(line), 1e-6) << names_[i];
      ++i;
    }
    pclose(pipe);
    EXPECT_EQ(i, names_.size()) << "SciPy answered for fewer samples than were drawn";
  }

 private:
  std::string prefix_ = "fit" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_";
  std::string jobs_;
  std::vector<std::string> names_;
};

}  // namespace cvn::test
