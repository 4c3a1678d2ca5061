// The data-fitting task: creation, editing, querying and deletion, and the
// bucket table of the default cell search.
#include "fitting/task.h"

#include <cmath>
#include <cstring>

#include "cvn_core.h"
#include "frame/export.h"

namespace cvn::df {
namespace {

// Alignment in bytes handed to the allocator for the task, its pointer arrays and the bucket
// table.
constexpr int kAlign = 128;

// A hint is one of these exact values, not a set of flags: a mix such as 3 is refused.
bool valid_partition_hint(int64_t h) { return h == 0 || h == 1 || h == 2 || h == 4; }
bool valid_storage_hint(int64_t h) { return h == 0 || h == 16 || h == 32 || h == 128; }

// Entries of the function pointer array for ny functions stored by `hint`;
// -1 when ny cannot be held (the entry count is a signed 32-bit value).
int64_t function_entries(int64_t ny, int64_t hint) {
  // The limit applies to column storage too, although that needs one entry whatever ny is.
  if (ny <= 0 || ny > INT32_MAX) return -1;
  return hint == DF_STORAGE_COLS ? 1 : ny;
}

// DF_STATUS_OK when nx points and ny functions of `bytes` a value can be
// arrays in memory: nx * bytes and nx * ny * bytes (whatever the storage,
// the functions take that many) fit in a signed 64-bit count.
DFStatus check_sizes(int64_t nx, int64_t ny, int64_t bytes) {
  int64_t v;
  // With 8-byte values nx = 2^60 already overflows here (2^63). With nx = 2^31 the product is
  // 2^34, so ny = 2^29 is the first power of two that fails on the next line.
  if (__builtin_mul_overflow(nx, bytes, &v)) return DF_ERR_PARTITION_SIZE;
  // A task without functions has ny 0 and needs only the partition check.
  if (ny > 0 && __builtin_mul_overflow(v, ny, &v)) return DF_ERR_FUNCTION_COUNT;
  return DF_STATUS_OK;
}

// A zeroed array of n pointers, or null.
void **allocate_pointers(int64_t n) {
  if (n <= 0 || (uint64_t)n > SIZE_MAX / sizeof(void *)) return nullptr;
  void **p = static_cast<void **>(cvn_serv_allocate((size_t)n * sizeof(void *), kAlign));
  // The zeros matter: with separate storage only entry 0 is filled, and the others must read as
  // null until they are set one by one.
  if (p) std::memset(p, 0, (size_t)n * sizeof(void *));
  return p;
}

// p + j * stride elements of T, without overflow trouble for absurd strides
// (the pointer is only stored, never dereferenced here).
template <typename T>
void *advance(const T *p, int64_t j, int64_t stride) {
  // Unsigned arithmetic wraps where signed or pointer arithmetic would be undefined. For j = 2,
  // stride = 100 and double values the result lies 1600 bytes past p.
  return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(p) +
                                  (uintptr_t)j * (uintptr_t)stride * sizeof(T));
}

// Rebuilds the function pointer array from y with the task's ny, yHint and nx.
template <typename T>
DFStatus set_functions(DFTask1D *task, const T *y) {
  const int64_t entries = function_entries(task->ny, task->yHint);
  // Checked before the old array is released, so a refused count leaves the task's functions as
  // they were.
  if (entries < 0) return DF_ERR_FUNCTION_COUNT;
  cvn_serv_deallocate(task->y);
  // The count drops to 0 before the allocation, so after a failure it agrees with the null pointer
  // and the index checks refuse every index.
  task->yEntries = 0;
  task->y = allocate_pointers(entries);
  if (!task->y) return DF_ERR_MEM_ALLOC;
  task->yEntries = entries;
  if (task->yHint == DF_STORAGE_COLS || task->yHint == DF_STORAGE_SEPARATE) {
    task->y[0] = const_cast<T *>(y);  // the other separate entries start out null
  } else {
    // Function j starts nx values after function j - 1. The pointers are fixed with the nx of this
    // moment; a later edit of nx does not move them.
    for (int64_t j = 0; j < entries; ++j) task->y[j] = advance(y, j, task->nx);
  }
  return DF_STATUS_OK;
}

// Rebuilds the coefficient pointer array from c with the task's ny, order,
// type and nx and the given storage hint.
template <typename T>
DFStatus set_coefficients(DFTask1D *task, T *c, int64_t hint) {
  if (task->ny == 0) return DF_ERR_FUNCTION_COUNT;
  // The old pointer array goes, and with it the pointers set by index. The coefficient values
  // themselves belong to the caller and are not freed.
  cvn_serv_deallocate(task->coeffs);
  task->coeffEntries = 0;
  task->coeffValues = 0;
  task->coeffs = allocate_pointers(task->ny);
  if (!task->coeffs) return DF_ERR_MEM_ALLOC;
  task->coeffEntries = task->ny;
  // Order and type must already be stored when this runs, because they decide the size of each
  // function's block.
  const int64_t pieces = coefficient_pieces(task->nx, task->type == DF_TYPE_QUADRATIC_MID_KNOTS);
  // What the caller was told to allocate for each function, and all that
  // the constructions, interpolation and integration may use of it.
  task->coeffValues = coefficient_values(task->order, pieces);
  if (hint & DF_STORAGE_SEPARATE) {
    task->coeffs[0] = c;
  } else {
    // For order 4 and 11 points with one piece per cell, the stride is 4 * 10 = 40 values, so
    // function 2 starts at c + 80. The product is taken unsigned so that a huge order wraps
    // instead of overflowing.
    const int64_t stride = (int64_t)((uint64_t)task->order * (uint64_t)pieces);
    for (int64_t j = 0; j < task->ny; ++j) task->coeffs[j] = advance(c, j, stride);
  }
  return DF_STATUS_OK;
}

// Checks all arguments before allocating, so a refused call leaves the handle untouched. Later
// failures release what was built and leave a null handle. The task keeps the pointers x and y and
// does not copy the arrays, so the caller must keep them alive as long as the task uses them.
template <typename T>
DFStatus new_task(DFTask1D **handle, int64_t nx, const T *x, int64_t xHint, int64_t ny,
                  const T *y, int64_t yHint, uint32_t intWidth) {
  if (!handle) return DF_ERR_NULL_TASK;
  if (nx < 2) return DF_ERR_PARTITION_SIZE;
  if (!x) return DF_ERR_NULL_PARTITION;
  if (!valid_partition_hint(xHint)) return DF_ERR_PARTITION_HINT;
  // No functions at all is allowed, as ny = 0 with a null y; one without the other is an error.
  if (ny != 0 && !y) return DF_ERR_NULL_FUNCTIONS;
  if (y && function_entries(ny, yHint) < 0)
    return DF_ERR_FUNCTION_COUNT;  // ny 0, negative or too many with values given
  if (!valid_storage_hint(yHint)) return DF_ERR_FUNCTION_HINT;
  if (const DFStatus st = check_sizes(nx, ny, sizeof(T))) return st;

  auto *task = static_cast<DFTask1D *>(cvn_serv_allocate(sizeof(DFTask1D), kAlign));
  *handle = task;
  if (!task) return DF_ERR_MEM_ALLOC;
  // Whatever is not set below starts as 0 or null: conditions, coefficients, entry counts and the
  // bucket table.
  std::memset(task, 0, sizeof *task);
  task->nx = nx;
  task->x = x;
  task->xHint = xHint;
  task->ny = ny;
  task->yHint = yHint;
  // ny, yHint and nx must be in place first, since set_functions reads them from the task. The
  // count was checked above, so only the allocation can fail here, and it leaves no array to
  // release.
  if (y && set_functions(task, y) != DF_STATUS_OK) {
    cvn_serv_deallocate(task);
    *handle = nullptr;
    return DF_ERR_MEM_ALLOC;
  }
  task->intWidth = intWidth;
  task->kindTag = CVN_KIND_DF_TASK;
  // The untyped entry points, such as iEditVal, choose between float and double by this field.
  task->precision = sizeof(T) == sizeof(double) ? 1 : 0;
  task->dims = 1;
  // A uniform partition is given by its two ends only, x[0] and x[1]. Building the table would
  // read up to x[nx-1], past the end of that array.
  if (xHint == DF_PARTITION_HINT_UNIFORM) return DF_STATUS_OK;
  if (build_buckets<T>(task) != DF_STATUS_OK) {
    cvn_serv_deallocate(task->y);
    cvn_serv_deallocate(task);
    *handle = nullptr;
    return DF_ERR_MEM_ALLOC;
  }
  return DF_STATUS_OK;
}

// Stores one pointer by its code. Functions and coefficients rebuild their whole pointer array,
// which discards entries set by index; the other codes just keep p.
template <typename T>
DFStatus edit_ptr(DFTask1D *task, int64_t code, const T *p) {
  if (!task) return DF_ERR_NULL_TASK;
  if (task->dims != 1) return DF_STATUS_OK;
  switch (code) {
    case DF_PARAM_PARTITION:
      if (!p) return DF_ERR_NULL_PARTITION;
      // No new table is built here, because nx may still be about to change. The search bisects
      // until the non-uniform partition hint is set again through iEditVal.
      drop_buckets(task);  // the table described the old partition
      task->x = p;
      return DF_STATUS_OK;
    case DF_PARAM_FUNCTIONS:
      if (!p) return DF_ERR_NULL_FUNCTIONS;
      return set_functions(task, p);
    case DF_PARAM_INTERNAL_CONDS:
      if (!p) return DF_ERR_NULL_IC;
      task->ic = p;
      return DF_STATUS_OK;
    case DF_PARAM_BOUNDARY_CONDS:
      if (!p) return DF_ERR_NULL_BC;
      task->bc = p;
      return DF_STATUS_OK;
    case DF_PARAM_COEFFS:
      if (!p) return DF_ERR_NULL_COEFFS;
      // Uses the storage hint already in the task, so a new hint has to be stored before the
      // pointer.
      return set_coefficients(task, const_cast<T *>(p), task->coeffHint);
    default:
      return DF_ERR_PARAM_CODE;
  }
}

// Reads back the stored pointers. For functions and coefficients it gives the first entry, or null
// when no pointer array exists; the entry count guards the access to element 0.
template <typename T>
DFStatus query_ptr(DFTask1D *task, int64_t code, const T **out) {
  if (!task) return DF_ERR_NULL_TASK;
  if (!out) return DF_ERR_NULL_OUTPUT;
  if (task->dims != 1) return DF_STATUS_OK;
  switch (code) {
    case DF_PARAM_PARTITION: *out = static_cast<const T *>(task->x); break;
    case DF_PARAM_FUNCTIONS: *out = task->yEntries > 0 ? static_cast<const T *>(task->y[0]) : nullptr; break;
    case DF_PARAM_INTERNAL_CONDS: *out = static_cast<const T *>(task->ic); break;
    case DF_PARAM_BOUNDARY_CONDS: *out = static_cast<const T *>(task->bc); break;
    case DF_PARAM_COEFFS:
      *out = task->coeffEntries > 0 ? static_cast<const T *>(task->coeffs[0]) : nullptr;
      break;
    default: return DF_ERR_PARAM_CODE;
  }
  return DF_STATUS_OK;
}

// An index into one of the pointer arrays: below ny and below the entries the
// array was allocated with (ny may have been edited since).
bool index_fits(int64_t idx, int64_t ny, int64_t entries) {
  // With an array made for ny = 3 and ny since raised to 5, index 3 passes the test against ny but
  // is stopped by the entry count.
  return idx >= 0 && idx < ny && idx < entries;
}

// Replaces the pointer of one function or of its coefficients in the existing array. It never
// creates that array, so the functions or coefficients must have been set as a whole before.
DFStatus edit_idx_ptr(DFTask1D *task, int64_t code, int64_t idx, const void *p) {
  if (!task) return DF_ERR_NULL_TASK;
  if (task->dims != 1) return DF_STATUS_OK;
  if (code == DF_PARAM_FUNCTIONS) {
    // Column storage has a single entry shared by all functions, so there is no pointer per
    // function to replace.
    if (task->yHint == DF_STORAGE_COLS) return DF_ERR_FUNCTION_HINT;
    if (!index_fits(idx, task->ny, task->yEntries)) return DF_ERR_INDEX;
    if (!p) return DF_ERR_NULL_FUNCTIONS;
    task->y[idx] = const_cast<void *>(p);
    return DF_STATUS_OK;
  }
  if (code == DF_PARAM_COEFFS) {
    if (!index_fits(idx, task->ny, task->coeffEntries)) return DF_ERR_INDEX;
    if (!p) return DF_ERR_NULL_COEFFS;
    task->coeffs[idx] = const_cast<void *>(p);
    return DF_STATUS_OK;
  }
  return DF_ERR_PARAM_CODE;
}

// The index is tested against ny before the code is looked at, then against the entries of the
// chosen array. On an error the output is left unwritten.
DFStatus query_idx_ptr(DFTask1D *task, int64_t code, int64_t idx, const void **out) {
  if (!task) return DF_ERR_NULL_TASK;
  if (!out) return DF_ERR_NULL_OUTPUT;
  if (idx < 0 || idx >= task->ny) return DF_ERR_INDEX;
  if (task->dims != 1) return DF_STATUS_OK;
  if (code == DF_PARAM_FUNCTIONS) {
    if (task->yHint == DF_STORAGE_COLS) return DF_ERR_FUNCTION_HINT;
    if (idx >= task->yEntries) return DF_ERR_INDEX;
    *out = task->y[idx];
    return DF_STATUS_OK;
  }
  if (code == DF_PARAM_COEFFS) {
    if (idx >= task->coeffEntries) return DF_ERR_INDEX;
    *out = task->coeffs[idx];
    return DF_STATUS_OK;
  }
  return DF_ERR_PARAM_CODE;
}

// Sets the whole spline description in one call. Each field is stored as soon as its own check
// passes, so a call refused at a later argument has already changed the earlier fields.
template <typename T>
DFStatus edit_pp_spline(DFTask1D *task, int64_t order, int64_t type, int64_t bcType,
                        const T *bc, int64_t icType, const T *ic, T *scoeff,
                        int64_t coeffHint) {
  if (!task) return DF_ERR_NULL_TASK;
  if (!known_spline_order(order)) return DF_ERR_SPLINE_ORDER;
  if (!known_spline_type(type, true)) return DF_ERR_SPLINE_TYPE;
  task->order = order;
  task->type = type;
  // These four boundary types work without values. Any other type, known or not, needs a non-null
  // bc.
  const bool bc_needs_values = bcType != DF_BC_NONE && bcType != DF_BC_THIRD_DER_CONT &&
                               bcType != DF_BC_ZERO_SECOND_DER && bcType != DF_BC_PERIODIC_ENDS;
  if (bc_needs_values && !bc) return DF_ERR_NULL_BC;
  task->bcType = bcType;
  task->bc = bc;
  if (!known_ic_type(icType)) return DF_ERR_IC_TYPE;
  if (icType != 0 && !ic) return DF_ERR_NULL_IC;
  // Conditions without a type are refused, so after a successful call ic is non-null exactly when
  // icType is non-zero.
  if (icType == 0 && ic) return DF_ERR_IC_TYPE;
  task->icType = icType;
  task->ic = ic;
  // Must follow the storing of order and type, from which the block size is computed. With a null
  // scoeff the old storage and its recorded size stay, which is what check_coefficient_room later
  // compares against.
  if (scoeff) {
    const DFStatus st = set_coefficients(task, scoeff, coeffHint);
    if (st != DF_STATUS_OK) return st;
  }
  // Stored only after the array was rebuilt, which is why the hint is passed to set_coefficients
  // as an argument.
  task->coeffHint = coeffHint;
  return DF_STATUS_OK;
}

// Checks a value for code 14 ... 23; DF_STATUS_OK when it may be stored.
DFStatus check_value(int64_t code, int64_t v) {
  switch (code) {
    case DF_PARAM_PARTITION_SIZE: return v >= 2 ? DF_STATUS_OK : DF_ERR_PARTITION_SIZE;
    case DF_PARAM_PARTITION_HINT: return valid_partition_hint(v) ? DF_STATUS_OK : DF_ERR_PARTITION_HINT;
    // Stricter than creation, which accepts a task with no functions.
    case DF_PARAM_FUNCTION_COUNT: return v >= 1 ? DF_STATUS_OK : DF_ERR_FUNCTION_COUNT;
    case DF_PARAM_FUNCTION_HINT: return valid_storage_hint(v) ? DF_STATUS_OK : DF_ERR_FUNCTION_HINT;
    case DF_PARAM_SPLINE_ORDER: return known_spline_order(v) ? DF_STATUS_OK : DF_ERR_SPLINE_ORDER;
    // The look-up and step types are refused here; they can be set only through the spline editor.
    case DF_PARAM_SPLINE_TYPE: return known_spline_type(v, false) ? DF_STATUS_OK : DF_ERR_SPLINE_TYPE;
    case DF_PARAM_IC_TYPE: return known_ic_type(v) ? DF_STATUS_OK : DF_ERR_IC_TYPE;
    case DF_PARAM_BC_TYPE: return v >= 0 ? DF_STATUS_OK : DF_ERR_BC_TYPE;
    case DF_PARAM_COEFF_HINT: return valid_storage_hint(v) ? DF_STATUS_OK : DF_ERR_COEFF_HINT;
    case DF_PARAM_SPARE_FLAG: return v == 0 || v == 1 ? DF_STATUS_OK : DF_ERR_SPARE_FLAG;
    default: return DF_ERR_PARAM_CODE;
  }
}

// The integer field of code 14 ... 22 (23 is the 32-bit spare flag).
int64_t *value_field(DFTask1D *task, int64_t code) {
  switch (code) {
    case DF_PARAM_PARTITION_SIZE: return &task->nx;
    case DF_PARAM_PARTITION_HINT: return &task->xHint;
    case DF_PARAM_FUNCTION_COUNT: return &task->ny;
    case DF_PARAM_FUNCTION_HINT: return &task->yHint;
    case DF_PARAM_SPLINE_ORDER: return &task->order;
    case DF_PARAM_SPLINE_TYPE: return &task->type;
    case DF_PARAM_IC_TYPE: return &task->icType;
    case DF_PARAM_BC_TYPE: return &task->bcType;
    case DF_PARAM_COEFF_HINT: return &task->coeffHint;
    default: return nullptr;
  }
}

}  // namespace

