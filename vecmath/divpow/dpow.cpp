// Power, double precision ("vdPow", "vdPowr").
//
// HA (and the compatible build in every slot, with rounded products and
// sums where HA fuses):
//   log2 a = k + log2(kappa/rcp[j]) + log2(1 + M/kappa) as L + Llo, m rcp[j] =
//   kappa + M exactly (1025 rows by the top ten fraction bits), the last
//   term a degree-6 polynomial in M; b log2 a = Pi + rho with Pi an exact
//   product of 26-bit halves; 2^(N/128 + t) from 128 rows (hi, lo) and a
//   degree-5 polynomial.  The strided kernels' single elements round every
//   product and sum of the last step separately.
// EP: ln a = k ln 2 + ln(512/c or 1024/c) + ln(1 + r), c the integer nearest
//   the estimate of 1/m (m the fraction under 2^-10), the logarithm tabled
//   (the dLn table), r = c m - 1, degree 4;
//   y = b ln a in one product; e^y = 2^(N/2048) X (1 + B f), 2048 rows X
//   lowered by 7.16e-9 to centre the linear step's error.
// LA: log2 a = E - 1023 - log2 r + log2(1 + z) as T + lo', r the estimate of
//   1/m rounded to 2^-10 (513 rows), z = m r - 1 exact, degree 6; b log2 a
//   = Y + w from the exact product error; 2^(N/256 + t) from 256 rows and a
//   cubic.
// Lanes that are not a positive normal a with b finite, those whose b
// reaches 2^16 (HA), and those whose b log2 a lies beyond about 1000 (HA),
// 1021.5 (LA) or whose b ln a lies beyond 708.396 (EP), take the rare-case
// routine; their vector arithmetic runs on 1 and 1, or on zero exponents,
// so that it raises nothing.  So do the LA lanes whose b lo' exceeds 2^-7
// in magnitude: bases near 1 under exponents so large that the error of
// lo' times b would reach the result.
#include "vecmath/divpow/pow.h"
#include "vecmath/divpow/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::divpow;
namespace explog = cvn::xel::explog;

constexpr int64_t kMagnitude = 0x7FFFFFFFFFFFFFFF;
constexpr int64_t kFraction = 0x000FFFFFFFFFFFFF;
constexpr uint64_t kOne = 0x3FF0000000000000;

template <class L>
L k(uint64_t bits) {
  return L::from_bits(bits);
}

// Lanes whose a is not a positive normal number, or whose b is beyond
// `limit` (the bits of the largest magnitude left to the vector path),
// infinite or NaN.
template <class L>
typename L::M outside(L a, L b, int64_t limit) {
  using I = typename L::I;
  const I ba = as_int(a);
  const auto normal = (ba > I(kFraction)) & (I((int64_t)0x7FF0000000000000) > ba);
  return ~normal | ((as_int(b) & I(kMagnitude)) > I(limit));
}

// v with its low 27 fraction bits cleared: 26 significant bits.
template <class L>
L cut(L v) {
  using I = typename L::I;
  return as_float(as_int(v) & I((int64_t)0xFFFFFFFFF8000000));
}

struct HAConstants {
  uint64_t minus_kappa;
  uint64_t p[6];  // p6 .. p1
  uint64_t e[5];  // e5 .. e1
  uint64_t shifter;  // 3 2^44
  int64_t product_limit;  // |Pi| from 999.99951171875 on
};
constexpr HAConstants H = {
    0xBFF7154740000000,
    {0xBF9B4EA0E9419F52, 0x3FA7A334DDFC9F86, 0xBFB550472A8BB463, 0x3FC47FD462B3B816,
     0xBFD62E4346694107, 0x3E79C3A6966457EE},
    {0x3F55D87FE78A6731, 0x3F83B2AB6FBA4E77, 0x3FAC6B08D704A0BF, 0x3FCEBFBDFF82C58E,
     0x3FE62E42FEFA39EF},
    0x42C8000000000000, 0x408F3FFEFFFFFFFF};

