// Scalar models of vector kernels, written independently from their
// algorithms: every argument of a model's range must give the model's bits
// exactly, in every slot and both stride forms.  A model pins each slot to
// its algorithm (constants, order of operations, which steps are fused),
// which an accuracy bound alone cannot do.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace cvn::test {

// Numbers by pattern and patterns of numbers, for writing models.
inline float f32(uint32_t b) { return std::bit_cast<float>(b); }
inline double f64(uint64_t b) { return std::bit_cast<double>(b); }
inline uint32_t u32(float x) { return std::bit_cast<uint32_t>(x); }
inline uint64_t u64(double x) { return std::bit_cast<uint64_t>(x); }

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

// m, with no model of the compatible build's unit-stride kernel.
inline Model compat_unit_unmodelled(Model m) {
  m.compat_unit_modelled = false;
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

// A model of a function of two arguments (a, b) -> r or of two results
// a -> (r1, r2) (the function list tells which): value(a, b, slot,
// compatible build) gives the results (the second of two results in
// .second; b is 0 for two results).  `slots` are the slots of the AVX2 build
// it describes; in the compatible build, whose one kernel serves all three,
// a model runs in every slot.
struct PairModel {
  const char *function;
  double lo[2], hi[2];  // ordinary a and b, each spread over its bit patterns
  std::function<std::pair<double, double>(double, double, int, bool)> value;
  unsigned slots = 7;   // 1 LA, 2 HA, 4 EP
  unsigned builds = 3;  // 1 AVX2, 2 compatible
};

void run_models(const PairModel *begin, const PairModel *end);
template <size_t N>
void run_models(const PairModel (&models)[N]) {
  run_models(models, models + N);
}

}  // namespace cvn::test
