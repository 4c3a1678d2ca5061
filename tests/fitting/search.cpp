// The cell search: every method against a bisection on uniform,
// quasi-uniform and irregular partitions, the method precedence, the
// per-method exports in every cell form, the user-defined protocol, the
// thread split and the answers to what the partition or the sites leave open.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "fitting/support.h"
#include "support/host_hooks.h"

namespace cvn::test::df {
namespace {

template <typename T>
class DFSearchTest : public ::testing::Test {
 protected:
  void TearDown() override { cvn_core_set_max_threads(0); }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DFSearchTest, Precisions);

constexpr bool kAvx2 = CVN_XEL_AVX2;

template <typename T>
T nan_value() {
  return std::numeric_limits<T>::quiet_NaN();
}

// Runs the search export and returns the cells, widened.
template <typename T>
std::vector<int64_t> search(DFTask1D *task, const std::vector<T> &sites, DFStatus *status = nullptr,
                            int64_t siteHint = 0, std::type_identity_t<const T *> datahint = nullptr,
                            typename Api<T>::Callback cb = nullptr, void *params = nullptr,
                            int64_t nsite = -1, const CvnThreadServices *thr = nullptr) {
  if (nsite < 0) nsite = (int64_t)sites.size();
  CellBuffer buf(nsite, task->intWidth != 0);
  const DFStatus st = Api<T>::Search(task, 0, nsite, sites.data(), siteHint, datahint, buf.data(), cb,
                                     params, thr ? thr : cvn_core_thread_services());
  EXPECT_TRUE(buf.untouched_past_end());
  if (status) {
    *status = st;
  } else {
    EXPECT_EQ(st, 0);
  }
  return buf.cells();
}

template <typename T>
std::vector<int64_t> reference_cells(const std::vector<T> &x, const std::vector<T> &sites) {
  std::vector<int64_t> out;
  for (T s : sites) out.push_back(reference_cell(x, s));
  return out;
}

// A callback that leaves every site to the library, starting from cell 0.
template <typename T>
int leave_all(int64_t *n, const T *, int64_t *cell, int32_t *flag, void *, void *) {
  for (int64_t i = 0; i < *n; ++i) {
    cell[i] = 0;
    flag[i] = 0;
  }
  return 0;
}

// Methods 2, 3, 4 and 5 through the export, on partitions of every shape and
// size, with both cell widths, one thread or many, inline and through the
// drivers: every cell is the bisection's.
TYPED_TEST(DFSearchTest, EveryMethodFollowsTheCellRule) {
  using T = TypeParam;
  for (Shape shape : {Shape::Uniform, Shape::QuasiUniform, Shape::Irregular, Shape::Repeated}) {
    for (int64_t nx : {2, 5, 16, 17, 32, 33, 101, 1000, 20000}) {
      const auto x = make_partition<T>(shape, nx);
      auto sites = probe_sites(x, 5000);
      auto sorted = sites;
      std::sort(sorted.begin(), sorted.end());
      const auto expected = reference_cells(x, sites);
      const auto expected_sorted = reference_cells(x, sorted);
      for (uint32_t width : {0u, 1u}) {
        for (int64_t threads : {1, 8}) {
          cvn_core_set_max_threads(threads);
          for (int64_t n : {(int64_t)31, (int64_t)sites.size()}) {
            const std::vector<T> part(sites.begin(), sites.begin() + n);
            const std::vector<int64_t> want(expected.begin(), expected.begin() + n);
            const std::vector<int64_t> want_sorted(expected_sorted.begin(), expected_sorted.begin() + n);
            std::vector<T> sorted_part(sorted.begin(), sorted.begin() + n);
            SCOPED_TRACE(::testing::Message() << "shape " << (int)shape << " nx " << nx << " width "
                                              << width << " threads " << threads << " n " << n);
            Task<T> general(x, DF_PARTITION_HINT_NONE, width);
            EXPECT_EQ(search(general.task, part), want) << "default";
            EXPECT_EQ(search(general.task, sorted_part, nullptr, DF_SITE_HINT_SORTED), want_sorted)
                << "sorted";
            for (int64_t c : {(int64_t)0, nx / 2, nx}) {
              const T hint[5] = {0, 1, 0, 0, (T)c + (T)0.5 * (c < nx)};
              EXPECT_EQ(search(general.task, part, nullptr, 0, hint), want) << "likely " << c;
            }
            auto want_user = want;  // the callback's cell 0 stands for a site equal to x[0]
            for (int64_t i = 0; i < n; ++i)
              if (part[i] == x[0]) want_user[i] = 0;
            EXPECT_EQ(search(general.task, part, nullptr, 0, nullptr, &leave_all<T>), want_user)
                << "user";
            Task<T> quasi(x, DF_PARTITION_HINT_QUASI_UNIFORM, width);
            EXPECT_EQ(search(quasi.task, part), want) << "quasi-uniform";
          }
        }
      }
    }
  }
}

// The per-method exports in all four cell forms give the bisection's cells;
// the unsuffixed forms take the cell width from cellFormat.
TYPED_TEST(DFSearchTest, PerMethodExportsInEveryForm) {
  using T = TypeParam;
  for (Shape shape : {Shape::QuasiUniform, Shape::Irregular}) {
    for (int64_t nx : {3, 40, 5000}) {
      const auto x = make_partition<T>(shape, nx);
      Task<T> t(x, DF_PARTITION_HINT_NONE, 1);
      auto sites = probe_sites(x, 700);
      const int64_t n = (int64_t)sites.size();
      const T quasi_scale = kAvx2 ? (T)(nx - 1) / (x[nx - 1] - x[0]) : (x[nx - 1] - x[0]) / (T)(nx - 1);
      const T scale = sizeof(T) == 8 ? (T)t.task->bucketScale.d : (T)t.task->bucketScale.s;
      for (int method : {1, 2, 3, 4}) {
        std::vector<T> s = sites;
        if (method == DF_SEARCH_SORTED) std::sort(s.begin(), s.end());
        const auto want = reference_cells(x, s);
        const T param = method == 1 ? quasi_scale : method == 3 ? (T)(nx / 3) : scale;
        SCOPED_TRACE(::testing::Message() << "method " << method << " nx " << nx);
        int32_t pos32 = 0;
        int64_t pos64 = 0;
        CellBuffer c32(n, false), c64(n, true), cpack(n, true);
        Api<T>::k32[method](nx, x.data(), n, s.data(), &pos32, param, nullptr, t.task->bucketCount,
                            t.task->buckets, (int32_t *)c32.data(), 0, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(c32.cells(), want);
        Api<T>::k64[method](nx, x.data(), n, s.data(), &pos64, param, nullptr, t.task->bucketCount,
                            t.task->buckets, (int64_t *)c64.data(), 0, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(c64.cells(), want);
        pos64 = 0;
        Api<T>::k64Pack[method](nx, x.data(), n, s.data(), &pos64, param, nullptr, t.task->bucketCount,
                                t.task->buckets, (int64_t *)cpack.data(), 0, nullptr, nullptr, nullptr,
                                nullptr);
        EXPECT_EQ(cpack.cells(), want);
        // 32-bit cells exactly for the formats whose low two bits are 2.
        const struct {
          int32_t format;
          bool wide;
        } formats[] = {{0, true}, {1, true},  {2, false}, {3, true},  {4, true},
                       {5, true}, {6, false}, {7, true},  {10, false}, {0x102, false}};
        for (const auto [format, wide] : formats) {
          CellBuffer c(n, wide);
          pos64 = 0;
          EXPECT_EQ(Api<T>::kAny[method](nx, x.data(), n, s.data(), &pos64, param, nullptr,
                                         t.task->bucketCount, t.task->buckets, c.data(), format,
                                         nullptr, nullptr, nullptr, nullptr),
                    0);
          EXPECT_EQ(c.cells(), want) << "format " << format;
          EXPECT_TRUE(c.untouched_past_end());
        }
      }
    }
  }
}

// The default search of a task without a table (and the per-method form given
// none) bisects the partition instead.
TYPED_TEST(DFSearchTest, DefaultSearchWithoutTable) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Irregular, 3000);
  const auto sites = probe_sites(x, 2000);
  const auto want = reference_cells(x, sites);
  Task<T> t(x, DF_PARTITION_HINT_UNIFORM, 1);
  ASSERT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_PARTITION_HINT, 0), 0);
  ASSERT_EQ(t.task->buckets, nullptr);
  EXPECT_EQ(search(t.task, sites), want);
  CellBuffer c(sites.size(), true);
  Api<T>::k64[4](3000, x.data(), sites.size(), sites.data(), nullptr, 0, nullptr, 0, nullptr,
                 (int64_t *)c.data(), 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(c.cells(), want);
}

// Editing the partition or its size drops the table built for the old one;
// setting the non-uniform hint builds it again.
TYPED_TEST(DFSearchTest, EditedPartitionNeverUsesTheOldTable) {
  using T = TypeParam;
  const auto a = make_partition<T>(Shape::Irregular, 1000, 1);
  const auto b = make_partition<T>(Shape::QuasiUniform, 3000, 2);
  const auto c = make_partition<T>(Shape::Irregular, 50, 3);
  Task<T> t(a, DF_PARTITION_HINT_NONE, 0);
  ASSERT_NE(t.task->buckets, nullptr);
  for (const auto *x : {&b, &c, &a}) {
    ASSERT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_PARTITION_SIZE, (int64_t)x->size()), 0);
    ASSERT_EQ(Api<T>::EditPtr(t.task, DF_PARAM_PARTITION, x->data()), 0);
    EXPECT_EQ(t.task->buckets, nullptr);
    const auto sites = probe_sites(*x, 3000);
    EXPECT_EQ(search(t.task, sites), reference_cells(*x, sites));
    ASSERT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_PARTITION_HINT, 1), 0);
    EXPECT_NE(t.task->buckets, nullptr);
    EXPECT_EQ(t.task->bucketCount, std::min<int64_t>(std::max<int64_t>((int64_t)x->size() / 16, 16), 1024));
    EXPECT_EQ(search(t.task, sites), reference_cells(*x, sites));
  }
}

