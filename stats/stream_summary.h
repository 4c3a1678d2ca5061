// The summary that the streaming quantiles keep on a task between calls: a
// header that fixes the dimension and accuracy the summary was made with,
// followed by one record per variable, each owning its pieces, each piece
// owning one block of level storage.
#pragma once

#include <cstdint>

namespace cvn::stats {

struct QstSQuantilesPiece {
  int64_t consumed;  // observations routed to this piece
  int64_t b;         // level-0 block size
  int64_t levels;    // highest level index
  int64_t top;       // highest level ever occupied
  int64_t fill;      // values now in level 0
  void *storage;     // owned: occupancy flags, then values, rmin and rmax rows
  void *values;      // rows of level 0 of the three arrays inside `storage`
  int64_t *rmin;
  int64_t *rmax;
};

struct QstSQuantilesVar {
  int64_t pieceCount;
  int64_t pieceIndex;  // pieceCount - 1
  int64_t tracked;     // 1: the variable is summarised
  QstSQuantilesPiece *pieces;  // owned, pieceCount records
  int64_t sawNaN;      // 1: the variable's stream has brought a NaN
};

// One allocation: this header, then `dimension` variable records.  A later
// call must bring the same dimension and accuracy: the records are sized by
// the one and the piece lengths follow from the other.
struct alignas(64) QstSQuantilesSummary {
  int64_t dimension;
  double accuracy;  // as the caller gave it (a float accuracy widens exactly)

  QstSQuantilesVar *vars() { return reinterpret_cast<QstSQuantilesVar *>(this + 1); }
};

}  // namespace cvn::stats
