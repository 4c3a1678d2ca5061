// Base-2 logarithm, single precision ("vsLog2").
//
// HA:      m = 2^-7 (1 + f) from the significand bits, n = round(1.4375/m)
//          in [92, 184] from the processor's reciprocal estimate (an exact
//          division in the compatible build), r = n m - 1.4375 rounded once,
//          and
//            log2 x = E + L_n + log2(1 + r/1.4375),
//          L_n = -120 - log2(n/1.4375) in two parts from a 93-row table (the
//          bias and the scaling of m folded in), the last term r (1 + p(r))
//          with p of degree 2, and a compensated sum.
// LA, EP:  x = 2^e (1 + f) about 2/3, log2 x = e + f Q(f), Q of degree 8 (LA,
//          in pairs) or 4 (EP).
// Every argument that is not a positive normal number goes to the rare-case
// routine, which scales subnormals by 2^27 and works from a 65-row table.
// Powers of two give their exponents exactly.  The compatible build
// computes HA in every slot, each product and sum rounded.
#include "vecmath/explog/log_reduce.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct Constants {
  uint32_t h[3];   // h2 .. h0 of HA
  uint32_t la[9];  // c9 .. c1
  uint32_t ep[5];  // d5 .. d1
};
constexpr Constants C = {
    {0x3E25C86A, 0xBEB2BB8C, 0x3B6CD7E0},
    {0x3E554012, 0xBE638E14, 0x3E4D660B, 0xBE727824, 0x3E93DD07, 0xBEB8B969, 0x3EF637C0,
     0xBF38AA2B, 0x3FB8AA3B},
    {0x3EAAE01B, 0xBECB686C, 0x3EF4FA41, 0xBF38658A, 0x3FB8AAED},
};

// Coefficients q7 .. q0 of the rare-case routine: log2(1 + r/Z) = r (1 + q(r))/Z
// in effect, with Z = 0x43B8AA40 ~ 256/ln 2.
constexpr uint32_t kRareQ[8] = {0x9C1D865E, 0x2081CD9D, 0xA4DA74DC, 0x293D1988,
                                0xADAA8223, 0x3223FE93, 0xB6B1720F, 0xBF7F0000};

float f32(uint32_t b) { return std::bit_cast<float>(b); }

// log2 x for a positive normal x = 2^e m: j = round(64 (m - 1)), R_j ~
// 1/(1 + j/64) on a grid of 2^-11, T0 = R_j Z, T1 + T2 = -log2 R_j, and
// r = T0 m - Z = hi + lo, Z times the reduced argument R_j m - 1:
//   log2 x = e + T1 + T2 + log2(1 + r/Z).
// `fused` selects the AVX2 LA and EP copies; the HA copy rounds every
// product.
template <bool fused>
float log2_table_path(float m, float e) {
  const float *row = explog::floats(explog::slog2_callout_bits) +
                     3 * (std::bit_cast<uint32_t>(m + 131073.0f) & 0x7F);
  const float T0 = row[0], T1 = row[1], T2 = row[2], Z = f32(0x43B8AA40);
  const float m_hi = (m + 8192.0f) - 8192.0f, m_lo = m - m_hi;
#if CVN_XEL_AVX2
  const float T0h = f32(std::bit_cast<uint32_t>(T0) & 0xFFFFE000);
  if constexpr (fused) {
    const float hi = __builtin_fmaf(T0h, m_hi, -Z);  // exact
    const float lo = __builtin_fmaf(T0 - T0h, m_hi, T0 * m_lo);
    const float p = horner_fused(f32x1(hi + lo), kRareQ).v;
    return ((e + T1) + hi) + __builtin_fmaf(p, hi, (__builtin_fmaf(p, lo, T2) + lo));
  } else {
    const float hi = T0h * m_hi - Z;
    const float lo = (T0 - T0h) * m_hi + T0 * m_lo;
    const float p = horner_rounded(f32x1(hi + lo), kRareQ).v;
    return ((e + T1) + hi) + (((p * lo + T2) + lo) + p * hi);
  }
#else
  const float hi = m_hi * T0 - Z, lo = T0 * m_lo, r = hi + lo;
  const float p = horner_rounded(f32x1(r), kRareQ).v;
  return ((((e + T1) + T2) + hi) + lo) + r * p;
#endif
}

// Every argument that is not a positive normal float.
template <bool fused>
int32_t log2_rare(const float *in, float *out) {
  float x = *in;
  const uint32_t b = std::bit_cast<uint32_t>(x);
  if ((b & 0x7F800000) == 0x7F800000) {
    if (b == 0xFF800000) {  // -Inf
      *out = opaque(0.0f) / opaque(0.0f);
      return XEL_ERRSTATUS_DOMAIN;
    }
    *out = x * x;  // +Inf stays, a NaN comes back quiet
    return XEL_ERRSTATUS_NONE;
  }
  // A subnormal is scaled by 2^27; under denormals-are-zero it compares
  // equal to zero and takes the zero branch.
  int k = 0;
  if (x != 0 && (b & 0x7F800000) == 0) {
    x *= 0x1p27f;
    k = -27;
  }
  if (x > 0) {
    const uint32_t xb = std::bit_cast<uint32_t>(x);
    const float e = (float)((int)(xb >> 23) + k - 127);
    *out = log2_table_path<fused>(f32((xb & 0x007FFFFF) | 0x3F800000), e);
    return XEL_ERRSTATUS_NONE;
  }
  if (x == 0) {
    *out = opaque(-1.0f) / opaque(0.0f);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *out = opaque(0.0f) / opaque(0.0f);
  return XEL_ERRSTATUS_DOMAIN;
}

struct Log2Base : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsLog2";
};

// Also the compatible build's kernel, every product and sum rounded.
struct Log2HA : Log2Base {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const float *x, float *y) { return log2_rare<false>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    const auto z = explog::reciprocal_reduce<L, 0x3C000000, 0x3FB80000, 92>(x, rare);
    const I row2 = z.row + z.row;
    const float *table = explog::floats(explog::slog2_ha_bits);
    L A, B;
    lookup_pair(table, row2, A, B);
    const L s = z.E + A;  // exact
    const L hi = z.t + s;
    const L err = z.t - (hi - s);
    const L p = horner(z.t, C.h);
    return (z.t * p + (err + B)) + hi;
  }
};

#if CVN_XEL_AVX2

struct Log2LA : Log2Base {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  static int32_t callout(const float *x, float *y) { return log2_rare<true>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [e, f] = explog::two_thirds_reduce(x, rare);
    auto c = [](int i) { return L::from_bits(C.la[9 - i]); };  // c(1) .. c(9)
    const L f2 = f * f;
    L s = fma(fma(c(9), f, c(8)), f2, fma(c(7), f, c(6)));
    s = fma(s, f2, fma(c(5), f, c(4)));
    s = fma(s, f2, fma(c(3), f, c(2)));
    return fma(fma(s, f, c(1)), f, e);
  }
};

struct Log2EP : Log2Base {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  static int32_t callout(const float *x, float *y) { return log2_rare<true>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [e, f] = explog::two_thirds_reduce(x, rare);
    return fma(horner_fused(f, C.ep), f, e);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sLog2, Log2LA, Log2HA, Log2EP, Log2HA)
