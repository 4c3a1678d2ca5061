// The double-precision normal distribution function: its edge values,
// thresholds and statuses in every slot and form (edge_cases.h), scalar
// models of every kernel whose table rows come from MPFR by their rules,
// and the EP slot's relative bound against MPFR.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <vector>

#include "model_helpers.h"
#include "models.h"
#include "edge_cases.h"
#include "support/erf_reference.h"
#include "support/ulp.h"

namespace cvn::test {
namespace {

using namespace model;

// ---- Edge values, thresholds and statuses -----------------------------------

constexpr unsigned LAHA = LA | HA;

// Two tables are merged here: the first is taken as written, while the second is expanded so that
// its last-bit values are demanded only where the kernel is accurate enough to give them.
std::vector<Case> cases() {
  // clang-format off
  const Case all[] = {
    {"dCdfNorm", 0x0000000000000000, Expect::bits, 0x3FE0000000000000, 0, 0},
    {"dCdfNorm", 0x8000000000000000, Expect::bits, 0x3FE0000000000000, 0, 0},
    {"dCdfNorm", 0x3C80000000000000, Expect::bits, 0x3FE0000000000000, 0, 0},  // 2^-55
    {"dCdfNorm", 0xBC80000000000000, Expect::bits, 0x3FE0000000000000, 0, 0},
    {"dCdfNorm", 0x0000000000000001, Expect::bits, 0x3FE0000000000000, 0, 0},
    {"dCdfNorm", 0x402099999999999A, Expect::bits, 0x3FF0000000000000, 0, 0},  // 8.3
    {"dCdfNorm", 0x4044000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},  // 40
    {"dCdfNorm", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x3FF0000000000000, 0, 0},
    {"dCdfNorm", 0x7FF0000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
    // -Inf and NaNs with the sign bit set reach HA's last row, (2^-1022, 0),
    // whose scaled-back value underflows before the rare-case routine
    // replaces it.
    {"dCdfNorm", 0xFFF0000000000000, Expect::bits, 0x0000000000000000, 0, 0, 0, ALL, BOTH, UE},
    {"dCdfNorm", 0x7FF8000000012345, Expect::bits, 0x7FF8000000012345, 0, 0},
    {"dCdfNorm", 0xFFF8000000012345, Expect::bits, 0xFFF8000000012345, 0, 0, 0, ALL, BOTH, UE},
    {"dCdfNorm", 0x7FF0000000012345, Expect::bits, 0x7FF8000000012345, 0, IE},
    // The last non-zero result, then underflow reported.
    {"dCdfNorm", 0xC0433E21DC3F3BD7, Expect::bits, 0x0000000000000001, 0, UE},
    {"dCdfNorm", 0xC0433E21DC3F3BD7, Expect::bits, 0x0000000000000000, 0, UE, FLUSH},
    {"dCdfNorm", 0xC0433E21DC3F3BD8, Expect::bits, 0x0000000000000000, 4, UE},
    {"dCdfNorm", 0xC044000000000000, Expect::bits, 0x0000000000000000, 4, UE},  // -40
    {"dCdfNorm", 0xFFEFFFFFFFFFFFFF, Expect::bits, 0x0000000000000000, 4, UE},
    {"dCdfNorm", 0xC044000000000000, Expect::bits, 0x0000000000000000, 0, UE, NOERR},
    // Subnormal results from the vector path, without report.
    {"dCdfNorm", 0xC043000000000000, Expect::bits, 0x00000000037B23B8, 0, UE},  // -38
    {"dCdfNorm", 0xC043000000000000, Expect::bits, 0x0000000000000000, 0, UE, FLUSH},
    {"dCdfNorm", 0xC0433E21DC3F3BD6, Expect::subnormal, 0, 0, UE, 0, LAHA},  // EP: 0 or 2^-1074
  };
  // Quoted values of the HA and LA slots (every slot of the compatible build).
  const Case quoted[] = {
    {"dCdfNorm", 0x402095B059D67C4C, Expect::bits, 0x3FEFFFFFFFFFFFFF, 0, 0},  // 8.292361075813595
    {"dCdfNorm", 0x402095B059D67C4D, Expect::bits, 0x3FF0000000000000, 0, 0},
    {"dCdfNorm", 0xBFF0000000000000, Expect::bits, 0x3FC44ED0BB7CB20B, 0, 0},  // -1
    {"dCdfNorm", 0x3FF0000000000000, Expect::bits, 0x3FEAEC4BD120D37D, 0, 0},  // 1
    {"dCdfNorm", 0xC014000000000000, Expect::bits, 0x3E933CA2F2133831, 0, 0},  // -5
    {"dCdfNorm", 0xC024000000000000, Expect::bits, 0x3B226C75E84FB10D, 0, 0},  // -10
    {"dCdfNorm", 0xC042800000000000, Expect::bits, 0x01CEACCC6BFEB0AF, 0, 0},  // -37
  };
  // clang-format on
  std::vector<Case> out(std::begin(all), std::end(all));
  // Each quoted row becomes two cases. The AVX2 build is held to it in the LA and HA slots alone,
  // as EP may differ in the last bits; the compatible build runs the HA algorithm in every slot,
  // so all of them must match. The loop works on a copy, so the second push only has to overwrite
  // both fields.
  for (Case c : quoted) {
    c.slots = LAHA;
    c.builds = AVX2;
    out.push_back(c);
    c.slots = ALL;
    c.builds = CMPT;
    out.push_back(c);
  }
  // Set after the merge so that rows from both tables get the same ordinary argument.
  for (Case &c : out) c.ordinary = 0xBFF8000000000000;  // -1.5
  return out;
}

TEST(DCdfNorm, EdgeValuesThresholdsAndStatuses) {
  const std::vector<Case> all = cases();
  run_edge_cases(all.data(), all.data() + all.size());
}

// ---- Scalar models -------------------------------------------------------------

// 2^128 Q(i/n) and 2^128 phi(i/n), Q(y) = erfc(y/sqrt(2))/2, exact to 300 bits.
struct Scaled {
  // The factor 2^128 keeps the far tail in the normal range: Q near 38.48 is about 2^-1074, which
  // as a double would have one significant bit, but scaled it is near 2^-946 and keeps all 53.
  Mp q, phi;
  // The statement order matters because the three variables are reused: phi must take y^2 while q
  // still holds y, and s holds sqrt(2) until erfc's argument is formed, then sqrt(2 pi).
  Scaled(int i, int n) {
    Mp s;
    mpfr_set_ui(s.get(), 2, MPFR_RNDN);
    mpfr_sqrt(s.get(), s.get(), MPFR_RNDN);
    mpfr_set_si(q.get(), i, MPFR_RNDN);
    mpfr_div_si(q.get(), q.get(), n, MPFR_RNDN);
    mpfr_sqr(phi.get(), q.get(), MPFR_RNDN);  // y^2
    mpfr_div(q.get(), q.get(), s.get(), MPFR_RNDN);
    mpfr_erfc(q.get(), q.get(), MPFR_RNDN);
    // 127 rather than 128, because the half in erfc(y/sqrt(2))/2 is folded into the scaling. For i
    // = 0 this gives exactly 2^127, that is Q(0) = 1/2.
    mpfr_mul_2si(q.get(), q.get(), 127, MPFR_RNDN);
    mpfr_div_si(phi.get(), phi.get(), -2, MPFR_RNDN);
    mpfr_exp(phi.get(), phi.get(), MPFR_RNDN);
    mpfr_const_pi(s.get(), MPFR_RNDN);
    mpfr_mul_2si(s.get(), s.get(), 1, MPFR_RNDN);
    mpfr_sqrt(s.get(), s.get(), MPFR_RNDN);
    mpfr_div(phi.get(), phi.get(), s.get(), MPFR_RNDN);
    mpfr_mul_2si(phi.get(), phi.get(), 128, MPFR_RNDN);
  }
};

// One table row around y0 = i/n: T0 is the scaled Q(y0) and T1 the scaled density, which is minus
// the slope of Q there.
struct Row {
  bool made = false;
  double T0 = 0, T1 = 0, k = 0;  // k: HA's correction times 2^-61
};

// Row i of the grid of step 1/n (the last row, `rows` - 1, is the end row):
// rounded to nearest, or HA's (T0 toward zero, T1, k).
const Row &row(int i, int n, int rows, bool ha) {
  // Rows are built on first use, since each needs several MPFR calls. The sizes are clamp * n + 1:
  // 38.5 * 64 + 1 = 2465 and 38.4921875 * 128 + 1 = 4928. The vectors never grow, so returned
  // references stay valid.
  static std::vector<Row> cache[3] = {std::vector<Row>(2465), std::vector<Row>(4928),
                                      std::vector<Row>(4928)};
  Row &r = cache[n == 64 ? 0 : ha ? 2 : 1][i];
  if (r.made) return r;
  r.made = true;
  // T1 and k stay 0 in the end row, so whatever the polynomials give is multiplied away and V is
  // T0 itself.
  if (i == rows - 1) {
    r.T0 = ha ? 0x1p-1022 : 0.0;
    return r;
  }
  Scaled v(i, n);
  r.T1 = mpfr_get_d(v.phi.get(), MPFR_RNDN);
  if (!ha) {
    r.T0 = mpfr_get_d(v.q.get(), MPFR_RNDN);
    return r;
  }
  // Rounding toward zero leaves a remainder q - T0 that is never negative. It is stored in units
  // of T1 * 2^-61, so T0 + k * T1 restores Q(y0) well beyond double precision, and k can join the
  // other terms that ha_model multiplies by T1.
  r.T0 = mpfr_get_d(v.q.get(), MPFR_RNDZ);
  Mp k;
  mpfr_sub_d(k.get(), v.q.get(), r.T0, MPFR_RNDN);
  mpfr_mul_2si(k.get(), k.get(), 61, MPFR_RNDN);
  mpfr_div_d(k.get(), k.get(), r.T1, MPFR_RNDN);
  mpfr_rint(k.get(), k.get(), MPFR_RNDN);
  r.k = std::ldexp(mpfr_get_d(k.get(), MPFR_RNDN), -61);
  return r;
}

// Horner from the constant term's end: c[0] is the highest coefficient.
template <size_t N>
double poly(const double (&c)[N], double t, bool compat) {
  double p = c[0];
  for (size_t j = 1; j < N; ++j) p = mad(p, t, c[j], compat);
  return p;
}

// The published series, highest degree first.
const double kEpS0[] = {-2.4914234950031343e-05, 0.00019928882331276897, -0.0013888741291414501,
                        0.0083332538617517729, -0.041666667310122252, 0.166666668468198};
// With t = y0 d, Q(y0 + d) = Q(y0) - phi(y0) d (1 + R), where R comes from integrating e^(-y0 s -
// s^2/2) over s from 0 to d. The S0 sets hold the terms in t alone, near 1/6, -1/24, 1/120; S1, S2
// and S3 belong to d^2, d^4 and d^6.
const double kEpS1[] = {0.014031116148495016, -0.050541907071994921, 0.12499139258046472,
                        -0.16665437033398192};
const double kLaS0[] = {-2.7583350893914007e-07, 2.7582877546535433e-06, -2.4801575769844717e-05,
                        0.00019841261152255243, -0.0013888888891016096, 0.008333333334427321,
                        -0.041666666666665256, 0.16666666666666294};
const double kLaS1[] = {-7.7275531694489646e-05, 0.00052162071005053398, -0.0029761867098294561,
                        0.013888871042027833, -0.050000000041038495, 0.12500000010111867};
// Starts near 1/40, the d^4 term at t = 0: e^(-s^2/2) contributes s^4/8, whose integral is d^5/40,
// and one d is factored out.
const double kLaS2[] = {-0.0026112560247965886, 0.0089548297114973568, -0.020833226189996747,
                        0.024999851187922896};
const double kHaS0[] = {2.5073952525948113e-08, -2.758098356148715e-07, 2.7557308290872694e-06,
                        -2.4801577915714438e-05, 0.00019841269843700845, -0.0013888888890408243,
                        0.0083333333333331077, -0.041666666666665804, 0.16666666666666666};
const double kHaS1[] = {9.9336526732409343e-06, -7.726274292936357e-05, 0.00052083283173702522,
                        -0.0029761875792573707, 0.013888888896244605, -0.050000000026261746,
                        0.12499999999996969};
const double kHaS2[] = {0.00057995664314885824, -0.0026100735566542996, 0.0089285450553315548,
                        -0.020833266384582005, 0.025000000091961638};
const double kHaS3[] = {0.0026199333631322795, -0.0030024730878838897};

// t is the product of the grid point and d, and d2 is d squared; |d| is at most 1/(2n).
struct Point {
  int i;
  double d, t, d2;
};
// y = min(|x|, clamp) = i/n + d, i to nearest (ties to even), d from
// max(y, 2^-128).
Point reduce(double x, double clamp, int n) {
  // Worked for x = -1.0078125 and n = 64: y * n = 64.5 ties to the even 64, so the grid point is 1
  // and d = 0.0078125. The sign is dropped here and comes back only in result().
  const double y = std::fmin(std::fabs(x), clamp);
  const double x0 = std::nearbyint(y * n) / n;
  // The floor matters only in row 0, where it keeps d * d at 2^-256 or above instead of
  // underflowing. There T0 is 2^127, so a d of 2^-128 is lost in rounding and zero still gives
  // exactly 1/2.
  const double d = std::fmax(y, 0x1p-128) - x0;
  return {(int)(x0 * n), d, x0 * d, d * d};
}

// Q for x with the sign bit set, 1 - Q otherwise, V = 2^128 Q, one rounding.
double result(double V, double x, bool compat) {
  // signbit rather than x < 0 sends -0 down the Q branch; both branches give 1/2 there.
  const double s = std::signbit(x) ? 0x1p-128 : -0x1p-128;
  // Without a fused step, 1 - Q is formed at the scaled size: only the addition to -2^128 rounds,
  // and the power of two then scales exactly. For x = 0, -2^128 + 2^127 = -2^127, which becomes
  // 0.5.
  if (compat) return s * ((std::signbit(x) ? 0.0 : -0x1p128) + V);
  return std::fma(V, s, std::signbit(x) ? 0.0 : 1.0);
}

// The clamp 38.5 is row 2464, the end row of the 1/64 grid. The order of the fused operations is
// part of the model, since regrouping them can change the last bit.
double ep_model(double x) {
  const Point p = reduce(x, 38.5, 64);
  const Row &r = row(p.i, 64, 2465, false);
  const double R = std::fma(poly(kEpS0, p.t, false), p.t * p.t,
                            std::fma(p.t, -0.49999999999533284, p.d2 * poly(kEpS1, p.t, false)));
  // u is the first-order step T1 * d, and fma(R, u, u) is u (1 + R) with one rounding.
  const double u = p.d * r.T1;
  return result(r.T0 - std::fma(R, u, u), x, false);
}

double la_model(double x) {
  const Point p = reduce(x, 38.4921875, 128);
  const Row &r = row(p.i, 128, 4928, false);
  // c gathers the d^2 coefficient at t = 0, about -1/6, with the d^4 terms; b then adds the mixed
  // terms and -t/2, and R the terms in t alone.
  const double c = std::fma(poly(kLaS2, p.t, false), p.d2, -0.16666666666659227);
  const double b = std::fma(std::fma(poly(kLaS1, p.t, false), p.t, c), p.d2, -(0.5 * p.t));
  const double R = std::fma(poly(kLaS0, p.t, false), p.t * p.t, b);
  const double u = p.d * r.T1;
  return result(r.T0 - std::fma(R, u, u), x, false);
}

// Computes T0 - T1 d - T1 w in two parts: a rounded head hi, and a tail holding the rounding error
// of hi together with T1 w. The tail is subtracted last, so that one final rounding decides nearly
// all of the error.
double ha_model(double x, bool compat) {
  const Point p = reduce(x, 38.4921875, 128);
  const Row &r = row(p.i, 128, 4928, true);
  const double d = p.d, t = p.t, d2 = p.d2;
  const double a = mad(poly(kHaS0, t, compat), t * t, -(0.5 * t), compat);
  const double c = mad(mad(poly(kHaS3, t, compat), d2, poly(kHaS2, t, compat), compat), d2,
                       -0.16666666666662946, compat);
  const double b = mad(poly(kHaS1, t, compat), t, c, compat);
  // w is d R - k: the higher-order terms and the table's correction share the factor T1, and the
  // minus sign on k turns into + k T1 when V is formed.
  const double w = mad(a, d, mad(b, d * d2, -r.k, compat), compat);
  double V;
  if (compat) {
    // Here the error of T1 * d cannot come from a fused operation, so T1 is split: head keeps its
    // top nine fraction bits, and (T1 - head) * d goes to the tail. prod - (T0 - hi) recovers what
    // the subtraction rounded off, which relies on prod being smaller than T0.
    const double head = f64(bits(r.T1) & 0xFFFFF80000000000), prod = head * d, hi = r.T0 - prod;
    V = hi - (((prod - (r.T0 - hi)) + (r.T1 - head) * d) + r.T1 * w);
  } else {
    // e is the part of T1 * d that hi lost, obtained by fusing the same product with T0 - hi.
    const double hi = std::fma(-r.T1, d, r.T0), e = std::fma(r.T1, d, -(r.T0 - hi));
    V = hi - std::fma(w, r.T1, e);
  }
  return result(V, x, compat);
}

// Slots are 0 for LA, 1 for HA and 2 for EP; the compatible build uses the HA model whatever the
// slot.
double model(double x, int slot, bool compat) {
  if (compat || slot == 1) return ha_model(x, compat);
  return slot == 0 ? la_model(x) : ep_model(x);
}

// The lower limit is about where the edge cases have their last non-zero result.
TEST(DCdfNorm, KernelsFollowTheirModels) {
  const Model models[] = {
      {"dCdfNorm", true, -38.4854083355673, 40.0, model, {}, 16},
      {"dCdfNorm", true, -38.4854083355673, -30.0, model, {}, 16},  // the last rows
      {"dCdfNorm", true, 0.5, 9.0, model, {}, 16},                   // 1 - Q
  };
  run_models(models);
}

// ---- EP: relative error 2^-30 where the result is normal ----------------------

TEST(DCdfNorm, ExtendedPrecisionWithinItsRelativeBound) {
  const UnaryFunction f{"dCdfNorm", Elem::f64, normal_cdf, {}, {}};
  std::vector<double> args = sample({-37.5, 8.3}, Elem::f64, 6000, 5);
  // A second sample from the negative side alone, where the result is Q itself and can be tiny, so
  // that a relative bound is hardest to meet.
  const std::vector<double> more = sample({-37.5, -0.5}, Elem::f64, 6000, 6);
  args.insert(args.end(), more.begin(), more.end());
  const References exact(f, args);
  for (bool strided : {false, true}) {
    const std::vector<double> got = call_unary(f, 2, strided, args);
    double worst = 0;
    for (size_t i = 0; i < args.size(); ++i) {
      const double want = mpfr_get_d(exact[i], MPFR_RNDN);
      // Guards the division below: a subnormal reference has too few bits for a relative error. At
      // -37.5 the result is still about 2^-1021, just inside the normal range.
      ASSERT_GE(want, 0x1p-1022) << args[i];
      worst = std::fmax(worst, std::fabs(got[i] - want) / want);
    }
    EXPECT_LE(worst, 0x1p-30) << (strided ? "strided" : "unit");
  }
}

}  // namespace
}  // namespace cvn::test
