// What every basic-estimate kernel does to one variable over one tile of
// observations, whatever the method and the data layout: the accumulators a
// kernel keeps per variable, and the fold of a tile into them.
//
// Accumulators of a variable (Acc), all in double in both precisions:
//   raw[k - 1] + low[k - 1]  running weighted mean of x^k (slot k - 1),
//                   k = 1..4, held as a rounded value and the part of the
//                   mean below its last place, so that the rounding of
//                   the running value is not carried from tile to tile
//   central[k - 2] + centralLow[k - 2]  weighted sum of (x - c)^k (slot
//                   k + 2), k = 2..4, about the mean (one-pass: raw[0] +
//                   low[0], so that sum w (x - c) is 0) or the centre of the
//                   given-mean method (slot 0, read only), held as a rounded
//                   value and the part below its last place, into which a
//                   tile that continues a sum from outside the call puts
//                   the rounding of its update: a call of one observation
//                   adds no rounding of the whole sum (central_sums)
// Keeps says which of them a kernel holds.
//
// Fold of a tile of len observations (weight Wt) into a variable that holds
// weight W so far (W' = W + Wt):
//   pass 1: every running mean R + L of x^k moves by
//             u = (W L + sum w (x^k - R)) / W'
//           to R' + L' = R + u (R' rounded, L' its rounding error).
//           Summing deviations from the running value, not the powers
//           themselves, keeps the sums small and a constant stream exact;
//           the means never pass through a sum times W and back.  The
//           rounding of that sum is about 2^-53 of sum |w (x^k - R)|, which
//           the rounding of a plain weighted sum, 2^-53 sum |w x^k|, bounds
//           unless the tile outweighs what came before and R is far larger
//           than the tile's values: a weight that outweighs the earlier
//           ones where the mean ends near zero ({3, 0} weighing {1, 3e4}).
//           A tile that outweighs what came before (the first one, and
//           any of more than twice the weight before it) also sums
//           |w x^k|, unless its plain sum as pass 1 estimates it already
//           rules the test out (never_plain); where |R| (W' + Wt) exceeds
//           4 (|W R| + sum |w x^k|), its mean is taken from the plain
//           weighted sum instead, compensated, which leaves only the
//           rounding of the powers.  The kept means move together, as the
//           lanes of a vector (Powers).
//   pass 2: the sums E_k = sum w (x - c)^k about the centre c: the given
//           mean, or the new running mean R' (then E_k is moved to the
//           exact mean R' + L' by L', with E1 = sum w (x - c) from pass 1).
//           About the running mean the central sums move to the new one by
//             S2' = S2 + W d^2 + E2
//             S3' = S3 - 3 d S2 - W d^3 + E3
//             S4' = S4 - 4 d S3 + 6 d^2 S2 + W d^4 + E4
//           (d the move of the exact mean), which in exact arithmetic
//           equals adding the tile's observations one at a time; about a
//           given mean they simply add.
// When nothing has been accumulated (W = 0) the running means start from
// the tile's first observation, which the caller guarantees to have a
// non-zero weight.  Observations of weight zero add exactly nothing, even
// when their values are infinite or NaN (weighted_only).
//
// With Emit the second pass also leaves y = x - m, about the exact mean m,
// in `y` and, weighted, w y in `yw`: the centred tile from which the
// one-pass kernels with cross-products make their matrix.
//
// The accumulators live as long as a kernel call: it folds every tile of
// the call into the same ones (the one-pass kernels with cross-products up
// to kStateVars variables).  What the slots cannot hold of them when they
// are stored (the low part of each running mean and central sum, and in
// float what the rounding to float leaves of every accumulator) goes to the caller where
// it asks for it (SlotLows, through the reserved argument of the kernels)
// and comes back with the next call, so that neither threads nor portions
// add a rounding of the slots to what is carried.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "stats/basic/kernels.h"
#include "stats/lanes.h"
#include "vecmath/exact.h"

