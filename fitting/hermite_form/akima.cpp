// Akima cubic splines.  The slope at an interior node n is Akima's weighted
// mean of the two secants beside it,
//   t_n = (A m_n-1 + B m_n) / (A + B),  A = w_n+1, B = w_n-1,
//   w_i = |m_i - m_i-1|,
// or their plain mean 0.5 (m_n-1 + m_n) when A + B is below the tolerance
// (1e-10; 1e-6 in single precision).  No secant past the partition is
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
  const T s = A + B;
  if (s < AkimaTolerance<T>::below) return T(0.5) * (ml + mr);
  return (A * ml + B * mr) / s;
}

// ... and in the vector order: the weighted mean only when B + A is above
// the tolerance (so not when it is NaN), its numerator fused in the AVX2
// build.
template <class V>
inline V akima_slope_vector(V A, V B, V ml, V mr) {
  using T = typename V::elem;
  const V s = B + A;
  const V weighted = simd::mul_add(mr, B, A * ml) / s;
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

  // Widths and reciprocals of cells i - 2 ... i + W + 1.
  static constexpr int64_t secants = W + 4;
  struct Chunk {
    alignas(32) T h[secants];
    alignas(32) T r[secants];
  };
  static void prepare(const Context &c, int64_t i, Chunk &k) { chunk_widths<T, secants>(c.x + i - 2, k.h, k.r); }
  static void chunk(const Context &c, const Chunk &k, const Slice<T> &s, int64_t j, int64_t i) {
    const T *vals = chunk_values<V, L, T, Rows>(c, s, j, i);  // vals[q] = v(i - 2 + q)
    // m[q] = m_i-2+q, w[q] = w_i-1+q, t[q] = t_i+q.
    alignas(32) T m[secants], w[secants - 1], t[W + 1];
    chunk_secants<T, Uniform, secants>(vals, k.r, c.invH, m);
    over_lanes<T, secants - 1>([&](auto lane, int64_t q) {
      using U = decltype(lane);
      abs_lanes(U::load(m + q + 1) - U::load(m + q)).store(w + q);
    });
    over_lanes<T, W + 1, CompareLanes<T>>([&](auto lane, int64_t q) {
      using U = decltype(lane);
      akima_slope_vector(U::load(w + q + 2), U::load(w + q), U::load(m + q + 1), U::load(m + q + 2)).store(t + q);
    });
    chunk_cells<T, Uniform, W>(static_cast<T *>(c.coeffs[j]) + 4 * i, vals + 2, m + 2, k.r + 2, c.invH, t);
  }
};

}  // namespace
}  // namespace cvn::df::hermite_form

// At least five points; boundary-condition type 0 accepted.
using cvn::df::hermite_form::Akima;
DF_HERMITE_FORM_KIND(Akima, Akima, (cvn::df::hermite_form::KindRules{5, true, false, false}))
