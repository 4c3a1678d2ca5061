// Bessel functions of integer order, both precisions: one computation in
// every slot of both builds.  Per order, arguments from where the result is
// a normal number (above the zero or overflow bound) through the zones: the
// series, the backward recurrence (x < m, Jn), the forward recurrence (to
// 20m + 1000 in double precision, for every x below order 80 and to
// 5m + 5000 above it for sYn) and the asymptotic expansion.  Beyond the
// order, where the functions oscillate, errors are measured against half
// the envelope sqrt(2/(pi x)) as for J0.  MPFR takes up to seconds an
// argument for orders of some hundreds and arguments of some thousands, so
// those ranges hold few samples (the `samples` field) or none.  The bounds
// are the maxima of tools/ulp_sweep rounded up, and the hard arguments its
// denser runs found.  The single-precision forward recurrences run in
// float: their error grows with the order, to about 1.2 m ulps of the
// envelope near x = m (79.8 measured at J_150(146.87)), so sYn's bound is
// set from that growth at order 80 (97.8 measured at Y_80(83.04)).  Beyond
// x of about 25 J0 and J1 take the Hankel form, good to about 2.3e-13
// absolute, and every recurrence normalised by them or started from them
// carries that (some 2,500 ulps; the forward recurrences 4212 at
// Y_80(83.25) and 4253 at J_40(47.12)).  The series of Jn
// alternates with terms up to about e^(2h^2/(m+1)) times its sum (h = x/2):
// it serves only where h^2 < m + 1 in single precision and 4(m + 1) in
// double, the downward recurrence above (orders 32 and 500 cross those
// bounds; order 1700 takes the continued fraction's full 201 steps near
// x = m).
#include <cmath>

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

const int registered[] = {
    register_order(declare("sJn", Elem::f32, mpfr_jn, 85,
                           {{2, {1e-14, 2}}, {2, {2, 1040}}, {2, {1040, 1e6}},
                            {10, {0.01, 10}}, {10, {10, 1200}}, {10, {1200, 1e6}},
                            {40, {5.7, 40}}, {40, {40, 1800}}, {40, {1800, 1e6}},
                            {32, {1.8, 32}},
                            {150, {77, 150, 30}}, {150, {1e5, 1e6, 100}}},
                           {{0x1.25bd98p+7, 150}})),
    register_order(declare("dJn", Elem::f64, mpfr_jn, 4500,
                           {{2, {1e-100, 2}}, {2, {2, 1040}}, {2, {1040, 1e8}},
                            {10, {1e-20, 10}}, {10, {10, 1200}}, {10, {1200, 1e8}},
                            {40, {1e-5, 16}}, {40, {16, 40}}, {40, {40, 1800}}, {40, {1800, 1e8}},
                            {200, {10, 80, 30}}, {200, {80, 200, 30}}, {200, {1e5, 1e8, 100}},
                            {500, {90, 500, 30}}, {1700, {1600, 1700, 30}}},
                           {{0x1.a428675ee99a6p+10, 1700}, {0x1.78fdc39c36334p+5, 40}})),
    register_order(declare("sYn", Elem::f32, mpfr_yn, 105,
                           {{2, {1e-18, 0.6}}, {2, {0.6, 1e6}},
                            {5, {0.01, 0.6}}, {5, {0.6, 1e6}},
                            {10, {0.1, 1e6}},
                            {80, {25, 200, 30}}, {80, {5400, 1e6, 100}}},
                           {{0x1.4c2bcep+6, 80}})),
    register_order(declare("dYn", Elem::f64, mpfr_yn, 4500,
                           {{2, {1e-150, 1040}}, {2, {1040, 1e8}},
                            {10, {1e-25, 1200}}, {10, {1200, 1e8}},
                            {80, {20, 200, 30}}, {80, {2600, 1e8, 100}},
                            {200, {5, 150, 30}}, {200, {1e5, 1e8, 100}}},
                           {{0x1.4d0227bf8c7acp+6, 80}})),
};

}  // namespace
