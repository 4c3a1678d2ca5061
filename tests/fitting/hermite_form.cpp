// Construction of Akima, Bessel, Hermite and Hyman splines: slopes against
// SciPy and NumPy, end slopes against what each boundary condition asks of
// the end cell in exact rationals, worked examples, the calling thread
// against the host's threads, layouts, statuses and their order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "cvn_xel.h"
#include "spline_support.h"
#include "support/host_hooks.h"

namespace cvn::test::df {
namespace {

// The build linked in, asked at run time so that this file compiles once
// for both: 7 is the AVX2 build's answer.
const bool kAvx2 = dll_cpu_version() == 7;

enum Kind { kAkima, kBessel, kHermite, kHyman };
const char *const kKindNames[4] = {"Akima", "Bessel", "Hermite", "Hyman"};
const int64_t kMinPoints[4] = {5, 4, 3, 4};
// Spline types that interpolation evaluates as cubics, one per kind.
const int64_t kSplineTypes[4] = {DF_TYPE_AKIMA_CUBIC, DF_TYPE_BESSEL_CUBIC, DF_TYPE_HERMITE_CUBIC,
                                  DF_TYPE_HYMAN_CUBIC};
// Boundary-condition types by code (Akima's code 7 is type 0).
const int64_t kBcTypes[8] = {1, 2, 12, 36, 24, 48, 64, 0};

template <typename T>
DFStatus build(Kind kind, DFTask1D *task, const CvnThreadServices *thr, int64_t method = 77) {
  using F = DFStatus (*)(DFTask1D *, int64_t, int64_t, const CvnThreadServices *);
  static const F d[4] = {cvn_df_kernel_dDFAkimaCubicSpline1D, cvn_df_kernel_dDFBesselCubicSpline1D,
                         cvn_df_kernel_dDFHermiteCubicSpline1D, cvn_df_kernel_dDFHymanCubicSpline1D};
  static const F s[4] = {cvn_df_kernel_sDFAkimaCubicSpline1D, cvn_df_kernel_sDFBesselCubicSpline1D,
                         cvn_df_kernel_sDFHermiteCubicSpline1D, cvn_df_kernel_sDFHymanCubicSpline1D};
  return (sizeof(T) == 8 ? d : s)[kind](task, 12345, method, thr);
}

// End cells at each side and cells per chunk of the host's threads.
int64_t end_cells(Kind kind) { return kind == kAkima ? 2 : 1; }
template <typename T>
int64_t chunk_cells(Kind kind) {
  if (!kAvx2) return sizeof(T) == 8 ? 2 : 4;
  if (kind == kHyman) return 16;
  if (kind == kHermite && sizeof(T) == 8) return 4;
  return 8;
}
// Whether the host's threads build cell i of nx points by the vector order.
template <typename T>
bool vector_cell(Kind kind, int64_t nx, int64_t i) {
  const int64_t V = end_cells(kind), e = nx - 1 - V, W = chunk_cells<T>(kind);
  return i >= V && i < V + W * ((e - V) / W);
}

// A spline of `kind` on its own arrays: conditions set, coefficients filled
// with a marker.
template <typename T>
std::unique_ptr<Spline<T>> make(Kind kind, const std::vector<T> &x, int64_t nx, const std::vector<T> &y, int64_t ny,
                                int code, std::vector<T> bc, std::vector<T> ic, int64_t xHint = DF_PARTITION_HINT_NONE,
                                int64_t yHint = DF_STORAGE_ROWS) {
  auto s = std::make_unique<Spline<T>>(x, nx, y, ny, xHint, yHint);
  EXPECT_EQ(s->status, 0);
  EXPECT_EQ(s->set(DF_ORDER_CUBIC, kSplineTypes[kind], kBcTypes[code], std::move(bc),
                   kind == kHermite ? DF_IC_FIRST_DER : DF_IC_NONE,
                   kind == kHermite ? std::move(ic) : std::vector<T>{}, 4 * (nx - 1)),
            0);
  return s;
}

// The nodes of a uniform partition given by its ends as the construction
// sees them: x0 + i h with its step h = (x1 - x0) / (nx - 1) in T.
template <typename T>
std::vector<double> uniform_nodes(T x0, T x1, int64_t nx) {
  const T h = (x1 - x0) / (T)(nx - 1);
  std::vector<double> x(nx);
  for (int64_t i = 0; i < nx; ++i) x[i] = (double)x0 + (double)i * (double)h;
  return x;
}

std::vector<int> codes_of(Kind kind) {
  std::vector<int> codes = {0, 1, 2, 3, 4, 5, 6};
  if (kind == kAkima) codes.push_back(7);
  return codes;
}

bool same_bits(const void *a, const void *b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

template <typename T>
class HermiteForm : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(HermiteForm, Precisions);

// ---------------------------------------------------------------------------
// Against the peers
// ---------------------------------------------------------------------------

// Every kind and boundary condition, general and uniform partitions, on the
// calling thread (the kind's fewest points, and 30 points, 2 functions) and
// on the host's threads (150 points, 4 functions):
//   - the interior slopes (c1) against SciPy's Akima1DInterpolator, NumPy's
//     second-order gradient, the caller's ic, and a NumPy model of Hyman's
//     limit;
//   - the end slopes against what the condition asks of the end cell, in
//     exact rationals from the library's own slopes at nodes 1 and nx - 2
//     (so only the end-slope handler's rounding is measured);
//   - every cell against SciPy's CubicHermiteSpline through the library's
//     interior slopes and the exact end slopes;
//   - Akima without a condition against SciPy's own end slopes, Bessel with
//     third-derivative continuity against NumPy's second-order ends.
TYPED_TEST(HermiteForm, AgainstPeers) {
  using T = TypeParam;
  std::mt19937_64 rng(36);
  struct Built {
    Kind kind;
    int code;
    int64_t nx, ny;
    std::vector<double> x;  // every point, as the references see it
    std::unique_ptr<Spline<T>> spline;
  };
  std::vector<Built> built;
  for (int kind = 0; kind < 4; ++kind)
    for (int code : codes_of(Kind(kind)))
      for (bool uniform : {false, true})
        for (int64_t size : {0, 1, 2}) {
          const int64_t nx = size == 2 ? 150 : size == 1 ? 30 : kMinPoints[kind], ny = size == 2 ? 4 : size == 1 ? 2 : 1;
          // A uniform step of 2^-5 or 2^-4: every node exact for the peers.
          const std::vector<T> x =
              uniform ? std::vector<T>{(T)-1.25, (T)(-1.25 + (nx - 1) * (size == 2 ? 0x1p-5 : 0x1p-4))} : partition<T>(nx, rng);
          const std::vector<T> y = values<T>(nx, ny, rng, code == 6);
          Built b{Kind(kind), code, nx, ny, uniform ? uniform_nodes(x[0], x[1], nx) : widen(x), nullptr};
          b.spline = make<T>(Kind(kind), x, nx, y, ny, code, randoms<T>(2, rng, -3, 3), randoms<T>(nx - 2, rng, -3, 3),
                             uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE);
          ASSERT_EQ(build<T>(Kind(kind), b.spline->task, host_threads()), 0);
          built.push_back(std::move(b));
        }
  // Interior slopes by the peers; the exact end slopes from the library's
  // slopes at nodes 1 and nx - 2 and the Hermite cubics through all of them.
  std::vector<Job> jobs;
  for (const Built &b : built)
    for (int64_t j = 0; j < b.ny; ++j) {
      const T *c = b.spline->function(j, 4 * (b.nx - 1));
      const std::vector<double> y(b.spline->y.begin() + j * b.nx, b.spline->y.begin() + (j + 1) * b.nx);
      std::vector<double> interior;
      for (int64_t i = 1; i + 1 < b.nx; ++i) interior.push_back(c[4 * i + 1]);
      jobs.push_back(Job{"slopes", {}}("kind", {(double)b.kind})("x", b.x)("y", y)("ic", widen(b.spline->ic)));
      jobs.push_back(Job{"ends", {}}("kind", {(double)b.kind})("code", {(double)b.code})("x", b.x)("y", y)(
          "bc", widen(b.spline->bc))("interior", interior));
    }
  const auto first = reference(jobs, "hermite_reference.py");
  ASSERT_EQ(first.size(), jobs.size()) << "the reference did not run";

  const double eps = kEps<T>;
  size_t k = 0;
  for (const Built &b : built)
    for (int64_t j = 0; j < b.ny; ++j, ++k) {
      const std::string what = std::string(kKindNames[b.kind]) + " code " + std::to_string(b.code) + " nx " +
                               std::to_string(b.nx) + " function " + std::to_string(j);
      const T *c = b.spline->function(j, 4 * (b.nx - 1));
      const T *y = b.spline->y.data() + j * b.nx;
      const Answer &slopes = first[2 * k], &ends = first[2 * k + 1];
      std::vector<double> m(b.nx - 1);
      for (int64_t i = 0; i + 1 < b.nx; ++i) m[i] = ((double)y[i + 1] - y[i]) / (b.x[i + 1] - b.x[i]);
      // c0 is the value, bit for bit.
      for (int64_t i = 0; i + 1 < b.nx; ++i) ASSERT_TRUE(same_bits(&c[4 * i], &y[i], sizeof(T))) << what;
      // Interior slopes: within the rounding of the secants beside the node
      // (both sides round them), which Akima's weights magnify by
      // |m_i-1 - m_i| / (A + B).
      const auto &interior = slopes.at("interior");
      for (int64_t i = 1; i + 1 < b.nx; ++i) {
        double scale = std::max({std::fabs(m[i - 1]), std::fabs(m[i]), std::fabs(interior[i - 1])});
        if (b.kind == kAkima) {
          const double right = i + 1 < b.nx - 1 ? m[i + 1] : m[i - 1], left = i >= 2 ? m[i - 2] : m[i];
          const double A = std::fabs(right - m[i]), B = std::fabs(m[i - 1] - left);
          scale = std::max({scale, std::fabs(right), std::fabs(left)}) * (1 + std::fabs(m[i] - m[i - 1]) / (A + B));
        }
        if (b.kind == kHermite) {
          EXPECT_TRUE(same_bits(&c[4 * i + 1], &b.spline->ic[i - 1], sizeof(T))) << what << " node " << i;
        } else {
          EXPECT_TRUE(close_to(c[4 * i + 1], interior[i - 1], scale, 64, eps)) << what << " node " << i;
        }
      }
      // The left end slope from the library's own t_1.
      const double h0 = b.x[1] - b.x[0];
      const double scale0 = std::max({std::fabs(m[0]), std::fabs(m[1]), std::fabs((double)c[5]),
                                      std::fabs(b.spline->bc[0] * h0), std::fabs(ends.at("ends")[0])});
      EXPECT_TRUE(close_to(c[1], ends.at("ends")[0], scale0, 64, eps)) << what << " left end";
      if (b.kind == kHermite && b.code == 6) {
        EXPECT_TRUE(same_bits(&c[1], &b.spline->bc[0], sizeof(T))) << what;
      }
      if ((b.kind == kAkima && b.code == 7) || (b.kind == kBessel && b.code == 0)) {
        EXPECT_TRUE(close_to(c[1], slopes.at("ends")[0], scale0, 64, eps)) << what << " peer's left end";
      }
      // Every cell, the right end slope included: the secants of both sides
      // round differently, and c2, c3 magnify that by 1/h and 1/h^2.
      expect_cells(c, ends.at("coeffs"), b.x, 256, what);
    }
}

// Values and two derivatives through the double-precision interpolation
// against SciPy's CubicHermiteSpline through the same slopes.
TEST(HermiteFormInterpolation, ValuesAndDerivatives) {
  std::mt19937_64 rng(8);
  const int64_t nx = 40;
  const std::vector<double> x = partition<double>(nx, rng);
  std::uniform_real_distribution<double> u(x.front() - 0.5, x.back() + 0.5);
  std::vector<double> sites(300);
  for (double &s : sites) s = u(rng);
  std::vector<std::unique_ptr<Spline<double>>> splines;
  std::vector<Job> jobs;
  for (int kind = 0; kind < 4; ++kind) {
    const std::vector<double> y = values<double>(nx, 1, rng, false);
    auto s = make<double>(Kind(kind), x, nx, y, 1, 1, {}, randoms<double>(nx - 2, rng));
    ASSERT_EQ(build<double>(Kind(kind), s->task, host_threads()), 0);
    std::vector<double> t(nx);
    for (int64_t i = 0; i + 1 < nx; ++i) t[i] = s->coeffs[4 * i + 1];
    const double *last = &s->coeffs[4 * (nx - 2)], h = x[nx - 1] - x[nx - 2];
    t[nx - 1] = last[1] + h * (2 * last[2] + 3 * h * last[3]);
    jobs.push_back(Job{"hermite", {}}("x", x)("y", y)("t", t)("sites", sites));
    splines.push_back(std::move(s));
  }
  const auto answers = reference(jobs, "hermite_reference.py");
  ASSERT_EQ(answers.size(), jobs.size()) << "the reference did not run";
  for (int kind = 0; kind < 4; ++kind) {
    const int32_t orders[3] = {1, 1, 1};
    std::vector<double> r(3 * sites.size());
    ASSERT_EQ(cvn_df_kernel_dDFInterpolate1D(splines[kind]->task, DF_CALC_VALUES, 0, (int64_t)sites.size(),
                                             sites.data(), 0, 3, orders, nullptr, r.data(), DF_STORAGE_ROWS, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             host_threads()),
              0);
    for (size_t i = 0; i < sites.size(); ++i)
      for (int d = 0; d < 3; ++d) {
        const double want = answers[kind].at("d" + std::to_string(d))[i];
        EXPECT_TRUE(close_to(r[3 * i + d], want, std::max(1.0, std::fabs(want)), 1e4))
            << kKindNames[kind] << " site " << sites[i] << " order " << d;
      }
  }
}

// ---------------------------------------------------------------------------
// Worked examples, exact
// ---------------------------------------------------------------------------

// Cells given in full: {kind, code, x (both ends when uniform), y, cell,
// its four coefficients, bc, ic}.  Each is built on the calling thread and,
// repeated over enough functions, on the host's threads; the numbers are
// exact in both precisions and every order.
TYPED_TEST(HermiteForm, WorkedExamples) {
  using T = TypeParam;
  struct Example {
    Kind kind;
    int code;
    std::vector<T> x, y;
    bool uniform;
    int64_t cell;
    T c[4];
    std::vector<T> bc = {0, 0}, ic = {};
  } examples[] = {
      // x^2: the parabola's slopes at the nodes, on both partition kinds.
      {kBessel, 1, {0, 3}, {0, 1, 4, 9}, true, 1, {1, 2, 1, 0}},
      {kBessel, 1, {0, 1, 3, 6}, {0, 1, 9, 36}, false, 1, {1, 2, 1, 0}},
      // Hermite on three points (no interior cell): x^2 from its slopes.
      {kHermite, 2, {0, 1, 2}, {0, 1, 4}, false, 0, {0, 0, 1, 0}, {0, 4}, {2}},
      {kHermite, 2, {0, 2}, {0, 1, 4}, true, 1, {1, 2, 1, 0}, {0, 4}, {2}},
      // Hyman: an extremum at both interior nodes, zero second derivatives
      // at the ends; a steep middle cell clipped to 3 min(|m|).
      {kHyman, 1, {0, 1, 2, 3}, {0, 1, 1, 0}, false, 0, {0, 1.5, 0, -0.5}},
      {kHyman, 1, {0, 1, 2, 3}, {0, 1, 1, 0}, false, 1, {1, 0, 0, 0}},
      {kHyman, 1, {0, 1, 2, 3}, {0, 1, 1, 0}, false, 2, {1, 0, -1.5, 0.5}},
      {kHyman, 0, {0, 1, 2, 3}, {0, 1, 21, 22}, false, 1, {1, 3, 51, -34}},
      {kHyman, 2, {0, 3}, {0, 1, 21, 22}, true, 1, {1, 3, 51, -34}},
      // Akima: a single kink at node 4 of unit cells, nodes 3, 4 and 5 get
      // 0, the mean 1/2 (both weights 0) and 1.
      {kAkima, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 1, 2, 3, 4}, false, 3, {0, 0, -0.5, 0.5}},
      {kAkima, 7, {0, 8}, {0, 0, 0, 0, 0, 1, 2, 3, 4}, true, 4, {0, 0.5, 1, -0.5}},
      // A step: every slope 0, flat outside cell 3, no overshoot.
      {kAkima, 7, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 1, 1, 1, 1}, false, 3, {0, 0, 3, -2}},
      {kAkima, 7, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 1, 1, 1, 1}, false, 5, {1, 0, 0, 0}},
  };
  for (const Example &e : examples) {
    const int64_t nx = (int64_t)e.y.size();
    for (int64_t ny : {int64_t(1), (511 + nx) / nx}) {
      std::vector<T> y;
      for (int64_t j = 0; j < ny; ++j) y.insert(y.end(), e.y.begin(), e.y.end());
      auto s = make<T>(e.kind, e.x, nx, y, ny, e.code, e.bc, e.ic,
                       e.uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE);
      ASSERT_EQ(build<T>(e.kind, s->task, RecordingThreads::table(4)), 0);
      EXPECT_EQ(RecordingThreads::passes.size(), nx * ny >= 512 ? 1u : 0u);
      for (int64_t j : {int64_t(0), ny - 1})
        for (int r = 0; r < 4; ++r)
          EXPECT_EQ(s->function(j, 4 * (nx - 1))[4 * e.cell + r], e.c[r])
              << kKindNames[e.kind] << " " << ny << " functions, cell " << e.cell << " c" << r;
    }
  }
}

