// Remainder and modulus ("vsRemainder", "vsFmod", "vdRemainder", "vdFmod"),
// exact for every pair:
//   Remainder(a, b) = a - n b, n the integer nearest a / b (ties to even);
//   Fmod(a, b)      = a - t b, t = a / b truncated;
// a zero result has the sign of a.
//
// Vector paths, for quotients below 2^12 (float) or 2^26 (double) and
// divisors in a wide range (the lane test):
//   Remainder: n = the rounded quotient rounded to an integer; b = bh + bl
//     with bh of 12 (26) significant bits, so that bh n and n bl are exact
//     and so is a - bh n (a multiple of the finer grid of a and bh, below
//     2^24 (2^53) steps of it); r = (a - bh n) - n bl is then a - n b,
//     exact, and one step of |b| puts it into [-|b|/2, |b|/2] where the
//     rounded quotient missed n by one.
//   Fmod: t = trunc of the rounded quotient, r = |a| - |t| |b| in one fused
//     operation (the compatible build: (|a| - bh |t|) - |t| bl, exact in
//     the same way), plus |b| where the rounded quotient reached the next
//     integer; the sign of a OR'ed in.
// Every other lane goes to the rare-case routine: NaNs, zero and infinite
// operands by their rules (Remainder by zero reports a domain error, Fmod
// by zero or of an infinity a singularity), the others by long division in
// double precision, the step of the vector path repeated with the divisor
// scaled by powers of two.  Fmod flags every lane with an
// infinite or NaN a, so that each infinite a is reported, whatever b.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vecmath/elementwise/elementwise.h"

