// Natural logarithm, single precision ("vsLn").
//
// x = 2^k m with m in [2/3, 4/3), taken from the bits around the split point
// 0x3F2AAAAB; f = m - 1 is exact and
//   ln x = k ln 2 + f + f^2 P(f),
// P of degree 8 (HA), 6 (LA) or 3 (EP).  Every argument that is not a positive
// normal number goes to the rare-case routine, which works in double from a
// 65-row table.  The compatible build computes the HA polynomial in all slots
// with every product and sum rounded.
#include "vecmath/explog/ln_rare.h"
#include "vecmath/explog/log_reduce.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
using cvn::xel::explog::two_thirds_reduce;

struct Constants {
  uint32_t ha[9];        // a10 .. a2
  uint32_t la[7];        // a8 .. a2
  uint32_t ep[4];        // a5 .. a2
  uint32_t ln2_hi;       // 0.693145752, low nine significand bits zero
  uint32_t ln2_lo;       // RN(ln 2 - ln2_hi)
  uint32_t ln2;          // RN(ln 2)
};
const Constants C = {
    {0xBE0402C8, 0x3E0F335D, 0xBDF9889E, 0x3E0F6B8C, 0xBE2ACEE6, 0x3E4CE814, 0xBE7FFF78,
     0x3EAAAA83, 0xBF000000},
    {0xBE1B6A22, 0x3E2DB86B, 0xBE289358, 0x3E4AFB81, 0xBE80061D, 0x3EAAAEE7, 0xBF000000},
    {0x3E612933, 0xBE88E8FE, 0x3EAA7160, 0xBF000000},
    0x3F317200, 0x35BFBE8E, 0x3F317218,
};

// The rare-case routine: every argument that is not a positive normal float.
int32_t ln_rare(const float *x, float *y) {
  const uint32_t b = std::bit_cast<uint32_t>(*x);
  if ((b & 0x7F800000) == 0x7F800000) {
    if (b == 0xFF800000) {  // -Inf
      *y = (float)(opaque(0.0) / opaque(0.0));
      return XEL_ERRSTATUS_DOMAIN;
    }
    *y = *x * *x;  // +Inf stays, a NaN comes back quiet
    return XEL_ERRSTATUS_NONE;
  }
  // Exact; under denormals-are-zero a subnormal reads as a zero of its sign.
  const double X = *x;
  if (X == 0) {
    *y = (float)(opaque(-1.0) / opaque(0.0));
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (!(X > 0)) {
    *y = (float)(opaque(0.0) / opaque(0.0));
    return XEL_ERRSTATUS_DOMAIN;
  }
  const uint64_t xb = std::bit_cast<uint64_t>(X);
  const double E = (double)((int)(xb >> 52) - 1023);
  const double m = std::bit_cast<double>((xb & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const auto p = cvn::xel::explog::ln_table_path(m, E);
#if CVN_XEL_AVX2
  *y = (float)((p.A + p.u) + __builtin_fma(p.Q, p.w * p.w, p.v + p.B));
#else
  *y = (float)((((p.Q * (p.w * p.w) + p.A) + p.B) + p.u) + p.v);
#endif
  return XEL_ERRSTATUS_NONE;
}

struct LnBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsLn";
  static constexpr int unit_block = 32;
  static int32_t callout(const float *x, float *y) { return ln_rare(x, y); }
};

#if CVN_XEL_AVX2

struct LnHA : LnBase {
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [k, f] = two_thirds_reduce(x, rare);
    const L y = fma(f * horner_fused(f, C.ha), f, f);
    return fma(k, L::from_bits(C.ln2_hi), fma(L::from_bits(C.ln2_lo), k, y));
  }
};

// LA and EP differ only in the polynomial.
template <const auto &coefficients>
struct LnOnePart : LnBase {
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [k, f] = two_thirds_reduce(x, rare);
    return fma(k, L::from_bits(C.ln2), fma(f * horner_fused(f, coefficients), f, f));
  }
};
using LnLA = LnOnePart<C.la>;
using LnEP = LnOnePart<C.ep>;

#else

struct LnCompat : LnBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [k, f] = two_thirds_reduce(x, rare);
    const L y = f + (horner_rounded(f, C.ha) * f) * f;
    return (y + k * L::from_bits(C.ln2_lo)) + k * L::from_bits(C.ln2_hi);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sLn, LnLA, LnHA, LnEP, LnCompat)
