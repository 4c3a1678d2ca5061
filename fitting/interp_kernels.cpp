// The interpolation kernels of both precisions: one frame per interpolant
// kind, written once over the element type and the width of the cells, and
// the eight tables generated from one list of the kinds.
//
// Every multiply-add below is mul_add: one rounding in cvn_xel_avx2, a
// rounded product and a rounded sum in cvn_xel_cmpt.  The loops run over the
// widest lane type of the build with a one-lane tail that performs the same
// operations, so every request and every site position gives the same bits.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "cvn_core.h"
#include "fitting/interp.h"
#include "frame/export.h"
#include "vecmath/simd.h"

namespace cvn::df {
namespace {

using simd::mul_add;

// ---------------------------------------------------------------------------
// One call's arguments
// ---------------------------------------------------------------------------

template <typename T, typename C>
struct Call {
  int64_t nx;
  const T *x;
  int64_t xHint;
  T xStep;
  const T *ic;
  int64_t icType;
  int64_t funcStride;
  int64_t count;
  const T *site;
  void *const *y;
  int64_t ny;
  int64_t func;
  int64_t yHint;
  int64_t order;
  void *const *coeffs;
  const C *cell;
  int64_t intFlags;
  const int64_t *pos;
  T *result;
  int64_t ndorder;
  const void *dorder;
  int64_t nder;
  const int64_t *orderFlags;
  InterpCallback<T> cb;
  void *cbParams;

  using W1 = typename simd::lanes_of<T>::one;

  bool uniform() const { return (xHint & DF_PARTITION_HINT_UNIFORM) != 0; }
  // Partition point k: x[0] + k h rounded once on a uniform partition, whose
  // array holds only its two ends.
  T point(int64_t k) const {
    return uniform() ? mul_add(W1((T)k), W1(xStep), W1(x[0])).v : x[k];
  }
  T last_point() const { return uniform() ? x[1] : x[nx - 1]; }
  // A searched cell kept within 0 ... nx, so that a cell the caller gave
  // cannot lead outside the partition, the values or the coefficients.
  int64_t cell_at(int64_t i) const {
    const int64_t c = (int64_t)cell[i];
    return c < 0 ? 0 : c > nx ? nx : c;
  }
  // The piece of the polynomial kinds for cell c: c - 1 kept within 0 ...
  // nx - 2, so sites outside the partition take the end pieces.
  int64_t piece(int64_t c) const { return c < 1 ? 0 : c > nx - 1 ? nx - 2 : c - 1; }
  // Value of function f at point k.
  T value(int64_t f, int64_t k) const {
    if (yHint == DF_STORAGE_COLS) return static_cast<const T *>(y[0])[k * ny + f];
    return static_cast<const T *>(y[f])[k];
  }
  T *function_out(int64_t f) const { return result + f * funcStride * nder; }
  int64_t slot(int64_t i) const { return pos ? pos[i] : i; }
};

// The requested orders 0 to 3 in ascending order: order[m] goes to slot m.
struct Orders {
  int64_t nder;
  int count;
  int order[4];
};

Orders orders_of(const int64_t *flags, int64_t nder) {
  Orders o{nder, 0, {}};
  for (int k = 0; k < 4; ++k)
    if (flags[k] != 0) o.order[o.count++] = k;
  return o;
}

// ---------------------------------------------------------------------------
// Lanes
// ---------------------------------------------------------------------------

// base[off[l]] for the lanes of W: 64-bit offsets whatever the partition.
// Element loads: the processor's gather instructions are slower here.
template <class W, typename T>
inline W gather_at(const T *base, const int64_t *off) {
  if constexpr (W::lanes == 1) {
    return W(base[off[0]]);
  } else {
    alignas(32) T b[W::lanes];
    for (int l = 0; l < W::lanes; ++l) b[l] = base[off[l]];
    return W::load(b);
  }
}

// The M coefficients of each lane's piece, c[k] holding coefficient k of
// every lane: rows of M values at base + off[l], loaded whole and
// transposed where the width allows.
template <int M, class W, typename T>
inline void load_rows(const T *base, const int64_t *off, W *c) {
#if CVN_XEL_AVX2
  if constexpr (std::is_same_v<W, simd::f64x4> && (M == 4 || M == 2)) {
    if constexpr (M == 4) {
      const __m256d r0 = _mm256_loadu_pd(base + off[0]), r1 = _mm256_loadu_pd(base + off[1]);
      const __m256d r2 = _mm256_loadu_pd(base + off[2]), r3 = _mm256_loadu_pd(base + off[3]);
      const __m256d a = _mm256_unpacklo_pd(r0, r1), b = _mm256_unpackhi_pd(r0, r1);
      const __m256d e = _mm256_unpacklo_pd(r2, r3), f = _mm256_unpackhi_pd(r2, r3);
      c[0] = _mm256_permute2f128_pd(a, e, 0x20), c[1] = _mm256_permute2f128_pd(b, f, 0x20);
      c[2] = _mm256_permute2f128_pd(a, e, 0x31), c[3] = _mm256_permute2f128_pd(b, f, 0x31);
    } else {
      simd::gather_pair(base, simd::i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(off))), c[0], c[1]);
    }
    return;
  }
#endif
  for (int k = 0; k < M; ++k) c[k] = gather_at<W>(base + k, off);
}

