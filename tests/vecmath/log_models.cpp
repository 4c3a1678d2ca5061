// Scalar models of the Log1p, Log10 and Log2 kernels on the arguments their
// vector paths finish (models.h), written from the algorithms' statements:
// significands and exponents by frexp and ldexp, the reciprocal from the
// processor's estimate as the AVX2 kernels take it (an exact division in
// the compatible build), the tables from MPFR by their rules.
#include <gtest/gtest.h>

#include <vector>

#include "model_helpers.h"
#include "models.h"

namespace cvn::test {
namespace {

using namespace model;

// x = 2^e m with m in [2/3, 4/3), f = m - 1.
template <typename T>
void two_thirds(T x, T &e, T &f) {
  int k;
  T m = std::frexp(x, &k);  // [1/2, 1)
  // For x = 1 frexp gives 0.5 and k = 1, so m becomes 1 and k becomes 0. Close to 1 on either side
  // the exponent stays 0, so no large terms have to cancel there.
  if (m < T(0x1.555556p-1)) {
    m *= 2;
    --k;
  }
  e = (T)k;
  f = m - 1;
}

// The significand of a positive normal x in [1, 2) and its biased exponent.
template <typename T>
T significand(T x, int &biased) {
  int k;
  const T m = std::frexp(x, &k);
  // frexp's significand is half the one returned, hence k - 1. The float 10 is 0.625 2^4 to frexp,
  // so the result is 1.25 and biased is 3 + 127 = 130.
  biased = k - 1 + (sizeof(T) == 4 ? 127 : 1023);
  return 2 * m;
}

// n = round(c/m) as the kernels take it: c times the estimate of 1/m
// (rounded to float) in the AVX2 build; c times 1/m (floats) or c/m
// (doubles) in the compatible build.
template <typename T>
T round_reciprocal(T m, T c, bool compat) {
  // The integer also selects the table row, so a different reciprocal here could land one row away
  // from the kernel and change the last bits.
  if (!compat) return std::nearbyint(c * (T)rcp((float)m));
  return std::nearbyint(sizeof(T) == 4 ? c * (1 / m) : c / m);
}

// n m - c: rounded once (fused), or from m's head (the low 8 or 26 bits
// cleared), whose products are exact.
template <typename T>
T reduced(T m, T n, T c, bool compat) {
  if (!compat) return std::fma(m, n, -c);
  // Clearing 8 bits of a float leaves 16, and n has at most 8 in the float callers; clearing 26 of
  // a double leaves 27, and n has at most 10. Both the head's and the tail's product with n
  // therefore fit the precision.
  const T m_hi = sizeof(T) == 4 ? (T)f32(bits((float)m) & 0xFFFFFF00)
                                : (T)f64(bits((double)m) & 0xFFFFFFFFFC000000);
  return (m_hi * n - c) + (m - m_hi) * n;
}

// Rows r = first .. last: hi + lo = log_base(p/r) + offset, hi on a grid of
// 2^grid (nearest) and lo the rounded rest, in the precision T; `pin` is a
// row whose hi is given instead.
template <typename T>
struct TwoPartTable {
  int first;
  std::vector<T> hi, lo;
  TwoPartTable(int first_, int last, double p, int base, double offset_hi, double offset_lo,
               int grid)
      : first(first_), hi(last - first_ + 1), lo(last - first_ + 1) {
    for (int r = first; r <= last; ++r) {
      Mp v;
      Mp::log(v, p, r, base);
      const double t = v.multiple(grid);
      hi[r - first] = (T)(t + offset_hi);  // exact
      // v keeps what hi did not take, and subtracting -offset_lo adds the low offset. Both come
      // before the one rounding to T, so hi + lo together hold more of the logarithm than a single
      // T could.
      v.sub(t);
      v.sub(-offset_lo);
      lo[r - first] = sizeof(T) == 4 ? (T)v.f() : (T)v.d();
    }
  }
};

// Rows r = 512 .. 1024: RN(log_base(512/r)) at or below 724, RN(log_base(1024/r))
// above, with the zero row's sign given.
struct OnePartTable {
  double row[513];
  OnePartTable(int base, double zero512, double zero1024) {
    for (int r = 512; r <= 1024; ++r) {
      Mp v;
      // 724 is the last integer below 1024/sqrt 2, so no entry exceeds half of log 2 in size.
      // Callers must switch the exponent at the same row: E - 1023 above 724, E - 1022 up to it.
      // Just below 1, r is 512 and E is 1022, so the exponent term and the entry are both zero.
      Mp::log(v, r > 724 ? 1024 : 512, r, base);
      row[r - 512] = r == 512 ? zero512 : r == 1024 ? zero1024 : v.d();
    }
  }
};

// ---- Log1p ----------------------------------------------------------------------

float slog1p_model(float x, int slot, bool compat) {
  // With x > -1, a is at least as large as b in size, so b + (a - s) recovers what rounding s
  // lost. For x = 2^-30, s is 1 and the logarithm of s alone would be 0; b + (a - s) gives x back.
  const float a = std::max(1.0f, x), b = std::min(1.0f, x), s = a + b;
  // Slot 0 is LA, 1 is HA and 2 is EP. The compatible build takes the HA steps below for all three
  // slots, so a change there affects it too.
  if (!compat && slot != 1) {  // EP, LA
    const uint32_t la[] = {0x3E0D84ED, 0xBE1AD9E3, 0x3E0FCB12, 0xBE28AD37,
                           0x3E4CE190, 0xBE80058E, 0x3EAAAA94, 0xBF000000};
    const uint32_t ep[] = {0x3E612933, 0xBE88E8FE, 0x3EAA7160, 0xBF000000};
    float e, f;
    two_thirds(s, e, f);
    const float z = f + (b + (a - s)) * std::ldexp(1.0f, -(int)e);
    const float Q = slot == 0 ? horner(z, la, false) : horner(z, ep, false);
    return or_sign(std::fma(e, f32(0x3F317218), std::fma(z * Q, z, z)), x);
  }
  // HA: 129 rows k = 128 .. 256, -ln(k/256) to 2^-14 less 127 ln 2 in two
  // parts; row 128 is -126 ln 2.
  const float L1 = f32(0x3F317200), L2 = f32(0x35BFBE00);
  static const TwoPartTable<float> T(128, 256, 256, 0, -127.0 * L1, -127.0 * (double)L2, -14);
  // Sixteen kept bits times a k of at most eight significant bits make sh R exact. Below 2^-12
  // nothing needs clearing: the significand is next to 1 or 2, so k is 256 or 128, a power of two.
  const float sh = std::fabs(x) < 0x1p-12f ? s : f32(bits(s) & 0xFFFFFF00);
  const float sl = b + (a - sh);
  int Eb;
  const float M8 = significand(sh, Eb) * 0x1p-8f;
  const float k = round_reciprocal(M8, 1.0f, compat);
  // 119 is 127 - 8, which undoes the bias and the 2^-8 in M8, so sh R is near 1. For x = 1, sh =
  // 2, Eb = 128, k = 256 and R = 0.5; r is 0 and the exponent and table leave 128 - 127 = 1 times
  // ln 2.
  const float R = k * std::ldexp(1.0f, 119 - Eb);
  // The last argument of mad chooses between one fused rounding and separate roundings of product
  // and sum, which lets the same expression serve both builds.
  const float rhi = mad(sh, R, -1.0f, compat), rlo = sl * R;
  const float r = rhi + rlo, rerr = rlo - (r - rhi);
  const float P = mad(mad(f32(0x3EAAAB39), r, f32(0xBF000036), compat), r * r, rerr, compat);
  const int row = (int)k - 128;
  // Row 0 uses the same two constants as the exponent term. At Eb = 126, where s is just below 1,
  // H and L then cancel to exactly zero and r is not disturbed.
  const float hi = row == 0 ? -126 * L1 : T.hi[row], lo = row == 0 ? -126 * L2 : T.lo[row];
  const float H = mad((float)Eb, L1, hi, compat), L = mad((float)Eb, L2, lo, compat);
  const float S = r + H, err = r - (S - H);
  // The small terms are summed before S joins them, so S meets only the last rounding. For x = -0
  // this sum is +0, which is why x goes to or_sign.
  return or_sign((P + (L + err)) + S, x);
}

double dlog1p_model(double x, int slot, bool compat) {
  static const TwoPartTable<double> HA(512, 1024, 1024, 0, -1023 * f64(0x3FE62E42FEFA0000),
                                       -1023 * f64(0x3D7CF79ABC9E0000), -40);
  const double s = x + 1;
  const bool ep = !compat && slot == 2;
  // Dropping ten bits leaves 43, and R has at most ten significant bits, so m R is exact. Near
  // zero R is 1024 or 512 and nothing needs dropping. EP keeps s whole and lets the fused step
  // round.
  const double st = ep || std::fabs(x) < 0x1p-31 ? s : f64(bits(s) & 0xFFFFFFFFFFFFFC00);
  const double d = std::min(1.0, x) + (std::max(1.0, x) - st);
  int E;
  const double m = significand(st, E) * 0x1p-10;
  const double R = round_reciprocal(m, 1.0, compat);
  // 1013 is 1023 - 10, so c is R in the scale of x + 1 itself, and d c brings the part that st
  // left out into the units of u.
  const double c = R * std::ldexp(1.0, 1013 - E);
  const double u_hi = mad(m, R, -1.0, compat);
  const double ln2 = f64(0x3FE62E42FEFA39EF);
  auto poly = [&](double u) {  // c2 + c3 u + c4 u^2 + c5 u^3
    return mad(mad(f64(0x3FC9999CACDB4D0A), u, f64(0xBFD0000148058EE1), compat), u * u,
               mad(f64(0x3FD55555555543C5), u, f64(0xBFDFFFFFFFFFF81F), compat), compat);
  };
  if (!compat && slot != 1) {  // EP, LA: T = ln(512/R) at or below 724, ln(1024/R) above
    static const OnePartTable table(0, -0.0, 0.0);
    const double T = table.row[(int)R - 512];
    const double k = E - (R > 724 ? 1023.0 : 1022.0);
    const double u = std::fma(d, c, u_hi);
    // EP stops at u^3 and adds u to the table value first; LA carries poly to u^5 and adds the
    // table value afterwards. The two orders round differently and are not interchangeable.
    if (slot == 2)
      return or_sign(std::fma(std::fma(f64(0x3FD55555555543C5), u, f64(0xBFDFFFFFFFFFF81F)), u * u,
                              k * ln2 + (T + u)), x);
    return or_sign(k * ln2 + (T + std::fma(poly(u), u * u, u)), x);
  }
  const int row = (int)R - 512;
  const double A = row == 0 ? -1022 * f64(0x3FE62E42FEFA0000) : HA.hi[row];
  double B = HA.lo[row];
  // Row 0 has to be -1022 times the split ln 2, so that the exponent terms vanish at E = 1022,
  // just below x + 1 = 1. MPFR forms the low product, which is rounded once.
  if (row == 0) {
    Mp b;
    mpfr_set_d(b.get(), f64(0x3D7CF79ABC9E0000), MPFR_RNDN);
    mpfr_mul_si(b.get(), b.get(), -1022, MPFR_RNDN);
    B = b.d();
  }
  const double u_lo = d * c, u = u_hi + u_lo, eu = u_lo - (u - u_hi);
  const double H = mad((double)E, f64(0x3FE62E42FEFA0000), A, compat);
  const double G = mad((double)E, f64(0x3D7CF79ABC9E0000), B, compat);
  const double S = H + u, eS = u - (S - H);
  return or_sign((eS + mad(poly(u), u * u, G + eu, compat)) + S, x);
}

// ---- Log10, Log2 -----------------------------------------------------------------

float slog10_model(float x, int slot, bool compat) {
  const float lg2_hi = f32(0x3E9A2100), lg2_lo = f32(0xB64AF600);
  if (!compat && slot != 1) {  // LA, EP
    float k, f;
    two_thirds(x, k, f);
    if (slot == 2) {
      const uint32_t e[] = {0x3DCDC127, 0xBDF4ED71, 0x3E137DBE, 0xBE5E0922, 0x3EDE5CAE};
      return std::fma(horner(f, e, false), f, k * f32(0x3E9A209B));
    }
    auto c = [](int i) {
      const uint32_t b[] = {0x3EDE5BD9, 0xBE5E5BC5, 0x3E143CE5, 0xBDDE6E20, 0x3DB20B96,
                            0xBD91FB27, 0x3D775317, 0xBD890073, 0x3D8063B4};
      return f32(b[i - 1]);
    };
    const float f2 = f * f;
    // The coefficients are paired in powers of f^2. The pairing is part of the model, since plain
    // Horner steps over the same values would round differently.
    float Q = std::fma(std::fma(c(9), f, c(8)), f2, std::fma(c(7), f, c(6)));
    Q = std::fma(Q, f2, std::fma(c(5), f, c(4)));
    Q = std::fma(Q, f2, std::fma(c(3), f, c(2)));
    Q = std::fma(std::fma(Q, f, c(1)), f, k * lg2_lo);
    return std::fma(k, lg2_hi, Q);
  }
  // HA: rows R = 111 .. 222 of log10(222/R) to 2^-14 (lg2_hi at 111) less
  // 127 log10 2.
  static const TwoPartTable<float> T(111, 222, 222, 10, -127.0 * lg2_hi, -127.0 * (double)lg2_lo, -14);
  int E;
  // 512 kappa is 222, so R runs from 222 at significand 1 down to 111 at 2. kappa is close to
  // log10 e = 0.4343, so log10(1 + s/kappa) starts as about 1.0016 s: s enters the sum unscaled
  // and the polynomial supplies only the small rest.
  const float m = significand(x, E) * 0x1p-9f, kappa = 0.43359375f;
  const float R = round_reciprocal(m, kappa, compat);
  const float s = reduced(m, R, kappa, compat);
  const int row = (int)R - 111;
  float a = T.hi[row], b = T.lo[row];
  if (row == 0) {  // t = lg2_hi
    Mp v;
    Mp::log(v, 2, 1, 10);
    v.sub(lg2_hi);
    v.sub(127.0 * lg2_lo);
    // hi is forced to lg2_hi instead of the nearest grid value and b takes the remainder, so at E
    // = 126 the high part H is exactly zero.
    a = (float)(lg2_hi - 127.0 * lg2_hi);
    b = v.f();
  }
  const uint32_t p[] = {0x3FE35103, 0xBF93D7E4, 0x3AD3D366};
  const float P = horner(s, p, compat);
  const float H = mad((float)E, lg2_hi, a, compat);
  const float S = s + H, e = s - (S - H);
  return (e + mad(P, s, mad((float)E, lg2_lo, b, compat), compat)) + S;
}

float slog2_model(float x, int slot, bool compat) {
  if (!compat && slot != 1) {  // LA, EP
    float e, f;
    two_thirds(x, e, f);
    if (slot == 2) {
      const uint32_t d[] = {0x3EAAE01B, 0xBECB686C, 0x3EF4FA41, 0xBF38658A, 0x3FB8AAED};
      return std::fma(horner(f, d, false), f, e);
    }
    auto c = [](int i) {
      const uint32_t b[] = {0x3FB8AA3B, 0xBF38AA2B, 0x3EF637C0, 0xBEB8B969, 0x3E93DD07,
                            0xBE727824, 0x3E4D660B, 0xBE638E14, 0x3E554012};
      return f32(b[i - 1]);
    };
    const float f2 = f * f;
    float s = std::fma(std::fma(c(9), f, c(8)), f2, std::fma(c(7), f, c(6)));
    s = std::fma(std::fma(s, f2, std::fma(c(5), f, c(4))), f2, std::fma(c(3), f, c(2)));
    // No logarithm constant is needed for the exponent: log2 of 2^e is e, which goes straight into
    // the last fused step.
    return std::fma(std::fma(s, f, c(1)), f, e);
  }
  // HA: rows n = 92 .. 184 of -120 - log2(n/1.4375) to 2^-14.
  static const TwoPartTable<float> T(92, 184, 1.4375, 2, -120, 0, -14);
  int E;
  // 128 c is 184, so n runs from 184 at significand 1 down to 92 at 2. The table's offset of -120
  // is the bias, -127, plus the 7 from this 2^-7.
  const float m = significand(x, E) * 0x1p-7f, c = 1.4375f;
  const float n = round_reciprocal(m, c, compat);
  const float r = reduced(m, n, c, compat);
  // Row 184 is exactly -127, so its low part is zero, and adding -0.0 changes no value. For x = 1,
  // s = 127 - 127 = 0 and r = 0, so the result is 0.
  const float A = T.hi[(int)n - 92], B = n == 184 ? -0.0f : T.lo[(int)n - 92];
  const float s = E + A, hi = r + s, err = r - (hi - s);
  const uint32_t h[] = {0x3E25C86A, 0xBEB2BB8C, 0x3B6CD7E0};
  return (r * horner(r, h, compat) + (err + B)) + hi;
}

double dlog10_model(double x, int slot, bool compat) {
  const double lg2_hi = f64(0x3FD34413509F0000), lg2_lo = f64(0x3D7E7FBCC47C0000);
  int E;
  const double m = significand(x, E) * 0x1p-10;
  if (!compat && slot != 1) {  // LA, EP
    const double r = round_reciprocal(m, 1.0, false), t = std::fma(r, m, -1.0);
    auto c = [](int i) {
      const uint64_t b[] = {0x3FDBCB7B1526E50E, 0xBFCBCB7B1526DE36, 0x3FC287A7636F341E,
                            0xBFBBCB7D4EFBE80B, 0x3FB63C65231FBD16};
      return f64(b[i - 1]);
    };
    // LA goes up to t^5 and EP stops at t^3; the table, the exponent term and the final sum are
    // shared.
    const double even = slot == 0 ? std::fma(std::fma(c(5), t, c(4)), t * t, std::fma(c(3), t, c(2)))
                                  : std::fma(c(3), t, c(2));
    static const OnePartTable table(10, 0.0, -0.0);
    const double T = table.row[(int)r - 512];
    const double k = E - (r > 724 ? 1023.0 : 1022.0);
    return (T + std::fma(even, t * t, c(1) * t)) + k * f64(0x3FD34413509F79FF);
  }
  // HA: rows r = 222 .. 444 of log10(444/r) to 2^-40 less 1023 log10 2; row
  // 222 is -1022 log10 2.
  static const TwoPartTable<double> T(222, 444, 444, 10, -1023 * lg2_hi, -1023 * lg2_lo, -40);
  const double kappa = 0.43359375;
  const double r = round_reciprocal(m, kappa, compat), t = reduced(m, r, kappa, compat);
  double A = T.hi[(int)r - 222], B = T.lo[(int)r - 222];
  // As in Log1p, the high parts cancel to zero at E = 1022, so the logarithm of an x just under 1
  // keeps the bits of t.
  if (r == 222) {
    Mp b;
    mpfr_set_d(b.get(), lg2_lo, MPFR_RNDN);
    mpfr_mul_si(b.get(), b.get(), -1022, MPFR_RNDN);
    A = -1022 * lg2_hi;
    B = b.d();
  }
  auto h = [](int i) {
    const uint64_t b[] = {0x3F5A7A6CBF2E410C, 0xBFF27AF2DC77B115, 0x3FFC6A02DC954978,
                          0xC008930964D2FA9B, 0x4016ABA863A166DB, 0xC025C91A15F7EB9F};
    return f64(b[i - 1]);
  };
  const double t2 = t * t;
  const double q = mad(mad(mad(h(6), t, h(5), compat), t2, mad(h(4), t, h(3), compat), compat), t2,
                       mad(h(2), t, h(1), compat), compat);
  const double H = mad(lg2_hi, (double)E, A, compat), L = mad((double)E, lg2_lo, B, compat);
  const double S = t + H, e = t - (S - H);
  return S + (t * q + (L + e));
}

double dlog2_model(double x, int slot, bool compat) {
  int E;
  const double sig = significand(x, E);
  if (!compat && slot != 1) {  // LA, EP
    const double m = sig * 0x1p-10;
    const double n = round_reciprocal(m, 1.0, false), r = std::fma(m, n, -1.0);
    auto c = [](int i) {
      const uint64_t b[] = {0x3FF71547652B82FE, 0xBFE71547652B7CF8, 0x3FDEC709DC39E926,
                            0xBFD715494C3E7C9B, 0x3FD2776E996DA1D2};
      return f64(b[i - 1]);
    };
    const double even = slot == 0 ? std::fma(std::fma(c(5), r, c(4)), r * r, std::fma(c(3), r, c(2)))
                                  : std::fma(c(3), r, c(2));
    static const OnePartTable table(2, 0.0, -0.0);
    const double T = table.row[(int)n - 512];
    const double k = E - (n > 724 ? 1023.0 : 1022.0);
    return k + (T + std::fma(even, r * r, r * c(1)));
  }
  // HA: rows n = 369 .. 738 of -1014 - log2(n/1.44140625) to 2^-40.
  static const TwoPartTable<double> T(369, 738, 1.44140625, 2, -1014, 0, -40);
  // 512 c is 738, so n runs from 738 down to 369, and the table's -1014 is -1023 plus the 9 from
  // this 2^-9.
  const double m = sig * 0x1p-9, c = 1.44140625;
  const double n = round_reciprocal(m, c, compat), r = reduced(m, n, c, compat);
  const double A = T.hi[(int)n - 369], B = n == 738 ? -0.0 : T.lo[(int)n - 369];
  // q counts from 0, unlike c above: q(i) belongs to r^(i + 1), because p is multiplied by r once
  // more in the return.
  auto q = [](int i) {
    const uint64_t b[] = {0x3F4D4C6D2BC5AEA6, 0xBFD6386B9B9B5D42, 0x3FC48DEAD300E7BF,
                          0xBFB563D0FCE18810, 0x3FA7BE52039FB7CE, 0xBF9B743CA0B38EEB};
    return f64(b[i]);
  };
  const double r2 = r * r;
  const double p = mad(mad(mad(q(5), r, q(4), compat), r2, mad(q(3), r, q(2), compat), compat), r2,
                       mad(q(1), r, q(0), compat), compat);
  const double s = E + A, hi = r + s, err = r - (hi - s);
  return hi + (r * p + (err + B));
}

// ---- Rare-case table paths: positive subnormal arguments ----------------------

int nearest_64ths(double m) { return (int)std::nearbyint((m - 1) * 64); }  // round(64 (m - 1))
// n_of(0) is 128, n_of(32) is round(85.33) = 85 and n_of(64) is 64. j reaches 64 for m from 2 -
// 1/128 up, so the tables need 65 rows.
int n_of(int j) { return (int)std::nearbyint(128.0 / (1 + j / 64.0)); }     // round(128/(1 + j/64))

// sLog10: x 2^40 = 2^E m; c0 = K n/128, c1 + c2 = log10(128/n), c1 truncated
// to 2^-18.  `fused`: the AVX2 LA and EP copies; otherwise the HA copy
// (every product rounded), or the compatible build's sum.
float slog10_rare_model(float x, int slot, bool compat) {
  int E;
  // The scaling is exact and makes the argument normal, as significand requires: 2^-149 becomes
  // 2^-109. Ef takes the 40 off again together with the bias.
  const float m = significand(x * 0x1p40f, E);
  const float K = f32(0x42DE5C00);
  struct Rows {
    float c1[65], c2[65];
    Rows() {
      for (int j = 0; j < 65; ++j) {
        Mp v;
        Mp::log(v, 128, n_of(j), 10);
        c1[j] = (float)(std::floor(v.d() * 0x1p18) * 0x1p-18);
        v.sub(c1[j]);
        c2[j] = v.f();
      }
    }
  };
  static const Rows T;
  const int j = nearest_64ths(m);
  const float c0 = K * n_of(j) / 128, c1 = T.c1[j], c2 = T.c2[j];
  const float Ef = (float)(E - 127 - 40);
  const float m_hi = std::nearbyint(m * 1024) / 1024, m_lo = m - m_hi;
  const uint32_t q[] = {0xA22B5DAE, 0x25AA5BFD, 0xA92C998B, 0x2CB3E701,
                        0xB04353B9, 0x33E23666, 0xB7935D5A, 0xBF7F0000};
  if (compat) {
    const float r_hi = m_hi * c0 - K, r_lo = c0 * m_lo, r = r_hi + r_lo;
    return Ef * f32(0x3E9A209B) + (r * horner(r, q, true) + (((c1 + c2) + r_hi) + r_lo));
  }
  const bool fused = slot != 1;
  // c0_hi and m_hi have eleven significant bits each, so their product is exact; r_lo gathers the
  // cross terms that they leave out.
  const float c0_hi = f32(bits(c0) & 0xFFFFE000), c0_lo = c0 - c0_hi;
  const float H = mad(f32(0x3E9A0000), Ef, c1, !fused), L = mad(Ef, f32(0x39826A14), c2, !fused);
  const float r_hi = mad(c0_hi, m_hi, -K, !fused), r_lo = mad(c0_lo, m_hi, c0 * m_lo, !fused);
  const float S = H + r_hi, r = r_hi + r_lo, Q = horner(r, q, !fused);
  if (fused) return S + std::fma(r_hi, Q, std::fma(Q, r_lo, L) + r_lo);
  return S + (((L + r_lo * Q) + r_lo) + r_hi * Q);
}

// sLog2: x 2^27 = 2^e m; R = round(2048/(1 + j/64))/2048, T0 = R Z (ties up),
// T1 + T2 = -log2 R with T1 truncated to 2^-16.
float slog2_rare_model(float x, int slot, bool compat) {
  int Eb;
  const float m = significand(x * 0x1p27f, Eb);
  const float Z = f32(0x43B8AA40);
  struct Rows {
    float T0[65], T1[65], T2[65];
    explicit Rows(float Z) {
      for (int j = 0; j < 65; ++j) {
        const double R = std::nearbyint(2048 / (1 + j / 64.0)) / 2048;
        const double exact = R * Z;  // 24 + 12 bits: exact in double
        T0[j] = (float)exact;
        // The target is T0 mirrored about the exact product, so at a tie other is the neighbour on
        // the far side. Away from a tie either the distances differ or other equals T0, and max
        // changes nothing.
        const float other = std::nextafter(T0[j], (float)(2 * exact - T0[j]));
        if (std::fabs((double)T0[j] - exact) == std::fabs((double)other - exact))
          T0[j] = std::max(T0[j], other);  // a tie goes up
        Mp v;
        Mp::log(v, R, 1, 2);
        T1[j] = (float)(std::floor(-v.d() * 0x1p16) * 0x1p-16);
        v.sub(-T1[j]);
        T2[j] = -v.f();
      }
    }
  };
  static const Rows rows(Z);
  const int j = nearest_64ths(m);
  const float T0 = rows.T0[j], T1 = rows.T1[j], T2 = rows.T2[j];
  const float e = (float)(Eb - 127 - 27);
  const float m_hi = std::nearbyint(m * 1024) / 1024, m_lo = m - m_hi;
  const uint32_t q[] = {0x9C1D865E, 0x2081CD9D, 0xA4DA74DC, 0x293D1988,
                        0xADAA8223, 0x3223FE93, 0xB6B1720F, 0xBF7F0000};
  if (compat) {
    const float hi = m_hi * T0 - Z, lo = T0 * m_lo, r = hi + lo;
    return ((((e + T1) + T2) + hi) + lo) + r * horner(r, q, true);
  }
  const bool fused = slot != 1;
  const float T0h = f32(bits(T0) & 0xFFFFE000);
  const float hi = mad(T0h, m_hi, -Z, !fused), lo = mad(T0 - T0h, m_hi, T0 * m_lo, !fused);
  const float p = horner(hi + lo, q, !fused);
  return ((e + T1) + hi) + mad(p, hi, mad(p, lo, T2, !fused) + lo, !fused);
}

// dLog10: x 2^60 = 2^E m; c0 = kappa n/128, c1 + c2 = log10(128/n), c1 the
// nearest multiple of 2^-44.
double dlog10_rare_model(double x, int, bool compat) {
  int Eb;
  const double m = significand(x * 0x1p60, Eb);
  struct Rows {
    double c1[65], c2[65];
    Rows() {
      for (int j = 0; j < 65; ++j) {
        Mp v;
        Mp::log(v, 128, n_of(j), 10);
        c1[j] = v.multiple(-44);
        v.sub(c1[j]);
        c2[j] = v.d();
      }
    }
  };
  static const Rows T;
  const int j = nearest_64ths(m);
  const double kappa = 0.43359375, c0 = kappa * n_of(j) / 128, c1 = T.c1[j], c2 = T.c2[j];
  const double E = Eb - 1023 - 60;
  // kappa is 111/256, so c0 has at most 14 significant bits and m_hi has 30: c0 m_hi is exact, and
  // w_lo carries the rest of m.
  const double m_hi = std::nearbyint(m * 0x1p29) * 0x1p-29, m_lo = m - m_hi;
  const double A = mad(f64(0x3FD34413509F8000), E, c1, compat), B = mad(f64(0xBD380433B83B532A), E, c2, compat);
  const double u = mad(c0, m_hi, -kappa, compat), w_lo = c0 * m_lo, w = u + w_lo;
  const uint64_t g[] = {0xC045B3214E75EEA2, 0x40358992E1B1AA78, 0xC025C90E698CFB68, 0x4016AB9F7B1EFE5C,
                        0xC008930964D42479, 0x3FFC6A02DC963A31, 0xBFF27AF2DC77B115, 0x3F5A7A6CBF2E4107};
  const double G = horner(w, g, compat);
  if (compat) return w * G + (((A + B) + u) + w_lo);
  return (A + u) + std::fma(u, G, std::fma(G, w_lo, B) + w_lo);
}

// dLog2: x 2^55 = 2^k m; R_j the multiple of 2^-11 nearest to 1/(1 + (2j +
// 1)/512) for the top 8 fraction bits j, Hi + Lo = -log2 R_j with Hi
// truncated to 21 significant bits.
double dlog2_rare_model(double x, int, bool compat) {
  int Eb;
  // 1078 is 1023 + 55. The smallest subnormal, 2^-1074, scales to 2^-1019, so Eb = 4 and k =
  // -1074.
  const double m = significand(x * 0x1p55, Eb), k = Eb - 1078;
  struct Rows {
    double Hi[256], Lo[256];
    Rows() {
      for (int j = 0; j < 256; ++j) {
        Mp v;
        Mp::log(v, std::nearbyint(2048 / (1 + (2 * j + 1) / 512.0)) / 2048, 1, 2);
        int e;
        std::frexp(-v.d(), &e);
        // Scaling by 2^(21 - e) puts 21 bits before the point for trunc to keep. The logarithm is
        // never zero: even row 0 has R = 2044/2048.
        Hi[j] = std::ldexp(std::trunc(std::ldexp(-v.d(), 21 - e)), e - 21);
        v.sub(-Hi[j]);
        Lo[j] = -v.d();
      }
    }
  };
  static const Rows T;
  // R belongs to the middle of the interval that floor picks. For m = 1.5, j = 128 and R =
  // 1364/2048, so R m - 1 = -2^-10.
  const int j = (int)std::floor((m - 1) * 256);
  const double R = std::nearbyint(2048 / (1 + (2 * j + 1) / 512.0)) / 2048;
  const double Hi = T.Hi[j], Lo = T.Lo[j];
  const double m_hi = f64(bits(m) & 0xFFFFFFFF00000000), m_lo = m - m_hi;
  const double t = m_lo * R, u = mad(R, m_hi, -1.0, compat), r = t + u, r2 = r * r;
  auto a = [](int i) {
    const uint64_t b[] = {0x3E994AE0BF8613D6, 0xBFE71547652B82FE, 0x3FDEC709DC3944E3,
                          0xBFD71547652A21F9, 0x3FD27772978FF6BC, 0xBFCEC718810D0357};
    return f64(b[i - 1]);
  };
  const double a_odd = mad(mad(a(5), r2, a(3), compat), r2, a(1), compat) * r;
  const double P = mad(mad(mad(a(6), r2, a(4), compat), r2, a(2), compat), r2, a_odd, compat);
  const double L = f64(0x3FF7154700000000), w = mad(t, L, P, compat), vL = u * L;
  // Adding 2^32 rounds vL to a multiple of 2^-20, or of 2^-21 when it is negative, and the
  // subtraction returns that value. hi then adds to k + Hi without rounding, while vL - hi joins
  // the small terms. Simplified algebraically, hi would just be vL and the split would be lost.
  const double hi = (vL + 0x1p32) - 0x1p32;
  if (compat) return (w + ((vL - hi) + Lo)) + (hi + (k + Hi));
  return (((vL - hi) + w) + Lo) + ((k + Hi) + hi);
}

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

// Log10 and Log2 appear twice because subnormal arguments take another algorithm; the two ranges
// meet with no gap between the largest subnormal and the smallest normal. Log1p starts one step
// above -1, where x + 1 is still positive. The lambdas narrow the double argument for the float
// models.
Model kModels[] = {
    compat_unit_unmodelled({"sLog1p", false, -0x1.fffffep-1, 0x1p118,
                            [](double x, int slot, bool cp) { return slog1p_model((float)x, slot, cp); }}),
    compat_unit_unmodelled({"dLog1p", true, -0x1.fffffffffffffp-1, 8.77779851006591e+304, dlog1p_model}),
    {"sLog10", false, 0x1p-126, kMaxF, [](double x, int slot, bool cp) { return slog10_model((float)x, slot, cp); }},
    {"sLog2", false, 0x1p-126, kMaxF, [](double x, int slot, bool cp) { return slog2_model((float)x, slot, cp); }},
    {"dLog10", true, 0x1p-1022, kMaxD, dlog10_model},
    {"dLog2", true, 0x1p-1022, kMaxD, dlog2_model},
    {"sLog10", false, 0x1p-149, 0x1.fffffcp-127,
     [](double x, int slot, bool cp) { return slog10_rare_model((float)x, slot, cp); }},
    {"sLog2", false, 0x1p-149, 0x1.fffffcp-127,
     [](double x, int slot, bool cp) { return slog2_rare_model((float)x, slot, cp); }},
    {"dLog10", true, 0x1p-1074, 0x1.ffffffffffffep-1023, dlog10_rare_model},
    {"dLog2", true, 0x1p-1074, 0x1.ffffffffffffep-1023, dlog2_rare_model},
};

TEST(LogModels, KernelsComputeTheirAlgorithms) { run_models(kModels); }

}  // namespace
}  // namespace cvn::test
