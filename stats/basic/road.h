// The observation road of the basic estimates (one-pass, direct and
// given-mean methods), stage by stage.  One call goes through them in this
// order (driver.cpp):
//   1. the call and its weights (weights.cpp): what the task holds,
//      the scale of the weights and the refusals of totals that cannot hold
//      the divisor;
//   2. the plan of slots and threads (plan.cpp): the thread count, the
//      kernel level, the home arrays of the slots, the work matrix and how
//      the threads make their products, and every buffer of the call in one
//      block;
//   3. the kept state between portions (kept.cpp): what the task kept
//      from the last call, the accumulation resumed from it and from the
//      caller's arrays, and at the end the state kept for the next call;
//   4. the fold (worker.cpp): each thread folds its block with a
//      kernel of the table, and the threads are merged into thread 0;
//   5. the magnitude check and the redo in scale (scale.cpp): where
//      what was accumulated lies too near either end of the range, the call
//      is taken again with the data of the variables concerned scaled by
//      powers of two;
//   6. the finish: the matrix outputs (store.cpp) and the per-variable
//      ones (finish.cpp), scaled back.
// Every buffer of a call is taken before any caller array is touched, so a
// failing call (QST_SS_ERR_NO_MEMORY) leaves the task, the caller's arrays
// and the totals as they were; after that point nothing can fail.
//
// The rest of this folder: the entry and its checks (request.cpp), the
// interfaces between the stages (basic.h), and the kernels the fold calls:
// their one function type and the table rule (kernels.h), the two tables
// (kernel_table.cpp), the per-variable fold of a tile that every kernel
// shares (fold.h), the kernels for data stored by variable
// (byvar_kernels.cpp) and those that go tile by tile across the variables
// (tile_kernels.cpp), and the transposition and sums of products of rows
// that the cross-product kernels and the worker share (products.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "stats/basic/basic.h"

namespace cvn::stats {

constexpr int kObservationShift = 4;      // one thread per 2^4 observations at most
constexpr uint64_t kChunkBytes = 262144;  // data per BLAS call of a worker
constexpr int64_t kMinChunk = 64;
constexpr size_t kLocalBlockBytes = 4096;   // a call's buffers kept on its stack up to this size

enum Method { kOnePass = 0, kDirect = 1, kGivenMean = 2 };

// (nLow, nCentral) by method and kernel level: the call uses slots
// 0 .. nLow - 1 and 4 .. 3 + nCentral.
constexpr int kLevelSlots[3][4][2] = {{{1, 0}, {1, 1}, {2, 1}, {4, 3}},
                                      {{1, 0}, {2, 0}, {3, 0}, {4, 0}},
                                      {{1, 1}, {1, 2}, {1, 3}, {4, 3}}};

// An attempt's status: take the call again, in scale (scale.cpp).
constexpr int32_t kRedoScaled = 1;

// Sub-buffers of the one block a call allocates, each on cache lines of
// its own (64 bytes).  A call of a few variables takes a dozen arrays of a
// few values each: rounded to 128 bytes apiece, their block outgrew what
// the C library serves from its per-thread cache, and the direct
// correlation of 1,000 observations of one variable spent about 320
// instructions a call in malloc and free.
struct Plan {
  size_t bytes = 0;
  template <class T>
  size_t take(int64_t count) {
    const size_t at = bytes;
    bytes += ((size_t)count * sizeof(T) + 63) & ~(size_t)63;
    return at;
  }
};

template <class T>
T *at(void *block, size_t offset) {
  return reinterpret_cast<T *>(static_cast<char *>(block) + offset);
}

// A call's arrays of one value per variable, copied and filled: most
// calls hold a variable or a few, for which a library call costs more than
// the copy, and those go value by value, written out so that no loop is
// turned back into that call.
template <class T>
[[gnu::always_inline]] inline void copy_values(const T *from, int64_t count, T *to) {
  switch (count) {
    case 4: to[3] = from[3]; [[fallthrough]];
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2: to[1] = from[1]; [[fallthrough]];
    case 1: to[0] = from[0]; [[fallthrough]];
    case 0: return;
    default: if (count > 0) std::copy(from, from + count, to);
  }
}
template <class T>
[[gnu::always_inline]] inline void fill_values(T *to, int64_t count, T value) {
  switch (count) {
    case 4: to[3] = value; [[fallthrough]];
    case 3: to[2] = value; [[fallthrough]];
    case 2: to[1] = value; [[fallthrough]];
    case 1: to[0] = value; [[fallthrough]];
    case 0: return;
    default: if (count > 0) std::fill(to, to + count, value);
  }
}

// f(k) for every slot k of `bits` (bit k: slot k), in order.
template <class F>
[[gnu::always_inline]] inline void for_each_slot(uint32_t bits, F &&f) {
  for (; bits; bits &= bits - 1) f(__builtin_ctz(bits));
}

// Whether two arrays of reals hold the same bits: a few values compared in
// place, more by the library.
template <class T>
[[gnu::always_inline]] inline bool same_bits(const T *a, const T *b, int64_t count) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  if (count > 4) return std::memcmp(a, b, (size_t)count * sizeof(T)) == 0;
  bool same = true;
  for (int64_t i = 0; i < count; ++i) same &= std::bit_cast<Bits>(a[i]) == std::bit_cast<Bits>(b[i]);
  return same;
}

