// The basic estimates checked against long-double two-pass computations:
// data sets, the reference, the caller's output arrays and the comparisons.
// Shared by tests/stats (through the library's exports) and
// tests/stats_internal (through the driver with a kernel table of its own).
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "stats_test.h"
#include "support/host_hooks.h"

namespace cvn::test::stats {

using ld = long double;

// p variables, n observations; variable i is offset + i/2 plus a common
// factor (so the variables correlate) plus its own noise.  Weights in
// [0.25, 2), the first `zeroWeights` of them 0.
struct DataSet {
  int64_t p = 0, n = 0;
  std::vector<double> x;  // observation j of variable i at x[i * n + j]
  std::vector<double> w;  // empty: unweighted
  double value(int64_t i, int64_t j) const { return x[i * n + j]; }
  double weight(int64_t j) const { return w.empty() ? 1.0 : w[j]; }
};

inline DataSet make_data(int64_t p, int64_t n, uint64_t seed, double offset, bool weighted,
                         int64_t zeroWeights = 0) {
  DataSet d;
  d.p = p;
  d.n = n;
  d.x.resize(p * n);
  Random r(seed);
  for (int64_t j = 0; j < n; ++j) {
    const double common = 2 * r.uniform() - 1;
    for (int64_t i = 0; i < p; ++i) {
      const double own = 2 * r.uniform() - 1;
      // A skewed own part, so that the third and fourth moments are not 0.
      d.x[i * n + j] = offset + 0.5 * i + (0.3 + 0.2 * i) * common + own * own * own + 0.1 * own;
    }
  }
  if (weighted) {
    d.w.resize(n);
    for (int64_t j = 0; j < n; ++j) d.w[j] = j < zeroWeights ? 0.0 : 0.25 + 1.75 * r.uniform();
  }
  return d;
}

// Observations [first, first + count) in the element type and layout.
template <class T>
std::vector<T> arrange(const DataSet &d, bool byObs, int64_t first, int64_t count) {
  std::vector<T> out(d.p * count);
  for (int64_t i = 0; i < d.p; ++i)
    for (int64_t j = 0; j < count; ++j)
      out[byObs ? j * d.p + i : i * count + j] = (T)d.value(i, first + j);
  return out;
}
template <class T>
std::vector<T> arrange_weights(const DataSet &d, int64_t first, int64_t count) {
  if (d.w.empty()) return {};
  return std::vector<T>(d.w.begin() + first, d.w.begin() + first + count);
}

// Long-double estimates of observations [first, first + count), with the
// central quantities about `center` (the weighted mean when it is empty).
// The data are taken as the element type T rounds them.
struct Reference {
  int64_t p = 0;
  ld W = 0, W2 = 0;
  std::vector<ld> center, rms;
  std::vector<ld> raw[5];      // raw[k][i]: weighted mean of x^k (k = 1..4)
  std::vector<ld> central[5];  // central[k][i]: sum of w (x - c)^k (k = 2..4)
  std::vector<ld> absCentral[5];
  std::vector<ld> cross;       // sum of w (x_a - c_a)(x_b - c_b), full p x p

  // p variables, every sum 0.
  void start(int64_t variables) {
    p = variables;
    for (int k = 1; k <= 4; ++k) {
      raw[k].assign(p, 0);
      central[k].assign(p, 0);
      absCentral[k].assign(p, 0);
    }
    center.assign(p, 0);
    rms.assign(p, 0);
    cross.assign(p * p, 0);
  }
  ld divisor() const { return W - W2 / W; }
  ld moment(int k, int64_t i) const { return central[k][i] / (k == 2 ? divisor() : W); }
  ld covariance(int64_t a, int64_t b) const { return cross[a * p + b] / divisor(); }
  ld correlation(int64_t a, int64_t b) const {
    return a == b ? covariance(a, a)
                  : cross[a * p + b] / std::sqrt(cross[a * p + a] * cross[b * p + b]);
  }
};

template <class T>
Reference compute_reference(const DataSet &d, int64_t first, int64_t count,
                            const std::vector<double> &center) {
  Reference r;
  const int64_t p = d.p;
  r.start(p);
  auto x = [&](int64_t i, int64_t j) { return (ld)(T)d.value(i, j); };
  auto w = [&](int64_t j) { return (ld)(T)d.weight(j); };
  for (int64_t j = first; j < first + count; ++j) {
    r.W += w(j);
    r.W2 += w(j) * w(j);
  }
  for (int64_t i = 0; i < p; ++i) {
    for (int64_t j = first; j < first + count; ++j) {
      ld power = w(j);
      for (int k = 1; k <= 4; ++k) r.raw[k][i] += (power *= x(i, j));
    }
    for (int k = 1; k <= 4; ++k) r.raw[k][i] /= r.W;
    r.center[i] = center.empty() ? r.raw[1][i] : (ld)(T)center[i];
    r.rms[i] = std::sqrt(r.raw[2][i]);
    for (int64_t j = first; j < first + count; ++j) {
      const ld dev = x(i, j) - r.center[i];
      ld power = w(j) * dev;
      for (int k = 2; k <= 4; ++k) {
        r.central[k][i] += (power *= dev);
        r.absCentral[k][i] += std::fabs(power);
      }
    }
  }
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b)
      for (int64_t j = first; j < first + count; ++j)
        r.cross[a * p + b] += w(j) * (x(a, j) - r.center[a]) * (x(b, j) - r.center[b]);
  return r;
}

