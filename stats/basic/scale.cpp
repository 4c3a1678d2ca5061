// Stage 5 of the observation road: the magnitude check and the redo in
// scale.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "stats/basic/road.h"

namespace cvn::stats {
namespace {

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
// Every quantity the checks accept is at least 2^kLowest: 2^128 above the
// smallest normal double (the subnormal rounding of up to 2^64 terms is then
// below 2^-53 of it), 2^24 above the smallest normal float (a float slot is
// rounded once from the double the kernels sum in).
template <class T>
constexpr int kLowest = sizeof(T) == 8 ? -1022 + 128 : -126 + 24;

// Whether matrix entry v holds, and so does the covariance made of it when
// the next call resumes from that (carry: the covariance factor, else 1).
template <class T>
bool entry_fits(T v, double carry) {
  return std::isfinite(v) && (carry == 1 || std::isfinite((T)((double)v * carry)));
}

// log2 |v|, or -inf for 0.
inline double log_size(double v) { return v == 0 ? -std::numeric_limits<double>::infinity() : std::log2(std::fabs(v)); }
// The same of a magnitude that a double may not hold.
inline double log_size(long double v) {
  return v == 0 ? -std::numeric_limits<double>::infinity() : (double)std::log2(std::fabs(v));
}

// Bounds of log2 |v| from the exponent of a normal v (2^e <= |v| < 2^(e+1)),
// a unit wider on either side than the exact value's, so that they hold of
// any log2 within a unit in its last place: the checks below that these
// settle take no log2, and come out as log_size would make them.  NaN for
// 0, subnormal and non-finite v, which no comparison settles.
struct LogBounds {
  double low, high;
};
inline LogBounds log_bounds(double v) {
  const int field = (int)(std::bit_cast<uint64_t>(v) >> 52 & 0x7ff);
  if (field == 0 || field == 0x7ff) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  const double e = field - 1023;
  return {e - 1, e + 2};
}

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
template <class T, class Size>
bool raw_too_small(const Accumulated &a, Size size, double W, bool products, double weightSize) {
  const double lowest = kLowest<T>;
  if constexpr (std::is_same_v<Size, double>) {
    // Settled by the bounds where they can: log2 |size| at least its low one.
    const LogBounds s = log_bounds(size);
    if (a.rawDegree * s.low + small_weights<T>(weightSize) >= lowest &&
        (!products || log_bounds(W).low + 2 * s.low >= lowest))
      return false;
  }
  if (a.rawDegree * log_size(size) + small_weights<T>(weightSize) < lowest) return true;
  return products && log_size(W) + 2 * log_size(size) < lowest;
}

// The findings of a selected variable after an attempt (see Finding).
// weightSize: log2 of the largest weight the kernels took (0 unweighted,
// and in float or where that weight is 2 or more).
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
  // (log2 W only where the bounds leave the comparison open; its high
  // bound beside them.)
  const double beneathBound = sizeof(T) == 8 ? std::max(log_bounds(W).high, 0.0) : 0.0;
  double beneath = std::numeric_limits<double>::quiet_NaN();
  const T *kept[3] = {home[4] ? home[4] + i : nullptr, home[6] ? home[6] + i : nullptr,
                      work ? work + i * (p + 1) : nullptr};
  for (const T *at : kept) {
    if (!at) continue;
    const double q = *at;
    if (q == 0) {
      const bool surely = !weighted && (2 * (log_bounds(a.size).low - 55) + wlog >= lowest ||
                                        2 * (log_size(a.size) - 55) + wlog >= lowest);
      if (!surely && a.size != 0) found |= kMaybeConstant;
    } else if (!(log_bounds(q).low - beneathBound >= lowest)) {
      if (beneath != beneath) beneath = sizeof(T) == 8 ? std::max(log_size(W), 0.0) : 0.0;
      if (log_size(q) - beneath < lowest) found |= kSmallSpread;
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
    // In this attempt's scale, which may hold them no more (a portion of
    // 1e10 after one of 1e-300, taken in the scale of the first).
    long double largest = std::ldexp((long double)s.largest, -now);
    if (carried) largest = std::max<long double>(largest, carried[i]);
    if (!(found & kOverflow)) largest = std::max<long double>(largest, a.size);
    const bool constant =
        s.constant && (!carried || (long double)carried[p + i] == std::ldexp((long double)s.value, -now));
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

}  // namespace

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
    // (hypot(m, 0) is |m| exactly.)
    double size = spread == 0 ? std::fabs(m) : std::hypot(m, spread);
    if (home[1]) size = std::max(size, std::sqrt(std::fabs((double)home[1][i])));
    rms[2 * i] = size;
    rms[2 * i + 1] = method == kDirect ? size : spread;
  }
}

template <class T>
void take_data_in_scale(Road<T> &r, const int32_t *exponents) {
  const int64_t p = r.p, n = r.n;
  for_each_slot(r.inPlaceSlots(), [&](int k) {
    if (r.home[k]) copy_values(r.home[k], p, r.saved[k] = at<T>(r.block, r.offsets.saved[k]));
  });
  if (r.matrixInPlace()) copy_values(r.source, p * p, r.savedMatrix = at<T>(r.block, r.offsets.savedMatrix));
  if (!r.scaled) return;
  int32_t *e = r.e = at<int32_t>(r.block, r.offsets.exponents);
  for (int64_t i = 0; i < p; ++i) e[i] = exponents ? exponents[i] : r.keptE[i];
  T *x = at<T>(r.block, r.offsets.scaledData);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < n; ++j) {
      const int64_t at = r.byVariable ? i * n + j : j * p + i;
      x[at] = std::ldexp(r.data[at], -e[i]);
    }
  r.data = x;
}

