/*
 * cvn_df: data fitting.  The one-dimensional task record, its editing and
 * querying, the cell search, the construction of linear and default cubic
 * splines, interpolation and integration.
 *
 * A task describes a partition x[0] < ... < x[nx-1], the function values on
 * it, the spline order and type, boundary and internal conditions and the
 * caller's coefficient storage.  The task points at the caller's arrays and
 * never copies them; it owns only its two pointer arrays and the bucket table
 * of the default search.
 *
 * Cell rule of every search: the cell of a site is the number of partition
 * points not greater than it; a site equal to x[nx-1] gets nx - 1, a site
 * left of x[0] gets 0 and a site right of x[nx-1] gets nx.  On a uniform
 * partition (hint DF_PARTITION_HINT_UNIFORM) x holds only the two ends and
 * x[1] plays the part of the last point; its interior points are never
 * stored, and the cells there come from a rounded formula (see the partition
 * hints).
 */
#ifndef CVN_DF_H
#define CVN_DF_H

#include <stdint.h>

#include "cvn_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Status codes: 0 on success, negative on failure.
 * ------------------------------------------------------------------------ */
typedef int DFStatus;
enum {
  DF_STATUS_OK = 0,
  DF_ERR_NULL_TASK = -1000,
  DF_ERR_MEM_ALLOC = -1001,
  DF_ERR_METHOD = -1002,
  DF_ERR_PARTITION_SIZE = -1004,
  DF_ERR_NULL_PARTITION = -1005,
  DF_ERR_PARTITION_HINT = -1006,
  DF_ERR_FUNCTION_COUNT = -1007,
  DF_ERR_NULL_FUNCTIONS = -1008,
  DF_ERR_FUNCTION_HINT = -1009,
  DF_ERR_SPLINE_ORDER = -1010,
  DF_ERR_SPLINE_TYPE = -1011,
  DF_ERR_IC_TYPE = -1012,
  DF_ERR_NULL_IC = -1013,
  DF_ERR_BC_TYPE = -1014,
  DF_ERR_NULL_BC = -1015,
  DF_ERR_NULL_COEFFS = -1016,
  DF_ERR_COEFF_HINT = -1017,
  /* Periodic ends asked for, but a function's first and last values differ. */
  DF_ERR_PERIODIC_VALUES = -1018,
  DF_ERR_PARAM_CODE = -1019,
  DF_ERR_INDEX = -1020,
  /* Look-up interpolation: a site equal to no partition point; a request of
     anything but exactly one order; a request without the value. */
  DF_ERR_LOOKUP_SITE = -1022,
  DF_ERR_LOOKUP_ORDERS = -1024,
  DF_ERR_LOOKUP_NO_VALUE = -1025,
  DF_ERR_DATAHINT = -1026,
  /* A search callback marked a cell final that lies outside 0 ... nx. */
  DF_ERR_SEARCH_CELL = -1027,
  DF_ERR_RESULT_HINT = -1028,
  /* Integration: a result hint other than 0, 16, 32 and 128. */
  DF_ERR_INTEG_RESULT_HINT = -1034,
  DF_ERR_SPARE_FLAG = -1036,
  /* A result, cell or other output array missing (NULL) where something is
     to be written. */
  DF_ERR_NULL_OUTPUT = -1037,
  /* Interpolation and search: the site array is NULL while nsite > 0. */
  DF_ERR_NULL_SITES = -1038,
  /* Integration: a limit array is NULL while nlim > 0. */
  DF_ERR_NULL_LIMITS = -1039,
  /* A tridiagonal factorisation or solve of a spline construction failed;
     DF_ERR_SOLVER_FAILED is the same code under a second name. */
  DF_ERR_TRIDIAG_SOLVE = -1500,
  DF_ERR_SOLVER_FAILED = -1500
};

/* ------------------------------------------------------------------------
 * Codes and hints
 * ------------------------------------------------------------------------ */

/* Parameter codes of the edit and query exports. */
enum {
  DF_PARAM_PARTITION = 1,
  DF_PARAM_FUNCTIONS = 2,
  DF_PARAM_INTERNAL_CONDS = 3,
  DF_PARAM_BOUNDARY_CONDS = 4,
  DF_PARAM_COEFFS = 5,
  DF_PARAM_PARTITION_SIZE = 14,
  DF_PARAM_PARTITION_HINT = 15,
  DF_PARAM_FUNCTION_COUNT = 16,
  DF_PARAM_FUNCTION_HINT = 17,
  DF_PARAM_SPLINE_ORDER = 18,
  DF_PARAM_SPLINE_TYPE = 19,
  DF_PARAM_IC_TYPE = 20,
  DF_PARAM_BC_TYPE = 21,
  DF_PARAM_COEFF_HINT = 22,
  DF_PARAM_SPARE_FLAG = 23
};

/* Storage of function values, coefficients and results. */
enum {
  DF_STORAGE_NONE = 0,
  DF_STORAGE_ROWS = 16,
  DF_STORAGE_COLS = 32,
  DF_STORAGE_SEPARATE = 128
};

/* Result layouts of interpolation besides DF_STORAGE_ROWS (0 and 128 mean
   rows) and DF_STORAGE_COLS: per site, function after function with the
   orders of a function together (A), or order after order with the functions
   of an order together (B). */
enum {
  DF_RESULT_LAYOUT_PER_SITE_A = 256,
  DF_RESULT_LAYOUT_PER_SITE_B = 512
};

/* Call types of interpolation: values are always computed; bit
   DF_CALC_CELLS returns the cell of every site; exactly DF_CALC_WITH_CELLS
   takes the cells from the caller instead of searching. */
enum {
  DF_CALC_VALUES = 1,
  DF_CALC_CELLS = 2,
  DF_CALC_WITH_CELLS = 4
};

