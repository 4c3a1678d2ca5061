// Scalar models of the reciprocal, square-root and inverse-square-root
// kernels and of their rare-case table paths, written from the algorithms'
// statements with plain arithmetic (frexp and ldexp where the kernels work
// on bits).  They use the processor's estimate instructions as the AVX2
// kernels do, so they pin the kernels' bits on whatever processor runs them
// (models.h).
#include <gtest/gtest.h>
#include <immintrin.h>
#include <mpfr.h>

#include <bit>
#include <cmath>

#include "models.h"

namespace cvn::test {
namespace {

float f32(uint32_t b) { return std::bit_cast<float>(b); }
double f64(uint64_t b) { return std::bit_cast<double>(b); }

float rcp_estimate(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
float rsqrt_estimate(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
// x truncated to `bits` significant bits.
double truncate_to(double x, int bits) {
  int e;
  std::frexp(x, &e);
  return std::ldexp(std::trunc(std::ldexp(x, bits - e)), e - bits);
}

// The compatible build's estimate: 1 / sqrt(x) truncated to 13 significant bits.
float cut_quotient_estimate(float x) { return (float)truncate_to(1.0f / std::sqrt(x), 13); }

// a b + c rounded once, or (compatible build) a rounded product and sum.
double mad(double a, double b, double c, bool compat) {
  return compat ? a * b + c : std::fma(a, b, c);
}

// ---- Scalar square root of the rare cases ---------------------------------

// Entry 256 p + j: 1/sqrt((1 + j/256) 2^p) to the nearest multiple of 2^-11.
double sqrt_seed(int i) {
  const long double c = (1.0L + (i % 256) / 256.0L) * (i >= 256 ? 2 : 1);
  return std::nearbyint(2048.0L / std::sqrt(c)) / 2048.0;
}

double sqrt_scalar_model(double x, bool single_form, bool compat) {
  int k = 0;
  if (x < 0x1p-1022) {
    x *= 0x1p200;
    k = 100;
  }
  int e;
  const double m2 = std::frexp(x, &e);  // x = m2 2^e, m2 in [1/2, 1)
  const int E = e - 1, p = E & 1;
  const double m = 2 * m2, y = p ? 2 * m : m;
  const int j = (int)std::floor((m - 1) * 256);
  const double r0 = sqrt_seed(256 * p + j);
  double S = y * r0, H = 0.5 * r0;
  for (int i = 0; i < 3; ++i) {
    const double t = mad(-H, S, 0.5, compat);
    S = mad(S, t, S, compat);
    H = mad(H, t, H, compat);
  }
  const double t = S * 134217729.0, hi = t - (t - S), lo = S - hi;
  double rho = mad(-hi, hi, y, compat);
  rho = single_form ? mad(-(2 * hi), lo, rho, compat) : mad(-2.0, hi * lo, rho, compat);
  rho = mad(-lo, lo, rho, compat);
  return std::ldexp(mad(H, rho, S, compat), (E - p) / 2 - k);
}

// ---- Table path of the inverse square root's rare cases -------------------

// 1/sqrt(z_j) with 13 significant bits, z_j = 1 + j/32 (j <= 32), j/16.
double rsqrt_table(int j) {
  const long double z = j <= 32 ? 1 + j / 32.0L : j / 16.0L;
  return std::nearbyint(8192.0L / std::sqrt(z)) / 8192.0;
}

double invsqrt_table_model(double xd, bool compat) {
  int drop = 0;
  if (xd < 0x1p-1022) {
    xd *= 0x1p60;
    drop = 30;
  }
  int e;
  const double m = 2 * std::frexp(xd, &e);
  const int E = e - 1, o = E & 1, K = (E - o) / 2 - drop;
  const double z = o ? 2 * m : m;
  const int j = (int)std::nearbyint(32 * m) - 32 + 32 * o;
  const double T = rsqrt_table(j);
  const double h = z * 0x1p27, z_hi = h - (h - z), z_lo = z - z_hi;
  const double T2 = T * T;
  const double d_hi = mad(-z_hi, T2, 1.0, compat), w = z_lo * T2, d = d_hi - w;
  const uint64_t c[7] = {0x3FC91A80BFBF8B2A, 0x3FCAD28A9E3226DF, 0x3FCCE000C07A3B3E,
                         0x3FCF7FFFEC1426E4, 0x3FD17FFFFFFE2A26, 0x3FD400000000138B,
                         0x3FD8000000000001};
  double P = f64(c[0]);
  for (int i = 1; i < 7; ++i) P = mad(P, d, f64(c[i]), compat);
  P = P * d * d;
  const double g = d_hi * 0x1p27, dh = g - (g - d_hi), dl = d_hi - dh;
  P = mad(-0.5, w - dl, P, compat);
  const double q = (0.5 * T) * dh, s = T + q, err = (T - s) + q;
  return std::ldexp(mad(P, T, err, compat) + s, -K);
}

// ---- Reciprocal ------------------------------------------------------------

float sinv_model(float x, int slot, bool compat) {
  const float ax = std::fabs(x);
  const bool estimate_range = ax >= 0x1p-126f && ax <= f32(0x7E7FE800);
  if (compat || slot == 1 || !estimate_range) return 1.0f / x;
  const float y0 = rcp_estimate(x);
  if (slot == 2) return y0;
  return std::fma(std::fma(-x, y0, 1.0f), y0, y0);
}

double dinv_model(double x, int slot, bool compat) {
  const double ax = std::fabs(x);
  if (compat || slot == 1 || ax < 0x1p-1021 || ax >= 0x1p1022) return 1.0 / x;
  int e;
  const double m = 2 * std::frexp(ax, &e);  // ax = m 2^(e-1)
  const float f = (float)(1 + std::floor((m - 1) * 0x1p20) / 0x1p20);
  const double g = rcp_estimate(f);
  const double g20 = g == 1.0 ? 1.0 : std::floor(g * 0x1p21) / 0x1p21;  // 20 fraction bits
  const double y0 = std::copysign(std::ldexp(g20, 1 - e), x);
  const double t = std::fma(-x, y0, 1.0);
  if (slot == 2) return std::fma(std::fma(t, t, t), y0, y0);
  double p = t;
  for (int i = 0; i < 3; ++i) p = std::fma(p, t, t);
  return std::fma(p, y0, y0);
}

// ---- Square root -----------------------------------------------------------

float ssqrt_model(float x, int slot, bool compat) {
  const bool corrected = compat || slot != 2;
  if (x < (corrected ? 0x1p-86f : 0x1p-126f) || (compat && std::bit_cast<uint32_t>(x) > 0x7F7FF000))
    return (float)sqrt_scalar_model(x, true, compat);
  if (compat) {
    const float y0 = cut_quotient_estimate(x);
    const float S = x * y0, H = 0.5f * y0, e = 0.5f - H * S;
    const float S1 = S + S * e, H1 = H + H * e;
    return S1 + H1 * (x - S1 * S1);
  }
  const float y0 = rsqrt_estimate(x);
  const float S = x * y0, H = 0.5f * y0;
  if (slot == 2) return S;
  if (slot == 0) return std::fma(H, std::fma(-S, S, x), S);
  const float e = std::fma(-H, S, 0.5f);
  const float S1 = std::fma(S, e, S), H1 = std::fma(H, e, H);
  return std::fma(H1, std::fma(-S1, S1, x), S1);
}

// x = 4^k Y, Y in [1, 4): Y cut to a float's 23 fraction bits, and k.
float reduced(double x, int &k) {
  int e;
  const double m = 2 * std::frexp(x, &e);  // x = m 2^(e-1)
  const int E = e - 1;
  k = E >= 0 ? E / 2 : -((1 - E) / 2);
  const double Y = m * (E - 2 * k == 1 ? 2 : 1);
  return (float)(std::trunc(Y * 0x1p22) / 0x1p22);  // 1 or 2 integer bits: 23 bits in all
}

// The start that dSqrt and dInvSqrt share: y0 ~ 1/sqrt(x) from the
// estimate of the reduced argument, e = 1 - x y0^2, and the polynomials in
// e: q of LA and HA (e q stands for (1 - e)^(-1/2) - 1) and p of EP (for
// (1 - e)^(-1/2)).  The compatible build forms e from x split into a
// 26-bit head and a tail.
struct RootStart {
  double y0, e, q, p, head, tail;
};

RootStart root_start(double x, bool compat) {
  int k;
  const float y = reduced(x, k);
  RootStart r{};
  r.y0 = std::ldexp((double)(compat ? cut_quotient_estimate(y) : rsqrt_estimate(y)), -k);
  const double y2 = r.y0 * r.y0;
  if (compat) {
    r.head = truncate_to(x, 26), r.tail = x - r.head;
    r.e = (1 - r.head * y2) - r.tail * y2;
  } else {
    r.e = std::fma(-x, y2, 1.0);
  }
  const uint64_t c[4] = {0x3FD1800032338CBB, 0x3FD40000B13001D9, 0x3FD80000000000F6,
                         0x3FDFFFFFFFFFFE71};
  r.q = f64(c[0]);
  for (int i = 1; i < 4; ++i) r.q = mad(r.q, r.e, f64(c[i]), compat);
  const double q2 = std::fma(f64(0x3FD80000C4CD9197), r.e, f64(0x3FE000004379ADB7));
  r.p = std::fma(r.e, q2, f64(0x3FEFFFFFFFFFFF4F));
  return r;
}

double dsqrt_model(double x, int slot, bool compat) {
  if (x < (compat ? 0x1p-970 : 0x1p-1022) || x >= 0x1p1021)
    return sqrt_scalar_model(x, false, compat);
  const RootStart r = root_start(x, compat);
  const double R0 = r.y0;
  if (compat) return ((((r.e * r.q) * R0) * x) + r.tail * R0) + r.head * R0;
  if (slot == 2) return R0 * (x * r.p);
  if (slot == 0) return R0 * (x * std::fma(r.e, r.q, 1.0));
  return std::fma(R0, x, x * (R0 * (r.e * r.q)));
}

// ---- Inverse square root ---------------------------------------------------

float sinvsqrt_model(float x, int slot, bool compat) {
  if (x < 0x1p-126f || ((compat || slot == 1) && x >= 0x1p125f))
    return (float)invsqrt_table_model(x, compat);
  if (compat || slot == 1) {
    const float y0 = (float)truncate_to(compat ? cut_quotient_estimate(x) : rsqrt_estimate(x), 9);
    const float s = y0 * y0;
    if (compat) {
      const float e = x * s - 1.0f;
      const float p = (-0.3125f * e + 0.375f) * e - 0.5f;
      return (e * p) * y0 + y0;
    }
    const float e = std::fma(x, s, -1.0f);
    const float p = std::fma(std::fma(-0.3125f, e, 0.375f), e, -0.5f);
    return std::fma(e * p, y0, y0);
  }
  const float y0 = rsqrt_estimate(x);
  return std::fma(x * y0, y0, -3.0f) * (-0.5f * y0);
}

double dinvsqrt_model(double x, int slot, bool compat) {
  const bool ep = !compat && slot == 2;
  if (x < (ep ? 0x1p-1020 : 0x1p-970) || x >= 0x1p1021) return invsqrt_table_model(x, compat);
  const RootStart r = root_start(x, compat);
  if (ep) return r.y0 * r.p;
  return mad(r.e * r.q, r.y0, r.y0, compat);
}

// ---- Driver ----------------------------------------------------------------

double s(float (*model)(float, int, bool), double x, int slot, bool compat) {
  return model((float)x, slot, compat);
}

const Model kModels[] = {
    // Both signs, every binade, and the ranges of the rare-case routines.
    {"sInv", false, 0x1p-149, 0x1.fffffep127,
     [](double x, int sl, bool c) { return s(sinv_model, x, sl, c); }},
    {"sInv", false, -0x1.fffffep127, -0x1p-149,
     [](double x, int sl, bool c) { return s(sinv_model, x, sl, c); }},
    {"dInv", true, 0x1p-1074, 0x1.fffffffffffffp1023, dinv_model},
    {"dInv", true, -0x1.fffffffffffffp1023, -0x1p-1074, dinv_model},
    {"sSqrt", false, 0x1p-149, 0x1.fffffep127,
     [](double x, int sl, bool c) { return s(ssqrt_model, x, sl, c); }},
    {"sSqrt", false, 0x1p-126, 0x1p-80,
     [](double x, int sl, bool c) { return s(ssqrt_model, x, sl, c); }},
    {"dSqrt", true, 0x1p-1074, 0x1.fffffffffffffp1023, dsqrt_model},
    {"dSqrt", true, 0x1p-1000, 0x1p-960, dsqrt_model},
    {"sInvSqrt", false, 0x1p-149, 0x1.fffffep127,
     [](double x, int sl, bool c) { return s(sinvsqrt_model, x, sl, c); }},
    {"dInvSqrt", true, 0x1p-1074, 0x1.fffffffffffffp1023, dinvsqrt_model},
    {"dInvSqrt", true, 0x1p-1022, 0x1p-960, dinvsqrt_model},
};

TEST(RootsModels, KernelsComputeTheirAlgorithms) { run_models(kModels); }

// The scalar square root alone, on arguments that only the double-precision
// routine sees in full precision.
TEST(RootsModels, ScalarSquareRoot) {
  const Model huge[] = {{"dSqrt", true, 0x1p1021, 0x1.fffffffffffffp1023, dsqrt_model},
                        {"dSqrt", true, 0x1p-1074, 0x1p-1022, dsqrt_model}};
  run_models(huge);
}

}  // namespace
}  // namespace cvn::test