// The uniform formula: min(trunc(scale * (s - x[0])) + 1, nx), nx - 1 at
// x[1], 0 left of x[0] and for NaN; cvn_xel_cmpt divides by the cell width.
template <typename T>
int64_t uniform_formula(T a, T b, int64_t nx, T s, bool inline_path) {
  if (s == b) return nx - 1;
  if (!(s >= a)) return 0;
  double q;
  if (kAvx2) {
    const T scale = inline_path || sizeof(T) == 8 ? (T)(nx - 1) / (b - a)
                                                  : (T)((double)(nx - 1) / (double)(b - a));
    q = (double)(T)(scale * (s - a));
  } else {
    const T h = sizeof(T) == 8 ? (b - a) / (T)(nx - 1) : (T)((double)(b - a) / (double)(nx - 1));
    q = (double)(T)((s - a) / h);
  }
  if (q >= (double)nx) return nx;
  return std::min<int64_t>((int64_t)q + 1, nx);
}

TYPED_TEST(DFSearchTest, UniformFollowsItsFormula) {
  using T = TypeParam;
  const struct {
    T a, b;
    int64_t nx;
  } partitions[] = {{0, 1, 5}, {0, (T)0.7, 7}, {-3, 5, 2}, {-1e3, 7, 1000}, {0, 1, 1000001}, {0, 1, 100}};
  for (auto p : partitions) {
    const std::vector<T> ends = {p.a, p.b};
    std::vector<T> x(p.nx);
    for (int64_t i = 0; i < p.nx; ++i) x[i] = (T)((double)p.a + ((double)p.b - p.a) * (double)i / (double)(p.nx - 1));
    auto sites = probe_sites(std::vector<T>(x.begin(), x.begin() + std::min<int64_t>(p.nx, 300)), 6000);
    sites.push_back(p.b);
    sites.push_back((T)1e10);
    sites.push_back(nan_value<T>());
    for (uint32_t width : {0u, 1u}) {
      Task<T> t(ends, DF_PARTITION_HINT_UNIFORM, width, p.nx);
      for (int64_t threads : {1, 8}) {
        cvn_core_set_max_threads(threads);
        for (size_t n : {(size_t)31, sites.size()}) {
          const std::vector<T> part(sites.begin(), sites.begin() + n);
          const auto cells = search(t.task, part);
          for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(cells[i], uniform_formula(p.a, p.b, p.nx, part[i], n < 32 && kAvx2))
                << "nx " << p.nx << " site " << part[i];
        }
      }
    }
  }
  // The worked cases of the formula.
  const std::vector<T> unit = {0, 1};
  Task<T> t(unit, DF_PARTITION_HINT_UNIFORM, 0, 5);
  const std::vector<T> s = {(T)-0.5, 0, (T)0.3, (T)0.5, (T)0.99, 1, (T)1.5, nan_value<T>(),
                            -INFINITY, INFINITY};
  EXPECT_EQ(search(t.task, s), (std::vector<int64_t>{0, 1, 2, 3, 4, 4, 5, 0, 0, 5}));
  if (sizeof(T) == 4 && kAvx2) {
    const std::vector<T> seven = {0, 0.7f};
    Task<T> f(seven, DF_PARTITION_HINT_UNIFORM, 0, 7);
    EXPECT_EQ(search(f.task, std::vector<T>{0.7f / 2}), (std::vector<int64_t>{3}));
  }
}

