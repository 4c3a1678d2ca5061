// Linear fraction ("vsLinearFrac", "vdLinearFrac"):
//   r = (scalea a + shifta) / (scaleb b + shiftb),
// every product and sum rounded on its own, in the order written.
//
// The quotient is the numerator times z(d), a corrected estimate of 1/d for
// the denominator d:
//   float:  y the processor's estimate (relative error e <= 1.5 2^-12),
//           z = (y + y) - y (y d) = (1 - e^2) / d, about one ulp;
//   double: y from the float estimate of the top 20 fraction bits of d, with
//           d's exponent and sign put in by integer arithmetic on the high
//           word (e below 1.5 2^-12 + 2^-19); with e = 1 - d y,
//           z = (e e + e) y + y = (1 - e^3) / d, about 2^-34.
// The estimates hold for denominators of normal magnitude below 2^126
// (float, less the margin within which a low estimate of 1/d would be
// tiny, and flushed) or 2^1022 (double); every other denominator (zeros,
// subnormals, huge ones, infinities, NaNs) is flagged and its element
// divided, correctly rounded: x/+-0 = +-Inf (0/0 a NaN), x/+-Inf = +-0.
//
// A unit-stride call picks its passes once, by the scalars: scaleb == 0
// gives r = (scalea a + shifta) q with q = 1 / shiftb divided once (b is
// not read); else scalea == 0 gives r = shifta z(d) (a is not read); else
// r = z(d) (scalea a + shifta).  The strided kernels take every element
// through the last formula, two elements at a time.  The double kernels
// never read the thread's mode: they run without flushing, whatever it
// says.  Nothing is reported.
//
// The compatible build divides where this one estimates: the float kernels
// take y = 1/d correctly rounded and the same correction, the double
// unit-stride kernel divides each quotient, and the double strided kernel
// keeps the recipe with the float estimate replaced by a float division.
// All of its kernels follow the thread's mode.
#include "vecmath/elementwise/elementwise.h"

