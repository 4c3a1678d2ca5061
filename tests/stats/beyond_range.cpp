// Finite data near the ends of the element type's range: every basic
// estimate whose exact value the type holds comes back finite and right to
// the method's rounding, one beyond the type is the infinity of its sign,
// never NaN, whatever else is requested, however the data are cut into
// portions and whatever common scale the weights have.  The reference sums
// in long double at the data as the type holds them.
#include <random>

#include "exact_estimates.h"

namespace cvn::test::stats {
namespace {

TEST(BeyondRange, SumsMeansAndCombinationsNearTheEndsOfTheRange) {
  const double big = std::numeric_limits<double>::max();
  const double a = 5.6177910464447366e306, b = 4.1292560514138605e265;
  const std::vector<Row> doubles = {
      {"a running sum beyond the type", data_of({{1e308, 1e308, -1e308}}), {{3}, {1, 2}}},
      {"weighted ends", data_of({{-big, big}}, {2, 1}), {{2}, {1, 1}}},
      {"a partial sum beyond the type", data_of({{-big, -1e296, 1e308}}), {{3}, {2, 1}}},
      {"weights times data", data_of({{1e250, 2e250}}, {1e100, 1e100}), {{2}, {1, 1}}},
      {"a variance beyond the type", data_of({{-1.25e154, 1.3e154}}, {0.3, 0.3}), {{2}, {1, 1}}},
      {"its weights ten times", data_of({{-1.25e154, 1.3e154}}, {3, 3}), {{2}}},
      {"unweighted", data_of({{-1.25e154, 1.3e154}}), {{2}}},
      {"raw moment combinations", data_of({{1.12e77, 1.12e77, 1.12e77, -6e76}}), {{4}, {2, 2}}},
      {"a constant variable", data_of({{-a, -a, -a}}), {{3}, {1, 2}}},
      {"alternating", data_of({{1e154, -1e154, 1e154, -1e154}}), {{4}, {3, 1}}},
      {"uncorrelated products", data_of({{a, a, -a, -a}, {b, -b, b, -b}}), {{4}, {2, 2}}},
      {"correlated", data_of({{1e152, -1e152, 1}, {1e152, -1e152, 1}}), {{3}, {2, 1}}},
      {"a dominant weight", data_of({{3, 0}}, {1, 1e15}), {{2}, {1, 1}}},
  };
  const std::vector<Row> floats = {
      {"a variance beyond the type", data_of({{-9.999999980506448e18, 2.255034576894165e19}}, {10.281944, 0.016413553}),
       {{2}, {1, 1}}},
      {"raw moment combinations", data_of({{1.7e9, -5e9}}), {{2}, {1, 1}}},
      {"weighted combinations", data_of({{2.7e9, -4.4e9}}, {8, 64}), {{2}, {1, 1}}},
      {"a variation", data_of({{-1.3e19, 1.36e19}}), {{2}, {1, 1}}},
      {"alternating", data_of({{3.7385216e19, -3.7385216e19}}), {{2}, {1, 1}}},
      {"correlated", data_of({{1e10, -1e10, 1}, {1e10, -1e10, 1}}), {{3}, {2, 1}}},
      {"a dominant weight", data_of({{3, 0}}, {1, 1e7}), {{2}, {1, 1}}},
  };
  every_row<double>(doubles);
  every_row<float>(floats);
}

std::vector<double> times(std::vector<double> x, double factor) {
  for (double &v : x) v *= factor;
  return x;
}

// The low end of the range: data whose powers, or the cube or square of
// whose variance, fall below the normal numbers; sums beyond the type from
// small weights (2e400, not 0); the direct method's covariance beside a
// variable whose squares underflow; weighted values below the normal
// numbers.  Every estimate the type can hold comes back right (below the
// normal numbers to their rounding), alone and together, by both methods,
// in both layouts, in one call and in portions.
TEST(BeyondRange, SmallMagnitudesAndSmallWeights) {
  const std::vector<double> five = {1, 2, 3, 4, 10};
  const std::vector<Row> doubles = {
      {"a cube of the variance below the normal numbers", data_of({times(five, 1e-54)}), {{5}, {2, 3}}},
      {"fourth powers below them", data_of({times(five, 1e-85)}), {{5}, {2, 3}}},
      {"squares below them", data_of({times(five, 1e-300)}), {{5}, {2, 3}}},
      {"subnormal data", data_of({times(five, 1e-320)}), {{5}, {1, 4}}},
      {"symmetric small data", data_of({{1e-200, -1e-200, 1e-200, -1e-200}}), {{4}, {3, 1}}},
      {"sums beyond the type from small weights", data_of({{1e300, 1e300}}, {1e-200, 1e-200}), {{2}}, true},
      {"central sums beyond it", data_of({{1e300, -1e300}}, {1e-200, 1e-200}), {{2}}, true},
      {"a covariance beside squares that underflow", data_of({{1, -1}, {1e-200, 3e-200}}), {{2}, {1, 1}}},
      {"the same far apart", data_of({{1e308, -1e308}, {1e-290, 3e-290}}), {{2}, {1, 1}}},
      {"weighted values below the normal numbers", data_of({{1e-300, 3e-300}}, {1e-78, 1e-78}), {{2}, {1, 1}}},
      {"a subnormal value beside them",
       data_of({{1.7436587820598773e-312, 3.1893838667927403e-299}}, {7.39e-78, 5.61e-78}),
       {{2}, {1, 1}}},
      {"products of both ends", data_of({{1e289, -1e289}, {1e-308, 3e-308}}, {1e-121, 1e-121}), {{2}, {1, 1}}},
      {"the same with smaller weights", data_of({{1e289, -1e289}, {1e-308, 3e-308}}, {1e-200, 1e-200}), {{2}},
       true},
      {"small data, small spread", data_of({{1e-150 * (1 + 0x1p-10), 1e-150, 1e-150 * (1 - 0x1p-11)}}), {{3}, {1, 2}}},
  };
  const std::vector<Row> floats = {
      {"a cube of the variance below the normal numbers", data_of({times(five, 1e-8)}), {{5}, {2, 3}}},
      {"fourth powers below them", data_of({times(five, 1e-12)}), {{5}, {2, 3}}},
      {"squares below them", data_of({times(five, 1e-30)}), {{5}, {2, 3}}},
      {"subnormal data", data_of({times(five, 1e-43)}), {{5}, {1, 4}}},
      {"sums beyond the type from small weights", data_of({{1e30, 1e30}}, {1e-10, 1e-10}), {{2}, {1, 1}}},
      {"central sums beyond it", data_of({{1e30, -1e30}}, {1e-10, 1e-10}), {{2}, {1, 1}}},
      {"a covariance beside squares that underflow", data_of({{1, -1}, {1e-25, 3e-25}}), {{2}, {1, 1}}},
      {"weighted values below the normal numbers", data_of({{1e-37, 3e-37}}, {1e-5, 1e-5}), {{2}, {1, 1}}},
      {"small data, small spread", data_of({{1e-9 * (1 + 0x1p-8), 1e-9, 1e-9 * (1 - 0x1p-9)}}), {{3}, {1, 2}}},
  };
  every_row<double>(doubles);
  every_row<float>(floats);
}

// The far ends: portions whose magnitudes lie further apart than the
// exponent range (the state kept in the scale of the first moves to one
// that holds the second, the first's sums rounding to what it keeps of
// them), in both orders and with mixed signs; a central moment of near-equal
// values whose rounding error is beyond the type while its value is within
// it of 0; and weights whose ratio is beyond the type on values whose
// weighted powers are not negligible, which no scale holds: each estimate is
// right or the call refused, whatever it asks for.
TEST(BeyondRange, FarEnds) {
  const double small = std::ldexp(1.0, -1000), large = std::ldexp(1.0, 25);
  const std::vector<Row> doubles = {
      {"a portion of 1e10 after one of 1e-300", data_of({{1e-300, 1e10}}), {{1, 1}}},
      {"2^25 after 2^-1000", data_of({{small, large}}), {{1, 1}}},
      {"1e160 after 1e-160", data_of({{1e-160, 1e160}}), {{1, 1}, {2}}},
      {"the same the other way", data_of({{1e160, 1e-160}}), {{1, 1}}},
      {"mixed signs", data_of({{-1e-300, 2e-300, 3e10, -1e10}}), {{2, 2}, {1, 3}}},
      {"near-equal values of 7e232", data_of({{-7.1874091607160776e232, -7.1874090594722638e232}}), {{2}, {1, 1}}},
      {"a tiny weight on a huge value", data_of({{1e200, -1000}}, {1e-300, 1e200}), {{2}}, true, true},
  };
  const std::vector<Row> floats = {
      {"a portion of 1e10 after one of 1e-30", data_of({{1e-30, 1e10}}), {{1, 1}}},
      {"mixed signs", data_of({{-1e-30, 2e-30, 3e10, -1e10}}), {{2, 2}, {1, 3}}},
      {"a tiny weight on a huge value", data_of({{1e32, -1000}}, {1e-37, 1e29}), {{2}}, true, true},
      {"its powers beyond the type", data_of({{8e31, -1e22}}, {4.4e-31, 2e10}), {{2}}, true, true},
  };
  every_row<double>(doubles);
  every_row<float>(floats);
}

// Two portions of three ordinary values, times 2^k1 and 2^k2 with k1 and k2
// across the exponent range: the mean, the variance and the other
// estimates of the whole, against their exact values, by both methods.
template <class T>
void portions_of_two_scales(int step) {
  using L = std::numeric_limits<T>;
  const std::vector<double> unit = {1.25, -0.5, 0.75};
  int bad = 0;
  for (int k1 = L::min_exponent - L::digits; k1 < L::max_exponent - 2; k1 += step)
    for (int k2 = L::min_exponent - L::digits; k2 < L::max_exponent - 2; k2 += step) {
      std::vector<double> x;
      for (int k : {k1, k2})
        for (double u : unit) x.push_back((double)(T)std::ldexp(u, k));
      const DataSet d = data_of({x});
      for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT}) {
        Case c = case_of({method, false, false}, 1);
        const uint64_t mask = kAllBasic & ~kMatrixEstimates;
        const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, {3, 3});
        const std::string what = "2^" + std::to_string(k1) + " then 2^" + std::to_string(k2) + ", " + run.what;
        if (run.status != 0) {
          ADD_FAILURE() << what << ": status " << run.status;
          ++bad;
          continue;
        }
        bad += check_all(run, d, mask, method, what);
      }
    }
  EXPECT_EQ(bad, 0);
}

