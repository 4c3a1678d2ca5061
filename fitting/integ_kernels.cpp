// The integration kernels of both precisions: one frame for the plain and
// one for the callback forms, written once over the element type, each
// kind supplying its integrals of one piece, and the four tables generated
// from one list of the kinds.
//
// A pair is integrated from its smaller limit (lower, in piece l) to its
// larger one (upper, in piece u): with l = u the piece's integral between
// the two limits; otherwise the rest of piece l from lower to point l + 1,
// the whole pieces l + 1 ... u - 1 in ascending order, and piece u from
// point u up to upper, added last.  A part of a piece between two values
// is its length, the difference of the values themselves, times the mean
// of the polynomial over it, formed from the two offsets: the length of a
// short part then keeps the digits of its ends, whatever the rounding of
// the piece's point, and parts meeting at a point share it.  The value is
// multiplied by -1 for a reversed pair (or a NaN limit), so reversing a
// pair negates its value exactly.  Outside the partition the end pieces are
// continued.  Every multiply-add is mul_add: fused in
// cvn_xel_avx2, a rounded product and sum in cvn_xel_cmpt.
#include <cmath>
#include <cstring>
#include <limits>

#if CVN_XEL_AVX2
#include <immintrin.h>
#endif
#include <type_traits>

#include "fitting/integ.h"
#include "frame/export.h"
#include "vecmath/simd.h"

namespace cvn::df {
namespace {

using simd::mul_add;

template <typename T>
constexpr T kThird = (T)1 / (T)3;  // the nearest value to 1/3

// ---------------------------------------------------------------------------
// Partition
// ---------------------------------------------------------------------------

// Points, offsets and widths of the partition.  A uniform partition stores
// its two ends: point k is x[0] + k h rounded once, the last point x[1]
// itself (the point the search counts), an offset from point k is s less
// that point, as from a stored point, and every whole piece is h wide.
// The points lie within a rounding of |x| of x[0] + k h, so a run of whole
// pieces between two of them is that much longer or shorter than their
// distance: close_run adds the difference, and the lengths of a pair's
// parts (the rest of its first piece, the run, the start of its last
// piece) add up to the pair's length, as on the points given one by one.
template <typename T>
struct Geometry {
  using W1 = typename simd::lanes_of<T>::one;
  int64_t nx;
  const T *x;
  bool uniform;
  T h, x0;

  Geometry(int64_t n, const T *points, int64_t xHint, T step)
      : nx(n), x(points), uniform((xHint & DF_PARTITION_HINT_UNIFORM) != 0), h(step), x0(points[0]) {}

