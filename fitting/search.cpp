// The cell search: the two search exports with their method precedence, the
// drivers that expand uniform sites and split the sites over the host's
// threads, their workers, and the per-method exports that interpolation and
// integration reach through their search tables.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "cvn_core.h"
#include "fitting/search.h"
#include "fitting/task.h"
#include "frame/export.h"
#include "frame/threads.h"

namespace cvn::df {
namespace {

// ---------------------------------------------------------------------------
// Sites
// ---------------------------------------------------------------------------

// The nsite sites site[0] + i * step, step = (site[1] - site[0]) / (nsite - 1),
// formed by one fused multiply-add (cvn_xel_cmpt: a product and a sum).  A
// single site is site[0] itself (the step would be 0 / 0).
template <typename T>
void expand_sites(const T *site, int64_t n, T *out) {
  if (n == 1) {
    out[0] = site[0];
    return;
  }
  const T step = (site[1] - site[0]) / (T)(n - 1);
  for (int64_t i = 0; i < n; ++i) {
    if constexpr (kCompat)
      out[i] = (T)i * step + site[0];
    else
      out[i] = std::fma((T)i, step, site[0]);
  }
}

// The sites of one call, expanded into a local buffer or a work area when the
// caller gave only the two ends.
template <typename T, int64_t Local>
class Sites {
 public:
  Sites() = default;
  Sites(const Sites &) = delete;
  Sites &operator=(const Sites &) = delete;
  ~Sites() { cvn_serv_deallocate(heap_); }

  DFStatus init(const T *site, int64_t n, int64_t hint) {
    data_ = site;
    if (hint != DF_SITE_HINT_UNIFORM || n <= 0) return DF_STATUS_OK;
    T *out = local_;
    if (n > Local) {
      if ((uint64_t)n > SIZE_MAX / sizeof(T)) return DF_ERR_MEM_ALLOC;
      heap_ = static_cast<T *>(cvn_serv_allocate((size_t)n * sizeof(T), 128));
      if (!heap_) return DF_ERR_MEM_ALLOC;
      out = heap_;
    }
    expand_sites(site, n, out);
    data_ = out;
    return DF_STATUS_OK;
  }
  const T *data() const { return data_; }