// Hyman's limit: +0 (not -0) at an extremum and beside a flat cell, also
// where the three-point slope is negative; a steep slope clipped to
// 3 min(|m|) keeps its sign.
TYPED_TEST(HermiteForm, HymanLimit) {
  using T = TypeParam;
  // Secants -1, 0, -2, -1, -56.
  auto s = make<T>(kHyman, {0, 1, 2, 3, 4, 5}, 6, {0, -1, -1, -3, -4, -60}, 1, 1, {}, {});
  ASSERT_EQ(build<T>(kHyman, s->task, host_threads()), 0);
  for (int64_t node : {1, 2}) {
    const T t = s->coeffs[4 * node + 1];
    EXPECT_EQ(t, 0) << node;
    EXPECT_FALSE(std::signbit(t)) << node;
  }
  EXPECT_EQ(s->coeffs[4 * 3 + 1], (T)-1.5);  // within the limit 3
  EXPECT_EQ(s->coeffs[4 * 4 + 1], (T)-3);    // -28.5 clipped to 3 |m_3|
}

// Where Hyman's spline follows the monotonicity of the data: every cell
// between interior points, and the end cells under zero second derivatives,
// whose end slope (3 m - t) / 2 lies within [0, 3 m / 2] of the secant m
// when the limited slope t lies within [0, 3 m].  Third-derivative
// continuity leaves the end slopes unlimited: on the NAG data the spline
// falls in both end cells (SciPy's PCHIP test data).
TYPED_TEST(HermiteForm, HymanMonotoneCells) {
  using T = TypeParam;
  // Whether cell j of the first function rises or stays level throughout.
  const auto rises = [](const Spline<T> &s, int64_t j) {
    const T *c = &s.coeffs[4 * j];
    const double h = (double)s.x[j + 1] - (double)s.x[j];
    double before = c[0];
    for (int k = 1; k <= 400; ++k) {
      const double t = h * k / 400;
      const double v = c[0] + t * (c[1] + t * (c[2] + t * c[3]));
      if (v < before - 1e-6 * std::fabs(before)) return false;
      before = v;
    }
    return true;
  };
  const std::vector<T> x = {7.99, 8.09, 8.19, 8.7, 9.2, 10, 12, 15, 20};
  const std::vector<T> y = {0, 2.76429e-5, 4.37498e-2, 0.169183, 0.469428, 0.943740, 0.998636, 0.999919, 0.999994};
  for (int code : {0, 1}) {
    auto s = make<T>(kHyman, x, 9, y, 1, code, {}, {});
    ASSERT_EQ(build<T>(kHyman, s->task, host_threads()), 0);
    for (int64_t j = 0; j < 8; ++j)
      EXPECT_EQ(rises(*s, j), code == 1 || (j > 0 && j < 7)) << "code " << code << ", cell " << j;
  }
  // Random rising data with level runs, zero second derivatives.
  std::mt19937_64 rng(88);
  for (int set = 0; set < 200; ++set) {
    const int64_t nx = 4 + set % 30;
    std::vector<T> px(nx), py(nx);
    double at = 0, value = 0;
    for (int64_t i = 0; i < nx; ++i) {
      px[i] = (T)at, py[i] = (T)value;
      at += std::ldexp(1.0 + (double)(rng() % 1000), -(int)(rng() % 8));
      if (rng() % 4) value += std::ldexp(1.0 + (double)(rng() % 1000), -(int)(rng() % 12));
    }
    auto s = make<T>(kHyman, px, nx, py, 1, 1, {}, {});
    ASSERT_EQ(build<T>(kHyman, s->task, host_threads()), 0);
    for (int64_t j = 0; j + 1 < nx; ++j) EXPECT_TRUE(rises(*s, j)) << "set " << set << ", cell " << j;
  }
}

