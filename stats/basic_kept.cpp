// Stage 3 of the observation road: the state kept between portions.  A
// call continues the previous ones: the two reals at sumOfWeights and the
// result arrays carry the accumulation from call to call, and the task keeps
// beside them (QstSSTask.basicWork) what those arrays cannot hold.  Here a
// call finds out what the task kept, resumes the accumulation from it and
// from the caller's arrays (in the scale it is taken in), and at the end
// keeps the state the next call resumes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "stats/basic_road.h"

extern "C" double __qstdSqrt(double x);

namespace cvn::stats {
namespace {

// What a task keeps between observation-road calls (QstSSTask.basicWork),
// valid for the next call only when its weight totals, p and element type
// are those recorded:
// - the slot arrays, so that the next call can resume slots that have no
//   caller array to carry them (the third central sum behind a kurtosis, for
//   instance) or whose stored estimate says nothing of them (the variance of
//   a single observation about a given mean, x/0), and with them the given
//   mean;
// - beside a slot whose caller array holds something else than the slot
//   accumulates (a sum where a mean is kept, a moment where a central sum
//   is), that array as the call left it: when the next call finds it
//   unchanged it resumes the slot as it was, not from the rounded product
//   or quotient the array holds (which would move the mean of a constant
//   stream, and leave it a spread);
// - under the given-mean method, when a matrix is wanted in portions, the
//   matrix of products of deviations from the given mean and the weighted
//   sums of those deviations (add_mean_correction), so that the next call
//   resumes them as they are rather than from the stored matrix, in which
//   the portions' deviations from the mean have been added to them;
// - after a call that took the data scaled by powers of two (see
//   next_exponents), the slots, and when a matrix is wanted the work
//   matrix, as that call left them, in the scale of its exponents, which
//   are kept beside them, and every caller array beside a slot as the call
//   left it: the next call resumes in that scale (or takes another), so
//   that sums beyond the element type, or below its normal numbers, carry
//   on;
// - after a call whose divisor W - W2/W the totals, as the caller holds
//   them in the element type, do not hold to 2^-12 (a dominant weight in
//   float, whose square W2 keeps nothing of the other weights), the slots,
//   and when a covariance or correlation is wanted the work matrix and the
//   caller's matrix as the call left it: the next call resumes the
//   variance and the sums of products from them, not from the stored
//   estimates times a divisor the totals no longer give, and is refused
//   where it would have to.
struct alignas(64) KeptHeader {
  int64_t p;
  int64_t elementSize;
  uint32_t slots;             // bit k: slot k is stored; and the kKept bits below
  unsigned char totals[16];   // the two totals the caller was given back, as stored
};
static_assert(sizeof(KeptHeader) == 64);
constexpr uint32_t kKeptAboutGivenMean = 1u << 7;
constexpr uint32_t kKeptExactCorrection = 1u << 8;  // see add_mean_correction
constexpr uint32_t kKeptScaled = 1u << 16;        // slots in the scale of the kept exponents
constexpr uint32_t kKeptScaledMatrix = 1u << 17;  // and the work matrix too
constexpr uint32_t kKeptDivisorLost = 1u << 18;   // the totals do not hold the divisor
constexpr uint32_t kKeptWrittenMatrix = 1u << 19;  // the work matrix and the caller's one are kept
constexpr int kKeptOutputShift = 9;  // bit 9 + k: slot k's caller array is kept

// Byte offsets in the kept block: slots (7 p reals), the caller's arrays
// beside them (7 p reals), the exponents of the slots' scale (p int32),
// matrix (p x p reals), sums of deviations (p doubles), the caller's matrix
// (p x p reals), and its size with all of them.
struct KeptLayout {
  size_t exponents, matrix, sums, written, bytes;
};
template <class T>
KeptLayout kept_layout(int64_t p) {
  auto up = [](size_t b) { return (b + 63) & ~(size_t)63; };
  KeptLayout l;
  l.exponents = up(sizeof(KeptHeader) + 14 * (size_t)p * sizeof(T));
  l.matrix = up(l.exponents + (size_t)p * sizeof(int32_t));
  l.sums = up(l.matrix + (size_t)p * (size_t)p * sizeof(T));
  l.written = up(l.sums + (size_t)p * sizeof(double));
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
template <class T>
T *kept_matrix(void *kept, int64_t p) {
  return reinterpret_cast<T *>(static_cast<char *>(kept) + kept_layout<T>(p).matrix);
}
template <class T>
double *kept_sums(void *kept, int64_t p) {
  return reinterpret_cast<double *>(static_cast<char *>(kept) + kept_layout<T>(p).sums);
}
template <class T>
int32_t *kept_exponents(void *kept, int64_t p) {
  return reinterpret_cast<int32_t *>(static_cast<char *>(kept) + kept_layout<T>(p).exponents);
}
// The caller's matrix (the source of the work matrix) as the last call left
// it.
template <class T>
T *kept_written(void *kept, int64_t p) {
  return reinterpret_cast<T *>(static_cast<char *>(kept) + kept_layout<T>(p).written);
}

// Reals of the caller's matrix in its layout.
inline int64_t matrix_reals(int64_t p, MatrixLayout layout) { return layout.full ? p * p : p * (p + 1) / 2; }

// The caller's array beside slot k: the home, or the one a buffer fills from.
template <class T>
const T *output_of(const Road<T> &r, int k) {
  return r.isBuffer[k] ? r.fillFrom[k] : r.home[k];
}

// The given-mean matrix is the weighted sum of x x^T less W g g^T.  Far
// from zero both terms are huge and nearly equal, so it is never formed
// that way: the matrix C of products of deviations y = x - g and the sums
// s = sum w y are accumulated instead (both small, nothing cancels), and
//   sum w x x^T - W g g^T = C + s g^T + g s^T                           (1)
// exactly, since sum w x = s + W g.
//
// A new given mean g' = g - D moves them without cancelling either:
//   C' = C + s D^T + D s^T + W D D^T,   s' = s + W D.                   (2)
template <class T>
void move_centre(T *C, double *s, int64_t p, double W, const T *from, const T *to) {
  bool same = true;
  for (int64_t i = 0; i < p; ++i) same &= from[i] == to[i];
  if (same) return;
  for (int64_t a = 0; a < p; ++a) {
    const double Da = (double)from[a] - (double)to[a];
    for (int64_t b = 0; b <= a; ++b) {
      const double Db = (double)from[b] - (double)to[b];
      C[a * p + b] = (T)((double)C[a * p + b] + ((s[a] * Db + Da * s[b]) + W * Da * Db));
    }
  }
  for (int64_t i = 0; i < p; ++i) s[i] += W * ((double)from[i] - (double)to[i]);
}

// Completes (1): adds s g^T + g s^T to C.  u = s / W is the distance of
// the data's mean from g.  When it is within 4 + sqrt(N) units in the last
// place of g (N = W^2 / W2, the number of observations when they weigh
// alike), g is the data's mean as a mean computed in the element type can
// give it (correctly rounded, or summed pairwise or one observation after
// another), and the matrix is the sum of products of deviations from the
// mean: the correction is left out.  It is then far below the rounding of
// the terms of x x^T - g g^T themselves (about N units of their last
// place), and leaving it out keeps the covariance of data far from zero
// what it is, never a negative variance.  (`exact`: a part of the
// accumulation is known only through its stored matrix, s covers the rest,
// and the correction is always added.)  s is overwritten.
template <class T>
void add_mean_correction(T *C, double *s, int64_t p, double W, double W2, const T *g, bool exact) {
  const double ulps = 4 + std::sqrt(W * W / W2);
  for (int64_t i = 0; i < p; ++i) {
    const T a = std::fabs(g[i]);
    const double ulp = (double)std::nextafter(a, std::numeric_limits<T>::infinity()) - (double)a;
    if (!exact && std::fabs(s[i] / W) <= ulps * ulp) s[i] = 0;
  }
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b)
      C[a * p + b] = (T)((double)C[a * p + b] + (s[a] * (double)g[b] + (double)g[a] * s[b]));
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
int32_t look_at_kept_state(Road<T> &r, const int32_t *exponents, bool mayRedo) {
  const int64_t p = r.p;
  const T *totals = r.totals;
  // What the last call kept is valid for this one when its weight totals, p
  // and element type are these.
  void *kept = r.kept = r.task->basicWork;
  const KeptHeader *before = static_cast<const KeptHeader *>(kept);
  r.keptValid = kept && totals && before->p == p && before->elementSize == (int64_t)sizeof(T) &&
                std::memcmp(before->totals, totals, 2 * sizeof(T)) == 0;
  const bool resuming = totals && totals[0] != 0 && totals[0] == totals[0];
  // Scaled data (see kRedoScaled): the exponents asked for, and those of the
  // state the task kept, which carries on in its scale.
  const bool scalable = r.method != kGivenMean;
  r.keptScaled = scalable && r.keptValid && resuming && (before->slots & kKeptScaled);
  r.keptE = r.keptScaled ? kept_exponents<T>(kept, p) : nullptr;
  r.scaled = scalable && (exponents || r.keptScaled);
  r.mayRedo = scalable && mayRedo;
  // The caller's matrix holds a covariance or correlation: estimates divided
  // by W - W2/W, as the variance (central moment 2, where its moment array
  // carries slot 4) is.
  const bool divisorMatrix = r.wantMatrix && !r.sourceIsCrossProduct;
  const bool divisorSlot = r.used(4) && r.marked[4];
  // The last call's divisor is not held by the totals it left: the call
  // resumes those estimates from the kept state, or not at all.
  if (r.keptValid && resuming && (before->slots & kKeptDivisorLost)) {
    if (divisorMatrix) {
      r.keptDivisorMatrix = (before->slots & kKeptWrittenMatrix) &&
                            std::memcmp(r.source, kept_written<T>(kept, p),
                                        (size_t)matrix_reals(p, r.sourceLayout) * sizeof(T)) == 0;
      if (!r.keptDivisorMatrix) return QST_SS_ERR_SUM_OF_WEIGHTS;
    }
    if (divisorSlot) {
      const T *output = output_of(r, 4);
      if (!(before->slots >> (kKeptOutputShift + 4) & 1) || !(before->slots >> 4 & 1) ||
          std::memcmp(output, kept_output<T>(kept, p, 4), (size_t)p * sizeof(T)) != 0)
        return QST_SS_ERR_SUM_OF_WEIGHTS;
    }
  }
  // The state to keep: needed when the call continues an accumulation and
  // some used slot has no caller array or one that holds something else,
  // and for the given mean (with its matrix, when a matrix is wanted and the
  // call continues one).  In scale, every slot and the matrix are kept:
  // what the caller's arrays store may be beyond the type.  Where the
  // totals after the call may not hold its divisor (from the call's own
  // weights, with room for the rounding of their sums), the slots, the
  // matrix and the caller's matrix.
  bool divisorLost = false;
  if (totals && (divisorMatrix || divisorSlot)) {
    const double W = (double)totals[0] + (r.weights ? r.weighing.W : (double)r.n);
    const double W2 = (double)totals[1] + (r.weights ? r.weighing.W2 : (double)r.n);
    divisorLost = !divisor_held<T>(W, W2, 0x1p-20);
  }
  r.keepWritten = divisorLost && divisorMatrix;
  r.keepMatrix = totals && r.wantMatrix && (r.method == kGivenMean || r.scaled || r.keepWritten);
  r.keep = r.method == kGivenMean || (totals && (r.scaled || divisorLost));
  for (int k = 0; k < 7; ++k) r.keep |= totals && ((r.isBuffer[k] && !r.fillFrom[k]) || r.marked[k]);
  // Only a task that the task routines made is deleted by them, with what
  // it keeps: the records that the library's own routines fill in for a
  // call of theirs keep nothing.
  if (r.task->kindTag != CVN_KIND_SS_TASK) r.keep = r.keepMatrix = r.keepWritten = false;
  const KeptLayout keptLayout = kept_layout<T>(p);
  r.keptBytes = r.keepWritten ? keptLayout.bytes : r.keepMatrix ? keptLayout.written : keptLayout.matrix;
  return 0;
}

namespace {

// The weight cells, the totals carried into the call, and what of the
// kept state this call resumes.
template <class T>
void resume_totals(Road<T> &r) {
  const KeptHeader *before = static_cast<const KeptHeader *>(r.kept);
  double *cells = r.cells = r.nThreads > 1 ? at<double>(r.block, r.offsets.cells) : r.localCell;
  std::fill(cells, cells + 4 * r.nThreads, 0.0);
  if (r.totals) {
    cells[0] = r.totals[0];
    cells[1] = r.totals[1];
  }
  r.W = cells[0];
  r.W2 = cells[1];
  // An accumulation to continue: any total weight but 0 (negative weights
  // give a negative one) or NaN.
  r.resume = r.W != 0 && r.W == r.W;
  r.keptSlots = r.resume && r.keptValid;
  r.keptCentred = r.keptSlots && r.method == kGivenMean && r.wantMatrix && (before->slots & kKeptAboutGivenMean) &&
                  (before->slots & 1);
  r.keptScaledMatrix = r.keptScaled && r.wantMatrix && (before->slots & kKeptScaledMatrix);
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
  const bool fromKept = r.keptCentred || r.keptScaledMatrix || r.keptDivisorMatrix;
  if (r.matrixCopy) {
    work = at<T>(r.block, r.offsets.matrix);
    if (!fromKept) unpack_matrix(r.source, r.sourceLayout, p, work);
  }
  if (fromKept) {
    const T *from = kept_matrix<T>(r.kept, p);
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b <= a; ++b)
        work[a * p + b] =
            rescaled(from[a * p + b], 1, r.kept_scale_of(a) + r.kept_scale_of(b), r.scale_of(a) + r.scale_of(b));
  } else if (!r.sourceIsCrossProduct && !resume) {
    std::fill(work, work + p * p, T(0));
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

// The home arrays: buffers filled from the caller's arrays or the kept
// slots; then every slot turned into what it accumulates (stored sums into
// means, stored moments into central sums) in the call's scale, or set to
// zero for a fresh start.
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
  const bool *marked = r.marked, *isBuffer = r.isBuffer;
  auto keptValue = [&](int k, int64_t i) {
    return rescaled(kept_slot<T>(kept, p, k)[i], kSlotDegree[k], r.kept_scale_of(i), r.scale_of(i));
  };
  for (int k = 0; k < 7; ++k) {
    if (!isBuffer[k]) continue;
    home[k] = at<T>(r.block, r.offsets.home[k]);
    if (resume && fillFrom[k]) {
      std::copy(fillFrom[k], fillFrom[k] + p, home[k]);
    } else if (keptSlots && (before->slots >> k & 1)) {
      for (int64_t i = 0; i < p; ++i) home[k][i] = keptValue(k, i);
    } else {
      std::fill(home[k], home[k] + p, T(0));
    }
  }
  // Continue (turn stored sums into means and stored moments into central
  // sums) or start afresh.
  if (resume) {
    const double factor[7] = {1 / W, 1 / W, 1 / W, 1 / W, unbiased_divisor(W, W2), W, W};
    // The caller's values in this call's scale, those of marked arrays
    // turned into what their slots accumulate.  An array that holds what
    // this task left there resumes its slot as the task kept it (after a
    // call in scale the output may have lost the slot's digits below the
    // normal numbers, or be beyond the type).
    for (int k = 0; k < 7; ++k) {
      const bool inScale = scaled && home[k] && !(isBuffer[k] && !fillFrom[k]);
      if (!marked[k] && !inScale) continue;
      const bool left = keptSlots && (before->slots >> (kKeptOutputShift + k) & 1);
      const T *written = left ? kept_output<T>(kept, p, k) : nullptr;
      for (int64_t i = 0; i < p; ++i) {
        if (written && std::memcmp(&home[k][i], &written[i], sizeof(T)) == 0)
          home[k][i] = keptValue(k, i);
        else if (marked[k])
          home[k][i] = (T)(std::ldexp((double)home[k][i], -kSlotDegree[k] * r.scale_of(i)) * factor[k]);
        else
          home[k][i] = rescaled(home[k][i], kSlotDegree[k], 0, r.scale_of(i));
      }
    }
    // A stored estimate that is not finite, with finite data, gives nothing
    // back: the variance of a single observation (0/0 about its own mean,
    // x/0 about a given one), or one beyond the type.  The slot kept for
    // these totals has it; without one, the sum of squares about its own
    // mean is 0 where the variance is NaN (an infinite one stays so).
    // (Non-finite data leave a non-finite mean, which carries on into every
    // estimate.)
    for (int k = 0; k < 7; ++k) {
      if (!home[k] || (k == 0 && method == kGivenMean)) continue;
      const bool fromKept = keptSlots && (before->slots >> k & 1);
      if (!fromKept && (k != 4 || method == kGivenMean)) continue;
      for (int64_t i = 0; i < p; ++i)
        if (fromKept ? !std::isfinite(home[k][i]) : std::isnan(home[k][i]))
          home[k][i] = fromKept ? keptValue(k, i) : T(0);
    }
  } else if (W == 0) {
    for (int k = 0; k < 7; ++k)
      if (home[k] && !(k == 0 && method == kGivenMean)) std::fill(home[k], home[k] + p, T(0));
    if (r.work) std::fill(r.work, r.work + p * p, T(0));
  }
}

// Given mean with a matrix: the work matrix goes over to the products of
// deviations from the given mean g, beside the sums of those deviations
// (move_centre, add_mean_correction).  Kept for these totals, they are
// moved from the mean the last call was given; otherwise the stored matrix
// (about the last given mean, or g) is the weighted sum of x x^T less
// W g0 g0^T, that is less W g g^T once W (g0 g0^T - g g^T) is added, and
// of the data behind it nothing more is known.
template <class T>
void centre_on_given_mean(Road<T> &r) {
  if (!r.centredProducts) return;
  const int64_t p = r.p;
  const double W = r.W;
  void *kept = r.kept;
  const KeptHeader *before = static_cast<const KeptHeader *>(kept);
  T *work = r.work;
  double *centredSums = r.centredSums = at<double>(r.block, r.offsets.centredSums);
  const T *g = r.home[0];
  std::fill(centredSums, centredSums + p, 0.0);
  if (r.keptCentred) {
    const double *from = kept_sums<T>(kept, p);
    std::copy(from, from + p, centredSums);
    move_centre(work, centredSums, p, W, kept_slot<T>(kept, p, 0), g);
    r.exactCorrection = (before->slots & kKeptExactCorrection) != 0;
  } else if (r.resume) {
    const T *g0 = r.keptSlots && (before->slots & 1) ? kept_slot<T>(kept, p, 0) : g;
    for (int64_t a = 0; a < p; ++a) {
      const double Da = (double)g0[a] - (double)g[a];
      for (int64_t b = 0; b <= a; ++b) {
        const double Db = (double)g0[b] - (double)g[b];
        work[a * p + b] = (T)((double)work[a * p + b] + W * (Da * (double)g0[b] + (double)g[a] * Db));
      }
    }
    r.exactCorrection = true;
  }
}

}  // namespace

template <class T>
void resume_accumulation(Road<T> &r) {
  resume_totals(r);
  resume_matrix(r);
  resume_slots(r);
  centre_on_given_mean(r);
  // What the accumulation carries into the call, for the scale of the next
  // attempt.
  r.carried = r.offsets.carried ? at<double>(r.block, r.offsets.carried) : nullptr;
  if (r.carried) carried_sizes(r.p, r.method, r.home, r.resume ? r.work : nullptr, r.W, r.carried);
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
  KeptHeader header{};
  header.p = p;
  header.elementSize = sizeof(T);
  // The totals exactly as the caller will hold them.  (Kept as bytes: GCC 12
  // at -O2 folds a double -> float -> double round trip stored into a
  // record, which would make the comparison fail.)
  const T stored[2] = {(T)cells[0], (T)cells[1]};
  std::memcpy(header.totals, stored, sizeof stored);
  for (int k = 0; k < 7; ++k)
    if (r.home[k]) {
      header.slots |= 1u << k;
      std::copy(r.home[k], r.home[k] + p, kept_slot<T>(kept, p, k));
    }
  if (r.scaled) {
    header.slots |= kKeptScaled | (r.keepMatrix ? kKeptScaledMatrix : 0);
    std::copy(r.e, r.e + p, kept_exponents<T>(kept, p));
  }
  const bool divisorLost = r.totals && !divisor_held<T>(cells[0], cells[1], 0x1p-12);
  if (divisorLost) header.slots |= kKeptDivisorLost;
  if (r.keepMatrix) {
    T *to = kept_matrix<T>(kept, p);
    for (int64_t a = 0; a < p; ++a) std::copy(r.work + a * p, r.work + a * p + a + 1, to + a * p);
  }
  if (r.keepMatrix && r.method == kGivenMean) {
    std::copy(r.centredSums, r.centredSums + p, kept_sums<T>(kept, p));
    // A matrix of which a part is known only through a stored one stays so.
    header.slots |= kKeptAboutGivenMean | (r.exactCorrection ? kKeptExactCorrection : 0);
  }
  *static_cast<KeptHeader *>(kept) = header;
}

template <class T>
void keep_outputs(Road<T> &r) {
  if (!r.keep) return;
  const int64_t p = r.p;
  KeptHeader *header = static_cast<KeptHeader *>(r.kept);
  if (r.keepWritten) {
    std::copy(r.source, r.source + matrix_reals(p, r.sourceLayout), kept_written<T>(r.kept, p));
    header->slots |= kKeptWrittenMatrix;
  }
  for (int k = 0; k < 7; ++k) {
    const T *output = output_of(r, k);
    if (!r.home[k] || !output || !(r.marked[k] || r.scaled)) continue;
    std::copy(output, output + p, kept_output<T>(r.kept, p, k));
    header->slots |= 1u << (kKeptOutputShift + k);
  }
}

template <class T>
void correct_given_mean_products(Road<T> &r) {
  if (r.centredProducts && r.cells[0] != 0)
    add_mean_correction(r.work, r.centredSums, r.p, r.cells[0], r.cells[1], r.home[0], r.exactCorrection);
}

#define INSTANTIATE(T)                                                     \
  template int32_t look_at_kept_state<T>(Road<T> &, const int32_t *, bool); \
  template void resume_accumulation<T>(Road<T> &);                        \
  template void keep_state<T>(Road<T> &);                                 \
  template void keep_outputs<T>(Road<T> &);                               \
  template void correct_given_mean_products<T>(Road<T> &);
INSTANTIATE(double)
INSTANTIATE(float)
#undef INSTANTIATE

}  // namespace cvn::stats
