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
  // The compatible build's unit-stride kernel computes otherwise (its own
  // algorithm in double, bounded against MPFR only): the model is its
  // strided kernel's.
  bool compat_unit_apart = false;
};

// Compares every model of the table over 100,000 arguments of its range.
void run_models(const Model *begin, const Model *end);
template <size_t N>
void run_models(const Model (&models)[N]) {
  run_models(models, models + N);
}

}  // namespace cvn::test
