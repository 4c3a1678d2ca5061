// MRG32K3A: the combined multiple-recursive generator
//   p1 = (1403580 x1,1 - 810728 x1,0) mod m1,  m1 = 2^32 - 209
//   p2 = (527612 x2,2 - 1370589 x2,0) mod m2,  m2 = 2^32 - 22853
// each triple shifting its newest value in, with the output
//   z = p1 - p2 mod m1, taken in 1 .. m1 by the AVX2 build (z = m1 when p1 =
//   p2) and in 0 .. m1 - 1 by the compatible build.
//
// State (after the stream header): u32 x1[3] at 0 and x2[3] at 12, oldest
// first.  Reals: c = (b - a)/m1 with 1/m1 the nearest double; doubles z c +
// a (fused in the AVX2 build); floats in the AVX2 build a float fma of z
// rounded to float and c rounded to float (with the conversion quirk of its
// vector loop, below), in the compatible build the double formula rounded
// to float.
//
// Skip-ahead multiplies each triple by a power of its companion matrix: by
// binary exponentiation for a 64-bit count, from the tables of S^(2^j) for
// counts below 2^192, and by squaring at run time beyond.
#include <cstring>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/service.h"
#include "rng/word_map.h"

namespace cvn::rng {
namespace {

constexpr uint64_t kM1 = 4294967087u, kM2 = 4294944443u;
constexpr uint64_t kA12 = 1403580, kA13 = 810728, kA21 = 527612, kA23 = 1370589;
// The double nearest to 1/m1 (0x3DF000000D10000B).
constexpr double kInvM1 = 0x1.000000d10000bp-32;
// Coefficient rows (newest, middle, oldest) of the two companion matrices.
constexpr uint32_t kRow1[3] = {0, uint32_t(kA12), uint32_t(kM1 - kA13)};
constexpr uint32_t kRow2[3] = {uint32_t(kA21), 0, uint32_t(kM2 - kA23)};

inline uint32_t combine(uint64_t p1, uint64_t p2);

struct Mrg {
  uint64_t x10, x11, x12, x20, x21, x22;

  explicit Mrg(const QstMrg32k3aState &s)
      : x10(s.x1[0]), x11(s.x1[1]), x12(s.x1[2]), x20(s.x2[0]), x21(s.x2[1]), x22(s.x2[2]) {}
  void store(QstMrg32k3aState &s) const {
    s.x1[0] = uint32_t(x10), s.x1[1] = uint32_t(x11), s.x1[2] = uint32_t(x12);
    s.x2[0] = uint32_t(x20), s.x2[1] = uint32_t(x21), s.x2[2] = uint32_t(x22);
  }

  // s mod m for s below 2^53 and m = 2^32 - c: s = h 2^32 + l = h c + l,
  // twice, then one subtraction (the folds leave less than 2m).
  template <uint64_t kM>
  static uint64_t reduce(uint64_t s) {
    constexpr uint64_t c = (uint64_t(1) << 32) - kM;
    s = (s >> 32) * c + (s & 0xffffffff);
    s = (s >> 32) * c + (s & 0xffffffff);
    return s >= kM ? s - kM : s;
  }

