// The construction frame of the Hermite-form cubic splines (Akima, Bessel,
// Hermite, Hyman).  On cell i the spline is y_i + t_i s + c2 s^2 + c3 s^3,
// s = x - x_i, with the secant m_i = (y_i+1 - y_i) / h_i and the node slopes
// t_i, t_i+1 of the kind:
//   c2 = (3 m_i - 2 t_i - t_i+1) / h_i,  c3 = (t_i + t_i+1 - 2 m_i) / h_i^2.
// A kind (a "member" below) says how a node slope is formed; the frame does
// everything else the same way for every kind:
//
//   - the check of periodic end values, the block plan, one work area per
//     call (a slice of S elements per thread), and the choice between the
//     calling thread (nx ny below 512) and the host's threads;
//   - the calling thread does, for every function in turn, the V end cells
//     at the left with the left handler, then the interior cells V ... e - 1
//     (e = nx - 1 - V) in runs of W, then the V end cells at the right with
//     the right handler, every quantity by the scalar order;
//   - a work item of the host's threads is a block of up to 2048 interior
//     cells of up to 4 functions: the left end cells in the first block, the
//     block's whole chunks of W cells by the vector order, the interior
//     cells after the last whole chunk of the partition by the scalar order,
//     the right end cells in the last block.
//
// Every run and every chunk computes from the data what it needs at its
// edges, so a node shared by two of them is formed twice, from the same
// inputs; two runs in the scalar order give it the same value.  The vector
// order differs from the scalar order only in its fused steps and in the
// association of c2 and c3 (and, for Akima, in the choice at a weight sum
// equal to the tolerance or NaN):
//
//   scalar  c2 = ((3 m - 2 t0) - t1) r      c3 = (((t0 + t1) - 2 m) r) r
//   vector  c2 = ((3 m - t1) - 2 t0) r      c3 = (((t1 - 2 m) + t0) r) r
//
// with 3 m - t1, the subtraction of 2 t0 and t1 - 2 m fused in the AVX2
// build (r = 1/h_i, or 1/h on a uniform partition).  Every width enters as a
// reciprocal 1 / h_i formed by a division, by which secants and
// coefficients are multiplied.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "cvn_core.h"
#include "cvn_df.h"
#include "fitting/construct.h"
#include "fitting/hermite_form/handlers.h"
#include "frame/export.h"
#include "frame/threads.h"