  [[gnu::always_inline]] T point(int64_t k) const {
    if (!uniform) return x[k];
    return k == nx - 1 ? x[1] : mul_add(W1((T)k), W1(h), W1(x0)).v;
  }
  T last() const { return uniform ? x[1] : x[nx - 1]; }
  [[gnu::always_inline]] T offset(T s, int64_t k) const { return s - point(k); }
  T width(int64_t k) const { return uniform ? h : x[k + 1] - x[k]; }
  // s plus v() times to - from - n h, for the run of n whole pieces from
  // point `from` to point `to`, followed by a part whose value at its left
  // point is v() (on a general partition s itself, v not called).  The
  // points' difference is exact where they have one sign and lie within a
  // factor of two of each other, else one rounding of the run's length; the
  // fused step rounds once, on a result of the size of a rounding of |x|
  // (in cvn_xel_cmpt the product rounds too, by a unit of the run's
  // length).  No branch on a gap of 0, which comes and goes at random from
  // pair to pair (with an infinite v it gives NaN, as a gap of either sign
  // may against the last part's infinity).  The
  // polynomial kinds call the step out of line (close_run), the steps' run
  // of whole cells, itself out of line, in line (close_steps): either way a
  // pair on a general partition pays the test alone.
  template <class Value>
  [[gnu::always_inline]] T close_run(T s, int64_t n, T from, T to, const Value &v) const {
    return uniform ? with_gap(s, n, from, to, v()) : s;
  }
  [[gnu::noinline]] T with_gap(T s, int64_t n, T from, T to, T v) const { return gap_added(s, n, from, to, v); }
  [[gnu::always_inline]] T close_steps(T s, int64_t n, T from, T to, T v) const {
    return uniform ? gap_added(s, n, from, to, v) : s;
  }
  [[gnu::always_inline]] T gap_added(T s, int64_t n, T from, T to, T v) const {
    const T gap = mul_add(W1(-(T)n), W1(h), W1(to - from)).v;
    return mul_add(W1(gap), W1(v), W1(s)).v;
  }
  // The piece of a cell when the pieces are the nx - 1 cells: cells 0 and 1
  // give the first, nx - 1 and nx the last; any other value stays inside.
  int64_t piece(int64_t c) const { return c < 1 ? 0 : c > nx - 1 ? nx - 2 : c - 1; }
};

// A pair taken from its smaller limit to its larger one.
template <typename T>
struct Ordered {
  T lower, upper;
  int64_t cl, cu;  // the cells of lower and upper
  T sign;
};

template <typename T>
Ordered<T> order_pair(T L, int64_t cL, T R, int64_t cR) {
  if (L <= R) return {L, R, cL, cR, (T)1};
  return {R, L, cR, cL, (T)-1};
}

// Sums a + b of the lanes of v, halving: lane q with lane q + L/2 first.
template <class W>
typename W::elem reduce(W v) {
  constexpr int L = W::lanes;
  alignas(32) typename W::elem a[L];
  v.store(a);
  for (int n = L / 2; n >= 1; n /= 2)
    for (int q = 0; q < n; ++q) a[q] = a[q] + a[q + n];
  return a[0];
}

// base[l stride] for the lanes l of W.
template <class W, typename T>
inline W gather_stride(const T *base, int64_t stride) {
#if CVN_XEL_AVX2
  if constexpr (std::is_same_v<W, simd::f64x4>) {
    return _mm256_i64gather_pd(base, _mm256_setr_epi64x(0, stride, 2 * stride, 3 * stride), 8);
  } else if constexpr (std::is_same_v<W, simd::f32x8>) {
    if (stride <= INT32_MAX / 8) {
      const __m256i at = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32((int)stride));
      return _mm256_i32gather_ps(base, at, 4);
    }
  }
#endif
  alignas(32) T b[W::lanes];
  for (int l = 0; l < W::lanes; ++l) b[l] = base[l * stride];
  return W::load(b);
}

// s plus the terms of k = k0 ... k1 - 1 added one by one in ascending
// order: each term the same bits whether it is formed in a lane
// (fn.terms(k, out): `lanes` terms from k) or alone (fn.term(k)), so the
// lanes only let the terms of several pieces be formed at once.  A kind
// whose sums may be grouped (kPartialSums) adds long runs in partial sums
// first.
template <class Fn, typename S>
S add_in_order(const Fn &fn, S s, int64_t k0, int64_t k1) {
  constexpr int64_t L = Fn::kTermLanes;
  if constexpr (Fn::kPartialSums) {
    // Runs of two passes or more in two vectors of interleaved partial
    // sums, s in the first, halved lane with lane; the rest in order.
    using W = typename Fn::W;
    if (k1 - k0 >= 2 * L) {
      alignas(32) S seed[L] = {};
      seed[0] = s;
      W a = W::load(seed), b = W(0);
      for (; k0 + 2 * L <= k1; k0 += 2 * L) {
        a = a + fn.term_lanes(k0);
        b = b + fn.term_lanes(k0 + L);
      }
      s = reduce(a + b);
    }
  }
  alignas(32) typename Fn::Term v[L];
  int64_t k = k0;
  for (; k + L <= k1; k += L) {
    fn.terms(k, v);
    for (int64_t l = 0; l < L; ++l) s = fn.accumulate(s, v[l]);
  }
  for (; k < k1; ++k) s = fn.accumulate(s, fn.term(k));
  return s;
}

// Offsets ta, tb of a quadratic's mean form (below) brought near 1: ta 2^-k
// and tb 2^-k, the coefficients b 2^k and c 2^2k (two exact steps), the
// result times 2^k.  k = 0, and nothing changes, while the larger offset
// lies within 2^(E/2 - 16) and 2^(-E/2 + 16) (E the largest exponent: 2^496
// and 2^-494, float 2^48 and 2^-46); beyond, S^2 and P would overflow or
// keep fewer digits, and the scaled operands give the bits that the
// unscaled ones give wherever those are normal.
template <typename T>
struct MeanScale {
  T down = 1, up = 1;  // 2^-k, 2^k
  MeanScale(T ta, T tb) {
    const T m = std::fabs(ta) > std::fabs(tb) ? std::fabs(ta) : std::fabs(tb);
    constexpr int hi = std::numeric_limits<T>::max_exponent / 2 - 16;
    constexpr int lo = std::numeric_limits<T>::min_exponent / 2 + 16;
    if (!(m > T(0) && m <= std::numeric_limits<T>::max())) return;
    // lo <= ilogb(m) <= hi without the call: 2^lo <= m < 2^(hi + 1).
    if (m >= std::ldexp(T(1), lo) && m < std::ldexp(T(1), hi + 1)) return;
    const int k = std::ilogb(m);
    if (k < lo || k > hi) down = std::ldexp(T(1), -k), up = std::ldexp(T(1), k);
  }
  bool active() const { return up != T(1); }
  // The coefficients b 2^k and c 2^2k of a piece.
  template <class W>
  void scale(W *c) const {
    c[1] = c[1] * W(up);
    c[2] = c[2] * W(up) * W(up);
  }
};

// (F(tb) - F(ta)) / (tb - ta) for F(t) = q(0) t + q(1) t^2 + ... + q(n - 1)
// t^n: F(t) - F(ta) divided by t - ta by Horner's scheme at ta, the
// quotient evaluated at tb by Horner's scheme in the same pass.  Every step
// multiplies a sum of coefficients by an offset, as the antiderivative's own
// Horner form does, so the range is that of F.
template <class W, class Q>
W mean_slope(int n, const Q &q, W ta, W tb) {
  W d = q(n - 1), mean = d;
#pragma GCC unroll 4
  for (int i = n - 2; i >= 0; --i) {
    d = mul_add(ta, d, q(i));
    mean = mul_add(mean, tb, d);
  }
  return mean;
}

// ---------------------------------------------------------------------------
// Polynomial pieces: linear, quadratic, cubic.  Piece k holds M
// coefficients at M k, the coefficient of t^r first, t the offset from the
// piece's left point.  F is the antiderivative from the left point, in
// Horner form on the scaled coefficients (b/2, c/3, d/4, each a product).
// ---------------------------------------------------------------------------

struct LinearPoly {
  static constexpr int M = 2;
  // t (a + (b/2) t) + s.
  template <class W>
  static W F(const W *c, W t, W s) {
    using T = typename W::elem;
    return mul_add(t, mul_add(c[1] * W((T)0.5), t, c[0]), s);
  }
  // Between offsets ta and tb, a part `length` long: length (a + (b/2) ta
  // + (b/2) tb).
  template <class W>
  static W mean(const W *c, W ta, W tb, W length) {
    using T = typename W::elem;
    const W q[2] = {c[0], c[1] * W((T)0.5)};
    return length * mean_slope(2, [&](int i) { return q[i]; }, ta, tb);
  }
  // A whole piece of a uniform partition: a h + b h^2/2.
  template <class W>
  static W uniform_full(const W *c, const W *H) {
    return mul_add(H[2], c[1], H[1] * c[0]);
  }
};

struct QuadraticPoly {
  static constexpr int M = 3;
  template <class W>
  static W F(const W *c, W t, W s) {
    using T = typename W::elem;
    return mul_add(t, mul_add(t, mul_add(t, c[2] * W(kThird<T>), c[1] * W((T)0.5)), c[0]), s);
  }
  // Between two offsets in the mean form length (a + (b/2) S + (c/3)
  // (S^2 - P)), S = ta + tb, P = ta tb: exact for a quadratic, and no
  // difference of two large antiderivative values.
  template <class W>
  static W mean(const W *c, W ta, W tb, W length) {
    using T = typename W::elem;
    const W S = ta + tb, P = ta * tb;
    const W bracket = mul_add(mul_add(S, S, -P), c[2] * W(kThird<T>), mul_add(S, c[1] * W((T)0.5), c[0]));
    return length * bracket;
  }
  // h a + h^2/2 b + h^3/3 c.
  template <class W>
  static W uniform_full(const W *c, const W *H) {
    return mul_add(H[1], c[0], mul_add(H[3], c[2], H[2] * c[1]));
  }
};

struct CubicPoly {
  static constexpr int M = 4;
  template <class W>
  static W F(const W *c, W t, W s) {
    using T = typename W::elem;
    const W inner = mul_add(t, mul_add(t, c[3] * W((T)0.25), c[2] * W(kThird<T>)), c[1] * W((T)0.5));
    return mul_add(t, mul_add(t, inner, c[0]), s);
  }
  // Between offsets ta and tb, a part `length` long: length times the
  // cubic's mean over it.
  template <class W>
  static W mean(const W *c, W ta, W tb, W length) {
    using T = typename W::elem;
    const W q[4] = {c[0], c[1] * W((T)0.5), c[2] * W(kThird<T>), c[3] * W((T)0.25)};
    return length * mean_slope(4, [&](int i) { return q[i]; }, ta, tb);
  }
  // a h + b h^2/2 + c h^3/3 + d h^4/4: one product and three fused steps.
  template <class W>
  static W uniform_full(const W *c, const W *H) {
    return mul_add(c[3], H[4], mul_add(c[2], H[3], mul_add(c[1], H[2], c[0] * H[1])));
  }
};

#if CVN_XEL_AVX2
// Three coefficients of four pieces of floats, a0 b0 c0 a1 | b1 c1 a2 b2 |
// c2 a3 b3 c3: each coefficient's lanes blended together, then put in
// order.
inline void triple4(const float *p, __m128 &a, __m128 &b, __m128 &c) {
  const __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4), v2 = _mm_loadu_ps(p + 8);
  a = _mm_permute_ps(_mm_blend_ps(_mm_blend_ps(v0, v1, 0b0100), v2, 0b0010), _MM_SHUFFLE(1, 2, 3, 0));
  b = _mm_permute_ps(_mm_blend_ps(_mm_blend_ps(v0, v1, 0b1001), v2, 0b0100), _MM_SHUFFLE(2, 3, 0, 1));
  c = _mm_permute_ps(_mm_blend_ps(_mm_blend_ps(v0, v1, 0b0010), v2, 0b1001), _MM_SHUFFLE(3, 0, 1, 2));
}
#endif

