// The rare-case routine of the single-precision complex logarithm kernels
// (one chain under the names of the three accuracies): the elements with a
// zero, subnormal, tiny, huge, infinite or NaN part, in double precision.
//
//   Re = 0.5 ln s, s = x^2 + y^2 in double (exact squares, one rounding),
//        or near |z| = 1 (|s - 1| <= 0.03) t P(t)/2 with t = (max(x^2, y^2)
//        - 1) + min(x^2, y^2), which keeps s - 1 free of cancellation;
//   Im = atan2(y, x) in double-double, rounded once to double and once to
//        float.
//
// ln s is the double logarithm's table path (2^k m, the 65-row table of
// 1/(1 + j/64) and its logarithms, a degree-8 polynomial); s is a positive
// normal double or zero, whose logarithm is -1/0 = -Inf with division by
// zero raised.  Zeros, infinities and NaNs follow the angle's rules; a
// NaN part comes back quiet, x's before y's.  Never reports.
#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/atan2_hypot/sangle.h"
#include "vecmath/complex_ln/rare.h"
#include "vecmath/explog/ln_rare.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_ln {
namespace {

using cvn::simd::opaque;

double log_of(double v) {
  if (v == 0.0) return opaque(-1.0) / 0.0;
  const uint64_t b = std::bit_cast<uint64_t>(v);
  const double k = (double)((int)(b >> 52) - 1023);
  const double m = std::bit_cast<double>((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  return explog::ln_table_sum(explog::ln_table_path(m, k));
}

float angle_of(float y, float x) {
  bool zeros;
  return (float)atan2_hypot::single_angle(y, x, zeros);
}

cvn_xel_complex8 scalar(float x, float y) {
  cvn_xel_complex8 r;
  if (infinite_or_nan(x, y, r.real, r.imag, angle_of)) return r;
  const double X = (double)x * x, Y = (double)y * y;
  const double s = X + Y;
  float re;
  if (__builtin_fabs(s - 1.0) > std::bit_cast<double>(uint64_t(0x3F9EB851EB851EB8))) {
    re = (float)(log_of(s) * 0.5);
  } else {
    const double t = (__builtin_fmax(X, Y) - 1.0) + __builtin_fmin(X, Y);
    double p = std::bit_cast<double>(uint64_t(0xBFD002F5040E29D7));
    p = p * t + std::bit_cast<double>(uint64_t(0x3FD5584A45EEEF6F));
    p = p * t + std::bit_cast<double>(uint64_t(0xBFDFFFFFD7F0886A));
    p = p * t + std::bit_cast<double>(uint64_t(0x3FEFFFFFF513801B));
    re = (float)((p * 0.5) * t);
  }
  const float im = angle_of(y, x);
  underflow_if_subnormal(re, im);
  return {re, im};
}

}  // namespace
}  // namespace cvn::xel::complex_ln

using namespace cvn::xel::complex_ln;

extern "C" {

int32_t cvn_xel_kernel_cLn_HA_callout(const float in[2], float out[2]) {
  return callout(in, out, scalar);
}
cvn_xel_complex8 cvn_xel_kernel_cLn_HA_scalar(cvn_xel_complex8 z) { return scalar(z.real, z.imag); }
double cvn_xel_kernel_cLn_HA_log(double v) { return log_of(v); }
float cvn_xel_kernel_cLn_HA_atan2(float y, float x) { return angle_of(y, x); }

// The EP and LA kernels' chains: the same routines.
int32_t cvn_xel_kernel_cLn_EP_callout(const float in[2], float out[2])
    __attribute__((alias("cvn_xel_kernel_cLn_HA_callout")));
cvn_xel_complex8 cvn_xel_kernel_cLn_EP_scalar(cvn_xel_complex8 z)
    __attribute__((alias("cvn_xel_kernel_cLn_HA_scalar")));
double cvn_xel_kernel_cLn_EP_log(double v) __attribute__((alias("cvn_xel_kernel_cLn_HA_log")));
float cvn_xel_kernel_cLn_EP_atan2(float y, float x)
    __attribute__((alias("cvn_xel_kernel_cLn_HA_atan2")));
int32_t cvn_xel_kernel_cLn_LA_callout(const float in[2], float out[2])
    __attribute__((alias("cvn_xel_kernel_cLn_HA_callout")));
cvn_xel_complex8 cvn_xel_kernel_cLn_LA_scalar(cvn_xel_complex8 z)
    __attribute__((alias("cvn_xel_kernel_cLn_HA_scalar")));
double cvn_xel_kernel_cLn_LA_log(double v) __attribute__((alias("cvn_xel_kernel_cLn_HA_log")));
float cvn_xel_kernel_cLn_LA_atan2(float y, float x)
    __attribute__((alias("cvn_xel_kernel_cLn_HA_atan2")));

}  // extern "C"
