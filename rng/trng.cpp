// TRNG: every output from the processor's RDRAND instruction, compiled for
// these routines alone so that either build runs on processors without it
// (and refuses output there, QST_RC_NO_RDRAND).  A value is taken from the
// first of at most retryLimit attempts that succeeds (a limit of 0, which
// seeding never stores but an image may hold, counts as the default); when
// none does, the call fails with QST_RC_RDRAND_RETRIES.  Two 32-bit outputs come from one
// 64-bit draw (low half first); an odd count takes its last from a 32-bit
// draw; a double takes a whole 64-bit draw.
//
// State (after the stream header): u32 reserved at 0, u32 retryLimit at 4.
// Reals: floats w (b - a) 2^-32 + a in single precision, w the unsigned word
// rounded to float; doubles v (b - a) 2^-64 + a, v the unsigned 64-bit value
// rounded to double; fused in the AVX2 build, two roundings otherwise.
#include <immintrin.h>

#include <cstring>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/service.h"
#include "rng/word_map.h"

#define CVN_RDRAND __attribute__((target("rdrnd")))

namespace cvn::rng {
namespace {

QstTrngState *state(QstStreamState *s) { return reinterpret_cast<QstTrngState *>(state_of(s)); }

// An attempt fails when the instruction says so or a test of the host makes
// it fail; a test may also put in a value of its own.
CVN_RDRAND bool attempt64(uint64_t *v) {
  unsigned long long x;
  const bool ok = _rdrand64_step(&x);
  uint64_t value = x;
  const int test = cvn_serv_rdrand_test(&value);
  *v = value;
  return test > 0 || (ok && test == 0);
}

CVN_RDRAND bool attempt32(uint32_t *v) {
  unsigned x;
  const bool ok = _rdrand32_step(&x);
  uint64_t value = x;
  const int test = cvn_serv_rdrand_test(&value);
  *v = uint32_t(value);
  return test > 0 || (ok && test == 0);
}

uint32_t retry_limit(QstStreamState *s) {
  const uint32_t limit = state(s)->retryLimit;
  return limit ? limit : QST_TRNG_DEFAULT_RETRIES;
}

// A value from the first successful attempt of at most `limit`.
template <class T, class Attempt>
bool draw(uint32_t limit, T *v, Attempt attempt) {
  for (uint32_t i = 0; i < limit; ++i)
    if (attempt(v)) return true;
  return false;
}

// Hands out n values through put64(i, v) for pairs and put32(i, w) for an
// odd last one.
template <class Pair, class Single>
int run(QstStreamState *s, int n, Pair put_pair, Single put_single) {
  if (!__qstCPUisRDRAND()) return QST_RC_NO_RDRAND;
  const uint32_t limit = retry_limit(s);
  for (int i = 0; i + 1 < n; i += 2) {
    uint64_t v;
    if (!draw(limit, &v, attempt64)) return QST_RC_RDRAND_RETRIES;
    put_pair(i, v);
  }
  if (n > 0 && n % 2) {
    uint32_t w;
    if (!draw(limit, &w, attempt32)) return QST_RC_RDRAND_RETRIES;
    put_single(n - 1, w);
  }
  return 0;
}

}  // namespace
}  // namespace cvn::rng

using namespace cvn::rng;

CVN_EXPORT int __qstBRngTRNGInitStream(int method, QstStreamState *stream, int n, const void *params) {
  if (const int refused = cvn::rng::null_init(method, stream, n, params)) return refused;
  switch (method) {
    case QST_INITSTREAM_SEED: {
      const auto *seed = static_cast<const uint32_t *>(params);
      state(stream)->reserved = 0;
      state(stream)->retryLimit = n >= 2 && seed[1] ? seed[1] : QST_TRNG_DEFAULT_RETRIES;
      return 0;
    }
    default:
      return refused(method);
  }
}

CVN_EXPORT int __qstiBRngTRNG(QstStreamState *stream, int n, unsigned *r) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  return run(
      stream, n, [r](int i, uint64_t v) { std::memcpy(r + i, &v, sizeof v); },
      [r](int i, uint32_t w) { r[i] = w; });
}

int cvn::rng::real_outputs::TRNG(QstStreamState *stream, int n, float *r, float a, float b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  using cvn::simd::f32x1;
  const float scale = (b - a) * 0x1p-32f;
  auto map = [scale, a](uint32_t w) {
    return cvn::simd::mul_add(f32x1(word_map::to_float<false>(w)), f32x1(scale), f32x1(a)).v;
  };
  return run(
      stream, n,
      [r, map](int i, uint64_t v) {
        r[i] = map(uint32_t(v));
        r[i + 1] = map(uint32_t(v >> 32));
      },
      [r, map](int i, uint32_t w) { r[i] = map(w); });
}

int cvn::rng::real_outputs::TRNG(QstStreamState *stream, int n, double *r, double a, double b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  if (!__qstCPUisRDRAND()) return QST_RC_NO_RDRAND;
  const double scale = (b - a) * 0x1p-64;
  const uint32_t limit = retry_limit(stream);
  for (int i = 0; i < n; ++i) {
    uint64_t v;
    if (!draw(limit, &v, attempt64)) return QST_RC_RDRAND_RETRIES;
    r[i] = cvn::simd::mul_add(double(v), scale, a);
  }
  return 0;
}