// Bessel reproduces quadratics and Hermite cubics with their exact slopes,
// on general and uniform partitions, on the calling thread and on the
// host's threads, with ends that ask nothing the polynomial does not give.
TYPED_TEST(HermiteForm, ReproducesPolynomials) {
  using T = TypeParam;
  std::mt19937_64 rng(19);
  for (Kind kind : {kBessel, kHermite})
    for (bool uniform : {false, true})
      for (int64_t ny : {1, 16}) {
        // 3 - 1.5 x + 0.5 x^2 (+ 0.25 x^3 for Hermite), well away from 0, and
        // its derivatives.
        const double d = kind == kHermite ? 0.25 : 0;
        const auto p = [&](double v, int k) {
          return k == 0 ? 3 + v * (-1.5 + v * (0.5 + v * d)) : k == 1 ? -1.5 + v * (1 + 3 * d * v) : 1 + 6 * d * v;
        };
        const int64_t nx = 40;
        const std::vector<T> x = uniform ? std::vector<T>{(T)-1, (T)(-1 + (nx - 1) * 0.125)} : partition<T>(nx, rng, -1, 3.9);
        const std::vector<double> px = uniform ? uniform_nodes(x[0], x[1], nx) : widen(x);
        std::vector<T> y, ic;
        for (int64_t j = 0; j < ny; ++j)
          for (int64_t i = 0; i < nx; ++i) y.push_back((T)p(px[i], 0));
        for (int64_t i = 1; i + 1 < nx; ++i) ic.push_back((T)p(px[i], 1));
        // Bessel: third-derivative continuity; Hermite: the end derivatives.
        auto s = make<T>(kind, x, nx, y, ny, kind == kBessel ? 0 : 2, {(T)p(px[0], 1), (T)p(px[nx - 1], 1)}, ic,
                         uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE);
        ASSERT_EQ(build<T>(kind, s->task, host_threads()), 0);
        std::vector<double> want;
        for (int64_t i = 0; i + 1 < nx; ++i)
          for (double c : {p(px[i], 0), p(px[i], 1), p(px[i], 2) / 2, d}) want.push_back(c);
        // The stored values are the polynomial's rounded, which c2 and c3
        // magnify by 1/h and 1/h^2; the scale of the cell's terms has them.
        for (int64_t j : {int64_t(0), ny - 1})
          expect_cells(s->function(j, 4 * (nx - 1)), want, px, 64,
                       std::string(kKindNames[kind]) + (uniform ? " uniform" : " general"));
      }
}

