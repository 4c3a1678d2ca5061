// Sampled accuracy of every declared vector function (tests/accuracy_data/),
// in every slot of its unit-stride and strided records, against MPFR.  The
// exhaustive sweeps are tools/ulp_sweep's.
#include <gtest/gtest.h>

#include <cmath>

#include "support/ulp.h"

namespace cvn::test {
namespace {

constexpr uint64_t kSamplesPerRange = 20000;
const char *const kSlotNames[3] = {"LA", "HA", "EP"};

// The reference of each argument is computed once for the three slots and
// both forms.
TEST(Accuracy, EveryDeclaredFunctionWithinItsBounds) {
  for (const UnaryFunction &f : registered_unary()) {
    SweepStats total[3][2];
    const uint64_t count = f.test_samples ? f.test_samples : kSamplesPerRange;
    uint64_t seed = 1;
    mpfr_t x, y;
    mpfr_init2(x, 64);
    mpfr_init2(y, 192);
    for (const Range &range : f.ranges) {
      const std::vector<double> args = sample(range, f.elem, count, seed++);
      std::vector<double> results[3][2];
      for (int slot = 0; slot < 3; ++slot)
        for (int strided = 0; strided < 2; ++strided)
          results[slot][strided] = call_unary(f, slot, strided, args);
      for (size_t i = 0; i < args.size(); ++i) {
        mpfr_set_d(x, args[i], MPFR_RNDN);
        f.reference(y, x, MPFR_RNDN);
        for (int slot = 0; slot < 3; ++slot)
          for (int strided = 0; strided < 2; ++strided) {
            SweepStats one;
            one.max_ulp = ulp_error(results[slot][strided][i], y, f.elem);
            one.worst_arg = args[i];
            one.worst_result = results[slot][strided][i];
            one.count = 1;
            total[slot][strided].merge(one);
          }
      }
    }
    mpfr_clear(x);
    mpfr_clear(y);
    for (int slot = 0; slot < 3; ++slot)
      for (int strided = 0; strided < 2; ++strided) {
        const SweepStats &t = total[slot][strided];
        EXPECT_LE(t.max_ulp, f.bound[slot])
            << f.name << (strided ? "I" : "") << " " << kSlotNames[slot] << ": worst argument "
            << std::hexfloat << t.worst_arg << " gives " << t.worst_result;
      }
  }
}

}  // namespace
}  // namespace cvn::test
