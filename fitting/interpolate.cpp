// Interpolation in both precisions: the two exports, their three paths and
// the thread workers of the general path, written once over the element
// type.
//
// Every path cuts its sites into pieces of at most kStep consecutive sites
// and runs each piece through one pipeline: sites read or generated, cells
// searched (or the caller's), the kernel of the task's kind once per
// function (or, with the caller's callbacks, once per group of sites left of,
// inside and right of the partition), values moved into the caller's layout.
// The single-site path (AVX2 build) evaluates one site without a table call
// for the search; the small-batch path (AVX2 build, fewer than 32 sites) is
// one piece run on the calling thread with scratch in its own frame; the
// general path allocates a work area and runs the pieces on the calling
// thread or, for more than kSerialSites sites, in parallel passes through
// CvnThreadServices.parallelFor.
#include <cstring>
#include <limits>
#include <type_traits>

#include "cvn_core.h"
#include "fitting/driver.h"
#include "fitting/interp.h"
#include "fitting/search.h"
#include "frame/export.h"
#include "frame/threads.h"
#include "vecmath/simd.h"

namespace cvn::df {

// The context that the general path hands to its thread workers; only
// `status` is written during a pass.
template <typename T>
struct DFInterpWorkerContext {
  int64_t subBlocks;      // steps of one work item
  int64_t subBlockSites;  // sites of a step
  int64_t callType;
  int64_t nx;
  int64_t xHint;
  int64_t ny;  // 1 for a task without functions
  int64_t yHint;
  int64_t nsite;
  int64_t siteHint;
  int64_t firstSite;  // global index of the first site of item 0
  int64_t order;
  int64_t kind;
  int64_t icType;
  int64_t resultHint;  // 16, 32, 256 or 512
  int64_t ndorder;
  int64_t nder;
  int64_t searchMethod;
  T xStep;
  T siteStep;
  T searchParam;
  int64_t bucketCount;
  const DFSearchBuckets *buckets;
  int32_t intFlags;  // bit 0: 64-bit caller integers; bit 1: cells returned or given
  const void *dorder;
  const int64_t *orderFlags;
  void *cell;
  const T *x;
  void *const *y;
  const T *ic;
  void *const *coeffs;
  const T *site;
  const T *datahint;
  T *r;
  T *resultBuffer;  // one slice per thread index, or r for result hint 16
  InterpCallback<T> leCb;
  InterpCallback<T> reCb;
  InterpCallback<T> iCb;
  SearchCallback<T> searchCb;
  void *leParams;
  void *reParams;
  void *iParams;
  void *searchParams;
  int32_t status;
};

namespace {

using simd::mul_add;

// Sites per search call and kernel call, and the general path's plan.
constexpr int64_t kStep = kCompat ? 256 : 64;
constexpr int64_t kBlockSteps = kCompat ? 1 : 5;
constexpr int64_t kSerialSites = kCompat ? 4096 : 512;
// The small batches and the staging area of their results: 1888 doubles or
// 512 floats; a batch that needs more takes the general path.
constexpr int64_t kSmallBatch = 32;
template <typename T>
constexpr int64_t kStaging = sizeof(T) == 4 ? 512 : 1888;
// Result-buffer values that the general path's work area holds.
constexpr int64_t kBufferValues = 2048;

template <typename T>
inline T point_of(const T *x, bool uniform, T h, int64_t k) {
  using W1 = typename simd::lanes_of<T>::one;
  return uniform ? mul_add(W1((T)k), W1(h), W1(x[0])).v : x[k];
}

// ---------------------------------------------------------------------------
// Groups of the callback pipeline, by kind
// ---------------------------------------------------------------------------

// A member's index and left point from the cell of an inside site.
template <typename T>
struct Inside {
  int64_t nx;
  const T *x;
  bool uniform;
  T h, xr;
  const T *ic;
  int64_t icType;
  T point(int64_t k) const { return point_of(x, uniform, h, k); }
  // c kept within 1 ... nx - 1: an inside site's piece stays in range
  // whatever cell a search callback or the caller gave it.
  int64_t bounded(int64_t c) const { return c < 1 ? 1 : c > nx - 1 ? nx - 1 : c; }
};

// Polynomial kinds and right steps: piece c - 1.
template <typename T>
int64_t piece_rule(const Inside<T> &in, T, int64_t c) {
  return in.bounded(c) - 1;
}
// Knots between the points: the next piece from the knot of the site's own
// cell on.
template <typename T>
int64_t knot_rule(const Inside<T> &in, T s, int64_t c) {
  const int64_t l = in.bounded(c);
  const T knot = quadratic_knot(l, in.nx, in.ic, in.icType, [&in](int64_t k) { return in.point(k); });
  return s >= knot ? l : l - 1;
}
// Left steps: the last point keeps its own value.
template <typename T>
int64_t step_left_rule(const Inside<T> &in, T s, int64_t c) {
  return s == in.xr ? in.nx - 1 : in.bounded(c) - 1;
}
// Look-up: the cell itself; its kernel matches against the partition.
template <typename T>
int64_t cell_rule(const Inside<T> &, T, int64_t c) {
  return c;
}

template <typename T>
struct GroupRule {
  int64_t (*inside)(const Inside<T> &, T, int64_t);
  int64_t lastBack;  // the right group's index is nx - lastBack
  bool partition;    // the kernel gets the partition instead of left points
};

// Indexed by DFInterpKind.
template <typename T>
constexpr GroupRule<T> kGroupRules[kInterpKinds] = {
    {piece_rule<T>, 2, false},     {piece_rule<T>, 2, false}, {piece_rule<T>, 2, false},
    {knot_rule<T>, 1, false},      {piece_rule<T>, 2, false}, {piece_rule<T>, 1, false},
    {step_left_rule<T>, 1, false}, {cell_rule<T>, 0, true}};

// ---------------------------------------------------------------------------
// One piece of sites
// ---------------------------------------------------------------------------

// Index of site s, function f, slot k in the caller's layout: s a + f b + k c.
struct Layout {
  int64_t site, func, slot;
};
Layout layout_of(int64_t hint, int64_t nsite, int64_t ny, int64_t nder) {
  switch (hint) {
    case DF_STORAGE_COLS: return {1, nder * nsite, nsite};
    case DF_RESULT_LAYOUT_PER_SITE_A: return {ny * nder, nder, 1};
    case DF_RESULT_LAYOUT_PER_SITE_B: return {nder * ny, 1, ny};
    default: return {nder, nsite * nder, 1};
  }
}

// The scratch of one thread: the cells, search flags and generated sites of
// a piece (in the work area on the calling thread of the AVX2 build, on the
// stack elsewhere) and the groups of the callback pipeline.
template <typename T, typename C>
struct Groups {
  T site[3][kStep];
  int64_t pos[3][kStep];
  C index[3][kStep];
  T left[3][kStep];
  C inside[kStep];
  int64_t count[3];
};

template <typename T, typename C>
struct Buffers {
  C *cells;
  int32_t *flags;
  T *sites;
  T *slice;  // the thread's slice of the result buffer
};

template <typename T, typename C>
struct Piece {
  using W1 = typename simd::lanes_of<T>::one;
  const DFInterpWorkerContext<T> &c;
  Inside<T> in;
  T x0, xL;
  // Sites right of rightEnd form the right group.  For the look-up that is
  // no value: a site right of the last point within the bound stands for
  // that point as the point itself does, callbacks or not, and every other
  // site right of the partition is refused, before any callback.
  T rightEnd;
  int64_t last;
  // Sites left of x[0] form the left group, but for the look-up the last
  // point of a partition that does not ascend stays inside: it stands for
  // that point, callbacks or not.
  bool left_of(T s) const { return s < x0 && !(rule.partition && s == in.xr); }
  bool cellsInUse, givenCells, uniformSites, inRows;
  Layout layout;
  SearchRoutine<T, C> search;
  const DFInterpKernel<T, C> *plain, *user;
  GroupRule<T> rule;

