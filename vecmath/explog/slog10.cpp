// Base-10 logarithm, single precision ("vsLog10").
//
// HA:      m = 2^-9 (1 + f) from the significand bits, R = round(kappa/m) in
//          [111, 222] with kappa = 111/256 from the processor's reciprocal
//          estimate (an exact division in the compatible build), s = R m -
//          kappa rounded once, and
//            log10 x = (E - 127) log10 2 + log10(222/R) + log10(1 + s/kappa),
//          the last term s + s P(s) of degree 2 (1 + p0 ~ 1/(kappa ln 10)),
//          a 112-row table (a, b) with -127 log10 2 folded in, log10 2 in two
//          parts and a compensated sum.
// LA, EP:  x = 2^k (1 + f) about 2/3, log10 x = k log10 2 + f Q(f), Q of
//          degree 8 (LA, in pairs) or 4 (EP).
// Every argument that is not a positive normal number goes to the rare-case
// routine, which scales subnormals by 2^40 and works from a 65-row table.
// The compatible build computes HA in every slot, each product and sum
// rounded.
#include "vecmath/explog/ln_rare.h"
#include "vecmath/explog/log_reduce.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct Constants {
  uint32_t lg2_hi;   // log10 2, low 8 fraction bits zero
  uint32_t lg2_lo;   // RN(log10 2 - lg2_hi)
  uint32_t lg2;      // RN(log10 2), EP
  uint32_t p[3];     // p2 .. p0 of HA
  uint32_t la[9];    // c9 .. c1
  uint32_t ep[5];    // e5 .. e1
};
constexpr Constants C = {
    0x3E9A2100, 0xB64AF600, 0x3E9A209B,
    {0x3FE35103, 0xBF93D7E4, 0x3AD3D366},
    {0x3D8063B4, 0xBD890073, 0x3D775317, 0xBD91FB27, 0x3DB20B96, 0xBDDE6E20, 0x3E143CE5,
     0xBE5E5BC5, 0x3EDE5BD9},
    {0x3DCDC127, 0xBDF4ED71, 0x3E137DBE, 0xBE5E0922, 0x3EDE5CAE},
};

// Constants of the rare-case routine.
struct RareConstants {
  uint32_t K;         // 111.1796875, close to 256 log10 e
  uint32_t lg2_hi;    // log10 2 in two parts
  uint32_t lg2_lo;
  uint32_t lg2;       // RN(log10 2), the compatible build's
  uint32_t q[8];      // q8 .. q1 of log10(1 + r/K) = r + r Q(r)
};
constexpr RareConstants R = {
    0x42DE5C00, 0x3E9A0000, 0x39826A14, 0x3E9A209B,
    {0xA22B5DAE, 0x25AA5BFD, 0xA92C998B, 0x2CB3E701, 0xB04353B9, 0x33E23666, 0xB7935D5A,
     0xBF7F0000},
};

float f32(uint32_t b) { return std::bit_cast<float>(b); }

