// The rare-case routines of the double-precision ErfcInv and CdfNormInv
// kernels (dinverse_tail.h): the three accuracy routines of a function are
// one routine; the compatible build has one per function, with every fused
// step's product rounded first.
#include "vecmath/erf/dinverse_tail.h"

using namespace cvn::xel::erf;

extern "C" {
#if CVN_XEL_AVX2
int32_t cvn_xel_kernel_dErfcInv_LA_callout(const double *in, double *out) {
  return dd::erfcinv<true>(*in, out);
}
int32_t cvn_xel_kernel_dErfcInv_HA_callout(const double *in, double *out) {
  return dd::erfcinv<true>(*in, out);
}
int32_t cvn_xel_kernel_dErfcInv_EP_callout(const double *in, double *out) {
  return dd::erfcinv<true>(*in, out);
}
int32_t cvn_xel_kernel_dCdfNormInv_LA_callout(const double *in, double *out) {
  return dd::cdfnorminv<true>(*in, out);
}
int32_t cvn_xel_kernel_dCdfNormInv_HA_callout(const double *in, double *out) {
  return dd::cdfnorminv<true>(*in, out);
}
int32_t cvn_xel_kernel_dCdfNormInv_EP_callout(const double *in, double *out) {
  return dd::cdfnorminv<true>(*in, out);
}
#else
int32_t cvn_xel_kernel_dErfcInv_callout(const double *in, double *out) {
  return dd::erfcinv<false>(*in, out);
}
int32_t cvn_xel_kernel_dCdfNormInv_callout(const double *in, double *out) {
  return dd::cdfnorminv<false>(*in, out);
}
#endif
}
