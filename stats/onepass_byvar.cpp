// One-pass basic-estimate kernels for data stored by variable, without
// cross-products: table entries 0, 2, 4, 6 (unweighted) and 8, 10, 12, 14
// (weighted), orders 1 to 4, double and float.
//
// Method: the block is folded in tiles of kTile observations.  For each
// variable, a first pass over the tile sums the weighted deviations from the
// running mean m (and of x^k from the running raw moments r_k); the mean moves
// by delta = sum w (x - m) / (W + Wt), the raw moments likewise.  A second
// pass over the tile, which is still in the first-level cache, sums
// w e^k with e = x - (m + delta), and the central sums are shifted to the new
// mean:
//   S2' = S2 + W d^2 + E2
//   S3' = S3 - 3 d S2 - W d^3 + E3
//   S4' = S4 - 4 d S3 + 6 d^2 S2 + W d^4 + E4        (d = delta)
// which in exact arithmetic equals adding the tile's observations one at a
// time.  A constant stream leaves every deviation 0, so its mean and moments
// stay exact however long it runs.  When nothing has been accumulated yet
// (W = 0) the running values start from the tile's first observation, which
// keeps that property from the first observation on.
//
// Every accumulator, the running weight included, is held in double in both
// precisions while the block is folded; the float kernels round to float
// only when they store their results.  Counts are therefore exact up to 2^53
// and the float means do not stall after 2^24 observations.  The variables
// are independent: a variable's results do not depend on the others.
#include <algorithm>

#include "stats/basic_kernels.h"
#include "stats/lanes.h"

