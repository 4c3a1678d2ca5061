// The kernel frame's parameters that the exponential and logarithm kernels
// do not use, with small policies of their own: the environments that keep
// the caller's rounding, a function whose every lane goes to its rare-case
// routine, element-by-element strided passes of four lanes, another dead-lane
// fill, and a policy that carries a value of the call.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "cvn_xel.h"
#include "support/fpenv.h"
#include "vecmath/kernel_frame.h"

namespace cvn::test {
namespace {

using namespace cvn::simd;

// r = a / 3 in the vector path; the rare-case routine writes the x87 control
// word it runs under and counts its calls.
thread_local int callout_calls = 0;

template <cvn::xel::Env E, bool every_lane, bool by_element = false, int pass = 8,
          uint32_t silent = 0>
struct Third : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsThird";
  static constexpr int unit_block = 16;
  static constexpr int strided_block = pass;
  static constexpr cvn::xel::Env env = E;
  static constexpr bool strided_by_element = by_element;
  static constexpr uint32_t silent_flags = silent;
  static constexpr float fill = 2.5f;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = every_lane ? (x == x) | ~(x == x) : as_int(x) < I(0);
    return x / L(3.0f);
  }
  static int32_t callout(const float *x, float *y) {
    ++callout_calls;
    EXPECT_NE(*x, 2.5f) << "a dead lane reached the rare-case routine";
    *y = (float)cvn::xel::read_x87_control();
    return 0;
  }
};

template <typename F>
std::vector<float> run(const std::vector<float> &a) {
  std::vector<float> r(a.size());
  cvn::xel::unit<F>((int)a.size(), a.data(), r.data());
  return r;
}

TEST(KernelFrameParameters, CallerRoundingIsKeptWithExceptionsMasked) {
  using F = Third<cvn::xel::Env::caller_rounding, false>;
  const std::vector<float> a = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 26};
  std::vector<float> nearest, toward_zero;
  {
    ScopedFpEnv env(kMxcsrDefault, kX87Default);
    nearest = run<F>(a);
  }
  {
    // Round toward zero with the invalid exception unmasked: the kernel
    // rounds as the caller does and masks the exceptions inside.
    ScopedFpEnv env((kMxcsrDefault | 0x6000) & ~0x80u, kX87Default);
    const FpControl before = fp_control();
    toward_zero = run<F>(a);
    EXPECT_EQ(fp_control(), before);
  }
  int differ = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_LE(std::fabs(toward_zero[i]), std::fabs(nearest[i]));
    differ += toward_zero[i] != nearest[i];
  }
  EXPECT_GT(differ, 0);
}

template <cvn::xel::Env E>
void expect_x87_precision_for_the_call_only(uint16_t loaded) {
  using F = Third<E, true>;
  const uint16_t caller = (kX87Default & ~0x0F3Fu) | 0x0C00 | 0x003B;  // toward zero, 24-bit, OE+ZE... unmasked
  ScopedFpEnv env(kMxcsrDefault, caller);
  const std::vector<float> r = run<F>(std::vector<float>(5, 1.0f));
  for (float v : r) EXPECT_EQ((uint16_t)v & 0x0F3F, loaded);
  EXPECT_EQ(read_x87_control(), caller);
}

TEST(KernelFrameParameters, X87PrecisionSetForTheCallOnly) {
  expect_x87_precision_for_the_call_only<cvn::xel::Env::caller_rounding_x87_53>(0x023F);
  expect_x87_precision_for_the_call_only<cvn::xel::Env::caller_rounding_x87_64>(0x033F);
  expect_x87_precision_for_the_call_only<cvn::xel::Env::thread_mode_x87_64>(0x033F);
}

// The mode-reading environment with the x87 unit at 64 bits sets the MXCSR
// by the mode (flushing here) whatever the caller's, and restores the
// caller's control bits.
TEST(KernelFrameParameters, X87AtSixtyFourBitsReadsTheMode) {
  using F = Third<cvn::xel::Env::thread_mode_x87_64, false>;
  const uint32_t keep = _xelSetMode(XEL_DENORMAL_FLUSH);
  {
    ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default);
    const FpControl before = fp_control();
    const std::vector<float> r = run<F>({0x1p-140f, 1.0f});
    EXPECT_EQ(r[0], 0.0f);                                     // a subnormal read as zero
    EXPECT_EQ(std::bit_cast<uint32_t>(r[1]), 0x3EAAAAABu);  // 1/3 rounded to nearest
    EXPECT_EQ(fp_control(), before);
  }
  _xelSetMode(keep | ((keep & XEL_MODE_DENORMAL_BITS) ? 0 : XEL_DENORMAL_KEEP));
}

TEST(KernelFrameParameters, EveryLaneToTheRoutineButNoDeadLane) {
  using F = Third<cvn::xel::Env::thread_mode, true>;
  for (int n : {1, 7, 8, 9, 16, 17, 31}) {
    callout_calls = 0;
    run<F>(std::vector<float>(n, 1.0f));
    EXPECT_EQ(callout_calls, n);
  }
}

TEST(KernelFrameParameters, ElementByElementStridedAccess) {
  using F = Third<cvn::xel::Env::thread_mode, false, true>;
  const int n = 21;
  std::vector<float> a(n * 3), r(n * 2, -1.0f);
  for (int i = 0; i < n; ++i) a[i * 3] = (float)(i + 1);
  cvn::xel::strided<F>(n, a.data(), 3, r.data(), 2, nullptr, 0);
  for (int i = 0; i < n; ++i) EXPECT_EQ(r[i * 2], (float)(i + 1) / 3.0f);
  float last = 0;
  cvn::xel::strided<F>(n, a.data(), 0, &last, 0, nullptr, 0);
  EXPECT_EQ(last, 1.0f / 3.0f);
}

