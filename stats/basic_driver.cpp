// The basic-estimate driver and its worker.
//
// Observation road (one-pass, direct and given-mean methods): the
// observations are cut into one block per thread; each thread folds its block
// into its own weight cell, slot arrays and matrix with a kernel from the
// table; the driver merges the threads into thread 0 with the pairwise
// update rules, writes the matrix outputs and finishes.  From-sums road:
// moments, covariance and correlation from sums the caller supplies.
//
// A call continues the previous ones: the two reals at sumOfWeights and the
// result arrays carry the accumulation from call to call.  Every buffer of a
// call is taken before any caller array is touched, so a failing call
// (QST_SS_ERR_NO_MEMORY) leaves the task, the caller's arrays and the totals
// as they were; after that point nothing can fail.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

#include "stats/basic.h"
#include "stats/blas.h"

extern "C" double __qstdSqrt(double x);

namespace cvn::stats {
namespace {

constexpr int kWorkShift = 13;              // one thread per 2^13 units of work
constexpr int kObservationShift = 4;        // and per 2^4 observations at most
constexpr uint64_t kChunkBytes = 262144;    // data per BLAS call of a worker
constexpr int64_t kMinChunk = 64;

enum Method { kOnePass = 0, kDirect = 1, kGivenMean = 2 };

// (nLow, nCentral) by method and kernel level: the call uses slots
// 0 .. nLow - 1 and 4 .. 3 + nCentral.
constexpr int kLevelSlots[3][4][2] = {{{1, 0}, {1, 1}, {2, 1}, {4, 3}},
                                      {{1, 0}, {2, 0}, {3, 0}, {4, 0}},
                                      {{1, 1}, {1, 2}, {1, 3}, {4, 3}}};

template <class T>
struct Context {
  int64_t p, n, nThreads;
  const T *data, *weights;
  double *cells;        // four per thread: W, W2, two reserved
  T *slots[7];          // thread 0: the home arrays (null: slot unused)
  T *threadSlots[7];    // threads 1..: (nThreads - 1) * p reals per used slot
  T *matrix;            // thread 0: the work matrix, or null
  T *threadMatrices;    // threads 1..: (nThreads - 1) p x p, or null
  T *scratch;           // per thread chunk * p reals for weighted products, or null
  double *blockSums;    // per thread p: weighted sums of the block (given mean), or null
  T *centring;          // per thread 2 p: vectors of the centring on the given mean
  int64_t chunk;        // observations per BLAS call
  int32_t level, byVariable, wantMatrix;
  Method method;
  const QstSSBasicKernel<T> *table;
  std::atomic<int32_t> status;
};

// Rank-len update of a p x p matrix with observations a .. a + len - 1:
// plain products, or with a weighted copy of the observations in scratch.
template <class T>
void add_products(const Context<T> &c, int64_t a, int64_t len, T *scratch, T *matrix) {
  const int p = (int)c.p, k = (int)len;
  if (c.byVariable) {
    const T *x = c.data + a;
    const int ld = (int)c.n;
    if (!c.weights) {
      Blas<T>::xsyrk('U', 'T', p, k, 1, x, ld, 1, matrix, p);
      return;
    }
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j < len; ++j) scratch[i * len + j] = x[i * c.n + j] * c.weights[a + j];
    Blas<T>::xgemm('T', 'N', p, p, k, 1, scratch, k, x, ld, 1, matrix, p);
  } else {
    const T *x = c.data + a * c.p;
    if (!c.weights) {
      Blas<T>::xsyrk('U', 'N', p, k, 1, x, p, 1, matrix, p);
      return;
    }
    for (int64_t j = 0; j < len; ++j)
      for (int64_t i = 0; i < p; ++i) scratch[j * p + i] = x[j * p + i] * c.weights[a + j];
    Blas<T>::xgemm('N', 'T', p, p, k, 1, scratch, p, x, p, 1, matrix, p);
  }
}

// Adds the weighted column sums of observations a .. a + len - 1 to sums.
template <class T>
void add_sums(const Context<T> &c, int64_t a, int64_t len, double *sums) {
  for (int64_t i = 0; i < c.p; ++i) {
    double s = 0;
    for (int64_t j = a; j < a + len; ++j) {
      const double x = c.byVariable ? c.data[i * c.n + j] : c.data[j * c.p + i];
      s += c.weights ? x * (double)c.weights[j] : x;
    }
    sums[i] += s;
  }
}

// Turns raw products of a block (weight Wb, weighted sums `sums`) into
// products of deviations from the given mean g: subtract Wb m m^T, m the
// block's mean, then add Wb (g - m)(g - m)^T.  Worker form (x BLAS) or
// caller-thread form.
template <class T>
void centre_on_given_mean(int64_t p, const T *g, double Wb, const double *sums, T *m, T *gm,
                          T *matrix, bool inWorker) {
  if (Wb == 0) return;
  for (int64_t i = 0; i < p; ++i) {
    const double mean = sums[i] / Wb;
    m[i] = (T)mean;
    gm[i] = (T)((double)g[i] - mean);
  }
  auto syr = inWorker ? Blas<T>::xsyr : Blas<T>::syr;
  syr('U', (int)p, (T)-Wb, m, matrix, (int)p);
  syr('U', (int)p, (T)Wb, gm, matrix, (int)p);
}

// Thread t folds its block: observations t * (n / T) up to (t + 1) * (n / T),
// the last thread up to n.
template <class T>
int64_t worker(int64_t t, int64_t, int64_t, void *context) {
  Context<T> &c = *static_cast<Context<T> *>(context);
  const int64_t p = c.p, block = c.n / c.nThreads;
  const int64_t first = t * block, end = t >= c.nThreads - 1 ? c.n : (t + 1) * block;
  double *cell = c.cells + 4 * t;
  T *s[7];
  for (int k = 0; k < 7; ++k) {
    if (t == 0 || (k == 0 && c.method == kGivenMean))
      s[k] = c.slots[k];
    else
      s[k] = c.threadSlots[k] ? c.threadSlots[k] + (t - 1) * p : nullptr;
  }
  T *matrix = t == 0 ? c.matrix : c.threadMatrices ? c.threadMatrices + (t - 1) * p * p : nullptr;
  const bool byObs = !c.byVariable, weighted = c.weights != nullptr;
  int entry;
  switch (c.method) {
    case kOnePass: entry = onepass_entry(byObs, weighted, c.level, c.wantMatrix); break;
    case kDirect: entry = direct_entry(byObs, weighted, c.level); break;
    default: entry = given_mean_entry(byObs, weighted, c.level); break;
  }
  const QstSSBasicKernel<T> kernel = c.table[entry];
  auto fold = [&](int64_t a, int64_t e) {
    const int32_t r = kernel(a, e, c.n, 0, p, p, c.data, c.weights, 0, cell, s[0], s[1], s[2],
                             s[3], s[4], s[5], s[6], matrix);
    if (r < 0) c.status.store(r, std::memory_order_relaxed);
  };
  // One-pass kernels keep their own matrix.  The power-sum methods add raw
  // products chunk by chunk, unless the driver makes them for all threads at
  // once; the given-mean method also sums its block to centre them.
  const bool products = c.method != kOnePass && c.wantMatrix && matrix &&
                        (c.nThreads == 1 || c.threadMatrices);
  double *sums = c.blockSums ? c.blockSums + t * p : nullptr;
  if (!products && !sums) {
    fold(first, end);
    return 0;
  }
  const double W0 = cell[0];
  // Direct method: the stored co-deviation sums, centred on the stored mean,
  // become raw products again.
  if (products && c.method == kDirect) Blas<T>::xsyr('U', (int)p, (T)W0, s[0], matrix, (int)p);
  if (sums) std::fill(sums, sums + p, 0.0);
  T *scratch = c.scratch ? c.scratch + t * c.chunk * p : nullptr;
  for (int64_t a = first; a < end; a += c.chunk) {
    const int64_t len = std::min(c.chunk, end - a);
    fold(a, a + len);
    if (products) add_products(c, a, len, scratch, matrix);
    if (sums) add_sums(c, a, len, sums);
  }
  if (!products) return 0;
  if (c.method == kDirect)
    Blas<T>::xsyr('U', (int)p, (T)-cell[0], s[0], matrix, (int)p);
  else
    centre_on_given_mean(p, s[0], cell[0] - W0, sums, c.centring + 2 * t * p,
                         c.centring + (2 * t + 1) * p, matrix, true);
  return 0;
}

// Sub-buffers of the one block a call allocates, each 128-byte aligned.
struct Plan {
  size_t bytes = 0;
  template <class T>
  size_t take(int64_t count) {
    const size_t at = bytes;
    bytes += ((size_t)count * sizeof(T) + 127) & ~(size_t)127;
    return at;
  }
};

template <class T>
T *at(void *block, size_t offset) {
  return reinterpret_cast<T *>(static_cast<char *>(block) + offset);
}

// What a task keeps between observation-road calls (QstSSTask.basicWork):
// the slot arrays of the last call that continued an accumulation, so that
// the next call can resume slots that have no caller array to carry them
// (the third central sum behind a kurtosis, for instance), and with them the
// given mean.  Valid for the next call only when its weight totals, p and
// element type are those recorded.
struct alignas(64) KeptHeader {
  int64_t p;
  int64_t elementSize;
  uint32_t slots;             // bit k: slot k is stored
  unsigned char totals[16];   // the two totals the caller was given back, as stored
};
static_assert(sizeof(KeptHeader) == 64);

template <class T>
T *kept_slot(void *kept, int64_t p, int k) {
  return reinterpret_cast<T *>(static_cast<char *>(kept) + sizeof(KeptHeader)) + k * p;
}

// Folds the partial results of thread t (cell ct, slots st, matrix mt) into
// thread 0 (cell c0, home arrays s0, work matrix m0): the pairwise update of
// weighted means, central sums and co-deviation sums.
template <class T>
void merge_thread(int64_t p, Method method, int nLow, int nCentral, double *c0, const double *ct,
                  T *const *s0, T *const *st, T *m0, const T *mt) {
  const double W0 = c0[0], Wt = ct[0];
  if (Wt == 0) return;
  const double n = W0 + Wt, r = 1 / n;
  // Share of thread t in the merged weight; Wt / n is exactly 1 when W0 = 0.
  const double lambda = Wt / n;
  const T *mean0 = s0[0], *meant = st[0];
  auto d = [&](int64_t i) { return (double)meant[i] - (double)mean0[i]; };
  if (m0 && mt) {
    const double g = W0 == 0 ? 0 : W0 * Wt * r;
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b <= a; ++b)
        m0[a * p + b] = (T)(((double)m0[a * p + b] + (double)mt[a * p + b]) + d(b) * d(a) * g);
  }
  if (nCentral > 0) {
    for (int64_t i = 0; i < p; ++i) {
      const double di = d(i), S20 = s0[4][i], S2t = st[4][i];
      if (nCentral == 3) {
        const double S30 = s0[5][i], S3t = st[5][i];
        s0[6][i] = (T)((double)s0[6][i] + (double)st[6][i] +
                       di * di * di * di * W0 * Wt * (W0 * W0 - W0 * Wt + Wt * Wt) * r * r * r +
                       6 * di * di * (W0 * W0 * S2t + Wt * Wt * S20) * r * r +
                       4 * di * (W0 * S3t - Wt * S30) * r);
      }
      if (nCentral >= 2)
        s0[5][i] = (T)((double)s0[5][i] + (double)st[5][i] +
                       di * di * di * W0 * Wt * (W0 - Wt) * r * r + 3 * di * (W0 * S2t - Wt * S20) * r);
      s0[4][i] = (T)((S20 + S2t) + di * di * W0 * Wt * r);
    }
  }
  // The means move last: the central sums above use the old ones.
  for (int k = method == kGivenMean ? 1 : 0; k < nLow; ++k)
    for (int64_t i = 0; i < p; ++i)
      s0[k][i] = (T)((double)s0[k][i] + lambda * ((double)st[k][i] - (double)s0[k][i]));
  for (int q = 0; q < 4; ++q) c0[q] += ct[q];
}

