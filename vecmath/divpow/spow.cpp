// Power, single precision ("vsPow", "vsPowr").
//
// HA (and the compatible build in every slot, with rounded products and
// sums where HA fuses), in double:
//   ln a = k ln 2 + ln(512/R or 1024/R) + ln(1 + u), R the integer nearest
//   1/m (m the fraction under 2^-10; the AVX2 build from the estimate, the
//   compatible build by division), the logarithm tabled (the dLn table),
//   u = m R - 1, a cubic; z = b ln a in one product; e^z = 2^(N/2048) T[j]
//   (1 + Delta t), the 2049 rows lowered by 7.16e-9 so that the chord's
//   error is centred on zero; one rounding to float.  Lanes with b from
//   2^11 on (AVX2 build), and those whose result may overflow or fall
//   below 2^-136 (z outside [-94.25, 88.72]; z has an absolute error below
//   2.5e-8) go to the rare-case routine with the others it must settle,
//   so that overflows and Powr's underflows report their statuses in this
//   slot too.
// LA, in single precision: log2 a = E - 127 - log2 rc + log2(1 + r) as
//   H2 + lo', rc the estimate of 1/a rounded to 3 fraction bits (8 rows),
//   r = rc a - 1 exact, degree 7 with the rounding error of r^2 carried
//   along; b log2 a = Y + w'; 2^(n + j/8 + t) from 8 rows and a cubic, the
//   rows read by lane permutation.
// EP, in single precision: ln a = k ln 2 + ln(1 + r), m = 1 + r in
//   [2/3, 4/3), degree 8; y = b ln a in one product; e^y = 2^n e^t with a
//   cubic, n added to the exponent field.
// Every other lane takes the rare-case routine; the vector arithmetic of a
// flagged lane runs on 1 and 1, or on a zero exponent, so that it raises
// nothing.
#include "vecmath/divpow/pow.h"
#include "vecmath/divpow/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/polynomial.h"
#include "vecmath/roots/lanes.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::divpow;
namespace explog = cvn::xel::explog;

constexpr int32_t kMagnitude = 0x7FFFFFFF;
constexpr uint32_t kOne = 0x3F800000;

struct HAConstants {
  uint64_t m_exponent;  // 2^-10
  uint64_t c3, c2, ln2;
  uint64_t k2048;       // 2048/ln 2
  uint64_t half, shifter, delta;
  uint64_t z_low, z_high;  // the range of z left to the vector path
};
constexpr HAConstants H = {0x3F50000000000000, 0x3FD55555555543C5, 0xBFDFFFFFFFFFF81F,
                           0x3FE62E42FEFA39EF, 0x40A71547652B82FE, 0x3FE0000000000000,
                           0x4338000000000000, 0x3F362F3904051FA1,
                           0xC057900000000000,   // -94.25: results from about 2^-135.97
                           0x40562E147AE147AE};  // 88.72: results below 3.3945e38

template <class D>
D k(uint64_t bits) {
  return D::from_bits(bits);
}

