// The matrices of the given-mean method: the sums of products of the
// deviations from the given mean, on one thread and several, in one call
// and in portions (where each call may be given another mean); and with
// the data's own mean far from zero, the matrices about the mean.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

using q = __float128;

// Variables near zero (3.7 N(0, 1)) beside variables far from it
// (F (1 + 0.37 i) + s N(0, 1): F = 1e8, s = 0.01 in double, 1e4 and 0.1 in
// float), the kind chosen at random but both present from two variables
// on; weights in [0.25, 2) with some 0.
struct MixedSet {
  int64_t p = 0, n = 0;
  std::vector<double> x, w;  // observation j of variable i at x[i * n + j]
};
template <class T>
MixedSet mixed_set(Random &r, int64_t p, int64_t n, bool weighted) {
  const double far = sizeof(T) == 8 ? 1e8 : 1e4, spread = sizeof(T) == 8 ? 0.01 : 0.1;
  MixedSet d{p, n, std::vector<double>(p * n), {}};
  for (int64_t i = 0; i < p; ++i) {
    const bool isFar = p == 1 ? r.uniform() < 0.5 : i == 0 ? true : i == 1 ? false : r.uniform() < 0.5;
    for (int64_t j = 0; j < n; ++j)
      d.x[i * n + j] = (double)(T)(isFar ? far * (1 + 0.37 * i) + spread * r.normal() : 3.7 * r.normal());
  }
  if (weighted)
    for (int64_t j = 0; j < n; ++j) d.w.push_back(r.uniform() < 0.1 ? 0.0 : (double)(T)(0.25 + 1.75 * r.uniform()));
  return d;
}

// The matrix about g of observations [0, end): S = sum w (x - g)(x - g)^T
// and the weight totals, exact in __float128 for data and weights that are
// floats or doubles (their products are exact; the sums are long enough).
struct AboutG {
  q W = 0, W2 = 0;
  std::vector<q> S;
  q divisor() const { return W - W2 / W; }
};
AboutG about_g(const MixedSet &d, int64_t end, const std::vector<double> &g) {
  AboutG r;
  r.S.assign(d.p * d.p, 0);
  std::vector<q> y(d.p);
  for (int64_t j = 0; j < end; ++j) {
    const q w = d.w.empty() ? 1 : (q)d.w[j];
    r.W += w;
    r.W2 += w * w;
    for (int64_t i = 0; i < d.p; ++i) y[i] = (q)d.x[i * d.n + j] - (q)g[i];
    for (int64_t a = 0; a < d.p; ++a)
      for (int64_t b = 0; b <= a; ++b) r.S[a * d.p + b] += w * y[a] * y[b];
  }
  return r;
}

// A given mean: the data's exact mean rounded to T, moved by `units` units
// in its last place (each variable's sign at random); units < 0: the origin.
template <class T>
std::vector<double> given_mean_of(const MixedSet &d, int64_t end, double units, Random &r) {
  std::vector<double> g(d.p);
  for (int64_t i = 0; i < d.p; ++i) {
    q W = 0, S = 0;
    for (int64_t j = 0; j < end; ++j) {
      const q w = d.w.empty() ? 1 : (q)d.w[j];
      W += w;
      S += w * (q)d.x[i * d.n + j];
    }
    const T m = (T)(double)(S / W);
    const double ulp = (double)std::nextafter(std::fabs(m), std::numeric_limits<T>::infinity()) - std::fabs((double)m);
    g[i] = units < 0 ? 0.0 : (double)(T)((double)m + (r.uniform() < 0.5 ? -units : units) * ulp);
  }
  return g;
}

