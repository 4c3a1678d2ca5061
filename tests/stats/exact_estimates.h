// The basic estimates against exact values (MPFR): the reference, the
// check of every requested estimate against the size of its rounding, the
// tables of rows each estimate is checked at alone and together, and the
// rule for totals carried between calls by which a call may be refused.
// Shared by the tests of the basic estimates at rare values.
#pragma once

#include <mpfr.h>

#include "basic_oracle.h"

namespace cvn::test::stats {

// got against the exact value `want`, within `tolerance` of `size`: a
// finite result lies in that allowance (which may reach beyond the type,
// where the rounding of a difference is itself beyond it), and below the
// normal numbers within the subnormal rounding of the type; an infinity
// stands only for an exact value beyond the type on its side.  (The
// correlations and shape measures of a constant variable are 0/0: what the
// rounding leaves of its spread decides them.)
template <class T>
bool within(T got, ld want, ld size, double tolerance) {
  const ld largest = std::numeric_limits<T>::max(), edge = largest * (1 - 0x1p-20L);
  if (std::isnan(want)) return true;  // 0/0 exactly: the rounding decides
  if (std::isnan(got)) return false;
  if ((ld)got == want) return true;
  if (std::isinf(got)) return got > 0 ? want > edge : want < -edge;
  return std::fabs((ld)got - want) <= tolerance * size + (ld)std::numeric_limits<T>::denorm_min();
}

// The reference in MPFR at 6000 bits, which holds every weighted sum of
// fourth powers of doubles exactly: the central quantities about the exact
// mean (a long-double mean leaves a deviation of 2^-64 of the data, whose
// powers can themselves be beyond the type).
template <class T>
Reference compute_exact_reference(const DataSet &d) {
  constexpr mpfr_prec_t kBits = 6000;
  struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, kBits), mpfr_set_zero(v, 1); }
    ~Big() { mpfr_clear(v); }
    ld get() const { return mpfr_get_ld(v, MPFR_RNDN); }
  };
  const int64_t p = d.p, n = d.n;
  Reference r;
  r.start(p);
  Big W, W2, t, u;
  auto x = [&](int64_t i, int64_t j) { return (double)(T)d.value(i, j); };
  auto w = [&](int64_t j) { return (double)(T)d.weight(j); };
  for (int64_t j = 0; j < n; ++j) {
    mpfr_add_d(W.v, W.v, w(j), MPFR_RNDN);
    mpfr_set_d(t.v, w(j), MPFR_RNDN);
    mpfr_sqr(t.v, t.v, MPFR_RNDN);
    mpfr_add(W2.v, W2.v, t.v, MPFR_RNDN);
  }
  r.W = W.get();
  r.W2 = W2.get();
  std::vector<Big> mean(p);
  for (int64_t i = 0; i < p; ++i) {
    for (int k = 1; k <= 4; ++k) {
      Big sum;
      for (int64_t j = 0; j < n; ++j) {
        mpfr_set_d(t.v, x(i, j), MPFR_RNDN);
        mpfr_pow_ui(t.v, t.v, k, MPFR_RNDN);
        mpfr_mul_d(t.v, t.v, w(j), MPFR_RNDN);
        mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
      }
      mpfr_div(sum.v, sum.v, W.v, MPFR_RNDN);
      if (k == 1) mpfr_set(mean[i].v, sum.v, MPFR_RNDN);
      r.raw[k][i] = sum.get();
    }
    r.center[i] = mean[i].get();
    r.rms[i] = std::sqrt(r.raw[2][i]);
    for (int k = 2; k <= 4; ++k) {
      Big sum, abs;
      for (int64_t j = 0; j < n; ++j) {
        mpfr_set_d(t.v, x(i, j), MPFR_RNDN);
        mpfr_sub(t.v, t.v, mean[i].v, MPFR_RNDN);
        mpfr_pow_ui(t.v, t.v, k, MPFR_RNDN);
        mpfr_mul_d(t.v, t.v, w(j), MPFR_RNDN);
        mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
        mpfr_abs(t.v, t.v, MPFR_RNDN);
        mpfr_add(abs.v, abs.v, t.v, MPFR_RNDN);
      }
      r.central[k][i] = sum.get();
      r.absCentral[k][i] = abs.get();
    }
  }
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b) {
      Big sum;
      for (int64_t j = 0; j < n; ++j) {
        mpfr_set_d(t.v, x(a, j), MPFR_RNDN);
        mpfr_sub(t.v, t.v, mean[a].v, MPFR_RNDN);
        mpfr_set_d(u.v, x(b, j), MPFR_RNDN);
        mpfr_sub(u.v, u.v, mean[b].v, MPFR_RNDN);
        mpfr_mul(t.v, t.v, u.v, MPFR_RNDN);
        mpfr_mul_d(t.v, t.v, w(j), MPFR_RNDN);
        mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
      }
      r.cross[a * p + b] = sum.get();
    }
  return r;
}