namespace cvn::df::hermite_form {

constexpr int64_t DF_CUBIC_BLOCK_CELLS = 2048;
constexpr int64_t DF_CUBIC_GROUP_FUNCTIONS = 4;
constexpr int64_t DF_CUBIC_PARALLEL_MIN_SIZE = 512;

constexpr bool kFused = CVN_XEL_AVX2;

// What a driver hands its workers; workers only read it.
template <typename T>
struct DFCubicConstructionContext {
  int64_t blockCount;  // cell blocks of the block plan
  int64_t nx;
  int64_t xHint;
  int64_t ny;  // functions built
  int64_t yHint;
  int64_t bcCode;
  const T *x;
  void *const *y;
  const T *bc;
  const T *ic;
  void *const *coeffs;
  T hUniform;  // (x[1] - x[0]) / (nx - 1)
  T invH;      // 1 / hUniform
  T invH2;     // 1 / (hUniform hUniform), read by no member
  int64_t workStride;  // elements of one thread's slice
  T *work;
};

// Lanes that compare: the build's widest in the AVX2 build; one lane in the
// compatible build, whose 128-bit types have no quiet ordered comparison.
template <typename T>
using CompareLanes = std::conditional_t<kFused, Wide<T>, One<T>>;

template <class V>
inline V abs_lanes(V a) {
  using I = typename V::I;
  using S = std::conditional_t<sizeof(typename V::elem) == 8, int64_t, int32_t>;
  return as_float(as_int(a) & I(std::numeric_limits<S>::max()));
}

// |a| with the sign bit of b.
template <class V>
inline V with_sign_of(V a, V b) {
  using I = typename V::I;
  using S = std::conditional_t<sizeof(typename V::elem) == 8, int64_t, int32_t>;
  return as_float(as_int(a) | (as_int(b) & I(std::numeric_limits<S>::min())));
}

// c2 and c3 of a cell from its secant m, its node slopes t0, t1 and the
// reciprocal r of its width, by the scalar order (every step rounded on its
// own) ...
template <class V>
inline void scalar_cell(V m, V t0, V t1, V r, V &c2, V &c3) {
  c2 = ((V(3) * m - V(2) * t0) - t1) * r;
  c3 = (((t0 + t1) - V(2) * m) * r) * r;
}
// ... and by the vector order.
template <class V>
inline void vector_cell(V m, V t0, V t1, V r, V &c2, V &c3) {
  c2 = simd::mul_add(V(-2), t0, simd::mul_add(m, V(3), -t1)) * r;
  c3 = (simd::mul_add(m, V(-2), t1) + t0) * r * r;
}

// A thread's slice of the work area: arrays of L elements by position.
template <typename T>
struct Slice {
  T *h;    // widths (general partition only)
  T *m;    // secants
  T *t;    // node slopes
  T *aux;  // the kind's further array, handed to the handlers
};

// Arrays of a slice: h, m, t, aux on a general partition; m, t, aux on a
// uniform one.  (The chunks of point-major values read their lanes straight
// from the matrix, so no array gathers them.)
template <bool Uniform>
constexpr int64_t kSliceArrays = Uniform ? 3 : 4;

template <typename T, bool Uniform>
inline Slice<T> slice_at(T *base, int64_t L) {
  if constexpr (Uniform)
    return {nullptr, base, base + L, base + 2 * L};
  else
    return {base, base + L, base + 2 * L, base + 3 * L};
}

// Scalar steps on a slice: the widths (general partition) and secants of
// cells b ... b + P at positions 0 ... P ...
template <typename T, bool Rows, bool Uniform>
inline void fill_secants(const DFCubicConstructionContext<T> &c, const Slice<T> &s,
                         const FunctionValues<T, Rows> &v, int64_t b, int64_t P) {
  for (int64_t p = 0; p <= P; ++p) {
    const int64_t i = b + p;
    T r = c.invH;
    if constexpr (!Uniform) {
      s.h[p] = c.x[i + 1] - c.x[i];
      r = T(1) / s.h[p];
    }
    s.m[p] = (v[i + 1] - v[i]) * r;
  }
}

// ... and the coefficients of the cells at positions p0 ... p1 - 1, the
// reciprocal of a width divided afresh.
template <typename T, bool Rows, bool Uniform>
inline void scalar_cells(const DFCubicConstructionContext<T> &c, const Slice<T> &s,
                         const FunctionValues<T, Rows> &v, int64_t j, int64_t b, int64_t p0, int64_t p1) {
  using O = One<T>;
  T *coef = static_cast<T *>(c.coeffs[j]);
  for (int64_t p = p0; p < p1; ++p) {
    const int64_t i = b + p;
    O c2, c3;
    scalar_cell(O(s.m[p]), O(s.t[p]), O(s.t[p + 1]), O(Uniform ? c.invH : T(1) / s.h[p]), c2, c3);
    store_cells(coef + 4 * i, O(v[i]), O(s.t[p]), c2, c3);
  }
}

// The store of the W cells of a chunk from i from lanes of n: for group g
// (cells i + g n ...) the values, slopes t[g], secants m[g] and
// reciprocals r(g), and the slopes at the next nodes, t[g + 1] shifted in,
// the last from the node after the chunk.
template <int64_t W, class U, typename T, bool Rows, class Reciprocal>
inline void chunk_cells(T *coef, const FunctionValues<T, Rows> &v, int64_t i, const U (&m)[W / U::lanes],
                        const U (&t)[W / U::lanes], T tAfter, Reciprocal &&r) {
  constexpr int64_t G = W / U::lanes;
  for (int64_t g = 0; g < G; ++g) {
    U c2, c3;
    vector_cell(m[g], t[g], next_lanes(t[g], g + 1 < G ? t[g + 1] : U(tAfter)), r(g), c2, c3);
    store_cells(coef + 4 * (i + g * U::lanes), values_at<U>(v, i + g * U::lanes), t[g], c2, c3);
  }
}

#if CVN_XEL_AVX2
// The four point-major functions of a group from j0, a lane each: their
// values at a node (adjacent in the matrix) and their coefficient arrays.
template <typename T>
struct GroupOfFour {
  const T *y;
  int64_t stride;
  T *coef[4];
  GroupOfFour(const DFCubicConstructionContext<T> &c, int64_t j0)
      : y(static_cast<const T *>(c.y[0]) + j0),
        stride(c.ny),
        coef{static_cast<T *>(c.coeffs[j0]), static_cast<T *>(c.coeffs[j0 + 1]),
             static_cast<T *>(c.coeffs[j0 + 2]), static_cast<T *>(c.coeffs[j0 + 3])} {}
  FourLanes<T> at(int64_t node) const { return FourLanes<T>::load(y + node * stride); }
};
#endif

// Calls the handler of the code at one end of function j on the slice's
// arrays, the end cell at position k.
template <typename T>
inline void call_handler(const DFCubicConstructionContext<T> &c, const DFCubicBCTable<T> &table, bool right,
                         const Slice<T> &s, int64_t j, int64_t k) {
  table[(right ? 8 : 0) + c.bcCode](c.nx, c.ny, c.xHint, c.yHint, c.x, c.y, c.bc, j, k,
                                    right ? c.nx - 2 : 0, s.h, c.invH, s.m, s.aux, s.t);
}

// A member M provides: T, Rows, Uniform; V (end cells per side) and W (cells
// per chunk); Chunk, what a chunk needs of the partition alone, with
// prepare(c, i, chunk) (general partition); start(c, s, j), end(c, s, j) and
// run(c, s, j, a, n) (cells a ... a + n - 1) in the scalar order; and
// chunk(c, chunk, s, j, i), the W cells from i in the vector order, and in
// the AVX2 build for point-major values chunk_across(c, chunk, j0, i), the
// same for the four functions from j0 at once.
template <class M>
int64_t frame_worker(int64_t item, int64_t thread, int64_t, void *context) {
  using T = typename M::T;
  const auto &c = *static_cast<const DFCubicConstructionContext<T> *>(context);
  constexpr int64_t V = M::V, W = M::W;
  const int64_t e = c.nx - 1 - V;
  const int64_t group = item / c.blockCount, block = item - group * c.blockCount;
  const int64_t first = DF_CUBIC_BLOCK_CELLS * block + V;
  const int64_t end = first + DF_CUBIC_BLOCK_CELLS < e ? first + DF_CUBIC_BLOCK_CELLS : e;
  const int64_t j0 = DF_CUBIC_GROUP_FUNCTIONS * group;
  const int64_t jEnd = j0 + DF_CUBIC_GROUP_FUNCTIONS < c.ny ? j0 + DF_CUBIC_GROUP_FUNCTIONS : c.ny;
  int64_t j1 = jEnd;
  const Slice<T> s = slice_at<T, M::Uniform>(c.work + thread * c.workStride, M::L);

  if (first == V)
    for (int64_t j = j0; j < j1; ++j) M::start(c, s, j);
#if CVN_XEL_AVX2
  if constexpr (!M::Rows) {
    // A whole group of point-major functions: their values at a point are
    // adjacent, a lane each, and the chunks run cell after cell.
    if (j1 - j0 == DF_CUBIC_GROUP_FUNCTIONS) {
      typename M::Chunk chunk{};
      for (int64_t i = first; i + W <= end; i += W) {
        if constexpr (!M::Uniform) M::prepare(c, i, chunk);
        M::chunk_across(c, chunk, j0, i);
      }
      j1 = j0;  // the chunks are done for every function of the group
    }
  }
#endif
  if constexpr (M::Uniform) {
    // Nothing of a chunk depends on the partition: function after function.
    typename M::Chunk none{};
    for (int64_t j = j0; j < j1; ++j)
      for (int64_t i = first; i + W <= end; i += W) M::chunk(c, none, s, j, i);
  } else {
    // The partition's quantities of a chunk once, for all the group's
    // functions.
    for (int64_t i = first; i + W <= end; i += W) {
      typename M::Chunk chunk;
      M::prepare(c, i, chunk);
      for (int64_t j = j0; j < j1; ++j) M::chunk(c, chunk, s, j, i);
    }
  }
  // The interior cells after the partition's last whole chunk, all in the
  // last block.
  const int64_t rest = W * ((e - V) / W) + V;
  if (end > rest)
    for (int64_t j = j0; j < jEnd; ++j) M::run(c, s, j, rest, end - rest);
  if (end == e)
    for (int64_t j = j0; j < jEnd; ++j) M::end(c, s, j);
  return 0;
}

template <class M>
DFStatus frame_driver(DFTask1D *task, int64_t xHint, int64_t yHint, int32_t bcCode,
                      const CvnThreadServices *thr, CvnThreadWorker worker) {
  using T = typename M::T;
  constexpr int64_t V = M::V;
  const int64_t nx = task->nx;
  // The exports have refused a task without functions.
  const int64_t ny = task->ny > 1 ? task->ny : 1;
  if (bcCode == DF_BC_CODE_PERIODIC) {
    for (int64_t j = 0; j < ny; ++j) {
      const FunctionValues<T, M::Rows> v(task->y, j, ny);
      if (!(v[0] == v[nx - 1])) return DF_ERR_PERIODIC_VALUES;  // unordered fails too
    }
  }
  const T *x = partition<T>(task);
  const T hUniform = (x[1] - x[0]) / (T)(nx - 1);
  const T invH = T(1) / hUniform;
  const T invH2 = T(1) / (hUniform * hUniform);

  const int64_t e = nx - 1 - V;
  int64_t blocks = (e - V) / DF_CUBIC_BLOCK_CELLS;
  if (blocks * DF_CUBIC_BLOCK_CELLS < e - V || blocks < 1) ++blocks;
  const int64_t groups = (ny + DF_CUBIC_GROUP_FUNCTIONS - 1) / DF_CUBIC_GROUP_FUNCTIONS;
  const int64_t tasks = groups * blocks;
  int64_t threads = thread_table(thr).maxThreads();
  if (threads < 1) threads = 1;  // a host that answers less still gets one slice
  if (threads > tasks) threads = tasks;

  const int64_t stride = M::L * kSliceArrays<M::Uniform>;
  T *work = static_cast<T *>(cvn_serv_allocate((size_t)(threads * stride) * sizeof(T), 128));
  if (!work) return DF_ERR_MEM_ALLOC;
  const DFCubicConstructionContext<T> c = {blocks, nx, xHint, ny, yHint, bcCode,
                                           x,      task->y, static_cast<const T *>(task->bc),
                                           static_cast<const T *>(task->ic), task->coeffs,
                                           hUniform, invH, invH2, stride, work};
  if (nx * ny >= DF_CUBIC_PARALLEL_MIN_SIZE) {
    thread_table(thr).parallelFor(tasks, threads, const_cast<DFCubicConstructionContext<T> *>(&c), worker);
  } else {
    const Slice<T> s = slice_at<T, M::Uniform>(work, M::L);
    for (int64_t j = 0; j < ny; ++j) M::start(c, s, j);
    for (int64_t j = 0; j < ny; ++j)
      for (int64_t a = V; a < e; a += M::W) M::run(c, s, j, a, a + M::W < e ? M::W : e - a);
    for (int64_t j = 0; j < ny; ++j) M::end(c, s, j);
  }
  cvn_serv_deallocate(work);
  return DF_STATUS_OK;
}

// ---------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------

// A kind's four drivers of one precision, slot 2 rows + uniform.
template <typename T>
using Driver = DFStatus (*)(DFTask1D *task, int64_t xHint, int64_t yHint, int64_t method, int32_t bcCode,
                            const CvnThreadServices *thr);
template <typename T>
using DFCubicDriverTable = Driver<T>[4];

// What tells the exports of the kinds apart.
struct KindRules {
  int64_t minPoints;
  bool acceptsNone;         // boundary-condition type 0 gives code 7
  bool periodicReadsBc;     // the periodic handlers read bc[0]
  bool needsConditions;     // the interior slopes are the caller's ic
};

// The checks of every export, in order: the partition size, the storage of
// the function values, the boundary-condition type and the values it needs
// (for the periodic type when the spline type asks for them or the kind's
// handlers read them), then every array the driver reads or writes; the
// driver of the layout and partition kind then builds.
template <typename T>
DFStatus construct(DFTask1D *task, int64_t method, const CvnThreadServices *thr, const KindRules &kind,
                   const DFCubicDriverTable<T> &drivers) {
  if (!task) return DF_ERR_NULL_TASK;
  if (task->nx < kind.minPoints) return DF_ERR_PARTITION_SIZE;
  bool rows;
  if (!rows_layout(task->yHint, rows)) return DF_ERR_FUNCTION_HINT;
  const int uniform = (task->xHint & DF_PARTITION_HINT_UNIFORM) != 0;
  int code = bc_code(task->bcType);
  if (task->bcType == DF_BC_NONE && kind.acceptsNone) code = DF_BC_CODE_NONE;
  if (code < 0) return DF_ERR_BC_TYPE;
  const bool needsBc = code == DF_BC_CODE_PERIODIC
                           ? task->type == DF_TYPE_QUADRATIC_POINT_KNOTS || task->type == 3 || kind.periodicReadsBc
                           : code >= DF_BC_CODE_FIRST_FIRST && code <= DF_BC_CODE_SECOND_SECOND;
  if (needsBc && !task->bc) return DF_ERR_NULL_BC;
  if (task->ny < 1) return DF_ERR_FUNCTION_COUNT;
  if (const DFStatus st = check_arrays(task, task->ny, rows, kind.needsConditions)) return st;
  if (const DFStatus st = check_order(task, DF_ORDER_CUBIC)) return st;
  return drivers[2 * rows + uniform](task, task->xHint, task->yHint, method, code, thr);
}

}  // namespace cvn::df::hermite_form

