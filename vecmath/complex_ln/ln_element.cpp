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

template <typename C>
struct LnElements : OneArgument<C, cvn_xel_kernel_zLnScalar, false> {
  static constexpr const char *name = sizeof(C) == 8 ? "vcLn" : "vzLn";
};

}  // namespace
}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" void cvn_xel_kernel_cLn_HA(int n, const cvn_xel_complex8 *a, cvn_xel_complex8 *r) {
  cvn::xel::unit<LnElements<cvn_xel_complex8>>(n, a, r);
}
extern "C" void cvn_xel_kernel_zLn_HA(int n, const cvn_xel_complex16 *a, cvn_xel_complex16 *r) {
  cvn::xel::unit<LnElements<cvn_xel_complex16>>(n, a, r);
}
#endif
