// Double-precision complex multiply and multiply by the conjugate ("vzMul",
// "vzMulByConj"): z w with z = a[k] = (x, y) and w = b[k] = (u, v), or
// w = conj(b[k]); each result part is a first product plus or minus a second
// one: x u - y v and y u + x v.
//
// LA and HA: every part of a and b between 2^-459 and about 1.4142 2^510
// (the lane test, on the high words), and each result part is the
// compensated sum of the exact products: P + E = f1 f2 and Q + F = g1 g2
// (fused multiply-subtracts), S + eS = P +- Q and T + eT = E +- F (two-sums),
// U = RN(S + T), eU = RN(RN(S - U) + T), and the part RN(U + RN(eU +
// RN(eS + eT))), nothing of it overflowing or reaching the subnormals.
//
// EP: p = RN(y v), q = RN(x v), real = RN(x u - p), imag = RN(u y + q), each
// with one fused operation; an element goes to the rare-case routine
// unless |real| > 2^-20 |p| and |imag| > 2^-20 |q|.  Its one-element steps
// compare signalling.
//
// The rare-case routine (the same results in every slot; the overflow of
// finite parts reported by LA and HA) takes the parts times 1, so that
// under flushing a subnormal part is a zero, and then by class:
//   - a part infinite or NaN: an operand with a NaN part and no infinity
//     makes both parts NaN; otherwise each operand with an infinity is
//     replaced by its box (an infinite part 1, any other 0, signs kept) and
//     the parts are +Inf (x'u' - y'v') and +Inf (y'u' + x'v'), a zero
//     bracket giving NaN;
//   - all parts between 2^-459 and 2^510: the compensated sum;
//   - a zero part: each result part is its non-zero product rounded once,
//     or the sum or difference of its two signed zero products;
//   - otherwise the parts as significands and exponents: a product whose
//     exponent sum lies more than 79 below the other's is dropped, the other
//     aligned to the first; the compensated sum of the significands, and
//     one rounding of the scaled double-double result (an infinity from
//     2^1024 up, one rounding onto the subnormal grid below 2^-1022).
//
// The compatible build has one kernel per stride form with LA and HA's
// method (exact products by Dekker's splits, so that the results are the
// same): the unit-stride kernels element by element, without the thread's
// mode, in round to nearest without flushing and with the x87 unit at 64
// bits; the strided kernels report as "vzMulI" and "vzMulByConjI".
#include "vecmath/complexarith/complexarith.h"

