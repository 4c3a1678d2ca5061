// Arc tangent over pi, single precision ("vsAtanpi"): atan(x)/pi in [-1/2, 1/2].
//
// EP, LA:  t = |x| (|x| <= 1) or -1/|x| (above), the quotient from the
//          reciprocal estimate and one Newton step, each operation rounded;
//          atan(x)/pi = t P(t^2) + (0 or 1/2) with 1/pi folded into P (degree
//          3 with a fitted leading coefficient in EP, 8 with 1/pi rounded in
//          LA), the sign of x ORed in.  The strided kernels' one-element tail
//          forms t P + o as a rounded product and a rounded sum.
// HA:      the interval reduction of atan.h, the quotient q in double from
//          the reciprocal estimate refined to (1 + e)(1 + e^2), q/pi split
//          into a float head of 24 bits and a tail, atan(q) = q (1 + Q(q^2))
//          in float, and atan(b)/pi in a high and a low part:
//          result = (Ahi + uh) + (Q uh + ul + Alo + the sum's error).
// |x| < 2^-125, |x| >= 2^123, infinities and NaNs go to the rare-case
// routine, which works in double and divides by pi last.  Nothing is
// reported.  The compatible build evaluates the HA reduction in double with
// a true division.
#include "vecmath/invtrig/atan.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint32_t one, two, half;
  uint32_t ep[4];          // a3, a1, a2, a0
  uint32_t la[9];          // b8 .. b0
  uint32_t parts[5][2];    // atan(b)/pi high and low on the five intervals
  uint64_t inv_pi;         // RN(1/pi), double
  uint64_t split;          // a double's head of 24 significant bits
};
constexpr Constants C = {
    0x3F800000, 0x40000000, 0x3F000000,
    {0xBC62FED0, 0xBDD4324D, 0x3D4987CD, 0x3EA2F023},
    {0x3A62DBF5, 0xBBA26EDA, 0x3C5AB246, 0xBCC21EBE, 0x3D0A6574, 0xBD391B64, 0x3D8253BA,
     0xBDD94C33, 0x3EA2F983},
    {{0x00000000, 0x00000000},
     {0x3E172029, 0xB098833E},
     {0x3E800000, 0x00000000},
     {0x3EB46FEC, 0xB26CEF98},
     {0x3F000000, 0x00000000}},
    0x3FD45F306DC9C883, 0xFFFFFFFFE0000000,
};

double inv_pi() { return std::bit_cast<double>(C.inv_pi); }

// NaN quietly (x + x in single precision); the rest as atan in double, times
// 1/pi, rounded once.
int32_t atanpi_rare(const float *in, float *out) {
  const float x = *in;
  *out = nan_bits(bits(x)) ? x + x : (float)(atan_rare_double(x, 0x1p-53) * inv_pi());
  return XEL_ERRSTATUS_NONE;
}

struct AtanpiBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAtanpi";
  static int32_t callout(const float *x, float *y) { return atanpi_rare(x, y); }
};

#if CVN_XEL_AVX2

// EP and LA: t, P(t^2) and the offset o.
template <class L>
struct Octant {
  L t, P, o;
  typename L::I sign;
};
template <bool la, class L>
[[gnu::always_inline]] inline Octant<L> octant(L x, typename L::M &rare) {
  rare = atan_flagged(x);
  const L xs = parked(x, rare, 0.75f);
  const L a = magnitude(xs), one = k<L>(C.one);
  const typename L::M small = as_int(a) < splat<L>(C.one + 1);
  const L num = select(small, a, -one), den = select(small, one, a);
  const L r0 = rcp_estimate(den);
  const L r = r0 * (k<L>(C.two) - den * r0);
  Octant<L> o;
  o.t = num * r;
  const L s = o.t * o.t;
  if constexpr (la) {
    o.P = horner_fused(s, C.la);
  } else {
    const L s2 = s * s;
    const auto e = [](int i) { return k<L>(C.ep[i]); };
    o.P = fma(fma(e(0), s2, e(1)), s, fma(s2, e(2), e(3)));
  }
  o.o = select(small, L(0.0f), k<L>(C.half));
  o.sign = sign_of(xs);
  return o;
}

template <bool la, int unit, int strided>
struct AtanpiLow : AtanpiBase {
  static constexpr int unit_block = unit;
  static constexpr int strided_block = strided;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Octant<L> o = octant<la>(x, rare);
    return with_sign(fma(o.t, o.P, o.o), o.sign);
  }
  template <class L>
  static L compute_strided_tail(L x, typename L::M &rare) {
    const Octant<L> o = octant<la>(x, rare);
    return with_sign(o.t * o.P + o.o, o.sign);
  }
};
using AtanpiEP = AtanpiLow<false, 16, 32>;
using AtanpiLA = AtanpiLow<true, 32, 16>;

struct AtanpiHA : AtanpiBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    rare = atan_flagged(x);
    const L xs = parked(x, rare, 0.75f);
    const L a = magnitude(xs), one = k<L>(C.one);
    const AtanInterval<L> iv = atan_interval(a, C.parts);
    const L N = select(iv.last, -one, a - iv.b);
    const L den = select(iv.last, a, fma(iv.b, a, one));
    const L r0 = rcp_estimate(den);
    D tq[DL::count], uh[DL::count], ul[DL::count];
    for (int h = 0; h < DL::count; ++h) {
      const D R0 = DL::part(r0, h);
      const D d = DL::part(den, h) * R0;  // exact
      const D w1 = D(2.0) - d, w2 = w1 - d, w3 = d * d + w2;
      tq[h] = DL::part(N, h) * (R0 * (w1 * w3));
      const D u = tq[h] * D(inv_pi());
      uh[h] = as_float(as_int(u) & typename D::I((int64_t)C.split));
      ul[h] = u - uh[h];
    }
    const L tf = DL::join(tq), Uh = DL::join(uh), Ul = DL::join(ul);
    const L s = tf * tf, s2 = s * s;
    const L Q = s2 * fma(s2, k<L>(kAtan.p[0]), k<L>(kAtan.p[2])) +
                s * fma(s2, k<L>(kAtan.p[1]), k<L>(kAtan.p[3]));
    const L S = iv.hi + Uh;
    const L E = Uh - (S - iv.hi);
    const L v = fma(Q, Uh, Ul + iv.lo);
    return with_sign(S + (v + E), sign_of(xs));
  }
};

#else

struct AtanpiCompat : AtanpiBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = atan_flagged(x);
    const L xs = parked(x, rare, 0.75f);
    const L a = magnitude(xs);
    return with_sign(atan_in_double(a, atan_interval(a, C.parts), inv_pi()), sign_of(xs));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sAtanpi, AtanpiLA, AtanpiHA, AtanpiEP, AtanpiCompat)
