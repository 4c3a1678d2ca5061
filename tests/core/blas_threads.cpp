// OpenBLAS's thread count inside the host's BLAS and LAPACK routines and
// inside the host's parallel work: 1, whatever the program set, and the
// program's own count again once they return, also with many callers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cvn_core.h"
#include "support/host_hooks.h"

extern "C" {
// The two calls are declared by hand with C linkage, so the symbol names match the library's. The
// tests use them both to play the program's part, setting a count, and to observe what the host
// leaves behind.
int openblas_get_num_threads(void);
void openblas_set_num_threads(int);
}

namespace {

using cvn::test::BlasRecorder;
using cvn::test::ThreadLimit;

// Small operands every routine accepts: a = [[2, 1], [1, 2]] (positive
// definite, order 2), its upper triangle packed, and room to spare.
template <typename T>
struct Operands {
  // BLAS and LAPACK take scalars by address, so even the constants must be objects here. A room of
  // 64 covers the largest workspaces asked for: with vectors wanted and order 2, dspevd needs 1 +
  // 6*2 + 2*2 = 17 reals and 3 + 5*2 = 13 integers, and dsyev needs 5 reals.
  const int n = 2, inc = 1, room = 64;
  // The same values at the width the 64-bit integer entry points read; passing them an int's
  // address would make them read past it.
  const int64_t n64 = 2, room64 = 64;
  const T one = 1, zero = 0;
  // The matrix is symmetric, so row or column order makes no difference, and its eigenvalues 1 and
  // 3 let the Cholesky routines succeed. Its diagonal of 2s also lets potri and trtri take the
  // upper triangle as a non-singular factor. The packed form lists that triangle by columns: a11,
  // a12, a22.
  T a[4] = {2, 1, 1, 2}, b[4] = {1, 2, 3, 4}, c[4] = {}, x[2] = {1, 1}, y[2] = {},
    w[2] = {}, z[4] = {}, packed[3] = {2, 1, 2}, work[64] = {};
  int iwork[64] = {}, info = 0;
  int64_t iwork64[64] = {}, info64 = 0;
};

// A routine of the host and a call of it on small operands.
struct Routine {
  // Must match the name the recorder reports for the call, since the first test compares the two.
  const char *name;
  // A plain function pointer suffices because the lambdas capture nothing, which also leaves no
  // state shared between threads making the same call.
  void (*call)();
};

// Each call builds its own operands, because many routines overwrite them: potrf, for one, leaves
// its factor in a. Repeated and concurrent calls thus start from the same values. The argument
// list is expanded inside the lambda, which is how it can refer to o.
#define ROUTINE(routine, T, ...) \
  Routine { #routine, [] { Operands<T> o; routine(__VA_ARGS__); } }

// Every BLAS and LAPACK routine of the host.
const std::vector<Routine> &routines() {
  // clang-format off
  static const std::vector<Routine> all = {
    ROUTINE(cvn_blas_dgemm, double, "N", "N", &o.n, &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_xdgemm, double, "N", "N", &o.n, &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_dgemv, double, "N", &o.n, &o.n, &o.one, o.a, &o.n, o.x, &o.inc, &o.zero, o.y, &o.inc),
    ROUTINE(cvn_blas_dsyr, double, "U", &o.n, &o.one, o.x, &o.inc, o.c, &o.n),
    ROUTINE(cvn_blas_xdsyr, double, "U", &o.n, &o.one, o.x, &o.inc, o.c, &o.n),
    ROUTINE(cvn_blas_dsyrk, double, "U", "N", &o.n, &o.n, &o.one, o.a, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_xdsyrk, double, "U", "N", &o.n, &o.n, &o.one, o.a, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_xdsymm, double, "L", "U", &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_dtrmm, double, "L", "U", "N", "N", &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n),
    ROUTINE(cvn_blas_xdtrmm_4xel, double, "L", "U", "N", "N", &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n),
    ROUTINE(cvn_blas4xel_dtrmm, double, "L", "U", "N", "N", &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n),
    ROUTINE(cvn_blas4xel_dptrmm, double, "L", "U", "N", "N", &o.n, &o.n, &o.one, o.packed, o.b, &o.n),
    ROUTINE(cvn_blas64_xdsymm, double, "L", "U", &o.n64, &o.n64, &o.one, o.a, &o.n64, o.b, &o.n64, &o.zero, o.c, &o.n64),
    ROUTINE(cvn_blas64_dgemm, double, "N", "N", &o.n64, &o.n64, &o.n64, &o.one, o.a, &o.n64, o.b, &o.n64, &o.zero, o.c, &o.n64),
    ROUTINE(cvn_blas64_dsyrk, double, "U", "N", &o.n64, &o.n64, &o.one, o.a, &o.n64, &o.zero, o.c, &o.n64),
    ROUTINE(cvn_lapack_dpotrf, double, "U", &o.n, o.a, &o.n, &o.info),
    ROUTINE(cvn_lapack_dpotri, double, "U", &o.n, o.a, &o.n, &o.info),
    ROUTINE(cvn_lapack_dtrtri, double, "U", "N", &o.n, o.a, &o.n, &o.info),
    ROUTINE(cvn_lapack_dsyev, double, "V", "U", &o.n, o.a, &o.n, o.w, o.work, &o.room, &o.info),
    ROUTINE(cvn_lapack_dspevd, double, "V", "U", &o.n, o.packed, o.w, o.z, &o.n, o.work, &o.room, o.iwork, &o.room, &o.info),
    ROUTINE(cvn_lapack64_dpotrf, double, "U", &o.n64, o.a, &o.n64, &o.info64),
    ROUTINE(cvn_lapack64_dpotri, double, "U", &o.n64, o.a, &o.n64, &o.info64),
    ROUTINE(cvn_lapack64_dsyev, double, "V", "U", &o.n64, o.a, &o.n64, o.w, o.work, &o.room64, &o.info64),
    ROUTINE(cvn_lapack64_dspevd, double, "V", "U", &o.n64, o.packed, o.w, o.z, &o.n64, o.work, &o.room64, o.iwork64, &o.room64, &o.info64),
    ROUTINE(cvn_blas_sgemm, float, "N", "N", &o.n, &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_xsgemm, float, "N", "N", &o.n, &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_sgemv, float, "N", &o.n, &o.n, &o.one, o.a, &o.n, o.x, &o.inc, &o.zero, o.y, &o.inc),
    ROUTINE(cvn_blas_ssyr, float, "U", &o.n, &o.one, o.x, &o.inc, o.c, &o.n),
    ROUTINE(cvn_blas_xssyr, float, "U", &o.n, &o.one, o.x, &o.inc, o.c, &o.n),
    ROUTINE(cvn_blas_ssyrk, float, "U", "N", &o.n, &o.n, &o.one, o.a, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_xssyrk, float, "U", "N", &o.n, &o.n, &o.one, o.a, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_xssymm, float, "L", "U", &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n, &o.zero, o.c, &o.n),
    ROUTINE(cvn_blas_strmm, float, "L", "U", "N", "N", &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n),
    ROUTINE(cvn_blas_xstrmm_4xel, float, "L", "U", "N", "N", &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n),
    ROUTINE(cvn_blas4xel_strmm, float, "L", "U", "N", "N", &o.n, &o.n, &o.one, o.a, &o.n, o.b, &o.n),
    ROUTINE(cvn_blas4xel_sptrmm, float, "L", "U", "N", "N", &o.n, &o.n, &o.one, o.packed, o.b, &o.n),
    ROUTINE(cvn_blas64_xssymm, float, "L", "U", &o.n64, &o.n64, &o.one, o.a, &o.n64, o.b, &o.n64, &o.zero, o.c, &o.n64),
    ROUTINE(cvn_blas64_sgemm, float, "N", "N", &o.n64, &o.n64, &o.n64, &o.one, o.a, &o.n64, o.b, &o.n64, &o.zero, o.c, &o.n64),
    ROUTINE(cvn_blas64_ssyrk, float, "U", "N", &o.n64, &o.n64, &o.one, o.a, &o.n64, &o.zero, o.c, &o.n64),
    ROUTINE(cvn_lapack_spotrf, float, "U", &o.n, o.a, &o.n, &o.info),
    ROUTINE(cvn_lapack_spotri, float, "U", &o.n, o.a, &o.n, &o.info),
    ROUTINE(cvn_lapack_strtri, float, "U", "N", &o.n, o.a, &o.n, &o.info),
    ROUTINE(cvn_lapack_ssyev, float, "V", "U", &o.n, o.a, &o.n, o.w, o.work, &o.room, &o.info),
    ROUTINE(cvn_lapack_sspevd, float, "V", "U", &o.n, o.packed, o.w, o.z, &o.n, o.work, &o.room, o.iwork, &o.room, &o.info),
    ROUTINE(cvn_lapack64_spotrf, float, "U", &o.n64, o.a, &o.n64, &o.info64),
    ROUTINE(cvn_lapack64_spotri, float, "U", &o.n64, o.a, &o.n64, &o.info64),
    ROUTINE(cvn_lapack64_ssyev, float, "V", "U", &o.n64, o.a, &o.n64, o.w, o.work, &o.room64, &o.info64),
    ROUTINE(cvn_lapack64_sspevd, float, "V", "U", &o.n64, o.packed, o.w, o.z, &o.n64, o.work, &o.room64, o.iwork64, &o.room64, &o.info64),
  };
  // clang-format on
  return all;
}
#undef ROUTINE

// The program's own OpenBLAS thread count (the parameter) while a test runs,
// its earlier count again after.
class ProgramBlasThreads : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Read before the parameter is set, or TearDown would put back the test's count instead of the
    // earlier one and later tests would inherit it.
    before_ = openblas_get_num_threads();
    openblas_set_num_threads(GetParam());
  }
  void TearDown() override { openblas_set_num_threads(before_); }