namespace cvn::stats {
namespace {

constexpr int64_t kTile = 512;        // observations per tile
constexpr int64_t kStretch = 16384;   // observations read per variable in one run
constexpr int64_t kChunk = 64;        // variables whose accumulators live on the stack

constexpr int64_t kW = kLanes;

struct Running {
  double m, r2, r3, r4, s2, s3, s4;
};

// Weight total and total of squared weights of one tile.
template <class T>
void tile_weights(const T *w, int64_t len, double &total, double &squares) {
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

// Adds one tile of one variable (x[0 .. len), weights w or 1) to its running
// accumulators; W is the weight before the tile, Wt the tile's weight.
template <class T, bool Weighted, int Order>
void fold_tile(Running &s, const T *x, const T *w, int64_t len, double W, double Wt) {
  if (W == 0) {
    // Nothing accumulated: start from the first observation.
    const double x0 = x[0], q = x0 * x0;
    s.m = x0;
    if constexpr (Order >= 3) s.r2 = q;
    if constexpr (Order == 4) {
      s.r3 = q * x0;
      s.r4 = q * q;
    }
  }
  // Pass 1: weighted deviations from the running mean and raw moments.
  const V m = V(s.m), r2 = V(s.r2), r3 = V(s.r3),
          r4 = V(s.r4);
  V d0 = V(0.0), d1 = d0, a0 = d0, a1 = d0, b0 = d0, b1 = d0, c0 = d0, c1 = d0;
  auto add = [](V acc, V wv, V y) {
    if constexpr (Weighted) return mul_add(wv, y, acc);
    else return acc + y;
  };
  int64_t k = 0;
  for (; k + 2 * kW <= len; k += 2 * kW) {
    // With a second pass, the next tile is fetched while this one is folded.
    if constexpr (Order >= 2) __builtin_prefetch(x + k + kTile);
    const V x0 = load(x + k), x1 = load(x + k + kW);
    V w0 = x0, w1 = x1;
    if constexpr (Weighted) {
      w0 = load(w + k);
      w1 = load(w + k + kW);
    }
    d0 = add(d0, w0, x0 - m);
    d1 = add(d1, w1, x1 - m);
    if constexpr (Order >= 3) {
      const V q0 = x0 * x0, q1 = x1 * x1;
      a0 = add(a0, w0, q0 - r2);
      a1 = add(a1, w1, q1 - r2);
      if constexpr (Order == 4) {
        b0 = add(b0, w0, q0 * x0 - r3);
        b1 = add(b1, w1, q1 * x1 - r3);
        c0 = add(c0, w0, q0 * q0 - r4);
        c1 = add(c1, w1, q1 * q1 - r4);
      }
    }
  }
  double sd = sum(d0 + d1), sa = sum(a0 + a1), sb = sum(b0 + b1),
         sc = sum(c0 + c1);
  for (; k < len; ++k) {
    const double xk = x[k], q = xk * xk;
    const double wk = Weighted ? (double)w[k] : 1.0;
    auto add1 = [&](double acc, double y) { return Weighted ? mul_add(wk, y, acc) : acc + y; };
    sd = add1(sd, xk - s.m);
    if constexpr (Order >= 3) sa = add1(sa, q - s.r2);
    if constexpr (Order == 4) {
      sb = add1(sb, q * xk - s.r3);
      sc = add1(sc, q * q - s.r4);
    }
  }
  const double Wn = W + Wt;
  const double delta = sd / Wn;
  const double mn = s.m + delta;
  if constexpr (Order >= 3) s.r2 += sa / Wn;
  if constexpr (Order == 4) {
    s.r3 += sb / Wn;
    s.r4 += sc / Wn;
  }
  if constexpr (Order >= 2) {
    // Pass 2: powers of the deviations from the new mean.
    const V mv = V(mn);
    V e20 = V(0.0), e21 = e20, e30 = e20, e31 = e20, e40 = e20, e41 = e20;
    k = 0;
    for (; k + 2 * kW <= len; k += 2 * kW) {
      const V y0 = load(x + k) - mv, y1 = load(x + k + kW) - mv;
      const V q0 = y0 * y0, q1 = y1 * y1;
      if constexpr (Weighted) {
        const V w0 = load(w + k), w1 = load(w + k + kW);
        e20 = mul_add(w0, q0, e20);
        e21 = mul_add(w1, q1, e21);
        if constexpr (Order == 4) {
          e30 = mul_add(w0, q0 * y0, e30);
          e31 = mul_add(w1, q1 * y1, e31);
          e40 = mul_add(w0, q0 * q0, e40);
          e41 = mul_add(w1, q1 * q1, e41);
        }
      } else {
        e20 = mul_add(y0, y0, e20);
        e21 = mul_add(y1, y1, e21);
        if constexpr (Order == 4) {
          e30 = mul_add(q0, y0, e30);
          e31 = mul_add(q1, y1, e31);
          e40 = mul_add(q0, q0, e40);
          e41 = mul_add(q1, q1, e41);
        }
      }
    }
    double E2 = sum(e20 + e21), E3 = sum(e30 + e31), E4 = sum(e40 + e41);
    for (; k < len; ++k) {
      const double y = x[k] - mn, q = y * y;
      const double wk = Weighted ? (double)w[k] : 1.0;
      E2 = mul_add(wk, q, E2);
      if constexpr (Order == 4) {
        E3 = mul_add(wk, q * y, E3);
        E4 = mul_add(wk, q * q, E4);
      }
    }
    const double d2 = delta * delta;
    if constexpr (Order == 4) {
      s.s4 = (((s.s4 - 4 * delta * s.s3) + 6 * d2 * s.s2) + W * (d2 * d2)) + E4;
      s.s3 = ((s.s3 - 3 * delta * s.s2) - W * (d2 * delta)) + E3;
    }
    s.s2 = (s.s2 + W * d2) + E2;
  }
  s.m = mn;
}

template <class T, bool Weighted, int Order>
int32_t onepass_byvar(int64_t first, int64_t end, int64_t n, int64_t v0, int64_t v1,
                      const T *data, const T *weights, double *cell, T *s0, T *s1, T *s2, T *s3,
                      T *s4, T *s5, T *s6) {
  if (first >= end) return 0;
  if constexpr (Weighted) {
    while (first < end && weights[first] == 0) ++first;  // a NaN weight stops the skip
    if (first == end) return 0;
  }
  auto tile_weight = [&](int64_t a, int64_t len, double &Wt, double &W2t) {
    if constexpr (Weighted) {
      tile_weights(weights + a, len, Wt, W2t);
    } else {
      Wt = W2t = (double)len;
    }
  };
  double W = cell[0], W2 = cell[1];
  if (v0 >= v1) {
    for (int64_t a = first; a < end; a += kTile) {
      double Wt, W2t;
      tile_weight(a, std::min(kTile, end - a), Wt, W2t);
      W += Wt;
      W2 += W2t;
    }
  }
  for (int64_t c0 = v0; c0 < v1; c0 += kChunk) {
    const int64_t c1 = std::min(c0 + kChunk, v1);
    Running run[kChunk];
    for (int64_t i = c0; i < c1; ++i) {
      Running &r = run[i - c0];
      r = Running{s0[i], 0, 0, 0, 0, 0, 0};
      if constexpr (Order >= 2) r.s2 = s4[i];
      if constexpr (Order >= 3) r.r2 = s1[i];
      if constexpr (Order == 4) {
        r.r3 = s2[i];
        r.r4 = s3[i];
        r.s3 = s5[i];
        r.s4 = s6[i];
      }
    }
    // A stretch of the block at a time, one variable after the other, so
    // that each variable's values are read as one long run; the tile
    // weights of the stretch are summed once.
    W = cell[0];
    W2 = cell[1];
    for (int64_t a0 = first; a0 < end; a0 += kStretch) {
      const int64_t a1 = std::min(a0 + kStretch, end);
      double Wt[kStretch / kTile], W2t[kStretch / kTile];
      for (int64_t a = a0, t = 0; a < a1; a += kTile, ++t) tile_weight(a, std::min(kTile, a1 - a), Wt[t], W2t[t]);
      for (int64_t i = c0; i < c1; ++i) {
        double Wi = W;
        for (int64_t a = a0, t = 0; a < a1; a += kTile, ++t) {
          fold_tile<T, Weighted, Order>(run[i - c0], data + i * n + a,
                                        Weighted ? weights + a : nullptr, std::min(kTile, a1 - a),
                                        Wi, Wt[t]);
          Wi += Wt[t];
        }
      }
      for (int64_t t = 0; t * kTile < a1 - a0; ++t) {
        W += Wt[t];
        W2 += W2t[t];
      }
    }
    for (int64_t i = c0; i < c1; ++i) {
      const Running &r = run[i - c0];
      s0[i] = (T)r.m;
      if constexpr (Order >= 2) s4[i] = (T)r.s2;
      if constexpr (Order >= 3) s1[i] = (T)r.r2;
      if constexpr (Order == 4) {
        s2[i] = (T)r.r3;
        s3[i] = (T)r.r4;
        s5[i] = (T)r.s3;
        s6[i] = (T)r.s4;
      }
    }
  }
  cell[0] = W;
  cell[1] = W2;
  return 0;
}

}  // namespace
}  // namespace cvn::stats

#define ONEPASS_BYVAR(t, T, Wname, weighted, order)                                           \
  extern "C" int32_t __qst##t##SSBasicKernel_OnePass_ByVar_##Wname##_M##order(                \
      int64_t first, int64_t end, int64_t n, int64_t v0, int64_t v1, int64_t, const T *data,  \
      const T *weights, int64_t, double *cell, T *s0, T *s1, T *s2, T *s3, T *s4, T *s5,      \
      T *s6, T *) {                                                                           \
    return cvn::stats::onepass_byvar<T, weighted, order>(first, end, n, v0, v1, data, weights, \
                                                         cell, s0, s1, s2, s3, s4, s5, s6);   \
  }
#define ONEPASS_BYVAR_ORDERS(t, T, Wname, weighted)                                  \
  ONEPASS_BYVAR(t, T, Wname, weighted, 1) ONEPASS_BYVAR(t, T, Wname, weighted, 2)    \
  ONEPASS_BYVAR(t, T, Wname, weighted, 3) ONEPASS_BYVAR(t, T, Wname, weighted, 4)
ONEPASS_BYVAR_ORDERS(d, double, Unw, false)
ONEPASS_BYVAR_ORDERS(d, double, Wtd, true)
ONEPASS_BYVAR_ORDERS(s, float, Unw, false)
ONEPASS_BYVAR_ORDERS(s, float, Wtd, true)
