// Median absolute deviation (median of |x - median x|) and mean absolute
// deviation (weighted mean of |x - m|) of every selected variable, one
// variable per worker: the medians with the library's own quantile
// estimator, the weighted mean m with its basic estimates, and the mean of
// the deviations from carried sums about m held beyond the element type.
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "frame/export.h"
#include "stats/lanes.h"
#include "stats/order/common.h"
#include "stats/power_of_two.h"
#include "vecmath/exact.h"

namespace cvn::stats {
namespace {

template <class T>
struct Estimators;
template <>
struct Estimators<double> {
  static constexpr auto quantiles = _qstdSSQuantiles;
  static constexpr auto basic = _qstdSSBasic;
};
template <>
struct Estimators<float> {
  static constexpr auto quantiles = _qstsSSQuantiles;
  static constexpr auto basic = _qstsSSBasic;
};

template <class T>
struct MadContext {
  int64_t p, n;
  bool byVariable;
  const T *data;
  const T *weights;
  const void *mask;
  const T *givenMean;
  T *out;
  int32_t intWidth;
  const CvnThreadServices *threads;
  std::atomic<int32_t> status;
  T *buffers;  // n reals per thread
};

// The integers an internal task points to, held in 64-bit cells so that they
// read the same under either integer width.
struct InternalInts {
  int64_t one = 1, n, layout = QST_SS_LAYOUT_BY_VARIABLE;
};

template <class T>
void init_internal(QstSSTask &t, InternalInts &ints, const MadContext<T> &c, const T *column) {
  std::memset(static_cast<void *>(&t), 0, sizeof t);
  ints.n = c.n;
  t.intWidth = c.intWidth;
  t.dimension = &ints.one;
  t.nObservations = &ints.n;
  t.dataLayout = &ints.layout;
  t.data = column;
}

// The variable's n values contiguous: in place when stored by variable, else
// gathered into the thread's buffer.
template <class T>
const T *column_of(const MadContext<T> &c, int64_t j, T *buf) {
  if (c.byVariable) return c.data + j * c.n;
  gather(c.data + j, c.p, buf, 1, c.n);
  return buf;
}

// d(i) = |x(i) - centre|; true when the difference of a finite x(i) from
// the finite centre overflows.
template <class T>
bool absolute_deviations(const T *x, T centre, T *d, int64_t n) {
  bool overflow = false;
  for (int64_t i = 0; i < n; ++i) {
    d[i] = std::fabs(x[i] - centre);
    overflow |= std::isinf(d[i]) && std::isfinite(x[i]);
  }
  return overflow && std::isfinite(centre);
}

// The deviations of variable j's values x from the median into buf, whose
// median the caller doubles when this returns true: where a difference
// overflows, every deviation is taken in halves, |x(i)/2 - centre/2|.  The
// centre then lies beyond 2^969 in magnitude (2^103 in float), so that
// each half difference rounds as the difference would at half the scale
// (halving a subnormal x(i) moves it by less than can reach the rounding
// of a difference with the centre): the deviations are those of exact
// arithmetic, halved, and their median doubled is the estimate that the
// type holds.  The values are taken again from the data when the
// first pass overwrote them.
template <class T>
bool deviations_of(const MadContext<T> &c, int64_t j, const T *x, T centre, T *buf) {
  if (!absolute_deviations(x, centre, buf, c.n)) return false;
  if (x == buf) x = column_of(c, j, buf);
  const T h = (T)0.5, hc = centre * h;
  for (int64_t i = 0; i < c.n; ++i) buf[i] = std::fabs(x[i] * h - hc);
  return true;
}

template <class T>
int64_t median_worker(int64_t j, int64_t t, int64_t, void *context) {
  auto &c = *static_cast<MadContext<T> *>(context);
  if (!selected(c.mask, c.intWidth, j)) return 0;
  T *buf = c.buffers + t * c.n;
  const T *x = column_of(c, j, buf);
  QstSSTask task;
  InternalInts ints;
  init_internal(task, ints, c, x);
  const T half = (T)0.5;
  T result = 0;
  task.nQuantileOrders = &ints.one;
  task.quantileOrders = &half;
  task.quantiles = &result;
  int32_t st = Estimators<T>::quantiles(&task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, c.threads);
  if (st < 0) {
    c.status.store(st);
    return 0;
  }
  // A NaN among the values makes the median NaN (the quantiles' rule), and
  // the deviation about it too.
  if (__builtin_isnan(result)) {
    c.out[j] = result;
    return 0;
  }
  const bool halves = deviations_of(c, j, x, result, buf);
  task.data = buf;
  st = Estimators<T>::quantiles(&task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, c.threads);
  if (st < 0) {
    c.status.store(st);
    return 0;
  }
  c.out[j] = halves ? result * 2 : result;
  return 0;
}

// ------------------------------------------------ mean absolute deviation
//
// The mean absolute deviation is taken about the exact weighted mean m.  The
// mean c of the basic estimates, rounded to the element type, can lie a unit
// of its last place from m while the deviations are far smaller than that
// unit (data far from zero beside their spread: float {1e7, 1e7, 1e7,
// 1e7 + 1} has m = 1e7 + 0.25), so the centre is carried as m = c + e, e the
// weighted mean of the residuals x - c.  Near the centre the residuals are
// exact (x and c within a factor 2 of each other); elsewhere their rounding
// is small beside them.  Their sum and the total weight are taken in double
// and carried with the rounding error of their additions, e is their
// quotient to about 2^-104, and the deviations |(x - c) - e| are summed the
// same way: the result is the weighted mean of |x - m| within a few units
// in its last place, and 0 for constant data.  A centre the caller gives is
// taken as given (e = 0).

// A sum whose additions keep their rounding errors (two_sum): hi + lo is
// the sum of the terms to within about n 2^-106 of their magnitudes.
template <class L>
struct CarriedSum {
  L hi = L(0.0), lo = L(0.0);
  void add(L t) {
    const xel::Exact<L> s = xel::two_sum(hi, t);
    hi = s.hi;
    lo = lo + s.lo;
  }
  void add(const CarriedSum &o) {
    add(o.hi);
    lo = lo + o.lo;
  }
};

// A carried sum brought to one double pair, hi the sum rounded; an infinite
// or NaN sum is hi alone (its rounding error is not a number).
struct Pair {
  double hi, lo;
  explicit Pair(double v = 0) : hi(v), lo(0) {}
  explicit Pair(CarriedSum<double> s) : hi(s.hi), lo(0) {
    if (!std::isfinite(hi)) return;
    const xel::Exact<double> e = xel::two_sum(s.hi, s.lo);
    hi = e.hi;
    lo = e.lo;
  }
};

// a / b as a pair to about 2^-104 of it: the remainder of the rounded
// quotient q, a.hi - q b.hi, is exact in one fused operation (a call of the
// runtime's fma in the compatible build, once a variable).
inline Pair quotient(Pair a, Pair b) {
  Pair q(a.hi / b.hi);
  if (std::isfinite(q.hi) && q.hi != 0) q.lo = (std::fma(-q.hi, b.hi, a.hi) + a.lo - q.hi * b.lo) / b.hi;
  return q;
}

// Powers of two that bring residuals and weights near 1 (double data far
// from 1 only; float data and their weights fit double's range as they
// are).  A residual is (x h - c h) 2^residual: h = 1/2 where x - c
// overflows, which needs |c| of at least 2^969, so that halving rounds
// nothing that reaches the difference.
struct DeviationScales {
  double half = 1;
  int residual = 0, weight = 0;
  bool plain() const { return half == 1 && residual == 0 && weight == 0; }
};

// Sums of terms(x(i), w(i)) over a column, K of them per observation.  Four
// lanes' worth of terms are added pairwise, which rounds each term at most
// twice (relatively 2^-52 of the magnitudes), and the pair of pairs is
// added into a carried sum; the tail is carried term by term.
template <int K, bool Weighted, class T, class Terms>
std::array<Pair, K> carried_sums(const T *x, const T *w, int64_t n, Terms terms) {
  auto at = [&](int64_t k) { return terms(load(x + k), Weighted ? load(w + k) : V(1.0)); };
  std::array<CarriedSum<V>, K> a{};
  int64_t k = 0;
  for (; k + 4 * kLanes <= n; k += 4 * kLanes) {
    const std::array<V, K> t0 = at(k), t1 = at(k + kLanes), t2 = at(k + 2 * kLanes), t3 = at(k + 3 * kLanes);
    for (int s = 0; s < K; ++s) a[s].add((t0[s] + t1[s]) + (t2[s] + t3[s]));
  }
  std::array<CarriedSum<double>, K> total{};
  for (; k < n; ++k) {
    const std::array<double, K> t = terms((double)x[k], Weighted ? (double)w[k] : 1.0);
    for (int s = 0; s < K; ++s) total[s].add(t[s]);
  }
  std::array<Pair, K> out;
  for (int s = 0; s < K; ++s) {
    double hi[kLanes], lo[kLanes];
    a[s].hi.store(hi);
    a[s].lo.store(lo);
    for (int l = 0; l < kLanes; ++l) total[s].add(CarriedSum<double>{hi[l], lo[l]});
    out[s] = Pair(total[s]);
  }
  return out;
}

// The residual x - c of an observation, and its weight, at the scales.
template <bool Scaled>
struct Residuals {
  double half, centre;  // h, c h
  PowerOfTwo r, w;
  Residuals(double c, DeviationScales sc)
      : half(sc.half), centre(c * sc.half), r(sc.residual), w(sc.weight) {}
  template <class L>
  L residual(L x) const {
    if constexpr (Scaled)
      return (x * L(half) - L(centre)) * L(r.f1) * L(r.f2);
    else
      return x - L(centre);
  }
  template <class L>
  L weight(L v) const {
    if constexpr (Scaled)
      return v * L(w.f1) * L(w.f2);
    else
      return v;
  }
};

// The weighted mean absolute deviation of x about c + e (e = 0 for a given
// centre), at the scales: the weighted sum of |x - c - e| over the total
// weight W, with the residuals' scale taken back out.  `sums` receives the
// sum of the deviations and W, as the scales leave them.
template <bool Weighted, bool Scaled, class T>
double mean_deviation_at(const T *x, const T *w, int64_t n, double c, bool given, DeviationScales sc,
                         std::array<Pair, 2> &sums) {
  const Residuals<Scaled> at(c, sc);
  Pair W((double)n), e;
  if constexpr (Weighted) {
    if (given) {
      W = carried_sums<1, true>(x, w, n, [&](auto, auto wv) { return std::array{at.weight(wv)}; })[0];
    } else {
      const auto t = carried_sums<2, true>(x, w, n, [&](auto xv, auto wv) {
        const auto v = at.weight(wv);
        return std::array{v, v * weighted_only(at.residual(xv), wv)};
      });
      W = t[0];
      e = quotient(t[1], W);
    }
  } else if (!given) {
    e = quotient(carried_sums<1, false>(x, w, n, [&](auto xv, auto) { return std::array{at.residual(xv)}; })[0], W);
  }
  const Pair sum = carried_sums<1, Weighted>(x, w, n, [&](auto xv, auto wv) {
    using L = decltype(xv);
    const L d = magnitude((at.residual(xv) - L(e.hi)) - L(e.lo));
    if constexpr (Weighted)
      return std::array{at.weight(wv) * weighted_only(d, wv)};
    else
      return std::array{d};
  })[0];
  sums = {sum, W};
  const Pair q = quotient(sum, W);
  return PowerOfTwo(-sc.residual).of((q.hi + q.lo) / sc.half);
}

// The scales at which a double column's sums stay within the normal range:
// the residuals and weights brought near 1 by powers of two (taken in
// halves where they overflow).
template <class T>
DeviationScales deviation_scales(const T *x, const T *w, int64_t n, double c) {
  DeviationScales sc;
  double largest = 0;
  for (int64_t i = 0; i < n; ++i)
    if (!w || w[i] != 0) largest = std::max(largest, std::fabs((double)x[i] - c));
  if (std::isinf(largest)) {
    sc.half = 0.5;
    largest = 0;
    for (int64_t i = 0; i < n; ++i)
      if (!w || w[i] != 0) largest = std::max(largest, std::fabs((double)x[i] * 0.5 - c * 0.5));
  }
  sc.residual = exponent_to_one(largest);
  if (w) sc.weight = exponent_to_one(largest_magnitude(w, n));
  return sc;
}

// The weighted mean absolute deviation of x about c, corrected to the exact
// weighted mean unless c is given.  A non-finite centre makes it through
// the arithmetic (NaN or an infinity).  Double sums that overflow, or that
// are too small to leave the products of weights and deviations in the
// normal range, are taken again at the column's scales.
template <bool Weighted, class T>
double mean_deviation(const T *x, const T *w, int64_t n, T centre, bool given) {
  const double c = centre;
  if (std::isnan(c)) return c;
  if (std::isinf(c)) given = true;
  std::array<Pair, 2> sums;
  const double plain = mean_deviation_at<Weighted, false>(x, w, n, c, given, DeviationScales{}, sums);
  if constexpr (sizeof(T) == 4) return plain;
  if (std::isinf(c)) return plain;
  // Products below 2^-1022 lose digits: beside a sum of at least 2^-850 their
  // errors (2^-1075 each) stay below 2^-160 of it for any count.
  const double sum = sums[0].hi, W = sums[1].hi;
  const bool normal = std::isfinite(sum) && std::isfinite(W) && std::fabs(sum) >= 0x1p-850;
  if (normal || (sum == 0 && !Weighted)) return plain;
  const DeviationScales sc = deviation_scales(x, w, n, c);
  if (sc.plain()) return plain;
  return mean_deviation_at<Weighted, true>(x, w, n, c, given, sc, sums);
}

template <class T>
int64_t mean_worker(int64_t j, int64_t t, int64_t, void *context) {
  auto &c = *static_cast<MadContext<T> *>(context);
  if (!selected(c.mask, c.intWidth, j)) return 0;
  T *buf = c.buffers + t * c.n;
  const T *x = column_of(c, j, buf);
  T centre = 0;
  if (c.givenMean) {
    centre = c.givenMean[j];
  } else {
    QstSSTask task;
    InternalInts ints;
    init_internal(task, ints, c, x);
    task.weights = c.weights;
    task.mean = &centre;
    const int32_t st = Estimators<T>::basic(&task, QST_SS_EST_MEAN, QST_SS_ALG_DIRECT, c.threads);
    if (st < 0) {
      c.status.store(st);
      return 0;
    }
  }
  const bool given = c.givenMean != nullptr;
  c.out[j] = (T)(c.weights ? mean_deviation<true>(x, c.weights, c.n, centre, given)
                           : mean_deviation<false>(x, c.weights, c.n, centre, given));
  return 0;
}

template <class T>
int32_t run_part(MadContext<T> &c, CvnThreadWorker worker) {
  const int64_t nThreads = order_threads(c.threads, c.n, c.p);
  const int64_t bytes = checked_bytes(nThreads, c.n, sizeof(T));
  c.buffers = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!c.buffers) return QST_SS_ERR_NO_MEMORY;
  c.status.store(0);
  thread_table(c.threads).parallelFor(c.p, nThreads, &c, worker);
  cvn_serv_deallocate(c.buffers);
  c.buffers = nullptr;
  return c.status.load();
}

template <class T>
int32_t absolute_deviation(QstSSTask *task, uint64_t estimates, int64_t method,
                           const CvnThreadServices *threads) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  if (p < 1) return QST_SS_ERR_DIMENSION;
  if (!task->nObservations) return QST_SS_ERR_NOBS;
  const int64_t n = read_int(iw, task->nObservations);
  if (n < 1 || data_too_large(task, p, n)) return QST_SS_ERR_NOBS;
  if (!task->dataLayout) return QST_SS_ERR_NULL_LAYOUT;
  const int64_t code = read_code(iw, task->dataLayout);
  if (code != QST_SS_LAYOUT_BY_VARIABLE && code != QST_SS_LAYOUT_BY_OBSERVATION)
    return QST_SS_ERR_LAYOUT;
  const bool wantMedian = (estimates & QST_SS_EST_MEDIAN_ABS_DEVIATION) != 0;
  const bool wantMean = (estimates & QST_SS_EST_MEAN_ABS_DEVIATION) != 0;
  if (!wantMedian && !wantMean) return 0;
  if (!task->data) return QST_SS_ERR_NULL_DATA;

