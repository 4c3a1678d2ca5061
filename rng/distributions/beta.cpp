// Beta variates by one of seven methods chosen by the shapes: Johnk's method
// and a two-piece rejection for two shapes below one, a two-piece rejection
// for one shape below and one above, a log-logistic envelope for two shapes
// above one, powers of a uniform for a shape of one, and uniform values for a
// shape that is not a number.  Past a large shape the methods keep their
// candidates and envelopes but take forms of their arithmetic that hold the
// variate's digits (see kLargeShape); below a small one Johnk's candidates
// are taken in logarithms (kSmallShape), and two tiny shapes take the limit
// law, 0 or 1 (kLimitShape).
#include <cstring>
#include <limits>

#include "frame/export.h"
#include "rng/distributions/exact.h"
#include "rng/distributions/frame.h"

namespace cvn::rng::dist {
namespace {

constexpr int kUniforms = 1024;

// The shape (or sum of shapes) past which the plain forms lose the variate.
// With a shape q above one, a variate near 0 is of order 1/q and comes out of
// 1 - (a value near 1): 1 - u^(1/q), 1 - (1 - t)(...)^(1/q), and ln(1 - X) of
// an X of order 1/q each keep only q eps of relative accuracy.  With both
// shapes above one, the acceptance test sums terms of size up to A ln A,
// A = p + q, to a value of order 1: it keeps A ln A eps of absolute accuracy,
// or A ln A times the relative error of the loops' logarithms (up to 2^-31 in
// the AVX2 build's EP slot, 2^-21 in the float LA slot).  Up to 2^12 (float)
// and 2^20 (double) the plain forms err by at most 2 10^-2 in the test and
// 3 10^-4 of a variate, which samples of millions of variates do not show,
// and they are the faster; past them the forms with log1p and expm1 below
// take over, at every finite shape.
template <class T>
constexpr T kLargeShape = sizeof(T) == 8 ? T(0x1p20) : T(0x1p12);

// fma(r, beta, a), from 1 - r when mirrored; clamped to [a, a + beta] when
// asked (to a first, then to a + beta).  A variate the method holds as its
// logarithm (negative; only unmirrored) takes the scale s inside.
template <class T>
void map_to(int n, T *r, T a, T beta, bool mirrored, bool clamp, const Scale &s) {
  const T top = a + beta;
  map_with_logs(n, r, s, s.lifts && !mirrored, a, clamp, top, [](T x) { return x < 0; }, [&](int m, T *x) {
    for (int i = 0; i < m; ++i) {
      T v = fma(mirrored ? T(1) - x[i] : x[i], beta, a);
      if (clamp) {
        if (a > v) v = a;
        if (top < v) v = top;
      }
      x[i] = v;
    }
  });
}

// The two-piece rejection methods.  Class A proposes X = t (u1/rho)^(1/p),
// class B X = 1 - (1 - t) ((1 - u1)/(1 - rho))^(1/q); the test values are
// logarithms of the acceptance ratios.  In the mixed method with q past
// kLargeShape, t is of order 1/q: ln(1 - t) is log1p(-t), ln(1 - X) of
// class A is log1p(-X), and class B's X is -expm1(ln cB + ln(1 - u1)/q) with
// ln cB = log1p(-t) - ln(1 - rho)/q, whose terms all have one sign.  Only
// class A's X can lie below the normal range (class B's is above t); when
// the scale lifts and the variate is not mirrored, such an X is held as
// ln cA + ln u1 / p.
template <class T>
int two_piece(int method, QstStreamState *stream, int n, T *r, T p, T q, T a, T beta, bool both,
              bool mirrored, const Scale &s) {
  const T ip = T(1) / p, iq = T(1) / q, p1 = T(1) - p, q1 = T(1) - q;
  const bool digits = !both && q > kLargeShape<T>;
  T t, rho, cA, cB, lnT, ln1T = 0;  // ln1T: ln(1 - t)
  if (both) {
    T v[2] = {p * p1, q * q1};
    vm<T>(Fn::Sqrt, XEL_SLOT_HA, 2, v, v);
    t = v[0] / (v[0] + v[1]);
    rho = q * t / fma(p, T(1) - t, q * t);
  } else {
    t = p1 / (q + p1);
    ln1T = digits ? vm1<T>(Fn::Log1p, XEL_SLOT_HA, -t) : vm1<T>(Fn::Ln, XEL_SLOT_HA, T(1) - t);
    const T power = vm1<T>(Fn::Exp, XEL_SLOT_HA, ln1T * q);
    rho = q * t / fma(power, p, q * t);
  }
  T l[2] = {rho, T(1) - rho};
  vm<T>(Fn::Ln, XEL_SLOT_HA, 2, l, l);
  T e[2] = {-ip * l[0], -iq * l[1]};
  vm<T>(Fn::Exp, XEL_SLOT_HA, 2, e, e);
  cA = t * e[0];
  const T lnCB = fma(-iq, l[1], ln1T);  // ln cB of the mixed method
  if (both) {
    cB = (T(1) - t) * e[1];
    T lt[2] = {T(1) - t, t};
    vm<T>(Fn::Ln, kLoopSlot<T>, 2, lt, lt);
    ln1T = lt[0];
    lnT = lt[1];
  } else {
    cB = fma(-t, e[1], e[1]);
    lnT = vm1<T>(Fn::Ln, sizeof(T) == 8 ? XEL_SLOT_EP : XEL_SLOT_HA, t);
  }
  const bool hold = s.lifts && !mirrored;
  const T lnCA = hold ? vm1<T>(Fn::Ln, XEL_SLOT_HA, cA) : T(0);

  alignas(32) T u[kUniforms], xa[kUniforms / 2], la[kUniforms / 2], ya[kUniforms / 2], Xa[kUniforms / 2],
      xb[kUniforms / 2], yb[kUniforms / 2];
  bool classB[kUniforms / 2];
  int status = 0;
  RejectionRun run;
  for (int written = 0; written < n;) {
    const int count = 2 * (n - written) < kUniforms ? 2 * (n - written) : kUniforms;
    status = uniform<T>(stream, count, u, 0, 1);
    if (status < 0) return unmapped_on_failure(status, written, r);
    const int m = count / 2;
    int na = 0, nb = 0;
    for (int l = 0; l < m; ++l) {
      classB[l] = !(u[2 * l] <= rho);
      if (!classB[l]) {
        xa[na] = u[2 * l];
        ya[na++] = u[2 * l + 1];
      } else {
        xb[nb] = u[2 * l];
        yb[nb++] = u[2 * l + 1];
      }
    }
    if (na) {
      vm<T>(Fn::Ln, na, ya, ya);
      vm<T>(Fn::Ln, na, xa, xa);
      for (int i = 0; i < na; ++i) xa[i] = xa[i] * ip;
      if (hold) std::memcpy(la, xa, na * sizeof(T));
      vm<T>(Fn::Exp, na, xa, xa);
      for (int i = 0; i < na; ++i) {
        Xa[i] = cA * xa[i];
        xa[i] = digits ? -Xa[i] : T(1) - Xa[i];
      }
      vm<T>(digits ? Fn::Log1p : Fn::Ln, na, xa, xa);  // ln(1 - X)
      for (int i = 0; i < na; ++i) ya[i] = fma(both ? xa[i] - ln1T : xa[i], q1, ya[i]);
    }
    if (nb) {
      vm<T>(Fn::Ln, nb, yb, yb);
      for (int i = 0; i < nb; ++i) xb[i] = T(1) - xb[i];
      vm<T>(Fn::Ln, nb, xb, xb);
      if (digits) {
        for (int i = 0; i < nb; ++i) xb[i] = fma(xb[i], iq, lnCB);
        vm<T>(Fn::Expm1, nb, xb, xb);
        for (int i = 0; i < nb; ++i) xb[i] = -xb[i];  // X of class B
      } else {
        for (int i = 0; i < nb; ++i) xb[i] = xb[i] * iq;
        vm<T>(Fn::Exp, nb, xb, xb);
        for (int i = 0; i < nb; ++i) xb[i] = fma(-cB, xb[i], T(1));  // X of class B
      }
      alignas(32) T lx[kUniforms / 2];
      vm<T>(Fn::Ln, nb, xb, lx);
      for (int i = 0; i < nb; ++i) yb[i] = fma(lx[i] - lnT, p1, yb[i]);
    }
    int ia = 0, ib = 0;
    const int before = written;
    for (int l = 0; l < m && written < n; ++l) {
      if (classB[l]) {
        const T x = xb[ib], y = yb[ib++];
        if (y <= 0) r[written++] = x;
      } else {
        const T x = Xa[ia], y = ya[ia++];
        if (y <= 0) r[written++] = held_as_log(hold, x) ? lnCA + la[ia - 1] : x;
      }
    }
    if (run.starved(m, written - before)) {
      status = beta_by_inversion(stream, n - written, r + written, double(p), double(q), hold);
      if (status < 0) return unmapped_on_failure(status, written, r);
      break;
    }
  }
  map_to(n, r, a, beta, mirrored, method & QST_METHOD_ACCURATE, s);
  return status;
}

// A shape below kSmallShape: the candidates of Johnk's method whose powers
// leave the normal range are taken in logarithms.  X = u^(1/p) lies below
// the least normal value for 2^(-1022 p) of the u (float 2^(-126 p)), more
// than 2^-53 (2^-24) of them below p = 53/1022 (24/126); there X / (X + Y)
// loses its digits, or is 0 where X underflows though the ratio would not,
// and below shapes of about 1e-7 nearly every candidate underflows to
// X = Y = 0 and is refused.  ln X and ln Y are finite, or -Inf where 1/p is
// infinite, which is the right limit.  A candidate whose X and Y are both
// normal keeps the plain form.
template <class T>
constexpr T kSmallShape = sizeof(T) == 8 ? T(0x1p-4) : T(0x1p-2);

// Both shapes at most kLimitShape: the limit law, 0 with probability
// q / (p + q) and 1 with probability p / (p + q).  It is within
// 4000 p q / (p + q) of the law rounded to the type in every probability
// (620 p q / (p + q) in float): the density x^(p-1) (1-x)^(q-1) / B(p, q) has
// at most 2.55 p q / (p + q) ln(2^1074) from half the least subnormal value
// to 1/2 and 2.55 p q / (p + q) ln(2^53) from 1/2 to the last value below 1
// (ln(2^149) and ln(2^24) in float), the mass the type holds as neither 0
// nor 1, and P(X < 1/2) lies within 5.4 p q / (p + q) of q / (p + q).  With
// both shapes at most 2^-65 (float 2^-34) that is below 2^-53 (2^-24) of the
// smaller probability: the limit is the law to within one rounding of its
// probabilities.
template <class T>
constexpr T kLimitShape = sizeof(T) == 8 ? T(0x1p-65) : T(0x1p-34);

// The limit law: one uniform a variate, compared with the smaller of the two
// probabilities (so that the comparison is made near 0, where the uniforms
// are finest).
template <class T>
int two_points(QstStreamState *stream, int n, T *r, T p, T q) {
  const int status = uniform<T>(stream, n, r, 0, 1);
  if (status < 0) return status;
  const bool one_rarer = p <= q;
  const T rarer = (one_rarer ? p : q) / (p + q);
  for (int i = 0; i < n; ++i) r[i] = (r[i] < rarer) == one_rarer ? T(1) : T(0);
  return status;
}

// Two vectors of pairs (X, Y) as the vector of their X and that of their Y
// (in an order of the instruction set's), and the two vectors of pairs
// (v, s) that the same order gives back from a vector of v and one of s.
// kLaneOfPair<T>[i] is the lane of pair i (AVX2 build).
#if CVN_XEL_AVX2
template <class T>
constexpr int kLaneOfPair[8] = {0, 1, 4, 5, 2, 3, 6, 7};
template <>
constexpr int kLaneOfPair<double>[8] = {0, 2, 1, 3};
inline void split_pairs(cvn::simd::f64x4 a, cvn::simd::f64x4 b, cvn::simd::f64x4 &x, cvn::simd::f64x4 &y) {
  x = _mm256_unpacklo_pd(a.v, b.v), y = _mm256_unpackhi_pd(a.v, b.v);
}
inline void split_pairs(cvn::simd::f32x8 a, cvn::simd::f32x8 b, cvn::simd::f32x8 &x, cvn::simd::f32x8 &y) {
  x = _mm256_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0)), y = _mm256_shuffle_ps(a.v, b.v, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void join_pairs(cvn::simd::f64x4 v, cvn::simd::f64x4 s, cvn::simd::f64x4 &a, cvn::simd::f64x4 &b) {
  a = _mm256_unpacklo_pd(v.v, s.v), b = _mm256_unpackhi_pd(v.v, s.v);
}
inline void join_pairs(cvn::simd::f32x8 v, cvn::simd::f32x8 s, cvn::simd::f32x8 &a, cvn::simd::f32x8 &b) {
  a = _mm256_unpacklo_ps(v.v, s.v), b = _mm256_unpackhi_ps(v.v, s.v);
}
#else
inline void split_pairs(cvn::simd::f64x2 a, cvn::simd::f64x2 b, cvn::simd::f64x2 &x, cvn::simd::f64x2 &y) {
  x = _mm_unpacklo_pd(a.v, b.v), y = _mm_unpackhi_pd(a.v, b.v);
}
inline void split_pairs(cvn::simd::f32x4 a, cvn::simd::f32x4 b, cvn::simd::f32x4 &x, cvn::simd::f32x4 &y) {
  x = _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0)), y = _mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void join_pairs(cvn::simd::f64x2 v, cvn::simd::f64x2 s, cvn::simd::f64x2 &a, cvn::simd::f64x2 &b) {
  a = _mm_unpacklo_pd(v.v, s.v), b = _mm_unpackhi_pd(v.v, s.v);
}
inline void join_pairs(cvn::simd::f32x4 v, cvn::simd::f32x4 s, cvn::simd::f32x4 &a, cvn::simd::f32x4 &b) {
  a = _mm_unpacklo_ps(v.v, s.v), b = _mm_unpackhi_ps(v.v, s.v);
}
#endif

// The plain candidate of X and Y: s = X + Y, and the variate v, w = the
// smaller of X and Y over s, or 1 - w where Y is the smaller, by a select
// rather than a branch, as the choice goes either way as often.  The
// divisor is s held to (0, 1], which keeps the sum of every accepted
// candidate (0 < s <= 1) and gives a refused one no quotient below the
// smaller power (whose underflow would slow the division) nor a zero over
// zero where both powers underflowed.
template <class L>
void plain_candidate(L x, L y, L &v, L &s) {
  using T = typename L::elem;
  s = x + y;
  const L w = min(x, y) / max(min(s, L(T(1))), L(std::numeric_limits<T>::denorm_min()));
  v = select(lt_signalling(y, x), L(T(1)) - w, w);
}

// Each pair (X, Y) of u becomes the plain candidate's (v, s), in place.
template <class T>
void plain_candidates(int count, T *u) {
  using Wide = typename cvn::simd::lanes_of<T>::wide;
  using One = typename cvn::simd::lanes_of<T>::one;
  constexpr int kStep = 2 * Wide::lanes;
  int i = 0;
  for (; i + kStep <= count; i += kStep) {
    Wide a = Wide::load(u + i), b = Wide::load(u + i + Wide::lanes), x, y, v, s;
    split_pairs(a, b, x, y);
    plain_candidate(x, y, v, s);
    join_pairs(v, s, a, b);
    a.store(u + i);
    b.store(u + i + Wide::lanes);
  }
  for (; i < count; i += 2) {
    One v, s;
    plain_candidate(One(u[i]), One(u[i + 1]), v, s);
    u[i] = v.v, u[i + 1] = s.v;
  }
}

#if CVN_XEL_AVX2
// For each mask of the accepted lanes of a split vector, the lanes (in 32-bit
// units) that bring their variates to the front in pair order.
template <class T>
struct PackTable {
  static constexpr int kPairs = 32 / sizeof(T);
  int8_t lanes[1 << kPairs][8];
  constexpr PackTable() : lanes{} {
    constexpr int units = sizeof(T) / 4;
    for (int mask = 0; mask < (1 << kPairs); ++mask) {
      int k = 0;
      for (int i = 0; i < kPairs; ++i)
        if ((mask >> kLaneOfPair<T>[i]) & 1)
          for (int w = 0; w < units; ++w) lanes[mask][k++] = int8_t(units * kLaneOfPair<T>[i] + w);
    }
  }
};
template <class T>
constexpr PackTable<T> kPack{};

inline __m256 as_floats(cvn::simd::f32x8 v) { return v.v; }
inline __m256 as_floats(cvn::simd::f64x4 v) { return _mm256_castpd_ps(v.v); }
#endif

// The variates of the accepted candidates among the m pairs (v, s) of u,
// 0 < s <= 1, in order into r from `written` on until n are written;
// returns the count written.  The AVX2 build takes two vectors of pairs at a
// time while all their lanes fit below n and moves the accepted variates to
// the front of a vector by a permutation its lanes' mask picks (the lanes
// past them land on places that later variates fill).
template <class T>
int take_accepted(int m, const T *u, T *r, int written, int n) {
  int j = 0;
#if CVN_XEL_AVX2
  using Wide = typename cvn::simd::lanes_of<T>::wide;
  constexpr int kPairs = Wide::lanes;
  const Wide zero(T(0)), one(T(1));
  for (; j + kPairs <= m && written + kPairs <= n; j += kPairs) {
    Wide v, sum;
    split_pairs(Wide::load(u + 2 * j), Wide::load(u + 2 * j + kPairs), v, sum);
    const unsigned mask = movemask((zero < sum) & (sum <= one));
    const __m256i lanes =
        _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(kPack<T>.lanes[mask])));
    _mm256_storeu_ps(reinterpret_cast<float *>(r + written), _mm256_permutevar8x32_ps(as_floats(v), lanes));
    written += __builtin_popcount(mask);
  }