// The null pointer is what sends the search to bisection, so it must be cleared together with the
// release.
void drop_buckets(DFTask1D *task) {
  cvn_serv_deallocate(task->buckets);
  task->buckets = nullptr;
}

template <typename T>
DFStatus build_buckets(DFTask1D *task) {
  drop_buckets(task);
  const int64_t nx = task->nx;
  const T *x = partition<T>(task);
  const int64_t m = bucket_count(nx);
  task->bucketCount = m;
  // Two pairs more than m: a point can fall in bucket m, and the loop below then writes pair m +
  // 1.
  auto *pair = static_cast<DFSearchBuckets *>(
      cvn_serv_allocate((size_t)(m + 2) * sizeof(DFSearchBuckets), kAlign));
  if (!pair) return DF_ERR_MEM_ALLOC;
  // -1 marks a bound not found yet; the two filling passes below replace it.
  for (int64_t k = 0; k < m + 2; ++k) pair[k] = {-1, -1};

  const T x0 = x[0];
  const T scale = (T)m / (x[nx - 1] - x0);
  bucket_scale<T>(task) = scale;
  // The table's promises hold only for an ascending partition with a finite
  // positive scale; any other gets no table (the search then bisects).
  bool sound = scale > (T)0 && scale < (T)INFINITY && x0 == x0;
  pair[0].first = 0;
  for (int64_t i = 1; i < nx && sound; ++i) {
    // Equal neighbours are allowed, and a NaN fails the comparison. The rest of this pass still
    // runs after a failure, which stays within the table because bucket_of clamps its result.
    sound = x[i] >= x[i - 1];
    const int64_t b = bucket_of(x[i], x0, scale, m);
    // Bucket 0 has no bucket before it, and bucket 1 then takes first = 0 from the filling pass, a
    // wider but still correct range.
    if (b == 0) continue;
    // The first point of bucket b is greater than every site of bucket b - 1, so it closes that
    // range; later points of the same bucket must not replace it.
    if (pair[b - 1].last < 0) pair[b - 1].last = i;
    // The last point of bucket b is not greater than any site of bucket b + 1, so each further
    // point overwrites the one before. Bucket b itself cannot use its own points as bounds, since
    // a site there may lie on either side of them.
    pair[b + 1].first = i;
  }
  if (!sound) {
    cvn_serv_deallocate(pair);
    task->bucketCount = 0;
    return DF_STATUS_OK;
  }
  // The table is searched only for sites below the last point, so nx - 1 is a valid upper bound
  // here. It also gives the backward pass a value to start from, even when rounding puts the last
  // point below bucket m.
  pair[m - 1].last = nx - 1;
  // Buckets after a gap without points inherit the nearest lower bound from the left; the next
  // pass takes upper bounds from the right.
  for (int64_t j = 1; j < m; ++j)
    if (pair[j].first < 0) pair[j].first = pair[j - 1].first;
  for (int64_t j = m - 2; j >= 0; --j)
    if (pair[j].last < 0) pair[j].last = pair[j + 1].last;
  // A site just below the last point can round to a product of exactly m, and needs the same range
  // as bucket m - 1.
  pair[m] = pair[m - 1];
  task->buckets = pair;
  return DF_STATUS_OK;
}

