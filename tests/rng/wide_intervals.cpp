// Uniform floats and doubles on intervals whose ends are finite but whose
// length b - a, or sum a + b, is beyond the format: every value finite and in
// [a, b], with or without QST_METHOD_ACCURATE, and as many below the middle
// of the interval as a binomial bound allows, from each generator's own
// mapping onto [a, b).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"

namespace cvn::test {
namespace {

struct Generator {
  const char *name;
  int id;
};

const Generator kGenerators[] = {
    {"MCG31M1", QST_BRNG_MCG31M1},     {"R250", QST_BRNG_R250},
    {"MRG32K3A", QST_BRNG_MRG32K3A},   {"MCG59", QST_BRNG_MCG59},
    {"WH", QST_BRNG_WH},               {"Sobol", QST_BRNG_SOBOL},
    {"MT19937", QST_BRNG_MT19937},     {"MT2203", QST_BRNG_MT2203},
    {"SFMT19937", QST_BRNG_SFMT19937}, {"PHILOX4X32X10", QST_BRNG_PHILOX4X32X10},
    {"ARS5", QST_BRNG_ARS5},
};

template <class T>
struct Interval {
  T a, b;
};

// b - a beyond the format (the first three of each), a + b beyond it (the
// last two).
const Interval<double> kDoubles[] = {
    {-1e308, 1e308}, {-DBL_MAX, DBL_MAX}, {-1.7e308, 1e308}, {1e308, 1.7e308}, {-DBL_MAX, -1e308}};
const Interval<float> kFloats[] = {
    {-3e38f, 3e38f}, {-FLT_MAX, FLT_MAX}, {-3e38f, 1e38f}, {2e38f, 3e38f}, {-FLT_MAX, -1e38f}};

template <class T>
int uniform(int method, QstStreamState *s, int n, T *r, T a, T b) {
  if constexpr (sizeof(T) == 8)
    return _qstdRngUniform(method, s, n, r, a, b);
  else
    return _qstsRngUniform(method, s, n, r, a, b);
}

// The middle a/2 + b/2 is exact at these ends; the count below it is
// binomial with p = 1/2 (for Sobol's points, nearer still), held within 5
// standard deviations.
template <class T>
void expect_wide_intervals(const Interval<T> (&intervals)[5]) {
  constexpr int kCount = 4099;  // the vector loops and a tail
  for (const Generator &g : kGenerators) {
    if (g.id == QST_BRNG_ARS5 && !__builtin_cpu_supports("aes")) continue;
    for (const Interval<T> &i : intervals)
      for (int method : {0, QST_METHOD_ACCURATE}) {
        char what[96];
        std::snprintf(what, sizeof what, "%s %s [%g, %g) method %d", g.name, sizeof(T) == 8 ? "double" : "float",
                      double(i.a), double(i.b), method);
        SCOPED_TRACE(what);
        StreamPtr s = new_stream(g.id, {11});
        std::vector<T> r(kCount);
        ASSERT_EQ(uniform<T>(method, s.get(), kCount, r.data(), i.a, i.b), 0);
        int outside = 0, below = 0;
        for (T x : r) {
          outside += !(std::isfinite(x) && x >= i.a && x <= i.b);
          below += x < i.a / 2 + i.b / 2;
        }
        EXPECT_EQ(outside, 0);
        EXPECT_NEAR(below, kCount / 2.0, 5 * std::sqrt(kCount / 4.0));
      }
  }
}

TEST(WideIntervals, DoublesAreFiniteAndUniform) { expect_wide_intervals(kDoubles); }

TEST(WideIntervals, FloatsAreFiniteAndUniform) { expect_wide_intervals(kFloats); }

}  // namespace
}  // namespace cvn::test