 private:
  T local_[Local];
  T *heap_ = nullptr;
  const T *data_ = nullptr;
};

// ---------------------------------------------------------------------------
// Searching a stretch of sites
// ---------------------------------------------------------------------------

template <typename M>
inline constexpr bool kIsSorted = false;
template <typename T>
inline constexpr bool kIsSorted<SortedSearch<T>> = true;
template <typename M>
inline constexpr bool kIsQuasi = false;
template <typename T>
inline constexpr bool kIsQuasi<QuasiUniformSearch<T>> = true;

// Cells of n sites into cell[0 .. n-1] on this thread; a sorted search makes
// one run from `position` and leaves it there.
template <typename I, typename Cell, typename M, typename T>
void search_sites(const M &m, const T *site, int64_t n, Cell *cell, int64_t &position) {
  if constexpr (kIsSorted<M>) {
    m.run_position(site, n, position, [cell](int64_t i, int64_t c) { cell[i] = (Cell)c; });
  } else if constexpr (kIsQuasi<M>) {
    // Guesses of a block first (independent, vectorisable), then the walks.
    for (int64_t b = 0; b < n; b += 32) {
      const int64_t k = n - b < 32 ? n - b : 32;
      int64_t guess[32];
      for (int64_t i = 0; i < k; ++i) guess[i] = m.template guess<I>(site[b + i]);
      for (int64_t i = 0; i < k; ++i) cell[b + i] = (Cell)m.walk(site[b + i], guess[i]);
    }
  } else {
    for (int64_t i = 0; i < n; ++i) cell[i] = (Cell)m.template cell<I>(site[i]);
  }
}

template <typename I, typename Cell, typename M, typename T>
void search_sites(const M &m, const T *site, int64_t n, Cell *cell) {
  int64_t position = 0;
  search_sites<I>(m, site, n, cell, position);
}

// Calls f.template operator()<I, Cell>() with the index arithmetic and cell
// type of the task: 32-bit cells, or 64-bit cells with 32-bit arithmetic below
// 2^31 - 1 points and 64-bit arithmetic from there on.
template <typename F>
auto by_width(bool cells64, int64_t nx, F &&f) {
  if (!cells64) return f.template operator()<int32_t, int32_t>();
  if (nx >= kWidePartition) return f.template operator()<int64_t, int64_t>();
  return f.template operator()<int32_t, int64_t>();
}

// ---------------------------------------------------------------------------
// Drivers of methods 0 to 4
// ---------------------------------------------------------------------------

// How a driver splits its sites: `tasks` shares of `share` sites for the
// host's threads, the rest on the calling thread.
struct Split {
  bool parallel = false;
  int64_t tasks = 0;
  int64_t share = 0;
};

// Even shares over g tasks.
Split even_split(bool parallel, int64_t nsite, int64_t g) {
  if (!parallel) return {};
  return {true, g, nsite / g};
}

// The method record of a driver call and its thread rule.
template <typename T>
UniformSearch<T> driver_method(UniformSearch<T> *, const DFTask1D *task, const T *) {
  const T *x = partition<T>(task);
  const int64_t nx = task->nx;
  const T width = x[1] - x[0];
  T c;
  if constexpr (kCompat) {
    c = sizeof(T) == 4 ? (T)((double)width / (double)(nx - 1)) : width / (T)(nx - 1);
  } else {
    // Single precision divides in double and rounds the scale once.
    c = sizeof(T) == 4 ? (T)((double)(nx - 1) / (double)width) : (T)(nx - 1) / width;
  }
  return {nx, x[0], x[1], c};
}
template <typename T>
Split driver_split(UniformSearch<T> &, int64_t nsite, int64_t, int64_t g) {
  const int64_t many = sizeof(T) == 4 ? 8192 : 5000;
  return even_split(g >= 2 && (kCompat || nsite > many), nsite, g);
}

template <typename T>
QuasiUniformSearch<T> driver_method(QuasiUniformSearch<T> *, const DFTask1D *task, const T *) {
  const T *x = partition<T>(task);
  const int64_t nx = task->nx;
  const T span = x[nx - 1] - x[0];
  return {nx, x, kCompat ? span / (T)(nx - 1) : (T)(nx - 1) / span};
}
template <typename T>
Split driver_split(QuasiUniformSearch<T> &, int64_t nsite, int64_t nx, int64_t g) {
  const bool many = nsite > 300 || (nsite > 150 && (nx >= 600 || (nx >= 40 && g >= 4)));
  return even_split(g >= 2 && (kCompat || many), nsite, g);
}

template <typename T>
SortedSearch<T> driver_method(SortedSearch<T> *, const DFTask1D *task, const T *) {
  return {task->nx, partition<T>(task)};
}
template <typename T>
Split driver_split(SortedSearch<T> &, int64_t nsite, int64_t, int64_t g) {
  return even_split(g > 1 && (kCompat || nsite > 3000), nsite, g);
}

template <typename T>
PeakSearch<T> driver_method(PeakSearch<T> *, const DFTask1D *task, const T *datahint) {
  return {task->nx, partition<T>(task), PeakSearch<T>::likely(datahint[4], task->nx)};
}
template <typename T>
Split driver_split(PeakSearch<T> &, int64_t nsite, int64_t nx, int64_t g) {
  return even_split(g > 1 && (kCompat || nsite > 1200 || nx > 1200), nsite, g);
}

template <typename T>
HybridSearch<T> driver_method(HybridSearch<T> *, const DFTask1D *task, const T *) {
  return {task->nx, partition<T>(task), task->buckets, bucket_scale<T>(task), false, {}};
}
// The default search splits whole blocks of sites; a small partition is
// counted whole on the calling thread.
template <typename T>
Split driver_split(HybridSearch<T> &m, int64_t nsite, int64_t nx, int64_t g) {
  bool parallel;
  int64_t block;
  if constexpr (kCompat) {
    parallel = g > 1 && nx > 100;
    block = 2048;
  } else {
    const bool single = sizeof(T) == 4;
    if (nx <= SmallPartition<T>::kPoints) {
      m.plain = true;
      m.small.fill(m.x, nx);
      return {};
    }
    const int64_t many = single ? 1000 : 2000;
    parallel = g >= 2 && (nsite > many || (nsite > 600 && g <= 4) || (nsite > 300 && g <= 2));
    block = single ? 32 : 128;
  }
  if (!parallel) return {};
  const int64_t blocks = nsite / block;
  return {true, blocks < g ? blocks : g, blocks / g * block};
}

// What a worker needs: the method, the sites and cells, the share size.
template <typename M, typename T>
struct Shares {
  M method;
  const T *site;
  void *cell;
  int64_t share;
};

template <typename M, typename T, typename I, typename Cell>
int64_t search_worker(int64_t task, int64_t, int64_t, void *context) {
  const auto &job = *static_cast<const Shares<M, T> *>(context);
  const int64_t begin = task * job.share;
  search_sites<I>(job.method, job.site + begin, job.share, static_cast<Cell *>(job.cell) + begin);
  return 0;
}

template <typename T, typename CB>
using Driver = DFStatus (*)(DFTask1D *, int64_t, int64_t, const T *, int64_t, const T *, void *,
                            CB, void *, void *, const CvnThreadServices *);

template <template <typename> class Method, typename T, typename CB>
DFStatus method_driver(DFTask1D *task, int64_t, int64_t nsite, const T *site, int64_t siteHint,
                       const T *datahint, void *cell, CB, void *, void *,
                       const CvnThreadServices *thr) {
  using M = Method<T>;
  M m = driver_method(static_cast<M *>(nullptr), task, datahint);
  Sites<T, 4096> sites;
  if (sites.init(site, nsite, siteHint) != DF_STATUS_OK) return DF_ERR_MEM_ALLOC;
  const int64_t g = thread_table(thr).maxThreads();
  if (nsite <= 0) return DF_STATUS_OK;
  const Split split = driver_split(m, nsite, task->nx, g);
  return by_width(wide_integers(task), task->nx, [&]<typename I, typename Cell>() {
    Cell *out = static_cast<Cell *>(cell);
    int64_t done = 0;
    if (split.parallel && split.tasks > 0) {
      Shares<M, T> job{m, sites.data(), cell, split.share};
      thread_table(thr).parallelFor(split.tasks, split.tasks, &job, &search_worker<M, T, I, Cell>);
      done = split.tasks * split.share;
    }
    search_sites<I>(m, sites.data() + done, nsite - done, out + done);
    return DF_STATUS_OK;
  });
}

// ---------------------------------------------------------------------------
// The user-defined search
// ---------------------------------------------------------------------------

template <typename T, typename CB>
struct UserSearch {
  int64_t nx;
  const T *x;
  bool uniform;  // complete by the uniform formula (cell ignored)
  T scale;       // uniform: (nx - 1) / (x[1] - x[0])
  CB callback;
  void *params;
  void *context;

