// The tuning constants of the robust covariance: the expectation of the
// translated biweight against mpmath quadrature, and the solved (M, c)
// checked on the breakdown condition itself, also by quadrature.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cvn_stats.h"
#include "stats/robust/robust_tuning.h"
#include "support/scratch.h"

namespace {

using cvn::stats::robust_constants;
using cvn::stats::robust_expectation;

std::vector<double> mpmath(const std::vector<std::string> &requests) {
  static int calls = 0;
  const std::string path = cvn::test::scratch_path("tuning" + std::to_string(++calls)).string();
  {
    std::ofstream out(path);
    for (const auto &r : requests) out << r << "\n";
  }
  const std::string command =
      std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/tests/stats/robust_reference.py " + path;
  std::vector<double> values;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return values;
  char line[128];
  while (std::fgets(line, sizeof line, pipe)) values.push_back(std::strtod(line, nullptr));
  pclose(pipe);
  return values;
}

std::string request(const char *name, std::vector<double> args) {
  std::string s = name;
  char b[40];
  for (double a : args) std::snprintf(b, sizeof b, " %.17g", a), s += b;
  return s;
}

TEST(RobustTuning, ExpectationAgreesWithQuadrature) {
  const double cases[][3] = {{1, 1, 2}, {2, 1.2, 1.8}, {3, 0, 2.5}, {5, 2, 0}, {10, 2.5, 1.5}, {2, 0.3, 0.1}};
  std::vector<std::string> requests;
  for (const auto &c : cases) requests.push_back(request("expect", {c[0], c[1], c[2]}));
  const auto want = mpmath(requests);
  ASSERT_EQ(want.size(), requests.size());
  for (size_t k = 0; k < want.size(); ++k) {
    const auto &c = cases[k];
    EXPECT_NEAR(robust_expectation<double>(c[0], c[1], c[2]), want[k], 1e-12 * want[k]) << k;
    EXPECT_NEAR(robust_expectation<float>((float)c[0], (float)c[1], (float)c[2]), want[k], 1e-4 * want[k]) << k;  // float: the coefficients cancel
  }
}

// The second solve stops once |R| <= 1e-4 after one more Newton step, so the
// exact residual at the result is below that; hard rejection puts M at
// U = sqrt(chi2 quantile of 1 - alpha) with c = 0.
TEST(RobustTuning, ConstantsMeetTheBreakdownCondition) {
  struct Case {
    int64_t p;
    double r, alpha;
    bool hard;
  };
  // The solve has a root with M + c = U only for some (p, r, alpha); where
  // it has none (p = 2, r = 0.45, alpha = 0.001) it falls back to U.
  const Case cases[] = {{2, 0.25, 0.001, false}, {2, 0.45, 0.05, false},  {3, 0.25, 0.001, false},
                        {6, 0.45, 0.001, false}, {10, 0.49, 0.001, false}, {20, 0.45, 0.001, false},
                        {50, 0.49, 0.001, true}, {3, 0.45, 0.5, true},     {2, 0.45, 0.001, true}};
  std::vector<std::string> requests;
  std::vector<double> Ms, cs;
  for (const auto &c : cases) {
    double M, w;
    robust_constants<double>(c.p, c.r, c.alpha, M, w);
    Ms.push_back(M), cs.push_back(w);
    requests.push_back(request("residual", {(double)c.p, c.r, M, w}));
    requests.push_back(request("ppf", {(double)c.p, 1 - c.alpha}));
  }
  const auto want = mpmath(requests);
  ASSERT_EQ(want.size(), requests.size());
  for (size_t k = 0; k < std::size(cases); ++k) {
    const double U = std::sqrt(want[2 * k + 1]);
    if (cases[k].hard) {
      EXPECT_EQ(cs[k], 0) << k;
      EXPECT_NEAR(Ms[k], U, 1e-12 * U) << k;
    } else {
      EXPECT_GT(cs[k], 0) << k;
      EXPECT_GT(Ms[k], 0) << k;
      EXPECT_NEAR(Ms[k] + cs[k], U, 1e-12 * U) << k;
      EXPECT_LE(std::fabs(want[2 * k]), 1e-4) << k << " M " << Ms[k] << " c " << cs[k];
    }
    float Mf, cf;
    robust_constants<float>(cases[k].p, (float)cases[k].r, (float)cases[k].alpha, Mf, cf);
    // In float the difference quotients of step 1e-4 carry errors near
    // 1e-3, so the solve may miss its tolerance and fall back to U.
    if (cf == 0) {
      EXPECT_NEAR(Mf, U, 1e-6 * U) << k;
    } else {
      EXPECT_NEAR(Mf, Ms[k], 2e-3 * U) << k;
      EXPECT_NEAR(cf, cs[k], 2e-3 * U) << k;
    }
  }
}

}  // namespace