// The reference, remembered across calls by the data set's contents, so
// that a data set made anew at a reused address gets its own.
template <class T>
const Reference &reference(const DataSet &d, int64_t first, int64_t count,
                           const std::vector<double> &center = {}) {
  using Key = std::tuple<int64_t, std::vector<double>, std::vector<double>, int64_t, int64_t,
                         std::vector<double>>;
  static std::map<Key, Reference> cache;
  const Key key{d.p, d.x, d.w, first, count, center};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, compute_reference<T>(d, first, count, center)).first;
  return it->second;
}

// Matrix layouts of the three matrix outputs.
struct MatrixLayouts {
  int64_t covariance = QST_SS_MATRIX_FULL, correlation = QST_SS_MATRIX_FULL,
          crossProduct = QST_SS_MATRIX_FULL;
};

inline int64_t matrix_size(int64_t p, int64_t layout) {
  return layout == QST_SS_MATRIX_FULL ? p * p : p * (p + 1) / 2;
}
// The position of entry (a, b) in a layout, or -1 when the layout has no
// position for it (the other triangle of a packed layout).
inline int64_t matrix_position(int64_t p, int64_t layout, int64_t a, int64_t b) {
  if (layout == QST_SS_MATRIX_FULL) return a * p + b;
  if (layout == QST_SS_MATRIX_LOWER_ROWS) return b <= a ? a * (a + 1) / 2 + b : -1;
  return b >= a ? a * p - a * (a - 1) / 2 + (b - a) : -1;
}

constexpr double kUntouched = -12345.25;  // what the caller put into every output

// Every output array of the basic estimates, attached to a task.
template <class T>
struct Outputs {
  int64_t p;
  MatrixLayouts layouts;
  std::vector<T> moment[7], sum[7], kurtosis, skewness, variation, covariance, correlation,
      crossProduct;
  T sumOfWeights[2] = {0, 0};

  Outputs(int64_t p_, MatrixLayouts l = {}) : p(p_), layouts(l) {
    for (int k = 0; k < 7; ++k) {
      moment[k].assign(p, (T)kUntouched);
      sum[k].assign(p, (T)kUntouched);
    }
    kurtosis.assign(p, (T)kUntouched);
    skewness.assign(p, (T)kUntouched);
    variation.assign(p, (T)kUntouched);
    covariance.assign(matrix_size(p, l.covariance), (T)kUntouched);
    correlation.assign(matrix_size(p, l.correlation), (T)kUntouched);
    crossProduct.assign(matrix_size(p, l.crossProduct), (T)kUntouched);
  }
  void attach(Task<T> &task, bool withTotals) {
    static const int64_t momentIds[7] = {QST_SS_PARAM_MEAN,
                                         QST_SS_PARAM_RAW_MOMENT_2,
                                         QST_SS_PARAM_RAW_MOMENT_3,
                                         QST_SS_PARAM_RAW_MOMENT_4,
                                         QST_SS_PARAM_CENTRAL_MOMENT_2,
                                         QST_SS_PARAM_CENTRAL_MOMENT_3,
                                         QST_SS_PARAM_CENTRAL_MOMENT_4};
    for (int k = 0; k < 7; ++k) {
      task.edit(momentIds[k], moment[k].data());
      task.edit(QST_SS_PARAM_SUM + k, sum[k].data());
    }
    task.edit(QST_SS_PARAM_KURTOSIS, kurtosis.data());
    task.edit(QST_SS_PARAM_SKEWNESS, skewness.data());
    task.edit(QST_SS_PARAM_VARIATION, variation.data());
    task.edit(QST_SS_PARAM_COVARIANCE, covariance.data());
    task.edit(QST_SS_PARAM_CORRELATION, correlation.data());
    task.edit(QST_SS_PARAM_CROSS_PRODUCT, crossProduct.data());
    task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, layouts.covariance);
    task.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, layouts.correlation);
    task.edit_int(QST_SS_PARAM_CROSS_PRODUCT_LAYOUT, layouts.crossProduct);
    if (withTotals) task.edit(QST_SS_PARAM_SUM_OF_WEIGHTS, sumOfWeights);
  }
};

