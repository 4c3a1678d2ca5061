// Feeds random interpolation calls to cvn_df_kernel_dDFInterpolate1D for a
// bounded time: random tasks of every interpolant kind, derivative-order
// arrays with any entries, sites with NaN and infinities, given cells out of
// range, every call type, site, data and result hint, and caller callbacks
// (extrapolation, interpolant, search) that return random statuses and
// cells, integer-width words of any value, orders raised past the storage
// they were set with, and the same calls again without their sites or
// results.  Nothing may crash, read or write outside the coefficient
// storage, write past the results or cells, hand a callback a piece index
// outside its kind's pieces, return a status the export does not have,
// succeed on storage the order outgrew, answer a call without sites or
// results other than with its null-array status (or the status of a check
// made before), leak a host block, or give other bits on eight threads than
// on one.
//
//   fuzz_interpolate_<build> [seconds [seed]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "fitting_task.h"

namespace {

struct Failure {
  uint64_t seed;
  long iteration;
  std::string call;  // the call in hand, in words
};
Failure where{0, -1, {}};

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_interpolate_%s: %s (seed %llu, iteration %ld)\n%s\n", CVN_FUZZ_BUILD, what,
               (unsigned long long)where.seed, where.iteration, where.call.c_str());
  std::exit(1);
}


// What a callback knows and does: the shape of its output, the piece
// indices it may be handed, and the status it returns.
struct CallbackPlan {
  int64_t ny, nder, maxIndex;
  int status;
};

int interp_callback(int64_t *n, const int64_t *cell, const double *site, double *r, void *params, void *reserved) {
  const auto &p = *static_cast<const CallbackPlan *>(params);
  if (*n < 1 || *n > 256 || reserved) fail("a callback got a bad count or sixth argument");
  for (int64_t i = 0; i < *n; ++i)
    if (cell[i] < 0 || cell[i] > p.maxIndex) fail("a callback got a piece index outside the pieces");
  for (int64_t v = 0; v < p.ny * *n * p.nder; ++v) r[v] = site[(v / p.nder) % *n] + (double)v;
  return p.status;
}

struct SearchPlan {
  int64_t nx;
  int mode;  // 0 nothing, 1 random cells and flags, 2 random cells all final
  int status;
  uint64_t seed;
};

int search_callback(int64_t *n, const double *, int64_t *cell, int32_t *flag, void *params, void *) {
  auto &p = *static_cast<SearchPlan *>(params);
  std::mt19937_64 rng(p.seed++);
  if (*n < 1 || *n > 1024) fail("the search callback got a bad count");
  for (int64_t i = 0; i < *n && p.mode; ++i) {
    cell[i] = (int64_t)(rng() % (uint64_t)(p.nx + 5)) - 2;
    flag[i] = p.mode == 2 ? 1 : (int32_t)(rng() & 1);
  }
  return p.mode == 2 ? DF_SEARCH_CB_ALL_SET : p.status;
}

struct Case : RandomTask {
  // Call
  int64_t callType, nsite, siteHint, ndorder, rHint, nder;
  std::vector<double> site, datahint;
  std::vector<int64_t> dorder;
  std::vector<int64_t> cells;  // given cells (wide), narrowed as the width says
  bool datahintGiven, le, re, in, search;
  CallbackPlan plan[3];
  SearchPlan searchPlan;
  int64_t orderEdit;  // the order set after the storage, or -1
  int nullArray;      // 0 none, 1 the sites, 2 the results left out of a second call
};