// The template body is in this file while the header only declares it, so other files link against
// these two instances.
template DFStatus build_buckets<float>(DFTask1D *);
template DFStatus build_buckets<double>(DFTask1D *);

}  // namespace cvn::df

using namespace cvn::df;

CVN_EXPORT DFStatus cvn_df_kernel_dNewTask1D(DFTask1D **task, int64_t nx, const double *x,
                                             int64_t xHint, int64_t ny, const double *y,
                                             int64_t yHint, uint32_t intWidth) {
  return new_task(task, nx, x, xHint, ny, y, yHint, intWidth);
}

CVN_EXPORT DFStatus cvn_df_kernel_sNewTask1D(DFTask1D **task, int64_t nx, const float *x,
                                             int64_t xHint, int64_t ny, const float *y,
                                             int64_t yHint, uint32_t intWidth) {
  return new_task(task, nx, x, xHint, ny, y, yHint, intWidth);
}

// Releases the task, its pointer arrays and its table, but none of the caller's arrays of points,
// values, conditions or coefficients. The handle becomes null, so a second call returns
// DF_ERR_NULL_TASK.
CVN_EXPORT DFStatus cvn_df_kernel_DeleteTask(DFTask1D **handle) {
  if (!handle || !*handle) return DF_ERR_NULL_TASK;
  DFTask1D *task = *handle;
  cvn_serv_deallocate(task->y);
  cvn_serv_deallocate(task->coeffs);
  cvn_serv_deallocate(task->buckets);
  cvn_serv_deallocate(task);
  *handle = nullptr;
  return DF_STATUS_OK;
}

