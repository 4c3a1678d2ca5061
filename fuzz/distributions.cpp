// Feeds random calls to every distribution of cvn_rng.h for a bounded time:
// every routine in its float, double or integer form, method codes listed
// and not, parameters from a mix of ordinary, zero, negative, tiny, huge,
// infinite and NaN values, streams of several generators (quasi-random ones
// among them), counts from negative through small to moderate, and arrays
// (multivariate means and factors, varying means, probabilities) of exactly
// the length the call reads; now and then a null stream, output or input
// array, which must be refused with QST_RC_NULL_POINTER without a write.
// Nothing may crash, hang (each call is timed),
// write past its n values, return a status the header does not define,
// leak a host block, or return success with a value outside the
// distribution's support under parameters that define one.  Binomial and
// Poisson values of large deviations must also spread over every count
// (no lattice) about the right mean.
//
//   fuzz_distributions_<build> [seconds [seed]] [--corpus DIR] [--save DIR] [--call-limit SECONDS]
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "choices.h"
#include "cvn_core.h"
#include "cvn_rng.h"

namespace {

FuzzLoop *loop;

// The generators the streams are made of: ids and how many seed words.
struct Generator {
  const char *name;
  int id;
};
const Generator kGenerators[] = {
    {"MCG31M1", QST_BRNG_MCG31M1}, {"MCG59", QST_BRNG_MCG59},         {"MRG32K3A", QST_BRNG_MRG32K3A},
    {"R250", QST_BRNG_R250},       {"WH+17", QST_BRNG_WH + 17},       {"MT19937", QST_BRNG_MT19937},
    {"MT2203+5", QST_BRNG_MT2203 + 5}, {"SFMT19937", QST_BRNG_SFMT19937}, {"PHILOX", QST_BRNG_PHILOX4X32X10},
    {"ARS5", QST_BRNG_ARS5},       {"SOBOL", QST_BRNG_SOBOL},         {"NIEDERR", QST_BRNG_NIEDERR},
};

// The statuses a distribution may return.
bool known_status(int st) {
  switch (st) {
    case QST_RC_OK:
    case QST_RC_BAD_METHOD_CODE:
    case QST_RC_BAD_ARGUMENT:
    case QST_RC_NO_MEMORY:
    case QST_RC_BAD_PROBABILITIES:
    case QST_RC_BITS_UNSUPPORTED:
    case QST_RC_QRNG_COUNTER_EXHAUSTED: return true;
    default: return false;
  }
}

// A probability: mostly in [0, 1], now and then anything.
double probability(Choices &c) {
  switch (c.below(6)) {
    case 0: return c.pick_real({0.0, 1.0, 1e-300, 1 - 0x1p-53, 0x1p-53, 0.5});
    case 1: return mixed_real(c);
    default: return c.uniform(0, 1);
  }
}

// An integer parameter: small, at the edges of int, or negative.
int integer(Choices &c) {
  switch (c.below(5)) {
    case 0: return c.pick({0, 1, -1, INT_MAX, INT_MIN, INT_MAX - 2, 1 << 30, 46341});
    case 1: return (int)c.range(-3, 1000000);
    default: return (int)c.range(0, 60);
  }
}

// The pointer of a call left null, if any.
enum Nulls { kNoNull, kNullStream, kNullOutput, kNullInput };

// A case: the routine, its stream and count, and its parameters.
struct Case {
  int dist = 0, generator = 0, method = 0, n = 0;
  unsigned seedWord = 0;
  double x[4] = {};  // real parameters, in the routine's order
  int k[4] = {};     // integer parameters
  std::vector<double> a, t, p;  // arrays the routine reads
  std::string what;             // the routine's name
  int nulls = kNoNull;          // which pointer the call gets as null
};

// The routines: name, element kind ('s', 'd' or 'i') and how many real and
// integer parameters of which kind they take.
enum Kind { kReal, kPositive, kShape, kLocation, kProbability };
struct Routine {
  const char *name;
  char type;
  int reals;
  Kind kinds[4];
  int ints;
};
const Routine kRoutines[] = {
    {"Uniform", 's', 2, {kLocation, kLocation}, 0},        {"Uniform", 'd', 2, {kLocation, kLocation}, 0},
    {"Gaussian", 's', 2, {kLocation, kPositive}, 0},       {"Gaussian", 'd', 2, {kLocation, kPositive}, 0},
    {"Lognormal", 's', 4, {kLocation, kPositive, kLocation, kPositive}, 0},
    {"Lognormal", 'd', 4, {kLocation, kPositive, kLocation, kPositive}, 0},
    {"GaussianMV", 's', 0, {}, 2},                         {"GaussianMV", 'd', 0, {}, 2},
    {"Exponential", 's', 2, {kLocation, kPositive}, 0},    {"Exponential", 'd', 2, {kLocation, kPositive}, 0},
    {"Laplace", 's', 2, {kLocation, kPositive}, 0},        {"Laplace", 'd', 2, {kLocation, kPositive}, 0},
    {"Weibull", 's', 3, {kShape, kLocation, kPositive}, 0}, {"Weibull", 'd', 3, {kShape, kLocation, kPositive}, 0},
    {"Rayleigh", 's', 2, {kLocation, kPositive}, 0},       {"Rayleigh", 'd', 2, {kLocation, kPositive}, 0},
    {"Cauchy", 's', 2, {kLocation, kPositive}, 0},         {"Cauchy", 'd', 2, {kLocation, kPositive}, 0},
    {"Gumbel", 's', 2, {kLocation, kPositive}, 0},         {"Gumbel", 'd', 2, {kLocation, kPositive}, 0},
    {"Gamma", 's', 3, {kShape, kLocation, kPositive}, 0},  {"Gamma", 'd', 3, {kShape, kLocation, kPositive}, 0},
    {"ChiSquare", 's', 0, {}, 1},                          {"ChiSquare", 'd', 0, {}, 1},
    {"Beta", 's', 4, {kShape, kShape, kLocation, kPositive}, 0},
    {"Beta", 'd', 4, {kShape, kShape, kLocation, kPositive}, 0},
    {"Uniform", 'i', 0, {}, 2},                            {"UniformBits", 'i', 0, {}, 0},
    {"UniformBits32", 'i', 0, {}, 0},                      {"UniformBits64", 'i', 0, {}, 0},
    {"Bernoulli", 'i', 1, {kProbability}, 0},              {"Geometric", 'i', 1, {kProbability}, 0},
    {"Binomial", 'i', 1, {kProbability}, 1},               {"Poisson", 'i', 1, {kShape}, 0},
    {"PoissonV", 'i', 0, {}, 0},                           {"Multinomial", 'i', 0, {}, 2},
    {"Hypergeometric", 'i', 0, {}, 3},                     {"Negbinomial", 'i', 2, {kShape, kProbability}, 0},
};
constexpr int kRoutineCount = sizeof kRoutines / sizeof *kRoutines;

double real_of(Choices &c, Kind kind) {
  if (kind == kProbability) return probability(c);
  if (c.chance(3)) return mixed_real(c);
  switch (kind) {
    case kPositive: return c.pick_real({1.0, 0.5, 2.0, 1e-3, 1e3, 3.0});
    case kShape: return c.pick_real({0.1, 0.5, 1.0, 1.5, 2.0, 5.0, 30.0, 1e3, 1e6, 0.999, 1e-3, 17.5});
    default: return c.uniform(-5, 5);
  }
}

// Whether a multinomial call has a distribution: trials, outcomes, and
// probabilities that are numbers of at least 0 summing to within 0.001 of 1.
bool multinomial_valid(const Case &k) {
  if (k.k[0] < 0 || k.k[1] < 1) return false;
  double sum = 0;
  for (double q : k.p) {
    if (!(q >= 0)) return false;
    sum += q;
  }
  return sum >= 0.999 && sum <= 1.001;
}

// About the steps a multinomial call takes: per vector k normal values for
// the Poisson draws, and an inversion search from the first outcome for
// each trial they leave (some sqrt(ntrial) + sqrt(k), ntrial |1 - sum p|
// more for probabilities that do not sum to 1, or every trial).  Vectors
// whose Poisson draws keep exceeding the trials cost at most some 2^24
// normal values once.
double multinomial_cost(const Case &k) {
  const double n = std::max(k.n, 0), t = std::max(k.k[0], 0), outcomes = std::max(k.k[1], 1);
  if (!multinomial_valid(k)) return outcomes;  // refused after one pass
  double sum = 0;
  for (double q : k.p) sum += q;
  const bool poisson = outcomes < 16 * t || t > 16;
  const double left =
      poisson ? std::min(t, 5 * std::sqrt(t) + std::sqrt(outcomes) + t * std::fabs(1 - sum)) : t;
  return n * (outcomes + left * outcomes / 2) + (sum > 1 ? 0x1p24 : 0);
}

Case make_case(Choices &c) {
  Case k;
  k.dist = (int)c.below(kRoutineCount);
  const Routine &r = kRoutines[k.dist];
  k.generator = (int)c.below(sizeof kGenerators / sizeof *kGenerators);
  k.seedWord = (unsigned)c.word();
  k.method = c.pick({0, 0, 1, 2, QST_METHOD_ACCURATE, QST_METHOD_ACCURATE | 1, QST_METHOD_ACCURATE | 2, 3, -1,
                     0x7fffffff, 5});
  for (int i = 0; i < r.reals; ++i) k.x[i] = real_of(c, r.kinds[i]);
  for (int i = 0; i < r.ints; ++i) k.k[i] = integer(c);
  // Trials and means over their whole range: any count of trials, means
  // in every binade up to 2^32 (beyond every count).
  const std::string routine = r.name;
  if (routine == "Binomial" && c.chance(3)) k.k[0] = (int)c.range(0, INT_MAX);
  if (routine == "Poisson" && c.chance(3)) k.x[0] = std::ldexp(c.uniform(1, 2), (int)c.range(-30, 32));
  // Shapes far from the ordinary may take the slow paths of their
  // routines: such calls draw a few values only.  The binomial and Poisson
  // variates cost a bounded time at any parameters.
  bool extreme = false;
  for (int i = 0; i < r.reals; ++i)
    extreme |= !(std::fabs(k.x[i]) >= 1e-3 && std::fabs(k.x[i]) <= 1e6) && k.x[i] != 0;
  for (int i = 0; i < r.ints; ++i) extreme |= std::abs((long)k.k[i]) > 1000000;
  if (routine == "Binomial" || routine == "Poisson" || routine == "PoissonV" || routine == "Multinomial")
    extreme = false;
  k.n = extreme ? (int)c.pick({0, 1, 2, 3, 5, 8, -1}) : (int)c.pick({0, 1, 2, 3, 5, 8, 16, 17, 31, 33, 64, 100, 257, 1000, -1, -7});
  const std::string name = r.name;
  if (name == "GaussianMV") {
    k.k[0] = (int)c.pick({1, 2, 3, 4, 7, 0, -1});  // dimension
    k.k[1] = (int)c.pick({QST_MV_FACTOR_FULL, QST_MV_FACTOR_PACKED, QST_MV_FACTOR_DIAGONAL, 3, -1});
    const int d = std::max(k.k[0], 1);
    k.a.resize(d);
    for (auto &v : k.a) v = c.chance(8) ? mixed_real(c) : c.uniform(-3, 3);
    const int entries = k.k[1] == QST_MV_FACTOR_PACKED ? d * (d + 1) / 2 : k.k[1] == QST_MV_FACTOR_DIAGONAL ? d : d * d;
    k.t.resize(entries);
    for (auto &v : k.t) v = c.chance(8) ? mixed_real(c) : c.uniform(-3, 3);
    if (k.n > 100) k.n = 100;
  } else if (name == "PoissonV") {
    k.a.resize(std::max(k.n, 0));
    for (auto &v : k.a) v = c.chance(4) ? real_of(c, kShape) : c.uniform(0, 50);
    if (c.chance(3)) {  // one large mean for all, or means in every binade
      const double one = std::ldexp(c.uniform(1, 2), (int)c.range(12, 32));
      const bool spread = c.chance(2);
      for (auto &v : k.a) v = spread ? std::ldexp(c.uniform(1, 2), (int)c.range(12, 32)) : one;
    }
  } else if (name == "Multinomial") {
    // Trials and outcomes each over its whole range (outcomes as far as the
    // output and the means fit in memory): any count of trials, or one of
    // every binade; small counts of outcomes, or one of every binade up to
    // 2^22.
    auto in_binade = [&c](int top) {
      const int64_t e = c.range(0, top);
      return (int)((int64_t(1) << e) + c.range(0, (int64_t(1) << e) - 1));
    };
    if (c.chance(3)) k.k[0] = (int)c.range(0, INT_MAX);
    else if (c.chance(2)) k.k[0] = in_binade(30);
    k.k[1] = c.chance(3) ? in_binade(21) : (int)c.pick({1, 2, 3, 5, 8, 0, -1});
    k.p.resize(std::max(k.k[1], 0));
    double total = 0;
    for (auto &v : k.p) total += v = c.uniform(0, 1);
    const bool normalised = !c.chance(4);
    for (auto &v : k.p) v = normalised ? v / total : probability(c);
    if (k.n > 100) k.n = 100;
    // A bounded time: fewer vectors, then fewer trials, while the call would
    // cost more than some 3e7 steps.
    while (k.n > 1 && multinomial_cost(k) > 3e7) k.n /= 2;
    while (k.k[0] > 1 && multinomial_cost(k) > 3e7) k.k[0] /= 2;
  } else if (name == "Hypergeometric" && !c.chance(4)) {
    // Mostly a population that holds its sample and its marked ones.
    k.k[0] = (int)c.pick({1, 2, 10, 100, 1000, 100000, INT_MAX - 2, INT_MAX - 1, INT_MAX});
    k.k[1] = (int)c.range(0, k.k[0]);
    k.k[2] = (int)c.range(0, k.k[0]);
  } else if (name == "Uniform" && r.type == 'i' && c.chance(2)) {
    // An upper end a little above the lower, as far as int reaches.
    k.k[1] = (int)std::min<int64_t>((int64_t)k.k[0] + c.range(1, 100), INT_MAX);
  }
  // Geometric success probabilities down to the least subnormal, and any
  // population up to 2^31 - 1.
  if (name == "Geometric" && c.chance(3)) k.x[0] = std::ldexp(c.uniform(1, 2), (int)c.range(-1075, -1));
  if (name == "Hypergeometric" && c.chance(4)) {
    k.k[0] = (int)c.range(1, INT_MAX);
    k.k[1] = (int)c.range(0, k.k[0]);
    k.k[2] = (int)c.range(0, k.k[0]);
  }
  if (c.chance(6)) {
    const bool inputs = name == "GaussianMV" || name == "PoissonV" || name == "Multinomial";
    k.nulls = (int)c.pick({kNullStream, kNullOutput, inputs ? kNullInput : kNullOutput});
  }
  char b[80];
  std::snprintf(b, sizeof b, "_qst%cRng%s", r.type, r.name);
  k.what = b;
  return k;
}

std::string describe(const Case &k) {
  const Routine &r = kRoutines[k.dist];
  std::string s = "  " + k.what + " method " + std::to_string(k.method) + " n " + std::to_string(k.n) +
                  " stream " + kGenerators[k.generator].name + " seed " + std::to_string(k.seedWord) + "\n  reals:";
  char b[64];
  for (int i = 0; i < r.reals; ++i) std::snprintf(b, sizeof b, " %.17g", k.x[i]), s += b;
  s += "  integers:";
  for (int i = 0; i < 4; ++i) s += " " + std::to_string(k.k[i]);
  s += "  arrays: " + std::to_string(k.a.size()) + " " + std::to_string(k.t.size()) + " " + std::to_string(k.p.size());
  static const char *const kNullNames[] = {"", "  null stream", "  null output", "  null input"};
  return s + kNullNames[k.nulls];
}

// Values of one element kind with guards after them: ASan sees exactly the
// n elements, and the guards catch a write past them in a plain build.
template <class T>
struct Output {
  std::vector<T> v;
  size_t n;
  explicit Output(int64_t count) : n((size_t)std::max<int64_t>(count, 0)) {
    v.resize(n + 8);
    std::memset(v.data(), 0xA5, v.size() * sizeof(T));
  }
  bool guards_intact() const {
    for (size_t i = n; i < v.size(); ++i) {
      T g;
      std::memset(&g, 0xA5, sizeof g);
      if (std::memcmp(&v[i], &g, sizeof g) != 0) return false;
    }
    return true;
  }
};

// Whether x lies in [lo, hi] (NaN never does).
bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }

