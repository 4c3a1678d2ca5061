// Integer uniform, uniform bits, Bernoulli and geometric variates.
#include <cmath>

#include "cvn_stats.h"
#include "frame/export.h"
#include "rng/distributions/frame.h"
#include "rng/service.h"

namespace cvn::rng::dist {
namespace {

constexpr int kBlock = 1024;

// r[i] = held(floor(w[i])), i < m, converted to 32-bit integers.
template <class Held>
void floors(int m, const double *w, int *r, Held held) {
  for (int i = 0; i < m; ++i) r[i] = (int)held(std::floor(w[i]));
}

// floor(a + (b - a) u) of the double uniform on [a, b), the interval as the
// caller gave it: for a > b the values run from a down toward b, so they lie
// in b .. a.
int uniform_integers(QstStreamState *stream, int n, int *r, int a, int b) {
  if (n <= 0) return 0;
  const double da = a, db = b;
  alignas(32) double w[kBlock];
  int status = 0;
  for (int done = 0; done < n;) {
    const int m = n - done < kBlock ? n - done : kBlock;
    status = uniform<double>(stream, m, w, da, db);
    if (status < 0) return status;
    // The generator's a + (b - a) u can round up to b itself, and a u above
    // 1 (MRG32K3A's in the AVX2 build) passes b: held to b - 1 on [a, b) and
    // to b when a > b.  One loop for each, so that none tests the interval.
    if (a < b)
      floors(m, w, r + done, [db](double v) { return v >= db ? db - 1 : v; });
    else if (a > b)
      floors(m, w, r + done, [db](double v) { return v < db ? db : v; });
    else
      floors(m, w, r + done, [](double v) { return v; });
    done += m;
  }
  return status;
}

int raw_words(int method, QstStreamState *stream, int n, unsigned *r) {
  (void)method;
  int row, member;
  const QstBrngProperties *table = __qstGetBrngBaseOffset(stream->brng, &row, &member);
  return table[row].iBRng(stream, n, r);
}

// ---------------------------------------------------------------------------
// Uniform bits.  The routines of the two tables take the export's arguments;
// n counts the words of the export (32- or 64-bit).

using BitsRoutine = int (*)(int, QstStreamState *, int, void *);

int bits_unsupported(int, QstStreamState *, int, void *) { return QST_RC_BITS_UNSUPPORTED; }

int bits32_direct(int method, QstStreamState *stream, int n, void *r) {
  return raw_words(method, stream, n, static_cast<unsigned *>(r));
}

// Two generator words per 64-bit word, low half first; in blocks, so that no
// count of 32-bit words leaves the 32-bit range.
int bits64_direct(int method, QstStreamState *stream, int n, void *r) {
  if (n <= 0) return raw_words(method, stream, n < INT32_MIN / 2 ? INT32_MIN : 2 * n, static_cast<unsigned *>(r));
  constexpr int kPiece = 1 << 29;
  unsigned *out = static_cast<unsigned *>(r);
  int status = 0;
  for (int64_t done = 0; done < n;) {
    const int m = n - done < kPiece ? int(n - done) : kPiece;
    status = raw_words(method, stream, 2 * m, out + 2 * done);
    if (status < 0) return status;
    done += m;
  }
  return status;
}

// The 32 most significant bits of each 59-bit MCG59 value, `words` of them
// written in order: full blocks of 2048 values, then the rest (drawn even
// when there is none).
int mcg59_top_words(int method, QstStreamState *stream, int64_t words, unsigned *out) {
  constexpr int kWords = 2048;
  alignas(32) uint64_t work[kWords];
  const int64_t full = words / kWords;
  int status = 0;
  for (int64_t b = 0; b < full; ++b) {
    status = raw_words(method, stream, kWords, reinterpret_cast<unsigned *>(work));
    if (status < 0) return status;
    for (int j = 0; j < kWords; ++j) out[b * kWords + j] = unsigned(work[j] >> 27);
  }
  const int rest = int(words - full * kWords);
  status = raw_words(method, stream, rest, reinterpret_cast<unsigned *>(work));
  if (status < 0 || rest <= 0) return status;
  for (int j = 0; j < rest; ++j) out[full * kWords + j] = unsigned(work[j] >> 27);
  return status;
}

int bits32_mcg59(int method, QstStreamState *stream, int n, void *r) {
  return mcg59_top_words(method, stream, n, static_cast<unsigned *>(r));
}
int bits64_mcg59(int method, QstStreamState *stream, int n, void *r) {
  return mcg59_top_words(method, stream, 2 * int64_t(n), static_cast<unsigned *>(r));
}

#define U bits_unsupported
#define D32 bits32_direct
#define D64 bits64_direct
// By registry row: MCG31M1, R250, MRG32K3A, MCG59, WH, Sobol, Niederreiter,
// MT19937, MT2203, the three abstract kinds, SFMT19937, TRNG, ARS5, PHILOX.
constexpr BitsRoutine kBits32Table[16] = {U, U, U, bits32_mcg59, U, U, U, D32, D32, U, U, U, D32, D32, D32, D32};
constexpr BitsRoutine kBits64Table[16] = {U, U, U, bits64_mcg59, U, U, U, D64, D64, U, U, U, D64, D64, D64, D64};
#undef U
#undef D32
#undef D64

// Rows outside the tables (generators registered at run time, and the rows
// of the older table past its first five) have no uniform-bits routine.
int uniform_bits(const BitsRoutine (&table)[16], int method, QstStreamState *stream, int n, void *r) {
  int row, member;
  const QstBrngProperties *registry = __qstGetBrngBaseOffset(stream->brng, &row, &member);
  const int rows = registry == __RegBrngs ? 5 : 16;
  if (row < 0 || row >= rows) return QST_RC_BITS_UNSUPPORTED;
  return table[row](method, stream, n, r);
}

// ---------------------------------------------------------------------------
// Bernoulli and geometric

int bernoulli(QstStreamState *stream, int n, int *r, double p) {
  // As the binomial's: a probability is a number of [0, 1].
  if (!(p >= 0 && p <= 1)) return QST_RC_BAD_ARGUMENT;
  float *u = reinterpret_cast<float *>(r);
  const int status = uniform<float>(stream, n, u, 0.0f, 1.0f);
  if (status < 0 || n <= 0) return status;
  // Compared as signed integers: for non-negative u the order of the floats.
  const int32_t bound = int32_t(bits(float(p)));
  for (int i = 0; i < n; ++i) r[i] = int32_t(bits(u[i])) < bound ? 1 : 0;
  return status;
}

// ln(1 + x) for -1 <= x < 0 without the rounding of 1 + x: with u = 1 + x
// rounded, ln(u) x / (u - 1), and x itself when u rounds to 1 (u - 1 is
// exact for every such x).  Wherever 1 + x is exact, x = -1 included, the
// factor is 1 and this is ln(1 + x) as __qstdLn gives it.
double ln1p_negative(double x) {
  const double u = 1.0 + x;
  if (u == 1.0) return x;
  return __qstdLn(u) * (x / (u - 1.0));
}

int geometric(QstStreamState *stream, int n, int *r, double p) {
  // Outside 0 < p <= 1 there are no trials that end.
  if (!(p > 0 && p <= 1)) return QST_RC_BAD_ARGUMENT;
  // c is negative, and -Inf when 1/ln(1 - p) leaves the float range (p below
  // about 3e-39): every count then saturates, except those of a logarithm of
  // exactly 0 (u = 1), which are 0.
  const float c = float(1.0 / ln1p_negative(-p));
  CallbackMode cb(_qstsRngLaplaceErrorCallBack);
  return in_blocks<float, kBlock>(stream, n, [&](float *w, int m, int done) {
    vm<float>(Fn::Ln, XEL_SLOT_LA, m, w, w);
    for (int i = 0; i < m; ++i) r[done + i] = w[i] == 0 ? 0 : saturate_trunc(std::floor(w[i] * c));
  });
}

}  // namespace
}  // namespace cvn::rng::dist