// Checks the value alone, then together with the other sizes, and only then stores it. Changing a
// count, a storage hint or the order leaves the pointer arrays as they are; they follow when their
// pointer is set again.
CVN_EXPORT DFStatus cvn_df_kernel_iEditVal(DFTask1D *task, int64_t code, int64_t value) {
  if (!task) return DF_ERR_NULL_TASK;
  if (task->dims != 1) return DF_STATUS_OK;
  const DFStatus st = check_value(code, value);
  if (st != DF_STATUS_OK) return st;
  if (code == DF_PARAM_SPARE_FLAG) {
    task->spareFlag = (uint32_t)value;
    return DF_STATUS_OK;
  }
  const int64_t bytes = task->precision ? 8 : 4;
  if (code == DF_PARAM_PARTITION_SIZE || code == DF_PARAM_FUNCTION_COUNT)
    if (const DFStatus sizes = code == DF_PARAM_PARTITION_SIZE ? check_sizes(value, task->ny, bytes)
                                                                : check_sizes(task->nx, value, bytes))
      return sizes;
  // Not null here: check_value has refused unknown codes, and the spare flag, which has no 64-bit
  // field, has returned above.
  int64_t *field = value_field(task, code);
  if (code == DF_PARAM_PARTITION_SIZE) drop_buckets(task);  // its indices may exceed nx now
  *field = value;
  // This is how a table is rebuilt after the partition changed: set the pointer and the size
  // first, then this hint, because the build reads all nx points. Other hints leave an existing
  // table in place.
  if (code == DF_PARAM_PARTITION_HINT && value == DF_PARTITION_HINT_NONUNIFORM)
    return task->precision ? build_buckets<double>(task) : build_buckets<float>(task);
  return DF_STATUS_OK;
}

