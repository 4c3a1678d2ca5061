// Natural logarithm, double precision ("vdLn").
//
// The significand of x scaled into [2^-10, 2^-9) is m, E the biased
// exponent, r = round(1/m) in [512, 1024] from the processor's reciprocal
// estimate (an exact division in the compatible build), t = r m - 1 exact in
// one fused step, and
//   ln x = (E - 1023) ln 2 + ln(1024/r) + ln(1 + t),  ln(1 + t) = t + t^2 q(t)
// LA, EP:  a 513-row table of ln(1024/r) (ln(512/r) for r <= 724, with the
//          exponent one higher, so that the table stays within +-0.35),
//          q of degree 3 (LA) or 1 (EP), k ln 2 in one product
// HA:      a table of (A, B) with the -1023 ln 2 folded in, ln 2 in two parts
//          and a compensated sum.
// Every argument that is not a positive normal number goes to the rare-case
// routine, which scales subnormals by 2^60 and works from a 65-row table.
#include "vecmath/explog/ln_rare.h"
#include "vecmath/explog/log_reduce.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct Constants {
  uint64_t significand;  // significand mask
  uint64_t one;
  uint64_t split;        // 724: at or below it the table holds ln(512/r)
  uint64_t bias;         // 1023
  uint64_t bias_less1;   // 1022
  uint64_t ln2;          // RN(ln 2)
  uint64_t ln2_hi;       // ln 2 to 36 significant bits
  uint64_t ln2_lo;       // ln 2 - ln2_hi to 36 significant bits
  uint64_t c[4];         // c5 .. c2
};
const Constants C = {
    0x000FFFFFFFFFFFFF, 0x3FF0000000000000, 0x4086A00000000000, 0x408FF80000000000, 0x408FF00000000000,
    0x3FE62E42FEFA39EF, 0x3FE62E42FEFA0000, 0x3D7CF79ABC9E0000,
    {0x3FC9999CACDB4D0A, 0xBFD0000148058EE1, 0x3FD55555555543C5, 0xBFDFFFFFFFFFF81F},
};

// The rare-case routine: every argument that is not a positive normal double.
int32_t ln_rare(const double *x, double *y) {
  const uint64_t b = std::bit_cast<uint64_t>(*x);
  const uint64_t exponent = 0x7FF0000000000000;
  if ((b & exponent) == exponent) {
    if (b == 0xFFF0000000000000) {  // -Inf
      *y = opaque(0.0) / opaque(0.0);
      return XEL_ERRSTATUS_DOMAIN;
    }
    *y = *x * *x;  // +Inf stays, a NaN comes back quiet
    return XEL_ERRSTATUS_NONE;
  }
  double X = *x;
  int e0 = 0;
  if ((b & exponent) == 0) {  // zero or subnormal; under denormals-are-zero both read as zero
    X = *x * 0x1p60;
    e0 = -60;
  }
  if (X == 0) {
    *y = opaque(-1.0) / opaque(0.0);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (!(X > 0)) {
    *y = opaque(0.0) / opaque(0.0);
    return XEL_ERRSTATUS_DOMAIN;
  }
  const uint64_t xb = std::bit_cast<uint64_t>(X);
  const double E = (double)((int)(xb >> 52) - 1023 + e0);
  const double m = std::bit_cast<double>((xb & C.significand) | C.one);
  const auto p = explog::ln_table_path(m, E);
#if CVN_XEL_AVX2
  *y = explog::ln_table_sum(p);
#else
  *y = ((((p.Q * p.w) * p.w + p.A) + p.B) + p.u) + p.v;
#endif
  return XEL_ERRSTATUS_NONE;
}

// m = 2^-10 (1 + f), E the biased exponent, r = round(1/m) in [512, 1024],
// t = r m - 1; row r - 512.
template <class L>
explog::Reciprocal<L> reduce(L x, typename L::M &rare) {
  return explog::reciprocal_reduce<L, 0x3F50000000000000, 0x3FF0000000000000, 512>(x, rare);
}

template <class L>
L q_degree3(L t) {
  return mul_add(mul_add(L::from_bits(C.c[0]), t, L::from_bits(C.c[1])), t * t,
                 mul_add(L::from_bits(C.c[2]), t, L::from_bits(C.c[3])));
}

struct LnBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdLn";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const double *x, double *y) { return ln_rare(x, y); }
};

// Also the compatible build's kernel, every product and sum rounded.
struct LnHA : LnBase {
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const explog::Reciprocal<L> z = reduce(x, rare);
    L A, B;
    gather_pair(explog::doubles(explog::dln_ha_bits), z.row + z.row, A, B);
    const L H = mul_add(L::from_bits(C.ln2_hi), z.E, A);  // exact
    const L Lo = mul_add(z.E, L::from_bits(C.ln2_lo), B);
    const L P = (z.t * z.t) * q_degree3(z.t);
    const L S = z.t + H;
    const L e = z.t - (S - H);
    return ((Lo + e) + P) + S;
  }
};

#if CVN_XEL_AVX2

// LA and EP: s = T[r] + y, k = E - 1023 (E - 1022 at or below 724), s + k ln 2.
template <class L>
L finish_one_part(const explog::Reciprocal<L> &z, L y) {
  const L s = gather(explog::doubles(explog::dln_bits), z.row) + y;
  const L k = z.E - select(z.n > L::from_bits(C.split), L::from_bits(C.bias), L::from_bits(C.bias_less1));
  return s + k * L::from_bits(C.ln2);
}

struct LnEP : LnBase {
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const explog::Reciprocal<L> z = reduce(x, rare);
    const L q = fma(L::from_bits(C.c[2]), z.t, L::from_bits(C.c[3]));
    return finish_one_part(z, z.t + q * (z.t * z.t));
  }
};

struct LnLA : LnBase {
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const explog::Reciprocal<L> z = reduce(x, rare);
    return finish_one_part(z, z.t + (z.t * z.t) * q_degree3(z.t));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dLn, LnLA, LnHA, LnEP, LnHA)
