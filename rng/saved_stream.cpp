// Saving a stream to a file or a memory block and creating a stream from such
// an image.
//
// An image is the 24-byte QstSavedStreamHeader, the generator state exactly
// as it lies after the stream header, and one record per chunk in list order
// (u32 id, 16-byte share id, i32 size, data).  Images written by older
// versions have a 20-byte header and chunk records with (version 1) or
// without (version 0) the share id.
//
// The loaders trust nothing in the image: the id must name a generator that
// can be loaded, the state size must be the generator's, the state must be
// one the generator can be in, and every chunk size must be non-negative and
// present in full (chunk 14 exactly a private QstMcgPowers of the stream's
// generator), and the chunks must be those the state needs (the tables of a
// quasi-random stream).  A chunk that names live shared data must agree with
// its size.
// Whatever fails is released again and the handle is left null.
#include <cstdio>
#include <cstring>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/mcg.h"
#include "rng/service.h"

namespace {

using cvn::rng::Generator;
using cvn::rng::state_of;

constexpr char kMagic[3] = {'R', 'N', 'G'};
constexpr uint64_t kUnknownLength = UINT64_MAX;

// The generator of a stream about to be saved, and the image's size.
int image_of(const QstStreamState *stream, Generator *g, int64_t *bytes) {
  if (!cvn::rng::resolve(stream->brng, g)) return QST_RC_BAD_GENERATOR_ID;
  int64_t total = QST_SAVED_STREAM_HEADER + g->props->stateBytes - QST_STREAM_HEADER_BYTES;
  int chunks = 0;
  for (const QstStreamChunk *c = stream->chunks; c; c = c->next, ++chunks) {
    if (c->size < 0) return QST_RC_WRITE_FAILED;
    total += QST_SAVED_CHUNK_RECORD + c->size;
  }
  if (chunks > UINT16_MAX) return QST_RC_WRITE_FAILED;  // the header counts chunks in 16 bits
  *bytes = total;
  return 0;
}

// Emits the image through put(data, bytes) -> bool, stopping at the first
// piece that cannot be written.
template <class Put>
bool write_image(const QstStreamState *stream, const Generator &g, Put &&put) {
  QstSavedStreamHeader h{};
  h.version = QST_SAVED_STREAM_VERSION;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.headerSize = QST_SAVED_STREAM_HEADER;
  h.stateSize = g.props->stateBytes - QST_STREAM_HEADER_BYTES;
  h.chunkCount = uint16_t(__qstGetNumChunks(stream));
  h.brng = stream->brng;
  static_assert(sizeof h == QST_SAVED_STREAM_HEADER);
  if (!put(&h, sizeof h) || !put(state_of(stream), size_t(h.stateSize))) return false;
  for (const QstStreamChunk *c = stream->chunks; c; c = c->next) {
    if (!put(&c->id, 4) || !put(&c->shareId.stamp, 8) || !put(&c->shareId.owner, 8) || !put(&c->size, 4) ||
        !put(c->data, size_t(c->size)))
      return false;
  }
  return true;
}

// A file name given by the caller: the first len bytes of name, or with
// len < 0 the terminated string itself.
class FileName {
 public:
  FileName(const char *name, int len) {
    if (!name) {
      status_ = QST_RC_OPEN_FAILED;
    } else if (len < 0) {
      name_ = name;
    } else if ((buffer_ = static_cast<char *>(cvn_serv_allocate(size_t(len) + 1, 128)))) {
      if (len) cvn_serv_memcpy_s(buffer_, size_t(len) + 1, name, size_t(len));
      buffer_[len] = '\0';
      name_ = buffer_;
    } else {
      status_ = QST_RC_NO_MEMORY;
    }
  }
  ~FileName() { cvn_serv_deallocate(buffer_); }
  FileName(const FileName &) = delete;
  FileName &operator=(const FileName &) = delete;

  int status() const { return status_; }
  const char *c_str() const { return name_; }

 private:
  char *buffer_ = nullptr;
  const char *name_ = nullptr;
  int status_ = 0;
};

// Where a loader reads from: read(context, destination, bytes) -> bool, and
// the bytes the image still has as far as they are known.
struct ImageSource {
  bool (*read)(void *context, void *destination, size_t bytes);
  void *context;
  uint64_t remaining;
  int bad_image;  // QST_RC_BAD_IMAGE_FILE or QST_RC_BAD_IMAGE_MEMORY

