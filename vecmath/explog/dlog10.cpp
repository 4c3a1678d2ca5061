// Base-10 logarithm, double precision ("vdLog10").
//
// m = 2^-10 (1 + f) from the significand bits, E the biased exponent, and a
// reciprocal rounded to an integer from the processor's estimate (an exact
// division in the compatible build), so that the reduced argument is exact:
// LA, EP:  r = round(1/m) in [512, 1024], t = r m - 1,
//            log10 x = k log10 2 + log10(1024/r) + log10(1 + t),
//          a 513-row table (log10(512/r) at or below 724, with k one higher),
//          the last term c1 t + ... of degree 5 (LA) or 3 (EP).
// HA:      r = round(kappa/m) in [222, 444] with kappa = 111/256 ~ 1/ln 10,
//          t = r m - kappa,
//            log10 x = (E - 1023) log10 2 + log10(444/r) + log10(1 + t/kappa),
//          the last term t + t q(t) of degree 5, a 223-row table (A, B) with
//          -1023 log10 2 folded in, log10 2 in two parts, a compensated sum.
// Every argument that is not a positive normal number goes to the rare-case
// routine, which scales subnormals by 2^60 and works from a 65-row table.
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
  uint64_t lg2;         // RN(log10 2)
  uint64_t lg2_hi;      // log10 2 to 37 significant bits
  uint64_t lg2_lo;      // the rest, cut likewise
  uint64_t c[5];        // c1 .. c5 of LA and EP
  uint64_t h[6];        // h1 .. h6 of HA
};
constexpr Constants C = {
    0x3FD34413509F79FF,
    0x3FD34413509F0000, 0x3D7E7FBCC47C0000,
    {0x3FDBCB7B1526E50E, 0xBFCBCB7B1526DE36, 0x3FC287A7636F341E, 0xBFBBCB7D4EFBE80B,
     0x3FB63C65231FBD16},
    {0x3F5A7A6CBF2E410C, 0xBFF27AF2DC77B115, 0x3FFC6A02DC954978, 0xC008930964D2FA9B,
     0x4016ABA863A166DB, 0xC025C91A15F7EB9F},
};

// Constants of the rare-case routine.
struct RareConstants {
  uint64_t lg2_hi, lg2_lo;  // log10 2 in two parts
  uint64_t kappa;           // 111/256
  uint64_t g[8];            // g7 .. g0 of log10(1 + w/kappa) = w + w G(w)
};
constexpr RareConstants R = {
    0x3FD34413509F8000, 0xBD380433B83B532A, 0x3FDBC00000000000,
    {0xC045B3214E75EEA2, 0x40358992E1B1AA78, 0xC025C90E698CFB68, 0x4016AB9F7B1EFE5C,
     0xC008930964D42479, 0x3FFC6A02DC963A31, 0xBFF27AF2DC77B115, 0x3F5A7A6CBF2E4107},
};

double f64(uint64_t b) { return std::bit_cast<double>(b); }

// The rare-case routine: every argument that is not a positive normal double.
// A positive X = 2^E m, m in [1, 2): j = round(64 (m - 1)), c0 = kappa N_j/128
// ~ kappa/(1 + j/64) and c1 + c2 = log10(kappa/c0) from row j, w = c0 m -
// kappa = u + v with u exact, and
//   log10 X = E log10 2 + c1 + c2 + log10(1 + w/kappa).
int32_t log10_rare(const double *x, double *y) {
  int32_t status;
  double X;
  int e0;
  if (explog::log_special<60>(x, y, status, X, e0)) return status;
  const uint64_t xb = std::bit_cast<uint64_t>(X);
  const double E = (double)((int)(xb >> 52) - 1023 + e0);
  const double m = f64((xb & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double *row = explog::doubles(explog::dlog10_callout_bits) +
                      3 * (std::bit_cast<uint64_t>(m + 70368744177665.0) & 0x7F);
  const double c0 = row[0], c1 = row[1], c2 = row[2];
  const double m_hi = (m + 0x1p23) - 0x1p23, m_lo = m - m_hi;
  const double A = mul_add(f64(R.lg2_hi), E, c1), B = mul_add(f64(R.lg2_lo), E, c2);
  const double u = mul_add(c0, m_hi, -f64(R.kappa));  // exact
  const double v = c0 * m_lo, w = u + v;
  const double G = horner(f64x1(w), R.g).v;
#if CVN_XEL_AVX2
  *y = (A + u) + __builtin_fma(u, G, __builtin_fma(G, v, B) + v);
#else
  *y = w * G + (((A + B) + u) + v);
#endif
  return XEL_ERRSTATUS_NONE;
}

struct Log10Base : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdLog10";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static int32_t callout(const double *x, double *y) { return log10_rare(x, y); }
};

// Also the compatible build's kernel, every product and sum rounded.
struct Log10HA : Log10Base {
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto z =
        explog::reciprocal_reduce<L, 0x3F50000000000000, 0x3FDBC00000000000, 222>(x, rare);
    L A, B;
    lookup_pair(explog::doubles(explog::dlog10_ha_bits), z.row + z.row, A, B);
    const L H = mul_add(L::from_bits(C.lg2_hi), z.E, A);  // exact
    const L Lo = mul_add(z.E, L::from_bits(C.lg2_lo), B);
    auto h = [](int i) { return L::from_bits(C.h[i - 1]); };
    const L t = z.t, t2 = t * t;
    const L q = mul_add(mul_add(mul_add(h(6), t, h(5)), t2, mul_add(h(4), t, h(3))), t2,
                        mul_add(h(2), t, h(1)));
    const L Q = t * q;
    const L S = t + H;
    const L e = t - (S - H);
    return S + (Q + (Lo + e));
  }
};

#if CVN_XEL_AVX2

// LA and EP: (T + P) + k log10 2.
template <int degree>
struct Log10OnePart : Log10Base {
  static constexpr int strided_block = degree == 5 ? 16 : 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto o = explog::one_part_reduce(x, rare, explog::doubles(explog::dlog10_bits));
    auto c = [](int i) { return L::from_bits(C.c[i - 1]); };
    const L t = o.z.t, t2 = t * t;
    const L even = degree == 5 ? fma(fma(c(5), t, c(4)), t2, fma(c(3), t, c(2))) : fma(c(3), t, c(2));
    return (o.T + fma(even, t2, c(1) * t)) + o.k * L::from_bits(C.lg2);
  }
};
using Log10LA = Log10OnePart<5>;
using Log10EP = Log10OnePart<3>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dLog10, Log10LA, Log10HA, Log10EP, Log10HA)