  explicit Piece(const DFInterpWorkerContext<T> &ctx)
      : c(ctx),
        in{ctx.nx, ctx.x, (ctx.xHint & DF_PARTITION_HINT_UNIFORM) != 0, ctx.xStep,
           (ctx.xHint & DF_PARTITION_HINT_UNIFORM) ? ctx.x[1] : ctx.x[ctx.nx - 1], ctx.ic, ctx.icType},
        x0(ctx.x[0]),
        cellsInUse((ctx.intFlags & 2) != 0),
        givenCells(ctx.callType == DF_CALC_WITH_CELLS),
        uniformSites((ctx.siteHint & DF_SITE_HINT_UNIFORM) != 0),
        inRows(ctx.resultHint == DF_STORAGE_ROWS),
        layout(layout_of(ctx.resultHint, ctx.nsite, ctx.ny, ctx.nder)),
        search(search_routine<T, C>(ctx.searchMethod)),
        plain(interp_kernels<T, C, false>()),
        user(interp_kernels<T, C, true>()),
        rule(kGroupRules<T>[ctx.kind]) {
    last = ctx.nx - rule.lastBack;
    rightEnd = rule.partition ? std::numeric_limits<T>::infinity() : in.xr;
    xL = rule.lastBack == 1 ? in.xr : in.uniform ? in.xr - in.h : ctx.x[ctx.nx - 2];
  }

  // Site F + j of evenly spaced sites: the index, as the sum of F and j in
  // T (exact below 2^24 in single precision), times the step plus the first
  // site, so a site's value does not depend on the piece it falls in.
  const T *sites(int64_t F, int64_t n, T *buffer) const {
    if (!uniformSites) return c.site + F;
    for (int64_t j = 0; j < n; ++j)
      buffer[j] = mul_add(W1((T)F + (T)j), W1(c.siteStep), W1(c.site[0])).v;
    return buffer;
  }

  int search_cells(const T *s, int64_t n, C *cells, int32_t *flags, C &position) const {
    // The flags say which cells a search callback settled: none before it.
    // A search callback starts from cells of 0 too, whatever an earlier
    // call or the caller left in the scratch or the caller's cell array, so
    // that its guesses never carry over from one call to the next.
    if (c.searchCb) std::memset(cells, 0, (size_t)n * sizeof(C));
    std::memset(flags, 0, (size_t)n * sizeof(int32_t));
    return search(c.nx, c.x, n, s, &position, c.searchParam, c.datahint, c.bucketCount, c.buckets,
                  cells, c.intFlags, c.searchCb, c.searchParams, nullptr, flags);
  }

