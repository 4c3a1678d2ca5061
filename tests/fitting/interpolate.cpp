// The interpolation driver in both precisions: kind and search selection
// and the order of its statuses, result layouts, the three paths agreeing
// bit for bit, the block plan on the host's threads, returned and given
// cells, the caller's callbacks, and the faults it mends.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "cvn_xel.h"
#include "fitting/support.h"
#include "spline_support.h"
#include "support/host_hooks.h"

namespace cvn::test::df {
namespace {

// The build the test runs against (its paths and plans differ).
const bool kAvx2 = dll_cpu_version() != 1;
const int32_t kValue[1] = {1};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename T>
struct InterpApi;
template <>
struct InterpApi<double> {
  using Callback = DFInterpCallback;
  using Search = DFSearchCallbackD;
  static constexpr auto Interpolate = cvn_df_kernel_dDFInterpolate1D;
};
template <>
struct InterpApi<float> {
  using Callback = DFInterpCallbackS;
  using Search = DFSearchCallbackS;
  static constexpr auto Interpolate = cvn_df_kernel_sDFInterpolate1D;
};

// One call of the export with everything but the task defaulted.
template <typename T>
struct Call {
  using Callback = typename InterpApi<T>::Callback;
  DFTask1D *task;
  int64_t callType = DF_CALC_VALUES, nsite = 0;
  const T *site = nullptr;
  int64_t siteHint = DF_SITE_HINT_NONE, ndorder = 1;
  const void *dorder = kValue;
  const T *datahint = nullptr;
  T *r = nullptr;
  int64_t rHint = DF_STORAGE_ROWS;
  void *cell = nullptr;
  Callback le = nullptr, re = nullptr, in = nullptr;
  void *leParams = nullptr, *reParams = nullptr, *inParams = nullptr;
  typename InterpApi<T>::Search search = nullptr;
  void *searchParams = nullptr;
  const CvnThreadServices *thr = host_threads();

  DFStatus run() const {
    return InterpApi<T>::Interpolate(task, callType, 0, nsite, site, siteHint, ndorder, dorder, datahint, r, rHint,
                                     cell, le, leParams, re, reParams, in, inParams, search, searchParams, thr);
  }
};

// A task on nx points with ny functions: random values, and `order` random
// coefficients per piece for the kinds that have them.
template <typename T>
struct Fixture {
  std::unique_ptr<Spline<T>> s;
  std::vector<T> points;  // every partition point, also when uniform
  int64_t nx, ny;

  Fixture(int64_t order, int64_t type, int64_t n, int64_t functions, unsigned seed,
          int64_t xHint = DF_PARTITION_HINT_NONE, uint32_t width = 0, std::vector<T> knots = {}, int64_t icType = 0)
      : nx(n), ny(functions) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1), w(0.4, 1.0);
    const bool uniform = xHint == DF_PARTITION_HINT_UNIFORM;
    double at = -2;
    for (int64_t i = 0; i < n; ++i) points.push_back((T)(uniform ? -2 + 0.75 * (double)i : at)), at += w(rng);
    std::vector<T> x = uniform ? std::vector<T>{points.front(), points.back()} : points;
    std::vector<T> y((size_t)(n * ny));
    for (auto &v : y) v = (T)u(rng);
    s = std::make_unique<Spline<T>>(x, n, y, ny, xHint, DF_STORAGE_ROWS, width);
    const int64_t pieces = type == DF_TYPE_QUADRATIC_MID_KNOTS ? n : n - 1;
    EXPECT_EQ(s->set(order, type, 0, {}, icType, std::move(knots), std::max<int64_t>(order, 1) * pieces), 0);
    for (auto &v : s->coeffs) v = (T)u(rng);
  }
  DFTask1D *task() const { return s->task; }

  // Sites of every kind: random inside and outside, every point and its
  // neighbours, the ends.
  std::vector<T> sites(size_t random, unsigned seed) const {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u((double)points.front() - 1.5, (double)points.back() + 1.5);
    std::vector<T> v;
    for (size_t i = 0; i < random; ++i) v.push_back((T)u(rng));
    for (T p : points) v.insert(v.end(), {p, std::nextafter(p, (T)-INFINITY), std::nextafter(p, (T)INFINITY)});
    std::shuffle(v.begin(), v.end(), rng);
    return v;
  }
};

// A callback that records its calls and answers 1000 which + site + 10 f +
// 100 slot, `status` as its return value.
template <typename T>
struct Recorder {
  struct Entry {
    int which;
    std::vector<int64_t> cells;
    std::vector<T> sites;
  };
  std::vector<Entry> calls;
  std::mutex mutex;  // callbacks may run on several threads at once
  int64_t ny = 1, nder = 1;
  int status = 0;
  static T answer(int which, T site, int64_t f, int64_t slot) {
    return (T)(1000 * which) + site + (T)(10 * f) + (T)(100 * slot);
  }
  template <int Which>
  static int callback(int64_t *n, const int64_t *cell, const T *site, T *r, void *params, void *reserved) {
    auto &self = *static_cast<Recorder *>(params);
    EXPECT_EQ(reserved, nullptr);
    std::lock_guard<std::mutex> lock(self.mutex);
    self.calls.push_back({Which, std::vector<int64_t>(cell, cell + *n), std::vector<T>(site, site + *n)});
    for (int64_t f = 0; f < self.ny; ++f)
      for (int64_t i = 0; i < *n; ++i)
        for (int64_t k = 0; k < self.nder; ++k) r[(f * *n + i) * self.nder + k] = answer(Which, site[i], f, k);
    return self.status;
  }
  void attach(Call<T> &c, bool left, bool inside, bool right) {
    c.le = left ? &callback<1> : nullptr, c.in = inside ? &callback<2> : nullptr, c.re = right ? &callback<3> : nullptr;
    c.leParams = c.inParams = c.reParams = this;
  }
};

// Results of one call into a fresh array of exactly nsite ny nder values
// followed by a guard that must stay intact.
template <typename T>
struct Results {
  std::vector<T> v;
  size_t n;
  explicit Results(size_t count) : v(count + 16, (T)-12345), n(count) {}
  T *data() { return v.data(); }
  bool guard_intact() const {
    return std::all_of(v.begin() + (long)n, v.end(), [](T e) { return e == (T)-12345; });
  }
  std::vector<T> values() const { return std::vector<T>(v.begin(), v.begin() + (long)n); }
};

