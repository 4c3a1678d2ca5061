// The error-function kernels as their callers use them: every count and
// stride form (for the functions that never report, and for the compatible
// build's two methods of sErfcInv and sCdfNormInv, which the kernel-frame
// test leaves out), the Gaussian generator's in-place call of sErfInv LA,
// the symmetries of the inverses, and the compatible build's unit-stride
// sErfcInv and sCdfNormInv in the caller's environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

struct Ordinary {
  const char *name;
  float lo, hi;
};
const Ordinary kFunctions[] = {
    {"sErf", -5.0f, 5.0f},          {"sErfc", -5.0f, 9.5f},       {"sCdfNorm", -13.0f, 6.0f},
    {"sErfcx", -9.0f, 1e30f},       {"sErfInv", -0.999f, 0.999f}, {"sErfcInv", 1e-6f, 1.999f},
    {"sCdfNormInv", 1e-6f, 0.999f},
};

std::vector<float> arguments(const Ordinary &f, int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> u(f.lo, f.hi);
  std::vector<float> v(n);
  for (float &x : v) x = u(rng);
  return v;
}

// One element through the strided kernel with increments that are not 1.
float strided_alone(const char *name, int slot, float x) {
  float r[3];
  strided_kernel<float>(name, slot)(1, &x, 2, r, 3);
  return r[0];
}

// Every count gives the results of the elements computed alone and touches
// nothing past the last one; strided calls with increments 3 and 2, 0 and
// negative ones agree with strided single elements; in place gives the same.
TEST(ErfCalls, CountsStridesAndInPlace) {
  constexpr int kMax = 70;
  for (const Ordinary &f : kFunctions) {
    const std::vector<float> args = arguments(f, kMax, 3);
    for (int slot = 0; slot < 3; ++slot) {
      const std::string what = std::string(f.name) + " " + kSlotNames[slot];
      std::vector<float> unit_single(kMax), strided_single(kMax);
      for (int i = 0; i < kMax; ++i) {
        unit_kernel<float>(f.name, slot)(1, &args[i], &unit_single[i]);
        strided_single[i] = strided_alone(f.name, slot, args[i]);
      }
      for (int n = 1; n <= kMax; ++n) {
        Guarded<float> a(n), r(n);
        std::copy(args.begin(), args.begin() + n, a.data());
        unit_kernel<float>(f.name, slot)(n, a.data(), r.data());
        for (int i = 0; i < n; ++i) ASSERT_EQ(bits(r[i]), bits(unit_single[i])) << what << " n " << n;
        unit_kernel<float>(f.name, slot)(n, a.data(), a.data());  // in place
        for (int i = 0; i < n; ++i) ASSERT_EQ(bits(a[i]), bits(unit_single[i])) << what << " in place";
        Guarded<float> s((size_t)(n - 1) * 3 + 1), t((size_t)(n - 1) * 2 + 1);
        for (int i = 0; i < n; ++i) s[(size_t)i * 3] = args[i];
        strided_kernel<float>(f.name, slot)(n, s.data(), 3, t.data(), 2);
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(t[(size_t)i * 2]), bits(strided_single[i])) << what << " strided n " << n;
        strided_kernel<float>(f.name, slot)(n, s.data(), 3, s.data(), 3);
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(s[(size_t)i * 3]), bits(strided_single[i])) << what << " strided in place";
      }
      std::vector<float> r(kMax), back((size_t)kMax * 2);
      strided_kernel<float>(f.name, slot)(kMax, args.data(), 0, r.data(), 1);
      for (int i = 0; i < kMax; ++i) EXPECT_EQ(bits(r[i]), bits(strided_single[0])) << what;
      float last = 0;
      std::vector<float> spaced((size_t)kMax * 2);
      for (int i = 0; i < kMax; ++i) spaced[(size_t)i * 2] = args[i];
      strided_kernel<float>(f.name, slot)(kMax, spaced.data(), 2, &last, 0);
      EXPECT_EQ(bits(last), bits(strided_single[kMax - 1])) << what << ": increment 0 keeps the last";
      strided_kernel<float>(f.name, slot)(kMax, spaced.data() + (kMax - 1) * 2, -2,
                                          back.data() + (kMax - 1) * 2, -2);
      for (int i = 0; i < kMax; ++i)
        EXPECT_EQ(bits(back[(size_t)i * 2]), bits(strided_single[i])) << what << " negative";
      std::vector<float> ones(kMax);
      strided_kernel<float>(f.name, slot)(kMax, args.data(), 1, ones.data(), 1);
      for (int i = 0; i < kMax; ++i) EXPECT_EQ(bits(ones[i]), bits(unit_single[i])) << what << " increments 1";
    }
  }
}

