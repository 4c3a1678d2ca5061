// Copies of test data times powers of two, for the tests that routines give
// the scaled results of scaled data.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace cvn::test::stats {

// Exponents from that of T's smallest subnormal number to that of its
// largest finite one, every `step`-th, with both ends.
template <class T>
std::vector<int> exponents_across_range(int step) {
  using L = std::numeric_limits<T>;
  const int low = L::min_exponent - L::digits, high = L::max_exponent - 1;
  std::vector<int> out;
  for (int e = low; e < high; e += step) out.push_back(e);
  out.push_back(high);
  return out;
}

// Variable v of x (n values a variable, stored by variable) times 2^power[v]
// in T, into `out`; false when some value does not come through exactly
// (beyond the range, or into subnormal numbers that lose its digits).
template <class T>
bool scaled_exactly(const std::vector<double> &x, int64_t n, const std::vector<int> &power,
                    std::vector<double> &out) {
  out.resize(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const T v = (T)x[i], scaled = std::ldexp(v, power[i / n]);
    if (std::ldexp(scaled, -power[i / n]) != v) return false;
    out[i] = scaled;
  }
  return true;
}

// got against base times 2^k: the same bits where base 2^k is a normal
// number or 0, the infinity where it overflows; below the normal range the
// scaled copy has only the absolute rounding of a subnormal number and is
// not compared.
template <class T>
void expect_scaled(T got, T base, int k, const std::string &what) {
  const T want = std::ldexp(base, k);
  if (std::isinf(want) || want == 0 || std::fabs(want) >= std::numeric_limits<T>::min()) {
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(T)), 0) << what << ": " << got << " against " << base << " times 2^" << k;
  }
}

// v times 2^e rounded once to T.
template <class T>
double times_power(double v, int e) {
  return (double)std::ldexp((T)v, e);
}

// Two variables of 30 observations (stored by variable): x_i = 0.37 i -
// (i mod 7) and y_i = (x_i^2 mod 5) - 2.
inline std::vector<double> two_variable_set() {
  const int64_t n = 30;
  std::vector<double> v(2 * n);
  for (int64_t i = 0; i < n; ++i) {
    const double x = 0.37 * (double)i - (double)(i % 7), y = std::fmod(x * x, 5.0) - 2;
    v[i] = x, v[n + i] = y;
  }
  return v;
}

}  // namespace cvn::test::stats
