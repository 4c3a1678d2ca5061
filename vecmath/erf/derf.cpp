// Error function, double precision.  No argument fails: zeros, infinities,
// NaNs, subnormals and tiny arguments all come out of the same branch-free
// lane arithmetic, and nothing is reported.
//
// y = min(|x|, 767/128) = y0 + d, y0 = j/128 the nearest grid point (ties
// to even), |d| <= 1/256, u = y0 d:
//   erf(y) = erf(y0) + (2/sqrt(pi)) e^(-y0^2) d F(u, d^2),
//   F = 1 - u + (2/3)u^2 - (1/3)u^3 + ... - (1/3)d^2 + (1/2)u d^2 + ...
// EP keeps u, u^2, d^2, u d^2; LA u to u^5, d^2 to u^3 d^2, d^4, u d^4; HA
// also d^4 u^2, d^6 and d^8, and holds erf(y0) to about 61 bits in one packed
// word (h rounded toward zero and the 9-bit L of its remainder), and forms
// 2^32 (erf(y) - h) = lo + dB + dB R, B = 2^32 e^(-y0^2), R = (2/sqrt(pi)) F
// - 1 (constant term p0 = 2/sqrt(pi) - 1), so that dB enters unrounded.
// The row number j is read from the bits of y + 2^45, whose last place is
// 1/128.  The sign goes back in at the end.
// Compatible build, all slots: HA with separate products and sums.
#include "vecmath/erf/derf_tables.h"
#include "vecmath/erf/lanes.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint64_t clamp;        // 767/128: the last grid point, where erf rounds to 1
  uint64_t shifter;      // 2^45, whose last place is 1/128
  uint64_t tiny;         // 2^-256: at or below, d^2 is left out
  uint64_t ep[4];        // c1 .. c4
  uint64_t la_a[4];      // a1 .. a4: u^2 .. u^5
  uint64_t la_b[4];      // b0 .. b3: d^2 .. u^3 d^2
  uint64_t la_e[2];      // e0, e1: d^4, u d^4
  uint64_t ha_p[6];      // p0 .. p5: 1, u .. u^5 (p0 = 2/sqrt(pi) - 1)
  uint64_t ha_q[4];      // q0 .. q3: d^2 .. u^3 d^2
  uint64_t ha_s[3];      // s0 .. s2: d^4 .. u^2 d^4
  uint64_t ha_t[2];      // t0, t1: d^6, d^8
  uint64_t ha_table_from;  // 7/256: below, y0 = 0 (rows 0-3 hold erf(0))
  uint64_t ha_up;        // 2^1016: scales the packed h back
  uint64_t ha_down;      // 2^-32
  uint64_t field_mask;   // bits 0-54 of an HA row's first word
  uint64_t one;          // 1.0: 1 + k 2^-52 from the word's upper 32 bits
};
constexpr Constants C = {
    0x4017F80000000000, 0x42C0000000000000, 0x2FF0000000000000,
    {0xBFF0000180001429, 0x3FE55557BBBBDCA6, 0xBFD5555C88892F64, 0x3FE0000400005666},
    {0x3FE5555555554B0C, 0xBFD55555555547F6, 0x3FC1111235A363B1, 0xBFA6C16DB05BDEA5},
    {0xBFD5555555555555, 0x3FDFFFFFFFFFD4CD, 0xBFD9999C2BE2DDA8, 0x3FCC71CA1C71EB57},
    {0x3FB9999E2BE2F122, 0xBFC5555800001B4F},
    {0x3FC06EBA8214DB69, 0xBFF20DD750429B6D, 0x3FE812746B036E4C, 0xBFD812746B036AD0,
     0x3FC341F806247CEC, 0xBFA9AD4AC8DE7654},
    {0xBFD812746B0379E7, 0x3FE20DD75042830E, 0xBFDCE2F500D00E98, 0x3FD00C4F4DF93FE6},
    {0x3FBCE2F21A042BE2, 0xBFC81277CD9C0EDF, 0x3FC4A21DA72D2522},
    {0xBF9B82CE31288B51, 0x3F7565BCD0E6A53F},
    0x3F9C000000000000, 0x7F70000000000000, 0x3DF0000000000000,
    0x007FFFFFFFFFFFFF, 0x3FF0000000000000,
};

// d^2, or 0 for y <= 2^-256, where d^2 could only underflow (an integer
// comparison: y is never a NaN).
template <class L>
[[gnu::always_inline]] inline L square_unless_tiny(L y, L d) {
  return select(at_least(y, C.tiny + 1), d * d, L(0.0));
}

// The reduction every accuracy shares.  y = min(|x|, clamp) takes the clamp
// for a NaN, with the processor's minimum (which raises invalid there); the
// sum y + 2^45 rounds y to the nearest multiple of 1/128, and its pattern
// less the shifter's is the row number.  y0 and d = y - y0 are exact.
template <class L>
struct Reduced {
  L a, y, y0, d;
  typename L::I s, j;
  explicit Reduced(L x) {
    s = sign_bit(x);
    a = magnitude(x);
    y = min(a, constant<L>(C.clamp));
    const L T = y + constant<L>(C.shifter);
    j = as_int(T) - pattern<L>(C.shifter);
    y0 = T - constant<L>(C.shifter);
    d = y - y0;
  }
};

