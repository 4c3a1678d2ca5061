// Stream life cycle, chunk lists and the shared read-only data table.
#include <gtest/gtest.h>

#include "rng_support.h"
#include "support/host_hooks.h"

namespace cvn::test {
namespace {

class Streams : public NoLeaks {};

// A private block of `size` bytes holding `fill`, from the host.
void *block_of(int size, unsigned char fill) {
  // Ownership moves to the stream once __qstAddChunk succeeds without a share id. Where the add
  // fails, or the chunk takes the data of a live shared entry, the test must free the block itself
  // with cvn_serv_deallocate.
  void *p = cvn_serv_allocate(size_t(size), 128);
  std::memset(p, fill, size_t(size));
  return p;
}

// Walks the list from its head, so the most recently added chunk comes first.
std::vector<uint32_t> chunk_ids(const QstStreamState *s) {
  std::vector<uint32_t> ids;
  for (const QstStreamChunk *c = s->chunks; c; c = c->next) ids.push_back(c->id);
  return ids;
}

// Chunks 1, 2, 3 (head first) on top of whatever the stream has.
void add_three_chunks(QstStreamState *s) {
  // Added in the order 3, 2, 1 because a new chunk goes to the head. The sizes are 8 * id bytes,
  // so chunk 2 holds 16 bytes, which the copy test compares. A failed ASSERT leaves just this
  // helper and the calling test goes on.
  for (uint32_t id : {3u, 2u, 1u})
    ASSERT_EQ(__qstAddChunk(s, id, nullptr, block_of(int(8 * id), uint8_t(id)), int(8 * id)), 0);
}

// The AVX2 build gives a new MCG stream one chunk of its own, which the expected lists must
// include. It sits at the tail under chunks added later, {1, 2, 3, powers}, and comes first in a
// copy, {powers, 3, 2, 1}. Other builds get the list back unchanged.
std::vector<uint32_t> with_powers(std::vector<uint32_t> ids, bool at_end) {
  if (CVN_XEL_AVX2) {
    if (at_end)
      ids.push_back(QST_CHUNK_MCG_POWERS);
    else
      ids.insert(ids.begin(), QST_CHUNK_MCG_POWERS);
  }
  return ids;
}

TEST_F(Streams, NewStreamRefusesIdsWithoutTouchingTheHandle) {
  const int refused[] = {QST_BRNG_IABSTRACT,
                         QST_BRNG_DABSTRACT,
                         QST_BRNG_SABSTRACT,
                         QST_BRNG_IABSTRACT + 1,
                         0x100001,
                         279,
                         280,
                         -1,
                         INT32_MIN,
                         0x500000 + 273,
                         0x900000 + 6024,
                         0x7ff00000};
  for (int id : refused) {
    // The handle starts as a marker address that is never dereferenced; finding it intact
    // afterwards shows that a refused id returns before the handle is written.
    QstStreamState *s = reinterpret_cast<QstStreamState *>(0x1234);
    EXPECT_EQ(__qstNewStreamEx(&s, id, 0, nullptr), QST_RC_BAD_GENERATOR_ID) << id;
    EXPECT_EQ(s, reinterpret_cast<QstStreamState *>(0x1234)) << id;
  }
  // A valid id that runs out of memory behaves differently from a refused one: the handle is
  // written, and the caller finds null in it.
  QstStreamState *s = reinterpret_cast<QstStreamState *>(0x1234);
  {
    FailAllocation fail(1);
    EXPECT_EQ(__qstNewStreamEx(&s, QST_BRNG_MCG59, 0, nullptr), QST_RC_NO_MEMORY);
  }
  EXPECT_EQ(s, nullptr);
}

TEST_F(Streams, HeaderAndOldIds) {
  for (const McgModel *g : {&kMcg31m1, &kMcg59}) {
    // The old ids are 0 for MCG31M1 and 3 for MCG59.
    const int old_id = g->id == QST_BRNG_MCG31M1 ? 0 : 3;
    StreamPtr by_old = new_stream(old_id, {17});
    StreamPtr by_new = new_stream(g->id, {17});
    // The stream records the id the caller passed, not the new id of the same generator, so code
    // that compares brng has to accept both forms.
    EXPECT_EQ(by_old->brng, old_id);
    EXPECT_EQ(by_old->kindTag, CVN_KIND_STREAM);
    EXPECT_EQ(by_old->reservedByte, 0);
    EXPECT_EQ(by_old->reservedShort, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(by_old.get()) % 128, 0u);
    EXPECT_EQ(mcg_state(*g, by_old.get()), mcg_state(*g, by_new.get()));
    // An old id names the same generator: state copies between them.
    ASSERT_EQ(__qstSkipAheadStream(by_new.get(), 1000), 0);
    // by_new was moved on by 1000 first, since both streams start with equal states and a copy
    // that did nothing would otherwise pass.
    ASSERT_EQ(__qstCopyStreamState(by_old.get(), by_new.get()), 0);
    EXPECT_EQ(mcg_state(*g, by_old.get()), mcg_state(*g, by_new.get()));
    // Copying the state leaves the destination's own id in place, even though the source carries
    // the other form.
    EXPECT_EQ(by_old->brng, old_id);
  }
  QstStreamState *s = nullptr;
  ASSERT_EQ(__qstNewStreamEx(&s, QST_BRNG_MCG31M1, 0, nullptr), 0);
  // Deletion takes the address of the handle and resets it to null.
  EXPECT_EQ(__qstDeleteStream(&s), 0);
  EXPECT_EQ(s, nullptr);
}

TEST_F(Streams, CopyReversesChunksAndContinuesTheSequence) {
  StreamPtr s = new_stream(QST_BRNG_MCG31M1, {2024});
  add_three_chunks(s.get());
  EXPECT_EQ(chunk_ids(s.get()), with_powers({1, 2, 3}, true));
  QstStreamState *copy = nullptr;
  ASSERT_EQ(__qstCopyStream(&copy, s.get()), 0);
  StreamPtr keep(copy);
  // The copy walks the source from its head and puts each chunk at the head of the new list, which
  // turns the order round.
  EXPECT_EQ(chunk_ids(copy), with_powers({3, 2, 1}, false));
  EXPECT_EQ(std::memcmp(__qstSearchChunk(copy, 2), __qstSearchChunk(s.get(), 2), 16), 0);
  // Equal bytes at different addresses: a chunk without a share id is duplicated, so the two
  // streams can be deleted independently.
  EXPECT_NE(__qstSearchChunk(copy, 2), __qstSearchChunk(s.get(), 2));
  QstStreamState *copy2 = nullptr;
  ASSERT_EQ(__qstCopyStream(&copy2, copy), 0);
  StreamPtr keep2(copy2);
  // A copy of the copy turns the order round again and matches the original.
  EXPECT_EQ(chunk_ids(copy2), chunk_ids(s.get()));
  unsigned a[100], b[100];
  // Neither copy has advanced its source, so s and the second-generation copy must give the same
  // 100 words from here.
  ASSERT_EQ(__qstiBRngMCG31M1(s.get(), 100, a), 0);
  ASSERT_EQ(__qstiBRngMCG31M1(copy2, 100, b), 0);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST_F(Streams, CopyStateOnlyBetweenStreamsOfOneGenerator) {
  StreamPtr s31 = new_stream(QST_BRNG_MCG31M1, {1});
  StreamPtr s59 = new_stream(QST_BRNG_MCG59, {2});
  add_three_chunks(s31.get());
  // A snapshot of the first 32 bytes of the record, to show that the refused copy below writes
  // neither there nor to the chunk list.
  const std::vector<unsigned char> before(reinterpret_cast<unsigned char *>(s59.get()),
                                          reinterpret_cast<unsigned char *>(s59.get()) + 32);
  const auto chunks_before = chunk_ids(s59.get());
  EXPECT_EQ(__qstCopyStreamState(s59.get(), s31.get()), QST_RC_BAD_GENERATOR_ID);
  EXPECT_EQ(__qstCopyStreamState(s31.get(), s59.get()), QST_RC_BAD_GENERATOR_ID);
  EXPECT_EQ(std::memcmp(before.data(), s59.get(), 32), 0);
  EXPECT_EQ(chunk_ids(s59.get()), chunks_before);
  // Copying a stream onto itself is accepted and must not be treated as a mismatch.
  EXPECT_EQ(__qstCopyStreamState(s31.get(), s31.get()), 0);

  StreamPtr d = new_stream(QST_BRNG_MCG31M1, {5});
  // Chunk 7 exists just in the destination; its absence from the list checked below shows that a
  // state copy replaces the old chunks and does not merge them.
  ASSERT_EQ(__qstAddChunk(d.get(), 7, nullptr, block_of(4, 7), 4), 0);
  ASSERT_EQ(__qstSkipAheadStream(s31.get(), 77), 0);
  ASSERT_EQ(__qstCopyStreamState(d.get(), s31.get()), 0);
  EXPECT_EQ(mcg_state(kMcg31m1, d.get()), mcg_state(kMcg31m1, s31.get()));
  EXPECT_EQ(chunk_ids(d.get()), with_powers({3, 2, 1}, false));
  // The copied chunk 14 is stale for d's next real values only in lanes; the
  // values follow the copied state.
  double r1[20], r2[20];
  ASSERT_EQ(__qstdBRngMCG31M1(d.get(), 20, r1, 0, 1), 0);
  ASSERT_EQ(__qstdBRngMCG31M1(s31.get(), 20, r2, 0, 1), 0);
  EXPECT_EQ(std::memcmp(r1, r2, sizeof r1), 0);
}

TEST_F(Streams, StreamsWithIdsThatNameNothingAreRefused) {
  StreamPtr s = new_stream(QST_BRNG_MCG31M1);
  StreamPtr t = new_stream(QST_BRNG_MCG31M1);
  const int id = s->brng;
  // Overwriting the id of a live stream gives a record that is sound except for a number naming no
  // generator. Each entry point has to look the id up before it acts.
  s->brng = 279;
  QstStreamState *copy = reinterpret_cast<QstStreamState *>(0x1234);
  EXPECT_EQ(__qstCopyStream(&copy, s.get()), QST_RC_BAD_GENERATOR_ID);
  EXPECT_EQ(copy, reinterpret_cast<QstStreamState *>(0x1234));
  EXPECT_EQ(__qstCopyStreamState(t.get(), s.get()), QST_RC_BAD_GENERATOR_ID);
  // The bad id is refused as destination as well as source.
  EXPECT_EQ(__qstCopyStreamState(s.get(), t.get()), QST_RC_BAD_GENERATOR_ID);
  EXPECT_EQ(__qstSkipAheadStream(s.get(), 1), QST_RC_BAD_GENERATOR_ID);
  EXPECT_EQ(__qstLeapfrogStream(s.get(), 0, 2), QST_RC_BAD_GENERATOR_ID);
  EXPECT_EQ(__qstGetStreamSize(s.get()), QST_RC_BAD_GENERATOR_ID);
  // Put back before s goes out of scope, so that its deletion sees the id it was created with.
  s->brng = id;
}

TEST_F(Streams, CopyAllocationFailures) {
  StreamPtr s = new_stream(QST_BRNG_MCG59, {9});
  add_three_chunks(s.get());
  const int n = int(chunk_ids(s.get()).size());
  // CopyStream: the record, then per chunk its data and its node.
  int failures = for_each_allocation_failure([&](int) {
    // After a failure the handle must be null or a usable record, not this marker, because any
    // non-null value is read and deleted below.
    QstStreamState *copy = reinterpret_cast<QstStreamState *>(0x1234);
    const int rc = __qstCopyStream(&copy, s.get());
    if (rc == 0) {
      EXPECT_EQ(chunk_ids(copy).size(), size_t(n));
      __qstDeleteStream(&copy);
      // True tells the helper that no allocation failed this time, which ends the loop; false asks
      // for another round with a later failure.
      return true;
    }
    EXPECT_EQ(rc, QST_RC_NO_MEMORY);
    if (copy) {  // the record stays, without chunks
      EXPECT_EQ(copy->chunks, nullptr);
      EXPECT_EQ(mcg_state(kMcg59, copy), mcg_state(kMcg59, s.get()));
      __qstDeleteStream(&copy);
    }
    return false;
  });
  // One failure for the record and two for each chunk: with three chunks that is 1 + 2 * 3 = 7,
  // and a further chunk adds 2.
  EXPECT_EQ(failures, 1 + 2 * n);
  // CopyStreamState: the destination keeps its state copy and loses its chunks.
  failures =
      for_each_allocation_failure_after([] { return new_stream(QST_BRNG_MCG59, {3}); },
                                        [&](StreamPtr &d) {
                                          const int rc = __qstCopyStreamState(d.get(), s.get());
                                          // Checked before the return code is looked at, because
                                          // the state must have been copied even when copying the
                                          // chunks fails.
                                          EXPECT_EQ(mcg_state(kMcg59, d.get()), mcg_state(kMcg59, s.get()));
                                          if (rc == 0) return true;
                                          EXPECT_EQ(rc, QST_RC_NO_MEMORY);
                                          EXPECT_EQ(d->chunks, nullptr);
                                          return false;
                                        });
  // The destination record already exists, so the extra 1 of the count above is gone: three chunks
  // give 6.
  EXPECT_EQ(failures, 2 * n);
}

TEST_F(Streams, ChunkListOperations) {
  StreamPtr s = new_stream(QST_BRNG_MCG31M1);
  // Removes whatever the build gave the new stream, so the lists below are the same in all builds.
  __qstDeleteChunks(s.get());
  EXPECT_EQ(__qstGetNumChunks(s.get()), 0);
  EXPECT_EQ(__qstSearchChunk(s.get(), 1), nullptr);
  ASSERT_EQ(__qstAddChunk(s.get(), 3, nullptr, block_of(4, 3), 4), 0);
  ASSERT_EQ(__qstAddChunk(s.get(), 6, nullptr, block_of(4, 6), 4), 0);
  ASSERT_EQ(__qstAddChunk(s.get(), 1, nullptr, block_of(4, 1), 4), 0);
  EXPECT_EQ(chunk_ids(s.get()), (std::vector<uint32_t>{1, 6, 3}));
  // An id that is not in the list leaves it unchanged.
  __qstDeleteChunksById(s.get(), 9);
  EXPECT_EQ(chunk_ids(s.get()), (std::vector<uint32_t>{1, 6, 3}));
  __qstDeleteChunksById(s.get(), 6);
  EXPECT_EQ(chunk_ids(s.get()), (std::vector<uint32_t>{1, 3}));
  // Ids need not be unique. The list becomes 3, 1, 3, and a search returns the newer block because
  // it starts at the head.
  void *newer = block_of(4, 0x33);
  ASSERT_EQ(__qstAddChunk(s.get(), 3, nullptr, newer, 4), 0);
  EXPECT_EQ(__qstSearchChunk(s.get(), 3), newer);
  EXPECT_EQ(__qstGetNumChunks(s.get()), 3);
  // Removes both chunks with id 3, the head and the tail; deleting chunk 1 afterwards must
  // therefore leave an empty list.
  __qstDeleteChunksById(s.get(), 3);
  __qstDeleteChunksById(s.get(), 1);
  EXPECT_EQ(s->chunks, nullptr);
  ASSERT_EQ(__qstAddChunk(s.get(), 2, nullptr, nullptr, 0), 0);  // no data at all
  // Copying has to cope with a chunk whose data is null and whose size is 0.
  QstStreamState *copy = nullptr;
  ASSERT_EQ(__qstCopyStream(&copy, s.get()), 0);
  __qstDeleteStream(&copy);
  void *kept = block_of(4, 1);
  {
    FailAllocation fail(1);
    // A failed add leaves the list as it was and does not take the block, so kept is still the
    // test's to free.
    EXPECT_EQ(__qstAddChunk(s.get(), 5, nullptr, kept, 4), QST_RC_NO_MEMORY);
  }
  EXPECT_EQ(chunk_ids(s.get()), (std::vector<uint32_t>{2}));
  cvn_serv_deallocate(kept);
}

// The shared table is process-wide; each test leaves it as it found it.
class SharedData : public NoLeaks {
 protected:
  static QstGlobRODataTableEntryId fresh_id(const void *data) {
    QstGlobRODataTableEntryId id;
    EXPECT_EQ(__qstGenerateNewGlobalRODataTableEntryId(&id, data), 0);
    return id;
  }
  // Gives 0 for an id without an entry, so a result of 0 means that the entry has been removed.
  static int refs(const QstGlobRODataTableEntryId &id) {
    QstGlobRODataTableEntry *e = nullptr;
    return __qstFindGlobRODataTableEntry(&e, &id) == 0 ? e->refs : 0;
  }
  // Entries of the table, found by filling it up to its capacity.
  static int entries_in_use() {
    // Adds dummy entries until the table refuses, then drops their single references again. With a
    // capacity of 128 and 2 entries live, 126 additions succeed and the result is 128 - 126 = 2.
    std::vector<QstGlobRODataTableEntryId> ids;
    QstGlobRODataTableEntry *e;
    for (;;) {
      QstGlobRODataTableEntryId id{0x5eed, ids.size() + 1};
      if (__qstCreateGlobRODataTableEntry(&e, &id, nullptr) != 0) break;
      ids.push_back(id);
    }
    for (const auto &id : ids) __qstUnregisterGlobRODataReference(&id);
    return QST_RODATA_TABLE_CAPACITY - int(ids.size());
  }
};

TEST_F(SharedData, SharedChunksAreCopiedByReferenceAndFreedOnce) {
  // Measured rather than taken as 0, since other code in the process may hold entries.
  const int base = entries_in_use();
  void *data = block_of(64, 0x77);
  const QstGlobRODataTableEntryId id = fresh_id(data);
  EXPECT_EQ(id.owner, reinterpret_cast<uintptr_t>(data));
  StreamPtr a = new_stream(QST_BRNG_MCG59);
  // The first chunk with a new share id creates the table entry, with one reference. From here the
  // last reference has to release data, as the test never frees it.
  ASSERT_EQ(__qstAddChunk(a.get(), QST_CHUNK_SOBOL_DIRECTIONS, &id, data, 64), 0);
  EXPECT_EQ(refs(id), 1);
  EXPECT_EQ(entries_in_use(), base + 1);
  QstStreamState *b = nullptr;
  ASSERT_EQ(__qstCopyStream(&b, a.get()), 0);
  EXPECT_EQ(refs(id), 2);
  EXPECT_EQ(__qstSearchChunk(b, QST_CHUNK_SOBOL_DIRECTIONS), data);
  // A second chunk naming the live entry uses its data; the caller keeps its block.
  void *other = block_of(64, 1);
  ASSERT_EQ(__qstAddChunk(b, QST_CHUNK_SOBOL_DIRECTIONS, &id, other, 64), 0);
  EXPECT_EQ(__qstSearchChunk(b, QST_CHUNK_SOBOL_DIRECTIONS), data);
  EXPECT_EQ(refs(id), 3);
  cvn_serv_deallocate(other);
  // b holds two of the three references, the copied chunk and the one added by hand, so deleting
  // it takes the count from 3 to 1.
  __qstDeleteStream(&b);
  EXPECT_EQ(refs(id), 1);
  a.reset();
  QstGlobRODataTableEntry *e;
  EXPECT_EQ(__qstFindGlobRODataTableEntry(&e, &id), QST_RC_RODATA_NOT_FOUND);
  EXPECT_EQ(entries_in_use(), base);
}

TEST_F(SharedData, TableEntriesLookupAndRemoval) {
  QstGlobRODataTableEntry *e = nullptr;
  EXPECT_EQ(__qstFindGlobRODataTableEntry(&e, nullptr), QST_RC_RODATA_NOT_FOUND);
  const QstGlobRODataTableEntryId zero{};
  EXPECT_EQ(__qstFindGlobRODataTableEntry(&e, &zero), QST_RC_RODATA_NOT_FOUND);
  QstGlobRODataTableEntryId none{1, 0};
  QstGlobRODataTableEntryId made;
  // Even without a data address the generated stamp is not 0, which keeps the id distinct from the
  // all-zero one that lookup rejects.
  ASSERT_EQ(__qstGenerateNewGlobalRODataTableEntryId(&made, nullptr), 0);
  EXPECT_NE(made.stamp, 0u);
  ASSERT_EQ(__qstGenerateNewGlobalRODataTableEntryId(&none, nullptr), 0);  // overwritten

  // The same owner with different stamps, so a lookup that compared owners alone would find the
  // wrong entry.
  const QstGlobRODataTableEntryId ids[3] = {{7, 1}, {7, 2}, {7, 3}};
  for (const auto &id : ids) {
    ASSERT_EQ(__qstCreateGlobRODataTableEntry(&e, &id, block_of(8, 0)), 0);
    EXPECT_EQ(e->refs, 1);
  }
  // A reference through a chunk record, then removal of a middle entry: the
  // last one moves into its place and is still found.
  QstStreamChunk chunk{};
  __qstRegisterGlobRODataReference(&chunk, &ids[2]);
  EXPECT_EQ(refs(ids[2]), 2);
  // Entries can move when another is removed, so a pointer to one should be looked up again and
  // not kept across removals.
  ASSERT_EQ(__qstFindGlobRODataTableEntry(&e, &ids[2]), 0);
  EXPECT_EQ(chunk.data, e->data);
  __qstUnregisterGlobRODataReference(&ids[1]);
  EXPECT_EQ(refs(ids[1]), 0);
  EXPECT_EQ(refs(ids[2]), 2);
  EXPECT_EQ(refs(ids[0]), 1);
  const QstGlobRODataTableEntryId fresh = {9, 9};
  __qstRegisterGlobRODataReference(&chunk, &fresh);  // names nothing: no effect
  __qstUnregisterGlobRODataReference(&fresh);
  // Entry 2 has two references, from its creation and from the chunk record, and so needs two
  // releases.
  __qstUnregisterGlobRODataReference(&ids[2]);
  __qstUnregisterGlobRODataReference(&ids[2]);
  __qstUnregisterGlobRODataReference(&ids[0]);
  EXPECT_EQ(refs(ids[0]) + refs(ids[2]), 0);
}

TEST_F(SharedData, AFullTableMakesNewSharedChunksPrivate) {
  const int base = entries_in_use();
  std::vector<QstGlobRODataTableEntryId> filler;
  QstGlobRODataTableEntry *e;
  // Stops one short of the capacity. The stamps used here run up to 127 at most, so 999 and 1000
  // below cannot collide with them.
  for (int i = base; i < QST_RODATA_TABLE_CAPACITY - 1; ++i) {
    filler.push_back({0xf111, uint64_t(i) + 1});
    ASSERT_EQ(__qstCreateGlobRODataTableEntry(&e, &filler.back(), nullptr), 0);
  }
  // 127 entries: a new share id does not get an entry.
  StreamPtr s = new_stream(QST_BRNG_MCG31M1);
  void *data = block_of(32, 2);
  const QstGlobRODataTableEntryId id{0xabc, 0xdef};
  ASSERT_EQ(__qstAddChunk(s.get(), 4, &id, data, 32), 0);
  EXPECT_EQ(refs(id), 0);
  // The add still succeeds, but the chunk becomes a private one: it owns the caller's block, and
  // its zero stamp marks it as not shared.
  const QstStreamChunk *c = s->chunks;
  EXPECT_EQ(c->data, data);
  EXPECT_EQ(c->shareId.stamp, 0u);
  // The 128th entry can still be made; a 129th cannot.
  filler.push_back({0xf111, 999});
  ASSERT_EQ(__qstCreateGlobRODataTableEntry(&e, &filler.back(), nullptr), 0);
  const QstGlobRODataTableEntryId more{0xf111, 1000};
  EXPECT_EQ(__qstCreateGlobRODataTableEntry(&e, &more, nullptr), QST_RC_RODATA_TABLE_FULL);
  for (const auto &f : filler) __qstUnregisterGlobRODataReference(&f);
  EXPECT_EQ(entries_in_use(), base);
}

TEST_F(SharedData, CopyChunksAllocationFailureReleasesEverything) {
  void *data = block_of(16, 5);
  const QstGlobRODataTableEntryId id = fresh_id(data);
  StreamPtr s = new_stream(QST_BRNG_MCG31M1);
  ASSERT_EQ(__qstAddChunk(s.get(), 9, &id, data, 16), 0);
  add_three_chunks(s.get());
  StreamPtr d = new_stream(QST_BRNG_MCG31M1);
  // Runs before each attempt, so the destination has a chunk of its own that a failed copy must
  // remove along with those copied so far.
  auto add_own_chunk = [&d] {
    EXPECT_EQ(__qstAddChunk(d.get(), 12, nullptr, block_of(4, 12), 4), 0);
    return 0;
  };
  const int failures = for_each_allocation_failure_after(add_own_chunk, [&](int) {
    const int rc = __qstCopyChunks(d.get(), s.get());
    const bool ok = rc == 0;
    if (!ok) {
      EXPECT_EQ(rc, QST_RC_NO_MEMORY);
      EXPECT_EQ(d->chunks, nullptr);
      // A failure after the shared chunk was copied must give its reference back, leaving the one
      // held by s.
      EXPECT_EQ(refs(id), 1);
    } else {
      EXPECT_EQ(refs(id), 2);
      // Drops the second reference to the shared data and empties d after the successful round.
      __qstDeleteChunks(d.get());
    }
    return ok;
  });
  // Three private chunks (data and node each), the shared one (node only)
  // and, in the AVX2 build, chunk 14.
  EXPECT_EQ(failures, 7 + (CVN_XEL_AVX2 ? 2 : 0));
}

}  // namespace
}  // namespace cvn::test
