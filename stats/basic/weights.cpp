// Stage 1 of the observation road: the call as the task describes it, and
// the scale of its weights with the refusals of totals that cannot hold
// the divisor.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "frame/threads.h"
#include "stats/basic/road.h"
#include "stats/lanes.h"
#include "stats/power_of_two.h"

namespace cvn::stats {
namespace {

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

// The totals a call continues (when the task carries them): the task's own
// in double, or where the caller has set them, the caller's in the element
// type.
struct Carried {
  double W, W2;
  bool inDouble;
};

// Totals carried between calls are each up to half a unit in their last
// place (in double, or in the element type) from the totals of the weights
// behind them, and the divisor W - W2/W after this call (totals W, W2 of
// everything, carried W0, W20) moves by up to
//   h(W0) (1 + W2/W^2) + h(W20) / |W|
// for halves h of those units.  Where that is beyond 2^-12 of the divisor
// (a dominant weight in an earlier portion, whose square the total holds
// only to its rounding, leaves a later portion's divisor nothing right),
// the call is refused: the totals as they are carried no longer hold the
// divisor.  A call that adds no weight leaves it as it was.
template <class T>
bool carried_totals_hold(const Carried &c, double addedW, double addedW2) {
  if (c.W == 0 || c.W != c.W || (addedW == 0 && addedW2 == 0)) return true;
  const double W = c.W + addedW, W2 = c.W2 + addedW2;
  const double moved = c.inDouble ? carried_rounding(c.W, c.W2, W, W2) : carried_rounding((T)c.W, (T)c.W2, W, W2);
  return moved <= 0x1p-12 * std::fabs(unbiased_divisor(W, W2));
}

template <class T>
WeightScale weight_scale(const T *weights, int64_t n, const Carried *totals, bool divisorWanted,
                         const CvnThreadServices *threads) {
  const WeightScan plain = scan_all(weights, n, 0, threads);
  WeightScale out{0, plain.largest, plain.W, plain.V};
  const double W2 = (totals ? totals->W2 : 0.0) + plain.V, largest = plain.largest;
  const bool any = (totals && totals->W2 != 0) || largest != 0;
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
    if (totals) size = std::max({size, std::fabs(totals->W), std::sqrt(std::fabs(totals->W2))});
    int e = size > 0 && std::isfinite(size) ? -std::ilogb(size) : 0;
    if (std::abs(e) <= kPlainTotals) e = 0;
    WeightScan all;
    if (totals) {
      all.W = std::ldexp(totals->W, e);
      all.V = std::ldexp(totals->W2, 2 * e);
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
    if (totals && !carried_totals_hold<T>(*totals, plain.W, plain.V)) return refuse();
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

// A weight whose ratio to the largest is beyond the type lies below the
// normal numbers at any common scale of the weights (as given, or brought
// near 1), and its products with the data with it.  That loses nothing
// where those products are negligible beside the others (a weight of
// 1e-200 beside 1e200 on ordinary data), but everything where they are not
// (1e200 weighing 1e-300 beside -1000 weighing 1e200: its cube weighs 1e300,
// the other's -1e209; or the kept weights' values all at their mean, which
// leaves the central sums to the lost ones), and no scale holds both.
// Whether, for a selected variable, any such weight times its value's
// magnitude to the highest degree of the call's raw quantities (`raw`), or
// its deviation's from the mean of the other weights to that of its central
// ones (`central`), reaches 2^-60 of the largest such product of the others.
template <class T>
bool lost_weights_matter(const Road<T> &r, int raw, int central) {
  const PowerOfTwo f(r.weighing.e);
  auto kept = [&](T w) { return std::isnormal((T)f.of((double)w)); };
  bool anyLost = false, anyKept = false;
  for (int64_t j = 0; j < r.n; ++j) {
    anyLost |= r.weights[j] != 0 && !kept(r.weights[j]);
    anyKept |= kept(r.weights[j]);
  }
  if (!anyLost || !anyKept) return false;
  const double inf = std::numeric_limits<double>::infinity();
  for (int64_t i = 0; i < r.p; ++i) {
    if (!selected(r.mask, r.iw, i)) continue;
    auto x = [&](int64_t j) { return (double)r.callerData[r.byVariable ? i * r.n + j : j * r.p + i]; };
    double sum = 0, total = 0;  // of the kept weights
    for (int64_t j = 0; j < r.n; ++j)
      if (kept(r.weights[j])) sum += (double)r.weights[j] * x(j), total += (double)r.weights[j];
    const double mean = sum / total;
    // log2 of the largest products, of the kept weights and the lost ones.
    double rawKept = -inf, rawLost = -inf, centralKept = -inf, centralLost = -inf;
    for (int64_t j = 0; j < r.n; ++j) {
      const T w = r.weights[j];
      if (w == 0) continue;
      const double size = std::log2(std::fabs((double)w));
      const double a = size + raw * std::log2(std::fabs(x(j))), c = size + central * std::log2(std::fabs(x(j) - mean));
      double &toRaw = kept(w) ? rawKept : rawLost, &toCentral = kept(w) ? centralKept : centralLost;
      toRaw = std::max(toRaw, a);
      toCentral = std::max(toCentral, c);
    }
    if ((raw > 0 && rawLost > -inf && rawLost >= rawKept - 60) ||
        (central > 0 && centralLost > -inf && centralLost >= centralKept - 60))
      return true;
  }
  return false;
}

}  // namespace

template <class T>
bool weights_lost(const Road<T> &r) {
  if (!r.weights) return false;
  // The highest degrees in the data of the raw and central quantities the
  // call forms.
  const BasicRequest &rq = *r.rq;
  int raw = 0, central = r.wantMatrix ? 2 : 0;
  for (int k = 0; k < 7; ++k) {
    int &degree = k < 4 ? raw : central;
    if (rq.sumFlags[k] || rq.momentFlags[k]) degree = std::max(degree, kSlotDegree[k]);
  }
  return lost_weights_matter(r, raw, central);
}

template <class T>
int32_t read_call(Road<T> &r, QstSSTask *task, const BasicRequest &rq, const CvnThreadServices *threads) {
  r.task = task;
  r.rq = &rq;
  r.threads = threads;
  r.iw = task->intWidth;
  r.p = read_int(r.iw, task->dimension);
  r.n = read_int(r.iw, task->nObservations);
  if (r.p < 1) return QST_SS_ERR_DIMENSION;
  r.data = r.callerData = static_cast<const T *>(task->data);
  r.weights = static_cast<const T *>(task->weights);
  r.mask = task->variableMask;
  r.totals = static_cast<T *>(task->sumOfWeights);
  carried_totals(r);
  const Carried carried{r.W, r.W2, r.totalsInDouble};
  r.divisorWanted = rq.wantCovariance || rq.wantCorrelation || rq.momentFlags[4] || rq.wantVariation;
  if (r.weights)
    r.weighing = weight_scale(r.weights, r.n, r.totals ? &carried : nullptr, r.divisorWanted, threads);
  if (r.weighing.e == kRefuseScale) return QST_SS_ERR_SUM_OF_WEIGHTS;
  if (!r.weights && r.totals && r.divisorWanted && !carried_totals_hold<T>(carried, (double)r.n, (double)r.n))
    return QST_SS_ERR_SUM_OF_WEIGHTS;
  r.byVariable = rq.byVariable || r.p == 1;
  r.method = rq.methodDirect ? kDirect : rq.methodGivenMean ? kGivenMean : kOnePass;
  r.wantMatrix = rq.wantCovariance || rq.wantCorrelation || rq.wantCrossProduct;
  // Weights brought to a common scale: those it leaves below the normal
  // numbers (where the weights are taken as given, the redo in scale, which
  // would lose them, looks).
  if (r.weighing.e != 0 && weights_lost(r)) return QST_SS_ERR_SUM_OF_WEIGHTS;
  r.weightExp = r.weighing.e;
  // (Only a largest weight below 1 counts, and only in double: see
  // small_weights.  One of 2 or more is taken as 0 without a log2.)
  const double largest = r.weighing.largest;
  r.weightSize = sizeof(T) == 8 && r.weights && largest > 0 && std::isfinite(largest) &&
                         std::ilogb(largest) + r.weightExp < 1
                     ? std::log2(largest) + r.weightExp
                     : 0.0;
  return 0;
}

template int32_t read_call<double>(Road<double> &, QstSSTask *, const BasicRequest &, const CvnThreadServices *);
template int32_t read_call<float>(Road<float> &, QstSSTask *, const BasicRequest &, const CvnThreadServices *);
template bool weights_lost<double>(const Road<double> &);
template bool weights_lost<float>(const Road<float> &);

}  // namespace cvn::stats