// A sum of Akima's weights of exactly 1e-10: the calling thread takes the
// weighted mean, a chunk of the host's threads the plain mean.
TEST(HermiteFormAkima, WeightSumAtTheTolerance) {
  // Unit cells; at node 4 the weights are B = |m_3 - m_2| = 0 and
  // A = |m_5 - m_4| = 1e-10, with m_3 = 5 and m_4 = 0.
  const int64_t nx = 16;
  std::vector<double> y = {-20, -15, -10, -5, 0, 0, 1e-10};
  while ((int64_t)y.size() < nx) y.push_back(y.back() + (double)(y.size() % 3));
  std::vector<double> x(nx);
  for (int64_t i = 0; i < nx; ++i) x[i] = (double)i;
  const double weighted = (1e-10 * 5 + 0.0 * 0) / 1e-10, mean = 0.5 * (5 + 0);
  for (int64_t ny : {1, 32}) {
    std::vector<double> ys;
    for (int64_t j = 0; j < ny; ++j) ys.insert(ys.end(), y.begin(), y.end());
    auto s = make<double>(kAkima, x, nx, ys, ny, 7, {}, {});
    ASSERT_EQ(build<double>(kAkima, s->task, host_threads()), 0);
    EXPECT_EQ(s->coeffs[4 * 4 + 1], ny == 1 ? weighted : mean) << ny;
  }
}