 private:
  int before_ = 1;
};

TEST_P(ProgramBlasThreads, EveryRoutineRunsOnOneThreadAndLeavesTheProgramsCount) {
  for (const Routine &r : routines()) {
    // A fresh recorder for each routine, so its list can hold only what this one call produced.
    BlasRecorder recorder;
    r.call();
    // Comparing the whole list checks three things at once: the call was recorded, it was recorded
    // once, and it ran with a count of 1.
    EXPECT_EQ(recorder.calls(), (std::vector<BlasRecorder::Call>{{r.name, 1}})) << r.name;
    EXPECT_EQ(openblas_get_num_threads(), GetParam()) << "after " << r.name;
  }
}

// A worker of the host's parallel entry points: OpenBLAS's count as the item
// sees it, and one routine called from there.
struct WorkerContext {
  // Atomic because items of one run may finish on several threads at once. The second counter
  // takes items that saw a count other than 1.
  std::atomic<int> items{0}, beyond_one{0};
};
void work_item(void *context, size_t routine) {
  auto *c = static_cast<WorkerContext *>(context);
  // Read before the routine is called, so it shows the count set up for the worker and not one the
  // routine itself arranged.
  if (openblas_get_num_threads() != 1) c->beyond_one++;
  // The index wraps, so an entry point may be given more items than there are routines.
  routines()[routine % routines().size()].call();
  c->items++;
}

