// Stage 3 of the observation road: the state kept between portions.  A
// call continues the previous ones: the two reals at sumOfWeights and the
// result arrays carry the accumulation from call to call, and the task keeps
// beside them (QstSSTask.basicWork) what those arrays cannot hold.  Here a
// call finds out what the task kept, resumes the accumulation from it and
// from the caller's arrays (in the scale it is taken in), and at the end
// keeps the state the next call resumes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "stats/basic/road.h"
#include "stats/lanes.h"
#include "vecmath/exact.h"

extern "C" double __qstdSqrt(double x);

namespace cvn::stats {
namespace {

// What a task keeps between observation-road calls (QstSSTask.basicWork),
// valid for the next call only when its weight totals, p and element type
// are those recorded:
// - the two totals in double, as the call left them, beside the rounding
//   of them that the caller holds: the next call continues from the
//   totals themselves (float counts go on beyond 2^24, and a weight's
//   square beside a far larger one's is not lost to the float total);
// - the slot arrays and what each leaves of the accumulator behind it
//   (the low part of a running mean; in float what the rounding to float
//   left of every sum), so that the next call resumes the accumulation the
//   last one ended with, not a rounding of it: the slots that have no
//   caller array to carry them (the third central sum behind a kurtosis,
//   for instance), those whose stored estimate says nothing of them (the
//   variance of a single observation about a given mean, x/0), and with
//   them the given mean;
// - beside every slot, the caller's array that carries it (a mean, a sum,
//   a moment) as the call left it, and where it stands: when the next call
//   finds that array unchanged, or finds the slot carried by an array the
//   last call did not write, it resumes the slot as it was, not from the
//   array (whose rounded product or quotient would move the mean of a
//   constant stream, and leave it a spread); a changed array is obeyed;
// - when a matrix is wanted, the work matrix as the call left it and the
//   caller's matrix beside it, under the same rule, with what the work
//   matrix leaves of the accumulation below its rounding (in double the
//   part below its last place, in float what the rounding to float left);
//   under the given-mean method the matrix is that of the products of
//   deviations from a centre of the task's own, with the centre and the
//   weighted sums of those deviations (about_given_mean), so that the next
//   call resumes them as they are rather than from the stored matrix,
//   which is about the mean the last call was given;
// - after a call that took the data scaled by powers of two (see
//   next_exponents), all of it in the scale of its exponents, which are
//   kept beside them: the next call resumes in that scale (or takes
//   another), so that sums beyond the element type, or below its normal
//   numbers, carry on.
// A slot or matrix the last call did not accumulate is not there to
// resume: a call that asks for it is refused (QST_SS_ERR_UNSUPPORTED),
// unless it reads the slot from the caller's array in which the last call
// wrote its estimate (a variance by the direct method, which forms it from
// the raw moments, continued by the one-pass method).
struct alignas(64) KeptHeader {
  int64_t p;
  int64_t elementSize;
  uint32_t slots;             // bit k: slot k is stored; and the kKept bits below
  unsigned char totals[16];   // the two totals the caller was given back, as stored
  double W, W2;               // the same totals in double
  const void *outputs[7];     // the caller's array beside slot k, whose copy is kept
  const void *source;         // the caller's matrix, whose copy is kept
  int64_t sourceReals;        // and its length
  const void *wrote[7];       // the caller's array of slot k's estimate, where the call wrote one
};
static_assert(sizeof(KeptHeader) == 192);
constexpr uint32_t kKeptAboutGivenMean = 1u << 7;
constexpr uint32_t kKeptMatrixLow = 1u << 8;        // what the work matrix leaves below its rounding
constexpr uint32_t kKeptScaled = 1u << 16;          // all of it in the scale of the kept exponents
constexpr uint32_t kKeptMatrix = 1u << 17;          // the work matrix and the caller's one
constexpr int kKeptOutputShift = 9;  // bit 9 + k: slot k's caller array is kept
constexpr int kKeptAsSlotShift = 20;  // bit 20 + k: and it is the slot itself

// Byte offsets in the kept block: slots (7 p reals), the caller's arrays
// beside them (7 p reals), what the slots leave of the accumulators (7 p
// doubles), the exponents of the slots' scale (p int32), matrix (p x p
// reals), sums of deviations and their centre (p doubles each), what the
// matrix leaves below its rounding (p x p doubles), the caller's matrix
// (p x p reals), and its size with all of them.
template <class T>
[[gnu::always_inline]] inline KeptLayout kept_layout(int64_t p) {
  auto up = [](size_t b) { return (b + 63) & ~(size_t)63; };
  KeptLayout l;
  l.lows = up(sizeof(KeptHeader) + 14 * (size_t)p * sizeof(T));
  l.exponents = up(l.lows + 7 * (size_t)p * sizeof(double));
  l.matrix = up(l.exponents + (size_t)p * sizeof(int32_t));
  l.sums = up(l.matrix + (size_t)p * (size_t)p * sizeof(T));
  l.centre = up(l.sums + (size_t)p * sizeof(double));
  l.matrixLow = up(l.centre + (size_t)p * sizeof(double));
  l.written = up(l.matrixLow + (size_t)p * (size_t)p * sizeof(double));
  l.bytes = l.written + (size_t)p * (size_t)p * sizeof(T);
  return l;
}

template <class T>
T *kept_slot(void *kept, int64_t p, int k) {
  return reinterpret_cast<T *>(static_cast<char *>(kept) + sizeof(KeptHeader)) + k * p;
}
// The caller's array beside slot k, as the last call left it.
template <class T>
T *kept_output(void *kept, int64_t p, int k) {
  return kept_slot<T>(kept, p, 7 + k);
}
// The part of the kept block `offset` bytes in, as U.
template <class U, class T>
U *kept_part(const Road<T> &r, size_t offset) {
  return reinterpret_cast<U *>(static_cast<char *>(r.kept) + offset);
}
// What slot k left of its accumulator.
template <class T>
double *kept_low(const Road<T> &r, int k) {
  return kept_part<double>(r, r.keptAt.lows) + k * r.p;
}
template <class T>
T *kept_matrix(const Road<T> &r) {
  return kept_part<T>(r, r.keptAt.matrix);
}
template <class T>
double *kept_sums(const Road<T> &r) {
  return kept_part<double>(r, r.keptAt.sums);
}
template <class T>
double *kept_centre(const Road<T> &r) {
  return kept_part<double>(r, r.keptAt.centre);
}
template <class T>
double *kept_matrix_low(const Road<T> &r) {
  return kept_part<double>(r, r.keptAt.matrixLow);
}
template <class T>
int32_t *kept_exponents(const Road<T> &r) {
  return kept_part<int32_t>(r, r.keptAt.exponents);
}
// The caller's matrix (the source of the work matrix) as the last call left
// it.
template <class T>
T *kept_written(const Road<T> &r) {
  return kept_part<T>(r, r.keptAt.written);
}

// Reals of the caller's matrix in its layout.
inline int64_t matrix_reals(int64_t p, MatrixLayout layout) { return layout.full ? p * p : p * (p + 1) / 2; }

// The caller's array beside slot k: the home, or the one a buffer fills from.
template <class T>
const T *output_of(const Road<T> &r, int k) {
  return r.isBuffer[k] ? r.fillFrom[k] : r.home[k];
}

// hi + lo + v rounded to T, and what that leaves below the rounding (0
// where the sum is not finite): a sum carried with its low part.
template <class T>
struct Carried {
  T hi;
  double lo;
};
template <class T>
[[gnu::always_inline]] inline Carried<T> carried_sum(double hi, double lo, double v) {
  const xel::Exact<double> t = xel::two_sum(hi, v);
  const double e = t.lo + lo;
  const T h = (T)(t.hi + e);
  return {h, std::isfinite(h) ? (t.hi - (double)h) + e : 0.0};
}

// The given-mean matrix is the sum of products of the deviations from the
// given mean g, S = sum w (x - g)(x - g)^T, whatever g is.  It is not
// accumulated about g: products of deviations from a g far from the data
// carry the rounding of W (m - g)^2 (m the data's mean), which a later
// call given the mean could not take out again.  The task accumulates the
// products C about a centre c near the data (the average of the first
// observations of the accumulation, or g where that is not finite) with the
// sums s = sum w (x - c), and each call gives
//   S = C + s D^T + D s^T + W D D^T,   D = c - g                        (1)
// exactly: every term is about the size of the result or below it (s / W
// is the distance of the mean from c, which an observation of the data
// keeps within a few spreads), so nothing cancels, and with g the data's
// mean S is the matrix about the mean.  The central sums of the
// per-variable estimates, about g, move with it alike (move_central_sums).
template <class T>
void about_given_mean(T *C, const double *s, const T *c, int64_t p, double W, const T *g) {
  bool same = true;
  for (int64_t i = 0; i < p; ++i) same &= c[i] == g[i];
  if (same) return;
  for (int64_t a = 0; a < p; ++a) {
    const double Da = (double)c[a] - (double)g[a];
    for (int64_t b = 0; b <= a; ++b) {
      const double Db = (double)c[b] - (double)g[b];
      C[a * p + b] = (T)((double)C[a * p + b] + ((s[a] * Db + Da * s[b]) + W * Da * Db));
    }
  }
}

// sqrt(u v) of two variances: the root of their product in the element
// type, or where that product leaves the type's normal range (variances
// beyond 2^64 in float, 2^512 in double, or as far below 1) while u and v
// are finite and not 0, the product of their roots.
template <class T>
double root_of_product(T u, T v) {
  const T uv = u * v;
  if (std::isnormal(uv) || !std::isfinite(u) || !std::isfinite(v) || u == 0 || v == 0)
    return __qstdSqrt((double)uv);
  return __qstdSqrt((double)u) * __qstdSqrt((double)v);
}

// Turns the stored covariance or correlation (the work matrix) back into
// co-deviation sums: times W - W2/W, the correlation first times the square
// roots of the variances on its diagonal.
template <class T>
void restore_matrix(T *work, int64_t p, bool correlation, double W, double W2) {
  const double f = unbiased_divisor(W, W2);
  if (correlation)
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b < a; ++b) {
        const double spread = root_of_product(work[a * (p + 1)], work[b * (p + 1)]);
        work[a * p + b] = (T)((double)work[a * p + b] * (spread * f));
      }
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b)
      if (!correlation || a == b) work[a * p + b] = (T)((double)work[a * p + b] * f);
}

}  // namespace

