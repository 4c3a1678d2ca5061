// Polynomials over GF(2) held as little-endian arrays of 64-bit words: the
// coefficient of x^i is bit i % 64 of word i / 64.  Products by carry-less
// multiplication (schoolbook for a few words, Karatsuba, then Toom-Cook
// 3-way above kToomWords), squaring by spreading bits, and reduction modulo
// a fixed polynomial by Barrett's method with a reciprocal found by Newton's
// iteration.  Every routine that multiplies carries the pclmul target
// attribute, so the compatible build can hold them and call them only after
// testing the processor (has_clmul).
#pragma once

#include <cpuid.h>
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#define CVN_CLMUL __attribute__((target("pclmul")))

namespace cvn::rng::gf2 {

using Word = uint64_t;

inline bool has_clmul() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (c >> 1) & 1;
}

// Words that hold the coefficients of x^0 .. x^(bits - 1).
constexpr int words_for(int64_t bits) { return int((bits + 63) / 64); }

inline bool bit(const Word *p, int64_t i) { return (p[i >> 6] >> (i & 63)) & 1; }
inline void flip(Word *p, int64_t i) { p[i >> 6] ^= Word(1) << (i & 63); }

inline void xor_into(Word *dst, const Word *src, int n) {
  for (int i = 0; i < n; ++i) dst[i] ^= src[i];
}

// dst ^= src * x^shift, src of n words; dst must hold the shifted words.
inline void xor_shifted(Word *dst, const Word *src, int n, int64_t shift) {
  Word *d = dst + (shift >> 6);
  const int s = int(shift & 63);
  if (s == 0) {
    xor_into(d, src, n);
    return;
  }
  Word carry = 0;
  for (int i = 0; i < n; ++i) {
    d[i] ^= (src[i] << s) | carry;
    carry = src[i] >> (64 - s);
  }
  if (carry) d[n] ^= carry;
}

// Degree of the polynomial (the highest set bit) among its first n words,
// -1 for the zero polynomial.
inline int64_t degree(const Word *p, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (p[i]) return int64_t(i) * 64 + 63 - __builtin_clzll(p[i]);
  return -1;
}

// The 32 bits of w spread to the even bits of a word: the square of w as a
// polynomial.
inline Word spread32(Word w) {
  w &= 0xffffffffu;
  w = (w | w << 16) & 0x0000ffff0000ffffull;
  w = (w | w << 8) & 0x00ff00ff00ff00ffull;
  w = (w | w << 4) & 0x0f0f0f0f0f0f0f0full;
  w = (w | w << 2) & 0x3333333333333333ull;
  w = (w | w << 1) & 0x5555555555555555ull;
  return w;
}

// out[0 .. 2n) = a^2 (coefficient i moves to 2i).  out may be a: the words
// are spread from the top down, so none is overwritten before it is read.
inline void square(const Word *a, int n, Word *out) {
  for (int i = n - 1; i >= 0; --i) {
    const Word w = a[i];
    out[2 * i + 1] = spread32(w >> 32);
    out[2 * i] = spread32(w);
  }
}

inline Word reverse_bits(Word w) {
  w = (w >> 1 & 0x5555555555555555ull) | (w & 0x5555555555555555ull) << 1;
  w = (w >> 2 & 0x3333333333333333ull) | (w & 0x3333333333333333ull) << 2;
  w = (w >> 4 & 0x0f0f0f0f0f0f0f0full) | (w & 0x0f0f0f0f0f0f0f0full) << 4;
  w = (w >> 8 & 0x00ff00ff00ff00ffull) | (w & 0x00ff00ff00ff00ffull) << 8;
  w = (w >> 16 & 0x0000ffff0000ffffull) | (w & 0x0000ffff0000ffffull) << 16;
  return w >> 32 | w << 32;
}

// out gets the coefficients 0 .. len - 1 of a in reverse order (out's
// coefficient i is a's coefficient len - 1 - i); out holds words_for(len)
// words and may not overlap a.
inline void reverse(const Word *a, int64_t len, Word *out) {
  const int n = words_for(len);
  const int pad = n * 64 - int(len);  // unused top bits of the last word
  for (int i = 0; i < n; ++i) out[i] = reverse_bits(a[n - 1 - i]);
  // Coefficient j now stands at 64n - 1 - j; it belongs at len - 1 - j.
  // Whatever a holds at and above len falls off the bottom.
  if (pad)
    for (int i = 0; i < n; ++i) out[i] = out[i] >> pad | (i + 1 < n ? out[i + 1] << (64 - pad) : 0);
}