struct ErfBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdErf";
  static constexpr bool flags_lanes = false;
  static int32_t callout(const double *, double *) { return XEL_ERRSTATUS_NONE; }
};

// HA, and the compatible build's kernel with mul_add unfused.  2^32 erf(y) =
// 2^32 h + lo + dB (1 + R), lo the low part of erf(y0) times 2^32.
struct ErfHA : ErfBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const Reduced<L> r(x);
    // Below 7/256 the Taylor series at 0 (rows 0-3 all hold erf(0) = 0).
    const L y0 = select(at_least(r.y, C.ha_table_from), r.y0, L(0.0));
    const L d = r.y - y0, u = y0 * d;
    const L d2 = square_unless_tiny(r.y, d);
    L W, B;
    lookup_pair(doubles(derf_ha_bits), sll(r.j, 1), W, B);
    // h = erf(y0) rounded toward zero; the minimum with |x| keeps it and
    // turns it into the NaN of a NaN argument.
    const L h = constant<L>(C.ha_up) * min(as_float(as_int(W) & pattern<L>(C.field_mask)), r.a);
    // lo = k 2^-52 h, k = the word's upper 32 bits (L, then the top of h's
    // pattern): the low part of erf(y0) times 2^32.  Unfused, the product
    // (1 + k 2^-52) h is rounded at the last place of h, 2^-85 of h after
    // the final scaling.
    const L one_k = as_float(pattern<L>(C.one) | srl(as_int(W), 32));
    const L lo = mul_add(one_k, h, -h);
    L Pp = mul_add(constant<L>(C.ha_p[5]), u, constant<L>(C.ha_p[4]));
    L Pq = mul_add(constant<L>(C.ha_q[3]), u, constant<L>(C.ha_q[2]));
    L Pt = mul_add(constant<L>(C.ha_t[1]), d2, constant<L>(C.ha_t[0]));
    L Ps = mul_add(constant<L>(C.ha_s[2]), u, constant<L>(C.ha_s[1]));
    Pp = mul_add(Pp, u, constant<L>(C.ha_p[3]));
    Pq = mul_add(Pq, u, constant<L>(C.ha_q[1]));
    Ps = mul_add(Ps, u, constant<L>(C.ha_s[0]));
    Pt = mul_add(Pt, d2, Ps);
    Pp = mul_add(Pp, u, constant<L>(C.ha_p[2]));
    Pq = mul_add(Pq, u, constant<L>(C.ha_q[0]));
    Pt = mul_add(Pt, d2, Pq);
    Pp = mul_add(Pp, u, constant<L>(C.ha_p[1]));
    Pp = mul_add(Pp, u, constant<L>(C.ha_p[0]));
    const L R = mul_add(Pt, d2, Pp);
    const L dB = d * B;
    const L V = dB + mul_add(R, dB, lo);
    return nan_through(x, flip_sign(mul_add(V, constant<L>(C.ha_down), h), r.s));
  }
};

#if CVN_XEL_AVX2

// erf(y0) + ds B (1 + G) with ds = +-d: the row value takes the sign of x,
// and so does the correction, so erf(-x) = -erf(x) exactly; the minimum
// with |x| leaves d as it is and passes a NaN argument through to the
// result.  The sign bit ORed in last keeps a zero result's sign.
template <class L>
[[gnu::always_inline]] inline L plus_row(const Reduced<L> &r, L G) {
  L A, B;
  lookup_pair(doubles(derf_la_ep_bits), sll(r.j, 1), A, B);
  const L dsB = flip_sign(min(r.d, r.a), r.s) * B;
  return with_sign(with_sign(A, r.s) + fma(G, dsB, dsB), r.s);
}

struct ErfEP : ErfBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const Reduced<L> r(x);
    const L u = r.y0 * r.d, d2 = square_unless_tiny(r.y, r.d);
    // G = u (c1 + c2 u) + d^2 (c3 + c4 u)
    const L P = fma(constant<L>(C.ep[1]), u, constant<L>(C.ep[0]));
    const L Q = fma(fma(constant<L>(C.ep[3]), u, constant<L>(C.ep[2])), d2, u * P);
    return plus_row(r, Q);
  }
};

struct ErfLA : ErfBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const Reduced<L> r(x);
    const L u = r.y0 * r.d, d2 = square_unless_tiny(r.y, r.d);
    // G = -u + u^2 (a1 + a2 u + a3 u^2 + a4 u^3)
    //       + d^2 (b0 + b1 u + b2 u^2 + b3 u^3 + d^2 (e0 + e1 u))
    L G = fma(constant<L>(C.la_b[3]), u, constant<L>(C.la_b[2]));
    L E = fma(constant<L>(C.la_e[1]), u, constant<L>(C.la_e[0]));
    E = fma(d2, E, constant<L>(C.la_b[0]));
    L H = fma(constant<L>(C.la_a[3]), u, constant<L>(C.la_a[2]));
    G = fma(u, G, constant<L>(C.la_b[1]));
    G = fma(u, G, E);
    H = fma(u, H, constant<L>(C.la_a[1]));
    H = fma(u, H, constant<L>(C.la_a[0]));
    H = fma(u * u, H, -u);
    G = fma(d2, G, H);
    return plus_row(r, G);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dErf, ErfLA, ErfHA, ErfEP, ErfHA)