template <class T>
void carried_totals(Road<T> &r) {
  const T *totals = r.totals;
  // What the last call kept is valid for this one when its weight totals, p
  // and element type are these.
  void *kept = r.kept = r.task->basicWork;
  const KeptHeader *before = static_cast<const KeptHeader *>(kept);
  r.keptValid = kept && totals && before->p == r.p && before->elementSize == (int64_t)sizeof(T) &&
                std::memcmp(before->totals, totals, 2 * sizeof(T)) == 0;
  r.totalsInDouble = r.keptValid;
  r.W = r.keptValid ? before->W : totals ? (double)totals[0] : 0.0;
  r.W2 = r.keptValid ? before->W2 : totals ? (double)totals[1] : 0.0;
}

template <class T>
int32_t look_at_kept_state(Road<T> &r, const int32_t *exponents, bool mayRedo) {
  const int64_t p = r.p;
  const T *totals = r.totals;
  // (Only a call with the totals reads or keeps a kept block.)
  if (totals) r.keptAt = kept_layout<T>(p);
  void *kept = r.kept;
  const KeptHeader *before = static_cast<const KeptHeader *>(kept);
  // An accumulation to continue: any total weight but 0 (negative weights
  // give a negative one) or NaN.
  r.resume = r.W != 0 && r.W == r.W;
  r.keptSlots = r.resume && r.keptValid;
  // What the last call did not accumulate cannot be continued: the portions
  // before it are gone.  A slot that the call's kernels carry beside those
  // it asks for (the given-mean method's raw and central sums of order 3
  // and 4 beside a variance) is folded from nothing instead, and not kept.
  // Nor can a state kept in a scale be continued by the given-mean method,
  // which takes none.
  if (r.keptSlots) {
    for (uint32_t missing = r.lowSlotBits & ~before->slots; missing; missing &= missing - 1) {
      const int k = __builtin_ctz(missing);
      const T *output = output_of(r, k);
      r.fromArray[k] = output && output == before->wrote[k];
      if (r.fromArray[k]) continue;
      if (r.rq->sumFlags[k] || r.rq->momentFlags[k]) return QST_SS_ERR_UNSUPPORTED;
      r.freshSlots |= 1u << k;
    }
    if (r.wantMatrix && !(before->slots & kKeptMatrix)) return QST_SS_ERR_UNSUPPORTED;
    if (r.method == kGivenMean && (before->slots & kKeptScaled)) return QST_SS_ERR_UNSUPPORTED;
  }
  // Scaled data (see kRedoScaled): the exponents asked for, and those of the
  // state the task kept, which carries on in its scale.
  const bool scalable = r.method != kGivenMean;
  r.keptScaled = scalable && r.keptSlots && (before->slots & kKeptScaled);
  r.keptE = r.keptScaled ? kept_exponents<T>(r) : nullptr;
  r.scaled = scalable && (exponents || r.keptScaled);
  r.mayRedo = scalable && mayRedo;
  // The matrix resumes from the kept one unless the caller has changed the
  // array the last call wrote it to, and the kept one is about the centre
  // this method takes (the given mean, or the running mean), or under the
  // given mean about the running mean that the task kept beside it (a
  // centre like any other: see merge_portion).
  if (r.keptSlots && r.wantMatrix) {
    const bool aboutGivenMean = (before->slots & kKeptAboutGivenMean) != 0;
    const int64_t reals = matrix_reals(p, r.sourceLayout);
    const bool changed = r.source == before->source && reals == before->sourceReals &&
                         !same_bits<T>(r.source, kept_written<T>(r), reals);
    r.keptMatrix = !changed && (r.method == kGivenMean ? (before->slots & 1) != 0 : !aboutGivenMean);
    // The kept matrix, with what it left below its rounding, is added to
    // what the fold makes of the call's observations from nothing: the
    // updates of the one-pass and given-mean folds add to the matrix, and a
    // portion of a few observations adds a rounding of its own update, not
    // one of the whole matrix.  (The direct method's products are
    // re-centred on the whole, and a constant variable is told by it.)
    r.matrixDelta = r.keptMatrix && r.method != kDirect;
  }
  // A task in portions keeps its state after every call, whatever the
  // method; a call without the totals is no portion (only totals the
  // caller carries let a later call resume) and keeps nothing.  Only a
  // task that the task routines made is deleted by them, with what it
  // keeps: the records that the library's own routines fill in for a call
  // of theirs keep nothing.
  const bool ownTask = r.task->kindTag == CVN_KIND_SS_TASK;
  r.keep = ownTask && totals;
  r.keepMatrix = r.keep && r.wantMatrix;
  r.keptBytes = r.keepMatrix ? r.keptAt.bytes : r.keptAt.matrix;
  return 0;
}