// Gives entry points with differing callback signatures one shape, so the tests can loop over
// them. The context travels through the void pointer, as the callbacks cannot capture.
struct ParallelEntry {
  const char *name;
  void (*run)(int64_t count, WorkerContext &c);
};
const ParallelEntry kParallelEntries[] = {
    {"parallelFor",
     [](int64_t count, WorkerContext &c) {
       cvn_core_thread_services()->parallelFor(count, count, &c, [](int64_t item, int64_t, int64_t, void *ctx) {
         work_item(ctx, (size_t)item);
         return int64_t(0);
       });
     }},
    {"parallelForLocked",
     [](int64_t count, WorkerContext &c) {
       cvn_core_thread_services()->parallelForLocked(count, count, &c,
                                                      [](int64_t item, int64_t, void *, void *ctx) {
                                                        work_item(ctx, (size_t)item);
                                                        return int64_t(0);
                                                      });
     }},
    {"parallelRun",
     [](int64_t count, WorkerContext &c) {
       cvn_core_thread_services()->parallelRun(count, &c, [](int64_t t, int64_t, int64_t, void *ctx) {
         work_item(ctx, (size_t)t);
         return int64_t(0);
       }, 0);
     }},
    {"cvn_qst_serv_threader_for",
     [](int64_t count, WorkerContext &c) {
       // This entry point takes a 32-bit count and a callback without a result; the counts used
       // here, at most 96, fit easily.
       cvn_qst_serv_threader_for((int32_t)count, 0, &c, [](int64_t item, int64_t, int64_t, void *ctx) {
         work_item(ctx, (size_t)item);
       });
     }},
};

