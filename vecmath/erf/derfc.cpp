// Complementary error function, double precision ("vdErfc").
//
// y = min(|x|, clamp) = y0 + d, y0 = j h on a grid of step h (1/128 HA and
// LA, 1/64 EP), j from the bits of y plus a shifter whose last place is h:
//   erfc(y0 + d) = erfc(y0) - G F(d),   F(d) = int_0^d e^(-2 y0 s - s^2) ds,
// with G = (2/sqrt(pi)) e^(-y0^2).  Row j holds H = erfc(y0) and G, both
// times 2^128, so that they and the scaled result R stay normal down to the
// smallest subnormal erfc; the last step removes the scale and reflects
// negative arguments, erfc(-y) = 2 - erfc(y), in one rounding:
// fma(R, +-2^-128, 0 or 2).  With t = y0 d and u = d^2,
//   F(d) = d (1 - t + t^2 A(t)) + d^3 (c0 + t B(t) + u E(t) + u^2 Z(t)),
// truncated per accuracy (EP: d (m1 t + t^2 A(t) + u Q(t)), nothing of d^5).
// HA carries erfc(y0) beyond double precision (H rounded toward zero plus
// lambda G, lambda = K 2^-61 from the row) and the rounding error of H - G d.
// The last rows, at the clamps beyond the flag threshold, are (0, 0): -Inf
// gives 2.
//
// Lanes with x >= 27.226017111108366 (erfc below 2^-1075), +Inf and NaN go
// to the rare-case routine; the finite ones are reported as underflow.
//
// Compatible build, all slots: HA with every product rounded, its
// compensated step on a 10-bit head of G.
#include <bit>

#include "vecmath/erf/derfc_tables.h"
#include "vecmath/erf/lanes.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint64_t flag_from;        // 27.226017111108366
  uint64_t clamp128, clamp64;  // 27.2421875 = 3487/128, 27.234375 = 1743/64
  uint64_t shifter128;       // 2^45: last place 1/128
  uint64_t shifter64;        // 2^46: last place 1/64
  uint64_t two_m128;         // floor of y, and the scale
  uint64_t two_m9;           // 2^-9, for unpacking K
  uint64_t ha_a[9];          // a8 .. a0
  uint64_t ha_b[7];          // b6 .. b0
  uint64_t ha_c0;
  uint64_t ha_e[5];          // e4 .. e0
  uint64_t ha_z[2];          // z1, z0
  uint64_t la_a[8];          // a7 .. a0
  uint64_t la_b[6];          // b5 .. b0
  uint64_t la_c0;
  uint64_t la_e[4];          // e3 .. e0
  uint64_t ep_m1;
  uint64_t ep_a[6];          // a5 .. a0
  uint64_t ep_q[4];          // q3 .. q0
};
constexpr Constants C = {
    0x403B39DC41E48BFD,
    0x403B3E0000000000, 0x403B3C0000000000,
    0x42C0000000000000, 0x42D0000000000000,
    0x37F0000000000000, 0x3F60000000000000,
    {0x3EFAEC468D02A083, 0xBF2282607C399DBF, 0x3F471DE30B781626, 0xBF6A019F74E36970,
     0x3F8A01A01A0F4F8C, 0xBFA6C16C16CC1D1D, 0x3FC111111111108F, 0xBFD55555555554D9,
     0x3FE5555555555555},
    {0x3F64D516D3DB4588, 0xBF844103D0FA9378, 0x3FA1110FFD4FA97F, 0xBFB861848A3AC063,
     0x3FCC71C71CB27AB6, 0xBFD9999999D359A6, 0x3FDFFFFFFFFFF778},
    0xBFD5555555555019,
    {0x3FA30107685FC1EF, 0xBFB561B8921C8BC7, 0x3FC24921081BABF0, 0xBFC55550D7299C73,
     0x3FB999999B2E0D33},
    {0x3FA5766603986421, 0xBF9898A47706CFA8},
    {0xBF2282C89A04C65F, 0x3F472360BAC04E70, 0xBF6A019F4F234617, 0x3F8A019F5AEED25F,
     0xBFA6C16C16D06420, 0x3FC11111111AB082, 0xBFD555555555548A, 0x3FE55555555554CF},
    {0xBF8441DF86900A46, 0x3FA117ABF1FEA28C, 0xBFB8618412BC79EC, 0x3FCC71C4B73B20B6,
     0xBFD9999999F3D838, 0x3FE0000000379730},
    0xBFD5555555554ADD,
    {0xBFB56433674BA5C2, 0x3FC256E8E6045CDF, 0xBFC5554E249FF4A7, 0x3FB9998F9D0729DA},
    0xBFEFFFFFFFFEB794,
    {0xBF6A1FDD30652EA1, 0x3F8A1F05F5094FB6, 0xBFA6C15C3DA087D4, 0x3FC111066671A484,
     0xBFD555555ADC4EA0, 0x3FE555555933BC54},
    {0x3FCCBC5887DF9127, 0xBFD9E0A0FBE743D2, 0x3FDFFF6F976A22C5, 0xBFD554EE2F28F34D},
};
constexpr uint64_t kExponent = 0x7FF0000000000000, kOffset = 0x007FFFFFFFFFFFFF;