#endif
  for (; j < m && written < n; ++j) {
    const T s = u[2 * j + 1];
    if (s > 0 && s <= 1) r[written++] = u[2 * j];
  }
  return written;
}

// X / (X + Y) with X = u^(1/p), Y = v^(1/q), accepted when X + Y <= 1.  The
// plain form divides the smaller of X and Y by X + Y and gives that share w,
// or 1 - w where Y is the smaller.  w is within two roundings of the exact
// share: next to 0 the variate keeps its digits, and next to 1 the error of
// w (below 2^-52 w) is far below half the spacing of the values below 1, so
// that the one rounding of 1 - w gives each of them the law's share rounded
// to nearest.  (X / (X + Y) itself carries the rounding of X + Y, up to a
// unit of that spacing, into a value next to 1.)  In logarithms (below
// kSmallShape, a candidate with ln X or ln Y below ln of the least normal
// value), with d = ln Y - ln X and t = e^-|d|: X + Y <= 1 is
// max(ln X, ln Y) + log1p(t) <= 0, and the variate is likewise 1 - s for
// d <= 0 and s otherwise, s = t / (1 + t) the smaller share.  With hold, an
// s below the normal range is held as ln s = -d - log1p(t).  A positive
// variate below 1/2 of the plain candidates is at least X = u^(1/p): normal
// below kSmallShape, and from it on u^16 (float u^4), below the normal range
// only for a u below 2^-63.8 (float 2^-31.5).  A candidate with a NaN
// (ln u = 0 times an infinite 1/p) is refused in either form.  Each
// candidate of a batch, in either form, leaves its variate and whether it
// is accepted in its pair's place, and the accepted ones are taken in order.
template <class T>
int johnk(QstStreamState *stream, int n, T *r, T p, T q, bool hold) {
  using Wide = typename cvn::simd::lanes_of<T>::wide;
  const T ip = T(1) / p, iq = T(1) / q;
  const bool logs = p < kSmallShape<T> || q < kSmallShape<T>;
  const T normal = value<T>(kExpNormalMin);
  alignas(32) T scales[Wide::lanes];
  for (int i = 0; i < Wide::lanes; i += 2) {
    scales[i] = ip;
    scales[i + 1] = iq;
  }
  const Wide scale = Wide::load(scales), least(normal);
  constexpr int kPairs = kUniforms / 2;
  // The candidates in logarithms, in order: candidate at[k] of the batch
  // with ln X = lx[k], ln Y = ly[k], t[k] and log1p(t[k]) = l[k].
  alignas(32) T u[kUniforms], lx[kPairs], ly[kPairs], t[kPairs], l[kPairs];
  int at[kPairs];
  int status = 0;
  RejectionRun run;
  for (int written = 0; written < n;) {
    const int count = 2 * (n - written) < kUniforms ? 2 * (n - written) : kUniforms;
    status = uniform<T>(stream, count, u, 0, 1);
    if (status < 0) return unmapped_on_failure(status, written, r);
    vm<T>(Fn::Ln, count, u, u);
    const int m = count / 2;
    int k = 0;
    // Candidate j in logarithms, its ln X and ln Y in u: set aside, and 0 to
    // the plain exponential, which so meets no underflow (nor its report).
    auto in_logs = [&](int j) {
      const T a = u[2 * j], b = u[2 * j + 1], d = b - a;
      at[k] = j;
      lx[k] = a;
      ly[k] = b;
      t[k++] = d < 0 ? d : -d;
      u[2 * j] = u[2 * j + 1] = 0;
    };
    if (!logs) {
      for (int i = 0; i < count; i += 2) {
        u[i] = u[i] * ip;
        u[i + 1] = u[i + 1] * iq;
      }
    } else {
      int i = 0;
      for (; i + Wide::lanes <= count; i += Wide::lanes) {
        const Wide x = Wide::load(u + i) * scale;
        x.store(u + i);
        if (const unsigned below = movemask(lt_signalling(x, least)))
          for (int lane = 0; lane < Wide::lanes; lane += 2)
            if ((below >> lane) & 3) in_logs((i + lane) / 2);
      }
      for (; i < count; i += 2) {
        u[i] = u[i] * ip;
        u[i + 1] = u[i + 1] * iq;
        if (u[i] < normal || u[i + 1] < normal) in_logs(i / 2);
      }
    }
    if (k) {
      vm<T>(Fn::Exp, k, t, t);
      vm<T>(Fn::Log1p, k, t, l);
    }
    if (k < m) {
      vm<T>(Fn::Exp, count, u, u);
      plain_candidates(count, u);
    }
    // The candidates in logarithms in their pairs' places: the variate, and
    // 1 for accepted or 2 for refused in the place of X + Y.
    for (int c = 0; c < k; ++c) {
      const T small = t[c] / (T(1) + t[c]);
      u[2 * at[c]] = ly[c] <= lx[c] ? T(1) - small : held_as_log(hold, small) ? (lx[c] - ly[c]) - l[c] : small;
      u[2 * at[c] + 1] = (lx[c] > ly[c] ? lx[c] : ly[c]) + l[c] <= 0 ? T(1) : T(2);
    }
    const int before = written;
    written = take_accepted(m, u, r, written, n);
    if (run.starved(m, written - before))
      return unmapped_on_failure(
          beta_by_inversion(stream, n - written, r + written, double(p), double(q), hold), written, r);
  }
  return status;
}