// Uniform partitions with x[1] <= x[0] are not refused; their cells stay in
// 0 ... nx in every form.
TYPED_TEST(DFSearchTest, ReversedUniformPartitionKeepsCellsInRange) {
  using T = TypeParam;
  for (auto ends : {std::vector<T>{1, 0}, std::vector<T>{2, 2}}) {
    Task<T> t(ends, DF_PARTITION_HINT_UNIFORM, 1, 9);
    const std::vector<T> sites = {-5, 0, (T)0.5, 1, 2, 3, 1e20f, -INFINITY, INFINITY, nan_value<T>()};
    std::vector<T> many;
    for (int k = 0; k < 10; ++k) many.insert(many.end(), sites.begin(), sites.end());
    for (int64_t c : search(t.task, many)) {
      EXPECT_GE(c, 0);
      EXPECT_LE(c, 9);
    }
  }
}

// The method precedence, seen through the statuses and the cells only one
// method gives.
TYPED_TEST(DFSearchTest, MethodPrecedence) {
  using T = TypeParam;
  std::vector<T> x(10);
  for (int i = 0; i < 10; ++i) x[i] = (T)i;
  Task<T> general(x, DF_PARTITION_HINT_NONE, 0);
  const std::vector<T> unsorted = {(T)5.5, (T)7.5, (T)2.5};
  // Sorted sites: the position never moves back.
  EXPECT_EQ(search(general.task, unsorted, nullptr, DF_SITE_HINT_SORTED), (std::vector<int64_t>{6, 8, 8}));
  // The partition hints come before the site hint.
  Task<T> quasi(x, DF_PARTITION_HINT_QUASI_UNIFORM, 0);
  EXPECT_EQ(search(quasi.task, unsorted, nullptr, DF_SITE_HINT_SORTED), (std::vector<int64_t>{6, 8, 3}));
  const std::vector<T> ends = {0, 9};
  Task<T> uniform(ends, DF_PARTITION_HINT_UNIFORM, 0, 10);
  EXPECT_EQ(search(uniform.task, unsorted, nullptr, DF_SITE_HINT_SORTED), (std::vector<int64_t>{6, 8, 3}));

  const T nan = nan_value<T>();
  struct Case {
    T kind, cell;
    DFStatus expected;
  } hints[] = {
      {0, 99, 0}, {1, 10, 0}, {1, 0, 0}, {1, (T)3.9, 0}, {1, (T)10.5, DF_ERR_DATAHINT},
      {1, (T)-0.5, DF_ERR_DATAHINT}, {1, nan, DF_ERR_DATAHINT}, {(T)0.5, 3, DF_ERR_DATAHINT},
      {2, 3, DF_ERR_DATAHINT}, {nan, 3, DF_ERR_DATAHINT},
  };
  for (const Case &h : hints) {
    const T datahint[5] = {7, h.kind, 7, 7, h.cell};
    CellBuffer buf(3, false);
    EXPECT_EQ(Api<T>::Search(general.task, 0, 3, unsorted.data(), 0, datahint, buf.data(), nullptr,
                             nullptr, cvn_core_thread_services()),
              h.expected)
        << h.kind << " " << h.cell;
    if (h.expected != 0) {
      EXPECT_TRUE(CellBuffer(3, false).raw == buf.raw);  // nothing written
    }
    // The partition hints and a callback come before the data hint.
    DFStatus st;
    search(quasi.task, unsorted, &st, 0, datahint);
    EXPECT_EQ(st, 0);
    search(general.task, unsorted, &st, 0, datahint, &leave_all<T>);
    EXPECT_EQ(st, 0);
  }
  // A NaN site gets the likely cell (nx when that is nx).
  const std::vector<T> nan_site = {nan};
  const T likely3[5] = {0, 1, 0, 0, (T)3.9}, likely10[5] = {0, 1, 0, 0, 10};
  EXPECT_EQ(search(general.task, nan_site, nullptr, 0, likely3), (std::vector<int64_t>{3}));
  EXPECT_EQ(search(general.task, nan_site, nullptr, 0, likely10), (std::vector<int64_t>{10}));
}

