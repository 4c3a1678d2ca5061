// Double-precision complex division ("vzDiv"): a / b with a = (x, y) and
// b = (u, v), ((x u + y v) / (u^2 + v^2), (y u - x v) / (u^2 + v^2)).
//
// LA and HA (two copies of one kernel): every part between 2^-459 and
// about 1.1892 2^471 (the lane test, on the high words), and the quotient
// in double-double without scaling, none of its terms overflowing or
// reaching the subnormals:
//   s + sl = u^2 + v^2 from exact squares and a two-sum;
//   r + rl = 1 / (s + sl): r = RN(1 / s), t1 = RN(1 - s r),
//     t2 = RN(t1 - sl r) (fused), rl = RN(r t2);
//   Rh + Rl = x u + y v and Ih + Il = y u - x v from exact products and
//     two-sums of the products and of their errors;
//   each part RN(Rh r + RN(Rl r + RN(Rh rl))), two fused operations.
// The rare-case routine takes the parts times 1 (a subnormal is a zero
// under flushing, a signalling NaN quiet) and then:
//   - a zero divisor: x s and y s, s = +Inf with the sign of u, when a has
//     an infinite part or no NaN part, NaN in both parts otherwise;
//   - an infinite part in a, b finite: +Inf (x'u + y'v) and +Inf (y'u - x'v)
//     from the box of a (an infinite part 1, any other 0, signs kept); a
//     finite, an infinite part in b: 0 (x u' + y v') and 0 (y u' - x v')
//     with the box of b (x and y scaled by 2^-106 first when both parts of
//     b are infinite and both of a at least 2^919); NaN in both otherwise;
//   - all parts between 2^-459 and 2^471: the vector path's arithmetic;
//   - every other finite element: the quotient rounded once to nearest,
//     from significands and exponents (a term more than 79 binades below
//     its partner dropped), the overflow status where a part is infinite.
//
// EP scales every part by a power of two into [1, 2) (the exponent field
// clamped to 1 ... 2045), divides by the scaled modulus and multiplies the
// power factors back, split around 2^+-511 so that only the last product
// can overflow or underflow; no lane is tested, and a zero divisor, an
// infinite or a NaN part gives NaN in both parts.
//
// The compatible build has one kernel per stride form with LA and HA's
// method, its fused steps made of exact products and two-sums: the
// unit-stride kernel element by element, without the thread's mode, in
// round to nearest without flushing and with the x87 unit at 64 bits; the
// strided kernel reports as "vzDivI".
#include "vecmath/complexarith/complexarith.h"

