// Inverse complementary error function, single precision ("vsErfcInv").
//
// erfcinv(x) = erfinv(1 - x) = (x - 1) (-g(1 - z)) with z = x below 1 and
// 2 - x from 1 on, both exact: z plays the part of ErfInv's t, and the
// tables are ErfInv's negated (after zero rows that x = 1 reads, giving
// +0).  The tiny arguments that ErfInv loses to the rounding of 1 - |x|
// keep their precision here.
//   EP  (x - 1) (A + B u)
//   LA  (x - 1) (c0 + c1 v + c2 v^2 + c3 v^3)
//   HA  (x - 1)(hi + sum) with x - 1 = w_hi + w_lo, w_hi of 12 bits
// Lanes with 2^-24 < x < 2 are finished in the vector arithmetic; the
// others go to the rare-case routine: the far tail 0 < x <= 2^-24 in
// double through sqrt(-ln x), +-0 (+Inf) and 2 (-Inf) with status 2,
// x < 0, x > 2 and infinities (NaN) with status 1, NaN.
//
// Compatible build, all slots: the unit-stride kernel takes every element
// through the rare-case routine, in the caller's rounding and flushing with
// the x87 unit at 53 bits; the strided kernel runs HA without fused
// operations and reports under "vsErfcInvI".
#include "vecmath/erf/inverse.h"
#include "vecmath/erf/rare.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint32_t lowest;  // 2^-24
  uint32_t one, two;
  uint32_t centre;
};
constexpr Constants C = {0x33800000, 0x3F800000, 0x40000000, 0x3F880000};

// Lanes outside 2^-24 < x < 2: every pattern with the sign bit set too.
template <class L>
typename L::M flagged(L x) {
  const IntOf<L> b = as_int(x);
  return (b < pattern<L>(C.lowest + 1)) | (b > pattern<L>(C.two - 1));
}

// The distance of x from the nearer end of (0, 2), exactly.
template <class L>
L from_end(L x) {
  return select(as_int(x) < pattern<L>(C.one), x, constant<L>(C.two) - x);
}

// Infinities and x outside [0, 2] give the NaN of 0/0 (status 1), 0 and 2
// give (1 - x)/0 (status 2), NaN itself; 0 < x < 2 the central or the tail
// evaluation in double (the kernels send only 0 < x <= 2^-24, the tail).
// Under denormals-are-zero a subnormal widens to 0.
int32_t erfcinv_rare(const float *in, float *out) {
  const float x = *in;
  const uint32_t b = std::bit_cast<uint32_t>(x);
  if ((b & 0x7F800000) == 0x7F800000) {
    if (b & 0x007FFFFF) {
      *out = x * x;
      return XEL_ERRSTATUS_NONE;
    }
    *out = invalid();
    return XEL_ERRSTATUS_DOMAIN;
  }
  const double X = x;
  if (X > 0 && X < 2) {
    const double tau = X < 1 ? 1 - X : X - 1;
    if (tau < 0.875) {
      const CentralValue c = inverse_central(tau);
      *out = (float)((c.numerator * (1 - X)) / c.denominator);
    } else {
      const TailValue t = inverse_tail(X > 1 ? 2 - X : X, erfcinv_tail_tables());
      *out = (float)((t.numerator * (X > 1 ? -t.s : t.s)) / t.denominator);
    }
    return XEL_ERRSTATUS_NONE;
  }
  if (X == 0 || X == 2) {
    *out = (float)((1 - X) / cvn::simd::opaque(0.0));
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *out = invalid();
  return XEL_ERRSTATUS_DOMAIN;
}

struct ErfcInvBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsErfcInv";
  static constexpr int unit_block = 16;
  static int32_t callout(const float *x, float *y) { return erfcinv_rare(x, y); }
};

// HA, and the compatible build's strided kernel.
struct ErfcInvHA : ErfcInvBase {
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x_in, typename L::M &rare) {
    rare = flagged(x_in);
    const L x = stand_in(x_in, rare);
    const L one = constant<L>(C.one);
    const L w = x - one;
    const L w_hi = head12(w);
    const L w_lo = x - (w_hi + one);
    const L z = from_end(x);
    const IntOf<L> k = row_index(z, 0x3FF, 20, rare);
    const Quintic<L> q(erfcinv_ha_bits, k, row_offset(z, 0x000FFFFF, C.centre));
    return split_product(q, w, w_hi, w_lo);
  }
};

#if CVN_XEL_AVX2

// EP and LA.
template <Rows R, const uint32_t *table, int32_t base>
struct ErfcInvShort : ErfcInvBase {
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x_in, typename L::M &rare) {
    rare = flagged(x_in);
    const L x = stand_in(x_in, rare);
    return (x - constant<L>(C.one)) * short_row<R>(table, base, from_end(x), rare);
  }
};
using ErfcInvEP = ErfcInvShort<Rows::sixteenths, erfcinv_ep_bits, 0x7FF>;
using ErfcInvLA = ErfcInvShort<Rows::eighths, erfcinv_la_bits, 0x3FF>;

#else

using ErfcInvCaller = EveryElementByTheRoutine<ErfcInvBase>;

struct ErfcInvCompatStrided : ErfcInvHA {
  static constexpr const char *name = "vsErfcInvI";
};

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sErfcInv, ErfcInvLA, ErfcInvHA, ErfcInvEP, )
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_sErfcInv, _HA, ErfcInvCaller, ErfcInvCompatStrided, XEL_SLOT_HA)
#endif
