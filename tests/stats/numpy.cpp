// The basic estimates against NumPy (tests/stats/numpy_reference.py run by
// /usr/bin/python3) on fixed data sets, in one call and fed in portions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "basic_oracle.h"
#include "support/scratch.h"

namespace cvn::test::stats {
namespace {

using Values = std::map<std::string, std::vector<double>>;

// NumPy's estimates of a data set as the element type T rounds it.
template <class T>
Values numpy(const DataSet &d, const std::string &tag) {
  const std::string dataPath = scratch_path("stats_" + tag + ".data");
  const std::string weightPath = scratch_path("stats_" + tag + ".weights");
  {
    std::vector<double> x(d.x.size());
    // Rounding through T first gives NumPy the very inputs the routine under test gets; for float,
    // 0.1 goes in as 0.100000001490116, so the rounding of the input is not counted as an error of
    // the estimate.
    for (size_t k = 0; k < x.size(); ++k) x[k] = (double)(T)d.x[k];
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command below opens it.
    std::ofstream(dataPath, std::ios::binary).write((const char *)x.data(), x.size() * 8);
    std::vector<double> w(d.w.size());
    for (size_t k = 0; k < w.size(); ++k) w[k] = (double)(T)d.w[k];
    // Written under the same condition that puts its path on the command line, so weights left by
    // another run are not read.
    if (!w.empty()) std::ofstream(weightPath, std::ios::binary).write((const char *)w.data(), w.size() * 8);
  }
  const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR +
                              "/tests/stats/numpy_reference.py " + dataPath + " " +
                              std::to_string(d.p) + " " + std::to_string(d.n) +
                              (d.w.empty() ? "" : " " + weightPath);
  Values out;
  FILE *pipe = popen(command.c_str(), "r");
  // An empty map stands for a reference that could not be started; the caller asserts on it before
  // any lookup.
  if (!pipe) return out;
  // Each output line must fit this buffer: the rest of a longer one would be read as a new line,
  // its first word taken as a name.
  char line[1 << 16];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    double v;
    while (in >> v) out[name].push_back(v);
  }
  pclose(pipe);
  return out;
}

class Numpy : public testing::TestWithParam<OracleParam> {};

// Relative comparison against NumPy, each quantity measured against its
// natural size.
template <class T>
void check(const Outputs<T> &out, const Values &np, uint64_t mask, int64_t method, double tol,
           const std::string &what) {
  const int64_t p = out.p;
  const std::vector<double> &var = np.at("var"), &mean = np.at("mean");
  const double W = np.at("W")[0];
  // The bound is absolute, tol times the size passed in. A NaN estimate fails, since its
  // comparison is false.
  auto near = [&](const char *name, int64_t i, double got, double want, double size) {
    EXPECT_LE(std::fabs(got - want), tol * size)
        << what << ": " << name << "[" << i << "] = " << got << ", NumPy " << want;
  };
  for (int64_t i = 0; i < p; ++i) {
    const double sd = std::sqrt(var[i]), scale = std::fabs(mean[i]) + sd;
    // The direct method makes its central quantities from the raw moments:
    // their size is that of the raw moments.
    const double rms = std::sqrt(np.at("raw2")[i]);
    if (mask & QST_SS_EST_MEAN) near("mean", i, out.moment[0][i], mean[i], scale);
    const char *raw[3] = {"raw2", "raw3", "raw4"}, *rawSum[3] = {"rawsum2", "rawsum3", "rawsum4"};
    const char *cs[3] = {"cs2", "cs3", "cs4"}, *cm[3] = {"var", "c3", "c4"};
    for (int k = 0; k < 3; ++k) {
      const double rs = std::pow(scale, k + 2);
      // With mean 3 and deviation 1 the rms is about 3.16, so the direct method's fourth central
      // moment is allowed a size of 100 where the others get 1.
      const double cscale = std::pow(method == QST_SS_ALG_DIRECT ? rms : sd, k + 2);
      // k = 0, 1, 2 shifts the order-2 bit to orders 3 and 4. In both output arrays slot 0 is the
      // first order, 1 to 3 the raw orders and 4 to 6 the central ones.
      if (mask & (QST_SS_EST_RAW_MOMENT_2 << k)) near(raw[k], i, out.moment[k + 1][i], np.at(raw[k])[i], rs);
      if (mask & (QST_SS_EST_RAW_SUM_2 << k)) near(rawSum[k], i, out.sum[k + 1][i], np.at(rawSum[k])[i], W * rs);
      if (mask & (QST_SS_EST_CENTRAL_MOMENT_2 << k)) near(cm[k], i, out.moment[k + 4][i], np.at(cm[k])[i], cscale);
      if (mask & (QST_SS_EST_CENTRAL_SUM_2 << k)) near(cs[k], i, out.sum[k + 4][i], np.at(cs[k])[i], W * cscale);
    }
    if (mask & QST_SS_EST_SUM) near("sum", i, out.sum[0][i], np.at("sum")[i], W * scale);
    // Shape estimates: at least 10; for the direct method as large as the
    // raw moments make the central moments they divide.
    double kurtosisSize = 10, skewnessSize = 10;
    if (method == QST_SS_ALG_DIRECT) {
      const double v = var[i], r2 = rms * rms;
      // First-order error of c4 / v^2 when c4 is off by r2^2 and v by r2. With v = 1, r2 = 10 and
      // c4 = 3 this is 100 + 60 = 160. The skewness line does the same for c3 / v^1.5.
      kurtosisSize = std::max(10.0, (r2 * r2 + 2 * std::fabs(np.at("c4")[i]) * r2 / v) / (v * v));
      skewnessSize = std::max(10.0, (r2 * rms + 1.5 * std::fabs(np.at("c3")[i]) * r2 / v) / std::pow(v, 1.5));
    }
    if (mask & QST_SS_EST_KURTOSIS) near("kurtosis", i, out.kurtosis[i], np.at("kurtosis")[i], kurtosisSize);
    if (mask & QST_SS_EST_SKEWNESS) near("skewness", i, out.skewness[i], np.at("skewness")[i], skewnessSize);
    if (mask & QST_SS_EST_VARIATION)
      near("variation", i, out.variation[i], np.at("variation")[i], scale / std::fabs(mean[i]));
  }
  auto matrix = [&](const char *name, const std::vector<T> &m, int64_t layout, double scaleBy) {
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b < p; ++b) {
        // A negative position marks an entry the layout does not store. The reference is a full p
        // x p matrix by rows whatever the layout.
        const int64_t at = matrix_position(p, layout, a, b);
        if (at < 0) continue;
        // The power-sum methods make the matrix from raw products.
        const double spread = std::sqrt(var[a] * var[b]);
        const double products = method == QST_SS_ALG_ONE_PASS
                                    ? spread
                                    : std::sqrt(np.at("raw2")[a] * np.at("raw2")[b]);
        // Off-diagonal correlations are free of units, so the size is divided by the spread; the
        // diagonal keeps the covariance's size.
        const double size = std::string(name) == "corr" && a != b ? products / spread : products;
        near(name, a * p + b, m[at], np.at(name)[a * p + b], size * scaleBy);
      }
  };
  if (mask & QST_SS_EST_COVARIANCE) matrix("cov", out.covariance, out.layouts.covariance, 1);
  if (mask & QST_SS_EST_CORRELATION) matrix("corr", out.correlation, out.layouts.correlation, 1);
  if (mask & QST_SS_EST_CROSS_PRODUCT) matrix("cross", out.crossProduct, out.layouts.crossProduct, W);
}

