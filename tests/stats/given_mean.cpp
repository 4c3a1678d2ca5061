// The matrices of the given-mean method: the raw products less W g g^T, on
// one and eight threads, in one call and in portions (where each call may
// be given another mean); and with the data's own mean far from zero, where
// the two terms nearly cancel, the matrices about the mean.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

// sum w x x^T over observations [0, n) and the weight totals, in long double.
struct RawProducts {
  ld W = 0, W2 = 0;
  std::vector<ld> xx;
};
template <class T>
RawProducts raw_products(const DataSet &d) {
  RawProducts r;
  r.xx.assign(d.p * d.p, 0);
  for (int64_t j = 0; j < d.n; ++j) {
    const ld w = (T)d.weight(j);
    r.W += w;
    r.W2 += w * w;
    for (int64_t a = 0; a < d.p; ++a)
      for (int64_t b = 0; b < d.p; ++b) r.xx[a * d.p + b] += w * (ld)(T)d.value(a, j) * (ld)(T)d.value(b, j);
  }
  return r;
}

// Calls Basic over the portions, the given mean of call k being the data's
// mean plus offsets[k]; returns the outputs.
template <class T>
Outputs<T> run_given(const DataSet &d, bool byObs, int64_t threads, const std::vector<int64_t> &portions,
                     const std::vector<double> &offsets, std::vector<T> &lastMean) {
  const int64_t p = d.p;
  Outputs<T> out(p);
  const int64_t layout = byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
  std::vector<std::vector<T>> data, weights;
  int64_t first = 0;
  for (int64_t count : portions) {
    data.push_back(arrange<T>(d, byObs, first, count));
    weights.push_back(arrange_weights<T>(d, first, count));
    first += count;
  }
  const Reference &whole = reference<T>(d, 0, d.n);
  Task<T> task(p, portions[0], layout, data[0].data(), weights[0].empty() ? nullptr : weights[0].data());
  out.attach(task, portions.size() > 1);
  cvn_core_set_max_threads(threads);
  for (size_t k = 0; k < portions.size(); ++k) {
    for (int64_t i = 0; i < p; ++i) out.moment[0][i] = (T)(whole.raw[1][i] + offsets[k]);
    task.set_n(portions[k]);
    task.edit(QST_SS_PARAM_DATA, data[k].data());
    if (!weights[k].empty()) task.edit(QST_SS_PARAM_WEIGHTS, weights[k].data());
    EXPECT_EQ(Routines<T>::basic(task, QST_SS_EST_CROSS_PRODUCT | QST_SS_EST_COVARIANCE,
                                 QST_SS_ALG_DIRECT_GIVEN_MEAN, cvn_core_thread_services()),
              0);
  }
  cvn_core_set_max_threads(0);
  lastMean = out.moment[0];
  return out;
}

template <class T>
void matrices_about_another_mean() {
  const double tol = sizeof(T) == 8 ? 1e-11 : 2e-5;
  for (bool weighted : {false, true}) {
    const DataSet &d = oracle_data(weighted);
    const RawProducts r = raw_products<T>(d);
    const Reference &whole = reference<T>(d, 0, d.n);
    const int64_t p = d.p;
    struct Run {
      std::vector<int64_t> portions;
      std::vector<double> offsets;
    } runs[] = {{{d.n}, {0.25}}, {oracle_portions(), {0.25, 0.25, 0.25}},
                // The mean changes between calls: each call un-centres what
                // the previous one stored with the mean it was given.
                {oracle_portions(), {-0.5, 0.25, 0.125}}};
    for (bool byObs : {false, true})
      for (int64_t threads : {1, 8})
        for (const Run &run : runs) {
          std::vector<T> g;
          const Outputs<T> out = run_given<T>(d, byObs, threads, run.portions, run.offsets, g);
          for (int64_t a = 0; a < p; ++a)
            for (int64_t b = 0; b < p; ++b) {
              // sum w x x^T - W g g^T, measured against its raw products.
              const ld expected = r.xx[a * p + b] - r.W * (ld)g[a] * (ld)g[b];
              const ld size = r.W * whole.rms[a] * whole.rms[b];
              const std::string what = std::string(byObs ? "by observation" : "by variable") +
                                       (weighted ? ", weighted" : "") + ", " + std::to_string(threads) +
                                       " threads, " + std::to_string(run.portions.size()) + " calls, (" +
                                       std::to_string(a) + ", " + std::to_string(b) + ")";
              EXPECT_LE(std::fabs(out.crossProduct[a * p + b] - expected), tol * size) << what;
              EXPECT_LE(std::fabs(out.covariance[a * p + b] - expected / (r.W - r.W2 / r.W)),
                        tol * size / (r.W - r.W2 / r.W))
                  << what;
            }
        }
  }
}

TEST(GivenMean, MatricesAreTheProductsLessWTimesTheGivenMeanSquared) {
  matrices_about_another_mean<double>();
  matrices_about_another_mean<float>();
}

// Readings far from zero with a small spread (variables 0, 2, 4, ... near
// `far`, the others near 3 for a mix of sizes), the first three weights 0.
DataSet far_data(int64_t p, int64_t n, bool weighted, double far, double spread) {
  DataSet d = make_data(p, n, 21, 0.0, weighted, 3);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < n; ++j) {
      double &x = d.x[i * n + j];
      x = i % 2 ? 3 + x : far + spread * x;
    }
  return d;
}

