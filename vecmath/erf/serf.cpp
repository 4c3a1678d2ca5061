// Error function, single precision.  No argument fails: NaNs, infinities,
// zeros and subnormals are all finished by the lane arithmetic, and nothing
// is reported.
//
// EP: erf(x) = x p(x^2)^2, p of degree 5; +-1 once x^2 >= 6.72832.
// HA: t = min(|x|, 3.9296875) = x0 + d, x0 = k/256;
//     erf(t) = erf(x0) + e^(-x0^2) d (1 + p),
//     1 + p = (2/sqrt(pi)) (1 - x0 d + (2/3)(x0 d)^2 - d^2/3),
//     erf(x0) = hi (1 + j 2^-29) packed in one word, 64 e^(-x0^2) in the other.
// LA: t = x0 + d, x0 = k/128;  erf(t) = E_k + D_k (d - x0 d^2 - d^3/3).
// The row index is read from the bits of t plus a shifter (32768 or 65536),
// whose last place is 1/256 or 1/128.  The sign goes back in at the end.
// Compatible build, all slots: HA with separate products and sums.
#include "vecmath/erf/lanes.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint32_t ep[6];          // c5 .. c0 of p
  uint32_t ep_bound;       // 6.72832: x^2 from here on gives +-1
  uint32_t one;
  uint32_t clamp;          // 3.9296875 = 1006/256
  uint32_t ha_shifter;     // 32768
  uint32_t ha_table_from;  // 0.013671875: below, x0 = 0
  uint32_t ha_tiny;        // 2^-48: at or below, d^2 is left out
  uint32_t ha_b, ha_c1, ha_c2, ha_c3;
  uint32_t two_120, two_m6;
  uint32_t value_mask;     // the packed hi 2^-120 of word 0
  uint32_t la_shifter;     // 65536
  uint32_t la_tiny;        // 2^-32
  uint32_t la_c;           // -1/3
};
constexpr Constants C = {
    {0xB78F18F8, 0x39F00702, 0xBBAF8D5D, 0x3D175FFF, 0xBE34718D, 0x3F87F527},
    0x40D74E66, 0x3F800000, 0x407B8000,
    0x47000000, 0x3C600000, 0x27800000,
    0x3F4093A6, 0xBF906EBC, 0xBEC093B2, 0x3E0375D4,
    0x7B800000, 0x3C800000, 0x03FFFFFF,
    0x47800000, 0x2F800000, 0xBEAAAADE,
};

struct ErfBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsErf";
  static constexpr bool flags_lanes = false;
  static int32_t callout(const float *, float *) { return XEL_ERRSTATUS_NONE; }
};

// HA, and the compatible build's kernel with mul_add unfused.
struct ErfHA : ErfBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const L a = magnitude(x);
    const L t = smaller(a, constant<L>(C.clamp));  // a NaN gives the clamp
    const L shifter = constant<L>(C.ha_shifter);
    const L u = t + shifter;
    const IntOf<L> k = as_int(u) - pattern<L>(C.ha_shifter);
    const L x0 = select(at_least(t, C.ha_table_from), u - shifter, L(0.0f));
    const L d = t - x0;  // exact
    const L K = x0 * d;
    const L l = select(at_least(t, C.ha_tiny + 1), d, L(0.0f));
    const L q = mul_add(l * l, constant<L>(C.ha_c2), constant<L>(C.ha_c3));
    const L p = mul_add(K, mul_add(constant<L>(C.ha_b), K, constant<L>(C.ha_c1)), q);
    L row[2];
    table_row<2>(erf_ha_bits, k, row);
    const L P = as_float(as_int(row[0]) & pattern<L>(C.value_mask));
    const L g = as_float(srl(as_int(row[0]), 26) | pattern<L>(C.one));  // 1 + j 2^-23
    // hi = erf(x0) rounded down; the smaller-of keeps 0 for rows 0-3 and
    // passes a NaN through.
    const L hi = constant<L>(C.two_120) * smaller(P, a);
    const L lo = mul_add(hi, g, negative(hi));  // hi j 2^-23, exact
    const L O = d * row[1];
    const L v = O + mul_add(O, p, lo);
    return nan_through(x, flip_sign(mul_add(constant<L>(C.two_m6), v, hi), sign_bit(x)));
  }
};

#if CVN_XEL_AVX2

struct ErfEP : ErfBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const L s = x * x;
    L p = fma(constant<L>(C.ep[0]), s, constant<L>(C.ep[1]));
    for (int i = 2; i < 6; ++i) p = fma(s, p, constant<L>(C.ep[i]));
    const L one = with_sign(constant<L>(C.one), sign_bit(x));
    return select(s >= constant<L>(C.ep_bound), one, x * (p * p));  // NaN: x (p p)
  }
};

struct ErfLA : ErfBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const L a = magnitude(x);
    const L t = smaller(a, constant<L>(C.clamp));
    const L shifter = constant<L>(C.la_shifter);
    const L u = t + shifter;
    const IntOf<L> k = as_int(u) - pattern<L>(C.la_shifter);
    const L x0 = u - shifter;
    const L d = t - x0;
    const L delta = smaller(d, a);  // d, or a NaN argument
    const L l = select(at_least(t, C.la_tiny + 1), d, L(0.0f));
    // d - x0 d^2 - d^3/3
    const L p = fma(l * l, fma(delta, constant<L>(C.la_c), negative(x0)), delta);
    L row[2];
    table_row<2>(erf_la_bits, k, row);
    return with_sign(fma(row[1], p, row[0]), sign_bit(x));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sErf, ErfLA, ErfHA, ErfEP, ErfHA)
