// Outlier detection by blocked adaptive subsets: from the 5p observations
// nearest a robust centre (more where those few have no full rank),
// repeatedly take the weighted mean and covariance of the current subset and
// make the next subset every observation whose Mahalanobis distance lies
// below a chi-square threshold (corrected for the sample size, and for the
// share of the sample the subset holds), never fewer than the majority of
// the sample, until the subset size settles.
// The output weights are the task's weights (or 1) for the final subset and
// 0 for the outliers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "cvn_xel.h"
#include "frame/export.h"
#include "stats/power_of_two.h"
#include "stats/robust/robust_common.h"
#include "stats/robust/single_call.h"

namespace cvn::stats {
namespace {

constexpr int kPassLimit = 100;  // distance passes at most
constexpr int64_t kChunk = 2048;

template <class T>
struct OutlierAreas {
  static constexpr int64_t workBytes = sizeof(T) == 8 ? 5000000 : 10000000;
};

template <class T>
struct OutliersContext {
  int64_t p, n, layout;
  const T *data;
  const T *centre, *inverse;
  T *weights;
  const T *taskWeights;
  T *work;            // shared distance work buffer, G reals per thread
  int64_t *counters;  // members per thread
  T *distances;       // B reals per thread
  T *all;            // every distance of the pass
  int32_t intWidth;
  const CvnThreadServices *threads;
  T threshold;
  int64_t G, B;
  bool lend;
  std::atomic<int32_t> status{0};
};

template <class T>
int64_t outliers_worker(int64_t, int64_t t, int64_t T_, void *context) {
  auto &c = *static_cast<OutliersContext<T> *>(context);
  const int64_t m = c.n / T_, first = t * m, last = t == T_ - 1 ? c.n : first + m;
  // Each observation's weight as a member, or 0.
  const auto place = [&](int64_t j, T d) {
    const bool in = c.threshold > d;
    c.weights[j] = in ? c.taskWeights ? c.taskWeights[j] : (T)1 : (T)0;
    c.counters[t] += in;
  };
  InternalTask task(c.intWidth, c.p, c.n, c.layout, c.data);
  task.task.mahFirst = &task.first;
  task.task.mahEnd = &task.end;
  task.task.mahCenter = c.centre;
  task.task.mahInverse = c.inverse;
  T *d = c.distances + t * c.B;
  task.task.mahDistances = d;
  if (c.lend) {
    task.workSize = c.G;
    task.task.mahWork = c.work + t * c.G;
    task.task.mahWorkSize = &task.workSize;
  }
  for (int64_t f = first; f < last; f += c.B) {
    task.first = f;
    task.end = std::min(f + c.B, last);
    const int32_t s = Estimators<T>::distances(&task.task, 0x4000000, 1, c.threads);
    if (s < 0) {
      c.status.store(s, std::memory_order_relaxed);
      return 0;
    }
    std::copy(d, d + (task.end - f), c.all + f);
    for (int64_t j = f; j < task.end; ++j) place(j, d[j - f]);
  }
  return 0;
}

// The 5p smallest distances seen so far, with their observations; among
// equal distances the earlier observations stay.
template <class T>
struct Candidates {
  int64_t size, count = 0, largestAt = 0;
  int64_t *index;
  T *distance;