template <typename T>
bool same_bits(const std::vector<T> &a, const std::vector<T> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

template <typename T>
class Interpolate : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Interpolate, Precisions);

// ---------------------------------------------------------------------------
// Selection and statuses
// ---------------------------------------------------------------------------

template <typename T>
int fill_zero(int64_t *n, const int64_t *, const T *, T *r, void *params, void *) {
  std::fill(r, r + *n * *static_cast<int64_t *>(params), (T)0);
  return 0;
}

TYPED_TEST(Interpolate, KindSearchAndResultHintStatuses) {
  using T = TypeParam;
  const T noInfo[5] = {0, 0, 0, 0, 0}, bad[5] = {0, (T)0.5, 0, 0, 0};
  const T likely[5] = {0, 1, 0, 0, 10}, beyond[5] = {0, 1, 0, 0, (T)10.5}, negative[5] = {0, 1, 0, 0, -1},
               notANumber[5] = {0, 1, 0, 0, (T)kNaN};
  struct Case {
    int64_t order, type;
    int callbacks;  // bits: 1 left, 2 inside, 4 right
    int64_t callType, xHint, siteHint;
    const T *datahint;
    int64_t rHint, nsite;
    bool searchCallback;
    DFStatus want;
  } cases[] = {
      {1, 0, 0, 1, 0, 0, bad, 64, 2, false, DF_ERR_SPLINE_TYPE},  // the kind first
      {4, 1, 0, 1, 0, 0, nullptr, 16, 2, false, DF_ERR_SPLINE_TYPE},
      {4, 64, 0, 1, 0, 0, nullptr, 16, 2, false, DF_ERR_SPLINE_TYPE},
      {4, -1, 0, 1, 0, 0, nullptr, 16, 2, false, DF_ERR_SPLINE_TYPE},
      {3, 2, 0, 1, 0, 0, nullptr, 16, 2, false, DF_ERR_SPLINE_TYPE},
      {0, 0, 3, 1, 0, 0, nullptr, 16, 2, false, DF_ERR_SPLINE_TYPE},
      {0, 0, 7, 1, 0, 0, nullptr, 16, 2, false, 0},
      {0, 6, 7, 1, 0, 0, nullptr, 16, 2, false, DF_ERR_LOOKUP_SITE},  // look-up even with callbacks
      {9, 3, 0, 1, 0, 0, nullptr, 16, 2, false, 0},
      {2, 77, 0, 1, 0, 0, nullptr, 16, 2, false, 0},
      {4, 9, 0, 1, 0, 0, nullptr, 16, 2, false, 0},
      {4, 0, 0, 1, 0, 0, bad, 64, 2, false, DF_ERR_DATAHINT},  // then the data hint
      {4, 0, 0, 4, 0, 0, bad, 16, 2, false, 0},                // settled before the data hint
      {4, 0, 0, 1, 4, 0, bad, 16, 2, false, 0},
      {4, 0, 0, 1, 2, 0, bad, 16, 2, false, 0},
      {4, 0, 0, 1, 0, 64, bad, 16, 2, false, 0},
      {4, 0, 0, 1, 0, 65, bad, 16, 2, false, DF_ERR_DATAHINT},
      {4, 0, 0, 1, 0, 0, bad, 16, 2, true, 0},
      {4, 0, 0, 1, 0, 0, noInfo, 16, 2, false, 0},
      {4, 0, 0, 1, 0, 0, likely, 16, 2, false, 0},
      {4, 0, 0, 1, 0, 0, beyond, 16, 2, false, DF_ERR_DATAHINT},
      {4, 0, 0, 1, 0, 0, negative, 16, 2, false, DF_ERR_DATAHINT},
      {4, 0, 0, 1, 0, 0, notANumber, 16, 2, false, DF_ERR_DATAHINT},
      {4, 0, 0, 1, 0, 0, nullptr, 64, 2, false, DF_ERR_RESULT_HINT},  // then the result hint
      {4, 0, 0, 1, 0, 0, nullptr, 64, 1, false, kAvx2 ? 0 : DF_ERR_RESULT_HINT},  // one site: never read
      {4, 0, 0, 1, 0, 0, nullptr, 0, 2, false, 0},
      {4, 0, 0, 1, 0, 0, nullptr, 128, 40, false, 0},
  };
  for (const Case &c : cases) {
    const int64_t k = c.order == 0 ? 1 : c.order;
    Fixture<T> f(k, c.type == 77 ? 0 : c.type == 9 ? 9 : 0, 10, 1, 3, c.xHint == 4 ? 4 : 0);
    f.task()->order = c.order;
    f.task()->type = c.type;
    f.task()->xHint = c.xHint;
    std::vector<T> sites(c.nsite, 0.125);
    std::vector<int32_t> cells(c.nsite, 3);
    Results<T> r(c.nsite);
    int64_t values = 1;
    Call<T> call{f.task()};
    call.callType = c.callType, call.nsite = c.nsite, call.site = sites.data(), call.siteHint = c.siteHint;
    call.datahint = c.datahint, call.r = r.data(), call.rHint = c.rHint, call.cell = cells.data();
    if (c.callbacks & 1) call.le = fill_zero<T>, call.leParams = &values;
    if (c.callbacks & 2) call.in = fill_zero<T>, call.inParams = &values;
    if (c.callbacks & 4) call.re = fill_zero<T>, call.reParams = &values;
    if (c.searchCallback)
      call.search = [](int64_t *, const T *, int64_t *, int32_t *, void *, void *) { return 0; };
    EXPECT_EQ(call.run(), c.want) << "order " << c.order << " type " << c.type << " rHint " << c.rHint;
    if (c.want < 0 && c.want != DF_ERR_LOOKUP_SITE) {
      EXPECT_TRUE(std::all_of(r.v.begin(), r.v.end(), [](T e) { return e == (T)-12345; }));
    }
  }
}

// ---------------------------------------------------------------------------
// Layouts and paths
// ---------------------------------------------------------------------------

