// The generator registry: the two exported tables, id arithmetic, validity,
// registration, and the processor tests of the random-number service.
#include <cpuid.h>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/generators.h"
#include "rng/mcg.h"
#include "rng/quasi.h"
#include "rng/service.h"

CVN_EXPORT QstBrngProperties __RegBrngsNew[QST_REGISTRY_CAPACITY];
CVN_EXPORT const QstBrngProperties __RegBrngs[QST_OLD_REGISTRY_ROWS];

#define CVN_RNG_ROW(G, state, seeds, zero, word, bits) \
  { state, seeds, zero, word, bits, __qstBRng##G##InitStream, __qstsBRng##G, __qstdBRng##G, __qstiBRng##G }

#define ROW_MCG31M1 CVN_RNG_ROW(MCG31M1, 24, 1, 0, 4, 31)
#define ROW_R250 CVN_RNG_ROW(R250, 1024, 252, 1, 4, 32)
#define ROW_MRG32K3A CVN_RNG_ROW(MRG32K3A, 40, 6, 1, 4, 32)
#define ROW_MCG59 CVN_RNG_ROW(MCG59, 32, 1, 0, 8, 59)
#define ROW_WH CVN_RNG_ROW(WH, 48, 4, 1, 16, 24)
#define ROW_SOBOL CVN_RNG_ROW(Sobol, 11712, 2604, 0, 4, 32)
#define ROW_NIEDERR CVN_RNG_ROW(Niederr, 84288, 10498, 0, 4, 32)

QstBrngProperties __RegBrngsNew[QST_REGISTRY_CAPACITY] = {
    ROW_MCG31M1,
    ROW_R250,
    ROW_MRG32K3A,
    ROW_MCG59,
    ROW_WH,
    ROW_SOBOL,
    ROW_NIEDERR,
    CVN_RNG_ROW(MT19937, 2520, 625, 1, 4, 32),
    CVN_RNG_ROW(MT2203, 312, 70, 1, 4, 32),
    CVN_RNG_ROW(iAbstract, 48, 0, 1, 4, 32),
    CVN_RNG_ROW(dAbstract, 64, 0, 1, 4, 32),
    CVN_RNG_ROW(sAbstract, 56, 0, 1, 4, 32),
    CVN_RNG_ROW(SFMT19937, 2536, 625, 1, 4, 32),
    CVN_RNG_ROW(TRNG, 24, 1, 1, 4, 32),
    CVN_RNG_ROW(ARS5, 72, 8, 1, 4, 32),
    CVN_RNG_ROW(PHILOX4X32X10, 64, 8, 1, 4, 32),
};

#define X4(...) __VA_ARGS__, __VA_ARGS__, __VA_ARGS__, __VA_ARGS__
#define X16(...) X4(X4(__VA_ARGS__))
#define X256(...) X16(X16(__VA_ARGS__))

// clang-format off
const QstBrngProperties __RegBrngs[QST_OLD_REGISTRY_ROWS] = {
    ROW_MCG31M1, ROW_R250, ROW_MRG32K3A, ROW_MCG59,  // old ids 0 to 3
    X256(ROW_WH), X16(ROW_WH), ROW_WH,               // 4 to 276: WH members 0 to 272
    ROW_SOBOL, ROW_NIEDERR,                          // 277 and 278
    {}, {},                                          // 279 and 280: empty
};
// clang-format on

namespace {

constexpr int kWhRow = 4;
constexpr int kWhMembers = 273;
constexpr int kMt2203Members = 6024;
// Old-table rows that name a generator: 0 to 278; 279 and 280 are empty.
constexpr int kOldRowsInUse = 279;
constexpr int kOldSobolRow = 277;  // then Niederreiter
constexpr int kRegistrySobolRow = 5;

// State checks of the built-in rows, by registry index.  A generator
// without one (not built yet) has its saved images refused.
using StateCheck = bool (*)(const unsigned char *state, int member);
constexpr StateCheck kStateChecks[cvn::rng::kBuiltinRows] = {
    [](const unsigned char *s, int) { return cvn::rng::mcg31m1_state_is_valid(s); },  // MCG31M1
    cvn::rng::r250_state_is_valid,                                                   // R250
    cvn::rng::mrg32k3a_state_is_valid,                                               // MRG32K3A
    [](const unsigned char *s, int) { return cvn::rng::mcg59_state_is_valid(s); },   // MCG59
    cvn::rng::wh_state_is_valid,                                                     // WH
    [](const unsigned char *s, int) { return cvn::rng::quasi::state_is_valid(s); },  // Sobol
    [](const unsigned char *s, int) { return cvn::rng::quasi::state_is_valid(s); },  // Niederreiter
    cvn::rng::mt19937_state_is_valid,                                                // MT19937
    cvn::rng::mt2203_state_is_valid,                                                 // MT2203
    nullptr,                                                                         // integer abstract
    nullptr,                                                                         // double abstract
    nullptr,                                                                         // float abstract
    cvn::rng::sfmt19937_state_is_valid,                                              // SFMT19937
    [](const unsigned char *, int) { return true; },                                 // TRNG: any retry limit
    cvn::rng::ars5_state_is_valid,                                                   // ARS5
    cvn::rng::philox_state_is_valid,                                                 // PHILOX4X32X10
};

}  // namespace

int __qstNumRegBrngs = cvn::rng::kBuiltinRows;
// Members per row: WH and MT2203 are families, every other built-in row is
// one generator; unused rows have none.
int __qstRegBrngMembers[QST_REGISTRY_CAPACITY] = {1, 1, 1, 1, kWhMembers, 1, 1, 1, kMt2203Members,
                                                  1, 1, 1, 1, 1,          1, 1};

extern "C" const QstBrngProperties *__qstGetBrngBaseOffset(int id, int *row, int *member) {
  if (id >= 0x100000) {
    *row = (id >> QST_BRNG_ROW_SHIFT) - 1;
    *member = id & QST_BRNG_MEMBER_MASK;
    return __RegBrngsNew;
  }
  if (id >= 4 && id <= 276) {
    *row = kWhRow;
    *member = id - 4;
  } else {
    *row = id;
    *member = 0;
  }
  return __RegBrngs;
}

extern "C" int __qstIsBrngValid(const QstBrngProperties *table, int row, int member) {
  if (table == __RegBrngs) return row >= 0 && row < kOldRowsInUse ? 0 : QST_RC_BAD_GENERATOR_ID;
  if (row < 0 || row >= __qstNumRegBrngs || member < 0 || member >= __qstRegBrngMembers[row])
    return QST_RC_BAD_GENERATOR_ID;
  return 0;
}

namespace cvn::rng {

bool resolve(int id, Generator *out) {
  int row, member;
  const QstBrngProperties *table = __qstGetBrngBaseOffset(id, &row, &member);
  if (__qstIsBrngValid(table, row, member) != 0) return false;
  int index = row;
  if (table == __RegBrngs && row >= kOldSobolRow) index = kRegistrySobolRow + (row - kOldSobolRow);
  *out = Generator{&table[row], index, member};
  return true;
}

bool state_is_valid(const Generator &g, const unsigned char *state) {
  if (g.index >= kBuiltinRows) return true;  // a registered generator's state is its own
  const StateCheck check = kStateChecks[g.index];
  return check && check(state, g.member);
}

}  // namespace cvn::rng

CVN_EXPORT int __qstRegisterBrng(const QstBrngProperties *props) {
  if (!props) return QST_RC_NULL_POINTER;
  // A record smaller than its own header cannot hold a stream.
  if (props->stateBytes < QST_STREAM_HEADER_BYTES) return QST_RC_BAD_STATE_SIZE;
  if (props->wordBytes != 4 && props->wordBytes != 8 && props->wordBytes != 16) return QST_RC_BAD_WORD_SIZE;
  if (props->seedWords <= 0) return QST_RC_BAD_SEED_COUNT;
  if (props->bits <= 0) return QST_RC_BAD_BIT_COUNT;
  if (!props->dBRng || !props->sBRng || !props->iBRng || !props->initStream) return QST_RC_NULL_POINTER;
  const int row = __qstNumRegBrngs;
  if (row >= QST_REGISTRY_CAPACITY) return QST_RC_NO_MEMORY;
  __RegBrngsNew[row] = *props;
  __qstRegBrngMembers[row] = 1;
  __qstNumRegBrngs = row + 1;
  return (row << QST_BRNG_ROW_SHIFT) + 0x100000;
}

CVN_EXPORT int __qstGetBrngProperties(int id, QstBrngProperties *out) {
  cvn::rng::Generator g;
  if (!cvn::rng::resolve(id, &g)) return QST_RC_BAD_GENERATOR_ID;
  if (!out) return QST_RC_NULL_POINTER;
  *out = *g.props;
  return 0;
}

CVN_EXPORT int __qstGetNumRegBrngs(void) { return __qstNumRegBrngs; }

extern "C" int __qstGetStreamStateBrng(const QstStreamState *stream) { return stream->brng; }

namespace {
// CPUID leaf 1 ECX as the processor tests see it: read once (the processor
// does not change, and in a virtual machine the instruction is slow), less
// the features the host hides from them.
unsigned cpuid1_ecx() {
  static const unsigned ecx = [] {
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) ? c : 0u;
  }();
  return ecx & ~cvn_serv_cpu_hidden_features();
}
}  // namespace

CVN_EXPORT int __qstCPUisAES(void) { return (cpuid1_ecx() >> 25) & 1; }
CVN_EXPORT int __qstCPUisRDRAND(void) { return (cpuid1_ecx() >> 30) & 1; }
CVN_EXPORT int __qstCPUisVAES(void) { return cvn_serv_cpuisqvz(); }
