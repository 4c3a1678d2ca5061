// Sine of degrees, double precision ("vdSind").
//
// HA:  |x| reduced exactly (ddegree.h) to r1, r1 = k 45/64 + r with |r| <=
//      0.352 degree, r in radians as a head and a tail, and sin(a_j + r)
//      rebuilt from row k mod 512 of the sine table (the same angles,
//      j 2 pi/512).  Every finite argument stays on the vector path.
// EP:  |x| = 180 k + r (exact up to 2^26), sin|x| = (-1)^k sin r with r in
//      radians and an odd polynomial of degree 9 (about 26 bits).
// LA:  the same reduction, sin(r degrees) = (pi/180) r + r^3 Q(r^2) with Q of
//      degree 7 in degrees; exactly +-1 within 2^-26 radian of 90 degrees.
// EP and LA hand |x| > 2^26 to the rare-case routine, which reduces exactly
// in 64-bit fixed point about the nearest even whole degree.  sin(-x) =
// -sin x bit for bit.  The compatible build runs the three methods without
// fused multiply-adds; its HA also hands |x| < 2^-964 to the routine.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/ddegree.h"

namespace cvn::xel::trig {

namespace {

struct Constants {
  uint64_t p, pt;     // pi/180 in two parts
  uint64_t limit;     // 2^26: LA and EP
  uint64_t r180;      // 1/180
  uint64_t ep[4];     // e9 .. e3
  uint64_t snap;      // 89.99999914622634: closer to 90 degrees the sine is 1
  uint64_t la[8];     // q8 .. q1
  // The rare-case routine.
  uint64_t r360, u;   // 1/360, 2^53 - 1
  uint64_t s[4];      // s4 .. s1
  uint64_t c[4];      // c4 .. c1
};
constexpr Constants C = {
    0x3F91DF46A2529D39, 0x3C15C1D8BECDD291, 0x4190000000000000,
    0x3F76C16C16C16C17,
    {0x3EC5D4567513DA77, 0xBF29F67D9395D587, 0x3F8110EA968A0185, 0xBFC55554AD3EAF1F},
    0x40567FFFFC6B447C,
    {0x36B418B2E061313F, 0xB7F1AD015DE54DA1, 0x39274138ADFB4176, 0xBA56B7119B6266BC,
     0x3B7F4A604C74A65C, 0xBC9C368D9FA8E640, 0x3DADAD94EAE10CC8, 0xBEADBB820D942F78},
    0x3F66C16C16C16C17, 0x433FFFFFFFFFFFFF,
    {0x3BDC0342FCD0B7BD, 0xBCF941F74445580E, 0x3E0A91B5773960E3, 0xBF0A9E2D241AD4F7},
    {0x3C0F83AB5C6ACEB4, 0xBD2619B85BBCAD0C, 0x3E309B116A83DC8E, 0xBF23F6A1DB141FBA},
};

double bits(uint64_t b) { return std::bit_cast<double>(b); }

// sin(d) d in degrees, |d| < 1: (pi/180)(d + d^3 Ps(d^2)) and cos(d) - 1 =
// d^2 Pc(d^2), cubic in d^2.
double sine_poly(double z, double z2) {
  return mul_add(z2, mul_add(bits(C.s[0]), z, bits(C.s[1])), mul_add(bits(C.s[2]), z, bits(C.s[3])));
}

// The rare-case routine of every slot: infinities give the default NaN and
// a domain error, NaNs come back quiet; any other argument is reduced
// exactly: the fold, a multiple of 360 in two steps (0 <= r2 <= 720), then
// fixed point in units of 2^(E - 1075) degrees about the nearest even whole
// degree 2j, sin(2j + d) from row j of the degree table.
int32_t sind_rare(const double *px, double *out) {
  const double x = *px;
  const uint64_t bx = std::bit_cast<uint64_t>(x), sign = bx & kSignBit;
  if ((bx & 0x7FF0000000000000) == 0x7FF0000000000000) {
    *out = x * opaque(0.0);
    return (bx & 0x000FFFFFFFFFFFFF) ? XEL_ERRSTATUS_NONE : XEL_ERRSTATUS_DOMAIN;
  }
  const auto with_sign = [](double v, uint64_t s) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(v) ^ s);
  };
#if !CVN_XEL_AVX2
  // The compatible HA kernels hand over |x| < 2^-964: pi/180 x formed at
  // 2^120 times its size where the result is not normal; zeros stay.
  if ((bx & kAbsMask) < 0x03B0000000000000) {
    if (x == 0) return XEL_ERRSTATUS_NONE;
    const double xs = x * 0x1p120;
    const double y = mul_add(xs, bits(C.p), xs * bits(C.pt)) * 0x1p-120;
    if ((bx & kAbsMask) < 0x0010000000000000 || (std::bit_cast<uint64_t>(y) & kAbsMask) < 0x0010000000000000)
      *out = y;
    return XEL_ERRSTATUS_NONE;
  }
#endif
  const uint64_t X = fold_bits(bx & kAbsMask);
  const double Xd = std::bit_cast<double>(X);
  const int ep = (int)(X >> 52);
  const uint64_t s_bits = ep < 1066 ? 0x4330000000000000 : uint64_t(ep - 1014 + 1023) << 52;
  const double S = std::bit_cast<double>(s_bits), Sm = std::bit_cast<double>(s_bits - 1);
  const double k = (Xd * bits(C.r360) + Sm) - S;
  const double r = mul_add(-k, 360.0, Xd);
  const double y2 = (r * bits(C.r360) + bits(C.u)) - 0x1p53;
  const double r2 = mul_add(-y2, 360.0, r);
  const double *T = doubles(cvn_xel_kernel_dSind_degree_table);
  if (r2 == 0) {
    *out = with_sign(0.0, sign);
    return XEL_ERRSTATUS_NONE;
  }
  if (r2 < 0.5) {
    // From 2^43 on r2 is a multiple of 2^-9: pi/180 r2 with pi/180 = H + L.
    const double H = T[2], L = T[3];
    const double r_hi = std::bit_cast<double>(std::bit_cast<uint64_t>(r2) & ~uint64_t(0xFFFFFF));
    const double r_lo = r2 - r_hi;
    const double z = r2 * r2, z2 = z * z;
    const double Ps = sine_poly(z, z2);
    const double y =
        mul_add(H, r_hi, mul_add(r2, L, mul_add(H + L, (z * r2) * Ps, H * r_lo)));
    *out = with_sign(y, sign);
    return XEL_ERRSTATUS_NONE;
  }
  // 0.5 <= r2 <= 720: r2 = M 2^(E - 1075) exactly, one degree = 2^(1075 - E)
  // units of M, everything below 720 degrees fits 64 bits.
  const uint64_t b2 = std::bit_cast<uint64_t>(r2);
  const int shift = 1075 - (int)(b2 >> 52);
  const int64_t deg = int64_t(1) << shift;
  int64_t v = (int64_t)((b2 & 0x000FFFFFFFFFFFFF) | 0x0010000000000000);
  if (v >= 720 * deg) v -= 720 * deg;
  if (v >= 360 * deg) v -= 360 * deg;
  const uint64_t s = v > 180 * deg ? sign ^ kSignBit : sign;
  const int64_t w = v >= 180 * deg ? v - 180 * deg : v;
  const int64_t u = 90 * deg - (w >= 90 * deg ? w - 90 * deg : 90 * deg - w);
  const int j = (int)(((u >> shift) + 1) >> 1);
  const double d = (double)(u - 2 * j * deg) * std::bit_cast<double>(uint64_t(1023 - shift) << 52);
  const double d_hi = std::bit_cast<double>(std::bit_cast<uint64_t>(d) & ~uint64_t(0xFFFFFF));
  const double d_lo = d - d_hi;
  const double z = d * d, z2 = z * z;
  const double Pc = mul_add(mul_add(bits(C.c[0]), z, bits(C.c[1])), z2, mul_add(bits(C.c[2]), z, bits(C.c[3])));
  const double Ps = sine_poly(z, z2);
  const double *R = T + 4 * j;
  const double a0 = d_hi * R[2];
  const double m = a0 + R[0];
  const double err = a0 - (m - R[0]);
  double acc = mul_add(R[2] + R[3], (z * d) * Ps, R[1]);
  acc = mul_add(z * Pc, R[0], acc);
  acc = mul_add(d_lo, R[2], acc);
  acc = mul_add(d, R[3], acc);
  *out = with_sign((err + acc) + m, s);
  return XEL_ERRSTATUS_NONE;
}