// Every layout holds the rows layout's values at its own indices, on every
// path, with nothing written past the nsite ny nder values.
TYPED_TEST(Interpolate, ResultLayouts) {
  using T = TypeParam;
  const int32_t orders[4] = {1, 1, 0, 1};
  for (int64_t nsite : {3, 29, 40, 700})
    for (bool callbacks : {false, true}) {
      Fixture<T> f(4, 0, 12, 2, 9);
      const std::vector<T> sites = f.sites((size_t)nsite, 4);
      const int64_t nder = 3, ny = 2, count = nsite * ny * nder;
      Recorder<T> rec;
      rec.ny = ny, rec.nder = nder;
      Call<T> call{f.task()};
      call.nsite = nsite, call.site = sites.data(), call.ndorder = 4, call.dorder = orders;
      if (callbacks) rec.attach(call, true, false, true);
      Results<T> rows((size_t)count);
      call.r = rows.data();
      ASSERT_EQ(call.run(), 0);
      for (int64_t hint : {(int64_t)DF_STORAGE_COLS, (int64_t)DF_RESULT_LAYOUT_PER_SITE_A, (int64_t)DF_RESULT_LAYOUT_PER_SITE_B}) {
        Results<T> r((size_t)count);
        call.r = r.data(), call.rHint = hint;
        ASSERT_EQ(call.run(), 0);
        EXPECT_TRUE(r.guard_intact());
        for (int64_t s = 0; s < nsite; ++s)
          for (int64_t j = 0; j < ny; ++j)
            for (int64_t k = 0; k < nder; ++k) {
              const int64_t at = hint == DF_STORAGE_COLS               ? (j * nder + k) * nsite + s
                                 : hint == DF_RESULT_LAYOUT_PER_SITE_A ? (s * ny + j) * nder + k
                                                                       : (s * nder + k) * ny + j;
              ASSERT_EQ(r.v[at], rows.v[(j * nsite + s) * nder + k]) << hint << " site " << s;
            }
      }
    }
}

// Ascending sites with the sorted hint on the host's threads, where every
// work item starts its search far into the partition: the values and cells
// of the default search, on any number of threads.
TYPED_TEST(Interpolate, SortedSitesOnThreads) {
  using T = TypeParam;
  for (int64_t order : {2, 4}) {
    Fixture<T> f(order, 0, 3000, 1, 41);
    std::vector<T> sites = f.sites(20000, 43);
    std::sort(sites.begin(), sites.end());
    const int64_t n = (int64_t)sites.size();
    std::vector<T> want(n), got(n);
    std::vector<int32_t> wantCells(n), gotCells(n);
    Call<T> call{f.task()};
    call.callType = DF_CALC_CELLS, call.nsite = n, call.site = sites.data();
    call.r = want.data(), call.cell = wantCells.data();
    ASSERT_EQ(call.run(), 0);
    call.siteHint = DF_SITE_HINT_SORTED, call.r = got.data(), call.cell = gotCells.data();
    for (int64_t threads : {1, 2, 4, 8}) {
      cvn_core_set_max_threads(threads);
      ASSERT_EQ(call.run(), 0);
      EXPECT_TRUE(same_bits(got, want)) << "order " << order << " threads " << threads;
      EXPECT_EQ(gotCells, wantCells) << "order " << order << " threads " << threads;
    }
    cvn_core_set_max_threads(0);
  }
}

// Single sites, small batches, the general path on one and on several
// threads: the same bits for every kind, search method and request.
TYPED_TEST(Interpolate, PathsGiveTheSameBits) {
  using T = TypeParam;
  struct Kind {
    int64_t order, type;
  } kinds[] = {{2, 0}, {3, 0}, {4, 0}, {3, 1}, {6, 0}, {0, 8}, {0, 7}};
  struct Search {
    int64_t xHint, siteHint;
    bool likely;
  } searches[] = {{0, 0, false}, {1, 0, false}, {2, 0, false}, {4, 0, false}, {0, 64, false}, {0, 0, true}};
  const int32_t requests[3][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 1, 1}};
  for (const Kind &kind : kinds)
    for (const Search &search : searches)
      for (const auto &request : requests)
        for (int64_t ny : {1, 2}) {
          Fixture<T> f(kind.order, kind.type, 17, ny, 21, search.xHint);
          std::vector<T> sites = f.sites(600, 8);
          if (search.siteHint == DF_SITE_HINT_SORTED) std::sort(sites.begin(), sites.end());
          const int64_t n = (int64_t)sites.size(), nder = std::count(request, request + 4, 1);
          const T likely[5] = {0, 1, 0, 0, 6};
          Call<T> call{f.task()};
          call.siteHint = search.siteHint, call.datahint = search.likely ? likely : nullptr;
          call.ndorder = 4, call.dorder = request;
          const auto run = [&](int64_t first, int64_t count, int64_t callType, T *out) {
            std::vector<int32_t> cells(count);
            call.site = sites.data() + first, call.nsite = count, call.callType = callType;
            call.cell = cells.data(), call.r = out;
            return call.run();
          };
          // The general path on several threads, its cells returned.
          cvn_core_set_max_threads(8);
          std::vector<T> general((size_t)(n * ny * nder));
          ASSERT_EQ(run(0, n, DF_CALC_CELLS, general.data()), 0);
          cvn_core_set_max_threads(0);
          // Small batches (their rows land function by function).
          std::vector<T> batches(general.size()), single(general.size());
          for (int64_t first = 0; first < n; first += 31) {
            const int64_t count = std::min<int64_t>(31, n - first);
            std::vector<T> out((size_t)(count * ny * nder));
            ASSERT_EQ(run(first, count, DF_CALC_VALUES, out.data()), 0);
            for (int64_t j = 0; j < ny; ++j)
              std::copy_n(out.begin() + j * count * nder, count * nder, batches.begin() + (j * n + first) * nder);
            if (ny == 1) {
              for (int64_t i = 0; i < count; ++i) ASSERT_EQ(run(first + i, 1, DF_CALC_VALUES, &single[(first + i) * nder]), 0);
            }
          }
          EXPECT_TRUE(same_bits(batches, general)) << kind.order << "/" << kind.type << " xHint " << search.xHint;
          if (ny == 1) {
            EXPECT_TRUE(same_bits(single, general)) << kind.order << "/" << kind.type;
          }
        }
}