// Turns the stored covariance or correlation (the work matrix) back into
// co-deviation sums: times W - W2/W, the correlation first times the square
// roots of the variances on its diagonal.
template <class T>
void restore_matrix(T *work, int64_t p, bool correlation, double W, double W2) {
  const double f = W - W2 / W;
  if (correlation)
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b < a; ++b) {
        const T v = work[a * (p + 1)] * work[b * (p + 1)];
        work[a * p + b] = (T)((double)work[a * p + b] * (__qstdSqrt((double)v) * f));
      }
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b)
      if (!correlation || a == b) work[a * p + b] = (T)((double)work[a * p + b] * f);
}

template <class T>
void write_matrices(QstSSTask *task, const BasicRequest &rq, int64_t p, T *work, double W,
                    double W2, T *corrWork) {
  const void *mask = task->variableMask;
  const int32_t iw = task->intWidth;
  if (rq.wantCorrelation)
    store_correlation(p, mask, iw, static_cast<T *>(task->correlation), work, W, W2,
                      matrix_layout(iw, task->correlationLayout), corrWork);
  if (rq.wantCovariance)
    store_covariance(p, mask, iw, static_cast<T *>(task->covariance), work, W, W2,
                     matrix_layout(iw, task->covarianceLayout));
  if (rq.wantCrossProduct)
    store_cross_product(p, mask, iw, static_cast<T *>(task->crossProduct), work,
                        matrix_layout(iw, task->crossProductLayout));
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

template <class T>
int32_t observation_road(QstSSTask *task, const BasicRequest &rq, const CvnThreadServices *threads,
                         const QstSSBasicKernel<T> *table) {
  const int32_t iw = task->intWidth;
  const int64_t p = read_int(iw, task->dimension), n = read_int(iw, task->nObservations);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  const T *data = static_cast<const T *>(task->data);
  const T *weights = static_cast<const T *>(task->weights);
  const void *mask = task->variableMask;
  T *totals = static_cast<T *>(task->sumOfWeights);
  const bool byVariable = rq.byVariable || p == 1;
  const Method method = rq.methodDirect ? kDirect : rq.methodGivenMean ? kGivenMean : kOnePass;
  const bool wantMatrix = rq.wantCovariance || rq.wantCorrelation || rq.wantCrossProduct;

  // Threads: one per 2^13 units of work (n p, or n p^2 with a matrix) and per
  // 16 observations at most.
  int64_t nThreads = 1;
  {
    const int64_t M = threads ? threads->maxThreads() : 1;
    const unsigned __int128 work =
        (unsigned __int128)n * (unsigned __int128)p * (unsigned __int128)(wantMatrix ? p : 1);
    const int64_t byWork = (int64_t)std::min<unsigned __int128>(work >> kWorkShift, INT64_MAX);
    const int64_t t = std::min({M, byWork, n >> kObservationShift});
    nThreads = t >= 1 ? t : 1;
  }

  // Kernel level and the slots it uses.
  auto flagged = [&](int k) { return rq.sumFlags[k] || rq.momentFlags[k]; };
  int level = 0;
  if (method == kOnePass)
    level = (flagged(2) || flagged(3) || flagged(5) || flagged(6)) ? 3 : flagged(1) ? 2 : flagged(4) ? 1 : 0;
  else if (method == kDirect)
    level = flagged(3) ? 3 : flagged(2) ? 2 : flagged(1) ? 1 : 0;
  else
    level = (flagged(1) || flagged(2) || flagged(3)) ? 3 : flagged(6) ? 2 : flagged(5) ? 1 : 0;
  const int nLow = kLevelSlots[method][level][0], nCentral = kLevelSlots[method][level][1];
  auto used = [&](int k) { return k < nLow || (k >= 4 && k < 4 + nCentral); };

  // The work matrix: the caller's cross-product, covariance or correlation
  // array, or a copy when a mask is set or the layout is packed.
  T *source = nullptr;
  MatrixLayout sourceLayout{true, false};
  bool sourceIsCorrelation = false, sourceIsCrossProduct = false;
  if (rq.wantCrossProduct) {
    source = static_cast<T *>(task->crossProduct);
    sourceLayout = matrix_layout(iw, task->crossProductLayout);
    sourceIsCrossProduct = true;
  } else if (rq.wantCovariance) {
    source = static_cast<T *>(task->covariance);
    sourceLayout = matrix_layout(iw, task->covarianceLayout);
  } else if (rq.wantCorrelation) {
    source = static_cast<T *>(task->correlation);
    sourceLayout = matrix_layout(iw, task->correlationLayout);
    sourceIsCorrelation = true;
  }
  const bool matrixCopy = wantMatrix && (mask || !sourceLayout.full);

  // Shared-matrix mode: unweighted power sums over many variables make their
  // products in one rank-n update after the parallel part.
  bool sharedMatrix = false, threadMatrices = false;
  if (nThreads > 1 && wantMatrix) {
    if (method != kOnePass && !weights) {
      const int64_t R = std::max<int64_t>(kMinChunk, (int64_t)(kChunkBytes / ((uint64_t)p * sizeof(T))));
      sharedMatrix = p > std::min(R, n / nThreads);
    }
    threadMatrices = !sharedMatrix;
  }
  // Weighted products of the power-sum methods go through a scratch copy of
  // one chunk per thread.
  int64_t chunk = (int64_t)(kChunkBytes / ((uint64_t)p * sizeof(T) * (weights ? 2 : 1)));
  if (chunk < kMinChunk + 1) chunk = kMinChunk;
  const bool productScratch = wantMatrix && method != kOnePass && weights && !sharedMatrix;

  // Home arrays: the caller's sum or moment array when no mask is set, else
  // a buffer.  A home is marked when its content is not what the slot
  // accumulates (a sum where a mean is kept, a moment where a central sum is).
  T *home[7] = {};
  T *fillFrom[7] = {};
  bool marked[7] = {}, isBuffer[7] = {};
  for (int k = 0; k < 7; ++k) {
    if (!used(k)) continue;
    T *sum = rq.sumFlags[k] ? static_cast<T *>(sum_field(task, k)) : nullptr;
    T *moment = rq.momentFlags[k] ? static_cast<T *>(moment_field(task, k)) : nullptr;
    const bool lowSlot = k < 4;
    if (k == 0 && method == kGivenMean) {
      home[k] = static_cast<T *>(task->mean);
    } else if (!mask && (sum || moment)) {
      home[k] = sum ? sum : moment;
      marked[k] = (sum != nullptr) == lowSlot;
    } else {
      isBuffer[k] = true;
      fillFrom[k] = sum ? sum : moment;
      marked[k] = fillFrom[k] && (sum != nullptr) == lowSlot;
    }
  }

  // Every buffer of the call, in one block.
  Plan plan;
  const size_t cellsAt = nThreads > 1 ? plan.take<double>(4 * nThreads) : 0;
  const size_t matrixAt = matrixCopy ? plan.take<T>(p * p) : 0;
  // Slot arrays of threads 1..; under the given-mean method every thread
  // reads the given mean itself.
  auto perThreadSlot = [&](int k) {
    return nThreads > 1 && used(k) && !(k == 0 && method == kGivenMean);
  };
  size_t threadSlotsAt[7] = {};
  for (int k = 0; k < 7; ++k)
    if (perThreadSlot(k)) threadSlotsAt[k] = plan.take<T>((nThreads - 1) * p);
  const size_t threadMatricesAt = threadMatrices ? plan.take<T>((nThreads - 1) * p * p) : 0;
  size_t homeAt[7] = {};
  for (int k = 0; k < 7; ++k)
    if (isBuffer[k]) homeAt[k] = plan.take<T>(p);
  const size_t scratchAt = productScratch ? plan.take<T>(nThreads * chunk * p) : 0;
  const bool givenMeanMatrix = wantMatrix && method == kGivenMean;
  const size_t sumsAt = givenMeanMatrix ? plan.take<double>(nThreads * p) : 0;
  const size_t centringAt = givenMeanMatrix ? plan.take<T>(2 * nThreads * p) : 0;
  const size_t corrAt = rq.wantCorrelation ? plan.take<T>(p) : 0;
  void *block = nullptr;
  if (plan.bytes && !(block = cvn_serv_allocate(plan.bytes, 128))) return QST_SS_ERR_NO_MEMORY;
  // The kept state, taken now so that no allocation can fail once results
  // are being written: needed when the call continues an accumulation and
  // some used slot has no caller array, and for the given mean.
  bool keep = method == kGivenMean;
  for (int k = 0; k < 7; ++k) keep |= totals && isBuffer[k] && !fillFrom[k];
  void *kept = task->basicWork;
  const KeptHeader *before = static_cast<const KeptHeader *>(kept);
  const bool keptValid = kept && totals && before->p == p &&
                         before->elementSize == (int64_t)sizeof(T) &&
                         std::memcmp(before->totals, totals, 2 * sizeof(T)) == 0;
  void *newKept = nullptr;
  if (keep && (!kept || task->basicWorkSize < p)) {
    newKept = cvn_serv_allocate(sizeof(KeptHeader) + 7 * (size_t)p * sizeof(T), 128);
    if (!newKept) {
      cvn_serv_deallocate(block);
      return QST_SS_ERR_NO_MEMORY;
    }
  }

  // From here on nothing fails.
  double localCell[4] = {};
  double *cells = nThreads > 1 ? at<double>(block, cellsAt) : localCell;
  std::fill(cells, cells + 4 * nThreads, 0.0);
  if (totals) {
    cells[0] = totals[0];
    cells[1] = totals[1];
  }
  const double W = cells[0], W2 = cells[1];

  T *work = nullptr;
  if (wantMatrix) {
    work = source;
    if (matrixCopy) {
      work = at<T>(block, matrixAt);
      unpack_matrix(source, sourceLayout, p, work);
    }
    if (!sourceIsCrossProduct) {
      if (W > 0)
        restore_matrix(work, p, sourceIsCorrelation, W, W2);
      else
        std::fill(work, work + p * p, T(0));
    }
  }

  for (int k = 0; k < 7; ++k) {
    if (!isBuffer[k]) continue;
    home[k] = at<T>(block, homeAt[k]);
    if (W > 0 && fillFrom[k]) {
      std::copy(fillFrom[k], fillFrom[k] + p, home[k]);
    } else if (W > 0 && keptValid && (before->slots >> k & 1)) {
      const T *from = kept_slot<T>(kept, p, k);
      std::copy(from, from + p, home[k]);
    } else {
      std::fill(home[k], home[k] + p, T(0));
    }
  }
  // Continue (turn stored sums into means and stored moments into central
  // sums) or start afresh.
  if (W > 0) {
    const double factor[7] = {1 / W, 1 / W, 1 / W, 1 / W, (W * W - W2) * (1 / W), W, W};
    for (int k = 0; k < 7; ++k)
      if (marked[k])
        for (int64_t i = 0; i < p; ++i) home[k][i] = (T)((double)home[k][i] * factor[k]);
  } else if (W == 0) {
    for (int k = 0; k < 7; ++k)
      if (home[k] && !(k == 0 && method == kGivenMean)) std::fill(home[k], home[k] + p, T(0));
    if (work) std::fill(work, work + p * p, T(0));
  }

  T *threadSlots[7] = {};
  for (int k = 0; k < 7; ++k)
    if (perThreadSlot(k)) {
      threadSlots[k] = at<T>(block, threadSlotsAt[k]);
      std::fill(threadSlots[k], threadSlots[k] + (nThreads - 1) * p, T(0));
    }
  T *perThreadMatrices = nullptr;
  if (threadMatrices) {
    perThreadMatrices = at<T>(block, threadMatricesAt);
    std::fill(perThreadMatrices, perThreadMatrices + (nThreads - 1) * p * p, T(0));
  }

  // Shared-matrix mode, direct method: raw products again (the given-mean
  // method keeps its products centred on the given mean throughout).
  if (sharedMatrix && method == kDirect) Blas<T>::syr('U', (int)p, (T)W, home[0], work, (int)p);

  Context<T> context;
  context.p = p;
  context.n = n;
  context.nThreads = nThreads;
  context.data = data;
  context.weights = weights;
  context.cells = cells;
  std::copy(home, home + 7, context.slots);
  std::copy(threadSlots, threadSlots + 7, context.threadSlots);
  context.matrix = work;
  context.threadMatrices = perThreadMatrices;
  context.scratch = productScratch ? at<T>(block, scratchAt) : nullptr;
  context.blockSums = givenMeanMatrix ? at<double>(block, sumsAt) : nullptr;
  context.centring = givenMeanMatrix ? at<T>(block, centringAt) : nullptr;
  context.chunk = chunk;
  context.level = level;
  context.byVariable = byVariable;
  context.wantMatrix = wantMatrix;
  context.method = method;
  context.table = table;
  context.status.store(0);
  if (threads)
    threads->parallelRun(nThreads, &context, worker<T>, 0);
  else
    worker<T>(0, 0, 1, &context);

  for (int64_t t = 1; t < nThreads; ++t) {
    T *st[7];
    for (int k = 0; k < 7; ++k)
      st[k] = k == 0 && method == kGivenMean ? home[0]
              : threadSlots[k]                ? threadSlots[k] + (t - 1) * p
                                              : nullptr;
    merge_thread<T>(p, method, nLow, nCentral, cells, cells + 4 * t, home, st,
                    perThreadMatrices ? work : nullptr,
                    perThreadMatrices ? perThreadMatrices + (t - 1) * p * p : nullptr);
  }
  if (sharedMatrix) {
    const char trans = byVariable ? 'T' : 'N';
    const int ld = (int)(byVariable ? n : p);
    for (int64_t a = 0; a < n; a += INT_MAX / 2) {
      const int64_t len = std::min<int64_t>(INT_MAX / 2, n - a);
      Blas<T>::syrk('U', trans, (int)p, (int)len, 1, byVariable ? data + a : data + a * p, ld, 1,
                    work, (int)p);
    }
    if (method == kDirect) {
      Blas<T>::syr('U', (int)p, (T)-cells[0], home[0], work, (int)p);
    } else {
      double *sums = at<double>(block, sumsAt);
      for (int64_t t = 1; t < nThreads; ++t)
        for (int64_t i = 0; i < p; ++i) sums[i] += sums[t * p + i];
      T *centring = at<T>(block, centringAt);
      centre_on_given_mean(p, home[0], cells[0] - W, sums, centring, centring + p, work, false);
    }
  }
  if (wantMatrix)
    write_matrices(task, rq, p, work, cells[0], cells[1],
                   rq.wantCorrelation ? at<T>(block, corrAt) : nullptr);
  if (newKept) {
    cvn_serv_deallocate(task->basicWork);
    task->basicWork = kept = newKept;
    task->basicWorkSize = p;
  }
  if (keep) {
    KeptHeader header{};
    header.p = p;
    header.elementSize = sizeof(T);
    // The totals exactly as the caller will hold them.  (Kept as bytes: GCC 12
    // at -O2 folds a double -> float -> double round trip stored into a
    // record, which would make the comparison fail.)
    const T stored[2] = {(T)cells[0], (T)cells[1]};
    std::memcpy(header.totals, stored, sizeof stored);
    for (int k = 0; k < 7; ++k)
      if (home[k]) {
        header.slots |= 1u << k;
        std::copy(home[k], home[k] + p, kept_slot<T>(kept, p, k));
      }
    *static_cast<KeptHeader *>(kept) = header;
  }
  basic_finish<T>(task, rq, p, home, cells[0], cells[1]);
  cvn_serv_deallocate(block);
  return context.status.load();
}

}  // namespace

template <class T>
int32_t basic_driver(QstSSTask *task, const BasicRequest &request, const CvnThreadServices *threads,
                     const QstSSBasicKernel<T> *table) {
  if (request.methodFromSums) return from_sums<T>(task, request);
  return observation_road<T>(task, request, threads, table);
}

template int32_t basic_driver<double>(QstSSTask *, const BasicRequest &, const CvnThreadServices *,
                                      const QstSSBasicKernel<double> *);
template int32_t basic_driver<float>(QstSSTask *, const BasicRequest &, const CvnThreadServices *,
                                     const QstSSBasicKernel<float> *);

}  // namespace cvn::stats
