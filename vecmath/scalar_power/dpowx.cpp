// Powx, double precision ("vdPowx"): the front of every slot, and the
// general path of HA (the compatible build's one kernel in all slots, with
// every fused product rounded apart; the 27-bit splits keep the products of
// the double-length steps exact either way).
//
// HA: log2 a = k + log2(L/c) + log2(1 + z L'), c = L/(1 + j/1024) to 23
// bits from the top ten fraction bits of a rounded, m c = u + ulo exactly,
// z = m c - L, the logarithm of c tabled as (hi, lo) and log2(1 + ...) a
// degree-6 polynomial in z, carried as Lh + Ll; b log2 a = yh + ylo, yh an
// exact product of 26-bit halves, rounded to a multiple of 1/128:
// a^b = 2^(N >> 7) 2^((N mod 128)/128) 2^f, the row in two parts and a
// quintic.  Lanes with a base outside [2^-1022, the largest double], with
// |b| >= 2^1017 or |yh| >= 1021.9995 go to the rare-case routine, so every
// result of the vector path is normal.
//
// LA (AVX2): the same up to f, then only the row's hi part and one
// Horner chain: a^b = 2^(N >> 7) (s + s f q(f)), s = 2^(N >> 7) Eh.
//
// EP (AVX2), as the single HA path in double: ln a from the processor's
// reciprocal estimate of the fraction, the dLn table and a quartic;
// y = b ln a in one product; a^b = 2^(N/2048) T[N mod 2048] (1 + c f), the
// rows those of the Pow EP kernel.  Lanes with a base outside [2^-1022,
// the largest double], |b| >= 2^1017 or |y| >= 708.396 go to the
// rare-case routine.
#include "vecmath/divpow/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/scalar_power/powx.h"
#include "vecmath/scalar_power/tables.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct HAConstants {
  uint64_t L, split_mask, shifter;
  uint64_t c[6];  // c6 .. c1
  uint64_t e[5];  // e5 .. e1
};
constexpr HAConstants H = {
    0x3FF7154740000000,
    0xFFFFFFFFF8000000,
    0x42C8000000000000,
    {0xBF9B4EA0E9419F52, 0x3FA7A334DDFC9F86, 0xBFB550472A8BB463, 0x3FC47FD462B3B816,
     0xBFD62E4346694107, 0x3E79C3A6966457EE},
    {0x3F55D87FE78A6731, 0x3F83B2AB6FBA4E77, 0x3FAC6B08D704A0BF, 0x3FCEBFBDFF82C58E,
     0x3FE62E42FEFA39EF}};

template <class D>
D k(uint64_t bits) {
  return D::from_bits(bits);
}