namespace {

using namespace cvn::xel::elementwise;
using cvn::xel::in_environment;
using cvn::xel::VectorsOf;

template <typename T>
struct Scalars {
  T scalea, shifta, scaleb, shiftb;
};

// The magnitudes the estimates serve: [2^-126, 2^126 (1 - 2^-11)) for float,
// [2^-1022, 2^1022) for double.
template <typename T>
struct Served;
template <>
struct Served<float> {
  static constexpr uint32_t lo = 0x00800000, hi = 0x7E7FE000;
};
template <>
struct Served<double> {
  static constexpr uint64_t lo = 0x0010000000000000, hi = 0x7FD0000000000000;
};

// d, with the lanes outside the served magnitudes flagged and set to 1, so
// that the estimate raises nothing on them.
template <class L>
[[gnu::always_inline]] inline L served(L d, typename L::M &rare) {
  using T = typename L::elem;
  using I = typename L::I;
  using U = Bits<T>;
  using S = std::make_signed_t<U>;
  constexpr U top = U(1) << (8 * sizeof(T) - 1);
  const I mag = as_int(d) & splat<L>(magnitude_mask<T>);
  rare = mag - splat<L>(top + Served<T>::lo) > I(S(Served<T>::hi - Served<T>::lo - 1 - top));
  return select(rare, L(T(1)), d);
}

#if !CVN_XEL_AVX2
// The compatible build's stand-in for the estimate: 1/x in float.
template <class L>
[[gnu::always_inline]] inline L rcp_estimate(L x) {
  return L(1.0f) / x;
}
// 1/f of the float f in the low word of each 64-bit lane, as a pattern in
// the low word.
inline i64x2 rcp_estimate_low(i64x2 b) {
  const __m128 f = _mm_castsi128_ps(_mm_shuffle_epi32(b.v, _MM_SHUFFLE(2, 2, 2, 0)));
  const __m128i g = _mm_castps_si128(_mm_div_ps(_mm_set1_ps(1.0f), f));
  return _mm_and_si128(_mm_shuffle_epi32(g, _MM_SHUFFLE(3, 1, 2, 0)), _mm_set1_epi64x(0xFFFFFFFF));
}
inline i64x1 rcp_estimate_low(i64x1 b) {
  return (int64_t)std::bit_cast<uint32_t>(1.0f / std::bit_cast<float>((uint32_t)b.v));
}
#else
using cvn::xel::roots::rcp_estimate;
using cvn::xel::roots::rcp_estimate_low;
#endif

// z(d) for a served d, without fused operations.
template <class L>
[[gnu::always_inline]] inline L reciprocal(L d) {
  using I = typename L::I;
  if constexpr (sizeof(typename L::elem) == 4) {
    const L y = rcp_estimate(d);
    return (y + y) - y * (y * d);
  } else {
    const I h = srl(as_int(d), 32);
    const I f = (sll(h, 3) & I(0x7FFFFF)) | I(0x3F800000);  // 1 + top 20 fraction bits, as a float
    const I g = rcp_estimate_low(f);
    // The estimate's 20 top fraction bits under d's exponent, negated and
    // biased (2046 - E), and d's sign; the low word zero.
    const L y = as_float(sll(srl(g, 3) + I(0x77F00000) - (h & I(0xFFF00000)), 32));
    const L e = L(1.0) - d * y;
    return (e * e + e) * y + y;
  }
}

template <typename T, bool estimate>
struct FracBase : Defaults<T> {
  static constexpr const char *name = sizeof(T) == 4 ? "vsLinearFrac" : "vdLinearFrac";
  static constexpr int unit_block = sizeof(T) == 4 ? 16 : 8;
  static constexpr int strided_block = 2;  // pair form
  static constexpr bool strided_by_element = true;
  static constexpr Env env = CVN_XEL_AVX2 && sizeof(T) == 8 ? Env::standard : Env::thread_mode;
  Scalars<T> s;
  T q = 0;  // 1 / shiftb, for the passes of a zero scaleb
  explicit FracBase(Scalars<T> scalars) : s(scalars) {}
};

// scaleb == 0: (scalea a + shifta) q.
template <typename T, bool estimate>
struct ScaleA : FracBase<T, estimate> {
  using FracBase<T, estimate>::FracBase;
  static constexpr bool flags_lanes = false;
  template <class L>
  L compute(L a, typename L::M &rare) const {
    rare = typename L::M{};
    return (L(this->s.scalea) * a + L(this->s.shifta)) * L(this->q);
  }
  static int32_t callout(const T *, T *) { return XEL_ERRSTATUS_NONE; }
};

// scalea == 0: shifta z(d), d = scaleb b + shiftb.
template <typename T, bool estimate>
struct ShiftOverB : FracBase<T, estimate> {
  using FracBase<T, estimate>::FracBase;
  template <class L>
  L compute(L b, typename L::M &rare) const {
    const L d = L(this->s.scaleb) * b + L(this->s.shiftb);
    if constexpr (!estimate) {
      rare = typename L::M{};
      return L(this->s.shifta) / d;
    } else {
      return L(this->s.shifta) * reciprocal(served(d, rare));
    }
  }
  int32_t callout(const T *b, T *r) const {
    *r = this->s.shifta / (this->s.scaleb * *b + this->s.shiftb);
    return XEL_ERRSTATUS_NONE;
  }
};

// z(d) (scalea a + shifta).
template <typename T, bool estimate>
struct Fraction : FracBase<T, estimate> {
  using FracBase<T, estimate>::FracBase;
  static constexpr int arguments = 2;
  template <class L>
  L compute(L a, L b, typename L::M &rare) const {
    const L d = L(this->s.scaleb) * b + L(this->s.shiftb);
    const L x = L(this->s.scalea) * a + L(this->s.shifta);
    if constexpr (!estimate) {
      rare = typename L::M{};
      return x / d;
    } else {
      return reciprocal(served(d, rare)) * x;
    }
  }
  int32_t callout(const T *a, const T *b, T *r) const {
    const Scalars<T> &c = this->s;
    *r = (c.scalea * *a + c.shifta) / (c.scaleb * *b + c.shiftb);
    return XEL_ERRSTATUS_NONE;
  }
};

// The unit-stride kernel: the passes chosen by the scalars, in the kernel's
// environment; estimate false divides every quotient.
template <typename T, bool estimate>
void linear_frac(int n, const T *a, const T *b, Scalars<T> s, T *r) {
  using P1 = ScaleA<T, estimate>;
  using P2 = ShiftOverB<T, estimate>;
  using P3 = Fraction<T, estimate>;
  in_environment<P3>([&](bool noerr) {
    if (opaque(s.scaleb) == T(0)) {
      P1 p(s);
      p.q = T(1) / opaque(s.shiftb);
      cvn::xel::unit_loop(p, n, VectorsOf<P1>{{a}, {1}, {r}, {1}}, noerr);
    } else if (opaque(s.scalea) == T(0)) {
      cvn::xel::unit_loop(P2(s), n, VectorsOf<P2>{{b}, {1}, {r}, {1}}, noerr);
    } else {
      cvn::xel::unit_loop(P3(s), n, VectorsOf<P3>{{a, b}, {1, 1}, {r}, {1}}, noerr);
    }
  });
}

template <typename T>
using UnitKernel = void (*)(int, const T *, const T *, T, T, T, T, T *);

// The strided kernel: the unit-stride kernel of the HA slot when every
// increment is 1, the last formula for every element otherwise.
template <typename T, bool estimate>
void linear_frac_strided(int n, const T *a, int inca, const T *b, int incb, Scalars<T> s, T *r,
                         int incr, const cvn_xel_kernel *unit_table) {
  if (inca == 1 && incb == 1 && incr == 1) {
    reinterpret_cast<UnitKernel<T>>(unit_table[XEL_SLOT_HA])(n, a, b, s.scalea, s.shifta,
                                                             s.scaleb, s.shiftb, r);
    return;
  }
  using P3 = Fraction<T, estimate>;
  cvn::xel::walk(n, VectorsOf<P3>{{a, b}, {inca, incb}, {r}, {incr}}, P3(s));
}

}  // namespace

