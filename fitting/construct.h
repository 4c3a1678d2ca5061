// What the spline constructions share: the function values of a task in its
// layout, the check that every array a construction reads or writes is
// there, the boundary-condition codes of the driver tables, the host's
// tridiagonal solvers of one precision, and the lane loops that fill cells.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cvn_core.h"
#include "cvn_df.h"
#include "fitting/task.h"
#include "vecmath/simd.h"

namespace cvn::df {

// Rows: the values of function j are the array y[j], point i at element i.
// Cols: y[0] is one point-major matrix, function j's value at point i at
// element i S + j.
inline bool rows_layout(int64_t yHint, bool &rows) {
  rows = yHint == DF_STORAGE_NONE || yHint == DF_STORAGE_ROWS || yHint == DF_STORAGE_SEPARATE;
  return rows || yHint == DF_STORAGE_COLS;
}

// The values of one function, point i at base[i stride].
template <typename T, bool Rows>
struct FunctionValues {
  const T *base;
  int64_t stride;
  // Function j of `functions` from the task's array of value pointers.
  FunctionValues(void *const *y, int64_t j, int64_t functions)
      : base(Rows ? static_cast<const T *>(y[j]) : static_cast<const T *>(y[0]) + j),
        stride(Rows ? 1 : functions) {}
  T operator[](int64_t i) const { return Rows ? base[i] : base[i * stride]; }
};

// Functions a construction builds: ny, or 1 when the task has none.
inline int64_t functions_built(const DFTask1D *task) { return task->ny > 1 ? task->ny : 1; }

// Refuses a task that lacks an array the construction of `functions`
// functions would read or write: no function values at all (a task created
// without them), fewer value or coefficient pointers than functions (the
// count was raised after the arrays were set), or a null entry; a null
// internal-condition array when `needConditions`; no coefficient storage.
inline DFStatus check_arrays(const DFTask1D *task, int64_t functions, bool rows, bool needConditions) {
  if (!task->y) return DF_ERR_FUNCTION_COUNT;
  const int64_t valueEntries = rows ? functions : 1;
  if (task->yEntries < valueEntries) return DF_ERR_FUNCTION_COUNT;
  for (int64_t j = 0; j < valueEntries; ++j)
    if (!task->y[j]) return DF_ERR_NULL_FUNCTIONS;
  if (needConditions && !task->ic) return DF_ERR_NULL_IC;
  if (!task->coeffs) return DF_ERR_NULL_COEFFS;
  if (task->coeffEntries < functions) return DF_ERR_FUNCTION_COUNT;
  for (int64_t j = 0; j < functions; ++j)
    if (!task->coeffs[j]) return DF_ERR_NULL_COEFFS;
  return DF_STATUS_OK;
}

// The boundary-condition codes that index the cubic and quadratic driver
// tables.
enum DFBCCode {
  DF_BC_CODE_THIRD_DER_CONT = 0,
  DF_BC_CODE_ZERO_SECOND_DER = 1,
  DF_BC_CODE_FIRST_FIRST = 2,
  DF_BC_CODE_FIRST_SECOND = 3,
  DF_BC_CODE_SECOND_FIRST = 4,
  DF_BC_CODE_SECOND_SECOND = 5,
  DF_BC_CODE_PERIODIC = 6
};

// The code of a boundary-condition type, compared as a whole value; -1 for a
// type that has none.
inline int bc_code(int64_t bcType) {
  switch (bcType) {
    case DF_BC_THIRD_DER_CONT: return DF_BC_CODE_THIRD_DER_CONT;
    case DF_BC_ZERO_SECOND_DER: return DF_BC_CODE_ZERO_SECOND_DER;
    case DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER: return DF_BC_CODE_FIRST_FIRST;
    case DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_SECOND_DER: return DF_BC_CODE_FIRST_SECOND;
    case DF_BC_LEFT_SECOND_DER | DF_BC_RIGHT_FIRST_DER: return DF_BC_CODE_SECOND_FIRST;
    case DF_BC_LEFT_SECOND_DER | DF_BC_RIGHT_SECOND_DER: return DF_BC_CODE_SECOND_SECOND;
    case DF_BC_PERIODIC_ENDS: return DF_BC_CODE_PERIODIC;
    default: return -1;
  }
}

// The seven codes by number and name, and the 28 slots of a cubic driver
// table in their order rows 14 + uniform 7 + code, from one list:
// X(code, Name, p, T, rows, Layout, uniform, Part).
#define DF_BC_CODES(X, ...)                                                             \
  X(0, ThirdDerCont, __VA_ARGS__) X(1, ZeroSecondDer, __VA_ARGS__)                      \
  X(2, FirstFirst, __VA_ARGS__) X(3, FirstSecond, __VA_ARGS__)                          \
  X(4, SecondFirst, __VA_ARGS__) X(5, SecondSecond, __VA_ARGS__) X(6, Periodic, __VA_ARGS__)
#define DF_CUBIC_SLOTS(X, p, T)                                                         \
  DF_BC_CODES(X, p, T, false, Cols, false, NonUniform)                                  \
  DF_BC_CODES(X, p, T, false, Cols, true, Uniform)                                      \
  DF_BC_CODES(X, p, T, true, Rows, false, NonUniform)                                   \
  DF_BC_CODES(X, p, T, true, Rows, true, Uniform)

// The host's tridiagonal solvers of one precision: factor, solve with the
// factors, factor and solve (every argument by address).
template <typename T>
struct Tridiagonal;
template <>
struct Tridiagonal<double> {
  static constexpr auto factor = &ddttrfb_4dfl;
  static constexpr auto solve = &ddttrsb_4dfl;
  static constexpr auto factor_solve = &ddtsvb_4dfl;
};
template <>
struct Tridiagonal<float> {
  static constexpr auto factor = &sdttrfb_4dfl;
  static constexpr auto solve = &sdttrsb_4dfl;
  static constexpr auto factor_solve = &sdtsvb_4dfl;
};

// ---------------------------------------------------------------------------
// Lanes over cells
// ---------------------------------------------------------------------------

template <typename T>
using One = typename simd::lanes_of<T>::one;

// step(V(), i) for i = begin ... end - 1, the widest lanes first, then one
// lane at a time: every lane computes what the one-lane step does.
template <typename T, class Step>
inline void over_lanes(int64_t begin, int64_t end, Step &&step) {
  using W = typename simd::lanes_of<T>::wide;
  int64_t i = begin;
  for (; i + W::lanes <= end; i += W::lanes) step(W(), i);
  for (; i < end; ++i) step(One<T>(), i);
}

// Values i ... i + lanes - 1 of one function.
template <class V, typename T, bool Rows>
inline V values_at(const FunctionValues<T, Rows> &v, int64_t i) {
  if constexpr (Rows) return V::load(v.base + i);
  else return simd::load_spaced<V>(v.base + i * v.stride, v.stride);
}

// Cells i ... i + lanes - 1 of a cubic: coefficient k of each lane from c[k].
template <class V, typename T>
inline void store_cells(T *coef, V c0, V c1, V c2, V c3) {
#if CVN_XEL_AVX2
  if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d a = _mm256_unpacklo_pd(c0.v, c1.v), b = _mm256_unpackhi_pd(c0.v, c1.v);
    const __m256d e = _mm256_unpacklo_pd(c2.v, c3.v), f = _mm256_unpackhi_pd(c2.v, c3.v);
    _mm256_storeu_pd(coef, _mm256_permute2f128_pd(a, e, 0x20));
    _mm256_storeu_pd(coef + 4, _mm256_permute2f128_pd(b, f, 0x20));
    _mm256_storeu_pd(coef + 8, _mm256_permute2f128_pd(a, e, 0x31));
    _mm256_storeu_pd(coef + 12, _mm256_permute2f128_pd(b, f, 0x31));
    return;
  }
#endif
  alignas(32) T b[4][V::lanes];
  c0.store(b[0]), c1.store(b[1]), c2.store(b[2]), c3.store(b[3]);
  for (int l = 0; l < V::lanes; ++l)
    for (int k = 0; k < 4; ++k) coef[4 * l + k] = b[k][l];
}

}  // namespace cvn::df