namespace {

// The weight cells, from the totals carried into the call.
template <class T>
void resume_totals(Road<T> &r) {
  double *cells = r.cells = r.nThreads > 1 ? at<double>(r.block, r.offsets.cells) : r.localCell;
  fill_values(cells, 4 * r.nThreads, 0.0);
  cells[0] = r.W;
  cells[1] = r.W2;
}

// The work matrix: the caller's array, or a copy; the kept matrix where the
// task has one for these totals, else the caller's sums of products, or
// its covariance or correlation turned back into them, in the call's
// scale.
template <class T>
void resume_matrix(Road<T> &r) {
  if (!r.wantMatrix) return;
  const int64_t p = r.p;
  const double W = r.W, W2 = r.W2;
  const bool resume = r.resume;
  T *&work = r.work;
  work = r.source;
  const bool fromKept = r.keptMatrix;
  if (r.matrixCopy) {
    work = at<T>(r.block, r.offsets.matrix);
    if (!fromKept) unpack_matrix(r.source, r.sourceLayout, p, work);
  }
  if (fromKept && r.matrixDelta) {
    for (int64_t a = 0; a < p; ++a) fill_values(work + a * p, a + 1, T(0));
  } else if (fromKept) {
    const T *from = kept_matrix<T>(r);
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b <= a; ++b)
        work[a * p + b] =
            rescaled(from[a * p + b], 1, r.kept_scale_of(a) + r.kept_scale_of(b), r.scale_of(a) + r.scale_of(b));
  } else if (!r.sourceIsCrossProduct && !resume) {
    fill_values(work, p * p, T(0));
  } else {
    // The stored matrix in this call's scale; of a correlation only the
    // variances on its diagonal scale.
    if (r.scaled && resume)
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b <= a; ++b)
          if (!r.sourceIsCorrelation || a == b)
            work[a * p + b] = rescaled(work[a * p + b], 1, 0, r.scale_of(a) + r.scale_of(b));
    if (!r.sourceIsCrossProduct) {
      restore_matrix(work, p, r.sourceIsCorrelation, W, W2);
      // A stored entry that is NaN, with finite data, comes from a
      // divisor W - W2/W of 0: all of the weight so far on one
      // observation, whose products of deviations from its own mean are
      // 0.  (An infinite one is a sum beyond the type, and stays so;
      // under the given mean the task keeps its matrix instead.)
      if (r.method != kGivenMean)
        for (int64_t a = 0; a < p; ++a)
          for (int64_t b = 0; b <= a; ++b)
            if (std::isnan(work[a * p + b])) work[a * p + b] = 0;
    }
  }
}

