// The quasi-random state shared by Sobol and Niederreiter: storage modes,
// the finishing steps of initialisation, the dimension pick, the skip-ahead
// and the checks of saved states.
#include <cstring>

#include "rng/quasi.h"

namespace cvn::rng::quasi {
namespace {

uint32_t *record_words(QstStreamState *s, int offset) {
  return reinterpret_cast<uint32_t *>(reinterpret_cast<unsigned char *>(s) + offset);
}

constexpr int kStateOffset = QST_STREAM_HEADER_BYTES;

}  // namespace

Tables inline_tables(Family f, QstStreamState *s) {
  const InlineLayout &l = layout_of(f);
  return Tables{record_words(s, l.point), record_words(s, l.directions), kDirectionRowWords,
                record_words(s, l.directionsByBit), l.directionsByBitStride};
}

Tables sobol_chunk_tables(uint32_t *directions, uint32_t *point, int64_t dims) {
  return Tables{point, directions, kBits, directions + kBits * dims, sobol_by_bit_stride(dims)};
}

Tables niederr_chunk_tables(uint32_t *table, int64_t dims) {
  return Tables{table + kBits * dims, table, kBits, nullptr, 0};
}

Tables tables_of(Family f, QstStreamState *s) {
  const int64_t dims = qrng_state(s)->dims;
  if (f == Family::kSobol) {
    auto *directions = static_cast<uint32_t *>(__qstSearchChunk(s, QST_CHUNK_SOBOL_DIRECTIONS));
    auto *point = static_cast<uint32_t *>(__qstSearchChunk(s, QST_CHUNK_SOBOL_AUX));
    if (directions && point) return sobol_chunk_tables(directions, point, dims);
  } else if (auto *table = static_cast<uint32_t *>(__qstSearchChunk(s, QST_CHUNK_NIEDERR_TABLE))) {
    return niederr_chunk_tables(table, dims);
  }
  return inline_tables(f, s);
}

void finish_tables(QstQrngState *st, const Tables &t) {
  const int64_t dims = st->dims;
  for (int64_t d = 0; d < dims; ++d) t.point[d] = t.v(d, 0);
  if (t.by_bit) {
    for (int j = 0; j < kBits; ++j) {
      uint32_t *row = t.by_bit + j * t.by_bit_stride;
      for (int64_t d = 0; d < dims; ++d) row[d] = t.v(d, j);
    }
  }
  st->pointIndex = 1;
  st->pendingCoords = 0;
  st->pickedDim = -1;
}

void clear_record(Family f, QstStreamState *s) {
  const InlineLayout &l = layout_of(f);
  const int end = l.directionsByBit + kBits * l.directionsByBitStride * 4;
  std::memset(reinterpret_cast<unsigned char *>(s) + kStateOffset, 0, size_t(end - kStateOffset));
}

namespace {

// Method 1: from now on only coordinate k of each point is delivered.
int pick(Family f, QstStreamState *s, int n, const void *params) {
  if (n != QST_QRNG_LEAPFROG_PICK) return QST_RC_NO_LEAPFROG;
  QstQrngState *st = qrng_state(s);
  const int32_t k = *static_cast<const int32_t *>(params);
  if (uint32_t(k) >= uint32_t(st->dims)) return QST_RC_NO_LEAPFROG;
  if (k == st->pickedDim) return 0;
  const uint32_t p = st->pendingCoords;
  // Coordinate k of the stored point already delivered, or another
  // coordinate picked before: the pick moves on to the next point.  At the
  // last index there is none (and no step bit).
  const bool advance = st->pickedDim >= 0 || (p != 0 && uint32_t(k) < uint32_t(st->dims) - p);
  if (advance && st->pointIndex == UINT32_MAX) return QST_RC_NO_LEAPFROG;
  const Tables t = tables_of(f, s);
  if (st->pickedDim < 0) {
    if (advance) t.point[k] ^= t.v(k, step_bit(st->pointIndex++));
  } else {
    // Coordinate k afresh at the new index c: the XOR of v[k][j] over the
    // bits j of gray(c).
    const uint32_t g = uint32_t(gray(++st->pointIndex));
    uint32_t x = 0;
    for (int j = 0; j < kBits; ++j)
      if (g >> j & 1) x ^= t.v(k, j);
    t.point[k] = x;
  }
  st->pendingCoords = 0;
  st->pickedDim = k;
  return 0;
}

// Method 2: skips h values, counted as coordinates of whole points.
int skip(Family f, QstStreamState *s, int n, const void *params) {
  if (n <= 0) return QST_RC_NO_SKIP;
  QstQrngState *st = qrng_state(s);
  uint64_t h;
  std::memcpy(&h, params, sizeof h);
  const uint64_t dims = uint64_t(st->dims), c = st->pointIndex, p = st->pendingCoords;
  if (h / dims >= UINT32_MAX || c + h / dims >= UINT32_MAX) return QST_RC_NO_SKIP;
  if (p > h) {
    st->pendingCoords = uint32_t(p - h);
    return 0;
  }
  // o points to advance; r coordinates of the point reached already used.
  const uint64_t o = p ? (h - p) / dims + 1 : h / dims;
  const uint64_t r = p ? (h - p) % dims : h % dims;
  if (o > 0) {
    // c + o <= 2^32 - 1 (o exceeds h / dims by at most one), so the bits that
    // change between gray(c) and gray(c + o) are bits 0 to 31.
    const Tables t = tables_of(f, s);
    const uint32_t change = uint32_t(gray(c) ^ gray(c + o));
    for (uint64_t d = 0; d < dims; ++d) {
      uint32_t b = 0;
      for (uint32_t bits = change; bits; bits &= bits - 1) b ^= t.v(int64_t(d), std::countr_zero(bits));
      t.point[d] ^= b;
    }
    st->pointIndex = uint32_t(c + o);
  }
  st->pendingCoords = r ? uint32_t(dims - r) : 0;
  return 0;
}

}  // namespace

int init_other_method(Family f, int method, QstStreamState *s, int n, const void *params) {
  switch (method) {
    case QST_INITSTREAM_LEAPFROG:
      return pick(f, s, n, params);
    case QST_INITSTREAM_SKIP:
      return skip(f, s, n, params);
    default:
      return refused(method);
  }
}

bool state_is_valid(const unsigned char *state) {
  QstQrngState st;
  std::memcpy(&st, state, sizeof st);
  return st.pointIndex >= 1 && st.dims >= 1 && st.pickedDim >= -1 && st.pickedDim < st.dims &&
         st.pendingCoords < uint32_t(st.dims);
}

// The chunks of the stream's mode must have the sizes dims gives them, and
// the chunk that holds the point must be the stream's own: shared, it would
// be stepped by every copy of the stream (or be another stream's tables).
bool stream_is_valid(Family f, const QstStreamState *s) {
  const int64_t dims = qrng_state(s)->dims;
  if (f == Family::kSobol) {
    const QstStreamChunk *directions = find_chunk(s, QST_CHUNK_SOBOL_DIRECTIONS);
    const QstStreamChunk *point = find_chunk(s, QST_CHUNK_SOBOL_AUX);
    if (directions && point)
      return directions->size == sobol_directions_bytes(dims) && point->size == sobol_point_bytes(dims) &&
             is_zero(point->shareId);
  } else if (const QstStreamChunk *table = find_chunk(s, QST_CHUNK_NIEDERR_TABLE)) {
    return table->size == niederr_table_bytes(dims) && is_zero(table->shareId);
  }
  return dims <= layout_of(f).max_dims;
}

}  // namespace cvn::rng::quasi

bool cvn::rng::chunks_are_valid(const Generator &g, const QstStreamState *stream) {
  if (g.index == kRowSobol) return quasi::stream_is_valid(quasi::Family::kSobol, stream);
  if (g.index == kRowNiederr) return quasi::stream_is_valid(quasi::Family::kNiederr, stream);
  return true;
}
