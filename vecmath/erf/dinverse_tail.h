// The far tail of the double-precision inverse complementary error function
// and inverse normal distribution function in double-double arithmetic, and
// the rare-case routines of their kernels built on it.
//
// For 0 < y < 2^-53 + 2^-73 (subnormals included):
//   erfcinv(y) = t P(t) / Q(t),  t = sqrt(-ln y),
// P and Q of degree 11 with double-double coefficients, one row for
// y >= 2^-53 and one below.  ln y = k ln 2 - ln T[j] + ln(1 + R) with
// R = m T[j] - 1 small; sqrt(w) = 2^h S[j] sqrt(1 + rho) with
// rho = w 2^-2h T[j] - 1.  Every step is an IEEE double operation rounded to
// nearest; the pairs carry about 106 bits and are rounded to double only at
// the end, which leaves the value within about 2e-22 relative before that
// rounding: correctly rounded except within a few millionths of an ulp of a
// midpoint.  Phi^-1(p) = -sqrt 2 erfcinv(2p) runs the same steps on 2p
// (exact) and multiplies the unrounded pair by sqrt 2 in double-double.
//
// Each step is evaluated exactly as written: no reassociation, no
// contraction, no wider format.  The AVX2 build fuses the steps written
// fma(); the compatible build rounds their product first (`Fused` false),
// which changes nothing where the product is exact (the residuals, the
// power-of-two scalings, the error terms of Dekker's product).
//
// The routines take any double and return XEL_ERRSTATUS_NONE, _DOMAIN or
// _DIVBYZERO; they call nothing and never report.  The three accuracy
// routines of a function are one routine.  The kernels call, per flagged
// lane, with the lane's argument copy and result slot:
//   AVX2 build        cvn_xel_kernel_dErfcInv_{LA,HA,EP}_callout
//                     cvn_xel_kernel_dCdfNormInv_{LA,HA,EP}_callout
//   compatible build  cvn_xel_kernel_dErfcInv_callout
//                     cvn_xel_kernel_dCdfNormInv_callout
// erfcinv_callout / cdfnorminv_callout below name the routine of a slot in
// either build.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/erf/dinverse_tail_tables.h"
#include "vecmath/simd.h"

extern "C" {
#if CVN_XEL_AVX2
int32_t cvn_xel_kernel_dErfcInv_LA_callout(const double *in, double *out);
int32_t cvn_xel_kernel_dErfcInv_HA_callout(const double *in, double *out);
int32_t cvn_xel_kernel_dErfcInv_EP_callout(const double *in, double *out);
int32_t cvn_xel_kernel_dCdfNormInv_LA_callout(const double *in, double *out);
int32_t cvn_xel_kernel_dCdfNormInv_HA_callout(const double *in, double *out);
int32_t cvn_xel_kernel_dCdfNormInv_EP_callout(const double *in, double *out);
#else
int32_t cvn_xel_kernel_dErfcInv_callout(const double *in, double *out);
int32_t cvn_xel_kernel_dCdfNormInv_callout(const double *in, double *out);
#endif
}

