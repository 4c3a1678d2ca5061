// What every basic-estimate kernel does to one variable over one tile of
// observations, whatever the method and the data layout: the accumulators a
// kernel keeps per variable, and the fold of a tile into them.
//
// Accumulators of a variable (Acc), all in double in both precisions:
//   raw[k - 1] + low[k - 1]  running weighted mean of x^k (slot k - 1),
//                   k = 1..4, held as a rounded value and the part of the
//                   mean below its last place, so that the rounding of
//                   the running value is not carried from tile to tile
//   central[k - 2]  weighted sum of (x - c)^k (slot k + 2), k = 2..4, about
//                   the mean (one-pass: raw[0] + low[0], so that sum w (x - c)
//                   is 0) or the given mean (given-mean method, slot 0,
//                   read only)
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
//           |w x^k|; where |R| (W' + Wt) exceeds 4 (|W R| + sum |w x^k|),
//           its mean is taken from the plain weighted sum instead,
//           compensated, which leaves only the rounding of the powers.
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
// are stored (the low part of each running mean, and in float what the
// rounding to float leaves of every accumulator) goes to the caller where
// it asks for it (SlotLows, through the reserved argument of the kernels)
// and comes back with the next call, so that neither threads nor portions
// add a rounding of the slots to what is carried.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "stats/basic_kernels.h"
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

// The reserved argument of a kernel (basic_kernels.h).
inline const SlotLows *kernel_lows(int64_t reserved) { return reinterpret_cast<const SlotLows *>(reserved); }

struct Acc {
  double raw[4], low[4];
  double central[3];
};

