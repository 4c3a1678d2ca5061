// Integration in both precisions: the two exports, the driver that cuts the
// limit pairs into chunks of kIntegChunk and runs them on the calling
// thread or the host's threads, its two workers, and the pre-pass that
// integrates the whole pieces between two likely cells once per function.
//
// One chunk of pairs, on any thread: the left and the right limits (read,
// or generated from their two ends), the cells of each side by its search
// routine, then the plain kernel of the kind once per function, or the
// callback kernel once for all functions, and the integrals placed in the
// caller's layout.
#include <cstring>

#include "cvn_core.h"
#include "fitting/driver.h"
#include "fitting/integ.h"
#include "frame/export.h"
#include "frame/threads.h"
#include "vecmath/simd.h"

namespace cvn::df {
namespace {

using simd::mul_add;

// Chunks of one task of the first parallel pass; the counts from which the
// pairs go to the host's threads (by kind when either side's limits are
// searched as sorted).
constexpr int64_t kTaskChunks = kCompat ? 5 : 4;
constexpr int64_t kThreadPairs = kCompat ? 4096 : 256;
constexpr int64_t DFIntegThreadThreshold[kInterpKinds] = {640, 512, 512, 256, 640, 640, 640, 640};
// Values of the work area and of the span sums kept in the driver's frame.
constexpr int64_t kFrameValues = 2048;
constexpr int64_t kFrameSpanFunctions = 16;

// The limits, cells and search flags of one chunk.
template <typename T>
struct ChunkArea {
  alignas(64) T left[kIntegChunk];
  alignas(64) T right[kIntegChunk];
  alignas(64) int64_t leftCells[kIntegChunk];
  alignas(64) int64_t rightCells[kIntegChunk];
  alignas(64) int32_t flags[kIntegChunk];
};

// Limits p ... p + n - 1 of one side: the caller's, or from evenly spaced
// ones, limit i = i step + lim[0] (the index as a T, the product fused).
template <typename T>
const T *side_limits(const T *lim, int64_t hint, T step, int64_t p, int64_t n, T *out) {
  using W1 = typename simd::lanes_of<T>::one;
  if (!(hint & DF_SITE_HINT_UNIFORM)) return lim + p;
  for (int64_t k = 0; k < n; ++k) out[k] = mul_add(W1((T)(p + k)), W1(step), W1(lim[0])).v;
  return out;
}

// The cells of one side.  The search sees cleared cells and flags: a
// caller's search callback that leaves them alone has every site searched.
template <typename T>
int search_side(const DFIntegrContext<T> &c, int64_t method, const T *limits, int64_t n, int64_t &state, T param,
                const T *datahint, int64_t *cells, int32_t *flags, int32_t side) {
  std::memset(cells, 0, (size_t)n * sizeof(int64_t));
  std::memset(flags, 0, (size_t)n * sizeof(int32_t));
  return integ_search_routine<T>(method)(c.nx, c.x, n, limits, &state, param, datahint, c.bucketCount, c.buckets,
                                         cells, c.intWidth, c.searchCallback, c.searchParams, &side, flags);
}

// One chunk of n pairs from pair p.  `block` is the thread's block of the
// work area (unused by plain kernels writing by function).  Returns the
// first negative status, else the status of the last call made.
template <typename T, bool User>
int run_chunk(const DFIntegrContext<T> &c, int64_t p, int64_t n, T *block, int64_t &leftState,
              int64_t &rightState, ChunkArea<T> &a) {
  const T *L = side_limits(c.llim, c.llimHint, c.leftLimitStep, p, n, a.left);
  const T *R = side_limits(c.rlim, c.rlimHint, c.rightLimitStep, p, n, a.right);
  int st = search_side(c, c.leftMethod, L, n, leftState, c.leftSearchParam, c.lDataHint, a.leftCells, a.flags, 0);
  if (st < 0) return st;
  st = search_side(c, c.rightMethod, R, n, rightState, c.rightSearchParam, c.rDataHint, a.rightCells, a.flags, 1);
  if (st < 0) return st;
  const int64_t ny = c.ny;
  const bool byFunction = c.resultLayout == DF_INTEG_LAYOUT_FUNCTIONS;
  if constexpr (User) {
    st = integ_user_kernels<T>()[c.kind](c.nx, c.x, c.xHint, c.partitionStep, c.coeffs, n, L, a.leftCells, R,
                                         a.rightCells, c.ic, c.icType, c.values, ny, c.yHint, c.order, c.lDataHint,
                                         c.rDataHint, block, c.leCallback, c.leParams, c.reCallback, c.reParams,
                                         c.iCallback, c.iParams, c.intWidth);
    if (st < 0) return st;
    for (int64_t k = 0; k < n; ++k)
      for (int64_t j = 0; j < ny; ++j) {
        const T v = block[(k + 1) * ny + j];
        if (byFunction)
          c.r[j * c.nlim + p + k] = v;
        else
          c.r[(p + k) * ny + j] = v;
      }
    return st;
  } else {
    for (int64_t j = 0; j < ny; ++j) {
      T *out = byFunction ? c.r + j * c.nlim + p : block;
      st = integ_kernels<T>()[c.kind](c.nx, c.x, c.xHint, c.partitionStep, c.coeffs, n, L, a.leftCells, R,
                                      a.rightCells, c.ic, c.icType, c.values, ny, j, c.yHint, c.order, c.llimHint,
                                      c.rlimHint, c.lDataHint, c.rDataHint, out, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, c.peakSumsValid, c.peakCellA, c.peakCellB, c.peakCellC,
                                      c.peakCellD, c.peakSums);
      if (st < 0) return st;
      if (!byFunction)
        for (int64_t k = 0; k < n; ++k) c.r[(p + k) * ny + j] = out[k];
    }
    return st;
  }
}

// Values of one thread's block of the work area.
template <typename T, bool User>
int64_t block_values(const DFIntegrContext<T> &c) {
  return (User ? kIntegChunk + 1 : kIntegChunk) * c.ny;
}

template <typename T, bool User>
int64_t integ_worker(int64_t task, int64_t thread, int64_t, void *context) {
  auto &c = *static_cast<DFIntegrContext<T> *>(context);
  ChunkArea<T> a;
  int64_t leftState = c.leftSearchState, rightState = c.rightSearchState;
  const bool blocks = User || c.resultLayout == DF_INTEG_LAYOUT_PAIRS;
  T *block = blocks ? c.resultArea + thread * block_values<T, User>(c) : nullptr;
  int64_t p = c.firstPair + task * c.chunksPerTask * c.chunkSize;
  for (int64_t k = 0; k < c.chunksPerTask; ++k, p += c.chunkSize) {
    const int st = run_chunk<T, User>(c, p, c.chunkSize, block, leftState, rightState, a);
    if (st < 0) {
      __atomic_store_n(&c.status, st, __ATOMIC_RELAXED);
      return 0;
    }
  }
  return 0;
}

}  // namespace

#define DF_INTEG_WORKER(p, T, Form, User)                                                                  \
  extern "C" int64_t cvn_df_kernel_##p##DFIntegrate1DWorker##Form(int64_t task, int64_t thread, int64_t v, \
                                                                  void *ctx) {                            \
    return integ_worker<T, User>(task, thread, v, ctx);                                                   \
  }