// The candidates of the log-logistic envelope: m pairs of uniforms (u1, u2)
// into u as (ln u1, ln u2), and ln(1 - u1) into w.
template <class T>
int logistic_pairs(QstStreamState *stream, int m, T *u, T *w) {
  const int status = uniform<T>(stream, 2 * m, u, 0, 1);
  if (status < 0) return status;
  for (int j = 0; j < m; ++j) w[j] = T(1) - u[2 * j];
  vm<T>(Fn::Ln, 2 * m, u, u);
  vm<T>(Fn::Ln, m, w, w);
  return status;
}

// Both shapes above one: log-logistic envelope.
template <class T>
int large_shapes(QstStreamState *stream, int n, T *r, T p, T q) {
  const T A = p + q;
  const T B = vm1<T>(Fn::Sqrt, XEL_SLOT_HA, (A - T(2)) / fma(T(2) * p, q, -A));
  const T G = p + T(1) / B;
  const T L = vm1<T>(Fn::Ln, XEL_SLOT_HA, A);
  const T K = fma(A, L, -constant<T>(0x3FF62E42FEFA39EFull, 0x3FB17218u));  // A ln A - ln 4
  constexpr int kBatch = kUniforms / 2;
  alignas(32) T u[kUniforms], w[kBatch], v[kBatch], e[kBatch];
  int status = 0;
  RejectionRun run;
  for (int written = 0; written < n;) {
    const int m = n - written < kBatch ? n - written : kBatch;
    status = logistic_pairs(stream, m, u, w);
    if (status < 0) return status;
    for (int j = 0; j < m; ++j) v[j] = B * (u[2 * j] - w[j]);
    vm<T>(Fn::Exp, m, v, e);
    for (int j = 0; j < m; ++j) w[j] = fma(e[j], p, q);
    vm<T>(Fn::Ln, m, w, w);  // D
    const int before = written;
    for (int j = 0; j < m && written < n; ++j) {
      const T z = u[2 * j + 1] + (u[2 * j] + u[2 * j]);
      const T t = ((fma(G, v[j], -(A * w[j]))) - z) + K;
      if (t >= 0) {
        const T W = p * e[j];
        r[written++] = W / (q + W);
      }
    }
    if (run.starved(m, written - before))
      return beta_by_inversion(stream, n - written, r + written, double(p), double(q));
  }
  return status;
}