/* Partition hints.  NONE, NONUNIFORM and QUASI_UNIFORM take all nx points
   in x, and every search compares sites with those stored points: the cells
   follow the cell rule exactly.  UNIFORM takes only the two ends; a site's
   cell is then the rounded formula trunc((s - x[0]) (nx - 1) / (x[1] - x[0]))
   + 1 (at most nx; x[1] itself gets nx - 1) and no interior point is compared,
   so a site within rounding distance of an interior point, the point
   x[0] + j h that the library computes itself included, can land in the cell
   on either side of it, and the two builds may differ there (the compatible
   build divides by the width, the AVX2 build multiplies by the scale).  The
   polynomial splines are continuous there; a step interpolant can give the
   neighbouring point's value.  A look-up takes a site for point j, whichever
   cell it lands in, when it lies within min(max(t, r |x|), h / 4) of the
   exact point x[0] + j h, h = (x[1] - x[0]) / (nx - 1), |x| = max(|x[0]|,
   |x[1]|): t = 2^-40 and r = 2^-49 in double, 2^-12 and 2^-20 in single
   precision.  Right of the point a site may lie at the bound, left of it it
   must lie inside; no site left of x[0] stands for a point.  Give every
   point with DF_PARTITION_HINT_NONE for exact cells. */
enum {
  DF_PARTITION_HINT_NONE = 0,
  DF_PARTITION_HINT_NONUNIFORM = 1,
  DF_PARTITION_HINT_QUASI_UNIFORM = 2,
  DF_PARTITION_HINT_UNIFORM = 4
};

/* Site hints.  DF_SITE_HINT_UNIFORM: the site array holds only site[0] and
   site[1], and the nsite sites are site[0] + i (site[1] - site[0]) /
   (nsite - 1), i = 0 ... nsite - 1 (site[0] alone when nsite is 1);
   DF_SITE_HINT_SORTED: the sites ascend; NONE: any order. */
enum {
  DF_SITE_HINT_NONE = 0,
  DF_SITE_HINT_UNIFORM = 4,
  DF_SITE_HINT_SORTED = 64
};

/* Data hint: element 1 is the kind, element 4 the likely cell. */
enum { DF_DATAHINT_NO_INFO = 0, DF_DATAHINT_PEAK_CELL = 1 };

enum {
  DF_ORDER_NO_POLYNOMIAL = 0,
  DF_ORDER_LINEAR = 2,
  DF_ORDER_QUADRATIC = 3,
  DF_ORDER_CUBIC = 4
};

/* Spline types.  A type is read together with the order: order
   DF_ORDER_LINEAR reads no type (pass DF_TYPE_DEFAULT); order
   DF_ORDER_QUADRATIC takes one of the two quadratic types; order
   DF_ORDER_CUBIC one of the cubic types, named after the construction that
   fills its coefficients; order DF_ORDER_NO_POLYNOMIAL the look-up and step
   types.  Each construction is a call of its own (the natural cubic's is
   cvn_df_kernel_dDFNaturalCubicSpline1D) and reads the type only under
   periodic ends, where DF_TYPE_DEFAULT and DF_TYPE_HERMITE_CUBIC need
   boundary values. */
enum {
  DF_TYPE_DEFAULT = 0,               /* linear; default cubic (given second derivatives) */
  DF_TYPE_QUADRATIC_POINT_KNOTS = 0, /* quadratic, knots at the points */
  DF_TYPE_QUADRATIC_MID_KNOTS = 1,   /* quadratic, knots between the points */
  DF_TYPE_NATURAL_CUBIC = 2,
  DF_TYPE_HERMITE_CUBIC = 3,         /* interior slopes given */
  DF_TYPE_BESSEL_CUBIC = 4,
  DF_TYPE_AKIMA_CUBIC = 5,
  DF_TYPE_LOOKUP = 6,                /* values at the points only */
  /* The step kinds give y[j] at every point x[j] (x[0] and x[nx-1]
     included), y[0] left of x[0] and y[nx-1] right of the last point;
     strictly between x[j] and x[j+1] step-left gives y[j] and step-right
     y[j+1]. */
  DF_TYPE_STEP_LEFT = 7,
  DF_TYPE_STEP_RIGHT = 8,
  DF_TYPE_HYMAN_CUBIC = 9
};

/* Spline types that interpolation evaluates as cubics (bit t for type t):
   DF_TYPE_DEFAULT and the five cubic types above. */
#define DF_CUBIC_TYPE_MASK 0x23d

/* Internal-condition types: what the caller's `ic` array holds, by spline
   kind:
     DF_TYPE_DEFAULT, order 4      DF_IC_SECOND_DER: nx - 2 second
                                   derivatives at the interior points
     DF_TYPE_HERMITE_CUBIC         DF_IC_FIRST_DER: nx - 2 slopes at the
                                   interior points
     DF_TYPE_QUADRATIC_MID_KNOTS   DF_IC_QUAD_KNOTS: the nx + 1 knots;
                                   DF_IC_QUAD_KNOTS | DF_IC_QUAD_UNIFORM_KNOTS:
                                   the first and the last interior knot;
                                   DF_IC_QUAD_KNOTS with ic NULL: the midpoints
     every other kind              DF_IC_NONE, ic NULL (ic is not read)
   The two cubic constructions read `ic` whatever its type says
   (DF_ERR_NULL_IC without it).  EditPPSpline1D refuses a type other than
   DF_IC_NONE without `ic`, and DF_IC_NONE with one; the value editor
   (DF_PARAM_IC_TYPE) sets the type alone and leaves `ic` as it is. */
