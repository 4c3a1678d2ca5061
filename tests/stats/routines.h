// The statistics routines of each precision by one name, for the tests and
// the statistics fuzz target (no test framework needed).
#pragma once

#include "cvn_stats.h"

namespace cvn::test::stats {

// Real type of a precision: the d routines and the s routines.
template <class T>
struct Routines;
// The primary template is only declared, so a type other than double or float fails to compile
// instead of picking a wrong routine. Each entry is a constant function pointer whose type auto
// takes from the export, so calls through it are checked against that export's own signature.
template <>
struct Routines<double> {
  static constexpr auto newTask = __qstdSSNewTask;
  static constexpr auto edit = __qstdSSEditTask;
  static constexpr auto basic = _qstdSSBasic;
  static constexpr auto minmax = _qstdSSMinmax;
  static constexpr auto qsort = __qstdQSort;
  static constexpr auto qsortStep = __qstdQSortStep;
  static constexpr auto select = __qstdQSortSelect;
  static constexpr auto testRank = __qstdTestCovRank;
  static constexpr auto invert = __qstdInvCov;
  static constexpr auto sort = _qstdSSSort;
  static constexpr auto quantiles = _qstdSSQuantiles;
  static constexpr auto wmedian = _qstdSSWMedian;
  static constexpr auto mad = _qstdSSMAD;
  static constexpr auto stream = _qstdSSStreamQuantiles;
  // Takes the task, an integer, the method and the thread services, null for a run on one thread,
  // and returns 0 or a QST_SS_ERR status.
  static constexpr auto robust = _qstdSSRobustCovariance;
  static constexpr auto outliers = _qstdSSOutliersDetection;
  static constexpr auto pooled = _qstdSSPooledCovariance;
  static constexpr auto missing = _qstdSSMissingValues;
  static constexpr const char *letter = "d";
};
// Keeps the same member names as the double set, since code templated on T compiles for both only
// if each name exists in both: Routines<T>::sort is _qstdSSSort for double and _qstsSSSort here.
// Because auto accepts any signature, an entry naming a d routine would still compile here and
// fail only where it is used with float data.
template <>
struct Routines<float> {
  static constexpr auto newTask = __qstsSSNewTask;
  static constexpr auto edit = __qstsSSEditTask;
  static constexpr auto basic = _qstsSSBasic;
  static constexpr auto minmax = _qstsSSMinmax;
  static constexpr auto qsort = __qstsQSort;
  static constexpr auto qsortStep = __qstsQSortStep;
  static constexpr auto select = __qstsQSortSelect;
  static constexpr auto testRank = __qstsTestCovRank;
  static constexpr auto invert = __qstsInvCov;
  static constexpr auto sort = _qstsSSSort;
  static constexpr auto quantiles = _qstsSSQuantiles;
  static constexpr auto wmedian = _qstsSSWMedian;
  static constexpr auto mad = _qstsSSMAD;
  static constexpr auto stream = _qstsSSStreamQuantiles;
  static constexpr auto robust = _qstsSSRobustCovariance;
  static constexpr auto outliers = _qstsSSOutliersDetection;
  static constexpr auto pooled = _qstsSSPooledCovariance;
  static constexpr auto missing = _qstsSSMissingValues;
  // The letter after qst in this set's routine names, as a string.
  static constexpr const char *letter = "s";
};

}  // namespace cvn::test::stats