namespace cvn::stats {

struct Keeps {
  int raw;      // bit k - 1: the running mean of x^k
  int central;  // central sums S2 .. S(central + 1)
  bool given;   // central sums about the given mean
  constexpr bool slot(int k) const { return k < 4 ? (raw >> k & 1) != 0 : k - 4 < central; }
};

// By method and kernel level 0..3 (the table rule: the one-pass order, the
// direct order, the given-mean level).
constexpr Keeps onepass_keeps(int level) {
  return level == 0 ? Keeps{1, 0, false}
         : level == 1 ? Keeps{1, 1, false}
         : level == 2 ? Keeps{3, 1, false}
                      : Keeps{15, 3, false};
}
constexpr Keeps direct_keeps(int level) { return Keeps{(2 << level) - 1, 0, false}; }
constexpr Keeps given_mean_keeps(int level) {
  return level < 3 ? Keeps{0, level + 1, true} : Keeps{14, 3, true};
}

// The reserved argument of a kernel (kernels.h).
inline const SlotLows *kernel_lows(int64_t reserved) { return reinterpret_cast<const SlotLows *>(reserved); }

struct Acc {
  double raw[4], low[4];
  double central[3], centralLow[3];  // each central sum and its part below its last place
};

// Variable i's accumulators from the slots and, when given, the parts of
// them below the slots' rounding.
template <class T, Keeps K>
inline Acc load_acc(T *const *s, int64_t i, const SlotLows *lows = nullptr) {
  // Every field is set one by one, the slots not kept to 0: a zeroed
  // record of this size is cleared by a string instruction, whose start-up
  // outweighs the fold of a short variable.
  Acc a;
  auto low = [&](int k) { return lows && lows->low[k] ? lows->low[k][i] : 0.0; };
  #pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    a.raw[k] = K.slot(k) ? (double)s[k][i] : 0.0;
    a.low[k] = K.slot(k) ? low(k) : 0.0;
  }
  // A central sum is the slot and what it leaves: in double the part below
  // its last place, in float the remainder of its rounding, which the
  // double holds whole with the slot.
  #pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    const double v = K.slot(k + 4) ? (double)s[k + 4][i] : 0.0, below = K.slot(k + 4) ? low(k + 4) : 0.0;
    a.central[k] = sizeof(T) == 8 ? v : v + below;
    a.centralLow[k] = sizeof(T) == 8 ? below : 0.0;
  }
  return a;
}
// Into the slots, each accumulator rounded once to T; into `lows`, when
// given, what the rounded value leaves of the accumulator (nothing where
// it is not finite).  A double less its own rounding to T is exact; a mean's
// low part beside it adds below the last place of a double.  (Inline and
// unrolled: in calls of one observation the stores were a quarter of a
// kernel's instructions.)
template <class T, Keeps K>
[[gnu::always_inline]] inline void store_acc(T *const *s, int64_t i, const Acc &a, const SlotLows *lows = nullptr) {
  auto put = [&](int k, T v, double below) {
    s[k][i] = v;
    if (lows && lows->low[k]) lows->low[k][i] = std::isfinite(v) ? below : 0.0;
  };
  #pragma GCC unroll 4
  for (int k = 0; k < 4; ++k)
    if (K.slot(k)) {
      const T v = (T)(a.raw[k] + a.low[k]);
      put(k, v, (a.raw[k] - (double)v) + a.low[k]);
    }
  #pragma GCC unroll 3
  for (int k = 0; k < 3; ++k)
    if (K.slot(k + 4)) {
      // (Once a sum is not finite it stays so, and what its tiles left
      // below it is no longer a part of it.)
      const double below = std::isfinite(a.central[k]) ? a.centralLow[k] : 0.0;
      const T v = (T)(a.central[k] + below);
      put(k + 4, v, (a.central[k] - (double)v) + below);
    }
}

// Weight total and total of squared weights of len observations.
template <class TW>
void tile_weights(const TW *w, int64_t len, double &total, double &squares) {
  constexpr int64_t kW = kLanes;
  V a0 = V(0.0), a1 = V(0.0), q0 = V(0.0), q1 = V(0.0);
  int64_t k = 0;
  for (; k + 2 * kW <= len; k += 2 * kW) {
    const V w0 = load(w + k), w1 = load(w + k + kW);
    a0 = a0 + w0;
    a1 = a1 + w1;
    q0 = mul_add(w0, w0, q0);
    q1 = mul_add(w1, w1, q1);
  }
  total = sum(a0 + a1);
  squares = sum(q0 + q1);
  for (; k < len; ++k) {
    const double wk = w[k];
    total += wk;
    squares = mul_add(wk, wk, squares);
  }
}

// The data of a kernel call.
template <class T>
struct Block {
  const T *data, *weights;
  int64_t n, stride;  // distance between variables (by variable), observations (by observation)
  const T *weights_from(int64_t a) const { return weights ? weights + a : nullptr; }
};

// The leading observations of weight zero are skipped (a NaN weight stops
// the skip); false when nothing is left.  With no variable the weights are
// still accumulated.
template <class T, bool Weighted>
bool begin_block(const Block<T> &b, int64_t &first, int64_t end, int64_t v0, int64_t v1,
                 double *cell) {
  if (first >= end) return false;
  if constexpr (Weighted) {
    while (first < end && b.weights[first] == 0) ++first;
    if (first == end) return false;
  }
  if (v0 < v1) return true;
  if constexpr (Weighted) {
    double Wt, W2t;
    tile_weights(b.weights + first, end - first, Wt, W2t);
    cell[0] += Wt;
    cell[1] += W2t;
  } else {
    cell[0] += (double)(end - first);
    cell[1] += (double)(end - first);
  }
  return false;
}

template <class T, bool Weighted>
void tile_weight(const Block<T> &b, int64_t a, int64_t len, double &Wt, double &W2t) {
  if constexpr (Weighted) {
    tile_weights(b.weights + a, len, Wt, W2t);
  } else {
    Wt = W2t = (double)len;
  }
}

// Observation k of a tile, where its weight is not zero, and +0 where it
// is (unweighted: the value), so that an observation of weight zero adds
// exactly nothing; the lanes from k on also give their weights in wk.
template <bool Weighted, class S, class TW>
inline double value_at(const S *x, const TW *w, int64_t k) {
  if constexpr (Weighted) return weighted_only((double)x[k], (double)w[k]);
  return (double)x[k];
}
template <bool Weighted, class S, class TW>
inline V values_at(const S *x, const TW *w, int64_t k, V &wk) {
  V xk = load(x + k);
  if constexpr (Weighted) {
    wk = load(w + k);
    xk = weighted_only(xk, wk);
  }
  return xk;
}

