// The streaming-quantile summary's shape: piece lengths, block sizes and
// levels, the halving that carries a block up, and blocks split at piece
// boundaries.
#include <gtest/gtest.h>

#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "stats/stream_summary.h"
#include "stats/task.h"

namespace cvn::test::stats {
namespace {

using cvn::stats::QstSQuantilesPiece;
using cvn::stats::QstSQuantilesSummary;

// Runs blocks of one variable through a fresh double task; returns the task.
QstSSTask *stream_blocks(const std::vector<std::vector<double>> &blocks, double &eps,
                         int64_t (&ints)[4], double *orders, double *out) {
  QstSSTask *task = nullptr;
  ints[0] = 1;                          // p
  ints[1] = 1;                          // n
  ints[2] = QST_SS_LAYOUT_BY_VARIABLE;  // layout
  ints[3] = 1;                          // one order, one parameter
  EXPECT_EQ(__qstdSSNewTask(&task, &ints[0], &ints[1], &ints[2], blocks[0].data(), nullptr, nullptr, 1), 0);
  __qstdSSEditStreamQuantiles(task, &ints[3], orders, out, &ints[3], &eps);
  for (const auto &b : blocks) {
    ints[1] = (int64_t)b.size();
    task->data = b.data();
    EXPECT_EQ(_qstdSSStreamQuantiles(task, 0, QST_SS_ALG_STREAM_QUANTILES, cvn_core_thread_services()), 0);
  }
  return task;
}

const QstSQuantilesPiece *pieces(QstSSTask *task, int64_t &count) {
  auto *summary = static_cast<QstSQuantilesSummary *>(task->streamSummary);
  count = summary->vars()[0].pieceCount;
  return summary->vars()[0].pieces;
}

TEST(StreamSummary, WorkedPieceSizesAndBoundarySplit) {
  // Accuracy 0.01: piece 0 takes 200 (b 100, Lv 3), piece 1 takes 400 (b
  // 200, Lv 4); blocks of 150 and 100 split 50 / 50 across them.
  double eps = 0.01, order = 0.5, out = 0;
  int64_t ints[4];
  std::vector<double> a(150), b(100);
  for (int i = 0; i < 150; ++i) a[i] = i;
  for (int i = 0; i < 100; ++i) b[i] = 150 + i;
  QstSSTask *task = stream_blocks({a, b}, eps, ints, &order, &out);
  int64_t count;
  const QstSQuantilesPiece *p = pieces(task, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(p[0].consumed, 200);
  EXPECT_EQ(p[0].b, 100);
  EXPECT_EQ(p[0].levels, 3);
  EXPECT_EQ(p[0].fill, 0);  // ended on a block boundary: halved one level up
  EXPECT_EQ(p[0].top, 2);   // two full blocks: carried to level 2
  EXPECT_EQ(p[1].consumed, 50);
  EXPECT_EQ(p[1].b, 200);
  EXPECT_EQ(p[1].levels, 4);
  EXPECT_EQ(p[1].fill, 50);
  __qstSSDeleteTask(&task);
}

TEST(StreamSummary, HalvingKeepsEvenPositions) {
  // Accuracy 0.5: piece 0 takes 4 with b = 2; 1, 2, 3, 4 end as the single
  // entry 1 (ranks 1, 1) on level 2, which every order estimates.
  double eps = 0.5, order = 1, out = 0;
  int64_t ints[4];
  QstSSTask *task = stream_blocks({{1, 2, 3, 4}}, eps, ints, &order, &out);
  int64_t count;
  const QstSQuantilesPiece *p = pieces(task, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(p[0].b, 2);
  EXPECT_EQ(p[0].levels, 3);
  EXPECT_EQ(p[0].fill, 0);
  EXPECT_EQ(p[0].top, 2);
  const int64_t *flags = static_cast<const int64_t *>(p[0].storage);
  EXPECT_EQ(flags[1], 0);
  EXPECT_NE(flags[2], 0);
  EXPECT_EQ(static_cast<const double *>(p[0].values)[2 * 3], 1);
  EXPECT_EQ(p[0].rmin[2 * 3], 1);
  EXPECT_EQ(p[0].rmax[2 * 3], 1);
  EXPECT_EQ(out, 1);
  __qstSSDeleteTask(&task);
}

}  // namespace
}  // namespace cvn::test::stats
