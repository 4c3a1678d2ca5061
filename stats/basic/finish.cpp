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

#include "stats/basic/basic.h"
#include "stats/power_of_two.h"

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
  double W, W2, unbiased, inverseW;
};

// The direct method's central moments of orders 2, 3, 4 about the mean m
// from the raw moments r_k, as differences e_k = r_k - m^k:
//   c2 = e2,   c3 = e3 - 3 m e2,   c4 = e4 - 4 m e3 + 6 m^2 e2,
// which is r2 - m^2, r3 - 3 m r2 + 2 m^3 and r4 - 4 m r3 + 6 m^2 r2 - 3 m^4
// regrouped.  Each power m^k is rounded as the kernels round the powers of
// an observation (fold.h: q = x x, q x and q q in double, stored in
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

// The outputs of one variable.  The plain pass (Wide false) rounds each to
// the element type T, forming it in double (the direct method's differences
// in T), and kurtosis, skewness and variation from the central moments as
// stored; the wide pass forms every output in long double from unrounded
// values and leaves it unrounded (R = long double), for the outputs that
// the plain pass cannot give and those that are scaled back.
template <class V>
struct FinishOutputs {
  V sum[7], moment[7], kurtosis, skewness, variation;
};

template <class T, bool Wide>
FinishOutputs<std::conditional_t<Wide, long double, T>> finish_one(const BasicRequest &rq,
                                                                   const FinishInputs<T> &in,
                                                                   bool observations) {
  using A = std::conditional_t<Wide, long double, double>;
  using D = std::conditional_t<Wide, long double, T>;  // the direct method's differences
  using R = std::conditional_t<Wide, long double, T>;  // the outputs
  FinishOutputs<R> out{};
  const T *h = in.slot;
  const double W = in.W;
  T means[4] = {};    // the raw moments as stored (NaN when nothing has weight)
  A central[7] = {};  // central moments of orders 2..4 at 4..6
  for (int k = 0; k < 4; ++k) {
    if (!in.used[k]) continue;
    if (observations && rq.sumFlags[k]) out.sum[k] = (R)((A)h[k] * (A)W);
    const bool none = observations && W == 0 && !(k == 0 && rq.methodGivenMean);
    out.moment[k] = means[k] = none ? std::numeric_limits<T>::quiet_NaN() : h[k];
  }
  for (int k = 4; k < 7; ++k) {
    if (!rq.sumFlags[k] && !rq.momentFlags[k]) continue;
    if (rq.methodDirect) {
      // The sums from the slots (0 when nothing has weight), the moments
      // from the means as stored (NaN then).
      const D c = direct_central<D>(k - 2, means[0], means);
      if (rq.sumFlags[k]) {
        const D cs = W == 0 ? direct_central<D>(k - 2, h[0], h) : c;
        if constexpr (Wide) out.sum[k] = cs * (A)W;
        else out.sum[k] = cs * (T)W;
      }
      if constexpr (Wide) {
        central[k] = k == 4 ? c * ((A)W / (A)unbiased_divisor(W, in.W2)) : c;
      } else {
        const T scale = k == 4 ? (T)(W / unbiased_divisor(W, in.W2)) : T(1);
        central[k] = (A)(c * scale);
      }
    } else {
      if (rq.sumFlags[k]) out.sum[k] = h[k];
      central[k] = (A)h[k] * (A)(k == 4 ? in.unbiased : in.inverseW);
    }
    out.moment[k] = (R)central[k];
  }
  // Kurtosis, skewness and variation from the central moments: as stored
  // in the plain pass (rounded to T), unrounded in the wide one.
  auto moment = [&](int k) -> A { return Wide ? central[k] : (A)out.moment[k]; };
  const A v = moment(4);
  // The plain pass forms c4 / (v v) - 3 and c3 / sqrt(v v v) (v^3 in the
  // element type) on v, or where v lies beyond 2^+-kPlainScale (where its
  // cube may leave the range) on v brought into [1/4, 1) by 4^-j, the
  // quotient scaled back by 16^-j or 8^-j: every rounding is that of the
  // formula on v where its intermediates are normal numbers, and none
  // leaves the range where they would, so that data in any units give the
  // same shape measures, bit for bit.  A quotient beyond the range goes to
  // the wide pass.
  int j = 0;
  A u = v;
  if (!Wide && (rq.wantKurtosis || rq.wantSkewness) && !plain_magnitude<T>((double)v)) {
    j = quarter_exponent((double)v);
    u = std::ldexp(v, -2 * j);
  }
  // (A quotient below the normal numbers is NaN here: the wide pass forms
  // it again.)
  auto back = [](double q, int e) {
    if (e == 0) return q;
    return std::isfinite(q) && !std::isnormal(q) && q != 0 ? std::numeric_limits<double>::quiet_NaN()
                                                           : std::ldexp(q, e);
  };
  if (rq.wantKurtosis) {
    if constexpr (Wide) out.kurtosis = moment(6) / (v * v) - 3;
    else out.kurtosis = (R)(back(moment(6) / (u * u), -4 * j) - 3);
  }
  if (rq.wantSkewness) {
    if constexpr (Wide) {
      out.skewness = moment(5) / (v * std::sqrt(v));
    } else {
      const T ut = (T)u, cube = ut * ut * ut;
      out.skewness = (T)back((double)out.moment[5] / __qstdSqrt((double)cube), -3 * j);
    }
  }
  if (rq.wantVariation) {
    if constexpr (Wide) out.variation = std::sqrt(v) / (A)h[0];
    else out.variation = (T)(__qstdSqrt((double)out.moment[4]) / (double)out.moment[0]);
  }
  return out;
}

