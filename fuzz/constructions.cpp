// Feeds random spline constructions, each followed by interpolation and
// integration, for a bounded time: random tasks (fuzz/fitting_task.h) in
// either precision with integer-width words of any value, then random edits
// of the spline (orders, those below the construction's among them, types,
// boundary- and internal-condition types, with or without their arrays,
// each array as short as the header lets its type be), of the coefficient
// storage (exactly the header's size for the edit's order and type, between
// guard zones), then of the order and type again and of the partition hint
// and size; any construction of either precision, matching the task's
// spline or not; then interpolation at sites in and around the partition
// (every call type, derivative orders, site and result hints, data hints)
// and integration over random limits, now and then without their sites,
// limits or results.  Nothing may crash, hang (each call is timed), read or
// write outside the coefficient storage or past the results or cells,
// build a spline into storage or at an order too small for it, answer a
// call without its arrays with success, return a status the header does
// not define, or leak a host block.
//
//   fuzz_constructions_<build> [seconds [seed]] [--corpus DIR] [--save DIR] [--call-limit SECONDS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "choices.h"
#include "cvn_core.h"
#include "cvn_df.h"
#include "fitting_task.h"

namespace {

FuzzLoop *loop;

enum Construction { kDefaultCubic, kLinear, kNatural, kQuadratic, kAkima, kBessel, kHermite, kHyman, kConstructions };
const char *const kNames[] = {"DefaultCubic", "Linear", "NaturalCubic", "Quadratic", "AkimaCubic", "BesselCubic", "HermiteCubic", "HymanCubic"};

template <class T>
using Build = DFStatus (*)(DFTask1D *, int64_t, int64_t, const CvnThreadServices *);

template <class T>
Build<T> construction(int k) {
  constexpr bool d = sizeof(T) == 8;
  switch (k) {
    case kDefaultCubic: return d ? cvn_df_kernel_dDFDefaultCubicSpline1D : cvn_df_kernel_sDFDefaultCubicSpline1D;
    case kLinear: return d ? cvn_df_kernel_dDFLinearSpline1D : cvn_df_kernel_sDFLinearSpline1D;
    case kNatural: return d ? cvn_df_kernel_dDFNaturalCubicSpline1D : cvn_df_kernel_sDFNaturalCubicSpline1D;
    case kQuadratic: return d ? cvn_df_kernel_dDFQuadraticSpline1D : cvn_df_kernel_sDFQuadraticSpline1D;
    case kAkima: return d ? cvn_df_kernel_dDFAkimaCubicSpline1D : cvn_df_kernel_sDFAkimaCubicSpline1D;
    case kBessel: return d ? cvn_df_kernel_dDFBesselCubicSpline1D : cvn_df_kernel_sDFBesselCubicSpline1D;
    case kHermite: return d ? cvn_df_kernel_dDFHermiteCubicSpline1D : cvn_df_kernel_sDFHermiteCubicSpline1D;
    default: return d ? cvn_df_kernel_dDFHymanCubicSpline1D : cvn_df_kernel_sDFHymanCubicSpline1D;
  }
}

// The (order, type) of the spline each construction makes.
const int64_t kSplineOf[][2] = {{4, 9}, {2, 0}, {4, 0}, {3, 0}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};

bool known_status(DFStatus st, int callbackStatus) {
  return st == 0 || (st <= -1000 && st >= DF_ERR_NULL_LIMITS) || st == DF_ERR_TRIDIAG_SOLVE || st == callbackStatus;
}

struct Case : RandomTask {
  bool single;
  int build;
  int64_t bcType, nxEdit, hintEdit;
  std::vector<double> bc;
  bool bcGiven, icGiven, coeffsGiven, separateEntries;
  int64_t coeffHint, orderEdit, typeEdit;  // -1: no edit after the storage
  // Interpolation
  int64_t callType, method, nsite, siteHint, ndorder, rHint;
  std::vector<int64_t> dorder;
  std::vector<double> site, datahint;
  bool datahintGiven, dorderGiven, cellsGiven, sitesGiven, valuesGiven;
  // Integration
  int64_t nlim, lHint, rHintLimits, integHint;
  std::vector<double> llim, rlim;
  bool threads, nullTable, lowerGiven, upperGiven, integralsGiven;
};

std::string describe(const Case &c) {
  char b[700];
  std::snprintf(b, sizeof b,
                "  task: %s nx %lld (edited to %lld) ny %lld xHint %lld (edited to %lld) yHint %lld width %u\n"
                "  spline: order %lld type %lld bc %lld (%s, %zu) ic %lld (%s, %zu) coeffs %s hint %lld (entries %d); "
                "then order %lld type %lld; construction %s\n"
                "  interpolate: call %lld method %lld nsite %lld siteHint %lld ndorder %lld rHint %lld datahint %d "
                "sites %d results %d\n"
                "  integrate: nlim %lld hints %lld %lld result hint %lld limits %d %d results %d",
                c.single ? "single" : "double", (long long)c.nx, (long long)c.nxEdit, (long long)c.ny,
                (long long)c.xHint, (long long)c.hintEdit, (long long)c.yHint, c.width, (long long)c.order,
                (long long)c.type, (long long)c.bcType, c.bcGiven ? "given" : "null", c.bc.size(), (long long)c.icType,
                c.icGiven ? "given" : "null", c.ic.size(), c.coeffsGiven ? "given" : "null", (long long)c.coeffHint,
                (int)c.separateEntries, (long long)c.orderEdit, (long long)c.typeEdit, kNames[c.build],
                (long long)c.callType, (long long)c.method, (long long)c.nsite, (long long)c.siteHint,
                (long long)c.ndorder, (long long)c.rHint, (int)c.datahintGiven, (int)c.sitesGiven, (int)c.valuesGiven,
                (long long)c.nlim, (long long)c.lHint, (long long)c.rHintLimits, (long long)c.integHint,
                (int)c.lowerGiven, (int)c.upperGiven, (int)c.integralsGiven);
  return b;
}

Case make_case(Choices &c) {
  Case k{};
  k.single = c.chance(2);
  k.build = (int)c.below(kConstructions);
  // The task: mostly of the construction's own spline.
  static const int64_t kinds[][2] = {{2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 9}};
  std::mt19937_64 taskRng(c.word());
  const uint32_t width = c.chance(4) ? (uint32_t)c.word() : (uint32_t)c.below(2);
  static_cast<RandomTask &>(k) = random_task(taskRng, kinds, width, k.single);
  if (!c.chance(4)) k.order = kSplineOf[k.build][0], k.type = kSplineOf[k.build][1];
  if (k.build == kQuadratic && c.chance(2)) k.type = DF_TYPE_QUADRATIC_MID_KNOTS;
  // An order below the construction's own, on its own type.
  if (c.chance(5)) k.order = c.range(0, kSplineOf[k.build][0] - 1);
  if (c.chance(6)) {
    // Orders and types of no construction.  Orders stay small: the
    // coefficients of each function are spaced by the order, and the
    // arrays here are as long as that spacing asks.
    k.order = c.pick({0, 1, 5, 6, 9, 12});
    k.type = c.pick({1, 6, 7, 8, 10, 31, 32, 37, 63, 64});
  }
  k.bcType = c.pick({DF_BC_NONE, DF_BC_THIRD_DER_CONT, DF_BC_ZERO_SECOND_DER, 12, 36, 24, 48, DF_BC_PERIODIC_ENDS,
                     DF_BC_QUADRATIC_START, 3, 4, 8, 16, 96, 255});
  // bc: what the type reads (two values for the end derivatives, one for a
  // periodic second derivative or the quadratic start), or null.
  k.bcGiven = !c.chance(6);
  const int bcValues = k.bcType == DF_BC_PERIODIC_ENDS || k.bcType == DF_BC_QUADRATIC_START ? 1 : 2;
  k.bc.resize(bcValues);
  for (auto &v : k.bc) v = c.chance(6) ? mixed_real(c) : c.uniform(-2, 2);
  if (k.order == 3 && k.type == DF_TYPE_QUADRATIC_MID_KNOTS) {
    // The knots between the points: random_task gave a list or two knots
    // by the condition type; now and then none, or other types.
    k.icGiven = !k.ic.empty() && !c.chance(5);
    if (c.chance(5)) k.icType = c.pick({0, 1, 2, 16, 8 | 1, 12});
    if (c.chance(5)) k.icType = DF_IC_QUAD_UNIFORM_KNOTS;
    // A type that says the knots are listed gets the whole list: the array
    // is as long as its type says.
    if ((k.icType & (DF_IC_QUAD_KNOTS | DF_IC_QUAD_UNIFORM_KNOTS)) == DF_IC_QUAD_KNOTS &&
        (int64_t)k.ic.size() < k.nx + 1) {
      k.ic.assign(1, k.points.front());
      for (int64_t l = 1; l < k.nx; ++l) k.ic.push_back(0.5 * (k.points[l - 1] + k.points[l]));
      k.ic.push_back(k.points.back());
    }
    if (k.icType == 0) k.icGiven = false;
    if (k.icGiven && c.chance(6))  // knots moved anywhere, NaN among them
      for (auto &v : k.ic) v = c.chance(3) ? pick(taskRng, k.points, 60) : v;
  } else {
    // The interior second derivatives or slopes: nx - 2 values (a
    // one-element array on two points), shared by every function.
    k.icType = c.pick({0, 0, 1, 2, 8});
    k.icGiven = k.icType != 0 || c.chance(8);
    k.ic.resize((size_t)std::max<int64_t>(k.nx - 2, 1));
    for (auto &v : k.ic) v = c.chance(8) ? mixed_real(c) : c.uniform(-2, 2);
  }
  // The Hermite and default cubic constructions read nx - 2 conditions
  // whatever the condition type says: an array given to them holds that many.
  if ((k.build == kHermite || k.build == kDefaultCubic) && (int64_t)k.ic.size() < k.nx - 2)
    k.ic.resize((size_t)(k.nx - 2), 0.25);
  k.coeffsGiven = !c.chance(10);
  k.coeffHint = c.pick({DF_STORAGE_ROWS, DF_STORAGE_ROWS, 0, DF_STORAGE_COLS, DF_STORAGE_SEPARATE});
  k.separateEntries = !c.chance(4);
  k.orderEdit = c.chance(8) ? c.pick({0, 1, 2, 3, 4, 5}) : -1;
  k.typeEdit = c.chance(10) ? c.pick({0, 1, 2, 3, 4, 5, 9}) : -1;
  // Edited into the quadratic spline with knots between the points, the
  // conditions hold what their type says there: the list of nx + 1 knots,
  // or the first and the last interior knot.
  const bool midKnots = (k.orderEdit >= 0 ? k.orderEdit : k.order) == DF_ORDER_QUADRATIC &&
                        (k.typeEdit >= 0 ? k.typeEdit : k.type) == DF_TYPE_QUADRATIC_MID_KNOTS;
  if (midKnots && (k.icType & DF_IC_QUAD_KNOTS)) {
    const size_t values = (k.icType & DF_IC_QUAD_UNIFORM_KNOTS) ? 2 : (size_t)(k.nx + 1);
    if (k.ic.size() < values) k.ic.resize(values, 0.5 * (k.points.front() + k.points.back()));
  }
  k.nxEdit = c.chance(8) ? (int64_t)c.range(2, k.nx) : k.nx;
  k.hintEdit = c.chance(8) ? c.pick({DF_PARTITION_HINT_NONE, DF_PARTITION_HINT_NONUNIFORM, DF_PARTITION_HINT_QUASI_UNIFORM, 3})
                           : k.xHint;
  // The uniform hint comes and goes with the partition's own array only.
  if ((k.xHint == DF_PARTITION_HINT_UNIFORM) != (k.hintEdit == DF_PARTITION_HINT_UNIFORM)) k.hintEdit = k.xHint;
  k.threads = c.chance(2);
  k.nullTable = c.chance(2);

  k.callType = c.pick({DF_CALC_VALUES, DF_CALC_CELLS, DF_CALC_VALUES | DF_CALC_CELLS, DF_CALC_WITH_CELLS, 0});
  k.method = c.pick({0, 1, 4, 7, -1});
  k.nsite = c.pick({0, 1, 2, 3, 7, 33, 100, 513});
  k.siteHint = c.pick({DF_SITE_HINT_NONE, DF_SITE_HINT_SORTED, DF_SITE_HINT_UNIFORM, 1});
  k.site.resize((size_t)std::max<int64_t>(k.nsite, 2));
  for (auto &s : k.site) s = pick(taskRng, k.points, 200);
  if (k.siteHint == DF_SITE_HINT_SORTED) std::sort(k.site.begin(), k.site.end());
  // Every count gets an array as long as it says, or none at all.
  k.dorderGiven = !c.chance(8);
  k.ndorder = c.pick({0, 1, 2, 3, 4, 5, -1});
  k.dorder.resize((size_t)std::max<int64_t>(k.ndorder, 1));
  for (auto &d : k.dorder) d = c.chance(6) ? c.pick({-1, 2, 7}) : (int64_t)c.below(2);
  k.rHint = c.pick({0, DF_STORAGE_ROWS, DF_STORAGE_COLS, DF_RESULT_LAYOUT_PER_SITE_A, DF_RESULT_LAYOUT_PER_SITE_B, 64});
  k.datahintGiven = c.chance(4);
  k.cellsGiven = !c.chance(8);
  k.sitesGiven = !c.chance(10);
  k.valuesGiven = !c.chance(10);
  k.datahint = {0, (double)c.below(2), 0, 0, (double)c.range(-1, k.nx + 1)};

  k.nlim = c.pick({0, 1, 2, 5, 40, 300});
  k.lHint = c.pick({DF_SITE_HINT_NONE, DF_SITE_HINT_SORTED, DF_SITE_HINT_UNIFORM});
  k.rHintLimits = c.pick({DF_SITE_HINT_NONE, DF_SITE_HINT_SORTED, DF_SITE_HINT_UNIFORM});
  k.integHint = c.pick({0, DF_STORAGE_ROWS, DF_STORAGE_COLS, DF_STORAGE_SEPARATE, 64});
  k.llim.resize((size_t)std::max<int64_t>(k.nlim, 2));
  k.rlim.resize(k.llim.size());
  for (auto &s : k.llim) s = pick(taskRng, k.points, 200);
  for (auto &s : k.rlim) s = pick(taskRng, k.points, 200);
  k.lowerGiven = !c.chance(12);
  k.upperGiven = !c.chance(12);
  k.integralsGiven = !c.chance(12);
  return k;
}

template <class T>
std::vector<T> as(const std::vector<double> &v) {
  return std::vector<T>(v.begin(), v.end());
}

template <class T>
std::string run(const Case &k) {
  constexpr bool d = sizeof(T) == 8;
  const std::string where = describe(k);
  loop->describe = where;
  std::vector<T> x = as<T>(k.x), y = as<T>(k.y), bc = as<T>(k.bc), ic = as<T>(k.ic);
  DFTask1D *task = nullptr;
  DFStatus st;
  if constexpr (d)
    st = cvn_df_kernel_dNewTask1D(&task, k.nx, x.data(), k.xHint, k.ny, k.ny ? y.data() : nullptr, k.ny ? k.yHint : 0, k.width);
  else
    st = cvn_df_kernel_sNewTask1D(&task, k.nx, x.data(), k.xHint, k.ny, k.ny ? y.data() : nullptr, k.ny ? k.yHint : 0, k.width);
  if (st != 0) loop->fail("a valid task was refused: " + std::to_string(st), where);

  // Coefficients: exactly what the header asks for the edit's order and
  // type, function after function, between guard zones; with separate
  // storage the other functions' pointers set one by one (or left out).
  const int64_t functions = std::max<int64_t>(k.ny, 1);
  const int64_t perFunction = coefficients_per_function(k.nx, k.order, k.type);
  Guarded<T> coeffs(perFunction * functions, (T)0.5);
  st = d ? cvn_df_kernel_dEditPPSpline1D(task, k.order, k.type, k.bcType, k.bcGiven ? (const double *)bc.data() : nullptr,
                                         k.icType, k.icGiven ? (const double *)ic.data() : nullptr,
                                         k.coeffsGiven ? (double *)coeffs.data() : nullptr, k.coeffHint)
         : cvn_df_kernel_sEditPPSpline1D(task, k.order, k.type, k.bcType, k.bcGiven ? (const float *)bc.data() : nullptr,
                                         k.icType, k.icGiven ? (const float *)ic.data() : nullptr,
                                         k.coeffsGiven ? (float *)coeffs.data() : nullptr, k.coeffHint);
  if (!known_status(st, 0)) loop->fail("the edit returned a status the header does not define", where);
  // Features: the construction with the statuses of the edit and of itself.
  std::string feature = std::string(kNames[k.build]) + " edit " + std::to_string(st);
  if (k.coeffsGiven && st == 0 && (k.coeffHint & DF_STORAGE_SEPARATE) && k.separateEntries)
    for (int64_t j = 1; j < k.ny; ++j) {
      if constexpr (d) cvn_df_kernel_dEditIdxPtr(task, DF_PARAM_COEFFS, j, (const double *)coeffs.data() + j * perFunction);
      else cvn_df_kernel_sEditIdxPtr(task, DF_PARAM_COEFFS, j, (const float *)coeffs.data() + j * perFunction);
    }
  // The order and type the storage was not sized by.
  if (k.orderEdit >= 0) cvn_df_kernel_iEditVal(task, DF_PARAM_SPLINE_ORDER, k.orderEdit);
  if (k.typeEdit >= 0) cvn_df_kernel_iEditVal(task, DF_PARAM_SPLINE_TYPE, k.typeEdit);
  const int64_t order = task->order, type = task->type;
  if (k.hintEdit != k.xHint) cvn_df_kernel_iEditVal(task, DF_PARAM_PARTITION_HINT, k.hintEdit);
  if (k.nxEdit != k.nx) {
    cvn_df_kernel_iEditVal(task, DF_PARAM_PARTITION_SIZE, k.nxEdit);
    cvn_df_kernel_iEditVal(task, DF_PARAM_PARTITION_HINT, k.hintEdit);
  }

  // Without the host's threads: no table at all, or one that runs items
  // in order on the calling thread.
  cvn_core_set_max_threads(k.threads ? 4 : 1);
  st = timed(*loop, kNames[k.build], [&] {
    return construction<T>(k.build)(task, 0, 0,
                                    k.threads ? cvn_core_thread_services() : k.nullTable ? nullptr : &kNoThreads);
  });
  if (!known_status(st, 0)) loop->fail("a construction returned a status the header does not define: " + std::to_string(st), where);
  if (!coeffs.intact()) loop->fail("a construction read or wrote outside the coefficients", where);
  // The spline's own values a piece, over the pieces the construction
  // builds now, against the order and the storage.
  const int64_t ownOrder = kSplineOf[k.build][0];
  const int64_t builtPieces =
      k.build == kQuadratic && type == DF_TYPE_QUADRATIC_MID_KNOTS ? k.nxEdit : k.nxEdit - 1;
  const bool storageSetFor = k.coeffsGiven && k.ny > 0;
  if (st == 0 && (order < ownOrder || (storageSetFor && ownOrder * builtPieces > perFunction)))
    loop->fail("a construction built at an order or into storage too small for it", where);
  const std::vector<T> built = coeffs.inside();
  if (st == DF_ERR_SPLINE_ORDER && !std::all_of(built.begin(), built.end(), [](T v) { return v == (T)0.5; }))
    loop->fail("a construction refused the order and wrote", where);
  feature += " build " + std::to_string(st);

  // Interpolation.
  int64_t nder = 0;
  if (k.dorderGiven)
    for (int64_t i = 0; i < k.ndorder; ++i) nder += k.width ? k.dorder[i] != 0 : (int32_t)k.dorder[i] != 0;
  nder = std::max<int64_t>(nder, 1);
  const int64_t nsite = std::max<int64_t>(k.nsite, 0);
  Guarded<T> r(nsite * functions * nder, (T)-1.5);
  std::vector<T> site = as<T>(k.site), datahint = as<T>(k.datahint);
  std::vector<int32_t> dorder32(k.dorder.begin(), k.dorder.end());
  const void *dorder = !k.dorderGiven ? nullptr : k.width ? (const void *)k.dorder.data() : (const void *)dorder32.data();
  const size_t cellBytes = k.width ? 8 : 4;
  std::vector<unsigned char> cells(nsite * cellBytes + 32, 0xA5);
  for (int64_t i = 0; i < nsite; ++i) {
    const int64_t cell = (int64_t)(i % (k.nx + 1));
    if (k.width) std::memcpy(&cells[8 * i], &cell, 8);
    else {
      const int32_t c32 = (int32_t)cell;
      std::memcpy(&cells[4 * i], &c32, 4);
    }
  }
  const CvnThreadServices *thr = k.threads ? cvn_core_thread_services() : nullptr;
  st = timed(*loop, "Interpolate1D", [&] {
    if constexpr (d)
      return cvn_df_kernel_dDFInterpolate1D(task, k.callType, k.method, k.nsite, k.sitesGiven ? site.data() : nullptr,
                                            k.siteHint, k.ndorder, dorder, k.datahintGiven ? datahint.data() : nullptr,
                                            k.valuesGiven ? r.data() : nullptr, k.rHint,
                                            k.cellsGiven ? cells.data() : nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, thr);
    else
      return cvn_df_kernel_sDFInterpolate1D(task, k.callType, k.method, k.nsite, k.sitesGiven ? site.data() : nullptr,
                                            k.siteHint, k.ndorder, dorder, k.datahintGiven ? datahint.data() : nullptr,
                                            k.valuesGiven ? r.data() : nullptr, k.rHint,
                                            k.cellsGiven ? cells.data() : nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, thr);
  });
  if (!known_status(st, 0)) loop->fail("interpolation returned a status the header does not define: " + std::to_string(st), where);
  if (!r.intact()) loop->fail("interpolation wrote past nsite ny nder results", where);
  if (!coeffs.intact()) loop->fail("interpolation read or wrote outside the coefficients", where);
  if (k.nsite > 0 && (!k.sitesGiven || !k.valuesGiven)) {
    const std::vector<T> values = r.inside();
    if (st == 0) loop->fail("interpolation without its sites or results reported success", where);
    if (!std::all_of(values.begin(), values.end(), [](T v) { return v == (T)-1.5; }))
      loop->fail("interpolation without its sites or results wrote results", where);
  }
  if (!k.cellsGiven && (k.callType & (DF_CALC_CELLS | DF_CALC_WITH_CELLS)) && st == 0)
    loop->fail("interpolation that asks for cells without a cell array reported success", where);
  for (size_t i = nsite * cellBytes; i < cells.size(); ++i)
    if (cells[i] != 0xA5) loop->fail("interpolation wrote past nsite cells", where);

  // Integration.
  const int64_t nlim = std::max<int64_t>(k.nlim, 0);
  Guarded<T> integrals(nlim * functions, (T)-1.5);
  std::vector<T> llim = as<T>(k.llim), rlim = as<T>(k.rlim);
  st = timed(*loop, "Integrate1D", [&] {
    if constexpr (d)
      return cvn_df_kernel_dDFIntegrate1D(task, 0, k.nlim, k.lowerGiven ? llim.data() : nullptr, k.lHint,
                                          k.upperGiven ? rlim.data() : nullptr, k.rHintLimits,
                                          k.datahintGiven ? datahint.data() : nullptr, nullptr,
                                          k.integralsGiven ? integrals.data() : nullptr, k.integHint,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, thr);
    else
      return cvn_df_kernel_sDFIntegrate1D(task, 0, k.nlim, k.lowerGiven ? llim.data() : nullptr, k.lHint,
                                          k.upperGiven ? rlim.data() : nullptr, k.rHintLimits,
                                          k.datahintGiven ? datahint.data() : nullptr, nullptr,
                                          k.integralsGiven ? integrals.data() : nullptr, k.integHint,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, thr);
  });
  if (!known_status(st, 0)) loop->fail("integration returned a status the header does not define: " + std::to_string(st), where);
  if (!integrals.intact()) loop->fail("integration wrote past nlim ny results", where);
  if (!coeffs.intact()) loop->fail("integration read or wrote outside the coefficients", where);
  if (k.nlim > 0 && (!k.lowerGiven || !k.upperGiven || !k.integralsGiven)) {
    const std::vector<T> values = integrals.inside();
    if (st == 0) loop->fail("integration without its limits or results reported success", where);
    if (!std::all_of(values.begin(), values.end(), [](T v) { return v == (T)-1.5; }))
      loop->fail("integration without its limits or results wrote results", where);
  }
  cvn_core_set_max_threads(0);
  cvn_df_kernel_DeleteTask(&task);
  return feature;
}

std::string one_case(Choices &c) {
  const Case k = make_case(c);
  const int64_t live = cvn_core_test_live_allocations();
  const std::string feature = k.single ? run<float>(k) : run<double>(k);
  if (cvn_core_test_live_allocations() != live) loop->fail("host blocks leaked", describe(k));
  return feature;
}

}  // namespace

int main(int argc, char **argv) {
  if (!build_can_run()) return 77;
  FuzzLoop run("constructions", argc, argv, 0xc0de5);
  loop = &run;
  const long cases = run.run(one_case);
  std::printf("%ld cases, %zu seeds, %zu features (seed %llu)\n", cases, run.seeds(), run.features(),
              (unsigned long long)run.seed());
  return 0;
}
