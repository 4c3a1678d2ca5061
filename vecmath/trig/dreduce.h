// Reduction of radian arguments of any finite size, double precision.
//
// cvn_xel_kernel_dTrigReduceLarge (lanes): x = 2 pi I + j pi/256 + hi + lo,
//   j = 0..511, |hi| <= pi/512 (plus rounding), hi + lo to about 2^-105
//   relative.  The 53-bit significand times 192 bits of 1/(2 pi) chosen by the
//   exponent (cvn_xel_kernel_dTrigInv2PiTable) gives frac(|x| / (2 pi)) as a
//   128-bit fraction F, within a few units of 2^-128: ten 32 x 32 -> 64-bit
//   products, only those that reach the top 128 bits.  F is cut into three
//   doubles by placing bit fields in the significands of 1, 2^-52 and 2^-104
//   (exact), rounded to a multiple of 2^-9 for j, and multiplied by 2 pi in
//   head-and-tail arithmetic.  Branch-free; the sign of x carries through, so
//   -x gives (512 - j) mod 512, -hi, -lo.  |x| <= 2^-20 gives (0, x, 0).
//   Infinite and NaN lanes give meaningless values, which callers replace.
//
// cvn_xel_kernel_dSin_EP_reduce (scalar): for finite |x| > 2^23, x = K pi/2 +
//   out[0] + out[1] with K = sign(x) k, k the integer nearest |x| / (pi/2)
//   (halves up), |out[0]| <= pi/4 plus rounding, out[0] + out[1] to about
//   2^-75 relative; returns K mod 4.  Below 2^30 a five-part pi/4, from 2^30
//   on the 25-bit pieces of 4/pi (cvn_xel_kernel_dTrig4OverPiPieces) summed
//   in double-double arithmetic, the pieces that only add whole turns left out.
#pragma once

#include <cstdint>

#include "vecmath/simd.h"
#include "vecmath/trig/dtables.h"

namespace cvn::xel::trig {

template <class L>
struct TrigReduced {
  typename L::I j;  // 0..511
  L hi, lo;
};

// a b - p exactly, for p = RN(a b) and |a|, |b| below 2^995: one fused
// operation, or Dekker's product of 26- and 27-bit halves without one.
template <class L>
inline L product_error(L a, L b, L p) {
#if CVN_XEL_AVX2
  return fma(a, b, L(0.0) - p);
#else
  const L split = L::from_bits(0x41A0000002000000);  // 2^27 + 1
  const L ca = a * split, cb = b * split;
  const L ah = ca - (ca - a), bh = cb - (cb - b);
  const L al = a - ah, bl = b - bh;
  return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
#endif
}

template <class L>
inline TrigReduced<L> cvn_xel_kernel_dTrigReduceLarge(L x) {
  using I = typename L::I;
  using simd::as_float;
  const I b = as_int(x);
  const I low32(0xFFFFFFFF);

  // M = the significand with its leading bit; the row of the exponent as
  // words W0 W1 W2 = w0:w1 w2:w3 w4:w5.  mul_u32 reads the low halves, so the
  // odd-numbered words need no masking.
  const I e = srl(b, 52) & I(0x7FF);
  const I M = (b & I(0x000FFFFFFFFFFFFF)) | I(0x0010000000000000);
  L W0, W1, W2, next_row;
  simd::gather_row4(doubles(cvn_xel_kernel_dTrigInv2PiTable), sll(e, 1) + e, W0, W1, W2,
                    next_row);
  const I v0 = as_int(W0), v1 = as_int(W1), v2 = as_int(W2);
  const I Mh = srl(M, 32);
  const I w0 = srl(v0, 32), w2 = srl(v1, 32), w4 = srl(v2, 32);

  // Column sums at weights 2^64 .. 2^160 (each below 2^55).
  const I l3 = mul_u32(M, v1), l2 = mul_u32(M, w2), l1 = mul_u32(M, v0);
  const I c64 = mul_u32(Mh, w4) + (l3 & low32) + srl(mul_u32(M, w4), 32) +
                srl(mul_u32(Mh, v2), 32);
  const I c96 = mul_u32(Mh, v1) + srl(l3, 32) + (l2 & low32);
  const I c128 = mul_u32(Mh, w2) + srl(l2, 32) + (l1 & low32);
  const I c160 = mul_u32(Mh, v0) + srl(l1, 32) + (mul_u32(M, w0) & low32);
  const I t = c96 + srl(c64, 32);
  const I u = c128 + srl(t, 32);
  const I v = c160 + srl(u, 32);
  const I R1 = sll(v, 32) | (u & low32);  // F = (R1 2^64 + R2) / 2^128
  const I R2 = sll(t, 32) | (c64 & low32);

  // F in three doubles with the sign of x: y = s (1 + f), f the top 52 bits;
  // m and l the next 52 and the last 24 bits, each an exact difference.
  const I sign = b & I(int64_t(0x8000000000000000));
  const L y = as_float(sign | I(0x3FF0000000000000) | srl(R1, 12));
  const L SH9 = L::from_bits(0x42A8000000000000);  // 1.5 2^43: multiples of 2^-9
  const L k = y + SH9;
  const I j = as_int(k) & I(511);
  const L h = y - (k - SH9);
  const I u52 = sign | I(0x3CB0000000000000), u104 = sign | I(0x3970000000000000);
  const L m = as_float(u52 | sll(R1 & I(0xFFF), 40) | srl(R2, 24)) - as_float(u52);
  const L l = as_float(u104 | sll(R2 & I(0xFFFFFF), 28)) - as_float(u104);
  const L hd = h + m;
  const L tl = l + (m + (h - hd));

  // Times 2 pi = P_hi + P_lo.
  const L P_hi = L::from_bits(0x401921FB54442D18), P_lo = L::from_bits(0x3CB1A62633145C07);
  const L r_hi = hd * P_hi;
  const L r_lo =
      simd::mul_add(tl, P_hi, simd::mul_add(hd, P_lo, product_error(hd, P_hi, r_hi)));

  // |x| <= 2^-20: x itself.
  const typename L::M tiny = ~((b & I(0x7FFFFFFFFFFFFFFF)) > I(0x3EB0000000000000));
  return {select(tiny, I(0), j), select(tiny, x, r_hi), select(tiny, L(0.0), r_lo)};
}

int32_t cvn_xel_kernel_dSin_EP_reduce(double x, double out[2]);

}  // namespace cvn::xel::trig