DF_INTEG_WORKER(s, float, , false)
DF_INTEG_WORKER(s, float, User, true)
DF_INTEG_WORKER(d, double, , false)
DF_INTEG_WORKER(d, double, User, true)
#undef DF_INTEG_WORKER

namespace {

template <typename T, bool User>
CvnThreadWorker integ_worker_of() {
  if constexpr (sizeof(T) == 4)
    return User ? cvn_df_kernel_sDFIntegrate1DWorkerUser : cvn_df_kernel_sDFIntegrate1DWorker;
  else
    return User ? cvn_df_kernel_dDFIntegrate1DWorkerUser : cvn_df_kernel_dDFIntegrate1DWorker;
}

// A block of T values: in `local` up to its size, else from the host.
template <typename T>
class Area {
 public:
  Area() = default;
  Area(const Area &) = delete;
  Area &operator=(const Area &) = delete;
  ~Area() { cvn_serv_deallocate(heap_); }
  T *get(int64_t values, T *local, int64_t localValues) {
    if (values <= localValues) return local;
    if ((uint64_t)values > SIZE_MAX / sizeof(T)) return nullptr;
    heap_ = static_cast<T *>(cvn_serv_allocate((size_t)values * sizeof(T), 128));
    return heap_;
  }

 private:
  T *heap_ = nullptr;
};

// Arguments of one call, and what the export settled.
template <typename T>
struct Request {
  DFTask1D *task;
  int64_t nlim;
  const T *llim;
  int64_t llimHint;
  const T *rlim;
  int64_t rlimHint;
  const T *lDataHint, *rDataHint;
  T *r;
  int64_t rHint;
  IntegrCallback<T> le, re, ic;
  void *leParams, *reParams, *icParams;
  SearchCallback<T> searchCb;
  void *searchParams;
  int64_t kind, leftMethod, rightMethod, layout;
};

// Fills the span sums of every function with the plain kernel over the
// pairs (point a - 1, point a), (point a, point c - 1), (point c - 1,
// point c): inner = the middle pair, outer = the three.
template <typename T>
void fill_span(DFIntegrContext<T> &c, const int64_t cells[4], T *sums) {
  const T *x = c.x;
  const T lefts[3] = {x[cells[0] - 1], x[cells[1] - 1], x[cells[2] - 1]};
  const T rights[3] = {x[cells[1] - 1], x[cells[2] - 1], x[cells[3] - 1]};
  const int64_t leftCells[3] = {cells[0], cells[1], cells[2]};
  const int64_t rightCells[3] = {cells[1], cells[2], cells[3]};
  for (int64_t j = 0; j < c.ny; ++j) {
    T v[3];
    integ_kernels<T>()[c.kind](c.nx, c.x, c.xHint, c.partitionStep, c.coeffs, 3, lefts, leftCells, rights,
                               rightCells, c.ic, c.icType, c.values, c.ny, j, c.yHint, c.order, c.llimHint,
                               c.rlimHint, c.lDataHint, c.rDataHint, v, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, 0, 0, 0, 0, 0, nullptr);
    sums[2 * j] = v[1];
    sums[2 * j + 1] = (v[0] + v[2]) + v[1];
  }
  c.peakSumsValid = 1;
  c.peakCellA = cells[0], c.peakCellB = cells[1], c.peakCellC = cells[2], c.peakCellD = cells[3];
  c.peakSums = sums;
}

// The pairs of the call once the context is filled: serially, or in two
// parallel passes (tasks of kTaskChunks chunks while there are at least as
// many as threads, then tasks of one chunk, a pass of none included) and
// the last pairs on the calling thread.
template <typename T, bool User>
DFStatus run_pairs(DFIntegrContext<T> &c, int64_t threads, const CvnThreadServices *thr) {
  const int64_t nlim = c.nlim;
  ChunkArea<T> a;
  int64_t leftState = c.leftSearchState, rightState = c.rightSearchState;
  const bool sorted = c.leftMethod == DF_SEARCH_SORTED || c.rightMethod == DF_SEARCH_SORTED;
  const int64_t threshold = !kCompat && sorted ? DFIntegThreadThreshold[c.kind] : kThreadPairs;
  int64_t done = 0;
  if (threads > 1 && nlim >= threshold) {
    const CvnThreadWorker worker = integ_worker_of<T, User>();
    c.status = 0;
    const int64_t big = nlim / (kTaskChunks * kIntegChunk);
    if (big >= threads) {
      c.chunksPerTask = kTaskChunks, c.firstPair = 0;
      thread_table(thr).parallelFor(big, threads, &c, worker);
      if (c.status < 0) return c.status;
      done = big * kTaskChunks * kIntegChunk;
    }
    const int64_t tasks = (nlim - done) / kIntegChunk;
    c.chunksPerTask = 1, c.firstPair = done;
    thread_table(thr).parallelFor(tasks, tasks < threads ? tasks : threads, &c, worker);
    if (c.status < 0) return c.status;
    done += tasks * kIntegChunk;
  }
  int st = 0;
  for (; done < nlim; done += kIntegChunk) {
    const int64_t n = nlim - done < kIntegChunk ? nlim - done : kIntegChunk;
    st = run_chunk<T, User>(c, done, n, c.resultArea, leftState, rightState, a);
    if (st < 0) return st;
  }
  return st;
}

template <typename T>
DFStatus integrate_body(const Request<T> &q, const CvnThreadServices *thr) {
  const DFTask1D *t = q.task;
  const bool callbacks = q.le || q.re || q.ic;
  if (const DFStatus st = check_evaluation_arrays(t, q.kind, q.le && q.re && q.ic, t->ny)) return st;
  const bool steps = q.kind == DF_KIND_STEP_RIGHT || q.kind == DF_KIND_STEP_LEFT;

  DFIntegrContext<T> c{};
  c.chunksPerTask = 1;
  c.chunkSize = kIntegChunk;
  c.nx = t->nx;
  c.xHint = t->xHint;
  c.ny = t->ny > 0 ? t->ny : 0;
  c.yHint = steps ? t->yHint : 0;
  c.nlim = q.nlim > 0 ? q.nlim : 0;
  c.llimHint = q.llimHint;
  c.rlimHint = q.rlimHint;
  c.order = t->order;
  c.kind = q.kind;
  c.icType = t->icType;
  c.resultLayout = q.layout;
  c.leftMethod = q.leftMethod;
  c.rightMethod = q.rightMethod;
  c.partitionStep = partition_step<T>(t);
  c.leftSearchParam = search_parameter(t, q.leftMethod, c.partitionStep, q.lDataHint);
  c.rightSearchParam = search_parameter(t, q.rightMethod, c.partitionStep, q.rDataHint);
  c.bucketCount = t->bucketCount;
  c.buckets = t->buckets;
  c.bucketScale = bucket_scale<T>(t);
  // The searches write 64-bit cells for a cell format of 0 or 1.
  c.intWidth = wide_integers(t) ? 1 : 0;
  c.x = partition<T>(t);
  c.values = steps ? t->y : nullptr;
  c.ic = static_cast<const T *>(t->ic);
  c.coeffs = t->coeffs;
  c.llim = q.llim;
  c.rlim = q.rlim;
  c.lDataHint = q.lDataHint;
  c.rDataHint = q.rDataHint;
  c.r = q.r;
  c.leCallback = q.le, c.reCallback = q.re, c.iCallback = q.ic;
  c.searchCallback = q.searchCb;
  c.leParams = q.leParams, c.reParams = q.reParams, c.iParams = q.icParams;
  c.searchParams = q.searchParams;

  alignas(64) T frameSums[2 * kFrameSpanFunctions];
  Area<T> spanArea;
  int64_t cells[4];
  if (likely_span_cells(c.nx, c.xHint, c.kind, callbacks, c.lDataHint, c.rDataHint, cells)) {
    T *sums = spanArea.get(2 * c.ny, frameSums, 2 * kFrameSpanFunctions);
    if (!sums) return DF_ERR_MEM_ALLOC;
    fill_span(c, cells, sums);
  }

  const auto step = [&](const T *lim, int64_t hint) {
    return (hint & DF_SITE_HINT_UNIFORM) && q.nlim > 1 ? (lim[1] - lim[0]) / (T)(q.nlim - 1) : (T)0;
  };
  c.leftLimitStep = step(q.llim, q.llimHint);
  c.rightLimitStep = step(q.rlim, q.rlimHint);

  int64_t threads = thread_table(thr).maxThreads();
  if (threads < 1) threads = 1;
  alignas(64) T frameArea[kFrameValues];
  Area<T> workArea;
  if (callbacks || q.layout == DF_INTEG_LAYOUT_PAIRS) {
    const int64_t per = (callbacks ? kIntegChunk + 1 : kIntegChunk) * c.ny;
    int64_t values;
    if (__builtin_mul_overflow(per, threads, &values)) return DF_ERR_MEM_ALLOC;
    c.resultArea = workArea.get(values, frameArea, kFrameValues);
    if (!c.resultArea) return DF_ERR_MEM_ALLOC;
  } else {
    c.resultArea = q.r;
  }
  return callbacks ? run_pairs<T, true>(c, threads, thr) : run_pairs<T, false>(c, threads, thr);
}

template <typename T>
DFStatus integrate(Request<T> &q, const CvnThreadServices *thr) {
  const DFTask1D *t = q.task;
  if (!t) return DF_ERR_NULL_TASK;
  q.kind = interpolant_kind(t->order, t->type, q.le && q.ic && q.re, false);
  if (q.kind < 0) return DF_ERR_SPLINE_TYPE;
  if (const DFStatus st = check_knots(t, q.kind)) return st;
  q.leftMethod = search_method(t, q.llimHint, q.lDataHint, q.searchCb != nullptr);
  if (q.leftMethod < 0) return DF_ERR_DATAHINT;
  q.rightMethod = search_method(t, q.rlimHint, q.rDataHint, q.searchCb != nullptr);
  if (q.rightMethod < 0) return DF_ERR_DATAHINT;
  if (q.rHint == DF_STORAGE_NONE || q.rHint == DF_STORAGE_COLS)
    q.layout = DF_INTEG_LAYOUT_PAIRS;
  else if (q.rHint == DF_STORAGE_ROWS || q.rHint == DF_STORAGE_SEPARATE)
    q.layout = DF_INTEG_LAYOUT_FUNCTIONS;
  else
    return DF_ERR_INTEG_RESULT_HINT;
  if (q.nlim > 0 && (!q.llim || !q.rlim)) return DF_ERR_NULL_LIMITS;
  if (q.nlim > 0 && !q.r) return DF_ERR_NULL_OUTPUT;
  return integrate_body(q, thr);
}

template <typename T>
DFStatus integrate_export(DFTask1D *task, int64_t nlim, const T *llim, int64_t llimHint, const T *rlim,
                          int64_t rlimHint, const T *lDataHint, const T *rDataHint, T *r, int64_t rHint,
                          IntegrCallback<T> le, void *leParams, IntegrCallback<T> re, void *reParams,
                          IntegrCallback<T> ic, void *icParams, SearchCallback<T> searchCb, void *searchParams,
                          const CvnThreadServices *thr) {
  Request<T> q{task, nlim,     llim,     llimHint, rlim,     rlimHint,     lDataHint, rDataHint, r, rHint, le,
               re,   ic,       leParams, reParams, icParams, searchCb,     searchParams, 0,       0, 0,     0};
  return integrate(q, thr);
}

}  // namespace
}  // namespace cvn::df