  // Values of functions f0 ... at S site slots per function into r.
  void move(const T *from, int64_t S, int64_t F, int64_t n, int64_t f0, int64_t functions) const {
    const int64_t nder = c.nder;
    for (int64_t f = 0; f < functions; ++f)
      for (int64_t j = 0; j < n; ++j) {
        const T *v = from + (f * S + j) * nder;
        T *to = c.r + (F + j) * layout.site + (f0 + f) * layout.func;
        for (int64_t k = 0; k < nder; ++k) to[k * layout.slot] = v[k];
      }
  }

  int kernel(const DFInterpKernel<T, C> *table, const T *x, int64_t S, int64_t n, int64_t count,
             const T *s, int64_t f, const C *cells, const int64_t *pos, T *out, InterpCallback<T> cb,
             void *params) const {
    return table[c.kind](c.nx, x, c.xHint, c.xStep, c.ic, c.icType, c.searchMethod, S, n, count, s,
                         c.y, c.ny, f, c.yHint, c.order, c.coeffs, cells, c.intFlags, pos, out, 0,
                         c.ndorder, c.dorder, c.nder, c.orderFlags, cb, params);
  }

  // Without callbacks: search into the cells, one kernel call per function.
  int run(const Buffers<T, C> &b, int64_t F, int64_t n, C &position) const {
    const T *s = sites(F, n, b.sites);
    C *cells = cellsInUse ? static_cast<C *>(c.cell) + F : b.cells;
    int st = 0;
    if (!givenCells) {
      st = search_cells(s, n, cells, b.flags, position);
      if (st < 0) return st;
    }
    for (int64_t f = 0; f < c.ny; ++f) {
      T *out = inRows ? c.r + (f * c.nsite + F) * c.nder : b.slice;
      std::memset(out, 0, (size_t)(n * c.nder) * sizeof(T));
      st = kernel(plain, c.x, c.nsite, n, n, s, f, cells, nullptr, out, nullptr, nullptr);
      if (st < 0) return st;
      if (!inRows) move(out, n, F, n, f, 1);
    }
    return st;
  }

  // With callbacks: left, inside and right groups, one kernel call each.
  int run(const Buffers<T, C> &b, Groups<T, C> &g, int64_t F, int64_t n, C &position) const {
    const T *s = sites(F, n, b.sites);
    const int64_t S = inRows ? c.nsite : n, nder = c.nder;
    T *p = inRows ? c.r + F * nder : b.slice;
    for (int64_t f = 0; f < c.ny; ++f) std::memset(p + f * S * nder, 0, (size_t)(n * nder) * sizeof(T));

    // Split: runs of the sites for sorted sites (everything after the
    // inside run is right of it), otherwise by value, NaN inside.
    const bool sorted = c.searchMethod == DF_SEARCH_SORTED;
    const T *gs[3];
    int64_t begin = 0, end = n;
    if (sorted) {
      while (begin < n && left_of(s[begin])) ++begin;
      end = begin;
      while (end < n && s[end] <= rightEnd) ++end;
      g.count[0] = begin, g.count[1] = end - begin, g.count[2] = n - end;
      gs[0] = s, gs[1] = s + begin, gs[2] = s + end;
    } else {
      g.count[0] = g.count[1] = g.count[2] = 0;
      for (int64_t j = 0; j < n; ++j) {
        const int k = left_of(s[j]) ? 0 : s[j] > rightEnd ? 2 : 1;
        g.site[k][g.count[k]] = s[j];
        g.pos[k][g.count[k]++] = j;
      }
      gs[0] = g.site[0], gs[1] = g.site[1], gs[2] = g.site[2];
    }
    const C leftIndex = 0, rightIndex = (C)last;
    for (int64_t i = 0; i < g.count[0]; ++i) g.index[0][i] = leftIndex, g.left[0][i] = x0;
    for (int64_t i = 0; i < g.count[2]; ++i) g.index[2][i] = rightIndex, g.left[2][i] = xL;

    const auto group = [&](int k, InterpCallback<T> cb, void *params) {
      if (g.count[k] == 0) return 0;
      const int st = kernel(user, rule.partition ? c.x : g.left[k], S, n, g.count[k], gs[k], 0, g.index[k],
                            sorted ? nullptr : g.pos[k], p, cb, params);
      if (sorted) p += g.count[k] * nder;
      return st;
    };

    int st = group(0, c.leCb, c.leParams);
    if (st < 0) return st;
    C *given = cellsInUse ? static_cast<C *>(c.cell) + F : nullptr;
    if (g.count[1] > 0) {
      const int64_t m = g.count[1];
      const C *found = g.inside;
      if (givenCells) {
        if (sorted) {
          found = given + begin;
        } else {
          for (int64_t i = 0; i < m; ++i) g.inside[i] = given[g.pos[1][i]];
        }
      } else {
        const int sst = search_cells(gs[1], m, g.inside, b.flags, position);
        if (sst < 0) return sst;
      }
      if (cellsInUse && !givenCells) write_cells(s, n, given, found, begin, end, sorted);
      for (int64_t i = 0; i < m; ++i) {
        const int64_t k = rule.inside(in, gs[1][i], (int64_t)found[i]);
        g.index[1][i] = (C)k;
        g.left[1][i] = in.point(rule.partition ? 0 : k);
      }
      st = group(1, c.iCb, c.iParams);
      if (st < 0) return st;
    } else if (cellsInUse && !givenCells) {
      write_cells(s, n, given, g.inside, begin, end, sorted);
    }
    // The look-up's right group can only hold sites after the inside run of
    // sorted sites, which stand for no point.
    if (rule.partition && g.count[2] > 0) return DF_ERR_LOOKUP_SITE;
    const int rst = group(2, c.reCb, c.reParams);
    if (g.count[2] > 0) st = rst;
    if (st < 0) return st;
    if (!inRows) move(b.slice, S, F, n, 0, c.ny);
    return st;
  }