template <class T>
int call_real(const Case &k, QstStreamState *s, T *r) {
  constexpr bool d = sizeof(T) == 8;
  const std::string name = kRoutines[k.dist].name;
  const T x0 = (T)k.x[0], x1 = (T)k.x[1], x2 = (T)k.x[2], x3 = (T)k.x[3];
  const int m = k.method, n = k.n;
  if (name == "Uniform") return d ? _qstdRngUniform(m, s, n, (double *)r, x0, x1) : _qstsRngUniform(m, s, n, (float *)r, x0, x1);
  if (name == "Gaussian") return d ? _qstdRngGaussian(m, s, n, (double *)r, x0, x1) : _qstsRngGaussian(m, s, n, (float *)r, x0, x1);
  if (name == "Lognormal")
    return d ? _qstdRngLognormal(m, s, n, (double *)r, x0, x1, x2, x3) : _qstsRngLognormal(m, s, n, (float *)r, x0, x1, x2, x3);
  if (name == "GaussianMV") {
    const std::vector<T> a(k.a.begin(), k.a.end()), t(k.t.begin(), k.t.end());
    // A null input: the means or the factor, by the seed word.
    const T *ap = k.nulls == kNullInput && k.seedWord % 2 ? nullptr : a.data();
    const T *tp = k.nulls == kNullInput && !(k.seedWord % 2) ? nullptr : t.data();
    return d ? _qstdRngGaussianMV(m, s, n, (double *)r, k.k[0], k.k[1], (const double *)ap, (const double *)tp)
             : _qstsRngGaussianMV(m, s, n, (float *)r, k.k[0], k.k[1], (const float *)ap, (const float *)tp);
  }
  if (name == "Exponential") return d ? _qstdRngExponential(m, s, n, (double *)r, x0, x1) : _qstsRngExponential(m, s, n, (float *)r, x0, x1);
  if (name == "Laplace") return d ? _qstdRngLaplace(m, s, n, (double *)r, x0, x1) : _qstsRngLaplace(m, s, n, (float *)r, x0, x1);
  if (name == "Weibull") return d ? _qstdRngWeibull(m, s, n, (double *)r, x0, x1, x2) : _qstsRngWeibull(m, s, n, (float *)r, x0, x1, x2);
  if (name == "Rayleigh") return d ? _qstdRngRayleigh(m, s, n, (double *)r, x0, x1) : _qstsRngRayleigh(m, s, n, (float *)r, x0, x1);
  if (name == "Cauchy") return d ? _qstdRngCauchy(m, s, n, (double *)r, x0, x1) : _qstsRngCauchy(m, s, n, (float *)r, x0, x1);
  if (name == "Gumbel") return d ? _qstdRngGumbel(m, s, n, (double *)r, x0, x1) : _qstsRngGumbel(m, s, n, (float *)r, x0, x1);
  if (name == "Gamma") return d ? _qstdRngGamma(m, s, n, (double *)r, x0, x1, x2) : _qstsRngGamma(m, s, n, (float *)r, x0, x1, x2);
  if (name == "ChiSquare") return d ? _qstdRngChiSquare(m, s, n, (double *)r, k.k[0]) : _qstsRngChiSquare(m, s, n, (float *)r, k.k[0]);
  if (name == "Beta") return d ? _qstdRngBeta(m, s, n, (double *)r, x0, x1, x2, x3) : _qstsRngBeta(m, s, n, (float *)r, x0, x1, x2, x3);
  loop->fail("no such real routine", describe(k));
}

