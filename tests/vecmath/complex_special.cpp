// Special values, signed zeros and overflow reports of the complex
// arithmetic kernels (the harness is complex_calls.h): the rules of
// infinite and NaN parts in bits, overflow from finite parts reported with
// status 3 by LA and HA (every slot of the compatible build) and never by
// EP.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "complex_calls.h"

namespace cvn::test {
namespace {

constexpr double inf = INFINITY, nan = NAN, omega = DBL_MAX;
constexpr unsigned LAHA = LA | HA;
constexpr int OVERFLOW = XEL_ERRSTATUS_OVERFLOW;

// clang-format off
const CxCase kAdd[] = {
  {"cAdd", {3e38, 1}, {3e38, 2}, {inf, 3}, OVERFLOW, LAHA},
  {"cAdd", {3e38, 1}, {3e38, 2}, {inf, 3}, 0, EP, AVX2},
  {"cSub", {-3e38, 0}, {3e38, 0}, {-inf, 0}, OVERFLOW, LAHA},
  {"cAdd", {nan, 3e38}, {0, 3e38}, {nan, inf}, OVERFLOW, LAHA},  // a NaN part does not prevent it
  {"cAdd", {inf, 1}, {1, 1}, {inf, 2}},
  {"cAdd", {inf, 0}, {-inf, 0}, {nan, 0}},
  {"zAdd", {nan, 1}, {2, 3}, {nan, 4}},  // through the rare-case routine, quietly
  {"zSub", {nan, 1}, {2, 3}, {nan, -2}},
  {"zAdd", {1e308, -1e308}, {1e308, 1}, {inf, -1e308 + 1}, OVERFLOW, LAHA},
  {"zSub", {1, -1e308}, {2, 1e308}, {-1, -inf}, OVERFLOW, LAHA},
  {"zSub", {1, -1e308}, {2, 1e308}, {-1, -inf}, 0, EP, AVX2},
  {"cAdd", {-0.0, -0.0}, {-0.0, -0.0}, {-0.0, -0.0}},
  {"cSub", {0, 0}, {0, 0}, {0, 0}},
  {"zSub", {-0.0, 0}, {0, -0.0}, {-0.0, 0}},
  // Subnormal parts count as zeros under flushing, in the rare-case routine too.
  {"cAdd", {1e-40, 1}, {0, 1}, {0, 2}, 0, ALL, BOTH, FLUSH},
  {"zAdd", {1e-310, 1e308}, {0, 1e308}, {0, inf}, OVERFLOW, LAHA, BOTH, FLUSH},
};

// The rows of the rules (z, w) for cMul; cMulByConj gets conj(w).
struct Rule {
  Cx z, w, r;
};
const Rule kSingleRules[] = {
  {{inf, 0}, {1, 0}, {inf, nan}},     {{inf, nan}, {1, 0}, {inf, nan}},
  {{nan, 0}, {1, 0}, {nan, nan}},     {{inf, 0}, {0, 0}, {nan, nan}},
  {{inf, inf}, {1, 1}, {nan, inf}},   {{inf, inf}, {1, -3}, {inf, -inf}},
  {{1.5, inf}, {1.5, inf}, {-inf, nan}}, {{1, 1}, {inf, nan}, {inf, inf}},
  {{1, -2}, {inf, inf}, {inf, -inf}}, {{-inf, 2}, {0, -1}, {nan, inf}},
  {{0, inf}, {1.5, nan}, {nan, nan}}, {{0, 0}, {inf, 1}, {nan, nan}},
};
const Rule kDoubleRules[] = {
  {{inf, 0}, {1, 0}, {inf, nan}},     {{inf, nan}, {1, 0}, {inf, nan}},
  {{nan, 0}, {1, 0}, {nan, nan}},     {{inf, 0}, {0, 0}, {nan, nan}},
  {{inf, inf}, {1, 1}, {nan, inf}},   {{inf, inf}, {1, -3}, {inf, -inf}},
  {{1, 1}, {inf, nan}, {inf, inf}},   {{nan, nan}, {inf, 0}, {nan, nan}},
  {{0x1p-1074, inf}, {0x1p-1074, nan}, {nan, nan}},
  {{0x1p-1074, inf}, {0x1p-1074, inf}, {-inf, nan}},
  {{-3, inf}, {omega, -inf}, {inf, nan}},
  {{0x1p-1074, -3}, {omega, inf}, {inf, inf}},
  {{omega, omega}, {nan, 2}, {nan, nan}},
};

TEST(ComplexSpecial, InfiniteAndNanPartsOfProducts) {
  std::vector<CxCase> cases;
  for (const Rule &r : kSingleRules) {
    cases.push_back({"cMul", r.z, r.w, r.r});
    cases.push_back({"cMulByConj", r.z, {r.w.re, -r.w.im}, r.r});
  }
  for (const Rule &r : kDoubleRules) {
    cases.push_back({"zMul", r.z, r.w, r.r});
    cases.push_back({"zMulByConj", r.z, {r.w.re, -r.w.im}, r.r});
  }
  run_complex_cases(cases.data(), cases.data() + cases.size());
}

const CxCase kSingleProducts[] = {
  {"cMul", {1, 0}, {1, 0}, {1, 0}},  // EP: through the rare-case routine, its imaginary part zero
  {"cMul", {0, 0}, {-0.0, 0}, {-0.0, 0}},
  {"cMul", {1, 0}, {-1, -0.0}, {-1, -0.0}},
  {"cMulByConj", {1, 0}, {1, 0}, {1, 0}},
  {"cMul", {3e38, 1}, {2, 0}, {inf, 2}, OVERFLOW, LAHA},
  {"cMul", {3e38, 1}, {2, 0}, {inf, 2}, 0, EP, AVX2},
  {"cMulByConj", {3e38, 1}, {2, -0.0}, {inf, 2}, OVERFLOW, LAHA},
  {"cMul", {1e-30, 0}, {1e-30, 0}, {0, 0}},
  // A real part that cancels to 2^-22: EP's routine gives LA and HA's result.
  {"cMul", {1 + 0x1p-11, 1}, {1 + 0x1p-11, 1 + 0x1p-10}, {0x1p-22, 2 + 0x1p-9 + 0x1p-21}},
};

const CxCase kDoubleProducts[] = {
  {"zMul", {1, 2}, {3, 4}, {-5, 10}},
  {"zMulByConj", {1, 2}, {3, 4}, {11, 2}},
  {"zMul", {1e300, 0}, {1e300, 0}, {inf, 0}, OVERFLOW, LAHA},
  {"zMul", {1e300, 0}, {1e300, 0}, {inf, 0}, 0, EP, AVX2},
  {"zMul", {1e300, 1e300}, {1e300, -1e300}, {inf, 0}, OVERFLOW, LAHA},
  {"zMul", {1e300, 1e300}, {1e300, -1e300}, {inf, 0}, 0, EP, AVX2},
  {"zMul", {-3, -3}, {omega, omega}, {0, -inf}, OVERFLOW, LAHA},
  {"zMul", {0, -3}, {omega, 0}, {0, -inf}, OVERFLOW, LAHA},
  {"zMul", {0, -3}, {omega, 0}, {0, -inf}, 0, EP, AVX2},
  {"zMul", {1e300, 1e300}, {1e300, 1e300}, {0, inf}, OVERFLOW, LAHA},
  {"zMul", {1e300, 1e300}, {1e300, 1e300}, {0, inf}, 0, EP, AVX2},
  // x u = 1 + 2^-53 exactly, y v = -2^-81, 80 binades below: dropped, so the
  // tie goes to even; EP keeps it.  One binade closer it counts everywhere.
  {"zMul", {1.5, 0x1p-500}, {3002399751580331 * 0x1p-52, -0x1p419}, {1, -0x1.8p419}, 0, LAHA},
  {"zMul", {1.5, 0x1p-500}, {3002399751580331 * 0x1p-52, -0x1p419}, {1 + 0x1p-52, -0x1.8p419}, 0, EP, AVX2},
  {"zMul", {1.5, 0x1p-500}, {3002399751580331 * 0x1p-52, -0x1p420}, {1 + 0x1p-52, -0x1.8p420}},
  {"zMul", {1.5 * 0x1p-540, 0}, {0x1p-535, 0}, {0x1p-1074, 0}},
  {"zMul", {0x1p-540, 0x1p-600}, {0x1p-535, 0x1p-500}, {0, 0x1p-1040}},
  {"zMul", {-0.0, 0}, {0, -0.0}, {0, 0}},
  {"zMulByConj", {-0.0, 0}, {0, -0.0}, {-0.0, 0}},
  {"zMul", {1.5, -0.0}, {-0.0, 2}, {0, 3}},
  {"zMulByConj", {1.5, -0.0}, {-0.0, 2}, {-0.0, -3}},
  {"zMul", {-0.0, 0}, {1, 1}, {-0.0, 0}},
  {"zMul", {0x1p-500, 1}, {3 * 0x1p500, 3}, {0, 3 * 0x1p500}},  // exact cancellation
  // Under flushing a subnormal part is a zero; the compatible unit-stride
  // kernel reads no mode and never flushes.
  {"zMul", {0x1p-1074, 1}, {1, 0}, {0, 1}, 0, ALL, AVX2, FLUSH},
  {"zMul", {0x1p-1074, 1}, {1, 0}, {0, 1}, 0, ALL, CMPT, FLUSH, STRIDED},
  {"zMul", {0x1p-1074, 1}, {1, 0}, {0x1p-1074, 1}, 0, ALL, CMPT, FLUSH, UNIT},
  {"zMul", {0x1p-1074, 1}, {1, 0}, {0x1p-1074, 1}},
};

TEST(ComplexSpecial, Products) {
  run_complex_cases(kSingleProducts);
  run_complex_cases(kDoubleProducts);
}

const CxCase kSingleQuotients[] = {
  {"cDiv", {1, 2}, {3, 4}, {0.44f, 0.08f}, 0, LAHA},
  {"cDiv", {1, 1}, {0, 0}, {inf, inf}, 0, LAHA},
  {"cDiv", {1, 0}, {0, 0}, {inf, nan}, 0, LAHA},
  {"cDiv", {1, 1}, {-0.0, 0}, {-inf, -inf}, 0, LAHA},
  {"cDiv", {0, 0}, {0, 0}, {nan, nan}},
  {"cDiv", {inf, nan}, {0, 0}, {inf, nan}, 0, LAHA},
  {"cDiv", {nan, 1}, {0, 0}, {nan, nan}},
  {"cDiv", {3e38, 3e38}, {1e-38, 1e-38}, {inf, 0}, OVERFLOW, LAHA},
  {"cDiv", {2e38, 0}, {0.5, 0}, {inf, 0}, OVERFLOW, LAHA},
  {"cDiv", {1, 0}, {1e-40, 0}, {inf, 0}, OVERFLOW, LAHA},
  // Under flushing the subnormal divisor is a zero (the compatible
  // unit-stride kernel keeps the caller's MXCSR instead).
  {"cDiv", {1, 0}, {1e-40, 0}, {inf, nan}, 0, LAHA, AVX2, FLUSH},
  {"cDiv", {1, 0}, {1e-40, 0}, {inf, nan}, 0, LAHA, CMPT, FLUSH, STRIDED},
  {"cDiv", {1e-45, 0}, {3e38, 0}, {0, 0}, 0, LAHA},
  {"cDiv", {inf, 0}, {2, 0}, {inf, nan}, 0, LAHA},
  {"cDiv", {inf, inf}, {1, 1}, {inf, nan}, 0, LAHA},
  {"cDiv", {inf, 1}, {inf, 1}, {nan, nan}, 0, LAHA},
  {"cDiv", {1, 1}, {nan, 0}, {nan, nan}},
  {"cDiv", {1, 2}, {inf, 0}, {0, 0}, 0, LAHA},
  {"cDiv", {1, 2}, {-inf, 0}, {-0.0, -0.0}, 0, LAHA},
  {"cDiv", {1, 1}, {inf, inf}, {0, 0}, 0, LAHA},
  {"cDiv", {3e38, 3e38}, {inf, inf}, {0, 0}, 0, LAHA},  // scaled by 2^-48 first
  {"cDiv", {3e38, 3e38}, {-inf, -inf}, {-0.0, 0}, 0, LAHA},
  // EP: the estimate of 1 / |b|^2, nothing tested.
  {"cDiv", {1, 1}, {0, 0}, {nan, nan}, 0, EP, AVX2},
  {"cDiv", {1, 1}, {1e20, 0}, {0, 0}, 0, EP, AVX2},
  {"cDiv", {1e20, 0}, {1e20, 0}, {nan, 0}, 0, EP, AVX2, 0, UNIT},
  {"cDiv", {1e20, 0}, {1e20, 0}, {0, 0}, 0, EP, AVX2, 0, STRIDED},
};

// The rows of the rules for zDiv (LA and HA), then its edge cases.
const CxCase kDoubleQuotients[] = {
  {"zDiv", {1, 0}, {0, 0}, {inf, nan}, 0, LAHA},
  {"zDiv", {1, 0}, {-0.0, 0}, {-inf, nan}, 0, LAHA},
  {"zDiv", {1, 1}, {0, -0.0}, {inf, inf}, 0, LAHA},
  {"zDiv", {0, 0}, {0, 0}, {nan, nan}},
  {"zDiv", {nan, 1.5}, {0, 0}, {nan, nan}},
  {"zDiv", {inf, nan}, {0, 0}, {inf, nan}, 0, LAHA},
  {"zDiv", {inf, 0}, {1, 1}, {inf, -inf}, 0, LAHA},
  {"zDiv", {inf, inf}, {1, -1}, {nan, inf}, 0, LAHA},
  {"zDiv", {1, 1}, {inf, 0}, {0, 0}, 0, LAHA},
  {"zDiv", {1, 2}, {inf, inf}, {0, 0}, 0, LAHA},
  {"zDiv", {1e308, 1e308}, {inf, inf}, {0, 0}, 0, LAHA},  // scaled by 2^-106 first
  {"zDiv", {inf, 1}, {inf, 1}, {nan, nan}, 0, LAHA},
  {"zDiv", {1, 2}, {3, 4}, {0.44, 0.08}},
  {"zDiv", {1, 0}, {0, 0}, {nan, nan}, 0, EP, AVX2},
  {"zDiv", {1e300, 1e300}, {1e-300, 1e-300}, {inf, 0}, OVERFLOW, LAHA},
  {"zDiv", {1e300, 1e300}, {1e-300, 1e-300}, {inf, nan}, 0, EP, AVX2},
  {"zDiv", {0, 1.5}, {-0.0, 0x1p-1074}, {inf, -0.0}, OVERFLOW, LAHA},
  {"zDiv", {0, 1.5}, {-0.0, 0x1p-1074}, {inf, 0}, 0, EP, AVX2},
  {"zDiv", {1, 0}, {0, 3}, {0, -1.0 / 3}},
  {"zDiv", {1, 0}, {2, 0}, {0.5, 0}},
  {"zDiv", {1.5, -1e-310}, {-1e-310, 0}, {-inf, 1}, OVERFLOW, LAHA},
  {"zDiv", {1.5, -1e-310}, {-1e-310, 0}, {-inf, 1.0000000000021614}, 0, EP, AVX2},
  {"zDiv", {inf, 0}, {1, 1}, {nan, nan}, 0, EP, AVX2},
  {"zDiv", {1, 1}, {inf, 0}, {nan, nan}, 0, EP, AVX2},
};

TEST(ComplexSpecial, Quotients) {
  run_complex_cases(kSingleQuotients);
  run_complex_cases(kDoubleQuotients);
}

TEST(ComplexSpecial, SumsAndDifferences) { run_complex_cases(kAdd); }
// clang-format on

}  // namespace
}  // namespace cvn::test