namespace {

using namespace cvn::xel::elementwise;
using cvn::xel::roots::integral;
using cvn::xel::roots::Toward;

// The shape of a precision's patterns.
template <typename T>
struct Shape;
template <>
struct Shape<float> {
  static constexpr int fraction = 23, bias = 127, emin = -126, emax = 127;
};
template <>
struct Shape<double> {
  static constexpr int fraction = 52, bias = 1023, emin = -1022, emax = 1023;
};

// The integer significand and unbiased exponent of a finite non-zero |x|,
// the hidden bit set (a subnormal shifted up to it).
template <typename T>
void significand(T x, Bits<T> &m, int &e) {
  using S = Shape<T>;
  using U = Bits<T>;
  constexpr U hidden = U(1) << S::fraction;
  const U mag = magnitude_bits(x);
  const int field = (int)(mag >> S::fraction);
  m = mag & (hidden - 1);
  if (field == 0) {
    e = S::emin;
    while (!(m & hidden)) m <<= 1, --e;
  } else {
    m |= hidden;
    e = field - S::bias;
  }
}

// The unbiased exponent of a finite non-zero double.
inline int exponent(double x) {
  const int field = (int)(magnitude_bits(x) >> 52);
  if (field != 0) return field - 1023;
  Bits<double> m;
  int e;
  significand(x, m, e);
  return e;
}

// x 2^k, exactly, for a result within the range.
inline double times_power_of_two(double x, int k) {
  return magnitude_bits(x) >> 52 ? of_bits<double>(bits_of(x) + (uint64_t(k) << 52))
                                 : std::scalbn(x, k);
}

// How many binades of the quotient one step of the long division takes:
// with a fused multiply-add, all but two of double precision's; without
// one, what the split of the divisor keeps exact (as in the vector path).
constexpr int kStep = CVN_XEL_AVX2 ? 51 : 25;

// x - t y for an integral t below 2^(kStep + 1), exactly where the result
// is representable: one fused operation, or the split of y into 26 high
// bits and the rest.
inline double less_multiple(double x, double t, double y) {
#if CVN_XEL_AVX2
  return std::fma(-t, y, x);
#else
  const double yh = of_bits<double>(bits_of(y) & 0xFFFFFFFFF8000000), yl = y - yh;
  return (x - yh * t) - yl * t;
#endif
}

// a rem b (nearest) or a mod b for finite non-zero a and b, |a| > |b|, by
// long division in double precision (a float pair exactly widened), up to
// kStep binades of the quotient a step: with y' the divisor scaled by a
// power of two to within kStep binades of x, t = the truncated rounded
// quotient x / y' (at most one too large) and x - t y' exact (a multiple of
// the grid of y' below y'), so that every step keeps x congruent to |a|
// modulo |b|.  The last step, of y itself, gives the lowest bit of the
// integer quotient.  The remainder lies on the grid of a or b: it narrows
// to T exactly.
template <typename T>
T long_division(T a, T b, bool nearest) {
  const double y = of_bits<T>(magnitude_bits(b));
  double x = of_bits<T>(magnitude_bits(a));
  bool odd = false;
  while (!(x < y)) {
    const int k = std::max(0, exponent(x) - exponent(y) - kStep);
    const double scaled_y = times_power_of_two(y, k);  // at most x
    double t = (double)(int64_t)(x / scaled_y);
    double r = less_multiple(x, t, scaled_y);
    if (r < 0) r += scaled_y, t -= 1;
    odd = k == 0 && ((int64_t)t & 1);
    x = r;
  }
  if (x == 0) return with_sign_of(T(0), a);
  if (nearest) {
    // 2 x against y, as x against y - x (exact where it matters: when
    // x >= y / 2, and otherwise rounded no lower than y / 2).
    const double rest = y - x;
    if (x > rest || (x == rest && odd)) x = -rest;
  }
  return (T)(bits_of(a) >> (8 * sizeof(T) - 1) ? -x : x);
}

// The default NaN of 0 / 0, with the invalid flag.
template <typename T>
T invalid() {
  return opaque(T(0)) / opaque(T(0));
}

template <typename T>
int32_t remainder_rare(const T *pa, const T *pb, T *r) {
  const T a = *pa, b = *pb;
  using S = Shape<T>;
  if (is_nan(a) || is_nan(b)) {
    *r = first_nan(a, b);
    return XEL_ERRSTATUS_NONE;
  }
  if (b == T(0)) {
    *r = invalid<T>();
    return XEL_ERRSTATUS_DOMAIN;
  }
  if (a == T(0)) {
    *r = a;
  } else if (is_infinite(a)) {
    *r = invalid<T>();
  } else if (is_infinite(b)) {
    *r = a;
  } else {
    const T ma = of_bits<T>(magnitude_bits(a)), mb = of_bits<T>(magnitude_bits(b));
    if (ma == mb) {
      *r = with_sign_of(T(0), a);
    } else if (ma < mb) {
      // |b| < 2 |a| whenever a lies in the top binade.
      const bool top = (int)(magnitude_bits(a) >> S::fraction) == S::emax + S::bias;
      const T below = ma - mb;  // exact: |b| / 2 < |a| < |b|
      *r = !top && ma + ma <= mb ? a : bits_of(a) >> (8 * sizeof(T) - 1) ? -below : below;
    } else {
      *r = long_division(a, b, true);
    }
  }
  return XEL_ERRSTATUS_NONE;
}

template <typename T>
int32_t fmod_rare(const T *pa, const T *pb, T *r) {
  const T a = *pa, b = *pb;
  if (is_nan(a) || is_nan(b)) {
    *r = first_nan(a, b);
    return XEL_ERRSTATUS_NONE;
  }
  if (b == T(0) || is_infinite(a)) {
    *r = invalid<T>();
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (is_infinite(b)) {
    *r = a;
  } else {
    const T ma = of_bits<T>(magnitude_bits(a)), mb = of_bits<T>(magnitude_bits(b));
    if (ma < mb)
      *r = a;
    else if (ma == mb)
      *r = with_sign_of(T(0), a);
    else
      *r = long_division(a, b, false);
  }
  return XEL_ERRSTATUS_NONE;
}

// The constants of a kernel's lane test: b is flagged when its magnitude
// pattern minus `offset` exceeds `limit` as a signed integer, and the lane
// when the exponent fields differ by more than `spread`.  `split` clears the
// low bits of b that leave its high part.
template <typename T>
struct Test {
  Bits<T> offset;
  std::make_signed_t<Bits<T>> limit;
  int spread;
  Bits<T> split;
};
// Remainder: |b| < 2^-103 or >= 2^116 (2^-972, 2^998); Fmod: |b| < 2^-103 or
// >= 1.125 2^126 (|b| < 2^-972 or b not finite).  In double precision the
// patterns are those of the high words with the low words all ones.
template <typename T>
constexpr Test<T> kRemainderTest{};
template <>
constexpr Test<float> kRemainderTest<float> = {0x8C000000, (int32_t)0xED7FFFFF, 11, 0xFFFFF000};
template <>
constexpr Test<double> kRemainderTest<double> = {0x8330000000000000, (int64_t)0xFB1FFFFFFFFFFFFF,
                                                 25, 0xFFFFFFFFF8000000};
template <typename T>
constexpr Test<T> kFmodTest{};
template <>
constexpr Test<float> kFmodTest<float> = {0x8C000000, (int32_t)0xF28FFFFF, 11, 0xFFFFF000};
template <>
constexpr Test<double> kFmodTest<double> = {0x8330000000000000, (int64_t)0xFCBFFFFFFFFFFFFF, 25,
                                            0xFFFFFFFFF8000000};

template <class L>
[[gnu::always_inline]] inline typename L::M flagged(L a, L b, const Test<typename L::elem> &t) {
  using T = typename L::elem;
  using I = typename L::I;
  const I mask = splat<L>(magnitude_mask<T>);
  const I ma = as_int(a) & mask, mb = as_int(b) & mask;
  const I spread = srl(ma, Shape<T>::fraction) - srl(mb, Shape<T>::fraction);
  return (mb - splat<L>(t.offset) > I(t.limit)) | (spread > I(t.spread));
}

// b = bh + bl, bh keeping the high bits of the pattern.
template <class L>
[[gnu::always_inline]] inline void split(L b, Bits<typename L::elem> mask, L &bh, L &bl) {
  bh = as_float(as_int(b) & splat<L>(mask));
  bl = b - bh;
}

// The flagged lanes compute on a = 0, b = 1, so that they raise nothing.
template <class L>
[[gnu::always_inline]] inline void ordinary(typename L::M rare, L &a, L &b) {
  a = select(rare, L(0), a);
  b = select(rare, L(1), b);
}

template <typename T, int V>
struct Remainder : Pairwise<T, 8, V> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsRemainder" : "vdRemainder";
  static constexpr Test<T> test = kRemainderTest<T>;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    rare = flagged(a, b, test);
    ordinary(rare, a, b);
    const L n = integral<Toward::current, true>(a / b);
    L bh, bl;
    split(b, test.split, bh, bl);
    L r = (a - bh * n) - n * bl;
    const I sign = splat<L>(Layout<T>::sign), mag = splat<L>(magnitude_mask<T>);
    const I rs = as_int(r) & sign;
    const L mb = as_float(as_int(b) & mag);
    const L half = mb * L(T(0.5));
    const L c = as_float(select(gt_signalling(as_float(as_int(r) & mag), half), as_int(mb), I(0)) | rs);
    r = r - c;
    return as_float(select(r == L(0), as_int(r) | (as_int(a) & sign), as_int(r)));
  }
  static int32_t callout(const T *a, const T *b, T *r) { return remainder_rare(a, b, r); }
};

