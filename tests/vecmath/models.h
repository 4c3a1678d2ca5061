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
  // Where one form computes otherwise (empty: as `value`): the one-element
  // tail of the strided kernels, after their passes of `strided_block`
  // elements, and the compatible build's unit-stride kernel, unless that
  // has no model here (its accuracy is the accuracy test's).
  std::function<double(double, int, bool)> strided_tail = {};
  int strided_block = 32;
  std::function<double(double, int, bool)> compat_unit = {};
  bool compat_unit_modelled = true;
  unsigned slots = 7;  // bit s: the model describes slot s (LA 0, HA 1, EP 2)
};

// m, describing only the slots of the bit set `slots`.
inline Model only_slots(Model m, unsigned slots) {
  m.slots = slots;
  return m;
}

// Compares every model of the table over 100,000 arguments of its range,
// and over every count from 1 to 40, which ends in every tail of a pass of
// up to 32 elements.
void run_models(const Model *begin, const Model *end);
template <size_t N>
void run_models(const Model (&models)[N]) {
  run_models(models, models + N);
}

}  // namespace cvn::test
