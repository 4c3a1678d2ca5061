// Cosine of degrees, double precision ("vdCosd").  The cosine is even: every
// method works on |x|.
//
// HA:  |x| reduced exactly (ddegree.h) to r1 = k 45/64 + r, r in radians as a
//      head and a tail, and cos(a_k + r) rebuilt from the sine table read 128
//      rows on.  Every finite argument stays on the vector path.
// EP:  cos|x| = sin(|x| + 90) = (-1)^N sin r, |x| + 90 = 180 N + r, r in
//      radians and an odd polynomial of degree 9.
// LA:  |x| = 180 N + r, cos|x| = (-1)^N sin(90 - |r|) with a polynomial of
//      degree 17 in degrees; exactly +-1 within 2^-26 radian of a multiple of
//      180 degrees.
// EP and LA hand |x| > 2^52 (whole numbers) to the rare-case routine: |x| mod
// 360 in integer arithmetic, the cosine of a whole degree from a table.
// Multiples of 90 and 270 give +0, never -0.  The compatible build runs the
// three methods without fused multiply-adds.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/ddegree.h"

namespace cvn::xel::trig {

namespace {

struct Constants {
  uint64_t ph;        // pi/180
  uint64_t limit;     // 2^52: LA and EP
  uint64_t r;         // 1/180
  uint64_t ep[4];     // E4 .. E1
  uint64_t tz;        // 2^-26 radian in degrees
  uint64_t la[8];     // L7 .. L0
};
constexpr Constants C = {
    0x3F91DF46A2529D39, 0x4330000000000000,
    0x3F76C16C16C16C17,
    {0x3EC5D4567513DA77, 0xBF29F67D9395D587, 0x3F8110EA968A0185, 0xBFC55554AD3EAF1F},
    0x3EACA5DC1A63C1F7,
    {0x36B418B2E061313F, 0xB7F1AD015DE54DA1, 0x39274138ADFB4176, 0xBA56B7119B6266BC,
     0x3B7F4A604C74A65C, 0xBC9C368D9FA8E640, 0x3DADAD94EAE10CC8, 0xBEADBB820D942F78},
};

// The rare-case routine of every slot: infinities give the default NaN and a
// domain error, NaNs come back quiet; whole numbers from 2^52 on are reduced
// modulo 360 exactly (2^32 = 256 mod 360, 2^k mod 360 of period 12 from k =
// 3 on) and read from the table of whole degrees.
int32_t cosd_rare(const double *px, double *out) {
  const uint64_t b = std::bit_cast<uint64_t>(*px);
  const int E = (int)(b >> 52) & 0x7FF;
  if (E == 0x7FF) {
    *out = opaque(0.0) * *px;
    return (b & 0x000FFFFFFFFFFFFF) ? XEL_ERRSTATUS_NONE : XEL_ERRSTATUS_DOMAIN;
  }
  if (E < 1075) return XEL_ERRSTATUS_NONE;  // handed over by no kernel
  const uint64_t m = (b & 0x000FFFFFFFFFFFFF) | 0x0010000000000000;
  const uint32_t R = (uint32_t)((256 * (m >> 32)) % 360 + (m & 0xFFFFFFFF) % 360);
  const int s = E - 1075 <= 14 ? E - 1075 : 3 + (E - 1078) % 12;
  uint32_t n = (R << s) % 360;
  int q = 1;
  if (n > 179) n -= 180, q = 3;
  if (n > 89) n -= 90, q += 1;
  if (n == 0 && q % 2 == 0) {
    *out = 0.0;
    return XEL_ERRSTATUS_NONE;
  }
  const double *row = doubles(cvn_xel_kernel_dCosd_degree_table) + 4 * n + (q % 2 ? 2 : 0);
  const double v = row[0] + row[1];
  *out = q == 1 || q == 4 ? v : -v;
  return XEL_ERRSTATUS_NONE;
}

struct CosdBase : Defaults<double> {
  static constexpr const char *name = "vdCosd";
  static int32_t callout(const double *x, double *y) { return cosd_rare(x, y); }
};

struct CosdHA : CosdBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return sin_of_degrees(degree_reduce(x, rare), 1);
  }
};

// LA and EP: |x| beyond the limit goes to the rare-case routine, the rest to
// the method's cosine of |x|.
template <class Method>
struct CosdPlain : CosdBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return two_paths<Rare::large>(abs(x), above(x, C.limit), rare,
                                  [](L a) { return Method::cosine(a); }, nullptr);
  }
};

struct CosdEP : CosdPlain<CosdEP> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  template <class L>
  static L cosine(L a) {
    const L S = L::from_bits(kShifter);
    const L t = mul_add(a + L(90.0), L::from_bits(C.r), S), N = t - S;
    const L r = neg_mul_add(N - L(0.5), L(180.0), a);
    const L y = r * L::from_bits(C.ph), z = y * y;
#if CVN_XEL_AVX2
    const L q = z * horner_fused(z, C.ep);
#else
    const L q = z * horner_rounded(z, C.ep);
#endif
    const L ys = flip(y, low_bit_as_sign(t));
    return ys + ys * q;
  }
};

struct CosdLA : CosdPlain<CosdLA> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  template <class L>
  static L cosine(L a) {
    using I = typename L::I;
    const L S = L::from_bits(kShifter);
    const L t = mul_add(a, L::from_bits(C.r), S), N = t - S;
    const L r = neg_mul_add(N, L(180.0), a);
    const L w = L(90.0) - abs(r);
    const typename L::M peak = ~above(r, C.tz);  // within Tz of a multiple of 180
    const L z = select(peak, L(0.0), w * w);
    const L ws = flip(w, low_bit_as_sign(t));
#if CVN_XEL_AVX2
    const L zp = z * horner_fused(z, C.la);
#else
    const L zp = z * horner_rounded(z, C.la);
#endif
    const L h0 = ws * L::from_bits(C.ph);
    const L h = select(peak, as_float(as_int(h0) & I(int64_t(0xFFF0000000000000))), h0);
    return mul_add(zp, ws, h);
  }
};

}  // namespace

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
CVN_XEL_KERNELS(cvn_xel_kernel_dCosd, _LA, CosdLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_dCosd, _HA, CosdHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dCosd, _EP, CosdEP, XEL_SLOT_EP)