// Not x < 27.226017111108366: NaNs of either sign, +Inf and every x from the
// threshold up (integer comparisons of the patterns, quiet on every NaN).
template <class L>
[[gnu::always_inline]] inline typename L::M flagged(L x) {
  return (as_int(x) > pattern<L>(C.flag_from - 1)) | at_least(magnitude(x), kExponent + 1);
}

// The reduction of |x| to its grid point: the row's element offset 2j, the
// sign of x, d = max(y, 2^-128) - y0 (exact; the floor keeps d, u and d u
// normal for tiny y), t = y0 d and u = d^2.
template <class L>
struct GridPoint {
  IntOf<L> sign, offset;
  L d, t, u;
  GridPoint(L x, uint64_t clamp, uint64_t shifter) {
    sign = sign_bit(x);
    const L y = min(magnitude(x), constant<L>(clamp));
    const L shifted = y + constant<L>(shifter);  // j in the low bits, ties to even
    const L y0 = shifted - constant<L>(shifter);
    offset = sll(as_int(shifted) & pattern<L>(0xFFFFFFFF), 1);
    d = max(y, constant<L>(C.two_m128)) - y0;
    t = y0 * d;
    u = d * d;
  }
};

// R 2^-128 for a clear sign and 2 - R 2^-128 for a set one, rounded once:
// fma(R, +-2^-128, 0 or 2), or (R + 0 or -2^129) (+-2^-128), whose sum is
// rounded on the result's grid and whose product is exact unless subnormal.
// The offset 1 - (1 with the sign of x) is the sign bit moved to bit 62:
// the pattern of +0 or of 2.
template <class L>
[[gnu::always_inline]] inline L scaled_back(L R, IntOf<L> sign) {
  const L sigma = as_float(pattern<L>(C.two_m128) | sign);
  const L offset = as_float(srl(sign, 1));
#if CVN_XEL_AVX2
  return fma(R, sigma, offset);
#else
  return (R + offset * L(-0x1p128)) * sigma;
#endif
}

// HA, and the compatible build's kernel: R = (H + lambda G) - G (d + P +
// lambda), d + P + lambda the HA series of F.
struct MethodHA {
  template <class L>
  static L value(L x) {
    const GridPoint<L> g(x, C.clamp128, C.shifter128);
    const L d = g.d, t = g.t, u = g.u;
    L H, W1;
    gather_pair(doubles(derfc_ha_bits), g.offset, H, W1);
    const IntOf<L> w1 = as_int(W1);
    const L G = as_float((w1 & pattern<L>(kOffset)) + (as_int(H) & pattern<L>(kExponent)));
    const L lambda = as_float(srl(w1, 55) | pattern<L>(C.two_m9)) - constant<L>(C.two_m9);
    const L A = horner(t, C.ha_a), Bq = horner(t, C.ha_b), E = horner(t, C.ha_e);
    const L Z = horner(t, C.ha_z);
    const L V = mul_add(mul_add(Z, u, E), u, constant<L>(C.ha_c0));
    const L M = mul_add(mul_add(Bq, t, V), d * u, -lambda);
    const L P = mul_add(mul_add(A, t * t, -t), d, M);
#if CVN_XEL_AVX2
    // hi = H - G d rounded; c = G d - (H - hi) exactly, the part of G d that
    // the subtraction lost (H - hi is exact: G d < H).
    const L hi = fma(-G, d, H);
    const L c = fma(G, d, -(H - hi));
    const L R = hi - fma(P, G, c);
#else
    // G's head has 10 significant bits, so that p = Gh d is exact for a d of
    // at most 43: from y = 2 up, where d is a multiple of 2^-51 below 2^-8.
    const L Gh = as_float(as_int(G) & pattern<L>(0xFFFFF80000000000));
    const L Gl = G - Gh;
    const L p = Gh * d;
    const L hi = H - p;
    const L R = hi - ((p - (H - hi)) + (d * Gl + G * P));
#endif
    return scaled_back(R, g.sign);
  }
};