// What the Parts leave open: NaN sites get 0 from the uniform, quasi-uniform
// and default searches and nx from the sorted one; one uniform site is
// site[0]; the answers are the same inline and through the drivers.
TYPED_TEST(DFSearchTest, NaNSitesAndSingleUniformSite) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Irregular, 500);
  const T nan = nan_value<T>();
  for (int64_t n : {1, 31, 40, 3000}) {
    std::vector<T> sites(n, nan);
    Task<T> general(x, DF_PARTITION_HINT_NONE, 1), quasi(x, DF_PARTITION_HINT_QUASI_UNIFORM, 0);
    const std::vector<T> ends = {x.front(), x.back()};
    Task<T> uniform(ends, DF_PARTITION_HINT_UNIFORM, 0, 500);
    for (int64_t c : search(general.task, sites)) EXPECT_EQ(c, 0);
    for (int64_t c : search(quasi.task, sites)) EXPECT_EQ(c, 0);
    for (int64_t c : search(uniform.task, sites)) EXPECT_EQ(c, 0);
    for (int64_t c : search(general.task, sites, nullptr, DF_SITE_HINT_SORTED)) EXPECT_EQ(c, 500);
  }
  Task<T> general(x, DF_PARTITION_HINT_NONE, 0);
  const std::vector<T> one = {x[17], nan};  // site[1] is not read
  EXPECT_EQ(search(general.task, one, nullptr, DF_SITE_HINT_UNIFORM, nullptr, nullptr, nullptr, 1),
            (std::vector<int64_t>{18}));
  std::vector<T> unit = {0, 1};
  std::vector<T> steps(5);
  for (int i = 0; i < 5; ++i) steps[i] = (T)i / 4;
  EXPECT_EQ(search(general.task, unit, nullptr, DF_SITE_HINT_UNIFORM, nullptr, nullptr, nullptr, 5),
            reference_cells(x, steps));
}

// Uniform sites: 4096 are expanded in the driver's buffer, more in a work area;
// both give the cells of the same sites passed explicitly.  A work area that
// cannot be had fails the call with nothing written.
TYPED_TEST(DFSearchTest, UniformSiteExpansion) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Irregular, 2000);
  Task<T> t(x, DF_PARTITION_HINT_NONE, 0);
  const std::vector<T> ends = {(T)-3.5, (T)5.5};
  for (int64_t n : {4096, 4097, 20000}) {
    std::vector<T> explicit_sites(n);
    const T step = (ends[1] - ends[0]) / (T)(n - 1);
    for (int64_t i = 0; i < n; ++i)
      explicit_sites[i] = kAvx2 ? std::fma((T)i, step, ends[0]) : (T)i * step + ends[0];
    EXPECT_EQ(search(t.task, ends, nullptr, DF_SITE_HINT_UNIFORM, nullptr, nullptr, nullptr, n),
              reference_cells(x, explicit_sites));
    const int64_t live = cvn_core_test_live_allocations();
    FailAllocation fail(1);
    CellBuffer buf(n, false);
    const DFStatus st = Api<T>::Search(t.task, 0, n, ends.data(), DF_SITE_HINT_UNIFORM, nullptr,
                                       buf.data(), nullptr, nullptr, cvn_core_thread_services());
    EXPECT_EQ(st, n > 4096 ? DF_ERR_MEM_ALLOC : 0);
    if (st) {
      EXPECT_TRUE(CellBuffer(n, false).raw == buf.raw);
    }
    EXPECT_EQ(cvn_core_test_live_allocations(), live);
  }
}

