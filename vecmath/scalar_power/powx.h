// The front of the Powx kernels, r[i] = a[i]^b for one exponent b by value.
//
// Before any arithmetic the exponent's bit pattern picks a road: a fill with
// 1.0 (b = +-0), a bit copy (b = 1), a chain of products a a ... a rounded
// left to right (b = 2..9), such a chain followed by the Inv kernel of the
// slot on the result in place (b = -2..-4), or the whole call handed to the
// reciprocal, root or fractional-power kernel of the slot (b = -1, 0.5,
// -0.5, 1.5, and in EP 1/3, -1/3, 2/3), which then sets its own environment
// and reports under its own name.  Which of these a slot has is the table
// below; every other exponent takes the slot's general path.
//
// The negative chains keep the reciprocal of the chained power wherever
// that power is a normal number.  A finite non-zero base whose power leaves
// the normal range would otherwise come back as +-Inf with a zero-argument
// report, as 0 where a^b is a subnormal, or with the lost bits of a
// subnormal power: such lanes are computed on the base scaled into [1/2, 1),
// whose chain and reciprocal are exact in range, and scaled back by one
// product, so they get a^b rounded once (+-Inf or 0 only where a^b is), and
// the Inv kernel sees 1.0 in their place.
#pragma once

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "cvn_xel.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/scalar_power/powx_rare.h"

extern "C" [[noreturn]] void cvn_xel_kernel_missing(const char *kernel);

namespace cvn::xel::powx {

enum class Road { fill, copy, chain, negative, delegate, general };
enum class Target { none, Inv, Sqrt, InvSqrt, Cbrt, InvCbrt, Pow2o3, Pow3o2 };

constexpr unsigned LA = 1u << XEL_SLOT_LA, HA = 1u << XEL_SLOT_HA, EP = 1u << XEL_SLOT_EP;

struct Row {
  uint32_t single;
  uint64_t dbl;
  unsigned slots;
  Road road;
  int k;  // the chain's length
  Target target;
};

// The special exponents in the order they are tested.
inline constexpr Row kRows[] = {
    {0x00000000, 0x0000000000000000, LA | HA | EP, Road::fill, 0, Target::none},
    {0x80000000, 0x8000000000000000, LA | HA | EP, Road::fill, 0, Target::none},
    {0x3F800000, 0x3FF0000000000000, LA | HA | EP, Road::copy, 0, Target::none},
    {0x40000000, 0x4000000000000000, LA | HA | EP, Road::chain, 2, Target::none},
    {0x40400000, 0x4008000000000000, LA | EP, Road::chain, 3, Target::none},
    {0x40800000, 0x4010000000000000, LA | EP, Road::chain, 4, Target::none},
    {0x40A00000, 0x4014000000000000, LA | EP, Road::chain, 5, Target::none},
    {0x40C00000, 0x4018000000000000, LA | EP, Road::chain, 6, Target::none},
    {0x40E00000, 0x401C000000000000, LA | EP, Road::chain, 7, Target::none},
    {0x41000000, 0x4020000000000000, LA | EP, Road::chain, 8, Target::none},
    {0x41100000, 0x4022000000000000, LA | EP, Road::chain, 9, Target::none},
    {0xBF800000, 0xBFF0000000000000, LA | HA | EP, Road::delegate, 0, Target::Inv},
    {0xC0000000, 0xC000000000000000, LA | EP, Road::negative, 2, Target::Inv},
    {0xC0400000, 0xC008000000000000, LA | EP, Road::negative, 3, Target::Inv},
    {0xC0800000, 0xC010000000000000, LA | EP, Road::negative, 4, Target::Inv},
    {0x3F000000, 0x3FE0000000000000, LA | HA | EP, Road::delegate, 0, Target::Sqrt},
    {0xBF000000, 0xBFE0000000000000, LA | HA | EP, Road::delegate, 0, Target::InvSqrt},
    {0x3EAAAAAB, 0x3FD5555555555555, EP, Road::delegate, 0, Target::Cbrt},
    {0xBEAAAAAB, 0xBFD5555555555555, EP, Road::delegate, 0, Target::InvCbrt},
    {0x3F2AAAAB, 0x3FE5555555555555, EP, Road::delegate, 0, Target::Pow2o3},
    {0x3FC00000, 0x3FF8000000000000, LA | HA | EP, Road::delegate, 0, Target::Pow3o2},
};

// The road of exponent b in slot `slot`: the first matching row of the
// slot, or the general path.
template <typename T>
inline Row route(T b, int slot) {
  for (const Row &row : kRows) {
    if (!(row.slots & (1u << slot))) continue;
    if constexpr (sizeof(T) == 4) {
      if (std::bit_cast<uint32_t>(b) == row.single) return row;
    } else {
      if (std::bit_cast<uint64_t>(b) == row.dbl) return row;
    }
  }
  return {0, 0, 0, Road::general, 0, Target::none};
}

// a^(1/2) and a^(-1/2) of a = -0 are +0 and +Inf by C's pow (the exponent
// is no odd integer), where the square root keeps the zero's sign: after the
// Sqrt (InvSqrt) kernel, a result of -0 (-Inf), which only -0 gives (or a
// negative subnormal flushed to it), becomes +0 (+Inf).  The InvSqrt
// kernel's report of the pole stands.
template <typename T>
void unsign_zero_powers(int n, T *r, int incr, bool root) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  const U sign = U(1) << (8 * sizeof(T) - 1);
  const U from = root ? sign : std::bit_cast<U>(-std::numeric_limits<T>::infinity());
  for (int i = 0; i < n; ++i) {
    T &v = r[(int64_t)i * incr];
    if (std::bit_cast<U>(v) == from) v = std::bit_cast<T>(U(from & ~sign));
  }
}