// The coefficients of pieces k ... k + lanes - 1, coefficient m of every
// lane in c[m]: the M lanes x M values read whole and transposed in
// registers (two or four coefficients), or gathered (three).
template <int M, class W, typename T>
inline void load_pieces(const T *coef, int64_t k, W *c) {
  const T *p = coef + k * M;
  if constexpr (W::lanes == 1) {
    for (int m = 0; m < M; ++m) c[m] = W(p[m]);
    return;
  }
#if CVN_XEL_AVX2
  if constexpr (std::is_same_v<W, simd::f64x4>) {
    if constexpr (M == 2) {
      const __m256d r0 = _mm256_loadu_pd(p), r1 = _mm256_loadu_pd(p + 4);  // a0 b0 a1 b1, a2 b2 a3 b3
      c[0] = _mm256_permute4x64_pd(_mm256_unpacklo_pd(r0, r1), 0xD8);
      c[1] = _mm256_permute4x64_pd(_mm256_unpackhi_pd(r0, r1), 0xD8);
    } else if constexpr (M == 4) {
      const __m256d r0 = _mm256_loadu_pd(p), r1 = _mm256_loadu_pd(p + 4);
      const __m256d r2 = _mm256_loadu_pd(p + 8), r3 = _mm256_loadu_pd(p + 12);
      const __m256d a = _mm256_unpacklo_pd(r0, r1), b = _mm256_unpackhi_pd(r0, r1);
      const __m256d e = _mm256_unpacklo_pd(r2, r3), f = _mm256_unpackhi_pd(r2, r3);
      c[0] = _mm256_permute2f128_pd(a, e, 0x20), c[1] = _mm256_permute2f128_pd(b, f, 0x20);
      c[2] = _mm256_permute2f128_pd(a, e, 0x31), c[3] = _mm256_permute2f128_pd(b, f, 0x31);
    } else if constexpr (M == 3) {
      // a0 b0 c0 a1 | b1 c1 a2 b2 | c2 a3 b3 c3: blend each coefficient's
      // lanes together, then put them in order.
      const __m256d v0 = _mm256_loadu_pd(p), v1 = _mm256_loadu_pd(p + 4), v2 = _mm256_loadu_pd(p + 8);
      const __m256d a = _mm256_blend_pd(_mm256_blend_pd(v0, v1, 0b0100), v2, 0b0010);  // a0 a3 a2 a1
      const __m256d b = _mm256_blend_pd(_mm256_blend_pd(v0, v1, 0b1001), v2, 0b0100);  // b1 b0 b3 b2
      const __m256d e = _mm256_blend_pd(_mm256_blend_pd(v0, v1, 0b0010), v2, 0b1001);  // c2 c1 c0 c3
      c[0] = _mm256_permute4x64_pd(a, _MM_SHUFFLE(1, 2, 3, 0));
      c[1] = _mm256_permute4x64_pd(b, _MM_SHUFFLE(2, 3, 0, 1));
      c[2] = _mm256_permute4x64_pd(e, _MM_SHUFFLE(3, 0, 1, 2));
    } else {
      const __m256i at = _mm256_setr_epi64x(0, M, 2 * M, 3 * M);
      for (int m = 0; m < M; ++m) c[m] = _mm256_i64gather_pd(p + m, at, 8);
    }
    return;
  }
  if constexpr (std::is_same_v<W, simd::f32x8>) {
    // Lanes read in the order 0 2 4 6 1 3 5 7 (or 0 1 4 5 2 3 6 7) are put
    // back in piece order.
    if constexpr (M == 2) {
      const __m256 r0 = _mm256_loadu_ps(p), r1 = _mm256_loadu_ps(p + 8);
      c[0] = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(r0, r1, 0x88)), 0xD8));
      c[1] = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(r0, r1, 0xDD)), 0xD8));
    } else if constexpr (M == 4) {
      const __m256 r0 = _mm256_loadu_ps(p), r1 = _mm256_loadu_ps(p + 8);
      const __m256 r2 = _mm256_loadu_ps(p + 16), r3 = _mm256_loadu_ps(p + 24);
      const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
      const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
      const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
      c[0] = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t0, t2, 0x44), order);
      c[1] = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t0, t2, 0xEE), order);
      c[2] = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t1, t3, 0x44), order);
      c[3] = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t1, t3, 0xEE), order);
    } else if constexpr (M == 3) {
      __m128 lo[3], hi[3];
      triple4(p, lo[0], lo[1], lo[2]);
      triple4(p + 12, hi[0], hi[1], hi[2]);
      for (int m = 0; m < 3; ++m) c[m] = _mm256_insertf128_ps(_mm256_castps128_ps256(lo[m]), hi[m], 1);
    } else {
      const __m256i at = _mm256_setr_epi32(0, M, 2 * M, 3 * M, 4 * M, 5 * M, 6 * M, 7 * M);
      for (int m = 0; m < M; ++m) c[m] = _mm256_i32gather_ps(p + m, at, 4);
    }
    return;
  }
#endif
  alignas(32) T b[M][W::lanes];
  for (int l = 0; l < W::lanes; ++l)
    for (int m = 0; m < M; ++m) b[m][l] = p[l * M + m];
  for (int m = 0; m < M; ++m) c[m] = W::load(b[m]);
}

// h, h^2/2, h^3/3, h^4/4 of a uniform partition, once per call.  A whole
// piece a h + b h^2/2 + c h^3/3 + d h^4/4 is formed from them while the
// powers its order reads are normal numbers; beyond (cells wider than about
// 2^256 or narrower than 2^-255 for the cubic kinds, float 2^32 and 2^-31)
// from the powers S of h 2^-k, about 1, and the coefficients scaled to
// match: 2^k (a S1 + (b 2^k) S2 + ((c 2^k) 2^k) S3 + (((d 2^k) 2^k) 2^k)
// S4), each step exact.  Every product then has the mantissas of the one
// it stands for, so both forms give the same bits wherever both are
// normal.
template <typename T>
struct UniformPowers {
  T H[5], S[5];
  int normal = 0;  // how many of H[1], H[2], ... in turn are normal
  T scale = 1;     // 2^k
  explicit UniformPowers(T h) {
    powers(h, H);
    const auto is_normal = [](T v) {
      return std::fabs(v) >= std::numeric_limits<T>::min() && std::fabs(v) <= std::numeric_limits<T>::max();
    };
    while (normal < 4 && is_normal(H[normal + 1])) ++normal;
    int k = 0;
    if (normal < 4 && is_normal(h)) k = std::ilogb(h);
    scale = std::ldexp(T(1), k);
    powers(std::ldexp(h, -k), S);
  }
  static void powers(T h, T *P) {
    const T h2 = h * h, h3 = h * h2, h4 = h2 * h2;
    P[0] = 0, P[1] = h, P[2] = (T)0.5 * h2, P[3] = kThird<T> * h3, P[4] = (T)0.25 * h4;
  }
};

// w w rounded to float, as a double: the float product while it is a
// normal float; beyond (cells wider than 2^64 or narrower than 2^-63) the
// square of w 2^-k rounded to float and scaled back in double, which keeps
// the digits the product would have and the range it has not.
inline double float_square(float w) {
  const float w2 = w * w;
  if ((std::fabs(w2) >= std::numeric_limits<float>::min() && std::fabs(w2) <= std::numeric_limits<float>::max()) ||
      !(std::fabs(w) > 0.0f && std::fabs(w) <= std::numeric_limits<float>::max()))
    return w2;
  const int k = std::ilogb(w);
  const float r = std::ldexp(w, -k);
  return std::ldexp((double)(r * r), 2 * k);
}

// One function of a polynomial kind.
template <class P, typename T>
struct PolyFunction {
  using W1 = typename simd::lanes_of<T>::one;
  using W = typename simd::lanes_of<T>::wide;
  // Single-precision quadratic pieces of a general partition are summed
  // with the piece's value and the addition in double, rounded to float
  // after every piece.
  static constexpr bool kWideStep = sizeof(T) == 4 && P::M == 3;

