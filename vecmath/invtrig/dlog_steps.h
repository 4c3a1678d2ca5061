// The logarithm steps of the double-precision inverse hyperbolic kernels
// (Asinh, Acosh, Atanh): for a positive normal z, R = round(1/m') from the
// processor's reciprocal estimate of m', z's fraction under the exponent of
// 2^-10, so that R lies from 512 to 1024 for any estimate within 1.5 2^-12;
// r = R 2^(1013 - E), E z's biased exponent, and u0 = z r - 1 exactly, with
// |u0| below 2^-9.  Row R - 512 of a 513-row table holds -ln(R/1024) (HA,
// with -1023 ln 2 folded in, in two parts) or -ln(R/1024) above R = 724 and
// -ln(R/512) up to it (LA, EP: the table of dLn).  And, for the compatible
// build, ln(2a) in double for large a.
#pragma once

#include "vecmath/explog/scalar_1p.h"
#include "vecmath/explog/tables.h"
#include "vecmath/invtrig/dtables.h"
#include "vecmath/invtrig/lanes.h"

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

enum class Accuracy { LA, HA, EP };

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
// the argument that z and zlo left out.
template <Accuracy acc, class L>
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
    if constexpr (acc == Accuracy::LA) {
      return ln2k + (t + fma(log_poly(u, u2), u2, u));
    } else {
      const auto c = [](int i) { return k<L>(kDLog.c[i - 2]); };
      return fma(fma(c(3), u, c(2)), u2, ln2k + (t + u));
    }
  }
}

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

// ln(1 + u + ul) for u >= 0 and a small ul: log1p(u) + ul/(1 + u).
inline double log1p_two(double u, double ul) {
  return explog::log1p_scalar(u) + ul / (1.0 + u);
}

// ln(1 + hi + lo) for hi >= 0 and a smaller lo: the sum rounded, and the
// part of lo that its rounding lost added beside it, since that rounding can
// be a whole last place of the result where the sum and its logarithm lie
// in different binades.
inline double log1p_sum(double hi, double lo) {
  const double u = hi + lo;
  return log1p_two(u, lo - (u - hi));
}

}  // namespace cvn::xel::invtrig
