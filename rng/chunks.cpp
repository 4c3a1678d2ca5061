// Chunks of cached data on a stream, and the process-wide shared read-only
// data table through which chunks of several streams use one block.
//
// A chunk with a zero share id owns its data.  A chunk with a share id uses
// the data of the table entry with that id; the entry counts its users and
// frees the block with the last one.  Every look-up and change of the table
// happens under its spin lock, and each operation that both looks up and
// changes an entry does so in one locked section.
#include <x86intrin.h>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/service.h"

namespace {

// An entry and the size of its block (-1 when the entry was made without
// one, by __qstCreateGlobRODataTableEntry).
struct SharedSlot {
  QstGlobRODataTableEntry entry;
  int64_t size;
};

}  // namespace

extern "C" {
SharedSlot __qstGlobRODataTable[QST_RODATA_TABLE_CAPACITY];
int __qstGlobRODataCount = 0;
int32_t __qstGlobRODataLockWord = 0;

void __qstGlobRODataLock(void) {
  int32_t expected = 0;
  while (!__atomic_compare_exchange_n(&__qstGlobRODataLockWord, &expected, 1, false, __ATOMIC_ACQUIRE,
                                      __ATOMIC_RELAXED)) {
    expected = 0;
    _mm_pause();
  }
}

void __qstGlobRODataUnlock(void) { __atomic_store_n(&__qstGlobRODataLockWord, 0, __ATOMIC_RELEASE); }
}

