// Inverse hyperbolic cosine, double precision ("vdAcosh").
//
//   acosh(x) = ln(1 + u),  u = (x - 1) + sqrt(x^2 - 1)        1 < x < 2^30
//   acosh(x) = ln(x 2^-30) + 31 ln 2                          x >= 2^30
// The square root from the reciprocal-square-root estimate of the head of x^2
// - 1 (cut to 12 bits) and the series of (1 - e)^(-1/2): two terms in EP,
// five in LA and HA, which also carries x^2 - 1 and u in two parts.  The
// logarithm of 1 + u (its head cut to 42 fraction bits in LA and HA) by the
// steps of dlog_steps.h, ln(1 + R) of degree 3 (EP) or 5.
// x = 1, x < 1 (the zeros, -Inf), +Inf and NaNs go to the rare-case routine:
// +0, the default NaN with status 1 (domain), +Inf, the NaN quieted.
//
// The compatible build's kernels compute in double, one element at a time:
// ln(1 + d + sqrt(2d + d^2)), d = x - 1, below 2^27 (the radicand, its root
// and the sum in two parts, log1p of the head with the rest beside it) and
// ln(2x) above; the unit-stride kernel in the caller's rounding and
// flushing.
#include "vecmath/invtrig/dlog_steps.h"
#include "vecmath/trig/dreduce.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint64_t max, one, large, large_scale, large_offset;
  uint64_t head_mask, seed_mask, cut_mask;
  uint64_t g[5];  // g0 .. g4 of (1 - e)^(-1/2) - 1 = e (g0 + g1 e + ...)
  uint64_t ep_half, ep_three_eighths;
};
constexpr Constants C = {
    0x7FEFFFFFFFFFFFFF, 0x3FF0000000000000, 0x41D0000000000000, 0x3E10000000000000,
    0x403F000000000000, 0xFFFFFFFFFF000000, 0xFFFFFE0000000000, 0xFFFFFFFFFFFFFC00,
    {0x3FE0000000000000, 0x3FD7FFFFFFFFFFFA, 0x3FD3FFFFFFFFFFFA, 0x3FD1800013D9D428,
     0x3FCF800025DE102F},
    0x3FE0000000000000, 0x3FD8000000000000,
};

int32_t acosh_rare(const double *x, double *y) {
  const double v = *x;
  const uint64_t b = bits(v);
  if ((b & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000) {
    *y = v * v;
  } else if (b == 0x3FF0000000000000) {
    *y = 0.0;
  } else if (b == 0x7FF0000000000000) {
    *y = v;
  } else {
    *y = opaque(__builtin_inf()) * opaque(0.0);
    return XEL_ERRSTATUS_DOMAIN;
  }
  return XEL_ERRSTATUS_NONE;
}

struct AcoshBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAcosh";
  static constexpr double fill = 2.5;
  static int32_t callout(const double *x, double *y) { return acosh_rare(x, y); }
};

#if CVN_XEL_AVX2