// The total of the lanes of Sets (2 or 4) sets of sums, the sets added in
// pairs.
template <int Sets>
inline double total_of_sets(const V *a) {
  if constexpr (Sets == 4) return sum((a[0] + a[1]) + (a[2] + a[3]));
  else return sum(a[0] + a[1]);
}

// Calls step(h, at) for the whole vectors of a tile of len values from k
// on: Sets vectors a step (vector h of the step at `at`), then the vectors
// left as the first ones of a step; leaves k at the first value not taken.
// (h is known at compile time in every call, so that sums indexed by it
// stay in registers.)  With Prefetch every line of 64 bytes (eight values)
// of a step is fetched `ahead` values beyond it from x.
template <int Sets, bool Prefetch = false, class Step, class S = double>
[[gnu::always_inline]] inline void vectors_in_sets(int64_t len, int64_t &k, Step step, const S *x = nullptr,
                                                   int64_t ahead = 0) {
  for (; k + Sets * kLanes <= len; k += Sets * kLanes) {
    if constexpr (Prefetch) {
      #pragma GCC unroll 2
      for (int64_t o = 0; o < Sets * kLanes; o += 8) __builtin_prefetch(x + k + o + ahead);
    }
    #pragma GCC unroll 4
    for (int h = 0; h < Sets; ++h) step(h, k + h * kLanes);
  }
  #pragma GCC unroll 3
  for (int h = 0; h < Sets - 1; ++h)
    if (k + kLanes <= len) {
      step(h, k);
      k += kLanes;
    }
}

// The sums of pass 1 over a tile, x^k in element k - 1: of w (x^k - r[k])
// for the kept powers, or with Absolute of |w x^k| instead; 0 for the other
// powers.
struct PowerSums {
  double of[4];
};

// With a second pass over each tile of data read from memory, pass 1
// fetches the data ahead, `ahead` elements beyond the one it reads, as far
// as the caller knows them to be read next: one stream of data read from
// memory needs them eight tiles of the by-variable kernels ahead
// (kPrefetchFar, 32 KB of doubles), since the two passes and the products
// of a tile take longer than memory takes to bring it (one tile ahead, the
// kernel of a one-pass covariance of 10^7 observations took a quarter
// longer); several streams at once share that distance.  kPrefetchNear is
// the distance for data that are not known to go on.
constexpr int64_t kPrefetchFar = 4096, kPrefetchNear = 512;

template <bool Weighted, Keeps K, bool Absolute, bool Prefetch, int Sets = 0, class S, class TW>
[[gnu::always_inline]] inline PowerSums power_sums(const S *x, const TW *w, int64_t len, const double *r,
                                                   int64_t ahead = kPrefetchNear) {
  constexpr int64_t kW = kLanes;
  constexpr bool k1 = K.raw & 1, k2 = K.raw >> 1 & 1, k3 = K.raw >> 2 & 1, k4 = K.raw >> 3 & 1;
  constexpr bool kHigh = k2 || k3 || k4;
  auto values = [&](int64_t k, V &w0) { return values_at<Weighted>(x, w, k, w0); };
  auto add = [](V acc, V wv, V d) {
    if constexpr (Weighted) return mul_add(wv, d, acc);
    else return acc + d;
  };
  PowerSums out;
  int64_t k = 0;
  if constexpr (!Absolute) {
    const V r1 = V(r[0]), r2 = V(r[1]), r3 = V(r[2]), r4 = V(r[3]);
    // kSets sets of sums, one for each vector of a step, so that a step's
    // adds do not wait for the last step's: four where the kernel keeps one
    // or two powers and two where it keeps more (whose sums and temporaries
    // would not stay in the registers otherwise), or Sets where the caller
    // gives it.  Each vector's powers are summed before the next one is
    // loaded.
    constexpr int kSets = Sets ? Sets : k1 + k2 + k3 + k4 <= 2 ? 4 : 2;
    V d[kSets], e2[kSets], e3[kSets], e4[kSets];
    for (int h = 0; h < kSets; ++h) d[h] = e2[h] = e3[h] = e4[h] = V(0.0);
    auto step = [&](int h, int64_t at) {
      V wv = V(1.0);
      const V xv = values(at, wv);
      if constexpr (k1) d[h] = add(d[h], wv, xv - r1);
      if constexpr (kHigh) {
        const V q = xv * xv;
        if constexpr (k2) e2[h] = add(e2[h], wv, q - r2);
        if constexpr (k3) e3[h] = add(e3[h], wv, q * xv - r3);
        if constexpr (k4) e4[h] = add(e4[h], wv, q * q - r4);
      }
    };
    // With a second pass, the tiles ahead are fetched while this one is
    // folded.
    vectors_in_sets<kSets, Prefetch>(len, k, step, x, ahead);
    out.of[0] = total_of_sets<kSets>(d);
    out.of[1] = total_of_sets<kSets>(e2);
    out.of[2] = total_of_sets<kSets>(e3);
    out.of[3] = total_of_sets<kSets>(e4);
  } else {
    V m[4] = {V(0.0), V(0.0), V(0.0), V(0.0)};
    for (; k + 2 * kW <= len; k += 2 * kW) {
      V w0 = V(1.0), w1 = V(1.0);
      const V x0 = values(k, w0), x1 = values(k + kW, w1);
      const V q0 = x0 * x0, q1 = x1 * x1;
      const V aw0 = magnitude(w0), aw1 = magnitude(w1), p0 = magnitude(x0), p1 = magnitude(x1);
      const V power0[4] = {p0, q0, q0 * p0, q0 * q0}, power1[4] = {p1, q1, q1 * p1, q1 * q1};
      #pragma GCC unroll 4
      for (int j = 0; j < 4; ++j)
        if (K.raw >> j & 1) m[j] = mul_add(aw1, power1[j], mul_add(aw0, power0[j], m[j]));
    }
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) out.of[j] = sum(m[j]);
  }
  for (; k < len; ++k) {
    const double wk = Weighted ? (double)w[k] : 1.0;
    const double xk = value_at<Weighted>(x, w, k), q = xk * xk;
    if constexpr (!Absolute) {
      auto add1 = [&](double acc, double d) { return Weighted ? mul_add(wk, d, acc) : acc + d; };
      if constexpr (k1) out.of[0] = add1(out.of[0], xk - r[0]);
      if constexpr (k2) out.of[1] = add1(out.of[1], q - r[1]);
      if constexpr (k3) out.of[2] = add1(out.of[2], q * xk - r[2]);
      if constexpr (k4) out.of[3] = add1(out.of[3], q * q - r[3]);
    } else {
      const double power[4] = {std::fabs(xk), q, q * std::fabs(xk), q * q};
      #pragma GCC unroll 4
      for (int j = 0; j < 4; ++j)
        if (K.raw >> j & 1) out.of[j] = mul_add(std::fabs(wk), power[j], out.of[j]);
    }
  }
  return out;
}