  // One step.  The negative terms are made positive by adding 810728 m1
  // and 1370589 m2; both sums stay below 2^53.
  uint32_t step() {
    const uint64_t p1 = reduce<kM1>(kA12 * x11 + kA13 * (kM1 - x10));
    const uint64_t p2 = reduce<kM2>(kA21 * x22 + kA23 * (kM2 - x20));
    x10 = x11, x11 = x12, x12 = p1;
    x20 = x21, x21 = x22, x22 = p2;
    return combine(p1, p2);
  }
};

QstMrg32k3aState *state(QstStreamState *s) { return reinterpret_cast<QstMrg32k3aState *>(state_of(s)); }

// The output of one step from the two newest values (AVX2 build: 1 .. m1,
// compatible build 0 .. m1 - 1).
inline uint32_t combine(uint64_t p1, uint64_t p2) {
#if CVN_XEL_AVX2
  return uint32_t(p1 > p2 ? p1 - p2 : p1 - p2 + kM1);
#else
  return uint32_t(p1 >= p2 ? p1 - p2 : p1 - p2 + kM1);
#endif
}

// ---------------------------------------------------------------------------
// Many steps at once.  With T(q) = (x(q-2), x(q-1), x(q)), S^k T(q) =
// T(q + k): a value is the dot product of the last row of S^k with a triple
// k steps before it, independent of the values between.  A call makes
// x(1) .. x(64) from its state T(0) with the rows of S^1 .. S^64 (lanes of
// consecutive k, the state in every lane), then every later value from the
// row R of S^64 alone, x(t) = R . (x(t - 66), x(t - 65), x(t - 64)): values
// 64 apart, so the lanes of a chunk, and the chunks in flight, do not wait
// on each other.  Residues below 2^32 in lanes of 64 bits, reduced exactly.

using Lanes = simd::wide_f64::I;
constexpr int kLanes = Lanes::lanes;
constexpr int kLag = 64;
constexpr int kChunk = 16;  // values made per round

// r[i][k - 1] is entry i of the last row of S^k, k = 1 .. kLag.
struct PowerRows {
  uint64_t r[3][kLag];
};

// The last row of S^(k+1) is the last row of S^k times S:
// (r0, r1, r2) S = (r2 c2, r0 + r2 c1, r1 + r2 c0), with the row of S^1 the
// coefficients (c2, c1, c0), c[0] multiplying the newest value.
constexpr PowerRows power_rows(const uint32_t (&c)[3], uint64_t m) {
  PowerRows p{};
  uint64_t r0 = c[2] % m, r1 = c[1] % m, r2 = c[0] % m;
  for (int k = 0; k < kLag; ++k) {
    p.r[0][k] = r0, p.r[1][k] = r1, p.r[2][k] = r2;
    const uint64_t n0 = r2 * c[2] % m, n1 = (r0 + r2 * c[1] % m) % m, n2 = (r1 + r2 * c[0] % m) % m;
    r0 = n0, r1 = n1, r2 = n2;
  }
  return p;
}

constexpr PowerRows kRows1 = power_rows(kRow1, kM1), kRows2 = power_rows(kRow2, kM2);

// For the row of S^64 of both components, (m - 1)(R0 + R1 + R2) < 2^64: the
// sum of the three products of a value of the steady loop cannot wrap.
// (Few powers have this; 64 is one that both components share.)
constexpr bool sum_of_products_fits(const PowerRows &p, uint64_t m) {
  return p.r[0][kLag - 1] + p.r[1][kLag - 1] + p.r[2][kLag - 1] <= ~uint64_t(0) / (m - 1);
}
static_assert(sum_of_products_fits(kRows1, kM1) && sum_of_products_fits(kRows2, kM2));

// p folded by m in one product: with h = p >> 32 (below 2^32) and c =
// 2^32 - m, p - h m = (p mod 2^32) + h c, congruent to p and below
// (c + 1) 2^32.
inline Lanes fold(Lanes p, Lanes m) { return p - mul_u32(srl(p, 32), m); }

// A value below 2m reduced to below m.
inline Lanes below(Lanes v, Lanes m) {
#if CVN_XEL_AVX2
  // v - m, or v where that is negative: the blend reads each lane's sign.
  const __m256d t = _mm256_castsi256_pd(_mm256_sub_epi64(v.v, m.v));
  return _mm256_castpd_si256(_mm256_blendv_pd(t, _mm256_castsi256_pd(v.v), t));
#else
  // Subtract m, add it back where the difference is negative.
  const Lanes t = v - m;
  return t + ((Lanes{int64_t(0)} - srl(t, 63)) & m);
#endif
}

struct Component {
  const PowerRows &rows;
  Lanes r0, r1, r2, m;  // the row of S^64; the modulus
  Component(const PowerRows &p, uint64_t modulus)
      : rows(p), r0{int64_t(p.r[0][kLag - 1])}, r1{int64_t(p.r[1][kLag - 1])}, r2{int64_t(p.r[2][kLag - 1])},
        m{int64_t(modulus)} {}

  // x(k + 1) .. x(k + kLanes) from the state (t0, t1, t2) in every lane.
  // Each product (below 2^64) folds to below (c + 1) 2^32, their sum s to
  // below 3 (c + 1) 2^32; one more fold leaves (s >> 32) c + 2^32 <
  // 3 (c + 1) c + 2^32, less than 2m for c < 2^15.
  Lanes from_state(int k, Lanes t0, Lanes t1, Lanes t2) const {
    const Lanes s = fold(mul_u32(Lanes::load(rows.r[0] + k), t0), m) +
                    fold(mul_u32(Lanes::load(rows.r[1] + k), t1), m) + fold(mul_u32(Lanes::load(rows.r[2] + k), t2), m);
    return below(fold(s, m), m);
  }

