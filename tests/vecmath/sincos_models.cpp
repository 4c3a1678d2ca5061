// Scalar models of the sine-cosine kernels, written out from their
// algorithms independently of the library's code, with the large
// reduction's table rows computed here from pi (MPFR): every argument of a
// model's range must give the model's bits exactly, in every slot it names
// and both stride forms.  SinCospi's model is the same in both builds.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>

#include "models.h"
#include "edge_cases.h"

namespace cvn::test {
namespace {

// Computes sine and cosine pairs in plain scalar arithmetic, to be compared bit for bit with the
// kernels. Each model reduces its argument to a small remainder plus a parity or quadrant,
// evaluates polynomials on the remainder, then restores the signs. The two AVX2 single-precision
// models share reduce_large from 2^19 on and by_quadrant at the end. The order of operations, the
// choice between fma and separate rounding, and the width of intermediates all decide the last
// bit, so an algebraically equal rewrite can break a match. The kModels table ties argument
// ranges, accuracies and builds to the models.
float flip(float v, bool negative) { return negative ? -v : v; }

// ---- SinCospi ---------------------------------------------------------------

std::pair<double, double> ssincospi_model(double xd, double, int, bool) {
  const float x = (float)xd, ax = std::fabs(x);
  // Adding 2^23 pushes the fraction out of the significand, so the sum rounds to an integer, ties
  // to even: 1.5 gives n = 2 and r = -0.5. Above 2^23 a float is already an integer.
  const float n = ax > 0x1p23f ? x : std::copysign((ax + 0x1p23f) - 0x1p23f, x);
  const float r = x - n;
  const double c[5] = {f64(0x3FB3E17CAB1BDE11), f64(0xBFE325359954A527), f64(0x4004668F1DB6B48F),
                       f64(0xC014ABBC31A4BEB9), f64(0x400921FB52778E79)};
  auto S = [&](double v) {
    const double z = v * v;
    double q = z * c[0] + c[1];
    q = q * z + c[2];
    q = q * z + c[3];
    q = z * q + c[4];
    return v * q;
  };
  const double t = std::fabs((double)r);
  // cos(pi t) is taken as sin(pi (0.5 - t)), so one polynomial serves both results and t = 0.5
  // gives an exact zero.
  const float s = (float)S(t), co = (float)S(0.5 - t);
  // From 2^24 on floats are even integers, and the bound is tested first because the int32_t
  // conversion is undefined for values out of its range.
  const bool odd = std::fabs(n) < 0x1p24f && ((int32_t)n & 1);
  // A zero sine takes the sign of x whatever the parity: 1 gives +0 and -1 gives -0.
  const bool sin_negative = r != 0 ? std::signbit(r) != odd : std::signbit(x);
  const bool cos_negative = std::fabs(r) != 0.5f && odd;
  return {flip(s, sin_negative), flip(co, cos_negative)};
}

// Dekker's product error and splitting, as the double kernel computes them.
double head(double v) { return f64(u64(v) & 0xFFFFFFFFF8000000); }
// Returns a * b - p, where p is the rounded product. head clears the low 27 bits and leaves 26, so
// ah * bh is exact; subtracting p from it first makes the large parts cancel before the small ones
// are added.
double product_error(double a, double b, double p) {
  const double ah = head(a), al = a - ah, bh = head(b), bl = b - bh;
  return (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
}

std::pair<double, double> dsincospi_model(double x, double, int, bool) {
  // The coefficients and r are scaled by 2^256 so that the error terms of tiny arguments stay
  // clear of underflow. The sine then carries 2^512 and the cosine 2^256, which the return
  // statement removes.
  const double up = 0x1p256;
  const double k1h = f64(0x400921FB54442D18) * up, k1l = f64(0x3C918E38E04F47B9) * up,
               k3h = f64(0xC014ABBCE625BE52) * up, k3l = f64(0xBCA15D7C17744D75) * up;
  const double k[7] = {f64(0x3EA9D46B06CE620E) * up, f64(0xBEF6F7AD23B5CD51) * up,
                       f64(0x3F3E8F3677C334D3) * up, f64(0xBF7E3074DFB5BB14) * up,
                       f64(0x3FB50783485523F4) * up, f64(0xBFE32D2CCE627C9E) * up,
                       f64(0x400466BC6775AA7D) * up};
  const double ax = std::fabs(x);
  const double n = ax > 0x1p52 ? x : std::copysign((ax + 0x1p52) - 0x1p52, x);
  const double r = x - n;
  const double m = std::fabs(n);
  // Adding 2^52 moves the units digit of a smaller integer into the lowest significand bit: m = 3
  // becomes 2^52 + 3, low bit 1. Between 2^52 and 2^53 it is there already, and beyond that
  // integers are even.
  const bool odd = m < 0x1p53 && (u64(m < 0x1p52 ? m + 0x1p52 : m) & 1);
  // Evaluates the polynomial at v + vl as an unevaluated sum hi + lo. Only the two leading terms
  // need the double-double treatment; q - (hi - k1h) recovers what the addition rounded away,
  // which relies on k1h being larger than q.
  auto series = [&](double v, double vl) {
    double a = k[0];
    for (int i = 1; i < 7; ++i) a = a * v + k[i];
    a = a * v + k3l;
    const double q = k3h * v, e = product_error(k3h, v, q);
    const double hi = k1h + q;
    double lo = e + (q - (hi - k1h));
    lo = lo + vl * a;
    lo = lo + (vl * k3h + k1l);
    lo = lo + v * a;
    return std::pair{hi, lo};
  };
  const double z = r * r, zl = product_error(r, r, z);
  // The exact value of 0.5 - |r| is u - du: for r = 2^-60, u is 0.5 and du is 2^-60. The du terms
  // in wl and cs carry this correction through the square and the final product.
  const double u = 0.5 - std::fabs(r), du = std::fabs(r) + (u - 0.5), w = u * u;
  const double uh = head(u), ul = u - uh;
  const double wl = ((((uh * uh - w) + uh * ul) + uh * ul) + ul * ul) - (u + u) * du;
  const auto [sh, sl] = series(z, zl);
  const auto [ch, cl] = series(w, wl);
  const double c = ch + cl, cl2 = cl + (ch - c);
  const double R = r * up, P = sh * R;
  const double s = P + (product_error(R, sh, P) + sl * R);
  const double Q = u * c;
  const double cs = Q + ((product_error(u, c, Q) - du * c) + u * cl2);
  // Here s already has the sign of r, so parity alone flips it; only a zero needs the sign of x.
  const bool sin_negative = r != 0 ? odd : std::signbit(x);
  const bool cos_negative = u != 0 && odd;
  // The scale is removed in the last multiplication, so a subnormal sine is rounded into that
  // range once: x = 2^-1074 gives pi 2^-1074, which becomes 3 * 2^-1074.
  return {s * (sin_negative ? -0x1p-512 : 0x1p-512), cs * (cos_negative ? -0x1p-256 : 0x1p-256)};
}

// ---- SinCos, single precision ---------------------------------------------

// Row j of the large reduction: 2/pi with the bits of weight 2^(2 - 8j) and
// more removed, as a double-double (rows 0 to 10 follow the rule).
std::pair<double, double> twoopi_row(int j) {
  mpfr_t v, f, t;
  // The variadic MPFR calls need the null mpfr_ptr as terminator, here and in mpfr_clears.
  mpfr_inits2(600, v, f, t, (mpfr_ptr)0);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_ui_div(v, 2, v, MPFR_RNDN);
  if (j > 0) {
    mpfr_mul_2si(f, v, 8 * j - 2, MPFR_RNDN);
    mpfr_frac(f, f, MPFR_RNDN);
    mpfr_mul_2si(v, f, 2 - 8 * j, MPFR_RNDN);
  }
  const double h = mpfr_get_d(v, MPFR_RNDN);
  mpfr_sub_d(t, v, h, MPFR_RNDN);
  const double l = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clears(v, f, t, (mpfr_ptr)0);
  return {h, l};
}

// |x| = n pi/2 + r for |x| >= 2^19, in double.
std::pair<double, int> reduce_large(double X) {
  static const std::vector<std::pair<double, double>> rows = [] {
    std::vector<std::pair<double, double>> r;
    for (int j = 0; j <= 10; ++j) r.push_back(twoopi_row(j));
    return r;
  }();
  // Below 2^23 the exponent difference would be negative and give row -1, so the row is chosen as
  // if X were 2^23.
  const double M = std::max(X, 0x1p23);
  // A float X of exponent E is a multiple of 2^(E - 23), and 8j <= E - 23, so the bits missing
  // from row j would add only multiples of 4 to the quotient. For X = 2^100, j is 9. From 2^111 on
  // the index passes 10 and rows.at throws.
  const int j = ((int)(u64(M) >> 52) - 1046) >> 3;
  const auto [H, L] = rows.at(j);
  const double p = X * H, d = std::fma(X, H, -p);
  // The shift rounds p to the integer n and leaves n mod 4 in the two lowest bits of t.
  const double t = p + 0x1.8p52, n = t - 0x1.8p52;
  return {((p - n) + std::fma(L, X, d)) * f64(0x3FF921FB54442D18), (int)(u64(t) & 3)};
}

template <typename T>
std::pair<double, double> by_quadrant(T s, T c, int q, bool x_negative) {
  // Odd quadrants swap the two results: for q = 1 the sine is c and the cosine is -s. The sign of
  // x affects the sine alone, as the cosine is even.
  const T sine = flip(q & 1 ? c : s, ((q >> 1) & 1) != x_negative);
  const T cosine = flip(q & 1 ? s : c, ((q ^ (q >> 1)) & 1) != 0);
  return {sine, cosine};
}

std::pair<double, double> ssincos_ha_model(double xd, double, int, bool) {
  const float x = (float)xd;
  const double X = std::fabs((double)x);
  double r;
  int q;
  if (X < 0x1p19) {
    const double t = std::fma(X, f64(0x3FE45F306DC9C883), 0x1.8p52), n = t - 0x1.8p52;
    q = (int)(u64(t) & 3);
    // n pi/2 is subtracted in two parts, the leading one first, so that the second restores digits
    // lost to cancellation.
    r = std::fma(n, f64(0xBC91A62633145C07), std::fma(n, f64(0xBFF921FB54442D18), X));
  } else {
    std::tie(r, q) = reduce_large(X);
  }
  const double z = r * r;
  double c = f64(0x3EF9906FFD58BF6D);
  for (uint64_t k : {0xBF56C078624DF59AULL, 0x3FA55553A875B0C5ULL, 0xBFDFFFFFFBDEE95EULL,
                     0x3FEFFFFFFFF97C47ULL})
    c = std::fma(c, z, f64(k));
  double s = f64(0xBF298FB9C157FF94);
  for (uint64_t k : {0x3F8110605167BE08ULL, 0xBFC55553F43C228BULL, 0xBE2BD0E1AA962554ULL})
    s = std::fma(s, z, f64(k));
  s = std::fma(s, r, r);
  return by_quadrant((float)s, (float)c, q, std::signbit(x));
}

std::pair<double, double> ssincos_single_model(double xd, double, int, bool) {
  const float x = (float)xd, ax = std::fabs(x);
  float r;
  int q;
  if (ax < 0x1p19f) {
    const float t = std::fma(ax, f32(0x3F22F983), 0x1.8p23f), n = t - 0x1.8p23f;
    q = (int)(u32(t) & 3);
    r = std::fma(f32(0xBFC90FDB), n, ax);
    // The float nearest pi/2 is slightly too large, so this part is added back. For x =
    // 0x3FC90FDB, n is 1, the first step leaves 0 and this one 0x333BBD2E, which quadrant 1
    // returns negated as the cosine.
    r = std::fma(f32(0x333BBD2E), n, r);
    r = std::fma(n, f32(0x26F72CED), r);
  } else {
    double rd;
    std::tie(rd, q) = reduce_large(ax);
    r = (float)rd;
  }
  const float z = r * r;
  float c = f32(0xBAB1FCEB);
  for (uint32_t k : {0x3D2A9DD3u, 0xBEFFFFCBu, 0x3F800000u}) c = std::fma(c, z, f32(k));
  float s = f32(0xB94C7DCE);
  for (uint32_t k : {0x3C088303u, 0xBE2AAAA0u, 0xB15E870Du}) s = std::fma(s, z, f32(k));
  s = std::fma(s, r, r);
  return by_quadrant(s, c, q, std::signbit(x));
}

// The compatible build below 10000: |x| = n pi + r, sin r = P(r),
// cos r = -P(r - pi/2) or P(r + pi/2).
std::pair<double, double> ssincos_compat_model(double xd, double, int, bool) {
  const float x = (float)xd, ax = std::fabs(x);
  const float t = ax * f32(0x3EA2F983) + 0x1.8p23f, n = t - 0x1.8p23f;
  // The leading part of pi ends in 18 zero bits, so its product with n, at most 3183 below 10000,
  // is exact without fma.
  const double r = ((double)ax - (double)n * f64(0x400921FB54440000)) - (double)n * f64(0x3D968C234C4C6629);
  auto P = [](double u) {
    const double u2 = u * u;
    double p = f64(0x3EC5DBDF0E4C7DEE);
    for (uint64_t k : {0xBF29F6FFEEA73463ULL, 0x3F8110ED3804CA96ULL, 0xBFC55554BC836587ULL})
      p = p * u2 + f64(k);
    return u + (u2 * u) * p;
  };
  const double pi_2 = f64(0x3FF921FB54442D18);
  const bool odd = u32(t) & 1;
  const float s = flip((float)P(r), odd != std::signbit(x));
  // The shift by pi/2 goes towards zero from the side of r, which keeps the argument of P within
  // about pi/2; r = 0 gives -P(-pi/2) = 1.
  const float c = flip((float)(std::signbit(r) ? P(r + pi_2) : -P(r - pi_2)), odd);
  return {s, c};
}


// dSinCos LA and EP below 2^23: N nearest |x|/pi, rs = |x| - N pi and
// rc = |x| - (N +- 1/2) pi (the half of the sign of the two-part remainder),
// one odd polynomial for both; signs by the parity of N.
std::pair<double, double> dsincos_by_pi_model(double x, int slot) {
  const bool la = slot == 0;
  const double q1 = f64(0x400921FB54442D18), q2 = f64(0x3CA1A62633145C06),
               q3 = f64(0x395C1CD129024E09);
  const uint64_t la_c[7] = {0xBD69F0D60811AAC8, 0x3DE60E6857A2F220, 0xBE5AE63546002231,
                            0x3EC71DE38030FEA0, 0xBF2A01A019A5B86D, 0x3F8111111110A4A6,
                            0xBFC55555555554A7};
  const uint64_t ep_c[4] = {0x3EC5D4567512BBD5, 0xBF29F67D9395D587, 0x3F8110EA968A0185,
                            0xBFC55554AD3EAF1F};
  const double ax = std::fabs(x);
  const double y = std::fma(ax, f64(0x3FD45F306DC9C883), 0x1.8p52), n = y - 0x1.8p52;
  const bool odd = u64(y) & 1;
  // The sign is read before the third part of pi is applied, and that part is used for LA only; rc
  // depends on this sign.
  const auto rem = [&](double m, bool *negative) {
    const double v = std::fma(-q2, m, std::fma(-q1, m, ax));
    if (negative) *negative = std::signbit(v);
    return la ? std::fma(-m, q3, v) : v;
  };
  bool v_negative;
  const double rs = rem(n, &v_negative);
  // For x = 1, n is 0 and v is positive, so rc = 1 - pi/2 = -0.5708. P gives -0.5403, and the sign
  // rule below turns it into cos 1 = 0.5403.
  const double rc = rem(v_negative ? n - 0.5 : n + 0.5, nullptr);
  const auto P = [&](double r) {
    const double z = r * r;
    const uint64_t *c = la ? la_c : ep_c;
    double q = f64(c[0]);
    for (int i = 1; i < (la ? 7 : 4); ++i) q = std::fma(q, z, f64(c[i]));
    return std::fma(z * q, r, r);
  };
  const double s = P(rs) * ((odd != std::signbit(x)) ? -1 : 1);
  // Zero gets an exact 1 directly instead of the polynomial's value near pi/2.
  const double c = ax == 0 ? 1.0 : P(rc) * (odd == v_negative ? -1 : 1);
  return {s, c};
}

// clang-format off
const PairModel kModels[] = {
  {"sSinCospi", {-2.0, 0}, {2.0, 0}, ssincospi_model},
  {"sSinCospi", {-3e7, 0}, {3e7, 0}, ssincospi_model},
  {"sSinCospi", {0x1p-149, 0}, {0x1p-100, 0}, ssincospi_model},
  {"dSinCospi", {-2.0, 0}, {2.0, 0}, dsincospi_model},
  {"dSinCospi", {-1e17, 0}, {1e17, 0}, dsincospi_model},
  {"dSinCospi", {0x1p-1074, 0}, {0x1p-1000, 0}, dsincospi_model},
  {"sSinCos", {-524287.97, 0}, {524287.97, 0}, ssincos_ha_model, HA, AVX2},
  {"sSinCos", {524288.0, 0}, {0x1p100, 0}, ssincos_ha_model, HA, AVX2},
  {"sSinCos", {-524287.97, 0}, {524287.97, 0}, ssincos_single_model, LA | EP, AVX2},
  {"sSinCos", {-0x1p100, 0}, {-524288.0, 0}, ssincos_single_model, LA | EP, AVX2},
  {"sSinCos", {-10000.0, 0}, {10000.0, 0}, ssincos_compat_model, ALL, CMPT},
  {"dSinCos", {-0x1p23, 0}, {0x1p23, 0}, [](double x, double, int slot, bool) { return dsincos_by_pi_model(x, slot); }, LA | EP, AVX2},
  {"dSinCos", {-1e-300, 0}, {1e-300, 0}, [](double x, double, int slot, bool) { return dsincos_by_pi_model(x, slot); }, LA | EP, AVX2},
};
// clang-format on

TEST(SinCosModels, EveryKernelBitForBit) { run_models(kModels); }

}  // namespace
}  // namespace cvn::test
