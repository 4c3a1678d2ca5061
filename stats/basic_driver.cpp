// The basic-estimate driver and its worker.
//
// Observation road (one-pass, direct and given-mean methods): the
// observations are cut into one block per thread; each thread folds its block
// into its own weight cell, slot arrays and matrix with a kernel from the
// table (the power-sum methods with a matrix fold it chunk by chunk and add
// each chunk's raw products, in double, between the kernel calls); the
// driver merges the threads into thread 0 with the pairwise update rules,
// writes the matrix outputs and finishes.  From-sums road: moments,
// covariance and correlation from sums the caller supplies.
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
#include <limits>

#include "frame/threads.h"
#include "stats/basic.h"
#include "stats/blas.h"
#include "stats/power_of_two.h"
#include "stats/products.h"

extern "C" double __qstdSqrt(double x);

namespace cvn::stats {
namespace {

constexpr int kObservationShift = 4;        // one thread per 2^4 observations at most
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
  const T *givenWeights;  // the caller's weights; `weights` are they times 2^weightScale
  T *scaledWeights;       // where the threads scale them (`weights`), or null
  int32_t weightScale;
  double *cells;        // four per thread: W, W2, two reserved
  T *slots[7];          // thread 0: the home arrays (null: slot unused)
  T *threadSlots[7];    // threads 1..: (nThreads - 1) * p reals per used slot
  T *matrix;            // thread 0: the work matrix, or null
  T *threadMatrices;    // threads 1..: (nThreads - 1) p x p, or null
  double *scratch;      // per thread the rows of a chunk's products, or null
  double *chunkState;   // per thread 8 p: the accumulators of a chunked block and the
                        // sums of w x (direct method), or null
  T *chunkSlots;        // per thread 7 p: the slots of one chunk
  double *productSums;  // float: per thread p x p, the products of a chunked block
  int64_t chunk;        // observations per chunk of products
  int64_t scratchSize;  // doubles of scratch per thread
  int32_t level, byVariable, wantMatrix, nLow, nCentral;
  Method method;
  const QstSSBasicKernel<T> *table;
  std::atomic<int32_t> status;
};

// C += alpha x x^T over the maintained triangle, in double.
template <class T>
void add_outer(int64_t p, double alpha, const T *x, double *C) {
  if (alpha == 0) return;
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b) C[a * p + b] += alpha * (double)x[a] * (double)x[b];
}

// y[j] = x[j] - g for j < len (y may be x); returns the sum of the y[j],
// four vectors of lanes at a time.
template <class S>
double centre_row(const S *x, int64_t len, double g, double *y) {
  constexpr int64_t L = kLanes;
  const V gv = V(g);
  V s[4] = {V(0.0), V(0.0), V(0.0), V(0.0)};
  int64_t j = 0;
  for (; j + 4 * L <= len; j += 4 * L)
    for (int q = 0; q < 4; ++q) {
      const V d = load(x + j + q * L) - gv;
      d.store(y + j + q * L);
      s[q] = s[q] + d;
    }
  double total = sum((s[0] + s[1]) + (s[2] + s[3]));
  for (; j < len; ++j) total += y[j] = (double)x[j] - g;
  return total;
}

// y[j] = x[j], or 0 where the weight w[j] is 0, and yw[j] = w[j] y[j], for
// j < len (y may be x), four lanes at a time.
template <class S, class T>
void weigh_row(const S *x, const T *w, int64_t len, double *y, double *yw) {
  constexpr int64_t L = kLanes;
  int64_t j = 0;
  for (; j + L <= len; j += L) {
    const V wv = load(w + j), v = weighted_only(load(x + j), wv);
    v.store(y + j);
    (v * wv).store(yw + j);
  }
  for (; j < len; ++j) {
    y[j] = weighted_only((double)x[j], (double)w[j]);
    yw[j] = y[j] * (double)w[j];
  }
}

// Adds the products of observations a .. a + len - 1 to a p x p matrix:
// the sums of y y^T (w y y^T weighted), in double, and to `sums`, when
// given, the sums of y (w y), where y = x, or x - g when a centre g is
// given.  Unweighted data stored by variable and not centred are read in
// place; otherwise the chunk goes through rows by variable in scratch, and
// weighted, the values of weight zero are left out of both copies (so that
// an infinite value there adds nothing).
template <class T>
void add_chunk_products(const Context<T> &c, int64_t a, int64_t len, double *scratch,
                        double *matrix, double *sums, const double *centre) {
  const int64_t p = c.p;
  if (c.byVariable && !c.weights && !centre) {
    add_products(p, len, c.data + a, c.n, c.data + a, c.n, matrix, p);
    if (sums) add_row_sums(p, len, c.data + a, c.n, sums);
    return;
  }
  double *X = scratch, *Xw = scratch + p * len;
  const T *w = c.weights ? c.weights + a : nullptr;
  // Weighted rows stored by variable and not centred are weighed as they
  // are copied; the others once they are in X.
  const bool weighedIn = c.byVariable && w && !centre;
  // Centred, the sums of the deviations are made on the way (weighted,
  // those of w (x - g) after the weights).
  double *deviationSums = centre && !w ? sums : nullptr;
  if (weighedIn) {
    for (int64_t i = 0; i < p; ++i) weigh_row(c.data + i * c.n + a, w, len, X + i * len, Xw + i * len);
  } else if (c.byVariable) {
    for (int64_t i = 0; i < p; ++i) {
      const double s = centre_row(c.data + i * c.n + a, len, centre[i], X + i * len);
      if (deviationSums) deviationSums[i] += s;
    }
  } else {
    gather_rows(c.data, p, a, len, 0, p, X, len);
    if (centre)
      for (int64_t i = 0; i < p; ++i) {
        const double s = centre_row(X + i * len, len, centre[i], X + i * len);
        if (deviationSums) deviationSums[i] += s;
      }
  }
  if (!w) {
    add_products(p, len, X, len, X, len, matrix, p);
    if (sums && !centre) add_row_sums(p, len, X, len, sums);
    return;
  }
  if (!weighedIn)
    for (int64_t i = 0; i < p; ++i) weigh_row(X + i * len, w, len, X + i * len, Xw + i * len);
  add_products(p, len, Xw, len, X, len, matrix, p);
  if (sums && centre)
    for (int64_t i = 0; i < p; ++i) sums[i] += centre_row(Xw + i * len, len, 0.0, Xw + i * len);
  else if (sums)
    add_row_sums(p, len, Xw, len, sums);
}

template <class D, class S>
void merge_slots(int64_t p, Method method, int nLow, int nCentral, bool weighted, double *c0,
                 const double *ct, D *const *s0, S *const *st);

