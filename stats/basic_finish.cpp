// The last step of the basic estimates: the accumulated slots become sums,
// central moments, kurtosis, skewness and coefficient of variation in the
// caller's arrays.  Each formula is evaluated in double from the values the
// arrays hold and rounded once to the element type, except the direct
// method's central moments, which are differences of rounded raw moments
// and are formed in the element type (see direct_central below); outputs
// that leave the range from finite inputs are formed again in long double.
#include <cmath>
#include <limits>
#include <type_traits>

#include "stats/basic.h"

extern "C" double __qstdSqrt(double x);

namespace cvn::stats {

namespace {

// Inputs of one variable: its slots (observation road) or the values the
// caller's arrays bring (from sums: the means and central sums), and the
// weight totals.
template <class T>
struct FinishInputs {
  T slot[7];  // meaningful where used
  bool used[7];
  double W, W2, sumScale, unbiased, inverseW;
};

// The direct method's central moments of orders 2, 3, 4 about the mean m
// from the raw moments r_k, as differences e_k = r_k - m^k:
//   c2 = e2,   c3 = e3 - 3 m e2,   c4 = e4 - 4 m e3 + 6 m^2 e2,
// which is r2 - m^2, r3 - 3 m r2 + 2 m^3 and r4 - 4 m r3 + 6 m^2 r2 - 3 m^4
// regrouped.  Each power m^k is rounded as the kernels round the powers of
// an observation (basic_fold.h: q = x x, q x and q q in double, stored in
// the element type), and the e_k are taken in the arithmetic A between
// those rounded values (the element type, or wider where that overflows).
// Constant data x leave m = x exactly and r_k the rounded power of x
// itself, so each e_k is the difference of two equal numbers: every central
// moment is exactly 0, in float as in double.  (A square of the mean rounded
// otherwise than r2, or not rounded at all, would leave the rounding of r2,
// up to 2^-24 r2 in float, as variance.)  Far from zero the raw moments
// cancel: with r2 = 1e14 for a variance of 0.01 nothing of the variance
// survives in double.  When e2 comes out 0 or below the method sees no
// spread at all, and every central moment is 0: never a negative variance
// (a NaN stays NaN).  A power of the mean beyond the type (where r_k, a
// signed mean, fits) is taken unrounded.
template <class A, class T>
A direct_central(int order, T mi, const T *r) {
  const double q = (double)mi * mi;
  const A mw = mi, qw = mw * mw;
  // The power as the kernels round it (wide: unrounded where that rounding
  // is beyond the type).
  auto rounded = [](double kernel, A exact) -> A {
    if constexpr (std::is_same_v<A, T>) {
      return (T)kernel;
    } else {
      const T t = (T)kernel;
      return std::isfinite(t) ? (A)t : exact;
    }
  };
  const A m2 = rounded(q, qw), e2 = (A)r[1] - m2;
  if (!(e2 > 0)) return e2 == e2 ? A(0) : e2;
  if (order == 2) return e2;
  const A e3 = (A)r[2] - rounded(q * mi, qw * mw);
  if (order == 3) return e3 - A(3) * mw * e2;
  const A e4 = (A)r[3] - rounded(q * q, qw * qw);
  return (e4 - A(4) * mw * e3) + A(6) * m2 * e2;
}

// The outputs of one variable in the arithmetic A, each rounded once to the
// element type T.  In the plain pass (Wide false, A = T for the direct
// method's differences, double elsewhere) kurtosis, skewness and variation
// are formed from the central moments as stored; the wide pass forms every
// output in long double from unrounded values.
template <class T>
struct FinishOutputs {
  T sum[7], moment[7], kurtosis, skewness, variation;
};

template <class T, bool Wide>
FinishOutputs<T> finish_one(const BasicRequest &rq, const FinishInputs<T> &in, bool observations) {
  using A = std::conditional_t<Wide, long double, double>;
  using D = std::conditional_t<Wide, long double, T>;  // the direct method's differences
  FinishOutputs<T> out{};
  const T *h = in.slot;
  const double W = in.W;
  A central[7] = {};  // unrounded central moments (Wide) of orders 2..4 at 4..6
  for (int k = 0; k < 4; ++k) {
    if (!in.used[k]) continue;
    if (observations && rq.sumFlags[k]) out.sum[k] = (T)((A)h[k] * (A)W * (A)in.sumScale);
    const bool none = observations && W == 0 && !(k == 0 && rq.methodGivenMean);
    out.moment[k] = none ? std::numeric_limits<T>::quiet_NaN() : h[k];
  }
  for (int k = 4; k < 7; ++k) {
    if (!rq.sumFlags[k] && !rq.momentFlags[k]) continue;
    if (rq.methodDirect) {
      // The sums from the slots (0 when nothing has weight), the moments
      // from the means as stored (NaN then).
      const D c = direct_central<D>(k - 2, out.moment[0], out.moment);
      if (rq.sumFlags[k]) {
        const D cs = W == 0 ? direct_central<D>(k - 2, h[0], h) : c;
        if constexpr (Wide) out.sum[k] = (T)(cs * (A)W * (A)in.sumScale);
        else out.sum[k] = cs * (T)(W * in.sumScale);
      }
      if constexpr (Wide) {
        central[k] = k == 4 ? c * ((A)W / (A)unbiased_divisor(W, in.W2)) : c;
      } else {
        const T scale = k == 4 ? (T)(W / unbiased_divisor(W, in.W2)) : T(1);
        central[k] = (A)(c * scale);
      }
    } else {
      if (rq.sumFlags[k]) out.sum[k] = observations && in.sumScale != 1 ? (T)((A)h[k] * (A)in.sumScale) : h[k];
      central[k] = (A)h[k] * (A)(k == 4 ? in.unbiased : in.inverseW);
    }
    out.moment[k] = (T)central[k];
  }
  // Kurtosis, skewness and variation from the central moments: as stored
  // in the plain pass (rounded to T), unrounded in the wide one.
  auto moment = [&](int k) -> A { return Wide ? central[k] : (A)out.moment[k]; };
  const A v = moment(4);
  if (rq.wantKurtosis) out.kurtosis = (T)(moment(6) / (v * v) - 3);
  if (rq.wantSkewness) {
    if constexpr (Wide) {
      out.skewness = (T)(moment(5) / (v * std::sqrt(v)));
    } else {
      // v^3 in the element type; where it is beyond the type and v is not,
      // v^(3/2) as v sqrt(v) in double instead.
      const T vt = out.moment[4], cube = vt * vt * vt;
      out.skewness = std::isfinite(cube) || !std::isfinite(vt)
                         ? (T)((double)out.moment[5] / __qstdSqrt((double)cube))
                         : (T)((double)out.moment[5] / ((double)vt * __qstdSqrt((double)vt)));
    }
  }
  if (rq.wantVariation) {
    if constexpr (Wide) out.variation = (T)(std::sqrt(v) / (A)h[0]);
    else out.variation = (T)(__qstdSqrt((double)out.moment[4]) / (double)out.moment[0]);
  }
  return out;
}

}  // namespace

// Each variable's outputs are formed in double (the direct method's
// differences of raw moments in the element type, see direct_central) and
// rounded once.  Where one of them comes out infinite or NaN from finite
// inputs and weights, an intermediate may have left the range where the
// result does not (a variance beyond the type whose coefficient of
// variation fits, a term 4 m r3 of a fourth central moment, the square of a
// variance beneath a kurtosis): those outputs are formed again in long
// double, whose range holds every such intermediate, and the others keep
// their bits.
template <class T>
void basic_finish(QstSSTask *task, const BasicRequest &rq, int64_t p, T *const *home, double W,
                  double W2, double sumScale) {
  const void *mask = task->variableMask;
  const int32_t width = task->intWidth;
  auto arr = [](void *a) { return static_cast<T *>(a); };
  const bool observations = home != nullptr;

  if (observations)
    if (T *totals = arr(task->sumOfWeights)) {
      totals[0] = (T)W;
      totals[1] = (T)W2;
    }
  T *sums[7], *moments[7], *inputs[7];
  for (int k = 0; k < 7; ++k) {
    sums[k] = observations && rq.sumFlags[k] ? arr(sum_field(task, k)) : nullptr;
    moments[k] = rq.momentFlags[k] ? arr(moment_field(task, k)) : nullptr;
    // From sums the moment arrays bring the means and the central sums.
    inputs[k] = observations ? home[k] : moments[k];
  }
  T *kurtosis = rq.wantKurtosis ? arr(task->kurtosis) : nullptr;
  T *skewness = rq.wantSkewness ? arr(task->skewness) : nullptr;
  T *variation = rq.wantVariation ? arr(task->variation) : nullptr;
  FinishInputs<T> in{};
  in.W = W;
  in.W2 = W2;
  in.sumScale = sumScale;
  in.unbiased = covariance_factor(W, W2);
  in.inverseW = 1 / W;
  for (int k = 0; k < 7; ++k) in.used[k] = inputs[k] != nullptr;
  for (int64_t i = 0; i < p; ++i) {
    if (!selected(mask, width, i)) continue;
    bool finite = std::isfinite(W) && std::isfinite(W2) && W != 0;
    for (int k = 0; k < 7; ++k)
      if (in.used[k]) finite &= std::isfinite(in.slot[k] = inputs[k][i]);
    FinishOutputs<T> out = finish_one<T, false>(rq, in, observations);
    bool left = !std::isfinite((double)out.moment[4] * (double)out.moment[4]) && rq.wantKurtosis;
    for (int k = 0; k < 7; ++k) left |= !std::isfinite(out.sum[k]) || !std::isfinite(out.moment[k]);
    left |= !std::isfinite(out.kurtosis) || !std::isfinite(out.skewness) || !std::isfinite(out.variation);
    if (finite && left) {
      // Only the outputs that left the range are taken again.
      const FinishOutputs<T> wide = finish_one<T, true>(rq, in, observations);
      auto mend = [](T &v, T w) {
        if (!std::isfinite(v)) v = w;
      };
      for (int k = 0; k < 7; ++k) {
        mend(out.sum[k], wide.sum[k]);
        mend(out.moment[k], wide.moment[k]);
      }
      // The square of the variance beneath the kurtosis can overflow into
      // a finite but wrong quotient.
      const double v = out.moment[4];
      if (!std::isfinite(v * v)) out.kurtosis = wide.kurtosis;
      mend(out.kurtosis, wide.kurtosis);
      mend(out.skewness, wide.skewness);
      mend(out.variation, wide.variation);
    }
    for (int k = 0; k < 7; ++k) {
      if (sums[k]) sums[k][i] = out.sum[k];
      if (moments[k] && (k >= 4 || observations)) moments[k][i] = out.moment[k];
    }
    if (kurtosis) kurtosis[i] = out.kurtosis;
    if (skewness) skewness[i] = out.skewness;
    if (variation) variation[i] = out.variation;
  }
}

template void basic_finish<double>(QstSSTask *, const BasicRequest &, int64_t, double *const *,
                                   double, double, double);
template void basic_finish<float>(QstSSTask *, const BasicRequest &, int64_t, float *const *,
                                  double, double, double);

}  // namespace cvn::stats
