// The basic-estimate driver.
//
// Observation road (one-pass, direct and given-mean methods): the stages of
// road.h, one attempt after another (a second one only where the
// first asks for a scale).  From-sums road: moments, covariance and
// correlation from sums the caller supplies.
#include <algorithm>
#include <cmath>

#include "stats/basic/road.h"

namespace cvn::stats {
namespace {

// scale: the scale of the sums of products in `work` (see OutputScale).
template <class T>
void write_matrices(QstSSTask *task, const BasicRequest &rq, int64_t p, T *work, double W,
                    double W2, T *corrWork, const OutputScale &scale = {}) {
  const void *mask = task->variableMask;
  const int32_t iw = task->intWidth;
  if (rq.wantCorrelation)
    store_correlation(p, mask, iw, static_cast<T *>(task->correlation), work, W, W2,
                      matrix_layout(iw, task->correlationLayout), corrWork, scale);
  if (rq.wantCovariance)
    store_covariance(p, mask, iw, static_cast<T *>(task->covariance), work, W, W2,
                     matrix_layout(iw, task->covarianceLayout), scale);
  if (rq.wantCrossProduct)
    store_cross_product(p, mask, iw, static_cast<T *>(task->crossProduct), work,
                        matrix_layout(iw, task->crossProductLayout), scale);
}

template <class T>
int32_t from_sums(QstSSTask *task, const BasicRequest &rq) {
  const int32_t iw = task->intWidth;
  const int64_t p = read_int(iw, task->dimension);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  const T *totals = static_cast<const T *>(task->sumOfWeights);
  double W, W2;
  if (totals) {
    W = totals[0];
    W2 = totals[1];
  } else {
    W = W2 = (double)read_int(iw, task->nObservations);
  }
  const bool wantMatrix = rq.wantCovariance || rq.wantCorrelation;
  const MatrixLayout cpLayout =
      wantMatrix ? matrix_layout(iw, task->crossProductLayout) : MatrixLayout{true, false};
  Plan plan;
  const size_t workAt = wantMatrix && !cpLayout.full ? plan.take<T>(p * p) : 0;
  const size_t corrAt = rq.wantCorrelation ? plan.take<T>(p) : 0;
  void *block = nullptr;
  if (plan.bytes && !(block = cvn_serv_allocate(plan.bytes, 128))) return QST_SS_ERR_NO_MEMORY;
  T *work = static_cast<T *>(task->crossProduct);
  if (wantMatrix && !cpLayout.full) {
    work = at<T>(block, workAt);
    unpack_matrix(static_cast<const T *>(task->crossProduct), cpLayout, p, work);
  }
  const void *mask = task->variableMask;
  for (int k = 0; k < 7; ++k) {
    if (!rq.momentFlags[k] || (k < 4 && !rq.sumFlags[k])) continue;
    const T *s = static_cast<const T *>(sum_field(task, k));
    T *m = static_cast<T *>(moment_field(task, k));
    // Raw sums become means; central sums are copied and scaled when finishing.
    const double scale = k < 4 ? 1 / W : 1.0;
    for (int64_t i = 0; i < p; ++i)
      if (selected(mask, iw, i)) m[i] = k < 4 ? (T)((double)s[i] * scale) : s[i];
  }
  if (wantMatrix)
    write_matrices(task, rq, p, work, W, W2, rq.wantCorrelation ? at<T>(block, corrAt) : nullptr);
  cvn_serv_deallocate(block);
  basic_finish<T>(task, rq, p, nullptr, W, W2);
  return 0;
}

// Stage 6: the matrix outputs and the per-variable ones, each scaled back
// from the call's scale and rounded once.
template <class T>
void finish_call(Road<T> &r) {
  const int64_t p = r.p;
  const BasicRequest &rq = *r.rq;
  const double *cells = r.cells;
  double *rms = at<double>(r.block, r.offsets.rms);
  magnitudes(p, r.method, r.home, r.work, cells[0], rms);
  correct_given_mean_products(r);
  // Sums of scaled weights and everything of scaled data are scaled back;
  // the ratios need nothing.
  OutputScale outputScale;
  outputScale.e = r.e;
  outputScale.weightExp = r.weightExp;
  outputScale.rms = rms;
  outputScale.W = cells[0];
  outputScale.W2 = cells[1];
  outputScale.weighted = r.weights != nullptr;
  if (r.wantMatrix)
    write_matrices(r.task, rq, p, r.work, cells[0], cells[1],
                   rq.wantCorrelation ? at<T>(r.block, r.offsets.corr) : nullptr, outputScale);
  basic_finish<T>(r.task, rq, p, r.home, cells[0], cells[1], outputScale);
  keep_outputs(r);
}

// One attempt at a call: with data scaled by 2^-exponents(i) (null: as the
// task kept them, else none); `wanted` null makes it the last attempt.
// Returns kRedoScaled, with the exponents of the next attempt in *wanted
// (to be deallocated by the caller), when the magnitudes of the results
// ask for another scale: the caller's arrays and the task are then as they
// were.
template <class T>
int32_t observation_road(QstSSTask *task, const BasicRequest &rq, const CvnThreadServices *threads,
                         const QstSSBasicKernel<T> *table, const int32_t *exponents, int32_t **wanted) {
  Road<T> r;
  if (const int32_t status = read_call(r, task, rq, threads)) return status;
  plan_slots_and_threads(r);
  if (const int32_t status = look_at_kept_state(r, exponents, wanted != nullptr)) return status;
  if (const int32_t status = take_buffers(r)) return status;
  // From here on nothing fails (an attempt taken again leaves everything
  // as it was).
  take_data_in_scale(r, exponents);
  resume_accumulation(r);
  fold_in_threads(r, table);
  if (r.matrixLowKept()) settle_kept_matrix(r);
  if (const int32_t status = redo_in_scale(r, wanted)) {
    cvn_serv_deallocate(r.newKept);
    r.release_block();
    return status;
  }
  keep_state(r);
  finish_call(r);
  r.release_block();
  return r.context.status.load();
}

}  // namespace

template <class T>
int32_t basic_driver(QstSSTask *task, const BasicRequest &request, const CvnThreadServices *threads,
                     const QstSSBasicKernel<T> *table) {
  if (request.methodFromSums) return from_sums<T>(task, request);
  int32_t *exponents = nullptr;
  int32_t status = observation_road<T>(task, request, threads, table, nullptr, &exponents);
  if (status == kRedoScaled) status = observation_road<T>(task, request, threads, table, exponents, nullptr);
  cvn_serv_deallocate(exponents);
  return status;
}

template int32_t basic_driver<double>(QstSSTask *, const BasicRequest &, const CvnThreadServices *,
                                      const QstSSBasicKernel<double> *);
template int32_t basic_driver<float>(QstSSTask *, const BasicRequest &, const CvnThreadServices *,
                                     const QstSSBasicKernel<float> *);

}  // namespace cvn::stats
