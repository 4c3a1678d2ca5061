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
  uint64_t ln2;          // RN(ln 2)
  uint64_t ln2_hi;       // ln 2 to 36 significant bits
  uint64_t ln2_lo;       // ln 2 - ln2_hi to 36 significant bits
  uint64_t c[4];         // c5 .. c2
};
const Constants C = {
    0x000FFFFFFFFFFFFF, 0x3FF0000000000000,
    0x3FE62E42FEFA39EF, 0x3FE62E42FEFA0000, 0x3D7CF79ABC9E0000,
    {0x3FC9999CACDB4D0A, 0xBFD0000148058EE1, 0x3FD55555555543C5, 0xBFDFFFFFFFFFF81F},
};

// The rare-case routine: every argument that is not a positive normal double.
int32_t ln_rare(const double *x, double *y) {
  int32_t status;
  double X;
  int e0;
  if (explog::log_special<60>(x, y, status, X, e0)) return status;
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
    lookup_pair(explog::doubles(explog::dln_ha_bits), z.row + z.row, A, B);
    const L H = mul_add(L::from_bits(C.ln2_hi), z.E, A);  // exact
    const L Lo = mul_add(z.E, L::from_bits(C.ln2_lo), B);
    const L P = (z.t * z.t) * q_degree3(z.t);
    const L S = z.t + H;
    const L e = z.t - (S - H);
    return ((Lo + e) + P) + S;
  }
};

#if CVN_XEL_AVX2

// LA and EP: (T + y) + k ln 2 with y = ln(1 + t) of degree 3 or 2.
template <bool la>
struct LnOnePart : LnBase {
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto o = explog::one_part_reduce(x, rare, explog::doubles(explog::dln_bits));
    const L t = o.z.t;
    const L y = la ? t + (t * t) * q_degree3(t) : t + fma(L::from_bits(C.c[2]), t, L::from_bits(C.c[3])) * (t * t);
    return (o.T + y) + o.k * L::from_bits(C.ln2);
  }
};
using LnLA = LnOnePart<true>;
using LnEP = LnOnePart<false>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dLn, LnLA, LnHA, LnEP, LnHA)