// The Gaussian generator calls the LA slot of sErfInv in place with a
// callback that replaces the +-Inf of +-1 by +-3.8325068950653076: status 2
// for each, the replacement stands, and every other element is what a call
// on separate vectors gives (a pass reads all its inputs before writing).
TEST(ErfCalls, GaussianGeneratorCallOfErfInvInPlace) {
  const float kReplacement = 3.8325068950653076f;
  const int n = 70;
  std::vector<float> args = arguments(kFunctions[4], n, 9);
  const int ones[] = {0, 15, 16, 17, 31, 32, 47, 64, 69};  // pass edges and the tail
  for (int k = 0; k < (int)std::size(ones); ++k) args[ones[k]] = k % 2 ? -1.0f : 1.0f;
  for (bool strided : {false, true}) {
    std::vector<float> separate(n);
    {
      Reports quiet;
      unit_kernel<float>("sErfInv", XEL_SLOT_LA)(n, args.data(), separate.data());
    }
    const int inc = strided ? 2 : 1;
    std::vector<float> v((size_t)n * inc);
    for (int i = 0; i < n; ++i) v[(size_t)i * inc] = args[i];
    Reports reports;
    for (int i : ones) reports.replace(i, args[i] > 0 ? kReplacement : -kReplacement);
    if (strided)
      strided_kernel<float>("sErfInv", XEL_SLOT_LA)(n, v.data(), inc, v.data(), inc);
    else
      unit_kernel<float>("sErfInv", XEL_SLOT_LA)(n, v.data(), v.data());
    ASSERT_EQ(reports.list().size(), std::size(ones));
    for (size_t k = 0; k < std::size(ones); ++k) {
      const auto &rep = reports.list()[k];
      EXPECT_EQ(rep.index, ones[k]);
      EXPECT_EQ(rep.status, XEL_ERRSTATUS_DIVBYZERO);
      EXPECT_EQ(rep.name, "vsErfInv");
      // The report reads the argument after the result was stored over it.
      EXPECT_EQ(rep.arg, args[ones[k]] > 0 ? INFINITY : -INFINITY);
      EXPECT_EQ(rep.res, args[ones[k]] > 0 ? INFINITY : -INFINITY);
    }
    for (int i = 0; i < n; ++i) {
      const bool replaced = std::find(std::begin(ones), std::end(ones), i) != std::end(ones);
      const float want = replaced ? std::copysign(kReplacement, args[i]) : separate[i];
      EXPECT_EQ(bits(v[(size_t)i * inc]), bits(want)) << (strided ? "strided " : "") << i;
    }
  }
}

// erfinv(-x) = -erfinv(x); erfcinv(2 - x) = -erfcinv(x) and
// Phi^-1(1 - p) = -Phi^-1(p) wherever both arguments are floats.
TEST(ErfCalls, SymmetriesOfTheInverses) {
  std::mt19937_64 rng(5);
  struct Mirror {
    const char *name;
    float lo, hi, centre;  // x and 2 centre - x, both exact
  };
  const Mirror mirrors[] = {{"sErfInv", 0x1p-30f, 1.0f, 0.0f},
                            {"sErfcInv", 1.0f, 2.0f, 1.0f},
                            {"sCdfNormInv", 0.5f, 1.0f, 0.5f}};
  for (const Mirror &m : mirrors) {
    std::uniform_real_distribution<float> u(m.lo, m.hi);
    std::vector<float> x(4000), mirrored(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = u(rng);
      mirrored[i] = 2 * m.centre - x[i];
    }
    for (int slot = 0; slot < 3; ++slot) {
      for (bool strided : {false, true}) {
        const int n = (int)x.size(), inc = strided ? 2 : 1;
        std::vector<float> y((size_t)n * inc), z((size_t)n * inc);
        Reports quiet;  // the ends of the domains report
        if (strided) {
          strided_kernel<float>(m.name, slot)(n, x.data(), 1, y.data(), inc);
          strided_kernel<float>(m.name, slot)(n, mirrored.data(), 1, z.data(), inc);
        } else {
          unit_kernel<float>(m.name, slot)(n, x.data(), y.data());
          unit_kernel<float>(m.name, slot)(n, mirrored.data(), z.data());
        }
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(z[(size_t)i * inc]), bits(-y[(size_t)i * inc]))
              << m.name << " " << kSlotNames[slot] << std::hexfloat << " at " << x[i]
              << (strided ? " strided" : "");
      }
    }
  }
}

#if !CVN_XEL_AVX2

// The compatible build's unit-stride sErfcInv and sCdfNormInv read no mode:
// the caller's rounding direction and flushing apply.
TEST(ErfCalls, CompatibleUnitKernelsKeepTheCallersEnvironment) {
  for (const char *name : {"sErfcInv", "sCdfNormInv"}) {
    const std::vector<float> args = arguments(name[1] == 'E' ? kFunctions[5] : kFunctions[6], 500, 4);
    std::vector<float> nearest(args.size()), toward_zero(args.size());
    unit_kernel<float>(name, XEL_SLOT_HA)((int)args.size(), args.data(), nearest.data());
    {
      ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default);
      unit_kernel<float>(name, XEL_SLOT_HA)((int)args.size(), args.data(), toward_zero.data());
      EXPECT_EQ(read_mxcsr() & kMxcsrControl, (kMxcsrDefault | 0x6000) & kMxcsrControl) << name;
    }
    int differ = 0;
    for (size_t i = 0; i < args.size(); ++i) {
      EXPECT_LE(std::fabs(toward_zero[i]), std::fabs(nearest[i])) << name << " " << args[i];
      differ += toward_zero[i] != nearest[i];
    }
    EXPECT_GT(differ, 0) << name << ": the caller's rounding direction";

    // Denormals-are-zero of the caller, whatever the mode: 2^-149 reads as 0.
    Reports reports;
    const float tiny = 0x1p-149f;
    float r;
    {
      ScopedFpEnv env(kMxcsrDefault | 0x8040, kX87Default);
      unit_kernel<float>(name, XEL_SLOT_HA)(1, &tiny, &r);
    }
    EXPECT_TRUE(std::isinf(r)) << name;
    ASSERT_EQ(reports.list().size(), 1u) << name;
    EXPECT_EQ(reports.list()[0].status, XEL_ERRSTATUS_DIVBYZERO) << name;
  }
}

#endif

// The x87 control word for the call: all exceptions masked, and in the
// compatible build's unit-stride sErfcInv and sCdfNormInv also 53 bits and
// rounding to nearest.
TEST(ErfCalls, X87ControlForTheCall) {
  x87_for_the_call<float>("sErfcInv", !CVN_XEL_AVX2);
  x87_for_the_call<float>("sCdfNormInv", !CVN_XEL_AVX2);
}

}  // namespace
}  // namespace cvn::test