// The same, remembered by the data set's contents: the checks of one data
// set in many requests and splits share it.
template <class T>
const Reference &exact_reference(const DataSet &d) {
  using Key = std::tuple<int64_t, std::vector<double>, std::vector<double>>;
  static std::map<Key, Reference> cache;
  const Key key{d.p, d.x, d.w};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, compute_exact_reference<T>(d)).first;
  return it->second;
}

// The estimates of data whose variable i is another data set's times
// 2^k[i] and whose weights are its weights times 2^j, against that data
// set's estimates (`base`): each of them times 2^(d k[i]) for a quantity
// of degree d in variable i (a matrix entry of variables a and b:
// 2^(k[a] + k[b])), and a sum or cross-product also times 2^j.
template <class T>
struct Scaled {
  const Outputs<T> *base = nullptr;
  std::vector<int> k;
  int j = 0;
};

// Every requested estimate of every variable and pair, each against the
// size of its rounding: for a sum and a mean the weighted sum of the
// magnitudes (whatever the weights), for raw moments the mean magnitude of
// the powers, for the direct method's central quantities the raw ones
// they are differences of, for the others the sums of magnitudes of the
// deviations' powers; the variation carries the mean's.  Against the exact
// values, or with `scaled` against the scaled estimates of its base.
template <class T>
int check_all(const Run<T> &run, const DataSet &d, uint64_t mask, int64_t method, const std::string &what,
              const Scaled<T> &scaled = {}) {
  const Reference &r = exact_reference<T>(d);
  const int64_t p = d.p;
  const bool direct = method == QST_SS_ALG_DIRECT;
  const double tolerance = 4 * tolerance_for<T>(method);
  const Outputs<T> &out = run.out;
  int bad = 0;
  // The base's array that stands where `a` stands in the outputs.
  auto twin = [&](const std::vector<T> &a) -> const std::vector<T> & {
    const Outputs<T> &b = *scaled.base;
    for (int k = 0; k < 7; ++k) {
      if (&a == &out.moment[k]) return b.moment[k];
      if (&a == &out.sum[k]) return b.sum[k];
    }
    if (&a == &out.kurtosis) return b.kurtosis;
    if (&a == &out.skewness) return b.skewness;
    if (&a == &out.variation) return b.variation;
    if (&a == &out.covariance) return b.covariance;
    if (&a == &out.correlation) return b.correlation;
    return b.crossProduct;
  };
  // Output `at` of array a: of degree `degree` in variable i (and in b, for
  // a matrix entry of i and b), a sum of the weights when `sum`.
  auto expect_at = [&](const char *name, const std::vector<T> &a, int64_t at, int64_t i, int64_t b, int degree,
                       bool sum, ld want, ld size, double allowance = 0) {
    const T got = a[at];
    if (scaled.base) {
      const int K = (b < 0 ? degree * scaled.k[i] : scaled.k[i] + scaled.k[b]) + (sum ? scaled.j : 0);
      const T base = twin(a)[at];
      if (std::isnan(base)) return;  // 0/0 in the base: the rounding decides
      want = std::ldexp((ld)base, K);
    }
    if (within<T>(got, want, size, allowance ? allowance : tolerance)) return;
    ++bad;
    ADD_FAILURE() << what << ": " << name << "[" << at << "] = " << got << (scaled.base ? ", scaled base " : ", exact ")
                  << (double)want << " (size " << (double)size << ")";
  };
  auto expect = [&](const char *name, const std::vector<T> &a, int64_t i, int degree, bool sum, ld want, ld size,
                    double allowance = 0) { expect_at(name, a, i, i, -1, degree, sum, want, size, allowance); };
  // A weighted mean (and the sum W times it) within a few units of the
  // weighted mean of the magnitudes, the rounding of a plain weighted sum,
  // whatever the weights (a later weight that outweighs the earlier ones
  // and takes the mean near zero included); a scaled copy beside its base
  // carries the rounding of both.
  const double unit = std::ldexp(1.0, 1 - std::numeric_limits<T>::digits);
  const double meanAllowance = 2 * (8 + (double)d.n) * unit;
  std::vector<bool> lost(p);
  for (int64_t i = 0; i < p; ++i) {
    // Weighted means of |x|^k, the size of the rounding of a mean of x^k.
    ld absRaw[5] = {};
    for (int64_t j = 0; j < d.n; ++j) {
      ld power = std::fabs((ld)(T)d.weight(j));
      for (int k = 1; k <= 4; ++k) absRaw[k] += (power *= std::fabs((ld)(T)d.value(i, j)));
    }
    for (int k = 1; k <= 4; ++k) absRaw[k] = absRaw[k] / r.W;
    // The divisor W - W2/W of the variance keeps about 2^-53 W / (W - W2/W)
    // of its value (a dominant weight's part): the totals are summed and
    // carried in double in both precisions.
    const ld divisorError = r.W / r.divisor() * 1e-2L;
    auto central_size = [&](int k) {
      const ld terms = direct ? r.W * std::ldexp(absRaw[k], k) : r.absCentral[k][i];
      return k == 2 ? terms + std::fabs(r.central[2][i]) * divisorError : terms;
    };
    if (mask & QST_SS_EST_MEAN) expect("mean", out.moment[0], i, 1, false, r.raw[1][i], absRaw[1], meanAllowance);
    if (mask & QST_SS_EST_SUM)
      expect("sum", out.sum[0], i, 1, true, r.W * r.raw[1][i], r.W * absRaw[1], meanAllowance);
    for (int k = 2; k <= 4; ++k) {
      if (mask & (QST_SS_EST_MEAN << (k - 1)))
        expect("raw moment", out.moment[k - 1], i, k, false, r.raw[k][i], absRaw[k]);
      if (mask & (QST_SS_EST_RAW_SUM_2 << (k - 2)))
        expect("raw sum", out.sum[k - 1], i, k, true, r.W * r.raw[k][i], r.W * absRaw[k]);
      if (mask & (QST_SS_EST_CENTRAL_MOMENT_2 << (k - 2)))
        expect("central moment", out.moment[k + 2], i, k, false, r.moment(k, i),
               central_size(k) / (k == 2 ? r.divisor() : r.W));
      if (mask & (QST_SS_EST_CENTRAL_SUM_2 << (k - 2)))
        expect("central sum", out.sum[k + 2], i, k, true, r.central[k][i], central_size(k));
    }
    const ld c2 = r.moment(2, i), e2 = central_size(2) / r.divisor(), e3 = central_size(3) / r.W,
             e4 = central_size(4) / r.W;
    // Where the variance's rounding may leave nothing of it (the direct
    // method far from zero), the shape measures may be anything, 0/0
    // included.
    lost[i] = tolerance * e2 >= std::fabs(c2) / 2;
    if (lost[i]) continue;
    if (mask & QST_SS_EST_KURTOSIS)
      expect("kurtosis", out.kurtosis, i, 0, false, r.moment(4, i) / (c2 * c2) - 3,
             (e4 + 2 * std::fabs(r.moment(4, i)) * e2 / c2) / (c2 * c2) + 3);
    if (mask & QST_SS_EST_SKEWNESS)
      expect("skewness", out.skewness, i, 0, false, r.moment(3, i) / std::pow(c2, 1.5L),
             (e3 + 1.5L * std::fabs(r.moment(3, i)) * e2 / c2) / std::pow(c2, 1.5L));
    if (mask & QST_SS_EST_VARIATION)
      expect("variation", out.variation, i, 0, false, std::sqrt(c2) / r.raw[1][i],
             (std::sqrt(c2) + e2 / std::sqrt(c2) + std::sqrt(c2) * absRaw[1] / std::fabs(r.raw[1][i])) /
                 std::fabs(r.raw[1][i]));
  }
  auto cross_size = [&](int64_t a, int64_t b) {
    return (direct ? 2 * r.W * r.rms[a] * r.rms[b] : std::sqrt(r.absCentral[2][a] * r.absCentral[2][b])) +
           std::fabs(r.cross[a * p + b]) * r.W / r.divisor() * 1e-2L;
  };
  // A constant variable (its observations of non-zero weight all one
  // value) has no spread by either method: its central quantities and its
  // entries of the matrices are exactly 0 (its variance and covariances 0/0
  // where the divisor is 0), its correlations with the others 0/0, NaN.
  std::vector<bool> constant(p);
  for (int64_t i = 0; i < p; ++i) {
    constant[i] = true;
    for (int64_t j = 0, first = -1; j < d.n; ++j) {
      if ((T)d.weight(j) == 0) continue;
      if (first < 0) first = j;
      constant[i] = constant[i] && (T)d.value(i, j) == (T)d.value(i, first);
    }
  }
  auto no_spread = [&](const char *name, const std::vector<T> &a, int64_t at, bool divided, bool correlation) {
    const T got = a[at];
    const bool right = correlation ? std::isnan(got) : got == 0 || (divided && r.divisor() == 0 && std::isnan(got));
    if (right) return;
    ++bad;
    ADD_FAILURE() << what << ": " << name << "[" << at << "] = " << got << " of a constant variable";
  };
  for (int64_t i = 0; i < p; ++i) {
    if (!constant[i] || scaled.base) continue;
    for (int k = 2; k <= 4; ++k) {
      if (mask & (QST_SS_EST_CENTRAL_MOMENT_2 << (k - 2))) no_spread("central moment", out.moment[k + 2], i, k == 2, false);
      if (mask & (QST_SS_EST_CENTRAL_SUM_2 << (k - 2))) no_spread("central sum", out.sum[k + 2], i, false, false);
    }
    const MatrixLayouts &l = out.layouts;
    for (int64_t b = 0; b < p; ++b)
      for (const auto &[u, v] : {std::pair{i, b}, std::pair{b, i}}) {
        const int64_t cov = matrix_position(p, l.covariance, u, v), cor = matrix_position(p, l.correlation, u, v),
                      cp = matrix_position(p, l.crossProduct, u, v);
        if (mask & QST_SS_EST_COVARIANCE && cov >= 0) no_spread("covariance", out.covariance, cov, true, false);
        if (mask & QST_SS_EST_CROSS_PRODUCT && cp >= 0) no_spread("cross-product", out.crossProduct, cp, false, false);
        if (mask & QST_SS_EST_CORRELATION && cor >= 0) no_spread("correlation", out.correlation, cor, true, b != i);
      }
  }
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b) {
      const MatrixLayouts &l = out.layouts;
      const int64_t cov = matrix_position(p, l.covariance, a, b), cor = matrix_position(p, l.correlation, a, b),
                    cp = matrix_position(p, l.crossProduct, a, b);
      const int64_t at = a * p + b;
      if (mask & QST_SS_EST_COVARIANCE && cov >= 0)
        expect_at("covariance", out.covariance, cov, a, b, 2, false, r.covariance(a, b),
                  cross_size(a, b) / r.divisor());
      if (mask & QST_SS_EST_CROSS_PRODUCT && cp >= 0)
        expect_at("cross-product", out.crossProduct, cp, a, b, 2, true, r.cross[at], cross_size(a, b));
      // Off the diagonal the correlation is free of every scale.
      if (mask & QST_SS_EST_CORRELATION && cor >= 0 && (a == b || !(lost[a] || lost[b]))) {
        const ld size = a == b ? cross_size(a, a) / r.divisor()
                               : cross_size(a, b) / std::sqrt(r.cross[a * p + a] * r.cross[b * p + b]);
        if (a == b)
          expect_at("correlation", out.correlation, cor, a, b, 2, false, r.correlation(a, b), size);
        else
          expect_at("correlation", out.correlation, cor, a, -1, 0, false, r.correlation(a, b), size);
      }
    }
  return bad;
}

