// Float gamma variates of large shapes: the law of the variates (mean,
// standard deviation and SciPy's Kolmogorov-Smirnov test) and their
// resolution, which is that of the float values near the shape.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"
#include "scipy_fit.h"

namespace cvn::test {
namespace {

// 200,000 variates a shape from MT19937 seeded 21.  Mean and standard
// deviation within 6 standard errors (the law is nearly normal: the
// deviation's error is sigma / sqrt(2 N)); SciPy's test where the float
// spacing near the shape is a small part of sigma (at 10^10 a float step is
// 1% of it, and the steps alone would show).  The variates within one sigma
// of the shape take at least 80% of the floats there: each such float
// expects 3 variates or more and is hit with a chance of 95% or more, where
// a test held in float moved in steps of 1.5 to 6 floats (26% to 43% taken).
// Shape 10^7 is where that test's cancellation hurt most (-4% in the
// deviation); at 10^6 and 10^8 its law is off by less than a sample of this
// size shows, its steps not.
TEST(GammaShapes, FloatVariatesOfLargeShapesKeepTheirLaw) {
  const double shapes[] = {1e6, 1e7, 1e8, 1e10};
  constexpr int kCount = 200000;
  ScipyFits scipy;
  for (double alpha : shapes) {
    char what[48];
    std::snprintf(what, sizeof what, "sGamma %g", alpha);
    SCOPED_TRACE(what);
    StreamPtr s = new_stream(QST_BRNG_MT19937, {21});
    std::vector<float> r(kCount);
    ASSERT_EQ(_qstsRngGamma(0, s.get(), kCount, r.data(), float(alpha), 0, 1), 0);
    const std::vector<double> x(r.begin(), r.end());

    long double sum = 0;
    for (double v : x) sum += v;
    const long double mean = sum / kCount;
    long double squares = 0;
    for (double v : x) squares += (v - mean) * (v - mean);
    const double sd = double(std::sqrt(squares / (kCount - 1))), sigma = std::sqrt(alpha);
    EXPECT_NEAR(double(mean), alpha, 6 * sigma / std::sqrt(double(kCount)));
    EXPECT_NEAR(sd / sigma, 1, 6 / std::sqrt(2.0 * kCount));

    const float lo = float(alpha - sigma), hi = float(alpha + sigma);
    std::set<float> taken;
    for (float v : r)
      if (v >= lo && v <= hi) taken.insert(v);
    const double floats = double(std::bit_cast<uint32_t>(hi) - std::bit_cast<uint32_t>(lo) + 1);
    EXPECT_GE(double(taken.size()), 0.8 * floats) << taken.size() << " of " << floats << " floats";

    if (alpha <= 1e8) scipy.add(what, x, 'c', std::string("gamma ") + std::to_string(alpha));
  }
  scipy.expect_fits();
}

}  // namespace
}  // namespace cvn::test
