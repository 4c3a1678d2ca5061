// Feeds mutated saved-stream images to both stream loaders for a bounded
// time: nothing may crash, leak or load a stream that misbehaves.
//
//   fuzz_saved_streams_<build> [seconds [seed]]
//
// The seeds are images of MCG31M1 and MCG59 streams with private, shared and
// chunk-14 records, images in the older formats, images of every other
// basic generator that loads, fresh and in the middle of a block, and images
// of Sobol and Niederreiter streams with inline tables and with their tables
// in chunks, streams carrying the distributions' set-ups, kept Gaussian
// pairs and gamma candidates, and dead states: every generator's state from
// which it could give only zeros (all zero; for the twisters all but the
// bits their recurrence does not read), MT2203 members among them, which
// both loaders must refuse.  Each mutation (bit
// flips, interesting values written over the fields, truncation, extension,
// splicing) is written to a file for the file loader; when the image still
// holds every byte it claims to have, it also goes to the memory loader,
// whose result must agree.  A stream that loads must generate, copy, skip,
// save and load again like any other, and give words that are not all zero
// (no live state of these generators gives 4096 zeros in a row), and after
// each image every host block must be released again, and every
// distribution that keeps a chunk must draw from it with a success status
// and values in its support.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_rng.h"
#include "fuzz_run.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Failure {
  uint64_t seed;
  long iteration;
};
Failure where{0, -1};

[[noreturn]] void fail(const char *what, const Bytes &image) {
  std::fprintf(stderr,
               "fuzz_saved_streams_%s: %s (seed %llu, iteration %ld)\nimage of %zu bytes:", CVN_FUZZ_BUILD,
               what, (unsigned long long)where.seed, where.iteration, image.size());
  for (size_t i = 0; i < image.size(); ++i) std::fprintf(stderr, "%s%02x", i % 32 ? " " : "\n  ", image[i]);
  std::fprintf(stderr, "\n");
  std::exit(1);
}

Bytes save(const QstStreamState *s) {
  Bytes image(size_t(__qstGetStreamSize(s)));
  if (__qstSaveStreamM(s, reinterpret_cast<char *>(image.data())) != 0) fail("cannot save a stream", image);
  return image;
}

void add_chunk(QstStreamState *s, uint32_t id, size_t size,
               const QstGlobRODataTableEntryId *share = nullptr) {
  void *data = cvn_serv_allocate(size, 128);
  std::memset(data, int(id * 7), size);
  if (__qstAddChunk(s, id, share, data, int32_t(size)) != 0) std::abort();
  if (share && __qstSearchChunk(s, id) != data) cvn_serv_deallocate(data);
}

