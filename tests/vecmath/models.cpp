#include "models.h"

#include <gtest/gtest.h>

#include "kernel_calls.h"
#include "support/function_list.h"

namespace cvn::test {
namespace {

// The model's result for element i of n in the given form.
double expected(const Model &m, double x, int slot, bool strided, size_t i, size_t n) {
  const bool compat = !CVN_XEL_AVX2;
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
      int mismatches = 0;
      check(args, slot, strided, mismatches);
      for (size_t n = 1; n <= 40; ++n)
        check(std::vector<double>(args.end() - n, args.end()), slot, strided, mismatches);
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