// log10 X for a positive normal X = 2^E m: j = round(64 (m - 1)), c0 ~ K/(1 +
// j/64) from row j and c1 + c2 = log10(K/c0), r = c0 m - K carried as
// r_hi + r_lo, and
//   log10 X = E log10 2 + c1 + c2 + log10(1 + r/K).
// `fused` selects the AVX2 LA and EP copies; the HA copy rounds every
// product.
template <bool fused>
float log10_table_path(float m, float E) {
  const float *row = explog::floats(explog::slog10_callout_bits) +
                     3 * (std::bit_cast<uint32_t>(m + 131073.0f) & 0x7F);
  const float c0 = row[0], c1 = row[1], c2 = row[2], K = f32(R.K);
  const float m_hi = (m + 8192.0f) - 8192.0f, m_lo = m - m_hi;
#if CVN_XEL_AVX2
  if constexpr (fused) {
    const float c0_hi = f32(std::bit_cast<uint32_t>(c0) & 0xFFFFE000), c0_lo = c0 - c0_hi;
    const float H = __builtin_fmaf(f32(R.lg2_hi), E, c1);
    const float L = __builtin_fmaf(E, f32(R.lg2_lo), c2);
    const float r_hi = __builtin_fmaf(c0_hi, m_hi, -K);  // exact
    const float r_lo = __builtin_fmaf(c0_lo, m_hi, c0 * m_lo);
    const float S = H + r_hi, r = r_hi + r_lo;
    const float Q = horner_fused(f32x1(r), R.q).v;
    float t = __builtin_fmaf(Q, r_lo, L);
    t = t + r_lo;
    t = __builtin_fmaf(r_hi, Q, t);
    return S + t;
  } else {
    const float c0_hi = f32(std::bit_cast<uint32_t>(c0) & 0xFFFFE000), c0_lo = c0 - c0_hi;
    const float H = E * f32(R.lg2_hi) + c1;
    const float L = E * f32(R.lg2_lo) + c2;
    const float r_hi = c0_hi * m_hi - K;
    const float r_lo = c0_lo * m_hi + c0 * m_lo;
    const float S = H + r_hi, r = r_hi + r_lo;
    const float Q = horner_rounded(f32x1(r), R.q).v;
    return S + (((L + r_lo * Q) + r_lo) + r_hi * Q);
  }
#else
  const float r_hi = m_hi * c0 - K, r_lo = c0 * m_lo, r = r_hi + r_lo;
  const float Q = horner_rounded(f32x1(r), R.q).v;
  return E * f32(R.lg2) + (r * Q + (((c1 + c2) + r_hi) + r_lo));
#endif
}

// Every argument that is not a positive normal float.
template <bool fused>
int32_t log10_rare(const float *x, float *y) {
  int32_t status;
  float X;
  int adjust;
  if (explog::log_special<40>(x, y, status, X, adjust)) return status;
  const uint32_t xb = std::bit_cast<uint32_t>(X);
  const float E = (float)((int)(xb >> 23) - 127 + adjust);
  const float m = f32((xb & 0x007FFFFF) | 0x3F800000);
  *y = log10_table_path<fused>(m, E);
  return XEL_ERRSTATUS_NONE;
}

struct Log10Base : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsLog10";
};

// Also the compatible build's kernel, every product and sum rounded.
struct Log10HA : Log10Base {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const float *x, float *y) { return log10_rare<false>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    const auto z = explog::reciprocal_reduce<L, 0x3B000000, 0x3EDE0000, 111>(x, rare);
    const I row2 = z.row + z.row;
    const float *table = explog::floats(explog::slog10_ha_bits);
    L a, b;
    lookup_pair(table, row2, a, b);
    const L P = horner(z.t, C.p);
    const L H = mul_add(z.E, L::from_bits(C.lg2_hi), a);  // exact
    const L S = z.t + H;
    const L e = z.t - (S - H);
    const L Lo = mul_add(z.E, L::from_bits(C.lg2_lo), b);
    return (e + mul_add(P, z.t, Lo)) + S;
  }
};

#if CVN_XEL_AVX2

struct Log10LA : Log10Base {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static int32_t callout(const float *x, float *y) { return log10_rare<true>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [k, f] = explog::two_thirds_reduce(x, rare);
    auto c = [](int i) { return L::from_bits(C.la[9 - i]); };  // c(1) .. c(9)
    const L f2 = f * f;
    L Q = fma(fma(c(9), f, c(8)), f2, fma(c(7), f, c(6)));
    Q = fma(Q, f2, fma(c(5), f, c(4)));
    Q = fma(Q, f2, fma(c(3), f, c(2)));
    Q = fma(Q, f, c(1));
    Q = fma(Q, f, k * L::from_bits(C.lg2_lo));
    return fma(k, L::from_bits(C.lg2_hi), Q);
  }
};

struct Log10EP : Log10Base {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 8;
  static int32_t callout(const float *x, float *y) { return log10_rare<true>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [k, f] = explog::two_thirds_reduce(x, rare);
    return fma(horner_fused(f, C.ep), f, k * L::from_bits(C.lg2));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sLog10, Log10LA, Log10HA, Log10EP, Log10HA)
