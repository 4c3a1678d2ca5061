// Scaled complementary error function erfcx(x) = e^(x^2) erfc(x), single
// precision.  One kernel per stride form serves all three slots, on
// four-lane vectors without fused operations, so both builds compute the
// same bits.  No argument fails and nothing is reported.
//
// For a = |x|: on interval j (a < 1, [1, 2), [2, 4), a >= 4) a polynomial of
// degree 10 in d = u - c_j, u = a on interval 0 (erfcx itself) and u = 1/a
// on the others (x erfcx(x), so erfcx = u p):
//   - the first Horner steps in single precision, the last two with their
//     rounding errors, the constant and linear terms in two parts, and the
//     rest of 1/a (L = u (1 - u a)), so that p is good to about twice
//     single precision (s2 + lo);
//   - for a >= 2^64 the leading asymptotic term 1/(sqrt(pi) a).
// Negative x: erfcx(x) = 2 e^(x^2) - erfcx(|x|), with e^(x^2) in two parts
// (x^2 exact as q + e_q, reduced by ln 2 in two parts, a degree-7
// polynomial) and an error-free difference; +Inf from x <= -9.38241482.
// Products that need more than single precision are exact: 12-bit heads
// and tails (product_error).  The negative branch runs only for vectors
// that hold a negative element.
#include "vecmath/erf/lanes.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint32_t half, one, four;
  uint32_t asymptotic_from;  // 2^64
  uint32_t c_hi;             // RN(1/sqrt(pi))
  uint32_t c_lo;             // K: the rest of 1/sqrt(pi), divided by c_hi
  uint32_t largest;
  uint32_t log2e, shifter;   // 1.5 2^23 + 127: N + 127 in the low bits
  uint32_t ln2_hi, ln2_lo;
  uint32_t exp[6];           // c7 .. c2
  uint32_t exp_correction;   // K2
  uint32_t overflow_from;    // 9.38241482
  uint32_t infinity;
};
constexpr Constants C = {
    0x3F000000, 0x3F800000, 0x40800000, 0x5F800000, 0x3F106EBB, 0xB35F2F4D, 0x7F7FFFFF,
    0x3FB8AA3B, 0x4B40007F, 0x3F317200, 0x35BFBE8E,
    {0x3950EB8A, 0x3AB6D3AB, 0x3C08882E, 0x3D2AAA32, 0x3E2AAAAB, 0x3F000000},
    0xAE31E6E0, 0x41161E5F, 0x7F800000,
};

template <class L>
L low12(L v) {
  return v - head12(v);
}

// erfcx(a) for a = |x|, and for a < 1 the two parts (s2, lo) of it.
template <class L>
struct PositiveBranch {
  L value, s2, lo;
  explicit PositiveBranch(L a) {
    const L one = constant<L>(C.one);
    // Interval j from the exponent of a clamped to [0.5, 4] (a NaN gives 0.5).
    const L clamped = smaller(larger(a, constant<L>(C.half)), constant<L>(C.four));
    const IntOf<L> j = srl(as_int(clamped), 23) - IntOf<L>(126);
    const typename L::M small = as_int(a) < pattern<L>(C.one);
    const typename L::M large = at_least(a, C.asymptotic_from);  // +Inf and NaN too
    const L t = computed(select(large, constant<L>(C.c_hi), one) / a);  // 1/0 raises its flag
    const L u = select(small, a, t);
    const float *table = floats(erfcx_bits);
    auto coefficient = [&](int row) { return gather(table + 4 * row, j); };
    const L c = coefficient(0);
    const L d = u - c;
    // The rest of the variable: the rounding error of d for a < 1, and
    // u (1 - u a) for the reciprocal (m = a wherever it is used; an
    // infinite a would make 0 Inf).
    const L m = smaller(a, constant<L>(C.largest));  // a NaN gives the largest float
    const L p = u * m;
    const L g = p - one;
    const L rest = ((((one + g) - p) - product_error(u, m, p)) - g) * u;
    const L L_ = select(small, a - (c + d), rest);
    L P8 = coefficient(1);
    for (int row = 2; row <= 8; ++row) P8 = P8 * d + coefficient(row);
    const L P9 = P8 * d + coefficient(9);
    const L A10 = coefficient(10), A11 = coefficient(11);
    // Degree 1 with a compensated sum, degree 0 in two parts.
    const L q1 = d * P9;
    const L s1 = A10 + q1;
    const L e2 = q1 - (s1 - A10);
    const L S = s1 + (product_error(P9, d, q1) + e2);
    const L q2 = d * S;
    const L e4 = product_error(S, d, q2);
    s2 = A11 + q2;
    const L e3 = q2 - (s2 - A11);
    lo = coefficient(13) + ((coefficient(12) + (L_ * P8) * d) + L_ * P9) * d;
    lo = lo + L_ * S;
    lo = lo - (((((s2 - A11) + e3) - q2) - e4) - e3);
    // a < 1: s2 + lo.  1 <= a < 2^64: (u + L)(s2 + lo).  Beyond:
    // 1/(sqrt(pi) a) = u (1 + (c_hi - u a)/c_hi + K).
    const L small_value = s2 + lo;
    const L hs = head12(s2), hu = head12(u), ls = low12(s2), lu = low12(u);
    L acc = L_ * s2 + u * lo;
    acc = acc + hs * lu;
    acc = acc + hu * ls;
    acc = acc + ls * lu;
    const L middle_value = hs * hu + acc;
    const L pp = u * m;
    const L h = pp - constant<L>(C.c_hi);
    const L w = (((constant<L>(C.c_hi) + h) - pp) - product_error(u, m, pp)) - h;
    const L large_value = u + (w + constant<L>(C.c_lo)) * u;
    value = select(small, small_value, select(large, large_value, middle_value));
  }
};