// Every output and the totals, bit for bit, NaN as NaN.
template <class T>
bool same_arrays(const Outputs<T> &a, const Outputs<T> &b) {
  auto same = [](const std::vector<T> &u, const std::vector<T> &v) {
    return u.size() == v.size() && std::memcmp(u.data(), v.data(), u.size() * sizeof(T)) == 0;
  };
  bool all = std::memcmp(a.sumOfWeights, b.sumOfWeights, sizeof a.sumOfWeights) == 0;
  for (int k = 0; k < 7; ++k) all &= same(a.moment[k], b.moment[k]) && same(a.sum[k], b.sum[k]);
  return all && same(a.kurtosis, b.kurtosis) && same(a.skewness, b.skewness) && same(a.variation, b.variation) &&
         same(a.covariance, b.covariance) && same(a.correlation, b.correlation) &&
         same(a.crossProduct, b.crossProduct);
}

// All twenty basic estimates.
constexpr uint64_t kAllBasic =
    0x3ffull | QST_SS_EST_COVARIANCE | QST_SS_EST_CORRELATION | 0x1fe000000ull;
constexpr uint64_t kMatrixEstimates =
    QST_SS_EST_COVARIANCE | QST_SS_EST_CORRELATION | QST_SS_EST_CROSS_PRODUCT;

