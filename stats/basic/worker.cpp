// Stage 4 of the observation road, the fold: the observations are cut
// into one block per thread; each thread folds its block into its own
// weight cell, slot arrays and matrix with a kernel from the table (the
// power-sum methods with a matrix fold it chunk by chunk and add each
// chunk's raw products, in double, between the kernel calls); the threads
// are then merged into thread 0 with the pairwise update rules.
#include <algorithm>
#include <climits>
#include <cmath>

#include "frame/threads.h"
#include "stats/basic/road.h"
#include "stats/blas.h"
#include "stats/power_of_two.h"
#include "stats/basic/products.h"
#include "vecmath/exact.h"

namespace cvn::stats {
namespace {

// Doubles per thread and variable of a chunked block's state: the
// accumulators of the seven slots, the sums of w x (direct) or w (x - c)
// (given mean), and what the accumulators leave below their last place.
constexpr int64_t kChunkState = 15;

// C += W0 m0 m0^T - W m m^T over the maintained triangle, in double: sums
// of products of deviations from the mean m0 of weight W0, with the raw
// products of later observations added, become the sums of products of
// deviations from the mean m of them all (weight W).  Observations of no
// weight leave W and m those before, and C exactly as it was.
template <class M0>
void recentre(int64_t p, double W0, const M0 &m0, double W, const double *m, double *C) {
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b) C[a * p + b] += W0 * m0(a) * m0(b) - W * m[a] * m[b];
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

// Element i of slot k's part below its rounding (none: 0).
inline double low_of(const SlotLows *lows, int k, int64_t i) {
  return lows && lows->low[k] ? lows->low[k][i] : 0.0;
}

// The distance of part t's slot k from part 0's: of the exact values, each
// the slot plus its part below the rounding where one is kept.
template <class D, class S>
double slot_distance(const D *s0, const S *st, const SlotLows *low0, const SlotLows *lowt, int k, int64_t i) {
  return ((double)st[i] - (double)s0[i]) + (low_of(lowt, k, i) - low_of(low0, k, i));
}

template <class D, class S>
void merge_slots(int64_t p, Method method, int nLow, int nCentral, double *c0, const double *ct, D *const *s0,
                 S *const *st, const SlotLows *low0, const SlotLows *lowt);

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
  // What the thread's slots leave of its accumulators, through the
  // reserved argument.
  const SlotLows *lows = c.lows ? c.lows + t : nullptr;
  auto fold = [&](int64_t a, int64_t e, double *into, T *const *slots, const SlotLows *below) {
    const int32_t r = kernel(a, e, c.n, 0, p, p, c.data, c.weights, reinterpret_cast<int64_t>(below), into,
                             slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6], matrix);
    if (r < 0) c.status.store(r, std::memory_order_relaxed);
  };
  // One-pass kernels keep their own matrix.  The power-sum methods add raw
  // products chunk by chunk, unless the driver makes them for all threads at
  // once.
  const bool products = c.method != kOnePass && c.wantMatrix && matrix &&
                        (c.nThreads == 1 || c.threadMatrices);
  if (!products) {
    fold(first, end, cell, s, lows);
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
  // Each chunk is folded from nothing into slots of its own and merged into
  // the thread's accumulators, held in double (with what the slots left of
  // them): a float result is rounded once, not once per chunk.
  double *acc[7] = {}, *accCell = cell;
  SlotLows accLows = {};  // what the accumulators leave below their last place
  T *chunk[7] = {};
  for (int k = 0; k < 7; ++k) {
    if (!s[k]) continue;
    if (k == 0 && c.method == kGivenMean) {
      chunk[0] = s[0];
      acc[0] = c.chunkState + kChunkState * t * p;  // the centre, in double
    } else {
      chunk[k] = c.chunkSlots + (7 * t + k) * p;
      acc[k] = c.chunkState + (kChunkState * t + k) * p;
      accLows.low[k] = c.chunkState + (kChunkState * t + 8 + k) * p;
    }
    for (int64_t i = 0; i < p; ++i) {
      const xel::Exact<double> a = xel::two_sum((double)s[k][i], low_of(lows, k, i));
      acc[k][i] = a.hi;
      if (accLows.low[k]) accLows.low[k][i] = std::isfinite(a.hi) ? a.lo : 0.0;
    }
  }
  // Direct method: the raw products are added to the stored sums of
  // products of deviations from the stored mean (the one the last call
  // centred them on), and the whole is re-centred at the end.  Given mean:
  // the products are taken about the centre of the accumulation (slot 0
  // of the kernels), as the matrix the driver resumes is.
  const double weightBefore = cell[0];
  bool added = false;  // an observation of non-zero weight
  double *scratch = c.scratch ? c.scratch + t * c.scratchSize : nullptr;
  // Direct method in float: the weighted sums of x in double, from which
  // the mean that re-centres the products is made (the chunks' means are
  // rounded to float).  In double the merged running mean is kept, as
  // without products: constant data then keep their mean exactly, which
  // a sum of the data divided by W need not.
  // Given mean: the weighted sums of x - c, for the driver.
  double *xSums = nullptr;
  if (c.method == kDirect && sizeof(T) == 4) {
    xSums = c.chunkState + (kChunkState * t + 7) * p;
    for (int64_t i = 0; i < p; ++i) xSums[i] = cell[0] * acc[0][i];
  } else if (c.method == kGivenMean) {
    xSums = c.chunkState + (kChunkState * t + 7) * p;
    fill_values(xSums, p, 0.0);
  }
  const double *centre = c.method == kGivenMean ? acc[0] : nullptr;  // the centre, in double
  for (int64_t a = first; a < end; a += c.chunk) {
    const int64_t len = std::min(c.chunk, end - a);
    double chunkCell[4] = {};
    for (int k = 0; k < 7; ++k)
      if (chunk[k] && chunk[k] != s[0]) fill_values(chunk[k], p, T(0));
    fold(a, a + len, chunkCell, chunk, nullptr);
    added |= chunkCell[1] != 0;
    merge_slots<double, T>(p, c.method, c.nLow, c.nCentral, accCell, chunkCell, acc, chunk, &accLows, nullptr);
    add_chunk_products(c, a, len, scratch, sums, xSums, centre);
  }
  if (c.method == kDirect && xSums && cell[0] != 0 && added)
    for (int64_t i = 0; i < p; ++i) acc[0][i] = xSums[i] / cell[0], accLows.low[0][i] = 0;
  // Direct method: re-centre on the mean, in double; the mean before is the
  // slot's as the block found it.
  if (c.method == kDirect)
    recentre(p, weightBefore, [&](int64_t i) { return (double)s[0][i] + low_of(lows, 0, i); }, cell[0], acc[0],
             sums);
  for (int k = 0; k < 7; ++k)
    if (acc[k] && !(k == 0 && c.method == kGivenMean))
      for (int64_t i = 0; i < p; ++i) {
        const double below = low_of(&accLows, k, i);
        s[k][i] = (T)(acc[k][i] + below);
        if (lows && lows->low[k])
          lows->low[k][i] = std::isfinite(s[k][i]) ? (acc[k][i] - (double)s[k][i]) + below : 0.0;
      }
  if constexpr (sizeof(T) == 4)
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b <= a; ++b) matrix[a * p + b] = (T)sums[a * p + b];
  return 0;
}

