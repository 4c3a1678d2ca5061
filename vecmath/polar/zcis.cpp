// cos x + i sin x of double-precision reals as complex pairs ("vzCIS"): the
// sine-cosine kernels of every slot (sincos/dsincos.h), storing
// (cos x, sin x).  Infinities give the default NaN in both parts and NaNs
// come back quieted, without a report.
// Compatible build: the unit-stride kernel takes every element through the
// EP rare-case arithmetic (the reduction by pi/2 from 2^17 on, the 64-row
// table of steps of pi/32) with separate roundings, one element at a time
// in the caller's rounding; the strided kernel is HA.
#include "vecmath/polar/cis.h"
#include "vecmath/sincos/dsincos.h"

using cvn::xel::polar::Cis;
using cvn::xel::polar::cis_rare;

#if CVN_XEL_AVX2
extern "C" int32_t cvn_xel_kernel_zCIS_LA_callout(const double *x, double *pair) {
  return cis_rare<SinCosLA>(x, pair);
}
extern "C" int32_t cvn_xel_kernel_zCIS_HA_callout(const double *x, double *pair) {
  return cis_rare<SinCosHA>(x, pair);
}
extern "C" int32_t cvn_xel_kernel_zCIS_EP_callout(const double *x, double *pair) {
  return cis_rare<SinCosEP>(x, pair);
}
namespace {
using CisLA = Cis<SinCosLA, cvn_xel_kernel_zCIS_LA_callout>;
using CisHA = Cis<SinCosHA, cvn_xel_kernel_zCIS_HA_callout>;
using CisEP = Cis<SinCosEP, cvn_xel_kernel_zCIS_EP_callout>;
}  // namespace
CVN_XEL_KERNELS_CIS(cvn_xel_kernel_zCIS, _LA, CisLA, CisLA, XEL_SLOT_LA)
CVN_XEL_KERNELS_CIS(cvn_xel_kernel_zCIS, _HA, CisHA, CisHA, XEL_SLOT_HA)
CVN_XEL_KERNELS_CIS(cvn_xel_kernel_zCIS, _EP, CisEP, CisEP, XEL_SLOT_EP)
#else
extern "C" int32_t cvn_xel_kernel_zCISI_callout(const double *x, double *pair) {
  return cis_rare<SinCosHA>(x, pair);
}
namespace {

// One element by the EP rare-case arithmetic: below 2^-252 (1 - |x|, x)
// with x passed through a product so that it raises inexact (only the
// pattern of +0 is taken as zero, so -0 gives (1, +0)); below 2^17 the
// argument itself, from there its remainder modulo pi/2.
void cis_element(double x, double *re, double *im) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  const int e = int(b >> 52) & 0x7FF;
  if (e == 0x7FF) {
    // A NaN comes back quieted, an infinity gives the default NaN.
    *re = *im = (b & 0x000FFFFFFFFFFFFF) ? x * x : x * opaque(0.0);
    return;
  }
  if (e <= 770) {
    if (b == 0) {
      *re = 1.0;
      *im = x;
    } else {
      *re = 1.0 - std::fabs(x);
      *im = (x * 0x1p55 - x) * 0x1p-55;
    }
    return;
  }
  int q = 0;
  double R[2] = {x, 0.0};
  if (e >= 1040) q = cvn_xel_kernel_dSin_EP_reduce(x, R);
  sin_cos_ep_reduced(q, R[0], R[1], im, re);
}

struct CisUnit : SinCosBase {
  static constexpr const char *name = "vzCIS";
  static constexpr bool pairs = true;
  using V = f64x1;
  using StridedV = f64x1;
  static constexpr int unit_block = 1;
  static constexpr int strided_block = 1;
  static constexpr cvn::xel::Env env = cvn::xel::Env::caller_rounding_x87_53;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const double *, double *, double *) { return XEL_ERRSTATUS_NONE; }
  template <class L>
  static Two<L> compute(L x, typename L::M &rare) {
    rare = typename L::M{false};
    double re, im;
    cis_element(x.v, &re, &im);
    return {{L(re), L(im)}};
  }
};
using CisHA = Cis<SinCosHA, cvn_xel_kernel_zCISI_callout>;

}  // namespace
CVN_XEL_KERNELS_CIS(cvn_xel_kernel_zCIS, _HA, CisUnit, CisHA, XEL_SLOT_HA)
#endif