template <class T>
int32_t redo_in_scale(Road<T> &r, int32_t **wanted) {
  const int64_t p = r.p, n = r.n;
  const Method method = r.method;
  const double *cells = r.cells;
  T *const *home = r.home;
  const T *work = r.work;
  const void *mask = r.mask;
  const int32_t iw = r.iw;
  // The weights in their common scale, which the workers wrote block by
  // block.
  const T *callWeights = r.weightExp ? at<T>(r.block, r.offsets.scaledWeights) : r.weights;
  // Results whose magnitudes ask for a scale (overflowed, or near the
  // subnormal numbers), or a matrix that the covariance or correlation
  // carrying it to the next call cannot hold: the call is taken again in
  // scale, from the caller's arrays as they were.
  const double factor = covariance_factor(cells[0], cells[1]);
  const double carry = r.totals && !r.sourceIsCrossProduct && std::isfinite(factor) ? factor : 1;
  bool doubtful = false;
  for (int64_t i = 0; r.mayRedo && !doubtful && i < p; ++i)
    doubtful = selected(mask, iw, i) && check_magnitudes(i, p, method, home, work, cells[0], carry, r.weightSize,
                                                         r.weights != nullptr, mask, iw) != 0;
  if (!doubtful) return 0;
  int32_t *next = static_cast<int32_t *>(cvn_serv_allocate((size_t)p * sizeof(int32_t), 64));
  const bool again = !next || next_exponents(r.callerData, callWeights, n, p, r.byVariable, method, home, work,
                                             cells[0], carry, r.weightSize, r.carried, mask, iw, r.e, next);
  if (!again) {
    cvn_serv_deallocate(next);
    return 0;
  }
  for (int k = 0; k < 7; ++k)
    if (r.saved[k]) copy_values(r.saved[k], p, home[k]);
  if (r.savedMatrix) copy_values(r.savedMatrix, p * p, r.source);
  // The data scaled would leave weights below the normal numbers, as given,
  // with products the call needs: refused instead.
  if (weights_lost(r)) {
    cvn_serv_deallocate(next);
    return QST_SS_ERR_SUM_OF_WEIGHTS;
  }
  *wanted = next;
  return next ? kRedoScaled : QST_SS_ERR_NO_MEMORY;
}

#define INSTANTIATE(T)                                                                                  \
  template void carried_sizes<T>(int64_t, Method, T *const *, const T *, double, double *);            \
  template void magnitudes<T>(int64_t, Method, T *const *, const T *, double, double *);               \
  template void take_data_in_scale<T>(Road<T> &, const int32_t *);                                     \
  template int32_t redo_in_scale<T>(Road<T> &, int32_t **);
INSTANTIATE(double)
INSTANTIATE(float)
#undef INSTANTIATE

}  // namespace cvn::stats
