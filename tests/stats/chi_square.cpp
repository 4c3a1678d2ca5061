// Log-gamma and the chi-square functions against mpmath and SciPy
// (tests/stats/robust_reference.py), with zeros, infinities, NaNs and
// out-of-range arguments as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "cvn_stats.h"
#include "stats_test.h"
#include "support/scratch.h"

namespace cvn::test::stats {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

struct Request {
  std::string name;
  double a, b;
};

// The reference value of every request, in order (empty when Python fails).
std::vector<double> reference(const std::vector<Request> &requests) {
  static int calls = 0;
  const std::string path = scratch_path("robust" + std::to_string(++calls) + ".requests");
  {
    std::ofstream out(path);
    char line[128];
    for (const auto &r : requests) {
      std::snprintf(line, sizeof line, "%s %.17g %.17g\n", r.name.c_str(), r.a, r.b);
      out << line;
    }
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

// |got - want| in units of the double spacing at want (0 when both are the
// same infinity or both NaN).
double ulps(double got, double want) {
  if (got == want || (std::isnan(got) && std::isnan(want))) return 0;
  if (!std::isfinite(got) || !std::isfinite(want)) return kInf;
  const double unit = std::ldexp(1.0, std::ilogb(want == 0 ? 0x1p-1022 : want) - 52);
  return std::fabs(got - want) / unit;
}

TEST(LogGamma, SpecialArguments) {
  const struct {
    double x, want;
  } cases[] = {
      {1, 0},
      {2, 0},
      {0.5, 0.5723649429247001},
      {-0.5, 1.2655121234846454},  // ln(2 sqrt(pi))
      {0, kInf},
      {-0.0, kInf},
      {-1, kInf},
      {-2, kInf},
      {-1e300, kInf},
      {-0x1p52, kInf},
      {kInf, kInf},
      {-kInf, kInf},
  };
  for (const auto &c : cases) {
    const double got = __qstdLGamma(c.x);
    EXPECT_LE(ulps(got, c.want), 1) << c.x << " " << got;
  }
  EXPECT_TRUE(std::isnan(__qstdLGamma(kNan)));
  // The last argument with a finite result, and the next one.
  EXPECT_TRUE(std::isfinite(__qstdLGamma(2.5599833278516383e305)));
  EXPECT_EQ(__qstdLGamma(std::nextafter(2.5599833278516383e305, kInf)), kInf);
  // Inside the window of the zero near -2.457: a tiny result, accurate.
  EXPECT_LT(std::fabs(__qstdLGamma(-2.4570247382208006)), 1e-15);
}

// Samples over every range of the method against mpmath: within one ulp of
// the correctly rounded value, also near the zeros of ln|Gamma| where the
// result is tiny.
TEST(LogGamma, AgreesWithMpmath) {
  std::vector<Request> requests;
  Random r(35);
  auto add = [&](double x) { requests.push_back({"lgamma", x, 0}); };
  for (int i = 0; i < 60; ++i) {
    add(std::ldexp(r.uniform(), -(int)(r.uniform() * 40)));  // (0, 1)
    add(0.875 + 1.375 * r.uniform());                        // the series
    add(2.25 + 1.75 * r.uniform());                          // [2.25, 4)
    add(std::ldexp(1 + r.uniform(), 2 + i % 7));             // the binades
    add(512 * std::exp(r.uniform() * 600));                  // Stirling
    add(-17 * r.uniform());                                  // recurrence and windows
    add(-17 - 600 * r.uniform());                            // reflection
  }
  // Around the zeros: the first zero of each side of (-3, -2) and (-4, -3),
  // and points close to every zero between -15 and -2 (found by bisection).
  for (double lo = -15; lo < -2; lo += 1) {
    for (double side : {0.0, 1.0}) {
      double a = side == 0 ? lo + 1e-15 * std::fabs(lo) : lo + 0.5, b = side == 0 ? lo + 0.5 : lo + 1 - 1e-15 * std::fabs(lo);
      const double fa = __qstdLGamma(a);
      for (int k = 0; k < 200 && b - a > 0; ++k) {
        const double m = a + (b - a) / 2;
        if (m == a || m == b) break;
        if ((__qstdLGamma(m) > 0) == (fa > 0)) a = m; else b = m;
      }
      for (int k = -3; k <= 3; ++k) add(a + k * std::ldexp(std::fabs(a), -52 + 8 * std::abs(k)) * (k < 0 ? -1 : 1));
    }
  }
  const auto want = reference(requests);
  ASSERT_EQ(want.size(), requests.size());
  double worst = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    const double got = __qstdLGamma(requests[i].a), e = ulps(got, want[i]);
    worst = std::max(worst, e);
    EXPECT_LE(e, 1.0) << "x " << requests[i].a << " got " << got << " want " << want[i];
  }
  std::printf("ln|Gamma|: largest error %.3f ulp over %zu points\n", worst, requests.size());
}

// The distribution function, density and quantile against SciPy over a grid
// of degrees of freedom.  The density's constant ln 2 shows here: its
// error grows with df / 2.
TEST(ChiSquare, AgreesWithScipy) {
  const double dfs[] = {0.5, 1, 2, 3, 5, 10, 31, 100, 1000};
  const double xs[] = {1e-3, 0.1, 0.5, 1, 1.9, 2.1, 4, 9.3484, 30, 120, 900, 1100};
  const double ps[] = {1e-6, 0.001, 0.05, 0.25, 0.5, 0.9, 0.975, 0.999, 0.999999};
  std::vector<Request> requests;
  for (double df : dfs) {
    for (double x : xs) {
      requests.push_back({"cdf", df, x});
      requests.push_back({"pdf", df, x});
    }
    for (double p : ps) requests.push_back({"ppf", df, p});
  }
  const auto want = reference(requests);
  ASSERT_EQ(want.size(), requests.size());
  std::map<std::string, double> worst;
  // Bounds from the conditioning of each function: an exponential of E
  // carries E's rounding (about 1e-16 |terms of E|) as relative error, and
  // the quantile inherits the tolerance 5e-15 of its stopping test on
  // Q = 1 - p through the density.
  for (size_t i = 0; i < requests.size(); ++i) {
    const auto &q = requests[i];
    const double w = want[i], a = q.a / 2, h = q.b / 2;
    const double terms = std::fabs(a * std::log(h)) + h + std::fabs(__qstdLGamma(a)) + 1;
    double got, bound;
    if (q.name == "cdf") {
      // The series and the continued fraction stop on a relative change
      // of 1e-15, which leaves a few times that where they converge slowly.
      got = __qstdChi2CDF(q.a, q.b), bound = (1e-15 * terms + 2e-14) * w;
    } else if (q.name == "pdf") {
      got = __qstdChi2PDF(q.a, q.b), bound = 1e-15 * terms * w;
    } else {
      got = __qstdChi2ICDF(q.a, q.b);
      bound = 1e-12 * w + 1e-14 / __qstdChi2PDF(q.a, w);
    }
    EXPECT_LE(std::fabs(got - w), bound)
        << q.name << "(" << q.a << ", " << q.b << ") = " << got << ", SciPy " << w;
    if (w != 0) worst[q.name] = std::max(worst[q.name], std::fabs(got - w) / std::fabs(w));
  }
  for (const auto &[name, e] : worst) std::printf("chi-square %s: largest relative difference %.2e\n", name.c_str(), e);
}

TEST(ChiSquare, SpecialArguments) {
  EXPECT_EQ(__qstdChi2CDF(3, 0), 0);
  EXPECT_EQ(__qstdChi2CDF(3, -1), 0);
  EXPECT_EQ(__qstdChi2CDF(0, 2), 0);
  EXPECT_EQ(__qstdChi2CDF(-1, 2), 0);
  EXPECT_EQ(__qstdChi2CDF(2, 2000), 1);  // exp factor below the cut-off
  EXPECT_EQ(__qstdChi2PDF(3, -1), 0);
  EXPECT_EQ(__qstdChi2PDF(3, kNan), 0);
  EXPECT_EQ(__qstdChi2PDF(3, 0), 0);
  for (double x : {0.01, 0.7, 2.0, 2.5, 7.0, 40.0})  // series and fraction
    EXPECT_NEAR(__qstdChi2CDF(2, x), -std::expm1(-x / 2), 2e-15) << x;
  EXPECT_NEAR(__qstdChi2ICDF(3, 0.975), 9.348403604496148, 1e-11);
  EXPECT_NEAR(__qstdChi2ICDF(2, 0.5), 2 * std::log(2.0), 1e-13);
  // Where the search had no end: p = 1, p outside [0, 1], NaN, df <= 0.
  EXPECT_EQ(__qstdChi2ICDF(3, 1), kInf);
  EXPECT_EQ(__qstdChi2ICDF(3, 0), 0);
  for (double p : {kNan, -0.1, 1.5, kInf})
    EXPECT_TRUE(std::isnan(__qstdChi2ICDF(3, p))) << p;
  for (double df : {0.0, -2.0, kNan})
    EXPECT_TRUE(std::isnan(__qstdChi2ICDF(df, 0.5))) << df;
}

}  // namespace
}  // namespace cvn::test::stats
