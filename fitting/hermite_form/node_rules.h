// The Hermite-form members with one end cell at each side (V = 1): their
// interior node slopes come from a rule at the node itself.
//
//   Bessel   the slope at x_n of the parabola through nodes n - 1, n, n + 1:
//            (h_n m_n-1 + h_n-1 m_n) / (x_n+1 - x_n-1); on a uniform
//            partition (y_n+1 - y_n-1) (0.5 / h), from the values.
//   Hyman    Bessel's slope limited so that the spline follows the
//            monotonicity of the data: +0 where the neighbouring secants
//            differ in sign or one is 0, else clipped to 3 min(|m_n-1|,
//            |m_n|) with its sign kept.
//   Hermite  the caller's slopes, ic[n - 1] at node n, for every function.
//
// Cells 0 and nx - 2 are the end cells; the interior is cells 1 ... nx - 3.
#pragma once

#include "fitting/hermite_form/frame.h"

namespace cvn::df::hermite_form {

enum class NodeRule { Bessel, Hyman, Hermite };

// t limited by the secants ml, mr on either side of its node.  The same
// steps in every lane type, so the chunks give the bits of the runs.
template <class V>
inline V hyman_filter(V t, V ml, V mr) {
  const V zero(typename V::elem(0));
  t = select(ml * mr <= zero, zero, t);  // a NaN product keeps t
  const V al = abs_lanes(ml), ar = abs_lanes(mr), at = abs_lanes(t);
  const V limit = V(3) * select(al < ar, al, ar);  // |m_n| when equal or unordered
  return with_sign_of(select(limit <= at, limit, at), t);
}

template <NodeRule R, typename T>
constexpr int64_t node_rule_chunk() {
  if constexpr (!kFused) return sizeof(T) == 8 ? 2 : 4;
  if constexpr (R == NodeRule::Hyman) return 16;
  if constexpr (R == NodeRule::Hermite && sizeof(T) == 8) return 4;
  return 8;
}

template <NodeRule R, typename T_, bool Rows_, bool Uniform_>
struct OneEndCell {
  using T = T_;
  static constexpr bool Rows = Rows_, Uniform = Uniform_;
  static constexpr int64_t V = 1, W = node_rule_chunk<R, T>(), L = 2 * V + W + 1;
  using Context = DFCubicConstructionContext<T>;
  using Values = FunctionValues<T, Rows>;
  // The slope rule reads the secants of both cells at a node.
  static constexpr bool kNeighbours = R != NodeRule::Hermite;

  static const DFCubicBCTable<T> &table() {
    return bc_tables(R == NodeRule::Hermite ? BCTables::Hermite : BCTables::Bessel, T());
  }

  // The slope at node n, whose cells n - 1 and n sit at positions p - 1 and
  // p, in the scalar order.
  static T node_slope(const Context &c, const Slice<T> &s, const Values &v, int64_t n, int64_t p) {
    if constexpr (R == NodeRule::Hermite) {
      return c.ic[n - 1];
    } else {
      T t;
      if constexpr (Uniform)
        t = (v[n + 1] - v[n - 1]) * (T(0.5) * c.invH);
      else
        t = (s.h[p] * s.m[p - 1] + s.h[p - 1] * s.m[p]) / (c.x[n + 1] - c.x[n - 1]);
      if constexpr (R == NodeRule::Hyman)
        t = hyman_filter(OneLane<T>(t), OneLane<T>(s.m[p - 1]), OneLane<T>(s.m[p])).v;
      return t;
    }
  }

  // Cells b ... b + P at positions 0 ... P, the slopes of nodes b + 1 ...
  // b + P at positions 1 ... P.
  static void fill(const Context &c, const Slice<T> &s, const Values &v, int64_t b, int64_t P) {
    fill_secants<T, Rows, Uniform>(c, s, v, b, P);
    for (int64_t p = 1; p <= P; ++p) s.t[p] = node_slope(c, s, v, b + p, p);
  }

  static void start(const Context &c, const Slice<T> &s, int64_t j) {
    const Values v(c.y, j, c.ny);
    fill(c, s, v, 0, 1);
    call_handler(c, table(), false, s, j, 0);
    scalar_cells<T, Rows, Uniform>(c, s, v, j, 0, 0, 1);
  }
  static void end(const Context &c, const Slice<T> &s, int64_t j) {
    const Values v(c.y, j, c.ny);
    fill(c, s, v, c.nx - 3, 1);
    call_handler(c, table(), true, s, j, 1);
    scalar_cells<T, Rows, Uniform>(c, s, v, j, c.nx - 3, 1, 2);
  }
  // Interior cells a ... a + n - 1: from the cell before them to the node
  // after them.
  static void run(const Context &c, const Slice<T> &s, int64_t j, int64_t a, int64_t n) {
    const Values v(c.y, j, c.ny);
    fill(c, s, v, a - 1, n + 1);
    scalar_cells<T, Rows, Uniform>(c, s, v, j, a - 1, 1, n + 1);
  }

  // What the W cells from i need of a general partition: the widths and
  // reciprocals of cells i + lo ... (the neighbours' too when the rule
  // reads them) and the node distances x_n+1 - x_n-1 of nodes i ... i + W.
  static constexpr int64_t lo = kNeighbours ? -1 : 0, secants = W + (kNeighbours ? 2 : 0);
  struct Chunk {
    alignas(32) T h[secants];
    alignas(32) T r[secants];
    alignas(32) T d[W + 1];
  };
  static void prepare(const Context &c, int64_t i, Chunk &k) {
    chunk_widths<T, secants>(c.x + i + lo, k.h, k.r);
    if constexpr (kNeighbours)
      over_lanes<T, W + 1>([&](auto lane, int64_t q) {
        using U = decltype(lane);
        (U::load(c.x + i + q + 1) - U::load(c.x + i + q - 1)).store(k.d + q);
      });
  }

  // Cells i ... i + W - 1 of function j in the vector order.
  static void chunk(const Context &c, const Chunk &k, const Slice<T> &s, int64_t j, int64_t i) {
    const T *vals = chunk_values<V, L, T, Rows>(c, s, j, i);  // vals[q] = v(i - 1 + q)
    alignas(32) T m[secants], t[W + 1];                        // m[q]: cell i + lo + q
    chunk_secants<T, Uniform, secants>(vals + lo + 1, k.r, c.invH, m);
    const T *slopes = c.ic + i - 1;
    if constexpr (kNeighbours) {
      // Slopes of nodes i + q.
      using Lanes = std::conditional_t<R == NodeRule::Hyman, CompareLanes<T>, WideLanes<T>>;
      over_lanes<T, W + 1, Lanes>([&](auto lane, int64_t q) {
        using U = decltype(lane);
        const U ml = U::load(m + q), mr = U::load(m + q + 1);
        U slope;
        if constexpr (Uniform)
          slope = (U::load(vals + q + 2) - U::load(vals + q)) * U(T(0.5) * c.invH);
        else
          slope = simd::mul_add(mr, U::load(k.h + q), U::load(k.h + q + 1) * ml) / U::load(k.d + q);
        if constexpr (R == NodeRule::Hyman) slope = hyman_filter(slope, ml, mr);
        slope.store(t + q);
      });
      slopes = t;
    }
    chunk_cells<T, Uniform, W>(static_cast<T *>(c.coeffs[j]) + 4 * i, vals + 1, m - lo, k.r - lo, c.invH, slopes);
  }
};

}  // namespace cvn::df::hermite_form