// What the slots leave of the accumulators, per thread, all nothing to
// begin with (resume_slots gives thread 0 what the task kept).
template <class T>
void start_lows(Road<T> &r) {
  const int64_t p = r.p;
  double *values = at<double>(r.block, r.offsets.lows);
  fill_values(values, r.nThreads * r.lowSlots() * p, 0.0);
  auto start = [&](SlotLows &lows) {
    for_each_slot(r.lowSlotBits, [&](int k) {
      lows.low[k] = values;
      values += p;
    });
  };
  // (One thread's record is the road's own, empty as the road starts.)
  if (r.nThreads == 1) {
    start(*(r.lows = &r.localLows));
    return;
  }
  SlotLows *lows = r.lows = at<SlotLows>(r.block, r.offsets.lowRecords);
  for (int64_t t = 0; t < r.nThreads; ++t) {
    lows[t] = SlotLows{};
    start(lows[t]);
  }
}

// The home arrays: buffers filled from the caller's arrays; then every
// slot turned into what it accumulates in the call's scale (stored sums
// into means, stored moments into central sums), or taken as the task kept
// it with what it left of its accumulator; or set to zero for a fresh
// start.
template <class T>
void resume_slots(Road<T> &r) {
  const int64_t p = r.p;
  const Method method = r.method;
  const double W = r.W, W2 = r.W2;
  const bool resume = r.resume, keptSlots = r.keptSlots, scaled = r.scaled;
  void *kept = r.kept;
  const KeptHeader *before = static_cast<const KeptHeader *>(kept);
  T **home = r.home;
  T *const *fillFrom = r.fillFrom;
  const bool *marked = r.marked;
  for_each_slot(r.bufferSlots, [&](int k) {
    home[k] = at<T>(r.block, r.offsets.home[k]);
    if (resume && fillFrom[k])
      copy_values(fillFrom[k], p, home[k]);
    else
      fill_values(home[k], p, T(0));
  });
  if (resume) {
    const double factor[7] = {1 / W, 1 / W, 1 / W, 1 / W, unbiased_divisor(W, W2), W, W};
    // A slot resumes as the task kept it, unless the caller has changed
    // the array the last call left beside it: then the caller's values, in
    // this call's scale, those of marked arrays turned into what their
    // slots accumulate.  (After a call in scale the output may have lost
    // the slot's digits below the normal numbers, or be beyond the type.)
    // A stored estimate that is not finite, with finite data, gives nothing
    // back: the variance of a single observation (0/0 about its own mean,
    // x/0 about a given one), or one beyond the type.  The slot kept for
    // these totals has it; without one, the sum of squares about its own
    // mean is 0 where the variance is NaN (an infinite one stays so).
    // (Non-finite data leave a non-finite mean, which carries on into every
    // estimate.)
    const bool sameScale = r.e == nullptr && r.keptE == nullptr;
    for (uint32_t slots = r.lowSlotBits; slots; slots &= slots - 1) {
      const int k = __builtin_ctz(slots);
      if (!home[k]) continue;
      const bool fromKept = keptSlots && !r.fromArray[k] && !(r.freshSlots >> k & 1);
      const T *output = output_of(r, k);
      const bool sameArray =
          fromKept && output && output == before->outputs[k] && (before->slots >> (kKeptOutputShift + k) & 1);
      const T *written = !sameArray                                     ? nullptr
                         : (before->slots >> (kKeptAsSlotShift + k) & 1) ? kept_slot<T>(kept, p, k)
                                                                          : kept_output<T>(kept, p, k);
      const T *slot = fromKept ? kept_slot<T>(kept, p, k) : nullptr;
      const double *keptLow = fromKept ? kept_low<T>(r, k) : nullptr;
      double *low = r.lows[0].low[k];
      // Untouched, in the kept scale: the kept slot as it stands.
      if (fromKept && sameScale && (!written || same_bits<T>(home[k], written, p))) {
        copy_values(slot, p, home[k]);
        if (low) copy_values(keptLow, p, low);
        continue;
      }
      const bool inScale = scaled && output;
      for (int64_t i = 0; i < p; ++i) {
        const bool changed = written && std::memcmp(&home[k][i], &written[i], sizeof(T)) != 0;
        if (fromKept && !changed) {
          home[k][i] = rescaled(slot[i], kSlotDegree[k], r.kept_scale_of(i), r.scale_of(i));
          if (low) low[i] = rescaled(keptLow[i], kSlotDegree[k], r.kept_scale_of(i), r.scale_of(i));
          continue;
        }
        if (marked[k])
          home[k][i] = (T)(std::ldexp((double)home[k][i], -kSlotDegree[k] * r.scale_of(i)) * factor[k]);
        else if (inScale)
          home[k][i] = rescaled(home[k][i], kSlotDegree[k], 0, r.scale_of(i));
        if (fromKept && !std::isfinite(home[k][i])) {
          home[k][i] = rescaled(slot[i], kSlotDegree[k], r.kept_scale_of(i), r.scale_of(i));
          if (low) low[i] = rescaled(keptLow[i], kSlotDegree[k], r.kept_scale_of(i), r.scale_of(i));
        } else if (!fromKept && k == 4 && method != kGivenMean && std::isnan(home[k][i])) {
          home[k][i] = T(0);
        }
      }
    }
  } else if (W == 0) {
    for_each_slot(r.lowSlotBits, [&](int k) {
      if (home[k]) fill_values(home[k], p, T(0));
    });
    if (r.work) fill_values(r.work, p * p, T(0));
  }
}