// Whether a plain output holds its value: finite, and a normal number or 0.
template <class T>
bool holds(T v) {
  return v == 0 || std::isnormal(v);
}

}  // namespace

// Each variable's outputs are formed in double (the direct method's
// differences of raw moments in the element type, see direct_central) and
// rounded once.  Where one of them is not a normal number (nor 0) from
// finite inputs and weights, an intermediate may have left the range where
// the result does not (a variance beyond the type whose coefficient of
// variation fits, a term 4 m r3 of a fourth central moment, the square or
// the cube of a variance beneath a kurtosis or a skewness): those outputs
// are formed again in long double, whose range holds every such
// intermediate, and rounded once; the others keep their bits.  Outputs
// formed in a scale (OutputScale) are scaled back in long double where the
// scaled value is not a normal number, and rounded once.
template <class T>
void basic_finish(QstSSTask *task, const BasicRequest &rq, int64_t p, T *const *home, double W,
                  double W2, const OutputScale &scale) {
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
  #pragma GCC unroll 7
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
  in.unbiased = covariance_factor(W, W2);
  in.inverseW = 1 / W;
  #pragma GCC unroll 7
  for (int k = 0; k < 7; ++k) in.used[k] = inputs[k] != nullptr;
  const double variance = std::fabs(W / unbiased_divisor(W, W2));  // a sum's divisor against W
  const bool anyScale = scale.e || scale.weightExp != 0;
  for (int64_t i = 0; i < p; ++i) {
    if (!selected(mask, width, i)) continue;
    bool finite = std::isfinite(W) && std::isfinite(W2) && W != 0;
    #pragma GCC unroll 7
    for (int k = 0; k < 7; ++k)
      if (in.used[k]) finite &= std::isfinite(in.slot[k] = inputs[k][i]);
    FinishOutputs<T> out = finish_one<T, false>(rq, in, observations);
    // The exponents that scale each output back: sums and moments by their
    // degree, the shape measures not at all (all 0 in a call without a
    // scale).
    int32_t sumExp[7] = {}, momentExp[7] = {};
    bool scaled = false;
    if (anyScale)
      for (int k = 0; k < 7; ++k) {
        sumExp[k] = scale.of(i, kSlotDegree[k], true);
        momentExp[k] = scale.of(i, kSlotDegree[k], false);
        scaled |= (sums[k] && sumExp[k] != 0) || (moments[k] && momentExp[k] != 0);
      }
    // Outputs the plain pass cannot give (of those the call writes: the
    // wide pass changes no other).
    bool left = false;
    #pragma GCC unroll 7
    for (int k = 0; k < 7; ++k) left |= (sums[k] && !holds(out.sum[k])) || (moments[k] && !holds(out.moment[k]));
    const bool wideKurtosis = !holds(out.kurtosis);
    const bool wideSkewness = !holds(out.skewness);
    const bool wideVariation = !holds(out.variation);
    left |= wideKurtosis || wideSkewness || wideVariation;
    if (finite && (left || scaled)) {
      const FinishOutputs<long double> wide = finish_one<T, true>(rq, in, observations);
      const double *rms = scale.rms;
      // The size of the terms of slot k's quantity, for the rounding that
      // must not be taken for a value (see scaled_back).
      auto terms = [&](int k, bool sum) -> long double {
        if (!rms) return 0;
        const long double size = std::pow((long double)rms[2 * i + (k >= 4 ? 1 : 0)], kSlotDegree[k]);
        return size * (sum ? std::fabs(W) : k == 4 ? variance : 1.0);
      };
      auto mend = [](T &o, bool take, long double w) {
        if (take) o = (T)w;
      };
      // Sums and moments that are not normal numbers, or scaled back, from
      // the wide pass, rounded once.
      for (int k = 0; k < 7; ++k) {
        out.sum[k] = scaled_back(out.sum[k], wide.sum[k], sumExp[k], terms(k, true));
        out.moment[k] = scaled_back(out.moment[k], wide.moment[k], momentExp[k], terms(k, false));
      }
      mend(out.kurtosis, wideKurtosis, wide.kurtosis);
      mend(out.skewness, wideSkewness, wide.skewness);
      mend(out.variation, wideVariation, wide.variation);
    } else if (scaled) {
      // Outputs that are not finite (from inputs that are not) keep their
      // infinity or NaN.
      for (int k = 0; k < 7; ++k) {
        out.sum[k] = scaled_back(out.sum[k], (long double)out.sum[k], sumExp[k], 0.0);
        out.moment[k] = scaled_back(out.moment[k], (long double)out.moment[k], momentExp[k], 0.0);
      }
    }
    #pragma GCC unroll 7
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
                                   double, double, const OutputScale &);
template void basic_finish<float>(QstSSTask *, const BasicRequest &, int64_t, float *const *,
                                  double, double, const OutputScale &);

}  // namespace cvn::stats