TEST_P(ProgramBlasThreads, HostWorkersSeeOneThreadOnAnyThreadLimit) {
  for (int64_t limit : {1, 4})
    for (const ParallelEntry &entry : kParallelEntries) {
      // Declared ahead of the run and kept to the end of the iteration, so the limit is in force
      // for all the work below.
      const ThreadLimit threads(limit);
      BlasRecorder recorder;
      WorkerContext c;
      // Two items per routine: with 48 routines, items 0 and 48 both call the first one.
      const int64_t count = 2 * (int64_t)routines().size();
      entry.run(count, c);
      EXPECT_EQ(c.items.load(), count) << entry.name;
      EXPECT_EQ(c.beyond_one.load(), 0) << entry.name << " on " << limit << " threads";
      for (const BlasRecorder::Call &call : recorder.calls())
        ASSERT_EQ(call.blas_threads, 1) << entry.name << " " << call.routine;
      // Each item makes one routine call, so a shortfall or surplus here means calls were lost or
      // recorded twice.
      EXPECT_EQ(recorder.calls().size(), (size_t)count) << entry.name;
      EXPECT_EQ(openblas_get_num_threads(), GetParam()) << "after " << entry.name;
    }
}

// The program's own threads calling the routines at the same time as the
// host's parallel work runs on other callers' behalf (as the workers of a
// threading table of the program's own would): every call on one thread,
// and the program's count back when all are done.
TEST_P(ProgramBlasThreads, ConcurrentCallersLeaveTheProgramsCount) {
  const ThreadLimit threads(4);
  BlasRecorder recorder;
  std::vector<std::thread> callers;
  std::atomic<int> hosted_items{0}, hosted_beyond_one{0};
  for (int k = 0; k < 6; ++k)
    callers.emplace_back([k] {
      // Caller k takes every sixth routine from k on: caller 0 has 0, 6, ... 42. Together the six
      // cover each routine once per round.
      for (int round = 0; round < 20; ++round)
        for (size_t i = k; i < routines().size(); i += 6) routines()[i].call();
    });
  for (int k = 0; k < 2; ++k)
    callers.emplace_back([&] {
      for (int round = 0; round < 10; ++round) {
        WorkerContext c;
        // Ten rounds over four entry points: the first two run three times, the others twice. The
        // context is local to the round, so its totals are read only after run returns.
        kParallelEntries[round % std::size(kParallelEntries)].run(16, c);
        hosted_items += c.items.load();
        hosted_beyond_one += c.beyond_one.load();
      }
    });
  // All callers must have finished before the totals, the recorded calls and the final count mean
  // anything.
  for (std::thread &t : callers) t.join();
  EXPECT_EQ(hosted_items.load(), 2 * 10 * 16);
  EXPECT_EQ(hosted_beyond_one.load(), 0);
  const std::vector<BlasRecorder::Call> calls = recorder.calls();
  // 20 * 48 = 960 direct calls and 2 * 10 * 16 = 320 hosted ones, 1280 in all.
  EXPECT_EQ(calls.size(), 20 * routines().size() + 2 * 10 * 16);
  for (const BlasRecorder::Call &call : calls) ASSERT_EQ(call.blas_threads, 1) << call.routine;
  // Overlapping calls make this the hard case: a caller that saved the 1 another had set, and
  // restored it last, would leave 1 in place of the program's count.
  EXPECT_EQ(openblas_get_num_threads(), GetParam());
}

// With 1, a count never restored would go unnoticed, as would one never lowered; 3 tells both
// apart from correct behaviour.
INSTANTIATE_TEST_SUITE_P(Counts, ProgramBlasThreads, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int> &p) {
                           // Test names may hold only letters, digits and underscores; this gives
                           // program_sets_1 and program_sets_3.
                           return "program_sets_" + std::to_string(p.param);
                         });

}  // namespace
