// The sine-cosine kernels as their callers use them: the frame's behaviour
// for two results (pair_kernels.h), with the distributions' calls that put
// r1 or r2 over the argument vector.
#include <gtest/gtest.h>

#include <cmath>

#include "pair_kernels.h"

namespace cvn::test {
namespace {

const PairSubject kSubjects[] = {
    {"sSinCos", false, {-1e6, 0}, {1e6, 0}, {{INFINITY, 0}, {-INFINITY, 0}}, {1, 1}, {NAN, 0}},
    {"sSinCospi", false, {-1e3, 0}, {1e3, 0}, {}, {0, 0}, {NAN, 0}},
    {"dSinCospi", false, {-1e6, 0}, {1e6, 0}, {}, {0, 0}, {NAN, 0}},
    {"dSinCos", false, {-1e6, 0}, {1e6, 0}, {{INFINITY, 0}, {-INFINITY, 0}}, {1, 1}, {NAN, 0}},
    // Every slot's large-argument path, EP's through its rare-case routine.
    {"dSinCos", false, {-1e300, 0}, {1e300, 0}, {{INFINITY, 0}, {-INFINITY, 0}}, {1, 1}, {NAN, 0}},
};

TEST(SinCosFrame, EveryCountGivesTheResultsOfSingleElements) {
  for (const PairSubject &s : kSubjects) check_every_count(s);
}
TEST(SinCosFrame, ReportsInElementOrderAndBothResultsReplaced) {
  for (const PairSubject &s : kSubjects) check_reports(s);
}
TEST(SinCosFrame, InPlaceOverTheArgument) {
  for (const PairSubject &s : kSubjects) check_in_place(s);
}
TEST(SinCosFrame, CountsBelowOneTouchNothing) {
  for (const PairSubject &s : kSubjects) check_counts_below_one(s);
}
TEST(SinCosFrame, StridedIncrementsZeroNegativeAndOne) {
  for (const PairSubject &s : kSubjects) check_strided_increments(s);
}
TEST(SinCosFrame, CallersEnvironmentComesBack) {
  for (const PairSubject &s : kSubjects) check_callers_environment(s);
}

}  // namespace
}  // namespace cvn::test
