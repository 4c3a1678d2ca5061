// Scalar models of the Exp2, Exp10 and Expm1 kernels on the arguments their
// vector paths finish (models.h), written from the algorithms' statements:
// integer k and its parts by plain arithmetic, powers of two by ldexp, the
// tables from MPFR by their rules.
#include <gtest/gtest.h>

#include <vector>

#include "model_helpers.h"
#include "models.h"

namespace cvn::test {
namespace {

using namespace model;

// 2^(j/n), j = 0 .. n-1: hi = RN(2^(j/n)) and the absolute remainder, in
// the precision T.
template <typename T>
struct Pow2Table {
  std::vector<T> hi, lo;
  explicit Pow2Table(int n) : hi(n), lo(n) {
    // Entry 0 is exactly 1 with remainder 0. The float case reads v.f() rather than narrowing
    // v.d(), because passing through double would round twice.
    for (int j = 0; j < n; ++j) {
      Mp v;
      Mp::pow2(v, j, n);
      hi[j] = sizeof(T) == 4 ? (T)v.f() : (T)v.d();
      v.sub(hi[j]);
      lo[j] = sizeof(T) == 4 ? (T)v.f() : (T)v.d();
    }
  }
};

// 2^(j/n) = head + tail with head = 1 + (2^(j/n) - 1) to a multiple of 2^e.
template <typename T>
struct HeadTable {
  std::vector<T> head, tail;
  HeadTable(int n, int e) : head(n), tail(n) {
    for (int j = 0; j < n; ++j) {
      Mp v;
      Mp::pow2(v, j, n);
      v.sub(1.0);
      // The head keeps 1 - e significant bits, so its product with a shortened reduced argument
      // can be exact; a change of e has to go together with the masks used in the Expm1 models.
      head[j] = (T)(1.0 + v.multiple(e));
      // At this point v holds 2^(j/n) - 1, so the head is taken off without its 1; the tail is
      // what is left.
      v.sub(head[j] - 1.0);
      tail[j] = sizeof(T) == 4 ? (T)v.f() : (T)v.d();
    }
  }
};

// ---- Exp2, Exp10 --------------------------------------------------------------

float sexp2_model(float x, bool compat) {
  static const Pow2Table<float> T(64);
  const float S = 196608.0f;  // 1.5 2^17
  // Floats near 1.5 2^17 are 1/64 apart, so adding and subtracting S rounds x to a multiple of
  // 1/64. For x = 1.3 this gives N = 83/64, hence n = 83, j = 19 and the power of two n >> 6 = 1.
  const float N = (x + S) - S, r = x - N;
  const int n = (int)(N * 64), j = n & 63;
  const float m = r * mad(f32(0x3E75FDFC), r, f32(0x3F317243), compat);
  // The small terms are summed before the large T.hi[j] is added, otherwise T.lo[j] would be lost
  // below its last place.
  return std::ldexp(mad(m, T.hi[j], T.lo[j], compat) + T.hi[j], n >> 6);
}

float sexp10_model(float x, bool compat) {
  static const Pow2Table<float> T(128);
  const float S = 12582912.0f;
  const float N = mad(x, f32(0x43D49A78), S, compat) - S;
  const float r = mad(-N, f32(0xB5FB2BD8), mad(-N, f32(0x3B1A4000), x, compat), compat);
  // The mask and the shift both work downwards for negative n: n = -1 gives j = 127 and n >> 7 =
  // -1, that is 2^(127/128) / 2.
  const int n = (int)N, j = n & 127;
  const float m = r * mad(f32(0x4029A929), r, f32(0x40135D97), compat);
  return std::ldexp(mad(m, T.hi[j], T.lo[j], compat) + T.hi[j], n >> 7);
}

double dexp2_model(double x, bool compat) {
  static const Pow2Table<double> T(64);
  const uint64_t A[] = {0x3F55D870C4D8440A, 0x3F83B2AD33F8B48B, 0x3FAC6B08D7076268,
                        0x3FCEBFBDFF82A23A, 0x3FE62E42FEFA39EF};
  // The same rounding to 1/64 as in sexp2_model, since doubles near 1.5 2^46 are 2^-6 apart.
  const double S = 0x1.8p46;
  const double k = (x + S) - S, r = x - k;
  const long n = (long)(k * 64), j = n & 63;
  const double q = r * horner(r, A, compat);
  return std::ldexp(mad(T.hi[j], q, T.lo[j], compat) + T.hi[j], (int)(n >> 6));
}

double dexp10_model(double x, bool compat) {
  static const Pow2Table<double> T(128);
  const uint64_t C[] = {0x3FE144C03EFAFB54, 0x3FF2BD767584DB59, 0x4000470591CCEA8B,
                        0x40053524C73CE8E3, 0x40026BB1BBB55516};
  const double S = f64(0x4338800000000000);
  const double N = mad(x, f64(0x407A934F0979A371), S, compat) - S;
  const double r = mad(-N, f64(0xBD10C0219DC1DA99), mad(-N, f64(0x3F63441350A00000), x, compat), compat);
  const long n = (long)N, j = n & 127;
  const double q = r * horner(r, C, compat);
  return std::ldexp(mad(T.hi[j], q, T.lo[j], compat) + T.hi[j], (int)(n >> 7));
}

// ---- Rare cases of Exp2 and Exp10: 2^(j/64) with a relative correction --------

struct RelativeTable {
  double hi[64], lo[64];
  RelativeTable() {
    for (int j = 0; j < 64; ++j) {
      Mp v;
      Mp::pow2(v, j, 64);
      hi[j] = v.d();
      // The correction is relative here, 2^(j/64) = hi (1 + lo), unlike the absolute one of
      // Pow2Table. It is therefore added to the polynomial before the multiplication by hi, and
      // the two kinds of table can't be exchanged.
      mpfr_div_d(v.get(), v.get(), hi[j], MPFR_RNDN);
      v.sub(1.0);
      lo[j] = v.d();
    }
  }
};

// 2^x = 2^M w with x = M + j/64 + r.
double exp2_rare_w(double x, int &M, bool compat) {
  static const RelativeTable T;
  const uint64_t c[] = {0x3F55D870C4D8440A, 0x3F83B2AD33F8B48B, 0x3FAC6B08D7076268,
                        0x3FCEBFBDFF82A23A, 0x3FE62E42FEFA39EF};
  // Scaling by 64 is exact, so only nearbyint rounds, and r is at most 1/128 in size. For x =
  // 126.5, n = 8096, which splits into M = 126 and table index 32.
  const double n = std::nearbyint(x * 64), r = x - n / 64;
  const long N = (long)n;
  M = (int)(N >> 6);
  const double p = horner(r, c, compat);
  return mad(mad(p, r, T.lo[N & 63], compat), T.hi[N & 63], T.hi[N & 63], compat);
}

float sexp2_rare_model(float x, bool compat) {
  int M;
  const double w = exp2_rare_w(x, M, compat);
  // The work is done in double, whose range easily holds 2^M here, so the cast is the only
  // rounding to float, also for subnormal results.
  return (float)std::ldexp(w, M);
}

double dexp2_rare_model(double x, bool compat) {
  int M;
  const double w = exp2_rare_w(x, M, compat);
  // M reaches 1024 for x just below 1024: 1023.999 * 64 rounds to 65536. Then w is slightly under
  // 1, and scaling by 2^1023 and doubling stays finite.
  if (x >= -1022) return M <= 1023 ? std::ldexp(w, M) : std::ldexp(w, 1023) * 2;
  return std::ldexp(w, M + 100) * 0x1p-100;  // one rounding, into the subnormals
}

// 10^x = 2^M hi (1 + q) with x = (64 M + j) log10(2)/64 + r, the high part of
// log10(2)/64 first.
double exp10_rare_q(double x, int &M, double &hi, bool compat) {
  static const RelativeTable T;
  const uint64_t d[] = {0x3FE1427C87C70A85, 0x3FF2BD77B840F0BF, 0x4000470591E2BC10,
                        0x40053524C73CD20A, 0x40026BB1BBB55515};
  const double k = std::nearbyint(x * f64(0x406A934F0979A371));
  const double L1 = f64(0x3F734413509F0000), L2 = f64(0x3D1E7FBCC47C4ACD);
  // The large part k L1 cancels against x first and the small k L2 corrects what remains. The
  // compat form rounds each product and each difference; the fused form rounds once per step.
  const double r = compat ? (x - k * L1) - k * L2 : std::fma(-k, L2, std::fma(-k, L1, x));
  const long N = (long)k;
  M = (int)(N >> 6);
  hi = T.hi[N & 63];
  return mad(horner(r, d, compat), r, T.lo[N & 63], compat);
}

float sexp10_rare_model(float x, bool compat) {
  int M;
  double hi;
  const double q = exp10_rare_q(x, M, hi, compat);
  return (float)std::ldexp(mad(q, hi, hi, compat), M);
}

double dexp10_rare_model(double x, bool compat) {
  int M;
  double hi;
  const double v = exp10_rare_q(x, M, hi, compat) * hi;
  if (x >= f64(0xC0733A7146F72A41)) return M <= 1023 ? std::ldexp(v + hi, M) : std::ldexp(v + hi, 1023) * 2;
  // Formed at 2^60 times its size, split into a head of about 21 bits and the
  // rest, so that it rounds once into the subnormals.
  const double g = std::ldexp(1.0, M + 60), p1 = v * g, p2 = g * hi, S = p1 + p2;
  if (M <= -1033) return S * 0x1p-60;
  // d is the rounding error of S, valid because p2 is the larger term. Adding and removing c cuts
  // S short: for S = 1, c is 1.5 2^32, where doubles are 2^-20 apart. The short h scales down
  // exactly, which leaves the rounding to l.
  const double d = (p2 - S) + p1, c = S * 0x1.8p32, h = (S + c) - c, l = (S - h) + d;
  return h * 0x1p-60 + l * 0x1p-60;
}

// ---- Expm1 ----------------------------------------------------------------------

// The HA combination of both precisions: (T - 1) + T (e^r - 1) with T = Thi +
// Tlo and e^r - 1 = rh + P, the errors of Thi - 1 and of the head sum kept.
template <typename T>
T expm1_ha_sum(T Thi, T Tlo, T rh, T P, bool compat) {
  const T A = Thi - 1, B = Thi * rh, S1 = B + A;
  // The error of Thi - 1 is recovered by starting from the larger operand, hence the two orders
  // around Thi = 1. For Thi = 1 itself, A, e1 and e2 are all zero and S1 is just rh.
  const T e1 = Thi <= 1 ? Thi + (-1 - A) : -1 + (Thi - A);
  const T e2 = B + (A - S1);
  return S1 + (mad(Thi, P, e2, compat) + mad(Tlo, rh + P, Tlo + e1, compat));
}

// Slot 2 and slot 0 have shorter formulas only outside compat; slot 1 and every compat call fall
// through to the HA sum at the end.
float sexpm1_model(float x, int slot, bool compat) {
  static const Pow2Table<float> T32(32);
  static const HeadTable<float> H(64, -11);
  const float c2 = f32(0x3F00000F), c3 = f32(0x3E2AAABF);
  if (!compat && slot == 2) {  // EP
    const float k = std::nearbyint(x * f32(0x4238AA3B));
    const float r = std::fma(-k, f32(0x3CB17218), x);
    const int n = (int)k;
    const float S = std::ldexp(T32.hi[n & 31], n >> 5);
    return or_sign(std::fma(S, std::fma(c2, r * r, r), S - 1), x);
  }
  const float k = std::nearbyint(x * f32(0x42B8AA3B)), L1 = f32(0x3C318000), L2 = f32(0xB65E8083);
  const int n = (int)k, j = n & 63, m = n >> 6;
  const float Thi = std::ldexp(H.head[j], m);
  if (!compat && slot == 0) {  // LA
    const float r = std::fma(-k, L2, std::fma(-k, L1, x));
    const float q = std::fma(std::fma(c3, r, c2), r * r, r);
    // D is T - 1 with the tail included, so D + 1 gives T back and the result is D + T q.
    const float D = std::fma(H.tail[j], std::ldexp(1.0f, m), Thi - 1);
    return or_sign(std::fma(D + 1, q, D), x);
  }
  const float rhi = mad(-k, L1, x, compat), kl = k * L2, r = rhi - kl;
  // Clearing 12 bits leaves rh with 12 significant bits, and a head with e = -11 has at most 12,
  // so Thi * rh fits a float's 24 exactly. When k = 0, rhi equals x and Thi is 1, so the full
  // value can stay.
  const float rh = rhi == x ? rhi : f32(bits(rhi) & 0xFFFFF000);
  const float P = mad(mad(c3, r, c2, compat), r * r, (rhi - rh) - kl, compat);
  return or_sign(expm1_ha_sum(Thi, H.tail[j] * std::ldexp(1.0f, m), rh, P, compat), x);
}

double dexpm1_model(double x, int slot, bool compat) {
  static const Pow2Table<double> T128(128);
  static const HeadTable<double> H(128, -25);
  // Indexed by the power of r, starting at 2: c(2) is b[0] and c(5) is b[3]. Other indices are out
  // of range.
  auto c = [](int i) {
    const uint64_t b[] = {0x3FDFFFFFFFFFFE5C, 0x3FC555555555541D, 0x3FA55555C2A9C0F3,
                          0x3F81111168877F38};
    return f64(b[i - 2]);
  };
  const double k = std::nearbyint(x * f64(0x40671547652B82FE));
  const long n = (long)k;
  const int j = (int)(n & 127), m = (int)(n >> 7);
  if (!compat && slot == 2) {  // EP
    const double r = std::fma(-k, f64(0x3F762E42FEFA39EF), x);
    const double T = std::ldexp(T128.hi[j], m);
    return or_sign(std::fma(T, std::fma(std::fma(c(3), r, c(2)), r * r, r), T - 1), x);
  }
  const double L1 = f64(0x3F762E42FEF80000), L2 = f64(0x3D41CF79ABC9E3B4);
  const double Thi = std::ldexp(H.head[j], m);
  auto poly = [&](double r) {  // c2 + c3 r + c4 r^2 + c5 r^3
    return mad(mad(c(5), r, c(4), compat), r * r, mad(c(3), r, c(2), compat), compat);
  };
  if (!compat && slot == 0) {  // LA
    const double r = std::fma(-k, L2, std::fma(-k, L1, x));
    const double p = std::fma(poly(r), r * r, r);
    const double D = std::fma(H.tail[j], std::ldexp(1.0, m), Thi - 1);
    return or_sign(std::fma(D + 1, p, D), x);
  }
  const double rhi = mad(-k, L1, x, compat), kl = k * L2, r = rhi - kl;
  // The double counterpart of the split: 26 bits of rh times at most 26 of the head stay within
  // 53.
  const double rh = rhi == x ? rhi : f64(bits(rhi) & 0xFFFFFFFFF8000000);
  const double Q = mad(poly(r), r * r, (rhi - rh) - kl, compat);
  return or_sign(expm1_ha_sum(Thi, std::ldexp(H.tail[j], m), rh, Q, compat), x);
}

// Main and rare ranges of one function must not overlap: sExp2 ends at 126 and its rare entry
// starts at the next float, 0x1.f80002p6. The Exp2 and Exp10 entries ignore the slot; only Expm1
// passes it on.
Model kModels[] = {
    {"sExp2", false, -126.0, 126.0, [](double x, int, bool cp) { return sexp2_model((float)x, cp); }},
    {"sExp10", false, -37.929779052734375, 37.929779052734375,
     [](double x, int, bool cp) { return sexp10_model((float)x, cp); }},
    {"dExp2", true, -1021.9999999999999, 1021.9999999999999,
     [](double x, int, bool cp) { return dexp2_model(x, cp); }},
    {"dExp10", true, -307.6525878906249, 307.6525878906249,
     [](double x, int, bool cp) { return dexp10_model(x, cp); }},
    {"sExp2", false, 0x1.f80002p6, 0x1.fffffep6, [](double x, int, bool cp) { return sexp2_rare_model((float)x, cp); }},
    {"sExp2", false, -0x1.2bfffep7, -0x1.f80002p6,
     [](double x, int, bool cp) { return sexp2_rare_model((float)x, cp); }},
    {"sExp10", false, 0x1.2f7032p5, 0x1.344134p5,
     [](double x, int, bool cp) { return sexp10_rare_model((float)x, cp); }},
    {"sExp10", false, -0x1.693c6ap5, -0x1.2f7032p5,
     [](double x, int, bool cp) { return sexp10_rare_model((float)x, cp); }},
    {"dExp2", true, 1022.0, 0x1.fffffffffffffp9, [](double x, int, bool cp) { return dexp2_rare_model(x, cp); }},
    {"dExp2", true, -0x1.0cbffffffffffp10, -1022.0, [](double x, int, bool cp) { return dexp2_rare_model(x, cp); }},
    {"dExp10", true, 307.652587890625, 308.2547155599167,
     [](double x, int, bool cp) { return dexp10_rare_model(x, cp); }},
    {"dExp10", true, -323.60724533877976, -307.652587890625,
     [](double x, int, bool cp) { return dexp10_rare_model(x, cp); }},
    compat_unit_unmodelled({"sExpm1", false, -86.64339447021484, 86.64339447021484,
                            [](double x, int slot, bool cp) { return sexpm1_model((float)x, slot, cp); }}),
    compat_unit_unmodelled({"dExpm1", true, -707.7032713517041, 707.7032713517041, dexpm1_model}),
};

TEST(ExpModels, KernelsComputeTheirAlgorithms) { run_models(kModels); }

}  // namespace
}  // namespace cvn::test