// The general path's plan: serial up to 512 sites (4096 in the compatible
// build); then 320-site items, 64-site items for a rest above 64, the rest
// on the calling thread (256-site items and the rest in the compatible
// build); never more threads than items.  Every plan gives the bits of the
// serial run, in every layout, with and without callbacks.
TYPED_TEST(Interpolate, BlockPlan) {
  using T = TypeParam;
  using Pass = RecordingThreads::Pass;
  struct Case {
    int64_t nsite;
    std::vector<Pass> avx2, cmpt;
  } cases[] = {{512, {}, {}},
               {513, {{1, 1}, {3, 1}}, {}},
               {640, {{2, 2}}, {}},
               {704, {{2, 2}}, {}},
               {705, {{2, 2}, {1, 1}}, {}},
               {768, {{2, 2}, {2, 2}}, {}},
               {4097, {{12, 8}, {4, 4}}, {{16, 8}}},
               {5000, {{15, 8}, {3, 3}}, {{19, 8}}}};
  Fixture<T> f(4, 0, 40, 2, 17);
  const std::vector<T> all = f.sites(5000, 3);
  for (const Case &c : cases)
    for (int64_t hint : {(int64_t)DF_STORAGE_ROWS, (int64_t)DF_STORAGE_COLS, (int64_t)DF_RESULT_LAYOUT_PER_SITE_B})
      for (bool callbacks : {false, true}) {
        Recorder<T> rec;
        rec.ny = 2;
        Call<T> call{f.task()};
        call.nsite = c.nsite, call.site = all.data(), call.rHint = hint;
        if (callbacks) rec.attach(call, false, false, true);
        std::vector<T> serial((size_t)(2 * c.nsite)), threaded(serial.size());
        call.r = serial.data(), call.thr = RecordingThreads::table(1);
        ASSERT_EQ(call.run(), 0);
        EXPECT_TRUE(RecordingThreads::passes.empty());
        call.r = threaded.data(), call.thr = RecordingThreads::table(8);
        ASSERT_EQ(call.run(), 0);
        EXPECT_EQ(RecordingThreads::passes, kAvx2 ? c.avx2 : c.cmpt) << c.nsite;
        EXPECT_TRUE(same_bits(serial, threaded)) << c.nsite << " hint " << hint;
      }
}

// The host's own threads: 1 and 8 threads give the same values and cells.
TYPED_TEST(Interpolate, HostThreadsGiveTheSameBits) {
  using T = TypeParam;
  Fixture<T> f(3, 1, 300, 3, 12, DF_PARTITION_HINT_NONE, 1);
  const std::vector<T> sites = f.sites(20000, 5);
  const int64_t n = (int64_t)sites.size();
  const int64_t orders[3] = {1, 0, 1};
  for (int64_t hint : {(int64_t)DF_STORAGE_ROWS, (int64_t)DF_STORAGE_COLS, (int64_t)DF_RESULT_LAYOUT_PER_SITE_A,
                       (int64_t)DF_RESULT_LAYOUT_PER_SITE_B})
    for (bool callbacks : {false, true}) {
      std::vector<T> r[2];
      std::vector<int64_t> cells[2];
      for (int t = 0; t < 2; ++t) {
        cvn_core_set_max_threads(t ? 8 : 1);
        Recorder<T> rec;
        rec.ny = 3, rec.nder = 2;
        r[t].resize(n * 3 * 2), cells[t].resize(n);
        Call<T> call{f.task()};
        call.callType = DF_CALC_CELLS, call.nsite = n, call.site = sites.data(), call.ndorder = 3, call.dorder = orders;
        call.r = r[t].data(), call.rHint = hint, call.cell = cells[t].data();
        if (callbacks) rec.attach(call, true, false, false);
        ASSERT_EQ(call.run(), 0);
      }
      cvn_core_set_max_threads(0);
      EXPECT_TRUE(same_bits(r[0], r[1])) << hint;
      EXPECT_EQ(cells[0], cells[1]);
    }
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

TYPED_TEST(Interpolate, ReturnedAndGivenCells) {
  using T = TypeParam;
  const std::vector<T> sites = {-1, 0, 0.5, 1, 2.5, 3, 4};
  const std::vector<int64_t> want = {0, 1, 1, 2, 3, 3, 4};
  for (int64_t xHint : {DF_PARTITION_HINT_NONE, DF_PARTITION_HINT_UNIFORM})
    for (uint32_t width : {0u, 1u}) {
      std::vector<T> x = xHint ? std::vector<T>{0, 3} : std::vector<T>{0, 1, 2, 3};
      Spline<T> s(x, 4, {0, 1, 0, 1}, 1, xHint, DF_STORAGE_ROWS, width);
      ASSERT_EQ(s.set(DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, 6), 0);
      ASSERT_EQ(SplineApi<T>::Linear(s.task, 0, 0, host_threads()), 0);
      std::vector<unsigned char> cells(7 * 8 + 8, 0x5A);
      std::vector<T> r(7), given(7);
      Call<T> call{s.task};
      const int64_t one64[1] = {1};
      if (width) call.dorder = one64;
      call.callType = DF_CALC_CELLS | 4, call.nsite = 7, call.site = sites.data(), call.r = r.data(), call.cell = cells.data();
      ASSERT_EQ(call.run(), 0);
      for (size_t i = 0; i < 7; ++i) {
        int64_t c = 0;
        if (width) {
          std::memcpy(&c, &cells[8 * i], 8);
        } else {
          int32_t c32;
          std::memcpy(&c32, &cells[4 * i], 4);
          c = c32;
        }
        EXPECT_EQ(c, want[i]) << "site " << sites[i];
      }
      EXPECT_TRUE(std::all_of(cells.begin() + (width ? 56 : 28), cells.end(), [](unsigned char b) { return b == 0x5A; }));
      // The returned cells, given back, give the same values.
      call.callType = DF_CALC_WITH_CELLS, call.r = given.data();
      ASSERT_EQ(call.run(), 0);
      EXPECT_TRUE(same_bits(r, given));
      // Call type 5 neither reads nor writes the cells.
      call.callType = DF_CALC_VALUES | DF_CALC_WITH_CELLS, call.cell = nullptr;
      ASSERT_EQ(call.run(), 0);
    }
}

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

// Groups per piece in the order left, inside, right; each callback sees
// only its side's sites (a site on an end is inside) with the piece indices
// of its kind; a group without its callback is the spline's own.
TYPED_TEST(Interpolate, CallbacksByGroup) {
  using T = TypeParam;
  struct Kind {
    int64_t order, type, last;  // index of the right group
  } kinds[] = {{4, 0, 10}, {3, 1, 11}, {0, 8, 11}, {0, 7, 11}};
  for (const Kind &kind : kinds)
    for (int64_t nsite : {5, 200})
      for (int64_t siteHint : {DF_SITE_HINT_NONE, DF_SITE_HINT_SORTED}) {
        Fixture<T> f(kind.order, kind.type, 12, 2, 8);
        std::vector<T> sites = f.sites((size_t)nsite, 77);
        sites.resize(nsite);
        sites[0] = f.points.front(), sites[1] = f.points.back(), sites[2] = f.points.front() - 1;
        sites[3] = f.points.back() + 1;
        if (siteHint == DF_SITE_HINT_SORTED) std::sort(sites.begin(), sites.end());
        Recorder<T> rec;
        rec.ny = 2;
        Results<T> with((size_t)(2 * nsite)), without((size_t)(2 * nsite));
        Call<T> call{f.task()};
        call.nsite = nsite, call.site = sites.data(), call.siteHint = siteHint, call.r = without.data();
        ASSERT_EQ(call.run(), 0);
        rec.attach(call, true, false, true);
        call.r = with.data();
        ASSERT_EQ(call.run(), 0);
        // One piece: the left callback before the right one.
        std::vector<int> order;
        for (const auto &e : rec.calls) order.push_back(e.which);
        if (nsite <= 64) {
          EXPECT_EQ(order, (std::vector<int>{1, 3}));
        }
        for (const auto &e : rec.calls)
          for (size_t i = 0; i < e.sites.size(); ++i) {
            EXPECT_EQ(e.which == 1, e.sites[i] < f.points.front());
            EXPECT_EQ(e.which == 3, e.sites[i] > f.points.back());
            EXPECT_EQ(e.cells[i], e.which == 1 ? 0 : kind.last);
          }
        for (int64_t j = 0; j < 2; ++j)
          for (int64_t i = 0; i < nsite; ++i) {
            const T s = sites[i], got = with.v[j * nsite + i];
            const T want = s < f.points.front()  ? Recorder<T>::answer(1, s, j, 0)
                                : s > f.points.back() ? Recorder<T>::answer(3, s, j, 0)
                                                      : without.v[j * nsite + i];
            EXPECT_EQ(got, want) << "site " << s;
          }
      }
}

// The inside callback gets each site's piece, c - 1, after the search; the
// last point is inside with the last piece.
TYPED_TEST(Interpolate, InsideCallbackIndices) {
  using T = TypeParam;
  Fixture<T> f(4, 0, 6, 1, 2);
  const std::vector<T> sites = {f.points[0], f.points[2], (T)0.5 * (f.points[3] + f.points[4]), f.points[5]};
  for (int64_t callType : {DF_CALC_VALUES, DF_CALC_CELLS}) {
    Recorder<T> rec;
    std::vector<T> r(4);
    std::vector<int32_t> cells(4);
    Call<T> call{f.task()};
    call.callType = callType, call.nsite = 4, call.site = sites.data(), call.r = r.data(), call.cell = cells.data();
    rec.attach(call, false, true, false);
    ASSERT_EQ(call.run(), 0);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].cells, (std::vector<int64_t>{0, 2, 3, 4}));
  }
}

