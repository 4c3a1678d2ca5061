// The tables of the single-precision trigonometric kernels built from their
// rules with MPFR, independently of tools/strig_tables.py: the tests compare
// the library's tables with them and the scalar models read them.
#pragma once

#include <gmp.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace cvn::test::strig {

inline float f32(uint32_t b) { return std::bit_cast<float>(b); }
inline double f64(uint64_t b) { return std::bit_cast<double>(b); }
inline uint32_t bits32(float x) { return std::bit_cast<uint32_t>(x); }

struct Tables {
  uint32_t two_over_pi[256][3];  // floor(2^(e-56) 2/pi) mod 2^96, most significant word first
  float cos256[256][4], sin256[256][4];  // T0, T1, T2, T3
  float tan32[2][32];    // Tan HA: hi, lo; pole row -FLT_MAX, -2^104
  float tand32[2][32];   // Tand: pole row FLT_MAX, 2^104
  float tanpi64[2][64];  // Tanpi HA: two turns
  float tan128[128][10];
  double deg90[90][4];   // sin_hi, sin_lo, cos_hi, cos_lo of whole degrees

  Tables() {
    mpfr_t v, w, t;
    mpfr_inits2(400, v, w, t, (mpfr_ptr)0);
    build_two_over_pi(v);
    for (int j = 0; j < 256; ++j) {
      circle_row(cos256[j], j, true, v, w, t);
      circle_row(sin256[j], j, false, v, w, t);
    }
    for (int q = 0; q < 32; ++q) {
      float hi = 0, lo = 0;
      if (q != 16 && q != 0) pair(hi, lo, q, 32, v, w);
      tan32[0][q] = q == 0 ? -0.0f : q == 16 ? -f32(0x7F7FFFFF) : hi;
      tan32[1][q] = q == 0 ? -0.0f : q == 16 ? -0x1p104f : lo;
      tand32[0][q] = q == 16 ? f32(0x7F7FFFFF) : tan32[0][q];
      tand32[1][q] = q == 16 ? 0x1p104f : tan32[1][q];
    }
    for (int j = 0; j < 64; ++j) {
      tanpi64[0][j] = tan32[0][j % 32];
      tanpi64[1][j] = tan32[1][j % 32];
    }
    tanpi64[0][0] = 0.0f;          // (+0, -0)
    tanpi64[0][32] = -0.0f;        // (-0, -0)
    tanpi64[0][16] = f32(0x7F7FFFFF);
    tanpi64[1][16] = tanpi64[1][48] = -0x1p104f;
    tanpi64[0][48] = -f32(0x7F7FFFFF);
    for (int q = 0; q < 128; ++q) tan128_row(tan128[q], q, v, w, t);
    for (int d = 0; d < 90; ++d) {
      mpfr_set_ui(t, d, MPFR_RNDN);
      mpfr_sinu(v, t, 360, MPFR_RNDN);
      split_double(deg90[d][0], deg90[d][1], v, w);
      mpfr_cosu(v, t, 360, MPFR_RNDN);
      split_double(deg90[d][2], deg90[d][3], v, w);
    }
    mpfr_clears(v, w, t, (mpfr_ptr)0);
  }

 private:
  void build_two_over_pi(mpfr_t v) {
    mpz_t z, word;
    mpz_inits(z, word, (mpz_ptr)0);
    for (int e = 0; e < 256; ++e) {
      mpfr_const_pi(v, MPFR_RNDN);
      mpfr_ui_div(v, 2, v, MPFR_RNDN);
      mpfr_mul_2si(v, v, e - 56, MPFR_RNDN);
      mpfr_get_z(z, v, MPFR_RNDZ);  // floor: the value is positive
      for (int k = 0; k < 3; ++k) {
        mpz_tdiv_q_2exp(word, z, 64 - 32 * k);
        mpz_tdiv_r_2exp(word, word, 32);
        two_over_pi[e][k] = (uint32_t)mpz_get_ui(word);
      }
    }
    mpz_clears(z, word, (mpz_ptr)0);
  }

  // v rounded to float, and the rest rounded.
  static void split_float(float &hi, float &lo, mpfr_t v, mpfr_t w) {
    hi = mpfr_get_flt(v, MPFR_RNDN);
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    lo = mpfr_get_flt(w, MPFR_RNDN);
  }
  static void split_double(double &hi, double &lo, mpfr_t v, mpfr_t w) {
    hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    lo = mpfr_get_d(w, MPFR_RNDN);
  }

  // tan(q pi/n) as a float pair.
  static void pair(float &hi, float &lo, int q, int n, mpfr_t v, mpfr_t w) {
    mpfr_set_si(w, q, MPFR_RNDN);
    mpfr_div_ui(w, w, n, MPFR_RNDN);
    mpfr_tanpi(v, w, MPFR_RNDN);
    split_float(hi, lo, v, w);
  }

