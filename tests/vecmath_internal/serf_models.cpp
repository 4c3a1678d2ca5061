// Scalar models of the single-precision error-function kernels, written from
// their algorithms step by step in plain float arithmetic (std::fmaf where a
// step is fused): over ordinary arguments every slot, unit-stride and
// strided, must give the model's bits exactly.  The models read the
// kernels' tables; serf_tables.cpp checks those against MPFR.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "slot_models.h"
#include "support/ulp.h"
#include "vecmath/erf/tables.h"

#define KERNEL_PAIR(base, suffix)                                          \
  extern "C" void base##suffix(int, const float *, float *);               \
  extern "C" void base##I##suffix(int, const float *, int, float *, int);
#if CVN_XEL_AVX2
#define KERNELS(base) KERNEL_PAIR(base, _LA) KERNEL_PAIR(base, _HA) KERNEL_PAIR(base, _EP)
#else
// Without AVX2 just the _HA names are declared, so the LA and EP models have no slot to be
// compared with in that build; hence their maybe_unused marks.
#define KERNELS(base) KERNEL_PAIR(base, _HA)
#endif
KERNELS(cvn_xel_kernel_sErf)
KERNELS(cvn_xel_kernel_sErfc)
KERNELS(cvn_xel_kernel_sCdfNorm)
KERNELS(cvn_xel_kernel_sErfInv)
KERNELS(cvn_xel_kernel_sErfcInv)
KERNELS(cvn_xel_kernel_sCdfNormInv)
KERNEL_PAIR(cvn_xel_kernel_sErfcx, )

