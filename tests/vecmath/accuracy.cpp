// Sampled accuracy of every declared vector function (tests/accuracy_data/),
// in every slot of its unit-stride and strided records, against MPFR.  The
// exhaustive sweeps are tools/ulp_sweep's.
#include <gtest/gtest.h>

#include "support/ulp.h"

namespace cvn::test {
namespace {

constexpr uint64_t kSamplesPerRange = 20000;
const char *const kSlotNames[3] = {"LA", "HA", "EP"};

TEST(Accuracy, EveryDeclaredFunctionWithinItsBounds) {
  for (const UnaryFunction &f : registered_unary()) {
    for (int slot = 0; slot < 3; ++slot) {
      for (bool strided : {false, true}) {
        SweepStats total;
        uint64_t seed = 1;
        const uint64_t count = f.test_samples ? f.test_samples : kSamplesPerRange;
        for (const Range &range : f.ranges)
          total.merge(measure(f, slot, strided, sample(range, f.elem, count, seed++)));
        EXPECT_LE(total.max_ulp, f.bound[slot])
            << f.name << (strided ? "I" : "") << " " << kSlotNames[slot] << ": worst argument "
            << std::hexfloat << total.worst_arg << " gives " << total.worst_result;
      }
    }
  }
}

}  // namespace
}  // namespace cvn::test