// Writes the lanes of v as slot m of sites i ... i + lanes - 1.
template <class W, typename T>
inline void put(T *out, W v, const int64_t *pos, int64_t i, int64_t nder, int m) {
  if constexpr (W::lanes == 1) {
    out[(pos ? pos[i] : i) * nder + m] = v.v;
  } else {
    if (!pos && nder == 1) {
      v.store(out + i);
      return;
    }
    alignas(32) T b[W::lanes];
    v.store(b);
    for (int l = 0; l < W::lanes; ++l) out[(pos ? pos[i + l] : i + l) * nder + m] = b[l];
  }
}

// ---------------------------------------------------------------------------
// Polynomial kinds: linear, quadratic, cubic, and the quadratic with knots
// between the points.  Piece p holds M coefficients at M p, the coefficient
// of t^r first for r = 0, t being the distance from the piece's left point.
// ---------------------------------------------------------------------------

struct LinearPoly {
  static constexpr int M = 2;
  template <class W>
  static W order(int k, const W *c, W t) {
    return k == 0 ? mul_add(c[1], t, c[0]) : c[1];
  }
};

struct QuadraticPoly {
  static constexpr int M = 3;
  template <class W>
  static W order(int k, const W *c, W t) {
    using T = typename W::elem;
    if (k == 0) return mul_add(mul_add(c[2], t, c[1]), t, c[0]);
    if (k == 1) return mul_add(c[2] * W((T)2), t, c[1]);
    return c[2] * W((T)2);
  }
};

// Orders 1 and 2 scale t first: (3 c3 t + 2 c2) t + c1 as fma(fma(c3, 3t,
// 2c2), t, c1) and 6 c3 t + 2 c2 as fma(c3, 6t, 2c2).
struct CubicPoly {
  static constexpr int M = 4;
  template <class W>
  static W order(int k, const W *c, W t) {
    using T = typename W::elem;
    if (k == 0) return mul_add(mul_add(mul_add(c[3], t, c[2]), t, c[1]), t, c[0]);
    if (k == 1) return mul_add(mul_add(c[3], t * W((T)3), c[2] * W((T)2)), t, c[1]);
    if (k == 2) return mul_add(c[3], t * W((T)6), c[2] * W((T)2));
    return c[3] * W((T)6);
  }
};

