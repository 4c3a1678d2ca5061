// The default cubic spline: the second derivatives at the interior points are
// the caller's, so every interior cell follows from its two values, its width
// and its two second derivatives; the two end cells are completed by the
// boundary condition.  28 drivers per precision, one per layout of the
// function values, partition kind and boundary-condition code, all one
// template; the whole construction runs on the calling thread.
#include <cmath>

#include "cvn_core.h"
#include "fitting/construct.h"
#include "frame/export.h"

namespace cvn::df {
namespace {

// m - (h/6) (2 a + b), the c1 of a periodic end cell: single precision
// evaluates the bracket, product and difference in double and rounds once.
template <typename T>
inline T periodic_slope(T m, T sixth_h, T a, T b) {
  if constexpr (sizeof(T) == 4)
    return (T)((double)m - (double)sixth_h * (2.0 * (double)a + (double)b));
  else
    return m - sixth_h * ((T)2 * a + b);
}

// Widths and reciprocals: per cell on a general partition (h[i - base] the
// width of cell i), one pair on a uniform one.
template <typename T, bool Uniform>
struct Widths {
  const T *h;
  const T *r;
  int64_t base;
  T hu, ru;
  T width(int64_t i) const { return Uniform ? hu : h[i - base]; }
  T reciprocal(int64_t i) const { return Uniform ? ru : r[i - base]; }
  template <class V>
  V widths(int64_t i) const {
    if constexpr (Uniform) return V(hu);
    else return V::load(h + (i - base));
  }
  template <class V>
  V reciprocals(int64_t i) const {
    if constexpr (Uniform) return V(ru);
    else return V::load(r + (i - base));
  }
};

// The widths and reciprocals of cells begin ... end - 1 into h and r from
// their index `begin` on.
template <typename T>
void cell_widths(const T *x, int64_t begin, int64_t end, T *h, T *r) {
  over_lanes<T>(begin, end, [&](auto lane, int64_t i) {
    using V = decltype(lane);
    const V width = V::load(x + i + 1) - V::load(x + i);
    width.store(h + (i - begin));
    (V(T(1)) / width).store(r + (i - begin));
  });
}

// Cells are made a chunk at a time: the slopes (and on a general partition
// the widths and reciprocals) of a chunk, then its coefficients, so that a
// long partition is read once per function from cache instead of through
// work arrays of its own length.  Several functions on a general partition
// share the widths and reciprocals of every cell, made once.
constexpr int64_t kChunk = 512;

template <typename T, bool Rows, bool Uniform, int Code>
DFStatus cubic_driver(DFTask1D *task) {
  constexpr T third = T(1) / T(3), sixth = T(1) / T(6), half = T(0.5), quarter = T(0.25);
  const int64_t nx = task->nx, cells = nx - 1, L = nx - 2;
  const int64_t S = functions_built(task);
  const T *x = partition<T>(task);
  const T *ic = static_cast<const T *>(task->ic);
  const T *bc = static_cast<const T *>(task->bc);

  const int64_t chunk = cells < kChunk ? cells : kChunk;
  const bool shared = !Uniform && S > 1;
  const int64_t workElements = shared ? 2 * cells + chunk : Uniform ? chunk : 3 * chunk;
  T *work = static_cast<T *>(cvn_serv_allocate((size_t)workElements * sizeof(T), 128));
  if (!work) return DF_ERR_MEM_ALLOC;
  T *slope = work;  // of the chunk in hand
  T *h = Uniform ? nullptr : work + chunk;
  T *r = Uniform ? nullptr : h + (shared ? cells : chunk);
  Widths<T, Uniform> w{};
  if constexpr (Uniform) {
    w.hu = (x[1] - x[0]) / (T)cells;
    w.ru = T(1) / w.hu;
  } else {
    if (shared) cell_widths(x, 0, cells, h, r);
    w.h = h;
    w.r = r;
  }
  const T sixth_r = sixth * w.ru;  // the uniform c3 factor, once per call

  // s_k = ic[k - 1] at the interior points 1 ... nx - 2; the end cells'
  // widths and reciprocals, the same operations as the chunks'.
  const T s1 = ic[0], sL = ic[L - 1];
  const T h0 = Uniform ? w.hu : x[1] - x[0], r0 = Uniform ? w.ru : T(1) / h0;
  const T hL = Uniform ? w.hu : x[L + 1] - x[L], rL = Uniform ? w.ru : T(1) / hL;

  for (int64_t j = 0; j < S; ++j) {
    const FunctionValues<T, Rows> v(task->y, j, S);
    T *coef = static_cast<T *>(task->coeffs[j]);
    coef[0] = v[0];
    coef[4 * L] = v[L];
    coef[4 * L + 2] = half * sL;
    T m0 = 0, mL = 0;
    for (int64_t begin = 0; begin < cells; begin += chunk) {
      const int64_t end = begin + chunk < cells ? begin + chunk : cells;
      if (!Uniform && !shared) {
        cell_widths(x, begin, end, h, r);
        w.base = begin;
      }
      over_lanes<T>(begin, end, [&](auto lane, int64_t i) {
        using V = decltype(lane);
        ((values_at<V>(v, i + 1) - values_at<V>(v, i)) * w.template reciprocals<V>(i)).store(slope + (i - begin));
      });
      if (begin == 0) m0 = slope[0];
      if (end == cells) mL = slope[L - begin];
      // Interior cells: p(0) = y_i, p(h) = y_i+1, p'' = s_i and s_i+1 there;
      // c1 = m - h (s_i / 3 + s_i+1 / 6) as two fused steps.
      over_lanes<T>(begin > 1 ? begin : 1, end < L ? end : L, [&](auto lane, int64_t i) {
        using V = decltype(lane);
        const V a = V::load(ic + i - 1), b = V::load(ic + i);
        const V c1 = simd::neg_mul_add(w.template widths<V>(i), simd::mul_add(b, V(sixth), a * V(third)),
                                       V::load(slope + (i - begin)));
        const V c3 = Uniform ? (b - a) * V(sixth_r) : (V(sixth) * (b - a)) * w.template reciprocals<V>(i);
        store_cells(coef + 4 * i, values_at<V>(v, i), c1, V(half) * a, c3);
      });
    }

    if constexpr (Code == DF_BC_CODE_PERIODIC) {
      if (!(v[0] == v[nx - 1])) {
        cvn_serv_deallocate(work);
        return DF_ERR_PERIODIC_VALUES;
      }
    }

    // First cell, from the second derivative s_1 at its right end and the
    // condition at x_0.
    T c1, c2, c3;
    if constexpr (Code == DF_BC_CODE_THIRD_DER_CONT) {
      // The third derivative of cell 1; with three points there is no
      // interior cell and both end cells take s_1 throughout (c3 = 0).
      c3 = nx >= 4 ? coef[7] : T(0);
      c2 = half * s1 - (T(3) * h0) * c3;
      c1 = m0 - h0 * (c2 + h0 * c3);
    } else if constexpr (Code == DF_BC_CODE_ZERO_SECOND_DER) {
      c3 = (sixth * s1) * r0;
      c2 = T(0);
      c1 = m0 - (h0 * h0) * c3;
    } else if constexpr (Code == DF_BC_CODE_FIRST_FIRST || Code == DF_BC_CODE_FIRST_SECOND) {
      c1 = bc[0];
      c3 = ((bc[0] - m0) * half) * (r0 * r0) + (quarter * s1) * r0;
      c2 = coef[6] - (T(3) * h0) * c3;
    } else if constexpr (Code == DF_BC_CODE_PERIODIC) {
      c2 = half * bc[0];
      c3 = (sixth * r0) * (s1 - bc[0]);
      c1 = periodic_slope(m0, sixth * h0, bc[0], s1);
    } else {  // a given second derivative, codes 4 and 5
      c2 = half * bc[0];
      c3 = (third * r0) * (coef[6] - c2);
      c1 = m0 - h0 * (c2 + h0 * c3);
    }
    coef[1] = c1;
    coef[2] = c2;
    coef[3] = c3;

    // Last cell, c2 = s_L / 2 already written.
    c2 = coef[4 * L + 2];
    if constexpr (Code == DF_BC_CODE_THIRD_DER_CONT) {
      c3 = nx >= 4 ? coef[4 * (nx - 3) + 3] : T(0);
      c1 = mL - hL * (c2 + hL * c3);
    } else if constexpr (Code == DF_BC_CODE_FIRST_FIRST || Code == DF_BC_CODE_SECOND_FIRST) {
      c3 = (half * rL) * ((bc[1] - mL) * rL - c2);
      c1 = mL - hL * (c2 + hL * c3);
    } else if constexpr (Code == DF_BC_CODE_PERIODIC) {
      c3 = (sixth * rL) * (bc[0] - sL);
      c1 = periodic_slope(mL, sixth * hL, sL, bc[0]);
    } else {  // a given second derivative, codes 1, 3 and 5
      const T sigma = Code == DF_BC_CODE_ZERO_SECOND_DER ? T(0) : bc[1];
      c3 = (sixth * rL) * (sigma - sL);
      c1 = mL - hL * (c2 + hL * c3);
    }
    coef[4 * L + 1] = c1;
    coef[4 * L + 3] = c3;
  }
  cvn_serv_deallocate(work);
  return DF_STATUS_OK;
}

using CubicDriver = DFStatus (*)(DFTask1D *, int64_t, const CvnThreadServices *,
                                 const CvnThreadServices *);

template <typename T>
DFStatus default_cubic(DFTask1D *task, int64_t method, const CvnThreadServices *thr,
                       const CubicDriver *drivers) {
  if (!task) return DF_ERR_NULL_TASK;
  if (task->nx < 3) return DF_ERR_PARTITION_SIZE;
  bool rows;
  if (!rows_layout(task->yHint, rows)) return DF_ERR_FUNCTION_HINT;
  const int code = bc_code(task->bcType);
  if (code < 0) return DF_ERR_BC_TYPE;
  // Codes 2 to 6 read bc[0]; the periodic code whatever the spline type.
  if (code >= DF_BC_CODE_FIRST_FIRST && !task->bc) return DF_ERR_NULL_BC;
  if (const DFStatus st = check_arrays(task, functions_built(task), rows, true)) return st;
  if (const DFStatus st = check_order(task, DF_ORDER_CUBIC)) return st;
  const int uniform = (task->xHint & DF_PARTITION_HINT_UNIFORM) != 0;
  return drivers[(rows ? 14 : 0) + uniform * 7 + code](task, method, thr, thr);
}

}  // namespace

// The drivers by name, and their tables in slot order (DF_CUBIC_SLOTS).
#define DF_CUBIC_DRIVER(code, Name, p, T, rows, Layout, uniform, Part)                  \
  extern "C" DFStatus cvn_df_kernel_##p##DFDefaultCubicSpline1D##Layout##Part##Name(   \
      DFTask1D *task, int64_t, const CvnThreadServices *, const CvnThreadServices *) {  \
    return cubic_driver<T, rows, uniform, code>(task);                                   \
  }
