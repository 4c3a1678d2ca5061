// Scalar models of the division and power kernels that use no reciprocal
// estimate, written out from their algorithms independently of the
// library's code, their tables computed here by their rules (MPFR): every
// pair of a model's range must give the model's bits exactly, in every slot
// it names and both stride forms.  The models of the compatible build round
// every product and sum that the AVX2 build fuses.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <vector>

#include "models.h"
#include "kernel_calls.h"
#include "edge_cases.h"

namespace cvn::test {
namespace {


// x y + z, fused unless rounded step by step.
double mul_add(double x, double y, double z, bool rounded) {
  return rounded ? x * y + z : std::fma(x, y, z);
}

// ---- Tables by their rules ---------------------------------------------------

// log2 of a rational p/q (or its natural logarithm), to 200 bits.
void log_of(mpfr_t out, double p, double q, bool base2) {
  mpfr_t t;
  mpfr_init2(t, 200);
  mpfr_set_d(out, p, MPFR_RNDN);
  mpfr_set_d(t, q, MPFR_RNDN);
  mpfr_div(out, out, t, MPFR_RNDN);
  if (base2)
    mpfr_log2(out, out, MPFR_RNDN);
  else
    mpfr_log(out, out, MPFR_RNDN);
  mpfr_clear(t);
}

// The double HA reciprocals kappa/(1 + j/1024) to 23 bits, their logarithms
// (less 1 from row 512) as hi (21 significant bits, a multiple of 2^-30, cut
// toward zero) and lo, and the powers 2^(j/128) as hi and lo.
struct DoubleHATables {
  double rcp[1025], hi[1025], lo[1025], exp_hi[128], exp_lo[128];
  DoubleHATables() {
    const double kappa = f64(0x3FF7154740000000);
    mpfr_t v, t;
    mpfr_inits2(200, v, t, (mpfr_ptr)0);
    for (int j = 0; j <= 1024; ++j) {
      mpfr_set_d(v, kappa, MPFR_RNDN);
      mpfr_div_d(v, v, 1 + j / 1024.0, MPFR_RNDN);
      mpfr_prec_round(v, 23, MPFR_RNDN);
      rcp[j] = mpfr_get_d(v, MPFR_RNDN);
      mpfr_set_prec(v, 200);
      log_of(v, kappa, rcp[j], true);
      if (j >= 512) mpfr_sub_ui(v, v, 1, MPFR_RNDN);
      if (mpfr_zero_p(v)) {
        hi[j] = lo[j] = 0;
        continue;
      }
      const long e = mpfr_get_exp(v) - 1;  // |v| in [2^e, 2^(e+1))
      const long unit = std::max(e - 20, -30L);
      mpfr_mul_2si(t, v, -unit, MPFR_RNDN);
      mpfr_trunc(t, t);
      mpfr_mul_2si(t, t, unit, MPFR_RNDN);
      hi[j] = mpfr_get_d(t, MPFR_RNDN);
      mpfr_sub(t, v, t, MPFR_RNDN);
      lo[j] = mpfr_get_d(t, MPFR_RNDN);
    }
    for (int j = 0; j < 128; ++j) {
      mpfr_set_d(v, j / 128.0, MPFR_RNDN);
      mpfr_exp2(v, v, MPFR_RNDN);
      exp_hi[j] = mpfr_get_d(v, MPFR_RNDN);
      mpfr_sub_d(v, v, exp_hi[j], MPFR_RNDN);
      exp_lo[j] = mpfr_get_d(v, MPFR_RNDN);
    }
    mpfr_clears(v, t, (mpfr_ptr)0);
  }
};

// The single HA logarithms ln(512/R) or ln(1024/R) and exponentials
// RN(gamma 2^(j/2048)).
struct SingleHATables {
  double ln[513], exp[2049];
  SingleHATables() {
    const double gamma = f64(0x3FEFFFFFFC27DD9E);
    mpfr_t v;
    mpfr_init2(v, 200);
    for (int R = 512; R <= 1024; ++R) {
      log_of(v, R <= 724 ? 512 : 1024, R, false);
      ln[R - 512] = R == 512 ? -0.0 : mpfr_get_d(v, MPFR_RNDN);
    }
    for (int j = 0; j <= 2048; ++j) {
      mpfr_set_d(v, j / 2048.0, MPFR_RNDN);
      mpfr_exp2(v, v, MPFR_RNDN);
      mpfr_mul_d(v, v, gamma, MPFR_RNDN);
      exp[j] = mpfr_get_d(v, MPFR_RNDN);
    }
    mpfr_clear(v);
  }
};

// ---- Models -------------------------------------------------------------------

std::pair<double, double> sdiv_model(double a, double b, int, bool) {
  return {(float)a / (float)b, 0};
}
std::pair<double, double> ddiv_model(double a, double b, int, bool) { return {a / b, 0}; }

// Single EP: ln a = k ln 2 + ln m, m in [2/3, 4/3), degree 8; e^(b ln a).
std::pair<double, double> spow_ep_model(double ad, double bd, int, bool) {
  const float a = (float)ad, b = (float)bd;
  const int32_t d = (int32_t)(u32(a) - 0x3F2AAAAB);
  const float k = (float)(d >> 23);
  const float r = f32((uint32_t)((d & 0x007FFFFF) + 0x3F2AAAAB)) - 1.0f;
  const uint32_t c[7] = {0xBE1B6A22, 0x3E2DB86B, 0xBE289358, 0x3E4AFB81,
                         0xBE80061D, 0x3EAAAEE7, 0xBF000000};
  float p = std::fma(f32(c[0]), r, f32(c[1]));
  for (int i = 2; i < 7; ++i) p = std::fma(r, p, f32(c[i]));
  float q = r * p;
  q = std::fma(r, q, r);
  q = std::fma(f32(0x35BFBE8E), k, q);
  const float L = std::fma(k, f32(0x3F317200), q);
  const float y = b * L;
  const float s = std::fma(f32(0x3FB8AA3B), y, 0x1.8p23f);
  const float t = std::fma(-f32(0x3F317218), s - 0x1.8p23f, y);
  float e = std::fma(f32(0x3E2963AC), t, f32(0x3F00F2D6));
  e = std::fma(t, e, f32(0x3F8003DE));
  e = std::fma(t, e, 1.0f);
  return {f32(u32(e) + (u32(s) << 23)), 0};
}

// Single HA of the compatible build: the nearest integer R to 1/m by
// division, everything rounded step by step, in double.
std::pair<double, double> spow_compat_model(double ad, double bd, int, bool) {
  static const SingleHATables T;
  const double A = (float)ad, B = (float)bd;
  const double m = f64((u64(A) & 0x000FFFFFFFFFFFFF) | 0x3F50000000000000);
  const double R = (1.0 / m + 0x1.8p52) - 0x1.8p52;
  const double u = m * R - 1.0;
  const double E = (double)(u64(A) >> 52);
  const double k = E - (R > 724 ? 1023 : 1022);
  const double P = u + (f64(0x3FD55555555543C5) * u + f64(0xBFDFFFFFFFFFF81F)) * (u * u);
  const double L = (T.ln[(int)R - 512] + P) + k * f64(0x3FE62E42FEFA39EF);
  const double w = (L * B) * f64(0x40A71547652B82FE);
  const double S = (w - 0.5) + 0x1.8p52, t = w - (S - 0x1.8p52);
  const double Tj = T.exp[u64(S) & 2047];
  const double F = Tj * (t * f64(0x3F362F3904051FA1)) + Tj;
  return {(float)f64(u64(F) + ((u64(S) >> 11) << 52)), 0};
}

// Double HA; `strided_tail` is the strided kernels' single elements.
std::pair<double, double> dpow_ha(double a, double b, bool rounded, bool strided_tail) {
  static const DoubleHATables T;
  const bool fused_tail = !rounded && !strided_tail;
  auto cut = [](double v) { return f64(u64(v) & 0xFFFFFFFFF8000000); };
  const int32_t H = (int32_t)(u64(a) >> 32);
  const int j = ((H & 0xFFE00) + 0x200) >> 10;
  const double k = (double)((H - 0x3FE7FE00) >> 20);
  const double m = f64((u64(a) & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000), r = T.rcp[j];
  const double mr = m * r, mh = cut(m), ml = m - mh;
  const double err = mul_add(ml, r, mul_add(mh, r, -mr, rounded), rounded);
  const double M = mr - f64(0x3FF7154740000000), K = k + T.hi[j];
  const double S = M + K, S2 = err + S;
  const double lambda = ((M + (K - S)) + (err + (S - S2))) + T.lo[j];
  const double Mp = M + err;
  double q = f64(0xBF9B4EA0E9419F52);
  for (uint64_t c : {0x3FA7A334DDFC9F86ULL, 0xBFB550472A8BB463ULL, 0x3FC47FD462B3B816ULL,
                     0xBFD62E4346694107ULL, 0x3E79C3A6966457EEULL})
    q = mul_add(q, Mp, f64(c), rounded);
  q = mul_add(q, Mp, lambda, rounded);
  const double L = S2 + q, Llo = q - (L - S2);
  const double Lh = cut(L), Ll = L - Lh, bh = cut(b), bl = b - bh;
  const double Pi = Lh * bh;
  const double rho = mul_add(bl, Lh, mul_add(bh, Ll, Ll * bl, rounded), rounded) + b * Llo;
  const double Z = Pi + 0x1.8p45;
  const double t = (Pi - (Z - 0x1.8p45)) + rho;
  const int32_t N = (int32_t)u64(Z);
  const double scale = f64((uint64_t)((((uint32_t)N << 13) + 0x3FF00000) & 0xFFF00000) << 32);
  const double Eh = T.exp_hi[N & 127], El = T.exp_lo[N & 127];
  const double t2 = t * t, t4 = t2 * t2;
  const double e54 = mul_add(f64(0x3F55D87FE78A6731), t, f64(0x3F83B2AB6FBA4E77), rounded);
  const double e32 = mul_add(f64(0x3FAC6B08D704A0BF), t, f64(0x3FCEBFBDFF82C58E), rounded);
  double v = mul_add(t4 * e54, Eh, El, !fused_tail);
  v = mul_add(t2 * e32, Eh, v, !fused_tail);
  v = v + (t * f64(0x3FE62E42FEFA39EF)) * Eh;
  return {scale * (v + Eh), 0};
}

std::pair<double, double> dpow_ha_model(double a, double b, int, bool compat) {
  return dpow_ha(a, b, compat, false);
}

// clang-format off
const PairModel kModels[] = {
  {"sDiv", {-1e30, -1e30}, {1e30, 1e30}, sdiv_model, HA},
  {"sDiv", {0.5, 0.5}, {2.0, 2.0}, sdiv_model, HA},
  {"dDiv", {-1e300, -1e300}, {1e300, 1e300}, ddiv_model, LA | HA},
  {"dDiv", {0.5, 0.5}, {2.0, 2.0}, ddiv_model, LA | HA},
  {"sPow", {0.5, -20.0}, {4.0, 20.0}, spow_ep_model, EP, AVX2},
  {"sPowr", {1e-10, -3.0}, {1e10, 3.0}, spow_ep_model, EP, AVX2},
  {"sPow", {0.5, -20.0}, {4.0, 20.0}, spow_compat_model, ALL, CMPT},
  {"sPowr", {1e-10, -3.0}, {1e10, 3.0}, spow_compat_model, ALL, CMPT},
  {"dPow", {0.5, -100.0}, {4.0, 100.0}, dpow_ha_model, HA},
  {"dPowr", {1e-100, -2.0}, {1e100, 2.0}, dpow_ha_model, HA},
};
// clang-format on

TEST(DivPowModels, EveryKernelWithoutAnEstimateBitForBit) { run_models(kModels); }

// The strided dPow HA kernels compute the elements after their last full
// pass of 16 on one lane, with the last step's products and sums rounded
// separately.
TEST(DivPowModels, StridedSingleElementsOfDoubleHA) {
  const int n = 16 + 7;
  std::vector<double> a(n), b(n), r(2 * n);
  for (int i = 0; i < n; ++i) a[i] = 0.6 + 0.137 * i, b[i] = -7.3 + 0.71 * i;
  for (const char *name : {"dPow", "dPowr"}) {
    kernel_of<TwoArgumentStridedKernel<double>>(name, true, XEL_SLOT_HA)(n, a.data(), 1, b.data(),
                                                                         1, r.data(), 2);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(bits(r[2 * i]), bits(dpow_ha(a[i], b[i], !CVN_XEL_AVX2, i >= 16).first))
          << name << " element " << i;
  }
}

}  // namespace
}  // namespace cvn::test