// The requested orders of sites i ... i + lanes - 1 of one function.
template <class P, class W, typename T>
inline void poly_lanes(const T *coef, const int64_t *off, const T *left, const T *site,
                       const Orders &o, T *out, const int64_t *pos, int64_t i) {
  W c[P::M];
  load_rows<P::M>(coef, off + i, c);
  const W t = W::load(site + i) - W::load(left + i);
  for (int m = 0; m < o.count; ++m)
    if (o.order[m] < P::M) put(out, P::order(o.order[m], c, t), pos, i, o.nder, m);
}

// One function at n sites whose coefficient offsets and left points are
// known.
template <class P, typename T>
void poly_evaluate(const T *coef, const int64_t *off, const T *left, const T *site, int64_t n,
                   const Orders &o, T *out, const int64_t *pos) {
  using W = typename simd::lanes_of<T>::wide;
  using W1 = typename simd::lanes_of<T>::one;
  int64_t i = 0;
  for (; i + W::lanes <= n; i += W::lanes) poly_lanes<P, W>(coef, off, left, site, o, out, pos, i);
  for (; i < n; ++i) poly_lanes<P, W1>(coef, off, left, site, o, out, pos, i);
}

// The User forms of the kinds whose driver prepares the very indices they
// use (and a callback receives).
struct PreparedIndices {
  template <typename T, typename C>
  static int user_indices(const Call<T, C> &a, int64_t *index) {
    for (int64_t i = 0; i < a.count; ++i) index[i] = (int64_t)a.cell[i];
    return 0;
  }
};

// Plain forms: pieces and left points of every site first, then one pass.
// PieceRule picks the piece of a site from its cell.
template <class P, class PieceRule>
struct PolyKind : PreparedIndices {
  template <typename T, typename C>
  static int plain(const Call<T, C> &a) {
    if (a.count < 1) return 0;
    int64_t off[kKernelSites];
    T left[kKernelSites];
    if (a.uniform()) {
      for (int64_t i = 0; i < a.count; ++i) {
        const int64_t p = PieceRule::piece(a, i);
        off[i] = p * P::M, left[i] = a.point(p);
      }
    } else {
      for (int64_t i = 0; i < a.count; ++i) {
        const int64_t p = PieceRule::piece(a, i);
        off[i] = p * P::M, left[i] = a.x[p];
      }
    }
    const Orders o = orders_of(a.orderFlags, a.nder);
    poly_evaluate<P>(static_cast<const T *>(a.coeffs[a.func]), off, left, a.site, a.count, o,
                     a.result, a.pos);
    return 0;
  }

  // The driver's pieces and left points, all functions.
  template <typename T, typename C>
  static int user_evaluate(const Call<T, C> &a, const int64_t *index) {
    int64_t off[kKernelSites];
    for (int64_t i = 0; i < a.count; ++i) off[i] = index[i] * P::M;
    const Orders o = orders_of(a.orderFlags, a.nder);
    for (int64_t f = 0; f < a.ny; ++f)
      poly_evaluate<P>(static_cast<const T *>(a.coeffs[f]), off, a.x, a.site, a.count, o,
                       a.function_out(f), a.pos);
    return 0;
  }
};

struct CellPiece {
  template <typename T, typename C>
  static int64_t piece(const Call<T, C> &a, int64_t i) {
    return a.piece((int64_t)a.cell[i]);
  }
};

// The quadratic spline with knots between the points has nx pieces, piece k
// about point k; a site of partition cell j takes piece j + 1 from the knot
// of that cell on (a NaN site keeps j).
struct KnotPiece {
  template <typename T, typename C>
  static int64_t piece(const Call<T, C> &a, int64_t i) {
    const int64_t j = a.piece((int64_t)a.cell[i]);
    const T knot = quadratic_knot(j + 1, a.nx, a.ic, a.icType, [&a](int64_t k) { return a.point(k); });
    return a.site[i] >= knot ? j + 1 : j;
  }
};

using LinearKind = PolyKind<LinearPoly, CellPiece>;
using QuadraticKind = PolyKind<QuadraticPoly, CellPiece>;
using CubicKind = PolyKind<CubicPoly, CellPiece>;
using QuadraticICKind = PolyKind<QuadraticPoly, KnotPiece>;

