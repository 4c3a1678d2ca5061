// The look-up on a uniform partition: a site stands for the point nearest to
// it when it lies within min(max(t, r |x|), h / 4) of it (docs/fitting.md,
// "The look-up on a uniform partition"), in both precisions, on every path
// (one call from 32 sites on, small batches below), through the plain
// kernels and the User forms.  Both builds run the same tables, so they
// agree wherever these do.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "spline_support.h"
#include "support/page_text.h"

namespace cvn::test::df {
namespace {

template <typename T>
using InterpCallbackOf = std::conditional_t<sizeof(T) == 4, DFInterpCallbackS, DFInterpCallback>;

// The rule's constants: the absolute tolerance t and the relative one r.
template <typename T>
constexpr double kTolerance = sizeof(T) == 4 ? 0x1p-12 : 0x1p-40;
template <typename T>
constexpr double kRounding = sizeof(T) == 4 ? 0x1p-20 : 0x1p-49;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// "nx points of [x0, x1]".
std::string partition_text(int64_t nx, double x0, double x1) {
  return std::to_string(nx) + " points of [" + number(x0) + ", " + number(x1) + "]";
}

template <typename T>
std::vector<T> point_numbers(int64_t nx) {
  std::vector<T> y((size_t)nx);
  for (int64_t j = 0; j < nx; ++j) y[j] = (T)j;
  return y;
}

// A look-up task on the uniform partition of nx points from x0 to x1 whose
// value at point j is j.
template <typename T>
struct UniformLookup {
  Spline<T> s;
  UniformLookup(T x0, T x1, int64_t nx)
      : s(std::vector<T>{x0, x1}, nx, point_numbers<T>(nx), 1, DF_PARTITION_HINT_UNIFORM) {
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(SplineApi<T>::EditPPSpline(s.task, 0, DF_TYPE_LOOKUP, 0, nullptr, 0, nullptr, nullptr, 0), 0);
  }