// Sorted per-method exports carry the position between calls; a start
// position outside 0 ... nx is brought inside.
TYPED_TEST(DFSearchTest, SortedExportCarriesThePosition) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Irregular, 300);
  auto sites = probe_sites(x, 1000);
  std::sort(sites.begin(), sites.end());
  const auto want = reference_cells(x, sites);
  std::vector<int64_t> cells(sites.size());
  int64_t position = 0;
  for (size_t b = 0; b < sites.size(); b += 128) {
    const int64_t n = std::min<int64_t>(128, sites.size() - b);
    Api<T>::kAny[2](300, x.data(), n, sites.data() + b, &position, 0, nullptr, 0, nullptr,
                    cells.data() + b, 0, nullptr, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(cells, want);
  EXPECT_EQ(position, 300);
  const std::vector<T> low = {x[0], x[5]};
  for (int32_t start : {-5, 250, 307}) {
    int32_t p = start;
    int32_t c[2];
    Api<T>::k32[2](300, x.data(), 2, low.data(), &p, 0, nullptr, 0, nullptr, c, 0, nullptr, nullptr,
                   nullptr, nullptr);
    const int32_t from = std::clamp(start, 0, 300);
    EXPECT_EQ(c[0], std::max(1, from));
    EXPECT_EQ(p, std::max(6, from));
  }
  int64_t untouched = 77;
  Api<T>::k64[2](300, x.data(), 0, low.data(), &untouched, 0, nullptr, 0, nullptr, nullptr, 0,
                 nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(untouched, 77);
}

// The per-method likely-cell exports keep a likely cell outside 0 ... nx
// inside it.
TYPED_TEST(DFSearchTest, LikelyCellOutsideThePartition) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::QuasiUniform, 100);
  const auto sites = probe_sites(x, 300);
  const auto want = reference_cells(x, sites);
  for (T likely : {(T)-1e9, (T)-1, (T)100, (T)1e20, nan_value<T>(), (T)INFINITY}) {
    CellBuffer c(sites.size(), true);
    Api<T>::k64[3](100, x.data(), sites.size(), sites.data(), nullptr, likely, nullptr, 0, nullptr,
                   (int64_t *)c.data(), 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(c.cells(), want) << likely;
  }
}

// Partitions that are not ascending: every method and form keeps its cells in
// 0 ... nx and reads only the partition (the sanitizer build checks that).
TYPED_TEST(DFSearchTest, PartitionsThatAreNotAscending) {
  using T = TypeParam;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int64_t nx : {2, 7, 50, 3000}) {
    std::vector<T> x(nx);
    for (T &v : x) v = (T)u(rng);
    if (nx > 10) x[3] = nan_value<T>();
    std::vector<T> sites = probe_sites(std::vector<T>{-2, 2}, 400);
    sites.push_back(nan_value<T>());
    const int64_t n = sites.size();
    Task<T> general(x, DF_PARTITION_HINT_NONE, 1), quasi(x, DF_PARTITION_HINT_QUASI_UNIFORM, 1);
    const T hint[5] = {0, 1, 0, 0, (T)(nx / 2)};
    std::vector<std::vector<int64_t>> results = {
        search(general.task, sites), search(general.task, sites, nullptr, DF_SITE_HINT_SORTED),
        search(general.task, sites, nullptr, 0, hint), search(quasi.task, sites),
        search(general.task, sites, nullptr, 0, nullptr, &leave_all<T>)};
    for (int method = 0; method < 5; ++method) {
      for (T param : {(T)1, (T)-3, nan_value<T>(), (T)0}) {
        CellBuffer c(n, true);
        int64_t pos = 0;
        Api<T>::k64[method](nx, x.data(), n, sites.data(), &pos, param, nullptr, 0, nullptr,
                            (int64_t *)c.data(), 0, nullptr, nullptr, nullptr, nullptr);
        results.push_back(c.cells());
      }
    }
    for (const auto &cells : results)
      for (int64_t c : cells) {
        ASSERT_GE(c, 0) << nx;
        ASSERT_LE(c, nx) << nx;
      }
  }
}

// Thread split: a host table that reports a chosen thread count and records
// the parallelFor calls, running the items on the calling thread.
struct RecordingThreads {
  static inline int64_t threads = 1;
  static inline int64_t calls = 0, count = 0;
  static int64_t max_threads() { return threads; }
  static int64_t parallel_for(int64_t n, int64_t, void *context, CvnThreadWorker worker) {
    ++calls;
    count = n;
    for (int64_t i = 0; i < n; ++i) worker(i, i, n, context);
    return 0;
  }
  static const CvnThreadServices *table() {
    static const CvnThreadServices t = {&parallel_for, nullptr, nullptr, nullptr, &max_threads};
    return &t;
  }
};

