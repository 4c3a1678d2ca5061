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
// Reals run in lanes of doubles, kLanes consecutive steps of each component
// at once; integer words in lanes of the four components of a step, so that
// a step's words leave in order as they are.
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

// Lanes of doubles: kLanes consecutive steps of one component.
using Doubles = simd::wide_f64;
constexpr int kLanes = Doubles::lanes;

// Vectors of doubles holding the four components of one step.
constexpr int kPerStep = 4 / kLanes;

// store_two_steps: the words of two steps, from v[0 .. 2 kPerStep), one
// step after the other and the components in order, converted exactly.

#if CVN_XEL_AVX2
inline Doubles trunc_small(Doubles v) { return _mm256_round_pd(v.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline void store_floats(float *r, Doubles v) { _mm_storeu_ps(r, _mm256_cvtpd_ps(v.v)); }
inline void store_two_steps(unsigned *r, const Doubles *v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(r),
                      _mm256_set_m128i(_mm256_cvttpd_epi32(v[1].v), _mm256_cvttpd_epi32(v[0].v)));
}
#else
inline Doubles trunc_small(Doubles v) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v.v)); }
inline void store_floats(float *r, Doubles v) { _mm_storel_pi(reinterpret_cast<__m64 *>(r), _mm_cvtpd_ps(v.v)); }
inline void store_two_steps(unsigned *r, const Doubles *v) {
  for (int k = 0; k < 2; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(r + 4 * k),
                     _mm_unpacklo_epi64(_mm_cvttpd_epi32(v[2 * k].v), _mm_cvttpd_epi32(v[2 * k + 1].v)));
}
#endif

// x a mod m for integers x, a < m < 2^24 held as doubles: the product is
// exact (below 2^48); q = trunc(x a r) is the true quotient, as its error
// (below 2^-28) is smaller than the distance (at least 1/m) of x a / m from
// an integer; and x a - q m is exact (q m is below 2^48 as well), so it
// may be fused.
inline Doubles mul_mod(Doubles x, Doubles a, Doubles m, Doubles r) {
  const Doubles p = x * a;
  return simd::neg_mul_add(trunc_small(p * r), m, p);
}

// The fractional part of G in the order the build and call size ask for.
template <class V>
V fraction(const V *x, const V *r, bool fused_sum) {
  V g;
  if (CVN_XEL_AVX2 && fused_sum) {
    g = simd::mul_add(x[1], r[1], x[0] * r[0]) + simd::mul_add(x[3], r[3], x[2] * r[2]);
  } else {
    g = x[0] * r[0];
    g = g + x[1] * r[1];
    g = g + x[2] * r[2];
    g = g + x[3] * r[3];
  }
  if constexpr (V::lanes == 1)
    return g - V(double(int64_t(g.v)));
  else
    return g - trunc_small(g);
}

// The same for one value.
inline double mul_mod(double x, double a, double m, double r) {
  const double p = x * a;
  return p - double(int64_t(p * r)) * m;
}

// Runs the next n steps: lanes(x, first) for each group of kLanes steps
// (x[i] the lanes of component i) and one(x, index) for the steps of a last
// partial group, x then holding the values of that one step; advances the
// state.  kGroups groups of lanes hold consecutive steps and advance
// together by a_i^(kGroups kLanes), so that their products overlap.
constexpr int kGroups = 4, kBlock = kGroups * kLanes;

template <class Lanes, class One>
void run(QstStreamState *s, int n, Lanes lanes, One one) {
  if (n <= 0) return;
  QstWhState *st = state(s);
  const uint32_t *m = __qstWhModuli[member_of(s)];
  const double *rc = __qstWhReciprocals[member_of(s)];
  // Lanes of steps 0 .. kBlock - 1 and the powers a^kLanes, a^kBlock.
  Doubles xv[kGroups][4], step[4], mv[4], rv[4];
  for (int i = 0; i < 4; ++i) {
    const double a = st->mult[i], mi = m[i];
    alignas(32) double first[kLanes];
    double v = st->x[i], power = 1;
    for (int l = 0; l < kLanes; ++l, v = mul_mod(v, a, mi, rc[i]), power = mul_mod(power, a, mi, rc[i]))
      first[l] = v;
    mv[i] = Doubles(mi);
    rv[i] = Doubles(rc[i]);
    const Doubles by_lanes(power);
    xv[0][i] = Doubles::load(first);
    for (int g = 1; g < kGroups; ++g) xv[g][i] = mul_mod(xv[g - 1][i], by_lanes, mv[i], rv[i]);
    for (int g = 1; g < kGroups; ++g) power = mul_mod(power, double(by_lanes.v[0]), mi, rc[i]);
    step[i] = Doubles(power);
  }
  int j = 0;
  for (; j + kBlock <= n; j += kBlock) {
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      lanes(xv[g], j + g * kLanes);
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i) xv[g][i] = mul_mod(xv[g][i], step[i], mv[i], rv[i]);
    }
  }
  // The last steps one by one from the lanes; then the value of step n.
  alignas(32) double v[4][kBlock];
  for (int i = 0; i < 4; ++i)
    for (int g = 0; g < kGroups; ++g) xv[g][i].store(v[i] + g * kLanes);
  const int rest = n - j;
  for (int k = 0; k < rest; ++k) {
    const uint64_t x[4] = {uint64_t(v[0][k]), uint64_t(v[1][k]), uint64_t(v[2][k]), uint64_t(v[3][k])};
    one(x, j + k);
  }
  for (int i = 0; i < 4; ++i) st->x[i] = uint32_t(v[i][rest]);
}

