// Internal interface of the random-number service: id resolution, stream
// records, chunk release and the shared table's lock.  Nothing here is
// exported.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cvn_rng.h"
#include "rng/generators.h"

// The registry's bookkeeping.
extern "C" int __qstNumRegBrngs;
extern "C" int __qstRegBrngMembers[QST_REGISTRY_CAPACITY];

// Table, row and member of an id, unvalidated.
extern "C" const QstBrngProperties *__qstGetBrngBaseOffset(int id, int *row, int *member);
// 0 when (table, row, member) names a generator, else QST_RC_BAD_GENERATOR_ID.
extern "C" int __qstIsBrngValid(const QstBrngProperties *table, int row, int member);
extern "C" int __qstGetStreamStateBrng(const QstStreamState *stream);
// A record of the row with its header set and its state bytes as allocated.
extern "C" int __qstAllocateStream(QstStreamState **stream, const QstBrngProperties *table, int id, int row,
                                   int member);

extern "C" void __qstGlobRODataLock(void);
extern "C" void __qstGlobRODataUnlock(void);

namespace cvn::rng {

// A validated id: its row (in whichever table the id addresses), the row's
// index in the registry (old-table rows map to the registry row they copy)
// and the member.  Two ids name the same generator when index and member
// agree.
struct Generator {
  const QstBrngProperties *props;
  int index;
  int member;
};

bool resolve(int id, Generator *out);

inline bool same_generator(const Generator &a, const Generator &b) {
  return a.index == b.index && a.member == b.member;
}

// Registry indexes of the built-in generators the service treats specially.
enum BuiltinRow : int {
  kRowMcg31m1 = 0,
  kRowMcg59 = 3,
  kRowSobol = 5,
  kRowNiederr = 6,
  kRowIAbstract = 9,
  kRowDAbstract = 10,
  kRowSAbstract = 11,
  kBuiltinRows = 16,
};

// Whether a generator state read from an image is one the generator can be
// in.  Built-in generators whose state is not checked yet refuse every
// image; registered generators accept any.
bool state_is_valid(const Generator &g, const unsigned char *state);

// Whether a loaded stream's chunks fit its state (the quasi-random
// generators' storage modes); true for every other generator.
bool chunks_are_valid(const Generator &g, const QstStreamState *stream);

// The status of an initialisation method a generator does not offer:
// QST_RC_NO_LEAPFROG, QST_RC_NO_SKIP or QST_RC_NO_SKIP_MULTIWORD for methods
// 1 to 3, QST_RC_BAD_METHOD_CODE for any other.
inline int refused(int method) {
  switch (method) {
    case QST_INITSTREAM_LEAPFROG:
      return QST_RC_NO_LEAPFROG;
    case QST_INITSTREAM_SKIP:
      return QST_RC_NO_SKIP;
    case QST_INITSTREAM_SKIP_MULTIWORD:
      return QST_RC_NO_SKIP_MULTIWORD;
    default:
      return QST_RC_BAD_METHOD_CODE;
  }
}

// The checks of the generators (a member's parameters where the generator
// has members).
bool r250_state_is_valid(const unsigned char *state, int member);
bool mrg32k3a_state_is_valid(const unsigned char *state, int member);
bool wh_state_is_valid(const unsigned char *state, int member);
bool mt19937_state_is_valid(const unsigned char *state, int member);
bool mt2203_state_is_valid(const unsigned char *state, int member);
bool sfmt19937_state_is_valid(const unsigned char *state, int member);
bool ars5_state_is_valid(const unsigned char *state, int member);
bool philox_state_is_valid(const unsigned char *state, int member);

// The pointers of a generator's output routine: a stream, and the array of
// its n values when n > 0.  QST_RC_NULL_POINTER when one is missing, else 0.
inline int null_output(const QstStreamState *stream, int n, const void *r) {
  return !stream || (n > 0 && !r) ? QST_RC_NULL_POINTER : 0;
}

// The pointers of an initialisation routine: a stream, and the parameters
// its method reads (the seed words and the skip words when n > 0, the
// leapfrog index and the skip count always).
inline int null_init(int method, const QstStreamState *stream, int n, const void *params) {
  if (!stream) return QST_RC_NULL_POINTER;
  const bool reads = method == QST_INITSTREAM_SEED || method == QST_INITSTREAM_SKIP_MULTIWORD
                         ? n > 0
                         : method == QST_INITSTREAM_LEAPFROG || method == QST_INITSTREAM_SKIP;
  return reads && !params ? QST_RC_NULL_POINTER : 0;
}

inline unsigned char *state_of(QstStreamState *stream) {
  return reinterpret_cast<unsigned char *>(stream) + QST_STREAM_HEADER_BYTES;
}
inline const unsigned char *state_of(const QstStreamState *stream) {
  return reinterpret_cast<const unsigned char *>(stream) + QST_STREAM_HEADER_BYTES;
}

// The newest chunk with that id, or null.
QstStreamChunk *find_chunk(const QstStreamState *stream, uint32_t id);

// Releases one chunk (its reference to shared data, or its private data)
// and frees the node.
void release_chunk(QstStreamChunk *chunk);

bool is_zero(const QstGlobRODataTableEntryId &id);

// Attaches a chunk read from a saved image.  As __qstAddChunk, except that
// a share id that names a live entry must agree with the entry's size (else
// QST_RC_BAD_ARGUMENT and nothing attached), and that the caller's block is
// released when the chunk takes the entry's data instead.  On failure the
// block stays the caller's.
int attach_loaded_chunk(QstStreamState *stream, uint32_t id, const QstGlobRODataTableEntryId &share,
                        void *block, int32_t size);

}  // namespace cvn::rng
