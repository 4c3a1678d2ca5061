// Scalar models of the exponential and logarithm kernels (their vector paths
// and the table paths of their rare-case routines), written independently
// from their algorithms: every argument of those paths must give the model's
// bits exactly, in every slot and both stride forms.  This
// pins each slot to its algorithm (constants, order of operations, which
// steps are fused), which an accuracy bound alone cannot do.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <immintrin.h>

#include "models.h"
#include "support/estimates.h"

namespace cvn::test {
namespace {

float f32(uint32_t b) { return std::bit_cast<float>(b); }
double f64(uint64_t b) { return std::bit_cast<double>(b); }

// ---- Rare-case table path of sLn and dLn ------------------------------------

// Row j = 0..64: c0 = round(2048 / (1 + j/64)) / 2048, c1 the multiple of
// 2^-42 nearest to -ln c0, c2 = RN(-ln c0 - c1); from MPFR.
struct LnRareTable {
  double c0[65], c1[65], c2[65];
  LnRareTable() {
    mpfr_t v, h;
    mpfr_inits2(300, v, h, (mpfr_ptr)0);
    for (int j = 0; j < 65; ++j) {
      // Each c0 is a multiple of 2^-11 with at most 11 significant bits: j = 1 gives 131072 / 65 =
      // 2016.49, hence 2016/2048 = 0.984375, and j = 64 gives 0.5. The short width is what keeps
      // m_hi * c0 exact in ln_rare_model.
      c0[j] = std::nearbyint(2048.0 * 64 / (64 + j)) / 2048;
      mpfr_set_d(v, c0[j], MPFR_RNDN);
      mpfr_log(v, v, MPFR_RNDN);
      mpfr_neg(v, v, MPFR_RNDN);
      // Scaling by 2^42, rounding to an integer and scaling back leaves c1 with so few bits that
      // mpfr_get_d is exact. What the rounding dropped stays in v - h and becomes c2, so v must
      // still hold the unrounded logarithm at the subtraction.
      mpfr_mul_2si(h, v, 42, MPFR_RNDN);
      mpfr_rint(h, h, MPFR_RNDN);
      mpfr_mul_2si(h, h, -42, MPFR_RNDN);
      c1[j] = mpfr_get_d(h, MPFR_RNDN);
      mpfr_sub(v, v, h, MPFR_RNDN);
      c2[j] = mpfr_get_d(v, MPFR_RNDN);
    }
    mpfr_clears(v, h, (mpfr_ptr)0);
  }
};

// ln(2^E m), m in [1, 2), as the rare-case routines compute it; `single`
// selects the float routine's last steps.
double ln_rare_model(double m, double E, bool compat, bool single) {
  static const LnRareTable T;
  // The addend is 2^46 + 1, where doubles are 1/64 apart, so the sum rounds m to the nearest 1/64
  // and its low seven bits are round(64 (m - 1)). For m = 1.5 they hold 160 & 127 = 32. Values of
  // m just below 2 give 64, hence the 65th row.
  const int j = (int)(std::bit_cast<uint64_t>(m + 70368744177665.0) & 0x7F);
  // Adding and subtracting 2^21 rounds m to a multiple of 2^-31; m_lo is the exact rest. Then m_hi
  // * c0 fits a double, and u comes out the same with or without fusing. Value-changing
  // floating-point optimisation would fold the pair away.
  const double m_hi = (m + 2097152.0) - 2097152.0, m_lo = m - m_hi;
  const double ln2_hi = f64(0x3FE62E42FEFA3800), ln2_lo = f64(0x3D2EF35793C76730);
  const uint64_t q[] = {0xBFC000B405A2836D, 0x3FC249C02481059D, 0xBFC555555228B38F,
                        0x3FC9999997B36C81, 0xBFD0000000000262, 0x3FD5555555555613,
                        0xBFE0000000000000};
  // Here every product and sum is rounded by itself. A is nevertheless exact in both branches:
  // ln2_hi and c1 are multiples of 2^-42 and the sums stay below 2^10. The grouping of Q, w and w
  // differs between the float and double endings, and regrouping changes the last bits.
  if (compat) {
    const double A = ln2_hi * E + T.c1[j], B = ln2_lo * E + T.c2[j];
    const double u = m_hi * T.c0[j] - 1.0, v = T.c0[j] * m_lo, w = u + v;
    double Q = f64(q[0]);
    for (int i = 1; i < 7; ++i) Q = Q * w + f64(q[i]);
    if (single) return (((Q * (w * w) + A) + B) + u) + v;
    return ((((Q * w) * w + A) + B) + u) + v;
  }
  const double A = std::fma(ln2_hi, E, T.c1[j]), B = std::fma(E, ln2_lo, T.c2[j]);
  const double u = std::fma(m_hi, T.c0[j], -1.0), v = T.c0[j] * m_lo, w = u + v;
  double Q = f64(q[0]);
  for (int i = 1; i < 7; ++i) Q = std::fma(Q, w, f64(q[i]));
  if (single) return (A + u) + std::fma(Q, w * w, v + B);
  return (A + u) + std::fma(w * Q, w, v + B);
}

// ---- sLn -------------------------------------------------------------------

float sln_model(float x, int slot, bool compat) {
  if (x < 0x1p-126f) {  // positive subnormal: the rare-case routine
    // Every float subnormal is a normal double, so the exponent field can be read directly. For
    // 2^-149 the field is 874, which gives E = -149 and m = 1.
    const double X = x;
    const uint64_t b = std::bit_cast<uint64_t>(X);
    const double m = f64((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
    return (float)ln_rare_model(m, (double)((int)(b >> 52) - 1023), compat, true);
  }
  static const uint32_t ha[] = {0xBE0402C8, 0x3E0F335D, 0xBDF9889E, 0x3E0F6B8C, 0xBE2ACEE6,
                                0x3E4CE814, 0xBE7FFF78, 0x3EAAAA83, 0xBF000000};
  static const uint32_t la[] = {0xBE1B6A22, 0x3E2DB86B, 0xBE289358, 0x3E4AFB81,
                                0xBE80061D, 0x3EAAAEE7, 0xBF000000};
  static const uint32_t ep[] = {0x3E612933, 0xBE88E8FE, 0x3EAA7160, 0xBF000000};
  // Subtracting the bits of 2/3 makes t >> 23 the exponent k for which x / 2^k lies in about [2/3,
  // 4/3). For x = 2, t is 0x00D55555, so k = 1, and adding the offset back to the low 23 bits
  // gives 1.0, so f = 0. The shift has to be signed: x = 0.5 must give k = -1.
  const int32_t t = (int32_t)(std::bit_cast<uint32_t>(x) - 0x3F2AAAABu);
  const float k = (float)(t >> 23);
  const float f = f32(((uint32_t)t & 0x007FFFFF) + 0x3F2AAAAB) - 1.0f;
  // The compatible build takes the HA coefficients whatever the slot. The count on the next line
  // repeats this choice and must stay in step with the array lengths.
  const uint32_t *c = slot == 1 || compat ? ha : slot == 0 ? la : ep;
  const int count = slot == 1 || compat ? 9 : slot == 0 ? 7 : 4;
  float p = f32(c[0]);
  for (int i = 1; i < count; ++i) p = compat ? p * f + f32(c[i]) : std::fma(p, f, f32(c[i]));
  if (compat) {
    const float y = f + (p * f) * f;
    // The constant 0x3F317200 has only 15 significant bits, so its product with k is exact. The
    // small part of k ln 2 is added first, and the large part last, so that the final addition
    // sets the rounding.
    return (y + k * f32(0x35BFBE8E)) + k * f32(0x3F317200);
  }
  const float y = std::fma(f * p, f, f);
  if (slot == 1) return std::fma(k, f32(0x3F317200), std::fma(f32(0x35BFBE8E), k, y));
  return std::fma(k, f32(0x3F317218), y);
}

// ---- sExp ------------------------------------------------------------------

float exp_shift_scale(float p, float t) {
  // t is 1.5 * 2^23 + n, so after the shift only the low bits of n reach the exponent field. With
  // n = 1 the added value is 0x00800000, which doubles p; with n = -1 the unsigned sum wraps and
  // halves it. There is no range check: the scaled result must be a normal number.
  return f32(std::bit_cast<uint32_t>(p) + (std::bit_cast<uint32_t>(t) << 23));
}

float sexp_model_ep(float x) {
  const float S = f32(0x4B400000);
  const float t = std::fma(x, f32(0x3FB8AA3B), S), n = t - S;
  // A single fused step with one rounded ln 2 is enough for this slot's algorithm; the LA and HA
  // models take the product off in two parts and get other bits.
  const float r = std::fma(-n, f32(0x3F317218), x);
  float p = std::fma(f32(0x3E2963AC), r, f32(0x3F00F2D6));
  p = std::fma(std::fma(p, r, f32(0x3F8003DE)), r, f32(0x3F800000));
  return exp_shift_scale(p, t);
}

float sexp_model_la(float x) {
  const float S = f32(0x4B400000);
  const float t = std::fma(x, f32(0x3FB8AA3B), S), n = t - S;
  // The first constant ends in zero bits, so n times it is exact; the second step then removes the
  // small rest of n ln 2. Swapping the two steps would change r.
  float r = std::fma(-n, f32(0x3F317200), x);
  r = std::fma(-n, f32(0x35BFBE8E), r);
  const uint32_t c[] = {0x3C07D9FE, 0x3D2B8392, 0x3E2AACAC, 0x3EFFFF34, 0x3F7FFFFE, 0x3F800000};
  float p = f32(c[0]);
  for (int i = 1; i < 6; ++i) p = std::fma(p, r, f32(c[i]));
  return exp_shift_scale(p, t);
}

float sexp_model_ha(float x) {
  const uint32_t hi[] = {0x3F800000, 0x3F9837F0, 0x3FB504F3, 0x3FD744FD};
  const uint32_t lo[] = {0x00000000, 0x33092801, 0x329302AE, 0xB27CE182};
  // S4 is 1.5 * 2^23 + 508, and 508 = 4 * 127 puts the exponent bias into the low bits of t along
  // with the count of quarter steps. For x = 1 the count is 6 and the low bits hold 514: j = 2,
  // and 514 >> 2 = 128 is the exponent field of 2.0.
  const float S4 = f32(0x4B4001FC);
  const float t = std::fma(x, f32(0x40B8AA3B), S4), n = t - S4;
  float r = std::fma(-n, f32(0x3E317000), x);
  r = std::fma(-n, f32(0x3705FDF4), r);
  const uint32_t tb = std::bit_cast<uint32_t>(t), j = tb & 3;
  const float s = f32((tb << 21) & 0x7F800000) * f32(hi[j]);
  float m = std::fma(std::fma(f32(0x3D2ABB12), r, f32(0x3E2ABB12)), r, f32(0x3EFFFFFF));
  // lo[j] is a relative correction here, since it is added to r before the multiplication by s.
  // The lo of Exp128 and Exp2Table is an absolute remainder, so the two kinds cannot be exchanged.
  m = std::fma(m, r * r, f32(lo[j]));
  return std::fma(r + m, s, s);
}

// The 128-row table of the compatible build, from MPFR: RN(2^(j/128)) and
// RN(2^(j/128) - hi).
struct Exp128 {
  float hi[128], lo[128];
  Exp128() {
    mpfr_t e, h;
    mpfr_inits2(200, e, h, (mpfr_ptr)0);
    for (int j = 0; j < 128; ++j) {
      mpfr_set_si(e, j, MPFR_RNDN);
      mpfr_div_ui(e, e, 128, MPFR_RNDN);
      mpfr_exp2(e, e, MPFR_RNDN);
      hi[j] = mpfr_get_flt(e, MPFR_RNDN);
      mpfr_set_flt(h, hi[j], MPFR_RNDN);
      mpfr_sub(h, e, h, MPFR_RNDN);
      lo[j] = mpfr_get_flt(h, MPFR_RNDN);
    }
    mpfr_clears(e, h, (mpfr_ptr)0);
  }
};

float sexp_model_compat(float x) {
  static const Exp128 table;
  const float S = f32(0x4B400000);
  const float u = x * f32(0x4338AA3B) + S, n = u - S;
  const uint32_t ub = std::bit_cast<uint32_t>(u), j = ub & 127;
  // Adding 0x3F80 = 127 * 128 biases the whole part of n / 128, and the shift moves it from bit 7
  // to bit 23. For x = 1, n = 185, so j = 57 and the scale is 2.
  const float scale = f32(((ub + 0x3F80) << 16) & 0x7F800000);
  // The first constant is slightly larger than ln 2 / 128, so its correction is negative and the
  // second subtraction adds a little back. It has nine significant bits, which keeps its product
  // with n exact.
  const float r = (x - f32(0x3BB18000) * n) - n * f32(0xB5DE8083);
  const float q = r + (r * r) * 0.5f;
  return scale * (table.hi[j] + (table.lo[j] + q * table.hi[j]));
}

float sexp_model(float x, int slot, bool compat) {
  if (compat) return sexp_model_compat(x);
  return slot == 0 ? sexp_model_la(x) : slot == 1 ? sexp_model_ha(x) : sexp_model_ep(x);
}

// ---- dLn -------------------------------------------------------------------

// ln(1024/r) and the (A, B) rows of the HA table, r = 512..1024, from MPFR.
struct DLnTables {
  double one_part[513], A[513], B[513];
  DLnTables() {
    const double ln2_hi = f64(0x3FE62E42FEFA0000), ln2_lo = f64(0x3D7CF79ABC9E0000);
    mpfr_t v, t, w;
    mpfr_inits2(300, v, t, w, (mpfr_ptr)0);
    for (int r = 512; r <= 1024; ++r) {
      const int i = r - 512;
      // Rows up to 724 are relative to 512, the others to 1024, which keeps the stored logarithm
      // within about 0.35 of zero. The exponent offset in dln_model uses the same limit, and the
      // two must change together.
      mpfr_set_ui(v, r > 724 ? 1024 : 512, MPFR_RNDN);
      mpfr_div_ui(v, v, r, MPFR_RNDN);
      mpfr_log(v, v, MPFR_RNDN);
      // Minus zero is the addend that leaves any y as it is, a negative zero included.
      one_part[i] = r == 512 ? -0.0 : mpfr_get_d(v, MPFR_RNDN);
      if (r == 512) {
        // Row 512 serves arguments just below a power of two. Using -1022 makes A and B cancel the
        // E terms exactly at E = 1022, so just below x = 1 the result comes from t alone.
        A[i] = -1022 * ln2_hi;  // exact
        mpfr_set_d(w, ln2_lo, MPFR_RNDN);
        mpfr_mul_si(w, w, -1022, MPFR_RNDN);
        B[i] = mpfr_get_d(w, MPFR_RNDN);
        continue;
      }
      mpfr_set_ui(v, 1024, MPFR_RNDN);
      mpfr_div_ui(v, v, r, MPFR_RNDN);
      mpfr_log(v, v, MPFR_RNDN);          // ln(1024/r)
      mpfr_mul_2si(t, v, 40, MPFR_RNDN);
      mpfr_rint(t, t, MPFR_RNDN);
      mpfr_mul_2si(t, t, -40, MPFR_RNDN);  // T, a multiple of 2^-40
      // T must be read into A before t is reused for ln2_lo below. T and 1023 * ln2_hi are both
      // multiples of 2^-40 below 2^10, so the difference is exact; the dropped part of ln(1024/r)
      // goes into B, which is rounded once.
      A[i] = mpfr_get_d(t, MPFR_RNDN) - 1023 * ln2_hi;
      mpfr_sub(w, v, t, MPFR_RNDN);
      mpfr_set_d(t, ln2_lo, MPFR_RNDN);
      mpfr_mul_si(t, t, 1023, MPFR_RNDN);
      mpfr_sub(w, w, t, MPFR_RNDN);
      B[i] = mpfr_get_d(w, MPFR_RNDN);
    }
    mpfr_clears(v, t, w, (mpfr_ptr)0);
  }
};

double dln_model(double x, int slot, bool compat) {
  static const DLnTables T;
  if (x < 0x1p-1022) {  // positive subnormal: the rare-case routine
    // The exact scaling by 2^60 makes the argument normal. For 2^-1074 the field becomes 9, and 9
    // - 1023 - 60 restores -1074.
    const uint64_t b = std::bit_cast<uint64_t>(x * 0x1p60);
    const double m = f64((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
    return ln_rare_model(m, (double)((int)(b >> 52) - 1023 - 60), compat, false);
  }
  const uint64_t b = std::bit_cast<uint64_t>(x);
  // The replaced exponent puts m in [1/1024, 1/512), so that 1/m rounds to an integer from 512 to
  // 1024, which is the table row. E stays biased; A, B and k take the bias off.
  const double m = f64((b & 0x000FFFFFFFFFFFFF) | 0x3F50000000000000);
  const double E = (double)(b >> 52);
  const double c5 = f64(0x3FC9999CACDB4D0A), c4 = f64(0xBFD0000148058EE1),
               c3 = f64(0x3FD55555555543C5), c2 = f64(0xBFDFFFFFFFFFF81F);
  const double ln2_hi = f64(0x3FE62E42FEFA0000), ln2_lo = f64(0x3D7CF79ABC9E0000);
  double r, t, q;
  if (compat) {
    r = std::nearbyint(1.0 / m);
    // Clearing the low 26 bits leaves m_hi short enough for an exact product with r, which takes
    // the place of the fused r * m - 1 below.
    const double m_hi = f64(std::bit_cast<uint64_t>(m) & 0xFFFFFFFFFC000000);
    t = (m_hi * r - 1.0) + (m - m_hi) * r;
    q = (c3 * t + c2) + (c5 * t + c4) * (t * t);
  } else {
    // The reciprocal only selects r. The true r * m - 1 is formed afterwards, so an inexact
    // estimate costs no accuracy, but another r means another row and possibly other result bits.
    r = std::nearbyint((double)rcp_estimate((float)m));
    t = std::fma(r, m, -1.0);
    q = std::fma(std::fma(c5, t, c4), t * t, std::fma(c3, t, c2));
  }
  const int i = (int)r - 512;
  if (compat || slot == 1) {
    const double H = compat ? ln2_hi * E + T.A[i] : std::fma(ln2_hi, E, T.A[i]);
    const double L = compat ? ln2_lo * E + T.B[i] : std::fma(E, ln2_lo, T.B[i]);
    // e recovers what rounding lost in t + H; this is exact when H is zero or not smaller than t
    // in magnitude. It joins the sum with the small terms, before S.
    const double P = (t * t) * q, S = t + H, e = t - (S - H);
    return ((L + e) + P) + S;
  }
  const double y = slot == 2 ? t + std::fma(c3, t, c2) * (t * t) : t + (t * t) * q;
  // For x = 2, E = 1024 and r = 1024, so t = 0, k = 1 and the result is ln 2. For x just below 1,
  // E = 1022 and r = 512 give k = 0, and no large terms cancel.
  const double k = E - (r > 724 ? 1023.0 : 1022.0);
  return (T.one_part[i] + y) + k * f64(0x3FE62E42FEFA39EF);
}

// ---- dExp ------------------------------------------------------------------

// RN(2^(j/n)) and the absolute remainder RN(2^(j/n) - hi), from MPFR.
struct Exp2Table {
  std::vector<double> hi, lo;
  explicit Exp2Table(int n) : hi(n), lo(n) {
    mpfr_t e, h;
    mpfr_inits2(300, e, h, (mpfr_ptr)0);
    for (int j = 0; j < n; ++j) {
      mpfr_set_si(e, j, MPFR_RNDN);
      mpfr_div_ui(e, e, n, MPFR_RNDN);
      mpfr_exp2(e, e, MPFR_RNDN);
      hi[j] = mpfr_get_d(e, MPFR_RNDN);
      mpfr_sub_d(h, e, hi[j], MPFR_RNDN);
      lo[j] = mpfr_get_d(h, MPFR_RNDN);
    }
    mpfr_clears(e, h, (mpfr_ptr)0);
  }
};

// e is a multiple of 2^52; for a negative exponent it wraps modulo 2^64 and the sum still comes
// out right. As in the float version, y and the result must both be normal.
double add_to_exponent(double y, uint64_t e) { return f64(std::bit_cast<uint64_t>(y) + e); }

double dexp_model(double x, int slot, bool compat) {
  static const Exp2Table t64(64), t128(128), t1024(1024);
  const double S = f64(0x4338000000000000);
  if (!compat && slot == 2) {  // EP
    const double t = std::fma(x, f64(0x40671547652B82FE), S), n = t - S;
    const double r = std::fma(-n, f64(0x3F762E42FEFA39EF), x);
    const uint64_t tb = std::bit_cast<uint64_t>(t);
    const double p = std::fma(std::fma(f64(0x3FDFFFFC2808F7E8), r, 1.0), r, 1.0);
    // The low seven bits of t pick the row and the rest is the power of two: the shift by 45 takes
    // bit 7 to bit 52. For x = 1, n = 185 = 128 + 57, so row 57 is doubled. Tables of 1024 and 64
    // rows need shifts of 42 and 46.
    return add_to_exponent(t128.hi[tb & 127] * p, (tb & ~uint64_t(127)) << 45);
  }
  if (!compat && slot == 0) {  // LA
    const double t = std::fma(x, f64(0x40971547652B82FE), S), n = t - S;
    const uint64_t tb = std::bit_cast<uint64_t>(t);
    const double r = std::fma(-n, f64(0x3D5D1CF79ABC9E3B), std::fma(-n, f64(0x3F462E42FEC00000), x));
    const double p = std::fma(std::fma(std::fma(f64(0x3FC5555555555556), r, f64(0x3FE0000001EBFBE0)), r, 1.0), r, 1.0);
    return add_to_exponent(t1024.hi[tb & 1023] * p, (tb & ~uint64_t(1023)) << 42);
  }
  const double B4 = f64(0x3F8111112D9F549B), B3 = f64(0x3FA555573F218B93),
               B2 = f64(0x3FC555555555653E), B1 = f64(0x3FDFFFFFFFFFDB3B);
  const double L1 = f64(0x3F862E42FEFA0000), L2 = f64(0x3D1CF79ABC9E3B3A);
  if (compat) {
    const double t = x * f64(0x40571547652B82FE) + S, n = t - S;
    const uint64_t tb = std::bit_cast<uint64_t>(t), j = tb & 63;
    const double r = (x - n * L1) - n * L2;
    const double P = ((B4 * r + B3) * r + B2) * r + B1;
    const double q = (r * r) * P + r;
    return add_to_exponent((t64.hi[j] * q + t64.lo[j]) + t64.hi[j], (tb & ~uint64_t(63)) << 46);
  }
  const double t = std::fma(x, f64(0x40571547652B82FE), S), n = t - S;
  // Adding 1.5 * 2^48 stores n with four fraction bits, so the low bits hold 16 n. For x = 1, n =
  // 92 and 16 n = 1472: the low ten bits are 448, giving row 28, and the remaining 1024 moves up
  // to add one to the exponent.
  const uint64_t ub = std::bit_cast<uint64_t>(n + f64(0x42F8000000000000));
  const uint64_t j = (ub & 0x3FF) / 16, E = (ub & ~uint64_t(0x3FF)) << 42;
  const double r = std::fma(-n, L2, std::fma(-n, L1, x));
  const double P = std::fma(std::fma(std::fma(B4, r, B3), r, B2), r, B1);
  const double q = std::fma(r * r, P, r);
  return add_to_exponent(std::fma(t64.hi[j], q, t64.lo[j]) + t64.hi[j], E);
}

// The ranges keep each model where its formulas hold: positive finite arguments for the
// logarithms, and normal results for the exponentials, whose scaling has no overflow or underflow
// handling. The logarithms have separate rows for subnormals, where the models switch to the
// rare-case path. The float rows go through lambdas that narrow the argument, since the table's
// functions take a double.
const Model kModels[] = {
    {"sLn", false, 0x1p-126, 0x1p127,
     [](double x, int slot, bool compat) { return sln_model((float)x, slot, compat); }},
    {"sExp", false, -87.33654, 87.33654,
     [](double x, int slot, bool compat) { return sexp_model((float)x, slot, compat); }},
    {"sLn", false, 0x1p-149, 0x1p-126,
     [](double x, int slot, bool compat) { return sln_model((float)x, slot, compat); }},
    {"dLn", true, 0x1p-1022, 0x1.fffffffffffffp1023, dln_model},
    {"dLn", true, 0x1p-1074, 0x1p-1022, dln_model},
    {"dExp", true, -708.3959960937499, 708.3959960937499, dexp_model},
};

TEST(ExpLogModels, KernelsComputeTheirAlgorithms) { run_models(kModels); }

}  // namespace
}  // namespace cvn::test