// Thread t folds its block: observations t * (n / T) up to (t + 1) * (n / T),
// the last thread up to n.
template <class T>
int64_t worker(int64_t t, int64_t, int64_t, void *context) {
  Context<T> &c = *static_cast<Context<T> *>(context);
  const int64_t p = c.p, block = c.n / c.nThreads;
  const int64_t first = t * block, end = t >= c.nThreads - 1 ? c.n : (t + 1) * block;
  double *cell = c.cells + 4 * t;
  // Weights brought to a common scale: each thread scales its own block.
  if (c.scaledWeights) {
    const PowerOfTwo f(c.weightScale);
    for (int64_t j = first; j < end; ++j) c.scaledWeights[j] = (T)f.of((double)c.givenWeights[j]);
  }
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
  auto fold = [&](int64_t a, int64_t e, double *into, T *const *slots) {
    const int32_t r = kernel(a, e, c.n, 0, p, p, c.data, c.weights, 0, into, slots[0], slots[1],
                             slots[2], slots[3], slots[4], slots[5], slots[6], matrix);
    if (r < 0) c.status.store(r, std::memory_order_relaxed);
  };
  // One-pass kernels keep their own matrix.  The power-sum methods add raw
  // products chunk by chunk, unless the driver makes them for all threads at
  // once.
  const bool products = c.method != kOnePass && c.wantMatrix && matrix &&
                        (c.nThreads == 1 || c.threadMatrices);
  if (!products) {
    fold(first, end, cell, s);
    return 0;
  }
  // The thread's products, summed in double: the matrix itself, or in
  // float a p x p buffer that the matrix goes to at the end.
  double *sums = nullptr;
  if constexpr (sizeof(T) == 8) {
    sums = matrix;
  } else {
    sums = c.productSums + t * p * p;
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b <= a; ++b) sums[a * p + b] = matrix[a * p + b];
  }
  // Direct method: the stored sums of products of deviations from the
  // stored mean become raw products again, to be re-centred at the end.
  // Given mean: the products are taken about the given mean itself, and the
  // driver has left the matrix about it.
  if (c.method == kDirect) add_outer(p, cell[0], s[0], sums);
  // Each chunk is folded from nothing into slots of its own and merged into
  // the thread's accumulators, held in double: a float result is rounded
  // once, not once per chunk.
  double *acc[7] = {}, *accCell = cell;
  T *chunk[7] = {};
  for (int k = 0; k < 7; ++k) {
    if (!s[k]) continue;
    if (k == 0 && c.method == kGivenMean) {
      chunk[0] = s[0];
      acc[0] = c.chunkState + 8 * t * p;  // the given mean, in double
    } else {
      chunk[k] = c.chunkSlots + (7 * t + k) * p;
      acc[k] = c.chunkState + (8 * t + k) * p;
    }
    std::copy(s[k], s[k] + p, acc[k]);
  }
  double *scratch = c.scratch ? c.scratch + t * c.scratchSize : nullptr;
  // Direct method in float: the weighted sums of x in double, from which
  // the mean that re-centres the products is made (the chunks' means are
  // rounded to float).  In double the merged running mean is kept, as
  // without products: constant data then keep their mean exactly, which
  // a sum of the data divided by W need not.
  // Given mean: the weighted sums of x - g, for the driver.
  double *xSums = nullptr;
  if (c.method == kDirect && sizeof(T) == 4) {
    xSums = c.chunkState + (8 * t + 7) * p;
    for (int64_t i = 0; i < p; ++i) xSums[i] = cell[0] * (double)s[0][i];
  } else if (c.method == kGivenMean) {
    xSums = c.chunkState + (8 * t + 7) * p;
    std::fill(xSums, xSums + p, 0.0);
  }
  const double *centre = c.method == kGivenMean ? acc[0] : nullptr;  // the given mean, in double
  for (int64_t a = first; a < end; a += c.chunk) {
    const int64_t len = std::min(c.chunk, end - a);
    double chunkCell[4] = {};
    for (int k = 0; k < 7; ++k)
      if (chunk[k] && chunk[k] != s[0]) std::fill(chunk[k], chunk[k] + p, T(0));
    fold(a, a + len, chunkCell, chunk);
    merge_slots<double, T>(p, c.method, c.nLow, c.nCentral, c.weights != nullptr, accCell, chunkCell, acc,
                           chunk);
    add_chunk_products(c, a, len, scratch, sums, xSums, centre);
  }
  if (c.method == kDirect && xSums && cell[0] != 0)
    for (int64_t i = 0; i < p; ++i) acc[0][i] = xSums[i] / cell[0];
  for (int k = 0; k < 7; ++k)
    if (acc[k] && !(k == 0 && c.method == kGivenMean))
      for (int64_t i = 0; i < p; ++i) s[k][i] = (T)acc[k][i];
  // Direct method: re-centre on the mean, in double (W' m m^T off the raw
  // products).
  if (c.method == kDirect) add_outer(p, -cell[0], acc[0], sums);
  if constexpr (sizeof(T) == 4)
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b <= a; ++b) matrix[a * p + b] = (T)sums[a * p + b];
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
//   on.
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
constexpr int kKeptOutputShift = 9;  // bit 9 + k: slot k's caller array is kept

// Byte offsets in the kept block: slots (7 p reals), the caller's arrays
// beside them (7 p reals), the exponents of the slots' scale (p int32),
// matrix (p x p reals), sums of deviations (p doubles), and its size with
// and without the last two.
struct KeptLayout {
  size_t exponents, matrix, sums, bytes;
};
template <class T>
KeptLayout kept_layout(int64_t p) {
  auto up = [](size_t b) { return (b + 63) & ~(size_t)63; };
  KeptLayout l;
  l.exponents = up(sizeof(KeptHeader) + 14 * (size_t)p * sizeof(T));
  l.matrix = up(l.exponents + (size_t)p * sizeof(int32_t));
  l.sums = up(l.matrix + (size_t)p * (size_t)p * sizeof(T));
  l.bytes = l.sums + (size_t)p * sizeof(double);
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

// Centred products of the given-mean method over all n observations, for
// the driver's shared-matrix mode: chunk by chunk, the deviations from g
// into scratch (double, stored as the data are), one rank update each into
// the double matrix M, their sums into s.
template <class T>
void add_centred_products(const T *data, int64_t n, int64_t p, bool byVariable, const T *g,
                          int64_t chunk, double *scratch, double *M, double *s) {
  for (int64_t a = 0; a < n; a += chunk) {
    const int64_t len = std::min(chunk, n - a);
    if (byVariable) {
      for (int64_t i = 0; i < p; ++i) {
        double sum = 0;
        for (int64_t j = 0; j < len; ++j) sum += scratch[i * len + j] = (double)data[i * n + a + j] - (double)g[i];
        s[i] += sum;
      }
      Blas<double>::syrk('U', 'T', (int)p, (int)len, 1, scratch, (int)len, 1, M, (int)p);
    } else {
      for (int64_t j = 0; j < len; ++j)
        for (int64_t i = 0; i < p; ++i) {
          const double y = (double)data[(a + j) * p + i] - (double)g[i];
          scratch[j * p + i] = y;
          s[i] += y;
        }
      Blas<double>::syrk('U', 'N', (int)p, (int)len, 1, scratch, (int)p, 1, M, (int)p);
    }
  }
}

// Folds the co-deviation sums mt of a part (weight Wt, means mean_t) into
// m0 (weight W0, means mean0): the pairwise update of weighted sums of
// products of deviations.  Runs before the means move.
template <class T>
void merge_matrix(int64_t p, double W0, double Wt, const T *mean0, const T *meant, T *m0,
                  const T *mt) {
  if (Wt == 0) return;
  const double g = W0 == 0 ? 0 : W0 * Wt / (W0 + Wt);
  auto d = [&](int64_t i) { return (double)meant[i] - (double)mean0[i]; };
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b)
      m0[a * p + b] = (T)(((double)m0[a * p + b] + (double)mt[a * p + b]) + d(b) * d(a) * g);
}

