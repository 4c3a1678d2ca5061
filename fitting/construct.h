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

// Refuses, with DF_ERR_SPLINE_ORDER, a task whose order is below the
// `perPiece` coefficients the construction writes a piece, or whose storage
// holds fewer values a function than the construction writes there (one
// piece a point with knots between the points, one a cell otherwise).
inline DFStatus check_order(const DFTask1D *task, int64_t perPiece, bool midKnots = false) {
  if (task->order < perPiece) return DF_ERR_SPLINE_ORDER;
  return check_coefficient_room(task, coefficient_values(perPiece, coefficient_pieces(task->nx, midKnots)));
}

// The boundary-condition codes that index the cubic and quadratic driver
// tables and the end-slope handler tables of the Hermite-form cubics (only
// Akima's takes code 7, no condition).
enum DFBCCode {
  DF_BC_CODE_THIRD_DER_CONT = 0,
  DF_BC_CODE_ZERO_SECOND_DER = 1,
  DF_BC_CODE_FIRST_FIRST = 2,
  DF_BC_CODE_FIRST_SECOND = 3,
  DF_BC_CODE_SECOND_FIRST = 4,
  DF_BC_CODE_SECOND_SECOND = 5,
  DF_BC_CODE_PERIODIC = 6,
  DF_BC_CODE_NONE = 7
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
template <typename T>
using Wide = typename simd::lanes_of<T>::wide;

// step(W(), i) for i = begin, begin + W::lanes, ... while a whole vector
// fits before end, then step(one lane, i) for the rest: every lane computes
// what the one-lane step does.
template <typename T, class W = Wide<T>, class Step>
inline void over_lanes(int64_t begin, int64_t end, Step &&step) {
  int64_t i = begin;
  if constexpr (W::lanes > 1)
    for (; i + W::lanes <= end; i += W::lanes) step(W(), i);
  for (; i < end; ++i) step(One<T>(), i);
}

// Lanes from p[0], p[stride], ..., element by element into registers.
template <class V>
inline V load_strided(const typename V::elem *p, int64_t stride) {
  if constexpr (V::lanes == 1) {
    return *p;
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    return _mm256_set_pd(p[3 * stride], p[2 * stride], p[stride], p[0]);
  } else if constexpr (std::is_same_v<V, simd::f32x8>) {
    return _mm256_set_ps(p[7 * stride], p[6 * stride], p[5 * stride], p[4 * stride], p[3 * stride],
                         p[2 * stride], p[stride], p[0]);
#endif
  } else if constexpr (std::is_same_v<V, simd::f64x2>) {
    return _mm_set_pd(p[stride], p[0]);
  } else {
    static_assert(std::is_same_v<V, simd::f32x4>, "no strided load for these lanes");
    return _mm_set_ps(p[3 * stride], p[2 * stride], p[stride], p[0]);
  }
}

// Values i ... i + lanes - 1 of one function.
template <class V, typename T, bool Rows>
inline V values_at(const FunctionValues<T, Rows> &v, int64_t i) {
  if constexpr (Rows) return V::load(v.base + i);
  else return load_strided<V>(v.base + i * v.stride, v.stride);
}

// The lanes one place on, the last from b: [a_1 ... a_L-1, b_0] ...
template <class V>
inline V next_lanes(V a, V b) {
  if constexpr (V::lanes == 1) {
    return b;
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d c = _mm256_permute2f128_pd(a.v, b.v, 0x21);  // a2 a3 b0 b1
    return _mm256_shuffle_pd(a.v, c, 0x5);
  } else if constexpr (std::is_same_v<V, simd::f32x8>) {
    const __m256i c = _mm256_castps_si256(_mm256_permute2f128_ps(a.v, b.v, 0x21));  // a4 ... a7 b0 ... b3
    return _mm256_castsi256_ps(_mm256_alignr_epi8(c, _mm256_castps_si256(a.v), 4));
#endif
  } else if constexpr (std::is_same_v<V, simd::f64x2>) {
    return _mm_shuffle_pd(a.v, b.v, 0x1);
  } else {
    static_assert(std::is_same_v<V, simd::f32x4>, "no shift for these lanes");
    const __m128 c = _mm_move_ss(a.v, b.v);  // b0 a1 a2 a3
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 3, 2, 1));
  }
}
// ... and one place back, the first from a: [a_L-1, b_0 ... b_L-2].
template <class V>
inline V previous_lanes(V a, V b) {
  if constexpr (V::lanes == 1) {
    return a;
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d c = _mm256_permute2f128_pd(a.v, b.v, 0x21);  // a2 a3 b0 b1
    return _mm256_shuffle_pd(c, b.v, 0x5);
  } else if constexpr (std::is_same_v<V, simd::f32x8>) {
    const __m256i c = _mm256_castps_si256(_mm256_permute2f128_ps(a.v, b.v, 0x21));
    return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(b.v), c, 12));
#endif
  } else if constexpr (std::is_same_v<V, simd::f64x2>) {
    return _mm_shuffle_pd(a.v, b.v, 0x1);
  } else {
    static_assert(std::is_same_v<V, simd::f32x4>, "no shift for these lanes");
    const __m128 c = _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(0, 0, 3, 3));  // a3 a3 b0 b0
    return _mm_shuffle_ps(c, b.v, _MM_SHUFFLE(2, 1, 2, 0));
  }
}