// A negative status of any group ends the call with it; a positive one is
// the call's status only when it comes from the last kernel call.
TYPED_TEST(Interpolate, CallbackStatuses) {
  using T = TypeParam;
  Fixture<T> f(4, 0, 10, 1, 4);
  const T below = f.points.front() - 1, above = f.points.back() + 1, inside = f.points[3];
  struct Case {
    std::vector<T> sites;
    int status;
    DFStatus want;
  } cases[] = {{{below, inside, above}, -5, -5},
               {{inside, inside}, -7, 0},  // only the right callback fails: no right site
               {{inside, above}, 3, 3},
               {{above, inside}, 3, 3},
               {{above}, 2, 2}};
  for (const Case &c : cases)
    for (int64_t nsite_scale : {1, 50}) {
      std::vector<T> sites;
      for (int64_t k = 0; k < nsite_scale; ++k) sites.insert(sites.end(), c.sites.begin(), c.sites.end());
      Recorder<T> rec;
      rec.status = c.status;
      std::vector<T> r(sites.size());
      Call<T> call{f.task()};
      call.nsite = (int64_t)sites.size(), call.site = sites.data(), call.r = r.data();
      call.re = &Recorder<T>::template callback<3>, call.reParams = &rec;
      EXPECT_EQ(call.run(), c.want) << sites.size();
    }
}

// Order 0 with the three callbacks: every site reaches exactly one of them.
TYPED_TEST(Interpolate, CallbacksAloneMakeTheInterpolant) {
  using T = TypeParam;
  Fixture<T> f(1, 0, 9, 3, 6);
  f.task()->order = 0;
  const std::vector<T> sites = f.sites(100, 1);
  for (int64_t hint : {(int64_t)DF_STORAGE_ROWS, (int64_t)DF_RESULT_LAYOUT_PER_SITE_A}) {
    Recorder<T> rec;
    rec.ny = 3;
    std::vector<T> r(sites.size() * 3);
    Call<T> call{f.task()};
    call.nsite = (int64_t)sites.size(), call.site = sites.data(), call.r = r.data(), call.rHint = hint;
    rec.attach(call, true, true, true);
    ASSERT_EQ(call.run(), 0);
    size_t seen = 0;
    for (const auto &e : rec.calls) seen += e.sites.size();
    EXPECT_EQ(seen, sites.size());
    for (size_t i = 0; i < sites.size(); ++i) {
      const T s = sites[i];
      const int which = s < f.points.front() ? 1 : s > f.points.back() ? 3 : 2;
      for (int64_t j = 0; j < 3; ++j)
        EXPECT_EQ(r[hint == DF_STORAGE_ROWS ? j * sites.size() + i : i * 3 + j], Recorder<T>::answer(which, s, j, 0));
    }
  }
}

// ---------------------------------------------------------------------------
// Mended faults
// ---------------------------------------------------------------------------