struct PathHA : PowBase<double> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    // b from 2^16 on: with a other than 1, either b log2 a lies beyond the
    // range or a lies within about 2^-6 of 1, where the vector path keeps
    // too little of log2 a (1.03 ulp at 1.0004981324629678^1277704.9 in
    // the compatible build, 1.035 at 1.0004543147108969^-1481830.4 here).
    rare = outside(a, b, 0x40EFFFFFFFFFFFFF);
    hold_at_one(rare, a, b);
    // log2 a = k + log2 m, m in [1, 2); k one more, and log2 m less 1, from
    // the row 512 on (fraction 0.49951171875).
    const I ha = srl(as_int(a), 32);
    const I j = srl((ha & I(0xFFE00)) + I(0x200), 10);
    const L kf = to_double(srl(ha + I(0x80200), 20)) - L(1023.0);
    const L m = as_float((as_int(a) & I(kFraction)) | I((int64_t)kOne));
    const L r = gather(explog::doubles(dpow_ha_rcp_bits), j);
    L hi, lo;
    gather_pair(explog::doubles(dpow_ha_log2_bits), sll(j, 1), hi, lo);
    // m r = mr + err exactly (r has 23 bits, the halves of m at most 27).
    const L mr = m * r, mh = cut(m), ml = m - mh;
    const L err = mul_add(ml, r, mul_add(mh, r, -mr));
    const L M = mr + k<L>(H.minus_kappa);  // exact
    const L K = kf + hi;                   // exact
    const L S = M + K, S2 = err + S;
    const L dS = M + (K - S), dS2 = err + (S - S2);
    const L Mp = M + err;
    const L lambda = (dS + dS2) + lo;
    L q = k<L>(H.p[0]);
    for (int i = 1; i < 6; ++i) q = mul_add(q, Mp, k<L>(H.p[i]));
    q = mul_add(q, Mp, lambda);
    const L Lh = S2 + q, Llo = q - (Lh - S2);
    // b log2 a = Pi + rho, Pi exact.
    const L Lhh = cut(Lh), Lhl = Lh - Lhh, bh = cut(b), bl = b - bh;
    L Pi = Lhh * bh;
    L rho = mul_add(bl, Lhh, mul_add(bh, Lhl, Lhl * bl)) + b * Llo;
    const auto beyond = (as_int(Pi) & I(kMagnitude)) > I(H.product_limit);
    rare = rare | beyond;
    Pi = select(beyond, L(0.0), Pi);
    rho = select(beyond, L(0.0), rho);
    // 2^(N/128 + t): N/128 the multiple of 1/128 nearest Pi.
    const L Z = Pi + k<L>(H.shifter);
    const L t = (Pi - (Z - k<L>(H.shifter))) + rho;
    const I N = as_int(Z) & I(0xFFFFFFFF);
    const L scale = as_float(sll((sll(N, 13) + I(0x3FF00000)) & I(0xFFF00000), 32));
    L Eh, El;
    gather_pair(explog::doubles(explog::dexp10_bits), sll(N & I(127), 1), Eh, El);
    const L t2 = t * t, t4 = t2 * t2;
    const L e54 = mul_add(k<L>(H.e[0]), t, k<L>(H.e[1]));
    const L e32 = mul_add(k<L>(H.e[2]), t, k<L>(H.e[3]));
    if constexpr (L::lanes == 1) {
      // The strided kernels' single elements.
      L v = (t4 * e54) * Eh + El;
      v = v + (t2 * e32) * Eh;
      v = v + (k<L>(H.e[4]) * t) * Eh;
      return (v + Eh) * scale;
    } else {
      L v = mul_add(t4 * e54, Eh, El);
      v = mul_add(t2 * e32, Eh, v);
      v = v + (t * k<L>(H.e[4])) * Eh;
      return scale * (v + Eh);
    }
  }
};

#if CVN_XEL_AVX2

