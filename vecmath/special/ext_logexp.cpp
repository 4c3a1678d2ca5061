// Logarithm and exponential in x87 extended precision, accurate to a few
// units of the 64th bit, for the double-precision exponential integral and
// log-gamma routines.  They expect the x87 precision field at 64 bits (the
// callers set it).
//
// ln x: near 1 a polynomial in f = x - 1 (from 31/32 to 1.0625 with f split
// into an 11-bit head and a tail, so that -f^2/2 and f^3/3 carry more than 64
// bits); elsewhere x = 2^e y, u = y r_j - 1 with r_j ~ 1/y (the head of y to
// 32 bits times r_j, 11 bits, exact), ln x = e ln 2 - ln r_j + ln(1 + u),
// -ln r_j as a 40-bit head and a double tail.
//
// e^x: x = (256 m + j) ln2/256 + r, r in head and tail parts (ln2/256 in two
// pieces, the first exact times N), e^x = 2^m 2^(j/256) e^r with 2^(j/256) a
// 32-bit head and a tail; the power of two applied in two steps so that a
// result in the subnormal range is rounded once.
#include "vecmath/special/special.h"

#include "vecmath/simd.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

const ExtLogExpConstants &K = cvn_xel_kernel_dExpInt1_logexp_constants;

ext X(const uint64_t (&slot)[2]) { return extendeds(slot)[0]; }

uint32_t key_of(ext x) {
  const ExtBits b = ext_bits(x);
  return ((uint32_t)b.sign_exponent << 16) | (uint32_t)(b.significand >> 48);
}

// The zones near 1; false when x lies in neither.
bool near_one(ext x, ext &out) {
  const uint32_t k = key_of(x);
  if (k - 0x3FFEFFFFu <= 0x8001u) {
    if (x == 1.0L) {
      out = 0;
      return true;
    }
    const ext f = x - 1, f2 = f * f;
    out = f2 * ((X(K.A[1]) + X(K.A[3]) * f2) * f + (X(K.A[0]) + X(K.A[2]) * f2)) + f;
    return true;
  }
  if (k - 0x3FFEF800u <= 0x9000u) {
    const ext f = x - 1;
    const ext S = (ext)from_bits(0x4338000000000000);
    const ext fh = (f + S * f) - S * f, fl = f - fh;
    const ext f2lo = (fh + f) * fl, F2 = f2lo + fh * fh;
    const Extendeds B = extendeds(&K.B[0][0]);  // B4 .. B15
    ext odd = B[11];
    for (int i = 9; i >= 1; i -= 2) odd = B[i] + F2 * odd;  // B13, B11, ..., B5
    ext even = B[10];
    for (int i = 8; i >= 0; i -= 2) even = B[i] + F2 * even;  // B12, ..., B4
    const ext B3hi = X(K.B3hi), B3lo = X(K.B3lo), B2lo = X(K.B2lo);
    const ext R = F2 * (B3lo + F2 * odd) + f * (F2 * even + B2lo) + B3hi * f2lo;
    const ext T1 = -0.5L * fh + B3hi * (fh * fh), T2 = -0.5L * fl + R;
    const ext H = fh + T1 * fh;
    out = (((((T1 + T2) * fl + T2 * fh) + fl) + T1 * fh) + (fh - H)) + H;
    return true;
  }
  return false;
}

// Table zone: x = 2^e y; the pieces u0 (exact), ul, the polynomial, and the
// table pair of j.
struct TablePieces {
  ext e, u0, ul, poly;
  double head, tail;
};
TablePieces table_pieces(ext x) {
  ExtBits b = ext_bits(x);
  int e = (int)b.sign_exponent - 16383;
  if (b.sign_exponent == 0) {
    x = x * (ext)from_bits(0x44A0000000000000);  // 2^75
    b = ext_bits(x);
    e = (int)b.sign_exponent - 16458;
  }
  const int j = (int)((b.significand >> 55) & 0xFF);
  const ext y = ext_from(b.significand, 0x3FFF);
  const ext K32 = (ext)from_bits(0x41F8000000000000);
  const ext yh = (y + K32) - K32, yl = y - yh;
  const ext r = cvn_xel_kernel_sLog_reciprocals[j];
  const ext u0 = yh * r - 1, ul = yl * r, u = u0 + ul, s = u * u;
  const Extendeds G = extendeds(&K.G[0][0]);  // G2 .. G7
  const ext poly = ((G[1] + s * (G[3] + s * G[5])) * u + (G[0] + s * (G[2] + s * G[4]))) * s;
  const double *pair = doubles(cvn_xel_kernel_dExpInt1_log_table) + 2 * j;  // {head, tail}
  return {(ext)e, u0, ul, poly, pair[0], pair[1]};
}

