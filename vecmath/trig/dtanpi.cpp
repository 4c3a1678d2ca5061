// Tangent of pi x, double precision ("vdTanpi").  Period 1, zeros at the
// integers, poles at the half-integers; tanpi is odd, so every kernel works
// on y = |x| and gives the result the sign of x.
//
// Above 2^46 (HA) or 2^49 (LA, EP) y is reduced modulo 256 exactly (an even
// integer from 2^59 on, giving 0), in line, for the vectors that need it.
// HA:  y = N/16 + r, tan(pi y) = (T + t) / (1 - T t) with T + T' = tan(N pi/16)
//      from a 32-row table and t = tan(pi r) from pi r in head and tail
//      (dparts.h); multiples of 1/4 take the table head itself: +-0, +-1 and,
//      at the poles, the largest double times 1 + 2^-52, an infinity.
// LA, EP:  y = n + r with n a multiple of 1/2, tan(pi r) = r P(r^2) / Q(r^2)
//      (degrees 7/8 in LA, 5/4 in EP), -Q/(r P) at the odd multiples; r = 0
//      gives +-0 or +-Inf by bit 1 of 2n.
// Only infinities are reported.  The compatible build runs the same methods
// without fused multiply-adds, and its HA hands |x| < 2^-970 to the
// rare-case routine, which forms pi x in extra precision.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/dsinpi.h"

namespace cvn::xel::trig {

namespace {

struct Constants {
  uint64_t two59;       // from here y is an even integer
  uint64_t s256;        // 1.5 2^60: rounds to multiples of 256
  uint64_t ha_limit;    // 2^46
  uint64_t laep_limit;  // 2^49
  uint64_t s16;         // 1.5 2^48: multiples of 1/16
  uint64_t s2;          // 1.5 2^51: multiples of 1/2
  uint64_t pi_hi, pi_lo;
  uint64_t pole;        // 1 + 2^-52
  uint64_t la_p[4];     // p3 .. p0
  uint64_t la_q[5];     // q4 .. q1, 1
  uint64_t ep_p[3];     // p2 .. p0
  uint64_t ep_q[3];     // q2, q1, 1
};
constexpr Constants C = {
    0x43A0000000000000, 0x43B8000000000000, 0x42D0000000000000, 0x4300000000000000,
    0x42F8000000000000, 0x4328000000000000, 0x400921FB54442D18, 0x3CA1A62633145C07,
    0x3FF0000000000001,
    {0xBFABB103D68EE571, 0x3FF0C8580FA6B9B9, 0xC0108BB113B2D25A, 0x400921FB54442D18},
    {0x3F73727E6E36B82F, 0xBFD336A7EAFF7F8E, 0x400401CCE5F3A97B, 0xC0126D1667518600,
     0x3FF0000000000000},
    {0x3FD53574825D38E0, 0xC00BA6A41A1305EC, 0x400921FB54546C23},
    {0x3FF8F71DB651327F, 0xC0118F6CF4345389, 0x3FF0000000000000},
};

// y, reduced modulo 256 in the lanes above `limit` (or NaN): y less the
// nearest multiple of 256, exact, or y - y from 2^59 on.
template <class L>
L reduce_256(L y, uint64_t limit) {
  const typename L::M slow = above(y, limit);
  if (!movemask(slow)) return y;
  const L S = L::from_bits(C.s256);
  const L folded = select(above(y, C.two59 - 1), y - y, y - ((y + S) - S));
  return select(slow, folded, y);
}

int32_t tanpi_rare(const double *x, double *y) {
  const uint64_t b = std::bit_cast<uint64_t>(*x);
  if ((b & 0x7FF0000000000000) != 0x7FF0000000000000) {
    if ((b & kAbsMask) < 0x3CA0000000000000) *y = pi_times_tiny(*x);  // |x| < 2^-53
    return XEL_ERRSTATUS_NONE;
  }
  return inf_nan_rare(x, y);
}

struct TanpiBase : Defaults<double> {
  static constexpr const char *name = "vdTanpi";
  static int32_t callout(const double *x, double *y) { return tanpi_rare(x, y); }
};

struct TanpiHA : TanpiBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = inf_or_nan(x);
#if !CVN_XEL_AVX2
    rare = rare | ~above(x, 0x0350000000000000 - 1);  // |x| < 2^-970
#endif
    const L y = reduce_256(abs(x), C.ha_limit);
    const L S = L::from_bits(C.s16);
    const L t = y + S;
    const L r = y - (t - S);
    const L pi_hi = L::from_bits(C.pi_hi), pi_lo = L::from_bits(C.pi_lo);
    const L u = pi_hi * r;
#if CVN_XEL_AVX2
    const L u_lo = fma(r, pi_lo, fma(pi_hi, r, neg(u)));
#else
    const L u_lo = r * pi_lo + product_error(pi_hi, r, u);
#endif
    L tau_hi, tau_lo, T, Tl;
    tan_series(u, u_lo, tau_hi, tau_lo);
    gather_pair(doubles(cvn_xel_kernel_dTanpi_HA_table), sll(as_int(t) & I(31), 1), T, Tl);
    const L v = tan_join(T, Tl, tau_hi, tau_lo);
    // Multiples of 1/4: the three low bits of N = 16 k moved to the top make
    // a zero exactly when N is a multiple of 4, then u decides.
    const typename L::M exact = (as_float(sll(as_int(t), 61)) + u) == L(0.0);
    const L pole = select(abs(T) == L::from_bits(kMaxFinite), L::from_bits(C.pole), L(1.0));
    return flip(select(exact, T * pole, v), sign_of(x));
  }
};

