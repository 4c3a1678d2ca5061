#include "models.h"

#include <gtest/gtest.h>

#include "kernel_calls.h"

namespace cvn::test {
namespace {

template <typename T>
void compare(const Model &m) {
  const bool compat = !CVN_XEL_AVX2;
  const Range range{m.lo, m.hi};
  std::vector<double> args = sample(range, m.is_double ? Elem::f64 : Elem::f32, 100000, 17);
  const UnaryFunction f{m.function, m.is_double ? Elem::f64 : Elem::f32, nullptr, {}, {}};
  for (int slot = 0; slot < 3; ++slot) {
    for (bool strided : {false, true}) {
      if (compat && !strided && m.compat_unit_apart) continue;
      const std::vector<double> got = call_unary(f, slot, strided, args);
      int mismatches = 0;
      for (size_t i = 0; i < args.size() && mismatches < 5; ++i) {
        const T want = (T)m.value(args[i], slot, compat);
        if (bits((T)got[i]) != bits(want)) {
          ++mismatches;
          ADD_FAILURE() << m.function << " " << kSlotNames[slot] << (strided ? " strided" : "")
                        << std::hexfloat << ": argument " << args[i] << " gives " << got[i]
                        << ", the model " << (double)want;
        }
      }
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