// v (of the given degree in the data) from scale exponent `from` to `to`.
template <class T>
T rescaled(T v, int degree, int32_t from, int32_t to) {
  return from == to ? v : std::ldexp(v, degree * (from - to));
}

// How far totals carried in a type U, W0 and W20 (each to half a unit in
// its last place), can move the divisor W - W2/W of the totals W, W2 they
// are part of: h(W0) (1 + W2/W^2) + h(W20) / |W| for those halves h.
template <class U>
double carried_rounding(U W0, U W20, double W, double W2) {
  // (The next number up from a finite |v| is the one of the next bit
  // pattern, up to the infinity beyond the largest: nextafter's, without
  // the call.)
  auto half_unit = [](U v) {
    using Bits = std::conditional_t<sizeof(U) == 8, uint64_t, uint32_t>;
    const U a = std::fabs(v);
    const U next = a < std::numeric_limits<U>::infinity() ? std::bit_cast<U>(std::bit_cast<Bits>(a) + 1) : a;
    return ((double)next - (double)a) / 2;
  };
  return half_unit(W0) * (1 + std::fabs(W2 / W / W)) + half_unit(W20) / std::fabs(W);
}

// The scale of the weights and what the scan of them found.
struct WeightScale {
  int e = 0;             // weights times 2^e; kRefuseScale: the call is refused
  double largest = 0;    // the largest magnitude (at scale 1)
  double W = 0, W2 = 0;  // the call's totals (at scale 1)
};

// What the workers share (worker.cpp).
template <class T>
struct Context {
  int64_t p, n, nThreads;
  const T *data, *weights;
  const T *givenWeights;  // the caller's weights; `weights` are they times 2^weightScale
  T *scaledWeights;       // where the threads scale them (`weights`), or null
  int32_t weightScale;
  double *cells;        // four per thread: W, W2, two reserved
  T *slots[7];          // thread 0: the home arrays (null: slot unused)
  T *threadSlots[7];    // threads 1..: (nThreads - 1) * p reals per used slot
  T *matrix;            // thread 0: the work matrix, or null
  T *threadMatrices;    // threads 1..: (nThreads - 1) p x p, or null
  double *scratch;      // per thread the rows of a chunk's products, or null
  double *chunkState;   // per thread 15 p: the accumulators of a chunked block, their low parts and the
                        // sums of w x (direct method), or null
  T *chunkSlots;        // per thread 7 p: the slots of one chunk
  double *productSums;  // float: per thread p x p, the products of a chunked block
  int64_t chunk;        // observations per chunk of products
  int64_t scratchSize;  // doubles of scratch per thread
  int32_t level, byVariable, wantMatrix, nLow, nCentral;
  Method method;
  const SlotLows *lows;  // per thread what its slots leave of its accumulators
  const QstSSBasicKernel<T> *table;
  std::atomic<int32_t> status;
};