#if CVN_XEL_AVX2

// LA and EP: R = H - G d (1 + Q), with Q = F/d - 1 as the accuracy's
// series in t and u gives it.
struct SeriesLA {
  static constexpr uint64_t clamp = C.clamp128, shifter = C.shifter128;
  static constexpr const uint64_t *table = derfc_la_bits;
  template <class L>
  static L q(L t, L u) {
    const L A = horner_fused(t, C.la_a), Bq = horner_fused(t, C.la_b);
    const L V = fma(horner_fused(t, C.la_e), u, constant<L>(C.la_c0));
    return fma(A, t * t, fma(fma(Bq, t, V), u, -t));
  }
};
struct SeriesEP {
  static constexpr uint64_t clamp = C.clamp64, shifter = C.shifter64;
  static constexpr const uint64_t *table = derfc_ep_bits;
  template <class L>
  static L q(L t, L u) {
    const L A = horner_fused(t, C.ep_a), Qc = horner_fused(t, C.ep_q);
    return fma(A, t * t, fma(t, constant<L>(C.ep_m1), u * Qc));
  }
};

template <class Series>
struct MethodPlain {
  template <class L>
  static L value(L x) {
    const GridPoint<L> g(x, Series::clamp, Series::shifter);
    L H, G;
    gather_pair(doubles(Series::table), g.offset, H, G);
    const L Q = Series::q(g.t, g.u);
    const L dG = g.d * G;
    return scaled_back(H - fma(Q, dG, dG), g.sign);
  }
};

#endif

// NaN: the argument quietened (x x, invalid for a signalling NaN); +Inf: +0;
// every finite x from the threshold up: +0 with underflow and inexact raised
// (the square of 2^-1022 (1 + 2^-52)), reported as underflow.
int32_t erfc_rare(const double *in, double *out) {
  const double x = *in;
  if (x != x) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (x == __builtin_inf()) {
    *out = 0.0;
    return XEL_ERRSTATUS_NONE;
  }
  const double tiny = opaque(std::bit_cast<double>(uint64_t(0x0010000000000001)));
  *out = tiny * tiny;
  return XEL_ERRSTATUS_UNDERFLOW;
}

}  // namespace

// The rare-case routines of the three accuracies; the compatible build has
// the HA one only.
extern "C" int32_t cvn_xel_kernel_dErfc_HA_callout(const double *in, double *out) {
  return erfc_rare(in, out);
}
#if CVN_XEL_AVX2
extern "C" int32_t cvn_xel_kernel_dErfc_LA_callout(const double *in, double *out) {
  return erfc_rare(in, out);
}
extern "C" int32_t cvn_xel_kernel_dErfc_EP_callout(const double *in, double *out) {
  return erfc_rare(in, out);
}
#endif

namespace {

template <class Method, int32_t (*rare_routine)(const double *, double *), int unit, int strided>
struct Erfc : cvn::xel::Defaults<double>, OnStandIn<Erfc<Method, rare_routine, unit, strided>> {
  static constexpr const char *name = "vdErfc";
  static constexpr int unit_block = unit;
  static constexpr int strided_block = strided;
  template <class L>
  static typename L::M flags(L x) {
    return flagged(x);
  }
  template <class L>
  static L unflagged(L x) {
    return Method::value(x);
  }
  static int32_t callout(const double *x, double *y) { return rare_routine(x, y); }
};

#if CVN_XEL_AVX2
using ErfcLA = Erfc<MethodPlain<SeriesLA>, cvn_xel_kernel_dErfc_LA_callout, 32, 8>;
using ErfcHA = Erfc<MethodHA, cvn_xel_kernel_dErfc_HA_callout, 32, 8>;
using ErfcEP = Erfc<MethodPlain<SeriesEP>, cvn_xel_kernel_dErfc_EP_callout, 32, 16>;
using ErfcCompat = ErfcHA;
#else
using ErfcCompat = Erfc<MethodHA, cvn_xel_kernel_dErfc_HA_callout, 4, 4>;
#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dErfc, ErfcLA, ErfcHA, ErfcEP, ErfcCompat)
