// Generates the parameter rows of the MT2203 family: for every member a twist
// constant matrixA and the tempering masks maskB and maskC, one line per
// member ("member matrixA maskB maskC" in hexadecimal), in member order.
//
//   mt2203_rows_<build> [--threads N] [--first M] [--count K] > rows.txt
//
// Deterministic: the output does not depend on the thread count.  The rows
// of members 0, 1, 2, 5, 1023, 1024 and 6023 are fixed data and are only
// checked; every other row is searched:
//   - matrixA has its top bit set and a low 16-bit id of its own: member +
//     1476 from member 1024 on; below, the unused values of 37 to 2472 in
//     ascending order, one per member in member order;
//   - bits 16 to 30 of matrixA count up from 0 until the characteristic
//     polynomial of the 69-word recurrence (upper 27, lower 5 bits, middle
//     distance 34) has degree 2203 and is irreducible, so that, 2^2203 - 1
//     being prime, it is primitive and the period is 2^2203 - 1;
//   - maskB and maskC then come from a greedy search over their bits, from
//     the top output bit down, that maximises the dimension of
//     equidistribution k(v) of the top v output bits (the dimension is the
//     length of the shortest vector of a lattice over GF(2)[z], found by
//     reduction to weak Popov form).  maskB keeps its low 7 bits clear and
//     maskC its low 15 bits.
// The characteristic polynomial is the minimal polynomial, found by
// Berlekamp-Massey, of bit 0 of 2 x 2203 successive words.  Candidates are
// sieved for irreducible factors of degree up to kSieveDegree before the
// full test x^(2^2203) = x modulo the polynomial.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rng/gf2.h"