// Compares every requested estimate with the reference, `tolerance` being
// relative to the natural size of each quantity (for the direct method the
// raw moments it is computed from); unselected variables must keep what the
// caller put there.  With `against`, every estimate is compared with that
// run's instead of the reference's (the reference still gives the sizes).
// Returns the number of mismatches (each also reported).
template <class T>
int compare(const Outputs<T> &out, const Reference &r, uint64_t mask, int64_t method,
            const std::vector<bool> &selected, double tolerance, const std::string &what,
            const Outputs<T> *against = nullptr) {
  const int64_t p = r.p;
  const bool direct = method == QST_SS_ALG_DIRECT;
  const bool givenMean = method == QST_SS_ALG_DIRECT_GIVEN_MEAN;
  int bad = 0;
  // The array of `against` that stands where `a` stands in `out`.
  auto twin = [&](const std::vector<T> &a) -> const std::vector<T> & {
    for (int k = 0; k < 7; ++k) {
      if (&a == &out.moment[k]) return against->moment[k];
      if (&a == &out.sum[k]) return against->sum[k];
    }
    if (&a == &out.kurtosis) return against->kurtosis;
    if (&a == &out.skewness) return against->skewness;
    if (&a == &out.variation) return against->variation;
    if (&a == &out.covariance) return against->covariance;
    if (&a == &out.correlation) return against->correlation;
    return against->crossProduct;
  };
  auto check = [&](const char *name, const std::vector<T> &a, int64_t at, int64_t i, ld expected,
                   ld size, bool sel) {
    const double got = a[at];
    if (against) expected = twin(a)[at];
    if (!sel) {
      if (got != (double)(T)kUntouched) {
        ++bad;
        ADD_FAILURE() << what << ": " << name << "[" << i << "] of an unselected variable written";
      }
      return;
    }
    const ld err = std::fabs((ld)got - expected);
    if (!(err <= tolerance * size)) {
      ++bad;
      ADD_FAILURE() << what << ": " << name << "[" << i << "] = " << got << ", expected "
                    << (double)expected << " (error " << (double)(err / size) << " of "
                    << (double)size << ")";
    }
  };
  auto central_size = [&](int k, int64_t i) {
    return direct ? r.W * std::pow(r.rms[i], k) : r.absCentral[k][i];
  };
  for (int64_t i = 0; i < p; ++i) {
    const bool sel = selected[i];
    const ld rms = r.rms[i];
    if (mask & QST_SS_EST_MEAN && !givenMean) check("mean", out.moment[0], i, i, r.raw[1][i], rms, sel);
    for (int k = 2; k <= 4; ++k) {
      if (mask & (QST_SS_EST_MEAN << (k - 1)))
        check("raw moment", out.moment[k - 1], i, i, r.raw[k][i], std::pow(rms, k), sel);
      if (mask & (QST_SS_EST_CENTRAL_MOMENT_2 << (k - 2)))
        check("central moment", out.moment[k + 2], i, i, r.moment(k, i),
              central_size(k, i) / (k == 2 ? r.divisor() : r.W), sel);
      if (mask & (QST_SS_EST_RAW_SUM_2 << (k - 2)))
        check("raw sum", out.sum[k - 1], i, i, r.W * r.raw[k][i], r.W * std::pow(rms, k), sel);
      if (mask & (QST_SS_EST_CENTRAL_SUM_2 << (k - 2)))
        check("central sum", out.sum[k + 2], i, i, r.central[k][i], central_size(k, i), sel);
    }
    if (mask & QST_SS_EST_SUM)
      check("sum", out.sum[0], i, i, r.W * r.center[i], r.W * rms, sel);
    const ld c2 = r.moment(2, i);
    const ld e2 = central_size(2, i) / r.divisor(), e3 = central_size(3, i) / r.W,
             e4 = central_size(4, i) / r.W;
    if (mask & QST_SS_EST_KURTOSIS)
      check("kurtosis", out.kurtosis, i, i, r.moment(4, i) / (c2 * c2) - 3,
            (e4 + 2 * r.moment(4, i) * e2 / c2) / (c2 * c2), sel);
    if (mask & QST_SS_EST_SKEWNESS)
      check("skewness", out.skewness, i, i, r.moment(3, i) / std::pow(c2, 1.5L),
            (e3 + 1.5L * std::fabs(r.moment(3, i)) * e2 / c2) / std::pow(c2, 1.5L), sel);
    if (mask & QST_SS_EST_VARIATION)
      check("variation", out.variation, i, i, std::sqrt(c2) / r.center[i],
            (std::sqrt(c2) + e2 / std::sqrt(c2)) / std::fabs(r.center[i]), sel);
  }
  auto check_matrix = [&](const char *name, const std::vector<T> &m, int64_t layout, auto value,
                          auto size) {
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b < p; ++b) {
        const int64_t at = matrix_position(p, layout, a, b);
        if (at < 0) continue;
        check(name, m, at, a * p + b, value(a, b), size(a, b), selected[a] && selected[b]);
      }
  };
  // The power-sum methods make the matrix from raw products.
  auto cross_size = [&](int64_t a, int64_t b) {
    return method == QST_SS_ALG_ONE_PASS ? std::sqrt(r.absCentral[2][a] * r.absCentral[2][b])
                                         : r.W * r.rms[a] * r.rms[b];
  };
  if (mask & QST_SS_EST_CROSS_PRODUCT)
    check_matrix(
        "cross-product", out.crossProduct, out.layouts.crossProduct,
        [&](int64_t a, int64_t b) { return r.cross[a * p + b]; }, cross_size);
  if (mask & QST_SS_EST_COVARIANCE)
    check_matrix(
        "covariance", out.covariance, out.layouts.covariance,
        [&](int64_t a, int64_t b) { return r.covariance(a, b); },
        [&](int64_t a, int64_t b) { return cross_size(a, b) / r.divisor(); });
  if (mask & QST_SS_EST_CORRELATION)
    check_matrix(
        "correlation", out.correlation, out.layouts.correlation,
        [&](int64_t a, int64_t b) { return r.correlation(a, b); },
        [&](int64_t a, int64_t b) {
          return a == b ? cross_size(a, a) / r.divisor()
                        : cross_size(a, b) / std::sqrt(r.cross[a * p + a] * r.cross[b * p + b]);
        });
  return bad;
}

// How a test reaches Basic: the exported routine, or the driver over a
// kernel table of the test's own.
template <class T>
using BasicCall = std::function<int32_t(QstSSTask *, uint64_t, int64_t, const CvnThreadServices *)>;