  // One callback call over n sites with 64-bit cells and flags.  Cells the
  // callback marks final must lie in 0 ... nx; the others are completed.
  // Returns the callback's negative status, DF_ERR_SEARCH_CELL, 0 after
  // DF_SEARCH_CB_ALL_SET, or the callback's value.
  // Without a callback every site gets the cell rule's cell (the uniform
  // formula, or the default search's bisection), the flags neither read nor
  // written.
  int call(int64_t n, const T *site, int64_t *cell, int32_t *flag) const {
    if (!callback) {
      for (int64_t i = 0; i < n; ++i)
        cell[i] = uniform ? uniform_scale_cell(nx, x[0], x[1], scale, site[i]) : bisected_cell(x, nx, site[i]);
      return DF_STATUS_OK;
    }
    int64_t count = n;
    const int r = callback(&count, site, cell, flag, params, context);
    if (r < 0) return r;
    const bool all_set = r == DF_SEARCH_CB_ALL_SET;
    for (int64_t i = 0; i < n; ++i) {
      if (all_set || flag[i] != 0) {
        if (cell[i] < 0 || cell[i] > nx) return DF_ERR_SEARCH_CELL;
      } else if (uniform) {
        cell[i] = uniform_scale_cell(nx, x[0], x[1], scale, site[i]);
      } else {
        cell[i] = user_cell(x, nx, cell[i], site[i]);
      }
    }
    return all_set ? DF_STATUS_OK : r;
  }

