// The exact element-wise functions bit for bit against references of their
// own: plain C arithmetic and the C library where it follows the same rule,
// the processor's maximum and minimum rule with its NaN fix-up written out,
// and MPFR's exact remainders for every quotient size.  Every slot, both
// forms, in the keep-denormals mode; zeros, infinities, NaNs, statuses,
// flags and the flushing mode are the edge-case tables' (elementwise_special.cpp).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <functional>
#include <random>

#include "kernel_calls.h"

namespace cvn::test {
namespace {

template <typename T>
bool nan(T x) {
  return x != x;
}
template <typename T>
T quiet(T x) {
  return from_bits<T>(bits(x) | (sizeof(T) == 4 ? 0x00400000u : 0x0008000000000000u));
}
// The NaN an x86 operation with a first gives: a's, else b's, made quiet.
template <typename T>
T first_nan(T a, T b) {
  return quiet(nan(a) ? a : b);
}

template <typename T>
T plus(T a, T b) {
  return nan(a) || nan(b) ? first_nan(a, b) : a + b;
}
template <typename T>
T minus(T a, T b) {
  return nan(a) || nan(b) ? first_nan(a, b) : a - b;
}
template <typename T>
T times(T a, T b) {
  return nan(a) || nan(b) ? first_nan(a, b) : a * b;
}
template <typename T>
T copy_sign(T a, T b) {
  return std::copysign(a, b);
}
template <typename T>
T next_after(T a, T b) {
  return nan(a) || nan(b) ? first_nan(a, b) : std::nextafter(a, b);
}
template <typename T>
T fdim(T a, T b) {
  if (nan(b)) return quiet(b);
  if (nan(a)) return quiet(a);
  return a > b ? a - b : T(0);
}
// One NaN: the other argument; two: b quieted; none: `pick`.
template <typename T>
T choose(T a, T b, T pick) {
  if (nan(b)) return nan(a) ? quiet(b) : a;
  if (nan(a)) return b;
  return pick;
}
template <typename T>
T fmax(T a, T b) {
  return choose(a, b, a > b ? a : b);
}
template <typename T>
T fmin(T a, T b) {
  return choose(a, b, a < b ? a : b);
}
template <typename T>
T max_mag(T a, T b) {
  const T x = std::fabs(a), y = std::fabs(b);
  return choose(a, b, x > y ? a : x < y ? b : b > a ? b : a);
}
template <typename T>
T min_mag(T a, T b) {
  const T x = std::fabs(a), y = std::fabs(b);
  return choose(a, b, x < y ? a : x > y ? b : b < a ? b : a);
}

// The remainders exactly, by MPFR (the result is representable).
template <typename T>
T mpfr_exact(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), T a, T b) {
  const T default_nan = from_bits<T>(sizeof(T) == 4 ? 0xFFC00000u : 0xFFF8000000000000u);
  if (nan(a) || nan(b)) return first_nan(a, b);
  if (b == 0 || std::isinf(a)) return default_nan;
  if (std::isinf(b)) return a;
  constexpr int digits = std::numeric_limits<T>::digits;
  mpfr_t x, y, r;
  mpfr_inits2(digits, x, y, r, (mpfr_ptr)0);
  mpfr_set_d(x, a, MPFR_RNDN);
  mpfr_set_d(y, b, MPFR_RNDN);
  f(r, x, y, MPFR_RNDN);
  const T out = (T)mpfr_get_d(r, MPFR_RNDN);
  mpfr_clears(x, y, r, (mpfr_ptr)0);
  return out;
}
template <typename T>
T remainder(T a, T b) {
  return mpfr_exact(mpfr_remainder, a, b);
}
template <typename T>
T fmod(T a, T b) {
  return mpfr_exact(mpfr_fmod, a, b);
}

// Pairs of every kind: special values, random patterns (every class), and
// ordinary values whose exponents differ by up to `spread` binades.
template <typename T>
void sample_pairs(int n, int spread, unsigned seed, std::vector<T> &a, std::vector<T> &b) {
  using B = Bits<T>;
  std::mt19937_64 rng(seed);
  const T inf = std::numeric_limits<T>::infinity();
  const T specials[] = {T(0), -T(0), inf, -inf, std::numeric_limits<T>::max(),
                        -std::numeric_limits<T>::max(), std::numeric_limits<T>::min(),
                        std::numeric_limits<T>::denorm_min(), -std::numeric_limits<T>::denorm_min(),
                        from_bits<T>(sizeof(T) == 4 ? 0x7FC01234u : 0x7FF8000000001234u),
                        from_bits<T>(sizeof(T) == 4 ? 0xFF812345u : 0xFFF0000000012345u),
                        T(1), T(-1), T(0.5), T(3), T(-3)};
  const int digits = std::numeric_limits<T>::digits;
  std::uniform_int_distribution<int> kind(0, 9), pick(0, std::size(specials) - 1);
  std::uniform_int_distribution<int> binade(-spread, spread);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  auto draw = [&](T other) -> T {
    switch (kind(rng)) {
      case 0:
        return specials[pick(rng)];
      case 1:
      case 2:
        return from_bits<T>((B)rng());
      default: {
        // Near `other` in exponent, of either sign; integers now and then.
        const int e = std::ilogb(other == 0 || !std::isfinite(other) ? T(1) : other) + binade(rng);
        T x = (T)std::ldexp(mantissa(rng), e);
        if (kind(rng) == 0) x = std::round(x) + T(kind(rng) % 2 ? 0.5 : 0);
        if (rng() & 1) x = -x;
        return x;
      }
    }
  };
  for (int i = 0; i < n; ++i) {
    const T x = kind(rng) < 5 ? (T)std::ldexp(mantissa(rng), (int)(rng() % (2 * digits)) - digits)
                              : draw(T(1));
    a.push_back(x);
    b.push_back(draw(x));
  }
}

template <typename T>
struct Exact {
  const char *name;
  std::function<T(T, T)> reference;
  int spread;  // binades between the ordinary a and b
};

template <typename T>
void check(const Exact<T> &f, int n) {
  std::vector<T> a, b;
  sample_pairs<T>(n, f.spread, 17, a, b);
  std::vector<T> want(n);
  for (int i = 0; i < n; ++i) want[i] = f.reference(a[i], b[i]);
  Reports quiet;
  for (int slot = 0; slot < 3; ++slot) {
    for (bool strided : {false, true}) {
      std::vector<T> r((size_t)n * 5, T(0)), sa((size_t)n * 3), sb((size_t)n * 2);
      for (int i = 0; i < n; ++i) sa[(size_t)i * 3] = a[i], sb[(size_t)i * 2] = b[i];
      if (strided)
        kernel_of<TwoArgumentStridedKernel<T>>(f.name, true, slot)(n, sa.data(), 3, sb.data(), 2,
                                                                   r.data(), 5);
      else
        kernel_of<TwoArgumentUnitKernel<T>>(f.name, false, slot)(n, a.data(), b.data(), r.data());
      int failures = 0;
      for (int i = 0; i < n && failures < 5; ++i) {
        const T got = r[(size_t)i * (strided ? 5 : 1)];
        if (bits(got) != bits(want[i])) {
          ++failures;
          ADD_FAILURE() << f.name << " " << kSlotNames[slot] << (strided ? " strided" : " unit")
                        << std::hexfloat << " (" << a[i] << ", " << b[i] << ") gives " << got
                        << ", want " << want[i];
        }
      }
    }
  }
}

TEST(ElementwiseExact, ArithmeticSignAndNeighbours) {
  const Exact<float> single[] = {{"sAdd", plus<float>, 30},        {"sSub", minus<float>, 30},
                                 {"sMul", times<float>, 60},       {"sCopySign", copy_sign<float>, 30},
                                 {"sNextAfter", next_after<float>, 2}};
  const Exact<double> dbl[] = {{"dAdd", plus<double>, 60},          {"dSub", minus<double>, 60},
                               {"dMul", times<double>, 500},        {"dCopySign", copy_sign<double>, 60},
                               {"dNextAfter", next_after<double>, 2}};
  for (const auto &f : single) check(f, 5000);
  for (const auto &f : dbl) check(f, 5000);
}

TEST(ElementwiseExact, DifferencesMaximaAndMinima) {
  const Exact<float> single[] = {{"sFdim", fdim<float>, 30},     {"sFmax", fmax<float>, 2},
                                 {"sFmin", fmin<float>, 2},      {"sMaxMag", max_mag<float>, 1},
                                 {"sMinMag", min_mag<float>, 1}};
  const Exact<double> dbl[] = {{"dFdim", fdim<double>, 60},    {"dFmax", fmax<double>, 2},
                               {"dFmin", fmin<double>, 2},     {"dMaxMag", max_mag<double>, 1},
                               {"dMinMag", min_mag<double>, 1}};
  for (const auto &f : single) check(f, 5000);
  for (const auto &f : dbl) check(f, 5000);
}

// Quotients of every size: near the vector paths' limits (2^12, 2^26) and
// far beyond them (the long division), divisors down to the subnormals.
TEST(ElementwiseExact, RemaindersAgreeWithMpfr) {
  for (int spread : {3, 14, 30, 200, 2100}) {
    check<float>({"sRemainder", remainder<float>, std::min(spread, 280)}, 4000);
    check<float>({"sFmod", fmod<float>, std::min(spread, 280)}, 4000);
    check<double>({"dRemainder", remainder<double>, spread}, 4000);
    check<double>({"dFmod", fmod<double>, spread}, 4000);
  }
}

}  // namespace
}  // namespace cvn::test
