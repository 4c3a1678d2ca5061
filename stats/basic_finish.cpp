// The last step of the basic estimates: the accumulated slots become sums,
// central moments, kurtosis, skewness and coefficient of variation in the
// caller's arrays.  Each formula is evaluated in double from the values the
// arrays hold and rounded once to the element type.
#include <cmath>

#include "stats/basic.h"

extern "C" double __qstdSqrt(double x);

namespace cvn::stats {

template <class T>
void basic_finish(QstSSTask *task, const BasicRequest &rq, int64_t p, T *const *home, double W,
                  double W2) {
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
        for_selected([&](int64_t i) { s[i] = (T)((double)s[i] * W); });
      }
  }

  T *m = arr(task->mean), *r2 = arr(task->rawMoment2), *r3 = arr(task->rawMoment3),
    *r4 = arr(task->rawMoment4);
  // Central moments of orders 2, 3, 4 about the mean, from the raw moments
  // (direct method).
  auto central = [&](int order, int64_t i) {
    const double mi = m[i], mm = mi * mi;
    if (order == 2) return (double)r2[i] - mm;
    if (order == 3) return (-3 * (double)r2[i] + 2 * mm) * mi + (double)r3[i];
    return ((6 * (double)r2[i] - 3 * mm) * mi - 4 * (double)r3[i]) * mi + (double)r4[i];
  };
  if (observations && rq.methodDirect)
    for (int k = 4; k < 7; ++k)
      if (rq.sumFlags[k]) {
        T *s = arr(sum_field(task, k));
        for_selected([&](int64_t i) { s[i] = (T)(central(k - 2, i) * W); });
      }

  // The second central moment is the unbiased weighted variance
  // S2 / (W - W2/W); the third and fourth divide by W.
  const double unbiased = W / (W * W - W2), inverseW = 1 / W;
  for (int k = 4; k < 7; ++k) {
    if (!rq.momentFlags[k]) continue;
    T *c = arr(moment_field(task, k));
    if (rq.methodDirect) {
      const double scale = k == 4 ? W * W / (W * W - W2) : 1.0;
      for_selected([&](int64_t i) { c[i] = (T)(central(k - 2, i) * scale); });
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
      const T v = c2[i];
      out[i] = (T)((double)c3[i] / __qstdSqrt((double)(T)(v * v * v)));
    });
  }
  if (rq.wantVariation) {
    T *out = arr(task->variation);
    for_selected([&](int64_t i) { out[i] = (T)(__qstdSqrt((double)c2[i]) / (double)m[i]); });
  }
}

template void basic_finish<double>(QstSSTask *, const BasicRequest &, int64_t, double *const *,
                                   double, double);
template void basic_finish<float>(QstSSTask *, const BasicRequest &, int64_t, float *const *,
                                  double, double);

}  // namespace cvn::stats