  // Calls of at most `Chunk` sites in order, each chunk's cells copied to cell
  // as Cell; one call when nsite <= 0, and with EmptyTail a last call for
  // the remainder also when it is 0.  `flags` is the caller's flag array, or
  // null for the driver's own.  A negative status ends the search; otherwise
  // the status is the last call's.
  template <int64_t Chunk, bool EmptyTail, typename Cell>
  int chunks(int64_t nsite, const T *site, Cell *cell, int32_t *flags) const {
    int64_t work[Chunk];
    int32_t own_flags[Chunk];
    int status = DF_STATUS_OK;
    int64_t begin = 0;
    do {
      const int64_t n = nsite - begin > Chunk ? Chunk : nsite - begin;
      // The callback starts from cells of 0 and, with the driver's own
      // flags, from no settled cell; a cell or flag it leaves alone is then
      // the same on every call.
      std::memset(work, 0, sizeof work);
      if (!flags) std::memset(own_flags, 0, sizeof own_flags);
      status = call(n, site + begin, work, flags ? flags + begin : own_flags);
      if (status < 0) return status;
      for (int64_t i = 0; i < n; ++i) cell[begin + i] = (Cell)work[i];
      begin += Chunk;
    } while (begin < nsite || (EmptyTail && begin == nsite));
    return status;
  }
};

template <typename T, typename CB>
UserSearch<T, CB> user_search(int64_t nx, const T *x, bool uniform, T scale, CB cb, void *params,
                              void *context) {
  return {nx, x, uniform, scale, cb, params, context};
}

// The chunk protocol of the drivers: 128 sites a call, the driver's own cells
// and flags.
template <typename T, typename CB>
DFStatus user_protocol(const DFTask1D *task, bool uniform, int64_t nsite, const T *site, void *cell,
                       CB cb, void *params, void *context) {
  const T *x = partition<T>(task);
  const int64_t nx = task->nx;
  const T scale = uniform ? (T)(nx - 1) / (x[1] - x[0]) : (T)0;
  const auto u = user_search(nx, x, uniform, scale, cb, params, context);
  if (wide_integers(task)) return u.template chunks<128, true>(nsite, site, static_cast<int64_t *>(cell), nullptr);
  return u.template chunks<128, true>(nsite, site, static_cast<int32_t *>(cell), nullptr);
}

template <bool Uniform, typename T, typename CB>
DFStatus user_driver(DFTask1D *task, int64_t, int64_t nsite, const T *site, int64_t siteHint,
                     const T *, void *cell, CB cb, void *params, void *context,
                     const CvnThreadServices *thr) {
  Sites<T, 4096> sites;
  if (sites.init(site, nsite, siteHint) != DF_STATUS_OK) return DF_ERR_MEM_ALLOC;
  thread_table(thr).maxThreads();  // asked as every driver does; the callback runs on this thread
  return user_protocol(task, Uniform, nsite, sites.data(), cell, cb, params, context);
}

// ---------------------------------------------------------------------------
// The search exports
// ---------------------------------------------------------------------------

template <typename T, typename CB>
constexpr Driver<T, CB> kDrivers[7] = {
    &method_driver<UniformSearch, T, CB>, &method_driver<QuasiUniformSearch, T, CB>,
    &method_driver<SortedSearch, T, CB>,  &method_driver<PeakSearch, T, CB>,
    &method_driver<HybridSearch, T, CB>,  &user_driver<false, T, CB>,
    &user_driver<true, T, CB>,
};

// Fewer than 32 sites of methods 0 to 4, on the calling thread: no work area,
// no thread decision, the bucket table whatever the partition's size.
template <typename T>
DFStatus inline_search(const DFTask1D *task, int method, int64_t nsite, const T *site,
                       const T *datahint, void *cell) {
  const int64_t nx = task->nx;
  const T *x = partition<T>(task);
  const auto run = [&](const auto &m) {
    return by_width(wide_integers(task), nx, [&]<typename I, typename Cell>() {
      search_sites<I>(m, site, nsite, static_cast<Cell *>(cell));
      return DF_STATUS_OK;
    });
  };
  switch (method) {
    case DF_SEARCH_UNIFORM:  // the scale divided in T
      return run(UniformSearch<T>{nx, x[0], x[1], (T)(nx - 1) / (x[1] - x[0])});
    case DF_SEARCH_QUASI_UNIFORM:
      return run(driver_method(static_cast<QuasiUniformSearch<T> *>(nullptr), task, datahint));
    case DF_SEARCH_SORTED:
      return run(SortedSearch<T>{nx, x});
    case DF_SEARCH_PEAK:
      return run(driver_method(static_cast<PeakSearch<T> *>(nullptr), task, datahint));
    default:
      return run(driver_method(static_cast<HybridSearch<T> *>(nullptr), task, datahint));
  }
}

template <typename T, typename CB>
DFStatus search1d(DFTask1D *task, int64_t method_arg, int64_t nsite, const T *site,
                  int64_t siteHint, const T *datahint, void *cell, CB cb, void *params,
                  const CvnThreadServices *thr) {
  if (!task) return DF_ERR_NULL_TASK;
  if (nsite > 0 && !site) return DF_ERR_NULL_SITES;
  if (nsite > 0 && !cell) return DF_ERR_NULL_OUTPUT;
  int method;
  if (cb)
    method = task->xHint == DF_PARTITION_HINT_UNIFORM ? DF_SEARCH_UNI_USER_DEF : DF_SEARCH_USER_DEF;
  else if (task->xHint == DF_PARTITION_HINT_UNIFORM)
    method = DF_SEARCH_UNIFORM;
  else if (task->xHint == DF_PARTITION_HINT_QUASI_UNIFORM)
    method = DF_SEARCH_QUASI_UNIFORM;
  else if (siteHint == DF_SITE_HINT_SORTED)
    method = DF_SEARCH_SORTED;
  else if (!datahint || datahint[1] == (T)DF_DATAHINT_NO_INFO)
    method = DF_SEARCH_HYBRID;
  else if (datahint[1] == (T)DF_DATAHINT_PEAK_CELL && datahint[4] >= (T)0 &&
           datahint[4] <= (T)task->nx)
    method = DF_SEARCH_PEAK;
  else
    return DF_ERR_DATAHINT;

  if (kCompat || nsite >= 32 || method == DF_SEARCH_USER_DEF)
    return kDrivers<T, CB>[method](task, method_arg, nsite, site, siteHint, datahint, cell, cb,
                                   params, nullptr, thr);
  T local[32];
  if (siteHint == DF_SITE_HINT_UNIFORM && nsite > 0) {
    expand_sites(site, nsite, local);
    site = local;
  }
  if (method == DF_SEARCH_UNI_USER_DEF)
    return user_protocol(task, true, nsite, site, cell, cb, params, nullptr);
  if (nsite <= 0) return DF_STATUS_OK;
  return inline_search(task, method, nsite, site, datahint, cell);
}

// ---------------------------------------------------------------------------
// Per-method exports
// ---------------------------------------------------------------------------

// The arrays every per-method search needs: the partition, and the sites
// and cells when there are sites.
template <typename T>
int kernel_arrays(const T *x, int64_t nsite, const T *site, const void *cell) {
  if (!x) return DF_ERR_NULL_PARTITION;
  if (nsite > 0 && !site) return DF_ERR_NULL_SITES;
  if (nsite > 0 && !cell) return DF_ERR_NULL_OUTPUT;
  return DF_STATUS_OK;
}

// The search of methods 0 to 4 over the caller's sites, with the cells and
// index arithmetic of the form.  The sorted search starts at *startCell (kept
// within 0 ... nx) and leaves its position there.
template <typename I, typename Cell, typename M, typename T, typename Pos>
int kernel_search(const M &m, int64_t nsite, const T *site, Cell *cell, Pos *startCell) {
  if constexpr (kIsSorted<M>) {
    if (nsite <= 0) return DF_STATUS_OK;
    int64_t p = !startCell || *startCell < 0 ? 0 : *startCell > m.nx ? m.nx : (int64_t)*startCell;
    search_sites<I>(m, site, nsite, cell, p);
    if (startCell) *startCell = (Pos)p;
  } else {
    if (nsite > 0) search_sites<I>(m, site, nsite, cell);
  }
  return DF_STATUS_OK;
}

// The cell width of the unsuffixed forms: 32-bit cells for a cellFormat
// whose low two bits are 2 (2, 6, 10, ...), 64-bit for every other value.
inline bool cells64_of(int32_t cellFormat) { return (cellFormat & 3) != 2; }

// The unsuffixed forms: cells by cellFormat.
template <typename M, typename T>
int kernel_search_any(const M &m, int64_t nx, int64_t nsite, const T *site, void *cell,
                      int64_t *startCell, int32_t cellFormat) {
  return by_width(cells64_of(cellFormat), nx, [&]<typename I, typename Cell>() {
    return kernel_search<I>(m, nsite, site, static_cast<Cell *>(cell), startCell);
  });
}

template <typename T>
UniformSearch<T> uniform_from(int64_t nx, const T *x, T param, const DFSearchBuckets *) {
  return {nx, x[0], x[1], param};
}
template <typename T>
QuasiUniformSearch<T> quasi_uniform_from(int64_t nx, const T *x, T param, const DFSearchBuckets *) {
  return {nx, x, param};
}
template <typename T>
SortedSearch<T> sorted_from(int64_t nx, const T *x, T, const DFSearchBuckets *) {
  return {nx, x};
}
template <typename T>
PeakSearch<T> peak_from(int64_t nx, const T *x, T param, const DFSearchBuckets *) {
  return {nx, x, PeakSearch<T>::likely(param, nx)};
}
template <typename T>
HybridSearch<T> hybrid_from(int64_t nx, const T *x, T param, const DFSearchBuckets *buckets) {
  return {nx, x, buckets, param, false, {}};
}

// The user-defined forms: one callback call over all sites into the caller's
// 64-bit cells, or calls of up to 1024 sites through a work array for 32-bit
// cells.
template <bool Uniform, typename T, typename CB>
int user_kernel(int64_t nx, const T *x, int64_t nsite, const T *site, T param, void *cell,
                bool cells64, CB cb, void *params, void *context, int32_t *flags) {
  if (const int st = kernel_arrays(x, nsite, site, cell)) return st;
  const auto u = user_search(nx, x, Uniform, param, cb, params, context);
  if (cells64 && flags) return u.call(nsite, site, static_cast<int64_t *>(cell), flags);
  if (cells64) return u.template chunks<1024, false>(nsite, site, static_cast<int64_t *>(cell), nullptr);
  return u.template chunks<1024, false>(nsite, site, static_cast<int32_t *>(cell), flags);
}

}  // namespace
}  // namespace cvn::df

