// Scalar models of the double-precision trigonometric kernels, written
// from their methods alone: constants by bit pattern, tables built here from
// MPFR by their rules, every fused step a std::fma.  Every argument of a
// model's range must give the model's bits exactly, in every slot and both
// stride forms (models.h).  Not modelled: the compatible build's own HA
// methods (left to the implementer) and the LA and EP tangent above 128000
// (the processor's reciprocal estimate).
#include <gtest/gtest.h>
#include <gmp.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "models.h"

namespace cvn::test {
namespace {

// Constants are given as bit patterns so that none depends on how a decimal literal is rounded;
// one changed last bit would fail the exact comparison.
double f64(uint64_t b) { return std::bit_cast<double>(b); }
uint64_t b64(double x) { return std::bit_cast<uint64_t>(x); }
// Flips the sign rather than setting it: a sign of 0 leaves v alone, and kSign turns a negative v
// positive.
double with_sign(double v, uint64_t sign) { return f64(b64(v) ^ sign); }
constexpr uint64_t kSign = 0x8000000000000000, kFrac = 0x000FFFFFFFFFFFFF;
// S52 is 1.5 * 2^52, where neighbouring doubles are 1 apart. Adding it rounds a moderate value to
// an integer, ties to even, and leaves that integer in two's complement in the low bits of the
// sum. Subtracting it again gives the integer as a double. Masking the bits gives a table row, for
// negative values too: -1 & 511 is row 511.
const double S52 = f64(0x4338000000000000);

// ---- Tables, from MPFR by their rules ---------------------------------------

struct Big {
  // mpfr_t holds a pointer to its limbs, so a Big is handed around by reference; a copied one
  // would clear the same limbs twice.
  mpfr_t v;
  Big() { mpfr_init2(v, 400); }
  ~Big() { mpfr_clear(v); }
};

double rn(const Big &b) { return mpfr_get_d(b.v, MPFR_RNDN); }
double rest(const Big &b, double head) {  // RN(b - head)
  Big r;
  mpfr_sub_d(r.v, b.v, head, MPFR_RNDN);
  return rn(r);
}
// To one significant bit, the nearer power of two (0 for 0).
double one_bit(const Big &b) {
  // Zero has no exponent to read, so it has to leave before mpfr_get_exp.
  if (mpfr_zero_p(b.v)) return 0;
  const long e = mpfr_get_exp(b.v);  // 2^(e-1) <= |b| < 2^e
  Big mid;
  // The midpoint between the two candidate powers. For |b| = 0.7, e is 0 and the midpoint 0.75, so
  // the result is 0.5; for 0.8 it is 1. A value exactly on the midpoint goes down.
  mpfr_set_d(mid.v, std::ldexp(1.5, (int)e - 1), MPFR_RNDN);
  mpfr_abs(mid.v, mid.v, MPFR_RNDN);
  const bool up = mpfr_cmpabs(b.v, mid.v) > 0;
  return std::copysign(std::ldexp(1.0, up ? (int)e : (int)e - 1), mpfr_sgn(b.v));
}
// b - head to 24 significant bits, cut toward zero or rounded.
double rest24(const Big &b, double head, mpfr_rnd_t rnd) {
  Big r;
  mpfr_sub_d(r.v, b.v, head, MPFR_RNDN);
  // Rounds r in place. The 24-bit result fits a double, so the conversion after it is exact and
  // only one short rounding takes place.
  mpfr_prec_round(r.v, 24, rnd);
  return mpfr_get_d(r.v, MPFR_RNDN);
}
// Working in multiples of pi keeps the argument exact, so the zeros at whole and half multiples
// come out as true zeros and not as the tiny residue of a rounded pi.
void sinpi_cospi(double q, Big &s, Big &c) {  // of q pi
  Big a;
  mpfr_set_d(a.v, q, MPFR_RNDN);
  mpfr_sinpi(s.v, a.v, MPFR_RNDN);
  mpfr_cospi(c.v, a.v, MPFR_RNDN);
}

// Built once and then only read. The tables with 512 and 64 rows cover a full circle, so a row
// number can wrap with a mask or a remainder. The values are split into a head and a rest because
// a single double would lose the bits the kernels carry below the last place.
struct Tables {
  double sin[512][4];    // C_lo C_hi S_hi S_lo, j pi/256
  double cos[512][4];    // A0 A1 A2 A3, j pi/256
  double ep[64][4];      // T0 T1 T2 T3, i pi/32
  double tan16[16][2];   // Th Tl, k pi/16, pole -
  double tand16[16][2];  // pole +
  double tanpi[32][2];
  double sind[46][4];    // 2j degrees
  double cosd[90][4];    // n degrees
  uint64_t inv2pi[2048][3];
  double pieces[52];

