// Double-precision complex exponential: the strided HA kernel, which sends
// every element to the extended-precision routine of its chain (so that it
// has the routine's bits whatever the element) and reports under a name of
// its own, "vzExpI".
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/kernel_frame.h"

extern "C" int32_t cvn_xel_kernel_zExpI_HA_callout(const cvn_xel_complex16 *a,
                                                   cvn_xel_complex16 *r);

namespace cvn::xel::complex_exp {
namespace {

struct ExpStridedHA : ComplexEveryElement<double> {
  static constexpr const char *name = "vzExpI";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = unit_block;
  static int32_t callout(const double *a, double *r) {
    return cvn_xel_kernel_zExpI_HA_callout(reinterpret_cast<const cvn_xel_complex16 *>(a),
                                           reinterpret_cast<cvn_xel_complex16 *>(r));
  }
};

}  // namespace
}  // namespace cvn::xel::complex_exp

extern "C" void cvn_xel_kernel_zExpI_HA(int n, const double *a, int inca, double *r, int incr) {
  cvn::xel::strided<cvn::xel::complex_exp::ExpStridedHA>(n, a, inca, r, incr,
                                                          cvn_xel_kernel_zExp_ttab, XEL_SLOT_HA);
}