#if CVN_XEL_AVX2
// Four lanes of T, one per function of a group.
template <typename T>
using FourLanes = std::conditional_t<sizeof(T) == 8, simd::f64x4, simd::f32x4>;

// Cell `cell` of four functions: coefficient k of lane l to coef[l][4 cell + k].
template <class V, typename T>
inline void store_cell_of_each(T *const (&coef)[4], int64_t cell, V c0, V c1, V c2, V c3) {
  if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d a = _mm256_unpacklo_pd(c0.v, c1.v), b = _mm256_unpackhi_pd(c0.v, c1.v);
    const __m256d e = _mm256_unpacklo_pd(c2.v, c3.v), f = _mm256_unpackhi_pd(c2.v, c3.v);
    _mm256_storeu_pd(coef[0] + 4 * cell, _mm256_permute2f128_pd(a, e, 0x20));
    _mm256_storeu_pd(coef[1] + 4 * cell, _mm256_permute2f128_pd(b, f, 0x20));
    _mm256_storeu_pd(coef[2] + 4 * cell, _mm256_permute2f128_pd(a, e, 0x31));
    _mm256_storeu_pd(coef[3] + 4 * cell, _mm256_permute2f128_pd(b, f, 0x31));
  } else {
    static_assert(std::is_same_v<V, simd::f32x4>, "four lanes of floats or doubles");
    __m128 r0 = c0.v, r1 = c1.v, r2 = c2.v, r3 = c3.v;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(coef[0] + 4 * cell, r0);
    _mm_storeu_ps(coef[1] + 4 * cell, r1);
    _mm_storeu_ps(coef[2] + 4 * cell, r2);
    _mm_storeu_ps(coef[3] + 4 * cell, r3);
  }
}
#endif

// Cells 0 ... lanes - 1 from coef on: coefficient k of lane l at
// coef[4 l + k], from c_k.
template <class V, typename T>
inline void store_cells(T *coef, V c0, V c1, V c2, V c3) {
  if constexpr (V::lanes == 1) {
    coef[0] = c0.v, coef[1] = c1.v, coef[2] = c2.v, coef[3] = c3.v;
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    const __m256d a = _mm256_unpacklo_pd(c0.v, c1.v), b = _mm256_unpackhi_pd(c0.v, c1.v);
    const __m256d e = _mm256_unpacklo_pd(c2.v, c3.v), f = _mm256_unpackhi_pd(c2.v, c3.v);
    _mm256_storeu_pd(coef, _mm256_permute2f128_pd(a, e, 0x20));
    _mm256_storeu_pd(coef + 4, _mm256_permute2f128_pd(b, f, 0x20));
    _mm256_storeu_pd(coef + 8, _mm256_permute2f128_pd(a, e, 0x31));
    _mm256_storeu_pd(coef + 12, _mm256_permute2f128_pd(b, f, 0x31));
  } else if constexpr (std::is_same_v<V, simd::f32x8>) {
    // Pairs (c0, c1) and (c2, c3) of lanes 0 1 | 4 5 and 2 3 | 6 7, then
    // the quadruples of lanes l | l + 4, then the halves in cell order.
    const __m256 a = _mm256_unpacklo_ps(c0.v, c1.v), b = _mm256_unpackhi_ps(c0.v, c1.v);
    const __m256 e = _mm256_unpacklo_ps(c2.v, c3.v), f = _mm256_unpackhi_ps(c2.v, c3.v);
    const __m256 q0 = _mm256_shuffle_ps(a, e, 0x44), q1 = _mm256_shuffle_ps(a, e, 0xEE);
    const __m256 q2 = _mm256_shuffle_ps(b, f, 0x44), q3 = _mm256_shuffle_ps(b, f, 0xEE);
    _mm256_storeu_ps(coef, _mm256_permute2f128_ps(q0, q1, 0x20));
    _mm256_storeu_ps(coef + 8, _mm256_permute2f128_ps(q2, q3, 0x20));
    _mm256_storeu_ps(coef + 16, _mm256_permute2f128_ps(q0, q1, 0x31));
    _mm256_storeu_ps(coef + 24, _mm256_permute2f128_ps(q2, q3, 0x31));
#endif
  } else if constexpr (std::is_same_v<V, simd::f64x2>) {
    _mm_storeu_pd(coef, _mm_unpacklo_pd(c0.v, c1.v));
    _mm_storeu_pd(coef + 2, _mm_unpacklo_pd(c2.v, c3.v));
    _mm_storeu_pd(coef + 4, _mm_unpackhi_pd(c0.v, c1.v));
    _mm_storeu_pd(coef + 6, _mm_unpackhi_pd(c2.v, c3.v));
  } else if constexpr (std::is_same_v<V, simd::f32x4>) {
    __m128 r0 = c0.v, r1 = c1.v, r2 = c2.v, r3 = c3.v;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(coef, r0);
    _mm_storeu_ps(coef + 4, r1);
    _mm_storeu_ps(coef + 8, r2);
    _mm_storeu_ps(coef + 12, r3);
  } else {
    static_assert(V::lanes == 1, "no store for these lanes");
  }
}

}  // namespace cvn::df