  // The cells of the piece's sites in site order: 0 left of the partition,
  // nx right of it, the searched cells of the inside sites.  With sorted
  // sites the sites after the inside run get 0 or nx by their value.
  void write_cells(const T *s, int64_t n, C *out, const C *found, int64_t begin, int64_t end,
                   bool sorted) const {
    const C right = (C)c.nx;
    if (sorted) {
      for (int64_t j = 0; j < begin; ++j) out[j] = 0;
      for (int64_t j = begin; j < end; ++j) out[j] = found[j - begin];
      for (int64_t j = end; j < n; ++j) out[j] = s[j] < x0 ? 0 : right;
      return;
    }
    int64_t next = 0;
    for (int64_t j = 0; j < n; ++j) out[j] = left_of(s[j]) ? 0 : s[j] > rightEnd ? right : found[next++];
  }
};

// ---------------------------------------------------------------------------
// Work items
// ---------------------------------------------------------------------------

// The steps of one work item, or of a run on the calling thread: `count`
// steps of `stepSites` sites from site F, then none.  Returns the status of
// the last kernel call, or the first negative status.
template <typename T, typename C, bool User>
int run_steps(const Piece<T, C> &piece, const Buffers<T, C> &b, Groups<T, C> *g, int64_t F, int64_t steps,
              int64_t stepSites, C &position) {
  int st = 0;
  for (int64_t k = 0; k < steps; ++k, F += stepSites) {
    if constexpr (User)
      st = piece.run(b, *g, F, stepSites, position);
    else
      st = piece.run(b, F, stepSites, position);
    if (st < 0) return st;
  }
  return st;
}

// The group arrays of a thread that runs the callback pipeline.
struct NoGroups {};
template <typename T, typename C, bool User>
using GroupStorage = std::conditional_t<User, Groups<T, C>, NoGroups>;
template <typename T, typename C, bool User>
Groups<T, C> *groups_of(GroupStorage<T, C, User> &storage) {
  if constexpr (User)
    return &storage;
  else
    return nullptr;
}

template <typename T, typename C, bool User>
int64_t interp_worker(int64_t item, int64_t thread, int64_t, void *context) {
  auto &ctx = *static_cast<DFInterpWorkerContext<T> *>(context);
  const Piece<T, C> piece(ctx);
  alignas(64) C cells[kStep];
  alignas(64) int32_t flags[kStep];
  alignas(64) T sites[kStep];
  GroupStorage<T, C, User> groups;
  T *slice = ctx.resultHint == DF_STORAGE_ROWS ? ctx.r : ctx.resultBuffer + thread * (kStep * ctx.ny * ctx.nder);
  const Buffers<T, C> b{cells, flags, sites, slice};
  C position = 0;
  const int64_t F = ctx.firstSite + item * ctx.subBlocks * ctx.subBlockSites;
  const int st = run_steps<T, C, User>(piece, b, groups_of<T, C, User>(groups), F, ctx.subBlocks,
                                       ctx.subBlockSites, position);
  if (st < 0) __atomic_store_n(&ctx.status, st, __ATOMIC_RELAXED);
  return 0;
}

}  // namespace

// The workers of both precisions, by cell width and form.
#define DF_INTERP_WORKER(p, T, Width, C, Form, User)                                                \
  extern "C" int64_t cvn_df_kernel_##p##DFInterpolate1DWorker##Width##Form(int64_t item, int64_t thread, \
                                                                          int64_t v, void *ctx) {  \
    return interp_worker<T, C, User>(item, thread, v, ctx);                                         \
  }
#define DF_INTERP_WORKERS(p, T)                    \
  DF_INTERP_WORKER(p, T, 32, int32_t, , false)     \
  DF_INTERP_WORKER(p, T, 64, int64_t, , false)     \
  DF_INTERP_WORKER(p, T, 32, int32_t, User, true)  \
  DF_INTERP_WORKER(p, T, 64, int64_t, User, true)
DF_INTERP_WORKERS(s, float)
DF_INTERP_WORKERS(d, double)
#undef DF_INTERP_WORKERS
#undef DF_INTERP_WORKER

