// One group's weight totals, sums and scatter matrix (see accumulate.h).
//
// One-pass update of a member x of weight w, with W and m before it:
//   W' = W + w, o = 1 / W', f = (W w) o,
//   C += f (x - m)(x - m)^T       (m the mean before the member),
//   m = o (W m + w x),            W2 = w w + W2.
// Raw-sum update: s += w x, C += (w x) x^T, W += w, W2 += w w; at the end
// C -= (s / W) s^T; where that cancels, a second pass about h = s / W:
// C = sum w (x - h)(x - h)^T - (e / W) e^T with e = sum w (x - h).
// Products marked fused are one rounding in the AVX2 build and two in the
// compatible build.
#include "stats/pooled/accumulate.h"
#include "stats/far_from_zero.h"
#include "stats/fused.h"
#include "vecmath/simd.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace cvn::stats {
namespace {

// Products this many times the scatter they leave behind come from data
// far from zero (see far_from_zero.h).
template <class T>
constexpr double kCancelled = kFarFromZero<T> * kFarFromZero<T>;

// Lanes l = 0 .. lanes - 1 from p[l * stride], loaded one by one into the
// register (a vector load of the lanes just stored one by one would wait
// for the stores).
template <class V>
[[gnu::always_inline]] inline V spaced_lanes(const typename V::elem *p, int64_t stride) {
  const auto at = [&](int l) { return p[l * stride]; };
  if constexpr (std::is_same_v<V, simd::f64x2>) {
    return _mm_set_pd(at(1), at(0));
  } else if constexpr (std::is_same_v<V, simd::f32x4>) {
    return _mm_set_ps(at(3), at(2), at(1), at(0));
#if CVN_XEL_AVX2
  } else if constexpr (std::is_same_v<V, simd::f64x4>) {
    return _mm256_set_pd(at(3), at(2), at(1), at(0));
  } else {
    static_assert(std::is_same_v<V, simd::f32x8>);
    return _mm256_set_ps(at(7), at(6), at(5), at(4), at(3), at(2), at(1), at(0));
#endif
  }
}

// One observation's values raise largest[j] to their magnitudes, j < p:
// value j at x[j * stride] and copied to copy[j] where they are spaced (data
// by variable), else at x[j].  A NaN leaves largest[j] as it is (the
// lanes' max gives its second operand against a NaN, std::max its first).
// Beyond a whole number of vectors the last vector is taken again from
// p - lanes: a value copied and taken twice gives the same.
template <class T, bool Spaced>
[[gnu::always_inline]] inline void note_values(T *largest, const T *x, int64_t stride, int64_t p, T *copy) {
  using V = typename simd::lanes_of<T>::wide;
  constexpr int64_t L = V::lanes;
  if (p < L) {
    for (int64_t j = 0; j < p; ++j) {
      const T v = Spaced ? x[j * stride] : x[j];
      if constexpr (Spaced) copy[j] = v;
      largest[j] = std::max(largest[j], std::fabs(v));
    }
    return;
  }
  const auto note = [&](int64_t j) {
    V v;
    if constexpr (Spaced) {
      v = spaced_lanes<V>(x + j * stride, stride);
      v.store(copy + j);
    } else {
      v = V::load(x + j);
    }
    max(max(v, -v), V::load(largest + j)).store(largest + j);
  };
  int64_t j = 0;
  for (; j + L <= p; j += L) note(j);
  if (j < p) note(p - L);
}

template <class T, bool ByVariable, bool Weighted, class G, PooledForm F, bool Scaled>
void accumulate_case(const PooledInputs &in, int64_t g, T *S, T *CP, T *scratch, T *largest,
                     PooledTotals &totals) {
  const int64_t n = in.n, p = in.p;
  const T *data = static_cast<const T *>(in.data);
  const T *weights = static_cast<const T *>(in.weights);
  const G *groups = static_cast<const G *>(in.groups);
  std::fill(S, S + p, T(0));
  if (CP) std::fill(CP, CP + p * p, T(0));
  T *gathered = scratch, *d = scratch + p;
  // Observation i's values, in `gathered` unless the caller's serve; read
  // as they are, they raise the largest magnitudes where `note` holds.
  const auto values = [&](int64_t i, auto note) -> const T * {
    if constexpr (Scaled) {
      if (in.scale) {
        for (int64_t j = 0; j < p; ++j)
          gathered[j] = (T)in.scale[j].of((double)data[ByVariable ? j * n + i : i * p + j]);
        return gathered;
      }
    }
    if constexpr (ByVariable) {
      if constexpr (note) {
        note_values<T, true>(largest, data + i, n, p, gathered);
      } else {
        for (int64_t j = 0; j < p; ++j) gathered[j] = data[j * n + i];
      }
      return gathered;
    }
    if constexpr (note) note_values<T, false>(largest, data + i * p, 1, p, nullptr);
    return data + i * p;
  };
  T largestWeight = 0;
  // Calls add(w, x) for every member used, in order; x may be `gathered`.
  // The first pass over the group notes what it reads, of the members it
  // passes over too.
  const auto members = [&](auto first, auto &&add) {
    constexpr std::bool_constant<decltype(first)::value && !Scaled> note;
    bool started = !Weighted;
    for (int64_t i = 0; i < n; ++i) {
      if ((int64_t)groups[i] != g) continue;
      T w = Weighted ? weights[i] : T(1);
      if constexpr (Scaled && Weighted) {
        if (in.weightScale) w = (T)in.weightScale->of((double)w);
      }
      if constexpr (note && Weighted) largestWeight = std::max(largestWeight, std::fabs(w));
      // A member of weight 0 adds nothing, whatever its values; before the
      // first member of positive weight every member of weight 0 or below
      // (or NaN) is passed over.
      if (Weighted && !(w > 0) && (!started || w == 0)) {
        if constexpr (note) values(i, note);
        continue;
      }
      started = true;
      add(w, values(i, note));
    }
    if constexpr (note && Weighted) largest[p] = std::max(largest[p], largestWeight);
  };
  double W = 0, W2 = 0;
  int64_t weighted = 0;
  if constexpr (F == PooledForm::RawSum) {
    // sums += w y, C += (w y) y^T.
    const auto products = [&](T w, const T *y, T *sums) {
      for (int64_t j = 0; j < p; ++j) {
        const T q = w * y[j];
        sums[j] += q;
        T *row = CP + j * p;
        for (int64_t k = 0; k < p; ++k) row[k] = fused(q, y[k], row[k]);
      }
    };
    bool negative = false;
    members(std::true_type{}, [&](T w, const T *x) {
      weighted += w != 0;
      negative |= w < 0;
      if (CP) {
        products(w, x, S);
      } else {
        for (int64_t j = 0; j < p; ++j) S[j] = fused(w, x[j], S[j]);
      }
      W2 = fused((double)w, (double)w, W2);
      W = W + w;
    });
    totals = {W, W2, weighted};
    // A total of 0 has no mean to centre on: the products stay raw (every
    // output derived from them divides by 0 and is not finite anyway).
    if (!CP || W == 0) return;
    const double r = 1.0 / W;
    // C -= (sums / W) sums^T; true where a diagonal element loses too much
    // to the subtraction.
    const auto centre = [&](const T *sums) {
      bool cancelled = false;
      for (int64_t j = 0; j < p; ++j) {
        const T h = (T)(r * sums[j]), raw = CP[j * p + j];
        T *row = CP + j * p;
        for (int64_t k = 0; k < p; ++k) row[k] = fused(-h, sums[k], row[k]);
        cancelled |= row[j] * kCancelled<T> < raw;
      }
      return cancelled;
    };
    if (!centre(S)) return;
    // Data whose spread is small beside their distance from zero: the
    // products are taken again about the mean h = s / W, which leaves
    // nothing large to cancel.  The sums stay those of the first pass.
    T *h = d, *e = scratch + 2 * p;
    for (int64_t j = 0; j < p; ++j) h[j] = (T)(r * S[j]);
    std::fill(e, e + p, T(0));
    std::fill(CP, CP + p * p, T(0));
    members(std::false_type{}, [&](T w, const T *x) {
      for (int64_t j = 0; j < p; ++j) gathered[j] = x[j] - h[j];
      products(w, gathered, e);
    });
    centre(e);
    // Without negative weights a variance below 0 is the rounding of one
    // that is 0 or nearly so.
    if (!negative)
      for (int64_t j = 0; j < p; ++j) CP[j * p + j] = std::max(CP[j * p + j], T(0));
  } else {
    // S holds the running mean until the end.
    members(std::true_type{}, [&](T w, const T *x) {
      weighted += w != 0;
      const double Wn = W + w, o = 1.0 / Wn, f = (W * w) * o;
      if (CP) {
        for (int64_t j = 0; j < p; ++j) d[j] = x[j] - S[j];
        for (int64_t j = 0; j < p; ++j) {
          const T t = (T)(f * d[j]);
          T *row = CP + j * p;
          for (int64_t k = F == PooledForm::OnePassUpper ? j : 0; k < p; ++k) row[k] = fused(t, d[k], row[k]);
        }
      }
      for (int64_t k = 0; k < p; ++k) S[k] = (T)(o * fused(W, (double)S[k], (double)(T)(w * x[k])));
      W2 = fused((double)w, (double)w, W2);
      W = Wn;
    });
    totals = {W, W2, weighted};
    for (int64_t k = 0; k < p; ++k) S[k] = (T)(W * S[k]);
    if (F == PooledForm::OnePassUpper && CP)
      for (int64_t j = 1; j < p; ++j)
        for (int64_t k = 0; k < j; ++k) CP[j * p + k] = CP[k * p + j];
  }
}

template <class T, PooledForm F, bool Scaled>
void by_case(const PooledInputs &in, int64_t g, T *S, T *CP, T *scratch, T *largest, PooledTotals &totals) {
  const int c = (in.byVariable ? 4 : 0) | (in.weights ? 2 : 0) | (in.wideGroups ? 1 : 0);
  switch (c) {
    case 0: return accumulate_case<T, false, false, int32_t, F, Scaled>(in, g, S, CP, scratch, largest, totals);
    case 1: return accumulate_case<T, false, false, int64_t, F, Scaled>(in, g, S, CP, scratch, largest, totals);
    case 2: return accumulate_case<T, false, true, int32_t, F, Scaled>(in, g, S, CP, scratch, largest, totals);
    case 3: return accumulate_case<T, false, true, int64_t, F, Scaled>(in, g, S, CP, scratch, largest, totals);
    case 4: return accumulate_case<T, true, false, int32_t, F, Scaled>(in, g, S, CP, scratch, largest, totals);
    case 5: return accumulate_case<T, true, false, int64_t, F, Scaled>(in, g, S, CP, scratch, largest, totals);
    case 6: return accumulate_case<T, true, true, int32_t, F, Scaled>(in, g, S, CP, scratch, largest, totals);
    default: return accumulate_case<T, true, true, int64_t, F, Scaled>(in, g, S, CP, scratch, largest, totals);
  }
}

template <class T, PooledForm F>
void read_as_asked(const PooledInputs &in, int64_t g, T *S, T *CP, T *scratch, T *largest, PooledTotals &totals) {
  if (largest)
    by_case<T, F, false>(in, g, S, CP, scratch, largest, totals);
  else
    by_case<T, F, true>(in, g, S, CP, scratch, largest, totals);
}

}  // namespace