inline DataSet data_of(std::vector<std::vector<double>> variables, std::vector<double> weights = {}) {
  DataSet d;
  d.p = (int64_t)variables.size();
  d.n = (int64_t)variables[0].size();
  for (const auto &v : variables) d.x.insert(d.x.end(), v.begin(), v.end());
  d.w = std::move(weights);
  return d;
}

// Each estimate alone and all of them together, by both methods, in both
// layouts, in the given portions (the totals carried in sumOfWeights, also
// in one call unless `plainCall`: weights whose squares the type cannot
// total are taken only there).  With `refusable` a call may be refused
// (QST_SS_ERR_SUM_OF_WEIGHTS) instead; one that is made must be right.
template <class T>
int every_request(const DataSet &d, const std::vector<int64_t> &portions, const std::string &name,
                  bool plainCall = false, bool refusable = false) {
  std::vector<uint64_t> masks = single_estimates();
  masks.push_back(kAllBasic);
  int bad = 0;
  for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
    for (bool byObs : {false, true})
      for (uint64_t mask : masks) {
        Case c = case_of({method, byObs, !d.w.empty()}, 1);
        c.totals = !plainCall;
        const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
        if (refusable && run.status == QST_SS_ERR_SUM_OF_WEIGHTS) continue;
        if (run.status != 0) {
          ADD_FAILURE() << name << ", " << run.what << ": status " << run.status;
          ++bad;
          continue;
        }
        bad += check_all(run, d, mask, method, name + ", " + run.what + ", estimates " + std::to_string(mask));
      }
  return bad;
}