namespace {

template <typename T, typename C, bool User>
CvnThreadWorker worker_of() {
  constexpr bool single = sizeof(T) == 4, narrow = sizeof(C) == 4;
  if constexpr (User)
    return single ? (narrow ? cvn_df_kernel_sDFInterpolate1DWorker32User : cvn_df_kernel_sDFInterpolate1DWorker64User)
                  : (narrow ? cvn_df_kernel_dDFInterpolate1DWorker32User : cvn_df_kernel_dDFInterpolate1DWorker64User);
  else
    return single ? (narrow ? cvn_df_kernel_sDFInterpolate1DWorker32 : cvn_df_kernel_sDFInterpolate1DWorker64)
                  : (narrow ? cvn_df_kernel_dDFInterpolate1DWorker32 : cvn_df_kernel_dDFInterpolate1DWorker64);
}

// Runs every piece of the call on the calling thread, from site F on.
template <typename T, typename C, bool User>
int serial_run(const DFInterpWorkerContext<T> &ctx, const Buffers<T, C> &b, int64_t F) {
  const Piece<T, C> piece(ctx);
  GroupStorage<T, C, User> groups;
  C position = 0;
  int st = 0;
  while (F < ctx.nsite) {
    const int64_t n = ctx.nsite - F < kStep ? ctx.nsite - F : kStep;
    st = run_steps<T, C, User>(piece, b, groups_of<T, C, User>(groups), F, 1, n, position);
    if (st < 0) return st;
    F += n;
  }
  return st;
}

// The general path's runs once the context is filled: serially, or in
// parallel passes with the rest on the calling thread.
template <typename T, typename C, bool User>
int general_run(DFInterpWorkerContext<T> &ctx, const Buffers<T, C> &b, int64_t maxThreads,
                const CvnThreadServices *thr) {
  const int64_t nsite = ctx.nsite;
  if (maxThreads <= 1 || nsite <= kSerialSites) return serial_run<T, C, User>(ctx, b, 0);
  const int64_t itemSites = kBlockSteps * kStep;
  const int64_t blocks = nsite / itemSites;
  int64_t done = blocks * itemSites;
  const int64_t threads = blocks < maxThreads ? blocks : maxThreads;
  ctx.subBlocks = kBlockSteps;
  ctx.subBlockSites = kStep;
  ctx.firstSite = 0;
  ctx.status = 0;
  thread_table(thr).parallelFor(blocks, threads, &ctx, worker_of<T, C, User>());
  if (ctx.status < 0) return ctx.status;
  const int64_t rest = nsite - done;
  if (rest > kStep) {
    const int64_t subs = rest / kStep;
    ctx.subBlocks = 1;
    ctx.firstSite = done;
    thread_table(thr).parallelFor(subs, subs < threads ? subs : threads, &ctx, worker_of<T, C, User>());
    if (ctx.status < 0) return ctx.status;
    done += subs * kStep;
  }
  return done < nsite ? serial_run<T, C, User>(ctx, b, done) : 0;
}

// The calling thread's scratch: one block from the host in the AVX2 build
// (9808 bytes for floats, 18512 for doubles), the export's own frame in the
// compatible build.
template <typename T>
class WorkArea {
 public:
  WorkArea() = default;
  WorkArea(const WorkArea &) = delete;
  WorkArea &operator=(const WorkArea &) = delete;
  ~WorkArea() {
    if (!kCompat) cvn_serv_deallocate(block_);
  }
  bool get() {
    unsigned char *start;
    if constexpr (kCompat) {
      start = local_;
    } else {
      block_ = cvn_serv_allocate(kWorkAreaBytes, 128);
      if (!block_) return false;
      start = static_cast<unsigned char *>(block_);
    }
    base_ = reinterpret_cast<unsigned char *>(((uintptr_t)start + 64) & ~(uintptr_t)63);
    return true;
  }
  void *cells() const { return base_; }
  int32_t *flags() const { return reinterpret_cast<int32_t *>(base_ + kCellBytes); }
  T *sites() const { return reinterpret_cast<T *>(base_ + kCellBytes + kFlagBytes); }
  T *result() const { return reinterpret_cast<T *>(base_ + kResultOffset); }

