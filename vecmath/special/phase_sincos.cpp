// sin(x + k pi/4) and cos(x + k pi/4) in single precision, each as a pair
// of floats (hi + lo), for the asymptotic zones of the single-precision Jn
// and Yn (x >= 1000, k = -(2m + 1)).
//
// The reduction is exact in integers: F, the fraction of x/(2 pi) in units
// of 2^-64 of a turn, and G, the next 64 bits, from the significand times
// 92 bits of 1/pi (x < 2^16) or times the 128 bits of 1/(2 pi) that the
// exponent selects; the phase adds k eighths of a turn.  The nearest
// quarter turn q and the rest t in [-1/4, 1/4) give the angle pi (q/2 + t);
// t is cut into two floats and sin(pi t), cos(pi t) are evaluated in
// double-float arithmetic on the software fused multiply-add.
#include <bit>
#include <cstdint>

#include "vecmath/special/fma_soft.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"

namespace cvn::xel::special {

namespace {

using u128 = unsigned __int128;

float f(uint32_t b) { return std::bit_cast<float>(b); }

struct Pair {
  float hi, lo;
};

float fma(float a, float b, float c) { return cvn_xel_kernel_sFmaSoft(a, b, c); }

// V t^2, with t^2 = T + w.
Pair times_square(Pair V, float T, float w) {
  const float h = fma(V.hi, T, 0.0f);
  return {h, fma(V.hi, w, fma(V.lo, T, fma(V.hi, T, -h)))};
}
// V + (hi, lo), the high parts by an exact two-sum.
Pair plus(Pair V, const uint32_t (&c)[2]) {
  const float hi = f(c[0]), lo = f(c[1]);
  const float s = fma(V.hi, 1.0f, hi);
  const float e = fma(V.hi, 1.0f, -fma(s, 1.0f, -hi));
  return {s, (lo + e) + V.lo};
}

}  // namespace

int32_t cvn_xel_kernel_sJn_phase_sincos(float x, int32_t k, float sine[2], float cosine[2]) {
  const uint32_t bx = std::bit_cast<uint32_t>(x);
  const int e = (int)((bx >> 23) & 0xFF);
  if (e == 0xFF) {
    const float q = std::bit_cast<float>(bx | 0x400000);
    sine[0] = sine[1] = cosine[0] = cosine[1] = q;
    return 0;
  }
  const uint64_t M = (bx & 0x7FFFFF) | (e ? 0x800000u : 0u);
  const int ee = e ? e : 1;
  uint64_t F, G;
  if (ee <= 142) {
    // x/(2 pi) = M W 2^(e - 243), W = floor(2^92/pi): F.G = M W 2^(e - 115).
    const uint32_t *w = cvn_xel_kernel_InvPi92Bits;
    const u128 W = ((u128)w[0] << 64) | ((u128)w[1] << 32) | w[2];
    const u128 P = (u128)M * W;  // 116 bits
    const u128 FG = ee >= 115 ? P << (ee - 115) : P >> (115 - ee);
    F = (uint64_t)(FG >> 64);
    G = (uint64_t)FG;
  } else {
    // x/(2 pi) = M U 2^(s - 128) modulo whole turns, U the four words of
    // 1/(2 pi) from index j (index -1 the zero word).
    const int j = (ee - 150) >> 5, s = (ee - 150) & 31;
    const uint32_t *t = cvn_xel_kernel_OneOverTwoPiBits + 1 + j;
    const u128 U_hi = ((u128)t[0] << 32) | t[1], U_lo = ((u128)t[2] << 32) | t[3];
    // M U modulo 2^128 (the bits above are whole turns): words p1 p0.
    const u128 lo = (u128)M * U_lo, hi = (u128)M * U_hi;
    const uint64_t p0 = (uint64_t)lo, p1 = (uint64_t)((lo >> 64) + (uint64_t)hi);
    // F = bits 64 - s to 127 - s, G the 64 bits below.
    F = s ? (p1 << s) | (p0 >> (64 - s)) : p1;
    G = p0 << s;
  }
  F += (uint64_t)(uint32_t)k << 61;
  const uint32_t q = (uint32_t)((F + (uint64_t(1) << 61)) >> 62);
  // t = (4F mod 2^64, signed) / 2^65: the 128 bits (F, G) shifted left by
  // s' >= 2 so that the top 32 bits carry t's leading bit, then
  // t_hi = m 2^(-31 - s'), m those 32 bits rounded to float, and t_lo from
  // the integer rest and the next 24 bits.
  const u128 FG = ((u128)F << 64) | G;
  const int32_t top4 = (int32_t)(uint32_t)((F << 2) >> 32);
  int shift;
  if (top4 != 0) {
    const int eh = (int)((std::bit_cast<uint32_t>((float)top4) >> 23) & 0xFF);
    shift = 159 - eh < 2 ? 2 : 159 - eh;
  } else {
    // |t| < 2^-33: the leading bit of 4F (or of G) brought to bit 30 of the
    // top word, within the 128 bits.
    const u128 v = FG << 2;
    const int lead = v == 0 ? 0 : 127 - (int)((uint64_t)(v >> 64) ? __builtin_clzll((uint64_t)(v >> 64))
                                                                  : 64 + __builtin_clzll((uint64_t)v));
    shift = 2 + (126 - lead);
    if (shift > 96) shift = 96;
  }
  const u128 V = FG << shift;
  const int32_t top = (int32_t)(uint32_t)(V >> 96);
  const float m = (float)top;
  const int64_t rest = (int64_t)top - (int64_t)m;
  const int64_t joined = rest * (int64_t(1) << 24) + (int64_t)((uint32_t)(V >> 72) & 0xFFFFFF);
  const float scale = std::bit_cast<float>((uint32_t)(127 - 31 - shift) << 23);
  const float t_hi = fma(m, scale, 0.0f);
  const float t_lo = fma(fma((float)joined, scale, 0.0f), f(0x33800000), 0.0f);
  // t^2 = T + w.
  const float T = fma(t_hi, t_hi, 0.0f);
  const float w = fma(t_hi, t_lo, fma(t_lo, t_hi, fma(t_hi, t_hi, -T)));
  const PhaseSinCosConstants &K = cvn_xel_kernel_sJn_phase_constants;
  Pair c{f(K.cosine[0][0]), f(K.cosine[0][1])};  // C10 .. C0
  for (int i = 1; i < 6; ++i) c = plus(times_square(c, T, w), K.cosine[i]);
  Pair s{f(K.sine[0][0]), f(K.sine[0][1])};  // S11 .. S1
  for (int i = 1; i < 6; ++i) s = plus(times_square(s, T, w), K.sine[i]);
  {
    const float h = fma(s.hi, t_hi, 0.0f);
    s = {h, fma(s.hi, t_lo, fma(s.lo, t_hi, fma(s.hi, t_hi, -h)))};
  }
  Pair sn, cs;
  switch (q) {
    case 0: sn = s; cs = c; break;
    case 1: sn = c; cs = {-s.hi, -s.lo}; break;
    case 2: sn = {-s.hi, -s.lo}; cs = {-c.hi, -c.lo}; break;
    default: sn = {-c.hi, -c.lo}; cs = s; break;
  }
  const uint32_t sign = bx & 0x80000000;
  sine[0] = std::bit_cast<float>(std::bit_cast<uint32_t>(sn.hi) ^ sign);
  sine[1] = std::bit_cast<float>(std::bit_cast<uint32_t>(sn.lo) ^ sign);
  cosine[0] = cs.hi;
  cosine[1] = cs.lo;
  return 0;
}

}  // namespace cvn::xel::special