// Given mean with a matrix: the centre c of the accumulation (see
// about_given_mean), into which the kernels fold the central sums and about
// which the products are made, with the sums of the deviations from it.
// A matrix the caller supplies is taken as the one about this call's g
// (c = g, s = 0); a fresh accumulation is centred on the average of its
// first observations of weight, each variable where that average is
// finite.  Resumed from the kept state, the accumulation before the call is
// set aside and the call's observations are folded from nothing (see
// merge_portion): about the kept centre where what came before outweighs
// the call's first observations, else about their own average; in float
// also where more observations may follow them (a call of
// kCentreObservations observations of weight or more), whose products
// then reach the merge rounded to float about a centre among them.
constexpr int64_t kCentreObservations = 16;
template <class T>
void centre_on_given_mean(Road<T> &r) {
  if (!r.centredProducts) return;
  const int64_t p = r.p;
  double *s = r.centredSums = at<double>(r.block, r.offsets.centredSums);
  T *c = r.centre = at<T>(r.block, r.offsets.centre);
  const T *g = r.home[0];
  if (r.keptMatrix) {
    double *before = r.before = at<double>(r.block, r.offsets.before);
    if (static_cast<const KeptHeader *>(r.kept)->slots & kKeptAboutGivenMean) {
      copy_values(kept_sums<T>(r), p, before);
      copy_values(kept_centre<T>(r), p, before + p);
    } else {
      // Kept by the one-pass or direct method: about the running mean (the
      // kept slot 0 and the part of it below its last place).
      const T *mean = kept_slot<T>(r.kept, p, 0);
      const double *low = kept_low<T>(r, 0);
      fill_values(before, p, 0.0);
      for (int64_t i = 0; i < p; ++i) before[p + i] = (double)mean[i] + low[i];
    }
    for (int64_t i = 0; i < p; ++i) c[i] = (T)before[p + i];
    for (int k = 4; k < 7; ++k) {
      if (!r.home[k]) continue;
      double *hi = before + (2 * k - 6) * p, *lo = hi + p;
      const double *low = r.lows[0].low[k];
      for (int64_t i = 0; i < p; ++i) {
        hi[i] = (double)r.home[k][i];
        lo[i] = low ? low[i] : 0.0;
      }
      fill_values(r.home[k], p, T(0));
      if (low) fill_values(r.lows[0].low[k], p, 0.0);
    }
  } else {
    copy_values(g, p, c);
  }
  fill_values(s, p, 0.0);
  if (r.resume && !r.keptMatrix) return;
  // The first kCentreObservations observations of weight: their average
  // weighted by |w| lies among the data, and near their mean.  (Taken as
  // the first one moved by the average of the others' distances from it,
  // so that a constant variable is centred on its value exactly, and its
  // sums about its own mean are exactly 0.)
  const int64_t n = r.n;
  int64_t taken[kCentreObservations], count = 0;
  double w[kCentreObservations], weight = 0;
  if (r.weights) {
    for (int64_t j = 0; j < n && count < kCentreObservations; ++j)
      if (r.weights[j] != 0) {
        taken[count] = j;
        weight += w[count++] = std::fabs((double)r.weights[j]);
      }
  } else {
    count = std::min(n, kCentreObservations);
    weight = (double)count;
  }
  r.foldsNothing = count == 0;
  if (count == 0) return;
  if (r.keptMatrix && weight <= std::fabs(r.W) && (sizeof(T) == 8 || count < kCentreObservations)) return;
  // Each variable's sum of w (x - x0) in the order of the observations:
  // by observation the variables side by side in s (which ends as 0).
  auto centre = [&](auto weighted) {
    auto term = [&](const T *x, int64_t t, int64_t step, double x0) {
      if constexpr (weighted) return w[t] * ((double)x[taken[t] * step] - x0);
      else return (double)x[t * step] - x0;
    };
    auto set = [&](int64_t i, double x0, double sum) {
      const T v = (T)(x0 + sum / weight);
      if (std::isfinite(v)) c[i] = v;
    };
    if (r.byVariable) {
      for (int64_t i = 0; i < p; ++i) {
        const T *x = r.data + i * n;
        const double x0 = (double)x[weighted ? taken[0] : 0];
        double sum = 0;
        #pragma GCC unroll 16
        for (int64_t t = 0; t < count; ++t) sum += term(x, t, 1, x0);
        set(i, x0, sum);
      }
    } else {
      const T *first = r.data + (weighted ? taken[0] : 0) * p;
      int64_t i = 0;
      for (; i + kLanes <= p; i += kLanes) {
        const V x0 = load(first + i);
        V sum(0.0);
        for (int64_t t = 0; t < count; ++t) {
          const V d = load(r.data + (weighted ? taken[t] : t) * p + i) - x0;
          if constexpr (weighted) sum = sum + V(w[t]) * d;
          else sum = sum + d;
        }
        sum.store(s + i);
      }
      for (; i < p; ++i)
        for (int64_t t = 0; t < count; ++t) s[i] += term(r.data + i, t, p, (double)first[i]);
      for (int64_t i = 0; i < p; ++i) {
        set(i, (double)first[i], s[i]);
        s[i] = 0;
      }
    }
  };
  if (r.weights)
    centre(std::true_type{});
  else
    centre(std::false_type{});
}

