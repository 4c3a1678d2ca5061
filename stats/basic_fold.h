// What every basic-estimate kernel does to one variable over one tile of
// observations, whatever the method and the data layout: the accumulators a
// kernel keeps per variable, and the fold of a tile into them.
//
// Accumulators of a variable (Acc), all in double in both precisions:
//   raw[k - 1]      running weighted mean of x^k (slot k - 1), k = 1..4
//   central[k - 2]  weighted sum of (x - c)^k (slot k + 2), k = 2..4, about
//                   the running mean (one-pass) or the given mean (given-mean
//                   method, slot 0, read only)
// Keeps says which of them a kernel holds.
//
// Fold of a tile of len observations (weight Wt) into a variable that holds
// weight W so far (W' = W + Wt):
//   pass 1: every running mean R of x^k moves by sum w (x^k - R) / W'.
//           Summing deviations from the running value, not the powers
//           themselves, keeps the sums small and a constant stream exact;
//           the means never pass through a sum times W and back.
//   pass 2: the sums E_k = sum w (x - c)^k about the centre c: the given
//           mean, or the new running mean m + delta.  About the running
//           mean the central sums move to the new mean by
//             S2' = S2 + W d^2 + E2
//             S3' = S3 - 3 d S2 - W d^3 + E3
//             S4' = S4 - 4 d S3 + 6 d^2 S2 + W d^4 + E4        (d = delta)
//           which in exact arithmetic equals adding the tile's observations
//           one at a time; about a given mean they simply add.
// When nothing has been accumulated (W = 0) the running means start from
// the tile's first observation, which the caller guarantees to have a
// non-zero weight.  Observations of weight zero add exactly nothing, even
// when their values are infinite or NaN (weighted_only).
//
// With Emit the second pass also leaves y = x - c in `y` and, weighted,
// w y in `yw`: the centred tile from which the one-pass kernels with
// cross-products make their matrix.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "stats/lanes.h"

