/*
 * Runs the vector kernels on sampled arguments and requires each result to match its scalar model
 * bit for bit. run_models picks the element type, compare walks the slots and both stride forms,
 * and expected chooses which of the model's functions applies to an element. Arguments and results
 * travel as double and are narrowed to the element type only for the comparison.
 */
#include "models.h"

#include <gtest/gtest.h>

#include "kernel_calls.h"

namespace cvn::test {
namespace {

// The model's result for element i of n in the given form.
double expected(const Model &m, double x, int slot, bool strided, size_t i, size_t n) {
  const bool compat = !CVN_XEL_AVX2;
  // The mask rounds n down to whole blocks, so strided_block must be a power of two: with 32 and n
  // = 40, elements 32 to 39 take the tail model.
  if (strided && m.strided_tail && i >= (n & ~size_t(m.strided_block - 1)))
    return m.strided_tail(x, slot, compat);
  if (!strided && compat && m.compat_unit) return m.compat_unit(x, slot, compat);
  return m.value(x, slot, compat);
}

template <typename T>
void compare(const Model &m) {
  const Range range{m.lo, m.hi};
  std::vector<double> args = sample(range, m.is_double ? Elem::f64 : Elem::f32, 100000, 17);
  const UnaryFunction f{m.function, m.is_double ? Elem::f64 : Elem::f32, nullptr, {}, {}};
  const auto check = [&](const std::vector<double> &a, int slot, bool strided, int &mismatches) {
    const std::vector<double> got = call_unary(f, slot, strided, a);
    for (size_t i = 0; i < a.size() && mismatches < 5; ++i) {
      const T want = (T)expected(m, a[i], slot, strided, i, a.size());
      // Comparing patterns tells -0 from +0 and lets equal NaNs match, which == would not.
      if (bits((T)got[i]) != bits(want)) {
        ++mismatches;
        ADD_FAILURE() << m.function << " " << kSlotNames[slot] << (strided ? " strided" : "")
                      << " n " << a.size() << " i " << i << std::hexfloat << ": argument " << a[i]
                      << " gives " << got[i] << ", the model " << (double)want;
      }
    }
  };
  for (int slot = 0; slot < 3; ++slot) {
    if (!(m.slots & (1u << slot))) continue;
    for (bool strided : {false, true}) {
      if (!CVN_XEL_AVX2 && !strided && !m.compat_unit_modelled) continue;
      // Shared by the long run and all short counts, so one slot and form reports at most five
      // mismatches.
      int mismatches = 0;
      check(args, slot, strided, mismatches);
      for (size_t n = 1; n <= 40; ++n)
        check(std::vector<double>(args.end() - n, args.end()), slot, strided, mismatches);
    }
  }
}

}  // namespace

void run_models(const Model *begin, const Model *end) {
  for (const Model *m = begin; m != end; ++m) {
    if (m->is_double)
      compare<double>(*m);
    else
      compare<float>(*m);
  }
}

}  // namespace cvn::test
