// The double-double far tail of the double-precision inverse complementary
// error function and inverse normal distribution function, the rare-case
// routines built on it, and the inverse normal distribution function's
// kernels.  The routines: results and statuses of every argument class,
// correct rounding down to the smallest subnormal against MPFR, a scalar
// model of the steps that every routine must match bit for bit, and what
// the two builds' forms of the arithmetic give.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/erf_reference.h"
#include "support/fpenv.h"
#include "support/ulp.h"
#include "vecmath/erf/dinv_tables.h"
#include "vecmath/erf/dinverse_tail.h"

#define KERNEL_PAIR(suffix)                                                       \
  extern "C" void cvn_xel_kernel_dCdfNormInv##suffix(int, const double *, double *); \
  extern "C" void cvn_xel_kernel_dCdfNormInvI##suffix(int, const double *, int, double *, int);
#if CVN_XEL_AVX2
KERNEL_PAIR(_LA)
KERNEL_PAIR(_EP)
#endif
KERNEL_PAIR(_HA)

namespace cvn::test {
namespace {

namespace erf = cvn::xel::erf;

double f64(uint64_t b) { return std::bit_cast<double>(b); }
uint64_t u64(double x) { return std::bit_cast<uint64_t>(x); }

// Below the kernels' vector range: 0 < x < 2^-53 + 2^-73.
constexpr double kTailEnd = 0x1.000001p-53;
const double kTailLast = std::nextafter(kTailEnd, 0.0);

// Arguments of the far tail, spread over its bit patterns, subnormals
// included, with both ends and the row boundary 2^-53.
std::vector<double> tail_arguments(uint64_t count, uint64_t seed) {
  std::vector<double> x = sample({0x1p-1074, kTailLast}, Elem::f64, count, seed);
  for (double v : {0x1p-1074, 0x1p-1022, 0x1p-54, std::nextafter(0x1p-54, 0.0), 0x1p-53,
                   std::nextafter(0x1p-53, 0.0), kTailLast})
    x.push_back(v);
  return x;
}

// ---------------------------------------------------------------------------
// The model: the steps of the far tail over the constant block read by
// position, every exact product error from a fused multiply-add instead of
// Dekker's split products, and the other fused steps fused or not.
// ---------------------------------------------------------------------------

const double *block() { return reinterpret_cast<const double *>(cvn_xel_kernel_dErfcInv_callout_tab); }
// Positions in the block.
constexpr int kNum = 0, kDen = 52, kRecip = 104, kLog = 616, kRoot = 1128, kScalars = 2152;

template <bool Fused>
struct Model {
  struct DD {
    double h, l;
  };
  static double F(double a, double b, double c) { return Fused ? std::fma(a, b, c) : a * b + c; }
  static double err(double a, double b, double p) { return std::fma(a, b, -p); }
  static double head(double a, double factor) {
    const double s = a * factor;
    return s - (s - a);
  }
  static const double *c() { return block(); }
  static double S(int i) { return c()[kScalars + i]; }

  static DD poly(const double *row, DD z) {
    DD r = {row[22], row[23]};
    for (int i = 10; i >= 0; --i) {
      const double ch = row[2 * i], cl = row[2 * i + 1];
      const double p = z.h * r.h, e = err(z.h, r.h, p);
      const double x = F(r.h, z.l, z.h * r.l);
      const double s = p + ch, t = ch - s;
      const double f = (p + t) + (ch - (s + t));
      r = {s, f + ((e + x) + cl)};
    }
    return r;
  }

  static DD minus_log(double y) {
    int ex;
    const double m = 2 * std::frexp(y, &ex);  // y = m 2^k, 1 <= m < 2
    const double k = ex - 1;
    const int j = (int)((m - 1) * 256);
    const double T = c()[kRecip + j];
    const double mh = head(m, S(17)), ml = m - mh;
    const double a = F(mh, T, -1), b = ml * T, R = a + b, Re = (a - R) + b;
    const double Rh = head(R, S(17)), Rl = R - Rh;
    const double G = F(F(R, F(R, S(6), S(5)), S(4)), R * R, F(S(3), R, S(2)));
    const double Kh = F(k, S(0), c()[kLog + 2 * j]);
    const double Kl = F(S(1), k, c()[kLog + 2 * j + 1]);
    const double K = Kh + Rh, Ke = Rh + (Kh - K);
    const double lo = Ke + (Kl + F(R * R, G, Rl + Re));
    return {-K, -lo};
  }