// The drivers and workers of a kind by name (cvn_df_kernel_<p>DF<Kind>
// CubicSpline1D<Layout><Partition>[Worker]) and its driver table in slot
// order 2 rows + uniform, from one list.
#define DF_HERMITE_FORM_SLOTS(X, Kind, Member, p, T)          \
  X(Kind, Member, p, T, false, Cols, false, NonUniform)       \
  X(Kind, Member, p, T, false, Cols, true, Uniform)           \
  X(Kind, Member, p, T, true, Rows, false, NonUniform)        \
  X(Kind, Member, p, T, true, Rows, true, Uniform)
#define DF_HERMITE_FORM_DRIVER(Kind, Member, p, T, rows, Layout, uniform, Part)                          \
  extern "C" int64_t cvn_df_kernel_##p##DF##Kind##CubicSpline1D##Layout##Part##Worker(                   \
      int64_t item, int64_t thread, int64_t threads, void *context) {                                    \
    return ::cvn::df::hermite_form::frame_worker<Member<T, rows, uniform>>(item, thread, threads, context); \
  }                                                                                                      \
  extern "C" DFStatus cvn_df_kernel_##p##DF##Kind##CubicSpline1D##Layout##Part(                          \
      DFTask1D *task, int64_t xHint, int64_t yHint, int64_t, int32_t bcCode, const CvnThreadServices *thr) { \
    return ::cvn::df::hermite_form::frame_driver<Member<T, rows, uniform>>(                              \
        task, xHint, yHint, bcCode, thr, &cvn_df_kernel_##p##DF##Kind##CubicSpline1D##Layout##Part##Worker); \
  }
#define DF_HERMITE_FORM_ENTRY(Kind, Member, p, T, rows, Layout, uniform, Part) \
  &cvn_df_kernel_##p##DF##Kind##CubicSpline1D##Layout##Part,

// Everything of a kind by name: its drivers and workers, their tables and
// the two exports cvn_df_kernel_[sd]DF<Kind>CubicSpline1D, whose checks are
// `rules`.
#define DF_HERMITE_FORM_KIND(Kind, Member, rules)                                                          \
  DF_HERMITE_FORM_SLOTS(DF_HERMITE_FORM_DRIVER, Kind, Member, s, float)                                    \
  DF_HERMITE_FORM_SLOTS(DF_HERMITE_FORM_DRIVER, Kind, Member, d, double)                                   \
  namespace {                                                                                              \
  const ::cvn::df::hermite_form::DFCubicDriverTable<float> k##Kind##FloatDrivers = {                      \
      DF_HERMITE_FORM_SLOTS(DF_HERMITE_FORM_ENTRY, Kind, Member, s, float)};                               \
  const ::cvn::df::hermite_form::DFCubicDriverTable<double> k##Kind##DoubleDrivers = {                    \
      DF_HERMITE_FORM_SLOTS(DF_HERMITE_FORM_ENTRY, Kind, Member, d, double)};                              \
  }                                                                                                        \
  CVN_EXPORT DFStatus cvn_df_kernel_sDF##Kind##CubicSpline1D(DFTask1D *task, int64_t, int64_t method,      \
                                                            const CvnThreadServices *thr) {                \
    return ::cvn::df::hermite_form::construct<float>(task, method, thr, rules, k##Kind##FloatDrivers);     \
  }                                                                                                        \
  CVN_EXPORT DFStatus cvn_df_kernel_dDF##Kind##CubicSpline1D(DFTask1D *task, int64_t, int64_t method,      \
                                                            const CvnThreadServices *thr) {                \
    return ::cvn::df::hermite_form::construct<double>(task, method, thr, rules, k##Kind##DoubleDrivers);   \
  }