enum {
  DF_IC_NONE = 0,
  DF_IC_FIRST_DER = 1,
  DF_IC_SECOND_DER = 2,
  DF_IC_QUAD_UNIFORM_KNOTS = 4,
  DF_IC_QUAD_KNOTS = 8
};

/* Boundary-condition bits.  A construction takes DF_BC_THIRD_DER_CONT,
   DF_BC_ZERO_SECOND_DER or DF_BC_PERIODIC_ENDS alone, or one left and one
   right bit together (first or second derivatives at the ends, bc[0] at the
   left end and bc[1] at the right). */
enum {
  DF_BC_NONE = 0,
  DF_BC_THIRD_DER_CONT = 1,
  DF_BC_ZERO_SECOND_DER = 2,
  DF_BC_LEFT_FIRST_DER = 4,
  DF_BC_RIGHT_FIRST_DER = 8,
  DF_BC_LEFT_SECOND_DER = 16,
  DF_BC_RIGHT_SECOND_DER = 32,
  DF_BC_PERIODIC_ENDS = 64,
  DF_BC_QUADRATIC_START = 128
};

/* Cell-search methods (see cvn_df_kernel_dDFSearch1D for how one is chosen). */
typedef enum DFSearchMethod {
  DF_SEARCH_UNIFORM = 0,
  DF_SEARCH_QUASI_UNIFORM = 1,
  DF_SEARCH_SORTED = 2,
  DF_SEARCH_PEAK = 3,
  DF_SEARCH_HYBRID = 4,
  DF_SEARCH_USER_DEF = 5,
  DF_SEARCH_UNI_USER_DEF = 6,
  DF_SEARCH_CELLS_GIVEN = 7
} DFSearchMethod;

/* A search callback's return value saying that every cell it wrote is final. */
#define DF_SEARCH_CB_ALL_SET 1000

/* Kind byte of records the library allocates for the caller. */
#define CVN_KIND_DF_TASK 4

/* ------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------ */

/* One pair of the default search's bucket table: every point up to index
   `first` is not greater than a value of the bucket, and x[last] is greater
   than it (unless the value is x[nx-1] or beyond). */
typedef struct DFSearchBuckets {
  int64_t first;
  int64_t last;
} DFSearchBuckets;

/* A value of the task's element type. */
typedef union DFValue {
  float s;
  double d;
} DFValue;

/* The task.  Pointers to T are float* in a single-precision task and double*
   in a double-precision one.  Fields change only through the edit exports. */
typedef struct DFTask1D {
  uint32_t intWidth;     /* non-zero: the caller's integer arrays are 64-bit
                            (every routine reads the whole word so) */
  uint8_t kindTag;       /* CVN_KIND_DF_TASK */
  int32_t precision;     /* 1 double, 0 single */
  int32_t dims;          /* 1 */
  int64_t nx;            /* partition points, at least 2 */
  const void *x;         /* caller's partition (T); the two ends when uniform */
  int64_t xHint;         /* DF_PARTITION_HINT_* */
  int64_t ny;            /* number of functions, 0 when none were given */
  void **y;              /* owned: per-function value pointers (T*) */
  int64_t yHint;         /* DF_STORAGE_* of the function values */
  int64_t order;         /* spline order */
  int64_t type;          /* spline type */
  int64_t icType;        /* internal-condition type */
  const void *ic;        /* caller's internal conditions (T) */
  int64_t bcType;        /* boundary-condition bits */
  const void *bc;        /* caller's boundary conditions (T) */
  void **coeffs;         /* owned: per-function coefficient pointers (T*) */
  int64_t coeffHint;     /* storage of the coefficients (bit 128: separate) */
  uint32_t spareFlag;    /* 0 or 1, read by nothing */
  int64_t bucketCount;   /* m, buckets of the table; 0 while there is none */
  DFSearchBuckets *buckets; /* owned: m + 2 pairs, or NULL */
  DFValue bucketScale;   /* m / (x[nx-1] - x[0]) in T */
  /* Entries allocated in y and coeffs: the indexed editors never go past
     them, whatever ny says now. */
  int64_t yEntries;
  int64_t coeffEntries;
  /* Values each function's coefficient storage holds: order (nx - 1), or
     order nx for DF_TYPE_QUADRATIC_MID_KNOTS, with the order, type and nx of
     the last time the storage was set (DF_PARAM_COEFFS, EditPPSpline1D with
     scoeff).  Nothing writes or reads more of a function's storage. */
  int64_t coeffValues;
} DFTask1D;

/* The caller's search routine: n sites (*n of them), their cells (always
   64-bit, whatever the task's integer width) and flags.  The callback writes
   a cell and a flag for a site: a non-zero flag makes the cell final (it must
   lie in 0 ... nx, else DF_ERR_SEARCH_CELL); with flag 0 the cell is a
   starting guess g, from which the library moves the site to its cell by the
   cell rule.  A guess that already holds the site, x[g-1] <= s <= x[g], stays:
   a site equal to a point x[g] keeps g (so x[0] with guess 0 lands in cell 0,
   not 1), and a NaN site keeps its guess.  On a uniform partition the guess is
   not read: the formula gives the cell.  Return a negative status (the
   call's status), DF_SEARCH_CB_ALL_SET (every cell final, flags not read), or
   any other value to have the library complete the sites whose flag is 0.
   The search export, interpolation and integration hand the callback cells
   and flags of 0 (never what an earlier call left), in calls of at most 128
   sites from the search export and of one block of sites from interpolation
   and integration (possibly on several threads at once).  They return: the
   search export the value of the callback's last call when it is not
   negative (0 after DF_SEARCH_CB_ALL_SET), interpolation and integration 0.
   The per-method user-defined exports below hand over the caller's flag
   array as it is and, with 64-bit cells, the caller's own cell array as it
   is, not cleared: whatever the caller left there are the guesses.
   `context` is NULL from the search exports and from interpolation;
   integration passes a 32-bit 0 (left limits) or 1 (right).  A callback that
   sets every cell:
     int by_bisection(int64_t *n, const double *site, int64_t *cell,
                      int32_t *flag, void *params, void *context) {
       const struct grid *g = params;       (the caller's partition)
       for (int64_t i = 0; i < *n; ++i) {
         int64_t lo = 0, hi = g->nx;        (points not greater than site[i])
         while (lo < hi) {
           const int64_t mid = (lo + hi) / 2;
           if (g->x[mid] > site[i]) hi = mid; else lo = mid + 1;
         }
         cell[i] = site[i] == g->x[g->nx - 1] ? g->nx - 1 : lo;
         flag[i] = 1;
       }
       return DF_SEARCH_CB_ALL_SET;
     } */