template <class T>
BasicCall<T> exported() {
  return [](QstSSTask *t, uint64_t mask, int64_t method, const CvnThreadServices *threads) {
    return Routines<T>::basic(t, mask, method, threads);
  };
}

// One configuration of the observation road.
struct Case {
  int64_t method = QST_SS_ALG_ONE_PASS;
  bool byObs = false, weighted = false;
  int64_t threads = 1;
  bool wide = false, masked = false;
  bool totals = false;  // sumOfWeights set even for a single call
  // The given mean of that method: the data's mean plus this offset.  The
  // offset tests central sums about another mean; it is dropped when a
  // matrix is requested, whose sums of products are those of deviations
  // from the given mean only when it is the data's mean.
  double givenOffset = 0.125;
  const DataSet *meanOf = nullptr;  // whose mean that is (null: the data's)
  MatrixLayouts layouts;
  std::string name() const {
    const char *m = method == QST_SS_ALG_DIRECT ? "direct"
                    : method == QST_SS_ALG_ONE_PASS ? "one-pass"
                                                    : "given-mean";
    return std::string(m) + (byObs ? "/by-observation" : "/by-variable") +
           (weighted ? "/weighted" : "/unweighted") + "/threads " + std::to_string(threads) +
           (wide ? "/64-bit" : "") + (masked ? "/masked" : "");
  }
};

// The outputs of a case run over `portions` consecutive calls (the weight
// totals carried in sumOfWeights when there are several), with the given
// mean it used and the variables it selected.
template <class T>
struct Run {
  Outputs<T> out;
  std::vector<double> center;  // the given mean, for that method
  std::vector<bool> selected;
  int32_t status = 0;
  std::string what;
  size_t calls = 0;  // calls made (the last one returned `status`)
};

// The last call can go through `last`, which receives the outputs as they
// are before it and the call to make.
template <class T>
using LastCall = std::function<int32_t(const Outputs<T> &, const std::function<int32_t()> &)>;

template <class T>
Run<T> run_calls(const BasicCall<T> &call, const Case &c, uint64_t mask, const DataSet &d,
                 const std::vector<int64_t> &portions, const LastCall<T> &last = nullptr) {
  const int64_t p = d.p;
  Run<T> run{Outputs<T>(p, c.layouts), {}, std::vector<bool>(p, true), 0,
             c.name() + (sizeof(T) == 8 ? "/double" : "/float") + "/" +
                 std::to_string(portions.size()) + " calls",
             0};
  std::vector<int64_t> maskWide(p, 1);
  std::vector<int32_t> maskNarrow(p, 1);
  if (c.masked)
    for (int64_t i = 1; i < p; i += 3) {
      run.selected[i] = false;
      maskWide[i] = (int64_t)1 << 32;  // low 32 bits 0: not selected under either width
      maskNarrow[i] = 0;
    }
  const void *varMask = !c.masked ? nullptr : c.wide ? (const void *)maskWide.data()
                                                     : (const void *)maskNarrow.data();
  const int64_t layout = c.byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
  std::vector<std::vector<T>> data, weights;
  int64_t first = 0;
  for (int64_t count : portions) {
    data.push_back(arrange<T>(d, c.byObs, first, count));
    weights.push_back(arrange_weights<T>(d, first, count));
    first += count;
  }
  Task<T> task(p, portions[0], layout, data[0].data(),
               weights[0].empty() ? nullptr : weights[0].data(), varMask, c.wide);
  run.out.attach(task, portions.size() > 1 || c.totals);
  if (c.method == QST_SS_ALG_DIRECT_GIVEN_MEAN) {
    const Reference &whole = c.meanOf ? reference<T>(*c.meanOf, 0, c.meanOf->n) : reference<T>(d, 0, first);
    const double offset = mask & kMatrixEstimates ? 0.0 : c.givenOffset;
    for (int64_t i = 0; i < p; ++i) {
      run.center.push_back((double)(T)(whole.raw[1][i] + offset));
      run.out.moment[0][i] = (T)run.center[i];
    }
  }
  cvn_core_set_max_threads(c.threads);
  for (size_t k = 0; k < portions.size() && run.status == 0; ++k) {
    task.set_n(portions[k]);
    task.edit(QST_SS_PARAM_DATA, data[k].data());
    if (c.weighted) task.edit(QST_SS_PARAM_WEIGHTS, weights[k].data());
    auto once = [&] { return call(task, mask, c.method, cvn_core_thread_services()); };
    run.status = last && k + 1 == portions.size() ? last(run.out, once) : once();
    run.calls = k + 1;
  }
  cvn_core_set_max_threads(0);
  return run;
}