  const Geometry<T> &g;
  const T *coef;
  const UniformPowers<T> &powers;
  const T *H = powers.H;
  // Whole pieces of a uniform partition by the powers H, or by the scaled
  // powers.
  bool byPowers = g.uniform && powers.normal >= P::M;
  bool byScaledPowers = g.uniform && !byPowers;

  const T *row(int64_t k) const { return coef + k * P::M; }
  W1 F(int64_t k, T t, T s = 0) const {
    W1 c[P::M];
    load_pieces<P::M>(coef, k, c);
    return P::F(c, W1(t), W1(s));
  }
  // Piece k from a to b.
  T part(int64_t k, T a, T b) const {
    W1 c[P::M];
    load_pieces<P::M>(coef, k, c);
    const T ta = g.offset(a, k), tb = g.offset(b, k);
    if constexpr (P::M == 3) {
      const MeanScale<T> m(ta, tb);
      if (m.active()) {
        m.scale(c);
        return (P::mean(c, W1(ta * m.down), W1(tb * m.down), W1(b * m.down - a * m.down)) * W1(m.up)).v;
      }
    }
    return P::mean(c, W1(ta), W1(tb), W1(b - a)).v;
  }
  T full(int64_t k) const {
    W1 c[P::M];
    load_pieces<P::M>(coef, k, c);
    if (byPowers) {
      const W1 Hw[5] = {H[0], H[1], H[2], H[3], H[4]};
      return P::uniform_full(c, Hw).v;
    }
    if (byScaledPowers) return scaled_full(c).v;
    return P::F(c, W1(g.width(k)), W1(0)).v;
  }
  // A whole piece by the scaled powers.
  template <class V>
  V scaled_full(V *c) const {
    const T *S = powers.S;
    const V Sw[5] = {V(S[0]), V(S[1]), V(S[2]), V(S[3]), V(S[4])}, scale(powers.scale);
    for (int m = 1; m < P::M; ++m)
      for (int j = m; j < P::M; ++j) c[j] = c[j] * scale;
    return P::uniform_full(c, Sw) * scale;
  }
  // s plus the whole piece k.
  T add_full(T s, int64_t k) const {
    if constexpr (kWideStep) {
      if (!g.uniform) {
        // w (w^2 c/3 + (a + w b/2)) + s in double, the inner step fused.
        const T *p = row(k);
        const T w = g.width(k), q = mul_add(w, p[1] * (T)0.5, p[0]);
        const double inner = mul_add(float_square(w), (double)(p[2] * kThird<T>), (double)q);
        return (T)mul_add((double)w, inner, (double)s);
      }
    }
    return s + full(k);
  }
  // s plus the whole pieces k0 ... k1 - 1: sixteen (AVX2 floats) or eight
  // interleaved partial sums, s in the first, for runs of at least one
  // pass; the partial sums halved lane with lane, then the rest one by
  // one.
  T add_run(T s, int64_t k0, int64_t k1) const {
    int64_t k = k0;
    constexpr int64_t L = W::lanes;
#if CVN_XEL_AVX2
    if constexpr (kWideStep) {
      if (!g.uniform && k1 - k0 >= 8) return wide_run(s, k0, k1);
    }
#endif
    if (!(kWideStep && !g.uniform) && k1 - k0 >= 2 * L) {
      alignas(32) T seed[L] = {};
      seed[0] = s;
      W a = W::load(seed), b = W(0);
      const W Hw[5] = {H[0], H[1], H[2], H[3], H[4]};
      for (; k + 2 * L <= k1; k += 2 * L) {
        a = a + full_lanes(k, Hw);
        b = b + full_lanes(k + L, Hw);
      }
      s = reduce(a + b);
    }
    for (; k < k1; ++k) s = add_full(s, k);
    return s;
  }
#if CVN_XEL_AVX2
  // The double-precision step of single-precision quadratic pieces in eight
  // interleaved sums (two vectors of four), each rounded to float after
  // every piece as one by one; the sums combined as the wide lanes are.
  T wide_run(T s, int64_t k, int64_t k1) const {
    const auto step = [&](int64_t j, __m256d sum) {
      const float *p = reinterpret_cast<const float *>(coef) + 3 * j;
      const float *x = reinterpret_cast<const float *>(g.x) + j;
      __m128 a, b, c;
      triple4(p, a, b, c);
      const __m128 w = _mm_sub_ps(_mm_loadu_ps(x + 1), _mm_loadu_ps(x)), w2 = _mm_mul_ps(w, w);
      const __m128 q = _mm_fmadd_ps(w, _mm_mul_ps(b, _mm_set1_ps(0.5f)), a);
      const __m128 third = _mm_mul_ps(c, _mm_set1_ps(kThird<float>));
      __m256d square = _mm256_cvtps_pd(w2);
      // Squares that are no normal floats, lane by lane as one by one.
      const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), w2);
      if (_mm_movemask_ps(_mm_or_ps(_mm_cmp_ps(size, _mm_set1_ps(std::numeric_limits<float>::min()), _CMP_NGE_UQ),
                                    _mm_cmp_ps(size, _mm_set1_ps(std::numeric_limits<float>::max()), _CMP_NLE_UQ)))) {
        alignas(16) float lanes[4];
        alignas(32) double squares[4];
        _mm_store_ps(lanes, w);
        for (int l = 0; l < 4; ++l) squares[l] = float_square(lanes[l]);
        square = _mm256_load_pd(squares);
      }
      const __m256d inner = _mm256_fmadd_pd(square, _mm256_cvtps_pd(third), _mm256_cvtps_pd(q));
      return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_fmadd_pd(_mm256_cvtps_pd(w), inner, sum)));
    };
    __m256d s0 = _mm256_setr_pd((double)s, 0, 0, 0), s1 = _mm256_setzero_pd();
    for (; k + 8 <= k1; k += 8) {
      s0 = step(k, s0);
      s1 = step(k + 4, s1);
    }
    alignas(32) double lanes[8];
    _mm256_store_pd(lanes, s0);
    _mm256_store_pd(lanes + 4, s1);
    T v[8];
    for (int l = 0; l < 8; ++l) v[l] = (T)lanes[l];
    for (int n = 4; n >= 1; n /= 2)
      for (int q = 0; q < n; ++q) v[q] = v[q] + v[q + n];
    s = v[0];
    for (; k < k1; ++k) s = add_full(s, k);
    return s;
  }
#endif
  W full_lanes(int64_t k, const W *Hw) const {
    W c[P::M];
    load_pieces<P::M>(coef, k, c);
    if (byScaledPowers) return scaled_full(c);
    if (g.uniform) return P::uniform_full(c, Hw);
    return P::F(c, W::load(g.x + k + 1) - W::load(g.x + k), W(0));
  }
  // s minus ... : the whole pieces from k1 - 1 down to k0, from 0.
  T descending(int64_t k1, int64_t k0, T s = 0) const {
    for (int64_t k = k1 - 1; k >= k0; --k) s = add_full(s, k);
    return s;
  }
  // The last piece of a pair: s + F_k(t), the addition in the final step.
  T last(int64_t k, T t, T s) const { return F(k, t, s).v; }
  // Piece k's value at its point.
  T at_point(int64_t k) const { return row(k)[0]; }
  T antiderivative(int64_t k, T t) const { return F(k, t).v; }
};

// ---------------------------------------------------------------------------
// General order: `order` coefficients per piece, q_k = c_k / (k + 1)
// ---------------------------------------------------------------------------

template <typename T>
struct GeneralFunction {
  using W1 = typename simd::lanes_of<T>::one;
  const Geometry<T> &g;
  const T *coef;
  int m;  // the order

