// WH: the 273 Wichmann-Hill generators.  Member m combines four congruential
// components x_i <- a_i x_i mod m_i with the prime moduli of its table row;
// an output is taken from the current values before they advance.  Integer
// output words are the four values; a real value is the fractional part u
// of G = x0 r0 + x1 r1 + x2 r2 + x3 r3 (r_i the double nearest 1/m_i),
// mapped to a + (b - a) u.
//
// State (after the stream header): u32 x[4] at 0, u32 mult[4] at 16.  The
// moduli come from the member's table row, the member from the stream's id.
//
// G is summed in the order of the build and the call: the AVX2 build sums
// calls of 8 or more values as fma(x1, r1, x0 r0) + fma(x3, r3, x2 r2) and
// maps with fma(u, b - a, a); shorter calls, and the compatible build, add
// the four rounded products from the left; the compatible build maps with a
// rounded product and sum.  Floats are computed in double (from b - a in
// float in the AVX2 build, from a and b widened in the compatible build) and
// rounded once.
#include <cmath>
#include <cstring>

#include "frame/export.h"
#include "rng/service.h"
#include "vecmath/simd.h"

namespace cvn::rng {
namespace {

QstWhState *state(QstStreamState *s) { return reinterpret_cast<QstWhState *>(state_of(s)); }

int member_of(const QstStreamState *s) {
  int row, member;
  __qstGetBrngBaseOffset(s->brng, &row, &member);
  return member;
}

// Hands the values of the next n steps to sink(x[4], index) in order and
// advances the state.  Products are below 2^48 and exact.
template <class Sink>
void run(QstStreamState *s, int n, Sink &&sink) {
  QstWhState *st = state(s);
  const uint32_t *m = __qstWhModuli[member_of(s)];
  uint64_t x[4], a[4];
  for (int i = 0; i < 4; ++i) x[i] = st->x[i], a[i] = st->mult[i];
  for (int j = 0; j < n; ++j) {
    sink(x, j);
    for (int i = 0; i < 4; ++i) x[i] = x[i] * a[i] % m[i];
  }
  for (int i = 0; i < 4; ++i) st->x[i] = uint32_t(x[i]);
}

// The fractional part of G in the order the build and call size ask for.
double fraction(const uint64_t *x, const double *r, bool fused_sum) {
  double g;
  if (CVN_XEL_AVX2 && fused_sum) {
    const double lo = simd::mul_add(double(x[1]), r[1], double(x[0]) * r[0]);
    const double hi = simd::mul_add(double(x[3]), r[3], double(x[2]) * r[2]);
    g = lo + hi;
  } else {
    g = double(x[0]) * r[0];
    g = g + double(x[1]) * r[1];
    g = g + double(x[2]) * r[2];
    g = g + double(x[3]) * r[3];
  }
  return g - std::trunc(g);
}

// (d, a) of the mapping a + d u, both in double.
template <class T>
void map_real(QstStreamState *s, int n, T *out, T a, T b) {
  if (n <= 0) return;
  const double *r = __qstWhReciprocals[member_of(s)];
  const bool fused_sum = n >= 8;
  // The width: b - a in the output precision (AVX2), or in double from a
  // and b widened (compatible build).
  const double d = CVN_XEL_AVX2 ? double(T(b - a)) : double(b) - double(a);
  const double lower = double(a);
  run(s, n, [&](const uint64_t *x, int j) { out[j] = T(simd::mul_add(fraction(x, r, fused_sum), d, lower)); });
}

}  // namespace

bool wh_state_is_valid(const unsigned char *bytes, int member) {
  QstWhState s;
  std::memcpy(&s, bytes, sizeof s);
  const uint32_t *m = __qstWhModuli[member];
  for (int i = 0; i < 4; ++i)
    if (s.x[i] < 1 || s.x[i] >= m[i] || s.mult[i] < 1 || s.mult[i] >= m[i]) return false;
  return true;
}

}  // namespace cvn::rng

using cvn::rng::member_of;
using cvn::rng::state;

CVN_EXPORT uint32_t __qstiPowMod(uint32_t a, unsigned long long e, uint32_t m) {
  uint64_t result = 1, base = a;
  for (; e; e >>= 1) {
    if (e & 1) result = result * base % m;
    base = base * base % m;
  }
  return uint32_t(result);
}

CVN_EXPORT int __qstBRngWHInitStream(int method, QstStreamState *stream, int n, const void *params) {
  QstWhState *st = state(stream);
  const int member = member_of(stream);
  const uint32_t *m = __qstWhModuli[member];
  switch (method) {
    case QST_INITSTREAM_SEED: {
      const auto *seed = static_cast<const uint32_t *>(params);
      for (int i = 0; i < 4; ++i) {
        const uint32_t x = i < n ? seed[i] % m[i] : 1;
        st->x[i] = x ? x : 1;
        st->mult[i] = __qstWhMultipliers[member][i];
      }
      return 0;
    }
    case QST_INITSTREAM_LEAPFROG: {
      // Stream k of n takes the outputs k, k + n, ...; k must name one of the n.
      const uint32_t k = *static_cast<const uint32_t *>(params);
      if (n <= 0 || k >= uint32_t(n)) return QST_RC_NO_LEAPFROG;
      for (int i = 0; i < 4; ++i) {
        st->x[i] = uint32_t(uint64_t(st->x[i]) * __qstiPowMod(st->mult[i], k, m[i]) % m[i]);
        st->mult[i] = __qstiPowMod(st->mult[i], uint64_t(n), m[i]);
      }
      return 0;
    }
    case QST_INITSTREAM_SKIP: {
      const unsigned long long count = *static_cast<const unsigned long long *>(params);
      for (int i = 0; i < 4; ++i)
        st->x[i] = uint32_t(uint64_t(st->x[i]) * __qstiPowMod(st->mult[i], count, m[i]) % m[i]);
      return 0;
    }
    case QST_INITSTREAM_SKIP_MULTIWORD:
      return QST_RC_NO_SKIP_MULTIWORD;
    default:
      return QST_RC_BAD_METHOD_CODE;
  }
}

CVN_EXPORT int __qstiBRngWH(QstStreamState *stream, int n, unsigned *r) {
  cvn::rng::run(stream, n, [r](const uint64_t *x, int j) {
    for (int i = 0; i < 4; ++i) r[4 * j + i] = unsigned(x[i]);
  });
  return 0;
}

CVN_EXPORT int __qstdBRngWH(QstStreamState *stream, int n, double *r, double a, double b) {
  cvn::rng::map_real(stream, n, r, a, b);
  return 0;
}

CVN_EXPORT int __qstsBRngWH(QstStreamState *stream, int n, float *r, float a, float b) {
  cvn::rng::map_real(stream, n, r, a, b);
  return 0;
}
