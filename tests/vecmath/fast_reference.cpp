// The fast references of the measuring tool (support/fast_reference.h)
// against MPFR on samples of every declared range: wherever a fast value
// ranks an argument, it must lie far inside the margin within which the
// tool measures against MPFR (2^-12 of a float ulp, 2^-5 of a double one),
// or the tool could pass over a kernel's largest error.
#include <gtest/gtest.h>

#include <cmath>

#include "support/fast_reference.h"
#include "support/ulp.h"

namespace cvn::test {
namespace {

constexpr uint64_t kSamplesPerRange = 300;

// |fast - exact| in ulps of the element type at the fast value, as the tool
// measures; +Inf where the exact value is not finite.
template <typename T>
double error_of(T fast, mpfr_srcptr exact, Elem elem, double floor) {
  if (!mpfr_number_p(exact)) return INFINITY;
  mpfr_t d;
  mpfr_init2(d, 256);
  if constexpr (sizeof(T) == sizeof(double))
    mpfr_set_d(d, fast, MPFR_RNDN);
  else
    mpfr_set_ld(d, fast, MPFR_RNDN);
  mpfr_sub(d, d, exact, MPFR_RNDN);
  mpfr_t scale;
  mpfr_init2(scale, 64);
  mpfr_set_ld(scale, (long double)inverse_ulp(fast, elem, floor), MPFR_RNDN);  // 2^k, exact
  mpfr_mul(d, d, scale, MPFR_RNDN);
  mpfr_clear(scale);
  const double e = std::fabs(mpfr_get_d(d, MPFR_RNDU));
  mpfr_clear(d);
  return e;
}

TEST(FastReference, RanksEveryDeclaredRangeWithinTheMargin) {
  int checked = 0;
  for (const UnaryFunction &f : registered_unary()) {
    const FastReference *fast = fast_reference(f.name);
    const bool single = f.elem == Elem::f32;
    if (!fast || (!single && !fast->twofold)) continue;
    ++checked;
    const double allowed = single ? 0x1p-16 : 0x1p-8;
    uint64_t seed = 1;
    for (const Range &range : f.ranges) {
      const std::vector<double> args = sample(range, f.elem, kSamplesPerRange, seed++);
      const References exact(f, args);
      double worst = 0, worst_arg = 0;
      for (size_t i = 0; i < args.size(); ++i) {
        const double a = args[i];
        if (!std::isfinite(a) || a == 0 || (fast->mpfr_only && fast->mpfr_only(a, f.elem))) continue;
        const double floor = f.absolute_below ? f.absolute_below(a) : 0;
        double e = 0;
        if (single) {
          const double v = fast->single(a);
          if (ranks(v, f.elem)) e = error_of(v, exact[i], f.elem, floor);
        } else {
          const long double v = fast->twofold(a);
          if (ranks(v, f.elem)) e = error_of(v, exact[i], f.elem, floor);
        }
        if (!(e <= worst)) {
          worst = e;
          worst_arg = a;
        }
      }
      EXPECT_LE(worst, allowed) << f.name << " at " << std::hexfloat << worst_arg;
    }
  }
  EXPECT_GT(checked, 80);
}

}  // namespace
}  // namespace cvn::test
