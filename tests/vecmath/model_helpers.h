// Helpers of the scalar models (models.h): bit patterns, the build's
// multiply-add, the processor's reciprocal estimate, and exact values from
// MPFR rounded the ways the tables of the kernels state.
#pragma once

#include <immintrin.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "models.h"
#include "support/estimates.h"

namespace cvn::test::model {

using cvn::test::f32;
using cvn::test::f64;
inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// a b + c rounded once, or (compatible build) a rounded product and sum.
inline float mad(float a, float b, float c, bool compat) { return compat ? a * b + c : std::fma(a, b, c); }
inline double mad(double a, double b, double c, bool compat) {
  return compat ? a * b + c : std::fma(a, b, c);
}

// Horner from the highest coefficient, by pattern.
template <typename T, typename B, size_t N>
T horner(T x, const B (&c)[N], bool compat) {
  T p = std::bit_cast<T>(c[0]);
  for (size_t i = 1; i < N; ++i) p = mad(p, x, std::bit_cast<T>(c[i]), compat);
  return p;
}

// The estimate of 1/x the kernels see (RCPSS).
inline float rcp(float x) { return cvn::test::rcp_estimate(x); }

// x with the sign bit of s ORed in.
inline float or_sign(float x, float s) { return f32(bits(x) | (bits(s) & 0x80000000u)); }
inline double or_sign(double x, double s) { return f64(bits(x) | (bits(s) & 0x8000000000000000ull)); }

// An exact value to 300 bits.
class Mp {
 public:
  Mp() { mpfr_init2(v_, 300); }
  ~Mp() { mpfr_clear(v_); }
  Mp(const Mp &) = delete;
  Mp &operator=(const Mp &) = delete;
  mpfr_ptr get() { return v_; }
  // 2^(j/n)
  static void pow2(Mp &r, long j, long n) {
    mpfr_set_si(r.v_, j, MPFR_RNDN);
    mpfr_div_si(r.v_, r.v_, n, MPFR_RNDN);
    mpfr_exp2(r.v_, r.v_, MPFR_RNDN);
  }
  // log_base(p/q), base 2, 10 or e (0)
  static void log(Mp &r, double p, double q, int base) {
    mpfr_set_d(r.v_, p, MPFR_RNDN);
    mpfr_div_d(r.v_, r.v_, q, MPFR_RNDN);
    if (base == 2)
      mpfr_log2(r.v_, r.v_, MPFR_RNDN);
    else if (base == 10)
      mpfr_log10(r.v_, r.v_, MPFR_RNDN);
    else
      mpfr_log(r.v_, r.v_, MPFR_RNDN);
  }
  double d() const { return mpfr_get_d(v_, MPFR_RNDN); }
  float f() const { return mpfr_get_flt(v_, MPFR_RNDN); }
  // The value less y, exactly.
  void sub(double y) { mpfr_sub_d(v_, v_, y, MPFR_RNDN); }
  // The value rounded to the nearest multiple of 2^e.
  double multiple(int e) const {
    mpfr_t t;
    mpfr_init2(t, 300);
    mpfr_mul_2si(t, v_, -e, MPFR_RNDN);
    mpfr_rint(t, t, MPFR_RNDN);
    mpfr_mul_2si(t, t, e, MPFR_RNDN);
    const double out = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return out;
  }

 private:
  mpfr_t v_;
};

}  // namespace cvn::test::model
