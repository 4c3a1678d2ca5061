#include "support/fast_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

namespace cvn::test {

namespace {

// Each method is written once for T = double (float arguments) and
// T = long double (double arguments).
template <typename T>
constexpr T kPi = (T)3.14159265358979323846264338327950288L;
template <typename T>
constexpr T kSqrtPi = (T)1.77245385090551602729816748334114518L;
template <typename T>
constexpr T kSqrt2 = (T)1.41421356237309504880168872420969808L;
template <typename T>
constexpr T kEuler = (T)0.57721566490153286060651209008240243L;
template <typename T>
constexpr T kInf = std::numeric_limits<T>::infinity();
template <typename T>
constexpr T kNaN = std::numeric_limits<T>::quiet_NaN();
template <typename T>
constexpr T kEps = std::numeric_limits<T>::epsilon();

double exp10_of(double x) { return ::exp10(x); }
long double exp10_of(long double x) { return ::exp10l(x); }
double j0_of(double x) { return ::j0(x); }
double j1_of(double x) { return ::j1(x); }
double y0_of(double x) { return ::y0(x); }
double y1_of(double x) { return ::y1(x); }

// sin(pi r) for |r| <= 1/2 after an exact reduction of x modulo 2: the
// product pi r then keeps its relative accuracy next to every zero.
template <typename T>
T sinpi(T x) {
  T r = std::fmod(x, (T)2);  // exact
  if (r > 1) r -= 2;
  if (r < -1) r += 2;
  if (r > (T)0.5) r = 1 - r;
  if (r < (T)-0.5) r = -1 - r;
  return std::sin(kPi<T> * r);
}
template <typename T>
T cospi(T x) {
  T r = std::fabs(std::fmod(x, (T)2));
  if (r > 1) r = 2 - r;
  return std::sin(kPi<T> * ((T)0.5 - r));
}
template <typename T>
T tanpi(T x) { return sinpi(x) / cospi(x); }

// The same in degrees, reduced modulo 360 exactly and to |r| <= 90.
template <typename T>
T sind(T x) {
  T r = std::fmod(x, (T)360);
  if (r > 180) r -= 360;
  if (r < -180) r += 360;
  if (r > 90) r = 180 - r;
  if (r < -90) r = -180 - r;
  return std::sin(r * (kPi<T> / 180));
}
template <typename T>
T cosd(T x) {
  T r = std::fabs(std::fmod(x, (T)360));
  if (r > 180) r = 360 - r;
  return sind((T)90 - r);
}
template <typename T>
T tand(T x) { return sind(x) / cosd(x); }

template <typename T> T ln(T x) { return std::log(x); }
template <typename T> T exp(T x) { return std::exp(x); }
template <typename T> T exp2(T x) { return std::exp2(x); }
template <typename T> T exp10(T x) { return exp10_of(x); }
template <typename T> T expm1(T x) { return std::expm1(x); }
template <typename T> T log1p(T x) { return std::log1p(x); }
template <typename T> T log10(T x) { return std::log10(x); }
template <typename T> T log2(T x) { return std::log2(x); }
template <typename T> T logb(T x) { return std::logb(x); }
template <typename T> T inv(T x) { return 1 / x; }
template <typename T> T sqrt(T x) { return std::sqrt(x); }
template <typename T> T inv_sqrt(T x) { return 1 / std::sqrt(x); }
template <typename T> T cbrt(T x) { return std::cbrt(x); }
template <typename T> T inv_cbrt(T x) { return 1 / std::cbrt(x); }
template <typename T> T pow2o3(T x) {
  const T c = std::cbrt(x);
  return c * c;
}
template <typename T> T pow3o2(T x) { return x * std::sqrt(x); }  // NaN below 0
template <typename T> T sin(T x) { return std::sin(x); }
template <typename T> T cos(T x) { return std::cos(x); }
template <typename T> T tan(T x) { return std::tan(x); }
template <typename T> T asin(T x) { return std::asin(x); }
template <typename T> T acos(T x) { return std::acos(x); }
template <typename T> T atan(T x) { return std::atan(x); }
template <typename T> T asinpi(T x) { return std::asin(x) / kPi<T>; }
template <typename T> T acospi(T x) { return std::acos(x) / kPi<T>; }
template <typename T> T atanpi(T x) { return std::atan(x) / kPi<T>; }
template <typename T> T sinh(T x) { return std::sinh(x); }
template <typename T> T cosh(T x) { return std::cosh(x); }
template <typename T> T tanh(T x) { return std::tanh(x); }
template <typename T> T asinh(T x) { return std::asinh(x); }
template <typename T> T acosh(T x) { return std::acosh(x); }
template <typename T> T atanh(T x) { return std::atanh(x); }
template <typename T> T erf(T x) { return std::erf(x); }
template <typename T> T erfc(T x) { return std::erfc(x); }
template <typename T> T lgamma(T x) { return std::lgamma(x); }
template <typename T> T tgamma(T x) { return std::tgamma(x); }

// e^(x^2) erfc(x): x^2 split into a rounded head and its exact tail, so
// that e^(x^2) keeps its relative accuracy; from 10 (double) or 100 (long
// double) the asymptotic series, 12 terms, the next below 2^-60 (2^-140).
template <typename T>
T erfcx(T x) {
  if (x > (sizeof(T) == sizeof(double) ? 10 : 100)) {
    const T s = 2 * x * x;
    T t = 1;
    for (int n = 12; n >= 1; --n) t = 1 - (2 * n - 1) * t / s;
    return t / (kSqrtPi<T> * x);
  }
  const T hi = x * x, lo = std::fma(x, x, -hi);
  return std::exp(hi) * std::exp(lo) * std::erfc(x);
}

// Phi(x) = erfc(-x / sqrt 2) / 2; doubles take MPFR below -1, where the
// rounding of the scaled argument would show.
template <typename T>
T normal_cdf(T x) { return (T)0.5 * std::erfc(-x / kSqrt2<T>); }

// y >= 0 with erfc(y) = z (0 < z <= 1/2): Newton's method on ln erfc,
// concave and decreasing, from sqrt(-ln z), which lies above the root
// (erfc y < e^(-y^2)), so that every step stays above it.
template <typename T>
T erfc_root(T z) {
  const T lz = std::log(z);
  T y = std::sqrt(-lz);
  for (int i = 0; i < 60; ++i) {
    const T e = std::erfc(y);
    const T step = (std::log(e) - lz) * e / (-2 / kSqrtPi<T> * std::exp(-y * y));
    y -= step;
    if (!(std::fabs(step) > 4 * kEps<T> * y)) break;
  }
  return y;
}

// erfinv(a) for 0 <= a < 1/2: the series below 2^-8 (the next term below
// 2^-72 of the sum), Newton's method on erf above it.
template <typename T>
T erf_root(T a) {
  const T z = kSqrtPi<T> / 2 * a, z2 = z * z;
  // erfinv(a) = z (1 + z^2/3 + 7 z^4/30 + 127 z^6/630 + ...).
  T y = z * (1 + z2 * ((T)1 / 3 + z2 * ((T)7 / 30 + z2 * ((T)127 / 630))));
  if (a < (T)0x1p-8) return y;
  for (int i = 0; i < 60; ++i) {
    const T step = (std::erf(y) - a) / (2 / kSqrtPi<T> * std::exp(-y * y));
    y -= step;
    if (!(std::fabs(step) > 4 * kEps<T> * y)) break;
  }
  return y;
}

template <typename T>
T erfinv(T x) {
  const T a = std::fabs(x);
  if (!(a <= 1)) return kNaN<T>;
  if (a == 1) return std::copysign(kInf<T>, x);
  return std::copysign(a < (T)0.5 ? erf_root(a) : erfc_root(1 - a), x);  // 1 - a exact
}

// erfcinv(z) for 0 < z <= 1.
template <typename T>
T erfcinv_small(T z) { return z > (T)0.5 ? erf_root(1 - z) : erfc_root(z); }

template <typename T>
T erfcinv(T x) {
  if (!(x >= 0 && x <= 2)) return kNaN<T>;
  if (x == 0) return kInf<T>;
  if (x == 2) return -kInf<T>;
  return x > 1 ? -erfcinv_small(2 - x) : erfcinv_small(x);  // 2 - x exact
}

template <typename T>
T normal_cdf_inverse(T p) {
  if (!(p >= 0 && p <= 1)) return kNaN<T>;
  return -kSqrt2<T> * erfcinv(2 * p);
}

// E1(x): the series -gamma - ln x + sum (-1)^(k+1) x^k / (k k!) up to 1, the
// continued fraction e^-x / (x + 1 - 1/(x + 3 - 4/(x + 5 - ...))) above
// (Lentz's method).
template <typename T>
T expint1(T x) {
  if (!(x > 0)) return x == 0 ? kInf<T> : kNaN<T>;
  if (x <= 1) {
    T sum = 0, term = 1;
    for (int k = 1; k < 60; ++k) {
      term *= -x / k;
      const T t = term / k;
      sum -= t;
      if (std::fabs(t) < kEps<T> / 8 * std::fabs(sum)) break;
    }
    return -kEuler<T> - std::log(x) + sum;
  }
  T b = x + 1, c = 1 / std::numeric_limits<T>::min(), d = 1 / b, h = d;
  for (int i = 1; i < 10000; ++i) {
    const T an = -(T)i * i;
    b += 2;
    d = 1 / (an * d + b);
    c = b + an / c;
    const T del = c * d;
    h *= del;
    if (std::fabs(del - 1) < kEps<T> / 4) break;
  }
  return h * std::exp(-x);
}

// I0 and I1 from their series of positive terms, (x/2)^order times the sum
// over k of (x^2/4)^k / (k! (k + order)!).
template <typename T>
T bessel_i(T x, int order) {
  if (std::fabs(x) > 800) return order == 0 ? kInf<T> : std::copysign(kInf<T>, x);
  const T q = x * x / 4;
  T term = order == 0 ? 1 : x / 2, sum = term;
  for (int k = 1; k < 2000; ++k) {
    term *= q / ((T)k * (k + order));
    sum += term;
    if (k > std::fabs(x) && std::fabs(term) < kEps<T> / 8 * std::fabs(sum)) break;
  }
  return sum;
}
template <typename T> T i0(T x) { return bessel_i(x, 0); }
template <typename T> T i1(T x) { return bessel_i(x, 1); }

bool phi_tail(double x, Elem e) { return e == Elem::f64 && x < -1; }
// lgamma's negative zeros: one in each unit interval down to where they
// lie closer to the integers than the spacing of the arguments.
bool lgamma_zeros(double x, Elem e) { return x < -2 && x > (e == Elem::f32 ? -12 : -20); }

template <double (*F)(double)>
double as_single(double x) { return F(x); }

const std::map<std::string, FastReference> &references() {
  using LD = long double;
  static const std::map<std::string, FastReference> table = {
      {"Ln", {ln<double>, ln<LD>}},
      {"Exp", {exp<double>, exp<LD>}},
      {"Exp2", {exp2<double>, exp2<LD>}},
      {"Exp10", {exp10<double>, exp10<LD>}},
      {"Expm1", {expm1<double>, expm1<LD>}},
      {"Log1p", {log1p<double>, log1p<LD>}},
      {"Log10", {log10<double>, log10<LD>}},
      {"Log2", {log2<double>, log2<LD>}},
      {"Logb", {logb<double>, logb<LD>}},
      {"Inv", {inv<double>, inv<LD>}},
      {"Sqrt", {sqrt<double>, sqrt<LD>}},
      {"InvSqrt", {inv_sqrt<double>, inv_sqrt<LD>}},
      {"Cbrt", {cbrt<double>, cbrt<LD>}},
      {"InvCbrt", {inv_cbrt<double>, inv_cbrt<LD>}},
      {"Pow2o3", {pow2o3<double>, pow2o3<LD>}},
      {"Pow3o2", {pow3o2<double>, pow3o2<LD>}},
      {"Sin", {sin<double>, sin<LD>}},
      {"Cos", {cos<double>, cos<LD>}},
      {"Tan", {tan<double>, tan<LD>}},
      {"Sinpi", {sinpi<double>, sinpi<LD>, nullptr, true}},
      {"Cospi", {cospi<double>, cospi<LD>, nullptr, true}},
      {"Tanpi", {tanpi<double>, tanpi<LD>, nullptr, true}},
      {"Sind", {sind<double>, sind<LD>, nullptr, true}},
      {"Cosd", {cosd<double>, cosd<LD>, nullptr, true}},
      {"Tand", {tand<double>, tand<LD>, nullptr, true}},
      {"Asin", {asin<double>, asin<LD>}},
      {"Acos", {acos<double>, acos<LD>}},
      {"Atan", {atan<double>, atan<LD>}},
      {"Asinpi", {asinpi<double>, asinpi<LD>}},
      {"Acospi", {acospi<double>, acospi<LD>}},
      {"Atanpi", {atanpi<double>, atanpi<LD>}},
      {"Sinh", {sinh<double>, sinh<LD>}},
      {"Cosh", {cosh<double>, cosh<LD>}},
      {"Tanh", {tanh<double>, tanh<LD>}},
      {"Asinh", {asinh<double>, asinh<LD>}},
      {"Acosh", {acosh<double>, acosh<LD>}},
      {"Atanh", {atanh<double>, atanh<LD>}},
      {"Erf", {erf<double>, erf<LD>}},
      {"Erfc", {erfc<double>, erfc<LD>}},
      {"Erfcx", {erfcx<double>, erfcx<LD>}},
      {"CdfNorm", {normal_cdf<double>, normal_cdf<LD>, phi_tail}},
      {"ErfInv", {erfinv<double>, erfinv<LD>}},
      {"ErfcInv", {erfcinv<double>, erfcinv<LD>}},
      {"CdfNormInv", {normal_cdf_inverse<double>, normal_cdf_inverse<LD>}},
      // The special functions: their double forms rank floats; doubles take
      // MPFR alone.
      {"LGamma", {lgamma<double>, nullptr, lgamma_zeros}},
      {"TGamma", {tgamma<double>, nullptr}},
      {"ExpInt1", {expint1<double>, nullptr}},
      {"I0", {i0<double>, nullptr}},
      {"I1", {i1<double>, nullptr}},
      {"J0", {as_single<j0_of>, nullptr}},
      {"J1", {as_single<j1_of>, nullptr}},
      {"Y0", {as_single<y0_of>, nullptr}},
      {"Y1", {as_single<y1_of>, nullptr}},
  };
  return table;
}

// The x87 format spelled out: a 64-bit significand with its leading bit,
// then the sign and the 15-bit exponent (bias 16383).  The library's ilogbl
// and scalbnl cost more than all the rest of a measurement.
int exponent_of(long double x) {
  uint16_t top;
  std::memcpy(&top, reinterpret_cast<const char *>(&x) + 8, sizeof top);
  return (top & 0x7fff) - 16383;
}
int exponent_of(double x) { return (int)((std::bit_cast<uint64_t>(x) >> 52) & 0x7ff) - 1023; }

template <typename T>
T power_of_two(int e);
template <>
long double power_of_two<long double>(int e) {
  long double x = 0;
  const uint64_t significand = uint64_t(1) << 63;
  const uint16_t top = (uint16_t)(e + 16383);
  std::memcpy(reinterpret_cast<char *>(&x), &significand, sizeof significand);
  std::memcpy(reinterpret_cast<char *>(&x) + 8, &top, sizeof top);
  return x;
}
template <>
double power_of_two<double>(int e) { return std::bit_cast<double>((uint64_t)(e + 1023) << 52); }

bool is_power_of_two(double x) { return (std::bit_cast<uint64_t>(x) & ((uint64_t(1) << 52) - 1)) == 0; }
bool is_power_of_two(long double x) {
  uint64_t significand;
  std::memcpy(&significand, &x, sizeof significand);
  return significand == uint64_t(1) << 63;
}

template <typename T>
T inverse_ulp_of(T exact, Elem elem, double floor) {
  const int precision = elem == Elem::f32 ? 24 : 53;
  const int min_ulp_exp = elem == Elem::f32 ? -149 : -1074;
  const int max_ulp_exp = elem == Elem::f32 ? 128 - 24 : 1024 - 53;
  // At a power of two the exact value may lie just below it: the ulp of
  // the binade below, which can only over-state the error.
  const int binade = exponent_of(exact) - (is_power_of_two(exact) ? 1 : 0);
  int ulp_exp = std::clamp(binade + 1 - precision, min_ulp_exp, max_ulp_exp);
  if (floor > 0)
    ulp_exp = std::max(ulp_exp, std::clamp(std::ilogb(floor) + 1 - precision, min_ulp_exp, max_ulp_exp));
  return power_of_two<T>(-ulp_exp);
}

}  // namespace

const FastReference *fast_reference(const std::string &name) {
  const auto it = references().find(name.substr(1));
  return it == references().end() ? nullptr : &it->second;
}

std::array<const FastReference *, 2> fast_references_of_two(const std::string &name) {
  const std::string base = name.substr(1);
  const char prefix[2] = {name[0] == 'c' ? 's' : name[0] == 'z' ? 'd' : name[0], 0};
  auto of = [&](const char *part) { return fast_reference(std::string(prefix) + part); };
  if (base == "SinCos") return {of("Sin"), of("Cos")};
  if (base == "SinCospi") return {of("Sinpi"), of("Cospi")};
  if (base == "CIS") return {of("Cos"), of("Sin")};
  return {nullptr, nullptr};
}

bool ranks(double exact, Elem elem) {
  (void)elem;  // doubles serve float arguments only
  return std::isfinite(exact) && exact != 0 && std::isfinite((float)exact);
}

bool ranks(long double exact, Elem elem) {
  if (!std::isfinite(exact) || exact == 0) return false;
  return elem == Elem::f32 ? std::isfinite((float)exact) : std::isfinite((double)exact);
}

double inverse_ulp(double exact, Elem elem, double floor) { return inverse_ulp_of(exact, elem, floor); }
long double inverse_ulp(long double exact, Elem elem, double floor) {
  return inverse_ulp_of(exact, elem, floor);
}

}  // namespace cvn::test
