// dErfc: scalar models of the three methods and of the compatible build's
// kernel (models.h), with the rows computed here from MPFR by their rules;
// edge values, the underflow threshold and its status in every slot and
// form (the edge-case harness); the reflection's saturation at 2.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <vector>

#include "kernel_calls.h"
#include "model_helpers.h"
#include "models.h"
#include "edge_cases.h"
#include "support/ulp.h"

namespace cvn::test {
namespace {

using namespace model;

// ---- Rows -----------------------------------------------------------------

// Row j of a table on the grid y0 = j/per_unit: H = 2^128 erfc(y0) (to
// nearest, or toward zero with the rest as lambda G, lambda = K 2^-61 and K
// the nearest integer), G = 2^128 (2/sqrt(pi)) e^(-y0^2) to nearest; the
// last row (0, 0) and lambda 0.
struct Row {
  double H, G, lambda;
};
class Rows {
 public:
  Rows(int per_unit, int count, bool toward_zero)
      : per_unit_(per_unit), toward_zero_(toward_zero), rows_(count), done_(count) {}
  const Row &operator[](int j) {
    if (!done_[j]) {
      rows_[j] = j + 1 == (int)rows_.size() ? Row{0, 0, 0} : compute(j);
      done_[j] = true;
    }
    return rows_[j];
  }

