// Hyperbolic sine, double precision ("vdSinh").
//
// LA, EP (two kernels, the same arithmetic):
//   |x| = k ln2/128 + r, |r| <= ln2/256, a0 = k ln2/128, k = 128 m + j,
//   sinh|x| = sinh a0 + (sinh r cosh a0 + (cosh r - 1) sinh a0)
// with sinh(j ln2/128) and 2^(-j/128)/2 from a table, scaled by 2^(+-m) on
// their exponent fields: cosh a0 = Ap + (Bm + Bp), sinh a0 = Ap + (Bp - Bm);
// sinh r odd of degree 5, cosh r - 1 even of degree 4.  Lanes from
// 707.7001953125 on go to the rare-case routine.
// HA, and the compatible build's kernel: the sixteenth-of-ln 2 split of
// dhyp.h, sinh a0 in two parts, from 669.775390625 on the routine.
// The rare-case routine: e^|x|/2 with the sign of x; +-Inf with status 3
// (overflow) from 710.475860073944 on.
#include "vecmath/invtrig/dhyp.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint64_t shifter;        // 1.5 2^45: its last place is 1/128
  uint64_t bound;          // 707.7001953125's high word, all low bits set
  uint64_t ln2_lead, ln2_trail;
  uint64_t c[4];           // c2, c3, c4, c5
};
constexpr Constants C = {
    0x42C8000000000000, 0x40861D99FFFFFFFF, 0x3FE62E42FEFA0000, 0x3D7CF79ABC9E3B3A,
    {0x3FDFFFFFFFFFFDBD, 0x3FC55555555554AD, 0x3FA55555CF16D299, 0x3F8111115712F425},
};

int32_t sinh_rare(const double *x, double *y) {
  return hyp_rare(
      *x, y, true, true, [](double v) { return v + v; },
      [](double v) { return v * opaque(from_bits64(kDHyp.largest)); });
}

struct SinhBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdSinh";
  static int32_t callout(const double *x, double *y) { return sinh_rare(x, y); }
};

// HA, and the compatible build's kernel (without fused steps).
struct SinhHA : SinhBase {
#if CVN_XEL_AVX2
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 16;
#else
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
#endif
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = hyp_flagged(x, kDHyp.bound16);
    const L xs = parked(x, rare, 0.75);
    return with_sign(sinh16(split16(magnitude(xs))), sign_of(xs));
  }
};
using SinhCompat = SinhHA;

#if CVN_XEL_AVX2

struct SinhLA : SinhBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = hyp_flagged(x, C.bound);
    const L xs = parked(x, rare, 0.75);
    const L ax = magnitude(xs), shifter = k<L>(C.shifter);
    const L y = fma(ax, k<L>(kDHyp.log2e), shifter);
    const L kq = y - shifter;
    const I j = as_int(y) & I(127);
    const I E = sll(as_int(y) & I(~int64_t(127)), 45);  // m in the exponent field
    const L r = fnma(kq, k<L>(C.ln2_trail), fnma(kq, k<L>(C.ln2_lead), ax));
    const L r2 = r * r;
    L S0, B0;
    lookup_pair(doubles(dsinh_la_bits), sll(j, 1), S0, B0);
    const L Ap = as_float(as_int(S0) + E), Bp = as_float(as_int(B0) + E);
    const L Bm = as_float(as_int(B0) - E);
    const L Ca = Ap + (Bm + Bp), Sa = Ap + (Bp - Bm);
    const auto c = [](int i) { return k<L>(C.c[i - 2]); };
    const L sh = fma(r, r2 * fma(c(5), r2, c(3)), r);
    const L ch = r2 * fma(c(4), r2, c(2));
    return with_sign(Sa + fma(sh, Ca, ch * Sa), sign_of(xs));
  }
};
// The same arithmetic as a kernel of its own.
struct SinhEP : SinhLA {};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dSinh, SinhLA, SinhHA, SinhEP, SinhCompat)