namespace cvn::stats {

struct Keeps {
  int raw;      // bit k - 1: the running mean of x^k
  int central;  // central sums S2 .. S(central + 1)
  bool given;   // central sums about the given mean
  constexpr bool slot(int k) const { return k < 4 ? (raw >> k & 1) != 0 : k - 4 < central; }
};

// By method and kernel level 0..3 (Parts of the table rule: the one-pass
// order, the direct order, the given-mean level).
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

struct Acc {
  double raw[4];
  double central[3];
};

template <class T, Keeps K>
inline Acc load_acc(T *const *s, int64_t i) {
  Acc a{};
  for (int k = 0; k < 4; ++k)
    if (K.slot(k)) a.raw[k] = (double)s[k][i];
  for (int k = 0; k < 3; ++k)
    if (K.slot(k + 4)) a.central[k] = (double)s[k + 4][i];
  return a;
}
template <class T, Keeps K>
inline void store_acc(T *const *s, int64_t i, const Acc &a) {
  for (int k = 0; k < 4; ++k)
    if (K.slot(k)) s[k][i] = (T)a.raw[k];
  for (int k = 0; k < 3; ++k)
    if (K.slot(k + 4)) s[k + 4][i] = (T)a.central[k];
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

// Folds x[0 .. len) (weights w, or 1 when not Weighted) into a; W is the
// weight before the tile, Wt the tile's, g the given mean.  Returns the
// move of the running mean (0 when the kernel keeps none).
template <bool Weighted, Keeps K, bool Emit, class S, class TW>
double fold(Acc &a, const S *x, const TW *w, int64_t len, double W, double Wt, double g,
            double *y, double *yw) {
  constexpr int64_t kW = kLanes;
  constexpr bool k1 = K.raw & 1, k2 = K.raw >> 1 & 1, k3 = K.raw >> 2 & 1, k4 = K.raw >> 3 & 1;
  constexpr bool kHigh = k2 || k3 || k4;
  constexpr bool second = K.central > 0 || Emit;
  auto value = [&](int64_t k) -> double {
    if constexpr (Weighted) return weighted_only((double)x[k], (double)w[k]);
    return (double)x[k];
  };
  auto values = [&](int64_t k, V &w0) {
    V x0 = load(x + k);
    if constexpr (Weighted) {
      w0 = load(w + k);
      x0 = weighted_only(x0, w0);
    }
    return x0;
  };
  auto add = [](V acc, V wv, V d) {
    if constexpr (Weighted) return mul_add(wv, d, acc);
    else return acc + d;
  };
  const double Wn = W + Wt;
  double delta = 0;
  if constexpr (K.raw != 0) {
    if (W == 0) {
      // Nothing accumulated: start from the first observation.
      const double x0 = value(0), q = x0 * x0;
      a.raw[0] = x0;
      a.raw[1] = q;
      a.raw[2] = q * x0;
      a.raw[3] = q * q;
    }
    // Pass 1: weighted deviations from the running means.
    const V r1 = V(a.raw[0]), r2 = V(a.raw[1]), r3 = V(a.raw[2]), r4 = V(a.raw[3]);
    V d0 = V(0.0), d1 = d0, a0 = d0, a1 = d0, b0 = d0, b1 = d0, c0 = d0, c1 = d0;
    int64_t k = 0;
    for (; k + 2 * kW <= len; k += 2 * kW) {
      // With a second pass, the next tile is fetched while this one is folded.
      if constexpr (second) __builtin_prefetch(x + k + 512);
      V w0 = V(1.0), w1 = V(1.0);
      const V x0 = values(k, w0), x1 = values(k + kW, w1);
      if constexpr (k1) {
        d0 = add(d0, w0, x0 - r1);
        d1 = add(d1, w1, x1 - r1);
      }
      if constexpr (kHigh) {
        const V q0 = x0 * x0, q1 = x1 * x1;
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
    }
    double sd = sum(d0 + d1), sa = sum(a0 + a1), sb = sum(b0 + b1), sc = sum(c0 + c1);
    for (; k < len; ++k) {
      const double xk = value(k), q = xk * xk;
      const double wk = Weighted ? (double)w[k] : 1.0;
      auto add1 = [&](double acc, double d) { return Weighted ? mul_add(wk, d, acc) : acc + d; };
      if constexpr (k1) sd = add1(sd, xk - a.raw[0]);
      if constexpr (k2) sa = add1(sa, q - a.raw[1]);
      if constexpr (k3) sb = add1(sb, q * xk - a.raw[2]);
      if constexpr (k4) sc = add1(sc, q * q - a.raw[3]);
    }
    const double before[4] = {a.raw[0], a.raw[1], a.raw[2], a.raw[3]};
    if constexpr (k1) {
      delta = sd / Wn;
      a.raw[0] += delta;
    }
    if constexpr (k2) a.raw[1] += sa / Wn;
    if constexpr (k3) a.raw[2] += sb / Wn;
    if constexpr (k4) a.raw[3] += sc / Wn;
    // An infinite observation, or a running mean that is one, makes the
    // deviations inf - inf.  A mean that comes out infinite or NaN is then
    // taken again from the plain weighted sum of the powers, in which
    // infinities of one sign stay that infinity (both signs, or a NaN, give
    // NaN), whatever portion or tile they come in.
    // Weighted, a tile that outweighs what came before it (the first
    // observation, when nothing was accumulated) can move the mean to a
    // small fraction of its value before: the move then cancels the old
    // value, leaving its rounding (about 2^-53 of it) in a mean that may be
    // many times smaller, as with x = {3, 0} weighing {1, 1e15}.  A mean
    // that falls below 2^-16 of its value before such a tile is taken from the
    // plain sum too, whose rounding is that of the weighted values.
    bool outweighs = false;
    if constexpr (Weighted) outweighs = std::fabs(Wt) > std::fabs(W == 0 ? 2 * (double)w[0] : W);
    for (int j = 0; j < 4; ++j) {
      if (!(K.raw >> j & 1)) continue;
      const bool cancelled = outweighs && std::fabs(a.raw[j]) < 0x1p-16 * std::fabs(before[j]);
      if (std::isfinite(a.raw[j]) && !cancelled) continue;
      double plain = 0;
      for (int64_t k = 0; k < len; ++k) {
        const double xk = value(k), q = xk * xk;
        const double power = j == 0 ? xk : j == 1 ? q : j == 2 ? q * xk : q * q;
        plain = Weighted ? mul_add((double)w[k], power, plain) : plain + power;
      }
      a.raw[j] = (W == 0 ? plain : mul_add(before[j], W, plain)) / Wn;
      if (j == 0) delta = a.raw[0] - before[0];
    }
  }
  if constexpr (second) {
    // Pass 2: powers of the deviations from the centre.  About a running
    // mean that is not finite every deviation is NaN: central sums and
    // cross-products of such data are NaN.
    const double centre = K.given                   ? g
                          : std::isfinite(a.raw[0]) ? a.raw[0]
                                                    : std::numeric_limits<double>::quiet_NaN();
    const V c = V(centre);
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
        y0.store(y + k);
        y1.store(y + k + kW);
        if constexpr (Weighted) {
          (w0 * y0).store(yw + k);
          (w1 * y1).store(yw + k + kW);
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
        y[k] = yk;
        if constexpr (Weighted) yw[k] = wk * yk;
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
      const double d2 = delta * delta;
      if constexpr (K.central >= 3) S4 = (((S4 - 4 * delta * S3) + 6 * d2 * S2) + W * (d2 * d2)) + E4;
      if constexpr (K.central >= 2) S3 = ((S3 - 3 * delta * S2) - W * (d2 * delta)) + E3;
      S2 = (S2 + W * d2) + E2;
    }
  }
  return delta;
}

}  // namespace cvn::stats