// 2 e^(y^2) - erfcx(y) for y = |x|, +Inf from 9.38241482 on (where 2 e^(y^2)
// reaches the largest float; those lanes compute on y = 0).
template <class L>
L negative_branch(L a, const PositiveBranch<L> &positive) {
  const typename L::M overflows = at_least(a, C.overflow_from);
  const L y = select(overflows, L(0.0f), a);
  const typename L::M small = as_int(y) < pattern<L>(C.one);
  const L R_hi = select(small, positive.s2, positive.value);
  const L R_lo = select(small, positive.lo, L(0.0f));
  // y^2 = q + e_q exactly; q = N ln 2 + r, r + r_err to about 2^-48 q.
  const L q = y * y;
  const L e_q = product_error(y, y, q);
  const L shifter = constant<L>(C.shifter);
  const L k = constant<L>(C.log2e) * q + shifter;
  const L N = k - shifter;
  const L scale = as_float(sll(as_int(k), 23));  // 2^N
  const L r_h = q - constant<L>(C.ln2_hi) * N;
  const L r_l = e_q - constant<L>(C.ln2_lo) * N;
  const L r = r_h + r_l;
  const L r_err = r_l - (r - r_h);
  // e^r = 1 + r P.
  L Pm = constant<L>(C.exp[0]) * r;
  for (int i = 1; i < 6; ++i) Pm = (constant<L>(C.exp[i]) + Pm) * r;
  const L P = constant<L>(C.one) + Pm;
  // e^(y^2) = E_hi + E_lo.
  const L rS = r * scale;
  const L pe = P * rS;
  const L E_hi = scale + pe;
  const L a3 = E_hi - scale;
  const L b = pe - a3;
  const L E_lo = (b + (product_error(P, rS, pe) + (pe - (a3 + b)))) +
                 scale * (constant<L>(C.exp_correction) + r_err * P);
  const L W = E_lo - constant<L>(C.half) * R_lo;
  // 2 (E_hi + E_lo) - (R_hi + R_lo) with the difference of the high parts
  // error-free.
  const L T = E_hi + E_hi;
  const L D = T - R_hi;
  L v = T - D;
  v = v + (T - (D + v));
  const L result = D + ((W + W) - (R_hi - v));
  return select(overflows, constant<L>(C.infinity), result);
}

struct Erfcx : cvn::xel::Defaults<float> {
  using V = f32x4;
  using StridedV = f32x4;
  static constexpr const char *name = "vsErfcx";
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const float *, float *) { return XEL_ERRSTATUS_NONE; }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const L a = magnitude(x);
    const PositiveBranch<L> positive(a);
    // x < 0, ordered: -0 and NaNs are not negative.
    const IntOf<L> b = as_int(x), magnitude_bits = as_int(a);
    const typename L::M negative_x = (b < IntOf<L>(0)) & (magnitude_bits > IntOf<L>(0)) &
                                     (magnitude_bits < pattern<L>(C.infinity + 1));
    if (movemask(negative_x) == 0) return positive.value;
    return select(negative_x, negative_branch(a, positive), positive.value);
  }
};

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sErfcx, , Erfcx, XEL_SLOT_HA)