// Runs a case and compares its outputs with the reference over all the
// observations.  Returns the mismatch count.
template <class T>
int run_case(const BasicCall<T> &call, const Case &c, uint64_t mask, const DataSet &d,
             const std::vector<int64_t> &portions, double tolerance) {
  const Run<T> run = run_calls<T>(call, c, mask, d, portions);
  if (run.status != 0) {
    ADD_FAILURE() << run.what << ": status " << run.status;
    return 1;
  }
  const Reference &r = reference<T>(d, 0, d.n, run.center);
  int bad = compare(run.out, r, mask, c.method, run.selected, tolerance, run.what);
  if (portions.size() > 1) {
    const ld W = run.out.sumOfWeights[0], W2 = run.out.sumOfWeights[1];
    if (!(std::fabs(W - r.W) <= tolerance * r.W && std::fabs(W2 - r.W2) <= tolerance * r.W2)) {
      ++bad;
      ADD_FAILURE() << run.what << ": weight totals " << (double)W << ", " << (double)W2
                    << " expected " << (double)r.W << ", " << (double)r.W2;
    }
  }
  if (c.method == QST_SS_ALG_DIRECT_GIVEN_MEAN)
    for (int64_t i = 0; i < d.p; ++i)
      if (run.out.moment[0][i] != (T)run.center[i]) {
        ++bad;
        ADD_FAILURE() << run.what << ": the given mean was changed";
      }
  return bad;
}

// Tolerances relative to the size of each quantity.
template <class T>
double tolerance_for(int64_t method) {
  if (sizeof(T) == 8) return method == QST_SS_ALG_ONE_PASS ? 1e-12 : 1e-11;
  return method == QST_SS_ALG_ONE_PASS ? 2e-6 : 2e-5;
}

// The single estimates, one mask bit each.
inline std::vector<uint64_t> single_estimates() {
  std::vector<uint64_t> out;
  for (int bit = 0; bit <= 32; ++bit)
    if (kAllBasic >> bit & 1) out.push_back(1ull << bit);
  return out;
}

// ---------------------------------------------------------------------------
// Check suites over one method, data layout and weighting, shared by the
// test areas.  Each returns its mismatch count.

struct OracleParam {
  int64_t method;
  bool byObs, weighted;
};

inline Case case_of(const OracleParam &q, int64_t threads) {
  Case c;
  c.method = q.method;
  c.byObs = q.byObs;
  c.weighted = q.weighted;
  c.threads = threads;
  return c;
}

inline std::string to_string(const OracleParam &q) {
  const char *m = q.method == QST_SS_ALG_DIRECT ? "Direct"
                  : q.method == QST_SS_ALG_ONE_PASS ? "OnePass"
                                                    : "GivenMean";
  return std::string(m) + (q.byObs ? "ByObs" : "ByVar") + (q.weighted ? "Wtd" : "Unw");
}
inline void PrintTo(const OracleParam &q, std::ostream *os) { *os << to_string(q); }
inline std::string oracle_param_name(const testing::TestParamInfo<OracleParam> &info) {
  return to_string(info.param);
}

inline std::vector<OracleParam> oracle_params(bool weighted_only = false) {
  std::vector<OracleParam> out;
  for (int64_t m : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT_GIVEN_MEAN})
    for (bool byObs : {false, true})
      for (bool weighted : {false, true})
        if (weighted || !weighted_only) out.push_back({m, byObs, weighted});
  return out;
}

// Five variables, 20011 observations (enough for six threads without a
// matrix, eight with one), three leading zero weights.
inline const DataSet &oracle_data(bool weighted) {
  static const DataSet unweighted = make_data(5, 20011, 7, 3.0, false);
  static const DataSet withWeights = make_data(5, 20011, 7, 3.0, true, 3);
  return weighted ? withWeights : unweighted;
}
inline const std::vector<int64_t> &oracle_portions() {
  static const std::vector<int64_t> portions = {7001, 13, 12997};
  return portions;
}