int call_integer(const Case &k, QstStreamState *s, void *r) {
  const std::string name = kRoutines[k.dist].name;
  const int m = k.method, n = k.n;
  int *ri = static_cast<int *>(r);
  if (name == "Uniform") return _qstiRngUniform(m, s, n, ri, k.k[0], k.k[1]);
  if (name == "UniformBits") return _qstiRngUniformBits(m, s, n, (unsigned *)r);
  if (name == "UniformBits32") return _qstiRngUniformBits32(m, s, n, (unsigned *)r);
  if (name == "UniformBits64") return _qstiRngUniformBits64(m, s, n, (unsigned long long *)r);
  if (name == "Bernoulli") return _qstiRngBernoulli(m, s, n, ri, k.x[0]);
  if (name == "Geometric") return _qstiRngGeometric(m, s, n, ri, k.x[0]);
  if (name == "Binomial") return _qstiRngBinomial(m, s, n, ri, k.k[0], k.x[0]);
  if (name == "Poisson") return _qstiRngPoisson(m, s, n, ri, k.x[0]);
  const bool input = k.nulls != kNullInput;
  if (name == "PoissonV") return _qstiRngPoissonV(m, s, n, ri, input ? k.a.data() : nullptr);
  if (name == "Multinomial") return _qstiRngMultinomial(m, s, n, ri, k.k[0], k.k[1], input ? k.p.data() : nullptr);
  if (name == "Hypergeometric") return _qstiRngHypergeometric(m, s, n, ri, k.k[0], k.k[1], k.k[2]);
  if (name == "Negbinomial") return _qstiRngNegbinomial(m, s, n, ri, k.x[0], k.x[1]);
  loop->fail("no such integer routine", describe(k));
}

