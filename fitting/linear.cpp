// The linear spline: per cell the value at its left point and its slope.
// Four drivers per precision (layout of the function values by partition
// kind), each with one worker for blocks of 1024 cells by 4 functions that
// the host's threads run when there are five blocks or more.
#include "cvn_core.h"
#include "fitting/construct.h"
#include "vecmath/estimate.h"
#include "frame/export.h"
#include "frame/threads.h"
#include "vecmath/simd.h"

namespace cvn::df {

// What a driver hands its worker; workers only read it.
template <typename T>
struct DFLinearBuildContext {
  int64_t cellBlocks;
  int64_t nx;
  int64_t ny;
  const T *x;
  void *const *y;
  void *const *coeffs;
  T invCellWidth;  // (nx - 1) / (x[1] - x[0]), read by the uniform workers
  int32_t status;
};

namespace {

constexpr int64_t kCellBlock = 1024;
constexpr int64_t kFunctionBlock = 4;
// Problems of fewer values (nx ny) run as plain loops.
constexpr int64_t kSerialValues = 128;
// The host's threads are asked for from this many blocks on.
constexpr int64_t kThreadedBlocks = 5;

constexpr bool kCompat = !CVN_XEL_AVX2;

// A task seen as the context its worker reads.
template <typename T>
DFLinearBuildContext<T> context_of(const DFTask1D *task) {
  const T *x = partition<T>(task);
  const int64_t nx = task->nx;
  return {(nx - 1 + kCellBlock - 1) / kCellBlock,
          nx,
          task->ny,
          x,
          task->y,
          task->coeffs,
          (T)(nx - 1) / (x[1] - x[0]),
          0};
}

template <typename T, bool Rows>
FunctionValues<T, Rows> values_of(const DFLinearBuildContext<T> &c, int64_t j) {
  return FunctionValues<T, Rows>(c.y, j, c.ny);
}

// Slopes of a general partition's cells from `begin` on, in groups that
// use the processor's reciprocal estimate refined once (single precision):
// the AVX2 build takes 16 cells and then 4 at a time and refines as
// r (2 - r h) with the bracket fused, the compatible build 8 and then 4 as
// 2r - (h r) r.  Returns the first cell left for exact division.
template <typename T, bool Rows>
int64_t estimated_slopes(const T *x, const FunctionValues<T, Rows> &v, int64_t cells, T *coef) {
  if constexpr (sizeof(T) == 8) {
    (void)x, (void)v, (void)cells, (void)coef;
    return 0;
  } else {
    const auto group = [&](int64_t i, int k) {
      alignas(32) float h[16], dv[16];
      for (int l = 0; l < k; ++l) {
        h[l] = x[i + l + 1] - x[i + l];
        dv[l] = v[i + l + 1] - v[i + l];
      }
      for (int l = 0; l < k; l += 4) {
        const __m128 hv = _mm_load_ps(h + l), r = cvn::xel::estimate::rcp_ps(hv);
        __m128 refined;
#if CVN_XEL_AVX2
        refined = _mm_mul_ps(r, _mm_fnmadd_ps(r, hv, _mm_set1_ps(2.0f)));
#else
        refined = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(hv, r), r));
#endif
        _mm_store_ps(h + l, _mm_mul_ps(_mm_load_ps(dv + l), refined));
      }
      for (int l = 0; l < k; ++l) {
        coef[2 * (i + l)] = v[i + l];
        coef[2 * (i + l) + 1] = h[l];
      }
    };
    constexpr int wide = kCompat ? 8 : 16;
    int64_t i = 0;
    for (; i + wide <= cells; i += wide) group(i, wide);
    for (; i + 4 <= cells; i += 4) group(i, 4);
    return i;
  }
}

// Every function, every cell, on the calling thread.
template <typename T, bool Rows, bool Uniform>
void serial_path(const DFLinearBuildContext<T> &c) {
  const int64_t cells = c.nx - 1;
  for (int64_t j = 0; j < c.ny; ++j) {
    const FunctionValues<T, Rows> v = values_of<T, Rows>(c, j);
    T *coef = static_cast<T *>(c.coeffs[j]);
    int64_t i = 0;
    if constexpr (!Uniform) i = estimated_slopes(c.x, v, cells, coef);
    for (; i < cells; ++i) {
      const T dv = v[i + 1] - v[i];
      coef[2 * i] = v[i];
      coef[2 * i + 1] = Uniform ? dv * c.invCellWidth : dv / (c.x[i + 1] - c.x[i]);
    }
  }
}

// Cells first ... first + count - 1 of Q functions from j0: a general
// partition divides once per cell for all of them.  The functions are
// unrolled, so that no loop is entered once a cell.
template <typename T, bool Rows, bool Uniform, int Q>
void linear_block(const DFLinearBuildContext<T> &c, int64_t first, int64_t count, int64_t j0) {
  const T *values[Q];
  int64_t stride[Q];
  T *coef[Q];
  for (int l = 0; l < Q; ++l) {
    const FunctionValues<T, Rows> v = values_of<T, Rows>(c, j0 + l);
    values[l] = v.base, stride[l] = v.stride;
    coef[l] = static_cast<T *>(c.coeffs[j0 + l]);
  }
  const T *x = c.x, scale = c.invCellWidth;
  for (int64_t i = first; i < first + count; ++i) {
    const T r = Uniform ? scale : T(1) / (x[i + 1] - x[i]);
#pragma GCC unroll 4
    for (int l = 0; l < Q; ++l) {
      const T *v = values[l];
      const int64_t d = Rows ? 1 : stride[l];
      const T v0 = v[i * d], v1 = v[(i + 1) * d];
      coef[l][2 * i] = v0;
      coef[l][2 * i + 1] = r * (v1 - v0);
    }
  }
}