  // The lanes at x(t) from x pointing at x(t - 64).  The sum p is below
  // 2^64 (above); its fold s is below (c + 1) 2^32, and the fold of s below
  // c^2 + 2^32, less than 2m.
  Lanes next(const uint64_t *x) const {
    const Lanes p = mul_u32(Lanes::load(x - 2), r0) + mul_u32(Lanes::load(x - 1), r1) + mul_u32(Lanes::load(x), r2);
    return below(fold(fold(p, m), m), m);
  }
};

// Eight outputs from their lanes p1[], p2[].
inline void combine_eight(const Lanes *p1, const Lanes *p2, uint32_t *z) {
#if CVN_XEL_AVX2
  // The low words of each component's eight values, in the order 0 1 4 5
  // 2 3 6 7 (the shuffle works within 128-bit halves), then in 32-bit
  // lanes: d = p1 - p2, and where p1 <= p2, d + m1 = d - (2^32 - m1) modulo
  // 2^32, so that equal values give m1.
  const auto words = [](const Lanes *p) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(p[0].v), _mm256_castsi256_ps(p[1].v), _MM_SHUFFLE(2, 0, 2, 0)));
  };
  const __m256i w1 = words(p1), w2 = words(p2);
  const __m256i not_above = _mm256_cmpeq_epi32(_mm256_max_epu32(w1, w2), w2);
  const __m256i d = _mm256_sub_epi32(_mm256_sub_epi32(w1, w2),
                                     _mm256_and_si256(not_above, _mm256_set1_epi32(int32_t((uint64_t(1) << 32) - kM1))));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(z), _mm256_permute4x64_epi64(d, _MM_SHUFFLE(3, 1, 2, 0)));
#else
  alignas(16) uint64_t a[8], b[8];
  for (int l = 0; l < 8 / kLanes; ++l) p1[l].store(a + l * kLanes), p2[l].store(b + l * kLanes);
  for (int i = 0; i < 8; ++i) z[i] = combine(a[i], b[i]);
#endif
}

// z[i] = combine(p1[i], p2[i]) for i from 0 to count.
inline void combine_range(const uint64_t *p1, const uint64_t *p2, int count, uint32_t *z) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    Lanes a[8 / kLanes], b[8 / kLanes];
    for (int l = 0; l < 8 / kLanes; ++l) a[l] = Lanes::load(p1 + i + l * kLanes), b[l] = Lanes::load(p2 + i + l * kLanes);
    combine_eight(a, b, z + i);
  }
  for (; i < count; ++i) z[i] = combine(p1[i], p2[i]);
}