// The kernel-table record of a delegation target.
template <typename T, bool strided>
const cvn_xel_kernel *target_table(Target t) {
#define CVN_POWX_TARGET(F)                                                      \
  case Target::F:                                                               \
    if constexpr (sizeof(T) == 4)                                               \
      return strided ? cvn_xel_kernel_s##F##I_ttab : cvn_xel_kernel_s##F##_ttab; \
    else                                                                        \
      return strided ? cvn_xel_kernel_d##F##I_ttab : cvn_xel_kernel_d##F##_ttab;
  switch (t) {
    CVN_POWX_TARGET(Inv)
    CVN_POWX_TARGET(Sqrt)
    CVN_POWX_TARGET(InvSqrt)
    CVN_POWX_TARGET(Cbrt)
    CVN_POWX_TARGET(InvCbrt)
    CVN_POWX_TARGET(Pow2o3)
    CVN_POWX_TARGET(Pow3o2)
    case Target::none:
      break;
  }
#undef CVN_POWX_TARGET
  return nullptr;
}

template <typename T>
using UnitCall = void (*)(int, const T *, T *);
template <typename T>
using StridedCall = void (*)(int, const T *, int, T *, int);

// The power chain a a ... a (k factors), each product rounded; no lane is
// flagged and nothing is reported.
template <typename T>
struct Chain : Defaults<T> {
  static constexpr const char *name = "";
  static constexpr bool flags_lanes = false;
  static constexpr int unit_block = 32 / sizeof(T) * 2;
  static constexpr int strided_block = 32 / sizeof(T);
  int k;
  template <class L>
  L compute(L x, typename L::M &rare) const {
    rare = typename L::M();
    L p = x * x;
    for (int i = 2; i < k; ++i) p = p * x;
    return p;
  }
  static int32_t callout(const T *, T *) { return 0; }
};