// ---------------------------------------------------------------------------
// General order: `order` coefficients per piece, derivatives of every order
// ---------------------------------------------------------------------------

// The coefficients of one piece, highest power first, differentiated in
// place: on the stack up to order 10, else from the host.
template <typename T>
class Reversed {
 public:
  explicit Reversed(int64_t k) : k_(k) {
    if (k > 10) heap_ = static_cast<T *>(cvn_serv_allocate((size_t)k * sizeof(T), 128));
  }
  ~Reversed() { cvn_serv_deallocate(heap_); }
  Reversed(const Reversed &) = delete;
  Reversed &operator=(const Reversed &) = delete;
  bool ok() const { return k_ <= 10 || heap_; }
  T *data() { return heap_ ? heap_ : local_; }

 private:
  int64_t k_;
  T local_[10];
  T *heap_ = nullptr;
};

struct GeneralKind : PreparedIndices {
  // Whether order d (4 and above) is requested, from the caller's dorder.
  template <typename T, typename C>
  static bool high_order(const Call<T, C> &a, int64_t d) {
    if (a.intFlags & 1) return static_cast<const int64_t *>(a.dorder)[d] != 0;
    return static_cast<const int32_t *>(a.dorder)[d] != 0;
  }

  // Every requested order at one site by repeated differentiation: Horner
  // with fused steps, each differentiation a rounded product per term.
  template <typename T, typename C>
  static void site_orders(const Call<T, C> &a, const T *coef, T t, T *buf, T *out) {
    using W1 = typename Call<T, C>::W1;
    const int64_t k = a.order;
    for (int64_t q = 0; q < k; ++q) buf[q] = coef[k - 1 - q];
    int64_t n = k, m = 0;
    for (int64_t d = 0; d < k && (d < 4 || d < a.ndorder); ++d) {
      const bool wanted = d < 4 ? a.orderFlags[d] != 0 : high_order(a, d);
      if (wanted) {
        W1 p(buf[0]);
        for (int64_t q = 1; q < n; ++q) p = mul_add(p, W1(t), W1(buf[q]));
        out[m++] = p.v;
      }
      if (n - 1 > 0) {
        for (int64_t q = 0; q < n - 1; ++q) buf[q] = (T)(n - 1 - q) * buf[q];
        --n;
      }
    }
  }

  // The value alone, or the value and the slope together, of sites i ...
  // i + lanes - 1: the same operations as site_orders.
  template <class W, typename T>
  static void fast_lanes(int64_t k, bool slope, const T *coef, const int64_t *off, const T *left,
                         const T *site, T *out, const int64_t *pos, int64_t nder, int64_t i) {
    const W t = W::load(site + i) - W::load(left + i);
    W v = gather_at<W>(coef + (k - 1), off + i);
    if (!slope) {
      for (int64_t r = k - 2; r >= 0; --r) v = mul_add(v, t, gather_at<W>(coef + r, off + i));
      put(out, v, pos, i, nder, 0);
      return;
    }
    using T1 = typename W::elem;
    W w = W((T1)(k - 1)) * v;
    for (int64_t r = k - 2; r >= 1; --r) {
      const W cr = gather_at<W>(coef + r, off + i);
      v = mul_add(v, t, cr);
      w = mul_add(w, t, W((T1)r) * cr);
    }
    v = mul_add(v, t, gather_at<W>(coef, off + i));
    put(out, v, pos, i, nder, 0);
    put(out, w, pos, i, nder, 1);
  }