// The interval [lo, hi] every value of a successful call must lie in, when
// the parameters (as the routine saw them, in its precision) define one;
// false when they do not.  Scales may overflow a value to an infinity.
template <class T>
bool real_support(const Case &k, double &lo, double &hi) {
  const std::string name = kRoutines[k.dist].name;
  const double x0 = (T)k.x[0], x1 = (T)k.x[1], x2 = (T)k.x[2], x3 = (T)k.x[3];
  const double inf = INFINITY;
  auto location = [](double a) { return std::isfinite(a); };
  // A scale within 2^10 of the largest value may overflow a product of
  // the method's (sigma sqrt 2, sigma R) that then meets a zero: NaN.
  auto scale = [](double b) { return b > 0 && b <= (double)std::numeric_limits<T>::max() / 1024; };
  lo = -inf, hi = inf;
  if (name == "Uniform") {
    if (!(x0 < x1) || !std::isfinite(x1 - x0)) return false;
    lo = x0, hi = x1;
    return true;
  }
  if (name == "Gaussian" || name == "Laplace" || name == "Cauchy" || name == "Gumbel") return location(x0) && scale(x1);
  if (name == "Lognormal") {
    if (!(location(x0) && scale(x1) && location(x2) && scale(x3))) return false;
    lo = x2;
    return true;
  }
  if (name == "GaussianMV") {
    if (k.k[0] < 1 || k.k[1] < 0 || k.k[1] > 2) return false;
    for (double v : k.a) if (!std::isfinite((T)v)) return false;
    // The factor's entries scale the normal values as the Gaussian's
    // deviation does (one dimension is that Gaussian): the same bound, on
    // either sign.
    for (double v : k.t) if (!((T)v == 0 || scale(std::fabs((T)v)))) return false;
    return true;
  }
  if (name == "Exponential" || name == "Rayleigh") {
    if (!(location(x0) && scale(x1))) return false;
    lo = x0;
    return true;
  }
  if (name == "Weibull" || name == "Gamma") {
    if (!(x0 > 0 && std::isfinite(x0) && location(x1) && scale(x2))) return false;
    lo = x1;
    return true;
  }
  if (name == "ChiSquare") {
    if (k.k[0] < 1) return false;
    lo = 0;
    return true;
  }
  if (name == "Beta") {
    if (!(x0 > 0 && x1 > 0 && std::isfinite(x0) && std::isfinite(x1) && location(x2) && scale(x3))) return false;
    lo = x2, hi = x2 + x3;
    // a + beta rounds; so may a + beta x.
    hi = std::nextafter((T)hi, (T)inf);
    return true;
  }
  return false;
}

