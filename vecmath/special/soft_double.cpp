// Software IEEE double arithmetic (see soft_double.h).  Finite non-zero
// operands are exact integers times powers of two; the exact sum, product
// or quotient (with a sticky bit for a non-zero remainder) is rounded once
// by rounding::round_pack.
#include "vecmath/special/soft_double.h"

#include <bit>

#include "vecmath/special/exact_round.h"

namespace cvn::xel::special {

namespace {

using rounding::u128;

constexpr uint64_t kSign = 0x8000000000000000, kExp = 0x7FF0000000000000,
                   kFrac = 0x000FFFFFFFFFFFFF, kQuiet = 0x0008000000000000,
                   kDefaultNaN = 0xFFF8000000000000;

bool is_nan(uint64_t x) { return (x & ~kSign) > kExp; }
bool is_inf(uint64_t x) { return (x & ~kSign) == kExp; }
bool is_zero(uint64_t x) { return (x & ~kSign) == 0; }

// The significand (hidden bit included) and the exponent of its unit, for a
// finite non-zero double.
void unpack(uint64_t x, uint64_t &m, int &e) {
  const int field = (int)((x & kExp) >> 52);
  m = x & kFrac;
  if (field == 0) {
    e = -1074;
  } else {
    m |= uint64_t(1) << 52;
    e = field - 1075;
  }
}

uint64_t signed_inf(bool negative) { return kExp | (negative ? kSign : 0); }

uint64_t finish(bool negative, u128 v, int e) {
  const rounding::Rounded<double> r = rounding::round_pack<double>(negative, v, e, 0);
  return r.overflow ? signed_inf(negative) : r.bits;
}

}  // namespace

uint64_t cvn_xel_kernel_sJn_soft_dadd(uint64_t a, uint64_t b) {
  if (is_nan(a)) return a | kQuiet;
  if (is_nan(b)) return b | kQuiet;
  if (is_inf(a)) return is_inf(b) && ((a ^ b) & kSign) ? kDefaultNaN : a;
  if (is_inf(b)) return b;
  if (is_zero(a)) return is_zero(b) ? (a == b ? a : 0) : b;
  if (is_zero(b)) return a;
  uint64_t ma, mb;
  int ea, eb;
  unpack(a, ma, ea);
  unpack(b, mb, eb);
  // Left justified at bit 125; the smaller shifted right with a sticky bit.
  u128 A = (u128)ma << (125 - rounding::top_bit(ma)), B = (u128)mb << (125 - rounding::top_bit(mb));
  ea -= 125 - rounding::top_bit(ma);
  eb -= 125 - rounding::top_bit(mb);
  const bool a_larger = ea > eb || (ea == eb && A >= B);
  const u128 L = a_larger ? A : B;
  const u128 S = rounding::shift_sticky(a_larger ? B : A, a_larger ? ea - eb : eb - ea);
  const int e = a_larger ? ea : eb;
  const bool negative = ((a_larger ? a : b) & kSign) != 0;
  if (((a ^ b) & kSign) == 0) return finish(negative, L + S, e);
  const u128 d = L - S;
  return d == 0 ? 0 : finish(negative, d, e);
}

uint64_t cvn_xel_kernel_sJn_soft_dsub(uint64_t a, uint64_t b) {
  return cvn_xel_kernel_sJn_soft_dadd(a, is_nan(b) ? b : b ^ kSign);
}

uint64_t cvn_xel_kernel_sJn_soft_dmul(uint64_t a, uint64_t b) {
  if (is_nan(a)) return a | kQuiet;
  if (is_nan(b)) return b | kQuiet;
  const bool negative = ((a ^ b) & kSign) != 0;
  if (is_inf(a) || is_inf(b)) return is_zero(a) || is_zero(b) ? kDefaultNaN : signed_inf(negative);
  if (is_zero(a) || is_zero(b)) return negative ? kSign : 0;
  uint64_t ma, mb;
  int ea, eb;
  unpack(a, ma, ea);
  unpack(b, mb, eb);
  return finish(negative, (u128)ma * mb, ea + eb);
}

uint64_t cvn_xel_kernel_sJn_soft_ddiv(uint64_t a, uint64_t b) {
  if (is_nan(a)) return a | kQuiet;
  if (is_nan(b)) return b | kQuiet;
  const bool negative = ((a ^ b) & kSign) != 0;
  if (is_inf(a)) return is_inf(b) ? kDefaultNaN : signed_inf(negative);
  if (is_inf(b)) return negative ? kSign : 0;
  if (is_zero(b)) return is_zero(a) ? kDefaultNaN : signed_inf(negative);
  if (is_zero(a)) return negative ? kSign : 0;
  uint64_t ma, mb;
  int ea, eb;
  unpack(a, ma, ea);
  unpack(b, mb, eb);
  // Both significands normalised to 53 bits; the quotient of ma 2^73 by mb
  // has 73 or 74 bits, its remainder the sticky bit.
  const int sa = 52 - rounding::top_bit(ma), sb = 52 - rounding::top_bit(mb);
  ma <<= sa;
  mb <<= sb;
  const u128 num = (u128)ma << 73;
  const u128 q = num / mb, rem = num % mb;
  return finish(negative, q | (u128)(rem != 0), (ea - sa) - (eb - sb) - 73);
}

uint64_t cvn_xel_kernel_sJn_soft_ftod(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  const uint64_t sign = (uint64_t)(b >> 31) << 63;
  const uint32_t field = (b >> 23) & 0xFF, frac = b & 0x7FFFFF;
  if (field == 0xFF) return sign | kExp | ((uint64_t)frac << 29) | (frac ? kQuiet : 0);
  if (field == 0) {
    if (frac == 0) return sign;
    // frac 2^-149, normalised: the leading bit of frac becomes the hidden bit.
    const int top = 31 - __builtin_clz(frac);
    const uint64_t m = ((uint64_t)frac << (52 - top)) & kFrac;
    return sign | ((uint64_t)(top - 149 + 1023) << 52) | m;
  }
  return sign | ((uint64_t)(field - 127 + 1023) << 52) | ((uint64_t)frac << 29);
}

float cvn_xel_kernel_sJn_soft_dtof(uint64_t a) {
  const uint32_t sign = (uint32_t)(a >> 32) & 0x80000000;
  if (is_nan(a))
    return std::bit_cast<float>(sign | 0x7FC00000 | (uint32_t)((a & kFrac) >> 29));
  if (is_inf(a)) return std::bit_cast<float>(sign | 0x7F800000);
  if ((a & kExp) == 0) return std::bit_cast<float>(sign);
  uint64_t m;
  int e;
  unpack(a, m, e);
  const rounding::Rounded<float> r = rounding::round_pack<float>(sign != 0, m, e, 0);
  return std::bit_cast<float>(r.overflow ? sign | 0x7F800000 : r.bits);
}

uint64_t cvn_xel_kernel_sJn_soft_u32tod(uint32_t v) { return cvn_xel_kernel_sJn_soft_u64tod(v); }

uint64_t cvn_xel_kernel_sJn_soft_u64tod(uint64_t v) { return v == 0 ? 0 : finish(false, v, 0); }

}  // namespace cvn::xel::special