using namespace cvn::df;

CVN_EXPORT DFStatus cvn_df_kernel_dDFSearch1D(DFTask1D *task, int64_t method, int64_t nsite,
                                              const double *site, int64_t siteHint,
                                              const double *datahint, void *cell,
                                              DFSearchCallbackD searchCallback, void *searchParams,
                                              const CvnThreadServices *thr) {
  return search1d(task, method, nsite, site, siteHint, datahint, cell, searchCallback,
                  searchParams, thr);
}

CVN_EXPORT DFStatus cvn_df_kernel_sDFSearch1D(DFTask1D *task, int64_t method, int64_t nsite,
                                              const float *site, int64_t siteHint,
                                              const float *datahint, void *cell,
                                              DFSearchCallbackS searchCallback, void *searchParams,
                                              const CvnThreadServices *thr) {
  return search1d(task, method, nsite, site, siteHint, datahint, cell, searchCallback,
                  searchParams, thr);
}

#define DF_KERNEL_PARAMS(T, CB, POS, CELL) DF_SEARCH_KERNEL_PARAMS(T, CB, POS, CELL)
#define DF_UNUSED_KERNEL_ARGS                                                                   \
  (void)startCell, (void)datahint, (void)bucketCount, (void)buckets, (void)cellFormat,         \
      (void)searchCallback, (void)searchParams, (void)callbackContext, (void)flags

