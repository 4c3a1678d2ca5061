// Release of the streaming-quantile summary a task keeps.
#include "cvn_core.h"
#include "frame/export.h"
#include "stats/stream_summary.h"
#include "stats/task.h"

using namespace cvn::stats;

CVN_EXPORT void __qstSQuantilesFreeBuffers(QstSSTask *task) {
  if (!task) return;
  auto *summary = static_cast<QstSQuantilesSummary *>(task->streamSummary);
  if (summary) {
    // The summary's own dimension: the task's may have been edited since.
    QstSQuantilesVar *vars = summary->vars();
    for (int64_t v = 0; v < summary->dimension; ++v) {
      if (!vars[v].pieces) continue;
      for (int64_t k = 0; k < vars[v].pieceCount; ++k)
        cvn_serv_deallocate(vars[v].pieces[k].storage);
      cvn_serv_deallocate(vars[v].pieces);
    }
    cvn_serv_deallocate(summary);
  }
  task->streamSummary = nullptr;
}
