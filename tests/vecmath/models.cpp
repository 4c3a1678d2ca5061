#include "models.h"

#include <gtest/gtest.h>

#include "kernel_calls.h"
#include "support/function_list.h"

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

template <typename T>
void compare_pair(const PairModel &m, bool two_arguments) {
  const bool compat = !CVN_XEL_AVX2;
  const Elem elem = sizeof(T) == 8 ? Elem::f64 : Elem::f32;
  const std::vector<double> a = sample({m.lo[0], m.hi[0]}, elem, 100000, 17);
  const std::vector<double> b = two_arguments ? sample({m.lo[1], m.hi[1]}, elem, 100000, 18)
                                              : std::vector<double>(a.size(), 0.0);
  if (!(m.builds & (compat ? 2u : 1u))) return;
  for (int slot = 0; slot < 3; ++slot) {
    if (!compat && !(m.slots & (1u << slot))) continue;
    for (bool strided : {false, true}) {
      std::vector<double> got, second;
      if (two_arguments)
        got = call_binary({m.function, elem, nullptr, {}, {}}, slot, strided, a, b);
      else
        got = call_two_result({m.function, elem, nullptr, {}, {}}, slot, strided, a, second);
      int mismatches = 0;
      for (size_t i = 0; i < a.size() && mismatches < 5; ++i) {
        const std::pair<double, double> want = m.value(a[i], b[i], slot, compat);
        const bool same = bits((T)got[i]) == bits((T)want.first) &&
                          (two_arguments || bits((T)second[i]) == bits((T)want.second));
        if (!same) {
          ++mismatches;
          ADD_FAILURE() << m.function << " " << kSlotNames[slot] << (strided ? " strided" : "")
                        << std::hexfloat << ": arguments " << a[i] << ", " << b[i] << " give "
                        << got[i] << (two_arguments ? "" : " and ")
                        << (two_arguments ? 0.0 : second[i]) << ", the model " << want.first
                        << " and " << want.second;
        }
      }
    }
  }
}

}  // namespace

void run_models(const PairModel *begin, const PairModel *end) {
  for (const PairModel *m = begin; m != end; ++m) {
    std::string family;
    for (const ListedRecord &rec : listed_records())
      if (rec.letter + rec.name == m->function) family = rec.family;
    ASSERT_TRUE(family == "TWO" || family == "TWORES") << m->function;
    if (m->function[0] == 'd')
      compare_pair<double>(*m, family == "TWO");
    else
      compare_pair<float>(*m, family == "TWO");
  }
}

void run_models(const Model *begin, const Model *end) {
  for (const Model *m = begin; m != end; ++m) {
    if (m->is_double)
      compare<double>(*m);
    else
      compare<float>(*m);
  }
}

}  // namespace cvn::test
