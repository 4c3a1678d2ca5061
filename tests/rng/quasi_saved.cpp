// Saved quasi-random streams: the same image bytes from both builds, the
// shared direction chunk of copies, and the loaders' checks of the state and
// its chunks.
#include "quasi_support.h"

namespace cvn::test::quasi {
namespace {

class QuasiSaved : public NoLeaks {
 protected:
  void SetUp() override {
    other_build();  // loaded before the leak baseline (see SavedStreams)
    NoLeaks::SetUp();
  }
};

constexpr size_t kHeader = QST_SAVED_STREAM_HEADER;
size_t state_bytes(Family f) { return f == Family::kSobol ? 11712 - 16 : 84288 - 16; }

Bytes save(const RngBuild &b, const QstStreamState *s) {
  Bytes image(size_t(b.stream_size(s)));
  EXPECT_EQ(b.save_m(s, reinterpret_cast<char *>(image.data())), 0);
  return image;
}

// The chunk records of an image: their offsets in the image.
struct Record {
  uint32_t id;
  size_t at;  // of the record
  int32_t size;
};
std::vector<Record> records(Family f, const Bytes &image) {
  std::vector<Record> out;
  for (size_t at = kHeader + state_bytes(f); at + 24 <= image.size();) {
    Record r{0, at, 0};
    std::memcpy(&r.id, &image[at], 4);
    std::memcpy(&r.size, &image[at + 20], 4);
    out.push_back(r);
    at += 24 + size_t(r.size);
  }
  return out;
}

template <class T>
void poke(Bytes &image, size_t at, T v) {
  std::memcpy(&image[at], &v, sizeof v);
}

// Loads with one of the linked build's loaders; the status.
int load(const Bytes &image, bool file, StreamPtr *out) {
  QstStreamState *s = nullptr;
  int rc;
  if (file) {
    const std::string path = scratch_path("quasi_saved.img");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
    rc = __qstLoadStreamF(&s, path.c_str(), -1);
  } else {
    rc = __qstLoadStreamM(&s, reinterpret_cast<const char *>(image.data()));
  }
  out->reset(s);
  return rc;
}

// Streams made and advanced alike in both builds save to the same bytes,
// apart from the share id of chunk 9 (a time stamp and an address).
TEST_F(QuasiSaved, BothBuildsSaveTheSameBytes) {
  const RngBuild *other_b = other_build();
  if (!other_b) GTEST_SKIP() << "the other build cannot run here";
  Maker mk(5);
  const std::tuple<Family, Words, int> cases[] = {
      {Family::kSobol, {5}, 7},
      {Family::kSobol, given(20, 4) << mk.directions(20), 333},
      {Family::kSobol, sobol_given_both(9, true, 5, mk, 5), 1000},
      {Family::kNiederr, {12}, 17},
      {Family::kNiederr, given(319, 4) << mk.directions(319), 319 * 3 + 5},
  };
  for (const auto &[f, w, n] : cases) {
    SCOPED_TRACE(std::string(name_of(f)) + " " + std::to_string(w[0]));
    const RngBuild *builds[2] = {&linked_build(), other_b};
    const Functions fns[2] = {linked(f), other(f)};
    Bytes images[2];
    for (int b = 0; b < 2; ++b) {
      QstStreamState *s = nullptr;
      ASSERT_EQ(builds[b]->new_stream(&s, id_of(f), int(w.size()), reinterpret_cast<const unsigned *>(w.data())), 0);
      std::vector<double> r(static_cast<size_t>(n));
      ASSERT_EQ(fns[b].doubles(s, n, r.data(), 0, 1), 0);
      images[b] = save(*builds[b], s);
      for (const Record &r : records(f, images[b]))
        if (r.id == QST_CHUNK_SOBOL_DIRECTIONS) std::memset(&images[b][r.at + 4], 0, 16);
      builds[b]->delete_stream(&s);
    }
    EXPECT_EQ(images[0], images[1]);
  }
}

// Copies share chunk 9 and copy chunk 13; the shared block lives until its
// last user goes.
TEST_F(QuasiSaved, CopiesShareTheDirectionChunk) {
  Maker mk(8);
  const Words w = given(3, 4) << mk.directions(3);
  StreamPtr ref = quasi_stream(Family::kSobol, w);
  const std::vector<uint32_t> expect = words(Family::kSobol, ref.get(), 300);
  QstStreamState *a = quasi_stream(Family::kSobol, w).release();
  words(Family::kSobol, a, 100);
  QstStreamState *copy = nullptr;
  ASSERT_EQ(__qstCopyStream(&copy, a), 0);
  StreamPtr owned(copy);
  EXPECT_EQ(__qstSearchChunk(copy, QST_CHUNK_SOBOL_DIRECTIONS), __qstSearchChunk(a, QST_CHUNK_SOBOL_DIRECTIONS));
  EXPECT_NE(__qstSearchChunk(copy, QST_CHUNK_SOBOL_AUX), __qstSearchChunk(a, QST_CHUNK_SOBOL_AUX));
  // An image loaded while the block is alive uses it too.
  StreamPtr loaded;
  ASSERT_EQ(load(save(linked_build(), a), false, &loaded), 0);
  EXPECT_EQ(__qstSearchChunk(loaded.get(), QST_CHUNK_SOBOL_DIRECTIONS),
            __qstSearchChunk(a, QST_CHUNK_SOBOL_DIRECTIONS));
  __qstDeleteStream(&a);
  const std::vector<uint32_t> rest(expect.begin() + 100, expect.end());
  EXPECT_EQ(words(Family::kSobol, copy, 200), rest);
  EXPECT_EQ(words(Family::kSobol, loaded.get(), 200), rest);
}

// Fields of saved states that no stream can have, and chunks that do not fit
// the state, are refused by both loaders; the edges that are valid load.
TEST_F(QuasiSaved, LoadersCheckTheStateAndItsChunks) {
  Maker mk(12);
  struct Source {
    const char *what;
    Family family;
    Words words;
  };
  const Source sources[] = {
      {"Sobol inline", Family::kSobol, {5}},
      {"Sobol chunks", Family::kSobol, given(3, 4) << mk.directions(3)},
      {"Niederreiter inline", Family::kNiederr, {12}},
      {"Niederreiter chunk", Family::kNiederr, given(319, 4) << mk.directions(319)},
  };
  constexpr size_t kIndex = kHeader, kDims = kHeader + 4, kPicked = kHeader + 8, kPending = kHeader + 12;
  struct Mutation {
    const char *what;
    bool accepted;
    void (*apply)(Bytes &, Family, int dims, const std::vector<Record> &);
  };
  const Mutation mutations[] = {
      {"as saved", true, [](Bytes &, Family, int, const std::vector<Record> &) {}},
      {"pointIndex 0", false, [](Bytes &im, Family, int, const std::vector<Record> &) { poke<uint32_t>(im, kIndex, 0); }},
      {"pointIndex 2^32 - 1", true,
       [](Bytes &im, Family, int, const std::vector<Record> &) { poke<uint32_t>(im, kIndex, 0xFFFFFFFF); }},
      {"dims 0", false, [](Bytes &im, Family, int, const std::vector<Record> &) { poke<int32_t>(im, kDims, 0); }},
      {"dims -1", false, [](Bytes &im, Family, int, const std::vector<Record> &) { poke<int32_t>(im, kDims, -1); }},
      {"dims beyond the inline tables", false,
       [](Bytes &im, Family f, int, const std::vector<Record> &rs) {
         if (rs.empty()) poke<int32_t>(im, kDims, f == Family::kSobol ? 41 : 319);
         else poke<int32_t>(im, kDims, 1 << 20);
       }},
      {"dims at the inline limit", true,
       [](Bytes &im, Family f, int, const std::vector<Record> &rs) {
         if (rs.empty()) poke<int32_t>(im, kDims, f == Family::kSobol ? 40 : 318);
       }},
      {"pickedDim -2", false, [](Bytes &im, Family, int, const std::vector<Record> &) { poke<int32_t>(im, kPicked, -2); }},
      {"pickedDim dims", false,
       [](Bytes &im, Family, int dims, const std::vector<Record> &) { poke<int32_t>(im, kPicked, dims); }},
      {"pickedDim dims - 1", true,
       [](Bytes &im, Family, int dims, const std::vector<Record> &) { poke<int32_t>(im, kPicked, dims - 1); }},
      {"pendingCoords dims", false,
       [](Bytes &im, Family, int dims, const std::vector<Record> &) { poke<uint32_t>(im, kPending, uint32_t(dims)); }},
      {"pendingCoords dims - 1", true,
       [](Bytes &im, Family, int dims, const std::vector<Record> &) { poke<uint32_t>(im, kPending, uint32_t(dims - 1)); }},
      {"a chunk of the wrong size", false,
       [](Bytes &im, Family, int, const std::vector<Record> &rs) {
         if (rs.empty()) {
           poke<int32_t>(im, kDims, 1 << 20);  // no chunk to shorten: an inline state too wide
           return;
         }
         // The last record: its size one word less, its data one word shorter.
         const Record &r = rs.back();
         poke<int32_t>(im, r.at + 20, r.size - 4);
         im.resize(im.size() - 4);
       }},
      {"the point's chunk shared", false,
       [](Bytes &im, Family, int, const std::vector<Record> &rs) {
         for (const Record &r : rs)
           if (r.id != QST_CHUNK_SOBOL_DIRECTIONS) poke<uint64_t>(im, r.at + 4, 0xfe);
         if (rs.empty()) poke<int32_t>(im, kDims, 1 << 20);
       }},
  };
  for (const Source &src : sources)
    for (const Mutation &m : mutations)
      for (bool file : {false, true}) {
        SCOPED_TRACE(std::string(src.what) + ": " + m.what + (file ? ", file" : ", memory"));
        StreamPtr s = quasi_stream(src.family, src.words);
        words(src.family, s.get(), 2);
        Bytes image = save(linked_build(), s.get());
        m.apply(image, src.family, qrng(s.get()).dims, records(src.family, image));
        StreamPtr loaded;
        const int rc = load(image, file, &loaded);
        EXPECT_EQ(rc, m.accepted ? 0 : file ? QST_RC_BAD_IMAGE_FILE : QST_RC_BAD_IMAGE_MEMORY);
        EXPECT_EQ(loaded != nullptr, m.accepted);
      }
}

// A chunk 9 record that names a live shared block takes that block, whose
// size must then fit the state's dimensions like any other.
TEST_F(QuasiSaved, AdoptedDirectionChunkMustFitTheDimensions) {
  Maker mk(21);
  StreamPtr live = quasi_stream(Family::kSobol, given(2, 4) << mk.directions(2));
  const Bytes image = save(linked_build(), live.get());
  StreamPtr same;
  ASSERT_EQ(load(image, false, &same), 0);
  EXPECT_EQ(__qstSearchChunk(same.get(), QST_CHUNK_SOBOL_DIRECTIONS),
            __qstSearchChunk(live.get(), QST_CHUNK_SOBOL_DIRECTIONS));
  // Three dimensions with a 12-byte point: chunk 9 of the live block is
  // 7680 bytes, three dimensions need 7424.
  Bytes wider = image;
  poke<int32_t>(wider, kHeader + 4, 3);
  for (const Record &r : records(Family::kSobol, image))
    if (r.id == QST_CHUNK_SOBOL_AUX) {
      poke<int32_t>(wider, r.at + 20, 12);
      wider.insert(wider.begin() + ptrdiff_t(r.at + 24 + 8), {0, 0, 0, 0});
    }
  for (bool file : {false, true}) {
    StreamPtr s;
    EXPECT_EQ(load(wider, file, &s), file ? QST_RC_BAD_IMAGE_FILE : QST_RC_BAD_IMAGE_MEMORY);
  }
}

// A Niederreiter state of a few dimensions with its table in chunk 10 (no
// initialisation makes one; an image can): it loads and generates from the
// chunk.
TEST_F(QuasiSaved, SmallNiederreiterChunkStream) {
  Maker mk(31);
  const Words v = mk.directions(5);
  StreamPtr big = quasi_stream(Family::kNiederr, given(319, 4) << mk.directions(319));
  Bytes image = save(linked_build(), big.get());
  const std::vector<Record> rs = records(Family::kNiederr, image);
  ASSERT_EQ(rs.size(), 1u);
  image.resize(rs[0].at + 24);
  poke<int32_t>(image, kHeader + 4, 5);
  poke<int32_t>(image, rs[0].at + 20, 132 * 5);
  auto append = [&image](int32_t word) {
    image.resize(image.size() + 4);
    poke(image, image.size() - 4, word);
  };
  for (int32_t word : v) append(word);
  for (int d = 0; d < 5; ++d) append(v[size_t(32 * d)]);  // the point: v[d][0]
  StreamPtr s;
  ASSERT_EQ(load(image, false, &s), 0);
  const std::vector<ModelResult> expect = model({{Family::kNiederr, 1, 300, given(5, 4) << v}});
  EXPECT_EQ(words(Family::kNiederr, s.get(), 1500), expect[0].words);
}

}  // namespace
}  // namespace cvn::test::quasi