typedef int (*DFSearchCallbackD)(int64_t *n, const double *site, int64_t *cell, int32_t *flag,
                                 void *params, void *context);
typedef int (*DFSearchCallbackS)(int64_t *n, const float *site, int64_t *cell, int32_t *flag,
                                 void *params, void *context);

/* The caller's extrapolation or interpolant callback of interpolation: *n
   sites, their n piece indices, the sites, and an output area of ny x n x nder
   values that the callback fills function after function, site after site,
   the requested orders of a site together in ascending order; `params` as the
   caller gave it, `reserved` NULL.  A negative return ends the interpolation
   with that status. */
typedef int (*DFInterpCallback)(int64_t *n, const int64_t *cell, const double *site, double *r,
                                void *params, void *reserved);
typedef int (*DFInterpCallbackS)(int64_t *n, const int64_t *cell, const float *site, float *r,
                                 void *params, void *reserved);

/* The caller's integration routine of one part of a limit pair (left of the
   partition, inside it, right of it): *n intervals (always 1) from *lbound
   to *rbound (lbound <= rbound), whose ends lie in the cells *lcell and
   *rcell, the integrals of the ny functions to res[0 .. ny-1]; `params` as
   the caller gave it, `libraryParams` NULL.  A negative return ends the
   integration with that status. */
typedef int (*DFIntegrCallback)(const int64_t *n, const int64_t *lcell, const double *lbound,
                                const int64_t *rcell, const double *rbound, double *res,
                                const void *params, const void *libraryParams);
typedef int (*DFIntegrCallbackS)(const int64_t *n, const int64_t *lcell, const float *lbound,
                                 const int64_t *rcell, const float *rbound, float *res,
                                 const void *params, const void *libraryParams);

/* ------------------------------------------------------------------------
 * Task exports
 * ------------------------------------------------------------------------ */

/* A new task over nx points x (the two ends under DF_PARTITION_HINT_UNIFORM)
   and ny functions y stored as yHint says.  intWidth 0 makes the caller's
   integer arrays (cells, derivative orders, and what iQueryVal writes)
   int32_t, any other value int64_t: search, interpolation, integration and
   the query read the word alike.  A NULL task address returns
   DF_ERR_NULL_TASK.  DeleteTask of a NULL address or of a NULL task returns
   DF_ERR_NULL_TASK. */
DFStatus cvn_df_kernel_dNewTask1D(DFTask1D **task, int64_t nx, const double *x, int64_t xHint,
                                  int64_t ny, const double *y, int64_t yHint, uint32_t intWidth);
DFStatus cvn_df_kernel_sNewTask1D(DFTask1D **task, int64_t nx, const float *x, int64_t xHint,
                                  int64_t ny, const float *y, int64_t yHint, uint32_t intWidth);
DFStatus cvn_df_kernel_DeleteTask(DFTask1D **task);

/* Codes 14 to 23 (DF_PARAM_PARTITION_SIZE ... DF_PARAM_SPARE_FLAG).
   iQueryVal writes int64_t when the task's intWidth is non-zero, else
   int32_t. */
DFStatus cvn_df_kernel_iEditVal(DFTask1D *task, int64_t code, int64_t value);
DFStatus cvn_df_kernel_iQueryVal(DFTask1D *task, int64_t code, void *out);

/* Codes 1 to 5 (DF_PARAM_PARTITION ... DF_PARAM_COEFFS). */
DFStatus cvn_df_kernel_dEditPtr(DFTask1D *task, int64_t code, const double *ptr);
DFStatus cvn_df_kernel_sEditPtr(DFTask1D *task, int64_t code, const float *ptr);
DFStatus cvn_df_kernel_dQueryPtr(DFTask1D *task, int64_t code, const double **out);
DFStatus cvn_df_kernel_sQueryPtr(DFTask1D *task, int64_t code, const float **out);

/* Codes 2 and 5: one entry of the function or coefficient pointer array. */
DFStatus cvn_df_kernel_dEditIdxPtr(DFTask1D *task, int64_t code, int64_t idx, const double *ptr);
DFStatus cvn_df_kernel_sEditIdxPtr(DFTask1D *task, int64_t code, int64_t idx, const float *ptr);
DFStatus cvn_df_kernel_dQueryIdxPtr(DFTask1D *task, int64_t code, int64_t idx,
                                    const double **out);
DFStatus cvn_df_kernel_sQueryIdxPtr(DFTask1D *task, int64_t code, int64_t idx,
                                    const float **out);