 private:
  Row compute(int j) const {
    mpfr_t y0, e, g, rest;
    mpfr_inits2(200, y0, e, g, rest, (mpfr_ptr)0);
    mpfr_set_si(y0, j, MPFR_RNDN);
    mpfr_div_si(y0, y0, per_unit_, MPFR_RNDN);
    mpfr_erfc(e, y0, MPFR_RNDN);
    mpfr_mul_2si(e, e, 128, MPFR_RNDN);
    mpfr_sqr(g, y0, MPFR_RNDN);
    mpfr_neg(g, g, MPFR_RNDN);
    mpfr_exp(g, g, MPFR_RNDN);
    mpfr_const_pi(rest, MPFR_RNDN);
    mpfr_sqrt(rest, rest, MPFR_RNDN);
    mpfr_div(g, g, rest, MPFR_RNDN);
    mpfr_mul_2si(g, g, 129, MPFR_RNDN);
    Row r;
    r.H = mpfr_get_d(e, toward_zero_ ? MPFR_RNDZ : MPFR_RNDN);
    r.G = mpfr_get_d(g, MPFR_RNDN);
    mpfr_sub_d(rest, e, r.H, MPFR_RNDN);
    mpfr_mul_2si(rest, rest, 61, MPFR_RNDN);
    mpfr_div_d(rest, rest, r.G, MPFR_RNDN);
    mpfr_rint(rest, rest, MPFR_RNDN);
    r.lambda = toward_zero_ ? std::ldexp(mpfr_get_d(rest, MPFR_RNDN), -61) : 0;
    mpfr_clears(y0, e, g, rest, (mpfr_ptr)0);
    return r;
  }
  int per_unit_;
  bool toward_zero_;
  std::vector<Row> rows_;
  std::vector<bool> done_;
};

// ---- Models ---------------------------------------------------------------

constexpr double kClamp128 = 3487.0 / 128, kClamp64 = 1743.0 / 64;

template <size_t N>
double poly(double t, const uint64_t (&c)[N], bool compat) {
  return horner(t, c, compat);
}

// y = min(|x|, clamp) = y0 + d, y0 = j/per_unit, j nearest (ties to even).
struct Grid {
  int j;
  double d, t, u;
  Grid(double x, double clamp, int per_unit) {
    const double y = std::min(std::fabs(x), clamp);
    j = (int)std::nearbyint(y * per_unit);
    const double y0 = (double)j / per_unit;
    d = std::max(y, 0x1p-128) - y0;
    t = y0 * d;
    u = d * d;
  }
};

// R 2^-128, or 2 - R 2^-128 for a set sign bit, rounded once.
double finish(double R, double x, bool compat) {
  const bool negative = std::signbit(x);
  if (compat) return (R + (negative ? -0x1p129 : 0.0)) * (negative ? -0x1p-128 : 0x1p-128);
  return std::fma(R, negative ? -0x1p-128 : 0x1p-128, negative ? 2.0 : 0.0);
}

double ha_model(double x, bool compat) {
  static Rows rows(128, 3488, true);
  const uint64_t a[] = {0x3EFAEC468D02A083, 0xBF2282607C399DBF, 0x3F471DE30B781626,
                        0xBF6A019F74E36970, 0x3F8A01A01A0F4F8C, 0xBFA6C16C16CC1D1D,
                        0x3FC111111111108F, 0xBFD55555555554D9, 0x3FE5555555555555};
  const uint64_t b[] = {0x3F64D516D3DB4588, 0xBF844103D0FA9378, 0x3FA1110FFD4FA97F,
                        0xBFB861848A3AC063, 0x3FCC71C71CB27AB6, 0xBFD9999999D359A6,
                        0x3FDFFFFFFFFFF778};
  const uint64_t e[] = {0x3FA30107685FC1EF, 0xBFB561B8921C8BC7, 0x3FC24921081BABF0,
                        0xBFC55550D7299C73, 0x3FB999999B2E0D33};
  const uint64_t z[] = {0x3FA5766603986421, 0xBF9898A47706CFA8};
  const double c0 = f64(0xBFD5555555555019);
  const Grid g(x, kClamp128, 128);
  const Row &r = rows[g.j];
  const double d = g.d, t = g.t, u = g.u;
  const double A = poly(t, a, compat), Bq = poly(t, b, compat), E = poly(t, e, compat);
  const double Z = poly(t, z, compat);
  const double V = mad(mad(Z, u, E, compat), u, c0, compat);
  double R;
  if (!compat) {
    const double M = std::fma(std::fma(Bq, t, V), d * u, -r.lambda);
    const double P = std::fma(std::fma(A, t * t, -t), d, M);
    const double hi = std::fma(-r.G, d, r.H);
    const double c = std::fma(r.G, d, -(r.H - hi));
    R = hi - std::fma(P, r.G, c);
  } else {
    const double M = (u * d) * (V + Bq * t) - r.lambda;
    const double P = M + (t * t * A - t) * d;
    const double Gh = f64(bits(r.G) & 0xFFFFF80000000000), Gl = r.G - Gh;
    const double p = Gh * d, hi = r.H - p;
    R = hi - ((p - (r.H - hi)) + (d * Gl + r.G * P));
  }
  return finish(R, x, compat);
}

// LA and EP: H - G d (1 + Q), Q = F/d - 1 by the accuracy's series.
double plain_model(double x, Rows &rows, double clamp, int per_unit, double (*q)(double, double)) {
  const Grid g(x, clamp, per_unit);
  const Row &r = rows[g.j];
  const double Q = q(g.t, g.u), dG = g.d * r.G;
  return finish(r.H - std::fma(Q, dG, dG), x, false);
}

double la_series(double t, double u) {
  const uint64_t a[] = {0xBF2282C89A04C65F, 0x3F472360BAC04E70, 0xBF6A019F4F234617,
                        0x3F8A019F5AEED25F, 0xBFA6C16C16D06420, 0x3FC11111111AB082,
                        0xBFD555555555548A, 0x3FE55555555554CF};
  const uint64_t b[] = {0xBF8441DF86900A46, 0x3FA117ABF1FEA28C, 0xBFB8618412BC79EC,
                        0x3FCC71C4B73B20B6, 0xBFD9999999F3D838, 0x3FE0000000379730};
  const uint64_t e[] = {0xBFB56433674BA5C2, 0x3FC256E8E6045CDF, 0xBFC5554E249FF4A7,
                        0x3FB9998F9D0729DA};
  const double V = std::fma(poly(t, e, false), u, f64(0xBFD5555555554ADD));
  const double M = std::fma(std::fma(poly(t, b, false), t, V), u, -t);
  return std::fma(poly(t, a, false), t * t, M);
}

double ep_series(double t, double u) {
  const uint64_t a[] = {0xBF6A1FDD30652EA1, 0x3F8A1F05F5094FB6, 0xBFA6C15C3DA087D4,
                        0x3FC111066671A484, 0xBFD555555ADC4EA0, 0x3FE555555933BC54};
  const uint64_t q[] = {0x3FCCBC5887DF9127, 0xBFD9E0A0FBE743D2, 0x3FDFFF6F976A22C5,
                        0xBFD554EE2F28F34D};
  const double M = std::fma(t, f64(0xBFEFFFFFFFFEB794), u * poly(t, q, false));
  return std::fma(poly(t, a, false), t * t, M);
}

double erfc_model(double x, int slot, bool compat) {
  static Rows la(128, 3488, false), ep(64, 1744, false);
  if (compat || slot == 1) return ha_model(x, compat);
  if (slot == 0) return plain_model(x, la, kClamp128, 128, la_series);
  return plain_model(x, ep, kClamp64, 64, ep_series);
}

// Every unflagged argument: the reflection from -6 (2 from -5.86 down), the
// tables' whole range, the tiny arguments that meet the floor 2^-128, and the
// subnormal results below the threshold 27.226017111108366.
const Model kModels[] = {
    {"dErfc", true, -6.0, 27.226017111108362, erfc_model},
    {"dErfc", true, 0.0078125, 27.226017111108362, erfc_model},
    {"dErfc", true, 26.5, 27.226017111108362, erfc_model},
    {"dErfc", true, -3.0, -0x1p-60, erfc_model},
};

TEST(ErfcModels, KernelsComputeTheirMethods) { run_models(kModels); }

// Grid points (d = 0) of both grids and the points halfway between two
// rows, which take the even row, of either sign.
TEST(ErfcModels, GridPointsAndTies) {
  std::vector<double> args;
  for (int j : {0, 1, 2, 3, 100, 101, 1000, 1741})
    for (double half : {0.0, 0.5})
      for (int per_unit : {128, 64})
        for (double sign : {1.0, -1.0}) args.push_back(sign * (j + half) / per_unit);
  const UnaryFunction f{"dErfc", Elem::f64, nullptr, {}, {}};
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      const std::vector<double> got = call_unary(f, slot, strided, args);
      for (size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(bits(got[i]), bits(erfc_model(args[i], slot, !CVN_XEL_AVX2)))
            << kSlotNames[slot] << (strided ? " strided " : " ") << std::hexfloat << args[i];
    }
}

// ---- Edge values and statuses ---------------------------------------------

TEST(ErfcEdgeValues, ValuesStatusesAndFlags) {
  // clang-format off
  const Case cases[] = {
    {"dErfc", 0x0000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
    {"dErfc", 0x8000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
    {"dErfc", 0x0000000000000001, Expect::bits, 0x3FF0000000000000, 0, 0},
    {"dErfc", 0x8000000000000001, Expect::bits, 0x3FF0000000000000, 0, 0},
    {"dErfc", 0x3C8C3F1FA949F79F, Expect::bits, 0x3FF0000000000000, 0, 0},  // 4.9e-17
    {"dErfc", 0x3FF0000000000000, Expect::bits, 0x3FC4226162FBDDD5, 0, 0},  // 1: 0.15729920705028513
    {"dErfc", 0xBFF0000000000000, Expect::bits, 0x3FFD7BB3D3A08445, 0, 0},  // -1: 1.8427007929497148
    {"dErfc", 0x3FE0000000000000, Expect::bits, 0x3FDEB02147CE245C, 0, 0},  // 0.5: 0.4795001221869535
    {"dErfc", 0xC017744F8F74E94B, Expect::bits, 0x4000000000000000, 0, 0},  // -5.863584748755168: 2
    {"dErfc", 0xC024000000000000, Expect::bits, 0x4000000000000000, 0, 0},  // -10
    {"dErfc", 0xFFEFFFFFFFFFFFFF, Expect::bits, 0x4000000000000000, 0, 0},
    {"dErfc", 0xFFF0000000000000, Expect::bits, 0x4000000000000000, 0, 0},
    {"dErfc", 0x7FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
    {"dErfc", 0x7FF8000000012345, Expect::bits, 0x7FF8000000012345, 0, 0},
    {"dErfc", 0xFFF8000000012345, Expect::bits, 0xFFF8000000012345, 0, 0},
    {"dErfc", 0x7FF0000000012345, Expect::bits, 0x7FF8000000012345, 0, IE},
    {"dErfc", 0xFFF0000000012345, Expect::bits, 0xFFF8000000012345, 0, IE},
    // The largest argument below the threshold gives the smallest subnormal.
    {"dErfc", 0x403B39DC41E48BFC, Expect::bits, 0x0000000000000001, 0, UE},
    {"dErfc", 0x403B39DC41E48BFC, Expect::bits, 0x0000000000000000, 0, UE, FLUSH},
    {"dErfc", 0x403B000000000000, Expect::subnormal, 0, 0, UE},             // 27
    {"dErfc", 0x403B000000000000, Expect::bits, 0x0000000000000000, 0, UE, FLUSH},
    // From the threshold up: +0 reported as underflow.
    {"dErfc", 0x403B39DC41E48BFD, Expect::bits, 0x0000000000000000, 4, UE},
    {"dErfc", 0x403B3E0000000000, Expect::bits, 0x0000000000000000, 4, UE},  // the clamp
    {"dErfc", 0x403E000000000000, Expect::bits, 0x0000000000000000, 4, UE},  // 30
    {"dErfc", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x0000000000000000, 4, UE},
  };
  // clang-format on
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (Case &c : all) c.ordinary = 0x3FE0000000000000;  // 0.5
  run_edge_cases(all.data(), all.data() + all.size());
}

// The reflection reaches 2 at -5.863584748755168, and in HA and LA not
// before (EP's error lets it reach 2 a little earlier).
TEST(ErfcEdgeValues, SaturationStartsAtItsThreshold) {
  const double at = -5.863584748755168, before = std::nextafter(at, 0.0);
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      const double x[3] = {at, 0.0, before};
      double r[3];
      if (strided)
        strided_kernel<double>("dErfc", slot)(2, x, 2, r, 2);
      else
        unit_kernel<double>("dErfc", slot)(3, x, r);
      EXPECT_EQ(r[0], 2.0) << kSlotNames[slot];
      if (slot != 2 || !CVN_XEL_AVX2) {
        EXPECT_LT(r[2], 2.0) << kSlotNames[slot];
      }
    }
}

}  // namespace
}  // namespace cvn::test
