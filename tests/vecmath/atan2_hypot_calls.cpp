// The two-argument arctangent and hypotenuse kernels as their callers use
// them: the frame's behaviour for two arguments (pair_kernels.h), with the
// half-turn arctangents' reports of zero pairs.  The compatible build's
// strided Hypot kernels compute with a vector method of their own, not the
// unit-stride kernels' scaled routine: there the checks that compare the
// two forms' bits leave Hypot out.
#include <gtest/gtest.h>

#include <string>

#include "pair_kernels.h"

namespace cvn::test {
namespace {

const PairSubject kSubjects[] = {
    {"sAtan2", true, {-10, -10}, {10, 10}, {{0, 0}, {0, 0}}, {0, 0}, {0x1p-130, 1}, 32},
    {"sAtan2pi", true, {-10, -10}, {10, 10}, {{0, 0}, {-0.0, -0.0}}, {1, 1}, {0x1p-130, 1}, 0,
     false, {32, 0, 32}},
    {"sHypot", true, {-10, -10}, {10, 10}, {{0, 0}, {0, 0}}, {0, 0}, {0x1p70, 1}, 0, true},
    {"dAtan2", true, {-10, -10}, {10, 10}, {{0, 0}, {0, 0}}, {0, 0}, {0x1p-1050, 1}},
    {"dAtan2pi", true, {-10, -10}, {10, 10}, {{0, 0}, {-0.0, -0.0}}, {1, 1}, {0x1p-1050, 1}, 0,
     false, {32, 0, 16}},
    {"dHypot", true, {-10, -10}, {10, 10}, {{0, 0}, {0, 0}}, {0, 0}, {0x1p600, 1}, 0, true},
};

// The subjects whose strided results match their unit-stride ones bit for
// bit in this build.
template <typename Check>
void for_matching_forms(Check check) {
  for (const PairSubject &s : kSubjects)
    if (CVN_XEL_AVX2 || std::string(s.name).find("Hypot") == std::string::npos) check(s);
}

TEST(Atan2HypotFrame, EveryCountGivesTheResultsOfSingleElements) {
  for_matching_forms(check_every_count);
}
TEST(Atan2HypotFrame, ReportsInElementOrderAndReplacedResults) {
  for_matching_forms(check_reports);
}
TEST(Atan2HypotFrame, InPlaceOverEitherArgument) { for_matching_forms(check_in_place); }
TEST(Atan2HypotFrame, CountsBelowOneTouchNothing) {
  for (const PairSubject &s : kSubjects) check_counts_below_one(s);
}
TEST(Atan2HypotFrame, StridedIncrementsZeroNegativeAndOne) {
  for_matching_forms(check_strided_increments);
}
TEST(Atan2HypotFrame, CallersEnvironmentComesBack) {
  for_matching_forms(check_callers_environment);
}

}  // namespace
}  // namespace cvn::test
