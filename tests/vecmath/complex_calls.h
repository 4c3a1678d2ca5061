// Complex kernels as the tests call them: vectors of (re, im) pairs held as
// doubles, converted to the element type on the way in and widened on the
// way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "edge_cases.h"

namespace cvn::test {

struct Cx {
  double re, im;
};

// Runs slot `slot` of the complex function `name` ("cMul") over the
// elements of a and b (a function of one argument, "zLn", takes a alone); a
// strided call uses increments 3, 2 and 5 (in elements).
std::vector<Cx> call_complex(const std::string &name, int slot, bool strided,
                             const std::vector<Cx> &a, const std::vector<Cx> &b);

// A special value of a complex function: the result parts in bits (a NaN
// standing for any NaN), the status reported, in the slots, builds, forms
// and thread mode given (as in edge_cases.h; where one kernel fills all
// three slots, a case of the HA slot runs in all three).
struct CxCase {
  const char *function;
  Cx a, b, r;
  int status = 0;
  unsigned slots = ALL;
  unsigned builds = BOTH;
  uint32_t mode = 0;
  unsigned forms = FORMS;
};

// Runs each case alone and inside vectors of ordinary elements (in a full
// pass and in the tail), checking the result bits and the reports.
void run_complex_cases(const CxCase *begin, const CxCase *end);
template <size_t N>
void run_complex_cases(const CxCase (&cases)[N]) {
  run_complex_cases(cases, cases + N);
}

}  // namespace cvn::test