TEST(BeyondRange, PortionsOfTwoScalesAcrossTheRange) {
  portions_of_two_scales<double>(55);
  portions_of_two_scales<float>(7);
}

// One to three single estimates, or (one time in `all`) every one of them.
template <class Pick>
uint64_t random_request(Pick &pick, int all) {
  static const std::vector<uint64_t> singles = single_estimates();
  uint64_t mask = 0;
  for (int k = 0, count = 1 + pick(3); k < count; ++k) mask |= singles[pick((int)singles.size())];
  return pick(all) == 0 ? kAllBasic : mask;
}

// n observations in one call or, half the time, in two or three cut
// anywhere.
template <class Pick>
std::vector<int64_t> random_portions(Pick &pick, int64_t n) {
  if (!pick(2)) return {n};
  const int64_t first = 1 + pick((int)n - 1);
  if (n - first < 2 || pick(2)) return {first, n - first};
  const int64_t second = 1 + pick((int)(n - first) - 1);
  return {first, second, n - first - second};
}

std::string listed(const DataSet &d) {
  std::string data;
  char v[40];
  for (double x : d.x) data += (std::snprintf(v, sizeof v, " %.17g", x), v);
  data += " | weights";
  for (double w : d.w) data += (std::snprintf(v, sizeof v, " %.17g", w), v);
  return data;
}