  template <typename T, typename C>
  static int plain(const Call<T, C> &a) {
    const int64_t k = a.order;
    if (a.count < 1 || k < 1) return 0;
    int64_t off[kKernelSites];
    T left[kKernelSites];
    for (int64_t i = 0; i < a.count; ++i) {
      const int64_t p = a.piece((int64_t)a.cell[i]);
      off[i] = p * k;
      left[i] = a.point(p);
    }
    const T *coef = static_cast<const T *>(a.coeffs[a.func]);
    const bool value = a.nder == 1 && a.orderFlags[0] != 0;
    const bool slope = a.nder == 2 && a.orderFlags[0] != 0 && a.orderFlags[1] != 0;
    if (value || slope) {
      using W = typename simd::lanes_of<T>::wide;
      using W1 = typename simd::lanes_of<T>::one;
      int64_t i = 0;
      for (; i + W::lanes <= a.count; i += W::lanes)
        fast_lanes<W>(k, slope, coef, off, left, a.site, a.result, a.pos, a.nder, i);
      for (; i < a.count; ++i) fast_lanes<W1>(k, slope, coef, off, left, a.site, a.result, a.pos, a.nder, i);
      return 0;
    }
    Reversed<T> buf(k);
    if (!buf.ok()) return DF_ERR_MEM_ALLOC;
    for (int64_t i = 0; i < a.count; ++i)
      site_orders(a, coef + off[i], a.site[i] - left[i], buf.data(), a.result + a.slot(i) * a.nder);
    return 0;
  }

  template <typename T, typename C>
  static int user_evaluate(const Call<T, C> &a, const int64_t *index) {
    const int64_t k = a.order;
    if (k < 1) return 0;
    for (int64_t f = 0; f < a.ny; ++f) {
      Reversed<T> buf(k);
      if (!buf.ok()) return DF_ERR_MEM_ALLOC;
      const T *coef = static_cast<const T *>(a.coeffs[f]);
      T *out = a.function_out(f);
      for (int64_t i = 0; i < a.count; ++i)
        site_orders(a, coef + index[i] * k, a.site[i] - a.x[i], buf.data(), out + a.slot(i) * a.nder);
    }
    return 0;
  }
};

// ---------------------------------------------------------------------------
// Step-wise constant kinds: the value of one partition point per site
// ---------------------------------------------------------------------------

// Writes function values at the value indices, slot 0, when the value is
// requested; derivatives stay 0.
template <typename T, typename C>
void write_values(const Call<T, C> &a, const int64_t *index, int64_t f, T *out) {
  if (a.orderFlags[0] == 0) return;
  for (int64_t i = 0; i < a.count; ++i) out[a.slot(i) * a.nder] = a.value(f, index[i]);
}

// Right-continuous steps: the value of the cell's right end, or of its left
// end for a site on it.
struct StepRightKind {
  template <typename T, typename C>
  static int plain(const Call<T, C> &a) {
    if (a.count < 1) return 0;
    int64_t index[kKernelSites];
    for (int64_t i = 0; i < a.count; ++i) {
      const int64_t c = a.cell_at(i);
      int64_t k = c > 0 ? c - 1 : 0;
      if (c > 0 && k < a.nx - 1 && !(a.site[i] == a.point(k))) ++k;
      index[i] = k;
    }
    write_values(a, index, a.func, a.result);
    return 0;
  }
  // From the driver's index q and left point e: q + 1 for a site right of
  // e, so a site left of the partition (q 0, e x[0]) keeps the first value.
  template <typename T, typename C>
  static int user_indices(const Call<T, C> &a, int64_t *index) {
    for (int64_t i = 0; i < a.count; ++i) {
      const int64_t q = (int64_t)a.cell[i];
      index[i] = q < a.nx - 1 && !(a.site[i] <= a.x[i]) ? q + 1 : q;
    }
    return 0;
  }
  template <typename T, typename C>
  static int user_evaluate(const Call<T, C> &a, const int64_t *index) {
    for (int64_t f = 0; f < a.ny; ++f) write_values(a, index, f, a.function_out(f));
    return 0;
  }
};