/* The spline of a task in one call: order, type, boundary conditions,
   internal conditions and coefficient storage, checked and stored in that
   order (a failed check keeps what the steps before it stored).
     order    0 ... 2^31 - 1 (DF_ERR_SPLINE_ORDER otherwise): 2, 3 and 4 are
              the constructed splines; above 4 the caller supplies `order`
              coefficients a piece, lowest power first, and interpolation
              and integration evaluate them (orders are counted in 32 bits
              there); the value editor takes the same orders.
     type     0 ... 9 (DF_ERR_SPLINE_TYPE otherwise); DF_TYPE_LOOKUP and the
              step types only through this call.
     icType   0, 1, 2 or any value with DF_IC_QUAD_KNOTS (DF_ERR_IC_TYPE
              otherwise, also for DF_IC_QUAD_UNIFORM_KNOTS alone), as the
              value editor takes; DF_ERR_NULL_IC for a non-zero type
              without ic, DF_ERR_IC_TYPE for type 0 with ic.
     scoeff   when not NULL, function j's coefficients start at scoeff +
              j order (nx - 1) elements (order nx for type
              DF_TYPE_QUADRATIC_MID_KNOTS), from the order, type and nx as
              they stand now; with coeffHint DF_STORAGE_SEPARATE only
              function 0's pointer is set (the others by EditIdxPtr, each
              to storage of the same size).  That size, order (nx - 1) or
              order nx values a function, is what the constructions,
              interpolation and integration may use of each function's
              storage: a construction refuses a task whose order is below
              its own (2 linear, 3 quadratic, 4 cubic) or whose storage
              holds fewer values than it writes (the order, type or nx
              raised since the storage was set), with DF_ERR_SPLINE_ORDER
              and nothing written; interpolation and integration refuse
              storage that holds fewer values than the order reads alike. */
DFStatus cvn_df_kernel_dEditPPSpline1D(DFTask1D *task, int64_t order, int64_t type,
                                       int64_t bcType, const double *bc, int64_t icType,
                                       const double *ic, double *scoeff, int64_t coeffHint);
DFStatus cvn_df_kernel_sEditPPSpline1D(DFTask1D *task, int64_t order, int64_t type,
                                       int64_t bcType, const float *bc, int64_t icType,
                                       const float *ic, float *scoeff, int64_t coeffHint);

/* ------------------------------------------------------------------------
 * Cell search
 *
 * The method is chosen, first rule that applies: a callback (uniform
 * partition: DF_SEARCH_UNI_USER_DEF, else DF_SEARCH_USER_DEF); partition hint
 * uniform; partition hint quasi-uniform; site hint sorted; no data hint or
 * data hint kind 0: the default (hybrid) search; data hint kind 1 with a
 * likely cell in [0, nx]: the likely-cell search; anything else returns
 * DF_ERR_DATAHINT.  `method` is not read.  Cells are 64-bit when the task's
 * intWidth is non-zero, else 32-bit.  A NULL task returns DF_ERR_NULL_TASK;
 * with nsite > 0 a NULL site array returns DF_ERR_NULL_SITES and a NULL cell
 * array DF_ERR_NULL_OUTPUT, with nothing written.
 * ------------------------------------------------------------------------ */
DFStatus cvn_df_kernel_dDFSearch1D(DFTask1D *task, int64_t method, int64_t nsite,
                                   const double *site, int64_t siteHint, const double *datahint,
                                   void *cell, DFSearchCallbackD searchCallback,
                                   void *searchParams, const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFSearch1D(DFTask1D *task, int64_t method, int64_t nsite,
                                   const float *site, int64_t siteHint, const float *datahint,
                                   void *cell, DFSearchCallbackS searchCallback,
                                   void *searchParams, const CvnThreadServices *thr);

/* Per-method searches: serial routines over a site array, the entries of the
   search tables of interpolation (suffix 32: 32-bit cells; 64: 64-bit cells)
   and integration (no suffix: cells by cellFormat, 32-bit when
   (cellFormat & 3) == 2, that is for 2, 6, 10, ..., and 64-bit for every
   other value, 0, 1, 3, 4, 5, 7, ... included).  All share one argument
   list:
     nx, x, nsite, site,
     startCell    running position of the sorted search (read and written),
     methodParam  uniform: (nx - 1) / (x[1] - x[0]) (the cell width
                  (x[1] - x[0]) / (nx - 1) in cvn_xel_cmpt); quasi-uniform:
                  (nx - 1) / (x[nx-1] - x[0]); hybrid: the task's
                  bucketScale; likely cell: the likely cell; uni-user-defined:
                  (nx - 1) / (x[1] - x[0]),
     datahint (not read), bucketCount, buckets (hybrid), cell, cellFormat
     (unsuffixed forms), searchCallback, searchParams, callbackContext and
     flags (nsite 32-bit work flags; user-defined forms).
   A NULL x returns DF_ERR_NULL_PARTITION; with nsite > 0 a NULL site array
   DF_ERR_NULL_SITES and a NULL cell array DF_ERR_NULL_OUTPUT, nothing
   written.  A NULL startCell starts the sorted search at cell 0 and keeps
   no position; NULL buckets make the hybrid search bisect; without a
   callback the user-defined forms complete every site themselves, and
   without flags they keep their own. */
#define DF_SEARCH_KERNEL_PARAMS(T, CB, POS, CELL)                                               \
  int64_t nx, const T *x, int64_t nsite, const T *site, POS *startCell, T methodParam,         \
      const T *datahint, int64_t bucketCount, const DFSearchBuckets *buckets, CELL *cell,      \
      int32_t cellFormat, CB searchCallback, void *searchParams, void *callbackContext,        \
      int32_t *flags

typedef int (*DFdSearchKernel32)(DF_SEARCH_KERNEL_PARAMS(double, DFSearchCallbackD, int32_t, int32_t));
typedef int (*DFdSearchKernel64)(DF_SEARCH_KERNEL_PARAMS(double, DFSearchCallbackD, int64_t, int64_t));
typedef int (*DFdSearchKernel)(DF_SEARCH_KERNEL_PARAMS(double, DFSearchCallbackD, int64_t, void));
typedef int (*DFsSearchKernel32)(DF_SEARCH_KERNEL_PARAMS(float, DFSearchCallbackS, int32_t, int32_t));
typedef int (*DFsSearchKernel64)(DF_SEARCH_KERNEL_PARAMS(float, DFSearchCallbackS, int64_t, int64_t));
typedef int (*DFsSearchKernel)(DF_SEARCH_KERNEL_PARAMS(float, DFSearchCallbackS, int64_t, void));

#define DF_DECLARE_SEARCH_KERNELS(p, T, CB, Method)                                           \
  int cvn_df_kernel_##p##DF##Method##Search1D32(DF_SEARCH_KERNEL_PARAMS(T, CB, int32_t, int32_t)); \
  int cvn_df_kernel_##p##DF##Method##Search1D64(DF_SEARCH_KERNEL_PARAMS(T, CB, int64_t, int64_t)); \
  int cvn_df_kernel_##p##DF##Method##Search1D64Pack(                                            \
      DF_SEARCH_KERNEL_PARAMS(T, CB, int64_t, int64_t));                                       \
  int cvn_df_kernel_##p##DF##Method##Search1D(DF_SEARCH_KERNEL_PARAMS(T, CB, int64_t, void));
