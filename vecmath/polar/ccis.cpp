// cos x + i sin x of single-precision reals as complex pairs ("vcCIS"): the
// sine-cosine kernels of every slot and build (sincos/ssincos.h), storing
// (cos x, sin x).  Infinities give the default NaN in both parts and NaNs
// come back quieted, without a report.
#include "vecmath/polar/cis.h"
#include "vecmath/sincos/ssincos.h"

using cvn::xel::polar::Cis;
using cvn::xel::polar::cis_rare;

#if CVN_XEL_AVX2
extern "C" int32_t cvn_xel_kernel_cCIS_LA_callout(const float *x, float *pair) {
  return cis_rare<SinCosLA>(x, pair);
}
extern "C" int32_t cvn_xel_kernel_cCIS_HA_callout(const float *x, float *pair) {
  return cis_rare<SinCosHA>(x, pair);
}
extern "C" int32_t cvn_xel_kernel_cCIS_EP_callout(const float *x, float *pair) {
  return cis_rare<SinCosEP>(x, pair);
}
namespace {
using CisLA = Cis<SinCosLA, cvn_xel_kernel_cCIS_LA_callout>;
using CisHA = Cis<SinCosHA, cvn_xel_kernel_cCIS_HA_callout>;
using CisEP = Cis<SinCosEP, cvn_xel_kernel_cCIS_EP_callout>;
}  // namespace
CVN_XEL_KERNELS_CIS(cvn_xel_kernel_cCIS, _LA, CisLA, CisLA, XEL_SLOT_LA)
CVN_XEL_KERNELS_CIS(cvn_xel_kernel_cCIS, _HA, CisHA, CisHA, XEL_SLOT_HA)
CVN_XEL_KERNELS_CIS(cvn_xel_kernel_cCIS, _EP, CisEP, CisEP, XEL_SLOT_EP)
#else
extern "C" int32_t cvn_xel_kernel_cCIS_callout(const float *x, float *pair) {
  return cis_rare<SinCosCompat>(x, pair);
}
namespace {
using CisCompat = Cis<SinCosCompat, cvn_xel_kernel_cCIS_callout>;
}  // namespace
CVN_XEL_KERNELS_CIS(cvn_xel_kernel_cCIS, _HA, CisCompat, CisCompat, XEL_SLOT_HA)
#endif