// ---------------------------------------------------------------------------
// Paths, threads and layouts
// ---------------------------------------------------------------------------

// The same seven functions on 64 points built on the calling thread (nx ny
// = 448) and, beside an eighth, on the host's threads (512): every value
// and every cell the threads build in the scalar order agree to the bit;
// the chunks' cells differ at most in their last bits (the fused and
// reassociated vector order); Hermite's slopes are the caller's in both.
// The threaded result does not depend on the thread count; a host that
// reports no thread gets one.
TYPED_TEST(HermiteForm, CallingThreadAgainstHostThreads) {
  using T = TypeParam;
  std::mt19937_64 rng(64);
  const int64_t nx = 64;
  for (int kind = 0; kind < 4; ++kind)
    for (int code : {0, 5, 6})
      for (bool uniform : {false, true}) {
        const Kind K = Kind(kind);
        const std::vector<T> x = uniform ? std::vector<T>{(T)0.5, (T)7} : partition<T>(nx, rng);
        const std::vector<T> y = values<T>(nx, 8, rng, code == 6), bc = randoms<T>(2, rng), ic = randoms<T>(nx - 2, rng);
        const int64_t xHint = uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE;
        auto serial = make<T>(K, x, nx, std::vector<T>(y.begin(), y.begin() + 7 * nx), 7, code, bc, ic, xHint);
        ASSERT_EQ(build<T>(K, serial->task, RecordingThreads::table(8)), 0);
        EXPECT_TRUE(RecordingThreads::passes.empty());
        std::vector<T> threaded[3];
        const int64_t limits[3] = {8, 1, 0};
        for (int run = 0; run < 3; ++run) {
          auto s = make<T>(K, x, nx, y, 8, code, bc, ic, xHint);
          ASSERT_EQ(build<T>(K, s->task, RecordingThreads::table(limits[run])), 0);
          const int64_t tasks = 2;  // two groups of functions, one block of cells
          const std::vector<RecordingThreads::Pass> want = {{tasks, std::min(tasks, std::max<int64_t>(limits[run], 1))}};
          EXPECT_EQ(RecordingThreads::passes, want) << kKindNames[kind];
          threaded[run] = s->coeffs;
        }
        EXPECT_EQ(threaded[0], threaded[1]) << kKindNames[kind];
        EXPECT_EQ(threaded[0], threaded[2]) << kKindNames[kind];
        const std::string what = std::string(kKindNames[kind]) + " code " + std::to_string(code);
        const std::vector<double> px = uniform ? uniform_nodes(x[0], x[1], nx) : widen(x);
        for (int64_t j = 0; j < 7; ++j) {
          const T *a = serial->function(j, 4 * (nx - 1)), *b = threaded[0].data() + j * 4 * (nx - 1);
          std::vector<double> want(a, a + 4 * (nx - 1));
          for (int64_t i = 0; i + 1 < nx; ++i) {
            ASSERT_TRUE(same_bits(a + 4 * i, b + 4 * i, sizeof(T))) << what << " cell " << i;
            if (K == kHermite) {
              ASSERT_TRUE(same_bits(a + 4 * i + 1, b + 4 * i + 1, sizeof(T))) << what << " cell " << i;
            }
            if (!vector_cell<T>(K, nx, i)) {
              ASSERT_TRUE(same_bits(a + 4 * i, b + 4 * i, 4 * sizeof(T))) << what << " cell " << i;
            }
          }
          expect_cells(b, want, px, 16, what);
        }
      }
}