struct Row {
  const char *name;
  DataSet data;
  std::vector<std::vector<int64_t>> splits;
  bool plainCall = false, refusable = false;
};

template <class T>
void every_row(const std::vector<Row> &rows) {
  for (const Row &row : rows)
    for (const auto &portions : row.splits)
      EXPECT_EQ(every_request<T>(row.data, portions, row.name, row.plainCall, row.refusable), 0);
}

// The estimates that divide by W - W2/W.
constexpr uint64_t kDivisorEstimates = QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_KURTOSIS | QST_SS_EST_SKEWNESS |
                                       QST_SS_EST_VARIATION | QST_SS_EST_COVARIANCE | QST_SS_EST_CORRELATION;

// What the page's rule for totals carried between calls asks of a run of
// weighted calls that carries them (the task keeps them in double, the
// caller holds their rounding to the element type): the first call it
// refuses for certain and the first it may refuse (its edges depend on
// rounding).  A call is refused when its total of squared weights W2
// (carried and its own) is not between 256 times the smallest normal
// number of the element type and 1/256 of its largest finite one; one that
// needs the divisor, when half a unit in the last place of each carried
// total, in double, can move the divisor of all the weights so far by more
// than 2^-12 of it.
struct Verdict {
  size_t must = SIZE_MAX, may = SIZE_MAX;  // call indices
};

