// Bessel functions of integer order, both precisions: one computation in
// every slot of both builds.  Per order, arguments from where the result is
// a normal number (above the zero or overflow bound) through the zones: the
// series, the backward recurrence (x < m, Jn), the forward recurrence (to
// 20m + 1000 in double precision, for every x below order 80 and to
// 5m + 5000 above it for sYn, and in both precisions to m^2/2, where the
// Hankel expansion's terms start falling from the first) and the
// asymptotic expansion.  Orders from 300 to 3000 take five ranges each:
// below the order, to 20m + 1000, to 100m, to m^2/2 and beyond.  Beyond
// the order, where the functions oscillate, errors are measured against
// half the envelope sqrt(2/(pi x)) as for J0.  The references are MPFR's
// (support/special_reference.h: the forward recurrence from MPFR's orders
// 0 and 1 above the order, where mpfr_jn and mpfr_yn take up to seconds an
// argument); the sampled test holds few samples at the large orders (the
// `samples` field).  The bounds are the maxima of tools/ulp_sweep rounded
// up, and the hard arguments its denser runs found, with the arguments at
// which the expansion, taken from 20m + 1000 on, cancelled up to all its
// digits at orders from 500 (J_1000(21000) was off by 1.2e9 ulps).
// Beyond x of about 25 J0 and J1 take the Hankel form, good to about
// 2.3e-13 absolute, and every double recurrence normalised by them or
// started from them carries that (some 2,500 ulps); the forward ones carry
// it as a share of the modulus sqrt(J^2 + Y^2), which near x = m exceeds
// the envelope by up to about 1.1 m^(1/6) (11,385 ulps at J_3000(3026.92),
// 10,416 at Y_3000(3012.79); 4253 at J_40(47.12)).  The single-precision
// forward recurrences run in double from the double J0, J1, Y0 and Y1, the
// backward one in software double, normalised by J0 or J1: their results
// are good to about an ulp; sJn's largest error is its float series (21.9
// at J_32(8.05)), sYn's its expansion, whose stop test keeps P to about 14
// bits (12.4 at Y_2000(3393237), m^2/(2x) = 0.59).  The series of Jn alternates with terms up to
// about e^(2h^2/(m+1)) times its sum (h = x/2): it serves only where
// h^2 < m + 1 in single precision and 4(m + 1) in double, the downward
// recurrence above (orders 32 and 500 cross those bounds; order 1700 takes
// the continued fraction's full 201 steps near x = m).
#include <cmath>

#include "support/special_reference.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

double envelope(double x, double order) {
  return x <= std::fabs(order) ? 0.0 : 0.5 * std::min(1.0, std::sqrt(2.0 / (M_PI * x)));
}

// hard: (x, order) measured every time.
OrderFunction declare(const char *name, Elem elem, MpfrOrder reference, double bound,
                      std::vector<OrderRange> ranges, std::vector<std::array<double, 2>> hard = {}) {
  return {name, elem, reference, {bound, bound, bound}, std::move(ranges), envelope, 300, std::move(hard)};
}

// `ranges` and the five ranges of each large order m (from the argument at
// which its result becomes a normal number): below the order, to 20m +
// 1000, to 100m, to m^2/2 and on to 100 m^2, ten samples each in the test.
std::vector<OrderRange> with_large(std::vector<OrderRange> ranges,
                                   std::initializer_list<std::array<double, 2>> orders) {
  for (const auto &[m, from] : orders) {
    const double edges[] = {from, m, 20 * m + 1000, 100 * m, m * m / 2, 100 * m * m};
    for (int i = 0; i < 5; ++i) ranges.push_back({m, {edges[i], edges[i + 1], 10}});
  }
  return ranges;
}

const int registered[] = {
    register_order(declare("sJn", Elem::f32, bessel_jn, 25,
                           with_large({{2, {1e-14, 2}}, {2, {2, 1040}}, {2, {1040, 1e6}},
                                       {10, {0.01, 10}}, {10, {10, 1200}}, {10, {1200, 1e6}},
                                       {40, {5.7, 40}}, {40, {40, 1800}}, {40, {1800, 1e6}},
                                       {32, {1.8, 32}},
                                       {150, {77, 150, 30}}, {150, {1e5, 1e6, 100}}},
                                      {{300, 185}, {600, 447}, {1000, 814}, {2000, 1761}, {3000, 2724}}),
                           {{0x1.25bd98p+7, 150}, {0x1.b60b48p+13, 600}, {0x1.01925ap+3, 32}, {0x1.76ecacp+11, 3000},
                            {0x1.f3a692p+9, 1000}, {0x1.f238fcp+10, 2000}})),
    register_order(declare("dJn", Elem::f64, bessel_jn, 12000,
                           with_large({{2, {1e-100, 2}}, {2, {2, 1040}}, {2, {1040, 1e8}},
                                       {10, {1e-20, 10}}, {10, {10, 1200}}, {10, {1200, 1e8}},
                                       {40, {1e-5, 16}}, {40, {16, 40}}, {40, {40, 1800}}, {40, {1800, 1e8}},
                                       {200, {10, 80, 30}}, {200, {80, 200, 30}}, {200, {1e5, 1e8, 100}},
                                       {500, {90, 500, 30}}, {1700, {1600, 1700, 30}}},
                                      {{300, 22}, {600, 139}, {1000, 378}, {2000, 1124}, {3000, 1955}}),
                           {{0x1.a428675ee99a6p+10, 1700}, {0x1.78fdc39c36334p+5, 40}, {0x1.7a5d8f31a23e2p+11, 3000},
                            {21000, 1000}, {41007.25, 2000}, {61507.25, 3000}, {30007.25, 1000},
                            {120007.25, 2000}, {300007.25, 3000}, {11007.25, 500}})),
    register_order(declare("sYn", Elem::f32, bessel_yn, 15,
                           with_large({{2, {1e-18, 0.6}}, {2, {0.6, 1e6}},
                                       {5, {0.01, 0.6}}, {5, {0.6, 1e6}},
                                       {10, {0.1, 1e6}},
                                       {80, {25, 200, 30}}, {80, {5400, 1e6, 100}}},
                                      {{300, 179}, {600, 438}, {1000, 802}, {2000, 1743}, {3000, 2703}}),
                           {{0x1.4c2bcep+6, 80}, {8876, 600}, {8883.5, 600}, {12603.5, 600}, {0x1.9e36a8p+21, 2000}})),
    register_order(declare("dYn", Elem::f64, bessel_yn, 11000,
                           with_large({{2, {1e-150, 1040}}, {2, {1040, 1e8}},
                                       {10, {1e-25, 1200}}, {10, {1200, 1e8}},
                                       {80, {20, 200, 30}}, {80, {2600, 1e8, 100}},
                                       {200, {5, 150, 30}}, {200, {1e5, 1e8, 100}}},
                                      {{300, 21}, {600, 137}, {1000, 374}, {2000, 1118}, {3000, 1946}}),
                           {{0x1.4d0227bf8c7acp+6, 80}, {0x1.78992b3028b92p+11, 3000}, {21007.25, 1000}, {41007.25, 2000},
                            {63755.80134487313, 3000}})),
};

}  // namespace
