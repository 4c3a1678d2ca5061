// The quasi-random generators, Sobol and Niederreiter: what their
// initialisation, generation and the stream loaders share.
//
// Both generators keep one point of `dims` 32-bit coordinates and step it in
// Gray-code order: from index k to k + 1 every coordinate d is XOR-ed with
// v[d][j], j the lowest zero bit of k.  They differ only in how the
// direction numbers v[d][0..31] are made.  The tables lie in the record
// (inline) or, for some caller-given tables, in chunks:
//
//   mode              point             v[d][j], dimension-major   by bit
//   inline            record 64         record, rows of 33 words    rows of 48 / 320 words
//   Sobol chunks      chunk 13          chunk 9, word 32 d + j      chunk 9, word 32 dims + b j + d
//   Niederreiter      chunk 10,         chunk 10, word 32 d + j     none
//   chunk             word 32 dims + d
//
// with b = dims - dims mod 16 + 16.  The by-bit copy makes one Gray-code
// step one contiguous XOR of a row into the point.
#pragma once

#include <bit>
#include <cstdint>

#include "cvn_rng.h"
#include "rng/service.h"

namespace cvn::rng::quasi {

constexpr int kBits = 32;  // direction numbers per dimension
constexpr int kSobolInlineDims = QST_SOBOL_INLINE_DIMS;
constexpr int kNiederrInlineDims = QST_NIEDERR_INLINE_DIMS;

enum class Family { kSobol, kNiederr };

// Byte offsets of the inline tables from the start of the record.
struct InlineLayout {
  int max_dims;
  int point;
  int directions;             // rows of kDirectionRowWords words, one per dimension
  int directionsByBit;        // kBits rows of directionsByBitStride words
  int directionsByBitStride;  // words
};
constexpr int kDirectionRowWords = 33;
constexpr InlineLayout kSobolLayout{kSobolInlineDims, 64, 256, 5568, 48};
constexpr InlineLayout kNiederrLayout{kNiederrInlineDims, 64, 1344, 43328, 320};

inline const InlineLayout &layout_of(Family f) { return f == Family::kSobol ? kSobolLayout : kNiederrLayout; }

// Chunk sizes in bytes, in 64 bits: callers refuse what a chunk's 32-bit
// size cannot hold.
inline int64_t sobol_directions_bytes(int64_t dims) { return 4 * (64 * dims + 32 * (64 - (4 * dims) % 64)); }
inline int64_t sobol_by_bit_stride(int64_t dims) { return dims - dims % 16 + 16; }
inline int64_t sobol_point_bytes(int64_t dims) { return 4 * dims; }
inline int64_t niederr_table_bytes(int64_t dims) { return 4 * (kBits + 1) * dims; }
constexpr int64_t kMaxChunkBytes = INT32_MAX;

inline QstQrngState *qrng_state(QstStreamState *s) { return reinterpret_cast<QstQrngState *>(state_of(s)); }
inline const QstQrngState *qrng_state(const QstStreamState *s) {
  return reinterpret_cast<const QstQrngState *>(state_of(s));
}

// The lowest zero bit of k: the Gray-code step from k to k + 1.
inline int step_bit(uint32_t k) { return std::countr_one(k); }
inline uint64_t gray(uint64_t c) { return c ^ (c >> 1); }

// Where a stream keeps its point and direction numbers.
struct Tables {
  uint32_t *point;
  uint32_t *major;  // v[d][j] at major[d * major_stride + j]
  int64_t major_stride;
  uint32_t *by_bit;  // v[d][j] at by_bit[j * by_bit_stride + d]; null when absent
  int64_t by_bit_stride;

  uint32_t v(int64_t d, int j) const { return major[d * major_stride + j]; }
};

// The tables of the stream's storage mode (chunk mode when its chunks are
// attached, otherwise inline).
Tables tables_of(Family f, QstStreamState *stream);
// The same layout for a stream of `dims` dimensions whose chunks are given.
Tables inline_tables(Family f, QstStreamState *stream);
Tables sobol_chunk_tables(uint32_t *directions, uint32_t *point, int64_t dims);
Tables niederr_chunk_tables(uint32_t *table, int64_t dims);

// After the dimension-major direction numbers of every dimension are in
// place: the point (point 1: v[d][0]), the by-bit copy where the mode has
// one, and the counters.
void finish_tables(QstQrngState *st, const Tables &t);

// Makes the record's bytes from the counters to the end of the inline
// tables zero, so that the words nothing writes save as zeros.
void clear_record(Family f, QstStreamState *stream);

// Methods 1 (dimension pick), 2 (skip-ahead), 3 and any other method,
// alike for both generators.
int init_other_method(Family f, int method, QstStreamState *stream, int n, const void *params);

// Counters of a saved state, before its chunks are attached; then the
// storage mode against dims, once they are.
bool state_is_valid(const unsigned char *state);
bool stream_is_valid(Family f, const QstStreamState *stream);

// The generator functions of both families.
int generate(Family f, QstStreamState *stream, int n, unsigned *r);
int generate(Family f, QstStreamState *stream, int n, float *r, float a, float b);
int generate(Family f, QstStreamState *stream, int n, double *r, double a, double b);

// Default tables (quasi_tables.cpp).
struct SobolDefault {
  uint8_t degree;
  uint16_t polynomial;
  uint32_t initial[8];
};
struct NiederrDefault {
  uint16_t polynomial;
  uint8_t degree;
};
extern const SobolDefault QST_SOBOL_DEFAULTS[kSobolInlineDims - 1];
extern const NiederrDefault QST_NIEDERR_DEFAULT_POLYNOMIALS[kNiederrInlineDims];

// Degree of a polynomial over GF(2) given by its coefficient bits: the
// position of the highest set bit, 0 for the values 0 and 1.
inline int degree(uint64_t p) { return p > 1 ? 63 - std::countl_zero(p) : 0; }

}  // namespace cvn::rng::quasi

// The exported routines of generator NAME of family FAMILY: initialisation
// (method 0 by `seed`, the other methods shared) and the generator
// functions.
#define CVN_QRNG_EXPORTS(NAME, FAMILY, seed)                                                             \
  CVN_EXPORT int __qstBRng##NAME##InitStream(int method, QstStreamState *stream, int n, const void *p) { \
    if (const int refused = cvn::rng::null_init(method, stream, n, p)) return refused;                   \
    if (method == QST_INITSTREAM_SEED) return seed(stream, n, static_cast<const int32_t *>(p));          \
    return cvn::rng::quasi::init_other_method(FAMILY, method, stream, n, p);                             \
  }                                                                                                      \
  CVN_EXPORT int __qstiBRng##NAME(QstStreamState *stream, int n, unsigned *r) {                          \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::quasi::generate(FAMILY, stream, n, r);                                              \
  }                                                                                                      \
  int cvn::rng::real_outputs::NAME(QstStreamState *stream, int n, float *r, float a, float b) {          \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::quasi::generate(FAMILY, stream, n, r, a, b);                                        \
  }                                                                                                      \
  int cvn::rng::real_outputs::NAME(QstStreamState *stream, int n, double *r, double a, double b) {       \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::quasi::generate(FAMILY, stream, n, r, a, b);                                        \
  }
