// The division and power kernels as their callers use them: the frame's
// behaviour for two arguments (pair_kernels.h), the compatible build's
// unit-stride Div in the caller's environment, and Pow and Powr alike
// wherever neither goes to its rare-case routine.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kernel_calls.h"
#include "pair_kernels.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

const PairSubject kSubjects[] = {
    {"sDiv", true, {-100, 0.5}, {100, 100}, {{1, 0}, {0, 0}}, {2, 2}, {1, 0x1p126}, 0, true},
    {"dDiv", true, {-100, 0.5}, {100, 100}, {{1, 0}, {0, 0}}, {2, 2}, {1, 0x1p-1022}, 0, true},
    {"sPow", true, {0.1, -8}, {10, 8}, {{-2, 0.5}, {2, 200}}, {1, 3}, {-2, 3}},
    {"sPowr", true, {0.1, -8}, {10, 8}, {{-2, 2}, {2, 200}}, {1, 3}, {0x1p-140, 0.5}},
    {"dPow", true, {0.1, -8}, {10, 8}, {{-2, 0.5}, {2, 2000}}, {1, 3}, {-2, 3}, 16},
    {"dPowr", true, {0.1, -8}, {10, 8}, {{-2, 2}, {2, 2000}}, {1, 3}, {0x1p-1070, 0.5}, 16},
};

TEST(DivPowFrame, EveryCountGivesTheResultsOfSingleElements) {
  for (const PairSubject &s : kSubjects) check_every_count(s);
}
TEST(DivPowFrame, ReportsInElementOrderAndReplacedResults) {
  for (const PairSubject &s : kSubjects) check_reports(s);
}
TEST(DivPowFrame, InPlaceOverEitherArgument) {
  for (const PairSubject &s : kSubjects) check_in_place(s);
}
TEST(DivPowFrame, CountsBelowOneTouchNothing) {
  for (const PairSubject &s : kSubjects) check_counts_below_one(s);
}
TEST(DivPowFrame, StridedIncrementsZeroNegativeAndOne) {
  for (const PairSubject &s : kSubjects) check_strided_increments(s);
}
TEST(DivPowFrame, CallersEnvironmentComesBack) {
  for (const PairSubject &s : kSubjects) check_callers_environment(s);
}

// The compatible build's unit-stride Div divides in the caller's rounding
// with the x87 unit at 53 bits and all exceptions masked for the call (a
// callback sees that word), and gives both back; the strided kernels and the
// AVX2 build's round to nearest.
template <typename T>
void caller_rounding(const char *name, T a, T b) {
  const bool keeps = !CVN_XEL_AVX2;
  const T nearest = a / b, toward_zero = std::nextafter(nearest, T(0));  // a / b rounds up
  static uint16_t seen;
  seen = 0;
  struct Callback {
    static int32_t see(cvn_xel_error_context *) {
      seen = read_x87_control();
      return 0;
    }
  };
  ModeScope mode(XEL_ERRMODE_CALLBACK);
  const cvn_xel_error_callback saved = _xelSetErrorCallBack(&Callback::see);
  {
    ScopedFpEnv env(kMxcsrDefault | 0x6000, 0x0C3B);  // toward zero; x87 24-bit, toward zero
    const uint16_t caller = read_x87_control();
    const T x[2] = {a, 1}, y[2] = {b, 0};
    T r[4];
    // The AVX2 build's LA and EP slots are the reciprocal estimates.
    for (int slot = 0; slot < 3; ++slot) {
      if (!keeps && slot != XEL_SLOT_HA) continue;
      const std::string what = std::string(name) + " " + kSlotNames[slot];
      {
        kernel_of<TwoArgumentUnitKernel<T>>(name, false, slot)(2, x, y, r);
        EXPECT_EQ(r[0], keeps ? toward_zero : nearest) << what;
        EXPECT_EQ(seen, keeps ? (caller & 0xF0C0) | 0x023F : caller | 0x3F) << what;
        EXPECT_EQ(read_x87_control(), caller) << what;
      }
      kernel_of<TwoArgumentStridedKernel<T>>(name, true, slot)(2, x, 1, y, 1, r, 2);
      EXPECT_EQ(r[0], nearest) << what << ": strided kernels follow the mode";
    }
  }
  _xelSetErrorCallBack(saved);
}

TEST(DivPowCalls, CompatibleUnitDivInTheCallersEnvironment) {
  caller_rounding<float>("sDiv", 1.0f, 3.0f);
  caller_rounding<double>("dDiv", 1.0, 10.0);
}

// Pow and Powr share their vector paths: on pairs that none of the lane
// tests flags the two give the same bits in every slot and form.
template <typename T>
void pow_equals_powr(const std::string &letter) {
  const int n = 1000;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> ua(0.05, 20), ub(-6, 6);
  std::vector<T> a(n), b(n), p(n), q(n);
  for (int i = 0; i < n; ++i) a[i] = (T)ua(rng), b[i] = (T)ub(rng);
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      for (const auto &[name, out] : {std::pair{letter + "Pow", &p}, std::pair{letter + "Powr", &q}}) {
        if (strided)
          kernel_of<TwoArgumentStridedKernel<T>>(name, true, slot)(n, a.data(), 1, b.data(), 1,
                                                                   out->data(), 1);
        else
          kernel_of<TwoArgumentUnitKernel<T>>(name, false, slot)(n, a.data(), b.data(), out->data());
      }
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(bits(p[i]), bits(q[i])) << letter << " " << kSlotNames[slot] << " " << a[i]
                                          << " ^ " << b[i];
    }
}

TEST(DivPowCalls, PowAndPowrAgreeOnTheVectorPath) {
  pow_equals_powr<float>("s");
  pow_equals_powr<double>("d");
}

}  // namespace
}  // namespace cvn::test