// The moves of the central sums S2, S3, S4 (the slots present) of a part
// of weight W with sums of deviations s from its centre c, about c - D:
// sum w (y + D)^k less sum w y^k, y = x - c, from the part's sums of y^k.
inline void central_moves(double D, double s, double W, double S2, double S3, double moves[3]) {
  moves[0] = D * (2 * s + W * D);
  moves[1] = D * (3 * S2 + D * (3 * s + W * D));
  moves[2] = D * (4 * S3 + D * (6 * S2 + D * (4 * s + W * D)));
}

// Given mean with a matrix, in portions: the accumulation moved, by (1),
// from the call's centre to the data's mean rounded to T, before the
// matrix and the central sums about g are formed from it and before it is
// kept: a later portion's products, about that centre, then stay small
// beside the matrix (the rounding of what a call adds is about that of its
// products about the centre, and a centre several spreads from the data,
// as a first portion of one observation leaves it, would let it grow by
// the square of that distance).  A portion that adds nothing leaves the
// centre where it is, and every estimate as it was.
template <class T>
void recentre_on_mean(Road<T> &r) {
  const int64_t p = r.p;
  const double W = r.cells[0];
  if (W == 0) return;
  double *s = r.centredSums;
  T *c = r.centre;
  double *D = at<double>(r.block, r.offsets.recentre);
  bool moved = false;
  for (int64_t i = 0; i < p; ++i) {
    const T to = (T)((double)c[i] + s[i] / W);
    D[i] = std::isfinite(to) && std::isfinite(s[i]) ? (double)c[i] - (double)to : 0.0;
    moved |= D[i] != 0;
  }
  if (!moved) return;
  T *C = r.work;
  double *L = r.matrixLow;
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b) {
      const Carried<T> v = carried_sum<T>((double)C[a * p + b], L[a * p + b],
                                          (s[a] * D[b] + D[a] * s[b]) + W * D[a] * D[b]);
      C[a * p + b] = v.hi;
      L[a * p + b] = v.lo;
    }
  for (int64_t i = 0; i < p; ++i) {
    const double Di = D[i];
    if (Di == 0) continue;
    auto sum = [&](int k) { return r.home[k] ? (double)r.home[k][i] + r.lows[0].low[k][i] : 0.0; };
    double moves[3];
    central_moves(Di, s[i], W, sum(4), sum(5), moves);
    for (int k = 4; k < 7; ++k) {
      if (!r.home[k]) continue;
      const Carried<T> v = carried_sum<T>((double)r.home[k][i], r.lows[0].low[k][i], moves[k - 4]);
      r.home[k][i] = v.hi;
      r.lows[0].low[k][i] = v.lo;
    }
    s[i] += W * Di;
    c[i] = (T)((double)c[i] - Di);
  }
}

// Given mean resuming the kept matrix: the call's observations, folded
// from nothing about the call's centre c_n (weight W_n, sums of
// deviations s_n), and the accumulation before them (W_o, s_o about c_o,
// set aside by centre_on_given_mean) moved by (1) to the mean of them all
// rounded to T and added, with what they leave below their rounding.  Each
// part's move, s D^T + D s^T + W D D^T with D its centre's distance from
// that mean, is at most about the part's share of the matrix about the
// mean (D is the distance of the part's mean from the mean of both, times
// the other part's share of the weight, plus the few spreads of its own
// between its centre and its mean): nothing cancels, and the rounding is
// about that of the result.  Products of a heavy call about the centre
// kept for a light accumulation far from it, the call's distance squared
// times its weight, outgrew the matrix about the mean many times (weights
// {15} then {324, 182} four spreads off by 34), and moving them there
// cancelled all but a few digits of their rounding to float.  A call of no
// observation of weight leaves the accumulation as it was, bit for bit.
template <class T>
void merge_portion(Road<T> &r) {
  const int64_t p = r.p;
  const double W = r.cells[0], Wo = r.W, Wn = W - Wo;
  const KeptHeader *kept = static_cast<const KeptHeader *>(r.kept);
  const T *hi = kept_matrix<T>(r);
  const double *lo = kept->slots & kKeptMatrixLow ? kept_matrix_low<T>(r) : nullptr;
  const double *so = r.before, *co = r.before + p;
  double *Do = r.before + 8 * p, *Dn = r.before + 9 * p;
  double *sn = r.centredSums;
  T *c = r.centre;
  for (int64_t i = 0; i < p; ++i) {
    const T to = r.foldsNothing || W == 0 ? (T)co[i] : (T)(co[i] + ((so[i] + sn[i]) + Wn * ((double)c[i] - co[i])) / W);
    const bool finite = std::isfinite(to) && std::isfinite(so[i]) && std::isfinite(sn[i]);
    Do[i] = finite ? co[i] - (double)to : 0.0;
    Dn[i] = finite ? (double)c[i] - (double)to : (double)c[i] - co[i];
  }
  T *C = r.work;
  double *L = r.matrixLow;
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b) {
      const double moveO = (so[a] * Do[b] + Do[a] * so[b]) + Wo * Do[a] * Do[b];
      const double moveN = (sn[a] * Dn[b] + Dn[a] * sn[b]) + Wn * Dn[a] * Dn[b];
      const Carried<T> v = carried_sum<T>((double)hi[a * p + b], lo ? lo[a * p + b] : 0.0,
                                          ((double)C[a * p + b] + moveN) + moveO);
      C[a * p + b] = v.hi;
      L[a * p + b] = v.lo;
    }
  for (int64_t i = 0; i < p; ++i) {
    double movesO[3] = {}, movesN[3] = {};
    auto part = [&](int k, bool before) {
      if (!r.home[k]) return 0.0;
      if (before) return r.before[(2 * k - 6) * p + i] + r.before[(2 * k - 5) * p + i];
      return (double)r.home[k][i] + r.lows[0].low[k][i];
    };
    central_moves(Do[i], so[i], Wo, part(4, true), part(5, true), movesO);
    central_moves(Dn[i], sn[i], Wn, part(4, false), part(5, false), movesN);
    for (int k = 4; k < 7; ++k) {
      if (!r.home[k]) continue;
      const double *before = r.before + (2 * k - 6) * p;
      const Carried<T> v = carried_sum<T>(before[i], before[p + i],
                                          (part(k, false) + movesN[k - 4]) + movesO[k - 4]);
      r.home[k][i] = v.hi;
      r.lows[0].low[k][i] = v.lo;
    }
    sn[i] = (so[i] + Wo * Do[i]) + (sn[i] + Wn * Dn[i]);
    c[i] = (T)(co[i] - Do[i]);
  }
}

}  // namespace