// The special arguments of the logarithm; false for a positive finite x.
bool log_special(ext x, ext &out, bool sse) {
  const ExtBits b = ext_bits(x);
  const uint32_t k = key_of(x);
  if (k < 0x7FFF8000u && !(b.sign_exponent == 0 && b.significand == 0)) return false;
  if ((b.sign_exponent & 0x7FFF) == 0x7FFF && (b.significand << 1) != 0) {
    out = x * 1.0L;  // NaN
  } else if (b.sign_exponent == 0x7FFF) {
    out = x;  // +Inf
  } else if ((b.sign_exponent & 0x7FFF) == 0 && b.significand == 0) {
    out = sse ? (ext)(-1.0 / simd::opaque(0.0)) : -1.0L / opaque(0.0L);  // -Inf for +-0
  } else {
    out = sse ? (ext)(simd::opaque(0.0) * __builtin_inf()) : opaque(0.0L) * (ext)__builtin_infl();
  }
  return true;
}

ext exp_main(ext x, bool subnormal_care);

}  // namespace

ext ext_log(ext x) {
  ext out;
  if (log_special(x, out, false) || near_one(x, out)) return out;
  const TablePieces p = table_pieces(x);
  return (p.poly + (((ext)p.ul + p.tail) + (p.u0 + p.head))) + p.e * X(K.ln2);
}

ext ext_log_ep(ext x) {
  ext out;
  if (log_special(x, out, true) || near_one(x, out)) return out;
  const TablePieces p = table_pieces(x);
  return (p.u0 + (p.e * X(K.ln2_hi) + p.head)) + ((p.ul + p.poly) + (p.e * X(K.ln2_lo) + p.tail));
}

ext ext_exp(ext x) {
  const ExtBits b = ext_bits(x);
  const int ex = b.sign_exponent & 0x7FFF;
  const bool negative = (b.sign_exponent & 0x8000) != 0;
  // In range: |x| below the bound of its sign, by exponent, then significand.
  const ExtBits bound = ext_bits(X(negative ? K.exp_bound_negative : K.exp_bound_positive));
  const bool in_range = ex < (bound.sign_exponent & 0x7FFF) ||
                        (ex == (bound.sign_exponent & 0x7FFF) && b.significand < bound.significand);
  if (!in_range) {
    if (ex == 0x7FFF) {
      if (b.significand == 0x8000000000000000) return negative ? 0.0L : (ext)__builtin_infl();
      return x;
    }
    const ext big = opaque(X(negative ? K.two_minus_10000 : K.two_10000));
    return big * big;
  }
  if (ex < 0x3FBC) return 1 + x;
  if (ex < 0x3FEB) return ((X(K.H3) * x + X(K.H2)) * x) * x + x + 1;
  return exp_main(x, true);
}

namespace {

ext exp_main(ext x, bool subnormal_care) {
  const ext S = (ext)from_bits(0x43E8000000000000);  // 1.5 2^63
  const ext t = opaque(x * X(K.inv_ln2_256) + S);
  const int32_t N = (int32_t)(uint32_t)ext_bits(t).significand;
  const ext dN = t - S;
  const int j = (int)(int8_t)(N & 0xFF);
  const int m = (N - j) / 256;
  const ext r1 = x - dN * X(K.L1);
  const ext K32 = (ext)from_bits(0x41F8000000000000);
  const ext rh = ((r1 - dN * X(K.L2)) + K32) - K32;
  const ext rl = (r1 - rh) - dN * X(K.L2);
  const ext R = rl + rh, R2 = R * R;
  const ext p = (R * (X(K.E[0]) + X(K.E[2]) * R2) + ((X(K.E[3]) * R2 + X(K.E[1])) * R2 + 0.5L)) * R2;
  const ext q = rl + p;
  const double *pair = doubles(cvn_xel_kernel_dExpInt1_power_table) + 2 * (128 + j);  // {head, tail}
  const ext head = pair[0], tail = pair[1];
  const ext hi = head * rh + head;
  const ext lo = (tail + ((rh + q) * tail + head * q)) + 0.0L;
  const bool negative = x < 0;
  const int a = negative ? 24575 : 8191;
  const ext scale = ext_from(0x8000000000000000, (uint16_t)((m + a) & 0x7FFF));
  const ext F = X(negative ? K.two_minus_8192 : K.two_8192);
  ext h = hi + lo;
  if (subnormal_care && (uint32_t)(N + 0x40097F) <= 0xBFEu && x < X(K.log_min_normal)) {
    const ext c = 6144.0L;
    const ext sh = (h + c * h) - c * h;
    h = sh + (lo + (hi - sh));
  }
  const ext result = (h * scale) * F;
  if (ext_bits(result).sign_exponent == 0) {
    const ext tiny = opaque(X(K.two_minus_10000));
    volatile ext dummy = tiny * tiny;
    (void)dummy;
  }
  return result;
}

}  // namespace

ext ext_exp_ep(ext x) { return ext_exp(x); }

}  // namespace cvn::xel::special
