// The last step of the basic estimates: the accumulated slots become sums,
// central moments, kurtosis, skewness and coefficient of variation in the
// caller's arrays.  Each formula is evaluated in double from the values the
// arrays hold and rounded once to the element type, except the direct
// method's central moments, which are differences of rounded raw moments
// and are formed in the element type (see `central` below).
#include <cmath>
#include <limits>

#include "stats/basic.h"

extern "C" double __qstdSqrt(double x);

namespace cvn::stats {

template <class T>
void basic_finish(QstSSTask *task, const BasicRequest &rq, int64_t p, T *const *home, double W,
                  double W2, double sumScale) {
  const void *mask = task->variableMask;
  const int32_t width = task->intWidth;
  auto arr = [](void *a) { return static_cast<T *>(a); };
  auto for_selected = [&](auto &&f) {
    for (int64_t i = 0; i < p; ++i)
      if (selected(mask, width, i)) f(i);
  };
  const bool observations = home != nullptr;

  if (observations) {
    if (T *totals = arr(task->sumOfWeights)) {
      totals[0] = (T)W;
      totals[1] = (T)W2;
    }
    for (int k = 0; k < 7; ++k) {
      const T *h = home[k];
      if (!h) continue;
      T *const targets[2] = {rq.sumFlags[k] ? arr(sum_field(task, k)) : nullptr,
                             rq.momentFlags[k] ? arr(moment_field(task, k)) : nullptr};
      for (T *out : targets)
        if (out && out != h) for_selected([&](int64_t i) { out[i] = h[i]; });
    }
    // Slots 0-3 hold means: the sums are W times them.
    for (int k = 0; k < 4; ++k)
      if (rq.sumFlags[k]) {
        T *s = arr(sum_field(task, k));
        for_selected([&](int64_t i) { s[i] = (T)((double)s[i] * W * sumScale); });
      }
    // Central sums accumulated with scaled weights (not the direct method's,
    // made below).
    if (sumScale != 1 && !rq.methodDirect)
      for (int k = 4; k < 7; ++k)
        if (rq.sumFlags[k]) {
          T *s = arr(sum_field(task, k));
          for_selected([&](int64_t i) { s[i] = (T)((double)s[i] * sumScale); });
        }
  }

  T *m = arr(task->mean), *r2 = arr(task->rawMoment2), *r3 = arr(task->rawMoment3),
    *r4 = arr(task->rawMoment4);
  // Direct method: central moments of orders 2, 3, 4 about the mean m from
  // the raw moments r_k, as differences e_k = r_k - m^k:
  //   c2 = e2,   c3 = e3 - 3 m e2,   c4 = e4 - 4 m e3 + 6 m^2 e2,
  // which is r2 - m^2, r3 - 3 m r2 + 2 m^3 and r4 - 4 m r3 + 6 m^2 r2 - 3 m^4
  // regrouped.  Each power m^k is rounded as the kernels round the powers of
  // an observation (basic_fold.h: q = x x, q x and q q in double, stored in
  // the element type), and the e_k are taken in the element type between
  // those rounded values.  Constant data x leave m = x exactly and r_k the
  // rounded power of x itself, so each e_k is the difference of two equal
  // numbers: every central moment is exactly 0, in float as in double.
  // (A square of the mean rounded otherwise than r2, or not rounded at all,
  // would leave the rounding of r2, up to 2^-24 r2 in float, as variance.)
  // Far from zero the raw moments cancel: with r2 = 1e14 for a variance of
  // 0.01 nothing of the variance survives in double.  When e2 comes out 0 or
  // below the method sees no spread at all, and every central moment is 0:
  // never a negative variance (a NaN stays NaN).
  auto central = [&](int order, int64_t i) -> T {
    const T mi = m[i];
    const double q = (double)mi * mi;
    const T m2 = (T)q, e2 = r2[i] - m2;
    if (!(e2 > 0)) return e2 == e2 ? T(0) : e2;
    if (order == 2) return e2;
    const T e3 = r3[i] - (T)(q * mi);
    if (order == 3) return e3 - T(3) * mi * e2;
    const T e4 = r4[i] - (T)(q * q);
    return (e4 - T(4) * mi * e3) + T(6) * m2 * e2;
  };
  if (observations && rq.methodDirect)
    for (int k = 4; k < 7; ++k)
      if (rq.sumFlags[k]) {
        T *s = arr(sum_field(task, k));
        const T scale = (T)(W * sumScale);
        for_selected([&](int64_t i) { s[i] = central(k - 2, i) * scale; });
      }

  // Nothing has weight (W = 0, all weights zero): every estimate that
  // divides by the total weight is NaN, the means and raw moments here and
  // the rest through them and the divisors below; the sums stay 0.
  if (observations && W == 0)
    for (int k = rq.methodGivenMean ? 1 : 0; k < 4; ++k)
      if (rq.momentFlags[k]) {
        T *a = arr(moment_field(task, k));
        for_selected([&](int64_t i) { a[i] = std::numeric_limits<T>::quiet_NaN(); });
      }

  // The second central moment is the unbiased weighted variance
  // S2 / (W - W2/W); the third and fourth divide by W.
  const double unbiased = covariance_factor(W, W2), inverseW = 1 / W;
  for (int k = 4; k < 7; ++k) {
    if (!rq.momentFlags[k]) continue;
    T *c = arr(moment_field(task, k));
    if (rq.methodDirect) {
      const T scale = k == 4 ? (T)(W / unbiased_divisor(W, W2)) : T(1);
      for_selected([&](int64_t i) { c[i] = central(k - 2, i) * scale; });
    } else {
      const double scale = k == 4 ? unbiased : inverseW;
      for_selected([&](int64_t i) { c[i] = (T)((double)c[i] * scale); });
    }
  }

  T *c2 = arr(task->centralMoment2), *c3 = arr(task->centralMoment3),
    *c4 = arr(task->centralMoment4);
  if (rq.wantKurtosis) {
    T *out = arr(task->kurtosis);
    for_selected([&](int64_t i) {
      const double v = c2[i];
      out[i] = (T)((double)c4[i] / (v * v) - 3);
    });
  }
  if (rq.wantSkewness) {
    T *out = arr(task->skewness);
    for_selected([&](int64_t i) {
      // v^3 in the element type; where it is beyond the type and v is not,
      // v^(3/2) as v sqrt(v) in double instead (floats keep their range
      // there, doubles up to variances of about 1e205, beyond which the
      // third central moment of such data is itself beyond the type).
      const T v = c2[i], cube = v * v * v;
      out[i] = std::isfinite(cube) || !std::isfinite(v)
                   ? (T)((double)c3[i] / __qstdSqrt((double)cube))
                   : (T)((double)c3[i] / ((double)v * __qstdSqrt((double)v)));
    });
  }
  if (rq.wantVariation) {
    T *out = arr(task->variation);
    for_selected([&](int64_t i) { out[i] = (T)(__qstdSqrt((double)c2[i]) / (double)m[i]); });
  }
}

template void basic_finish<double>(QstSSTask *, const BasicRequest &, int64_t, double *const *,
                                   double, double, double);
template void basic_finish<float>(QstSSTask *, const BasicRequest &, int64_t, float *const *,
                                  double, double, double);

}  // namespace cvn::stats