extern "C" {

void cvn_xel_kernel_sLinearFrac(int n, const float *a, const float *b, float scalea,
                                float shifta, float scaleb, float shiftb, float *r) {
  linear_frac<float, true>(n, a, b, {scalea, shifta, scaleb, shiftb}, r);
}
void cvn_xel_kernel_sLinearFracI(int n, const float *a, int inca, const float *b, int incb,
                                 float scalea, float shifta, float scaleb, float shiftb, float *r,
                                 int incr) {
  linear_frac_strided<float, true>(n, a, inca, b, incb, {scalea, shifta, scaleb, shiftb}, r,
                                   incr, cvn_xel_kernel_sLinearFrac_ttab);
}
void cvn_xel_kernel_dLinearFrac(int n, const double *a, const double *b, double scalea,
                                double shifta, double scaleb, double shiftb, double *r) {
  linear_frac<double, CVN_XEL_AVX2 != 0>(n, a, b, {scalea, shifta, scaleb, shiftb}, r);
}
void cvn_xel_kernel_dLinearFracI(int n, const double *a, int inca, const double *b, int incb,
                                 double scalea, double shifta, double scaleb, double shiftb,
                                 double *r, int incr) {
  linear_frac_strided<double, true>(n, a, inca, b, incb, {scalea, shifta, scaleb, shiftb}, r,
                                    incr, cvn_xel_kernel_dLinearFrac_ttab);
}

}  // extern "C"
