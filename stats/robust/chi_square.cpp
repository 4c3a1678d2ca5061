// The regularised upper incomplete gamma function Q(a, x) and the
// chi-square distribution function, density and quantile, in double
// precision.  Every logarithm, exponential, root and inverse error function
// is one element through the HA slot of its kernel table.
//
// Q is the classic pair: the power series of P = 1 - Q where x < 1 or
// x < a, the continued fraction of Q elsewhere, each to a relative term of
// 1e-15 (the series terms shrink once r > x; the fraction converges for
// x >= a).  The quantile takes at most ten Newton steps from the
// Wilson-Hilferty start and then brackets: a growing upper-bound search and
// an interval search of at most 400 steps.
#include <cmath>
#include <cstdint>

#include "cvn_stats.h"
#include "cvn_xel.h"
#include "frame/export.h"
#include "stats/robust/robust.h"
#include "stats/robust/single_call.h"

namespace cvn::stats {
namespace {

constexpr double kUnderflow = -709.7827129;      // exp below it counts as 0
constexpr double kTolerance = 9.999999999999999e-16;  // the double below 1e-15
constexpr double kBig = 4503599627185248.0;      // 2^52 - 185248
constexpr double kBigInverse = 2.2204460491251566e-16;
constexpr double kBracket = 5 * kTolerance;
constexpr double kLn2 = 0.6931471805599453;       // correctly rounded

double ln(double x) { return single_value(cvn_xel_kernel_dLn_ttab, XEL_SLOT_HA, x); }
double exp_(double x) { return single_value(cvn_xel_kernel_dExp_ttab, XEL_SLOT_HA, x); }

// a ln x - x - ln Gamma(a).
double log_factor(double a, double x) { return mul_add(a, ln(x), -x) - __qstdLGamma(a); }

// The series sum s of P(a, x) = s exp(ax) / a; false when exp(ax) is 0.
bool series(double a, double x, double &s, double &ax) {
  ax = log_factor(a, x);
  if (ax < kUnderflow) return false;
  ax = exp_(ax);
  double r = a, c = 1;
  s = 1;
  do {
    r = r + 1;
    c = (x * c) / r;
    s = s + c;
  } while (c / s > kTolerance);
  return true;
}

}  // namespace
}  // namespace cvn::stats

using namespace cvn::stats;

extern "C" double __qstdGammaQ(double a, double x) {
  if (x <= 0 || a <= 0) return 1;
  double s, ax;
  if (x < 1 || x < a) {
    if (!series(a, x, s, ax)) return 1;
    return 1 - s * ax / a;
  }
  ax = log_factor(a, x);
  if (ax < kUnderflow) return 0;
  ax = exp_(ax);
  double y = 1 - a, z = y + (x + 1), c = 0;
  double pkm2 = 1, qkm2 = x, pkm1 = x + 1, qkm1 = z * x;
  double ans = pkm1 / qkm1, t;
  do {
    c = c + 1;
    y = y + 1;
    z = z + 2;
    const double yc = y * c;
    const double pk = mul_add(pkm1, z, -(pkm2 * yc));
    const double qk = mul_add(qkm1, z, -(qkm2 * yc));
    if (qk != 0) {
      const double r = pk / qk;
      t = std::fabs((ans - r) / r);
      ans = r;
    } else {
      t = 1;
    }
    pkm2 = pkm1;
    pkm1 = pk;
    qkm2 = qkm1;
    qkm1 = qk;
    if (std::fabs(pk) > kBig) {
      pkm2 *= kBigInverse;
      pkm1 *= kBigInverse;
      qkm2 *= kBigInverse;
      qkm1 *= kBigInverse;
    }
  } while (t > kTolerance);
  return ans * ax;
}

CVN_EXPORT double __qstdChi2CDF(double df, double x) {
  const double h = x / 2, a = df / 2;
  if (h <= 0 || a <= 0) return 0;
  if (h > 1 && h > a) return 1 - __qstdGammaQ(a, h);
  double s, ax;
  if (!series(a, h, s, ax)) return 0;
  return s * ax / a;
}

CVN_EXPORT double __qstdChi2PDF(double df, double x) {
  if (!(x > 0)) return 0;
  const double a = df / 2, L = ln(x), g = __qstdLGamma(a);
  return exp_(mul_add(a, L - kLn2, -(L + x / 2 + g)));
}

// x with Q(df/2, x/2) = 1 - p.  p = 1 gives +Inf and p = 0 gives 0; p outside [0, 1], a NaN p
// and df not positive (or NaN) give NaN, where the search below would have
// no end.
CVN_EXPORT double __qstdChi2ICDF(double df, double p) {
  if (!(p >= 0 && p <= 1) || !(df > 0)) return __builtin_nan("");
  if (p == 1) return __builtin_inf();
  if (p == 0) return 0;
  const double a = df / 2, y0 = 1 - p;
  const double d = 0.1111111111111111 / a;
  const double e = single_value(cvn_xel_kernel_dErfInv_ttab, XEL_SLOT_HA, y0);
  const double s = single_value(cvn_xel_kernel_dSqrt_ttab, XEL_SLOT_HA, d);
  const double w = mul_add(-s, e, 1 - d);
  double x = a * w * w * w;
  const double lgm = __qstdLGamma(a);
  double x0 = kBig, x1 = 0, yl = 0, yh = 1, y;
  for (int step = 0; step < 10; ++step) {
    if (x > x0 || x < x1) break;
    y = __qstdGammaQ(a, x);
    if (y < yl || y > yh) break;
    if (y < y0) {
      x0 = x;
      yl = y;
    } else {
      x1 = x;
      yh = y;
    }
    const double dd = mul_add(a - 1, ln(x), -lgm) - x;
    if (dd < kUnderflow) break;
    const double delta = (y - y0) / -exp_(dd);
    if (std::fabs(delta / x) < kTolerance) return 2 * x;
    x = x - delta;
  }
  if (x0 == kBig) {
    // Upper bound: x grows by 1.0625, 1.125, 1.25, 1.5, 2, 3, ... times.
    // Q falls below y0 < 1 long before x overflows, unless a is so large
    // that the quantile itself is beyond the double range.
    double g = 0.0625;
    if (x <= 0) x = 1;
    for (;;) {
      x = (1 + g) * x;
      if (!(x <= 0x1.fffffffffffffp1023)) return __builtin_inf();
      y = __qstdGammaQ(a, x);
      if (y < y0) {
        x0 = x;
        yl = y;
        break;
      }
      g = 2 * g;
    }
  }
  double f = 0.5;
  int dir = 0;
  for (int step = 0; step < 400; ++step) {
    x = mul_add(f, x0 - x1, x1);
    y = __qstdGammaQ(a, x);
    if (std::fabs((x0 - x1) / (x0 + x1)) < kBracket || std::fabs((y - y0) / y0) < kBracket ||
        x <= 0)
      break;
    if (y >= y0) {
      x1 = x;
      yh = y;
      if (dir < 0) {
        dir = 0;
        f = 0.5;
      } else if (dir > 1) {
        f = 0.5 * f + 0.5;
      } else {
        f = (y0 - yl) / (yh - yl);
      }
      ++dir;
    } else {
      x0 = x;
      yl = y;
      if (dir > 0) {
        dir = 0;
        f = 0.5;
      } else if (dir < -1) {
        f = 0.5 * f;
      } else {
        f = (y0 - yl) / (yh - yl);
      }
      --dir;
    }
  }
  return 2 * x;
}