template <typename T, int V>
struct Fmod : Pairwise<T, 8, V> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsFmod" : "vdFmod";
  static constexpr Test<T> test = kFmodTest<T>;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    rare = flagged(a, b, test) | not_finite(a);
    ordinary(rare, a, b);
    const I sign = splat<L>(Layout<T>::sign), mag = splat<L>(magnitude_mask<T>);
    const I sa = as_int(a) & sign;
    const L t = integral<Toward::zero>(a / b);
    const L ma = as_float(as_int(a) & mag), mb = as_float(as_int(b) & mag);
#if CVN_XEL_AVX2
    // b with the sign of a/b's sign times a's: t b' = |t| |b|.
    L r = fnma(t, as_float(as_int(b) ^ sa), ma);
#else
    const L mt = as_float(as_int(t) & mag);
    L bh, bl;
    split(mb, test.split, bh, bl);
    L r = (ma - bh * mt) - mt * bl;
#endif
    r = select(lt_signalling(r, L(0)), r + mb, r);
    return as_float(as_int(r) | sa);
  }
  static int32_t callout(const T *a, const T *b, T *r) { return fmod_rare(a, b, r); }
};

using SRemainder = Remainder<float, 32>;
using DRemainder = Remainder<double, 8>;
using SFmod = Fmod<float, 16>;
using DFmod = Fmod<double, 8>;

}  // namespace

extern "C" int32_t cvn_xel_kernel_sRemainder_callout(const float *a, const float *b, float *r) {
  return remainder_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dRemainder_callout(const double *a, const double *b, double *r) {
  return remainder_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_sFmod_callout(const float *a, const float *b, float *r) {
  return fmod_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dFmod_callout(const double *a, const double *b, double *r) {
  return fmod_rare(a, b, r);
}

CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sRemainder, SRemainder, SRemainder)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dRemainder, DRemainder, DRemainder)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sFmod, SFmod, SFmod)
CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_dFmod, DFmod, DFmod)
