// Sine and cosine, double precision ("vdSinCos"): r1 = sin x, r2 = cos x.
//
// HA:  |x| = N pi/256 + r + r_lo (pi/256 in three parts) up to 65536.0035;
//      above, the reduction of any size by 2 pi/512 (trig/dreduce.h) gives
//      the row and r + r_lo instead.  Both results from the 512-row table of
//      sines and cosines of j pi/256 (row j for the sine, row j + 128 for the
//      cosine) and short polynomials in r, in head-and-tail arithmetic.
// LA:  |x| = N pi + rs and |x| = (N +- 1/2) pi + rc up to 2^23 (pi in three
//      parts), both results from one odd polynomial of degree 15; above, the
//      HA path.
// EP:  the same with pi in two parts and a polynomial of degree 9 (absolute
//      error about 7e-9); above 2^23 the rare-case routine: the scalar
//      reduction by pi/2 (trig/dreduce.h) and a 64-row table of steps of
//      pi/32, within about half an ulp.
// The sine gets the sign of x by a bit flip and the cosine none, so
// sin(-x) = -sin x and cos(-x) = cos x bit for bit.  Only the infinities are
// errors (domain, default NaN in both results).  The compatible build runs
// HA in all slots, with every fused step rounded twice (mul_add).
//
// The policies live in this header so that the complex CIS kernels, which
// store the same pair as (cos x, sin x), run them too.
#pragma once

#include <cmath>

#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/trig/dparts.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::trig;
using cvn::xel::Two;

struct Constants {
  uint64_t ha_limit;      // 65536.0035, the double nearest the multiple of pi/256 above 2^16
  uint64_t k256;          // 256/pi
  uint64_t p256[3];       // -pi/256 in 31 + 32 bits and the rounded rest
  uint64_t s[2];          // sin r - r = r^3 (S1 + S2 r^2): S2, S1
  uint64_t c[3];          // cos r - 1 = r^2 (C1 + C2 r^2 + C3 r^4): C3, C2, C1
  uint64_t limit;         // 2^23, the end of the LA and EP main paths
  uint64_t inv_pi;        // 1/pi
  uint64_t pi[3];         // -pi in three parts
  uint64_t la[7];         // T7 .. T1
  uint64_t ep[4];         // U4 .. U1
  // EP rare-case routine
  uint64_t k32;           // 32/pi
  uint64_t pi32[3];       // pi/32 in 31 + 32 bits and the rounded rest
  uint64_t w[4];          // W4 .. W1: 1/9!, -1/7!, 1/5!, -1/3!
  uint64_t x[4];          // X4 .. X1: 1/8!, -1/6!, 1/4!, -1/2
};
constexpr Constants C = {
    0x40F000000E4DB24C, 0x40545F306DC9C883,
    {0xBF8921FB54400000, 0xBD60B4611A600000, 0xBB33198A2E037073},
    {0x3F81110FABB3551C, 0xBFC5555555554448},
    {0xBF56C16AB163B2D7, 0x3FA5555555554CCF, 0xBFE0000000000000},
    0x4160000000000000, 0x3FD45F306DC9C883,
    {0xC00921FB54442D18, 0xBCA1A62633145C06, 0xB95C1CD129024E09},
    {0xBD69F0D60811AAC8, 0x3DE60E6857A2F220, 0xBE5AE63546002231, 0x3EC71DE38030FEA0,
     0xBF2A01A019A5B86D, 0x3F8111111110A4A6, 0xBFC55555555554A7},
    {0x3EC5D4567512BBD5, 0xBF29F67D9395D587, 0x3F8110EA968A0185, 0xBFC55554AD3EAF1F},
    0x40245F306DC9C883,
    {0x3FB921FB54400000, 0x3D90B4611A600000, 0x3B63198A2E037073},
    {0x3EC71DE3A556C734, 0xBF2A01A01A01A01A, 0x3F81111111111111, 0xBFC5555555555555},
    {0x3EFA01A01A01A01A, 0xBF56C16C16C16C17, 0x3FA5555555555555, 0xBFE0000000000000},
};