TYPED_TEST(DFSearchTest, ThreadRules) {
  using T = TypeParam;
  const bool single = sizeof(T) == 4;
  struct Case {
    int method;  // 0 uniform, 1 quasi-uniform, 2 sorted, 3 likely cell, 4 default
    int64_t nsite, nx, g;
    bool avx2_parallel, cmpt_parallel;
  } cases[] = {
      {0, single ? 8192 : 5000, 100, 4, false, true},  {0, single ? 8193 : 5001, 100, 4, true, true},
      {0, 100000, 100, 1, false, false},
      {1, 150, 1000, 4, false, true},  {1, 151, 40, 4, true, true},   {1, 151, 39, 4, false, true},
      {1, 300, 600, 2, true, true},    {1, 300, 599, 2, false, true}, {1, 301, 5, 2, true, true},
      {2, 3000, 100, 2, false, true},  {2, 3001, 100, 2, true, true},
      {3, 40, 5000, 4, true, true},    {3, 2000, 100, 1, false, false}, {3, 1201, 100, 2, true, true},
      // cvn_xel_cmpt splits the default search in blocks of 2048 sites.
      {4, single ? 800 : 1600, 1000, 4, true, false}, {4, single ? 800 : 1600, 1000, 8, false, false},
      {4, 1001, single ? 32 : 16, 4, false, false},   {4, 5000, 100, 4, true, false},
      {4, 5000, 101, 4, true, true},  {4, 300, 1000, 2, false, false}, {4, 301, 1000, 2, true, false},
  };
  for (const Case &c : cases) {
    const auto x = make_partition<T>(Shape::QuasiUniform, c.nx);
    auto sites = probe_sites(x, c.nsite);
    sites.resize(c.nsite);
    if (c.method == 2) std::sort(sites.begin(), sites.end());
    const int64_t hint = c.method == 0 ? DF_PARTITION_HINT_UNIFORM
                         : c.method == 1 ? DF_PARTITION_HINT_QUASI_UNIFORM : DF_PARTITION_HINT_NONE;
    std::vector<T> ends = {x.front(), x.back()};
    Task<T> t(c.method == 0 ? ends : x, hint, 0, c.nx);
    const T likely[5] = {0, 1, 0, 0, (T)(c.nx / 2)};
    RecordingThreads::threads = c.g;
    RecordingThreads::calls = 0;
    const auto cells = search(t.task, sites, nullptr, c.method == 2 ? DF_SITE_HINT_SORTED : 0,
                              c.method == 3 ? likely : nullptr, nullptr, nullptr, -1,
                              RecordingThreads::table());
    EXPECT_EQ(RecordingThreads::calls > 0, kAvx2 ? c.avx2_parallel : c.cmpt_parallel)
        << "method " << c.method << " nsite " << c.nsite << " nx " << c.nx << " g " << c.g;
    if (c.method != 0) {
      EXPECT_EQ(cells, reference_cells(x, sites));
    }
  }
  // With more threads than blocks the default search's tasks get nothing and
  // the calling thread searches everything.
  if (kAvx2 && single) {
    const auto x = make_partition<T>(Shape::Irregular, 1000);
    auto sites = probe_sites(x, 1001);
    sites.resize(1001);
    Task<T> t(x, 0, 0);
    for (int64_t g : {1, 2, 3, 64}) {
      RecordingThreads::threads = g;
      EXPECT_EQ(search(t.task, sites, nullptr, 0, nullptr, nullptr, nullptr, -1, RecordingThreads::table()),
                reference_cells(x, sites));
    }
    EXPECT_EQ(RecordingThreads::count, 31);
  }
}

// Sorted sites in any order.  A run of the sorted search (a thread's share
// of the sites, the calling thread's rest, a call of the per-method export
// from the position its caller carries) gives every site the larger of its
// cell and the position, which then moves there; a site equal to the last
// point gets nx - 1 and leaves the position alone.  cvn_xel_cmpt sends the
// position to 0 left of the partition and to nx right of it (and for a
// NaN), and gives a site left of x[p] the position p without moving it.
// The runs of the later threads begin far into the partition; their
// opening must land on the cells a scan from the position gives.
template <typename T>
void sorted_run(const std::vector<T> &x, const std::vector<T> &s, int64_t begin, int64_t end, int64_t p,
                std::vector<int64_t> &cells) {
  const int64_t nx = (int64_t)x.size();
  for (int64_t i = begin; i < end; ++i) {
    if (s[i] == x[nx - 1]) {
      cells[i] = nx - 1;
      continue;
    }
    const int64_t own = reference_cell(x, s[i]);  // nx for a NaN
    if (kAvx2)
      p = std::max(p, own);
    else if (own == 0 || own == nx || p >= nx)
      p = own == 0 ? 0 : nx;
    else if (s[i] >= x[p])
      p = own;
    cells[i] = p;
  }
}