// The given-mean method's matrices over d in the given portions, against
// the exact matrix S of the deviations from g of every observation so far
// (a matrix about g, never about another centre), after every call, each
// call given the mean that mean_for(call, end) chooses: each entry within
// `tol` of sqrt(S_aa S_bb) (the correlation within `tol`), the central
// moment 2 within `tol` of S_aa over the divisor, and the covariance's
// diagonal within `tol` of the same call's central moment 2.
// With `divisorRounding`, the entries over the divisor W - W2/W are also
// allowed its rounding, 2^-53 W of it (which uneven weights make large
// beside the divisor: 550 times for {1100, 1}).  Returns the failures it
// reported, up to `budget` of them.
template <class T, class G>
int check_portions_about_g(const MixedSet &d, const std::vector<int64_t> &portions, bool byObs, int64_t threads,
                           double tol, const G &mean_for, const std::string &label, int budget,
                           bool divisorRounding = false) {
  const int64_t p = d.p;
  const bool weighted = !d.w.empty();
  const int64_t layout = byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
  std::vector<std::vector<T>> data, weights;
  int64_t first = 0;
  for (int64_t count : portions) {
    std::vector<T> part(p * count), wpart;
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j < count; ++j) part[byObs ? j * p + i : i * count + j] = (T)d.x[i * d.n + first + j];
    for (int64_t j = 0; weighted && j < count; ++j) wpart.push_back((T)d.w[first + j]);
    data.push_back(part);
    weights.push_back(wpart);
    first += count;
  }
  Outputs<T> out(p);
  Task<T> task(p, portions[0], layout, data[0].data(), weighted ? weights[0].data() : nullptr);
  out.attach(task, portions.size() > 1);
  const uint64_t mask = kMatrixEstimates | QST_SS_EST_CENTRAL_MOMENT_2;
  int bad = 0;
  int64_t end = 0;
  for (size_t k = 0; k < portions.size(); ++k) {
    end += portions[k];
    const std::vector<double> g = mean_for(k, end);
    for (int64_t i = 0; i < p; ++i) out.moment[0][i] = (T)g[i];
    task.set_n(portions[k]);
    task.edit(QST_SS_PARAM_DATA, data[k].data());
    if (weighted) task.edit(QST_SS_PARAM_WEIGHTS, weights[k].data());
    cvn_core_set_max_threads(threads);
    const int32_t status = Routines<T>::basic(task, mask, QST_SS_ALG_DIRECT_GIVEN_MEAN, cvn_core_thread_services());
    cvn_core_set_max_threads(0);
    const std::string what = std::string(sizeof(T) == 8 ? "double" : "float") + ", p " + std::to_string(p) +
                             ", n " + std::to_string(d.n) + (byObs ? ", by observation" : ", by variable") +
                             (weighted ? ", weighted" : "") + ", " + std::to_string(threads) + " threads, call " +
                             std::to_string(k + 1) + " of " + std::to_string(portions.size()) + ", " + label;
    EXPECT_EQ(status, 0) << what;
    if (status != 0) return bad + 1;
    const AboutG e = about_g(d, end, g);
    auto S = [&](int64_t a, int64_t b) { return a >= b ? e.S[a * p + b] : e.S[b * p + a]; };
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b < p; ++b) {
        const q size = (q)std::sqrt((long double)S(a, a) * (long double)S(b, b));
        if (size == 0) {  // nothing of weight so far
          if (out.crossProduct[a * p + b] != 0 && bad++ < budget) ADD_FAILURE() << what << ": no cross-product of 0";
          continue;
        }
        auto off = [&](q v) { return (double)((v < 0 ? -v : v) / size); };
        const double errors[4] = {off((q)out.crossProduct[a * p + b] - S(a, b)),
                                  off((q)out.covariance[a * p + b] * e.divisor() - S(a, b)),
                                  a == b ? 0.0 : off(((q)out.correlation[a * p + b] - S(a, b) / size) * size),
                                  a == b ? off((q)out.moment[4][a] * e.divisor() - S(a, a)) : 0.0};
        // (A single observation has no covariance nor central moment: its
        // divisor is 0.)
        static const char *names[4] = {"cross-product ", "covariance ", "correlation ", "central moment 2 "};
        const double divided = tol + (divisorRounding ? 0x1p-52 * (double)(e.W / e.divisor()) : 0.0);
        for (int t = 0; t < 4; ++t)
          if (!(errors[t] <= (t % 2 ? divided : tol)) && !(t % 2 == 1 && e.divisor() == 0) && bad++ < budget) {
            const T value = t == 0 ? out.crossProduct[a * p + b] : t == 1 ? out.covariance[a * p + b]
                            : t == 2                                      ? out.correlation[a * p + b]
                                                                          : out.moment[4][a];
            ADD_FAILURE() << what << ": (" << a << ", " << b << ") " << names[t] << value << ", off by "
                          << errors[t] << " of its size";
          }
      }
    for (int64_t a = 0; a < p && e.W != 0 && e.divisor() != 0; ++a) {
      const double cov = out.covariance[a * (p + 1)], moment = out.moment[4][a];
      if (!(std::fabs(cov - moment) <= tol * std::fabs(moment)) && bad++ < budget)
        ADD_FAILURE() << what << ": variance " << cov << " beside the central moment " << moment;
    }
  }
  return bad;
}

