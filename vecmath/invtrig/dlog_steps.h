// The logarithm steps of the double-precision inverse hyperbolic kernels
// (Asinh, Acosh, Atanh): for a positive normal z, R = round(1/m') from the
// processor's reciprocal estimate of m', z's fraction under the exponent of
// 2^-10, so that R lies from 512 to 1024 for any estimate within 1.5 2^-12;
// r = R 2^(1013 - E), E z's biased exponent, and u0 = z r - 1 exactly, with
// |u0| below 2^-9.  Row R - 512 of a 513-row table holds -ln(R/1024) (HA,
// with -1023 ln 2 folded in, in two parts) or -ln(R/1024) above R = 724 and
// -ln(R/512) up to it (LA, EP: the table of dLn).  Before them, the steps
// that form the argument: 1 + w as a head and a tail, the scaled argument of
// the large lanes, and the square root of Asinh and Acosh.  And, for the
// compatible build, ln(2a) in double for large a and the kernels that call
// a function in double one element at a time.
#pragma once

#include "vecmath/explog/scalar_1p.h"
#include "vecmath/explog/tables.h"
#include "vecmath/invtrig/dtables.h"
#include "vecmath/invtrig/lanes.h"
#include "vecmath/polynomial.h"

namespace cvn::xel::invtrig {

struct DLogConstants {
  uint64_t fraction, scaled, exponent, scale_base;
  uint64_t ln2_hi, ln2_lo, ln2, table_switch, bias_high, bias_low;
  uint64_t c[4];  // c2 .. c5 of ln(1 + u)
};
inline constexpr DLogConstants kDLog = {
    0x000FFFFFFFFFFFFF, 0x3F50000000000000, 0x7FF0000000000000, 0x7F40000000000000,
    0x3FE62E42FEFA0000, 0x3D7CF79ABC9E0000, 0x3FE62E42FEFA39EF, 0x4086A00000000000,
    0x408FF80000000000, 0x408FF00000000000,
    {0xBFDFFFFFFFFFF81F, 0x3FD55555555543C5, 0xBFD0000148058EE1, 0x3FC9999CACDB4D0A},
};

// The logarithm's argument and the square roots before it.
struct DArgumentConstants {
  uint64_t cut;           // the head of 1 + w: 42 fraction bits
  uint64_t uncut;         // 2^-31: below it 1 + w is not cut
  uint64_t large;         // 2^30: from it on the large lanes' own argument
  uint64_t large_scale;   // 2^-30
  uint64_t large_offset;  // 31: ln(2a) = ln(a 2^-30) + 31 ln 2
  uint64_t root_head;     // the head of a radicand: 28 fraction bits
  uint64_t seed;          // the reciprocal-square-root estimate: 11 fraction bits
};
inline constexpr DArgumentConstants kDArgument = {
    0xFFFFFFFFFFFFFC00, 0x3E00000000000000, 0x41D0000000000000, 0x3E10000000000000,
    0x403F000000000000, 0xFFFFFFFFFF000000, 0xFFFFFE0000000000,
};

enum class Accuracy { LA, HA, EP };

// Where a kernel's logarithm of 1 + w departs from the common steps:
// `la_carry`, LA also carries the part of u that its sum lost (Acosh);
// `small_w`, w may lie below 2^-31 (not so for Acosh, whose w exceeds
// sqrt(2 (x - 1)) > 2^-26).
struct LogOptions {
  bool la_carry = false;
  bool small_w = true;
};

#if CVN_XEL_AVX2

template <class L>
struct LogReduced {
  L E;   // z's biased exponent
  L R;   // 512 .. 1024
  L r;   // R 2^(1013 - E)
  L u0;  // z r - 1
  typename L::I row;  // R - 512
};
template <class L>
[[gnu::always_inline]] inline LogReduced<L> log_reduce(L z) {
  using I = typename L::I;
  const DLogConstants &c = kDLog;
  LogReduced<L> q;
  q.E = to_double(srl(as_int(z), 52));
  const L m = as_float((as_int(z) & splat<L>(c.fraction)) | splat<L>(c.scaled));
  q.R = round_even(reciprocal_estimate(m));
  q.r = q.R * as_float(splat<L>(c.scale_base) - (as_int(z) & splat<L>(c.exponent)));
  q.u0 = fma(z, q.r, L(-1.0));
  q.row = (as_int(q.R + L(0x1p52)) & I(0x7FF)) - I(512);  // R's value in the low bits
  return q;
}

// HA's row: (hi, lo) with hi + lo = -ln(R/1024) - 1023 ln 2.
template <class L>
[[gnu::always_inline]] inline void log_row_ha(const LogReduced<L> &q, L &hi, L &lo) {
  lookup_pair(doubles(dlog_ha_bits), sll(q.row, 1), hi, lo);
}
// LA's and EP's row and the exponent count K less the row's bias.
template <class L>
[[gnu::always_inline]] inline L log_row(const LogReduced<L> &q, L K, L &count) {
  const DLogConstants &c = kDLog;
  count = K - select(q.R > k<L>(c.table_switch), k<L>(c.bias_high), k<L>(c.bias_low));
  return lookup(explog::doubles(explog::dln_bits), q.row);
}
// ln(1 + u) - u - c2 u^2 - c3 u^3 ... as P with P = u^2 (c4 + c5 u) + (c2 + c3 u).
template <class L>
[[gnu::always_inline]] inline L log_poly(L u, L u2) {
  const auto c = [](int i) { return k<L>(kDLog.c[i - 2]); };
  return fma(u2, fma(c(5), u, c(4)), fma(c(3), u, c(2)));
}

// ln(z + zlo) + E ln 2 for the z that q reduced, E its exponent count
// (z's biased exponent, offset where the caller scaled z): u = u0 + zlo r,
// the row, and ln(1 + u) of degree 5 (HA, LA) or 3 (EP).  HA also carries
// to the end the part of u that its sum lost and extra r, a low part of
// the argument that z and zlo left out; LA carries the first with
// `la_carry`.
template <Accuracy acc, LogOptions options = LogOptions{}, class L>
[[gnu::always_inline]] inline L log_finish(const LogReduced<L> &q, L E, L zlo, L extra) {
  const L v = zlo * q.r;
  const L u = q.u0 + v;
  const L u2 = u * u;
  if constexpr (acc == Accuracy::HA) {
    L hi, lo;
    log_row_ha(q, hi, lo);
    const L A = fma(k<L>(kDLog.ln2_hi), E, hi);
    const L B = fma(E, k<L>(kDLog.ln2_lo), lo);
    const L S = A + u;
    const L w = fma(extra, q.r, v - (u - q.u0));
    const L P = fma(log_poly(u, u2), u2, w);
    return (P + (B + (u - (S - A)))) + S;
  } else {
    L kk;
    const L t = log_row(q, E, kk);
    const L ln2k = k<L>(kDLog.ln2) * kk;
    if constexpr (acc == Accuracy::LA && options.la_carry) {
      return ln2k + (t + (u + fma(log_poly(u, u2), u2, v - (u - q.u0))));
    } else if constexpr (acc == Accuracy::LA) {
      return ln2k + (t + fma(log_poly(u, u2), u2, u));
    } else {
      const auto c = [](int i) { return k<L>(kDLog.c[i - 2]); };
      return fma(fma(c(3), u, c(2)), u2, ln2k + (t + u));
    }
  }
}

// 1 + w for w > -1 as a head and the tail that the head leaves: the head
// cut to 42 fraction bits in LA and HA, so that z r - 1 in the logarithm's
// reduction stays exact, unless |w| < 2^-31 (there r = 1 and z - 1 is exact
// as it stands).  The tail is exact: the smaller term, plus what the head
// took from the larger.
template <class L>
struct HeadTail {
  L hi, lo;
};
template <Accuracy acc, LogOptions options, class L>
[[gnu::always_inline]] inline HeadTail<L> one_plus_parts(L w) {
  const L one = L(1.0), a = max(one, w), b = min(one, w);
  const L s = a + b;
  L hi = s;
  if constexpr (acc != Accuracy::EP && options.small_w)
    hi = select(magnitude(w) < k<L>(kDArgument.uncut), s, masked(s, kDArgument.cut));
  else if constexpr (acc != Accuracy::EP)
    hi = masked(s, kDArgument.cut);
  return {hi, b + (a - hi)};
}

// ln(1 + w + extra): w > -1, extra a low part of w that only HA carries.
template <Accuracy acc, class L>
[[gnu::always_inline]] inline L log_one_plus(L w, L extra) {
  const HeadTail<L> s = one_plus_parts<acc, LogOptions{}>(w);
  const LogReduced<L> q = log_reduce(s.hi);
  return log_finish<acc>(q, q.E, s.lo, extra);
}

// The same, and in the lanes of `large` ln(2a) instead, as ln(a 2^-30) +
// 31 ln 2 (the scaling is exact and keeps the reduction's r = R 2^(1013 -
// E) a normal number; w and extra of those lanes are dropped).
template <Accuracy acc, LogOptions options = LogOptions{}, class L>
[[gnu::always_inline]] inline L log_one_plus_or_twice(L w, L extra, typename L::M large, L a) {
  const HeadTail<L> s = one_plus_parts<acc, options>(w);
  const LogReduced<L> q = log_reduce(select(large, a * k<L>(kDArgument.large_scale), s.hi));
  const L E = q.E + select(large, k<L>(kDArgument.large_offset), L(0.0));
  return log_finish<acc, options>(q, E, select(large, L(0.0), s.lo), select(large, L(0.0), extra));
}

// sqrt(t + tl) = (a + b)(1 + g) for a positive t and a small tl: y the
// reciprocal-square-root estimate of t's head th (28 fraction bits) cut to
// 11 fraction bits, a = th y exact, b = y (tl + (t - th)), e = 1 - y a - y
// b, and g = e G(e) of (1 - e)^(-1/2) - 1, G's coefficients from the
// highest degree down.
template <class L>
struct RootSteps {
  L a, b, g;
};
template <const auto &coefficients, class L>
[[gnu::always_inline]] inline RootSteps<L> root_steps(L t, L tl) {
  const L th = masked(t, kDArgument.root_head);
  const L tlo = tl + (t - th);
  const L y = masked(rsqrt_estimate_double(th), kDArgument.seed);
  const L a = th * y, b = y * tlo;
  const L e = fnma(y, b, fnma(y, a, L(1.0)));
  return {a, b, e * horner_fused(e, coefficients)};
}
// The root less a, b + g (a + b), to add to a (or to what a is added to).
template <class L>
[[gnu::always_inline]] inline L root_rest(const RootSteps<L> &r) {
  return fma(r.g, r.a + r.b, r.b);
}

#else

// The compatible build's kernels: one element at a time, F::flagged(x) the
// elements for the rare-case routine, F::of(a) the function in double (for
// an odd function of a = |x|, the sign put back).  The unit-stride kernel
// reads no mode and keeps the caller's rounding and flushing, with the x87
// unit at 53 bits; the strided one reads the mode and reports under
// F::strided_name.
template <class F, bool unit_stride>
struct ElementKernel : F {
  static constexpr const char *name = unit_stride ? F::name : F::strided_name;
  using V = f64x1;
  using StridedV = f64x1;
  static constexpr cvn::xel::Env env = unit_stride ? cvn::xel::Env::caller_rounding_x87_53 : F::env;
  static constexpr int unit_block = unit_stride ? 1 : 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = F::flagged(x);
    const L xs = parked(x, rare, F::fill);
    if constexpr (F::odd) return with_sign(L(F::of(magnitude(xs).v)), sign_of(xs));
    return L(F::of(xs.v));
  }
};

