// Sampled accuracy of every declared vector function (tests/accuracy_data/),
// in every slot of its unit-stride and strided records, against MPFR.  The
// exhaustive sweeps are tools/ulp_sweep's.
//
// A kernel that stands in an earlier slot too, and a strided kernel whose
// results are bit for bit those of the unit-stride kernel of its slot, have
// the error measured for that one.
#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "support/ulp.h"

namespace cvn::test {
namespace {

constexpr uint64_t kSamplesPerRange = 20000;
const char *const kSlotNames[3] = {"LA", "HA", "EP"};

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
  return true;
}

TEST(Accuracy, EveryDeclaredFunctionWithinItsBounds) {
  for (const UnaryFunction &f : registered_unary()) {
    SweepStats total[3][2];
    uint64_t seed = 1;
    for (const Range &range : f.ranges) {
      const std::vector<double> args = sample(range, f.elem, kSamplesPerRange, seed++);
      std::map<cvn_xel_kernel, SweepStats> by_kernel;  // unit-stride kernels measured
      for (int slot = 0; slot < 3; ++slot) {
        const cvn_xel_kernel unit = record(f.name, false)->ttab[slot];
        const std::vector<double> unit_results = call_unary(f, slot, false, args);
        if (!by_kernel.count(unit)) by_kernel[unit] = measure(f, args, unit_results);
        const SweepStats unit_stats = by_kernel[unit];
        const std::vector<double> strided_results = call_unary(f, slot, true, args);
        total[slot][0].merge(unit_stats);
        total[slot][1].merge(same_bits(strided_results, unit_results)
                                 ? unit_stats
                                 : measure(f, args, strided_results));
      }
    }
    for (int slot = 0; slot < 3; ++slot)
      for (bool strided : {false, true}) {
        const SweepStats &s = total[slot][strided];
        EXPECT_LE(s.max_ulp, f.bound[slot])
            << f.name << (strided ? "I" : "") << " " << kSlotNames[slot] << ": worst argument "
            << std::hexfloat << s.worst_arg << " gives " << s.worst_result;
      }
  }
}

}  // namespace
}  // namespace cvn::test