// Left-continuous steps: the value of the cell's left end; the last point
// keeps its own value.
struct StepLeftKind : PreparedIndices {
  template <typename T, typename C>
  static int plain(const Call<T, C> &a) {
    if (a.count < 1) return 0;
    int64_t index[kKernelSites];
    const T last = a.last_point();
    for (int64_t i = 0; i < a.count; ++i) {
      const int64_t c = a.cell_at(i);
      int64_t k = c > 0 ? c - 1 : 0;
      if (a.site[i] == last) ++k;
      index[i] = k < a.nx - 1 ? k : a.nx - 1;
    }
    write_values(a, index, a.func, a.result);
    return 0;
  }
  template <typename T, typename C>
  static int user_evaluate(const Call<T, C> &a, const int64_t *index) {
    return StepRightKind::user_evaluate(a, index);
  }
};

// ---------------------------------------------------------------------------
// Look-up: every site must be a partition point
// ---------------------------------------------------------------------------

struct LookupKind {
  // The point site i equals, from its searched cell; -1 when none.  The
  // points of a general partition are compared exactly.
  template <typename T, typename C>
  static int64_t exact_match(const Call<T, C> &a, int64_t i) {
    const int64_t c = a.cell_at(i), nx = a.nx;
    const T s = a.site[i];
    if (c == 0) return -1;
    if (s == a.x[nx - 1]) return nx - 1;
    if (s == a.x[c - 1]) return c - 1;
    if (c < nx && s == a.x[c]) return c;
    return -1;
  }

  // Every site's point, in site order; the first that is none refuses the
  // call.
  template <typename T, typename C>
  static int match_all(const Call<T, C> &a, int64_t *index) {
    if (a.uniform()) {
      // By the site's value, whichever of the two cells beside a point the
      // search gave it.
      const UniformPoints<T> points(a.nx, a.x[0], a.x[1], a.xStep);
      return points.points_of(a.site, a.cell, a.count, index) < a.count ? DF_ERR_LOOKUP_SITE : 0;
    }
    for (int64_t i = 0; i < a.count; ++i)
      if ((index[i] = exact_match(a, i)) < 0) return DF_ERR_LOOKUP_SITE;
    return 0;
  }
  template <typename T, typename C>
  static int check_orders(const Call<T, C> &a) {
    if (a.nder != 1) return DF_ERR_LOOKUP_ORDERS;
    if (a.orderFlags[0] == 0) return DF_ERR_LOOKUP_NO_VALUE;
    return 0;
  }

  template <typename T, typename C>
  static int plain(const Call<T, C> &a) {
    int64_t index[kKernelSites];
    int st = match_all(a, index);
    if (st == 0) st = check_orders(a);
    if (st != 0) return st;
    write_values(a, index, a.func, a.result);
    return 0;
  }
  // The User forms get the partition and the searched cells, as the plain
  // ones: the driver hands them over unchanged for this kind.
  template <typename T, typename C>
  static int user_indices(const Call<T, C> &a, int64_t *index) {
    return match_all(a, index);
  }
  template <typename T, typename C>
  static int user_evaluate(const Call<T, C> &a, const int64_t *index) {
    if (const int st = check_orders(a)) return st;
    return StepRightKind::user_evaluate(a, index);
  }
};

// ---------------------------------------------------------------------------
// The frames
// ---------------------------------------------------------------------------

// ny x count x nder, or -1 when it does not fit 64 bits.
inline int64_t group_values(int64_t ny, int64_t count, int64_t nder) {
  int64_t a, b;
  if (__builtin_mul_overflow(ny, count, &a) || __builtin_mul_overflow(a, nder, &b)) return -1;
  return b;
}