// x 2^e rounded once, for x a normal number.
template <typename T>
T scale_by(T x, int e) {
  using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  constexpr int fraction = sizeof(T) == 4 ? 23 : 52, bias = sizeof(T) == 4 ? 127 : 1023;
  const Bits xb = std::bit_cast<Bits>(x);
  const int t = (int)((xb >> fraction) & (2 * bias + 1)) - bias + e;  // the exponent of the result
  const T largest = simd::opaque(std::numeric_limits<T>::max());
  const T smallest = simd::opaque(std::numeric_limits<T>::min());
  if (t > bias) return x * largest * largest;  // +-Inf with overflow raised
  const Bits with = [&](int exponent) {
    return (xb & ~(Bits(2 * bias + 1) << fraction)) | (Bits(exponent + bias) << fraction);
  }(t >= 1 - bias ? t : 1 - bias);
  if (t >= 1 - bias) return std::bit_cast<T>(with);
  const int K = 1 - bias - t;  // the rest of the scaling, into the subnormals
  if (K > fraction + 2) {  // below half the smallest subnormal: +-0, underflow raised
    const T zero = smallest * smallest;
    return x < 0 ? -zero : zero;
  }
  return std::bit_cast<T>(with) * std::bit_cast<T>(Bits(bias - K) << fraction);
}

// a^-k for finite non-zero a whose power a^k is not normal: the base scaled
// to m in [1/2, 1), m^k chained (normal and exact in range), its reciprocal
// and the scale 2^(-k e) applied last.
template <typename T>
T negative_power_beyond(T a, int k) {
  int e;
  const T m = std::frexp(a, &e);
  T p = m * m;
  for (int i = 2; i < k; ++i) p = p * m;
  return scale_by(simd::opaque(T(1)) / p, -k * e);
}

template <typename T>
bool normal_power(T a, int k) {
  T p = a * a;
  for (int i = 2; i < k; ++i) p = p * a;
  const T q = p < 0 ? -p : p;
  return q >= std::numeric_limits<T>::min() && q <= std::numeric_limits<T>::max();
}

// The elements of a negative-power call whose power leaves the normal
// range: their indices and results.  Read before anything is written.
template <typename T>
struct Beyond {
  std::vector<std::pair<int64_t, T>> items;
  void scan(int n, const T *a, int64_t inca, int k, bool flushing) {
    for (int64_t i = 0; i < n; ++i) {
      const T x = a[i * inca];
      const T ax = x < 0 ? -x : x;
      if (!(ax > 0) || ax == std::numeric_limits<T>::infinity()) continue;  // 0, Inf, NaN
      if (flushing && ax < std::numeric_limits<T>::min()) continue;         // read as zero
      if (normal_power(x, k)) continue;
      items.emplace_back(i, negative_power_beyond(x, k));
    }
  }
};

// One kernel of slot `slot`.  General is the policy of the general path
// (holding b), or void where that path is not built.
template <typename T, int slot, class General>
struct Kernel {
  static void fill(int n, T *r, int64_t incr) {
    for (int64_t i = 0; i < n; ++i) r[i * incr] = T(1);
  }
  static void copy(int n, const T *a, int64_t inca, T *r, int64_t incr) {
    for (int64_t i = 0; i < n; ++i) std::memcpy(&r[i * incr], &a[i * inca], sizeof(T));
  }

  static void general(int n, const T *a, int inca, T b, T *r, int incr, bool strided,
                      const char *kernel) {
    if constexpr (std::is_void_v<General>) {
      (void)n, (void)a, (void)inca, (void)b, (void)r, (void)incr, (void)strided;
      cvn_xel_kernel_missing(kernel);
    } else {
      General f;
      f.b = b;
      if (!strided) return cvn::xel::unit<General>(n, a, r, f);
      // Both increments 1 went to the unit-stride kernel before the front.
      const FpState s = enter_fp<General::env>();
      strided_loop(f, n, VectorsOf<General>{{a}, {inca}, {r}, {incr}},
                   (s.mode & XEL_MODE_ERRMODE_BITS) == XEL_ERRMODE_NOERR);
      leave_fp(s);
    }
  }