namespace {

using cvn::rng::gf2::Barrett;
using cvn::rng::gf2::Word;
namespace gf2 = cvn::rng::gf2;

constexpr int kMembers = 6024;
constexpr int kWords = 69, kMid = 34;
constexpr uint32_t kUpper = 0xffffffe0u, kLower = 0x1fu;
constexpr int kDegree = 2203;
constexpr int kPolyWords = gf2::words_for(kDegree + 1);  // 35
constexpr int kSieveDegree = 48;

struct Row {
  uint32_t matrix_a, mask_b, mask_c;
};

// The rows that are given as data.
const struct {
  int member;
  Row row;
} kGivenRows[] = {
    {0, {0xAF81055F, 0xDD7EEF80, 0xEFD78000}},    {1, {0x832604E1, 0x66AD7F80, 0xEBD58000}},
    {2, {0x92F70739, 0x656D7780, 0xEFC50000}},    {5, {0x8C920424, 0x66AD7F80, 0xEFD68424}},
    {1023, {0xE1B6093F, 0x9D326E80, 0xEFD58000}}, {1024, {0xD93A09C4, 0xDDB4EF80, 0xEFDD8000}},
    {6023, {0xE8761D4B, 0x72967680, 0xEFEB0000}},
};

const Row *given_row(int member) {
  for (const auto &g : kGivenRows)
    if (g.member == member) return &g.row;
  return nullptr;
}

// The low 16-bit id of every member's matrixA.
std::vector<uint32_t> member_ids() {
  std::set<uint32_t> used;
  for (const auto &g : kGivenRows) used.insert(g.row.matrix_a & 0xffff);
  std::vector<uint32_t> ids(kMembers);
  uint32_t next = 37;
  for (int m = 0; m < kMembers; ++m) {
    if (const Row *g = given_row(m)) {
      ids[m] = g->matrix_a & 0xffff;
    } else if (m >= 1024) {
      ids[m] = uint32_t(m + 1476);
    } else {
      while (used.count(next)) ++next;
      ids[m] = next++;
    }
  }
  if (next - 1 > 2472) {
    std::fprintf(stderr, "ids ran past 2472\n");
    std::exit(1);
  }
  return ids;
}

// Raw (untempered) words x(69), x(70), ... of the recurrence started from a
// fixed non-zero block.
std::vector<uint32_t> raw_words(uint32_t matrix_a, int count) {
  std::vector<uint32_t> x(size_t(kWords + count));
  uint32_t v = 19650218u;
  for (int i = 0; i < kWords; ++i) x[size_t(i)] = v = 1812433253u * (v ^ (v >> 30)) + uint32_t(i);
  for (size_t k = 0; k < size_t(count); ++k) {
    const uint32_t y = (x[k] & kUpper) | (x[k + 1] & kLower);
    x[k + kWords] = x[k + kMid] ^ (y >> 1) ^ ((y & 1) ? matrix_a : 0);
  }
  return std::vector<uint32_t>(x.begin() + kWords, x.end());
}

// Minimal polynomial of the bit sequence s[0 .. n) by Berlekamp-Massey, as
// its reversal (the characteristic polynomial: sum P_l s[j + l] = 0), in
// kPolyWords words; returns its degree (capped: a degree above kDegree is
// reported as kDegree + 1).
int minimal_polynomial(const std::vector<uint8_t> &s, Word *p) {
  const int n = int(s.size());
  const int w = gf2::words_for(n + 64);
  // rev holds s reversed, so that the window s[j - L .. j] read backwards is
  // rev shifted right by n - 1 - j.
  std::vector<Word> rev(size_t(w) + 1, 0), c(size_t(w), 0), b(size_t(w), 0), t;
  for (int i = 0; i < n; ++i)
    if (s[size_t(i)]) gf2::flip(rev.data(), n - 1 - i);
  c[0] = b[0] = 1;
  int len = 0, m = 1;
  for (int j = 0; j < n; ++j) {
    const int o = n - 1 - j, ow = o >> 6, os = o & 63;
    Word acc = 0;
    for (int k = 0; k <= len / 64; ++k) {
      Word window = rev[size_t(ow + k)] >> os;
      if (os) window |= rev[size_t(ow + k + 1)] << (64 - os);
      acc ^= c[size_t(k)] & window;
    }
    if (!(__builtin_popcountll(acc) & 1)) {
      ++m;
      continue;
    }
    const int b_words = gf2::words_for(gf2::degree(b.data(), w) + 1);
    if (2 * len <= j) {
      t = c;
      gf2::xor_shifted(c.data(), b.data(), b_words, m);
      len = j + 1 - len;
      b = t;
      m = 1;
    } else {
      gf2::xor_shifted(c.data(), b.data(), b_words, m);
      ++m;
    }
  }
  if (len > kDegree) return kDegree + 1;
  std::memset(p, 0, sizeof(Word) * kPolyWords);
  for (int i = 0; i <= len; ++i)
    if (gf2::bit(c.data(), i)) gf2::flip(p, len - i);
  return len;
}

int characteristic_polynomial(uint32_t matrix_a, Word *p) {
  const std::vector<uint32_t> raw = raw_words(matrix_a, 2 * kDegree);
  std::vector<uint8_t> bits(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) bits[i] = raw[i] & 1;
  return minimal_polynomial(bits, p);
}

// gcd(a, b) == 1 for polynomials of kPolyWords words (both changed).
bool coprime(Word *a, Word *b) {
  int64_t da = gf2::degree(a, kPolyWords), db = gf2::degree(b, kPolyWords);
  while (db >= 0) {
    while (da >= db) {
      gf2::xor_shifted(a, b, gf2::words_for(db + 1), da - db);
      da = gf2::degree(a, kPolyWords);
    }
    std::swap(a, b);
    std::swap(da, db);
  }
  return da == 0;
}

// Whether P (degree kDegree, prime) is irreducible: no factor of degree up
// to kSieveDegree (gcd with the product of x^(2^d) - x), then x^(2^kDegree)
// = x modulo P, which for a prime degree leaves only irreducible P.
bool irreducible(const Word *p) {
  std::vector<Word> memory(Barrett::memory_words(kDegree));
  const Barrett mod(p, kDegree, memory.data());
  Word x[kPolyWords] = {2}, t[kPolyWords] = {2}, product[kPolyWords] = {1};
  for (int d = 1; d <= kSieveDegree; ++d) {
    mod.square_in_place(t);
    Word u[kPolyWords];
    for (int i = 0; i < kPolyWords; ++i) u[i] = t[i] ^ x[i];
    mod.multiply(product, u);
  }
  Word q[kPolyWords];
  std::memcpy(q, p, sizeof q);
  if (!coprime(product, q)) return false;
  for (int d = kSieveDegree + 1; d <= kDegree; ++d) mod.square_in_place(t);
  return std::memcmp(t, x, sizeof t) == 0;
}

// ---------------------------------------------------------------------------
// Tempering search.

uint32_t temper(uint32_t y, uint32_t b, uint32_t c) {
  y ^= y >> 12;
  y ^= (y << 7) & b;
  y ^= (y << 15) & c;
  y ^= y >> 18;
  return y;
}

using Poly = std::vector<Word>;  // kPolyWords words

// A vector of the lattice: one polynomial per output bit considered, with
// the degree of each.
struct Vector {
  std::vector<Poly> c;
  std::vector<int64_t> degrees;
  int64_t deg = -1;
  int pivot = -1;  // the last component of degree deg