// Both shapes above one with a sum past kLargeShape: the candidates and the
// envelope of large_shapes, with its test and its variate in forms free of
// large terms.  With sp = p/A, sq = q/A, l = ln(u1/(1 - u1)) and V = B l,
//   A D - A ln A = A ln(sq + sp e^V)
//                = p V + A log1p(sq phi(-sp V) + sp phi(sq V)),
// phi(x) = e^x - 1 - x, and G V = p V + l, so the terms p V cancel by hand:
//   G V - A D + A ln A = l - k c l^2 L(y),  k = p q B^2 / A,
//   c = sp psi(-sp V) + sq psi(sq V),  psi(x) = phi(x) / x^2,
//   y = k c l^2 / A,  L(y) = log1p(y) / y,
// with k = (1 - 2/A) / (2 - 1/p - 1/q) and B^2 = k (1/p + 1/q).  The test
// T >= 0 is then -ln(u1 (1 - u1)) - ln u2 - ln 4 - k c l^2 L(y) >= 0, each
// term at most of the size of ln u, and the variate W / (q + W) is
// sp e^V / (1 + sp expm1(V)), or 1 - sq / (1 + sp expm1(V)) when p > q, whose
// small side keeps its digits.  Nothing forms A, p q or A ln A, so no finite
// shapes overflow.  An error e in e^V moves the variate by sqrt(p q / A) e
// of its spread, so expm1 comes from the HA slot; an error e in l moves it
// by under e of its spread, so the logarithms keep the loops' slot.
template <class T>
[[gnu::always_inline]] inline T psi(T x, T expm1x) {
  // Near 0 the series sum x^k / (k + 2)! (below 2^-8 in double to k = 5,
  // below 1/2 in float to k = 7; the next term is below 2^-60 and 2^-28 of
  // the sum); beyond, (expm1(x) - x) / x^2 loses at most 2^9 ulps (double)
  // or 4 ulps (float) to the subtraction.  So c is good to 2^-43 or 2^-21,
  // far below what the test can see.
  constexpr bool wide = sizeof(T) == 8;
  const T edge = wide ? T(0x1p-8) : T(0.5);
  if (!(x > -edge && x < edge)) return (expm1x - x) / (x * x);
  constexpr double c[] = {1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040, 1.0 / 40320, 1.0 / 362880};
  constexpr int last = wide ? 5 : 7;
  T sum = T(c[last]);
  for (int k = last - 1; k >= 0; --k) sum = sum * x + T(c[k]);
  return sum;
}