// Random data of every magnitude from the smallest subnormal numbers to the
// type's largest, each variable its own (some constant, some symmetric),
// with and without weights of every scale (some with a dominant one), by
// both methods and layouts, a random set of estimates, in one call or cut
// into two or three portions (the totals carried in the element type),
// against the exact values; a call refused only where the totals rule
// asks for it.
template <class T>
void random_magnitudes(uint64_t seed, int trials) {
  std::mt19937_64 g(seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
  auto pick = [&](int n) { return (int)(g() % (uint64_t)n); };
  using L = std::numeric_limits<T>;
  const double top = std::log10((double)L::max()), bottom = std::log10((double)L::denorm_min()) + 1;
  const double weightBottom = std::log10((double)L::min()) + 2;
  for (int trial = 0; trial < trials; ++trial) {
    DataSet d;
    d.p = 1 + pick(3);
    d.n = 2 + pick(5);
    for (int64_t i = 0; i < d.p; ++i) {
      // Half the variables from 1 up, half anywhere in the range.
      const double exponent = pick(2) ? uniform(0, top) : uniform(bottom, top);
      const double scale = std::pow(10.0, exponent) * (pick(4) == 0 ? L::max() / std::pow(10.0, top) : 1.0);
      const int kind = pick(4);  // 0 constant, 1 symmetric, else random
      for (int64_t j = 0; j < d.n; ++j) {
        double v = kind == 0 ? scale : kind == 1 ? (j % 2 ? -scale : scale) : scale * uniform(-1, 1);
        d.x.push_back((double)(T)v);
      }
    }
    if (pick(2)) {
      const double wscale = std::pow(10.0, pick(2) ? uniform(-2, 2) : uniform(weightBottom, -weightBottom));
      for (int64_t j = 0; j < d.n; ++j) d.w.push_back((double)(T)(wscale * uniform(0.5, 1)));
    }
    // A dominant weight leaves the direct method's raw moments no spread
    // to see far from zero: the one-pass method only.
    const bool dominant = !d.w.empty() && pick(3) == 0;
    if (dominant) {
      double &w = d.w[pick((int)d.n)];
      w = (double)(T)std::min(w * 1e6, (double)L::max());
    }
    const int64_t method = dominant || pick(2) ? QST_SS_ALG_ONE_PASS : QST_SS_ALG_DIRECT;
    const uint64_t mask = random_request(pick, 4);
    const std::vector<int64_t> portions = random_portions(pick, d.n);
    Case c = case_of({method, pick(2) == 1, !d.w.empty()}, 1);
    c.totals = portions.size() > 1 || pick(2);
    const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
    const std::string what = "trial " + std::to_string(trial) + ", " + run.what + ", estimates " + std::to_string(mask);
    if (!as_the_totals_rule_asks(run, d, portions, mask, c.totals, what)) continue;
    if (check_all(run, d, mask, method, what) != 0) ADD_FAILURE() << what << ": data (by variable)" << listed(d);
  }
}

TEST(BeyondRange, RandomMagnitudesAgainstExactValues) {
  random_magnitudes<double>(20261228, 3000);
  random_magnitudes<float>(20261229, 3000);
}

// Whether two weights that are not zero lie further apart than the normal
// numbers of the type reach: no common scale holds both.
template <class T>
bool weights_beyond_the_type(const DataSet &d) {
  ld smallest = 0, largest = 0;
  for (double w : d.w) {
    const ld a = std::fabs((ld)(T)w);
    if (a == 0) continue;
    smallest = smallest == 0 ? a : std::min(smallest, a);
    largest = std::max(largest, a);
  }
  return smallest > 0 && largest / smallest > std::ldexp(1.0L, -std::numeric_limits<T>::min_exponent);
}

// The classes of data the random magnitudes leave out, against the exact
// values: portions whose magnitudes lie further apart than the exponent
// range (each portion of a variable at its own scale anywhere in it);
// weights whose ratio is beyond the type, each estimate alone; constant
// variables beside varying ones by the direct method; a later weight that
// outweighs the earlier ones where the mean ends near zero; and portions
// weighing 1e-5 to 1e7 that ask for the covariance alone.  A call may be
// refused where the totals rule asks for it, or where two weights' ratio is
// beyond the type.
template <class T>
void random_far_ends(uint64_t seed, int trials) {
  std::mt19937_64 g(seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
  auto pick = [&](int n) { return (int)(g() % (uint64_t)n); };
  using L = std::numeric_limits<T>;
  const int lowest = L::min_exponent - L::digits, highest = L::max_exponent - 2;
  static const std::vector<uint64_t> singles = single_estimates();
  for (int trial = 0; trial < trials; ++trial) {
    const int kind = pick(5);
    DataSet d;
    d.p = 1 + pick(3);
    d.n = 3 + pick(6);
    std::vector<int64_t> portions = random_portions(pick, d.n);
    if (kind == 0 && portions.size() == 1) portions = {1 + pick((int)d.n - 1)}, portions.push_back(d.n - portions[0]);
    for (int64_t i = 0; i < d.p; ++i) {
      // Far apart: one scale a portion.  A constant variable first, beside
      // varying ones.
      std::vector<int> exponents;
      for (size_t k = 0; k < portions.size(); ++k) exponents.push_back(lowest + pick(highest - lowest));
      const double spread = std::pow(10.0, uniform(-3, 3)), centre = spread * uniform(-4, 4);
      const bool constant = kind == 2 && i == 0;
      for (size_t k = 0, j = 0; k < portions.size(); ++k)
        for (int64_t m = 0; m < portions[k]; ++m, ++j) {
          double v = constant ? centre : centre + spread * uniform(-1, 1);
          if (kind == 0) v = std::ldexp(uniform(-1, 1), exponents[k]);
          d.x.push_back((double)(T)v);
        }
    }
    if (kind != 0 || pick(2)) {
      for (int64_t j = 0; j < d.n; ++j) d.w.push_back((double)(T)uniform(0.5, 2));
      if (kind == 1) {
        // One weight, or two, far below the others.
        for (int k = 0, count = 1 + pick(2); k < count; ++k) {
          double &w = d.w[pick((int)d.n)];
          w = std::max((double)(T)std::ldexp(w, -(int)(-L::min_exponent + pick(L::digits))), (double)L::denorm_min());
        }
      } else if (kind == 3) {
        // A last weight that outweighs the others, on a value near 0.
        d.w.back() = (double)(T)(d.w.back() * std::pow(10.0, uniform(1, 12)));
        for (int64_t i = 0; i < d.p; ++i) d.x[i * d.n + d.n - 1] = (double)(T)(d.x[i * d.n] * uniform(-1e-3, 1e-3));
      } else if (kind == 4) {
        for (double &w : d.w) w = (double)(T)std::pow(10.0, uniform(-5, 7));
      }
    }
    const int64_t method = kind == 2 || (kind != 3 && pick(2)) ? QST_SS_ALG_DIRECT : QST_SS_ALG_ONE_PASS;
    const uint64_t mask = kind == 1   ? singles[pick((int)singles.size())]
                          : kind == 4 ? uint64_t{QST_SS_EST_COVARIANCE}
                          : kind == 2 ? random_request(pick, 3) | QST_SS_EST_COVARIANCE
                                      : random_request(pick, 4);
    Case c = case_of({method, pick(2) == 1, !d.w.empty()}, 1);
    c.totals = portions.size() > 1 || pick(2);
    const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
    const std::string what = "trial " + std::to_string(trial) + ", " + run.what + ", estimates " + std::to_string(mask);
    // Weights far below the others leave the divisor to the rounding of the
    // totals (refused by the rule of the totals' divisor), or no common
    // scale at all.
    const bool farApart = kind == 1 && (mask & kDivisorEstimates);
    if (run.status == QST_SS_ERR_SUM_OF_WEIGHTS && (farApart || weights_beyond_the_type<T>(d))) continue;
    if (!as_the_totals_rule_asks(run, d, portions, mask, c.totals, what)) continue;
    if (check_all(run, d, mask, method, what) != 0) ADD_FAILURE() << what << ": data (by variable)" << listed(d);
  }
}

TEST(BeyondRange, RandomFarEndsAgainstExactValues) {
  random_far_ends<double>(20270301, 2000);
  random_far_ends<float>(20270302, 2000);
}

// Estimates free of the units of the data: random ordinary data sets (each
// variable its own centre and spread, with weights and without) and their
// copies with variable i times 2^k[i] and the weights times 2^j, k and j
// drawn across the exponent range of the element type (where the copies
// keep every digit), by both methods and layouts, a random set of
// estimates, in one call and in portions.  Every estimate of a copy is
// that of the data scaled (times 2^(d k[i]) for a quantity of degree d in
// variable i, a sum also times 2^j) to the methods' rounding, wherever the
// scaled value is representable, and right against its own exact values;
// the kurtosis, skewness, variation and correlations are those of the data
// bit for bit (they once moved by 1 to 3 units in their last place in
// about one comparison in a hundred: the cube of a variance beneath a
// skewness or the reciprocal root of a variance beneath a correlation
// formed otherwise where they left the range, and a root of the weights'
// odd power of two); a copy's call is refused only where the totals rule
// asks for it.
template <class T>
void scaled_copies(uint64_t seed, int trials, int copies) {
  std::mt19937_64 g(seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
  auto pick = [&](int n) { return (int)(g() % (uint64_t)n); };
  using L = std::numeric_limits<T>;
  const int lowest = L::min_exponent - 1, highest = L::max_exponent - 1;
  for (int trial = 0; trial < trials; ++trial) {
    DataSet d;
    d.p = 1 + pick(3);
    d.n = 3 + pick(6);
    for (int64_t i = 0; i < d.p; ++i) {
      const double spread = std::pow(10.0, uniform(-2, 2)), centre = spread * uniform(-8, 8);
      for (int64_t j = 0; j < d.n; ++j) d.x.push_back((double)(T)(centre + spread * uniform(-1, 1)));
    }
    if (pick(2))
      for (int64_t j = 0; j < d.n; ++j) d.w.push_back((double)(T)uniform(0.5, 2));
    const int64_t method = pick(2) ? QST_SS_ALG_ONE_PASS : QST_SS_ALG_DIRECT;
    const uint64_t mask = random_request(pick, 3);
    const std::vector<int64_t> portions = random_portions(pick, d.n);
    Case c = case_of({method, pick(2) == 1, !d.w.empty()}, 1);
    c.totals = portions.size() > 1;
    const Run<T> base = run_calls<T>(exported<T>(), c, mask, d, portions);
    const std::string what = "trial " + std::to_string(trial) + ", " + base.what + ", estimates " + std::to_string(mask);
    ASSERT_EQ(base.status, 0) << what;
    EXPECT_EQ(check_all(base, d, mask, method, what), 0) << listed(d);
    for (int copy = 0; copy < copies; ++copy) {
      Scaled<T> scaled{&base.out, std::vector<int>(d.p), 0};
      DataSet e = d;
      std::string exponents = ", exponents";
      for (int64_t i = 0; i < d.p; ++i) {
        // Every value of the copy a normal number.
        double small = L::max(), large = 0;
        for (int64_t j = 0; j < d.n; ++j)
          if (d.value(i, j) != 0) {
            small = std::min(small, std::fabs(d.value(i, j)));
            large = std::max(large, std::fabs(d.value(i, j)));
          }
        const int from = large == 0 ? 0 : lowest - std::ilogb(small), to = large == 0 ? 0 : highest - std::ilogb(large);
        scaled.k[i] = from + pick(to - from + 1);
        for (int64_t j = 0; j < d.n; ++j) e.x[i * d.n + j] = std::ldexp(d.value(i, j), scaled.k[i]);
        exponents += " " + std::to_string(scaled.k[i]);
      }
      if (!d.w.empty()) {
        scaled.j = lowest + 2 + pick(highest - lowest - 3);
        for (double &w : e.w) w = std::ldexp(w, scaled.j);
        exponents += ", weights " + std::to_string(scaled.j);
      }
      const Run<T> run = run_calls<T>(exported<T>(), c, mask, e, portions);
      const std::string whatCopy = what + exponents;
      if (!as_the_totals_rule_asks(run, e, portions, mask, c.totals, whatCopy)) continue;
      int bad = check_all(run, e, mask, method, whatCopy) + check_all(run, e, mask, method, whatCopy, scaled);
      auto same_bits = [&](const char *name, uint64_t estimate, const std::vector<T> &a, const std::vector<T> &b,
                           bool offDiagonal) {
        if (!(mask & estimate)) return;
        for (size_t i = 0; i < a.size(); ++i) {
          if (offDiagonal && (int64_t)i % (d.p + 1) == 0) continue;
          if (std::memcmp(&a[i], &b[i], sizeof(T)) == 0 || (std::isnan(a[i]) && std::isnan(b[i]))) continue;
          ++bad;
          ADD_FAILURE() << whatCopy << ": " << name << "[" << i << "] " << b[i] << ", of the data " << a[i];
        }
      };
      same_bits("kurtosis", QST_SS_EST_KURTOSIS, base.out.kurtosis, run.out.kurtosis, false);
      same_bits("skewness", QST_SS_EST_SKEWNESS, base.out.skewness, run.out.skewness, false);
      same_bits("variation", QST_SS_EST_VARIATION, base.out.variation, run.out.variation, false);
      same_bits("correlation", QST_SS_EST_CORRELATION, base.out.correlation, run.out.correlation, true);
      if (bad) ADD_FAILURE() << whatCopy << ": data (by variable)" << listed(d);
    }
  }
}

TEST(BeyondRange, ScaledCopiesGiveTheScaledEstimates) {
  scaled_copies<double>(20270101, 400, 4);
  scaled_copies<float>(20270102, 400, 4);
}

}  // namespace
}  // namespace cvn::test::stats