// The weighted sums of x^k (k - 1 in `which`) over a tile, each as a sum
// and its rounding error: the products with the weights taken exactly and
// summed with their errors, so that only the rounding of the powers x^k
// themselves is left.
template <bool Weighted, class S, class TW>
void plain_sums(const S *x, const TW *w, int64_t len, int which, xel::Exact<double> *out) {
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) out[j] = {0.0, 0.0};
  for (int64_t k = 0; k < len; ++k) {
    const double wk = Weighted ? (double)w[k] : 1.0;
    const double xk = value_at<Weighted>(x, w, k), q = xk * xk;
    const double power[4] = {xk, q, q * xk, q * q};
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      if (!(which >> j & 1)) continue;
      const xel::Exact<double> term =
          Weighted ? xel::two_product(wk, power[j]) : xel::Exact<double>{power[j], 0.0};
      const xel::Exact<double> total = xel::two_sum(out[j].hi, term.hi);
      out[j] = {total.hi, out[j].lo + (total.lo + term.lo)};
    }
  }
}

// (W (R + L) + s) / Wn as a rounded value and its low part, s a
// compensated sum: to twice the precision of a double, but for the
// rounding of s itself.
inline xel::Exact<double> weighted_mean(double R, double L, double W, xel::Exact<double> s, double Wn) {
  const xel::Exact<double> t = W == 0 ? xel::Exact<double>{0.0, 0.0} : xel::two_product(W, R);
  const xel::Exact<double> n = xel::two_sum(t.hi, s.hi);
  const double below = n.lo + (t.lo + mul_add(W, L, s.lo));
  const double q = n.hi / Wn;
  const xel::Exact<double> back = xel::two_product(q, Wn);
  const double l = (((n.hi - back.hi) - back.lo) + below) / Wn;
  const double hi = q + l;
  return {hi, (q - hi) + l};
}

// The four powers of a variable side by side, x^k in lane k - 1 (one
// vector in the AVX2 build, two in the compatible build), so that their
// running means move together, each lane rounded as the scalar steps
// would round it.
struct Powers {
  static constexpr int kParts = 4 / kLanes;
  V part[kParts];
  Powers() = default;
  explicit Powers(double v) {
    for (V &q : part) q = V(v);
  }
  static Powers of(double a, double b, double c, double d) {
    Powers r;
#if CVN_XEL_AVX2
    r.part[0] = _mm256_set_pd(d, c, b, a);
#else
    r.part[0] = _mm_set_pd(b, a);
    r.part[1] = _mm_set_pd(d, c);
#endif
    return r;
  }
  static Powers load(const double *p) {
    Powers r;
    for (int q = 0; q < kParts; ++q) r.part[q] = V::load(p + q * kLanes);
    return r;
  }
  void store(double *p) const {
    for (int q = 0; q < kParts; ++q) part[q].store(p + q * kLanes);
  }
  double first() const {
#if CVN_XEL_AVX2
    return _mm256_cvtsd_f64(part[0].v);
#else
    return _mm_cvtsd_f64(part[0].v);
#endif
  }
  template <class F>
  friend Powers each(Powers a, Powers b, F f) {
    for (int q = 0; q < kParts; ++q) a.part[q] = f(a.part[q], b.part[q]);
    return a;
  }
  friend Powers operator+(Powers a, Powers b) { return each(a, b, [](V x, V y) { return x + y; }); }
  friend Powers operator-(Powers a, Powers b) { return each(a, b, [](V x, V y) { return x - y; }); }
  friend Powers operator/(Powers a, Powers b) { return each(a, b, [](V x, V y) { return x / y; }); }
  friend Powers mul_add(Powers a, Powers b, Powers c) {
    for (int q = 0; q < kParts; ++q) c.part[q] = mul_add(a.part[q], b.part[q], c.part[q]);
    return c;
  }
  // Bit k - 1 set where the lane of x^k is finite.
  friend unsigned finite_lanes(Powers a) {
    unsigned bits = 0;
    for (int q = 0; q < kParts; ++q) bits |= finite_lanes(a.part[q]) << (q * kLanes);
    return bits;
  }
  // The lanes of `now` where bit k - 1 of Mask is set, of `old` elsewhere.
  template <int Mask>
  friend Powers blend(Powers old, Powers now) {
#if CVN_XEL_AVX2
    old.part[0] = _mm256_blend_pd(old.part[0].v, now.part[0].v, Mask);
#else
    for (int q = 0; q < kParts; ++q) {
      const __m128d m = _mm_castsi128_pd(_mm_set_epi64x((Mask >> (2 * q + 1) & 1) ? -1 : 0, (Mask >> (2 * q) & 1) ? -1 : 0));
      old.part[q] = _mm_or_pd(_mm_and_pd(m, now.part[q].v), _mm_andnot_pd(m, old.part[q].v));
    }
#endif
    return old;
  }
};

