// Feeds random integration calls to cvn_df_kernel_dDFIntegrate1D and
// cvn_df_kernel_sDFIntegrate1D for a bounded time: random tasks of every
// kind (and refused ones), limits with NaN, infinities, points and values
// far outside, evenly spaced and sorted-hinted limits that are not sorted,
// data hints of every kind (likely cells in and out of range), every
// result hint, integer-width words of any value, orders raised past the
// storage they were set with, caller callbacks (left, right, inside,
// search) that return random statuses, cells and short writes, and the same
// calls again without their limits or results.  Nothing may crash, read or
// write outside the coefficient storage, write past the results, hand a
// callback a bad count, cell or interval, return a status the export does
// not have, succeed on storage the order outgrew, answer a call without
// limits or results other than with its null-array status (or the status of
// a check made before), leak a host block, or give other bits on eight
// threads than on one.
//
//   fuzz_integrate_<build> [seconds [seed]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "fitting_task.h"
#include "fuzz_run.h"

namespace {

struct Failure {
  uint64_t seed;
  long iteration;
  std::string call;
};
Failure where{0, -1, {}};

[[noreturn]] void fail(const char *what) {
  static std::mutex once;  // callbacks fail on several threads at once
  once.lock();
  std::fprintf(stderr, "fuzz_integrate_%s: %s (seed %llu, iteration %ld)\n%s\n", CVN_FUZZ_BUILD, what,
               (unsigned long long)where.seed, where.iteration, where.call.c_str());
  std::exit(1);
}

// What an integration callback knows and does.
struct CallbackPlan {
  int64_t ny, nx, writes;  // values it stores (fewer than ny: a short write)
  int status;
  bool ordered;  // the cells are the cell rule's: the intervals are ordered
};

template <typename T>
int integ_callback(const int64_t *n, const int64_t *lcell, const T *lbound, const int64_t *rcell, const T *rbound,
                   T *res, const void *params, const void *library) {
  const auto &p = *static_cast<const CallbackPlan *>(params);
  if (*n != 1 || library) fail("a callback got a bad count or last argument");
  if (*lcell < 0 || *lcell > p.nx || *rcell < 0 || *rcell > p.nx) fail("a callback got cells outside 0 ... nx");
  // A limit that is no number has no cell by the cell rule.
  const bool numbers = *lbound == *lbound && *rbound == *rbound;
  if (p.ordered && numbers && (*lcell > *rcell || *lbound > *rbound)) fail("a callback got an interval out of order");
  for (int64_t j = 0; j < p.writes; ++j) res[j] = (T)(*rbound - *lbound) + (T)j;
  return p.status;
}

struct SearchPlan {
  int64_t nx;
  int mode;  // 0 nothing, 1 random cells and flags, 2 random cells all final
  int status;
  uint64_t seed;
};

template <typename T>
int search_callback(int64_t *n, const T *, int64_t *cell, int32_t *flag, void *params, void *side) {
  auto &p = *static_cast<SearchPlan *>(params);
  if (*n < 1 || *n > 128) fail("the search callback got a bad count");
  const int32_t s = *static_cast<const int32_t *>(side);
  if (s != 0 && s != 1) fail("the search callback got a bad side");
  std::mt19937_64 rng(p.seed + 7 * (uint64_t)s);
  for (int64_t i = 0; i < *n; ++i) {
    if (cell[i] != 0 || flag[i] != 0) fail("the search callback got cells or flags not cleared");
    if (!p.mode) continue;
    cell[i] = (int64_t)(rng() % (uint64_t)(p.nx + 3)) - (p.mode == 2 ? 0 : 1);
    flag[i] = p.mode == 2 ? 1 : (int32_t)(rng() & 1);
  }
  return p.mode == 2 ? DF_SEARCH_CB_ALL_SET : p.status;
}

struct Case : RandomTask {
  bool single;
  int64_t nlim, lHint, rHint, resultHint;
  std::vector<double> lower, upper, ldata, rdata;
  bool ldataGiven, rdataGiven, le, re, in, search;
  CallbackPlan plan[3];
  SearchPlan searchPlan;
  int64_t orderEdit;  // the order set after the storage, or -1
  int nullArray;      // 0 none; 1, 2, 3 the lower limits, upper limits or results left out of a second call
};

// Statuses of the checks integration makes before it looks at the limits
// and the results.
bool checked_before_arrays(DFStatus st) {
  return st == DF_ERR_SPLINE_TYPE || st == DF_ERR_IC_TYPE || st == DF_ERR_DATAHINT || st == DF_ERR_INTEG_RESULT_HINT;
}

Case random_case(std::mt19937_64 &rng) {
  Case c{};
  c.single = rng() & 1;
  // Kinds: linear, quadratic, cubic, knots between points, general orders,
  // steps, the caller's interpolant, and refused ones (look-up among them).
  static const int64_t kinds[][2] = {{2, 0}, {3, 0}, {4, 0}, {4, 5}, {3, 1}, {5, 0}, {6, 0}, {12, 0},
                                     {0, 8}, {0, 7}, {0, 6}, {0, 0}, {1, 0}, {3, 2}};
  static_cast<RandomTask &>(c) = random_task(rng, kinds, random_width(rng), c.single);
  const std::vector<double> &points = c.points;
  const int64_t counts[] = {0, 1, 2, 5, 127, 128, 129, 255, 256, 300, 513, 700, 1050, 5000};
  c.nlim = counts[rng() % 14];
  const int64_t limHints[] = {0, 0, 4, 64, 68};
  c.lHint = limHints[rng() % 5], c.rHint = limHints[rng() % 5];
  c.lower.resize((size_t)std::max<int64_t>(c.nlim, 2)), c.upper.resize(c.lower.size());
  for (auto &s : c.lower) s = pick(rng, points, 200);
  for (auto &s : c.upper) s = pick(rng, points, 200);
  if (c.lHint == DF_SITE_HINT_SORTED && rng() % 4) std::sort(c.lower.begin(), c.lower.end());
  if (c.rHint == DF_SITE_HINT_SORTED && rng() % 4) std::sort(c.upper.begin(), c.upper.end());
  c.ldataGiven = rng() % 3 == 0, c.rdataGiven = rng() % 3 == 0;
  const auto hint = [&] {
    const double kinds[] = {0, 1, 1, 1, 0.5};
    return std::vector<double>{0, kinds[rng() % 5], 0, 0, (double)(rng() % (uint64_t)(c.nx + 3)) - 1.5};
  };
  c.ldata = hint(), c.rdata = hint();
  const int64_t resultHints[] = {0, 16, 32, 128, 256, 64};
  c.resultHint = resultHints[rng() % 6];
  c.le = rng() % 3 == 0, c.re = rng() % 3 == 0, c.in = rng() % 3 == 0;
  c.search = rng() % 5 == 0;
  c.searchPlan = {c.nx, (int)(rng() % 3), rng() % 6 == 0 ? -3 : (int)(rng() % 2) * 5, rng()};
  for (auto &p : c.plan) {
    p = {c.ny, c.nx, rng() % 5 == 0 ? (int64_t)(rng() % (uint64_t)(c.ny + 1)) : c.ny, 0,
         (!c.search || c.searchPlan.mode == 0) && c.lHint != DF_SITE_HINT_SORTED && c.rHint != DF_SITE_HINT_SORTED};
    if (rng() % 6 == 0) p.status = (rng() & 1) ? -(int)(rng() % 50) - 1 : (int)(rng() % 5);
  }
  const int64_t orders[] = {2, 3, 4, 5, 7, 12};
  c.orderEdit = rng() % 8 == 0 ? orders[rng() % 6] : -1;
  c.nullArray = rng() % 6 == 0 ? (int)(rng() % 3) + 1 : 0;
  return c;
}

struct Outcome {
  DFStatus status;
  std::vector<double> r;
};

std::string describe(const Case &c) {
  char b[512];
  std::snprintf(b, sizeof b,
                "  task: %s nx %lld ny %lld xHint %lld yHint %lld order %lld type %lld icType %lld width %u\n"
                "  call: nlim %lld limit hints %lld %lld result hint %lld data hints %d %d callbacks %d%d%d "
                "(statuses %d %d %d) search %d (mode %d status %d) order edit %lld null array %d",
                c.single ? "single" : "double", (long long)c.nx, (long long)c.ny, (long long)c.xHint,
                (long long)c.yHint, (long long)c.order, (long long)c.type, (long long)c.icType, c.width,
                (long long)c.nlim, (long long)c.lHint, (long long)c.rHint, (long long)c.resultHint,
                (int)c.ldataGiven, (int)c.rdataGiven, c.le, c.re, c.in, c.plan[0].status, c.plan[1].status,
                c.plan[2].status, c.search, c.searchPlan.mode, c.searchPlan.status, (long long)c.orderEdit,
                c.nullArray);
  return b;
}

template <typename T>
Outcome run_as(Case &c, const CvnThreadServices *thr) {
  const std::vector<T> lower(c.lower.begin(), c.lower.end()), upper(c.upper.begin(), c.upper.end());
  const std::vector<T> ldata(c.ldata.begin(), c.ldata.end()), rdata(c.rdata.begin(), c.rdata.end());
  FuzzTask<T> made(c);
  if (!made.task) fail("a valid task or spline was refused");
  DFTask1D *task = made.task;
  if (c.orderEdit >= 0 && cvn_df_kernel_iEditVal(task, DF_PARAM_SPLINE_ORDER, c.orderEdit) != 0)
    fail("the value editor refused an order");
  const int64_t order = c.orderEdit >= 0 ? c.orderEdit : c.order;
  const int64_t values = std::max<int64_t>(c.nlim, 0) * c.ny;
  std::vector<T> r((size_t)values + 8, (T)-1.5);
  using CB = std::conditional_t<sizeof(T) == 4, DFIntegrCallbackS, DFIntegrCallback>;
  using SCB = std::conditional_t<sizeof(T) == 4, DFSearchCallbackS, DFSearchCallbackD>;
  const CB callback = &integ_callback<T>;
  const SCB search = &search_callback<T>;
  const auto call = [&](const T *low, const T *high, T *out) {
    SearchPlan searchPlan = c.searchPlan;
    if constexpr (sizeof(T) == 4)
      return cvn_df_kernel_sDFIntegrate1D(task, 0, c.nlim, low, c.lHint, high, c.rHint,
                                          c.ldataGiven ? ldata.data() : nullptr, c.rdataGiven ? rdata.data() : nullptr,
                                          out, c.resultHint, c.le ? callback : nullptr, &c.plan[0],
                                          c.re ? callback : nullptr, &c.plan[1], c.in ? callback : nullptr, &c.plan[2],
                                          c.search ? search : nullptr, &searchPlan, thr);
    else
      return cvn_df_kernel_dDFIntegrate1D(task, 0, c.nlim, low, c.lHint, high, c.rHint,
                                          c.ldataGiven ? ldata.data() : nullptr, c.rdataGiven ? rdata.data() : nullptr,
                                          out, c.resultHint, c.le ? callback : nullptr, &c.plan[0],
                                          c.re ? callback : nullptr, &c.plan[1], c.in ? callback : nullptr, &c.plan[2],
                                          c.search ? search : nullptr, &searchPlan, thr);
  };
  const DFStatus st = call(lower.data(), upper.data(), r.data());
  for (size_t i = (size_t)values; i < r.size(); ++i)
    if (r[i] != (T)-1.5) fail("a result was written past nlim ny values");
  if (!made.coeffs.intact()) fail("integration read or wrote outside the coefficient storage");
  // Storage the order outgrew after it was set is refused.
  const int64_t pieces = order == DF_ORDER_QUADRATIC && c.type == DF_TYPE_QUADRATIC_MID_KNOTS ? c.nx : c.nx - 1;
  const bool readsCoefficients = order >= DF_ORDER_LINEAR && !(c.le && c.re && c.in) && c.ny > 0;
  if (st == 0 && readsCoefficients && order * pieces > coefficients_per_function(c.nx, c.order, c.type))
    fail("integration of coefficient storage the order outgrew succeeded");
  if (c.nullArray) {
    std::vector<T> again(r.size(), (T)-2.5);
    const DFStatus null = c.nullArray == 1   ? call(nullptr, upper.data(), again.data())
                          : c.nullArray == 2 ? call(lower.data(), nullptr, again.data())
                                             : call(lower.data(), upper.data(), nullptr);
    const DFStatus want = c.nlim <= 0 || checked_before_arrays(st) ? st
                          : c.nullArray == 3                        ? DF_ERR_NULL_OUTPUT
                                                                    : DF_ERR_NULL_LIMITS;
    if (null != want) fail("a call without limits or results gave another status");
    if (c.nlim > 0 && std::any_of(again.begin(), again.end(), [](T v) { return v != (T)-2.5; }))
      fail("a call without limits or results wrote something");
  }
  return {st, std::vector<double>(r.begin(), r.end())};
}

Outcome run(Case &c, const CvnThreadServices *thr) { return c.single ? run_as<float>(c, thr) : run_as<double>(c, thr); }

bool known_status(const Case &c, DFStatus st) {
  static const std::set<DFStatus> own = {0,
                                         DF_ERR_MEM_ALLOC,
                                         DF_ERR_SPLINE_TYPE,
                                         DF_ERR_DATAHINT,
                                         DF_ERR_INTEG_RESULT_HINT,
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
  if (!build_can_run()) return 77;
  const FuzzRun run_for = fuzz_run(argc, argv, 0x5eed1d);
  where.seed = run_for.seed;
  std::mt19937_64 rng(where.seed);
  const int64_t live = cvn_core_test_live_allocations();
  long compared = 0, succeeded = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(run_for.seconds);
  for (where.iteration = 0; std::chrono::steady_clock::now() < end; ++where.iteration) {
    Case c = random_case(rng);
    where.call = describe(c);
    cvn_core_set_max_threads((int)(rng() % 8) + 1);
    const Outcome o = run(c, rng() % 10 == 0 ? (rng() & 1 ? &kNoThreads : nullptr) : cvn_core_thread_services());
    if (!known_status(c, o.status)) fail("a status the export does not have");
    succeeded += o.status == 0;
    // Calls whose callbacks do not fail, whose search is the library's and
    // whose limits need no order: one thread and eight give the same bits.
    bool deterministic = !c.search && c.lHint != DF_SITE_HINT_SORTED && c.rHint != DF_SITE_HINT_SORTED;
    for (const auto &p : c.plan) deterministic = deterministic && p.status == 0;
    if (deterministic && c.nlim >= 256 && where.iteration % 4 == 0) {
      cvn_core_set_max_threads(1);
      const Outcome one = run(c, cvn_core_thread_services());
      cvn_core_set_max_threads(8);
      const Outcome eight = run(c, cvn_core_thread_services());
      if (one.status != eight.status) fail("eight threads and one disagree on the status");
      if (one.status == 0 && std::memcmp(one.r.data(), eight.r.data(), one.r.size() * sizeof(double)) != 0)
        fail("eight threads and one give different integrals");
      ++compared;
    }
    cvn_core_set_max_threads(0);
    if (cvn_core_test_live_allocations() != live) fail("host blocks leaked");
  }
  std::printf("%ld calls, %ld succeeded, %ld compared on 1 and 8 threads (seed %llu)\n", where.iteration, succeeded,
              compared, (unsigned long long)where.seed);
  return 0;
}