// Keeps the coefficients below len.
inline void truncate(Word *a, int n, int64_t len) {
  for (int i = 0; i < n; ++i) {
    const int64_t first = int64_t(i) * 64;
    if (first >= len)
      a[i] = 0;
    else if (len - first < 64)
      a[i] &= (Word(1) << (len - first)) - 1;
  }
}

// ---------------------------------------------------------------------------
// Products

constexpr int kSchoolbookWords = 12;  // schoolbook up to here
constexpr int kToomWords = 39;       // Toom-Cook 3-way from here on

CVN_CLMUL inline void schoolbook(const Word *a, const Word *b, int n, Word *out) {
  __m128i acc[2 * kSchoolbookWords] = {};
  for (int i = 0; i < n; ++i) {
    const __m128i ai = _mm_cvtsi64_si128(int64_t(a[i]));
    for (int j = 0; j < n; ++j) {
      acc[i + j] = _mm_xor_si128(acc[i + j], _mm_clmulepi64_si128(ai, _mm_cvtsi64_si128(int64_t(b[j])), 0));
    }
  }
  // acc[k] holds word k in its low half and a contribution to word k + 1
  // in its high half.
  Word carry = 0;
  for (int k = 0; k < 2 * n; ++k) {
    out[k] = Word(_mm_cvtsi128_si64(acc[k])) ^ carry;
    carry = Word(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc[k], acc[k])));
  }
}

constexpr size_t larger(size_t a, size_t b) { return a > b ? a : b; }

// Scratch words the product of two n-word polynomials needs.
constexpr size_t product_scratch(int n) {
  if (n <= kSchoolbookWords) return 0;
  if (n < kToomWords) {
    const int h = (n + 1) / 2;
    return size_t(4 * h) + larger(product_scratch(h), product_scratch(n - h));
  }
  const int k = (n + 2) / 3;
  return size_t(14 * k + 20) +
         larger(product_scratch(k + 2), larger(product_scratch(k), product_scratch(n - 2 * k)));
}

CVN_CLMUL inline void product(const Word *a, const Word *b, int n, Word *out, Word *scratch);

// Karatsuba: with h = ceil(n/2) low words, a b = L + x^h (M + L + H) +
// x^2h H, where L and H are the products of the low and high parts and M
// that of their sums.
CVN_CLMUL inline void karatsuba(const Word *a, const Word *b, int n, Word *out, Word *scratch) {
  const int h = (n + 1) / 2, hi = n - h;
  Word *sa = scratch, *sb = sa + h, *m = sb + h, *rest = m + 2 * h;
  for (int i = 0; i < h; ++i) {
    sa[i] = a[i] ^ (i < hi ? a[h + i] : 0);
    sb[i] = b[i] ^ (i < hi ? b[h + i] : 0);
  }
  product(a, b, h, out, rest);                    // L in out[0, 2h)
  product(a + h, b + h, hi, out + 2 * h, rest);   // H in out[2h, 2n)
  product(sa, sb, h, m, rest);                    // M
  xor_into(m, out, 2 * h);
  xor_into(m, out + 2 * h, 2 * hi);
  xor_into(out + h, m, 2 * h);
}

// out[i] = t[i] ^ out[i - 1]: the exact quotient t / (1 + y) for y a shift
// by one word, n words.
inline void divide_by_one_plus_word(const Word *t, int n, Word *out) {
  Word q = 0;
  for (int i = 0; i < n; ++i) out[i] = q = t[i] ^ q;
}

