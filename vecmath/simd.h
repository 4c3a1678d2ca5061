// A thin layer of lane types for writing vector arithmetic once.
//
// Each type holds L lanes of one element type and comes with an integer type
// of the same lane width (I) and a mask type (M):
//
//   AVX2 build only   f32x8 / i32x8   f64x4 / i64x4   (256-bit)
//   both builds       f32x4 / i32x4   f64x2 / i64x2   (128-bit; the widest of
//                                                      the compatible build)
//   both builds       f32x1 / i32x1   f64x1 / i64x1   (one lane)
//
// An algorithm written as a template over the float type computes the same
// bits at every width: each operation here is one correctly rounded IEEE
// operation per lane (negation flips the sign bit), the one-lane types use the scalar form of the same
// instruction, and nothing is fused unless fma() is written.  fma() exists in
// the AVX2 build only, so that an algorithm of the compatible build cannot
// fuse by accident.
//
// Comparisons of floats are quiet (no invalid flag for a quiet NaN) and
// ordered; not_le(a, b), the same as ~(a <= b) in one comparison, holds for
// NaN lanes; gt_signalling() and lt_signalling() are the ordered
// comparisons that signal on a quiet NaN too.  In the compatible build the
// 128-bit float types have only ==: the legacy SSE encodings of the others
// signal on quiet NaNs, so its tests are written on the integer bits.
//
// Integer lanes wrap on overflow; mul_lo keeps the low half of a product.
// Shifts are named for their kind: sll, srl (logical) and sra (arithmetic,
// 32-bit lanes only).  Table lookups: gather()
// (the hardware gather in the 256-bit types, element loads elsewhere) and
// lookup8() (a permutation of an 8-entry table), gather_pair() and
// gather_row4() (two or four adjacent doubles per lane, as 16- or 32-byte
// loads), gather_rows() (a short row of a table per lane, one vector per
// column); lookup() and lookup_pair() (one or two adjacent entries per lane)
// load element by element in every type, where a hardware gather would
// cost more than the loads, and lookup32() reads a 32-entry float table by
// permutations in the 256-bit type.  The AVX2 build also has the
// processor's reciprocal estimate and rounding to an integer.  Float lanes
// widen exactly to double lanes and narrow back (DoubleLanes), and truncate
// to 32-bit integers.  max() and min() follow the SIMD instructions' rule
// for NaNs.  Complex elements load and store as a vector of real and one of
// imaginary parts (load_complex, store_complex).
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <type_traits>

#include "vecmath/estimate.h"

namespace cvn::simd {

// Keeps a value out of the compiler's sight, so that an operation meant to
// raise a flag or make an infinity at run time is not folded away.
template <typename T>
inline T opaque(T x) {
  if constexpr (sizeof(T) <= 8)
    __asm__ volatile("" : "+x"(x));
  else
    __asm__ volatile("" : "+m"(x));  // x87 extended
  return x;
}

// ---------------------------------------------------------------------------
// NaN operands
// ---------------------------------------------------------------------------
// When several operands of an addition, a product or a fused product are
// NaNs, x86 returns the first of them, and which one comes first is the
// compiler's choice (it may commute them, or pick another fma form).  A
// kernel must therefore settle every lane where NaNs can meet with a select.
// The check build of the library (tests only) makes the choice a switch
// (vecmath/check.cpp), so that a test can run a kernel under other orders
// and see a result that still hangs on them.
#if CVN_XEL_CHECK_BUILD
// 0: as compiled; 1: the first NaN as written; 2: the last; 3: the first or
// the last by the site of the operation in the code, as a compiler might
// choose.  The site is the path of the three calls above the operation
// (helpers such as mul_add are calls in the check build, which is not
// optimised and keeps frame pointers).
int nan_order(const void *caller, const void *caller2, const void *caller3);
extern int nan_order_set;  // nan_order() is not 0

template <class L, class... A>
[[gnu::noinline]] L settle_nans_now(L r, A... operands) {
  using T = typename L::elem;
  // Safe here: the check build keeps frame pointers throughout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wframe-address"
  const int order = nan_order(__builtin_return_address(1), __builtin_return_address(2),
                              __builtin_return_address(3));
#pragma GCC diagnostic pop
  if (order == 0) return r;
  constexpr int n = L::lanes, k = sizeof...(A);
  T out[n], in[k][n];
  r.store(out);
  int j = 0;
  (operands.store(in[j++]), ...);
  for (int lane = 0; lane < n; ++lane) {
    int nans = 0, first = -1, last = -1;
    for (int i = 0; i < k; ++i)
      if (__builtin_isnan(in[i][lane])) {
        ++nans;
        if (first < 0) first = i;
        last = i;
      }
    if (nans < 2) continue;
    using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    constexpr U quiet = sizeof(T) == 4 ? U(0x00400000) : U(0x0008000000000000);
    out[lane] = std::bit_cast<T>(std::bit_cast<U>(in[order == 1 ? first : last][lane]) | quiet);
  }
  return L::load(out);
}
template <class L, class... A>
[[gnu::always_inline]] inline L settle_nans(L r, A... operands) {
  return nan_order_set ? settle_nans_now<L>(r, operands...) : r;
}
#define CVN_SIMD_NANS(L, r, ...) settle_nans<L>(L(r), __VA_ARGS__)
#else
#define CVN_SIMD_NANS(L, r, ...) (r)
#endif

// ---------------------------------------------------------------------------
// One lane
// ---------------------------------------------------------------------------

struct m1 {
  bool v;
};
inline m1 operator&(m1 a, m1 b) { return {a.v && b.v}; }
inline m1 operator|(m1 a, m1 b) { return {a.v || b.v}; }
inline m1 operator~(m1 a) { return {!a.v}; }
inline unsigned movemask(m1 a) { return a.v ? 1u : 0u; }

// Integer lanes of one element, the common shape of i32x1 and i64x1.
template <typename S>
struct int1 {
  using U = std::make_unsigned_t<S>;
  static constexpr int lanes = 1;
  S v;
  int1() = default;
  constexpr int1(S x) : v(x) {}
  friend int1 operator+(int1 a, int1 b) { return S(U(a.v) + U(b.v)); }
  friend int1 operator-(int1 a, int1 b) { return S(U(a.v) - U(b.v)); }
  friend int1 operator&(int1 a, int1 b) { return S(a.v & b.v); }
  friend int1 operator|(int1 a, int1 b) { return S(a.v | b.v); }
  friend int1 operator^(int1 a, int1 b) { return S(a.v ^ b.v); }
  // The low half of the product.
  friend int1 mul_lo(int1 a, int1 b) { return S(U(a.v) * U(b.v)); }
  friend m1 operator<(int1 a, int1 b) { return {a.v < b.v}; }
  friend m1 operator==(int1 a, int1 b) { return {a.v == b.v}; }
  friend m1 operator>(int1 a, int1 b) { return {a.v > b.v}; }
  friend int1 sll(int1 a, int n) { return S(U(a.v) << n); }
  friend int1 srl(int1 a, int n) { return S(U(a.v) >> n); }
  friend int1 select(m1 m, int1 a, int1 b) { return m.v ? a : b; }
  // Product of the low 32 bits of each operand, unsigned, 64 bits wide.
  friend int1 mul_u32(int1 a, int1 b) { return S(uint64_t(uint32_t(a.v)) * uint32_t(b.v)); }
  void store(U *p) const { *p = U(v); }
};
using i32x1 = int1<int32_t>;
using i64x1 = int1<int64_t>;
inline i32x1 sra(i32x1 a, int n) { return a.v >> n; }

template <typename T, typename S>
struct float1 {
  using elem = T;
  using I = int1<S>;
  using M = m1;
  static constexpr int lanes = 1;
  T v;
  float1() = default;
  constexpr float1(T x) : v(x) {}
  static float1 from_bits(std::make_unsigned_t<S> b) { return std::bit_cast<T>(b); }
  static float1 load(const T *p) { return *p; }
  void store(T *p) const { *p = v; }
  friend float1 operator+(float1 a, float1 b) { return CVN_SIMD_NANS(float1, a.v + b.v, a, b); }
  friend float1 operator-(float1 a, float1 b) { return a.v - b.v; }
  friend float1 operator-(float1 a) { return -a.v; }
  friend float1 operator*(float1 a, float1 b) { return CVN_SIMD_NANS(float1, a.v * b.v, a, b); }
  friend float1 operator/(float1 a, float1 b) { return a.v / b.v; }
  friend float1 sqrt(float1 a) {
    if constexpr (sizeof(T) == 4)
      return __builtin_sqrtf(a.v);
    else
      return __builtin_sqrt(a.v);
  }
  friend m1 operator==(float1 a, float1 b) { return {a.v == b.v}; }
  friend m1 not_le(float1 a, float1 b) { return {!__builtin_islessequal(a.v, b.v)}; }
  friend m1 operator<(float1 a, float1 b) { return {__builtin_isless(a.v, b.v) != 0}; }
  friend m1 operator<=(float1 a, float1 b) { return {__builtin_islessequal(a.v, b.v) != 0}; }
  friend m1 operator>(float1 a, float1 b) { return {__builtin_isgreater(a.v, b.v) != 0}; }
  friend m1 operator>=(float1 a, float1 b) { return {__builtin_isgreaterequal(a.v, b.v) != 0}; }
  friend float1 select(m1 m, float1 a, float1 b) { return m.v ? a : b; }
  friend I as_int(float1 a) { return std::bit_cast<S>(a.v); }
#if CVN_XEL_AVX2
  friend float1 fma(float1 a, float1 b, float1 c) {
    if constexpr (sizeof(T) == 4)
      return CVN_SIMD_NANS(float1, __builtin_fmaf(a.v, b.v, c.v), a, b, c);
    else
      return CVN_SIMD_NANS(float1, __builtin_fma(a.v, b.v, c.v), a, b, c);
  }
  // c - a b, rounded once.
  friend float1 fnma(float1 a, float1 b, float1 c) { return fma(float1(-a.v), b, c); }
#endif
};
using f32x1 = float1<float, int32_t>;
using f64x1 = float1<double, int64_t>;

// x itself, computed even where no lane uses it: with the one-lane type the
// compiler could skip an operation whose flag a kernel raises (by turning a
// select into a branch).
template <class L>
[[gnu::always_inline]] inline L computed(L x) {
  return x;
}
[[gnu::always_inline]] inline f32x1 computed(f32x1 x) { return opaque(x.v); }
[[gnu::always_inline]] inline f64x1 computed(f64x1 x) { return opaque(x.v); }

inline f32x1 as_float(i32x1 a) { return std::bit_cast<float>(a.v); }
inline f64x1 as_float(i64x1 a) { return std::bit_cast<double>(a.v); }
inline f32x1 gather(const float *table, i32x1 index) { return table[index.v]; }
inline f64x1 gather(const double *table, i64x1 index) { return table[index.v]; }
// Two adjacent entries per lane: table[index] and table[index + 1].
inline void gather_pair(const double *table, i64x1 index, f64x1 &first, f64x1 &second) {
  first = table[index.v];
  second = table[index.v + 1];
}
// Four adjacent entries per lane: cK = table[index + K].
inline void gather_row4(const double *table, i64x1 index, f64x1 &c0, f64x1 &c1, f64x1 &c2,
                        f64x1 &c3) {
  const double *row = table + index.v;
  c0 = row[0], c1 = row[1], c2 = row[2], c3 = row[3];
}
// The same with the row offsets of the lanes read from memory (k[0] here).
inline void lookup_row4(const double *table, const int32_t *k, f64x1 &c0, f64x1 &c1, f64x1 &c2,
                        f64x1 &c3) {
  gather_row4(table, i64x1(k[0]), c0, c1, c2, c3);
}
inline f32x1 lookup(const float *table, i32x1 index) { return table[index.v]; }
inline f32x1 lookup32(const float *table, i32x1 index) { return table[index.v]; }
inline f64x1 lookup(const double *table, i64x1 index) { return table[index.v]; }
template <class L>
inline void lookup_pair(const typename L::elem *table, typename L::I index, L &first, L &second) {
  first = table[index.v];
  second = table[index.v + 1];
}
inline f32x1 to_float(i32x1 a) { return (float)a.v; }
// Entry index & 7 of an 8-entry table.
inline f32x1 lookup8(const float *table, i32x1 index) { return table[index.v & 7]; }
// Conversions between float and double lanes of the same count: exact
// widening, narrowing rounded by the MXCSR (denormals-are-zero and
// flush-to-zero apply).
inline f64x1 widen(f32x1 a) { return (double)a.v; }
inline f32x1 narrow(f64x1 a) { return (float)a.v; }
// The integer toward zero; out of range and NaN give 0x80000000 and raise
// invalid.
inline i32x1 truncate(f32x1 a) { return _mm_cvttss_si32(_mm_set_ss(a.v)); }
#if CVN_XEL_AVX2
// The processor's estimate of 1/a (relative error at most 1.5 2^-12) for a
// rounded to float, widened back; the scalar and packed instructions give
// the same estimate.
inline f64x1 reciprocal_estimate(f64x1 a) {
  return (double)cvn::xel::estimate::rcp_ss((float)a.v);
}
// The nearest integer, ties to even, without flags.
inline f64x1 round_even(f64x1 a) {
  const __m128d v = _mm_set_sd(a.v);
  return _mm_cvtsd_f64(_mm_round_sd(v, v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}
inline f32x1 reciprocal_estimate(f32x1 a) { return cvn::xel::estimate::rcp_ss(a.v); }
inline f32x1 round_even(f32x1 a) {
  const __m128 v = _mm_set_ss(a.v);
  return _mm_cvtss_f32(_mm_round_ss(v, v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}
#endif
// The larger and the smaller of a and b by the rule of the SIMD
// instructions: b when either is a NaN (or both are zeros).
inline f32x1 max(f32x1 a, f32x1 b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a.v), _mm_set_ss(b.v))); }
inline f32x1 min(f32x1 a, f32x1 b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a.v), _mm_set_ss(b.v))); }
inline f64x1 max(f64x1 a, f64x1 b) { return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a.v), _mm_set_sd(b.v))); }
inline f64x1 min(f64x1 a, f64x1 b) { return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a.v), _mm_set_sd(b.v))); }
// a > b and a < b by the signalling ordered comparison: a quiet NaN
// operand raises the invalid flag as a signalling one does (the comparisons
// above are quiet).
inline m1 gt_signalling(f32x1 a, f32x1 b) { return {_mm_comigt_ss(_mm_set_ss(a.v), _mm_set_ss(b.v)) != 0}; }
inline m1 lt_signalling(f32x1 a, f32x1 b) { return {_mm_comilt_ss(_mm_set_ss(a.v), _mm_set_ss(b.v)) != 0}; }
inline m1 gt_signalling(f64x1 a, f64x1 b) { return {_mm_comigt_sd(_mm_set_sd(a.v), _mm_set_sd(b.v)) != 0}; }
inline m1 lt_signalling(f64x1 a, f64x1 b) { return {_mm_comilt_sd(_mm_set_sd(a.v), _mm_set_sd(b.v)) != 0}; }
// Exact for 0 <= a < 2^52 (exponent fields and table indices).
inline f64x1 to_double(i64x1 a) { return (double)a.v; }