Case random_case(std::mt19937_64 &rng) {
  Case c{};
  // Kinds: linear, quadratic, cubic, knots between points, general orders,
  // steps, look-up, callbacks only, and refused ones.
  static const int64_t kinds[][2] = {{2, 0}, {3, 0}, {4, 0}, {4, 9}, {3, 1}, {5, 0}, {7, 2}, {11, 0},
                                     {0, 8}, {0, 7}, {0, 6}, {0, 0}, {1, 0}, {4, 1}};
  static_cast<RandomTask &>(c) = random_task(rng, kinds, random_width(rng), false);
  const std::vector<double> &points = c.points;
  const int64_t functions = c.ny > 0 ? c.ny : 1;

  const int64_t callTypes[] = {0, 1, 2, 3, 4, 4, 5, 6};
  c.callType = callTypes[rng() % 8];
  const int64_t counts[] = {0, 1, 1, 2, 5, 31, 32, 63, 65, 300, 513, 700, 1300, 5000};
  c.nsite = counts[rng() % 14];
  const int64_t siteHints[] = {0, 0, 4, 64, 65};
  c.siteHint = siteHints[rng() % 5];
  c.site.resize((size_t)std::max<int64_t>(c.nsite, 2));
  for (auto &s : c.site) s = pick(rng, points, 1000);
  if (c.siteHint == DF_SITE_HINT_SORTED && rng() % 4) std::sort(c.site.begin(), c.site.end());
  c.ndorder = (int64_t)(rng() % 12) - 2;
  c.dorder.resize(12);
  for (auto &d : c.dorder) d = rng() % 3 ? (int64_t)(rng() % 2) : (int64_t)(rng() % 7) - 3;
  c.nder = 0;
  for (int64_t d = 0; d < c.ndorder; ++d) c.nder += c.width ? c.dorder[d] != 0 : (int32_t)c.dorder[d] != 0;
  if (c.nder == 0) c.nder = 1;
  c.datahintGiven = rng() % 3 == 0;
  c.datahint = {0, (double)(rng() % 3) * 0.5, 0, 0, (double)(rng() % (uint64_t)(c.nx + 2)) - 0.5};
  const int64_t rHints[] = {0, 16, 16, 32, 128, 256, 512, 64};
  c.rHint = rHints[rng() % 8];
  c.cells.resize((size_t)c.nsite);
  for (auto &g : c.cells) {
    const uint64_t r = rng() % 10;
    g = r == 0 ? (int64_t)(rng() % 2 ? INT32_MAX : INT32_MIN) : r == 1 ? -(int64_t)(rng() % 5) : (int64_t)(rng() % (uint64_t)(c.nx + 3));
  }
  c.le = rng() % 3 == 0, c.re = rng() % 3 == 0, c.in = rng() % 3 == 0;
  c.search = rng() % 5 == 0;
  const int64_t orders[] = {2, 3, 4, 5, 7, 12};
  c.orderEdit = rng() % 8 == 0 ? orders[rng() % 6] : -1;
  const int64_t order = c.orderEdit >= 0 ? c.orderEdit : c.order;
  const bool lastAtEnd = (order == DF_ORDER_QUADRATIC && c.type == DF_TYPE_QUADRATIC_MID_KNOTS) ||
                         (order == DF_ORDER_NO_POLYNOMIAL && c.type >= DF_TYPE_LOOKUP);
  for (auto &p : c.plan) {
    p = {functions, c.nder, lastAtEnd ? c.nx - 1 : c.nx - 2, 0};
    if (rng() % 6 == 0) p.status = (rng() & 1) ? -(int)(rng() % 50) - 1 : (int)(rng() % 5);
  }
  c.searchPlan = {c.nx, (int)(rng() % 3), rng() % 6 == 0 ? -3 : (int)(rng() % 2) * 5, rng()};
  c.nullArray = rng() % 6 == 0 ? (int)(rng() % 2) + 1 : 0;
  return c;
}

// Statuses of the checks interpolation makes before it looks at the sites
// and the results.
bool checked_before_arrays(DFStatus st) {
  return st == DF_ERR_SPLINE_TYPE || st == DF_ERR_IC_TYPE || st == DF_ERR_DATAHINT || st == DF_ERR_NULL_COEFFS ||
         st == DF_ERR_NULL_FUNCTIONS || st == DF_ERR_SPLINE_ORDER;
}

struct Outcome {
  DFStatus status;
  std::vector<double> r;
  std::vector<unsigned char> cells;
};