// Toom-Cook 3-way for characteristic 2: a = a0 + a1 y + a2 y^2 with y a
// shift by k words, evaluated at y = 0, 1, x, x + 1 and infinity (x a shift
// by one word).  With W the five products, c the coefficients of the
// product in y:
//   W3 + W2 + W1 + W0 = c3 x (x + 1)
//   S = c1 + c2 = W1 + W0 + c3 + c4
//   (W2 + c0 + c3 x^3 + c4 x^4) / x + S = c2 (x + 1),  c1 = S + c2.
CVN_CLMUL inline void toom3(const Word *a, const Word *b, int n, Word *out, Word *scratch) {
  const int k = (n + 2) / 3, top = n - 2 * k, e = k + 2, w = 2 * k + 4;
  Word *a1 = scratch, *b1 = a1 + k;                 // a(1), b(1)
  Word *ax = b1 + k, *bx = ax + e;                  // a(x), b(x)
  Word *ax1 = bx + e, *bx1 = ax1 + e;               // a(x + 1), b(x + 1)
  Word *w1 = bx1 + e, *w2 = w1 + 2 * k, *w3 = w2 + w, *t = w3 + w, *rest = t + w;
  for (int i = 0; i < k; ++i) {
    const Word top_a = i < top ? a[2 * k + i] : 0, top_b = i < top ? b[2 * k + i] : 0;
    a1[i] = a[i] ^ a[k + i] ^ top_a;
    b1[i] = b[i] ^ b[k + i] ^ top_b;
  }
  // a(x) = a0 + x a1 + x^2 a2; a(x + 1) = a(1) + x a1 + x^2 a2.
  for (int i = 0; i < e; ++i) {
    const Word s1a = i >= 1 && i - 1 < k ? a[k + i - 1] : 0, s1b = i >= 1 && i - 1 < k ? b[k + i - 1] : 0;
    const Word s2a = i >= 2 && i - 2 < top ? a[2 * k + i - 2] : 0;
    const Word s2b = i >= 2 && i - 2 < top ? b[2 * k + i - 2] : 0;
    ax[i] = (i < k ? a[i] : 0) ^ s1a ^ s2a;
    bx[i] = (i < k ? b[i] : 0) ^ s1b ^ s2b;
    ax1[i] = (i < k ? a1[i] : 0) ^ s1a ^ s2a;
    bx1[i] = (i < k ? b1[i] : 0) ^ s1b ^ s2b;
  }
  std::memset(out, 0, sizeof(Word) * size_t(2 * n));
  Word *c0 = out, *c4 = out + 4 * k;
  product(a, b, k, c0, rest);                        // W0 = c0
  product(a + 2 * k, b + 2 * k, top, c4, rest);      // W4 = c4
  product(a1, b1, k, w1, rest);                      // W1
  product(ax, bx, e, w2, rest);                      // W2
  product(ax1, bx1, e, w3, rest);                    // W3
  // c3 = (W3 + W2 + W1 + W0) / (x (x + 1)), into w3.
  xor_into(w3, w2, w);
  xor_into(w3, w1, 2 * k);
  xor_into(w3, c0, 2 * k);
  divide_by_one_plus_word(w3 + 1, w - 1, t);
  Word *c3 = w3;
  std::memcpy(c3, t, sizeof(Word) * size_t(2 * k));
  // S = W1 + W0 + c3 + c4, into w1.
  Word *s = w1;
  xor_into(s, c0, 2 * k);
  xor_into(s, c3, 2 * k);
  xor_into(s, c4, 2 * top);
  // W2 + c0 + c3 x^3 + c4 x^4, then / x and + S: c2 (x + 1).
  xor_into(w2, c0, 2 * k);
  xor_into(w2 + 3, c3, 2 * k);
  xor_into(w2 + 4, c4, 2 * top);
  xor_into(w2 + 1, s, 2 * k);
  Word *c2 = t;
  divide_by_one_plus_word(w2 + 1, 2 * k, c2);
  xor_into(s, c2, 2 * k);  // c1
  // out = c0 + c1 y + c2 y^2 + c3 y^3 + c4 y^4 (c0 and c4 are in place).
  xor_into(out + k, s, 2 * k);
  xor_into(out + 2 * k, c2, 2 * k);
  const int c3_words = 2 * n - 3 * k < 2 * k ? 2 * n - 3 * k : 2 * k;
  xor_into(out + 3 * k, c3, c3_words);
}

// out[0 .. 2n) = a b for a and b of n words.
CVN_CLMUL inline void product(const Word *a, const Word *b, int n, Word *out, Word *scratch) {
  if (n <= 0) return;
  if (n <= kSchoolbookWords)
    schoolbook(a, b, n, out);
  else if (n < kToomWords)
    karatsuba(a, b, n, out, scratch);
  else
    toom3(a, b, n, out, scratch);
}