namespace {

using namespace cvn::xel::complexarith;

// ---------------------------------------------------------------------------
// The double-double quotient
// ---------------------------------------------------------------------------

// The reciprocal r + rl of s + sl.
template <class L>
[[gnu::always_inline]] inline Exact<L> reciprocal(Exact<L> s) {
  const L r = L(1.0) / s.hi;
  const L t1 = fused(-s.hi, r, L(1.0));
  const L t2 = fused(-s.lo, r, t1);
  return {r, r * t2};
}

// a b + c d (plus) or a b - c d, in double-double.
template <bool minus, class L>
[[gnu::always_inline]] inline Exact<L> numerator(L a, L b, L c, L d) {
  const Exact<L> p = two_product(a, b);
  Exact<L> q = two_product(c, d);
  if (minus) q = {-q.hi, -q.lo};
  const Exact<L> s = two_sum(p.hi, q.hi), t = two_sum(p.lo, q.lo);
  const L h = s.hi + t.hi;
  return {h, ((s.hi - h) + t.hi) + (s.lo + t.lo)};
}

// The squared modulus in double-double.
template <class L>
[[gnu::always_inline]] inline Exact<L> modulus(L u, L v) {
  const Exact<L> p = two_product(u, u), q = two_product(v, v);
  const Exact<L> s = two_sum(p.hi, q.hi);
  return {s.hi, s.lo + (p.lo + q.lo)};
}

template <class L>
[[gnu::always_inline]] inline L quotient(Exact<L> n, Exact<L> r) {
  return fused(n.hi, r.hi, fused(n.lo, r.hi, n.hi * r.lo));
}

template <class L>
[[gnu::always_inline]] inline Cx<L> divide(Cx<L> a, Cx<L> b) {
  const Exact<L> r = reciprocal(modulus(b.re, b.im));
  return {quotient(numerator<false>(a.re, b.re, a.im, b.im), r),
          quotient(numerator<true>(a.im, b.re, a.re, b.im), r)};
}

// 2^-459 <= |part| <= the last double whose high word is 0x5D6306FD.
template <class L>
[[gnu::always_inline]] inline typename L::M outside_range(L x) {
  using I = typename L::I;
  const I mag = as_int(x) & I((int64_t)0x7FFFFFFFFFFFFFFF);
  return mag - I((int64_t)0xA340000000000000) > I((int64_t)0xBA2306FDFFFFFFFF);
}

// ---------------------------------------------------------------------------
// The rare-case routine
// ---------------------------------------------------------------------------

Complex<double> special(Complex<double> a, Complex<double> b) {
  const double infinity = opaque(kInfinity<double>), nan = infinity * 0.0;
  if (b.re == 0 && b.im == 0) {
    if (has_infinity(a) || !has_nan(a)) {
      const double s = with_sign_of(infinity, b.re);
      return {a.re * s, a.im * s};
    }
    return {nan, nan};
  }
  if (has_infinity(a) && is_finite(b)) {
    const Complex<double> x = box(a);  // every product exact
    return {infinity * (x.re * b.re + x.im * b.im), infinity * (x.im * b.re - x.re * b.im)};
  }
  if (is_finite(a) && has_infinity(b)) {
    const auto field = [](double f) { return magnitude_bits(f) >> 52; };
    if (is_infinite(b.re) && is_infinite(b.im) && field(a.re) > 0x795 && field(a.im) > 0x795)
      a = {a.re * 0x1p-106, a.im * 0x1p-106};
    const Complex<double> w = box(b);
    return {0.0 * (a.re * w.re + a.im * w.im), 0.0 * (a.im * w.re - a.re * w.im)};
  }
  return {nan, nan};
}

// One part of the quotient of finite operands of any size, the divisor's
// modulus given as s (significand) 2^es and its reciprocal r: the numerator
// f1 f2 + g1 g2 (or minus), rounded once.  A zero term is absent.
template <bool minus>
double finite_part(double f1, double f2, double g1, double g2, Exact<f64x1> s, Exact<f64x1> r,
                   int es) {
  const bool f_present = f1 != 0 && f2 != 0, g_present = g1 != 0 && g2 != 0;
  Scaled a{0, 0}, b{1, 0}, c{0, 0}, d{1, 0};
  int e = 0;
  if (f_present) a = scaled(f1), b = scaled(f2), e = a.e + b.e;
  if (g_present) {
    c = scaled(g1), d = scaled(g2);
    const int e2 = c.e + d.e;
    if (!f_present) {
      e = e2;
    } else if (e2 + 79 < e) {
      c.m = 0;  // dropped
    } else if (e + 79 < e2) {
      a.m = 0;
      e = e2;
    } else {
      c.m *= power_of_two(e2 - e);
    }
  }
  const Exact<f64x1> n = numerator<minus>(f64x1(a.m), f64x1(b.m), f64x1(c.m), f64x1(d.m));
  if (n.hi.v == 0) return 0.0;
  // The quotient, then its remainder against the modulus for the low part.
  const f64x1 q = quotient(n, r);
  const Exact<f64x1> p = two_product(q, s.hi);
  const f64x1 rest = (((n.hi - p.hi) - p.lo) + n.lo) - q * s.lo;
  return round_scaled(q.v, (rest * r.hi).v, e - es);
}

Complex<double> finite_quotient(Complex<double> a, Complex<double> b) {
  const double x = a.re, y = a.im, u = b.re, v = b.im;
  if (v == 0)
    return {x == 0 ? u * x + y * v : x / u, y == 0 ? y * u - x * v : y / u};
  if (u == 0)
    return {y == 0 ? u * x + y * v : y / v, x == 0 ? y * u - x * v : x / -v};
  if (x == 0 && y == 0) return {u * x + y * v, y * u - x * v};
  // The modulus relative to 2^es, twice the exponent of u (or of v where
  // u's square lies more than 79 binades below v's and is dropped).
  const Scaled su = scaled(u), sv = scaled(v);
  double mu = su.m, mv = sv.m;
  int es = 2 * su.e;
  if (2 * sv.e + 79 < 2 * su.e) {
    mv = 0;
  } else if (2 * su.e + 79 < 2 * sv.e) {
    mu = 0;
    es = 2 * sv.e;
  } else {
    mv *= power_of_two(sv.e - su.e);
  }
  const Exact<f64x1> s = modulus(f64x1(mu), f64x1(mv));
  const Exact<f64x1> r = reciprocal(s);
  return {finite_part<false>(x, u, y, v, s, r, es), finite_part<true>(y, u, x, v, s, r, es)};
}

inline bool in_range(double x) {
  const uint64_t field = magnitude_bits(x) >> 52;
  return field >= 0x234 && field <= 0x5D5;
}

int32_t divide_rare(const double *pa, const double *pb, double *out) {
  const Complex<double> a = {times_one(pa[0]), times_one(pa[1])};
  const Complex<double> b = {times_one(pb[0]), times_one(pb[1])};
  if (!is_finite(a) || !is_finite(b) || (b.re == 0 && b.im == 0)) {
    write(out, special(a, b));
    return XEL_ERRSTATUS_NONE;
  }
  Complex<double> r;
  if (in_range(a.re) && in_range(a.im) && in_range(b.re) && in_range(b.im)) {
    const Cx<f64x1> q = divide(Cx<f64x1>{a.re, a.im}, Cx<f64x1>{b.re, b.im});
    r = {q.re.v, q.im.v};
  } else {
    r = finite_quotient(a, b);
  }
  write(out, r);
  return has_infinity(r) ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
}

// ---------------------------------------------------------------------------
// Policies
// ---------------------------------------------------------------------------

template <int W, int V>
struct DoubleDouble : ComplexBase<double, W, V> {
  static constexpr const char *name = "vzDiv";
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    rare = outside_range(a.re) | outside_range(a.im) | outside_range(b.re) | outside_range(b.im);
    // The flagged elements compute on ones, raising nothing.
    const auto ordinary = [&rare](L x) { return select(rare, L(1.0), x); };
    return divide(Cx<L>{ordinary(a.re), ordinary(a.im)}, Cx<L>{ordinary(b.re), ordinary(b.im)});
  }
  static int32_t callout(const double *a, const double *b, double *out) {
    return divide_rare(a, b, out);
  }
};