namespace {

using namespace cvn::xel::complexarith;

// f1 f2 - g1 g2 (minus) or f1 f2 + g1 g2 as U + c before the last rounding.
template <bool minus, class L>
[[gnu::always_inline]] inline Exact<L> compensated_sum(L f1, L f2, L g1, L g2) {
  const Exact<L> p = two_product(f1, f2);
  Exact<L> q = two_product(g1, g2);
  if (minus) q = {-q.hi, -q.lo};
  const Exact<L> s = two_sum(p.hi, q.hi), t = two_sum(p.lo, q.lo);
  const L u = s.hi + t.hi;
  const L eu = (s.hi - u) + t.hi;
  return {u, eu + (s.lo + t.lo)};
}
// One result part, compensated.
template <bool minus, class L>
[[gnu::always_inline]] inline L compensated(L f1, L f2, L g1, L g2) {
  const Exact<L> r = compensated_sum<minus>(f1, f2, g1, g2);
  return r.hi + r.lo;
}

template <class L>
[[gnu::always_inline]] inline Cx<L> product(Cx<L> z, Cx<L> w) {
  return {compensated<true>(z.re, w.re, z.im, w.im), compensated<false>(z.im, w.re, z.re, w.im)};
}

// 2^-459 <= |part| < 1.4142 2^510, on the high words.
template <class L>
[[gnu::always_inline]] inline typename L::M outside_range(L x) {
  using I = typename L::I;
  const I mag = as_int(x) & I((int64_t)0x7FFFFFFFFFFFFFFF);
  return mag - I((int64_t)0xA340000000000000) > I((int64_t)0xBC96A09DFFFFFFFF);
}

// ---------------------------------------------------------------------------
// The rare-case routine
// ---------------------------------------------------------------------------

inline bool nan_operand(Complex<double> z) { return has_nan(z) && !has_infinity(z); }

Complex<double> special(Complex<double> z, Complex<double> w) {
  const double infinity = opaque(kInfinity<double>);
  if (nan_operand(z) || nan_operand(w)) return {infinity * 0.0, infinity * 0.0};
  if (has_infinity(z)) z = box(z);
  if (has_infinity(w)) w = box(w);
  // Every product has a box part: exact.
  return {infinity * (z.re * w.re - z.im * w.im), infinity * (z.im * w.re + z.re * w.im)};
}

// A part with a zero product: the other product rounded once, or the two
// signed zeros added or subtracted.
template <bool minus>
double with_zero(double f1, double f2, double g1, double g2) {
  const bool f_zero = f1 == 0 || f2 == 0, g_zero = g1 == 0 || g2 == 0;
  if (f_zero && !g_zero) return minus ? -(g1 * g2) : g1 * g2;
  if (g_zero && !f_zero) return f1 * f2;
  return minus ? f1 * f2 - g1 * g2 : f1 * f2 + g1 * g2;
}

// A part of non-zero finite factors of any size.
template <bool minus>
double scaled_part(double f1, double f2, double g1, double g2) {
  Scaled a = scaled(f1), b = scaled(f2), c = scaled(g1), d = scaled(g2);
  const int e1 = a.e + b.e, e2 = c.e + d.e;
  int e = e1;
  if (e2 + 79 < e1) {
    c.m = 0;  // the second product is dropped
  } else if (e1 + 79 < e2) {
    a.m = 0;
    e = e2;
  } else {
    c.m *= power_of_two(e2 - e1);  // exact: |e2 - e1| <= 79
  }
  const Exact<f64x1> r = compensated_sum<minus>(f64x1(a.m), f64x1(b.m), f64x1(c.m), f64x1(d.m));
  if (r.hi.v == 0) return 0.0;  // exact cancellation
  return round_scaled(r.hi.v, r.lo.v, e);
}

inline bool in_range(double x) {
  const uint64_t field = magnitude_bits(x) >> 52;
  return field >= 0x234 && field <= 0x5FC;
}

template <bool conjugated, bool quiet>
int32_t multiply_rare(const double *a, const double *b, double *out) {
  Complex<double> z = read(a), w = read(b);
  if (conjugated) w = conjugate(w);
  z = {times_one(z.re), times_one(z.im)};
  w = {times_one(w.re), times_one(w.im)};
  if (!is_finite(z) || !is_finite(w)) {
    write(out, special(z, w));
    return XEL_ERRSTATUS_NONE;
  }
  Complex<double> r;
  if (in_range(z.re) && in_range(z.im) && in_range(w.re) && in_range(w.im)) {
    const Cx<f64x1> p = product(Cx<f64x1>{z.re, z.im}, Cx<f64x1>{w.re, w.im});
    r = {p.re.v, p.im.v};
  } else if (z.re == 0 || z.im == 0 || w.re == 0 || w.im == 0) {
    r = {with_zero<true>(z.re, w.re, z.im, w.im), with_zero<false>(z.im, w.re, z.re, w.im)};
  } else {
    r = {scaled_part<true>(z.re, w.re, z.im, w.im), scaled_part<false>(z.im, w.re, z.re, w.im)};
  }
  write(out, r);
  return !quiet && has_infinity(r) ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
}

// ---------------------------------------------------------------------------
// Policies
// ---------------------------------------------------------------------------

template <bool conjugated>
constexpr const char *kName = conjugated ? "vzMulByConj" : "vzMul";

template <bool conjugated, int W, int V>
struct Compensated : ComplexBase<double, W, V> {
  static constexpr const char *name = kName<conjugated>;
  template <class L>
  static Cx<L> compute(Cx<L> a, Cx<L> b, typename L::M &rare) {
    rare = outside_range(a.re) | outside_range(a.im) | outside_range(b.re) | outside_range(b.im);
    // The flagged elements compute on ones, raising nothing.
    const auto ordinary = [&rare](L x) { return select(rare, L(1.0), x); };
    const Cx<L> z = {ordinary(a.re), ordinary(a.im)};
    const Cx<L> w = {ordinary(b.re), conjugated ? -ordinary(b.im) : ordinary(b.im)};
    return product(z, w);
  }
  static int32_t callout(const double *a, const double *b, double *out) {
    return multiply_rare<conjugated, false>(a, b, out);
  }
};

#if CVN_XEL_AVX2
template <bool conjugated>
using Fused = FusedMultiply<double, conjugated, kName<conjugated>, multiply_rare<conjugated, true>>;
using MulEP = Fused<false>;
using MulByConjEP = Fused<true>;
#else
using MulEP = void;
using MulByConjEP = void;
#endif

using Mul = Compensated<false, 8, 8>;
using MulByConj = Compensated<true, 8, 8>;
constexpr const char *kMulI = "vzMulI";
constexpr const char *kMulByConjI = "vzMulByConjI";
using MulCaller = ElementByElement<Compensated<false, 4, 4>, Env::standard_x87_64>;
using MulByConjCaller = ElementByElement<Compensated<true, 4, 4>, Env::standard_x87_64>;
using MulStrided = Named<Compensated<false, 4, 4>, kMulI>;
using MulByConjStrided = Named<Compensated<true, 4, 4>, kMulByConjI>;

}  // namespace

extern "C" {
int32_t cvn_xel_kernel_zMul_LA_HA_callout(const double *a, const double *b, double *r) {
  return multiply_rare<false, false>(a, b, r);
}
int32_t cvn_xel_kernel_zMul_EP_callout(const double *a, const double *b, double *r) {
  return multiply_rare<false, true>(a, b, r);
}
int32_t cvn_xel_kernel_zMulByConj_LA_HA_callout(const double *a, const double *b, double *r) {
  return multiply_rare<true, false>(a, b, r);
}
int32_t cvn_xel_kernel_zMulByConj_EP_callout(const double *a, const double *b, double *r) {
  return multiply_rare<true, true>(a, b, r);
}
}

CVN_XEL_KERNELS_LAHA_EP_OF2(TWO, cvn_xel_kernel_zMul, Mul, MulEP, MulCaller, MulStrided)
CVN_XEL_KERNELS_LAHA_EP_OF2(TWO, cvn_xel_kernel_zMulByConj, MulByConj, MulByConjEP,
                            MulByConjCaller, MulByConjStrided)