struct EPConstants {
  uint64_t m_exponent;  // 2^-10
  uint64_t c[3];        // c4, c3, c2
  uint64_t ln2, k2048;  // ln 2, 2048/ln 2
  uint64_t half, shifter, slope;
  int64_t y_limit;      // |y| from 708.39599609375 on
};
constexpr EPConstants E = {0x3F50000000000000,
                           {0xBFD0000148058EE1, 0x3FD55555555543C5, 0xBFDFFFFFFFFFF81F},
                           0x3FE62E42FEFA39EF, 0x40A71547652B82FE,
                           0x3FE0000000000000, 0x4338000000000000, 0x3F362F3904051FA1,
                           0x4086232AFFFFFFFF};

struct PathEP : PowBase<double> {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    rare = outside(a, b, 0x7F7FFFFFFFFFFFFF);  // b from 2^1017 on
    hold_at_one(rare, a, b);
    const L m = as_float((as_int(a) & I(kFraction)) | I((int64_t)E.m_exponent));
    // 1/m lies in (512, 1024]; an estimate within 1.5 2^-12 of it lies in
    // (511.82, 1024.38) and rounds into [512, 1024], the rows of the table.
    const L c = round_even(reciprocal_estimate(m));
    const I row = (as_int(c + L(0x1p52)) & I(0x7FF)) - I(512);
    const L T = gather(explog::doubles(explog::dln_bits), row);
    const L r = fma(c, m, L(-1.0));
    const L Ef = to_double(srl(as_int(a), 52));
    const L kf = Ef - select(c > L(724.0), L(1023.0), L(1022.0));
    const L q = fma(fma(k<L>(E.c[0]), r, k<L>(E.c[1])), r, k<L>(E.c[2]));
    const L p = r + q * (r * r);
    const L ln_a = kf * k<L>(E.ln2) + (T + p);
    L y = b * ln_a;
    const auto beyond = (as_int(y) & I(kMagnitude)) > I(E.y_limit);
    rare = rare | beyond;
    y = select(beyond, L(0.0), y);
    // e^y = 2^(N/2048 + f): N the integer nearest t - 1/2, f = t - N in [0, 1].
    const L t = y * k<L>(E.k2048);
    const L S = (t - k<L>(E.half)) + k<L>(E.shifter);
    const L f = t - (S - k<L>(E.shifter));
    const L X = gather(explog::doubles(dpow_ep_exp_bits), as_int(S) & I(2047));
    const L R = fma(X, k<L>(E.slope) * f, X);
    return as_float(as_int(R) + sll(srl(as_int(S), 11), 52));
  }
};

struct LAConstants {
  uint64_t c1, c1lo, c2, c3, c4, c5, c6;
  uint64_t e[4];  // e4 .. e1
  uint64_t limit;    // |P| beyond 1021.5
  uint64_t shifter;  // 1.5 2^44 + 1023: the bias in the low bits
  uint64_t smallest, largest;
  uint64_t low_limit;  // |b lo'| beyond 2^-7
};
constexpr LAConstants A = {
    0x3FF71547652B82FE, 0x3C777A3A2C24613D, 0xBFE71547652B82FE, 0x3FDEC709DC39FB02,
    0xBFD71547655D37E0, 0x3FD2776DA3D26E6A, 0xBFCEC1CFBBC5C90C,
    {0x3F83B2AB930F15F9, 0x3FAC6B090DA1E0A9, 0x3FCEBFBDFF82C54D, 0x3FE62E42FEFA39B9},
    0x408FEC0000000000, 0x42B800000003FF00, 0x0010000000000000, 0x7FEFFFFFFFFFFFFF,
    0x3F80000000000000};