  T q(const T *p, int k) const { return p[k] / (T)(k + 1); }
  // F_k(t) by pairs of coefficients: a = t ((a + q_k) t + q_{k-1}), the
  // inner step fused, then (a + q_0) t for an odd order.
  T antiderivative(int64_t piece, T t) const {
    const T *p = coef + piece * m;
    T a = 0;
    int k = m - 1;
    for (int j = 0; j < m / 2; ++j, k -= 2) a = t * mul_add(W1(a + q(p, k)), W1(t), W1(q(p, k - 1))).v;
    if (m & 1) a = (a + q(p, 0)) * t;
    return a;
  }
  // Piece `piece` from a to b: the length times the mean over it.
  [[gnu::flatten]] T part(int64_t piece, T a, T b) const {
    const T *p = coef + piece * m;
    if (m < 1) return 0;
    const auto qk = [&](int k) { return W1(q(p, k)); };
    return (b - a) * mean_slope(m, qk, W1(g.offset(a, piece)), W1(g.offset(b, piece))).v;
  }
  T full(int64_t k) const { return antiderivative(k, g.width(k)); }
  T add_full(T s, int64_t k) const { return s + full(k); }

  // The whole pieces k ... k + lanes - 1 in lanes, by the same operations.
  using W = typename simd::lanes_of<T>::wide;
  using Term = T;
  static constexpr int64_t kTermLanes = W::lanes;
  static constexpr bool kPartialSums = false;
  T term(int64_t k) const { return full(k); }
  T accumulate(T s, T v) const { return s + v; }
  void terms(int64_t k, T *out) const {
    const T *p = coef + k * m;
    const W t = g.uniform ? W(g.h) : W::load(g.x + k + 1) - W::load(g.x + k);
    const auto q = [&](int j) { return gather_stride<W>(p + j, m) / W((T)(j + 1)); };
    W a(0);
    int j = m - 1;
    for (int i = 0; i < m / 2; ++i, j -= 2) a = t * mul_add(a + q(j), t, q(j - 1));
    if (m & 1) a = (a + q(0)) * t;
    a.store(out);
  }
  // Whole pieces into the one running sum, one by one.
  T add_run(T s, int64_t k0, int64_t k1) const { return add_in_order(*this, s, k0, k1); }
  T descending(int64_t k1, int64_t k0, T s = 0) const {
    for (int64_t k = k1 - 1; k >= k0; --k) s = add_full(s, k);
    return s;
  }
  T last(int64_t k, T t, T s) const { return s + antiderivative(k, t); }
  T at_point(int64_t k) const { return m < 1 ? T(0) : coef[k * m]; }
};

// ---------------------------------------------------------------------------
// Pairs over pieces of nx - 1 cells
// ---------------------------------------------------------------------------

// The integral from lower (piece l) to upper (piece u) by the direct rule.
// Pieces out of order (only a NaN limit or a caller's inconsistent cells
// give them) are integrated the other way and negated.
template <class Fn, typename T>
T direct(const Fn &fn, const Geometry<T> &g, T lower, int64_t l, T upper, int64_t u) {
  if (l > u) return -direct(fn, g, upper, u, lower, l);
  if (l == u) return fn.part(l, lower, upper);
  // Neighbouring pieces (the most frequent pair of sorted limits) share
  // point l + 1 and have no whole piece between them.
  const T next = g.point(l + 1);
  const T s = fn.part(l, lower, next);
  if (u == l + 1) return fn.last(u, upper - next, s);
  const T at = g.point(u);
  const T run = g.close_run(fn.add_run(s, l + 1, u), u - l - 1, next, at, [&] { return fn.at_point(u); });
  return fn.last(u, upper - at, run);
}

// The whole pieces between two likely cells, integrated once per call by
// the driver: inner = pieces B ... C - 1, outer = pieces A ... C (D = C + 1).
template <typename T>
struct Span {
  bool valid;
  int64_t A, B, C, D;
  T inner, outer;
};

// The integral with the span's sums where they cover part of the range:
// the outer or inner span enclosed, or the inner span corrected at its
// ends; the direct rule otherwise.
template <class Fn, typename T>
T with_span(const Fn &fn, const Geometry<T> &g, const Span<T> &sp, T lower, int64_t l, T upper, int64_t u) {
  if (l >= u) return direct(fn, g, lower, l, upper, u);
  const T tl = g.offset(lower, l), tu = g.offset(upper, u);
  const auto first = [&] { return fn.part(l, lower, g.point(l + 1)); };
  if (l < sp.A && u >= sp.D) {
    T s = fn.add_run(first(), l + 1, sp.A) + sp.outer;
    return fn.last(u, tu, fn.add_run(s, sp.D, u));
  }
  if (l < sp.B && u >= sp.C) {
    T s = fn.add_run(first(), l + 1, sp.B) + sp.inner;
    return fn.last(u, tu, fn.add_run(s, sp.C, u));
  }
  const int64_t dl = l > sp.B ? l - sp.B : sp.B - l, du = u > sp.C ? u - sp.C : sp.C - u;
  if (dl + du > sp.C - sp.B) return direct(fn, g, lower, l, upper, u);
  // From lower to point B: forward from below, or back from above it
  // (negated); then the inner span to point C; then to upper, forward, or
  // back by the whole pieces u + 1 ... C - 1 and the rest of piece u.
  T a = l < sp.B ? fn.add_run(first(), l + 1, sp.B) : -fn.descending(l, sp.B, fn.antiderivative(l, tl));
  a = a + sp.inner;
  if (u >= sp.C) return fn.last(u, tu, fn.add_run(a, sp.C, u));
  const T back = fn.descending(sp.C, u + 1);
  return fn.last(u, tu, (a - back) - fn.full(u));
}

// ---------------------------------------------------------------------------
// Quadratic pieces with knots between the points: nx pieces, piece k about
// point k, from knot k to knot k + 1
// ---------------------------------------------------------------------------

// Interior knot c (1 ... nx - 1), by knot_source: the caller's list;
// evenly spaced from ic[0] (the first) to ic[1] (the last), ic[1] itself
// when nx is 2; or the midpoint of cell c, without ic and for conditions
// that name no knots (which the driver refuses before any kernel runs).
template <typename T>
struct Knots {
  using W1 = typename simd::lanes_of<T>::one;
  const Geometry<T> &g;
  const T *ic;
  bool even;
  T d;

  Knots(const Geometry<T> &geom, const T *conditions, int64_t icType)
      : g(geom),
        ic(knot_source(icType, conditions) == KnotSource::Unnamed ? nullptr : conditions),
        even(knot_source(icType, ic) == KnotSource::Ends),
        d(even && geom.nx > 2 ? (conditions[1] - conditions[0]) / (T)(geom.nx - 2) : (T)0) {}

  T knot(int64_t c) const {
    if (!ic) {
      if (!g.uniform) return (g.x[c] + g.x[c - 1]) * (T)0.5;
      return mul_add(W1((T)(c + (c - 1))), W1(g.h), W1(g.x0 + g.x0)).v * (T)0.5;
    }
    if (!even) return ic[c];
    if (c == g.nx - 1) return ic[1];
    if (c == 1) return ic[0];
    return mul_add(W1(d), W1((T)(c - 1)), W1(ic[0])).v;
  }
  // The piece of a limit in cell c: the end pieces outside the partition,
  // else c - 1 left of knot c and c from it on (a NaN limit takes c).
  int64_t piece(int64_t c, T s) const {
    if (c < 1) return 0;
    if (c > g.nx - 1) return g.nx - 1;
    return knot(c) > s ? c - 1 : c;
  }
};

