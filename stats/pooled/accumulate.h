// The accumulation of one group of a pooled-covariance task: weight total,
// squared-weight total, sum vector and the scatter matrix about the group
// mean, from zero, into buffers that belong to the calling thread.
//
// Two forms exist.  The one-pass form keeps a running mean and a running
// centred cross-product matrix; the raw-sum form adds plain weighted sums and
// products and subtracts the outer product of the sums once at the end.  The
// AVX2 build takes the raw-sum form for double tasks of at most 200,000
// observations; every other case takes the one-pass form.  Where the raw
// products of a variable come out far larger than its scatter (data far from
// zero beside their spread, see far_from_zero.h), the raw-sum form takes them
// again about the group's mean, so that no form depends on where the data
// lie.
//
// Weighted groups start at their first member with a positive weight in both
// forms, so that a leading member of weight 0, below 0 or NaN is left out the
// same way whatever the form (and so whatever n and the build).  Weight totals
// are counted in double in both precisions: a float count would stop growing
// at 2^24.
//
// Values are read in one of two ways.  As they are, noting the largest
// magnitude of each variable and of the weights among the values read (of
// the members passed over too, so that the groups of a task together note
// every value; a NaN is not noted); or scaled, each value times its
// variable's power of two and each weight times the weights' one, as they
// are read, for data or weights far from 1 (power_of_two.h).
#pragma once

#include <cstdint>

#include "stats/power_of_two.h"

namespace cvn::stats {

enum class PooledForm : int32_t {
  OnePass,       // every column of every row of the scatter updated
  OnePassUpper,  // diagonal and upper triangle updated, mirrored at the end
  RawSum,
};

// What the accumulation reads: the task's observations, weights (null for
// unit weights) and group numbers (64-bit when wideGroups), and the powers
// of two they are read at: one per variable, or null for the data as they
// are; one for the weights, or null.
struct PooledInputs {
  int64_t n, p;
  const void *data;
  const void *weights;
  const void *groups;
  bool byVariable, wideGroups;
  const PowerOfTwo *scale = nullptr, *weightScale = nullptr;
};

// What a group's members add up to besides their sums.
struct PooledTotals {
  double weight;     // W(g)
  double squares;    // V(g), the total of squared weights
  int64_t weighted;  // members used whose weight is not 0
};

// The form a task of n observations takes in this build.
template <class T>
PooledForm pooled_form(int64_t n);

// Accumulates group g: sums[p] = s(g), scatter[p * p] (or null) = S(g), and
// the totals.  scratch holds 3p reals.  With `largest` (p + 1 reals) the
// values are read as they are, and largest[j] is raised to the largest
// magnitude of variable j read, largest[p] to that of the weights; without
// it they are read at the scales of `in`.
template <class T>
void pooled_accumulate(PooledForm form, const PooledInputs &in, int64_t g, T *sums, T *scatter,
                       T *scratch, T *largest, PooledTotals &totals);

}  // namespace cvn::stats