  Tables() {
    Big s, c, t, k;
    for (int j = 0; j < 512; ++j) {
      sinpi_cospi(j / 256.0, s, c);
      double *row = sin[j];
      row[1] = one_bit(c);
      row[0] = rest(c, row[1]);
      row[2] = rn(s);
      row[3] = rest24(s, row[2], MPFR_RNDZ);
      // The cosine row is the sine row a quarter turn on: the value becomes cos and its slope
      // becomes -sin. Negating s here lets rebuild serve both functions without knowing which one
      // it computes.
      mpfr_neg(s.v, s.v, MPFR_RNDN);
      double *crow = cos[j];
      crow[1] = one_bit(s);
      crow[0] = rest(s, crow[1]);
      crow[2] = rn(c);
      crow[3] = rest24(c, crow[2], MPFR_RNDZ);
    }
    for (int i = 0; i < 64; ++i) {
      sinpi_cospi(i / 32.0, s, c);
      double *row = ep[i];
      row[3] = one_bit(c);
      row[0] = rest(c, row[3]);
      row[1] = rn(s);
      row[2] = rest24(s, row[1], MPFR_RNDN);
    }
    // Rows 16 and 48 are pi/2 and 3 pi/2, where the cosine vanishes. one_bit returns +0 there, so
    // the zeros that are negative in the table are set by hand.
    ep[16][3] = ep[48][3] = ep[48][0] = -0.0;
    // Two periods of the tangent. The second repeats the values of the first, but its zero and
    // pole rows carry other signs, which is why tanpi keeps 32 rows while the other two tables
    // need 16.
    for (int i = 0; i < 32; ++i) {
      mpfr_set_d(k.v, i / 16.0, MPFR_RNDN);
      mpfr_tanpi(t.v, k.v, MPFR_RNDN);
      tanpi[i][0] = rn(t);
      tanpi[i][1] = rest(t, tanpi[i][0]);
      if (i < 16) {
        tan16[i][0] = tand16[i][0] = tanpi[i][0];
        tan16[i][1] = tand16[i][1] = tanpi[i][1];
      }
    }
    tan16[0][0] = tan16[0][1] = tand16[0][0] = tand16[0][1] = -0.0;
    // At the pole MPFR gives an infinity, and its rest is not a number, so each pole row has to be
    // overwritten. A finite head keeps the joins in ordinary arithmetic: with T = DBL_MAX, (T + t)
    // / (1 - T t) comes out near -1/t, where an infinite T would give infinity over infinity. The
    // signs of the heads and tails differ between the three tables.
    tan16[8][0] = -DBL_MAX, tan16[8][1] = -0x1p971;
    tand16[8][0] = DBL_MAX, tand16[8][1] = 0x1p971;
    tanpi[0][0] = 0.0, tanpi[0][1] = -0.0, tanpi[16][0] = tanpi[16][1] = -0.0;
    tanpi[8][0] = DBL_MAX, tanpi[24][0] = -DBL_MAX, tanpi[8][1] = tanpi[24][1] = -0x1p971;
    for (int j = 0; j < 46; ++j) {
      mpfr_set_si(k.v, 2 * j, MPFR_RNDN);
      mpfr_sinu(s.v, k.v, 360, MPFR_RNDN);
      mpfr_cosu(c.v, k.v, 360, MPFR_RNDN);
      mpfr_const_pi(t.v, MPFR_RNDN);
      mpfr_div_ui(t.v, t.v, 180, MPFR_RNDN);
      // The slope is stored per degree, so sind_rare can multiply it by an offset in degrees
      // without converting first.
      mpfr_mul(c.v, c.v, t.v, MPFR_RNDN);
      double *row = sind[j];
      row[0] = rn(s);
      row[1] = rest(s, row[0]);
      // Rows 12 and 34, for 24 and 68 degrees, hold a tail one unit in the last place farther from
      // zero than the correctly rounded one.
      if ((j == 12 || j == 34) && row[1] != 0) row[1] = std::nextafter(row[1], row[1] * 2);
      Big c24;
      mpfr_set(c24.v, c.v, MPFR_RNDN);
      // The head of the slope is cut to 24 bits so that its product with a 29-bit offset fits 53
      // bits and is exact. The rounding is done on a copy because the rest is taken from the full
      // value.
      mpfr_prec_round(c24.v, 24, MPFR_RNDN);
      row[2] = rn(c24);
      row[3] = rest(c, row[2]);
    }
    for (int n = 0; n < 90; ++n) {
      mpfr_set_si(k.v, n, MPFR_RNDN);
      mpfr_sinu(s.v, k.v, 360, MPFR_RNDN);
      mpfr_cosu(c.v, k.v, 360, MPFR_RNDN);
      cosd[n][0] = rn(s), cosd[n][1] = rest(s, cosd[n][0]);
      cosd[n][2] = rn(c), cosd[n][3] = rest(c, cosd[n][2]);
    }
    // floor(2^(e - 883) / (2 pi)) mod 2^192 and the 25-bit pieces of 4/pi.
    mpfr_t inv, w;
    mpfr_inits2(1600, inv, w, (mpfr_ptr)0);
    mpfr_const_pi(inv, MPFR_RNDN);
    mpfr_mul_2ui(inv, inv, 1, MPFR_RNDN);
    mpfr_ui_div(inv, 1, inv, MPFR_RNDN);
    mpz_t z, m;
    mpz_inits(z, m, nullptr);
    for (int e = 0; e < 2048; ++e) {
      // An argument with exponent field e is M * 2^(e - 1075), so its turns are M times this
      // number over 2^192. Bits above 2^192 would add whole turns only and can be dropped. The
      // largest shift, 2047 - 883 = 1164, stays well within the 1600 bits of inv.
      mpfr_mul_2si(w, inv, e - 883, MPFR_RNDN);
      mpfr_get_z(z, w, MPFR_RNDD);
      // Splits from the low end, so word 0 is the most significant. mpz_get_ui returns an unsigned
      // long, which must have 64 bits here.
      for (int i = 2; i >= 0; --i) {
        mpz_fdiv_r_2exp(m, z, 64);
        inv2pi[e][i] = mpz_get_ui(m);
        mpz_fdiv_q_2exp(z, z, 64);
      }
    }
    mpfr_mul_ui(w, inv, 8, MPFR_RNDN);  // 4/pi
    // Zeros at both ends pad the list, so a window of consecutive pieces can be read without a
    // bounds check.
    pieces[0] = pieces[50] = pieces[51] = 0;
    for (int i = 1; i < 50; ++i) {
      // inv is scratch from here on. Piece i is the next 25 bits of 4/pi, scaled so that all
      // pieces add up to 2^200 * 4/pi; ep_reduce scales its argument by 2^-200 to match.
      mpfr_mul_2si(inv, w, 25 * i - 1, MPFR_RNDN);
      mpfr_get_z(z, inv, MPFR_RNDD);
      mpz_fdiv_r_2exp(m, z, 25);
      pieces[i] = std::ldexp((double)mpz_get_ui(m), 201 - 25 * i);
    }
    mpz_clears(z, m, nullptr);
    mpfr_clears(inv, w, (mpfr_ptr)0);
  }
};

const Tables &T() {
  // Built on the first call and shared by all models. Initialisation of a local static happens
  // once, even with several threads.
  static const Tables t;
  return t;
}

// a b + c fused, or as a rounded product and a rounded sum in the compatible
// build's LA and EP kernels.
double fmac(double a, double b, double c, bool compat) { return compat ? a * b + c : std::fma(a, b, c); }

// ---- Reductions of radian arguments -------------------------------------------

struct Reduced {
  // The row, a multiple of pi/256 taken modulo 512.
  int j;
  double hi, lo;
};

// x = 2 pi I + j pi/256 + hi + lo from the exponent's 192 bits of 1/(2 pi).
Reduced reduce_large(double x) {
  const uint64_t b = b64(x), sigma = b & kSign;
  const uint64_t *W = T().inv2pi[(b >> 52) & 0x7FF];
  const uint64_t M = (b & kFrac) | (uint64_t(1) << 52), Mh = M >> 32, Ml = M & 0xFFFFFFFF;
  const uint64_t w0 = W[0] >> 32, w1 = W[0] & 0xFFFFFFFF, w2 = W[1] >> 32, w3 = W[1] & 0xFFFFFFFF,
                 w4 = W[2] >> 32, w5 = W[2] & 0xFFFFFFFF;
  const auto lo = [](uint64_t p) { return p & 0xFFFFFFFF; };
  const auto hi = [](uint64_t p) { return p >> 32; };
  // Schoolbook product of M and the 192-bit word, in columns of 32 bits named by their weight. Mh
  // has 21 bits, so the few terms of a column cannot overflow 64 bits. Mh * w0 would weigh 2^192,
  // whole turns, and is left out; so are the columns below 2^64.
  const uint64_t c64 = Mh * w4 + lo(Ml * w3) + hi(Ml * w4) + hi(Mh * w5);
  const uint64_t c96 = Mh * w3 + hi(Ml * w3) + lo(Ml * w2);
  const uint64_t c128 = Mh * w2 + hi(Ml * w2) + lo(Ml * w1);
  const uint64_t c160 = Mh * w1 + hi(Ml * w1) + lo(Ml * w0);
  const uint64_t t = c96 + hi(c64), u = c128 + hi(t), v = c160 + hi(u);
  // R1 and R2 together are the fraction of a turn, 128 bits long. Shifting v left by 32 throws
  // away the carries past 2^192, which are whole turns again.
  const uint64_t R2 = (lo(t) << 32) + lo(c64), R1 = (v << 32) + lo(u);
  // Places the top 52 bits of the fraction behind an implicit 1, so y is one extra turn plus the
  // fraction. That turn is 512 steps of pi/256 and vanishes in the mask for j.
  const double y = f64(sigma | 0x3FF0000000000000 | (R1 >> 12));
  // 1.5 * 2^43, where doubles are 1/512 apart: the sum rounds y to the nearest 512th of a turn,
  // which is pi/256 in radians, and its low nine bits are the row.
  const double SH9 = f64(0x42A8000000000000);
  const double k = y + SH9;
  const int j = (int)(b64(k) & 511);
  const double h = y - (k - SH9);
  // The remaining bits of the fraction, in two fields of 52 and 24 bits. Each is written below an
  // implicit leading one of the right scale, and subtracting that one leaves the field exactly.
  const double m = f64(sigma | 0x3CB0000000000000 | ((R1 & 0xFFF) << 40) | (R2 >> 24)) -
                   f64(sigma | 0x3CB0000000000000);
  const double l = f64(sigma | 0x3970000000000000 | ((R2 & 0xFFFFFF) << 28)) -
                   f64(sigma | 0x3970000000000000);
  // Renormalises the three parts into a head and a tail before they are multiplied by 2 pi, itself
  // a head and a tail. The innermost fma recovers the rounding error of hd * Phi.
  const double hd = h + m;
  const double tl = l + (m + (h - hd));
  const double Phi = f64(0x401921FB54442D18), Plo = f64(0x3CB1A62633145C07);
  const double r_hi = hd * Phi;
  const double r_lo = std::fma(tl, Phi, std::fma(hd, Plo, std::fma(hd, Phi, -r_hi)));
  if (std::fabs(x) <= 0x1p-20) return {0, x, 0.0};
  return {j, r_hi, r_lo};
}

// x = K pi/2 + out[0] + out[1], returns K mod 4 (|x| > 2^23).
int ep_reduce(double x, double out[2]) {
  const uint64_t bx = b64(x);
  const int sigma = (int)(bx >> 63);
  const double g = sigma ? -1.0 : 1.0;
  const double a = std::fabs(x);
  const int e = (int)(bx >> 52) & 0x7FF;
  uint64_t k;
  // Below 2^30 the octant count n has at most 31 bits and the leading parts of pi/4 are short, so
  // their products with n are exact. From 2^30 on that no longer holds, and the pieces of 4/pi are
  // used.
  if (e < 0x41D) {
    const double y = a * f64(0x3FF45F306DC9C883);
    const uint64_t q0 = (uint64_t)std::trunc(y);
    // The octant is rounded up to an even one, so the remainder lies around a multiple of pi/2.
    // Octant 5 gives n = 6 and k = 3; octant 4 gives n = 4 and k = 2.
    const double n = (double)(q0 + (q0 % 2));
    k = (q0 + 1) >> 1;
    const double g1 = std::fma(-f64(0x3FE921FA00000000), n, a);
    const double p2 = n * f64(0x3EA5444300000000);
    const double h = g1 - p2;
    const double e1 = (g1 - h) - p2;
    const double p3 = n * f64(0xBD373DCA00000000);
    const double h3 = h - p3;
    const double e2 = (h - h3) - p3;
    const double E = e1 + e2;
    const double s3 = h3 + E;
    const double e3 = (h3 - s3) + E;
    const double p4 = n * f64(0xBBF3B39A00000000);
    const double head = s3 - p4;
    const double e4 = (s3 - head) - p4;
    const double tail = std::fma(-n, f64(0x3A845C06E0E68948), e3 + e4);
    // The reduction ran on |x|; g puts the sign back on both parts, and the return statement
    // negates k to match.
    out[0] = g * head + g * tail;
    out[1] = (g * head - out[0]) + g * tail;
  } else {
    const double *P = T().pieces;
    // v picks the first piece that matters, since the ones before it contribute only multiples of
    // 16 octants. The multiplier is slightly below 2^21 / 25, so d runs from 1 to 25 and not from
    // 0 to 24: e = 1077 gives v = 0 and d = 25.
    const int v = ((e - 1052) * 83886) >> 21, d = e - 1052 - 25 * v;
    const double xp = std::ldexp(a, -200);
    // Splits the 53 bits into 26 and at most 27, so each product with a 25-bit piece is exact.
    const double xh = f64(b64(xp) & ~uint64_t((1 << 27) - 1)), xl = xp - xh;
    double A[5], B[6];
    for (int i = 0; i < 5; ++i) A[i] = xl * P[v + i];
    for (int i = 1; i < 6; ++i) B[i] = xh * P[v + i];
    const double P5 = std::fma(xl, P[v + 5], xh * P[v + 6]);
    const double P6 = std::fma(xl, P[v + 6], xh * P[v + 7]);
    const double P7 = std::fma(xl, P[v + 7], xh * P[v + 8]);
    double S = A[0] + B[1];
    const double e1 = (A[0] - S) + B[1];
    S = S - f64(b64(S + e1) & ~((uint64_t(1) << (38 - d)) - 1));
    const double S2 = S + A[1], e2 = (S - S2) + A[1];
    const double S3 = S2 + B[2], e3 = (S2 - S3) + B[2];
    const double E = e3 + (e2 + e1);
    const double I = B[3] + (A[2] + (S3 + E));
    const uint64_t J = (uint64_t)std::trunc(I);
    // The same rounding to an even octant as above. For 5.3 octants J is 5 and k is 3, and the
    // fraction 0.3 gets -1 added below, giving -0.7, which is 5.3 - 6.
    k = (J + 1) >> 1;
    const double G = S3 - std::trunc(I);
    const double G1 = G + E, f1 = (G - G1) + E;
    double Gc = G1 + (J % 2 ? -1.0 : 0.0);
    // The order of these terms is part of the method: adding them in another order rounds
    // differently and changes the last bits. The error of each step is gathered in Fe.
    const double adds[] = {A[2], B[3], A[3], B[4], A[4], B[5], P5, P6};
    double Fe = 0;
    for (int i = 0; i < 8; ++i) {
      const double Gn = Gc + adds[i], f = (Gc - Gn) + adds[i];
      Fe = i == 0 ? f + f1 : Fe + f;
      Gc = Gn;
    }
    const double G11 = Gc + P7;
    const double K = G11 * f64(0x4198000000000000);
    // Adding and subtracting K shortens the head to about half its bits, so Xh * F1 is exact. F1
    // and F2 are the two parts of pi/4 that turn octants into radians.
    const double Xh = (G11 + K) - K;
    const double Xl = ((Gc - Xh) + P7) + Fe;
    const double F1 = f64(0x3FE921FB40000000), F2 = f64(0x3E64442D18469899);
    const double w = std::fma(Xl, F1, (Xh + Xl) * F2);
    const double head = Xh * F1 + w;
    const double tail = (Xh * F1 - head) + w;
    out[0] = g * head;
    out[1] = g * tail;
  }
  // Negation wraps in unsigned arithmetic, which keeps the value modulo 4: k = 3 for a negative x
  // becomes 1.
  return (int)((sigma ? 0 - k : k) & 3);
}

// ---- Sine and cosine ---------------------------------------------------------

// sin(a_j + rh + rl) (or cos, from the cosine table) from a row (B0, B1, H, L)
// with B1 a power of two: the Sin and Cos HA rebuild.
double rebuild(const double *row, double rh, double rl) {
  // sin(a + r) is S + C r + S (cos r - 1) + C (sin r - r). The power of two in the row makes
  // row[1] * rh exact, so c can recover what the two sums into H round away. For row 0 of the sine
  // table, (0, 1, 0, 0), all that remains is rh plus ps plus rl.
  const double u = std::fma(row[1], rh, row[2]);
  const double H = std::fma(row[0], rh, u);
  const double c = std::fma(row[1], rh, row[2] - u) + std::fma(rh, row[0], u - H);
  const double z = rh * rh;
  // ps approximates sin rh - rh and pc approximates cos rh - 1. D is the slope at the reduced
  // point, by which the small rl is weighted.
  const double ps = rh * (z * std::fma(f64(0x3F81110FABB3551C), z, f64(0xBFC5555555554448)));
  const double pc = z * std::fma(std::fma(f64(0xBF56C16AB163B2D7), z, f64(0x3FA5555555554CCF)), z, -0.5);
  const double B = row[0] + row[1];
  const double D = std::fma(-rh, row[2], B);
  return (std::fma(pc, row[2], std::fma(ps, B, c)) + std::fma(rl, D, row[3])) + H;
}

// The reduction by pi/256 of the HA kernels (|x| <= 65536.0035).
Reduced reduce_pi256(double x) {
  // Subtracts N pi/256 in three parts and keeps the error of the second step in e. For x = 1 the
  // quotient 81.49 gives N = 81 and rh near 0.00598. A negative x gives a negative N, which the
  // mask wraps into 0 to 511.
  const double t0 = std::fma(x, f64(0x40545F306DC9C883), S52), N = t0 - S52;
  const double t = std::fma(-f64(0x3F8921FB54400000), N, x);
  const double rh = std::fma(-N, f64(0x3D60B4611A600000), t);
  const double e = std::fma(-f64(0x3D60B4611A600000), N, t - rh);
  return {(int)(b64(t0) & 511), rh, std::fma(-N, f64(0x3B33198A2E037073), e)};
}

// The value itself still goes to reduce_pi256; only arguments strictly above it take reduce_large.
const double kTH = f64(0x40F000000E4DB24C);

// The EP rare-case sine (quarter 0) and cosine (quarter 1).
double ep_rare(double x, int quarter) {
  double vw[2];
  const int q = ep_reduce(x, vw);
  const double v = vw[0], w = vw[1];
  const double t = std::fma(v, f64(0x40245F306DC9C883), S52), N = t - S52;
  // Rows are pi/32 apart, so a quarter turn is 16 of them. The cosine is the sine one quarter
  // further on, hence the second shift. The sum may wrap in 32 bits, but 64 divides 2^32, so the
  // remainder is still right.
  const int i = (int)(((uint32_t)b64(t) + 16 * q + 16 * quarter) % 64);
  const double tt = std::fma(-N, f64(0x3FB921FB54400000), v);
  const double m = N * f64(0x3D90B4611A600000);
  const double h = tt - m;
  const double l = std::fma(-N, f64(0x3B63198A2E037073), (tt - h) - m) + w;
  const double z = h * h;
  const double ps = (z * std::fma(std::fma(std::fma(f64(0x3EC71DE3A556C734), z, f64(0xBF2A01A01A01A01A)),
                                          z, f64(0x3F81111111111111)),
                                 z, f64(0xBFC5555555555555))) * h;
  const double pc = std::fma(std::fma(std::fma(f64(0x3EFA01A01A01A01A), z, f64(0xBF56C16C16C16C17)), z,
                                      f64(0x3FA5555555555555)),
                             z, -0.5) * z;
  const double *R = T().ep[i];
  const double x1 = h * R[3], x2 = h * R[0];
  const double B = R[0] + R[3];
  const double D = std::fma(-h, R[1], B);
  const double g = x1 + R[1];
  // x1 and x2 are the two parts of h times the cosine. They are added to the table sine one after
  // the other, and corr collects both rounding errors before the polynomial terms join.
  const double Sh = x2 + g;
  const double corr = (std::fma(l, D, R[2]) + (x1 + (R[1] - g))) + (x2 + (g - Sh));
  return Sh + std::fma(pc, R[1], std::fma(ps, B, corr));
}

// Slot 0 is LA, 1 is HA and 2 is EP, here and in the models below. Above 2^24 LA hands over to the
// HA method and EP to ep_rare. ep_rare takes the signed x because its reduction handles the sign
// itself; the other paths work on |x| and flip the result at the end.
double dsin_model(double x, int slot, bool) {
  const double ax = std::fabs(x);
  const uint64_t sign = b64(x) & kSign;
  const auto ha = [&] {
    const Reduced r = ax > kTH ? reduce_large(ax) : reduce_pi256(ax);
    return with_sign(rebuild(T().sin[r.j], r.hi, r.lo), sign);
  };
  if (slot == 1 || (slot == 0 && ax > 0x1p24)) return ha();
  if (ax > 0x1p24) return ep_rare(x, 0);
  const double t0 = std::fma(ax, f64(0x3FD45F306DC9C883), S52), N = t0 - S52;
  double r = std::fma(-f64(0x400921FB54442D18), N, ax), q;
  if (slot == 0) {
    r = std::fma(-f64(0x3CA1A62633145C06), N, r);
    r = std::fma(-f64(0x395C1CD129024E09), N, r);
    const uint64_t L[] = {0xBD69F1517E9F65F0, 0x3DE60E6BEE01D83E, 0xBE5AE6355AAA4A53, 0x3EC71DE3806ADD1A,
                          0xBF2A01A019A659DD, 0x3F8111111110A573, 0xBFC55555555554A8};
    q = std::fma(f64(L[0]), r * r, f64(L[1]));
    for (int i = 2; i < 7; ++i) q = std::fma(q, r * r, f64(L[i]));
  } else {
    r = std::fma(-N, f64(0x3CA1A62633145C06), r);
    q = std::fma(f64(0x3EC5D4567512BBD5), r * r, f64(0xBF29F67D9395D587));
    q = std::fma(q, r * r, f64(0x3F8110EA968A0185));
    q = std::fma(q, r * r, f64(0xBFC55554AD3EAF1F));
  }
  // sin(N pi + r) is sin r with its sign changed for odd N. For x = 4, N is 1, r is 0.858 and the
  // result is -sin 0.858 = -0.757.
  const double rho = b64(t0) & 1 ? -r : r;
  return with_sign(std::fma((r * r) * q, rho, rho), sign);
}

double dcos_model(double x, int slot, bool) {
  const double ax = std::fabs(x), H = f64(0x3FF921FB54442D18);
  // The LA and EP paths compute cos x as sin(pi/2 - |x|), and the choice of path depends on this
  // y, not on x.
  const double y = H - ax;
  const auto ha = [&] {
    // The signed x goes through the reduction, and the table takes care of the evenness: x = -1
    // lands on row 431, the mirror image of row 81.
    const Reduced r = ax > kTH ? reduce_large(x) : reduce_pi256(x);
    return rebuild(T().cos[r.j], r.hi, r.lo);
  };
  if (slot == 1 || (slot == 0 && std::fabs(y) > 0x1p23)) return ha();
  if (std::fabs(y) > 0x1p23) return ep_rare(x, 1);
  // |x| is zero or too small to move pi/2, so the answer is exactly 1.
  if (y == H) return 1.0;
  const double t = std::fma(y, f64(0x3FD45F306DC9C883), S52), N = t - S52;
  // Subtracting |x| from h pi in one go avoids building on the rounded y. For x = 5, N is -1, h is
  // 1.5 and r is -0.288; N is odd, so the result is sin 0.288 = 0.284.
  const double h = 0.5 - N;
  double r = std::fma(f64(0x400921FB54442D18), h, -ax), p;
  if (slot == 0) {
    r = std::fma(f64(0x3CA1A62633145C06), h, r);
    r = std::fma(h, f64(0x395C1CD129024E09), r);
    const uint64_t L[] = {0xBD69F0D60811AAC8, 0x3DE60E6857A2F220, 0xBE5AE63546002231, 0x3EC71DE38030FEA0,
                          0xBF2A01A019A5B87B, 0x3F8111111110A4A8, 0xBFC55555555554A7};
    p = std::fma(f64(L[0]), r * r, f64(L[1]));
    for (int i = 2; i < 7; ++i) p = std::fma(p, r * r, f64(L[i]));
  } else {
    r = std::fma(h, f64(0x3CA1A62633145C06), r);
    p = std::fma(f64(0x3EC5D4567512BBD5), r * r, f64(0xBF29F67D9395D587));
    p = std::fma(p, r * r, f64(0x3F8110EA968A0185));
    p = std::fma(p, r * r, f64(0xBFC55554AD3EAF1F));
  }
  const double sigma = b64(t) & 1 ? -r : r;
  return std::fma(p, sigma * (r * r), sigma);
}

// ---- Tangent -----------------------------------------------------------------

// (T + T') + (t_hi + t_lo) over 1 - (T + T')(t_hi + t_lo), the HA join.
double tan_join(double T, double Tl, double t_hi, double t_lo) {
  // Carries numerator and denominator as pairs. The true denominator is d_hi - d_c, which explains
  // the signs of d_c below. y2 is its reciprocal after two refinements, w is the amount by which q
  // times the denominator exceeds the numerator, and the last step takes that error out of q.
  const double s_hi = T + t_hi;
  const double s_lo = t_lo + (Tl + (t_hi - (s_hi - T)));
  const double d_hi = std::fma(-t_hi, T, 1);
  const double d_c = std::fma(Tl, t_hi, std::fma(T, t_lo, std::fma(t_hi, T, d_hi - 1)));
  const double y0 = 1 / d_hi;
  const double y1 = std::fma(std::fma(-d_hi, y0, 1), y0, y0);
  const double y2 = std::fma(std::fma(d_c, y1, std::fma(-d_hi, y1, 1)), y1, y1);
  const double q = s_hi * y2;
  double w = std::fma(q, d_hi, -s_hi);
  w = std::fma(-q, d_c, w);
  w = w - s_lo;
  return std::fma(-y2, w, q);
}

const uint64_t kTanC[] = {0x3F825CCCC7C9FA5D, 0x3F9664AB664EFBA9, 0x3FABA1BA489D25CA, 0x3FC11111110B0802,
                          0x3FD55555555555DC};  // c11 .. c3

// Approximates (tan r - r) / r^3 as a polynomial in z = r^2, so callers multiply by r z and add r
// themselves, at the precision they need.
double tan_poly(double z) {
  double p = std::fma(f64(kTanC[0]), z, f64(kTanC[1]));
  for (int i = 2; i < 5; ++i) p = std::fma(p, z, f64(kTanC[i]));
  return p;
}

double dtan_model(double x, int slot, bool) {
  if (slot == 1) {
    int k;
    double r_hi, r_lo;
    if (std::fabs(x) > kTH) {
      const Reduced b = reduce_large(x);
      const int s = std::signbit(b.hi);
      // Regroups steps of pi/256 into steps of pi/16, leaving m steps to add back to the
      // remainder. A tie goes by the sign of hi: for j = 8 a negative hi gives kk = 0 and m = 8,
      // any other kk = 1 and m = -8, so the remainder stays within pi/32 either way.
      const int kk = (b.j + 8 - s) / 16, m = b.j - 16 * kk;
      r_hi = std::fma(m, f64(0x3F8921FB54442D18), b.hi);
      const double eps = b.hi - std::fma(-m, f64(0x3F8921FB54442D18), r_hi);
      r_lo = b.lo + std::fma(m, f64(0x3C21A62633145C07), eps);
      // kk reaches 32 for the last rows of the circle; the tangent repeats every 16 steps.
      k = kk % 16;
    } else {
      const double K = std::fma(x, f64(0x40145F306DC9C883), S52), N = K - S52;
      const double P1 = f64(0x3FC921FB54442D18), P2 = f64(0x3C61A62633000000), P3 = f64(0x3A645C06E0E68948);
      const double t1 = std::fma(-N, P1, x);
      const double t2 = std::fma(-N, P2, t1);
      const double e2 = std::fma(-N, P2, t1 - t2);
      const double t3 = std::fma(-N, P3, t2);
      const double u = std::fma(N, P3, t3 - t2);
      r_hi = t3, r_lo = e2 - u, k = (int)(b64(K) & 15);
    }
    const double z = r_hi * r_hi;
    const double v = r_hi * tan_poly(z);
    const double b = std::fma(-z, v, -r_lo);
    const double t_hi = r_hi - b, t_lo = (r_hi - t_hi) - b;
    return tan_join(T().tan16[k][0], T().tan16[k][1], t_hi, t_lo);
  }
  const double y = std::fabs(x);
  const double K = std::fma(y, f64(0x3FE45F306DC9C883), S52), N = K - S52;
  // An odd multiple of pi/2 turns the tangent into -1/tan r, so the quotient is inverted and the
  // sign flipped. For x = 2, N is 1 and r is 0.429, and the result is -1/0.458 = -2.185.
  const bool odd = b64(K) & 1;
  double r = std::fma(-N, f64(0x3FF921FB54442D18), y);
  r = std::fma(-N, f64(0x3C91A62633145C06), r);
  double P, Q;
  if (slot == 0) {
    r = std::fma(-N, f64(0x394C1CD129024E09), r);
    const double zz = r * r;
    P = std::fma(zz * std::fma(std::fma(f64(0xBEDF637DCE2A3800), zz, f64(0x3F66FC6FDCE5D301)), zz,
                               f64(0xBFC06B97BE36D389)),
                 r, r);
    Q = std::fma(std::fma(std::fma(f64(0xBF2B525B03BC92A6), zz, f64(0x3F97E7B68AC28A56)), zz,
                          f64(0xBFDD8B213470BEEE)),
                 zz, 1.0);
  } else {
    const double zz = r * r;
    // P and Q share a constant factor of about 1.156, which cancels in the quotient.
    P = r * std::fma(std::fma(f64(0x3F545C936ED9193A), zz, f64(0xBFC079FF5BF6A4DF)), zz, f64(0x3FF27E949512AA02));
    Q = std::fma(std::fma(f64(0x3F92E825CC67D220), zz, f64(0xBFE072E2E400EC37)), zz, f64(0x3FF27E949510E8DE));
  }
  const double v = odd ? Q / P : P / Q;
  return odd != std::signbit(x) ? -v : v;
}

// ---- Multiples of pi ------------------------------------------------------------

struct Split {
  double r;
  bool odd;  // k odd and |k| < 2^53
};
Split split(double x) {
  const double k = std::nearbyint(x);  // ties to even in the default rounding
  const double a = std::fabs(k);
  // The difference is exact. From 2^53 on every double is an even integer, so odd is false there.
  // Ties go to even: 2.5 splits into 2 and 0.5, 3.5 into 4 and -0.5. An infinity gives a NaN
  // remainder, which carries through to the result.
  return {x - k, a < 0x1p53 && std::fmod(a, 2.0) == 1.0};
}

const uint64_t kSinpiEP[] = {0xBF7CC9E2457440BA, 0x3FB501422DFC7159, 0xBFE32D12F805BE40,
                             0x400466BC06D54F0B, 0xC014ABBCE51D46FF, 0x400921FB54442D18};
const uint64_t kSinpiLA[] = {0x3EA9D46B06CE620E, 0xBEF6F7AD23B5CD51, 0x3F3E8F3677C334D3,
                             0xBF7E3074DFB5BB14, 0x3FB50783485523F4, 0xBFE32D2CCE627C9E,
                             0x400466BC6775AA7D, 0xC014ABBCE625BE52, 0x400921FB54442D18};

// t S(t^2) with the sign applied to t, LA (slot 0) or EP.
double pi_poly(double t, bool negate, int slot, bool compat) {
  const double z = t * t;
  const uint64_t *c = slot == 0 ? kSinpiLA : kSinpiEP;
  const int n = slot == 0 ? 9 : 6;
  double q = f64(c[0]);
  for (int i = 1; i < n; ++i) {
    // In the compatible build this one LA coefficient is a unit in the last place lower.
    const double ci = compat && slot == 0 && i == 6 ? f64(0x400466BC6775AA7C) : f64(c[i]);
    q = fmac(q, z, ci, compat);
  }
  return (negate ? -t : t) * q;
}

double dsinpi_model(double x, int slot, bool compat) {
  const Split s = split(x);
  const double r = s.r;
  // The sign: the parity of k, or that of x where r = 0.
  const auto sign = [&](double v) {
    // Whole numbers give a zero with the sign of x, whatever the parity: 3 gives +0 and -3 gives
    // -0.
    if (r == 0) return with_sign(v, b64(x) & kSign);
    return s.odd ? -v : v;
  };
  if (slot != 1) return r == 0 ? sign(pi_poly(r, false, slot, compat)) : pi_poly(r, s.odd, slot, compat);
  const uint64_t P[] = {0xBE89BBC10847E5FB, 0x3ED6C36992204019, 0xBF1E3423701010DE, 0x3F5DB7A43EF40DE2,
                        0xBF9490A4B733E92F, 0x3FC288A7A8A88CB9, 0xBFE33E31ECEB2105, 0x3FC21FB54442D184};
  double p = f64(P[0]);
  for (int i = 1; i < 8; ++i) p = std::fma(p, r * r, f64(P[i]));
  // Written so that the ends are exact whatever the polynomial returns: at r = 0.5, u is 1 and a
  // is 0, so c is -1, v is 0 and the result is 1.
  const double u = r + r;
  const double a = std::fma(-u, u, 1.0);
  const double b = a * p;
  const double c = std::fma(-u, u, b);
  const double v = std::fma(r, c, r);
  return sign(u + v);
}

double dcospi_model(double x, int slot, bool compat) {
  const Split s = split(x);
  if (slot != 1) {
    // cos(pi r) is sin(pi (1/2 - |r|)). A half always splits to an even k, so the zero there is
    // +0.
    const double t = 0.5 - std::fabs(s.r);
    return pi_poly(t, t != 0 && s.odd, slot, compat);
  }
  const uint64_t Q[] = {0x3D61F9520D0E58D8, 0xBDD1E560D3F812BE, 0x3E3B267F6F753722, 0xBE9F309E72A791E2,
                        0x3EF9F05CAFEFD80E, 0xBF4D4FCD83114201, 0x3F9472BE12243485, 0xBFCDE9E64DF22EF3};
  const double u = s.r + s.r;
  const double z = u * u;
  const double zl = std::fma(u, u, -z);
  double q = f64(Q[0]);
  for (int i = 1; i < 8; ++i) q = std::fma(q, z, f64(Q[i]));
  const double m = z * f64(0x3C64E8B079D82907);
  // The result is built around the factor 1 - 4 r^2, so it vanishes exactly at r = 0.5: there z is
  // 1 and h, e and w are all 0. zl and e carry what the rounding of z and h loses.
  const double h = 1 - z;
  const double e = ((1 - h) - z) - zl;
  double pl = std::fma(zl, q, m);
  const double ph = z * q;
  pl = pl + std::fma(q, z, -ph);
  const double g = h + e;
  double w = std::fma(pl, g, e);
  w = std::fma(e, ph, w);
  w = std::fma(ph, h, w);
  const double y = h + w;
  return std::fabs(s.r) != 0.5 && s.odd ? -y : y;
}

double dtanpi_model(double x, int slot, bool compat) {
  double y = std::fabs(x);
  const double L = slot == 1 ? 0x1p46 : 0x1p49;
  // Takes off the nearest multiple of 256, the spacing of doubles at 1.5 * 2^60: 2^50 + 3 becomes
  // 3. From 2^59 on each double is a multiple of 128, so the remainder is 0; y - y gives that and
  // turns an infinity into NaN.
  if (y > L) y = y < 0x1p59 ? y - ((y + 0x1.8p60) - 0x1.8p60) : y - y;
  double v;
  if (slot == 1) {
    // Doubles near 1.5 * 2^48 are 1/16 apart, so k is y to the nearest 16th and the low bits of t
    // count the 16ths.
    const double t = y + 0x1.8p48, k = t - 0x1.8p48, r = y - k;
    const int N = (int)(b64(t) & 0xFFFF), j = N & 31;
    const double ph = f64(0x400921FB54442D18), pt = f64(0x3CA1A62633145C07);
    const double u = ph * r;
    const double u_lo = std::fma(r, pt, std::fma(ph, r, -u));
    const double z = u * u;
    const double vv = u * tan_poly(z);
    const double c = -std::fma(vv, z, u_lo);
    const double tau_hi = u - c, tau_lo = (u - tau_hi) - c;
    const double Th = T().tanpi[j][0];
    v = tan_join(Th, T().tanpi[j][1], tau_hi, tau_lo);
    // Exact quarters come straight from the table: 0 and 1 as zeros, 0.25 as 1. At the pole the
    // factor just above 1 pushes the finite table entry over the largest double, so 0.5 gives
    // +infinity and 1.5 gives -infinity.
    if (N % 4 == 0 && u == 0) v = j % 16 == 8 ? Th * f64(0x3FF0000000000001) : Th;
  } else {
    const double t = y + 0x1.8p51, n = t - 0x1.8p51, r = y - n, z = r * r;
    const int N = (int)(b64(t) & 0xFFFF);
    double P, Q;
    if (slot == 0) {
      P = fmac(fmac(fmac(f64(0xBFABB103D68EE571), z, f64(0x3FF0C8580FA6B9B9), compat), z,
                    f64(0xC0108BB113B2D25A), compat), z, f64(0x400921FB54442D18), compat);
      Q = fmac(fmac(fmac(fmac(f64(0x3F73727E6E36B82F), z, f64(0xBFD336A7EAFF7F8E), compat), z,
                         f64(0x400401CCE5F3A97B), compat), z, f64(0xC0126D1667518600), compat), z, 1.0, compat);
    } else {
      P = fmac(fmac(f64(0x3FD53574825D38E0), z, f64(0xC00BA6A41A1305EC), compat), z,
               f64(0x400921FB54546C23), compat);
      Q = fmac(fmac(f64(0x3FF8F71DB651327F), z, f64(0xC0118F6CF4345389), compat), z, 1.0, compat);
    }
    const double p = r * P;
    if (r == 0) {
      // N counts halves, and r = 0 would make p zero, so these cases are set directly: 0 gives +0,
      // 0.5 +infinity, 1 gives -0 and 1.5 -infinity.
      v = N % 2 ? INFINITY : 0.0;
      if (N & 2) v = -v;
    } else {
      v = N % 2 ? -(Q / p) : p / Q;
    }
  }
  return std::signbit(x) ? -v : v;
}

// ---- Degrees ------------------------------------------------------------------

// |x| modulo 360 to -742912 .. 737280, exactly.
double reduce360(double x, bool compat) {
  uint64_t a = b64(x) & ~kSign;
  if (a > 0x4420000000000000) {  // above 2^67: the exponent modulo 12 from 1078
    const int e = (int)(a >> 52);
    // From exponent field 1078 on the value is a multiple of 8, and 2^12 is 1 modulo 45, so twelve
    // doublings change nothing modulo 360. 2^100 has the field 1123, which folds to 1087, and 2^64
    // is 16 modulo 360, just as 2^100 is. x must be finite.
    a = (a & kFrac) | (uint64_t(1078 + (e - 1078) % 12) << 52);
  }
  // Doubles near 1.5 * 2^64 are 4096 apart, so k1 is a multiple of 4096 and k1 * 360 is exact. It
  // is 0 for small arguments, which pass through unchanged.
  const double k1 = fmac(f64(a), f64(0x3F66C16C16C16C17), f64(0x43F8000000000000), compat) -
                    f64(0x43F8000000000000);
  return f64(a) - k1 * 360.0;  // exact
}

// The rare-case routine of Sind: the scalar fold, two multiples of 360, then
// fixed point about the nearest even whole degree.
double sind_rare(double x) {
  const double *row0 = T().sind[0];
  const uint64_t bx = b64(x);
  uint64_t Xb = bx & ~kSign;
  const int e = (int)(Xb >> 52);
  if (e >= 1078) Xb = (Xb & kFrac) | (uint64_t(1078 + (e - 1078) % 12) << 52);
  const double X = f64(Xb);
  const int ep = (int)(Xb >> 52);
  const double S = ep < 1066 ? 0x1p52 : std::ldexp(1.0, ep - 1014);
  // The addend one step below S makes the sum round down: with S = 2^52, a quotient of 1.7 lands
  // 1.2 above S and gives k = 1, not 2.
  const double Sm = f64(b64(S) - 1);
  const double k = (X * f64(0x3F66C16C16C16C17) + Sm) - S;
  const double r = std::fma(-k, 360.0, X);
  const double y2 = (r * f64(0x3F66C16C16C16C17) + f64(0x433FFFFFFFFFFFFF)) - 0x1p53;
  const double r2 = std::fma(-y2, 360.0, r);
  const double s1 = f64(0xBF0A9E2D241AD4F7), s2 = f64(0x3E0A91B5773960E3), s3 = f64(0xBCF941F74445580E),
               s4 = f64(0x3BDC0342FCD0B7BD);
  const double c1 = f64(0xBF23F6A1DB141FBA), c2 = f64(0x3E309B116A83DC8E), c3 = f64(0xBD2619B85BBCAD0C),
               c4 = f64(0x3C0F83AB5C6ACEB4);
  if (r2 == 0) return with_sign(0.0, bx & kSign);
  if (r2 < 0.5) {
    const double H = row0[2], L = row0[3];
    const double r_hi = f64(b64(r2) & ~uint64_t(0xFFFFFF)), r_lo = r2 - r_hi;
    const double z = r2 * r2, z2 = z * z;
    const double Ps = std::fma(z2, std::fma(s4, z, s3), std::fma(s2, z, s1));
    return with_sign(std::fma(H, r_hi, std::fma(r2, L, std::fma(H + L, (z * r2) * Ps, H * r_lo))),
                     bx & kSign);
  }
  // Exact in long double arithmetic: r2 and every multiple below have at
  // most 64 bits.
  long double v = r2;
  if (v >= 720) v -= 720;
  if (v >= 360) v -= 360;
  // Folds the angle into 0 to 90 by sin(v) = -sin(v - 180) and sin(w) = sin(180 - w), then takes
  // the nearest even degree. For 251.5, flip is set, w and u are 71.5, j is 36 and d is -0.5, so
  // the result is -sin 71.5.
  const bool flip = v > 180;
  const long double w = v >= 180 ? v - 180 : v;
  const long double u = 90 - std::fabs(w - 90);
  const int j = ((int)std::floor(u) + 1) >> 1;
  const double d = (double)(u - 2 * j);
  // Keeps 29 bits of d, so the product with the 24-bit slope in R[2] is exact; d_lo comes back in
  // a later fma.
  const double d_hi = f64(b64(d) & ~uint64_t(0xFFFFFF)), d_lo = d - d_hi;
  const double z = d * d, z2 = z * z;
  const double Pc = std::fma(std::fma(c4, z, c3), z2, std::fma(c2, z, c1));
  const double Ps = std::fma(z2, std::fma(s4, z, s3), std::fma(s2, z, s1));
  const double *R = T().sind[j];
  const double a0 = d_hi * R[2];
  const double m = a0 + R[0];
  const double err = a0 - (m - R[0]);
  double acc = std::fma(R[2] + R[3], (z * d) * Ps, R[1]);
  acc = std::fma(z * Pc, R[0], acc);
  acc = std::fma(d_lo, R[2], acc);
  acc = std::fma(d, R[3], acc);
  return with_sign((err + acc) + m, (bx & kSign) ^ (flip ? kSign : 0));
}

double dsind_model(double x, int slot, bool compat) {
  const double a = std::fabs(x);
  const uint64_t sign = b64(x) & kSign;
  if (slot == 1) {
    const double r1 = reduce360(x, false);
    // 0.703125 degrees is pi/256, so the remainder selects a row of the same sine table the radian
    // kernel uses.
    const double w = std::fma(r1, f64(0x3FF6C16C16C16C17), S52), k2 = w - S52;
    const double r = std::fma(-k2, 0.703125, r1);
    const double P = f64(0x3F91DF46A2529D39), Pt = f64(0x3C15C1D8BECDD291);
    const double t = r * P;
    const double tl = std::fma(r, Pt, std::fma(P, r, -t));
    return with_sign(rebuild(T().sin[b64(w) & 511], t, tl), sign);
  }
  if (a > 0x1p26) return sind_rare(x);
  const double w = fmac(f64(0x3F76C16C16C16C17), a, S52, compat), k = w - S52;
  const bool odd = b64(w) & 1;
  const double r = a - k * 180.0;  // exact
  const double P = f64(0x3F91DF46A2529D39);
  if (slot == 2) {
    const double t = r * P, z = t * t, ts = odd ? -t : t;
    const double p = fmac(fmac(fmac(f64(0x3EC5D4567513DA77), z, f64(0xBF29F67D9395D587), compat), z,
                               f64(0x3F8110EA968A0185), compat), z, f64(0xBFC55554AD3EAF1F), compat);
    return with_sign(fmac(z * p, ts, ts, compat), sign);
  }
  // At the crest, within a hair of 90 degrees, the polynomial is switched off by z = 0 and the
  // linear term loses its fraction bits: r = 90 gives 1.5708, which is cut to 1, so the result is
  // exactly 1 or -1.
  const bool inside = std::fabs(r) <= f64(0x40567FFFFC6B447C);
  const double z = inside ? r * r : 0.0, rs = odd ? -r : r;
  const uint64_t q[] = {0x36B418B2E061313F, 0xB7F1AD015DE54DA1, 0x39274138ADFB4176, 0xBA56B7119B6266BC,
                        0x3B7F4A604C74A65C, 0xBC9C368D9FA8E640, 0x3DADAD94EAE10CC8, 0xBEADBB820D942F78};
  double Q = f64(q[0]);
  for (int i = 1; i < 8; ++i) Q = fmac(Q, z, f64(q[i]), compat);
  double l = rs * P;
  if (!inside) l = f64(b64(l) & 0xFFF0000000000000);
  return with_sign(fmac(z * Q, rs, l, compat), sign);
}

// The rare-case routine of Cosd for whole numbers from 2^52 on.
double cosd_rare(double x) {
  const uint64_t b = b64(x);
  const int E = (int)(b >> 52) & 0x7FF;
  const uint64_t m = (b & kFrac) | (uint64_t(1) << 52);
  // |x| = m 2^(E - 1075), exactly, modulo 360 by 128-bit arithmetic.
  unsigned __int128 v = m;
  const int s = E - 1075;
  unsigned n = 0;
  // Doubling with a reduction at each step keeps v small; the value needs up to 971 doublings.
  for (int i = 0; i < s; ++i) v = (v * 2) % 360;
  n = (unsigned)(v % 360);
  // q numbers the quadrant from 1 to 4, and even quadrants use the sine of the rest. For 128
  // degrees n is 38 and q is 2, so the result is -sin 38. At 90 and 270 degrees the result is +0.
  int q = 1;
  if (n > 179) n -= 180, q = 3;
  if (n > 89) n -= 90, q += 1;
  if (n == 0 && q % 2 == 0) return 0.0;
  const double *R = T().cosd[n];
  const double val = q % 2 ? R[2] + R[3] : R[0] + R[1];
  return q == 1 || q == 4 ? val : -val;
}

double dcosd_model(double x, int slot, bool compat) {
  const double a = std::fabs(x);
  const double Ph = f64(0x3F91DF46A2529D39);
  if (slot == 1) {
    const double r1 = reduce360(x, false);
    const double t = std::fma(r1, f64(0x3FF6C16C16C16C17), S52), k2 = t - S52;
    const double r2 = std::fma(-k2, 0.703125, r1);
    const double yhi = r2 * Ph;
    const double ylo = std::fma(r2, f64(0x3C15C1D8BECDD291), std::fma(Ph, r2, -yhi));
    return rebuild(T().cos[b64(t) & 511], yhi, ylo);
  }
  if (a > 0x1p52) return cosd_rare(x);
  const double R = f64(0x3F76C16C16C16C17);
  if (slot == 2) {
    const double t = fmac(a + 90.0, R, S52, compat), N = t - S52;
    // cos a is sin(a + 90), reduced by multiples of 180. For a = 60, N is 1 and r is -30; N is
    // odd, so the result is sin 30.
    const double r = a - (N - 0.5) * 180.0;  // exact
    const double y = r * Ph, z = y * y;
    const double p = fmac(fmac(fmac(f64(0x3EC5D4567513DA77), z, f64(0xBF29F67D9395D587), compat), z,
                               f64(0x3F8110EA968A0185), compat), z, f64(0xBFC55554AD3EAF1F), compat);
    const double q = z * p;
    const double ys = b64(t) & 1 ? -y : y;
    return ys + ys * q;
  }
  const double t = fmac(a, R, S52, compat), N = t - S52;
  const double r = a - N * 180.0;  // exact
  // cos r is sin(90 - |r|). Next to r = 0 the same cut as in the LA sine applies: z is 0 and 90
  // degrees in radians, 1.57, is cut to exactly 1.
  const double w = 90.0 - std::fabs(r);
  const bool peak = std::fabs(r) <= f64(0x3EACA5DC1A63C1F7);
  const double z = peak ? 0.0 : w * w;
  const double ws = b64(t) & 1 ? -w : w;
  const uint64_t Lk[] = {0x36B418B2E061313F, 0xB7F1AD015DE54DA1, 0x39274138ADFB4176, 0xBA56B7119B6266BC,
                         0x3B7F4A604C74A65C, 0xBC9C368D9FA8E640, 0x3DADAD94EAE10CC8, 0xBEADBB820D942F78};
  double p = f64(Lk[0]);
  for (int i = 1; i < 8; ++i) p = fmac(p, z, f64(Lk[i]), compat);
  double h = ws * Ph;
  if (peak) h = f64(b64(h) & 0xFFF0000000000000);
  return fmac(z * p, ws, h, compat);
}

double dtand_model(double x, int slot, bool compat) {
  const double r1 = reduce360(x, compat);
  const double u = fmac(r1, f64(0x3FB6C16C16C16C17), S52, compat), j = u - S52;
  const double r2 = r1 - j * 11.25;  // exact
  // Counts steps of 11.25 degrees. Sixteen of them are one period of the tangent and pick the row;
  // the next bit tells the half of the circle, which the signs of zeros and poles need.
  const int ji = (int)(b64(u) & 0xFFFF), i = ji & 15;
  const double Th = T().tand16[i][0], Tl = T().tand16[i][1];
  const double Rh = f64(0x3F91DF46A2529D39);
  double v, rem;
  if (slot == 1) {
    const double rh = r2 * Rh;
    const double rl = std::fma(r2, f64(0x3C15C1D8BECDD291), std::fma(r2, Rh, -rh));
    const double s = rh * rh;
    const double g = std::fma(rh * tan_poly(s), s, rl);
    const double t = rh + g, tl = (rh - t) + g;
    v = tan_join(Th, Tl, t, tl);
    rem = rh;
  } else {
    const double r = r2 * Rh, s = r * r;
    // EP starts one coefficient later and so uses a polynomial one degree shorter.
    double P = f64(slot == 0 ? kTanC[0] : kTanC[1]);
    for (int k = slot == 0 ? 1 : 2; k < 5; ++k) P = fmac(P, s, f64(kTanC[k]), compat);
    const double t = fmac(r * P, s, r, compat);
    v = (Th + t) / fmac(-Th, t, 1.0, compat);
    rem = r;
  }
  // Multiples of 90 degrees are set directly: 90 gives +infinity, 180 gives -0 and 270, where ji
  // is 24, -infinity. The sign of x is applied after that.
  if (ji % 8 == 0 && rem == 0) v = with_sign(Th == DBL_MAX ? INFINITY : 0.0, (ji & 16) ? kSign : 0);
  return std::signbit(x) ? -v : v;
}

// The slots modelled in this build: every slot of the AVX2 build; in the
// compatible build the LA and EP kernels of the six functions that have three
// kernels (its Sin, Cos and Tan HA methods are measured by the accuracy test).
constexpr unsigned kAll = 7, kLAEP = 5, kNone = 0, kHA = 2;
// Bit s of a mask stands for slot s, so 5 is LA and EP and 2 is HA alone.
constexpr unsigned in_build(unsigned avx2, unsigned cmpt) { return CVN_XEL_AVX2 ? avx2 : cmpt; }

// Most functions have one entry for moderate arguments and one for huge ones, so that both the
// ordinary paths and the large-argument reductions are reached. A model that gains a new path
// needs a range here that crosses its limit.
const Model kModels[] = {
    only_slots({"dSin", true, -1e5, 1e5, dsin_model}, in_build(kAll, kNone)),
    only_slots({"dSin", true, 1e5, DBL_MAX, dsin_model}, in_build(kAll, kNone)),
    // Both methods of the EP rare-case routine.
    only_slots({"dSin", true, -0x1p31, -0x1p29, dsin_model}, in_build(kAll, kNone)),
    only_slots({"dCos", true, -1e5, 1e5, dcos_model}, in_build(kAll, kNone)),
    only_slots({"dCos", true, -DBL_MAX, -1e5, dcos_model}, in_build(kAll, kNone)),
    only_slots({"dTan", true, -128000.0, 128000.0, dtan_model}, in_build(kAll, kNone)),
    only_slots({"dTan", true, 128000.0, DBL_MAX, dtan_model}, in_build(kHA, kNone)),
    only_slots({"dSinpi", true, -1e3, 1e3, dsinpi_model}, in_build(kAll, kLAEP)),
    only_slots({"dSinpi", true, -DBL_MAX, DBL_MAX, dsinpi_model}, in_build(kAll, kLAEP)),
    only_slots({"dCospi", true, -1e3, 1e3, dcospi_model}, in_build(kAll, kLAEP)),
    only_slots({"dCospi", true, -DBL_MAX, DBL_MAX, dcospi_model}, in_build(kAll, kLAEP)),
    only_slots({"dTanpi", true, -100.0, 100.0, dtanpi_model}, in_build(kAll, kLAEP)),
    only_slots({"dTanpi", true, 0x1p40, 0x1p62, dtanpi_model}, in_build(kAll, kLAEP)),
    only_slots({"dSind", true, -1e4, 1e4, dsind_model}, in_build(kAll, kLAEP)),
    only_slots({"dSind", true, 0x1p20, DBL_MAX, dsind_model}, in_build(kAll, kLAEP)),
    only_slots({"dCosd", true, -1e4, 1e4, dcosd_model}, in_build(kAll, kLAEP)),
    only_slots({"dCosd", true, -DBL_MAX, -0x1p20, dcosd_model}, in_build(kAll, kLAEP)),
    only_slots({"dTand", true, -1e4, 1e4, dtand_model}, in_build(kAll, kLAEP)),
    only_slots({"dTand", true, 0x1p20, DBL_MAX, dtand_model}, in_build(kAll, kLAEP)),
};

TEST(DTrigModels, KernelsComputeTheirAlgorithms) { run_models(kModels); }

}  // namespace
}  // namespace cvn::test