// ---------------------------------------------------------------------------
// 256-bit lanes with fma (AVX2 build)
// ---------------------------------------------------------------------------
#if CVN_XEL_AVX2

struct m32x8 {
  __m256 v;
};
struct m64x4 {
  __m256d v;
};
inline m32x8 operator&(m32x8 a, m32x8 b) { return {_mm256_and_ps(a.v, b.v)}; }
inline m32x8 operator|(m32x8 a, m32x8 b) { return {_mm256_or_ps(a.v, b.v)}; }
inline m32x8 operator~(m32x8 a) {
  return {_mm256_xor_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))};
}
inline unsigned movemask(m32x8 a) { return (unsigned)_mm256_movemask_ps(a.v); }
inline m64x4 operator&(m64x4 a, m64x4 b) { return {_mm256_and_pd(a.v, b.v)}; }
inline m64x4 operator|(m64x4 a, m64x4 b) { return {_mm256_or_pd(a.v, b.v)}; }
inline m64x4 operator~(m64x4 a) {
  return {_mm256_xor_pd(a.v, _mm256_castsi256_pd(_mm256_set1_epi32(-1)))};
}
inline unsigned movemask(m64x4 a) { return (unsigned)_mm256_movemask_pd(a.v); }

struct i32x8 {
  static constexpr int lanes = 8;
  __m256i v;
  i32x8() = default;
  i32x8(__m256i x) : v(x) {}
  i32x8(int32_t x) : v(_mm256_set1_epi32(x)) {}
  static i32x8 load(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  void store(uint32_t *p) const { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
  friend i32x8 operator+(i32x8 a, i32x8 b) { return _mm256_add_epi32(a.v, b.v); }
  friend i32x8 operator-(i32x8 a, i32x8 b) { return _mm256_sub_epi32(a.v, b.v); }
  friend i32x8 operator&(i32x8 a, i32x8 b) { return _mm256_and_si256(a.v, b.v); }
  friend i32x8 operator|(i32x8 a, i32x8 b) { return _mm256_or_si256(a.v, b.v); }
  friend i32x8 operator^(i32x8 a, i32x8 b) { return _mm256_xor_si256(a.v, b.v); }
  friend i32x8 mul_lo(i32x8 a, i32x8 b) { return _mm256_mullo_epi32(a.v, b.v); }
  friend m32x8 operator>(i32x8 a, i32x8 b) {
    return {_mm256_castsi256_ps(_mm256_cmpgt_epi32(a.v, b.v))};
  }
  friend m32x8 operator<(i32x8 a, i32x8 b) { return b > a; }
  friend m32x8 operator==(i32x8 a, i32x8 b) {
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v))};
  }
  friend i32x8 sll(i32x8 a, int n) { return _mm256_slli_epi32(a.v, n); }
  friend i32x8 srl(i32x8 a, int n) { return _mm256_srli_epi32(a.v, n); }
  friend i32x8 sra(i32x8 a, int n) { return _mm256_srai_epi32(a.v, n); }
  friend i32x8 select(m32x8 m, i32x8 a, i32x8 b) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(b.v), _mm256_castsi256_ps(a.v), m.v));
  }
};

