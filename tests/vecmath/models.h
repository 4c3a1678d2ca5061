// Scalar models of vector kernels, written independently from their
// algorithms: every argument of a model's range must give the model's bits
// exactly, in every slot and both stride forms.  A model pins each slot to
// its algorithm (constants, order of operations, which steps are fused),
// which an accuracy bound alone cannot do.
#pragma once

#include <cstddef>
#include <functional>

namespace cvn::test {

struct Model {
  const char *function;
  bool is_double;
  double lo, hi;  // ordinary arguments, spread over their bit patterns
  // The result for (argument, slot, compatible build).
  std::function<double(double, int, bool)> value;
  unsigned slots = 7;  // bit s: the model describes slot s (LA 0, HA 1, EP 2)
};

// Compares every model of the table over 100,000 arguments of its range.
void run_models(const Model *begin, const Model *end);
template <size_t N>
void run_models(const Model (&models)[N]) {
  run_models(models, models + N);
}

}  // namespace cvn::test