// Each per-variable estimate requested alone, in one call on eight threads:
// every request brings its own needed arrays, home arrays and kernel level.
template <class T>
int estimates_one_by_one(const BasicCall<T> &call, const OracleParam &q) {
  const DataSet &d = oracle_data(q.weighted);
  Case c = case_of(q, 8);
  int bad = 0;
  for (uint64_t e : single_estimates())
    if (!(e & kMatrixEstimates)) bad += run_case<T>(call, c, e, d, {d.n}, tolerance_for<T>(q.method));
  return bad;
}

// Every per-variable estimate at once, fed in three calls, with one and with
// eight threads, with and without a variable mask and 64-bit integers.
template <class T>
int estimates_in_portions(const BasicCall<T> &call, const OracleParam &q) {
  const DataSet &d = oracle_data(q.weighted);
  int bad = 0;
  for (int64_t threads : {1, 8})
    for (bool masked : {false, true}) {
      Case c = case_of(q, threads);
      c.masked = masked;
      c.wide = masked;
      bad += run_case<T>(call, c, kAllBasic & ~kMatrixEstimates, d, oracle_portions(),
                         tolerance_for<T>(q.method));
    }
  return bad;
}

// Cross-product and covariance (and correlation when asked) in the three
// matrix layouts, in one call and in three, masked and not, on eight threads.
template <class T>
int matrices_in_every_layout(const BasicCall<T> &call, const OracleParam &q, bool correlation) {
  const DataSet &d = oracle_data(q.weighted);
  const MatrixLayouts layouts[3] = {
      {QST_SS_MATRIX_FULL, QST_SS_MATRIX_FULL, QST_SS_MATRIX_FULL},
      {QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS, QST_SS_MATRIX_LOWER_ROWS},
      {QST_SS_MATRIX_UPPER_ROWS, QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS}};
  const uint64_t masks[3] = {QST_SS_EST_COVARIANCE, QST_SS_EST_CROSS_PRODUCT,
                             QST_SS_EST_COVARIANCE | QST_SS_EST_CROSS_PRODUCT | QST_SS_EST_MEAN};
  int bad = 0;
  for (int l = 0; l < 3; ++l)
    for (uint64_t mask : masks)
      for (bool portions : {false, true}) {
        Case c = case_of(q, portions ? 1 : 8);
        c.masked = l == 1;
        c.layouts = layouts[l];
        const uint64_t m = correlation ? (mask | QST_SS_EST_CORRELATION) & ~QST_SS_EST_CROSS_PRODUCT
                                       : mask;
        bad += run_case<T>(call, c, m, d, portions ? oracle_portions() : std::vector<int64_t>{d.n},
                           tolerance_for<T>(q.method));
      }
  return bad;
}

// Seventy variables over 400 observations on eight threads: the power-sum
// methods without weights make their products for all threads at once
// (shared-matrix mode), the others one matrix per thread.
template <class T>
int many_variables(const BasicCall<T> &call, const OracleParam &q) {
  static const DataSet unweighted = make_data(70, 400, 11, 3.0, false);
  static const DataSet withWeights = make_data(70, 400, 11, 3.0, true, 5);
  Case c = case_of(q, 8);
  c.layouts = {QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_FULL, QST_SS_MATRIX_UPPER_ROWS};
  const uint64_t mask = QST_SS_EST_COVARIANCE | QST_SS_EST_CROSS_PRODUCT |
                        QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_4;
  return run_case<T>(call, c, mask, q.weighted ? withWeights : unweighted, {150, 250},
                     tolerance_for<T>(q.method));
}

// More variables than the one-pass kernels with cross-products keep in
// double: 300, whose accumulators go through the result arrays tile by
// tile, and 1100, too many for a tile, folded one observation at a time;
// each in one call and in three portions.
template <class T>
int very_many_variables(const BasicCall<T> &call, const OracleParam &q) {
  int bad = 0;
  for (int64_t p : {300, 1100}) {
    const DataSet d = make_data(p, 60, 23 + p, 3.0, q.weighted, 3);
    const uint64_t mask = QST_SS_EST_MEAN | QST_SS_EST_COVARIANCE | QST_SS_EST_CENTRAL_MOMENT_2 |
                          QST_SS_EST_CENTRAL_MOMENT_4;
    for (const std::vector<int64_t> &portions : {std::vector<int64_t>{60}, std::vector<int64_t>{17, 1, 42}})
      bad += run_case<T>(call, case_of(q, 1), mask, d, portions, tolerance_for<T>(q.method));
  }
  return bad;
}

