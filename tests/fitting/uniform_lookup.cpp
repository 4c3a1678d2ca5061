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

#include <mpfr.h>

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
void expect_lookup(const UniformLookup<T> &task, const std::vector<T> &sites, const std::vector<int64_t> &want,
                   DFStatus refusal, const std::string &what) {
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

template <typename T>
void expect_lookup(T x0, T x1, int64_t nx, const std::vector<T> &sites, const std::vector<int64_t> &want,
                   DFStatus refusal, const std::string &what) {
  expect_lookup(UniformLookup<T>(x0, x1, nx), sites, want, refusal, what);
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

// The page's rule in exact arithmetic: whether s stands for point j of the
// uniform partition of nx points from x0 to x1.  With n = nx - 1, w = x1 -
// x0 and R = n s - (n - j) x0 - j x1 (n times the distance of s from the
// point): at or right of the point R <= n B and 4 R <= w, left of it
// -R < n B and -4 R < w, B = max(t, r |x|); no site left of x0 stands for
// a point.  MPFR at 2400 bits forms these sums of products of floats,
// doubles and integers exactly.
template <typename T>
bool stands_for(T x0, T x1, int64_t nx, int64_t j, T s) {
  if (!(s >= x0)) return false;
  struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, 2400); }
    ~Big() { mpfr_clear(v); }
  } R, term, w, nB;
  const long n = (long)(nx - 1);
  const double bound = std::max(kTolerance<T>, kRounding<T> * std::max(std::fabs((double)x0), std::fabs((double)x1)));
  int inexact = mpfr_set_d(R.v, (double)s, MPFR_RNDN);
  inexact |= mpfr_mul_si(R.v, R.v, n, MPFR_RNDN);
  inexact |= mpfr_set_d(term.v, (double)x0, MPFR_RNDN);
  inexact |= mpfr_mul_si(term.v, term.v, n - (long)j, MPFR_RNDN);
  inexact |= mpfr_sub(R.v, R.v, term.v, MPFR_RNDN);
  inexact |= mpfr_set_d(term.v, (double)x1, MPFR_RNDN);
  inexact |= mpfr_mul_si(term.v, term.v, (long)j, MPFR_RNDN);
  inexact |= mpfr_sub(R.v, R.v, term.v, MPFR_RNDN);
  inexact |= mpfr_set_d(w.v, (double)x1, MPFR_RNDN);
  inexact |= mpfr_sub_d(w.v, w.v, (double)x0, MPFR_RNDN);
  inexact |= mpfr_set_d(nB.v, bound, MPFR_RNDN);
  inexact |= mpfr_mul_si(nB.v, nB.v, n, MPFR_RNDN);
  EXPECT_EQ(inexact, 0) << "the exact rule rounded";
  const bool right = mpfr_sgn(R.v) >= 0;
  if (!right) mpfr_neg(R.v, R.v, MPFR_RNDN);
  const int byBound = mpfr_cmp(R.v, nB.v);
  mpfr_mul_2ui(R.v, R.v, 2, MPFR_RNDN);
  const int byQuarter = mpfr_cmp(R.v, w.v);
  return right ? byBound <= 0 && byQuarter <= 0 : byBound < 0 && byQuarter < 0;
}

