// Stage 2 of the observation road: the plan of slots and threads (how many
// threads, which kernel level and slots, where each slot lives, where the
// work matrix comes from and how the threads make their products), and
// every buffer of the call taken in one block before anything is written.
#include <algorithm>

#include "frame/threads.h"
#include "stats/basic/road.h"

namespace cvn::stats {

template <class T>
void plan_slots_and_threads(Road<T> &r) {
  const BasicRequest &rq = *r.rq;
  QstSSTask *task = r.task;
  const int64_t p = r.p, n = r.n;
  const Method method = r.method;

  // Threads: by the work (n p, or n p^2 with a matrix), and one per 16
  // observations at most.
  r.nThreads = threads_for_work(r.threads, (double)n * (double)p * (double)(r.wantMatrix ? p : 1),
                                n >> kObservationShift);

  // Kernel level and the slots it uses.
  auto flagged = [&](int k) { return rq.sumFlags[k] || rq.momentFlags[k]; };
  int level = 0;
  if (method == kOnePass)
    level = (flagged(2) || flagged(3) || flagged(5) || flagged(6)) ? 3 : flagged(1) ? 2 : flagged(4) ? 1 : 0;
  else if (method == kDirect)
    level = flagged(3) ? 3 : flagged(2) ? 2 : flagged(1) ? 1 : 0;
  else
    level = (flagged(1) || flagged(2) || flagged(3)) ? 3 : flagged(6) ? 2 : flagged(5) ? 1 : 0;
  r.level = level;
  r.nLow = kLevelSlots[method][level][0];
  r.nCentral = kLevelSlots[method][level][1];
  r.usedSlots = ((1u << r.nLow) - 1) | ((1u << r.nCentral) - 1) << 4;
  r.lowSlotBits = r.usedSlots & ~(method == kGivenMean ? 1u : 0u);

  // The work matrix: the caller's cross-product, covariance or correlation
  // array, or a copy when a mask is set or the layout is packed.
  if (rq.wantCrossProduct) {
    r.source = static_cast<T *>(task->crossProduct);
    r.sourceLayout = matrix_layout(r.iw, task->crossProductLayout);
    r.sourceIsCrossProduct = true;
  } else if (rq.wantCovariance) {
    r.source = static_cast<T *>(task->covariance);
    r.sourceLayout = matrix_layout(r.iw, task->covarianceLayout);
  } else if (rq.wantCorrelation) {
    r.source = static_cast<T *>(task->correlation);
    r.sourceLayout = matrix_layout(r.iw, task->correlationLayout);
    r.sourceIsCorrelation = true;
  }
  r.matrixCopy = r.wantMatrix && (r.mask || !r.sourceLayout.full);

  // Shared-matrix mode: unweighted power sums over many variables make their
  // products in one rank-n update after the parallel part.
  if (r.nThreads > 1 && r.wantMatrix) {
    if (method != kOnePass && !r.weights) {
      const int64_t R = std::max<int64_t>(kMinChunk, (int64_t)(kChunkBytes / ((uint64_t)p * sizeof(T))));
      r.sharedMatrix = p > std::min(R, n / r.nThreads);
    }
    r.threadMatrices = !r.sharedMatrix;
  }
  // The one-pass float kernels sum the matrix of many variables in double
  // into the low parts of its entries.
  r.matrixLows = sizeof(T) == 4 && method == kOnePass && r.wantMatrix && p > kMatrixVars;
  // The power-sum methods add their products a chunk at a time; data stored
  // by observation, and weighted data, go through rows in a scratch buffer
  // of the chunk (one or two copies) per thread.
  int64_t chunk = (int64_t)(kChunkBytes / ((uint64_t)p * sizeof(T) * (r.weights ? 2 : 1)));
  if (chunk < kMinChunk + 1) chunk = kMinChunk;
  r.chunk = chunk;
  const int64_t scratchCopies = r.weights ? 2 : r.byVariable && method != kGivenMean ? 0 : 1;
  r.productScratch = r.wantMatrix && method != kOnePass && scratchCopies && !r.sharedMatrix;
  r.scratchSize = scratchCopies * chunk * p;
  // Workers that fold their block chunk by chunk (power-sum methods with a
  // matrix of their own) keep its accumulators, in float its products too.
  r.chunked = r.wantMatrix && method != kOnePass && !r.sharedMatrix;
  r.productSums = r.chunked && sizeof(T) == 4;
  // Given mean with a matrix: the sums of the deviations from it, and in
  // shared-matrix mode a chunk of the deviations.
  r.centredProducts = method == kGivenMean && r.wantMatrix;
  r.sharedCentred = r.sharedMatrix && method == kGivenMean;

  // Home arrays: the caller's sum or moment array when no mask is set, else
  // a buffer.  A home is marked when its content is not what the slot
  // accumulates (a sum where a mean is kept, a moment where a central sum is).
  for_each_slot(r.usedSlots, [&](int k) {
    T *sum = rq.sumFlags[k] ? static_cast<T *>(sum_field(task, k)) : nullptr;
    T *moment = rq.momentFlags[k] ? static_cast<T *>(moment_field(task, k)) : nullptr;
    const bool lowSlot = k < 4;
    if (k == 0 && method == kGivenMean) {
      r.home[k] = static_cast<T *>(task->mean);
    } else if (!r.mask && (sum || moment)) {
      r.home[k] = sum ? sum : moment;
      r.marked[k] = (sum != nullptr) == lowSlot;
    } else {
      r.isBuffer[k] = true;
      r.bufferSlots |= 1u << k;
      r.fillFrom[k] = sum ? sum : moment;
      r.marked[k] = r.fillFrom[k] && (sum != nullptr) == lowSlot;
    }
  });
}

template <class T>
int32_t take_buffers(Road<T> &r) {
  const int64_t p = r.p, n = r.n, nThreads = r.nThreads;
  auto &at = r.offsets;
  Plan plan;
  at.cells = nThreads > 1 ? plan.take<double>(4 * nThreads) : 0;
  at.matrix = r.matrixCopy ? plan.take<T>(p * p) : 0;
  for (int k = 0; nThreads > 1 && k < 7; ++k)
    if (r.perThreadSlot(k)) at.threadSlots[k] = plan.take<T>((nThreads - 1) * p);
  at.threadMatrices = r.threadMatrices ? plan.take<T>((nThreads - 1) * p * p) : 0;
  for_each_slot(r.bufferSlots, [&](int k) { at.home[k] = plan.take<T>(p); });
  at.scratch = r.productScratch ? plan.take<double>(nThreads * r.scratchSize) : 0;
  at.chunkState = r.chunked ? plan.take<double>(15 * nThreads * p) : 0;
  at.chunkSlots = r.chunked ? plan.take<T>(7 * nThreads * p) : 0;
  at.productSums = r.productSums ? plan.take<double>(nThreads * p * p) : 0;
  at.corr = r.rq->wantCorrelation ? plan.take<T>(p) : 0;
  at.scaledWeights = r.weightExp ? plan.take<T>(n) : 0;  // the weights times 2^weightExp
  // Given mean with a matrix: the sums of the deviations from the centre of
  // the accumulation and that centre, resumed from the kept state the
  // accumulation before the call set aside (see merge_portion), and in
  // shared-matrix mode a chunk of the deviations and, in float, the matrix
  // summed in double.
  if (r.centredProducts) {
    at.centredSums = plan.take<double>(p);
    at.centre = plan.take<T>(p);
    at.recentre = r.keepMatrix ? plan.take<double>(p) : 0;
    at.before = r.matrixDelta ? plan.take<double>(10 * p) : 0;
  }
  at.matrixLow = r.matrixLowKept() ? plan.take<double>(p * p) : 0;
  if (r.sharedCentred) {
    at.sharedScratch = plan.take<double>(r.chunk * p);
    at.sharedSums = sizeof(T) == 4 ? plan.take<double>(p * p) : 0;
  }
  at.exponents = r.scaled ? plan.take<int32_t>(p) : 0;
  at.scaledData = r.scaled ? plan.take<T>(n * p) : 0;
  at.rms = plan.take<double>(2 * p);
  at.lows = plan.take<double>(nThreads * r.lowSlots() * p);
  at.lowRecords = nThreads > 1 ? plan.take<SlotLows>(nThreads) : 0;
  at.matrixLows = r.matrixLows ? plan.take<double>(nThreads * p * p) : 0;
  at.spreadBefore = r.method == kDirect && r.wantMatrix ? plan.take<double>(p) : 0;
  // What the call carries from earlier ones, for the scale of the next
  // attempt.
  at.carried = r.mayRedo && r.resume ? plan.take<double>(2 * p) : 0;
  // The caller's arrays as they were, for an attempt taken again.
  for_each_slot(r.inPlaceSlots(), [&](int k) {
    if (r.home[k]) at.saved[k] = plan.take<T>(p);
  });
  at.savedMatrix = r.matrixInPlace() ? plan.take<T>(p * p) : 0;
  if (plan.bytes <= sizeof(r.localBlock)) r.block = r.localBlock;
  else if (!(r.block = cvn_serv_allocate(plan.bytes, 128))) return QST_SS_ERR_NO_MEMORY;
  // The kept state, taken now so that no allocation can fail once results
  // are being written.
  if (r.keep && (!r.kept || r.task->basicWorkSize < (int64_t)r.keptBytes)) {
    r.newKept = cvn_serv_allocate(r.keptBytes, 128);
    if (!r.newKept) {
      r.release_block();
      return QST_SS_ERR_NO_MEMORY;
    }
  }
  return 0;
}

#define INSTANTIATE(T)                                   \
  template void plan_slots_and_threads<T>(Road<T> &); \
  template int32_t take_buffers<T>(Road<T> &);
INSTANTIATE(double)
INSTANTIATE(float)
#undef INSTANTIATE

}  // namespace cvn::stats