template <class T>
void against_numpy(const OracleParam &q) {
  // Static in a template: each element type builds its data sets once and shares them among all
  // parameters.
  static const DataSet unweighted = make_data(4, 5003, 29, 3.0, false);
  static const DataSet withWeights = make_data(3, 4001, 31, -2.0, true, 2);
  const DataSet &d = q.weighted ? withWeights : unweighted;
  // The tag (ud, us, wd or ws) keeps the scratch files of the element types and weightings apart.
  const Values np = numpy<T>(d, std::string(q.weighted ? "w" : "u") + (sizeof(T) == 8 ? "d" : "s"));
  ASSERT_FALSE(np.empty()) << "NumPy did not run";
  uint64_t mask = kAllBasic & ~kMatrixEstimates;
  Case c = case_of(q, 4);
  c.givenOffset = 0;  // NumPy's central quantities are about the data's mean
  c.layouts = {QST_SS_MATRIX_FULL, QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS};
  for (uint64_t extra : {0ull, QST_SS_EST_COVARIANCE | QST_SS_EST_CROSS_PRODUCT, QST_SS_EST_CORRELATION}) {
    const double tol = sizeof(T) == 8 ? 1e-10 : 2e-5;
    const BasicCall<T> call = exported<T>();
    // The portions must add up to n: 5003 splits into 1667, 17 and 3319.
    for (const std::vector<int64_t> &portions :
         {std::vector<int64_t>{d.n}, std::vector<int64_t>{d.n / 3, 17, d.n - d.n / 3 - 17}}) {
      const Run<T> run = run_calls<T>(call, c, mask | extra, d, portions);
      ASSERT_EQ(run.status, 0) << run.what;
      check(run.out, np, mask | extra, q.method, tol, run.what);
    }
  }
  // Each estimate alone, which takes the kernel level it needs.
  const double tol = sizeof(T) == 8 ? 1e-10 : 2e-5;
  for (uint64_t e : single_estimates()) {
    // Matrix estimates are compared only in the combinations above.
    if (e & kMatrixEstimates) continue;
    const Run<T> run = run_calls<T>(exported<T>(), c, e, d, {d.n});
    ASSERT_EQ(run.status, 0) << run.what;
    check(run.out, np, e, q.method, tol, run.what + " alone");
  }
}

// A fatal assertion leaves only the call it occurs in, so the float run still follows a failed
// double run.
TEST_P(Numpy, EstimatesAgree) {
  against_numpy<double>(GetParam());
  against_numpy<float>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Methods, Numpy, testing::ValuesIn(oracle_params()), oracle_param_name);

}  // namespace
}  // namespace cvn::test::stats