// Each non-zero derivative flag counts once, whatever its value: no result
// lands beyond nsite ny nder.
TYPED_TEST(Interpolate, DerivativeFlagsCountOnce) {
  using T = TypeParam;
  Fixture<T> f(4, 0, 10, 2, 1);
  const std::vector<T> sites = f.sites(40, 2);
  const int64_t n = (int64_t)sites.size();
  const int32_t odd[4] = {1, -1, 0, 7}, plain[4] = {1, 1, 0, 1};
  for (int64_t nsite : {(int64_t)1, (int64_t)3, n})
    for (bool callbacks : {false, true}) {
      Results<T> a((size_t)(nsite * 2 * 3)), b((size_t)(nsite * 2 * 3));
      Recorder<T> rec;
      rec.ny = 2, rec.nder = 3;
      Call<T> call{f.task()};
      call.nsite = nsite, call.site = sites.data(), call.ndorder = 4, call.dorder = odd, call.r = a.data();
      if (callbacks) rec.attach(call, true, false, false);
      ASSERT_EQ(call.run(), 0);
      call.dorder = plain, call.r = b.data();
      ASSERT_EQ(call.run(), 0);
      EXPECT_TRUE(a.guard_intact());
      EXPECT_TRUE(same_bits(a.values(), b.values())) << nsite;
    }
}

// A search callback that leaves the flags alone has every cell searched by
// the library (the flags are cleared before each call); a final cell outside
// 0 ... nx is refused.
template <typename T>
int settle_nothing(int64_t *n, const T *, int64_t *cell, int32_t *, void *, void *) {
  for (int64_t i = 0; i < *n; ++i) cell[i] = 0;
  return 0;
}
template <typename T>
int settle_outside(int64_t *n, const T *, int64_t *cell, int32_t *flag, void *, void *) {
  for (int64_t i = 0; i < *n; ++i) cell[i] = 1000, flag[i] = 1;
  return 0;
}
TYPED_TEST(Interpolate, SearchCallbackFlagsAndCells) {
  using T = TypeParam;
  Fixture<T> f(4, 0, 30, 1, 5);
  const std::vector<T> sites = f.sites(100, 9);
  for (int64_t nsite : {(int64_t)7, (int64_t)sites.size()})
    for (bool callbacks : {false, true}) {
      std::vector<T> want((size_t)nsite), got((size_t)nsite);
      Recorder<T> rec;
      Call<T> call{f.task()};
      call.nsite = nsite, call.site = sites.data(), call.r = want.data();
      if (callbacks) rec.attach(call, false, false, true);
      ASSERT_EQ(call.run(), 0);
      // The refused call leaves every flag set in its scratch; the next
      // call's flags must not say so.
      call.search = settle_outside<T>, call.r = got.data();
      EXPECT_EQ(call.run(), DF_ERR_SEARCH_CELL) << nsite;
      call.search = settle_nothing<T>;
      ASSERT_EQ(call.run(), 0);
      EXPECT_TRUE(same_bits(want, got)) << nsite;
    }
}

// A search callback is handed cells and flags of 0 on every path that calls
// it (interpolation with and without the caller's cells or callbacks, on the
// calling thread and in parallel passes, the search export, integration),
// whatever an earlier call left behind: a callback that settles nothing has
// every site completed from cell 0.  The linear spline on (-1, 0, 1.5, 2, 4)
// whose piece j is the constant 100 + j shows it in the values: the site 0 is
// in cell 2 (value 101) from the guess 0, but a stale guess of 1 would keep
// it in cell 1 (value 100).
template <typename T>
struct Guesses {
  int64_t prime = -1;  // >= 0: settle every site in this cell
  std::atomic<int64_t> calls{0}, stale{0};
};
template <typename T>
int guess_callback(int64_t *n, const T *, int64_t *cell, int32_t *flag, void *params, void *) {
  auto &g = *static_cast<Guesses<T> *>(params);
  ++g.calls;
  for (int64_t i = 0; i < *n; ++i) {
    if (g.prime >= 0) {
      cell[i] = g.prime, flag[i] = 1;
    } else if (cell[i] != 0 || flag[i] != 0) {
      ++g.stale;
    }
  }
  return g.prime >= 0 ? DF_SEARCH_CB_ALL_SET : 0;
}
template <typename T>
int right_constant(int64_t *n, const int64_t *, const T *, T *r, void *, void *) {
  std::fill(r, r + *n, (T)103);
  return 0;
}
TYPED_TEST(Interpolate, SearchCallbackStartsFromCleanCells) {
  using T = TypeParam;
  const std::vector<T> x = {-1, 0, 1.5, 2, 4};
  const std::vector<T> base = {-3, -2, -1, 0, 1.5, 2, 2, 4, 5};
  const std::vector<T> baseValues = {100, 100, 100, 101, 102, 103, 103, 103, 103};
  const std::vector<int64_t> baseCells = {0, 0, 0, 2, 3, 4, 4, 4, 5};
  enum Path { kValues, kCells, kValuesRight, kCellsRight, kSearch, kIntegrate };
  for (uint32_t width : {0u, 1u}) {
    Spline<T> s(x, 5, {100, 101, 102, 103, 103}, 1, DF_PARTITION_HINT_NONE, DF_STORAGE_ROWS, width);
    ASSERT_EQ(s.set(DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, 8), 0);
    s.coeffs = {100, 0, 101, 0, 102, 0, 103, 0};
    const int64_t one64[1] = {1};
    for (size_t repeat : {(size_t)1, (size_t)600})  // one small call; parallel passes
      for (Path path : {kValues, kCells, kValuesRight, kCellsRight, kSearch, kIntegrate}) {
        std::vector<T> sites, want;
        std::vector<int64_t> wantCells;
        for (size_t k = 0; k < repeat; ++k) {
          sites.insert(sites.end(), base.begin(), base.end());
          want.insert(want.end(), baseValues.begin(), baseValues.end());
          wantCells.insert(wantCells.end(), baseCells.begin(), baseCells.end());
        }
        const int64_t n = (int64_t)sites.size();
        const std::vector<T> others(sites.size(), (T)3);
        std::vector<T> r(sites.size()), upper(sites.rbegin(), sites.rend());
        CellBuffer cells(n, width != 0);
        Guesses<T> g;
        const auto run = [&](const std::vector<T> &at) {
          if (path == kSearch)
            return SplineApi<T>::Search(s.task, 0, n, at.data(), 0, nullptr, cells.data(), &guess_callback<T>, &g,
                                        host_threads());
          if (path == kIntegrate)
            return SplineApi<T>::Integrate(s.task, 0, n, at.data(), 0, upper.data(), 0, nullptr, nullptr, r.data(), 0,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &guess_callback<T>,
                                           &g, host_threads());
          Call<T> call{s.task};
          call.nsite = n, call.site = at.data(), call.r = r.data(), call.search = &guess_callback<T>;
          call.searchParams = &g;
          if (width) call.dorder = one64;
          if (path == kCells || path == kCellsRight) call.callType = DF_CALC_VALUES | DF_CALC_CELLS;
          call.cell = cells.data();
          if (path == kValuesRight || path == kCellsRight) call.re = &right_constant<T>;
          return call.run();
        };
        const std::string what = std::to_string(width) + " " + std::to_string(path) + " " + std::to_string(n);
        ASSERT_EQ(run(sites), 0) << what;
        const std::vector<T> fresh = r;
        for (int64_t prime : {1, 2, 3}) {
          g.prime = prime;
          ASSERT_EQ(run(others), 0) << what;
          g.prime = -1;
          ASSERT_EQ(run(sites), 0) << what;
          EXPECT_TRUE(same_bits(r, fresh)) << what;
          if (path != kSearch && path != kIntegrate) {
            EXPECT_TRUE(same_bits(r, want)) << what;
          }
          if (path == kCells || path == kCellsRight || path == kSearch) {
            EXPECT_EQ(cells.cells(), wantCells) << what;
          }
          EXPECT_TRUE(cells.untouched_past_end()) << what;
        }
        EXPECT_GT(g.calls.load(), 0) << what;
        EXPECT_EQ(g.stale.load(), 0) << what;
      }
  }
}