template <class L>
L k(uint64_t bits) {
  return L::from_bits(bits);
}

// An infinity gives the default NaN in both results and a domain error; a
// NaN comes back quiet in both; a finite argument leaves the results alone.
int32_t inf_nan_pair(const double *x, double *s, double *c) {
  const int32_t status = inf_nan_rare(x, s);
  if ((std::bit_cast<uint64_t>(*x) & 0x7FF0000000000000) == 0x7FF0000000000000) *c = *s;
  return status;
}

// |x| = N pi/256 + r + r_lo for |x| up to the HA limit, j = N mod 512.  The
// first step is exact (N P1 has at most 54 bits and cancels |x|'s head);
// r_lo carries the rounding error of r and the third part.
template <class L>
TrigReduced<L> reduce_pi256_pair(L ax) {
  using I = typename L::I;
  const L S = k<L>(kShifter);
  const L y = mul_add(ax, k<L>(C.k256), S), N = y - S;
  const L A = mul_add(N, k<L>(C.p256[0]), ax);
  const L r = mul_add(N, k<L>(C.p256[1]), A);
  const L e = mul_add(k<L>(C.p256[1]), N, A - r);
  return {as_int(y) & I(511), r, mul_add(N, k<L>(C.p256[2]), e)};
}

// sin(t_j + r + r_lo) from row j = (Clo, Chi, Shi, Slo) of the 512-row table,
// t_j = j pi/256, sp = sin r - r and cp = cos r - 1: the head Shi + Cs r
// (Chi r exact, a power of two) and, added last, the rounding errors of the
// head, r_lo (cos t_j - r sin t_j), Cs sp, Shi cp and Slo.
template <class L>
[[gnu::always_inline]] inline L from_row(typename L::I j, L r, L r_lo, L sp, L cp) {
  L Clo, Chi, Shi, Slo;
  gather_row4(doubles(cvn_xel_kernel_dSin_table), sll(j, 2), Clo, Chi, Shi, Slo);
  const L Cs = Clo + Chi;
  const L u = mul_add(Chi, r, Shi);
  const L H = mul_add(Clo, r, u);
  L lo = mul_add(mul_add(-Shi, r, Cs), r_lo, Slo);
  lo = mul_add(Cs, sp, lo);
  lo = lo + mul_add(Clo, r, u - H);
  lo = mul_add(Shi, cp, lo);
  const L e2 = mul_add(Chi, r, Shi - u);
  return H + (e2 + lo);
}

// sin|x| and cos|x| from a reduction by pi/256 (rows j and j + 128).  The
// evaluations of the reduced argument are in the caller's code, whatever
// else the unit holds: called, their vectors go through memory both ways.
template <class L>
[[gnu::always_inline]] inline Two<L> from_reduced(const TrigReduced<L> &t) {
  using I = typename L::I;
  const L z = t.hi * t.hi;
  const L sp = t.hi * (z * mul_add(k<L>(C.s[0]), z, k<L>(C.s[1])));
  const L cp = z * mul_add(z, mul_add(k<L>(C.c[0]), z, k<L>(C.c[1])), k<L>(C.c[2]));
  return {{from_row(t.j, t.hi, t.lo, sp, cp), from_row((t.j + I(128)) & I(511), t.hi, t.lo, sp, cp)}};
}

template <class L>
Two<L> select(typename L::M m, const Two<L> &a, const Two<L> &b) {
  return {{select(m, a.v[0], b.v[0]), select(m, a.v[1], b.v[1])}};
}

// The large-argument path's evaluation, out of line for the main paths
// other than HA's: inline beside theirs, it slowed their passes of ordinary
// arguments (vdSinCos LA strided, 1000 elements on AMD EPYC: 5.27 us
// inline, 4.49 called).
template <class L>
[[gnu::noinline]] Two<L> large_path(L ax) {
  return from_reduced(cvn_xel_kernel_dTrigReduceLarge(ax));
}

struct SinCosBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdSinCos";
  static constexpr int results = 2;
};

