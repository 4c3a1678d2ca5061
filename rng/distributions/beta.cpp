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
// normal keeps the plain form: X / (X + Y) is then at least X, and exact to
// its last rounding.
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

// X / (X + Y) with X = u^(1/p), Y = v^(1/q), accepted when X + Y <= 1.  In
// logarithms (below kSmallShape, a candidate with ln X or ln Y below ln of
// the least normal value), with d = ln Y - ln X and t = e^-|d|: X + Y <= 1
// is max(ln X, ln Y) + log1p(t) <= 0, and the variate is 1 - s for d <= 0
// and s otherwise, s = t / (1 + t) (the smaller of X / (X + Y) and
// Y / (X + Y), so that a variate near 1 keeps the spacing of the values
// below 1).  With hold, an s below the normal range is held as
// ln s = -d - log1p(t).  A positive X / (X + Y) of the plain candidates is
// at least X = u^(1/p): normal below kSmallShape, and from it on u^16
// (float u^4), below the normal range only for a u below 2^-63.8 (float
// 2^-31.5).  A candidate with a NaN (ln u = 0 times an infinite 1/p) is
// refused in either form.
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
  int at[kPairs + 1];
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
    at[k] = m;
    if (k < m) vm<T>(Fn::Exp, count, u, u);
    const int before = written;
    // X / (X + Y) of the plain candidates j to (not including) `last`.
    auto plain = [&](int j, int last) {
      for (; j < last && written < n; ++j) {
        const T s = u[2 * j] + u[2 * j + 1];
        if (s > 0 && s <= 1) r[written++] = u[2 * j] / s;
      }
    };
    for (int c = 0, j = 0; c <= k && written < n; j = at[c++] + 1) {
      plain(j, at[c]);
      if (c == k || written == n) break;
      if ((lx[c] > ly[c] ? lx[c] : ly[c]) + l[c] <= 0) {
        const T small = t[c] / (T(1) + t[c]);
        r[written++] = ly[c] <= lx[c] ? T(1) - small : held_as_log(hold, small) ? (lx[c] - ly[c]) - l[c] : small;
      }
    }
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
  cvn::rng::OwnEnvironment env;
  return beta_entry(method, stream, n, r, p, q, a, beta);
}
CVN_EXPORT int _qstdRngBeta(int method, QstStreamState *stream, int n, double *r, double p, double q,
                            double a, double beta) {
  cvn::rng::OwnEnvironment env;
  return beta_entry(method, stream, n, r, p, q, a, beta);
}