#define DF_DECLARE_SEARCH_METHODS(p, T, CB)        \
  DF_DECLARE_SEARCH_KERNELS(p, T, CB, Uniform)     \
  DF_DECLARE_SEARCH_KERNELS(p, T, CB, QuasiUniform) \
  DF_DECLARE_SEARCH_KERNELS(p, T, CB, Sorted)      \
  DF_DECLARE_SEARCH_KERNELS(p, T, CB, Peak)        \
  DF_DECLARE_SEARCH_KERNELS(p, T, CB, Hybrid)      \
  DF_DECLARE_SEARCH_KERNELS(p, T, CB, UserDef)     \
  DF_DECLARE_SEARCH_KERNELS(p, T, CB, UniUserDef)
DF_DECLARE_SEARCH_METHODS(d, double, DFSearchCallbackD)
DF_DECLARE_SEARCH_METHODS(s, float, DFSearchCallbackS)

/* ------------------------------------------------------------------------
 * Spline construction: coefficients written into the caller's arrays that
 * the task points to (DF_PARAM_COEFFS).  `unused` is not read; `method` must
 * be 0 for the linear spline and is not read for the default cubic one.
 * Every construction (the natural, quadratic and Hermite-form ones below
 * too) returns DF_ERR_NULL_TASK for a NULL task and, with nothing written,
 * DF_ERR_SPLINE_ORDER for a task whose order is below the spline's (2
 * linear, 3 quadratic, 4 cubic) or whose coefficient storage holds fewer
 * values a function than the spline writes (see EditPPSpline1D).
 *
 * Default cubic (nx >= 3, else DF_ERR_PARTITION_SIZE): the caller's internal
 * conditions are the second derivatives at the nx - 2 interior points
 * (DF_IC_SECOND_DER); the boundary condition is DF_BC_THIRD_DER_CONT (the
 * first and the last cell take the third derivative of their neighbour, so
 * it is continuous at the second and the second-last point),
 * DF_BC_ZERO_SECOND_DER, a left and a right derivative bit
 * (DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_SECOND_DER and the like, from
 * bc[0], bc[1]) or DF_BC_PERIODIC_ENDS (equal end values, second derivative
 * bc[0] at both ends).  Each cell j gets c0 + c1 t + c2 t^2 + c3 t^3,
 * t = x - x[j], at coefficients 4j ... 4j + 3.
 *
 * Linear: cell j gets the value at x[j] and the cell's slope at 2j, 2j + 1;
 * with DF_BC_PERIODIC_ENDS the end values must be equal.
 * ------------------------------------------------------------------------ */
DFStatus cvn_df_kernel_dDFDefaultCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                               const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFDefaultCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                               const CvnThreadServices *thr);
DFStatus cvn_df_kernel_dDFLinearSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                         const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFLinearSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                         const CvnThreadServices *thr);

/* Natural cubic: the slopes at the points solve one tridiagonal system whose
   interior rows make the second derivative continuous; the boundary
   condition is DF_BC_THIRD_DER_CONT (third derivative continuous at the
   second and the second-last point, SciPy's not-a-knot; nx >= 3),
   DF_BC_ZERO_SECOND_DER, a left and a right derivative bit (from bc[0],
   bc[1]) or DF_BC_PERIODIC_ENDS (equal end values, slope and second
   derivative continuous across the joined ends).  `method` must be 0.
   Each cell j gets c0 + c1 t + c2 t^2 + c3 t^3, t = x - x[j], at
   coefficients 4j ... 4j + 3.  Long partitions with several functions are
   built one function per item on the host's threads.  Returns
   DF_ERR_TRIDIAG_SOLVE when the host's solver fails and
   DF_ERR_PERIODIC_VALUES, with nothing written, when a function's end values
   differ under periodic ends. */
DFStatus cvn_df_kernel_dDFNaturalCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                               const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFNaturalCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                               const CvnThreadServices *thr);