struct PathLA : PowBase<double> {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    // b from 2^1012 on in magnitude, infinite and NaN b included: with a
    // other than 1 such a b puts b log2 a far beyond the range, and below it
    // b T stays finite, so that the lanes flagged below raise nothing.
    rare = not_le(k<L>(A.smallest), a) | not_le(a, k<L>(A.largest)) |
           ((as_int(b) & I(kMagnitude)) > I((int64_t)0x7F2FFFFFFFFFFFFF));
    hold_at_one(rare, a, b);
    const L Ef = to_double(srl(as_int(a), 52));
    const L m = as_float((as_int(a) & I(kFraction)) | I((int64_t)kOne));
    // The estimate of 1/m rounded to 9 fraction bits.  1/m lies in (1/2, 1]
    // (m rounded to float may be 2); an estimate within 1.5 2^-12 of it lies
    // in (0.49981, 1.00037) and rounds into [1/2, 1] (half a step of the grid
    // is 2^-12 below 1/2 and 2^-10 above 1), the rows 0 to 512.
    const L r = as_float((as_int(reciprocal_estimate(m)) + I((int64_t)1 << 42)) &
                         I((int64_t)0xFFFFF80000000000));
    L hi, lo;
    // Twice the row in one shift: r has no bit set below bit 43.
    gather_pair(explog::doubles(dpow_la_log2_bits), srl(as_int(r), 42) - I(0xFF800), hi, lo);
    const L z = fma(m, r, L(-1.0));  // exact
    const L z2 = z * z;
    L q = fma(fma(k<L>(A.c6), z, k<L>(A.c5)), z2, fma(k<L>(A.c4), z, k<L>(A.c3)));
    q = fma(q, z, k<L>(A.c2));
    const L S0 = Ef + hi;  // exact
    // T + e = S0 + c1 z: d = fma(c1, z, S0) - S0, T = S0 + d, e = c1 z - d.
    // d is exact and T the fused sum, except where that sum is much smaller
    // than S0 (a within 2^-10 of 1 on row 1 or 511, which an estimate near
    // the edge of its band picks): there d is rounded, yet S0 + d is still
    // exact (fast two-sum), and e keeps what d leaves out.
    const L d = fma(k<L>(A.c1), z, S0) - S0;
    const L T = d + S0;
    const L e = fma(z, k<L>(A.c1), -d);
    const L lo1 = e + fma(z, k<L>(A.c1lo), lo);
    const L lo2 = fma(z2, q, lo1);
    // b log2 a = Y + w.
    const L P = b * T;
    const L dP = fma(b, T, -P);
    const L Y = fma(b, lo2, P);
    // b lo' as Y holds it: exact while |b lo'| is below |P|, and otherwise
    // (|P| below 2^-6 or a rare lane) off by at most 2^-61.
    const L bl = Y - P;
    const L e2 = fma(lo2, b, -bl);
    const L w = dP + e2;
    // lo' (about c2 z^2) carries an error below 2^-50 z^2, its roundings
    // and the polynomial's error at the widest z the estimates give: while
    // |b lo'| is at most 2^-7, b times that error stays below 0.07 ulp of
    // the result.  Beyond, a is within about 2^-9 of 1 and |b| z^2 above
    // 0.01: a rare lane, which also keeps |Y| within 1021.51.
    const auto out = not_le(as_float(as_int(P) & I(kMagnitude)), k<L>(A.limit)) |
                     (as_float(as_int(bl) & I(kMagnitude)) > k<L>(A.low_limit));
    rare = rare | out;
    // 2^(n + j/256 + t): the low bits of S hold 256 (1023 + n) + j.  The
    // lanes flagged here compute on t' = 0, where the result is the scale
    // (0, a normal power of two or +Inf from whatever bits S has) times
    // T_j: nothing is raised.
    const L S = Y + k<L>(A.shifter);
    const L t = Y - (S - k<L>(A.shifter));
    const L tw = select(out, L(0.0), t + w);
    const L Tj = gather(explog::doubles(explog::dexp_la_bits), sll(as_int(S) & I(255), 2));
    const L scale = as_float(sll(as_int(S) & I(0x7FF00), 44));
    L p = fma(fma(k<L>(A.e[0]), t, k<L>(A.e[1])), tw, k<L>(A.e[2]));
    p = fma(p, tw, k<L>(A.e[3]));
    return scale * fma(p, Tj * tw, Tj);
  }
};

#else

using PathCompat = PathHA;

#endif

}  // namespace

CVN_POW_KERNELS(d)
