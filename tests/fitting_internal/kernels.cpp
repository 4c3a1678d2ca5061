// The 64 interpolation kernels through their eight tables: values and
// derivatives against long double, the plain and User forms and both cell
// widths agreeing bit for bit, every request shape giving the same bits,
// the knot, step and look-up rules by their tables, the general order's
// derivatives and its work area, and the User frame's callback area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../fitting/spline_support.h"
#include "fitting/interp.h"
#include "support/host_hooks.h"

namespace cvn::test::df {
namespace {

using cvn::df::DFInterpKernel;
using cvn::df::InterpCallback;
using cvn::df::interp_kernels;

// One kernel call: the arguments that matter, the rest as the drivers pass
// them.
template <typename T>
struct Args {
  int64_t nx = 0;
  const T *x = nullptr;
  int64_t xHint = 0;
  T xStep = 0;
  const T *ic = nullptr;
  int64_t icType = 0;
  int64_t funcStride = 0;
  std::vector<T> site;
  void *const *y = nullptr;
  int64_t ny = 1, func = 0, yHint = DF_STORAGE_ROWS, order = 0;
  void *const *coeffs = nullptr;
  std::vector<int64_t> cell;
  int64_t intFlags = 0;
  const int64_t *pos = nullptr;
  int64_t ndorder = 4;
  const void *dorder = nullptr;
  int64_t orderFlags[4] = {1, 0, 0, 0};
  InterpCallback<T> cb = nullptr;
  void *cbParams = nullptr;

