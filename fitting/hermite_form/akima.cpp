// Akima cubic splines.  The slope at an interior node n is Akima's weighted
// mean of the two secants beside it,
//   t_n = (A m_n-1 + B m_n) / (A + B),  A = w_n+1, B = w_n-1,
//   w_i = |m_i - m_i-1|,
// or their plain mean 0.5 (m_n-1 + m_n) when A + B is below the tolerance
// (1e-10; 1e-6 in single precision); where the products of the weighted
// mean overflow, the weights are scaled down by a power of two first
// (akima_mean_in_range).  No secant past the partition is
// formed: at node 1 the weight w_1 stands in for the missing w_0, at node
// nx - 2 the weight w_nx-2 for the missing w_nx-1.  The end slopes come from
// the boundary condition; without one (type 0) they continue the secants
// linearly past the ends.  Two end cells at each side (V = 2): the interior
// is cells 2 ... nx - 4.
//
// The work arrays hold, by position, widths h, secants m, slopes t and the
// weights in aux, which the periodic end-slope handlers read.
#include <cmath>

#include "cvn_core.h"
#include "fitting/hermite_form/frame.h"

namespace cvn::df::hermite_form {
namespace {

// The slope from the weights A (right) and B (left) and the secants ml, mr,
// in the scalar order: the mean when A + B is below the tolerance, the
// weighted mean otherwise (also when the sum is NaN) ...
template <typename T>
inline T akima_slope_scalar(T A, T B, T ml, T mr) {
  using O = One<T>;
  const T s = A + B;
  if (s < AkimaTolerance<T>::below) return T(0.5) * (ml + mr);
  const auto mean = [&](O a, O b) { return (a * O(ml) + b * O(mr)) / (a + b); };
  return akima_mean_in_range(mean(O(A), O(B)), O(s), O(A), O(B), O(ml), O(mr), mean).v;
}

// ... and in the vector order: the weighted mean only when B + A is above
// the tolerance (so not when it is NaN), its numerator fused in the AVX2
// build.
template <class V>
inline V akima_slope_vector(V A, V B, V ml, V mr) {
  using T = typename V::elem;
  const V s = B + A;
  const auto mean = [&](V a, V b) { return simd::mul_add(mr, b, a * ml) / (b + a); };
  const V weighted = akima_mean_in_range(mean(A, B), s, A, B, ml, mr, mean);
  return select(s > V(AkimaTolerance<T>::above), weighted, V(T(0.5)) * (ml + mr));
}

template <typename T>
constexpr int64_t akima_chunk() {
  return kFused ? 8 : sizeof(T) == 8 ? 2 : 4;
}

template <typename T_, bool Rows_, bool Uniform_>
struct Akima {
  using T = T_;
  static constexpr bool Rows = Rows_, Uniform = Uniform_;
  static constexpr int64_t V = 2, W = akima_chunk<T>(), L = 2 * V + W + 1;
  using Context = DFCubicConstructionContext<T>;
  using Values = FunctionValues<T, Rows>;

  // Cells b ... b + P at positions 0 ... P and their weights at 1 ... P.
  static void fill(const Context &c, const Slice<T> &s, const Values &v, int64_t b, int64_t P) {
    fill_secants<T, Rows, Uniform>(c, s, v, b, P);
    for (int64_t p = 1; p <= P; ++p) s.aux[p] = std::fabs(s.m[p] - s.m[p - 1]);
  }
  static void slope(const Slice<T> &s, int64_t p) {
    s.t[p] = akima_slope_scalar(s.aux[p + 1], s.aux[p - 1], s.m[p - 1], s.m[p]);
  }

  // Cells 0 and 1: w_1 stands in for w_0 at node 1.
  static void start(const Context &c, const Slice<T> &s, int64_t j) {
    const Values v(c.y, j, c.ny);
    fill(c, s, v, 0, 3);
    s.aux[0] = s.aux[1];
    slope(s, 1);
    call_handler(c, bc_tables(BCTables::Akima, T()), false, s, j, 0);
    slope(s, 2);
    scalar_cells<T, Rows, Uniform>(c, s, v, j, 0, 0, 2);
  }
  // Cells nx - 3 and nx - 2 at positions 2 and 3: w_nx-2 stands in for
  // w_nx-1 at node nx - 2.
  static void end(const Context &c, const Slice<T> &s, int64_t j) {
    const Values v(c.y, j, c.ny);
    fill(c, s, v, c.nx - 5, 3);
    s.aux[4] = s.aux[3];
    slope(s, 2);
    slope(s, 3);
    call_handler(c, bc_tables(BCTables::Akima, T()), true, s, j, 3);
    scalar_cells<T, Rows, Uniform>(c, s, v, j, c.nx - 5, 2, 4);
  }
  // Interior cells a ... a + n - 1 at positions 2 ... n + 1: from two cells
  // before them to two cells after them.
  static void run(const Context &c, const Slice<T> &s, int64_t j, int64_t a, int64_t n) {
    const Values v(c.y, j, c.ny);
    fill(c, s, v, a - 2, n + 3);
    for (int64_t p = 2; p <= n + 2; ++p) slope(s, p);
    scalar_cells<T, Rows, Uniform>(c, s, v, j, a - 2, 2, n + 2);
  }

  // Lanes of the vector steps: the build's widest, but one lane in the
  // compatible build, which cannot compare on its 128-bit lanes.
  using Lanes = CompareLanes<T>;
  static constexpr int64_t n = Lanes::lanes, G = W / n;

