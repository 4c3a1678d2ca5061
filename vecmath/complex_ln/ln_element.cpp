// The compatible build's unit-stride complex logarithm kernels: element
// loops over the double-complex logarithm in x87 extended precision, in the
// element-loop environment (no mode read); they never report.
#include "cvn_xel.h"
#include "vecmath/complex_elem/element.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/kernel_frame.h"

#if !CVN_XEL_AVX2
namespace cvn::xel::complex_elem {
namespace {

CVN_COMPLEX_ELEMENTS(Ln, cvn_xel_kernel_zLnScalar, false)

}  // namespace
}  // namespace cvn::xel::complex_elem

CVN_COMPLEX_UNIT_KERNEL(cvn_xel_kernel_cLn_HA, cvn::xel::complex_elem::cLn)
CVN_COMPLEX_UNIT_KERNEL(cvn_xel_kernel_zLn_HA, cvn::xel::complex_elem::zLn)
#endif