// Given cells outside 1 ... nx - 1 for sites inside the partition stay within
// the pieces: the end pieces evaluate them, with or without callbacks.
TYPED_TEST(Interpolate, GivenCellsOutOfRange) {
  using T = TypeParam;
  for (int64_t order : {2, 4, 7}) {
    Fixture<T> f(order, 0, 8, 2, 3);
    const T inside = f.points[3];
    const std::vector<T> sites(6, inside);
    const std::vector<int32_t> bad = {-5, 0, 8, 1000, INT32_MIN, INT32_MAX};
    const std::vector<int32_t> ends = {1, 1, 7, 7, 1, 7};  // the first or the last piece
    for (bool callbacks : {false, true}) {
      std::vector<T> got(12), want(12);
      Recorder<T> rec;
      rec.ny = 2;
      Call<T> call{f.task()};
      call.callType = DF_CALC_WITH_CELLS, call.nsite = 6, call.site = sites.data();
      if (callbacks) rec.attach(call, true, false, true);
      call.r = got.data(), call.cell = const_cast<int32_t *>(bad.data());
      ASSERT_EQ(call.run(), 0);
      call.r = want.data(), call.cell = const_cast<int32_t *>(ends.data());
      ASSERT_EQ(call.run(), 0);
      EXPECT_TRUE(same_bits(got, want)) << order;
    }
  }
}

// More staged values than a small batch holds (with a layout other than
// rows): the call is served whole, as the rows layout says.
TYPED_TEST(Interpolate, LargeSmallBatchesAreServedWhole) {
  using T = TypeParam;
  Fixture<T> f(4, 0, 10, 100, 2);
  const std::vector<T> sites = f.sites(20, 4);
  const int64_t n = 31, ny = 100;
  const std::vector<int32_t> all(20, 1);
  // All functions staged with callbacks; one function of 20 orders without.
  for (const auto &[callbacks, nder] : {std::pair{false, 4}, std::pair{true, 4}, std::pair{false, 20}}) {
    Recorder<T> rec;
    rec.ny = ny, rec.nder = nder;
    Results<T> rows((size_t)(n * ny * nder)), cols(rows.n);
    Call<T> call{f.task()};
    call.nsite = n, call.site = sites.data(), call.ndorder = nder, call.dorder = all.data(), call.r = rows.data();
    if (callbacks) rec.attach(call, true, true, true);
    ASSERT_EQ(call.run(), 0);
    call.r = cols.data(), call.rHint = DF_STORAGE_COLS;
    ASSERT_EQ(call.run(), 0);
    EXPECT_TRUE(cols.guard_intact());
    for (int64_t j = 0; j < ny; ++j)
      for (int64_t s = 0; s < n; ++s)
        for (int64_t k = 0; k < nder; ++k)
          ASSERT_EQ(cols.v[(j * nder + k) * n + s], rows.v[(j * n + s) * nder + k]);
  }
}

// A host whose thread limit is below 1 still gets a result slice; without a
// threading table everything runs on the calling thread.
TYPED_TEST(Interpolate, ThreadLimitBelowOne) {
  using T = TypeParam;
  Fixture<T> f(4, 0, 10, 2, 6);
  const std::vector<T> sites = f.sites(600, 1);
  const int64_t n = (int64_t)sites.size();
  std::vector<T> want(2 * n), got(2 * n);
  Call<T> call{f.task()};
  call.nsite = n, call.site = sites.data(), call.rHint = DF_STORAGE_COLS, call.r = want.data();
  ASSERT_EQ(call.run(), 0);
  call.thr = RecordingThreads::table(0), call.r = got.data();
  ASSERT_EQ(call.run(), 0);
  EXPECT_TRUE(RecordingThreads::passes.empty());
  EXPECT_TRUE(same_bits(want, got));
  std::fill(got.begin(), got.end(), (T)0);
  call.thr = nullptr;
  ASSERT_EQ(call.run(), 0);
  EXPECT_TRUE(same_bits(want, got));
}

// The general order's derivative of order order - 1, the constant
// (order - 1)! times the top coefficient, on every path.
TYPED_TEST(Interpolate, GeneralOrderTopDerivative) {
  using T = TypeParam;
  const int32_t top[5] = {0, 0, 0, 0, 1}, all[6] = {1, 1, 1, 1, 1, 1};
  Fixture<T> f(5, 0, 12, 2, 4);
  const std::vector<T> sites = f.sites(100, 3);
  for (int64_t nsite : {(int64_t)5, (int64_t)sites.size()})
    for (bool everything : {false, true}) {
      const int64_t nder = everything ? 6 : 1, slot = everything ? 4 : 0;
      std::vector<T> r((size_t)(2 * nsite * nder), (T)-1);
      std::vector<int32_t> cells((size_t)nsite);
      Call<T> call{f.task()};
      call.callType = DF_CALC_VALUES, call.nsite = nsite, call.site = sites.data(), call.r = r.data();
      call.ndorder = everything ? 6 : 5, call.dorder = everything ? all : top;
      ASSERT_EQ(call.run(), 0);
      for (int64_t j = 0; j < 2; ++j)
        for (int64_t i = 0; i < nsite; ++i) {
          const T s = sites[i];
          int64_t piece = std::upper_bound(f.points.begin(), f.points.end(), s) - f.points.begin() - 1;
          piece = std::clamp<int64_t>(s == f.points.back() ? f.nx - 2 : piece, 0, f.nx - 2);
          const T a4 = f.s->coeffs[(size_t)(j * 5 * (f.nx - 1) + 5 * piece + 4)];
          EXPECT_EQ(r[(j * nsite + i) * nder + slot], (T)24 * a4) << "site " << s;
          if (everything) {
            EXPECT_EQ(r[(j * nsite + i) * nder + 5], (T)0);
          }
        }
    }
}

