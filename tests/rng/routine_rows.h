// Every distribution routine by method and parameter regime, float and
// double, as rows of draws from a stream of either build: the table the
// bit-for-bit and caller-environment tests drive the routines from.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "cvn_rng.h"
#include "rng_support.h"

namespace cvn::test {

// One draw of a row: n values of `bytes` bytes each into r, from a stream of
// the build b, the values from `first` on of the whole draw.
struct Draw {
  size_t bytes;     // 0: the generator's own word (UniformBits)
  char precision;  // 's' floats, 'd' doubles, 'i' integers
  std::function<int(const RngBuild &, QstStreamState *, int first, int n, void *r)> call;
  int count = 2100;    // values of the whole call
  bool words = false;  // made from the generator's words, not its reals
};

// The export `name` of element type T with the method and parameters given,
// by the type of each parameter as the export takes it.
template <class T, class... P>
inline Draw draw(const char *name, int method, P... params) {
  const char precision = std::is_same_v<T, float> ? 's' : std::is_same_v<T, double> ? 'd' : 'i';
  Draw d{sizeof(T), precision, [=](const RngBuild &b, QstStreamState *s, int, int n, void *r) {
           using Fn = int (*)(int, QstStreamState *, int, T *, P...);
           const Fn f = b.symbol<Fn>(name);
           return f ? f(method, s, n, static_cast<T *>(r), params...) : -1;
         }};
  d.words = std::string(name).rfind("_qstiRngUniformBits", 0) == 0;
  return d;
}
template <class... P>
inline std::vector<Draw> floats_and_doubles(const char *s, const char *d, int method, P... params) {
  return {draw<float>(s, method, float(params)...), draw<double>(d, method, double(params)...)};
}

struct Row {
  std::string routine, method;  // the page's first two cells
  std::vector<Draw> draws;      // the row holds when it holds for each
  // false: the split cell is not measured here (the multivariate Gaussian's
  // triangular factors, whose split calls tests/rng/gaussian_mv.cpp holds
  // to the bound of the exact product); the page may say "no" or "not
  // promised" of it.  The builds cell is measured as for every row.
  bool splitMeasured = true;
};

inline const float kMeansS[5] = {1, -2, 3, 0.5f, -4};
inline const double kMeansD[5] = {1, -2, 3, 0.5, -4};
inline const double kLambdas[5] = {0.5, 3, 40, 500, 2e5};
inline const double kOutcomes[4] = {0.1, 0.2, 0.3, 0.4};

// A factor of dimension d in storage form `storage`, from L[i][k] =
// 0.25 (1 + i + k) (-1)^(i + k), k <= i (full: d x d, the upper part 99).
template <class T>
inline std::vector<T> factor(int d, int storage) {
  std::vector<T> t;
  if (storage == QST_MV_FACTOR_FULL)
    for (int i = 0; i < d; ++i)
      for (int k = 0; k < d; ++k) t.push_back(k <= i ? T(0.25 * (1 + i + k) * ((i + k) % 2 ? -1 : 1)) : T(99));
  if (storage == QST_MV_FACTOR_PACKED)
    for (int k = 0; k < d; ++k)
      for (int i = k; i < d; ++i) t.push_back(T(0.25 * (1 + i + k) * ((i + k) % 2 ? -1 : 1)));
  if (storage == QST_MV_FACTOR_DIAGONAL)
    for (int i = 0; i < d; ++i) t.push_back(T(0.25 * (1 + 2 * i)));
  return t;
}

// The multivariate Gaussian by every method, for the storage forms and the
// dimension given.
inline std::vector<Draw> gaussian_mv(std::vector<int> storages, int d) {
  std::vector<Draw> out;
  for (int storage : storages)
    for (int method : {QST_GAUSSIAN_ONE_PER_PAIR, QST_GAUSSIAN_TWO_PER_PAIR, QST_GAUSSIAN_INVERSE}) {
      const std::vector<float> ts = factor<float>(d, storage);
      const std::vector<double> td = factor<double>(d, storage);
      // n counts vectors of d: the call of 700 vectors is split as the others.
      Draw s{d * sizeof(float), 's', [=](const RngBuild &b, QstStreamState *st, int, int n, void *r) {
               return b.symbol<decltype(&_qstsRngGaussianMV)>("_qstsRngGaussianMV")(
                   method, st, n, static_cast<float *>(r), d, storage, kMeansS, ts.data());
             }};
      Draw dd{d * sizeof(double), 'd', [=](const RngBuild &b, QstStreamState *st, int, int n, void *r) {
                return b.symbol<decltype(&_qstdRngGaussianMV)>("_qstdRngGaussianMV")(
                    method, st, n, static_cast<double *>(r), d, storage, kMeansD, td.data());
              }};
      s.count = dd.count = 700;
      out.push_back(s);
      out.push_back(dd);
    }
  return out;
}

// The generator's own words, of its row's size.
inline Draw raw_words() {
  Draw d = draw<unsigned>("_qstiRngUniformBits", 0);
  d.bytes = 0;
  return d;
}

inline std::vector<Draw> concat(std::vector<std::vector<Draw>> parts) {
  std::vector<Draw> out;
  for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline const std::vector<Row> &rows() {
  static const std::vector<Row> all = [] {
    const char *m0 = "0";
    std::vector<Row> r = {
        {"`_qstdRngUniform`", m0, floats_and_doubles("_qstsRngUniform", "_qstdRngUniform", 0, 1, 4.2)},
        {"`_qstdRngGaussian`", "`QST_GAUSSIAN_ONE_PER_PAIR`",
         floats_and_doubles("_qstsRngGaussian", "_qstdRngGaussian", 0, 1, 2)},
        {"`_qstdRngGaussian`", "`QST_GAUSSIAN_TWO_PER_PAIR`",
         floats_and_doubles("_qstsRngGaussian", "_qstdRngGaussian", 1, 1, 2)},
        {"`_qstdRngGaussian`", "`QST_GAUSSIAN_INVERSE`",
         floats_and_doubles("_qstsRngGaussian", "_qstdRngGaussian", 2, 1, 2)},
        {"`_qstdRngLognormal`", m0, floats_and_doubles("_qstsRngLognormal", "_qstdRngLognormal", 0, 0, 1, 0, 1)},
        {"`_qstdRngLognormal`", "other",
         floats_and_doubles("_qstsRngLognormal", "_qstdRngLognormal", 2, 0, 1, 0, 1)},
        {"`_qstdRngGaussianMV`", "diagonal factor, any method", gaussian_mv({QST_MV_FACTOR_DIAGONAL}, 3)},
        {"`_qstdRngGaussianMV`", "full or packed factor, dimension 2 or 3",
         gaussian_mv({QST_MV_FACTOR_FULL, QST_MV_FACTOR_PACKED}, 3), false},
        {"`_qstdRngGaussianMV`", "full or packed factor, dimension 4 or more",
         gaussian_mv({QST_MV_FACTOR_FULL, QST_MV_FACTOR_PACKED}, 5), false},
        {"`_qstdRngExponential`", m0, floats_and_doubles("_qstsRngExponential", "_qstdRngExponential", 0, 1, 2)},
        {"`_qstdRngLaplace`", m0, floats_and_doubles("_qstsRngLaplace", "_qstdRngLaplace", 0, 1, 2)},
        {"`_qstdRngWeibull`", m0, floats_and_doubles("_qstsRngWeibull", "_qstdRngWeibull", 0, 1.5, 1, 2)},
        {"`_qstdRngRayleigh`", m0, floats_and_doubles("_qstsRngRayleigh", "_qstdRngRayleigh", 0, 1, 2)},
        {"`_qstdRngCauchy`", m0, floats_and_doubles("_qstsRngCauchy", "_qstdRngCauchy", 0, 1, 2)},
        {"`_qstdRngGumbel`", m0, floats_and_doubles("_qstsRngGumbel", "_qstdRngGumbel", 0, 1, 2)},
        {"`_qstdRngGamma`", m0,
         concat({floats_and_doubles("_qstsRngGamma", "_qstdRngGamma", 0, 0.3, 1, 2),
                 floats_and_doubles("_qstsRngGamma", "_qstdRngGamma", 0, 0.8, 1, 2),
                 floats_and_doubles("_qstsRngGamma", "_qstdRngGamma", 0, 1, 1, 2),
                 floats_and_doubles("_qstsRngGamma", "_qstdRngGamma", 0, 7.5, 1, 2)})},
        {"`_qstdRngChiSquare`", m0,
         {draw<float>("_qstsRngChiSquare", 0, 3), draw<double>("_qstdRngChiSquare", 0, 3),
          draw<float>("_qstsRngChiSquare", 0, 40), draw<double>("_qstdRngChiSquare", 0, 40)}},
        {"`_qstdRngBeta`", m0,
         concat({floats_and_doubles("_qstsRngBeta", "_qstdRngBeta", 0, 0.5, 0.5, 1, 2),
                 floats_and_doubles("_qstsRngBeta", "_qstdRngBeta", 0, 0.7, 3, 1, 2),
                 floats_and_doubles("_qstsRngBeta", "_qstdRngBeta", 0, 2, 5, 1, 2)})},
        {"`_qstiRngUniform`", m0, {draw<int>("_qstiRngUniform", 0, -1000, 1 << 30)}},
        {"`_qstiRngUniformBits`", m0, {raw_words()}},
        {"`_qstiRngUniformBits32`", m0, {draw<unsigned>("_qstiRngUniformBits32", 0)}},
        {"`_qstiRngUniformBits64`", m0, {draw<unsigned long long>("_qstiRngUniformBits64", 0)}},
        {"`_qstiRngBernoulli`", m0, {draw<int>("_qstiRngBernoulli", 0, 0.3)}},
        {"`_qstiRngGeometric`", m0, {draw<int>("_qstiRngGeometric", 0, 1e-3), draw<int>("_qstiRngGeometric", 0, 1e-6)}},
        {"`_qstiRngBinomial`", m0,
         {draw<int>("_qstiRngBinomial", 0, 20, 0.3), draw<int>("_qstiRngBinomial", 0, 1000000, 0.3)}},
        {"`_qstiRngHypergeometric`", m0,
         {draw<int>("_qstiRngHypergeometric", 0, 100, 20, 30),
          draw<int>("_qstiRngHypergeometric", 0, 100000, 20000, 30000)}},
        {"`_qstiRngPoisson`", "`QST_POISSON_REJECTION`",
         {draw<int>("_qstiRngPoisson", 0, 3.0), draw<int>("_qstiRngPoisson", 0, 500.0)}},
        {"`_qstiRngPoisson`", "`QST_POISSON_NORMAL`",
         {draw<int>("_qstiRngPoisson", 1, 3.0), draw<int>("_qstiRngPoisson", 1, 1e9)}},
        {"`_qstiRngPoissonV`", m0, {}},
        {"`_qstiRngMultinomial`", m0, {}},
        {"`_qstiRngNegbinomial`", "0: table or patchwork",
         {draw<int>("_qstiRngNegbinomial", 0, 2.5, 0.3), draw<int>("_qstiRngNegbinomial", 0, 300.0, 0.5)}},
        {"`_qstiRngNegbinomial`", "0: gamma–Poisson mixture",
         {draw<int>("_qstiRngNegbinomial", 0, 50.0, 0.01), draw<int>("_qstiRngNegbinomial", 0, 3.0, 1e-7)}},
    };
    for (Row &row : r) {
      // PoissonV: a mean per variate, the five means over and over; a later
      // call goes on with the means of its own variates.
      if (row.routine == "`_qstiRngPoissonV`") {
        row.draws.push_back({sizeof(int), 'i', [](const RngBuild &b, QstStreamState *s, int first, int n, void *out) {
                               std::vector<double> lambdas(size_t(n) + 5);
                               for (size_t i = 0; i < lambdas.size(); ++i) lambdas[i] = kLambdas[i % 5];
                               return b.symbol<decltype(&_qstiRngPoissonV)>("_qstiRngPoissonV")(
                                   0, s, n, static_cast<int *>(out), lambdas.data() + first % 5);
                             }});
      }
      if (row.routine == "`_qstiRngMultinomial`")
        for (int trials : {25, 100000}) {
          Draw d = draw<int>("_qstiRngMultinomial", 0, trials, 4, (const double *)kOutcomes);
          d.bytes = 4 * sizeof(int);
          d.count = 700;
          row.draws.push_back(d);
        }
    }
    return r;
  }();
  return all;
}

}  // namespace cvn::test