template <typename T>
struct KnotFunction {
  using W1 = typename simd::lanes_of<T>::one;
  const Geometry<T> &g;
  const Knots<T> &kn;
  const T *coef;

  T offset(T s, int64_t k) const { return g.offset(s, k); }
  // A partition wider than 2^496 or narrower than 2^-494 (float 2^48,
  // 2^-46): whole pieces too are scaled, one by one.
  bool scaledPieces = MeanScale<T>(g.last() - g.x0, T(0)).active();

  // The integral of piece k from a to b in the mean form, scaled as the
  // offsets need.
  T piece_integral(int64_t k, T a, T b, T s = 0) const {
    W1 c[3];
    load_pieces<3>(coef, k, c);
    T A = offset(a, k), B = offset(b, k), length = b - a;
    const MeanScale<T> m(A, B);
    if (m.active()) m.scale(c), A = A * m.down, B = B * m.down, s = s * m.down, length = b * m.down - a * m.down;
    const T S = A + B;
    const T bracket = mul_add(W1(mul_add(W1(S), W1(S), W1(-(A * B))).v), W1((c[2] * W1(kThird<T>)).v),
                              W1(mul_add(W1(S), W1((c[1] * W1((T)0.5)).v), c[0]).v)).v;
    const T v = mul_add(W1(length), W1(bracket), W1(s)).v;
    return m.active() ? v * m.up : v;
  }
  // From lower (piece l) to upper (piece u), the pieces added one by one.
  T pair(T lower, int64_t l, T upper, int64_t u) const {
    if (l > u) return -pair(upper, u, lower, l);
    if (l == u) return piece_integral(l, lower, upper);
    T s = piece_integral(l, lower, kn.knot(l + 1));
    s = add_in_order(*this, s, l + 1, u);
    return piece_integral(u, kn.knot(u), upper, s);
  }

  // Whole piece m, from knot m to knot m + 1, alone or in lanes by the same
  // operations.
  using W = typename simd::lanes_of<T>::wide;
  using Term = T;
  static constexpr int64_t kTermLanes = W::lanes;
  static constexpr bool kPartialSums = false;
  T term(int64_t m) const { return piece_integral(m, kn.knot(m), kn.knot(m + 1)); }
  T accumulate(T s, T v) const { return s + v; }
  // Knots read (a list) or formed (midpoints) a vector at a time: on a
  // general partition, the knots not evenly spaced.
  bool vectorKnots = !g.uniform && (kn.ic ? !kn.even : true);
  void terms(int64_t m, T *out) const {
    if (scaledPieces) {
      for (int64_t l = 0; l < kTermLanes; ++l) out[l] = term(m + l);
      return;
    }
    W c[3], A, B;
    load_pieces<3>(coef, m, c);
    if (vectorKnots) {
      const W centre = W::load(g.x + m);
      W a, b;
      if (kn.ic) {
        a = W::load(kn.ic + m), b = W::load(kn.ic + m + 1);
      } else {
        a = (centre + W::load(g.x + m - 1)) * W((T)0.5), b = (W::load(g.x + m + 1) + centre) * W((T)0.5);
      }
      A = a - centre, B = b - centre;
      const W S = A + B;
      const W bracket = mul_add(mul_add(S, S, -(A * B)), c[2] * W(kThird<T>), mul_add(S, c[1] * W((T)0.5), c[0]));
      (bracket * (b - a)).store(out);
      return;
    }
    alignas(32) T a[W::lanes], b[W::lanes], centre[W::lanes];
    for (int l = 0; l < W::lanes; ++l) a[l] = kn.knot(m + l), b[l] = kn.knot(m + l + 1), centre[l] = g.point(m + l);
    A = W::load(a) - W::load(centre), B = W::load(b) - W::load(centre);
    const W S = A + B;
    const W bracket = mul_add(mul_add(S, S, -(A * B)), c[2] * W(kThird<T>), mul_add(S, c[1] * W((T)0.5), c[0]));
    (bracket * (W::load(b) - W::load(a))).store(out);
  }
};

// ---------------------------------------------------------------------------
// Step-wise constant kinds: the function values, value k of function f at
// y[0][k ny + f] (point-major storage) or y[f][k]
// ---------------------------------------------------------------------------

template <typename T>
struct Values {
  const T *base;
  int64_t stride;
  Values(void *const *values, int64_t yHint, int64_t ny, int64_t f)
      : base(yHint == DF_STORAGE_COLS ? static_cast<const T *>(values[0]) + f : static_cast<const T *>(values[f])),
        stride(yHint == DF_STORAGE_COLS ? ny : 1) {}
  T operator[](int64_t k) const { return base[k * stride]; }
};

// The whole cells of a step kind: width times value.  Single precision
// forms each term in double (the product of two floats is exact there) and
// adds it to the running sum in cell order, rounded to float after every
// cell; double precision sums long runs in partial sums.  Right steps
// weight cell (x[i-1], x[i]) with v[i], left steps cell (x[i], x[i+1]).
template <typename T, bool Right>
struct StepCells {
  using W = typename simd::lanes_of<T>::wide;
  using Term = std::conditional_t<sizeof(T) == 4, double, T>;
  static constexpr int64_t kTermLanes = W::lanes;
  static constexpr bool kPartialSums = sizeof(T) == 8;
  const Geometry<T> &g;
  const Values<T> &v;

  T width(int64_t i) const {
    if (g.uniform) return g.h;
    return Right ? g.x[i] - g.x[i - 1] : g.x[i + 1] - g.x[i];
  }
  Term term(int64_t i) const { return (Term)width(i) * (Term)v[i]; }
  T accumulate(T s, Term t) const { return (T)((Term)s + t); }
  W widths(int64_t i) const {
    if (g.uniform) return W(g.h);
    return Right ? W::load(g.x + i) - W::load(g.x + i - 1) : W::load(g.x + i + 1) - W::load(g.x + i);
  }
  W term_lanes(int64_t i) const { return widths(i) * gather_stride<W>(v.base + i * v.stride, v.stride); }
  void terms(int64_t i, Term *out) const {
    const W w = widths(i);
    const W values = gather_stride<W>(v.base + i * v.stride, v.stride);
    if constexpr (sizeof(T) == 4) {
      alignas(32) T wb[W::lanes], vb[W::lanes];
      w.store(wb), values.store(vb);
      for (int l = 0; l < W::lanes; ++l) out[l] = (double)wb[l] * (double)vb[l];
    } else {
      (w * values).store(out);
    }
  }
};

// Right-continuous steps: the value of a cell's right point, a point's own
// value; v[0] left of the partition and v[nx - 1] right of it.
template <typename T>
struct StepRightFunction {
  using W1 = typename simd::lanes_of<T>::one;
  const Geometry<T> &g;
  Values<T> v;
  // s plus the whole cells a + 1 ... b - 1, from point a to point b - 1,
  // out of line as the frames had it before the run was closed.
  [[gnu::noinline]] T run(T s, int64_t a, int64_t b, T from, T to) const {
    return g.close_steps(add_in_order(StepCells<T, true>{g, v}, s, a + 1, b), b - 1 - a, from, to, v[b]);
  }

