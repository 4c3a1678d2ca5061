// Powx, single precision ("vsPowx"): the front of every slot, and the
// general path of HA (the compatible build's one kernel in all slots).
//
// HA, in double: ln a = e ln 2 + ln(512/R or 1024/R) + ln(1 + u), R the
// integer nearest 1/m (m the fraction of a under 2^-10; the AVX2 build from
// the processor's estimate, the compatible build by division), u = R m - 1,
// a cubic; y = b ln a in one product; a^b = 2^(N/2048) T[N mod 2048]
// (1 + c (t - N)), t = y 2048/ln 2, the rows lowered so that the chord's
// error is centred on zero; one rounding to float.  The logarithms are the
// dLn table and the powers those of the Pow kernel of this slot.  Lanes with
// a base outside [2^-126, the largest float), a non-finite b, or
// |y| >= 103.97 go to the rare-case routine; between ln of the largest float
// and that bound the vector path gives +Inf, a subnormal or 0 itself.
//
// LA (AVX2), in float: ln a = E ln 2 + T0 + T1 + ln(1 + d), d = T2 m - 1
// from the row j of the 65 nearest to the fraction m, T2 about 1/m to 8
// fraction bits and -ln T2 = T0 + T1; m split after 9 fraction bits so that
// T2 mh - 1 is exact; ln(1 + d) - d a quadratic in d times d^2.  ln a is
// split once more (Lh with 12 significant bits), b into bh + bl, so that
// y = b ln a = Yh + Yl with Yh = Lh bh exact; a^b = 2^N (1 + p(t)), t the
// rest of Yh after N ln 2 in two parts, plus Yl.  Lanes with a base outside
// [2^-126, the largest float), a non-finite b or |Yh| > 64.81 go to the
// rare-case routine.
//
// EP (AVX2), in float: ln a = E ln 2 + ln m, m = a 2^-E in [2/3, 4/3), ln m
// = f + f^2 q(f) with f = m - 1; y = b ln a in one product; a^b = 2^N
// (1 + t h(t)), t = y - N ln 2, a cubic.  Lanes with a base outside
// [2^-126, the largest float), a non-finite b or |y| > 87.30 go to the
// rare-case routine, so the vector path's results are normal numbers.
#include "vecmath/divpow/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/scalar_power/powx.h"
#include "vecmath/scalar_power/tables.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct PowxHA : cvn::xel::powx::GeneralPath<float, cvn_xel_kernel_sPowx_HA_callout,
                                             CVN_XEL_AVX2 ? 32 : 4> {
  template <class L>
  L compute(L a, typename L::M &rare) const {
    using I = typename L::I;
    using W = DoubleLanes<L>;
    using D = typename W::D;
    using DI = typename D::I;
    rare = outside(a);
    const D B((double)b);
    DI beyond[W::count];
    D result[W::count];
    for (int h = 0; h < W::count; ++h) {
      const D y = cvn::xel::powx::ln_by_reciprocal<D, false>(W::part(a, h)) * B;
      // |y| beyond 103.97210693359375.
      beyond[h] = srl(as_int(y), 32) & DI((int64_t)0x7FFFFFFF);
      result[h] = cvn::xel::powx::exp_by_chord(y, cvn::xel::divpow::spow_ha_exp_bits);
    }
    rare = rare | (W::join_words(beyond) > I(0x4059FE36));
    return W::join(result);
  }
};

#if CVN_XEL_AVX2

template <class L>
L f(uint32_t bits) {
  return L::from_bits(bits);
}

