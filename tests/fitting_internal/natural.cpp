// The periodic natural cubic spline's steps on four points, every
// intermediate against its value in exact rationals: the rows without their
// corners, the right-hand side, the correction column, both solutions, the
// scale, the factor and the corrected slopes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fitting/natural/natural.h"

namespace cvn::test::df {
namespace {

using cvn::df::DFNaturalCubicWorkContext;
namespace natural = cvn::df::natural;

// Runs one periodic spline through the internal steps in order, checking each result before a
// later step reuses its storage. With its corners the matrix is T + u v^T, where v = (1, 0, 1, 0),
// so one tridiagonal solve with two right-hand sides gives w = T^-1 b and z = T^-1 u. The slopes
// are then w - f z, with f = (w0 + w2) / (1 + z0 + z2).
template <bool Uniform>
void expect_steps(const std::vector<double> &x, const std::vector<double> &y, const std::vector<double> &d,
                  const std::vector<double> &du, const std::vector<double> &dl, const std::vector<double> &b,
                  const std::vector<double> &u, const std::vector<double> &w, const std::vector<double> &z,
                  double sigma, double f, const std::vector<double> &slopes) {
  const int64_t n = 4;
  // rhs holds two columns of n: b and u before the solve, w and z after it.
  std::vector<double> r(n - 1), mdl(n - 1), md(n), mdu(n - 1), rhs(2 * n);
  void *values[1] = {const_cast<double *>(y.data())};
  DFNaturalCubicWorkContext<double> c{};
  c.nx = n, c.nfunc = 1, c.bcType = DF_BC_PERIODIC_ENDS, c.x = x.data(), c.y = values;
  natural::fill_widths<double, Uniform>(c, r.data());
  natural::build_matrix<double, Uniform>(c, cvn::df::DF_BC_CODE_PERIODIC, mdl.data(), md.data(), mdu.data());
  EXPECT_EQ(md, d);
  EXPECT_EQ(mdu, du);
  EXPECT_EQ(mdl, dl);
  natural::form_rhs<double, true, Uniform>(c, cvn::df::DF_BC_CODE_PERIODIC, 0, rhs.data());
  EXPECT_EQ(std::vector<double>(rhs.begin(), rhs.begin() + n), b);
  natural::periodic_column<double, Uniform>(c, rhs.data() + n);
  EXPECT_EQ(std::vector<double>(rhs.begin() + n, rhs.end()), u);
  int64_t info = 0, two = 2, nn = n;
  ddtsvb_4dfl(&nn, &two, mdl.data(), md.data(), mdu.data(), rhs.data(), &nn, &info);
  ASSERT_EQ(info, 0);
  for (int64_t i = 0; i < n; ++i) {
    EXPECT_NEAR(rhs[i], w[i], 4e-16 * 4) << "w " << i;
    EXPECT_NEAR(rhs[n + i], z[i], 4e-16) << "z " << i;
  }
  const double s = natural::periodic_scale(n, rhs.data() + n);
  EXPECT_NEAR(s, sigma, 4e-16);
  EXPECT_NEAR((rhs[0] + rhs[n - 2]) * s, f, 4e-15);
  natural::periodic_correction(n, rhs.data(), rhs.data() + n, s);
  for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(rhs[i], slopes[i], 8e-16 * 4) << "slope " << i;
  // Compared exactly: the decoupled last row solves to 0, so the correction has to put the first
  // slope there.
  EXPECT_EQ(rhs[n - 1], rhs[0]);
}

TEST(NaturalPeriodic, StepsOnFourPoints) {
  // Widths 1, 2, 1: row 2 has diagonal 2(2 + 1) = 6, less its corner 2, which moves into u,
  // leaving 4. The scale is 1 / (1 + 59/61) = 61/120.
  expect_steps<false>({0, 1, 3, 4}, {0, 2, 1, 0}, {3, 6, 4, 1}, {1, 1, 0}, {2, 1, 0}, {3, 10.5, -7.5, 0},
                      {1, 0, 2, 0}, {39.0 / 122, 249.0 / 122, -291.0 / 122, 0}, {25.0 / 61, -14.0 / 61, 34.0 / 61, 0},
                      61.0 / 120, -1.05, {0.75, 1.8, -1.8, 0.75});
  // A uniform grid is given by its two ends: 3 / (4 - 1) makes each width 1.
  expect_steps<true>({0, 3}, {0, 1, -1, 0}, {3, 4, 3, 1}, {1, 1, 0}, {1, 1, 0}, {6, -3, -3, 0}, {1, 0, 1, 0},
                     {2.4, -1.2, -0.6, 0}, {0.4, -0.2, 0.4, 0}, 5.0 / 9, 1, {2, -1, -1, 2});
}

}  // namespace
}  // namespace cvn::test::df