template <class T>
void append(Bytes &b, T v) {
  const auto *p = reinterpret_cast<const unsigned char *>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

// The bytes the loaders may read if they follow the image's own account of
// itself (an upper bound: they stop at the first thing they refuse).
size_t claimed_length(const Bytes &b) {
  auto u16 = [&b](size_t at) { return at + 2 <= b.size() ? size_t(b[at] | b[at + 1] << 8) : 0; };
  auto i32 = [&b](size_t at) {
    int32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  if (b.size() < 8) return 8;
  const bool current = b[0] == QST_SAVED_STREAM_VERSION;
  size_t at = current ? QST_SAVED_STREAM_HEADER : QST_SAVED_STREAM_OLD_HEADER;
  const int32_t state = current ? i32(12) : int32_t(u16(10));
  const size_t chunks = current ? u16(16) : u16(12);
  at += size_t(std::max(state, 0));
  if (chunks == 0 || b[0] > 2) return at;
  const size_t record = b[0] == 0 ? 8 : QST_SAVED_CHUNK_RECORD;
  for (size_t c = 0; c < chunks; ++c) {
    const int32_t size = i32(at + record - 4);
    at += record;
    if (at > b.size() || size < 0) return at;
    at += size_t(size);
  }
  return at;
}

// Offsets of the fields of an image, for mutations that hit them.
std::vector<size_t> field_offsets(const Bytes &b) {
  std::vector<size_t> at = {0, 4, 8, 10, 12, 16, 20, 24, 28, 32, 36};
  // Fields of the generators' states: pending counts, positions, leftovers.
  for (size_t f : {48, 56, 300, 1024, 1028, 2520, 2536, 2540}) at.push_back(f);
  if (b.size() >= 24 && b[0] == 2) {
    int32_t state;
    std::memcpy(&state, b.data() + 12, 4);
    size_t p = 24 + size_t(std::max(state, 0));
    const int chunks = b[16] | b[17] << 8;
    for (int c = 0; c < chunks && p + 24 <= b.size(); ++c) {
      for (size_t f : {0, 4, 12, 20, 24, 28}) at.push_back(p + f);
      int32_t size;
      std::memcpy(&size, b.data() + p + 20, 4);
      p += 24 + size_t(std::max(size, 0));
    }
  }
  return at;
}

// The distributions that keep a chunk, each with the parameters its seed
// image was made with (so that a loaded set-up is looked at, not just
// replaced).  Each returns its status; support() tells whether the values
// it drew lie where they may.
struct ChunkUser {
  std::function<int(QstStreamState *)> draw;
  std::function<bool()> support;
};

constexpr int kDrawn = 257;
double g_d[kDrawn];
float g_f[kDrawn];
int g_k[kDrawn];

template <class T>
bool all(const T *v, bool (*in)(double)) {
  return std::all_of(v, v + kDrawn, [in](T x) { return in(double(x)); });
}
bool real(double x) { return std::isfinite(x); }
bool non_negative(double x) { return x >= 0 && std::isfinite(x); }
bool count(double x) { return x >= 0; }
auto between(int lo, int hi) {
  return [lo, hi] { return std::all_of(g_k, g_k + kDrawn, [=](int k) { return k >= lo && k <= hi; }); };
}

const std::vector<ChunkUser> &chunk_users() {
  static const std::vector<ChunkUser> users = {
      {[](QstStreamState *s) { return _qstdRngGaussian(1, s, kDrawn, g_d, 0, 1); }, [] { return all(g_d, real); }},
      {[](QstStreamState *s) { return _qstsRngGaussian(1, s, kDrawn, g_f, 0, 1); }, [] { return all(g_f, real); }},
      {[](QstStreamState *s) { return _qstdRngGamma(0, s, kDrawn, g_d, 4.5, 0, 1); },
       [] { return all(g_d, non_negative); }},
      {[](QstStreamState *s) { return _qstsRngGamma(0, s, kDrawn, g_f, 1.5f, 0, 1); },
       [] { return all(g_f, non_negative); }},
      {[](QstStreamState *s) { return _qstiRngBinomial(0, s, kDrawn, g_k, 50, 0.2); }, between(0, 50)},
      {[](QstStreamState *s) { return _qstiRngBinomial(0, s, kDrawn, g_k, 500, 0.25); }, between(0, 500)},
      {[](QstStreamState *s) { return _qstiRngPoisson(0, s, kDrawn, g_k, 12.25); }, [] { return all(g_k, count); }},
      {[](QstStreamState *s) { return _qstiRngPoisson(0, s, kDrawn, g_k, 60.5); }, [] { return all(g_k, count); }},
      {[](QstStreamState *s) { return _qstiRngHypergeometric(0, s, kDrawn, g_k, 200, 50, 60); }, between(0, 50)},
      {[](QstStreamState *s) { return _qstiRngHypergeometric(0, s, kDrawn, g_k, 3000, 900, 1000); },
       between(0, 900)},
      {[](QstStreamState *s) { return _qstiRngNegbinomial(0, s, kDrawn, g_k, 3.5, 0.25); },
       [] { return all(g_k, count); }},
      {[](QstStreamState *s) { return _qstiRngNegbinomial(0, s, kDrawn, g_k, 300, 0.6); },
       [] { return all(g_k, count); }},
      {[](QstStreamState *s) { return _qstiRngNegbinomial(0, s, kDrawn, g_k, 40, 2e-6); },
       [] { return all(g_k, count); }},
      {[](QstStreamState *s) { return _qstiRngNegbinomial(0, s, kDrawn, g_k, 0.5, 1e-9); },
       [] { return all(g_k, count); }},
      {[](QstStreamState *s) { return _qstiRngNegbinomial(0, s, kDrawn, g_k, 3, 1e-9); },
       [] { return all(g_k, count); }},
  };
  return users;
}

// A Sobol stream whose shared chunk 9 stays alive while the images run.
QstStreamState *quasi_keeper = nullptr;

// Images of states from which their generators could give only zeros: the
// state all zero after a few words drawn, and for the twisters the bits of
// the block's first word that the recurrence does not read set.
std::vector<Bytes> dead_images() {
  const struct {
    int id;
    uint32_t unread;  // bits of word 0 the recurrence does not read
  } dead[] = {{QST_BRNG_MCG31M1, 0},        {QST_BRNG_MCG59, 0},          {QST_BRNG_MRG32K3A, 0},
              {QST_BRNG_WH + 5, 0},         {QST_BRNG_R250, 0},           {QST_BRNG_SFMT19937, 0},
              {QST_BRNG_MT19937, 0x7fffffff}, {QST_BRNG_MT2203, 0x1f},     {QST_BRNG_MT2203 + 11, 0x1f},
              {QST_BRNG_MT2203 + 6023, 0x1f}};
  std::vector<Bytes> images;
  const unsigned seed_words[2] = {4242, 17};
  for (const auto &d : dead) {
    QstStreamState *s = nullptr;
    if (__qstNewStreamEx(&s, d.id, 2, seed_words) != 0) std::abort();
    QstBrngProperties p;
    __qstGetBrngProperties(d.id, &p);
    std::vector<unsigned> w(3 * 4);
    p.iBRng(s, 3, w.data());
    Bytes image = save(s);
    __qstDeleteStream(&s);
    // The state's words, without its positions and constants (twisters,
    // R250: the words; the others: all of it).
    const size_t words = d.id == QST_BRNG_R250 ? 1000 : d.id == QST_BRNG_SFMT19937 || d.id == QST_BRNG_MT19937 ? 2496
                         : (d.id & ~QST_BRNG_MEMBER_MASK) == QST_BRNG_MT2203 ? 276 : size_t(p.stateBytes - 16);
    std::memset(image.data() + 24, 0, words);
    images.push_back(image);
    if (d.unread) {
      std::memcpy(image.data() + 24, &d.unread, 4);
      images.push_back(image);
    }
  }
  return images;
}

std::vector<Bytes> seed_images(QstStreamState *keeper) {
  std::vector<Bytes> seeds;
  QstStreamState *s = nullptr;
  const unsigned seed_words[2] = {12345, 678};

  __qstNewStreamEx(&s, QST_BRNG_MCG31M1, 1, seed_words);
  seeds.push_back(save(s));
  double d[20];
  __qstdBRngMCG31M1(s, 20, d, 0, 1);
  __qstLeapfrogStream(s, 2, 7);
  add_chunk(s, 1, 8);
  add_chunk(s, QST_CHUNK_GAMMA_D_SETUP, 40);
  seeds.push_back(save(s));
  __qstDeleteStream(&s);

  __qstNewStreamEx(&s, 3, 2, seed_words);
  __qstSkipAheadStream(s, 1ull << 40);
  add_chunk(s, 2, 16);
  seeds.push_back(save(s));
  // A chunk whose shared data stays alive in this process.
  QstGlobRODataTableEntryId share;
  __qstGenerateNewGlobalRODataTableEntryId(&share, keeper);
  add_chunk(keeper, QST_CHUNK_SOBOL_DIRECTIONS, 48, &share);
  add_chunk(s, QST_CHUNK_SOBOL_DIRECTIONS, 48, &share);
  seeds.push_back(save(s));
  __qstDeleteStream(&s);

  // A shared chunk whose entry is gone by the time it is loaded.
  __qstNewStreamEx(&s, QST_BRNG_MCG59, 0, nullptr);
  QstGlobRODataTableEntryId gone;
  __qstGenerateNewGlobalRODataTableEntryId(&gone, s);
  add_chunk(s, QST_CHUNK_SOBOL_AUX, 12, &gone);
  seeds.push_back(save(s));
  __qstDeleteStream(&s);

  // Every other generator whose images load: fresh, and with a few words drawn.
  const struct {
    int id;
    int drawn;
  } others[] = {{QST_BRNG_R250, 3},        {QST_BRNG_MRG32K3A, 2}, {QST_BRNG_WH + 5, 1},
                {0x500000 + 272, 0},       {QST_BRNG_MT19937, 5},  {QST_BRNG_SFMT19937, 6},
                {QST_BRNG_TRNG, 0},        {QST_BRNG_ARS5, 5},     {QST_BRNG_PHILOX4X32X10, 6},
                {QST_BRNG_MT2203 + 11, 3}};
  for (const auto &o : others) {
    if (__qstNewStreamEx(&s, o.id, 2, seed_words) != 0) std::abort();
    seeds.push_back(save(s));
    if (o.drawn) {
      QstBrngProperties p;
      __qstGetBrngProperties(o.id, &p);
      std::vector<unsigned> w(size_t(o.drawn) * 4);
      p.iBRng(s, o.drawn, w.data());
      seeds.push_back(save(s));
    }
    __qstDeleteStream(&s);
  }

  // Streams with the distributions' chunks: each user's alone, and all of
  // them in one stream.
  QstStreamState *every = nullptr;
  __qstNewStreamEx(&every, QST_BRNG_MT19937, 2, seed_words);
  for (const ChunkUser &u : chunk_users()) {
    __qstNewStreamEx(&s, QST_BRNG_PHILOX4X32X10, 2, seed_words);
    if (u.draw(s) != 0 || u.draw(every) != 0) std::abort();
    seeds.push_back(save(s));
    __qstDeleteStream(&s);
  }
  seeds.push_back(save(every));
  __qstDeleteStream(&every);

  // Older formats: 20-byte header, records with (1) or without (0) share id.
  for (uint8_t version : {0, 1}) {
    Bytes b(20, 0);
    b[0] = version;
    std::memcpy(b.data() + 4, "RNG", 3);
    b[10] = 8;
    b[12] = 1;
    const int32_t id = QST_BRNG_MCG31M1;
    std::memcpy(b.data() + 16, &id, 4);
    append<uint32_t>(b, 77);
    append<uint32_t>(b, 1132489760);
    append<uint32_t>(b, 4);
    if (version == 1) {
      append<uint64_t>(b, 0);
      append<uint64_t>(b, 0);
    }
    append<int32_t>(b, 3);
    b.insert(b.end(), {1, 2, 3});
    seeds.push_back(b);
  }

  // Quasi-random streams: inline, part of a point delivered, a coordinate
  // picked; with chunks 9 (shared with a stream kept alive) and 13; with
  // chunk 10.
  const unsigned dims5[1] = {5};
  __qstNewStreamEx(&s, QST_BRNG_SOBOL, 1, dims5);
  __qstdBRngSobol(s, 7, d, 0, 1);
  seeds.push_back(save(s));
  __qstDeleteStream(&s);
  std::vector<unsigned> given = {3, QST_QRNG_PARAMS_GIVEN, QST_QRNG_GIVEN_DIRECTIONS};
  for (int i = 0; i < 96; ++i) given.push_back(0x9E3779B9u * unsigned(i + 1));
  QstStreamState *sobol_keeper = nullptr;
  __qstNewStreamEx(&sobol_keeper, QST_BRNG_SOBOL, int(given.size()), given.data());
  __qstCopyStream(&s, sobol_keeper);
  __qstdBRngSobol(s, 5, d, 0, 1);
  seeds.push_back(save(s));
  __qstDeleteStream(&s);
  const unsigned dims4[1] = {4};
  __qstNewStreamEx(&s, QST_BRNG_NIEDERR, 1, dims4);
  __qstdBRngNiederr(s, 3, d, 0, 1);
  __qstLeapfrogStream(s, 2, QST_QRNG_LEAPFROG_PICK);
  seeds.push_back(save(s));
  __qstDeleteStream(&s);
  given[0] = QST_NIEDERR_INLINE_DIMS + 1;
  given.resize(3 + 32 * size_t(given[0]), 0x12345678);
  __qstNewStreamEx(&s, QST_BRNG_NIEDERR, int(given.size()), given.data());
  seeds.push_back(save(s));
  __qstDeleteStream(&s);
  quasi_keeper = sobol_keeper;
  return seeds;
}

const int64_t kInteresting[] = {0,
                                1,
                                2,
                                3,
                                -1,
                                -2,
                                8,
                                14,
                                16,
                                23,
                                24,
                                30,
                                277,
                                278,
                                279,
                                351,
                                352,
                                353,
                                0x7f,
                                0x80,
                                0xff,
                                0x7fff,
                                0x8000,
                                0xffff,
                                0x100000,
                                0x100001,
                                0x400000,
                                0xa00000,
                                0x7fffffff,
                                0x80000000,
                                0xffffffff,
                                0x7ffffffe,
                                4,
                                5,
                                69,
                                70,
                                103,
                                104,
                                249,
                                250,
                                620,
                                624,
                                625,
                                4294967087,
                                4294944443,
                                16770647,
                                int64_t(1) << 59,
                                (int64_t(1) << 59) - 1,
                                int64_t(1) << 32};

Bytes mutate(const std::vector<Bytes> &seeds, std::mt19937_64 &rng) {
  Bytes b = seeds[rng() % seeds.size()];
  const std::vector<size_t> fields = field_offsets(b);
  const int steps = 1 + int(rng() % 4);
  for (int step = 0; step < steps && !b.empty(); ++step) {
    switch (rng() % 7) {
      case 0:  // flip a bit
        b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:  // a random byte
        b[rng() % b.size()] = uint8_t(rng());
        break;
      case 2:
      case 3: {  // an interesting value over a field
        const size_t at = fields[rng() % fields.size()];
        const int64_t v = kInteresting[rng() % (sizeof kInteresting / sizeof kInteresting[0])];
        const size_t width = size_t(1) << (rng() % 4);
        for (size_t i = 0; i < width && at + i < b.size(); ++i) b[at + i] = uint8_t(uint64_t(v) >> (8 * i));
        break;
      }
      case 4:  // cut
        b.resize(rng() % (b.size() + 1));
        break;
      case 5: {  // extend with noise
        const size_t n = rng() % 64;
        for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(rng()));
        break;
      }
      case 6: {  // splice the tail of another seed
        const Bytes &other = seeds[rng() % seeds.size()];
        const size_t cut = rng() % (b.size() + 1), from = rng() % (other.size() + 1);
        b.resize(cut);
        b.insert(b.end(), other.begin() + long(from), other.end());
        break;
      }
    }
  }
  return b;
}

int bad_memory_to_file(int rc) { return rc == QST_RC_BAD_IMAGE_MEMORY ? QST_RC_BAD_IMAGE_FILE : rc; }

// A generator's answer to a method it does not offer, or 0.
bool refused_or_done(int rc, int refusal) { return rc == 0 || rc == refusal; }

// A loaded stream must behave: generate, copy, leapfrog, skip, and come back
// unchanged through another save and load (TRNG words are the processor's:
// only their calls must succeed).  A quasi-random stream picks a coordinate
// for its leapfrog, may deliver zeros (its tables are any words) and may have
// too few points left for a request or a skip.
void exercise(QstStreamState *s, const Bytes &image) {
  QstBrngProperties p;
  if (__qstGetBrngProperties(s->brng, &p) != 0) fail("loaded a stream of no generator", image);
  const bool reproducible = s->brng != QST_BRNG_TRNG;
  const bool quasi = p.initStream == __qstBRngSobolInitStream || p.initStream == __qstBRngNiederrInitStream;
  const int last = quasi ? QST_RC_QRNG_COUNTER_EXHAUSTED : 0;
  auto ok = [last](int rc) { return rc == 0 || rc == last; };
  const Bytes saved = save(s);
  QstStreamState *again = nullptr;
  if (__qstLoadStreamM(&again, reinterpret_cast<const char *>(saved.data())) != 0)
    fail("a loaded stream's own image does not load", image);
  QstStreamState *copy = nullptr;
  if (__qstCopyStream(&copy, s) != 0) fail("cannot copy a loaded stream", image);
  std::vector<unsigned> a(size_t(p.wordBytes / 4) * 200), b(a.size()), c(a.size());
  const int rc = p.iBRng(s, 200, a.data());
  if (!ok(rc) || p.iBRng(again, 200, b.data()) != rc || p.iBRng(copy, 200, c.data()) != rc)
    fail("integer output failed", image);
  if (reproducible && (a != b || a != c))
    fail("a reloaded or copied stream does not continue the same sequence", image);
  for (unsigned w : a)
    if (p.wordBytes == 4 && w == 0 && !p.hasZero && !quasi) fail("a zero output from a generator without zeros", image);
  if (!quasi) {
    std::vector<unsigned> more(size_t(p.wordBytes / 4) * 4096);
    if (!ok(p.iBRng(copy, 4096, more.data()))) fail("integer output failed", image);
    if (std::all_of(more.begin(), more.end(), [](unsigned w) { return w == 0; }))
      fail("a loaded stream gives only zeros", image);
  }
  double d[100];
  float f[100];
  std::fill(d, d + 100, 0.0);
  std::fill(f, f + 100, 0.0f);
  if (!ok(p.dBRng(s, 100, d, -1, 1)) || !ok(p.sBRng(s, 100, f, 0, 1))) fail("real output failed", image);
  for (int i = 0; i < 100; ++i)
    if (!(d[i] >= -1 && d[i] <= 1) || !(f[i] >= 0 && f[i] <= 1)) fail("a real outside its interval", image);
  if (__qstCopyStreamState(copy, s) != 0) fail("copy failed", image);
  int dims = 0;
  std::memcpy(&dims, reinterpret_cast<const unsigned char *>(s) + QST_STREAM_HEADER_BYTES + 4, sizeof dims);
  if (!refused_or_done(quasi ? __qstLeapfrogStream(copy, dims - 1, QST_QRNG_LEAPFROG_PICK)
                             : __qstLeapfrogStream(copy, 1, 3),
                       QST_RC_NO_LEAPFROG) ||
      !refused_or_done(__qstSkipAheadStream(again, 1000), QST_RC_NO_SKIP) ||
      !refused_or_done(__qstSkipAheadStream(again, 5000000), QST_RC_NO_SKIP))
    fail("copy, leapfrog or skip-ahead failed", image);
  if (!ok(p.dBRng(copy, 50, d, 0, 1)) || !ok(p.iBRng(again, 50, a.data()))) fail("output after a jump failed", image);
  // The distributions read whatever chunks the image brought.
  if (!quasi) {
    for (size_t i = 0; i < chunk_users().size(); ++i) {
      const ChunkUser &u = chunk_users()[i];
      if (u.draw(s) != 0 || !u.support()) {
        const std::string what = "distribution " + std::to_string(i) + " failed on a loaded stream";
        fail(what.c_str(), image);
      }
    }
  }
  __qstDeleteStream(&copy);
  __qstDeleteStream(&again);
}

}  // namespace