  MadContext<T> c;
  c.p = p;
  c.n = n;
  c.byVariable = code == QST_SS_LAYOUT_BY_VARIABLE || p == 1;
  c.data = static_cast<const T *>(task->data);
  c.weights = static_cast<const T *>(task->weights);
  c.mask = task->variableMask;
  c.givenMean = nullptr;
  c.intWidth = iw;
  c.threads = threads;
  c.buffers = nullptr;
  if (wantMedian) {
    if (!task->medianAbsDeviation) return QST_SS_ERR_NULL_MEDIAN_ABS_DEVIATION;
    if (!(method & QST_SS_ALG_DIRECT)) return QST_SS_ERR_UNSUPPORTED;
    c.out = static_cast<T *>(task->medianAbsDeviation);
    if (const int32_t st = run_part(c, median_worker<T>)) return st;
  }
  if (!wantMean) return 0;
  if (!task->meanAbsDeviation) return QST_SS_ERR_NULL_MEAN_ABS_DEVIATION;
  if (!(method & (QST_SS_ALG_DIRECT | QST_SS_ALG_DIRECT_GIVEN_MEAN))) return QST_SS_ERR_UNSUPPORTED;
  if (method & QST_SS_ALG_DIRECT_GIVEN_MEAN) {
    if (!task->mean) return QST_SS_ERR_NULL_MEAN;
    c.givenMean = static_cast<const T *>(task->mean);
  }
  c.out = static_cast<T *>(task->meanAbsDeviation);
  return run_part(c, mean_worker<T>);
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstdSSMAD(QstSSTask *task, uint64_t estimates, int64_t method,
                              const CvnThreadServices *threads) {
  return cvn::stats::absolute_deviation<double>(task, estimates, method, threads);
}
CVN_EXPORT int32_t _qstsSSMAD(QstSSTask *task, uint64_t estimates, int64_t method,
                              const CvnThreadServices *threads) {
  return cvn::stats::absolute_deviation<float>(task, estimates, method, threads);
}
