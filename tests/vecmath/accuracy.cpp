// Sampled accuracy of every declared vector function (tests/accuracy_data/),
// in every slot of its unit-stride and strided records, against MPFR.  The
// exhaustive sweeps are tools/ulp_sweep's.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "support/complex_ulp.h"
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

// Complex functions hold one kernel in all three slots: the HA slot's
// unit-stride and strided kernels are measured against MPC, and the LA and
// EP slots must give their bits.
constexpr uint64_t kComplexPerCase = 150;

TEST(Accuracy, EveryDeclaredComplexFunctionWithinItsBound) {
  for (const ComplexFunction &f : registered_complex()) {
    ComplexStats total[2];
    uint64_t seed = 1;
    for (const ComplexCase &c : f.cases) {
      std::vector<Complex> a, b;
      sample_complex(f, c, c.samples ? c.samples : kComplexPerCase, seed++, a, b);
      const ComplexReferences references(f, a, b);
      for (bool strided : {false, true}) {
        const std::vector<Complex> r = call_complex(f, XEL_SLOT_HA, strided, a, b);
        total[strided].merge(measure_complex(f, a, b, r, references));
        for (int slot : {XEL_SLOT_LA, XEL_SLOT_EP}) {
          const std::vector<Complex> other = call_complex(f, slot, strided, a, b);
          for (size_t i = 0; i < r.size(); ++i)
            ASSERT_TRUE(std::bit_cast<uint64_t>(other[i].re) == std::bit_cast<uint64_t>(r[i].re) &&
                        std::bit_cast<uint64_t>(other[i].im) == std::bit_cast<uint64_t>(r[i].im))
                << f.name << " slot " << slot;
        }
      }
    }
    for (int strided = 0; strided < 2; ++strided) {
      const ComplexStats &t = total[strided];
      EXPECT_LE(t.max_ulp, f.bound) << f.name << (strided ? "I" : "") << ": worst argument ("
                                    << std::hexfloat << t.worst_a.re << ", " << t.worst_a.im
                                    << ") ^ (" << t.worst_b.re << ", " << t.worst_b.im
                                    << ") gives (" << t.worst_result.re << ", "
                                    << t.worst_result.im << ")";
    }
  }
}

}  // namespace
}  // namespace cvn::test