bool integer_support(const Case &k, int64_t &lo, int64_t &hi) {
  const std::string name = kRoutines[k.dist].name;
  const double p = k.x[0];
  lo = INT_MIN, hi = INT_MAX;
  if (name == "Uniform") {
    if (!(k.k[0] < k.k[1])) return false;
    lo = k.k[0], hi = k.k[1] - 1;
    return true;
  }
  if (name == "Bernoulli") {
    if (!(p >= 0 && p <= 1)) return false;
    lo = p == 1 ? 1 : 0, hi = p == 0 ? 0 : 1;
    return true;
  }
  if (name == "Geometric") {
    if (!(p > 0 && p <= 1)) return false;
    lo = 0, hi = p == 1 ? 0 : INT_MAX;
    return true;
  }
  if (name == "Binomial") {
    if (k.k[0] < 0 || !(p >= 0 && p <= 1)) return false;
    lo = p == 1 ? k.k[0] : 0, hi = p == 0 ? 0 : k.k[0];
    return true;
  }
  if (name == "Poisson") {
    // Counts beyond 2^31 - 1 saturate there.
    if (!(p >= 0)) return false;
    lo = 0, hi = p == 0 ? 0 : INT_MAX;
    return true;
  }
  if (name == "PoissonV") {
    for (double v : k.a) if (!(v >= 0)) return false;
    lo = 0;
    return true;
  }
  if (name == "Multinomial") {
    if (k.k[0] < 0 || k.k[1] < 1) return false;
    lo = 0, hi = k.k[0];
    return true;
  }
  if (name == "Hypergeometric") {
    const int64_t l = k.k[0], s = k.k[1], m = k.k[2];
    if (l < 1 || s < 0 || s > l || m < 0 || m > l) return false;
    lo = std::max<int64_t>(0, s + m - l), hi = std::min(s, m);
    return true;
  }
  if (name == "Negbinomial") {
    if (!(k.x[0] > 0 && std::isfinite(k.x[0]) && k.x[1] > 0 && k.x[1] <= 1)) return false;
    lo = 0, hi = k.x[1] == 1 ? 0 : INT_MAX;
    return true;
  }
  return false;
}

