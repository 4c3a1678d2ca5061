// The routines that take a threading table, each as a case that runs it on
// a small problem or on one large enough for its threaded paths (20,000
// points, sites or observations; 8 functions or 12 variables).
#include "thread_table/cases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "cvn_stats.h"
#include "stats/stats_test.h"

namespace cvn::test {

// Compared by note_thread with the thread a callback runs on. A default-constructed id matches no
// running thread, so until this is set to the calling thread's id every callback counts as a call
// elsewhere.
std::thread::id caller;
// Atomic because callbacks may run on several worker threads at once and each may add to it.
// Nothing here resets it, so a reader that wants the count of one run has to clear it first.
std::atomic<int64_t> callsElsewhere{0};

namespace {

// Prefix of every case name. The same cases are built for double and for float, and this is the
// part of the name that tells the two apart.
template <class T>
const char *precision() {
  return sizeof(T) == 8 ? "d " : "s ";
}

// ---------------------------------------------------------------------------
// Data fitting
// ---------------------------------------------------------------------------

using Construct = DFStatus (*)(DFTask1D *, int64_t, int64_t, const CvnThreadServices *);

// Left undefined on purpose of the lookup: only the two specialisations made below exist, so a
// case instantiated for any other type fails to compile.
template <class T>
struct Df;
// Maps one set of names to the kernels of a precision, so each case is written once as a template.
// kConstruct is indexed with the same k as kKinds, so a row added or moved in one must be added or
// moved in the other. The quadratic routine stands there twice because two rows of kKinds use it,
// told apart by the spline type edited into the task and not by the function.
#define DF_EXPORTS(T, p)                                                                            \
  template <>                                                                                       \
  struct Df<T> {                                                                                    \
    static constexpr auto New = cvn_df_kernel_##p##NewTask1D;                                       \
    static constexpr auto EditPPSpline = cvn_df_kernel_##p##EditPPSpline1D;                         \
    static constexpr auto Search = cvn_df_kernel_##p##DFSearch1D;                                   \
    static constexpr auto Interpolate = cvn_df_kernel_##p##DFInterpolate1D;                         \
    static constexpr auto Integrate = cvn_df_kernel_##p##DFIntegrate1D;                             \
    static constexpr Construct kConstruct[9] = {                                                    \
        cvn_df_kernel_##p##DFNaturalCubicSpline1D, cvn_df_kernel_##p##DFDefaultCubicSpline1D,       \
        cvn_df_kernel_##p##DFLinearSpline1D,       cvn_df_kernel_##p##DFQuadraticSpline1D,          \
        cvn_df_kernel_##p##DFQuadraticSpline1D,    cvn_df_kernel_##p##DFAkimaCubicSpline1D,         \
        cvn_df_kernel_##p##DFBesselCubicSpline1D,  cvn_df_kernel_##p##DFHermiteCubicSpline1D,       \
        cvn_df_kernel_##p##DFHymanCubicSpline1D};                                                   \
  };
DF_EXPORTS(double, d)
DF_EXPORTS(float, s)
#undef DF_EXPORTS

// The construction kinds in the order of Df<T>::kConstruct, with their
// boundary-condition types, internal conditions (one value per interior
// point, or the midpoint knots) and the coefficients they write per point.
struct Kind {
  // Becomes part of the case name, between the precision prefix and the boundary type.
  const char *name;
  // Edited into the task before construction. The two quadratic rows have the same order and
  // differ in type.
  int64_t order, type;
  // One case is made for each entry and each form of partition: the linear row with two entries
  // gives four cases.
  std::vector<int64_t> bcTypes;
  // 0 where the kind has no internal conditions. A nonzero type goes in along with the values when
  // interiorValues is set, and by a separate edit when it is not.
  int64_t icType;
  // Whether nx - 2 values are generated, one per interior point: 10 for the small problem of 12
  // points.
  bool interiorValues;
  // Coefficients per piece of one function, 4 for a cubic, 3 for a quadratic and 2 for a line. It
  // sizes the output buffer, so a figure too small would let the routine write past its end.
  int64_t perPoint;
  // Handed on unchanged as the second member of each case made from the row. The natural cubic is
  // the one row that sets it to false.
  bool anyThreadCount;
};
const Kind kKinds[] = {
    {"natural cubic", DF_ORDER_CUBIC, 0, {1, 2, 12, 36, 24, 48, 64}, 0, false, 4, false},
    {"default cubic", DF_ORDER_CUBIC, 0, {1, 2, 12, 36, 24, 48, 64}, 1, true, 4, true},
    {"linear", DF_ORDER_LINEAR, 0, {0, 64}, 0, false, 2, true},
    {"quadratic", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_POINT_KNOTS, {DF_BC_QUADRATIC_START}, 0, false, 3, true},
    {"quadratic, knots between", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS, {12, 36, 24, 48},
     DF_IC_QUAD_KNOTS, false, 3, true},
    {"Akima", DF_ORDER_CUBIC, 5, {0, 1, 2, 12, 36, 24, 48, 64}, 0, false, 4, true},
    {"Bessel", DF_ORDER_CUBIC, 4, {1, 2, 12, 36, 24, 48, 64}, 0, false, 4, true},
    {"Hermite", DF_ORDER_CUBIC, 3, {1, 2, 12, 36, 24, 48, 64}, 1, true, 4, true},
    {"Hyman", DF_ORDER_CUBIC, 9, {1, 2, 12, 36, 24, 48, 64}, 0, false, 4, true},
};

// nx points and ny functions by rows, equal end values when periodic; the
// partition is given by its two ends when uniform.
template <class T>
struct Problem {
  // 12 points and 1 function when small, 20,000 points and 8 functions when large.
  int64_t nx, ny;
  bool uniform;
  // x holds only two values when the partition is uniform, so its size is not the number of
  // points; use nx for that.
  std::vector<T> x, y;
  Problem(bool large, bool uniformPartition, bool periodic = false)
      : nx(large ? 20000 : 12), ny(large ? 8 : 1), uniform(uniformPartition) {
    // Seeded from the sizes alone (13 small, 20,008 large), so each run of a case sees the same
    // data and results of different runs can be compared.
    std::mt19937_64 rng(nx + ny);
    std::uniform_real_distribution<double> u(-2, 2), w(0.5, 1.5);
    if (uniform) {
      x = {(T)-3, (T)(-3 + nx)};
    } else {
      // The position is summed in double and rounded to T only when stored. Gaps lie between 0.5
      // and 1.5, far wider than the spacing of floats near 20,000 (about 0.002), so the points
      // stay strictly ascending in float too.
      double at = -3;
      for (int64_t i = 0; i < nx; ++i) x.push_back((T)at), at += w(rng);
    }
    // Row j holds function j at y[j * nx] up to y[j * nx + nx - 1], which is the layout
    // DF_STORAGE_ROWS announces to the task.
    for (int64_t k = 0; k < nx * ny; ++k) y.push_back((T)u(rng));
    // A periodic boundary needs the same value at both ends of each function. With 12 points y[11]
    // takes the value of y[0].
    if (periodic)
      for (int64_t j = 0; j < ny; ++j) y[j * nx + nx - 1] = y[j * nx];
  }
  // The front and back of x are the ends of the partition in both of its forms, so sites need not
  // know which one is in use.
  T first() const { return x.front(); }
  T last() const { return x.back(); }
  // n values spread over [first - 1, last + 1], ascending when sorted.
  std::vector<T> sites(int64_t n, bool sorted, unsigned seed) const {
    // The seed comes from the caller so that one problem can give independent sets of sites, as
    // the two limits of the integration cases need.
    std::mt19937_64 rng(seed);
    // One unit beyond each end puts some sites outside the partition, which is where the
    // interpolation and integration callbacks are used. A uniform partition of 12 points runs from
    // -3 to 9, so its sites run from -4 to 10.
    std::uniform_real_distribution<double> u((double)first() - 1, (double)last() + 1);
    std::vector<T> s(n);
    for (T &v : s) v = (T)u(rng);
    if (sorted) std::sort(s.begin(), s.end());
    return s;
  }
};

// A task over a problem's arrays; deleted with the object.
template <class T>
struct FitTask {
  // Owned: filled in by the constructor and released by the destructor.
  DFTask1D *task = nullptr;
  // The task is given pointers into the problem's vectors, so the problem has to be declared
  // before the task and left unresized while the task lives.
  explicit FitTask(const Problem<T> &p) {
    EXPECT_EQ(Df<T>::New(&task, p.nx, p.x.data(), p.uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE,
                         p.ny, p.y.data(), DF_STORAGE_ROWS, 0),
              0);
  }
  ~FitTask() { cvn_df_kernel_DeleteTask(&task); }
  // A copy would hold the same task pointer and delete it a second time.
  FitTask(const FitTask &) = delete;
  FitTask &operator=(const FitTask &) = delete;
};

// Makes one case for each kind, boundary type and form of partition, 100 per precision. Nothing is
// fitted here: each lambda builds its problem and task afresh when it is called, so no run sees
// what another left behind.
template <class T>
void construction_cases(std::vector<Case> &cases) {
  for (int k = 0; k < 9; ++k)
    for (int64_t bcType : kKinds[k].bcTypes)
      for (bool uniform : {false, true}) {
        // Refers to an element of kKinds, which lives as long as the program. That is why the
        // lambda may hold it by reference, while the loop variables, gone by the time it runs, are
        // captured by value.
        const Kind &kind = kKinds[k];
        const Construct construct = Df<T>::kConstruct[k];
        cases.push_back({precision<T>() + std::string(kind.name) + " bc " + std::to_string(bcType) +
                             (uniform ? " uniform" : ""),
                         kind.anyThreadCount, [=, &kind](const CvnThreadServices *thr, bool large) {
                           // Only the periodic boundary type asks for equal end values; the other
                           // types get the random ones.
                           const Problem<T> p(large, uniform, bcType == DF_BC_PERIODIC_ENDS);
                           FitTask<T> t(p);
                           // With knots between the points there is one piece per point and not
                           // one per interval. For 12 points and one function that makes 3 * 12 =
                           // 36 coefficients against 3 * 11 = 33 for knots at the points.
                           const bool between = kind.type == DF_TYPE_QUADRATIC_MID_KNOTS && kind.order == 3;
                           // The same two numbers are passed whatever the boundary type. ic stays
                           // empty unless the kind takes interior values, and its emptiness
                           // decides below how the condition type is set.
                           std::vector<T> bc = {(T)0.5, (T)-0.25}, ic;
                           if (kind.interiorValues)
                             for (int64_t i = 0; i + 2 < p.nx; ++i) ic.push_back((T)std::sin((double)i));
                           // Filled with -7 so that places the routine leaves alone hold the same
                           // value in every run. The whole buffer is kept, so uninitialised
                           // entries would make equal results look different.
                           std::vector<T> coeffs(kind.perPoint * (between ? p.nx : p.nx - 1) * p.ny, (T)-7);
                           Outcome o;
                           // The midpoint knots' conditions type comes without conditions, on its own.
                           o.status = Df<T>::EditPPSpline(t.task, kind.order, kind.type, bcType, bc.data(),
                                                          ic.empty() ? 0 : kind.icType,
                                                          ic.empty() ? nullptr : ic.data(), coeffs.data(),
                                                          DF_STORAGE_ROWS);
                           // Reached by the kind with midpoint knots: it has a condition type but
                           // no values, so the edit above was given type 0.
                           if (o.status == 0 && ic.empty() && kind.icType)
                             o.status = cvn_df_kernel_iEditVal(t.task, DF_PARAM_IC_TYPE, kind.icType);
                           // The only call that receives the threading table. It is skipped when
                           // an edit failed, so status reports the first failure; the coefficients
                           // kept next are then still the -7 fill.
                           if (o.status == 0) o.status = construct(t.task, 0, 0, thr);
                           o.keep(coeffs);
                           return o;
                         }});
      }
}

// A cubic spline of random coefficients over a problem.
template <class T>
struct RandomCubic {
  // Members are initialised in the order they are declared, so the problem must stay first: the
  // task takes pointers into it and the coefficient buffer takes its size from it.
  Problem<T> p;
  FitTask<T> t;
  std::vector<T> coeffs;
  // The coefficients are planted and no spline is constructed, so the evaluation cases do not
  // depend on the construction routines. Each function has nx - 1 pieces of 4 coefficients, 44 for
  // the small problem.
  RandomCubic(bool large, bool uniform) : p(large, uniform), t(p), coeffs(4 * (p.nx - 1) * p.ny) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (T &c : coeffs) c = (T)u(rng);
    // Hands the task a pointer to coeffs, which must not be resized afterwards. FitTask cannot be
    // copied, so neither can this object, and the pointer cannot end up in a copy that refers to
    // another's buffer.
    EXPECT_EQ(Df<T>::EditPPSpline(t.task, DF_ORDER_CUBIC, 0, DF_BC_ZERO_SECOND_DER, nullptr, 0, nullptr,
                                  coeffs.data(), DF_STORAGE_ROWS),
              0);
  }
};

// Callbacks whose answers depend only on their arguments (the interpolation
// one learns ny and the number of orders from its parameters); each counts
// the calls it gets on a thread other than `caller`.
void note_thread() {
  // Each callback calls this first, so callsElsewhere grows by one for each call made off the
  // caller's thread, whatever the number of sites in that call.
  if (std::this_thread::get_id() != caller) ++callsElsewhere;
}
struct Counts {
  // Both are needed to place results: ny functions, and nder values for each site of each
  // function.
  int64_t ny, nder;
};
// Results are laid out by function, then site, then order, with *n the number of sites in this
// call and not in the whole problem. For *n = 100 and nder = 2, function 1, site 3, order 1 goes
// to (100 + 3) * 2 + 1 = 207. The value uses the site and its cell but not the position i, so
// cutting the sites into other blocks does not change any answer.
template <class T>
int interp_callback(int64_t *n, const int64_t *cell, const T *site, T *r, void *params, void *) {
  note_thread();
  const Counts &c = *static_cast<const Counts *>(params);
  for (int64_t f = 0; f < c.ny; ++f)
    for (int64_t i = 0; i < *n; ++i)
      for (int64_t k = 0; k < c.nder; ++k) r[(f * *n + i) * c.nder + k] = site[i] * (T)(f + 1) + (T)(cell[i] + k);
  return 0;
}
// Answers for one pair of limits, one value per function. Limits 2 and 2.5 with left cell 3 give
// function 1 the value 0.5 * 2 + 3 = 4. Reversed limits turn the sign of the first term, and the
// cell in the sum makes a wrong cell index visible.
template <class T>
int integ_callback(const int64_t *, const int64_t *lcell, const T *lbound, const int64_t *, const T *rbound, T *res,
                   const void *params, const void *) {
  note_thread();
  const int64_t ny = *static_cast<const int64_t *>(params);
  for (int64_t j = 0; j < ny; ++j) res[j] = (*rbound - *lbound) * (T)(j + 1) + (T)*lcell;
  return 0;
}
// A search callback that settles no site: the library searches them all.
template <class T>
int settle_none(int64_t *, const T *, int64_t *, int32_t *, void *, void *) {
  note_thread();
  return 0;
}

// Makes 10 cases per precision: six searches, two interpolations and two integrations. Their
// lambdas capture the row or flag by value, since the local table and the loop variables are gone
// when the cases run.
template <class T>
void evaluation_cases(std::vector<Case> &cases) {
  // Cell search by every method the hints select.
  struct Search {
    const char *name;
    // A row sets at most one of these, so each case differs from the default search in a single
    // respect.
    bool uniform, quasiUniform, sorted, likely, callback;
  } const searches[] = {{"default", false, false, false, false, false},
                        {"uniform", true, false, false, false, false},
                        {"quasi-uniform", false, true, false, false, false},
                        {"sorted", false, false, true, false, false},
                        {"likely cell", false, false, false, true, false},
                        {"callback", false, false, false, false, true}};
  for (const Search &m : searches)
    cases.push_back({precision<T>() + std::string("search, ") + m.name, true,
                     [m](const CvnThreadServices *thr, bool large) {
                       // The uniform flag changes the partition itself; the flags after it change
                       // only hints or arguments of the call.
                       const Problem<T> p(large, m.uniform);
                       FitTask<T> t(p);
                       // Written straight into the task because FitTask passes only the uniform
                       // hint or none. The partition remains the uneven one, with gaps from 0.5 to
                       // 1.5.
                       if (m.quasiUniform) t.task->xHint = DF_PARTITION_HINT_QUASI_UNIFORM;
                       // As many sites as points, so the large case searches 20,000 of them. They
                       // are really sorted when the sorted hint is given, as that hint is a
                       // promise about the data.
                       const std::vector<T> sites = p.sites(p.nx, m.sorted, 3);
                       // The last entry names the cell, by integer division: 4 for 12 points and
                       // 6,666 for 20,000.
                       const T likely[5] = {0, DF_DATAHINT_PEAK_CELL, 0, 0, (T)(p.nx / 3)};
                       // -1 is no cell index, so a site the search never answered stays
                       // recognisable.
                       std::vector<int32_t> cells(sites.size(), -1);
                       Outcome o;
                       o.status = Df<T>::Search(t.task, 0, (int64_t)sites.size(), sites.data(),
                                                m.sorted ? DF_SITE_HINT_SORTED : DF_SITE_HINT_NONE,
                                                m.likely ? likely : nullptr, cells.data(),
                                                m.callback ? settle_none<T> : nullptr, nullptr, thr);
                       o.keep(cells);
                       return o;
                     }});

  // Interpolation of values and first derivatives with their cells, by the
  // spline and by the caller's callbacks outside the partition.
  for (bool callbacks : {false, true})
    cases.push_back({precision<T>() + std::string("interpolation") + (callbacks ? " with callbacks" : ""), true,
                     [callbacks](const CvnThreadServices *thr, bool large) {
                       const RandomCubic<T> s(large, false);
                       const std::vector<T> sites = s.p.sites(s.p.nx, false, 4);
                       // Both entries ask for output, the value and the first derivative, which is
                       // why there are two results per site and function and why nder is 2 below.
                       const int32_t orders[2] = {1, 1};
                       // Lives in this frame, which outlasts the call, so the callbacks can read
                       // it through the pointer they are given. Worker threads share it and only
                       // read it.
                       Counts counts = {s.p.ny, 2};
                       const auto cb = callbacks ? interp_callback<T> : nullptr;
                       // Sites times functions times two orders: 320,000 values in the large case.
                       // The callback's indexing relies on the same layout.
                       std::vector<T> r(sites.size() * s.p.ny * 2, (T)-7);
                       std::vector<int32_t> cells(sites.size(), -1);
                       Outcome o;
                       // The one callback and its parameters fill two places in the call; the
                       // remaining callback places stay null, so the cells are found by the
                       // library's own search.
                       o.status = Df<T>::Interpolate(s.t.task, DF_CALC_VALUES | DF_CALC_CELLS, 0,
                                                     (int64_t)sites.size(), sites.data(), DF_SITE_HINT_NONE, 2, orders,
                                                     nullptr, r.data(), DF_STORAGE_ROWS, cells.data(), cb, &counts, cb,
                                                     &counts, nullptr, nullptr, nullptr, nullptr, thr);
                       o.keep(r);
                       o.keep(cells);
                       return o;
                     }});

  // Integration over a few cells about random sites, some pairs reversed,
  // by the spline and by the caller's callbacks outside the partition.
  for (bool callbacks : {false, true})
    cases.push_back({precision<T>() + std::string("integration") + (callbacks ? " with callbacks" : ""), true,
                     [callbacks](const CvnThreadServices *thr, bool large) {
                       const RandomCubic<T> s(large, false);
                       const std::vector<T> left = s.p.sites(s.p.nx, false, 5);
                       std::vector<T> right = s.p.sites(s.p.nx, false, 6);
                       // Shrinks the distance between two random sites by nx, which leaves limits
                       // about a cell apart or closer, as the mean gap is 1. For 12 points, left 5
                       // and right -1 become 5 and 5 - 6 / 12 = 4.5, a reversed pair.
                       for (size_t i = 0; i < left.size(); ++i) right[i] = left[i] + (right[i] - left[i]) / (T)s.p.nx;
                       const auto cb = callbacks ? integ_callback<T> : nullptr;
                       int64_t ny = s.p.ny;
                       // One integral per pair of limits and function, with no factor for orders
                       // as in the interpolation.
                       std::vector<T> r(left.size() * ny, (T)-7);
                       Outcome o;
                       o.status = Df<T>::Integrate(s.t.task, 0, (int64_t)left.size(), left.data(), DF_SITE_HINT_NONE,
                                                   right.data(), DF_SITE_HINT_NONE, nullptr, nullptr, r.data(),
                                                   DF_STORAGE_ROWS, cb, &ny, cb, &ny, nullptr, nullptr,
                                                   nullptr, nullptr, thr);
                       o.keep(r);
                       return o;
                     }});
}

// ---------------------------------------------------------------------------
// Summary statistics
// ---------------------------------------------------------------------------

using stats::Random;
using stats::Task;

template <class T>
struct Ss;
// Same device as DF_EXPORTS: each name picks the kernel of the precision, and types without a
// specialisation do not compile.
#define SS_EXPORTS(T, p)                                              \
  template <>                                                         \
  struct Ss<T> {                                                      \
    static constexpr auto Basic = _qst##p##SSBasic;                   \
    static constexpr auto Sort = _qst##p##SSSort;                     \
    static constexpr auto Quantiles = _qst##p##SSQuantiles;           \
    static constexpr auto WMedian = _qst##p##SSWMedian;               \
    static constexpr auto MAD = _qst##p##SSMAD;                       \
    static constexpr auto Stream = _qst##p##SSStreamQuantiles;        \
    static constexpr auto Partial = _qst##p##SSPartialCovariance;     \
    static constexpr auto Repair = _qst##p##SSCorParametrization;     \
    static constexpr auto Robust = _qst##p##SSRobustCovariance;       \
    static constexpr auto Outliers = _qst##p##SSOutliersDetection;    \
    static constexpr auto Pooled = _qst##p##SSPooledCovariance;       \
    static constexpr auto Missing = _qst##p##SSMissingValues;         \
  };
SS_EXPORTS(double, d)
SS_EXPORTS(float, s)
#undef SS_EXPORTS

// p variables of n observations by variable: correlated normal values about
// different centres, a few far out.
template <class T>
struct Sample {
  // 4 variables of 50 observations when small, 12 of 20,000 when large.
  int64_t p, n;
  // Observation j of variable v is x[v * n + j], so for the small sample variable 2 of observation
  // 3 is x[103]. The weights, one per observation, are used by the weighted median alone.
  std::vector<T> x, w;
  std::vector<int64_t> groups;  // four groups
  explicit Sample(bool large) : p(large ? 12 : 4), n(large ? 20000 : 50) {
    Random r(p * n);
    x.resize(p * n);
    for (int64_t j = 0; j < n; ++j) {
      // Drawn once per observation and added to all its variables, which is what correlates them.
      // The term v in the sum below sets the centre of variable v.
      const double common = r.normal();
      for (int64_t v = 0; v < p; ++v) x[v * n + j] = (T)(v + 0.5 * common + r.normal() * (1 + 0.1 * v));
      w.push_back((T)(0.5 + r.uniform()));
      // Groups are dealt out in turn, so they are nearly equal: of 50 observations groups 0 and 1
      // get 13, groups 2 and 3 get 12.
      groups.push_back(j % 4);
    }
    // Indexing by j alone reaches variable 0 only. Observations 0, 17 and 34 are shifted in the
    // small sample and 1,177 of the 20,000 in the large one, about 6 in 100.
    for (int64_t j = 0; j < n; j += 17) x[j] += (T)40;
  }
  std::vector<T> out(int64_t count) const { return std::vector<T>(count, (T)-7); }
};

// One statistics case: set up the task over a sample and its outputs, call,
// keep the outputs.
template <class T>
void stats_case(std::vector<Case> &cases, const std::string &name, bool anyThreadCount,
                std::function<int32_t(Task<T> &, Sample<T> &, std::vector<std::vector<T>> &,
                                      const CvnThreadServices *)>
                    body,
                bool sameBitsEachRun = true) {
  // The lambda keeps its own copy of body, because the parameter is gone once the case has been
  // added to the list.
  cases.push_back({precision<T>() + name, anyThreadCount, [body](const CvnThreadServices *thr, bool large) {
                     // Built anew for each run, since a body may write into the data: the
                     // missing-value case plants NaNs in it.
                     Sample<T> s(large);
                     Task<T> task(s.p, s.n, QST_SS_LAYOUT_BY_VARIABLE, s.x.data(), nullptr, nullptr, true);
                     // Declared here and not in the body, so the buffers registered with the task
                     // live through the call and can be kept afterwards.
                     std::vector<std::vector<T>> outputs;
                     Outcome o;
                     o.status = body(task, s, outputs, thr);
                     // Buffers are kept in the order the body added them, inputs such as quantile
                     // orders included, so a routine that overwrote one of those would change the
                     // outcome.
                     for (const auto &v : outputs) o.keep(v);
                     o.keep(s.x);  // in-place routines write the data
                     return o;
                   },
                   sameBitsEachRun});
}

// Makes 15 cases per precision. Each body registers its buffers with the task, sets the layouts
// and counts that describe them, and calls the kernel last, as the kernel finds its arguments
// through the task.
template <class T>
void statistics_cases(std::vector<Case> &cases) {
  using Out = std::vector<std::vector<T>>;
  // Allocates a buffer, registers it under id and returns it for filling. The pointer stays valid
  // while more buffers are added: when the outer vector grows it moves the inner ones, and a moved
  // vector keeps its storage. Resizing an inner vector would break this.
  const auto add = [](Out &o, Task<T> &task, int64_t id, int64_t count) {
    o.push_back(std::vector<T>(count, (T)-7));
    task.edit(id, o.back().data());
    return o.back().data();
  };

  struct Method {
    const char *name;
    int64_t method;
  } const methods[] = {{"one pass", QST_SS_ALG_ONE_PASS},
                       {"direct", QST_SS_ALG_DIRECT},
                       {"given mean", QST_SS_ALG_DIRECT_GIVEN_MEAN}};
  for (const Method &m : methods)
    stats_case<T>(cases, std::string("basic, ") + m.name, false,
                  [m, add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                    const int64_t p = s.p;
                    // A result for two of the methods and an input for the third, for which it is
                    // filled with v, the centre about which Sample draws variable v.
                    T *mean = add(o, task, QST_SS_PARAM_MEAN, p);
                    if (m.method == QST_SS_ALG_DIRECT_GIVEN_MEAN)
                      for (int64_t v = 0; v < p; ++v) mean[v] = (T)v;
                    const int64_t ids[] = {QST_SS_PARAM_RAW_MOMENT_2,     QST_SS_PARAM_RAW_MOMENT_3,
                                           QST_SS_PARAM_RAW_MOMENT_4,     QST_SS_PARAM_CENTRAL_MOMENT_2,
                                           QST_SS_PARAM_CENTRAL_MOMENT_3, QST_SS_PARAM_CENTRAL_MOMENT_4,
                                           QST_SS_PARAM_KURTOSIS,         QST_SS_PARAM_SKEWNESS,
                                           QST_SS_PARAM_VARIATION};
                    for (int64_t id : ids) add(o, task, id, p);
                    add(o, task, QST_SS_PARAM_COVARIANCE, p * p);
                    task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
                    // The mean is dropped from this mask when it is given, so that it is not
                    // requested as a result as well.
                    const uint64_t all = QST_SS_EST_MEAN | QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_RAW_MOMENT_3 |
                                         QST_SS_EST_RAW_MOMENT_4 | QST_SS_EST_CENTRAL_MOMENT_2 |
                                         QST_SS_EST_CENTRAL_MOMENT_3 | QST_SS_EST_CENTRAL_MOMENT_4 |
                                         QST_SS_EST_KURTOSIS | QST_SS_EST_SKEWNESS | QST_SS_EST_VARIATION |
                                         QST_SS_EST_COVARIANCE;
                    return Ss<T>::Basic(task, m.method == QST_SS_ALG_DIRECT_GIVEN_MEAN ? all & ~QST_SS_EST_MEAN : all,
                                        m.method, thr);
                  });

  stats_case<T>(cases, "sorted observations", true,
                [add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  // The sorted copy has the full size of the sample, and its layout is set to
                  // match that of the data.
                  add(o, task, QST_SS_PARAM_SORTED_DATA, s.p * s.n);
                  task.edit_int(QST_SS_PARAM_SORTED_DATA_LAYOUT, QST_SS_LAYOUT_BY_VARIABLE);
                  return Ss<T>::Sort(task, 0, QST_SS_ALG_SORT, thr);
                });

  // The quantile orders live in the outputs too (they are read, not written).
  const auto orders = [add](Out &o, Task<T> &task) {
    // Three orders, not in ascending order. The count edited below must agree with the buffer, and
    // the quantile buffers of the cases using this have 3 values per variable to match.
    T *q = add(o, task, QST_SS_PARAM_QUANTILE_ORDERS, 3);
    q[0] = (T)0.5, q[1] = (T)0.1, q[2] = (T)0.95;
    task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, 3);
  };
  stats_case<T>(cases, "quantiles and order statistics", true,
                [add, orders](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  orders(o, task);
                  add(o, task, QST_SS_PARAM_QUANTILES, 3 * s.p);
                  add(o, task, QST_SS_PARAM_ORDER_STATISTICS, s.p * s.n);
                  task.edit_int(QST_SS_PARAM_ORDER_STATISTICS_LAYOUT, QST_SS_LAYOUT_BY_VARIABLE);
                  return Ss<T>::Quantiles(task, QST_SS_EST_QUANTILES | QST_SS_EST_ORDER_STATISTICS, QST_SS_ALG_DIRECT,
                                          thr);
                });
  stats_case<T>(cases, "weighted median", true,
                [add, orders](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  // Weights belong to the sample and not to the outputs, so they are passed to the
                  // task directly and are not kept.
                  task.edit(QST_SS_PARAM_WEIGHTS, s.w.data());
                  orders(o, task);
                  add(o, task, QST_SS_PARAM_QUANTILES, 3 * s.p);
                  return Ss<T>::WMedian(task, 0, 0, thr);
                });
  // The median absolute deviation works variable by variable; the mean
  // absolute deviation starts from the basic mean.
  for (const bool median : {true, false})
    stats_case<T>(cases, median ? "median absolute deviation" : "mean absolute deviation", median,
                  [add, median](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                    // The flag picks the output here and the estimate below, and the two must
                    // agree, or the routine would be asked for a result that has no buffer.
                    add(o, task, median ? QST_SS_PARAM_MEDIAN_ABS_DEVIATION : QST_SS_PARAM_MEAN_ABS_DEVIATION, s.p);
                    return Ss<T>::MAD(task,
                                      median ? QST_SS_EST_MEDIAN_ABS_DEVIATION : QST_SS_EST_MEAN_ABS_DEVIATION,
                                      QST_SS_ALG_DIRECT, thr);
                  });
  stats_case<T>(cases, "streaming quantiles", true,
                [add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  // Two orders, so the quantile buffer below needs 2 values per variable: 8 small,
                  // 24 large.
                  T *q = add(o, task, QST_SS_PARAM_STREAM_ORDERS, 2);
                  q[0] = (T)0.25, q[1] = (T)0.75;
                  task.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, 2);
                  add(o, task, QST_SS_PARAM_STREAM_QUANTILES, 2 * s.p);
                  // add returns the new buffer, so the single parameter replaces the -7 fill in
                  // the same statement.
                  add(o, task, QST_SS_PARAM_STREAM_PARAMS, 1)[0] = (T)0.01;
                  task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
                  return Ss<T>::Stream(task, 0, QST_SS_ALG_STREAM_QUANTILES, thr);
                });
  // The variables past the first half given the first half, from a
  // covariance made by the test.
  stats_case<T>(cases, "partial covariance", true,
                [add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  const int64_t p = s.p;
                  T *c = add(o, task, QST_SS_PARAM_COVARIANCE, p * p);
                  // Symmetric, with a diagonal larger than the rest of its row together, hence
                  // positive definite. In row 0 for p = 4 the diagonal is 4 and the others sum to
                  // 1/2 + 1/3 + 1/4, about 1.08.
                  for (int64_t i = 0; i < p; ++i)
                    for (int64_t j = 0; j < p; ++j) c[i * p + j] = (T)(i == j ? p + i : 1.0 / (1 + i + j));
                  task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
                  // Marks the first half with -1 and the rest with 1: -1, -1, 1, 1 for p = 4. It
                  // is local to the body, which is long enough because the kernel is called before
                  // the body returns.
                  std::vector<int64_t> index(p);
                  for (int64_t v = 0; v < p; ++v) index[v] = v < p / 2 ? -1 : 1;
                  EXPECT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_PARTIAL_INDEX, index.data()), 0);
                  // Room for p by p values, more than the covariance of half the variables takes;
                  // places not written keep the -7 fill and compare equal between runs.
                  add(o, task, QST_SS_PARAM_PARTIAL_COVARIANCE, p * p);
                  task.edit_int(QST_SS_PARAM_PARTIAL_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
                  add(o, task, QST_SS_PARAM_PARTIAL_CORRELATION, p * p);
                  task.edit_int(QST_SS_PARAM_PARTIAL_CORRELATION_LAYOUT, QST_SS_MATRIX_FULL);
                  return Ss<T>::Partial(task, QST_SS_EST_PARTIAL_COVARIANCE | QST_SS_EST_PARTIAL_CORRELATION,
                                        QST_SS_ALG_DIRECT, thr);
                });
  // A correlation matrix that is not positive definite, repaired.
  stats_case<T>(cases, "correlation repair", true,
                [add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  const int64_t p = s.p;
                  T *c = add(o, task, QST_SS_PARAM_CORRELATION, p * p);
                  // Neighbouring variables get 0.9 and those two apart -0.9, which cannot all hold
                  // at once. The leading 3 by 3 block has determinant 1 - 2 * 0.729 - 3 * 0.81 =
                  // -2.888, and a positive definite matrix has no negative leading minor.
                  for (int64_t i = 0; i < p; ++i)
                    for (int64_t j = 0; j < p; ++j) c[i * p + j] = (T)(i == j ? 1 : (i + j) % 2 ? 0.9 : -0.9);
                  task.edit_int(QST_SS_PARAM_CORRELATION_LAYOUT, QST_SS_MATRIX_FULL);
                  add(o, task, QST_SS_PARAM_REPAIRED_CORRELATION, p * p);
                  task.edit_int(QST_SS_PARAM_REPAIRED_CORRELATION_LAYOUT, QST_SS_MATRIX_FULL);
                  return Ss<T>::Repair(task, 0, QST_SS_ALG_EIGEN_REPAIR, thr);
                });
  stats_case<T>(cases, "robust covariance", false,
                [add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  // The shifted observations of Sample give this routine values far from the bulk
                  // to deal with.
                  add(o, task, QST_SS_PARAM_ROBUST_MEAN, s.p);
                  add(o, task, QST_SS_PARAM_ROBUST_COVARIANCE, s.p * s.p);
                  task.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
                  return Ss<T>::Robust(task, 0, QST_SS_ALG_TRANSLATED_BIWEIGHT, thr);
                });
  stats_case<T>(cases, "outlier detection", false,
                [add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  // One weight per observation, not per variable, so the size is n.
                  add(o, task, QST_SS_PARAM_OUTLIER_WEIGHTS, s.n);
                  return Ss<T>::Outliers(task, 0, QST_SS_ALG_BACON, thr);
                });
  stats_case<T>(cases, "pooled and group covariance", false,
                [add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  const int64_t p = s.p;
                  // Leaves out group 2. The three ones are the factor 3 in the sizes of the group
                  // means and covariances below (12 and 48 values for p = 4), so a change here
                  // must be carried over to both.
                  static const int64_t select[4] = {1, 1, 0, 1};
                  EXPECT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_GROUP_INDEX, s.groups.data()), 0);
                  EXPECT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_GROUP_SELECT, select), 0);
                  add(o, task, QST_SS_PARAM_GROUP_MEANS, 3 * p);
                  add(o, task, QST_SS_PARAM_GROUP_COVARIANCES, 3 * p * p);
                  add(o, task, QST_SS_PARAM_POOLED_MEAN, p);
                  add(o, task, QST_SS_PARAM_POOLED_COVARIANCE, p * p);
                  task.edit_int(QST_SS_PARAM_GROUP_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
                  task.edit_int(QST_SS_PARAM_POOLED_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
                  return Ss<T>::Pooled(task,
                                       QST_SS_EST_GROUP_MEAN | QST_SS_EST_GROUP_COVARIANCE | QST_SS_EST_POOLED_MEAN |
                                           QST_SS_EST_POOLED_COVARIANCE,
                                       QST_SS_ALG_ONE_PASS, thr);
                },
                false);  // the groups' sums join the pooled ones as each group is done
  // Some values missing (the negative quiet NaN), imputed twice after a few
  // EM steps.
  stats_case<T>(cases, "missing values", true,
                [add](Task<T> &task, Sample<T> &s, Out &o, const CvnThreadServices *thr) {
                  // Counted while the NaNs are planted, because the buffer of imputed values and a
                  // parameter depend on the exact number: 15 in the small sample (5, 18, up to
                  // 187) and 241 in the large one. The steps 13 and 997 share no factor with n, so
                  // no observation loses more than one value.
                  int64_t missing = 0;
                  for (int64_t k = 5; k < s.p * s.n; k += s.n > 1000 ? 997 : 13, ++missing)
                    s.x[k] = -std::numeric_limits<T>::quiet_NaN();
                  // block is p + p (p + 1) / 2, as many numbers as a mean vector and one triangle
                  // of a covariance matrix: 14 for p = 4 and 90 for p = 12.
                  const int64_t m = 2, steps = 2, block = s.p * (s.p + 3) / 2;
                  T *params = add(o, task, QST_SS_PARAM_MISSING_PARAMS, 5);
                  // steps, m and missing are repeated here as parameters and must be the same
                  // numbers that size the buffers below.
                  params[0] = 5, params[1] = (T)steps, params[2] = std::numeric_limits<T>::quiet_NaN();
                  params[3] = (T)m, params[4] = (T)missing;
                  task.edit_int(QST_SS_PARAM_N_MISSING_PARAMS, 5);
                  // One value for each missing entry and each of the m imputations: 30 small, 482
                  // large.
                  add(o, task, QST_SS_PARAM_IMPUTED, m * missing);
                  task.edit_int(QST_SS_PARAM_N_IMPUTED, m * missing);
                  // m * steps blocks, 56 values in the small case. The count edited next tells the
                  // routine the size, so the two expressions must change together.
                  add(o, task, QST_SS_PARAM_MISSING_ESTIMATES, m * steps * block);
                  task.edit_int(QST_SS_PARAM_N_MISSING_ESTIMATES, m * steps * block);
                  return Ss<T>::Missing(task, 0, QST_SS_ALG_MULTIPLE_IMPUTATION, thr);
                });
}

}  // namespace

// Builds a fresh list of 250 cases, 125 per precision. Only the descriptions are made here; data,
// tasks and kernel calls wait until a case is run with a threading table and a size.
std::vector<Case> all_cases() {
  std::vector<Case> cases;
  construction_cases<double>(cases);
  construction_cases<float>(cases);
  evaluation_cases<double>(cases);
  evaluation_cases<float>(cases);
  statistics_cases<double>(cases);
  statistics_cases<float>(cases);
  return cases;
}

}  // namespace cvn::test