  // The points of the sites, or the first refusal: in one call, or in calls
  // of at most 31 sites (`small`); through the plain kernels, or (`user`)
  // with a left extrapolation callback through the User forms, where a
  // site that reached the callback would fail the call with -77.
  DFStatus points(const std::vector<T> &sites, bool user, bool small, std::vector<int64_t> &found) const {
    const InterpCallbackOf<T> left = [](int64_t *, const int64_t *, const T *, T *, void *, void *) { return -77; };
    std::vector<T> r(sites.size(), (T)-1);
    const size_t step = small ? 31 : std::max<size_t>(sites.size(), 1);
    for (size_t i = 0; i < sites.size(); i += step) {
      const size_t n = std::min(step, sites.size() - i);
      const DFStatus st = SplineApi<T>::Interpolate(s.task, DF_CALC_VALUES, 0, (int64_t)n, sites.data() + i, 0, 0,
                                                    nullptr, nullptr, r.data() + i, DF_STORAGE_ROWS, nullptr,
                                                    user ? left : nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, host_threads());
      if (st != 0) return st;
    }
    found.assign(r.begin(), r.end());
    return 0;
  }
};

// The outcome of looking up `sites` by every path and form: each must give
// the points `want` (or the status `refusal` when `want` is empty).  Fewer
// than 32 sites are looked up in one call (a small batch) and repeated in
// one call of 32 or more; more in one call and in calls of 31.
template <typename T>
void expect_lookup(T x0, T x1, int64_t nx, const std::vector<T> &sites, const std::vector<int64_t> &want,
                   DFStatus refusal, const std::string &what) {
  const UniformLookup<T> task(x0, x1, nx);
  for (bool user : {false, true})
    for (bool other : {false, true}) {
      std::vector<T> s = sites;
      std::vector<int64_t> w = want;
      const bool few = !sites.empty() && sites.size() < 32, small = other && !few;
      while (other && few && s.size() < 32) {
        s.insert(s.end(), sites.begin(), sites.end());
        w.insert(w.end(), want.begin(), want.end());
      }
      std::vector<int64_t> found;
      const DFStatus st = task.points(s, user, small, found);
      const std::string how =
          what + (user ? ", User forms" : ", plain") + (!other ? "" : few ? ", repeated" : ", small batches");
      if (want.empty()) {
        EXPECT_EQ(st, refusal) << how;
        continue;
      }
      ASSERT_EQ(st, 0) << how;
      for (size_t i = 0; i < s.size(); ++i)
        if (found[i] != w[i]) {
          ADD_FAILURE() << how << ": site " << number(s[i]) << " gives point " << found[i] << ", not " << w[i];
          break;
        }
    }
}

// Point j exactly, x0 + j (x1 - x0) / (nx - 1).
template <typename T>
long double exact_point(T x0, T x1, int64_t nx, long double j) {
  return (long double)x0 + j * ((long double)x1 - (long double)x0) / (long double)(nx - 1);
}

// Point j as a program computes it in T, in one of four orders of the
// operations, or (form 4) the exact point rounded once.
template <typename T>
T user_point(T x0, T x1, int64_t nx, int64_t j, int form) {
  const T n = (T)(nx - 1), k = (T)j;
  switch (form) {
    case 0: return x0 + k * ((x1 - x0) / n);  // a step first, as numpy.linspace
    case 1: return x0 + k * (x1 - x0) / n;
    case 2: return x0 + (x1 - x0) * (k / n);
    case 3: return std::lerp(x0, x1, k / n);
    default: return (T)exact_point(x0, x1, nx, (long double)j);
  }
}
constexpr int kForms = 5;

std::vector<int64_t> every_point(int64_t nx) {
  std::vector<int64_t> j((size_t)nx);
  for (int64_t i = 0; i < nx; ++i) j[i] = i;
  return j;
}

// The partitions of the report that found the look-up wrong or refusing,
// and the cases the rule keeps where the tolerance is small beside a cell.
// Values are written in double and taken in the row's precision; no sites
// means every point as x0 + j (x1 - x0) / (nx - 1), form 1 above.
TEST(UniformLookup, Cases) {
  struct Case {
    bool single;
    double x0, x1;
    int64_t nx;
    std::vector<double> sites;
    std::vector<int64_t> points;  // empty: refused
  } cases[] = {
      // Tolerances wider than a cell: the nearest point, never a neighbour.
      {true, 0, 0.001, 11, {0.0001, 0.0007, 0.0009}, {1, 7, 9}},
      {false, 0, 0x1p-30, 5001, {}, {}},
      {false, 0, 1e-9, 5001, {}, {}},
      // Rounding of the partition's magnitude beyond the tolerance.
      {false, 0, 65536, 5001, {65536.0 * 1 / 5000, 32768}, {1, 2500}},
      {true, 0, 0x1p18, 11, {}, {}},
      {true, 0, 0x1p18, 101, {}, {}},
      {true, -0x1p23, 0x1p23, 11, {}, {}},
      {true, -0x1p23, 0x1p23, 101, {}, {}},
      {true, 0, 0x1p30, 11, {}, {}},
      {true, 0, 0x1p30, 101, {}, {}},
      // Small tolerances beside a cell keep their matches and refusals; a
      // site at the bound right of a point matches, one left of it does not.
      {true, 0, 1, 5, {0.50024, 0.4999, 1, 0.25 + 0x1p-12}, {2, 2, 4, 1}},
      {true, 0, 1, 5, {0.5003}, {}},
      {true, 0, 1, 5, {0.625}, {}},
      {true, 0, 1, 5, {-0.0001}, {}},
      {true, 0, 1, 5, {0.5 - 0x1p-12}, {}},
      {true, 0, 1, 5, {1.0001}, {4}},
      {false, 0, 1, 5, {0.5 + 0x1p-41, 0.5 - 0x1p-41, 1 + 0x1p-41, 0.75}, {2, 2, 4, 3}},
      {false, 0, 1, 5, {0.5 + 0x1p-39}, {}},
      {false, 0, 1, 5, {0.625}, {}},
      {false, 0, 1, 5, {-0x1p-50}, {}},
  };
  for (const Case &c : cases) {
    const std::string what = std::string(c.single ? "float, " : "double, ") + partition_text(c.nx, c.x0, c.x1);
    const auto run = [&]<typename T>() {
      const T x0 = (T)c.x0, x1 = (T)c.x1;
      std::vector<T> sites;
      for (double s : c.sites) sites.push_back((T)s);
      std::vector<int64_t> want = c.points;
      if (c.sites.empty()) {
        want = every_point(c.nx);
        for (int64_t j = 0; j < c.nx; ++j) sites.push_back(user_point(x0, x1, c.nx, j, 1));
      }
      expect_lookup<T>(x0, x1, c.nx, sites, want, DF_ERR_LOOKUP_SITE, what);
    };
    if (c.single)
      run.template operator()<float>();
    else
      run.template operator()<double>();
  }
}

template <typename T>
class UniformLookupSweep : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(UniformLookupSweep, Precisions);

// Uniform partitions across scales (spans of 2^e, 0.7 2^e, 0.3 2^e over the
// normal range), offsets (x0 a multiple of the span, up to far from zero)
// and sizes, whose points lie at least 4 r |x| apart: every point, in every
// form a program computes it, looks up its own value; sites a quarter of
// the bound from a point look up that point, sites 2.5 bounds from it (or
// half a cell, where that is nearer) and the middles of cells are refused,
// each alone.
TYPED_TEST(UniformLookupSweep, EveryPointFindsItsOwnValue) {
  using T = TypeParam;
  constexpr bool single = sizeof(T) == 4;
  const int lowest = single ? -100 : -1000, highest = single ? 100 : 1000, step = single ? 10 : 100;
  std::mt19937_64 rng(91);
  for (int e = lowest; e <= highest; e += step)
    for (double scale : {1.0, 0.7, 0.3})
      for (double offset : {0.0, -0.5, -1.0, 0.25, 3.0, 40.0, 150.0, -1000.0, 1e4, 1e5, -1e9, 3e12})
        for (int64_t nx : {2, 3, 5, 11, 101, 1001}) {
          const double span = std::ldexp(scale, e);
          const T x0 = (T)(offset * span), x1 = (T)(offset * span + span);
          if (!std::isfinite(x0) || !std::isfinite(x1)) continue;
          const double h = (double)((exact_point(x0, x1, nx, 1) - (long double)x0));
          const double magnitude = std::max(std::fabs((double)x0), std::fabs((double)x1));
          if (!(h >= 4 * kRounding<T> * magnitude)) continue;
          const std::string what = partition_text(nx, x0, x1);
          std::vector<T> sites;
          std::vector<int64_t> want;
          for (int form = 0; form < kForms; ++form)
            for (int64_t j = 0; j < nx; ++j) {
              sites.push_back(user_point(x0, x1, nx, j, form));
              want.push_back(j);
            }
          // Near points on either side (left of x0 is refused, right of x1
          // is the last point).
          const double bound = std::min(std::max(kTolerance<T>, kRounding<T> * magnitude), h / 4);
          std::vector<T> far;
          for (int k = 0; k < 6; ++k) {
            const int64_t j = (int64_t)(rng() % (uint64_t)nx);
            const long double sign = rng() % 2 ? 1 : -1, exact = exact_point(x0, x1, nx, (long double)j);
            if (!(j == 0 && sign < 0)) {
              sites.push_back((T)(exact + sign * 0.25L * bound));
              want.push_back(j);
            }
            far.push_back((T)(exact + sign * std::min(2.5L * bound, 0.5L * h)));
          }
          for (int64_t j : {(int64_t)0, (nx - 1) / 2, nx - 2}) far.push_back((T)exact_point(x0, x1, nx, j + 0.5L));
          expect_lookup<T>(x0, x1, nx, sites, want, 0, what);
          for (T s : far) expect_lookup<T>(x0, x1, nx, {s}, {}, DF_ERR_LOOKUP_SITE, what + ", site " + number(s));
        }
}

// The examples of docs/fitting.md, read from the page: partition, site and
// what the look-up gives there.
TEST(UniformLookup, PageExamples) {
  const std::string path = CVN_SOURCE_DIR "/docs/fitting.md";
  const std::optional<std::string> section = marked_section(file_text(path), "fitting look-up examples");
  ASSERT_TRUE(section) << path << ": the markers of the look-up examples are missing";
  const std::regex partition(R"((\d+) points of \[([-0-9.e]+), ([-0-9.e]+)\])"), point(R"(y\[(\d+)\])");
  std::istringstream lines(*section);
  int rows = 0, n = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("|", 0) != 0 || n++ < 2) continue;  // the header and its rule
    std::vector<std::string> cells = table_cells(line);
    for (std::string &cell : cells)
      for (size_t at; (at = cell.find("\u2212")) != std::string::npos;) cell.replace(at, 3, "-");
    std::smatch p, y;
    ASSERT_EQ(cells.size(), 4u) << line;
    ASSERT_TRUE(std::regex_match(cells[1], p, partition)) << line;
    const int64_t nx = std::stoll(p[1]);
    const double x0 = std::strtod(p[2].str().c_str(), nullptr), x1 = std::strtod(p[3].str().c_str(), nullptr);
    const double site = std::strtod(cells[2].c_str(), nullptr);
    const bool found = std::regex_match(cells[3], y, point);
    const std::vector<int64_t> want = found ? std::vector<int64_t>{std::stoll(y[1])} : std::vector<int64_t>{};
    const DFStatus refusal = found ? 0 : (DFStatus)std::stoi(cells[3]);
    if (cells[0] == "float")
      expect_lookup<float>((float)x0, (float)x1, nx, {(float)site}, want, refusal, line);
    else
      expect_lookup<double>(x0, x1, nx, {site}, want, refusal, line);
    ++rows;
  }
  EXPECT_GE(rows, 2);
}

}  // namespace
}  // namespace cvn::test::df