template <>
PooledForm pooled_form<float>(int64_t) {
  return PooledForm::OnePass;
}
template <>
PooledForm pooled_form<double>(int64_t n) {
#if CVN_XEL_AVX2
  return n <= 200000 ? PooledForm::RawSum : PooledForm::OnePassUpper;
#else
  (void)n;
  return PooledForm::OnePass;
#endif
}

template <class T>
void pooled_accumulate(PooledForm form, const PooledInputs &in, int64_t g, T *sums, T *scatter,
                       T *scratch, T *largest, PooledTotals &totals) {
  switch (form) {
    case PooledForm::RawSum:
      return read_as_asked<T, PooledForm::RawSum>(in, g, sums, scatter, scratch, largest, totals);
    case PooledForm::OnePassUpper:
      return read_as_asked<T, PooledForm::OnePassUpper>(in, g, sums, scatter, scratch, largest, totals);
    default: return read_as_asked<T, PooledForm::OnePass>(in, g, sums, scatter, scratch, largest, totals);
  }
}

template void pooled_accumulate<float>(PooledForm, const PooledInputs &, int64_t, float *, float *, float *,
                                       float *, PooledTotals &);
template void pooled_accumulate<double>(PooledForm, const PooledInputs &, int64_t, double *, double *,
                                        double *, double *, PooledTotals &);

}  // namespace cvn::stats