// Centred products of the given-mean method over all n observations, for
// the driver's shared-matrix mode: chunk by chunk, the deviations from the
// centre g into scratch (double, stored as the data are), one rank update each into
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
// products of deviations.  Runs before the means move.  Where the parts
// keep what their entries leave below the rounding to T (the lows'
// matrix), each entry is taken whole and m0 keeps the merged one's.
template <class T>
void merge_matrix(int64_t p, double W0, double Wt, const T *mean0, const T *meant, const SlotLows *low0,
                  const SlotLows *lowt, T *m0, const T *mt) {
  if (Wt == 0) return;
  const double g = W0 == 0 ? 0 : W0 * Wt / (W0 + Wt);
  auto d = [&](int64_t i) { return slot_distance(mean0, meant, low0, lowt, 0, i); };
  double *l0 = low0 ? low0->matrix : nullptr;
  const double *lt = lowt ? lowt->matrix : nullptr;
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b) {
      const int64_t e = a * p + b;
      if (!l0 || !lt) {
        m0[e] = (T)(((double)m0[e] + (double)mt[e]) + d(b) * d(a) * g);
        continue;
      }
      const double v = (((double)m0[e] + l0[e]) + ((double)mt[e] + lt[e])) + d(b) * d(a) * g;
      m0[e] = (T)v;
      l0[e] = std::isfinite(m0[e]) ? v - (double)m0[e] : 0.0;
    }
}

