// Base-2 logarithm, double precision ("vdLog2").
//
// m = 2^-s (1 + f) from the significand bits, E the biased exponent, and a
// reciprocal rounded to an integer from the processor's estimate (an exact
// division in the compatible build), so that the reduced argument is exact:
// LA, EP:  s = 10, n = round(1/m) in [512, 1024], r = n m - 1,
//            log2 x = k + T_n + log2(1 + r),
//          T_n = 9 - log2 n at or below 724 (with k one higher), 10 - log2 n
//          above, from a 513-row table; the last term of degree 5 (LA) or 3.
// HA:      s = 9, n = round(1.44140625/m) in [369, 738], r = n m - 1.44140625,
//            log2 x = E + L_n + log2(1 + r/1.44140625),
//          L_n = -1014 - log2(n/1.44140625) in two parts from a 370-row table,
//          the last term r (1 + p(r)) with p of degree 5, a compensated sum.
// Every argument that is not a positive normal number goes to the rare-case
// routine, which scales subnormals by 2^55 and works from two 256-row
// tables.  Powers of two give their exponents exactly.  The compatible build
// computes HA in every slot, each product and sum rounded.
#include "vecmath/explog/log_reduce.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct Constants {
  uint64_t c[5];        // c1 .. c5 of LA and EP
  uint64_t q[6];        // q0 .. q5 of HA
};
constexpr Constants C = {
    {0x3FF71547652B82FE, 0xBFE71547652B7CF8, 0x3FDEC709DC39E926, 0xBFD715494C3E7C9B,
     0x3FD2776E996DA1D2},
    {0x3F4D4C6D2BC5AEA6, 0xBFD6386B9B9B5D42, 0x3FC48DEAD300E7BF, 0xBFB563D0FCE18810,
     0x3FA7BE52039FB7CE, 0xBF9B743CA0B38EEB},
};

// Coefficients a1 .. a6 of the rare-case routine: log2(1 + r) = r L + P(r)
// with L the leading bits of 1/ln 2 and a1 the rest.
constexpr uint64_t kRareA[6] = {0x3E994AE0BF8613D6, 0xBFE71547652B82FE, 0x3FDEC709DC3944E3,
                                0xBFD71547652A21F9, 0x3FD27772978FF6BC, 0xBFCEC718810D0357};

double f64(uint64_t b) { return std::bit_cast<double>(b); }

// log2 of a positive subnormal x: x 2^55 = 2^k m, m in [1, 2); R_j ~ 1/(1 +
// (j + 1/2)/256) from the top 8 fraction bits, r = R_j m - 1 = u + t (u
// exact), and
//   log2 x = k + Hi_j + Lo_j + r L + P(r),
// u L split on a grid of 2^-20 so that the large terms add exactly.
double log2_subnormal(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x * 0x1p55);
  const double k = (double)((int)(b >> 52) - 1078);
  const int j = (int)((b >> 44) & 0xFF);
  const double m = f64((b & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const double m_hi = f64(std::bit_cast<uint64_t>(m) & 0xFFFFFFFF00000000), m_lo = m - m_hi;
  const double R = explog::floats(explog::lnext_rcp_bits)[j];
  const double *T = explog::doubles(explog::dlog2_callout_log_bits) + 2 * j;  // (Lo, Hi)
  const double t = m_lo * R;
  const double u = mul_add(R, m_hi, -1.0);  // exact
  const double r = t + u, r2 = r * r;
  auto a = [](int i) { return f64(kRareA[i - 1]); };
  const double a_odd = mul_add(mul_add(a(5), r2, a(3)), r2, a(1)) * r;
  const double a_even = mul_add(mul_add(a(6), r2, a(4)), r2, a(2));
  const double P = mul_add(a_even, r2, a_odd);
  const double L = f64(0x3FF7154700000000);
  const double w = mul_add(t, L, P);
  const double v = u * L;
  const double hi = (v + 0x1p32) - 0x1p32;
#if CVN_XEL_AVX2
  return (((v - hi) + w) + T[0]) + ((k + T[1]) + hi);
#else
  return w + ((v - hi) + T[0]) + (hi + (k + T[1]));
#endif
}

// The rare-case routine: every argument that is not a positive normal double.
// x - 0 turns a subnormal into a zero of its sign under denormals-are-zero.
int32_t log2_rare(const double *in, double *out) {
  const double x = *in - opaque(0.0);
  const uint64_t b = std::bit_cast<uint64_t>(x);
  if ((uint32_t)(b >> 32) >= 0x7FF00000) {  // the sign set, or infinite or NaN
    if ((b & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000) {
      *out = x * opaque(1.0);  // NaN, made quiet
      return XEL_ERRSTATUS_NONE;
    }
    if (b == 0x7FF0000000000000) {
      *out = x;
      return XEL_ERRSTATUS_NONE;
    }
    if (b == 0x8000000000000000) {
      *out = opaque(-1.0) / opaque(0.0);
      return XEL_ERRSTATUS_DIVBYZERO;
    }
    *out = opaque(0.0) * opaque(__builtin_inf());
    return XEL_ERRSTATUS_DOMAIN;
  }
  if (x == 0) {
    *out = opaque(-1.0) / opaque(0.0);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *out = log2_subnormal(x);
  return XEL_ERRSTATUS_NONE;
}

struct Log2Base : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdLog2";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static int32_t callout(const double *x, double *y) { return log2_rare(x, y); }
};

// Also the compatible build's kernel, every product and sum rounded.
struct Log2HA : Log2Base {
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto z =
        explog::reciprocal_reduce<L, 0x3F60000000000000, 0x3FF7100000000000, 369>(x, rare);
    L A, B;
    lookup_pair(explog::doubles(explog::dlog2_ha_bits), z.row + z.row, A, B);
    auto q = [](int i) { return L::from_bits(C.q[i]); };
    const L r = z.t, r2 = r * r;
    const L t1 = mul_add(q(1), r, q(0)), t2 = mul_add(q(5), r, q(4)), t3 = mul_add(q(3), r, q(2));
    const L y = r * mul_add(mul_add(t2, r2, t3), r2, t1);
    const L s = z.E + A;  // exact
    const L hi = r + s;
    const L err = r - (hi - s);
    return hi + (y + (err + B));
  }
};

#if CVN_XEL_AVX2

// LA and EP: k + (T_n + p).
template <int degree>
struct Log2OnePart : Log2Base {
  static constexpr int strided_block = degree == 5 ? 16 : 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto o = explog::one_part_reduce(x, rare, explog::doubles(explog::dlog2_bits));
    auto c = [](int i) { return L::from_bits(C.c[i - 1]); };
    const L r = o.z.t, r2 = r * r;
    const L even = degree == 5 ? fma(fma(c(5), r, c(4)), r2, fma(c(3), r, c(2))) : fma(c(3), r, c(2));
    return o.k + (o.T + fma(even, r2, r * c(1)));
  }
};
using Log2LA = Log2OnePart<5>;
using Log2EP = Log2OnePart<3>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dLog2, Log2LA, Log2HA, Log2EP, Log2HA)
