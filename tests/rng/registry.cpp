// The generator registry: built-in rows, id arithmetic of both tables,
// registration, and the processor tests.
#include <cpuid.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>

#include "rng_support.h"

namespace cvn::test {
namespace {

// Searches the global scope of the running process by name and gives null for a name that isn't
// exported.
void *exported(const std::string &name) { return dlsym(RTLD_DEFAULT, name.c_str()); }

// The registry tables as the library holds them.  (Naming them directly
// here would make the linker copy them into the executable, and the copy
// would not see later registrations.)
const QstBrngProperties *registry() {
  return static_cast<const QstBrngProperties *>(exported("__RegBrngsNew"));
}
const QstBrngProperties *old_registry() {
  return static_cast<const QstBrngProperties *>(exported("__RegBrngs"));
}

// What a built-in row must hold. The generator name also completes the names of its four exported
// functions, so "WH" stands for __qstBRngWHInitStream, __qstsBRngWH, __qstdBRngWH and
// __qstiBRngWH.
struct BuiltinRow {
  int id;
  const char *generator;
  // state_bytes is the size of the whole stream record, header included.
  int state_bytes, seed_words, has_zero, word_bytes, bits;
};

// In table order: the row at index i has the id (i + 1) << 20.
const BuiltinRow kBuiltinRows[] = {
    {0x100000, "MCG31M1", 24, 1, 0, 4, 31},
    {0x200000, "R250", 1024, 252, 1, 4, 32},
    {0x300000, "MRG32K3A", 40, 6, 1, 4, 32},
    {0x400000, "MCG59", 32, 1, 0, 8, 59},
    {0x500000, "WH", 48, 4, 1, 16, 24},
    {0x600000, "Sobol", 11712, 2604, 0, 4, 32},
    {0x700000, "Niederr", 84288, 10498, 0, 4, 32},
    {0x800000, "MT19937", 2520, 625, 1, 4, 32},
    {0x900000, "MT2203", 312, 70, 1, 4, 32},
    {0xa00000, "iAbstract", 48, 0, 1, 4, 32},
    {0xb00000, "dAbstract", 64, 0, 1, 4, 32},
    {0xc00000, "sAbstract", 56, 0, 1, 4, 32},
    {0xd00000, "SFMT19937", 2536, 625, 1, 4, 32},
    {0xe00000, "TRNG", 24, 1, 1, 4, 32},
    {0xf00000, "ARS5", 72, 8, 1, 4, 32},
    {0x1000000, "PHILOX4X32X10", 64, 8, 1, 4, 32},
};

TEST(Registry, BuiltinRowsAndTheirFunctions) {
  // At least 16, not exactly: the Registration test adds rows to the same process and may have run
  // before this one.
  ASSERT_GE(__qstGetNumRegBrngs(), 16);
  for (const BuiltinRow &row : kBuiltinRows) {
    SCOPED_TRACE(row.generator);
    QstBrngProperties p;
    ASSERT_EQ(__qstGetBrngProperties(row.id, &p), 0);
    EXPECT_EQ(p.stateBytes, row.state_bytes);
    EXPECT_EQ(p.seedWords, row.seed_words);
    EXPECT_EQ(p.hasZero, row.has_zero);
    EXPECT_EQ(p.wordBytes, row.word_bytes);
    EXPECT_EQ(p.bits, row.bits);
    const std::string g = row.generator;
    EXPECT_EQ(reinterpret_cast<void *>(p.initStream), exported("__qstBRng" + g + "InitStream"));
    EXPECT_EQ(reinterpret_cast<void *>(p.sBRng), exported("__qstsBRng" + g));
    EXPECT_EQ(reinterpret_cast<void *>(p.dBRng), exported("__qstdBRng" + g));
    EXPECT_EQ(reinterpret_cast<void *>(p.iBRng), exported("__qstiBRng" + g));
    // The bits above the low 20 give the row, counted from 1: 0x900000 >> 20 is 9, so MT2203 is at
    // index 8.
    EXPECT_EQ(std::memcmp(&p, &registry()[(row.id >> 20) - 1], sizeof p), 0);
  }
}

// The rows of the older table copy the registry's; its last two are empty.
TEST(Registry, OlderTableCopiesTheRegistryRows) {
  auto same = [](int old_row, int row) {
    return std::memcmp(&old_registry()[old_row], &registry()[row], sizeof(QstBrngProperties)) == 0;
  };
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(same(r, r)) << r;
  // The older table has a row for each member of a family, so WH (registry row 4) fills the 273
  // rows 4 .. 276.
  for (int r = 4; r <= 276; ++r) EXPECT_TRUE(same(r, 4)) << r;
  EXPECT_TRUE(same(277, 5));
  EXPECT_TRUE(same(278, 6));
  const QstBrngProperties zero{};
  for (int r = 279; r <= 280; ++r) EXPECT_EQ(std::memcmp(&old_registry()[r], &zero, sizeof zero), 0) << r;
}

// An id below 0x100000 is an index into the older table; from there on the high bits choose a
// registry row and the low 20 bits a member of its family. So 276 and 0x500000 + 272 both name the
// last member of WH, and 0x500000 + 273 names nothing. The cases sit on both sides of each such
// edge.
TEST(Registry, IdsOfBothTables) {
  struct Case {
    int id;
    int state_bytes;  // of the row found, 0 when the id names no generator
  } cases[] = {
      {0, 24},
      {3, 32},
      {0x100000, 24},
      {0x400000, 32},
      {4, 48},
      {10, 48},
      {276, 48},
      {277, 11712},
      {278, 84288},
      {0x500000 + 272, 48},
      {0x900000 + 6023, 312},
      {279, 0},
      {280, 0},
      {281, 0},
      {-1, 0},
      {-277, 0},
      {INT_MIN, 0},
      {0x100001, 0},
      {0x500000 + 273, 0},
      {0x900000 + 6024, 0},
      {0x7ff00000, 0},
      {0xfffff, 0},
      {INT_MAX, 0},
  };
  for (const Case &c : cases) {
    QstBrngProperties p;
    // A known pattern, so that a failing call that writes stateBytes is noticed below.
    std::memset(&p, 0xab, sizeof p);
    const int rc = __qstGetBrngProperties(c.id, &p);
    if (c.state_bytes) {
      EXPECT_EQ(rc, 0) << c.id;
      EXPECT_EQ(p.stateBytes, c.state_bytes) << c.id;
    } else {
      EXPECT_EQ(rc, QST_RC_BAD_GENERATOR_ID) << c.id;
      EXPECT_EQ(p.stateBytes, int32_t(0xabababab)) << c.id << ": written on failure";
    }
  }
}

// A caller's generator: x <- x + 1 from the seed, words of 32 bits.
int counter_init(int method, QstStreamState *s, int n, const void *params) {
  if (method != QST_INITSTREAM_SEED) return QST_RC_BAD_METHOD_CODE;
  // Only the first seed word counts, and params is not read when there are none.
  const uint64_t x = n > 0 ? *static_cast<const unsigned *>(params) : 0;
  set_state_field<uint64_t>(s, 0, x);
  return 0;
}
int counter_i(QstStreamState *s, int n, unsigned *r) {
  uint64_t x = state_field<uint64_t>(s, 0);
  // Gives the value before stepping, so the seed itself is the first output. The state counts in
  // 64 bits and each output keeps the low 32.
  for (int i = 0; i < n; ++i) r[i] = unsigned(x++);
  set_state_field<uint64_t>(s, 0, x);
  return 0;
}
// These two only fill the slots for floats and doubles, since a row with a null function is
// refused.
int counter_s(QstStreamState *, int, float *, float, float) { return QST_RC_BAD_ARGUMENT; }
int counter_d(QstStreamState *, int, double *, double, double) { return QST_RC_BAD_ARGUMENT; }

// Registration changes the process's registry for good, so it is one test,
// in order: checks, the first row, a stream of it, and the registry's end.
TEST(Registry, Registration) {
  const QstBrngProperties good{24, 1, 1, 4, 32, counter_init, counter_s, counter_d, counter_i};
  QstBrngProperties p;
  // The ids and row numbers below hold only if the next free row is index 16, hence the stop here
  // when it is not.
  ASSERT_EQ(__qstGetNumRegBrngs(), 16) << "another test registered a generator";
  EXPECT_EQ(__qstGetBrngProperties(0x1100000, &p), QST_RC_BAD_GENERATOR_ID);

  // Each row must be refused with its own code. The order of checks shows too: the row with
  // 12-byte words also has no seed words, and the word size is what gets reported.
  struct Refused {
    QstBrngProperties props;
    int status;
  } refused[] = {
      {{-1, 1, 1, 4, 32, counter_init, counter_s, counter_d, counter_i}, QST_RC_BAD_STATE_SIZE},
      {{0, 1, 1, 4, 32, counter_init, counter_s, counter_d, counter_i}, QST_RC_BAD_STATE_SIZE},
      {{15, 1, 1, 4, 32, counter_init, counter_s, counter_d, counter_i}, QST_RC_BAD_STATE_SIZE},
      {{24, 0, 1, 12, 32, counter_init, counter_s, counter_d, counter_i}, QST_RC_BAD_WORD_SIZE},
      {{24, 0, 1, 4, 32, counter_init, counter_s, counter_d, counter_i}, QST_RC_BAD_SEED_COUNT},
      {{24, 1, 1, 8, 0, counter_init, counter_s, counter_d, counter_i}, QST_RC_BAD_BIT_COUNT},
      {{24, 1, 1, 16, 32, counter_init, counter_s, nullptr, counter_i}, QST_RC_NULL_POINTER},
      {{24, 1, 1, 4, 32, nullptr, counter_s, counter_d, counter_i}, QST_RC_NULL_POINTER},
  };
  for (const Refused &r : refused) EXPECT_EQ(__qstRegisterBrng(&r.props), r.status) << r.props.stateBytes;
  // A refused row must not use up a place.
  EXPECT_EQ(__qstGetNumRegBrngs(), 16);

  // Success returns the new id, not 0: index 16 gives 17 << 20 = 0x1100000.
  ASSERT_EQ(__qstRegisterBrng(&good), 0x1100000);
  EXPECT_EQ(__qstGetNumRegBrngs(), 17);
  ASSERT_EQ(__qstGetBrngProperties(0x1100000, &p), 0);
  EXPECT_EQ(std::memcmp(&p, &good, sizeof p), 0);
  EXPECT_EQ(__qstGetBrngProperties(0x1100001, &p), QST_RC_BAD_GENERATOR_ID);  // one member only

  // Streams of it are made, copied, saved and loaded like any other; its
  // state is its own business.
  {
    StreamPtr s = new_stream(0x1100000, {41});
    unsigned w[3];
    // Takes 41 and leaves 42 in the state, so the image saved next holds an advanced stream and
    // not a fresh one.
    ASSERT_EQ(counter_i(s.get(), 1, w), 0);
    std::vector<char> image(size_t(__qstGetStreamSize(s.get())));
    ASSERT_EQ(__qstSaveStreamM(s.get(), image.data()), 0);
    QstStreamState *loaded = nullptr;
    ASSERT_EQ(__qstLoadStreamM(&loaded, image.data()), 0);
    // Owns the loaded stream, so it is deleted even if an assertion below returns early.
    StreamPtr keep(loaded);
    // Draws through the table's own row, which shows that the registered function is the one
    // stored there.
    ASSERT_EQ(registry()[16].iBRng(loaded, 3, w), 0);
    EXPECT_EQ(std::vector<unsigned>(w, w + 3), (std::vector<unsigned>{42, 43, 44}));
    // The same code that counter_init returns for any method but seeding.
    EXPECT_EQ(__qstSkipAheadStream(loaded, 1), QST_RC_BAD_METHOD_CODE);
  }

  // The registry ends after QST_REGISTRY_CAPACITY rows.
  for (int row = 17; row < QST_REGISTRY_CAPACITY; ++row)
    ASSERT_EQ(__qstRegisterBrng(&good), (row + 1) << 20) << row;
  EXPECT_EQ(__qstRegisterBrng(&good), QST_RC_NO_MEMORY);
  EXPECT_EQ(__qstGetNumRegBrngs(), QST_REGISTRY_CAPACITY);
  // The last row's id: 0x20000000 is 512 << 20, and one row further names nothing.
  EXPECT_EQ(__qstGetBrngProperties(0x20000000, &p), 0);
  EXPECT_EQ(__qstGetBrngProperties(0x20100000, &p), QST_RC_BAD_GENERATOR_ID);
}

TEST(Registry, ProcessorTests) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
  // Leaf 1 of cpuid reports AES in bit 25 of ecx and RDRAND in bit 30.
  EXPECT_EQ(__qstCPUisAES(), int((c >> 25) & 1));
  EXPECT_EQ(__qstCPUisRDRAND(), int((c >> 30) & 1));
  EXPECT_EQ(__qstCPUisVAES(), cvn_serv_cpuisqvz());
}

// Generators that are not built yet fail loudly rather than produce numbers.
TEST(RegistryDeathTest, UnbuiltGeneratorsFailLoudly) {
  // This style runs the test program anew for each death check, so threads already started here
  // can't disturb the child. Each pattern is matched against the child's error output, which must
  // name the function that was reached.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QstStreamState *s = nullptr;
  EXPECT_DEATH(__qstNewStreamEx(&s, QST_BRNG_SOBOL, 0, nullptr), "__qstBRngSobolInitStream");
  EXPECT_DEATH(registry()[6].iBRng(nullptr, 1, nullptr), "__qstiBRngNiederr");
  EXPECT_DEATH(old_registry()[277].dBRng(nullptr, 1, nullptr, 0, 1), "__qstdBRngSobol");
}

}  // namespace
}  // namespace cvn::test