using namespace cvn::rng::dist;

CVN_EXPORT int _qstiRngUniform(int, QstStreamState *stream, int n, int *r, int a, int b) {
  cvn::rng::OwnMxcsr env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return uniform_integers(stream, n, r, a, b);
}
CVN_EXPORT int _qstiRngUniformBits(int method, QstStreamState *stream, int n, unsigned *r) {
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return raw_words(method, stream, n, r);
}
CVN_EXPORT int _qstiRngUniformBits32(int method, QstStreamState *stream, int n, unsigned *r) {
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return uniform_bits(kBits32Table, method, stream, n, r);
}
CVN_EXPORT int _qstiRngUniformBits64(int method, QstStreamState *stream, int n, unsigned long long *r) {
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return uniform_bits(kBits64Table, method, stream, n, r);
}
CVN_EXPORT int _qstiRngBernoulli(int, QstStreamState *stream, int n, int *r, double p) {
  cvn::rng::OwnMxcsr env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return bernoulli(stream, n, r, p);
}
CVN_EXPORT int _qstiRngGeometric(int, QstStreamState *stream, int n, int *r, double p) {
  cvn::rng::OwnEnvironment env;
  if (const int refused = null_pointers(stream, n, r)) return refused;
  return geometric(stream, n, r, p);
}
