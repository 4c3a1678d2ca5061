// The element-wise kernels of real arguments as their callers use them: the
// frame's behaviour for two arguments and for two results (pair_kernels.h),
// and the compatible build's unit-stride kernels that keep the caller's
// environment.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel_calls.h"
#include "pair_kernels.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

constexpr double kInf = INFINITY, kNan = NAN;

// Ordinary ranges, up to two reported pairs with their statuses, and a pair
// the rare-case routine settles quietly (where the function has one).
const PairSubject kSubjects[] = {
    {"sAdd", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"sSub", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"sMul", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"dAdd", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"dSub", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}, 0, true},
    {"dMul", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"sCopySign", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, -1}},
    {"dCopySign", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, -1}},
    {"sNextAfter", true, {-100, -100}, {100, 100}, {{0, 1}, {0x1.fffffep127, kInf}}, {4, 3}, {kInf, 0}},
    {"dNextAfter", true, {-100, -100}, {100, 100}, {{0, 1}, {0x1.fffffffffffffp1023, kInf}}, {4, 3}, {kInf, 0}},
    {"sFdim", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kInf, 1}},
    {"dFdim", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kInf, 1}},
    {"sFmax", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"sFmin", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"dFmax", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"dFmin", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kNan, 1}},
    {"sMaxMag", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kInf, 1}},
    {"sMinMag", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kInf, 1}},
    {"dMaxMag", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kInf, 1}},
    {"dMinMag", true, {-100, -100}, {100, 100}, {}, {0, 0}, {kInf, 1}},
    {"sRemainder", true, {-1e6, 0.5}, {1e6, 100}, {{1, 0}}, {1, 0}, {0x1p100, 3}},
    {"dRemainder", true, {-1e12, 0.5}, {1e12, 100}, {{1, 0}}, {1, 0}, {0x1p100, 3}},
    {"sFmod", true, {-1e6, 0.5}, {1e6, 100}, {{1, 0}, {kInf, 0x1p120}}, {2, 2}, {0x1p100, 3}},
    {"dFmod", true, {-1e12, 0.5}, {1e12, 100}, {{1, 0}, {-kInf, 0x1p1000}}, {2, 2}, {0x1p100, 3}},
    {"sModf", false, {-100, 0}, {100, 0}, {}, {0, 0}, {kInf, 0}, 0, true},
    {"dModf", false, {-100, 0}, {100, 0}, {}, {0, 0}, {kNan, 0}, 0, true},
};

TEST(ElementwiseFrame, EveryCountGivesTheResultsOfSingleElements) {
  for (const PairSubject &s : kSubjects) check_every_count(s);
}
TEST(ElementwiseFrame, ReportsInElementOrderAndReplacedResults) {
  for (const PairSubject &s : kSubjects) check_reports(s);
}
TEST(ElementwiseFrame, InPlaceOverEitherArgument) {
  for (const PairSubject &s : kSubjects) check_in_place(s);
}
TEST(ElementwiseFrame, CountsBelowOneTouchNothing) {
  for (const PairSubject &s : kSubjects) check_counts_below_one(s);
}
TEST(ElementwiseFrame, StridedIncrementsZeroNegativeAndOne) {
  for (const PairSubject &s : kSubjects) check_strided_increments(s);
}
TEST(ElementwiseFrame, CallersEnvironmentComesBack) {
  for (const PairSubject &s : kSubjects) check_callers_environment(s);
}