  void offer(int64_t j, T d) {
    if (count < size) {
      index[count] = j, distance[count] = d;
      if (++count == size) find_largest();
      return;
    }
    if (!(d < distance[largestAt])) return;
    index[largestAt] = j, distance[largestAt] = d;
    find_largest();
  }
  // The candidate to give up: the largest distance, and of equal ones the
  // latest observation (the candidates' places do not keep their order
  // once one has been replaced).
  void find_largest() {
    largestAt = 0;
    T e = distance[0];
    for (int64_t k = 1; k < size; ++k) {
      const T d = distance[k];
      if (d > e) {
        e = d, largestAt = k;
      } else if (d == e && index[k] > index[largestAt]) {
        largestAt = k;
      }
    }
  }
};

// Chi-square quantiles of p degrees of freedom and the covariance that the
// share q of a sample from a normal law nearest its centre has: the law's
// covariance times F(p + 2, x) / q, F the chi-square distribution and x its
// quantile of p degrees at q.
//
// With a = p / 2 and y = x / 2, F(p, x) = P(a, y) = exp(-y) y^a / G(a + 1)
// S and F(p + 2, x) = P(a + 1, y) = P(a, y) T / S, where S = 1 + T and
// T = sum over k >= 1 of y^k / ((a + 1) ... (a + k)), terms all positive:
// at the quantile of q the covariance is the law's times T / (1 + T).  y
// solves ln P(a, y) = ln q, by Newton steps in u = ln y, along which ln P
// has the slope a / S and is concave (the logarithm of the distribution of
// a log-concave density): from below the steps rise to the root, from
// above one falls below it.
class NormalShare {
 public:
  explicit NormalShare(int64_t p) : a_(0.5 * (double)p), logGamma_(__qstdLGamma(a_ + 1)) {}

  // The quantile x at q in (0, 1), and T there.
  double quantile(double q, double &tail) {
    const double lq = ln(q);
    // From the Wilson-Hilferty quantile p (1 - d + z sqrt d)^3, d = 2 / 9p,
    // z the normal quantile at q, where its cube root is positive (a few
    // steps from the root), else from the first term of the series.
    const double d = 1 / (9 * a_), z = 1.4142135623730951 * erfinv(2 * q - 1), w = 1 - d + z * __qstdSqrt(d);
    double u = w > 0 ? ln(a_ * w * w * w) : (lq + logGamma_) / a_;
    for (int step = 0; step < 100; ++step) {
      const double y = exp_(u), T = series(y);
      const double g = a_ * u - y - logGamma_ + log1p_(T) - lq, du = -g * (1 + T) / a_;
      u += du;
      // Quadratic steps: after one of 1e-8 the error is below the rounding
      // of ln P, which would keep further steps at a few units of u.
      if (!(std::fabs(du) > 1e-8 * std::max(1.0, std::fabs(u)))) break;
    }
    const double y = exp_(u);
    tail = series(y);
    return 2 * y;
  }

 private:
  static double ln(double x) { return single_value(cvn_xel_kernel_dLn_ttab, XEL_SLOT_HA, x); }
  static double exp_(double x) { return single_value(cvn_xel_kernel_dExp_ttab, XEL_SLOT_HA, x); }
  static double log1p_(double x) { return single_value(cvn_xel_kernel_dLog1p_ttab, XEL_SLOT_HA, x); }
  static double erfinv(double x) { return single_value(cvn_xel_kernel_dErfInv_ttab, XEL_SLOT_HA, x); }
  // (y / k off the chain of products, whose latency sets the time.)
  double series(double y) const {
    double t = 0, c = 1, k = a_;
    do {
      k += 1;
      c *= y / k;
      t += c;
    } while (c > 0x1p-54 * t);
    return t;
  }
  double a_, logGamma_;
};

// The threshold for a subset of r of the n observations.  Below
// h = (n + p + 1) / 2 it is chi (c + (h - r) / (h + r)), c the small-sample
// factor, and widened as below only where fewer than the majority of the
// sample would lie within it.  From h on it is chi c, widened where the
// subset is the share q < 1 nearest its centre of the observations that a
// normal law could have given: such a share has the law's covariance times
// F(p + 2, x) / q, x the quantile at q, so the distances of the rest run
// long by the root of the inverse, and a subset of a sample without
// outliers that settled short of what the law keeps (the start a small
// part of the spread wide, taking in too few of the rest again and again)
// would stay short.  The observations counted are those within 3 chi c of
// the subset: one far beyond is an outlier whatever the subset, and
// counted it would make the subset that holds all the rest look like a
// part of it and widen the threshold onto the next outliers.
template <class T>
class Threshold {
 public:
  Threshold(int64_t p, int64_t n, T chi)
      : n_(n), chi_(chi), c_(1 + (T)(p + 1) / (T)(n - p) + 2 / (T)(n - 1 - 3 * p)), h_((T)(n + p + 1) / 2),
        share_(p) {}