// One block: cells 1024 b ... of functions 4 f ....
template <typename T, bool Rows, bool Uniform>
int64_t linear_worker(int64_t item, int64_t, int64_t, void *context) {
  const auto &c = *static_cast<const DFLinearBuildContext<T> *>(context);
  const int64_t f = item / c.cellBlocks, b = item % c.cellBlocks;
  const int64_t first = kCellBlock * b, count = c.nx - 1 - first < kCellBlock ? c.nx - 1 - first : kCellBlock;
  const int64_t j0 = kFunctionBlock * f, q = c.ny - j0 < kFunctionBlock ? c.ny - j0 : kFunctionBlock;
  static_assert(kFunctionBlock == 4);
  switch (q) {
    case 1: linear_block<T, Rows, Uniform, 1>(c, first, count, j0); break;
    case 2: linear_block<T, Rows, Uniform, 2>(c, first, count, j0); break;
    case 3: linear_block<T, Rows, Uniform, 3>(c, first, count, j0); break;
    default: linear_block<T, Rows, Uniform, 4>(c, first, count, j0); break;
  }
  return 0;
}

template <typename T, bool Rows, bool Uniform>
DFStatus linear_driver(DFTask1D *task, const CvnThreadServices *thr) {
  DFLinearBuildContext<T> c = context_of<T>(task);
  const int64_t m = c.ny;
  // Periodic ends: every function's first and last values equal (NaN never).
  if (task->bcType == DF_BC_PERIODIC_ENDS) {
    for (int64_t j = 0; j < m; ++j) {
      const FunctionValues<T, Rows> v = values_of<T, Rows>(c, j);
      if (!(v[0] == v[c.nx - 1])) return DF_ERR_PERIODIC_VALUES;
    }
  }
  // The compatible build builds on the calling thread only.
  if (kCompat || c.nx * m < kSerialValues) {
    serial_path<T, Rows, Uniform>(c);
    return DF_STATUS_OK;
  }
  const int64_t blocks = c.cellBlocks * ((m + kFunctionBlock - 1) / kFunctionBlock);
  if (blocks >= kThreadedBlocks) {
    int64_t threads = thread_table(thr).maxThreads();
    if (threads < 1) threads = 1;
    thread_table(thr).parallelFor(blocks, blocks < threads ? blocks : threads, &c, &linear_worker<T, Rows, Uniform>);
  } else {
    for (int64_t item = 0; item < blocks; ++item) linear_worker<T, Rows, Uniform>(item, 0, 1, &c);
  }
  return c.status;
}

using LinearDriver = DFStatus (*)(DFTask1D *, const CvnThreadServices *);

template <typename T>
DFStatus linear_spline(DFTask1D *task, int64_t method, const CvnThreadServices *thr,
                       const LinearDriver *drivers) {
  if (method != 0) return DF_ERR_METHOD;
  if (!task) return DF_ERR_NULL_TASK;
  if (task->nx < 2) return DF_ERR_PARTITION_SIZE;
  bool rows;
  if (!rows_layout(task->yHint, rows)) return DF_ERR_FUNCTION_HINT;
  if (task->ny < 1) return DF_ERR_FUNCTION_COUNT;
  if (const DFStatus st = check_arrays(task, task->ny, rows, false)) return st;
  if (const DFStatus st = check_order(task, DF_ORDER_LINEAR)) return st;
  const int uniform = (task->xHint & DF_PARTITION_HINT_UNIFORM) != 0;
  return drivers[2 * rows + uniform](task, thr);
}

}  // namespace

#define DF_LINEAR_SLOTS(X, p, T)                                                       \
  X(p, T, false, Cols, false, NonUniform) X(p, T, false, Cols, true, Uniform)          \
  X(p, T, true, Rows, false, NonUniform) X(p, T, true, Rows, true, Uniform)
#define DF_LINEAR_DRIVER(p, T, rows, Layout, uniform, Part)                              \
  extern "C" DFStatus cvn_df_kernel_##p##DFLinearSpline1D##Layout##Part(                 \
      DFTask1D *task, const CvnThreadServices *thr) {                                    \
    return linear_driver<T, rows, uniform>(task, thr);                                   \
  }                                                                                      \
  extern "C" int64_t cvn_df_kernel_##p##DFLinearSpline1D##Layout##Part##Worker(          \
      int64_t item, int64_t thread, int64_t value, void *context) {                      \
    return linear_worker<T, rows, uniform>(item, thread, value, context);                \
  }
#define DF_LINEAR_ENTRY(p, T, rows, Layout, uniform, Part) &cvn_df_kernel_##p##DFLinearSpline1D##Layout##Part,

DF_LINEAR_SLOTS(DF_LINEAR_DRIVER, s, float)
DF_LINEAR_SLOTS(DF_LINEAR_DRIVER, d, double)
namespace {
const LinearDriver kFloatDrivers[4] = {DF_LINEAR_SLOTS(DF_LINEAR_ENTRY, s, float)};
const LinearDriver kDoubleDrivers[4] = {DF_LINEAR_SLOTS(DF_LINEAR_ENTRY, d, double)};
}  // namespace

}  // namespace cvn::df

using namespace cvn::df;

CVN_EXPORT DFStatus cvn_df_kernel_sDFLinearSpline1D(DFTask1D *task, int64_t, int64_t method,
                                                    const CvnThreadServices *thr) {
  return linear_spline<float>(task, method, thr, kFloatDrivers);
}

CVN_EXPORT DFStatus cvn_df_kernel_dDFLinearSpline1D(DFTask1D *task, int64_t, int64_t method,
                                                    const CvnThreadServices *thr) {
  return linear_spline<double>(task, method, thr, kDoubleDrivers);
}
