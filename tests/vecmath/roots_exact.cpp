// The exact functions (rounding, fractional part, absolute value, square)
// against their C references on a sample, in every environment, slot and
// form (support/exact.h; tools/exact_sweep checks every float).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "kernel_calls.h"
#include "support/exact.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

std::vector<double> exact_sample(Elem elem) {
  std::vector<double> args = exact_specials(elem);
  const double big = elem == Elem::f32 ? 0x1p25 : 0x1p54;
  const double max = elem == Elem::f32 ? 0x1.fffffep127 : 0x1.fffffffffffffp1023;
  // Every binade, and densely the magnitudes where rounding happens.
  for (const Range &r : {Range{-max, max}, Range{0.125, big}, Range{-big, -0.125}}) {
    const std::vector<double> s = sample(r, elem, 3000, args.size());
    args.insert(args.end(), s.begin(), s.end());
  }
  // Integers and halves, and their neighbours.
  for (int i = 0; i < 1000; ++i) {
    const double k = std::ldexp((double)(i * 7919 % 1000 + 1), i % (elem == Elem::f32 ? 23 : 52));
    for (double x : {k, k + 0.5, std::nextafter(k + 0.5, 0.0), std::nextafter(k, big)})
      args.push_back(elem == Elem::f32 ? (double)(float)x : x);
  }
  return args;
}

TEST(RootsExact, AgreeWithTheCLibraryInEveryEnvironment) {
  for (const ExactFunction &f : registered_exact()) {
    const std::vector<double> args = exact_sample(f.elem);
    _xelClearErrStatus();
    for (const Environment &env : exact_environments()) {
      for (int slot = 0; slot < 3; ++slot) {
        for (bool strided : {false, true}) {
          const ExactStats s = check_exact(f, slot, strided, env, args, 7);
          EXPECT_EQ(s.mismatches, 0u) << f.name << " " << kSlotNames[slot]
                                      << (strided ? " strided, " : ", ") << env.describe();
          for (const ExactMismatch &m : s.first)
            ADD_FAILURE() << std::hexfloat << "  argument " << m.arg << " gives " << m.got
                          << " flags 0x" << std::hex << m.got_flags << ", want " << std::hexfloat
                          << m.want << " flags 0x" << std::hex << m.want_flags;
        }
      }
    }
    EXPECT_EQ(_xelGetErrStatus(), 0) << f.name << " reported";
  }
}

// Integral arguments raise no flag, whatever the count: the partial passes
// compute nothing inexact on their dead lanes.
template <typename T>
void no_flags_for_integers(const std::string &name) {
  std::vector<T> a(40), r(a.size() * 2);
  for (size_t i = 0; i < a.size(); ++i) a[i] = T((i % 7) - 3.0);
  for (int slot = 0; slot < 3; ++slot) {
    for (int n = 1; n <= (int)a.size(); ++n) {
      ScopedFpEnv env(kMxcsrDefault, kX87Default);
      unit_kernel<T>(name, slot)(n, a.data(), r.data());
      strided_kernel<T>(name, slot)(n, a.data(), 1, r.data(), 2);
      EXPECT_EQ(read_mxcsr() & kMxcsrFlags, 0u) << name << " " << kSlotNames[slot] << " n " << n;
    }
  }
}

TEST(RootsExact, NoFlagsFromTheDeadLanes) {
  for (const ExactFunction &f : registered_exact()) {
    if (f.elem == Elem::f32)
      no_flags_for_integers<float>(f.name);
    else
      no_flags_for_integers<double>(f.name);
  }
}

}  // namespace
}  // namespace cvn::test