// Byte offsets of the parts of the block the task keeps between calls
// (kept_layout).
struct KeptLayout {
  size_t lows = 0, exponents = 0, matrix = 0, sums = 0, centre = 0, matrixLow = 0, written = 0, bytes = 0;
};

// One attempt at a call on the observation road: what each stage decides
// and what the next ones read.
template <class T>
struct Road {
  // The call (read_call).
  QstSSTask *task = nullptr;
  const BasicRequest *rq = nullptr;
  const CvnThreadServices *threads = nullptr;
  int32_t iw = 0;
  int64_t p = 0, n = 0;
  const T *data = nullptr;        // as the kernels read them: the caller's, or a copy in scale
  const T *callerData = nullptr;  // the caller's
  const T *weights = nullptr;     // the caller's
  const void *mask = nullptr;
  T *totals = nullptr;  // QstSSTask.sumOfWeights
  bool divisorWanted = false, byVariable = false, wantMatrix = false;
  Method method = kOnePass;
  WeightScale weighing;
  int weightExp = 0;        // the kernels take the weights times 2^weightExp
  double weightSize = 0;    // log2 of the largest weight as the kernels take it, in double where below 2 (else 0)

  // The plan of slots and threads (plan_slots_and_threads).
  int64_t nThreads = 1;
  int level = 0, nLow = 1, nCentral = 0;
  T *source = nullptr;  // the caller's matrix the work matrix comes from
  MatrixLayout sourceLayout{true, false};
  bool sourceIsCorrelation = false, sourceIsCrossProduct = false, matrixCopy = false;
  bool sharedMatrix = false, threadMatrices = false;
  bool matrixLows = false;  // each thread's matrix with its entries' parts below their rounding (SlotLows::matrix)
  int64_t chunk = 0, scratchSize = 0;
  bool productScratch = false, chunked = false, productSums = false;
  bool centredProducts = false, sharedCentred = false;
  T *home[7] = {};      // the slots' home arrays (caller's arrays; buffers once taken)
  T *fillFrom[7] = {};  // a buffer's caller array
  bool marked[7] = {}, isBuffer[7] = {};
  // The same as bits (bit k: slot k), set with the plan, so that a call's
  // loops over the slots visit the few it uses and nothing else: the used
  // slots, those carried with a part below their last place (lowSlot), and
  // those homed in a buffer.
  uint32_t usedSlots = 0, lowSlotBits = 0, bufferSlots = 0;
  bool used(int k) const { return usedSlots >> k & 1; }
  // Slot arrays of threads 1..; under the given-mean method every thread
  // reads the given mean itself.
  bool perThreadSlot(int k) const { return nThreads > 1 && used(k) && !(k == 0 && method == kGivenMean); }
  // Slots whose accumulators carry more than the slot holds: the running
  // means and the central sums (a value and its part below the last place)
  // and, in float, every sum (what the rounding to float left).
  bool lowSlot(int k) const { return lowSlotBits >> k & 1; }
  // (Slots 0 .. nLow - 1 and 4 .. 3 + nCentral do not overlap: their count
  // without a bit count, which the compatible build makes a library call.)
  int lowSlots() const { return nLow + nCentral - (method == kGivenMean && nLow > 0); }
  // The caller's arrays that an attempt which may be taken again changes
  // before its results are known to fit: the homes and the matrix that are
  // the caller's own.
  bool homeInPlace(int k) const { return mayRedo && home[k] && !isBuffer[k]; }
  // The slots whose home may be in place (homeInPlace where home[k] is set).
  uint32_t inPlaceSlots() const { return mayRedo ? usedSlots & ~bufferSlots : 0; }
  bool matrixInPlace() const { return mayRedo && wantMatrix && !matrixCopy; }