  static DD root(DD w) {
    const int e = std::ilogb(w.h), h = e >> 1;
    const double wh = std::ldexp(w.h, -2 * h), wl = std::ldexp(w.l, -2 * h);
    const int j = 256 * (e & 1) + (int)((std::ldexp(w.h, -e) - 1) * 256);
    const double T = c()[kRecip + j], Sh = c()[kRoot + 2 * j], Sl = c()[kRoot + 2 * j + 1];
    const double W = wh + wl, Wh = head(W, S(17)), Wlo = (wh - Wh) + wl;
    const double a = F(Wh, T, -1);
    const double Wlh = head(Wlo, S(17)), Wll = Wlo - Wlh;
    const double p1 = Wlh * T, p2 = Wll * T;
    const double ra = a + p1, ea = (a - ra) + p1, rho = ra + p2, erho = ea + p2;
    const double ah = head(ra, S(17)), al = ra - ah, alt = al + erho;
    const double G = F(F(rho, F(rho, S(11), S(10)), S(9)), rho * rho, F(rho, S(8), S(7)));
    const double p2h = std::ldexp(1.0, h), p2h1 = std::ldexp(1.0, h - 1);
    const double H = (G * rho) * p2h, Hh = head(H, S(17)), Hl = H - Hh;
    const double ha = ah * p2h1, u = ha + p2h, ue = ha + (p2h - u);
    const double hb = ah * Hh, u2 = u + hb, u2e = hb + (u - u2);
    const double vl = u2e + (F(p2h1, alt, ue) + F(Hh, alt, rho * Hl));
    const double u2h = head(u2, S(17)), u2l = u2 - u2h, V = u2 + vl;
    const double f = F(u2l + vl, Sh, V * Sl), g = u2h * Sh;
    const double th = g + f;
    return {th, f + (g - th)};
  }

  // rh + rl = N/Q as the pair (rh, e2, lo) with rl = e2 + lo.
  static void tail(double y, double sign, double &rh, double &e2, double &lo) {
    const int row = y >= 0x1p-53 ? 0 : 26;
    const DD t = root(minus_log(y));
    const DD P = poly(c() + kNum + row, t), Q = poly(c() + kDen + row, t);
    double nh = t.h * P.h;
    double nl = err(t.h, P.h, nh) + F(P.h, t.l, t.h * P.l);
    nh *= sign;
    nl *= sign;
    const double r0 = 1 / Q.h, a1 = nl * r0, a2 = Q.l * r0;
    const double hq = Q.h * r0, delta = (hq - 1) + (err(Q.h, r0, hq) + a2);
    const double cc = r0 * delta;
    rh = nh * r0;
    e2 = err(nh, r0, rh);
    lo = F(nh, -cc, a1);
  }