// The host's threads from nx ny = 512 values on, the calling thread below.
TYPED_TEST(HermiteForm, ThreadsFrom512Values) {
  using T = TypeParam;
  std::mt19937_64 rng(512);
  const struct {
    int64_t nx, ny;
  } sizes[] = {{73, 7}, {64, 8}, {511, 1}, {512, 1}};
  for (int kind = 0; kind < 4; ++kind)
    for (const auto &size : sizes) {
      auto s = make<T>(Kind(kind), partition<T>(size.nx, rng), size.nx, values<T>(size.nx, size.ny, rng, false), size.ny,
                       1, {}, randoms<T>(size.nx - 2, rng));
      ASSERT_EQ(build<T>(Kind(kind), s->task, RecordingThreads::table(8)), 0);
      EXPECT_EQ(RecordingThreads::passes.size(), size.nx * size.ny >= 512 ? 1u : 0u)
          << kKindNames[kind] << " " << size.nx << " x " << size.ny;
    }
}

// Cells by block: nx - 1 - 2V interior cells of 2048 and 2049 (one block,
// then two, the second holding one interior cell and the right end cells),
// 5 functions (two groups); every coefficient written, nothing past them,
// any thread count the same bits.
TYPED_TEST(HermiteForm, BlocksOfTheHostThreads) {
  using T = TypeParam;
  std::mt19937_64 rng(2049);
  for (int kind = 0; kind < 4; ++kind)
    for (int64_t interior : {2048, 2049}) {
      const Kind K = Kind(kind);
      const int64_t nx = interior + 1 + 2 * end_cells(K), ny = 5, blocks = interior == 2048 ? 1 : 2;
      const std::vector<T> x = partition<T>(nx, rng, 0, 50), y = values<T>(nx, ny, rng, false);
      const std::vector<T> ic = randoms<T>(nx - 2, rng);
      std::vector<T> bits[2];
      for (int64_t limit : {3, 16}) {
        auto s = make<T>(K, x, nx, y, ny, 1, {}, ic);
        const T marker = std::numeric_limits<T>::quiet_NaN();
        s->coeffs.assign(s->coeffs.size(), marker);
        s->coeffs.resize(s->coeffs.size() + 8, (T)-7);  // past the last function
        ASSERT_EQ(SplineApi<T>::EditPtr(s->task, DF_PARAM_COEFFS, s->coeffs.data()), 0);
        ASSERT_EQ(build<T>(K, s->task, RecordingThreads::table(limit)), 0);
        const std::vector<RecordingThreads::Pass> want = {{2 * blocks, std::min<int64_t>(limit, 2 * blocks)}};
        EXPECT_EQ(RecordingThreads::passes, want) << kKindNames[kind];
        const size_t used = (size_t)(4 * (nx - 1) * ny);
        EXPECT_TRUE(std::none_of(s->coeffs.begin(), s->coeffs.begin() + used, [](T v) { return std::isnan(v); }))
            << kKindNames[kind] << " " << interior;
        EXPECT_TRUE(std::all_of(s->coeffs.begin() + used, s->coeffs.end(), [](T v) { return v == (T)-7; }));
        bits[limit == 16] = s->coeffs;
      }
      EXPECT_EQ(bits[0], bits[1]) << kKindNames[kind] << " " << interior;
    }
}

