// Scalar cube roots in double length.
//
// Cube root: a = 2^(3 q' + i) m, m in [1, 2), and with a seed t ~ m^(-1/3)
// of 8 bits and e = 1 - t^3 m (-1/32 <= e < 0.0138),
//   m^(1/3) = m t^2 (1 - e)^(-2/3) = m t^2 (1 + d1 e + ... + d12 e^12 + ...),
// the series exact to 2^-66.7 over that range.  m t^2 and e are exact
// sums of two doubles (m split at 10 bits, so m_hi t^2 and t m_hi t^2 are
// exact), and d1 e and the products that follow are carried in two parts,
// so the root of m comes out as a double of 26 significant bits and a
// remainder; times 2^(i/3), held with a 26-bit head, the head product is
// exact too.
//
// Inverse cube root: t = 2^i m in [1, 8), G ~ t^(-1/3) with 8 significant
// bits (G^3 exact) and w = 1 - G^3 t, |w| < 2^-7:
//   t^(-1/3) = G (1 - w)^(-1/3) = G (1 + w/3 + w^2 (d1 + d2 w + ... + d7 w^6)),
// with w/3 G carried in two parts: 1/3 split at 2^-18 and w split at 2^-37
// below its leading bit, so that G (w_hi/3)_hi is exact.
#include "vecmath/roots/cube_scalar.h"

#include <bit>

#include "vecmath/polynomial.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/roots/tables.h"