// Folds the partial results of a part (cell ct, slots st) into another
// (cell c0, slots s0): the pairwise update of weighted means and central
// sums (about the running means; about the given mean they just add).
// The parts are threads, or chunks of a thread's block.
template <class D, class S>
void merge_slots(int64_t p, Method method, int nLow, int nCentral, bool weighted, double *c0,
                 const double *ct, D *const *s0, S *const *st) {
  const double W0 = c0[0], Wt = ct[0];
  if (Wt == 0) return;
  const double n = W0 + Wt, r = 1 / n;
  // Share of part t in the merged weight; Wt / n is exactly 1 when W0 = 0.
  const double lambda = Wt / n;
  const D *mean0 = s0[0];
  const S *meant = st[0];
  auto d = [&](int64_t i) { return (double)meant[i] - (double)mean0[i]; };
  if (nCentral > 0 && method == kGivenMean) {
    // One centre for both parts: the sums add (an infinite sum stays one).
    for (int k = 4; k < 4 + nCentral; ++k)
      for (int64_t i = 0; i < p; ++i) s0[k][i] = (D)((double)s0[k][i] + (double)st[k][i]);
  } else if (nCentral > 0) {
    for (int64_t i = 0; i < p; ++i) {
      const double di = d(i), S20 = s0[4][i], S2t = st[4][i];
      if (nCentral == 3) {
        const double S30 = s0[5][i], S3t = st[5][i];
        s0[6][i] = (D)((double)s0[6][i] + (double)st[6][i] +
                       di * di * di * di * W0 * Wt * (W0 * W0 - W0 * Wt + Wt * Wt) * r * r * r +
                       6 * di * di * (W0 * W0 * S2t + Wt * Wt * S20) * r * r +
                       4 * di * (W0 * S3t - Wt * S30) * r);
      }
      if (nCentral >= 2)
        s0[5][i] = (D)((double)s0[5][i] + (double)st[5][i] +
                       di * di * di * W0 * Wt * (W0 - Wt) * r * r + 3 * di * (W0 * S2t - Wt * S20) * r);
      s0[4][i] = (D)((S20 + S2t) + di * di * W0 * Wt * r);
    }
  }
  // The means move last: the central sums above use the old ones.  A mean
  // that is infinite on either side moves by inf - inf; the weighted average
  // of the two keeps an infinity of one sign (both signs give NaN).  It is
  // also taken where a part that outweighs the other moves the mean below
  // 2^-16 of that other part's mean, whose rounding the move would leave
  // (see fold).
  const bool outweighs = weighted && std::fabs(Wt) > std::fabs(W0);
  for (int k = method == kGivenMean ? 1 : 0; k < nLow; ++k)
    for (int64_t i = 0; i < p; ++i) {
      const double m0 = s0[k][i], mt = st[k][i];
      double m = m0 + lambda * (mt - m0);
      if (!std::isfinite(m) || (outweighs && std::fabs(m) < 0x1p-16 * std::fabs(m0)))
        m = (W0 == 0 ? 0.0 : (W0 * r) * m0) + lambda * mt;
      s0[k][i] = (D)m;
    }
  for (int q = 0; q < 4; ++q) c0[q] += ct[q];
}

// The direct method's products less W m m^T cancel far from zero, so that
// a variable's sum of squared deviations can come out below 0 (NumAcc4's
// readings near 1e7 give -0.064 for a variance of 0.01).  A variable whose
// sum is not positive has no spread that the method can see: its row and
// column become 0, never a negative variance, and its correlations are those
// of a constant variable.  NaN stays NaN.  (Under negative weights every sum
// of squares has the sign of the total weight W.)
template <class T>
void clear_without_spread(T *work, int64_t p, double W) {
  for (int64_t a = 0; a < p; ++a) {
    const T d = work[a * (p + 1)];
    if ((W < 0 ? d < 0 : d > 0) || d != d) continue;
    for (int64_t b = 0; b <= a; ++b) work[a * p + b] = 0;
    for (int64_t b = a + 1; b < p; ++b) work[b * p + a] = 0;
  }
}

