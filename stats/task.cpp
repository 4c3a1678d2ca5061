// Creation, editing and deletion of summary-statistics tasks.
#include <cstring>
#include <initializer_list>

#include "cvn_core.h"
#include "frame/export.h"
#include "stats/task.h"

namespace cvn::stats {
namespace {

// One parameter id: the field it names, whether the field points to integers
// (then the integer editor owns it) and the status for a null value.
struct ParamId {
  // Byte offset of the field inside QstSSTask, which field_at turns back into an address. Ids 3
  // and 7 reach data and mean this way without a switch over the ids.
  size_t offset;
  // True for counts, index arrays, masks and layout codes, whose width is the task's intWidth;
  // false for real arrays. edit compares it with the kind of editor that was called.
  bool integer;
  // Returned by edit when the caller passes a null address for this id. All layout ids share
  // QST_SS_ERR_NULL_LAYOUT, while most of the others have a status of their own.
  int32_t nullStatus;
};

// Needs QstSSTask to stay a type offsetof accepts. The macro serves the id table and the grouped
// offset lists, and is undefined after the last of them.
#define FIELD(name) offsetof(QstSSTask, name)
// Indexed directly by parameter id, so the order of the rows is the public numbering: a row
// inserted or moved in the middle would renumber every id after it. Row 0 is a placeholder that
// keeps id 1 at index 1, and the last row is id 79. A new id goes at the end, together with the
// array length and the upper bound tested in edit.
constexpr ParamId kParams[80] = {
    {0, false, 0},  // id 0 is not a parameter
    {FIELD(dimension), true, QST_SS_ERR_DIMENSION},
    {FIELD(nObservations), true, QST_SS_ERR_NOBS},
    {FIELD(data), false, QST_SS_ERR_NULL_DATA},
    {FIELD(dataLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(variableMask), true, QST_SS_ERR_VARIABLE_MASK},
    {FIELD(weights), false, QST_SS_ERR_NULL_WEIGHTS},
    {FIELD(mean), false, QST_SS_ERR_NULL_MEAN},
    {FIELD(rawMoment2), false, QST_SS_ERR_NULL_RAW_MOMENT_2},
    {FIELD(rawMoment3), false, QST_SS_ERR_NULL_RAW_MOMENT_3},
    {FIELD(rawMoment4), false, QST_SS_ERR_NULL_RAW_MOMENT_4},
    {FIELD(centralMoment2), false, QST_SS_ERR_NULL_CENTRAL_MOMENT_2},
    {FIELD(centralMoment3), false, QST_SS_ERR_NULL_CENTRAL_MOMENT_3},
    {FIELD(centralMoment4), false, QST_SS_ERR_NULL_CENTRAL_MOMENT_4},
    {FIELD(kurtosis), false, QST_SS_ERR_NULL_KURTOSIS},
    {FIELD(skewness), false, QST_SS_ERR_NULL_SKEWNESS},
    {FIELD(minimum), false, QST_SS_ERR_NULL_MINIMUM},
    {FIELD(maximum), false, QST_SS_ERR_NULL_MAXIMUM},
    {FIELD(variation), false, QST_SS_ERR_NULL_VARIATION},
    {FIELD(covariance), false, QST_SS_ERR_NULL_COVARIANCE},
    {FIELD(covarianceLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(correlation), false, QST_SS_ERR_NULL_CORRELATION},
    {FIELD(correlationLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(sumOfWeights), false, QST_SS_ERR_SUM_OF_WEIGHTS},
    {FIELD(nQuantileOrders), true, QST_SS_ERR_QUANTILE_ORDERS},
    {FIELD(quantileOrders), false, QST_SS_ERR_NULL_QUANTILE_ORDERS},
    {FIELD(quantiles), false, QST_SS_ERR_NULL_QUANTILES},
    {FIELD(orderStatistics), false, QST_SS_ERR_NULL_ORDER_STATISTICS},
    {FIELD(groupIndex), true, QST_SS_ERR_GROUPS},
    {FIELD(pooledCovarianceLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(pooledMean), false, QST_SS_ERR_NULL_POOLED_MEAN},
    {FIELD(pooledCovariance), false, QST_SS_ERR_NULL_POOLED_COVARIANCE},
    {FIELD(groupSelect), true, QST_SS_ERR_GROUPS},
    {FIELD(groupMeans), false, QST_SS_ERR_NULL_GROUP_MEANS},
    {FIELD(groupCovarianceLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(groupCovariances), false, QST_SS_ERR_NULL_GROUP_COVARIANCES},
    {FIELD(robustCovarianceLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(nRobustParams), true, QST_SS_ERR_NULL_ROBUST_PARAM_COUNT},
    {FIELD(robustParams), false, QST_SS_ERR_NULL_ROBUST_PARAMS},
    {FIELD(robustCovariance), false, QST_SS_ERR_NULL_ROBUST_COVARIANCE},
    {FIELD(robustMean), false, QST_SS_ERR_NULL_ROBUST_MEAN},
    {FIELD(nOutlierParams), true, QST_SS_ERR_NULL_OUTLIER_PARAM_COUNT},
    {FIELD(outlierParams), false, QST_SS_ERR_NULL_OUTLIER_PARAMS},
    {FIELD(outlierWeights), false, QST_SS_ERR_NULL_OUTLIER_WEIGHTS},
    {FIELD(orderStatisticsLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(partialIndex), true, QST_SS_ERR_NULL_PARTIAL_INDEX},
    {FIELD(partialCovariance), false, QST_SS_ERR_NULL_PARTIAL_COVARIANCE},
    {FIELD(partialCovarianceLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(partialCorrelation), false, QST_SS_ERR_NULL_PARTIAL_CORRELATION},
    {FIELD(partialCorrelationLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(nMissingParams), true, QST_SS_ERR_NULL_MISSING_PARAM_COUNT},
    {FIELD(missingParams), false, QST_SS_ERR_NULL_MISSING_PARAMS},
    {FIELD(nMissingInit), true, QST_SS_ERR_NULL_MISSING_INIT_COUNT},
    {FIELD(missingInit), false, QST_SS_ERR_NULL_MISSING_INIT},
    {FIELD(nImputed), true, QST_SS_ERR_NULL_IMPUTED_COUNT},
    {FIELD(imputed), false, QST_SS_ERR_NULL_IMPUTED},
    {FIELD(nMissingEstimates), true, QST_SS_ERR_NULL_MISSING_ESTIMATES_COUNT},
    {FIELD(missingEstimates), false, QST_SS_ERR_NULL_MISSING_ESTIMATES},
    {FIELD(nMissingAux), true, QST_SS_ERR_NULL_MISSING_AUX_COUNT},
    {FIELD(missingAux), false, QST_SS_ERR_NULL_MISSING_AUX},
    {FIELD(repairedCorrelation), false, QST_SS_ERR_NULL_REPAIRED_CORRELATION},
    {FIELD(repairedCorrelationLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(nStreamParams), true, QST_SS_ERR_STREAM_PARAM_COUNT},
    {FIELD(streamParams), false, QST_SS_ERR_NULL_STREAM_PARAMS},
    {FIELD(nStreamOrders), true, QST_SS_ERR_STREAM_ORDERS},
    {FIELD(streamOrders), false, QST_SS_ERR_NULL_STREAM_ORDERS},
    {FIELD(streamQuantiles), false, QST_SS_ERR_NULL_STREAM_QUANTILES},
    {FIELD(sum), false, QST_SS_ERR_NULL_SUM},
    {FIELD(rawSum2), false, QST_SS_ERR_NULL_RAW_SUM_2},
    {FIELD(rawSum3), false, QST_SS_ERR_NULL_RAW_SUM_3},
    {FIELD(rawSum4), false, QST_SS_ERR_NULL_RAW_SUM_4},
    {FIELD(centralSum2), false, QST_SS_ERR_NULL_CENTRAL_SUM_2},
    {FIELD(centralSum3), false, QST_SS_ERR_NULL_CENTRAL_SUM_3},
    {FIELD(centralSum4), false, QST_SS_ERR_NULL_CENTRAL_SUM_4},
    {FIELD(crossProduct), false, QST_SS_ERR_NULL_CROSS_PRODUCT},
    {FIELD(crossProductLayout), true, QST_SS_ERR_NULL_LAYOUT},
    {FIELD(medianAbsDeviation), false, QST_SS_ERR_NULL_MEDIAN_ABS_DEVIATION},
    {FIELD(meanAbsDeviation), false, QST_SS_ERR_NULL_MEAN_ABS_DEVIATION},
    {FIELD(sortedData), false, QST_SS_ERR_NULL_SORTED_DATA},
    {FIELD(sortedDataLayout), true, QST_SS_ERR_NULL_LAYOUT},
};

// Gives a writable reference to the pointer field at the offset. The fields are declared void * or
// const void *; both are handled as const void *, so one store works for inputs and results alike.
// The offset must come from FIELD on a pointer field, since an offset of intWidth or precision
// would overwrite plain integers.
const void *&field_at(QstSSTask *task, size_t offset) {
  return *reinterpret_cast<const void **>(reinterpret_cast<char *>(task) + offset);
}

// Common body of the three single-parameter editors. It stores the address and never reads what is
// behind it, so a bad count or layout code is not noticed here. On any error the task is left as
// it was.
int32_t edit(QstSSTask *task, int64_t id, const void *value, bool integerEditor) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  // The range test comes first because it guards the table lookup after it. An id of the wrong
  // kind gets the same status as one out of range: id 7, the mean, is refused by the integer
  // editor, and id 1, the dimension, by the s and d editors.
  if (id < 1 || id > 79 || kParams[id].integer != integerEditor) return QST_SS_ERR_BAD_PARAM_ID;
  // A null address is an error rather than a way to clear a field, so a field once set can be
  // replaced through this editor but not reset to null.
  if (!value) return kParams[id].nullStatus;
  field_at(task, kParams[id].offset) = value;
  return 0;
}

// A grouped editor: stores every non-null address in its field, in order.
int32_t edit_group(QstSSTask *task, const size_t *offsets,
                   std::initializer_list<const void *> values) {
  // The one failure a grouped editor reports. Null members of the group are skipped silently,
  // unlike in edit, where a null value returns a status.
  if (!task) return QST_SS_ERR_NULL_TASK;
  size_t k = 0;
  for (const void *v : values) {
    // Null means "leave this field alone", so an address stored by an earlier call survives.
    if (v) field_at(task, offsets[k]) = v;
    // Advances for skipped values too, which keeps values and offsets in step. With a null
    // covariance passed to SSEditCovCor, k still goes from 1 to 2 and the next address lands in
    // covarianceLayout, not in covariance.
    ++k;
  }
  return 0;
}

// Checks the arguments, then allocates and fills the record. The integers are read here for
// checking only; the task keeps their addresses, so the caller's variables must outlive it and
// later changes to them show through. When a check fails, *handle is not written.
int32_t new_task(QstSSTask **handle, const void *p, const void *n, const void *layout,
                 const void *data, const void *weights, const void *mask, int32_t intWidth,
                 int32_t precision) {
  if (!handle) return QST_SS_ERR_NULL_TASK;
  // The dimension is required even for a task made without data.
  if (!p || read_int(intWidth, p) < 1) return QST_SS_ERR_DIMENSION;
  // Without data, the layout and the observation count are neither required nor checked, and all
  // three can be supplied later through the editors.
  if (data) {
    if (!layout) return QST_SS_ERR_NULL_LAYOUT;
    const int64_t code = read_int(intWidth, layout);
    if (code != QST_SS_LAYOUT_BY_VARIABLE && code != QST_SS_LAYOUT_BY_OBSERVATION)
      return QST_SS_ERR_LAYOUT;
    if (!n || read_int(intWidth, n) < 1) return QST_SS_ERR_NOBS;
    // Both factors are at least 1 by now, so a negative result can only mean overflow. With p = n
    // = 2^30, doubles need 2^63 bytes and are refused, while floats need 2^62 and pass.
    if (checked_bytes(read_int(intWidth, p), read_int(intWidth, n), precision ? 8 : 4) < 0)
      return QST_SS_ERR_NOBS;
  }
  // The 128 matches the alignas of QstSSTask.
  auto *task = static_cast<QstSSTask *>(cvn_serv_allocate(sizeof(QstSSTask), 128));
  *handle = task;
  // *handle has already been assigned, so after a failed allocation the caller holds null rather
  // than a stale pointer.
  if (!task) return QST_SS_ERR_NO_MEMORY;
  // Zeroing makes every parameter not set below read as null, and also clears cleanupCount,
  // basicWork and streamSummary, which deletion and later calls rely on. It must come before the
  // assignments that follow.
  std::memset(static_cast<void *>(task), 0, sizeof(QstSSTask));
  task->intWidth = intWidth;
  task->kindTag = CVN_KIND_SS_TASK;
  task->precision = precision;
  task->dimension = p;
  task->nObservations = n;
  task->data = data;
  task->dataLayout = layout;
  task->weights = weights;
  task->variableMask = mask;
  return 0;
}

// Each offset list from here on must follow the argument order of its grouped editor, since
// edit_group pairs the two by position alone. A swapped pair would still compile and store
// addresses in the wrong fields.
constexpr size_t kMoments[] = {FIELD(mean),           FIELD(rawMoment2),     FIELD(rawMoment3),
                               FIELD(rawMoment4),     FIELD(centralMoment2), FIELD(centralMoment3),
                               FIELD(centralMoment4)};
// Same shape as kMoments, seven real results, which lets both editors use the MOMENTS parameter
// list.
constexpr size_t kSums[] = {FIELD(sum),         FIELD(rawSum2),     FIELD(rawSum3),
                            FIELD(rawSum4),     FIELD(centralSum2), FIELD(centralSum3),
                            FIELD(centralSum4)};
constexpr size_t kCovCor[] = {FIELD(mean), FIELD(covariance), FIELD(covarianceLayout),
                              FIELD(correlation), FIELD(correlationLayout)};
constexpr size_t kCP[] = {FIELD(mean), FIELD(sum), FIELD(crossProduct), FIELD(crossProductLayout)};
constexpr size_t kPartialCovCor[] = {
    FIELD(partialIndex),      FIELD(covariance),        FIELD(covarianceLayout),
    FIELD(correlation),       FIELD(correlationLayout), FIELD(partialCovariance),
    FIELD(partialCovarianceLayout), FIELD(partialCorrelation), FIELD(partialCorrelationLayout)};
constexpr size_t kQuantiles[] = {FIELD(nQuantileOrders), FIELD(quantileOrders), FIELD(quantiles),
                                 FIELD(orderStatistics), FIELD(orderStatisticsLayout)};
constexpr size_t kStreamQuantiles[] = {FIELD(nStreamOrders), FIELD(streamOrders),
                                       FIELD(streamQuantiles), FIELD(nStreamParams),
                                       FIELD(streamParams)};
// Holds no layout fields: those of the pooled and group covariances are set through the integer
// editor, ids 29 and 34.
constexpr size_t kPooled[] = {FIELD(groupIndex),  FIELD(pooledMean), FIELD(pooledCovariance),
                              FIELD(groupSelect), FIELD(groupMeans), FIELD(groupCovariances)};
constexpr size_t kRCov[] = {FIELD(robustCovarianceLayout), FIELD(nRobustParams),
                            FIELD(robustParams), FIELD(robustCovariance), FIELD(robustMean)};
constexpr size_t kOutDetect[] = {FIELD(nOutlierParams), FIELD(outlierParams),
                                 FIELD(outlierWeights)};
constexpr size_t kMtxParametrz[] = {FIELD(correlation), FIELD(correlationLayout),
                                    FIELD(repairedCorrelation), FIELD(repairedCorrelationLayout)};
// The order here differs from the id table: the auxiliary pair precedes the imputed values,
// whereas by id it comes after the estimates (58 and 59).
constexpr size_t kMissingVals[] = {FIELD(nMissingParams), FIELD(missingParams),
                                   FIELD(nMissingInit),   FIELD(missingInit),
                                   FIELD(nMissingAux),    FIELD(missingAux),
                                   FIELD(nImputed),       FIELD(imputed),
                                   FIELD(nMissingEstimates), FIELD(missingEstimates)};
#undef FIELD

}  // namespace
}  // namespace cvn::stats

using namespace cvn::stats;

// The final 1 records double precision, which sizes the overflow check at 8 bytes a value; the s
// creator passes 0 for 4 bytes.
CVN_EXPORT int32_t __qstdSSNewTask(QstSSTask **task, const void *p, const void *n,
                                   const void *layout, const double *data, const double *weights,
                                   const void *variableMask, int32_t intWidth) {
  return new_task(task, p, n, layout, data, weights, variableMask, intWidth, 1);
}

CVN_EXPORT int32_t __qstsSSNewTask(QstSSTask **task, const void *p, const void *n,
                                   const void *layout, const float *data, const float *weights,
                                   const void *variableMask, int32_t intWidth) {
  return new_task(task, p, n, layout, data, weights, variableMask, intWidth, 0);
}

// Takes an untyped address because the integers may be 32 or 64 bits wide, as the task's intWidth
// says.
CVN_EXPORT int32_t __qstiSSEditTask(QstSSTask *task, int64_t id, const void *value) {
  return edit(task, id, value, true);
}
// The s and d editors do the same work and differ only in pointer type. Neither compares itself
// with the task's precision field.
CVN_EXPORT int32_t __qstsSSEditTask(QstSSTask *task, int64_t id, const float *value) {
  return edit(task, id, value, false);
}
CVN_EXPORT int32_t __qstdSSEditTask(QstSSTask *task, int64_t id, const double *value) {
  return edit(task, id, value, false);
}

// The s and d grouped editors share one body: the task stores addresses only.
#define GROUPED_EDITOR(Name, offsets, PARAMS, ...)                                      \
  CVN_EXPORT int32_t __qsts##Name(QstSSTask *task, PARAMS(float)) {                     \
    return edit_group(task, offsets, {__VA_ARGS__});                                    \
  }                                                                                     \
  CVN_EXPORT int32_t __qstd##Name(QstSSTask *task, PARAMS(double)) {                    \
    return edit_group(task, offsets, {__VA_ARGS__});                                    \
  }
// Integer arguments are untyped for the same reason as in the integer editor. These one-letter and
// short macros would rewrite any later use of the same names, so they are undefined right after
// the last editor.
#define I const void *
// In these lists R becomes float or double. The letters are positional: the n-th one goes to the
// n-th offset of the list named in the same GROUPED_EDITOR line.
#define MOMENTS(R) R *a, R *b, R *c, R *d, R *e, R *f, R *g
#define COVCOR(R) R *a, R *b, I c, R *d, I e
#define CP(R) R *a, R *b, R *c, I d
#define PARTIAL(R) I a, R *b, I c, R *d, I e, R *f, I g, R *h, I i
#define QUANTILES(R) I a, const R *b, R *c, R *d, I e
#define STREAM(R) I a, const R *b, R *c, I d, const R *e
#define POOLED(R) I a, R *b, R *c, I d, R *e, R *f
#define RCOV(R) I a, I b, const R *c, R *d, R *e
#define OUTDETECT(R) I a, const R *b, R *c
#define MTX(R) R *a, I b, R *c, I d
#define MISSING(R) I a, const R *b, I c, const R *d, I e, R *f, I g, R *h, I i, R *j
// Each use yields two exported functions, here __qstsSSEditMoments and __qstdSSEditMoments. The
// number of letters passed must equal the length of the offset list, because edit_group has no
// length to check against.
GROUPED_EDITOR(SSEditMoments, kMoments, MOMENTS, a, b, c, d, e, f, g)
GROUPED_EDITOR(SSEditSums, kSums, MOMENTS, a, b, c, d, e, f, g)
GROUPED_EDITOR(SSEditCovCor, kCovCor, COVCOR, a, b, c, d, e)
GROUPED_EDITOR(SSEditCP, kCP, CP, a, b, c, d)
GROUPED_EDITOR(SSEditPartialCovCor, kPartialCovCor, PARTIAL, a, b, c, d, e, f, g, h, i)
GROUPED_EDITOR(SSEditQuantiles, kQuantiles, QUANTILES, a, b, c, d, e)
GROUPED_EDITOR(SSEditStreamQuantiles, kStreamQuantiles, STREAM, a, b, c, d, e)
GROUPED_EDITOR(SSEditPooledCovariance, kPooled, POOLED, a, b, c, d, e, f)
GROUPED_EDITOR(SSEditRCov, kRCov, RCOV, a, b, c, d, e)
GROUPED_EDITOR(SSEditOutDetect, kOutDetect, OUTDETECT, a, b, c)
GROUPED_EDITOR(SSEditMtxParametrz, kMtxParametrz, MTX, a, b, c, d)
GROUPED_EDITOR(SSEditMissingVals, kMissingVals, MISSING, a, b, c, d, e, f, g, h, i, j)
#undef I
#undef MOMENTS
#undef COVCOR
#undef CP
#undef PARTIAL
#undef QUANTILES
#undef STREAM
#undef POOLED
#undef RCOV
#undef OUTDETECT
#undef MTX
#undef MISSING
#undef GROUPED_EDITOR

CVN_EXPORT int32_t __qstSSDeleteTask(QstSSTask **handle) {
  // A null handle and a handle already nulled by an earlier deletion both return this status, so a
  // second call through the same handle frees nothing twice.
  if (!handle || !*handle) return QST_SS_ERR_NULL_TASK;
  QstSSTask *task = *handle;
  cvn_serv_deallocate(task->basicWork);
  // Cleared before the cleanup routine runs, because that routine receives the task and would
  // otherwise see a dangling pointer.
  task->basicWork = nullptr;
  // A cleanup routine may change the list, so the count is re-read after
  // each; the record has room for one routine.
  for (int32_t k = 0; k < task->cleanupCount && k < 1; ++k) task->cleanup(task);
  // The record goes last, since the cleanup routine still reads it. The arrays behind the
  // parameter fields belong to the caller and are not freed.
  cvn_serv_deallocate(task);
  *handle = nullptr;
  return 0;
}