// Mixed sets in one call and in portions, each call given the mean of the
// data so far moved by a number of units in its last place, or the origin.
// Before, beyond 4 + sqrt(n) units of g's last place the matrix became the
// uncentred sum of x x^T less W g g^T: timestamps near 1.7e9 beside a
// sensor near 20 gave a variance of -84342 with g 104 units off, and the
// units of a mean near zero sent single entries of data near 1e8 there
// (cross-products 7e-7 of their size off with the exact means rounded).
template <class T>
void matrices_about_g_exactly() {
  const double tol = sizeof(T) == 8 ? 3e-14 : 8 * 0x1p-24;
  const double units[] = {0, 1, 10, 100, 1e4, 1e8, -1};
  struct Row {
    int64_t p, n;
    std::vector<int64_t> portions;  // empty: one call
    int64_t threads;
  };
  const Row rows[] = {{1, 300, {}, 1},           {2, 742, {}, 4},          {3, 742, {100, 1, 641}, 1},
                      {6, 742, {}, 1},           {6, 742, {}, 8},          {6, 1024, {500, 524}, 4},
                      {13, 600, {7, 293, 300}, 1}, {40, 400, {}, 4},       {40, 400, {1, 199, 200}, 1}};
  Random r(sizeof(T) * 7919 + 109);
  int bad = 0;
  for (const Row &row : rows)
    for (bool byObs : {false, true})
      for (bool weighted : {false, true}) {
        if (bad > 10) return;
        const MixedSet d = mixed_set<T>(r, row.p, row.n, weighted);
        const std::vector<int64_t> portions = row.portions.empty() ? std::vector<int64_t>{row.n} : row.portions;
        std::string label;
        auto mean_for = [&](size_t, int64_t end) {
          const double u = units[(size_t)(r.next() % 7)];
          label = "g " + (u < 0 ? std::string("0") : std::to_string(u) + " units from the mean");
          return given_mean_of<T>(d, end, u, r);
        };
        bad += check_portions_about_g<T>(d, portions, byObs, row.threads, tol, mean_for, label, 10 - bad);
      }
}

TEST(GivenMean, MatricesAreAboutTheGivenMean) {
  matrices_about_g_exactly<double>();
  matrices_about_g_exactly<float>();
}

