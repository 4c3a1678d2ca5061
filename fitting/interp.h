// Interpolation kernels: the interpolant kinds, the one argument list of every
// kernel and the eight tables that the interpolation drivers call through.
//
// A kernel evaluates one kind at up to 2048 sites whose cells are known.  The
// plain forms (tables without "User") evaluate one function, `func`, and turn
// each site's searched cell c (0 ... nx) into its piece themselves; site i's
// requested orders go to result[i nder + slot] (pos[i] in place of i when pos
// is given).  The User forms evaluate every function of one group of sites
// that the driver split off (left of the partition, inside, right) from the
// piece index and left point it prepared, or hand the group to the caller's
// callback `cb`; function f's site i goes to result[(f funcStride + q) nder +
// slot], q = pos[i] or i.  Slot m of a site holds its m-th requested order
// (orderFlags[0..3], dorder from order 4 on), lowest first.  The caller zeroes
// the result area first: a kernel writes only the orders its interpolant has.
//
// Statuses: 0; DF_ERR_MEM_ALLOC when a callback's output area (more than
// DF_INTERP_USER_STACK_VALUES values) or a general-order coefficient area
// (order above 10) cannot be allocated; the look-up codes; or, in the User
// forms with a callback, the callback's return value.
#pragma once

#include <cstdint>

#include "cvn_df.h"
#include "fitting/task.h"
#include "fitting/uniform_points.h"

namespace cvn::df {

// The interpolant kind: the index into the kernel tables.
enum DFInterpKind : int64_t {
  DF_KIND_LINEAR = 0,
  DF_KIND_QUADRATIC = 1,
  DF_KIND_CUBIC = 2,
  DF_KIND_QUADRATIC_IC = 3,
  DF_KIND_GENERAL = 4,
  DF_KIND_STEP_RIGHT = 5,
  DF_KIND_STEP_LEFT = 6,
  DF_KIND_LOOKUP = 7
};
constexpr int kInterpKinds = 8;

// Values a User form's callback may return through the kernel's own area.
constexpr int64_t DF_INTERP_USER_STACK_VALUES = 1024;

// Sites per kernel call at most (the size of a kernel's per-site scratch).
constexpr int64_t kKernelSites = 2048;

// The look-up's absolute tolerance on a uniform partition (see
// fitting/uniform_points.h for the whole bound).
constexpr double DF_LOOKUP_TOL_DOUBLE = kPointTolerance<double>;
constexpr float DF_LOOKUP_TOL_FLOAT = kPointTolerance<float>;

// The caller's callback of one precision (DFInterpCallback for double).
template <typename T>
using InterpCallback = int (*)(int64_t *n, const int64_t *cell, const T *site, T *r, void *params,
                               void *reserved);

#define DF_INTERP_KERNEL_PARAMS(T, C)                                                           \
  int64_t nx, const T *x, int64_t xHint, T xStep, const T *ic, int64_t icType,                \
      int64_t searchMethod, int64_t funcStride, int64_t blockSize, int64_t count, const T *site, \
      void *const *y, int64_t ny, int64_t func, int64_t yHint, int64_t order,                  \
      void *const *coeffs, const C *cell, int64_t intFlags, const int64_t *pos, T *result,     \
      int32_t reserved, int64_t ndorder, const void *dorder, int64_t nder,                     \
      const int64_t *orderFlags, InterpCallback<T> cb, void *cbParams
#define DF_INTERP_KERNEL_ARGS                                                                   \
  nx, x, xHint, xStep, ic, icType, searchMethod, funcStride, blockSize, count, site, y, ny,   \
      func, yHint, order, coeffs, cell, intFlags, pos, result, reserved, ndorder, dorder, nder, \
      orderFlags, cb, cbParams

// Cells are int32 (the tables ending in 32) or int64 (64).
template <typename T, typename C>
using DFInterpKernel = int (*)(DF_INTERP_KERNEL_PARAMS(T, C));

// The eight tables, indexed by DFInterpKind.
extern const DFInterpKernel<float, int32_t> sDFInterpKernels32[kInterpKinds];
extern const DFInterpKernel<float, int64_t> sDFInterpKernels64[kInterpKinds];
extern const DFInterpKernel<float, int32_t> sDFInterpKernels32User[kInterpKinds];
extern const DFInterpKernel<float, int64_t> sDFInterpKernels64User[kInterpKinds];
extern const DFInterpKernel<double, int32_t> dDFInterpKernels32[kInterpKinds];
extern const DFInterpKernel<double, int64_t> dDFInterpKernels64[kInterpKinds];
extern const DFInterpKernel<double, int32_t> dDFInterpKernels32User[kInterpKinds];
extern const DFInterpKernel<double, int64_t> dDFInterpKernels64User[kInterpKinds];

// The table of a precision, cell width and form.
template <typename T, typename C, bool User>
const DFInterpKernel<T, C> *interp_kernels();
template <>
const DFInterpKernel<float, int32_t> *interp_kernels<float, int32_t, false>();
template <>
const DFInterpKernel<float, int64_t> *interp_kernels<float, int64_t, false>();
template <>
const DFInterpKernel<float, int32_t> *interp_kernels<float, int32_t, true>();
template <>
const DFInterpKernel<float, int64_t> *interp_kernels<float, int64_t, true>();
template <>
const DFInterpKernel<double, int32_t> *interp_kernels<double, int32_t, false>();
template <>
const DFInterpKernel<double, int64_t> *interp_kernels<double, int64_t, false>();
template <>
const DFInterpKernel<double, int32_t> *interp_kernels<double, int32_t, true>();
template <>
const DFInterpKernel<double, int64_t> *interp_kernels<double, int64_t, true>();

// The knot between partition points l - 1 and l (1 <= l <= nx - 1) of the
// quadratic spline with knots between the points, by knot_source: ic[l]
// from a list; equally spaced from ic[0] to ic[1] between the two ends
// (ic[1] itself when nx is 2, the step having no divisor); the midpoint of
// the cell without ic, and for conditions that name no knots (which the
// drivers refuse before any kernel runs).  point(k) is partition point k.
template <typename T, typename Point>
inline T quadratic_knot(int64_t l, int64_t nx, const T *ic, int64_t icType, Point point);

}  // namespace cvn::df

// ---------------------------------------------------------------------------

#include "vecmath/simd.h"

namespace cvn::df {

template <typename T, typename Point>
inline T quadratic_knot(int64_t l, int64_t nx, const T *ic, int64_t icType, Point point) {
  using W = typename simd::lanes_of<T>::one;
  const KnotSource source = knot_source(icType, ic);
  if (source == KnotSource::Midpoints || source == KnotSource::Unnamed) return (point(l - 1) + point(l)) * (T)0.5;
  if (source == KnotSource::List) return ic[l];
  if (nx <= 2) return ic[1];
  const T step = (ic[1] - ic[0]) / (T)(nx - 2);
  return simd::mul_add(W((T)(l - 1)), W(step), W(ic[0])).v;
}

}  // namespace cvn::df
