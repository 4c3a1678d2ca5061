// The stream record and its life cycle: creation, copying, leapfrog,
// skip-ahead and deletion.
#include "cvn_core.h"
#include "frame/export.h"
#include "rng/service.h"

namespace {

using cvn::rng::Generator;

// A record of the generator's size with its header set; the state bytes are
// left as allocated.
QstStreamState *new_record(const QstBrngProperties &row, int id) {
  auto *s = static_cast<QstStreamState *>(cvn_serv_allocate(size_t(row.stateBytes), 128));
  if (!s) return nullptr;
  s->brng = id;
  s->kindTag = CVN_KIND_STREAM;
  s->reservedByte = 0;
  s->reservedShort = 0;
  s->chunks = nullptr;
  return s;
}

bool is_abstract(int id) { return (id & 0xffefffff) == QST_BRNG_IABSTRACT || id == QST_BRNG_SABSTRACT; }

// The initialisation routine of the stream's generator, or null for a
// stream whose id names none.
QstInitStreamFunction init_of(const QstStreamState *stream) {
  Generator g;
  return cvn::rng::resolve(stream->brng, &g) ? g.props->initStream : nullptr;
}

}  // namespace

extern "C" int __qstAllocateStream(QstStreamState **stream, const QstBrngProperties *table, int id, int row,
                                   int member) {
  if (__qstIsBrngValid(table, row, member) != 0) return QST_RC_BAD_GENERATOR_ID;
  *stream = new_record(table[row], id);
  return *stream ? 0 : QST_RC_NO_MEMORY;
}

CVN_EXPORT int __qstNewStreamEx(QstStreamState **stream, int id, int n, const unsigned *seeds) {
  if (!stream) return QST_RC_NULL_POINTER;
  Generator g;
  if (is_abstract(id) || !cvn::rng::resolve(id, &g)) return QST_RC_BAD_GENERATOR_ID;
  *stream = new_record(*g.props, id);
  if (!*stream) return QST_RC_NO_MEMORY;
  // A null seed array holds no words, whatever n says.
  return g.props->initStream(QST_INITSTREAM_SEED, *stream, seeds ? n : 0, seeds);
}

CVN_EXPORT int __qstDeleteStream(QstStreamState **stream) {
  if (!stream) return QST_RC_NULL_POINTER;
  if (!*stream) return 0;  // nothing to release
  __qstDeleteChunks(*stream);
  cvn_serv_deallocate(*stream);
  *stream = nullptr;
  return 0;
}

CVN_EXPORT int __qstCopyStream(QstStreamState **copy, const QstStreamState *source) {
  if (!copy || !source) return QST_RC_NULL_POINTER;
  Generator g;
  if (!cvn::rng::resolve(source->brng, &g)) return QST_RC_BAD_GENERATOR_ID;
  const size_t bytes = size_t(g.props->stateBytes);
  *copy = static_cast<QstStreamState *>(cvn_serv_allocate(bytes, 128));
  if (!*copy) return QST_RC_NO_MEMORY;
  cvn_serv_memcpy_s(*copy, bytes, source, bytes);
  (*copy)->chunks = nullptr;
  return __qstCopyChunks(*copy, source);
}

CVN_EXPORT int __qstCopyStreamState(QstStreamState *destination, const QstStreamState *source) {
  if (!destination || !source) return QST_RC_NULL_POINTER;
  if (destination == source) return 0;
  // Only a stream of the same generator has room for, and a use of, the
  // source's state.
  Generator from, to;
  if (!cvn::rng::resolve(source->brng, &from) || !cvn::rng::resolve(destination->brng, &to) ||
      !cvn::rng::same_generator(from, to))
    return QST_RC_BAD_GENERATOR_ID;
  const size_t bytes = size_t(from.props->stateBytes - QST_STREAM_HEADER_BYTES);
  cvn_serv_memcpy_s(cvn::rng::state_of(destination), bytes, cvn::rng::state_of(source), bytes);
  __qstDeleteChunks(destination);
  return __qstCopyChunks(destination, source);
}

CVN_EXPORT int __qstLeapfrogStream(QstStreamState *stream, int k, int nstreams) {
  if (!stream) return QST_RC_NULL_POINTER;
  // Stream k of nstreams: at least one stream, and k one of them.
  if (nstreams <= 0 || k < 0 || k >= nstreams) return QST_RC_BAD_STREAM_COUNT;
  const QstInitStreamFunction init = init_of(stream);
  if (!init) return QST_RC_BAD_GENERATOR_ID;
  return init(QST_INITSTREAM_LEAPFROG, stream, nstreams, &k);
}

CVN_EXPORT int __qstSkipAheadStream(QstStreamState *stream, unsigned long long nskip) {
  if (!stream) return QST_RC_NULL_POINTER;
  const QstInitStreamFunction init = init_of(stream);
  if (!init) return QST_RC_BAD_GENERATOR_ID;
  return init(QST_INITSTREAM_SKIP, stream, 2, &nskip);
}

CVN_EXPORT int __qstSkipAheadStreamEx(QstStreamState *stream, int n, const unsigned long long *nskip) {
  if (!stream || (n > 0 && !nskip)) return QST_RC_NULL_POINTER;
  const QstInitStreamFunction init = init_of(stream);
  if (!init) return QST_RC_BAD_GENERATOR_ID;
  return init(QST_INITSTREAM_SKIP_MULTIWORD, stream, n, nskip);
}