  // The step index of a limit in cell c: c, less 1 from nx on, less 1 more
  // on the point that opens the cell (the last point keeps nx - 1).
  int64_t index(int64_t c, T s) const {
    int64_t j = c - (c >= g.nx ? 1 : 0);
    if (c > 0 && c <= g.nx && s == g.point(c - 1) && !(s == g.last())) --j;
    return j < 0 ? 0 : j > g.nx - 1 ? g.nx - 1 : j;
  }
  // From lo (index a) to hi (index b), a <= b: up to point a at v[a], the
  // whole cells a + 1 ... b - 1, from point b - 1 at v[b].
  T integral(T lo, int64_t a, T hi, int64_t b, T s = 0) const {
    if (a > b) return s - integral(hi, b, lo, a);
    if (a == b) return mul_add(W1(hi - lo), W1(v[a]), W1(s)).v;
    const T from = g.point(a), to = g.point(b - 1);
    s = mul_add(W1(from - lo), W1(v[a]), W1(s)).v;
    s = run(s, a, b, from, to);
    return mul_add(W1(hi - to), W1(v[b]), W1(s)).v;
  }
  T pair(T lower, int64_t cl, T upper, int64_t cu) const {
    return integral(lower, index(cl, lower), upper, index(cu, upper));
  }
  T outside_left(T a, T b) const { return (b - a) * v[0]; }
  T outside_right(T a, T b) const { return (b - a) * v[g.nx - 1]; }
  // Between the pair's limits clipped to the partition: a clipped end keeps
  // the index of the limit beyond it (0 or nx - 1).
  T inside(T a, int64_t cl, T b, int64_t cu, T lower, T upper, T s) const {
    return integral(a, index(cl, lower), b, index(cu, upper), s);
  }
};

// Left-continuous steps: the value of a cell's left point; v[0] left of the
// partition and v[nx - 1] from its last point on.
template <typename T>
struct StepLeftFunction {
  using W1 = typename simd::lanes_of<T>::one;
  const Geometry<T> &g;
  Values<T> v;
  // From point a + 1 to point b.
  [[gnu::noinline]] T run(T s, int64_t a, int64_t b, T from, T to) const {
    return g.close_steps(add_in_order(StepCells<T, false>{g, v}, s, a + 1, b), b - 1 - a, from, to, v[b]);
  }

  int64_t index(int64_t c) const { return c < 1 ? 0 : c > g.nx ? g.nx - 1 : c - 1; }
  // From lo (index a) to hi (index b), a <= b: up to point a + 1 at v[a],
  // the whole cells a + 1 ... b - 1, from point b at v[b].
  T integral(T lo, int64_t a, T hi, int64_t b, T s = 0) const {
    if (a > b) return s - integral(hi, b, lo, a);
    if (a == b) return mul_add(W1(hi - lo), W1(v[a]), W1(s)).v;
    const T from = g.point(a + 1), to = g.point(b);
    s = mul_add(W1(from - lo), W1(v[a]), W1(s)).v;
    s = run(s, a, b, from, to);
    return mul_add(W1(hi - to), W1(v[b]), W1(s)).v;
  }
  T pair(T lower, int64_t cl, T upper, int64_t cu) const {
    return integral(lower, index(cl), upper, index(cu));
  }
  T outside_left(T a, T b) const { return (b - a) * v[0]; }
  // Right of the last point the last value, as the plain kernel and
  // interpolation take it.
  T outside_right(T a, T b) const { return (b - a) * v[g.nx - 1]; }
  T inside(T a, int64_t cl, T b, int64_t cu, T, T, T s) const { return integral(a, index(cl), b, index(cu), s); }
};

// ---------------------------------------------------------------------------
// The kinds: what the two frames ask of each
// ---------------------------------------------------------------------------

// The frames see function f of a kind through a view:
//   pair(lower, cl, upper, cu)   the integral of an ordered pair (plain form)
//   outside_left(a, b), outside_right(a, b)   the continued end pieces
//   inside(a, cl, b, cu, lower, upper, s)     s plus the integral from a to b,
//       the part inside the partition of the pair (lower, upper)

// Kinds over the nx - 1 cells of the partition.
template <class Inner, typename T>
struct CellView {
  const Geometry<T> &g;
  const Inner &fn;
  T pair(T lower, int64_t cl, T upper, int64_t cu) const {
    return direct(fn, g, lower, g.piece(cl), upper, g.piece(cu));
  }
  T outside_left(T a, T b) const { return fn.part(0, a, b); }
  T outside_right(T a, T b) const { return fn.part(g.nx - 2, a, b); }
  T inside(T a, int64_t cl, T b, int64_t cu, T, T, T s) const {
    return s + direct(fn, g, a, g.piece(cl), b, g.piece(cu));
  }
};

template <typename T>
struct KnotView {
  const Geometry<T> &g;
  const KnotFunction<T> &fn;
  T pair(T lower, int64_t cl, T upper, int64_t cu) const {
    return fn.pair(lower, fn.kn.piece(cl, lower), upper, fn.kn.piece(cu, upper));
  }
  T outside_left(T a, T b) const { return fn.piece_integral(0, a, b); }
  T outside_right(T a, T b) const { return fn.piece_integral(g.nx - 1, a, b); }
  T inside(T a, int64_t cl, T b, int64_t cu, T lower, T upper, T s) const {
    return s + fn.pair(a, fn.kn.piece(cl, lower), b, fn.kn.piece(cu, upper));
  }
};

// Every kind: the function of f (made where a part needs it: a caller's
// own interpolant has no coefficients), its view, whether the plain form
// uses the driver's span sums, and whether the inside part of a pair ends
// at the points of its limits' pieces (else at the partition's ends).
template <class P>
struct PolyKind {
  static constexpr bool kSpan = true, kCellBounds = true;
  template <typename T>
  struct Fn {
    PolyFunction<P, T> fn;
    Fn(const Geometry<T> &g, const UniformPowers<T> &p, void *const *coeffs, const T *, int64_t, int64_t,
       void *const *, int64_t, int64_t, int64_t f)
        : fn{g, static_cast<const T *>(coeffs[f]), p} {}
    CellView<PolyFunction<P, T>, T> view(const Geometry<T> &g) const { return {g, fn}; }
  };
};
using LinearKind = PolyKind<LinearPoly>;
using QuadraticKind = PolyKind<QuadraticPoly>;
using CubicKind = PolyKind<CubicPoly>;

struct GeneralKind {
  static constexpr bool kSpan = true, kCellBounds = true;
  template <typename T>
  struct Fn {
    GeneralFunction<T> fn;
    Fn(const Geometry<T> &g, const UniformPowers<T> &, void *const *coeffs, const T *, int64_t, int64_t order,
       void *const *, int64_t, int64_t, int64_t f)
        : fn{g, order > 0 ? static_cast<const T *>(coeffs[f]) : nullptr, order > 0 ? (int)order : 0} {}
    CellView<GeneralFunction<T>, T> view(const Geometry<T> &g) const { return {g, fn}; }
  };
};

struct QuadraticICKind {
  static constexpr bool kSpan = false, kCellBounds = false;
  template <typename T>
  struct Fn {
    Knots<T> kn;
    KnotFunction<T> fn;
    Fn(const Geometry<T> &g, const UniformPowers<T> &, void *const *coeffs, const T *ic, int64_t icType, int64_t,
       void *const *, int64_t, int64_t, int64_t f)
        : kn(g, ic, icType), fn{g, kn, static_cast<const T *>(coeffs[f])} {}
    Fn(const Fn &) = delete;
    KnotView<T> view(const Geometry<T> &g) const { return {g, fn}; }
  };
};

template <template <typename> class Function>
struct StepKind {
  static constexpr bool kSpan = false, kCellBounds = false;
  template <typename T>
  struct Fn {
    Function<T> fn;
    Fn(const Geometry<T> &g, const UniformPowers<T> &, void *const *, const T *, int64_t, int64_t,
       void *const *values, int64_t yHint, int64_t ny, int64_t f)
        : fn{g, Values<T>(values, yHint, ny, f)} {}
    const Function<T> &view(const Geometry<T> &) const { return fn; }
  };
};
using StepRightKind = StepKind<StepRightFunction>;
using StepLeftKind = StepKind<StepLeftFunction>;