struct PowxLA : cvn::xel::powx::GeneralPath<float, cvn_xel_kernel_sPowx_LA_callout, 32> {
  template <class L>
  L compute(L a, typename L::M &rare) const {
    using I = typename L::I;
    const I X = as_int(a);
    rare = outside(a);
    // The logarithm.
    const L m = as_float((X & I(0x007FFFFF)) | I(0x3F800000));
    const L E = to_float(srl(X, 23) - I(127));
    const I j = srl((X & I(0x007F0000)) + I(0x00010000), 17);
    const I row = sll(j, 1) + j;
    const float *table = cvn::xel::explog::floats(cvn::xel::powx::slog_la_bits);
    const L T0 = gather(table, row), T1 = gather(table + 1, row), T2 = gather(table + 2, row);
    const L mh = as_float(as_int(m) & I(0x7FFFC000));
    const L ml = m - mh;
    const L dh = T2 * mh - L(1.0f);
    const L dl = T2 * ml;
    const L d = dh + dl;
    const L P = fma(fma(L(-0.25f), d, f<L>(0x3EAAAAAB)), d, L(-0.5f));
    const L q = P * (d * d);
    const L hi0 = (T0 + dh) + E * f<L>(0x3F317000);
    const L lo0 = q + (T1 + E * f<L>(0x3805FDF4));
    // Near one dl is larger than the rest of the high part's rounding.
    const auto near_one = (X + I(0x407E0000)) > I(0x7FFC0000);
    const L hi = select(near_one, dl + hi0, hi0);
    const L lo = select(near_one, lo0, dl + lo0);
    const L sum = hi + lo;
    const L w = sum * f<L>(0x45800800);
    const L Lh = (sum + w) - w;
    const L Ll = (hi - Lh) + lo;
    // The product with b, Yh exact.
    const float c = b * 4097.0f;
    const L bh(c - (c - b));
    const L bl(b - (c - (c - b)));
    const L Yh = Lh * bh;
    const L Yl = fma(Ll, bh, fma(Lh, bl, Ll * bl));
    rare = rare | ((as_int(Yh) & I(0x7FFFFFFF)) > I(0x42819F00));
    // The exponential.
    const L s = fma(Yh, f<L>(0x3FB8AA3B), f<L>(0x4B400000));
    const L N = s - f<L>(0x4B400000);
    L t = fma(-N, f<L>(0x3F317200), Yh);
    t = fma(-N, f<L>(0x35BFBE8E), t);
    t = t + Yl;
    L p = fma(f<L>(0x3C07D9FE), t, f<L>(0x3D2B8392));
    p = fma(p, t, f<L>(0x3E2AACAC));
    p = fma(p, t, f<L>(0x3EFFFF34));
    p = fma(p, t, f<L>(0x3F7FFFFE));
    p = fma(p, t, L(1.0f));
    return as_float(as_int(p) + sll(as_int(s), 23));
  }
};

struct PowxEP : cvn::xel::powx::GeneralPath<float, cvn_xel_kernel_sPowx_EP_callout, 32> {
  template <class L>
  L compute(L a, typename L::M &rare) const {
    using I = typename L::I;
    const I X = as_int(a);
    rare = outside(a);
    const I ix = X - I(0x3F2AAAAB);
    const L E = to_float(sra(ix, 23));
    const L fr = as_float((ix & I(0x007FFFFF)) + I(0x3F2AAAAB)) - L(1.0f);
    L q = fma(f<L>(0x3E2B350C), fr, f<L>(0xBE424B46));
    q = fma(q, fr, f<L>(0x3E4B62C0));
    q = fma(q, fr, f<L>(0xBE7F0F0F));
    q = fma(q, fr, f<L>(0x3EAAAD03));
    q = fma(q, fr, L(-0.5f));
    const L L0 = fma(fr * q, fr, fr);
    const L ln = fma(E, f<L>(0x3F317200), fma(E, f<L>(0x35BFBE8E), L0));
    const L y = L(b) * ln;
    rare = rare | ((as_int(y) & I(0x7FFFFFFF)) > I(0x42AE9A00));
    const L S = fma(f<L>(0x3FB8AA3B), y, f<L>(0x4B400000));
    const L N = S - f<L>(0x4B400000);
    const L t = fma(-N, f<L>(0x3F317218), y);
    const L p = fma(fma(fma(f<L>(0x3E2963AC), t, f<L>(0x3F00F2D6)), t, f<L>(0x3F8003DE)), t, L(1.0f));
    return as_float(as_int(p) + sll(as_int(S), 23));
  }
};

#endif

}  // namespace

CVN_POWX_KERNELS(s, float, _HA, XEL_SLOT_HA, PowxHA)
#if CVN_XEL_AVX2
CVN_POWX_KERNELS(s, float, _LA, XEL_SLOT_LA, PowxLA)
CVN_POWX_KERNELS(s, float, _EP, XEL_SLOT_EP, PowxEP)
#endif
