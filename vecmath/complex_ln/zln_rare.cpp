// The rare-case routine of the double-precision complex logarithm kernels
// (one chain under the names of the three accuracies): the elements with a
// zero, subnormal, tiny (below 2^-500), huge (from 2^500), infinite or NaN
// part.
//
//   Re = 0.5 ln S, S = M^2 + m^2 in x87 extended precision (M, m the larger
//        and smaller magnitude), which neither overflows nor underflows;
//        near |z| = 1 (|S - 1| <= 0.03) t P(t)/2 with t = x^2 + y^2 - 1
//        from the exact squares (Dekker's halves of 31 bits, their errors
//        summed), P a degree-8 extended polynomial of ln(1 + t)/t;
//   Im = atan2(y, x) in double-double, rounded once (the double
//        two-argument arctangent's rare-case angle).
//
// The real part runs at 64-bit precision, raised here when the caller's
// control word has less and restored before the angle.  ln S is the
// library's extended logarithm; ln 0 = -Inf raises division by zero (in
// MXCSR in the AVX2 build, on the x87 unit in the compatible one).  Zeros,
// infinities and NaNs follow the angle's rules; a NaN part comes back
// quiet, x's before y's.  Never reports.
#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/atan2_hypot/dangle.h"
#include "vecmath/complex_ln/rare.h"
#include "vecmath/explog/lnext.h"
#include "vecmath/extended.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_ln {
namespace {

using cvn::ext::make;
using cvn::simd::opaque;

// ln(1 + t)/t = P(t) for |t| <= 0.03, extended coefficients t^0 .. t^8.
constexpr long double kNear[9] = {
    make(0x3FFF, 0x8000000000000001), make(0xBFFD, 0xFFFFFFFFFFFEB04C),
    make(0x3FFD, 0xAAAAAAAAAAA7910A), make(0xBFFD, 0x800000004BBA21F4),
    make(0x3FFC, 0xCCCCCCCDA9224723), make(0xBFFC, 0xAAAAA1715F801C1B),
    make(0x3FFC, 0x924919F2D4991D50), make(0xBFFC, 0x80354062EFDE2951),
    make(0x3FFB, 0xE3F8BC84117DE984)};

long double log_of(long double S) {
#if CVN_XEL_AVX2
  if (S == 0) return opaque(-1.0) / 0.0;
#endif
  long double copy = S, r;
  cvn_xel_kernel_LnExt(&r, &copy);
  return r;
}

// v = h + l, h with at most 31 significant bits (Dekker's split by 2^33 + 1).
inline void halves(long double v, long double &h, long double &l) {
  const long double c = 8589934593.0L * v;
  h = c - (c - v);
  l = v - h;
}

double real_part(double x, double y) {
  const uint16_t cw = cvn::xel::read_x87_control();
  const bool raise = (cw & 0x300) != 0x300;
  if (raise) cvn::xel::write_x87_control(cw | 0x300);
  const long double ax = __builtin_fabsl(x), ay = __builtin_fabsl(y);
  const long double M = ax < ay ? ay : ax, m = ax < ay ? ax : ay;
  const long double M2 = M * M, m2 = m * m, S = M2 + m2;
  double re;
  if (__builtin_fabsl(S - 1) > (long double)std::bit_cast<double>(uint64_t(0x3F9EB851EB851EB8))) {
    re = (double)(0.5L * log_of(S));
  } else {
    long double Mh, Ml, mh, ml;
    halves(M, Mh, Ml);
    halves(m, mh, ml);
    // The rounding errors of M^2, m^2 and of their sum, each exact.
    const long double eM = ((Mh * Mh - M2) + (Ml * 2) * Mh) + Ml * Ml;
    const long double em = ((mh * mh - m2) + (ml * 2) * mh) + ml * ml;
    const long double b = S - M2;
    const long double eS = (M2 - (S - b)) + (m2 - b);
    const long double t = (S - 1) + ((eS + eM) + em);
    long double P = kNear[8];
    for (int i = 7; i >= 0; --i) P = P * t + kNear[i];
    re = (double)(t * (0.5L * P));
  }
  if (raise) cvn::xel::write_x87_control(cw);
  return re;
}

double angle_of(double y, double x) { return atan2_hypot::double_angle(y, x); }

cvn_xel_complex16 scalar(double x, double y) {
  cvn_xel_complex16 r;
  if (infinite_or_nan(x, y, r.real, r.imag, angle_of)) return r;
  r.real = real_part(x, y);
  r.imag = angle_of(y, x);
  underflow_if_subnormal(r.real, r.imag);
  return r;
}

}  // namespace
}  // namespace cvn::xel::complex_ln

using namespace cvn::xel::complex_ln;

extern "C" {

int32_t cvn_xel_kernel_zLn_HA_callout(const double in[2], double out[2]) {
  return callout(in, out, scalar);
}
cvn_xel_complex16 *cvn_xel_kernel_zLn_HA_scalar(cvn_xel_complex16 *result,
                                                const cvn_xel_complex16 *z) {
  *result = scalar(z->real, z->imag);
  return result;
}
long double *cvn_xel_kernel_zLn_HA_log(long double *result, long double *x) {
  *result = log_of(*x);
  return result;
}
double cvn_xel_kernel_zLn_HA_atan2(double y, double x) { return angle_of(y, x); }

// The EP and LA kernels' chains: the same routines.
int32_t cvn_xel_kernel_zLn_EP_callout(const double in[2], double out[2])
    __attribute__((alias("cvn_xel_kernel_zLn_HA_callout")));
cvn_xel_complex16 *cvn_xel_kernel_zLn_EP_scalar(cvn_xel_complex16 *, const cvn_xel_complex16 *)
    __attribute__((alias("cvn_xel_kernel_zLn_HA_scalar")));
long double *cvn_xel_kernel_zLn_EP_log(long double *, long double *)
    __attribute__((alias("cvn_xel_kernel_zLn_HA_log")));
double cvn_xel_kernel_zLn_EP_atan2(double, double)
    __attribute__((alias("cvn_xel_kernel_zLn_HA_atan2")));
int32_t cvn_xel_kernel_zLn_LA_callout(const double in[2], double out[2])
    __attribute__((alias("cvn_xel_kernel_zLn_HA_callout")));
cvn_xel_complex16 *cvn_xel_kernel_zLn_LA_scalar(cvn_xel_complex16 *, const cvn_xel_complex16 *)
    __attribute__((alias("cvn_xel_kernel_zLn_HA_scalar")));
long double *cvn_xel_kernel_zLn_LA_log(long double *, long double *)
    __attribute__((alias("cvn_xel_kernel_zLn_HA_log")));
double cvn_xel_kernel_zLn_LA_atan2(double, double)
    __attribute__((alias("cvn_xel_kernel_zLn_HA_atan2")));

}  // extern "C"