// sin x and cos x from sin|x| and cos|x|.
template <class L>
Two<L> with_sign_of(L x, const Two<L> &y) {
  return {{flip(y.v[0], sign_of(x)), y.v[1]}};
}

// A policy whose lanes beyond its main path go to the HA large-argument
// path: Self gives the limit and main_path(|x|) = {sin|x|, cos|x|}.  The
// frame tests a pass's lanes first and runs the main path alone when none
// lies beyond.
template <class Self>
struct MainOrLarge : SinCosBase {
  static int32_t callout(const double *x, double *s, double *c) { return inf_nan_pair(x, s, c); }
  template <class L>
  static Two<L> compute(L x, typename L::M &rare) {
    const L ax = abs(x);
    const typename L::M large = above(ax, Self::limit);
    rare = large;
    if (__builtin_expect(movemask(large) == 0, 1)) return with_sign_of(x, Self::main_path(ax));
    rare = inf_or_nan(ax);
    return with_sign_of(x, Self::with_large(ax, large));
  }
  // main_path(|x|) in every lane, except where `large` holds: there the main
  // path sees 0 (so it raises no flag for those lanes) and the results are
  // those of the HA large-argument path; its infinities and NaNs go to the
  // rare-case routine.
  template <class L>
  static Two<L> with_large(L ax, typename L::M large) {
    return select(large, large_path(ax), Self::main_path(select(large, L(0.0), ax)));
  }
  template <class L>
  static typename L::M flags(L x) {
    return above(abs(x), Self::limit);
  }
  template <class L>
  static Two<L> unflagged(L x) {
    return with_sign_of(x, Self::main_path(abs(x)));
  }
};

struct SinCosHA : MainOrLarge<SinCosHA> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr uint64_t limit = C.ha_limit;
  template <class L>
  static Two<L> main_path(L ax) {
    return from_reduced(reduce_pi256_pair(ax));
  }
  // The large lanes' reduction in place of the main path's, so that one
  // evaluation from the table rows serves both: a second copy of it in the
  // loop slowed the passes of ordinary arguments (vdSinCos HA, 1000
  // elements on AMD EPYC: 3.41 us against 3.21 us before the evaluations
  // were inline).
  template <class L>
  static Two<L> with_large(L ax, typename L::M large) {
    return from_reduced(
        select(large, cvn_xel_kernel_dTrigReduceLarge(ax), reduce_pi256_pair(select(large, L(0.0), ax))));
  }
};

// The EP rare-case routine's sine and cosine from x = q pi/2 + R + R_lo
// (|R| about pi/4 at most): R = K pi/32 + rr + rlo with rows (j + 16 q) mod 64
// and (j + 16 q + 16) mod 64 of the table of steps of pi/32, each row
// (Clo, Shi, Slo, Chi) evaluated as the HA rows are, with Taylor polynomials
// for |rr| <= pi/64.  Every fused step is a mul_add, so that the compatible
// build runs it with separate roundings.
[[maybe_unused]] void sin_cos_ep_reduced(int q, double R, double R_lo, double *s_out, double *c_out) {
  const auto c = [](uint64_t b) { return std::bit_cast<double>(b); };
  const double S = c(kShifter);
  const double y = mul_add(R, c(C.k32), S);
  const int32_t j = (int32_t)(uint32_t)std::bit_cast<uint64_t>(y);
  const double K = y - S;
  const double tt = K * c(C.pi32[1]);
  const double A = mul_add(-K, c(C.pi32[0]), R);
  const double rr = A - tt;
  const double rlo = mul_add(-K, c(C.pi32[2]), (A - rr) - tt) + R_lo;
  const double z = rr * rr;
  const double sp = (z * horner(f64x1(z), C.w).v) * rr;
  const double cp = horner(f64x1(z), C.x).v * z;
  const auto row = [&](int i) {
    const double *T = doubles(cvn_xel_kernel_dSin_EP_table) + 4 * i;
    const double Clo = T[0], Shi = T[1], Slo = T[2], Chi = T[3];
    const double Cs = Clo + Chi;
    const double u = Chi * rr + Shi;
    const double H = Clo * rr + u;
    double lo = mul_add(mul_add(-Shi, rr, Cs), rlo, Slo);
    const double e2 = Chi * rr + (Shi - u);
    const double tl = Clo * rr + (u - H);
    lo = (lo + e2) + tl;
    lo = mul_add(Cs, sp, lo);
    lo = mul_add(Shi, cp, lo);
    return H + lo;
  };
  *s_out = row((j + 16 * q) & 63);
  *c_out = row((j + 16 * q + 16) & 63);
}

