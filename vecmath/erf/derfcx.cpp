// Scaled complementary error function erfcx(x) = e^(x^2) erfc(x), double
// precision.  One kernel per stride form serves all three slots, on
// two-lane vectors without fused operations, so both builds compute the
// same bits.  No argument fails and nothing is reported.
//
// For a = |x|: on interval k (a < 1, [1, 2), [2, 4), a >= 4) a polynomial of
// degree 18 in W = v - c_k, v = a on interval 0 (erfcx itself) and v = 1/a
// on the others (g(v) = erfcx(1/v)/v, so erfcx(a) = v g(v)):
//   - Horner in plain doubles down to degree 2, degrees 1 and 0 in two parts
//     with exact products, and the rest of the variable (the rounding error
//     of w for a < 1, the rest of 1/a otherwise) carried alongside, so that
//     the polynomial is good to about twice double precision (S + L);
//   - for a >= 2^512 (and infinities and NaNs) (1/sqrt(pi))/a.
// Negative x: erfcx(x) = 2 e^(x^2) - erfcx(|x|), with x^2 exact in two
// parts, e^(x^2) = 2^m 2^(j/8) e^r in two parts, and the difference with
// its rounding error added back; +Inf beyond -26.628735713751489.
// Products that need more than double precision are exact (Dekker's
// products of 26-bit heads and their tails).  The negative branch runs only
// for vectors that hold a negative element.
#include "vecmath/erf/derfcx_tables.h"
#include "vecmath/erf/lanes.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

constexpr uint64_t kHalf = 0x3FE0000000000000, kOne = 0x3FF0000000000000,
                   kFour = 0x4010000000000000, kLargest = 0x7FEFFFFFFFFFFFFF,
                   kInfinity = 0x7FF0000000000000;

template <class L>
L head26(L y) {
  return as_float(as_int(y) & pattern<L>(0xFFFFFFFFF8000000));
}

// p = fl(y1 y2) and its rounding error e, exact where no partial product
// under- or overflows: (((y1h y2h - p) + y1h y2l) + y2h y1l) + y1l y2l.
template <class L>
struct Product {
  L p, e;
  Product(L y1, L y2) {
    const L y1h = head26(y1), y2h = head26(y2);
    const L y1l = y1 - y1h, y2l = y2 - y2h;
    p = y1 * y2;
    e = (((y1h * y2h - p) + y1h * y2l) + y2h * y1l) + y1l * y2l;
  }
};

// erfcx(a) for a = |x| (R), and the two parts (S, L) of the polynomial.
template <class L>
struct PositiveBranch {
  L S, L_, R;
  typename L::M small;
  explicit PositiveBranch(L a) {
    const ErfcxConstants &C = erfcx_constants;
    const L one = constant<L>(kOne);
    small = as_int(a) < pattern<L>(kOne);
    const typename L::M large = at_least(a, C.reciprocal_from);  // +Inf and NaN too
    // The one division; 1/0 raises its flag.
    const L q = computed(select(large, constant<L>(C.inv_sqrt_pi), one) / a);
    const L v = select(small, a, q);
    // Interval k from the exponent of a clamped to [0.5, 4] (a NaN gives 0.5).
    const L clamped = smaller(larger(a, constant<L>(kHalf)), constant<L>(kFour));
    const IntOf<L> k = srl(as_int(clamped), 52) - IntOf<L>(1022);
    const double *table = doubles(erfcx_coefficient_bits);
    // Degree d in row (19 - d)/2, column k, for odd d; row (18 - d)/2,
    // column k + 4, for even d.
    auto coefficient = [&](int d) {
      return gather(table + 8 * ((19 - d) / 2) + (d % 2 ? 0 : 4), k);
    };
    const L c = gather(table, k);
    const L w = v - c;
    // The rest of the variable, W = w + delta: the rounding error of w for
    // a < 1; for a >= 1, where v - c is exact, the rest of the reciprocal,
    // v (1 - v a) with v a exact in two parts (an infinite a, whose lane
    // takes q, is read as the largest double: no 0 Inf).
    const Product<L> va(v, smaller(a, constant<L>(kLargest)));
    const L g = va.p - one;
    const L rho = (((one + g) - va.p) - va.e) - g;
    const L delta = select(small, a - (c + w), rho * v);
    L H = gather(table + 4, k);  // degree 18
    for (int d = 17; d >= 3; --d) H = H * w + coefficient(d);
    const L H3 = H;
    const L H2 = H3 * w + coefficient(2);
    const L c1lo = gather(table + 80, k), c0lo = gather(table + 84, k);
    const L c1hi = coefficient(1), c0hi = coefficient(0);
    const L L1 = (c1lo + (delta * H3) * w) + delta * H2;
    const Product<L> u1(H2, w);
    const L s1 = c1hi + u1.p;
    const L f1 = u1.p - (s1 - c1hi);
    const L H1 = s1 + (u1.e + f1);
    const L L0 = (c0lo + L1 * w) + delta * H1;
    const Product<L> u0(H1, w);
    S = c0hi + u0.p;
    const L f0 = u0.p - (S - c0hi);
    L_ = L0 + (u0.e + f0);
    // a >= 1: (v + delta)(S + L), v + delta being 1/a to about twice double
    // precision; the heads' product is exact.
    const L Sh = head26(S), vh = head26(v), Sl = S - Sh, vl = v - vh;
    const L middle = Sh * vh + ((((delta * S + v * L_) + Sh * vl) + vh * Sl) + Sl * vl);
    R = select(small, S + L_, select(large, q, middle));
  }
};

