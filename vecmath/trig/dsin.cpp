// Sine, double precision ("vdSin").
//
// HA:  |x| = N pi/256 + rh + rl, sin|x| = sin(a_j + rh + rl) from the 512-row
//      table (dparts.h), j = N mod 512; above 65536.0035 the reduction by
//      2 pi/512 of any size (dreduce.h) gives j, rh and rl instead, in line.
// LA:  |x| = N pi + r, pi in three parts, sin|x| = (-1)^N (r + r^3 q(r^2)),
//      q of degree 6; above 2^24 the HA method.
// EP:  the same with pi in two parts and q of degree 3 (about 2^-27); above
//      2^24 the rare-case routine: the reduction by pi/2 and a 64-row table of
//      steps of pi/32, within about 0.5 ulp.
// Each works on |x| and gives the result the sign of x, so sin(-x) = -sin x
// bit for bit.  Only the infinities are errors (domain, default NaN).  The
// compatible build runs HA in all slots.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/dparts.h"

namespace cvn::xel::trig {

namespace {

struct Constants {
  uint64_t th;         // 65536.0035, the last double below the first multiple of pi/256 above 2^16
  uint64_t tl;         // 2^24: LA and EP
  uint64_t k1;         // 1/pi
  uint64_t pi[3];      // pi in parts (EP uses two)
  uint64_t la[7];      // L15 .. L3
  uint64_t ep[4];      // E9 .. E3
};
constexpr Constants C = {
    0x40F000000E4DB24C, 0x4170000000000000, 0x3FD45F306DC9C883,
    {0x400921FB54442D18, 0x3CA1A62633145C06, 0x395C1CD129024E09},
    {0xBD69F1517E9F65F0, 0x3DE60E6BEE01D83E, 0xBE5AE6355AAA4A53, 0x3EC71DE3806ADD1A,
     0xBF2A01A019A659DD, 0x3F8111111110A573, 0xBFC55555555554A8},
    {0x3EC5D4567512BBD5, 0xBF29F67D9395D587, 0x3F8110EA968A0185, 0xBFC55554AD3EAF1F},
};

// sin|x| by the HA method, for the lanes beyond a main path's limit.
template <class L>
L sin_large(L ax) {
  const TrigReduced<L> r = cvn_xel_kernel_dTrigReduceLarge(ax);
  return sin_from_row(r.j, r.hi, r.lo);
}

struct SinBase : Defaults<double> {
  static constexpr const char *name = "vdSin";
};

struct SinHA : SinBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  static int32_t callout(const double *x, double *y) { return inf_nan_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L ax = abs(x);
    const TrigReduced<L> r =
        two_paths<Rare::inf_nan>(ax, above(ax, C.th), rare, [](L v) { return reduce_pi256(v); },
                                 [](L v) { return cvn_xel_kernel_dTrigReduceLarge(v); });
    return flip(sin_from_row(r.j, r.hi, r.lo), sign_of(x));
  }
};

#if CVN_XEL_AVX2

// (-1)^N (r + r^3 q(r^2)) for |x| = N pi + r, |x| <= 2^24.
template <class L, size_t P, size_t D>
L sin_by_pi(L ax, const uint64_t (&pi)[P], const uint64_t (&q)[D]) {
  const L S = L::from_bits(kShifter);
  const L t0 = fma(ax, L::from_bits(C.k1), S), N = t0 - S;
  L r = fnma(L::from_bits(pi[0]), N, ax);
  if constexpr (P == 2) {
    r = fnma(N, L::from_bits(pi[1]), r);
  } else {
    r = fnma(L::from_bits(pi[1]), N, r);
    r = fnma(L::from_bits(pi[2]), N, r);
  }
  const L z = r * r;
  const L rho = flip(r, low_bit_as_sign(t0));
  return fma(z * horner_fused(z, q), rho, rho);
}

struct SinLA : SinBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  static int32_t callout(const double *x, double *y) { return inf_nan_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L ax = abs(x);
    const L s = two_paths<Rare::inf_nan>(ax, above(ax, C.tl), rare,
                                         [](L v) { return sin_by_pi(v, C.pi, C.la); },
                                         [](L v) { return sin_large(v); });
    return flip(s, sign_of(x));
  }
};

struct SinEP : SinBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 8;
  static int32_t callout(const double *x, double *y) { return sin_ep_rare<0>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    static constexpr uint64_t pi[2] = {C.pi[0], C.pi[1]};
    const L ax = abs(x);
    const L s = two_paths<Rare::large>(ax, above(ax, C.tl), rare,
                                       [](L v) { return sin_by_pi(v, pi, C.ep); }, nullptr);
    return flip(s, sign_of(x));
  }
};

#endif

}  // namespace

#if CVN_XEL_AVX2

// The EP rare-case routine's sine: x = q pi/2 + v + w, v + w = N pi/32 + h + l
// with row i = (N + 16 q) mod 64 of the table of steps of pi/32, and
//   sin(b_i + h + l) = T1 + (T0 + T3) h + T1 (cos h - 1) + (T0 + T3)(sin h - h)
//                      + l (cos b_i - h sin b_i) + T2
// with T3 h exact (a power of two) and the rounding errors of the head kept;
// Taylor polynomials of degree 9 and 8 for |h| <= pi/64.
double sin_ep_scalar(double x, int quarter) {
  static constexpr struct {
    uint64_t k32;      // 32/pi
    uint64_t d[3];     // pi/32 in 31 + 32 bits and the rounded rest
    uint64_t a[4];     // 1/9!, -1/7!, 1/5!, -1/3!
    uint64_t b[4];     // 1/8!, -1/6!, 1/4!, -1/2!
  } K = {0x40245F306DC9C883,
         {0x3FB921FB54400000, 0x3D90B4611A600000, 0x3B63198A2E037073},
         {0x3EC71DE3A556C734, 0xBF2A01A01A01A01A, 0x3F81111111111111, 0xBFC5555555555555},
         {0x3EFA01A01A01A01A, 0xBF56C16C16C16C17, 0x3FA5555555555555, 0xBFE0000000000000}};
  const auto c = [](uint64_t b) { return std::bit_cast<double>(b); };
  double vw[2];
  const int q = cvn_xel_kernel_dSin_EP_reduce(x, vw);
  const double v = vw[0], w = vw[1];
  const double S = c(kShifter);
  const double t = mul_add(v, c(K.k32), S), N = t - S;
  const int i = (int)(((uint32_t)std::bit_cast<uint64_t>(t) + 16 * (q + quarter)) & 63);
  const double tt = mul_add(-N, c(K.d[0]), v);
  const double m = N * c(K.d[1]);
  const double h = tt - m;
  const double l = mul_add(-N, c(K.d[2]), (tt - h) - m) + w;
  const double z = h * h;
  const double ps = (z * horner_fused(f64x1(z), K.a).v) * h;
  const double pc = horner_fused(f64x1(z), K.b).v * z;
  const double *T = doubles(cvn_xel_kernel_dSin_EP_table) + 4 * i;
  const double x1 = h * T[3], x2 = h * T[0];
  const double B = T[0] + T[3];
  const double D = mul_add(-h, T[1], B);
  const double g = x1 + T[1];
  const double Sh = x2 + g;
  const double corr = (mul_add(l, D, T[2]) + (x1 + (T[1] - g))) + (x2 + (g - Sh));
  return Sh + mul_add(pc, T[1], mul_add(ps, B, corr));
}

#endif

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dSin, SinLA, SinHA, SinEP, SinHA)