// The compatible build's unit-stride vdSub rounds as the caller's MXCSR
// says, and its Modf kernels keep subnormals whatever the caller's flushing
// and raise no inexact flag; every other kernel follows the thread's mode
// (here: round to nearest, no flushing) and Modf's truncation raises
// inexact.
TEST(ElementwiseCalls, CompatibleUnitKernelsInTheCallersEnvironment) {
  const bool keeps = !CVN_XEL_AVX2;
  const double a[2] = {1, 2.5}, b[2] = {0x1p-60, 0};
  double r[4];
  for (int slot = 0; slot < 3; ++slot) {
    {
      ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default);  // toward zero
      kernel_of<TwoArgumentUnitKernel<double>>("dSub", false, slot)(2, a, b, r);
      EXPECT_EQ(r[0], keeps ? 1 - 0x1p-53 : 1.0) << kSlotNames[slot];
      kernel_of<TwoArgumentStridedKernel<double>>("dSub", true, slot)(2, a, 1, b, 1, r, 2);
      EXPECT_EQ(r[0], 1.0) << kSlotNames[slot] << " strided";
    }
    {
      ScopedFpEnv env(kMxcsrDefault | 0x8040, kX87Default);  // flush-to-zero, denormals-are-zero
      const float x[2] = {-1e-40f, 2.5f};
      float r1[2], r2[2];
      kernel_of<TwoResultUnitKernel<float>>("sModf", false, slot)(2, x, r1, r2);
      EXPECT_EQ(bits(r1[0]), 0x80000000u);
      EXPECT_EQ(r2[0], -1e-40f);
      EXPECT_EQ(r2[1], 0.5f);
      EXPECT_EQ((read_mxcsr() & 0x20) != 0, !keeps) << kSlotNames[slot] << ": inexact";
    }
  }
}

// Modf with r1 and r2 the same vector leaves the fractional parts: every
// pass stores r1 before r2, in every form and slot.
TEST(ElementwiseCalls, ModfIntoOneVectorKeepsTheFractionalParts) {
  std::vector<double> x(45);
  for (size_t i = 0; i < x.size(); ++i) x[i] = (double)i * 1.25 - 20 + (i == 7 ? INFINITY : 0);
  for (int slot = 0; slot < 3; ++slot)
    for (int inc : {1, 2}) {
      const int n = (int)x.size();
      std::vector<double> r((size_t)n * inc);
      std::vector<float> xf(x.begin(), x.end()), rf((size_t)n * inc);
      if (inc == 1) {
        kernel_of<TwoResultUnitKernel<double>>("dModf", false, slot)(n, x.data(), r.data(), r.data());
        kernel_of<TwoResultUnitKernel<float>>("sModf", false, slot)(n, xf.data(), rf.data(), rf.data());
      } else {
        kernel_of<TwoResultStridedKernel<double>>("dModf", true, slot)(n, x.data(), 1, r.data(), 2, r.data(), 2);
        kernel_of<TwoResultStridedKernel<float>>("sModf", true, slot)(n, xf.data(), 1, rf.data(), 2, rf.data(), 2);
      }
      for (int i = 0; i < n; ++i) {
        double ip;
        const double frac = std::modf(x[i], &ip);
        EXPECT_EQ(bits(r[(size_t)i * inc]), bits(frac)) << kSlotNames[slot] << " " << i;
        float ipf;
        EXPECT_EQ(bits(rf[(size_t)i * inc]), bits(std::modf(xf[i], &ipf))) << kSlotNames[slot] << " " << i;
      }
    }
}

// Fdim compares quietly in the AVX2 build's passes (a quiet NaN raises no
// invalid flag there) and signalling in its strided one-element steps and
// everywhere in the compatible build.
TEST(ElementwiseCalls, FdimComparisonsQuietAndSignalling) {
  const float a[17] = {NAN, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const float b[17] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  float r[34];
  struct Call {
    bool strided;
    int n, at;  // the NaN at element `at` of n
  };
  for (const Call c : {Call{false, 1, 0}, Call{false, 17, 0}, Call{true, 17, 0}, Call{true, 1, 0}}) {
    for (int slot = 0; slot < 3; ++slot) {
      ScopedFpEnv env(kMxcsrDefault, kX87Default);
      if (c.strided)
        kernel_of<TwoArgumentStridedKernel<float>>("sFdim", true, slot)(c.n, a, 1, b, 1, r, 2);
      else
        kernel_of<TwoArgumentUnitKernel<float>>("sFdim", false, slot)(c.n, a, b, r);
      // The strided pass of 16 elements holds the NaN; alone it is a
      // one-element step.
      const bool signals = !CVN_XEL_AVX2 || (c.strided && c.n == 1);
      EXPECT_EQ((read_mxcsr() & 0x1) != 0, signals)
          << kSlotNames[slot] << (c.strided ? " strided" : " unit") << " n " << c.n;
      EXPECT_TRUE(std::isnan(r[0]));
    }
  }
}

}  // namespace
}  // namespace cvn::test