namespace cvn::rng {
namespace {

// A new shared id that names no entry is registered only while the table
// has room for one more beyond it; otherwise the chunk keeps its data
// privately.
constexpr int kShareLimit = QST_RODATA_TABLE_CAPACITY - 1;

bool same_id(const QstGlobRODataTableEntryId &a, const QstGlobRODataTableEntryId &b) {
  return a.stamp == b.stamp && a.owner == b.owner;
}

class TableLock {
 public:
  TableLock() { __qstGlobRODataLock(); }
  ~TableLock() { __qstGlobRODataUnlock(); }
  TableLock(const TableLock &) = delete;
  TableLock &operator=(const TableLock &) = delete;
};

// Under the lock.
SharedSlot *find_locked(const QstGlobRODataTableEntryId &id) {
  for (int i = 0; i < __qstGlobRODataCount; ++i)
    if (same_id(__qstGlobRODataTable[i].entry.id, id)) return &__qstGlobRODataTable[i];
  return nullptr;
}

SharedSlot *append_locked(const QstGlobRODataTableEntryId &id, void *data, int64_t size) {
  SharedSlot &slot = __qstGlobRODataTable[__qstGlobRODataCount++];
  slot.entry.id = id;
  slot.entry.refs = 1;
  slot.entry.data = data;
  slot.size = size;
  return &slot;
}

// Drops one reference; the last one frees the block and the slot, whose
// place the table's last entry takes.
void release_reference_locked(SharedSlot *slot) {
  if (--slot->entry.refs > 0) return;
  cvn_serv_deallocate(slot->entry.data);
  SharedSlot &last = __qstGlobRODataTable[--__qstGlobRODataCount];
  if (slot != &last) *slot = last;
  last = SharedSlot{};
}

// Takes one reference to the entry of the chunk's share id, if there is
// one, and points the chunk at the entry's data.
bool adopt_entry(QstStreamChunk *chunk) {
  TableLock lock;
  SharedSlot *slot = find_locked(chunk->shareId);
  if (!slot) return false;
  ++slot->entry.refs;
  chunk->data = slot->entry.data;
  return true;
}

enum class Shared { kAdopted, kRegistered, kPrivate, kSizeMismatch };

// The chunk holds the caller's block and a non-zero share id: it takes the
// data of the entry with that id (the block stays the caller's), or the
// block becomes a new entry's, or, with the table too full, the chunk keeps
// the block privately.  With check_size an entry of another size (or of
// unknown size) is not taken.
Shared share(QstStreamChunk *chunk, bool check_size) {
  TableLock lock;
  if (SharedSlot *slot = find_locked(chunk->shareId)) {
    if (check_size && slot->size != chunk->size) return Shared::kSizeMismatch;
    ++slot->entry.refs;
    chunk->data = slot->entry.data;
    return Shared::kAdopted;
  }
  if (__qstGlobRODataCount >= kShareLimit) {
    chunk->shareId = QstGlobRODataTableEntryId{};
    return Shared::kPrivate;
  }
  append_locked(chunk->shareId, chunk->data, chunk->size);
  return Shared::kRegistered;
}

QstStreamChunk *new_node(uint32_t id, const QstGlobRODataTableEntryId *share, void *data, int32_t size) {
  auto *node = static_cast<QstStreamChunk *>(cvn_serv_allocate(sizeof(QstStreamChunk), 128));
  if (!node) return nullptr;
  node->id = id;
  node->size = size;
  node->data = data;
  node->next = nullptr;
  node->shareId = share ? *share : QstGlobRODataTableEntryId{};
  return node;
}

void push(QstStreamState *stream, QstStreamChunk *node) {
  node->next = stream->chunks;
  stream->chunks = node;
}

// A copy of the chunk: the same entry's data for shared data that is still
// in the table, else a private copy of the data (registered under the share
// id when there is one).  Null when memory runs out.
QstStreamChunk *copy_chunk(const QstStreamChunk &c) {
  if (c.size < 0) return nullptr;  // no block of that size can exist
  QstStreamChunk *node = new_node(c.id, &c.shareId, nullptr, c.size);
  if (!node) return nullptr;
  if (!is_zero(node->shareId) && adopt_entry(node)) return node;
  const size_t bytes = size_t(c.size);
  void *block = cvn_serv_allocate(bytes, 128);
  if (!block || (bytes && cvn_serv_memcpy_s(block, bytes, c.data, bytes) != 0)) {
    cvn_serv_deallocate(block);
    cvn_serv_deallocate(node);
    return nullptr;
  }
  node->data = block;
  if (!is_zero(node->shareId) && share(node, false) == Shared::kAdopted) cvn_serv_deallocate(block);
  return node;
}

}  // namespace

bool is_zero(const QstGlobRODataTableEntryId &id) { return id.stamp == 0 && id.owner == 0; }

QstStreamChunk *find_chunk(const QstStreamState *stream, uint32_t id) {
  for (QstStreamChunk *c = stream->chunks; c; c = c->next)
    if (c->id == id) return c;
  return nullptr;
}

void release_chunk(QstStreamChunk *chunk) {
  bool shared = false;
  if (!is_zero(chunk->shareId)) {
    TableLock lock;
    if (SharedSlot *slot = find_locked(chunk->shareId)) {
      release_reference_locked(slot);
      shared = true;
    }
  }
  if (!shared) cvn_serv_deallocate(chunk->data);
  cvn_serv_deallocate(chunk);
}

int attach_loaded_chunk(QstStreamState *stream, uint32_t id, const QstGlobRODataTableEntryId &share_id,
                        void *block, int32_t size) {
  QstStreamChunk *node = new_node(id, &share_id, block, size);
  if (!node) return QST_RC_NO_MEMORY;
  if (!is_zero(share_id)) {
    switch (share(node, true)) {
      case Shared::kSizeMismatch:
        cvn_serv_deallocate(node);
        return QST_RC_BAD_ARGUMENT;
      case Shared::kAdopted:
        cvn_serv_deallocate(block);  // the live entry's data serves instead
        break;
      default:
        break;
    }
  }
  push(stream, node);
  return 0;
}

}  // namespace cvn::rng

using namespace cvn::rng;

CVN_EXPORT int __qstAddChunk(QstStreamState *stream, uint32_t id, const QstGlobRODataTableEntryId *shareId,
                             void *data, int32_t size) {
  if (!stream || (size > 0 && !data)) return QST_RC_NULL_POINTER;
  QstStreamChunk *node = new_node(id, shareId, data, size);
  if (!node) return QST_RC_NO_MEMORY;
  if (!is_zero(node->shareId)) share(node, false);
  push(stream, node);
  return 0;
}