std::string describe(const Case &c) {
  char b[512];
  std::snprintf(b, sizeof b,
                "  task: nx %lld ny %lld xHint %lld yHint %lld order %lld type %lld icType %lld width %u\n"
                "  call: type %lld nsite %lld siteHint %lld ndorder %lld nder %lld rHint %lld datahint %d "
                "callbacks %d%d%d (statuses %d %d %d) search %d (mode %d status %d) order edit %lld null array %d",
                (long long)c.nx, (long long)c.ny, (long long)c.xHint, (long long)c.yHint, (long long)c.order,
                (long long)c.type, (long long)c.icType, c.width, (long long)c.callType, (long long)c.nsite,
                (long long)c.siteHint, (long long)c.ndorder, (long long)c.nder, (long long)c.rHint, (int)c.datahintGiven,
                c.le, c.re, c.in, c.plan[0].status, c.plan[1].status, c.plan[2].status, c.search, c.searchPlan.mode,
                c.searchPlan.status, (long long)c.orderEdit, c.nullArray);
  return b;
}

Outcome run(Case &c, const CvnThreadServices *thr) {
  FuzzTask<double> made(c);
  if (!made.task) fail("a valid task or spline was refused");
  DFTask1D *task = made.task;
  if (c.orderEdit >= 0 && cvn_df_kernel_iEditVal(task, DF_PARAM_SPLINE_ORDER, c.orderEdit) != 0)
    fail("the value editor refused an order");
  const int64_t order = c.orderEdit >= 0 ? c.orderEdit : c.order;
  const int64_t functions = c.ny > 0 ? c.ny : 1;
  const int64_t values = std::max<int64_t>(c.nsite, 0) * functions * c.nder;
  Outcome o;
  o.r.assign((size_t)values + 8, -1.5);
  const size_t cellBytes = c.width ? 8 : 4;
  o.cells.assign((size_t)std::max<int64_t>(c.nsite, 0) * cellBytes + 32, 0xA5);
  for (int64_t i = 0; i < c.nsite; ++i) {
    if (c.width) std::memcpy(&o.cells[8 * i], &c.cells[i], 8);
    else {
      const int32_t v = (int32_t)c.cells[i];
      std::memcpy(&o.cells[4 * i], &v, 4);
    }
  }
  std::vector<int32_t> dorder32(c.dorder.begin(), c.dorder.end());
  const void *dorder = c.width ? (const void *)c.dorder.data() : (const void *)dorder32.data();
  const auto call = [&](const double *site, double *r) {
    SearchPlan searchPlan = c.searchPlan;
    return cvn_df_kernel_dDFInterpolate1D(
        task, c.callType, 0, c.nsite, site, c.siteHint, c.ndorder, dorder,
        c.datahintGiven ? c.datahint.data() : nullptr, r, c.rHint, o.cells.data(),
        c.le ? interp_callback : nullptr, &c.plan[0], c.re ? interp_callback : nullptr, &c.plan[1],
        c.in ? interp_callback : nullptr, &c.plan[2], c.search ? search_callback : nullptr, &searchPlan, thr);
  };
  o.status = call(c.site.data(), o.r.data());
  if (!made.coeffs.intact()) fail("interpolation read or wrote outside the coefficient storage");
  // Storage the order outgrew after it was set is refused.
  const int64_t pieces = order == DF_ORDER_QUADRATIC && c.type == DF_TYPE_QUADRATIC_MID_KNOTS ? c.nx : c.nx - 1;
  const bool readsCoefficients = order >= DF_ORDER_LINEAR && !(c.le && c.re && c.in) && c.ny > 0;
  if (o.status == 0 && readsCoefficients && order * pieces > coefficients_per_function(c.nx, c.order, c.type))
    fail("interpolation of coefficient storage the order outgrew succeeded");
  if (c.nullArray) {
    // The same call without its sites or its results, into a copy of the
    // cells as they are now.
    const std::vector<unsigned char> cellsBefore = o.cells;
    std::vector<double> r(o.r.size(), -2.5);
    const DFStatus st = c.nullArray == 1 ? call(nullptr, r.data()) : call(c.site.data(), nullptr);
    const DFStatus want = c.nsite <= 0 || checked_before_arrays(o.status) ? o.status
                          : c.nullArray == 1                              ? DF_ERR_NULL_SITES
                                                                          : DF_ERR_NULL_OUTPUT;
    if (st != want) fail(c.nullArray == 1 ? "a call without sites gave another status" : "a call without results gave another status");
    if (c.nsite > 0 && (o.cells != cellsBefore || std::any_of(r.begin(), r.end(), [](double v) { return v != -2.5; })))
      fail("a call without sites or results wrote something");
  }

  for (size_t i = (size_t)values; i < o.r.size(); ++i)
    if (o.r[i] != -1.5) fail("a result was written past nsite ny nder values");
  for (size_t i = (size_t)std::max<int64_t>(c.nsite, 0) * cellBytes; i < o.cells.size(); ++i)
    if (o.cells[i] != 0xA5) fail("a cell was written past nsite cells");
  if (o.status == 0 && (c.callType & DF_CALC_CELLS))
    for (int64_t i = 0; i < c.nsite; ++i) {
      int64_t cell;
      if (c.width) std::memcpy(&cell, &o.cells[8 * i], 8);
      else {
        int32_t v;
        std::memcpy(&v, &o.cells[4 * i], 4);
        cell = v;
      }
      if (cell < 0 || cell > c.nx) fail("a returned cell lies outside 0 ... nx");
    }
  return o;
}