// One vector per function (rows, and separate arrays set one by one) and
// one point-major matrix give the same bits, on the calling thread and on
// the host's threads; a uniform partition reads only its two ends (the
// partition arrays here hold nothing more).
TYPED_TEST(HermiteForm, LayoutsAgree) {
  using T = TypeParam;
  std::mt19937_64 rng(16);
  for (int kind = 0; kind < 4; ++kind)
    for (int64_t nx : {37, 300})
      for (bool uniform : {false, true}) {
        const Kind K = Kind(kind);
        const int64_t ny = 5, xHint = uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE;
        const std::vector<T> x = uniform ? std::vector<T>{(T)-2, (T)1} : partition<T>(nx, rng);
        const std::vector<T> y = values<T>(nx, ny, rng, true), bc = randoms<T>(2, rng), ic = randoms<T>(nx - 2, rng);
        std::vector<T> yc(nx * ny);
        for (int64_t j = 0; j < ny; ++j)
          for (int64_t i = 0; i < nx; ++i) yc[i * ny + j] = y[j * nx + i];
        for (int code : codes_of(K)) {
          auto rows = make<T>(K, x, nx, y, ny, code, bc, ic, xHint);
          auto cols = make<T>(K, x, nx, yc, ny, code, bc, ic, xHint, DF_STORAGE_COLS);
          auto sep = make<T>(K, x, nx, y, ny, code, bc, ic, xHint, DF_STORAGE_SEPARATE);
          for (int64_t j = 1; j < ny; ++j)
            ASSERT_EQ(SplineApi<T>::EditIdxPtr(sep->task, DF_PARAM_FUNCTIONS, j, sep->y.data() + j * nx), 0);
          // Only the uniform bit of the partition hint counts; the method
          // is not read.
          auto hinted = make<T>(K, x, nx, y, ny, code, bc, ic, xHint);
          hinted->task->xHint = uniform ? 12 : 3;
          for (auto *s : {rows.get(), cols.get(), sep.get()}) ASSERT_EQ(build<T>(K, s->task, host_threads()), 0);
          ASSERT_EQ(build<T>(K, hinted->task, host_threads(), -5), 0);
          EXPECT_EQ(rows->coeffs, cols->coeffs) << kKindNames[kind] << " code " << code << " nx " << nx;
          EXPECT_EQ(rows->coeffs, sep->coeffs) << kKindNames[kind] << " code " << code << " nx " << nx;
          EXPECT_EQ(rows->coeffs, hinted->coeffs) << kKindNames[kind] << " code " << code << " nx " << nx;
        }
      }
}

// ---------------------------------------------------------------------------
// Statuses
// ---------------------------------------------------------------------------

// The checks in order: the partition size, the function hint, the
// boundary-condition type and the values it needs, then the arrays the
// construction reads and writes; nothing is written on failure.
TYPED_TEST(HermiteForm, Statuses) {
  using T = TypeParam;
  struct Case {
    int64_t nx, yHint, bcType, type;
    bool bc, ic, functions, coeffs;
    DFStatus want[4];  // Akima, Bessel, Hermite, Hyman
  } cases[] = {
      {2, 64, 99, 0, true, true, true, true, {-1004, -1004, -1004, -1004}},  // size first
      {3, 7, 0, 0, true, true, true, true, {-1004, -1004, -1009, -1004}},
      {4, 7, 0, 0, true, true, true, true, {-1004, -1009, -1009, -1009}},
      {5, 64, 99, 0, true, true, true, true, {-1009, -1009, -1009, -1009}},  // then the hint
      {5, 16, 0, 0, false, false, true, true, {0, -1014, -1014, -1014}},    // none: Akima only
      {5, 16, 4, 0, true, true, true, true, {-1014, -1014, -1014, -1014}},
      {5, 16, 3, 0, true, true, true, true, {-1014, -1014, -1014, -1014}},
      {5, 16, 65, 0, true, true, true, true, {-1014, -1014, -1014, -1014}},
      {5, 16, 128, 0, true, true, true, true, {-1014, -1014, -1014, -1014}},
      {5, 16, -1, 0, true, true, true, true, {-1014, -1014, -1014, -1014}},
      {5, 16, 1, 0, false, true, true, true, {0, 0, 0, 0}},
      {5, 0, 2, 0, false, true, true, true, {0, 0, 0, 0}},
      {5, 16, 12, 0, false, true, true, true, {-1015, -1015, -1015, -1015}},
      {5, 16, 24, 0, false, true, true, true, {-1015, -1015, -1015, -1015}},
      {5, 16, 36, 0, false, true, true, true, {-1015, -1015, -1015, -1015}},
      {5, 16, 48, 0, false, true, true, true, {-1015, -1015, -1015, -1015}},
      {5, 16, 64, 0, false, true, true, true, {-1015, -1015, -1015, -1015}},
      {5, 16, 64, 3, false, true, true, true, {-1015, -1015, -1015, -1015}},
      // Other spline types let a periodic task without bc through, except
      // Hermite, whose periodic ends are bc[0].
      {5, 16, 64, 2, false, true, true, true, {0, 0, -1015, 0}},
      {5, 128, 2, 0, true, false, true, true, {0, 0, -1013, 0}},   // Hermite reads ic
      {5, 32, 2, 0, true, true, false, true, {-1007, -1007, -1007, -1007}},  // no functions
      {5, 16, 2, 0, true, true, true, false, {-1016, -1016, -1016, -1016}},
  };
  for (const Case &c : cases)
    for (int kind = 0; kind < 4; ++kind) {
      StatusTask<T> t(5, {c.nx, c.yHint, c.bcType, c.type, c.bc, c.ic, c.functions, c.coeffs});
      EXPECT_EQ(build<T>(Kind(kind), t.task, host_threads()), c.want[kind])
          << kKindNames[kind] << " nx " << c.nx << " hint " << c.yHint << " bc " << c.bcType << " type " << c.type;
      if (c.want[kind] != 0) {
        EXPECT_TRUE(t.untouched());
      }
    }
}

