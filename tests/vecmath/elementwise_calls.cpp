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

}  // namespace
}  // namespace cvn::test