CVN_EXPORT DFStatus cvn_df_kernel_iQueryVal(DFTask1D *task, int64_t code, void *out) {
  if (!task) return DF_ERR_NULL_TASK;
  if (!out) return DF_ERR_NULL_OUTPUT;
  if (task->dims != 1) return DF_STATUS_OK;
  int64_t v;
  if (code == DF_PARAM_SPARE_FLAG) {
    v = (int32_t)task->spareFlag;
  } else if (const int64_t *field = value_field(task, code)) {
    v = *field;
  } else {
    return DF_ERR_PARAM_CODE;
  }
  // The output must have room for 8 bytes with wide integers and for 4 otherwise.
  if (wide_integers(task))
    *static_cast<int64_t *>(out) = v;
  else
    *static_cast<int32_t *>(out) = (int32_t)v;
  return DF_STATUS_OK;
}

CVN_EXPORT DFStatus cvn_df_kernel_dEditPtr(DFTask1D *task, int64_t code, const double *p) {
  return edit_ptr(task, code, p);
}
CVN_EXPORT DFStatus cvn_df_kernel_sEditPtr(DFTask1D *task, int64_t code, const float *p) {
  return edit_ptr(task, code, p);
}
CVN_EXPORT DFStatus cvn_df_kernel_dQueryPtr(DFTask1D *task, int64_t code, const double **out) {
  return query_ptr(task, code, out);
}
CVN_EXPORT DFStatus cvn_df_kernel_sQueryPtr(DFTask1D *task, int64_t code, const float **out) {
  return query_ptr(task, code, out);
}