// Few observations weighted by uneven integer weights (volumes: 1 to about
// 1100 over three orders of size, about one in six 0), in portions of 1, of
// 2 and of random sizes, each call given another mean: the data's so far,
// moved by a number of units or not, an observation of the portion, or
// the origin.  A heavy portion far from the accumulation before it (several
// of its spreads) weighs its products about the centre that accumulation
// kept at many times the matrix about the new mean; carried in float
// before they were moved there, they left prices of weights {0, 15, 324,
// 182} in two portions of two 15 units off (and 26 units in other sets).
template <class T>
void integer_weighted_portions_about_g() {
  const double tol = sizeof(T) == 8 ? 3e-14 : 8 * 0x1p-24;
  int bad = 0;
  {
    // The prices of that example, by variable; g an observation, then the
    // plain mean of the four.
    MixedSet d{1, 4, {0x1.c37ba2p+7, 0x1.c37e7ap+7, 0x1.c35b0ap+7, 0x1.c36284p+7}, {0, 15, 324, 182}};
    const std::vector<double> gs[2] = {{0x1.c37e7ap+7}, {0x1.c35eaap+7}};
    auto mean_for = [&](size_t k, int64_t) { return gs[k]; };
    bad += check_portions_about_g<T>(d, {2, 2}, false, 1, tol, mean_for, "prices of four volumes", 10);
  }
  Random r(sizeof(T) * 104729 + 7);
  const double units[] = {0, 1, 10, 1e4, -1};
  for (int set = 0; set < 600 && bad <= 10; ++set) {
    const int64_t p = 1 + (int64_t)(r.next() % 3), n = 2 + (int64_t)(r.next() % 11);
    MixedSet d = mixed_set<T>(r, p, n, false);
    for (int64_t j = 0; j < n; ++j) d.w.push_back(r.uniform() < 0.17 ? 0.0 : std::floor(std::exp(7 * r.uniform())));
    std::vector<int64_t> sizes[3] = {std::vector<int64_t>(n, 1), std::vector<int64_t>(n / 2, 2), {}};
    if (n % 2) sizes[1].push_back(1);
    for (int64_t left = n; left > 0;) {
      const int64_t count = std::min<int64_t>(left, 1 + (int64_t)(r.next() % 4));
      sizes[2].push_back(count);
      left -= count;
    }
    for (const std::vector<int64_t> &portions : sizes)
      for (bool byObs : {false, true}) {
        std::string label;
        auto mean_for = [&](size_t k, int64_t end) {
          // (Before any weight the data have no mean to be given.)
          double weight = 0;
          for (int64_t j = 0; j < end; ++j) weight += d.w[j];
          const int choice = weight == 0 ? 5 : (int)(r.next() % 6);
          if (choice == 5) {
            const int64_t j = end - 1 - (int64_t)(r.next() % (uint64_t)portions[k]);
            std::vector<double> g(p);
            for (int64_t i = 0; i < p; ++i) g[i] = d.x[i * n + j];
            label = "set " + std::to_string(set) + ", g observation " + std::to_string(j);
            return g;
          }
          const double u = units[choice];
          label = "set " + std::to_string(set) + ", g " +
                  (u < 0 ? std::string("0") : std::to_string(u) + " units from the mean");
          return given_mean_of<T>(d, end, u, r);
        };
        bad += check_portions_about_g<T>(d, portions, byObs, 1, tol, mean_for, label, 10 - bad, true);
      }
  }
}

TEST(GivenMean, IntegerWeightedPortionsAboutEachCallsMean) {
  integer_weighted_portions_about_g<double>();
  integer_weighted_portions_about_g<float>();
}

// A constant variable given its own value as the mean has no spread: its
// row and column of the cross-products and its central moment 2 are
// exactly 0, weighted (weights whose average of the value rounds off it
// in double)
// or not, in one call and in portions.  (A centre a unit off the value once
// left its sums of squares a rounding away from 0: 2.7e-48 here, below 0
// for other weights.)
template <class T>
void constant_variable_about_its_value() {
  const T x[2][5] = {{(T)0.3, (T)0.3, (T)0.3, (T)0.3, (T)0.3}, {1, -2, (T)0.5, 3, (T)-0.25}};
  const T w[5] = {(T)0.6, (T)0.8, (T)0.2, (T)0.2, (T)0.8};
  for (bool weighted : {false, true})
    for (int64_t first : {5, 2, 1}) {
      std::vector<T> data(10);
      Outputs<T> out(2);
      Task<T> task(2, first, QST_SS_LAYOUT_BY_VARIABLE, data.data(), weighted ? w : nullptr);
      out.attach(task, first < 5);
      out.moment[0] = {(T)0.3, (T)0.25};
      for (int64_t a = 0; a < 5;) {
        const int64_t count = a == 0 ? first : 5 - a;
        for (int64_t i = 0; i < 2; ++i) std::copy(x[i] + a, x[i] + a + count, data.begin() + i * count);
        task.set_n(count);
        if (weighted) task.edit(QST_SS_PARAM_WEIGHTS, const_cast<T *>(w) + a);
        ASSERT_EQ(Routines<T>::basic(task, QST_SS_EST_CROSS_PRODUCT | QST_SS_EST_CENTRAL_MOMENT_2,
                                     QST_SS_ALG_DIRECT_GIVEN_MEAN, cvn_core_thread_services()),
                  0);
        a += count;
      }
      const std::string what = std::string(sizeof(T) == 8 ? "double" : "float") + (weighted ? ", weighted" : "") +
                               ", first portion of " + std::to_string(first);
      EXPECT_EQ(out.crossProduct[0], 0) << what;
      EXPECT_EQ(out.crossProduct[1], 0) << what;
      EXPECT_EQ(out.crossProduct[2], 0) << what;
      EXPECT_EQ(out.moment[4][0], 0) << what;
      EXPECT_GT(out.moment[4][1], 0) << what;
    }
}

