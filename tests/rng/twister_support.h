// Test-side Mersenne twisters from their published definitions: the
// initialisation by array, the recurrence and the tempering, one word at a
// time, for MT19937 and the MT2203 family; and x^n modulo a polynomial over
// GF(2) by long division, bit by bit.
#pragma once

#include <cstdint>
#include <vector>

namespace cvn::test {

struct TwisterShape {
  int n, m;
  uint32_t upper, lower;
  int temper_shift;
};
inline const TwisterShape kMt19937Shape{624, 397, 0x80000000u, 0x7fffffffu, 11};
inline const TwisterShape kMt2203Shape{69, 34, 0xffffffe0u, 0x1fu, 12};

struct ReferenceTwister {
  TwisterShape shape;
  uint32_t a, b, c;
  std::vector<uint32_t> x;  // the last n raw words, oldest first
  size_t next = 0;          // index in x of the next raw word to deliver; n: a new one is due

  ReferenceTwister(const TwisterShape &s, uint32_t matrix_a, uint32_t mask_b, uint32_t mask_c,
                   std::vector<uint32_t> key)
      : shape(s), a(matrix_a), b(mask_b), c(mask_c), x(size_t(s.n)) {
    if (key.empty()) key = {1};
    const int n = s.n;
    x[0] = 19650218u;
    for (int i = 1; i < n; ++i) x[size_t(i)] = 1812433253u * (x[size_t(i - 1)] ^ (x[size_t(i - 1)] >> 30)) + uint32_t(i);
    int i = 1;
    size_t j = 0;
    for (size_t k = std::max(size_t(n), key.size()); k; --k) {
      x[size_t(i)] = (x[size_t(i)] ^ ((x[size_t(i - 1)] ^ (x[size_t(i - 1)] >> 30)) * 1664525u)) + key[j] + uint32_t(j);
      if (++i >= n) x[0] = x[size_t(n - 1)], i = 1;
      if (++j >= key.size()) j = 0;
    }
    for (int k = n - 1; k; --k) {
      x[size_t(i)] = (x[size_t(i)] ^ ((x[size_t(i - 1)] ^ (x[size_t(i - 1)] >> 30)) * 1566083941u)) - uint32_t(i);
      if (++i >= n) x[0] = x[size_t(n - 1)], i = 1;
    }
    x[0] = 0x80000000u;
    next = size_t(n);
  }

  // The next raw word, by the recurrence on the window of the last n.
  uint32_t raw() {
    const size_t n = size_t(shape.n);
    if (next == n) {
      std::vector<uint32_t> y(2 * n);
      std::copy(x.begin(), x.end(), y.begin());
      for (size_t k = 0; k < n; ++k) {
        const uint32_t t = (y[k] & shape.upper) | (y[k + 1] & shape.lower);
        y[k + n] = y[k + size_t(shape.m)] ^ (t >> 1) ^ ((t & 1) ? a : 0);
      }
      std::copy(y.begin() + long(n), y.end(), x.begin());
      next = 0;
    }
    return x[next++];
  }

  uint32_t temper(uint32_t y) const {
    y ^= y >> shape.temper_shift;
    y ^= (y << 7) & b;
    y ^= (y << 15) & c;
    y ^= y >> 18;
    return y;
  }

  uint32_t operator()() { return temper(raw()); }

  std::vector<uint32_t> words(size_t count) {
    std::vector<uint32_t> w(count);
    for (auto &v : w) v = (*this)();
    return w;
  }
};

inline ReferenceTwister reference_mt19937(std::vector<uint32_t> key) {
  return ReferenceTwister(kMt19937Shape, 0x9908B0DFu, 0x9D2C5680u, 0xEFC60000u, std::move(key));
}

// x^e modulo P (terms: ascending exponents, the last the degree) by
// squaring and multiplying by x, each reduced by long division bit by bit.
inline std::vector<uint64_t> reference_x_power(unsigned long long e, const int32_t *terms, int count) {
  const int d = terms[count - 1];
  const size_t words = size_t(2 * d + 64) / 64 + 1;
  std::vector<uint64_t> p(words, 0), f(words, 0);
  for (int k = 0; k < count; ++k) p[size_t(terms[k]) / 64] ^= uint64_t(1) << (terms[k] % 64);
  auto bit = [](const std::vector<uint64_t> &v, int i) { return (v[size_t(i) / 64] >> (i % 64)) & 1; };
  const size_t pw = size_t(d) / 64 + 1;
  auto reduce = [&](int top) {  // f ^= P x^(i - d) for every set bit i >= d, from the top
    for (int i = top; i >= d; --i) {
      if (!bit(f, i)) continue;
      const size_t w = size_t(i - d) / 64;
      const int s = (i - d) % 64;
      for (size_t k = 0; k < pw; ++k) {
        f[w + k] ^= p[k] << s;
        if (s) f[w + k + 1] ^= p[k] >> (64 - s);
      }
    }
  };
  f[0] = 1;
  for (int b = 63; b >= 0; --b) {
    std::vector<uint64_t> sq(words, 0);  // f^2: coefficient i to 2i
    for (int i = 0; i < d; ++i)
      if (bit(f, i)) sq[size_t(2 * i) / 64] |= uint64_t(1) << ((2 * i) % 64);
    f = sq;
    reduce(2 * d - 2);
    if ((e >> b) & 1) {
      for (size_t i = words - 1; i > 0; --i) f[i] = f[i] << 1 | f[i - 1] >> 63;
      f[0] <<= 1;
      reduce(d);
    }
  }
  f.resize(size_t(d + 63) / 64);
  return f;
}

}  // namespace cvn::test