  int64_t nder() const {
    int64_t n = 0;
    for (int k = 0; k < 4; ++k) n += orderFlags[k] != 0;
    if (ndorder > 4 && dorder)
      for (int64_t k = 4; k < ndorder; ++k) n += static_cast<const int32_t *>(dorder)[k] != 0;
    return n;
  }
  // Calls entry `kind` of the table of width C and form User; the result
  // area of `out` values starts zeroed.
  template <typename C, bool User>
  int call(int64_t kind, std::vector<T> &out, size_t values) const {
    std::vector<C> cells(cell.begin(), cell.end());
    out.assign(values, (T)0);
    return interp_kernels<T, C, User>()[kind](nx, x, xHint, xStep, ic, icType, 0, funcStride, (int64_t)site.size(),
                                             (int64_t)site.size(), site.data(), y, ny, func, yHint, order, coeffs,
                                             cells.data(), intFlags, pos, out.data(), 0, ndorder, dorder, nder(),
                                             orderFlags, cb, cbParams);
  }
  int plain32(int64_t kind, std::vector<T> &out, size_t values) const { return call<int32_t, false>(kind, out, values); }
  int plain64(int64_t kind, std::vector<T> &out, size_t values) const { return call<int64_t, false>(kind, out, values); }
  int user32(int64_t kind, std::vector<T> &out, size_t values) const { return call<int32_t, true>(kind, out, values); }
  int user64(int64_t kind, std::vector<T> &out, size_t values) const { return call<int64_t, true>(kind, out, values); }
};

template <typename T>
class Kernels : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(Kernels, Precisions);


// ---------------------------------------------------------------------------
// Polynomial kinds
// ---------------------------------------------------------------------------

// Linear, quadratic, cubic and general orders 5 and 9 at random sites and
// cells (ends and outside included), general and uniform partitions: every
// requested order against long double, within a few roundings of the size
// of its terms.
TYPED_TEST(Kernels, PolynomialsAgainstLongDouble) {
  using T = TypeParam;
  std::mt19937_64 rng(17);
  struct Kind {
    int64_t kind, order;
  } kinds[] = {{0, 2}, {1, 3}, {2, 4}, {4, 5}, {4, 9}};
  for (const Kind &k : kinds)
    for (bool uniform : {false, true}) {
      const int64_t nx = 40;
      std::vector<T> points(nx);
      for (int64_t i = 0; i < nx; ++i) points[i] = (T)(-3 + 0.25 * (double)i + (uniform ? 0 : 0.1 * std::sin(i)));
      const std::vector<T> ends = {points.front(), points.back()};
      std::vector<T> coef = randoms<T>((size_t)(k.order * (nx - 1)), rng);
      void *coeffs[1] = {coef.data()};
      Args<T> a;
      a.nx = nx, a.x = uniform ? ends.data() : points.data(), a.xHint = uniform ? DF_PARTITION_HINT_UNIFORM : 0;
      a.xStep = uniform ? (ends[1] - ends[0]) / (T)(nx - 1) : 0;
      a.coeffs = coeffs, a.order = k.order;
      std::uniform_int_distribution<int64_t> c(0, nx);
      std::uniform_real_distribution<double> off(-0.5, 0.5);
      for (int i = 0; i < 200; ++i) {
        const int64_t cell = c(rng);
        const int64_t piece = std::clamp<int64_t>(cell - 1, 0, nx - 2);
        a.cell.push_back(cell);
        a.site.push_back((T)((double)points[piece] + 0.125 + off(rng) * (cell == 0 || cell == nx ? 4 : 1)));
      }
      std::fill(a.orderFlags, a.orderFlags + 4, 1);
      std::vector<T> out;
      ASSERT_EQ(a.plain64(k.kind, out, a.site.size() * 4), 0);
      for (size_t i = 0; i < a.site.size(); ++i) {
        const int64_t piece = std::clamp<int64_t>(a.cell[i] - 1, 0, nx - 2);
        using W1 = typename cvn::simd::lanes_of<T>::one;
        const T left = uniform ? cvn::simd::mul_add(W1((T)piece), W1(a.xStep), W1(ends[0])).v : points[piece];
        const long double t = (long double)a.site[i] - left;
        for (int d = 0; d < 4; ++d) {
          long double want = 0, size = 0;
          for (int64_t r = d; r < k.order; ++r) {
            long double f = 1;
            for (int64_t m = r; m > r - d; --m) f *= (long double)m;
            const long double term = f * coef[piece * k.order + r] * std::pow(t, (long double)(r - d));
            want += term, size += std::fabs(term);
          }
          const double bound = 16.0 * (double)k.order * kEps<T> * (double)(size + std::fabs(t) * size);
          EXPECT_NEAR(out[4 * i + d], (double)want, bound + 1e-300)
              << "kind " << k.kind << " order " << k.order << " d " << d << " cell " << a.cell[i];
        }
      }
    }
}

// The two widths, the plain and User forms (pieces and left points prepared
// as the driver prepares them) and every request shape: the same bits.
TYPED_TEST(Kernels, FormsWidthsAndRequestsAgree) {
  using T = TypeParam;
  std::mt19937_64 rng(5);
  const int64_t nx = 30;
  std::vector<T> x(nx);
  for (int64_t i = 0; i < nx; ++i) x[i] = (T)(0.5 * (double)i);
  for (int64_t kind : {0, 1, 2, 4, 5, 6})
    for (int64_t ny : {1, 3}) {
      const int64_t order = kind == 4 ? 6 : kind + 2;
      std::vector<std::vector<T>> coef(ny), vals(ny);
      std::vector<void *> coeffs(ny), values(ny);
      for (int64_t f = 0; f < ny; ++f) {
        coef[f] = randoms<T>((size_t)(order * nx), rng), vals[f] = randoms<T>((size_t)nx, rng);
        coeffs[f] = coef[f].data(), values[f] = vals[f].data();
      }
      Args<T> a;
      a.nx = nx, a.x = x.data(), a.coeffs = coeffs.data(), a.y = values.data(), a.ny = ny, a.order = order;
      std::uniform_int_distribution<int64_t> c(1, nx - 1);
      for (int i = 0; i < 77; ++i) {  // inside sites, some on points
        const int64_t cell = c(rng);
        a.cell.push_back(cell);
        a.site.push_back(i % 5 ? x[cell - 1] + (T)0.25 : x[cell - 1]);
      }
      const int64_t n = (int64_t)a.site.size();
      for (const auto &flags : {std::vector<int64_t>{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 1}, {0, 1, 0, 0}}) {
        std::copy(flags.begin(), flags.end(), a.orderFlags);
        const int64_t nder = a.nder();
        // Plain: every function, each in its own call; the two widths.
        std::vector<T> plain((size_t)(ny * n * nder)), out, wide;
        for (int64_t f = 0; f < ny; ++f) {
          a.func = f;
          ASSERT_EQ(a.plain32(kind, out, (size_t)(n * nder)), 0);
          ASSERT_EQ(a.plain64(kind, wide, (size_t)(n * nder)), 0);
          ASSERT_EQ(std::memcmp(out.data(), wide.data(), out.size() * sizeof(T)), 0) << kind;
          std::copy(out.begin(), out.end(), plain.begin() + f * n * nder);
        }
        // User: the pieces and their left points, all functions, sites in
        // reverse slots.
        Args<T> u = a;
        std::vector<T> left(n);
        std::vector<int64_t> pos(n);
        for (int64_t i = 0; i < n; ++i) {
          u.cell[i] = a.cell[i] - 1;
          left[i] = x[u.cell[i]];
          pos[i] = n - 1 - i;
        }
        u.x = left.data(), u.func = 0, u.funcStride = n, u.pos = pos.data();
        ASSERT_EQ(u.user32(kind, out, (size_t)(ny * n * nder)), 0);
        for (int64_t f = 0; f < ny; ++f)
          for (int64_t i = 0; i < n; ++i)
            for (int64_t k = 0; k < nder; ++k)
              ASSERT_EQ(out[(f * n + pos[i]) * nder + k], plain[(f * n + i) * nder + k]) << kind << " f " << f;
        // The value alone equals the value of a longer request.
        if (flags[0] && nder > 1) {
          Args<T> v = a;
          std::fill(v.orderFlags, v.orderFlags + 4, 0);
          v.orderFlags[0] = 1;
          v.func = 0;
          ASSERT_EQ(v.plain64(kind, out, (size_t)n), 0);
          for (int64_t i = 0; i < n; ++i) ASSERT_EQ(out[i], plain[i * nder]) << kind;
        }
      }
    }
}

// Pieces of the quadratic spline with knots between the points: partition
// 0, 1, 3; piece k's cells (10 k, 1, 0) give 10 k + u at distance u from
// point k.
TYPED_TEST(Kernels, QuadraticKnotPieces) {
  using T = TypeParam;
  const T x[3] = {0, 1, 3};
  T coef[9] = {0, 1, 0, 10, 1, 0, 20, 1, 0};
  void *coeffs[1] = {coef};
  struct Case {
    const char *knots;
    std::vector<T> ic;
    int64_t icType;
    std::vector<T> sites;
    std::vector<int64_t> cells;
    std::vector<T> want;
  } cases[] = {
      {"midpoints", {}, 0, {(T)0.4375, (T)0.5, (T)1.75, 2, 3, -1, 4}, {1, 1, 2, 2, 2, 0, 3},
       {(T)0.4375, (T)9.5, (T)10.75, 19, 20, -1, 21}},
      {"list", {0, (T)0.25, (T)2.5, 3}, 8, {(T)0.1875, (T)0.25, (T)2.375, (T)2.5}, {1, 1, 2, 2},
       {(T)0.1875, (T)9.25, (T)11.375, (T)19.5}},
      {"uniform", {(T)0.75, (T)2.25}, 12, {(T)0.6875, (T)0.75, (T)2.125, (T)2.25}, {1, 1, 2, 2},
       {(T)0.6875, (T)9.75, (T)11.125, (T)19.25}},
  };
  for (const Case &c : cases) {
    Args<T> a;
    a.nx = 3, a.x = x, a.ic = c.ic.empty() ? nullptr : c.ic.data(), a.icType = c.icType, a.coeffs = coeffs;
    a.site = c.sites, a.cell = c.cells;
    std::vector<T> out;
    ASSERT_EQ(a.plain32(cvn::df::DF_KIND_QUADRATIC_IC, out, c.sites.size()), 0);
    for (size_t i = 0; i < c.sites.size(); ++i) EXPECT_EQ(out[i], c.want[i]) << c.knots << " site " << c.sites[i];
  }
  // Two points with uniform knots: the one knot is ic[1].
  const T two[2] = {0, 1}, knots[2] = {(T)0.25, (T)0.625};
  T coef2[6] = {0, 1, 0, 10, 1, 0};
  void *coeffs2[1] = {coef2};
  Args<T> a;
  a.nx = 2, a.x = two, a.ic = knots, a.icType = 12, a.coeffs = coeffs2;
  a.site = {(T)0.5, (T)0.625}, a.cell = {1, 1};
  std::vector<T> out;
  ASSERT_EQ(a.plain64(cvn::df::DF_KIND_QUADRATIC_IC, out, 2), 0);
  EXPECT_EQ(out[0], (T)0.5);
  EXPECT_EQ(out[1], (T)9.625);
}

// ---------------------------------------------------------------------------
// Steps and look-up
// ---------------------------------------------------------------------------

TYPED_TEST(Kernels, StepTables) {
  using T = TypeParam;
  T vals[3] = {10, 20, 30};
  void *y[1] = {vals};
  const std::vector<T> sites = {-1, 0, (T)0.5, 1, (T)1.5, 2, 7};
  const std::vector<int64_t> cells = {0, 1, 1, 2, 2, 2, 3};
  const std::vector<T> left = {10, 10, 10, 20, 20, 30, 30}, right = {10, 10, 20, 20, 30, 30, 30};
  for (bool uniform : {false, true}) {
    const T general[3] = {0, 1, 2}, ends[2] = {0, 2};
    Args<T> a;
    a.nx = 3, a.x = uniform ? ends : general, a.xHint = uniform ? DF_PARTITION_HINT_UNIFORM : 0;
    a.xStep = uniform ? 1 : 0, a.y = y, a.site = sites, a.cell = cells;
    std::vector<T> out;
    ASSERT_EQ(a.plain32(6, out, 7), 0);
    EXPECT_EQ(out, left);
    ASSERT_EQ(a.plain64(5, out, 7), 0);
    EXPECT_EQ(out, right);
    a.orderFlags[0] = 0, a.orderFlags[1] = 1;  // derivatives only: nothing written
    ASSERT_EQ(a.plain64(5, out, 7), 0);
    EXPECT_EQ(out, std::vector<T>(7, 0));
  }
  // The User form of the right steps: the driver's index and left point;
  // left of the partition the first value, as the plain form gives.
  const T leftPoints[4] = {0, 0, 1, 2};
  Args<T> u;
  u.nx = 3, u.x = leftPoints, u.y = y, u.site = {-1, (T)0.5, 1, 7}, u.cell = {0, 0, 1, 2}, u.funcStride = 4;
  std::vector<T> out;
  ASSERT_EQ(u.user32(5, out, 4), 0);
  EXPECT_EQ(out, (std::vector<T>{10, 20, 20, 30}));
}

TYPED_TEST(Kernels, LookupTables) {
  using T = TypeParam;
  const bool single = sizeof(T) == 4;
  const T tol = single ? (T)0x1p-12 : (T)0x1p-40;
  T vals[5] = {100, 101, 102, 103, 104};
  void *y[1] = {vals};
  const T ends[2] = {0, 1};
  Args<T> a;
  a.nx = 5, a.x = ends, a.xHint = DF_PARTITION_HINT_UNIFORM, a.xStep = (T)0.25, a.y = y;
  struct Case {
    T site;
    int64_t cell;
    int want;  // the value's point, or the status
  } cases[] = {{(T)0.5 + tol / 2, 3, 2}, {(T)0.5 - tol / 2, 2, 2}, {(T)0.5 + 2 * tol, 3, DF_ERR_LOOKUP_SITE},
               {-tol / 2, 0, DF_ERR_LOOKUP_SITE}, {1, 4, 4}, {1, 5, 4}, {(T)0.25, 2, 1}};
  for (const Case &c : cases)
    for (bool user : {false, true}) {
      a.site = {c.site}, a.cell = {c.cell};
      std::vector<T> out;
      const int st = user ? a.user32(7, out, 1) : a.plain32(7, out, 1);
      if (c.want < 0) {
        EXPECT_EQ(st, c.want) << c.site;
        EXPECT_EQ(out[0], (T)0);
      } else {
        EXPECT_EQ(st, 0) << c.site;
        EXPECT_EQ(out[0], vals[c.want]) << c.site;
      }
    }
  // Order checks come after the sites, and only without a callback.
  a.site = {(T)0.25}, a.cell = {2};
  std::vector<T> out;
  a.orderFlags[1] = 1;
  EXPECT_EQ(a.plain32(7, out, 2), DF_ERR_LOOKUP_ORDERS);
  a.site = {(T)0.3};
  EXPECT_EQ(a.plain32(7, out, 2), DF_ERR_LOOKUP_SITE);
  a.site = {(T)0.25}, a.orderFlags[0] = 0, a.orderFlags[1] = 1;
  EXPECT_EQ(a.plain32(7, out, 1), DF_ERR_LOOKUP_NO_VALUE);
}

// ---------------------------------------------------------------------------
// General order and the User frame
// ---------------------------------------------------------------------------

// p(t) = 1 + t^4 at t = 2: 17, 32, 48, 48, 24 and zeros beyond; high orders
// from dorder; a coefficient area above order 10 comes from the host.
TYPED_TEST(Kernels, GeneralOrderDerivatives) {
  using T = TypeParam;
  const T x[2] = {0, 1};
  std::vector<T> coef = {1, 0, 0, 0, 1};
  void *coeffs[1] = {coef.data()};
  Args<T> a;
  a.nx = 2, a.x = x, a.coeffs = coeffs, a.order = 5, a.site = {2}, a.cell = {2};
  const int32_t all[7] = {1, 1, 1, 1, 1, 1, 1}, ends[5] = {1, 0, 0, 0, 1};
  std::fill(a.orderFlags, a.orderFlags + 4, 1);
  a.ndorder = 7, a.dorder = all;
  std::vector<T> out;
  ASSERT_EQ(a.plain32(4, out, 7), 0);
  EXPECT_EQ(out, (std::vector<T>{17, 32, 48, 48, 24, 0, 0}));
  std::fill(a.orderFlags, a.orderFlags + 4, 0);
  a.orderFlags[0] = 1, a.ndorder = 5, a.dorder = ends;
  ASSERT_EQ(a.plain64(4, out, 2), 0);
  EXPECT_EQ(out, (std::vector<T>{17, 24}));

  // Order 11: its coefficient area is allocated; the value alone needs none.
  coef.assign(11, 0);
  coef[10] = 1;
  coeffs[0] = coef.data();
  a.order = 11, a.ndorder = 4, a.dorder = nullptr;
  a.orderFlags[0] = 1, a.orderFlags[1] = 0, a.orderFlags[2] = 1;
  {
    FailAllocation fail(1);
    EXPECT_EQ(a.plain32(4, out, 2), DF_ERR_MEM_ALLOC);
    EXPECT_EQ(out, (std::vector<T>{0, 0}));
  }
  ASSERT_EQ(a.plain32(4, out, 2), 0);
  EXPECT_EQ(out, (std::vector<T>{1024, 90 * 256}));
  a.orderFlags[2] = 0;
  {
    FailAllocation fail(1);
    EXPECT_EQ(a.plain32(4, out, 1), 0);
    EXPECT_EQ(out[0], 1024);
  }
}

template <typename T>
struct CallbackLog {
  int calls = 0;
  int status = 0;
  std::vector<int64_t> cells;
};
template <typename T>
int fill_sites(int64_t *n, const int64_t *cell, const T *site, T *r, void *params, void *) {
  auto &log = *static_cast<CallbackLog<T> *>(params);
  ++log.calls;
  log.cells.assign(cell, cell + *n);
  (void)site;
  for (int64_t i = 0; i < *n; ++i) r[i] = (T)(i % 97);  // one function, one order
  return log.status;
}

// The callback's output area: its own up to 1024 values, from the host
// beyond (a failure there calls nothing); the output reaches the slots
// whatever the callback returns; the look-up kind hands over the points
// it matched, the steps their value indices.
TYPED_TEST(Kernels, UserFrameCallbackArea) {
  using T = TypeParam;
  std::vector<T> x(20);
  for (int i = 0; i < 20; ++i) x[i] = (T)i;
  std::vector<T> coef(19 * 2, 1);
  void *coeffs[1] = {coef.data()};
  for (int64_t values : {1024, 1025}) {
    CallbackLog<T> log;
    log.status = -5;
    Args<T> a;
    a.nx = 20, a.x = x.data(), a.coeffs = coeffs, a.funcStride = values, a.cb = &fill_sites<T>, a.cbParams = &log;
    a.site.assign(values, (T)0.5), a.cell.assign(values, 0);
    std::vector<T> left(values, 0);
    a.x = left.data();
    std::vector<T> out;
    {
      FailAllocation fail(1);
      const int st = a.user64(0, out, (size_t)values);
      EXPECT_EQ(st, values > 1024 ? DF_ERR_MEM_ALLOC : -5);
      EXPECT_EQ(log.calls, values > 1024 ? 0 : 1);
    }
    EXPECT_EQ(a.user64(0, out, (size_t)values), -5);
    for (int64_t i = 0; i < values; ++i) ASSERT_EQ(out[i], (T)(i % 97));
  }
  // Look-up: the matched points; right steps: the value indices.
  T vals[20] = {};
  void *y[1] = {vals};
  CallbackLog<T> log;
  Args<T> a;
  a.nx = 20, a.x = x.data(), a.y = y, a.funcStride = 2, a.cb = &fill_sites<T>, a.cbParams = &log;
  a.site = {0, 2}, a.cell = {1, 3};
  std::vector<T> out;
  EXPECT_EQ(a.user32(7, out, 2), 0);
  EXPECT_EQ(log.cells, (std::vector<int64_t>{0, 2}));
  const std::vector<T> leftPoints = {0, 2};
  a.x = leftPoints.data(), a.site = {0, (T)2.5}, a.cell = {0, 2};
  EXPECT_EQ(a.user64(5, out, 2), 0);
  EXPECT_EQ(log.cells, (std::vector<int64_t>{0, 3}));
}

}  // namespace
}  // namespace cvn::test::df
