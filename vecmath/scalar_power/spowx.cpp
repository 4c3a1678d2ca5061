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
// LA and EP keep their general paths as placeholders.
#include "vecmath/divpow/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/scalar_power/powx.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct HAConstants {
  uint64_t m_exponent;  // 2^-10
  uint64_t c3, c2, ln2;
  uint64_t k2048;       // 2048/ln 2
  uint64_t half, shifter, slope;
  int32_t y_limit;      // high word of |y| beyond 103.97210693359375
};
constexpr HAConstants H = {0x3F50000000000000, 0x3FD55555555543C5, 0xBFDFFFFFFFFFF81F,
                           0x3FE62E42FEFA39EF, 0x40A71547652B82FE, 0x3FE0000000000000,
                           0x4338000000000000, 0x3F362F3904051FA1, 0x4059FE36};

template <class D>
D k(uint64_t bits) {
  return D::from_bits(bits);
}

struct PowxHA : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsPowx";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  float b;

  template <class L>
  L compute(L a, typename L::M &rare) const {
    using I = typename L::I;
    using W = DoubleLanes<L>;
    using D = typename W::D;
    using DI = typename D::I;
    // Positive normal a below the largest float pass; every lane is flagged
    // for an infinite or NaN b.
    rare = (as_int(a) - I((int32_t)0x80800000)) > I(-16777218);
    if ((std::bit_cast<uint32_t>(b) & 0x7FFFFFFF) >= 0x7F800000) rare = I(0) > I(-1);
    const D B((double)b);
    DI beyond[W::count];
    D result[W::count];
    for (int h = 0; h < W::count; ++h) {
      const D A = W::part(a, h);
      const D m = as_float((as_int(A) & DI((int64_t)0x000FFFFFFFFFFFFF)) | DI((int64_t)H.m_exponent));
      // 1/m lies in (512, 1024]; an estimate within 1.5 2^-12 of it rounds
      // into [512, 1024], the rows of the table.
#if CVN_XEL_AVX2
      const D R = round_even(reciprocal_estimate(m));
#else
      const D R = (D(1.0) / m + k<D>(H.shifter)) - k<D>(H.shifter);
#endif
      const D u = mul_add(R, m, D(-1.0));
      const D E = to_double(srl(as_int(A), 52));
      const D e = E - select(as_int(R) > as_int(D(724.0)), D(1023.0), D(1022.0));
      const DI row = (as_int(R + D(0x1p52)) & DI(0x7FF)) - DI(512);
      const D q = mul_add(k<D>(H.c3), u, k<D>(H.c2));
      const D L0 = ((u + (u * u) * q) + gather(explog::doubles(explog::dln_bits), row)) +
                   e * k<D>(H.ln2);
      const D y = L0 * B;
      beyond[h] = srl(as_int(y), 32) & DI((int64_t)0x7FFFFFFF);
      const D t = y * k<D>(H.k2048);
      const D S = (t - k<D>(H.half)) + k<D>(H.shifter);
      const D p = (t - (S - k<D>(H.shifter))) * k<D>(H.slope);
      const D T = gather(explog::doubles(cvn::xel::divpow::spow_ha_exp_bits), as_int(S) & DI(2047));
      const D z = mul_add(p, T, T);
      result[h] = as_float(as_int(z) + sll(srl(as_int(S), 11), 52));
    }
    rare = rare | (W::join_words(beyond) > I(H.y_limit));
    return W::join(result);
  }

  int32_t callout(const float *x, float *y) const {
    const float copy = b;
    return cvn_xel_kernel_sPowx_HA_callout(x, &copy, y);
  }
};

}  // namespace

CVN_POWX_KERNELS(s, float, _HA, XEL_SLOT_HA, PowxHA)
#if CVN_XEL_AVX2
CVN_POWX_KERNELS(s, float, _LA, XEL_SLOT_LA, void)
CVN_POWX_PARTIAL(s, float, _LA)
CVN_POWX_KERNELS(s, float, _EP, XEL_SLOT_EP, void)
CVN_POWX_PARTIAL(s, float, _EP)
#endif
