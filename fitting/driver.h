// What the interpolation and integration drivers of both precisions share:
// the interpolant kind of a task, the search method of a run of sites and
// its parameter, the per-method search routines by precision and cell
// width, and the checks of the arrays a kind reads.
#pragma once

#include <cstdint>

#include "cvn_df.h"
#include "fitting/interp.h"
#include "fitting/search.h"
#include "fitting/task.h"

namespace cvn::df {

// The caller's search callback of one precision.
template <typename T>
using SearchCallback = std::conditional_t<sizeof(T) == 4, DFSearchCallbackS, DFSearchCallbackD>;

// The interpolant kind of a task, or -1.  Order 0 of a type other than the
// steps and the look-up is the caller's own interpolant, which needs all
// three callbacks; integration has no look-up kind.
inline int64_t interpolant_kind(int64_t order, int64_t type, bool allCallbacks, bool lookup) {
  constexpr int64_t none = -1;
  if (order == DF_ORDER_NO_POLYNOMIAL) {
    if (type == DF_TYPE_STEP_RIGHT) return DF_KIND_STEP_RIGHT;
    if (type == DF_TYPE_STEP_LEFT) return DF_KIND_STEP_LEFT;
    if (type == DF_TYPE_LOOKUP) return lookup ? DF_KIND_LOOKUP : none;
    return allCallbacks ? DF_KIND_GENERAL : none;
  }
  if (order == DF_ORDER_LINEAR) return DF_KIND_LINEAR;
  if (order == DF_ORDER_QUADRATIC) {
    if (type == DF_TYPE_QUADRATIC_MID_KNOTS) return DF_KIND_QUADRATIC_IC;
    return type == DF_TYPE_QUADRATIC_POINT_KNOTS ? DF_KIND_QUADRATIC : none;
  }
  if (order == DF_ORDER_CUBIC) {
    // Bit `type` of the mask, taken in 64 bits: types 32 ... 63 are no
    // cubic types either.
    const uint64_t mask = DF_CUBIC_TYPE_MASK;
    return (uint64_t)type < 64 && ((mask >> type) & 1) ? DF_KIND_CUBIC : none;
  }
  return order > DF_ORDER_CUBIC ? DF_KIND_GENERAL : none;
}

// DF_ERR_IC_TYPE for a quadratic spline with knots between the points whose
// internal conditions are set under a type that names no knots: the
// construction refused it, and nothing says how many values ic holds.
inline DFStatus check_knots(const DFTask1D *task, int64_t kind) {
  return kind == DF_KIND_QUADRATIC_IC && knot_source(task->icType, task->ic) == KnotSource::Unnamed
             ? DF_ERR_IC_TYPE
             : DF_STATUS_OK;
}

// The search method of a run of sites by its precedence, or -1 for a data
// hint that says neither "no information" nor a likely cell in 0 ... nx.
template <typename T>
int64_t search_method(const DFTask1D *task, int64_t siteHint, const T *datahint, bool searchCallback) {
  if (searchCallback)
    return task->xHint == DF_PARTITION_HINT_UNIFORM ? DF_SEARCH_UNI_USER_DEF : DF_SEARCH_USER_DEF;
  if (task->xHint == DF_PARTITION_HINT_UNIFORM) return DF_SEARCH_UNIFORM;
  if (task->xHint == DF_PARTITION_HINT_QUASI_UNIFORM) return DF_SEARCH_QUASI_UNIFORM;
  if (siteHint == DF_SITE_HINT_SORTED) return DF_SEARCH_SORTED;
  if (!datahint || datahint[1] == (T)DF_DATAHINT_NO_INFO) return DF_SEARCH_HYBRID;
  if (datahint[1] == (T)DF_DATAHINT_PEAK_CELL && datahint[4] >= (T)0 && datahint[4] <= (T)task->nx)
    return DF_SEARCH_PEAK;
  return -1;
}

// The step of a uniform partition, (x[1] - x[0]) / (nx - 1) in T; 0 on any
// other partition.
template <typename T>
T partition_step(const DFTask1D *task) {
  const T *x = partition<T>(task);
  return (task->xHint & DF_PARTITION_HINT_UNIFORM) && task->nx > 1 ? (x[1] - x[0]) / (T)(task->nx - 1) : (T)0;
}

// What the search routines of this build take as the method's parameter:
// the uniform step's reciprocal (the step itself for the compatible build's
// uniform search), the quasi-uniform scale (its reciprocal there), the
// bucket scale, the likely cell.
template <typename T>
T search_parameter(const DFTask1D *task, int64_t method, T h, const T *datahint) {
  const T *x = partition<T>(task);
  const int64_t nx = task->nx;
  switch (method) {
    case DF_SEARCH_UNIFORM: return kCompat ? h : (T)1 / h;
    case DF_SEARCH_UNI_USER_DEF: return (T)1 / h;
    case DF_SEARCH_QUASI_UNIFORM: {
      if (nx <= 1) return 0;
      const T span = x[nx - 1] - x[0];
      return kCompat ? span / (T)(nx - 1) : (T)(nx - 1) / span;
    }
    case DF_SEARCH_SORTED:
    case DF_SEARCH_HYBRID: return bucket_scale<T>(task);
    case DF_SEARCH_PEAK: return datahint[4];
    default: return 0;
  }
}

// Kinds that read coefficients, and kinds that read function values.
constexpr bool kReadsCoefficients[kInterpKinds] = {true, true, true, true, true, false, false, false};

// The arrays a kind evaluates for `functions` functions: every coefficient
// pointer (unless `callbacksOnly`: the caller's three callbacks replace the
// kind's own evaluation), or every function-value pointer the storage has
// (the first at least).  DF_ERR_NULL_COEFFS or DF_ERR_NULL_FUNCTIONS when
// one is missing; DF_ERR_SPLINE_ORDER when a function's coefficient storage
// holds fewer than the order's values of every piece the kind reads.
inline DFStatus check_evaluation_arrays(const DFTask1D *task, int64_t kind, bool callbacksOnly, int64_t functions) {
  if (functions < 0) functions = 0;
  if (kReadsCoefficients[kind]) {
    if (callbacksOnly || functions == 0) return DF_STATUS_OK;
    if (!task->coeffs || task->coeffEntries < functions) return DF_ERR_NULL_COEFFS;
    for (int64_t j = 0; j < functions; ++j)
      if (!task->coeffs[j]) return DF_ERR_NULL_COEFFS;
    const int64_t pieces = coefficient_pieces(task->nx, kind == DF_KIND_QUADRATIC_IC);
    return check_coefficient_room(task, coefficient_values(task->order, pieces));
  }
  const int64_t entries = task->yHint == DF_STORAGE_COLS || functions < 1 ? 1 : functions;
  if (!task->y || task->yEntries < entries) return DF_ERR_NULL_FUNCTIONS;
  for (int64_t j = 0; j < entries; ++j)
    if (!task->y[j]) return DF_ERR_NULL_FUNCTIONS;
  return DF_STATUS_OK;
}

// ---------------------------------------------------------------------------
// Search routines by precision and cell width
// ---------------------------------------------------------------------------

template <typename T, typename C>
using SearchRoutine = int (*)(DF_SEARCH_KERNEL_PARAMS(T, SearchCallback<T>, C, C));
template <typename T>
using IntegSearchRoutine = int (*)(DF_SEARCH_KERNEL_PARAMS(T, SearchCallback<T>, int64_t, void));

#define DF_SEARCH_ROUTINES(p, Form)                                                                  \
  {cvn_df_kernel_##p##DFUniformSearch1D##Form, cvn_df_kernel_##p##DFQuasiUniformSearch1D##Form,       \
   cvn_df_kernel_##p##DFSortedSearch1D##Form,  cvn_df_kernel_##p##DFPeakSearch1D##Form,               \
   cvn_df_kernel_##p##DFHybridSearch1D##Form,  cvn_df_kernel_##p##DFUserDefSearch1D##Form,            \
   cvn_df_kernel_##p##DFUniUserDefSearch1D##Form}

// Entry `method` (0 ... 6) of the search table of interpolation with cells
// of type C; null for DF_SEARCH_CELLS_GIVEN.
template <typename T, typename C>
SearchRoutine<T, C> search_routine(int64_t method) {
  static constexpr SearchRoutine<float, int32_t> s32[7] = DF_SEARCH_ROUTINES(s, 32);
  static constexpr SearchRoutine<float, int64_t> s64[7] = DF_SEARCH_ROUTINES(s, 64);
  static constexpr SearchRoutine<double, int32_t> d32[7] = DF_SEARCH_ROUTINES(d, 32);
  static constexpr SearchRoutine<double, int64_t> d64[7] = DF_SEARCH_ROUTINES(d, 64);
  if (method < 0 || method >= DF_SEARCH_CELLS_GIVEN) return nullptr;
  if constexpr (sizeof(T) == 4 && sizeof(C) == 4)
    return s32[method];
  else if constexpr (sizeof(T) == 4)
    return s64[method];
  else if constexpr (sizeof(C) == 4)
    return d32[method];
  else
    return d64[method];
}

// Entry `method` of the search table of integration: 64-bit cells, or the
// width the cell format says.
template <typename T>
IntegSearchRoutine<T> integ_search_routine(int64_t method) {
  static constexpr IntegSearchRoutine<float> sDFIntegSearch[7] = DF_SEARCH_ROUTINES(s, );
  static constexpr IntegSearchRoutine<double> dDFIntegSearch[7] = DF_SEARCH_ROUTINES(d, );
  if constexpr (sizeof(T) == 4)
    return sDFIntegSearch[method];
  else
    return dDFIntegSearch[method];
}

#undef DF_SEARCH_ROUTINES

}  // namespace cvn::df