struct PathHA : PowBase<float> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    using W = DoubleLanes<L>;
    using D = typename W::D;
    using DI = typename D::I;
    // a in [2^-126, the largest float), b finite; in the AVX2 build b below
    // 2^11 in magnitude.  An estimate near the edge of its band may pick the
    // row next to 1 for a within 2^-10 of 1, where ln a is far smaller than
    // u and the table entry: the cubic's error, up to 2^-38.8, times b
    // reached 1.6 ulp of the result under b = -564691.4.  Below 2^11 it
    // stays within 0.07 ulp; from 2^11 on, z lies beyond the range unless
    // a lies within 5% of 1.
    const I ba = as_int(a);
    rare = (I(0x00800000) > ba) | (ba > I(0x7F7FFFFE)) |
           ((as_int(b) & I(kMagnitude)) > I(CVN_XEL_AVX2 ? 0x44FFFFFF : 0x7F7FFFFF));
    hold_at_one(rare, a, b);
    typename D::M beyond[W::count];
    D result[W::count];
    for (int h = 0; h < W::count; ++h) {
      const D A = W::part(a, h), B = W::part(b, h);
      const D m = as_float((as_int(A) & DI((int64_t)0x000FFFFFFFFFFFFF)) | DI((int64_t)H.m_exponent));
      // 1/m lies in (512, 1024]; an estimate within 1.5 2^-12 of it lies in
      // (511.82, 1024.38) and rounds into [512, 1024], the rows of the table.
#if CVN_XEL_AVX2
      const D R = round_even(reciprocal_estimate(m));
#else
      const D R = (D(1.0) / m + k<D>(H.shifter)) - k<D>(H.shifter);
#endif
      const D u = mul_add(m, R, D(-1.0));
      const D E = to_double(srl(as_int(A), 52));
      const D kf = E - select(as_int(R) > as_int(D(724.0)), D(1023.0), D(1022.0));
      const DI row = (as_int(R + D(0x1p52)) & DI(0x7FF)) - DI(512);
      const D P = u + mul_add(k<D>(H.c3), u, k<D>(H.c2)) * (u * u);
      const D L0 = (gather(explog::doubles(explog::dln_bits), row) + P) + kf * k<D>(H.ln2);
      D z = L0 * B;
      // Outside [z_low, z_high], or NaN, on the patterns.
      const DI bz = as_int(z), az = bz & DI((int64_t)0x7FFFFFFFFFFFFFFF);
      const auto negative = bz < DI(0);
      beyond[h] = (~negative & (az > DI((int64_t)H.z_high))) |
                  (negative & (az > DI((int64_t)(H.z_low & 0x7FFFFFFFFFFFFFFF))));
      z = select(beyond[h], D(0.0), z);
      // e^z = 2^(N/2048 + t), N the integer nearest w - 1/2, t in [0, 1].
      const D w = z * k<D>(H.k2048);
      const D S = (w - k<D>(H.half)) + k<D>(H.shifter);
      const D t = w - (S - k<D>(H.shifter));
      const D T = gather(explog::doubles(spow_ha_exp_bits), as_int(S) & DI(2047));
      const D F = mul_add(T, t * k<D>(H.delta), T);
      result[h] = as_float(as_int(F) + sll(srl(as_int(S), 11), 52));
    }
    DI flags[W::count];
    for (int h = 0; h < W::count; ++h) flags[h] = select(beyond[h], DI(-1), DI(0));
    rare = rare | (W::join_words(flags) < I(0));
    return W::join(result);
  }
};

#if CVN_XEL_AVX2

struct LAConstants {
  uint32_t smallest, largest;  // 2^-126, 1.5 2^125
  uint32_t l1, l1lo, c2, c2lo, c3, c4, c5, c6, c7;
  uint32_t limit;              // |P| beyond 125.5
  uint32_t shifter;            // 1.5 2^20 + 127
  uint32_t p1, p2, p3;
};
constexpr LAConstants A = {0x00800000, 0x7E400000, 0x3FB8AA3B, 0x32A56F15, 0xBF38AA3B,
                           0xB239C255, 0x3EF6384F, 0xBEB8A9EA, 0x3E93BADC, 0xBE777CC7,
                           0x3E547EDE, 0x42FB0000, 0x49C003F8, 0x3F317218, 0x3E7607C9,
                           0x3D636078};

