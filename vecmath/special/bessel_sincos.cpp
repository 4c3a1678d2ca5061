// Phase-shifted sine and cosine of the Bessel functions (see
// bessel_sincos.h).
#include "vecmath/special/bessel_sincos.h"

#include <bit>

#include "vecmath/simd.h"
#include "vecmath/special/exact_round.h"
#include "vecmath/trig/dtables.h"

namespace cvn::xel::special {

namespace {

using rounding::u128;

// 4/pi in 25-bit pieces: entry k (1 to 48) holds bits 25(k - 1) to 25k - 1
// of 4/pi (bit 0 of weight 1) as their value times 2^200.  The double
// trigonometric functions read the same table.
const uint64_t *const cvn_xel_kernel_BesselFourOverPi = trig::cvn_xel_kernel_dTrig4OverPiPieces;

struct Constants {
  uint64_t four_over_pi, shifter;
  uint64_t pieces_low[3];   // pi/4 in three pieces, for a < 2^17
  uint64_t pieces_high[4];  // in four, the first three ending in 30 or more zero bits
  uint64_t s[5];            // s3 .. s11
  uint64_t c[5];            // c2 .. c10
};
constexpr Constants C = {
    0x3ff45f306dc9c883, 0x4338000000000000,
    {0x3fe921fb54440000, 0x3d768c234c400000, 0x3b68cc51701b839a},
    {0x3fe921fb40000000, 0x3e64442d00000000, 0x3ce8469880000000, 0x3b68cc51701b839a},
    {0xbfc555555555516d, 0x3f81111110fd4208, 0xbf2a019fd9bd0882, 0x3ec71d9aa585bfc4,
     0xbe5aa2880297fc43},
    {0xbfdfffffffffe6a2, 0x3fa5555555150951, 0xbf56c16bae710ff8, 0x3efa01299942ab00,
     0xbe9247507b5ee59e},
};
// floor(pi/4 2^128).
constexpr u128 kPiOver4 = ((u128)0xc90fdaa22168c234 << 64) | 0xc4c6628b80dc1cd1;

double d(uint64_t b) { return std::bit_cast<double>(b); }

// The 25-bit piece k of 4/pi as an integer.
uint64_t piece(int k) {
  const uint64_t b = cvn_xel_kernel_BesselFourOverPi[k];
  if (b == 0) return 0;
  const int e = (int)(b >> 52);  // value M 2^(e - 1075), piece = value 2^(25k - 201)
  const uint64_t m = (b & 0x000FFFFFFFFFFFFF) | (uint64_t(1) << 52);
  const int s = e - 1075 + 25 * k - 201;
  return s >= 0 ? m << s : m >> -s;
}

// Adds c 2^s (s may be negative: the bits below 2^0 are dropped) into the
// 256-bit number w.
void add_shifted(uint64_t (&w)[4], uint64_t c, int s) {
  u128 v;
  int word;
  if (s < 0) {
    v = c >> -s;
    word = 0;
  } else {
    v = (u128)c << (s & 63);
    word = s >> 6;
  }
  for (int i = word; i < 4 && v != 0; ++i) {
    const u128 t = (u128)w[i] + (uint64_t)v;
    w[i] = (uint64_t)t;
    v = (v >> 64) + (t >> 64);
  }
}

}  // namespace

int32_t bessel_reduce_large(double a, int32_t k0, double *r) {
  // a = m 2^(E - 1075).  With i0 = E - 1077, the bits b_i of 4/pi with
  // i < i0 only add multiples of 8 to a 4/pi; the window V of bits i0 to
  // i0 + 191 gives a 4/pi = m V 2^-189 (mod 8) to within 2^-136.
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const int E = (int)(bits >> 52);
  const uint64_t m = (bits & 0x000FFFFFFFFFFFFF) | (uint64_t(1) << 52);
  const int i0 = E - 1077;
  uint64_t V[4] = {0, 0, 0, 0};
  const int first = i0 < 0 ? 1 : i0 / 25 + 1, last = (i0 + 191) / 25 + 1;
  for (int k = first; k <= last && k <= 48; ++k)  // bit i of piece k at 25k - 1 - i
    add_shifted(V, piece(k), i0 + 192 - 25 * k);
  // Bits above the window (i < i0) are multiples of 8: drop them.
  V[3] = 0;
  // P = m V (245 bits), four words; from bit 192 on only multiples of 8.
  uint64_t P[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    u128 t = (u128)m * V[i];
    for (int j = i; j < 4 && t != 0; ++j) {
      const u128 s = (u128)P[j] + (uint64_t)t;
      P[j] = (uint64_t)s;
      t = (t >> 64) + (s >> 64);
    }
  }
  // N = bits 189-191 of P (a 4/pi modulo 8), F the 128 fraction bits below.
  const uint32_t N = (uint32_t)(P[2] >> 61) & 7;
  const u128 F = ((u128)((P[2] << 3) | (P[1] >> 61)) << 64) | ((P[1] << 3) | (P[0] >> 61));
  const uint32_t q = N + (uint32_t)k0;
  // q even: a + k0 pi/4 = q pi/4 + F pi/4; q odd: (q + 1) pi/4 - (1 - F) pi/4.
  const bool odd = (q & 1) != 0;
  const u128 G = odd ? (F == 0 ? ~u128(0) : ~F + 1) : F;
  const uint32_t u = (q + (odd ? 1 : 0)) & 7;
  if (G == 0) {
    *r = 0;
    return (int32_t)u;
  }
  // G pi/4 2^-256 rounded once.
  const u128 g1 = G >> 64, g0 = (uint64_t)G, p1 = kPiOver4 >> 64, p0 = (uint64_t)kPiOver4;
  const u128 lo = g0 * p0, m1 = g1 * p0, m2 = g0 * p1, hi = g1 * p1;
  const u128 mid = (lo >> 64) + (uint64_t)m1 + (uint64_t)m2;
  const u128 top = hi + (m1 >> 64) + (m2 >> 64) + (mid >> 64);
  const bool sticky = (uint64_t)lo != 0 || (uint64_t)mid != 0;
  *r = std::bit_cast<double>(rounding::round_pack<double>(odd, top | (u128)sticky, -128, 0).bits);
  return (int32_t)u;
}

template <Form form>
int32_t bessel_sincos(double x, int32_t phase, double *sine, double *cosine) {
  const uint64_t bx = std::bit_cast<uint64_t>(x);
  const uint32_t sign = (uint32_t)(bx >> 63);
  const double a = std::bit_cast<double>(bx & 0x7FFFFFFFFFFFFFFF);
  const int32_t k0 = sign ? -phase : phase;
  const uint32_t hi = (uint32_t)(bx >> 32) & 0x7FFFFFFF;
  uint32_t u;
  double r;
  if (hi >= 0x41c00000) {
    u = (uint32_t)bessel_reduce_large(a, k0, &r);
  } else {
    // n = floor(a 4/pi), then the neighbour that makes n + k0 even.
    const double t = a * d(C.four_over_pi);
    uint32_t n = (uint32_t)std::bit_cast<uint64_t>(t + d(C.shifter));
    if ((double)n > t) --n;
    u = (uint32_t)k0 + n;
    if (u & 1) {
      ++n;
      ++u;
    }
    const double dn = (double)n;
    if constexpr (form == Form::fused) {
      r = a;
      if (hi < 0x41000000)
        for (uint64_t p : C.pieces_low) r = simd::mul_add(-dn, d(p), r);
      else
        for (uint64_t p : C.pieces_high) r = simd::mul_add(-dn, d(p), r);
    } else {
      // n P1, n P2 and n P3 are exact (n < 2^30, pieces of at most 23 bits).
      r = a;
      for (uint64_t p : C.pieces_high) r = r - dn * d(p);
    }
  }
  const double z = r * r, w = z * z;
  const double *s = reinterpret_cast<const double *>(C.s), *c = reinterpret_cast<const double *>(C.c);
  double Pc, Ps;
  if constexpr (form == Form::fused) {
    using simd::mul_add;
    const double Pc1 = mul_add(mul_add(c[3], w, c[1]), w, 1.0);
    const double Ps1 = mul_add(mul_add(s[4], w, s[2]), w, s[0]);
    const double Ps2 = mul_add(s[3], w, s[1]) * w;
    const double Ps3 = mul_add(Ps2, r, r);
    const double Pc2 = mul_add(mul_add(c[4], w, c[2]), w, c[0]);
    Pc = mul_add(Pc2, z, Pc1);
    Ps = mul_add(Ps1 * z, r, Ps3);
  } else {
    Pc = (1.0 + ((c[3] * w + c[1]) * w)) + (((c[4] * w + c[2]) * w + c[0]) * z);
    Ps = ((((s[3] * w + s[1]) * w) + (((s[4] * w + s[2]) * w + s[0]) * z)) * r) + r;
  }
  const double sgn[2] = {1.0, -1.0};
  const uint32_t ss = sign ^ ((u >> 2) & 1), sc = ((u + 2) >> 2) & 1;
  if (u & 2) {
    *sine = Pc * sgn[ss];
    *cosine = Ps * sgn[sc];
  } else {
    *sine = Ps * sgn[ss];
    *cosine = Pc * sgn[sc];
  }
  return (int32_t)u;
}

template int32_t bessel_sincos<Form::plain>(double, int32_t, double *, double *);
#if CVN_XEL_AVX2
template int32_t bessel_sincos<Form::fused>(double, int32_t, double *, double *);
#endif

}  // namespace cvn::xel::special