// The User frame: the kind's indices of the group, then either the caller's
// callback, whose output is copied to the group's slots whatever it returns,
// or the kind's own evaluation of every function.
template <class K, typename T, typename C>
int user_frame(const Call<T, C> &a) {
  if (a.count < 1) return 0;
  int64_t index[kKernelSites];
  if (const int st = K::user_indices(a, index)) return st;
  if (!a.cb) return K::user_evaluate(a, index);

  const int64_t total = group_values(a.ny, a.count, a.nder);
  T local[DF_INTERP_USER_STACK_VALUES];
  T *area = local;
  if (total < 0 || total > DF_INTERP_USER_STACK_VALUES) {
    if (total < 0 || (uint64_t)total > SIZE_MAX / sizeof(T)) return DF_ERR_MEM_ALLOC;
    area = static_cast<T *>(cvn_serv_allocate((size_t)total * sizeof(T), 128));
    if (!area) return DF_ERR_MEM_ALLOC;
  }
  // Cleared first: a callback that leaves an entry alone gives 0 there, not
  // whatever an earlier group left.
  std::memset(area, 0, (size_t)total * sizeof(T));
  int64_t n = a.count;
  const int st = a.cb(&n, index, a.site, area, a.cbParams, nullptr);
  for (int64_t f = 0; f < a.ny; ++f) {
    T *out = a.function_out(f);
    for (int64_t i = 0; i < a.count; ++i)
      std::memcpy(out + a.slot(i) * a.nder, area + (f * a.count + i) * a.nder, (size_t)a.nder * sizeof(T));
  }
  if (area != local) cvn_serv_deallocate(area);
  return st;
}

template <class K, typename T, typename C, bool User>
int run_kernel(DF_INTERP_KERNEL_PARAMS(T, C)) {
  (void)icType, (void)searchMethod, (void)blockSize, (void)reserved;
  const Call<T, C> a{nx,    x,     xHint, xStep,  ic,       icType, funcStride, count,
                     site,  y,     ny,    func,   yHint,    order,  coeffs,     cell,
                     intFlags, pos, result, ndorder, dorder, nder,  orderFlags, cb,
                     cbParams};
  if constexpr (User)
    return user_frame<K>(a);
  else
    return K::plain(a);
}

}  // namespace

// ---------------------------------------------------------------------------
// The 64 kernels and the eight tables, from one list of the kinds
// ---------------------------------------------------------------------------

#define DF_INTERP_KINDS(X, ...)                                                         \
  X(Linear, __VA_ARGS__) X(Quadratic, __VA_ARGS__) X(Cubic, __VA_ARGS__)                \
  X(QuadraticIC, __VA_ARGS__) X(General, __VA_ARGS__) X(StepRight, __VA_ARGS__)         \
  X(StepLeft, __VA_ARGS__) X(Lookup, __VA_ARGS__)

#define DF_INTERP_KERNEL(K, p, T, Form, C, User)                                         \
  extern "C" int cvn_df_kernel_##p##DFInterp##K##Form(DF_INTERP_KERNEL_PARAMS(T, C)) {    \
    return run_kernel<K##Kind, T, C, User>(DF_INTERP_KERNEL_ARGS);                       \
  }
#define DF_INTERP_ENTRY(K, p, T, Form, C, User) &cvn_df_kernel_##p##DFInterp##K##Form,
#define DF_INTERP_TABLE(p, T, Form, C, User)                                             \
  DF_INTERP_KINDS(DF_INTERP_KERNEL, p, T, Form, C, User)                                 \
  const DFInterpKernel<T, C> p##DFInterpKernels##Form[kInterpKinds] = {                  \
      DF_INTERP_KINDS(DF_INTERP_ENTRY, p, T, Form, C, User)};                            \
  template <>                                                                            \
  const DFInterpKernel<T, C> *interp_kernels<T, C, User>() {                             \
    return p##DFInterpKernels##Form;                                                     \
  }

DF_INTERP_TABLE(s, float, 32, int32_t, false)
DF_INTERP_TABLE(s, float, 64, int64_t, false)
DF_INTERP_TABLE(s, float, 32User, int32_t, true)
DF_INTERP_TABLE(s, float, 64User, int64_t, true)
DF_INTERP_TABLE(d, double, 32, int32_t, false)
DF_INTERP_TABLE(d, double, 64, int64_t, false)
DF_INTERP_TABLE(d, double, 32User, int32_t, true)
DF_INTERP_TABLE(d, double, 64User, int64_t, true)

}  // namespace cvn::df