// The mean and variance of value i of a successful integer call whose
// values have a deviation of 64 or more and stay well inside the 32-bit
// range (no saturation), where the routine has such values; false
// otherwise.  Multinomial: the first count of each vector, a binomial one.
bool value_moments(const Case &k, int64_t i, double &mean, double &variance) {
  const std::string name = kRoutines[k.dist].name;
  const double p = k.x[0];
  if (name == "Binomial" && k.k[0] >= 0 && p >= 0 && p <= 1) {
    mean = k.k[0] * p, variance = mean * (1 - p);
  } else if (name == "Poisson" && (k.method == QST_POISSON_REJECTION || k.method == QST_POISSON_NORMAL) &&
             p >= 0) {
    mean = variance = p;
  } else if (name == "PoissonV") {
    mean = variance = k.a[i];
  } else if (name == "Multinomial" && k.k[0] > 0 && k.k[1] > 1) {
    // Probabilities that sum to 1: a sum merely near 1 gives the Poisson
    // draws and the trials added to them different shares.
    double sum = 0;
    for (double q : k.p) sum += q;
    if (!(std::fabs(sum - 1) <= 1e-9)) return false;
    mean = k.k[0] * k.p[0], variance = mean * (1 - k.p[0]);
  } else {
    return false;
  }
  return variance >= 4096 && mean + 12 * std::sqrt(variance) < INT_MAX;
}

