// Scalar models of the single-precision inverse trigonometric and hyperbolic
// kernels of the AVX2 build, written from their algorithms step by step in
// plain float (and, where the method says so, double) arithmetic, std::fma
// where a step is fused: over ordinary arguments every slot, unit-stride and
// strided, must give the model's bits exactly.  The models call the
// processor's estimate instructions as the kernels do; the logarithm table
// is rebuilt here from MPFR by its rule, the fitted hyperbolic tables are
// read from the library and their printed rows checked.
#include <gtest/gtest.h>
#include <immintrin.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "slot_models.h"
#include "vecmath/explog/tables.h"
#include "vecmath/invtrig/tables.h"

#define KERNEL_PAIR(base, suffix)                            \
  extern "C" void base##suffix(int, const float *, float *); \
  extern "C" void base##I##suffix(int, const float *, int, float *, int);
// The order of the suffixes is also the numbering used by the models below: slot 0 is LA, slot 1
// is HA, slot 2 is EP.
#define KERNELS(base) KERNEL_PAIR(base, _LA) KERNEL_PAIR(base, _HA) KERNEL_PAIR(base, _EP)
#if CVN_XEL_AVX2
KERNELS(cvn_xel_kernel_sAcos)
KERNELS(cvn_xel_kernel_sAsin)
KERNELS(cvn_xel_kernel_sAcosh)
KERNELS(cvn_xel_kernel_sAtanh)
KERNELS(cvn_xel_kernel_sAsinh)
KERNELS(cvn_xel_kernel_sAtan)
KERNELS(cvn_xel_kernel_sCosh)
KERNELS(cvn_xel_kernel_sSinh)
KERNELS(cvn_xel_kernel_sTanh)
KERNELS(cvn_xel_kernel_sAtanpi)
KERNELS(cvn_xel_kernel_sAsinpi)
KERNELS(cvn_xel_kernel_sAcospi)
#endif