// Passes of two and four elements read one by one into a wider vector: the
// lanes beyond them are dead, never reach the rare-case routine, and the
// last n mod pass elements go one at a time.
template <int pass>
void short_passes() {
  using F = Third<cvn::xel::Env::thread_mode, true, true, pass>;
  using G = Third<cvn::xel::Env::thread_mode, false, true, pass>;
  for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 13}) {
    std::vector<float> a((size_t)n * 3), r((size_t)n * 2, -1.0f);
    for (int i = 0; i < n; ++i) a[(size_t)i * 3] = (float)(i + 1);
    callout_calls = 0;
    cvn::xel::strided<F>(n, a.data(), 3, r.data(), 2, nullptr, 0);
    EXPECT_EQ(callout_calls, n) << "pass " << pass << " n " << n;
    cvn::xel::strided<G>(n, a.data(), 3, r.data(), 2, nullptr, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(r[(size_t)i * 2], (float)(i + 1) / 3.0f) << i;
  }
}

TEST(KernelFrameParameters, PassesOfTwoAndFourElements) {
  short_passes<2>();
  short_passes<4>();
}

// A silent flag raised by the work is cleared; one the caller had stays.
TEST(KernelFrameParameters, SilentFlagsAreNotRaised) {
  using F = Third<cvn::xel::Env::thread_mode, false, false, 8, 0x20>;
  const std::vector<float> a = {1, 2, 4, 5};
  for (uint32_t caller_flags : {0u, 0x20u, 0x01u}) {
    ScopedFpEnv env(kMxcsrDefault | caller_flags, kX87Default);
    run<F>(a);
    std::vector<float> r(a.size() * 2);
    cvn::xel::strided<F>((int)a.size(), a.data(), 1, r.data(), 2, nullptr, 0);
    EXPECT_EQ(read_mxcsr() & kMxcsrFlags, caller_flags);
  }
}

// r = a b for the b of the call.
struct Times : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdTimes";
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  double b;
  template <class L>
  L compute(L x, typename L::M &rare) const {
    rare = as_int(x) < typename L::I(0);
    return x * L(b);
  }
  int32_t callout(const double *, double *y) const {
    *y = -b;
    return 0;
  }
};

TEST(KernelFrameParameters, PolicyCarriesAValueOfTheCall) {
  const std::vector<double> a = {1, 2, -3, 4, 5, 6, 7, 8, 9, 10, -11};
  std::vector<double> r(a.size());
  cvn::xel::unit((int)a.size(), a.data(), r.data(), Times{{}, 2.5});
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(r[i], a[i] < 0 ? -2.5 : a[i] * 2.5);
  std::vector<double> r2(a.size() * 2);
  cvn::xel::strided((int)a.size(), a.data(), 1, r2.data(), 2, nullptr, 0, Times{{}, -1.0});
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(r2[i * 2], a[i] < 0 ? 1.0 : -a[i]);
}

// A per-element function of two arguments, r = a - 2 b, computed only by its
// rare-case routine: every element reaches it once, the dead lanes of a tail
// too (with the fill in both arguments), and the results land in unit-stride
// and strided calls alike.
thread_local int live_calls = 0, dead_calls = 0;

struct Difference : cvn::xel::PerElement<double> {
  static constexpr const char *name = "vdDifference";
  static constexpr int arguments = 2;
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  static int32_t callout(const double *a, const double *b, double *r) {
    if (*a == 0.75 && *b == 0.75)
      ++dead_calls;
    else
      ++live_calls;
    *r = *a - 2.0 * *b;
    return 0;
  }
};

TEST(KernelFrameParameters, PerElementFormOfTwoArguments) {
  using Vec = cvn::xel::VectorsOf<Difference>;
  for (int n : {1, 3, 7, 8, 9, 17, 23}) {
    std::vector<double> a((size_t)n * 3), b((size_t)n * 2), r((size_t)n * 4, -1.0);
    for (int i = 0; i < n; ++i) {
      a[(size_t)i * 3] = i + 1.0;
      b[(size_t)i * 2] = 0.25 * i;
    }
    live_calls = dead_calls = 0;
    cvn::xel::strided<Difference>(n, Vec{{a.data(), b.data()}, {3, 2}, {r.data()}, {4}}, nullptr, 0);
    EXPECT_EQ(live_calls, n) << "strided n " << n;
    for (int i = 0; i < n; ++i) EXPECT_EQ(r[(size_t)i * 4], i + 1.0 - 0.5 * i) << "strided n " << n;
    std::vector<double> ua(n), ub(n), ur(n);
    for (int i = 0; i < n; ++i) {
      ua[i] = a[(size_t)i * 3];
      ub[i] = b[(size_t)i * 2];
    }
    live_calls = dead_calls = 0;
    cvn::xel::unit<Difference>(n, Vec{{ua.data(), ub.data()}, {1, 1}, {ur.data()}, {1}});
    EXPECT_EQ(live_calls, n) << "unit n " << n;
    EXPECT_EQ((live_calls + dead_calls) % Difference::V::lanes, 0) << "unit n " << n;
    for (int i = 0; i < n; ++i) EXPECT_EQ(ur[i], ua[i] - 2.0 * ub[i]) << "unit n " << n;
  }
}

}  // namespace
}  // namespace cvn::test
