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
#include <type_traits>
#include <vector>

#include "kernel_calls.h"
#include "models.h"
#include "support/estimates.h"

namespace cvn::test {
namespace {

float f32(uint32_t b) { return std::bit_cast<float>(b); }
double f64(uint64_t b) { return std::bit_cast<double>(b); }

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

// x = y 4^K, y in [1, 4), and sqrt(y) ~ S + H rho before the last step.
struct SqrtModelParts {
  double y, S, H, rho;
  int K;
};

SqrtModelParts sqrt_scalar_parts(double x, bool single_form, bool compat) {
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
  return {y, S, H, rho, (E - p) / 2 - k};
}

double sqrt_scalar_model(double x, bool single_form, bool compat) {
  const SqrtModelParts r = sqrt_scalar_parts(x, single_form, compat);
  return std::ldexp(mad(r.H, r.rho, r.S, compat), r.K);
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
  const double g20 = truncate_to(g, 21);  // 20 fraction bits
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
  return (float)truncate_to(Y, 24);  // the top 23 fraction bits of x after its leading bit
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

// ---- Cube roots and the powers 3/2 and 2/3 ---------------------------------
//
// The tables of the interval midpoints c_j = 1 + (2j + 1)/64 come from MPFR
// by their rules; the steps are written out in the element type.

template <typename T>
T from_mpfr(mpfr_srcptr v, mpfr_rnd_t rnd) {
  if constexpr (sizeof(T) == 4)
    return mpfr_get_flt(v, rnd);
  else
    return mpfr_get_d(v, rnd);
}

template <typename T>
struct Pair {
  T hi, lo;
};

// (a 2^e)^(num/den) as hi, rounded by `rnd`, and the rest to nearest.
template <typename T>
Pair<T> rational_power(unsigned long a, int e, int num, int den, mpfr_rnd_t rnd) {
  mpfr_t v;
  mpfr_init2(v, 300);
  mpfr_set_ui(v, a, MPFR_RNDN);
  mpfr_mul_2si(v, v, e, MPFR_RNDN);
  mpfr_rootn_ui(v, v, den, MPFR_RNDN);
  mpfr_pow_si(v, v, num, MPFR_RNDN);
  const T hi = from_mpfr<T>(v, rnd);
  mpfr_sub_d(v, v, hi, MPFR_RNDN);
  const Pair<T> r{hi, from_mpfr<T>(v, MPFR_RNDN)};
  mpfr_clear(v);
  return r;
}

// Rows 32 p + j (p = 0..rows/32 - 1) of a table of (2^p c_j)^(num/den),
// built once.
template <typename T, int num, int den, int rows, bool toward_zero>
const Pair<T> &power_row(int p, int j) {
  static const std::vector<Pair<T>> table = [] {
    std::vector<Pair<T>> t;
    for (int k = 0; k < rows; ++k)
      t.push_back(rational_power<T>(65 + 2 * (k % 32), k / 32 - 6, num, den,
                                    toward_zero ? MPFR_RNDZ : MPFR_RNDN));
    return t;
  }();
  return table[32 * p + j];
}

// -1/c_j to nearest.
template <typename T>
T minus_rcp(int j) {
  return -power_row<T, -1, 1, 32, false>(0, j).hi;
}

template <typename T>
T horner_model(T x, const uint64_t *c, int n, bool fused) {
  using B = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  T p = std::bit_cast<T>((B)c[0]);
  for (int i = 1; i < n; ++i) {
    const T ci = std::bit_cast<T>((B)c[i]);
    p = fused ? std::fma(p, x, ci) : p * x + ci;
  }
  return p;
}

// A normal x as ±2^U m with m in [1, 2), U = 3 Q + i, and the interval j
// of m with r = (m - c_j)/c_j as the kernels round it.
template <typename T>
struct CubeSplit {
  int U, Q, i, j;
  T m, r;
};
template <typename T>
CubeSplit<T> cube_split(T x) {
  CubeSplit<T> s;
  int e;
  s.m = 2 * std::frexp(std::fabs(x), &e);
  s.U = e - 1;
  s.Q = s.U >= 0 ? s.U / 3 : -((2 - s.U) / 3);
  s.i = s.U - 3 * s.Q;
  s.j = (int)((s.m - 1) * 32);
  const T c = 1 + T(2 * s.j + 1) / 64;
  s.r = (c - s.m) * minus_rcp<T>(s.j);
  return s;
}

enum class Cube { root, inverse, two_thirds };

struct CubeCoefficients {
  const uint64_t *ep, *la, *ha;
  int nep, nla, nha;
};

// The root kernels: h = g hi, y = P(r) (r h) + h (EP, LA) or
// (P(r) (r h) + l) + h with the first sum fused except in the compatible
// build and, for some functions, in the strided kernels' tail.
template <typename T, Cube kind>
T cube_model(T x, int slot, bool compat, bool unfused, const CubeCoefficients &c) {
  const CubeSplit<T> s = cube_split(x);
  const Pair<T> row = kind == Cube::root      ? power_row<T, 1, 3, 96, true>(s.i, s.j)
                      : kind == Cube::inverse ? power_row<T, -1, 3, 96, true>(s.i, s.j)
                                              : power_row<T, 2, 3, 96, false>(s.i, s.j);
  const T g = kind == Cube::root      ? std::copysign(std::ldexp(T(1), s.Q), x)
              : kind == Cube::inverse ? std::copysign(std::ldexp(T(1), -s.Q), x)
                                      : std::ldexp(T(1), 2 * s.Q);
  const T h = g * row.hi;
  if (!compat && slot != 1) {
    const T P =
        slot == 2 ? horner_model(s.r, c.ep, c.nep, true) : horner_model(s.r, c.la, c.nla, true);
    return P * (s.r * h) + h;
  }
  const T P = horner_model(s.r, c.ha, c.nha, !compat);
  const T t = s.r * h, l = g * row.lo;
  return compat || unfused ? (P * t + l) + h : std::fma(P, t, l) + h;
}

// clang-format off
const uint64_t kScbrtEP[] = {0x3EAAAAAB}, kScbrtLA[] = {0xBDE3A962, 0x3EAAAC91};
const uint64_t kScbrtHA[] = {0xBD288F47, 0x3D7CD6EA, 0xBDE38E39, 0x3EAAAAAB};
const uint64_t kSinvEP[] = {0xBEAAAAAB}, kSinvLA[] = {0xBE30FCD7, 0x3E638E39, 0xBEAAAAAB};
const uint64_t kSinvHA[] = {0x3E137D5E, 0xBE30FCD7, 0x3E638E39, 0xBEAAAAAB};
const uint64_t kSp2o3HA[] = {0x3D4A4F63, 0xBDE39149, 0x3F2AAAAB};
const uint64_t kSp2o3EP[] = {0x3CABC866, 0xBE24E4CE, 0x3F6C7964, 0x3E5D93B4};
const uint64_t kSp2o3LA[] = {0x3A83F4C2, 0xBBAF8E6D, 0x3C663641, 0xBCDC0785,
                             0x3D488A6D, 0xBDE37609, 0x3F2AAA8A, 0x3F800000};
// 1/3, -1/9, 5/81, -10/243, 22/729, -154/6561, 374/19683, -935/59049, highest first.
const uint64_t kDcbrt[] = {0xBF9036DE5C9CC8E7, 0x3F93750AD588F115, 0xBF98090D6221A247,
                           0x3F9EE7113506AC12, 0xBFA511E8D2B3183B, 0x3FAF9ADD3C0CA458,
                           0xBFBC71C71C71C71C, 0x3FD5555555555555};
const uint64_t kDinv[] = {0x3FB791D4F50A7B47, 0xBFB9B33CA7A65562, 0x3FBC67C9DD3D11BB,
                          0xBFBFF4C33F90EF5F, 0x3FC26FABB85D0196, 0xBFC61F9ADD3C0CA3,
                          0x3FCC71C71C71C71C, 0xBFD5555555555555};
const uint64_t kDp2o3EP[] = {0x3FA948B0FCD6E9E0, 0xBFBC71C71C71C71C, 0x3FE5555555555555};
const uint64_t kDp2o3LA[] = {0xBF8C6A85E62359AB, 0x3F93AB53150873BC, 0xBF9D7F79165BAFAF,
                             0x3FA948B0FA0AC59D, 0xBFBC71C71C71D521, 0x3FE5555555555555};
const uint64_t kDp2o3HA[] = {0x3F85A6EAA3EFFAF7, 0xBF8C69D9BF1D426F, 0x3F93AA50B1954E55,
                             0xBF9D7F791D664B46, 0x3FA948B0FCD71F02, 0xBFBC71C71C71CD70,
                             0x3FE5555555555555};
// clang-format on

const CubeCoefficients kScbrt = {kScbrtEP, kScbrtLA, kScbrtHA, 1, 2, 4};
const CubeCoefficients kSinvcbrt = {kSinvEP, kSinvLA, kSinvHA, 1, 3, 4};
const CubeCoefficients kDcbrtC = {kDcbrt + 5, kDcbrt + 1, kDcbrt, 3, 7, 8};
const CubeCoefficients kDinvcbrt = {kDinv + 4, kDinv + 1, kDinv, 4, 7, 8};
const CubeCoefficients kDp2o3 = {kDp2o3EP, kDp2o3LA, kDp2o3HA, 3, 6, 7};

// sPow2o3 EP and LA: 2^(2Q) 2^(2i/3) p, p a polynomial in m (EP) or m - 1.
float spow2o3_model(float x, int slot, bool compat) {
  if (compat || slot == 1)
    return cube_model<float, Cube::two_thirds>(x, slot, compat, false,
                                               {nullptr, nullptr, kSp2o3HA, 0, 0, 3});
  const CubeSplit<float> s = cube_split(x);
  const float remainder = rational_power<float>(1, 2 * s.i, 1, 3, MPFR_RNDN).hi;  // 2^(2i/3)
  const float p =
      slot == 2 ? horner_model(s.m, kSp2o3EP, 4, true) : horner_model(s.m - 1, kSp2o3LA, 8, true);
  return (std::ldexp(1.0f, 2 * s.Q) * remainder) * p;
}

// Three-halves power: the rare-case routine's table path, x = 4^K 2^p m,
// x^(3/2) = 2^(3K) (2^p c_j)^(3/2) (1 + t P(t)); below 2^-83 (2^-680) on
// x 2^60, the result scaled by 2^-90.
template <typename T>
T pow3o2_table_model(T x, bool compat) {
  const bool scaled = x < (sizeof(T) == 4 ? 0x1p-83 : 0x1p-680);
  if (scaled) x *= T(0x1p60);
  const CubeSplit<T> s = cube_split(x);
  const int p = s.U & 1, K = (s.U - p) / 2;
  const uint64_t c5[] = {0xBFC00465, 0x3CC00366, 0xBD800000, 0x3EC00000, 0x3FC00000};
  const uint64_t c8[] = {0x3F68C275DDE58DDE, 0xBF720126FDB2336D, 0x3F7BFFFFED69DBFD,
                         0xBF87FFFFFA12D892, 0x3F980000000016F2, 0xBFB000000000024E,
                         0x3FD8000000000000, 0x3FF8000000000000};
  const T P =
      sizeof(T) == 4 ? horner_model(s.r, c5, 5, !compat) : horner_model(s.r, c8, 8, !compat);
  Pair<T> row = power_row<T, 3, 2, 64, false>(p, s.j);
  if (sizeof(T) == 8 && p == 1 && s.j == 24) row.lo = (T)f64(0xBCBB570206A812D6);  // as tabulated
  const T w = row.hi + (compat ? (s.r * P) * row.hi + row.lo : std::fma(s.r * P, row.hi, row.lo));
  const T y = w * std::ldexp(T(1), 3 * K);
  return scaled ? y * T(0x1p-90) : y;
}

float spow3o2_model(float x, int slot, bool compat) {
  if (x < 0x1p-68f || x > 0x1p84f) return pow3o2_table_model(x, compat);
  if (compat) {
    // sqrt(x) and 1/(2 sqrt(x)), the residual x - s^2 and the error of x s
    // exact from halves of 12 bits.
    const float s = std::sqrt(x), h = 0.5f / s;
    const float sh = (float)truncate_to(s, 12), sl = s - sh;
    const float xh = (float)truncate_to(x, 12), xl = x - xh;
    const float d = ((x - sh * sh) - (sh + sh) * sl) - sl * sl;
    const float P = x * s, err = (((xh * sh - P) + xh * sl) + xl * sh) + xl * sl;
    return P + (err + d * (x * h));
  }
  const float y0 = rsqrt_estimate(x), s = x * y0, h = 0.5f * y0;
  if (slot == 2) return x * s;
  const float e = std::fma(-h, s, 0.5f), s1 = std::fma(s, e, s);
  if (slot == 0) return x * s1;
  const float h1 = std::fma(h, e, h), t = x * h1, d = std::fma(-s1, s1, x);
  return std::fma(s1, x, d * t);
}

// The compatible build's unit-stride kernels: x sqrt(x) from the scalar
// root, for doubles y (S + H rho) 2^(3K) with y S exact in two parts.
double spow3o2_compat_unit(double x, int, bool) {
  const double xd = (float)x;
  return (float)(xd * sqrt_scalar_model(xd, true, true));
}
double dpow3o2_compat_unit(double x, int, bool) {
  const SqrtModelParts r = sqrt_scalar_parts(x, false, true);
  const double P = r.y * r.S, e = std::fma(r.y, r.S, -P);
  const double scale = std::ldexp(1.0, r.K);
  return ((P + (e + r.y * (r.H * r.rho))) * scale * scale) * scale;
}

double dpow3o2_model(double x, int slot, bool compat) {
  if (compat || x < 0x1p-646 || x >= f64(0x6A80000100000000)) return pow3o2_table_model(x, compat);
  int k;
  const float Y = reduced(x, k);
  const double z0 = std::ldexp((double)rsqrt_estimate(Y), -k);
  const double s0 = x * z0, h0 = 0.5 * z0, e0 = std::fma(-h0, s0, 0.5);
  const double g = e0 * std::fma(1.5, e0, 1.0);
  const double s1 = std::fma(g, s0, s0);
  if (slot == 2) return x * s1;
  const double h1 = std::fma(g, h0, h0), e1 = std::fma(-h1, s1, 0.5), s2 = std::fma(e1, s1, s1);
  if (slot == 0) return x * s2;
  const double h2 = std::fma(e1, h1, h1), t = x * h2, d = std::fma(-s2, s2, x);
  return std::fma(s2, x, d * t);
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

// Cube roots and the powers 3/2 and 2/3, over both signs of the normal
// numbers (3/2: the positive numbers with a normal or subnormal power).
template <typename T, Cube kind>
std::function<double(double, int, bool)> cube(const CubeCoefficients &c, bool unfused_tail) {
  return [c, unfused_tail](double x, int slot, bool compat) {
    return (double)cube_model<T, kind>((T)x, slot, compat, unfused_tail && slot == 1, c);
  };
}

const Model kCubeModels[] = {
    {"sCbrt", false, 0x1p-126, 0x1.fffffep127, cube<float, Cube::root>(kScbrt, false),
     cube<float, Cube::root>(kScbrt, true)},
    {"sCbrt", false, -0x1.fffffep127, -0x1p-126, cube<float, Cube::root>(kScbrt, false),
     cube<float, Cube::root>(kScbrt, true)},
    {"dCbrt", true, 0x1p-1022, 0x1.fffffffffffffp1023, cube<double, Cube::root>(kDcbrtC, false),
     cube<double, Cube::root>(kDcbrtC, true)},
    {"dCbrt", true, -0x1.fffffffffffffp1023, -0x1p-1022, cube<double, Cube::root>(kDcbrtC, false),
     cube<double, Cube::root>(kDcbrtC, true)},
    {"sInvCbrt", false, 0x1p-126, 0x1.fffffep127, cube<float, Cube::inverse>(kSinvcbrt, false)},
    {"sInvCbrt", false, -0x1.fffffep127, -0x1p-126, cube<float, Cube::inverse>(kSinvcbrt, false)},
    {"dInvCbrt", true, 0x1p-1022, 0x1.fffffffffffffp1023,
     cube<double, Cube::inverse>(kDinvcbrt, false), cube<double, Cube::inverse>(kDinvcbrt, true)},
    {"dInvCbrt", true, -0x1.fffffffffffffp1023, -0x1p-1022,
     cube<double, Cube::inverse>(kDinvcbrt, false), cube<double, Cube::inverse>(kDinvcbrt, true)},
    {"sPow2o3",
     false,
     0x1p-126,
     0x1.fffffep127,
     [](double x, int sl, bool c) { return s(spow2o3_model, x, sl, c); },
     {},
     32,
     {},
     false},
    {"sPow2o3",
     false,
     -0x1.fffffep127,
     -0x1p-126,
     [](double x, int sl, bool c) { return s(spow2o3_model, x, sl, c); },
     {},
     32,
     {},
     false},
    {"dPow2o3",
     true,
     0x1p-1022,
     0x1.fffffffffffffp1023,
     cube<double, Cube::two_thirds>(kDp2o3, false),
     {},
     32,
     {},
     false},
    {"dPow2o3",
     true,
     -0x1.fffffffffffffp1023,
     -0x1p-1022,
     cube<double, Cube::two_thirds>(kDp2o3, false),
     {},
     32,
     {},
     false},
    {"sPow3o2",
     false,
     0x1p-101,
     f32(0x6A214517),
     [](double x, int sl, bool c) { return s(spow3o2_model, x, sl, c); },
     {},
     32,
     spow3o2_compat_unit},
    {"dPow3o2",
     true,
     f64(0x132FF00000000000),
     f64(0x6A9965FEA53D6E3C),
     dpow3o2_model,
     {},
     32,
     dpow3o2_compat_unit},
};

TEST(RootsModels, CubeRootsAndPowers) { run_models(kCubeModels); }

// The one-element tail of the strided HA kernels of sCbrt, dCbrt and
// dInvCbrt rounds the last product on its own, unlike the vector path, and
// sInvCbrt's fuses it as its vector path does: shown on arguments where the
// two roundings differ.
template <typename T, Cube kind>
void strided_tail(const char *name, const CubeCoefficients &c, bool unfused) {
  std::vector<double> differ;
  for (double x : sample({1.0, 8.0}, sizeof(T) == 4 ? Elem::f32 : Elem::f64, 200000, 5))
    if (cube_model<T, kind>((T)x, 1, false, true, c) !=
        cube_model<T, kind>((T)x, 1, false, false, c))
      differ.push_back(x);
  ASSERT_GE(differ.size(), 10u) << name;
  const bool compat = !CVN_XEL_AVX2;  // rounds every step on its own in both
  for (double x : differ) {
    const T a = (T)x;
    T unit, strided[2];
    unit_kernel<T>(name, XEL_SLOT_HA)(1, &a, &unit);
    strided_kernel<T>(name, XEL_SLOT_HA)(1, &a, 1, strided, 2);
    EXPECT_EQ(bits(unit), bits(cube_model<T, kind>(a, 1, compat, false, c)))
        << name << std::hexfloat << " at " << x;
    EXPECT_EQ(bits(strided[0]), bits(cube_model<T, kind>(a, 1, compat, unfused, c)))
        << name << std::hexfloat << " at " << x;
  }
}

TEST(RootsModels, StridedTailOfTheCubeRoots) {
  strided_tail<float, Cube::root>("sCbrt", kScbrt, true);
  strided_tail<double, Cube::root>("dCbrt", kDcbrtC, true);
  strided_tail<double, Cube::inverse>("dInvCbrt", kDinvcbrt, true);
  strided_tail<float, Cube::inverse>("sInvCbrt", kSinvcbrt, false);
}

// The scalar square root alone, on arguments that only the double-precision
// routine sees in full precision.
TEST(RootsModels, ScalarSquareRoot) {
  const Model huge[] = {{"dSqrt", true, 0x1p1021, 0x1.fffffffffffffp1023, dsqrt_model},
                        {"dSqrt", true, 0x1p-1074, 0x1p-1022, dsqrt_model}};
  run_models(huge);
}

}  // namespace
}  // namespace cvn::test
