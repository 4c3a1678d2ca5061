// Scalar models of the single-precision trigonometric kernels that use no
// reciprocal estimate, written from their algorithms with the tables built
// by MPFR (strig_oracle.h): every argument must give the model's bits in
// every slot the model describes and both stride forms.  A model pins each
// slot to its algorithm (constants, order of operations, which steps are
// fused), which an accuracy bound alone cannot do.
#include <gtest/gtest.h>

#include <cmath>

#include "models.h"
#include "strig_oracle.h"

namespace cvn::test {
namespace {

using namespace strig;

// a b + c, fused in the AVX2 build, rounded twice in the compatible build.
float mad(float a, float b, float c, bool compat) { return compat ? a * b + c : std::fmaf(a, b, c); }
double mad(double a, double b, double c, bool compat) { return compat ? a * b + c : std::fma(a, b, c); }
// The sign is toggled, not set, so flips from several sources can be XORed together first. The
// argument must hold nothing but bit 31, which is why parities are shifted left by 31 before they
// get here.
float with_sign(float y, uint32_t sign) { return f32(bits32(y) ^ sign); }
// Clearing 12 bits leaves at most 12 significant bits, so the product of two such values fits in a
// float's 24 bits and is exact. The steps without fused operations depend on this.
float cut12(float x) { return f32(bits32(x) & 0xFFFFF000); }

// ---- The large-argument reduction and the table evaluation -----------------

struct Reduced {
  uint32_t j;
  // An unevaluated sum in radians: lo holds what rounding hi lost.
  float hi, lo;
};

// 64 bits of frac(|x|/(2 pi)) from the 24-bit significand and 96 bits of 2/pi
// in 16-bit columns, the partial products below 2^-64 left out.
Reduced reduce(float x, bool compat) {
  const uint32_t b = bits32(x), e = (b >> 23) & 0xFF;
  const uint32_t *w = tables().two_over_pi[e];
  // The implicit leading bit is put back, then the significand is split so that mh has at most 8
  // bits and ml 16. Each column sum below therefore stays under 2^25 and cannot overflow 32 bits.
  const uint32_t m = (b & 0x7FFFFF) | 0x800000, mh = m >> 16, ml = m & 0xFFFF;
  const uint32_t w0h = w[0] >> 16, w0l = w[0] & 0xFFFF, w1h = w[1] >> 16, w1l = w[1] & 0xFFFF;
  const uint32_t w2h = w[2] >> 16, w2l = w[2] & 0xFFFF;
  // Columns run from the lowest up, each taking the carry from the one before, so k0 to k3 must be
  // computed in this order.
  const uint32_t k0 = ((mh * w2l) >> 16) + ((ml * w1l) & 0xFFFF) + mh * w2h + ((ml * w2h) >> 16);
  const uint32_t k1 = (k0 >> 16) + ((ml * w1h) & 0xFFFF) + mh * w1l + ((ml * w1l) >> 16);
  const uint32_t k2 = (k1 >> 16) + ((ml * w0l) & 0xFFFF) + mh * w1h + ((ml * w1h) >> 16);
  const uint32_t k3 = (k2 >> 16) + ((ml * w0h) & 0xFFFF) + mh * w0l + ((ml * w0l) >> 16);
  // Shifting k3 left by 16 drops whatever lies above its low 16 bits. Those are whole turns, which
  // do not affect the result.
  const uint32_t lo32 = (k1 << 16) + (k0 & 0xFFFF), hi32 = (k3 << 16) + (k2 & 0xFFFF);
  const uint32_t s = b & 0x80000000;
  // The 64 fraction bits are cut into 23 + 23 + 18. The top 23 become the significand of 1 +
  // fraction, carrying the sign of x. The next two groups are attached to 2^-23 and 2^-46, and
  // subtracting the same power leaves just the bits, normalized and without rounding.
  const float p1 = f32((hi32 >> 9) | (s ^ 0x3F800000));
  const float r2 = f32(((hi32 & 0x1FF) << 14) | (lo32 >> 18) | (s ^ 0x34000000)) - f32(s ^ 0x34000000);
  const float r3 = f32(((lo32 & 0x3FFFF) << 5) | (s ^ 0x28800000)) - f32(s ^ 0x28800000);
  // Floats near 49152 are 1/256 apart, so this addition rounds p1 to 256ths of a turn and leaves
  // their count in the low bits. For p1 = 1.25, t is 49153.25 and j is 64, a quarter turn; the
  // added whole turn vanishes in the mask.
  const float t = p1 + 49152.0f;
  const uint32_t j = bits32(t) & 0xFF;
  const float r1 = p1 - (t - 49152.0f);
  // The sum is rounded into r_hi and its error recovered in r_lo. This works because r1 is a
  // multiple of 2^-23 and r2 is smaller than that, so r1 is either zero or the larger term.
  // Reordering the operations would lose the error.
  const float r_hi = r1 + r2, r_lo = r3 + (r2 + (r1 - r_hi));
  float R_hi, R_lo;
  const float two_pi = f32(0x40C90FDB), two_pi_lo = f32(0xB43BBD2E);
  if (compat) {
    const float h = cut12(r_hi), tl = r_hi - h;
    const float head = f32(0x40C91000), tail = f32(0xB795777A);
    // head has 12 trailing zero bits and h comes from cut12, so ph is exact. M then gathers all
    // the smaller products, and the last two lines renormalize the pair.
    const float ph = head * h;
    const float M = (head * tl + h * tail) + (r_lo * two_pi + tl * tail);
    R_hi = M + ph;
    R_lo = M + (ph - R_hi);
  } else {
    R_hi = r_hi * two_pi;
    // The innermost fused step yields the exact rounding error of r_hi * two_pi, to which the low
    // part of 2 pi and r_lo are added.
    R_lo = std::fmaf(r_lo, two_pi, std::fmaf(r_hi, two_pi_lo, std::fmaf(two_pi, r_hi, -R_hi)));
  }
  if (std::fabs(x) <= 0x1p-20f) R_hi = x, R_lo = 0;
  return {j, R_hi, R_lo};
}

float evaluate(const Reduced &r, const float (&table)[256][4], bool compat) {
  // The row is used as an angle addition: T[1] + T[2] is the function's value at the table point,
  // T[0] + T[3] its derivative there, each split in two. With a zero remainder, every other term
  // vanishes and the result is T[1] + T[2].
  const float *T = table[r.j];
  const float R = r.hi, R2 = R * R;
  // sp is sin R - R and cp is cos R - 1. Leaving out the leading terms keeps these corrections
  // small, so their rounding errors matter little.
  const float sp = R * (R2 * mad(f32(0x3C08885C), R2, f32(0xBE2AAAAB), compat));
  const float cp = R2 * mad(f32(0x3D2AAA7C), R2, f32(0xBF000000), compat);
  const float A1 = mad(R, T[3], T[1], compat);
  const float H = mad(T[0], R, A1, compat);
  // L collects what rounding lost in A1 and H. It has to repeat the same products in the same
  // form, or it would no longer match their errors.
  const float L = mad(T[3], R, T[1] - A1, compat) + mad(R, T[0], A1 - H, compat);
  const float G = mad(-R, T[1], T[0] + T[3], compat);
  const float P3 = mad(cp, T[1], mad(r.lo, G, T[2], compat), compat);
  return H + (P3 + mad(sp, G, L, compat));
}

// ---- Cos and Sin -------------------------------------------------------------

// The HA polynomial in double: r + r^3 (C3 + C5 r^2 + C7 r^4 + C9 r^6).
double sin_ha(double r, bool compat) {
  const double z = r * r;
  double p = mad(f64(0x3EC5DBDF0E4C7DEE), z, f64(0xBF29F6FFEEA73463), compat);
  p = mad(p, z, f64(0x3F8110ED3804CA96), compat);
  p = mad(p, z, f64(0xBFC55554BC836587), compat);
  // r is added last, so the leading term enters with a single rounding.
  return mad(z * p, r, r, compat);
}

float cos_model(float x, int slot, bool compat) {
  const float ax = std::fabs(x);
  // The negated comparison sends NaN to the table path as well as large arguments.
  if (!(ax <= 10000.0f)) return evaluate(reduce(x, compat), tables().cos256, compat);
  const float SH = f32(0x4B400000), half_pi = f32(0x3FC90FDB);
  const float s = ax + half_pi;
  const float t = mad(s, f32(0x3EA2F983), SH, compat);
  // The cosine is computed as a sine about half-integer multiples of pi. For x = 3, s / pi is
  // about 1.455, so the count is 1 and h = 0.5; r is 3 - pi/2 = 1.429, and the odd count negates
  // its sine, giving -0.990.
  const float h = (t - SH) - 0.5f;
  const uint32_t parity = bits32(t) << 31;
  if (compat || slot == 1) {
    double r = mad(-(double)h, f64(0x400921FB54440000), (double)ax, compat);
    r = mad(-(double)h, f64(0x3D968C234C4C6629), r, compat);
    return with_sign((float)sin_ha(r, compat), parity);
  }
  // When ax is too small to change half_pi in the addition, zero included, the result is exactly 1
  // and the polynomial is not evaluated.
  if (s == half_pi) return 1.0f;
  float r = std::fmaf(-h, f32(0x40490FDB), ax);
  r = std::fmaf(-h, f32(0xB3BBBD2E), r);
  // Pi is subtracted in pieces, largest first. Slot 0 takes a third piece, while slot 2 stops at
  // two.
  if (slot == 0) r = std::fmaf(-h, f32(0xA7772CED), r);
  // The sine polynomial is odd in r, so putting the parity on r negates the whole result; z is
  // unaffected.
  const float z = r * r, rs = with_sign(r, parity);
  // The linear term has a coefficient other than 1 here, so rs is multiplied by it instead of
  // being added unchanged as in the longer polynomial below.
  if (slot == 2)
    return std::fmaf(std::fmaf(f32(0x3BF84524), z, f32(0xBE29E73F)), rs * z, rs * f32(0x3F7FF87C));
  float p = std::fmaf(f32(0x362EC335), z, f32(0xB94FB6CF));
  p = std::fmaf(p, z, f32(0x3C088764));
  p = std::fmaf(p, z, f32(0xBE2AAAA6));
  return std::fmaf(p, rs * z, rs);
}

float sin_model(float x, int slot, bool compat) {
  const float ax = std::fabs(x);
  if (!(ax <= 10000.0f)) return evaluate(reduce(x, compat), tables().sin256, compat);
  const float SH = f32(0x4B400000);
  const float t = mad(ax, f32(0x3EA2F983), SH, compat);
  // n is the nearest multiple of pi. For x = 4, 4 / pi is about 1.273, so n = 1, r is 0.858 and
  // the odd parity gives -0.757.
  const float n = t - SH;
  const uint32_t parity = bits32(t) << 31, sx = bits32(x) & 0x80000000;
  if (compat || slot == 1) {
    double r = mad(-(double)n, f64(0x400921FB54440000), (double)ax, compat);
    r = mad(-(double)n, f64(0x3D968C234C4C6629), r, compat);
    return with_sign((float)sin_ha(r, compat), parity ^ sx);
  }
  float r = std::fmaf(-n, f32(0x40490FDB), ax);
  r = std::fmaf(-n, f32(0xB3BBBD2E), r);
  if (slot == 0) r = std::fmaf(-n, f32(0xA7772CED), r);
  const float r2 = r * r, rs = with_sign(r, parity);
  float y;
  if (slot == 2) {
    y = std::fmaf(r2 * std::fmaf(f32(0x3BF84524), r2, f32(0xBE29E72F)), rs, rs * f32(0x3F7FF87C));
  } else {
    float p = std::fmaf(f32(0x362EDEF8), r2, f32(0xB94FB7FF));
    p = std::fmaf(p, r2, f32(0x3C088766));
    p = std::fmaf(p, r2, f32(0xBE2AAAA6));
    y = std::fmaf(r2 * p, rs, rs);
  }
  // The work was done on |x|, so the sign of x goes on last. This also makes sin(-0) come out as
  // -0.
  return with_sign(y, sx);
}

// ---- Tan: LA's main path, and the compatible build's kernel -----------------

float tan_la_main(float x) {
  const float ax = std::fabs(x), SH = f32(0x4B400000);
  const float s = std::fmaf(ax, f32(0x3F22F983), SH), n = s - SH;
  float r = std::fmaf(-n, f32(0x3FC90FDB), ax);
  r = std::fmaf(-n, f32(0xB33BBD2E), r);
  r = std::fmaf(-n, f32(0xA6F72CED), r);
  const float w = r * r;
  const float p = r * std::fmaf(f32(0xBDC433B4), w, f32(0x3F7FFFFC));
  const float q = std::fmaf(std::fmaf(f32(0x3C1F336B), w, f32(0xBEDBB7AB)), w, f32(0x3F7FFFFC));
  // n counts multiples of pi/2, and an odd one turns tan r into -1/tan r: the fraction is inverted
  // and the sign flipped. For x = 1, n = 1 and r = -0.571; p / q is -0.642, its inverse -1.557,
  // and the flip gives 1.557.
  const bool odd = bits32(s) & 1;
  const float y = odd ? q / p : p / q;
  return with_sign(y, (odd ? 0x80000000u : 0u) ^ (bits32(x) & 0x80000000));
}

// f/(d - y) + g(y) from row q of the 128-row table without fused operations;
// `with_lo` takes the terms in y_lo, `product_form` the factor a (e e + 1).
float tan128(int q, float y_hi, float y_lo, bool with_lo, bool product_form) {
  const float *c = tables().tan128[q];
  const float d_hi = c[0], d_lo = c[1], f = c[2], t0h = c[3], t0l = c[4], t1h = c[5], t1l = c[6];
  // e1 is the rounded distance to the pole. D_t collects its rounding error, the low parts of d
  // and y, and the bits cut from D_h, so that D_h + D_t stands for the whole denominator.
  const float e1 = d_hi - y_hi;
  const float D_h = cut12(e1);
  float D_t = (d_hi - e1) - y_hi;
  if (with_lo) D_t = D_t - y_lo;
  D_t = D_t + (d_lo + (e1 - D_h));
  const float rh = cut12(1.0f / D_h);
  // D_h and rh both have at most 12 significant bits, so their product is exact and e is the true
  // residual of the reciprocal. a and R1 then refine rh by (1 + e)(1 + e^2).
  const float e = 1.0f - D_h * rh, a = rh * e + rh;
  // Both forms are the same formula, but they round differently, so they cannot be swapped without
  // changing bits.
  const float R1 = product_form ? a * (e * e + 1.0f) : a + (e * e) * a;
  const float delta = D_t * R1;
  // tail approximates 1/(D_h + D_t) - rh, the part of the reciprocal that f * rh misses. It
  // combines the residual e with the series -delta + delta^2 for the small denominator part.
  const float tail = R1 * (delta * delta - (delta - e));
  const float s1 = t0h + t1h * y_hi, err1 = t1h * y_hi + (t0h - s1);
  // err1 and err2 are the errors of the two additions. They join the low-order sum, and s2 is
  // added only at the end.
  const float s2 = s1 + f * rh, err2 = s1 + (f * rh - s2);
  float low = (f * tail + err1) + err2;
  if (with_lo) low = low + y_lo * (t1h + t1l);
  const float poly = (c[7] * y_hi + t1l) + (c[8] + c[9] * y_hi) * (y_hi * y_hi);
  return s2 + ((t0l + low) + y_hi * poly);
}

float tan_compat(float x) {
  const float ax = std::fabs(x);
  const uint32_t sx = bits32(x) & 0x80000000;
  if (!(ax <= 10000.0f)) {
    const Reduced r = reduce(ax, true);
    // The tangent repeats every half turn, which is 128 of the 256 steps, so the top bit of j is
    // dropped.
    return with_sign(tan128(r.j & 127, r.hi, r.lo, true, false), sx);
  }
  const float SH = f32(0x4B400000);
  const float t = ax * f32(0x3F22F983) + SH;
  const double n = t - SH;
  // In double, two pieces of pi/2 are enough here; the quotient is rounded to float only once, at
  // the end.
  const double r = ((double)ax - n * f64(0x3FF921FB54440000)) - n * f64(0x3D868C234C4C6629);
  const double z = r * r;
  const double P = r + (f64(0xBFB8867706ED6612) * r) * z;
  const double Q = z * (f64(0x3F83E66EA6AA37F2) * z + f64(0xBFDB76F5E7F08C11)) + 1.0;
  const bool odd = bits32(t) & 1;
  return with_sign((float)(odd ? Q / P : P / Q), (odd ? 0x80000000u : 0u) ^ sx);
}

float tan_model(float x, int, bool compat) { return compat ? tan_compat(x) : tan_la_main(x); }

// ---- Sinpi and Cospi ---------------------------------------------------------

struct HalfTurns {
  float r;
  uint32_t parity;
};
HalfTurns half_turns(float x, bool compat) {
  float n;
  if (compat) {
    const float ax = std::fabs(x);
    // Above 2^23 every float is a whole number and is returned as it is. Below, adding and
    // subtracting 2^23 rounds to an integer, and the sign is restored afterwards.
    n = 0x1p23f < ax ? x : f32(bits32((ax + 0x1p23f) - 0x1p23f) | (bits32(x) & 0x80000000));
  } else {
    n = std::nearbyint(x);  // the tests run in round to nearest
  }
  // Floats from 2^31 up are even integers, so their parity is 0. The test also keeps infinities
  // and NaN away from the integer conversion. For x = 2.75, n = 3 and r = -0.25, and the odd
  // parity turns -0.707 into 0.707.
  const bool convertible = std::fabs(n) < 0x1p31f;
  return {x - n, convertible ? (uint32_t)(int64_t)n << 31 : 0u};
}

// Coefficients run from the highest degree to the lowest, the order the loops below need.
const uint32_t kSinPiF[5] = {0x3D9F0000, 0xBF1929AD, 0x40233479, 0xC0A55DE2, 0x40490FDB};
const uint64_t kSinPiD[5] = {0x3FB3E17CAB1BDE11, 0xBFE325359954A527, 0x4004668F1DB6B48F,
                             0xC014ABBC31A4BEB9, 0x400921FB52778E79};

float sin_pi_float(float r, bool compat) {
  const float r2 = r * r;
  float p = f32(kSinPiF[0]);
  for (int i = 1; i < 5; ++i) p = mad(p, r2, f32(kSinPiF[i]), compat);
  return r * p;
}
float sin_pi_double(double t, bool compat) {
  const double t2 = t * t;
  double p = f64(kSinPiD[0]);
  for (int i = 1; i < 5; ++i) p = mad(p, t2, f64(kSinPiD[i]), compat);
  return (float)(t * p);
}

float sinpi_model(float x, int slot, bool compat) {
  const HalfTurns h = half_turns(x, compat);
  // At whole x the zero takes the sign of x, not the parity: the result at -3 is -0.
  if (slot != 1) return with_sign(sin_pi_float(h.r, compat), h.r == 0 ? bits32(x) & 0x80000000 : h.parity);
  const float ar = std::fabs(h.r);
  const uint32_t sign = ar == 0 ? bits32(x) & 0x80000000 : (bits32(h.r) & 0x80000000) ^ h.parity;
  return with_sign(sin_pi_double(ar, compat), sign);
}

float cospi_model(float x, int slot, bool compat) {
  const HalfTurns h = half_turns(x, compat);
  const float ar = std::fabs(h.r);
  if (slot != 1) {
    // cos(pi r) is evaluated as sin(pi (0.5 - |r|)). At half-integers s is 0, and the parity is
    // dropped so that the result is +0.
    const float s = 0.5f - ar;
    return with_sign(sin_pi_float(s, compat), s == 0 ? 0 : h.parity);
  }
  return with_sign(sin_pi_double(0.5 - (double)ar, compat), ar == 0.5f ? 0 : h.parity);
}

// ---- Tanpi: LA and EP, and the compatible build's HA -------------------------

// |x| less the multiple of 512 nearest to it, above `limit`.
float fold_turns(float a, float limit) {
  if (!(a > limit)) return a;
  // Near 1.5 * 2^32 floats are 512 apart, so adding and subtracting c rounds to a multiple of 512.
  // From 2^31 up, c is 0 and the result is a - a: zero for finite a, which is then a whole number,
  // and NaN for infinity.
  const float c = a < 0x1p31f ? 0x1.8p32f : 0.0f;
  return a - ((a + c) - c);
}

float tanpi_rational(float x, bool la, bool compat) {
  const float a = fold_turns(std::fabs(x), 0x1p20f);
  const float SH = f32(0x4AC00000);
  // t rounds a to halves, and k2 is their count modulo 4. For a = 0.8, t - SH is 1, k2 is 2 and r
  // is -0.2.
  const float t = a + SH, r = a - (t - SH);
  const uint32_t k2 = bits32(t) & 3;
  const float r2 = r * r;
  const float N = r * (la ? mad(f32(0xC03E1BF0), r2, f32(0x40490FD7), compat)
                          : mad(f32(0xC009A99A), r2, f32(0x40490FD6), compat));
  const float D = la ? mad(mad(f32(0x3F724E71), r2, f32(0xC0878864), compat), r2, f32(0x3F7FFFFC), compat)
                     : mad(r2, f32(0xC07E2A1E), f32(0x3F800000), compat);
  const float q = (k2 & 1) ? D / N : N / D;
  // With r = 0 the quotient is a zero or an infinity, and bit 1 of k2 lands on its sign bit. So
  // 0.5 gives +infinity, 1 gives -0 and 1.5 gives -infinity. Elsewhere an odd k2 flips the sign,
  // as the inverted fraction requires.
  const float y = r == 0 ? f32(bits32(q) | (k2 << 30)) : with_sign(q, k2 << 31);
  return with_sign(y, bits32(x) & 0x80000000);
}

float tanpi_compat_ha(float x) {
  if (std::fabs(x) < 0x1p-103f) return x * f32(0x40490FDB);  // the rare-case routine
  const float c = std::fabs(x) < 0x1p31f ? 0x1.8p32f : 0.0f;
  const float y = x - ((x + c) - c);
  // Floats near 98304 are 1/128 apart: the low seven bits of t select the table row and the next
  // one holds the parity of the whole part. For y = 1.25 the count is 160, hence row 32 with odd
  // parity.
  const float t = y + 98304.0f, r = y - (t - 98304.0f);
  const int k = bits32(t) & 127;
  const uint32_t parity = (bits32(t) & 128) << 24;
  const float r_hi = cut12(r), r_lo = r - r_hi;
  const float H = f32(0x40491000) * r_hi;
  const float lo = r_hi * f32(0xB715777A) + r_lo * f32(0x40490FDB);
  const float P = lo + H, P_lo = lo + (H - P);
  const float e1 = tables().tan128[k][0] - P;
  // These two exits give the exact zeros and poles their signs. At a pole, tan128 would multiply
  // zero by an infinite reciprocal and return NaN.
  if (P == 0 && e1 == f32(0x3FC90FDB)) return f32((bits32(x) & 0x80000000) ^ parity);
  if (e1 == 0 && tables().tan128[k][2] != 0) return f32(0x7F800000 | parity);
  return tan128(k, P, P_lo, true, true);
}

float tanpi_model(float x, int slot, bool compat) {
  if (compat && slot == 1) return tanpi_compat_ha(x);
  return tanpi_rational(x, slot == 0, compat);
}

// ---- Sind and Cosd -----------------------------------------------------------

float sin_degrees(float r, uint32_t parity, int slot, bool compat, bool sind) {
  const float t = r * f32(0x3C8EFA35), t2 = t * t, ts = with_sign(t, parity);
  float p;
  if (slot == 2) {
    // The compatible build's Sind has its own second coefficient in this slot; Cosd there uses the
    // same one as the AVX2 build.
    p = mad(f32(0x3BF831A5), t2, f32(compat && sind ? 0xBE29F200 : 0xBE29F1BE), compat);
  } else {
    static const uint32_t avx2[4] = {0x362EC33B, 0xB94FB6C5, 0x3C088767, 0xBE2AAAA6};
    static const uint32_t cmpt[4] = {0x362EDE96, 0xB94FB7EB, 0x3C088769, 0xBE2AAAA6};
    const uint32_t *c = compat ? cmpt : avx2;
    p = f32(c[0]);
    for (int i = 1; i < 4; ++i) p = mad(p, t2, f32(c[i]), compat);
  }
  return mad(t2 * p, ts, ts, compat);
}

double sin_degrees_ha(double R, double sign, bool compat) {
  // The sign is a factor of +1 or -1, applied to the odd factor alone.
  const double T = R * f64(0x3F91DF46A2529D39), T2 = T * T, Ts = T * sign;
  const uint64_t c[5] = {0xBE59A6887E356DF0, 0x3EC717080264D47C, 0xBF2A017D9A0553B1,
                         0x3F811110C4A013B4, 0xBFC555555476967C};
  double P = f64(c[0]);
  for (int i = 1; i < 5; ++i) P = mad(P, T2, f64(c[i]), compat);
  return mad(T2 * P, Ts, Ts, compat);
}

// The rare-case routine: x = 90 k + r in double below 2^52, whole degrees
// modulo 360 and the table from there on.
float degree_rare(float x, bool cosine, bool compat) {
  const double X = x;
  const uint32_t sx = std::signbit(x);
  const float sign[2] = {1.0f, -1.0f};
  if (std::fabs(X) >= 0x1p52) {
    uint64_t b = std::bit_cast<uint64_t>(X);
    const uint64_t M = (b & 0xFFFFFFFFFFFFF) | (1ull << 52);
    // The argument is now the integer M * 2^s. Doubling s times modulo 360 keeps v below 360 after
    // each step, so the remainder is exact.
    const int s = (int)((b >> 52) & 0x7FF) - 1075;
    // |x| mod 360 exactly, in 128-bit arithmetic.
    unsigned __int128 v = M;
    uint32_t n = 0;
    for (int i = 0; i < s; ++i) v = (v * 2) % 360;
    n = (uint32_t)(v % 360);
    // q counts quadrants, and the cosine starts one ahead because cos x = sin(x + 90). For cos at
    // n = 200, q becomes 3 and n 20; the odd q selects the cosine columns and its upper bit the
    // minus sign, giving -cos 20.
    uint32_t q = cosine ? 1 : 0;
    if (n >= 180) q += 2, n -= 180;
    if (n >= 90) q += 1, n -= 90;
    if (n == 0 && q % 2 == 0) return cosine ? 0.0f : (float)(0.0 * X);
    const uint32_t i = cosine ? (q >> 1) & 1 : sx ^ ((q >> 1) & 1);
    const double *row = tables().deg90[n];
    return (float)((double)sign[i] * (q % 2 ? row[2] + row[3] : row[0] + row[1]));
  }
  const double ax = std::fabs(X), SH = f64(0x4338000000000000);
  const double K = mad(ax, f64(0x3F86C16C16C16C17), SH, compat);
  const double k = K - SH;
  const double r = mad(-90.0, k, ax, compat);
  const uint32_t j = (uint32_t)std::bit_cast<uint64_t>(K) + (cosine ? 1 : 0);
  const uint32_t i = cosine ? (j >> 1) & 1 : sx ^ ((j >> 1) & 1);
  const bool cos_case = j & 1;
  // Multiples of 90 degrees return exact values: 1 or -1, +0 for the cosine, and a zero with the
  // sign of x for the sine.
  if (r == 0) return cos_case ? sign[i] : (cosine ? 0.0f : f32(sx << 31));
  const double f = r * r, g = (f * f) * (f * f), sg = sign[i];
  auto poly = [&](const uint64_t *p, int count) {
    double v = f64(p[0]);
    for (int m = 1; m < count; ++m) v = mad(v, f, f64(p[m]), compat);
    return v;
  };
  if (cos_case) {
    const uint64_t c[7] = {0xB88D64B9D4313FF0, 0x39C0EA1B29153C39, 0xBAEBF623B640D0A9, 0x3C0F83AB5C225F89,
                           0xBD2619B85BBC8FE0, 0x3E309B116A83DC85, 0xBF23F6A1DB141FBA};
    // One polynomial in f is split in two: the first three coefficients are scaled by g = f^4 and
    // joined to the other four.
    const double P = mad(poly(c, 3), g, poly(c + 3, 4), compat);
    return (float)mad(P, f * sg, sg, compat);
  }
  const uint64_t s[8] = {0xB7F1861295BBE575, 0x392740FF6EFEFEB5, 0xBA56B7117A52694E, 0x3B7F4A604C824865,
                         0xBC9C368D9FA93508, 0x3DADAD94EAE10D63, 0xBEADBB820D942F78, 0x3F91DF46A2529D39};
  const double rs = r * sg;
  // The second group has no constant term and is multiplied by f. The linear coefficient s[7] is
  // kept out of Q and enters in the final step.
  const double Q = mad(poly(s, 4), g, poly(s + 4, 3) * f, compat);
  return (float)mad(rs, Q, rs * f64(s[7]), compat);
}

float sind_model(float x, int slot, bool compat) {
  if (!(std::fabs(x) <= 16777306.0f)) return degree_rare(x, false, compat);
  const float ax = std::fabs(x), SH = f32(0x4B400000);
  const float K = mad(ax, f32(0x3BB60B61), SH, compat);
  const uint32_t parity = bits32(K) << 31, sx = bits32(x) & 0x80000000;
  const float r = mad(-(K - SH), 180.0f, ax, compat);
  if (slot == 1) return with_sign((float)sin_degrees_ha(with_sign(r, parity), 1.0, compat), sx);
  return with_sign(sin_degrees(r, parity, slot, compat, true), sx);
}

float cosd_model(float x, int slot, bool compat) {
  if (!(std::fabs(x) <= 16777306.0f)) return degree_rare(x, true, compat);
  const float SH = f32(0x4B400000);
  if (slot == 1) {
    // This slot reduces x with its sign, while the others below use |x|. For x = -100 the count is
    // 0, h = -0.5 and R = -10, whose sine -0.174 is cos 100.
    const float K = mad(x + 90.0f, f32(0x3BB60B61), SH, compat);
    const float h = (K - SH) - 0.5f;
    const double R = mad(-(double)h, 180.0, (double)x, compat);
    return (float)sin_degrees_ha(R, (bits32(K) & 1) ? -1.0 : 1.0, compat);
  }
  const float ax = std::fabs(x);
  const float K = mad(ax + 90.0f, f32(slot == 2 ? 0x3BB60B60 : 0x3BB60B61), SH, compat);
  const float h = (K - SH) - 0.5f;
  const float r = mad(-h, 180.0f, ax, compat);
  const float y = sin_degrees(r, bits32(K) << 31, slot, compat, false);
  // The clamp keeps slot 2's short polynomial from returning a magnitude above 1.
  return slot == 2 ? std::max(std::min(y, 1.0f), -1.0f) : y;
}

// ---- Tand, compatible build ---------------------------------------------------

#if !CVN_XEL_AVX2
float tand_compat(float x, int slot) {
  // The product is formed in double, so it is rounded to float only once.
  if (std::fabs(x) < 0x1p-97f) return (float)((double)x * f64(0x3F91DF46A2529D39));
  float xs = x;
  if (std::fabs(x) > 0x1p38f) {  // the exponent e made 153 + (e - 153) mod 12
    const uint32_t b = bits32(x), e = (b >> 23) & 0xFF;
    // Arguments this large are multiples of 8, and 2^12 - 1 = 4095 is 91 * 45, so dividing by 2^12
    // changes them by a multiple of 360. Lowering the exponent in steps of 12 therefore keeps the
    // angle.
    xs = f32((b & 0x807FFFFF) | ((153 + (e - 153) % 12) << 23));
  }
  const float turns = f32(0x50C00000), SH = f32(0x4B400000);
  const float m = (xs * f32(0x3B360B61) + turns) - turns;
  const float r = xs - m * 360.0f;
  const float K = r * f32(0x3F360B61) + SH;
  // One step is 1.40625 = 180/128 degrees. Whole turns still left in r do no harm, since just the
  // low eight bits of K are used: seven for the row and one for the parity of the half turn. For r
  // = 225 the count is 160, giving row 32 and a set k_sign.
  const float s = r - (K - SH) * 1.40625f;
  const int j = bits32(K) & 127;
  const float *c = tables().tan128[j];
  const uint32_t k_sign = (bits32(K) << 24) & 0x80000000;
  float value, t;
  if (slot == 2) {
    t = s * f32(0x3C8EFA35);
    // The reciprocal y gets one correction from its residual e when q + e * q is formed.
    const float y = 1.0f / (c[0] - t), e = 1.0f - (c[0] - t) * y, q = c[2] * y;
    value = (q + e * q) + ((c[3] + c[5] * t) + t * ((c[6] + c[7] * t) + (c[8] + c[9] * t) * (t * t)));
  } else if (slot == 0) {
    t = s * f32(0x3C8EFA35);
    value = tan128(j, t, 0, false, false);
  } else {
    // The short head times a short constant is exact, and everything left over goes into y_lo.
    const float sh = cut12(s);
    t = sh * f32(0x3C8F0000);
    value = tan128(j, t, sh * f32(0xB6395DAD) + (s - sh) * f32(0x3C8EFA35), true, false);
  }
  // At a pole the value computed above is unusable and is replaced by a signed infinity. The test
  // on c[2] excludes a row without a pole term.
  if (c[0] - t == 0 && c[2] != 0) return f32(k_sign | 0x7F800000);
  if (value == 0) return f32(k_sign ^ (bits32(x) & 0x80000000));
  return value;
}
#endif

// ---- The table of models -----------------------------------------------------

template <float (*F)(float, int, bool)>
double as_model(double x, int slot, bool compat) {
  // The argument is narrowed to float before the model sees it, as the kernels are single
  // precision.
  return F((float)x, slot, compat);
}

constexpr double kMax = 0x1.fffffep127;
constexpr unsigned kTanSlots = CVN_XEL_AVX2 ? 1 : 7;  // LA's main path; the one kernel

// Full-range entries reach the large-argument branches; the narrow ones stay on the main paths.
// The mask 5 selects slots 0 and 2, because tanpi_model describes slot 1 only for the compatible
// build.
const Model kModels[] = {
    {"sCos", false, -10000.0, 10000.0, as_model<cos_model>},
    {"sCos", false, -kMax, kMax, as_model<cos_model>},
    {"sSin", false, -10000.0, 10000.0, as_model<sin_model>},
    {"sSin", false, -kMax, kMax, as_model<sin_model>},
    only_slots({"sTan", false, -8256.0, 8256.0, as_model<tan_model>}, kTanSlots),
    {"sSinpi", false, -kMax, kMax, as_model<sinpi_model>},
    {"sSinpi", false, -4.0, 4.0, as_model<sinpi_model>},
    {"sCospi", false, -kMax, kMax, as_model<cospi_model>},
    {"sCospi", false, -4.0, 4.0, as_model<cospi_model>},
    only_slots({"sTanpi", false, -kMax, kMax, as_model<tanpi_model>}, CVN_XEL_AVX2 ? 5u : 7u),
    only_slots({"sTanpi", false, -4.0, 4.0, as_model<tanpi_model>}, CVN_XEL_AVX2 ? 5u : 7u),
    {"sSind", false, -kMax, kMax, as_model<sind_model>},
    {"sSind", false, -720.0, 720.0, as_model<sind_model>},
    {"sCosd", false, -kMax, kMax, as_model<cosd_model>},
    {"sCosd", false, -720.0, 720.0, as_model<cosd_model>},
};

#if !CVN_XEL_AVX2
double tand_model(double x, int slot, bool) { return tand_compat((float)x, slot); }

// The compatible build's own Tan and Tand (the AVX2 build's use the estimate).
const Model kCompatModels[] = {
    {"sTan", false, -kMax, kMax, as_model<tan_model>},
    {"sTand", false, -kMax, kMax, tand_model},
    {"sTand", false, -720.0, 720.0, tand_model},
};
#endif

TEST(STrigModels, KernelsComputeTheirAlgorithms) {
  run_models(kModels);
#if !CVN_XEL_AVX2
  run_models(kCompatModels);
#endif
}

}  // namespace
}  // namespace cvn::test