  static void run(int n, const T *a, int inca, T b, T *r, int incr, bool strided,
                  const char *kernel) {
    const Row row = route(b, slot);
    switch (row.road) {
      case Road::delegate:
        if (strided)
          reinterpret_cast<StridedCall<T>>(target_table<T, true>(row.target)[slot])(n, a, inca, r,
                                                                                   incr);
        else
          reinterpret_cast<UnitCall<T>>(target_table<T, false>(row.target)[slot])(n, a, r);
        if (row.target == Target::Sqrt || row.target == Target::InvSqrt)
          unsign_zero_powers(n, r, strided ? incr : 1, row.target == Target::Sqrt);
        return;
      case Road::general:
        return general(n, a, inca, b, r, incr, strided, kernel);
      default:
        break;
    }
    const FpState s = enter_fp<Env::thread_mode>();
    Beyond<T> beyond;
    if (row.road == Road::fill) {
      fill(n, r, incr);
    } else if (row.road == Road::copy) {
      copy(n, a, inca, r, incr);
    } else {
      if (row.road == Road::negative)
        beyond.scan(n, a, inca, row.k,
                    (s.mode & XEL_MODE_DENORMAL_BITS) == XEL_DENORMAL_FLUSH);
      const Chain<T> f{{}, row.k};
      if (n > 0) {
        if (strided)
          strided_loop(f, n, VectorsOf<Chain<T>>{{a}, {inca}, {r}, {incr}}, false);
        else
          unit_loop(f, n, VectorsOf<Chain<T>>{{a}, {1}, {r}, {1}}, false);
      }
      for (const auto &item : beyond.items) r[item.first * incr] = T(1);
    }
    leave_fp(s);
    if (row.road != Road::negative) return;
    if (strided)
      reinterpret_cast<StridedCall<T>>(target_table<T, true>(Target::Inv)[slot])(n, r, incr, r,
                                                                                incr);
    else
      reinterpret_cast<UnitCall<T>>(target_table<T, false>(Target::Inv)[slot])(n, r, r);
    for (const auto &item : beyond.items) r[item.first * incr] = item.second;
  }
};

// What the general paths share: the exponent, the reported name, the
// slot's rare-case routine (given a copy of b), elements per pass.
template <typename T, int32_t (*rare_case)(const T *, const T *, T *), int block>
struct GeneralPath : Defaults<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsPowx" : "vdPowx";
  static constexpr int unit_block = block;
  static constexpr int strided_block = block;
  T b;

  int32_t callout(const T *x, T *y) const {
    const T copy = b;
    return rare_case(x, &copy, y);
  }

  // The lanes that no vector path computes: a base that is not a positive
  // normal number (in single precision also the largest float), and every
  // lane when b is not finite (in double also when |b| >= 2^1017).
  template <class L>
  typename L::M outside(L a) const {
    using I = typename L::I;
    typename L::M rare;
    if constexpr (sizeof(T) == 4) {
      rare = (as_int(a) - I((int32_t)0x80800000)) > I(-16777218);
      if ((std::bit_cast<uint32_t>(b) & 0x7FFFFFFF) >= 0x7F800000) rare = I(0) > I(-1);
    } else {
      const I h = srl(as_int(a), 32);
      rare = (h < I((int64_t)0x00100000)) | (h > I((int64_t)0x7FEFFFFF));
      if (((std::bit_cast<uint64_t>(b) >> 32) & 0x7FFFFFFF) >= 0x7F800000) rare = I(0) > I(-1);
    }
    return rare;
  }
};