template <Accuracy acc, class L>
[[gnu::always_inline]] inline L acosh_lanes(L x, typename L::M &rare) {
  const L one = k<L>(C.one);
  rare = ~((x > one) & (x <= k<L>(C.max)));
  const L xs = parked(x, rare, 2.5);
  const typename L::M large = xs >= k<L>(C.large);
  // The square root's steps take 2.5 in the large lanes, whose results they
  // discard, so that no square overflows on the way.
  const L xr = select(large, L(2.5), xs);
  const L d = xr - one;
  // x^2 - 1 as t + tl (tl = 0 but in HA).
  L t, tl = L(0.0);
  if constexpr (acc == Accuracy::HA) {
    const L p = xr * xr;
    t = p - one;
    const L eps = fma(xr, xr, -p);
    tl = eps - (one + (t - p));
  } else {
    t = fma(xr, xr, -one);
  }
  const L t_hi = masked(t, C.head_mask);
  const L t_lo = tl + (t - t_hi);
  const L y = masked(rsqrt_estimate_double(t_hi), C.seed_mask);
  const L s_hi = t_hi * y, s_lo = y * t_lo;  // the first exact
  const L e = fnma(y, s_lo, fnma(y, s_hi, one));
  const L s0 = s_hi + s_lo;
  L g;
  if constexpr (acc == Accuracy::EP) {
    g = e * fma(k<L>(C.ep_three_eighths), e, k<L>(C.ep_half));
  } else {
    const auto c = [](int i) { return k<L>(C.g[i]); };
    g = e * fma(fma(fma(fma(c(4), e, c(3)), e, c(2)), e, c(1)), e, c(0));
  }
  // u = d + sqrt(x^2 - 1) (and its low part in HA), then 1 + u.
  L u, u_lo = L(0.0);
  if constexpr (acc == Accuracy::HA) {
    const L v = d + s_hi;
    const L corr = fma(g, s0, s_lo);
    u = corr + v;
    u_lo = corr + (v - u);
  } else {
    u = d + fma(s0, g, s0);
  }
  const L big = max(one, u), small = min(one, u);
  const L w = big + small;
  const L w_hi = acc == Accuracy::EP ? w : masked(w, C.cut_mask);
  L w_lo = small + (big - w_hi);
  const L z = select(large, xs * k<L>(C.large_scale), w_hi);
  w_lo = select(large, L(0.0), w_lo);
  u_lo = select(large, L(0.0), u_lo);
  const LogReduced<L> q = log_reduce(z);
  const L K = q.E + select(large, k<L>(C.large_offset), L(0.0));
  if constexpr (acc == Accuracy::EP) {
    const L R = q.u0 + w_lo * q.r;
    L kk;
    const L T = log_row(q, K, kk);
    const auto c = [](int i) { return k<L>(kDLog.c[i - 2]); };
    return fma(R * R, fma(c(3), R, c(2)), kk * k<L>(kDLog.ln2) + (T + R));
  } else {
    const L qq = w_lo * q.r;
    const L R = q.u0 + qq;
    const L R_lo = qq - (R - q.u0);
    const L R2 = R * R;
    const L P = log_poly(R, R2);
    if constexpr (acc == Accuracy::LA) {
      L kk;
      const L T = log_row(q, K, kk);
      const L V = fma(P, R2, R_lo);
      return kk * k<L>(kDLog.ln2) + (T + (R + V));
    } else {
      L hi, lo;
      log_row_ha(q, hi, lo);
      const L H1 = fma(K, k<L>(kDLog.ln2_hi), hi);
      const L H2 = fma(K, k<L>(kDLog.ln2_lo), lo);
      const L S = H1 + R;
      const L U = fma(q.r, u_lo, R_lo);
      const L S_lo = R - (S - H1);
      return (fma(R2, P, U) + (H2 + S_lo)) + S;
    }
  }
}

struct AcoshHA : AcoshBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return acosh_lanes<Accuracy::HA>(x, rare);
  }
};
struct AcoshLA : AcoshHA {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return acosh_lanes<Accuracy::LA>(x, rare);
  }
};
struct AcoshEP : AcoshHA {
  static constexpr int unit_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return acosh_lanes<Accuracy::EP>(x, rare);
  }
};

#else

// acosh(x) for 1 < x <= DBL_MAX, in double.
double acosh_double(double x) {
  if (x < 0x1p27) {
    // d = x - 1 exact, x^2 - 1 = 2d + d^2 = t + tl (the sum's and the
    // square's errors exact), its square root s + sl with sl = (t + tl -
    // s^2)/(2s), and u = d + s with the parts that the sums lost.
    using cvn::xel::trig::product_error;
    const double d = x - 1.0, dd = d * d, t = (d + d) + dd;
    const double tl = (dd - (t - (d + d))) + product_error(f64x1(d), f64x1(d), f64x1(dd)).v;
    const double s = __builtin_sqrt(t), ss = s * s;
    const double sl = (((t - ss) - product_error(f64x1(s), f64x1(s), f64x1(ss)).v) + tl) / (s + s);
    const double u = d + s;
    const double ul = (d < s ? d - (u - s) : s - (u - d)) + sl;
    return log1p_two(u, ul);
  }
  return ln_twice(x);  // the rest, below 1/(4 x^2), is below 2^-56
}

struct AcoshCompat : AcoshBase {
  static constexpr const char *name = "vdAcoshI";
  using V = f64x1;
  using StridedV = f64x1;
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    // Ordinary: 1 < x <= DBL_MAX, by the pattern.
    rare = ~((as_int(x) > splat<L>(C.one)) & (as_int(x) < splat<L>(0x7FF0000000000000)));
    const L xs = parked(x, rare, 2.5);
    return L(acosh_double(xs.v));
  }
};
// The unit-stride kernel: no mode read, the caller's rounding and flushing,
// the x87 unit at 53 bits, one element at a time.
struct AcoshCompatUnit : AcoshCompat {
  static constexpr const char *name = "vdAcosh";
  static constexpr cvn::xel::Env env = cvn::xel::Env::caller_rounding_x87_53;
  static constexpr int unit_block = 1;
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_dAcosh, AcoshLA, AcoshHA, AcoshEP, AcoshCompatUnit,
                      AcoshCompat)
