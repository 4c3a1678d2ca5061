// Hyperbolic cosine, double precision ("vdCosh").
//
//   |x| = k ln2/N + r,  cosh|x| = cosh a0 cosh r + sinh a0 sinh r,  a0 = k ln2/N
// with cosh a0 = P + Q and sinh a0 = P - Q, P = 2^(k/N)/2, Q = 2^(-k/N)/2,
// made from table values scaled on their exponent fields.
// LA, EP (one kernel): N = 256, P and Q from one table of 2^(i/256)/2, i =
//      0..256, read at j and 256 - j; sinh r odd of degree 3, cosh r - 1
//      even of degree 4.
// HA:  N = 128, 2^(j/128)/2 in two parts; sinh r of degree 5.
// Both flag from 707.7001953125 on.  The compatible build's kernel takes the
// sixteenth-of-ln 2 split of dhyp.h and flags from 669.775390625 on.
// The rare-case routine: e^|x|/2; +Inf with status 3 (overflow) from
// 710.475860073944 on.
#include "vecmath/invtrig/dhyp.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint64_t bound;  // 707.7001953125's high word, all low bits set
  uint64_t exponent, exponent_unit;
  // LA and EP
  uint64_t la_shifter;  // 1.5 2^44: its last place is 1/256
  uint64_t la_ln2_lead, la_ln2_trail;
  uint64_t la_c3, la_c2, la_c4;
  // HA
  uint64_t ha_shifter;  // 1.5 2^45
  uint64_t ha_c[4];     // c2, c3, c4, c5
};
constexpr Constants C = {
    0x40861D99FFFFFFFF, 0x7FF0000000000000, 0x0010000000000000,
    0x42B8000000000000, 0x3FE62E42FEFC0000, 0xBDAC610CA86C3899,
    0x3FC5555570813E14, 0x3FDFFFFFFFFFFDBD, 0x3FA55555CF16D299,
    0x42C8000000000000,
    {0x3FDFFFFFFFFFFF58, 0x3FC55555555555E6, 0x3FA55555ACCA171D, 0x3F81111121A1CF67},
};

int32_t cosh_rare(const double *x, double *y) {
  return hyp_rare(
      *x, y, false, false, [](double v) { return v * v; },
      [](double) { return opaque(from_bits64(kDHyp.largest)) * opaque(from_bits64(kDHyp.largest)); });
}

struct CoshBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdCosh";
  static int32_t callout(const double *x, double *y) { return cosh_rare(x, y); }
};

#if CVN_XEL_AVX2

// y = |x| log2(e) + shifter, k/N = y - shifter, and m = floor(k/N) in the
// exponent field (the pattern of y shifted by `shift`).
template <class L>
struct Reduction {
  L kq, r, r2;
  typename L::I j, E;
};
template <class L>
[[gnu::always_inline]] inline Reduction<L> reduce(L ax, uint64_t shifter_bits, int shift,
                                                  int64_t index_mask, uint64_t lead,
                                                  uint64_t trail) {
  using I = typename L::I;
  const L shifter = k<L>(shifter_bits);
  const L y = fma(ax, k<L>(kDHyp.log2e), shifter);
  Reduction<L> q;
  q.kq = y - shifter;
  q.j = as_int(y) & I(index_mask);
  q.E = sll(as_int(y), shift) & splat<L>(C.exponent);
  q.r = fnma(q.kq, k<L>(trail), fnma(q.kq, k<L>(lead), ax));
  q.r2 = q.r * q.r;
  return q;
}

struct CoshLAEP : CoshBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = hyp_flagged(x, C.bound);
    const L ax = magnitude(parked(x, rare, 0.75));
    const Reduction<L> q = reduce(ax, C.la_shifter, 44, 0xFF, C.la_ln2_lead, C.la_ln2_trail);
    const double *T = doubles(dcosh_la_bits);
    const L P = as_float(as_int(lookup(T, q.j)) + q.E);
    const L Q = as_float(as_int(lookup(T, I(256) - q.j)) - q.E - splat<L>(C.exponent_unit));
    const L D = P - Q, Sm = Q + P;
    const L sh = fma(k<L>(C.la_c3) * q.r2, q.r, q.r);
    const L ch = q.r2 * fma(k<L>(C.la_c4), q.r2, k<L>(C.la_c2));
    return Sm + fma(ch, Sm, D * sh);
  }
};

struct CoshHA : CoshBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = hyp_flagged(x, C.bound);
    const L ax = magnitude(parked(x, rare, 0.75));
    const Reduction<L> q = reduce(ax, C.ha_shifter, 45, 0x7F, kDHyp.ln2_lead, kDHyp.ln2_trail);
    L ah, al;
    const double *T = doubles(dcosh_ha_bits);
    const typename L::I row = q.j + sll(q.j, 1);
    ah = as_float(as_int(lookup(T, row)) + q.E);
    al = as_float(as_int(lookup(T + 1, row)) + q.E);
    const L b = as_float(as_int(lookup(T + 2, row)) - q.E);
    const L Sm = b + ah, D = ah - b;
    const auto c = [](int i) { return k<L>(C.ha_c[i - 2]); };
    const L sh = fma(q.r2 * fma(c(5), q.r2, c(3)), q.r, q.r);
    const L pe = q.r2 * fma(c(4), q.r2, c(2));
    const L t = fma(sh, D, fma(pe, Sm, al));
    return (b + t) + ah;
  }
};

#else

struct CoshCompat : CoshBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = hyp_flagged(x, kDHyp.bound16);
    return cosh16(split16(magnitude(parked(x, rare, 0.75))));
  }
};

#endif

}  // namespace

CVN_XEL_KERNELS_LAEP_HA(cvn_xel_kernel_dCosh, CoshLAEP, CoshHA, CoshCompat)
