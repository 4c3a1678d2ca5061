// The element-loop kernels of the complex trigonometric, hyperbolic and
// inverse functions, the decimal logarithm and the powers: one kernel per
// element type and stride form, in every accuracy slot of both builds.
#include "cvn_xel.h"
#include "vecmath/complex_elem/element.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/kernel_frame.h"

namespace cvn::xel::complex_elem {
namespace {

// The kernels of one function of one vector over its routine zNameScalar.
#define CVN_COMPLEX_ONE(Name, reports) \
  CVN_COMPLEX_ELEMENTS(Name, cvn_xel_kernel_z##Name##Scalar, reports)

CVN_COMPLEX_ONE(Cos, true)
CVN_COMPLEX_ONE(Sin, true)
CVN_COMPLEX_ONE(Tan, false)
CVN_COMPLEX_ONE(Cosh, true)
CVN_COMPLEX_ONE(Sinh, true)
CVN_COMPLEX_ONE(Tanh, false)
CVN_COMPLEX_ONE(Acos, false)
CVN_COMPLEX_ONE(Asin, false)
CVN_COMPLEX_ONE(Atan, false)
CVN_COMPLEX_ONE(Acosh, false)
CVN_COMPLEX_ONE(Asinh, false)
CVN_COMPLEX_ONE(Atanh, false)
CVN_COMPLEX_ONE(Log10, false)
#undef CVN_COMPLEX_ONE

struct cPow : TwoArguments<cvn_xel_complex8, cvn_xel_kernel_zPowScalar> {
  static constexpr const char *name = "vcPow";
};
struct zPow : TwoArguments<cvn_xel_complex16, cvn_xel_kernel_zPowScalar> {
  static constexpr const char *name = "vzPow";
};
struct cPowx : ScalarExponent<cvn_xel_complex8, cvn_xel_kernel_zPowScalar> {
  using ScalarExponent::ScalarExponent;
  static constexpr const char *name = "vcPowx";
};
struct zPowx : ScalarExponent<cvn_xel_complex16, cvn_xel_kernel_zPowScalar> {
  using ScalarExponent::ScalarExponent;
  static constexpr const char *name = "vzPowx";
};

}  // namespace
}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

// One kernel in all three slots: the unsuffixed name.
#define CVN_COMPLEX_KERNELS(Name)                                              \
  CVN_XEL_KERNELS_ONE(cvn_xel_kernel_c##Name, , c##Name, c##Name, XEL_SLOT_HA) \
  CVN_XEL_KERNELS_ONE(cvn_xel_kernel_z##Name, , z##Name, z##Name, XEL_SLOT_HA)

CVN_COMPLEX_KERNELS(Cos)
CVN_COMPLEX_KERNELS(Sin)
CVN_COMPLEX_KERNELS(Tan)
CVN_COMPLEX_KERNELS(Cosh)
CVN_COMPLEX_KERNELS(Sinh)
CVN_COMPLEX_KERNELS(Tanh)
CVN_COMPLEX_KERNELS(Acos)
CVN_COMPLEX_KERNELS(Asin)
CVN_COMPLEX_KERNELS(Atan)
CVN_COMPLEX_KERNELS(Acosh)
CVN_COMPLEX_KERNELS(Asinh)
CVN_COMPLEX_KERNELS(Atanh)
CVN_COMPLEX_KERNELS(Log10)
#undef CVN_COMPLEX_KERNELS

CVN_XEL_KERNELS_TWO(cvn_xel_kernel_cPow, , cPow, cPow, XEL_SLOT_HA)
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_zPow, , zPow, zPow, XEL_SLOT_HA)

// Powx: the exponent by value, in the policy object.
extern "C" void cvn_xel_kernel_cPowx(int n, const cvn_xel_complex8 *a, cvn_xel_complex8 b,
                                     cvn_xel_complex8 *r) {
  cvn::xel::unit<cPowx>(n, a, r, cPowx(b));
}
extern "C" void cvn_xel_kernel_cPowxI(int n, const cvn_xel_complex8 *a, int inca,
                                      cvn_xel_complex8 b, cvn_xel_complex8 *r, int incr) {
  cvn::xel::strided<cPowx>(n, a, inca, r, incr, cvn_xel_kernel_cPowx_ttab, XEL_SLOT_HA, cPowx(b));
}
extern "C" void cvn_xel_kernel_zPowx(int n, const cvn_xel_complex16 *a, cvn_xel_complex16 b,
                                     cvn_xel_complex16 *r) {
  cvn::xel::unit<zPowx>(n, a, r, zPowx(b));
}
extern "C" void cvn_xel_kernel_zPowxI(int n, const cvn_xel_complex16 *a, int inca,
                                      cvn_xel_complex16 b, cvn_xel_complex16 *r, int incr) {
  cvn::xel::strided<zPowx>(n, a, inca, r, incr, cvn_xel_kernel_zPowx_ttab, XEL_SLOT_HA, zPowx(b));
}