struct PathLA : PowBase<float> {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    // Infinite and NaN b are flagged by the test of P below in any case;
    // testing them here keeps 0 b from their lanes.
    rare = ~((a >= L::from_bits(A.smallest)) & (a <= L::from_bits(A.largest))) |
           ((as_int(b) & I(kMagnitude)) > I(0x7F7FFFFF));
    hold_at_one(rare, a, b);
    // rc = 2^(E - 127) (1 + j/8), the estimate of 1/a to 3 fraction bits.
    const I rc = (as_int(cvn::xel::roots::rcp_estimate(a)) + I(0x00080000)) & I((int32_t)0xFFF00000);
    const L E = to_float(srl(rc, 23));
    const I j = srl(rc, 20) & I(7);
    const float *log2_table = explog::floats(spow_la_log2_bits);
    const L hi = lookup8(log2_table, j), lo = lookup8(log2_table + 8, j);
    const L r = fma(as_float(rc), a, L(-1.0f));  // exact
    const L T = hi - E;                          // exact
    const L r2 = r * r;
    L P7 = fma(r2, fma(L::from_bits(A.c7), r, L::from_bits(A.c6)),
               fma(L::from_bits(A.c5), r, L::from_bits(A.c4)));
    const L H1 = fma(L::from_bits(A.l1), r, T);
    const L e1 = fma(L::from_bits(A.l1), r, -(H1 - T));
    const L w = fma(L::from_bits(A.c2lo), r, L::from_bits(A.l1lo));
    P7 = fma(r, P7, L::from_bits(A.c3));
    P7 = fma(r2, P7, w);
    const L H2 = fma(L::from_bits(A.c2), r2, H1);
    const L e2 = fma(r2, L::from_bits(A.c2), -(H2 - H1));
    // c2 times the rounding error of r2, which the steps above leave out:
    // up to 2^-24 c2 r^2 absolute, a relative error of b times that in the
    // result, about 3 ulp where b log2 a nears 125 with |r| near 1/16.
    const L r2e = fma(r, r, -r2);
    const L lo1 = fma(P7, r, fma(L::from_bits(A.c2), r2e, (lo + e1) + e2));
    // b log2 a = Y + w'.
    L P = b * H2;
    L dP = fma(H2, b, -P);
    const auto beyond = not_le(as_float(as_int(P) & I(kMagnitude)), L::from_bits(A.limit));
    rare = rare | beyond;
    P = select(beyond, L(0.0f), P);
    dP = select(beyond, L(0.0f), dP);
    b = select(beyond, L(0.0f), b);
    const L Y = fma(b, lo1, P);
    const L e3 = fma(lo1, b, -(Y - P));
    const L wp = dP + e3;
    // 2^(n + j/8 + t): the low bits of S hold 8 (127 + n) + j.
    const L S = Y + L::from_bits(A.shifter);
    const L scale = as_float(sll(as_int(S), 20) & I(0x7F800000));
    const L t = Y - (S - L::from_bits(A.shifter));
    const L tw = t + wp;
    const L q = fma(fma(L::from_bits(A.p3), t, L::from_bits(A.p2)), tw, L::from_bits(A.p1));
    const L G = lookup8(explog::floats(spow_la_exp2_bits), as_int(S) & I(7));
    return fma(G * tw, q, G) * scale;
  }
};

struct EPConstants {
  uint32_t split;        // 2/3
  uint32_t c[7];         // c7 .. c1
  uint32_t ln2_hi, ln2_lo;
  uint32_t limit;        // |y| beyond 87.30078125
  uint32_t inv_ln2, shifter, ln2;
  uint32_t e[4];         // e3 .. e1, 1
};
constexpr EPConstants E = {0x3F2AAAAB,
                           {0xBE1B6A22, 0x3E2DB86B, 0xBE289358, 0x3E4AFB81, 0xBE80061D,
                            0x3EAAAEE7, 0xBF000000},
                           0x3F317200, 0x35BFBE8E, 0x42AE9A00, 0x3FB8AA3B, 0x4B400000,
                           0x3F317218, {0x3E2963AC, 0x3F00F2D6, 0x3F8003DE, 0x3F800000}};

struct PathEP : PowBase<float> {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    // a in [2^-126, the largest float), b finite.
    rare = ((as_int(a) - I((int32_t)0x80800000)) > I((int32_t)0xFEFFFFFE)) |
           ((as_int(b) & I(kMagnitude)) > I(0x7F7FFFFF));
    hold_at_one(rare, a, b);
    // a = 2^k m, m in [2/3, 4/3).
    const I d = as_int(a) - I((int32_t)E.split);
    const L kf = to_float(sra(d, 23));
    const L r = as_float((d & I(0x007FFFFF)) + I((int32_t)E.split)) - L::from_bits(kOne);
    L p = L::from_bits(E.c[0]);
    for (int i = 1; i < 7; ++i) p = fma(r, p, L::from_bits(E.c[i]));
    const L q = fma(r, r * p, r);
    const L ln_a = fma(kf, L::from_bits(E.ln2_hi), fma(L::from_bits(E.ln2_lo), kf, q));
    L y = b * ln_a;
    const auto beyond = (as_int(y) & I(kMagnitude)) > I((int32_t)E.limit);
    rare = rare | beyond;
    y = select(beyond, L(0.0f), y);
    const L s = fma(L::from_bits(E.inv_ln2), y, L::from_bits(E.shifter));
    const L t = fnma(L::from_bits(E.ln2), s - L::from_bits(E.shifter), y);
    const L e = horner_fused(t, E.e);
    return as_float(as_int(e) + sll(as_int(s), 23));
  }
};

#else

using PathCompat = PathHA;

#endif

}  // namespace

CVN_POW_KERNELS(s)
