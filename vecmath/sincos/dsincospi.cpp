// Sine and cosine of pi x, double precision (no reports).
//
// The reduction and the signs of the single-precision kernels:
//   x = n + r, |r| <= 1/2;  sin(pi x) = (-1)^n sin(pi r),
//   cos(pi x) = (-1)^n sin(pi (1/2 - |r|)),
// with sin(pi v) = v (C1 + C3 v^2 + ... + C17 v^16): the two leading terms
// and the products with v carried as double-doubles by Dekker's splitting
// (no fused multiply-add, so every processor gives the same bits), the
// others in plain double.  The coefficients are held times 2^256 and the
// sine's v times 2^256 more, so that a subnormal x keeps every product
// normal and its sine is rounded once, by the last multiplication.  One
// kernel serves every slot of both builds; results within one ulp.
#include "vecmath/sincos/sincospi.h"

namespace {

using namespace cvn::simd;

// The pattern of the coefficient times 2^256.
constexpr uint64_t scaled(uint64_t bits) { return bits + (uint64_t(0x100) << 52); }

struct Constants {
  uint64_t k1_high, k1_low, k3_high, k3_low;
  uint64_t k[7];  // K17, K15, ..., K5
  uint64_t sign, magnitude;
  uint64_t integral;  // 2^52: from here on every double is an integer
  uint64_t even;      // 2^53: from here on every double is even
  uint64_t half;
  uint64_t split;     // clears the low 27 fraction bits
  uint64_t up;        // 2^256
  uint64_t down1;     // 2^-256
  uint64_t down2;     // 2^-512
};
constexpr Constants C = {
    scaled(0x400921FB54442D18), scaled(0x3C918E38E04F47B9),
    scaled(0xC014ABBCE625BE52), scaled(0xBCA15D7C17744D75),
    {scaled(0x3EA9D46B06CE620E), scaled(0xBEF6F7AD23B5CD51), scaled(0x3F3E8F3677C334D3),
     scaled(0xBF7E3074DFB5BB14), scaled(0x3FB50783485523F4), scaled(0xBFE32D2CCE627C9E),
     scaled(0x400466BC6775AA7D)},
    0x8000000000000000, 0x7FFFFFFFFFFFFFFF, 0x4330000000000000, 0x4340000000000000,
    0x3FE0000000000000, 0xFFFFFFFFF8000000, 0x4FF0000000000000, 0x2FF0000000000000,
    0x1FF0000000000000};

template <class L>
L k(uint64_t bits) {
  return L::from_bits(bits);
}

// v = head + tail, the head with 26 significant bits (exact products).
template <class L>
struct Split {
  L head, tail;
};
template <class L>
Split<L> split(L v) {
  using I = typename L::I;
  const L head = as_float(as_int(v) & I((int64_t)C.split));
  return {head, v - head};
}

// a b - p for p = RN(a b), exactly, from the split factors.
template <class L>
L product_error(L a, L b, L p) {
  const Split<L> x = split(a), y = split(b);
  return (((x.head * y.head - p) + x.head * y.tail) + x.tail * y.head) + x.tail * y.tail;
}

// C1 + C3 v + ... + C17 v^8 (times 2^256) as hi + lo, for v = vh + vl
// (v the square of the reduced argument, vl its rounding error).
template <class L>
Split<L> series(L v, L vl) {
  L a = k<L>(C.k[0]);
  for (int i = 1; i < 7; ++i) a = a * v + k<L>(C.k[i]);
  a = a * v + k<L>(C.k3_low);  // C5 v + ... + C17 v^7 + C3 low
  const L q = k<L>(C.k3_high) * v;
  const L e = product_error(k<L>(C.k3_high), v, q);
  const L hi = k<L>(C.k1_high) + q;
  L lo = e + (q - (hi - k<L>(C.k1_high)));
  lo = lo + vl * a;
  lo = lo + (vl * k<L>(C.k3_high) + k<L>(C.k1_low));
  lo = lo + v * a;
  return {hi, lo};
}

struct SinCospi : cvn::xel::sincos::SinCospiBase<double> {
  template <class L>
  static cvn::xel::Two<L> compute(L x, typename L::M &) {
    using I = typename L::I;
    const I bx = as_int(x), sx = bx & I((int64_t)C.sign), ax = bx & I((int64_t)C.magnitude);
    const L shifter = k<L>(C.integral);
    const L n_near = as_float(as_int((as_float(ax) + shifter) - shifter) | sx);
    const L n = select(ax > I((int64_t)C.integral), x, n_near);
    const L r = x - n;  // exact
    // The parity of n: below 2^52 the integer lands in the low fraction bits
    // of m + 2^52, from 2^52 to 2^53 the units bit is the last one, and from
    // 2^53 on (a NaN too) m counts as 2^53, which is even.
    L m = as_float(as_int(n) & I((int64_t)C.magnitude));
    m = select(as_int(m) < I((int64_t)C.integral), m + shifter, m);
    m = min(m, k<L>(C.even));
    const I p = sll(as_int(m), 63);

    const I ar = as_int(r) & I((int64_t)C.magnitude);
    const L z = r * r, zl = product_error(r, r, z);
    // 1/2 - |r| = u - du exactly, and u^2 = w + wl.
    const L half = k<L>(C.half), u = half - as_float(ar);
    const L du = as_float(ar) + (u - half);
    const L w = u * u;
    const Split<L> us = split(u);
    const L wl = ((((us.head * us.head - w) + us.head * us.tail) + us.head * us.tail) +
                  us.tail * us.tail) -
                 (u + u) * du;
    const Split<L> s_series = series(z, zl), c_series = series(w, wl);
    const L c = c_series.head + c_series.tail;
    const L cl = c_series.tail + (c_series.head - c);

    const L R = r * k<L>(C.up);
    const L P = s_series.head * R;
    const L s = P + (product_error(R, s_series.head, P) + s_series.tail * R);  // times 2^512
    const L Q = u * c;
    const L e = (product_error(u, c, Q) - du * c) + u * cl;
    const L cs = Q + e;  // times 2^256

    // The sine: sign(r) ^ parity (s has the sign of r), or the sign of x
    // where r is zero; the cosine: the parity, but +0 where u is zero.
    const I sin_sign = select(ar == I(0), sx, p);
    const I cos_sign = select(as_int(u) == I(0), I(0), p);
    // A NaN argument meets its own head in the series (the split cuts its
    // payload off): both results take x quieted.
    return {{nan_through(x, s * as_float(I((int64_t)C.down2) | sin_sign)),
             nan_through(x, cs * as_float(I((int64_t)C.down1) | cos_sign))}};
  }
};

}  // namespace

CVN_XEL_KERNELS_TWORES(cvn_xel_kernel_dSinCospi, , SinCospi, SinCospi, XEL_SLOT_HA)