namespace cvn::xel::roots {
namespace {

struct CubeRootConstants {
  uint64_t subnormal_scale;  // 2^300; the root's exponent drops by 100
  uint64_t split10;          // 2^43 + 1: the upper ten bits of m in [1, 2)
  uint64_t split26;          // 2^27 + 1: the upper 26 bits
  uint64_t d1_hi, d1_lo;     // 2/3 in two parts
  uint64_t d[11];            // d12 .. d2 of (1 - e)^(-2/3) = 1 + d1 e + ...
};
constexpr CubeRootConstants C = {
    0x52B0000000000000,
    0x42A0000000000200,
    0x41A0000002000000,
    0x3FE5555555555555,
    0x3C85555555555555,
    {0x3FD4746C5E79AE3D, 0x3FD50A0910B7ABE7, 0x3FD5B259593D6946, 0x3FD671E0D7E740C4,
     0x3FD74EDFA52160CC, 0x3FD8524D8AEB2D5A, 0x3FD9899E3843BC6C, 0x3FDB0A2F0E65D690,
     0x3FDCF8A021B64151, 0x3FDF9ADD3C0CA458, 0x3FE1C71C71C71C72},
};

struct InverseConstants {
  uint64_t index_shifter;  // 2^47 + 1: the low 6 bits of m + it are round(32 (m - 1))
  uint64_t split37;        // 2^37
  uint64_t third_hi;       // 1/3 rounded up at 2^-18: 0.33333587646484375
  uint64_t third_lo;       // 1/3 - third_hi
  uint64_t d[7];           // d7 .. d1
};
constexpr InverseConstants V = {
    0x42E0000000000020,
    0x4240000000000000,
    0x3FD5556000000000,
    0xBEC555555556EEB1,
    {0x3FB76E1B29541C7A, 0x3FB9B8DCFA1CBB4B, 0x3FBC67D1021ABD48, 0x3FBFF4C2CAD96DC0,
     0x3FC26FABB82A92C1, 0x3FC61F9ADD3D926E, 0x3FCC71C71C71C7C6},
};

// The upper bits of v, exactly: v s - (v s - v) for the multiplier s.
inline double head(double v, double s) {
  const double p = v * s;
  return p - (p - v);
}
inline double split(double v) { return head(v, from_bits(C.split26)); }

}  // namespace

CubeRootParts cube_root_parts(double a) {
  uint64_t b = std::bit_cast<uint64_t>(a);
  int kappa = 0;
  if ((b >> 52) == 0) {
    a *= from_bits(C.subnormal_scale);
    b = std::bit_cast<uint64_t>(a);
    kappa = 100;
  }
  const int e = (int)(b >> 52), q = e / 3, i = e - 3 * q;
  const double m = from_bits((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double mh = head(m, from_bits(C.split10)), ml = m - mh;
  const double t = doubles(cbrt_seed_f64)[(b >> 47) & 31];
  const double t2 = t * t, w = mh * t2, u = ml * t2;
  // e = 1 - t^3 m as eh + el: t w has at most 34 bits and lies near 1.
  const double e0 = mul_add(-t, w, 1.0);
  const double eh = split(e0), el = mul_add(-t, u, e0 - eh);
  const double eps = eh + el;
  // d1 + d2 e + ... + d12 e^11 as dh + Dl, dh of 26 bits.
  const double p = horner(f64x1(eps), C.d).v * eps;
  const double d1 = from_bits(C.d1_hi);
  const double delta = p + d1, sigma = d1 - delta;
  const double delta_lo = (sigma + p) + (d1 - (delta + sigma));
  const double dh = split(delta), Dl = (delta - dh) + (delta_lo + from_bits(C.d1_lo));
  // f = e (d1 + ...) as fh + fl, fh of 26 bits.
  const double f0 = eh * dh;
  const double fl0 = mul_add(Dl, eh, mul_add(el, dh, el * Dl));
  const double fh = split(f0), fl = fl0 + (f0 - fh);
  // (w + u)(1 + fh + fl) = m t^2 (1 - e)^(-2/3) as Sh + yl, Sh of 26 bits.
  const double low = mul_add(fl, w, mul_add(fh, u, fl * u));
  const double bw = fh * w, S = w + bw, sigma2 = w - S;
  const double low_s = (sigma2 + bw) + (w - (S + sigma2));
  const double Sh = split(S), yl = (low + (low_s + (S - Sh))) + u;
  // Times 2^(i/3) = Ph + Pl: Sh Ph is exact.
  const double Ph = doubles(cbrt2_f64)[2 * i], Pl = doubles(cbrt2_f64)[2 * i + 1];
  return {Sh * Ph, mul_add(yl, Ph, mul_add(Sh, Pl, yl * Pl)), q - 341 - kappa};
}

double two_thirds_power(double a) {
  const CubeRootParts c = cube_root_parts(a);
  // The root renormalised (exact), then squared: zh^2 exactly as sh + sl.
  const double zh = c.hi + c.lo, zl = c.lo - (zh - c.hi);
  const double h = split(zh), l = zh - h;
  const double sh = zh * zh, sl = ((h * h - sh) + 2 * (h * l)) + l * l;
  const double square = sh + (sl + 2 * (zh * zl));
  return square * from_bits((uint64_t)(2 * c.exponent + 1023) << 52);
}

double inverse_cube_root(double a, int shift, uint64_t sign) {
  const uint64_t b = std::bit_cast<uint64_t>(a);
  const int E = (int)(b >> 52) - 1023;
  int q = E / 3, i = E - 3 * q;
  if (i < 0) {
    i += 3;
    q -= 1;
  }
  const double m = from_bits((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double t = m * (double)(1 << i);
  const int jj = (int)(std::bit_cast<uint64_t>(m + from_bits(V.index_shifter)) & 63);
  const double G = doubles(invcbrt_seed_f64)[32 * i + jj];
  const double split37 = from_bits(V.split37);
  const double th = t * split37 - (t * split37 - t), tl = t - th;
  const double G3 = G * (G * G);
  // w = 1 - G^3 t as e1 - pl, e1 exact.
  const double e1 = mul_add(-G3, th, 1.0), pl = tl * G3, w = e1 - pl;
  double S = (horner(f64x1(w), V.d).v * w) * w;
  const double third_hi = from_bits(V.third_hi);
  S = mul_add(w, from_bits(V.third_lo), S);
  S = mul_add(-pl, third_hi, S);
  const double eh = e1 * split37 - (e1 * split37 - e1), el = e1 - eh;
  const double u = (G * eh) * third_hi, H = G + u;
  S = mul_add(el, third_hi, S);
  const double L = (G - H) + u;
  const double y = H + mul_add(S, G, L);
  return y * from_bits(sign | (uint64_t)(1023 - q - shift) << 52);
}

}  // namespace cvn::xel::roots