#if CVN_XEL_AVX2
// EP: the scaled evaluation.
struct Scaling : ComplexBase<double, 8, 8> {
  static constexpr const char *name = "vzDiv";
  static constexpr bool flags_lanes = false;
  // The power 2^(E - 1023) and the scale 2^(1023 - E) of x's exponent field
  // E clamped to 1 ... 2045.
  template <class L>
  static void power_and_scale(L x, L &power, L &scale) {
    using I = typename L::I;
    const I field = as_int(x) & I((int64_t)0x7FF0000000000000);
    const I low = I((int64_t)0x0010000000000000), high = I((int64_t)0x7FD0000000000000);
    const I e = select(field < low, low, select(field > high, high, field));
    power = as_float(e);
    scale = as_float(I((int64_t)0x7FE0000000000000) - e);
  }
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    rare = typename L::M{};
    const L one(1.0), up(0x1p511), down(0x1p-511);
    L cx, sx, cy, sy, cu, su, cv, sv;
    power_and_scale(a.re, cx, sx);
    power_and_scale(a.im, cy, sy);
    power_and_scale(b.re, cu, su);
    power_and_scale(b.im, cv, sv);
    const L xn = a.re * sx, yn = a.im * sy, un = b.re * su, vn = b.im * sv;
    const L sb = min(su, sv);
    const L U = (sb * cu) * un, V = (sb * cv) * vn;
    const L R = one / fma(U, U, V * V);
    // The power factor c1 c2 sb^2 of a product, split around 2^+-511.
    const L m = min(sb, one) * up, M = max(sb, one) * down;
    const L mm = m * m, MM = M * M;
    const auto factor = [&](L c1, L c2) {
      const L hi = (max(c1, one) * down) * (max(c2, one) * down);
      const L lo = (min(c1, one) * up) * (min(c2, one) * up);
      return (hi * mm) * (lo * MM);
    };
    const L fxu = factor(cx, cu), fyv = factor(cy, cv), fyu = factor(cy, cu), fxv = factor(cx, cv);
    const auto part = [&](L f1, L p1a, L p1b, L f2, L p2a, L p2b, bool minus) {
      L power, scale;
      power_and_scale(max(f1, f2), power, scale);
      const L g1 = f1 * scale, g2 = f2 * scale;
      const L P1 = p1a * p1b, l1 = fma(p1a, p1b, -P1);
      const L P2 = p2a * p2b, l2 = fma(p2a, p2b, -P2);
      const L high = minus ? g1 * P1 - g2 * P2 : g1 * P1 + g2 * P2;
      const L low = minus ? g1 * l1 - g2 * l2 : g1 * l1 + g2 * l2;
      return power * ((high + low) * R);
    };
    return {part(fxu, xn, un, fyv, yn, vn, false), part(fyu, yn, un, fxv, xn, vn, true)};
  }
  static int32_t callout(const double *, const double *, double *) { return XEL_ERRSTATUS_NONE; }
};
#endif

using DivLA = DoubleDouble<4, 4>;
using DivHA = DoubleDouble<4, 4>;
#if CVN_XEL_AVX2
using DivEP = Scaling;
#else
using DivEP = void;
#endif
constexpr const char *kDivI = "vzDivI";
using DivCaller = ElementByElement<DoubleDouble<4, 4>, Env::standard_x87_64>;
using DivStrided = Named<DoubleDouble<4, 4>, kDivI>;

}  // namespace

extern "C" {
int32_t cvn_xel_kernel_zDiv_HA_callout(const double *a, const double *b, double *r) {
  return divide_rare(a, b, r);
}
int32_t cvn_xel_kernel_zDiv_LA_callout(const double *a, const double *b, double *r) {
  return divide_rare(a, b, r);
}
}

CVN_XEL_SLOT_KERNELS_OF2(TWO, cvn_xel_kernel_zDiv, DivLA, DivHA, DivEP, DivCaller, DivStrided)