// ln a for the positive normal doubles a of lanes D: ln a = e ln 2 +
// ln(512/R or 1024/R) + ln(1 + u), R the integer nearest 1/m, m the
// fraction of a under 2^-10 (in the AVX2 build from the processor's
// estimate, in the compatible build by division), u = R m - 1 exact, the
// logarithm of R from the dLn table and ln(1 + u) - u a polynomial of
// degree 3 (quartic) or 2 in u times u^2.
template <class D, bool quartic>
D ln_by_reciprocal(D A) {
  using DI = typename D::I;
  const auto k = [](uint64_t bits) { return D::from_bits(bits); };
  const D m = as_float((as_int(A) & DI((int64_t)0x000FFFFFFFFFFFFF)) | DI((int64_t)0x3F50000000000000));
  // 1/m lies in (512, 1024]; an estimate within 1.5 2^-12 of it rounds
  // into [512, 1024], the rows of the table.
#if CVN_XEL_AVX2
  const D R = round_even(reciprocal_estimate(m));
#else
  const D R = (D(1.0) / m + k(0x4338000000000000)) - k(0x4338000000000000);
#endif
  const D u = mul_add(R, m, D(-1.0));
  const D E = to_double(srl(as_int(A), 52));
  const D e = E - select(as_int(R) > as_int(D(724.0)), D(1023.0), D(1022.0));
  const DI row = (as_int(R + D(0x1p52)) & DI(0x7FF)) - DI(512);
  D q = k(0x3FD55555555543C5);
  if constexpr (quartic) q = mul_add(k(0xBFD0000148058EE1), u, q);
  q = mul_add(q, u, k(0xBFDFFFFFFFFFF81F));
  return ((u + (u * u) * q) + gather(explog::doubles(explog::dln_bits), row)) +
         e * k(0x3FE62E42FEFA39EF);
}

// e^y for |y| below 1022 ln 2 from a table of 2048 rows T[j] about
// 2^(j/2048): t = y 2048/ln 2 = N + f, N = floor(t) (t - 1 for odd integer
// t), f in [0, 1]; e^y = 2^(N >> 11) T[N mod 2048] (1 + c f), the exponent
// added as an integer.
template <class D>
D exp_by_chord(D y, const uint64_t *table) {
  using DI = typename D::I;
  const auto k = [](uint64_t bits) { return D::from_bits(bits); };
  const D t = y * k(0x40A71547652B82FE);
  const D S = (t - D(0.5)) + k(0x4338000000000000);
  const D p = (t - (S - k(0x4338000000000000))) * k(0x3F362F3904051FA1);
  const D T = gather(explog::doubles(table), as_int(S) & DI(2047));
  const D z = mul_add(p, T, T);
  return as_float(as_int(z) + sll(srl(as_int(S), 11), 52));
}

// The exported pair of kernels of one slot: the strided kernel hands a call
// with both increments 1 to the unit-stride record before looking at b.
#define CVN_POWX_KERNELS(t, T, suffix, slot, General)                                        \
  extern "C" void cvn_xel_kernel_##t##Powx##suffix(int n, const T *a, T b, T *r) {           \
    cvn::xel::powx::Kernel<T, slot, General>::run(n, a, 1, b, r, 1, false,                   \
                                                  "cvn_xel_kernel_" #t "Powx" #suffix);      \
  }                                                                                          \
  extern "C" void cvn_xel_kernel_##t##PowxI##suffix(int n, const T *a, int inca, T b, T *r,  \
                                                    int incr) {                              \
    if (inca == 1 && incr == 1)                                                              \
      return reinterpret_cast<void (*)(int, const T *, T, T *)>(                             \
          cvn_xel_kernel_##t##Powx_ttab[slot])(n, a, b, r);                                  \
    cvn::xel::powx::Kernel<T, slot, General>::run(n, a, inca, b, r, incr, true,              \
                                                  "cvn_xel_kernel_" #t "PowxI" #suffix);     \
  }

// Marks the two kernels of a slot whose general path is still a placeholder:
// hidden aliases cvn_partial_<kernel>, which tools/status lists beside the
// missing slots.
#define CVN_POWX_PARTIAL(t, T, suffix)                                                       \
  extern "C" [[gnu::visibility("hidden")]] void cvn_partial_cvn_xel_kernel_##t##Powx##suffix( \
      int, const T *, T, T *) __attribute__((alias("cvn_xel_kernel_" #t "Powx" #suffix)));  \
  extern "C" [[gnu::visibility("hidden")]] void                                              \
      cvn_partial_cvn_xel_kernel_##t##PowxI##suffix(int, const T *, int, T, T *, int)        \
          __attribute__((alias("cvn_xel_kernel_" #t "PowxI" #suffix)));

}  // namespace cvn::xel::powx