 private:
  static constexpr bool kSingle = sizeof(T) == 4;
  static constexpr int64_t kWorkAreaBytes = kSingle ? 9808 : 18512;
  static constexpr int64_t kCellBytes = kCompat ? 8 * kStep : 576;
  static constexpr int64_t kFlagBytes = kCompat ? 4 * kStep : kSingle ? 640 : 896;
  static constexpr int64_t kResultOffset = kCompat ? 20 * kStep : kSingle ? 1536 : 2048;
  static_assert(kCellBytes >= 8 * kStep && kFlagBytes >= 4 * kStep);
  static_assert(kCellBytes + kFlagBytes + (int64_t)sizeof(T) * kStep <= kResultOffset);
  static_assert(kCompat || kResultOffset + (int64_t)sizeof(T) * kBufferValues + 64 <= kWorkAreaBytes);
  void *block_ = nullptr;
  unsigned char *base_ = nullptr;
  alignas(64) unsigned char local_[kCompat ? kResultOffset + sizeof(T) * kBufferValues + 64 : 1];
};

// ---------------------------------------------------------------------------
// The entry
// ---------------------------------------------------------------------------

// The requested orders: every non-zero entry of dorder counts once; none
// at all asks for the value.
int64_t count_orders(int64_t ndorder, const void *dorder, bool wide, int64_t flags[4]) {
  flags[0] = flags[1] = flags[2] = flags[3] = 0;
  int64_t nder = 0;
  for (int64_t k = 0; k < ndorder; ++k) {
    const bool requested = wide ? static_cast<const int64_t *>(dorder)[k] != 0
                                : static_cast<const int32_t *>(dorder)[k] != 0;
    if (!requested) continue;
    ++nder;
    if (k < 4) flags[k] = 1;
  }
  if (nder == 0) flags[0] = nder = 1;
  return nder;
}

// n x m x k, saturating at INT64_MAX.
int64_t product3(int64_t n, int64_t m, int64_t k) {
  int64_t a, b;
  if (__builtin_mul_overflow(n, m, &a) || __builtin_mul_overflow(a, k, &b)) return INT64_MAX;
  return b;
}

// Arguments of one call.
template <typename T>
struct Request {
  DFTask1D *task;
  int64_t callType, nsite;
  const T *site;
  int64_t siteHint, ndorder;
  const void *dorder;
  const T *datahint;
  T *r;
  int64_t resultHint;
  void *cell;
  InterpCallback<T> le, re, ic;
  void *leParams, *reParams, *icParams;
  SearchCallback<T> searchCb;
  void *searchParams;
  int64_t kind, method;
};

// The context of a call, without its buffers.
template <typename T>
DFInterpWorkerContext<T> context_of(const Request<T> &q, int32_t intFlags) {
  const DFTask1D *t = q.task;
  DFInterpWorkerContext<T> c{};
  c.subBlocks = kBlockSteps;
  c.subBlockSites = kStep;
  c.callType = q.callType;
  c.nx = t->nx;
  c.xHint = t->xHint;
  c.ny = t->ny > 0 ? t->ny : 1;
  c.yHint = t->yHint;
  c.nsite = q.nsite > 0 ? q.nsite : 0;
  c.siteHint = q.siteHint;
  c.order = t->order;
  c.kind = q.kind;
  c.icType = t->icType;
  c.resultHint = q.resultHint;
  c.ndorder = q.ndorder;
  c.searchMethod = q.method;
  c.xStep = partition_step<T>(t);
  c.siteStep = (q.siteHint & DF_SITE_HINT_UNIFORM) && q.nsite > 1 ? (q.site[1] - q.site[0]) / (T)(q.nsite - 1) : 0;
  c.searchParam = q.method == DF_SEARCH_CELLS_GIVEN ? 0 : search_parameter(t, q.method, c.xStep, q.datahint);
  c.bucketCount = t->bucketCount;
  c.buckets = t->buckets;
  c.intFlags = intFlags;
  c.dorder = q.dorder;
  c.cell = q.cell;
  c.x = partition<T>(t);
  c.y = t->y;
  c.ic = static_cast<const T *>(t->ic);
  c.coeffs = t->coeffs;
  c.site = q.site;
  c.datahint = q.datahint;
  c.r = q.r;
  c.leCb = q.le;
  c.reCb = q.re;
  c.iCb = q.ic;
  c.searchCb = q.searchCb;
  c.leParams = q.leParams;
  c.reParams = q.reParams;
  c.iParams = q.icParams;
  c.searchParams = q.searchParams;
  return c;
}

template <typename T, typename C>
int dispatch_serial(const DFInterpWorkerContext<T> &ctx, const Buffers<T, C> &b, bool callbacks) {
  return callbacks ? serial_run<T, C, true>(ctx, b, 0) : serial_run<T, C, false>(ctx, b, 0);
}

// The general path.  Without a threading table it runs on the calling
// thread; a thread limit below 1 counts as 1 (the calling thread's slice).
template <typename T>
DFStatus general_path(const Request<T> &q, int32_t intFlags, const CvnThreadServices *thr) {
  WorkArea<T> work;
  if (!work.get()) return DF_ERR_MEM_ALLOC;
  DFInterpWorkerContext<T> ctx = context_of(q, intFlags);
  int64_t orderFlags[4];
  ctx.nder = count_orders(q.ndorder, q.dorder, intFlags & 1, orderFlags);
  ctx.orderFlags = orderFlags;
  const bool callbacks = q.le || q.re || q.ic;

  int64_t maxThreads = thread_table(thr).maxThreads();
  if (maxThreads < 1) maxThreads = 1;
  T *allocated = nullptr;
  if (ctx.resultHint == DF_STORAGE_ROWS) {
    ctx.resultBuffer = ctx.r;
  } else {
    const int64_t values = product3(maxThreads, ctx.ny * kStep, ctx.nder);
    if (values > kBufferValues) {
      if (values == INT64_MAX || (uint64_t)values > SIZE_MAX / sizeof(T)) return DF_ERR_MEM_ALLOC;
      allocated = static_cast<T *>(cvn_serv_allocate((size_t)values * sizeof(T), 128));
      if (!allocated) return DF_ERR_MEM_ALLOC;
      ctx.resultBuffer = allocated;
    } else {
      ctx.resultBuffer = work.result();
    }
  }

  // 64-bit cells for the caller's 64-bit cells, or for huge partitions when
  // the cells stay internal; the compatible build always uses 64-bit
  // internal cells.
  const bool cellsInUse = (intFlags & 2) != 0;
  const bool wide = cellsInUse ? (intFlags & 1) != 0 : (kCompat || ctx.nx >= kWidePartition);
  int st;
  const auto run = [&]<typename C>() {
    const Buffers<T, C> b{static_cast<C *>(work.cells()), work.flags(), work.sites(), ctx.resultBuffer};
    return callbacks ? general_run<T, C, true>(ctx, b, maxThreads, thr)
                     : general_run<T, C, false>(ctx, b, maxThreads, thr);
  };
  st = wide ? run.template operator()<int64_t>() : run.template operator()<int32_t>();
  cvn_serv_deallocate(allocated);
  return st;
}

// The small-batch path: one piece of nsite < 32 sites on the calling
// thread, 32-bit cells, results staged in this frame unless in rows.
template <typename T>
DFStatus small_batch(const Request<T> &q, int32_t intFlags) {
  if (q.nsite <= 0) return DF_STATUS_OK;
  DFInterpWorkerContext<T> ctx = context_of(q, intFlags);
  int64_t orderFlags[4];
  ctx.nder = count_orders(q.ndorder, q.dorder, false, orderFlags);
  ctx.orderFlags = orderFlags;
  alignas(64) T staging[kStaging<T>];
  alignas(64) int32_t cells[kStep];
  alignas(64) int32_t flags[kStep];
  alignas(64) T sites[kStep];
  ctx.resultBuffer = ctx.resultHint == DF_STORAGE_ROWS ? ctx.r : staging;
  const Buffers<T, int32_t> b{cells, flags, sites, ctx.resultBuffer};
  return dispatch_serial(ctx, b, q.le || q.re || q.ic);
}

// Values a small batch stages: all functions with callbacks, one without.
template <typename T>
bool fits_staging(const Request<T> &q, int64_t resultHint) {
  if (resultHint == DF_STORAGE_ROWS) return true;
  int64_t flags[4];
  const int64_t nder = count_orders(q.ndorder, q.dorder, false, flags);
  const int64_t functions = q.le || q.re || q.ic ? (q.task->ny > 0 ? q.task->ny : 1) : 1;
  return product3(functions, q.nsite, nder) <= kStaging<T>;
}

// The single-site path: one site, at most one function of a linear,
// quadratic or cubic spline; the side's callback or one kernel call.  The
// piece of a site that is no number stays within the pieces.
template <typename T>
DFStatus single_site(const Request<T> &q) {
  const DFTask1D *t = q.task;
  const int64_t nx = t->nx;
  const T *x = partition<T>(t);
  const bool uniform = (t->xHint & DF_PARTITION_HINT_UNIFORM) != 0;
  const bool wide = wide_integers(t);
  int64_t flags[4];
  const int64_t nder = count_orders(q.ndorder, q.dorder, wide, flags);
  const T s = q.site[0];
  const T h = partition_step<T>(t);
  const T xr = uniform ? x[1] : x[nx - 1];

  int64_t cell;
  InterpCallback<T> cb;
  void *params;
  if (s < x[0]) {
    cell = 0, cb = q.le, params = q.leParams;
  } else if (s > xr) {
    cell = nx, cb = q.re, params = q.reParams;
  } else {
    cb = q.ic, params = q.icParams;
    if (q.method == DF_SEARCH_CELLS_GIVEN) {
      cell = wide ? static_cast<const int64_t *>(q.cell)[0] : static_cast<const int32_t *>(q.cell)[0];
      cell = cell < 1 ? 1 : cell > nx - 1 ? nx - 1 : cell;
    } else {
      int64_t position = 0;
      int32_t flag = 0;
      search_routine<T, int64_t>(q.method)(nx, x, 1, &s, &position, search_parameter(t, q.method, h, q.datahint),
                                           q.datahint, t->bucketCount, t->buckets, &cell, 0, nullptr, nullptr,
                                           nullptr, &flag);
    }
  }
  if (cb) {
    int64_t n = 1, piece = cell - 1 < 0 ? 0 : cell - 1 > nx - 2 ? nx - 2 : cell - 1;
    T site = s;
    return cb(&n, &piece, &site, q.r, params, nullptr);
  }
  std::memset(q.r, 0, (size_t)nder * sizeof(T));
  return interp_kernels<T, int64_t, false>()[q.kind](nx, x, t->xHint, h, nullptr, 0, q.method, 1, 1, 1, &s, t->y, 1,
                                                    0, t->yHint, t->order, t->coeffs, &cell, wide, nullptr,
                                                    q.r, 0, q.ndorder, q.dorder, nder, flags, nullptr, nullptr);
}

template <typename T>
DFStatus interpolate(Request<T> &q, const CvnThreadServices *thr) {
  DFTask1D *t = q.task;
  if (!t) return DF_ERR_NULL_TASK;
  const bool allCallbacks = q.le && q.ic && q.re;
  q.kind = interpolant_kind(t->order, t->type, allCallbacks, true);
  if (q.kind < 0) return DF_ERR_SPLINE_TYPE;
  if (const DFStatus st = check_knots(t, q.kind)) return st;
  q.method = q.callType == DF_CALC_WITH_CELLS ? (int64_t)DF_SEARCH_CELLS_GIVEN
                                              : search_method(t, q.siteHint, q.datahint, q.searchCb != nullptr);
  if (q.method < 0) return DF_ERR_DATAHINT;
  // A request list that is not there asks for nothing: the values.
  if (!q.dorder) q.ndorder = 0;
  // The arrays the evaluation reads: coefficients unless all three
  // callbacks replace the kind's own evaluation, function values for the
  // step and look-up kinds.
  if (const DFStatus st = check_evaluation_arrays(t, q.kind, allCallbacks, t->ny > 0 ? t->ny : 1)) return st;

  const bool cellsInUse = (q.callType & DF_CALC_CELLS) || q.callType == DF_CALC_WITH_CELLS;
  if (cellsInUse && !q.cell) return DF_ERR_NULL_OUTPUT;
  if (q.nsite > 0 && !q.site) return DF_ERR_NULL_SITES;
  if (q.nsite > 0 && !q.r) return DF_ERR_NULL_OUTPUT;
  if (!kCompat && q.nsite == 1 && !(q.callType & DF_CALC_CELLS) && !(q.siteHint & DF_SITE_HINT_UNIFORM) &&
      q.kind <= DF_KIND_CUBIC && q.ndorder <= 4 && t->ny < 2 && !q.searchCb)
    return single_site(q);

  if (q.resultHint == DF_STORAGE_NONE || q.resultHint == DF_STORAGE_SEPARATE) q.resultHint = DF_STORAGE_ROWS;
  if (q.resultHint != DF_STORAGE_ROWS && q.resultHint != DF_STORAGE_COLS &&
      q.resultHint != DF_RESULT_LAYOUT_PER_SITE_A && q.resultHint != DF_RESULT_LAYOUT_PER_SITE_B)
    return DF_ERR_RESULT_HINT;
  // Bit 0: 64-bit caller integers, from the width word as every reader
  // takes it; bit 1: cells returned or given.
  const int32_t intFlags = (wide_integers(t) ? 1 : 0) | (cellsInUse ? 2 : 0);

  if (!kCompat && q.nsite < kSmallBatch && t->nx < kWidePartition && !(intFlags & 3) &&
      fits_staging(q, q.resultHint))
    return small_batch(q, intFlags);
  return general_path(q, intFlags, thr);
}

template <typename T>
DFStatus interpolate_export(DFTask1D *task, int64_t call_type, int64_t nsite, const T *site, int64_t site_hint,
                            int64_t ndorder, const void *dorder, const T *datahint, T *r, int64_t r_hint,
                            void *cell, InterpCallback<T> le_cb, void *le_params, InterpCallback<T> re_cb,
                            void *re_params, InterpCallback<T> i_cb, void *i_params,
                            SearchCallback<T> search_cb, void *search_params, const CvnThreadServices *thr) {
  Request<T> q{task,     call_type, nsite,     site,      site_hint, ndorder,       dorder,
               datahint, r,         r_hint,    cell,      le_cb,     re_cb,         i_cb,
               le_params, re_params, i_params, search_cb, search_params, 0,          0};
  return interpolate(q, thr);
}

}  // namespace
}  // namespace cvn::df

