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
  // +0 where the exact product ml mr is zero or negative.  The rounded
  // product has its sign, but two secants of one sign below about 2^-537
  // (float 2^-75) make it underflow to +0: those keep t.  A NaN product (a
  // NaN secant, or an infinite one beside 0) keeps t too.
  const auto oneSign = ((ml > zero) & (mr > zero)) | ((ml < zero) & (mr < zero));
  t = select((ml * mr <= zero) & ~oneSign, zero, t);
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
        t = hyman_filter(One<T>(t), One<T>(s.m[p - 1]), One<T>(s.m[p])).v;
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

  // Lanes of the vector steps: the build's widest, but one lane in the
  // compatible build where the rule compares (Hyman's limit).
  using Lanes = std::conditional_t<R == NodeRule::Hyman, CompareLanes<T>, Wide<T>>;
  static constexpr int64_t n = Lanes::lanes, G = W / n;

  // The slope at the nodes of lanes, from the secants ml, mr and widths hl,
  // hr of their cells and their node distance d, in the vector order.
  template <class U>
  static U vector_slope(U ml, U mr, U hl, U hr, U d) {
    U t = simd::mul_add(mr, hl, hr * ml) / d;
    if constexpr (R == NodeRule::Hyman) t = hyman_filter(t, ml, mr);
    return t;
  }

  // What the W cells from i need of a general partition: the widths and
  // reciprocals of cells i ... i + W - 1 by lanes and, when the rule reads
  // the neighbours, of cells i - 1 and i + W.
  struct Chunk {
    alignas(32) T h[W];
    alignas(32) T r[W];
    T hBefore, rBefore, hAfter, rAfter;
  };
  static void prepare(const Context &c, int64_t i, Chunk &k) {
    for (int64_t g = 0; g < G; ++g) {
      const Lanes h = Lanes::load(c.x + i + g * n + 1) - Lanes::load(c.x + i + g * n);
      h.store(k.h + g * n);
      (Lanes(T(1)) / h).store(k.r + g * n);
    }
    if constexpr (kNeighbours) {
      k.hBefore = c.x[i] - c.x[i - 1], k.rBefore = T(1) / k.hBefore;
      k.hAfter = c.x[i + W + 1] - c.x[i + W], k.rAfter = T(1) / k.hAfter;
    }
  }

  // Cells i ... i + W - 1 of function j in the vector order, lanes of n
  // cells at a time; a node's slope is formed once, the next node's slopes
  // shifted in from the next lanes.
  static void chunk(const Context &c, const Chunk &k, const Slice<T> &, int64_t j, int64_t i) {
    using U = Lanes;
    const Values v(c.y, j, c.ny);
    const auto at = [&](int64_t q) { return values_at<U>(v, i + q); };  // nodes i + q ...
    const auto r = [&](int64_t g) { return Uniform ? U(c.invH) : U::load(k.r + g * n); };
    U m[G], t[G];
    for (int64_t g = 0; g < G; ++g) m[g] = (at(g * n + 1) - at(g * n)) * r(g);
    T tAfter;  // the slope at node i + W
    if constexpr (R == NodeRule::Hermite) {
      for (int64_t g = 0; g < G; ++g) t[g] = U::load(c.ic + i + g * n - 1);
      tAfter = c.ic[i + W - 1];
    } else if constexpr (Uniform) {
      // (y_n+1 - y_n-1) (0.5 invH), limited by the secants beside node n.
      const T half = T(0.5) * c.invH;
      const auto slope = [&](auto lane, int64_t q) {
        using O = decltype(lane);
        const O before = values_at<O>(v, i + q - 1), here = values_at<O>(v, i + q), after = values_at<O>(v, i + q + 1);
        O u = (after - before) * O(half);
        if constexpr (R == NodeRule::Hyman) u = hyman_filter(u, (here - before) * O(c.invH), (after - here) * O(c.invH));
        return u;
      };
      for (int64_t g = 0; g < G; ++g) t[g] = slope(U(), g * n);
      tAfter = slope(One<T>(), W).v;
    } else {
      const T mBefore = (v[i] - v[i - 1]) * k.rBefore, mAfter = (v[i + W + 1] - v[i + W]) * k.rAfter;
      for (int64_t g = 0; g < G; ++g) {
        const U h = U::load(k.h + g * n);
        const U hl = previous_lanes(g ? U::load(k.h + (g - 1) * n) : U(k.hBefore), h);
        const U ml = previous_lanes(g ? m[g - 1] : U(mBefore), m[g]);
        const U d = U::load(c.x + i + g * n + 1) - U::load(c.x + i + g * n - 1);
        t[g] = vector_slope(ml, m[g], hl, h, d);
      }
      using O = One<T>;
      const O mLast = (O(v[i + W]) - O(v[i + W - 1])) * O(k.r[W - 1]);
      tAfter = vector_slope(mLast, O(mAfter), O(k.h[W - 1]), O(k.hAfter), O(c.x[i + W + 1]) - O(c.x[i + W - 1])).v;
    }
    chunk_cells<W>(static_cast<T *>(c.coeffs[j]), v, i, m, t, tAfter, r);
  }