template <bool LA>
struct TanpiLAEP : TanpiBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = inf_or_nan(x);
    const L y = reduce_256(abs(x), C.laep_limit);
    const L S = L::from_bits(C.s2);
    const L t = y + S;
    const L r = y - (t - S);
    const L z = r * r;
#if CVN_XEL_AVX2
    const L p = r * (LA ? horner_fused(z, C.la_p) : horner_fused(z, C.ep_p));
    const L Q = LA ? horner_fused(z, C.la_q) : horner_fused(z, C.ep_q);
#else
    const L p = r * (LA ? horner_rounded(z, C.la_p) : horner_rounded(z, C.ep_p));
    const L Q = LA ? horner_rounded(z, C.la_q) : horner_rounded(z, C.ep_q);
#endif
    // At an odd multiple of 1/2, tan(pi (m + 1/2 + r)) = -1 / tan(pi r).
    const typename L::M odd = (as_int(t) & I(1)) > I(0);
    const L v = select(odd, Q, p) / select(odd, p, Q);
    // r = 0: +0 or +Inf, with bit 1 of N as the sign.
    const L at_zero = as_float(as_int(v) | sll(as_int(t), 62));
    return flip(select(r == L(0.0), at_zero, flip(v, sll(as_int(t), 63))), sign_of(x));
  }
};

}  // namespace

double pi_times_tiny(double x) {
  static constexpr struct {
    uint64_t up, down;    // 2^82, 2^-82
    uint64_t floor;       // 2^-1020
    uint64_t split;       // 2^27 + 1
    uint64_t pi_h, pi_t;  // pi in 27 bits and the rest
  } K = {0x4510000000000000, 0x3AD0000000000000, 0x0030000000000000, 0x41A0000002000000,
         0x400921FB50000000, 0x3E6110B4611A6263};
  const auto c = [](uint64_t b) { return std::bit_cast<double>(b); };
  const uint64_t sign = std::bit_cast<uint64_t>(x) & kSignBit;
  const double a = std::bit_cast<double>(std::bit_cast<uint64_t>(x) & kAbsMask);
  const double m = (1.0 + a) * a;
  const double M = m * c(K.up);
  const double s = M * c(K.split);
  const double h = s - (s - M), l = M - h;
  double e = l * c(K.pi_t);
  e = mul_add(h, c(K.pi_t), e);
  e = mul_add(l, c(K.pi_h), e);
  const double S = h * c(K.pi_h) + e;
  const double r = S < c(K.floor) ? 0.0 : S * c(K.down);
  return std::bit_cast<double>(std::bit_cast<uint64_t>(r) | sign);
}

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
using TanpiLA = TanpiLAEP<true>;
using TanpiEP = TanpiLAEP<false>;
CVN_XEL_KERNELS(cvn_xel_kernel_dTanpi, _LA, TanpiLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_dTanpi, _HA, TanpiHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dTanpi, _EP, TanpiEP, XEL_SLOT_EP)