TEST(GivenMean, AConstantVariableAboutItsValueHasNoSpread) {
  constant_variable_about_its_value<double>();
  constant_variable_about_its_value<float>();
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

// Two weighted variables in portions of three, g = {5, 1} from the second
// call on, against the exact values of the data as stored: the raw
// moment 2 of all six, and about g either the central moment 2 of the
// earlier portions about their own mean plus the later ones' about g
// (without a matrix) or the central moment 2 and the matrix of all six
// about g (with one).  `first` keeps the observations whose sums are
// about their own mean: 3 after one one-pass call, 0 where every sum is
// about g.
template <class T>
int check_about_g_after(const MixedSet &d, const Outputs<T> &out, int64_t end, int64_t first, double tol,
                        const std::string &what) {
  const int64_t p = d.p;
  const std::vector<double> g = {5, 1};
  const AboutG e = about_g(d, end, g);
  int bad = 0;
  for (int64_t a = 0; a < p; ++a) {
    q W1 = 0, m1 = 0, S1 = 0, S1g = 0, raw = 0;
    for (int64_t j = 0; j < end; ++j) {
      const q w = (q)d.w[j], x = (q)d.x[a * d.n + j];
      raw += w * x * x;
      if (j < first) W1 += w, m1 += w * x, S1g += w * (x - (q)g[a]) * (x - (q)g[a]);
    }
    if (W1 != 0) m1 /= W1;
    for (int64_t j = 0; j < first; ++j) S1 += (q)d.w[j] * ((q)d.x[a * d.n + j] - m1) * ((q)d.x[a * d.n + j] - m1);
    const q S = e.S[a * p + a] - S1g + S1;  // central sum 2 as the calls made it
    auto off = [&](q v, q exact) { return (double)((v - exact < 0 ? exact - v : v - exact) / exact); };
    if (out.moment[1][a] != (T)kUntouched && !(off((q)out.moment[1][a], raw / e.W) <= tol) && bad++ < 5)
      ADD_FAILURE() << what << ": raw moment 2 of variable " << a << ": " << out.moment[1][a];
    if (out.moment[4][a] != (T)kUntouched && !(off((q)out.moment[4][a] * e.divisor(), S) <= tol) && bad++ < 5)
      ADD_FAILURE() << what << ": central moment 2 of variable " << a << ": " << out.moment[4][a];
    for (int64_t b = 0; b <= a && out.covariance[0] != (T)kUntouched; ++b) {
      const q exact = e.S[a * p + b], size = (q)std::sqrt((long double)(e.S[a * p + a] * e.S[b * p + b]));
      if (!(off((q)out.covariance[a * p + b] * e.divisor() - exact + size, size) <= tol) && bad++ < 5)
        ADD_FAILURE() << what << ": covariance (" << a << ", " << b << "): " << out.covariance[a * p + b];
    }
  }
  return bad;
}

// A given-mean call after one-pass portions continues what they carried:
// the raw moments and central sums those kept, and the matrix kept about
// their running mean, which the task moves to each call's g like any
// centre of its own.  It is refused (QST_SS_ERR_UNSUPPORTED, nothing
// written) where it asks for a sum the one-pass calls did not carry, or
// where the one-pass calls kept their state in a scale (data near either
// end of the range, 1e200 in double and 1e30 in float).  The sums of
// order 3 and 4 that the given-mean kernels carry beside a variance are
// not kept from a call that continues sums without them: a later call
// that asks the skewness is refused.  (Before, every given-mean call after
// one-pass portions was refused, even asking for what those carried.)
template <class T>
void given_mean_after_one_pass() {
  const double tol = sizeof(T) == 8 ? 3e-14 : 8 * 0x1p-24;
  constexpr uint64_t mean = QST_SS_EST_MEAN, raw2 = QST_SS_EST_RAW_MOMENT_2, c2 = QST_SS_EST_CENTRAL_MOMENT_2,
                     cov = QST_SS_EST_COVARIANCE;
  struct Row {
    uint64_t onePass, givenMean, then;  // the masks of the calls; then: a third, given-mean call, or 0
    bool far, refused, thenRefused;
  };
  const Row rows[] = {{mean | c2, c2, QST_SS_EST_SKEWNESS, false, false, true},
                      {mean | raw2, raw2 | QST_SS_EST_RAW_SUM_2, 0, false, false, false},
                      {mean | QST_SS_EST_KURTOSIS | cov, c2 | cov | QST_SS_EST_CORRELATION, QST_SS_EST_KURTOSIS | cov,
                       false, false, false},
                      {mean | cov, cov | QST_SS_EST_CROSS_PRODUCT, cov, false, false, false},
                      {mean | cov, c2 | cov, 0, false, true, false},
                      {mean, raw2, 0, false, true, false},
                      {mean | c2, c2, 0, true, true, false}};
  for (const Row &row : rows) {
    const double far = row.far ? (sizeof(T) == 8 ? 1e200 : 1e30) : 1;
    MixedSet d{2, 9, {}, {1, 3, 2, 5, 1, 4, 2, 2, 7}};
    for (double v : {1.0, 2.0, 4.0, 7.0, 11.0, 16.0, 3.0, 6.0, 9.0}) d.x.push_back((double)(T)(v * far));
    for (double v : {-3.0, 0.5, 2.0, 1.0, 8.0, -2.0, 4.0, 0.0, 1.0}) d.x.push_back((double)(T)(v * far));
    std::vector<T> data(6), w(3);
    Outputs<T> out(2);
    Task<T> task(2, 3, QST_SS_LAYOUT_BY_VARIABLE, data.data(), w.data());
    out.attach(task, true);
    const std::string what = std::string(sizeof(T) == 8 ? "double" : "float") + ", masks " +
                             std::to_string(row.onePass) + ", " + std::to_string(row.givenMean) +
                             (row.far ? ", far from zero" : "");
    const uint64_t masks[3] = {row.onePass, row.givenMean, row.then};
    for (int k = 0; k < 3 && masks[k]; ++k) {
      for (int64_t i = 0; i < 2; ++i)
        for (int64_t j = 0; j < 3; ++j) data[i * 3 + j] = (T)d.x[i * 9 + 3 * k + j];
      for (int64_t j = 0; j < 3; ++j) w[j] = (T)d.w[3 * k + j];
      if (k > 0) out.moment[0] = {5, 1};
      const Outputs<T> before = out;
      const int32_t status = Routines<T>::basic(task, masks[k], k ? QST_SS_ALG_DIRECT_GIVEN_MEAN : QST_SS_ALG_ONE_PASS,
                                                cvn_core_thread_services());
      const bool refused = k == 1 ? row.refused : k == 2 ? row.thenRefused : false;
      if (refused) {
        EXPECT_EQ(status, QST_SS_ERR_UNSUPPORTED) << what << ", call " << k + 1;
        EXPECT_TRUE(same_arrays(before, out)) << what << ", call " << k + 1 << ": written";
        break;
      }
      ASSERT_EQ(status, 0) << what << ", call " << k + 1;
      if (k > 0) check_about_g_after<T>(d, out, 3 * k + 3, masks[k] & cov ? 0 : 3, tol, what + ", call " + std::to_string(k + 1));
    }
  }
}

TEST(GivenMean, ContinuesWhatOnePassPortionsCarried) {
  given_mean_after_one_pass<double>();
  given_mean_after_one_pass<float>();
}

// A last portion whose every weight is 0, given another mean: what does
// not depend on g (the totals, the raw moments and sums) stays as it was,
// bit for bit; with a matrix the matrix and the central moment 2 are
// those of every observation about the new g (exact within `tol`), and
// without one the central sums, which each call adds about its own g,
// stay as they were too.
template <class T>
void weight_zero_portion_with_a_new_g() {
  const double tol = sizeof(T) == 8 ? 3e-14 : 8 * 0x1p-24;
  const MixedSet d{2, 7, {1, 2, 4, 7, 11, 16, 99, -3, 0.5, 2, 1, 8, -2, 99}, {1, 3, 2, 5, 1, 4, 0}};
  constexpr uint64_t aboutG = QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CENTRAL_SUM_2;
  for (bool matrix : {false, true}) {
    const uint64_t mask = QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_RAW_SUM_2 | aboutG | (matrix ? kMatrixEstimates : 0);
    std::vector<T> data(6), w(3);
    Outputs<T> out(2);
    Task<T> task(2, 3, QST_SS_LAYOUT_BY_VARIABLE, data.data(), w.data());
    out.attach(task, true);
    Outputs<T> before(2);
    for (int64_t k = 0, first = 0, count = 3; first < d.n; first += count, count = ++k < 2 ? 3 : 1) {
      task.set_n(count);
      for (int64_t i = 0; i < 2; ++i)
        for (int64_t j = 0; j < count; ++j) data[i * count + j] = (T)d.x[i * d.n + first + j];
      for (int64_t j = 0; j < count; ++j) w[j] = (T)d.w[first + j];
      out.moment[0][0] = k < 2 ? 4 : 5;
      out.moment[0][1] = 1;
      before = out;
      ASSERT_EQ(Routines<T>::basic(task, mask, QST_SS_ALG_DIRECT_GIVEN_MEAN, cvn_core_thread_services()), 0);
    }
    const std::string what = std::string(sizeof(T) == 8 ? "double" : "float") + (matrix ? ", matrix" : "");
    if (!matrix) {
      EXPECT_TRUE(same_arrays(before, out)) << what << ": a portion of weight 0 moved the estimates";
      continue;
    }
    // Those about g aside, bit for bit.
    Outputs<T> rest = out;
    for (Outputs<T> *o : {&rest, &before}) {
      o->moment[4] = o->sum[4] = o->covariance = o->correlation = o->crossProduct = {};
    }
    EXPECT_TRUE(same_arrays(before, rest)) << what << ": a portion of weight 0 moved what does not depend on g";
    const AboutG e = about_g(d, d.n, {5, 1});
    for (int64_t a = 0; a < 2; ++a)
      for (int64_t b = 0; b <= a; ++b) {
        const q size = (q)std::sqrt((long double)(e.S[a * 2 + a] * e.S[b * 2 + b]));
        const q off = ((q)out.crossProduct[a * 2 + b] - e.S[a * 2 + b]) / size;
        EXPECT_LE(std::fabs((double)off), tol) << what << ": cross-product (" << a << ", " << b << ")";
        if (a == b) {
          const q moment = ((q)out.moment[4][a] * e.divisor() - e.S[a * 3]) / size;
          EXPECT_LE(std::fabs((double)moment), tol) << what << ": central moment 2 of variable " << a;
        }
      }
  }
}

TEST(GivenMean, APortionOfWeightZeroMovesOnlyWhatIsAboutG) {
  weight_zero_portion_with_a_new_g<double>();
  weight_zero_portion_with_a_new_g<float>();
}

}  // namespace
}  // namespace cvn::test::stats

