// Sampled accuracy of every declared vector function (tests/accuracy_data/),
// with the known hard arguments its data lists, in every slot of its
// unit-stride and strided records, against MPFR; a strided kernel whose
// last elements (after its last full pass) compute otherwise than its
// passes is measured one element a call as well.  The exhaustive sweeps are
// tools/ulp_sweep's.
//
// The bounds hold on any processor: in the check program (the check build of
// the kernel library, with the estimate switch) every function whose bits
// depend on the reciprocal or reciprocal-square-root estimate is measured
// again under the two ends of the band the architecture allows and two
// estimates spread over it, against the same bounds; the others are left to
// the shipped program.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "support/complex_ulp.h"
#include "support/ulp.h"

namespace cvn::test {
namespace {

constexpr uint64_t kSamplesPerRange = 20000;
// Pairs: the references cost more (MPFR's pow), the ranges are more.
constexpr uint64_t kPairsPerRange = 6000;

// Where the worst case came from, when several estimate models ran.
std::string under(const std::string &estimate) {
  return estimate.empty() ? "" : " (estimates: " + estimate + ")";
}

// The reference of each argument is computed once for the three slots, both
// forms and every estimate model.
TEST(Accuracy, EveryDeclaredFunctionWithinItsBounds) {
  const std::vector<EstimateModel> models = measured_estimates();
  for (const UnaryFunction &f : registered_unary()) {
    const uint64_t count = f.test_samples ? f.test_samples : kSamplesPerRange;
    std::vector<std::vector<double>> args;
    uint64_t seed = 1;
    bool depends = false;
    for (const Range &range : f.ranges) {
      args.push_back(sample(range, f.elem, range.samples ? range.samples : count, seed++));
      depends = depends || depends_on_estimates(f, args.back());
    }
    if (!f.hard.empty()) {
      args.push_back(f.hard);
      depends = depends || depends_on_estimates(f, args.back());
    }
    if (estimate_switch() && !depends) continue;
    SlotStats total;
    for (const std::vector<double> &a : args) {
      const SlotStats part = measure_unary(f, a, References(f, a), models);
      for (int slot = 0; slot < 3; ++slot)
        for (int form = 0; form < 2; ++form) total[slot][form].merge(part[slot][form]);
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int strided = 0; strided < 2; ++strided) {
        const SweepStats &t = total[slot][strided];
        EXPECT_LE(t.max_ulp, f.bound[slot])
            << f.name << (strided ? "I" : "") << " " << kSlotNames[slot] << ": worst argument "
            << std::hexfloat << t.worst_arg << " gives " << t.worst_result << under(t.estimate);
      }
  }
}

TEST(Accuracy, EveryDeclaredTwoArgumentFunctionWithinItsBounds) {
  const std::vector<EstimateModel> models = measured_estimates();
  for (const BinaryFunction &f : registered_binary()) {
    std::vector<std::vector<double>> a(f.ranges.size()), b(f.ranges.size());
    bool depends = false;
    for (size_t r = 0; r < f.ranges.size(); ++r) {
      sample_pairs(f.ranges[r], f.elem, kPairsPerRange, r + 1, a[r], b[r]);
      depends = depends || depends_on_estimates(f, a[r], b[r]);
    }
    if (!f.hard.empty()) {
      a.emplace_back();
      b.emplace_back();
      for (const auto &[ha, hb] : f.hard) {
        a.back().push_back(ha);
        b.back().push_back(hb);
      }
      depends = depends || depends_on_estimates(f, a.back(), b.back());
    }
    if (estimate_switch() && !depends) continue;
    PairSlotStats total;
    for (size_t r = 0; r < a.size(); ++r) {
      const PairSlotStats part = measure_binary(f, a[r], b[r], true, models);
      for (int slot = 0; slot < 3; ++slot)
        for (int form = 0; form < 2; ++form) total[slot][form].merge(part[slot][form]);
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < 2; ++form) {
        const PairSweepStats &t = total[slot][form];
        EXPECT_LE(t.max_ulp, f.bound[slot])
            << f.name << (form ? "I" : "") << " " << kSlotNames[slot] << ": worst arguments "
            << std::hexfloat << t.worst_a << ", " << t.worst_b << " give " << t.worst_result
            << under(t.estimate);
      }
  }
}

TEST(Accuracy, EveryDeclaredTwoResultFunctionWithinItsBounds) {
  const std::vector<EstimateModel> models = measured_estimates();
  for (const TwoResultFunction &f : registered_two_result()) {
    std::vector<std::vector<double>> args;
    uint64_t seed = 1;
    bool depends = false;
    for (const Range &range : f.ranges) {
      args.push_back(sample(range, f.elem, kSamplesPerRange, seed++));
      depends = depends || depends_on_estimates(f, args.back());
    }
    if (!f.hard.empty()) {
      args.push_back(f.hard);
      depends = depends || depends_on_estimates(f, args.back());
    }
    if (estimate_switch() && !depends) continue;
    SlotStats total;
    for (const std::vector<double> &a : args) {
      const SlotStats part = measure_two_result(f, a, true, models);
      for (int slot = 0; slot < 3; ++slot)
        for (int form = 0; form < 2; ++form) total[slot][form].merge(part[slot][form]);
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < 2; ++form) {
        const SweepStats &t = total[slot][form];
        EXPECT_LE(t.max_ulp, f.bound[slot])
            << f.name << (form ? "I" : "") << " " << kSlotNames[slot] << ": worst argument "
            << std::hexfloat << t.worst_arg << " gives " << t.worst_result << under(t.estimate);
      }
  }
}

// Functions of an order: each declared order over its arguments, and the
// hard arguments.
TEST(Accuracy, EveryDeclaredOrderFunctionWithinItsBounds) {
  for (const OrderFunction &f : registered_order()) {
    auto within = [&](double order, const std::vector<double> &args) {
      const SlotStats stats = measure_order(f, order, args);
      for (int slot = 0; slot < 3; ++slot)
        for (bool strided : {false, true}) {
          const SweepStats &t = stats[slot][strided];
          EXPECT_LE(t.max_ulp, f.bound[slot])
              << f.name << (strided ? "I" : "") << " " << kSlotNames[slot] << " order " << order
              << ": worst argument " << std::hexfloat << t.worst_arg << " gives " << t.worst_result;
        }
    };
    uint64_t seed = 1;
    for (const OrderRange &range : f.ranges) {
      const uint64_t count = range.x.samples ? range.x.samples
                             : f.test_samples ? f.test_samples
                                              : kSamplesPerRange;
      within(range.order, sample(range.x, f.elem, count, seed++));
    }
    for (const auto &[x, order] : f.hard) within(order, {x});
  }
}

// Complex functions that hold one kernel in all three slots: the HA slot's
// unit-stride and strided kernels are measured against MPC, and the LA and
// EP slots must give their bits.  Those with kernels of their own per slot
// have every slot measured against its bound.  The references are computed
// once for every slot, form and estimate model.
constexpr uint64_t kComplexPerCase = 150;

TEST(Accuracy, EveryDeclaredComplexFunctionWithinItsBound) {
  const std::vector<EstimateModel> models = measured_estimates();
  for (const ComplexFunction &f : registered_complex()) {
    // The cases' samples, then each hard argument in a call of its own.
    const size_t groups = f.cases.size() + f.hard.size();
    std::vector<std::vector<Complex>> a(groups), b(groups);
    bool depends = false;
    for (size_t c = 0; c < groups; ++c) {
      if (c < f.cases.size()) {
        const uint64_t count = f.cases[c].samples ? f.cases[c].samples : kComplexPerCase;
        sample_complex(f, f.cases[c], count, c + 1, a[c], b[c]);
      } else {
        hard_complex(f, c - f.cases.size(), a[c], b[c]);
      }
      depends = depends || depends_on_estimates(f, a[c], b[c]);
    }
    // Those whose bits do not depend on the estimates run once, also in the
    // check build, where they are measured at its own optimisation.
    const std::vector<EstimateModel> runs = depends ? models : std::vector<EstimateModel>{EstimateModel{}};
    ComplexStats total[3][2];
    for (size_t c = 0; c < groups; ++c) {
      const ComplexReferences references(f, a[c], b[c]);
      for (const ComplexRun &run : run_complex(f, a[c], b[c], runs))
        for (int form = 0; form < kForms; ++form) {
          if (run.results[XEL_SLOT_HA][form].empty()) continue;
          // The strided kernel's figure covers its runs of whole vectors and
          // of one element a call.
          const int strided = std::min(form, kStrided);
          auto measured = [&](int slot) {
            ComplexStats s = measure_complex(f, a[c], b[c], run.results[slot][form], references);
            s.estimate = run.estimate;
            total[slot][strided].merge(s);
          };
          measured(XEL_SLOT_HA);
          for (int slot : {XEL_SLOT_LA, XEL_SLOT_EP}) {
            if (f.slots_differ()) {
              measured(slot);
              continue;
            }
            const std::vector<Complex> &r = run.results[XEL_SLOT_HA][form];
            const std::vector<Complex> &other = run.results[slot][form];
            for (size_t i = 0; i < r.size(); ++i)
              ASSERT_TRUE(
                  std::bit_cast<uint64_t>(other[i].re) == std::bit_cast<uint64_t>(r[i].re) &&
                  std::bit_cast<uint64_t>(other[i].im) == std::bit_cast<uint64_t>(r[i].im))
                  << f.name << " slot " << slot << under(run.estimate);
          }
        }
    }
    for (int slot = 0; slot < 3; ++slot)
      for (int strided = 0; strided < 2; ++strided) {
        if (!f.slots_differ() && slot != XEL_SLOT_HA) continue;
        const ComplexStats &t = total[slot][strided];
        const double bound = f.slots_differ() ? f.slot_bounds[slot] : f.bound;
        EXPECT_LE(t.max_ulp, bound) << f.name << (strided ? "I" : "") << " "
                                    << kSlotNames[slot] << ": worst argument (" << std::hexfloat
                                    << t.worst_a.re << ", " << t.worst_a.im << ") ^ ("
                                    << t.worst_b.re << ", " << t.worst_b.im << ") gives ("
                                    << t.worst_result.re << ", " << t.worst_result.im << ")"
                                    << under(t.estimate);
      }
  }
}

}  // namespace
}  // namespace cvn::test
