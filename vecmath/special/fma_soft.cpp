// Software fused multiply-add, double and float.
//
// Operands whose product is exact (a factor of +-0 or +-1), a zero addend
// and special values take the hardware: a b rounded, then + c rounded (the
// first rounding is exact there, or the second adds zero).  Every other
// case is exact integer arithmetic: the product of the two significands
// (106 or 48 bits) and the addend are aligned in one 128-bit word, left
// justified at bit 125 so that a carry fits and at least 20 bits below them
// stay zero; the smaller operand is shifted right with the bits it loses
// kept as a sticky bit 0.  A shift of up to 19 loses nothing, and where
// bits are lost the difference cancels at most one leading bit, so the 73
// bits below the result's last place always decide its rounding.  The sum
// is rounded once, by the x87 rounding field, onto the normal or subnormal
// grid; only an overflowing result raises flags (through a hardware
// product of two large powers of two).
#include "vecmath/special/fma_soft.h"

#include <bit>
#include <cstdint>

#include "vecmath/simd.h"
#include "vecmath/special/exact_round.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

using rounding::top_bit;
using rounding::shift_sticky;
using rounding::Format;
using rounding::u128;

// The overflow result: the hardware product 2^1000 (+-2^1000), with the
// overflow and inexact flags (2^100 in single precision).
template <typename T>
T overflowed(bool negative) {
  using F = Format<T>;
  const T big = simd::opaque(std::bit_cast<T>((typename F::Bits)F::overflow_half));
  return big * (negative ? -big : big);
}

template <typename T>
T fma_soft(T a, T b, T c) {
  using F = Format<T>;
  using Bits = typename F::Bits;
  const Bits ba = std::bit_cast<Bits>(a), bb = std::bit_cast<Bits>(b), bc = std::bit_cast<Bits>(c);
  const Bits em = F::exponent_mask, nosign = ~F::sign;
  const Bits one = std::bit_cast<Bits>(T(1));
  auto is_nan = [&](Bits x) { return (x & nosign) > em; };
  auto is_inf = [&](Bits x) { return (x & nosign) == em; };
  auto hardware = [&] { return simd::opaque(a) * simd::opaque(b) + simd::opaque(c); };
  if (is_nan(ba) || is_nan(bb)) return hardware();
  if (is_nan(bc)) {
    if constexpr (sizeof(T) == 8)
      return simd::opaque(c) + simd::opaque(a);
    else
      return simd::opaque(a) + simd::opaque(c);
  }
  if (is_inf(ba) || is_inf(bb)) return hardware();
  if (is_inf(bc)) return c;
  if ((ba & nosign) == 0 || (bb & nosign) == 0 || (ba & nosign) == one || (bb & nosign) == one ||
      (bc & nosign) == 0)
    return hardware();

  // Significand (hidden bit included) and exponent of the unit in its last
  // place; subnormals normalised.
  auto unpack = [&](Bits x, uint64_t &m, int &e) {
    const int field = (int)((x & em) >> F::mantissa);
    m = x & (((Bits)1 << F::mantissa) - 1);
    if (field == 0) {
      e = 1 - F::bias - F::mantissa;
    } else {
      m |= (uint64_t)1 << F::mantissa;
      e = field - F::bias - F::mantissa;
    }
  };
  uint64_t ma, mb, mc;
  int ea, eb, ec;
  unpack(ba, ma, ea);
  unpack(bb, mb, eb);
  unpack(bc, mc, ec);
  const bool sp = ((ba ^ bb) & F::sign) != 0, sc = (bc & F::sign) != 0;
  u128 P = (u128)ma * mb, C = mc;
  int eP = ea + eb, eC = ec;
  // Both left justified at bit 125.
  {
    const int s = 125 - top_bit(P);
    P <<= s;
    eP -= s;
    const int t = 125 - top_bit(C);
    C <<= t;
    eC -= t;
  }
  // The larger magnitude (the product on equality) gives sign and exponent.
  const bool product_larger = eP > eC || (eP == eC && P >= C);
  u128 L = product_larger ? P : C, S = product_larger ? C : P;
  const int eL = product_larger ? eP : eC, eS = product_larger ? eC : eP;
  const bool negative = product_larger ? sp : sc;
  S = shift_sticky(S, eL - eS);
  const int direction = x87_rounding();
  u128 sum;
  if (sp == sc) {
    sum = L + S;
  } else {
    sum = L - S;
    if (sum == 0) return direction == 1 ? -T(0) : T(0);
  }
  const rounding::Rounded r = rounding::round_pack<T>(negative, sum, eL, direction);
  if (r.overflow) return overflowed<T>(negative);
  return std::bit_cast<T>(r.bits);
}

}  // namespace

double cvn_xel_kernel_dFmaSoft(double a, double b, double c) { return fma_soft(a, b, c); }
float cvn_xel_kernel_sFmaSoft(float a, float b, float c) { return fma_soft(a, b, c); }

}  // namespace cvn::xel::special