// Variable i's accumulators from the slots and, when given, the parts of
// them below the slots' rounding.
template <class T, Keeps K>
inline Acc load_acc(T *const *s, int64_t i, const SlotLows *lows = nullptr) {
  Acc a{};
  auto low = [&](int k) { return lows && lows->low[k] ? lows->low[k][i] : 0.0; };
  for (int k = 0; k < 4; ++k)
    if (K.slot(k)) {
      a.raw[k] = (double)s[k][i];
      a.low[k] = low(k);
    }
  for (int k = 0; k < 3; ++k)
    if (K.slot(k + 4)) a.central[k] = (double)s[k + 4][i] + low(k + 4);
  return a;
}
// Into the slots, each accumulator rounded once to T; into `lows`, when
// given, what the rounded value leaves of the accumulator (nothing where
// it is not finite).  A double less its own rounding to T is exact; a mean's
// low part beside it adds below the last place of a double.
template <class T, Keeps K>
inline void store_acc(T *const *s, int64_t i, const Acc &a, const SlotLows *lows = nullptr) {
  auto keep = [&](int k, double below) {
    if (lows && lows->low[k]) lows->low[k][i] = std::isfinite(s[k][i]) ? below : 0.0;
  };
  for (int k = 0; k < 4; ++k)
    if (K.slot(k)) {
      s[k][i] = (T)(a.raw[k] + a.low[k]);
      keep(k, (a.raw[k] - (double)s[k][i]) + a.low[k]);
    }
  for (int k = 0; k < 3; ++k)
    if (K.slot(k + 4)) {
      s[k + 4][i] = (T)a.central[k];
      keep(k + 4, a.central[k] - (double)s[k + 4][i]);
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

// The sums of pass 1 over a tile: of w (x^k - r[k]) for the kept powers,
// and with Absolute of |w x^k| too.
struct PowerSums {
  double deviation[4] = {}, absolute[4] = {};
};

template <bool Weighted, Keeps K, bool Absolute, bool Prefetch, class S, class TW>
PowerSums power_sums(const S *x, const TW *w, int64_t len, const double *r) {
  constexpr int64_t kW = kLanes;
  constexpr bool k1 = K.raw & 1, k2 = K.raw >> 1 & 1, k3 = K.raw >> 2 & 1, k4 = K.raw >> 3 & 1;
  constexpr bool kHigh = k2 || k3 || k4;
  auto values = [&](int64_t k, V &w0) { return values_at<Weighted>(x, w, k, w0); };
  auto add = [](V acc, V wv, V d) {
    if constexpr (Weighted) return mul_add(wv, d, acc);
    else return acc + d;
  };
  const V r1 = V(r[0]), r2 = V(r[1]), r3 = V(r[2]), r4 = V(r[3]);
  V d0 = V(0.0), d1 = d0, a0 = d0, a1 = d0, b0 = d0, b1 = d0, c0 = d0, c1 = d0;
  V m[4] = {d0, d0, d0, d0};  // sums of |w x^k|
  int64_t k = 0;
  for (; k + 2 * kW <= len; k += 2 * kW) {
    // With a second pass, the next tile is fetched while this one is folded.
    if constexpr (Prefetch) __builtin_prefetch(x + k + 512);
    V w0 = V(1.0), w1 = V(1.0);
    const V x0 = values(k, w0), x1 = values(k + kW, w1);
    const V q0 = x0 * x0, q1 = x1 * x1;
    if constexpr (k1) {
      d0 = add(d0, w0, x0 - r1);
      d1 = add(d1, w1, x1 - r1);
    }
    if constexpr (kHigh) {
      if constexpr (k2) {
        a0 = add(a0, w0, q0 - r2);
        a1 = add(a1, w1, q1 - r2);
      }
      if constexpr (k3) {
        b0 = add(b0, w0, q0 * x0 - r3);
        b1 = add(b1, w1, q1 * x1 - r3);
      }
      if constexpr (k4) {
        c0 = add(c0, w0, q0 * q0 - r4);
        c1 = add(c1, w1, q1 * q1 - r4);
      }
    }
    if constexpr (Absolute) {
      const V aw0 = magnitude(w0), aw1 = magnitude(w1), p0 = magnitude(x0), p1 = magnitude(x1);
      const V power0[4] = {p0, q0, q0 * p0, q0 * q0}, power1[4] = {p1, q1, q1 * p1, q1 * q1};
      #pragma GCC unroll 4
      for (int j = 0; j < 4; ++j)
        if (K.raw >> j & 1) m[j] = mul_add(aw1, power1[j], mul_add(aw0, power0[j], m[j]));
    }
  }
  PowerSums out;
  double sd = sum(d0 + d1), sa = sum(a0 + a1), sb = sum(b0 + b1), sc = sum(c0 + c1);
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) out.absolute[j] = sum(m[j]);
  for (; k < len; ++k) {
    const double wk = Weighted ? (double)w[k] : 1.0;
    const double xk = value_at<Weighted>(x, w, k), q = xk * xk;
    auto add1 = [&](double acc, double d) { return Weighted ? mul_add(wk, d, acc) : acc + d; };
    if constexpr (k1) sd = add1(sd, xk - r[0]);
    if constexpr (k2) sa = add1(sa, q - r[1]);
    if constexpr (k3) sb = add1(sb, q * xk - r[2]);
    if constexpr (k4) sc = add1(sc, q * q - r[3]);
    if constexpr (Absolute) {
      const double power[4] = {std::fabs(xk), q, q * std::fabs(xk), q * q};
      #pragma GCC unroll 4
      for (int j = 0; j < 4; ++j)
        if (K.raw >> j & 1) out.absolute[j] = mul_add(std::fabs(wk), power[j], out.absolute[j]);
    }
  }
  out.deviation[0] = sd;
  out.deviation[1] = sa;
  out.deviation[2] = sb;
  out.deviation[3] = sc;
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

// Folds x[0 .. len) (weights w, or 1 when not Weighted) into a; W is the
// weight before the tile, Wt the tile's, g the given mean.  Returns the
// move of the exact running mean (0 when the kernel keeps none).
template <bool Weighted, Keeps K, bool Emit, class S, class TW>
double fold(Acc &a, const S *x, const TW *w, int64_t len, double W, double Wt, double g,
            double *y, double *yw) {
  constexpr int64_t kW = kLanes;
  constexpr bool second = K.central > 0 || Emit;
  auto value = [&](int64_t k) { return value_at<Weighted>(x, w, k); };
  auto values = [&](int64_t k, V &w0) { return values_at<Weighted>(x, w, k, w0); };
  const double Wn = W + Wt;
  double move = 0;  // of the exact running mean
  double E1 = 0;    // sum w (x - R') over the tile, R' the new running mean
  if constexpr (K.raw != 0) {
    if (W == 0) {
      // Nothing accumulated: start from the first observation.
      const double x0 = value(0), q = x0 * x0;
      a.raw[0] = x0;
      a.raw[1] = q;
      a.raw[2] = q * x0;
      a.raw[3] = q * q;
      for (double &l : a.low) l = 0;
    }
    const double before[4] = {a.raw[0], a.raw[1], a.raw[2], a.raw[3]};
    const double lowBefore[4] = {a.low[0], a.low[1], a.low[2], a.low[3]};
    // A tile that outweighs what came before: its sums of |w x^k| too.
    const bool outweighs = W == 0 || std::fabs(Wt) > 2 * std::fabs(W);
    const PowerSums sums = outweighs ? power_sums<Weighted, K, true, second>(x, w, len, before)
                                     : power_sums<Weighted, K, false, second>(x, w, len, before);
    int plain = 0;  // the means taken from plain sums
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      if (!(K.raw >> j & 1)) continue;
      const double R = before[j];
      if (outweighs && std::fabs(R) * (std::fabs(Wn) + std::fabs(Wt)) > 4 * (std::fabs(W * R) + sums.absolute[j])) {
        plain |= 1 << j;
        continue;
      }
      const double u = mul_add(W, lowBefore[j], sums.deviation[j]) / Wn;
      const xel::Exact<double> m = xel::two_sum(R, u);
      a.raw[j] = m.hi;
      a.low[j] = m.lo;
    }
    if (plain) {
      xel::Exact<double> s[4];
      plain_sums<Weighted>(x, w, len, plain, s);
      #pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        if (!(plain >> j & 1)) continue;
        const xel::Exact<double> m = weighted_mean(before[j], lowBefore[j], W, s[j], Wn);
        a.raw[j] = m.hi;
        a.low[j] = m.lo;
      }
      if (plain & 1) E1 = mul_add(-Wt, a.raw[0], s[0].hi) + s[0].lo;
    }
    if (!(plain & 1)) E1 = mul_add(-Wt, a.raw[0] - before[0], sums.deviation[0]);
    // An infinite observation, or a running mean that is one, makes the
    // deviations inf - inf.  A mean that comes out infinite or NaN is then
    // taken again from the plain weighted sum of the powers, in which
    // infinities of one sign stay that infinity (both signs, or a NaN, give
    // NaN), whatever portion or tile they come in.
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      if (!(K.raw >> j & 1) || (std::isfinite(a.raw[j]) && std::isfinite(a.low[j]))) continue;
      double total = 0;
      for (int64_t k = 0; k < len; ++k) {
        const double xk = value(k), q = xk * xk;
        const double power = j == 0 ? xk : j == 1 ? q : j == 2 ? q * xk : q * q;
        total = Weighted ? mul_add((double)w[k], power, total) : total + power;
      }
      a.raw[j] = (W == 0 ? total : mul_add(before[j], W, total)) / Wn;
      a.low[j] = 0;
    }
    move = (a.raw[0] - before[0]) + (a.low[0] - lowBefore[0]);
  }
  if constexpr (second) {
    // Pass 2: powers of the deviations from the centre.  About a running
    // mean that is not finite every deviation is NaN: central sums and
    // cross-products of such data are NaN.
    const double centre = K.given                   ? g
                          : std::isfinite(a.raw[0]) ? a.raw[0]
                                                    : std::numeric_limits<double>::quiet_NaN();
    const V c = V(centre), low = V(K.given ? 0.0 : a.low[0]);
    V e20 = V(0.0), e21 = e20, e30 = e20, e31 = e20, e40 = e20, e41 = e20;
    auto powers = [&](V &e2, V &e3, V &e4, V yv, V wv) {
      const V q = yv * yv;
      if constexpr (Weighted) {
        if constexpr (K.central >= 1) e2 = mul_add(wv, q, e2);
        if constexpr (K.central >= 2) e3 = mul_add(wv, q * yv, e3);
        if constexpr (K.central >= 3) e4 = mul_add(wv, q * q, e4);
      } else {
        if constexpr (K.central >= 1) e2 = mul_add(yv, yv, e2);
        if constexpr (K.central >= 2) e3 = mul_add(q, yv, e3);
        if constexpr (K.central >= 3) e4 = mul_add(q, q, e4);
      }
    };
    int64_t k = 0;
    for (; k + 2 * kW <= len; k += 2 * kW) {
      V w0 = V(1.0), w1 = V(1.0);
      const V y0 = values(k, w0) - c, y1 = values(k + kW, w1) - c;
      if constexpr (Emit) {
        const V m0 = y0 - low, m1 = y1 - low;
        m0.store(y + k);
        m1.store(y + k + kW);
        if constexpr (Weighted) {
          (w0 * m0).store(yw + k);
          (w1 * m1).store(yw + k + kW);
        }
      }
      powers(e20, e30, e40, y0, w0);
      powers(e21, e31, e41, y1, w1);
    }
    double E2 = sum(e20 + e21), E3 = sum(e30 + e31), E4 = sum(e40 + e41);
    for (; k < len; ++k) {
      const double yk = value(k) - centre, q = yk * yk;
      const double wk = Weighted ? (double)w[k] : 1.0;
      if constexpr (Emit) {
        y[k] = yk - (K.given ? 0.0 : a.low[0]);
        if constexpr (Weighted) yw[k] = wk * y[k];
      }
      if constexpr (K.central >= 1) E2 = mul_add(wk, q, E2);
      if constexpr (K.central >= 2) E3 = mul_add(wk, q * yk, E3);
      if constexpr (K.central >= 3) E4 = mul_add(wk, q * q, E4);
    }
    double &S2 = a.central[0], &S3 = a.central[1], &S4 = a.central[2];
    if constexpr (K.given) {
      if constexpr (K.central >= 1) S2 += E2;
      if constexpr (K.central >= 2) S3 += E3;
      if constexpr (K.central >= 3) S4 += E4;
    } else if constexpr (K.central >= 1) {
      // The tile's sums moved from R' to the exact mean R' + o, then the
      // old sums by the move d of the exact mean.
      const double o = a.low[0], d = move, d2 = d * d;
      if (o != 0) {
        if constexpr (K.central >= 3) E4 -= o * (4 * E3 - o * (6 * E2 - o * (4 * E1 - Wt * o)));
        if constexpr (K.central >= 2) E3 -= o * (3 * E2 - o * (3 * E1 - Wt * o));
        E2 -= o * (2 * E1 - Wt * o);
      }
      if constexpr (K.central >= 3) S4 = (((S4 - 4 * d * S3) + 6 * d2 * S2) + W * (d2 * d2)) + E4;
      if constexpr (K.central >= 2) S3 = ((S3 - 3 * d * S2) - W * (d2 * d)) + E3;
      S2 = (S2 + W * d2) + E2;
    }
  }
  return move;
}

}  // namespace cvn::stats