// Hands the next n outputs to sink(z, first, count) in pieces, z a buffer
// of the call or, where `out` is given, the caller's array at out + first.
// Calls of fewer than eight values step one by one; the others make whole
// chunks of sixteen and deliver the values needed.
template <class Sink>
void run(QstStreamState *s, int n, uint32_t *out, Sink &&sink) {
  constexpr int kPiece = 512;
  uint32_t buffer[kPiece];
  Mrg g(*state(s));
  if (n < 8) {
    uint32_t *z = out ? out : buffer;
    for (int i = 0; i < n; ++i) z[i] = g.step();
    if (n > 0) sink(z, 0, n);
    g.store(*state(s));
    return;
  }
  // v[kHistory + j] is the value of step base + 1 + j of each component
  // for the piece's j, the 66 values before it below (in the first piece
  // only the state, x(-2) .. x(0)).
  constexpr int kHistory = kLag + 2;
  alignas(32) uint64_t v1[kHistory + kPiece], v2[kHistory + kPiece];
  v1[kHistory - 3] = g.x10, v1[kHistory - 2] = g.x11, v1[kHistory - 1] = g.x12;
  v2[kHistory - 3] = g.x20, v2[kHistory - 2] = g.x21, v2[kHistory - 1] = g.x22;
  const Component c1(kRows1, kM1), c2(kRows2, kM2);
  // The first values from the state, as many chunks of them as the call
  // needs.
  int have = (n < kLag ? n + kChunk - 1 : kLag) / kChunk * kChunk;  // values of the piece made
  {
    const Lanes a0{int64_t(g.x10)}, a1{int64_t(g.x11)}, a2{int64_t(g.x12)};
    const Lanes b0{int64_t(g.x20)}, b1{int64_t(g.x21)}, b2{int64_t(g.x22)};
    for (int k = 0; k < have; k += kLanes) {
      c1.from_state(k, a0, a1, a2).store(v1 + kHistory + k);
      c2.from_state(k, b0, b1, b2).store(v2 + kHistory + k);
    }
  }
  for (int done = 0; done < n;) {
    const int count = n - done < kPiece ? n - done : kPiece;
    uint32_t *z = out ? out + done : buffer;
    const int ready = have < count ? have : count;
    combine_range(v1 + kHistory, v2 + kHistory, ready, z);
    // Whole chunks of the piece, combined as they are made; the last chunk
    // of the call may reach past it, its outputs combined one by one.
    for (; have < count; have += kChunk) {
      Lanes p1[kChunk / kLanes], p2[kChunk / kLanes];
#pragma GCC unroll 8
      for (int l = 0; l < kChunk / kLanes; ++l) {
        const int at = kHistory + have + l * kLanes;
        p1[l] = c1.next(v1 + at - kLag), p2[l] = c2.next(v2 + at - kLag);
        p1[l].store(v1 + at), p2[l].store(v2 + at);
      }
      if (have + kChunk <= count)
#pragma GCC unroll 2
        for (int e = 0; e < kChunk; e += 8) combine_eight(p1 + e / kLanes, p2 + e / kLanes, z + have + e);
      else
        combine_range(v1 + kHistory + have, v2 + kHistory + have, count - have, z + have);
    }
    sink(z, done, count);
    done += count;
    if (done == n) {
      const int last = kHistory + count;
      g.x10 = v1[last - 3], g.x11 = v1[last - 2], g.x12 = v1[last - 1];
      g.x20 = v2[last - 3], g.x21 = v2[last - 2], g.x22 = v2[last - 1];
      break;
    }
    // The next piece starts after this one: its history is the last 66
    // values, and any values made beyond it are kept.
    std::memmove(v1, v1 + count, sizeof(uint64_t) * size_t(kHistory + have - count));
    std::memmove(v2, v2 + count, sizeof(uint64_t) * size_t(kHistory + have - count));
    have -= count;
  }
  g.store(*state(s));
}

// ---------------------------------------------------------------------------
// 3 x 3 matrices modulo m, row-major.  Entries are residues; a product of
// two is below 2^64 and a sum of three reduced ones stays below m after
// conditional subtraction.

struct Matrix {
  uint64_t e[9];
};

uint64_t add_mod(uint64_t a, uint64_t b, uint64_t m) {
  const uint64_t s = a + b;  // a, b < m < 2^32
  return s >= m ? s - m : s;
}

Matrix mul(const Matrix &a, const Matrix &b, uint64_t m) {
  Matrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      uint64_t s = 0;
      for (int k = 0; k < 3; ++k) s = add_mod(s, a.e[3 * i + k] * b.e[3 * k + j] % m, m);
      r.e[3 * i + j] = s;
    }
  return r;
}

Matrix identity() { return Matrix{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

// The companion matrix of the coefficient row c (c[0] multiplies the
// newest value).
Matrix companion(const uint32_t *c, uint64_t m) {
  return Matrix{{0, 1, 0, 0, 0, 1, c[2] % m, c[1] % m, c[0] % m}};
}

void apply(const Matrix &a, uint32_t *v, uint64_t m) {
  uint64_t r[3];
  for (int i = 0; i < 3; ++i) {
    uint64_t s = 0;
    for (int k = 0; k < 3; ++k) s = add_mod(s, a.e[3 * i + k] * v[k] % m, m);
    r[i] = s;
  }
  for (int i = 0; i < 3; ++i) v[i] = uint32_t(r[i]);
}

Matrix table_entry(const uint32_t *t, int j) {
  Matrix r;
  for (int i = 0; i < 9; ++i) r.e[i] = t[9 * j + i];
  return r;
}

// v = S^K v with S^(2^j) from the table, for the set bits of the count's
// 32-bit halves.
void pow_from_table(uint32_t *v, int n, const unsigned long long *k, const uint32_t *t, uint64_t m) {
  Matrix r = identity();
  bool any = false;
  for (int h = 0; h < 2 * n; ++h) {
    const uint32_t half = uint32_t(k[h / 2] >> (32 * (h % 2)));
    for (int b = 0; b < 32; ++b)
      if ((half >> b) & 1) {
        r = mul(table_entry(t, 32 * h + b), r, m);
        any = true;
      }
  }
  if (any) apply(r, v, m);
}

}  // namespace
}  // namespace cvn::rng