template <class T>
Verdict totals_rule(const DataSet &d, const std::vector<int64_t> &portions, uint64_t mask) {
  using L = std::numeric_limits<T>;
  Verdict v;
  if (d.w.empty()) return v;
  auto mark = [&](size_t call, bool must, bool may) {
    if (must) v.must = std::min(v.must, call);
    if (may || must) v.may = std::min(v.may, call);
  };
  auto half = [](double t) {
    return ((ld)std::nextafter(std::fabs(t), std::numeric_limits<double>::infinity()) - std::fabs((ld)t)) / 2;
  };
  ld W = 0, W2 = 0;
  int64_t first = 0;
  for (size_t c = 0; c < portions.size(); ++c) {
    ld Wc = 0, W2c = 0;
    for (int64_t j = first; j < first + portions[c]; ++j) {
      const ld w = (ld)(T)d.weight(j);
      Wc += w;
      W2c += w * w;
    }
    first += portions[c];
    const double W0 = (double)W, W20 = (double)W2;  // as the task carries them
    const ld total = (ld)W20 + W2c, low = 256 * (ld)L::min(), high = (ld)L::max() / 256;
    mark(c, total < low / 2 || total > 2 * high, total < 2 * low || total > high / 2);
    if (mask & kDivisorEstimates && W0 != 0 && Wc != 0) {
      const ld Wt = W + Wc, W2t = W2 + W2c, divisor = std::fabs(Wt - W2t / Wt);
      const ld moved = half(W0) * (1 + W2t / (Wt * Wt)) + half(W20) / std::fabs(Wt);
      mark(c, moved > 0x1p-11L * divisor, moved > 0x1p-13L * divisor);
    }
    W += Wc;
    W2 += W2c;
  }
  return v;
}

// A run refused (QST_SS_ERR_SUM_OF_WEIGHTS) where the totals rule lets it
// be, or made where it does not ask for a refusal: whether it is one of
// them (else a failure is reported).  Only a run of status 0 is checked
// further.
template <class T>
bool as_the_totals_rule_asks(const Run<T> &run, const DataSet &d, const std::vector<int64_t> &portions,
                             uint64_t mask, bool totals, const std::string &what) {
  const Verdict v = totals ? totals_rule<T>(d, portions, mask) : Verdict{};
  if (run.status == QST_SS_ERR_SUM_OF_WEIGHTS) {
    EXPECT_GE(run.calls - 1, v.may) << what << ": call " << run.calls << " refused";
    return false;
  }
  EXPECT_EQ(run.status, 0) << what;
  EXPECT_EQ(v.must, SIZE_MAX) << what << ": call " << v.must + 1 << " not refused";
  return run.status == 0 && v.must == SIZE_MAX;
}

}  // namespace cvn::test::stats