namespace cvn::test {
namespace {

namespace invtrig = cvn::xel::invtrig;

// Constants are written as bit patterns throughout, so no decimal conversion can move a last bit.
// These two helpers stay outside the AVX2 guard because the table test needs them in every build.
float f32(uint32_t b) { return std::bit_cast<float>(b); }
uint32_t u32(float x) { return std::bit_cast<uint32_t>(x); }
// Rows R = 128..256 of the HA table by its rule, from MPFR.
struct LogTable {
  // Entry R - 128 holds ln(256/R) - 127 ln 2 as a high and a low part. Folding the 127 in here
  // lets log_ha multiply ln 2 by the biased exponent field without removing the bias first.
  float hi[129], lo[129];
  LogTable() {
    // L1 has 15 significant bits, so its product with an integer of up to 8 bits is exact in
    // float. L2 carries the next bits of ln 2.
    const float L1 = f32(0x3F317200), L2 = f32(0x35BFBE00);
    mpfr_t v, w;
    mpfr_inits2(300, v, w, (mpfr_ptr)0);
    // Row 128 is ln 2 - 127 ln 2 = -126 ln 2, so it is set from the split constants directly and
    // the loop starts at 129.
    hi[0] = -126.0f * L1;
    lo[0] = -126.0f * L2;
    for (int R = 129; R <= 256; ++R) {
      mpfr_set_ui(v, 256, MPFR_RNDN);
      mpfr_div_ui(v, v, R, MPFR_RNDN);
      mpfr_log(v, v, MPFR_RNDN);  // ln(256/R)
      // Scaling by 2^14, rounding to an integer and scaling back leaves H a multiple of 2^-14. L1
      // is a multiple of 2^-15 and the difference stays below 128 in size, so the cast of the high
      // part to float is exact.
      mpfr_mul_2si(w, v, 14, MPFR_RNDN);
      mpfr_rint(w, w, MPFR_RNDN);
      mpfr_mul_2si(w, w, -14, MPFR_RNDN);  // H
      const double H = mpfr_get_d(w, MPFR_RNDN);
      hi[R - 128] = (float)(H - 127.0 * (double)L1);
      // The low part takes what H left of the logarithm, less 127 L2, at 300 bits, and is rounded
      // once, on conversion to float.
      mpfr_sub(v, v, w, MPFR_RNDN);
      mpfr_sub_d(v, v, 127.0 * (double)L2, MPFR_RNDN);
      lo[R - 128] = mpfr_get_flt(v, MPFR_RNDN);
    }
    mpfr_clears(v, w, (mpfr_ptr)0);
  }
};
// Built on first use and then shared by log_ha and the table test.
const LogTable &log_table() {
  static const LogTable t;
  return t;
}

#if CVN_XEL_AVX2

double f64(uint64_t b) { return std::bit_cast<double>(b); }
uint64_t u64(double x) { return std::bit_cast<uint64_t>(x); }
// Float-only wrapper. A call with doubles would be narrowed to float, which is why tanh_model
// writes std::fma in full.
float fma(float a, float b, float c) { return std::fmaf(a, b, c); }
float masked(float x, uint32_t mask) { return f32(u32(x) & mask); }
float flip(float x, uint32_t sign) { return f32(u32(x) ^ sign); }
uint32_t sign_of(float x) { return u32(x) & 0x80000000; }
// MINSS and MAXSS: the second operand unless the first is smaller (larger).
float minss(float a, float b) { return a < b ? a : b; }
// On equal operands or a NaN the second operand is returned, as the instruction does, so the
// argument order at each call matters.
float maxss(float a, float b) { return a > b ? a : b; }
// The architecture bounds the relative error of these two estimates by 1.5 * 2^-12 but does not
// fix their bits. Model and kernel must therefore run on the same processor to agree.
float rsqrt(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
float rcp(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }

// ---- Acos and Asin ---------------------------------------------------------

struct Arc {
  // z is the polynomial argument, y = (1 - |x|)/2, r an estimate of 1/sqrt(y), t = 2y, and s = t r
  // an uncorrected 2 sqrt(y).
  float z, y, r, t, s;
};
// Shared reduction: below 1/2 the arcsine is taken of |x| itself, above it through asin(m) = pi/2
// - 2 asin(sqrt((1 - m)/2)). The smaller of x^2 and y picks the argument, and both are 1/4 at |x|
// = 1/2.
Arc arc(float m2, float y) {
  Arc a;
  a.y = y;
  a.z = minss(m2, y);
  // At |x| = 1, y is 0 and the estimate is infinite; 0 times infinity would make s a NaN. Zeroing
  // r gives s = 0. The next float below 1 already has y = 2^-25, well above this 2^-32 limit.
  a.r = y < f32(0x2F800000) ? 0.0f : rsqrt(y);
  a.t = y + y;
  a.s = a.t * a.r;
  return a;
}
// Evaluated in pairs with z * z, not by plain Horner; regrouping would change the rounding. The
// result still has to be multiplied by z, unlike that of arc_q, which includes that factor.
float arc_P(float z) {
  const float c1 = f32(0x3E2AAAFF), c2 = f32(0x3D997C12), c3 = f32(0x3D3A9AB4),
              c4 = f32(0x3CC32A6B), c5 = f32(0x3D2EDC07);
  return fma(fma(fma(c5, z, c4), z * z, fma(c3, z, c2)), z, c1);
}
float arc_q(float z) {
  return fma(fma(f32(0x3DC4C6AE), z, f32(0x3E2876B2)), z, f32(0x380561A3));
}
// With e = 2 y r^2 - 2, the true 2 sqrt(y) is s (1 + e/2)^(-1/2), about s - s e (1/4 - 3e/32).
// These are the two coefficients, each a few units in the last place off the exact fraction.
const float kFirst = f32(0x3E800001), kSecond = f32(0xBDC00004);
const float kPi2 = f32(0x3FC90FDB), kPi2Lo = f32(0xB33BBD2E), kPi = f32(0x40490FDB),
            kPiLo = f32(0xB3BBBD2E);

// Works on g = -|x| and puts the sign back through flips. For x = -0.75: y = 0.125 is below x^2 =
// 0.5625, so big and neg hold, T is about 0.7071, u = -T, and the result is pi - 0.7227 = 2.4189.
float acos_model(float x, int slot) {
  const float g = f32(u32(x) | 0x80000000), x2 = g * g;
  const Arc a = arc(x2, fma(g, 0.5f, 0.5f));
  // z equals y exactly when y was chosen. In that case z is at most 1/4 and |x| at least 1/2, so x
  // < z is true just for negative x.
  const bool big = !(a.z < a.y), neg = big && x < a.z;
  const uint32_t sx = sign_of(x);
  const float Pz = arc_P(a.z) * a.z;
  if (slot == 2) {
    const float e = fma(a.r, a.s, -2.0f);
    const float T = fma(-(a.s * e), kFirst, a.s);
    const float u = flip(big ? T : g, sx);
    return ((big && neg ? kPi : 0.0f) + (big ? 0.0f : kPi2)) + fma(arc_q(a.z), u, u);
  }
  if (slot == 0) {
    const float e = fma(a.t, a.r * a.r, -2.0f);
    const float c = fma(kSecond, e, kFirst);
    const float T = fma(-c, a.s * e, a.s);
    const float u = flip(big ? T : g, sx);
    return ((big && neg ? kPi : 0.0f) + (big ? 0.0f : kPi2)) + fma(Pz, u, u);
  }
  // HA splits t so that the leading root sh comes from an 11-bit factor; the remainder sl enters
  // the residual e and the correction corr, giving a root of sh - corr.
  const float th = masked(a.t, 0xFFFFE000), tl = a.t - th;
  const float sh = th * a.r, sl = tl * a.r;
  const float e = fma(sh, a.r, -2.0f) + sl * a.r, s = sh + sl;
  const float c = fma(kSecond, e, kFirst), corr = fma(c, s * e, -sl);
  const float v = big ? sh : g, w = big ? sh - corr : g;
  const float low = big ? (neg ? kPiLo : 0.0f) : kPi2Lo;
  // The low constant is flipped here because the whole sum is flipped again on return; the two
  // flips cancel and the constant keeps its own sign.
  const float low2 = flip(low, sx) - (big ? corr : 0.0f);
  const float high = big ? (neg ? kPi : 0.0f) : kPi2;
  return flip(fma(Pz, w, low2) + v, sx) + high;
}

// Computes on |x| and flips the sign in at the end, so the result is odd bit for bit. In the upper
// half nT is the negated root, which makes the sum pi/2 - 2 asin(sqrt(y)).
float asin_model(float x, int slot) {
  const float m = std::fabs(x);
  const uint32_t sgn = sign_of(x);
  const Arc a = arc(m * m, fma(-m, 0.5f, 0.5f));
  const bool big = !(m < 0.5f);
  const float Pz = arc_P(a.z) * a.z;
  if (slot == 2) {
    const float e = fma(a.s, a.r, -2.0f);
    const float nT = fma(kFirst, a.s * e, -a.s);
    const float w = big ? nT : m;
    return flip(fma(arc_q(a.z), w, w) + (big ? kPi2 : 0.0f), sgn);
  }
  if (slot == 0) {
    const float e = fma(a.t, a.r * a.r, -2.0f);
    const float c = fma(kSecond, e, kFirst), nT = fma(c, a.s * e, -a.s);
    const float w = big ? nT : m;
    return flip(fma(Pz, w, w) + (big ? kPi2 : 0.0f), sgn);
  }
  const float th = masked(a.t, 0xFFFFE000), tl = a.t - th;
  const float sh = th * a.r, sl = tl * a.r;
  const float e = fma(sh, a.r, -2.0f) + sl * a.r, s = sh + sl;
  const float c = fma(kSecond, e, kFirst), corr = fma(c, s * e, -sl);
  // h0 is the rounded pi/2 - sh, and h2 recovers the rounding error of that subtraction. M gathers
  // it with the low part of pi/2 and the root correction, so these are added before the large term
  // D.
  const float h0 = kPi2 - sh, h1 = kPi2 - h0, h2 = sh - h1;
  const float D = big ? h0 : m, w = big ? corr - sh : m, M = big ? (kPi2Lo + corr) - h2 : 0.0f;
  return flip(D + fma(Pz, w, M), sgn);
}

// ---- The logarithm steps of Acosh, Atanh and Asinh -------------------------

const uint32_t kLogEP[] = {0x3E612933, 0xBE88E8FE, 0x3EAA7160, 0xBF000000};
// Both lists run from the highest degree down to -1/2, the order in which log_low consumes them.
const uint32_t kLogLA[] = {0x3E0D84ED, 0xBE1AD9E3, 0x3E0FCB12, 0xBE28AD37,
                           0x3E4CE190, 0xBE80058E, 0x3EAAAA94, 0xBF000000};

// Gives ln(v + l) + c ln 2 for positive v. Subtracting the bits of 2/3 splits v into 2^k f with f
// in [2/3, 4/3). For v = 3 the difference is 0x01155555, so k = 2, f = 0.75 and u starts from
// -0.25.
template <size_t N>
float log_low(float v, float l, float c, const uint32_t (&C)[N]) {
  const int32_t m = (int32_t)(u32(v) - 0x3F2AAAAB);
  const int32_t k = m >> 23;
  const float f = f32((uint32_t)(m & 0x007FFFFF) + 0x3F2AAAAB);
  // This is 2^-k, built in the exponent field; it brings the low part l to the scale of f.
  const float z = f32(0x3F800000 - ((uint32_t)k << 23));
  const float u = l * z + (f - 1.0f);
  float P = f32(C[0]);
  for (size_t i = 1; i < N; ++i) P = fma(P, u, f32(C[i]));
  const float q = fma(u, u * P, u);
  return fma(f32(0x3F317218), (float)k + c, q);
}

// Gives ln(v + l1 + l2) + c ln 2 from a table, for positive v. For v = 1 the estimate rounds to R
// = 256, rho is 1, u is 0, and 127 L1 cancels the high part of the last row, leaving zero.
float log_ha(float v, float l1, float l2, float c) {
  // The mantissa of v is moved to [2^-8, 2^-7), so its reciprocal rounds to an integer from 128 to
  // 256. rho is R times a power of two chosen to make rho v close to 1.
  const float R = std::nearbyint(rcp(f32((u32(v) & 0x007FFFFF) | 0x3B800000)));
  const float rho = R * f32(0x7B000000 - (u32(v) & 0x7F800000));
  const float E = (float)(u32(v) >> 23) + c;
  // R needs at most 8 bits and head cuts v to 16, so rho v fits a float and u0 is exact. ue then
  // keeps what adding a1 rounded off.
  const float u0 = fma(rho, v, -1.0f), a1 = rho * l1, u = u0 + a1;
  const float ue = a1 - (u - u0), ul = fma(rho, l2, ue);
  const int row = (int)R - 128;
  const float Hp = fma(f32(0x3F317200), E, log_table().hi[row]);
  const float Lp = fma(f32(0x35BFBE00), E, log_table().lo[row]);
  const float z = fma(u * u, fma(f32(0x3EAAAB39), u, f32(0xBF000036)), ul);
  // err recovers the part of u lost in S. The final order adds the small terms together first and
  // S last.
  const float S = u + Hp, err = u - (S - Hp);
  return (z + (err + Lp)) + S;
}

// HA alone keeps l1 and l2 apart; for the other slots the caller has to fold all low parts into
// l1, since l2 is dropped.
float log_of(int slot, float v, float l1, float l2, float c) {
  return slot == 1 ? log_ha(v, l1, l2, c) : slot == 0 ? log_low(v, l1, c, kLogLA) : log_low(v, l1, c, kLogEP);
}

// The HA head of 1 + w: cut to 16 bits unless |w| < 2^-12.
void head(float w, bool cut, float &hi, float &lo) {
  // Adding the larger operand first lets lo capture both the rounding error and the bits cut from
  // hi. With w below 2^-12 log_ha uses R = 256, rho is a power of two, and no cut is needed for an
  // exact product.
  const float a = maxss(1.0f, w), b = minss(1.0f, w);
  hi = a + b;
  if (cut && !(std::fabs(w) < 0x1p-12f)) hi = masked(hi, 0xFFFFFF00);
  lo = b + (a - hi);
}

// The series (1 - e)^(-1/2) - 1 = e/2 + 3e^2/8 + 5e^3/16. With e = 1 - r0^2 y it is the relative
// correction that turns r0 y into sqrt(y).
float third_order(float e) { return e * fma(e, fma(0.3125f, e, 0.375f), 0.5f); }

// Uses acosh(x) = ln(1 + (x - 1) + sqrt(x^2 - 1)), so the logarithm receives 1 + w with a small w
// near x = 1. x must exceed 1: at 1 itself y is 0 and its reciprocal root infinite.
float acosh_model(float x, int slot) {
  float v, l1, l2 = 0, c = 0;
  if (slot != 1) {
    const float d = x - 1.0f, y = fma(x, x, -1.0f);
    // yh and r0 are both cut to 8 bits, so s = yh r0 is exact in 16 bits and r0 s in 24. The inner
    // fused step of e then loses nothing before q is applied.
    const float yh = masked(y, 0xFFFF0000), yl = y - yh;
    const float r0 = masked(rsqrt(yh), 0xFFFF0000);
    const float s = yh * r0, q = r0 * yl;
    const float e = fma(-r0, q, fma(-r0, s, 1.0f));
    const float t = s + q;
    const float sq = slot == 2 ? fma(0.5f * e, t, t) : fma(third_order(e), t, t);
    head(sq + d, false, v, l1);
  } else {
    // p + pl is x^2 exactly, and yr carries the rounding errors of p and of p - 1 into the low
    // part of y.
    const float p = x * x, pl = fma(x, x, -p);
    const float y = p - 1.0f, yr = pl - (1.0f + (y - p));
    const float yh = masked(y, 0xFFFF0000), yl = (y - yh) + yr;
    const float r0 = masked(rsqrt(yh), 0xFFFF0000);
    const float s = yh * r0, q = r0 * yl;
    const float e = fma(-r0, q, fma(-r0, s, 1.0f));
    const float sl = fma(third_order(e), s + q, q);
    const float t = (x - 1.0f) + s, w = sl + t;
    l2 = sl + (t - w);
    head(w, true, v, l1);
  }
  // From 2^30 on x^2 may overflow, and acosh(x) is ln(2x) to float precision. This replaces
  // everything above: ln(2x) = ln(x 2^-30) + 31 ln 2, hence c = 31.
  if (!(x < 0x1p30f)) v = x * 0x1p-30f, l1 = 0, l2 = 0, c = 31;
  return log_of(slot, v, l1, l2, c);
}

// Uses atanh(a) = ln(1 + w)/2 with w = 2a/(1 - a). For a = 0.5, w = 2 and the result is ln(3)/2 =
// 0.5493.
float atanh_model(float x, int slot) {
  const float ax = std::fabs(x);
  const uint32_t sg = sign_of(x);
  // For such tiny inputs x * x + x rounds back to x. For -0 the sum is +0, and OR-ing in the sign
  // restores -0.
  if (ax < 0x1p-103f) return f32(u32(fma(x, x, x)) | sg);
  // dr is the rounding error of 1 - ax, so d + dr is the true difference. e measures how far r0 is
  // from its reciprocal, and c2 = e + e^2 continues the series of 1/(1 - e).
  const float d = 1.0f - ax, dr = (1.0f - d) - ax;
  const float r0 = masked(rcp(d), 0xFFFFF000);
  const float e = fma(-dr, r0, fma(-r0, d, 1.0f)), c2 = fma(e, e, e);
  const float g = ax + ax, gh = masked(g, 0xFFFFF000), gl = g - gh;
  // Two 12-bit factors make A exact; t collects the remaining parts of the quotient, and wl what
  // the sum A + t rounds off.
  const float A = gh * r0, B = r0 * gl;
  const float t = A * c2 + fma(B, c2, B);
  const float w = A + t, wl = t + (A - w);
  float hi, lo;
  head(w, slot == 1, hi, lo);
  const float L = slot == 1 ? log_of(1, hi, lo, wl, 0) : log_of(slot, hi, wl + lo, 0, 0);
  return f32(u32(0.5f) ^ sg) * L;
}

// Uses asinh(a) = ln(1 + a + (sqrt(1 + a^2) - 1)), where the bracket H is found in two ways and
// one is selected. Computing on |x| and flipping the sign last keeps the result odd.
float asinh_model(float x, int slot) {
  const float ax = std::fabs(x);
  float v, l1, l2 = 0, c = 0;
  const float h = x * x, l = fma(x, x, -h);
  const float S = 1.0f + h, sl = l + ((1.0f - S) + h);
  const float Sh = masked(S, 0xFFFF0000), St = sl + (S - Sh);
  const float r0 = masked(rsqrt(Sh), 0xFFFF0000);
  const float A = Sh * r0, B = r0 * St;
  const float e = fma(-r0, B, fma(-r0, A, 1.0f));
  const float w = fma(A + B, third_order(e), B);
  const float d = A - 1.0f, H1 = w + d, L1 = w + (d - H1);
  // For ax up to 1/16, subtracting 1 from the root would cancel leading bits. With q = x^2/2 the
  // series sqrt(1 + 2q) - 1 = q - q^2/2 + q^3/2 is used instead.
  const float q = 0.5f * (h + l), q2 = q * q, t = 0.5f * fma(q2, q, -q2);
  const float H2 = q + t, L2 = t + (q - H2);
  const bool series = 0.0625f >= ax;
  const float H = series ? H2 : H1, Lo = series ? L2 : L1;
  const float z = ax + H, zl = Lo + (H + (ax - z));
  if (slot == 1) {
    head(z, true, v, l1);
    l2 = zl;
  } else {
    head(z, false, v, l1);
    l1 = zl + l1;
  }
  // Same replacement as in acosh_model: it discards the values spoiled when x * x overflows and
  // uses asinh(a) = ln(2a) for large a.
  if (!(ax < 0x1p30f)) v = ax * 0x1p-30f, l1 = 0, l2 = 0, c = 31;
  return f32(u32(log_of(slot, v, l1, l2, c)) ^ sign_of(x));
}

// ---- Atan and Atanpi -------------------------------------------------------

struct Interval {
  float N, D, hi, lo;
};
// Reduces by atan(a) = atan(c) + atan((a - c)/(1 + c a)) with c from 0, 0.5, 1, 2, or by pi/2 -
// atan(1/a) in the last interval. For a = 1, N = 0 and D = 2, so the answer is just the table
// parts.
Interval interval(float a, const uint32_t (&parts)[5][2]) {
  const uint32_t b = u32(a);
  // The last bound is inclusive while the others are not: a = 2.6875 still belongs to interval 3.
  const int i = b < 0x3EC00000 ? 0 : b < 0x3F3851EC ? 1 : b < 0x3FE00000 ? 2 : b <= 0x402C0000 ? 3 : 4;
  const float ref[] = {0.0f, 0.5f, 1.0f, 2.0f};
  Interval iv{i == 4 ? -1.0f : a - ref[i], i == 4 ? a : fma(ref[i], a, 1.0f), f32(parts[i][0]),
              f32(parts[i][1])};
  if (i == 0) iv.N = a, iv.D = 1.0f;
  return iv;
}
// One row per interval: the arctangent of the reference point, high part then low part. The second
// table holds the same values divided by pi.
const uint32_t kAtanParts[5][2] = {{0, 0},
                                   {0x3EED6338, 0x31AC3768},
                                   {0x3F490FD8, 0x34288858},
                                   {0x3F8DB710, 0xB4DA2880},
                                   {0x3FC90FD8, 0x34A88858}};
const uint32_t kAtanpiParts[5][2] = {{0, 0},
                                     {0x3E172029, 0xB098833E},
                                     {0x3E800000, 0},
                                     {0x3EB46FEC, 0xB26CEF98},
                                     {0x3F000000, 0}};
const float kC3 = f32(0xBEAAAA6C), kC5 = f32(0x3E4CAA3B), kC7 = f32(0xBE0F4E4E), kC9 = f32(0x3DAE1329);

float atan_model(float x, int slot) {
  const float a = std::fabs(x);
  if (slot == 1) {
    const Interval iv = interval(a, kAtanParts);
    const float c = rcp(iv.D), e = fma(-iv.D, c, 1.0f);
    // e is the residual of the estimate, and c + c (e + e^2) refines it. rem is then the
    // exact-style remainder N - q D, whose quotient is added with the low table part.
    const float c1 = fma(fma(e, e, e), c, c);
    const float q = iv.N * c1, rem = fma(-q, iv.D, iv.N), k = fma(c1, rem, iv.lo);
    const float t2 = q * q, t4 = t2 * t2;
    const float p = fma(t2, fma(kC9, t4, kC5), fma(kC7, t4, kC3));
    const float v = fma(q, t2 * p, k), m = (q + v) + iv.hi;
    return f32(u32(m) | sign_of(x));
  }
  const bool le = a <= 1.0f;
  // The zero has the sign of x too, so that the final fused step returns -0 for x = -0.
  const float s0 = f32((le ? 0 : u32(kPi2)) ^ sign_of(x));
  float t;
  if (slot == 2) {
    const float c = rcp(a), c1 = c * fma(-a, c, 2.0f);  // -1/x as -sign(x)/|x|
    t = le ? x : flip(c1, sign_of(x) ^ 0x80000000);
  } else {
    // atan(x) = +-pi/2 - atan(1/x) for |x| > 1, hence the negated reciprocal. LA divides; EP above
    // refines the estimate with one Newton step.
    t = le ? x : flip(1.0f / x, 0x80000000);
  }
  const float t2 = t * t, t4 = t2 * t2;
  if (slot == 2) {
    const float C1 = f32(0x3F7FF145), C3 = f32(0xBEA6A8A3), C5 = f32(0x3E1E481B), C7 = f32(0xBD324820);
    return fma(t, fma(t2, fma(C7, t4, C3), fma(C5, t4, C1)), s0);
  }
  const uint32_t c[] = {0x3F800000, 0xBEAAAA49, 0x3E4CB79F, 0xBE1161F8, 0x3DD96474,
                        0xBD987629, 0x3D2BC384, 0xBC7F2631, 0x3B322CC0};  // C1 .. C17
  const auto C = [&](int n) { return f32(c[n]); };
  // C(n) multiplies t^(2n + 1). A takes the even n and B the odd n, each in powers of t^4, and
  // they are joined by one factor t^2.
  const float A = fma(t4, fma(t4, fma(C(8), t4, C(6)), C(4)), C(2));
  const float B = fma(t4, fma(t4, fma(C(7), t4, C(5)), C(3)), C(1));
  return fma(t, fma(t2, fma(t2, A, B), 1.0f), s0);
}

// tail: the strided kernels' one-element tail, t P + o rounded twice.
float atanpi_model(float x, int slot, bool tail = false) {
  const float a = std::fabs(x);
  if (slot == 1) {
    const Interval iv = interval(a, kAtanpiParts);
    // Doubles here. With d = 1 - h, w1 = 1 + h and w3 = 1 + h^2, so r0 w1 w3 equals (1 - h^4)/D:
    // one estimate of about 12 bits is brought close to double precision without a division.
    const double r0 = rcp(iv.D), d = iv.D * r0;
    const double w1 = 2.0 - d, w2 = w1 - d, w3 = d * d + w2;
    const double t = iv.N * (r0 * (w1 * w3));
    const float tf = (float)t;
    const double u = t * f64(0x3FD45F306DC9C883);
    // Clearing 29 of the 52 fraction bits leaves a value that converts to float exactly; Ul keeps
    // the rest.
    const double uh = f64(u64(u) & 0xFFFFFFFFE0000000);
    const float Uh = (float)uh, Ul = (float)(u - uh);
    const float s = tf * tf, s2 = s * s;
    const float Q = s2 * fma(s2, kC9, kC5) + s * fma(s2, kC7, kC3);
    const float S = iv.hi + Uh, E = Uh - (S - iv.hi);
    const float v = fma(Q, Uh, Ul + iv.lo);
    return f32(u32(S + (v + E)) | sign_of(x));
  }
  const bool small = a <= 1.0f;
  const float num = small ? a : -1.0f, den = small ? 1.0f : a;
  const float r0 = rcp(den), r = r0 * (2.0f - den * r0), t = num * r, s = t * t;
  float P;
  if (slot == 2) {
    const float a0 = f32(0x3EA2F023), a1 = f32(0xBDD4324D), a2 = f32(0x3D4987CD), a3 = f32(0xBC62FED0);
    const float s2 = s * s;
    P = fma(fma(a3, s2, a1), s, fma(s2, a2, a0));
  } else {
    const uint32_t b[] = {0x3A62DBF5, 0xBBA26EDA, 0x3C5AB246, 0xBCC21EBE, 0x3D0A6574,
                          0xBD391B64, 0x3D8253BA, 0xBDD94C33, 0x3EA2F983};  // b8 .. b0
    P = f32(b[0]);
    for (int i = 1; i < 9; ++i) P = fma(P, s, f32(b[i]));
  }
  const float o = small ? 0.0f : 0.5f;
  // The two forms differ in rounding alone: t * P + o rounds after the product and again after the
  // sum. The model relies on the compiler not fusing that expression.
  return f32(u32(tail ? t * P + o : fma(t, P, o)) | sign_of(x));
}

// ---- Cosh, Sinh and Tanh ---------------------------------------------------

struct Split {
  float r, S, D;
};
// Splits ax = k ln 2 + r and returns S = cosh(k ln 2) and D = sinh(k ln 2). For ax = 1: k = 1, r =
// 0.3069, A = 1, B = 0.25, so S = 1.25 and D = 0.75.
Split power_split(float ax) {
  // The spacing of floats near 12582912 is 1, so the sum rounds to an integer and leaves k in the
  // low bits of t. The shift by 23 below moves k straight into the exponent field.
  const float t = fma(ax, f32(0x3FB8AA3B), 12582912.0f), kf = t - 12582912.0f;
  float r = fma(-kf, f32(0x3F317000), ax);
  r = fma(-kf, f32(0x3805FDF4), r);
  const uint32_t K = u32(t) << 23;
  const float A = f32(0x3F000000 + K), B = f32(0x3F000000 - K);
  return {r, A + B, A - B};
}

// Both functions follow the addition formulas, cosh(n + r) = S cosh r + D sinh r and sinh(n + r) =
// D cosh r + S sinh r. They therefore share code with S and D exchanged.
float hyp_model(float x, int slot, bool cosh) {
  const float ax = std::fabs(x);
  float y;
  if (slot == 1) {
    // Near 786432 the spacing is 1/16, so this rounds to sixteenths of ln 2, and the XOR leaves
    // that count in N.
    const float t = fma(ax, f32(0x3FB8AA3B), 786432.0f);
    const uint32_t N = u32(t) ^ u32(786432.0f);
    const float kf = t - 786432.0f;
    float r = fma(-kf, f32(0x3F317000), ax);
    r = fma(-kf, f32(0x3805FDF4), r);
    // Beyond row 255 both functions double with each ln 2, so a row in 240..255 is reused and
    // scaled by 2^m. N = 300 gives i = 252 and m = 3.
    const uint32_t i = N <= 255 ? N : 240 + N % 16, m = (N - i) / 16;
    const float *A = invtrig::floats(cosh ? invtrig::cosh_ha_bits : invtrig::sinh_ha_bits) + 4 * i;
    float p = fma(r, A[3], A[2]);
    p = fma(p, r, A[1]);
    p = fma(p, r, A[0]);
    // A[2] is about half the function value at the node, so doubling it supplies the leading term,
    // and A[0] corrects the difference. The first 32 sinh rows lead with ax instead, which is
    // exact for small arguments.
    const float lead = !cosh && i < 32 ? ax : A[2] + A[2];
    y = f32(u32(lead + p) + (m << 23));
  } else {
    const Split s = power_split(ax);
    const float r2 = s.r * s.r;
    if (slot == 2) {
      const float Q = fma(r2, f32(0x3E2CCD2E), f32(0x3F7FFBC9)), E = fma(r2, f32(0x3D2CA395), f32(0x3EFFFB2F));
      y = cosh ? fma(fma(s.r, s.S * E, s.D * Q), s.r, s.S) : fma(fma(s.r, s.D * E, s.S * Q), s.r, s.D);
    } else {
      const float Podd = fma(s.r, r2 * fma(r2, f32(0x3C091461), f32(0x3E2AAA57)), s.r);
      const float Peven = r2 * fma(r2, fma(r2, f32(0x3AB6A8A3), f32(0x3D2AAA72)), 0.5f);
      y = cosh ? s.S + fma(s.D, Podd, s.S * Peven) : s.D + fma(s.S, Podd, s.D * Peven);
    }
  }
  return cosh ? y : f32(u32(y) | sign_of(x));
}

// The leading bits of |x| pick a row, and a polynomial in |x| itself is evaluated in double and
// rounded to float once. LA and EP share one table and one result.
float tanh_model(float x, int slot) {
  const float ax = std::fabs(x);
  const bool ha = slot == 1;
  const int32_t h = (int32_t)(u32(x) & (ha ? 0x7FE00000 : 0x7FF80000));
  // Row 0 serves everything up to the first interval and the last row everything from 10 on: 26
  // for HA, 133 for LA. At |x| = 1 HA uses row 13 and LA row 81.
  const int32_t base = ha ? 0x3DE00000 : 0x3CF80000, last = ha ? 0x03400000 : 0x04280000;
  const int32_t j = std::min(std::max(h - base, 0), last) / (ha ? 0x200000 : 0x80000);
  const int columns = ha ? 8 : 4;
  const double *c = invtrig::doubles(ha ? invtrig::tanh_ha_bits : invtrig::tanh_la_bits) + columns * j;
  double p = c[columns - 1];
  for (int i = columns - 2; i >= 0; --i) p = std::fma(p, (double)ax, c[i]);
  return f32(u32((float)p) | sign_of(x));
}

// ---- Asinpi and Acospi -----------------------------------------------------

const float kE0 = f32(0x3EA2FAD7), kE1 = f32(0x3D567E9D), kE2 = f32(0x3CFA8B09);
float quartic(float z) {
  const float q1 = f32(0x3D594D1B), q2 = f32(0x3CC36C37), q3 = f32(0x3C6D978C), q4 = f32(0x3BF87E20),
              q5 = f32(0x3C5EA355);
  return fma(fma(fma(q5, z, q4), z * z, fma(q3, z, q2)), z, q1);
}
// kHs is 1/pi rounded to 8 bits and kK0 the remainder, so HA multiplies by 1/pi in two parts.
const float kInvPi = f32(0x3EA2F983), kHs = f32(0x3EA30000), kK0 = f32(0xB84F93C2);
const float kC1 = f32(0x3E800001), kC2 = f32(0xBDC00004);

// The reduction of asin_model, with 1/pi built into the polynomial and 0.5 in place of pi/2. LA
// and EP take a true square root; HA refines the estimate.
float asinpi_model(float x, int slot) {
  const float t = std::fabs(x);
  const float y = fma(-0.5f, t, 0.5f), z = minss(t * t, y);
  const bool big = !(t < 0.5f);
  float value;
  if (slot != 1) {
    const float s = 2.0f * std::sqrt(y), V = big ? flip(s, 0x80000000) : t, b = big ? 0.5f : 0.0f;
    if (slot == 2) {
      value = fma(fma(fma(kE2, z, kE1), z, kE0), V, b);
    } else {
      const float zQ = z * quartic(z);
      value = fma(zQ, V, fma(kInvPi, V, b));
    }
    return flip(value, sign_of(x));
  }
  // With 13 bits here and 11 in hi, shi is exact. The next line covers y = 0, where the estimate
  // is infinite.
  float r0 = masked(rsqrt(y), 0xFFFFF800);
  if (y < f32(0x2F800000)) r0 = 0;
  const float hi = masked(y + y, 0xFFFFE000), lo = (y + y) - hi;
  const float shi = r0 * hi, slo = r0 * lo, s0 = shi + slo;
  const float e = fma(r0, shi, -2.0f) + r0 * slo;
  const float corr = fma(s0 * e, fma(kC2, e, kC1), -slo);
  const float R = fma(quartic(z), z, kK0);
  if (big) {
    const float T = kHs * shi, h = 0.5f - T, err = (0.5f - h) - T;
    // err is the rounding error of 0.5 - T and Tlo that of T. L joins them with the correction of
    // the root.
    const float Tlo = fma(kHs, shi, -T), L = fma(kHs, corr, err - Tlo);
    value = h + fma(R, corr - shi, L);
  } else {
    // Scaling by 2^64 keeps the low product Ulo from underflowing for tiny x.
    const float X = 0x1p64f * t, U = kHs * X, Ulo = fma(kHs, X, -U);
    value = U + fma(R, X, Ulo);
  }
  // The factor carries the sign and undoes the scaling: 0x1F800000 is 2^-64, while OR-ing in
  // 0x3F800000, which contains those bits, gives 1 for the unscaled branch.
  return value * f32(sign_of(x) | 0x1F800000 | (big ? 0x3F800000 : 0));
}

// b is 0.5 for |x| < 1/2 and otherwise 0 or 1 by the sign of x. For x = -0.75: b = 1, V = -0.7071,
// and the result is 0.7700.
float acospi_model(float x, int slot) {
  const float nx = f32(u32(x) | 0x80000000);
  const float y = fma(0.5f, nx, 0.5f), z = minss(nx * nx, y);
  const bool big = !(z < y);
  // The comparisons differ between slots at x = z, but neg counts just when big holds, and there x
  // and z are never equal.
  const bool neg = slot == 1 ? !(z < x) : x < z;
  const float b = !big ? 0.5f : neg ? 1.0f : 0.0f;
  if (slot != 1) {
    const float s = 2.0f * std::sqrt(y), V = flip(big ? s : nx, sign_of(x));
    const float P = slot == 2 ? fma(fma(kE2, z, kE1), z, kE0) : fma(quartic(z), z, kInvPi);
    return fma(P, V, b);
  }
  // y must not be 0 here, so the tested range stops at the floats next to +-1.
  const float r0 = rsqrt(y);
  const float hi = masked(y + y, 0xFFFFE000), lo = (y + y) - hi;
  const float shi = r0 * hi, slo = r0 * lo, s0 = shi + slo;
  const float e = fma(r0, shi, -2.0f) + r0 * slo;
  const float corr = big ? fma(s0 * e, fma(kC2, e, kC1), -slo) : 0.0f;
  const float R = fma(quartic(z), z, kK0);
  const float M = big ? shi : nx, V = M - corr;
  const float T = M * kHs, Tlo = fma(M, kHs, -T);
  const float F = T + fma(R, V, -fma(corr, kHs, -Tlo));
  return b + flip(F, sign_of(x));
}

// Expands to two arguments, the unit-stride and the strided function, and so fills two
// neighbouring fields of a SlotModel.
#define SLOT(base, suffix) cvn_xel_kernel_##base##suffix, cvn_xel_kernel_##base##I##suffix

// Binds the slot by value to a model of type float(float, int). atanpi_model and hyp_model take a
// third parameter and need lambdas instead.
template <float (*F)(float, int)>
std::function<float(float)> at(int slot) {
  return [slot](float x) { return F(x, slot); };
}

TEST(InverseTrigModels, EverySlotGivesItsModelsBits) {
  const std::vector<Range> unit = {{-1.0, 1.0}, {0.5, 1.0}, {-1.0, -0.5}, {-0.5, 0.5}};
  // Starts at the float after 1, the first argument for which acosh_model has a nonzero y.
  const std::vector<Range> acosh = {{0x1.000002p0, 0x1.fffffep127}, {0x1.000002p0, 4.0},
                                    {0x1.000002p0, 1.001}};
  const std::vector<Range> open_unit = {{-0x1.fffffep-1, 0x1.fffffep-1}, {0.9, 0x1.fffffep-1},
                                        {-0.01, 0.01}};
  const std::vector<Range> line = {{-0x1.fffffep127, 0x1.fffffep127}, {-4.0, 4.0}, {-0.1, 0.1}};
  const std::vector<Range> atan_ha = {{0x1p-125, 0x1.fffffep122}, {-4.0, -0x1p-125}};
  // The end keeps k in power_split at 126 or less. There the exponent field of B is already 0; one
  // more would run into the sign bit.
  const std::vector<Range> hyp_low = {{-87.3365, 87.3365}, {-12.0, 12.0}};
  const std::vector<Range> hyp_ha = {{-88.70117, 88.70117}, {-12.0, 12.0}};
  const std::vector<Range> tanh = {{-0x1.fffffep126, 0x1.fffffep126}, {-12.0, 12.0}};
  const std::vector<Range> open_unit_pi = {{-0x1.fffffep-1, 0x1.fffffep-1}, {0.5, 0x1.fffffep-1},
                                           {-0.5, 0.5}};
  const auto cosh = [](float x, int slot) { return hyp_model(x, slot, true); };
  const auto sinh = [](float x, int slot) { return hyp_model(x, slot, false); };
  // The cosh and sinh entries capture their lambdas by reference, so this list must not outlive
  // the test body.
  std::vector<SlotModel> models = {
      {"sAcos LA", SLOT(sAcos, _LA), at<acos_model>(0), unit},
      {"sAcos HA", SLOT(sAcos, _HA), at<acos_model>(1), unit},
      {"sAcos EP", SLOT(sAcos, _EP), at<acos_model>(2), unit},
      {"sAsin LA", SLOT(sAsin, _LA), at<asin_model>(0), unit},
      {"sAsin HA", SLOT(sAsin, _HA), at<asin_model>(1), unit},
      {"sAsin EP", SLOT(sAsin, _EP), at<asin_model>(2), unit},
      {"sAcosh LA", SLOT(sAcosh, _LA), at<acosh_model>(0), acosh},
      {"sAcosh HA", SLOT(sAcosh, _HA), at<acosh_model>(1), acosh},
      {"sAcosh EP", SLOT(sAcosh, _EP), at<acosh_model>(2), acosh},
      {"sAtanh LA", SLOT(sAtanh, _LA), at<atanh_model>(0), open_unit},
      {"sAtanh HA", SLOT(sAtanh, _HA), at<atanh_model>(1), open_unit},
      {"sAtanh EP", SLOT(sAtanh, _EP), at<atanh_model>(2), open_unit},
      {"sAsinh LA", SLOT(sAsinh, _LA), at<asinh_model>(0), line},
      {"sAsinh HA", SLOT(sAsinh, _HA), at<asinh_model>(1), line},
      {"sAsinh EP", SLOT(sAsinh, _EP), at<asinh_model>(2), line},
      {"sAtan LA", SLOT(sAtan, _LA), at<atan_model>(0), line},
      {"sAtan HA", SLOT(sAtan, _HA), at<atan_model>(1), atan_ha},
      {"sAtan EP", SLOT(sAtan, _EP), at<atan_model>(2), line},
      {"sCosh LA", SLOT(sCosh, _LA), [&](float x) { return cosh(x, 0); }, hyp_low},
      {"sCosh HA", SLOT(sCosh, _HA), [&](float x) { return cosh(x, 1); }, hyp_ha},
      {"sCosh EP", SLOT(sCosh, _EP), [&](float x) { return cosh(x, 2); }, hyp_low},
      {"sSinh LA", SLOT(sSinh, _LA), [&](float x) { return sinh(x, 0); }, hyp_low},
      {"sSinh HA", SLOT(sSinh, _HA), [&](float x) { return sinh(x, 1); }, hyp_ha},
      {"sSinh EP", SLOT(sSinh, _EP), [&](float x) { return sinh(x, 2); }, hyp_low},
      {"sTanh LA", SLOT(sTanh, _LA), at<tanh_model>(0), tanh},
      {"sTanh HA", SLOT(sTanh, _HA), at<tanh_model>(1), tanh},
      {"sTanh EP", SLOT(sTanh, _EP), at<tanh_model>(2), tanh},
      {"sAtanpi HA", SLOT(sAtanpi, _HA), [](float x) { return atanpi_model(x, 1); }, atan_ha},
      {"sAsinpi LA", SLOT(sAsinpi, _LA), at<asinpi_model>(0), open_unit_pi},
      {"sAsinpi HA", SLOT(sAsinpi, _HA), at<asinpi_model>(1), open_unit_pi},
      {"sAsinpi EP", SLOT(sAsinpi, _EP), at<asinpi_model>(2), open_unit_pi},
      {"sAcospi LA", SLOT(sAcospi, _LA), at<acospi_model>(0), open_unit_pi},
      {"sAcospi HA", SLOT(sAcospi, _HA), at<acospi_model>(1), open_unit_pi},
      {"sAcospi EP", SLOT(sAcospi, _EP), at<acospi_model>(2), open_unit_pi},
  };
  // Atanpi LA and EP: the strided kernels' one-element tails round t P + o twice.
  for (int slot : {0, 2}) {
    SlotModel m = {slot ? "sAtanpi EP" : "sAtanpi LA",
                   slot ? cvn_xel_kernel_sAtanpi_EP : cvn_xel_kernel_sAtanpi_LA,
                   slot ? cvn_xel_kernel_sAtanpiI_EP : cvn_xel_kernel_sAtanpiI_LA,
                   [slot](float x) { return atanpi_model(x, slot); }, atan_ha};
    // Sets the twice-rounded form for the strided tail, while the model given above keeps the
    // fused form.
    m.strided_tail = [slot](float x) { return atanpi_model(x, slot, true); };
    m.strided_block = slot ? 32 : 16;
    models.push_back(m);
  }
  for (const SlotModel &m : models) compare(m);
}

#endif

// The rows of the fitted tables that the design prints, bit for bit, and
// the column that follows a rule in every row: A1 = sinh or cosh of the node
// rounded to float from row 32 on (Cosh from row 2; rows 0 and 1 are printed).
TEST(InverseTrigModels, TablesKeepTheirPrintedRowsAndRules) {
  struct Printed {
    const uint32_t *table;
    int row;
    uint32_t values[4];
  };
  const Printed hyp[] = {
      {invtrig::cosh_ha_bits, 0, {0x384CFFEC, 0x33E35AA1, 0x3EFFFCCC, 0x3AEC9983}},
      {invtrig::cosh_ha_bits, 16, {0xB84D018A, 0x3F400000, 0x3F20019A, 0x3E000080}},
      {invtrig::cosh_ha_bits, 255, {0xBF9CFBA1, 0x46F5257D, 0x467527F1, 0x45A37219}},
      {invtrig::sinh_ha_bits, 0, {0x00000000, 0x2900542E, 0xADC1203E, 0x3E2AAB2E}},
      {invtrig::sinh_ha_bits, 31, {0x3EE22676, 0x3F85DAD6, 0x3F6470AB, 0x3EAE7CC9}},
      {invtrig::sinh_ha_bits, 32, {0xB899C128, 0x40080000, 0x3F700267, 0x3EB5560B}},
      {invtrig::sinh_ha_bits, 128, {0xBBA4013B, 0x43000080, 0x428000C8, 0x41AAAC00}},
  };
  for (const Printed &p : hyp)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(p.table[4 * p.row + c], p.values[c]) << "row " << p.row;
  // Rows 133 and 26 are the last ones tanh_model can choose, and their constant term is exactly 1.
  EXPECT_EQ(invtrig::tanh_la_bits[4 * 128 + 0], 0x3FEFFE1DC82BA5A3u);
  EXPECT_EQ(invtrig::tanh_la_bits[4 * 133 + 0], 0x3FF0000000000000u);
  EXPECT_EQ(invtrig::tanh_ha_bits[8 * 25 + 6], 0xBE2B4417D9A939C3u);
  EXPECT_EQ(invtrig::tanh_ha_bits[8 * 26 + 0], 0x3FF0000000000000u);
  mpfr_t node, v;
  mpfr_inits2(200, node, v, (mpfr_ptr)0);
  // At the nodes k ln 2 (i = 16 k) the values (2^k +- 2^-k)/2 are taken
  // exactly: sinh row 192 lies halfway between two floats.
  const auto at_node = [&](int i, bool cosh) {
    // For i = 192 the cosh is 2^11 + 2^-13, where floats are 2^-12 apart: an exact tie, which goes
    // to the even neighbour. A rounded ln 2 could push it to either side.
    if (i % 16 == 0) {
      mpfr_set_ui_2exp(v, 1, i / 16 - 1, MPFR_RNDN);
      mpfr_set_ui_2exp(node, 1, -i / 16 - 1, MPFR_RNDN);
      (cosh ? mpfr_add : mpfr_sub)(v, v, node, MPFR_RNDN);
    } else {
      mpfr_const_log2(node, MPFR_RNDN);
      mpfr_mul_ui(node, node, i, MPFR_RNDN);
      mpfr_div_ui(node, node, 16, MPFR_RNDN);
      (cosh ? mpfr_cosh : mpfr_sinh)(v, node, MPFR_RNDN);
    }
    return u32(mpfr_get_flt(v, MPFR_RNDN));
  };
  // Column 1 is the coefficient of r, the derivative at the node. Hence the cosh table is compared
  // with sinh and the sinh table with cosh.
  for (int i = 2; i < 256; ++i) {
    EXPECT_EQ(invtrig::cosh_ha_bits[4 * i + 1], at_node(i, false)) << "cosh row " << i;
    if (i >= 32) {
      EXPECT_EQ(invtrig::sinh_ha_bits[4 * i + 1], at_node(i, true)) << "sinh row " << i;
    }
  }
  mpfr_clears(node, v, (mpfr_ptr)0);
  // The logarithm step reads the table of sLog1p: the same rule.
  for (int R = 128; R <= 256; ++R) {
    // The library interleaves high and low parts, two words per row, with R = 128 first.
    EXPECT_EQ(cvn::xel::explog::slog1p_ha_bits[2 * (R - 128)], u32(log_table().hi[R - 128])) << R;
    EXPECT_EQ(cvn::xel::explog::slog1p_ha_bits[2 * (R - 128) + 1], u32(log_table().lo[R - 128])) << R;
  }
}

}  // namespace
}  // namespace cvn::test
