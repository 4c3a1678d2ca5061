// The task record behind the editors: which field each id and each grouped
// editor argument reaches, the cleanup list at deletion, and the release of
// the streaming-quantile summary.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "cvn_core.h"
#include "stats/stream_summary.h"
#include "stats/task.h"

namespace cvn::test::stats {
namespace {

using cvn::stats::QstSQuantilesPiece;
using cvn::stats::QstSQuantilesSummary;
using cvn::stats::QstSQuantilesVar;

// Distinct addresses to store: the i-th is &marks[i].
char marks[16];

// The offsets of the pointer fields that hold one of the marks.
std::vector<size_t> fields_holding_marks(const QstSSTask *task, int count) {
  std::vector<size_t> out;
  // Results come out grouped by mark and then by rising offset. A mark stored in two fields is
  // listed twice, so the size checks in the tests below also catch an editor that writes more than
  // it should.
  for (int i = 0; i < count; ++i)
    for (size_t at = 0; at + sizeof(void *) <= sizeof(QstSSTask); at += sizeof(void *)) {
      const void *v;
      // Copying the bytes lets the scan pass over fields of whatever type without reading them
      // through a wrong pointer type. A field counts when its bytes equal the address of a mark.
      std::memcpy(&v, reinterpret_cast<const char *>(task) + at, sizeof v);
      if (v == &marks[i]) out.push_back(at);
    }
  return out;
}

// A double task of dimension 1 that lives for one scope, so that marks stored by one editor call
// cannot be counted in the check of the next.
struct Fresh {
  QstSSTask *task = nullptr;
  Fresh() {
    // Static, because the record holds the address of the dimension and not its value; a local
    // would be gone once the constructor returns.
    static const int32_t one = 1;
    // The trailing 0 goes with an int32_t dimension; the tests that pass int64_t values pass 1
    // there. EXPECT is used because ASSERT returns from the function, which a constructor does not
    // allow.
    EXPECT_EQ(__qstdSSNewTask(&task, &one, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  }
  ~Fresh() { __qstSSDeleteTask(&task); }
};

TEST(TaskRecord, EveryIdNamesItsOwnField) {
  std::set<size_t> seen;
  const size_t fixed[] = {offsetof(QstSSTask, dimension), offsetof(QstSSTask, sum),
                          offsetof(QstSSTask, covarianceLayout), offsetof(QstSSTask, sumOfWeights),
                          offsetof(QstSSTask, sortedDataLayout)};
  // Paired with fixed[] by position: id 1 must reach dimension, 67 sum, and so on. These five are
  // pinned to a named field; the other ids are checked for reaching exactly one field that no
  // other id reaches.
  const int64_t fixedIds[] = {1, 67, 20, 23, 79};
  for (int64_t id = 1; id <= 79; ++id) {
    Fresh f;
    int32_t status = __qstiSSEditTask(f.task, id, &marks[0]);
    // Each id is offered to the integer editor first. The bad-id status means that the id belongs
    // to the double editor, so it is tried there; another error stays in status and fails the
    // assertion.
    if (status == QST_SS_ERR_BAD_PARAM_ID)
      status = __qstdSSEditTask(f.task, id, reinterpret_cast<const double *>(&marks[0]));
    ASSERT_EQ(status, 0) << id;
    const std::vector<size_t> at = fields_holding_marks(f.task, 1);
    ASSERT_EQ(at.size(), 1u) << id;
    // insert() reports false in .second when an earlier id already stored at this offset.
    EXPECT_TRUE(seen.insert(at[0]).second) << "id " << id << " shares a field";
    for (int k = 0; k < 5; ++k) {
      if (fixedIds[k] == id) {
        EXPECT_EQ(at[0], fixed[k]) << id;
      }
    }
  }
}

TEST(TaskRecord, GroupedEditorsStoreInArgumentOrder) {
  const void *m[10];
  // Argument i of an editor receives &marks[i], so the address found in a field tells which
  // argument reached it. Ten are needed for MissingVals, the longest list.
  for (int i = 0; i < 10; ++i) m[i] = &marks[i];
  // The casts give the marks the parameter types of the editors. They are char addresses one byte
  // apart, and the test compares them without reading a double through them.
  auto r = [&](int i) { return static_cast<double *>(const_cast<void *>(m[i])); };
  auto cr = [&](int i) { return static_cast<const double *>(m[i]); };
#define AT(f) offsetof(QstSSTask, f)
  // fields[i] is the offset where argument i must arrive, so the order of each list is the order
  // of the editor's parameters after the task.
  struct Row {
    const char *name;
    std::function<int32_t(QstSSTask *)> edit;
    std::vector<size_t> fields;
  } rows[] = {
      {"Moments", [&](QstSSTask *t) { return __qstdSSEditMoments(t, r(0), r(1), r(2), r(3), r(4), r(5), r(6)); },
       {AT(mean), AT(rawMoment2), AT(rawMoment3), AT(rawMoment4), AT(centralMoment2),
        AT(centralMoment3), AT(centralMoment4)}},
      {"Sums", [&](QstSSTask *t) { return __qstdSSEditSums(t, r(0), r(1), r(2), r(3), r(4), r(5), r(6)); },
       {AT(sum), AT(rawSum2), AT(rawSum3), AT(rawSum4), AT(centralSum2), AT(centralSum3),
        AT(centralSum4)}},
      {"CovCor", [&](QstSSTask *t) { return __qstdSSEditCovCor(t, r(0), r(1), m[2], r(3), m[4]); },
       {AT(mean), AT(covariance), AT(covarianceLayout), AT(correlation), AT(correlationLayout)}},
      {"CP", [&](QstSSTask *t) { return __qstdSSEditCP(t, r(0), r(1), r(2), m[3]); },
       {AT(mean), AT(sum), AT(crossProduct), AT(crossProductLayout)}},
      {"PartialCovCor",
       [&](QstSSTask *t) {
         return __qstdSSEditPartialCovCor(t, m[0], r(1), m[2], r(3), m[4], r(5), m[6], r(7), m[8]);
       },
       {AT(partialIndex), AT(covariance), AT(covarianceLayout), AT(correlation),
        AT(correlationLayout), AT(partialCovariance), AT(partialCovarianceLayout),
        AT(partialCorrelation), AT(partialCorrelationLayout)}},
      {"Quantiles", [&](QstSSTask *t) { return __qstdSSEditQuantiles(t, m[0], cr(1), r(2), r(3), m[4]); },
       {AT(nQuantileOrders), AT(quantileOrders), AT(quantiles), AT(orderStatistics),
        AT(orderStatisticsLayout)}},
      {"StreamQuantiles",
       [&](QstSSTask *t) { return __qstdSSEditStreamQuantiles(t, m[0], cr(1), r(2), m[3], cr(4)); },
       {AT(nStreamOrders), AT(streamOrders), AT(streamQuantiles), AT(nStreamParams),
        AT(streamParams)}},
      {"PooledCovariance",
       [&](QstSSTask *t) { return __qstdSSEditPooledCovariance(t, m[0], r(1), r(2), m[3], r(4), r(5)); },
       {AT(groupIndex), AT(pooledMean), AT(pooledCovariance), AT(groupSelect), AT(groupMeans),
        AT(groupCovariances)}},
      {"RCov", [&](QstSSTask *t) { return __qstdSSEditRCov(t, m[0], m[1], cr(2), r(3), r(4)); },
       {AT(robustCovarianceLayout), AT(nRobustParams), AT(robustParams), AT(robustCovariance),
        AT(robustMean)}},
      {"OutDetect", [&](QstSSTask *t) { return __qstdSSEditOutDetect(t, m[0], cr(1), r(2)); },
       {AT(nOutlierParams), AT(outlierParams), AT(outlierWeights)}},
      {"MtxParametrz", [&](QstSSTask *t) { return __qstdSSEditMtxParametrz(t, r(0), m[1], r(2), m[3]); },
       {AT(correlation), AT(correlationLayout), AT(repairedCorrelation),
        AT(repairedCorrelationLayout)}},
      {"MissingVals",
       [&](QstSSTask *t) {
         return __qstdSSEditMissingVals(t, m[0], cr(1), m[2], cr(3), m[4], r(5), m[6], r(7), m[8], r(9));
       },
       {AT(nMissingParams), AT(missingParams), AT(nMissingInit), AT(missingInit), AT(nMissingAux),
        AT(missingAux), AT(nImputed), AT(imputed), AT(nMissingEstimates), AT(missingEstimates)}},
  };
#undef AT
  for (const Row &row : rows) {
    Fresh f;
    ASSERT_EQ(row.edit(f.task), 0) << row.name;
    for (size_t i = 0; i < row.fields.size(); ++i) {
      const void *v;
      std::memcpy(&v, reinterpret_cast<const char *>(f.task) + row.fields[i], sizeof v);
      EXPECT_EQ(v, m[i]) << row.name << " argument " << i;
    }
    // The loop above shows that each argument reached its field; this count shows that no mark
    // landed in a further one.
    EXPECT_EQ(fields_holding_marks(f.task, 10).size(), row.fields.size()) << row.name;
  }
  // The s names are the same editors.
  Fresh f;
  float *fm = reinterpret_cast<float *>(&marks[0]);
  ASSERT_EQ(__qstsSSEditCP(f.task, fm, fm + 1, nullptr, nullptr), 0);
  EXPECT_EQ(f.task->mean, &marks[0]);
  // fm + 1 lies sizeof(float) bytes past marks[0], so it is compared by address and not with
  // marks[1].
  EXPECT_EQ(f.task->sum, reinterpret_cast<char *>(fm + 1));
  EXPECT_EQ(f.task->crossProduct, nullptr);
}

// The cleanup lambda below captures nothing, so it reports its call count and its argument through
// these two variables.
int cleanupCalls = 0;
QstSSTask *cleanupTask = nullptr;

TEST(TaskRecord, DeletionRunsTheCleanupListWithTheTask) {
  QstSSTask *task = nullptr;
  const int32_t one = 1;
  ASSERT_EQ(__qstdSSNewTask(&task, &one, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(task->kindTag, CVN_KIND_SS_TASK);
  EXPECT_EQ(task->precision, 1);
  cleanupCalls = 0;
  task->cleanupCount = 1;
  task->cleanup = [](QstSSTask *t) {
    ++cleanupCalls;
    cleanupTask = t;
  };
  // Deletion is handed the variable itself, so the address is kept apart for the comparison. After
  // the deletion it is compared but not followed.
  QstSSTask *const was = task;
  EXPECT_EQ(__qstSSDeleteTask(&task), 0);
  EXPECT_EQ(cleanupCalls, 1);
  EXPECT_EQ(cleanupTask, was);
}

TEST(TaskRecord, StreamingSummaryIsReleasedWithTheTask) {
  // The checks below are differences from this count, so allocations that were already live do not
  // disturb them.
  const int64_t live = cvn_core_test_live_allocations();
  QstSSTask *task = nullptr;
  const int64_t p = 3;
  ASSERT_EQ(__qstsSSNewTask(&task, &p, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0);
  // Variable 0: two pieces with storage; variable 1: none; variable 2: one
  // piece without storage.
  const size_t bytes = sizeof(QstSQuantilesSummary) + 3 * sizeof(QstSQuantilesVar);
  auto *summary = static_cast<QstSQuantilesSummary *>(cvn_serv_allocate(bytes, 128));
  // Zeroing gives variable 1 no pieces and a null pointer, the empty case that the release has to
  // pass over.
  std::memset(static_cast<void *>(summary), 0, bytes);
  summary->dimension = 3;
  QstSQuantilesVar *vars = summary->vars();
  auto pieces = [](int64_t count) {
    auto *out = static_cast<QstSQuantilesPiece *>(cvn_serv_allocate(count * sizeof(QstSQuantilesPiece), 128));
    // A zeroed piece has null storage until it is assigned; the single piece of variable 2 stays
    // that way.
    std::memset(static_cast<void *>(out), 0, count * sizeof(QstSQuantilesPiece));
    return out;
  };
  vars[0].pieceCount = 2;
  vars[0].pieces = pieces(2);
  vars[0].pieces[0].storage = cvn_serv_allocate(64, 128);
  vars[0].pieces[1].storage = cvn_serv_allocate(64, 128);
  vars[2].pieceCount = 1;
  vars[2].pieces = pieces(1);
  task->streamSummary = summary;
  task->cleanupCount = 1;
  task->cleanup = __qstSQuantilesFreeBuffers;
  // Six blocks: the task, the summary, two piece arrays and two storages.
  EXPECT_EQ(cvn_core_test_live_allocations(), live + 6);
  // Releasing twice is harmless: the second finds no summary.
  __qstSQuantilesFreeBuffers(task);
  EXPECT_EQ(task->streamSummary, nullptr);
  // Five of the six are gone and the task record remains. The deletion below then runs the same
  // function again through the cleanup list, which is the second release.
  EXPECT_EQ(cvn_core_test_live_allocations(), live + 1);
  EXPECT_EQ(__qstSSDeleteTask(&task), 0);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

}  // namespace
}  // namespace cvn::test::stats