template <class T>
int huge_shapes(QstStreamState *stream, int n, T *r, T p, T q) {
  const T ip = T(1) / p, iq = T(1) / q;
  const T sp = T(1) / (T(1) + q / p), sq = T(1) / (T(1) + p / q);
  const T iA = sp * ip;  // 1 / A
  const T k = (T(1) - T(2) * iA) / ((T(2) - ip) - iq);
  const T B = vm1<T>(Fn::Sqrt, XEL_SLOT_HA, k * (ip + iq));
  const T ln4 = constant<T>(0x3FF62E42FEFA39EFull, 0x3FB17218u);
  constexpr int kBatch = kUniforms / 2;
  alignas(32) T u[kUniforms], w[kBatch], l[kBatch], v[3 * kBatch], e[3 * kBatch], g[kBatch], y[kBatch];
  int status = 0;
  RejectionRun run;
  for (int written = 0; written < n;) {
    const int m = n - written < kBatch ? n - written : kBatch;
    status = logistic_pairs(stream, m, u, w);
    if (status < 0) return status;
    for (int j = 0; j < m; ++j) {
      l[j] = u[2 * j] - w[j];
      v[j] = B * l[j];
      v[m + j] = -sp * v[j];
      v[2 * m + j] = sq * v[j];
    }
    vm<T>(Fn::Expm1, XEL_SLOT_HA, 3 * m, v, e);
    for (int j = 0; j < m; ++j) {
      const T c = sp * psi(v[m + j], e[m + j]) + sq * psi(v[2 * m + j], e[2 * m + j]);
      g[j] = (k * c) * (l[j] * l[j]);
      y[j] = g[j] * iA;
    }
    vm<T>(Fn::Log1p, XEL_SLOT_HA, m, y, e + m);
    const int before = written;
    for (int j = 0; j < m && written < n; ++j) {
      const T L = y[j] > 0 ? e[m + j] / y[j] : T(1);
      const T t = (-((u[2 * j] + w[j]) + u[2 * j + 1]) - ln4) - g[j] * L;
      if (t >= 0) {
        const T d = T(1) + sp * e[j];
        r[written++] = p <= q ? sp * (T(1) + e[j]) / d : T(1) - sq / d;
      }
    }
    if (run.starved(m, written - before))
      return beta_by_inversion(stream, n - written, r + written, double(p), double(q));
  }
  return status;
}