// Independent values of deviations of 64 or more from a pseudo-random
// stream: their differences have no common factor (a lattice such as float
// candidates of large means fall on; by chance about 2^-(n-1) likely for n
// values), and their mean lies within 8 standard errors, and 2 counts, of
// the distribution's.
void check_spread(const Case &k, const int *v, int64_t n, int64_t stride) {
  const int id = kGenerators[k.generator].id;
  if (n < 64 || id == QST_BRNG_SOBOL || id == QST_BRNG_NIEDERR) return;
  double offset = 0, variance = 0;
  uint64_t g = 0;
  for (int64_t i = 0; i < n; ++i) {
    double m, var;
    if (!value_moments(k, i, m, var)) return;
    const int64_t x = v[i * stride];
    offset += double(x) - m;
    variance += var;
    const uint64_t d = uint64_t(x > v[0] ? x - v[0] : v[0] - x);
    for (uint64_t a = g, b = d; ; ) {  // g = gcd(g, d)
      if (!b) { g = a; break; }
      const uint64_t t = a % b;
      a = b, b = t;
    }
  }
  if (g > 1) loop->fail("the values share the factor " + std::to_string(g) + " in their differences", describe(k));
  if (std::fabs(offset) > 8 * std::sqrt(variance) + 2 * double(n)) {
    char b[160];
    std::snprintf(b, sizeof b, "the values' mean is %.1f standard errors off the distribution's",
                  offset / std::sqrt(variance));
    loop->fail(b, describe(k));
  }
}

QstStreamState *make_stream(const Case &k) {
  const Generator &g = kGenerators[k.generator];
  if (g.id == QST_BRNG_ARS5 && !__qstCPUisAES()) return nullptr;
  QstStreamState *s = nullptr;
  // Quasi-random streams of one dimension: their seed word is the dimension.
  const unsigned seed = g.id == QST_BRNG_SOBOL || g.id == QST_BRNG_NIEDERR ? 1 : k.seedWord;
  if (__qstNewStreamEx(&s, g.id, 1, &seed) != 0) {
    if (s) __qstDeleteStream(&s);
    loop->fail(std::string("cannot make a stream of ") + g.name, describe(k));
  }
  return s;
}

// Whether the case's null pointer is one the routine must refuse: a null
// stream always, a null output when there are values to write, a null input
// array when the routine reads it.
bool must_refuse(const Case &k) {
  const std::string name = kRoutines[k.dist].name;
  switch (k.nulls) {
    case kNullStream: return true;
    case kNullOutput: return k.n > 0;
    case kNullInput:
      return name == "GaussianMV" || (name == "PoissonV" && k.n > 0) ||
             (name == "Multinomial" && k.k[0] != 0 && k.k[1] > 0);
    default: return false;
  }
}

// The stream and the output the call gets: the case's own, or null.
QstStreamState *stream_of(const Case &k, QstStreamState *s) { return k.nulls == kNullStream ? nullptr : s; }
template <class T>
T *output_of(const Case &k, Output<T> &out) {
  return k.nulls == kNullOutput ? nullptr : out.v.data();
}

// A refused call wrote nothing: its output keeps its marks, and its stream
// gives the words a fresh one of the case gives.
template <class T>
void expect_null_refusal(const Case &k, int st, QstStreamState *s, const Output<T> &out) {
  if (st != QST_RC_NULL_POINTER) loop->fail("a null pointer was not refused: status " + std::to_string(st), describe(k));
  T mark;
  std::memset(&mark, 0xA5, sizeof mark);
  for (const T &v : out.v)
    if (std::memcmp(&v, &mark, sizeof mark) != 0) loop->fail("a refused call wrote its output", describe(k));
  QstStreamState *fresh = make_stream(k);
  QstBrngProperties props;
  __qstGetBrngProperties(s->brng, &props);
  std::vector<unsigned> a(64), b(64);  // 16 words of up to 16 bytes
  const int ra = props.iBRng(s, 16, a.data()), rb = props.iBRng(fresh, 16, b.data());
  __qstDeleteStream(&fresh);
  if (ra != rb || a != b) loop->fail("a refused call moved its stream", describe(k));
}

template <class T>
std::string run_real(const Case &k, QstStreamState *s) {
  const std::string name = kRoutines[k.dist].name;
  const int64_t values = name == "GaussianMV" ? (int64_t)std::max(k.n, 0) * std::max(k.k[0], 1) : k.n;
  Output<T> out(values);
  const int st = timed(*loop, k.what.c_str(), [&] { return call_real<T>(k, stream_of(k, s), output_of(k, out)); });
  if (must_refuse(k)) {
    expect_null_refusal(k, st, s, out);
    return std::to_string(st);
  }
  if (!known_status(st)) loop->fail("a status the header does not define: " + std::to_string(st), describe(k));
  if (!out.guards_intact()) loop->fail("a value was written past the n asked for", describe(k));
  double lo, hi;
  if (st == 0 && real_support<T>(k, lo, hi))
    for (size_t i = 0; i < out.n; ++i)
      if (!within(out.v[i], lo, hi)) {
        char b[160];
        std::snprintf(b, sizeof b, "value %zu, %.17g, outside the support [%.17g, %.17g]", i, (double)out.v[i], lo, hi);
        loop->fail(b, describe(k));
      }
  return std::to_string(st);
}