struct SindBase : Defaults<double> {
  static constexpr const char *name = "vdSind";
  static int32_t callout(const double *x, double *y) { return sind_rare(x, y); }
};

struct SindHA : SindBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L r1 = degree_reduce(x, rare);
#if !CVN_XEL_AVX2
    rare = rare | ~above(x, 0x03B0000000000000 - 1);  // |x| < 2^-964
#endif
    return flip(sin_of_degrees(r1, 0), sign_of(x));
  }
};

// |x| = 180 k + r, |r| <= 90 (exact for |x| <= 2^26); the parity of k.
template <class L>
L by_half_turns(L a, typename L::I &odd) {
  const L S = L::from_bits(kShifter);
  const L w = mul_add(L::from_bits(C.r180), a, S), k = w - S;
  odd = low_bit_as_sign(w);
  return neg_mul_add(k, L(180.0), a);
}

// LA and EP: |x| beyond the limit goes to the rare-case routine, the rest to
// the method's sine of |x|, signed as x.
template <class Method>
struct SindPlain : SindBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L a = abs(x);
    return flip(two_paths<Rare::large>(a, above(a, C.limit), rare,
                                       [](L v) { return Method::sine(v); }, nullptr),
                sign_of(x));
  }
};

struct SindEP : SindPlain<SindEP> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  template <class L>
  static L sine(L a) {
    typename L::I odd;
    const L r = by_half_turns(a, odd);
    const L t = r * L::from_bits(C.p), z = t * t;
    const L ts = flip(t, odd);
#if CVN_XEL_AVX2
    return fma(z * horner_fused(z, C.ep), ts, ts);
#else
    return (z * horner_rounded(z, C.ep)) * ts + ts;
#endif
  }
};

struct SindLA : SindPlain<SindLA> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  template <class L>
  static L sine(L a) {
    using I = typename L::I;
    typename L::I odd;
    const L r = by_half_turns(a, odd);
    const typename L::M outside = above(r, C.snap);
    const L z = select(outside, L(0.0), r * r);
    const L rs = flip(r, odd);
    // Outside the snap limit rs pi/180 lies between 1.5707963 and 1.5707964:
    // its sign and exponent alone are +-1.
    const L l0 = rs * L::from_bits(C.p);
    const L l = select(outside, as_float(as_int(l0) & I(int64_t(0xFFF0000000000000))), l0);
#if CVN_XEL_AVX2
    return fma(z * horner_fused(z, C.la), rs, l);
#else
    return (z * horner_rounded(z, C.la)) * rs + l;
#endif
  }
};

}  // namespace

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
CVN_XEL_KERNELS(cvn_xel_kernel_dSind, _LA, SindLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_dSind, _HA, SindHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dSind, _EP, SindEP, XEL_SLOT_EP)
