// Long runs fed a few observations a call: the central sums and the
// matrices carry on from call to call as one call carries them from tile
// to tile, so that 10^6 observations in portions of 1 to 10 end within a
// few units of the exact estimates, as one call does.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

using q = long double;
q magnitude(q v) { return v < 0 ? -v : v; }

// A sum of long doubles with the rounding of each addition carried
// (Neumaier's): within a unit of long double (2^-64) of the sum of its
// terms.
struct Sum {
  q hi = 0, lo = 0;
  void add(q v) {
    const q t = hi + v;
    lo += magnitude(hi) >= magnitude(v) ? (hi - t) + v : (v - t) + hi;
    hi = t;
  }
  q value() const { return hi + lo; }
};

// Two-pass estimates of data as stored: per variable the central sums of
// orders 2 to 4 and the sums of their magnitudes, and the co-deviation
// sums.  In long double with compensated sums, and about a mean refined
// by a pass over the deviations from the first one: each within about
// 2^-62 of the size it is compared at, nine digits below the tolerances.
struct Exact {
  int64_t p = 0;
  q W = 0, W2 = 0;
  std::vector<q> central[5], absolute[5], cross;
  q divisor() const { return W - W2 / W; }
};
template <class T>
Exact exact_of(const std::vector<std::vector<T>> &x, const std::vector<T> &w) {
  Exact e;
  const int64_t p = e.p = (int64_t)x.size();
  const size_t n = x[0].size();
  auto weight = [&](size_t j) { return w.empty() ? (q)1 : (q)w[j]; };
  Sum W, W2;
  for (size_t j = 0; j < n; ++j) W.add(weight(j)), W2.add(weight(j) * weight(j));
  e.W = W.value();
  e.W2 = W2.value();
  // The mean as a first estimate and its correction, kept apart: a long
  // double holds a mean near 1e9 only to 5e-11.
  std::vector<q> mean(p), below(p);
  for (int64_t i = 0; i < p; ++i) {
    Sum s, d;
    for (size_t j = 0; j < n; ++j) s.add(weight(j) * (q)x[i][j]);
    mean[i] = s.value() / e.W;
    for (size_t j = 0; j < n; ++j) d.add(weight(j) * ((q)x[i][j] - mean[i]));
    below[i] = d.value() / e.W;
  }
  std::vector<Sum> central(5 * p), absolute(5 * p), cross(p * p);
  std::vector<q> y(p);
  for (size_t j = 0; j < n; ++j) {
    for (int64_t i = 0; i < p; ++i) {
      y[i] = ((q)x[i][j] - mean[i]) - below[i];
      q power = weight(j) * y[i];
      for (int k = 2; k <= 4; ++k) {
        power *= y[i];
        central[k * p + i].add(power);
        absolute[k * p + i].add(magnitude(power));
      }
    }
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b <= a; ++b) cross[a * p + b].add(weight(j) * y[a] * y[b]);
  }
  for (int k = 2; k <= 4; ++k)
    for (int64_t i = 0; i < p; ++i) {
      e.central[k].push_back(central[k * p + i].value());
      e.absolute[k].push_back(absolute[k * p + i].value());
    }
  e.cross.assign(p * p, 0);
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b <= a; ++b) e.cross[a * p + b] = e.cross[b * p + a] = cross[a * p + b].value();
  return e;
}

// Data of one kind, n observations, p = 1 or 2 variables.
enum Kind { kFarReadings, kSine, kNormalPair, kPoissonBesideFar, kFloatPair, kPressureTemperature };

template <class T>
std::vector<std::vector<T>> data_of(Kind kind, int64_t n, Random &r) {
  std::vector<std::vector<T>> x(kind == kFarReadings || kind == kSine ? 1 : 2, std::vector<T>(n));
  for (int64_t j = 0; j < n; ++j) {
    const double a = r.normal(), b = r.normal();
    switch (kind) {
      case kFarReadings: x[0][j] = (T)(1e9 + a); break;
      case kSine: x[0][j] = (T)std::sin((double)j); break;
      case kNormalPair: x[0][j] = (T)a, x[1][j] = (T)(0.6 * a + 0.8 * b); break;
      case kPoissonBesideFar: {
        // Poisson(12) by the product of uniforms.
        int k = 0;
        for (double product = r.uniform(); product > 6.14421235332821e-06; product *= r.uniform()) ++k;
        x[0][j] = (T)k;
        x[1][j] = (T)(1e9 + a);
        break;
      }
      case kFloatPair: x[0][j] = (T)(1000 + a), x[1][j] = (T)(2000 + 0.6 * a + 0.8 * b); break;
      case kPressureTemperature: x[0][j] = (T)(101325 + a), x[1][j] = (T)(293.15 + 0.5 * a + b); break;
    }
  }
  return x;
}