  // What the task kept from the last call (carried_totals,
  // look_at_kept_state).
  void *kept = nullptr;
  KeptLayout keptAt;        // where its parts lie for p and T (look_at_kept_state)
  bool keptValid = false;   // for this call: same totals, p and element type
  bool totalsInDouble = false;  // the totals carried in are the kept ones
  double W = 0, W2 = 0;     // the totals carried into the call
  bool resume = false;      // an accumulation to continue
  bool keptSlots = false;   // from what the task kept
  bool fromArray[7] = {};   // but slot k from the estimate the last call wrote
  uint32_t freshSlots = 0;  // bit k: slot k, neither asked nor kept, folded from nothing
  bool keptMatrix = false;  // the work matrix too
  bool matrixDelta = false; // the fold adds to a zero work matrix, the kept one added after
  // What the work matrix leaves below its rounding is kept: where the kept
  // one is added to the fold's, and under the given mean in portions.
  bool matrixLowKept() const { return matrixDelta || (centredProducts && keepMatrix); }
  bool keptScaled = false;  // kept in the scale of its exponents
  bool scaled = false;      // this attempt takes the data in scale
  bool mayRedo = false;     // this attempt may be taken again in scale
  bool keep = false, keepMatrix = false;  // this call keeps state (and its matrix)
  size_t keptBytes = 0;
  void *newKept = nullptr;  // a larger kept block, taken with the buffers

  // Every buffer of the call, in one block (take_buffers).
  struct Offsets {
    size_t cells = 0, matrix = 0, threadSlots[7] = {}, threadMatrices = 0, home[7] = {}, scratch = 0;
    size_t chunkState = 0, chunkSlots = 0, productSums = 0, corr = 0, scaledWeights = 0;
    size_t centredSums = 0, centre = 0, recentre = 0, before = 0, matrixLow = 0, sharedScratch = 0, sharedSums = 0, exponents = 0, scaledData = 0;
    size_t rms = 0, carried = 0, saved[7] = {}, savedMatrix = 0, lows = 0, lowRecords = 0, spreadBefore = 0;
    size_t matrixLows = 0;
  } offsets;
  void *block = nullptr;
  // A small block lives here, not on the heap: a call of one observation of
  // ten variables ran 470 lines of code, more than the 32 KB instruction
  // cache holds, 45 of them the allocator's.
  alignas(128) unsigned char localBlock[kLocalBlockBytes];
  void release_block() {
    if (block != localBlock) cvn_serv_deallocate(block);
    block = nullptr;
  }

  // The accumulation as the attempt resumes and folds it.
  T *saved[7] = {};          // the caller's arrays as they were, for a redo
  T *savedMatrix = nullptr;
  int32_t *e = nullptr;              // this attempt's scale exponents (null: none)
  const int32_t *keptE = nullptr;    // those of the kept state
  double localCell[4] = {};
  double *cells = nullptr;
  T *work = nullptr;     // the work matrix
  double *centredSums = nullptr;
  T *centre = nullptr;  // given mean with a matrix: the centre of the accumulation
  // Given mean resuming the kept matrix: the accumulation before the call,
  // set aside while the call's observations are folded from nothing (its
  // sums of deviations and centre, its central sums and their low parts;
  // see merge_portion), and whether the call has an observation of weight.
  double *before = nullptr;
  bool foldsNothing = false;
  double *matrixLow = nullptr;  // what the work matrix leaves below its rounding (matrixDelta)
  double *carried = nullptr;
  T *threadSlots[7] = {};
  T *perThreadMatrices = nullptr;
  // Per thread what its slots leave of its accumulators (thread 0's first:
  // those of the home arrays), 7 p doubles each, null for a slot carried as
  // it stands.
  SlotLows *lows = nullptr;
  SlotLows localLows = {};
  Context<T> context;