int main(int argc, char **argv) {
  if (!build_can_run()) return 77;
  const FuzzRun run = fuzz_run(argc, argv, 0x5eedf00d);
  const double seconds = run.seconds;
  where.seed = run.seed;
  std::mt19937_64 rng(where.seed);

  // The file loader reads an in-memory file by its /proc name: the images
  // change thousands of times a second, which a disk file makes slow.
  const int fd = memfd_create("cvn_fuzz_image", 0);
  if (fd < 0) return 2;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  QstStreamState *keeper = nullptr;
  __qstNewStreamEx(&keeper, QST_BRNG_MCG31M1, 0, nullptr);
  std::vector<Bytes> seeds = seed_images(keeper);
  // Dead states are refused by both loaders, and seed mutations.
  for (const Bytes &image : dead_images()) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, image.data(), image.size(), 0) != ssize_t(image.size())) return 2;
    QstStreamState *s = nullptr;
    if (__qstLoadStreamF(&s, path.c_str(), -1) != QST_RC_BAD_IMAGE_FILE || s)
      fail("the file loader took a dead state", image);
    if (__qstLoadStreamM(&s, reinterpret_cast<const char *>(image.data())) != QST_RC_BAD_IMAGE_MEMORY || s)
      fail("the memory loader took a dead state", image);
    seeds.push_back(image);
  }
  const int64_t live = cvn_core_test_live_allocations();

  long loaded = 0, whole = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (where.iteration = 0; std::chrono::steady_clock::now() < end; ++where.iteration) {
    const Bytes image =
        where.iteration < long(seeds.size()) ? seeds[size_t(where.iteration)] : mutate(seeds, rng);

    if (ftruncate(fd, 0) != 0 || pwrite(fd, image.data(), image.size(), 0) != ssize_t(image.size())) return 2;
    QstStreamState *s = reinterpret_cast<QstStreamState *>(1);
    const int file_rc = __qstLoadStreamF(&s, path.c_str(), -1);
    if ((file_rc == 0) != (s != nullptr)) fail("the file loader's handle disagrees with its status", image);
    if (file_rc != 0 && file_rc != QST_RC_READ_FAILED && file_rc != QST_RC_BAD_IMAGE_FILE &&
        file_rc != QST_RC_NO_RDRAND && file_rc != QST_RC_NO_AESNI)
      fail("the file loader returned an unexpected status", image);
    if (s) {
      ++loaded;
      exercise(s, image);
      __qstDeleteStream(&s);
    }

    if (claimed_length(image) <= image.size()) {
      ++whole;
      // Exactly the image's bytes, so that reading past them is caught.
      char *block = static_cast<char *>(std::malloc(image.size() ? image.size() : 1));
      std::memcpy(block, image.data(), image.size());
      QstStreamState *m = reinterpret_cast<QstStreamState *>(1);
      const int memory_rc = __qstLoadStreamM(&m, block);
      std::free(block);
      if (bad_memory_to_file(memory_rc) != file_rc) fail("the memory and file loaders disagree", image);
      if ((memory_rc == 0) != (m != nullptr))
        fail("the memory loader's handle disagrees with its status", image);
      if (m) __qstDeleteStream(&m);
    }
    if (cvn_core_test_live_allocations() != live) fail("host blocks leaked", image);
  }
  __qstDeleteStream(&keeper);
  __qstDeleteStream(&quasi_keeper);
  close(fd);
  std::printf("%ld images, %ld loaded, %ld whole enough for the memory loader (seed %llu)\n", where.iteration,
              loaded, whole, (unsigned long long)where.seed);
  return 0;
}