// The last value of T on one side of point j (side 1 right, -1 left) that
// stands for it, from the estimate of the point plus or minus the bound.
template <typename T>
T last_within(T x0, T x1, int64_t nx, int64_t j, int side) {
  const double magnitude = std::max(std::fabs((double)x0), std::fabs((double)x1));
  const long double quarter = ((long double)x1 - (long double)x0) / (4.0L * (long double)(nx - 1));
  const long double bound = std::min((long double)std::max(kTolerance<T>, kRounding<T> * magnitude), quarter);
  const T out = side > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
  T v = (T)(exact_point(x0, x1, nx, (long double)j) + side * bound);
  for (int k = 0; k < 64 && !stands_for(x0, x1, nx, j, v); ++k) v = std::nextafter(v, -out);
  for (int k = 0; k < 64 && stands_for(x0, x1, nx, j, std::nextafter(v, out)); ++k) v = std::nextafter(v, out);
  return v;
}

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
      // Where the rounding term r |x| is the bound and the distance that
      // rounded arithmetic forms is off by a tenth of it: 2 left of x[10]
      // with the bound 2.0937514; 1 and 0.9375 from the points with the
      // bound 1 (1 right of a point is at the bound, 1 left of it past it).
      {true, -2195457.5, -521606.59375, 11, {-521608.59375, -521604.5}, {10, 10}},
      {true, -2195457.5, -521606.59375, 11, {-521604.40625}, {}},
      {true, -0x1p20, 0x1p20, 3, {0x1p20 - 0.9375, 1, -0.9375, 0.9375 - 0x1p20}, {2, 1, 1, 0}},
      {true, -0x1p20, 0x1p20, 3, {1.0625}, {}},
      {true, -0x1p20, 0x1p20, 3, {-1}, {}},
      {true, -0x1p20, 0x1p20, 3, {0x1p20 + 1.125}, {}},
      {false, -0x1p50, 0x1p50, 3, {0x1p50 - 1.875, 0x1p50 + 2, 2, -1.9375}, {2, 2, 1, 1}},
      {false, -0x1p50, 0x1p50, 3, {2.25}, {}},
      // Partitions that do not ascend: no site but x[1] itself.
      {false, 1, 0, 5, {1}, {}},
      {false, 1, 0, 5, {0.5}, {}},
      {true, 2, 2, 3, {2}, {2}},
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
// the bound from a point, and the last sites within the bound on either
// side of it (by the exact rule), look up that point; sites 2.5 bounds from
// it (or half a cell, where that is nearer), the first sites past the
// bound and the middles of cells are refused, each alone.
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
          // The last sites within the bound on either side of two points
          // (none left of x0), and the next ones past it.
          for (int k = 0; k < 2; ++k) {
            const int64_t j = (int64_t)(rng() % (uint64_t)nx);
            for (int side : {-1, 1}) {
              if (j == 0 && side < 0) continue;
              const T v = last_within(x0, x1, nx, j, side);
              sites.push_back(v);
              want.push_back(j);
              far.push_back(std::nextafter(v, side * std::numeric_limits<T>::infinity()));
            }
          }
          const UniformLookup<T> task(x0, x1, nx);
          expect_lookup(task, sites, want, 0, what);
          for (T s : far) expect_lookup(task, {s}, {}, DF_ERR_LOOKUP_SITE, what + ", site " + number(s));
        }
}

// 1,000,001 points of [10, 11] in single precision: the floats there lie
// 0.95 of a cell apart, so the bound is the quarter cell and about half of
// them stand for no point.  Float 10 + m 2^-20 lies m 10^6 / 2^20 cells from
// 10, exactly in double, so its distance from the nearest point is exact
// too: those at most a quarter cell right of a point or less than a quarter
// left of it give the point, every other one is refused (each tried alone:
// the ties a quarter left of a point, one in 13 of those past the quarter
// by less than a fiftieth of a cell, one in 997 of the rest).
TEST(UniformLookup, FloatsAsDenseAsTheCells) {
  const UniformLookup<float> task(10, 11, 1000001);
  std::vector<float> inside, refused;
  std::vector<int64_t> points;
  for (int64_t m = 0; m <= (int64_t)1 << 20; ++m) {
    const float s = (float)(10 + std::ldexp((double)m, -20));
    const double cells = (double)m * 1e6 / 0x1p20, j = std::nearbyint(cells), e = cells - j;
    if (e >= 0 ? e <= 0.25 : -e < 0.25) {
      inside.push_back(s);
      points.push_back((int64_t)j);
    } else if (e == -0.25 || (std::fabs(e) < 0.27 && m % 13 == 0) || m % 997 == 0) {
      refused.push_back(s);
    }
  }
  expect_lookup(task, inside, points, 0, "float, 1000001 points of [10, 11]");
  for (float s : refused)
    expect_lookup(task, {s}, {}, DF_ERR_LOOKUP_SITE, "float, 1000001 points of [10, 11], site " + number(s));
}

// Recorded calls of an interpolation callback: the indices and sites it was
// handed; it writes 100 + index (or fails with `status`).
template <typename T>
struct Recorder {
  int status = 0;
  std::vector<int64_t> indices;
  std::vector<T> sites;
  static int call(int64_t *n, const int64_t *cell, const T *site, T *r, void *params, void *) {
    auto *self = static_cast<Recorder *>(params);
    for (int64_t i = 0; i < *n; ++i) {
      self->indices.push_back(cell[i]);
      self->sites.push_back(site[i]);
      r[i] = (T)(100 + cell[i]);
    }
    return self->status;
  }
};

