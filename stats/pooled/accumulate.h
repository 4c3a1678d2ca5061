// The accumulation of one group of a pooled-covariance task: weight total,
// squared-weight total, exact mean and the scatter matrix about it, from
// zero, into buffers that belong to the calling thread.
//
// The members are taken in chunks: their observation numbers are found in
// the group numbers, their values and weights copied into the thread's
// buffers in double (a run of consecutive double members without a scale
// is read where it stands), and each chunk is folded by the basic
// estimates' one-pass kernel with cross-products, which keeps the running
// means to twice the precision of a double and the scatter about them
// (stats/basic/fold.h).  So a group's estimates are those the basic estimates
// give for its members alone, float data are folded in double, and the
// same arithmetic serves both builds and every task size.
//
// Members: the observations of group g in increasing order; a weighted
// group starts at its first member of positive weight, and from there on
// takes every member of non-zero weight (negative and NaN weights
// included).  A member of weight 0 takes no part in anything, whatever its
// values.
#pragma once

#include <cstdint>

#include "stats/power_of_two.h"

namespace cvn::stats {

// What the accumulation reads: the task's observations, weights (null for
// unit weights) and group numbers (64-bit when wideGroups).
struct PooledInputs {
  int64_t n, p;
  const void *data;
  const void *weights;
  const void *groups;
  bool byVariable, wideGroups;
};

// The powers of two the values are read at: variable j times data[j] (null:
// as they are), the weights times *weights (null: as they are).
struct PooledScale {
  const PowerOfTwo *data = nullptr, *weights = nullptr;
};

// A thread's buffers: up to `chunk` members at a time.
struct PooledScratch {
  int64_t chunk;
  int64_t *members;  // chunk observation numbers for each group taken at once
  double *values;    // p (chunk + 1) values
  double *weights;   // chunk weights
};

// The members a chunk of p variables takes at most, for buffers of about
// 64 KB of values.
inline int64_t pooled_chunk(int64_t p) {
  const int64_t c = 8192 / p / 16 * 16;
  return c < 64 ? 64 : c > 2048 ? 2048 : c;
}

// One group's accumulation, in double whatever the data's type.
struct PooledGroup {
  double cell[4];   // W, V (the total of squared weights) and two cells kept at 0
  double *mean;     // p: variable i's exact mean is mean[i] + low[i]
  double *low;      // p
  double *scatter;  // p x p: entry (k, i), i <= k, at k p + i (null: none)
  int64_t members;  // members used, all of them of non-zero weight
  double leastWeight;  // the least magnitude of their weights (1 unweighted)
};

// Accumulates group g at `scale` into `out`, whose arrays it clears first.
template <class T>
void pooled_accumulate(const PooledInputs &in, int64_t g, const PooledScale &scale, const PooledScratch &s,
                       PooledGroup &out);

// The groups one thread takes together at most (pooled_accumulate_batch).
constexpr int64_t kPooledBatch = 8;

// Accumulates groups g .. g + count - 1 (count <= kPooledBatch, and room
// for as many chunks of members in s) unscaled into out[0 .. count), each
// as pooled_accumulate would: the members of all of them are found in one
// pass over the group numbers.
template <class T>
void pooled_accumulate_batch(const PooledInputs &in, int64_t g, int64_t count, const PooledScratch &s,
                             PooledGroup *out);

// Over the members of group g: largest[j] the largest magnitude of variable
// j and largest[p] that of the weights (NaN where a NaN is among them),
// and whether variable j holds one value (constant[j], where not null).
template <class T>
void pooled_survey(const PooledInputs &in, int64_t g, const PooledScratch &s, double *largest, bool *constant);

}  // namespace cvn::stats
