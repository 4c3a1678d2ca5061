// Gamma variates of large shapes: the law of the variates (mean, standard
// deviation and SciPy's Kolmogorov-Smirnov test) in both precisions, and the
// resolution of the floats, which is that of the float values near the
// shape.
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

// Mean and standard deviation within 6 standard errors (the law is nearly
// normal: the deviation's error is sigma / sqrt(2 N)), and the sample to
// SciPy's test when `fit`.
void expect_law(const std::vector<double> &x, double alpha, const char *what, bool fit, ScipyFits &scipy) {
  const double count = double(x.size());
  long double sum = 0;
  for (double v : x) sum += v;
  const long double mean = sum / count;
  long double squares = 0;
  for (double v : x) squares += (v - mean) * (v - mean);
  const double sd = double(std::sqrt(squares / (count - 1))), sigma = std::sqrt(alpha);
  EXPECT_NEAR(double(mean), alpha, 6 * sigma / std::sqrt(count));
  EXPECT_NEAR(sd / sigma, 1, 6 / std::sqrt(2 * count));
  if (fit) scipy.add(what, x, 'c', std::string("gamma ") + std::to_string(alpha));
}

// `count` gamma variates of shape alpha (displacement 0, scale 1) from
// MT19937 seeded `seed`.
template <class T>
std::vector<T> variates(double alpha, unsigned seed, int count) {
  StreamPtr s = new_stream(QST_BRNG_MT19937, {seed});
  std::vector<T> r(count);
  int status;
  if constexpr (sizeof(T) == 8)
    status = _qstdRngGamma(0, s.get(), count, r.data(), alpha, 0, 1);
  else
    status = _qstsRngGamma(0, s.get(), count, r.data(), float(alpha), 0, 1);
  EXPECT_EQ(status, 0) << "shape " << alpha;
  return r;
}

// 200,000 variates a shape from MT19937 seeded 21; SciPy's test where the
// float spacing near the shape is a small part of sigma (at 10^10 a float
// step is 1% of it, and the steps alone would show).  The variates within
// one sigma of the shape take at least 80% of the floats there: each such
// float expects 3 variates or more and is hit with a chance of 95% or more,
// where a test held in float moved in steps of 1.5 to 6 floats (26% to 43%
// taken).  Shape 10^7 is where that test's cancellation hurt most (-4% in
// the deviation); at 10^6 and 10^8 its law is off by less than a sample of
// this size shows, its steps not.
TEST(GammaShapes, FloatVariatesOfLargeShapesKeepTheirLaw) {
  const double shapes[] = {1e6, 1e7, 1e8, 1e10};
  constexpr int kCount = 200000;
  ScipyFits scipy;
  for (double alpha : shapes) {
    char what[48];
    std::snprintf(what, sizeof what, "sGamma %g", alpha);
    SCOPED_TRACE(what);
    const std::vector<float> r = variates<float>(alpha, 21, kCount);
    expect_law(std::vector<double>(r.begin(), r.end()), alpha, what, alpha <= 1e8, scipy);

    const double sigma = std::sqrt(alpha);
    const float lo = float(alpha - sigma), hi = float(alpha + sigma);
    std::set<float> taken;
    for (float v : r)
      if (v >= lo && v <= hi) taken.insert(v);
    const double floats = double(std::bit_cast<uint32_t>(hi) - std::bit_cast<uint32_t>(lo) + 1);
    EXPECT_GE(double(taken.size()), 0.8 * floats) << taken.size() << " of " << floats << " floats";
  }
  scipy.expect_fits();
}

// 2,000,000 variates a shape from MT19937 seeded 31, on either side of the
// shape from which the test is formed apart, and where a test that rounds
// v - ln v near 1 moved the law most: at 10^15 the deviation by -0.7% (15
// standard errors) and SciPy's p to 1.7e-16, at 10^16 by -4.4%, at 3e16 by
// -3.2%.  The spacing of doubles near these shapes is below 1e-7 sigma.
TEST(GammaShapes, DoubleVariatesOfLargeShapesKeepTheirLaw) {
  const double shapes[] = {1023.75, 1024, 1e15, 1e16, 3e16};
  constexpr int kCount = 2000000;
  ScipyFits scipy;
  for (double alpha : shapes) {
    char what[48];
    std::snprintf(what, sizeof what, "dGamma %g", alpha);
    SCOPED_TRACE(what);
    const std::vector<double> r = variates<double>(alpha, 31, kCount);
    expect_law(r, alpha, what, true, scipy);
  }
  scipy.expect_fits();
}

}  // namespace
}  // namespace cvn::test