/* Quadratic splines; `method` is not read.
   Type DF_TYPE_QUADRATIC_POINT_KNOTS (0): boundary-condition type
   DF_BC_QUADRATIC_START with bc[0] the value at the midpoint of the first
   cell; cell j gets c0 + c1 t + c2 t^2, t = x - x[j], at 3j ... 3j + 2.
   Type DF_TYPE_QUADRATIC_MID_KNOTS (1): the internal-condition type has
   DF_IC_QUAD_KNOTS, and ic lists the nx + 1 knots (ic[0] and ic[nx] the end
   points; on a uniform partition within the look-up's bound of them, on
   either side, see DF_PARTITION_HINT_UNIFORM),
   or with DF_IC_QUAD_UNIFORM_KNOTS gives the first and the last interior
   knot; every interior knot lies strictly between its two points
   (DF_ERR_NULL_IC otherwise).  With ic NULL the knots are the midpoints of
   the cells (DF_ERR_NULL_IC when one rounds onto a point of its ascending
   cell, a cell one unit of rounding wide): EditPPSpline1D refuses DF_IC_QUAD_KNOTS without ic, so set the
   spline with DF_IC_NONE and ic NULL and then the type alone,
   iEditVal(task, DF_PARAM_IC_TYPE, DF_IC_QUAD_KNOTS).  An internal-condition
   type without DF_IC_QUAD_KNOTS gives DF_ERR_IC_TYPE (DF_IC_NONE included),
   here and in interpolation and integration when ic is set (without ic
   those two take the midpoints whatever the type); nx >= 3; the boundary
   condition is a left and a right derivative bit (first or second
   derivatives at the ends from bc[0], bc[1]).  Piece j, about point j
   between knots j and j + 1, gets y_j + c1 t + c2 t^2, t = x - x[j], at
   3j ... 3j + 2 (3 nx values per function). */
DFStatus cvn_df_kernel_dDFQuadraticSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                            const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFQuadraticSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                            const CvnThreadServices *thr);

/* ------------------------------------------------------------------------
 * Hermite-form cubic splines: on cell j the cubic through the values at
 * x[j], x[j+1] with slopes t_j, t_j+1 there, c0 + c1 t + c2 t^2 + c3 t^3 at
 * coefficients 4j ... 4j + 3 with c0 = y_j and c1 = t_j.  The kinds differ
 * in the slopes at the interior points:
 *   Akima    Akima's weighted mean of the two secants beside the point
 *            (at least 5 points);
 *   Bessel   the slope of the parabola through the point and its two
 *            neighbours (at least 4 points);
 *   Hermite  the caller's internal conditions ic[0 ... nx - 3], shared by
 *            every function (at least 3 points);
 *   Hyman    Bessel's, limited in magnitude to 3 min |m| of the secants m
 *            beside the point and 0 where they differ in sign or one is 0,
 *            so that every cell between
 *            interior points follows the monotonicity of the data (at least
 *            4 points).  The end slopes are not limited: the end cells
 *            follow it under DF_BC_ZERO_SECOND_DER, and need not under
 *            DF_BC_THIRD_DER_CONT or given derivatives.
 * The end slopes come from the boundary condition: DF_BC_THIRD_DER_CONT (the
 * slope at x[0] is that of the cubic through the first three points with the
 * kind's interior slope at x[1], so the first cell's cubic continued past
 * x[1] passes through x[2], and likewise at the right end; the third
 * derivative is in general not continuous at x[1] and x[nx-2], unlike the
 * natural and the default cubic's condition of the same name),
 * DF_BC_ZERO_SECOND_DER (second derivative 0 at both ends), a left and a
 * right derivative bit (from bc[0], bc[1]), DF_BC_PERIODIC_ENDS (equal end
 * values; Hermite takes bc[0] at both ends); Akima also accepts DF_BC_NONE
 * (the secants continued linearly past the ends).  Hermite reads the interior slopes from ic (DF_IC_FIRST_DER).
 * `unused` and `method` are not read.  Large tasks (nx ny >= 512) are built
 * on the host's threads.
 * ------------------------------------------------------------------------ */
DFStatus cvn_df_kernel_dDFAkimaCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                             const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFAkimaCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                             const CvnThreadServices *thr);
DFStatus cvn_df_kernel_dDFBesselCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                              const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFBesselCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                              const CvnThreadServices *thr);
DFStatus cvn_df_kernel_dDFHermiteCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                               const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFHermiteCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                               const CvnThreadServices *thr);
DFStatus cvn_df_kernel_dDFHymanCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                             const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFHymanCubicSpline1D(DFTask1D *task, int64_t unused, int64_t method,
                                             const CvnThreadServices *thr);

/* ------------------------------------------------------------------------
 * Interpolation (cvn_df_kernel_sDFInterpolate1D: the same in single
 * precision)
 *
 * The values of the requested derivative orders of every function at every
 * site.  dorder[k] non-zero requests order k (k < ndorder); no request at all
 * gives the values.  dorder and cell hold int32_t entries, or int64_t when
 * the task's intWidth is non-zero.  `method` is not read: the cell search
 * is chosen as for cvn_df_kernel_dDFSearch1D, from the hints and the search
 * callback.  thr NULL runs the call on the calling thread.  The results go
 * to r in the layout r_hint (for site s, function f and the k-th requested
 * order, nder requested orders, ny functions):
 *   DF_STORAGE_ROWS (also 0, 128)  r[(f nsite + s) nder + k]
 *   DF_STORAGE_COLS                r[(f nder + k) nsite + s]
 *   DF_RESULT_LAYOUT_PER_SITE_A    r[(s ny + f) nder + k]
 *   DF_RESULT_LAYOUT_PER_SITE_B    r[(s nder + k) ny + f]
 * A NULL dorder requests nothing, whatever ndorder says: the values.
 * site_hint DF_SITE_HINT_UNIFORM: site holds only the first and the last of
 * nsite evenly spaced sites (see the site hints); DF_SITE_HINT_SORTED:
 * ascending sites.
 * `cell` receives the cells (call type with bit DF_CALC_CELLS) or supplies
 * them (DF_CALC_WITH_CELLS); such a call type with a NULL cell returns
 * DF_ERR_NULL_OUTPUT and writes nothing.
 * Sites left of x[0], right of the last point and in between go to le_cb,
 * re_cb and i_cb when given; a group without its callback is evaluated by
 * the spline, extrapolated with the end pieces outside the partition.
 * Refused with nothing written: a NULL task (DF_ERR_NULL_TASK); with
 * nsite > 0 a NULL site array (DF_ERR_NULL_SITES) or a NULL r
 * (DF_ERR_NULL_OUTPUT); coefficient storage that holds fewer values a
 * function than the order reads, order (nx - 1), or order nx with knots
 * between the points (DF_ERR_SPLINE_ORDER).
 * The sites are evaluated in blocks (64 sites in the AVX2 build, 256 in the
 * compatible one, those of large calls on several threads), a block's
 * functions one after another, and a refusal during the evaluation stops the
 * call at its block; blocks evaluated before hold their results.  A look-up
 * refused (a site that is no partition point, DF_ERR_LOOKUP_SITE; a request
 * of other orders, DF_ERR_LOOKUP_ORDERS, DF_ERR_LOOKUP_NO_VALUE) leaves in
 * its block: with DF_STORAGE_ROWS (also 0, 128) 0.0 in the results of the
 * first function (of every function when a left, right or inside callback
 * is given) and the later functions' results untouched; with
 * DF_STORAGE_COLS and the per-site layouts the block untouched.  A
 * callback's negative status leaves what the callbacks wrote.
 * ------------------------------------------------------------------------ */