using namespace cvn::df;

CVN_EXPORT DFStatus cvn_df_kernel_dDFInterpolate1D(
    DFTask1D *task, int64_t call_type, int64_t, int64_t nsite, const double *site, int64_t site_hint,
    int64_t ndorder, const void *dorder, const double *datahint, double *r, int64_t r_hint, void *cell,
    DFInterpCallback le_cb, void *le_params, DFInterpCallback re_cb, void *re_params,
    DFInterpCallback i_cb, void *i_params, DFSearchCallbackD search_cb, void *search_params,
    const CvnThreadServices *thr) {
  return interpolate_export(task, call_type, nsite, site, site_hint, ndorder, dorder, datahint, r, r_hint, cell,
                            le_cb, le_params, re_cb, re_params, i_cb, i_params, search_cb, search_params, thr);
}

CVN_EXPORT DFStatus cvn_df_kernel_sDFInterpolate1D(
    DFTask1D *task, int64_t call_type, int64_t, int64_t nsite, const float *site, int64_t site_hint,
    int64_t ndorder, const void *dorder, const float *datahint, float *r, int64_t r_hint, void *cell,
    DFInterpCallbackS le_cb, void *le_params, DFInterpCallbackS re_cb, void *re_params,
    DFInterpCallbackS i_cb, void *i_params, DFSearchCallbackS search_cb, void *search_params,
    const CvnThreadServices *thr) {
  return interpolate_export(task, call_type, nsite, site, site_hint, ndorder, dorder, datahint, r, r_hint, cell,
                            le_cb, le_params, re_cb, re_params, i_cb, i_params, search_cb, search_params, thr);
}