#endif

// ln(2a) for a >= 2^27 in double: a = 2^m f, f in [1, 2), ln f = log1p(f -
// 1) with f - 1 exact, (m + 1) ln 2 in two parts (the high one's products
// exact).
inline double ln_twice(double a) {
  const uint64_t b = bits(a);
  const int m = (int)(b >> 52) - 1023;
  const double f = from_bits64((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double n = m + 1.0;
  return n * from_bits64(kDLog.ln2_hi) +
         (explog::log1p_scalar(f - 1.0) + n * from_bits64(kDLog.ln2_lo));
}

// ln(1 + u + ul) for u >= 0 and a tail ul of about an ulp of u: ul/(1 + u)
// joins log1p's low-order terms, so that the result is rounded once (added
// to log1p(u) rounded, it costs up to half an ulp more).
inline double log1p_two(double u, double ul) { return explog::log1p_scalar(u, ul); }

// ln(1 + hi + lo) for hi >= 0 and a smaller lo: the sum rounded, and the
// part of lo that its rounding lost carried as the tail, since that
// rounding can be a whole last place of the result where the sum and its
// logarithm lie in different binades.
inline double log1p_sum(double hi, double lo) {
  const double u = hi + lo;
  return log1p_two(u, lo - (u - hi));
}

}  // namespace cvn::xel::invtrig