// A site right of the last point within the bound is that point, with
// callbacks as without: it gives y[nx - 1], or goes to the inside callback
// with the index nx - 1; the right callback is never called.  A site past
// the bound on the right, or left of x[0], is refused before any callback.
// On the small batches and the general path, with cells returned or not;
// on a partition given point by point, sorted sites right of the last
// point are refused alike.
TEST(UniformLookup, CallbacksAtTheEnds) {
  const auto run = []<typename T>() {
    const T bound = (T)kTolerance<T>, inf = std::numeric_limits<T>::infinity();
    const std::vector<T> base = {0, 2, 4, (T)4 + bound / 2, (T)4 + bound};
    const std::vector<T> values = {10, 12, 14, 14, 14};
    const std::vector<int64_t> indices = {0, 2, 4, 4, 4};
    const std::vector<int32_t> cells = {1, 3, 4, 5, 5};
    struct Case {
      std::vector<T> extra;  // sites added to the base
      bool left, inside, right;
      DFStatus want;
    } cases[] = {
        {{}, false, false, true, 0},
        {{}, true, true, true, 0},
        {{}, true, false, false, 0},
        {{-bound / 2}, true, false, true, DF_ERR_LOOKUP_SITE},
        {{(T)4 + 2 * bound}, true, true, true, DF_ERR_LOOKUP_SITE},
        {{(T)4 + 2 * bound}, false, false, true, DF_ERR_LOOKUP_SITE},
        {{inf}, false, false, true, DF_ERR_LOOKUP_SITE},
    };
    for (const Case &c : cases)
      for (int64_t copies : {1, 8})  // a small batch (AVX2), the general path
        for (bool withCells : {false, true}) {
          std::vector<T> sites;
          for (int64_t k = 0; k < copies; ++k) {
            sites.insert(sites.end(), base.begin(), base.end());
            sites.insert(sites.end(), c.extra.begin(), c.extra.end());
          }
          Spline<T> s(std::vector<T>{0, 4}, 5, std::vector<T>{10, 11, 12, 13, 14}, 1, DF_PARTITION_HINT_UNIFORM);
          ASSERT_EQ(SplineApi<T>::EditPPSpline(s.task, 0, DF_TYPE_LOOKUP, 0, nullptr, 0, nullptr, nullptr, 0), 0);
          Recorder<T> left, inside, right;
          left.status = right.status = -9;
          const auto cb = [](bool given) { return given ? &Recorder<T>::call : nullptr; };
          std::vector<T> r(sites.size(), (T)-1);
          std::vector<int32_t> found(sites.size(), -1);
          const DFStatus st = SplineApi<T>::Interpolate(
              s.task, withCells ? DF_CALC_VALUES | DF_CALC_CELLS : DF_CALC_VALUES, 0, (int64_t)sites.size(),
              sites.data(), 0, 0, nullptr, nullptr, r.data(), DF_STORAGE_ROWS, found.data(), cb(c.left), &left,
              cb(c.right), &right, cb(c.inside), &inside, nullptr, nullptr, host_threads());
          const std::string what = std::string(sizeof(T) == 4 ? "float" : "double") + ", " +
                                   std::to_string(sites.size()) + " sites" + (withCells ? ", cells" : "") +
                                   (c.extra.empty() ? "" : ", extra site " + number(c.extra[0]));
          EXPECT_EQ(st, c.want) << what;
          EXPECT_TRUE(left.indices.empty() && right.indices.empty()) << what;
          if (c.want != 0) {
            EXPECT_TRUE(inside.indices.empty()) << what;
            continue;
          }
          for (size_t i = 0; i < sites.size(); ++i) {
            const size_t k = i % base.size();
            EXPECT_EQ(r[i], c.inside ? (T)(100 + indices[k]) : values[k]) << what << ", site " << number(sites[i]);
            if (withCells) {
              EXPECT_EQ(found[i], cells[k]) << what << ", site " << number(sites[i]);
            }
          }
          if (c.inside) {
            std::vector<int64_t> want;
            for (int64_t k = 0; k < copies; ++k) want.insert(want.end(), indices.begin(), indices.end());
            EXPECT_EQ(inside.indices, want) << what;
            EXPECT_EQ(inside.sites, sites) << what;
          }
        }
    // Given point by point, sorted: a site right of the last point is no
    // point, the right callback is not called.
    Spline<T> g(std::vector<T>{0, 1, 2, 3, 4}, 5, std::vector<T>{10, 11, 12, 13, 14}, 1);
    ASSERT_EQ(SplineApi<T>::EditPPSpline(g.task, 0, DF_TYPE_LOOKUP, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    for (int64_t copies : {1, 8}) {
      std::vector<T> sites;
      for (int64_t k = 0; k < copies; ++k) sites.insert(sites.end(), {0, 1, 2, 3, 4});
      sites.push_back(std::nextafter((T)4, inf));
      std::vector<T> r(sites.size());
      Recorder<T> right;
      EXPECT_EQ(SplineApi<T>::Interpolate(g.task, DF_CALC_VALUES, 0, (int64_t)sites.size(), sites.data(),
                                          DF_SITE_HINT_SORTED, 0, nullptr, nullptr, r.data(), DF_STORAGE_ROWS,
                                          nullptr, nullptr, nullptr, &Recorder<T>::call, &right, nullptr, nullptr,
                                          nullptr, nullptr, host_threads()),
                DF_ERR_LOOKUP_SITE);
      EXPECT_TRUE(right.indices.empty());
    }
  };
  run.template operator()<float>();
  run.template operator()<double>();
}

// The ends of a uniform partition of 3 points, ascending and descending,
// with callbacks and without: x[1] stands for the last point either way
// (y[2], or the inside callback with index 2); on the descending one x[0]
// stands for none and is refused before any callback.  Alone (a small
// batch in the AVX2 build) and among 40 sites (the general path), sorted
// or not.
TEST(UniformLookup, EndsOfThreePoints) {
  const auto run = []<typename T>() {
    struct Case {
      T x0, x1, site;
      int64_t point;  // -1: refused
    } cases[] = {{0, 1, 0, 0}, {0, 1, 1, 2}, {1, 0, 0, 2}, {1, 0, 1, -1}};
    for (const Case &c : cases)
      for (bool callbacks : {false, true})
        for (size_t copies : {1, 40})
          for (int64_t siteHint : {(int64_t)0, (int64_t)DF_SITE_HINT_SORTED}) {
          Spline<T> s(std::vector<T>{c.x0, c.x1}, 3, std::vector<T>{10, 11, 12}, 1, DF_PARTITION_HINT_UNIFORM);
          ASSERT_EQ(SplineApi<T>::EditPPSpline(s.task, 0, DF_TYPE_LOOKUP, 0, nullptr, 0, nullptr, nullptr, 0), 0);
          Recorder<T> left, inside, right;
          const auto cb = callbacks ? &Recorder<T>::call : nullptr;
          const std::vector<T> sites(copies, c.site);
          std::vector<T> r(copies, (T)-1);
          const DFStatus st = SplineApi<T>::Interpolate(
              s.task, DF_CALC_VALUES, 0, (int64_t)copies, sites.data(), siteHint, 0, nullptr, nullptr, r.data(),
              DF_STORAGE_ROWS, nullptr, cb, &left, cb, &right, cb, &inside, nullptr, nullptr, host_threads());
          const std::string what = std::string(sizeof(T) == 4 ? "float" : "double") + ", [" + number(c.x0) + ", " +
                                   number(c.x1) + "], site " + number(c.site) + (callbacks ? ", callbacks" : "") +
                                   ", " + std::to_string(copies) + (siteHint ? " sorted sites" : " sites");
          EXPECT_TRUE(left.indices.empty() && right.indices.empty()) << what;
          if (c.point < 0) {
            EXPECT_EQ(st, DF_ERR_LOOKUP_SITE) << what;
            EXPECT_TRUE(inside.indices.empty()) << what;
            continue;
          }
          ASSERT_EQ(st, 0) << what;
          EXPECT_EQ(r, std::vector<T>(copies, (T)((callbacks ? 100 : 10) + c.point))) << what;
          if (callbacks) {
            EXPECT_EQ(inside.indices, std::vector<int64_t>(copies, c.point)) << what;
          }
        }
  };
  run.template operator()<float>();
  run.template operator()<double>();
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
