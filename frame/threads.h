// The threading table as the statistics and data-fitting routines use it.
//
// Every routine that takes a CvnThreadServices pointer reaches it through
// thread_table(), so a caller may pass none (NULL): the routine then runs on
// the calling thread, exactly as under a host that allows one thread.
#pragma once

#include "cvn_core.h"

namespace cvn {

// The caller's table, or without one a table that does everything on the
// calling thread as the host does with a limit of one thread: maxThreads
// answers 1, parallelFor calls worker(item, 0, 1, context) for the items in
// order, parallelRun calls worker(t, t, threads, context) for t = 0, 1, ...
// in order, and runLocked simply calls its function.
const CvnThreadServices &thread_table(const CvnThreadServices *caller);

// The threads to give `work` units of work (values that a routine's inner
// loops pass over) in `parts` parts that can run apart: one per 2^14 units,
// within the caller's limit (maxThreads) and the number of parts, and at
// least 1.  A thread with less to do (a few microseconds) costs more in the
// hand-off to the host's pool and the wait for it, on a machine whose other
// cores are busy, than it saves.
int64_t threads_for_work(const CvnThreadServices *caller, double work, int64_t parts);

}  // namespace cvn