// The general path of HA (low = false) and LA (low = true).
template <bool low, int32_t (*rare_case)(const double *, const double *, double *)>
struct PowxDD : cvn::xel::powx::GeneralPath<double, rare_case, CVN_XEL_AVX2 ? 16 : 4> {
  template <class D>
  D compute(D a, typename D::M &rare) const {
    using DI = typename D::I;
    const DI h = srl(as_int(a), 32);
    rare = this->outside(a);
    const D B(this->b), split = as_float(DI((int64_t)H.split_mask));
    const D m = as_float((as_int(a) & DI((int64_t)0x000FFFFFFFFFFFFF)) | DI((int64_t)0x3FF0000000000000));
    const DI j = srl((h & DI((int64_t)0x000FFE00)) + DI((int64_t)0x200), 10);
    // k = (h - 0x3FE7FE00) >> 20, arithmetic, on h < 2^31.
    const D kd = to_double(srl(h + DI((int64_t)(0x40000000 - 0x3FE7FE00)), 20)) - D(1024.0);
    const D c = gather(explog::doubles(cvn::xel::divpow::dpow_ha_rcp_bits), j);
    const D u = m * c;
    const D mh = as_float(as_int(m) & as_int(split)), ml = m - mh;
    const D ulo = mul_add(ml, c, mul_add(mh, c, -u));
    D hi, lo_j;
    gather_pair(explog::doubles(cvn::xel::divpow::dpow_ha_log2_bits), sll(j, 1), hi, lo_j);
    const D w = u - k<D>(H.L), s = kd + hi;
    const D T1 = w + s, T2 = ulo + T1;
    const D x1 = w + (s - T1), x2 = ulo + (T1 - T2);
    const D lo = (x1 + x2) + lo_j;
    const D z = w + ulo;
    D P = k<D>(H.c[0]);
    for (int i = 1; i < 6; ++i) P = mul_add(P, z, k<D>(H.c[i]));
    P = mul_add(P, z, lo);
    const D Lh = T2 + P, Ll = P - (Lh - T2);
    const D Lhh = as_float(as_int(Lh) & as_int(split)), Lhl = Lh - Lhh;
    const D bh = as_float(as_int(B) & as_int(split)), bl = B - bh;
    const D yh = Lhh * bh;
    const D ylo = mul_add(bl, Lhh, mul_add(bh, Lhl, Lhl * bl)) + B * Ll;
    rare = rare | ((srl(as_int(yh), 32) & DI((int64_t)0x7FFFFFFF)) > DI((int64_t)0x408FEFFE));
    const D S = yh + k<D>(H.shifter);
    const D Nd = S - k<D>(H.shifter);
    const DI N = as_int(S);
    const D scale = as_float(sll((sll(N, 13) + DI((int64_t)0x3FF00000)) & DI((int64_t)0xFFF00000), 32));
    const D f = (yh - Nd) + ylo;
    if constexpr (low) {
      const D sT = scale * gather(explog::doubles(cvn::xel::powx::exp2_bits), sll(N & DI(0x7F), 1));
      const D g = f * sT;
      D q = k<D>(H.e[0]);
      for (int i = 1; i < 5; ++i) q = mul_add(q, f, k<D>(H.e[i]));
      return mul_add(q, g, sT);
    }
    const D f2 = f * f, f4 = f2 * f2;
    D Eh, El;
    gather_pair(explog::doubles(cvn::xel::powx::exp2_bits), sll(N & DI(0x7F), 1), Eh, El);
    const D p1 = mul_add(f4 * mul_add(k<D>(H.e[0]), f, k<D>(H.e[1])), Eh, El);
    const D p2 = mul_add(f2 * mul_add(k<D>(H.e[2]), f, k<D>(H.e[3])), Eh, p1);
    const D p3 = (f * k<D>(H.e[4])) * Eh;
    return scale * ((p2 + p3) + Eh);
  }
};
using PowxHA = PowxDD<false, cvn_xel_kernel_dPowx_HA_callout>;
using PowxLA = PowxDD<true, cvn_xel_kernel_dPowx_LA_callout>;

#if CVN_XEL_AVX2
struct PowxEP : cvn::xel::powx::GeneralPath<double, cvn_xel_kernel_dPowx_EP_callout, 32> {
  template <class D>
  D compute(D a, typename D::M &rare) const {
    using DI = typename D::I;
    rare = outside(a);
    const D y = cvn::xel::powx::ln_by_reciprocal<D, true>(a) * D(b);
    // |y| from 708.39599609375, just below 1022 ln 2.
    rare = rare | ((srl(as_int(y), 32) & DI((int64_t)0x7FFFFFFF)) > DI((int64_t)0x4086232A));
    return cvn::xel::powx::exp_by_chord(y, cvn::xel::divpow::dpow_ep_exp_bits);
  }
};
#endif

}  // namespace

CVN_POWX_KERNELS(d, double, _HA, XEL_SLOT_HA, PowxHA)
#if CVN_XEL_AVX2
CVN_POWX_KERNELS(d, double, _LA, XEL_SLOT_LA, PowxLA)
CVN_POWX_KERNELS(d, double, _EP, XEL_SLOT_EP, PowxEP)
#endif