template <class T>
void resume_accumulation(Road<T> &r) {
  resume_totals(r);
  resume_matrix(r);
  start_lows(r);
  resume_slots(r);
  centre_on_given_mean(r);
  // What the accumulation carries into the call, for the scale of the next
  // attempt.
  r.carried = r.offsets.carried ? at<double>(r.block, r.offsets.carried) : nullptr;
  // (The kept matrix, where the fold starts from nothing, is in the scale of
  // the call wherever these are wanted: in a first attempt.)
  const T *carriedMatrix = r.matrixDelta ? kept_matrix<T>(r) : r.resume ? r.work : nullptr;
  if (r.carried) carried_sizes(r.p, r.method, r.home, carriedMatrix, r.W, r.carried);
}

template <class T>
void keep_state(Road<T> &r) {
  const int64_t p = r.p;
  if (r.newKept) {
    cvn_serv_deallocate(r.task->basicWork);
    r.task->basicWork = r.kept = r.newKept;
    r.task->basicWorkSize = (int64_t)r.keptBytes;
  }
  if (!r.keep) return;
  void *kept = r.kept;
  const double *cells = r.cells;
  // The header is set field by field and its slot bits gathered in a
  // register: cleared as a record it took a string instruction, and each
  // bit set in memory waited for the last (together up to 3% of a
  // call of 1,000 values that keeps its state).
  KeptHeader &header = *static_cast<KeptHeader *>(kept);
  header.p = p;
  header.elementSize = sizeof(T);
  #pragma GCC unroll 7
  for (int k = 0; k < 7; ++k) header.outputs[k] = header.wrote[k] = nullptr;
  header.source = nullptr;
  header.sourceReals = 0;
  uint32_t slots = 0;
  // The totals exactly as the caller will hold them.  (Kept as bytes: GCC 12
  // at -O2 folds a double -> float -> double round trip stored into a
  // record, which would make the comparison fail.)
  const T stored[2] = {(T)cells[0], (T)cells[1]};
  std::memcpy(header.totals, stored, sizeof stored);
  header.W = cells[0];
  header.W2 = cells[1];
  for_each_slot(r.usedSlots & ~r.freshSlots, [&](int k) {
    if (!r.home[k]) return;
    slots |= 1u << k;
    copy_values(r.home[k], p, kept_slot<T>(kept, p, k));
    const double *low = r.lows[0].low[k];
    double *to = kept_low<T>(r, k);
    if (low)
      copy_values(low, p, to);
    else
      fill_values(to, p, 0.0);
  });
  if (r.scaled) {
    slots |= kKeptScaled;
    copy_values(r.e, p, kept_exponents<T>(r));
  }
  // (Copied whole: a row of the triangle at a time cost a copy call a row
  // beyond 4 variables, more than the upper half saves.)
  if (r.keepMatrix) copy_values(r.work, p * p, kept_matrix<T>(r));
  if (r.keepMatrix && r.matrixLow) {
    copy_values(r.matrixLow, p * p, kept_matrix_low<T>(r));
    slots |= kKeptMatrixLow;
  }
  if (r.keepMatrix && r.method == kGivenMean) {
    copy_values(r.centredSums, p, kept_sums<T>(r));
    double *centre = kept_centre<T>(r);
    for (int64_t i = 0; i < p; ++i) centre[i] = (double)r.centre[i];
    slots |= kKeptAboutGivenMean;
  }
  header.slots = slots;
}