  void push(Poly p) {
    degrees.push_back(gf2::degree(p.data(), kPolyWords));
    c.push_back(std::move(p));
  }
  void measure() {
    deg = -1;
    pivot = -1;
    for (int i = 0; i < int(c.size()); ++i)
      if (degrees[size_t(i)] >= deg && degrees[size_t(i)] >= 0) deg = degrees[size_t(i)], pivot = i;
  }
  // this += z^shift s.
  void add_shifted(const Vector &s, int64_t shift) {
    for (size_t i = 0; i < c.size(); ++i) {
      const int64_t ds = s.degrees[i];
      if (ds < 0) continue;
      gf2::xor_shifted(c[i].data(), s.c[i].data(), gf2::words_for(ds + 1), shift);
      const int64_t top = ds + shift;
      if (top != degrees[i])
        degrees[i] = std::max(top, degrees[i]);
      else  // the leading terms cancel
        degrees[i] = gf2::degree(c[i].data(), gf2::words_for(top + 1));
    }
    measure();
  }
};

// Inserts v into a basis in weak Popov form (one vector per pivot), keeping
// the form; returns the smallest degree among the basis vectors, which is
// the length of the shortest vector of the lattice they span.
int64_t insert(std::vector<Vector> &basis, Vector v) {
  for (v.measure(); v.deg >= 0;) {
    Vector &slot = basis[size_t(v.pivot)];
    if (slot.deg < 0) {
      slot = std::move(v);
      break;
    }
    if (v.deg < slot.deg) std::swap(v, slot);
    v.add_shifted(slot, v.deg - slot.deg);
  }
  int64_t shortest = -1;
  for (const Vector &b : basis)
    if (b.deg >= 0 && (shortest < 0 || b.deg < shortest)) shortest = b.deg;
  return shortest;
}

// maskB and maskC for the recurrence with characteristic polynomial p.
//
// For the top v output bits with generating functions N_i / P (the bit
// sequences of one state), k(v) is the smallest max-degree of a non-zero
// (c_0 .. c_(v-1)) with sum c_i N_i = 0 mod P.  With g = 1 / N_0 mod P that
// lattice has the basis (P, 0, ...) and (N_i g, 0, .., 1 at i, ..), and
// adding bit v adds one such vector to a reduced basis of the top v bits.
//
// Output bit j depends first on maskC bit j, maskB bit j and, when maskC
// bit j is set, maskB bit j - 15.  Step v (bit j = 31 - v) tries the
// settings of the bits not yet fixed (maskB bit j stays as a higher step
// set it when that step's maskC bit made it matter) and keeps the one with
// the largest k(v + 1); among equals, the one whose best next step is
// largest, then the later one (settings run from set to clear).
class TemperSearch {
 public:
  TemperSearch(uint32_t matrix_a, const Word *p)
      : memory_(Barrett::memory_words(kDegree)), mod_(p, kDegree, memory_.data()), p_(p) {
    // N_r for each raw bit r: the polynomial part of P(z) sum_j s_r(j)
    // z^(-j-1), the sum over the j with s_r(j) = 1 of floor(P / z^(j + 1)).
    const std::vector<uint32_t> raw = raw_words(matrix_a, kDegree);
    n_raw_.assign(32, Poly(kPolyWords, 0));
    for (int j = 0; j < kDegree; ++j) {
      Poly shifted(kPolyWords, 0);
      const int s = j + 1, sw = s >> 6, sb = s & 63;
      for (int i = 0; i + sw < kPolyWords; ++i) {
        Word v = p[i + sw] >> sb;
        if (sb && i + sw + 1 < kPolyWords) v |= p[i + sw + 1] << (64 - sb);
        shifted[size_t(i)] = v;
      }
      for (int r = 0; r < 32; ++r)
        if ((raw[size_t(j)] >> r) & 1) gf2::xor_into(n_raw_[size_t(r)].data(), shifted.data(), kPolyWords);
    }
  }

  Row run(uint32_t matrix_a) {
    State state;
    for (int v = 0; v < kSteps; ++v) {
      std::vector<State> tried;
      int64_t best = -1;
      for (const auto &[b, c] : settings(v, state.b, state.c)) {
        tried.push_back(advance(state, v, b, c));
        best = std::max(best, tried.back().length);
      }
      int chosen = -1;
      int64_t best_next = -1;
      for (int i = 0; i < int(tried.size()); ++i) {
        if (tried[size_t(i)].length != best) continue;
        int64_t next = 0;
        if (v + 1 < kSteps)
          for (const auto &[b, c] : settings(v + 1, tried[size_t(i)].b, tried[size_t(i)].c))
            next = std::max(next, advance(tried[size_t(i)], v + 1, b, c).length);
        if (next >= best_next) best_next = next, chosen = i;
      }
      state = std::move(tried[size_t(chosen)]);
    }
    return {matrix_a, state.b, state.c};
  }

 private:
  static constexpr int kSteps = 25;  // output bits 31 .. 7 decide every mask bit

