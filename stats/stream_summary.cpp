// Release of the streaming-quantile summary a task keeps.
#include "cvn_core.h"
#include "frame/export.h"
#include "stats/stream_summary.h"
#include "stats/task.h"

using namespace cvn::stats;

CVN_EXPORT void __qstSQuantilesFreeBuffers(QstSSTask *task) {
  auto *vars = static_cast<QstSQuantilesVar *>(task->streamSummary);
  if (vars) {
    const int64_t p = read_int(task->intWidth, task->dimension);
    for (int64_t v = 0; v < p; ++v) {
      if (!vars[v].pieces) continue;
      for (int64_t k = 0; k < vars[v].pieceCount; ++k)
        cvn_serv_deallocate(vars[v].pieces[k].storage);
      cvn_serv_deallocate(vars[v].pieces);
    }
    cvn_serv_deallocate(vars);
  }
  task->streamSummary = nullptr;
}