// 2 e^(a^2) - erfcx(a), +Inf beyond 26.628735713751489 (those lanes compute
// on 0, raising no flag).
template <class L>
L negative_branch(L a, const PositiveBranch<L> &positive) {
  const ErfcxConstants &C = erfcx_constants;
  const typename L::M overflows = as_int(a) > pattern<L>(C.overflow_from);
  const L y = select(overflows, L(0.0), a);
  const L E_hi = select(positive.small, positive.S, positive.R);
  const L E_lo = select(positive.small, positive.L_, L(0.0));
  // y^2 = s2 + e2 exactly; y^2 = (m + j/8) ln 2 + r, |r| <= ln2/16, with
  // z ln2_hi exact (z has at most 13 significant bits, ln2_hi 39).
  const Product<L> square(y, y);
  const L shifter = constant<L>(C.shifter);
  const L t = square.p * constant<L>(C.log2e) + shifter;
  const L z = t - shifter;
  const IntOf<L> j = as_int(t) & IntOf<L>(7);
  const L r = (square.p - z * constant<L>(C.ln2_hi)) + (square.e - z * constant<L>(C.ln2_lo));
  // e^r - 1.
  L P = constant<L>(C.exp[5]);
  for (int i = 4; i >= 0; --i) P = constant<L>(C.exp[i]) + r * P;
  const L E = r * (constant<L>(kOne) + r * P);
  // B = 2^m h_j: m + 1023 moves into the exponent field and j into the top
  // three fraction bits, which the table's word replaces by h_j's fraction.
  const L B = as_float(sll(as_int(t), 49) ^ as_int(gather(doubles(erfcx_power_high_bits), j)));
  // e^(y^2) = B (1 + lo_j + E) = X_hi + X_lo.
  const L lo_E = gather(doubles(erfcx_power_low_bits), j) + E;
  const Product<L> yB(lo_E, B);
  const L X_hi = B + yB.p;
  const L f = yB.p - (X_hi - B);
  const L X_lo = f + (yB.e + (yB.p - ((X_hi - B) + f)));
  // 2 X_hi - E_hi with its rounding error added back.
  const L two = L(2.0);
  const L T = two * X_hi;
  const L D = T - E_hi;
  const L b = T - D;
  const L b2 = b + (T - (D + b));
  const L result = D + (two * (X_lo - L(0.5) * E_lo) - (E_hi - b2));
  return select(overflows, constant<L>(kInfinity), result);
}

struct Erfcx : cvn::xel::Defaults<double> {
  using V = f64x2;
  using StridedV = f64x2;
  static constexpr const char *name = "vdErfcx";
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const double *, double *) { return XEL_ERRSTATUS_NONE; }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = typename L::M{};
    const L a = magnitude(x);
    const PositiveBranch<L> positive(a);
    // x < 0, ordered: -0 and NaNs are not negative.
    const IntOf<L> magnitude_bits = as_int(a);
    const typename L::M negative_x = (as_int(x) < IntOf<L>(0)) &
                                     (magnitude_bits > IntOf<L>(0)) &
                                     (magnitude_bits < pattern<L>(kInfinity + 1));
    if (movemask(negative_x) == 0) return positive.R;
    return select(negative_x, negative_branch(a, positive), positive.R);
  }
};

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_dErfcx, , Erfcx, XEL_SLOT_HA)
