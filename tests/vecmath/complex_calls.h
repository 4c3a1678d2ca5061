// Complex kernels as the tests call them: vectors of (re, im) pairs held as
// doubles, converted to the element type on the way in and widened on the
// way out.
#pragma once

#include <string>
#include <vector>

namespace cvn::test {

struct Cx {
  double re, im;
};

// Runs slot `slot` of the complex function `name` ("cMul") over the
// elements of a and b; a strided call uses increments 3, 2 and 5 (in
// elements).
std::vector<Cx> call_complex(const std::string &name, int slot, bool strided,
                             const std::vector<Cx> &a, const std::vector<Cx> &b);

}  // namespace cvn::test