  // Widths and reciprocals of cells i ... i + W - 1 by lanes, and of the two
  // cells on either side: before[0 ... 1] cells i - 2, i - 1, after[0 ... 1]
  // cells i + W, i + W + 1.
  struct Chunk {
    alignas(32) T h[W];
    alignas(32) T r[W];
    T rBefore[2], rAfter[2];
  };
  static void prepare(const Context &c, int64_t i, Chunk &k) {
    for (int64_t g = 0; g < G; ++g) {
      const Lanes h = Lanes::load(c.x + i + g * n + 1) - Lanes::load(c.x + i + g * n);
      h.store(k.h + g * n);
      (Lanes(T(1)) / h).store(k.r + g * n);
    }
    for (int64_t e = 0; e < 2; ++e) {
      k.rBefore[e] = T(1) / (c.x[i - 1 + e] - c.x[i - 2 + e]);
      k.rAfter[e] = T(1) / (c.x[i + W + 1 + e] - c.x[i + W + e]);
    }
  }

  // Cells i ... i + W - 1 of function j in the vector order, lanes of n
  // cells at a time: secants, weights and slopes formed once, their
  // neighbours shifted in from the next or previous lanes.
  static void chunk(const Context &c, const Chunk &k, const Slice<T> &, int64_t j, int64_t i) {
    using U = Lanes;
    using O = One<T>;
    const Values v(c.y, j, c.ny);
    const auto r = [&](int64_t g) { return Uniform ? U(c.invH) : U::load(k.r + g * n); };
    // The secant of cell i + q with reciprocal rq.
    const auto secant = [&](int64_t q, T rq) { return ((O(v[i + q + 1]) - O(v[i + q])) * O(rq)).v; };
    const auto rOf = [&](const T (&side)[2], int64_t e) { return Uniform ? c.invH : side[e]; };
    // m_i-2, m_i-1; m_i+W-2, m_i+W-1 (within the chunk); m_i+W, m_i+W+1.
    const T m0 = secant(-2, rOf(k.rBefore, 0)), m1 = secant(-1, rOf(k.rBefore, 1));
    const T mW2 = secant(W - 2, Uniform ? c.invH : k.r[W - 2]), mW1 = secant(W - 1, Uniform ? c.invH : k.r[W - 1]);
    const T mW = secant(W, rOf(k.rAfter, 0)), mW3 = secant(W + 1, rOf(k.rAfter, 1));
    U m[G], ml[G], w[G], t[G];
    for (int64_t g = 0; g < G; ++g) m[g] = (values_at<U>(v, i + g * n + 1) - values_at<U>(v, i + g * n)) * r(g);
    for (int64_t g = 0; g < G; ++g) {
      ml[g] = previous_lanes(g ? m[g - 1] : U(m1), m[g]);
      w[g] = abs_lanes(m[g] - ml[g]);  // w_n at the node n of each lane
    }
    const T wBefore = std::fabs(m1 - m0), wAfter = std::fabs(mW - mW1);
    for (int64_t g = 0; g < G; ++g) {
      const U B = previous_lanes(g ? w[g - 1] : U(wBefore), w[g]);
      const U A = next_lanes(w[g], g + 1 < G ? w[g + 1] : U(wAfter));
      t[g] = akima_slope_vector(A, B, ml[g], m[g]);
    }
    const T tAfter = akima_slope_vector(O(std::fabs(mW3 - mW)), O(std::fabs(mW1 - mW2)), O(mW1), O(mW)).v;
    chunk_cells<W>(static_cast<T *>(c.coeffs[j]), v, i, m, t, tAfter, r);
  }

#if CVN_XEL_AVX2
  // The same for the four point-major functions from j0, a lane each, cell
  // after cell; the secants, weights and slopes carried to the next cell.
  static void chunk_across(const Context &c, const Chunk &k, int64_t j0, int64_t i) {
    using U = FourLanes<T>;
    const GroupOfFour<T> group(c, j0);
    const auto val = [&](int64_t node) { return group.at(node); };
    // Reciprocal width of cell q (i - 2 <= q <= i + W + 1).
    const auto recip = [&](int64_t q) {
      return Uniform ? c.invH : q < i ? k.rBefore[q - i + 2] : q < i + W ? k.r[q - i] : k.rAfter[q - i - W];
    };
    // m_q-1, m_q, m_q+1 and w_q-1, w_q, w_q+1 about node q, from q = i on.
    U v1 = val(i - 1), v2 = val(i), v3 = val(i + 1), v4 = val(i + 2);
    const U m0 = (v1 - val(i - 2)) * U(recip(i - 2));
    U ml = (v2 - v1) * U(recip(i - 1)), mq = (v3 - v2) * U(recip(i)), mr = (v4 - v3) * U(recip(i + 1));
    U wl = abs_lanes(ml - m0), wq = abs_lanes(mq - ml), wr = abs_lanes(mr - mq);
    U tq = akima_slope_vector(wr, wl, ml, mq);
    for (int64_t q = i; q < i + W; ++q) {
      const U vNext = val(q + 3);
      const U mNext = (vNext - v4) * U(recip(q + 2));  // m_q+2
      const U wNext = abs_lanes(mNext - mr);            // w_q+2
      const U tNext = akima_slope_vector(wNext, wq, mq, mr);
      U c2, c3;
      vector_cell(mq, tq, tNext, U(recip(q)), c2, c3);
      store_cell_of_each(group.coef, q, v2, tq, c2, c3);
      v2 = v3, v3 = v4, v4 = vNext;
      ml = mq, mq = mr, mr = mNext;
      wl = wq, wq = wr, wr = wNext;
      tq = tNext;
    }
  }
#endif
};

}  // namespace
}  // namespace cvn::df::hermite_form

// At least five points; boundary-condition type 0 accepted.
using cvn::df::hermite_form::Akima;
DF_HERMITE_FORM_KIND(Akima, Akima, (cvn::df::hermite_form::KindRules{5, true, false, false}))