// Fed in portions whose sizes the generator draws from `sizes` (the last
// one what is left), one-pass, every central moment and (p = 2) every
// matrix; the outputs the last call leaves.
template <class T>
Outputs<T> fed(const std::vector<std::vector<T>> &x, const std::vector<T> &w, bool byObs,
               const std::vector<int64_t> &sizes, Random &r) {
  const int64_t p = (int64_t)x.size(), n = (int64_t)x[0].size();
  std::vector<T> data(p * n);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < n; ++j) data[byObs ? j * p + i : i * n + j] = x[i][j];
  Outputs<T> out(p);
  Task<T> task(p, 1, byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE, data.data(),
               w.empty() ? nullptr : w.data());
  out.attach(task, true);
  const uint64_t mask = QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_3 |
                        QST_SS_EST_CENTRAL_MOMENT_4 | (p > 1 ? kMatrixEstimates : 0);
  // Data by variable are given portion by portion as a copy of their own.
  std::vector<T> part;
  cvn_core_set_max_threads(1);  // many small calls: no thread count to look up each time
  for (int64_t first = 0; first < n;) {
    const int64_t count = std::min(sizes[r.next() % sizes.size()], n - first);
    T *at = data.data() + first * p;
    if (!byObs) {
      part.resize(p * count);
      for (int64_t i = 0; i < p; ++i) std::copy(x[i].begin() + first, x[i].begin() + first + count, part.begin() + i * count);
      at = part.data();
    }
    task.set_n(count);
    task.edit(QST_SS_PARAM_DATA, at);
    if (!w.empty()) task.edit(QST_SS_PARAM_WEIGHTS, const_cast<T *>(w.data()) + first);
    const int32_t status = Routines<T>::basic(task, mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
    if (status != 0) {
      ADD_FAILURE() << "status " << status << " at observation " << first;
      break;
    }
    first += count;
  }
  cvn_core_set_max_threads(0);
  return out;
}

// 10^6 observations of each kind in portions of 1 to 10 (and of every size
// from 1 to 65,536 beside them), both layouts, weighted and not: the
// central moments within `tol` of their exact values (the third of the
// sum of the magnitudes of its terms), the covariance and cross-products
// within `tol` of sqrt(S_aa S_bb), the correlation within `tol`: 1e-13 in
// double and eight units of 2^-24 in float.  Before the task carried the
// parts of its central sums and matrices below their last place, each
// call added a rounding of their update: the variance of 10^7 readings of
// 1e9 + N(0, 1) one a call drifted to 3.5e-12, and in float the covariance
// of 10^6 pairs near 1000 and 2000 by 7,676 units, their correlation 4,415.
template <class T>
void long_runs_in_small_portions() {
  const double tol = sizeof(T) == 8 ? 1e-13 : 8 * 0x1p-24;
  const std::vector<int64_t> small = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<int64_t> every = {1, 3, 10, 77, 1000, 4099, 65536};
  struct Row {
    Kind kind;
    bool byObs, weighted;
    const std::vector<int64_t> *sizes;
  };
  const std::vector<Row> rows =
      sizeof(T) == 8 ? std::vector<Row>{{kFarReadings, false, false, &small},
                                        {kSine, true, true, &small},
                                        {kNormalPair, true, false, &small},
                                        {kPoissonBesideFar, false, true, &small},
                                        {kPoissonBesideFar, true, false, &every}}
                     : std::vector<Row>{{kFloatPair, false, false, &small},
                                        {kPressureTemperature, true, true, &small},
                                        {kFloatPair, true, true, &every}};
  const char *names[] = {"1e9 + N(0, 1)", "sin(i)", "N(0, 1) pairs", "Poisson(12) beside 1e9 + N(0, 1)",
                         "1000 + a, 2000 + 0.6 a + 0.8 b", "101325 + a, 293.15 + 0.5 a + b"};
  Random r(sizeof(T) * 1103 + 110);
  const int64_t n = 1000000;
  for (const Row &row : rows) {
    const std::vector<std::vector<T>> x = data_of<T>(row.kind, n, r);
    std::vector<T> w;
    for (int64_t j = 0; row.weighted && j < n; ++j) w.push_back((T)(0.25 + 1.75 * r.uniform()));
    const Exact e = exact_of(x, w);
    const Outputs<T> out = fed(x, w, row.byObs, *row.sizes, r);
    const int64_t p = e.p;
    const std::string what = std::string(sizeof(T) == 8 ? "double, " : "float, ") + names[row.kind] +
                             (row.byObs ? ", by observation" : ", by variable") + (row.weighted ? ", weighted" : "") +
                             (row.sizes == &small ? ", portions of 1 to 10" : ", portions of every size");
    auto expect = [&](const char *name, int64_t i, double got, q want, q size) {
      const double off = (double)(magnitude((q)got - want) / size);
      EXPECT_LE(off, tol) << what << ": " << name << " [" << i << "] " << got << ", exact " << (double)want;
    };
    for (int64_t i = 0; i < p; ++i) {
      expect("central moment 2", i, out.moment[4][i], e.central[2][i] / e.divisor(), e.central[2][i] / e.divisor());
      expect("central moment 3", i, out.moment[5][i], e.central[3][i] / e.W, e.absolute[3][i] / e.W);
      expect("central moment 4", i, out.moment[6][i], e.central[4][i] / e.W, e.central[4][i] / e.W);
    }
    for (int64_t a = 0; a < p && p > 1; ++a)
      for (int64_t b = 0; b < p; ++b) {
        const q S = e.cross[a * p + b], size = std::sqrt(e.cross[a * p + a] * e.cross[b * p + b]);
        expect("cross-product", a * p + b, out.crossProduct[a * p + b], S, size);
        expect("covariance", a * p + b, out.covariance[a * p + b], S / e.divisor(), size / e.divisor());
        if (a != b) expect("correlation", a * p + b, out.correlation[a * p + b], S / size, 1);
      }
  }
}

TEST(Portions, LongRunsInSmallPortionsKeepTheDigitsOfOneCall) {
  long_runs_in_small_portions<double>();
  long_runs_in_small_portions<float>();
}

}  // namespace
}  // namespace cvn::test::stats