// A site that is no number joins the inside group of the callback path and
// reaches the callback with a piece inside the partition.
TYPED_TEST(Interpolate, NaNSitesOnTheCallbackPath) {
  using T = TypeParam;
  for (int64_t xHint : {DF_PARTITION_HINT_NONE, DF_PARTITION_HINT_UNIFORM})
    for (int64_t nsite : {3, 70}) {
      Fixture<T> f(4, 0, 9, 1, 2, xHint);
      std::vector<T> sites((size_t)nsite, (T)kNaN);
      sites[1] = f.points[4];
      Recorder<T> rec;
      std::vector<T> r((size_t)nsite);
      Call<T> call{f.task()};
      call.nsite = nsite, call.site = sites.data(), call.r = r.data();
      rec.attach(call, false, true, false);
      ASSERT_EQ(call.run(), 0);
      size_t seen = 0;
      for (const auto &e : rec.calls)
        for (int64_t c : e.cells) {
          EXPECT_TRUE(c >= 0 && c <= f.nx - 2) << c;
          ++seen;
        }
      EXPECT_EQ(seen, (size_t)nsite);
    }
}

// Tasks without the arrays their kind reads are refused.
TYPED_TEST(Interpolate, MissingArrays) {
  using T = TypeParam;
  std::vector<T> x = {0, 1, 2}, site = {0.5}, r(1);
  DFTask1D *task = nullptr;
  ASSERT_EQ(SplineApi<T>::New(&task, 3, x.data(), 0, 0, nullptr, 0, 0), 0);
  task->order = 4;
  Call<T> call{task};
  call.nsite = 1, call.site = site.data(), call.r = r.data();
  EXPECT_EQ(call.run(), DF_ERR_NULL_COEFFS);
  task->order = 0, task->type = DF_TYPE_STEP_LEFT;
  EXPECT_EQ(call.run(), DF_ERR_NULL_FUNCTIONS);
  cvn_df_kernel_DeleteTask(&task);
}

// The general path's own allocations fail cleanly.
TYPED_TEST(Interpolate, AllocationFailures) {
  using T = TypeParam;
  Fixture<T> f(4, 0, 10, 20, 6);
  const std::vector<T> sites = f.sites(60, 1);
  const int64_t n = (int64_t)sites.size();
  for (int64_t hint : {(int64_t)DF_STORAGE_ROWS, (int64_t)DF_STORAGE_COLS}) {
    std::vector<T> want(20 * n), got(20 * n);
    Call<T> call{f.task()};
    call.nsite = n, call.site = sites.data(), call.rHint = hint, call.r = want.data();
    call.thr = RecordingThreads::table(8);
    ASSERT_EQ(call.run(), 0);
    const int failing = for_each_allocation_failure([&](int) {
      std::fill(got.begin(), got.end(), 0.0);
      call.r = got.data();
      const DFStatus st = call.run();
      EXPECT_TRUE(st == 0 || st == DF_ERR_MEM_ALLOC) << st;
      return st == 0;
    });
    // The work area (AVX2 build) and, for the columns layout, the result
    // buffer of 8 threads x 20 functions x 64 (256) sites.
    EXPECT_EQ(failing, (kAvx2 ? 1 : 0) + (hint == DF_STORAGE_COLS ? 1 : 0)) << hint;
    EXPECT_TRUE(same_bits(want, got));
  }
}

}  // namespace

// A refused search (a final cell outside 0 ... nx) ends the call at its
// block with no result written there; the block's cells are what the
// search callback wrote into them with 64-bit cells (the caller's array is
// its own), 0 with 32-bit cells (the callback writes into the library's
// 64-bit scratch).
template <typename T>
int outside_at_three(int64_t *n, const T *, int64_t *cell, int32_t *flag, void *, void *) {
  for (int64_t i = 0; i < *n; ++i) cell[i] = i < 3 ? 2 : i == 3 ? 1000 : 3, flag[i] = 1;
  return 0;
}
TYPED_TEST(Interpolate, RefusedSearchLeavesTheCallbacksCells) {
  using T = TypeParam;
  const std::vector<T> x = {-1, 0, 1.5, 2, 4};
  const int64_t one64[1] = {1};
  for (uint32_t width : {0u, 1u}) {
    Spline<T> s(x, 5, {100, 101, 102, 103, 103}, 1, DF_PARTITION_HINT_NONE, DF_STORAGE_ROWS, width);
    ASSERT_EQ(s.set(DF_ORDER_LINEAR, DF_TYPE_DEFAULT, DF_BC_NONE, {}, DF_IC_NONE, {}, 8), 0);
    s.coeffs = {100, 0, 101, 0, 102, 0, 103, 0};
    const int64_t n = 7;
    std::vector<T> sites(n, (T)0.5), r(n, (T)-7);
    CellBuffer cells(n, width != 0);
    Call<T> call{s.task};
    call.nsite = n, call.site = sites.data(), call.r = r.data(), call.search = &outside_at_three<T>;
    if (width) call.dorder = one64;
    call.callType = DF_CALC_VALUES | DF_CALC_CELLS;
    call.cell = cells.data();
    EXPECT_EQ(call.run(), DF_ERR_SEARCH_CELL) << width;
    const std::vector<int64_t> want = width ? std::vector<int64_t>{2, 2, 2, 1000, 3, 3, 3} : std::vector<int64_t>(n, 0);
    EXPECT_EQ(cells.cells(), want) << width;
    EXPECT_TRUE(cells.untouched_past_end()) << width;
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](T v) { return v == (T)-7; })) << width;
  }
}

}  // namespace cvn::test::df