struct i64x4 {
  static constexpr int lanes = 4;
  __m256i v;
  i64x4() = default;
  i64x4(__m256i x) : v(x) {}
  i64x4(int64_t x) : v(_mm256_set1_epi64x(x)) {}
  static i64x4 load(const uint64_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
  void store(uint64_t *p) const { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }
  friend i64x4 operator+(i64x4 a, i64x4 b) { return _mm256_add_epi64(a.v, b.v); }
  friend i64x4 operator-(i64x4 a, i64x4 b) { return _mm256_sub_epi64(a.v, b.v); }
  friend i64x4 operator&(i64x4 a, i64x4 b) { return _mm256_and_si256(a.v, b.v); }
  friend i64x4 operator|(i64x4 a, i64x4 b) { return _mm256_or_si256(a.v, b.v); }
  friend i64x4 operator^(i64x4 a, i64x4 b) { return _mm256_xor_si256(a.v, b.v); }
  friend m64x4 operator>(i64x4 a, i64x4 b) {
    return {_mm256_castsi256_pd(_mm256_cmpgt_epi64(a.v, b.v))};
  }
  friend m64x4 operator<(i64x4 a, i64x4 b) { return b > a; }
  friend m64x4 operator==(i64x4 a, i64x4 b) {
    return {_mm256_castsi256_pd(_mm256_cmpeq_epi64(a.v, b.v))};
  }
  friend i64x4 sll(i64x4 a, int n) { return _mm256_slli_epi64(a.v, n); }
  friend i64x4 srl(i64x4 a, int n) { return _mm256_srli_epi64(a.v, n); }
  // Products of the low 32 bits of each lane, unsigned, 64 bits wide.
  friend i64x4 mul_u32(i64x4 a, i64x4 b) { return _mm256_mul_epu32(a.v, b.v); }
  friend i64x4 select(m64x4 m, i64x4 a, i64x4 b) {
    return _mm256_castpd_si256(
        _mm256_blendv_pd(_mm256_castsi256_pd(b.v), _mm256_castsi256_pd(a.v), m.v));
  }
};

struct f32x8 {
  using elem = float;
  using I = i32x8;
  using M = m32x8;
  static constexpr int lanes = 8;
  __m256 v;
  f32x8() = default;
  f32x8(__m256 x) : v(x) {}
  f32x8(float x) : v(_mm256_set1_ps(x)) {}
  static f32x8 from_bits(uint32_t b) { return _mm256_set1_ps(std::bit_cast<float>(b)); }
  static f32x8 load(const float *p) { return _mm256_loadu_ps(p); }
  void store(float *p) const { _mm256_storeu_ps(p, v); }
  friend f32x8 operator+(f32x8 a, f32x8 b) { return CVN_SIMD_NANS(f32x8, _mm256_add_ps(a.v, b.v), a, b); }
  friend f32x8 operator-(f32x8 a, f32x8 b) { return _mm256_sub_ps(a.v, b.v); }
  friend f32x8 operator-(f32x8 a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)); }
  friend f32x8 operator*(f32x8 a, f32x8 b) { return CVN_SIMD_NANS(f32x8, _mm256_mul_ps(a.v, b.v), a, b); }
  friend f32x8 operator/(f32x8 a, f32x8 b) { return _mm256_div_ps(a.v, b.v); }
  friend f32x8 sqrt(f32x8 a) { return _mm256_sqrt_ps(a.v); }
  friend f32x8 fma(f32x8 a, f32x8 b, f32x8 c) {
    return CVN_SIMD_NANS(f32x8, _mm256_fmadd_ps(a.v, b.v, c.v), a, b, c);
  }
  friend f32x8 fnma(f32x8 a, f32x8 b, f32x8 c) {
    return CVN_SIMD_NANS(f32x8, _mm256_fnmadd_ps(a.v, b.v, c.v), a, b, c);
  }
  friend m32x8 operator==(f32x8 a, f32x8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
  friend m32x8 operator<(f32x8 a, f32x8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
  friend m32x8 operator<=(f32x8 a, f32x8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
  friend m32x8 operator>(f32x8 a, f32x8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
  friend m32x8 operator>=(f32x8 a, f32x8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
  friend m32x8 not_le(f32x8 a, f32x8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_NLE_UQ)}; }
  friend f32x8 select(m32x8 m, f32x8 a, f32x8 b) { return _mm256_blendv_ps(b.v, a.v, m.v); }
  friend i32x8 as_int(f32x8 a) { return _mm256_castps_si256(a.v); }
};

struct f64x4 {
  using elem = double;
  using I = i64x4;
  using M = m64x4;
  static constexpr int lanes = 4;
  __m256d v;
  f64x4() = default;
  f64x4(__m256d x) : v(x) {}
  f64x4(double x) : v(_mm256_set1_pd(x)) {}
  static f64x4 from_bits(uint64_t b) { return _mm256_set1_pd(std::bit_cast<double>(b)); }
  static f64x4 load(const double *p) { return _mm256_loadu_pd(p); }
  void store(double *p) const { _mm256_storeu_pd(p, v); }
  friend f64x4 operator+(f64x4 a, f64x4 b) { return CVN_SIMD_NANS(f64x4, _mm256_add_pd(a.v, b.v), a, b); }
  friend f64x4 operator-(f64x4 a, f64x4 b) { return _mm256_sub_pd(a.v, b.v); }
  friend f64x4 operator-(f64x4 a) { return _mm256_xor_pd(a.v, _mm256_set1_pd(-0.0)); }
  friend f64x4 operator*(f64x4 a, f64x4 b) { return CVN_SIMD_NANS(f64x4, _mm256_mul_pd(a.v, b.v), a, b); }
  friend f64x4 operator/(f64x4 a, f64x4 b) { return _mm256_div_pd(a.v, b.v); }
  friend f64x4 sqrt(f64x4 a) { return _mm256_sqrt_pd(a.v); }
  friend f64x4 fma(f64x4 a, f64x4 b, f64x4 c) {
    return CVN_SIMD_NANS(f64x4, _mm256_fmadd_pd(a.v, b.v, c.v), a, b, c);
  }
  friend f64x4 fnma(f64x4 a, f64x4 b, f64x4 c) {
    return CVN_SIMD_NANS(f64x4, _mm256_fnmadd_pd(a.v, b.v, c.v), a, b, c);
  }
  friend m64x4 operator==(f64x4 a, f64x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
  friend m64x4 operator<(f64x4 a, f64x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
  friend m64x4 operator<=(f64x4 a, f64x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
  friend m64x4 operator>(f64x4 a, f64x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
  friend m64x4 operator>=(f64x4 a, f64x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
  friend m64x4 not_le(f64x4 a, f64x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_NLE_UQ)}; }
  friend f64x4 select(m64x4 m, f64x4 a, f64x4 b) { return _mm256_blendv_pd(b.v, a.v, m.v); }
  friend i64x4 as_int(f64x4 a) { return _mm256_castpd_si256(a.v); }
};

inline f32x8 as_float(i32x8 a) { return _mm256_castsi256_ps(a.v); }
inline f64x4 as_float(i64x4 a) { return _mm256_castsi256_pd(a.v); }
inline f32x8 gather(const float *table, i32x8 index) {
  return _mm256_i32gather_ps(table, index.v, 4);
}
inline f64x4 gather(const double *table, i64x4 index) {
  return _mm256_i64gather_pd(table, index.v, 8);
}
// The rows as 16-byte loads, transposed: cheaper than two gathers.
inline void gather_pair(const double *table, i64x4 index, f64x4 &first, f64x4 &second) {
  const __m128i i01 = _mm256_castsi256_si128(index.v), i23 = _mm256_extracti128_si256(index.v, 1);
  const __m128d r0 = _mm_loadu_pd(table + _mm_cvtsi128_si64(i01));
  const __m128d r1 = _mm_loadu_pd(table + _mm_extract_epi64(i01, 1));
  const __m128d r2 = _mm_loadu_pd(table + _mm_cvtsi128_si64(i23));
  const __m128d r3 = _mm_loadu_pd(table + _mm_extract_epi64(i23, 1));
  const __m256d r02 = _mm256_set_m128d(r2, r0), r13 = _mm256_set_m128d(r3, r1);
  first = _mm256_unpacklo_pd(r02, r13);
  second = _mm256_unpackhi_pd(r02, r13);
}
// Four rows of four doubles, transposed into four columns.
inline void transpose_rows4(__m256d r0, __m256d r1, __m256d r2, __m256d r3, f64x4 &c0, f64x4 &c1,
                            f64x4 &c2, f64x4 &c3) {
  const __m256d a = _mm256_unpacklo_pd(r0, r1), b = _mm256_unpackhi_pd(r0, r1);
  const __m256d c = _mm256_unpacklo_pd(r2, r3), d = _mm256_unpackhi_pd(r2, r3);
  c0 = _mm256_permute2f128_pd(a, c, 0x20);
  c1 = _mm256_permute2f128_pd(b, d, 0x20);
  c2 = _mm256_permute2f128_pd(a, c, 0x31);
  c3 = _mm256_permute2f128_pd(b, d, 0x31);
}
// Four adjacent entries per lane as 32-byte loads, transposed.
inline void gather_row4(const double *table, i64x4 index, f64x4 &c0, f64x4 &c1, f64x4 &c2,
                        f64x4 &c3) {
  const __m128i i01 = _mm256_castsi256_si128(index.v), i23 = _mm256_extracti128_si256(index.v, 1);
  transpose_rows4(_mm256_loadu_pd(table + _mm_cvtsi128_si64(i01)),
                  _mm256_loadu_pd(table + _mm_extract_epi64(i01, 1)),
                  _mm256_loadu_pd(table + _mm_cvtsi128_si64(i23)),
                  _mm256_loadu_pd(table + _mm_extract_epi64(i23, 1)), c0, c1, c2, c3);
}
// The same with the row offsets of the lanes read from memory (k[0..3]),
// which costs less than taking them out of a vector lane by lane.
inline void lookup_row4(const double *table, const int32_t *k, f64x4 &c0, f64x4 &c1, f64x4 &c2,
                        f64x4 &c3) {
  transpose_rows4(_mm256_loadu_pd(table + k[0]), _mm256_loadu_pd(table + k[1]),
                  _mm256_loadu_pd(table + k[2]), _mm256_loadu_pd(table + k[3]), c0, c1, c2, c3);
}
// The indices of a vector in general registers, taken out of the vector
// register 64 bits at a time (two 32-bit indices a move).  Stored and read
// back instead, each element load would wait for the store to forward to
// it, which costs more than the moves on some processors.
struct LaneWords {
  uint64_t w[4];
  // 32-bit index l (of eight), sign-extended.
  int64_t index32(int l) const { return (int32_t)(uint32_t)(w[l >> 1] >> (32 * (l & 1))); }
  // 64-bit index l (of four).
  int64_t index64(int l) const { return (int64_t)w[l]; }
};
inline LaneWords lane_words(__m256i v) {
  const __m128i low = _mm256_castsi256_si128(v), high = _mm256_extracti128_si256(v, 1);
  return {{(uint64_t)_mm_cvtsi128_si64(low), (uint64_t)_mm_extract_epi64(low, 1),
           (uint64_t)_mm_cvtsi128_si64(high), (uint64_t)_mm_extract_epi64(high, 1)}};
}
inline f32x8 lookup(const float *table, i32x8 index) {
  alignas(32) int32_t k[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(k), index.v);
  __asm__("" : "+m"(k));  // read back as eight loads, not extracted lane by lane
  return _mm256_setr_ps(table[k[0]], table[k[1]], table[k[2]], table[k[3]], table[k[4]],
                        table[k[5]], table[k[6]], table[k[7]]);
}
inline f64x4 lookup(const double *table, i64x4 index) {
  alignas(32) int64_t k[4];
  _mm256_store_si256(reinterpret_cast<__m256i *>(k), index.v);
  __asm__("" : "+m"(k));  // read back as four loads, not extracted lane by lane
  return _mm256_setr_pd(table[k[0]], table[k[1]], table[k[2]], table[k[3]]);
}
// Four permutations of eight entries each, chosen between by index bits 3
// and 4 (moved to the sign bit, which the blends read).
inline f32x8 lookup32(const float *table, i32x8 index) {
  const __m256 e3 = _mm256_castsi256_ps(_mm256_slli_epi32(index.v, 28));
  const __m256 e4 = _mm256_castsi256_ps(_mm256_slli_epi32(index.v, 27));
  const auto part = [&](int k) {
    return _mm256_permutevar8x32_ps(_mm256_loadu_ps(table + 8 * k), index.v);
  };
  const __m256 low = _mm256_blendv_ps(part(0), part(1), e3),
               high = _mm256_blendv_ps(part(2), part(3), e3);
  return _mm256_blendv_ps(low, high, e4);
}
// Pairs of floats as 8-byte loads, four to a 128-bit half, then split.
inline void lookup_pair(const float *table, i32x8 index, f32x8 &first, f32x8 &second) {
  const LaneWords k = lane_words(index.v);
  const auto two = [table, &k](int l) {
    const __m128d lo = _mm_load_sd(reinterpret_cast<const double *>(table + k.index32(l)));
    return _mm_castpd_ps(_mm_loadh_pd(lo, reinterpret_cast<const double *>(table + k.index32(l + 1))));
  };
  const __m256 a = _mm256_set_m128(two(4), two(0));
  const __m256 b = _mm256_set_m128(two(6), two(2));
  first = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  second = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
// The rows as 16-byte loads, transposed, the indices read back from memory.
inline void lookup_pair(const double *table, i64x4 index, f64x4 &first, f64x4 &second) {
  alignas(32) int64_t k[4];
  _mm256_store_si256(reinterpret_cast<__m256i *>(k), index.v);
  __asm__("" : "+m"(k));  // read back as four loads, not extracted lane by lane
  const __m256d r02 = _mm256_set_m128d(_mm_loadu_pd(table + k[2]), _mm_loadu_pd(table + k[0]));
  const __m256d r13 = _mm256_set_m128d(_mm_loadu_pd(table + k[3]), _mm_loadu_pd(table + k[1]));
  first = _mm256_unpacklo_pd(r02, r13);
  second = _mm256_unpackhi_pd(r02, r13);
}
inline f32x8 to_float(i32x8 a) { return _mm256_cvtepi32_ps(a.v); }
inline f32x8 lookup8(const float *table, i32x8 index) {
  return _mm256_permutevar8x32_ps(_mm256_loadu_ps(table), index.v);
}
inline f64x4 widen_low(f32x8 a) { return _mm256_cvtps_pd(_mm256_castps256_ps128(a.v)); }
inline f64x4 widen_high(f32x8 a) { return _mm256_cvtps_pd(_mm256_extractf128_ps(a.v, 1)); }
inline f32x8 narrow(f64x4 low, f64x4 high) {
  return _mm256_set_m128(_mm256_cvtpd_ps(high.v), _mm256_cvtpd_ps(low.v));
}
inline i32x8 truncate(f32x8 a) { return _mm256_cvttps_epi32(a.v); }
inline f64x4 reciprocal_estimate(f64x4 a) {
  return _mm256_cvtps_pd(cvn::xel::estimate::rcp_ps(_mm256_cvtpd_ps(a.v)));
}
inline f32x8 reciprocal_estimate(f32x8 a) { return cvn::xel::estimate::rcp_ps(a.v); }
inline f32x8 round_even(f32x8 a) {
  return _mm256_round_ps(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
inline f32x8 max(f32x8 a, f32x8 b) { return _mm256_max_ps(a.v, b.v); }
inline f32x8 min(f32x8 a, f32x8 b) { return _mm256_min_ps(a.v, b.v); }
inline f64x4 max(f64x4 a, f64x4 b) { return _mm256_max_pd(a.v, b.v); }
inline f64x4 min(f64x4 a, f64x4 b) { return _mm256_min_pd(a.v, b.v); }
inline m32x8 gt_signalling(f32x8 a, f32x8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}; }
inline m32x8 lt_signalling(f32x8 a, f32x8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
inline m64x4 gt_signalling(f64x4 a, f64x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OS)}; }
inline m64x4 lt_signalling(f64x4 a, f64x4 b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OS)}; }
inline f64x4 round_even(f64x4 a) {
  return _mm256_round_pd(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
// Exact for 0 <= a < 2^52: the integer is placed in the significand of 2^52.
inline f64x4 to_double(i64x4 a) {
  const __m256d two52 = _mm256_set1_pd(0x1p52);
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(a.v, _mm256_castpd_si256(two52))),
                       two52);
}

#endif  // CVN_XEL_AVX2

// ---------------------------------------------------------------------------
// 128-bit lanes: the widest of the compatible build (SSE2 only, no fma); in
// the AVX2 build they serve the kernels that work on short vectors, and have
// fma and quiet relational comparisons there.
// ---------------------------------------------------------------------------

struct m32x4 {
  __m128 v;
};
struct m64x2 {
  __m128d v;
};
inline m32x4 operator&(m32x4 a, m32x4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline m32x4 operator|(m32x4 a, m32x4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline m32x4 operator~(m32x4 a) { return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))}; }
inline unsigned movemask(m32x4 a) { return (unsigned)_mm_movemask_ps(a.v); }
inline m64x2 operator&(m64x2 a, m64x2 b) { return {_mm_and_pd(a.v, b.v)}; }
inline m64x2 operator|(m64x2 a, m64x2 b) { return {_mm_or_pd(a.v, b.v)}; }
inline m64x2 operator~(m64x2 a) { return {_mm_xor_pd(a.v, _mm_castsi128_pd(_mm_set1_epi32(-1)))}; }
inline unsigned movemask(m64x2 a) { return (unsigned)_mm_movemask_pd(a.v); }

// SSE2 blend: (m & a) | (~m & b).
inline __m128i blend128(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

struct i32x4 {
  static constexpr int lanes = 4;
  __m128i v;
  i32x4() = default;
  i32x4(__m128i x) : v(x) {}
  i32x4(int32_t x) : v(_mm_set1_epi32(x)) {}
  static i32x4 load(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  void store(uint32_t *p) const { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
  friend i32x4 operator+(i32x4 a, i32x4 b) { return _mm_add_epi32(a.v, b.v); }
  friend i32x4 operator-(i32x4 a, i32x4 b) { return _mm_sub_epi32(a.v, b.v); }
  friend i32x4 operator&(i32x4 a, i32x4 b) { return _mm_and_si128(a.v, b.v); }
  friend i32x4 operator|(i32x4 a, i32x4 b) { return _mm_or_si128(a.v, b.v); }
  friend i32x4 operator^(i32x4 a, i32x4 b) { return _mm_xor_si128(a.v, b.v); }
  // SSE2 has products of the even lanes only: the odd lanes are moved down,
  // multiplied, and the low halves interleaved back.
  friend i32x4 mul_lo(i32x4 a, i32x4 b) {
    const __m128i even = _mm_mul_epu32(a.v, b.v);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  friend m32x4 operator>(i32x4 a, i32x4 b) { return {_mm_castsi128_ps(_mm_cmpgt_epi32(a.v, b.v))}; }
  friend m32x4 operator<(i32x4 a, i32x4 b) { return b > a; }
  friend m32x4 operator==(i32x4 a, i32x4 b) { return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))}; }
  friend i32x4 sll(i32x4 a, int n) { return _mm_slli_epi32(a.v, n); }
  friend i32x4 srl(i32x4 a, int n) { return _mm_srli_epi32(a.v, n); }
  friend i32x4 sra(i32x4 a, int n) { return _mm_srai_epi32(a.v, n); }
  friend i32x4 select(m32x4 m, i32x4 a, i32x4 b) {
    return blend128(_mm_castps_si128(m.v), a.v, b.v);
  }
};

struct i64x2 {
  static constexpr int lanes = 2;
  __m128i v;
  i64x2() = default;
  i64x2(__m128i x) : v(x) {}
  i64x2(int64_t x) : v(_mm_set1_epi64x(x)) {}
  static i64x2 load(const uint64_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  void store(uint64_t *p) const { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
  friend i64x2 operator+(i64x2 a, i64x2 b) { return _mm_add_epi64(a.v, b.v); }
  friend i64x2 operator-(i64x2 a, i64x2 b) { return _mm_sub_epi64(a.v, b.v); }
  friend i64x2 operator&(i64x2 a, i64x2 b) { return _mm_and_si128(a.v, b.v); }
  friend i64x2 operator|(i64x2 a, i64x2 b) { return _mm_or_si128(a.v, b.v); }
  friend i64x2 operator^(i64x2 a, i64x2 b) { return _mm_xor_si128(a.v, b.v); }
  // Signed 64-bit a > b from 32-bit halves: the high words decide unless
  // equal, then the low words compared as unsigned.
  friend m64x2 operator>(i64x2 a, i64x2 b) {
    const __m128i flip = _mm_set_epi32(0, INT32_MIN, 0, INT32_MIN);
    const __m128i au = _mm_xor_si128(a.v, flip), bu = _mm_xor_si128(b.v, flip);
    const __m128i gt = _mm_cmpgt_epi32(au, bu), eq = _mm_cmpeq_epi32(a.v, b.v);
    const __m128i hi_gt = _mm_shuffle_epi32(gt, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128i hi_eq = _mm_shuffle_epi32(eq, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128i lo_gt = _mm_shuffle_epi32(gt, _MM_SHUFFLE(2, 2, 0, 0));
    return {_mm_castsi128_pd(_mm_or_si128(hi_gt, _mm_and_si128(hi_eq, lo_gt)))};
  }
  friend m64x2 operator<(i64x2 a, i64x2 b) { return b > a; }
  // Both 32-bit halves equal.
  friend m64x2 operator==(i64x2 a, i64x2 b) {
    const __m128i eq = _mm_cmpeq_epi32(a.v, b.v);
    return {_mm_castsi128_pd(_mm_and_si128(eq, _mm_shuffle_epi32(eq, _MM_SHUFFLE(2, 3, 0, 1))))};
  }
  friend i64x2 sll(i64x2 a, int n) { return _mm_slli_epi64(a.v, n); }
  friend i64x2 srl(i64x2 a, int n) { return _mm_srli_epi64(a.v, n); }
  friend i64x2 mul_u32(i64x2 a, i64x2 b) { return _mm_mul_epu32(a.v, b.v); }
  friend i64x2 select(m64x2 m, i64x2 a, i64x2 b) {
    return blend128(_mm_castpd_si128(m.v), a.v, b.v);
  }
};

struct f32x4 {
  using elem = float;
  using I = i32x4;
  using M = m32x4;
  static constexpr int lanes = 4;
  __m128 v;
  f32x4() = default;
  f32x4(__m128 x) : v(x) {}
  f32x4(float x) : v(_mm_set1_ps(x)) {}
  static f32x4 from_bits(uint32_t b) { return _mm_set1_ps(std::bit_cast<float>(b)); }
  static f32x4 load(const float *p) { return _mm_loadu_ps(p); }
  void store(float *p) const { _mm_storeu_ps(p, v); }
  friend f32x4 operator+(f32x4 a, f32x4 b) { return CVN_SIMD_NANS(f32x4, _mm_add_ps(a.v, b.v), a, b); }
  friend f32x4 operator-(f32x4 a, f32x4 b) { return _mm_sub_ps(a.v, b.v); }
  friend f32x4 operator-(f32x4 a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }
  friend f32x4 operator*(f32x4 a, f32x4 b) { return CVN_SIMD_NANS(f32x4, _mm_mul_ps(a.v, b.v), a, b); }
  friend f32x4 operator/(f32x4 a, f32x4 b) { return _mm_div_ps(a.v, b.v); }
  friend f32x4 sqrt(f32x4 a) { return _mm_sqrt_ps(a.v); }
#if CVN_XEL_AVX2
  friend f32x4 fma(f32x4 a, f32x4 b, f32x4 c) {
    return CVN_SIMD_NANS(f32x4, _mm_fmadd_ps(a.v, b.v, c.v), a, b, c);
  }
  friend f32x4 fnma(f32x4 a, f32x4 b, f32x4 c) {
    return CVN_SIMD_NANS(f32x4, _mm_fnmadd_ps(a.v, b.v, c.v), a, b, c);
  }
  friend m32x4 operator<(f32x4 a, f32x4 b) { return {_mm_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
  friend m32x4 operator<=(f32x4 a, f32x4 b) { return {_mm_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
  friend m32x4 operator>(f32x4 a, f32x4 b) { return {_mm_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
  friend m32x4 operator>=(f32x4 a, f32x4 b) { return {_mm_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
  friend m32x4 not_le(f32x4 a, f32x4 b) { return {_mm_cmp_ps(a.v, b.v, _CMP_NLE_UQ)}; }
#endif
  friend m32x4 operator==(f32x4 a, f32x4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
  friend f32x4 select(m32x4 m, f32x4 a, f32x4 b) {
    return _mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v));
  }
  friend i32x4 as_int(f32x4 a) { return _mm_castps_si128(a.v); }
};

struct f64x2 {
  using elem = double;
  using I = i64x2;
  using M = m64x2;
  static constexpr int lanes = 2;
  __m128d v;
  f64x2() = default;
  f64x2(__m128d x) : v(x) {}
  f64x2(double x) : v(_mm_set1_pd(x)) {}
  static f64x2 from_bits(uint64_t b) { return _mm_set1_pd(std::bit_cast<double>(b)); }
  static f64x2 load(const double *p) { return _mm_loadu_pd(p); }
  void store(double *p) const { _mm_storeu_pd(p, v); }
  friend f64x2 operator+(f64x2 a, f64x2 b) { return CVN_SIMD_NANS(f64x2, _mm_add_pd(a.v, b.v), a, b); }
  friend f64x2 operator-(f64x2 a, f64x2 b) { return _mm_sub_pd(a.v, b.v); }
  friend f64x2 operator-(f64x2 a) { return _mm_xor_pd(a.v, _mm_set1_pd(-0.0)); }
  friend f64x2 operator*(f64x2 a, f64x2 b) { return CVN_SIMD_NANS(f64x2, _mm_mul_pd(a.v, b.v), a, b); }
  friend f64x2 operator/(f64x2 a, f64x2 b) { return _mm_div_pd(a.v, b.v); }
  friend f64x2 sqrt(f64x2 a) { return _mm_sqrt_pd(a.v); }
#if CVN_XEL_AVX2
  friend f64x2 fma(f64x2 a, f64x2 b, f64x2 c) {
    return CVN_SIMD_NANS(f64x2, _mm_fmadd_pd(a.v, b.v, c.v), a, b, c);
  }
  friend f64x2 fnma(f64x2 a, f64x2 b, f64x2 c) {
    return CVN_SIMD_NANS(f64x2, _mm_fnmadd_pd(a.v, b.v, c.v), a, b, c);
  }
  friend m64x2 operator<(f64x2 a, f64x2 b) { return {_mm_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
  friend m64x2 operator<=(f64x2 a, f64x2 b) { return {_mm_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
  friend m64x2 operator>(f64x2 a, f64x2 b) { return {_mm_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
  friend m64x2 operator>=(f64x2 a, f64x2 b) { return {_mm_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
  friend m64x2 not_le(f64x2 a, f64x2 b) { return {_mm_cmp_pd(a.v, b.v, _CMP_NLE_UQ)}; }
#endif
  friend m64x2 operator==(f64x2 a, f64x2 b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
  friend f64x2 select(m64x2 m, f64x2 a, f64x2 b) {
    return _mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v));
  }
  friend i64x2 as_int(f64x2 a) { return _mm_castpd_si128(a.v); }
};

inline f32x4 as_float(i32x4 a) { return _mm_castsi128_ps(a.v); }
inline f64x2 as_float(i64x2 a) { return _mm_castsi128_pd(a.v); }
inline f32x4 gather(const float *table, i32x4 index) {
  alignas(16) int32_t k[4];
  _mm_store_si128((__m128i *)k, index.v);
  return _mm_setr_ps(table[k[0]], table[k[1]], table[k[2]], table[k[3]]);
}
inline f64x2 gather(const double *table, i64x2 index) {
  const int64_t k0 = _mm_cvtsi128_si64(index.v);
  const int64_t k1 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(index.v, index.v));
  return _mm_loadh_pd(_mm_load_sd(&table[k0]), &table[k1]);
}
inline void gather_pair(const double *table, i64x2 index, f64x2 &first, f64x2 &second) {
  const __m128d r0 = _mm_loadu_pd(table + _mm_cvtsi128_si64(index.v));
  const __m128d r1 = _mm_loadu_pd(table + _mm_cvtsi128_si64(_mm_unpackhi_epi64(index.v, index.v)));
  first = _mm_unpacklo_pd(r0, r1);
  second = _mm_unpackhi_pd(r0, r1);
}
// Two rows of four doubles, transposed into four columns.
inline void transpose_rows4(const double *r0, const double *r1, f64x2 &c0, f64x2 &c1, f64x2 &c2,
                            f64x2 &c3) {
  const __m128d a0 = _mm_loadu_pd(r0), a1 = _mm_loadu_pd(r1);
  const __m128d b0 = _mm_loadu_pd(r0 + 2), b1 = _mm_loadu_pd(r1 + 2);
  c0 = _mm_unpacklo_pd(a0, a1);
  c1 = _mm_unpackhi_pd(a0, a1);
  c2 = _mm_unpacklo_pd(b0, b1);
  c3 = _mm_unpackhi_pd(b0, b1);
}
inline void gather_row4(const double *table, i64x2 index, f64x2 &c0, f64x2 &c1, f64x2 &c2,
                        f64x2 &c3) {
  transpose_rows4(table + _mm_cvtsi128_si64(index.v),
                  table + _mm_cvtsi128_si64(_mm_unpackhi_epi64(index.v, index.v)), c0, c1, c2, c3);
}
inline void lookup_row4(const double *table, const int32_t *k, f64x2 &c0, f64x2 &c1, f64x2 &c2,
                        f64x2 &c3) {
  transpose_rows4(table + k[0], table + k[1], c0, c1, c2, c3);
}
inline f32x4 lookup(const float *table, i32x4 index) { return gather(table, index); }
inline f32x4 lookup32(const float *table, i32x4 index) { return gather(table, index); }
inline f64x2 lookup(const double *table, i64x2 index) { return gather(table, index); }
inline void lookup_pair(const float *table, i32x4 index, f32x4 &first, f32x4 &second) {
  first = gather(table, index);
  second = gather(table + 1, index);
}
inline void lookup_pair(const double *table, i64x2 index, f64x2 &first, f64x2 &second) {
  gather_pair(table, index, first, second);
}
inline f32x4 to_float(i32x4 a) { return _mm_cvtepi32_ps(a.v); }
inline f64x2 widen_low(f32x4 a) { return _mm_cvtps_pd(a.v); }
inline f64x2 widen_high(f32x4 a) { return _mm_cvtps_pd(_mm_movehl_ps(a.v, a.v)); }
inline f32x4 narrow(f64x2 low, f64x2 high) {
  return _mm_movelh_ps(_mm_cvtpd_ps(low.v), _mm_cvtpd_ps(high.v));
}
inline i32x4 truncate(f32x4 a) { return _mm_cvttps_epi32(a.v); }
inline f32x4 max(f32x4 a, f32x4 b) { return _mm_max_ps(a.v, b.v); }
inline f32x4 min(f32x4 a, f32x4 b) { return _mm_min_ps(a.v, b.v); }
inline f64x2 max(f64x2 a, f64x2 b) { return _mm_max_pd(a.v, b.v); }
inline f64x2 min(f64x2 a, f64x2 b) { return _mm_min_pd(a.v, b.v); }
// The legacy SSE2 comparisons, which signal on quiet NaNs.
inline m32x4 gt_signalling(f32x4 a, f32x4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline m32x4 lt_signalling(f32x4 a, f32x4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline m64x2 gt_signalling(f64x2 a, f64x2 b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline m64x2 lt_signalling(f64x2 a, f64x2 b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline f64x2 to_double(i64x2 a) {
  const __m128d two52 = _mm_set1_pd(0x1p52);
  return _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(a.v, _mm_castpd_si128(two52))), two52);
}


// ---------------------------------------------------------------------------
// The widest types of this build, and the lane types of an element type
// ---------------------------------------------------------------------------
#if CVN_XEL_AVX2
using wide_f32 = f32x8;
using wide_f64 = f64x4;
#else
using wide_f32 = f32x4;
using wide_f64 = f64x2;
#endif

template <typename T>
struct lanes_of;
template <>
struct lanes_of<float> {
  using wide = wide_f32;
  using one = f32x1;
};
template <>
struct lanes_of<double> {
  using wide = wide_f64;
  using one = f64x1;
};

// ---------------------------------------------------------------------------
// Float lanes worked on in double: a float lane type L as `count` vectors of
// double lanes D (the lower lanes first), and back.
// ---------------------------------------------------------------------------

// The low 32 bits of every 64-bit lane, in lane order.
inline i32x1 narrow_words(i64x1 a) { return (int32_t)a.v; }
inline i32x4 narrow_words(i64x2 low, i64x2 high) {
  const __m128i l = _mm_shuffle_epi32(low.v, _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i h = _mm_shuffle_epi32(high.v, _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_unpacklo_epi64(l, h);
}
#if CVN_XEL_AVX2
inline i32x8 narrow_words(i64x4 low, i64x4 high) {
  const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m256i l = _mm256_permutevar8x32_epi32(low.v, even);
  const __m256i h = _mm256_permutevar8x32_epi32(high.v, even);
  return _mm256_permute2x128_si256(l, h, 0x20);
}
#endif

template <class L>
struct DoubleLanes;
template <>
struct DoubleLanes<f32x1> {
  using D = f64x1;
  static constexpr int count = 1;
  static D part(f32x1 x, int) { return widen(x); }
  static f32x1 join(const D (&d)[1]) { return narrow(d[0]); }
  static i32x1 join_words(const D::I (&w)[1]) { return narrow_words(w[0]); }
};
template <>
struct DoubleLanes<f32x4> {
  using D = f64x2;
  static constexpr int count = 2;
  static D part(f32x4 x, int k) { return k == 0 ? widen_low(x) : widen_high(x); }
  static f32x4 join(const D (&d)[2]) { return narrow(d[0], d[1]); }
  static i32x4 join_words(const D::I (&w)[2]) { return narrow_words(w[0], w[1]); }
};
#if CVN_XEL_AVX2
template <>
struct DoubleLanes<f32x8> {
  using D = f64x4;
  static constexpr int count = 2;
  static D part(f32x8 x, int k) { return k == 0 ? widen_low(x) : widen_high(x); }
  static f32x8 join(const D (&d)[2]) { return narrow(d[0], d[1]); }
  static i32x8 join_words(const D::I (&w)[2]) { return narrow_words(w[0], w[1]); }
};
#endif

// ---------------------------------------------------------------------------
// Memory access for the kernel frame: partial vectors and strided vectors
// ---------------------------------------------------------------------------

// Lanes 0 to k - 1 from p, the others `fill`; nothing at or beyond p[k] is
// read.  0 <= k <= lanes.
template <typename V>
V load_first(const typename V::elem *p, int k, typename V::elem fill) {
  if constexpr (V::lanes == 1) {
    return k > 0 ? *p : fill;
  } else {
    alignas(32) typename V::elem buf[V::lanes];
    for (int l = 0; l < V::lanes; ++l) buf[l] = l < k ? p[l] : fill;
    return V::load(buf);
  }
}
// Lanes 0 to k - 1 to p; nothing at or beyond p[k] is written.
template <typename V>
void store_first(typename V::elem *p, V v, int k) {
  alignas(32) typename V::elem buf[V::lanes];
  v.store(buf);
  for (int l = 0; l < k; ++l) p[l] = buf[l];
}

#if CVN_XEL_AVX2
// The masked instructions of AVX2 leave the lanes outside the mask untouched
// in memory and never fault on them.
inline __m256i first_lanes32(int k) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
inline __m256i first_lanes64(int k) {
  return _mm256_cmpgt_epi64(_mm256_set1_epi64x(k), _mm256_setr_epi64x(0, 1, 2, 3));
}
template <>
inline f32x8 load_first<f32x8>(const float *p, int k, float fill) {
  const __m256i m = first_lanes32(k);
  return _mm256_blendv_ps(_mm256_set1_ps(fill), _mm256_maskload_ps(p, m), _mm256_castsi256_ps(m));
}
template <>
inline void store_first<f32x8>(float *p, f32x8 v, int k) {
  _mm256_maskstore_ps(p, first_lanes32(k), v.v);
}
template <>
inline f64x4 load_first<f64x4>(const double *p, int k, double fill) {
  const __m256i m = first_lanes64(k);
  return _mm256_blendv_pd(_mm256_set1_pd(fill), _mm256_maskload_pd(p, m), _mm256_castsi256_pd(m));
}
template <>
inline void store_first<f64x4>(double *p, f64x4 v, int k) {
  _mm256_maskstore_pd(p, first_lanes64(k), v.v);
}
#endif

// A vector of the lanes x[0] ... x[lanes - 1], put together in registers.
inline f32x1 from_lanes(const float (&x)[1]) { return x[0]; }
inline f64x1 from_lanes(const double (&x)[1]) { return x[0]; }
inline f32x4 from_lanes(const float (&x)[4]) { return _mm_setr_ps(x[0], x[1], x[2], x[3]); }
inline f64x2 from_lanes(const double (&x)[2]) { return _mm_setr_pd(x[0], x[1]); }
#if CVN_XEL_AVX2
inline f32x8 from_lanes(const float (&x)[8]) {
  return _mm256_setr_ps(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
}
inline f64x4 from_lanes(const double (&x)[4]) { return _mm256_setr_pd(x[0], x[1], x[2], x[3]); }
#endif

// Lane l from p[l * inc], l = 0 to k - 1, one element at a time; the other
// lanes `fill`.  The lanes are joined in registers: stored one by one and
// loaded as a vector, they would wait on a load that no store can forward
// to, some twenty cycles a vector.
template <typename V>
V load_spaced(const typename V::elem *p, int64_t inc, int k = V::lanes,
              typename V::elem fill = 0) {
  typename V::elem x[V::lanes];
#pragma GCC unroll 8
  for (int l = 0; l < V::lanes; ++l) x[l] = l < k ? p[l * inc] : fill;
  return from_lanes(x);
}

// The same by the fastest means of the type: a gather where there is one.
// The offsets are formed in 64 bits once per call, so any increment
// addresses its elements correctly.
template <typename V>
struct StridedLoad {
  int64_t inc;
  explicit StridedLoad(int64_t increment) : inc(increment) {}
  V operator()(const typename V::elem *p) const { return load_spaced<V>(p, inc); }
};

#if CVN_XEL_AVX2
template <>
struct StridedLoad<f32x8> {
  __m256i lo, hi;  // byte offsets of lanes 0-3 and 4-7
  explicit StridedLoad(int64_t inc)
      : lo(_mm256_setr_epi64x(0, inc * 4, inc * 8, inc * 12)),
        hi(_mm256_add_epi64(lo, _mm256_set1_epi64x(inc * 16))) {}
  f32x8 operator()(const float *p) const {
    return _mm256_set_m128(_mm256_i64gather_ps(p, hi, 1), _mm256_i64gather_ps(p, lo, 1));
  }
};
template <>
struct StridedLoad<f64x4> {
  __m256i offsets;  // byte offsets of lanes 0-3
  explicit StridedLoad(int64_t inc) : offsets(_mm256_setr_epi64x(0, inc * 8, inc * 16, inc * 24)) {}
  f64x4 operator()(const double *p) const { return _mm256_i64gather_pd(p, offsets, 1); }
};
#endif

// Columns 0 to N - 1 (N = 2, 4 or 8) of row `row` of a table of N-element
// rows: out[c] holds, in every lane, column c of that lane's row.
template <int N, class V>
inline void gather_rows(const typename V::elem *table, typename V::I row, V (&out)[N]) {
  static_assert(N == 2 || N == 4 || N == 8);
  const typename V::I first = sll(row, N == 2 ? 1 : N == 4 ? 2 : 3);
#pragma GCC unroll 8
  for (int c = 0; c < N; ++c) out[c] = gather(table + c, first);
}

#if CVN_XEL_AVX2
// The rows of eight lanes by plain loads and a transpose, which costs far
// less than a gather per column.
inline void row_offsets(const float *table, i32x8 row, int width, const float *(&at)[8]) {
  alignas(32) int32_t k[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(k), row.v);
  for (int l = 0; l < 8; ++l) at[l] = table + (int64_t)k[l] * width;
}
// Rows of two: the pairs at twice the row index.
template <>
inline void gather_rows<2, f32x8>(const float *table, i32x8 row, f32x8 (&out)[2]) {
  lookup_pair(table, sll(row, 1), out[0], out[1]);
}
template <>
inline void gather_rows<4, f32x8>(const float *table, i32x8 row, f32x8 (&out)[4]) {
  const float *at[8];
  row_offsets(table, row, 4, at);
  __m256 m[4];
  for (int l = 0; l < 4; ++l) m[l] = _mm256_set_m128(_mm_loadu_ps(at[l + 4]), _mm_loadu_ps(at[l]));
  const __m256 t0 = _mm256_unpacklo_ps(m[0], m[1]), t1 = _mm256_unpackhi_ps(m[0], m[1]);
  const __m256 t2 = _mm256_unpacklo_ps(m[2], m[3]), t3 = _mm256_unpackhi_ps(m[2], m[3]);
  out[0] = _mm256_shuffle_ps(t0, t2, 0x44);
  out[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
  out[2] = _mm256_shuffle_ps(t1, t3, 0x44);
  out[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}
template <>
inline void gather_rows<8, f32x8>(const float *table, i32x8 row, f32x8 (&out)[8]) {
  const float *at[8];
  row_offsets(table, row, 8, at);
  __m256 t[8], u[8];
  for (int l = 0; l < 8; l += 2) {
    const __m256 a = _mm256_loadu_ps(at[l]), b = _mm256_loadu_ps(at[l + 1]);
    t[l] = _mm256_unpacklo_ps(a, b);
    t[l + 1] = _mm256_unpackhi_ps(a, b);
  }
  for (int h = 0; h < 8; h += 4) {  // lanes 0-3, then 4-7
    u[h] = _mm256_shuffle_ps(t[h], t[h + 2], 0x44);      // columns 0 and 4
    u[h + 1] = _mm256_shuffle_ps(t[h], t[h + 2], 0xEE);  // 1 and 5
    u[h + 2] = _mm256_shuffle_ps(t[h + 1], t[h + 3], 0x44);  // 2 and 6
    u[h + 3] = _mm256_shuffle_ps(t[h + 1], t[h + 3], 0xEE);  // 3 and 7
  }
  for (int c = 0; c < 4; ++c) {
    out[c] = _mm256_permute2f128_ps(u[c], u[c + 4], 0x20);
    out[c + 4] = _mm256_permute2f128_ps(u[c], u[c + 4], 0x31);
  }
}
#endif

// Complex elements, (real, imaginary) pairs as they lie in memory: the
// L elements at p split into a vector of real parts and one of imaginary
// parts in element order, and joined back.
inline void load_complex(const float *p, f32x1 &re, f32x1 &im) { re = p[0], im = p[1]; }
inline void load_complex(const double *p, f64x1 &re, f64x1 &im) { re = p[0], im = p[1]; }
inline void store_complex(float *p, f32x1 re, f32x1 im) { p[0] = re.v, p[1] = im.v; }
inline void store_complex(double *p, f64x1 re, f64x1 im) { p[0] = re.v, p[1] = im.v; }
// split_complex splits the two vectors that hold the elements as they lie in
// memory, join_complex forms them; load_complex and store_complex (below)
// read and write them.
inline void split_complex(f32x4 a, f32x4 b, f32x4 &re, f32x4 &im) {
  re = _mm_shuffle_ps(a.v, b.v, 0x88);
  im = _mm_shuffle_ps(a.v, b.v, 0xDD);
}
inline void join_complex(f32x4 re, f32x4 im, f32x4 &a, f32x4 &b) {
  a = _mm_unpacklo_ps(re.v, im.v);
  b = _mm_unpackhi_ps(re.v, im.v);
}
inline void split_complex(f64x2 a, f64x2 b, f64x2 &re, f64x2 &im) {
  re = _mm_unpacklo_pd(a.v, b.v);
  im = _mm_unpackhi_pd(a.v, b.v);
}
inline void join_complex(f64x2 re, f64x2 im, f64x2 &a, f64x2 &b) {
  a = _mm_unpacklo_pd(re.v, im.v);
  b = _mm_unpackhi_pd(re.v, im.v);
}
#if CVN_XEL_AVX2
// The shuffles work within 128-bit halves; one permutation of 64-bit
// quarters puts the elements in order.
inline void split_complex(f32x8 a, f32x8 b, f32x8 &re, f32x8 &im) {
  const auto order = [](__m256 x) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(x), 0xD8));
  };
  re = order(_mm256_shuffle_ps(a.v, b.v, 0x88));
  im = order(_mm256_shuffle_ps(a.v, b.v, 0xDD));
}
inline void join_complex(f32x8 re, f32x8 im, f32x8 &a, f32x8 &b) {
  const __m256 r = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(re.v), 0xD8));
  const __m256 i = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(im.v), 0xD8));
  a = _mm256_unpacklo_ps(r, i);
  b = _mm256_unpackhi_ps(r, i);
}
inline void split_complex(f64x4 a, f64x4 b, f64x4 &re, f64x4 &im) {
  re = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a.v, b.v), 0xD8);
  im = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a.v, b.v), 0xD8);
}
inline void join_complex(f64x4 re, f64x4 im, f64x4 &a, f64x4 &b) {
  const __m256d r = _mm256_permute4x64_pd(re.v, 0xD8), i = _mm256_permute4x64_pd(im.v, 0xD8);
  a = _mm256_unpacklo_pd(r, i);
  b = _mm256_unpackhi_pd(r, i);
}
#endif
template <class V>
inline void load_complex(const typename V::elem *p, V &re, V &im) {
  split_complex(V::load(p), V::load(p + V::lanes), re, im);
}
template <class V>
inline void store_complex(typename V::elem *p, V re, V im) {
  V a, b;
  join_complex(re, im, a, b);
  a.store(p);
  b.store(p + V::lanes);
}
// The elements l and l + 1 of a spaced read (p[2 l inc] on), each pair of
// parts by one load, as they would lie in memory; an element at or beyond k
// is `fill` in both parts.
inline __m128 read_spaced_pairs(const float *p, int64_t inc, int l, int k, float fill) {
  __m128 x = _mm_set1_ps(fill);
  if (l < k) x = _mm_loadl_pi(x, reinterpret_cast<const __m64 *>(p + 2 * l * inc));
  if (l + 1 < k) x = _mm_loadh_pi(x, reinterpret_cast<const __m64 *>(p + 2 * (l + 1) * inc));
  return x;
}
inline __m128d read_spaced_pair(const double *p, int64_t inc, int l, int k, double fill) {
  return l < k ? _mm_loadu_pd(p + 2 * l * inc) : _mm_set1_pd(fill);
}
// The vectors of a spaced read of V's lanes, laid out as load_complex reads
// them.
inline void read_spaced_complex(const float *p, int64_t inc, int k, float fill, f32x4 &a, f32x4 &b) {
  a = read_spaced_pairs(p, inc, 0, k, fill);
  b = read_spaced_pairs(p, inc, 2, k, fill);
}
inline void read_spaced_complex(const double *p, int64_t inc, int k, double fill, f64x2 &a, f64x2 &b) {
  a = read_spaced_pair(p, inc, 0, k, fill);
  b = read_spaced_pair(p, inc, 1, k, fill);
}
#if CVN_XEL_AVX2
inline void read_spaced_complex(const float *p, int64_t inc, int k, float fill, f32x8 &a, f32x8 &b) {
  a = _mm256_set_m128(read_spaced_pairs(p, inc, 2, k, fill), read_spaced_pairs(p, inc, 0, k, fill));
  b = _mm256_set_m128(read_spaced_pairs(p, inc, 6, k, fill), read_spaced_pairs(p, inc, 4, k, fill));
}
inline void read_spaced_complex(const double *p, int64_t inc, int k, double fill, f64x4 &a, f64x4 &b) {
  a = _mm256_set_m128d(read_spaced_pair(p, inc, 1, k, fill), read_spaced_pair(p, inc, 0, k, fill));
  b = _mm256_set_m128d(read_spaced_pair(p, inc, 3, k, fill), read_spaced_pair(p, inc, 2, k, fill));
}
#endif

// Element l from p[2 l inc] and p[2 l inc + 1], l = 0 to k - 1, one element
// at a time; the other lanes `fill` in both parts.  Each element's parts
// come by one load and the lanes are joined in registers, as load_spaced's.
template <typename V>
void load_complex_spaced(const typename V::elem *p, int64_t inc, V &re, V &im, int k = V::lanes,
                         typename V::elem fill = 0) {
  if constexpr (V::lanes == 1) {
    re = k > 0 ? p[0] : fill;
    im = k > 0 ? p[1] : fill;
  } else {
    // Hidden from the optimiser, so that it forms each lane's address here
    // rather than keeping one for every lane of a pass live across the loop.
    __asm__("" : "+r"(inc));
    V a, b;
    read_spaced_complex(p, inc, k, fill, a, b);
    split_complex(a, b, re, im);
  }
}
// The writes back: the vectors of read_spaced_complex's layout, element l
// to p[2 l inc] while l < k, each pair of parts by one store, in
// increasing order.
inline void write_spaced_pairs(float *p, int64_t inc, int l, int k, __m128 x) {
  if (l < k) _mm_storel_pi(reinterpret_cast<__m64 *>(p + 2 * l * inc), x);
  if (l + 1 < k) _mm_storeh_pi(reinterpret_cast<__m64 *>(p + 2 * (l + 1) * inc), x);
}
inline void write_spaced_pair(double *p, int64_t inc, int l, int k, __m128d x) {
  if (l < k) _mm_storeu_pd(p + 2 * l * inc, x);
}
inline void write_spaced_complex(float *p, int64_t inc, int k, f32x4 a, f32x4 b) {
  write_spaced_pairs(p, inc, 0, k, a.v);
  write_spaced_pairs(p, inc, 2, k, b.v);
}
inline void write_spaced_complex(double *p, int64_t inc, int k, f64x2 a, f64x2 b) {
  write_spaced_pair(p, inc, 0, k, a.v);
  write_spaced_pair(p, inc, 1, k, b.v);
}
#if CVN_XEL_AVX2
inline void write_spaced_complex(float *p, int64_t inc, int k, f32x8 a, f32x8 b) {
  write_spaced_pairs(p, inc, 0, k, _mm256_castps256_ps128(a.v));
  write_spaced_pairs(p, inc, 2, k, _mm256_extractf128_ps(a.v, 1));
  write_spaced_pairs(p, inc, 4, k, _mm256_castps256_ps128(b.v));
  write_spaced_pairs(p, inc, 6, k, _mm256_extractf128_ps(b.v, 1));
}
inline void write_spaced_complex(double *p, int64_t inc, int k, f64x4 a, f64x4 b) {
  write_spaced_pair(p, inc, 0, k, _mm256_castpd256_pd128(a.v));
  write_spaced_pair(p, inc, 1, k, _mm256_extractf128_pd(a.v, 1));
  write_spaced_pair(p, inc, 2, k, _mm256_castpd256_pd128(b.v));
  write_spaced_pair(p, inc, 3, k, _mm256_extractf128_pd(b.v, 1));
}
#endif

// Elements 0 to k - 1 to p[2 l inc], one at a time in increasing order.
template <typename V>
void store_complex_spaced(typename V::elem *p, int64_t inc, V re, V im, int k = V::lanes) {
  if constexpr (V::lanes == 1) {
    if (k > 0) store_complex(p, re, im);
  } else {
    __asm__("" : "+r"(inc));  // as in load_complex_spaced
    V a, b;
    join_complex(re, im, a, b);
    write_spaced_complex(p, inc, k, a, b);
  }
}

// The first k elements at p (0 <= k <= lanes), both parts of the others
// `fill`; nothing at or beyond p[2 k] is read or written.  The two halves
// of the pairs go through load_first and store_first, whose masked forms
// touch no element past the count.
template <typename V>
void load_complex_first(const typename V::elem *p, int k, V &re, V &im, typename V::elem fill) {
  constexpr int L = V::lanes;
  const int low = 2 * k < L ? 2 * k : L, high = 2 * k - low;
  alignas(32) typename V::elem buf[2 * L];
  load_first<V>(p, low, fill).store(buf);
  (high > 0 ? load_first<V>(p + L, high, fill) : V(fill)).store(buf + L);
  load_complex(buf, re, im);
}
template <typename V>
void store_complex_first(typename V::elem *p, V re, V im, int k) {
  constexpr int L = V::lanes;
  const int low = 2 * k < L ? 2 * k : L, high = 2 * k - low;
  alignas(32) typename V::elem buf[2 * L];
  store_complex(buf, re, im);
  store_first<V>(p, V::load(buf), low);
  if (high > 0) store_first<V>(p + L, V::load(buf + L), high);
}

// lookup_pair() at the pair index 2 ((b >> shift) & mask) of each lane of
// the 64-bit integers b.  In the 256-bit type the lanes go to memory as they
// are and the index is formed from each in a general register, so that the
// vector unit does no work for it.
template <int shift, uint64_t mask, class L>
[[gnu::always_inline]] inline void lookup_pair_field(const double *table, typename L::I b, L &first,
                                                     L &second) {
#if CVN_XEL_AVX2
  if constexpr (std::is_same_v<L, f64x4>) {
    alignas(32) uint64_t k[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(k), b.v);
    __asm__("" : "+m"(k));  // read back as four loads, not extracted lane by lane
    const auto row = [&](int l) { return _mm_loadu_pd(table + 2 * ((k[l] >> shift) & mask)); };
    const __m256d r02 = _mm256_set_m128d(row(2), row(0)), r13 = _mm256_set_m128d(row(3), row(1));
    first = _mm256_unpacklo_pd(r02, r13);
    second = _mm256_unpackhi_pd(r02, r13);
    return;
  }
#endif
  using I = typename L::I;
  lookup_pair(table, sll(srl(b, shift) & I((int64_t)mask), 1), first, second);
}

// r, except x + x where x is a NaN: the NaN argument quieted, with invalid
// raised for a signalling one, and nothing raised in the other lanes.  A
// kernel whose NaN argument meets another NaN on the way (itself with the
// other sign, or cut by a split) settles the lane with it, since which of
// two NaN operands an operation returns is the compiler's choice.
template <class L>
[[gnu::always_inline]] inline L nan_through(L x, L r) {
  const typename L::M nan = ~(x == x);
  const L n = select(nan, x, L(0));
  return select(nan, n + n, r);
}

// a b + c: one fused operation in the AVX2 build, a rounded product and a
// rounded sum in the compatible build (which has no fused multiply-add).
template <class W>
inline W mul_add(W a, W b, W c) {
#if CVN_XEL_AVX2
  return fma(a, b, c);
#else
  return a * b + c;
#endif
}
inline double mul_add(double a, double b, double c) {
  return mul_add(f64x1(a), f64x1(b), f64x1(c)).v;
}
inline float mul_add(float a, float b, float c) { return mul_add(f32x1(a), f32x1(b), f32x1(c)).v; }
// c - a b, fused or not in the same way.
template <class W>
inline W neg_mul_add(W a, W b, W c) {
#if CVN_XEL_AVX2
  return fnma(a, b, c);
#else
  return c - a * b;
#endif
}

}  // namespace cvn::simd