// Methods 0 to 4: suffix 32 (32-bit cells and arithmetic), 64 (64-bit both),
// 64Pack (64-bit cells, 32-bit arithmetic), none (by cellFormat and nx).
#define DF_METHOD_FORM(p, T, CB, Name, make, Suffix, CELL, I)                                   \
  CVN_EXPORT int cvn_df_kernel_##p##DF##Name##Search1D##Suffix(                                 \
      DF_KERNEL_PARAMS(T, CB, CELL, CELL)) {                                                    \
    DF_UNUSED_KERNEL_ARGS;                                                                      \
    if (const int st = kernel_arrays(x, nsite, site, cell)) return st;                          \
    return kernel_search<I>(make(nx, x, methodParam, buckets), nsite, site, cell, startCell);  \
  }
#define DF_METHOD_EXPORTS(p, T, CB, Name, make)                                                 \
  DF_METHOD_FORM(p, T, CB, Name, make, 32, int32_t, int32_t)                                    \
  DF_METHOD_FORM(p, T, CB, Name, make, 64, int64_t, int64_t)                                    \
  DF_METHOD_FORM(p, T, CB, Name, make, 64Pack, int64_t, int32_t)                                \
  CVN_EXPORT int cvn_df_kernel_##p##DF##Name##Search1D(DF_KERNEL_PARAMS(T, CB, int64_t, void)) { \
    DF_UNUSED_KERNEL_ARGS;                                                                      \
    if (const int st = kernel_arrays(x, nsite, site, cell)) return st;                          \
    return kernel_search_any(make(nx, x, methodParam, buckets), nx, nsite, site, cell, startCell, \
                             cellFormat);                                                       \
  }

