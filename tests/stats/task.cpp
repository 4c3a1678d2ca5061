// Creating, editing and deleting summary-statistics tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "stats_test.h"
#include "support/host_hooks.h"

namespace cvn::test::stats {
namespace {

// Rows with two faults pin the order of the checks: dimension, then layout, then count. "dimension
// before layout" has dimension 0 and no layout, and must report the dimension. Each row also
// checks what becomes of the handle and that no memory stays allocated.
TEST(Task, CreationChecksItsArgumentsInOrder) {
  // As a layout, 0x30000 is refused here with QST_SS_ERR_LAYOUT because data are given. Made
  // without data, a task can carry the same code, and Basic then accepts it (see
  // AcceptedMethodsAndLayouts in validation.cpp).
  const int32_t one = 1, zero = 0, byVar = QST_SS_LAYOUT_BY_VARIABLE, both = 0x30000;
  const double data[2] = {1, 2};
  struct Row {
    const char *what;
    // Untyped, because the last argument of the creation call decides how wide the integers behind
    // these pointers are; 0 below means 32 bits, which matches the int32_t values above.
    const void *p, *n, *layout;
    const double *data;
    int32_t status;
  } rows[] = {
      {"no dimension", nullptr, &one, &byVar, data, QST_SS_ERR_DIMENSION},
      {"dimension 0", &zero, &one, &byVar, data, QST_SS_ERR_DIMENSION},
      {"no layout", &one, &one, nullptr, data, QST_SS_ERR_NULL_LAYOUT},
      {"layout 0x30000", &one, &one, &both, data, QST_SS_ERR_LAYOUT},
      {"no count", &one, nullptr, &byVar, data, QST_SS_ERR_NOBS},
      {"count 0", &one, &zero, &byVar, data, QST_SS_ERR_NOBS},
      {"dimension before layout", &zero, &one, nullptr, data, QST_SS_ERR_DIMENSION},
      {"layout before count", &one, nullptr, nullptr, data, QST_SS_ERR_NULL_LAYOUT},
      // Without data neither the layout nor the count is looked at.
      {"no data", &one, nullptr, nullptr, nullptr, 0},
      {"no data, bad layout", &one, &zero, &both, nullptr, 0},
  };
  // Taken once before the loop and compared after every row, so a row that leaves memory behind is
  // reported by name.
  const int64_t live = cvn_core_test_live_allocations();
  for (const Row &r : rows) {
    // A non-null address that is never dereferenced. Starting from null, a refusal that overwrote
    // the handle with null would go unnoticed.
    QstSSTask *const sentinel = reinterpret_cast<QstSSTask *>(0x10);
    QstSSTask *task = sentinel;
    EXPECT_EQ(__qstdSSNewTask(&task, r.p, r.n, r.layout, r.data, nullptr, nullptr, 0), r.status)
        << r.what;
    if (r.status == 0) {
      EXPECT_NE(task, sentinel) << r.what;
      // Deletes only in this branch: after a refusal the handle still holds 0x10, which is no
      // task.
      EXPECT_EQ(__qstSSDeleteTask(&task), 0);
    } else {
      EXPECT_EQ(task, sentinel) << r.what << ": the handle must stay as it was";
    }
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << r.what;
  }
}

// Running out of memory treats the handle differently from a bad argument: it is set to null,
// where a refused argument leaves it as it was.
TEST(Task, FailedAllocationNullsTheHandle) {
  const int32_t one = 1;
  // Non-null at the start, so the null found at the end must have been written by the failed
  // creation.
  QstSSTask *task = reinterpret_cast<QstSSTask *>(0x10);
  cvn::test::FailAllocation fail(1);
  EXPECT_EQ(__qstsSSNewTask(&task, &one, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            QST_SS_ERR_NO_MEMORY);
  EXPECT_EQ(task, nullptr);
}

// The last argument of creation selects the integer width: 0 reads the dimension as 32 bits, 1 as
// 64. The same eight bytes must be refused one way and accepted the other.
TEST(Task, IntegerWidthDecidesHowTheDimensionIsRead) {
  // Low 32 bits 0, high bits not: a dimension only when read as 64 bits.
  const int64_t p = (int64_t)1 << 32;
  // On a little-endian machine the first four bytes of p are its low half, so the 32-bit reading
  // sees 0 and is refused, while the 64-bit one sees 4294967296.
  QstSSTask *task = nullptr;
  EXPECT_EQ(__qstdSSNewTask(&task, &p, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            QST_SS_ERR_DIMENSION);
  // Accepted although the dimension is huge: without data there is no array whose size could be
  // too large. ASSERT, because the deletion below needs a task.
  ASSERT_EQ(__qstdSSNewTask(&task, &p, nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_EQ(__qstSSDeleteTask(&task), 0);
}

// The integer parameters, and the status for a null value of every id.
struct IdRow {
  int64_t id;
  // True: only the integer editor (__qsti) takes the id. False: the float and double editors both
  // take it, and the integer one refuses it.
  bool integer;
  // Not unique: ids 4, 20, 22 and others share -4044, so a status cannot be mapped back to one id.
  int32_t nullStatus;
};
// Covers 1 to 79 without a gap, and the test below takes 0 and 80 as the first ids outside. A new
// id 80 therefore needs a row here and a new upper bound there.
const IdRow kIds[] = {
    {1, true, -4001},   {2, true, -4002},   {3, false, -4032},  {4, true, -4044},
    {5, true, -4004},   {6, false, -4005},  {7, false, -4006},  {8, false, -4007},
    {9, false, -4008},  {10, false, -4009}, {11, false, -4010}, {12, false, -4011},
    {13, false, -4012}, {14, false, -4013}, {15, false, -4014}, {16, false, -4015},
    {17, false, -4016}, {18, false, -4017}, {19, false, -4018}, {20, true, -4044},
    {21, false, -4019}, {22, true, -4044},  {23, false, -4020}, {24, true, -4022},
    {25, false, -4021}, {26, false, -4023}, {27, false, -4024}, {28, true, -4038},
    {29, true, -4044},  {30, false, -4035}, {31, false, -4034}, {32, true, -4038},
    {33, false, -4037}, {34, true, -4044},  {35, false, -4036}, {36, true, -4044},
    {37, true, -4043},  {38, false, -4042}, {39, false, -4028}, {40, false, -4027},
    {41, true, -4040},  {42, false, -4039}, {43, false, -4041}, {44, true, -4044},
    {45, true, -4045},  {46, false, -4046}, {47, true, -4044},  {48, false, -4047},
    {49, true, -4044},  {50, true, -4049},  {51, false, -4048}, {52, true, -4052},
    {53, false, -4053}, {54, true, -4055},  {55, false, -4054}, {56, true, -4056},
    {57, false, -4057}, {58, true, -4061},  {59, false, -4062}, {60, false, -4071},
    {61, true, -4044},  {62, true, -4066},  {63, false, -4065}, {64, true, -4069},
    {65, false, -4068}, {66, false, -4070}, {67, false, -4074}, {68, false, -4075},
    {69, false, -4076}, {70, false, -4077}, {71, false, -4078}, {72, false, -4079},
    {73, false, -4080}, {74, false, -4081}, {75, true, -4044},  {76, false, -4082},
    {77, false, -4083}, {78, false, -4084}, {79, true, -4044},
};

// Each id is offered to all three editors. Those that own it get a null and must answer with the
// status of that id; the others get a valid address, so that their QST_SS_ERR_BAD_PARAM_ID can
// come only from the id.
TEST(Task, EveryIdBelongsToOneEditorAndRefusesNull) {
  const int32_t one = 1;
  QstSSTask *task = nullptr;
  ASSERT_EQ(__qstdSSNewTask(&task, &one, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  // By the end of the loop the edited fields point at these two locals, whatever they should hold,
  // so this task may only be edited and deleted, never computed with.
  double real = 0;
  int32_t integer = 0;
  for (const IdRow &r : kIds) {
    // The cast gives both arms of the conditional the type const void *.
    const int32_t asInt = __qstiSSEditTask(task, r.id, r.integer ? (const void *)nullptr : &integer);
    // The double's address is passed as a float pointer only to have something non-null; the id
    // must be refused whatever it points to.
    const int32_t asS = __qstsSSEditTask(task, r.id, r.integer ? (const float *)&real : nullptr);
    const int32_t asD = __qstdSSEditTask(task, r.id, r.integer ? &real : nullptr);
    if (r.integer) {
      EXPECT_EQ(asInt, r.nullStatus) << r.id;
      EXPECT_EQ(asS, QST_SS_ERR_BAD_PARAM_ID) << r.id;
      EXPECT_EQ(asD, QST_SS_ERR_BAD_PARAM_ID) << r.id;
      // The same id with an address is accepted, which shows that the null was refused and not the
      // id.
      EXPECT_EQ(__qstiSSEditTask(task, r.id, &integer), 0) << r.id;
    } else {
      EXPECT_EQ(asInt, QST_SS_ERR_BAD_PARAM_ID) << r.id;
      EXPECT_EQ(asS, r.nullStatus) << r.id;
      EXPECT_EQ(asD, r.nullStatus) << r.id;
      EXPECT_EQ(__qstdSSEditTask(task, r.id, &real), 0) << r.id;
    }
  }
  // One below the table, one above it, and a negative id. The values are valid addresses, so the
  // id is the only fault.
  for (int64_t id : {0, 80, -1}) {
    EXPECT_EQ(__qstiSSEditTask(task, id, &integer), QST_SS_ERR_BAD_PARAM_ID) << id;
    EXPECT_EQ(__qstdSSEditTask(task, id, &real), QST_SS_ERR_BAD_PARAM_ID) << id;
    EXPECT_EQ(__qstsSSEditTask(task, id, (const float *)&real), QST_SS_ERR_BAD_PARAM_ID) << id;
  }
  // Ids 1 and 7 belong to the editors called here and the values are not null, which leaves the
  // missing task as the only thing to refuse.
  EXPECT_EQ(__qstiSSEditTask(nullptr, 1, &integer), QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(__qstdSSEditTask(nullptr, 7, &real), QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(__qstSSDeleteTask(&task), 0);
}

TEST(Task, RefusedNullKeepsTheField) {
  // The sum array set through id 67 stays in place after a null edit: Basic
  // still writes the sum there.
  const int64_t p = 1, n = 2, layout = QST_SS_LAYOUT_BY_VARIABLE;
  const double data[2] = {1, 3};
  Task<double> task(p, n, layout, data);
  double sum = 0;
  // Refused edits are visible only if a good address is in place first.
  task.edit(QST_SS_PARAM_SUM, &sum);
  // Both precisions are tried on the same task, since either one could clear the field before
  // refusing.
  EXPECT_EQ(__qstdSSEditTask(task, QST_SS_PARAM_SUM, nullptr), QST_SS_ERR_NULL_SUM);
  EXPECT_EQ(__qstsSSEditTask(task, QST_SS_PARAM_SUM, nullptr), QST_SS_ERR_NULL_SUM);
  ASSERT_EQ(_qstdSSBasic(task, QST_SS_EST_SUM, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()), 0);
  // 1 + 3 = 4 is exact in double, so plain equality is enough. Had a null edit cleared the field,
  // Basic could not have written here.
  EXPECT_EQ(sum, 4);
}

// The grouped editors treat null differently from the single ones: a null array means "leave this
// field alone" and is no error. Only a null task is refused, even when there is nothing to edit.
TEST(Task, GroupedEditorsSkipNullsAndNeedATask) {
  EXPECT_EQ(__qstdSSEditMoments(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr),
            QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(__qstsSSEditCovCor(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QST_SS_ERR_NULL_TASK);
  const int64_t p = 1, n = 2, layout = QST_SS_LAYOUT_BY_VARIABLE;
  const double data[2] = {1, 3};
  Task<double> task(p, n, layout, data);
  // Starts at a value that is not the expected mean, (1 + 3) / 2 = 2, so the final check proves
  // that Basic wrote here.
  double mean = -1;
  EXPECT_EQ(__qstdSSEditMoments(task, &mean, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // All null: nothing changes, the mean array set before is still the one.
  EXPECT_EQ(__qstdSSEditMoments(task, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The covariance editor takes the mean array too, as its first array, so a null there must not
  // detach the mean either.
  EXPECT_EQ(__qstdSSEditCovCor(task, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(_qstdSSBasic(task, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()), 0);
  EXPECT_EQ(mean, 2);
}

// Both a null handle and a handle holding null are refused. Deletion sets the handle to null,
// which is why deleting twice through the same handle returns an error instead of releasing the
// task twice.
TEST(Task, DeletionNeedsAHandleHoldingATask) {
  EXPECT_EQ(__qstSSDeleteTask(nullptr), QST_SS_ERR_NULL_TASK);
  QstSSTask *task = nullptr;
  EXPECT_EQ(__qstSSDeleteTask(&task), QST_SS_ERR_NULL_TASK);
  const int32_t one = 1;
  const int64_t live = cvn_core_test_live_allocations();
  ASSERT_EQ(__qstsSSNewTask(&task, &one, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(__qstSSDeleteTask(&task), 0);
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(__qstSSDeleteTask(&task), QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

// No handle, or no task: refused with QST_SS_ERR_NULL_TASK (deleting or
// releasing nothing is harmless), nothing written, nothing allocated.
TEST(Task, NullHandlesAndTasksAreRefused) {
  const int32_t one = 1, byVar = QST_SS_LAYOUT_BY_VARIABLE;
  const double d[1] = {1};
  const float s[1] = {1};
  // Read before any call, so the last check covers creation, deletion, buffer release and every
  // compute routine together.
  const int64_t live = cvn_core_test_live_allocations();
  // Everything but the handle is valid, so no other check can account for the status.
  EXPECT_EQ(__qstdSSNewTask(nullptr, &one, &one, &byVar, d, nullptr, nullptr, 0), QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(__qstsSSNewTask(nullptr, &one, &one, &byVar, s, nullptr, nullptr, 0), QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(__qstSSDeleteTask(nullptr), QST_SS_ERR_NULL_TASK);
  // Nothing to compare here: the call only has to return, and the allocation count at the end must
  // be unchanged.
  __qstSQuantilesFreeBuffers(nullptr);
  using Compute = int32_t (*)(QstSSTask *, uint64_t, int64_t, const CvnThreadServices *);
  const struct {
    const char *name;
    // The two precisions share one signature, as the task carries the arrays and no element type
    // appears in the call.
    Compute d, s;
  } routines[] = {{"Basic", _qstdSSBasic, _qstsSSBasic},
                  {"Sort", _qstdSSSort, _qstsSSSort},
                  {"Quantiles", _qstdSSQuantiles, _qstsSSQuantiles},
                  {"WMedian", _qstdSSWMedian, _qstsSSWMedian},
                  {"MAD", _qstdSSMAD, _qstsSSMAD},
                  {"StreamQuantiles", _qstdSSStreamQuantiles, _qstsSSStreamQuantiles},
                  {"MahDistance", _qstdSSMahDistance, _qstsSSMahDistance},
                  {"PartialCovariance", _qstdSSPartialCovariance, _qstsSSPartialCovariance},
                  {"CorParametrization", _qstdSSCorParametrization, _qstsSSCorParametrization},
                  {"RobustCovariance", _qstdSSRobustCovariance, _qstsSSRobustCovariance},
                  {"OutliersDetection", _qstdSSOutliersDetection, _qstsSSOutliersDetection},
                  {"MissingValues", _qstdSSMissingValues, _qstsSSMissingValues},
                  {"PooledCovariance", _qstdSSPooledCovariance, _qstsSSPooledCovariance}};
  // A mask with every bit set and the methods 0 and -1 are bad arguments as well (Basic refuses
  // method 0 as unsupported), so QST_SS_ERR_NULL_TASK shows that the task is checked before the
  // mask and the method.
  for (const auto &r : routines)
    for (Compute f : {r.d, r.s})
      for (int64_t method : {int64_t{0}, int64_t{-1}})
        EXPECT_EQ(f(nullptr, ~0ull, method, cvn_core_thread_services()), QST_SS_ERR_NULL_TASK) << r.name;
  // Minmax takes no threading table, so it does not fit the Compute signature and is called apart.
  EXPECT_EQ(_qstdSSMinmax(nullptr, ~0ull, QST_SS_ALG_DIRECT), QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(_qstsSSMinmax(nullptr, ~0ull, QST_SS_ALG_DIRECT), QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

TEST(Task, DeletionReleasesWhatBasicKept) {
  // A continuing kurtosis keeps the third central sum, which has no caller
  // array, in the task until the next call or the deletion.
  const int64_t live = cvn_core_test_live_allocations();
  {
    const int64_t p = 1, n = 4, layout = QST_SS_LAYOUT_BY_VARIABLE;
    const double data[4] = {1, 2, 4, 8};
    Task<double> task(p, n, layout, data);
    // The totals start at 0 because Basic adds the weights of each call to them.
    double moments[4], c2, c4, kurtosis, totals[2] = {0, 0};
    // The null is the third central moment. The kurtosis is asked for without it, so what the call
    // keeps about the third power has no array of the caller to go to.
    __qstdSSEditMoments(task, &moments[0], &moments[1], &moments[2], &moments[3], &c2,
                        nullptr, &c4);
    task.edit(QST_SS_PARAM_KURTOSIS, &kurtosis);
    task.edit(QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
    ASSERT_EQ(_qstdSSBasic(task, QST_SS_EST_KURTOSIS, QST_SS_ALG_ONE_PASS, nullptr), 0);
    EXPECT_EQ(cvn_core_test_live_allocations(), live + 2);  // the record and what it keeps
  }
  // Leaving the block destroys the wrapper and its task, so both allocations counted above must be
  // gone.
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

// Counts whose array of observations would take more bytes than a 64-bit
// size holds are refused with QST_SS_ERR_NOBS: at creation, and by every
// routine that reads the data when the count is raised afterwards (the task
// holds its address), before anything is read or written.
template <class T>
void refuses_sizes_past_64_bits() {
  // The 1 matters: 2 x (2^62 + 1) doubles take 2^66 + 16 bytes, which wraps to 16 in 64 bits. A
  // check made on the wrapped product would take this for a tiny array and accept it.
  const int64_t big = ((int64_t)1 << 62) + 1;  // 2 x big values: past 2^63
  struct Shape {
    int64_t p, n;
    // True passes the counts as 64-bit integers, false as 32-bit ones.
    bool wide;
    // The limit is that of a signed 64-bit size: 2^60 values take 2^63 bytes as double and are
    // refused, but 2^62 as float and are accepted. With 2^59 values both types pass.
    int32_t status;
  } const shapes[] = {
      {2, big, true, QST_SS_ERR_NOBS},
      {big, 2, true, QST_SS_ERR_NOBS},
      {(int64_t)1 << 30, (int64_t)1 << 30, true, sizeof(T) == 8 ? QST_SS_ERR_NOBS : 0},  // 2^60 values
      {(int64_t)1 << 29, (int64_t)1 << 30, true, 0},
      {INT32_MAX, INT32_MAX, false, QST_SS_ERR_NOBS},  // 32-bit counts: 2^62 values and more
      {1, INT32_MAX, false, 0},
  };
  // One element is enough even for the accepted shapes of 2^59 values, as creation judges the
  // sizes and must not read the observations.
  const T data[1] = {0};
  for (const Shape &s : shapes) {
    int64_t p = s.p, n = s.n, layout = QST_SS_LAYOUT_BY_VARIABLE;
    // Made for every row but used only when wide is false; for big the conversion would leave just
    // 1.
    int32_t p32 = (int32_t)s.p, n32 = (int32_t)s.n, layout32 = (int32_t)layout;
    QstSSTask *task = nullptr;
    const int32_t status = s.wide ? Routines<T>::newTask(&task, &p, &n, &layout, data, nullptr, nullptr, 1)
                                  : Routines<T>::newTask(&task, &p32, &n32, &layout32, data, nullptr, nullptr, 0);
    EXPECT_EQ(status, s.status) << Routines<T>::letter << " p " << s.p << " n " << s.n;
    // Accepted shapes leave a task to delete; refused ones leave the null from above.
    if (task) __qstSSDeleteTask(&task);
  }

  // A task over 2 variables of 40 observations, with every output a routine
  // below may ask for; then the count is raised.
  const int64_t p = 2, n = 40;
  std::vector<T> x(p * n, (T)1), out(4 * p * n, (T)0), orders = {(T)0.5}, eps = {(T)0.01};
  std::vector<int64_t> groups(n, 0);
  Task<T> t(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data(), nullptr, nullptr, true);
  // All outputs share one array. That is fine only because every call below must be refused before
  // writing, and it lets a single comparison cover them all.
  for (int64_t id : {QST_SS_PARAM_MEAN, QST_SS_PARAM_MINIMUM, QST_SS_PARAM_MAXIMUM, QST_SS_PARAM_SORTED_DATA,
                     QST_SS_PARAM_QUANTILES, QST_SS_PARAM_MEDIAN_ABS_DEVIATION, QST_SS_PARAM_STREAM_QUANTILES,
                     QST_SS_PARAM_ROBUST_MEAN, QST_SS_PARAM_ROBUST_COVARIANCE, QST_SS_PARAM_OUTLIER_WEIGHTS,
                     QST_SS_PARAM_POOLED_MEAN, QST_SS_PARAM_IMPUTED})
    t.edit(id, out.data());
  t.edit(QST_SS_PARAM_QUANTILE_ORDERS, orders.data());
  t.edit(QST_SS_PARAM_STREAM_ORDERS, orders.data());
  t.edit(QST_SS_PARAM_STREAM_PARAMS, eps.data());
  t.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
  t.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, 1);
  t.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, 1);
  t.edit_int(QST_SS_PARAM_SORTED_DATA_LAYOUT, QST_SS_LAYOUT_BY_VARIABLE);
  t.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
  ASSERT_EQ(__qstiSSEditTask(t, QST_SS_PARAM_GROUP_INDEX, groups.data()), 0);
  // Changes the count behind the address the task already holds. Creation accepted 40 and is not
  // run again, so each routine has to make the size check itself.
  t.set_n(big);
  using R = Routines<T>;
  const struct {
    const char *name;
    // Wrapped in one signature, since Minmax takes no threading table and each routine needs its
    // own mask and method.
    std::function<int32_t(QstSSTask *)> call;
  } routines[] = {
      {"Basic", [](QstSSTask *k) { return R::basic(k, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, nullptr); }},
      {"Minmax", [](QstSSTask *k) { return R::minmax(k, QST_SS_EST_MINIMUM, QST_SS_ALG_DIRECT); }},
      {"Sort", [](QstSSTask *k) { return R::sort(k, 0, QST_SS_ALG_SORT, nullptr); }},
      {"Quantiles", [](QstSSTask *k) { return R::quantiles(k, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, nullptr); }},
      {"WMedian", [](QstSSTask *k) { return R::wmedian(k, 0, 0, nullptr); }},
      {"MAD", [](QstSSTask *k) { return R::mad(k, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, nullptr); }},
      {"StreamQuantiles", [](QstSSTask *k) { return R::stream(k, 0, QST_SS_ALG_STREAM_QUANTILES, nullptr); }},
      {"RobustCovariance", [](QstSSTask *k) { return R::robust(k, 0, QST_SS_ALG_TRANSLATED_BIWEIGHT, nullptr); }},
      {"OutliersDetection", [](QstSSTask *k) { return R::outliers(k, 0, QST_SS_ALG_BACON, nullptr); }},
      {"PooledCovariance",
       [](QstSSTask *k) { return R::pooled(k, QST_SS_EST_POOLED_MEAN, QST_SS_ALG_ONE_PASS, nullptr); }},
      {"MissingValues", [](QstSSTask *k) { return R::missing(k, 0, QST_SS_ALG_MULTIPLE_IMPUTATION, nullptr); }},
  };
  // Taken after all the edits and before the first call; every routine is compared with this same
  // copy.
  const std::vector<T> before = out;
  for (const auto &r : routines) {
    EXPECT_EQ(r.call(t), QST_SS_ERR_NOBS) << Routines<T>::letter << r.name;
    EXPECT_TRUE(out == before) << Routines<T>::letter << r.name << " wrote an output";
  }
}

TEST(Task, SizesPastA64BitByteCountAreRefused) {
  refuses_sizes_past_64_bits<double>();
  refuses_sizes_past_64_bits<float>();
}

}  // namespace
}  // namespace cvn::test::stats