// The direct method's products of a variable with infinite or NaN data: its
// own come out NaN (inf - inf), but those with another variable come out
// an infinity where W m_a m_b has the other sign than the sum of products.
// A NaN on the diagonal makes the variable's row and column NaN, as the
// one-pass method gives them.
template <class T>
void nan_beside_nan_spread(T *work, int64_t p) {
  for (int64_t a = 0; a < p; ++a) {
    const T d = work[a * (p + 1)];
    if (d == d) continue;
    for (int64_t b = 0; b < a; ++b) work[a * p + b] = d;
    for (int64_t b = a + 1; b < p; ++b) work[b * p + a] = d;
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

// Weights of one common scale give the same estimates, every estimate
// being a ratio of weighted sums, but only while the total of squared
// weights W2 (and with it W) is a normal double: beyond that W2 underflows
// or overflows and the divisor W - W2/W silently changes (to W, or to
// -inf).  Such weights are brought near 1 by a power of two, which is exact
// (every quantity the kernels form scales by that power or not at all), and
// only the sums, which are not ratios, are scaled back.  Float weights far
// from 1 are brought near it too: the central sums the kernels keep in the
// element type carry the weights' scale (w (x - m)^4 overflows a float
// from weights of 1e30 and deviations of 1e3).  When the
// caller carries the totals between calls they must also be normal numbers
// of the element type, and the call is refused when they cannot be
// (kRefuseScale).  Weights that are not all finite are left to give NaN as
// they do; a margin of 2^8 covers the summation order of the kernels.
// Returns the exponent e of the factor 2^e, 0 when none is needed.
//
// The divisor W - W2/W of the variance and covariance is formed from the two
// totals; when one weight w outweighs all the others together, the divisor,
// about twice their weight, keeps only what the rounding of W2 and W2/W
// (about w 2^-53) leaves of it: beside four weights of 1 it can be off by
// more than 2^-12 from w = 2^43.5 on and has no correct digit from about
// 2^56 (it comes out 0, giving an infinite variance, or of the wrong sign).
// A call that needs the divisor (divisorWanted) is refused when the totals'
// divisor is off by more than 2^-12 of the weights' own, as when the totals
// cannot be represented.
constexpr int kRefuseScale = INT_MIN;

// What weight_scale reads of the weights, taken at a scale 2^e: the largest
// magnitude and the totals W = sum w, V = sum w^2 and D = sum over i < j of
// w_i w_j.  Two runs of weights scanned apart join as
// D = D_a + D_b + W_a W_b (and the totals add), so that each lane of the
// vectors takes its own run, and each thread its block.  The weights are
// all finite when the largest is and V is not NaN (a NaN weight's square
// is the only NaN among the squares and their sums).
struct WeightScan {
  double largest = 0, W = 0, V = 0, D = 0;
  void join(const WeightScan &b) {
    D = (D + b.D) + W * b.W;
    W += b.W;
    V += b.V;
    largest = std::max(largest, b.largest);
  }
  bool finite() const { return std::isfinite(largest) && V == V; }
};

template <bool Scaled, class T>
WeightScan scan_weights(const T *w, int64_t len, PowerOfTwo f) {
  constexpr int64_t L = kLanes, R = 4;  // R runs of lanes
  const V f1 = V(f.f1), f2 = V(f.f2);
  V big[R], sw[R], sq[R], sd[R];
  for (int q = 0; q < R; ++q) big[q] = sw[q] = sq[q] = sd[q] = V(0.0);
  int64_t j = 0;
  for (; j + R * L <= len; j += R * L)
    for (int q = 0; q < R; ++q) {
      V x = load(w + j + q * L);
      if constexpr (Scaled) x = x * f1 * f2;
      big[q] = max(big[q], max(x, -x));
      sd[q] = mul_add(x, sw[q], sd[q]);
      sw[q] = sw[q] + x;
      sq[q] = mul_add(x, x, sq[q]);
    }
  alignas(64) double lanes[4][R][L];
  for (int q = 0; q < R; ++q) {
    big[q].store(lanes[0][q]);
    sw[q].store(lanes[1][q]);
    sq[q].store(lanes[2][q]);
    sd[q].store(lanes[3][q]);
  }
  WeightScan s;
  for (int q = 0; q < R; ++q)
    for (int64_t l = 0; l < L; ++l) s.join({lanes[0][q][l], lanes[1][q][l], lanes[2][q][l], lanes[3][q][l]});
  for (; j < len; ++j) {
    const double x = f.of((double)w[j]);
    s.join({std::fabs(x), x, x * x, 0});
  }
  return s;
}

constexpr int64_t kScanThreads = 64;  // threads of a scan of the weights at most

template <class T>
struct ScanContext {
  const T *weights;
  int64_t n, nThreads;
  PowerOfTwo factor;
  WeightScan *parts;
};

template <class T>
int64_t scan_worker(int64_t t, int64_t, int64_t, void *context) {
  const ScanContext<T> &c = *static_cast<const ScanContext<T> *>(context);
  const int64_t block = c.n / c.nThreads, first = t * block;
  const int64_t end = t >= c.nThreads - 1 ? c.n : first + block;
  const bool scaled = c.factor.f1 != 1 || c.factor.f2 != 1;
  c.parts[t] = scaled ? scan_weights<true>(c.weights + first, end - first, c.factor)
                      : scan_weights<false>(c.weights + first, end - first, c.factor);
  return 0;
}

// The scan of all n weights times 2^e, one block per thread by the
// estimates' rule of threads by their work (threads_for_work).
template <class T>
WeightScan scan_all(const T *weights, int64_t n, int e, const CvnThreadServices *threads) {
  WeightScan parts[kScanThreads];
  ScanContext<T> c{weights, n, threads_for_work(threads, (double)n, kScanThreads), PowerOfTwo(e), parts};
  if (c.nThreads == 1)
    scan_worker<T>(0, 0, 1, &c);
  else
    thread_table(threads).parallelRun(c.nThreads, &c, scan_worker<T>, 0);
  WeightScan s = parts[0];
  for (int64_t t = 1; t < c.nThreads; ++t) s.join(parts[t]);
  return s;
}

// Within 2^+-kPlainTotals of 1 the weights' totals are taken as they are:
// nothing overflows, and they are those at the scale 2^e times 2^-e (the
// squares 2^-2e) but for squares that underflow, below 2^-500 of the
// largest.
constexpr int kPlainTotals = 256;

// Whether two of the weights are not zero while one of them, at the scale
// 2^e, is below the normal numbers of the element type: their ratio is
// beyond the type, and the product of the two (the divisor's part of them)
// is lost.
template <class T>
bool ratio_beyond_the_type(const T *weights, int64_t n, int e) {
  const PowerOfTwo f(e);
  int64_t nonzero = 0;
  bool lost = false;
  for (int64_t j = 0; j < n; ++j) {
    if (weights[j] == 0) continue;
    ++nonzero;
    lost |= !std::isnormal((T)f.of((double)weights[j]));
  }
  return nonzero >= 2 && lost;
}

// Totals carried between calls are held in the element type: each may be
// half a unit in its last place from the totals of the weights behind it,
// and the divisor W - W2/W after this call (totals W, W2 of everything,
// carried W0, W20) moves by up to
//   h(W0) (1 + W2/W^2) + h(W20) / |W|
// for halves h of those units.  Where that is beyond 2^-12 of the divisor
// (a dominant weight in an earlier portion, whose square the float total
// holds to 2^-24 of it, leaves a later portion's divisor nothing right),
// the call is refused: the totals as the task carries them no longer hold
// the divisor.  A call that adds no weight leaves it as it was.
template <class T>
bool carried_totals_hold(const T *totals, double addedW, double addedW2) {
  const T W0 = totals[0], W20 = totals[1];
  if (W0 == 0 || W0 != W0 || (addedW == 0 && addedW2 == 0)) return true;
  auto half_unit = [](T v) {
    const T a = std::fabs(v);
    return ((double)std::nextafter(a, std::numeric_limits<T>::infinity()) - (double)a) / 2;
  };
  const double W = (double)W0 + addedW, W2 = (double)W20 + addedW2;
  const double moved = half_unit(W0) * (1 + std::fabs(W2 / W / W)) + half_unit(W20) / std::fabs(W);
  return moved <= 0x1p-12 * std::fabs(unbiased_divisor(W, W2));
}

// The scale of the weights and what the scan of them found.
struct WeightScale {
  int e = 0;           // weights times 2^e; kRefuseScale: the call is refused
  double largest = 0;  // the largest magnitude (at scale 1)
  double W = 0, W2 = 0;  // the call's totals (at scale 1)
};

template <class T>
WeightScale weight_scale(const T *weights, int64_t n, const T *totals, bool divisorWanted,
                         const CvnThreadServices *threads) {
  const WeightScan plain = scan_all(weights, n, 0, threads);
  WeightScale out{0, plain.largest, plain.W, plain.V};
  const double W2 = (totals ? (double)totals[1] : 0.0) + plain.V, largest = plain.largest;
  const bool any = (totals && totals[1] != 0) || largest != 0;
  if (!any || !plain.finite()) return out;
  auto refuse = [&] {
    out.e = kRefuseScale;
    return out;
  };
  if (divisorWanted) {
    // The totals as the kernels form them, at a scale where nothing
    // overflows; the test is a ratio, so the scale does not change it.
    // Beside them the divisor from the weights themselves, 2 D / W, which
    // has no such cancellation.  The scale follows the carried totals too,
    // so that a portion of small weights after large ones does not
    // overflow them.
    double size = largest;
    if (totals) size = std::max({size, std::fabs((double)totals[0]), std::sqrt(std::fabs((double)totals[1]))});
    int e = size > 0 && std::isfinite(size) ? -std::ilogb(size) : 0;
    if (std::abs(e) <= kPlainTotals) e = 0;
    WeightScan all;
    if (totals) {
      all.W = std::ldexp((double)totals[0], e);
      all.V = std::ldexp((double)totals[1], 2 * e);
      all.D = (all.W * all.W - all.V) / 2;
    }
    all.join(e == 0 ? plain : scan_all(weights, n, e, threads));
    // With one weight that is not zero the divisor is 0, which the totals
    // give within their rounding (w - w^2/w): the estimates are 0/0, or the
    // central sums about a given mean over it, which a later portion takes
    // back.  Products of weights that underflow leave D = 0 beside two
    // weights that are not zero: no scale holds both.
    const double W = all.W, fromTotals = W - all.V / W, fromWeights = 2 * all.D / W;
    const double tolerance = fromWeights != 0 ? 0x1p-12 * std::fabs(fromWeights) : 0x1p-50 * std::fabs(W);
    if (W != 0 && !(std::fabs(fromTotals - fromWeights) <= tolerance)) return refuse();
    if (W != 0 && all.D == 0 && ratio_beyond_the_type(weights, n, e)) return refuse();
    if (totals && !carried_totals_hold(totals, plain.W, plain.V)) return refuse();
  }
  using L = std::numeric_limits<T>;
  const double low = 256 * (totals ? (double)L::min() : std::numeric_limits<double>::min());
  const double high = (totals ? (double)L::max() : std::numeric_limits<double>::max()) / 256;
  const bool representable = !(W2 < low) && !(W2 > high);  // NaN totals are left as they are
  if (totals) return representable ? out : refuse();
  const bool farFromOne = sizeof(T) == 4 && !(largest >= 0x1p-32 && largest <= 0x1p32);
  if (!representable || farFromOne) out.e = -std::ilogb(largest);
  return out;
}

// Data near either end of the range: their sums of powers, weighted
// values, central sums and products can leave the normal numbers of the
// element type where the estimates made from them do not (in float the
// slots and the matrix, which are floats; in double every sum).  At the top
// they overflow; at the bottom they underflow and lose their digits, and a
// wrong result looks ordinary (a skewness of 0.96 for 0.81, a kurtosis of
// -3), so a check for results that are not finite cannot see them.  So a
// call looks at the magnitudes of what it accumulated (check_magnitudes):
// where they are all comfortably among the normal numbers, nothing that the
// estimates need can have left them, and the call stands; otherwise the
// data of the variables concerned are scanned, and those that a scale helps
// (next_exponents) are taken again times 2^-e(i), e(i) bringing the largest
// magnitude among their data and what the call carries from earlier calls
// into [1/2, 1).  Every quantity of degree d in the data then scales by
// 2^-d e(i) exactly (a power of two changes no rounding while nothing
// leaves the range), the estimates come out as without the scale, and the
// outputs are scaled back at the end, each rounded once (OutputScale).
// What carries the accumulation from earlier calls is brought to the scale
// where it is read.  (Not under the given mean, whose task keeps a matrix
// and a mean of its own.)
constexpr int32_t kRedoScaled = 1;  // an attempt's status: take the call again, scaled

// Every quantity the checks accept is at least 2^kLowest: 2^128 above the
// smallest normal double (the subnormal rounding of up to 2^64 terms is then
// below 2^-53 of it), 2^24 above the smallest normal float (a float slot is
// rounded once from the double the kernels sum in).
template <class T>
constexpr int kLowest = sizeof(T) == 8 ? -1022 + 128 : -126 + 24;

// v (of the given degree in the data) from scale exponent `from` to `to`.
template <class T>
T rescaled(T v, int degree, int32_t from, int32_t to) {
  return from == to ? v : std::ldexp(v, degree * (from - to));
}

// Whether matrix entry v holds, and so does the covariance made of it when
// the next call resumes from that (carry: the covariance factor, else 1).
template <class T>
bool entry_fits(T v, double carry) {
  return std::isfinite(v) && (carry == 1 || std::isfinite((T)((double)v * carry)));
}

// log2 |v|, or -inf for 0.
inline double log_size(double v) { return v == 0 ? -std::numeric_limits<double>::infinity() : std::log2(std::fabs(v)); }

// What a call's accumulation says of one variable.
enum Finding : unsigned {
  kOverflow = 1,       // a slot or matrix entry of it is not finite
  kSmallData = 2,      // its data may lie too near 0 for its sums of powers
  kSmallSpread = 4,    // its central sums are near or below the normal numbers
  kMaybeConstant = 8,  // no spread: constant data, or deviations whose squares underflow
};

// The accumulation of one variable, in the call's scale: `size` its
// magnitude as far as the slots and the matrix tell it (the largest of its
// mean, root mean square and spread, each within a factor 2 of the root
// mean square about zero), and the highest degree in the data of its raw
// quantities.
struct Accumulated {
  double size = 0;
  int rawDegree = 1;
};

template <class T>
Accumulated accumulated(int64_t i, int64_t p, Method method, T *const *home, const T *work, double W) {
  Accumulated a;
  auto finite = [](double v) { return std::isfinite(v) ? std::fabs(v) : 0.0; };
  a.size = finite(home[0][i]);
  if (home[1]) a.size = std::max(a.size, std::sqrt(finite(home[1][i])));
  if (home[3]) a.size = std::max(a.size, std::sqrt(std::sqrt(finite(home[3][i]))));
  if (home[4] && method == kOnePass && W != 0) a.size = std::max(a.size, std::sqrt(finite(home[4][i] / W)));
  if (work && W != 0) a.size = std::max(a.size, std::sqrt(finite(work[i * (p + 1)] / W)));
  a.rawDegree = home[3] ? 4 : home[2] ? 3 : home[1] ? 2 : 1;
  if (work) a.rawDegree = std::max(a.rawDegree, 2);
  return a;
}

// What weights below 1 take off the exponent of the weighted values w x^d
// the kernels form beside the slots, the weighted means of x^d: log2 of the
// largest weight, where it is below 0, in double.  (The float kernels sum
// in double, where no such product of floats leaves the range; only their
// slots are floats.)
template <class T>
double small_weights(double weightSize) {
  return sizeof(T) == 8 ? std::min(weightSize, 0.0) : 0.0;
}

// Whether the raw quantities of a variable of magnitude `size` lie near the
// subnormal numbers: its weighted means of x^d, d up to its raw degree (and
// the weighted values w x^d the kernels form for them), and beside a matrix
// of the direct method its sums of products, W x^2.
template <class T>
bool raw_too_small(const Accumulated &a, double size, double W, bool products, double weightSize) {
  const double lowest = kLowest<T>;
  if (a.rawDegree * log_size(size) + small_weights<T>(weightSize) < lowest) return true;
  return products && log_size(W) + 2 * log_size(size) < lowest;
}

// The findings of a selected variable after an attempt (see Finding).
// weightSize: log2 of the largest weight the kernels took (0 unweighted).
template <class T>
unsigned check_magnitudes(int64_t i, int64_t p, Method method, T *const *home, const T *work, double W,
                          double carry, double weightSize, bool weighted, const void *mask, int32_t iw) {
  unsigned found = 0;
  auto entry = [&](int64_t a, int64_t b) { return a >= b ? work[a * p + b] : work[b * p + a]; };
  for (int k = 0; k < 7; ++k)
    if (home[k] && !std::isfinite(home[k][i])) found |= kOverflow;
  for (int64_t b = 0; work && b < p; ++b)
    if ((b == i || selected(mask, iw, b)) && !entry_fits(entry(i, b), carry)) found |= kOverflow;
  if (found) return found;
  const Accumulated a = accumulated(i, p, method, home, work, W);
  const double lowest = kLowest<T>, wlog = small_weights<T>(weightSize);
  if (a.size == 0 || raw_too_small<T>(a, a.size, W, work != nullptr && method == kDirect, weightSize))
    found |= kSmallData;
  // About the running mean (one-pass): S2, S4 and the matrix diagonal, sums
  // of weighted powers of the deviations.  None may lie near the subnormal
  // numbers, nor in double their weighted means (the powers the kernels
  // form before they weigh them: weights above 1 lift the sums, not the
  // powers); 0 stands for constant data only where any deviation, at least
  // 2^-54 of the data's size, would have left a square well above them.
  if (method != kOnePass) return found;
  const double beneath = sizeof(T) == 8 ? std::max(log_size(W), 0.0) : 0.0;
  const T *kept[3] = {home[4] ? home[4] + i : nullptr, home[6] ? home[6] + i : nullptr,
                      work ? work + i * (p + 1) : nullptr};
  for (const T *at : kept) {
    if (!at) continue;
    const double q = *at;
    if (q == 0) {
      const bool surely = !weighted && 2 * (log_size(a.size) - 55) + wlog >= lowest;
      if (!surely && a.size != 0) found |= kMaybeConstant;
    } else if (log_size(q) - beneath < lowest) {
      found |= kSmallSpread;
    }
  }
  // A fourth central sum of 0 beside a second one that is not: underflow.
  if (home[4] && home[6] && home[6][i] == 0 && home[4][i] != 0) found |= kSmallSpread;
  return found;
}

// What a scan of one variable's observations of non-zero weight finds.
struct DataScan {
  double largest = 0, value = 0;  // value: the first of them
  bool finite = true, constant = true;
};

template <class T>
DataScan scan_variable(const T *data, const T *weights, int64_t n, int64_t p, bool byVariable, int64_t i) {
  DataScan s;
  bool first = true;
  for (int64_t j = 0; j < n; ++j) {
    if (weights && weights[j] == 0) continue;
    const double x = (double)(byVariable ? data[i * n + j] : data[j * p + i]);
    s.finite &= std::isfinite(x);
    s.largest = std::max(s.largest, std::fabs(x));
    if (first) s.value = x;
    s.constant &= x == s.value;
    first = false;
  }
  return s;
}

// After an attempt with exponents e (null: 0): the exponents of the next
// attempt into `wanted`, or false when none needs changing.  A selected
// variable whose findings say its results may not hold is scanned (the
// caller's data, unscaled); with finite data it is scaled where it
// overflowed, where its data (or what it carries) lie too near 0 for the
// sums of its powers, where its central sums do (a spread too small
// beside them), or where its spread came out 0 from data that are not
// constant.  Its scale then brings the largest magnitude among its data of
// non-zero weight, what it carried into the call (carried, in the call's
// scale: p sizes, then p means) and its results into [1/2, 1).  Infinite
// or NaN observations keep their results.  (Constant data continue a
// constant accumulation only when they are its mean.)
template <class T>
bool next_exponents(const T *data, const T *weights, int64_t n, int64_t p, bool byVariable, Method method,
                    T *const *home, const T *work, double W, double carry, double weightSize,
                    const double *carried, const void *mask, int32_t iw, const int32_t *e, int32_t *wanted) {
  for (int64_t j = 0; weights && j < n; ++j)
    if (!std::isfinite(weights[j])) return false;
  bool changed = false;
  for (int64_t i = 0; i < p; ++i) {
    const int32_t now = e ? e[i] : 0;
    wanted[i] = now;
    if (!selected(mask, iw, i)) continue;
    const unsigned found = check_magnitudes(i, p, method, home, work, W, carry, weightSize, weights != nullptr, mask, iw);
    if (!found) continue;
    const DataScan s = scan_variable(data, weights, n, p, byVariable, i);
    if (!s.finite) continue;
    const Accumulated a = accumulated(i, p, method, home, work, W);
    double largest = std::ldexp(s.largest, -now);
    if (carried) largest = std::max(largest, carried[i]);
    if (!(found & kOverflow)) largest = std::max(largest, a.size);
    const bool constant = s.constant && (!carried || carried[p + i] == std::ldexp(s.value, -now));
    bool scale = (found & (kOverflow | kSmallSpread)) != 0 || ((found & kMaybeConstant) && !constant);
    if (found & kSmallData) {
      scale |= largest != 0 && raw_too_small<T>(a, largest, W, work != nullptr && method == kDirect, weightSize);
    }
    if (!scale || !(largest > 0) || !std::isfinite(largest)) continue;
    const int32_t next = now + std::ilogb(largest) + 1;
    changed |= next != now;
    wanted[i] = next;
  }
  return changed;
}

// The largest magnitude of each variable that the accumulation carries
// into a call and its mean (in the call's scale, from the slots and the
// matrix as the call resumes them): carried[i] and carried[p + i].
template <class T>
void carried_sizes(int64_t p, Method method, T *const *home, const T *work, double W, double *carried) {
  for (int64_t i = 0; i < p; ++i) {
    double size = accumulated(i, p, method, home, work, W).size;
    if (home[2] && std::isfinite(home[2][i])) size = std::max(size, std::cbrt(std::fabs((double)home[2][i])));
    if (home[6] && method == kOnePass && W != 0 && std::isfinite(home[6][i]))
      size = std::max(size, std::sqrt(std::sqrt(std::fabs(home[6][i] / W))));
    carried[i] = size;
    carried[p + i] = home[0][i];
  }
}

// The root mean squares of each variable in this call's scale, from what
// the accumulation holds: about zero (rms[2 i], from its mean and where
// they are kept its mean square, central sum of squares or own product
// sum) and about the mean (rms[2 i + 1], the one-pass method's central sum
// of squares or own product sum).  They set the size of the rounding of the
// variable's quantities (see scaled_back).
template <class T>
void magnitudes(int64_t p, Method method, T *const *home, const T *work, double W, double *rms) {
  for (int64_t i = 0; i < p; ++i) {
    // (Formed from square roots: a variable the call did not scale may lie
    // near either end of the range, and so may W.)
    const double m = home[0][i], rootW = std::sqrt(std::fabs(W));
    double spread = 0;
    if (home[4] && method != kDirect) spread = std::sqrt(std::fabs((double)home[4][i])) / rootW;
    if (work) spread = std::max(spread, std::sqrt(std::fabs((double)work[i * (p + 1)])) / rootW);
    double size = std::hypot(m, spread);
    if (home[1]) size = std::max(size, std::sqrt(std::fabs((double)home[1][i])));
    rms[2 * i] = size;
    rms[2 * i + 1] = method == kDirect ? size : spread;
  }
}

// One attempt at a call: with data scaled by 2^-exponents(i) (null: as the
// task kept them, else none); `wanted` null makes it the last attempt.
// Returns kRedoScaled, with the exponents of the next attempt in *wanted
// (to be deallocated by the caller), when the magnitudes of the results
// ask for another scale (next_exponents): the caller's arrays and the task
// are then as they were.
template <class T>
int32_t observation_road(QstSSTask *task, const BasicRequest &rq, const CvnThreadServices *threads,
                         const QstSSBasicKernel<T> *table, const int32_t *exponents,
                         int32_t **wanted) {
  const int32_t iw = task->intWidth;
  const int64_t p = read_int(iw, task->dimension), n = read_int(iw, task->nObservations);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  const T *data = static_cast<const T *>(task->data);
  const T *const callerData = data;
  const T *weights = static_cast<const T *>(task->weights);
  const void *mask = task->variableMask;
  T *totals = static_cast<T *>(task->sumOfWeights);
  const bool divisorWanted =
      rq.wantCovariance || rq.wantCorrelation || rq.momentFlags[4] || rq.wantVariation;
  const WeightScale weighing = weights ? weight_scale(weights, n, totals, divisorWanted, threads) : WeightScale{};
  if (weighing.e == kRefuseScale) return QST_SS_ERR_SUM_OF_WEIGHTS;
  if (!weights && totals && divisorWanted && !carried_totals_hold(totals, (double)n, (double)n))
    return QST_SS_ERR_SUM_OF_WEIGHTS;
  const int scale = weighing.e;
  // log2 of the largest weight as the kernels take it.
  const double weightSize = weights && weighing.largest > 0 && std::isfinite(weighing.largest)
                                ? std::log2(weighing.largest) + scale
                                : 0.0;
  const bool byVariable = rq.byVariable || p == 1;
  const Method method = rq.methodDirect ? kDirect : rq.methodGivenMean ? kGivenMean : kOnePass;
  const bool wantMatrix = rq.wantCovariance || rq.wantCorrelation || rq.wantCrossProduct;

  // Threads: by the work (n p, or n p^2 with a matrix), and one per 16
  // observations at most.
  const int64_t nThreads = threads_for_work(threads, (double)n * (double)p * (double)(wantMatrix ? p : 1),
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
  // The power-sum methods add their products a chunk at a time; data stored
  // by observation, and weighted data, go through rows in a scratch buffer
  // of the chunk (one or two copies) per thread.
  int64_t chunk = (int64_t)(kChunkBytes / ((uint64_t)p * sizeof(T) * (weights ? 2 : 1)));
  if (chunk < kMinChunk + 1) chunk = kMinChunk;
  const int64_t scratchCopies = weights ? 2 : byVariable && method != kGivenMean ? 0 : 1;
  const bool productScratch = wantMatrix && method != kOnePass && scratchCopies && !sharedMatrix;
  const int64_t scratchSize = scratchCopies * chunk * p;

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

  // What the last call kept is valid for this one when its weight totals, p
  // and element type are these.
  void *kept = task->basicWork;
  const KeptHeader *before = static_cast<const KeptHeader *>(kept);
  const bool keptValid = kept && totals && before->p == p &&
                         before->elementSize == (int64_t)sizeof(T) &&
                         std::memcmp(before->totals, totals, 2 * sizeof(T)) == 0;
  // Scaled data (see kRedoScaled): the exponents asked for, and those of the
  // state the task kept, which carries on in its scale.
  const bool scalable = method != kGivenMean;
  const bool keptScaled = scalable && keptValid && totals[0] != 0 && totals[0] == totals[0] &&
                          (before->slots & kKeptScaled);
  const bool scaled = scalable && (exponents || keptScaled);
  const bool mayRedo = scalable && wanted;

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
  const size_t scratchAt = productScratch ? plan.take<double>(nThreads * scratchSize) : 0;
  // Accumulators and chunk slots of the workers that fold their block chunk
  // by chunk (power-sum methods with a matrix of their own).
  const bool chunked = wantMatrix && method != kOnePass && !sharedMatrix;
  const size_t chunkStateAt = chunked ? plan.take<double>(8 * nThreads * p) : 0;
  const size_t chunkSlotsAt = chunked ? plan.take<T>(7 * nThreads * p) : 0;
  const bool productSums = chunked && sizeof(T) == 4;
  const size_t productSumsAt = productSums ? plan.take<double>(nThreads * p * p) : 0;
  const size_t corrAt = rq.wantCorrelation ? plan.take<T>(p) : 0;
  const size_t scaledAt = scale ? plan.take<T>(n) : 0;  // the weights times 2^scale
  // Given mean with a matrix: the sums of the deviations from it, and in
  // shared-matrix mode a chunk of the deviations and, in float, the matrix
  // summed in double.
  const bool centredProducts = method == kGivenMean && wantMatrix;
  const size_t centredSumsAt = centredProducts ? plan.take<double>(p) : 0;
  const bool sharedCentred = sharedMatrix && method == kGivenMean;
  const size_t sharedScratchAt = sharedCentred ? plan.take<double>(chunk * p) : 0;
  const size_t sharedSumsAt = sharedCentred && sizeof(T) == 4 ? plan.take<double>(p * p) : 0;
  const size_t exponentsAt = scaled ? plan.take<int32_t>(p) : 0;
  const size_t scaledDataAt = scaled ? plan.take<T>(n * p) : 0;
  const size_t rmsAt = plan.take<double>(2 * p);
  // What the call carries from earlier ones, for the scale of the next
  // attempt.
  const bool resuming = totals && totals[0] != 0 && totals[0] == totals[0];
  const size_t carriedAt = mayRedo && resuming ? plan.take<double>(2 * p) : 0;
  // An attempt that may be taken again saves the caller's arrays that it
  // changes before its results are known to fit: the homes and the matrix
  // that are the caller's own.
  auto homeInPlace = [&](int k) { return mayRedo && home[k] && !isBuffer[k]; };
  const bool matrixInPlace = mayRedo && wantMatrix && !matrixCopy;
  size_t savedAt[7] = {};
  for (int k = 0; k < 7; ++k)
    if (homeInPlace(k)) savedAt[k] = plan.take<T>(p);
  const size_t savedMatrixAt = matrixInPlace ? plan.take<T>(p * p) : 0;
  void *block = nullptr;
  if (plan.bytes && !(block = cvn_serv_allocate(plan.bytes, 128))) return QST_SS_ERR_NO_MEMORY;
  // The kept state, taken now so that no allocation can fail once results
  // are being written: needed when the call continues an accumulation and
  // some used slot has no caller array or one that holds something else,
  // and for the given mean (with its matrix, when a matrix is wanted and the
  // call continues one).
  // In scale, every slot and the matrix are kept: what the caller's arrays
  // store may be beyond the type.
  const bool keepMatrix = totals && wantMatrix && (method == kGivenMean || scaled);
  bool keep = method == kGivenMean || (totals && scaled);
  for (int k = 0; k < 7; ++k) keep |= totals && ((isBuffer[k] && !fillFrom[k]) || marked[k]);
  const KeptLayout keptLayout = kept_layout<T>(p);
  const size_t keptBytes = keepMatrix ? keptLayout.bytes : keptLayout.matrix;
  void *newKept = nullptr;
  if (keep && (!kept || task->basicWorkSize < (int64_t)keptBytes)) {
    newKept = cvn_serv_allocate(keptBytes, 128);
    if (!newKept) {
      cvn_serv_deallocate(block);
      return QST_SS_ERR_NO_MEMORY;
    }
  }

  // From here on nothing fails (an attempt taken again leaves everything
  // as it was).
  T *saved[7] = {};
  for (int k = 0; k < 7; ++k)
    if (homeInPlace(k)) std::copy(home[k], home[k] + p, saved[k] = at<T>(block, savedAt[k]));
  T *savedMatrix = matrixInPlace ? at<T>(block, savedMatrixAt) : nullptr;
  if (savedMatrix) std::copy(source, source + p * p, savedMatrix);
  int32_t *e = scaled ? at<int32_t>(block, exponentsAt) : nullptr;
  const int32_t *keptE = keptScaled ? kept_exponents<T>(kept, p) : nullptr;
  if (scaled) {
    for (int64_t i = 0; i < p; ++i) e[i] = exponents ? exponents[i] : keptE[i];
    T *x = at<T>(block, scaledDataAt);
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j < n; ++j) {
        const int64_t at = byVariable ? i * n + j : j * p + i;
        x[at] = std::ldexp(data[at], -e[i]);
      }
    data = x;
  }
  // The exponent of variable i in this call, and of what the task kept.
  auto scaleOf = [&](int64_t i) { return e ? e[i] : 0; };
  auto keptScaleOf = [&](int64_t i) { return keptE ? keptE[i] : 0; };
  auto keptValue = [&](int k, int64_t i) {
    return rescaled(kept_slot<T>(kept, p, k)[i], kSlotDegree[k], keptScaleOf(i), scaleOf(i));
  };
  // The weights in their common scale, which the workers write block by
  // block.
  const T *callWeights = scale ? at<T>(block, scaledAt) : weights;
  double localCell[4] = {};
  double *cells = nThreads > 1 ? at<double>(block, cellsAt) : localCell;
  std::fill(cells, cells + 4 * nThreads, 0.0);
  if (totals) {
    cells[0] = totals[0];
    cells[1] = totals[1];
  }
  const double W = cells[0], W2 = cells[1];
  // An accumulation to continue: any total weight but 0 (negative weights
  // give a negative one) or NaN.
  const bool resume = W != 0 && W == W;
  const bool keptSlots = resume && keptValid;
  const bool keptCentred = keptSlots && method == kGivenMean && wantMatrix &&
                           (before->slots & kKeptAboutGivenMean) && (before->slots & 1);
  const bool keptScaledMatrix = keptScaled && wantMatrix && (before->slots & kKeptScaledMatrix);

  T *work = nullptr;
  if (wantMatrix) {
    work = source;
    if (matrixCopy) {
      work = at<T>(block, matrixAt);
      if (!keptCentred && !keptScaledMatrix) unpack_matrix(source, sourceLayout, p, work);
    }
    if (keptCentred || keptScaledMatrix) {
      const T *from = kept_matrix<T>(kept, p);
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b <= a; ++b)
          work[a * p + b] = rescaled(from[a * p + b], 1, keptScaleOf(a) + keptScaleOf(b), scaleOf(a) + scaleOf(b));
    } else if (!sourceIsCrossProduct && !resume) {
      std::fill(work, work + p * p, T(0));
    } else {
      // The stored matrix in this call's scale; of a correlation only the
      // variances on its diagonal scale.
      if (scaled && resume)
        for (int64_t a = 0; a < p; ++a)
          for (int64_t b = 0; b <= a; ++b)
            if (!sourceIsCorrelation || a == b)
              work[a * p + b] = rescaled(work[a * p + b], 1, 0, scaleOf(a) + scaleOf(b));
      if (!sourceIsCrossProduct) {
        restore_matrix(work, p, sourceIsCorrelation, W, W2);
        // A stored entry that is NaN, with finite data, comes from a
        // divisor W - W2/W of 0: all of the weight so far on one
        // observation, whose products of deviations from its own mean are
        // 0.  (An infinite one is a sum beyond the type, and stays so;
        // under the given mean the task keeps its matrix instead.)
        if (method != kGivenMean)
          for (int64_t a = 0; a < p; ++a)
            for (int64_t b = 0; b <= a; ++b)
              if (std::isnan(work[a * p + b])) work[a * p + b] = 0;
      }
    }
  }

  for (int k = 0; k < 7; ++k) {
    if (!isBuffer[k]) continue;
    home[k] = at<T>(block, homeAt[k]);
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
          home[k][i] = (T)(std::ldexp((double)home[k][i], -kSlotDegree[k] * scaleOf(i)) * factor[k]);
        else
          home[k][i] = rescaled(home[k][i], kSlotDegree[k], 0, scaleOf(i));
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
    if (work) std::fill(work, work + p * p, T(0));
  }

  // Given mean with a matrix: the work matrix goes over to the products of
  // deviations from the given mean g, beside the sums of those deviations
  // (move_centre, add_mean_correction).  Kept for these totals, they are
  // moved from the mean the last call was given; otherwise the stored matrix
  // (about the last given mean, or g) is the weighted sum of x x^T less
  // W g0 g0^T, that is less W g g^T once W (g0 g0^T - g g^T) is added, and
  // of the data behind it nothing more is known.
  double *centredSums = centredProducts ? at<double>(block, centredSumsAt) : nullptr;
  bool exactCorrection = false;
  if (centredProducts) {
    const T *g = home[0];
    std::fill(centredSums, centredSums + p, 0.0);
    if (keptCentred) {
      const double *from = kept_sums<T>(kept, p);
      std::copy(from, from + p, centredSums);
      move_centre(work, centredSums, p, W, kept_slot<T>(kept, p, 0), g);
      exactCorrection = (before->slots & kKeptExactCorrection) != 0;
    } else if (resume) {
      const T *g0 = keptSlots && (before->slots & 1) ? kept_slot<T>(kept, p, 0) : g;
      for (int64_t a = 0; a < p; ++a) {
        const double Da = (double)g0[a] - (double)g[a];
        for (int64_t b = 0; b <= a; ++b) {
          const double Db = (double)g0[b] - (double)g[b];
          work[a * p + b] = (T)((double)work[a * p + b] + W * (Da * (double)g0[b] + (double)g[a] * Db));
        }
      }
      exactCorrection = true;
    }
  }

  double *carried = carriedAt ? at<double>(block, carriedAt) : nullptr;
  if (carried) carried_sizes(p, method, home, resume ? work : nullptr, W, carried);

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

  // Shared-matrix mode, direct method: the stored sums of products of
  // deviations become raw products again (the workers do this for matrices
  // of their own).
  if (sharedMatrix && method == kDirect && W != 0)
    Blas<T>::syr('U', (int)p, (T)W, home[0], work, (int)p);

  Context<T> context;
  context.p = p;
  context.n = n;
  context.nThreads = nThreads;
  context.data = data;
  context.weights = scale ? at<T>(block, scaledAt) : weights;
  context.givenWeights = weights;
  context.scaledWeights = scale ? at<T>(block, scaledAt) : nullptr;
  context.weightScale = scale;
  context.cells = cells;
  std::copy(home, home + 7, context.slots);
  std::copy(threadSlots, threadSlots + 7, context.threadSlots);
  context.matrix = work;
  context.threadMatrices = perThreadMatrices;
  context.scratch = productScratch ? at<double>(block, scratchAt) : nullptr;
  context.scratchSize = scratchSize;
  context.chunkState = chunked ? at<double>(block, chunkStateAt) : nullptr;
  context.chunkSlots = chunked ? at<T>(block, chunkSlotsAt) : nullptr;
  context.productSums = productSums ? at<double>(block, productSumsAt) : nullptr;
  context.chunk = chunk;
  context.level = level;
  context.nLow = nLow;
  context.nCentral = nCentral;
  context.byVariable = byVariable;
  context.wantMatrix = wantMatrix;
  context.method = method;
  context.table = table;
  context.status.store(0);
  thread_table(threads).parallelRun(nThreads, &context, worker<T>, 0);

  for (int64_t t = 1; t < nThreads; ++t) {
    T *st[7];
    for (int k = 0; k < 7; ++k)
      st[k] = k == 0 && method == kGivenMean ? home[0]
              : threadSlots[k]                ? threadSlots[k] + (t - 1) * p
                                              : nullptr;
    if (perThreadMatrices)
      merge_matrix<T>(p, cells[0], cells[4 * t], home[0], st[0], work,
                      perThreadMatrices + (t - 1) * p * p);
    merge_slots<T, T>(p, method, nLow, nCentral, weights != nullptr, cells, cells + 4 * t, home, st);
  }
  if (sharedMatrix && method == kGivenMean) {
    // The products of deviations from the given mean, summed in double.
    double *M = reinterpret_cast<double *>(work);
    if constexpr (sizeof(T) == 4) {
      M = at<double>(block, sharedSumsAt);
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b <= a; ++b) M[a * p + b] = work[a * p + b];
    }
    add_centred_products(data, n, p, byVariable, home[0], chunk, at<double>(block, sharedScratchAt), M,
                         centredSums);
    if constexpr (sizeof(T) == 4)
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b <= a; ++b) work[a * p + b] = (T)M[a * p + b];
  } else if (sharedMatrix) {
    const char trans = byVariable ? 'T' : 'N';
    const int ld = (int)(byVariable ? n : p);
    for (int64_t a = 0; a < n; a += INT_MAX / 2) {
      const int64_t len = std::min<int64_t>(INT_MAX / 2, n - a);
      Blas<T>::syrk('U', trans, (int)p, (int)len, 1, byVariable ? data + a : data + a * p, ld, 1,
                    work, (int)p);
    }
    // Re-centre on the mean of slot 0, as the workers do.
    Blas<T>::syr('U', (int)p, (T)-cells[0], home[0], work, (int)p);
  } else if (centredProducts) {
    for (int64_t t = 0; t < nThreads; ++t) {
      const double *st = context.chunkState + (8 * t + 7) * p;
      for (int64_t i = 0; i < p; ++i) centredSums[i] += st[i];
    }
  }
  if (wantMatrix && method == kDirect) {
    clear_without_spread(work, p, cells[0]);
    nan_beside_nan_spread(work, p);
  }

  // Results whose magnitudes ask for a scale (overflowed, or near the
  // subnormal numbers), or a matrix that the covariance or correlation
  // carrying it to the next call cannot hold: the call is taken again in
  // scale, from the caller's arrays as they were.
  const double factor = covariance_factor(cells[0], cells[1]);
  const double carry = totals && !sourceIsCrossProduct && std::isfinite(factor) ? factor : 1;
  bool doubtful = false;
  for (int64_t i = 0; mayRedo && !doubtful && i < p; ++i)
    doubtful = selected(mask, iw, i) && check_magnitudes(i, p, method, home, work, cells[0], carry, weightSize,
                                                         weights != nullptr, mask, iw) != 0;
  if (doubtful) {
    int32_t *next = static_cast<int32_t *>(cvn_serv_allocate((size_t)p * sizeof(int32_t), 64));
    const bool again = !next || next_exponents(callerData, callWeights, n, p, byVariable, method, home, work,
                                               cells[0], carry, weightSize, carried, mask, iw, e, next);
    if (again) {
      for (int k = 0; k < 7; ++k)
        if (saved[k]) std::copy(saved[k], saved[k] + p, home[k]);
      if (savedMatrix) std::copy(savedMatrix, savedMatrix + p * p, source);
      cvn_serv_deallocate(newKept);
      cvn_serv_deallocate(block);
      *wanted = next;
      return next ? kRedoScaled : QST_SS_ERR_NO_MEMORY;
    }
    cvn_serv_deallocate(next);
  }

  if (newKept) {
    cvn_serv_deallocate(task->basicWork);
    task->basicWork = kept = newKept;
    task->basicWorkSize = (int64_t)keptBytes;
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
    if (scaled) {
      header.slots |= kKeptScaled | (keepMatrix ? kKeptScaledMatrix : 0);
      std::copy(e, e + p, kept_exponents<T>(kept, p));
    }
    if (keepMatrix) {
      T *to = kept_matrix<T>(kept, p);
      for (int64_t a = 0; a < p; ++a) std::copy(work + a * p, work + a * p + a + 1, to + a * p);
    }
    if (keepMatrix && method == kGivenMean) {
      std::copy(centredSums, centredSums + p, kept_sums<T>(kept, p));
      // A matrix of which a part is known only through a stored one stays so.
      header.slots |= kKeptAboutGivenMean | (exactCorrection ? kKeptExactCorrection : 0);
    }
    *static_cast<KeptHeader *>(kept) = header;
  }
  double *rms = at<double>(block, rmsAt);
  magnitudes(p, method, home, work, cells[0], rms);
  if (centredProducts && cells[0] != 0)
    add_mean_correction(work, centredSums, p, cells[0], cells[1], home[0], exactCorrection);
  // Sums of scaled weights and everything of scaled data are scaled back;
  // the ratios need nothing.
  OutputScale outputScale;
  outputScale.e = e;
  outputScale.weightExp = scale;
  outputScale.rms = rms;
  outputScale.W = cells[0];
  outputScale.W2 = cells[1];
  if (wantMatrix)
    write_matrices(task, rq, p, work, cells[0], cells[1],
                   rq.wantCorrelation ? at<T>(block, corrAt) : nullptr, outputScale);
  basic_finish<T>(task, rq, p, home, cells[0], cells[1], outputScale);
  if (keep)
    for (int k = 0; k < 7; ++k) {
      const T *output = isBuffer[k] ? fillFrom[k] : home[k];
      if (!home[k] || !output || !(marked[k] || scaled)) continue;
      std::copy(output, output + p, kept_output<T>(kept, p, k));
      static_cast<KeptHeader *>(kept)->slots |= 1u << (kKeptOutputShift + k);
    }
  cvn_serv_deallocate(block);
  return context.status.load();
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