DFStatus cvn_df_kernel_dDFInterpolate1D(DFTask1D *task, int64_t call_type, int64_t method,
                                        int64_t nsite, const double *site, int64_t site_hint,
                                        int64_t ndorder, const void *dorder,
                                        const double *datahint, double *r, int64_t r_hint,
                                        void *cell, DFInterpCallback le_cb, void *le_params,
                                        DFInterpCallback re_cb, void *re_params,
                                        DFInterpCallback i_cb, void *i_params,
                                        DFSearchCallbackD search_cb, void *search_params,
                                        const CvnThreadServices *thr);

DFStatus cvn_df_kernel_sDFInterpolate1D(DFTask1D *task, int64_t call_type, int64_t method,
                                        int64_t nsite, const float *site, int64_t site_hint,
                                        int64_t ndorder, const void *dorder,
                                        const float *datahint, float *r, int64_t r_hint,
                                        void *cell, DFInterpCallbackS le_cb, void *le_params,
                                        DFInterpCallbackS re_cb, void *re_params,
                                        DFInterpCallbackS i_cb, void *i_params,
                                        DFSearchCallbackS search_cb, void *search_params,
                                        const CvnThreadServices *thr);

/* ------------------------------------------------------------------------
 * Integration
 *
 * The integral of every function of the task from llim[i] to rlim[i] for
 * the nlim limit pairs (a reversed pair gives the negated integral).
 * `method` is not read: each side's search is chosen from its limit hint and
 * data hint as for cvn_df_kernel_dDFSearch1D.  thr NULL runs the call on the
 * calling thread.  A limit hint with DF_SITE_HINT_UNIFORM gives only the two
 * ends of evenly spaced limits; DF_SITE_HINT_SORTED (exactly) searches the
 * limits as ascending.  A data hint is read as for interpolation (element 1 the kind,
 * element 4 the likely cell).  Results, for pair i and function j:
 *   r_hint 0 or DF_STORAGE_COLS             r[i ny + j]
 *   r_hint DF_STORAGE_ROWS or _SEPARATE     r[j nlim + i]
 * The parts of a pair left of x[0], inside the partition and right of its
 * last point go to le_cb, i_cb and re_cb when given and are integrated from
 * the spline otherwise (the end pieces continued outside).  The step kinds
 * integrate the function values.  Statuses: DF_ERR_NULL_TASK,
 * DF_ERR_SPLINE_TYPE, DF_ERR_IC_TYPE (see the quadratic splines),
 * DF_ERR_DATAHINT, DF_ERR_INTEG_RESULT_HINT, DF_ERR_NULL_FUNCTIONS,
 * DF_ERR_NULL_COEFFS, DF_ERR_SPLINE_ORDER (storage too small for the order,
 * as for interpolation), with nlim > 0 DF_ERR_NULL_LIMITS for a NULL llim or
 * rlim and DF_ERR_NULL_OUTPUT for a NULL r (nothing written after any of
 * these), DF_ERR_MEM_ALLOC, DF_ERR_SEARCH_CELL, or a callback's negative
 * status.
 * ------------------------------------------------------------------------ */
DFStatus cvn_df_kernel_dDFIntegrate1D(DFTask1D *task, int64_t method, int64_t nlim,
                                      const double *llim, int64_t llim_hint, const double *rlim,
                                      int64_t rlim_hint, const double *ldatahint,
                                      const double *rdatahint, double *r, int64_t r_hint,
                                      DFIntegrCallback le_cb, void *le_params,
                                      DFIntegrCallback re_cb, void *re_params,
                                      DFIntegrCallback i_cb, void *i_params,
                                      DFSearchCallbackD search_cb, void *search_params,
                                      const CvnThreadServices *thr);
DFStatus cvn_df_kernel_sDFIntegrate1D(DFTask1D *task, int64_t method, int64_t nlim,
                                      const float *llim, int64_t llim_hint, const float *rlim,
                                      int64_t rlim_hint, const float *ldatahint,
                                      const float *rdatahint, float *r, int64_t r_hint,
                                      DFIntegrCallbackS le_cb, void *le_params,
                                      DFIntegrCallbackS re_cb, void *re_params,
                                      DFIntegrCallbackS i_cb, void *i_params,
                                      DFSearchCallbackS search_cb, void *search_params,
                                      const CvnThreadServices *thr);

#ifdef __cplusplus
}
#endif

#endif /* CVN_DF_H */