// The kept powers of a variable as lanes: the four, or x alone (a double)
// where the kernel keeps no other.
template <Keeps K>
using PowerLanes = std::conditional_t<(K.raw & (K.raw - 1)) != 0, Powers, double>;

template <class L>
inline L powers_at(const double *p) {
  if constexpr (std::is_same_v<L, double>) return *p;
  else return L::load(p);
}
template <class L>
inline void store_powers(L v, double *p) {
  if constexpr (std::is_same_v<L, double>) *p = v;
  else v.store(p);
}
template <class L>
inline double first_power(L v) {
  if constexpr (std::is_same_v<L, double>) return v;
  else return v.first();
}
template <class L>
inline L powers_of(const double *d) {
  if constexpr (std::is_same_v<L, double>) return d[0];
  else return L::of(d[0], d[1], d[2], d[3]);
}
template <int Mask, class L>
inline L blend_kept(L old, L now) {
  if constexpr (std::is_same_v<L, double>) return now;
  else if constexpr (Mask == 15) return now;
  else return blend<Mask>(old, now);
}
inline unsigned finite_lanes(double v) { return std::isfinite(v) ? 1u : 0u; }

// A tile that outweighs what came before (weight W before it, Wt its own,
// Wn both) takes the means of the kept powers from the plain weighted sums
// where |R| (|Wn| + |Wt|) exceeds 4 (|W R| + A), A the tile's sum of
// |w x^k| and R the running mean it moves from.
//
// The sums of magnitudes take another pass over the tile, which only data
// far from their running mean need: A is at least |sum w x^k|, of which
// E = R Wt + dev is an estimate (dev the tile's sum of w (x^k - R)), and
// where that estimate alone keeps |R| (|Wn| + |Wt|) within
// 4 (1 - 2^-7) (|W R| + |E|), A cannot pass the test.  The estimate misses
// sum w x^k by the rounding of dev and of Wt, at most 2^-31 of
// sum |w| (|x^k - R| + |R|) over a tile of up to 2^20 observations, so that
// A >= 0.998 |E| where |E| is at least 2^-20 of |R| times a bound on
// sum |w| (the tile's count, or weighted by Cauchy's inequality
// sqrt(2 len W2t), W2t its sum of squared weights) and no term's rounding
// reaches the subnormal numbers beside it (|E| >= 2^-900).  Elsewhere (data
// centred near zero in the odd powers, a first observation far above the
// tile's mean, weights of both signs that cancel, values that are not
// finite, W2t not known: NaN) A is summed and decides (plain_powers), so
// that the means come out the same either way.
template <bool Weighted, Keeps K>
[[gnu::always_inline]] inline bool never_plain(int64_t len, const double *R, const PowerSums &dev, double W, double Wt, double W2t) {
  const double weight = Weighted ? std::sqrt(2 * (double)len * W2t) : (double)len;
  const double span = std::fabs(W + Wt) + std::fabs(Wt);
  bool sure = len <= (int64_t(1) << 20);
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    if (!(K.raw >> j & 1)) continue;
    const double E = std::fabs(mul_add(R[j], Wt, dev.of[j])), WR = std::fabs(W * R[j]);
    sure = sure && E >= 0x1p-900 && E <= std::numeric_limits<double>::max() &&
           E >= 0x1p-20 * (std::fabs(R[j]) * weight) && std::fabs(R[j]) * span <= 4 * (0x1.fcp-1 * (WR + E));
  }
  return sure;
}

// The kept powers (bit k - 1 for x^k) whose means the tile takes from the
// plain sums, by the test above with A summed.
template <bool Weighted, Keeps K, bool Prefetch, class S, class TW>
int plain_powers(const S *x, const TW *w, int64_t len, const double *R, double W, double Wt) {
  const PowerSums A = power_sums<Weighted, K, true, Prefetch>(x, w, len, R);
  const double span = std::fabs(W + Wt) + std::fabs(Wt);
  int plain = 0;
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j)
    if ((K.raw >> j & 1) && std::fabs(R[j]) * span > 4 * (std::fabs(W * R[j]) + A.of[j])) plain |= 1 << j;
  return plain;
}

