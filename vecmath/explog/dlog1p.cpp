// Logarithm of one plus x, double precision ("vdLog1p").
//
// s = 1 + x rounded, s' = s with its 10 low bits cleared (LA, HA; s itself
// for |x| < 2^-31 and in EP), d = (1 + x) - s', m' = 2^-10 times the
// significand of s', R = round(1/m') in [512, 1024] from the processor's
// reciprocal estimate (an exact division in the compatible build), c = R
// 2^(-e-10) ~ 1/s', u = m' R - 1 + d c (exact head, fused tail), and
//   ln(1 + x) = e ln 2 - ln(R/1024) + ln(1 + u).
// EP, LA:  the 513-row table of dLn, k ln 2 in one product, ln(1 + u) of
//          degree 3 (EP) or 5 (LA).
// HA:      the (A, B) table of dLn with -1023 ln 2 folded in, u and the sum
//          with the table in two parts, degree 5.
// Flagged: x <= -1, x > 2^1013 - 2^972, infinities and NaNs; the rare-case
// routine gives the exceptional results and ln x of large x with dLn's table
// path.  Every result has the sign bit of x ORed in.  The compatible build's
// strided kernel computes HA with every product and sum rounded; its
// unit-stride kernel works one element at a time in the caller's
// environment (scalar_1p.h).
#include "vecmath/explog/lanes.h"
#include "vecmath/explog/ln_rare.h"
#include "vecmath/explog/scalar_1p.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;
using explog::splat;

struct Constants {
  uint64_t upper;       // 2^1013 - 2^972: larger x (and NaN) are flagged
  uint64_t scaled;      // exponent field of 2^-10
  uint64_t cbase;       // 2^1013
  uint64_t tiny;        // 2^-31: below it s' is s
  uint64_t truncate;    // clears the 10 low bits
  uint64_t ln2;         // RN(ln 2)
  uint64_t split;       // 724: at or below it the table holds ln(512/R)
  uint64_t bias;        // 1023
  uint64_t bias_less1;  // 1022
  uint64_t ln2_hi;      // ln 2 to 36 significant bits
  uint64_t ln2_lo;      // the rest, cut likewise
  uint64_t c[4];        // c5 .. c2
};
constexpr Constants C = {
    0x7F3FFFFFFFFFF000, 0x3F50000000000000, 0x7F40000000000000, 0x3E00000000000000,
    0xFFFFFFFFFFFFFC00, 0x3FE62E42FEFA39EF, 0x4086A00000000000, 0x408FF80000000000,
    0x408FF00000000000, 0x3FE62E42FEFA0000, 0x3D7CF79ABC9E0000,
    {0x3FC9999CACDB4D0A, 0xBFD0000148058EE1, 0x3FD55555555543C5, 0xBFDFFFFFFFFFF81F},
};