  // Row j of the cosine (f = cos, f' = -sin) or sine (f = sin, f' = cos)
  // table at 2 pi j/256: T3 the power of two nearest f' on a logarithmic
  // scale, 2^(k - 1/2) <= |f'| < 2^(k + 1/2).
  static void circle_row(float (&row)[4], int j, bool cosine, mpfr_t v, mpfr_t w, mpfr_t t) {
    mpfr_set_si(t, j, MPFR_RNDN);
    mpfr_div_ui(t, t, 128, MPFR_RNDN);
    if (cosine) {
      mpfr_cospi(v, t, MPFR_RNDN);
      mpfr_sinpi(w, t, MPFR_RNDN);
      if (!mpfr_zero_p(w)) mpfr_neg(w, w, MPFR_RNDN);  // -sin a; an exact zero stays +0
    } else {
      mpfr_sinpi(v, t, MPFR_RNDN);
      mpfr_cospi(w, t, MPFR_RNDN);
    }
    row[1] = mpfr_get_flt(v, MPFR_RNDN);
    mpfr_sub_d(v, v, row[1], MPFR_RNDN);
    row[2] = mpfr_get_flt(v, MPFR_RNDN);
    float t3 = 0;
    if (!mpfr_zero_p(w)) {
      mpfr_abs(t, w, MPFR_RNDN);
      mpfr_sqr(t, t, MPFR_RNDN);
      mpfr_log2(t, t, MPFR_RNDN);   // 2 log2 |f'|; k = floor((that + 1)/2)
      const double l = mpfr_get_d(t, MPFR_RNDN);
      // sqrt(1/2) exactly (the odd multiples of pi/4) sits on the boundary,
      // which belongs to k = 0.
      const int k = std::fabs(l + 1.0) < 1e-30 ? 0 : (int)std::floor((l + 1.0) / 2.0);
      t3 = std::ldexp(mpfr_sgn(w) < 0 ? -1.0f : 1.0f, k);
    }
    row[3] = t3;
    mpfr_sub_d(w, w, t3, MPFR_RNDN);
    row[0] = mpfr_get_flt(w, MPFR_RNDN);
  }

  // Row q of the 128-row table: d = pi/2 - q pi/128, f = 1 in rows 32..95,
  // g(y) = tan(q pi/128 + y) - f/(d - y) by its Taylor coefficients (tan^(k)/k!
  // from T = tan a and S = 1 + T^2, less f/d^(k+1)); row 64 (d = 0) is
  // -cot y + 1/y with the fitted cubic 0x3CB5E28B.
  static void tan128_row(float (&row)[10], int q, mpfr_t v, mpfr_t w, mpfr_t t) {
    const int f = q >= 32 && q <= 95;
    if (q == 64) {
      const float third_hi = 0.25f;
      row[0] = row[1] = row[3] = row[4] = row[7] = row[9] = 0;
      row[2] = 1.0f;
      row[5] = third_hi;
      row[6] = (float)(1.0 / 3.0 - 0.25);
      row[8] = f32(0x3CB5E28B);
      return;
    }
    mpfr_t T, S, d, c[5];
    mpfr_inits2(400, T, S, d, c[0], c[1], c[2], c[3], c[4], (mpfr_ptr)0);
    mpfr_set_si(t, q, MPFR_RNDN);
    mpfr_div_ui(t, t, 128, MPFR_RNDN);
    mpfr_tanpi(T, t, MPFR_RNDN);
    mpfr_sqr(S, T, MPFR_RNDN);
    mpfr_add_ui(S, S, 1, MPFR_RNDN);
    mpfr_const_pi(d, MPFR_RNDN);
    mpfr_mul_si(d, d, 64 - q, MPFR_RNDN);
    mpfr_div_ui(d, d, 128, MPFR_RNDN);
    // c0 = T, c1 = S, c2 = T S, c3 = S (1 + 3 T^2)/3, c4 = T S (2 + 3 T^2)/3.
    mpfr_set(c[0], T, MPFR_RNDN);
    mpfr_set(c[1], S, MPFR_RNDN);
    mpfr_mul(c[2], T, S, MPFR_RNDN);
    mpfr_sqr(v, T, MPFR_RNDN);
    mpfr_mul_ui(v, v, 3, MPFR_RNDN);
    mpfr_add_ui(w, v, 1, MPFR_RNDN);
    mpfr_mul(c[3], S, w, MPFR_RNDN);
    mpfr_div_ui(c[3], c[3], 3, MPFR_RNDN);
    mpfr_add_ui(w, v, 2, MPFR_RNDN);
    mpfr_mul(c[4], c[2], w, MPFR_RNDN);
    mpfr_div_ui(c[4], c[4], 3, MPFR_RNDN);
    if (f)
      for (int k = 0; k < 5; ++k) {
        mpfr_pow_si(v, d, -(k + 1), MPFR_RNDN);
        mpfr_sub(c[k], c[k], v, MPFR_RNDN);
      }
    split_float(row[0], row[1], d, w);
    row[2] = (float)f;
    split_float(row[3], row[4], c[0], w);
    // T1_hi: the power of two 2^k with 0.75 2^k <= |T1| < 1.5 2^k.
    mpfr_abs(v, c[1], MPFR_RNDN);
    mpfr_div_d(v, v, 0.75, MPFR_RNDN);
    const int k = (int)mpfr_get_exp(v) - 1;  // 2^k <= |T1|/0.75 < 2^(k+1)
    row[5] = std::ldexp(mpfr_sgn(c[1]) < 0 ? -1.0f : 1.0f, k);
    mpfr_sub_d(v, c[1], row[5], MPFR_RNDN);
    row[6] = mpfr_get_flt(v, MPFR_RNDN);
    for (int i = 2; i < 5; ++i) row[5 + i] = mpfr_get_flt(c[i], MPFR_RNDN);
    mpfr_clears(T, S, d, c[0], c[1], c[2], c[3], c[4], (mpfr_ptr)0);
  }
};

inline const Tables &tables() {
  static const Tables t;
  return t;
}

}  // namespace cvn::test::strig
