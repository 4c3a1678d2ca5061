// The double-precision logarithm of the single-precision log-gamma and
// exponential-integral routines (fused where the build has it).
//
// Near 1 a series in f = x - 1 (its square formed from a 32-bit head and a
// tail, so that the leading -f^2/2 carries more than double precision);
// elsewhere x = 2^e y, y in [1, 2), and with r_j ~ 1/y from the top 8
// fraction bits, u = y r_j - 1 (the head yh r_j - 1 exact: 21 and 11 bits):
//   ln x = e ln 2 + (-ln r_j) + ln(1 + u),
// ln 2 and -ln r_j each in a head (e ln2_hi and head_j exact to add) and a
// tail.
#include "vecmath/special/special.h"

#include "vecmath/simd.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

struct LogConstants {
  uint64_t near[4];     // c2 .. c5
  uint64_t close[8];    // d3 .. d10
  uint64_t table[5];    // g2 .. g6
  uint64_t ln2_hi, ln2_lo, scale55;
};
constexpr LogConstants C = {
    {0xBFE0000000000000, 0x3FD5555555555555, 0xBFD0000003555556, 0x3FC99999A199B4B4},
    {0x3FD5555555555555, 0xBFCFFFFFFFFFFFFC, 0x3FC99999999A2B21, 0xBFC5555555566AD6,
     0x3FC2492478D1D116, 0xBFBFFFFFB94B8A57, 0x3FBC756A566CE20D, 0xBFB99D9A03A0403E},
    {0xBFE0000000000000, 0x3FD555555554D0DF, 0xBFCFFFFFFFFE169D, 0x3FC999A24CDB6ABC,
     0xBFC5555F7BD1FCD4},
    0x3FE62E42FEE00000, 0x3DEA39EF35793C76, 0x4360000000000000,
};

double low_cleared(double x) { return from_bits(bits_of(x) & 0xFFFFFFFF00000000); }

}  // namespace

double scalar_log(double x) {
  using simd::mul_add;
  uint32_t hx = (uint32_t)(bits_of(x) >> 32);
  if (hx >= 0x7FF00000) {  // negative, -0, infinite or NaN
    if (x != x) return x * 1.0;
    if (hx == 0x7FF00000 && (uint32_t)bits_of(x) == 0) return x;
    if (bits_of(x) == 0x8000000000000000) return -1.0 / simd::opaque(0.0);
    return simd::opaque(0.0) * __builtin_inf();
  }
  if (hx >= 0x3FEF8000 && hx < 0x3FF04000) {
    const double f = x - 1.0, f2 = f * f;
    const double *c = reinterpret_cast<const double *>(C.near);
    if (hx >= 0x3FEFFF00 && hx < 0x3FF00080) {
      if (x == 1.0) return 0.0;
      return mul_add(f, mul_add(f2, mul_add(c[3], f2, c[1]), mul_add(c[2], f2, c[0]) * f), f);
    }
    // f^2 = F + G, F the square of the head cut to 32 bits.
    const double *d = reinterpret_cast<const double *>(C.close);
    const double fh = low_cleared(f), fl = f - fh;
    const double F = low_cleared(fh * fh);
    const double G = (fh * fh - F) + fl * (f + fh);
    const double O = mul_add(mul_add(mul_add(d[6], f2, d[4]), f2, d[2]), f2, d[0]);
    const double V = mul_add(mul_add(mul_add(d[7], f2, d[5]), f2, d[3]), f2, d[1]) * f2;
    double w = mul_add(f2, mul_add(f, O, V), fl);
    w = mul_add(G, -0.5, w);
    const double head = mul_add(F, -0.5, fh);
    return w + head;
  }
  int e = (int)(hx >> 20) - 1023;
  if (hx < 0x00100000) {
    if (x == 0) return -1.0 / simd::opaque(0.0);
    x *= from_bits(C.scale55);
    hx = (uint32_t)(bits_of(x) >> 32);
    e = (int)(hx >> 20) - 1078;
  }
  const int j = (int)((hx >> 12) & 0xFF);
  const double y = from_bits((bits_of(x) & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double yh = low_cleared(y), yl = y - yh;
  const double r = cvn_xel_kernel_sLog_reciprocals[j];
  const double u0 = mul_add(yh, r, -1.0);  // exact
  const double u = yl * r + u0;
  const double s = u * u;
  const double *g = reinterpret_cast<const double *>(C.table);
  const double R = mul_add(s, mul_add(s, mul_add(g[4], s, g[2]), g[0]), (mul_add(g[3], s, g[1]) * u) * s);
  const double *pair = doubles(cvn_xel_kernel_sLog_table) + 2 * j;  // {tail, head}
  const double de = (double)e;
  const double low = (yl * r + R) + mul_add(de, from_bits(C.ln2_lo), pair[0]);
  const double high = mul_add(de, from_bits(C.ln2_hi), pair[1]) + u0;
  return low + high;
}

}  // namespace cvn::xel::special
