// Niederreiter's sequence in base 2: initialisation from the default
// irreducible polynomials or from the caller's polynomials or direction
// numbers, and the exported routines of registry row 6.
//
// Dimension d with the irreducible polynomial p of degree e has a 32 x 32
// generator matrix G over GF(2); column R packed into a word (row 0 in the
// most significant bit) is the direction number v[d][R].  Row J of G is
// V[u .. u + 31] for u = J mod e, where V is the bit sequence of the power
// b = p^(J / e + 1): V[0 .. m0 - 1] = 0 with m0 = deg(b / p), V[m0] = 1 and
// every further free place 1 up to deg b, then the linear recurrence of b.
#include <algorithm>
#include <cstring>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/quasi.h"

namespace cvn::rng::quasi {
namespace {

// Longest bit sequence of the default polynomials (degree at most 11).
constexpr int kDefaultSequenceBytes = 11 + kBits - 1;

enum class Source { kDefaults, kPolynomials, kDirections };

struct Plan {
  Source source;
  int64_t dims;
};

// The path of method 0; lengths compared on their true values.
Plan plan(int64_t n, const int32_t *p) {
  auto defaults = [](int64_t dims) {
    return Plan{Source::kDefaults, dims >= 1 && dims <= kNiederrInlineDims ? dims : 1};
  };
  if (n < 1) return defaults(1);
  const int64_t dims = p[0];
  if (n == 1 || dims <= 0) return defaults(dims);
  if (n >= 3 && p[1] == QST_QRNG_PARAMS_GIVEN) {
    if (p[2] == QST_QRNG_GIVEN_POLYNOMIALS && n >= dims + 3) return Plan{Source::kPolynomials, dims};
    if (p[2] == QST_QRNG_GIVEN_DIRECTIONS && n >= 32 * dims + 3) return Plan{Source::kDirections, dims};
  }
  return defaults(dims);
}

uint32_t given_polynomial(const int32_t *p, int64_t d) { return uint32_t(p[3 + d]); }

// The product a b over GF(2); deg a + deg b < 64.
uint64_t gf2_product(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  for (; b; b >>= 1, a <<= 1)
    if (b & 1) r ^= a;
  return r;
}

// v[0..31] of one dimension from its polynomial p of degree e >= 1; V has
// room for e + 31 bits, one per byte.
void directions(uint64_t p, int e, uint8_t *V, uint32_t *v) {
  for (int r = 0; r < kBits; ++r) v[r] = 0;
  uint64_t b = 1;
  int u = 0;
  const int length = e + kBits - 1;
  for (int J = 0; J < kBits; ++J) {
    if (u == 0) {
      // The next power of p and its bit sequence.  m0 <= J <= 31, so every
      // place written below lies within V.
      const int m0 = degree(b);
      b = gf2_product(b, p);
      const int M = m0 + e;
      for (int i = 0; i < M; ++i) V[i] = i >= m0;
      for (int r = 0; M + r < length; ++r) {
        uint8_t x = 0;
        for (int i = 0; i < M; ++i)
          if (b >> i & 1) x ^= V[r + i];
        V[M + r] = x;
      }
    }
    for (int R = 0; R < kBits; ++R) v[R] |= uint32_t(V[R + u]) << (kBits - 1 - J);
    if (++u == e) u = 0;
  }
}

void build_defaults(const Tables &t, int64_t dims) {
  uint8_t V[kDefaultSequenceBytes];
  for (int64_t d = 0; d < dims; ++d) {
    const NiederrDefault &row = QST_NIEDERR_DEFAULT_POLYNOMIALS[d];
    directions(row.polynomial, row.degree, V, t.major + d * t.major_stride);
  }
}

// Given polynomials: one bit sequence sized for the largest degree serves
// every dimension.
int build_given_polynomials(const Tables &t, int64_t dims, const int32_t *p) {
  int largest = 0;
  for (int64_t d = 0; d < dims; ++d) largest = std::max(largest, degree(given_polynomial(p, d)));
  auto *V = static_cast<uint8_t *>(cvn_serv_allocate(size_t(largest + kBits - 1), 128));
  if (!V) return QST_RC_NO_MEMORY;
  for (int64_t d = 0; d < dims; ++d) {
    const uint32_t poly = given_polynomial(p, d);
    directions(poly, degree(poly), V, t.major + d * t.major_stride);
  }
  cvn_serv_deallocate(V);
  return 0;
}

// A given polynomial of degree 0 (the values 0 and 1) has no generator
// matrix: no power of it ever reaches a new degree.
bool usable(const Plan &plan, const int32_t *p) {
  if (plan.source != Source::kPolynomials) return true;
  for (int64_t d = 0; d < plan.dims; ++d)
    if (degree(given_polynomial(p, d)) == 0) return false;
  return true;
}

int seed(QstStreamState *s, int n, const int32_t *p) {
  const Plan pl = plan(p ? n : 0, p);
  const bool in_chunk = pl.source != Source::kDefaults && pl.dims > kNiederrInlineDims;
  if (in_chunk && niederr_table_bytes(pl.dims) > kMaxChunkBytes) return QST_RC_BAD_ARGUMENT;
  if (!usable(pl, p)) return QST_RC_BAD_ARGUMENT;
  // A stream initialised again drops the table of its former mode.
  __qstDeleteChunksById(s, QST_CHUNK_NIEDERR_TABLE);
  clear_record(Family::kNiederr, s);
  QstQrngState *st = qrng_state(s);
  Tables t = inline_tables(Family::kNiederr, s);
  if (in_chunk) {
    const int64_t bytes = niederr_table_bytes(pl.dims);
    void *table = cvn_serv_allocate(size_t(bytes), 128);
    if (!table) return QST_RC_NO_MEMORY;
    if (const int rc = __qstAddChunk(s, QST_CHUNK_NIEDERR_TABLE, nullptr, table, int32_t(bytes))) {
      cvn_serv_deallocate(table);
      return rc;
    }
    t = niederr_chunk_tables(static_cast<uint32_t *>(table), pl.dims);
  }
  st->dims = int32_t(pl.dims);
  switch (pl.source) {
    case Source::kDefaults:
      build_defaults(t, pl.dims);
      break;
    case Source::kPolynomials:
      if (const int rc = build_given_polynomials(t, pl.dims, p)) return rc;
      break;
    case Source::kDirections:
      for (int64_t d = 0; d < pl.dims; ++d)
        std::memcpy(t.major + d * t.major_stride, p + 3 + kBits * d, kBits * sizeof(uint32_t));
      break;
  }
  finish_tables(st, t);
  return 0;
}

}  // namespace
}  // namespace cvn::rng::quasi

CVN_QRNG_EXPORTS(Niederr, cvn::rng::quasi::Family::kNiederr, cvn::rng::quasi::seed)