#if CVN_XEL_AVX2
  // The same for the four point-major functions from j0, a lane each, cell
  // after cell; the secants and slopes of a cell's nodes carried to the next.
  static void chunk_across(const Context &c, const Chunk &k, int64_t j0, int64_t i) {
    using U = FourLanes<T>;
    const GroupOfFour<T> group(c, j0);
    const auto val = [&](int64_t node) { return group.at(node); };
    // Width and reciprocal of cell q (i - 1 <= q <= i + W).
    const auto width = [&](int64_t q) { return q < i ? k.hBefore : q < i + W ? k.h[q - i] : k.hAfter; };
    const auto recip = [&](int64_t q) {
      return Uniform ? c.invH : q < i ? k.rBefore : q < i + W ? k.r[q - i] : k.rAfter;
    };
    const auto secant = [&](U from, U to, int64_t q) { return (to - from) * U(recip(q)); };
    // The slope at node q from the values around it and the secants beside it.
    const auto slope = [&](U before, U after, U ml, U mr, int64_t q) {
      if constexpr (R == NodeRule::Hermite) {
        (void)before, (void)after, (void)ml, (void)mr;
        return U(c.ic[q - 1]);
      } else if constexpr (Uniform) {
        U t = (after - before) * U(T(0.5) * c.invH);
        if constexpr (R == NodeRule::Hyman) t = hyman_filter(t, ml, mr);
        return t;
      } else {
        return vector_slope(ml, mr, U(width(q - 1)), U(width(q)), U(c.x[q + 1] - c.x[q - 1]));
      }
    };
    U vBefore = val(i - 1), vHere = val(i), vAfter = val(i + 1);
    U mBefore = kNeighbours ? secant(vBefore, vHere, i - 1) : U(T(0)), mHere = secant(vHere, vAfter, i);
    U tHere = slope(vBefore, vAfter, mBefore, mHere, i);
    for (int64_t q = i; q < i + W; ++q) {
      const U vNext = val(q + 2);
      const U mNext = kNeighbours ? secant(vAfter, vNext, q + 1) : U(T(0));
      const U tNext = slope(vHere, vNext, mHere, mNext, q + 1);
      U c2, c3;
      vector_cell(mHere, tHere, tNext, U(recip(q)), c2, c3);
      store_cell_of_each(group.coef, q, vHere, tHere, c2, c3);
      vHere = vAfter, vAfter = vNext;
      mHere = kNeighbours ? mNext : secant(vHere, vAfter, q + 1);
      tHere = tNext;
    }
  }
#endif
};

}  // namespace cvn::df::hermite_form