// Methods 5 and 6: the 64 and 64Pack forms are one body.
#define DF_USER_EXPORTS(p, T, CB, Name, uniform)                                                \
  CVN_EXPORT int cvn_df_kernel_##p##DF##Name##Search1D32(DF_KERNEL_PARAMS(T, CB, int32_t, int32_t)) { \
    DF_UNUSED_KERNEL_ARGS;                                                                      \
    return user_kernel<uniform>(nx, x, nsite, site, methodParam, cell, false, searchCallback,  \
                                searchParams, callbackContext, flags);                          \
  }                                                                                             \
  CVN_EXPORT int cvn_df_kernel_##p##DF##Name##Search1D64(DF_KERNEL_PARAMS(T, CB, int64_t, int64_t)) { \
    DF_UNUSED_KERNEL_ARGS;                                                                      \
    return user_kernel<uniform>(nx, x, nsite, site, methodParam, cell, true, searchCallback,   \
                                searchParams, callbackContext, flags);                          \
  }                                                                                             \
  CVN_EXPORT int cvn_df_kernel_##p##DF##Name##Search1D64Pack(DF_KERNEL_PARAMS(T, CB, int64_t, int64_t)) \
      __attribute__((alias("cvn_df_kernel_" #p "DF" #Name "Search1D64")));                      \
  CVN_EXPORT int cvn_df_kernel_##p##DF##Name##Search1D(DF_KERNEL_PARAMS(T, CB, int64_t, void)) { \
    DF_UNUSED_KERNEL_ARGS;                                                                      \
    return user_kernel<uniform>(nx, x, nsite, site, methodParam, cell, cells64_of(cellFormat),  \
                                searchCallback, searchParams, callbackContext, flags);          \
  }

#define DF_ALL_EXPORTS(p, T, CB)                                 \
  DF_METHOD_EXPORTS(p, T, CB, Uniform, uniform_from)             \
  DF_METHOD_EXPORTS(p, T, CB, QuasiUniform, quasi_uniform_from)  \
  DF_METHOD_EXPORTS(p, T, CB, Sorted, sorted_from)               \
  DF_METHOD_EXPORTS(p, T, CB, Peak, peak_from)                   \
  DF_METHOD_EXPORTS(p, T, CB, Hybrid, hybrid_from)               \
  DF_USER_EXPORTS(p, T, CB, UserDef, false)                      \
  DF_USER_EXPORTS(p, T, CB, UniUserDef, true)

DF_ALL_EXPORTS(d, double, DFSearchCallbackD)
DF_ALL_EXPORTS(s, float, DFSearchCallbackS)