bool known_status(const Case &c, DFStatus st) {
  static const std::set<DFStatus> own = {0,
                                         DF_ERR_MEM_ALLOC,
                                         DF_ERR_SPLINE_TYPE,
                                         DF_ERR_DATAHINT,
                                         DF_ERR_RESULT_HINT,
                                         DF_ERR_LOOKUP_SITE,
                                         DF_ERR_LOOKUP_ORDERS,
                                         DF_ERR_LOOKUP_NO_VALUE,
                                         DF_ERR_SEARCH_CELL,
                                         DF_ERR_NULL_COEFFS,
                                         DF_ERR_NULL_FUNCTIONS,
                                         DF_ERR_SPLINE_ORDER};
  if (own.count(st)) return true;
  for (const auto &p : c.plan)
    if (st == p.status) return true;
  return c.search && st == c.searchPlan.status;
}

}  // namespace

int main(int argc, char **argv) {
  if (std::strcmp(CVN_FUZZ_BUILD, "avx2") == 0 && !cvn_core_cpu_has_avx2_fma()) {
    std::printf("skipped: this processor cannot run the AVX2 build\n");
    return 77;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  where.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 0x1f2e3d4c;
  std::mt19937_64 rng(where.seed);
  const int64_t live = cvn_core_test_live_allocations();
  long compared = 0, succeeded = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (where.iteration = 0; std::chrono::steady_clock::now() < end; ++where.iteration) {
    Case c = random_case(rng);
    where.call = describe(c);
    const int threads = (int)(rng() % 8) + 1;
    cvn_core_set_max_threads(threads);
    const Outcome o = run(c, rng() % 10 == 0 ? &kNoThreads : cvn_core_thread_services());
    if (!known_status(c, o.status)) fail("a status the export does not have");
    succeeded += o.status == 0;
    // Calls whose callbacks do not fail and whose sites need no order:
    // one thread and eight give the same bits.
    bool deterministic = c.siteHint != DF_SITE_HINT_SORTED && !c.search;
    for (const auto &p : c.plan) deterministic = deterministic && p.status == 0;
    if (deterministic && c.nsite > 512 && where.iteration % 4 == 0) {
      cvn_core_set_max_threads(1);
      const Outcome one = run(c, cvn_core_thread_services());
      cvn_core_set_max_threads(8);
      const Outcome eight = run(c, cvn_core_thread_services());
      // A failing call leaves what its items wrote before they stopped,
      // and which failure is reported is whichever was stored last.
      if ((one.status == 0) != (eight.status == 0)) fail("eight threads and one disagree on failing");
      if (one.status == 0 && (std::memcmp(one.r.data(), eight.r.data(), one.r.size() * sizeof(double)) != 0 ||
                              one.cells != eight.cells))
        fail("eight threads and one give different results");
      ++compared;
    }
    cvn_core_set_max_threads(0);
    if (cvn_core_test_live_allocations() != live) fail("host blocks leaked");
  }
  std::printf("%ld calls, %ld succeeded, %ld compared on 1 and 8 threads (seed %llu)\n", where.iteration, succeeded,
              compared, (unsigned long long)where.seed);
  return 0;
}
