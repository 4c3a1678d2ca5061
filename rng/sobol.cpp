// Sobol's sequence in base 2: initialisation from the default table or from
// the caller's polynomials, initial direction numbers or finished direction
// numbers, and the exported routines of registry row 5.
//
// Direction numbers: v[d][j] = m[d][j] << (31 - j), where m[d][0..s-1] are
// the initial numbers of dimension d and, for the polynomial
// P = x^s + c(s-1) x^(s-1) + ... + c(1) x + 1,
//   m[j] = m[j-s] ^ 2^s m[j-s] ^ 2 c(s-1) m[j-1] ^ 4 c(s-2) m[j-2] ^ ...
// in unsigned 32-bit arithmetic.  Dimension 0 has m[0][j] = 1 for every j
// (the van der Corput sequence).
#include <cstring>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/quasi.h"

namespace cvn::rng::quasi {
namespace {

// How method 0 builds the tables, from the parameter words.
enum class Source {
  kDefaults,         // the default table
  kPolynomials,      // kind 1: given polynomials, default initial numbers, inline
  kInitialNumbers,   // kind 2: default polynomials, given initial numbers, inline
  kBoth,             // kind 3: both given for dimensions 1 .. dims - 1, chunks
  kBothFromFirst,    // kind 11: both given for every dimension, chunks
  kDirections,       // kind 4: given direction numbers, chunks
};

struct Plan {
  Source source;
  int64_t dims;
  int64_t stride;  // w: initial numbers stored per dimension (kinds 2, 3, 11)
};

constexpr int kKindBothFromFirst = QST_QRNG_GIVEN_POLYNOMIALS + QST_QRNG_GIVEN_INITIAL_NUMBERS +
                                   QST_QRNG_GIVEN_FIRST_DIMENSION;  // 11

// The path of method 0.  Lengths are compared on their true values; a word
// is read only once the length shows it is there.
Plan plan(int64_t n, const int32_t *p) {
  auto defaults = [](int64_t dims) { return Plan{Source::kDefaults, dims >= 1 && dims <= kSobolInlineDims ? dims : 1, 0}; };
  if (n < 1) return defaults(1);
  const int64_t dims = p[0];
  if (n == 1 || dims <= 0) return defaults(dims);
  if (n >= 4 && p[1] == QST_QRNG_PARAMS_GIVEN) {
    const int kind = p[2];
    const bool fits_inline = dims <= kSobolInlineDims;
    if (kind == QST_QRNG_GIVEN_POLYNOMIALS && fits_inline && n >= dims + 2)
      return Plan{Source::kPolynomials, dims, 0};
    if (kind == QST_QRNG_GIVEN_INITIAL_NUMBERS && fits_inline && n >= (dims - 1) * p[3] + 4)
      return Plan{Source::kInitialNumbers, dims, p[3]};
    if (kind == QST_QRNG_GIVEN_POLYNOMIALS + QST_QRNG_GIVEN_INITIAL_NUMBERS && n >= dims + 3 &&
        n >= (dims - 1) * (int64_t(p[dims + 2]) + 1) + 4)
      return Plan{Source::kBoth, dims, p[dims + 2]};
    if (kind == kKindBothFromFirst && n >= dims + 4 && n >= dims * (int64_t(p[dims + 3]) + 1) + 4)
      return Plan{Source::kBothFromFirst, dims, p[dims + 3]};
    if (kind == QST_QRNG_GIVEN_DIRECTIONS && n >= 32 * dims + 3) return Plan{Source::kDirections, dims, 0};
  }
  return defaults(dims);
}

// Dimension d's polynomial and initial numbers, as the plan gives them.
struct Dimension {
  uint32_t polynomial;
  int degree;
  const uint32_t *initial;  // the first `degree` initial numbers
};

Dimension dimension(const Plan &plan, const int32_t *p, int64_t d) {
  const uint32_t *words = reinterpret_cast<const uint32_t *>(p);
  const SobolDefault *row = d > 0 && d < kSobolInlineDims ? &QST_SOBOL_DEFAULTS[d - 1] : nullptr;
  uint32_t poly;
  const uint32_t *initial;
  switch (plan.source) {
    case Source::kPolynomials:
      poly = words[d + 2];
      initial = row->initial;
      break;
    case Source::kInitialNumbers:
      poly = row->polynomial;
      initial = words + 4 + plan.stride * (d - 1);
      break;
    case Source::kBoth:
      poly = words[3 + (d - 1)];
      initial = words + plan.dims + 3 + plan.stride * (d - 1);
      break;
    case Source::kBothFromFirst:
      poly = words[3 + d];
      initial = words + plan.dims + 4 + plan.stride * d;
      break;
    default:
      poly = row->polynomial;
      initial = row->initial;
      break;
  }
  return Dimension{poly, degree(poly), initial};
}

bool in_chunks(Source s) { return s == Source::kBoth || s == Source::kBothFromFirst || s == Source::kDirections; }

// The dimensions whose polynomial and initial numbers the plan takes from
// the default recurrence (every one but dimension 0, unless kind 11).
int64_t first_built(const Plan &plan) { return plan.source == Source::kBothFromFirst ? 0 : 1; }

// Given tables the recurrence cannot use: a polynomial of degree 0 (no
// initial numbers, no recurrence), a given polynomial of degree above 8
// inline (the table rows hold 8 initial numbers), or fewer initial numbers
// stored per dimension than its degree, or than one (they would overlap the
// next dimension's, and the last would lie beyond the parameter words).
bool usable(const Plan &plan, const int32_t *p) {
  if (plan.source == Source::kDefaults || plan.source == Source::kDirections) return true;
  if (plan.source != Source::kPolynomials && plan.stride < 1) return false;
  for (int64_t d = first_built(plan); d < plan.dims; ++d) {
    const Dimension dim = dimension(plan, p, d);
    if (dim.degree == 0) return false;
    if (plan.source == Source::kPolynomials && dim.degree > 8) return false;
    if (plan.source != Source::kPolynomials && plan.stride < dim.degree) return false;
  }
  return true;
}

// v[0..31] of one dimension from its polynomial and initial numbers.
void directions(const Dimension &dim, uint32_t *v) {
  const int s = dim.degree;
  uint32_t m[kBits];
  for (int j = 0; j < s; ++j) m[j] = dim.initial[j];
  for (int j = s; j < kBits; ++j) {
    uint32_t x = m[j - s];
    for (int i = 0; i < s; ++i)
      if (dim.polynomial >> i & 1) x ^= m[j - s + i] << (s - i);
    m[j] = x;
  }
  for (int j = 0; j < kBits; ++j) v[j] = m[j] << (kBits - 1 - j);
}

void build(const Plan &plan, const int32_t *p, const Tables &t) {
  for (int64_t d = 0; d < plan.dims; ++d) {
    uint32_t *v = t.major + d * t.major_stride;
    if (plan.source == Source::kDirections) {
      std::memcpy(v, p + 3 + kBits * d, kBits * sizeof(uint32_t));
    } else if (d < first_built(plan)) {
      for (int j = 0; j < kBits; ++j) v[j] = 1u << (kBits - 1 - j);
    } else {
      directions(dimension(plan, p, d), v);
    }
  }
}

// Chunks 9 (shared, direction numbers) and 13 (the point).
int attach_chunks(QstStreamState *s, int64_t dims, Tables *t) {
  const int64_t bytes = sobol_directions_bytes(dims);
  void *directions = cvn_serv_allocate(size_t(bytes), 128);
  if (!directions) return QST_RC_NO_MEMORY;
  std::memset(directions, 0, size_t(bytes));
  QstGlobRODataTableEntryId share;
  __qstGenerateNewGlobalRODataTableEntryId(&share, directions);
  if (const int rc = __qstAddChunk(s, QST_CHUNK_SOBOL_DIRECTIONS, &share, directions, int32_t(bytes))) {
    cvn_serv_deallocate(directions);
    return rc;
  }
  const int64_t point_bytes = sobol_point_bytes(dims);
  void *point = cvn_serv_allocate(size_t(point_bytes), 128);
  if (!point) return QST_RC_NO_MEMORY;
  if (const int rc = __qstAddChunk(s, QST_CHUNK_SOBOL_AUX, nullptr, point, int32_t(point_bytes))) {
    cvn_serv_deallocate(point);
    return rc;
  }
  *t = sobol_chunk_tables(static_cast<uint32_t *>(directions), static_cast<uint32_t *>(point), dims);
  return 0;
}

int seed(QstStreamState *s, int n, const int32_t *p) {
  const Plan pl = plan(p ? n : 0, p);
  if (in_chunks(pl.source) && sobol_directions_bytes(pl.dims) > kMaxChunkBytes) return QST_RC_BAD_ARGUMENT;
  if (!usable(pl, p)) return QST_RC_BAD_ARGUMENT;
  // A stream initialised again drops the tables of its former mode.
  __qstDeleteChunksById(s, QST_CHUNK_SOBOL_DIRECTIONS);
  __qstDeleteChunksById(s, QST_CHUNK_SOBOL_AUX);
  clear_record(Family::kSobol, s);
  QstQrngState *st = qrng_state(s);
  Tables t = inline_tables(Family::kSobol, s);
  if (in_chunks(pl.source))
    if (const int rc = attach_chunks(s, pl.dims, &t)) return rc;
  st->dims = int32_t(pl.dims);
  build(pl, p, t);
  finish_tables(st, t);
  return 0;
}

}  // namespace
}  // namespace cvn::rng::quasi

CVN_QRNG_EXPORTS(Sobol, cvn::rng::quasi::Family::kSobol, cvn::rng::quasi::seed)