// Reals a + (b - a) u, with (b - a) in the output precision (AVX2) or in
// double from a and b widened (compatible build), all in double, floats
// rounded once at the end.
template <class T>
void map_real(QstStreamState *s, int n, T *out, T a, T b) {
  if (n <= 0) return;
  const double *rc = __qstWhReciprocals[member_of(s)];
  const bool fused_sum = n >= 8;
  const double d = CVN_XEL_AVX2 ? double(T(b - a)) : double(b) - double(a);
  const double lower = double(a);
  const Doubles r[4] = {Doubles(rc[0]), Doubles(rc[1]), Doubles(rc[2]), Doubles(rc[3])};
  const Doubles dv(d), av(lower);
  run(
      s, n,
      [&](const Doubles *x, int j) {
        const Doubles v = simd::mul_add(fraction(x, r, fused_sum), dv, av);
        if constexpr (sizeof(T) == 8)
          v.store(out + j);
        else
          store_floats(out + j, v);
      },
      [&](const uint64_t *x, int j) {
        using One = simd::f64x1;
        const One xs[4] = {One(double(x[0])), One(double(x[1])), One(double(x[2])), One(double(x[3]))};
        const One rs[4] = {One(rc[0]), One(rc[1]), One(rc[2]), One(rc[3])};
        out[j] = T(simd::mul_add(fraction(xs, rs, fused_sum), One(d), One(lower)).v);
      });
}

// The next n steps as words, four a step, into out.  kSteps consecutive
// steps are in flight, each a vector (or kPerStep vectors) of the four
// components, and advance together by a_i^kSteps.  The first steps and the
// powers come by doubling: steps len .. 2 len - 1 are steps 0 .. len - 1
// times a^len, and a^(2 len) = a^len a^len.
void words(QstStreamState *s, int n, unsigned *out) {
  if (n <= 0) return;
  constexpr int kSteps = 16;
  QstWhState *st = state(s);
  const uint32_t *m = __qstWhModuli[member_of(s)];
  const double *rc = __qstWhReciprocals[member_of(s)];
  alignas(32) double v[kSteps][4], a[4], mi[4];
  for (int i = 0; i < 4; ++i) v[0][i] = st->x[i], a[i] = st->mult[i], mi[i] = m[i];
  Doubles x[kSteps][kPerStep], power[kPerStep], mv[kPerStep], rv[kPerStep];
  for (int h = 0; h < kPerStep; ++h) {
    x[0][h] = Doubles::load(v[0] + h * kLanes);
    power[h] = Doubles::load(a + h * kLanes);
    mv[h] = Doubles::load(mi + h * kLanes);
    rv[h] = Doubles::load(rc + h * kLanes);
  }
  for (int len = 1; len < kSteps; len *= 2)
    for (int h = 0; h < kPerStep; ++h) {
      for (int k = 0; k < len; ++k) x[len + k][h] = mul_mod(x[k][h], power[h], mv[h], rv[h]);
      power[h] = mul_mod(power[h], power[h], mv[h], rv[h]);
    }
  int j = 0;
  for (; j + kSteps <= n; j += kSteps) {
#pragma GCC unroll 16
    for (int k = 0; k < kSteps; k += 2) store_two_steps(out + 4 * (j + k), x[k]);
#pragma GCC unroll 16
    for (int k = 0; k < kSteps; ++k)
      for (int h = 0; h < kPerStep; ++h) x[k][h] = mul_mod(x[k][h], power[h], mv[h], rv[h]);
  }
  // The last steps one by one; then the values of step n.
  for (int k = 0; k < kSteps; ++k)
    for (int h = 0; h < kPerStep; ++h) x[k][h].store(v[k] + h * kLanes);
  const int rest = n - j;
  for (int k = 0; k < rest; ++k)
    for (int i = 0; i < 4; ++i) out[4 * (j + k) + i] = unsigned(v[k][i]);
  for (int i = 0; i < 4; ++i) st->x[i] = uint32_t(v[rest][i]);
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
  if (const int refused = cvn::rng::null_init(method, stream, n, params)) return refused;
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
    default:
      return cvn::rng::refused(method);
  }
}

CVN_EXPORT int __qstiBRngWH(QstStreamState *stream, int n, unsigned *r) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  cvn::rng::words(stream, n, r);
  return 0;
}

int cvn::rng::real_outputs::WH(QstStreamState *stream, int n, double *r, double a, double b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  cvn::rng::map_real(stream, n, r, a, b);
  return 0;
}

int cvn::rng::real_outputs::WH(QstStreamState *stream, int n, float *r, float a, float b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  cvn::rng::map_real(stream, n, r, a, b);
  return 0;
}