template <class T>
void keep_outputs(Road<T> &r) {
  if (!r.keep) return;
  const int64_t p = r.p;
  KeptHeader *header = static_cast<KeptHeader *>(r.kept);
  if (r.keepMatrix) {
    header->source = r.source;
    header->sourceReals = matrix_reals(p, r.sourceLayout);
    copy_values(r.source, header->sourceReals, kept_written<T>(r));
    header->slots |= kKeptMatrix;
  }
  const BasicRequest &rq = *r.rq;
  // (The slot bits gathered in a register, as in keep_state.)
  uint32_t slots = header->slots;
  #pragma GCC unroll 7
  for (int k = 0; k < 7; ++k) {
    // The array a later call reads for slot k (its sum array, else its
    // moment array), where this call wrote slot k's estimate in it.
    if (rq.sumFlags[k])
      header->wrote[k] = sum_field(r.task, k);
    else if (rq.momentFlags[k] && !(k == 0 && r.method == kGivenMean))
      header->wrote[k] = moment_field(r.task, k);
    if (!r.home[k]) continue;
    const T *output = output_of(r, k);
    if (!output) continue;
    header->outputs[k] = output;
    slots |= 1u << (kKeptOutputShift + k);
    // A caller's array that is the slot itself, as the finish leaves it
    // outside a scale, is the kept slot: no copy of it.  (Not so the central
    // sums about the given mean, which the task keeps about its centre.)
    if (!r.marked[k] && !r.isBuffer[k] && !r.scaled && !(r.centredProducts && k >= 4))
      slots |= 1u << (kKeptAsSlotShift + k);
    else
      copy_values(output, p, kept_output<T>(r.kept, p, k));
  }
  header->slots = slots;
}

template <class T>
void settle_kept_matrix(Road<T> &r) {
  const int64_t p = r.p;
  r.matrixLow = at<double>(r.block, r.offsets.matrixLow);
  if (r.before) {
    merge_portion(r);
    return;
  }
  if (!r.matrixDelta) {
    fill_values(r.matrixLow, p * p, 0.0);
    recentre_on_mean(r);
    return;
  }
  const KeptHeader *before = static_cast<const KeptHeader *>(r.kept);
  const T *hi = kept_matrix<T>(r);
  const double *lo = before->slots & kKeptMatrixLow ? kept_matrix_low<T>(r) : nullptr;
  T *work = r.work;
  double *low = r.matrixLow;
  if (!r.e && !r.keptE) {
    // As carried_sum, lanes at a time along each row of the triangle.
    for (int64_t a = 0; a < p; ++a) {
      const T *h = hi + a * p;
      const double *l = lo ? lo + a * p : nullptr;
      T *w = work + a * p;
      double *o = low + a * p;
      int64_t b = 0;
      for (; b + kLanes <= a + 1; b += kLanes) {
        const V hv = load(h + b), wv = load(w + b), lv = l ? load(l + b) : V(0.0);
        const V t = hv + wv, d = hv - t, e = ((wv + d) + (hv - (t + d))) + lv;
        const V v = rounded_to<T>(t + e);
        store(w + b, v);
        finite_only((t - v) + e, v).store(o + b);
      }
      for (; b <= a; ++b) {
        const Carried<T> v = carried_sum<T>((double)h[b], l ? l[b] : 0.0, (double)w[b]);
        w[b] = v.hi;
        o[b] = v.lo;
      }
    }
  } else {
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b <= a; ++b) {
        const int64_t ab = a * p + b;
        const int32_t from = r.kept_scale_of(a) + r.kept_scale_of(b), to = r.scale_of(a) + r.scale_of(b);
        const Carried<T> v = carried_sum<T>(rescaled((double)hi[ab], 1, from, to),
                                            lo ? rescaled(lo[ab], 1, from, to) : 0.0, (double)work[ab]);
        work[ab] = v.hi;
        low[ab] = v.lo;
      }
  }
  if (r.centredProducts) recentre_on_mean(r);
}

template <class T>
void correct_given_mean_products(Road<T> &r) {
  const double W = r.cells[0];
  if (!r.centredProducts || W == 0) return;
  const int64_t p = r.p;
  const T *g = r.home[0];
  const double *s = r.centredSums;
  about_given_mean(r.work, s, r.centre, p, W, g);
  // The central sums about g, from those about c: with y = x - c and
  // D = c - g, sum w (y + D)^k from the sums of y^k, s the sum of y.
  for (int64_t i = 0; i < p; ++i) {
    const double D = (double)r.centre[i] - (double)g[i];
    if (D == 0) continue;
    auto sum = [&](int k) { return r.home[k] ? (double)r.home[k][i] + (r.lows[0].low[k] ? r.lows[0].low[k][i] : 0.0) : 0.0; };
    const double S2 = sum(4), S3 = sum(5), S4 = sum(6);
    if (r.home[6]) r.home[6][i] = (T)(S4 + D * (4 * S3 + D * (6 * S2 + D * (4 * s[i] + W * D))));
    if (r.home[5]) r.home[5][i] = (T)(S3 + D * (3 * S2 + D * (3 * s[i] + W * D)));
    if (r.home[4]) r.home[4][i] = (T)(S2 + D * (2 * s[i] + W * D));
  }
}

#define INSTANTIATE(T)                                                     \
  template void carried_totals<T>(Road<T> &);                             \
  template int32_t look_at_kept_state<T>(Road<T> &, const int32_t *, bool); \
  template void resume_accumulation<T>(Road<T> &);                        \
  template void keep_state<T>(Road<T> &);                                 \
  template void keep_outputs<T>(Road<T> &);                               \
  template void settle_kept_matrix<T>(Road<T> &);                            \
  template void correct_given_mean_products<T>(Road<T> &);
INSTANTIATE(double)
INSTANTIATE(float)
#undef INSTANTIATE

}  // namespace cvn::stats