#if CVN_XEL_AVX2

// ... of a finite |x| > 2^23, reduced by pi/2 (trig/dreduce.h).
void sin_cos_ep_large(double x, double *s_out, double *c_out) {
  double out[2];
  const int q = cvn_xel_kernel_dSin_EP_reduce(x, out);
  sin_cos_ep_reduced(q, out[0], out[1], s_out, c_out);
}

// The LA and EP main path, |x| up to 2^23: N the integer nearest |x|/pi,
// rs = |x| - N pi, rc = |x| - (N +- 1/2) pi with the half of the sign of the
// remainder before the last part of pi, so that |rc| <= pi/2; then
// sin|x| = (-1)^N P(rs) and cos|x| = -+(-1)^N P(rc), P(r) = r + r^3 q(r^2).
template <int Parts, class L, size_t D>
[[gnu::always_inline]] inline Two<L> sin_cos_by_pi(L ax, const uint64_t (&q)[D]) {
  using I = typename L::I;
  const L S = k<L>(kShifter);
  const L y = fma(ax, k<L>(C.inv_pi), S), N = y - S;
  const I parity = sll(as_int(y), 63);
  const L v = fma(k<L>(C.pi[1]), N, fma(k<L>(C.pi[0]), N, ax));
  const I v_sign = sign_of(v);
  const L rs = Parts == 3 ? fma(N, k<L>(C.pi[2]), v) : v;
  const auto P = [&q](L r) {
    const L z = r * r;
    return fma(z * horner_fused(z, q), r, r);
  };
  // At zero the cosine is exactly 1.  A single element there (a zero, or the
  // zero that stands for an element of the rare-case routine) branches before
  // rc: P(rc) at rc = -pi/2 raises inexact, which sin 0 and cos 0 do not, and
  // the select below leaves it to the compiler whether rc is computed.
  if constexpr (L::lanes == 1)
    if (ax.v == 0.0) return {{flip(P(rs), parity), L(1.0)}};
  const L M = N + flip(L(0.5), v_sign);
  const L w = fma(k<L>(C.pi[1]), M, fma(k<L>(C.pi[0]), M, ax));
  const L rc = Parts == 3 ? fma(M, k<L>(C.pi[2]), w) : w;
  const L s = flip(P(rs), parity);
  const L c = flip(P(rc), parity ^ v_sign ^ I(int64_t(kSignBit)));
  return {{s, select(ax == L(0.0), L(1.0), c)}};
}

struct SinCosLA : MainOrLarge<SinCosLA> {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static constexpr uint64_t limit = C.limit;
  template <class L>
  static Two<L> main_path(L ax) {
    return sin_cos_by_pi<3>(ax, C.la);
  }
};

struct SinCosEP : SinCosBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static int32_t callout(const double *x, double *s, double *c) {
    if (inf_or_nan(f64x1(*x)).v) return inf_nan_pair(x, s, c);
    sin_cos_ep_large(*x, s, c);
    return XEL_ERRSTATUS_NONE;
  }
  template <class L>
  static Two<L> compute(L x, typename L::M &rare) {
    rare = flags(x);
    return with_sign_of(x, sin_cos_by_pi<2>(select(rare, L(0.0), abs(x)), C.ep));
  }
  template <class L>
  static typename L::M flags(L x) {
    return above(abs(x), C.limit);
  }
  template <class L>
  static Two<L> unflagged(L x) {
    return with_sign_of(x, sin_cos_by_pi<2>(abs(x), C.ep));
  }
};

#endif

}  // namespace