namespace cvn::test {
namespace {

namespace tables = cvn::xel::erf;

float f32(uint32_t b) { return std::bit_cast<float>(b); }
uint32_t u32(float x) { return std::bit_cast<uint32_t>(x); }
double f64(uint64_t b) { return std::bit_cast<double>(b); }

// Selects the arithmetic of the models that both builds share. The unfused branches give the right
// bits only if the compiler does not contract a * b + c into a fused operation.
constexpr bool kCompat = !CVN_XEL_AVX2;

// a b + c: fused in the AVX2 slots, a product and a sum in the compatible
// build's kernels.
float fma_or(float a, float b, float c) { return kCompat ? a * b + c : std::fmaf(a, b, c); }
double fma_or(double a, double b, double c) { return kCompat ? a * b + c : std::fma(a, b, c); }

// The smaller of a and b, b when a is a NaN.
float smaller(float a, float b) { return a < b ? a : b; }
// The sign is OR-ed in, so v must be non-negative: a negative v would keep its sign whatever x is.
float with_sign_of(float v, float x) { return f32(u32(v) | (u32(x) & 0x80000000)); }
// Clearing 12 of the 23 fraction bits leaves 12 significant bits with the implicit one, so the
// product of two heads fits a float's 24 bits exactly.
float head12(float v) { return f32(u32(v) & 0xFFFFF000); }
// The exact error of p = a b from the 12-bit heads and tails.
float product_error(float a, float b, float p) {
  // Heads and tails have at most 12 significant bits each, so the four partial products are exact
  // while nothing underflows. They must be added from the largest down, starting with ah * bh - p,
  // for the cancellation to leave the error intact.
  const float ah = head12(a), bh = head12(b), al = a - ah, bl = b - bh;
  return (((ah * bh - p) + ah * bl) + bh * al) + al * bl;
}
const float *row(const uint32_t *table, int width, int k) { return tables::floats(table) + width * k; }

// ---- Erf -------------------------------------------------------------------

[[maybe_unused]] float erf_ep(float x) {
  // Coefficients in ascending powers of s = x^2. The polynomial fits sqrt(erf(x)/x), which is why
  // it is squared in the result: c[0] is about 1.0622, and its square is about 2/sqrt(pi) = 1.128.
  const uint32_t c[] = {0x3F87F527, 0xBE34718D, 0x3D175FFF, 0xBBAF8D5D, 0x39F00702, 0xB78F18F8};
  const float s = x * x;
  float p = std::fmaf(f32(c[5]), s, f32(c[4]));
  for (int i = 3; i >= 0; --i) p = std::fmaf(s, p, f32(c[i]));
  // The limit on s is about 6.728, so from |x| of about 2.594 the result is exactly 1 with the
  // sign of x. A NaN fails the comparison and needs the x != x test to go through the polynomial
  // and come out as a NaN.
  if (s < f32(0x40D74E66) || x != x) return x * (p * p);
  return with_sign_of(1.0f, x);
}

float erf_ha(float x) {
  const float a = std::fabs(x);
  // The clamp is 3.9296875 = 1006/256, the last row of the table. A NaN also becomes the clamp
  // here, which keeps the index in range.
  const float t = smaller(a, f32(0x407B8000));
  // Floats in [2^15, 2^16) are 2^-8 apart, so this addition rounds t to the nearest multiple of
  // 1/256 and leaves its index in the low bits: t = 0.5 gives k = 128.
  const float u = t + 32768.0f;
  const int k = (int)(u32(u) - 0x47000000);
  // Below 3.5/256 the argument is not reduced: x0 is 0 and d is t itself. The rows this can reach,
  // 0 to 3, hold a zero value and the slope 64 to match.
  const float x0 = t >= f32(0x3C600000) ? u - 32768.0f : 0.0f;
  const float d = t - x0, K = x0 * d, L = t > f32(0x27800000) ? d : 0.0f;
  // With K = x0 d, the factor of the slope is (2/sqrt(pi)) (1 - K - d^2/3 + 2 K^2/3). The table's
  // slope lacks the 2/sqrt(pi), and p holds this factor less 1: the constant here is 2/sqrt(pi) -
  // 1, about 0.128. The 1 is added through O itself, which loses less to rounding.
  const float q = fma_or(L * L, f32(0xBEC093B2), f32(0x3E0375D4));
  const float p = fma_or(K, fma_or(f32(0x3F4093A6), K, f32(0xBF906EBC)), q);
  const uint32_t *r = tables::erf_ha_bits + 2 * k;
  // The low 26 bits of word 0 are the value scaled by 2^-120, which leaves 3 exponent bits and
  // makes room for a 6-bit correction on top.
  const float P = f32(r[0] & 0x03FFFFFF), N = f32(r[1]);
  // Multiplying by 2^120 restores the value. A nonzero P is tiny beside the arguments that reach
  // its row, so the minimum matters for a NaN: the comparison fails and a, the NaN, is passed on
  // to the result.
  const float hi = f32(0x7B800000) * smaller(P, a);
  // Gives hi j 2^-23 for correction j. The sum v is in units of 1/64, so j = 5 adds 5 * 2^-29 of
  // hi to the result.
  const float lo = fma_or(hi, f32(0x3F800000 | r[0] >> 26), -hi);
  const float O = d * N, v = O + fma_or(O, p, lo);
  // The factor is 2^-6, undoing the 64 in the table's slope. The magnitude is never negative, so
  // flipping the sign bit by that of x makes the function odd and keeps -0.
  return f32(u32(fma_or(f32(0x3C800000), v, hi)) ^ (u32(x) & 0x80000000));
}

[[maybe_unused]] float erf_la(float x) {
  const float a = std::fabs(x);
  const float t = smaller(a, f32(0x407B8000));
  const float u = t + 65536.0f;
  const int k = (int)(u32(u) - 0x47800000);
  // For a number, delta is d; for a NaN the comparison fails and delta becomes the NaN, which the
  // clamp had removed from t and d.
  const float x0 = u - 65536.0f, d = t - x0, delta = smaller(d, a);
  const float L = t > f32(0x2F800000) ? d : 0.0f;
  // p = d - x0 d^2 - d^3/3, the increment divided by the slope. Here the slope in the row already
  // includes 2/sqrt(pi).
  const float p = std::fmaf(L * L, std::fmaf(delta, f32(0xBEAAAADE), -x0), delta);
  const float *r = row(tables::erf_la_bits, 2, k);
  return with_sign_of(std::fmaf(r[1], p, r[0]), x);
}

// ---- Erfc and CdfNorm: a grid point, a series, a table row ------------------

struct Grid {
  // Index of the nearest grid point, the point itself, and the signed distance from it to the
  // clamped argument.
  int k;
  float x0, d;
  Grid(float x, uint32_t clamp, float shifter, uint32_t floor) {
    const float t = smaller(std::fabs(x), f32(clamp));
    const float u = t + shifter;
    // Just above the shifter, neighbouring floats are one grid step apart, so the difference of
    // the bit patterns is the index. With shifter 2^18 the step is 1/32: x = 1.03 gives k = 33, x0
    // = 1.03125 and d of about -0.00125. The floor applied to t below keeps d from vanishing at
    // zero arguments; it is too small to change k.
    k = (int)(u32(u) - u32(shifter));
    x0 = u - shifter;
    d = std::fmax(t, f32(floor)) - x0;
  }
};

// s 2^-p + c, one rounding: fused, or (s - c 2^p) (2^-p) with scale = +-2^-p.
float scale_back(float s, float scale, float c) {
  // The tables are scaled up by 2^48 or 2^64 so that tail values too small for a float stay normal
  // until this step. In the unfused form c / scale is exact, as scale is a power of two. For
  // nonzero c the sum rounds and the product is exact; for c = 0 the sum is exact and the product
  // rounds, possibly to a subnormal.
  return kCompat ? (s + c / scale) * scale : std::fmaf(s, scale, c);
}

// W0 - D d - D v with the error of W0 - D d kept.
float less_product(float W0, float D, float d, float v) {
  if (!kCompat) {
    // h is the rounded difference and e is what the product exceeds W0 - h by, so h - e restores
    // W0 - D d. The small D v joins e before the last subtraction.
    const float h = std::fmaf(-D, d, W0);
    const float e = std::fmaf(D, d, -(W0 - h));
    return h - std::fmaf(D, v, e);
  }
  // Dh keeps 9 significant bits of the slope, so that Dh * d loses little in rounding; the
  // remainder D - Dh enters through e.
  const float Dh = f32(u32(D) & 0xFFFF8000), p = Dh * d, h = W0 - p;
  const float e = (p - (W0 - h)) + (D - Dh) * d;
  return h - (D * v + e);
}

// erfc: s for positive x, 2 - s for negative x.
float erfc_result(float s, float x, uint32_t scale) {
  // For negative x the scale is negated and 2 added, by erfc(-x) = 2 - erfc(x). The sign bit also
  // sends -0 this way, where 2 - 1 still gives 1.
  const bool negative = std::signbit(x);
  return scale_back(s, negative ? -f32(scale) : f32(scale), negative ? 2.0f : 0.0f);
}

[[maybe_unused]] float erfc_ep(float x) {
  // The grid step is 1/32 and the clamp 10.0625 is row 322, the last one. That row is zero, so
  // larger arguments give 0, or 2 when negative.
  const Grid g(x, 0x41210000, 262144.0f, 0x27800000);
  const float K = g.x0 * g.d;
  // K p approximates (1 - e^(-2K))/(2K) - 1 = -K + 2K^2/3 - K^3/3, the mean slope over the step
  // relative to the slope at x0, less 1. The effect of e^(-d^2) is left out in this variant.
  const float p = std::fmaf(std::fmaf(f32(0xBEAB6147), K, f32(0x3F2B4F03)), K, f32(0xBF7FFF8B));
  const float *r = row(tables::erfc_ep_bits, 2, g.k);
  const float w = std::fmaf(K * p, r[1], r[1]);
  return erfc_result(std::fmaf(-g.d, w, r[0]), x, 0x27800000);
}

[[maybe_unused]] float erfc_la(float x) {
  const Grid g(x, 0x41210000, 131072.0f, 0x27800000);
  const float K = g.x0 * g.d;
  const float Pa = std::fmaf(std::fmaf(std::fmaf(f32(0x3E08A7CA), K, f32(0xBEAACF22)), K,
                                       f32(0x3F2AAAA6)), K, f32(0xBF7FFFFC));
  // Pb is the factor of d^2, near -1/3 + K/2, which the EP variant does without.
  const float Pb = std::fmaf(f32(0x3F005B36), K, f32(0xBEAB4EDB));
  const float *r = row(tables::erfc_la_bits, 2, g.k);
  const float m = std::fmaf(Pa, K, Pb * (g.d * g.d));
  const float w = std::fmaf(m, r[1], r[1]);
  return erfc_result(std::fmaf(-g.d, w, r[0]), x, 0x27800000);
}

float erfc_ha(float x) {
  // The step is 1/64 and the clamp 10.046875 is row 643, the last one, which is zero.
  const Grid g(x, 0x4120C000, 131072.0f, 0x2F800000);
  const float d = g.d, K = g.x0 * d;
  const float Pa = fma_or(fma_or(fma_or(f32(0xBD362FD7), K, f32(0x3E08A294)), K, f32(0xBEAAAAA7)),
                          K, f32(0x3F2AAAA8));
  const float Pb = fma_or(fma_or(f32(0xBECD2E81), K, f32(0x3F004465)), K, f32(0xBEAAAA8B));
  const uint32_t *r = tables::erfc_ha_bits + 2 * g.k;
  // Word 1 stores the slope's fraction and, in 3 bits, its exponent relative to that of W0. Adding
  // the exponent field of W0 as an integer rebuilds the float: in row 0, W0 is 2^64 and the slope
  // 1.128 * 2^64, so the stored difference is 0.
  const float W0 = f32(r[0]), D = f32((r[1] & 0x03FFFFFF) + (r[0] & 0x7F800000));
  // OR-ing j into the low bits of 2^-6 and subtracting 2^-6 gives exactly j 2^-29. It is a
  // correction of W0 in units of the slope, so it can be subtracted from the step instead: z takes
  // -cj.
  const float cj = f32(0x3C800000 | r[1] >> 26) - f32(0x3C800000);
  const float z = fma_or(d, d * (d * Pb), -cj);
  // d + v is the effective step by which the slope is multiplied. The leading term -K stays
  // outside the polynomial Pa, and d itself goes separately into less_product, to keep their
  // rounding errors small.
  const float v = fma_or(d, fma_or(K * K, Pa, -K), z);
  return erfc_result(less_product(W0, D, d, v), x, 0x1F800000);
}

// CdfNorm: Q(|x|) for negative x, 1 - Q(x) for positive x.
float cdfnorm_result(float s, float x, uint32_t scale) {
  // The tables hold the upper tail Q, so the signs are the reverse of those in erfc_result:
  // negative x takes the tail as it is.
  const bool negative = std::signbit(x);
  return scale_back(s, negative ? f32(scale) : -f32(scale), negative ? 0.0f : 1.0f);
}

[[maybe_unused]] float cdfnorm_ep(float x) {
  const auto &S = tables::cdfnorm_series();
  // The clamp 14.1875 is row 454 at a step of 1/32; LA and HA stop at 14.171875, row 907 at a step
  // of 1/64.
  const Grid g(x, 0x41630000, 262144.0f, 0x27800000);
  const float K = g.x0 * g.d;
  const float p = std::fmaf(std::fmaf(f32(S.ep[0]), K, f32(S.ep[1])), K, f32(S.ep[2]));
  const float *r = row(tables::cdfnorm_ep_bits, 2, g.k);
  return cdfnorm_result(std::fmaf(-g.d, std::fmaf(K * p, r[1], r[1]), r[0]), x, 0x27800000);
}

[[maybe_unused]] float cdfnorm_la(float x) {
  const auto &S = tables::cdfnorm_series();
  const Grid g(x, 0x4162C000, 131072.0f, 0x27800000);
  const float K = g.x0 * g.d;
  float Pa = f32(S.la_a[0]);
  for (int i = 1; i < 4; ++i) Pa = std::fmaf(Pa, K, f32(S.la_a[i]));
  const float Pb = std::fmaf(f32(S.la_b[0]), K, f32(S.la_b[1]));
  const float m = std::fmaf(Pa, K, Pb * (g.d * g.d));
  const float *r = row(tables::cdfnorm_la_bits, 2, g.k);
  return cdfnorm_result(std::fmaf(-g.d, std::fmaf(m, r[1], r[1]), r[0]), x, 0x27800000);
}

float cdfnorm_ha(float x) {
  const auto &S = tables::cdfnorm_series();
  const Grid g(x, 0x4162C000, 131072.0f, 0x2F800000);
  const float d = g.d, K = g.x0 * d;
  float Pa = f32(S.ha_a[0]);
  for (int i = 1; i < 4; ++i) Pa = fma_or(Pa, K, f32(S.ha_a[i]));
  float Pb = f32(S.ha_b[0]);
  for (int i = 1; i < 3; ++i) Pb = fma_or(Pb, K, f32(S.ha_b[i]));
  const uint32_t *r = tables::cdfnorm_ha_bits + 2 * g.k;
  const float T0 = f32(r[0]);
  // The density can lie one binade below the value's relative exponent of 0, so the stored
  // difference is one too large and 0x00800000 takes it off. In row 0 the value is 0.5 and the
  // density about 0.399. The last row has W0 bits 0x00800000 rather than 0 so that this
  // subtraction yields +0 and does not wrap.
  const float T1 = f32((r[1] & 0x03FFFFFF) + (r[0] & 0x7F800000) - 0x00800000);
  const float cm = f32(0x3C800000 | r[1] >> 26) - f32(0x3C800000);
  const float z = fma_or(d, d * (d * Pb), -cm);
  // For the normal density the mean slope starts 1 - K/2, so half of K is split off here where
  // erfc_ha splits off K.
  const float v = fma_or(d, fma_or(K * K, Pa, -(0.5f * K)), z);
  return cdfnorm_result(less_product(T0, T1, d, v), x, 0x1F800000);
}

// ---- The inverse functions ------------------------------------------------

// The offset of z from the centre of its row: fraction bits below the index.
float offset(float z, uint32_t mask, uint32_t centre) {
  // Puts the masked bits under the exponent of 1 and subtracts the centre. With 19 bits the value
  // lies in [1, 1.0625) and the centre is 1.03125, so the offset is in [-1/32, 1/32); with 20 bits
  // it is in [-1/16, 1/16).
  return f32((u32(z) & mask) | 0x3F800000) - f32(centre);
}

float line(const uint32_t *table, int k, float u) {
  const float *c = row(table, 2, k);
  return std::fmaf(c[1], u, c[0]);
}
float cubic(const uint32_t *table, int k, float v) {
  // Four coefficients a row, constant term first.
  const float *c = row(table, 4, k);
  return std::fmaf(std::fmaf(std::fmaf(c[3], v, c[2]), v, c[1]), v, c[0]);
}

// HA: hi = c6 + c7 v and sum = P + (its rounding error).
struct Quintic {
  // The polynomial's value is hi + sum, kept unadded so that the caller can multiply by its
  // argument before the final rounding. c[0] and c[1] in P supplement the leading coefficients
  // c[6] and c[7].
  float hi, sum;
  Quintic(const uint32_t *table, int k, float v) {
    const float *c = row(table, 8, k);
    float P = c[5];
    for (int i = 4; i >= 0; --i) P = fma_or(P, v, c[i]);
    if (!kCompat) {
      hi = std::fmaf(c[7], v, c[6]);
      sum = P + std::fmaf(c[7], v, c[6] - hi);
    } else {
      const float p = c[7] * v;
      hi = c[6] + p;
      sum = P + (((c[6] - hi) + p) + product_error(c[7], v, p));
    }
  }
};

// hi w + sum w, w = w_hi + w_lo.
float split_product(const Quintic &q, float w, float w_hi, float w_lo) {
  // The large product hi w_hi is rounded once, together with the small terms. w_lo carries both
  // the tail of w and the error made in forming w.
  if (!kCompat) return std::fmaf(q.hi, w_hi, std::fmaf(q.sum, w, q.hi * w_lo));
  const float p = q.hi * w_hi;
  return p + (product_error(q.hi, w_hi, p) + (q.sum * w + q.hi * w_lo));
}

[[maybe_unused]] float erfinv_ep(float x) {
  // Rows run downward from t = 1, 16 to a binade: t just below 1 has bits >> 19 = 0x7EF and takes
  // row 0, t = 0.5 takes row 15. t must be below 1, since t = 1 would give row -1.
  const float t = 1.0f - std::fabs(x);
  return x * line(tables::erfinv_ep_bits, 0x7EF - (int)(u32(t) >> 19), offset(t, 0x7FFFF, 0x3F840000));
}
[[maybe_unused]] float erfinv_la(float x) {
  const float t = 1.0f - std::fabs(x);
  return x * cubic(tables::erfinv_la_bits, 0x3F7 - (int)(u32(t) >> 20), offset(t, 0xFFFFF, 0x3F880000));
}
float erfinv_ha(float x) {
  const float ax = std::fabs(x), t = 1.0f - ax;
  // The rounding error of t: the exact 1 - |x| is t + d.
  const float d = (1.0f - t) - ax;
  const float u = offset(t, 0xFFFFF, 0x3F880000);
  // The reciprocal of the power of two at or below t, which turns d into units of the row offset.
  // For t = 0.75 the exponent bits are 0x3F000000, and w is 2.
  const float w = f32(0x7F000000 - (u32(t) & 0x3F800000));
  const Quintic q(tables::erfinv_ha_bits, 0x3F7 - (int)(u32(t) >> 20), fma_or(w, d, u));
  if (!kCompat) return std::fmaf(q.hi, x, x * q.sum);
  const float p = q.hi * x;
  return p + (product_error(q.hi, x, p) + x * q.sum);
}

// Distance to the nearer end of (0, 2), the domain of erfcinv; for x below 1 it is x itself and no
// accuracy is lost.
float from_end(float x) { return u32(x) < 0x3F800000 ? x : 2.0f - x; }

[[maybe_unused]] float erfcinv_ep(float x) {
  const float z = from_end(x);
  // The table starts with 16 zero rows. z = 1 takes row 15, where x - 1 is zero as well, and z
  // just below 1 takes row 16, the first fitted one. The rows are negated, which suits the factor
  // x - 1 instead of 1 - x.
  return (x - 1.0f) * line(tables::erfcinv_ep_bits, 0x7FF - (int)(u32(z) >> 19), offset(z, 0x7FFFF, 0x3F840000));
}
[[maybe_unused]] float erfcinv_la(float x) {
  const float z = from_end(x);
  return (x - 1.0f) * cubic(tables::erfcinv_la_bits, 0x3FF - (int)(u32(z) >> 20), offset(z, 0xFFFFF, 0x3F880000));
}
float erfcinv_ha(float x) {
  // x - 1 can round for small x, so w_lo is formed from x and not from w: it then holds the lost
  // bits too.
  const float w = x - 1.0f, w_hi = head12(w), w_lo = x - (w_hi + 1.0f), z = from_end(x);
  const Quintic q(tables::erfcinv_ha_bits, 0x3FF - (int)(u32(z) >> 20), offset(z, 0xFFFFF, 0x3F880000));
  return split_product(q, w, w_hi, w_lo);
}

struct CdfNormInvLane {
  float twice, s, w;
  int row;  // index base - (bits(w) >> shift), 0 for w = 1
  CdfNormInvLane(float p, int base, int shift) {
    twice = p + p;
    s = twice - 1.0f;
    // Twice the distance of p from the nearer of 0 and 1, the counterpart of t in the erfinv
    // models.
    w = u32(p) < 0x3F000000 ? twice : 2.0f - twice;
    // At p = 0.5 the formula would give row -1. Row 0 serves instead, and the factor s = 0 makes
    // the result zero.
    row = w == 1.0f ? 0 : base - (int)(u32(w) >> shift);
  }
};
[[maybe_unused]] float cdfnorminv_ep(float p) {
  const CdfNormInvLane l(p, 0x7EF, 19);
  return l.s * line(tables::cdfnorminv_ep_bits, l.row, offset(l.w, 0x7FFFF, 0x3F840000));
}
[[maybe_unused]] float cdfnorminv_la(float p) {
  const CdfNormInvLane l(p, 0x3F7, 20);
  return l.s * cubic(tables::cdfnorminv_la_bits, l.row, offset(l.w, 0xFFFFF, 0x3F880000));
}
float cdfnorminv_ha(float p) {
  const CdfNormInvLane l(p, 0x3F7, 20);
  const float s_hi = head12(l.s), s_lo = l.twice - (1.0f + s_hi);
  const Quintic q(tables::cdfnorminv_ha_bits, l.row, offset(l.w, 0xFFFFF, 0x3F880000));
  return split_product(q, l.s, s_hi, s_lo);
}

// ---- The double-precision routine of ErfcInv and CdfNormInv ---------------
// (every element of the compatible build's unit-stride kernels)

double horner(double x, std::initializer_list<uint64_t> c) {
  // Coefficients come highest power first; the first is taken as it is, without a multiplication.
  double p = 0;
  bool first = true;
  for (uint64_t b : c) {
    p = first ? f64(b) : fma_or(p, x, f64(b));
    first = false;
  }
  return p;
}

// N(s) s / D(s) with s = sqrt(-ln z), 0 < z <= 1/8; CdfNormInv's tables
// with `normal`.
struct Tail {
  double N, s, D;
};
// Computes ln z by table and series, then the square root of -ln z the same way. The bound on z
// gives -ln z >= 2.079, so the exponent F below is at least 1 and its halving needs no care for
// negative values.
Tail tail(double z, bool normal) {
  const double *R = tables::doubles(tables::inverse_recip_bits);
  const double *T = tables::doubles(tables::inverse_log_bits) + (normal ? 16 : 0);
  const double *S = tables::doubles(tables::inverse_sqrt_bits) + (normal ? 32 : 0);
  int E;
  const double m = 2 * std::frexp(z, &E);
  --E;
  const int j = (int)((m - 1) * 16);
  // R[j] is the rounded reciprocal of the midpoint of the 1/16-wide interval holding m, so |rho|
  // is at most about 1/33. Then ln z = E ln 2 + T[j] + ln(1 + rho), with lambda the last term.
  const double rho = fma_or(m, R[j], -1.0);
  const double pi = horner(rho, {0xBFC55B1E471DAADD, 0x3FC99F951AAC2647, 0xBFCFFFFF815EEF03,
                                 0x3FD555551DBFC1DD, 0xBFE0000000000000});
  const double lambda = fma_or(pi * rho, rho, rho);
  const double L = -(lambda + fma_or((double)E, f64(0x3FE62E42FEFA39EF), T[j]));
  int F;
  const double mL = 2 * std::frexp(L, &F);
  --F;
  // Splits off an even power of two so that its root is exact. L = 10 = 1.25 * 2^3 gives F = 3, h
  // = 1, par = 1, M = 2.5 and i = 20, whose midpoint is 2.5625; sigma is then about -0.0244.
  const int h = F / 2, par = F - 2 * h;
  const double M = std::ldexp(L, -2 * h);
  const int i = 16 * par + (int)((mL - 1) * 16);
  const double sigma = fma_or(M, R[i], -1.0);
  // kappa approximates sqrt(1 + sigma). In the example it is about 0.9877, and times 2
  // sqrt(2.5625) = 3.2016 it gives s = 3.1623, the root of 10.
  const double kappa = fma_or(sigma, horner(sigma, {0x3F9C07909E448B69, 0xBFA4036CAD71ED67,
                                                    0x3FAFFFFF941190D0, 0xBFBFFFFFE05C4FFB,
                                                    0x3FE0000000000000}), 1.0);
  const double s = kappa * (std::ldexp(1.0, h) * S[i]);
  const double N = horner(s, {0x3FF00030858A3E1F, 0x4038E4D27C5EA7C2, 0x405FC271651A35CD,
                              0x40648ACB938984EF, 0x40573B9FA8902AAC, 0x4046587C5F919F2C,
                              0xBFE4A4387D25DBBA});
  const double D = horner(s, {0x3FF0000000000000, 0x4038E6F1DE947E93, 0x40602DF4FF643849,
                              0x40691BC57A32A049, 0x40685A49E4B657D3, 0x405D1E6A5778B0D8,
                              0x4046F5A7FFFC17FB});
  return {N, s, D};
}

// The central rational function for tau = |1 - x| < 7/8: N and D.
std::pair<double, double> central(double tau) {
  // Near the centre a polynomial in tau^2 is enough, and the denominator is 1.
  if (tau < 0.125) {
    const double w = (tau + 0.0) * (tau - 0.0);
    return {horner(w, {0x3FB12885A83A1F16, 0x3FB6266AA6EB3C65, 0x3FC053C416C1708E,
                       0x3FCDB29FB2537066, 0x3FEC5BF891B4F2DA}),
            1.0};
  }
  // tau^2 - 0.875^2 as a product, which stays accurate where tau nears 0.875 and the difference of
  // squares would cancel.
  const double w = (tau + 0.875) * (tau - 0.875);
  return {horner(w, {0x3FC6FD9BB64DD69D, 0xC01A2A295CC269B1, 0x404132F01E77675B,
                     0xC04D21F51F0BE243, 0x404427831E786FF2, 0xC027C83385D06BE7,
                     0x3FF3D60B08DF7CDC}),
          horner(w, {0x3FED28EF24D12A8C, 0xC02B9410B0B3C252, 0x4048D186D5BBFB91,
                     0xC050BBE7645434D3, 0x4043D4A28193E342, 0xC024E7C78D63FFA1,
                     0x3FF0000000000000})};
}

[[maybe_unused]] float erfcinv_routine(float x) {
  const double X = x, tau = std::fabs(1 - X);
  if (tau < 0.875) {
    const auto [N, D] = central(tau);
    return (float)((N * (1 - X)) / D);
  }
  // tau >= 0.875 puts this argument at or below 1/8, as tail requires. Results for X above 1 are
  // negative, so s changes sign there.
  const Tail t = tail(X > 1 ? 2 - X : X, false);
  return (float)((t.N * (X > 1 ? -t.s : t.s)) / t.D);
}

[[maybe_unused]] float cdfnorminv_routine(float p) {
  const double P = p, t = std::fabs(2 * P - 1), sqrt2 = f64(0x3FF6A09E667F3BCD);
  if (t < 0.875) {
    const auto [N, D] = central(t);
    // The order of the factors, with sqrt2 before the division, is part of the model: another
    // order could round differently.
    return (float)(((N * (2 * P - 1)) * sqrt2) / D);
  }
  const Tail v = tail(P < 0.5 ? 2 * P : (1 - P) + (1 - P), true);
  return (float)(((v.N * (P < 0.5 ? -v.s : v.s)) * sqrt2) / v.D);
}

// ---- Erfcx -------------------------------------------------------------------

float erfcx(float x) {
  // Stored by coefficient, four intervals to a row: row 0 has the interval centres, rows 1 to 11
  // the polynomial from the highest power down, and rows 12 and 13 the low parts added to rows 10
  // and 11.
  const float *A = tables::floats(tables::erfcx_bits);
  auto c = [&](int r, int j) { return A[4 * r + j]; };
  const float a = std::fabs(x);
  const float clamped = std::fmin(std::fmax(a, 0.5f), 4.0f);
  // The exponent of the clamped argument is the interval: 0 below 1, 1 for [1, 2), 2 for [2, 4)
  // and 3 from 4 on.
  const int j = (int)(u32(clamped) >> 23) - 126;
  // The limit is 2^64. It is tested as a negated comparison so that a NaN counts as large and
  // propagates through u.
  const bool small = a < 1.0f, large = !(a < f32(0x5F800000));
  const float t = large ? f32(0x3F106EBB) / a : 1.0f / a;
  const float u = small ? a : t;
  const float d = u - c(0, j);
  float L;
  if (small) {
    // L is the part of the variable that u lacks. Here it is the rounding error of d.
    L = a - (c(0, j) + d);
  } else {
    const float p = u * a, e = product_error(u, a, p), g = p - 1.0f;
    // Here it is (1 - u a) u, a Newton correction, so that u + L is 1/a to well beyond float
    // precision.
    L = ((((1.0f + g) - p) - e) - g) * u;
  }
  float P8 = c(1, j);
  for (int r = 2; r <= 8; ++r) P8 = P8 * d + c(r, j);
  const float P9 = P8 * d + c(9, j);
  const float q1 = d * P9, e1 = product_error(P9, d, q1), s1 = c(10, j) + q1;
  const float e2 = q1 - (s1 - c(10, j)), S = s1 + (e1 + e2);
  const float q2 = d * S, e4 = product_error(S, d, q2), s2 = c(11, j) + q2;
  const float e3 = q2 - (s2 - c(11, j));
  // Adds the low coefficients and the first-order effect of L, built from the partial sums P8, P9
  // and S. The next two lines finish that effect and take in the rounding error of s2.
  float lo = c(13, j) + ((c(12, j) + (L * P8) * d) + L * P9) * d;
  lo = lo + L * S;
  lo = lo - (((((s2 - c(11, j)) + e3) - q2) - e4) - e3);
  float value;
  if (small) {
    value = s2 + lo;
  } else if (!large) {
    // From 1 on the polynomial gives a erfcx(a), so it is multiplied by u. The product of the
    // heads is exact, and the smaller products are summed before they join it.
    const float hs = head12(s2), hu = head12(u), ls = s2 - hs, lu = u - hu;
    float acc = L * s2 + u * lo;
    acc = acc + hs * lu;
    acc = acc + hu * ls;
    acc = acc + ls * lu;
    value = hs * hu + acc;
  } else {
    // At infinity u is 0, and 0 times infinity would be a NaN; the largest finite float takes its
    // place in the residual.
    const float m = std::fmin(a, f32(0x7F7FFFFF));
    const float pp = u * m, h = pp - f32(0x3F106EBB);
    const float w = (((f32(0x3F106EBB) + h) - pp) - product_error(u, m, pp)) - h;
    value = u + (w + f32(0xB35F2F4D)) * u;
  }
  // Written so that a NaN and both zeros return here along with positive arguments.
  if (!(x < 0)) return value;
  // 2 e^(x^2) - erfcx(|x|).
  if (a >= f32(0x41161E5F)) return INFINITY;
  // Below 1 the unrounded pair s2 + lo is subtracted; from 1 on the rounded value will do, being
  // small beside 2 e^(x^2).
  const float y = a, R_hi = y < 1 ? s2 : value, R_lo = y < 1 ? lo : 0.0f;
  const float q = y * y, e_q = product_error(y, y, q);
  // 1.5 * 2^23 + 127: adding it rounds to an integer and leaves N + 127 in the low bits, which the
  // shift by 23 makes the exponent of 2^N. For y = 2, 4/ln 2 = 5.77 gives N = 6 and scale = 64.
  const float SH = f32(0x4B40007F);
  const float k = f32(0x3FB8AA3B) * q + SH, N = k - SH;
  const float scale = f32(u32(k) << 23);
  // ln 2 in two parts. The high one ends in 9 zero bits, so its product with N, at most 127 here,
  // is exact; the error e_q of the square goes into the low part.
  const float r_h = q - f32(0x3F317200) * N, r_l = e_q - f32(0x35BFBE8E) * N;
  const float r = r_h + r_l, r_err = r_l - (r - r_h);
  const uint32_t cs[] = {0x3AB6D3AB, 0x3C08882E, 0x3D2AAA32, 0x3E2AAAAB, 0x3F000000};
  float Pp = f32(0x3950EB8A) * r;
  for (uint32_t cb : cs) Pp = (f32(cb) + Pp) * r;
  const float P = 1.0f + Pp;
  const float rS = r * scale, pe = P * rS, e_pe = product_error(P, rS, pe);
  // 2^N (1 + r P) as a high and a low part; E_lo gathers the rounding errors of the product and
  // the sum and those of the reduction.
  const float E_hi = scale + pe, a3 = E_hi - scale, b = pe - a3;
  const float E_lo = (b + (e_pe + (pe - (a3 + b)))) + scale * (f32(0xAE31E6E0) + r_err * P);
  const float W = E_lo - 0.5f * R_lo;
  // The subtraction can cancel, so v recovers what was in effect taken from T, and R_hi - v
  // corrects D together with the low parts in W.
  const float T = 2.0f * E_hi, D = T - R_hi;
  float v = T - D;
  v = v + (T - (D + v));
  return D + ((2.0f * W) - (R_hi - v));
}

// Expands to two table entries, the unit-stride kernel and the strided one, so an SLOT row holds
// both to the same model.
#define SLOT(base, suffix) cvn_xel_kernel_##base##suffix, cvn_xel_kernel_##base##I##suffix

TEST(ErfModels, EverySlotGivesItsModelsBits) {
  const std::vector<Range> erf_args = {{-4.5, 4.5}, {0.0078125, 4.5}, {-4.5, -0.0078125}};
  const std::vector<Range> erfc_args = {{-4.5, 10.0}, {0.0078125, 10.0}, {-4.5, -0.0078125}};
  const std::vector<Range> cdf_args = {{-14.15, 6.0}, {0.0078125, 6.0}, {-14.15, -0.0078125}};
  // The lower end is just above 2^-24, so that 1 - |x| rounds below 1 and the row index of the
  // erfinv models stays at 0 or more.
  const std::vector<Range> erfinv_args = {{0x1.000002p-24, 0x1.fffffep-1}, {-0x1.fffffep-1, -0.5}};
  const std::vector<Range> erfcinv_args = {{0x1.000002p-24, 0x1.fffffep0}, {0.5, 1.5}};
  const std::vector<Range> cdfinv_args = {{0x1.000002p-24, 0x1.fffffep-1}, {0.25, 0.75}};
  const std::vector<SlotModel> models = {
#if CVN_XEL_AVX2
      {"sErf LA", SLOT(sErf, _LA), erf_la, erf_args},
      {"sErf EP", SLOT(sErf, _EP), erf_ep, erf_args},
      {"sErfc LA", SLOT(sErfc, _LA), erfc_la, erfc_args},
      {"sErfc EP", SLOT(sErfc, _EP), erfc_ep, erfc_args},
      {"sCdfNorm LA", SLOT(sCdfNorm, _LA), cdfnorm_la, cdf_args},
      {"sCdfNorm EP", SLOT(sCdfNorm, _EP), cdfnorm_ep, cdf_args},
      {"sErfInv LA", SLOT(sErfInv, _LA), erfinv_la, erfinv_args},
      {"sErfInv EP", SLOT(sErfInv, _EP), erfinv_ep, erfinv_args},
      {"sErfcInv LA", SLOT(sErfcInv, _LA), erfcinv_la, erfcinv_args},
      {"sErfcInv EP", SLOT(sErfcInv, _EP), erfcinv_ep, erfcinv_args},
      {"sErfcInv HA", SLOT(sErfcInv, _HA), erfcinv_ha, erfcinv_args},
      {"sCdfNormInv LA", SLOT(sCdfNormInv, _LA), cdfnorminv_la, cdfinv_args},
      {"sCdfNormInv EP", SLOT(sCdfNormInv, _EP), cdfnorminv_ep, cdfinv_args},
      {"sCdfNormInv HA", SLOT(sCdfNormInv, _HA), cdfnorminv_ha, cdfinv_args},
#else
      // The unit-stride kernels take every element through the routine, the
      // strided ones compute HA without fused operations.
      {"sErfcInv unit", cvn_xel_kernel_sErfcInv_HA, nullptr, erfcinv_routine, erfcinv_args},
      {"sErfcInv strided", nullptr, cvn_xel_kernel_sErfcInvI_HA, erfcinv_ha, erfcinv_args},
      {"sCdfNormInv unit", cvn_xel_kernel_sCdfNormInv_HA, nullptr, cdfnorminv_routine, cdfinv_args},
      {"sCdfNormInv strided", nullptr, cvn_xel_kernel_sCdfNormInvI_HA, cdfnorminv_ha, cdfinv_args},
#endif
      {"sErf HA", SLOT(sErf, _HA), erf_ha, erf_args},
      {"sErfc HA", SLOT(sErfc, _HA), erfc_ha, erfc_args},
      {"sCdfNorm HA", SLOT(sCdfNorm, _HA), cdfnorm_ha, cdf_args},
      {"sErfInv HA", SLOT(sErfInv, _HA), erfinv_ha, erfinv_args},
      {"sErfcx", SLOT(sErfcx, ), erfcx, {{-9.38, 0x1.fffffep127}, {-9.38, -0.0078125}, {0.0078125, 64.0}}},
  };
  for (const SlotModel &m : models) compare(m);
}

}  // namespace
}  // namespace cvn::test