// The moved means of a tile (the rounded means hi and their low parts lo)
// and its sum of w (x - hi), E1 of fold.
template <class L>
struct Moved {
  L hi, lo;
  double E1;
};

// The moved means m of a tile that never_plain could not settle (R + Lo
// before it, dev1 its sum of w (x - R)), those that plain_powers picks
// taken from the plain weighted sums instead.  (Out of line, with its
// arguments and results as values, so that the running means of the
// common path stay in registers from tile to tile.)
template <bool Weighted, Keeps K, bool Prefetch, class S, class TW, class L>
[[gnu::noinline]] Moved<L> plain_means(const S *x, const TW *w, int64_t len, L R, L Lo, double dev1, double W,
                                       double Wt, Moved<L> m) {
  const double Wn = W + Wt;
  double before[4] = {}, lowBefore[4] = {}, raw[4] = {}, low[4] = {};
  store_powers(R, before);
  store_powers(Lo, lowBefore);
  store_powers(m.hi, raw);
  store_powers(m.lo, low);
  const int plain = plain_powers<Weighted, K, Prefetch>(x, w, len, before, W, Wt);
  if (!plain) return m;
  xel::Exact<double> s[4];
  plain_sums<Weighted>(x, w, len, plain, s);
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    if (!(plain >> j & 1)) continue;
    const xel::Exact<double> mj = weighted_mean(before[j], lowBefore[j], W, s[j], Wn);
    raw[j] = mj.hi;
    low[j] = mj.lo;
  }
  m.hi = powers_at<L>(raw);
  m.lo = powers_at<L>(low);
  m.E1 = plain & 1 ? mul_add(-Wt, raw[0], s[0].hi) + s[0].lo : mul_add(-Wt, raw[0] - before[0], dev1);
  return m;
}

// The means of the powers in `which` (bit k - 1 for x^k) that came out
// infinite or NaN, where an infinite observation, or a running mean R that
// is one, makes the deviations inf - inf: taken again from the plain
// weighted sum of the powers, in which infinities of one sign stay that
// infinity (both signs, or a NaN, give NaN), whatever portion or tile they
// come in.
template <bool Weighted, class S, class TW, class L>
[[gnu::noinline, gnu::cold]] Moved<L> means_beyond_range(const S *x, const TW *w, int64_t len, L R, double W,
                                                         double Wn, unsigned which, Moved<L> m) {
  double before[4] = {}, raw[4] = {}, low[4] = {};
  store_powers(R, before);
  store_powers(m.hi, raw);
  store_powers(m.lo, low);
  for (int j = 0; j < 4; ++j) {
    if (!(which >> j & 1)) continue;
    double total = 0;
    for (int64_t k = 0; k < len; ++k) {
      const double xk = value_at<Weighted>(x, w, k), q = xk * xk;
      const double power = j == 0 ? xk : j == 1 ? q : j == 2 ? q * xk : q * q;
      total = Weighted ? mul_add((double)w[k], power, total) : total + power;
    }
    raw[j] = (W == 0 ? total : mul_add(before[j], W, total)) / Wn;
    low[j] = 0;
  }
  m.hi = powers_at<L>(raw);
  m.lo = powers_at<L>(low);
  return m;
}

// The running means of a variable that holds nothing yet start at the
// powers of the tile's first observation (which has a weight).
template <bool Weighted, class S, class TW>
[[gnu::always_inline]] inline void first_powers(const S *x, const TW *w, double *raw) {
  const double x0 = value_at<Weighted>(x, w, 0), q = x0 * x0;
  raw[0] = x0;
  raw[1] = q;
  raw[2] = q * x0;
  raw[3] = q * q;
}

// The running means R + Lo of the kept powers before a tile, in registers:
// those accumulated, or where nothing has been accumulated (W = 0) the
// powers of the tile's first observation.
template <bool Weighted, Keeps K, class S, class TW>
[[gnu::always_inline]] inline void means_before(const Acc &a, const S *x, const TW *w, double W, PowerLanes<K> &R,
                                                PowerLanes<K> &Lo) {
  using L = PowerLanes<K>;
  if (W == 0) {
    double start[4];
    first_powers<Weighted>(x, w, start);
    R = powers_of<L>(start);
    Lo = L(0.0);
  } else {
    R = powers_at<L>(a.raw);
    Lo = powers_at<L>(a.low);
  }
}

// Whether a tile of weight Wt outweighs the weight W before it: the first
// one, or one of more than twice the weight (see move_means).
inline bool outweighs(double W, double Wt) { return W == 0 || std::fabs(Wt) > 2 * std::fabs(W); }

// Pass 1 of the fold of a tile (see fold): its sums about the running
// means R.
template <bool Weighted, Keeps K, bool Prefetch, int Sets = 0, class S, class TW, class L>
[[gnu::always_inline]] inline PowerSums tile_sums(const S *x, const TW *w, int64_t len, L R,
                                                  int64_t ahead = kPrefetchNear) {
  double r[4] = {};
  store_powers(R, r);
  return power_sums<Weighted, K, false, Prefetch, Sets>(x, w, len, r, ahead);
}