TYPED_TEST(DFSearchTest, SortedSitesInAnyOrder) {
  using T = TypeParam;
  // Points crowded at the start, repeated, and crowded at the end.
  auto crowded_end = make_partition<T>(Shape::Irregular, 5000);
  for (T &v : crowded_end) v = (T)2 - v;  // -3 ... 5 mirrored onto itself
  std::reverse(crowded_end.begin(), crowded_end.end());
  const std::vector<std::vector<T>> partitions = {make_partition<T>(Shape::Irregular, 5000),
                                                  make_partition<T>(Shape::Repeated, 5000), crowded_end};
  for (size_t shape = 0; shape < partitions.size(); ++shape) {
    const auto &x = partitions[shape];
    const int64_t nx = (int64_t)x.size();
    Task<T> t(x, DF_PARTITION_HINT_NONE, 1);
    auto ascending = probe_sites(x, 6000);
    ascending.push_back(nan_value<T>());
    std::sort(ascending.begin(), ascending.end(), [](T a, T b) { return a < b || (a == a && b != b); });
    auto repeated = ascending;  // runs of equal sites
    for (size_t i = 0; i < repeated.size(); ++i) repeated[i] = ascending[i / 3 * 3];
    auto sawtooth = ascending;  // ascending runs of 1000 that start again below
    for (size_t i = 0; i < sawtooth.size(); ++i) sawtooth[i] = ascending[(i % 1000) * 6 + i / 1000];
    const std::vector<std::pair<const char *, std::vector<T>>> orders = {
        {"ascending", ascending},
        {"descending", std::vector<T>(ascending.rbegin(), ascending.rend())},
        {"unsorted", probe_sites(x, 6000)},
        {"repeated", repeated},
        {"sawtooth", sawtooth}};
    for (const auto &[name, s] : orders) {
      const int64_t n = (int64_t)s.size();
      SCOPED_TRACE(::testing::Message() << name << " partition " << shape);
      if (name == std::string("ascending") || name == std::string("repeated")) {
        std::vector<int64_t> rule = reference_cells(x, s);
        EXPECT_EQ(rule.back(), nx);  // the NaN last
        std::vector<int64_t> model(n);
        sorted_run(x, s, 0, n, 0, model);
        EXPECT_EQ(model, rule);
      }
      // The driver: one run, or g runs of n / g sites and the rest.
      for (int64_t g : {1, 2, 3, 8}) {
        std::vector<int64_t> want(n);
        const int64_t q = g > 1 && (!kAvx2 || n > 3000) ? n / g : 0;
        for (int64_t k = 0; k < (q ? g : 0); ++k) sorted_run(x, s, k * q, (k + 1) * q, 0, want);
        sorted_run(x, s, q * (q ? g : 0), n, 0, want);
        RecordingThreads::threads = g;
        EXPECT_EQ(search(t.task, s, nullptr, DF_SITE_HINT_SORTED, nullptr, nullptr, nullptr, -1,
                         RecordingThreads::table()),
                  want)
            << "threads " << g;
      }
      // The per-method export in chunks, the position carried from a start.
      for (int64_t start : {(int64_t)0, nx / 3, nx}) {
        std::vector<int64_t> want(n), got(n);
        sorted_run(x, s, 0, n, start, want);
        int64_t position = start;
        for (int64_t b = 0; b < n; b += 64)
          Api<T>::kAny[2](nx, x.data(), std::min<int64_t>(64, n - b), s.data() + b, &position, 0, nullptr, 0,
                          nullptr, got.data() + b, 0, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(got, want) << "start " << start;
      }
    }
  }
}

// The user-defined protocol: chunks of 128 through the driver, one call
// inline, statuses, completion and the check of final cells.
struct CallbackLog {
  std::vector<int64_t> counts;
  std::vector<int> returns;  // by call, the last one repeated
  int64_t final_cell = -1;   // not -1: mark every site final with this cell (in range or not)
  bool all_set = false;
  std::vector<void *> contexts;
};

template <typename T>
int logging_callback(int64_t *n, const T *site, int64_t *cell, int32_t *flag, void *params, void *context) {
  auto &log = *static_cast<CallbackLog *>(params);
  log.counts.push_back(*n);
  log.contexts.push_back(context);
  for (int64_t i = 0; i < *n; ++i) {
    flag[i] = log.final_cell != -1;
    cell[i] = log.final_cell != -1 ? log.final_cell : 0;
  }
  (void)site;
  const size_t k = log.counts.size() - 1;
  const int r = log.returns.empty() ? 0 : log.returns[std::min(k, log.returns.size() - 1)];
  return log.all_set ? DF_SEARCH_CB_ALL_SET : r;
}

TYPED_TEST(DFSearchTest, UserDefinedProtocol) {
  using T = TypeParam;
  std::vector<T> x(20);
  for (int i = 0; i < 20; ++i) x[i] = (T)i;
  const auto cb = &logging_callback<T>;
  for (uint32_t width : {0u, 1u}) {
    Task<T> t(x, 0, width);
    const auto sites = probe_sites(x, 400);
    const struct {
      int64_t n;
      std::vector<int64_t> counts;
    } splits[] = {{300, {128, 128, 44}}, {256, {128, 128, 0}}, {20, {20}}, {0, {0}}};
    for (const auto &s : splits) {
      CallbackLog log;
      const auto cells = search(t.task, sites, nullptr, 0, nullptr, cb, &log, s.n);
      EXPECT_EQ(log.counts, s.counts);
      const std::vector<T> part(sites.begin(), sites.begin() + s.n);
      auto want = reference_cells(x, part);
      for (size_t i = 0; i < part.size(); ++i)
        if (part[i] == x[0]) want[i] = 0;  // the callback's 0 satisfies x[-1] <= s <= x[0]
      EXPECT_EQ(cells, want);
      for (void *c : log.contexts) EXPECT_EQ(c, nullptr);
    }
    // Statuses: the last call's value, or the first negative one.
    const struct {
      std::vector<int> returns;
      DFStatus expected;
    } statuses[] = {{{0, 0, 7}, 7}, {{7, 0}, 0}, {{0, -3}, -3}};
    for (const auto &st : statuses) {
      CallbackLog log;
      log.returns = st.returns;
      DFStatus status;
      CellBuffer buf(300, width != 0);
      status = Api<T>::Search(t.task, 0, 300, sites.data(), 0, nullptr, buf.data(), cb, &log,
                              cvn_core_thread_services());
      EXPECT_EQ(status, st.expected);
      if (st.expected == -3) {  // the first chunk stays written, the rest untouched
        const auto cells = buf.cells();
        EXPECT_NE(cells[127], CellBuffer(300, width != 0).cells()[127]);
        EXPECT_EQ(cells[128], CellBuffer(300, width != 0).cells()[128]);
      }
    }
    // Final cells must lie in 0 ... nx, checked before any narrowing.
    for (int64_t bad : {(int64_t)-5, (int64_t)21, ((int64_t)1 << 32) + 1}) {
      for (bool all_set : {false, true}) {
        for (int64_t n : {10, 300}) {
          CallbackLog log;
          log.final_cell = bad;
          log.all_set = all_set;
          DFStatus status;
          search(t.task, sites, &status, 0, nullptr, cb, &log, n);
          EXPECT_EQ(status, DF_ERR_SEARCH_CELL) << bad;
        }
      }
    }
    CallbackLog good;
    good.final_cell = 20;
    good.all_set = true;
    for (int64_t c : search(t.task, sites, nullptr, 0, nullptr, cb, &good, 200)) EXPECT_EQ(c, 20);
  }
}

TYPED_TEST(DFSearchTest, UniformUserDefinedCompletion) {
  using T = TypeParam;
  const std::vector<T> ends = {0, 10};
  Task<T> t(ends, DF_PARTITION_HINT_UNIFORM, 1, 11);
  const std::vector<T> sites = {10, (T)3.5, 3, 12, -1, nan_value<T>()};
  CallbackLog log;
  const T bad_hint[5] = {0, 9, 0, 0, 0};  // not examined with a callback
  EXPECT_EQ(search(t.task, sites, nullptr, DF_SITE_HINT_SORTED, bad_hint, &logging_callback<T>, &log),
            (std::vector<int64_t>{10, 4, 4, 11, 0, 0}));
  EXPECT_EQ(log.counts, (std::vector<int64_t>{6}));
  // Through the per-method exports, scale given by the caller.
  std::vector<int32_t> flags(6);
  std::vector<int64_t> c64(6);
  CallbackLog log2;
  EXPECT_EQ(Api<T>::k64[6](11, ends.data(), 6, sites.data(), nullptr, 1, nullptr, 0, nullptr, c64.data(), 0,
                           &logging_callback<T>, &log2, nullptr, flags.data()),
            0);
  EXPECT_EQ(c64, (std::vector<int64_t>{10, 4, 4, 11, 0, 0}));
}

// The 32-bit per-method forms take any number of sites, 1024 per callback
// call; the 64-bit forms make one call into the caller's cells.
TYPED_TEST(DFSearchTest, UserDefinedExportsTakeAnyCount) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Irregular, 700);
  const auto sites = probe_sites(x, 2500);
  const int64_t n = sites.size();
  auto want = reference_cells(x, sites);
  for (size_t i = 0; i < sites.size(); ++i)
    if (sites[i] == x[0]) want[i] = 0;
  std::vector<int32_t> flags(n);
  int context = 1;
  {
    CallbackLog log;
    CellBuffer c(n, false);
    EXPECT_EQ(Api<T>::k32[5](700, x.data(), n, sites.data(), nullptr, 0, nullptr, 0, nullptr,
                             (int32_t *)c.data(), 0, &logging_callback<T>, &log, &context, flags.data()),
              0);
    EXPECT_EQ(c.cells(), want);
    EXPECT_TRUE(c.untouched_past_end());
    std::vector<int64_t> counts;
    for (int64_t left = n; left > 0; left -= 1024) counts.push_back(std::min<int64_t>(left, 1024));
    EXPECT_EQ(log.counts, counts);
    EXPECT_EQ(log.contexts[0], &context);
  }
  for (int32_t format : {0, 2}) {
    CallbackLog log;
    CellBuffer c(n, format == 0);
    EXPECT_EQ(Api<T>::kAny[5](700, x.data(), n, sites.data(), nullptr, 0, nullptr, 0, nullptr, c.data(),
                              format, &logging_callback<T>, &log, nullptr, flags.data()),
              0);
    EXPECT_EQ(c.cells(), want);
    if (format == 0) {
      EXPECT_EQ(log.counts, (std::vector<int64_t>{n}));
    }
  }
  CallbackLog log;
  log.returns = {-9};
  CellBuffer c(0, true);
  EXPECT_EQ(Api<T>::k64Pack[5](700, x.data(), 0, sites.data(), nullptr, 0, nullptr, 0, nullptr,
                               (int64_t *)c.data(), 0, &logging_callback<T>, &log, nullptr, flags.data()),
            -9);
  EXPECT_EQ(log.counts, (std::vector<int64_t>{0}));
}

}  // namespace
// A refused search (a final cell outside 0 ... nx): the search export
// gives its cells a chunk of 128 at a time from its own scratch, so the
// refused chunk leaves the caller's cells as they were and the chunks before
// it written; a per-method export with 64-bit cells hands the callback the
// caller's own array, which keeps what the callback wrote.
template <typename T>
int outside_from_200(int64_t *n, const T *site, int64_t *cell, int32_t *flag, void *, void *) {
  for (int64_t i = 0; i < *n; ++i) cell[i] = site[i] >= 200 ? 1000 : 4, flag[i] = 1;
  return 0;
}
TYPED_TEST(DFSearchTest, RefusedSearchesLeaveTheirCells) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Irregular, 20);
  std::vector<T> sites(300);
  for (int64_t i = 0; i < 300; ++i) sites[i] = (T)i;
  const CellBuffer untouched(300, true);
  CellBuffer c(300, true);
  Task<T> t(x, DF_PARTITION_HINT_NONE, 1, 20);
  EXPECT_EQ(Api<T>::Search(t.task, 0, 300, sites.data(), 0, nullptr, c.data(), &outside_from_200<T>, nullptr,
                           cvn_core_thread_services()),
            DF_ERR_SEARCH_CELL);
  const auto cells = c.cells(), before = untouched.cells();
  for (int64_t i = 0; i < 128; ++i) EXPECT_EQ(cells[i], 4) << i;
  for (int64_t i = 128; i < 300; ++i) EXPECT_EQ(cells[i], before[i]) << i;
  std::vector<int32_t> flags(300);
  CellBuffer own(300, true);
  EXPECT_EQ(Api<T>::kAny[5](20, x.data(), 300, sites.data(), nullptr, 0, nullptr, 0, nullptr, own.data(), 0,
                            &outside_from_200<T>, nullptr, nullptr, flags.data()),
            DF_ERR_SEARCH_CELL);
  const auto written = own.cells();
  for (int64_t i = 0; i < 300; ++i) EXPECT_EQ(written[i], i < 200 ? 4 : 1000) << i;
}

}  // namespace cvn::test::df