  struct State {
    uint32_t b = 0, c = 0;
    std::vector<Vector> basis;  // reduced basis of the lattice of the bits so far
    Poly inverse;               // 1 / N_0
    int64_t length = 0;         // k of the bits so far
  };

  // The (maskB, maskC) settings step v tries.
  static std::vector<std::pair<uint32_t, uint32_t>> settings(int v, uint32_t b, uint32_t c) {
    const int j = 31 - v;
    std::vector<std::pair<uint32_t, uint32_t>> out;
    std::vector<uint32_t> cs = {c};
    if (j >= 15) cs = {c | 1u << j, c};
    for (uint32_t cv : cs) {
      std::vector<uint32_t> bj = {0}, bt = {0};
      if (j >= 7) {
        if (j <= 16 && (cv >> (j + 15)) & 1)
          bj = {b & 1u << j};
        else
          bj = {1u << j, 0};
      }
      if (j - 15 >= 7 && (cv >> j) & 1) bt = {1u << (j - 15), 0};
      const uint32_t keep = ~(1u << j | (j >= 15 ? 1u << (j - 15) : 0));
      for (uint32_t t : bt)
        for (uint32_t x : bj) out.push_back({(b & keep) | x | t, cv});
    }
    return out;
  }

  Poly n_of_bit(int bit, uint32_t b, uint32_t c) const {
    Poly n(kPolyWords, 0);
    for (int r = 0; r < 32; ++r)
      if ((temper(1u << r, b, c) >> bit) & 1) gf2::xor_into(n.data(), n_raw_[size_t(r)].data(), kPolyWords);
    return n;
  }

  // The state after adding output bit 31 - v with masks b and c.
  State advance(const State &from, int v, uint32_t b, uint32_t c) const {
    State to = from;
    to.b = b;
    to.c = c;
    for (Vector &t : to.basis) t.push(Poly(kPolyWords, 0));
    to.basis.emplace_back();
    Vector nv;
    if (v == 0) {
      nv.push(Poly(p_, p_ + kPolyWords));
      // 1 / N_0 = N_0^(2^2203 - 2) in the field of 2^2203 elements.
      const Poly n0 = n_of_bit(31, b, c);
      Poly r = n0;
      for (int i = 0; i < kDegree - 2; ++i) {
        mod_.square_in_place(r.data());
        mod_.multiply(r.data(), n0.data());
      }
      mod_.square_in_place(r.data());
      to.inverse = r;
    } else {
      Poly g = n_of_bit(31 - v, b, c);
      mod_.multiply(g.data(), to.inverse.data());
      nv.push(g);
      for (int i = 1; i < v; ++i) nv.push(Poly(kPolyWords, 0));
      Poly one(kPolyWords, 0);
      one[0] = 1;
      nv.push(one);
    }
    to.length = insert(to.basis, std::move(nv));
    return to;
  }

  std::vector<Word> memory_;
  Barrett mod_;
  const Word *p_;
  std::vector<Poly> n_raw_;
};

bool primitive(uint32_t matrix_a, Word *p) {
  return characteristic_polynomial(matrix_a, p) == kDegree && irreducible(p);
}

Row search(int member, uint32_t id) {
  Word p[kPolyWords];
  for (uint32_t high = 0; high < 0x8000; ++high) {
    const uint32_t a = 0x80000000u | high << 16 | id;
    if (primitive(a, p)) return TemperSearch(a, p).run(a);
  }
  std::fprintf(stderr, "member %d: no primitive twist constant\n", member);
  std::exit(1);
}

}  // namespace

int main(int argc, char **argv) {
  int threads = 1, first = 0, count = kMembers;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (opt == "--threads")
      threads = value;
    else if (opt == "--first")
      first = value;
    else if (opt == "--count")
      count = value;
  }
  if (first < 0 || count < 0 || first + count > kMembers || threads < 1) return 2;
  const std::vector<uint32_t> ids = member_ids();
  for (const auto &g : kGivenRows) {
    Word p[kPolyWords];
    if (!primitive(g.row.matrix_a, p)) {
      std::fprintf(stderr, "given row of member %d is not primitive\n", g.member);
      return 1;
    }
  }
  std::vector<Row> rows(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i; (i = next++) < count;) {
        const int m = first + i;
        const Row *g = given_row(m);
        rows[size_t(i)] = g ? *g : search(m, ids[size_t(m)]);
      }
    });
  for (auto &t : pool) t.join();
  for (int i = 0; i < count; ++i)
    std::printf("%d %08X %08X %08X\n", first + i, rows[size_t(i)].matrix_a, rows[size_t(i)].mask_b,
                rows[size_t(i)].mask_c);
  return 0;
}
