// The matrices of the given-mean method: the raw products less W g g^T, on
// one and eight threads, in one call and in portions (where the products
// stored by one call are un-centred with the mean that call was given).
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

}  // namespace
}  // namespace cvn::test::stats