CVN_EXPORT void *__qstSearchChunk(const QstStreamState *stream, uint32_t id) {
  if (!stream) return nullptr;
  const QstStreamChunk *c = find_chunk(stream, id);
  return c ? c->data : nullptr;
}

CVN_EXPORT int __qstGetNumChunks(const QstStreamState *stream) {
  if (!stream) return QST_RC_NULL_POINTER;
  int n = 0;
  for (const QstStreamChunk *c = stream->chunks; c; c = c->next) ++n;
  return n;
}

CVN_EXPORT void __qstDeleteChunksById(QstStreamState *stream, uint32_t id) {
  if (!stream) return;
  QstStreamChunk **link = &stream->chunks;
  while (QstStreamChunk *c = *link) {
    if (c->id == id) {
      *link = c->next;
      release_chunk(c);
    } else {
      link = &c->next;
    }
  }
}

CVN_EXPORT void __qstDeleteChunks(QstStreamState *stream) {
  if (!stream) return;
  while (QstStreamChunk *c = stream->chunks) {
    stream->chunks = c->next;
    release_chunk(c);
  }
}

CVN_EXPORT int __qstCopyChunks(QstStreamState *destination, const QstStreamState *source) {
  if (!destination || !source) return QST_RC_NULL_POINTER;
  for (const QstStreamChunk *c = source->chunks; c; c = c->next) {
    QstStreamChunk *node = copy_chunk(*c);
    if (!node) {
      __qstDeleteChunks(destination);
      return QST_RC_NO_MEMORY;
    }
    push(destination, node);
  }
  return 0;
}

CVN_EXPORT int __qstGenerateNewGlobalRODataTableEntryId(QstGlobRODataTableEntryId *out, const void *data) {
  if (!out) return QST_RC_NULL_POINTER;
  QstGlobRODataTableEntryId id{__rdtsc(), uint64_t(reinterpret_cast<uintptr_t>(data))};
  if (!is_zero(id)) {
    __qstGlobRODataLock();
    while (find_locked(id)) {
      __qstGlobRODataUnlock();
      id.stamp = __rdtsc();
      __qstGlobRODataLock();
    }
    __qstGlobRODataUnlock();
  }
  *out = id;
  return 0;
}

CVN_EXPORT int __qstFindGlobRODataTableEntry(QstGlobRODataTableEntry **out,
                                             const QstGlobRODataTableEntryId *id) {
  if (!id || is_zero(*id)) return QST_RC_RODATA_NOT_FOUND;
  if (!out) return QST_RC_NULL_POINTER;
  TableLock lock;
  SharedSlot *slot = find_locked(*id);
  if (!slot) return QST_RC_RODATA_NOT_FOUND;
  *out = &slot->entry;
  return 0;
}

CVN_EXPORT int __qstCreateGlobRODataTableEntry(QstGlobRODataTableEntry **out,
                                               const QstGlobRODataTableEntryId *id, void *data) {
  if (!out || !id) return QST_RC_NULL_POINTER;
  TableLock lock;
  if (__qstGlobRODataCount >= QST_RODATA_TABLE_CAPACITY) return QST_RC_RODATA_TABLE_FULL;
  *out = &append_locked(*id, data, -1)->entry;
  return 0;
}

CVN_EXPORT void __qstRegisterGlobRODataReference(QstStreamChunk *chunk, const QstGlobRODataTableEntryId *id) {
  if (!chunk || !id) return;
  TableLock lock;
  if (SharedSlot *slot = find_locked(*id)) {
    ++slot->entry.refs;
    chunk->data = slot->entry.data;
  }
}

CVN_EXPORT void __qstUnregisterGlobRODataReference(const QstGlobRODataTableEntryId *id) {
  if (!id) return;
  TableLock lock;
  if (SharedSlot *slot = find_locked(*id)) release_reference_locked(slot);
}