using namespace cvn::df;

CVN_EXPORT DFStatus cvn_df_kernel_dDFIntegrate1D(DFTask1D *task, int64_t, int64_t nlim, const double *llim,
                                                 int64_t llim_hint, const double *rlim, int64_t rlim_hint,
                                                 const double *ldatahint, const double *rdatahint, double *r,
                                                 int64_t r_hint, DFIntegrCallback le_cb, void *le_params,
                                                 DFIntegrCallback re_cb, void *re_params, DFIntegrCallback i_cb,
                                                 void *i_params, DFSearchCallbackD search_cb, void *search_params,
                                                 const CvnThreadServices *thr) {
  return integrate_export(task, nlim, llim, llim_hint, rlim, rlim_hint, ldatahint, rdatahint, r, r_hint, le_cb,
                          le_params, re_cb, re_params, i_cb, i_params, search_cb, search_params, thr);
}

CVN_EXPORT DFStatus cvn_df_kernel_sDFIntegrate1D(DFTask1D *task, int64_t, int64_t nlim, const float *llim,
                                                 int64_t llim_hint, const float *rlim, int64_t rlim_hint,
                                                 const float *ldatahint, const float *rdatahint, float *r,
                                                 int64_t r_hint, DFIntegrCallbackS le_cb, void *le_params,
                                                 DFIntegrCallbackS re_cb, void *re_params, DFIntegrCallbackS i_cb,
                                                 void *i_params, DFSearchCallbackS search_cb, void *search_params,
                                                 const CvnThreadServices *thr) {
  return integrate_export(task, nlim, llim, llim_hint, rlim, rlim_hint, ldatahint, rdatahint, r, r_hint, le_cb,
                          le_params, re_cb, re_params, i_cb, i_params, search_cb, search_params, thr);
}
