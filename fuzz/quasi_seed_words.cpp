// Feeds random seed words to the quasi-random generators' initialisation
// for a bounded time: nothing may crash, read outside the words given, leak,
// or make a stream that misbehaves.
//
//   fuzz_quasi_seed_words_<build> [seconds [seed]]
//
// The words are built from their fields (dimensions, marker, kind, stride,
// polynomials, initial and direction numbers) with values near every limit,
// then cut short or disturbed.  They lie against unreadable pages, after or
// before them.  Some streams are seeded anew through the export, some runs
// have an allocation fail.  A stream that is made must generate every output
// type, pick, skip, copy, and come back equal through a saved image.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_rng.h"
#include "fuzz_run.h"

namespace {

using Words = std::vector<int32_t>;

// Identifies a failing case. One generator, seeded once in main, supplies the draws of the whole
// run, so an iteration is reached again by replaying the earlier ones from the same seed.
struct Failure {
  uint64_t seed;
  long iteration;
};
Failure where{0, -1};

[[noreturn]] void fail(const char *what, int id, const Words &w) {
  std::fprintf(stderr, "fuzz_quasi_seed_words_%s: %s (seed %llu, iteration %ld)\ngenerator %#x, %zu words:",
               CVN_FUZZ_BUILD, what, (unsigned long long)where.seed, where.iteration, id, w.size());
  for (size_t i = 0; i < w.size() && i < 4096; ++i) std::fprintf(stderr, "%s%d", i % 16 ? " " : "\n  ", w[i]);
  std::fprintf(stderr, "\n");
  std::exit(1);
}

// Words against unreadable pages: any read outside them faults.
class Guarded {
 public:
  Guarded(const Words &w, bool guard_after) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    // Rounds the words up to whole pages and adds one more, so an empty list still gets a writable
    // page. With 4096-byte pages, 5 words are 20 bytes and data_ is 8192.
    data_ = (w.size() * 4 + page_ - 1) / page_ * page_ + page_;
    base_ = static_cast<unsigned char *>(
        mmap(nullptr, data_ + 2 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // Opens the middle pages and leaves the first and last as PROT_NONE.
    if (base_ == MAP_FAILED || mprotect(base_ + page_, data_, PROT_READ | PROT_WRITE) != 0) std::abort();
    // The words touch one guard at a time: here they end at the upper one (20 bytes start at
    // offset 8172 of 8192) or start right after the lower one. An overrun in the second layout
    // lands in writable zeros unnoticed, which is why main draws the side at random.
    words_ = guard_after ? base_ + page_ + data_ - w.size() * 4 : base_ + page_;
    if (!w.empty()) std::memcpy(words_, w.data(), w.size() * 4);
  }
  ~Guarded() { munmap(base_, data_ + 2 * page_); }
  const void *data() const { return words_; }

 private:
  size_t page_, data_;
  unsigned char *base_, *words_;
};

const int32_t kDims[] = {1, 2, 3, 5, 15, 16, 17, 31, 32, 33, 39, 40, 41, 63, 64, 65, 100, 317, 318, 319, 320, 0, -1};
const int32_t kStrides[] = {-3, -1, 0, 1, 2, 3, 5, 7, 8, 9, 12, 31, 32, 33, 0x40000000, INT32_MIN};

int32_t pick(std::mt19937_64 &rng, const int32_t *values, size_t count) { return values[rng() % count]; }

// A polynomial: mostly of degree 1 to 12, sometimes 0, 1, a high degree or a
// negative word.
int32_t polynomial(std::mt19937_64 &rng) {
  switch (rng() % 8) {
    case 0:
      return int32_t(rng() % 2);
    case 1:
      return int32_t(rng());
    default: {
      const int s = 1 + int(rng() % 12);
      // Sets bit s and fills the bits below it at random, so s = 3 gives 8 to 15.
      return int32_t((1u << s) | (uint32_t(rng()) & ((1u << s) - 1)));
    }
  }
}

Words seed_words(std::mt19937_64 &rng, bool sobol) {
  const int32_t dims = rng() % 4 ? pick(rng, kDims, std::size(kDims)) : int32_t(rng() % 600);
  Words w = {dims, rng() % 8 ? 1 : int32_t(rng() % 3), 0};
  const int32_t kinds[] = {1, 2, 3, 4, 11, 0, 5, 12};
  // The kinds 0, 5 and 12 have no case below and leave just the three header words.
  w[2] = pick(rng, kinds, std::size(kinds));
  // A negative dimension count stays in w[0], but the loops below must see 0.
  const int32_t d = std::max(dims, 0);
  const int32_t stride = pick(rng, kStrides, std::size(kStrides));
  switch (w[2]) {
    case 1:
      for (int32_t i = sobol ? 1 : 0; i < d; ++i) w.push_back(polynomial(rng));
      break;
    case 2:
      w.push_back(stride);
      // The stride is stored as drawn, while the number of words that follow uses it clamped.
      // Dimension 5 with stride 12 is followed by 45 words, not 60, so the header and the length
      // disagree.
      for (int64_t i = 0; i < int64_t(d) * std::clamp(stride, 0, 9); ++i) w.push_back(int32_t(rng() | 1));
      break;
    case 3:
    case 11:
      for (int32_t i = w[2] == 3 ? 1 : 0; i < d; ++i) w.push_back(polynomial(rng));
      w.push_back(stride);
      for (int64_t i = 0; i < int64_t(d) * std::clamp(stride, 0, 33); ++i) w.push_back(int32_t(rng() | 1));
      break;
    case 4:
      for (int64_t i = 0; i < 32 * int64_t(d); ++i) w.push_back(int32_t(rng()));
      break;
  }
  // Cut short, lengthened or disturbed now and then.
  switch (rng() % 6) {
    // Draws 3 to 5 match no case, so about half of the lists stay as built.
    case 0:
      // The new length may be 0 or the full old length.
      w.resize(rng() % (w.size() + 1));
      break;
    case 1:
      w.resize(w.size() + rng() % 40, int32_t(rng()));
      break;
    case 2:
      if (!w.empty()) w[rng() % w.size()] = int32_t(rng());
      break;
  }
  return w;
}

std::vector<unsigned char> image_of(QstStreamState *s) {
  std::vector<unsigned char> image(size_t(__qstGetStreamSize(s)));
  __qstSaveStreamM(s, reinterpret_cast<char *>(image.data()));
  return image;
}

// A stream that was made must behave like any other.
void exercise(QstStreamState *s, int id, const Words &w) {
  QstBrngProperties p;
  __qstGetBrngProperties(id, &p);
  const QstQrngState *st = reinterpret_cast<const QstQrngState *>(reinterpret_cast<unsigned char *>(s) + 16);
  const int dims = st->dims;
  // The dimension count comes from the stream itself and is checked before it sizes the buffers
  // below.
  if (dims < 1 || st->pointIndex != 1 || st->pickedDim != -1 || st->pendingCoords != 0)
    fail("a new stream's counters are wrong", id, w);
  // Asks for three whole points and 7 more outputs, so the draw often stops inside a point: 5
  // dimensions give 22 outputs, four points and two coordinates.
  const int n = dims * 3 + 7 < 5000 ? dims * 3 + 7 : 5000;
  // At least 100 elements, because the draws after the jumps write 100 whatever n is.
  std::vector<unsigned> a(static_cast<size_t>(std::max(n, 100))), b(a.size());
  std::vector<double> d(a.size());
  std::vector<float> f(a.size());
  if (p.iBRng(s, n, a.data()) || p.dBRng(s, n, d.data(), 0, 1) || p.sBRng(s, n, f.data(), -1, 1))
    fail("output failed", id, w);
  // The conditions are negated so that a NaN fails too.
  for (int i = 0; i < n; ++i)
    if (!(d[size_t(i)] >= 0 && d[size_t(i)] < 1) || !(f[size_t(i)] >= -1 && f[size_t(i)] <= 1))
      fail("a real outside its interval", id, w);
  // Taken after the three draws and before the next one, so that s and the reloaded stream stand
  // at the same position when both draw again.
  const std::vector<unsigned char> image = image_of(s);
  QstStreamState *again = nullptr, *copy = nullptr;
  if (__qstLoadStreamM(&again, reinterpret_cast<const char *>(image.data())) != 0)
    fail("a new stream's image does not load", id, w);
  if (__qstCopyStream(&copy, s) != 0) fail("cannot copy a new stream", id, w);
  p.iBRng(s, n, a.data());
  p.iBRng(again, n, b.data());
  // Compares whole vectors. With n below 100 the tails are still zero in both, so the 100-output
  // draw into a has to come later.
  if (a != b) fail("a reloaded stream does not continue the same sequence", id, w);
  const int k = dims - 1;
  // The jumps go to the copy and the reloaded stream, and s stays with the caller, which deletes
  // it.
  if (__qstLeapfrogStream(copy, k, QST_QRNG_LEAPFROG_PICK) != 0 || __qstSkipAheadStream(again, 12345) != 0)
    fail("pick or skip failed", id, w);
  if (p.iBRng(copy, 100, a.data()) || p.dBRng(again, 100, d.data(), 0, 1)) fail("output after a jump failed", id, w);
  __qstDeleteStream(&copy);
  __qstDeleteStream(&again);
}

}  // namespace

int main(int argc, char **argv) {
  if (!build_can_run()) return 77;
  const FuzzRun run = fuzz_run(argc, argv, 0x5eedbeef);
  const double seconds = run.seconds;
  where.seed = run.seed;
  std::mt19937_64 rng(where.seed);
  const int64_t live = cvn_core_test_live_allocations();

  long made = 0, refused = 0, out_of_memory = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (where.iteration = 0; std::chrono::steady_clock::now() < end; ++where.iteration) {
    const bool sobol = rng() % 2;
    const int id = sobol ? QST_BRNG_SOBOL : QST_BRNG_NIEDERR;
    const Words w = seed_words(rng, sobol);
    const Guarded words(w, rng() % 2);
    const bool starve = rng() % 16 == 0;
    QstStreamState *s = nullptr;
    int rc;
    if (rng() % 4 == 0) {
      // Seeded anew through the export, over a stream in use.
      const Words first = seed_words(rng, sobol);
      const Guarded first_words(first, true);
      // First words that are refused end the iteration early, so the printed counts can add up to
      // less than the iterations.
      if (__qstNewStreamEx(&s, id, int(first.size()), static_cast<const unsigned *>(first_words.data())) != 0) {
        __qstDeleteStream(&s);
        continue;
      }
      QstBrngProperties p;
      __qstGetBrngProperties(id, &p);
      // Moves the stream off its start, so the counter check in exercise shows whether seeding
      // anew reset it.
      std::vector<unsigned> r(17);
      p.iBRng(s, 17, r.data());
      const auto init = sobol ? __qstBRngSobolInitStream : __qstBRngNiederrInitStream;
      if (starve) cvn_core_test_fail_allocation(1 + int64_t(rng() % 4));
      rc = init(QST_INITSTREAM_SEED, s, int(w.size()), words.data());
    } else {
      if (starve) cvn_core_test_fail_allocation(2 + int64_t(rng() % 4));
      rc = __qstNewStreamEx(&s, id, int(w.size()), static_cast<const unsigned *>(words.data()));
    }
    // Disarms a failure that was not reached, which could otherwise strike an allocation inside
    // exercise.
    cvn_core_test_fail_allocation(0);
    if (rc == 0) {
      ++made;
      exercise(s, id, w);
    } else if (rc == QST_RC_BAD_ARGUMENT) {
      ++refused;
    } else if (rc == QST_RC_NO_MEMORY && starve) {
      // Running out of memory is accepted just when a failure was armed. An armed run may also
      // succeed, and its stream must then pass exercise.
      ++out_of_memory;
    } else {
      fail("an unexpected status", id, w);
    }
    // After a failed re-seeding s still holds the earlier stream, so deletion depends on the
    // handle and not on rc.
    if (s) __qstDeleteStream(&s);
    if (cvn_core_test_live_allocations() != live) fail("host blocks leaked", id, w);
  }
  std::printf("%ld seed words, %ld streams made, %ld refused, %ld out of memory (seed %llu)\n", where.iteration,
              made, refused, out_of_memory, (unsigned long long)where.seed);
  return 0;
}