  // A short image reads as a failed read, without touching what lies beyond.
  bool take(void *destination, uint64_t bytes) {
    if (bytes > remaining) return false;
    remaining -= bytes;
    return bytes == 0 || read(context, destination, size_t(bytes));
  }
};

bool read_file_bytes(void *file, void *destination, size_t bytes) {
  return std::fread(destination, 1, bytes, static_cast<FILE *>(file)) == bytes;
}

bool read_image_bytes(void *cursor, void *destination, size_t bytes) {
  auto *at = static_cast<const char **>(cursor);
  cvn_serv_memcpy_s(destination, bytes, *at, bytes);
  *at += bytes;
  return true;
}

// The length of an open file (positioned at its start again), or
// kUnknownLength when it cannot seek.
uint64_t file_length(FILE *file) {
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::clearerr(file);
    return kUnknownLength;
  }
  const long end = std::ftell(file);
  if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return 0;
  return uint64_t(end);
}

uint16_t u16_at(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
int32_t i32_at(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return int32_t(v);
}

bool is_abstract(const Generator &g) {
  return g.index == cvn::rng::kRowIAbstract || g.index == cvn::rng::kRowDAbstract ||
         g.index == cvn::rng::kRowSAbstract;
}

// The chunk records that follow the state.
int load_chunks(ImageSource &src, unsigned version, int count, QstStreamState *stream, const Generator &g) {
  // Version 0 records have no share id; other versions have no known records.
  if (count > 0 && version > 2) return QST_RC_READ_FAILED;
  const int powers_kind = cvn::rng::mcg_kind_of_row(g.index);
  for (int i = 0; i < count; ++i) {
    uint32_t id;
    QstGlobRODataTableEntryId share{};
    int32_t size;
    if (!src.take(&id, sizeof id)) return QST_RC_READ_FAILED;
    if (version != 0 && (!src.take(&share.stamp, 8) || !src.take(&share.owner, 8))) return QST_RC_READ_FAILED;
    if (!src.take(&size, sizeof size)) return QST_RC_READ_FAILED;
    const bool powers = id == QST_CHUNK_MCG_POWERS;
    if (size < 0 ||
        (powers && (size != QST_MCG_POWERS_BYTES || !cvn::rng::is_zero(share) || powers_kind < 0)))
      return src.bad_image;
    if (uint64_t(size) > src.remaining) return QST_RC_READ_FAILED;

    void *block = cvn_serv_allocate(size_t(size), 128);
    if (!block) return QST_RC_NO_MEMORY;
    int rc = 0;
    if (!src.take(block, uint64_t(size)))
      rc = QST_RC_READ_FAILED;
    else if (powers && static_cast<const QstMcgPowers *>(block)->kind != uint32_t(powers_kind))
      rc = src.bad_image;
    else if ((rc = cvn::rng::attach_loaded_chunk(stream, id, share, block, size)) == QST_RC_BAD_ARGUMENT)
      rc = src.bad_image;
    if (rc) {
      cvn_serv_deallocate(block);
      return rc;
    }
    if (CVN_XEL_AVX2 && powers)
      cvn::rng::refresh_loaded_mcg_powers(static_cast<QstMcgPowers *>(block), state_of(stream));
  }
  return 0;
}

// Reads an image into a new stream; *stream holds whatever record was made,
// also on failure.
int read_stream(ImageSource &src, QstStreamState **stream) {
  unsigned char h[QST_SAVED_STREAM_HEADER];
  if (!src.take(h, 8)) return QST_RC_READ_FAILED;
  const bool current = h[0] == QST_SAVED_STREAM_VERSION;
  if (!src.take(h + 8, current ? QST_SAVED_STREAM_HEADER - 8 : QST_SAVED_STREAM_OLD_HEADER - 8))
    return QST_RC_READ_FAILED;
  const int header_size = current ? u16_at(h + 8) : QST_SAVED_STREAM_HEADER;
  const int32_t state_size = current ? i32_at(h + 12) : u16_at(h + 10);
  const int chunk_count = current ? u16_at(h + 16) : u16_at(h + 12);
  const int32_t id = current ? i32_at(h + 20) : i32_at(h + 16);

  Generator g;
  if (std::memcmp(h + 4, kMagic, 3) != 0 && std::memcmp(h, kMagic, 3) != 0) return src.bad_image;
  // An abstract stream's state holds addresses of the saving process.
  if (!cvn::rng::resolve(id, &g) || is_abstract(g)) return src.bad_image;
  if (state_size != g.props->stateBytes - QST_STREAM_HEADER_BYTES) return src.bad_image;
  if (header_size < QST_SAVED_STREAM_HEADER) return src.bad_image;

  int row, member;
  const QstBrngProperties *table = __qstGetBrngBaseOffset(id, &row, &member);
  if (const int rc = __qstAllocateStream(stream, table, id, row, member)) return rc;
  if (!src.take(state_of(*stream), uint64_t(state_size))) return QST_RC_READ_FAILED;
  if (id == QST_BRNG_TRNG && !__qstCPUisRDRAND()) return QST_RC_NO_RDRAND;
  if (id == QST_BRNG_ARS5 && !__qstCPUisAES()) return QST_RC_NO_AESNI;
  if (!cvn::rng::state_is_valid(g, state_of(*stream))) return src.bad_image;
  if (const int rc = load_chunks(src, h[0], chunk_count, *stream, g)) return rc;
  return cvn::rng::chunks_are_valid(g, *stream) ? 0 : src.bad_image;
}

// Hands the loaded stream over, or releases it and leaves the handle null.
int finish_load(int rc, QstStreamState *loaded, QstStreamState **stream) {
  if (rc < 0 && loaded) __qstDeleteStream(&loaded);
  *stream = rc < 0 ? nullptr : loaded;
  return rc;
}

}  // namespace