// ---------------------------------------------------------------------------
// Reduction modulo a monic polynomial P of degree d > 1 of anything of degree
// at most 2d - 2 (a square of a remainder), by Barrett's method:
//   f_hi = floor(f / x^d),  Q = floor(f_hi mu / x^(d-2)),  f mod P = (f + Q P) mod x^d
// with mu = floor(x^(2d-2) / P), which makes the quotient exact for
// polynomials.  mu is the reversal of 1 / rev(P) mod x^(d-1), where rev(P) =
// x^d P(1/x) has constant term 1; Newton's iteration over GF(2) doubles the
// precision of g = 1 / rev(P) with g <- rev(P) g^2.
class Barrett {
 public:
  // Words of memory a reducer of degree d needs (all of it owned by the
  // caller).
  static size_t memory_words(int64_t d) {
    const int n = words_for(d + 1);
    return size_t(2 * n) * 6 + product_scratch(n) + 8;
  }

  // p: P as n = words_for(d + 1) words.  memory: memory_words(d) words.
  CVN_CLMUL Barrett(const Word *p, int64_t d, Word *memory) : d_(d), n_(words_for(d + 1)) {
    Word *m = memory;
    p_ = m, m += n_;
    mu_ = m, m += n_;
    t1_ = m, m += 2 * n_;
    t2_ = m, m += 2 * n_;
    t3_ = m, m += 2 * n_;
    scratch_ = m;
    std::memcpy(p_, p, sizeof(Word) * size_t(n_));
    // g = 1 / rev(P) modulo x^(d - 1), in t1.
    Word *rev = t3_, *g = t1_, *g2 = t2_;
    reverse(p_, d_ + 1, rev);
    const int64_t precision = d_ - 1;
    std::memset(g, 0, sizeof(Word) * size_t(2 * n_));
    g[0] = 1;
    for (int64_t have = 1; have < precision;) {
      const int64_t want = have * 2 < precision ? have * 2 : precision;
      const int w = words_for(want);
      std::memset(g2, 0, sizeof(Word) * size_t(2 * n_));
      square(g, words_for(have), g2);  // g^2, exact below 2 have
      truncate(g2, w, want);
      Word *r = mu_;  // rev(P) modulo x^want as an operand
      std::memcpy(r, rev, sizeof(Word) * size_t(w));
      truncate(r, w, want);
      product(r, g2, w, g, scratch_);
      truncate(g, 2 * n_, want);
      have = want;
    }
    reverse(g, precision, mu_);
    for (int i = words_for(precision); i < n_; ++i) mu_[i] = 0;
  }

  // f of 2n words, degree at most 2d - 2, becomes f mod P in its low n
  // words; the words above are cleared.
  CVN_CLMUL void reduce(Word *f) const {
    // f_hi = f >> d, of degree at most d - 2.
    Word *hi = t1_, *q = t2_;
    std::memset(hi, 0, sizeof(Word) * size_t(n_));
    const int word = int(d_ >> 6), s = int(d_ & 63);
    for (int i = 0; i < n_ && word + i < 2 * n_; ++i) {
      Word v = f[word + i] >> s;
      if (s && word + i + 1 < 2 * n_) v |= f[word + i + 1] << (64 - s);
      hi[i] = v;
    }
    product(hi, mu_, n_, q, scratch_);
    // Q = q >> (d - 2).
    const int64_t shift = d_ - 2;
    const int qw = int(shift >> 6), qs = int(shift & 63);
    for (int i = 0; i < n_; ++i) {
      Word v = qw + i < 2 * n_ ? q[qw + i] >> qs : 0;
      if (qs && qw + i + 1 < 2 * n_) v |= q[qw + i + 1] << (64 - qs);
      hi[i] = v;
    }
    product(hi, p_, n_, q, scratch_);
    xor_into(f, q, n_);
    truncate(f, 2 * n_, d_);
  }

  // a = a b mod P for remainders a and b (n words each); a gets n words.
  CVN_CLMUL void multiply(Word *a, const Word *b) const {
    product(a, b, n_, t3_, scratch_);
    reduce(t3_);
    std::memcpy(a, t3_, sizeof(Word) * size_t(n_));
  }

  // a = a^2 mod P.
  CVN_CLMUL void square_in_place(Word *a) const {
    square(a, n_, t3_);
    reduce(t3_);
    std::memcpy(a, t3_, sizeof(Word) * size_t(n_));
  }

  int words() const { return n_; }

 private:
  int64_t d_;
  int n_;
  Word *p_, *mu_, *t1_, *t2_, *t3_, *scratch_;
};

}  // namespace cvn::rng::gf2