// ---------------------------------------------------------------------------
// The frames
// ---------------------------------------------------------------------------

template <class K, typename T>
int plain_frame(DF_INTEG_KERNEL_PARAMS(T)) {
  (void)llimHint, (void)rlimHint, (void)lDataHint, (void)rDataHint, (void)leCallback, (void)leParams,
      (void)reCallback, (void)reParams, (void)iCallback, (void)iParams;
  if (pairCount < 1) return 0;
  const Geometry<T> g(nx, x, xHint, partitionStep);
  const UniformPowers<T> powers(partitionStep);
  const typename K::template Fn<T> own(g, powers, coeffs, ic, icType, order, values, yHint, ny, funcIndex);
  const auto view = own.view(g);
  Span<T> sp{};
  if constexpr (K::kSpan) {
    if (peakSumsValid) {
      sp = {true, g.piece(peakCellA), g.piece(peakCellB), g.piece(peakCellC), g.piece(peakCellD),
            peakSums[2 * funcIndex], peakSums[2 * funcIndex + 1]};
      // The sums stand for the pieces between the cells only when these
      // ascend, as the driver lays them out.
      sp.valid = sp.A < sp.B && sp.B < sp.C && sp.C < sp.D;
    }
  }
  for (int64_t i = 0; i < pairCount; ++i) {
    const Ordered<T> p = order_pair(leftLimits[i], leftCells[i], rightLimits[i], rightCells[i]);
    T v;
    if constexpr (K::kSpan) {
      v = sp.valid ? with_span(own.fn, g, sp, p.lower, g.piece(p.cl), p.upper, g.piece(p.cu))
                   : view.pair(p.lower, p.cl, p.upper, p.cu);
    } else {
      v = view.pair(p.lower, p.cl, p.upper, p.cu);
    }
    results[i] = p.sign * v;
  }
  return 0;
}

// The callback frame: per pair, the parts left of the partition, right of
// it and inside it, in that order, each from its callback when given (the
// scratch cleared before every call, so a callback that leaves a value
// alone adds 0) or from the kind; then the sign.
template <class K, typename T>
int user_frame(DF_INTEG_USER_KERNEL_PARAMS(T)) {
  (void)lDataHint, (void)rDataHint, (void)intWidth;
  if (pairCount < 1) return 0;
  const Geometry<T> g(nx, x, xHint, partitionStep);
  const UniformPowers<T> powers(partitionStep);
  const T x0 = g.x0, xr = g.last();
  T *scratch = rowBuffer;
  const int64_t one = 1;
  int status = 0;
  const auto call = [&](IntegrCallback<T> cb, const void *params, int64_t lc, T a, int64_t rc, T b, T *row) {
    std::memset(scratch, 0, (size_t)ny * sizeof(T));
    const int st = cb(&one, &lc, &a, &rc, &b, scratch, params, nullptr);
    if (st < 0) return st;
    status = st;
    for (int64_t f = 0; f < ny; ++f) row[f] = row[f] + scratch[f];
    return 0;
  };
  const auto each_function = [&](auto &&part) {
    for (int64_t f = 0; f < ny; ++f) {
      const typename K::template Fn<T> own(g, powers, coeffs, ic, icType, order, values, yHint, ny, f);
      part(own.view(g), f);
    }
  };
  for (int64_t i = 0; i < pairCount; ++i) {
    const Ordered<T> p = order_pair(leftLimits[i], leftCells[i], rightLimits[i], rightCells[i]);
    T *row = rowBuffer + (i + 1) * ny;
    for (int64_t f = 0; f < ny; ++f) row[f] = 0;
    // The parts' ends: a limit clipped to the partition, a NaN limit kept,
    // and never a start beyond the end (on a uniform partition a limit just
    // beyond the last point can have the cell the rounded formula gives).
    if (p.cl == 0) {
      const T b = p.upper > x0 ? x0 : p.upper;
      if (leCallback) {
        if (const int st = call(leCallback, leParams, 0, p.lower, 0, b, row)) return st;
      } else {
        each_function([&](const auto &view, int64_t f) { row[f] = row[f] + view.outside_left(p.lower, b); });
      }
    }
    if (p.cu == nx) {
      T a = p.lower < xr ? xr : p.lower;
      a = a > p.upper ? p.upper : a;
      if (reCallback) {
        if (const int st = call(reCallback, reParams, nx, a, nx, p.upper, row)) return st;
      } else {
        each_function([&](const auto &view, int64_t f) { row[f] = row[f] + view.outside_right(a, p.upper); });
      }
    }
    if (p.cl != nx && p.cu != 0) {
      T xl = x0, xu = xr;
      if constexpr (K::kCellBounds) xl = g.point(g.piece(p.cl)), xu = g.point(g.piece(p.cu) + 1);
      const T b = p.upper > xu ? xu : p.upper;
      T a = p.lower < xl ? xl : p.lower;
      a = a > b ? b : a;
      if (iCallback) {
        if (const int st = call(iCallback, iParams, p.cl, a, p.cu, b, row)) return st;
      } else {
        each_function([&](const auto &view, int64_t f) {
          row[f] = view.inside(a, p.cl, b, p.cu, p.lower, p.upper, row[f]);
        });
      }
    }
    for (int64_t f = 0; f < ny; ++f) row[f] = p.sign * row[f];
  }
  return status;
}

}  // namespace

// ---------------------------------------------------------------------------
// The 28 kernels and the four tables, from one list of the kinds
// ---------------------------------------------------------------------------

#define DF_INTEG_KINDS(X, ...)                                                               \
  X(Linear, __VA_ARGS__) X(Quadratic, __VA_ARGS__) X(Cubic, __VA_ARGS__) X(QuadraticIC, __VA_ARGS__) \
  X(General, __VA_ARGS__) X(StepRight, __VA_ARGS__) X(StepLeft, __VA_ARGS__)

#define DF_INTEG_KERNEL(K, p, T)                                                          \
  extern "C" int cvn_df_kernel_##p##DFInteg##K(DF_INTEG_KERNEL_PARAMS(T)) {                \
    return plain_frame<K##Kind, T>(DF_INTEG_KERNEL_ARGS);                                 \
  }                                                                                       \
  extern "C" int cvn_df_kernel_##p##DFInteg##K##User(DF_INTEG_USER_KERNEL_PARAMS(T)) {     \
    return user_frame<K##Kind, T>(DF_INTEG_USER_KERNEL_ARGS);                             \
  }
#define DF_INTEG_PLAIN_ENTRY(K, p, T) &cvn_df_kernel_##p##DFInteg##K,
#define DF_INTEG_USER_ENTRY(K, p, T) &cvn_df_kernel_##p##DFInteg##K##User,
#define DF_INTEG_TABLES(p, T)                                                                 \
  DF_INTEG_KINDS(DF_INTEG_KERNEL, p, T)                                                       \
  const DFIntegKernel<T> p##DFIntegKernels[kIntegKinds] = {DF_INTEG_KINDS(DF_INTEG_PLAIN_ENTRY, p, T)}; \
  const DFIntegUserKernel<T> p##DFIntegUserKernels[kIntegKinds] = {DF_INTEG_KINDS(DF_INTEG_USER_ENTRY, p, T)};

DF_INTEG_TABLES(s, float)
DF_INTEG_TABLES(d, double)

}  // namespace cvn::df