// The end of pass 1: the running means R + Lo moved by the tile's sums
// (weight Wt, squared weights W2t, W before it), into R, Lo and a.  Returns
// the move of the exact running mean (0 when the kernel keeps none), and in
// E1 the tile's sum of w (x - R'), R' the new running mean.
//
// A tile that outweighs what came before (`outweighing`, see outweighs) may
// take its means from the plain sums instead (never_plain: a test that
// decides nothing the moved means depend on, unless it fails).  E1 is only
// formed for a second pass (Second).
template <bool Weighted, Keeps K, bool Second, class S, class TW, class L>
[[gnu::always_inline]] inline double move_means(Acc &a, const S *x, const TW *w, int64_t len, double W, double Wt,
                                                double W2t, bool outweighing, L &R, L &Lo, const PowerSums &sums,
                                                double &E1) {
  const double Wn = W + Wt;
  // The kept means move together, as lanes where there are several.
  const L u = mul_add(L(W), Lo, powers_of<L>(sums.of)) / L(Wn);
  const xel::Exact<L> t = xel::two_sum(R, u);
  Moved<L> m{blend_kept<K.raw>(R, t.hi), blend_kept<K.raw>(Lo, t.lo), 0.0};
  if constexpr (Second) m.E1 = mul_add(-Wt, first_power(m.hi) - first_power(R), sums.of[0]);
  if (outweighing) [[unlikely]] {
    double r[4] = {};
    store_powers(R, r);
    if (!never_plain<Weighted, K>(len, r, sums, W, Wt, W2t))
      m = plain_means<Weighted, K, Second>(x, w, len, R, Lo, sums.of[0], W, Wt, m);
  }
  // An infinite observation, or a running mean that is one, makes the
  // deviations inf - inf: see means_beyond_range.
  if (const unsigned notFinite = K.raw & ~(finite_lanes(m.hi) & finite_lanes(m.lo))) [[unlikely]]
    m = means_beyond_range<Weighted>(x, w, len, R, W, Wn, notFinite, m);
  store_powers(m.hi, a.raw);
  store_powers(m.lo, a.low);
  E1 = m.E1;
  double move = 0;
  if constexpr (K.raw & 1) move = (first_power(m.hi) - first_power(R)) + (first_power(m.lo) - first_power(Lo));
  R = m.hi;
  Lo = m.lo;
  return move;
}

// Pass 2 of the fold (see fold), after pass 1 moved the means by `move`
// and left E1: about `mean` + `low`, the exact running mean (or, under the
// given-mean method, `mean` the given mean), which the caller passes as it
// holds them.
template <bool Weighted, Keeps K, bool Emit, class S, class TW>
[[gnu::always_inline]] inline void central_sums(Acc &a, const S *x, const TW *w, int64_t len, double W, double Wt,
                                                double mean, double low, double move, double E1, bool carried,
                                                double *y, double *yw) {
  auto value = [&](int64_t k) { return value_at<Weighted>(x, w, k); };
  auto values = [&](int64_t k, V &w0) { return values_at<Weighted>(x, w, k, w0); };
  // Powers of the deviations from the centre.  About a running mean that
  // is not finite every deviation is NaN: central sums and cross-products
  // of such data are NaN.
  const double centre = K.given || std::isfinite(mean) ? mean : std::numeric_limits<double>::quiet_NaN();
  const double below = K.given ? 0.0 : low;
  const V c = V(centre), lowLanes = V(below);
  // kSets sets of sums as in power_sums: four where one or two central sums
  // are kept and the centred tile is not emitted, else two.
  constexpr int kSets = K.central <= 2 && !Emit ? 4 : 2;
  V e2[kSets], e3[kSets], e4[kSets];
  for (int h = 0; h < kSets; ++h) e2[h] = e3[h] = e4[h] = V(0.0);
  auto step = [&](int h, int64_t at) {
    V wv = V(1.0);
    const V yv = values(at, wv) - c;
    if constexpr (Emit) {
      const V mv = yv - lowLanes;
      mv.store(y + at);
      if constexpr (Weighted) (wv * mv).store(yw + at);
    }
    const V q = yv * yv;
    if constexpr (Weighted) {
      if constexpr (K.central >= 1) e2[h] = mul_add(wv, q, e2[h]);
      if constexpr (K.central >= 2) e3[h] = mul_add(wv, q * yv, e3[h]);
      if constexpr (K.central >= 3) e4[h] = mul_add(wv, q * q, e4[h]);
    } else {
      if constexpr (K.central >= 1) e2[h] = mul_add(yv, yv, e2[h]);
      if constexpr (K.central >= 2) e3[h] = mul_add(q, yv, e3[h]);
      if constexpr (K.central >= 3) e4[h] = mul_add(q, q, e4[h]);
    }
  };
  int64_t k = 0;
  vectors_in_sets<kSets>(len, k, step);
  double E2 = total_of_sets<kSets>(e2), E3 = total_of_sets<kSets>(e3), E4 = total_of_sets<kSets>(e4);
  for (; k < len; ++k) {
    const double yk = value(k) - centre, q = yk * yk;
    const double wk = Weighted ? (double)w[k] : 1.0;
    if constexpr (Emit) {
      y[k] = yk - below;
      if constexpr (Weighted) yw[k] = wk * y[k];
    }
    if constexpr (K.central >= 1) E2 = mul_add(wk, q, E2);
    if constexpr (K.central >= 2) E3 = mul_add(wk, q * yk, E3);
    if constexpr (K.central >= 3) E4 = mul_add(wk, q * q, E4);
  }
  // A tile that continues sums carried in from outside the call (`carried`:
  // the first tile of a kernel call, or any whose accumulators went through
  // the slots) adds its increment with the rounding of the sum kept below
  // its last place (centralLow), so that a call of one observation adds no
  // rounding of the whole sum to what it carries; the later tiles of a call
  // add theirs plainly, one rounding a tile (16 to 512 observations).
  auto add = [&](int k, double increment) {
    if (carried) {
      const xel::Exact<double> t = xel::two_sum(a.central[k], increment);
      a.central[k] = t.hi;
      a.centralLow[k] += t.lo;  // (not a part of a sum that is no longer finite: store_acc)
    } else {
      a.central[k] += increment;
    }
  };
  [[maybe_unused]] const double S2 = a.central[0], S3 = a.central[1], S4 = a.central[2];
  if constexpr (K.given) {
    if constexpr (K.central >= 1) add(0, E2);
    if constexpr (K.central >= 2) add(1, E3);
    if constexpr (K.central >= 3) add(2, E4);
  } else if constexpr (K.central >= 1) {
    // The tile's sums moved from R' to the exact mean R' + o, then the
    // old sums by the move d of the exact mean.
    const double o = below, d = move, d2 = d * d;
    if (o != 0) {
      if constexpr (K.central >= 3) E4 -= o * (4 * E3 - o * (6 * E2 - o * (4 * E1 - Wt * o)));
      if constexpr (K.central >= 2) E3 -= o * (3 * E2 - o * (3 * E1 - Wt * o));
      E2 -= o * (2 * E1 - Wt * o);
    }
    if constexpr (K.central >= 3) add(2, ((-4 * d * S3 + 6 * d2 * S2) + W * (d2 * d2)) + E4);
    if constexpr (K.central >= 2) add(1, (-3 * d * S2 - W * (d2 * d)) + E3);
    add(0, W * d2 + E2);
  }
}