// The matrices of one, two and three variables, whose products are summed
// in blocks of one row and column, of two rows and of one row by two
// columns: 2003 observations (tiles of every method and a length that is
// no multiple of the lanes), in one call and in two.
template <class T>
int few_variables(const BasicCall<T> &call, const OracleParam &q) {
  const std::vector<std::vector<int64_t>> splits = {{2003}, {1001, 1002}};
  int bad = 0;
  for (int64_t p : {1, 2, 3}) {
    const DataSet d = make_data(p, 2003, 17 + p, 3.0, q.weighted, 2);
    for (uint64_t mask : {QST_SS_EST_MEAN | QST_SS_EST_COVARIANCE | QST_SS_EST_CROSS_PRODUCT,
                          QST_SS_EST_CORRELATION})
      for (const std::vector<int64_t> &portions : splits)
        bad += run_case<T>(call, case_of(q, 1), mask, d, portions, tolerance_for<T>(q.method));
  }
  return bad;
}

// Blocks of zero weights: the whole block of thread 0 (so that thread 0
// takes over the next thread's results) and the whole block of thread 3
// (skipped in the merge), on eight threads, in one call and in portions.
template <class T>
int zero_weight_blocks(const BasicCall<T> &call, const OracleParam &q) {
  static const DataSet d = [] {
    DataSet z = make_data(5, 20011, 13, 3.0, true, 3000);
    std::fill(z.w.begin() + 7503, z.w.begin() + 10004, 0.0);
    return z;
  }();
  const Case c = case_of(q, 8);
  const uint64_t mask = kAllBasic & ~QST_SS_EST_CORRELATION;
  return run_case<T>(call, c, mask, d, {d.n}, tolerance_for<T>(q.method)) +
         run_case<T>(call, c, mask, d, {2000, 18011}, tolerance_for<T>(q.method));
}

// Makes each allocation of the last call fail in turn: the call returns
// QST_SS_ERR_NO_MEMORY, leaves every output and the weight totals as they
// were and holds on to no memory; the run that succeeds still gives the
// reference results.  Returns the mismatch count; `failures` receives the
// number of allocations that were made to fail.
template <class T>
int allocation_failures(const BasicCall<T> &call, const Case &c, uint64_t mask, const DataSet &d,
                        const std::vector<int64_t> &portions, double tolerance, int &failures) {
  int bad = 0;
  const LastCall<T> last = [&](const Outputs<T> &out, const std::function<int32_t()> &once) {
    int32_t status = 0;
    failures = cvn::test::for_each_allocation_failure([&](int k) {
      const Outputs<T> before = out;
      const int64_t live = cvn_core_test_live_allocations();
      status = once();
      if (status == 0) return true;
      auto same = [](const std::vector<T> &a, const std::vector<T> &b) {
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
      };
      bool unchanged = std::memcmp(before.sumOfWeights, out.sumOfWeights, sizeof out.sumOfWeights) == 0;
      for (int j = 0; j < 7; ++j) unchanged &= same(before.moment[j], out.moment[j]) && same(before.sum[j], out.sum[j]);
      unchanged &= same(before.kurtosis, out.kurtosis) && same(before.skewness, out.skewness) &&
                   same(before.variation, out.variation) && same(before.covariance, out.covariance) &&
                   same(before.correlation, out.correlation) && same(before.crossProduct, out.crossProduct);
      if (status != QST_SS_ERR_NO_MEMORY || !unchanged || cvn_core_test_live_allocations() != live) {
        ++bad;
        ADD_FAILURE() << c.name() << ": allocation " << k << " failing gave status " << status
                      << (unchanged ? "" : ", changed outputs")
                      << (cvn_core_test_live_allocations() != live ? ", leaked memory" : "");
      }
      return false;
    });
    return status;
  };
  const Run<T> run = run_calls<T>(call, c, mask, d, portions, last);
  if (run.status != 0) {
    ADD_FAILURE() << run.what << ": status " << run.status;
    return bad + 1;
  }
  const Reference &r = reference<T>(d, 0, d.n, run.center);
  return bad + compare(run.out, r, mask, c.method, run.selected, tolerance, run.what + "/after failures");
}

}  // namespace cvn::test::stats