// The indexed editors store and read pointers only: one body serves both
// precisions under two names.
CVN_EXPORT DFStatus cvn_df_kernel_dEditIdxPtr(DFTask1D *task, int64_t code, int64_t idx,
                                              const double *p) {
  return edit_idx_ptr(task, code, idx, p);
}
// An alias needs its target defined in the same translation unit under exactly this name, so
// renaming or moving the double version must take this declaration along.
CVN_EXPORT DFStatus cvn_df_kernel_sEditIdxPtr(DFTask1D *, int64_t, int64_t, const float *)
    __attribute__((alias("cvn_df_kernel_dEditIdxPtr")));

CVN_EXPORT DFStatus cvn_df_kernel_dQueryIdxPtr(DFTask1D *task, int64_t code, int64_t idx,
                                               const double **out) {
  return query_idx_ptr(task, code, idx, reinterpret_cast<const void **>(out));
}
CVN_EXPORT DFStatus cvn_df_kernel_sQueryIdxPtr(DFTask1D *, int64_t, int64_t, const float **)
    __attribute__((alias("cvn_df_kernel_dQueryIdxPtr")));

CVN_EXPORT DFStatus cvn_df_kernel_dEditPPSpline1D(DFTask1D *task, int64_t order, int64_t type,
                                                  int64_t bcType, const double *bc,
                                                  int64_t icType, const double *ic,
                                                  double *scoeff, int64_t coeffHint) {
  return edit_pp_spline(task, order, type, bcType, bc, icType, ic, scoeff, coeffHint);
}
CVN_EXPORT DFStatus cvn_df_kernel_sEditPPSpline1D(DFTask1D *task, int64_t order, int64_t type,
                                                  int64_t bcType, const float *bc,
                                                  int64_t icType, const float *ic,
                                                  float *scoeff, int64_t coeffHint) {
  return edit_pp_spline(task, order, type, bcType, bc, icType, ic, scoeff, coeffHint);
}
