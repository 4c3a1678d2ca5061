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
// are the maxima of tools/ulp_sweep rounded up.  The single-precision
// forward recurrences run in float: their error grows with the order, to
// about 1.2 m ulps of the envelope just above x = m (73 at J_150(150)), so
// sYn's bound is set from that growth at order 80 (65 measured at
// Y_80(83.63)).  The double Jn's series near x = 0.4 m cancels: its terms
// reach about 10^6 times the sum at order 200 (1.41e6 ulps measured at
// J_200(79.2)); dYn's forward recurrence just above the order 3797 at
// Y_80(83.21).
#include <cmath>

#include "support/ulp.h"

namespace {

using namespace cvn::test;

double envelope(double x, double order) {
  return x <= std::fabs(order) ? 0.0 : 0.5 * std::min(1.0, std::sqrt(2.0 / (M_PI * x)));
}

OrderFunction declare(const char *name, Elem elem, MpfrOrder reference, double bound,
                      std::vector<OrderRange> ranges) {
  return {name, elem, reference, {bound, bound, bound}, std::move(ranges), envelope, 300};
}

const int registered[] = {
    register_order(declare("sJn", Elem::f32, mpfr_jn, 80,
                           {{2, {1e-14, 2}}, {2, {2, 1040}}, {2, {1040, 1e6}},
                            {10, {0.01, 10}}, {10, {10, 1200}}, {10, {1200, 1e6}},
                            {40, {5.7, 40}}, {40, {40, 1800}}, {40, {1800, 1e6}},
                            {150, {77, 150, 30}}, {150, {1e5, 1e6, 100}}})),
    register_order(declare("dJn", Elem::f64, mpfr_jn, 2e6,
                           {{2, {1e-100, 2}}, {2, {2, 1040}}, {2, {1040, 1e8}},
                            {10, {1e-20, 10}}, {10, {10, 1200}}, {10, {1200, 1e8}},
                            {40, {1e-5, 16}}, {40, {16, 40}}, {40, {40, 1800}}, {40, {1800, 1e8}},
                            {200, {10, 80, 30}}, {200, {80, 200, 30}}, {200, {1e5, 1e8, 100}}})),
    register_order(declare("sYn", Elem::f32, mpfr_yn, 100,
                           {{2, {1e-18, 0.6}}, {2, {0.6, 1e6}},
                            {5, {0.01, 0.6}}, {5, {0.6, 1e6}},
                            {10, {0.1, 1e6}},
                            {80, {25, 200, 30}}, {80, {5400, 1e6, 100}}})),
    register_order(declare("dYn", Elem::f64, mpfr_yn, 4500,
                           {{2, {1e-150, 1040}}, {2, {1040, 1e8}},
                            {10, {1e-25, 1200}}, {10, {1200, 1e8}},
                            {80, {20, 200, 30}}, {80, {2600, 1e8, 100}},
                            {200, {5, 150, 30}}, {200, {1e5, 1e8, 100}}})),
};

}  // namespace
