// Saved streams: the image format, both loaders, both builds, and images that
// lie about themselves.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "rng_support.h"
#include "support/scratch.h"

namespace cvn::test {
namespace {

using Bytes = std::vector<unsigned char>;

// A stream of some build, deleted by that build.
struct BuildStream {
  const RngBuild *build = nullptr;
  QstStreamState *s = nullptr;
  BuildStream() = default;
  BuildStream(const RngBuild *b, QstStreamState *st) : build(b), s(st) {}
  BuildStream(BuildStream &&o) noexcept : build(o.build), s(o.s) { o.s = nullptr; }
  BuildStream &operator=(BuildStream &&o) noexcept {
    std::swap(build, o.build);
    std::swap(s, o.s);
    return *this;
  }
  ~BuildStream() {
    if (s) build->delete_stream(&s);
  }
};

std::string temp_path(const std::string &name) { return scratch_path(name); }

void write_file(const std::string &path, const Bytes &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes save_m(const RngBuild &b, const QstStreamState *s) {
  const int size = b.stream_size(s);
  EXPECT_GT(size, 0);
  Bytes image(size_t(std::max(size, 0)));
  EXPECT_EQ(b.save_m(s, reinterpret_cast<char *>(image.data())), 0);
  return image;
}

enum class Loader { kMemory, kFile };
const Loader kLoaders[] = {Loader::kMemory, Loader::kFile};
const char *name_of(Loader l) { return l == Loader::kMemory ? "memory" : "file"; }
int bad_image(Loader l) { return l == Loader::kMemory ? QST_RC_BAD_IMAGE_MEMORY : QST_RC_BAD_IMAGE_FILE; }

// Loads an image with one of the build's loaders; the memory loader gets a
// block of exactly the image's size.
int load(const RngBuild &b, Loader loader, const Bytes &image, BuildStream *out) {
  QstStreamState *s = reinterpret_cast<QstStreamState *>(0x1234);
  int rc;
  if (loader == Loader::kMemory) {
    std::unique_ptr<char[]> block(new char[image.size()]);
    std::memcpy(block.get(), image.data(), image.size());
    rc = b.load_m(&s, block.get());
  } else {
    const std::string path = temp_path("image.bin");
    write_file(path, image);
    rc = b.load_f(&s, path.c_str(), -1);
  }
  if (rc == 0) {
    EXPECT_NE(s, nullptr);
  } else {
    EXPECT_EQ(s, nullptr) << "the handle holds something after a failed load";
  }
  *out = BuildStream(&b, rc == 0 ? s : nullptr);
  return rc;
}

template <class T>
void poke(Bytes &image, size_t offset, T value) {
  ASSERT_LE(offset + sizeof value, image.size());
  std::memcpy(image.data() + offset, &value, sizeof value);
}

template <class T>
void append(Bytes &image, T value) {
  const auto *p = reinterpret_cast<const unsigned char *>(&value);
  image.insert(image.end(), p, p + sizeof value);
}

struct ChunkRecord {
  uint32_t id;
  QstGlobRODataTableEntryId share;
  Bytes data;
};

// An image written out field by field, independent of either build.
Bytes make_image(int id, const Bytes &state, const std::vector<ChunkRecord> &chunks) {
  Bytes image = {2, 0, 0, 0, 'R', 'N', 'G', 0};
  append<uint16_t>(image, 24);
  append<uint16_t>(image, 0);
  append<int32_t>(image, int32_t(state.size()));
  append<uint16_t>(image, uint16_t(chunks.size()));
  append<uint16_t>(image, 0);
  append<int32_t>(image, id);
  image.insert(image.end(), state.begin(), state.end());
  for (const ChunkRecord &c : chunks) {
    append(image, c.id);
    append(image, c.share.stamp);
    append(image, c.share.owner);
    append<int32_t>(image, int32_t(c.data.size()));
    image.insert(image.end(), c.data.begin(), c.data.end());
  }
  return image;
}

Bytes mcg31m1_state(uint32_t x, uint32_t mult = 1132489760) {
  Bytes s;
  append(s, x);
  append(s, mult);
  return s;
}

Bytes mcg59_state(uint64_t x, uint64_t mult = 302875106592253ull) {
  Bytes s;
  append(s, x);
  append(s, mult);
  return s;
}

// A chunk 14 record of a kind, with lanes and powers left as zeros (the
// generators never trust them).
ChunkRecord powers_chunk(uint32_t kind) {
  Bytes data(QST_MCG_POWERS_BYTES, 0);
  std::memcpy(data.data(), &kind, 4);
  return {QST_CHUNK_MCG_POWERS, {}, data};
}

ChunkRecord private_chunk(uint32_t id, size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(id * 16 + i);
  return {id, {}, data};
}

std::vector<uint32_t> chunk_ids(const QstStreamState *s) {
  std::vector<uint32_t> ids;
  for (const QstStreamChunk *c = s->chunks; c; c = c->next) ids.push_back(c->id);
  return ids;
}

// Checks that a loaded MCG stream continues the exact recurrence from
// (x, mult) in integers and in the loading build's reals.
void continues(const McgModel &g, const RngBuild &b, QstStreamState *s, uint64_t x, uint64_t mult) {
  const int k = RngBuild::index(g);
  const std::vector<uint64_t> expect = g.run(x, mult, 1300);
  std::vector<unsigned> words(size_t(1000) * g.words_per_value);
  ASSERT_EQ(b.integers[k](s, 1000, words.data()), 0);
  EXPECT_EQ(words, g.words(std::vector<uint64_t>(expect.begin(), expect.begin() + 1000))) << b.name;
  double d[150];
  ASSERT_EQ(b.doubles[k](s, 150, d, -1, 3), 0);
  for (int i = 0; i < 150; ++i)
    ASSERT_EQ(d[i], mapped_double(g, expect[1000 + i], -1, 3, b.name == "avx2")) << i;
  float f[150];
  ASSERT_EQ(b.floats[k](s, 150, f, 2, 4), 0);
  for (int i = 0; i < 150; ++i)
    ASSERT_EQ(f[i], mapped_float(g, expect[1150 + i], 2, 4, b.name == "avx2")) << i;
}

// The other build is loaded before the leak baseline is taken: loading it
// gives the loading thread a vector-math state record of its own, which that
// build keeps until it is unloaded.
class SavedStreams : public NoLeaks {
 protected:
  void SetUp() override {
    other_build();
    NoLeaks::SetUp();
  }
};

TEST_F(SavedStreams, ImageSizes) {
  const int powers = CVN_XEL_AVX2 ? 24 + QST_MCG_POWERS_BYTES : 0;
  StreamPtr s31 = new_stream(QST_BRNG_MCG31M1);
  StreamPtr s59 = new_stream(3);
  EXPECT_EQ(__qstGetStreamSize(s31.get()), 32 + powers);
  EXPECT_EQ(__qstGetStreamSize(s59.get()), 40 + powers);
  void *data = cvn_serv_allocate(10, 128);
  ASSERT_EQ(__qstAddChunk(s59.get(), 5, nullptr, data, 10), 0);
  EXPECT_EQ(__qstGetStreamSize(s59.get()), 40 + powers + 34);
}

// The bytes as the format fixes them, the same through memory and a file.
TEST_F(SavedStreams, ImageLayout) {
  StreamPtr s = new_stream(3, {0x89abcdef, 0x01234567});
  __qstDeleteChunks(s.get());
  void *data = cvn_serv_allocate(5, 128);
  std::memcpy(data, "hello", 5);
  ASSERT_EQ(__qstAddChunk(s.get(), 7, nullptr, data, 5), 0);
  const Bytes image = save_m(linked_build(), s.get());
  const Bytes expected = make_image(3, mcg59_state(0x0123456789abcdefull & ((uint64_t(1) << 59) - 1)),
                                    {{7, {}, {'h', 'e', 'l', 'l', 'o'}}});
  EXPECT_EQ(image, expected);
  const std::string path = temp_path("layout.bin");
  ASSERT_EQ(__qstSaveStreamF(s.get(), path.c_str(), -1), 0);
  EXPECT_EQ(read_file(path), expected);
}

// What differs between the builds' images of one stream: the chunks it
// holds.  An MCG31M1 or MCG59 stream of the AVX2 build carries chunk 14 from
// its seeding, so its image counts one chunk more (the header's u16 at byte
// 16) and is 24 + 352 bytes longer; the rest of the header and the state are
// the same bytes in both builds, those of an image written field by field.
TEST_F(SavedStreams, BuildsImagesDifferInTheirChunksAlone) {
  struct Case {
    const McgModel *g;
    std::vector<unsigned> seed;
    uint64_t x;  // the seeded state
    size_t bytes;  // header and state
  };
  const Case cases[] = {{&kMcg31m1, {5}, 5, 32}, {&kMcg59, {5, 7}, (uint64_t(7) << 32) + 5, 40}};
  std::vector<const RngBuild *> builds = {&linked_build()};
  if (const RngBuild *other = other_build()) builds.push_back(other);
  for (const Case &c : cases)
    for (const RngBuild *b : builds) {
      SCOPED_TRACE(b->name + " " + std::to_string(c.g->id));
      QstStreamState *raw = nullptr;
      ASSERT_EQ(b->new_stream(&raw, c.g->id, int(c.seed.size()), c.seed.data()), 0);
      BuildStream st(b, raw);
      ASSERT_EQ(b->symbol<decltype(&__qstSkipAheadStream)>("__qstSkipAheadStream")(st.s, 99), 0);
      const Bytes image = save_m(*b, st.s);
      const uint64_t x = c.g->mul(c.x, c.g->pow(c.g->default_mult, 99));
      const Bytes state = c.g == &kMcg59 ? mcg59_state(x) : mcg31m1_state(uint32_t(x));
      const bool powers = b->has_powers_chunk();
      const Bytes model = make_image(c.g->id, state, powers ? std::vector<ChunkRecord>{powers_chunk(0)}
                                                           : std::vector<ChunkRecord>{});
      ASSERT_EQ(image.size(), c.bytes + (powers ? 24 + QST_MCG_POWERS_BYTES : 0));
      EXPECT_EQ(image[16], powers ? 1 : 0);
      // Header, state and the chunk record's id, share id and size.
      const size_t same = c.bytes + (powers ? 24 : 0);
      EXPECT_EQ(Bytes(image.begin(), image.begin() + same), Bytes(model.begin(), model.begin() + same));
    }
}

// Saved and loaded through memory and files, within a build and across the
// two builds in both directions: the loaded stream continues the same
// integers, maps to reals by its own build's formula, and holds the chunks
// in reverse order.
TEST_F(SavedStreams, RoundTripsWithinAndAcrossBuilds) {
  std::vector<std::pair<const RngBuild *, const RngBuild *>> pairs = {{&linked_build(), &linked_build()}};
  if (const RngBuild *other = other_build()) {
    pairs.push_back({&linked_build(), other});
    pairs.push_back({other, &linked_build()});
  }
  for (auto [from, to] : pairs)
    for (const McgModel *g : {&kMcg31m1, &kMcg59})
      for (Loader loader : kLoaders) {
        SCOPED_TRACE(from->name + " -> " + to->name + " " + name_of(loader) + " " + std::to_string(g->id));
        QstStreamState *raw = nullptr;
        const unsigned seed = 777;
        ASSERT_EQ(from->new_stream(&raw, g->id, 1, &seed), 0);
        BuildStream src(from, raw);
        const int k = RngBuild::index(*g);
        double d[40];
        ASSERT_EQ(from->doubles[k](src.s, 40, d, 0, 1), 0);
        for (uint32_t id : {3u, 2u, 1u}) {
          const ChunkRecord r = private_chunk(id, 4 * id + 1);
          void *block = cvn_serv_allocate(r.data.size(), 128);
          std::memcpy(block, r.data.data(), r.data.size());
          ASSERT_EQ(from->add_chunk(src.s, id, nullptr, block, int32_t(r.data.size())), 0);
        }
        Bytes powers;
        if (from->has_powers_chunk()) {
          const auto *p = static_cast<const unsigned char *>(from->search_chunk(src.s, QST_CHUNK_MCG_POWERS));
          ASSERT_NE(p, nullptr);
          powers.assign(p, p + QST_MCG_POWERS_BYTES);
        }
        const auto [x, mult] = mcg_state(*g, src.s);
        const Bytes image = save_m(*from, src.s);

        BuildStream loaded;
        ASSERT_EQ(load(*to, loader, image, &loaded), 0);
        std::vector<uint32_t> ids = {3, 2, 1};
        if (from->has_powers_chunk()) ids.insert(ids.begin(), QST_CHUNK_MCG_POWERS);
        EXPECT_EQ(chunk_ids(loaded.s), ids);
        EXPECT_EQ(std::memcmp(to->search_chunk(loaded.s, 2), private_chunk(2, 9).data.data(), 9), 0);
        const auto *p = static_cast<const QstMcgPowers *>(to->search_chunk(loaded.s, QST_CHUNK_MCG_POWERS));
        if (p && to->name == "cmpt") {
          // Kept as data, untouched.
          EXPECT_EQ(std::memcmp(p, powers.data(), QST_MCG_POWERS_BYTES), 0);
        } else if (p) {
          // Refreshed from the stream's multiplier.
          for (int lane = 1; lane < 4; ++lane) EXPECT_EQ(p->lanes[lane], g->mul(p->lanes[lane - 1], mult));
          EXPECT_EQ(p->powers[0][0], g->pow(mult, 4));
          EXPECT_EQ(p->powers[7][3], g->pow(mult, 32));
        }
        // A cmpt image read by the AVX2 build gets chunk 14 at its first
        // real-valued output.
        continues(*g, *to, loaded.s, x, mult);
        EXPECT_EQ(to->search_chunk(loaded.s, QST_CHUNK_MCG_POWERS) != nullptr,
                  from->has_powers_chunk() || to->has_powers_chunk());

        // Saved again by the loading build and loaded by the first one, the
        // stream still continues.
        const Bytes again = save_m(*to, loaded.s);
        BuildStream back;
        ASSERT_EQ(load(*from, loader, again, &back), 0);
        const auto [x2, mult2] = mcg_state(*g, loaded.s);
        continues(*g, *from, back.s, x2, mult2);
      }
}

TEST_F(SavedStreams, AcceptedVariants) {
  struct Variant {
    const char *what;
    Bytes image;
  };
  Bytes header30 = make_image(0, mcg31m1_state(5), {});
  poke<uint16_t>(header30, 8, 30);
  Bytes reserved = make_image(QST_BRNG_MCG59, mcg59_state(5), {private_chunk(1, 3)});
  for (size_t off : {1, 2, 3, 7, 10, 11, 18, 19}) reserved[off] = 0xee;
  // Older images: a 20-byte header with the letters at 4 (or 0), state size
  // at 10, chunk count at 12, id at 16.
  auto old_image = [](uint8_t version, bool letters_first, std::vector<Bytes> records) {
    Bytes image(20, 0);
    image[0] = version;
    std::memcpy(image.data() + (letters_first ? 0 : 4), "RNG", 3);
    poke<uint16_t>(image, 10, 8);
    poke<uint16_t>(image, 12, uint16_t(records.size()));
    poke<int32_t>(image, 16, QST_BRNG_MCG31M1);
    const Bytes state = mcg31m1_state(123);
    image.insert(image.end(), state.begin(), state.end());
    for (const Bytes &r : records) image.insert(image.end(), r.begin(), r.end());
    return image;
  };
  Bytes v0_record, v1_record;
  append<uint32_t>(v0_record, 4);
  append<int32_t>(v0_record, 2);
  v0_record.push_back(0xa1);
  v0_record.push_back(0xa2);
  append<uint32_t>(v1_record, 4);
  append<uint64_t>(v1_record, 0);
  append<uint64_t>(v1_record, 0);
  append<int32_t>(v1_record, 2);
  v1_record.push_back(0xa1);
  v1_record.push_back(0xa2);
  const Variant variants[] = {
      {"header size 30", header30},
      {"reserved bytes set", reserved},
      {"version 0 with a chunk", old_image(0, false, {v0_record})},
      {"version 1 with a chunk", old_image(1, false, {v1_record})},
      {"letters first, no chunks", old_image('R', true, {})},
  };
  for (const Variant &v : variants)
    for (Loader loader : kLoaders) {
      BuildStream s;
      EXPECT_EQ(load(linked_build(), loader, v.image, &s), 0) << v.what << " " << name_of(loader);
      if (s.s && s.s->chunks && s.s->chunks->id == 4) {
        EXPECT_EQ(s.s->chunks->size, 2);
        EXPECT_EQ(static_cast<const unsigned char *>(s.s->chunks->data)[1], 0xa2);
      }
    }
  // Letters first and a chunk record: an older format whose records are unknown.
  for (Loader loader : kLoaders) {
    BuildStream s;
    EXPECT_EQ(load(linked_build(), loader, old_image('R', true, {v1_record}), &s), QST_RC_READ_FAILED);
  }
}

// Every lie an image can tell about itself, for both loaders.  Cases that
// claim more bytes than the image has go to the file loader only: the memory
// loader's caller guarantees the whole image.
TEST_F(SavedStreams, ImagesThatLieAreRefused) {
  const Bytes base31 = make_image(QST_BRNG_MCG31M1, mcg31m1_state(5), {private_chunk(1, 8), powers_chunk(0)});
  const Bytes base59 = make_image(QST_BRNG_MCG59, mcg59_state(5), {powers_chunk(1)});
  // Offsets in base31: header 0-23, x 24, mult 28, chunk 1 at 32 (share 36,
  // size 52, data 56), chunk 14 at 64 (share 68, size 84, kind 88).
  constexpr int kBad = 1, kShort = 2;
  struct Lie {
    const char *what;
    const Bytes *base;
    size_t offset;
    int64_t value;
    int width;
    int outcome;
    bool memory;
  } lies[] = {
      {"no letters", &base31, 4, 'X', 1, kBad, true},
      {"member 1 of MCG31M1", &base31, 20, 0x100001, 4, kBad, true},
      {"negative id", &base31, 20, -1, 4, kBad, true},
      {"old row 279", &base31, 20, 279, 4, kBad, true},
      {"old row 280", &base31, 20, 280, 4, kBad, true},
      {"row past the registry", &base31, 20, 0x7ff00000, 4, kBad, true},
      {"abstract generator", &base31, 20, QST_BRNG_IABSTRACT, 4, kBad, true},
      {"another generator's id", &base31, 20, QST_BRNG_MCG59, 4, kBad, true},
      {"an unbuilt generator", &base31, 20, QST_BRNG_SOBOL, 4, kBad, true},
      {"state size 0", &base31, 12, 0, 4, kBad, true},
      {"state size 16", &base31, 12, 16, 4, kBad, true},
      {"negative state size", &base31, 12, -8, 4, kBad, true},
      {"huge state size", &base31, 12, 0x7fffffff, 4, kBad, true},
      {"header size 23", &base31, 8, 23, 2, kBad, true},
      {"version 1 (older header)", &base31, 0, 1, 1, kBad, true},
      {"version 3 (older header)", &base31, 0, 3, 1, kBad, true},
      {"x = 0", &base31, 24, 0, 4, kBad, true},
      {"x = m", &base31, 24, 0x7fffffff, 4, kBad, true},
      {"x above m", &base31, 24, 0xffffffff, 4, kBad, true},
      {"multiplier 0", &base31, 28, 0, 4, kBad, true},
      {"multiplier m", &base31, 28, 0x7fffffff, 4, kBad, true},
      {"negative chunk size", &base31, 52, -1, 4, kBad, true},
      {"chunk 14 of 351 bytes", &base31, 84, 351, 4, kBad, true},
      {"chunk 14 of 353 bytes", &base31, 84, 353, 4, kBad, true},
      {"chunk 14 of MCG59's kind", &base31, 88, 1, 4, kBad, true},
      {"chunk 14 shared", &base31, 68, 1, 8, kBad, true},
      {"chunk 14 of an unknown kind", &base31, 88, 7, 4, kBad, true},
      {"one chunk too many", &base31, 16, 3, 2, kShort, false},
      {"chunk longer than the rest of the image", &base31, 52, 385, 4, kShort, false},
      {"chunk of 2^31 - 1 bytes", &base31, 52, 0x7fffffff, 4, kShort, false},
      {"MCG59 x = 0", &base59, 24, 0, 8, kBad, true},
      {"MCG59 x = 2^59", &base59, 24, int64_t(1) << 59, 8, kBad, true},
      {"MCG59 even multiplier", &base59, 32, 2, 8, kBad, true},
      {"MCG59 multiplier above 2^59", &base59, 32, (int64_t(1) << 59) + 1, 8, kBad, true},
      {"MCG59 chunk 14 of MCG31M1's kind", &base59, 64, 0, 4, kBad, true},
  };
  for (Loader loader : kLoaders) {
    for (const Bytes *base : {&base31, &base59}) {
      BuildStream s;
      ASSERT_EQ(load(linked_build(), loader, *base, &s), 0) << "the unchanged image loads";
    }
    for (const Lie &lie : lies) {
      if (loader == Loader::kMemory && !lie.memory) continue;
      Bytes image = *lie.base;
      std::memcpy(image.data() + lie.offset, &lie.value, size_t(lie.width));
      const int expected = lie.outcome == kBad ? bad_image(loader) : QST_RC_READ_FAILED;
      BuildStream s;
      EXPECT_EQ(load(linked_build(), loader, image, &s), expected) << lie.what << ", " << name_of(loader);
    }
  }
  // A file cut anywhere reads short.
  for (size_t cut : {size_t(0), size_t(5), size_t(8), size_t(23), size_t(24), size_t(31), size_t(32),
                     size_t(60), base31.size() - 1}) {
    BuildStream s;
    EXPECT_EQ(load(linked_build(), Loader::kFile, Bytes(base31.begin(), base31.begin() + cut), &s),
              QST_RC_READ_FAILED)
        << cut;
  }
  // The file loader does not allocate what the file cannot hold: with the
  // chunk block's allocation failing, a size past the end still reads short.
  Bytes huge = base31;
  poke<int32_t>(huge, 52, 0x7fffffff);
  FailAllocation fail(2);  // the record is the first allocation
  BuildStream s;
  EXPECT_EQ(load(linked_build(), Loader::kFile, huge, &s), QST_RC_READ_FAILED);
}

TEST_F(SavedStreams, AllocationFailuresReleaseEverything) {
  void *shared = cvn_serv_allocate(16, 128);
  std::memset(shared, 0x3c, 16);
  QstGlobRODataTableEntryId id;
  ASSERT_EQ(__qstGenerateNewGlobalRODataTableEntryId(&id, shared), 0);
  const Bytes image =
      make_image(QST_BRNG_MCG59, mcg59_state(99),
                 {private_chunk(1, 8), {QST_CHUNK_SOBOL_DIRECTIONS, id, Bytes(16, 0x3c)}, powers_chunk(1)});
  for (Loader loader : kLoaders) {
    const int failures = for_each_allocation_failure([&](int) {
      BuildStream s;
      const int rc = load(linked_build(), loader, image, &s);
      EXPECT_TRUE(rc == 0 || rc == QST_RC_NO_MEMORY) << rc << " " << name_of(loader);
      return rc == 0;
    });
    // The record, then the data and the node of each of the three chunks.
    EXPECT_EQ(failures, 7) << name_of(loader);
  }
  StreamPtr s = new_stream(QST_BRNG_MCG31M1);
  const std::string path = temp_path("named.bin");
  ASSERT_EQ(__qstSaveStreamF(s.get(), path.c_str(), -1), 0);
  const int failures = for_each_allocation_failure([&](int) {
    const int rc = __qstSaveStreamF(s.get(), path.c_str(), int(path.size()));
    EXPECT_TRUE(rc == 0 || rc == QST_RC_NO_MEMORY) << rc;
    QstStreamState *loaded = reinterpret_cast<QstStreamState *>(0x1234);
    const int lrc = __qstLoadStreamF(&loaded, path.c_str(), int(path.size()));
    if (lrc) {
      EXPECT_EQ(lrc, QST_RC_NO_MEMORY);
      EXPECT_EQ(loaded, nullptr);
    } else {
      __qstDeleteStream(&loaded);
    }
    return rc == 0 && lrc == 0;
  });
  EXPECT_GT(failures, 0);
  cvn_serv_deallocate(shared);
}

// A chunk saved with a share id that still names live shared data takes
// that data again and releases the block it was read into; one that
// disagrees with the live data's size is refused.
TEST_F(SavedStreams, SharedChunksReloadedInTheSameProcess) {
  void *data = cvn_serv_allocate(24, 128);
  std::memset(data, 0x42, 24);
  QstGlobRODataTableEntryId id;
  ASSERT_EQ(__qstGenerateNewGlobalRODataTableEntryId(&id, data), 0);
  StreamPtr a = new_stream(QST_BRNG_MCG31M1);
  ASSERT_EQ(__qstAddChunk(a.get(), QST_CHUNK_SOBOL_DIRECTIONS, &id, data, 24), 0);
  const Bytes image = save_m(linked_build(), a.get());
  for (Loader loader : kLoaders) {
    const int64_t live = cvn_core_test_live_allocations();
    BuildStream b;
    ASSERT_EQ(load(linked_build(), loader, image, &b), 0);
    EXPECT_EQ(__qstSearchChunk(b.s, QST_CHUNK_SOBOL_DIRECTIONS), data);
    QstGlobRODataTableEntry *e;
    ASSERT_EQ(__qstFindGlobRODataTableEntry(&e, &id), 0);
    EXPECT_EQ(e->refs, 2);
    // The record and one node per chunk; no second block of the data.
    EXPECT_EQ(cvn_core_test_live_allocations() - live, 1 + __qstGetNumChunks(b.s) + (CVN_XEL_AVX2 ? 1 : 0));
  }
  // The same record with a size that is not the live block's.
  const Bytes other =
      make_image(QST_BRNG_MCG31M1, mcg31m1_state(5), {{QST_CHUNK_SOBOL_DIRECTIONS, id, Bytes(23, 0x42)}});
  for (Loader loader : kLoaders) {
    BuildStream b;
    EXPECT_EQ(load(linked_build(), loader, other, &b), bad_image(loader));
  }
  QstGlobRODataTableEntry *e;
  ASSERT_EQ(__qstFindGlobRODataTableEntry(&e, &id), 0);
  EXPECT_EQ(e->refs, 1);
  // In another process (or after the entry is gone) the chunk brings its own
  // data and makes the entry again.
  a.reset();
  EXPECT_EQ(__qstFindGlobRODataTableEntry(&e, &id), QST_RC_RODATA_NOT_FOUND);
  BuildStream c;
  ASSERT_EQ(load(linked_build(), Loader::kMemory, image, &c), 0);
  ASSERT_EQ(__qstFindGlobRODataTableEntry(&e, &id), 0);
  EXPECT_EQ(e->refs, 1);
  EXPECT_EQ(static_cast<const unsigned char *>(e->data)[23], 0x42);
}

TEST_F(SavedStreams, FileNames) {
  StreamPtr s = new_stream(QST_BRNG_MCG31M1, {55});
  // Only the first len bytes name the file.
  const std::string stem = temp_path("abc");
  const std::string longer = stem + "def";
  unlink(stem.c_str());
  unlink(longer.c_str());
  ASSERT_EQ(__qstSaveStreamF(s.get(), longer.c_str(), int(stem.size())), 0);
  EXPECT_EQ(access(stem.c_str(), F_OK), 0);
  EXPECT_NE(access(longer.c_str(), F_OK), 0);
  QstStreamState *loaded = nullptr;
  ASSERT_EQ(__qstLoadStreamF(&loaded, (stem + "zzz").c_str(), int(stem.size())), 0);
  StreamPtr keep(loaded);
  EXPECT_EQ(mcg_state(kMcg31m1, loaded), mcg_state(kMcg31m1, s.get()));
  ASSERT_EQ(__qstSaveStreamF(s.get(), longer.c_str(), -1), 0);
  EXPECT_EQ(access(longer.c_str(), F_OK), 0);

  const std::string nowhere = temp_path("no/such/dir/x.bin");
  const auto before = mcg_state(kMcg31m1, s.get());
  EXPECT_EQ(__qstSaveStreamF(s.get(), nowhere.c_str(), -1), QST_RC_OPEN_FAILED);
  EXPECT_EQ(__qstSaveStreamF(s.get(), nullptr, 3), QST_RC_OPEN_FAILED);
  EXPECT_EQ(mcg_state(kMcg31m1, s.get()), before);
  QstStreamState *none = reinterpret_cast<QstStreamState *>(0x1234);
  EXPECT_EQ(__qstLoadStreamF(&none, nowhere.c_str(), -1), QST_RC_OPEN_FAILED);
  EXPECT_EQ(none, nullptr);
  none = reinterpret_cast<QstStreamState *>(0x1234);
  EXPECT_EQ(__qstLoadStreamF(&none, nullptr, -1), QST_RC_OPEN_FAILED);
  EXPECT_EQ(none, nullptr);
  none = reinterpret_cast<QstStreamState *>(0x1234);
  EXPECT_EQ(__qstLoadStreamM(&none, nullptr), QST_RC_BAD_IMAGE_MEMORY);
  EXPECT_EQ(none, nullptr);
}

// ---------------------------------------------------------------------------
// The other basic generators: their states travel through both loaders and
// both builds, and states they cannot be in are refused.

struct Subject {
  const char *name;
  int id;
  std::vector<unsigned> seeds;
  int drawn;  // words drawn before saving, to save a state inside a block
};
const Subject kSubjects[] = {
    {"R250", QST_BRNG_R250, {11}, 7},
    {"MRG32K3A", QST_BRNG_MRG32K3A, {1, 2, 3, 4, 5, 6}, 5},
    {"WH member 17", QST_BRNG_WH + 17, {9, 8}, 3},
    {"WH by its old id", 4 + 200, {9}, 1},
    {"MT19937", QST_BRNG_MT19937, {1, 2}, 5},
    {"MT2203 member 4000", QST_BRNG_MT2203 + 4000, {3, 4}, 70},
    {"SFMT19937", QST_BRNG_SFMT19937, {3}, 7},
    {"ARS5", QST_BRNG_ARS5, {1, 2, 3, 4, 5}, 5},
    {"PHILOX4X32X10", QST_BRNG_PHILOX4X32X10, {6, 7, 8}, 6},
};

// The next n words of a stream through the build's own row.
std::vector<unsigned> words_of(const RngBuild &b, QstStreamState *s, int n) {
  QstBrngProperties p;
  EXPECT_EQ(b.get_properties(s->brng, &p), 0);
  std::vector<unsigned> w(size_t(n) * size_t(p.wordBytes / 4));
  EXPECT_EQ(p.iBRng(s, n, w.data()), 0);
  return w;
}

// A null seed array is no words: the same state as seeding with none.
TEST_F(SavedStreams, NullSeedsAreNoWords) {
  for (const Subject &g : kSubjects) {
    QstStreamState *raw = nullptr;
    ASSERT_EQ(__qstNewStreamEx(&raw, g.id, 3, nullptr), 0) << g.name;
    StreamPtr null_seeds(raw), none = new_stream(g.id);
    EXPECT_EQ(draw_words(null_seeds.get(), 9), draw_words(none.get(), 9)) << g.name;
  }
}

TEST_F(SavedStreams, EveryGeneratorContinuesThroughBothLoadersAndBuilds) {
  if (!__builtin_cpu_supports("aes")) GTEST_SKIP() << "no AES-NI for ARS5";
  std::vector<const RngBuild *> builds = {&linked_build()};
  if (other_build()) builds.push_back(other_build());
  for (const Subject &g : kSubjects) {
    for (const RngBuild *from : builds) {
      QstStreamState *raw = nullptr;
      ASSERT_EQ(from->new_stream(&raw, g.id, int(g.seeds.size()), g.seeds.data()), 0) << g.name;
      BuildStream original(from, raw);
      words_of(*from, original.s, g.drawn);
      const Bytes image = save_m(*from, original.s);
      EXPECT_EQ(int(image.size()), from->stream_size(original.s));
      const std::vector<unsigned> expect = words_of(*from, original.s, 700);
      for (const RngBuild *to : builds)
        for (Loader loader : kLoaders) {
          BuildStream loaded;
          ASSERT_EQ(load(*to, loader, image, &loaded), 0) << g.name << " " << name_of(loader);
          EXPECT_EQ(loaded.s->brng, g.id);
          EXPECT_EQ(words_of(*to, loaded.s, 700), expect)
              << g.name << " saved by " << from->name << ", loaded by " << to->name << " from " << name_of(loader);
        }
    }
  }
}

// An MT19937 skip of 2^20 to 2^21 - 1 words is a jump in the compatible
// build, which leaves the block consumed, and generated in pieces of 2048
// words in the AVX2 build, which leaves it so only where the last piece
// goes past the block: 2^20 + 5 (a last piece of 5) gives other state bytes
// in the two builds, 2^21 - 1 (2047) the same; either way the same words
// follow.  Shorter skips (both generate) and longer ones (both jump) leave
// the same bytes.
TEST_F(SavedStreams, Mt19937StatesOfTheBuildsCanDifferAfterMiddleSkips) {
  const RngBuild *other = other_build();
  if (!other) GTEST_SKIP() << "this processor runs the compatible build only";
  const unsigned seed = 777;
  const std::pair<unsigned long long, bool> skips[] = {
      {(1ull << 20) - 1, false}, {(1ull << 20) + 5, true}, {(1ull << 21) - 1, false}, {(1ull << 21) + 5, false}};
  for (auto [n, differ] : skips) {
    std::vector<Bytes> images;
    std::vector<std::vector<unsigned>> words;
    for (const RngBuild *b : {&linked_build(), other}) {
      QstStreamState *raw = nullptr;
      ASSERT_EQ(b->new_stream(&raw, QST_BRNG_MT19937, 1, &seed), 0);
      BuildStream s(b, raw);
      ASSERT_EQ(b->symbol<decltype(&__qstSkipAheadStream)>("__qstSkipAheadStream")(s.s, n), 0);
      images.push_back(save_m(*b, s.s));
      words.push_back(words_of(*b, s.s, 700));
    }
    EXPECT_EQ(images[0] != images[1], differ) << n;
    EXPECT_EQ(words[0], words[1]) << n;
  }
}

TEST_F(SavedStreams, StatesAGeneratorCannotBeInAreRefused) {
  struct Lie {
    const char *what;
    int id;
    std::vector<unsigned> seeds;
    size_t offset;  // in the state
    int64_t value;
    int width;
  } lies[] = {
      {"MRG32K3A x1 at m1", QST_BRNG_MRG32K3A, {}, 4, 4294967087, 4},
      {"MRG32K3A x2 at m2", QST_BRNG_MRG32K3A, {}, 20, 4294944443, 4},
      {"MRG32K3A x1 all zero", QST_BRNG_MRG32K3A, {0, 0, 9}, 8, 0, 4},
      {"MRG32K3A x2 all zero", QST_BRNG_MRG32K3A, {1, 1, 1, 0, 0, 9}, 20, 0, 4},
      {"WH x = 0", QST_BRNG_WH + 3, {}, 8, 0, 4},
      {"WH x = m", QST_BRNG_WH, {}, 0, 16770647, 4},
      {"WH multiplier 0", QST_BRNG_WH + 3, {}, 28, 0, 4},
      {"WH multiplier m", QST_BRNG_WH, {}, 16, 16770647, 4},
      {"R250 current 250", QST_BRNG_R250, {}, 1000, 250, 4},
      {"R250 partner not current + 103", QST_BRNG_R250, {}, 1004, 104, 4},
      {"MT19937 position 625", QST_BRNG_MT19937, {}, 2496, 625, 4},
      {"MT19937 position -1", QST_BRNG_MT19937, {}, 2496, -1, 4},
      {"MT2203 position 70", QST_BRNG_MT2203 + 7, {}, 276, 70, 4},
      {"MT2203 matrixA of no member", QST_BRNG_MT2203 + 7, {}, 280, 0, 4},
      {"MT2203 maskC of no member", QST_BRNG_MT2203 + 6023, {}, 288, 0xffffffff, 4},
      {"SFMT19937 position not a multiple of 4", QST_BRNG_SFMT19937, {}, 2496, 6, 4},
      {"SFMT19937 position 628", QST_BRNG_SFMT19937, {}, 2496, 628, 4},
      {"SFMT19937 leftover count 4", QST_BRNG_SFMT19937, {}, 2516, 4, 4},
      {"SFMT19937 leftover used beyond count", QST_BRNG_SFMT19937, {}, 2512, 1, 4},
      {"SFMT19937 leftover used negative", QST_BRNG_SFMT19937, {}, 2512, -1, 4},
      {"ARS5 pending 5", QST_BRNG_ARS5, {}, 32, 5, 4},
      {"PHILOX4X32X10 pending 4", QST_BRNG_PHILOX4X32X10, {}, 24, 4, 4},
  };
  for (const Lie &lie : lies) {
    StreamPtr s = new_stream(lie.id, lie.seeds);
    Bytes image = save_m(linked_build(), s.get());
    for (Loader loader : kLoaders) {
      BuildStream ok;
      ASSERT_EQ(load(linked_build(), loader, image, &ok), 0) << lie.what << ": the true image loads";
    }
    std::memcpy(image.data() + 24 + lie.offset, &lie.value, size_t(lie.width));
    for (Loader loader : kLoaders) {
      BuildStream bad;
      EXPECT_EQ(load(linked_build(), loader, image, &bad), bad_image(loader)) << lie.what << ", " << name_of(loader);
    }
  }
}

// States from which a generator gives only zeros: the whole state zero, and
// for the linear generators over GF(2) every bit their recurrence reads zero
// (of the twisters' block the upper bits of the first word and all of the
// others; each MT2203 member with its own constants kept).  Every loader
// refuses them, with the position anywhere in the block; one bit that the
// recurrence reads brings the state back to life, and it loads and gives
// words that are not zero.  No seeding makes a dead state: streams seeded
// with zero words save and load.
TEST_F(SavedStreams, DeadStatesAreRefused) {
  struct Dead {
    const char *what;
    int id;
    int zero_bytes;   // from state offset 0
    uint32_t first;   // then word 0
    uint32_t revived; // a word 0 the recurrence reads, or 0 for none
  } cases[] = {
      {"MCG31M1", QST_BRNG_MCG31M1, 8, 0, 0},
      {"MCG59", QST_BRNG_MCG59, 16, 0, 0},
      {"MRG32K3A", QST_BRNG_MRG32K3A, 24, 0, 0},
      {"WH member 100", QST_BRNG_WH + 100, 32, 0, 0},
      {"R250", QST_BRNG_R250, 1000, 0, 0x100},
      {"MT19937", QST_BRNG_MT19937, 2496, 0, 0x80000000},
      {"MT19937, lower bits of word 0", QST_BRNG_MT19937, 2496, 0x7fffffff, 0x80000000},
      {"MT2203 member 0", QST_BRNG_MT2203, 276, 0x1f, 0x20},
      {"MT2203 member 7", QST_BRNG_MT2203 + 7, 276, 0x1f, 0x20},
      {"MT2203 member 6023", QST_BRNG_MT2203 + 6023, 276, 0, 0x80000000},
      {"SFMT19937", QST_BRNG_SFMT19937, 2496, 0, 2},
  };
  for (const Dead &d : cases) {
    for (int drawn : {0, 5, 700}) {
      StreamPtr s = new_stream(d.id, {91});
      draw_words(s.get(), drawn);
      Bytes image = save_m(linked_build(), s.get());
      std::memset(image.data() + 24, 0, size_t(d.zero_bytes));
      poke<uint32_t>(image, 24, d.first);
      for (Loader loader : kLoaders) {
        BuildStream dead;
        EXPECT_EQ(load(linked_build(), loader, image, &dead), bad_image(loader))
            << d.what << " after " << drawn << " words, " << name_of(loader);
      }
      if (!d.revived) continue;
      poke<uint32_t>(image, 24, d.revived);
      for (Loader loader : kLoaders) {
        BuildStream live;
        ASSERT_EQ(load(linked_build(), loader, image, &live), 0) << d.what << " revived, " << name_of(loader);
        const std::vector<unsigned> w = draw_words(live.s, 2000);
        EXPECT_TRUE(std::any_of(w.begin(), w.end(), [](unsigned x) { return x != 0; })) << d.what << " revived";
      }
    }
  }
  for (auto [id, words] : std::vector<std::pair<int, size_t>>{{QST_BRNG_MCG31M1, 1},
                                                              {QST_BRNG_MCG59, 2},
                                                              {QST_BRNG_MRG32K3A, 6},
                                                              {QST_BRNG_WH + 7, 4},
                                                              {QST_BRNG_R250, 250},
                                                              {QST_BRNG_MT19937, 624},
                                                              {QST_BRNG_MT2203 + 3, 69},
                                                              {QST_BRNG_SFMT19937, 624}}) {
    StreamPtr s = new_stream(id, std::vector<unsigned>(words, 0));
    const Bytes image = save_m(linked_build(), s.get());
    for (Loader loader : kLoaders) {
      BuildStream again;
      EXPECT_EQ(load(linked_build(), loader, image, &again), 0) << id << " seeded with zero words, " << name_of(loader);
    }
  }
}

// An ARS5 image on a processor without AES-NI, and a TRNG image on one
// without RDRAND, are refused with the generators' own status; a TRNG image
// keeps its retry limit.
TEST_F(SavedStreams, ImagesOfGeneratorsThatNeedTheProcessor) {
  StreamPtr trng = new_stream(QST_BRNG_TRNG, {0, 5});
  StreamPtr ars = new_stream(QST_BRNG_ARS5, {1});
  const Bytes trng_image = save_m(linked_build(), trng.get()), ars_image = save_m(linked_build(), ars.get());
  for (Loader loader : kLoaders) {
    if (__qstCPUisRDRAND()) {
      BuildStream t;
      ASSERT_EQ(load(linked_build(), loader, trng_image, &t), 0);
      EXPECT_EQ(state_field<uint32_t>(t.s, 4), 5u);
    }
    {
      HideCpuFeatures hide(kCpuRdrand);
      BuildStream t;
      EXPECT_EQ(load(linked_build(), loader, trng_image, &t), QST_RC_NO_RDRAND) << name_of(loader);
    }
    {
      HideCpuFeatures hide(kCpuAesNi);
      BuildStream a;
      EXPECT_EQ(load(linked_build(), loader, ars_image, &a), QST_RC_NO_AESNI) << name_of(loader);
    }
  }
}

}  // namespace
}  // namespace cvn::test