// u^exponent through a logarithm and an exponential; with `complement`,
// 1 - u^exponent as -expm1(exponent ln u), which keeps the digits of a value
// near 0 that the difference would cancel.  With hold, a u^exponent below
// the normal range is held as exponent ln u.
template <class T>
int power(QstStreamState *stream, int n, T *r, T exponent, bool complement, bool hold) {
  const int status = uniform<T>(stream, n, r, 0, 1);
  if (status < 0) return status;
  vm<T>(Fn::Ln, n, r, r);
  for (int i = 0; i < n; ++i) r[i] = r[i] * exponent;
  if (complement) {
    vm<T>(Fn::Expm1, n, r, r);
    for (int i = 0; i < n; ++i) r[i] = -r[i];
  } else if (!hold) {
    vm<T>(Fn::Exp, n, r, r);
  } else {
    alignas(32) T e[kScaleBlock];
    for (int done = 0; done < n; done += kScaleBlock) {
      const int m = n - done < kScaleBlock ? n - done : kScaleBlock;
      T *x = r + done;
      std::memcpy(e, x, m * sizeof(T));
      vm<T>(Fn::Exp, m, x, x);
      for (int i = 0; i < m; ++i)
        if (held_as_log(hold, x[i])) x[i] = e[i];
    }
  }
  return status;
}

