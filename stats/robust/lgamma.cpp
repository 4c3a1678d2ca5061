// ln|Gamma(x)| for the statistics routines, in x87 extended arithmetic and
// rounded once to double.  The value is the vector LGamma's scalar routine
// (fitted polynomials and products of quadratics on [0.875, 512), Stirling
// beyond, the upward recurrence, zero windows and reflection for x < 0);
// this file adds the sign of Gamma(x) and the extended-precision entry on
// [0.875, 512) that the chi-square code builds on.
#include <cstdint>
#include <cmath>
#include <cstring>

#include "cvn_xel.h"
#include "frame/export.h"
#include "stats/robust/robust.h"
#include "stats/robust/single_call.h"
#include "vecmath/explog/lnext.h"
#include "vecmath/special/special.h"

namespace {

using ext = long double;

bool is_integer(double x) {
  double r;
  cvn::stats::single_call(cvn_xel_kernel_dNearbyInt_ttab, XEL_SLOT_EP, &x, &r);
  return r == x;
}

// -1 when Gamma(x) < 0 for a negative non-integer x: ceil(x) even.  The
// parity is the low bit of ceil(x) - 2^52, an integer of [-2^53, -2^52]
// that a double holds exactly.
int32_t negative_sign(double x) {
  double c;
  cvn::stats::single_call(cvn_xel_kernel_dCeil_ttab, XEL_SLOT_EP, &x, &c);
  const double shifted = c - 0x1p52;
  uint64_t u;
  std::memcpy(&u, &shifted, 8);
  return (u & 1) ? 1 : -1;
}

}  // namespace

extern "C" double __qstdLGammaCore(double x, int32_t *sign) {
  *sign = 1;
  if (x != x || x == __builtin_inf() || x == -__builtin_inf()) return x * x;
  if (x == 0) {
    if (std::signbit(x)) *sign = -1;
    volatile double zero = 0.0;
    return 1.0 / zero;  // +inf, raising division by zero
  }
  if (x < 0) {
    // Poles at the negative integers (every x <= -2^52 is one).
    if (is_integer(x)) {
      volatile double zero = 0.0;
      return 1.0 / zero;
    }
    *sign = negative_sign(x);
  }
  double r;
  cvn::xel::special::cvn_xel_kernel_dLGamma_callout(&x, &r);
  return r;
}

// ln Gamma(y) in extended precision on [0.875, 512); 0 below.  At 512 and
// beyond (no caller goes there) Stirling's series with two terms.
extern "C" void __qstdLGammaHelper(ext *result, const ext *argument) {
  const ext y = *argument;
  if (!(y >= 0.875L)) {
    *result = 0;
  } else if (y < 512) {
    *result = cvn::xel::special::cvn_xel_kernel_dLGamma_positive(y);
  } else {
    ext l;
    ext copy = y;
    cvn_xel_kernel_LnExt(&l, &copy);
    *result = (y - 0.5L) * l - y + 0.9189385332046727418L +
              (0.083333333333333333336L - 0.002777777777777778L / (y * y)) / y;
  }
}

CVN_EXPORT double __qstdLGamma(double x) {
  int32_t sign = 1;
  return __qstdLGammaCore(x, &sign);
}