// A function entry the count asks for but the task does not hold, and a
// null one, are refused before anything is read or written.
TYPED_TEST(HermiteForm, MissingArrays) {
  using T = TypeParam;
  std::vector<T> x = {0, 1, 2, 3, 4}, y(10, 1), coeffs(32, (T)-5);
  for (int kind = 0; kind < 4; ++kind) {
    auto s = make<T>(Kind(kind), x, 5, y, 2, 1, {}, {0, 0, 0}, DF_PARTITION_HINT_NONE, DF_STORAGE_SEPARATE);
    ASSERT_EQ(SplineApi<T>::EditPtr(s->task, DF_PARAM_COEFFS, coeffs.data()), 0);
    s->task->y[1] = nullptr;
    EXPECT_EQ(build<T>(Kind(kind), s->task, host_threads()), DF_ERR_NULL_FUNCTIONS) << kKindNames[kind];
    s->task->y[1] = y.data();
    s->task->ny = 3;  // more functions than the arrays were set for
    EXPECT_EQ(build<T>(Kind(kind), s->task, host_threads()), DF_ERR_FUNCTION_COUNT) << kKindNames[kind];
    EXPECT_TRUE(std::all_of(coeffs.begin(), coeffs.end(), [](T v) { return v == (T)-5; }));
  }
}

// Periodic ends compared as values (+0 = -0, NaN never equal) for every
// function before anything is allocated or written.
TYPED_TEST(HermiteForm, PeriodicEnds) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  struct Case {
    T first, last;
    bool equal;
  } cases[] = {{(T)0, (T)-0.0, true}, {(T)1.5, std::nextafter((T)1.5, (T)2), false}, {nan, nan, false}};
  const int64_t nx = 7;
  for (int kind = 0; kind < 4; ++kind)
    for (int64_t yHint : {DF_STORAGE_ROWS, DF_STORAGE_COLS})
      for (const Case &c : cases) {
        // Three functions; the last has the case's ends.
        std::vector<T> y = {1, 2, 0, 3, 2, 1, 1, 4, 3, 1, 0, 2, 4, 4, c.first, 0, 1, 2, 3, 1, c.last};
        if (yHint == DF_STORAGE_COLS) {
          std::vector<T> yc(y.size());
          for (int64_t j = 0; j < 3; ++j)
            for (int64_t i = 0; i < nx; ++i) yc[i * 3 + j] = y[j * nx + i];
          y = yc;
        }
        const int64_t live = cvn_core_test_live_allocations();
        auto s = make<T>(Kind(kind), {0, 1, 2, 3, 4, 5, 6}, nx, y, 3, 6, {(T)0.5, nan}, {1, 2, 3, 4, 5},
                         DF_PARTITION_HINT_NONE, yHint);
        EXPECT_EQ(build<T>(Kind(kind), s->task, host_threads()), c.equal ? 0 : DF_ERR_PERIODIC_VALUES)
            << kKindNames[kind];
        if (!c.equal) {
          EXPECT_TRUE(std::all_of(s->coeffs.begin(), s->coeffs.end(), [](T v) { return v == (T)-777; }));
        }
        // Hermite: both ends bc[0]; bc[1] (NaN here) is not read.
        if (c.equal && kind == kHermite) {
          for (int64_t j = 0; j < 3; ++j) EXPECT_EQ(s->function(j, 24)[1], (T)0.5);
        }
        s.reset();
        EXPECT_EQ(cvn_core_test_live_allocations(), live);
      }
}

// The one allocation of a call failing: DF_ERR_MEM_ALLOC, nothing written,
// nothing left allocated; on both paths.
TYPED_TEST(HermiteForm, FailedAllocation) {
  using T = TypeParam;
  std::mt19937_64 rng(1001);
  for (int kind = 0; kind < 4; ++kind)
    for (int64_t ny : {1, 64}) {
      const int64_t nx = 12;
      auto s = make<T>(Kind(kind), partition<T>(nx, rng), nx, values<T>(nx, ny, rng, false), ny, 1, {},
                       randoms<T>(nx - 2, rng));
      const std::vector<T> before = s->coeffs;
      const int64_t live = cvn_core_test_live_allocations();
      {
        FailAllocation fail(1);
        EXPECT_EQ(build<T>(Kind(kind), s->task, host_threads()), DF_ERR_MEM_ALLOC) << kKindNames[kind];
      }
      EXPECT_EQ(cvn_core_test_live_allocations(), live);
      EXPECT_EQ(s->coeffs, before);
      EXPECT_EQ(build<T>(Kind(kind), s->task, host_threads()), 0);
      EXPECT_EQ(cvn_core_test_live_allocations(), live);
    }
}

}  // namespace
}  // namespace cvn::test::df
