// What the spline constructions share: the function values of a task in its
// layout, and the check that every array a construction reads or writes is
// there.
#pragma once

#include <cstdint>

#include "cvn_df.h"
#include "fitting/task.h"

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

// The boundary-condition codes: the index of a boundary-condition type in
// the constructions' tables.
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

// The code of a boundary-condition type with conditions at both ends; -1
// for any other type (DF_BC_NONE included).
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

}  // namespace cvn::df
