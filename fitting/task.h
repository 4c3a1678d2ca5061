// Internal view of the data-fitting task: typed access to its fields for the
// routines of one precision, and the bucket table of the default search.
#pragma once

#include <cstdint>

#include "cvn_df.h"

namespace cvn::df {

// Element type of the task's arrays.
template <typename T>
inline const T *partition(const DFTask1D *task) {
  return static_cast<const T *>(task->x);
}

template <typename T>
inline T &bucket_scale(DFTask1D *task);
template <>
inline float &bucket_scale<float>(DFTask1D *task) {
  return task->bucketScale.s;
}
template <>
inline double &bucket_scale<double>(DFTask1D *task) {
  return task->bucketScale.d;
}
template <typename T>
inline T bucket_scale(const DFTask1D *task) {
  return bucket_scale<T>(const_cast<DFTask1D *>(task));
}

// Buckets of a table for a partition of nx points: between 16 and 1024, about
// one per 16 points.
inline int64_t bucket_count(int64_t nx) {
  int64_t m = nx / 16;
  return m < 16 ? 16 : m > 1024 ? 1024 : m;
}

// Bucket of a value v >= x[0] of a partition with the table's scale, clamped
// to 0 ... m so that no value can index outside the m + 2 pairs.  One
// subtraction and one multiplication in T, truncated toward zero.
template <typename T>
inline int64_t bucket_of(T v, T x0, T scale, int64_t m) {
  const T p = scale * (v - x0);
  if (!(p < (T)m)) return p >= (T)m ? m : 0;  // NaN counts as bucket 0
  return p > (T)0 ? (int64_t)p : 0;
}

// What the task's spline fields may hold, for the editors and for the
// routines that read them.  Spline types are 0 ... 9: the quadratic types 0
// and 1, the cubic types of DF_CUBIC_TYPE_MASK, and the look-up and step
// types 6, 7 and 8, which only the spline editor sets.
inline bool known_spline_type(int64_t type, bool lookupAndSteps) {
  if (type == DF_TYPE_LOOKUP || type == DF_TYPE_STEP_LEFT || type == DF_TYPE_STEP_RIGHT) return lookupAndSteps;
  return type >= 0 && type <= 9;
}

// Orders are counted in 32 bits wherever a spline is evaluated.
inline bool known_spline_order(int64_t order) { return order >= 0 && order <= INT32_MAX; }

// Internal-condition types: 0 (none), 1 and 2, and any value with
// DF_IC_QUAD_KNOTS, the knots of the quadratic spline between the points.
inline bool names_knots(int64_t icType) { return (icType & DF_IC_QUAD_KNOTS) != 0; }
inline bool known_ic_type(int64_t icType) {
  return icType == 0 || icType == 1 || icType == 2 || names_knots(icType);
}

// Where the knots of the quadratic spline between the points come from, and
// so how much of ic is read: nothing without ic (the cell midpoints); the
// nx + 1 knots of a list; the first and the last interior knot, two values,
// with DF_IC_QUAD_UNIFORM_KNOTS beside DF_IC_QUAD_KNOTS.  Conditions whose
// type names no knots are refused by the construction, interpolation and
// integration alike (DF_ERR_IC_TYPE) and never read.
enum class KnotSource { Midpoints, List, Ends, Unnamed };
inline KnotSource knot_source(int64_t icType, const void *ic) {
  if (!ic) return KnotSource::Midpoints;
  if (!names_knots(icType)) return KnotSource::Unnamed;
  return (icType & DF_IC_QUAD_UNIFORM_KNOTS) ? KnotSource::Ends : KnotSource::List;
}

// The caller's integer arrays (cells, derivative orders, what iQueryVal
// writes) are 64-bit for any non-zero width word, 32-bit for 0.  Every
// reader of the word goes through here.
inline bool wide_integers(const DFTask1D *task) { return task->intWidth != 0; }

// Pieces of a function's coefficients: one per point for the quadratic
// spline with knots between the points, one per cell otherwise.
inline int64_t coefficient_pieces(int64_t nx, bool midKnots) { return midKnots ? nx : nx - 1; }

// perPiece values for each of `pieces`, or INT64_MAX when the product
// exceeds 64 bits (no storage holds that many).
inline int64_t coefficient_values(int64_t perPiece, int64_t pieces) {
  int64_t v;
  if (perPiece < 0 || pieces < 0 || __builtin_mul_overflow(perPiece, pieces, &v)) return INT64_MAX;
  return v;
}

// DF_ERR_SPLINE_ORDER unless each function's coefficient storage holds the
// `values` a routine would write or read there: the storage was sized by
// the order, type and nx of the time it was set, and any of them may have
// been raised since.
inline DFStatus check_coefficient_room(const DFTask1D *task, int64_t values) {
  return values <= task->coeffValues ? DF_STATUS_OK : DF_ERR_SPLINE_ORDER;
}

// Releases the task's bucket table; the default search then bisects the
// partition until the table is built again.
void drop_buckets(DFTask1D *task);

// Builds the bucket table of the task's current partition.  A partition the
// table cannot describe (not ascending, not finite, or with x[0] = x[nx-1])
// gets no table and the call succeeds.  Returns DF_ERR_MEM_ALLOC when the
// table cannot be allocated (the task then has none).
template <typename T>
DFStatus build_buckets(DFTask1D *task);

}  // namespace cvn::df
