// Hyperbolic sine and cosine of x87 extended values.
//
// |x| < 0.5: odd and even series, the leading terms on a short head of x
// (exact products) and the rest compensated.  Up to 11357.2 (where cosh
// leaves the extended range): with n = round(|x| 256/ln 2) = 256 m + k,
//   e^|x| = 2^m 2^(k/256) e^r,  e^-|x| = 2^-m 2^(-k/256) e^-r,
// r = |x| - n ln2/256, e^+-r = 1 +- O(r) + E(r) from the odd and even parts,
// 2^(k/256) from the table as a 32-bit head and a correction; the two
// exponentials are combined head with head and correction with correction.
// From 26.166 on e^-|x| no longer counts.
#include <cstdint>

#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/complex_elem/tables.h"
#include "vecmath/extended.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {
namespace {

using cvn::ext::make;
using cvn::ext::Sum;
using cvn::ext::two_sum;
using cvn::simd::opaque;

struct Constants {
  long double h1, g1;              // |x| < 2^-18 (sinh alone: 2^-17)
  long double h1b, h2b, g1b, g2b;  // |x| < 2^-11 (sinh alone: 2^-10)
  long double H[4], G[4];          // |x| < 2^-5
  // |x| < 0.5: 1/6 and 1/24 as a 16-bit head and a rest, then the others.
  long double sixth_hi, sixth_lo, h24_hi, h24_lo;
  long double Hm[7];  // H2' .. H8'
  long double Gm[6];  // G3' .. G8'
  // The table method.
  long double K, L1, L2;  // 256/ln 2; ln2/256 in two parts (n L1 exact)
  long double E4, E6, O3, O5;
};
constexpr Constants C = {
    make(0x3FFC, 0xAAAAAAAAAD555555),
    make(0x3FFE, 0x8000000000D55555),
    make(0x3FFC, 0xAAAAAAAAAAAA7333),
    make(0x3FF8, 0x888888EA0EA1072E),
    make(0x3FFD, 0xFFFFFFFFFFFFF3DE),
    make(0x3FFA, 0xAAAAAAD55555596E),
    {make(0x3FFC, 0xAAAAAAAAAAAAAAAB), make(0x3FF8, 0x888888888888DC98),
     make(0x3FF2, 0xD00D00CF21A11946), make(0x3FEC, 0xB8F02A2A23C7C93B)},
    {make(0x3FFD, 0xFFFFFFFFFFFFFFFB), make(0x3FFA, 0xAAAAAAAAAAAD1B8E),
     make(0x3FF5, 0xB60B60B3E37461B8), make(0x3FEF, 0xD00ECF278BD8E035)},
    make(0x3FFC, 0xAAAA000000000000),
    2.543131510416666652e-6L,
    make(0x3FFA, 0xAAAA000000000000),
    6.357828776041686388e-7L,
    {make(0x3FF8, 0x8888888888888889), make(0x3FF2, 0xD00D00D00D00CC9E),
     make(0x3FEC, 0xB8EF1D2AB642AE79), make(0x3FE5, 0xD7322B3F8C663D3E),
     make(0x3FDE, 0xB09230DB5A5128AC), make(0x3FD6, 0xD73EFE3CA397915D),
     make(0x3FCE, 0xCB834B6DA4A406B9)},
    {make(0x3FF5, 0xB60B60B60B60B42D), make(0x3FEF, 0xD00D00D00D07750D),
     make(0x3FE9, 0x93F27DBBB69FD6A6), make(0x3FE2, 0x8F76C7A664AF780D),
     make(0x3FDA, 0xC9CB26C901C2C2BA), make(0x3FD2, 0xD8269151B0870AD8)},
    make(0x4007, 0xB8AA3B295C17F000),
    make(0x3FF6, 0xB17217F800000000),
    make(0xBFD4, 0xB8C21950D8713000),
    make(0x3FFA, 0xAAAAAAAAAAA0E910),
    make(0x3FF5, 0xB60B6439B9331BC1),
    make(0x3FFC, 0xAAAAAAAAAAA0293E),
    make(0x3FF8, 0x88888B443E6BDC82),
};

constexpr long double kSplit48 = 0x1.8p48L, kShift63 = 0x1.8p63L;
// The largest |x| whose cosh is finite in extended precision.
constexpr long double kLast = make(0x400C, 0xB174DDC031AEC0E9);

SinhCosh small(long double x, int e, bool sinh_alone) {
  const long double x2 = x * x;
  if (e < (sinh_alone ? 0x3FEE : 0x3FED)) return {x + C.h1 * (x2 * x), 1.0L + C.g1 * x2};
  if (e < (sinh_alone ? 0x3FF5 : 0x3FF4))
    return {x + (x2 * x) * (C.h1b + C.h2b * x2), 1.0L + x2 * (C.g1b + C.g2b * x2)};
  return {x + (x2 * x) * (C.H[0] + x2 * (C.H[1] + x2 * (C.H[2] + x2 * C.H[3]))),
          1.0L + x2 * (C.G[0] + x2 * (C.G[1] + x2 * (C.G[2] + x2 * C.G[3])))};
}

// 2^-5 <= |x| < 0.5: xh = x to a multiple of 2^-15, so that xh^2, xh^3, xh^4
// and the heads of 1/6 and 1/24 times them are exact or nearly so.
SinhCosh middle(long double x) {
  const long double xh = (x + kSplit48) - kSplit48, xl = x - xh;
  const long double x2h = xh * xh, dx2 = xl * (x + xh), x2 = x2h + dx2;
  const long double x3h = x2h * xh, dx3 = xl * ((x2 + x * xh) + x2h);  // x^3 - xh^3
  const long double x3 = x3h + dx3;
  long double ps = C.Hm[6];
  for (int i = 5; i >= 0; --i) ps = ps * x2 + C.Hm[i];
  const Sum s = two_sum(x, C.sixth_hi * x3h);
  const long double s_tail = (C.sixth_hi * dx3 + C.sixth_lo * x3) + (x3 * x2) * ps;
  const long double x4h = x2h * x2h, dx4 = dx2 * (x2 + x2h), x4 = x4h + dx4;
  long double pc = C.Gm[5];
  for (int i = 4; i >= 0; --i) pc = pc * x2 + C.Gm[i];
  const long double c_head = 1.0L + 0.5L * x2h;  // exact
  const Sum c = two_sum(c_head, C.h24_hi * x4h);
  const long double c_tail = (0.5L * dx2 + (C.h24_hi * dx4 + C.h24_lo * x4)) + (x4 * x2) * pc;
  return {s.s + (s.e + s_tail), c.s + (c.e + c_tail)};
}

// e^{+-a} = 2^{+-m} (head + tail) for 0.5 <= a <= 11357.3, head a multiple
// of the table's grid (exact when scaled).
struct Exp {
  int scale;
  long double head, tail;
};
struct ExpPair {
  Exp plus, minus;
};
ExpPair exp_pair(long double a) {
  const long double t = a * C.K + kShift63;
  const int64_t n = (int64_t)(cvn::ext::bits(t).significand - 0xC000000000000000);
  const long double nd = t - kShift63;
  const long double r1 = a - nd * C.L1;  // exact: n L1 has at most 43 bits
  const Sum rr = two_sum(r1, -(nd * C.L2));
  const long double r = rr.s, r2 = r * r;
  const long double even = r2 * (0.5L + r2 * (C.E4 + r2 * C.E6));
  const long double odd_tail = rr.e + (r * r2) * (C.O3 + C.O5 * r2);
  const long double q_plus = r + (odd_tail + even);    // e^r - 1
  const long double q_minus = -r + (even - odd_tail);  // e^-r - 1
  const int k = (int8_t)(n & 0xFF);
  const int m = (int)((n - k) / 256);
  // 2^(-k/256) for k = -128 is 2 2^(-128/256).
  const int km = k == -128 ? -128 : -k, mm = k == -128 ? -m + 1 : -m;
  const Pair &P = pow2_256(k), &M = pow2_256(km);
  return {
      {m, (long double)P.hi, (long double)P.hi * q_plus + (long double)P.lo * (1.0L + q_plus)},
      {mm, (long double)M.hi, (long double)M.hi * q_minus + (long double)M.lo * (1.0L + q_minus)}};
}

SinhCosh sinh_cosh(long double x, bool sinh_alone, bool underflow_for_denormal) {
  const int e = cvn::ext::exponent(x);
  const long double ax = cvn::ext::sign(x) ? -x : x;  // no comparison: a NaN raises nothing
  if (e == 0) {
    if (x == 0) return {x, 1.0L};
    if (underflow_for_denormal) cvn::ext::raise_underflow();
    return {x, 1.0L + ax};
  }
  if (e < 0x3FB4) return {(x * 0x1p75L + opaque(x)) * 0x1p-75L, 1.0L + ax};
  if (e < 0x3FFA) return small(x, e, sinh_alone);
  if (e < 0x3FFE) return middle(x);
  if (e == 0x7FFF) return {x, ax};
  const bool negative = cvn::ext::sign(x);
  if (cvn::ext::key(ax) < 0x4003D154) {
    const ExpPair p = exp_pair(ax);
    // The two halves 2^(m-1) and 2^(-m-1) scale exactly.
    const long double A = cvn::ext::scale(p.plus.head, p.plus.scale - 1);
    const long double a = cvn::ext::scale(p.plus.tail, p.plus.scale - 1);
    const long double B = cvn::ext::scale(p.minus.head, p.minus.scale - 1);
    const long double b = cvn::ext::scale(p.minus.tail, p.minus.scale - 1);
    const Sum c = two_sum(A, B), s = two_sum(A, -B);
    const long double sinh = s.s + (s.e + (a - b));
    return {negative ? -sinh : sinh, c.s + (c.e + (a + b))};
  }
  if (ax <= kLast) {
    const Exp p = exp_pair(ax).plus;
    const long double half = cvn::ext::scale(p.head + p.tail, p.scale - 1);
    return {negative ? -half : half, half};
  }
  const long double inf = cvn::ext::overflow();
  return {negative ? -inf : inf, inf};
}

}  // namespace

SinhCosh sinh_cosh_ext(long double x) { return sinh_cosh(x, false, true); }
long double sinh_ext(long double x) { return sinh_cosh(x, true, true).sinh; }
long double cosh_ext(long double x) { return sinh_cosh(x, false, false).cosh; }

}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" {

void cvn_xel_kernel_SinhCoshExt(long double *x, long double *sinh, long double *cosh) {
  const SinhCosh sc = sinh_cosh_ext(*x);
  *sinh = sc.sinh;
  *cosh = sc.cosh;
}
long double *cvn_xel_kernel_SinhExt(long double *r, long double *x) {
  *r = sinh_ext(*x);
  return r;
}
long double *cvn_xel_kernel_CoshExt(long double *r, long double *x) {
  *r = cosh_ext(*x);
  return r;
}

}  // extern "C"