// The data's weighted mean as the one-pass method gives it.
template <class T>
std::vector<double> one_pass_mean(const DataSet &d) {
  Case c;
  c.weighted = !d.w.empty();
  const Run<T> run = run_calls<T>(exported<T>(), c, QST_SS_EST_MEAN, d, {d.n});
  EXPECT_EQ(run.status, 0);
  return std::vector<double>(run.out.moment[0].begin(), run.out.moment[0].end());
}

// Readings near 1e8 varying by about 0.01 (float: near 1e4 by about 0.1),
// where sum x x^T and W g g^T agree in all but their last digits of double:
// given the data's own mean (the long-double mean rounded, or the one-pass
// method's), the cross-product, covariance and correlation are those about
// the mean, within 1e-6 of the long-double two-pass ones, with every
// method of making the products (one matrix, one per thread, the products
// of all threads at once with many variables), in one call and in portions.
template <class T>
void matrices_about_the_own_mean_far_from_zero() {
  const double far = sizeof(T) == 8 ? 1e8 : 1e4, spread = sizeof(T) == 8 ? 0.003 : 0.05;
  static const DataSet few[2] = {far_data(5, 20011, false, far, spread), far_data(5, 20011, true, far, spread)};
  static const DataSet many = far_data(70, 400, false, far, spread);
  struct Row {
    const DataSet *d;
    std::vector<int64_t> portions;
    int64_t threads;
  };
  const std::vector<Row> rows = {
      {&few[0], {20011}, 1},       {&few[0], {20011}, 8},    {&few[1], {20011}, 8},
      {&few[0], {7001, 13, 12997}, 8}, {&few[1], {7001, 13, 12997}, 1}, {&few[1], {1, 20010}, 8},
      {&many, {400}, 8},           {&many, {150, 250}, 8},   {&many, {1, 399}, 1}};
  const uint64_t mask = QST_SS_EST_CROSS_PRODUCT | QST_SS_EST_COVARIANCE | QST_SS_EST_CORRELATION;
  // The float correlation also carries two reciprocal square roots of LA
  // accuracy, each up to about 4e-7 off with the coarsest estimate the
  // architecture allows.
  const double correlationTolerance = sizeof(T) == 8 ? 1e-6 : 2e-6;
  for (const Row &row : rows) {
    const DataSet &d = *row.d;
    const Reference &whole = reference<T>(d, 0, d.n);
    std::vector<double> rounded(d.p);
    for (int64_t i = 0; i < d.p; ++i) rounded[i] = (double)(T)whole.raw[1][i];
    const std::vector<double> means[2] = {rounded, one_pass_mean<T>(d)};
    for (const std::vector<double> &g : means)
      for (bool byObs : {false, true}) {
        const int64_t p = d.p;
        Outputs<T> out(p);
        const int64_t layout = byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
        std::vector<std::vector<T>> data, weights;
        int64_t first = 0;
        for (int64_t count : row.portions) {
          data.push_back(arrange<T>(d, byObs, first, count));
          weights.push_back(arrange_weights<T>(d, first, count));
          first += count;
        }
        Task<T> task(p, row.portions[0], layout, data[0].data());
        out.attach(task, row.portions.size() > 1);
        for (int64_t i = 0; i < p; ++i) out.moment[0][i] = (T)g[i];
        cvn_core_set_max_threads(row.threads);
        for (size_t k = 0; k < row.portions.size(); ++k) {
          task.set_n(row.portions[k]);
          task.edit(QST_SS_PARAM_DATA, data[k].data());
          if (!weights[k].empty()) task.edit(QST_SS_PARAM_WEIGHTS, weights[k].data());
          ASSERT_EQ(Routines<T>::basic(task, mask, QST_SS_ALG_DIRECT_GIVEN_MEAN, cvn_core_thread_services()), 0);
        }
        cvn_core_set_max_threads(0);
        const Reference &r = reference<T>(d, 0, d.n, g);
        const std::string what = std::string(sizeof(T) == 8 ? "double" : "float") + ", p " +
                                 std::to_string(p) + (d.w.empty() ? "" : ", weighted") +
                                 (byObs ? ", by observation, " : ", by variable, ") +
                                 std::to_string(row.portions.size()) + " calls, " +
                                 std::to_string(row.threads) + " threads, " +
                                 (&g == &means[0] ? "rounded mean" : "one-pass mean");
        int bad = 0;
        for (int64_t a = 0; a < p && bad < 5; ++a)
          for (int64_t b = 0; b < p && bad < 5; ++b) {
            const ld size = std::sqrt(r.cross[a * p + a] * r.cross[b * p + b]);
            const ld errors[3] = {std::fabs(out.crossProduct[a * p + b] - r.cross[a * p + b]) / size,
                                  std::fabs(out.covariance[a * p + b] - r.covariance(a, b)) * r.divisor() / size,
                                  a == b ? 0 : std::fabs(out.correlation[a * p + b] - r.correlation(a, b))};
            for (int q = 0; q < 3; ++q)
              if (!(errors[q] <= (q == 2 ? correlationTolerance : 1e-6))) {
                ++bad;
                ADD_FAILURE() << what << ": (" << a << ", " << b << ") cross-product "
                              << out.crossProduct[a * p + b] << " covariance " << out.covariance[a * p + b]
                              << " correlation " << out.correlation[a * p + b] << ", expected "
                              << (double)r.cross[a * p + b] << ", " << (double)r.covariance(a, b) << ", "
                              << (double)r.correlation(a, b);
                break;
              }
          }
      }
  }
}

TEST(GivenMean, MatricesAboutTheOwnMeanFarFromZero) {
  matrices_about_the_own_mean_far_from_zero<double>();
  matrices_about_the_own_mean_far_from_zero<float>();
}

}  // namespace
}  // namespace cvn::test::stats