std::string run_integer(const Case &k, QstStreamState *s) {
  const std::string name = kRoutines[k.dist].name;
  const int64_t n = std::max(k.n, 0);
  if (name == "UniformBits") {
    // The generator's own words: wordBytes each.
    QstBrngProperties props;
    __qstGetBrngProperties(kGenerators[k.generator].id, &props);
    Output<unsigned> out(n * (props.wordBytes / 4));
    const int st = timed(*loop, k.what.c_str(), [&] { return call_integer(k, stream_of(k, s), output_of(k, out)); });
    if (must_refuse(k)) {
      expect_null_refusal(k, st, s, out);
      return std::to_string(st);
    }
    if (!known_status(st)) loop->fail("a status the header does not define: " + std::to_string(st), describe(k));
    if (!out.guards_intact()) loop->fail("a word was written past the n asked for", describe(k));
    return std::to_string(st);
  }
  if (name == "UniformBits64") {
    Output<unsigned long long> out(n);
    const int st = timed(*loop, k.what.c_str(), [&] { return call_integer(k, stream_of(k, s), output_of(k, out)); });
    if (must_refuse(k)) {
      expect_null_refusal(k, st, s, out);
      return std::to_string(st);
    }
    if (!known_status(st)) loop->fail("a status the header does not define: " + std::to_string(st), describe(k));
    if (!out.guards_intact()) loop->fail("a value was written past the n asked for", describe(k));
    return std::to_string(st);
  }
  const int64_t values = name == "Multinomial" ? n * std::max(k.k[1], 1) : n;
  Output<int> out(values);
  const int st = timed(*loop, k.what.c_str(), [&] { return call_integer(k, stream_of(k, s), output_of(k, out)); });
  if (must_refuse(k)) {
    expect_null_refusal(k, st, s, out);
    return std::to_string(st);
  }
  if (!known_status(st)) loop->fail("a status the header does not define: " + std::to_string(st), describe(k));
  if (!out.guards_intact()) loop->fail("a value was written past the values asked for", describe(k));
  if (name == "Multinomial" && multinomial_valid(k) && st != 0 && st != QST_RC_NO_MEMORY)
    loop->fail("a valid multinomial call was refused: status " + std::to_string(st), describe(k));
  int64_t lo, hi;
  if (st == 0 && integer_support(k, lo, hi)) {
    for (size_t i = 0; i < out.n; ++i)
      if (out.v[i] < lo || out.v[i] > hi) {
        char b[160];
        std::snprintf(b, sizeof b, "value %zu, %d, outside the support [%lld, %lld]", i, out.v[i], (long long)lo,
                      (long long)hi);
        loop->fail(b, describe(k));
      }
    check_spread(k, out.v.data(), n, name == "Multinomial" ? std::max(k.k[1], 1) : 1);
    if (name == "Multinomial")
      for (int64_t row = 0; row < n; ++row) {
        int64_t total = 0;
        for (int j = 0; j < k.k[1]; ++j) {
          total += out.v[row * k.k[1] + j];
          if (k.p[j] == 0 && out.v[row * k.k[1] + j] != 0)
            loop->fail("a multinomial outcome of probability 0 was counted", describe(k));
        }
        if (total != k.k[0]) loop->fail("a multinomial row does not add up to the trials", describe(k));
      }
  }
  return std::to_string(st);
}

std::string one_case(Choices &c) {
  const Case k = make_case(c);
  loop->describe = describe(k);
  const int64_t live = cvn_core_test_live_allocations();
  QstStreamState *s = make_stream(k);
  if (!s) return "";
  const char type = kRoutines[k.dist].type;
  const std::string st = type == 's' ? run_real<float>(k, s) : type == 'd' ? run_real<double>(k, s) : run_integer(k, s);
  __qstDeleteStream(&s);
  if (cvn_core_test_live_allocations() != live) loop->fail("host blocks leaked", describe(k));
  // Features: the routine with its status.
  return k.what + " status " + st;
}

}  // namespace

int main(int argc, char **argv) {
  if (!build_can_run()) return 77;
  FuzzLoop run("distributions", argc, argv, 0xd157);
  loop = &run;
  const long cases = run.run(one_case);
  std::printf("%ld calls, %zu seeds, %zu features (seed %llu)\n", cases, run.seeds(), run.features(),
              (unsigned long long)run.seed());
  return 0;
}