template <class T>
int beta_entry(int method, QstStreamState *stream, int n, T *r, T p, T q, T a, T beta) {
  if (const int refused = null_pointers(stream, n, r)) return refused;
  // A shape of zero or below has no distribution (no method ever accepts a
  // candidate, and the exact inversion has no quantiles to walk).
  if (p <= 0 || q <= 0) return QST_RC_BAD_ARGUMENT;
  FpEnvironment env;
  CallbackMode cb(sizeof(T) == 8 ? _qstdRngBetaErrorCallBack : _qstsRngBetaErrorCallBack);
  const bool clamp = method & QST_METHOD_ACCURATE;
  const Scale s = scale_of(beta, true);
  int status;
  bool mirrored = false;
  if (p < 1 && q < 1) {
    const T c1 = constant<T>(0x3FEB45ACBBF56123ull, 0x3F5A2D66u);
    const T c2 = constant<T>(0xBFEE9986AA602160ull, 0xBF74CC35u);
    if (!(fma(c1 * p, p, q) + c2 <= 0)) return two_piece(method, stream, n, r, p, q, a, beta, true, false, s);
    status = p <= kLimitShape<T> && q <= kLimitShape<T> ? two_points(stream, n, r, p, q)
                                                          : johnk(stream, n, r, p, q, s.lifts);
  } else if (p < 1 && q > 1) {
    return two_piece(method, stream, n, r, p, q, a, beta, false, false, s);
  } else if (p > 1 && q < 1) {
    return two_piece(method, stream, n, r, q, p, a, beta, false, true, s);
  } else if (p > 1 && q > 1) {
    status = p + q > kLargeShape<T> ? huge_shapes(stream, n, r, p, q) : large_shapes(stream, n, r, p, q);
  } else if (p == 1) {
    // 1 - u^(1/q), mapped as the variate itself when it is formed whole.
    const bool whole = q > kLargeShape<T>;
    status = power(stream, n, r, T(1) / q, whole, false);
    mirrored = !whole;
  } else if (q == 1) {
    status = power(stream, n, r, T(1) / p, false, s.lifts);
  } else {
    status = uniform<T>(stream, n, r, a, a + beta);
    if (status >= 0 && clamp) {
      const T top = a + beta;
      for (int i = 0; i < n; ++i) {
        if (a > r[i]) r[i] = a;
        if (top < r[i]) r[i] = top;
      }
    }
    return status;
  }
  if (status >= 0) map_to(n, r, a, beta, mirrored, clamp, s);
  return status;
}

}  // namespace
}  // namespace cvn::rng::dist

using namespace cvn::rng::dist;

CVN_EXPORT int _qstsRngBeta(int method, QstStreamState *stream, int n, float *r, float p, float q, float a,
                            float beta) {
  return beta_entry(method, stream, n, r, p, q, a, beta);
}
CVN_EXPORT int _qstdRngBeta(int method, QstStreamState *stream, int n, double *r, double p, double q,
                            double a, double beta) {
  return beta_entry(method, stream, n, r, p, q, a, beta);
}