namespace cvn::xel::erf {

using Callout = int32_t (*)(const double *, double *);

// The routine of slot XEL_SLOT_LA, _HA or _EP in this build.
#if CVN_XEL_AVX2
constexpr Callout erfcinv_callout[3] = {cvn_xel_kernel_dErfcInv_LA_callout,
                                        cvn_xel_kernel_dErfcInv_HA_callout,
                                        cvn_xel_kernel_dErfcInv_EP_callout};
constexpr Callout cdfnorminv_callout[3] = {cvn_xel_kernel_dCdfNormInv_LA_callout,
                                           cvn_xel_kernel_dCdfNormInv_HA_callout,
                                           cvn_xel_kernel_dCdfNormInv_EP_callout};
#else
constexpr Callout erfcinv_callout[3] = {cvn_xel_kernel_dErfcInv_callout,
                                        cvn_xel_kernel_dErfcInv_callout,
                                        cvn_xel_kernel_dErfcInv_callout};
constexpr Callout cdfnorminv_callout[3] = {cvn_xel_kernel_dCdfNormInv_callout,
                                           cvn_xel_kernel_dCdfNormInv_callout,
                                           cvn_xel_kernel_dCdfNormInv_callout};
#endif

namespace dd {

// a b + c: one rounding when fused, else the product rounded first.
template <bool Fused>
[[gnu::always_inline]] inline double fma(double a, double b, double c) {
  if constexpr (Fused)
    return std::fma(a, b, c);
  else
    return a * b + c;
}

inline double pow2(int e) { return std::bit_cast<double>(uint64_t(1023 + e) << 52); }

struct Halves {
  double head, tail;
};
// head + tail = a, head of at most 26 (Split27) or 21 (Split32) bits.
[[gnu::always_inline]] inline Halves split(double a, double factor) {
  const double s = a * factor;
  const double head = s - (s - a);
  return {head, a - head};
}

// The error of p = a b, exactly, from the halves of both factors: every
// partial product and partial sum is exact.
template <bool Fused>
[[gnu::always_inline]] inline double product_error(Halves a, Halves b, double p) {
  return fma<Fused>(a.tail, b.tail,
                    fma<Fused>(a.tail, b.head, fma<Fused>(a.head, b.tail, fma<Fused>(a.head, b.head, -p))));
}

struct Pair {
  double high, low;
};

// s + e = a + b exactly.
[[gnu::always_inline]] inline Pair two_sum(double a, double b) {
  const double s = a + b;
  const double t = b - s;
  return {s, (a + t) + (b - (s + t))};
}

// c + r z for pairs, r's high part split into `r_halves`.
template <bool Fused>
[[gnu::always_inline]] inline Pair horner_step(const DDPair &c, Pair r, Halves r_halves, Pair z,
                                               Halves z_halves) {
  const double p = z.high * r.high;
  const double e = product_error<Fused>(z_halves, r_halves, p);
  const double x = fma<Fused>(r.high, z.low, z.high * r.low);
  const Pair s = two_sum(p, c.high);
  return {s.high, s.low + ((e + x) + c.low)};
}

// k0 + k1 z + ... + k11 z^11 as a pair; the first step uses k11's stored halves.
template <bool Fused>
[[gnu::always_inline]] inline Pair polynomial(const TailRow &k, Pair z, double split27) {
  const Halves zh = split(z.high, split27);
  Pair r = {k.k[11].high, k.k[11].low};
  Halves rh = {k.top_head, k.top_tail};
  for (int i = 10; i >= 0; --i) {
    r = horner_step<Fused>(k.k[i], r, rh, z, zh);
    if (i > 0) rh = split(r.high, split27);
  }
  return r;
}

// -ln y as a pair, 0 < y < 1 (subnormal y included).
template <bool Fused>
[[gnu::always_inline]] inline Pair minus_log(double y, const InverseTailTable &c) {
  uint64_t b = std::bit_cast<uint64_t>(y);
  int k = -1023;
  if ((b >> 52) == 0) {  // subnormal: scaled into the normal range, exactly
    b = std::bit_cast<uint64_t>(y * pow2(64));
    k -= 64;
  }
  k += (int)(b >> 52);
  const double m = std::bit_cast<double>((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const int j = (int)(b >> 44) & 0xFF;
  const double T = c.recip[j];
  // R = m T - 1 with its rounding error Re; m's 21-bit head times T is exact.
  const Halves mh = split(m, c.split32);
  const double a = fma<Fused>(mh.head, T, -1.0);
  const double bb = mh.tail * T;
  const double R = a + bb;
  const double Re = (a - R) + bb;
  const Halves Rh = split(R, c.split32);
  // ln(1 + R) = R + R^2 G.
  const double G = fma<Fused>(fma<Fused>(R, fma<Fused>(R, c.lg[4], c.lg[3]), c.lg[2]), R * R,
                              fma<Fused>(c.lg[1], R, c.lg[0]));
  // k ln2.high + L[j].high has at most 40 significant bits: exact.
  const double kd = (double)k;
  const double Kh = fma<Fused>(kd, c.ln2.high, c.log[j].high);
  const double Kl = fma<Fused>(c.ln2.low, kd, c.log[j].low);
  const double K = Kh + Rh.head;
  const double Ke = Rh.head + (Kh - K);
  const double lo = Ke + (Kl + fma<Fused>(R * R, G, Rh.tail + Re));
  return {-K, -lo};
}

// sqrt(wh + wl) as a pair, for 36 < wh < 745.
template <bool Fused>
[[gnu::always_inline]] inline Pair square_root(Pair w, const InverseTailTable &c) {
  const uint64_t b = std::bit_cast<uint64_t>(w.high);
  const int e = (int)((b >> 52) & 0x7FF) - 1023;
  const int h = e >> 1;
  const double scale = pow2(-2 * h);
  const double wh = w.high * scale, wl = w.low * scale;  // 1 <= wh < 4
  const int j = 256 * (e & 1) + ((int)(b >> 44) & 0xFF);
  const double T = c.recip[j];
  // rho = wh T - 1 to double-double, from the 21-bit head of wh + wl.
  const double W = wh + wl;
  const double Wh = split(W, c.split32).head;
  const double Wlo = (wh - Wh) + wl;
  const double a = fma<Fused>(Wh, T, -1.0);
  const Halves Wl = split(Wlo, c.split32);
  const double p1 = Wl.head * T;
  const double p2 = Wl.tail * T;
  const double rho_a = a + p1;
  const double ea = (a - rho_a) + p1;
  const double rho = rho_a + p2;
  const double e_rho = ea + p2;
  const Halves ra = split(rho_a, c.split32);
  const double alt = ra.tail + e_rho;
  // 2^h sqrt(1 + rho) = 2^h + 2^(h-1) rho + 2^h rho^2 G as u2 + vl.
  const double G = fma<Fused>(fma<Fused>(rho, fma<Fused>(rho, c.rt[4], c.rt[3]), c.rt[2]),
                              rho * rho, fma<Fused>(rho, c.rt[1], c.rt[0]));
  const double two_h = pow2(h), half_two_h = pow2(h - 1);
  const double H = (G * rho) * two_h;
  const Halves Hs = split(H, c.split32);
  const double ha = ra.head * half_two_h;
  const double u = ha + two_h;
  const double ue = ha + (two_h - u);
  const double hb = ra.head * Hs.head;
  const double u2 = u + hb;
  const double u2e = hb + (u - u2);
  const double lo1 = fma<Fused>(half_two_h, alt, ue);
  const double lo2 = fma<Fused>(Hs.head, alt, rho * Hs.tail);
  const double vl = u2e + (lo1 + lo2);
  // Times S[j] = sqrt(1/T[j]); the heads' product is exact.
  const Halves u2s = split(u2, c.split32);
  const double V = u2 + vl;
  const double f = fma<Fused>(u2s.tail + vl, c.root[j].high, V * c.root[j].low);
  const double g = u2s.head * c.root[j].high;
  const double th = g + f;
  return {th, f + (g - th)};
}

// N / Q for pairs: r0 = 1/Q.high corrected by c = r0 (Q r0 - 1).
struct Quotient {
  double rh, e2, lo;  // N/Q = rh + (e2 + lo)
};
template <bool Fused>
[[gnu::always_inline]] inline Quotient divide(Pair N, Pair Q, double split27) {
  const double r0 = 1.0 / Q.high;
  const double a1 = N.low * r0;
  const double a2 = Q.low * r0;
  const Halves r0s = split(r0, split27);
  const double h = Q.high * r0;
  const double e1 = product_error<Fused>(split(Q.high, split27), r0s, h);
  const double delta = (h - 1.0) + (e1 + a2);
  const double cc = r0 * delta;
  const double rh = N.high * r0;
  const double e2 = product_error<Fused>(split(N.high, split27), r0s, rh);
  return {rh, e2, fma<Fused>(N.high, -cc, a1)};
}

// The tail quotient t P(t) / Q(t) for 0 < y < 2^-52, its numerator negated
// for the inverse normal distribution function.
template <bool Fused>
[[gnu::always_inline]] inline Quotient tail_quotient(double y, bool negate) {
  const InverseTailTable &c = inverse_tail_table();
  const int row = (std::bit_cast<uint64_t>(y) >> 52) >= 970 ? 0 : 1;
  const Pair t = square_root<Fused>(minus_log<Fused>(y, c), c);
  const Pair P = polynomial<Fused>(c.numerator[row], t, c.split27);
  const Pair Qv = polynomial<Fused>(c.denominator[row], t, c.split27);
  const double nh = t.high * P.high;
  const double ne = product_error<Fused>(split(t.high, c.split27), split(P.high, c.split27), nh);
  const double nl = ne + fma<Fused>(P.high, t.low, t.high * P.low);
  const Pair N = negate ? Pair{nh * -1.0, nl * -1.0} : Pair{nh, nl};
  return divide<Fused>(N, Qv, c.split27);
}

inline double invalid() {
  const double zero = simd::opaque(0.0);
  return zero / zero;
}

// erfcinv(x) for any x, with the status of the argument's class.
template <bool Fused>
inline int32_t erfcinv(double x, double *out) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  if ((b & 0x7FF0000000000000) == 0x7FF0000000000000) {
    if ((b & 0x000FFFFFFFFFFFFF) == 0) {
      *out = invalid();
      return XEL_ERRSTATUS_DOMAIN;
    }
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (!(0 < x && x < 2)) {
    if (x == 0 || x == 2) {
      *out = (1 - x) / simd::opaque(0.0);
      return XEL_ERRSTATUS_DIVBYZERO;
    }
    *out = invalid();
    return XEL_ERRSTATUS_DOMAIN;
  }
  const Quotient q = tail_quotient<Fused>(x, false);
  // The compatible build adds the two small terms the other way round.
  *out = Fused ? q.rh + (q.e2 + q.lo) : (q.rh + q.lo) + q.e2;
  return XEL_ERRSTATUS_NONE;
}

// Phi^-1(p) for any p, with the status of the argument's class.
template <bool Fused>
inline int32_t cdfnorminv(double p, double *out) {
  const uint64_t b = std::bit_cast<uint64_t>(p);
  if ((b & 0x7FF0000000000000) == 0x7FF0000000000000) {
    if ((b & 0x000FFFFFFFFFFFFF) == 0) {
      *out = invalid();
      return XEL_ERRSTATUS_DOMAIN;
    }
    *out = p * p;
    return XEL_ERRSTATUS_NONE;
  }
  if (!(0 < p && p < 1)) {
    if (p == 0 || p == 1) {
      *out = ((p + p) - 1) / simd::opaque(0.0);
      return XEL_ERRSTATUS_DIVBYZERO;
    }
    *out = invalid();
    return XEL_ERRSTATUS_DOMAIN;
  }
  const InverseTailTable &c = inverse_tail_table();
  const Quotient q = tail_quotient<Fused>(p + p, true);
  const double rl = q.e2 + q.lo;
  // Times sqrt 2 = sqrt2.high + sqrt2.low, the high product split exactly.
  const double g = q.rh * c.sqrt2.high;
  const double e = product_error<Fused>(split(q.rh, c.split27), {c.sqrt2_head, c.sqrt2_tail}, g);
  *out = g + (e + fma<Fused>(q.rh, c.sqrt2.low, c.sqrt2.high * rl));
  return XEL_ERRSTATUS_NONE;
}

}  // namespace dd
}  // namespace cvn::xel::erf