  static double erfcinv(double x) {
    double rh, e2, lo;
    tail(x, 1, rh, e2, lo);
    return Fused ? rh + (e2 + lo) : (rh + lo) + e2;
  }
  static double cdfnorminv(double p) {
    double rh, e2, lo;
    tail(p + p, -1, rh, e2, lo);
    const double rl = e2 + lo, g = rh * S(12);
    return g + (err(rh, S(12), g) + F(rh, S(13), S(12) * rl));
  }
};

constexpr bool kAvx2 = CVN_XEL_AVX2;

int32_t call(erf::Callout f, double x, double &r) { return f(&x, &r); }

// Every routine of this build equals the model of its arithmetic bit for bit
// (the three accuracy routines of a function are thereby identical), and the
// template instances of both builds' arithmetic equal theirs.
TEST(InverseTail, RoutinesFollowTheModel) {
  for (double x : tail_arguments(20000, 5)) {
    for (int slot = 0; slot < 3; ++slot) {
      double r;
      ASSERT_EQ(call(erf::erfcinv_callout[slot], x, r), XEL_ERRSTATUS_NONE);
      ASSERT_EQ(u64(r), u64(Model<kAvx2>::erfcinv(x))) << "erfcinv " << x << " slot " << slot;
      ASSERT_EQ(call(erf::cdfnorminv_callout[slot], x, r), XEL_ERRSTATUS_NONE);
      ASSERT_EQ(u64(r), u64(Model<kAvx2>::cdfnorminv(x))) << "cdfnorminv " << x << " slot " << slot;
    }
    double r;
    erf::dd::erfcinv<!kAvx2>(x, &r);
    ASSERT_EQ(u64(r), u64(Model<!kAvx2>::erfcinv(x))) << x;
    erf::dd::cdfnorminv<!kAvx2>(x, &r);
    ASSERT_EQ(u64(r), u64(Model<!kAvx2>::cdfnorminv(x))) << x;
  }
}

// Correctly rounded except within 2^-16 ulp of a midpoint, both builds'
// arithmetic; the compatible ErfcInv's other order of the last sum stays
// within one ulp, and its CdfNormInv gives the same results as the AVX2
// build's.
TEST(InverseTail, AgainstMpfr) {
  // MPFR's erfc is slow this far out: a few hundred arguments.
  const std::vector<double> x = tail_arguments(250, 11);
  mpfr_t in, ref;
  mpfr_init2(in, 53);
  mpfr_init2(ref, 200);
  double worst[2][2] = {};  // [function][fused]
  for (double v : x) {
    mpfr_set_d(in, v, MPFR_RNDN);
    double r[2];
    erfcinv(ref, in, MPFR_RNDN);
    erf::dd::erfcinv<true>(v, &r[1]);
    erf::dd::erfcinv<false>(v, &r[0]);
    for (int f = 0; f < 2; ++f) worst[0][f] = std::max(worst[0][f], ulp_error(r[f], ref, Elem::f64));
    normal_cdf_inverse(ref, in, MPFR_RNDN);
    erf::dd::cdfnorminv<true>(v, &r[1]);
    erf::dd::cdfnorminv<false>(v, &r[0]);
    ASSERT_EQ(u64(r[0]), u64(r[1])) << v;
    worst[1][1] = std::max(worst[1][1], ulp_error(r[1], ref, Elem::f64));
  }
  mpfr_clears(in, ref, (mpfr_ptr)0);
  EXPECT_LE(worst[0][1], 0.5 + 0x1p-16);
  EXPECT_LE(worst[1][1], 0.5 + 0x1p-16);
  EXPECT_LE(worst[0][0], 1.0);
}

// The values of the far tail quoted as known, in both builds' arithmetic.
TEST(InverseTail, KnownValues) {
  struct Case {
    double x, erfcinv, cdfnorminv;
  };
  const Case cases[] = {
      {0x1p-1074, 27.21329321081295, -38.467405617144344},
      {1e-300, 26.209469960516124, -37.0470962993612},
      {0x1p-1022, 26.54325845425098, NAN},
      {0x1p-54, NAN, -8.292361075813595},
      {0x1p-53, 5.8635847487551676, NAN},
      {std::nextafter(0x1p-53, 0.0), 5.8635847487551676, NAN},
  };
  for (const Case &c : cases) {
    double r;
    if (!std::isnan(c.erfcinv)) {
      erf::dd::erfcinv<true>(c.x, &r);
      EXPECT_EQ(r, c.erfcinv) << c.x;
      erf::dd::erfcinv<false>(c.x, &r);
      EXPECT_LE(std::fabs(r - c.erfcinv), 0x1p-50) << c.x;
    }
    if (!std::isnan(c.cdfnorminv)) {
      for (bool fused : {true, false}) {
        fused ? erf::dd::cdfnorminv<true>(c.x, &r) : erf::dd::cdfnorminv<false>(c.x, &r);
        EXPECT_EQ(r, c.cdfnorminv) << c.x;
      }
    }
  }
}

// Every argument class outside the far tail: result bits, status and the
// flags the operations raise, from every routine of the build.
TEST(InverseTail, EdgeValuesAndStatuses) {
  const double inf = std::numeric_limits<double>::infinity();
  const uint64_t kDefaultNaN = 0xFFF8000000000000;
  struct Case {
    double x;
    uint64_t result;
    int32_t status;
    int flags;
  };
  const double qnan = f64(0x7FF8000000000123), snan = f64(0xFFF0000000000456);
  const Case erfcinv_cases[] = {
      {qnan, 0x7FF8000000000123, XEL_ERRSTATUS_NONE, 0},
      {snan, 0xFFF8000000000456, XEL_ERRSTATUS_NONE, FE_INVALID},
      {inf, kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
      {-inf, kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
      {0.0, u64(inf), XEL_ERRSTATUS_DIVBYZERO, FE_DIVBYZERO},
      {-0.0, u64(inf), XEL_ERRSTATUS_DIVBYZERO, FE_DIVBYZERO},
      {2.0, u64(-inf), XEL_ERRSTATUS_DIVBYZERO, FE_DIVBYZERO},
      {std::nextafter(2.0, 3.0), kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
      {-0x1p-1074, kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
      {-1.0, kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
  };
  const Case cdfnorminv_cases[] = {
      {qnan, 0x7FF8000000000123, XEL_ERRSTATUS_NONE, 0},
      {snan, 0xFFF8000000000456, XEL_ERRSTATUS_NONE, FE_INVALID},
      {inf, kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
      {-inf, kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
      {0.0, u64(-inf), XEL_ERRSTATUS_DIVBYZERO, FE_DIVBYZERO},
      {-0.0, u64(-inf), XEL_ERRSTATUS_DIVBYZERO, FE_DIVBYZERO},
      {1.0, u64(inf), XEL_ERRSTATUS_DIVBYZERO, FE_DIVBYZERO},
      {std::nextafter(1.0, 2.0), kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
      {-0.5, kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
      {-0x1p-1074, kDefaultNaN, XEL_ERRSTATUS_DOMAIN, FE_INVALID},
  };
  const int watched = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
  auto run = [&](const erf::Callout (&routines)[3], const Case *cases, size_t count) {
    for (int slot = 0; slot < 3; ++slot)
      for (size_t i = 0; i < count; ++i) {
        const Case &c = cases[i];
        std::feclearexcept(FE_ALL_EXCEPT);
        double r = 0;
        const int32_t status = call(routines[slot], c.x, r);
        const int raised = std::fetestexcept(watched);
        EXPECT_EQ(status, c.status) << c.x << " slot " << slot;
        EXPECT_EQ(u64(r), c.result) << c.x << " slot " << slot;
        EXPECT_EQ(raised, c.flags) << c.x << " slot " << slot;
      }
  };
  run(erf::erfcinv_callout, erfcinv_cases, std::size(erfcinv_cases));
  run(erf::cdfnorminv_callout, cdfnorminv_cases, std::size(cdfnorminv_cases));
  std::feclearexcept(FE_ALL_EXCEPT);
}

// With denormals read as zero (a flushing mode), a positive subnormal is 0.
TEST(InverseTail, SubnormalReadAsZero) {
  ScopedFpEnv env(0x9FC0, kX87Default);
  double r;
  EXPECT_EQ(call(erf::erfcinv_callout[1], 0x1p-1074, r), XEL_ERRSTATUS_DIVBYZERO);
  EXPECT_EQ(r, std::numeric_limits<double>::infinity());
  EXPECT_EQ(call(erf::cdfnorminv_callout[1], 0x1.8p-1050, r), XEL_ERRSTATUS_DIVBYZERO);
  EXPECT_EQ(r, -std::numeric_limits<double>::infinity());
}

// ---------------------------------------------------------------------------
// The CdfNormInv kernels: scalar models of every slot, from the tables.
// ---------------------------------------------------------------------------

using UnitKernel = void (*)(int, const double *, double *);
using StridedKernel = void (*)(int, const double *, int, double *, int);

// 2p, d = 2p - 1, y = 2 min(p, 1 - p) and the row of y: base - (bits(y) >>
// shift), 0 in the band of 0.5's upper word; t its significand below the
// row's fraction bits less the interval's centre.
struct Fold {
  double twice, d, y, t;
  int64_t k;
  Fold(double p, int64_t base, int shift, uint64_t mask, double centre) {
    twice = p + p;
    d = twice - 1;
    y = u64(p) < 0x3FE0000000000000 ? twice : 2 - twice;
    k = (u64(p) >> 32) == 0x3FE00000 ? 0 : base - (int64_t)(u64(y) >> shift);
    t = f64((u64(y) & mask) | 0x3FF0000000000000) - centre;
  }
};

const double *coefficients(const uint64_t *table, int width, int64_t k) {
  return reinterpret_cast<const double *>(table) + width * k;
}
double head26(double v) { return f64(u64(v) & 0xFFFFFFFFF8000000); }

[[maybe_unused]] double cdfnorminv_ep(double p) {
  const Fold f(p, 0x3FEF, 48, 0x0000FFFFFFFFFFFF, 1.03125);
  const double *c = coefficients(erf::dcdfnorminv_ep_bits, 4, f.k);
  return f.d * std::fma(std::fma(std::fma(c[3], f.t, c[2]), f.t, c[1]), f.t, c[0]);
}

[[maybe_unused]] double cdfnorminv_la(double p) {
  const Fold f(p, 0xFFB, 50, 0x0003FFFFFFFFFFFF, 1.125);
  const double *c = coefficients(erf::dcdfnorminv_la_bits, 12, f.k);
  double P = c[11];
  for (int i = 10; i >= 0; --i) P = std::fma(P, f.t, c[i]);
  return f.d * P;
}

// HA, fused (AVX2) or with the heads of t split off (compatible build).
double cdfnorminv_ha(double p, bool compat) {
  const Fold f(p, 0xFFB, 50, 0x0003FFFFFFFFFFFF, 1.125);
  const double *c = coefficients(erf::dcdfnorminv_ha_bits, 17, f.k);
  const double A = c[15], B = c[16], t = f.t;
  const double d_hi = head26(f.d), d_lo = f.twice - (d_hi + 1);
  double s_hi, s_lo, Q = c[14];
  for (int i = 13; i >= 0; --i) Q = compat ? Q * t + c[i] : std::fma(Q, t, c[i]);
  if (!compat) {
    s_hi = head26(std::fma(B, t, A));
    s_lo = std::fma(B, t, A - s_hi);
    return std::fma(s_hi, d_hi, std::fma(s_lo + Q, f.d, s_hi * d_lo));
  }
  const double t_hi = head26(t), t_lo = t - t_hi;
  s_hi = head26(A + t_hi * B);
  s_lo = t_lo * B + (t_hi * B + (A - s_hi));
  return (d_lo * s_hi + f.d * (s_lo + Q)) + d_hi * s_hi;
}

struct SlotModel {
  const char *name;
  UnitKernel unit;
  StridedKernel strided;
  double (*model)(double);
};

// Every count from 1 to 40 (every tail after passes of 2, 4 or 16) over
// spread arguments of the vector path, the far tail among them, unit-stride
// and strided (increments 3 and 2, and -1 and 1).
void compare(const SlotModel &m, double (*tail)(double)) {
  std::vector<double> args = sample({0x1.00001p-53, 0x1.fffffffffffffp-1}, Elem::f64, 30000, 17);
  const std::vector<double> more = sample({0.25, 0.75}, Elem::f64, 10000, 18);
  args.insert(args.end(), more.begin(), more.end());
  for (double v : {0x1p-60, 0.5, 0x1.0000000000001p-1, 0x1.00001p-53, 0x1.fffffffffffffp-1})
    args.push_back(v);
  auto want = [&](double x) { return x < 0x1.00001p-53 ? tail(x) : m.model(x); };
  auto check = [&](const char *form, int n, const double *a, const double *r, int64_t inc) {
    int failures = 0;
    for (int i = 0; i < n && failures < 5; ++i)
      if (u64(r[i * inc]) != u64(want(a[i]))) {
        ++failures;
        ADD_FAILURE() << m.name << " " << form << std::hexfloat << ": argument " << a[i]
                      << " gives " << r[i * inc] << ", the model " << want(a[i]);
      }
  };
  const int n = (int)args.size();
  std::vector<double> r(n), spaced(3 * (size_t)n), rs(2 * (size_t)n);
  for (int i = 0; i < n; ++i) spaced[3 * (size_t)i] = args[i];
  m.unit(n, args.data(), r.data());
  check("unit", n, args.data(), r.data(), 1);
  m.strided(n, spaced.data(), 3, rs.data(), 2);
  check("strided", n, args.data(), rs.data(), 2);
  for (int count = 1; count <= 40; ++count) {
    std::vector<double> out(count + 1, 7.0), back(count);
    m.unit(count, args.data() + 100, out.data());
    check("unit tail", count, args.data() + 100, out.data(), 1);
    EXPECT_EQ(out[count], 7.0) << m.name << " wrote past " << count;
    for (int i = 0; i < count; ++i) back[i] = args[200 + count - 1 - i];
    m.strided(count, back.data() + count - 1, -1, out.data(), 1);
    for (int i = 0; i < count; ++i) ASSERT_EQ(u64(out[i]), u64(want(back[count - 1 - i]))) << m.name;
  }
}

double routine(double p) {
  double r;
  erf::cdfnorminv_callout[XEL_SLOT_HA](&p, &r);
  return r;
}

#define SLOT(suffix) cvn_xel_kernel_dCdfNormInv##suffix, cvn_xel_kernel_dCdfNormInvI##suffix

TEST(CdfNormInvModels, EverySlotGivesItsModelsBits) {
  const SlotModel models[] = {
#if CVN_XEL_AVX2
      {"LA", SLOT(_LA), cdfnorminv_la},
      {"EP", SLOT(_EP), cdfnorminv_ep},
      {"HA", SLOT(_HA), [](double p) { return cdfnorminv_ha(p, false); }},
#else
      {"HA", SLOT(_HA), [](double p) { return cdfnorminv_ha(p, true); }},
#endif
  };
  for (const SlotModel &m : models) compare(m, routine);
}

}  // namespace
}  // namespace cvn::test