  int32_t scale_of(int64_t i) const { return e ? e[i] : 0; }
  int32_t kept_scale_of(int64_t i) const { return keptE ? keptE[i] : 0; }
};

// Stage 1 (weights.cpp): reads the call and scales its weights;
// returns 0 or the status that refuses it.
template <class T>
int32_t read_call(Road<T> &r, QstSSTask *task, const BasicRequest &rq, const CvnThreadServices *threads);

// Whether weights that the common scale of the weights leaves below the
// normal numbers of the type carry products that are not negligible beside
// the others', for the quantities the call forms: no scale holds both, and
// the call is refused.
template <class T>
bool weights_lost(const Road<T> &r);

// Stage 2 (plan.cpp): threads, level, slots, matrix modes.
template <class T>
void plan_slots_and_threads(Road<T> &r);
// Every buffer of the call and the kept block, before anything is written;
// QST_SS_ERR_NO_MEMORY leaves everything as it was.
template <class T>
int32_t take_buffers(Road<T> &r);

// Stage 3 (kept.cpp), in stage 1: the totals the call continues, the
// task's own in double where the caller's are the rounding of them that
// the last call gave back.
template <class T>
void carried_totals(Road<T> &r);
// Whether what the task kept holds for this attempt (`exponents`: those it
// is taken in, null: as kept or none; `mayRedo`: it may be taken again)
// and whether the call keeps state; QST_SS_ERR_UNSUPPORTED where the call
// would continue a slot or a matrix that the last call did not
// accumulate.
template <class T>
int32_t look_at_kept_state(Road<T> &r, const int32_t *exponents, bool mayRedo);
// The accumulation to continue, in the attempt's scale, from the kept
// state and the caller's arrays; or a fresh start.
template <class T>
void resume_accumulation(Road<T> &r);
// The state the next call resumes, kept in the task (before the finish),
// and the caller's arrays beside the slots as the finish left them (after).
template <class T>
void keep_state(Road<T> &r);
template <class T>
void keep_outputs(Road<T> &r);
// After the fold, for a call that keeps what the work matrix leaves below
// its rounding (matrixLowKept), and only for one: where the fold took the
// matrix from nothing (matrixDelta), the kept matrix added to it, with what
// the kept one left below its rounding, the new remainder into matrixLow;
// and under the given mean in portions the accumulation moved to the
// centre the next call continues from.
template <class T>
void settle_kept_matrix(Road<T> &r);
// Given mean with a matrix: the matrix and the central sums about the given
// mean from those about the task's centre (before the finish).
template <class T>
void correct_given_mean_products(Road<T> &r);

// Stage 4 (worker.cpp): every thread folds its block, and the
// threads are merged into thread 0.
template <class T>
void fold_in_threads(Road<T> &r, const QstSSBasicKernel<T> *table);

// Stage 5 (scale.cpp): the caller's arrays an attempt may have to
// give back, and the data in the attempt's scale.
template <class T>
void take_data_in_scale(Road<T> &r, const int32_t *exponents);
// After the fold: whether the magnitudes of what was accumulated ask for
// another scale.  Then the caller's arrays are put back and *wanted holds
// the exponents of the next attempt (kRedoScaled, or QST_SS_ERR_NO_MEMORY
// where they cannot be had); 0 when the attempt stands.
template <class T>
int32_t redo_in_scale(Road<T> &r, int32_t **wanted);
// The root mean squares of each variable in the call's scale, from what
// the accumulation holds (rms[2 i] about zero, rms[2 i + 1] about the
// mean): the size of the rounding of its quantities.
template <class T>
void magnitudes(int64_t p, Method method, T *const *home, const T *work, double W, double *rms);
// The largest magnitude of each variable that the accumulation carries
// into a call and its mean, in the call's scale: carried[i], carried[p + i].
template <class T>
void carried_sizes(int64_t p, Method method, T *const *home, const T *work, double W, double *carried);

}  // namespace cvn::stats
