// Scalar models of single-precision kernels, compared slot by slot: over
// ordinary arguments a unit-stride and a strided kernel must give the
// model's bits exactly.
#pragma once

#include <functional>
#include <vector>

#include "support/ulp.h"

namespace cvn::test {

using UnitKernel = void (*)(int, const float *, float *);
using StridedKernel = void (*)(int, const float *, int, float *, int);

struct SlotModel {
  const char *name;
  UnitKernel unit;        // null: not compared
  StridedKernel strided;  // null: not compared
  std::function<float(float)> model;
  std::vector<Range> ranges;  // ordinary arguments
  // The strided kernel's one-element tail, after its passes of
  // `strided_block` elements, where it computes otherwise (empty: as model).
  std::function<float(float)> strided_tail = {};
  int strided_block = 32;
};

// 20,000 arguments of each range, as one vector.
void compare(const SlotModel &m);

}  // namespace cvn::test