  // Whether the threshold of a subset of r needs the count of observations
  // near it (then given by far(), and the threshold by widened()).
  bool widens(int64_t r) const { return (T)r >= h_ && r < n_; }
  T below(int64_t r) const {
    const T m = (T)r;
    return m < h_ ? chi_ * (c_ + (h_ - m) / (h_ + m)) : chi_ * c_;
  }
  T far() const { return 3 * chi_ * c_; }
  T widened(int64_t r, int64_t near) {
    if (r >= near) return chi_ * c_;
    double tail;
    share_.quantile((double)r / (double)near, tail);
    return tail > 0 ? chi_ * std::max(c_, (T)__qstdSqrt((1 + tail) / tail)) : chi_ * c_;
  }

 private:
  int64_t n_;
  T chi_, c_, h_;
  NormalShare share_;
};

// Observations ordered by distance, the earlier among equal ones, NaN last.
template <class T>
auto nearer(const T *d) {
  return [d](int64_t i, int64_t j) {
    const bool a = d[i] != d[i], b = d[j] != d[j];
    return a != b ? b : a || d[i] == d[j] ? i < j : d[i] < d[j];
  };
}

template <class T>
struct Areas {
  int64_t *candidates = nullptr, *counters = nullptr;
  T *candidateDistances = nullptr, *centre = nullptr, *covariance = nullptr, *work = nullptr,
    *distances = nullptr, *diagonal = nullptr;
  ~Areas() {
    for (void *a : {(void *)candidates, (void *)counters, (void *)candidateDistances, (void *)centre,
                    (void *)covariance, (void *)work, (void *)distances, (void *)diagonal})
      cvn_serv_deallocate(a);
  }
};

template <class U>
bool obtain(U *&to, int64_t count, int64_t element) {
  const int64_t bytes = checked_bytes(count, element);
  to = bytes < 0 ? nullptr : static_cast<U *>(cvn_serv_allocate((size_t)bytes, 128));
  return to != nullptr;
}

// The chi-square factor sqrt(chi2 quantile of 1 - alpha) (in single
// precision the quantile and the root rounded to float).
template <class T>
T chi_factor(int64_t p, T alpha) {
  const T q = (T)__qstdChi2ICDF((double)p, 1 - (double)alpha);
  return (T)__qstdSqrt((double)q);
}

template <class T>
int32_t bacon(int64_t p, int64_t n, int64_t layout, const T *data, const T *weights, int64_t start, T alpha,
              T criterion, T *out, int32_t intWidth, const int *matrixPower, const CvnThreadServices *threads) {
  int64_t nT = p * n < 10000 ? 1 : distance_threads(threads, n, p);
  const int64_t G = OutlierAreas<T>::workBytes / nT / (int64_t)sizeof(T);
  int64_t B = G / p / 2;
  const bool lend = B >= 1;
  if (!lend) B = kChunk;
  Areas<T> a;
  const int64_t pp = checked_bytes(p, p);
  if (pp < 0 || !obtain(a.candidates, 5 * p, 8) || !obtain(a.counters, nT, 8) ||
      !obtain(a.candidateDistances, 5 * p, sizeof(T)) || !obtain(a.centre, p, sizeof(T)) ||
      !obtain(a.covariance, pp, sizeof(T)) || !obtain(a.work, OutlierAreas<T>::workBytes / (int64_t)sizeof(T), sizeof(T)) ||
      !obtain(a.distances, checked_bytes(nT, B), sizeof(T)) || !obtain(a.diagonal, p, sizeof(T)))
    return QST_SS_ERR_NO_MEMORY;
  for (int64_t t = 0; t < nT; ++t) a.counters[t] = 0;
  for (int64_t j = 0; j < n; ++j) out[j] = 0;
  // The rank test and the inverse of the covariance, at unit scale: where
  // the data are taken as they are (matrixPower), the matrix is brought
  // there and its inverse back.  `full` tells whether the test took the
  // matrix as it is (it lifts the diagonal of one without full rank).
  auto ready = [&](T *c, bool &full) {
    if (matrixPower) scale_matrix(p, c, matrixPower);
    for (int64_t k = 0; k < p; ++k) a.diagonal[k] = c[k * p + k];
    int32_t s = Estimators<T>::testRank(p, c);
    full = s >= 0;
    for (int64_t k = 0; k < p && full; ++k) full = c[k * p + k] == a.diagonal[k];
    if (s >= 0) s = Estimators<T>::invert(p, c);
    if (matrixPower) scale_matrix(p, c, matrixPower);
    return s;
  };
  const bool byVariable = layout == QST_SS_LAYOUT_BY_VARIABLE;

  // The start's distances, each handed to offer(j, d) in increasing j: from
  // the coordinate-wise median (Euclidean) or the mean (Mahalanobis).
  auto start_distances = [&](auto &&offer) {
    int32_t s;
    if (start == QST_SS_BACON_INIT_MEAN) {
      InternalTask t(intWidth, p, n, layout, data);
      bool full;
      s = mean_and_covariance(t, weights, (T *)nullptr, a.centre, a.covariance, QST_SS_ALG_ONE_PASS, threads);
      if (s >= 0) s = ready(a.covariance, full);
      if (s < 0) return s;
      T buffer[kChunk];
      t.task.mahFirst = &t.first;
      t.task.mahEnd = &t.end;
      t.task.mahCenter = a.centre;
      t.task.mahInverse = a.covariance;
      t.task.mahDistances = buffer;
      t.task.weights = nullptr;
      for (int64_t f = 0; f < n; f += kChunk) {
        t.first = f;
        t.end = std::min(f + kChunk, n);
        s = Estimators<T>::distances(&t.task, 0x4000000, 1, threads);
        if (s < 0) return s;
        for (int64_t j = f; j < t.end; ++j) offer(j, buffer[j - f]);
      }
      return 0;
    }
    InternalTask t(intWidth, p, n, layout, data);
    t.task.weights = weights;
    if (weights) {
      static const T half = (T)0.5;
      t.task.nQuantileOrders = &t.count;
      t.task.quantileOrders = &half;
      t.task.quantiles = a.centre;
      s = Estimators<T>::wmedian(&t.task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, threads);
    } else {
      s = medians(t, a.centre, threads);
    }
    if (s < 0) return s;
    // In locals, which the candidates' stores cannot change.
    const T *centre = a.centre, *values = data;
    const int64_t count = n, member = byVariable ? 1 : p, variable = byVariable ? n : 1;
    for (int64_t j = 0; j < count; ++j) {
      T sum = 0;
      for (int64_t k = 0; k < p; ++k) {
        const T v = values[j * member + k * variable] - centre[k];
        sum += v * v;
      }
      offer(j, (T)__qstdSqrt((double)sum));
    }
    return 0;
  };
  // The subset `out` describes: its weighted mean and covariance, ready.
  auto estimate = [&](bool &full) {
    InternalTask t(intWidth, p, n, layout, data);
    int32_t s =
        mean_and_covariance(t, (const T *)out, (T *)nullptr, a.centre, a.covariance, QST_SS_ALG_ONE_PASS, threads);
    if (s >= 0) s = ready(a.covariance, full);
    return s;
  };
  const auto member = [&](int64_t j) { return weights ? weights[j] : (T)1; };

  // Every distance of a pass, and the observations ordered by them where
  // the start or a subset needs the nearest.
  Areas<T> whole;
  // The m nearest observations of `order` as the subset.
  const auto take_nearest = [&](const int64_t *order, int64_t m) {
    for (int64_t j = 0; j < n; ++j) out[j] = 0;
    for (int64_t k = 0; k < m; ++k) out[order[k]] = member(order[k]);
  };

  // The initial subset: the 5p observations of the smallest distances, the
  // earlier ones among equal distances.
  Candidates<T> best{5 * p, 0, 0, a.candidates, a.candidateDistances};
  int32_t s = start_distances([&](int64_t j, T d) { best.offer(j, d); });
  if (s < 0) return s;
  for (int64_t k = 0; k < best.count; ++k) out[best.index[k]] = member(best.index[k]);
  int64_t r = 5 * p;
  bool full;
  s = estimate(full);
  if (s < 0 && s != QST_SS_ERR_COV_NOT_POSITIVE) return s;
  if (s < 0 || !full) {
    // Without full rank (ties: readings rounded to a grid, counts), the
    // fewest nearest observations, in the same order, whose covariance has
    // it: the rank grows with the subset, so a bisection finds them.  Data
    // without it are refused as before.
    if (!obtain(whole.candidates, n, 8) || !obtain(whole.work, n, sizeof(T))) return QST_SS_ERR_NO_MEMORY;
    int64_t *order = whole.candidates;
    T *d = whole.work;
    s = start_distances([&](int64_t j, T v) { d[j] = v; });
    if (s < 0) return s;
    for (int64_t j = 0; j < n; ++j) order[j] = j;
    std::sort(order, order + n, nearer(d));
    auto take = [&](int64_t m) {
      take_nearest(order, m);
      bool has;
      const int32_t status = estimate(has);
      return status < 0 && status != QST_SS_ERR_COV_NOT_POSITIVE ? status : status >= 0 && has ? 1 : 0;
    };
    int64_t low = r, high = n;  // low lacks full rank; high is to be tried
    s = take(high);
    if (s < 0) return s;
    if (s == 0) return QST_SS_ERR_COV_NOT_POSITIVE;
    while (high - low > 1) {
      const int64_t mid = low + (high - low) / 2;
      s = take(mid);
      if (s < 0) return s;
      (s ? high : low) = mid;
    }
    s = take(high);
    if (s < 0) return s;
    r = high;
  }

  const T chi = chi_factor(p, alpha);
  Threshold<T> threshold(p, n, chi);
  OutliersContext<T> c;
  c.p = p, c.n = n, c.layout = layout, c.data = data, c.centre = a.centre, c.inverse = a.covariance;
  c.weights = out, c.taskWeights = weights, c.work = a.work, c.counters = a.counters, c.distances = a.distances;
  c.intWidth = intWidth, c.threads = threads, c.G = G, c.B = B, c.lend = lend;
  // One pass of the workers: the observations below c.threshold.
  auto pass = [&] {
    thread_table(threads).parallelRun(nT, &c, outliers_worker<T>, 0);
    int64_t m = 0;
    for (int64_t k = 0; k < nT; ++k) m += a.counters[k], a.counters[k] = 0;
    return m;
  };
  // The same from the distances the pass kept, on this thread (a compare
  // an observation, less than a second pass of the workers costs to start).
  auto within = [&](T t, bool mark) {
    int64_t m = 0;
    for (int64_t j = 0; j < n; ++j) {
      const bool in = t > c.all[j];
      if (mark) out[j] = in ? member(j) : (T)0;
      m += in;
    }
    return m;
  };
  // A subset is never smaller than the majority ceil(h) the method looks
  // for, nor than the share 1 - alpha of the sample that a normal law keeps
  // (to the nearest count) where that is smaller: where fewer lie below the
  // threshold, that many nearest (the earlier among equal distances) are
  // the next.
  const int64_t least = std::min((n + p + 2) / 2, (int64_t)std::llround((1 - (double)alpha) * (double)n));
  // Every distance of a pass is kept: the share's widening and the
  // majority take their thresholds from them.
  if (!whole.work && !obtain(whole.work, n, sizeof(T))) return QST_SS_ERR_NO_MEMORY;
  c.all = whole.work;
  int64_t members = r;
  for (int round = 0; round < kPassLimit; ++round) {
    if (round > 0) {
      s = estimate(full);
      if (s < 0) return s;
    }
    const bool widens = threshold.widens(r);
    c.threshold = threshold.below(r);
    members = pass();
    if (c.status.load() < 0) return c.status.load();
    if (widens || members < least) {
      // Below h the share widens only a subset that would fall below the
      // majority.
      const T t = threshold.widened(r, within(threshold.far(), false));
      if (widens || t > c.threshold) members = within(widens ? t : std::max(c.threshold, t), true);
    }
    if (members < least) {
      if (!whole.candidates && !obtain(whole.candidates, n, 8)) return QST_SS_ERR_NO_MEMORY;
      int64_t *order = whole.candidates;
      for (int64_t j = 0; j < n; ++j) order[j] = j;
      std::nth_element(order, order + (least - 1), order + n, nearer(c.all));
      take_nearest(order, least);
      members = least;
    }
    if (!(members < n && std::fabs((T)(members - r)) / (T)r >= criterion)) break;
    r = members;
  }
  return members > 4 * p ? 0 : QST_SS_ERR_TOO_FEW_GOOD_OBS;
}

// The method on the data at unit scale and the weights near 1, both by
// powers of two: one power for all variables with the median start, whose
// Euclidean distances a scale of each variable would reorder, and one for
// each with the mean start, whose every distance is a Mahalanobis one.  So
// data and weights of any scale give the same subsets, and the rank test's
// absolute floor meets a covariance at the scale of the data's spread.
// A variable far from zero beside its spread is taken less its median (of
// the observations of non-zero weight): the subset's mean, rounded to the
// element type, is then the centre of every distance to within the
// rounding of the spread, not of the distance from zero, and data moved by
// c give the same subsets.  The output carries the caller's weights.
template <class T>
int32_t outliers_taken(int64_t p, int64_t n, int64_t layout, const T *data, const T *weights,
                       int64_t start, T alpha, T criterion, T *out, int32_t intWidth,
                       const CvnThreadServices *threads) {
  UnitData<T> unit;
  const bool each = start == QST_SS_BACON_INIT_MEAN;
  int32_t s = unit_data(p, n, layout, data, weights, true, each, true, threads, unit);
  if (s < 0) return s;
  // The weights near 1 as the basic estimates bring theirs (the largest
  // into [1, 2)); weights all 0 or not all finite are left as they are.
  const int e = weights ? exponent_to_one(largest_magnitude(weights, n)) : 0;
  T *scaled = nullptr;
  if (e != 0) {
    const int64_t bytes = checked_bytes(n, sizeof(T));
    scaled = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
    if (!scaled) return QST_SS_ERR_NO_MEMORY;
    for (int64_t i = 0; i < n; ++i) scaled[i] = std::ldexp(weights[i], e);
  }
  s = bacon(p, n, layout, unit.data, scaled ? scaled : weights, start, alpha, criterion, out, intWidth,
            unit.matrixPower, threads);
  if (scaled)
    for (int64_t i = 0; i < n; ++i) out[i] = out[i] != 0 ? weights[i] : (T)0;
  cvn_serv_deallocate(scaled);
  return s;
}

// The observations of non-zero weight (all n without weights).
template <class T>
int64_t weighted_count(const T *weights, int64_t n) {
  if (!weights) return n;
  int64_t m = 0;
  for (int64_t i = 0; i < n; ++i) m += weights[i] != 0;
  return m;
}

// An observation of weight 0 takes no part, whatever it holds: it is never
// a candidate of the start nor a member, and does not count in n (so not in
// c and h).  Where there are such observations the method runs on a copy
// of the others, in their order, so that each of them gets the weight it
// gets without the observations of weight 0, bit for bit; those read 0.
template <class T>
int32_t outliers_driver(int64_t p, int64_t n, int64_t layout, const T *data, const T *weights,
                        int64_t start, T alpha, T criterion, T *out, int32_t intWidth,
                        const CvnThreadServices *threads) {
  const int64_t m = weighted_count(weights, n);
  if (m == n) return outliers_taken(p, n, layout, data, weights, start, alpha, criterion, out, intWidth, threads);
  if (m < 5 * p) return QST_SS_ERR_NOBS;
  // The taken observations' data, then their weights, then their output.
  const int64_t bytes = checked_bytes(p + 2, m, sizeof(T));
  T *area = bytes < 0 ? nullptr : static_cast<T *>(cvn_serv_allocate((size_t)bytes, 128));
  if (!area) return QST_SS_ERR_NO_MEMORY;
  T *x = area, *w = area + p * m, *o = w + m;
  const bool byVariable = layout == QST_SS_LAYOUT_BY_VARIABLE;
  for (int64_t i = 0, j = 0; i < n; ++i) {
    if (weights[i] == 0) continue;
    if (byVariable)
      for (int64_t k = 0; k < p; ++k) x[k * m + j] = data[k * n + i];
    else
      for (int64_t k = 0; k < p; ++k) x[j * p + k] = data[i * p + k];
    o[j] = out[i];
    w[j++] = weights[i];
  }
  // The output as it stood where the method wrote nothing (a failed
  // allocation of its set-up), and then the observations of weight 0 too.
  const int32_t s = outliers_taken(p, m, layout, x, w, start, alpha, criterion, o, intWidth, threads);
  for (int64_t i = 0, j = 0; i < n; ++i)
    if (weights[i] != 0)
      out[i] = o[j++];
    else if (s != QST_SS_ERR_NO_MEMORY)
      out[i] = 0;
  cvn_serv_deallocate(area);
  return s;
}

template <class T>
int32_t outliers(QstSSTask *task, int64_t method, const CvnThreadServices *threads) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  if (p <= 0) return QST_SS_ERR_DIMENSION;
  if (!task->nObservations) return QST_SS_ERR_NOBS;
  const int64_t n = read_int(iw, task->nObservations);
  if (p > INT64_MAX / 5 || n < 5 * p || data_too_large(task, p, n)) return QST_SS_ERR_NOBS;
  // Observations of weight 0 do not count.
  if (weighted_count(static_cast<const T *>(task->weights), n) < 5 * p) return QST_SS_ERR_NOBS;
  if (!task->dataLayout) return QST_SS_ERR_LAYOUT;
  const int64_t layout = read_code(iw, task->dataLayout);
  if (layout != QST_SS_LAYOUT_BY_VARIABLE && layout != QST_SS_LAYOUT_BY_OBSERVATION) return QST_SS_ERR_LAYOUT;
  int64_t start = QST_SS_BACON_INIT_MEDIAN;
  T alpha = (T)0.05, criterion = (T)0.005;
  if (task->outlierParams && task->nOutlierParams && read_int(iw, task->nOutlierParams) == 3) {
    const T *params = static_cast<const T *>(task->outlierParams);
    if (std::trunc((double)params[0]) == 1) start = QST_SS_BACON_INIT_MEAN;
    // alpha in (0, 1]: 0 would ask for an infinite threshold, a NaN for none.
    if (params[1] > 0 && params[1] <= 1) alpha = params[1];
    if (params[2] > 0) criterion = params[2];
  }
  if (!task->outlierWeights) return QST_SS_ERR_NULL_OUTLIER_WEIGHTS;
  if (!(method & QST_SS_ALG_BACON)) return QST_SS_ERR_UNSUPPORTED;
  if (!task->data) return QST_SS_ERR_NULL_DATA;
  return outliers_driver<T>(p, n, layout, static_cast<const T *>(task->data),
                            static_cast<const T *>(task->weights), start, alpha, criterion,
                            static_cast<T *>(task->outlierWeights), iw, threads);
}

}  // namespace
}  // namespace cvn::stats

using namespace cvn::stats;

extern "C" {
int32_t __qstdSSOutliersDriver(int64_t p, int64_t n, int64_t layout, const double *data, const double *weights,
                               int64_t start, double alpha, double criterion, double *out, int32_t intWidth,
                               const CvnThreadServices *threads) {
  return outliers_driver(p, n, layout, data, weights, start, alpha, criterion, out, intWidth, threads);
}
int32_t __qstsSSOutliersDriver(int64_t p, int64_t n, int64_t layout, const float *data, const float *weights,
                               int64_t start, float alpha, float criterion, float *out, int32_t intWidth,
                               const CvnThreadServices *threads) {
  return outliers_driver(p, n, layout, data, weights, start, alpha, criterion, out, intWidth, threads);
}
}

CVN_EXPORT int32_t _qstdSSOutliersDetection(QstSSTask *task, uint64_t, int64_t method,
                                            const CvnThreadServices *threads) {
  return outliers<double>(task, method, threads);
}
CVN_EXPORT int32_t _qstsSSOutliersDetection(QstSSTask *task, uint64_t, int64_t method,
                                            const CvnThreadServices *threads) {
  return outliers<float>(task, method, threads);
}