// Whether the fold of a kernel that keeps K has a second pass.
template <Keeps K, bool Emit>
constexpr bool kSecondPass = K.central > 0 || Emit;

// Folds x[0 .. len) (weights w, or 1 when not Weighted) into a, whose
// running means before the tile the caller holds in R, Lo (means_before)
// and gets back moved: a kernel that folds the tiles of a variable one after
// another carries them from tile to tile in registers.  W is the weight
// before the tile, Wt the tile's, W2t its sum of squared weights (NaN: not
// known), g the given mean, `carried` whether the central sums come from
// outside the call (see central_sums), `ahead` how far the data are
// fetched ahead (see kPrefetchFar).  Returns the move of the exact running
// mean (0 when the kernel keeps none).  The kernels that fold many variables tile by
// tile may take the steps one variable after another: means_before and
// tile_sums, move_means, central_sums.
template <bool Weighted, Keeps K, bool Emit, class S, class TW>
[[gnu::always_inline]] inline double fold_carried(Acc &a, PowerLanes<K> &R, PowerLanes<K> &Lo, const S *x,
                                                  const TW *w, int64_t len, double W, double Wt, double W2t,
                                                  double g, bool carried, double *y, double *yw,
                                                  int64_t ahead = kPrefetchNear) {
  constexpr bool second = kSecondPass<K, Emit>;
  double move = 0, E1 = 0;
  if constexpr (K.raw != 0) {
    // Emitting the centred tile (the kernels with cross-products), pass 1
    // keeps two sets of sums: with four the one-pass correlation of 10^5
    // observations of 10 variables took a tenth longer.
    const PowerSums sums = tile_sums<Weighted, K, second, Emit ? 2 : 0>(x, w, len, R, ahead);
    move = move_means<Weighted, K, second>(a, x, w, len, W, Wt, W2t, outweighs(W, Wt), R, Lo, sums, E1);
  }
  if constexpr (second) {
    if constexpr (K.given) central_sums<Weighted, K, Emit>(a, x, w, len, W, Wt, g, 0.0, move, E1, carried, y, yw);
    else central_sums<Weighted, K, Emit>(a, x, w, len, W, Wt, first_power(R), first_power(Lo), move, E1, carried,
                                         y, yw);
  }
  return move;
}

// fold_carried of a tile whose running means are those a holds.
template <bool Weighted, Keeps K, bool Emit, class S, class TW>
double fold(Acc &a, const S *x, const TW *w, int64_t len, double W, double Wt, double g, bool carried,
            double *y, double *yw, double W2t = std::numeric_limits<double>::quiet_NaN(),
            int64_t ahead = kPrefetchNear) {
  PowerLanes<K> R, Lo;
  if constexpr (K.raw != 0) means_before<Weighted, K>(a, x, w, W, R, Lo);
  return fold_carried<Weighted, K, Emit>(a, R, Lo, x, w, len, W, Wt, W2t, g, carried, y, yw, ahead);
}

}  // namespace cvn::stats
