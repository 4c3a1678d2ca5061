// Scalar model of the double-precision erfcx kernels, written from their
// algorithm step by step in plain double arithmetic: the kernels of both
// builds, unit-stride and strided, must give the model's bits for every
// argument, whatever its neighbours in the vector.  The model reads the
// kernels' tables; tools/derfcx_tables.py checks those against their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/ulp.h"
#include "vecmath/erf/derfcx_tables.h"

extern "C" void cvn_xel_kernel_dErfcx(int, const double *, double *);
extern "C" void cvn_xel_kernel_dErfcxI(int, const double *, int, double *, int);

namespace cvn::test {
namespace {

namespace tables = cvn::xel::erf;

double f64(uint64_t b) { return std::bit_cast<double>(b); }
uint64_t u64(double x) { return std::bit_cast<uint64_t>(x); }

// y with its 27 low fraction bits cleared.
double head(double y) { return f64(u64(y) & 0xFFFFFFFFF8000000); }

// p = y1 y2 rounded, and its error from the heads and tails.
void dekker(double y1, double y2, double &p, double &e) {
  const double y1h = head(y1), y2h = head(y2), y1l = y1 - y1h, y2l = y2 - y2h;
  p = y1 * y2;
  e = (((y1h * y2h - p) + y1h * y2l) + y2h * y1l) + y1l * y2l;
}

double erfcx(double x) {
  const tables::ErfcxConstants &C = tables::erfcx_constants;
  const double *T = reinterpret_cast<const double *>(tables::erfcx_coefficient_bits);
  const double a = std::fabs(x);
  const bool small = a < 1.0, large = !(a < 0x1p512);
  const double q = (large ? f64(C.inv_sqrt_pi) : 1.0) / a;
  const double v = small ? a : q;
  const double clamped = std::isnan(a) ? 0.5 : std::fmin(std::fmax(a, 0.5), 4.0);
  const int k = (int)(u64(clamped) >> 52) - 1022;
  // Degree d of interval k; row 10 holds the low parts of degrees 1 and 0.
  auto c = [&](int d) { return T[8 * ((19 - d) / 2) + k + (d % 2 ? 0 : 4)]; };
  const double w = v - T[k];
  double delta;
  if (small) {
    delta = a - (T[k] + w);
  } else {
    double p, e;
    dekker(v, std::isinf(a) ? 0x1.fffffffffffffp1023 : a, p, e);
    delta = ((((1.0 + (p - 1.0)) - p) - e) - (p - 1.0)) * v;
  }
  double H = c(18);
  for (int d = 17; d >= 3; --d) H = H * w + c(d);
  const double H2 = H * w + c(2);
  const double L1 = (T[80 + k] + (delta * H) * w) + delta * H2;
  double u1, e1, u0, e0;
  dekker(H2, w, u1, e1);
  const double s1 = c(1) + u1;
  const double H1 = s1 + (e1 + (u1 - (s1 - c(1))));
  const double L0 = (T[84 + k] + L1 * w) + delta * H1;
  dekker(H1, w, u0, e0);
  const double S = c(0) + u0;
  const double L = L0 + (e0 + (u0 - (S - c(0))));
  double R;
  if (small) {
    R = S + L;
  } else if (large) {
    R = q;
  } else {
    const double Sh = head(S), vh = head(v), Sl = S - Sh, vl = v - vh;
    R = Sh * vh + ((((delta * S + v * L) + Sh * vl) + vh * Sl) + Sl * vl);
  }
  if (!(x < 0)) return R;
  if (!(a <= f64(C.overflow_from))) return INFINITY;
  // 2 e^(a^2) - erfcx(a).
  const double E_hi = small ? S : R, E_lo = small ? L : 0.0;
  double s2, e2;
  dekker(a, a, s2, e2);
  const double t = s2 * f64(C.log2e) + f64(C.shifter);
  const double z = t - f64(C.shifter);
  const int j = (int)(u64(t) & 7);
  const double r = (s2 - z * f64(C.ln2_hi)) + (e2 - z * f64(C.ln2_lo));
  double P = f64(C.exp[5]);
  for (int i = 4; i >= 0; --i) P = f64(C.exp[i]) + r * P;
  const double E = r * (1.0 + r * P);
  const double B = f64((u64(t) << 49) ^ tables::erfcx_power_high_bits[j]);
  const double y = f64(tables::erfcx_power_low_bits[j]) + E;
  double p, ep;
  dekker(y, B, p, ep);
  const double X_hi = B + p, f = p - (X_hi - B);
  const double X_lo = f + (ep + (p - ((X_hi - B) + f)));
  const double D = 2.0 * X_hi - E_hi, b = 2.0 * X_hi - D;
  const double b2 = b + (2.0 * X_hi - (D + b));
  return D + (2.0 * (X_lo - 0.5 * E_lo) - (E_hi - b2));
}

// Arguments of every interval and of both signs, shuffled so that each
// vector mixes signs and intervals, with a partly filled last pass; the
// strided call reads every third element and writes every second.
TEST(ErfcxModel, EveryFormGivesTheModelsBits) {
  const std::vector<Range> ranges = {
      {-26.7, 26.7}, {-1.0, 1.0}, {-4.5, -0.5}, {0.5, 4.5}, {4.0, 0x1p513}, {0x1p500, 0x1.fffffffffffffp1023},
      {0x1p-1074, 0x1p-20}, {-0x1p-20, -0x1p-1074}};
  std::vector<double> args;
  uint64_t seed = 7;
  for (const Range &range : ranges) {
    const std::vector<double> part = sample(range, Elem::f64, 12000, seed++);
    args.insert(args.end(), part.begin(), part.end());
  }
  std::shuffle(args.begin(), args.end(), std::mt19937_64(5));
  if (args.size() % 8 == 0) args.pop_back();  // and a tail of both forms
  const int n = (int)args.size();
  std::vector<double> r(n), spaced(3 * (size_t)n), rs(2 * (size_t)n);
  for (int i = 0; i < n; ++i) spaced[3 * (size_t)i] = args[i];
  cvn_xel_kernel_dErfcx(n, args.data(), r.data());
  cvn_xel_kernel_dErfcxI(n, spaced.data(), 3, rs.data(), 2);
  int failures = 0;
  for (int i = 0; i < n && failures < 5; ++i) {
    const uint64_t want = u64(erfcx(args[i]));
    if (u64(r[i]) != want || u64(rs[2 * (size_t)i]) != want) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << "argument " << args[i] << " gives " << r[i] << " (strided "
                    << rs[2 * (size_t)i] << "), the model " << f64(want);
    }
  }
}

}  // namespace
}  // namespace cvn::test