#define DF_CUBIC_ENTRY(code, Name, p, T, rows, Layout, uniform, Part)                   \
  &cvn_df_kernel_##p##DFDefaultCubicSpline1D##Layout##Part##Name,

DF_CUBIC_SLOTS(DF_CUBIC_DRIVER, s, float)
DF_CUBIC_SLOTS(DF_CUBIC_DRIVER, d, double)
namespace {
const CubicDriver kFloatDrivers[28] = {DF_CUBIC_SLOTS(DF_CUBIC_ENTRY, s, float)};
const CubicDriver kDoubleDrivers[28] = {DF_CUBIC_SLOTS(DF_CUBIC_ENTRY, d, double)};
}  // namespace
}  // namespace cvn::df

using namespace cvn::df;

CVN_EXPORT DFStatus cvn_df_kernel_sDFDefaultCubicSpline1D(DFTask1D *task, int64_t, int64_t method,
                                                          const CvnThreadServices *thr) {
  return default_cubic<float>(task, method, thr, kFloatDrivers);
}

CVN_EXPORT DFStatus cvn_df_kernel_dDFDefaultCubicSpline1D(DFTask1D *task, int64_t, int64_t method,
                                                          const CvnThreadServices *thr) {
  return default_cubic<double>(task, method, thr, kDoubleDrivers);
}