using namespace cvn::rng;

CVN_EXPORT void __qstiVect3PowMod(uint32_t *v, const uint32_t *c, uint32_t m, unsigned long long k) {
  if (!v || !c) return;
  Matrix r = identity(), p = companion(c, m);
  if (!k) return;
  for (;;) {
    if (k & 1) r = mul(p, r, m);
    if (!(k >>= 1)) break;
    p = mul(p, p, m);
  }
  apply(r, v, m);
}

CVN_EXPORT void __qstiVect3PowArrayMod_M1(uint32_t *v, int n, const unsigned long long *k, const uint32_t *t) {
  if (!v || !t || (n > 0 && !k)) return;
  pow_from_table(v, n, k, t, kM1);
}

CVN_EXPORT void __qstiVect3PowArrayMod_M2(uint32_t *v, int n, const unsigned long long *k, const uint32_t *t) {
  if (!v || !t || (n > 0 && !k)) return;
  pow_from_table(v, n, k, t, kM2);
}

CVN_EXPORT int __qstiVect3PowArrayMod(uint32_t *v, const uint32_t *c, uint32_t m, int n,
                                      const unsigned long long *k) {
  if (!v || !c || (n > 0 && !k)) return QST_RC_NULL_POINTER;
  // A copy of the count that is shifted down bit by bit; up to 10 words on
  // the stack.
  constexpr int kStackWords = 10;
  unsigned long long stack[kStackWords];
  unsigned long long *copy = stack;
  if (n > kStackWords) {
    copy = static_cast<unsigned long long *>(cvn_serv_allocate(sizeof(unsigned long long) * size_t(n), 128));
    if (!copy) return QST_RC_NO_MEMORY;
  }
  int top = 0;  // words below top may be non-zero
  for (int i = 0; i < n; ++i)
    if ((copy[i] = k[i])) top = i + 1;
  if (top) {
    Matrix r = identity(), p = companion(c, m);
    for (;;) {
      if (copy[0] & 1) r = mul(r, p, m);
      for (int i = 0; i < top; ++i) copy[i] = copy[i] >> 1 | (i + 1 < top ? copy[i + 1] << 63 : 0);
      while (top && !copy[top - 1]) --top;
      if (!top) break;
      p = mul(p, p, m);
    }
    apply(r, v, m);
  }
  if (copy != stack) cvn_serv_deallocate(copy);
  return 0;
}

CVN_EXPORT int __qstBRngMRG32K3AInitStream(int method, QstStreamState *stream, int n, const void *params) {
  if (const int refused = cvn::rng::null_init(method, stream, n, params)) return refused;
  QstMrg32k3aState *st = state(stream);
  switch (method) {
    case QST_INITSTREAM_SEED: {
      uint32_t w[6] = {1, 1, 1, 1, 1, 1};
      const auto *seed = static_cast<const uint32_t *>(params);
      for (int i = 0; i < n && i < 6; ++i) w[i] = seed[i];
      for (int i = 0; i < 3; ++i) {
        st->x1[i] = w[i] >= kM1 ? uint32_t(w[i] - kM1) : w[i];
        st->x2[i] = w[3 + i] >= kM2 ? uint32_t(w[3 + i] - kM2) : w[3 + i];
      }
      if (!(st->x1[0] | st->x1[1] | st->x1[2])) st->x1[0] = 1;
      if (!(st->x2[0] | st->x2[1] | st->x2[2])) st->x2[0] = 1;
      return 0;
    }
    case QST_INITSTREAM_SKIP: {
      const unsigned long long k = *static_cast<const unsigned long long *>(params);
      __qstiVect3PowMod(st->x1, kRow1, uint32_t(kM1), k);
      __qstiVect3PowMod(st->x2, kRow2, uint32_t(kM2), k);
      return 0;
    }
    case QST_INITSTREAM_SKIP_MULTIWORD: {
      if (n <= 0) return 0;
      const auto *k = static_cast<const unsigned long long *>(params);
      bool beyond_tables = false;
      for (int i = 3; i < n; ++i) beyond_tables |= k[i] != 0;
      if (!beyond_tables) {
        const int words = n < 3 ? n : 3;
        __qstiVect3PowArrayMod_M1(st->x1, words, k, __qstMrg32k3aPow2Table_M1);
        __qstiVect3PowArrayMod_M2(st->x2, words, k, __qstMrg32k3aPow2Table_M2);
        return 0;
      }
      // Both triples change or neither: a failure leaves the state as it was.
      uint32_t x1[3], x2[3];
      std::memcpy(x1, st->x1, sizeof x1);
      std::memcpy(x2, st->x2, sizeof x2);
      if (__qstiVect3PowArrayMod(x1, kRow1, uint32_t(kM1), n, k) ||
          __qstiVect3PowArrayMod(x2, kRow2, uint32_t(kM2), n, k))
        return QST_RC_NO_MEMORY;
      std::memcpy(st->x1, x1, sizeof x1);
      std::memcpy(st->x2, x2, sizeof x2);
      return 0;
    }
    default:
      return refused(method);
  }
}

