// Sampled accuracy of every declared vector function (tests/accuracy_data/),
// in every slot of its unit-stride and strided records, against MPFR.  The
// exhaustive sweeps are tools/ulp_sweep's.
#include <gtest/gtest.h>

#include <cmath>

#include "support/ulp.h"

namespace cvn::test {
namespace {

constexpr uint64_t kSamplesPerRange = 20000;
// Pairs: the references cost more (MPFR's pow), the ranges are more.
constexpr uint64_t kPairsPerRange = 6000;
const char *const kSlotNames[3] = {"LA", "HA", "EP"};

// The reference of each argument is computed once for the three slots and
// both forms.
TEST(Accuracy, EveryDeclaredFunctionWithinItsBounds) {
  for (const UnaryFunction &f : registered_unary()) {
    SweepStats total[3][2];
    const uint64_t count = f.test_samples ? f.test_samples : kSamplesPerRange;
    uint64_t seed = 1;
    for (const Range &range : f.ranges) {
      const std::vector<double> args =
          sample(range, f.elem, range.samples ? range.samples : count, seed++);
      const References references(f, args);
      for (int slot = 0; slot < 3; ++slot)
        for (bool strided : {false, true})
          total[slot][strided].merge(measure(f, slot, strided, args, references));
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int strided = 0; strided < 2; ++strided) {
        const SweepStats &t = total[slot][strided];
        EXPECT_LE(t.max_ulp, f.bound[slot])
            << f.name << (strided ? "I" : "") << " " << kSlotNames[slot] << ": worst argument "
            << std::hexfloat << t.worst_arg << " gives " << t.worst_result;
      }
  }
}

TEST(Accuracy, EveryDeclaredTwoArgumentFunctionWithinItsBounds) {
  for (const BinaryFunction &f : registered_binary()) {
    PairSlotStats total;
    uint64_t seed = 1;
    std::vector<double> a, b;
    for (const PairRange &range : f.ranges) {
      sample_pairs(range, f.elem, kPairsPerRange, seed++, a, b);
      const PairSlotStats part = measure_binary(f, a, b);
      for (int slot = 0; slot < 3; ++slot)
        for (int form = 0; form < 2; ++form) total[slot][form].merge(part[slot][form]);
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < 2; ++form)
        EXPECT_LE(total[slot][form].max_ulp, f.bound[slot])
            << f.name << (form ? "I" : "") << " " << kSlotNames[slot] << ": worst arguments "
            << std::hexfloat << total[slot][form].worst_a << ", " << total[slot][form].worst_b
            << " give " << total[slot][form].worst_result;
  }
}

TEST(Accuracy, EveryDeclaredTwoResultFunctionWithinItsBounds) {
  for (const TwoResultFunction &f : registered_two_result()) {
    SlotStats total;
    uint64_t seed = 1;
    for (const Range &range : f.ranges) {
      const SlotStats part = measure_two_result(f, sample(range, f.elem, kSamplesPerRange, seed++));
      for (int slot = 0; slot < 3; ++slot)
        for (int form = 0; form < 2; ++form) total[slot][form].merge(part[slot][form]);
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < 2; ++form)
        EXPECT_LE(total[slot][form].max_ulp, f.bound[slot])
            << f.name << (form ? "I" : "") << " " << kSlotNames[slot] << ": worst argument "
            << std::hexfloat << total[slot][form].worst_arg << " gives "
            << total[slot][form].worst_result;
  }
}

// Functions of an order: each declared order over its arguments.
TEST(Accuracy, EveryDeclaredOrderFunctionWithinItsBounds) {
  for (const OrderFunction &f : registered_order()) {
    uint64_t seed = 1;
    for (const OrderRange &range : f.ranges) {
      const uint64_t count = range.x.samples ? range.x.samples
                             : f.test_samples ? f.test_samples
                                              : kSamplesPerRange;
      const std::vector<double> args = sample(range.x, f.elem, count, seed++);
      const SlotStats stats = measure_order(f, range.order, args);
      for (int slot = 0; slot < 3; ++slot)
        for (bool strided : {false, true}) {
          const SweepStats &t = stats[slot][strided];
          EXPECT_LE(t.max_ulp, f.bound[slot])
              << f.name << (strided ? "I" : "") << " " << kSlotNames[slot] << " order "
              << range.order << ": worst argument " << std::hexfloat << t.worst_arg << " gives "
              << t.worst_result;
        }
    }
  }
}

}  // namespace
}  // namespace cvn::test