// The rare-case routine of every slot.
int32_t log1p_rare(const double *x, double *y) {
  const double s = 1.0 + *x;  // never subnormal
  int32_t status;
  double X;
  int adjust;
  if (explog::log_special<0>(&s, y, status, X, adjust)) return status;
  // x > 2^1013 - 2^972, where s = x.
  const uint64_t b = std::bit_cast<uint64_t>(s);
  const double E = (double)((int)(b >> 52) - 1023);
  const double m = std::bit_cast<double>((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  *y = explog::ln_table_sum(explog::ln_table_path(m, E));
  return XEL_ERRSTATUS_NONE;
}

// 1 + x = (1 + u)/c with c = R 2^(-e-10), and the parts the methods share.
template <class L>
struct Reduced {
  L E;   // biased exponent of s'
  L R;   // round(1/m')
  typename L::I row;  // R - 512
  L u_hi;  // m' R - 1 (exact)
  L d, c;  // u = u_hi + d c
};
template <class L>
Reduced<L> reduce(L x, bool truncate) {
  using I = typename L::I;
  const L one = L(1.0);
  const L s = x + one;
  L st = s;
  if (truncate) {
    const typename L::M tiny = (as_int(x) & splat<L>(0x7FFFFFFFFFFFFFFF)) < I(C.tiny);
    st = select(tiny, s, as_float(as_int(s) & splat<L>(C.truncate)));
  }
  const L d = min(one, x) + (max(one, x) - st);
  const L m = as_float((as_int(st) & splat<L>(0x000FFFFFFFFFFFFF)) | I(C.scaled));
  Reduced<L> z;
  const L shifter = L(0x1.8p52);
#if CVN_XEL_AVX2
  const L sum = reciprocal_estimate(m) + shifter;
#else
  const L sum = one / m + shifter;
#endif
  z.R = sum - shifter;
  z.row = as_int(sum) - splat<L>(0x4338000000000000 + 512);
  const I exponent = as_int(st) & splat<L>(0x7FF0000000000000);
  z.E = to_double(srl(exponent, 52));
  z.c = z.R * as_float(I(C.cbase) - exponent);
  z.u_hi = mul_add(m, z.R, L(-1.0));  // exact
  z.d = d;
  return z;
}

struct Log1pBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdLog1p";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  static int32_t callout(const double *x, double *y) { return log1p_rare(x, y); }
};

template <class L>
typename L::M flagged(L &x) {
  const typename L::M rare = ~explog::above_minus_one_up_to<L>(as_int(x), C.upper);
  x = select(rare, L(0.0), x);  // no flags from the lanes the routine settles
  return rare;
}

template <class L>
L degree5(L u) {
  auto c = [](int i) { return L::from_bits(C.c[5 - i]); };  // c(2) .. c(5)
  return mul_add(mul_add(c(5), u, c(4)), u * u, mul_add(c(3), u, c(2)));
}

// Also the compatible build's strided kernel, every product and sum rounded.
struct Log1pHA : Log1pBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    L xs = x;
    rare = flagged(xs);
    const Reduced<L> z = reduce(xs, true);
    const L u_lo = z.d * z.c;
    const L u = z.u_hi + u_lo;
    const L eu = u_lo - (u - z.u_hi);
    L A, B;
    lookup_pair(explog::doubles(explog::dln_ha_bits), z.row + z.row, A, B);
    const L H = mul_add(z.E, L::from_bits(C.ln2_hi), A);  // exact
    const L G = mul_add(z.E, L::from_bits(C.ln2_lo), B);
    const L S = H + u;
    const L eS = u - (S - H);
    const L Bs = mul_add(degree5(u), u * u, G + eu);
    return explog::or_sign((eS + Bs) + S, x);
  }
};

#if CVN_XEL_AVX2

// EP and LA: k ln 2 + T_R + ln(1 + u), k = E - 1023 (E - 1022 at or below 724).
// Two groups go side by side, each reduced (estimate and row index) before
// either is finished, so that the long chain from the argument to the row
// of one group overlaps the other's work (two measured faster than four).
template <bool la>
struct Log1pOnePart : Log1pBase {
  static constexpr int groups_at_once = 2;
  template <class L, int N>
  static void compute_groups(const L (&x)[N], L (&y)[N], typename L::M (&rare)[N]) {
    L xs[N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
      xs[j] = x[j];
      rare[j] = flagged(xs[j]);
    }
    finish(x, xs, y);
  }
  template <class L>
  static typename L::M flags(L x) {
    return ~explog::above_minus_one_up_to<L>(as_int(x), C.upper);
  }
  template <class L>
  static L unflagged(L x) {
    const L xs[1] = {x};
    L y[1];
    finish(xs, xs, y);
    return y[0];
  }
  template <class L, int N>
  static void unflagged_groups(const L (&x)[N], L (&y)[N]) {
    finish(x, x, y);
  }
  // The results from x and xs, x with the flagged lanes set to 0.
  template <class L, int N>
  static void finish(const L (&x)[N], const L (&xs)[N], L (&y)[N]) {
    Reduced<L> z[N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) z[j] = reduce(xs[j], la);
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
      const L u = fma(z[j].d, z[j].c, z[j].u_hi);
      const L T = lookup(explog::doubles(explog::dln_bits), z[j].row);
      const L k = z[j].E - select(z[j].R > L::from_bits(C.split), L::from_bits(C.bias), L::from_bits(C.bias_less1));
      const L kln2 = k * L::from_bits(C.ln2);
      L w;
      if constexpr (la)
        w = kln2 + (T + fma(degree5(u), u * u, u));
      else
        w = fma(fma(L::from_bits(C.c[2]), u, L::from_bits(C.c[3])), u * u, kln2 + (T + u));
      y[j] = explog::or_sign(w, x[j]);
    }
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs[1] = {x};
    L y[1];
    typename L::M r[1];
    compute_groups(xs, y, r);
    rare = r[0];
    return y[0];
  }
};
using Log1pLA = Log1pOnePart<true>;
using Log1pEP = Log1pOnePart<false>;

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dLog1p, Log1pLA, Log1pHA, Log1pEP, )
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_dLog1p, _HA, explog::Log1pScalar<double>, Log1pHA, XEL_SLOT_HA)
#endif