CVN_EXPORT int __qstiBRngMRG32K3A(QstStreamState *stream, int n, unsigned *r) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  run(stream, n, r, [](const uint32_t *, int, int) {});
  return 0;
}

int cvn::rng::real_outputs::MRG32K3A(QstStreamState *stream, int n, double *r, double a, double b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  const double c = (b - a) * kInvM1;
  run(stream, n, nullptr, [r, c, a](const uint32_t *z, int first, int count) {
    map_words<false>(z, count, r + first, c, a);
  });
  return 0;
}

int cvn::rng::real_outputs::MRG32K3A(QstStreamState *stream, int n, float *r, float a, float b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  const double c = (double(b) - double(a)) * kInvM1;
#if CVN_XEL_AVX2
  // z rounded to float, c rounded to float, one float fma.  The vector loop
  // of a call of 16 or more values converts z from the 17th value on as the
  // float of z - 2^32 (its signed reading) plus 2^32, rounded again, which
  // for some z of 2^31 and more is one unit in the last place away from the
  // nearest float.
  const float cf = float(c);
  const bool quirk = n >= 16;
  run(stream, n, nullptr, [r, cf, a, quirk](const uint32_t *z, int first, int count) {
    int i = 0;
    for (; i < count && (!quirk || first + i < 16); ++i)
      r[first + i] = __builtin_fmaf(word_map::to_float<false>(z[i]), cf, a);
    const __m256 vc = _mm256_set1_ps(cf), va = _mm256_set1_ps(a), two32 = _mm256_set1_ps(0x1p32f);
    for (; i + 8 <= count; i += 8) {
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(z + i));
      // The signed reading converted, plus 2^32 where the top bit is set.
      const __m256 top = _mm256_and_ps(_mm256_castsi256_ps(_mm256_srai_epi32(w, 31)), two32);
      const __m256 zf = _mm256_add_ps(_mm256_cvtepi32_ps(w), top);
      _mm256_storeu_ps(r + first + i, _mm256_fmadd_ps(zf, vc, va));
    }
    for (; i < count; ++i) {
      const float zf = z[i] >= 0x80000000u ? float(int32_t(z[i])) + 0x1p32f : float(int32_t(z[i]));
      r[first + i] = __builtin_fmaf(zf, cf, a);
    }
  });
#else
  run(stream, n, nullptr, [r, c, a](const uint32_t *z, int first, int count) {
    map_words_via_double<false>(z, count, r + first, c, double(a));
  });
#endif
  return 0;
}

namespace cvn::rng {
bool mrg32k3a_state_is_valid(const unsigned char *bytes, int) {
  QstMrg32k3aState s;
  std::memcpy(&s, bytes, sizeof s);
  for (int i = 0; i < 3; ++i)
    if (s.x1[i] >= kM1 || s.x2[i] >= kM2) return false;
  return (s.x1[0] | s.x1[1] | s.x1[2]) && (s.x2[0] | s.x2[1] | s.x2[2]);
}
}  // namespace cvn::rng