CVN_EXPORT int __qstGetStreamSize(const QstStreamState *stream) {
  if (!stream) return QST_RC_NULL_POINTER;
  Generator g;
  int64_t bytes;
  const int rc = image_of(stream, &g, &bytes);
  return rc ? rc : int(bytes);
}

CVN_EXPORT int __qstSaveStreamM(const QstStreamState *stream, char *buffer) {
  if (!stream || !buffer) return QST_RC_NULL_POINTER;
  Generator g;
  int64_t bytes;
  if (const int rc = image_of(stream, &g, &bytes)) return rc;
  uint64_t room = uint64_t(bytes);
  write_image(stream, g, [&buffer, &room](const void *data, size_t n) {
    if (n) cvn_serv_memcpy_s(buffer, room, data, n);
    buffer += n;
    room -= n;
    return true;
  });
  return 0;
}

CVN_EXPORT int __qstSaveStreamF(const QstStreamState *stream, const char *name, int len) {
  if (!stream) return QST_RC_NULL_POINTER;
  const FileName file_name(name, len);
  if (file_name.status()) return file_name.status();
  Generator g;
  int64_t bytes;
  if (const int rc = image_of(stream, &g, &bytes)) return rc;
  FILE *file = std::fopen(file_name.c_str(), "wb");
  if (!file) return QST_RC_OPEN_FAILED;
  int rc =
      write_image(stream, g,
                  [file](const void *data, size_t n) { return n == 0 || std::fwrite(data, 1, n, file) == n; })
          ? 0
          : QST_RC_WRITE_FAILED;
  if (std::fclose(file) != 0) rc = QST_RC_CLOSE_FAILED;
  return rc;
}

CVN_EXPORT int __qstLoadStreamF(QstStreamState **stream, const char *name, int len) {
  if (!stream) return QST_RC_NULL_POINTER;
  const FileName file_name(name, len);
  if (file_name.status()) return finish_load(file_name.status(), nullptr, stream);
  FILE *file = std::fopen(file_name.c_str(), "rb");
  if (!file) return finish_load(QST_RC_OPEN_FAILED, nullptr, stream);
  ImageSource src{read_file_bytes, file, file_length(file), QST_RC_BAD_IMAGE_FILE};
  QstStreamState *loaded = nullptr;
  int rc = read_stream(src, &loaded);
  if (std::fclose(file) != 0) rc = QST_RC_CLOSE_FAILED;
  return finish_load(rc, loaded, stream);
}

CVN_EXPORT int __qstLoadStreamM(QstStreamState **stream, const char *buffer) {
  if (!stream) return QST_RC_NULL_POINTER;
  if (!buffer) return finish_load(QST_RC_BAD_IMAGE_MEMORY, nullptr, stream);
  const char *cursor = buffer;
  ImageSource src{read_image_bytes, &cursor, kUnknownLength, QST_RC_BAD_IMAGE_MEMORY};
  QstStreamState *loaded = nullptr;
  const int rc = read_stream(src, &loaded);
  return finish_load(rc, loaded, stream);
}