// Folds the partial results of a part (cell ct, slots st) into another
// (cell c0, slots s0): the pairwise update of weighted means and central
// sums (about the means; about the given mean they just add).  The parts
// are threads, or chunks of a thread's block.  low0 and lowt, where given,
// are what the slots leave of the parts' accumulators (the kernels' lows),
// and low0 takes what s0 leaves of the merged ones.
template <class D, class S>
void merge_slots(int64_t p, Method method, int nLow, int nCentral, double *c0, const double *ct, D *const *s0,
                 S *const *st, const SlotLows *low0, const SlotLows *lowt) {
  const double W0 = c0[0], Wt = ct[0];
  if (Wt == 0) return;
  const double n = W0 + Wt, r = 1 / n;
  // Share of part t in the merged weight; Wt / n is exactly 1 when W0 = 0.
  const double lambda = Wt / n;
  // Accumulator k of each part, and the merged one into slot k of part 0.
  auto of0 = [&](int k, int64_t i) { return (double)s0[k][i] + low_of(low0, k, i); };
  auto oft = [&](int k, int64_t i) { return (double)st[k][i] + low_of(lowt, k, i); };
  auto store = [&](int k, int64_t i, double hi, double lo) {
    s0[k][i] = (D)hi;
    if (low0 && low0->low[k]) low0->low[k][i] = std::isfinite(s0[k][i]) ? (hi - (double)s0[k][i]) + lo : 0.0;
  };
  if (nCentral > 0 && method == kGivenMean) {
    // One centre for both parts: the sums add (an infinite sum stays one),
    // part 0's below its last place as well.
    for (int k = 4; k < 4 + nCentral; ++k)
      for (int64_t i = 0; i < p; ++i) {
        const xel::Exact<double> t = xel::two_sum((double)s0[k][i], oft(k, i));
        store(k, i, t.hi, t.lo + low_of(low0, k, i));
      }
  } else if (nCentral > 0) {
    for (int64_t i = 0; i < p; ++i) {
      const double di = slot_distance(s0[0], st[0], low0, lowt, 0, i), S20 = of0(4, i), S2t = oft(4, i);
      if (nCentral == 3) {
        const double S30 = of0(5, i), S3t = oft(5, i);
        store(6, i,
              of0(6, i) + oft(6, i) + di * di * di * di * W0 * Wt * (W0 * W0 - W0 * Wt + Wt * Wt) * r * r * r +
                  6 * di * di * (W0 * W0 * S2t + Wt * Wt * S20) * r * r + 4 * di * (W0 * S3t - Wt * S30) * r,
              0);
      }
      if (nCentral >= 2)
        store(5, i,
              of0(5, i) + oft(5, i) + di * di * di * W0 * Wt * (W0 - Wt) * r * r +
                  3 * di * (W0 * S2t - Wt * S20) * r,
              0);
      store(4, i, (S20 + S2t) + di * di * W0 * Wt * r, 0);
    }
  }
  // The means move last: the central sums above use the old ones.  The
  // merged mean is the heavier part's moved by the other's share of their
  // distance: its rounding is then about 2^-53 of the weighted means' own
  // (|W0 m0| + |Wt mt|) / (W0 + Wt), which a move from the lighter part's
  // mean can exceed many times, as from a mean that a far heavier part
  // takes near zero.  A mean that is infinite on either side moves by
  // inf - inf; the weighted average of the two keeps an infinity of one
  // sign (both signs give NaN).
  const bool outweighs = std::fabs(Wt) > 2 * std::fabs(W0);
  for (int k = method == kGivenMean ? 1 : 0; k < nLow; ++k)
    for (int64_t i = 0; i < p; ++i) {
      const double m0 = s0[k][i], mt = st[k][i], l0 = low_of(low0, k, i), lt = low_of(lowt, k, i);
      const double dk = slot_distance(s0[k], st[k], low0, lowt, k, i);
      const xel::Exact<double> m = W0 == 0     ? xel::Exact<double>{mt, lt}
                                   : outweighs ? xel::two_sum(mt, lt - (W0 * r) * dk)
                                               : xel::two_sum(m0, l0 + lambda * dk);
      double hi = m.hi, lo = m.lo;
      if (!std::isfinite(hi)) {
        hi = (W0 == 0 ? 0.0 : (W0 * r) * m0) + lambda * mt;
        lo = 0;
      }
      store(k, i, hi, lo);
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

// The direct method's products less W m m^T leave, for a constant
// variable, the rounding of the products, which no sign tells from a
// spread (x = 0.1 five times: 6.9e-18): a variable whose every
// observation of non-zero weight in this call is its mean, and that had
// no spread before the call (`before`, its diagonal then; null: a fresh
// start), is constant, and its row and column are 0, as its central
// moments are.  Observations that differ from the mean end each scan at
// once.
template <class T>
void clear_constant_variables(const Road<T> &r, const double *before) {
  const int64_t p = r.p, n = r.n;
  T *work = r.work;
  for (int64_t a = 0; a < p; ++a) {
    if (before && before[a] != 0) continue;
    const T m = r.home[0][a];
    bool constant = true;
    for (int64_t j = 0; constant && j < n; ++j)
      constant = (r.weights && r.weights[j] == 0) || r.data[r.byVariable ? a * n + j : j * p + a] == m;
    if (!constant) continue;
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

// Every thread folds its block: threads 1.. into zeroed arrays and
// matrices of their own, thread 0 into the home arrays and the work matrix.
template <class T>
void run_workers(Road<T> &r, const QstSSBasicKernel<T> *table) {
  const int64_t p = r.p, nThreads = r.nThreads;
  for (int k = 0; nThreads > 1 && k < 7; ++k)
    if (r.perThreadSlot(k)) {
      r.threadSlots[k] = at<T>(r.block, r.offsets.threadSlots[k]);
      std::fill(r.threadSlots[k], r.threadSlots[k] + (nThreads - 1) * p, T(0));
    }
  if (r.threadMatrices) {
    r.perThreadMatrices = at<T>(r.block, r.offsets.threadMatrices);
    std::fill(r.perThreadMatrices, r.perThreadMatrices + (nThreads - 1) * p * p, T(0));
  }
  // Float matrices of many variables: what each thread's entries leave
  // below their rounding, nothing to begin with.
  if (r.matrixLows) {
    double *lows = at<double>(r.block, r.offsets.matrixLows);
    std::fill(lows, lows + nThreads * p * p, 0.0);
    for (int64_t t = 0; t < nThreads; ++t) r.lows[t].matrix = lows + t * p * p;
  }
  // Shared-matrix mode, direct method: the stored sums of products of
  // deviations become raw products again (the workers do this for matrices
  // of their own).
  if (r.sharedMatrix && r.method == kDirect && r.W != 0)
    Blas<T>::syr('U', (int)p, (T)r.W, r.home[0], r.work, (int)p);

  Context<T> &context = r.context;
  context.p = p;
  context.n = r.n;
  context.nThreads = nThreads;
  context.data = r.data;
  context.weights = r.weightExp ? at<T>(r.block, r.offsets.scaledWeights) : r.weights;
  context.givenWeights = r.weights;
  context.scaledWeights = r.weightExp ? at<T>(r.block, r.offsets.scaledWeights) : nullptr;
  context.weightScale = r.weightExp;
  context.cells = r.cells;
  std::copy(r.home, r.home + 7, context.slots);
  // Given mean with a matrix: the kernels fold the central sums, and the
  // products are made, about the centre of the accumulation.
  if (r.centre) context.slots[0] = r.centre;
  std::copy(r.threadSlots, r.threadSlots + 7, context.threadSlots);
  context.matrix = r.work;
  context.threadMatrices = r.perThreadMatrices;
  context.scratch = r.productScratch ? at<double>(r.block, r.offsets.scratch) : nullptr;
  context.scratchSize = r.scratchSize;
  context.chunkState = r.chunked ? at<double>(r.block, r.offsets.chunkState) : nullptr;
  context.chunkSlots = r.chunked ? at<T>(r.block, r.offsets.chunkSlots) : nullptr;
  context.productSums = r.productSums ? at<double>(r.block, r.offsets.productSums) : nullptr;
  context.chunk = r.chunk;
  context.level = r.level;
  context.nLow = r.nLow;
  context.nCentral = r.nCentral;
  context.byVariable = r.byVariable;
  context.wantMatrix = r.wantMatrix;
  context.method = r.method;
  context.lows = r.lows;
  context.table = table;
  context.status.store(0);
  thread_table(r.threads).parallelRun(nThreads, &context, worker<T>, 0);
}

// Threads 1.. folded into thread 0, in order.
template <class T>
void merge_threads(Road<T> &r) {
  const int64_t p = r.p;
  for (int64_t t = 1; t < r.nThreads; ++t) {
    T *st[7];
    for (int k = 0; k < 7; ++k)
      st[k] = k == 0 && r.method == kGivenMean ? r.home[0]
              : r.threadSlots[k]              ? r.threadSlots[k] + (t - 1) * p
                                              : nullptr;
    const SlotLows *low0 = r.lows, *lowt = r.lows + t;
    if (r.perThreadMatrices)
      merge_matrix<T>(p, r.cells[0], r.cells[4 * t], r.home[0], st[0], low0, lowt, r.work,
                      r.perThreadMatrices + (t - 1) * p * p);
    merge_slots<T, T>(p, r.method, r.nLow, r.nCentral, r.cells, r.cells + 4 * t, r.home, st, low0, lowt);
  }
}

// Shared-matrix mode: the products of all observations at once, after the
// parallel part; given mean with matrices of their own: the threads' sums
// of the deviations from the mean.
template <class T>
void add_shared_products(Road<T> &r) {
  const int64_t p = r.p, n = r.n;
  const bool byVariable = r.byVariable;
  T *work = r.work;
  if (r.sharedMatrix && r.method == kGivenMean) {
    // The products of deviations from the given mean, summed in double.
    double *M = reinterpret_cast<double *>(work);
    if constexpr (sizeof(T) == 4) {
      M = at<double>(r.block, r.offsets.sharedSums);
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b <= a; ++b) M[a * p + b] = work[a * p + b];
    }
    add_centred_products(r.data, n, p, byVariable, r.centre, r.chunk, at<double>(r.block, r.offsets.sharedScratch),
                         M, r.centredSums);
    if constexpr (sizeof(T) == 4)
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b <= a; ++b) work[a * p + b] = (T)M[a * p + b];
  } else if (r.sharedMatrix) {
    const char trans = byVariable ? 'T' : 'N';
    const int ld = (int)(byVariable ? n : p);
    for (int64_t a = 0; a < n; a += INT_MAX / 2) {
      const int64_t len = std::min<int64_t>(INT_MAX / 2, n - a);
      Blas<T>::syrk('U', trans, (int)p, (int)len, 1, byVariable ? r.data + a : r.data + a * p, ld, 1, work,
                    (int)p);
    }
    // Re-centre on the mean of slot 0, as the workers do.
    Blas<T>::syr('U', (int)p, (T)-r.cells[0], r.home[0], work, (int)p);
  } else if (r.centredProducts) {
    for (int64_t t = 0; t < r.nThreads; ++t) {
      const double *st = r.context.chunkState + (kChunkState * t + 7) * p;
      for (int64_t i = 0; i < p; ++i) r.centredSums[i] += st[i];
    }
  }
}

}  // namespace

template <class T>
void fold_in_threads(Road<T> &r, const QstSSBasicKernel<T> *table) {
  // Direct method: each variable's spread before the call, as the work
  // matrix resumes it.
  double *before = nullptr;
  if (r.wantMatrix && r.method == kDirect && r.resume) {
    before = at<double>(r.block, r.offsets.spreadBefore);
    for (int64_t a = 0; a < r.p; ++a) before[a] = r.work[a * (r.p + 1)];
  }
  run_workers(r, table);
  merge_threads(r);
  add_shared_products(r);
  if (r.wantMatrix && r.method == kDirect) {
    clear_constant_variables(r, before);
    clear_without_spread(r.work, r.p, r.cells[0]);
    nan_beside_nan_spread(r.work, r.p);
  }
}

template void fold_in_threads<double>(Road<double> &, const QstSSBasicKernel<double> *);
template void fold_in_threads<float>(Road<float> &, const QstSSBasicKernel<float> *);

}  // namespace cvn::stats
